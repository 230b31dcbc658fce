#include "engine/sound/snd_system.h"

#include "engine/os/os_stand_in.h"

namespace snd {

namespace {
SYSTEM* gSystem = nullptr;
}   // namespace

TVX_STAND_IN("snd::SYSTEM::SetPaused", "the sound driver: pauses and resumes the sound");
void SYSTEM::SetPaused(bool) {}

TVX_STAND_IN("snd::SYSTEM::PrepareWavebanks", "the sound driver: prepares the wave banks");
void SYSTEM::PrepareWavebanks() {}

TVX_STAND_IN("snd::SYSTEM::Update", "the sound driver: the per-frame update");
void SYSTEM::Update(float) {}

TVX_STAND_IN("snd::SYSTEM::LoadWavebank", "the sound driver: loads a wave bank by name; no bank is known");
bool SYSTEM::LoadWavebank(const char*, bool) { return false; }

TVX_STAND_IN("snd::SYSTEM::GetBuffer", "the sound driver: a buffer for a sound; no sound is known");
BUFFER* SYSTEM::GetBuffer(const char*, float, float, float) { return nullptr; }

TVX_STAND_IN("snd::SYSTEM::SetLevel",
             "the sound driver: told of the new level; nothing of it depends on the level yet");
void SYSTEM::SetLevel(const char*) {}

TVX_STAND_IN("snd::SYSTEM::LoadSoundData", "the sound driver: loads sound data by name; no sound data is read");
void SYSTEM::LoadSoundData(const char*) {}

TVX_STAND_IN("snd::SYSTEM::LoadMemoryWavebank",
             "the sound driver: loads a wave bank into memory by name; no bank is read");
void SYSTEM::LoadMemoryWavebank(const char*, bool) {}

TVX_STAND_IN("snd::SYSTEM", "the sound driver: no driver is made");
SYSTEM* GetSystem() { return gSystem; }
void SetSystem(SYSTEM* system) { gSystem = system; }

}   // namespace snd
