/*
 * Reads a key script into a list of steps and plays that list against the running machine. For
 * reading, a line source feeds parse_lines(), which stops at the first bad line and returns a
 * message, an empty string meaning success. For playing, advance() carries out the immediate steps
 * in a row and stops at one that must wait; the driver events then complete that step through
 * finish(), which calls advance() again. The step index and the begun flag tie these together,
 * since wants() and deadline() are worked out from them. A failed step leaves as a ScriptFailure
 * exception, and running off the end can leave as PowerOff.
 */
#include "calc/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "calc/display.h"
#include "calc/storage.h"
#include "calc/memory.h"

namespace calc {

// Takes decimal digits alone, with no sign or space, and leaves out untouched on failure. The
// length limit counts leading zeros too.
bool parse_whole_number(const std::string& s, unsigned long long max, unsigned long long& out) {
    if (s.empty() || s.size() > 20) return false;
    unsigned long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        unsigned d = unsigned(c - '0');
        // Tests before multiplying, so n never overflows. With max 255 and n = 25, the digit 5
        // passes because (255 - 5) / 10 is 25, while 6 is refused because (255 - 6) / 10 is 24.
        // The test d > max comes first because max - d is unsigned and would wrap.
        if (d > max || n > (max - d) / 10) return false;
        n = n * 10 + d;
    }
    out = n;
    return true;
}

// Longest part of a line that a message quotes.
constexpr size_t QUOTE_MAX = 60;

// Makes text fit for a one-line message: bytes outside printable ASCII become \xHH, so a UTF-8
// letter shows as several escapes. The limit counts input bytes, and the result can be up to four
// times as long; the ellipsis appears only when something was cut.
std::string shown_text(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size() && i < QUOTE_MAX; i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (s.size() > QUOTE_MAX) out += "\u2026";
    return out;
}

namespace {

// How long a begun step may wait for the program, in virtual time. A wait step is exempt, as it
// has its own duration. deadline() and on_time() must use the same limit, or the driver would be
// called at a moment when it finds nothing to do.
constexpr ns_t STEP_LIMIT = 60 * NS_PER_S;


// The first control character of a line (tabs separate words and are none),
// or -1.
int control_character(const std::string& s) {
    // A zero byte is a control character too and is returned as 0, so callers must test for >= 0
    // and not for a nonzero result.
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return c;
    return -1;
}

// The cast matters for bytes above 0x7F: tolower() is undefined for a negative value other than
// EOF.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Splits at runs of white space; a blank string gives an empty list.
std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// The range is checked in the wider type against max, so the narrowing below loses nothing. On
// failure out keeps its value.
bool parse_uint(const std::string& s, unsigned long max, unsigned long& out) {
    unsigned long long n = 0;
    if (!parse_whole_number(s, max, n)) return false;
    out = static_cast<unsigned long>(n);
    return true;
}

// "250ms", "2s", "1.5s", "16666667ns"
bool parse_duration(const std::string& s, ns_t& out) {
    // The suffixes ns and ms are tried before the plain s, which both of them end in. They are
    // matched in lower case, so the caller lowers the word first. A bare "ms" is too short for the
    // second test, falls to the plain s with "m" as its number, and is refused as a non-digit.
    std::string num;
    ns_t unit;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "ns") == 0) {
        // Whole nanoseconds, up to 18 digits (more than 30 years).
        num = s.substr(0, s.size() - 2);
        // Eighteen digits always fit a 64-bit integer, so stoll() below can't throw for range.
        if (num.size() > 18) return false;
        for (char c : num)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        out = ns_t(std::stoll(num));
        return true;
    }
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "ms") == 0) {
        num = s.substr(0, s.size() - 2);
        unit = NS_PER_MS;
    } else if (s.size() > 1 && s.back() == 's') {
        num = s.substr(0, s.size() - 1);
        unit = NS_PER_S;
    } else {
        return false;
    }
    size_t dot = num.find('.');
    std::string whole = num.substr(0, dot), frac = dot == std::string::npos ? "" : num.substr(dot + 1);
    // These limits keep the arithmetic in range: 9999999 s is about 10^16 ns. Six decimals are as
    // many as a millisecond can be divided into whole nanoseconds. An empty whole part refuses
    // ".5s"; a second dot stays in frac and fails the digit test.
    if (whole.empty() || whole.size() > 7 || frac.size() > 6) return false;
    for (char c : whole + frac)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    if (dot != std::string::npos && frac.empty()) return false;
    ns_t v = ns_t(std::stoll(whole)) * unit;
    // Each decimal is worth a tenth of the one before, in integers and so without rounding. For
    // "1.5s", v starts at 1000000000, scale drops to 100000000, and the 5 adds 500000000.
    ns_t scale = unit;
    for (char c : frac) {
        scale /= 10;
        v += (c - '0') * scale;
    }
    out = v;
    return true;
}

