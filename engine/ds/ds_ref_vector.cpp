#include "engine/ds/ds_ref_vector.h"

#include <utility>

#include "engine/ds/ds_strid.h"

// --- engine side ---------------------------------------------------------------

dsDATA* dsREF_VECTOR::GetItem(int32_t index) { return index >= 0 && index < items.Count() ? &items[index] : nullptr; }

const dsDATA* dsREF_VECTOR::GetItem(int32_t index) const
{
    return index >= 0 && index < items.Count() ? &items[index] : nullptr;
}

// --- element access ------------------------------------------------------------

void dsREF_VECTOR::Erase(int start, int n)
{
    // dsVECTOR::Erase ignores a bad start or count and clips the range.
    items.Erase(start, n);
}

dsDATA dsREF_VECTOR::Get(int index)
{
    if (const dsDATA* item = GetItem(index))
        return *item;
    return dsDATA();
}

void dsREF_VECTOR::Set(int index, const dsDATA& value)
{
    if (dsDATA* item = GetItem(index))
        *item = value;
}

void dsREF_VECTOR::Remove(dsDATA& value)
{
    for (int32_t i = 0; i < items.Count(); ++i) {
        if (items[i].Compare(value) == 0) {
            items.Erase(i, 1);
            return;
        }
    }
}

dsREF_VECTOR::REF dsREF_VECTOR::Clone() { return REF::Wrap(new dsREF_VECTOR(*this), dsREF_OWNED); }

// --- script predicates -----------------------------------------------------------

int dsREF_VECTOR::Find(dsDATA& object, dsSTRING method, const dsDATA& extra)
{
    const dsSTRID name(method);
    if (object.IsEmpty() || !object.GetType()->HasFunction(name))
        return -1;
    for (int32_t i = 0; i < items.Count(); ++i) {
        // The predicate may change the object value; it must still hold one.
        const dsDATA_TYPE* type = object.GetType();
        if (!type)
            return -1;
        dsDATA arguments[2] = {items[i], extra};
        dsDATA result;
        if (!type->CallFunction(name, object.Word(), arguments, 2, &result))
            continue;
        bool match = false;
        if (result.GetBool(match, dsCONV_TYPED_READ) && match)
            return i;
    }
    return -1;
}

namespace {

// The script comparison of a sort: object.method(a, b) on copies of two
// elements. The comparison may change the vector; once its size differs
// from the size the sort began with, every comparison answers 0 and every
// swap is skipped, so the sort runs out without touching moved storage.
class SORT_COMPARE {
public:
    SORT_COMPARE(dsVECTOR<dsDATA>& items, const dsDATA& object, dsSTRID name)
        : items(items), object(object), name(name), size(items.Count())
    {
    }

    bool Intact() const { return items.Count() == size; }
    int32_t Size() const { return size; }

    // Negative: element a sorts before element b. A failed call or a result
    // that is not an int counts as equal.
    int operator()(int32_t a, int32_t b)
    {
        if (!Intact() || object.IsEmpty())
            return 0;
        dsDATA arguments[2] = {items[a], items[b]};
        dsDATA result;
        if (!object.GetType()->CallFunction(name, object.Word(), arguments, 2, &result))
            return 0;
        int order = 0;
        if (!result.GetInt(order, dsCONV_TYPED_READ))
            return 0;
        return order;
    }

