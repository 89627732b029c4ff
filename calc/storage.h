// The storage file: the memory image on disk, and the zone storage inside it.
//
// The image is the whole 1 MiB, byte i being linear address i. It is read at
// power-on (a missing file is made at once from a blank, formatted memory) and
// written back by writing a new file in the folder of the real file (symbolic
// links at the path are followed once, at the start), syncing it and renaming
// it over the old one, so an interrupted write never leaves a torn image; the
// new file keeps the old one's mode, owner and group. While a program runs the
// image is held with an advisory lock, taken at the start on the file that is
// then at the path.
//
// Zone storage of a blank memory: the BIOS word at 0040:00E0 holds
// BLANK_ZONE_BASE, so the zone directory lies at segment BLANK_ZONE_BASE +
// 0x1D2 (linear BLANK_DIRECTORY); all 17 zones are empty and start at
// BLANK_STORAGE_START, the last byte in use is BLANK_STORAGE_START - 1, and the
// limit address is BLANK_STORAGE_LIMIT.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace calc {

constexpr uint32_t ZONE_BASE_WORD = 0x4E0;  // 0040:00E0
constexpr uint16_t BLANK_ZONE_BASE = 0x198E;
constexpr uint32_t BLANK_DIRECTORY = 0x1B600;  // (0x198E + 0x1D2) * 16
constexpr uint32_t BLANK_STORAGE_START = 0x1C000;
constexpr uint32_t BLANK_STORAGE_LIMIT = 0x9FFF0;
constexpr uint32_t DIRECTORY_SIZE = 99;

// Write a blank zone storage (directory and 17 empty zones) into memory.
void format_blank_storage(uint8_t* memory);

// A stored name as messages and the pictures tool show it: quoted, every byte
// outside printable ASCII (and the quote and backslash) as \xHH, so that no
// name can reach a terminal as a control code.
std::string shown_name(std::string_view name);

// Check the zone storage of a memory image. Returns "" when it is sound, else
// the first fault found, e.g. "zone 1 holds 2 files but its directory entry
// says 3". Never reads outside the 1 MiB.
std::string check_storage(const uint8_t* memory);

// The address range [lo, hi) that the zone storage occupies (directory to
// limit), for change tracking. Only meaningful for a memory that passed the
// check.
void storage_range(const uint8_t* memory, uint32_t& lo, uint32_t& hi);

// Load the image at path into calc::mem, lock it, and start tracking changes;
// a missing image is made from a blank memory (0666 less the umask) and locked.
// Refused: anything but a regular file, a file the process may not open for
// writing or replace in its folder, one that another program holds, one of the
// wrong size or with damaged zone storage. Returns "" or one line naming the
// file and what is wrong (the caller exits with status 3); an existing file is
// never changed then.
std::string open_image(const std::string& path);
// For a tool that only reads the image: load the image at path into calc::mem,
// checked as open_image checks it, opened read-only and not locked (every save
// puts a whole new file in place, so what is read is a whole image). Nothing
// is made, held or written: the memory has no file behind it, as after
// open_blank. Works on files the process may only read, and while a program
// holds the image. Returns "" or one line naming the file and what is wrong;
// a missing image is "PATH: no such memory image".
std::string read_image(const std::string& path);
// For a tool that makes a missing image with its first content: write calc::mem
// as the image at path in one step (a new file, synced, put in place only
// where nothing has appeared meanwhile), so that the path shows either no
// image or the whole new one at every moment. `appeared` is set, and nothing
// written, when an image lies at path by then. Returns "" or an error line.
std::string create_image(const std::string& path, bool& appeared);
// Remove the files DIR/BASE.tmp.PID that a process killed while it wrote
// BASE left behind (PID a process that no longer runs), for every BASE that
// `ours` accepts.
void remove_stale_temps(const std::string& dir, bool (*ours)(const std::string& base, const void* arg),
                        const void* arg);
// The same for the one file at path: its own DIR/BASE.tmp.PID leftovers.
void remove_stale_temps_of(const std::string& path);

// Let go of the image unwritten, when nothing ran after open_image: an image
// that the start made is removed again.
void discard_image();

// Write size bytes as the whole of the host file at path (the files a run
// makes besides the image: screens, memory dumps, PNGs, the recording's copy
// of the image). Written through begin_output, so that a kill never leaves
// part of one under its name. Returns "" or "cannot write PATH: why".
std::string write_host_file(const std::string& path, const void* data, size_t size);
// Read the whole of the host file at path into out, with the errors seen (a
// folder opens like a file but reads as an error, and must not pass for an
// empty file). Returns 0, or the errno of the failure; opened says whether
// the file could be opened at all.
int read_host_file(const std::string& path, std::string& out, bool& opened);

// An output file being written: a new file PATH.PID-N.part beside the file
// that path names (links at path followed; made with O_EXCL, so never a file
// that was there before), which takes that file's name once it is whole and
// its mode (and owner, where the process may set it). Parts of the same name
// left by processes that no longer run are removed. A path that names a FIFO,
// a terminal or a device is written as it stands (direct).
struct OutputFile {
    int fd = -1;
    std::string path;  // the file that takes the data (links followed)
    std::string temp;  // the new file, "" when direct
    bool direct = false;
};
// Opens the new file. Returns "" or "cannot write PATH: why" (nothing made).
std::string begin_output(const std::string& path, OutputFile& out);
// The data is whole and fd closed: the new file takes its name. Returns ""
// or "cannot write PATH: why" (the new file is removed then).
std::string commit_output(OutputFile& out, const std::string& path);
// Gives up (fd closed by the caller): the new file is removed.
void discard_output(OutputFile& out);
// Whether an output file can be made at path, checked at a run's start: ""
// or "cannot write PATH: REASON" (a folder, a folder that is missing or takes
// no new file). Leaves nothing behind.
std::string check_output_path(const std::string& path);
// True when a and b name the same file (through links, hard links included),
// or would once made.
bool same_host_file(const std::string& a, const std::string& b);

// For tests: called at the start between the open of an existing image and
// its lock (null: nothing), where another program's save may replace the file.
extern void (*image_open_hook)();
// Format a blank memory with no file behind it (nothing is ever written).
void open_blank();
// Write the image now if a file is open (new file, sync, rename). Returns "" or
// an error line.
std::string save_image();
// Save when the zone storage changed since the last save; called before every
// keyboard read, so a change is on disk before the program sees the next key.
void sync_image();
// The reason the last save during the run failed ("" when the last save
// succeeded or none was tried), for a front end to show until a save succeeds.
std::string save_failure();
// A state being rebuilt (the timeline's replay): while held, saves write
// nothing (the memory is the private copy); a save is due when they are let
// go. restart_memory puts a whole memory in place as at the start of the run
// and tracks its zone storage afresh.
void hold_saves(bool held);
bool saves_held();
void restart_memory(const uint8_t* memory);
// Final save and unlock.
std::string close_image();

// A front end that keeps the image elsewhere too (the browser's own storage)
// is handed the whole memory after every image written, before the save
// returns; it answers "" or why it could not keep it, and the save then
// counts as failed. Null (the default): nothing more is done.
using ImageKeeper = std::string (*)(const uint8_t* memory, uint32_t size);
void set_image_keeper(ImageKeeper keeper);

// The default image path of the editor:
// ${XDG_DATA_HOME:-$HOME/.local/share}/vellumix/memory.img
std::string default_image_path();

}  // namespace calc
