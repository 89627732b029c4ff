// `cmake --install` of this build into a DESTDIR: the files land where a
// desktop expects them, and the installed programs run from there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/install/installed.h"
#include "tests/support/run.h"

using namespace installtest;
namespace fs = std::filesystem;

// Compares whole sets, so an extra file fails the test just as a missing one does. The second half
// looks at the DESTDIR tree itself, where a file installed past the prefix would show up.
TEST(Install, PutsExactlyItsFilesUnderThePrefix) {
    EXPECT_EQ(files_under(root()), expected_files());
    // DESTDIR holds nothing but the prefix.
    std::string prefix = std::string(PREFIX).substr(1) + "/";
    // files_under() gives relative paths, so PREFIX has lost its leading slash and gained a
    // trailing one: "opt/vellumix-test/". rfind() from position 0 returns 0 just when the path
    // begins with that.
    for (const std::string& f : files_under(destdir())) EXPECT_EQ(f.rfind(prefix, 0), 0u) << f;
    for (const std::string& p : programs()) {
        auto perms = fs::status(root() + "/bin/" + p).permissions();
        EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none) << p;
    }
}

// Takes the key script from the EXAMPLES of the built manual page and runs it with the installed
// program, so the documented example is itself under test. The screen dump and the image are then
// looked for in the run's own fresh folder.
TEST(Install, InstalledEditorRunsHeadlessAndKeepsItsImageUnderXdgDataHome) {
    std::string page = testsupport::read_file(man_page("vellumix"));
    std::string dir = testsupport::temp_dir();
    auto r = testsupport::run_script(root() + "/bin/vellumix", example_script(page), {}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The example paints a black diagonal from the start position (60, 30)
    // down to the right, one pixel a pass.
    auto screen = testsupport::read_screen(dir + "/diagonal.txt");
    // The pixels (60, 30) to (64, 34) must be black. Of the three checked after them, (59, 29)
    // lies on the same diagonal one step before the start, and (61, 30) and (60, 31) touch the
    // start pixel from the right and from below, so a line that starts early or is too thick
    // fails.
    for (int i = 0; i < 5; i++) EXPECT_EQ(testsupport::px(screen, 60 + i, 30 + i), '#') << i;
    EXPECT_EQ(testsupport::px(screen, 59, 29), '.');
    EXPECT_EQ(testsupport::px(screen, 61, 30), '.');
    EXPECT_EQ(testsupport::px(screen, 60, 31), '.');
    // Without --memory the editor keeps its image under XDG_DATA_HOME.
    std::string image = dir + "/xdg/vellumix/memory.img";
    ASSERT_TRUE(fs::exists(image));
    EXPECT_EQ(fs::file_size(image), 1048576u);

    // The image that the installed editor has just written is handed to the installed pictures
    // tool, which checks that the two programs agree on its format.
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
    // Any character but '.' counts as ink. A single inked pixel is enough: the test asks that the
    // game drew something, not what it drew.
    size_t inked = 0;
    for (const std::string& row : screen)
        for (char c : row) inked += c != '.';
    EXPECT_GT(inked, 0u);
    // The game keeps nothing: no image appears where the editor keeps its own.
    EXPECT_FALSE(fs::exists(dir + "/xdg/vellumix"));
}

namespace {
// Reads the file as one flat map of KEY=VALUE lines. Group headers and comments are skipped
// without noting which group a key stands in, and a key that comes twice keeps its last value.
std::map<std::string, std::string> desktop_entry(const std::string& path) {
    std::map<std::string, std::string> keys;
    std::istringstream in(testsupport::read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        // The split is at the first '=', so a value may hold more of them: "A=b=c" gives A the
        // value "b=c". Finding a '=' also means that the line is not empty, so line[0] is a real
        // character.
        if (eq != std::string::npos && line[0] != '#' && line[0] != '[') keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}
}  // namespace

TEST(Install, DesktopEntriesValidateAndNameTheInstalledProgramAndIcon) {
    std::string validate = host_tool("desktop-file-validate");
    ASSERT_FALSE(validate.empty()) << "desktop-file-validate (desktop-file-utils) is not installed";
    // Looked up with at(), which throws for an unknown name: a program added to WINDOW_PROGRAMS
    // needs a row here and in the AppStream test below.
    const std::map<std::string, std::string> category = {{"vellumix", "Graphics"}, {"tumblorb2", "Game"}};
    for (const std::string& p : WINDOW_PROGRAMS) {
        std::string path = root() + "/share/applications/" + p + ".desktop";
        auto r = testsupport::run(validate, {path});
        EXPECT_EQ(r.status, 0) << p;
        EXPECT_EQ(r.out + r.err, "") << p;  // not even a hint

        auto e = desktop_entry(path);
        // operator[] gives "" for an absent key, so an entry without a Type fails this comparison
        // instead of throwing.
        EXPECT_EQ(e["Type"], "Application");
        EXPECT_EQ(e["Name"], p);
        EXPECT_FALSE(e["Comment"].empty()) << p;
        EXPECT_EQ(e["Terminal"], "false") << p;
        // The added semicolon lets the first category be matched like the others, between two
        // semicolons: ";Game;" is found in ";Game;LogicGame;" but not in ";LogicGame;".
        std::string categories = ";" + e["Categories"];
        EXPECT_NE(categories.find(";" + category.at(p) + ";"), std::string::npos) << e["Categories"];
        // Exec is joined to bin/ as it stands, so it has to be a bare program name: arguments or
        // field codes after it would make the path one that does not exist.
        EXPECT_TRUE(fs::exists(root() + "/bin/" + e["Exec"])) << e["Exec"];
        for (int s : ICON_SIZES) {
            std::string n = std::to_string(s);
            EXPECT_TRUE(fs::exists(root() + "/share/icons/hicolor/" + n + "x" + n + "/apps/" + e["Icon"] + ".png"))
                << e["Icon"] << " " << s;
        }
    }
}

namespace {
// The text of the first element <tag ...>TEXT</tag> of xml, or of its
// attribute `attribute` when one is named ("" when there is none).
std::string xml_value(const std::string& xml, const std::string& tag, const std::string& attribute = "") {
    // A plain text search, not an XML parser: entities are not decoded, and a tag inside an XML
    // comment would be found too.
    size_t at = xml.find("<" + tag);
    // Passes over longer tag names that begin with the one sought. For "release", "<releases>" is
    // met first, but an 's' follows the name, so the search goes on to "<release ".
    while (at != std::string::npos && xml[at + 1 + tag.size()] != ' ' && xml[at + 1 + tag.size()] != '>' &&
           xml[at + 1 + tag.size()] != '/')
        at = xml.find("<" + tag, at + 1);
    if (at == std::string::npos) return "";
    size_t end = xml.find('>', at);
    if (!attribute.empty()) {
        std::string head = xml.substr(at, end - at);
        // The space before the name keeps "type" from matching the end of a longer attribute name.
        // Values have to be in double quotes.
        size_t a = head.find(" " + attribute + "=\"");
        if (a == std::string::npos) return "";
        // Steps over the name and the three characters around it, the space, the '=' and the
        // opening quote: 4 + 3 = 7 for "type".
        a += attribute.size() + 3;
        return head.substr(a, head.find('"', a) - a);
    }
    size_t close = xml.find("</" + tag + ">", end);
    // Nested markup comes back untouched, which is how a test can look for "<p>" in the
    // description. A self-closing tag has no text of its own, so only its attributes are of use.
    return close == std::string::npos ? "" : xml.substr(end + 1, close - end - 1);
}

// The date of the changelog's newest entry as YYYY-MM-DD, from its trailer
// line " -- NAME <MAIL>  Wed, 23 Dec 2026 19:00:00 +0000".
std::string changelog_date() {
    std::istringstream in(testsupport::read_file(std::string(SOURCE_DIR) + "/tools/debian/changelog"));
    std::string line;
    while (std::getline(in, line)) {
        // A Debian changelog has its newest entry at the top, so the first trailer line met is the
        // one wanted, and the function returns from inside the loop.
        if (line.rfind(" -- ", 0) != 0) continue;
        // Reading starts after the weekday's comma, so the stream begins with "23 Dec 2026" and
        // the time that follows is left unread.
        std::istringstream when(line.substr(line.find(", ") + 2));
        int day = 0, year = 0;
        std::string month;
        when >> day >> month >> year;
        const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
        // Each month name takes three letters, so its position gives its number: "Dec" is at 33,
        // and 33 / 3 + 1 = 12.
        int m = int(months.find(month)) / 3 + 1;
        char out[48];
        std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, m, day);
        return out;
    }
    return "";
}
}  // namespace

// The software-centre metadata: appstreamcli finds nothing to say of either
// file, nor of the installed tree (metadata with the desktop entries it names).
TEST(Install, AppStreamMetadataValidatesWithoutAWord) {
    std::string appstream = host_tool("appstreamcli");
    ASSERT_FALSE(appstream.empty()) << "appstreamcli (appstream) is not installed";
    // Keeps the lines that report an issue, those starting with a severity letter, a colon and a
    // space, such as "W: ...". Other output, such as the closing summary, is let through.
    auto issues = [](const std::string& out) {
        std::string found;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);)
            if (l.size() > 2 && l[1] == ':' && l[2] == ' ' && std::string("EWIP").find(l[0]) != std::string::npos)
                found += l + "\n";
        return found;
    };
    for (const std::string& p : WINDOW_PROGRAMS) {
        // --no-net stops appstreamcli from fetching the links in the metadata, so the result does
        // not depend on a connection.
        auto r = testsupport::run(appstream, {"validate", "--no-net", root() + "/" + metainfo_file(p)});
        EXPECT_EQ(r.status, 0) << p << ": " << r.out << r.err;
        EXPECT_EQ(issues(r.out + r.err), "") << p;
    }
    auto tree = testsupport::run(appstream, {"validate-tree", "--no-net", root()});
    EXPECT_EQ(tree.status, 0) << tree.out << tree.err;
    EXPECT_EQ(issues(tree.out + tree.err), "");
}

