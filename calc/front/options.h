// A command line read one argument at a time, for the programs and the tools
// over the layer. An option's value follows it as the next argument
// ("--memory FILE") or joined by '=' ("--memory=FILE").
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace calc {

class OptionReader {
public:
    OptionReader(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Moves to the next argument; false when there is none left.
    bool next();
    // The argument as given.
    const std::string& raw() const { return raw_; }
    // The argument, without "=value" when it is "--name=value".
    const std::string& name() const { return name_; }
    // True when the argument is "--name=value".
    bool inline_value() const { return inline_value_; }
    // The option's value into `into`: the part after '=', else the next
    // argument (which is then used up). False when there is none.
    bool take(std::string& into);

private:
    int argc_;
    char** argv_;
    int i_ = 0;
    std::string raw_, name_, value_;
    bool inline_value_ = false;
};

struct Program;

// What a program's command line asks for (see usage()).
struct StartOptions {
    std::string image;  // the memory image ("" for a blank memory)
    std::string script_path, record_path, gif_path, shots_dir, keys_path, resume_path;
    bool have_script = false, headless = false, have_clock = false, print_keys = false;
    bool scale_given = false, keypad = true;
    uint32_t clock = 0;
    int scale = 5, gif_scale = 3;
};

// Reads the command line into o. Returns -1 when the program is to start,
// else the exit status: 0 after --help or --version (written to out), 2 after
// a usage error (one line on err).
int read_start_options(int argc, char** argv, const Program& p, StartOptions& o, std::ostream& out,
                       std::ostream& err);

}  // namespace calc
