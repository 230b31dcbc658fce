// What the movie-system tests share: a movie folder of the test process's
// own (the test programs run side by side) and plane textures in memory.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/level/fmv_system.h"
#include "engine/video/txm_texture_sw.h"

namespace tvxtest {

// "/tmp/tvx_" + prefix + "_" + the process id.
inline std::string MovieFolder(const char* prefix)
{
    return std::string("/tmp/tvx_") + prefix + "_" + std::to_string(getpid());
}

// The plane textures the movie system makes through MakePlaneTexture:
// software textures the test owns until ReleasePlaneTextures.
inline std::vector<std::unique_ptr<txmTEXTURE_SW>>& PlaneTextures()
{
    static std::vector<std::unique_ptr<txmTEXTURE_SW>> textures;
    return textures;
}

inline txmTEXTURE* MakePlaneTexture(const char* name, int32_t width, int32_t height)
{
    auto texture = std::make_unique<txmTEXTURE_SW>(name);
    if (!texture->Create(width, height, 1, fmv::PLANE_FORMAT, 1, 1))
        return nullptr;
    PlaneTextures().push_back(std::move(texture));
    return PlaneTextures().back().get();
}

inline void ReleasePlaneTextures() { PlaneTextures().clear(); }

}   // namespace tvxtest