// Distance between two words: the fewest single-character insertions,
// deletions, substitutions and swaps of neighbours that turn one into the
// other.
size_t edit_distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b, so row and
    // column 0 are plain deletions and insertions. The swap case looks two rows and columns back:
    // "ECS" to "ESC" costs 1 through it, where substitutions alone would cost 2.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); i++) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); j++) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); i++)
        for (size_t j = 1; j <= b.size(); j++) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The key a newcomer most likely meant by an unknown name, or "": the
// names of the keys and the usual words for them (Enter for EXE, Escape for
// ESC and so on), the nearest within one edit for a name of up to three
// characters and two for a longer one, and only when every name that near
// stands for the same key.
std::string key_suggestion(const std::string& typed) {
    // The words are in capitals because the typed name is raised to capitals before it is
    // compared.
    static const std::pair<const char*, const char*> kAliases[] = {
        {"ENTER", "EXE"},     {"RETURN", "EXE"},   {"KPENTER", "EXE"}, {"ESCAPE", "ESC"},
        {"DOT", "POINT"},     {"PERIOD", "POINT"}, {".", "POINT"},     {"DECIMAL", "POINT"},
        {"-", "MINUS"},       {"DASH", "MINUS"},   {"HYPHEN", "MINUS"}, {"SUBTRACT", "MINUS"},
        {"X", "X10X"},        {"ZERO", "0"},       {"LSHIFT", "SHIFT"},
        {"RSHIFT", "SHIFT"},
    };
    std::vector<std::pair<std::string, std::string>> words;  // (word, the key's name)
    for (int r = 0; r < MATRIX_ROWS; r++)
        for (int c = 0; c < 8; c++) {
            std::string n = script_key_name(KeyPos{uint8_t(r), uint8_t(c)});
            if (n[0] != 'r') words.push_back({n, n});  // a named key, not rRcC
        }
    for (auto [alias, key] : kAliases) words.push_back({alias, key});
    std::string up;
    for (char c : typed) up += char(std::toupper(static_cast<unsigned char>(c)));
    // Starts at the largest distance allowed, not at infinity, so a word farther away than that is
    // never taken.
    size_t best = up.size() <= 3 ? 1 : 2;
    std::string key;
    bool alone = false;
    for (const auto& [word, name] : words) {
        // A nearer word replaces the candidate and clears any earlier tie. The key.empty() case
        // lets the first word exactly at the limit in. At equal distance, another word for the
        // same key changes nothing, while a word for a different key makes the answer ambiguous,
        // and then nothing is suggested.
        size_t d = edit_distance(up, word);
        if (d < best || (d == best && key.empty())) {
            best = d;
            key = name;
            alone = true;
        } else if (d == best && name != key) {
            alone = false;
        }
    }
    return alone ? key : "";
}

// The longest script line, without its line end.
constexpr size_t LINE_MAX_BYTES = 64 * 1024;

