/*
 * Joins the parts set in a TitleState into one UTF-8 line, from which the bezel's line is then
 * cut.
 */
#include "calc/front/title.h"

#include "calc/front/font.h"

namespace calc {

namespace {
// notice_line searches for these exact bytes, spaces included, so every separator must come from
// here.
const std::string kDash = " \u2014 ";
}

std::string title_text(const TitleState& s) {
    const std::string& dash = kDash;
    std::string t = s.program;
    if (!s.image.empty()) {
        size_t slash = s.image.find_last_of('/');
        t += dash + (slash == std::string::npos ? s.image : s.image.substr(slash + 1));
    }
    if (s.paused) t += dash + "PAUSED";
    if (s.fast) t += dash + "fast-forward";
    if (s.recording) t += dash + "REC";
    // A rewind hides the undo count, even when it is above 0.
    if (s.rewinding)
        t += dash + "rewinding";
    else if (s.undo > 0)
        t += dash + "undo " + std::to_string(s.undo);
    if (!s.notice.empty()) t += dash + s.notice;
    if (!s.save_failure.empty()) t += dash + "memory image NOT SAVED: " + s.save_failure;
    return t;
}

std::string notice_line(const TitleState& s) {
    TitleState rest = s;
    rest.program.clear();
    rest.image.clear();
    rest.paused = false;
    std::string t = title_text(rest);
    // With no program in front, the text starts with a dash: " — REC" becomes "REC", while an
    // empty text stays empty.
    if (t.compare(0, kDash.size(), kDash) == 0) t.erase(0, kDash.size());
    // The bezel's font has no long dash.
    for (size_t at; (at = t.find(kDash)) != std::string::npos;) t.replace(at, kDash.size(), " - ");
    return t;
}

std::string title_ascii(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        // The loop has no step of its own: next_codepoint moves i on.
        uint32_t cp = next_codepoint(utf8, i);
        if (cp == 0x2014 || cp == 0x2013)
            out += '-';
        else if (cp >= 0x20 && cp < 0x7F)
            out += char(cp);
        else
            out += '?';
    }
    return out;
}

}  // namespace calc
