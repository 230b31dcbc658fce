// Parameter lists: ordered bags of named values.
//
// An entry (dsPARAM) pairs a dsSTRID key with a dsDATA value. Keys are
// compared by id identity (case-sensitive) and need not be unique: the
// append operations never look for an existing key, and every lookup finds
// the first entry with the key, in insertion order.
//
// Two list forms share the read view dsPARAM_LIST_VIEW {count, items}, and
// every lookup reads nothing else, so either form serves wherever a list is
// only read (lookups, firing events):
//   dsVECTOR_PARAM_LIST   growable; entries live in a dsVECTOR (the storage)
//                         and the view caches its count and buffer (items is
//                         null whenever the list is empty);
//   dsFIXED_PARAM_LIST<N> N inline entries, filled in place, never shrinks;
//                         items always points at the first inline entry.
//                         It is built on the stack to fire an event with a
//                         few parameters; it has no value type.
//
// Value forms of a list:
//   "ParamList" (id 13)   a value owning its own copy; copying the value
//                         copies the list and every entry;
//   "refParamList" (id 18, name quoted)  a shared handle (ds_handle.h);
//                         copying the value shares the list. Scripts know it
//                         as "params"; its script members are the entries as
//                         properties and the methods Get, Set, Clear,
//                         Remove, IsPropExist and Clone.
//
// A list has no lock and belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class dsREF_VECTOR;

// One entry: a new one has the null id and an empty value; copies copy the
// value through its type.
struct dsPARAM {
    dsSTRID name;
    dsDATA value;
};

// What every list form begins with, and the lookups that read only it.
class dsPARAM_LIST_VIEW {
public:
    int32_t Count() const { return count; }
    dsPARAM* Items() const { return items; }
    dsPARAM* begin() const { return items; }
    dsPARAM* end() const { return items + count; }

    // The value of the first entry with `key`. Never null: a missing key
    // gives this thread's miss value, emptied first. That value is
    // overwritten at the thread's next miss, so a caller keeps the pointer
    // no longer than its next lookup.
    dsDATA* Find(dsSTRID key) const;
    // The first entry with `key`, or null.
    dsPARAM* FindEntry(dsSTRID key) const;
    // FindEntry of the id of `text` (interned when new).
    dsPARAM* FindByName(const char* text) const;
    // The index of the first entry with `key`, or -1.
    int IndexOf(dsSTRID key) const;

protected:
    dsPARAM_LIST_VIEW() = default;
    ~dsPARAM_LIST_VIEW() = default;
    dsPARAM_LIST_VIEW(const dsPARAM_LIST_VIEW&) = default;
    dsPARAM_LIST_VIEW& operator=(const dsPARAM_LIST_VIEW&) = default;

    int32_t count = 0;
    dsPARAM* items = nullptr;
};

class dsVECTOR_PARAM_LIST : public dsPARAM_LIST_VIEW {
public:
    using REF = ds_data::REF_TYPE<dsVECTOR_PARAM_LIST>;

    dsVECTOR_PARAM_LIST() = default;
    // Copies every entry; the copy's capacity is the source's count.
    dsVECTOR_PARAM_LIST(const dsVECTOR_PARAM_LIST& other) : dsPARAM_LIST_VIEW() { Assign(other); }
    explicit dsVECTOR_PARAM_LIST(const dsPARAM_LIST_VIEW& other) { Assign(other); }
    dsVECTOR_PARAM_LIST(dsVECTOR_PARAM_LIST&& other) noexcept;
    dsVECTOR_PARAM_LIST& operator=(const dsVECTOR_PARAM_LIST& other)
    {
        Assign(other);
        return *this;
    }
    dsVECTOR_PARAM_LIST& operator=(dsVECTOR_PARAM_LIST&& other) noexcept;
    ~dsVECTOR_PARAM_LIST() = default;

    // Makes this a copy of `other` (any list form); nothing when it is this
    // list. `other` may live inside one of this list's values: the copy is
    // built before the old entries go.
    void Assign(const dsPARAM_LIST_VIEW& other);

    // --- appending (no search; the value may be one of this list's own) ----

    void Add(dsSTRID key, const dsDATA& value);
    void AddBool(dsSTRID key, bool value);
    void AddInt(dsSTRID key, int value);
    void AddStrId(dsSTRID key, dsSTRID value);
    // A shared handle to a list: one more count on it.
    void AddRefParams(dsSTRID key, const REF& list);
    // A shared handle to a vector ("refVector"): one more count on it.
    void AddRefVector(dsSTRID key, const ds_data::REF_TYPE<dsREF_VECTOR>& vector);

    // --- setting (the first entry with the key, else append) ---------------

    // The entry's value becomes a copy of `value`, taking its type.
    void SetValue(dsSTRID key, const dsDATA& value);
    // A string entry is assigned in place; an entry of another type receives
    // the text converted into its type (mode 0), and keeps its old value
    // when there is no such conversion; a missing key appends a string.
    void SetString(dsSTRID key, const dsSTRING& text);
    // An existing entry receives the value converted into its current type
    // (mode 0), keeping its old value when there is no such conversion; an
    // empty source empties it. A missing key appends a copy.
    void MergeEntry(const dsPARAM& entry);
    // MergeEntry of every entry of `other`, in order (other may be this list).
    void Merge(const dsPARAM_LIST_VIEW& other);

    // --- removal -----------------------------------------------------------

    // Removes the first entry with `key`; later entries move down one place.
    void Erase(dsSTRID key);
    // Destroys every entry; the capacity stays.
    void Clear();

    // --- storage -----------------------------------------------------------

