// Test support: textures of the texture manager as the passes read them:
// a description's usage flags (by name: "MT", "MAK", ...), its "akill_ref",
// "detail_density" and "hdr_scale", the channel-selector word and the size.
// The fixture owns a manager, installed while it lives, that creates no
// texture a lookup-only request names (the passes' lookups) unless a test
// allows it; Drop ends the manager early, as at shutdown.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/video/txm_desc.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"

namespace tvxtest {

struct PASS_TEXTURE {
    const char* name;
    const char* usage = "";   // usage names joined by "+"
    int32_t alphaKillRef = 128;
    float detailDensity = 0.0f;
    float hdrScale = 1.0f;
    uint16_t channels = txmCHANNEL_LAYOUT_PLAIN;
    int16_t width = 16;
    int16_t height = 16;
};

class PassTextures : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_manager = std::make_unique<txmMANAGER>();
        txmSetManager(m_manager.get());
        m_manager->SetCreationAllowed(false);
    }
    void TearDown() override { Drop(); }

    // A registered texture with the description's values.
    txmTEXTURE* Make(const PASS_TEXTURE& t)
    {
        txmTEXTURE* texture = m_manager->GetTexture(t.name, txmFLAG_GENERATED, false);
        if (!texture) {
            ADD_FAILURE() << "no texture " << t.name;
            return nullptr;
        }
        TEXTURE_DESC desc = texture->desc;
        if (*t.usage && !ParseUsage(t.usage, desc))
            ADD_FAILURE() << "bad usage " << t.usage;
        desc.alphaKillRef = t.alphaKillRef;
        desc.detailDensity = t.detailDensity;
        desc.hdrScale = t.hdrScale;
        texture->desc = desc;
        texture->channelLayout = t.channels;
        texture->width = t.width;
        texture->height = t.height;
        return texture;
    }
    txmTEXTURE* Make(const char* name) { return Make(PASS_TEXTURE{name}); }

    // Destroys the manager (with its textures) and uninstalls it.
    void Drop()
    {
        if (txmGetManager() == m_manager.get())
            txmSetManager(nullptr);
        m_manager.reset();
    }
    txmMANAGER* Manager() { return m_manager.get(); }

private:
    std::unique_ptr<txmMANAGER> m_manager;
};

}   // namespace tvxtest
