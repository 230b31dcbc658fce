#include "engine/body/bsm_cdt_hooks.h"

#include <algorithm>
#include <vector>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/body/bsm_body.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/obj/obj_instance.h"
#include "engine/physactor/cdt_char_push.h"
#include "engine/physactor/cdt_char_support.h"

namespace {

struct BSM_OWNED_BODY {
    const iaOBJECT* owner;
    bfsmBODY* body;
};

std::vector<BSM_OWNED_BODY>& OwnedBodies()
{
    static std::vector<BSM_OWNED_BODY> bodies;
    return bodies;
}

}   // namespace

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

void bsmAddBody(const iaOBJECT* owner, bfsmBODY* body) { OwnedBodies().push_back({owner, body}); }

void bsmRemoveBody(const bfsmBODY* body)
{
    std::vector<BSM_OWNED_BODY>& bodies = OwnedBodies();
    bodies.erase(std::remove_if(bodies.begin(), bodies.end(),
                                [body](const BSM_OWNED_BODY& entry) { return entry.body == body; }),
                 bodies.end());
}

bfsmBODY* bsmFindBody(const iaOBJECT* owner)
{
    if (!owner)
        return nullptr;
    for (const BSM_OWNED_BODY& entry : OwnedBodies())
        if (entry.owner == owner)
            return entry.body;
    return nullptr;
}

bool bsmFillPushRecord(objINSTANCE* instance, bool skipAi, cdtPUSH_BODY& out)
{
    entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    const bfsmBODY* body = bsmFindBody(entity);
    if (!body || (skipAi && aiIsBrain(entity)))
        return false;
    return body->FillPushRecord(out);
}

void bsmInstallCdtHooks()
{
    cdtSetStandingNotice(bsmCountStanding);
    cdtSetPushFill(bsmFillPushRecord);
}
