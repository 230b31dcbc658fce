#include "engine/input/inp_action.h"

#include <cstring>

#include "engine/input/gsi_context.h"

namespace {

// Ids order by the identity of their interned text.
uintptr_t ActionIdKey(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

// Bisection over `count` items whose id `idAt` gives: the position of the
// id, or where it would be inserted.
template <class ID_AT>
int32_t SearchById(int32_t count, dsSTRID id, bool& found, ID_AT idAt)
{
    const uintptr_t key = ActionIdKey(id);
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (ActionIdKey(idAt(middle)) < key)
            low = middle + 1;
        else
            high = middle;
    }
    found = low < count && idAt(low) == id;
    return low;
}

}   // namespace

// --- inpACTION ---------------------------------------------------------------------------

inpACTION::~inpACTION() = default;

int32_t inpACTION::Search(dsSTRID command, bool& found) const
{
    return SearchById(m_entries.Count(), command, found, [this](int32_t i) { return m_entries[i].command->name; });
}

int32_t inpACTION::FindEntry(dsSTRID command) const
{
    bool found = false;
    const int32_t at = Search(command, found);
    return found ? at : -1;
}

void inpACTION::Bind(gsiCONTEXT& context, const dsSTRID* names, int32_t count)
{
    for (int32_t i = 0; names && i < count; ++i) {
        gsiCOMMAND* command = context.GetCmd(names[i]);
        if (!command)
            continue;
        bool found = false;
        const int32_t at = Search(command->name, found);
        if (!found)
            m_entries.Insert(at, ENTRY{command, false});
    }
}

void inpACTION::Update(float /*seconds*/) {}

void inpACTION::ClearCmds(const dsSTRID* /*names*/, int32_t /*count*/) {}

void inpACTION::ReleaseCmds(const dsSTRID* /*names*/, int32_t /*count*/) {}

bool inpACTION::IsAnyCmdOn(const dsSTRID* /*names*/, int32_t /*count*/) const { return false; }

// --- inpACTION_SIMPLE ----------------------------------------------------------------------

bool inpACTION_SIMPLE::ModeFromName(const char* text, MODE& mode)
{
    // clang-format off
    static const struct { const char* name; MODE mode; } kModes[] = {
        {"on",       MODE_ON},
        {"off",      MODE_OFF},
        {"just_on",  MODE_JUST_ON},
        {"just_off", MODE_JUST_OFF},
    };
    // clang-format on
    if (!text)
        return false;
    for (const auto& entry : kModes) {
        if (std::strcmp(entry.name, text) == 0) {
            mode = entry.mode;
            return true;
        }
    }
    return false;
}

void inpACTION_SIMPLE::Update(float /*seconds*/)
{
    for (ENTRY& entry : m_entries) {
        const uint32_t state = entry.command->state;
        switch (m_mode) {
        case MODE_ON: entry.on = (state & gsiCMD_ON) != 0; break;
        case MODE_OFF: entry.on = (state & gsiCMD_ON) == 0; break;
        case MODE_JUST_ON: entry.on = (state & gsiCMD_JUST_ON) != 0; break;
        case MODE_JUST_OFF: entry.on = (state & gsiCMD_JUST_OFF) != 0; break;
        }
    }
}

void inpACTION_SIMPLE::ClearCmds(const dsSTRID* names, int32_t count)
{
    for (int32_t i = 0; names && i < count; ++i) {
        const int32_t at = FindEntry(names[i]);
        if (at >= 0)
            m_entries[at].on = false;
    }
}

void inpACTION_SIMPLE::ReleaseCmds(const dsSTRID* names, int32_t count)
{
    for (int32_t i = 0; names && i < count; ++i) {
        const int32_t at = FindEntry(names[i]);
        if (at < 0)
            continue;
        m_entries[at].on = false;
        m_entries[at].command->Consume();
    }
}

bool inpACTION_SIMPLE::IsAnyCmdOn(const dsSTRID* names, int32_t count) const
{
    for (int32_t i = 0; names && i < count; ++i) {
        const int32_t at = FindEntry(names[i]);
        if (at >= 0 && m_entries[at].on)
            return true;
    }
    return false;
}

// --- inpACTION_LIST --------------------------------------------------------------------------

inpACTION_LIST::~inpACTION_LIST() { Clear(); }

int32_t inpACTION_LIST::Search(dsSTRID name, bool& found) const
{
    return SearchById(m_actions.Count(), name, found, [this](int32_t i) { return m_actions[i]->GetName(); });
}

bool inpACTION_LIST::Add(inpACTION* action)
{
    if (!action)
        return false;
    bool found = false;
    const int32_t at = Search(action->GetName(), found);
    if (found) {
        delete action;
        return false;
    }
    m_actions.Insert(at, action);
    return true;
}

int32_t inpACTION_LIST::Find(dsSTRID name) const
{
    bool found = false;
    const int32_t at = Search(name, found);
    return found ? at : -1;
}

inpACTION* inpACTION_LIST::Get(dsSTRID name) const
{
    const int32_t at = Find(name);
    return at >= 0 ? m_actions[at] : nullptr;
}

void inpACTION_LIST::Update(float seconds)
{
    for (inpACTION* action : m_actions)
        action->Update(seconds);
}

bool inpACTION_LIST::IsActionOn(dsSTRID name, const dsSTRID* commands, int32_t count) const
{
    const inpACTION* action = Get(name);
    return action && action->IsAnyCmdOn(commands, count);
}

void inpACTION_LIST::ClearAction(dsSTRID name, const dsSTRID* commands, int32_t count)
{
    if (inpACTION* action = Get(name))
        action->ClearCmds(commands, count);
}

void inpACTION_LIST::ReleaseAction(dsSTRID name, const dsSTRID* commands, int32_t count)
{
    if (inpACTION* action = Get(name))
        action->ReleaseCmds(commands, count);
}

void inpACTION_LIST::Clear()
{
    for (inpACTION* action : m_actions)
        delete action;
    m_actions.Clear();
}
