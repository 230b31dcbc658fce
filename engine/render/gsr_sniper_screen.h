// The scope view: a weapon scope's display showing a magnified live picture
// of what the camera looks at. gsrSNIPER_SCREEN renders, for each camera
// slot that asked for it, the centre of that slot's frame into the one
// 256 x 128 texture "SNIPER_SCREEN" with a green monitor look, and swaps
// that texture onto the registered nodes while they draw.
//
// Drawing a registered node (MarkVisible, from the object submission)
// requests the view for the slots that saw it; the next camera pass of such
// a slot renders it (RenderCamera), so a node shows the view its camera
// drew in the previous frame. ApplyTextures runs before the cameras of a
// frame, RestoreTextures after them.
//
// The lock guards the entries and the request flags: render jobs mark nodes
// while the main thread registers them. The drawing itself needs no lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/os/os_lock.h"
#include "engine/video/txm_texture.h"

class m3dOBJECT;
class vidDRIVER;

// Kind flag of a node registered as a scope screen.
inline constexpr uint32_t gsrNODE_SCOPE_SCREEN = 0x40000000u;

// Where the scope view of a W x H frame comes from: a crop of e x f pixels
// (the central tenth, the height scaled by the aspect ratio d of the frame
// against the scope texture) sampled over u0..u1, v0..v1, clamped to the
// temporary target's size.
struct gsrSCOPE_CROP {
    float aspect = 0.0f;   // d
    int32_t width = 0;     // e
    int32_t height = 0;    // f
    float u0 = 0.0f, u1 = 0.0f;
    float v0 = 0.0f, v1 = 0.0f;
};
// The crop of a frameWidth x frameHeight frame for a scopeWidth x
// scopeHeight texture through a tmpWidth x tmpHeight temporary; all sizes
// positive.
gsrSCOPE_CROP gsrScopeCrop(int32_t frameWidth, int32_t frameHeight, int32_t scopeWidth, int32_t scopeHeight,
                           int32_t tmpWidth, int32_t tmpHeight);

class gsrSNIPER_SCREEN {
public:
    static constexpr int32_t TEXTURE_WIDTH = 256;
    static constexpr int32_t TEXTURE_HEIGHT = 128;
    static constexpr int32_t SLOTS = 2;
    static constexpr int32_t PASS = 23;   // render-driver pass; mode 6 crops, mode 7 fills the scope texture
    // The three scope colours (RGBA, 0..1), constant vectors of the pass.
    static const float COLOURS[3][4];

    // Makes the singleton and its scope texture (none without a texture
    // manager) unless it exists; true.
    static bool Create();
    static void Destroy();
    static gsrSNIPER_SCREEN* Get();

    // True when registered now or before; false, the node unchanged, when
    // its material has no base-layer texture.
    bool Register(m3dOBJECT* node);
    void Unregister(m3dOBJECT* node);
    // A registered node drawn for the cameras of the mask: seen this frame,
    // and slots 0 and 1 of the mask request the view.
    void MarkVisible(m3dOBJECT* node, uint64_t cameraMask);
    // Renders the scope view of slot from the frame image when the slot
    // asked for it (and clears the request).
    void RenderCamera(vidDRIVER& driver, int32_t slot, txmTEXTURE* frame);
    // The scope texture onto every node seen this frame.
    void ApplyTextures();
    // The nodes' own textures back; every seen flag cleared.
    void RestoreTextures();

    txmTEXTURE* GetTexture() const { return m_texture.Get(); }
    int32_t GetCount() const { return m_entries.Count(); }
    bool IsRequested(int32_t slot) const;
    // The crop of the last scope view rendered, and how many were rendered.
    const gsrSCOPE_CROP& GetLastCrop() const { return m_lastCrop; }
    int32_t GetRenderCount() const { return m_renderCount; }

private:
    struct ENTRY {
        m3dOBJECT* node = nullptr;
        txmTEXTURE_REF saved;
        bool seen = false;
    };

    gsrSNIPER_SCREEN();
    ~gsrSNIPER_SCREEN();
    int32_t Find(const m3dOBJECT* node) const;

    mutable osCRITICAL_SECTION m_lock;
    dsVECTOR<ENTRY> m_entries;
    txmTEXTURE_REF m_texture;
    bool m_requested[SLOTS] = {};
    gsrSCOPE_CROP m_lastCrop;
    int32_t m_renderCount = 0;
};
