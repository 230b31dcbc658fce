#include "engine/video/vid_render_targets.h"

#include <cstdio>

#include "engine/os/os_crash.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"

namespace {

// Texture flags of the rows: kept and generated (0xC0), split-aware
// (0x10), the 8-bit colour targets sRGB (0x20), render target 0x200 or
// depth target 0x400, and the size (0x1 full, 0x2 half, 0x4 quarter, 0x8
// double height).
constexpr uint32_t kDepthColour = 0x2C0;    // depth read as an R32F colour target
constexpr uint32_t kDepthStencil = 0x4C0;   // a depth-stencil texture
constexpr int32_t kFormatR32F = 48;
constexpr int32_t kFormatD24S8 = 45;
// The float depth target: kept, generated, a full-screen colour target.
constexpr const char* kFloatTargetName = "__DRV_REND_R_F32__";
constexpr uint32_t kFloatTargetFlags = 0x2C1;

struct ROW {
    const char* name;
    uint32_t flags;   // for a depth row only the size bits and 0x10
    int32_t format;   // -1: the depth format
    uint32_t kind;
    bool depth;
};

// clang-format off
constexpr ROW kRows[txmRENDER_TARGET_TABLE::kCreatedCount] = {
    {"__DOUBLE_8888_00__",   0x2F8, 0,  0x8,  false},
    {"__FULL_8888_00__",     0x2F1, 0,  0x1,  false},
    {"__FULL_8888_LB_DIF__", 0x2F1, 0,  0x1,  false},
    {"__FULL_8888_LB_DIR__", 0x2F1, 0,  0x1,  false},
    {"__FULL_8888_02__",     0x2F1, 0,  0x11, false},
    {"__FULL_8888_03__",     0x2F1, 0,  0x11, false},
    {"__HALF_F16_00__",      0x2D2, 39, 0x22, false},
    {"__FULL_F16_00__",      0x2D1, 39, 0x21, false},
    {"__HALF_8888_00__",     0x2F2, 0,  0x2,  false},
    {"__HALF_8888_01__",     0x2F2, 0,  0x2,  false},
    {"__HALF_8888_03__",     0x2F2, 0,  0x2,  false},
    {"__HALF_DEPTH_00__",    0x12,  -1, 0x82, true},
    {"__QUATER_DEPTH_00__",  0x14,  -1, 0x84, true},
    {"__QUATER_DEPTH_01__",  0x14,  -1, 0x84, true},
    {"__QUATER_DEPTH_02__",  0x14,  -1, 0x84, true},
    {"__QUATER_8888_00__",   0x2F4, 0,  0x14, false},
    {"__QUATER_8888_01__",   0x2F4, 0,  0x14, false},
    {"__QUATER_8888_02__",   0x2F4, 0,  0x14, false},
    {"__FULL_DEPTH_00__",    0x11,  -1, 0x81, true},
};
// clang-format on

// Refuses (and reports) a lending call from a thread that does not hold
// the video lock.
bool MayLend(const char* what)
{
    if (txmMayLendRenderTargets())
        return true;
    char line[128];
    snprintf(line, sizeof line, "render targets: %s refused: the video lock is not held by this thread\n", what);
    osDebugPrint(line);
    return false;
}

// The last lending stamp handed out; never reused, so that a stamp kept
// by a borrower cannot match a later table's entry.
uint64_t gLastLend = 0;

void NewLend(txmRENDER_TARGET_TABLE::ENTRY& entry)
{
    entry.lendBefore = entry.lend;
    entry.lend = ++gLastLend;
}

}   // namespace

bool txmMayLendRenderTargets() { return !vidGetDriver() || vidDRIVER::HoldsVideoLock(); }

int32_t txmRENDER_TARGET_TABLE::Create(txmMANAGER& manager, bool zSampleFloat)
{
    for (int32_t i = 0; i < kCreatedCount; ++i) {
        const ROW& row = kRows[i];
        uint32_t flags = row.flags;
        int32_t format = row.format;
        if (row.depth) {
            flags |= zSampleFloat ? kDepthColour : kDepthStencil;
            format = zSampleFloat ? kFormatR32F : kFormatD24S8;
        }
        // Generated textures are made on request, so a missing name is
        // created here.
        txmTEXTURE* texture = manager.GetTexture(row.name, flags, false);
        ENTRY& entry = m_entries[i];
        entry.target.Assign(texture);
        if (texture) {
            // Width and height 0: the size comes from the screen.
            texture->Create(0, 0, 1, format, 1, 1);
            if (row.depth)
                texture->flags2 |= txmRT_DEPTH_FLAGS2;
        }
        entry.kind = row.kind;
        entry.inUse = 0;
        entry.user = "";
        NewLend(entry);
    }
    txmTEXTURE* floatTarget = manager.GetTexture(kFloatTargetName, kFloatTargetFlags, false);
    m_floatTarget.Assign(floatTarget);
    if (floatTarget)
        floatTarget->Create(0, 0, 1, kFormatR32F, 1, 1);
    return 1;
}

