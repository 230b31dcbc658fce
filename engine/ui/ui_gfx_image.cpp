/*
 * Builds a movie's image from a kit texture: the creator loads the file, and the finished image
 * owns the texture.
 */
#include "engine/ui/ui_gfx_image.h"

#include <utility>

#include "engine/ui/ui_gfx_renderer.h"
#include "engine/ui/ui_gfx_texture.h"

namespace ui_new {

implGFX_IMAGE_INFO::implGFX_IMAGE_INFO(std::unique_ptr<gfx::gfxTEXTURE> texture, int width, int height)
    : m_texture(std::move(texture)), m_width(width), m_height(height)
{
}

// Defined here because the header only declares gfxTEXTURE, and destroying the unique_ptr needs
// its full type.
implGFX_IMAGE_INFO::~implGFX_IMAGE_INFO() = default;

std::shared_ptr<pltUI_IMAGE> implGFX_IMAGE_CREATOR::CreateImage(const std::string& name)
{
    std::unique_ptr<gfx::gfxTEXTURE> texture = m_renderer->CreateTexture();
    if (!texture->InitFromFile(name.c_str()))
        return nullptr;
    const int width = texture->GetWidth(), height = texture->GetHeight();
    return std::make_shared<implGFX_IMAGE_INFO>(std::move(texture), width, height);
}

}   // namespace ui_new
