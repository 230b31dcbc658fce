#include "engine/level/gs_engine_control.h"

#include <cstdint>
#include <cstring>

#include "engine/ds/ds_event.h"
#include "engine/level/gs_level.h"

namespace {

// Reads a named variable as bool, registering it on first use; the index is
// kept once one is given. Unset and unregistrable variables read false.
bool ReadFlag(int32_t& index, const char* name)
{
    if (index < 0)
        index = dsEVENT_MGR::RegisterVarByText(name, false);
    return index >= 0 && dsEVENT_MGR::GetVar(index).AsBool();
}

int32_t gIsCoop = -1;
int32_t gIsMP = -1;

}   // namespace

bool gsCanRunInBackground()
{
    if (ReadFlag(gIsCoop, "IsCoop") || ReadFlag(gIsMP, "IsMP"))
        return true;
    return std::strstr(gsCurrentLevelName(), "menu") != nullptr;
}