// A script's lines, one at a time, as std::getline gives them; a line longer
// than LINE_MAX_BYTES (a CR before the line end not counted) is reported as
// such and its bytes beyond the limit are never held.
class Lines {
public:
    virtual ~Lines() = default;
    // False at the end (or on a read error). too_long: the line had more.
    bool next(std::string& line, bool& too_long) {
        line.clear();
        too_long = false;
        // Tells a last line without a line end from no line at all: after "a\n" the next call
        // finds no bytes and returns false, with no extra blank line.
        bool any = false;
        for (;;) {
            // Refills only once the piece is used up. A line may run across several pieces, which
            // is why bytes are appended to it.
            if (at_ == end_ && !fill()) {
                // The last line, without a line end.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                too_long = line.size() > LINE_MAX_BYTES;
                return any;
            }
            any = true;
            const char* nl = static_cast<const char*>(std::memchr(at_, '\n', size_t(end_ - at_)));
            const char* stop = nl ? nl : end_;
            // The line never holds more than the limit plus one byte here, so the subtraction
            // can't wrap. The final length test comes after the CR is removed: 65536 bytes and a
            // CR pass, 65537 bytes without one do not.
            size_t room = LINE_MAX_BYTES + 1 - line.size();  // +1: the CR of a CRLF
            size_t n = size_t(stop - at_);
            if (n > room) {
                // Returns without moving at_, and line lacks the piece that did not fit, so the
                // caller must stop reading after this, as parse_lines() does.
                too_long = true;
                return true;  // the rest is never read
            }
            line.append(at_, n);
            at_ = nl ? nl + 1 : end_;
            if (nl) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                too_long = line.size() > LINE_MAX_BYTES;
                return true;
            }
        }
    }

protected:
    // More bytes into [at_, end_); false at the end.
    virtual bool fill() = 0;
    // The bytes not yet consumed are [at_, end_). A fill() that returns true must supply at least
    // one byte and keep the buffer alive until the next fill().
    const char* at_ = nullptr;
    const char* end_ = nullptr;
};

// Hands over the whole text as a single piece. It keeps a reference, so the string must outlive
// the object.
class TextLines : public Lines {
public:
    explicit TextLines(const std::string& text) : text_(text) {}

private:
    bool fill() override {
        // An empty text counts as the end at once; given out as a piece, it would be read as one
        // blank line.
        if (given_ || text_.empty()) return false;
        given_ = true;
        at_ = text_.data();
        end_ = text_.data() + text_.size();
        return true;
    }
    const std::string& text_;
    bool given_ = false;
};

// Reads the file in blocks and leaves closing it to the caller. at_ and end_ point into the
// object's own buffer, so a copy would still point into the first object.
class FileLines : public Lines {
public:
    explicit FileLines(std::FILE* f) : f_(f) {}
    // The errno value of a read error, or 0. next() reports an error just as it reports the end,
    // so this has to be looked at afterwards.
    int error = 0;

private:
    bool fill() override {
        // fread() need not set errno, so a stale value is cleared first; if the stream reports an
        // error and errno is still 0, EIO stands in.
        errno = 0;
        size_t n = std::fread(buf_, 1, sizeof buf_, f_);
        if (n == 0) {
            if (std::ferror(f_)) error = errno != 0 ? errno : EIO;
            return false;
        }
        at_ = buf_;
        end_ = buf_ + n;
        return true;
    }
    std::FILE* f_;
    char buf_[16384];
};