TEST(Install, AppStreamMetadataNamesTheProgramItsEntryPicturesAndRelease) {
    // Run once for vellumix, while tumblorb2 is asked inside the loop. Each output has to be
    // exactly the program's name, a space, the metadata's version and a newline.
    auto version = testsupport::run(VELLUMIX_BIN, {"--version"});
    std::string readme = testsupport::read_file(std::string(SOURCE_DIR) + "/README.md");
    const std::map<std::string, std::string> category = {{"vellumix", "Graphics"}, {"tumblorb2", "Game"}};
    for (const std::string& p : WINDOW_PROGRAMS) {
        std::string xml = testsupport::read_file(root() + "/" + metainfo_file(p));
        EXPECT_EQ(xml_value(xml, "component", "type"), "desktop-application") << p;
        EXPECT_EQ(xml_value(xml, "id"), std::string(APPSTREAM_PREFIX) + "." + p);
        EXPECT_EQ(xml_value(xml, "name"), p);
        EXPECT_FALSE(xml_value(xml, "summary").empty()) << p;
        EXPECT_NE(xml_value(xml, "description").find("<p>"), std::string::npos) << p;
        EXPECT_NE(xml.find("<category>" + category.at(p) + "</category>"), std::string::npos) << p;
        EXPECT_EQ(xml_value(xml, "project_license"), "MIT") << p;
        EXPECT_EQ(xml_value(xml, "metadata_license"), "MIT") << p;
        EXPECT_EQ(xml_value(xml, "content_rating", "type"), "oars-1.1") << p;
        // The desktop entry it launches is installed beside it.
        EXPECT_EQ(xml_value(xml, "launchable", "type"), "desktop-id") << p;
        std::string entry = xml_value(xml, "launchable");
        EXPECT_TRUE(fs::exists(root() + "/share/applications/" + entry)) << entry;
        // The screenshot is README's picture of the program, by its path in
        // the repository.
        std::string image = xml_value(xml, "image");
        // For vellumix this is "docs/window-vellumix.png". The same path is looked for in the
        // screenshot's address, in the source tree and in README.
        std::string path = "docs/window-" + p + ".png";
        ASSERT_GE(image.size(), path.size()) << image;
        EXPECT_EQ(image.substr(image.size() - path.size() - 1), "/" + path) << image;
        EXPECT_EQ(image.rfind("https://", 0), 0u) << image;
        EXPECT_TRUE(fs::exists(std::string(SOURCE_DIR) + "/" + path)) << path;
        // "](" and ")" enclose the target of a Markdown link or image, so a mention of the path in
        // running text does not count.
        EXPECT_NE(readme.find("](" + path + ")"), std::string::npos) << "README shows no " << path;
        // The release: this version, on the date of its changelog entry.
        EXPECT_EQ(p + " " + xml_value(xml, "release", "version") + "\n",
                  p == "vellumix" ? version.out : testsupport::run(TUMBLORB2_BIN, {"--version"}).out);
        // Both programs are held to the one changelog, so a new entry there means a new release
        // date in both metadata files.
        EXPECT_EQ(xml_value(xml, "release", "date"), changelog_date()) << p;
    }
}
