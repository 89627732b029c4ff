/*
 * Installs the build into a temporary tree and gives the tests what they need to examine it: the
 * files wanted, the files found, the scripts in the manual pages, host tools and PNG pixels. The
 * first call of destdir() runs the installation, and root() goes through it, so a test needs no
 * setup of its own. The wanted and the found files are both sets of relative paths, which can be
 * compared directly.
 */
#include "tests/install/installed.h"

#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "tests/support/run.h"

namespace installtest {

namespace fs = std::filesystem;

const std::string& destdir() {
    // The initialiser runs on the first call and its result is kept. If it throws, the static
    // stays unset and the next caller tries the installation again.
    static const std::string dir = [] {
        std::string d = testsupport::temp_dir() + "/dest";
        // env sets DESTDIR for cmake alone and leaves this process's environment as it was.
        auto r = testsupport::run("/usr/bin/env", {"DESTDIR=" + d, CMAKE_COMMAND_PATH, "--install", BUILD_DIR,
                                                   "--prefix", PREFIX});
        if (r.status != 0) throw std::runtime_error("cmake --install failed: " + r.err + r.out);
        return d;
    }();
    return dir;
}

std::string root() { return destdir() + PREFIX; }

std::vector<std::string> programs() {
    std::vector<std::string> p = WINDOW_PROGRAMS;
    if (HAVE_PICTURES) p.push_back("vellumix-pictures");
    return p;
}

std::set<std::string> expected_files() {
    std::set<std::string> f;
    for (const std::string& p : programs()) {
        f.insert("bin/" + p);
        f.insert("share/man/man1/" + p + ".1.gz");
    }
    for (const std::string& p : WINDOW_PROGRAMS) {
        f.insert("share/applications/" + p + ".desktop");
        f.insert(metainfo_file(p));
        for (int s : ICON_SIZES) {
            std::string n = std::to_string(s);
            f.insert("share/icons/hicolor/" + n + "x" + n + "/apps/" + p + ".png");
        }
    }
    for (const char* d : {"README.md", "copyright", "changelog.gz"}) f.insert(std::string("share/doc/vellumix/") + d);
    return f;
}

std::set<std::string> files_under(const std::string& dir) {
    std::set<std::string> out;
    // is_directory() follows symbolic links, so a link to a folder needs the second condition to
    // be listed. The iterator does not descend into such a link.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory() || e.is_symlink()) out.insert(fs::relative(e.path(), dir).string());
    return out;
}

std::string man_page(const std::string& program) { return std::string(BUILD_DIR) + "/man/" + program + ".1"; }

std::string example_script(const std::string& page) {
    std::istringstream in(page);
    std::string line, out;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == ".EX") {
            inside = true;
        } else if (line == ".EE") {
            if (inside) break;
        } else if (inside) {
            std::string plain;
            for (size_t i = 0; i < line.size(); i++) {
                // Undoes two escapes, "\-" to "-" and "\e" to a backslash, and steps over their
                // second character. Any other backslash is copied as it is.
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == 'e')) {
                    plain += line[i + 1] == '-' ? '-' : '\\';
                    i++;
                } else {
                    plain += line[i];
                }
            }
            out += plain + "\n";
        }
    }
    return out;
}

std::string host_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(dirs, d, ':')) {
        // An empty element of PATH stands for the current directory.
        std::string p = (d.empty() ? "." : d) + "/" + name;
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

bool read_png(const std::string& path, int& w, int& h, std::vector<unsigned char>* rgba) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    w = int(img.width);
    h = int(img.height);
    if (!rgba) {
        png_image_free(&img);
        return true;
    }
    img.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format, which therefore has to be set first: in RGBA a 16x16
    // icon takes 16 * 16 * 4 = 1024 bytes.
    rgba->assign(PNG_IMAGE_SIZE(img), 0);
    bool ok = png_image_finish_read(&img, nullptr, rgba->data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

}  // namespace installtest
