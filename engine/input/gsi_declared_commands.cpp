#include "engine/input/gsi_declared_commands.h"

#include <algorithm>

#include "engine/ds/ds_vector.h"
#include "engine/os/os_stand_in.h"

namespace {

// The latest table entered; constant-initialised, so it is null before the
// first table's constructor runs, whatever the order of the source files.
constinit const gsiCOMMAND_TABLE* gLastTable = nullptr;

// The tables are interned into the declared names when first asked: the
// table entered last by then, and the tables before it, are in.
const gsiCOMMAND_TABLE* gFoldedTable = nullptr;

uintptr_t IdKey(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

bool IdBefore(dsSTRID a, dsSTRID b) { return IdKey(a) < IdKey(b); }

// The declared names, sorted by the identity of their interned text.
dsVECTOR<dsSTRID>& Declared()
{
    static dsVECTOR<dsSTRID> names;
    return names;
}

void Insert(dsSTRID name)
{
    if (name.IsEmpty())
        return;
    dsVECTOR<dsSTRID>& names = Declared();
    dsSTRID* at = std::lower_bound(names.begin(), names.end(), name, IdBefore);
    if (at == names.end() || *at != name)
        names.Insert(int32_t(at - names.begin()), name);
}

void FoldTables()
{
    const gsiCOMMAND_TABLE* folded = gLastTable;
    for (const gsiCOMMAND_TABLE* table = gLastTable; table && table != gFoldedTable; table = table->Next())
        for (int32_t i = 0; i < table->Count(); ++i)
            Insert(dsSTRID(table->Names()[i]));
    gFoldedTable = folded;
}

}   // namespace

// The commands of the system contexts and the cinematics that the device
// classes bind for readers not built yet: the developer console
// ("dbg_console" of "common"), the game's pause and confirm ("pause" and
// "confirm" of "general") and the cinematics ("skip" of "cinematic").
TVX_STAND_IN("gWaitingCommands", "the developer console, the pause and confirm keys and the cinematics read these "
                                 "commands and list them where they read them");
constexpr const char* kWaitingCommands[] = {"dbg_console", "pause", "confirm", "skip"};
const gsiCOMMAND_TABLE gWaitingCommands(kWaitingCommands);

gsiCOMMAND_TABLE::gsiCOMMAND_TABLE(const char* const* names, int32_t count) noexcept
    : m_names(names), m_count(names ? count : 0), m_next(gLastTable)
{
    gLastTable = this;
}

void gsiDeclareCommand(dsSTRID name) { Insert(name); }

bool gsiIsDeclaredCommand(dsSTRID name)
{
    if (name.IsEmpty())
        return false;
    FoldTables();
    const dsVECTOR<dsSTRID>& names = Declared();
    const dsSTRID* at = std::lower_bound(names.begin(), names.end(), name, IdBefore);
    return at != names.end() && *at == name;
}
