#include "engine/sound/snd_system.h"

namespace snd {

namespace {
SYSTEM* gSystem = nullptr;
}   // namespace

void SYSTEM::SetPaused(bool) {}

void SYSTEM::PrepareWavebanks() {}

void SYSTEM::Update(float) {}

SYSTEM* GetSystem() { return gSystem; }
void SetSystem(SYSTEM* system) { gSystem = system; }

}   // namespace snd
