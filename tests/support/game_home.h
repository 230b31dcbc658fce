// Test support: a home folder of its own for a run of the game program.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tvxtest {

// Makes a home folder below `root` whose game configuration asks for a
// width x height mode and skips the first-run detection, so that a run's
// picture size and settings do not depend on the machine; `videoLines`
// (each "KEY = VALUE" and a line break) add settings of the section
// "Video". Answers the environment entries that point the game at it (for
// RunProgram).
inline std::vector<std::string> GameHomeEnvironment(const std::filesystem::path& root, int width, int height,
                                                    const std::string& videoLines = "")
{
    const std::filesystem::path saves = root / "home" / "Documents" / "Torvexion Saves";
    std::filesystem::create_directories(saves);
    std::ofstream(saves / "game_local.cfg") << "Video = {\n  VIDEO_SizeX = " << width << "\n  VIDEO_SizeY = " << height
                                            << "\n  VIDEO_ScaleCompName = \"NO_FIRST_RUN\"\n"
                                            << videoLines << "}\n";
    return {"HOME=" + (root / "home").string(), "XDG_DOCUMENTS_DIR=" + (root / "home" / "Documents").string(),
            "XDG_CONFIG_HOME=" + (root / "config").string(), "XDG_DATA_HOME=" + (root / "data").string()};
}

}   // namespace tvxtest
