/*
 * Turns the states of a context's commands into named actions that can be asked whether they are
 * on. Descriptions are read from configuration sections, inpCreateActions makes an action from
 * each usable one and binds it to the context's commands, Update then samples the commands, and
 * IsActionOn reads the result. Descriptions and actions are both created through a global registry
 * of kinds, so inpRegisterInputActions has to run first. Entries and actions are kept in arrays
 * sorted by id, which the lookups rely on.
 */
#include "engine/input/inp_action.h"

#include <cstring>

#include "engine/input/gsi_declared_commands.h"
#include "engine/input/inp_action_kinds.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// Ids order by the identity of their interned text.
uintptr_t ActionIdKey(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

// Bisection over `count` items whose id `idAt` gives: the position of the
// id, or where it would be inserted.
template <class ID_AT>
int32_t SearchById(int32_t count, dsSTRID id, bool& found, ID_AT idAt)
{
    // The order follows addresses, not the alphabet, and can differ from run to run, so nothing
    // may be stored or derived from it.
    const uintptr_t key = ActionIdKey(id);
    // The range is half open. With keys 10, 20 and 40 and a search for 30, the middle 1 moves
    // `low` to 2, the middle 2 moves `high` to 2, and the result is position 2, not found.
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (ActionIdKey(idAt(middle)) < key)
            low = middle + 1;
        else
            high = middle;
    }
    // `low` equals `count` when the id belongs after the last item or there are no items, so the
    // bound is tested before `idAt` is called.
    found = low < count && idAt(low) == id;
    return low;
}

}   // namespace

// --- inpACTION_DESC ----------------------------------------------------------------------

void inpACTION_DESC::DeclareFields(const psSECTION& section, const char* /*context*/)
{
    // The section's name becomes the action's name, under which "parentDesc" and the action list
    // look it up.
    name = section.GetName();
    const psARRAY list = section.GetArray("cmdNameList");
    for (int i = 0; i < list.Count(); ++i) {
        const dsSTRING text = list.GetString(i, dsSTRING());
        const dsSTRID command(text.CStr());
        // Names are appended, so any the description already holds stay in front.
        cmdNames.Push(command);
        gsiDeclareCommand(command);
    }
}

// --- inpACTION ---------------------------------------------------------------------------

inpACTION::inpACTION(const dsREF_PTR<inpACTION_DESC>& desc) : m_name(desc ? desc->name : dsSTRID()), m_desc(desc) {}

inpACTION::~inpACTION() = default;

int32_t inpACTION::Search(dsSTRID command, bool& found) const
{
    return SearchById(m_entries.Count(), command, found, [this](int32_t i) { return m_entries[i].command->name; });
}

int32_t inpACTION::FindEntry(dsSTRID command) const
{
    // -1 tells a missing command apart from a valid position; Search alone would return the
    // insertion point.
    bool found = false;
    const int32_t at = Search(command, found);
    return found ? at : -1;
}

// Commands the context does not know are skipped. The names "b", "a", "b" give two entries, sorted
// by id and initially off, while `m_listed` keeps the order b, a.
void inpACTION::Bind(gsiCONTEXT& context, const dsSTRID* names, int32_t count)
{
    for (int32_t i = 0; names && i < count; ++i) {
        gsiCOMMAND* command = context.GetCmd(names[i]);
        if (!command)
            continue;
        bool found = false;
        // Searches by the command's own name, because the entries are sorted by that; inserting at
        // `at` keeps the bisection valid.
        const int32_t at = Search(command->name, found);
        if (!found) {
            m_entries.Insert(at, ENTRY{command, false});
            m_listed.Push(command);
        }
    }
}

void inpACTION::Bind(const gsiCONTEXT::REF& context)
{
    // Without a context or a description the action simply stays without entries.
    if (gsiCONTEXT* bound = context.Get(); bound && m_desc)
        Bind(*bound, m_desc->cmdNames.Data(), m_desc->cmdNames.Count());
}

void inpACTION::ClearNamedEntries(const dsSTRID* names, int32_t count)
{
    for (int32_t i = 0; names && i < count; ++i) {
        const int32_t at = FindEntry(names[i]);
        if (at >= 0)
            m_entries[at].on = false;
    }
}

