// GUI render targets: in-world screens (monitors, panels, name plates that
// show a user-interface movie on a surface of the level) drawn into small
// render textures once a frame, which the surface's material samples.
//
// A fixed pool of twelve 128 x 128 render textures ("Render GUI 0" ..
// "Render GUI 11") is lent, frame by frame, to the registered screens that
// were queued as visible, so any number of screens (at most ten registered)
// share twelve textures. A screen seen by several views is rendered once,
// in the first of them, and keeps its texture until after the last of
// them; a texture whose screens' views are all done is lent again to a
// screen of a later view.
//
// gsrSetNodeTexture puts a texture into a node's render data as its base
// texture (every part's object record) and answers the texture of the
// node material's base layer (the first layer of kind "base" of its first
// part), which the screen keeps to put back at the end of the frame.
//
// Registration and queueing may come from render-preparation jobs on other
// threads; the frame operations run on the render thread inside
// "render_frame". Every operation takes the singleton's recursive lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/os/os_lock.h"
#include "engine/video/txm_texture.h"

class m3dOBJECT;
class vidDRIVER;

// Kind flag of a node registered as a GUI screen: the object library queues
// such a node (gsrGUI_TARGETS::QueueScreen) whenever it draws it.
inline constexpr uint32_t gsrNODE_GUI_SCREEN = 0x80000000u;

// Puts texture (null clears it) into the node's render data as its base
// texture, until the node's records are next built (they are filled again
// from the material); answers the node material's base-layer texture, or
// null when the node has no render data or its material no base layer.
txmTEXTURE* gsrSetNodeTexture(m3dOBJECT* node, txmTEXTURE* texture);

class gsrGUI_TARGETS {
public:
    static constexpr int32_t MAX_SCREENS = 10;
    static constexpr int32_t POOL_SIZE = 12;
    static constexpr int32_t TEXTURE_SIDE = 128;
    static constexpr uint32_t TEXTURE_FLAGS = 736;   // render texture, generated, kept, sRGB

    // Makes the singleton (its pool from the texture manager; without one
    // the pool stays empty) unless it exists; true.
    static bool Create();
    // Deletes the singleton, releasing every reference it holds.
    static void Destroy();
    // Null before Create.
    static gsrGUI_TARGETS* Get();

    // Registers the node showing the user-interface screen of the handle at
    // the wanted size and sets gsrNODE_GUI_SCREEN in its flags. False, the
    // node unchanged, when ten nodes are registered or its material has no
    // base-layer texture. A registered node answers true again.
    bool AddScreen(m3dOBJECT* node, int32_t screen, int32_t width, int32_t height);
    // Clears the flag and forgets the node (out of this frame's queue too).
    void RemoveScreen(m3dOBJECT* node);
    // A registered node not queued yet this frame: its camera mask (bit i:
    // camera slot i sees it) stored and a copy appended to the frame queue.
    void QueueScreen(m3dOBJECT* node, uint64_t cameraMask);

    // Lends the pool's textures to the queued screens of views 0..views-1.
    void BeginFrame(int32_t views);
    // Renders the screens whose first view is view into their textures.
    void RenderForCamera(vidDRIVER& driver, int32_t view);
    // Puts each node's own texture back and empties the queue.
    void EndFrame();

    int32_t GetScreenCount() const { return m_screens.Count(); }
    int32_t GetQueuedCount() const { return m_queue.Count(); }
    int32_t GetPoolCount() const { return m_poolCount; }
    txmTEXTURE* GetPoolTexture(int32_t i) const;
    // The texture lent to a queued node this frame; null when none.
    txmTEXTURE* GetLentTexture(const m3dOBJECT* node) const;
    // The camera mask of a registered node; 0 when it is not registered.
    uint64_t GetCameraMask(const m3dOBJECT* node) const;

    // The pool texture closest to the wanted size among the free ones (the
    // first on a tie), marked in use; null when all are in use.
    txmTEXTURE* PickTexture(int32_t width, int32_t height);

private:
    struct SCREEN {
        txmTEXTURE_REF own;    // the node's own base texture while lent
        txmTEXTURE_REF lent;   // the pool texture lent this frame
        m3dOBJECT* node = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        uint64_t cameraMask = 0;
        int32_t screen = -1;
    };

    gsrGUI_TARGETS();
    ~gsrGUI_TARGETS();
    int32_t FindScreen(const m3dOBJECT* node) const;   // index in m_screens, -1 when absent
    int32_t FindQueued(const m3dOBJECT* node) const;   // index in m_queue, -1 when absent
    void ReleaseTexture(const txmTEXTURE* texture);

    mutable osCRITICAL_SECTION m_lock;
    dsVECTOR<SCREEN> m_screens;   // sorted by node
    dsVECTOR<SCREEN> m_queue;
    txmTEXTURE_REF m_pool[POOL_SIZE];
    int32_t m_poolCount = 0;
    uint32_t m_inUse = 0;   // bit i: pool texture i is lent
};
