// The native start of a program over the layer: read the options, settle the
// memory image, start the session's writers (recording, clip), run the front
// end (the window, or none for a headless script), switch off.
#include "calc/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "calc/clock.h"
#include "calc/machine.h"
#include "calc/script.h"
#include "calc/storage.h"
#include "calc/front/keymap.h"
#include "calc/front/options.h"
#include "calc/front/record.h"
#include "calc/front/run.h"
#include "calc/front/signals.h"
#include "calc/front/timeline.h"
#include "calc/front/window/clip.h"
#include "calc/front/window/window.h"

namespace calc {

namespace {

// The key map, refused before anything starts; --print-keys prints it and
// ends. A headless run reads no host keys, and so no key file but one given
// with --keys. Returns -1, or the exit status.
int settle_keys(const StartOptions& o) {
    if (o.keys_path.empty() && !o.print_keys && o.headless) return -1;
    KeyMap map = builtin_key_map();
    std::string path = o.keys_path;
    std::error_code ec;
    if (path.empty() && std::filesystem::exists(default_keys_path(), ec)) path = default_keys_path();
    std::string e = path.empty() ? "" : load_key_map(path, map);
    if (!e.empty()) {
        std::cerr << e << "\n";
        return 2;
    }
    if (o.print_keys) {
        std::cout << print_key_map(map);
        return 0;
    }
    use_key_map(map);
    return -1;
}

// Reads and parses the key script (standard input for "-"). Returns -1, or 2
// after one line on standard error.
int read_script(const Program& p, const StartOptions& o, std::vector<Step>& steps, std::string& script_name) {
    if (!o.have_script) return -1;
    // Read as a stream, with the errors seen: a folder opens like a file but
    // reads as an error, and must not pass for an empty script.
    bool from_stdin = o.script_path == "-";
    std::FILE* f = from_stdin ? stdin : std::fopen(o.script_path.c_str(), "rb");
    script_name = from_stdin ? "stdin" : o.script_path;
    int read_error = f ? 0 : errno;
    std::string e = f ? parse_script_file(f, script_name, steps, read_error) : "";
    if (f && !from_stdin) std::fclose(f);
    if (read_error != 0) {
        std::cerr << p.name << ": --script " << o.script_path << ": cannot read the file ("
                  << std::strerror(read_error) << ")\n";
        return 2;
    }
    if (e.empty()) e = check_script_files(steps, script_name, o.image);
    if (!e.empty()) {
        std::cerr << e << "\n";
        return 2;
    }
    return -1;
}

// The clip's file must be one that can be made, before anything is. Returns
// -1, or 2.
int check_outputs(const Program& p, const StartOptions& o) {
    if (o.gif_path.empty()) return -1;
    std::string e = check_output_path(o.gif_path);
    if (e.empty()) return -1;
    std::cerr << p.name << ": --gif: " << e << "\n";
    return 2;
}

// Takes the memory image (or a blank memory). The image is taken before the
// window opens, so that a refused image is one line in the terminal and no
// window that flashes up and vanishes. Returns -1, or 3.
int settle_image(const StartOptions& o) {
    detach_all();
    if (o.image.empty()) {
        open_blank();
        return -1;
    }
    std::string e = open_image(o.image);
    if (e.empty()) return -1;
    std::cerr << e << "\n";
    return 3;
}

// One run from the settled image to the switch-off.
class Session {
public:
    Session(const Program& p, const StartOptions& o, std::vector<Step> steps, std::string script_name)
        : p_(p), o_(o), steps_(std::move(steps)), script_name_(std::move(script_name)),
          recording_(o.record_path, !o.record_path.empty() && !o.image.empty()) {}
    ~Session() { set_active_timeline(nullptr); }

    // The timeline: undo, redo, rewind and sessions, in the window, in a
    // script that undoes, and in a resumed run; a plain headless run keeps
    // none. A session to resume is read and checked before anything is
    // opened or made. Returns -1, or 3 after one line.
    int settle_timeline() {
        bool undoes = false;
        for (const Step& s : steps_)
            if (s.kind == Step::UNDO || s.kind == Step::REDO || s.kind == Step::SESSION) undoes = true;
        if (!o_.headless || undoes || !o_.resume_path.empty())
            timeline_ = std::make_unique<Timeline>(p_.name, recording_.recorder);
        if (!o_.resume_path.empty()) {
            std::string bytes;
            bool opened = false;
            if (int err = read_host_file(o_.resume_path, bytes, opened); err != 0) {
                std::cerr << p_.name << ": --resume " << o_.resume_path << ": "
                          << (opened ? std::string("cannot read the file (") + std::strerror(err) + ")"
                                     : std::string(std::strerror(err)))
                          << "\n";
                return 3;
            }
            std::string e = timeline_->load_session(bytes, o_.resume_path);
            if (!e.empty()) {
                std::cerr << p_.name << ": --resume " << e << "\n";
                return 3;
            }
        }
        // The window can rewind: the timeline keeps the shots it shows.
        if (timeline_ && !o_.headless) timeline_->keep_shots(true);
        set_active_timeline(timeline_.get());
        return -1;
    }