    void Swap(int32_t a, int32_t b)
    {
        if (Intact() && a != b)
            std::swap(items[a], items[b]);
    }

private:
    dsVECTOR<dsDATA>& items;
    dsDATA object;   // a copy: the comparison is made on it
    dsSTRID name;
    int32_t size;
};

// For each position p, each later element that compares below it takes its place.
void ExchangeSort(SORT_COMPARE& compare)
{
    const int32_t n = compare.Size();
    for (int32_t p = 0; p + 1 < n && compare.Intact(); ++p)
        for (int32_t q = p + 1; q < n && compare.Intact(); ++q)
            if (compare(q, p) < 0)
                compare.Swap(p, q);
}

// Restores the max-heap below `root` within [0, end).
void SiftDown(SORT_COMPARE& compare, int32_t root, int32_t end)
{
    while (compare.Intact()) {
        const int64_t left = 2 * static_cast<int64_t>(root) + 1;
        if (left >= end)
            return;
        int32_t child = static_cast<int32_t>(left);
        if (child + 1 < end && compare(child, child + 1) < 0)
            ++child;
        if (compare(root, child) >= 0)
            return;
        compare.Swap(root, child);
        root = child;
    }
}

// A heap sort, then a check of every adjacent pair: a comparison that is
// not a consistent order can leave pairs out of order, and those get the
// exchange sort over the whole vector.
void HeapSort(SORT_COMPARE& compare)
{
    const int32_t n = compare.Size();
    for (int32_t start = n / 2 - 1; start >= 0; --start)
        SiftDown(compare, start, n);
    for (int32_t end = n - 1; end > 0 && compare.Intact(); --end) {
        compare.Swap(0, end);
        SiftDown(compare, 0, end);
    }
    for (int32_t i = 0; i + 1 < n && compare.Intact(); ++i) {
        if (compare(i, i + 1) > 0) {
            ExchangeSort(compare);
            return;
        }
    }
}

}   // namespace

void dsREF_VECTOR::Sort(dsDATA& object, dsSTRING method)
{
    const dsSTRID name(method);
    if (object.IsEmpty() || !object.GetType()->HasFunction(name))
        return;
    SORT_COMPARE compare(items, object, name);
    if (compare.Size() <= kExchangeSortLimit)
        ExchangeSort(compare);
    else
        HeapSort(compare);
}

// --- "refVector" ------------------------------------------------------------------

namespace ds_data {

template class dsDATA_TYPE_IMPL<REF_TYPE<dsREF_VECTOR>>;

namespace {

using V = dsREF_VECTOR;
using ds_data_call::Handler;

// The handlers of the method table; the table does not own them.
struct VECTOR_METHODS {
    Handler<true, V, int> count{&V::Count};
    Handler<false, V, int> last{&V::Last};
    Handler<false, V, void, int, int> erase{&V::Erase};
    Handler<false, V, dsDATA, int> get{&V::Get};
    Handler<false, V, void, int, const dsDATA&> set{&V::Set};
    Handler<false, V, int, dsDATA&, dsSTRING, const dsDATA&> find{&V::Find};
    Handler<false, V, void, const dsDATA&> push{&V::Push};
    Handler<false, V, void> pop{&V::Pop};
    Handler<false, V, void> clear{&V::Clear};
    Handler<false, V, void, dsDATA&, dsSTRING> sort{&V::Sort};
    Handler<false, V, void, dsDATA&> remove{&V::Remove};
    Handler<false, V, V::REF> clone{&V::Clone};
};

}   // namespace

void RegisterRefVectorType()
{
    dsDATA_TYPE_IMPL<V::REF>::Register();
    // Built here, on first use, so the handlers exist before any call
    // however early the built-in registration runs.
    static const VECTOR_METHODS methods;
    auto& table = RefMethods<V>();
    table.Add(dsSTRID("Count"), &methods.count);
    table.Add(dsSTRID("Last"), &methods.last);
    table.Add(dsSTRID("Erase"), &methods.erase);
    table.Add(dsSTRID("Get"), &methods.get);
    table.Add(dsSTRID("Set"), &methods.set);
    table.Add(dsSTRID("Find"), &methods.find);
    table.Add(dsSTRID("Push"), &methods.push);
    table.Add(dsSTRID("Pop"), &methods.pop);
    table.Add(dsSTRID("Clear"), &methods.clear);
    table.Add(dsSTRID("Sort"), &methods.sort);
    table.Add(dsSTRID("Remove"), &methods.remove);
    table.Add(dsSTRID("Clone"), &methods.clone);
}

}   // namespace ds_data

dsDATA dsMakeRefVectorData(const dsREF_VECTOR::REF& vector)
{
    dsDATA value;
    value.AssignTyped(&dsGetRefVectorType(), &vector);
    return value;
}

dsREF_VECTOR::REF dsDataToRefVector(const dsDATA& value)
{
    if (value.GetType() != &dsGetRefVectorType())
        return {};
    return *static_cast<const dsREF_VECTOR::REF*>(value.GetConstData());
}
