// `cmake --install` of this build into a DESTDIR: the files land where a
// desktop expects them, and the installed programs run from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/install/installed.h"
#include "tests/support/run.h"

using namespace installtest;
namespace fs = std::filesystem;

TEST(Install, PutsExactlyItsFilesUnderThePrefix) {
    EXPECT_EQ(files_under(root()), expected_files());
    // DESTDIR holds nothing but the prefix.
    std::string prefix = std::string(PREFIX).substr(1) + "/";
    for (const std::string& f : files_under(destdir())) EXPECT_EQ(f.rfind(prefix, 0), 0u) << f;
    for (const std::string& p : programs()) {
        auto perms = fs::status(root() + "/bin/" + p).permissions();
        EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none) << p;
    }
}

TEST(Install, InstalledEditorRunsHeadlessAndKeepsItsImageUnderXdgDataHome) {
    std::string page = testsupport::read_file(man_page("vellumix"));
    std::string dir = testsupport::temp_dir();
    auto r = testsupport::run_script(root() + "/bin/vellumix", example_script(page), {}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The example paints a black diagonal from the start position (60, 30)
    // down to the right, one pixel a pass.
    auto screen = testsupport::read_screen(dir + "/diagonal.txt");
    for (int i = 0; i < 5; i++) EXPECT_EQ(testsupport::px(screen, 60 + i, 30 + i), '#') << i;
    EXPECT_EQ(testsupport::px(screen, 59, 29), '.');
    EXPECT_EQ(testsupport::px(screen, 61, 30), '.');
    EXPECT_EQ(testsupport::px(screen, 60, 31), '.');
    // Without --memory the editor keeps its image under XDG_DATA_HOME.
    std::string image = dir + "/xdg/vellumix/memory.img";
    ASSERT_TRUE(fs::exists(image));
    EXPECT_EQ(fs::file_size(image), 1048576u);

    if (HAVE_PICTURES) {
        auto check = testsupport::run(root() + "/bin/vellumix-pictures", {"--memory", image, "check"});
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_NE(check.out.find("sound"), std::string::npos) << check.out;
    }
}

TEST(Install, InstalledGameRunsHeadlessAndWritesNoImage) {
    std::string page = testsupport::read_file(man_page("tumblorb2"));
    std::string dir = testsupport::temp_dir();
    auto r = testsupport::run_script(root() + "/bin/tumblorb2", example_script(page), {"--clock", "1000"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    auto screen = testsupport::read_screen(dir + "/play.txt");
    size_t inked = 0;
    for (const std::string& row : screen)
        for (char c : row) inked += c != '.';
    EXPECT_GT(inked, 0u);
    // The game keeps nothing: no image appears where the editor keeps its own.
    EXPECT_FALSE(fs::exists(dir + "/xdg/vellumix"));
}

namespace {
std::map<std::string, std::string> desktop_entry(const std::string& path) {
    std::map<std::string, std::string> keys;
    std::istringstream in(testsupport::read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#' && line[0] != '[') keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}
}  // namespace

TEST(Install, DesktopEntriesValidateAndNameTheInstalledProgramAndIcon) {
    std::string validate = host_tool("desktop-file-validate");
    ASSERT_FALSE(validate.empty()) << "desktop-file-validate (desktop-file-utils) is not installed";
    const std::map<std::string, std::string> category = {{"vellumix", "Graphics"}, {"tumblorb2", "Game"}};
    for (const std::string& p : WINDOW_PROGRAMS) {
        std::string path = root() + "/share/applications/" + p + ".desktop";
        auto r = testsupport::run(validate, {path});
        EXPECT_EQ(r.status, 0) << p;
        EXPECT_EQ(r.out + r.err, "") << p;  // not even a hint

        auto e = desktop_entry(path);
        EXPECT_EQ(e["Type"], "Application");
        EXPECT_EQ(e["Name"], p);
        EXPECT_FALSE(e["Comment"].empty()) << p;
        EXPECT_EQ(e["Terminal"], "false") << p;
        std::string categories = ";" + e["Categories"];
        EXPECT_NE(categories.find(";" + category.at(p) + ";"), std::string::npos) << e["Categories"];
        EXPECT_TRUE(fs::exists(root() + "/bin/" + e["Exec"])) << e["Exec"];
        for (int s : ICON_SIZES) {
            std::string n = std::to_string(s);
            EXPECT_TRUE(fs::exists(root() + "/share/icons/hicolor/" + n + "x" + n + "/apps/" + e["Icon"] + ".png"))
                << e["Icon"] << " " << s;
        }
    }
}
