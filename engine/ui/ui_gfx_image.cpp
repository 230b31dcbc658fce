#include "engine/ui/ui_gfx_image.h"

#include "engine/ui/ui_gfx_renderer.h"
#include "engine/ui/ui_gfx_texture.h"

namespace ui_new {

implGFX_IMAGE_INFO::implGFX_IMAGE_INFO(gfx::gfxTEXTURE* texture, int width, int height)
    : m_texture(texture), m_width(width), m_height(height)
{
}

implGFX_IMAGE_INFO::~implGFX_IMAGE_INFO()
{
    if (m_texture)
        m_texture->Release();
}

std::shared_ptr<pltUI_IMAGE> implGFX_IMAGE_CREATOR::CreateImage(const std::string& name)
{
    gfx::gfxTEXTURE* texture = m_renderer->CreateTexture();
    if (!texture->InitFromFile(name.c_str())) {
        texture->Release();
        return nullptr;
    }
    const int width = texture->GetWidth(), height = texture->GetHeight();
    return std::make_shared<implGFX_IMAGE_INFO>(texture, width, height);
}

}   // namespace ui_new
