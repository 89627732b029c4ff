// Helpers for tests of the real window: a virtual X server of
// its own (Xvfb with -displayfd, so that parallel runs never share a display)
// and real X events sent by xdotool.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace testsupport {

bool on_path(const std::string& tool);

std::string slurp(const std::filesystem::path& p);

// A virtual X server on a display number of its own choosing (-displayfd).
struct VirtualX {
    pid_t pid = -1;
    std::string display;
    int width = 0, height = 0;  // of its screen
    // screen: "WxHxD". Returns "" or what went wrong; its files go to dir.
    std::string start(const std::filesystem::path& dir, const std::string& screen = "800x600x24");
    ~VirtualX();
};

// Runs xdotool with args to its end (on `display` when given, else on the
// DISPLAY of the environment). Returns "" or what went wrong.
std::string xdotool(const std::filesystem::path& dir, const std::vector<std::string>& args, std::string* out = nullptr,
                    const std::string& display = "");

}  // namespace testsupport
