/*
 * Plays a program twice, first in a window on a virtual X server with keys sent by xdotool, then
 * headless from the script that the first run recorded. Releases of held marker keys tie the two
 * together: the window script takes a screen just before each release, and the replay script gets
 * a screen command just after the same release. All files of both runs lie in one temp folder, and
 * a failure at any stage returns early with the error set and the later fields left empty.
 */
#include "tests/support/session.h"

#include <filesystem>
#include <sstream>

#include "tests/support/run.h"
#include "tests/support/xserver.h"

namespace testsupport {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Gives 48 names, r0c0 to r0c7 and then r2c0 to r6c7. The order matters: the index of a key is
// also the number in the names of its screen files.
std::vector<std::string> marker_keys() {
    std::vector<std::string> keys;
    for (int r : {0, 2, 3, 4, 5, 6})
        for (int c = 0; c < 8; c++) {
            std::string key = "r";
            key += std::to_string(r);
            key += 'c';
            key += std::to_string(c);
            keys.push_back(std::move(key));
        }
    return keys;
}

std::vector<std::string> split_words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

}  // namespace

Session record_and_replay(const std::string& bin, const std::string& title, bool memory,
                          const std::vector<std::string>& keys, const std::string& every) {
    Session s;
    s.dir = temp_dir();
    fs::path dir = s.dir;
    if (!on_path("Xvfb") || !on_path("xdotool")) {
        s.error = "SKIP: Xvfb or xdotool is not installed";
        return s;
    }
    // Its destructor stops the server on every return below, so both the program and the key
    // sender must be done by then.
    VirtualX x;
    if (!(s.error = x.start(dir)).empty()) return s;

    // The window run's script: screens at the marks, then time enough.
    std::vector<std::string> marks = marker_keys();
    std::string script = "down";
    for (const std::string& k : marks) script += " " + k;
    script += "\n";
    // The screen comes before the release, so a release found in the recording means that its
    // window screen was already asked for.
    for (size_t i = 0; i < marks.size(); i++)
        script += "wait " + every + "\nscreen " + (dir / ("window-" + std::to_string(i) + ".txt")).string() + "\nup " +
                  marks[i] + "\n";
    write_file((dir / "marks.keys").string(), script);

    s.window_gif = (dir / "window.gif").string();
    s.window_memory = (dir / "memory.img").string();
    std::string record = (dir / "session.keys").string();
    std::vector<std::string> argv = {bin, "--script", (dir / "marks.keys").string(), "--record", record,
                                     "--gif", s.window_gif, "--scale", "2"};
    if (memory) argv.insert(argv.end(), {"--memory", s.window_memory});
    std::vector<std::string> env = {"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11",
                                    // The X and SDL libraries keep some of their
                                    // allocations to the end of the process.
                                    "ASAN_OPTIONS=detect_leaks=0"};
    pid_t program = spawn(argv, env, (dir / "window.out").string(), (dir / "window.err").string());

    // The keys go in while the program runs; once it has ended, what is
    // left of them goes nowhere.
    std::string id;
    s.error = xdotool(dir, {"search", "--sync", "--onlyvisible", "--name", title}, &id, x.display);
    pid_t sender = -1;
    if (s.error.empty()) {
        // The search prints one id per line when several windows match; the first is taken.
        id = id.substr(0, id.find('\n'));
        std::vector<std::string> args = {"xdotool", "windowfocus", "--sync", id};
        // The keys are further xdotool commands in the same call, so they start only after
        // windowfocus --sync has seen the focus arrive.
        args.insert(args.end(), keys.begin(), keys.end());
        sender = spawn(args, {"DISPLAY=" + x.display}, (dir / "keys.out").string(), (dir / "keys.err").string());
    }
    // Waited for even when the search failed, so that the program does not outlive this function.
    int status = wait_for(program, 180s);
    // With the program gone, a sender still at work is killed after 1 ms.
    if (sender > 0) wait_for(sender, 1ms);
    if (!s.error.empty()) return s;
    if (status != 0) {
        s.error = "the window run ended with status " + std::to_string(status) + ": " + slurp(dir / "window.err") +
                  slurp(dir / "keys.err");
        return s;
    }
    s.recorded = read_file(record);

    // The replay: the command its first lines give, its script with a screen
    // at each mark, and one after the end.
    std::istringstream lines(s.recorded);
    std::string replay, line;
    size_t mark = 0;
    while (std::getline(lines, line)) {
        // The first line that starts with '#' and three spaces holds the command; substr(4) drops
        // those four characters.
        if (s.replay_command.empty() && line.rfind("#   ", 0) == 0) s.replay_command = line.substr(4);
        replay += line + "\n";
        // Only the next expected mark counts, so mark ends as the number of marks found in order,
        // and replay-N matches window-N.
        if (mark < marks.size() && line == "up " + marks[mark]) {
            replay += "screen " + (dir / ("replay-" + std::to_string(mark) + ".txt")).string() + "\n";
            mark++;
        }
        if (line == "ended") replay += "screen " + (dir / "replay-end.txt").string() + "\n";
    }
    fs::path replay_script = dir / "replay.keys";
    write_file(replay_script.string(), replay);
    std::vector<std::string> words = split_words(s.replay_command);
    // Expected words: program, --headless, --script, script file, --clock, clock value. The script
    // file is replaced by the copy with the added screens, while words[5] passes on the recorded
    // clock.
    if (words.size() < 6 || words[1] != "--headless" || words[2] != "--script" || words[4] != "--clock") {
        s.error = "the recording does not say how to replay it: " + s.recorded.substr(0, 400);
        return s;
    }
    s.replay_gif = (dir / "replay.gif").string();
    std::vector<std::string> rargs = {"--headless", "--script", replay_script.string(), "--clock", words[5],
                                      "--gif", s.replay_gif};
    // The memory option is recognised only straight after the clock value.
    if (words.size() >= 8 && words[6] == "--memory") {
        s.replay_memory = words[7];
        rargs.insert(rargs.end(), {"--memory", words[7]});
    }
    Result r = run(bin, rargs);
    if (r.status != 0) {
        s.error = "the replay ended with status " + std::to_string(r.status) + ": " + r.err;
        return s;
    }
    // Stops at the marks found, since later window screens have no partner in the replay.
    for (size_t i = 0; i < mark; i++) {
        s.window_screens.push_back(read_file((dir / ("window-" + std::to_string(i) + ".txt")).string()));
        s.replay_screens.push_back(read_file((dir / ("replay-" + std::to_string(i) + ".txt")).string()));
    }
    // The 6 is the length of "ended" and its newline. A recording without that last line leaves
    // both end screens empty.
    if (s.recorded.size() >= 6 && s.recorded.compare(s.recorded.size() - 6, 6, "ended\n") == 0) {
        // Every screen the window run took after the end shows the end.
        if (mark < marks.size()) s.window_end = read_file((dir / ("window-" + std::to_string(mark) + ".txt")).string());
        s.replay_end = read_file((dir / "replay-end.txt").string());
    }
    return s;
}

}  // namespace testsupport
