// inptool's command line (apps/inptool/inptool.h) and its device list.
#include <cstdlib>
#include <cstring>

#include "apps/inptool/inptool.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_force_feedback.h"
#include "engine/input/inp_input_pc.h"
#include "engine/os/os_file.h"
#include "platform/plt_input.h"

namespace {

// Picks a command by its verb and exact argument count and returns that command's result as the
// exit code. main hands Run to dsRunTool, which supplies the two streams the commands write to.
// Whatever matches no command, or has bad watch options, ends at the usage text on err with code
// 2.
const char kInptoolUsage[] =
    "usage: inptool devices | inptool bindings DIR | inptool watch [DIR] [-frames N] | inptool glyph KIND CODE\n"
    "       | inptool text TEXT DIR [LANGUAGE]\n"
    "  devices        lists the input devices: kind, name, whether it vibrates\n"
    "  bindings DIR   lists the chords of DIR's device classes\n"
    "  watch          prints the commands of \"common\" and \"general\" going on and off\n"
    "  glyph          prints the glyph of a button code on a controller kind (xenon, ps3 or a kind name)\n"
    "  text           prints a UI text with its inline arguments from DIR's string file\n";

// The controller kind a short name stands for ("xenon", "ps3"); any other
// name is the kind itself.
const char* ControllerKind(const char* name)
{
    if (std::strcmp(name, "xenon") == 0)
        return "gamepad_xenon";
    if (std::strcmp(name, "ps3") == 0)
        return "gamepad_ps3";
    return name;
}

// A frame count of 1 or more; 0 when the text is not one.
int ParseFrames(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Zero can mean failure because no accepted count is below 1: "0", "12x", an empty text and
    // 1000001 all give 0.
    if (end == text || *end || value < 1 || value > 1000000)
        return 0;
    return static_cast<int>(value);
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kInptoolUsage, out);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "devices") == 0)
        return inptoolDevices(out, err);
    if (argc == 3 && std::strcmp(argv[1], "bindings") == 0)
        return inptoolBindings(argv[2], out, err);
    if (argc == 4 && std::strcmp(argv[1], "glyph") == 0)
        return inptoolGlyph(ControllerKind(argv[2]), argv[3], out, err);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "text") == 0)
        return inptoolText(argv[2], argv[3], argc == 5 ? argv[4] : "english", out, err);
    if (argc >= 2 && argc <= 5 && std::strcmp(argv[1], "watch") == 0) {
        const char* folder = ".";
        // A negative count tells inptoolWatch to run until the window closes, so it must stay
        // apart from the 0 of a failed ParseFrames.
        int frames = -1;
        bool good = true;
        // The folder and -frames may come in either order. For "watch maps -frames 5", the first
        // pass takes maps, the second takes -frames and steps over the 5, and the loop ends with
        // frames at 5.
        for (int i = 2; i < argc && good; ++i) {
            if (std::strcmp(argv[i], "-frames") == 0 && i + 1 < argc) {
                frames = ParseFrames(argv[++i]);
                good = frames > 0;
            } else if (std::strcmp(folder, ".") == 0 && argv[i][0] != '-') {
                folder = argv[i];
            } else {
                // A -frames without a value after it also lands here, since its leading dash keeps
                // it from being taken as the folder.
                good = false;
            }
        }
        if (good)
            return inptoolWatch(folder, frames, out, err);
    }
    std::fputs(kInptoolUsage, err);
    return 2;
}

}   // namespace

int inptoolDevices(std::FILE* out, std::FILE* err)
{
    inpINPUT_PC input(pltCreateSdlInputBackend());
    if (!input.Init()) {
        std::fprintf(err, "inptool: the input devices cannot be listed\n");
        return 1;
    }
    for (int i = 0; i < input.GetDeviceCount(); i++) {
        const inpDEVICE* device = input.GetDevice(i);
        char name[4 * pltINPUT_NAME_MAX];
        // A name that does not convert is listed as "", so the device keeps its line.
        if (!osWideToUtf8(device->GetName().CStr(), name, int(sizeof name)))
            name[0] = 0;
        // dynamic_cast gives null for a null pointer as well as for a controller of another type,
        // so a device without force feedback needs no test of its own.
        const bool vibrates = dynamic_cast<const inpFORCE_FEEDBACK_CTRL*>(device->GetForceFeedback()) != nullptr;
        std::fprintf(out, "%s \"%s\" %s\n", device->GetKindId().GetStr(), name,
                     vibrates ? "vibrates" : "does not vibrate");
    }
    return 0;
}

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
