// inptool bindings: every chord of a folder's device classes with the names
// of its keys.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "apps/inptool/inptool.h"
#include "engine/input/gsi_device_classes.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_input_pc.h"
#include "engine/os/os_file.h"
#include "engine/ps/ps_loader.h"
#include "platform/plt_input.h"

namespace {

// The device's names of the chord's keys joined by "+"; "?" for a key the
// device has no name for, or without a device.
std::string KeyNames(const gsiKEY_CHORD& chord, const inpDEVICE* device)
{
    std::string names;
    for (int32_t i = 0; i < chord.count; ++i) {
        char16_t wide[inpKEY_NAME_MAX];
        wide[0] = 0;
        char text[4 * inpKEY_NAME_MAX];
        if (!device || !device->GetKeyName(chord.keys[i], wide) || !osWideToUtf8(wide, text, int(sizeof text)) ||
            !text[0])
            std::strcpy(text, "?");
        if (i > 0)
            names += '+';
        names += text;
    }
    return names;
}

void PrintClass(const BRAND_ENTRY& entry, const gsiDEVICE_DESC& desc, const inpINPUT& input, std::FILE* out)
{
    const inpDEVICE* device =
        desc.nameDriver.IsEmpty() ? nullptr : input.GetDevice(input.FindDeviceByKind(desc.nameDriver));
    for (const gsiCONTEXT_DESC& record : desc.contexts)
        for (const gsiLAYOUT& layout : record.layouts) {
            // Commands by name, so the listing does not depend on where the
            // names were interned.
            std::vector<const gsiLAYOUT_CMD*> commands;
            for (const gsiLAYOUT_CMD& command : layout.commands)
                commands.push_back(&command);
            std::sort(commands.begin(), commands.end(), [](const gsiLAYOUT_CMD* a, const gsiLAYOUT_CMD* b) {
                return std::strcmp(a->name.GetStr(), b->name.GetStr()) < 0;
            });
            for (const gsiLAYOUT_CMD* command : commands)
                for (const gsiKEY_CHORD& chord : command->chords) {
                    dsSTRING text;
                    chord.Format(text);
                    std::fprintf(out, "%s %s %s %s%s %s\n", entry.name.CStr(), record.name.GetStr(),
                                 layout.name.GetStr(), command->name.GetStr(), text.CStr(),
                                 KeyNames(chord, device).c_str());
                }
        }
}

}   // namespace

int inptoolBindings(const char* folder, std::FILE* out, std::FILE* err)
{
    const bool ownLoader = psLOADER::Get() == nullptr;
    if (ownLoader)
        psLoaderCreate();
    psLOADER::Get()->AddSearchDirectory(folder, false);
    int code = 0;
    {
        gsiDEVICE_CLASSES classes;
        classes.RegisterRootClass();
        // A class file that does not load, or a chord text a class refuses,
        // is reported with its name and line through the engine's error
        // output (which fails the run); the classes that did load are
        // listed all the same.
        if (classes.LoadClassList(gsiDEVICE_FILE))
            classes.ParseAll();
        // The root class is always there.
        if (classes.GetEntryCount() <= 1) {
            std::fprintf(err, "%s: no device classes from %s\n", folder, gsiDEVICE_FILE);
            code = 1;
        } else {
            // The devices name the keys; without a display the keyboard and
            // the mouse are there.
            inpINPUT_PC input(pltCreateSdlInputBackend());
            input.Init();
            for (int i = 0; i < classes.GetEntryCount(); ++i) {
                const BRAND_ENTRY* entry = classes.GetEntry(i);
                const gsiDEVICE_DESC* desc = classes.GetParsedDesc(i);
                if (entry && desc)
                    PrintClass(*entry, *desc, input, out);
            }
            input.ShutDown();
        }
    }
    psLOADER::Get()->RemoveSearchDirectory(folder);
    if (ownLoader)
        psLoaderDestroy();
    return code;
}
