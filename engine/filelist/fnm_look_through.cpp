#include "engine/filelist/fnm_look_through.h"

#include <cstring>

#include "engine/filelist/fnm_mask_filter.h"
#include "engine/filelist/fnm_path.h"
#include "engine/os/os_file.h"

namespace {

// The text after the last '\' or '/', else after the last ':', else all.
const char* MaskPart(const char* path)
{
    const char* slash = nullptr;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            slash = p;
    if (slash)
        return slash + 1;
    const char* colon = std::strrchr(path, ':');
    return colon ? colon + 1 : path;
}

}   // namespace

bool fnmFILE_LOOK_THROUGH::LookThrough(const char* path, bool recurse)
{
    if (!path || !*path)
        return false;
    dsSTRING dir = fnmNormalizePath(path);
    const char* mask = MaskPart(path);
    const int maskLength = static_cast<int>(std::strlen(mask));
    if (std::strchr(mask, '*')) {
        // The normalised path ends with the mask (it holds no separator).
        // A mask alone leaves the directory empty: the working directory,
        // which the engine's relative paths start from.
        dir = dir.Substr(0, dir.Length() > maskLength ? dir.Length() - maskLength : 0);
    } else {
        if (dir[dir.Length() - 1] != '\\')
            dir += '\\';
        mask = "";
    }
    return Walk(dir, mask, recurse, 0);
}

bool fnmFILE_LOOK_THROUGH::Walk(const dsSTRING& dir, const char* mask, bool recurse, int depth)
{
    fnmMASK_FILTER filter;
    filter.Set(mask, false);

    osFIND_DATA entry;
    const intptr_t search = osFindFirst(dir.CStr(), &entry);
    if (search == -1)
        return true;
    bool ok = true;
    do {
        const char* name = osFindGetName(&entry);
        dsSTRING full = dsSTRING::Concat(dir, name);
        if (osFindIsDirectory(&entry)) {
            // Below the top directory every file counts: no mask.
            if (recurse && name[0] != '.' && depth < MAX_DEPTH) {
                full += '\\';
                if (!Walk(full, "", true, depth + 1)) {
                    ok = false;
                    break;
                }
            }
        } else if (filter.Accepts(name)) {
            OnFile(full.CStr());
        }
    } while (osFindNext(search, &entry));
    osFindClose(search);
    return ok;
}

void fnmFILE_GET_LIST::OnFile(const char* path) { m_files.Push(dsSTRING(path)); }

bool fnmFILE_GET_LIST::DeleteFiles(const char* path)
{
    // A bare mask would delete what it matches in the working folder.
    if (!path || !std::strpbrk(path, "\\/:"))
        return false;
    const int32_t first = m_files.Count();
    bool result = LookThrough(path, true);
    if (!result)
        return false;
    for (int32_t i = first; i < m_files.Count(); ++i)
        result = osDeleteFile(m_files[i].CStr());
    return result;
}
