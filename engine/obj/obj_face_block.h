// Compressed face index blocks: a run of triangles stored as triangle codes
// (an edge shared with the previous triangle plus one index, or three
// indices) over an index stream whose entries are either the next unused
// vertex or a delta-coded, bit-packed value.
//
// Block layout (byte offsets from the block's start; T triangles):
//   0   2  P, number of packed values (big-endian)
//   2   2  B, bias subtracted from every packed value (big-endian)
//   4   2  F, number of flag bytes (big-endian)
//   6   1  W, bit width of a packed value (1..16)
//   7   1  unused
//   8   F  flag bits, one per index-stream entry, most significant bit first
//   then ceil(2T / 8) bytes of triangle codes, 2 bits each, most significant
//   pair first, then ceil(P * W / 8) bytes of packed values, W bits each,
//   most significant bit first.
//
// Triangle codes, with (a0, a1, a2) the previous triangle and n the next
// stream entry: 0 (a0, a2, n), 1 (a2, a1, n), 2 (a1, a0, n), 3 three
// stream entries. A clear flag makes its entry the next new vertex (a
// counter from 0); a set flag takes the next packed value, whose value i is
// (packed i - B) + value (i - 8) in 16-bit arithmetic (8 interleaved lanes).
#pragma once

#include <cstddef>
#include <cstdint>

// The buffer bytes the decoder needs for the block at the start of data
// (its header read as stored, big-endian): the block itself, the unpacked
// values and the index stream behind the T output triangles. 0 when the
// header is unusable (fewer than 8 bytes, W outside 1..16, areas past
// blockBytes, an index count that is not a multiple of 3).
size_t objFaceBlockNeededBytes(uint32_t indexCount, const void* data, size_t blockBytes);

// Decodes the block of blockBytes bytes at the start of the buffer in place
// into indexCount / 3 triangles of 16-bit indices written from the start of
// the buffer; the header words are first converted to native byte order in
// the buffer. Answers the end of the written triangles, or null when the
// block is refused: an index count that is not a multiple of 3, W outside
// 1..16, an area outside the block or the buffer (bufferBytes, see
// objFaceBlockNeededBytes), a first triangle code other than 3, a triangle
// reading past the index stream or a stream entry past the packed values,
// or an index not below vertexCount. A refused block leaves the buffer's
// contents unspecified. The buffer must be 2-byte aligned.
uint16_t* objDecodeFaceBlock(uint32_t indexCount, void* buffer, size_t bufferBytes, size_t blockBytes,
                             uint32_t vertexCount);
