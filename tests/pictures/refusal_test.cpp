// Every refusal of the pictures tool: its exit status, its one line, and the
// memory image (and the folder it lies in) exactly as before.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/pictures/fixture.h"

using namespace pictures_test;

namespace {

// Zone 1 holds PIC (a picture), NOTES (an empty file) and SHORT (the mark,
// but a data area of 100 bytes).
void three_files() {
    // One byte of the first plane is set and everything else is zero, so PIC is a real picture
    // that is not wholly blank.
    uint8_t p1[1024] = {}, p2[1024] = {};
    p1[1023] = 0xF0;
    store_picture("PIC", p1, p2);
    // The size given here counts 24 bytes of overhead: 24 makes a file with no data at all, and
    // 124 makes one with 100 bytes of data.
    ASSERT_EQ(create_mem_zone(1, "NOTES", 24, 0), 0);
    ASSERT_EQ(create_mem_zone(1, "SHORT", 124, 0), 0);
    ZoneFileInfo info;
    // The search has to succeed before the write, which finds SHORT's data through the info filled
    // in here.
    ASSERT_GE(search_mem_zone(1, "SHORT", &info), 0);
    // With the mark in place, only SHORT's length can disqualify it, so its case tests the size
    // check apart from the check for the mark.
    write_mem_zone(&info, PIC_MAGIC, PIC_MAGIC_POS, PIC_MAGIC_LEN);
}

// Zone 2 files fill the storage until `left` bytes are free.
void fill_storage(int32_t left) {
    // Each file takes at most 60000 bytes, which fits the 16-bit size, and the last takes exactly
    // what remains. From 130000 free with left at 2000, the files take 60000, 60000 and 8000. A
    // failed creation leaves the function through the assertion; otherwise the free space would
    // not shrink and the loop would not end.
    for (int i = 0; mem_zone_free() > left; i++) {
        int32_t take = std::min<int32_t>(60000, mem_zone_free() - left);
        ASSERT_EQ(create_mem_zone(2, ("FILL" + std::to_string(i)).c_str(), uint16_t(take), 0), 0);
    }
    // The memory-full cases quote the free space to the byte, so the fill must land exactly on the
    // figure asked for.
    ASSERT_EQ(mem_zone_free(), left);
}

// One command line and the refusal expected of it. In the cases below, status 1 is a request that
// cannot be carried out, 2 is a bad name or bad usage, and 3 is a memory image that is locked,
// damaged, absent or not an image.
struct Case {
    const char* what;
    std::vector<std::string> args;  // MEM, DIR stand for the image and its folder
    int status;
    std::string says;  // part of the one line on standard error
};

// Run each case against a fresh copy of the image made by setup, in its own
// folder with a good 128 x 64 PNG (ok.png), a text file (text.png) and a
// PNG cut off in its pixels (cut.png).
void run_cases(const std::vector<Case>& cases, const std::function<void()>& setup,
               const std::function<void(const std::string& mem)>& around = {}) {
    // Each case goes through the same order: build the image and fixtures, let around add to them,
    // record the folder's state, run the tool, then compare. Whatever must count as the state
    // before the command has to be made ahead of the recording.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testsupport::temp_dir();
        std::string mem = dir + "/mem.img";
        make_image(mem, setup);
        write_rgb_png(dir + "/ok.png", 128, 64, [](int x, int) { return x < 64 ? 0u : 0xFFFFFFu; });
        testsupport::write_file(dir + "/text.png", "not a picture at all\n");
        // Varied colours keep the pixel data from compressing to a few bytes, so cutting the file
        // in half ends it inside the pixels and not before them. The unsigned product simply
        // wraps.
        write_rgb_png(dir + "/whole.png", 128, 64, [](int x, int y) { return uint32_t(x * 977 + y * 131) * 2654435761u; });
        auto whole = testsupport::read_bytes(dir + "/whole.png");
        whole.resize(whole.size() / 2);
        testsupport::write_bytes(dir + "/cut.png", whole);
        std::remove((dir + "/whole.png").c_str());
        // This file serves several refusals: an export target that must keep its content, a path
        // that is not a folder, and, being three bytes long, a memory image of the wrong size.
        testsupport::write_file(dir + "/keep.png", "old");
        // It runs once the image exists, so it can open or lock it, and before the snapshots, so
        // the files it adds are not taken for traces of the command.
        if (around) around(mem);

        auto before = testsupport::read_bytes(mem);
        auto listing = folder_listing(dir);
        std::vector<std::string> args;
        for (std::string a : c.args) {
            // Each search starts again from the front of the argument, so the loop ends only if
            // the path put in does not itself contain the word replaced. For the same reason a
            // case must not use a file name with MEM or DIR in it, unless it means the
            // placeholder.
            for (size_t p; (p = a.find("MEM")) != std::string::npos;) a.replace(p, 3, mem);
            for (size_t p; (p = a.find("DIR")) != std::string::npos;) a.replace(p, 3, dir);
            args.push_back(a);
        }
        testsupport::Result r = tool(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Only a part is compared, because the full line can hold the temporary folder's path,
        // which differs from case to case.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        // The comparison is made as a plain truth value, so a failure shows this short message and
        // not the bytes of two images.
        EXPECT_TRUE(testsupport::read_bytes(mem) == before) << "the image changed";
        EXPECT_EQ(folder_listing(dir), listing);
        // The content is read back separately, so an export that opened its target and emptied it
        // before refusing is caught here.
        EXPECT_EQ(testsupport::read_file(dir + "/keep.png"), "old");
    }
}

}  // namespace

