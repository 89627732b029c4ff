// A command line read one argument at a time, for the programs and the tools
// over the layer. An option's value follows it as the next argument
// ("--memory FILE") or joined by '=' ("--memory=FILE").
#pragma once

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

}  // namespace calc
