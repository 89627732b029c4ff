#include "calc/compress.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#define ZLIB_CONST
#include <zlib.h>
#endif

namespace calc {

namespace {

const char* const DAMAGED = "the compressed data is damaged";
const char* const CUT_SHORT = "the compressed data is cut short";

std::string too_much(size_t limit) {
    return "the compressed data gives more than " + std::to_string(limit) + " bytes";
}

}  // namespace

uint32_t adler32(const uint8_t* data, size_t size, uint32_t adler) {
    constexpr uint32_t MOD = 65521;
    // 5552 bytes is the longest run whose sums cannot pass 2^32 before the
    // remainder is taken.
    constexpr size_t RUN = 5552;
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        size_t n = std::min(size, RUN);
        size -= n;
        for (size_t i = 0; i < n; i++) {
            a += data[i];
            b += a;
        }
        data += n;
        a %= MOD;
        b %= MOD;
    }
    return (b << 16) | a;
}

#ifndef __EMSCRIPTEN__

std::string deflate_bytes(const uint8_t* data, size_t size) {
    static const uint8_t none = 0;
    uLongf made = compressBound(uLong(size));
    std::string out(made, '\0');
    int r = compress2(reinterpret_cast<Bytef*>(out.data()), &made, size ? data : &none, uLong(size),
                      Z_DEFAULT_COMPRESSION);
    if (r == Z_MEM_ERROR) throw std::bad_alloc();
    if (r != Z_OK) throw std::logic_error("zlib's compress2 failed on a buffer of its own bound");
    out.resize(made);
    return out;
}

std::string inflate_bytes(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out) {
    out.clear();
    z_stream z{};
    if (int r = inflateInit(&z); r != Z_OK) {
        if (r == Z_MEM_ERROR) throw std::bad_alloc();
        throw std::logic_error("zlib's inflateInit failed");
    }
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    auto refuse = [&out](std::string why) {
        out.clear();
        out.shrink_to_fit();
        return why;
    };

    // zlib counts in uInt: the input goes in runs of at most UINT_MAX bytes,
    // the output comes out a piece at a time and is kept only while the
    // total stays within the limit.
    size_t in_left = size;
    z.next_in = data;
    uint8_t piece[16384];
    for (;;) {
        if (z.avail_in == 0 && in_left > 0) {
            z.avail_in = uInt(std::min<size_t>(in_left, UINT_MAX));
            in_left -= z.avail_in;
        }
        uInt in_before = z.avail_in;
        z.next_out = piece;
        z.avail_out = sizeof piece;
        int r = inflate(&z, Z_NO_FLUSH);
        size_t got = sizeof piece - z.avail_out;
        if (got > 0) {
            if (got > limit - out.size()) return refuse(too_much(limit));
            if (out.size() + got > out.capacity()) {
                // Grow by doubling, never past the limit.
                size_t want = std::max(out.size() + got, std::max<size_t>(2 * out.capacity(), 65536));
                out.reserve(std::min(want, limit));
            }
            out.insert(out.end(), piece, piece + got);
        }
        switch (r) {
            case Z_STREAM_END:
                // Nothing may follow the stream's check value.
                if (z.avail_in > 0 || in_left > 0) return refuse(DAMAGED);
                return "";
            case Z_NEED_DICT:  // a preset dictionary: never in these files
            case Z_DATA_ERROR:
                return refuse(DAMAGED);
            case Z_MEM_ERROR:
                throw std::bad_alloc();
            case Z_OK:
            case Z_BUF_ERROR:
                // No output and no input taken: the input is all used up and
                // the stream wants more.
                if (got == 0 && z.avail_in == in_before) {
                    if (z.avail_in == 0 && in_left == 0) return refuse(CUT_SHORT);
                    return refuse(DAMAGED);
                }
                break;
            default:
                throw std::logic_error("zlib's inflate failed on its own stream");
        }
    }
}

#else  // __EMSCRIPTEN__

