/*
 * Converts parameter-script sections and arrays into script containers by mutual recursion. The
 * public functions start with an empty chain; each expansion puts its own container on the chain,
 * then offers every value to ToContainer, which either recurses or leaves the value to be copied
 * unchanged.
 */
#include "engine/ps/ps_params.h"

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// The sections and arrays being expanded, innermost last.
struct EXPANDING {
    // Identity only, compared and never dereferenced: a section's body or an array's element
    // pointer.
    const void* body;
    const EXPANDING* up;
};

bool IsExpanding(const EXPANDING* up, const void* body)
{
    // Only enclosing containers are on the chain, so a section held by two sibling keys is
    // expanded twice, not taken for a cycle.
    for (; up; up = up->up)
        if (up->body == body)
            return true;
    return false;
}

dsVECTOR_PARAM_LIST::REF SectionToParams(const psSECTION& section, const EXPANDING* up);
dsREF_VECTOR::REF ArrayToVector(const psARRAY& array, const EXPANDING* up);

// The container form of a value: a nested list or vector, or null when the
// value is neither a section nor an array or is already being expanded.
bool ToContainer(const dsDATA& value, const EXPANDING* up, dsDATA& out)
{
    // This handle counts a reference, so the body stays alive during the recursion.
    const psSECTION section = psSECTION::FromData(value);
    if (!section.IsNull()) {
        if (IsExpanding(up, section.GetBody()))
            return false;
        const dsVECTOR_PARAM_LIST::REF list = SectionToParams(section, up);
        out.AssignTyped(&dsGetRefParamListType(), &list);
        return true;
    }
    if (value.GetType() == &psGetArrayType()) {
        const psARRAY& array = *static_cast<const psARRAY*>(value.GetConstData());
        if (IsExpanding(up, array.GetElements()))
            return false;
        const dsREF_VECTOR::REF vector = ArrayToVector(array, up);
        out.AssignTyped(&dsGetRefVectorType(), &vector);
        return true;
    }
    return false;
}

dsVECTOR_PARAM_LIST::REF SectionToParams(const psSECTION& section, const EXPANDING* up)
{
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    // Linked before any value is read: if key 0 of A holds A, entry 0 keeps the section itself.
    // The node lives on the stack, which suffices because the nested calls return first.
    const EXPANDING here{section.GetBody(), up};
    for (int i = 0; i < section.Count(); ++i) {
        const dsDATA value = section.GetValueAt(i);
        dsDATA container;
        list->Add(section.GetKeyName(i), ToContainer(value, &here, container) ? container : value);
    }
    return list;
}

dsREF_VECTOR::REF ArrayToVector(const psARRAY& array, const EXPANDING* up)
{
    dsREF_VECTOR::REF vector = dsREF_VECTOR::REF::Create();
    const EXPANDING here{array.GetElements(), up};
    for (int i = 0; i < array.Count(); ++i) {
        const dsDATA value = array.Get(i);
        dsDATA container;
        vector->Append(ToContainer(value, &here, container) ? container : value);
    }
    return vector;
}

}   // namespace

dsVECTOR_PARAM_LIST::REF psSectionToParams(const psSECTION& section) { return SectionToParams(section, nullptr); }

dsREF_VECTOR::REF psArrayToVector(const psARRAY& array) { return ArrayToVector(array, nullptr); }
