/*
 * Shows user-interface screens on surfaces of the level by swapping a pool texture into a node's
 * draw records for one frame. A registered node is queued with its camera mask, BeginFrame plans
 * which pool texture each queued record borrows, RenderForCamera fills those textures view by
 * view, and EndFrame undoes the swap and empties the queue. The plan lets records share a texture
 * when their views do not overlap, so views must be rendered in rising order, each screen before
 * the view that samples it. Loans live only in the queue's copies, not in the registrations.
 */
#include "engine/render/gs_video_gui.h"

#include <cstdio>

#include "engine/draw/vid_ord.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/render/gsr_services.h"
#include "engine/ui/ui_manager.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"

namespace {

// The lock is a member of the object and does not cover this pointer: Create and Destroy must not
// run while another thread uses what Get answered.
gsrGUI_TARGETS* gGuiTargets = nullptr;

constexpr int32_t kScreenReserve = 10;
constexpr int32_t kVideoGuiArgb = 0;   // the texture format "ARGB8888"

// Bits of the cameras below view and of the cameras view+1..views-1.
uint64_t BitsBelow(int32_t view) { return view >= 64 ? ~uint64_t(0) : (uint64_t(1) << view) - 1; }
// For view 1 of 4 this is 1111 & ~0011 = 1100: cameras 2 and 3 are still to come. BitsBelow
// answers all ones from 64 on because a shift by the full width of the type is undefined.
uint64_t BitsAbove(int32_t view, int32_t views) { return BitsBelow(views) & ~BitsBelow(view + 1); }
bool Sees(uint64_t mask, int32_t view) { return view >= 0 && view < 64 && (mask >> view) & 1; }

// The first camera of the mask, -1 for none.
int32_t FirstCamera(uint64_t mask)
{
    for (int32_t i = 0; i < 64; ++i)
        if ((mask >> i) & 1)
            return i;
    return -1;
}

}   // namespace

// The answer is read from the material, not from the draw records, so it is the node's own texture
// even while the records hold a lent one. Passing that answer to a second call undoes the first.
txmTEXTURE* gsrSetNodeTexture(m3dOBJECT* node, txmTEXTURE* texture)
{
    vidORD* ord = node ? vidORD::Of(node) : nullptr;
    if (!ord)
        return nullptr;
    for (int32_t i = 0; i < ord->partCount; ++i)
        if (vidORD_PART* part = ord->GetPart(i)) {
            part->drawRecord.mtl.base.tex.Assign(texture);
            // Written outside the record build: its next build fills the
            // record again from the material.
            part->keys.RecordWritten();
        }
    const m3dGEOM_PARTS* parts = node->GetParts();
    if (!parts || parts->count == 0 || !parts->items[0])
        return nullptr;
    vidMTL_LAYER* base = parts->items[0]->layers.FindByKind(vidMTL_BASE);
    return base ? base->texture[0] : nullptr;
}

bool gsrGUI_TARGETS::Create()
{
    if (!gGuiTargets)
        gGuiTargets = new gsrGUI_TARGETS();
    return true;
}

void gsrGUI_TARGETS::Destroy()
{
    delete gGuiTargets;
    gGuiTargets = nullptr;
}

gsrGUI_TARGETS* gsrGUI_TARGETS::Get() { return gGuiTargets; }

gsrGUI_TARGETS::gsrGUI_TARGETS()
{
    m_screens.Reserve(kScreenReserve);
    m_queue.Reserve(kScreenReserve);
    txmMANAGER* textures = txmGetManager();
    if (!textures)
        return;
    // The pool is filled without gaps and stops at the first texture that cannot be had, so
    // indices 0 to m_poolCount - 1 hold a texture and PickTexture needs no null test. A texture
    // the manager already knows by that name is taken as it is.
    for (int32_t i = 0; i < POOL_SIZE; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Render GUI %i", int(i));
        txmTEXTURE* texture = textures->FindTexture(name);
        if (!texture) {
            texture = textures->GetTexture(name, TEXTURE_FLAGS, true);
            if (texture && !texture->Create(TEXTURE_SIDE, TEXTURE_SIDE, 1, kVideoGuiArgb, 1, 1))
                texture = nullptr;
        }
        if (!texture)
            break;
        m_pool[m_poolCount++].Assign(texture);
    }
}

