// The calculator's memory-zone storage, read and changed directly in memory.
//
// Addresses are 20-bit linear addresses, segment * 16 + offset, computed in 32
// bits. A far pointer is normalised when its offset is 0 to 15.
//
// The zone directory lies at segment mem_zone_base + 0x1D2, offset 0;
// mem_zone_base is read from the BIOS word at 0040:00E0 on first use.
//
//   offset 5k, k = 0..16   3 bytes  start address of zone k (L low first, then H;
//                                   the address is H * 4096 + L)
//   offset 5k + 3          2 bytes  number of files in zone k
//   offset 86              3 bytes  address of the last byte in use
//   offset 91              3 bytes  copy of zone 3's start, rewritten after every change
//   offset 96              3 bytes  limit address of the storage
//   (offsets 85, 89, 90, 94, 95 are left as they are)
//
// A zone's files lie back to back from its start, zones one after another; a
// size word of 0 where a header would begin ends all stored files. A file:
//
//   0      2  size of the whole file
//   2      1  zone number
//   3      8  name, zero-padded (8 characters: no zero byte)
//   11     8  zone 1 only: password, zero-padded
//   19     2  zone 1 only: two more header bytes
//   21/11     data area (size - 24 in zone 1, size - 14 elsewhere)
//   size-3 1  0
//   size-2 2  the size again
//
// The files of a zone lie in ascending name order (bytes compared unsigned,
// over at most 8 bytes, stopping at a zero byte both names share).
//
// Results: 0 done, -1 refused or not found, -2 no room.
#pragma once
#include <cstdint>

// A far pointer: 16-bit offset, then 16-bit segment.
struct FarPtr {
    uint16_t off;
    uint16_t seg;
};

// One file found in a zone.
struct ZoneFileInfo {
    uint16_t zone;      // zone number of the file
    FarPtr pos;         // b_findfirst/b_findnext: the header; search_mem_zone: the
                        // name field (header + 3), normalised
    uint16_t data_off;  // offset, in pos's segment, of the data area's first byte
    uint16_t size;      // the file's size word
    uint16_t data_len;  // size - 24 in zone 1, size - 14 elsewhere
    char name[10];      // zero-terminated, up to 8 characters
    char password[10];  // search_mem_zone only: the 8 password bytes, then 0
};

constexpr uint8_t ZONE_COUNT = 17;
constexpr uint16_t ZONE_DIR_SEG_OFFSET = 0x1D2;
constexpr uint16_t ZONE_DIR_LAST_BYTE = 86;
constexpr uint16_t ZONE_DIR_ZONE3_COPY = 91;
constexpr uint16_t ZONE_DIR_LIMIT = 96;
constexpr uint16_t ZONE_MIN_SIZE_1 = 24;      // smallest file of zone 1
constexpr uint16_t ZONE_MIN_SIZE_OTHER = 14;  // smallest file of any other zone
constexpr uint16_t ZONE_MOVE_CHUNK = 65520;   // largest multiple of 16 below 65536

// Segment of the BIOS zone base (0 until the first tell_mem_zone_seg call).
extern uint16_t mem_zone_base;

// Zone's start address as a normalised far pointer; null for zone above 16.
FarPtr tell_mem_zone_seg(uint8_t zone);

// The file of that name in the zone: its size, with info filled; -1 (info
// untouched) when there is none or zone is 0 or above 16.
int32_t search_mem_zone(uint16_t zone, const char* name, ZoneFileInfo* info);

// The file at zone's start: 1 when it belongs to zone, -2 when it belongs to
// another zone (info describes it), -1 at the end of all files (only pos and
// size set).
int16_t b_findfirst(ZoneFileInfo* info, uint16_t zone);

// Step info to the next file: 1 same zone, -2 another zone, -1 end of files.
int8_t b_findnext(ZoneFileInfo* info);

// Copy up to count bytes of the data area from position into / out of buffer
// (the program's own data); the count is cut at the data area's end. Returns the
// number of bytes copied.
uint16_t read_mem_zone(const ZoneFileInfo* info, void* buffer, uint16_t position, uint16_t count);
uint16_t write_mem_zone(const ZoneFileInfo* info, const void* buffer, uint16_t position, uint16_t count);

// Zero the whole data area.
void clear_mem_zone(const ZoneFileInfo* info);

// Write password (up to 8 characters) into a zone-1 file's password field.
// Returns its length, or -1 (nothing written) when it is longer or the file is
// not in zone 1.
int16_t change_password(const ZoneFileInfo* info, const char* password);

// segment * 16 + offset, in 32 bits.
uint32_t give_absolute_add(FarPtr pointer);
// Normalised far pointer: segment = address / 16 (low 16 bits), offset = address % 16.
FarPtr give_far_pointer(uint32_t address);

// Copy count bytes between two far addresses, each side within its own 64 KB
// segment window; backwards != 0 copies from the last byte down.
void my_movedata(uint16_t src_seg, uint16_t src_off, uint16_t dst_seg, uint16_t dst_off, uint16_t count,
                 int16_t backwards);

// Fill count bytes (at most 65520 a call) with the 16-bit pattern value. With
// backwards 0 the area begins at seg:off; otherwise it ends just before it.
void init_area(uint16_t seg, uint16_t off, uint16_t count, uint16_t value, int16_t backwards);

// Zero count bytes from a linear address, however many: init_area in pieces.
void zero_area(uint32_t start, uint32_t count);

// Create (mode 0, or any mode but 3 for a missing file), resize (mode other than
// 0 and 3) or delete (mode 3) the file name of zone (1 to 15; 0 does nothing).
// size is the whole length of the file after the call. Returns 0, -1 or -2;
// nothing changes on -1 or -2. A new file in a zone that already holds 65535
// files (all its count word can say) is refused with -2.
int16_t create_mem_zone(uint8_t zone, const char* name, uint16_t size, int16_t mode);

// Bytes the storage can still take: its limit less the address just past the
// last byte in use.
int32_t mem_zone_free();

// Move count bytes; the areas may overlap.
void huge_movedata(uint16_t src_seg, uint16_t src_off, uint16_t dst_seg, uint16_t dst_off, uint32_t count);
