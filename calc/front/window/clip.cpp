#include "calc/front/window/clip.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "calc/display.h"
#include "calc/memory.h"
#include "calc/storage.h"

namespace calc {

namespace {

constexpr ns_t CS_NS = 10 * NS_PER_MS;  // one GIF delay unit
constexpr int MAX_DELAY_CS = 65535;     // the largest delay a frame can carry

// The contrast levels the BIOS byte can stand for: (byte - 18) / 2 for bytes 0
// to 255.
constexpr int LEVEL_MIN = (0 - 18) >> 1;
constexpr int LEVEL_MAX = (255 - 18) >> 1;
constexpr int LEVELS = LEVEL_MAX - LEVEL_MIN + 1;

// One global palette: every colour a shade can show at any contrast level,
// each once, and the index of each shade at each level.
struct Palette {
    std::vector<std::array<uint8_t, 3>> colours;
    uint8_t index[LEVELS][4];

    Palette() {
        for (int level = LEVEL_MIN; level <= LEVEL_MAX; level++)
            for (int s = 0; s < 4; s++) {
                std::array<uint8_t, 3> c;
                shade_rgb(Shade(s), level, c.data());
                auto it = std::find(colours.begin(), colours.end(), c);
                if (it == colours.end()) it = colours.insert(colours.end(), c);
                index[level - LEVEL_MIN][s] = uint8_t(std::min<size_t>(255, size_t(it - colours.begin())));
            }
    }
};

const Palette& palette() {
    static const Palette p;
    return p;
}

// The LCD as palette indices, one byte a pixel.
using Picture = std::array<uint8_t, LCD_W * LCD_H>;

void take_lcd(const LcdState& lcd, Picture& out) {
    const Palette& pal = palette();
    int level = std::clamp(lcd.level, LEVEL_MIN, LEVEL_MAX);
    const uint8_t* idx = pal.index[level - LEVEL_MIN];
    for (int y = 0; y < LCD_H; y++)
        for (int x = 0; x < LCD_W; x++) out[size_t(y * LCD_W + x)] = idx[state_shade(lcd, x, y)];
}

std::string gif_error(const std::string& path, int code) {
    const char* why = GifErrorString(code);
    return "cannot write " + path + ": " + (why ? why : "GIF encoding failed");
}

}  // namespace

struct ClipRecorder::State {
    bool on = false;
    DisplaySampler sampler;
    std::string path;
    OutputFile out;  // the clip's new file, which takes its name at the end
    int scale = 3;
    GifFileType* gif = nullptr;
    ns_t t0 = 0;           // the start of the clip
    ns_t told_at = 0;      // the latest moment the clip was told of
    int64_t ticks = 0;     // LCD refreshes since t0 that have been looked at
    Picture shown{};  // what shows now, not written yet
    Picture written{};     // the last frame written (what a viewer shows)
    bool any_written = false;
    int64_t written_cs = 0;  // total delay of the frames written
    std::string ended;
    bool failed = false;

    // The clip's length at t in hundredths, rounded: a frame's delay is what
    // this adds, so the rounding errors never add up.
    int64_t cs_at(ns_t t) const { return (t - t0 + CS_NS / 2) / CS_NS; }

    ns_t tick(int64_t k) const { return t0 + k * NS_PER_S / 60; }
    ns_t next_tick() const { return tick(ticks + 1); }

