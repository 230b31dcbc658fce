/*
 * Stores named handlers in two arrays, one for conditions and one for actions, which share one
 * search and one insertion template. Registration takes ownership of a handler whether it is
 * accepted or not, and the position it gets is the index that compiled programs carry and the
 * interpreter looks up.
 */
#include "engine/sml/sml_registry.h"

namespace {

// The first index whose name matches, -1 when none.
template <class ENTRY>
int FindByName(const dsVECTOR<ENTRY>& entries, dsSTRID name)
{
    for (int i = 0; i < entries.Count(); ++i) {
        if (entries[i].name == name)
            return i;
    }
    return -1;
}

// Appends {name, handler} unless the name is taken or the input is unusable;
// a refused handler is deleted. `kind` names the handler kind in messages.
template <class ENTRY, class HANDLER>
sslRESULT AddHandler(dsVECTOR<ENTRY>& entries, const char* name, HANDLER* handler, const char* kind)
{
    sslRESULT r;
    if (!handler || !name || !*name) {
        // Deleting null does nothing, so this serves both a missing handler and a handler that
        // came without a name.
        delete handler;
        r.SetCode(sslST_REFUSED, "%s without a name or handler", kind);
        return r;
    }
    const dsSTRID id(name);
    // Names are unique within one array only: a condition and an action may share a name, as each
    // is searched separately.
    if (FindByName(entries, id) >= 0) {
        delete handler;
        r.SetCode(sslST_DUPLICATE, "%s '%s' already exists", kind, name);
        return r;
    }
    ENTRY entry;
    entry.name = id;
    entry.handler = handler;
    entries.Push(entry);
    return r;
}

}   // namespace

smlREGISTRY::~smlREGISTRY() { Clear(); }

sslRESULT smlREGISTRY::AddCondition(const char* name, smlCONDITION* handler)
{
    return AddHandler(conditions, name, handler, "Condition");
}

sslRESULT smlREGISTRY::AddAction(const char* name, smlACTION* handler)
{
    return AddHandler(actions, name, handler, "Action");
}

int smlREGISTRY::FindCondition(dsSTRID name) const { return FindByName(conditions, name); }

int smlREGISTRY::FindAction(dsSTRID name) const { return FindByName(actions, name); }

smlCONDITION* smlREGISTRY::GetCondition(int index) const
{
    // The interpreter passes indices straight from program words, so both ends of the range are
    // checked.
    return index >= 0 && index < conditions.Count() ? conditions[index].handler : nullptr;
}

smlACTION* smlREGISTRY::GetAction(int index) const
{
    return index >= 0 && index < actions.Count() ? actions[index].handler : nullptr;
}

void smlREGISTRY::Clear()
{
    for (CONDITION_ENTRY& entry : conditions)
        delete entry.handler;
    for (ACTION_ENTRY& entry : actions)
        delete entry.handler;
    // Emptied after the deletions, so that a later Clear or the destructor does not delete the
    // same handlers again.
    conditions.Clear();
    actions.Clear();
}

smlREGISTRY& smlGetRegistry()
{
    // Constructed by the first call, so a handler can be registered during static initialisation
    // without depending on the order of source files.
    static smlREGISTRY registry;
    return registry;
}

sslRESULT smlAddCondition(const char* name, smlCONDITION* handler)
{
    return smlGetRegistry().AddCondition(name, handler);
}

sslRESULT smlAddAction(const char* name, smlACTION* handler) { return smlGetRegistry().AddAction(name, handler); }