// On failure the message starts with name and line number, and out holds the steps before the bad
// line. Blank and comment lines are counted too, so the numbers match an editor's.
std::string parse_lines(Lines& in, const std::string& name, std::vector<Step>& out) {
    out.clear();
    std::string raw;
    int line = 0;
    bool too_long = false;
    while (in.next(raw, too_long)) {
        line++;
        auto where = [&](const std::string& what) { return name + ":" + std::to_string(line) + ": " + what; };
        if (too_long) return where("line too long (a line holds at most " + std::to_string(LINE_MAX_BYTES) + " bytes)");
        // Runs before the line is taken apart, so a control character is refused even inside a
        // comment.
        int control = control_character(raw);
        if (control >= 0) return where("control character " + shown_text(std::string(1, char(control))));
        // The command word
        size_t b = raw.find_first_not_of(" \t");
        if (b == std::string::npos || raw[b] == '#') continue;
        size_t e = raw.find_first_of(" \t", b);
        std::string cmd = lower(raw.substr(b, e == std::string::npos ? std::string::npos : e - b));
        // Skips exactly one separator. "type  a" with two spaces therefore types a space and then
        // A.
        std::string rest = e == std::string::npos ? "" : raw.substr(e + 1);
        Step s{};
        s.line = line;
        // Handled before comments are cut off, so that a # in the text is typed like any other
        // character, as are trailing spaces.
        if (cmd == "type") {
            // The text is the rest of the line after the one space, as it
            // stands, but with letters as capitals, as the window's letter
            // keys type them (code gives any other code).
            s.kind = Step::TYPE;
            if (rest.empty()) return where("type needs the text to type");
            for (unsigned char c : rest) s.entries.push_back({uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c), 0});
            s.text = "type " + rest;
            out.push_back(s);
            continue;
        }
        // A # cuts the line wherever it stands, even inside a word or file name. s.text is then
        // rebuilt from the words, so later messages quote the step without its comment.
        size_t hash = rest.find('#');
        if (hash != std::string::npos) rest.resize(hash);
        std::vector<std::string> args = words(rest);
        s.text = cmd;
        for (const std::string& a : args) s.text += " " + a;
        // Appends the keys from word number from onwards to the step; hold passes 1 to skip its
        // count. Returns an empty string or the finished message.
        auto keys = [&](size_t from) -> std::string {
            if (args.size() <= from) return where(cmd + " needs at least one key");
            for (size_t i = from; i < args.size(); i++) {
                KeyPos k;
                if (!key_by_name(args[i], k)) {
                    std::string near = key_suggestion(args[i]);
                    return where("unknown key '" + shown_text(args[i]) + "'" + (near.empty() ? "" : " (" + near + "?)"));
                }
                s.keys.push_back(k);
            }
            return "";
        };
        std::string problem;
        if (cmd == "down" || cmd == "tap") {
            s.kind = cmd == "down" ? Step::DOWN : Step::TAP;
            problem = keys(0);
        } else if (cmd == "up") {
            // Only a lone "all" has this meaning; with more words after it, it is looked up as a
            // key name.
            if (args.size() == 1 && lower(args[0]) == "all")
                s.kind = Step::UP_ALL;
            else {
                s.kind = Step::UP;
                problem = keys(0);
            }
        } else if (cmd == "hold") {
            s.kind = Step::HOLD;
            unsigned long n;
            // The count comes first, as in "hold 3 EXE", and its ceiling of 1000000 keeps the
            // conversion to int in range.
            if (args.empty() || !parse_uint(args[0], 1000000, n) || n == 0)
                problem = where("hold needs a count of reads from 1 up, then keys");
            else {
                s.count = int(n);
                problem = keys(1);
            }
        } else if (cmd == "wait") {
            s.kind = Step::WAIT;
            if (args.size() != 1 || !parse_duration(lower(args[0]), s.duration))
                problem = where("wait needs one time such as 250ms or 2s");
        } else if (cmd == "code" || cmd == "bios") {
            // Both commands share one syntax and differ in playing: code feeds its entries one by
            // one as the program asks for input, bios pushes them together without waiting.
            s.kind = cmd == "code" ? Step::CODE : Step::BIOS;
            if (args.empty()) problem = where(cmd + " needs console codes from 0 to 255");
            // A 0 and the code after it are one extended key; CH:SCAN is a
            // character with its scan code (the window's Enter is 28:28).
            for (size_t i = 0; i < args.size() && problem.empty(); i++) {
                size_t colon = args[i].find(':');
                unsigned long ch = 0, scan = 0;
                // "65" gives the entry (65, 0) and "28:28" gives (28, 28). "0 59" uses up two
                // words for the one entry (0, 59), while a 0 as the last word stays (0, 0).
                bool ok = parse_uint(args[i].substr(0, colon), 255, ch) &&
                          (colon == std::string::npos || parse_uint(args[i].substr(colon + 1), 255, scan));
                if (ok && ch == 0 && colon == std::string::npos && i + 1 < args.size())
                    ok = parse_uint(args[++i], 255, scan);
                if (!ok) problem = where(cmd + " '" + shown_text(args[i]) + "' is not a number from 0 to 255");
                s.entries.push_back({uint8_t(ch), uint8_t(scan)});
            }
        } else if (cmd == "sync" || cmd == "ended") {
            s.kind = cmd == "sync" ? Step::SYNC : Step::ENDED;
            if (!args.empty()) problem = where(cmd + " takes nothing after it");
        } else if (cmd == "undo" || cmd == "redo") {
            s.kind = cmd == "undo" ? Step::UNDO : Step::REDO;
            if (!args.empty()) problem = where(cmd + " takes nothing after it");
        } else if (cmd == "screen" || cmd == "memory" || cmd == "session") {
            s.kind = cmd == "screen" ? Step::SCREEN : cmd == "memory" ? Step::MEMORY : Step::SESSION;
            // The path is taken from the rest of the line and not from the words, so that spaces
            // inside a file name survive; those at either end are dropped.
            size_t pb = rest.find_first_not_of(" \t");
            size_t pe = rest.find_last_not_of(" \t");
            if (pb == std::string::npos)
                problem = where(cmd + " needs a file name");
            else
                s.path = rest.substr(pb, pe - pb + 1);
            if (problem.empty() && s.kind == Step::SCREEN) {
                // The ending is compared without regard to case, but s.path keeps its own
                // spelling. A bare ".png" is refused, as it has no name before the ending.
                std::string p = lower(s.path);
                bool ok = (p.size() > 4 && (p.compare(p.size() - 4, 4, ".txt") == 0 ||
                                            p.compare(p.size() - 4, 4, ".png") == 0));
                if (!ok) problem = where("screen file '" + shown_text(s.path) + "' must end in .txt or .png");
            }
        } else {
            problem = where("unknown command '" + shown_text(cmd) + "'");
        }
        if (!problem.empty()) return problem;
        out.push_back(s);
    }
    return "";
}

}  // namespace

