// Arrays in parameter scripts: psARRAY.
//
// A psARRAY is a handle: one pointer to an array body {reference count,
// elements}, or null (an empty array). Copying a handle shares the body;
// the last release destroys the elements and frees it. Counts are plain
// integers, so an array belongs to one thread at a time. Elements are any
// values, arrays and sections included, and keep their order.
//
// Arrays travel as values of type id 21 ("psARRAY", registration index 15).
// Scripts call "Count" () -> int, "Get" (index) -> a copy of the element,
// and "ref_New" (a new null array); arrays have no properties. Two arrays
// compare element by element (the first difference decides; a prefix is
// less than the longer array).
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class psSECTION;
struct psARRAY_BODY;
namespace ps_section {
// For the section sources (ps_section_body.h): true when the array value
// word `word` lies in blocks of the arena of `serial` alone, unchanged since
// it was read.
bool ArrayHeldWithin(const void* word, uint64_t serial);
}   // namespace ps_section

class psARRAY {
public:
    constexpr psARRAY() noexcept : m_body(nullptr) {}
    psARRAY(const psARRAY& other) noexcept;
    psARRAY(psARRAY&& other) noexcept : m_body(other.m_body) { other.m_body = nullptr; }
    psARRAY& operator=(const psARRAY& other) noexcept;
    psARRAY& operator=(psARRAY&& other) noexcept;
    ~psARRAY();

    bool IsNull() const noexcept { return m_body == nullptr; }
    bool IsEmpty() const noexcept;
    int Count() const noexcept;
    bool IsSame(const psARRAY& other) const noexcept { return m_body == other.m_body; }

    // Reads; an index outside 0..Count()-1 gives the empty value or the default.
    dsDATA Get(int i) const;
    int GetInt(int i, int def) const;
    float GetFloat(int i, float def) const;
    int GetBool(int i, int def) const;
    dsSTRING GetString(int i, const dsSTRING& def) const;
    // The element as text, interned; the default id when it does not convert.
    dsSTRID GetStrId(int i, dsSTRID def) const;
    psSECTION GetSection(int i) const;
    psARRAY GetArray(int i) const;

    // Create the body when null, then add a copy at the end or before
    // element i (i is clamped to 0..Count()).
    void Append(const dsDATA& value);
    void Insert(int i, const dsDATA& value);
    // Assigns element i; an index outside the elements does nothing.
    void SetAt(int i, const dsDATA& value);
    // Destroys n elements from i (clipped to the elements) and closes the gap.
    void Erase(int i, int n = 1);
    void RemoveLast();
    // Destroys every element; the body stays.
    void Clear();
    // The elements become copies of the n values, capacity exactly n; a null
    // handle gets a body unless n is 0.
    void Assign(const dsDATA* values, int n);
    void Assign(const dsVECTOR<dsDATA>& values) { Assign(values.Data(), values.Count()); }
    // The elements become the n values, moved in (each is left empty),
    // capacity exactly n; the values must not be elements of this array. A
    // null handle gets a body unless n is 0.
    void AssignMoved(dsDATA* values, int n);
    // A new array holding copies of the elements (sections and arrays inside
    // are shared); null for a null or empty array.
    psARRAY Clone() const;
    // A new array (never null) holding the n values at `values`, moved in
    // bytewise: the caller treats them as raw memory once it returns. Its
    // body and elements come from this thread's arena when one is open. `vouched`:
    // the caller (a reader building a tree in that arena) made each value
    // that is no section there and vouches that it lies in blocks of the
    // arena alone (see ps_section::AddKey); sections are looked at in any
    // case, unless the caller also knows that none of them is a section
    // (`noSection`, with `vouched` only). `whole`, when given, is set to
    // whether the array lies in blocks of the arena alone, so that a reader
    // can vouch for it in turn.
    static psARRAY FromRelocated(dsDATA* values, int n, bool vouched = false, bool* whole = nullptr,
                                 bool noSection = false);

    // The elements, or null for a null handle.
    const dsVECTOR<dsDATA>* GetElements() const noexcept;

private:
    friend bool ps_section::ArrayHeldWithin(const void* word, uint64_t serial);
    psARRAY_BODY* Ensure();
    void Release() noexcept;

    psARRAY_BODY* m_body;
};

// A value of the array type holding the handle; empty for a null handle.
// (Stands for dsDATA::FromArray, which the data system cannot declare.)
dsDATA dsDataFromArray(const psARRAY& array);
// The array value a writer stores for four components (x, y, z, w): the
// elements w, x, y, z, the order in which psSECTION::GetVector4Def reads
// them back as {x, y, z, w} (its text's first component is the fourth).
// (Stands for dsDATA::FromVector4.)
dsDATA dsDataFromVector4(float x, float y, float z, float w);

// The value type: type id 21, "psARRAY", registration index 15.
const dsDATA_TYPE& psGetArrayType();
