/*
 * Reads session files, turns their logs back into scripts and says where two runs part.
 * read_session takes the bytes apart in file order into a SessionFile; straight_script and
 * key_timeline work on a log, one to replay it up to the recorded moment, the other to reduce it
 * to key states by time. session_difference puts read_session and key_timeline to work on two
 * files, while difference compares two files byte by byte. Failures come back as text, and an
 * empty text means success or no difference.
 */
#include "tests/timetravel/runs.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "calc/png_stored.h"
#include "tests/support/run.h"

namespace timetravel {

namespace {

// A text shorter than the prefix is no match, since compare stops at the text's end.
bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// A whole decimal number, nothing else.
bool whole(const std::string& s, unsigned long long& out) {
    // Nineteen digits at most keep the sum within 64 bits: 9999999999999999999 is still below
    // 2^64.
    if (s.empty() || s.size() > 19) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + unsigned(c - '0');
    }
    return true;
}

// The "\n"-ended line at pos; false at the end.
bool take_line(const std::string& b, size_t& pos, std::string& out) {
    size_t e = b.find('\n', pos);
    // A last line without its newline counts as no line, and pos stays where it was.
    if (e == std::string::npos) return false;
    out = b.substr(pos, e - pos);
    pos = e + 1;
    return true;
}

// "KEY NUMBER" into out.
bool field(const std::string& b, size_t& pos, const std::string& key, unsigned long long& out) {
    // A line of another key is used up too, so after a false result pos may already be past it.
    std::string l;
    return take_line(b, pos, l) && starts_with(l, key + " ") && whole(l.substr(key.size() + 1), out);
}

bool exists(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bool(in);
}

}  // namespace

// Walks the weights, taking each off the drawn number until it falls inside one. With {2, 0, 3} a
// draw of 2 leaves 0 after the first, is not below the second's 0, and lands on index 2; a weight
// of 0 is thus not chosen.
size_t Rng::weighted(const std::vector<int>& weights) {
    int total = 0;
    for (int w : weights) total += w;
    int x = below(total);
    for (size_t i = 0; i < weights.size(); i++) {
        if (x < weights[i]) return i;
        x -= weights[i];
    }
    return weights.size() - 1;
}

// Stops at the first thing out of place; the fields read before it stay filled, so error has to be
// looked at before the rest. The memory is kept deflated, as it stands in the file.
SessionFile read_session(const std::string& b) {
    SessionFile s;
    auto bad = [&](const std::string& what) {
        s.error = what;
        return s;
    };
    size_t pos = 0;
    std::string l;
    unsigned long long n = 0;
    if (!take_line(b, pos, l) || l != "calc-session 2") return bad("no 'calc-session 2' line first");
    if (!take_line(b, pos, l) || !starts_with(l, "program ")) return bad("no program line");
    s.program = l.substr(8);
    if (!field(b, pos, "clock", n)) return bad("no clock line");
    s.clock = uint32_t(n);
    if (!field(b, pos, "time", n)) return bad("no time line");
    s.time = int64_t(n);
    if (!field(b, pos, "point", n)) return bad("no point line");
    s.point = n;
    if (!field(b, pos, "lines", n)) return bad("no lines line");
    s.lines = size_t(n);
    const std::string memory = "memory 1048576 deflated ";
    if (!take_line(b, pos, l) || !starts_with(l, memory) || !whole(l.substr(memory.size()), n))
        return bad("no 'memory 1048576 deflated SIZE' line");
    s.packed = size_t(n);
    // Subtracting from the size, which pos does not pass, avoids the overflow that adding a huge
    // count to pos could give.
    if (b.size() - pos < s.packed) return bad("the deflated memory is cut short");
    s.memory = b.substr(pos, s.packed);
    pos += s.packed;
    // The log line begins right after the last deflated byte, with no newline between, and the
    // redo line follows the log's counted bytes in the same way.
    if (!field(b, pos, "log", n)) return bad("no log line after the memory");
    if (b.size() - pos < n) return bad("the log is cut short");
    s.log = b.substr(pos, size_t(n));
    pos += size_t(n);
    if (!field(b, pos, "redo", n)) return bad("no redo line after the log");
    for (unsigned long long i = 0; i < n; i++) {
        if (!take_line(b, pos, l)) return bad("a redo moment is missing");
        s.redo.push_back(l);
    }
    // The checksum covers what stands before its own line, so that place is kept before the line
    // is taken.
    size_t tail = pos;
    if (!take_line(b, pos, l) || !starts_with(l, "crc32 ") || pos != b.size()) return bad("no crc32 line at the end");
    char want[16];
    std::snprintf(want, sizeof want, "%08x", calc::crc32(reinterpret_cast<const uint8_t*>(b.data()), tail));
    if (l.substr(6) != want) return bad("the crc32 is " + l.substr(6) + ", the bytes give " + want);
    return s;
}

