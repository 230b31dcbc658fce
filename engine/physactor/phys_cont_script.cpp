// The physical container's script methods, bound by signature text on the
// class of its description; each finds the entity's physical container in
// the property tree of the object it runs on.
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_script_natives.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_data.h"
#include "engine/physactor/phys_cont.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The container a call runs on: the owner is an actor (the class's script
// objects are actors) or a property tree.
propPHYS_CONT* ContOfOwner(void* owner, bool actorForm)
{
    // A null owner ends as a null container, so ContDispatch skips the call.
    if (!owner)
        return nullptr;
    // The owner arrives untyped, so actorForm must be the form the class was bound with. With the
    // wrong form the cast would treat an actor as a property tree, or the reverse, and the search
    // would start from a bad pointer.
    propBASE* root = actorForm ? static_cast<iaIACTOR*>(owner)->GetContainer() : static_cast<propBASE*>(owner);
    return dynamic_cast<propPHYS_CONT*>(propFindPhysCont(root));
}

using CONT_CALL = void (*)(propPHYS_CONT& cont, int count, dsDATA* arguments, dsDATA* result);

// One row pairs the signature text with the function that unpacks the script arguments and calls
// the container.
struct CONT_NATIVE {
    const char* signature;
    CONT_CALL call;
};

// A row's position is its method index: ContDispatch uses that index to pick the function, so
// signature and function must stay in the same row.
const CONT_NATIVE kContNatives[] = {
    {"StartApplyBeforeCdtEvent(is : bool)",
     [](propPHYS_CONT& c, int n, dsDATA* a, dsDATA*) { c.StartApplyBeforeCdtEvent(iaArgBool(n, a, 0, false)); }},
    {"AddCdtListener(nameEvent : string)",
     [](propPHYS_CONT& c, int n, dsDATA* a, dsDATA*) { c.AddCdtListener(dsSTRID(iaArgString(n, a, 0).CStr())); }},
    {"RemoveCdtListener(nameEvent : string)",
     [](propPHYS_CONT& c, int n, dsDATA* a, dsDATA*) { c.RemoveCdtListener(dsSTRID(iaArgString(n, a, 0).CStr())); }},
    {"SetMaxVelAfterNotifyCdtEvent(val : float)",
     [](propPHYS_CONT& c, int n, dsDATA* a, dsDATA*) {
         // When iaArg finds no first argument the setter is skipped and the limit keeps its value,
         // instead of taking whatever iaArgFloat falls back to.
         if (iaArg(n, a, 0))
             c.SetMaxVelAfterNotifyCdtEvent(iaArgFloat(n, a, 0));
     }},
    {"SetCoeffRadCollectNotifyCdtEvent(val : float)",
     [](propPHYS_CONT& c, int n, dsDATA* a, dsDATA*) {
         // As with the velocity limit, a call without an argument leaves the coefficient
         // unchanged.
         if (iaArg(n, a, 0))
             c.SetCoeffRadCollectNotifyCdtEvent(iaArgFloat(n, a, 0));
     }},
    {"SetMinimumCategoryForCdtEvent(name : string)",
     [](propPHYS_CONT& c, int n, dsDATA* a, dsDATA*) { c.SetMinimumCategoryForCdtEvent(iaArgString(n, a, 0).CStr()); }},
    {"GetBasePhysCategory() : string",
     [](propPHYS_CONT& c, int, dsDATA*, dsDATA* result) {
         // The caller may pass no result slot; the text is then dropped.
         if (result)
             result->AssignString(dsSTRING(c.GetBasePhysCategory()));
     }},
};

void ContDispatch(bool actorForm, int32_t index, void* owner, int count, dsDATA* arguments, dsDATA* result)
{
    // Without a container on the object the call does nothing and leaves the result as the caller
    // set it.
    if (propPHYS_CONT* cont = ContOfOwner(owner, actorForm))
        kContNatives[index].call(*cont, count, arguments, result);
}

using CONT_NATIVES = iaSCRIPT_NATIVES<kContNatives, &ContDispatch>;

}   // namespace

int32_t physContScriptCount() { return CONT_NATIVES::kCount; }

const char* physContScriptSignature(int32_t index) { return CONT_NATIVES::Signature(index); }

bool physContBindScriptMethods(const sslCLASS_REF& cls, bool actorForm)
{
    return CONT_NATIVES::Bind(cls, actorForm, "phys_cont");
}
