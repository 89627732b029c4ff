// Picture files (placeholder until the file browser lands).
#include "editor/picture.h"

void save_pic(int16_t, int16_t, int16_t*, const uint8_t*) {}
void load_pic(int16_t, int16_t, int16_t*, int16_t, const uint8_t*) {}