int64_t duration_ns(const std::string& t) {
    struct Unit {
        const char* suffix;
        int64_t ns;
    };
    // "ns" and "ms" before "s".
    for (Unit u : {Unit{"ns", 1}, Unit{"ms", 1000000}, Unit{"s", 1000000000}}) {
        // Tried as "s" first, "250ms" would leave "250m", which is no whole number, and give -1.
        std::string suf = u.suffix;
        if (t.size() <= suf.size() || t.compare(t.size() - suf.size(), suf.size(), suf) != 0) continue;
        unsigned long long n = 0;
        if (!whole(t.substr(0, t.size() - suf.size()), n)) return -1;
        return int64_t(n) * u.ns;
    }
    return -1;
}

// Adjoining waits become one, in nanoseconds. An empty script is also right for a moment at time 0
// with no lines, so error, not the result, tells a failure.
std::string straight_script(const SessionFile& s, std::string& error) {
    std::string out;
    std::istringstream in(s.log);
    std::string l;
    int64_t at = 0, pending = 0;
    size_t taken = 0;
    error.clear();
    // Waits are not counted in lines. Reading ends with the last counted line, so waits logged
    // after it are left out and the moment's own time decides the final wait.
    while (taken < s.lines && std::getline(in, l)) {
        if (starts_with(l, "wait ")) {
            int64_t d = duration_ns(l.substr(5));
            if (d < 0) {
                error = "the log's line '" + l + "' is no wait the recorder writes";
                return "";
            }
            pending += d;
            continue;
        }
        if (pending > 0) out += "wait " + std::to_string(pending) + "ns\n";
        at += pending;
        pending = 0;
        out += l + "\n";
        taken++;
    }
    if (taken < s.lines) {
        error = "the log holds " + std::to_string(taken) + " lines, fewer than the moment's " +
                std::to_string(s.lines);
        return "";
    }
    if (s.time < at) {
        error = "the moment's time " + std::to_string(s.time) + " is before its last line's " + std::to_string(at);
        return "";
    }
    // With the last line at 200 ms and the moment at 250 ms, this adds "wait 50000000ns".
    if (s.time > at) out += "wait " + std::to_string(s.time - at) + "ns\n";
    return out;
}

// Lines at one time make one entry, written when the held keys changed or a bios word came. "down
// f6" and "down F1" at 50 ms give "50000000 held=F1,F6, bios=": the set sorts the names, so their
// order in the log does not matter.
std::vector<std::string> key_timeline(const std::string& log, size_t lines) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::set<std::string> held, before;
    std::string bios, l;
    int64_t at = 0, open_at = -1;  // the time whose lines are being gathered
    // Compares with the keys held after the previous time, so a key pressed and let go within one
    // time leaves no entry.
    auto close = [&] {
        if (open_at < 0) return;
        if (held != before || !bios.empty()) {
            std::string e = std::to_string(open_at) + " held=";
            for (const std::string& k : held) e += k + ",";
            out.push_back(e + " bios=" + bios);
        }
        before = held;
        bios.clear();
        open_at = -1;
    };
    size_t taken = 0;
    while (taken < lines && std::getline(in, l)) {
        std::istringstream words(l);
        std::string verb, w;
        words >> verb;
        if (verb == "wait") {
            words >> w;
            // A wait that cannot be read counts as no time here, where straight_script reports it.
            at += std::max<int64_t>(duration_ns(w), 0);
            continue;
        }
        if (open_at != at) close();
        open_at = at;
        taken++;
        while (words >> w) {
            std::string k;
            for (char c : w) k += char(std::toupper(static_cast<unsigned char>(c)));
            if (verb == "down") held.insert(k);
            if (verb == "up" && k == "ALL") held.clear();
            if (verb == "up") held.erase(k);
            if (verb == "bios") bios += w + " ";
        }
        if (verb == "ended") bios += "ended ";
    }
    // No later line closes the last time, so it is done here.
    close();
    return out;
}

