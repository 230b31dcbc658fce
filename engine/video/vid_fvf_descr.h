// Vertex-format descriptors: which streams a vertex format reads, with
// which stride, and whether it draws instances.
//
// The least the render-state cache reads (SetVertexFormat, SetStream); the
// vertex formats complete the descriptor in place (format word, elements,
// offsets, interning in the buffer manager's table of 256).
#pragma once

#include <cstdint>

class vidFVF_DESCR_BASE {
public:
    virtual ~vidFVF_DESCR_BASE() = default;
};

class vidFVF_DESCR : public vidFVF_DESCR_BASE {
public:
    // Bit s: stream s holds elements of the format.
    uint16_t streamMask = 0;
    // Bytes from one vertex to the next, per stream.
    uint16_t streamStride[16] = {};
    // The format draws instances (per-instance data in stream 15).
    bool instanced = false;
};
