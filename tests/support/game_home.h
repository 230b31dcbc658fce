// Test support: a home folder of its own for a run of the game program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ds/ds_vector.h"
#include "engine/user/sys_user_storage.h"

namespace tvxtest {

// Makes a home folder below `root` for a run of the game. Its application
// configuration ("game_local.cfg") asks for a width x height mode and skips
// the first-run detection, so that a run's picture size does not depend on
// the machine. `videoLines` (each "KEY = VALUE" and a line break) are the
// user's own video settings, section "Video" of the user's options: the
// game reads the quality settings (ambient occlusion, edge smoothing,
// shadows, grass, ...) from there, over the built-in user defaults, and
// only the size, full screen and the engine switches from the application
// configuration. They are written as the primary user's "user.dat", as the
// game saves it. Answers the environment entries that point the game at the
// folder (for RunProgram); throws std::runtime_error when the user's file
// cannot be made.
inline std::vector<std::string> GameHomeEnvironment(const std::filesystem::path& root, int width, int height,
                                                    const std::string& videoLines = "")
{
    const std::filesystem::path saves = root / "home" / "Documents" / "Torvexion Saves";
    std::filesystem::create_directories(saves);
    std::ofstream(saves / "game_local.cfg") << "Video = {\n  VIDEO_SizeX = " << width << "\n  VIDEO_SizeY = " << height
                                            << "\n  VIDEO_ScaleCompName = \"NO_FIRST_RUN\"\n}\n";
    if (!videoLines.empty()) {
        // The user's own section as text, zero-terminated, in the storage
        // container.
        const std::string payload = "Video = {\n" + videoLines + "}\n";
        dsVECTOR<uint8_t> bytes;
        if (!sysPackUserStorage(payload.c_str(), int32_t(payload.size() + 1), bytes))
            throw std::runtime_error("the user's settings could not be packed");
        std::ofstream(saves / "user.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.Data()), std::streamsize(bytes.Count()));
    }
    return {"HOME=" + (root / "home").string(), "XDG_DOCUMENTS_DIR=" + (root / "home" / "Documents").string(),
            "XDG_CONFIG_HOME=" + (root / "config").string(), "XDG_DATA_HOME=" + (root / "data").string()};
}

}   // namespace tvxtest
