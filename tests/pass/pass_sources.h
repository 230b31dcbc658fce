// Test support: stand-in shader sources NAME.vsh and NAME.psh for every
// pass kind of the registry, written into a folder, so that draws of any
// kind on the null device find sources to compile.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/video/vid_pass.h"

namespace tvxtest {

// Writes the 70 sources into `folder` (made when missing); false when a
// file cannot be written.
inline bool WritePassStandInSources(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (int32_t i = 0; i < vidPASS_COUNT; ++i) {
        const std::string name = vidGetPassIdentity(i)->name;
        for (const char* extension : {".vsh", ".psh"}) {
            std::ofstream out(folder / (name + extension), std::ios::binary | std::ios::trunc);
            out << "// stand-in source of the pass \"" << name << "\"\n"
                << "float4 main() : COLOR { return float4(0, 0, 0, 1); }\n";
            if (!out.good())
                return false;
        }
    }
    return true;
}

}   // namespace tvxtest
