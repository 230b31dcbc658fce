// Command buffers: the calls a submission makes on a driver interface,
// recorded once (on a job thread) and replayed later on the interface that
// owns the device.
//
// objRecordItems runs the submission's state-change loop (obj_submit.h)
// against a recording interface: every call it would make on a driver
// interface is kept in order with a copy of the values it passes
// (constants, material state, stream lists, draw ranges); shaders, vertex
// formats, textures and stream buffers are kept as the pointers passed, so
// a buffer is replayed while what it names lives (the frame it was recorded
// for). Replay makes the same calls on the target in the same order: an
// occlusion query opened in the recording is opened on the target, and its
// end is sent only when the target opened it. The submission statistics of
// the recorded items are kept with the buffer and added to the frame's at
// each replay, so a replayed batch counts as a submitted one.
//
// A buffer is written by one thread at a time and read after that thread is
// done (the recording job's completion, obj_batch.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/draw/obj_submit.h"

class objCOMMAND_BUFFER {
public:
    void Clear();
    bool IsEmpty() const { return m_commands.empty(); }
    int32_t CommandCount() const { return int32_t(m_commands.size()); }
    // The items the recording submitted (objSubmitItems' answer).
    int32_t SubmittedCount() const { return m_submitted; }
    // The recorded calls on driver, in order; the recorded statistics are
    // added to the frame's. The number of items the recording submitted.
    int32_t Replay(vidDRIVER_INTERFACE& driver) const;

private:
    friend class objCOMMAND_RECORDER;
    friend int32_t objRecordItems(objCOMMAND_BUFFER& out, const vidDIP* items, int32_t first, int32_t count,
                                  const objPASS_STATE& state, const m3dV& viewPosition, const m3dMATR& viewMatrix);

    enum class OP : uint8_t;
    struct COMMAND {
        OP op;
        uint32_t args[5];
        uint32_t data;   // first float, range, material, stream list or draw of the side arrays
        const void* pointer;
        uint64_t key;
    };
    // Appends count floats; their index in m_floats.
    uint32_t AddFloats(const float* data, size_t count);

    std::vector<COMMAND> m_commands;
    std::vector<float> m_floats;
    std::vector<uint32_t> m_rangeCounts;
    std::vector<vidRENDER_STATE> m_materials;
    std::vector<vidSTREAM_LIST> m_streamLists;
    std::vector<vidDRAW_RECORD> m_draws;
    uint32_t m_stats[objSUBMIT_STAT_COUNT] = {};
    int32_t m_submitted = 0;
};

// Clears out and records into it what objSubmitItems would send for
// items[first .. first + count) (the answer: the items submitted). The
// submission services and render-kind handlers are called from the
// recording thread: they read what the frame has built and change nothing.
int32_t objRecordItems(objCOMMAND_BUFFER& out, const vidDIP* items, int32_t first, int32_t count,
                       const objPASS_STATE& state, const m3dV& viewPosition, const m3dMATR& viewMatrix);