gsrGUI_TARGETS::~gsrGUI_TARGETS()
{
    EndFrame();
    for (SCREEN& screen : m_screens)
        if (screen.node)
            screen.node->flags &= ~gsrNODE_GUI_SCREEN;
}

txmTEXTURE* gsrGUI_TARGETS::GetPoolTexture(int32_t i) const
{
    return i >= 0 && i < m_poolCount ? m_pool[i].Get() : nullptr;
}

int32_t gsrGUI_TARGETS::FindScreen(const m3dOBJECT* node) const
{
    for (int32_t i = 0; i < m_screens.Count(); ++i)
        if (m_screens[i].node == node)
            return i;
    return -1;
}

int32_t gsrGUI_TARGETS::FindQueued(const m3dOBJECT* node) const
{
    for (int32_t i = 0; i < m_queue.Count(); ++i)
        if (m_queue[i].node == node)
            return i;
    return -1;
}

bool gsrGUI_TARGETS::AddScreen(m3dOBJECT* node, int32_t screen, int32_t width, int32_t height)
{
    dsLOCK_GUARD guard(&m_lock);
    if (!node)
        return false;
    if (FindScreen(node) >= 0)
        return true;
    if (m_screens.Count() >= MAX_SCREENS)
        return false;
    const m3dGEOM_PARTS* parts = node->GetParts();
    vidMTL_LAYER* base =
        parts && parts->count > 0 && parts->items[0] ? parts->items[0]->layers.FindByKind(vidMTL_BASE) : nullptr;
    if (!base || !base->texture[0])
        return false;
    SCREEN record;
    record.node = node;
    record.width = width;
    record.height = height;
    record.screen = screen;
    int32_t at = 0;
    while (at < m_screens.Count() && m_screens[at].node < node)
        ++at;
    if (!m_screens.Insert(at, record))
        return false;
    node->flags |= gsrNODE_GUI_SCREEN;
    return true;
}

void gsrGUI_TARGETS::RemoveScreen(m3dOBJECT* node)
{
    dsLOCK_GUARD guard(&m_lock);
    const int32_t at = FindScreen(node);
    if (at < 0)
        return;
    node->flags &= ~gsrNODE_GUI_SCREEN;
    const int32_t queued = FindQueued(node);
    // A screen removed in mid-frame has to give its loan back here, because EndFrame will no
    // longer find its record.
    if (queued >= 0) {
        SCREEN& record = m_queue[queued];
        if (record.lent) {
            gsrSetNodeTexture(node, record.own.Get());
            ReleaseTexture(record.lent.Get());
        }
        m_queue.Erase(queued);
    }
    m_screens.Erase(at);
}

void gsrGUI_TARGETS::QueueScreen(m3dOBJECT* node, uint64_t cameraMask)
{
    dsLOCK_GUARD guard(&m_lock);
    const int32_t at = FindScreen(node);
    if (at < 0 || FindQueued(node) >= 0)
        return;
    // The mask is also kept in the registration, where GetCameraMask can read it after the queue
    // is emptied. The first call of a frame counts: a later one with another mask returns above.
    m_screens[at].cameraMask = cameraMask;
    m_queue.Push(m_screens[at]);
}