    int32_t Capacity() const { return storage.Capacity(); }
    void Reserve(int32_t n);
    void ShrinkToFit();

private:
    // Appends a built entry (moved in, so building it first keeps values
    // that alias this list's own entries valid across a reallocation).
    void PushEntry(dsPARAM&& entry);
    // count and items from the storage.
    void Refresh();

    dsVECTOR<dsPARAM> storage;
};

// A list of at most N entries stored inline. Append writes the next entry;
// nothing ever removes one. Not copyable: items points into the object.
template <int N>
class dsFIXED_PARAM_LIST : public dsPARAM_LIST_VIEW {
    static_assert(N >= 1, "a fixed list holds at least one entry");

public:
    dsFIXED_PARAM_LIST() noexcept { items = entries; }
    dsFIXED_PARAM_LIST(const dsFIXED_PARAM_LIST&) = delete;
    dsFIXED_PARAM_LIST& operator=(const dsFIXED_PARAM_LIST&) = delete;

    static constexpr int32_t Capacity() { return N; }

    // Names the next entry, counts it and returns its (empty) value for the
    // caller to set; null, nothing changed, when all N entries are used.
    dsDATA* Append(dsSTRID name)
    {
        if (count >= N)
            return nullptr;
        dsPARAM& entry = entries[count++];
        entry.name = name;
        return &entry.value;
    }
    // Append with a copy of `value`; false when full.
    bool Add(dsSTRID name, const dsDATA& value)
    {
        dsDATA* slot = Append(name);
        if (slot)
            *slot = value;
        return slot != nullptr;
    }

private:
    dsPARAM entries[N];
};

namespace ds_data {

// "ParamList": the value word holds a dsVECTOR_PARAM_LIST* on the engine
// heap, owned by the value. GetData answers that pointer; the raw forms
// (ConstructFrom, AssignFrom) take a const dsVECTOR_PARAM_LIST*.
template <>
class dsDATA_TYPE_IMPL<dsVECTOR_PARAM_LIST> final : public dsDATA_TYPE {
public:
    constexpr dsDATA_TYPE_IMPL() noexcept : dsDATA_TYPE(dsTYPE_INDEX_PARAM_LIST) {}

    static const dsDATA_TYPE_IMPL& Instance() noexcept;

    // A new empty list.
    void* ConstructDefault(void* value) const override;
    void ConstructCopy(void* destination, const void* source) const override;
    void ConstructFrom(void* destination, const void* data) const override;
    void Destroy(void* value) const override;
    // The destination list becomes a copy of the source; nothing when both
    // hold the same list.
    void Assign(const void* source, void* destination) const override;
    void AssignFrom(const void* data, void* destination) const override;
    void* GetData(void* value) const override;
    const void* GetConstData(const void* value) const override;
    int GetTypeId() const override { return dsTYPE_ID_PARAM_LIST; }
    // True when every entry's value is (an empty list is).
    bool IsMTSafe(const void* value) const override;
    const char* GetTypeName() const override { return "ParamList"; }
    void ToText(dsSTRING& out, const void*) const override { out = "undef"; }
};

// The shared-handle instance "refParamList" with its own script dispatch:
// every name is a property (an entry; a missing one reads as null, a write
// sets or appends), and six methods take exactly their argument counts:
//   Get(key) -> value or null    Set(key, value)    Clear()
//   Remove(key)    IsPropExist(key) -> bool    Clone() -> new owned list
// Keys convert to ids in mode 1 (the null id when they cannot). There is no
// read-only check. A handle without a list answers false to everything.
template <>
struct REF_TRAITS<dsVECTOR_PARAM_LIST> {
    static constexpr int typeId = dsTYPE_ID_REF_PARAM_LIST;
    static constexpr int typeIndex = dsTYPE_INDEX_REF_PARAM_LIST;
    static constexpr const char* typeName = dsREF_PARAM_LIST_TYPE_NAME;

    static bool HasFunction(dsSTRID name);
    static bool HasProperty(dsSTRID name);
    static bool CallFunction(dsSTRID name, REF_TYPE<dsVECTOR_PARAM_LIST>& handle, dsDATA* arguments, int count,
                             dsDATA* result);
    static bool GetProperty(dsSTRID name, const REF_TYPE<dsVECTOR_PARAM_LIST>& handle, dsDATA* out);
    static bool SetProperty(dsSTRID name, REF_TYPE<dsVECTOR_PARAM_LIST>& handle, const dsDATA* in);
};

extern template class dsDATA_TYPE_IMPL<REF_TYPE<dsVECTOR_PARAM_LIST>>;

// Registers "ParamList" and "refParamList" in the type table. Run once by
// RegisterHandleTypes.
void RegisterParamListTypes();

}   // namespace ds_data

inline const dsDATA_TYPE& dsGetParamListType() { return ds_data::dsDATA_TYPE_IMPL<dsVECTOR_PARAM_LIST>::Instance(); }
inline const dsDATA_TYPE& dsGetRefParamListType()
{
    return ds_data::dsDATA_TYPE_IMPL<ds_data::REF_TYPE<dsVECTOR_PARAM_LIST>>::Instance();
}

// A new reference to the list a value holds, read in mode 2 (a refParamList
// value shares its list); an empty handle when the value is empty or does
// not convert.
dsVECTOR_PARAM_LIST::REF dsDataToParams(const dsDATA& value);

// A "params" argument of a script call: a new reference to the list the
// value holds (empty when it holds none).
template <>
struct ds_data_call::ARG<ds_data::REF_TYPE<dsVECTOR_PARAM_LIST>>
    : ds_data_call::ARG_BY_VALUE<ds_data::REF_TYPE<dsVECTOR_PARAM_LIST>> {
    static ds_data::REF_TYPE<dsVECTOR_PARAM_LIST> Read(const dsDATA& argument) { return dsDataToParams(argument); }
};
