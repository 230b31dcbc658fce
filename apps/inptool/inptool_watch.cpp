// inptool watch: the input system over a window, printing the edges of the
// commands of "common" and "general".
#include "apps/inptool/inptool.h"
#include "engine/actor/ia_manager.h"
#include "engine/input/gsi_input_system.h"
#include "engine/input/inp_input.h"
#include "engine/ps/ps_loader.h"
#include "platform/plt_window.h"

namespace {

// Milliseconds a frame waits for events when the run has no frame count.
constexpr int kFrameWaitMs = 16;

void PrintEdges(const gsiCONTEXT::REF& context, std::FILE* out)
{
    if (!context.Get())
        return;
    for (int32_t i = 0; i < context->CmdCount(); ++i) {
        const gsiCOMMAND* command = context->GetCmdAt(i);
        if (command->state & gsiCMD_JUST_ON)
            std::fprintf(out, "%s %s on\n", context->GetName().GetStr(), command->name.GetStr());
        if (command->state & gsiCMD_JUST_OFF)
            std::fprintf(out, "%s %s off\n", context->GetName().GetStr(), command->name.GetStr());
    }
}

// Dispatches the waiting messages; false once the window was closed.
bool PumpMessages()
{
    bool open = true;
    pltMSG message;
    while (pltPeekMessage(message)) {
        if (message.message == WM_CLOSE)
            open = false;
        pltDispatchMessage(message);
    }
    return open;
}

}   // namespace

int inptoolWatch(const char* folder, int frames, std::FILE* out, std::FILE* err)
{
    if (!pltInit()) {
        std::fprintf(err, "inptool: the window system cannot start\n");
        return 1;
    }
    pltWINDOW* window = pltCreateWindow("inptool watch", 0, 0, 640, 360, WS_VISIBLE, nullptr);
    if (!window) {
        std::fprintf(err, "inptool: no window\n");
        pltShutdown();
        return 1;
    }
    pltSetFocus(window);
    const bool ownLoader = psLOADER::Get() == nullptr;
    if (ownLoader)
        psLoaderCreate();
    psLOADER::Get()->AddSearchDirectory(folder, false);
    iaMANAGER::Get().Init();

    auto* system = new gsiINPUT_SYSTEM;
    gsiSetInputSystem(system);
    system->Init(window);
    // "common" waits for a script to activate it in the game.
    system->GetCommonContext()->Activate(true);
    for (int frame = 0; frames < 0 || frame < frames; ++frame) {
        if (!PumpMessages())
            break;
        system->GetInput()->SetAcquired(true);
        system->Update();
        PrintEdges(system->GetCommonContext(), out);
        PrintEdges(system->GetGeneralContext(), out);
        std::fflush(out);
        if (frames < 0)
            pltWaitMessage(kFrameWaitMs);
    }

    gsiDestroyInputSystem();
    iaMANAGER::Get().RemoveAll();
    psLOADER::Get()->RemoveSearchDirectory(folder);
    if (ownLoader)
        psLoaderDestroy();
    pltDestroyWindow(window);
    pltShutdown();
    return 0;
}