txmTEXTURE* gsrGUI_TARGETS::PickTexture(int32_t width, int32_t height)
{
    dsLOCK_GUARD guard(&m_lock);
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (int32_t i = 0; i < m_poolCount; ++i) {
        if ((m_inUse >> i) & 1)
            continue;
        const int64_t dw = int64_t(width) - m_pool[i]->GetWidth();
        const int64_t dh = int64_t(height) - m_pool[i]->GetHeight();
        // Squared distance in 64 bits, which the products of large sizes need. A wanted 256 x 128
        // against a 128 x 128 texture gives 0 + 128 * 128 = 16384.
        const int64_t distance = dh * dh + dw * dw;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return nullptr;
    m_inUse |= 1u << best;
    return m_pool[best].Get();
}

void gsrGUI_TARGETS::ReleaseTexture(const txmTEXTURE* texture)
{
    for (int32_t i = 0; i < m_poolCount; ++i)
        if (m_pool[i].Get() == texture)
            m_inUse &= ~(1u << i);
}

void gsrGUI_TARGETS::BeginFrame(int32_t views)
{
    dsLOCK_GUARD guard(&m_lock);
    m_inUse = 0;
    for (int32_t i = 0; i < views && i < 64; ++i) {
        for (SCREEN& record : m_queue) {
            // Lends only in the record's first view. A screen that finds no free texture there is
            // not tried again in later views and keeps its own texture for the frame.
            if (!Sees(record.cameraMask, i) || (record.cameraMask & BitsBelow(i)) || record.lent)
                continue;
            if (txmTEXTURE* texture = PickTexture(record.width, record.height)) {
                record.lent.Assign(texture);
                record.own.Assign(gsrSetNodeTexture(record.node, texture));
            }
        }
        // Frees the texture after the record's last view but leaves record.lent set, since
        // RenderForCamera and EndFrame still need it. With three views, records of mask 001 and
        // mask 110 can both get texture 0: it is free again after view 0, lent anew in view 1 and
        // freed after view 2.
        for (SCREEN& record : m_queue)
            if (Sees(record.cameraMask, i) && !(record.cameraMask & BitsAbove(i, views)) && record.lent)
                ReleaseTexture(record.lent.Get());
    }
}

void gsrGUI_TARGETS::RenderForCamera(vidDRIVER& driver, int32_t view)
{
    dsLOCK_GUARD guard(&m_lock);
    for (SCREEN& record : m_queue) {
        if (FirstCamera(record.cameraMask) != view || !record.lent)
            continue;
        txmTEXTURE* texture = record.lent.Get();
        driver.PushRenderTargets();
        driver.SetTargets(texture, nullptr, 0);
        // Colour only: the screen's texture is drawn without a depth and
        // stencil surface, and a clear that asks for stencil there is
        // refused whole.
        vidCLEAR_RECORD clear;
        clear.color[3] = 1.0f;
        driver.Clear(vidCLEAR_TARGET, clear);
        if (ui_new::UI_MANAGER* ui = ui_new::UI_GetManager()) {
            // The size is the lent texture's, not the one asked for in AddScreen, so the viewport
            // matches the real target.
            const ui_new::UI_SIZE size{static_cast<float>(texture->GetWidth()),
                                       static_cast<float>(texture->GetHeight())};
            ui->SetIngameFrameViewport(size, record.screen);
            ui->DrawIngameFrame(record.screen);
        }
        gsrTraceTarget("gui_screen", view, texture);
        driver.PopRenderTargets();
    }
}

void gsrGUI_TARGETS::EndFrame()
{
    dsLOCK_GUARD guard(&m_lock);
    for (SCREEN& record : m_queue) {
        if (!record.lent)
            continue;
        gsrSetNodeTexture(record.node, record.own.Get());
        record.own.Release();
        record.lent.Release();
    }
    m_queue.Clear();
}

txmTEXTURE* gsrGUI_TARGETS::GetLentTexture(const m3dOBJECT* node) const
{
    dsLOCK_GUARD guard(&m_lock);
    const int32_t at = FindQueued(node);
    return at >= 0 ? m_queue[at].lent.Get() : nullptr;
}

uint64_t gsrGUI_TARGETS::GetCameraMask(const m3dOBJECT* node) const
{
    dsLOCK_GUARD guard(&m_lock);
    const int32_t at = FindScreen(node);
    return at >= 0 ? m_screens[at].cameraMask : 0;
}
