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

// Will a new picture file fit in the storage once a file of old_size bytes
// (-1: none) is deleted?
static bool picture_fits(int32_t old_size) {
    return mem_zone_free() + (old_size > 0 ? old_size : 0) >= PIC_FILE_SIZE;
}

// Write one plane, a word at a time, into the data area.
static void write_plane(const ZoneFileInfo* info, const uint8_t* plane, uint16_t pos) {
    for (uint16_t k = 0; k < PIC_PLANE_LEN; k = uint16_t(k + 2))
        write_mem_zone(info, plane + k, uint16_t(pos + k), 2);
}

// Copy the page at seg out of display memory.
static void page_out(uint16_t seg, uint8_t* page) {
    for (uint16_t k = 0; k < PIC_PLANE_LEN; k = uint16_t(k + 1)) page[k] = calc::peek(seg, k);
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

bool is_pic(const ZoneFileInfo* info, const uint8_t* magic) {
    uint8_t mark[PIC_MAGIC_LEN];
    // A file whose data area cannot hold both planes is no picture either,
    // whatever its first bytes say.
    return read_mem_zone(info, mark, PIC_MAGIC_POS, PIC_MAGIC_LEN) == PIC_MAGIC_LEN &&
           std::memcmp(mark, magic, PIC_MAGIC_LEN) == 0 && info->data_len >= PIC_DATA_MIN;
}

int16_t write_pic(const char* name, int32_t old_size, ZoneFileInfo* record, const uint8_t* plane1,
                  const uint8_t* plane2, const uint8_t* magic) {
    if (!picture_fits(old_size)) return -2;
    if (old_size >= 0) create_mem_zone(1, name, uint16_t(old_size), 3);
    // Only the new file is written: if it could not be made or found, nothing
    // is.
    if (create_mem_zone(1, name, PIC_FILE_SIZE, 0) != 0 || search_mem_zone(1, name, record) < 0) return -1;
    write_mem_zone(record, magic, PIC_MAGIC_POS, PIC_MAGIC_LEN);
    write_plane(record, plane1, PIC_PLANE1_POS);
    write_plane(record, plane2, PIC_PLANE2_POS);
    return 0;
}

void read_pic(const ZoneFileInfo* info, uint8_t* plane1, uint8_t* plane2) {
    read_mem_zone(info, plane1, PIC_PLANE1_POS, PIC_PLANE_LEN);
    read_mem_zone(info, plane2, PIC_PLANE2_POS, PIC_PLANE_LEN);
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
        uint8_t plane1[PIC_PLANE_LEN], plane2[PIC_PLANE_LEN];
        page_out(PIC_SEG_PLANE1, plane1);
        page_out(PIC_SEG_PLANE2, plane2);
        if (write_pic(name, file[i].size, &file[i], plane1, plane2, magic) == -2) error_box(35, "MEMORY FULL");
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
        loaded = is_pic(&file[i], magic);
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
