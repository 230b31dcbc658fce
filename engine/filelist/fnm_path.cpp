/*
 * Cleans a copy of the path text, searching from the front again after each removal, because a
 * removal can bring new matches together.
 */
#include "engine/filelist/fnm_path.h"

#include <string>

dsSTRING fnmNormalizePath(const char* path)
{
    std::string s = path ? path : "";
    for (char& c : s)
        if (c == '/')
            c = '\\';
    // Each replacement shortens the text, so the loop ends.
    for (;;) {
        size_t at = s.find("\\.\\");
        if (at != std::string::npos) {
            // Turns "a\.\b" into "a\b"; the second separator stays.
            s.erase(at, 2);
            continue;
        }
        at = s.find("\\\\");
        if (at == std::string::npos)
            break;
        s.erase(at, 1);
    }
    return dsSTRING(s.c_str(), static_cast<int>(s.size()));
}

dsSTRING fnmNormalizePath(dsSTRING path) { return fnmNormalizePath(path.CStr()); }
