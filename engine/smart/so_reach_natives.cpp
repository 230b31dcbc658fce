/*
 * Binds a global script function that tells whether a user can reach an entry of a smart object.
 * The callback resolves the object, then the user's entity and its instance, and asks CanReach
 * only when each step succeeded; otherwise it answers false.
 */
#include "engine/smart/so_reach_natives.h"

#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_data.h"
#include "engine/fsm/smt_reach.h"
#include "engine/smart/so_smart_prop.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

void CanReachSmartObject(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    if (!result)
        return;
    bool reached = false;
    dsSHARED_PTR<smtOBJ> smt;
    if (count >= 3 && arguments && smtFromScriptObject(dsDataToSslRef(arguments[0]), smt)) {
        const sslOBJ_REF user = dsDataToSslRef(arguments[2]);
        void* native = user ? user.GetNative() : nullptr;
        // The native pointer is untyped, so it is first taken as iaIACTOR, the type it must have
        // been stored as, and only then narrowed to an entity.
        auto* entity = native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr;
        if (objINSTANCE* instance = entity ? entity->GetInstance() : nullptr) {
            const smtENTRY_ID id{dsSTRID(), dsSTRID(arguments[1].AsString().CStr())};
            reached = smt->CanReach(id, instance, nullptr, smtREACH_MODE_PLACE);
        }
    }
    result->AssignBool(reached);
}

}   // namespace

bool smtBindReachFunctions()
{
    sslSystem* system = sslGetSystem();
    const sslCLASS_REF global = system ? system->GetGlobalObject().GetClass() : sslCLASS_REF();
    // A member of that name already present counts as success, so a second call adds nothing.
    if (global.IsNull() || global.FindMember(dsSTRID("CanReachSmartObject")) >= 0)
        return true;
    return global
        .AddCbFuncEx("CanReachSmartObject(smartObj : object, entry : string, user : object) : bool",
                     &CanReachSmartObject, "main", nullptr)
        .IsOk();
}
