/*
 * Implements lookups and edits of named-value lists, and the two value types that carry a list
 * inside a dsDATA. Lookups scan a cached count and entry pointer, so each change to the growable
 * list's storage is followed by Refresh. The owning value type keeps a pointer to its private list
 * and copies the entries, while the handle type shares one list and forwards script properties and
 * methods to the same list operations. Callers of either type work on lists without locks.
 */
#include "engine/ds/ds_param_list.h"

#include <new>
#include <utility>

#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"

// --- lookups -------------------------------------------------------------------------

namespace {

// What Find answers for a missing key. One per thread, so lookups that miss
// on different threads never share (or destroy) each other's value.
thread_local dsDATA t_missValue;

}   // namespace

dsDATA* dsPARAM_LIST_VIEW::Find(dsSTRID key) const
{
    if (dsPARAM* entry = FindEntry(key))
        return &entry->value;
    // The caller gets a writable pointer, so anything stored through it after an earlier miss is
    // dropped here. What is written to this value never reaches the list.
    t_missValue.Clear();
    return &t_missValue;
}

// The result points into the entry array. An append or Reserve may move that array and Erase
// shifts later entries, so the pointer should not be kept across such calls.
dsPARAM* dsPARAM_LIST_VIEW::FindEntry(dsSTRID key) const
{
    const int index = IndexOf(key);
    return index >= 0 ? items + index : nullptr;
}

dsPARAM* dsPARAM_LIST_VIEW::FindByName(const char* text) const
{
    // A text that was never interned cannot be any entry's key, so a lookup
    // that does not intern finds the same entries without growing the table.
    return FindEntry(dsSTRID(text, true));
}

// A linear scan from the front, which is what makes the first of several equal keys win: for keys
// a, b, b a search for b gives 1. An empty list has count 0, so its null items pointer is never
// read.
int dsPARAM_LIST_VIEW::IndexOf(dsSTRID key) const
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i].name == key)
            return i;
    return -1;
}

// --- dsVECTOR_PARAM_LIST ----------------------------------------------------------------

dsVECTOR_PARAM_LIST::dsVECTOR_PARAM_LIST(dsVECTOR_PARAM_LIST&& other) noexcept : storage(std::move(other.storage))
{
    // Both views are read again: this one to pick up the buffer it took over, and the other
    // because its cached pointer still names the buffer it gave away.
    Refresh();
    other.Refresh();
}

dsVECTOR_PARAM_LIST& dsVECTOR_PARAM_LIST::operator=(dsVECTOR_PARAM_LIST&& other) noexcept
{
    if (this != &other) {
        storage = std::move(other.storage);
        Refresh();
        other.Refresh();
    }
    return *this;
}

// Has to run after every storage call that can change the count or move the buffer, since lookups
// and iteration see only these two cached fields. An empty list gets null items even when its
// storage keeps capacity.
void dsVECTOR_PARAM_LIST::Refresh()
{
    count = storage.Count();
    items = count > 0 ? storage.Data() : nullptr;
}

void dsVECTOR_PARAM_LIST::Assign(const dsPARAM_LIST_VIEW& other)
{
    if (&other == static_cast<const dsPARAM_LIST_VIEW*>(this))
        return;
    dsVECTOR<dsPARAM> copy;
    copy.InsertRange(0, other.Items(), other.Count());
    // The old entries go here, and `other` may have lived inside one of them, so it must not be
    // read from this line on.
    storage = std::move(copy);
    Refresh();
}

void dsVECTOR_PARAM_LIST::PushEntry(dsPARAM&& entry)
{
    // The new slot may come with a new buffer, which leaves the cached items pointer stale until
    // Refresh.
    storage.PushDefault() = std::move(entry);
    Refresh();
}

void dsVECTOR_PARAM_LIST::Add(dsSTRID key, const dsDATA& value)
{
    dsPARAM entry;
    entry.name = key;
    entry.value = value;
    PushEntry(std::move(entry));
}

void dsVECTOR_PARAM_LIST::AddBool(dsSTRID key, bool value)
{
    dsPARAM entry;
    entry.name = key;
    entry.value.AssignBool(value);
    PushEntry(std::move(entry));
}