std::string parse_script(const std::string& text, const std::string& name, std::vector<Step>& out) {
    TextLines in(text);
    return parse_lines(in, name, out);
}

std::string parse_script_file(std::FILE* f, const std::string& name, std::vector<Step>& out, int& read_error) {
    FileLines in(f);
    std::string e = parse_lines(in, name, out);
    // A message about the script takes precedence: the read error is passed on only when the lines
    // that were read parsed without one.
    read_error = e.empty() ? in.error : 0;
    return e;
}

// Returns a message for the first screen or memory step that would write over the run's memory
// image, or an empty string. An empty image name means there is no file to protect.
std::string check_script_files(const std::vector<Step>& steps, const std::string& name, const std::string& image) {
    if (image.empty()) return "";
    for (const Step& s : steps) {
        if (s.kind != Step::SCREEN && s.kind != Step::MEMORY) continue;
        if (same_host_file(s.path, image))
            return name + ":" + std::to_string(s.line) + ": " + (s.kind == Step::SCREEN ? "screen" : "memory") +
                   " file '" + shown_text(s.path) + "' is the memory image of this run; write into another file";
    }
    return "";
}

std::string write_memory(const std::string& path) {
    return write_host_file(path, mem, MEM_SIZE);
}

namespace {
// Hooks shared by all script drivers. Null means that the run keeps no timeline, and the steps
// that need one then fail with a message.
TimelineStep g_timeline_step = nullptr;
SessionStep g_session_step = nullptr;
}

void set_timeline_step(TimelineStep step) { g_timeline_step = step; }
void set_session_step(SessionStep step) { g_session_step = step; }

ScriptDriver::ScriptDriver(std::vector<Step> steps, std::string name) : steps_(std::move(steps)), name_(std::move(name)) {}

// The machine asks a driver again after each event it tells it of, but this call comes from
// outside an event, so deadline_changed() makes the new step known. The same holds for seek() and
// resume(). An empty script can throw from advance() already.
void ScriptDriver::start() {
    advance();
    deadline_changed();
}

void ScriptDriver::seek(size_t step, ns_t started_at) {
    idx_ = step;
    begun_ = false;
    // begin() stamps the present time, which is then replaced by the original start, so a wait
    // goes on rather than starting over: a 2 s wait begun at 10 s and taken up again at 11 s ends
    // at 12 s. Other steps are begun afresh by advance().
    if (idx_ < steps_.size() && steps_[idx_].kind == Step::WAIT) {
        begin(steps_[idx_]);
        started_at_ = started_at;
    }
    advance();
    deadline_changed();
}

void ScriptDriver::resume() {
    // Makes advance() begin the current step again: its keys are pressed anew, its read counts
    // return to zero and its time runs from now.
    begun_ = false;
    advance();
    deadline_changed();
}

// Never returns, and callers rely on that. The step is quoted through shown_text() but what is
// added as it stands, so the caller must have made it printable.
void ScriptDriver::fail(const Step& s, const std::string& what) {
    throw ScriptFailure(name_ + ":" + std::to_string(s.line) + ": " + shown_text(s.text) + ": " + what);
}