bool inpACTION::IsAnyNamedEntryOn(const dsSTRID* names, int32_t count) const
{
    // Null or empty `names` give false; they do not stand for all commands.
    for (int32_t i = 0; names && i < count; ++i) {
        const int32_t at = FindEntry(names[i]);
        if (at >= 0 && m_entries[at].on)
            return true;
    }
    return false;
}

// The base kind does nothing and is never on. It is registered like the others, so a description
// may name it, and derived kinds override what they need.
void inpACTION::Update(float /*seconds*/) {}

void inpACTION::ClearCmds(const dsSTRID* /*names*/, int32_t /*count*/) {}

void inpACTION::ConsumeCmds(const dsSTRID* /*names*/, int32_t /*count*/) {}

bool inpACTION::IsOn(const dsSTRID* /*names*/, int32_t /*count*/) const { return false; }

// --- inpACTION_SIMPLE ----------------------------------------------------------------------

void inpACTION_SIMPLE_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    // The base part comes first and reads the name and the command list.
    inpACTION_DESC::DeclareFields(section, context);
    dsSTRING text;
    // Starts from the current mode, and `mode` is assigned only when the text is known, so a
    // missing or unknown "action" keeps the previous value.
    auto parsed = static_cast<inpACTION_SIMPLE::MODE>(mode);
    if (section.GetString("action", text) && inpACTION_SIMPLE::ModeFromName(text.CStr(), parsed))
        mode = parsed;
}

inpACTION_SIMPLE::inpACTION_SIMPLE(const dsREF_PTR<inpACTION_DESC>& desc) : inpACTION(desc), m_mode(MODE_JUST_ON)
{
    // A null description or one of another kind fails the cast, and the action keeps MODE_JUST_ON.
    if (const auto* simple = dynamic_cast<const inpACTION_SIMPLE_DESC*>(desc.Get()))
        m_mode = static_cast<MODE>(simple->mode);
}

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
    // Names must match exactly, including case; otherwise `mode` is left untouched.
    for (const auto& entry : kModes) {
        if (std::strcmp(entry.name, text) == 0) {
            mode = entry.mode;
            return true;
        }
    }
    return false;
}

// Rewrites each entry's flag from the command's current state, so nothing carries over from the
// previous call. A state with gsiCMD_ON and gsiCMD_JUST_ON set turns "on" and "just_on" actions
// on, and "off" actions off.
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

// Lowers this action's flags only. The commands keep their state, so the next Update can raise the
// flags again.
void inpACTION_SIMPLE::ClearCmds(const dsSTRID* names, int32_t count) { ClearNamedEntries(names, count); }

void inpACTION_SIMPLE::ConsumeCmds(const dsSTRID* names, int32_t count)
{
    for (int32_t i = 0; names && i < count; ++i) {
        const int32_t at = FindEntry(names[i]);
        if (at < 0)
            continue;
        m_entries[at].on = false;
        // Unlike ClearCmds this also reaches the command itself, so its effect is not limited to
        // this action.
        m_entries[at].command->Consume();
    }
}

bool inpACTION_SIMPLE::IsOn(const dsSTRID* names, int32_t count) const { return IsAnyNamedEntryOn(names, count); }

// --- inpACTION_LIST --------------------------------------------------------------------------

inpACTION_LIST::~inpACTION_LIST() { Clear(); }

int32_t inpACTION_LIST::Search(dsSTRID name, bool& found) const
{
    return SearchById(m_actions.Count(), name, found, [this](int32_t i) { return m_actions[i]->GetName(); });
}

// The list takes ownership whatever the outcome. If the name is taken, the earlier action stays
// and the new one is deleted, so the caller must not use the pointer after false.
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

// The list keeps ownership; the pointer is good only until Clear or the list's destruction.
inpACTION* inpACTION_LIST::Get(dsSTRID name) const
{
    const int32_t at = Find(name);
    return at >= 0 ? m_actions[at] : nullptr;
}

// Queries answer from the last Update. Actions run in id order, which is address order, so none
// should depend on another having run before it.
void inpACTION_LIST::Update(float seconds)
{
    for (inpACTION* action : m_actions)
        action->Update(seconds);
}