void dsVECTOR_PARAM_LIST::AddInt(dsSTRID key, int value)
{
    dsPARAM entry;
    entry.name = key;
    entry.value.AssignInt(value);
    PushEntry(std::move(entry));
}

void dsVECTOR_PARAM_LIST::AddStrId(dsSTRID key, dsSTRID value)
{
    dsPARAM entry;
    entry.name = key;
    entry.value.AssignTyped(&dsGetStrIdType(), &value);
    PushEntry(std::move(entry));
}

void dsVECTOR_PARAM_LIST::AddRefParams(dsSTRID key, const REF& list)
{
    dsPARAM entry;
    entry.name = key;
    entry.value.AssignTyped(&dsGetRefParamListType(), &list);
    PushEntry(std::move(entry));
}

void dsVECTOR_PARAM_LIST::AddRefVector(dsSTRID key, const ds_data::REF_TYPE<dsREF_VECTOR>& vector)
{
    dsPARAM entry;
    entry.name = key;
    entry.value.AssignTyped(&dsGetRefVectorType(), &vector);
    PushEntry(std::move(entry));
}

// Only the first entry with the key changes; later duplicates keep their values and stay hidden
// behind it. Unlike MergeEntry, this replaces the entry's type along with its value.
void dsVECTOR_PARAM_LIST::SetValue(dsSTRID key, const dsDATA& value)
{
    if (dsPARAM* entry = FindEntry(key))
        entry->value = value;
    else
        Add(key, value);
}

void dsVECTOR_PARAM_LIST::SetString(dsSTRID key, const dsSTRING& text)
{
    if (dsPARAM* entry = FindEntry(key)) {
        entry->value.AssignStringRef(text);
        return;
    }
    dsPARAM entry;
    entry.name = key;
    entry.value.AssignString(text);
    PushEntry(std::move(entry));
}

void dsVECTOR_PARAM_LIST::MergeEntry(const dsPARAM& source)
{
    if (dsPARAM* entry = FindEntry(source.name))
        entry->value.AssignConvert(source.value);
    else
        Add(source.name, source.value);
}

// Each entry sees the effect of the ones before it. Merging two int entries k=1 and k=2 into an
// empty list appends k=1, then finds that entry and converts 2 into it, so one entry k=2 remains,
// where two calls of Add would leave both.
void dsVECTOR_PARAM_LIST::Merge(const dsPARAM_LIST_VIEW& other)
{
    // Merging a list into itself finds every key, so nothing is appended
    // and other's items stay where they are.
    for (int32_t i = 0; i < other.Count(); ++i)
        MergeEntry(other.Items()[i]);
}

// A later duplicate becomes the visible one: erasing a from keys a, b, a leaves b, a, and
// IndexOf(a) then gives 1. An unknown key changes nothing.
void dsVECTOR_PARAM_LIST::Erase(dsSTRID key)
{
    const int index = IndexOf(key);
    if (index < 0)
        return;
    storage.Erase(index, 1);
    Refresh();
}

void dsVECTOR_PARAM_LIST::Clear()
{
    storage.Clear();
    Refresh();
}

void dsVECTOR_PARAM_LIST::Reserve(int32_t n)
{
    // The count does not change, but the entries may move to another buffer, so the cached pointer
    // has to be read again.
    storage.Reserve(n);
    Refresh();
}

void dsVECTOR_PARAM_LIST::ShrinkToFit()
{
    storage.ShrinkToFit();
    Refresh();
}

// --- "ParamList" ----------------------------------------------------------------------

