// cdtMESH: the cached collision shape of one template object as a template
// file stores it (the content of one chunk 783): the object's counts, the
// sum of its vertex positions and its node index, which tell whether the
// cache still fits the object, four floats the physics layer keeps beside
// its data (its tree's frame) and the acceleration data itself.
//
// The acceleration data are sealed: a header {magic, version, pointer
// width, payload size, checksum} ahead of the physics layer's payload.
// cdtOpenMeshData checks the header and the checksum before anything reads
// the payload, so that bytes from a file that were damaged, truncated or
// written by another build never reach the physics layer.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

struct cdtMESH {
    int32_t faceCount = 0;
    int32_t vertexCount = 0;
    float vertexSum[3] = {};
    uint16_t nodeIndex = 0;
    float info[4] = {};
    dsVECTOR<uint8_t> bytes;   // the sealed acceleration data; empty: none (rebuild)
};

inline constexpr uint32_t cdtMESH_DATA_MAGIC = 0x42445643;   // "CVDB"
inline constexpr uint32_t cdtMESH_DATA_VERSION = 1;
inline constexpr int32_t cdtMESH_DATA_HEADER_BYTES = 20;

// out = the header for payload, then the payload.
void cdtSealMeshData(const uint8_t* payload, int32_t payloadSize, dsVECTOR<uint8_t>& out);
// The payload of sealed data: false (outputs null and 0) unless the magic,
// version and pointer width are this build's, the payload size fits the
// bytes and the checksum matches.
bool cdtOpenMeshData(const uint8_t* data, int32_t size, const uint8_t*& payload, int32_t& payloadSize);