// The failing imports aim at PIC, a name already stored, so the image comparison also proves that
// a bad PNG does not cost the user the old picture.
TEST(Refusal, WhatTheCommandCannotDoChangesNothing) {
    run_cases(
        {
            {"no such file", {"export", "NONE", "DIR/keep.png", "--memory", "MEM"}, 1, "zone 1 has no file \"NONE\""},
            {"a point", {"export", "A.B", "DIR/x.png", "--memory", "MEM"}, 1, "zone 1 has no file \"A.B\""},
            {"an underscore", {"delete", "A_B", "--memory", "MEM"}, 1, "zone 1 has no file \"A_B\""},
            {"delete of no file", {"delete", "NONE", "--memory", "MEM"}, 1, "zone 1 has no file \"NONE\""},
            {"an empty file", {"export", "NOTES", "DIR/keep.png", "--memory", "MEM"}, 1,
             "\"NOTES\" is not a picture file"},
            {"the mark in too short a file", {"export", "SHORT", "DIR/keep.png", "--memory", "MEM"}, 1,
             "\"SHORT\" is not a picture file"},
            {"not a PNG", {"import", "DIR/text.png", "PIC", "--memory", "MEM"}, 1,
             "text.png: cannot read the PNG: Not a PNG file"},
            {"a PNG cut off", {"import", "DIR/cut.png", "PIC", "--memory", "MEM"}, 1, "cut.png: cannot read the PNG: Read Error (the file ends before the PNG does)"},
            {"no PNG", {"import", "DIR/none.png", "PIC", "--memory", "MEM"}, 1,
             "none.png: cannot open: No such file or directory"},
            {"another size", {"import", "DIR/odd.png", "PIC", "--memory", "MEM"}, 1,
             "odd.png: 100 x 60 pixels: a picture is 128 x 64, or 128 x 57"},
            {"export-all onto a file", {"export-all", "DIR", "--memory", "MEM"}, 1,
             "PIC.png: exists already (--force replaces it)"},
            {"export-all into a file", {"export-all", "DIR/keep.png", "--memory", "MEM"}, 1, "keep.png: not a folder"},
        },
        [] {
            three_files();
        },
        [](const std::string& mem) {
            // The image's path is its folder plus /mem.img, so cutting at the last slash gives
            // back the folder that DIR stands for.
            std::string dir = mem.substr(0, mem.rfind('/'));
            write_rgb_png(dir + "/odd.png", 100, 60, [](int, int) { return 0u; });
            // This is the name export-all gives to PIC, so without --force the command has to stop
            // at it.
            testsupport::write_file(dir + "/PIC.png", "mine");
        });
}

