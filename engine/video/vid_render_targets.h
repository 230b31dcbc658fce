// The render-target table of the texture manager.
//
// Screen-sized render-target textures that passes borrow for intermediate
// images (post-processing, light buffers, down-sampled depth) and the
// back-buffer pool of the video driver front end (vid_driver.h). The table
// has 25 entries; CreateRenderTargets fills the first 19 with textures
// created by name through the manager (sized from the screen), the rest
// stay empty. A borrower acquires a free target of a kind
// (TXM_RTMGR_* mask), draws into it and releases it; nothing releases a
// target on its own.
//
// Kind matching: TXM_RTMGR_REMAPPED_TARGET is ignored. A request with
// TXM_RTMGR_UNSHARED takes only an entry of exactly its kind; a request
// without it takes the first free entry whose kind without
// TXM_RTMGR_UNSHARED equals it, so a shared request falls back on the
// unshared targets once the shared ones are lent out.
//
// Device resets: the targets live in the device's default pool, so the
// manager's ReleaseDeviceObjects releases their device objects before a
// reset and RestoreDeviceObjects re-creates them after it; the texture
// objects, names and references stay. Other textures are left to their
// own ReleaseDeviceObject (managed textures survive a reset).
//
// Threads: the table takes no lock of its own. While a video driver runs,
// acquiring and releasing are done only on the thread holding the video
// lock; a call from another thread is refused (no target, nothing
// changed) and reported on the debug output.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/video/txm_texture.h"

class txmMANAGER;

// Render-target kinds, a 32-bit mask.
inline constexpr uint32_t TXM_RTMGR_FULLSCREEN_TARGET = 0x1;
inline constexpr uint32_t TXM_RTMGR_HALFSCREEN_TARGET = 0x2;
inline constexpr uint32_t TXM_RTMGR_QUATERSCREEN_TARGET = 0x4;
inline constexpr uint32_t TXM_RTMGR_DOUBLESCREEN_TARGET = 0x8;
inline constexpr uint32_t TXM_RTMGR_UNSHARED = 0x10;
inline constexpr uint32_t TXM_RTMGR_ARGB_16F = 0x20;
inline constexpr uint32_t TXM_RTMGR_ARGB_16 = 0x40;
inline constexpr uint32_t TXM_RTMGR_DEPTH = 0x80;
inline constexpr uint32_t TXM_RTMGR_SPLITSCREEN_TARGET = 0x100;
inline constexpr uint32_t TXM_RTMGR_REMAPPED_TARGET = 0x200;   // ignored when acquiring
inline constexpr uint32_t TXM_RTMGR_NONSPLITSCREEN_TARGET = 0x400;
inline constexpr uint32_t TXM_RTMGR_SYSTEM_MEMORY = 0x800;
inline constexpr uint32_t TXM_RTMGR_DEPTH_D24 = 0x2000;

// The depth targets' pass-through flags (the texture's flags2).
inline constexpr uint32_t txmRT_DEPTH_FLAGS2 = 0x48;

class txmRENDER_TARGET_TABLE {
public:
    static constexpr int32_t kEntryCount = 25;
    // The rows CreateRenderTargets fills (the rest stay empty).
    static constexpr int32_t kCreatedCount = 19;

    struct ENTRY {
        txmTEXTURE_REF target;   // null for an empty entry
        uint32_t kind = 0;
        uint32_t inUse = 0;   // non-zero while lent out
        dsSTRING user;        // the current borrower; empty when free
        // Stamps, unique over the process: the entry's latest lending (or
        // loss of contents: creation, a device reset, Clear) and the one
        // before it. A borrower that kept the stamp of its own lending
        // knows, when lendBefore equals it on its next Acquire, that nobody
        // else drew into the target meanwhile and its pixels are still
        // the ones it left.
        uint64_t lend = 0;
        uint64_t lendBefore = 0;
    };

    // Fills the table from its rows through manager: each texture got by
    // name (created when missing) with its flags, created with the screen's
    // size, one level and its format, its kind stored and the entry freed.
    // With zSampleFloat the depth rows are R32F colour targets (format 48),
    // else depth-stencil textures (format 45). Answers 1.
    int32_t Create(txmMANAGER& manager, bool zSampleFloat);
    // A free target of kind, lent to user; null when none is free or the
    // caller does not hold the video lock of a running driver.
    txmTEXTURE* Acquire(uint32_t kind, const char* user);
    // Frees the first entry holding texture; an unlisted texture (or null)
    // changes nothing.
    void Release(txmTEXTURE* texture);
    // The first target of kind, lent out or not: an exact kind first, then
    // (for a shared kind) one whose kind without TXM_RTMGR_UNSHARED equals
    // it. Null when none.
    txmTEXTURE* Find(uint32_t kind) const;

    const ENTRY& GetEntry(int32_t index) const { return m_entries[index]; }
    // The full-screen float depth target "__DRV_REND_R_F32__" (R32F, one
    // level, kept), made by Create beside the rows and never lent: the
    // driver hands it to the passes as the scene's depth read back as a
    // float. Null before Create and after Clear.
    txmTEXTURE* GetFloatTarget() const { return m_floatTarget.Get(); }
    // The entry index of texture; -1 when it is not in the table.
    int32_t IndexOf(const txmTEXTURE* texture) const;
    // Empties every entry (before the manager's textures go).
    void Clear();
    // Every entry's contents undefined (the device objects released for a
    // reset): each takes a new lending stamp.
    void MarkContentsLost();

private:
    ENTRY m_entries[kEntryCount];
    txmTEXTURE_REF m_floatTarget;
};

// True when the calling thread may lend targets: it holds the video lock,
// or no video driver runs.
bool txmMayLendRenderTargets();

// Has the texture manager create its render targets again, as after a
// display mode change; false when there is no manager.
bool vidRebuildRenderTargets();
