// The image loading screen, UI class "ui_loading_screen" (below
// "ui_iface"): a frame that shows one texture as a 16:9 picture over the
// back buffer's full height, with the default texture in the bars left and
// right of it. Its description names the texture:
//
//     type = "ui_loading_screen"
//     texture = "boot_screen"
//
// The loading-screen thread (ui_loading_thread.h) draws it on every turn,
// right after clearing the target, under the video lock. The texture is
// taken from the texture manager by Load, on the main thread before the
// hand-over (the manager's registry is the main thread's while it loads a
// level), and held until the frame is destroyed. A texture that names
// nothing, or a frame drawn without Load, draws nothing (the cleared target
// is presented).
//
// Its Update raises no "OnUpdate()": the loading thread calls it, and the
// frame's script runs on the main thread only (Activate and Deactivate).
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/ui/ui_frame.h"
#include "engine/video/txm_texture.h"

namespace ui_new {

class UI_LOADING_SCREEN : public UI_FRAME {
public:
    // The texture name "texture" (default "").
    void Init(const psSECTION& section) override;
    // Takes the texture (once).
    void Load() override;
    void Update() override {}
    // The bars and the image through the render driver's screen quads:
    // bar = (W - (16/9) / (W/H) * W) / 2, the image from bar to W - bar.
    void Draw() override;

    const dsSTRING& GetTextureName() const { return m_textureName; }

private:
    dsSTRING m_textureName;
    txmTEXTURE_REF m_image;
};

}   // namespace ui_new
