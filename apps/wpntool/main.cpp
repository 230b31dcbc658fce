// wpntool: a weapon-list class as the game reads it.
//
//   wpntool slots FILE.ps
//
// slots: reads the file's first section as the section of a weapon-list
// class and prints one line per weapon kind, in table order,
//   weapon pistol: active right_hand, take-off noslot
// (take-off slots joined by ","), then one per slot,
//   slot back: default rifle, upgrade -1
// ("none" for a slot without a default weapon). A file that cannot be read,
// does not parse, whose first value is no section or that declares no slot
// is an error (exit 1).
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/ds/ds_tool_main.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"
#include "engine/wpn/wpn_list.h"

namespace {

const char kWpntoolUsage[] = "usage: wpntool slots FILE.ps\n"
                             "  slots   the weapon kinds and slots of the weapon-list class in FILE's first section\n";

const char* NameOr(dsSTRID id, const char* fallback) { return id.IsEmpty() ? fallback : id.GetStr(); }

void Print(const WPN_LIST_PARAMS& params, std::FILE* out)
{
    for (const WPN_TYPE_DESC& kind : params.weapons) {
        std::string takeOff;
        for (const dsSTRID slot : kind.slotTakeOff) {
            if (!takeOff.empty())
                takeOff += ',';
            takeOff += NameOr(slot, "-");
        }
        std::fprintf(out, "weapon %s: active %s, take-off %s\n", NameOr(kind.name, "-"), NameOr(kind.slotActive, "-"),
                     takeOff.empty() ? "-" : takeOff.c_str());
    }
    for (const WPN_SLOT_DESC& slot : params.slots) {
        const char* weapon =
            slot.defaultWeapon >= 0 ? NameOr(params.weapons[size_t(slot.defaultWeapon)].name, "-") : "none";
        std::fprintf(out, "slot %s: default %s, upgrade %d\n", NameOr(slot.name, "-"), weapon, slot.defaultUpgrade);
    }
}

int Slots(const char* path, std::FILE* out, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    char* data = osReadWholeFileBytes(path, &size, &readError);
    if (!data) {
        std::fprintf(err, "wpntool: %s: cannot read: %s\n", path, osErrorText(readError));
        return 1;
    }
    const dsSTRING text(data, size);
    dsFree(data);
    psLoaderCreate();
    int status = 0;
    const psSECTION root = psLOADER::Get()->ParseText(text, "root", nullptr, path);
    const psSECTION first = root.IsNull() || root.Count() == 0 ? psSECTION() : psSECTION::FromData(root.GetValueAt(0));
    if (root.IsNull()) {
        const dsSTRING& reason = psLOADER::Get()->GetError();
        std::fprintf(err, "wpntool: %s: %s\n", path, reason.IsEmpty() ? "does not parse" : reason.CStr());
        status = 1;
    } else if (first.IsNull()) {
        std::fprintf(err, "wpntool: %s: not a weapon-list class (its first value is no section)\n", path);
        status = 1;
    } else {
        WPN_LIST_PARAMS params;
        dsSTRING error;
        if (params.Read(first, error)) {
            Print(params, out);
        } else {
            std::fprintf(err, "wpntool: %s: %s\n", path, error.CStr());
            status = 1;
        }
    }
    psLoaderDestroy();
    return status;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kWpntoolUsage, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "slots") == 0)
        return Slots(argv[2], out, err);
    std::fputs(kWpntoolUsage, err);
    return 1;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
