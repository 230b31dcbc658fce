/*
 * Converts values between engine data and the movie kit by recursive descent, one function for
 * each direction. The three public functions each start at depth 0 with a new BUDGET, which is
 * passed by reference through the whole recursion. Depth limits nesting along one branch, while
 * the budget limits the total across all branches, so wide or self-containing data ends too. ToKit
 * needs a view to create objects and arrays; a null view selects the simple conversion.
 */
#include "engine/ui/ui_gfx_values.h"

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"

namespace ui_new {

namespace {

// The values one conversion may still make (GFX_VALUE_MAX_VALUES).
struct BUDGET {
    int32_t left = GFX_VALUE_MAX_VALUES;
    // With left at 1 this returns true and leaves 0; the next call returns false.
    bool Take() { return left-- > 0; }
};

pltUI_VALUE ToKit(const pltUI_VIEW* view, const dsDATA& value, int depth, BUDGET& budget)
{
    // Containers, nulls and unsupported types use up the budget as well: a list of two floats
    // takes three.
    if (!budget.Take())
        return pltUI_VALUE();
    if (value.IsEmpty())
        return pltUI_VALUE::Null();
    switch (value.GetType()->GetTypeId()) {
    case dsTYPE_ID_BOOL:
    case dsTYPE_ID_PS_BOOL: return pltUI_VALUE(value.AsBool());
    case dsTYPE_ID_FLOAT: return pltUI_VALUE(double(value.AsFloat()));
    // Read straight from the stored data, so a double keeps its full precision.
    case dsTYPE_ID_DOUBLE: return pltUI_VALUE(*static_cast<const double*>(value.GetConstData()));
    case dsTYPE_ID_INT: return pltUI_VALUE(double(value.AsInt()));
    case dsTYPE_ID_STRID: return pltUI_VALUE(value.AsStrId().GetStr());
    case dsTYPE_ID_STRING: return pltUI_VALUE(value.AsString().CStr());
    case dsTYPE_ID_NULL: return pltUI_VALUE::Null();
    case dsTYPE_ID_WSTRING:
        // The view takes no part in making the text; its absence just marks the simple conversion.
        if (!view)
            return pltUI_VALUE();
        return pltUI_VALUE(value.AsString().CStr());
    case dsTYPE_ID_PARAM_LIST:
    case dsTYPE_ID_REF_PARAM_LIST: {
        dsVECTOR_PARAM_LIST::REF list = dsDataToParams(value);
        // The outermost value has depth 0, so containers at depths 0 to 31 are converted and one
        // at 32 is not. Plain values at depth 32 still are.
        if (!view || !list.Get() || depth >= GFX_VALUE_MAX_DEPTH)
            return pltUI_VALUE();
        pltUI_VALUE object = view->CreateObject();
        for (const dsPARAM& p : *list.Get())
            object.SetMember(p.name.GetStr(), ToKit(view, p.value, depth + 1, budget));
        return object;
    }
    case dsTYPE_ID_REF_VECTOR: {
        const dsREF_VECTOR* vector = ds_data::dsDATA_TYPE_IMPL<dsREF_VECTOR::REF>::ObjectOf(value);
        if (!view || !vector || depth >= GFX_VALUE_MAX_DEPTH)
            return pltUI_VALUE();
        pltUI_VALUE array = view->CreateArray();
        // Once the budget is spent the remaining elements are still pushed, as undefined, so the
        // array keeps its length and indices.
        for (int32_t i = 0; i < vector->GetCount(); ++i)
            array.PushBack(ToKit(view, *vector->GetItem(i), depth + 1, budget));
        return array;
    }
    default: return pltUI_VALUE();
    }
}

dsDATA ToEngine(const pltUI_VALUE& value, int depth, BUDGET& budget)
{
    if (!budget.Take())
        return dsDATA();
    switch (value.GetType()) {
    case pltUI_TYPE_BOOLEAN: return dsDATA(value.GetBool());
    // Whole numbers above 16777216 may lose their last digits: 16777217 arrives as 16777216.
    case pltUI_TYPE_NUMBER: return dsDATA::FromFloat(float(value.GetNumber()));
    case pltUI_TYPE_STRING: return dsDATA::FromString(dsSTRING(value.GetString().c_str()));
    case pltUI_TYPE_OBJECT: {
        if (depth >= GFX_VALUE_MAX_DEPTH)
            return dsDATA();
        // Visit receives just a name and a value, so the visitor itself carries the depth, the
        // shared budget and the list being filled.
        struct MEMBERS final : pltUI_MEMBER_VISITOR {
            dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
            int depth = 0;
            BUDGET* budget = nullptr;
            void Visit(const std::string& name, const pltUI_VALUE& v) override
            {
                list->Add(dsSTRID(name.c_str()), ToEngine(v, depth + 1, *budget));
            }
        } members;
        members.depth = depth;
        members.budget = &budget;
        value.VisitMembers(members);
        return ds_data::dsDATA_TYPE_IMPL<dsVECTOR_PARAM_LIST::REF>::MakeValue(members.list);
    }
    case pltUI_TYPE_ARRAY: {
        if (depth >= GFX_VALUE_MAX_DEPTH)
            return dsDATA();
        dsREF_VECTOR::REF vector = dsREF_VECTOR::REF::Create();
        pltUI_VALUE element;
        for (size_t i = 0; i < value.GetArraySize(); ++i) {
            // Reset on each turn because GetElement's result is not checked; an element it left
            // unset would otherwise repeat the previous one.
            element = pltUI_VALUE();
            value.GetElement(i, element);
            vector->Push(ToEngine(element, depth + 1, budget));
        }
        return ds_data::dsDATA_TYPE_IMPL<dsREF_VECTOR::REF>::MakeValue(vector);
    }
    default: return dsDATA();
    }
}

}   // namespace

pltUI_VALUE GFX_ToKitValue(const pltUI_VIEW& view, const dsDATA& value)
{
    BUDGET budget;
    return ToKit(&view, value, 0, budget);
}

pltUI_VALUE GFX_ToKitValueSimple(const dsDATA& value)
{
    BUDGET budget;
    return ToKit(nullptr, value, 0, budget);
}

dsDATA GFX_ToEngineValue(const pltUI_VALUE& value)
{
    BUDGET budget;
    return ToEngine(value, 0, budget);
}

}   // namespace ui_new
