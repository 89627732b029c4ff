// The programs' static state is all listed in the state table of their main
// files (the timeline gives it its load-time values again to run a program
// from power-on in the same process, and keeps it at checkpoints): every
// writable data symbol of a program's libraries, as nm lists it, is named in
// that table. A global added later and not listed fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

std::string output_of(const std::string& command) {
    std::string out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        if (!part.empty()) out.push_back(part);
    return out;
}

// The symbols (mangled) that lie in sections read-only once relocated: the
// constant tables of pointers, which nm lists as data.
std::set<std::string> read_only_after_relocation(const std::string& lib) {
    std::set<std::string> out;
    for (const std::string& line : split(output_of("objdump -t '" + lib + "'"), '\n')) {
        if (line.find(".data.rel.ro") == std::string::npos) continue;
        size_t sp = line.find_last_of(" \t");
        out.insert(line.substr(sp + 1));
    }
    return out;
}

struct Symbol {
    std::string mangled, name;  // name: the demangled one's last part
};

// The writable data symbols a library defines (B, D, b, d), less what the
// compiler and the sanitizers make.
std::vector<Symbol> state_of(const std::string& lib) {
    std::set<std::string> ro = read_only_after_relocation(lib);
    std::vector<std::string> mangled = split(output_of("nm --defined-only '" + lib + "'"), '\n');
    std::vector<std::string> plain = split(output_of("nm --defined-only -C '" + lib + "'"), '\n');
    std::vector<Symbol> out;
    EXPECT_EQ(mangled.size(), plain.size());
    for (size_t i = 0; i < mangled.size() && i < plain.size(); i++) {
        const std::string& m = mangled[i];
        if (m.size() < 19 || m.find(':') != std::string::npos) continue;  // "lib.o:" lines
        char type = m[17];
        if (type != 'B' && type != 'D' && type != 'b' && type != 'd') continue;
        std::string sym = m.substr(19);
        if (sym.rfind("__", 0) == 0 || sym[0] == '.' || sym.rfind("_ZGV", 0) == 0 || sym.rfind("_ZTV", 0) == 0 ||
            sym.rfind("_ZTI", 0) == 0 || ro.count(sym))
            continue;
        std::string name = plain[i].substr(19);
        size_t colons = name.rfind("::");
        if (colons != std::string::npos) name = name.substr(colons + 2);
        out.push_back({sym, name});
    }
    return out;
}

// The state table of a main file: `kState[] = { ... };`.
std::string reset_body(const std::string& path) {
    std::string src = testsupport::read_file(path);
    size_t b = src.find("kState[] = {");
    if (b == std::string::npos) return "";
    size_t e = src.find("\n};\n", b);
    // Comments say nothing is reset: they go.
    return std::regex_replace(src.substr(b, e - b), std::regex("//[^\n]*"), "");
}

void expect_all_reset(const char* libs, const std::string& main_file, size_t at_least) {
    std::string body = reset_body(std::string(PROGRAMS_SOURCE_DIR) + "/" + main_file);
    ASSERT_FALSE(body.empty()) << main_file << " has no state table kState";
    size_t found = 0;
    for (const std::string& lib : split(libs, ':')) {
        for (const Symbol& s : state_of(lib)) {
            found++;
            std::regex assigned("\\b" + s.name + "\\b");
            EXPECT_TRUE(std::regex_search(body, assigned))
                << s.name << " (" << s.mangled << ", in " << lib << ") is not in " << main_file
                << "'s state table";
        }
    }
    // The listing works: the globals known today are among what it found.
    EXPECT_GE(found, at_least);
}

TEST(ProgramState, EveryGlobalOfTheEditorIsInItsStateTable) { expect_all_reset(EDITOR_LIBS, "editor/vellumix.cpp", 5); }

TEST(ProgramState, EveryGlobalOfTheGameIsInItsStateTable) { expect_all_reset(GAME_LIBS, "game/tumblorb2.cpp", 16); }

}  // namespace