// Logs are compared by their effect, not their text: how waits are split or how many lines give
// the same key states makes no difference.
std::string session_difference(const std::string& path_a, const std::string& path_b) {
    if (!exists(path_a)) return path_a + " is missing";
    if (!exists(path_b)) return path_b + " is missing";
    SessionFile a = read_session(testsupport::read_file(path_a)), b = read_session(testsupport::read_file(path_b));
    if (!a.error.empty()) return path_a + ": " + a.error;
    if (!b.error.empty()) return path_b + ": " + b.error;
    auto differ = [&](const std::string& what, const std::string& x, const std::string& y) {
        return path_a + " and " + path_b + " differ in " + what + ": " + x + " against " + y;
    };
    if (a.program != b.program) return differ("the program", a.program, b.program);
    if (a.clock != b.clock) return differ("the clock", std::to_string(a.clock), std::to_string(b.clock));
    if (a.time != b.time) return differ("the moment's time", std::to_string(a.time), std::to_string(b.time));
    if (a.point != b.point) return differ("the moment's point", std::to_string(a.point), std::to_string(b.point));
    // The deflated bytes are compared but the message gives their sizes, which can be equal.
    if (a.memory != b.memory) return differ("the start memory", std::to_string(a.packed), std::to_string(b.packed));
    // First up to the moment, then the whole log, so the message tells whether the runs had parted
    // before the moment or after it.
    for (bool whole : {false, true}) {
        std::vector<std::string> x = key_timeline(a.log, whole ? SIZE_MAX : a.lines);
        std::vector<std::string> y = key_timeline(b.log, whole ? SIZE_MAX : b.lines);
        size_t i = 0;
        while (i < x.size() && i < y.size() && x[i] == y[i]) i++;
        if (i < x.size() || i < y.size())
            return differ(std::string(whole ? "the whole log" : "the log up to the moment") + ", change " +
                              std::to_string(i + 1),
                          i < x.size() ? x[i] : "none", i < y.size() ? y[i] : "none");
    }
    auto at_point = [](const std::vector<std::string>& redo) {
        std::string out;
        // Leaves out the first word, so moments that differ in that alone match; without a space,
        // npos + 1 wraps to 0 and the line is kept whole.
        for (const std::string& r : redo) out += r.substr(r.find(' ') + 1) + "; ";
        return out;
    };
    if (at_point(a.redo) != at_point(b.redo)) return differ("the redo moments", at_point(a.redo), at_point(b.redo));
    return "";
}

std::string difference(const std::string& a, const std::string& b) {
    if (!exists(a)) return a + " is missing";
    if (!exists(b)) return b + " is missing";
    std::string x = testsupport::read_file(a), y = testsupport::read_file(b);
    if (x == y) return "";
    size_t i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i]) i++;
    std::string where = "at byte " + std::to_string(i);
    // A screen's row is 128 characters and a newline: byte 300 is row 2, column 42, both counted
    // from 0.
    if (a.size() > 4 && a.compare(a.size() - 4, 4, ".txt") == 0)
        where += " (row " + std::to_string(i / 129) + ", column " + std::to_string(i % 129) + ")";
    auto byte = [](const std::string& s, size_t k) {
        // When one file is the start of the other, the shorter has no byte at this place.
        return k < s.size() ? std::to_string(unsigned(uint8_t(s[k]))) : std::string("none");
    };
    return a + " and " + b + " differ " + where + ": " + byte(x, i) + " against " + byte(y, i) + " (sizes " +
           std::to_string(x.size()) + " and " + std::to_string(y.size()) + ")";
}

void copy_file(const std::string& from, const std::string& to) {
    testsupport::write_file(to, testsupport::read_file(from));
}

// Names come in script order, as written there, and a name written twice is listed twice.
std::vector<std::string> written_files(const std::string& script) {
    std::vector<std::string> out;
    std::istringstream in(script);
    std::string l;
    while (std::getline(in, l))
        for (const char* step : {"screen ", "memory ", "session "})
            if (starts_with(l, step)) out.push_back(l.substr(std::string(step).size()));
    return out;
}

}  // namespace timetravel
