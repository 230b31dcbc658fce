// objtool's package command: "pak" lists the directory of a ".q3dpak"
// package, one line per entry: name, kind name (or "kind N" for a kind the
// preload manager does not name), size, and its language and variant tags
// when set.
#include <cerrno>
#include <cstdint>

#include "apps/objtool/objtool.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_package_file.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"

int objtoolPackage(const char* const* args, std::FILE* out, std::FILE* err)
{
    const char* path = args[0];
    int32_t size = 0;
    int error = 0;
    char* bytes = osReadWholeFileBytes(path, &size, &error);
    if (!bytes) {
        std::fprintf(err, "objtool: %s: cannot read: %s\n", path, osErrorText(error));
        return 1;
    }
    fioFILE_MEM file;
    file.OpenBuffer(bytes, size, fioFLAG_READ);
    dsVECTOR<gsPACKAGE_ENTRY> entries;
    int32_t bad = 0;
    const bool read = gsReadPackageDirectory(file, entries, &bad);
    file.Close();
    dsFree(bytes);
    if (!read) {
        if (bad < 0)
            std::fprintf(err, "%s: the entry count does not fit the file\n", path);
        else
            std::fprintf(err, "%s: entry %d lies outside the file\n", path, bad);
        return 1;
    }
    const gsPRELOAD_MNG kinds;
    for (const gsPACKAGE_ENTRY& e : entries) {
        const char* kind = kinds.GetKindName(e.kind);
        if (*kind)
            std::fprintf(out, "%s %s %u", e.name.CStr(), kind, e.size);
        else
            std::fprintf(out, "%s kind %d %u", e.name.CStr(), e.kind, e.size);
        if (e.language[0])
            std::fprintf(out, " language %s", e.language);
        if (e.variant[0])
            std::fprintf(out, " variant %s", e.variant);
        std::fputc('\n', out);
    }
    return 0;
}
