// What the time-travel tests share: reading a session file, the straight key
// script of its moment, and comparing what two runs wrote.
//
// A session file holds text lines and one binary part:
//
//   calc-session 2
//   program NAME
//   clock SECONDS
//   time NS                       the moment's virtual time
//   point N                       the program's own point there
//   lines N                       the log's lines (waits not counted) before it
//   memory 1048576 deflated SIZE  then SIZE bytes: the start memory, deflated
//   log N                         then N bytes: the whole log as a key script
//   redo K                        then K lines "LINES AT POINT"
//   crc32 HEX                     over everything before this line
//
// The straight run of a moment is the plain key script of its timeline: the
// log's first `lines` lines with the waits before them, then a wait up to
// `time`. Run from the same start memory with the same clock, it must end in
// the very state the run that wrote the file stood in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace timetravel {

struct SessionFile {
    std::string error;  // "" or what is wrong with the file
    std::string program;
    uint32_t clock = 0;
    int64_t time = 0;
    uint64_t point = 0;
    size_t lines = 0;
    size_t packed = 0;    // the deflated start memory's size
    std::string memory;   // and its bytes
    std::string log;    // the key script of the whole log
    std::vector<std::string> redo;
};

SessionFile read_session(const std::string& bytes);

// Two session files of the same moment of the same timeline: "" or what
// differs. The logs may say the same in other lines (two keys let go at the
// same moment are one `up` line or two): they are compared as the keys held
// and the console codes given at each virtual time, up to the moment and in
// all; the redo moments by their time and point.
std::string session_difference(const std::string& path_a, const std::string& path_b);

// A log as what it does: a line "AT held=KEYS bios=CODES" for each virtual time
// at which the first `lines` of its lines change the keys held or give
// console codes (the keys in name order).
std::vector<std::string> key_timeline(const std::string& log, size_t lines);

// A script's duration as the recorder writes it ("2s", "300ms", "154000ns"),
// in nanoseconds; -1 for anything else.
int64_t duration_ns(const std::string& text);

// The straight key script of the file's moment; error says why there is none.
std::string straight_script(const SessionFile& s, std::string& error);

// "" when the two files hold the same bytes, else what differs: a missing
// file, the sizes, or the first differing byte (with its row and column for
// a text screen).
std::string difference(const std::string& path_a, const std::string& path_b);

void copy_file(const std::string& from, const std::string& to);

// The files a script's `screen`, `memory` and `session` steps write, in order.
std::vector<std::string> written_files(const std::string& script);

// A deterministic generator of the tests' random choices: the same seed gives
// the same scripts with every compiler and library.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n - 1 (n > 0).
    int below(int n) { return int(next() % uint64_t(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool percent(int p) { return below(100) < p; }
    // An index into weights, each chosen in proportion to its weight.
    size_t weighted(const std::vector<int>& weights);

private:
    uint64_t state_;
};

}  // namespace timetravel
