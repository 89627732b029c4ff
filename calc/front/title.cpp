#include "calc/front/title.h"

namespace calc {

std::string title_text(const TitleState& s) {
    const std::string dash = " \u2014 ";
    std::string t = s.program;
    if (!s.image.empty()) {
        size_t slash = s.image.find_last_of('/');
        t += dash + (slash == std::string::npos ? s.image : s.image.substr(slash + 1));
    }
    if (s.paused) t += dash + "PAUSED";
    if (s.fast) t += dash + "fast-forward";
    if (s.recording) t += dash + "REC";
    if (s.rewinding)
        t += dash + "rewinding";
    else if (s.undo > 0)
        t += dash + "undo " + std::to_string(s.undo);
    if (!s.notice.empty()) t += dash + s.notice;
    if (!s.save_failure.empty()) t += dash + "memory image NOT SAVED: " + s.save_failure;
    return t;
}

}  // namespace calc
