/*
 * Keeps rows of boolean flags whose names and defaults live in a shared template. Access by name
 * asks the template for an index, then goes through the index methods, which check it against the
 * row. Create binds a set to a template from the global registry, or makes and registers a new
 * one; AddEntry extends the template and the row together. RegisterBitSetType at the end publishes
 * these methods to scripts through a table of handlers.
 */
#include "engine/ds/ds_bit_set.h"

#include "engine/ds/ds_native.h"
#include "engine/ds/ds_types_scalar.h"

// --- templates ------------------------------------------------------------------

const dsDATA_TYPE* dsNAMED_SET_TPL_IMPL<bool>::GetValueType() const { return &dsGetBoolType(); }

int dsNAMED_SET_TPL_IMPL<bool>::Find(dsSTRID entryName) const
{
    // A linear scan from the front, so a later entry with a repeated name can be reached by index
    // only.
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (entries[i].name == entryName)
            return i;
    return -1;
}

void dsNAMED_SET_TPL_IMPL<bool>::GetEntryName(dsSTRID& out, int index) const
{
    out = index >= 0 && index < entries.Count() ? entries[index].name : dsSTRID();
}

void dsNAMED_SET_TPL_IMPL<bool>::GetDefault(int index, dsDATA& out) const
{
    if (index >= 0 && index < entries.Count())
        out.AssignBool(entries[index].defaultValue);
    else
        out.Clear();
}

int dsNAMED_SET_TPL_IMPL<bool>::AddEntry(dsSTRID entryName, bool defaultValue)
{
    return entries.Push(ENTRY{entryName, defaultValue});
}

// --- registry ---------------------------------------------------------------------

namespace {

// Every registered template in registration order, and the ones Create made
// (which the registry owns and deletes at exit).
struct TPL_REGISTRY {
    // Holds the templates made by Create as well, so the destructor must go through owned alone:
    // the others belong to their registrants.
    dsVECTOR<dsNAMED_SET_TPL*> all;
    dsVECTOR<dsNAMED_SET_TPL*> owned;

    ~TPL_REGISTRY()
    {
        for (dsNAMED_SET_TPL* tpl : owned)
            delete tpl;
    }
};

TPL_REGISTRY& Registry()
{
    // Constructed on the first call, so templates can be registered during static initialisation,
    // whatever order the source files initialise in.
    static TPL_REGISTRY registry;
    return registry;
}

}   // namespace

void dsRegisterNamedSetTpl(dsNAMED_SET_TPL* tpl)
{
    if (tpl)
        Registry().all.Push(tpl);
}

dsNAMED_SET_TPL* dsFindNamedSetTpl(dsSTRID name)
{
    for (dsNAMED_SET_TPL* tpl : Registry().all) {
        dsSTRID tplName;
        tpl->GetName(tplName);
        if (tplName == name)
            return tpl;
    }
    return nullptr;
}

// --- dsBIT_SET ------------------------------------------------------------------------

void dsBIT_SET::Set(const dsSTRID& entryName, const bool& value)
{
    // An unknown name gives -1, which SetByIdx ignores.
    if (tpl)
        SetByIdx(tpl->Find(entryName), value);
}

bool dsBIT_SET::Get(const dsSTRID& entryName) const { return tpl && GetByIdx(tpl->Find(entryName)); }

void dsBIT_SET::SetByIdx(int index, const bool& value)
{
    if (index >= 0 && index < values.Count())
        values[index] = value ? 1 : 0;
}

bool dsBIT_SET::GetByIdx(int index) const { return index >= 0 && index < values.Count() && values[index] != 0; }

// May exceed the row's length: if two sets share 3 entries and one adds a fourth, the other
// answers 4 here while its GetByIdx(3) reads false.
int dsBIT_SET::GetNumElements() const { return tpl ? tpl->GetCount() : 0; }

dsSTRID dsBIT_SET::GetName(int index) const
{
    dsSTRID name;
    if (tpl)
        tpl->GetEntryName(name, index);
    return name;
}

int dsBIT_SET::Find(const dsSTRID& entryName) { return tpl ? tpl->Find(entryName) : -1; }

// Checks nothing itself: callers must have a template bound and an index inside the row.
void dsBIT_SET::ApplyDefault(int index)
{
    dsDATA defaultValue;
    tpl->GetDefault(index, defaultValue);
    bool flag = false;
    // A default that cannot be read as bool counts as false.
    if (!defaultValue.GetBool(flag, dsCONV_TYPED_READ))
        flag = false;
    values[index] = flag ? 1 : 0;
}

