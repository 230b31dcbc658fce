#include "engine/body/bsm_cdt_hooks.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/obj/obj_instance.h"
#include "engine/physactor/cdt_char_support.h"

propFSM* bsmFindFsm(const iaOBJECT* object)
{
    const auto* actor = dynamic_cast<const iaIACTOR*>(object);
    return actor ? dynamic_cast<propFSM*>(propFindFsm(actor->GetContainer())) : nullptr;
}

void bsmCountStanding(objINSTANCE* support, int32_t change)
{
    if (propFSM* fsm = support ? bsmFindFsm(support->GetEntity()) : nullptr)
        fsm->ChangeStandingCount(change);
}

void bsmInstallCdtHooks() { cdtSetStandingNotice(bsmCountStanding); }