// The cases pass --fit, which accepts sizes other than the picture's own, so the 4096 limit is
// what has to refuse them. 4097 is the first value beyond it on either side.
TEST(Refusal, TooLargeAPngIsRefusedFromItsHeader) {
    // 4097 x 1 and 1 x 4097, and a header of 5000 x 5000 whose pixels are cut
    // off: were it decoded, its end would be the fault.
    run_cases(
        {
            {"too wide", {"import", "DIR/wide.png", "PIC", "--fit", "--memory", "MEM"}, 1,
             "wide.png: 4097 x 1 pixels: a PNG is read up to 4096 x 4096 pixels"},
            {"too tall", {"import", "DIR/tall.png", "PIC", "--fit", "--memory", "MEM"}, 1,
             "tall.png: 1 x 4097 pixels: a PNG is read up to 4096 x 4096 pixels"},
            {"huge and cut", {"import", "DIR/huge.png", "PIC", "--fit", "--memory", "MEM"}, 1,
             "huge.png: 5000 x 5000 pixels: a PNG is read up to 4096 x 4096 pixels"},
        },
        three_files,
        [](const std::string& mem) {
            std::string dir = mem.substr(0, mem.rfind('/'));
            // One bit per pixel keeps even the 5000 x 5000 fixture modest: 625 bytes a row before
            // compression.
            auto grey = [](int w, int h) {
                PngFixture s;
                s.w = w;
                s.h = h;
                s.depth = 1;
                s.colour_type = PNG_COLOR_TYPE_GRAY;
                // The width is captured by value because write_png calls this function after the
                // helper has returned and its parameters are gone.
                s.row = [w](int) { return std::vector<uint16_t>(size_t(w), 1); };
                return s;
            };
            write_png(dir + "/wide.png", grey(4097, 1));
            write_png(dir + "/tall.png", grey(1, 4097));
            write_png(dir + "/huge.png", grey(5000, 5000));
            auto huge = testsupport::read_bytes(dir + "/huge.png");
            // The signature takes 8 bytes and IHDR 25 with its checksum, so the header is complete
            // at byte 33 and the cut leaves 27 bytes after it.
            huge.resize(60);  // the signature, IHDR and a few bytes more
            testsupport::write_bytes(dir + "/huge.png", huge);
        });
}

TEST(Refusal, MemoryFullKeepsTheOldFile) {
    // 2000 bytes free: no room for a new 2084-byte file, nor for one that
    // replaces the 24-byte NOTES (2024 bytes in all).
    run_cases(
        {
            {"a new name", {"import", "DIR/ok.png", "NEW", "--memory", "MEM"}, 1,
             "memory full: a picture file takes 2084 bytes, and the storage has room for 2000"},
            {"over a small file", {"import", "DIR/ok.png", "NOTES", "--memory", "MEM"}, 1,
             "memory full: a picture file takes 2084 bytes, and the storage has room for 2024"},
        },
        [] {
            // The order matters: PIC alone needs more than the 2000 bytes that remain after the
            // fill, so the three files must be stored first.
            three_files();
            fill_storage(2000);
        });
}

TEST(Refusal, BadNamesAndBadUsage) {
    const std::string names = "a name is 1 to 8 characters, each a letter A to Z";
    // Messages print a quote, a backslash and bytes outside printable ASCII as \x and two hex
    // digits, so the argument A\x4 comes back as A\x5Cx4. In the nine-byte case \x41 stands for
    // one byte, and the eight letters after it pass the limit of 8. A raw control code is a valid
    // stored name for export, so that case gets as far as the search and ends with status 1.
    run_cases(
        {
            {"a digit", {"import", "DIR/ok.png", "AB1", "--memory", "MEM"}, 2, "bad name \"AB1\": " + names},
            {"nine letters", {"import", "DIR/ok.png", "ABCDEFGHI", "--memory", "MEM"}, 2, "bad name"},
            {"empty", {"import", "DIR/ok.png", "", "--memory", "MEM"}, 2, "bad name \"\""},
            {"a control code", {"import", "DIR/ok.png", "A\x1B[2J", "--memory", "MEM"}, 2,
             "bad name \"A\\x1B[2J\": " + names},
            {"a byte above ASCII", {"import", "DIR/ok.png", "\xC3\xA9", "--memory", "MEM"}, 2,
             "bad name \"\\xC3\\xA9\": " + names},
            {"a quote and a backslash", {"import", "DIR/ok.png", "A\"\\", "--memory", "MEM"}, 2,
             "bad name \"A\\x22\\x5C\": " + names},
            // export and delete take a stored name as list shows it.
            {"a cut escape", {"export", "A\\x4", "DIR/x.png", "--memory", "MEM"}, 2,
             "bad name \"A\\x5Cx4\": a stored name is 1 to 8 bytes, written as list shows it"},
            {"a zero byte", {"delete", "A\\x00", "--memory", "MEM"}, 2, "bad name \"A\\x5Cx00\""},
            {"nine bytes", {"delete", "\\x41BCDEFGHI", "--memory", "MEM"}, 2, "bad name \"\\x5Cx41BCDEFGHI\""},
            {"a raw control code", {"export", "A\x07", "DIR/x.png", "--memory", "MEM"}, 1,
             "zone 1 has no file \"A\\x07\""},
            {"no command", {"--memory", "MEM"}, 2, "no command given"},
            {"unknown command", {"show", "--memory", "MEM"}, 2, "unknown command 'show'"},
            {"too few", {"export", "PIC", "--memory", "MEM"}, 2, "usage: export NAME FILE.png"},
            {"too many", {"delete", "PIC", "NOTES", "--memory", "MEM"}, 2, "usage: delete NAME"},
            {"another command's option", {"export", "PIC", "DIR/x.png", "--dither", "--memory", "MEM"}, 2,
             "--dither is not an option of export"},
            {"scale 0", {"export", "PIC", "DIR/x.png", "--scale", "0", "--memory", "MEM"}, 2,
             "--scale needs a whole number from 1 to 16, not '0'"},
            {"scale 17", {"export", "PIC", "DIR/x.png", "--scale=17", "--memory", "MEM"}, 2, "not '17'"},
            {"unknown option", {"list", "--colour", "--memory", "MEM"}, 2, "unknown option '--colour'"},
            {"no image name", {"list", "--memory"}, 2, "--memory needs a file name"},
        },
        three_files);
}

