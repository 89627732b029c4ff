// Deflated bytes in zlib's format (a two-byte header, deflate blocks, the
// Adler-32 of the plain bytes), the same natively and in the page: natively
// through zlib, in the page through the browser's CompressionStream and
// DecompressionStream ("deflate"), so that a file written by one is read by
// the other.
//
// In the page both calls wait for the browser's streams (Asyncify): call them
// from the host's side, never from the program's fiber.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace calc {

// The bytes deflated in zlib's format (zlib's default level: a fresh 1 MiB
// memory image comes out at about 1 to 2 KB). Throws std::bad_alloc when
// memory runs out, and in the page std::runtime_error with one line when the
// browser cannot deflate.
std::string deflate_bytes(const uint8_t* data, size_t size);

// Inflates zlib-format bytes into out (replacing what it held). At most
// `limit` bytes come out: a stream that would give more is refused as soon as
// it passes the limit, so a small stream of a huge output costs no more than
// the limit. The stream must end exactly at the end of the bytes. Returns ""
// or one short reason for the caller to put behind the file's name:
//   "the compressed data is damaged"
//   "the compressed data is cut short"
//   "the compressed data gives more than N bytes"
// (in the page a cut-short stream is said to be damaged, and a browser
// without DecompressionStream says so). out is empty after a refusal.
std::string inflate_bytes(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out);

// The Adler-32 of the bytes, continued from adler (1 to start).
uint32_t adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

}  // namespace calc
