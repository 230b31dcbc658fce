/*
 * Connects game types to the multiplayer parameter sync: script objects travel as the net ids of
 * their entities, and compact damages as their own bit-stream form. Two hooks translate between
 * script object and net id, and one handler packs and unpacks the damage. Nothing takes effect
 * until gsRegisterParamSyncGameHandlers installs them.
 */
#include "engine/attack/gs_mp_paramsync_game.h"

#include <memory>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/mp/gs_mp_paramsync.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The entity behind a script object of the script class "entity" (or one
// derived from it); null for anything else.
entENTITY* ParamSyncGameEntityOf(const dsDATA& value)
{
    if (value.GetType() != &dsGetSslObjectType())
        return nullptr;
    const sslOBJ_REF object = value.ToSslRef();
    void* native = object.IsNull() ? nullptr : object.GetNative();
    sslSystem* system = native ? sslGetSystem() : nullptr;
    static const dsSTRID kEntityClass("entity");
    const sslCLASS_REF entityClass = system ? system->FindClass(kEntityClass) : sslCLASS_REF();
    // The native pointer is untyped, so the script class must be proven before the cast below. If
    // the class "entity" cannot be found, every object is refused.
    if (entityClass.IsNull() || !IsDerivedFrom(object.GetClass().Get(), entityClass.Get()))
        return nullptr;
    return dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native));
}

int32_t ParamSyncGameNetIdOf(const dsDATA& value)
{
    const entENTITY* entity = ParamSyncGameEntityOf(value);
    // An entity that is not syncable gets the same answer as a value that is no entity: the "none"
    // id.
    if (!entity || !mpFindSyncableEntity(entity))
        return mpENTITY_ID_NONE;
    return mpGetEntityNetId(entity);
}

bool ParamSyncGameObjectOf(int32_t netId, dsDATA& object)
{
    // Each failure returns before the assignment, so the caller's value stays unchanged when the
    // id is unknown, its entity is missing or it has no script object.
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(netId);
    if (!record || !record->entity)
        return false;
    const sslOBJ_REF& script = record->entity->GetSslObj();
    if (script.IsNull())
        return false;
    object.AssignTyped(&dsGetSslObjectType(), &script);
    return true;
}

class PARAM_DAMAGE_HANDLER final : public mpPARAM_HANDLER {
public:
    bool Pack(int32_t, ds::BIT_STREAM& stream, const dsDATA& value) override
    {
        const dmgSIMPLE_DAMAGE* damage = dmgSimpleDamageOf(value);
        if (!damage)
            return false;
        damage->Write(stream);
        // Overflow is tested only after writing, so on false the stream may already hold part of
        // the damage.
        return !stream.IsOverflow();
    }
    bool Unpack(int32_t, ds::BIT_STREAM& stream, dsDATA& out) override
    {
        // A new record of the registry's default type, filled by the wire.
        dmgSIMPLE_DAMAGE damage;
        // Reading goes into a local damage, so a failed or overrun read leaves the output value as
        // it was.
        if (!damage.Read(stream) || stream.IsOverflow())
            return false;
        out = dmgMakeSimpleDamageValue(damage);
        return true;
    }
    void PrepareOutgoing(dsDATA& value) override
    {
        // This works in place on the damage behind the value, so other handles sharing that damage
        // see the result; values of other types pass through unchanged.
        if (dmgSIMPLE_DAMAGE* damage = dmgSimpleDamageOf(value))
            damage->PrepareWire();
    }
    void FinishIncoming(dsDATA& value) override
    {
        if (dmgSIMPLE_DAMAGE* damage = dmgSimpleDamageOf(value))
            damage->ResolveWire();
    }
};

}   // namespace

void gsRegisterParamSyncGameHandlers()
{
    mpPARAM_SYNC& sync = mpPARAM_SYNC::Instance();
    sync.SetEntityHooks(mpPARAM_ENTITY_HOOKS{&ParamSyncGameNetIdOf, &ParamSyncGameObjectOf});
    // Asking for the damage type registers it if nothing has done so yet, which must happen before
    // its type index is read. The handler is filed under that index, not under the fixed type id
    // 29.
    sync.RegisterHandler(std::make_shared<PARAM_DAMAGE_HANDLER>(), dmgGetRefSimpleDamageType().GetTypeIndex());
}
