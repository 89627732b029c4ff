// The zone directory, finding files, and copying into and out of them.
#include "editor/zones/zones.h"
#include "calc/state.h"

#include "calc/memory.h"

CALC_PROGRAM_STATE uint16_t mem_zone_base = 0;

namespace {

constexpr uint32_t BIOS_ZONE_BASE_WORD = 0x4E0;  // 0040:00E0

// Past this offset a walk's far pointer is normalised again, so that the
// offset and the data area offset after it always fit in 16 bits.
constexpr uint16_t WALK_OFFSET_LIMIT = 0x8000;

uint16_t dir_seg() { return uint16_t(mem_zone_base + ZONE_DIR_SEG_OFFSET); }

// Linear address of a far pointer that may have offset past 15.
uint32_t far_lin(uint16_t seg, uint32_t off) { return (uint32_t(seg) * 16u + off) & calc::MEM_MASK; }

uint16_t name_length(const char* name, uint16_t most) {
    uint16_t n = 0;
    while (n < most && name[n] != 0) n++;
    return n;
}

// Describe the header at info->pos: everything but the name.
void describe_header(ZoneFileInfo* info) {
    uint32_t h = far_lin(info->pos.seg, info->pos.off);
    uint8_t zone = calc::peek(h + 2);
    info->zone = zone;
    bool one = zone == 1;
    info->data_len = uint16_t(info->size - (one ? ZONE_MIN_SIZE_1 : ZONE_MIN_SIZE_OTHER));
    info->data_off = uint16_t(info->pos.off + (one ? 21 : 11));
    for (int i = 0; i < 8; i++) info->name[i] = char(calc::peek(h + 3 + uint32_t(i)));
    info->name[8] = 0;
}

// Copy count bytes between buffer and the data area at position, with the
// count cut at the data area's end.
uint16_t move_data(const ZoneFileInfo* info, uint8_t* host, uint16_t position, uint16_t count, bool into_zone) {
    if (position >= info->data_len) return 0;
    if (uint16_t(info->data_len - position) < count) count = uint16_t(info->data_len - position);
    // The data area is addressed through a normalised pointer, so that no part
    // of it wraps round inside a 64 KB segment window.
    FarPtr at = give_far_pointer(far_lin(info->pos.seg, uint32_t(info->data_off) + position));
    uint32_t a = calc::lin(at.seg, at.off);
    if (into_zone)
        calc::write_bytes(a, host, count);
    else
        calc::read_bytes(host, a, count);
    return count;
}

}  // namespace

FarPtr tell_mem_zone_seg(uint8_t zone) {
    if (zone > 16) return FarPtr{0, 0};
    if (mem_zone_base == 0) mem_zone_base = calc::peekw(BIOS_ZONE_BASE_WORD);
    uint16_t seg = dir_seg();
    uint16_t off = uint16_t(5 * zone);
    uint16_t l = calc::peekw(seg, off);
    uint8_t h = calc::peek(seg, uint16_t(off + 2));
    return FarPtr{uint16_t(l % 16), uint16_t(h * 256 + l / 16)};
}

int32_t search_mem_zone(uint16_t zone, const char* name, ZoneFileInfo* info) {
    if (zone == 0 || zone > 16) return -1;
    uint16_t n = name_length(name, 8);
    uint16_t compare = n < 8 ? uint16_t(n + 1) : n;
    uint32_t h = give_absolute_add(tell_mem_zone_seg(uint8_t(zone)));
    for (;;) {
        uint16_t size = calc::peekw(h);
        // A zero size word ends all stored files.
        if (size == 0 || calc::peek(h + 2) != zone) return -1;
        bool same = true;
        for (uint16_t j = 0; j < compare && same; j++) {
            uint8_t want = j < n ? uint8_t(name[j]) : 0;
            same = calc::peek(h + 3 + j) == want;
        }
        if (same) {
            bool one = zone == 1;
            info->pos = give_far_pointer(h + 3);
            info->data_off = uint16_t(info->pos.off + (one ? 18 : 8));
            info->size = size;
            info->data_len = uint16_t(size - (one ? ZONE_MIN_SIZE_1 : ZONE_MIN_SIZE_OTHER));
            for (uint16_t j = 0; j < 8; j++) info->name[j] = j < n ? name[j] : 0;
            info->name[8] = 0;
            for (uint32_t j = 0; j < 8; j++) info->password[j] = one ? char(calc::peek(h + 11 + j)) : 0;
            info->password[8] = 0;
            info->zone = zone;
            return int32_t(size);
        }
        h = (h + size) & calc::MEM_MASK;
    }
}

int16_t b_findfirst(ZoneFileInfo* info, uint16_t zone) {
    if (zone > 16) {
        info->pos = FarPtr{0, 0};
        info->size = 0;
        return -1;
    }
    info->pos = tell_mem_zone_seg(uint8_t(zone));
    info->size = calc::peekw(give_absolute_add(info->pos));
    if (info->size == 0) return -1;
    describe_header(info);
    return info->zone == zone ? 1 : -2;
}

