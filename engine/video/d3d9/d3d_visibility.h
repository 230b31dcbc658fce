// The Direct3D 9 forms of the occlusion queries (vid_visibility.h): the
// query object the driver hands out (d3dOCCLUSION_QUERY) and the pool of
// the driver interface (d3dQUERY_POOL), both over D3DQUERYTYPE_OCCLUSION
// queries of platform/d3d9.
//
// Query objects outlive device resets: the driver releases their device
// queries when it closes and gives them new ones, ready with 0 pixels,
// after every open. A query object whose device query could not be made
// does nothing and answers 0. The pool's queries are made on demand,
// reused frame after frame and released with the interface's device
// objects. Video-lock thread only.
//
// The driver ends each frame waiting only for the frame before it
// (vidDRIVER::GetFencedFrames), so a query ended in an earlier frame may
// not have answered yet when it is read: such a read waits for the answer
// in the device, and every read of a frame's queries from a later frame
// sees them answered, as if the device had finished each frame before the
// next began. A query ended in the frame reading it answers only when it
// has, without a wait.
#pragma once

#include <cstdint>

#include "engine/video/vid_visibility.h"

class d3d9DEVICE;
class d3d9QUERY;
class vidINTERFACE_HOST;

class d3dOCCLUSION_QUERY : public vidOCCLUSION_QUERY {
public:
    // With a device query from `device` (none for null or when it cannot be
    // made), ready with 0 pixels; `host` counts the frames (none: every
    // query is of the frame reading it).
    explicit d3dOCCLUSION_QUERY(d3d9DEVICE* device, const vidINTERFACE_HOST* host = nullptr);
    // Releases the device query.
    ~d3dOCCLUSION_QUERY() override;

    void Begin() override;
    void End() override;
    bool IsReady() override { return m_resultReady; }
    uint32_t GetResult() override;

    // The device went: the device query is released.
    void ReleaseDeviceQuery();
    // A new device query from `device`, ready with 0 pixels.
    void RebuildDeviceQuery(d3d9DEVICE* device);
    bool HasDeviceQuery() const { return m_query != nullptr; }

private:
    d3d9QUERY* m_query = nullptr;
    const vidINTERFACE_HOST* m_host;
    uint32_t m_endedFrame = 0;   // the host's fenced frames at the last End
    bool m_resultReady = true;
    uint32_t m_result = 0;
};

// The interface's pool of the visibility queries of one frame.
class d3dQUERY_POOL {
public:
    d3dQUERY_POOL() = default;
    d3dQUERY_POOL(const d3dQUERY_POOL&) = delete;
    d3dQUERY_POOL& operator=(const d3dQUERY_POOL&) = delete;
    ~d3dQUERY_POOL() { Release(); }

    // Begins the query at the pool's count, made when missing: 0; -1 when
    // it cannot be made or begun; 0 without a query once the pool is full.
    int32_t Begin(d3d9DEVICE* device);
    // Ends the query Begin began, tagged with the key and the sub-index
    // (its two low bits), in frame `frame` (the fenced frames so far), and
    // counts it. Nothing without a begun query.
    void End(uint64_t key, uint32_t subIndex, uint32_t frame = 0);
    // Records every counted query with a key that answers into the table,
    // `frame` being the fenced frames now: one of an earlier frame is
    // waited for, one of this frame not ready yet is dropped.
    void Collect(vidVISIBILITY_TABLE* table, uint32_t frame = 0);
    void Reset();
    // Releases every device query (the count starts over).
    void Release();
    int32_t GetCount() const { return m_count; }

private:
    d3d9QUERY* m_queries[vidVISIBILITY_QUERIES] = {};
    uint64_t m_keys[vidVISIBILITY_QUERIES] = {};
    uint32_t m_frames[vidVISIBILITY_QUERIES] = {};
    int32_t m_count = 0;
    // Whether the query at the count was begun and waits for its end.
    bool m_open = false;
};
