#include "engine/input/gsi_input_system.h"

#include "engine/input/inp_input.h"
#include "engine/os/os_stand_in.h"

namespace {
gsiINPUT_SYSTEM* gSystem = nullptr;
}   // namespace

gsiINPUT_SYSTEM::~gsiINPUT_SYSTEM() { delete m_input; }

void gsiINPUT_SYSTEM::SetInput(inpINPUT* input)
{
    if (input == m_input)
        return;
    delete m_input;
    m_input = input;
}

TVX_STAND_IN(
    "gsiINPUT_SYSTEM::SuspendedFrameUpdate",
    "the input subsystem's suspended frame: calls the device layer's Update only (no callback, no per-frame passes)");
void gsiINPUT_SYSTEM::SuspendedFrameUpdate()
{
    if (m_input)
        m_input->Update();
}

TVX_STAND_IN("gsiINPUT_SYSTEM",
             "the input subsystem: the object and its device-layer pointer (null: no device layer is made)");
gsiINPUT_SYSTEM* gsiGetInputSystem() { return gSystem; }
void gsiSetInputSystem(gsiINPUT_SYSTEM* system) { gSystem = system; }

inpINPUT* gsiGetInputDevices() { return gSystem ? gSystem->GetInput() : nullptr; }
