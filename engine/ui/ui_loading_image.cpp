/*
 * Draws a centred 16:9 picture with a filled bar on each side, using a texture fetched beforehand.
 * Init reads the name, Load turns it into a held reference, and Draw only uses that reference, so
 * they must run in this order for anything to appear.
 */
#include "engine/ui/ui_loading_image.h"

#include "engine/draw/vid_rend_driver.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"

namespace ui_new {

void UI_LOADING_SCREEN::Init(const psSECTION& section) { m_textureName = section.GetStringDef("texture", dsSTRING()); }

void UI_LOADING_SCREEN::Load()
{
    UI_FRAME::Load();
    txmMANAGER* textures = txmGetManager();
    // A second Load keeps the texture already held; a failed fetch leaves m_image empty, so a
    // later Load tries again.
    if (!m_image && textures && !m_textureName.IsEmpty())
        m_image.Assign(textures->GetTexture(m_textureName.CStr(), 0));
}

void UI_LOADING_SCREEN::Draw()
{
    txmMANAGER* textures = txmGetManager();
    vidREND_DRIVER* render = vidGetRendDriver();
    const vidDRIVER* driver = vidGetDriver();
    const vidMODE_INFO* mode = driver ? driver->GetCurrentModeInfo() : nullptr;
    if (!textures || !render || !mode || mode->width <= 0 || mode->height <= 0 || !m_image)
        return;
    const float width = static_cast<float>(mode->width);
    const float height = static_cast<float>(mode->height);
    // Square pixels: the modes carry no pixel aspect of their own.
    const float bar = (width - (16.0f / 9.0f) / (width / height) * width) * 0.5f;
    constexpr float kDepth = 1.0f;
    constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
    txmTEXTURE* fill = textures->GetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP);
    render->DrawRect(0.0f, 0.0f, 0.0f, 0.0f, bar, height, 1.0f, 1.0f, kDepth, 0, kOpaqueWhite, fill);
    render->DrawRect(width - bar, 0.0f, 0.0f, 0.0f, width, height, 1.0f, 1.0f, kDepth, 0, kOpaqueWhite, fill);
    render->DrawRect(bar, 0.0f, 0.0f, 0.0f, width - bar, height, 1.0f, 1.0f, kDepth, 0, kOpaqueWhite, m_image.Get());
}

}   // namespace ui_new
