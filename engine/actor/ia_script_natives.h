// A table of native script methods bound to a script class. The class calls
// a plain callback per method, so one is made for every table entry in each
// owner form: the owner is an actor (the class's script objects are actors)
// or a property tree. Each callback hands its entry's index and form to the
// table's dispatch function, which finds the target and runs the entry.
//
// NATIVES is an array whose entries have a `signature` (the method's
// signature text).
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ssl/ssl_obj_ref.h"

// Runs entry `index` of a table for an owner of the given form.
using iaNATIVE_DISPATCH = void (*)(bool actorForm, int32_t index, void* owner, int count, dsDATA* arguments,
                                   dsDATA* result);

// The member name of a signature: the text before the first '(' or space.
inline dsSTRING iaScriptMemberName(const char* signature)
{
    const char* end = signature;
    while (*end && *end != '(' && *end != ' ')
        ++end;
    return dsSTRING(signature, int32_t(end - signature));
}

template <iaNATIVE_DISPATCH DISPATCH, bool ACTOR_FORM, int32_t I>
void iaNativeCallback(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    DISPATCH(ACTOR_FORM, I, owner, count, arguments, result);
}

template <iaNATIVE_DISPATCH DISPATCH, bool ACTOR_FORM, int32_t... I>
constexpr std::array<sslCB_FUNC_MEMBER, sizeof...(I)> iaNativeCallbacks(std::integer_sequence<int32_t, I...>)
{
    return {&iaNativeCallback<DISPATCH, ACTOR_FORM, I>...};
}

template <const auto& NATIVES, iaNATIVE_DISPATCH DISPATCH>
class iaSCRIPT_NATIVES {
public:
    static constexpr int32_t kCount = int32_t(std::size(NATIVES));

    // The entry's signature; "" outside the table.
    static const char* Signature(int32_t index) { return index >= 0 && index < kCount ? NATIVES[index].signature : ""; }
    // The entry's callback in the form; null outside the table.
    static sslCB_FUNC_MEMBER Callback(int32_t index, bool actorForm)
    {
        if (index < 0 || index >= kCount)
            return nullptr;
        return actorForm ? kActorCallbacks[index] : kPropertyCallbacks[index];
    }
    // Adds every entry whose member name the class does not hold yet, in
    // the form, under the hint; false as soon as the class refuses one.
    static bool Bind(const sslCLASS_REF& cls, bool actorForm, const char* hint)
    {
        for (int32_t i = 0; i < kCount; ++i) {
            if (cls.FindMember(dsSTRID(iaScriptMemberName(NATIVES[i].signature).CStr())) >= 0)
                continue;
            int index = -1;
            if (!cls.AddCbFunc(NATIVES[i].signature, Callback(i, actorForm), hint, &index).IsOk())
                return false;
        }
        return true;
    }

private:
    static constexpr auto kActorCallbacks =
        iaNativeCallbacks<DISPATCH, true>(std::make_integer_sequence<int32_t, kCount>());
    static constexpr auto kPropertyCallbacks =
        iaNativeCallbacks<DISPATCH, false>(std::make_integer_sequence<int32_t, kCount>());
};