// Readies a step that has to wait. A tap or hold presses its keys here; on_matrix_read() releases
// each one when its own counter in reads_ is full.
void ScriptDriver::begin(Step& s) {
    begun_ = true;
    started_at_ = now();
    reads_.assign(s.keys.size(), 0);
    next_entry_ = 0;
    if (s.kind == Step::TAP || s.kind == Step::HOLD)
        for (KeyPos k : s.keys) key_set(SRC_SCRIPT, k, true);
}

// The index moves before advance() runs, because advance() may throw, and the finished step must
// then already be behind.
void ScriptDriver::finish() {
    idx_++;
    begun_ = false;
    advance();
}

void ScriptDriver::advance() {
    // Here continue goes on to the next step at once, and return leaves the current step waiting
    // for an event.
    for (;;) {
        if (idx_ >= steps_.size()) {
            // Once the program has ended there is nothing left to switch off, so the end of the
            // script passes quietly.
            if (ended_) return;
            if (at_end_) {
                // Cleared before the call, so it runs once even if it leads back into advance().
                // Reaching the end again then throws PowerOff.
                void (*at_end)(void*) = at_end_;
                at_end_ = nullptr;
                at_end(at_end_data_);
                return;
            }
            throw PowerOff{};  // the end of the script switches the machine off
        }
        Step& s = steps_[idx_];
        switch (s.kind) {
            case Step::DOWN:
                if (ended_) fail(s, "the program has ended");
                for (KeyPos k : s.keys) key_set(SRC_SCRIPT, k, true);
                idx_++;
                continue;
            case Step::UP:
                for (KeyPos k : s.keys) key_set(SRC_SCRIPT, k, false);
                idx_++;
                continue;
            case Step::UP_ALL:
                key_release_all(SRC_SCRIPT);
                idx_++;
                continue;
            case Step::BIOS:
                // Into the BIOS key buffer at once, as the window's typing
                // puts it: only through the BIOS handler, dropped when full.
                if (ended_) fail(s, "the program has ended");
                for (auto [ch, scan] : s.entries)
                    if (bios_handler_installed()) kbuf_push(ch, scan);
                idx_++;
                continue;
            case Step::SCREEN:
            case Step::MEMORY:
            case Step::SESSION: {
                if (s.kind == Step::SESSION && !g_session_step)
                    fail(s, "this run keeps no timeline to write a session of");
                std::string e;
                if (s.kind == Step::SCREEN) {
                    LcdState lcd;
                    // A screen source, when set, supplies the picture in place of the live
                    // display.
                    if (screen_source_)
                        screen_source_(lcd, screen_data_);
                    else
                        take_lcd_state(lcd);
                    e = write_screen(s.path, lcd);
                } else {
                    e = s.kind == Step::MEMORY ? write_memory(s.path) : g_session_step(s.path);
                }
                if (!e.empty()) {
                    // The reason names the file: quoted as the line is.
                    std::string quoted = shown_text(s.path);
                    // The search resumes behind the inserted text. Otherwise a path that needs no
                    // escapes, and so equals its quoted form, would be found again forever.
                    for (size_t at = e.find(s.path); at != std::string::npos; at = e.find(s.path, at + quoted.size()))
                        e.replace(at, s.path.size(), quoted);
                    fail(s, e);
                }
                idx_++;
                continue;
            }
            case Step::UNDO:
            case Step::REDO:
                if (ended_) fail(s, "the program has ended");
                if (!g_timeline_step) fail(s, "this run keeps no timeline to " + s.text + " in");
                // Past the step first: the rebuilt run goes on after it.
                idx_++;
                g_timeline_step(s.kind == Step::REDO);
                continue;
            case Step::WAIT:
                if (ended_) {  // nothing runs any more: the time simply passes
                    idx_++;
                    continue;
                }
                // A wait already begun by seek() keeps its start time. The test below follows at
                // once, so "wait 0s" passes without waiting for an event.
                if (!begun_) begin(s);
                if (now() >= started_at_ + s.duration) {
                    idx_++;
                    begun_ = false;
                    continue;
                }
                return;
            case Step::ENDED:
                // Only on_ended() sets this flag; until then the step waits, under the same time
                // limit as the steps that need input.
                if (ended_) {
                    idx_++;
                    begun_ = false;
                    continue;
                }
                if (!begun_) begin(s);
                return;
            default:
                // Typing, codes, taps, holds and sync all need a running program, and the events
                // complete them.
                if (ended_) fail(s, "the program has ended");
                if (!begun_) begin(s);
                return;
        }
    }
}

