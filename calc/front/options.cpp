#include "calc/front/options.h"

namespace calc {

bool OptionReader::next() {
    if (i_ + 1 >= argc_) return false;
    raw_ = argv_[++i_];
    name_ = raw_;
    value_.clear();
    inline_value_ = false;
    size_t eq = name_.find('=');
    if (name_.rfind("--", 0) == 0 && eq != std::string::npos) {
        value_ = name_.substr(eq + 1);
        name_ = name_.substr(0, eq);
        inline_value_ = true;
    }
    return true;
}

bool OptionReader::take(std::string& into) {
    if (inline_value_) {
        into = value_;
        return true;
    }
    if (i_ + 1 >= argc_) return false;
    into = argv_[++i_];
    return true;
}

}  // namespace calc