txmTEXTURE* txmRENDER_TARGET_TABLE::Acquire(uint32_t kind, const char* user)
{
    if (!MayLend("acquire"))
        return nullptr;
    kind &= ~TXM_RTMGR_REMAPPED_TARGET;
    const bool unshared = (kind & TXM_RTMGR_UNSHARED) != 0;
    for (ENTRY& entry : m_entries) {
        if (entry.inUse || !entry.target)
            continue;
        const uint32_t entryKind = unshared ? entry.kind : entry.kind & ~TXM_RTMGR_UNSHARED;
        if (entryKind != kind)
            continue;
        entry.inUse = 1;
        entry.user = user ? user : "";
        NewLend(entry);
        return entry.target.Get();
    }
    return nullptr;
}

void txmRENDER_TARGET_TABLE::Release(txmTEXTURE* texture)
{
    if (!texture || !MayLend("release"))
        return;
    const int32_t index = IndexOf(texture);
    if (index < 0)
        return;
    m_entries[index].inUse = 0;
    m_entries[index].user = "";
}

txmTEXTURE* txmRENDER_TARGET_TABLE::Find(uint32_t kind) const
{
    for (const ENTRY& entry : m_entries) {
        if (entry.target && entry.kind == kind)
            return entry.target.Get();
    }
    if (kind & TXM_RTMGR_UNSHARED)
        return nullptr;
    for (const ENTRY& entry : m_entries) {
        if (entry.target && (entry.kind & ~TXM_RTMGR_UNSHARED) == kind)
            return entry.target.Get();
    }
    return nullptr;
}

int32_t txmRENDER_TARGET_TABLE::IndexOf(const txmTEXTURE* texture) const
{
    if (!texture)
        return -1;
    for (int32_t i = 0; i < kEntryCount; ++i) {
        if (m_entries[i].target.Get() == texture)
            return i;
    }
    return -1;
}

void txmRENDER_TARGET_TABLE::Clear()
{
    for (ENTRY& entry : m_entries) {
        entry.target.Release();
        entry.kind = 0;
        entry.inUse = 0;
        entry.user = "";
        NewLend(entry);
    }
    m_floatTarget.Release();
}

void txmRENDER_TARGET_TABLE::MarkContentsLost()
{
    for (ENTRY& entry : m_entries)
        NewLend(entry);
}

// --- the manager's part -------------------------------------------------------------

txmRENDER_TARGET_TABLE& txmMANAGER::GetRenderTargets()
{
    if (!m_renderTargets)
        m_renderTargets = new txmRENDER_TARGET_TABLE;
    return *m_renderTargets;
}

int32_t txmMANAGER::CreateRenderTargets()
{
    vidDRIVER* driver = vidGetDriver();
    const bool zSampleFloat = driver && driver->GetPlatformCaps().z_sample_float != 0;
    const int32_t made = GetRenderTargets().Create(*this, zSampleFloat);
    // The driver's settings block names the float depth target: refreshed
    // now that it exists.
    if (driver && driver->GetInterface())
        driver->CopySettingsTo(driver->GetInterface());
    return made;
}

bool vidRebuildRenderTargets()
{
    txmMANAGER* manager = txmGetManager();
    if (!manager)
        return false;
    manager->CreateRenderTargets();
    return true;
}

txmTEXTURE* txmMANAGER::AcquireRenderTarget(uint32_t kind, const char* user)
{
    return GetRenderTargets().Acquire(kind, user);
}

void txmMANAGER::ReleaseRenderTarget(txmTEXTURE* texture) { GetRenderTargets().Release(texture); }

txmTEXTURE* txmMANAGER::FindRenderTarget(uint32_t kind) { return GetRenderTargets().Find(kind); }
