// The font's 56 glyphs as five hexadecimal rows each, written out
// independently of the font table in the editor, for tests that check text on
// the screen.
#pragma once

namespace fonttest {

// One glyph: its character and five rows from the top; in each digit bit 3 is
// the leftmost column and bit 0 the rightmost.
struct Glyph {
    char c;
    const char* rows;
};

// In glyph order: '0'-'9', 'A'-'Z', then the other characters.
inline const Glyph GLYPHS[56] = {
    {'0', "F999F"}, {'1', "22222"}, {'2', "F1F8F"}, {'3', "F171F"}, {'4', "88AF2"},
    {'5', "F8F1F"}, {'6', "F8F9F"}, {'7', "F1244"}, {'8', "F9F9F"}, {'9', "F9F1F"},
    {'A', "699F9"}, {'B', "E9E9E"}, {'C', "69896"}, {'D', "E999E"}, {'E', "F8E8F"},
    {'F', "F8E88"}, {'G', "78B97"}, {'H', "99F99"}, {'I', "72227"}, {'J', "F1196"},
    {'K', "9ACA9"}, {'L', "8888F"}, {'M', "9F999"}, {'N', "9DB99"}, {'O', "69996"},
    {'P', "E99E8"}, {'Q', "699A5"}, {'R', "E9E99"}, {'S', "7861E"}, {'T', "F4444"},
    {'U', "99996"}, {'V', "999A4"}, {'W', "999F9"}, {'X', "99699"}, {'Y', "99622"},
    {'Z', "F248F"}, {' ', "00000"}, {'<', "13731"}, {'>', "8CEC8"}, {'[', "64446"},
    {']', "62226"}, {':', "04040"}, {'-', "00700"}, {'?', "69204"}, {'.', "00004"},
    {'!', "44404"}, {';', "02024"}, {',', "00024"}, {'(', "24442"}, {')', "42224"},
    {'/', "01248"}, {'\\', "08421"}, {'@', "6BB87"}, {'*', "6FFF6"}, {'#', "FFFFF"},
    {'+', "04E40"},
};

// The glyph of c (upper case as the table has it); the blank glyph for a
// character that is not in the table.
inline const Glyph& glyph_of(char c) {
    for (const Glyph& g : GLYPHS)
        if (g.c == c) return g;
    return GLYPHS[36];
}

// Whether the glyph sets the pixel at column col (0 left) of row row (0 top).
inline bool glyph_pixel(const Glyph& g, int col, int row) {
    char h = g.rows[row];
    int v = h <= '9' ? h - '0' : h - 'A' + 10;
    return (v >> (3 - col)) & 1;
}

}  // namespace fonttest
