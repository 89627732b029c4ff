// Decoding the GIF clips of the LCD back with giflib, for the tests.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Rgb = std::vector<uint8_t>;  // 128 x 64 RGB triples

// A decoded clip: each frame composed over the ones before it (every frame
// leaves its pixels for the next), taken back to one pixel per LCD pixel.
struct Clip {
    int width = 0, height = 0;
    std::vector<std::array<uint8_t, 3>> palette;
    bool loops = false;
    std::vector<Rgb> frames;
    std::vector<int> delays;  // hundredths
    std::string error;

    int total_cs() const {
        int t = 0;
        for (int d : delays) t += d;
        return t;
    }
    // The frame that shows at t hundredths after the start.
    const Rgb& at_cs(double t) const {
        double end = 0;
        for (size_t i = 0; i < frames.size(); i++) {
            end += delays[i];
            if (t < end) return frames[i];
        }
        return frames.back();
    }
};

// Decodes the clip at path drawn at `scale`; checks on the way (gtest) that
// each frame draws over the one before and is made of scale x scale squares.
Clip decode(const std::string& path, int scale);

}  // namespace testsupport
