/*
 * Paints the images of a GIF one after another onto a single RGB canvas and shrinks each result to
 * one pixel per LCD pixel. Flaws found in a frame are added to the clip's error text while
 * decoding goes on, so a clip can hold both frames and an error; failing to open or decode the
 * file ends the work at once. The colours of a text screen are laid out in the same row-by-row RGB
 * order, which lets a frame be compared with a screen byte for byte.
 */
#include "tests/support/gif.h"

#include <gif_lib.h>

#include <cstring>

#include "calc/display.h"

namespace testsupport {

namespace {
constexpr int LCD_W = 128, LCD_H = 64;
}

int Clip::total_cs() const {
    int t = 0;
    for (int d : delays) t += d;
    return t;
}

// Adds up delays until the sum passes t. With delays 10 and 20, t = 9.9 gives the first frame, t =
// 10 the second, and t = 30 or more stays on the last. A clip without frames gives an empty static
// Rgb, so the reference stays valid.
const Rgb& Clip::at_cs(double t) const {
    static const Rgb none;
    double end = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        end += delays[i];
        if (t < end) return frames[i];
    }
    return frames.empty() ? none : frames.back();
}

Clip decode(const std::string& path, int scale) {
    Clip c;
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif) {
        c.error = std::string("cannot open: ") + GifErrorString(err);
        return c;
    }
    if (DGifSlurp(gif) == GIF_ERROR) {
        // The error code is read before the close, which frees gif.
        c.error = std::string("cannot decode: ") + GifErrorString(gif->Error);
        DGifCloseFile(gif, &err);
        return c;
    }
    c.width = gif->SWidth;
    c.height = gif->SHeight;
    if (gif->SColorMap)
        for (int i = 0; i < gif->SColorMap->ColorCount; i++) {
            GifColorType k = gif->SColorMap->Colors[i];
            c.palette.push_back({k.Red, k.Green, k.Blue});
        }
    // Declared outside the frame loop, so pixels that a smaller image does not cover keep their
    // earlier colour.
    std::vector<uint8_t> canvas(size_t(c.width) * size_t(c.height) * 3, 0);
    for (int i = 0; i < gif->ImageCount; i++) {
        const SavedImage& im = gif->SavedImages[i];
        for (int e = 0; e < im.ExtensionBlockCount; e++) {
            const ExtensionBlock& b = im.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < im.ExtensionBlockCount) {
                const ExtensionBlock& sub = im.ExtensionBlocks[e + 1];
                c.loops = sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0;
            }
        }
        // Zeroed because an image may have no graphics control block; its delay and disposal then
        // stay 0.
        GraphicsControlBlock gcb{};
        gcb.DelayTime = 0;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const GifImageDesc& d = im.ImageDesc;
        std::string frame_no = "frame " + std::to_string(i);
        if (gcb.DisposalMode == DISPOSE_BACKGROUND || gcb.DisposalMode == DISPOSE_PREVIOUS)
            c.error += frame_no + " does not leave its pixels; ";
        if (d.ColorMap) c.error += frame_no + " has a palette of its own; ";
        if (d.Left + d.Width > c.width || d.Top + d.Height > c.height) {
            c.error += frame_no + " lies outside the clip; ";
            // Leaving before the push_backs keeps frames and delays the same length.
            break;
        }
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                int v = im.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                size_t at = 3 * (size_t(d.Top + y) * size_t(c.width) + size_t(d.Left + x));
                if (size_t(v) >= c.palette.size()) v = 0;
                for (int k = 0; k < 3; k++) canvas[at + size_t(k)] = c.palette[size_t(v)][size_t(k)];
            }
        // Each LCD pixel is a scale x scale square of one colour.
        Rgb frame(LCD_W * LCD_H * 3);
        bool square = true;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                for (int k = 0; k < 3; k++) {
                    uint8_t v = canvas[3 * (size_t(y) * size_t(c.width) + size_t(x)) + size_t(k)];
                    size_t at = 3 * size_t((y / scale) * LCD_W + x / scale) + size_t(k);
                    // The scan meets a square's top left pixel first; it sets the colour that the
                    // others must match. At scale 2, canvas pixel (5, 3) belongs to LCD pixel (2,
                    // 1).
                    if (y % scale == 0 && x % scale == 0)
                        frame[at] = v;
                    else if (frame[at] != v)
                        square = false;
                }
        if (!square) c.error += frame_no + " is not drawn at scale " + std::to_string(scale) + "; ";
        c.frames.push_back(frame);
        c.delays.push_back(gcb.DelayTime);
    }
    DGifCloseFile(gif, &err);
    return c;
}


Rgb colours_of(const std::vector<std::string>& screen, int level) {
    Rgb rgb(calc::LCD_W * calc::LCD_H * 3);
    for (int y = 0; y < calc::LCD_H; y++)
        for (int x = 0; x < calc::LCD_W; x++) {
            // at() throws when the screen has too few rows or columns; characters other than '#',
            // '+' and '-' count as white.
            char c = screen.at(size_t(y)).at(size_t(x));
            calc::Shade s = c == '#'   ? calc::SHADE_BLACK
                            : c == '+' ? calc::SHADE_GREY
                            : c == '-' ? calc::SHADE_FOURTH
                                       : calc::SHADE_WHITE;
            calc::shade_rgb(s, level, &rgb[size_t(3 * (y * calc::LCD_W + x))]);
        }
    return rgb;
}

}  // namespace testsupport
