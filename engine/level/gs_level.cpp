/*
 * Keeps the level system's shared state in file-scope variables that small functions read and
 * replace. The pointers are stored as given, and nothing here creates or deletes what they point
 * to. The level name is copied into a fixed buffer, so the caller's string may go away afterwards.
 */
#include "engine/level/gs_level.h"

#include <cstring>

namespace {
gsLEVEL* gLevel = nullptr;
gsLEVEL_CONTROL* gLevelControl = nullptr;
char gLevelName[gsLEVEL_NAME_MAX + 1] = "";
}   // namespace

gsLEVEL* gsGetLevel() { return gLevel; }
void gsSetLevel(gsLEVEL* level) { gLevel = level; }
gsLEVEL_CONTROL* gsGetLevelControl() { return gLevelControl; }
void gsSetLevelControl(gsLEVEL_CONTROL* control) { gLevelControl = control; }

const char* gsCurrentLevelName() { return gLevelName; }

void gsSetCurrentLevelName(const char* name)
{
    if (!name)
        name = "";
    // strnlen stops at gsLEVEL_NAME_MAX: a name of 600 characters gives length 511, and the zero
    // below lands in the last byte of the 512-byte buffer.
    const size_t length = strnlen(name, gsLEVEL_NAME_MAX);
    std::memcpy(gLevelName, name, length);
    gLevelName[length] = '\0';
}

namespace {
unsigned gLevelState = 0;
m3dOBJECT* gCurrentScene = nullptr;
}   // namespace

unsigned gsGetLevelState() { return gLevelState; }

// Bits outside the mask keep their value: state 0x10001 with bits 0x10000 and on false leaves 0x1.
void gsSetLevelStateBits(unsigned bits, bool on) { gLevelState = on ? (gLevelState | bits) : (gLevelState & ~bits); }

m3dOBJECT* gsGetCurrentScene() { return gCurrentScene; }

void gsSetCurrentScene(m3dOBJECT* root) { gCurrentScene = root; }

namespace {
iaOBJECT* gLevelControlActor = nullptr;

// Until the preload manager installs its test no level group is known.
bool NoGroup(const char*) { return false; }

gsLEVEL_GROUP_TEST gLevelGroupTest = &NoGroup;
}   // namespace

iaOBJECT* gsGetLevelControlActor() { return gLevelControlActor; }

void gsSetLevelControlActor(iaOBJECT* control) { gLevelControlActor = control; }

bool gsLevelGroupExists(const char* name) { return gLevelGroupTest(name); }

// Null puts NoGroup back, so gsLevelGroupExists can call the pointer without testing it.
void gsSetLevelGroupTest(gsLEVEL_GROUP_TEST test) { gLevelGroupTest = test ? test : &NoGroup; }
