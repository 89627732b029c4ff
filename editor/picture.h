// Picture files: saving the picture to and opening it from zone-1 files.
#pragma once
#include <cstdint>

void save_pic(int16_t x, int16_t y, int16_t* file_index, const uint8_t* magic);
void load_pic(int16_t x, int16_t y, int16_t* file_index, int16_t menu_page, const uint8_t* magic);
