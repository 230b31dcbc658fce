/*
 * Connects character collision to the state machines and bodies of entities. A map from owner to
 * body, filled by bsmAddBody and emptied by bsmRemoveBody, serves bsmFindBody, through which the
 * push fill reaches a body's record. The standing notice goes by the entity's property tree
 * instead.
 */
#include "engine/body/bsm_cdt_hooks.h"

#include <unordered_map>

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

// The body each owner registered first, looked up for every instance a mover collects.
std::unordered_map<const iaOBJECT*, bfsmBODY*>& OwnedBodies()
{
    static std::unordered_map<const iaOBJECT*, bfsmBODY*> bodies;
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

// emplace leaves an existing entry alone, so a second body for the same owner is not stored.
void bsmAddBody(const iaOBJECT* owner, bfsmBODY* body) { OwnedBodies().emplace(owner, body); }

// Searches by body, as the owner is not passed in. The map holds plain pointers, so a body must be
// removed before it dies; one that was never stored changes nothing.
void bsmRemoveBody(const bfsmBODY* body)
{
    std::unordered_map<const iaOBJECT*, bfsmBODY*>& bodies = OwnedBodies();
    for (auto it = bodies.begin(); it != bodies.end(); ++it) {
        if (it->second == body) {
            bodies.erase(it);
            return;
        }
    }
}

bfsmBODY* bsmFindBody(const iaOBJECT* owner)
{
    if (!owner)
        return nullptr;
    const std::unordered_map<const iaOBJECT*, bfsmBODY*>& bodies = OwnedBodies();
    const auto it = bodies.find(owner);
    return it != bodies.end() ? it->second : nullptr;
}

bool bsmFillPushRecord(objINSTANCE* instance, bool skipAi, cdtPUSH_BODY& out)
{
    entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    if (skipAi && aiIsBrain(entity))
        return false;
    const bfsmBODY* body = bsmFindBody(entity);
    if (!body)
        return false;
    return body->FillPushRecord(out);
}

void bsmInstallCdtHooks()
{
    cdtSetStandingNotice(bsmCountStanding);
    cdtSetPushFill(bsmFillPushRecord);
}
