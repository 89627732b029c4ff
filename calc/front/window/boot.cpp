#include "calc/front/boot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/machine.h"
#include "calc/script.h"
#include "calc/storage.h"
#include "calc/front/window/clip.h"
#include "calc/front/options.h"
#include "calc/front/record.h"
#include "calc/front/run.h"
#include "calc/front/signals.h"
#include "calc/front/timeline.h"
#include "calc/front/window/window.h"

namespace calc {

namespace {

void usage(const Program& p, std::ostream& out) {
    out << "usage: " << p.name << " [OPTIONS]\n"
        << p.summary << "\n\n"
        << "  --memory FILE     memory image"
        << (p.keeps_image ? " (default " + default_image_path() + ")" : " (default: none, a blank memory)") << "\n"
        << "  --script FILE     key script to run ('-' reads standard input)\n"
        << "  --headless        run with no window, as fast as possible (needs --script)\n"
        << "  --clock SECONDS   calendar clock at power-on (default: the host's clock)\n"
        << "  --scale N         window scale, 1 to 16 (default 5; lowered to fit the screen)\n"
        << "  --no-keypad       start the window without the on-screen keypad (F9 shows it)\n"
        << "  --shots DIR       folder for screenshots (F12) and clips (F10) (default: your pictures folder)\n"
        << "  --record FILE     record the window session as a key script that replays it\n"
        << "  --gif FILE        write the whole run as a GIF clip\n"
        << "  --resume FILE     go on from a session saved with Ctrl+S (in the window, or with --headless\n"
        << "                    --script, from the session's state)\n"
        << "  --gif-scale N     scale of the clip, 1 to 16 (default 3)\n"
        << "  -h, --help        show this help\n"
        << "  --version         show the version\n"
        << "\nIn the window: Ctrl+Z undo, Ctrl+Y redo, hold F7 to rewind, Ctrl+S save the session\n"
        << "(see the manual page for every key).\n";
}

// The whole of a file; false with why it cannot be read.
bool read_whole_file(const std::string& path, std::string& out, std::string& why) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool failed = std::ferror(f);
    int e = errno != 0 ? errno : EIO;
    std::fclose(f);
    if (failed) why = std::string("cannot read the file (") + std::strerror(e) + ")";
    return !failed;
}

bool parse_number(const std::string& s, unsigned long long max, unsigned long long& out) {
    if (s.empty() || s.size() > 20) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    try {
        out = std::stoull(s);
    } catch (...) {
        return false;
    }
    return out <= max;
}

// True when a and b name the same file (or would, once made).
bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ea, eb;
    fs::path pa = fs::weakly_canonical(a, ea), pb = fs::weakly_canonical(b, eb);
    if (ea || eb) return a == b;
    return pa == pb;
}

}  // namespace

