// The movie kit's images over kit textures: implGFX_IMAGE_CREATOR is the
// image creator the kit manager installs on the loader; each image a movie
// names becomes an implGFX_IMAGE_INFO over a gfx::gfxTEXTURE of the
// image's file (ui_gfx_texture.h), the engine texture of its base name or
// the default texture.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/plt_ui_movie.h"

namespace gfx {
class gfxRENDERER;
class gfxTEXTURE;
}   // namespace gfx

namespace ui_new {

// An image of a movie: its texture (may be null: nothing is drawn) and size.
class implGFX_IMAGE_INFO final : public pltUI_IMAGE {
public:
    implGFX_IMAGE_INFO(std::unique_ptr<gfx::gfxTEXTURE> texture, int width, int height);
    ~implGFX_IMAGE_INFO() override;
    implGFX_IMAGE_INFO(const implGFX_IMAGE_INFO&) = delete;
    implGFX_IMAGE_INFO& operator=(const implGFX_IMAGE_INFO&) = delete;

    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    gfx::gfxTEXTURE* GetTexture() const { return m_texture.get(); }

private:
    std::unique_ptr<gfx::gfxTEXTURE> m_texture;
    int m_width;
    int m_height;
};

class implGFX_IMAGE_CREATOR final : public pltUI_IMAGE_CREATOR {
public:
    // The renderer (not owned) makes the textures and must outlive them.
    explicit implGFX_IMAGE_CREATOR(gfx::gfxRENDERER& renderer) : m_renderer(&renderer) {}
    // The image of a movie's image file: a texture of the file name, the
    // size of its engine texture.
    std::shared_ptr<pltUI_IMAGE> CreateImage(const std::string& name) override;

private:
    gfx::gfxRENDERER* m_renderer;
};

}   // namespace ui_new
