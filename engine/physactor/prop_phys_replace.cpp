// The physics property's entity replacement ("CreateEntityByMe"): the
// entity gives way to a new entity of another class, placed where its main
// body is and going on with the main body's velocities.
//
// The script method asks on the game's host only ("IsHost") and queues the
// replacement as a final operation, applied last in the frame. There a
// synchronised entity sends the request to the machine that controls it
// (prop_phys_mp.cpp); any other entity is replaced on this machine.
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_system.h"

namespace {

// Instance names keep at most this many characters.
constexpr int32_t kReplacementNameMax = 127;

// The replacement, applied in the final pass; the property is held weakly.
// `mayAsk`: a synchronised entity sends the request in place of replacing.
class REPLACE_CMD final : public physCMD {
public:
    REPLACE_CMD(propPHYS* property, const dsSTRING& className, bool mayAsk)
        : physCMD(physCMD_NO_TARGET, nullptr), m_property(property), m_className(className), m_mayAsk(mayAsk)
    {
    }
    void Apply() override
    {
        propPHYS* property = m_property.Get();
        if (!property || (m_mayAsk && propPhysSendReplace(*property, m_className)))
            return;
        propPhysReplaceEntity(*property, m_className);
    }

private:
    dsWEAK_REF<propPHYS> m_property;
    dsSTRING m_className;
    bool m_mayAsk;
};

}   // namespace

bool propPhysIsEntityClass(const dsSTRING& className)
{
    BRAND_KIND* brand = iaGetActorBrand();
    return brand && !className.IsEmpty() && brand->FindDesc(className.CStr()) != nullptr;
}

void propPhysQueueReplace(propPHYS& property, const dsSTRING& className, bool mayAsk)
{
    if (physSYSTEM* system = physGetSystem())
        system->GetOperations().QueueFinal(new REPLACE_CMD(&property, className, mayAsk));
}

void propPhysCreateEntityByMe(propPHYS& property, const dsSTRING& className)
{
    const entENTITY* owner = property.GetEntity();
    if (!dsIsHost() || !owner || (owner->GetFlags() & iaFLAG_TERM_QUEUED) || !propPhysIsEntityClass(className))
        return;
    propPhysQueueReplace(property, className, true);
}

bool propPhysReplaceEntity(propPHYS& property, const dsSTRING& className)
{
    entENTITY* owner = property.GetEntity();
    physBODY_SET* set = property.GetBodySet();
    // An unknown class would make nothing and still take the entity away.
    if (!owner || !set || set->Count() == 0 || !propPhysIsEntityClass(className))
        return false;
    const uint32_t before = set->GetRuntimeFlags();
    set->SetRuntimeFlags(before | physSET_NO_COLLISIONS);
    set->RefreshFilters();
    if (before & physSET_REPLACED)
        return false;
    set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_REPLACED);
    const physBODY* main = set->GetMainBody();
    if (!main) {
        // Nothing to place the new entity at: the set stays as it was.
        set->SetRuntimeFlags(before);
        set->RefreshFilters();
        return false;
    }
    entINST_PARAMS params;
    main->GetTransform(params.matrix);
    const objINSTANCE* instance = owner->GetInstance();
    params.name = (instance ? instance->GetName() : dsSTRING()) + "_EntCreateByMe";
    if (params.name.Length() > kReplacementNameMax)
        params.name = dsSTRING(params.name.CStr(), kReplacementNameMax);
    m3dV linear;
    m3dV angular;
    main->GetLinearVelocity(linear);
    main->GetAngularVelocity(angular);
    entENTITY* made = entCreateEntity(objGetScene(), className.CStr(), nullptr, &params, 0);
    if (!made) {
        // Nothing took the entity's place: it stays as it was.
        set->SetRuntimeFlags(before);
        set->RefreshFilters();
        return false;
    }
    if (auto* phys = dynamic_cast<propPHYS*>(propFindPhys(made->GetContainer())))
        phys->SetMainBodyVelocity(linear, angular);
    const int32_t netId = mpGetEntityNetId(owner);
    if (netId == mpENTITY_ID_NONE)
        iaMANAGER::Get().QueueMessage(owner, iaMSG_TERM, owner);
    else
        mpENTITY_MAP::Get().DestroyEntity(netId);
    return true;
}
