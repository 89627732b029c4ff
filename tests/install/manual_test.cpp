// The manual pages: they render without a warning, have the sections a
// reader looks for, and list exactly the options that --help prints.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/install/installed.h"
#include "tests/support/run.h"

using namespace installtest;

namespace {

std::string program_bin(const std::string& program) {
    if (program == "vellumix") return VELLUMIX_BIN;
    if (program == "tumblorb2") return TUMBLORB2_BIN;
    return root() + "/bin/" + program;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// The option names at the start of a text: "-h, --help  show ..." gives -h
// and --help, "--memory FILE ..." gives --memory.
void leading_options(const std::string& text, std::set<std::string>& out) {
    std::istringstream words(text);
    std::string w;
    while (words >> w && w.size() > 1 && w[0] == '-') {
        if (w.back() == ',') w.pop_back();
        size_t eq = w.find('=');
        if (eq != std::string::npos) w.resize(eq);
        out.insert(w);
    }
}

// The options that --help lists: its lines that begin with two spaces and a
// dash.
std::set<std::string> help_options(const std::string& help) {
    std::set<std::string> out;
    for (const std::string& l : lines_of(help))
        if (l.rfind("  -", 0) == 0) leading_options(l.substr(2), out);
    return out;
}

// The tags of the list in a section of a manual page, as plain text without
// their macro, quotes and roff escapes: ".BI \-\-memory " FILE"" gives
// "--memory  FILE", ".BR \-h ", " \-\-help" gives "-h, --help".
std::vector<std::string> section_tags(const std::string& page, const std::string& section) {
    std::vector<std::string> out;
    bool inside = false, tag_next = false;
    for (const std::string& l : lines_of(page)) {
        if (l.rfind(".SH", 0) == 0) {
            inside = l == ".SH " + section;
            continue;
        }
        if (!inside) continue;
        if (l.rfind(".TP", 0) == 0) {
            tag_next = true;
            continue;
        }
        if (!tag_next) continue;
        tag_next = false;
        std::string tag = std::regex_replace(l, std::regex("^\\.[A-Z]+ *"), "");
        tag = std::regex_replace(tag, std::regex("\\\\-"), "-");
        tag = std::regex_replace(tag, std::regex("\\\\f[A-Z]|\""), " ");
        tag = std::regex_replace(tag, std::regex(" *, *"), ", ");
        out.push_back(tag);
    }
    return out;
}

std::set<std::string> page_options(const std::string& page) {
    std::set<std::string> out;
    for (const std::string& tag : section_tags(page, "OPTIONS")) leading_options(tag, out);
    return out;
}

std::string first_word(const std::string& s) {
    std::istringstream in(s);
    std::string w;
    in >> w;
    return w;
}

std::string join(const std::set<std::string>& s) {
    std::string out;
    for (const std::string& x : s) out += (out.empty() ? "" : " ") + x;
    return out;
}

// Options the window programs' pages document that come with work being done
// beside this (the window's keypad and its pictures folder): until a program
// prints them in --help they may be missing there. Once every program prints
// them, empty this list; an option that is neither here nor in --help fails
// the test.
const std::set<std::string> kNotYetInHelp = {};

}  // namespace

TEST(Manual, PagesRenderWithoutAWarningAndHaveTheirSections) {
    std::string groff = host_tool("groff");
    ASSERT_FALSE(groff.empty()) << "groff (groff-base) is not installed";
    for (const std::string& p : programs()) {
        auto r = testsupport::run(groff, {"-man", "-ww", "-z", man_page(p)});
        EXPECT_EQ(r.status, 0) << p;
        EXPECT_EQ(r.err, "") << p;

        std::set<std::string> sections;
        for (const std::string& l : lines_of(testsupport::read_file(man_page(p))))
            if (l.rfind(".SH ", 0) == 0) sections.insert(l.substr(4));
        std::vector<std::string> wanted = {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES",
                                           "EXIT STATUS", "EXAMPLES", "SEE ALSO"};
        if (p == "vellumix-pictures") {
            wanted.push_back("COMMANDS");
        } else {
            wanted.push_back("KEYS");
            wanted.push_back(p == "vellumix" ? "USING THE EDITOR" : "HOW TO PLAY");
        }
        for (const std::string& s : wanted) EXPECT_TRUE(sections.count(s)) << p << " has no section " << s;
    }
}

TEST(Manual, PagesNameTheVersionThatTheProgramsPrint) {
    for (const std::string& p : programs()) {
        auto v = testsupport::run(program_bin(p), {"--version"});
        ASSERT_EQ(v.status, 0) << p;
        std::string version = v.out.substr(v.out.find(' ') + 1);
        version.resize(version.find_first_of(" \n"));
        std::string th = lines_of(testsupport::read_file(man_page(p))).at(0);
        EXPECT_NE(th.find("\"vellumix " + version + "\""), std::string::npos) << th;
    }
}

TEST(Manual, PagesListTheOptionsThatHelpPrints) {
    for (const std::string& p : programs()) {
        auto help = testsupport::run(program_bin(p), {"--help"});
        ASSERT_EQ(help.status, 0) << p;
        std::set<std::string> printed = help_options(help.out);
        std::set<std::string> documented = page_options(testsupport::read_file(man_page(p)));
        ASSERT_FALSE(printed.empty()) << p << ": --help lists no options:\n" << help.out;
        ASSERT_FALSE(documented.empty()) << p << ": the manual page lists no options";
        for (const std::string& o : printed) EXPECT_TRUE(documented.count(o)) << p << ": --help prints " << o << ", the page does not";
        std::set<std::string> awaited;
        for (const std::string& o : documented) {
            if (printed.count(o)) continue;
            if (p != "vellumix-pictures" && kNotYetInHelp.count(o))
                awaited.insert(o);
            else
                ADD_FAILURE() << p << ": the page lists " << o << ", --help does not";
        }
        if (!awaited.empty()) std::cout << p << ": documented, not yet in --help: " << join(awaited) << "\n";
    }
}

TEST(Manual, PicturesPageListsTheCommandsThatHelpPrints) {
    if (!HAVE_PICTURES) GTEST_SKIP() << "vellumix-pictures is not built";
    auto help = testsupport::run(program_bin("vellumix-pictures"), {"--help"});
    ASSERT_EQ(help.status, 0);
    // Commands are the lines of --help that begin with two spaces and a
    // lower-case word.
    std::set<std::string> printed, documented;
    for (const std::string& l : lines_of(help.out))
        if (l.size() > 2 && l.rfind("  ", 0) == 0 && l[2] >= 'a' && l[2] <= 'z') printed.insert(first_word(l));
    for (const std::string& tag : section_tags(testsupport::read_file(man_page("vellumix-pictures")), "COMMANDS"))
        documented.insert(first_word(tag));
    EXPECT_EQ(documented, printed);
    EXPECT_EQ(printed, (std::set<std::string>{"list", "export", "export-all", "import", "delete", "check"}));
}
