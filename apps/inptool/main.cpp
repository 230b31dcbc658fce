// inptool: looks at the input devices the game would use.
//
//   inptool devices   one line per device the device layer makes at start-up,
//                     in its order: the kind id, the name in quotes, and
//                     whether it vibrates (a force feedback controller that
//                     drives motors). Without a display the platform's
//                     keyboard and mouse are still there.
//
// No crash handler is installed and nothing is read: the vibration presets
// the device layer looks for stay unloaded.
#include <cstdio>
#include <cstring>

#include "engine/ds/ds_startup.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_force_feedback.h"
#include "engine/input/inp_input_pc.h"
#include "engine/os/os_file.h"
#include "engine/os/os_sysinfo.h"
#include "engine/os/os_thread.h"
#include "platform/plt_input.h"

namespace {

const char kInptoolUsage[] = "usage: inptool devices\n"
                             "  devices  lists the input devices: kind, name, whether it vibrates\n";

int ListDevices(FILE* out)
{
    inpINPUT_PC input(pltCreateSdlInputBackend());
    if (!input.Init()) {
        fprintf(stderr, "inptool: the input devices cannot be listed\n");
        return 1;
    }
    for (int i = 0; i < input.GetDeviceCount(); i++) {
        const inpDEVICE* device = input.GetDevice(i);
        char name[4 * pltINPUT_NAME_MAX];
        if (!osWideToUtf8(device->GetName().CStr(), name, int(sizeof name)))
            name[0] = 0;
        const bool vibrates = dynamic_cast<const inpFORCE_FEEDBACK_CTRL*>(device->GetForceFeedback()) != nullptr;
        fprintf(out, "%s \"%s\" %s\n", device->GetKindId().GetStr(), name, vibrates ? "vibrates" : "does not vibrate");
    }
    return 0;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)) {
        fputs(kInptoolUsage, stdout);
        return 0;
    }
    if (argc != 2 || strcmp(argv[1], "devices") != 0) {
        fputs(kInptoolUsage, stderr);
        return 2;
    }
    osSetThreadIndex(0);
    osSetMainThreadId(osGetCurrentThreadId());
    osPlatformInit();
    dsDataRuntimeInit();
    return ListDevices(stdout);
}
