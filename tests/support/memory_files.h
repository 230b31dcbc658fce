// Test support: an include preprocessor that serves files from memory and
// counts the reads of each.
#pragma once

#include <map>
#include <string>

#include "engine/ps/ps_loader.h"

namespace tvxtest {

class MEMORY_FILES : public INCLUDE_PREPROCESSOR {
public:
    bool ReadFile(const char* name, dsSTRING& text) override
    {
        std::string base = name;
        const size_t slash = base.find_last_of("\\/");
        if (ignoreFolders && slash != std::string::npos)
            base = base.substr(slash + 1);
        ++reads[base];
        ++totalReads;
        auto it = files.find(base);
        if (it == files.end()) {
            m_error = dsSTRING("Can't open file ") + name;
            return false;
        }
        // The bytes whole, zero bytes too.
        text = dsSTRING(it->second.data(), static_cast<int>(it->second.size()));
        return true;
    }

    // Like the file search, when set: the folder part of a name is not
    // looked at, and files and reads are keyed by the bare file name.
    bool ignoreFolders = false;
    std::map<std::string, std::string> files;
    std::map<std::string, int> reads;
    int totalReads = 0;
};

}   // namespace tvxtest
