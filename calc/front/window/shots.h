// Where screenshots and clips go, and how they are named.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace calc {

// The folder for pictures and clips: `chosen` (--shots DIR) when not empty;
// else what `xdg-user-dir PICTURES` answers, when that program exists and
// answers with an existing folder other than $HOME itself (its answer when no
// pictures folder is set); else $HOME/Pictures when it exists, or when
// xdg-user-dir answered $HOME (it is made then); else the current folder ".".
std::string pictures_folder(const std::string& chosen);

// path made absolute (against the current folder), as messages name it.
std::string whole_path(const std::string& path);


// folder/PROGRAM-YYYYMMDD-HHMMSS.EXT (local time of `when`), or with -2, -3 ...
// before the ending when a file of that name exists already.
std::string unique_shot_path(const std::string& folder, const std::string& program, const std::string& ext,
                             std::time_t when);

}  // namespace calc
