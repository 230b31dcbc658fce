// objtool's package-list command: "lst FILE.q3dlst" prints the list's
// package name ("package NAME", "package (none)" when empty), then one line
// per block the list names: the name and its kind name, kind by kind in
// kind order. A list package name longer than the file, or a list text
// that does not parse, names the file and exits 1.
#include <cstdint>

#include "apps/objtool/objtool.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_package_file.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"

namespace {

// Kinds a list may name (the preload manager's loop bound).
constexpr int kKindCount = 32;

}   // namespace

int objtoolPackageList(const char* const* args, std::FILE* out, std::FILE* err)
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
    dsSTRING packageName;
    const bool headRead = gsReadPackageListHead(file, packageName);
    const int32_t textAt = file.GetPosition();
    file.Close();
    if (!headRead) {
        dsFree(bytes);
        std::fprintf(err, "%s: the list package name runs past the end of the file\n", path);
        return 1;
    }
    const dsSTRING text(bytes + textAt, size - textAt);
    dsFree(bytes);
    psLOADER loader;
    const psSECTION list = loader.ParseText(text, "(pak) preload list", "", path);
    if (list.IsNull()) {
        std::fprintf(err, "%s: the list text does not parse: %s\n", path, loader.GetError().CStr());
        return 1;
    }
    std::fprintf(out, "package %s\n", packageName.IsEmpty() ? "(none)" : packageName.CStr());
    const gsPRELOAD_MNG kinds;
    for (int kind = 0; kind < kKindCount; ++kind) {
        const char* kindName = kinds.GetKindName(kind);
        if (!*kindName)
            continue;
        const psARRAY names = list.GetArray(kindName);
        for (int i = 0; i < names.Count(); ++i)
            std::fprintf(out, "%s %s\n", names.GetString(i, dsSTRING()).CStr(), kindName);
    }
    return 0;
}