    // Writes `shown` as a frame of delay cs (the part that differs from the
    // last frame; a frame that differs nowhere is one unchanged pixel).
    // Returns "" or an error line.
    std::string put_frame(int cs) {
        int x0 = 0, y0 = 0, x1 = LCD_W - 1, y1 = LCD_H - 1;
        if (any_written) {
            x0 = LCD_W, y0 = LCD_H, x1 = -1, y1 = -1;
            for (int y = 0; y < LCD_H; y++)
                for (int x = 0; x < LCD_W; x++)
                    if (shown[size_t(y * LCD_W + x)] != written[size_t(y * LCD_W + x)]) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
            if (x1 < 0) x0 = y0 = x1 = y1 = 0;
        }
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;  // later frames draw over this one
        gcb.UserInputFlag = false;
        gcb.DelayTime = cs;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        size_t n = EGifGCBToExtension(&gcb, ext);
        int w = (x1 - x0 + 1) * scale, h = (y1 - y0 + 1) * scale;
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_ERROR ||
            EGifPutImageDesc(gif, x0 * scale, y0 * scale, w, h, false, nullptr) == GIF_ERROR)
            return gif_error(path, gif->Error);
        std::vector<GifPixelType> line(static_cast<size_t>(w));
        for (int y = y0; y <= y1; y++) {
            for (int x = x0; x <= x1; x++)
                std::fill_n(&line[size_t((x - x0) * scale)], scale, shown[size_t(y * LCD_W + x)]);
            for (int r = 0; r < scale; r++)
                if (EGifPutLine(gif, line.data(), w) == GIF_ERROR) return gif_error(path, gif->Error);
        }
        written = shown;
        any_written = true;
        written_cs += cs;
        return "";
    }

    // `shown` stops showing at t: it is written with the delay up to t, in
    // several frames when it is longer than one frame can carry. A frame that
    // would last no hundredth is left out (the next one takes its time),
    // except as the only frame of the clip.
    std::string close_shown(ns_t t, bool last) {
        int64_t cs = cs_at(t) - written_cs;
        if (cs <= 0 && (any_written || !last)) return "";
        do {
            int part = int(std::min<int64_t>(std::max<int64_t>(cs, 0), MAX_DELAY_CS));
            std::string e = put_frame(part);
            if (!e.empty()) return e;
            cs -= part;
        } while (cs > 0);
        return "";
    }

    // What the sampler shows at t: a change closes the frame before it.
    void sample_at(ns_t t) {
        if (!on) return;
        Picture p;
        take_lcd(sampler.shown(), p);
        if (p == shown) return;
        std::string e = close_shown(t, false);
        if (!e.empty()) {
            abandon(e);
            deadline_changed();
            return;
        }
        shown = p;
    }

    // Closes the file and moves it to its path; on failure removes it.
    std::string finish(ns_t t) {
        std::string e = close_shown(t, true);
        int code = 0;
        if (EGifCloseFile(gif, &code) == GIF_ERROR && e.empty()) e = gif_error(path, code);
        gif = nullptr;
        on = false;
        if (e.empty()) return commit_output(out, path);
        discard_output(out);
        return e;
    }

    // A write failed while recording: nothing is left behind.
    void abandon(const std::string& why) {
        int code = 0;
        if (gif) EGifCloseFile(gif, &code);
        gif = nullptr;
        on = false;
        discard_output(out);
        ended = why;
        failed = !why.empty();
    }
};

ClipRecorder::ClipRecorder() : s_(std::make_unique<State>()) {}

ClipRecorder::~ClipRecorder() {
    if (s_->on) s_->abandon("");
}

