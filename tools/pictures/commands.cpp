/*
 * Turns a command line into one operation on the picture files of a memory image and reports the
 * result as an exit status. tool_main parses the arguments, checks them against the COMMANDS table
 * and passes them with an Image to one do_ function. The loaded memory is shared state that the
 * picture functions use without an argument, so Image::read() or open() has to succeed before
 * names are looked up or pictures read. Commands that change an existing image go through open(),
 * the change and commit(); an early return in between drops the change through Image's destructor.
 */
#include "tools/pictures/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "calc/display.h"
#include "calc/front/options.h"
#include "calc/storage.h"
#include "tools/pictures/pictures.h"
#include "tools/pictures/png_read.h"

namespace pictures {

namespace {

const char* const TOOL = "vellumix-pictures";

// DONE has to stay 0: callers write "if (int s = image.read()) return s;", which goes on only for
// zero and otherwise passes the status straight out as the exit status.
enum Status { DONE = 0, FAILED = 1, USAGE = 2, REFUSED = 3 };

// Filled by tool_main and read-only for the commands. memory means something only when have_memory
// is set; the flag also makes list treat a missing image as refused instead of as not made yet.
struct Args {
    std::string command;
    std::vector<std::string> operands;
    std::string memory;
    bool have_memory = false;
    int scale = 1;
    bool plain = false, force = false, dither = false, fit = false, picture_only = false;
};

// One row of the table tool_main checks a command line against. The number of operands must match
// exactly, and their texts are joined into the usage line shown when it does not.
struct Command {
    const char* name;
    std::vector<const char*> operands;  // what the operands are, for messages
    std::vector<std::string> options;   // the options it takes besides the common ones
};

// A new command needs a row here and a line in the dispatch at the end of tool_main, where a name
// not tested for falls through to do_check. --memory is in no row because tool_main accepts it for
// every command.
const std::vector<Command> COMMANDS = {
    {"list", {}, {}},
    {"export", {"NAME", "FILE.png"}, {"--scale", "--plain", "--picture-only"}},
    {"export-all", {"DIR"}, {"--scale", "--plain", "--force", "--picture-only"}},
    {"import", {"FILE.png", "NAME"}, {"--dither", "--fit"}},
    {"delete", {"NAME"}, {}},
    {"check", {}, {}},
};

// The scale range 1 to 16 is spelled out here and in the error message of tool_main, while
// parse_scale tests SCALE_MAX, so the three have to change together.
void usage(std::ostream& out) {
    out << "usage: " << TOOL << " COMMAND [ARGUMENTS] [OPTIONS]\n"
        << "lists, exports, imports, deletes and checks the picture files of a vellumix memory image\n\n"
        << "commands:\n"
        << "  list                     every file of zone 1: name, size, picture or not; then the free room\n"
        << "  export NAME FILE.png     the picture file NAME as a PNG of 128 x 64 pixels times the scale\n"
        << "  export-all DIR           every picture file as DIR/NAME.png (spaces and slashes become _)\n"
        << "  import FILE.png NAME     make or replace the picture file NAME from a PNG of 128 x 64 or\n"
        << "                           128 x 57 pixels (rows 57 to 63 then get the menu bar as SAVE leaves it),\n"
        << "                           or a whole multiple of either (scaled down by that factor)\n"
        << "  delete NAME              delete the file NAME of zone 1, whatever it holds\n"
        << "  check                    check the memory image as the programs do at their start\n\n"
        << "A NAME is 1 to 8 characters, each a letter A to Z (small letters are taken as capitals),\n"
        << "a space or /. export and delete also take any stored name as list shows it, \\xHH\n"
        << "standing for the byte HH. Exit status: 0 done, 1 the command failed (nothing is changed),\n"
        << "2 usage, 3 the memory image was refused or is missing.\n\n"
        << "options:\n"
        << "  --memory FILE     memory image (default " << calc::default_image_path() << ")\n"
        << "  --scale N         export, export-all: each pixel N x N, 1 to 16 (default 1)\n"
        << "  --plain           export, export-all: white, grey #808080 and black, not the window's colours\n"
        << "  --picture-only    export, export-all: the 128 x 57 picture area alone, without the menu bar rows\n"
        << "  --force           export-all: replace PNG files that exist already\n"
        << "  --dither          import: error diffusion onto the three shades (for photographs)\n"
        << "  --fit             import: scale a PNG of any other size into the 128 x 57 picture area\n"
        << "  -h, --help        show this help\n"
        << "  --version         show the version\n";
}

int usage_error(const std::string& what) {
    std::cerr << TOOL << ": " << what << " (see --help)\n";
    return USAGE;
}

int failed(const std::string& line) {
    std::cerr << line << "\n";
    return FAILED;
}

std::string shown(const std::string& name) { return shown_name(name); }

// Only exactly 1 takes the singular, so an empty zone reads "0 files".
std::string plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// lstat looks at the link itself, so a link that points nowhere still counts as existing and
// export-all will not replace it without --force.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Nothing lies at path (a link to nothing counts as nothing).
bool missing(const std::string& path) {
    // Only ENOENT counts as missing. Another failure, such as a folder that may not be searched,
    // gives false, and the caller goes on to load the image and meets the error there.
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

int refused(const std::string& line) {
    std::cerr << line << "\n";
    return REFUSED;
}

// The memory image, held while a command works on it.
class Image {
public:
    explicit Image(std::string path) : path_(std::move(path)) {}
    // This is what undoes a command that returns between open() and commit(). Pass an Image by
    // reference: a copy of a held one would release the memory as soon as the copy died.
    ~Image() { release(); }
    const std::string& path() const { return path_; }

    // Load the image to read it: read-only, checked, not locked and never
    // written. Returns DONE or REFUSED (a missing image too).
    int read() {
        std::string e = calc::read_image(path_);
        return e.empty() ? DONE : refused(e);
    }
    // Take the image to change it, as the programs do (check, lock). Returns
    // DONE or REFUSED (a missing image too).
    int open() {
        // Tested before open_image is reached, so a mistyped path ends in a refusal here.
        if (missing(path_)) return refused(path_ + ": no such memory image");
        std::string e = calc::open_image(path_);
        if (!e.empty()) return refused(e);
        held_ = true;
        return DONE;
    }
    // Save the changed image (new file, sync, rename) and let it go.
    int commit() {
        // Cleared before the save is tried, so the destructor does not swap in a blank memory
        // afterwards, whether close_image succeeded or not.
        held_ = false;
        std::string e = calc::close_image();
        if (!e.empty()) return failed(e);
        return DONE;
    }
    // Let the image go unwritten.
    void release() {
        // Replacing the loaded memory with a blank one is what discards the changes.
        if (held_) calc::open_blank();
        held_ = false;
    }

private:
    std::string path_;
    // True only from a successful open() until commit() or release(). read() leaves it false, so
    // release() after a read has nothing to do.
    bool held_ = false;
};

// The filter export-all hands to remove_stale_temps. Something must stand before the ending:
// "A.png" passes, ".png" alone does not, and neither does "A.PNG".
bool png_base(const std::string& base, const void*) {
    return base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0;
}

std::string image_message(const Image& image, const Result& r) { return image.path() + ": " + r.message; }

int do_list(const Args& a, Image& image) {
    // The editor makes its default image when it first runs: before that
    // there is nothing to list, which is no error. An image named with
    // --memory must be there.
    if (!a.have_memory && missing(image.path())) {
        std::printf("%s: no memory image yet, so no pictures yet (vellumix makes it when it first runs)\n",
                    image.path().c_str());
        return DONE;
    }
    if (int s = image.read()) return s;
    std::vector<FileEntry> files = list_files();
    int32_t room = free_bytes();
    image.release();
    // Escapes can make a shown name longer than 12 characters; the width is a minimum, so such a
    // name is printed whole and only shifts its line.
    for (const FileEntry& f : files)
        std::printf("%-12s %6u  %s\n", shown(f.name).c_str(), unsigned(f.size),
                    f.picture ? "picture" : "not a picture");
    // A negative room is printed as 0; cast to size_t unchanged it would become a huge number.
    std::printf("%s, %s free\n", plural(files.size(), "file", "files").c_str(),
                plural(size_t(room > 0 ? room : 0), "byte", "bytes").c_str());
    return DONE;
}

// The check itself is the one read() makes while loading; the file count is only for the report.
int do_check(const Args&, Image& image) {
    if (missing(image.path()))
        return refused(image.path() + ": no such memory image (the programs would start a blank memory there)");
    if (int s = image.read()) return s;
    size_t n = list_files().size();
    image.release();
    std::printf("%s: sound, %s in zone 1\n", image.path().c_str(), plural(n, "file", "files").c_str());
    return DONE;
}

int do_export(const Args& a, Image& image) {
    std::string bytes;
    // Decoded before the image is loaded, so a malformed name is a usage error whatever state the
    // image is in. For example \x41 becomes the byte A.
    std::string e = unescape_name(a.operands[0], bytes);
    if (!e.empty()) return usage_error(e);
    const std::string& png = a.operands[1];
    if (int s = image.read()) return s;
    // Has to follow read(), because it searches zone 1: the name is taken as typed if such a file
    // is stored, and in capitals otherwise.
    std::string name = stored_name(bytes);
    Planes planes;
    Result r = read_picture(name, planes);
    image.release();
    if (!r.ok()) return failed(image_message(image, r));
    // Leaving out the menu bar only lowers the row count. With --picture-only and --scale 4 the
    // PNG is 128 * 4 = 512 by 57 * 4 = 228 pixels.
    const int rows = a.picture_only ? PIC_AREA_H : PIC_H;
    std::vector<uint8_t> rgb = render_rgb(planes, a.scale, a.plain ? Colours::plain : Colours::lcd, rows);
    calc::remove_stale_temps_of(png);
    e = calc::write_png_rgb(png, rgb.data(), PIC_W * a.scale, rows * a.scale);
    if (!e.empty()) return failed(e);
    std::printf("%s: %s, %d x %d pixels\n", png.c_str(), shown(name).c_str(), PIC_W * a.scale, rows * a.scale);
    return DONE;
}

int do_export_all(const Args& a, Image& image) {
    namespace fs = std::filesystem;
    const std::string& dir = a.operands[0];
    struct stat st;
    // A folder that does not exist yet is fine, since it is created further down; only something
    // else at that path stops the command.
    if (::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return failed(dir + ": not a folder");
    if (int s = image.read()) return s;
    // Holds a full copy of the picture, so the image can be released before any PNG is written.
    struct Out {
        std::string name, path;
        Planes planes;
    };
    std::vector<Out> outs;
    // list_files returns a finished list, so the searches read_picture makes in the loop do not
    // disturb the directory scan.
    for (const FileEntry& f : list_files()) {
        if (!f.picture) continue;
        Out o{f.name, (fs::path(dir) / png_file_name(f.name)).string(), {}};
        // The result is not looked at: list_files has already put the same is_pic test to this
        // file.
        read_picture(f.name, o.planes);
        outs.push_back(std::move(o));
    }
    image.release();
    // Every file is looked at before the first is written.
    std::map<std::string, std::string> taken;
    // Different names can map to one file name: "A B" and "A/B" both become A_B.png. emplace then
    // reports the path as taken and at gives the first name for the message.
    for (const Out& o : outs) {
        auto [at, fresh] = taken.emplace(o.path, o.name);
        if (!fresh)
            return failed(o.path + ": would hold both " + shown(at->second) + " and " + shown(o.name) +
                          " (export one of them with export)");
        if (!a.force && exists(o.path)) return failed(o.path + ": exists already (--force replaces it)");
    }
    std::error_code ec;
    // Comes after the checks, so a refused export leaves no new folder. A folder that is already
    // there is no error, and with no pictures at all an empty one is still made.
    fs::create_directories(dir, ec);
    if (ec) return failed(dir + ": cannot create the folder: " + ec.message());
    calc::remove_stale_temps(dir, png_base, nullptr);
    const Colours colours = a.plain ? Colours::plain : Colours::lcd;
    const int rows = a.picture_only ? PIC_AREA_H : PIC_H;
    for (const Out& o : outs) {
        std::vector<uint8_t> rgb = render_rgb(o.planes, a.scale, colours, rows);
        std::string e = calc::write_png_rgb(o.path, rgb.data(), PIC_W * a.scale, rows * a.scale);
        if (!e.empty()) return failed(e);
        std::printf("%s: %s\n", o.path.c_str(), shown(o.name).c_str());
    }
    std::printf("%s written to %s\n", plural(outs.size(), "picture", "pictures").c_str(), dir.c_str());
    return DONE;
}

// Tries of an import onto a missing image that finds an image made meanwhile
// by another program, before it gives up.
constexpr int IMPORT_TRIES = 10;

int do_import(const Args& a, Image& image) {
    const std::string& png = a.operands[0];
    std::string name;
    // Stricter than the names of export and delete: no escapes, and small letters are always
    // turned into capitals, so import cannot target a stored name with other characters.
    std::string e = check_name(a.operands[1], name);
    if (!e.empty()) return usage_error(e);
    // The PNG is read and mapped first: a PNG that fails touches nothing.
    ImportOptions options;
    options.dither = a.dither;
    options.fit = a.fit;
    Planes planes;
    e = read_png_picture(png, options, planes);
    if (!e.empty()) return failed(e);
    // Each round asks again whether the image is there, since another program may make or remove
    // it in between. All paths through the body return except the one where the image appeared
    // meanwhile, which starts the next round.
    for (int attempt = 0; attempt < IMPORT_TRIES; attempt++) {
        bool replaced = false;
        Result r;
        if (!missing(image.path())) {
            if (int s = image.open()) return s;
            // If this fails, for instance with memory full, the return skips commit() and the
            // image file keeps its old contents.
            r = write_picture(name, planes, replaced);
            if (!r.ok()) return failed(image_message(image, r));
            if (int s = image.commit()) return s;
        } else {
            // A missing image is made in one step, with the picture in it: at
            // no moment is there a blank image at the path.
            calc::open_blank();
            r = write_picture(name, planes, replaced);
            if (!r.ok()) return failed(image_message(image, r));
            bool appeared = false;
            // appeared is kept apart from the error text: an error ends the command, while
            // appeared leads to another round that takes the existing image through open().
            e = calc::create_image(image.path(), appeared);
            if (!e.empty()) return refused(e);
            if (appeared) continue;  // another program made it meanwhile: import into that one
        }
        std::printf("%s: %s %s from %s\n", image.path().c_str(), shown(name).c_str(),
                    replaced ? "replaced" : "made", png.c_str());
        return DONE;
    }
    // Reached only when all ten rounds found the path missing and then had another program make
    // the image first.
    return refused(image.path() + ": keeps being made by another program while it is imported into");
}

// Works on any file of zone 1, as there is no picture test on the way. The image is opened before
// the lookup, so the name is resolved in the same locked memory that is changed and saved.
int do_delete(const Args& a, Image& image) {
    std::string bytes;
    std::string e = unescape_name(a.operands[0], bytes);
    if (!e.empty()) return usage_error(e);
    if (int s = image.open()) return s;
    std::string name = stored_name(bytes);
    Result r = delete_file(name);
    if (!r.ok()) return failed(image_message(image, r));
    if (int s = image.commit()) return s;
    std::printf("%s: %s deleted\n", image.path().c_str(), shown(name).c_str());
    return DONE;
}

// Two digits at most keep std::stoi from overflowing or throwing. "07" gives 7, while "0", "17",
// "+4" and "100" are rejected. out may already hold a rejected number, so callers must not use it
// after false.
bool parse_scale(const std::string& s, int& out) {
    if (s.empty() || s.size() > 2 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(s);
    return out >= 1 && out <= SCALE_MAX;
}

}  // namespace

// Parsing, the table check and the dispatch run in that order, so a usage error is reported before
// any image is touched. Options may stand before, between or after the operands. --help and
// --version act as soon as they are met, so they need no command, but an error further left wins.
int tool_main(int argc, char** argv) {
    Args a;
    std::vector<std::string> given;  // options given, for the check against the command
    bool options_end = false;
    std::vector<std::string> positional;
    for (calc::OptionReader r(argc, argv); r.next();) {
        // A lone "-" counts as an operand, and so does everything after "--", which lets a file
        // name begin with a dash.
        if (options_end || r.raw().size() < 2 || r.raw()[0] != '-') {
            positional.push_back(r.raw());
            continue;
        }
        if (r.raw() == "--") {
            options_end = true;
            continue;
        }
        const std::string arg = r.raw() == "-h" ? std::string("--help") : r.name();
        bool flag = arg == "--help" || arg == "--version" || arg == "--plain" || arg == "--force" ||
                    arg == "--dither" || arg == "--fit" || arg == "--picture-only";
        // A value attached to a flag is an error, so it is not silently dropped.
        if (flag && r.inline_value()) return usage_error(arg + " takes no value");
        if (arg == "--help") {
            usage(std::cout);
            return DONE;
        } else if (arg == "--version") {
            std::cout << TOOL << " " << PROJECT_VERSION << "\n";
            return DONE;
        } else if (arg == "--memory") {
            if (!r.take(a.memory) || a.memory.empty()) return usage_error("--memory needs a file name");
            a.have_memory = true;
        } else if (arg == "--scale") {
            std::string v;
            if (!r.take(v) || !parse_scale(v, a.scale))
                return usage_error("--scale needs a whole number from 1 to 16, not '" + v + "'");
        } else if (arg == "--plain") {
            a.plain = true;
        } else if (arg == "--force") {
            a.force = true;
        } else if (arg == "--dither") {
            a.dither = true;
        } else if (arg == "--fit") {
            a.fit = true;
        } else if (arg == "--picture-only") {
            a.picture_only = true;
        } else {
            return usage_error("unknown option '" + r.raw() + "'");
        }
        // Collected now and checked later, because the command may come after its options.
        if (arg != "--memory") given.push_back(arg);
    }
    if (positional.empty()) return usage_error("no command given");
    a.command = positional[0];
    a.operands.assign(positional.begin() + 1, positional.end());

    const Command* cmd = nullptr;
    for (const Command& c : COMMANDS)
        if (a.command == c.name) cmd = &c;
    if (!cmd)
        return usage_error("unknown command '" + a.command +
                           "'; the commands are list, export, export-all, import, delete and check");
    // Too many operands are refused as well as too few. "export SUN" prints "usage: export NAME
    // FILE.png".
    if (a.operands.size() != cmd->operands.size()) {
        std::string want;
        for (const char* o : cmd->operands) want += std::string(" ") + o;
        return usage_error(std::string("usage: ") + cmd->name + want);
    }
    // An option that is valid elsewhere is refused rather than ignored: "delete SUN --force" ends
    // here, since the row of delete lists no options.
    for (const std::string& o : given) {
        bool ok = false;
        for (const std::string& t : cmd->options) ok = ok || o == t;
        if (!ok) return usage_error(o + " is not an option of " + cmd->name);
    }

    // Only stores the path; the file is not touched until the command calls read() or open().
    Image image(a.have_memory ? a.memory : calc::default_image_path());
    if (a.command == "list") return do_list(a, image);
    if (a.command == "export") return do_export(a, image);
    if (a.command == "export-all") return do_export_all(a, image);
    if (a.command == "import") return do_import(a, image);
    if (a.command == "delete") return do_delete(a, image);
    // The table lookup has ruled out unknown names, so only check is left here.
    return do_check(a, image);
}

}  // namespace pictures