int8_t b_findnext(ZoneFileInfo* info) {
    uint16_t before = info->zone;
    info->pos.seg = uint16_t(info->pos.seg + info->size / 16);
    info->pos.off = uint16_t(info->pos.off + info->size % 16);
    if (info->pos.off >= WALK_OFFSET_LIMIT) {
        info->pos.seg = uint16_t(info->pos.seg + info->pos.off / 16);
        info->pos.off = uint16_t(info->pos.off % 16);
    }
    info->size = calc::peekw(far_lin(info->pos.seg, info->pos.off));
    if (info->size == 0) return -1;
    describe_header(info);
    return info->zone == before ? 1 : -2;
}

uint16_t read_mem_zone(const ZoneFileInfo* info, void* buffer, uint16_t position, uint16_t count) {
    return move_data(info, static_cast<uint8_t*>(buffer), position, count, false);
}

uint16_t write_mem_zone(const ZoneFileInfo* info, const void* buffer, uint16_t position, uint16_t count) {
    return move_data(info, static_cast<uint8_t*>(const_cast<void*>(buffer)), position, count, true);
}

void clear_mem_zone(const ZoneFileInfo* info) {
    // Through a normalised pointer, so that a data area near 64 KB long stays
    // whole.
    zero_area(far_lin(info->pos.seg, info->data_off), info->data_len);
}

void zero_area(uint32_t start, uint32_t count) {
    // One fill covers at most 65520 bytes: as many fills as it takes, each
    // through the normalised pointer of its first byte.
    while (count > 0) {
        uint16_t piece = uint16_t(count < ZONE_MOVE_CHUNK ? count : ZONE_MOVE_CHUNK);
        FarPtr at = give_far_pointer(start & calc::MEM_MASK);
        init_area(at.seg, at.off, piece, 0, 0);
        start = (start + piece) & calc::MEM_MASK;
        count -= piece;
    }
}

int16_t change_password(const ZoneFileInfo* info, const char* password) {
    uint16_t n = name_length(password, 9);
    if (n > 8 || info->zone != 1) return -1;
    // The password field lies 10 bytes before the data area, whichever kind of
    // record describes the file.
    uint32_t field = far_lin(info->pos.seg, uint32_t(info->data_off) - 10);
    for (uint16_t i = 0; i < 8; i++) calc::poke(field + i, i < n ? uint8_t(password[i]) : 0);
    return int16_t(n);
}

uint32_t give_absolute_add(FarPtr pointer) { return uint32_t(pointer.seg) * 16u + pointer.off; }

FarPtr give_far_pointer(uint32_t address) { return FarPtr{uint16_t(address % 16), uint16_t(address / 16)}; }

void my_movedata(uint16_t src_seg, uint16_t src_off, uint16_t dst_seg, uint16_t dst_off, uint16_t count,
                 int16_t backwards) {
    if (count == 0) return;
    const uint16_t words = count / 2;
    if (uint32_t(src_off) + count <= 0x10000u && uint32_t(dst_off) + count <= 0x10000u) {
        // Neither side runs past the end of its segment window: the words are
        // one block move, then the lone byte.
        const uint32_t s = calc::lin(src_seg, src_off), d = calc::lin(dst_seg, dst_off);
        if (backwards == 0) {
            calc::copy_words(d, s, words, false);
            calc::poke(d + count - 1u, calc::peek(s + count - 1u));
        } else {
            // The words end at the last byte: with an odd count they begin at 1.
            const uint32_t from = count % 2;
            calc::copy_words(d + from, s + from, words, true);
            calc::poke(d, calc::peek(s));
        }
        return;
    }
    // Each byte's offset wraps inside its own segment window.
    auto move_byte = [&](uint16_t i) {
        calc::poke(dst_seg, uint16_t(dst_off + i), calc::peek(src_seg, uint16_t(src_off + i)));
    };
    auto move_word = [&](uint16_t i) {
        uint8_t lo = calc::peek(src_seg, uint16_t(src_off + i));
        uint8_t hi = calc::peek(src_seg, uint16_t(src_off + i + 1));
        calc::poke(dst_seg, uint16_t(dst_off + i), lo);
        calc::poke(dst_seg, uint16_t(dst_off + i + 1), hi);
    };
    if (backwards == 0) {
        for (uint16_t w = 0; w < words; w++) move_word(uint16_t(2 * w));
        move_byte(uint16_t(count - 1));
    } else {
        for (uint16_t w = 0; w < words; w++) move_word(uint16_t(count - 2 - 2 * w));
        move_byte(0);
    }
}

void init_area(uint16_t seg, uint16_t off, uint16_t count, uint16_t value, int16_t backwards) {
    if (count == 0) return;
    uint32_t start = uint32_t(seg) * 16u + off;
    if (backwards != 0) start -= count;
    if (count > ZONE_MOVE_CHUNK) count = ZONE_MOVE_CHUNK;
    FarPtr at = give_far_pointer(start & calc::MEM_MASK);
    if (count % 2 != 0) calc::poke(at.seg, uint16_t(at.off + count - 1), uint8_t(value));
    // A normalised pointer and at most 65520 bytes: the area stays inside its
    // segment window, one block fill.
    calc::fill_words(calc::lin(at.seg, at.off), value, count / 2u);
}