void ScriptDriver::on_time() {
    if (!begun_ || idx_ >= steps_.size()) return;
    Step& s = steps_[idx_];
    if (s.kind == Step::WAIT) {
        // finish() may already have begun the next step, so s must not be used after it.
        if (now() >= started_at_ + s.duration) finish();
        return;
    }
    if (now() >= started_at_ + STEP_LIMIT) fail(s, "not done within 60 s of virtual time");
}

void ScriptDriver::on_matrix_read(uint16_t select, uint8_t /*result*/) {
    if (!begun_ || idx_ >= steps_.size()) return;
    Step& s = steps_[idx_];
    // The event is used up by this step: two sync steps in a row need two reads or console
    // requests.
    if (s.kind == Step::SYNC) {
        finish();
        return;
    }
    if (s.kind != Step::TAP && s.kind != Step::HOLD) return;
    bool all = true;
    for (size_t i = 0; i < s.keys.size(); i++) {
        KeyPos k = s.keys[i];
        // Only a read that selects the key's row counts. For keys in rows 1 and 3, select 0x02
        // counts for the first and 0x0A for both. The event follows the read, so the read that
        // fills the count still saw the key held, and the release shows from the next one on.
        if (reads_[i] < s.count && (select & (1u << k.row))) {
            if (++reads_[i] == s.count) key_set(SRC_SCRIPT, k, false);
        }
        if (reads_[i] < s.count) all = false;
    }
    if (all) finish();
}

void ScriptDriver::on_console() {
    if (!begun_ || idx_ >= steps_.size()) return;
    Step& s = steps_[idx_];
    if (s.kind == Step::SYNC) {
        finish();
        return;
    }
    if (s.kind != Step::TYPE && s.kind != Step::CODE) return;
    // Waits for an empty buffer so that the program takes each code before the next arrives.
    // Without the BIOS handler nothing is pushed, and the step runs towards its time limit.
    if (!bios_handler_installed() || !kbuf_empty() || next_entry_ >= s.entries.size()) return;
    kbuf_push(s.entries[next_entry_].first, s.entries[next_entry_].second);
    // The step is done when its last code is in the buffer, not when the program has taken it.
    if (++next_entry_ == s.entries.size()) finish();
}

void ScriptDriver::on_ended() {
    // Set before advance(), which uses it to let waits pass and to refuse steps that need the
    // program. Screen and memory steps after the end are still carried out.
    ended_ = true;
    if (idx_ < steps_.size()) {
        Step& s = steps_[idx_];
        if (begun_ && s.kind != Step::WAIT && s.kind != Step::ENDED) fail(s, "the program has ended");
    }
    advance();
}

// Asks for as little as the current step needs, since each wanted event suspends the program for a
// host turn. During a wait, key reads cost no turn on this driver's account. The end is wanted in
// every state, as on_ended() has to record it.
unsigned ScriptDriver::wants() const {
    if (!begun_ || idx_ >= steps_.size()) return WANTS_END;
    switch (steps_[idx_].kind) {
        case Step::SYNC: return WANTS_END | WANTS_MATRIX_READS | WANTS_CONSOLE;
        case Step::TAP:
        case Step::HOLD: return WANTS_END | WANTS_MATRIX_READS;
        case Step::TYPE:
        case Step::CODE: return WANTS_END | WANTS_CONSOLE;
        default: return WANTS_END;
    }
}

// Must give the same sums that on_time() compares with: a later time would delay the step, an
// earlier one would call on_time() to no effect.
int64_t ScriptDriver::deadline() const {
    if (!begun_ || idx_ >= steps_.size()) return INT64_MAX;
    const Step& s = steps_[idx_];
    if (s.kind == Step::WAIT) return started_at_ + s.duration;
    return started_at_ + STEP_LIMIT;
}

}  // namespace calc
