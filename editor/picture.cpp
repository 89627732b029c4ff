#include "editor/picture.h"

#include <cstring>

#include "calc/memory.h"
#include "editor/browser.h"
#include "editor/editor.h"
#include "editor/gfx/draw.h"
#include "editor/gfx/font.h"
#include "editor/gfx/keys.h"
#include "editor/zones/zones.h"

// The set-aside copies of plane 1 and plane 2, from which a file is written
// and into which one is read.
static const uint16_t PIC_SEG_PLANE1 = SEG4;
static const uint16_t PIC_SEG_PLANE2 = SEG5;

// The black message box over the browser: "<ERROR>" in grey over a line in
// white, until EXE.
static void error_box(int16_t x, const char* text) {
    fill_rect(25, 25, 99, 41, COLOUR_BLACK);
    drawStr(45, 27, "<ERROR>", COLOUR_GREY);
    drawStr(x, 34, text, COLOUR_WHITE);
    waitkey_b(KEY_EXE);
}

// A 3-byte address of the zone directory: a 16-bit L, then H; H * 4096 + L.
static uint32_t dir_address(uint16_t offset) {
    uint32_t dir = calc::lin(uint16_t(mem_zone_base + ZONE_DIR_SEG_OFFSET), 0);
    uint32_t l = calc::peekw(dir + offset);
    uint32_t h = calc::peek(dir + offset + 2);
    return h * 4096u + l;
}

// Will a new picture file fit in the storage once a file of old_size bytes is
// deleted? The storage takes a file while the last byte in use plus one plus
// its size stays within the limit.
static bool picture_fits(uint16_t old_size) {
    tell_mem_zone_seg(1);  // makes sure the directory's place is known
    int64_t end = int64_t(dir_address(ZONE_DIR_LAST_BYTE)) + 1;
    int64_t limit = dir_address(ZONE_DIR_LIMIT);
    return end - old_size + PIC_FILE_SIZE <= limit;
}

// Write one plane, a word at a time, from the page at seg into the data area.
static void write_plane(const ZoneFileInfo* info, uint16_t seg, uint16_t pos) {
    for (uint16_t k = 0; k < PIC_PLANE_LEN; k = uint16_t(k + 2)) {
        uint8_t word[2] = {calc::peek(seg, k), calc::peek(seg, uint16_t(k + 1))};
        write_mem_zone(info, word, uint16_t(pos + k), 2);
    }
}

// Read one plane, a word at a time, from the data area into the page at seg.
static void read_plane(const ZoneFileInfo* info, uint16_t seg, uint16_t pos) {
    for (uint16_t k = 0; k < PIC_PLANE_LEN; k = uint16_t(k + 2)) {
        uint8_t word[2] = {0, 0};
        read_mem_zone(info, word, uint16_t(pos + k), 2);
        calc::poke(seg, k, word[0]);
        calc::poke(seg, uint16_t(k + 1), word[1]);
    }
}

void save_pic(int16_t x, int16_t y, int16_t* file_index, const uint8_t* magic) {
    cur(x, y);
    backup_picture();
    if (*file_index < 0) *file_index = 0;
    int16_t i = choose_file(*file_index, f_menu[1]);
    *file_index = i;
    if (i != -1) {
        // The record is refilled below; keep the name apart from it.
        char name[10];
        std::memcpy(name, file[i].name, sizeof name);
        name[9] = 0;
        if (!picture_fits(file[i].size)) {
            error_box(35, "MEMORY FULL");
        } else {
            create_mem_zone(1, name, file[i].size, 3);
            // Only the new file is written: if it could not be made or found,
            // nothing is.
            if (create_mem_zone(1, name, PIC_FILE_SIZE, 0) == 0 &&
                search_mem_zone(1, name, &file[i]) >= 0) {
                write_mem_zone(&file[i], magic, PIC_MAGIC_POS, PIC_MAGIC_LEN);
                write_plane(&file[i], PIC_SEG_PLANE1, PIC_PLANE1_POS);
                write_plane(&file[i], PIC_SEG_PLANE2, PIC_PLANE2_POS);
            }
        }
    }
    restore_picture();
    cur(x, y);
}

void load_pic(int16_t x, int16_t y, int16_t* file_index, int16_t menu_page, const uint8_t* magic) {
    backup_picture();
    bool loaded = false;
    if (*file_index < 0) *file_index = 0;
    for (;;) {
        int16_t i = choose_file(*file_index, f_menu[0]);
        *file_index = i;
        if (i == -1) break;
        uint8_t mark[PIC_MAGIC_LEN];
        // A file whose data area cannot hold both planes is no picture either,
        // whatever its first bytes say.
        loaded = read_mem_zone(&file[i], mark, PIC_MAGIC_POS, PIC_MAGIC_LEN) == PIC_MAGIC_LEN &&
                 std::memcmp(mark, magic, PIC_MAGIC_LEN) == 0 && file[i].data_len >= PIC_DATA_MIN;
        if (loaded) {
            read_plane(&file[i], PIC_SEG_PLANE1, PIC_PLANE1_POS);
            read_plane(&file[i], PIC_SEG_PLANE2, PIC_PLANE2_POS);
            break;
        }
        error_box(31, "BAD FILE TYPE");
    }
    restore_picture();
    if (loaded) {
        cur(x, y);
        drawMenu(menu + 25 * menu_page);
    }
}
