// wpntool: a weapon-list class as the game reads it.
//
//   wpntool slots FILE.ps
//   wpntool translate FILE.ps TYPE FROM TO ACTION
//
// slots: reads the file's first section as the section of a weapon-list
// class and prints one line per weapon kind, in table order,
//   weapon pistol: active right_hand, take-off noslot
// (take-off slots joined by ","), then one per slot,
//   slot back: default rifle, upgrade -1
// ("none" for a slot without a default weapon). A file that cannot be read,
// does not parse, whose first value is no section or that declares no slot
// is an error (exit 1).
//
// translate: reads the file's first section as a weapon-list controller's
// description ("translator") and prints the event its translator gives the
// action for a weapon of the type moving from slot FROM to slot TO ("-" for
// no slot); the action itself when no entry answers.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/ds/ds_tool_main.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"
#include "engine/wpn/wpn_list.h"
#include "engine/wpn/wpn_list_ctrl.h"

namespace {

const char kWpntoolUsage[] =
    "usage: wpntool slots FILE.ps | translate FILE.ps TYPE FROM TO ACTION\n"
    "  slots      the weapon kinds and slots of the weapon-list class in FILE's first section\n"
    "  translate  the event the controller description in FILE's first section gives ACTION\n"
    "             for a weapon of TYPE moving from slot FROM to slot TO (\"-\": none)\n";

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

// The first section of the file, parsed; null (reported) when there is
// none. The loader is the caller's to destroy.
psSECTION FirstSection(const char* path, const char* what, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    char* data = osReadWholeFileBytes(path, &size, &readError);
    if (!data) {
        std::fprintf(err, "wpntool: %s: cannot read: %s\n", path, osErrorText(readError));
        return psSECTION();
    }
    const dsSTRING text(data, size);
    dsFree(data);
    const psSECTION root = psLOADER::Get()->ParseText(text, "root", nullptr, path);
    const psSECTION first = root.IsNull() || root.Count() == 0 ? psSECTION() : psSECTION::FromData(root.GetValueAt(0));
    if (root.IsNull()) {
        const dsSTRING& reason = psLOADER::Get()->GetError();
        std::fprintf(err, "wpntool: %s: %s\n", path, reason.IsEmpty() ? "does not parse" : reason.CStr());
    } else if (first.IsNull()) {
        std::fprintf(err, "wpntool: %s: not a %s (its first value is no section)\n", path, what);
    }
    return first;
}

int Slots(const char* path, std::FILE* out, std::FILE* err)
{
    psLoaderCreate();
    int status = 1;
    const psSECTION first = FirstSection(path, "weapon-list class", err);
    if (!first.IsNull()) {
        WPN_LIST_PARAMS params;
        dsSTRING error;
        if (params.Read(first, error)) {
            Print(params, out);
            status = 0;
        } else {
            std::fprintf(err, "wpntool: %s: %s\n", path, error.CStr());
        }
    }
    psLoaderDestroy();
    return status;
}

dsSTRID SlotArg(const char* text) { return std::strcmp(text, "-") == 0 ? dsSTRID() : dsSTRID(text); }

int Translate(const char* const* argv, std::FILE* out, std::FILE* err)
{
    psLoaderCreate();
    int status = 1;
    const psSECTION first = FirstSection(argv[2], "weapon-list controller", err);
    if (!first.IsNull()) {
        ctrlWPN_LIST_DESC desc;
        desc.ReadTranslator(first);
        const dsSTRING event = desc.Translate(dsSTRID(argv[3]), SlotArg(argv[4]), SlotArg(argv[5]), dsSTRING(argv[6]));
        std::fprintf(out, "%s\n", event.CStr());
        status = 0;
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
    if (argc == 7 && std::strcmp(argv[1], "translate") == 0)
        return Translate(argv, out, err);
    std::fputs(kWpntoolUsage, err);
    return 1;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
