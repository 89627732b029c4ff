// Helpers of the installation tests: the tree that `cmake --install` makes of
// this build, the files it must hold, and the host tools the tests call.
#pragma once
#include <set>
#include <string>
#include <vector>

namespace installtest {

// The prefix the tests install under, and the DESTDIR tree it goes into
// (installed once per test program).
constexpr const char* PREFIX = "/opt/vellumix-test";
const std::string& destdir();
// DESTDIR + PREFIX.
std::string root();

// The files an installation must hold, relative to its prefix.
std::set<std::string> expected_files();
// Every file (and symbolic link) under dir, relative to it.
std::set<std::string> files_under(const std::string& dir);

// The programs with a manual page (vellumix-pictures only when it is built).
std::vector<std::string> programs();
// The window programs, which have a desktop entry and icons.
inline const std::vector<std::string> WINDOW_PROGRAMS = {"vellumix", "tumblorb2"};
inline const std::vector<int> ICON_SIZES = {16, 32, 48, 64, 128, 256};

// The AppStream metadata of a window program, relative to the prefix.
inline std::string metainfo_file(const std::string& program) {
    return "share/metainfo/" + std::string(APPSTREAM_PREFIX) + "." + program + ".metainfo.xml";
}

// The manual page of a program as this build makes it (version filled in).
std::string man_page(const std::string& program);
// The key script of a manual page's EXAMPLES: its first .EX block, with the
// roff escapes undone.
std::string example_script(const std::string& page_text);

// The full path of a host program found on PATH, or "" when there is none.
std::string host_tool(const std::string& name);

// The width and height of a PNG file, and its pixels as RGBA; false when the
// file is no PNG that libpng reads.
bool read_png(const std::string& path, int& w, int& h, std::vector<unsigned char>* rgba = nullptr);

}  // namespace installtest
