// d3dVBUF_MNG: the vertex and index buffer manager over the Direct3D device.
//
// Implements the rings and chunks of vid_vbuf_mng.h with d3dBUFFER objects
// (d3d_buffer.h). The device comes from the driver given at construction
// (null while it has none), or from the device given directly (tests,
// tools). Static buffers go to the managed pool when the driver runs on
// several GPUs.
//
// The driver's frame maintenance calls FrameMaintenance: every tenth call,
// static index buffers locked more than once get a fresh device buffer with
// the same bytes (RenewIndexBuffers).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/video/vid_vbuf_mng.h"

class d3d9DEVICE;
class d3dBUFFER;
class d3dDRIVER;

class d3dVBUF_MNG : public vidVBUF_MNG {
public:
    explicit d3dVBUF_MNG(d3dDRIVER* driver);
    explicit d3dVBUF_MNG(d3d9DEVICE* device, bool managedStatic = false);
    ~d3dVBUF_MNG() override;

    void ReleaseAll() override;
    int32_t WriteRing(int32_t kind, const void* data, uint32_t size, uint32_t alignment) override;
    int32_t LockRing(void** out, int32_t kind, uint32_t size, uint32_t alignment, uint32_t* lockFlags = nullptr) final;
    void UnlockRing(int32_t kind, uint32_t unused) final;
    // 12 for kind 1, 2 for kind 2, 1 otherwise.
    uint32_t Alignment(int32_t kind) const final;
    // d3dCreateBuffer; kinds 3 and 4 are refused (null).
    vidBUFFER* CreateBuffer(int32_t kind, uint8_t flags, uint32_t size) override;
    void ReleaseBuffer(vidBUFFER* buffer) override;
    void EnsureRingRoom(uint32_t count) override;
    void RebuildAll(objSCENE* scene, int32_t flag) override;
    bool Init() override;
    void ResetRings() override;
    vidBUFFER* GetRingBuffer(int32_t kind) const override;
    vidDEFRAG_CHUNK* AllocChunk(int32_t kind, uint8_t flags, uint32_t size, void* place = nullptr) override;
    int32_t AllocChunks(const vidCHUNK_REQUEST* requests, int32_t count, void* places, vidDEFRAG_CHUNK** out) override;

    // Advances the frame counter; every tenth call RenewIndexBuffers.
    void FrameMaintenance() override;
    // Every static index buffer (no creation flags) locked more than once
    // gets a fresh device buffer with the same bytes; its object and its
    // chunks stay. Stops at the first buffer that cannot be made.
    void RenewIndexBuffers();
    uint32_t GetFrameCounter() const { return m_frameCounter; }
    d3d9DEVICE* GetDevice() const;

private:
    template <int32_t Kind>
    int32_t LockRingAt(void** out, int32_t kind, uint32_t size, uint32_t alignment, uint32_t* lockFlags,
                       d3dBUFFER** locked);
    template <int32_t Kind>
    int32_t WriteRingOf(int32_t kind, const void* data, uint32_t size, uint32_t alignment);
    bool ManagedStatic() const;
    // The static buffers AllocChunk may place a chunk of this kind and
    // these creation flags in, in list order (inline: a lookup among a few
    // lists); buffers listed since the last call are filed first.
    // The list found last for each kind answers again while its flags are
    // asked (uploads ask the same two lists over and over).
    std::vector<d3dBUFFER*>& Candidates(int32_t kind, uint8_t flags)
    {
        if (m_filed == m_buffers.size()) {
            RECENT& recent = m_recent[kind & 1];
            if (recent.list && recent.kind == kind && recent.flags == flags)
                return *recent.list;
            for (CANDIDATES& c : m_candidates)
                if (c.kind == kind && c.flags == flags) {
                    recent = RECENT{&c.buffers, kind, flags};
                    return c.buffers;
                }
        }
        return FileCandidates(kind, flags);
    }
    // Files the buffers listed since the last call, then Candidates.
    std::vector<d3dBUFFER*>& FileCandidates(int32_t kind, uint8_t flags);
    // AllocChunk's work (inline: AllocChunks places every chunk of an
    // upload with it). Carve is the one of a kind of buffer, with its
    // alignment and chunk class; NewBufferFor the road where no listed
    // buffer has room.
    // `buffer` and `offset` receive where the chunk was carved.
    vidDEFRAG_CHUNK* Carve(int32_t kind, uint8_t flags, uint32_t size, void* place, d3dBUFFER*& buffer,
                           uint32_t& offset);
    template <uint32_t Alignment, class CHUNK>
    vidDEFRAG_CHUNK* Carve(int32_t kind, uint8_t flags, uint32_t size, void* place, d3dBUFFER*& buffer,
                           uint32_t& offset);
    d3dBUFFER* NewBufferFor(int32_t kind, uint8_t flags, uint32_t size);

    // The static buffers of one kind (1 or 2) and one set of creation flags.
    struct CANDIDATES {
        int32_t kind = 0;
        uint8_t flags = 0;
        std::vector<d3dBUFFER*> buffers;
    };

    d3dDRIVER* m_driver = nullptr;
    d3d9DEVICE* m_device = nullptr;
    bool m_managedStatic = false;
    uint32_t m_frameCounter = 0;
    std::vector<CANDIDATES> m_candidates;
    // A list of m_candidates last found, by kind parity; forgotten whenever
    // m_candidates changes.
    struct RECENT {
        std::vector<d3dBUFFER*>* list = nullptr;
        int32_t kind = 0;
        uint8_t flags = 0;
    };
    RECENT m_recent[2];
    // How many of m_buffers are filed in m_candidates (the list only grows
    // until ReleaseAll empties both).
    size_t m_filed = 0;
};
