// The script-visible vector: a growable array of values shared by handle.
//
// dsREF_VECTOR holds a dsVECTOR of dsDATA; each element is a full value
// with its own type, so one vector may mix ints, strings and handles.
// Elements are copied and destroyed through their types: a handle element
// (another vector, a parameter list) is shared, never deep-copied.
//
// Scripts know it as "vector" and hold it only through the shared-handle
// type "refVector" (id 24, name quoted), so every variable that receives a
// vector shares one array. Its twelve script methods sit in the handle
// type's method table:
//   Count() -> int (const)        Last() -> count - 1
//   Erase(start, n)               Get(index) -> value
//   Set(index, value)             Find(object, method, extra) -> index or -1
//   Push(value)                   Pop()
//   Clear()                       Sort(object, method)
//   Remove(value)                 Clone() -> new refVector
// Only Count may be called through a read-only handle. Indices outside the
// array are ignored: Get answers an empty value, Set and Erase change
// nothing (Erase clips a range that runs past the end).
//
// Find and Sort call a script function by name on an object value; that
// function may change the vector (even through another handle), so both
// pass copies of the elements and stop when the vector's size changes
// under them.
//
// A vector has no lock and belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class dsREF_VECTOR {
public:
    using REF = ds_data::REF_TYPE<dsREF_VECTOR>;

    // Sizes at or below this sort by the exchange sort, above it by the heap sort.
    static constexpr int32_t kExchangeSortLimit = 100;

    dsREF_VECTOR() = default;
    dsREF_VECTOR(const dsREF_VECTOR& other) = default;
    dsREF_VECTOR& operator=(const dsREF_VECTOR& other) = default;
    ~dsREF_VECTOR() = default;

    // --- engine side --------------------------------------------------------

    int32_t GetCount() const { return items.Count(); }
    int32_t GetCapacity() const { return items.Capacity(); }
    // The element at `index`; null outside 0..count-1. Valid until the
    // vector next changes size.
    dsDATA* GetItem(int32_t index);
    const dsDATA* GetItem(int32_t index) const;
    // Appends a copy of `value` (which may be one of this vector's own).
    void Append(const dsDATA& value) { items.Push(value); }

    // --- script methods -------------------------------------------------------

    int Count() const { return items.Count(); }
    // count - 1, so -1 when empty.
    int Last() { return items.Count() - 1; }
    // Destroys elements start .. start + n - 1 and moves the rest down. A
    // start outside the array or n <= 0 does nothing; a range past the end
    // is clipped to it.
    void Erase(int start, int n);
    // A copy of element `index`; an empty value outside the array.
    dsDATA Get(int index);
    // Element `index` becomes a copy of `value`, taking its type; nothing
    // outside the array.
    void Set(int index, const dsDATA& value);
    // The index of the first element for which object.method(element, extra)
    // answers true (read as bool in mode 1); calls that fail are skipped.
    // -1 when none does or the object has no such function.
    int Find(dsDATA& object, dsSTRING method, const dsDATA& extra);
    void Push(const dsDATA& value) { items.Push(value); }
    // Destroys the last element, if any.
    void Pop() { items.Pop(); }
    // Destroys every element; the capacity stays.
    void Clear() { items.Clear(); }
    // Sorts with object.method(a, b) read as an int (negative: a before b;
    // no int result counts as equal). Not stable. Nothing when the object
    // has no such function. Stops, leaving the elements as they then are,
    // when the comparison changes the vector's size.
    void Sort(dsDATA& object, dsSTRING method);
    // Erases the first element that compares equal (three-way compare 0)
    // to `value`; elements that do not compare never match.
    void Remove(dsDATA& value);
    // A new owned vector with copies of every element, in order.
    REF Clone();

private:
    dsVECTOR<dsDATA> items;
};

namespace ds_data {

template <>
struct REF_TRAITS<dsREF_VECTOR> {
    static constexpr int typeId = dsTYPE_ID_REF_VECTOR;
    static constexpr int typeIndex = dsTYPE_INDEX_REF_VECTOR;
    static constexpr const char* typeName = dsREF_VECTOR_TYPE_NAME;
};

extern template class dsDATA_TYPE_IMPL<REF_TYPE<dsREF_VECTOR>>;

// Registers "refVector" at dsTYPE_INDEX_REF_VECTOR and fills its method
// table. Run once by the built-in registration.
void RegisterRefVectorType();

}   // namespace ds_data

inline const dsDATA_TYPE& dsGetRefVectorType() { return ds_data::dsDATA_TYPE_IMPL<dsREF_VECTOR::REF>::Instance(); }

// A refVector value sharing `vector` (an empty handle gives a value
// holding no vector).
dsDATA dsMakeRefVectorData(const dsREF_VECTOR::REF& vector);

// A new reference to the vector a refVector value holds; an empty handle
// for any other value.
dsREF_VECTOR::REF dsDataToRefVector(const dsDATA& value);

namespace ds_data_call {

// A returned vector handle becomes a refVector value; the returned
// reference itself goes when the call ends.
template <>
struct RESULT<dsREF_VECTOR::REF> {
    static void Store(dsDATA& result, const dsREF_VECTOR::REF& value)
    {
        result.AssignTyped(&dsGetRefVectorType(), &value);
    }
};

}   // namespace ds_data_call
