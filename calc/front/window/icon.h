// The window's icon: the program's icon picture (tools/icons), the art of the
// installed icons, built into the program.
#pragma once
#include <string_view>

namespace calc {

// The icon picture's text of a program ("" for a name without one).
std::string_view window_icon_art(std::string_view program);

// The size in pixels of the icon the window gives the window manager.
constexpr int WINDOW_ICON_SIZE = 64;

}  // namespace calc