std::string ClipRecorder::start(const std::string& path, int scale, const LcdState* first) {
    State& s = *s_;
    if (s.on) return "cannot write " + path + ": a clip is being recorded already";
    if (scale < 1 || LCD_W * scale > 65535) return "cannot write " + path + ": scale " + std::to_string(scale) + " is out of range";
    const Palette& pal = palette();
    if (pal.colours.size() > 256)
        return "cannot write " + path + ": the LCD shows " + std::to_string(pal.colours.size()) +
               " colours, more than a GIF palette holds";

    // A new file beside the path, of a name no file has, that takes the
    // path's name when the clip is whole.
    OutputFile out;
    std::string opened = begin_output(path, out);
    if (!opened.empty()) return opened;
    s = State{};
    s.path = path;
    s.out = out;
    s.scale = scale;
    int code = 0;
    s.gif = EGifOpenFileHandle(out.fd, &code);
    if (!s.gif) {
        close(out.fd);
        discard_output(s.out);
        return gif_error(path, code);
    }
    s.on = true;

    // The palette's size must be a power of two: the rest is unused black.
    int count = 2;
    while (count < int(pal.colours.size())) count *= 2;
    std::vector<GifColorType> colours(size_t(count), GifColorType{0, 0, 0});
    for (size_t i = 0; i < pal.colours.size(); i++)
        colours[i] = GifColorType{pal.colours[i][0], pal.colours[i][1], pal.colours[i][2]};
    ColorMapObject* map = GifMakeMapObject(count, colours.data());
    EGifSetGifVersion(s.gif, true);
    bool ok = map && EGifPutScreenDesc(s.gif, LCD_W * scale, LCD_H * scale, 8, 0, map) != GIF_ERROR;
    GifFreeMapObject(map);
    // Looping for ever: the application extension NETSCAPE2.0, sub-block 1
    // with a repeat count of 0.
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
         EGifPutExtensionBlock(s.gif, sizeof app, app) != GIF_ERROR &&
         EGifPutExtensionBlock(s.gif, sizeof loop, loop) != GIF_ERROR &&
         EGifPutExtensionTrailer(s.gif) != GIF_ERROR;
    if (!ok) {
        std::string e = gif_error(path, s.gif->Error);
        s.abandon("");
        return e;
    }
    s.t0 = s.told_at = now();
    if (first)
        s.sampler.reset(*first);
    else
        s.sampler.reset();
    s.sampler.refresh_at(s.next_tick());
    take_lcd(s.sampler.shown(), s.shown);
    deadline_changed();
    return "";
}

void ClipRecorder::sample() { s_->sample_at(now()); }

std::string ClipRecorder::stop() {
    State& s = *s_;
    if (!s.on) return "";
    std::string e = s.finish(now());
    deadline_changed();
    return e;
}

bool ClipRecorder::recording() const { return s_->on; }

std::string ClipRecorder::ended_by_itself() const { return s_->ended; }

bool ClipRecorder::failed() const { return s_->failed; }

void ClipRecorder::on_time() {
    State& s = *s_;
    if (!s.on) return;
    s.told_at = now();
    s.sampler.look(deadline());
    ns_t end = s.t0 + CLIP_MAX_NS;
    if (s.next_tick() <= now() && s.next_tick() < end) {
        // The LCD has not changed since the first refresh that fell in the
        // step of time that just ended: what it shows now, it showed then.
        ns_t seen = s.next_tick();
        s.ticks = std::max(s.ticks + 1, (now() - s.t0) * 60 / NS_PER_S);
        s.sample_at(seen);
        s.sampler.refresh_at(s.next_tick());
    }
    if (s.on && now() >= end) {
        std::string e = s.finish(end);
        s.ended = e.empty() ? "the clip " + s.path + " ended after 30 minutes, the longest a clip runs" : e;
        s.failed = !e.empty();
    }
    deadline_changed();
}

int64_t ClipRecorder::deadline() const {
    const State& s = *s_;
    if (!s.on) return INT64_MAX;
    return std::min({s.next_tick(), s.t0 + CLIP_MAX_NS, s.sampler.deadline()});
}

void ClipRecorder::on_matrix_read(uint16_t /*select*/, uint8_t /*result*/) {
    if (!s_->on) return;
    s_->told_at = now();
    s_->sampler.program_waits();
}

void ClipRecorder::on_console() {
    if (!s_->on) return;
    s_->told_at = now();
    s_->sampler.program_waits();
}

void ClipRecorder::time_moved() {
    State& s = *s_;
    if (!s.on) return;
    // The run was taken to another moment (an undo goes back in virtual
    // time): the clip goes on from the latest moment it was told of, its
    // clock moved with the run's, and the sampler, whose moments were of the
    // run before the move, starts over from the display as it stands, as
    // the window's does.
    s.t0 += now() - s.told_at;
    s.told_at = now();
    s.sampler.reset();
    s.sampler.refresh_at(s.next_tick());
}

unsigned ClipRecorder::wants() const {
    return s_->on && s_->sampler.waiting() ? unsigned(WANTS_MATRIX_READS | WANTS_CONSOLE) : 0u;
}

}  // namespace calc