TEST(Refusal, AnImageInUseIsRefusedForAChange) {
    // The lock is held here, as a running program holds it (the commands that
    // only read work then: see ReadOnly).
    int fd = -1;
    // The descriptor lives outside the callback because the lock must last while the tool runs.
    // Each later case closes the previous one, and the last is closed after all cases.
    run_cases(
        {
            {"import", {"import", "DIR/ok.png", "NEW", "--memory", "MEM"}, 3, "in use by another running program"},
            {"delete", {"delete", "PIC", "--memory", "MEM"}, 3, "in use by another running program"},
        },
        three_files,
        [&](const std::string& mem) {
            if (fd >= 0) ::close(fd);
            fd = ::open(mem.c_str(), O_RDONLY);
            // A flock lock belongs to this particular opening of the file, so the tool's own
            // opening conflicts with it. LOCK_NB makes a lock that cannot be had fail the test at
            // once instead of hanging it.
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        });
    ::close(fd);
}

TEST(Refusal, ADamagedImageIsRefused) {
    // Zone 1's count says 4 where 3 files lie.
    auto damage = [] {
        three_files();
        // Here dir is a byte address in the emulated memory, not a folder: the base word read from
        // memory plus an offset, times 16. The word 8 bytes in is the file count that the expected
        // message quotes.
        uint32_t dir = (uint32_t(calc::peekw(calc::ZONE_BASE_WORD)) + 0x1D2) * 16;
        calc::pokew(dir + 8, 4);
    };
    std::vector<Case> cases;
    // Commands that only read are listed beside those that change the image, since the damage must
    // stop both kinds.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"list"}, {"export", "PIC", "DIR/x.png"}, {"import", "DIR/ok.png", "NEW"}, {"delete", "PIC"}, {"check"}}) {
        args.insert(args.end(), {"--memory", "MEM"});
        cases.push_back({"damaged", args, 3, "mem.img: not a memory image of this calculator, or its zone storage is damaged: zone 1 holds 3 files but its directory entry says 4"});
    }
    run_cases(cases, damage);
}

TEST(Refusal, AFileThatIsNoImageIsRefused) {
    std::vector<Case> cases;
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"list"}, {"import", "DIR/ok.png", "NEW"}, {"check"}, {"export", "PIC", "DIR/x.png"}, {"delete", "PIC"}}) {
        // The image named here is keep.png, so run_cases' check that it still reads "old" is what
        // proves the rejected file was not overwritten, while mem.img beside it plays no part.
        args.insert(args.end(), {"--memory", "DIR/keep.png"});
        cases.push_back({"three bytes", args, 3, "keep.png: is 3 bytes, but a memory image is exactly 1048576 bytes"});
    }
    run_cases(cases, three_files);
}

TEST(Refusal, AMissingImageIsNoSuchMemoryImage) {
    // Nothing is made for it, not even its folder; import alone makes one.
    std::vector<Case> cases;
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"list"}, {"check"}, {"export", "PIC", "DIR/x.png"}, {"export-all", "DIR/all"}, {"delete", "PIC"}}) {
        // The typo folder does not exist, and the folder listing taken before and after would
        // differ if a command created something on the way to its refusal, such as export-all's
        // target folder.
        args.insert(args.end(), {"--memory", "DIR/typo/mem.img"});
        cases.push_back({"a typo in --memory", args, 3, "/typo/mem.img: no such memory image"});
    }
    run_cases(cases, three_files);
}
