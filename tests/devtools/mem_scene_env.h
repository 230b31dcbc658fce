// Test support for the memory scan and browser: a temporary working folder
// with a texture manager, a scene and the level "m01" published for the
// code under test, undone by Stop.
#pragma once

#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/level/gs_level_path.h"
#include "engine/obj/obj_scene.h"
#include "engine/picture/pct_header.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "tests/app/shell_test_support.h"

// A texture whose shown levels change, as a device texture's do (the base
// texture has no device and answers 0).
class MEM_TEST_TEXTURE : public txmTEXTURE {
public:
    using txmTEXTURE::txmTEXTURE;
    int32_t SetLod(int32_t level) override
    {
        const int32_t previous = m_lod;
        m_lod = level;
        return previous;
    }
    int32_t GetLod() override { return m_lod; }
    bool FillLevel(int32_t level, const pctCOLOR& colour) override
    {
        filledLevels.push_back({level, {colour.a, colour.r, colour.g, colour.b}});
        return true;
    }

    // The levels filled, each with its colour (alpha, red, green, blue).
    std::vector<std::pair<int32_t, std::array<uint8_t, 4>>> filledLevels;

private:
    int32_t m_lod = 0;
};

class MEM_TEST_TEXTURES : public txmMANAGER {
protected:
    txmTEXTURE* CreateTexture(const char* name, uint32_t flags) override { return new MEM_TEST_TEXTURE(name, flags); }
};

class MEM_SCENE_ENV {
protected:
    // Makes "<temp>/tvx_<name>_<pid>" afresh with the subfolders `work` and
    // `textures` (empty: the root itself), changes into the work folder and
    // publishes the textures (searched in their folder) and the scene.
    void Start(const char* name, const char* work, const char* textureFolder)
    {
        namespace fs = std::filesystem;
        shelltest::StartProcessServices();
        root = fs::temp_directory_path() / ("tvx_" + std::string(name) + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / work);
        fs::create_directories(root / textureFolder);
        previous = fs::current_path();
        fs::current_path(root / work);
        m_textures.SetFolders((root / textureFolder).c_str());
        txmSetManager(&m_textures);
        objSetScene(&scene);
        gsSetCurrentLevelPath("levels\\m01.lvl");
    }
    void Stop()
    {
        objSetScene(nullptr);
        txmSetManager(nullptr);
        gsSetCurrentLevelPath("");
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(root);
    }

    std::filesystem::path root, previous;
    MEM_TEST_TEXTURES m_textures;
    objSCENE scene;
};
