/*
 * Turns the command line into StartOptions, or into a message and a return code. OptionReader
 * walks the arguments and splits --name=value, while read_start_options matches each name and asks
 * for a value where one belongs, storing it in the caller's options at once. Conflicts between
 * options are judged after the last argument, so their order does not matter. The final checks
 * keep the recording and the clip from overwriting the memory image, the key script or each other.
 */
#include "calc/front/options.h"

#include <ostream>

#include "calc/program.h"
#include "calc/front/keymap.h"
#include "calc/script.h"
#include "calc/storage.h"

namespace calc {

// i_ stays on the last argument used up, whether by next() or by take(), so a value that was taken
// is not read again as an option.
bool OptionReader::next() {
    if (i_ + 1 >= argc_) return false;
    raw_ = argv_[++i_];
    name_ = raw_;
    value_.clear();
    inline_value_ = false;
    // Only an argument that starts with "--" is split, and at its first '=': --keys=a=b gives the
    // name --keys and the value a=b, while -x=1 stays whole.
    size_t eq = name_.find('=');
    if (name_.rfind("--", 0) == 0 && eq != std::string::npos) {
        value_ = name_.substr(eq + 1);
        name_ = name_.substr(0, eq);
        inline_value_ = true;
    }
    return true;
}

// An inline value counts even when it is empty (--memory=), so callers that need a name test for
// "" too. Otherwise the next argument is taken whatever it starts with, which lets "--script -"
// work. False means that the command line has ended, and into is then unchanged.
bool OptionReader::take(std::string& into) {
    if (inline_value_) {
        into = value_;
        return true;
    }
    if (i_ + 1 >= argc_) return false;
    into = argv_[++i_];
    return true;
}

namespace {

// The paths shown are worked out for this user and program, but the ranges and default numbers are
// typed in and must be kept in step with the checks in read_start_options.
void usage(const Program& p, std::ostream& out) {
    out << "usage: " << p.name << " [OPTIONS]\n"
        << p.summary << "\n\n"
        << "  --memory FILE     memory image"
        << (p.keeps_image ? " (default " + default_image_path() + ")" : " (default: none, a blank memory)") << "\n"
        << "  --script FILE     key script to run ('-' reads standard input; lines of up to 64 KiB)\n"
        << "  --headless        run with no window, as fast as possible (needs --script)\n"
        << "  --clock SECONDS   calendar clock at power-on (default: the host's clock)\n"
        << "  --scale N         window scale, 1 to 16 (default 5; lowered to fit the screen)\n"
        << "  --no-keypad       start the window without the on-screen keypad (F9 shows it)\n"
        << "  --shots DIR       folder for screenshots (F12) and clips (F10) (default: your pictures folder)\n"
        << "  --record FILE     record the window session as a key script that replays it\n"
        << "  --gif FILE        write the whole run as a GIF clip (a file in a folder that takes one)\n"
        << "  --gif-scale N     scale of the clip, 1 to 16 (default 3)\n"
        << "  --resume FILE     go on from a session saved with Ctrl+S (in the window, or with --headless\n"
        << "                    --script, from the session's state)\n"
        << "  --keys FILE       key file: host keys to calculator keys and shortcuts (default "
        << default_keys_path() << " when it exists, else the built-in table)\n"
        << "  --print-keys      print the key map in use as a key file, and end\n"
        << "  -h, --help        show this help\n"
        << "  --version         show the version\n"
        << "\nIn the window: Ctrl+Z undo, Ctrl+Y redo, hold F7 to rewind, Ctrl+S save the session\n"
        << "(see the manual page for every key).\n";
}

}  // namespace

// Returns -1 to go on, 0 once help or the version is printed, and 2 after one line on err. After 0
// or 2, o may hold the options read so far. An option given twice keeps its last value.
int read_start_options(int argc, char** argv, const Program& p, StartOptions& o, std::ostream& out,
                       std::ostream& err) {
    std::string memory_path;
    bool have_memory = false, have_gif_scale = false;
    auto bad = [&](const std::string& what) {
        err << p.name << ": " << what << " (see --help)\n";
        return 2;
    };
    // A whole number from min to max, as the value of the option just read.
    auto number = [](OptionReader& r, unsigned long long min, unsigned long long max, unsigned long long& n,
                     std::string& v) { return r.take(v) && parse_whole_number(v, max, n) && n >= min; };
    for (OptionReader r(argc, argv); r.next();) {
        const std::string& a = r.name();
        unsigned long long n = 0;
        std::string v;
        // Flags match only without an inline value: --headless=1 falls through to the '-' branch
        // below and is refused as unknown, quoted whole from raw().
        if ((a == "--help" || a == "-h") && !r.inline_value()) {
            usage(p, out);
            return 0;
        } else if (a == "--version" && !r.inline_value()) {
            out << p.name << " " << PROJECT_VERSION << "\n";
            return 0;
        } else if (a == "--headless" && !r.inline_value()) {
            o.headless = true;
        } else if (a == "--memory") {
            if (!r.take(memory_path) || memory_path.empty()) return bad("--memory needs a file name");
            have_memory = true;
        } else if (a == "--script") {
            if (!r.take(o.script_path) || o.script_path.empty()) return bad("--script needs a file name or -");
            o.have_script = true;
        } else if (a == "--clock") {
            // number() takes v before checking it, so the message can quote what was given; with
            // no argument left, v is empty and shows as ''. The upper bound lets the value fit
            // uint32_t.
            if (!number(r, 0, 0xFFFFFFFFull, n, v))
                return bad("--clock needs a whole number of seconds from 0 to 4294967295, not '" + v + "'");
            o.clock = uint32_t(n);
            o.have_clock = true;
        } else if (a == "--scale") {
            if (!number(r, 1, 16, n, v)) return bad("--scale needs a whole number from 1 to 16, not '" + v + "'");
            o.scale = int(n);
            o.scale_given = true;
        } else if (a == "--keys") {
            if (!r.take(o.keys_path) || o.keys_path.empty()) return bad("--keys needs a file name");
        } else if (a == "--print-keys" && !r.inline_value()) {
            o.print_keys = true;
        } else if (a == "--no-keypad" && !r.inline_value()) {
            o.keypad = false;
        } else if (a == "--shots") {
            if (!r.take(o.shots_dir) || o.shots_dir.empty()) return bad("--shots needs a folder name");
        } else if (a == "--record") {
            if (!r.take(o.record_path) || o.record_path.empty()) return bad("--record needs a file name");
        } else if (a == "--resume") {
            if (!r.take(o.resume_path) || o.resume_path.empty()) return bad("--resume needs a session file");
        } else if (a == "--gif") {
            if (!r.take(o.gif_path) || o.gif_path.empty()) return bad("--gif needs a file name");
        } else if (a == "--gif-scale") {
            if (!number(r, 1, 16, n, v)) return bad("--gif-scale needs a whole number from 1 to 16, not '" + v + "'");
            o.gif_scale = int(n);
            have_gif_scale = true;
        } else if (a.rfind("-", 0) == 0) {
            return bad("unknown option '" + r.raw() + "'");
        } else {
            return bad("unexpected argument '" + a + "'; the program takes only options");
        }
    }
    if (o.headless && !o.have_script) return bad("--headless needs --script FILE");
    if (o.headless && !o.record_path.empty())
        return bad("--record records a session in the window; it cannot be used with --headless");
    if (have_gif_scale && o.gif_path.empty()) return bad("--gif-scale needs --gif FILE");
    // Settled after the loop, since the default applies only when no --memory was given; an empty
    // image means a blank memory.
    o.image = have_memory ? memory_path : (p.keeps_image ? default_image_path() : "");
    // Nothing the run reads or keeps may be written over by what it makes.
    std::string record_image = !o.record_path.empty() && !o.image.empty() ? o.record_path + ".img" : "";
    // With --record a.txt and an image in use, a.txt.img counts as a made file too. Empty names
    // stand for files that this run does not make.
    for (const std::string& made : {o.record_path, record_image, o.gif_path}) {
        if (made.empty()) continue;
        // A script of '-' is standard input, so there is no file to compare. o.image may be the
        // default path, which is thus guarded even without --memory.
        for (const std::string& used : {o.image, o.have_script && o.script_path != "-" ? o.script_path : std::string()})
            if (!used.empty() && same_host_file(made, used)) {
                bool clip = made == o.gif_path;
                return bad(std::string(clip ? "--gif" : "--record") + ": '" + made + "' is " +
                           (used == o.image ? "the memory image" : "the key script") + " of this run; " +
                           (clip ? "write the clip into another file" : "record into another file"));
            }
    }
    // The loop compares made files only with used ones, so made files are compared with each other
    // here: --record a --gif a.img is refused when the run has an image.
    if (!o.gif_path.empty() &&
        (same_host_file(o.gif_path, o.record_path) || same_host_file(o.gif_path, record_image)))
        return bad("--gif and --record need files of their own");
    return -1;
}

}  // namespace calc
