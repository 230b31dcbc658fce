#include "engine/input/inp_input.h"

void inpINPUT::AcquireAll(bool) {}

void inpINPUT::FlushAll() {}

void inpINPUT::Update() {}

void inpINPUT::FrameUpdate(int) {}
