// The physical container's script methods, bound by signature text on the
// class of its description; each finds the entity's physical container in
// the property tree of the object it runs on.
#include <array>
#include <utility>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_data.h"
#include "engine/physactor/phys_cont.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The container a call runs on: the owner is an actor (the class's script
// objects are actors) or a property tree.
template <bool ACTOR_FORM>
propPHYS_CONT* ContOfOwner(void* owner)
{
    if (!owner)
        return nullptr;
    propBASE* root = ACTOR_FORM ? static_cast<iaIACTOR*>(owner)->GetContainer() : static_cast<propBASE*>(owner);
    return dynamic_cast<propPHYS_CONT*>(propFindPhysCont(root));
}

using CONT_CALL = void (*)(propPHYS_CONT& cont, int count, dsDATA* arguments, dsDATA* result);

struct CONT_NATIVE {
    const char* signature;
    CONT_CALL call;
};

const CONT_NATIVE kContNatives[] = {
    {"StartApplyBeforeCdtEvent(is : bool)",
     [](propPHYS_CONT& c, int n, dsDATA* a, dsDATA*) { c.StartApplyBeforeCdtEvent(iaArgBool(n, a, 0, false)); }},
    {"AddCdtListener(nameEvent : string)",
     [](propPHYS_CONT& c, int n, dsDATA* a, dsDATA*) { c.AddCdtListener(dsSTRID(iaArgString(n, a, 0).CStr())); }},
    {"RemoveCdtListener(nameEvent : string)",
     [](propPHYS_CONT& c, int n, dsDATA* a, dsDATA*) { c.RemoveCdtListener(dsSTRID(iaArgString(n, a, 0).CStr())); }},
    {"SetMaxVelAfterNotifyCdtEvent(val : float)",
     [](propPHYS_CONT& c, int n, dsDATA* a, dsDATA*) {
         if (iaArg(n, a, 0))
             c.SetMaxVelAfterNotifyCdtEvent(iaArgFloat(n, a, 0));
     }},
    {"SetCoeffRadCollectNotifyCdtEvent(val : float)",
     [](propPHYS_CONT& c, int n, dsDATA* a, dsDATA*) {
         if (iaArg(n, a, 0))
             c.SetCoeffRadCollectNotifyCdtEvent(iaArgFloat(n, a, 0));
     }},
    {"SetMinimumCategoryForCdtEvent(name : string)",
     [](propPHYS_CONT& c, int n, dsDATA* a, dsDATA*) { c.SetMinimumCategoryForCdtEvent(iaArgString(n, a, 0).CStr()); }},
    {"GetBasePhysCategory() : string",
     [](propPHYS_CONT& c, int, dsDATA*, dsDATA* result) {
         if (result)
             result->AssignString(dsSTRING(c.GetBasePhysCategory()));
     }},
};

constexpr int32_t kContNativeCount = int32_t(sizeof kContNatives / sizeof kContNatives[0]);

template <bool ACTOR_FORM, int I>
void ContNative(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    if (propPHYS_CONT* cont = ContOfOwner<ACTOR_FORM>(owner))
        kContNatives[I].call(*cont, count, arguments, result);
}

template <bool ACTOR_FORM, int... I>
constexpr std::array<sslCB_FUNC_MEMBER, sizeof...(I)> ContCallbacks(std::integer_sequence<int, I...>)
{
    return {&ContNative<ACTOR_FORM, I>...};
}

const auto kContActorCallbacks = ContCallbacks<true>(std::make_integer_sequence<int, kContNativeCount>());
const auto kContPropertyCallbacks = ContCallbacks<false>(std::make_integer_sequence<int, kContNativeCount>());

}   // namespace

int32_t physContScriptCount() { return kContNativeCount; }

const char* physContScriptSignature(int32_t index)
{
    return index >= 0 && index < kContNativeCount ? kContNatives[index].signature : "";
}

bool physContBindScriptMethods(const sslCLASS_REF& cls, bool actorForm)
{
    for (int32_t i = 0; i < kContNativeCount; ++i) {
        const char* signature = kContNatives[i].signature;
        const char* end = signature;
        while (*end && *end != '(')
            ++end;
        if (cls.FindMember(dsSTRID(dsSTRING(signature, int32_t(end - signature)).CStr())) >= 0)
            continue;
        int index = -1;
        const sslCB_FUNC_MEMBER callback = actorForm ? kContActorCallbacks[i] : kContPropertyCallbacks[i];
        if (!cls.AddCbFunc(signature, callback, "phys_cont", &index).IsOk())
            return false;
    }
    return true;
}
