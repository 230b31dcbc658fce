#include "engine/input/inp_input.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("inpINPUT::AcquireAll", "the input device layer: acquires every device");
void inpINPUT::AcquireAll(bool) {}

TVX_STAND_IN("inpINPUT::FlushAll", "the input device layer: flushes every device");
void inpINPUT::FlushAll() {}

TVX_STAND_IN("inpINPUT::Update", "the input device layer: reads the devices");
void inpINPUT::Update() {}

TVX_STAND_IN("inpINPUT::FrameUpdate", "the input device layer: the per-frame passes");
void inpINPUT::FrameUpdate(int) {}
