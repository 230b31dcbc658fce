/*
 * Swaps one shared scope texture onto registered scene nodes and fills it from a camera's frame
 * with two screen passes. MarkVisible leaves two marks: the node's seen flag, which ApplyTextures
 * reads, and a request per camera slot, which RenderCamera consumes. ApplyTextures keeps the
 * texture it replaces and RestoreTextures puts it back, so the two work as a pair around the
 * draws.
 */
#include "engine/render/gsr_sniper_screen.h"

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/render/gs_video_gui.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/render/gsr_services.h"
#include "engine/video/txm_desc.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_render_targets.h"

namespace {

gsrSNIPER_SCREEN* gSniperScreen = nullptr;

constexpr int32_t kEntryReserve = 8;
constexpr int32_t kSniperScreenArgb = 0;   // the texture format "ARGB8888"
constexpr int32_t kModeCrop = 6;
constexpr int32_t kModeFill = 7;

// Looks at the first geometry part only: a base texture on a later part does not count.
bool HasBaseTexture(const m3dOBJECT* node)
{
    const m3dGEOM_PARTS* parts = node->GetParts();
    if (!parts || parts->count == 0 || !parts->items[0])
        return false;
    const vidMTL_LAYER* base = parts->items[0]->layers.FindByKind(vidMTL_BASE);
    return base && base->texture[0];
}

}   // namespace

const float gsrSNIPER_SCREEN::COLOURS[3][4] = {
    {102 / 255.0f, 145 / 255.0f, 84 / 255.0f, 1.0f},
    {71 / 255.0f, 109 / 255.0f, 48 / 255.0f, 1.0f},
    {15 / 255.0f, 28 / 255.0f, 13 / 255.0f, 1.0f},
};

gsrSCOPE_CROP gsrScopeCrop(int32_t frameWidth, int32_t frameHeight, int32_t scopeWidth, int32_t scopeHeight,
                           int32_t tmpWidth, int32_t tmpHeight)
{
    gsrSCOPE_CROP crop;
    // An empty size gives the all-zero crop and keeps the divisions below away from a zero
    // divisor.
    if (frameWidth <= 0 || frameHeight <= 0 || scopeWidth <= 0 || scopeHeight <= 0)
        return crop;
    // For a 1024 x 768 frame and the 256 x 128 texture, d is 1.333 / 2 = 0.667. The crop is then
    // 102 x 51 pixels, fractions cut off, which has the texture's 2:1 shape, and v runs from about
    // 0.464 to 0.530.
    const float d = (float(frameWidth) / float(frameHeight)) / (float(scopeWidth) / float(scopeHeight));
    crop.aspect = d;
    crop.width = int32_t(float(frameWidth) * 0.1f);
    crop.height = int32_t(float(frameHeight) * d * 0.1f);
    // The clamp lowers the pixel size only; the sampled u and v ranges stay as they are.
    if (tmpWidth < crop.width)
        crop.width = tmpWidth;
    if (tmpHeight < crop.height)
        crop.height = tmpHeight;
    crop.u0 = 0.45f;
    crop.u1 = 0.55f;
    crop.v0 = 0.497f - 0.05f * d;
    crop.v1 = 0.497f + 0.05f * d;
    return crop;
}

bool gsrSNIPER_SCREEN::Create()
{
    if (!gSniperScreen)
        gSniperScreen = new gsrSNIPER_SCREEN();
    return true;
}

void gsrSNIPER_SCREEN::Destroy()
{
    delete gSniperScreen;
    gSniperScreen = nullptr;
}

gsrSNIPER_SCREEN* gsrSNIPER_SCREEN::Get() { return gSniperScreen; }

gsrSNIPER_SCREEN::gsrSNIPER_SCREEN()
{
    m_entries.Reserve(kEntryReserve);
    txmMANAGER* textures = txmGetManager();
    if (!textures)
        return;
    txmTEXTURE* texture = textures->FindTexture("SNIPER_SCREEN");
    if (!texture) {
        texture = textures->GetTexture("SNIPER_SCREEN", gsrGUI_TARGETS::TEXTURE_FLAGS, true);
        if (texture && !texture->Create(TEXTURE_WIDTH, TEXTURE_HEIGHT, 1, kSniperScreenArgb, 1, 1))
            texture = nullptr;
    }
    // Without a texture m_texture stays empty, and RenderCamera and ApplyTextures then return
    // early.
    if (!texture)
        return;
    texture->SetAddressModes(txmADDRESS_CLAMP, txmADDRESS_CLAMP);
    m_texture.Assign(texture);
}

// Entries hold plain node pointers that are written through here, so a node has to be unregistered
// before it is deleted.
gsrSNIPER_SCREEN::~gsrSNIPER_SCREEN()
{
    RestoreTextures();
    for (ENTRY& entry : m_entries)
        entry.node->flags &= ~gsrNODE_SCOPE_SCREEN;
}