    // The recording (which starts with the memory as the run finds it) and
    // the window; power-on; the clip, which runs from power-on to the
    // switch-off. Returns -1, or the exit status after one line, with nothing
    // left behind and the image let go of unwritten.
    int start() {
        clock_ = o_.have_clock ? o_.clock : uint32_t(std::time(nullptr));
        // The recording starts with the memory as the run finds it (a resumed
        // run: as the session found it).
        if (!o_.resume_path.empty()) {
            clock_ = timeline_->clock();
            restart_memory(timeline_->start_memory().data());
        }
        if (!o_.record_path.empty()) {
            std::string e = recording_.start(p_.name, clock_);
            if (!e.empty()) return give_up("--record: " + e, 2, false);
        }
        if (!o_.headless) {
            WindowOptions w;
            w.program = p_.name;
            w.image = o_.image;
            w.scale = o_.scale;
            w.scale_given = o_.scale_given;
            w.keypad = o_.keypad;
            w.shots = o_.shots_dir;
            std::string e = window_open(w);
            // Nothing ran: let go of the image (and its lock) unwritten.
            if (!e.empty()) return give_up(e, 1, false);
        }
        set_calendar_base(clock_);
        power_on_devices();
        if (timeline_ && o_.resume_path.empty()) timeline_->power_on(clock_);
        if (timeline_ && !recording_.recorder.recording()) recording_.recorder.start_unwritten();
        if (!o_.gif_path.empty()) {
            std::string e = clip_.start(o_.gif_path, o_.gif_scale);
            if (!e.empty()) return give_up("--gif: " + e, 2, !o_.headless);
        }
        return -1;
    }

    // The drivers in their order, then the program until it returns or the
    // machine is switched off.
    void run() {
        if (o_.have_script) script_ = std::make_unique<ScriptDriver>(std::move(steps_), script_name_);
        if (recording_.recorder.recording() || timeline_) attach(&recording_.recorder);
        if (clip_.recording()) attach(&clip_);
        if (script_) attach(script_.get());
        if (!o_.headless) attach(window_driver());
        attach(signal_driver());
        if (timeline_) attach(timeline_->checkpoint_driver());  // last of all
        out_ = run_machine(p_.main, script_.get());
        script_.reset();
    }

    // After the switch-off: the window closed, the run's message, and the
    // recording and the clip finished (one that could not be written fails
    // the run). Returns the exit status.
    int switch_off() {
        if (!o_.headless) window_close();
        if (!out_.message.empty()) std::cerr << out_.message << "\n";
        if (!o_.record_path.empty()) {
            std::string e = recording_.recorder.finish();
            report("--record", e.empty() && timeline_ ? timeline_->record_error() : e);
        } else if (timeline_) {
            recording_.recorder.finish();
        }
        if (!o_.gif_path.empty()) {
            if (clip_.recording())
                report("--gif", clip_.stop());
            else if (clip_.failed())
                report("--gif", clip_.ended_by_itself());
            else if (!clip_.ended_by_itself().empty())
                std::cerr << p_.name << ": --gif: " << clip_.ended_by_itself() << "\n";
        }
        return out_.status;
    }

private:
    int give_up(const std::string& line, int status, bool close_window) {
        if (close_window) window_close();
        recording_.drop();
        discard_image();
        std::cerr << p_.name << ": " << line << "\n";
        return status;
    }

    void report(const char* option, const std::string& e) {
        if (e.empty()) return;
        std::cerr << p_.name << ": " << option << ": " << e << "\n";
        if (out_.status == 0) out_.status = 1;
    }

    const Program& p_;
    const StartOptions& o_;
    std::vector<Step> steps_;
    std::string script_name_;
    SessionRecording recording_;
    ClipRecorder clip_;
    std::unique_ptr<ScriptDriver> script_;
    std::unique_ptr<Timeline> timeline_;
    uint32_t clock_ = 0;
    RunOutcome out_;
};

}  // namespace

int boot(int argc, char** argv, const Program& p) {
    StartOptions o;
    if (int status = read_start_options(argc, argv, p, o, std::cout, std::cerr); status >= 0) return status;
    if (int status = settle_keys(o); status >= 0) return status;
    std::vector<Step> steps;
    std::string script_name;
    if (int status = read_script(p, o, steps, script_name); status >= 0) return status;
    if (int status = check_outputs(p, o); status >= 0) return status;
    Session session(p, o, std::move(steps), std::move(script_name));
    if (int status = session.settle_timeline(); status >= 0) return status;
    if (int status = settle_image(o); status >= 0) return status;
    catch_switch_off_signals();
    if (int status = session.start(); status >= 0) return status;
    session.run();
    return session.switch_off();
}

}  // namespace calc
