#include "calc/front/paint.h"

#include <vector>

namespace calc {

void dim_for_pause(uint8_t* rgb) {
    const uint8_t bezel[3] = {paint::BEZEL.r, paint::BEZEL.g, paint::BEZEL.b};
    for (int i = 0; i < LCD_W * LCD_H * 3; i++) rgb[i] = uint8_t((rgb[i] + bezel[i % 3]) / 2);
}

NoticeLayout notice_layout(const Frame& f, std::string_view line) {
    const int s = f.scale;
    const int room = (FRAME_W - 2) * s;  // a unit of bezel at either end
    NoticeLayout l{std::string(line), 0, 0, s};
    int w = text_width(l.text);
    if (w * s > room) l.px = std::max(1, room / std::max(w, 1));
    if (w * l.px > room) {
        // Too long even so: its start and its end, with what lies between
        // them left out, a character at a time from the middle.
        std::vector<std::string_view> chars;
        for (size_t i = 0; i < line.size();) {
            size_t from = i;
            next_codepoint(line, i);
            chars.push_back(line.substr(from, i - from));
        }
        size_t head = chars.size() / 2, tail = chars.size() - head;
        for (;;) {
            std::string t;
            for (size_t i = 0; i < head; i++) t += chars[i];
            t += "...";
            for (size_t i = chars.size() - tail; i < chars.size(); i++) t += chars[i];
            l.text = t;
            if (text_width(t) <= room || head + tail == 0) break;
            if (head >= tail && head > 0)
                head--;
            else
                tail--;
        }
        w = text_width(l.text);
    }
    int strip_top = f.lcd.y + f.lcd.h, strip_h = BEZEL * s;
    l.x = f.x + (FRAME_W * s - w * l.px) / 2;
    l.y = strip_top + (strip_h - GLYPH_H * l.px) / 2;
    return l;
}

}  // namespace calc
