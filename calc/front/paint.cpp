#include "calc/front/paint.h"

namespace calc {

void dim_for_pause(uint8_t* rgb) {
    const uint8_t bezel[3] = {paint::BEZEL.r, paint::BEZEL.g, paint::BEZEL.b};
    for (int i = 0; i < LCD_W * LCD_H * 3; i++) rgb[i] = uint8_t((rgb[i] + bezel[i % 3]) / 2);
}

}  // namespace calc