int dsBIT_SET::AddEntry(const dsSTRID& entryName, const bool& defaultValue)
{
    // Types are compared by address. This check is what justifies the cast below, so a template of
    // another class must not report the bool type.
    if (!tpl || tpl->GetValueType() != &dsGetBoolType())
        return -1;
    auto* boolTpl = static_cast<dsBOOL_SET_TPL*>(tpl);
    // Taken before the resize, so only the flags it adds get defaults and existing ones keep their
    // values.
    const int32_t had = values.Count();
    const int32_t count = boolTpl->GetCount();
    values.Resize(count);
    for (int32_t i = had; i < count; ++i)
        ApplyDefault(i);
    // Runs after the row has been brought level, so entry and flag share an index: with a row of 3
    // and a template of 5, flags 3 and 4 are filled in and the new flag is 5.
    const int index = boolTpl->AddEntry(entryName, defaultValue);
    values.Push(defaultValue ? 1 : 0);
    return index;
}

bool dsBIT_SET::Create(dsSTRID tplName)
{
    if (dsNAMED_SET_TPL* found = dsFindNamedSetTpl(tplName)) {
        tpl = found;
        const int count = found->GetCount();
        // Resize reallocates to exactly the count when the capacity is short.
        values.Resize(count);
        // Overwrites the whole row, so binding again, even to the same template, discards the
        // flags set so far.
        for (int i = 0; i < count; ++i)
            ApplyDefault(i);
        return false;
    }
    auto* made = new dsBOOL_SET_TPL(tplName);
    TPL_REGISTRY& registry = Registry();
    // Being in this list lets a later Create with the same name find the template and share it;
    // the owned list gets it deleted at exit.
    registry.all.Push(made);
    registry.owned.Push(made);
    tpl = made;
    return true;
}

void dsBIT_SET::Reset()
{
    if (!tpl)
        return;
    const int count = tpl->GetCount();
    // Bounded by both lengths: a row shorter than the template is not extended, and flags beyond
    // the template's entries keep their values.
    for (int i = 0; i < count && i < values.Count(); ++i)
        ApplyDefault(i);
}

uint32_t dsBIT_SET::GetAsDWORD()
{
    // Capped at 32 because a shift by the full width of the dword is undefined. Flags 1, 0, 1 give
    // 5.
    const int32_t n = values.Count() < 32 ? values.Count() : 32;
    uint32_t bits = 0;
    for (int32_t i = 0; i < n; ++i)
        if (values[i] != 0)
            bits |= uint32_t{1} << i;
    return bits;
}

// --- "refBitSet" -------------------------------------------------------------------

namespace ds_data {

// The one instantiation that the extern template declaration in the header relies on; without it,
// users of the type would fail to link.
template class dsDATA_TYPE_IMPL<REF_TYPE<dsBIT_SET>>;

namespace {

using B = dsBIT_SET;
using ds_data_call::Handler;

// The handlers of the method table; the table does not own them.
struct BIT_SET_METHODS {
    // The first argument tells whether the bound method is const and must change along with its
    // declaration, as Find shows by being non-const.
    Handler<false, B, void, const dsSTRID&, const bool&> set{&B::Set};
    Handler<true, B, bool, const dsSTRID&> get{&B::Get};
    Handler<false, B, void, int, const bool&> setByIdx{&B::SetByIdx};
    Handler<true, B, bool, int> getByIdx{&B::GetByIdx};
    Handler<true, B, int> getNumElements{&B::GetNumElements};
    Handler<true, B, dsSTRID, int> getName{&B::GetName};
    Handler<false, B, int, const dsSTRID&> find{&B::Find};
    Handler<false, B, int, const dsSTRID&, const bool&> addEntry{&B::AddEntry};
    Handler<false, B, bool, dsSTRID> create{&B::Create};
    Handler<false, B, void> reset{&B::Reset};
    Handler<false, B, uint32_t> getAsDword{&B::GetAsDWORD};
};

}   // namespace

void RegisterBitSetType()
{
    dsDATA_TYPE_IMPL<B::REF>::Register();
    // Built here, on first use, so the handlers exist before any call
    // however early the built-in registration runs.
    static const BIT_SET_METHODS methods;
    auto& table = RefMethods<B>();
    // The table is given addresses of the handlers, which stay valid after this function returns
    // because methods is static. The strings are the names scripts call, so renaming one breaks
    // its callers.
    table.Add(dsSTRID("Set"), &methods.set);
    table.Add(dsSTRID("Get"), &methods.get);
    table.Add(dsSTRID("SetByIdx"), &methods.setByIdx);
    table.Add(dsSTRID("GetByIdx"), &methods.getByIdx);
    table.Add(dsSTRID("GetNumElements"), &methods.getNumElements);
    table.Add(dsSTRID("GetName"), &methods.getName);
    table.Add(dsSTRID("Find"), &methods.find);
    table.Add(dsSTRID("AddEntry"), &methods.addEntry);
    table.Add(dsSTRID("Create"), &methods.create);
    table.Add(dsSTRID("Reset"), &methods.reset);
    table.Add(dsSTRID("GetAsDWORD"), &methods.getAsDword);
}

}   // namespace ds_data