bool inpACTION_LIST::IsActionOn(dsSTRID name, const dsSTRID* commands, int32_t count) const
{
    const inpACTION* action = Get(name);
    // An unknown action counts as off, so callers need not check that it exists.
    return action && action->IsOn(commands, count);
}

void inpACTION_LIST::ClearAction(dsSTRID name, const dsSTRID* commands, int32_t count)
{
    if (inpACTION* action = Get(name))
        action->ClearCmds(commands, count);
}

void inpACTION_LIST::ConsumeAction(dsSTRID name, const dsSTRID* commands, int32_t count)
{
    if (inpACTION* action = Get(name))
        action->ConsumeCmds(commands, count);
}

void inpACTION_LIST::Clear()
{
    // Deletes the actions but leaves `m_descs` in place.
    for (inpACTION* action : m_actions)
        delete action;
    m_actions.Clear();
}

// --- the registry ------------------------------------------------------------------------

namespace {

inpACTION_CLASSES* gActionClasses = nullptr;

// Gives each action type a plain function whose address can be stored as its kind's factory.
template <class ACTION>
inpACTION* CreateActionOf(const dsREF_PTR<inpACTION_DESC>& desc)
{
    return new ACTION(desc);
}

template <class DESC>
bool RegisterKind(const char* name, const char* parent, inpACTION_FACTORY factory)
{
    BRAND_ENTRY* entry = BrandRegisterClass(gActionClasses, name, parent, &BrandCreateDesc<DESC>, &BrandCopyDesc<DESC>);
    // The factory field exists only in the derived entry type, so a null entry or one of another
    // type is reported as a failure.
    auto* kind = dynamic_cast<inpACTION_CLASS_ENTRY*>(entry);
    if (!kind)
        return false;
    kind->instanceFactory = factory;
    return true;
}

}   // namespace

// Carries the factory along with the base data; a copied entry without it could describe actions
// but inpCreateAction would return null for them.
void inpACTION_CLASS_ENTRY::CopyFrom(const BRAND_ENTRY& other)
{
    BRAND_ENTRY::CopyFrom(other);
    if (const auto* entry = dynamic_cast<const inpACTION_CLASS_ENTRY*>(&other))
        instanceFactory = entry->instanceFactory;
}

inpACTION_CLASSES::inpACTION_CLASSES() : BRAND(inpACTIONS_NAME, false) {}

inpACTION_CLASSES::~inpACTION_CLASSES()
{
    // The check keeps the destruction of some other instance from clearing the global pointer.
    if (gActionClasses == this)
        gActionClasses = nullptr;
}

// Kinds are registered in code only: no description files are looked for.
dsSTRING inpACTION_CLASSES::GetExtension() const { return dsSTRING(); }

BRAND_ENTRY* inpACTION_CLASSES::CreateEntry() { return new inpACTION_CLASS_ENTRY(); }

bool inpRegisterInputActions()
{
    // A repeated call reuses the existing registry and registers the kinds into it again.
    if (!gActionClasses)
        gActionClasses = new inpACTION_CLASSES();
    // Registered first, because the kinds below name it as their parent.
    bool registered = RegisterKind<inpACTION_DESC>(inpACTION_BASE_CLASS, "null", &CreateActionOf<inpACTION>);
    // `&=` always evaluates its right side, so one failed kind does not keep the later ones from
    // being registered, yet the result is still false.
    registered &= RegisterKind<inpACTION_SIMPLE_DESC>(inpACTION_SIMPLE_CLASS, inpACTION_BASE_CLASS,
                                                      &CreateActionOf<inpACTION_SIMPLE>);
    registered &= RegisterKind<inpACTION_DOUBLETAP_DESC>(inpACTION_DOUBLETAP_CLASS, inpACTION_BASE_CLASS,
                                                         &CreateActionOf<inpACTION_DOUBLETAP>);
    registered &=
        RegisterKind<inpACTION_DESC>(inpACTION_ACTIVE_CLASS, inpACTION_BASE_CLASS, &CreateActionOf<inpACTION_ACTIVE>);
    registered &= RegisterKind<inpACTION_DELAY_DESC>(inpACTION_DELAY_CLASS, inpACTION_BASE_CLASS,
                                                     &CreateActionOf<inpACTION_DELAY>);
    registered &= RegisterKind<inpACTION_POWER_DESC>(inpACTION_POWER_CLASS, inpACTION_BASE_CLASS,
                                                     &CreateActionOf<inpACTION_POWER>);
    return registered;
}