// Callers hold the lock, and keep it while they use the index, since Erase can move entries. A
// null or unknown node gives -1.
int32_t gsrSNIPER_SCREEN::Find(const m3dOBJECT* node) const
{
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].node == node)
            return i;
    return -1;
}

bool gsrSNIPER_SCREEN::Register(m3dOBJECT* node)
{
    dsLOCK_GUARD guard(&m_lock);
    if (!node)
        return false;
    if (Find(node) >= 0)
        return true;
    if (!HasBaseTexture(node))
        return false;
    ENTRY entry;
    entry.node = node;
    // The flag is set only once the entry is in the list, so a failed push leaves the node
    // unchanged.
    if (m_entries.Push(entry) < 0)
        return false;
    node->flags |= gsrNODE_SCOPE_SCREEN;
    return true;
}

void gsrSNIPER_SCREEN::Unregister(m3dOBJECT* node)
{
    dsLOCK_GUARD guard(&m_lock);
    const int32_t at = Find(node);
    if (at < 0)
        return;
    ENTRY& entry = m_entries[at];
    // A node can leave between ApplyTextures and RestoreTextures. Its own texture goes back now,
    // because erasing the entry drops the saved reference.
    if (entry.saved)
        gsrSetNodeTexture(node, entry.saved.Get());
    node->flags &= ~gsrNODE_SCOPE_SCREEN;
    m_entries.Erase(at);
}

void gsrSNIPER_SCREEN::MarkVisible(m3dOBJECT* node, uint64_t cameraMask)
{
    dsLOCK_GUARD guard(&m_lock);
    const int32_t at = Find(node);
    if (at < 0)
        return;
    m_entries[at].seen = true;
    // Bits from SLOTS upwards are ignored: mask 5 (bits 0 and 2) requests slot 0 only. The node
    // counts as seen whatever the mask holds.
    for (int32_t slot = 0; slot < SLOTS; ++slot)
        if ((cameraMask >> slot) & 1)
            m_requested[slot] = true;
}

bool gsrSNIPER_SCREEN::IsRequested(int32_t slot) const
{
    dsLOCK_GUARD guard(&m_lock);
    return slot >= 0 && slot < SLOTS && m_requested[slot];
}

void gsrSNIPER_SCREEN::RenderCamera(vidDRIVER& driver, int32_t slot, txmTEXTURE* frame)
{
    txmTEXTURE* scope = m_texture.Get();
    if (!scope || !frame || slot < 0 || slot >= SLOTS)
        return;
    {
        // The lock covers just the test and the clearing, so marking nodes need not wait for the
        // drawing. A mark that comes later sets the request again for another pass.
        dsLOCK_GUARD guard(&m_lock);
        if (!m_requested[slot])
            return;
        m_requested[slot] = false;
    }
    txmMANAGER* textures = txmGetManager();
    txmTEXTURE* tmp =
        textures ? textures->AcquireScratchTarget(TXM_RTMGR_QUATERSCREEN_TARGET, "SNIPER_SCREEN_TMP") : nullptr;
    // The request is already used up here, so the scope texture keeps its former picture until a
    // node is marked again.
    if (!tmp)
        return;
    const gsrSCOPE_CROP crop = gsrScopeCrop(frame->GetWidth(), frame->GetHeight(), scope->GetWidth(),
                                            scope->GetHeight(), tmp->GetWidth(), tmp->GetHeight());
    driver.PushRenderTargets();
    driver.SetTargets(tmp, nullptr, 0);
    gsrDrawScreenPass(driver, PASS, kModeCrop);
    driver.SetTargets(scope, nullptr, 0);
    gsrDrawScreenPass(driver, PASS, kModeFill);
    gsrTraceTarget("scope_view", slot, scope);
    textures->ReleaseScratchTarget(tmp);
    driver.PopRenderTargets();
    m_lastCrop = crop;
    ++m_renderCount;
}

void gsrSNIPER_SCREEN::ApplyTextures()
{
    dsLOCK_GUARD guard(&m_lock);
    txmTEXTURE* scope = m_texture.Get();
    if (!scope)
        return;
    for (ENTRY& entry : m_entries) {
        if (!entry.seen)
            continue;
        txmTEXTURE* previous = gsrSetNodeTexture(entry.node, scope);
        // Saved only once: a second call before RestoreTextures gets the scope texture itself as
        // the previous one, and storing that would lose the node's own.
        if (!entry.saved)
            entry.saved.Assign(previous);
    }
}

void gsrSNIPER_SCREEN::RestoreTextures()
{
    dsLOCK_GUARD guard(&m_lock);
    for (ENTRY& entry : m_entries) {
        if (entry.saved) {
            gsrSetNodeTexture(entry.node, entry.saved.Get());
            // Emptying the reference lets the next ApplyTextures save whatever texture the node
            // has by then.
            entry.saved.Release();
        }
        entry.seen = false;
    }
}
