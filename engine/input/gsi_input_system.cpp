#include "engine/input/gsi_input_system.h"

#include "engine/input/inp_input.h"
#include "engine/input/inp_input_pc.h"
#include "engine/os/os_stand_in.h"
#include "platform/plt_input.h"

namespace {
gsiINPUT_SYSTEM* gSystem = nullptr;
}   // namespace

gsiINPUT_SYSTEM::~gsiINPUT_SYSTEM() { SetInput(nullptr); }

TVX_STAND_IN("gsiINPUT_SYSTEM::Init",
             "the input system's start-up: the device layer is made, initialised and bound to the window; the "
             "device classes of \"inp_devices.ps\", the contexts \"common\" and \"general\", the actor's start "
             "and the focus device setting are not");
bool gsiINPUT_SYSTEM::Init(pltWINDOW* window)
{
    inpINPUT_PC* input = new inpINPUT_PC(pltCreateSdlInputBackend());
    SetInput(input);
    // A layer that made only some devices, or none, is used as it is.
    input->Init();
    input->SetWindow(window, true);
    return true;
}

void gsiINPUT_SYSTEM::SetInput(inpINPUT* input)
{
    if (input == m_input)
        return;
    if (m_input) {
        m_input->ShutDown();
        delete m_input;
    }
    m_input = input;
}

TVX_STAND_IN("gsiINPUT_SYSTEM::Update",
             "the input system's update: polls the devices; the contexts are not evaluated and no key capture is "
             "answered, and the frame calls it before the actors' update (it is no actor of priority 15 yet)");
void gsiINPUT_SYSTEM::Update()
{
    if (m_input)
        m_input->Update();
}

TVX_STAND_IN("gsiINPUT_SYSTEM", "the input subsystem's game-side system: the object, its device layer and its "
                                "update (no contexts, device classes, events or focus device)");
gsiINPUT_SYSTEM* gsiGetInputSystem() { return gSystem; }
void gsiSetInputSystem(gsiINPUT_SYSTEM* system) { gSystem = system; }

inpINPUT* gsiGetInputDevices() { return gSystem ? gSystem->GetInput() : nullptr; }
