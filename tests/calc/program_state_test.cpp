// The programs' static state all lies in one section, program_state, which
// the snapshots of the run copy and a run from power-on puts back to its
// load-time values: every writable data symbol of a program's libraries, as
// their object files' symbol tables list it, is in that section (it carries
// the CALC_PROGRAM_STATE marker). A global added later without the marker
// fails here. (The listing needs object files of machine code: a build whose
// objects hold only link-time bytecode skips it; the same sources are
// checked in the builds without it.)
#include <gtest/gtest.h>

#include <cstdio>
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

struct DataSymbol {
    std::string name, section;
};

// The data objects a library defines, with their sections, from
// `objdump -t`: "ADDRESS FLAGS SECTION\tSIZE NAME". What the compiler and
// the sanitizers make for themselves (names starting with '.' or "__",
// guard variables, virtual tables) is left out.
std::vector<DataSymbol> data_of(const std::string& lib, bool& bytecode_only) {
    std::vector<DataSymbol> out;
    bytecode_only = false;
    for (const std::string& line : split(output_of("objdump -t '" + lib + "' 2>/dev/null"), '\n')) {
        if (line.find("__gnu_lto") != std::string::npos) bytecode_only = true;
        size_t tab = line.find('\t');
        if (tab == std::string::npos || line.size() < 26 || line[23] != 'O') continue;
        size_t sp = line.rfind(' ', tab);
        std::string section = line.substr(sp + 1, tab - sp - 1);
        size_t name_at = line.find(' ', tab + 1);
        if (name_at == std::string::npos) continue;
        std::string name = line.substr(name_at + 1);
        if (name.empty() || name[0] == '.' || name.rfind("__", 0) == 0 || name.rfind("_ZGV", 0) == 0 ||
            name.rfind("_ZTV", 0) == 0 || name.rfind("_ZTI", 0) == 0 || name.rfind("_ZTS", 0) == 0)
            continue;
        out.push_back({name, section});
    }
    return out;
}

bool writable_data(const std::string& section) {
    if (section.rfind(".data.rel.ro", 0) == 0) return false;
    return section.rfind(".data", 0) == 0 || section.rfind(".bss", 0) == 0 || section.rfind(".tbss", 0) == 0 ||
           section.rfind(".tdata", 0) == 0 || section == "COMMON" || section == "*COM*";
}

void expect_all_in_section(const char* libs, size_t at_least) {
    size_t found = 0;
    bool bytecode = false;
    for (const std::string& lib : split(libs, ':')) {
        bool only = false;
        for (const DataSymbol& s : data_of(lib, only)) {
            if (s.section == "program_state") {
                found++;
                continue;
            }
            EXPECT_FALSE(writable_data(s.section))
                << s.name << " (in " << lib << ", section " << s.section
                << ") is writable state outside the program_state section: mark its definition CALC_PROGRAM_STATE";
        }
        bytecode = bytecode || only;
    }
    if (found == 0 && bytecode) GTEST_SKIP() << "the libraries hold link-time bytecode only";
    // The listing works: the globals known today are among what it found.
    EXPECT_GE(found, at_least);
}

TEST(ProgramState, EveryGlobalOfTheEditorLiesInTheStateSection) { expect_all_in_section(EDITOR_LIBS, 5); }

TEST(ProgramState, EveryGlobalOfTheGameLiesInTheStateSection) { expect_all_in_section(GAME_LIBS, 16); }

}  // namespace
