// Test support: the data system and the event manager started once per
// test program, with the save and settings folders pointing into a new
// temporary folder (set before anything asks for them), removed with what
// the program wrote there when the program exits.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_startup.h"

namespace tvxtest {

// `folderPrefix`: the temporary folder's name before its unique suffix, as
// in "/tmp/tvx_video". True once started.
inline bool StartDataRuntime(const char* folderPrefix)
{
    static const bool started = [folderPrefix] {
        std::string pattern = std::string(folderPrefix) + "_XXXXXX";
        const char* root = mkdtemp(pattern.data());
        const std::string base = root ? root : std::string(folderPrefix) + "_fallback";
        static std::string made;
        if (root) {
            made = root;
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(made, ignored);
            });
        }
        setenv("XDG_DOCUMENTS_DIR", base.c_str(), 1);
        setenv("XDG_CONFIG_HOME", base.c_str(), 1);
        dsDataRuntimeInit();
        dsEVENT_MGR::Create();
        return true;
    }();
    return started;
}

}   // namespace tvxtest
