/*
 * Answers the player code's questions about an actor's body and writes its flags and look
 * direction. Each call finds the body anew with bsmFindBody, so the link keeps no state of its
 * own. An actor without a body is accepted everywhere: the queries answer false and the setters do
 * nothing.
 */
#include "engine/app/ws_player_body_link.h"

#include <cstddef>

#include "engine/actor/ent_entity.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_cdt_hooks.h"
#include "engine/body/bsm_floor.h"
#include "engine/obj/obj_instance.h"
#include "engine/physactor/cdt_char.h"
#include "engine/player/plr_body_link.h"
#include "engine/player/plr_move_goals.h"

// The player's move goal is the body's move request.
static_assert(sizeof(plrMOVE_GOAL) == sizeof(bfsmMOVE_REQUEST) &&
                  offsetof(plrMOVE_GOAL, target) == offsetof(bfsmMOVE_REQUEST, target) &&
                  offsetof(plrMOVE_GOAL, stop) == offsetof(bfsmMOVE_REQUEST, stop) &&
                  offsetof(plrMOVE_GOAL, direction) == offsetof(bfsmMOVE_REQUEST, orientation) &&
                  offsetof(plrMOVE_GOAL, axis) == offsetof(bfsmMOVE_REQUEST, velocity) &&
                  offsetof(plrMOVE_GOAL, value) == offsetof(bfsmMOVE_REQUEST, turnAngle),
              "the move goal and the move request differ");

namespace {

class BODY_LINK final : public plrBODY_LINK {
public:
    bool CanMove(iaIACTOR* owner, const m3dV& direction) override
    {
        bfsmBODY* body = bsmFindBody(owner);
        cdtCHAR* part = body ? body->GetCollisionPart(0) : nullptr;
        if (!part)
            return false;
        // World up stands in when the owner is not an entENTITY or has no instance.
        m3dV up = {0.0f, 1.0f, 0.0f};
        auto* entity = dynamic_cast<entENTITY*>(owner);
        if (objINSTANCE* instance = entity ? entity->GetInstance() : nullptr)
            instance->GetUp(up);
        // The call needs a variable for the distance; only its yes or no goes back.
        float distance = 0.0f;
        return part->CanMove(direction, up, nullptr, distance);
    }
    void SetBodyFlags(iaIACTOR* owner, uint32_t bits) override
    {
        // Bits are only added: flags 0x1 with bits 0x4 become 0x5, and passing 0 changes nothing.
        if (bfsmBODY* body = bsmFindBody(owner))
            body->state.flags |= bits;
    }
    void SetLookDirection(iaIACTOR* owner, const m3dV& direction) override
    {
        if (bfsmBODY* body = bsmFindBody(owner))
            body->state.lookDirection = direction;
    }
    bool GetMoveFrame(iaIACTOR* entity, m3dV& forward, m3dV& up) override
    {
        // On false, forward and up keep the caller's values, so the result must be checked before
        // using them.
        const bfsmBODY* body = bsmFindBody(entity);
        if (!body)
            return false;
        forward = body->state.move.forward;
        up = body->state.move.up;
        return true;
    }
};

}   // namespace

void wsInstallPlayerBodyLink()
{
    // Static, because the pointer handed over must outlive this call.
    static BODY_LINK link;
    if (!plrGetBodyLink())
        plrSetBodyLink(&link);
}
