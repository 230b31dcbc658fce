// Script-visible bit sets: rows of named boolean flags.
//
// A named-set template (dsNAMED_SET_TPL) lists entry names with their
// default values; every set built on a template shares it. Game code
// registers templates by name (dsRegisterNamedSetTpl); a script makes a set,
// binds it to a template with Create and then reads and writes flags by
// name or by index. A set keeps one byte per flag, 0 or 1.
//
// Scripts know the set as "BIT_SET" and hold it through the shared-handle
// type "refBitSet" (type id 0: no conversions or operators). Its methods:
//   Set(name, value)        Get(name) -> bool (const)
//   SetByIdx(index, value)  GetByIdx(index) -> bool (const)
//   GetNumElements() -> int (const)   GetName(index) -> id (const)
//   Find(name) -> index or -1         AddEntry(name, default) -> index
//   Create(template name) -> true when the template was made new
//   Reset()                 GetAsDWORD() -> the first 32 flags as a dword
//
// A set's row may be shorter than its template when another set sharing
// the template added entries. Every access is checked against both: a
// name or index without a flag in the row reads false and is not written,
// and a set without a template reads as empty.
//
// The template registry is global and unlocked: templates are registered
// and extended from the main thread; a set belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

// A named template of set entries.
class dsNAMED_SET_TPL {
public:
    dsNAMED_SET_TPL() = default;
    dsNAMED_SET_TPL(const dsNAMED_SET_TPL&) = delete;
    dsNAMED_SET_TPL& operator=(const dsNAMED_SET_TPL&) = delete;
    virtual ~dsNAMED_SET_TPL() = default;

    // The template's own name.
    virtual void GetName(dsSTRID& out) const = 0;
    // The value type of the entries.
    virtual const dsDATA_TYPE* GetValueType() const = 0;
    virtual int GetCount() const = 0;
    // The index of the first entry named `name`, or -1.
    virtual int Find(dsSTRID name) const = 0;
    // The name of entry `index`; the null id outside the entries.
    virtual void GetEntryName(dsSTRID& out, int index) const = 0;
    // Makes `out` the default of entry `index`; empties it outside the entries.
    virtual void GetDefault(int index, dsDATA& out) const = 0;
};

template <class T>
class dsNAMED_SET_TPL_IMPL;

// The template of bit sets: entries {name, bool default} in insertion
// order; a name may occur twice, and lookups find the first.
template <>
class dsNAMED_SET_TPL_IMPL<bool> final : public dsNAMED_SET_TPL {
public:
    explicit dsNAMED_SET_TPL_IMPL(dsSTRID name) : name(name) {}

    void GetName(dsSTRID& out) const override { out = name; }
    const dsDATA_TYPE* GetValueType() const override;
    int GetCount() const override { return entries.Count(); }
    int Find(dsSTRID entryName) const override;
    void GetEntryName(dsSTRID& out, int index) const override;
    void GetDefault(int index, dsDATA& out) const override;

    // Appends an entry (no check for a repeated name); returns its index.
    int AddEntry(dsSTRID entryName, bool defaultValue);

private:
    struct ENTRY {
        dsSTRID name;
        bool defaultValue;
    };

    dsSTRID name;
    dsVECTOR<ENTRY> entries;
};

using dsBOOL_SET_TPL = dsNAMED_SET_TPL_IMPL<bool>;

// Appends `tpl` to the registry; the registry does not own it, and it must
// live until the program ends. A null pointer is ignored.
void dsRegisterNamedSetTpl(dsNAMED_SET_TPL* tpl);
// The first registered template whose name is `name`, or null.
dsNAMED_SET_TPL* dsFindNamedSetTpl(dsSTRID name);

class dsBIT_SET {
public:
    using REF = ds_data::REF_TYPE<dsBIT_SET>;

    dsBIT_SET() = default;

    // The bound template; null until Create binds one.
    const dsNAMED_SET_TPL* GetTemplate() const { return tpl; }
    // Flags in this set's row.
    int GetValueCount() const { return values.Count(); }

    // --- script methods -------------------------------------------------------

    // The flag of the entry `name`; nothing when there is none in the row.
    void Set(const dsSTRID& entryName, const bool& value);
    // The flag of the entry `name`; false when there is none in the row.
    bool Get(const dsSTRID& entryName) const;
    void SetByIdx(int index, const bool& value);
    bool GetByIdx(int index) const;
    // The template's entry count (0 without a template).
    int GetNumElements() const;
    // The template's name of entry `index`; the null id when there is none.
    dsSTRID GetName(int index) const;
    // The template's index of `name`; -1 when absent or without a template.
    int Find(const dsSTRID& entryName);
    // Appends {name, default} to the template (every set sharing it sees
    // the entry) and `default` to this set's row; answers the new flag's
    // index. The row is first brought to the template's length (missing
    // flags take their defaults, flags beyond it go) so that the new flag
    // sits at its entry's index. -1, nothing changed, without a bool
    // template.
    int AddEntry(const dsSTRID& entryName, const bool& defaultValue);
    // Binds the template named `tplName`. A registered one: the row takes
    // its length and defaults; answers false. None: a new empty template of
    // that name is made, registered and bound, the row is left as it was;
    // answers true.
    bool Create(dsSTRID tplName);
    // Every flag that has a template entry back to its default.
    void Reset();
    // Bit i is flag i, for the first 32 flags; 0 for an empty row.
    uint32_t GetAsDWORD();

private:
    // Flag i from the template's default i, read as bool in mode 1.
    void ApplyDefault(int index);

    dsNAMED_SET_TPL* tpl = nullptr;
    dsVECTOR<unsigned char> values;
};

namespace ds_data {

template <>
struct REF_TRAITS<dsBIT_SET> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_REF_BIT_SET;
    static constexpr const char* typeName = "refBitSet";
};

extern template class dsDATA_TYPE_IMPL<REF_TYPE<dsBIT_SET>>;

// Registers "refBitSet" at dsTYPE_INDEX_REF_BIT_SET and fills its method
// table. Run once by the built-in registration.
void RegisterBitSetType();

}   // namespace ds_data

inline const dsDATA_TYPE& dsGetRefBitSetType() { return ds_data::dsDATA_TYPE_IMPL<dsBIT_SET::REF>::Instance(); }