int boot(int argc, char** argv, const Program& p) {
    std::string memory_path, script_path, record_path, gif_path, resume_path;
    std::string shots_dir;
    bool have_memory = false, have_script = false, headless = false, have_clock = false, have_gif_scale = false;
    bool scale_given = false, keypad = true;
    unsigned long long clock = 0, scale = 5, gif_scale = 3;
    auto bad = [&](const std::string& what) {
        std::cerr << p.name << ": " << what << " (see --help)\n";
        return 2;
    };
    for (OptionReader r(argc, argv); r.next();) {
        const std::string& a = r.name();
        if ((a == "--help" || a == "-h") && !r.inline_value()) {
            usage(p, std::cout);
            return 0;
        } else if (a == "--version" && !r.inline_value()) {
            std::cout << p.name << " " << PROJECT_VERSION << "\n";
            return 0;
        } else if (a == "--headless" && !r.inline_value()) {
            headless = true;
        } else if (a == "--memory") {
            if (!r.take(memory_path) || memory_path.empty()) return bad("--memory needs a file name");
            have_memory = true;
        } else if (a == "--script") {
            if (!r.take(script_path) || script_path.empty()) return bad("--script needs a file name or -");
            have_script = true;
        } else if (a == "--clock") {
            std::string v;
            if (!r.take(v) || !parse_number(v, 0xFFFFFFFFull, clock))
                return bad("--clock needs a whole number of seconds from 0 to 4294967295, not '" + v + "'");
            have_clock = true;
        } else if (a == "--scale") {
            std::string v;
            if (!r.take(v) || !parse_number(v, 16, scale) || scale < 1)
                return bad("--scale needs a whole number from 1 to 16, not '" + v + "'");
            scale_given = true;
        } else if (a == "--no-keypad" && !r.inline_value()) {
            keypad = false;
        } else if (a == "--shots") {
            if (!r.take(shots_dir) || shots_dir.empty()) return bad("--shots needs a folder name");
        } else if (a == "--record") {
            if (!r.take(record_path) || record_path.empty()) return bad("--record needs a file name");
        } else if (a == "--resume") {
            if (!r.take(resume_path) || resume_path.empty()) return bad("--resume needs a session file");
        } else if (a == "--gif") {
            if (!r.take(gif_path) || gif_path.empty()) return bad("--gif needs a file name");
        } else if (a == "--gif-scale") {
            std::string v;
            if (!r.take(v) || !parse_number(v, 16, gif_scale) || gif_scale < 1)
                return bad("--gif-scale needs a whole number from 1 to 16, not '" + v + "'");
            have_gif_scale = true;
        } else if (a.rfind("-", 0) == 0) {
            return bad("unknown option '" + r.raw() + "'");
        } else {
            return bad("unexpected argument '" + a + "'; the program takes only options");
        }
    }
    if (headless && !have_script) return bad("--headless needs --script FILE");
    if (headless && !record_path.empty())
        return bad("--record records a session in the window; it cannot be used with --headless");
    if (have_gif_scale && gif_path.empty()) return bad("--gif-scale needs --gif FILE");
    std::string image = have_memory ? memory_path : (p.keeps_image ? default_image_path() : "");
    SessionRecording recording(record_path, !record_path.empty() && !image.empty());
    const std::string& record_image = recording.image;
    // Nothing the run reads or keeps may be written over by what it makes.
    for (const std::string& made : {record_path, record_image, gif_path}) {
        if (made.empty()) continue;
        for (const std::string& used : {image, have_script && script_path != "-" ? script_path : std::string()})
            if (!used.empty() && same_file(made, used))
                return bad("'" + made + "' is " + (used == image ? "the memory image" : "the key script") +
                           " of this run; record into another file");
    }
    if (!gif_path.empty() && (same_file(gif_path, record_path) || same_file(gif_path, record_image)))
        return bad("--gif and --record need files of their own");

    std::vector<Step> steps;
    std::string script_name;
    if (have_script) {
        std::string text;
        if (script_path == "-") {
            std::ostringstream ss;
            ss << std::cin.rdbuf();
            text = ss.str();
            script_name = "stdin";
        } else {
            // Read with the errors seen: a folder opens like a file but reads
            // as an error, and must not pass for an empty script.
            std::FILE* f = std::fopen(script_path.c_str(), "rb");
            char buf[4096];
            size_t n = 0;
            while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            bool failed = !f || std::ferror(f);
            int e = errno != 0 ? errno : EIO;
            if (f) std::fclose(f);
            if (failed) {
                std::cerr << p.name << ": --script " << script_path << ": cannot read the file ("
                          << std::strerror(e) << ")\n";
                return 2;
            }
            script_name = script_path;
        }
        std::string e = parse_script(text, script_name, steps);
        if (!e.empty()) {
            std::cerr << e << "\n";
            return 2;
        }
    }

    // The timeline: undo, redo, rewind and sessions, in the window, in a
    // script that undoes, and in a resumed run. A plain headless run keeps
    // none.
    bool undoes = false;
    for (const Step& s : steps)
        if (s.kind == Step::UNDO || s.kind == Step::REDO || s.kind == Step::SESSION) undoes = true;
    std::unique_ptr<Timeline> timeline;
    if (!headless || undoes || !resume_path.empty())
        timeline = std::make_unique<Timeline>(p.name, p.state, recording.recorder);
    if (!resume_path.empty()) {
        // Refused before anything is opened or made.
        std::string bytes, e;
        if (!read_whole_file(resume_path, bytes, e)) {
            std::cerr << p.name << ": --resume " << resume_path << ": " << e << "\n";
            return 3;
        }
        e = timeline->load_session(bytes, resume_path);
        if (!e.empty()) {
            std::cerr << p.name << ": --resume " << e << "\n";
            return 3;
        }
    }
    set_active_timeline(timeline.get());
    struct Unset {
        ~Unset() { set_active_timeline(nullptr); }
    } unset;

    // The image is taken before the window opens, so that a refused image is
    // one line in the terminal and no window that flashes up and vanishes.
    detach_all();
    if (image.empty()) {
        open_blank();
    } else {
        std::string e = open_image(image);
        if (!e.empty()) {
            std::cerr << e << "\n";
            return 3;
        }
    }
    catch_switch_off_signals();

    // The recording starts with the memory as the run finds it (a resumed
    // run: as the session found it).
    uint32_t clock_value = have_clock ? uint32_t(clock) : uint32_t(std::time(nullptr));
    if (!resume_path.empty()) {
        clock_value = timeline->clock();
        restart_memory(timeline->start_memory().data());
    }
    if (!record_path.empty()) {
        std::string e = recording.start(p.name, clock_value);
        if (!e.empty()) {
            discard_image();
            std::cerr << p.name << ": --record: " << e << "\n";
            return 2;
        }
    }

    if (!headless) {
        WindowOptions w;
        w.program = p.name;
        w.image = image;
        w.scale = int(scale);
        w.scale_given = scale_given;
        w.keypad = keypad;
        w.shots = shots_dir;
        std::string e = window_open(w);
        if (!e.empty()) {
            // Nothing ran: let go of the image (and its lock) unwritten.
            recording.drop();
            discard_image();
            std::cerr << p.name << ": " << e << "\n";
            return 1;
        }
    }
    set_calendar_base(clock_value);
    power_on_devices();
    if (timeline && resume_path.empty()) timeline->power_on(clock_value);
    if (timeline && !recording.recorder.recording()) recording.recorder.start_unwritten();

    // The clip runs from power-on to the switch-off.
    ClipRecorder clip;
    if (!gif_path.empty()) {
        std::string e = clip.start(gif_path, int(gif_scale));
        if (!e.empty()) {
            if (!headless) window_close();
            recording.drop();
            discard_image();
            std::cerr << p.name << ": --gif: " << e << "\n";
            return 2;
        }
    }

    ScriptDriver* script = nullptr;
    if (have_script) script = new ScriptDriver(std::move(steps), script_name);
    if (recording.recorder.recording() || timeline) attach(&recording.recorder);
    if (clip.recording()) attach(&clip);
    if (script) attach(script);
    if (!headless) attach(window_driver());
    attach(signal_driver());
    if (timeline) attach(timeline->checkpoint_driver());  // last of all
    RunOutcome out = run_machine(p.main, script);
    delete script;
    if (!headless) window_close();
    if (!out.message.empty()) std::cerr << out.message << "\n";
    // A recording or a clip that could not be written fails the run.
    auto report = [&](const char* option, const std::string& e) {
        if (e.empty()) return;
        std::cerr << p.name << ": " << option << ": " << e << "\n";
        if (out.status == 0) out.status = 1;
    };
    if (!record_path.empty()) {
        std::string e = recording.recorder.finish();
        report("--record", e.empty() && timeline ? timeline->record_error() : e);
    } else if (timeline) {
        recording.recorder.finish();
    }
    if (!gif_path.empty()) {
        if (clip.recording())
            report("--gif", clip.stop());
        else if (clip.failed())
            report("--gif", clip.ended_by_itself());
        else if (!clip.ended_by_itself().empty())
            std::cerr << p.name << ": --gif: " << clip.ended_by_itself() << "\n";
    }
    return out.status;
}

}  // namespace calc
