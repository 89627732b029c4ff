// GIF clips of the LCD decoded back with giflib, for the tests.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Rgb = std::vector<uint8_t>;  // 128 x 64 RGB triples

// A decoded clip: each frame composed over the ones before it (every frame
// must leave its pixels for the next), taken back to one pixel per LCD pixel.
struct Clip {
    int width = 0, height = 0;
    std::vector<std::array<uint8_t, 3>> palette;  // the global palette
    bool loops = false;                           // NETSCAPE2.0, repeat count 0
    std::vector<Rgb> frames;
    std::vector<int> delays;  // hundredths
    std::string error;        // "" or what is wrong with the file

    int total_cs() const;
    // The frame that shows at t hundredths after the start.
    const Rgb& at_cs(double t) const;
};

// Decodes path, whose LCD pixels are scale x scale squares.
Clip decode(const std::string& path, int scale);

// The LCD colours that a text screen (`screen FILE.txt`: '.', '+', '-', '#')
// shows at a contrast level, as a clip's frame holds them.
Rgb colours_of(const std::vector<std::string>& screen, int level);

}  // namespace testsupport