namespace {

// What the page's calls report in info[1].
enum PageStatus : uint32_t { PAGE_OK = 0, PAGE_DAMAGED = 1, PAGE_TOO_MUCH = 2, PAGE_NO_STREAMS = 3, PAGE_NO_MEMORY = 4 };

// The whole input through a CompressionStream("deflate"); the result in a
// block malloc'd here (freed by the caller), its size in info[0].
EM_ASYNC_JS(uint8_t*, js_deflate, (const uint8_t* data, uint32_t size, uint32_t* info), {
    const input = HEAPU8.slice(data, data + (size >>> 0));
    let status = 0;
    let chunks = [];
    let total = 0;
    if (typeof CompressionStream === "undefined") {
        status = 3;
    } else {
        try {
            const stream = new CompressionStream("deflate");
            const writer = stream.writable.getWriter();
            const reader = stream.readable.getReader();
            const writing = (async () => {
                if (input.length > 0) await writer.write(input);
                await writer.close();
            })();
            writing.catch(() => {});
            for (;;) {
                const part = await reader.read();
                if (part.done) break;
                chunks.push(part.value);
                total += part.value.length;
            }
            await writing;
        } catch (e) {
            status = 3;
        }
    }
    let block = 0;
    if (status == 0) {
        block = _malloc(Math.max(total, 1));
        if (!block) {
            status = 4;
        } else {
            let at = block;
            for (const c of chunks) {
                HEAPU8.set(c, at);
                at += c.length;
            }
        }
    }
    HEAPU32[info >> 2] = total;
    HEAPU32[(info >> 2) + 1] = status;
    return block;
});

// The input through a DecompressionStream("deflate"), fed a small piece at a
// time and read as it comes, so that no more than about the limit ever comes
// out: a piece of 1 KiB inflates to at most about 1 MiB. A stream error means
// damaged data; more than limit bytes stop the streams at once.
EM_ASYNC_JS(uint8_t*, js_inflate, (const uint8_t* data, uint32_t size, uint32_t limit, uint32_t* info), {
    const input = HEAPU8.slice(data, data + (size >>> 0));
    const most = limit >>> 0;
    let status = 0;
    let chunks = [];
    let total = 0;
    if (typeof DecompressionStream === "undefined") {
        status = 3;
    } else {
        let stop = false;
        let writer = null;
        let reader = null;
        try {
            const stream = new DecompressionStream("deflate");
            writer = stream.writable.getWriter();
            reader = stream.readable.getReader();
            const writing = (async () => {
                const PIECE = 1024;
                for (let at = 0; at < input.length && !stop; at += PIECE) await writer.write(input.subarray(at, at + PIECE));
                if (!stop) await writer.close();
            })();
            writing.catch(() => {});
            for (;;) {
                const part = await reader.read();
                if (part.done) break;
                total += part.value.length;
                if (total > most) {
                    status = 2;
                    break;
                }
                chunks.push(part.value);
            }
            if (status == 0) await writing;
        } catch (e) {
            status = 1;
        }
        if (status != 0) {
            stop = true;
            chunks = [];
            if (reader) reader.cancel().catch(() => {});
            if (writer) writer.abort().catch(() => {});
        }
    }
    let block = 0;
    if (status == 0) {
        block = _malloc(Math.max(total, 1));
        if (!block) {
            status = 4;
        } else {
            let at = block;
            for (const c of chunks) {
                HEAPU8.set(c, at);
                at += c.length;
            }
        }
    }
    HEAPU32[info >> 2] = status == 0 ? total : 0;
    HEAPU32[(info >> 2) + 1] = status;
    return block;
});

}  // namespace

std::string deflate_bytes(const uint8_t* data, size_t size) {
    uint32_t info[2] = {0, 0};
    uint8_t* block = js_deflate(data, uint32_t(size), info);
    if (info[1] == PAGE_NO_MEMORY) throw std::bad_alloc();
    if (!block) throw std::runtime_error("this browser cannot deflate data (it has no CompressionStream)");
    std::string out(reinterpret_cast<const char*>(block), info[0]);
    std::free(block);
    return out;
}

std::string inflate_bytes(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out) {
    out.clear();
    if (size == 0) return CUT_SHORT;
    uint32_t info[2] = {0, 0};
    uint8_t* block = js_inflate(data, uint32_t(size), uint32_t(std::min<size_t>(limit, INT32_MAX)), info);
    switch (info[1]) {
        case PAGE_OK:
            break;
        case PAGE_DAMAGED:
            return DAMAGED;
        case PAGE_TOO_MUCH:
            return too_much(limit);
        case PAGE_NO_MEMORY:
            throw std::bad_alloc();
        default:
            return "this browser cannot inflate data (it has no DecompressionStream)";
    }
    out.assign(block, block + info[0]);
    std::free(block);
    // A browser may stop at the stream's end and pass over what follows it;
    // the stream's last four bytes are the Adler-32 of what it gives, so
    // bytes after the stream show as a mismatch here.
    uint32_t check = size >= 4 ? uint32_t(data[size - 4]) << 24 | uint32_t(data[size - 3]) << 16 |
                                     uint32_t(data[size - 2]) << 8 | data[size - 1]
                               : 0;
    if (size < 4 || adler32(out.data(), out.size()) != check) {
        out.clear();
        return DAMAGED;
    }
    return "";
}

#endif

}  // namespace calc