void inpUnregisterInputActions()
{
    delete gActionClasses;   // (its destructor forgets it)
}

inpACTION_CLASSES* inpGetActionClasses() { return gActionClasses; }

dsREF_PTR<inpACTION_DESC> inpCreateActionDesc(const psSECTION& section, const inpACTION_DESC* parent)
{
    if (!gActionClasses || section.IsNull())
        return dsREF_PTR<inpACTION_DESC>();
    const BRAND_ENTRY* parentEntry = parent ? parent->GetEntry() : nullptr;
    dsSTRING className;
    // The kind comes from the section's "type", else from the parent, else it is the simple kind.
    // A section without "type" under a double-tap parent therefore becomes a double-tap action.
    if (!section.GetString("type", className))
        className = parentEntry ? parentEntry->name : dsSTRING(inpACTION_SIMPLE_CLASS);
    // Entries are compared by address, so a parent of a related but different kind is no template.
    // The null test keeps an unknown class from matching a parent that has no entry.
    const BRAND_ENTRY* entry = gActionClasses->FindDesc(className.CStr());
    // A parent of another kind gives nothing to start from.
    const inpACTION_DESC* templateDesc = entry && entry == parentEntry ? parent : nullptr;
    dsSTRING context("input action ");
    context += section.GetPath();
    const dsREF_PTR<dscDESC> made =
        gActionClasses->InitDescByName(className.CStr(), section, context.CStr(), templateDesc);
    // A failed initialization or a description of another type ends as an empty reference.
    return dsREF_PTR<inpACTION_DESC>(dynamic_cast<inpACTION_DESC*>(made.Get()));
}

void inpReadActionDescs(const psSECTION& section, inpACTION_DESC_LIST& descs)
{
    const int count = section.Count();
    for (int i = 0; i < count; ++i) {
        psSECTION child;
        // Values that are not sections are passed over.
        if (!psDataToSection(section.GetValueAt(i), child))
            continue;
        const inpACTION_DESC* parent = nullptr;
        dsSTRING parentName;
        if (child.GetString("parentDesc", parentName)) {
            const dsSTRID parentId(parentName.CStr(), true);
            // Searches backwards, so the latest description of that name wins, and a parent must
            // come before its children. An unknown parent leaves `parent` null and the child is
            // made without one.
            for (int j = descs.Count() - 1; j >= 0 && !parent; --j) {
                if (descs[j] && descs[j]->name == parentId)
                    parent = descs[j].Get();
            }
        }
        dsREF_PTR<inpACTION_DESC> desc = inpCreateActionDesc(child, parent);
        if (desc)
            descs.Push(desc);
    }
}

inpACTION* inpCreateAction(const dsREF_PTR<inpACTION_DESC>& desc)
{
    const auto* kind = desc ? dynamic_cast<const inpACTION_CLASS_ENTRY*>(desc->GetEntry()) : nullptr;
    // Null for an empty description, an entry of another type or a kind without a factory.
    // Otherwise the caller owns the new action.
    return kind && kind->instanceFactory ? kind->instanceFactory(desc) : nullptr;
}

inpACTION_LIST* inpCreateActions(const inpACTION_DESC_LIST& descs, const gsiCONTEXT::REF& context)
{
    auto* list = new inpACTION_LIST();
    // The list keeps its own references to the descriptions its actions were made from.
    list->m_descs = descs;
    for (const dsREF_PTR<inpACTION_DESC>& desc : descs) {
        inpACTION* action = inpCreateAction(desc);
        if (!action)
            continue;
        // Binding must come before Add, which deletes the action if its name is already present.
        // Of two descriptions with one name, the first supplies the action.
        action->Bind(context);
        list->Add(action);
    }
    // The caller owns the list, which may be empty but is not null.
    return list;
}
