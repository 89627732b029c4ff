// The Debian package that `./run package` builds (./test passes its path in
// VELLUMIX_DEB): its files, its control fields, lintian, and programs that
// behave as those of the test build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/install/installed.h"
#include "tests/support/run.h"

using namespace installtest;
namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one both give "", which NEED_PACKAGE takes as no package.
std::string deb() {
    const char* d = std::getenv("VELLUMIX_DEB");
    return d ? d : "";
}

// A macro because GTEST_SKIP and ASSERT_TRUE return from the function they stand in: inside a
// helper function they would end the helper and let the test run on. No path at all skips the
// test, while a path to a file that does not exist fails it.
#define NEED_PACKAGE()                                                                          \
    do {                                                                                        \
        if (deb().empty()) GTEST_SKIP() << "VELLUMIX_DEB is not set: ./test builds the package"; \
        ASSERT_TRUE(fs::exists(deb())) << deb();                                                \
    } while (0)

// With a single field name dpkg-deb prints the bare value. The newlines at its end are cut off,
// those inside a long description stay. A failure is recorded with EXPECT, since ASSERT cannot be
// used in a function that returns a value.
std::string field(const std::string& name) {
    auto r = testsupport::run(host_tool("dpkg-deb"), {"-f", deb(), name});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string v = r.out;
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
}

}  // namespace

TEST(Package, HoldsTheInstalledFilesUnderUsr) {
    NEED_PACKAGE();
    auto r = testsupport::run(host_tool("dpkg-deb"), {"--contents", deb()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> listed;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        // The listing looks like that of `tar -tv`: the first character of a line is the entry's
        // type, 'd' for a folder.
        if (line.empty() || line[0] == 'd') continue;  // folders
        // The path comes last and starts with "./", so a line ending in " ./usr/bin/vellumix"
        // gives "usr/bin/vellumix".
        size_t at = line.find(" ./");
        ASSERT_NE(at, std::string::npos) << line;
        listed.insert(line.substr(at + 3));
    }
    std::set<std::string> wanted;
    for (const std::string& f : expected_files()) wanted.insert("usr/" + f);
    EXPECT_EQ(listed, wanted);
}

TEST(Package, NamesItsVersionDependenciesAndADescription) {
    NEED_PACKAGE();
    EXPECT_EQ(field("Package"), "vellumix");
    auto v = testsupport::run(VELLUMIX_BIN, {"--version"});
    // The whole output has to match, so a Version field with a Debian revision such as "-1" at its
    // end would fail here.
    EXPECT_EQ("vellumix " + field("Version") + "\n", v.out);
    auto arch = testsupport::run(host_tool("dpkg"), {"--print-architecture"});
    EXPECT_EQ(field("Architecture") + "\n", arch.out);
    EXPECT_EQ(fs::path(deb()).filename().string(), "vellumix_" + field("Version") + "_" + field("Architecture") + ".deb");
    // The libraries the programs link, found by dpkg-shlibdeps.
    std::string depends = field("Depends");
    // Looked for as substrings, because a dependency usually carries a version bound after the
    // name, as in "libc6 (>= ...)".
    for (const char* lib : {"libc6", "libsdl2-2.0-0", "libpng16-16", "libstdc++6"})
        EXPECT_NE(depends.find(lib), std::string::npos) << lib << " in " << depends;
    std::string description = field("Description");
    // The first line is the short description. field() has removed the newlines at the end, so one
    // that is left means that more text follows.
    EXPECT_NE(description.find('\n'), std::string::npos) << "no long description: " << description;
    EXPECT_NE(description.find("tumblorb2"), std::string::npos) << description;
}

TEST(Package, LintianFindsNoError) {
    NEED_PACKAGE();
    std::string lintian = host_tool("lintian");
    ASSERT_FALSE(lintian.empty()) << "lintian is not installed";
    // Makes lintian's exit status depend on errors alone, so warnings do not fail the test.
    auto r = testsupport::run(lintian, {"--fail-on", "error", deb()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("E: "), std::string::npos) << r.out;
    // Warnings and notes are for the record.
    if (!r.out.empty()) std::cout << r.out;
}

TEST(Package, ItsProgramsGiveTheScreensOfTheTestBuild) {
    NEED_PACKAGE();
    std::string dir = testsupport::temp_dir();
    // -x unpacks the files without installing the package, so it needs no root rights and runs
    // none of the package's maintainer scripts.
    auto x = testsupport::run(host_tool("dpkg-deb"), {"-x", deb(), dir + "/root"});
    ASSERT_EQ(x.status, 0) << x.err;
    struct Case {
        std::string program, built, screen;
        std::vector<std::string> args;
    } cases[] = {
        {"vellumix", VELLUMIX_BIN, "diagonal.txt", {}},
        {"tumblorb2", TUMBLORB2_BIN, "play.txt", {"--clock", "1000"}},
    };
    for (const Case& c : cases) {
        std::string script = example_script(testsupport::read_file(man_page(c.program)));
        // Each run gets a folder of its own, so neither program finds an image or a screen that
        // the other one left. Script and arguments are the same for both, which leaves the program
        // as the one difference between the two screens.
        fs::create_directories(dir + "/p-" + c.program);
        fs::create_directories(dir + "/b-" + c.program);
        auto packaged = testsupport::run_script(dir + "/root/usr/bin/" + c.program, script, c.args, dir + "/p-" + c.program);
        auto built = testsupport::run_script(c.built, script, c.args, dir + "/b-" + c.program);
        ASSERT_EQ(packaged.status, 0) << c.program << ": " << packaged.err;
        ASSERT_EQ(built.status, 0) << c.program << ": " << built.err;
        EXPECT_EQ(testsupport::read_file(dir + "/p-" + c.program + "/" + c.screen),
                  testsupport::read_file(dir + "/b-" + c.program + "/" + c.screen))
            << c.program;
    }
}

TEST(Package, AptCanResolveItsDependencies) {
    NEED_PACKAGE();
    std::string apt = host_tool("apt-get");
    if (apt.empty()) GTEST_SKIP() << "no apt-get here";
    // --simulate works out the installation without changing the system. The path is made absolute
    // because apt-get takes an argument as a package file when it holds a slash, and otherwise as
    // a package name.
    auto r = testsupport::run(apt, {"install", "--simulate", "--no-install-recommends", fs::absolute(deb()).string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("unmet dependencies"), std::string::npos) << r.out;
}
