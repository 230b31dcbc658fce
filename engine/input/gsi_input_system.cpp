#include "engine/input/gsi_input_system.h"

#include "engine/input/inp_input.h"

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

void gsiINPUT_SYSTEM::SuspendedFrameUpdate()
{
    if (m_input)
        m_input->Update();
}

gsiINPUT_SYSTEM* gsiGetInputSystem() { return gSystem; }
void gsiSetInputSystem(gsiINPUT_SYSTEM* system) { gSystem = system; }

inpINPUT* gsiGetInputDevices() { return gSystem ? gSystem->GetInput() : nullptr; }
