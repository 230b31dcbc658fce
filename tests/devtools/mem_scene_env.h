// Test support for the memory scan and browser: a temporary working folder
// with a texture manager, a scene and the level "m01" published for the
// code under test, undone by Stop.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/level/gs_level_path.h"
#include "engine/obj/obj_scene.h"
#include "engine/video/txm_manager.h"
#include "tests/app/shell_test_support.h"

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
        textures.SetFolders((root / textureFolder).c_str());
        txmSetManager(&textures);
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
    txmMANAGER textures;
    objSCENE scene;
};