namespace ds_data {

namespace {

using LIST = dsVECTOR_PARAM_LIST;

// The value word stores a LIST* created there by placement new, and launder makes it legal to
// reach that object through the raw address. This form returns a reference so that Destroy and
// AssignFrom can replace the pointer; ListOf returns a copy of it.
LIST*& ListWord(void* value) { return *std::launder(static_cast<LIST**>(value)); }
LIST* ListOf(const void* value) { return *std::launder(static_cast<LIST* const*>(value)); }

// A new list copied from `source`; an empty one for null.
LIST* NewList(const LIST* source) { return source ? new LIST(*source) : new LIST(); }

}   // namespace

const dsDATA_TYPE_IMPL<LIST>& dsDATA_TYPE_IMPL<LIST>::Instance() noexcept
{
    // Initialised at compile time, so the type object can be used from other static initialisers
    // whatever order they run in.
    static constinit dsIMMORTAL<dsDATA_TYPE_IMPL> instance;
    return instance.object;
}

// The word is treated as raw storage: a list pointer already in it would be overwritten without
// being deleted. A null address allocates nothing and is returned as it came.
void* dsDATA_TYPE_IMPL<LIST>::ConstructDefault(void* value) const
{
    if (value)
        ::new (value) LIST*(new LIST());
    return value;
}

void dsDATA_TYPE_IMPL<LIST>::ConstructCopy(void* destination, const void* source) const
{
    if (destination)
        ::new (destination) LIST*(NewList(ListOf(source)));
}

// Here `data` is the list itself, whereas ConstructCopy takes the address of a word that holds a
// pointer to the list. Assign and AssignFrom differ in the same way, and mixing the two forms up
// would read a pointer as if it were a list.
void dsDATA_TYPE_IMPL<LIST>::ConstructFrom(void* destination, const void* data) const
{
    if (destination)
        ::new (destination) LIST*(NewList(static_cast<const LIST*>(data)));
}

void dsDATA_TYPE_IMPL<LIST>::Destroy(void* value) const
{
    LIST*& list = ListWord(value);
    delete list;
    // The null lets a second Destroy do nothing, and lets AssignFrom recognise the word and give
    // it a new list.
    list = nullptr;
}

void dsDATA_TYPE_IMPL<LIST>::Assign(const void* source, void* destination) const
{
    AssignFrom(ListOf(source), destination);
}

void dsDATA_TYPE_IMPL<LIST>::AssignFrom(const void* data, void* destination) const
{
    const LIST* source = static_cast<const LIST*>(data);
    LIST*& target = ListWord(destination);
    // Covers a value assigned to itself, and also two words that are both null, which then stay
    // null.
    if (source == target)
        return;
    if (!target)
        target = new LIST();
    // The existing list object is refilled, not replaced, so a pointer obtained from GetData still
    // names this value's list. A null source leaves an empty list, not a null word.
    if (source)
        target->Assign(*source);
    else
        target->Clear();
}

void* dsDATA_TYPE_IMPL<LIST>::GetData(void* value) const { return ListOf(value); }

const void* dsDATA_TYPE_IMPL<LIST>::GetConstData(const void* value) const { return ListOf(value); }

bool dsDATA_TYPE_IMPL<LIST>::IsMTSafe(const void* value) const
{
    const LIST* list = ListOf(value);
    if (!list)
        return true;
    // One entry that answers false decides the result. An entry that is itself a "ParamList" is
    // asked the same question, so the check descends through nested lists.
    for (const dsPARAM& entry : *list)
        if (!entry.value.IsMTSafe())
            return false;
    return true;
}

// --- "refParamList" --------------------------------------------------------------------

namespace {

using REF = REF_TYPE<LIST>;

// Holding the ids lets a method call be matched by comparing ids, without comparing text. The
// match is case-sensitive, so "get" is not a method.
struct METHOD_NAMES {
    dsSTRID get{"Get"};
    dsSTRID set{"Set"};
    dsSTRID clear{"Clear"};
    dsSTRID remove{"Remove"};
    dsSTRID isPropExist{"IsPropExist"};
    dsSTRID clone{"Clone"};
};

// Interned once (the registration makes the first call).
const METHOD_NAMES& Names()
{
    static const METHOD_NAMES names;
    return names;
}

// A key argument read as an id in mode 1; the null id when it cannot be.
dsSTRID ArgumentKey(const dsDATA& argument)
{
    // Arguments that cannot be read as a key all end up as the null id, so a Set with one writes
    // the entry under that id.
    dsSTRID key;
    argument.GetStrId(key, dsCONV_TYPED_READ);
    return key;
}

// The value of the first entry with `key` copied into *out, or null.
void ReadEntry(const LIST& list, dsSTRID key, dsDATA* out)
{
    // A script call may have no use for the result, in which case there is nothing to read.
    if (!out)
        return;
    if (const dsPARAM* entry = list.FindEntry(key))
        *out = entry->value;
    else
        out->Reset(&dsGetNullType());
}

}   // namespace

// The names tested here must match the branches of CallFunction, or a method would be announced
// and then refused, or work without being announced.
bool REF_TRAITS<LIST>::HasFunction(dsSTRID name)
{
    const METHOD_NAMES& n = Names();
    return name == n.get || name == n.set || name == n.clear || name == n.remove || name == n.isPropExist ||
           name == n.clone;
}

// True even for a key the list lacks, because reading it gives null and writing it appends an
// entry.
bool REF_TRAITS<LIST>::HasProperty(dsSTRID) { return true; }

bool REF_TRAITS<LIST>::CallFunction(dsSTRID name, REF& handle, dsDATA* arguments, int count, dsDATA* result)
{
    LIST* list = handle.Get();
    // With this test passed, a branch that has checked its exact count may index `arguments`
    // freely. Each branch checks the count before it touches the list, so a call with the wrong
    // number of arguments changes nothing.
    if (!list || count < 0 || (count > 0 && !arguments))
        return false;
    const METHOD_NAMES& n = Names();
    if (name == n.get) {
        if (count != 1)
            return false;
        ReadEntry(*list, ArgumentKey(arguments[0]), result);
    } else if (name == n.set) {
        if (count != 2)
            return false;
        list->SetValue(ArgumentKey(arguments[0]), arguments[1]);
    } else if (name == n.clear) {
        if (count != 0)
            return false;
        list->Clear();
    } else if (name == n.remove) {
        if (count != 1)
            return false;
        // True from this method means that the call was carried out, not that the key was there:
        // removing an unknown key also succeeds and leaves `result` as it was.
        list->Erase(ArgumentKey(arguments[0]));
    } else if (name == n.isPropExist) {
        if (count != 1)
            return false;
        // Looks for the entry, not at its value, so a script can tell a key that holds null from a
        // missing one; Get answers null for both.
        const bool exists = list->IndexOf(ArgumentKey(arguments[0])) >= 0;
        if (result)
            result->AssignBool(exists);
    } else if (name == n.clone) {
        if (count != 0)
            return false;
        if (result) {
            // Entries are copied through their types, so an entry holding a "refParamList" still
            // shares its list with the original; only the outer list is new. The local handle
            // gives up its reference at the end of the block, leaving `result` to keep the clone
            // alive. Without a `result` no clone is made.
            REF copy = REF::Wrap(new LIST(*list), dsREF_OWNED);
            result->AssignTyped(&dsGetRefParamListType(), &copy);
        }
    } else {
        return false;
    }
    return true;
}

bool REF_TRAITS<LIST>::GetProperty(dsSTRID name, const REF& handle, dsDATA* out)
{
    const LIST* list = handle.Get();
    if (!list || !out)
        return false;
    // A missing key still counts as a successful read and gives null; false is kept for a handle
    // without a list or a call without `out`.
    ReadEntry(*list, name, out);
    return true;
}

bool REF_TRAITS<LIST>::SetProperty(dsSTRID name, REF& handle, const dsDATA* in)
{
    LIST* list = handle.Get();
    if (!list || !in)
        return false;
    list->SetValue(name, *in);
    return true;
}

// The header declares this instance extern, so other sources that use it rely on the code
// generated here; without this line they would not link.
template class dsDATA_TYPE_IMPL<REF_TYPE<LIST>>;

void RegisterParamListTypes()
{
    // This runs within the once-only built-in registration, by way of RegisterHandleTypes.
    RegisterTypeIndexRaw(&dsGetParamListType());
    dsDATA_TYPE_IMPL<REF>::Register();
    Names();
}

}   // namespace ds_data

dsVECTOR_PARAM_LIST::REF dsDataToParams(const dsDATA& value)
{
    if (value.IsEmpty())
        return {};
    // ConvertTo changes a value in place, so it works on a copy. A "refParamList" copy shares its
    // list, and writes through the returned handle reach the original; a "ParamList" copy has its
    // own entries, so they do not.
    dsDATA temp(value);
    if (!temp.ConvertTo(&dsGetRefParamListType(), dsCONV_EXPLICIT))
        return {};
    // The returned handle takes its own reference before `temp` is destroyed, which keeps the list
    // alive for the caller.
    return *static_cast<const dsVECTOR_PARAM_LIST::REF*>(temp.GetConstData());
}
