// The melee points of the game's hideout system round a victim in wall
// cover (dro_hideout_sys::GetMeleePoints).
#include "game/cover/dro_hideout_sys.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/m3d_scalar.h"
#include "game/cover/dro_wln_states_data.h"

namespace {

dsSTRID WlnKindName()
{
    static const dsSTRID kWln("wln");
    return kWln;
}

void AskHoInfo(entENTITY* character, droHO_INFO& out)
{
    // The character must not be null. A body without a propFSM makes the cast give null, and out
    // then keeps its defaults.
    if (auto* body = dynamic_cast<propFSM*>(propFindBodyFsm(character->GetContainer())))
        body->Notify(bsmGetBfsmGetHoInfoEventId(), &out.info);
}

void AddPoint(dro_hideout_sys& system, const hoEDGE_QUERY& query, hoEDGE* edge, float offset,
              dsVECTOR<dsSHARED_PTR<hoMOVER>>& out)
{
    // The shared pointer takes ownership of the new mover. A null result adds no point.
    if (hoMOVER* mover = system.MakeTargetAt(query, hoEDGE_REF(edge, offset)))
        out.Push(dsSHARED_PTR<hoMOVER>(mover));
}

}   // namespace

hoMOVER* droHO_INFO::Current() const
{
    // The stored[1] interaction point is preferred, and an empty shared pointer there falls
    // through to the current one. The raw pointer returned does not extend the mover's life.
    const dsSHARED_PTR<hoMOVER>* third = bfsmInteractionPoint(info.stored[1].get());
    if (third && *third)
        return third->Get();
    const dsSHARED_PTR<hoMOVER>* first = bfsmInteractionPoint(info.current.get());
    return first ? first->Get() : nullptr;
}

void dro_hideout_sys::GetMeleePoints(const hoGEOM_REC* record, entENTITY* victim, entENTITY* attacker,
                                     dsVECTOR<dsSHARED_PTR<hoMOVER>>& out, bool clamp)
{
    // The "wln" enter parameters of each body: the search-record defaults,
    // filled by the body when it answers.
    hoPARAMS attackerParams;
    // The kind name is set before the body is asked. Without an attacker the remaining defaults
    // are used as they are.
    attackerParams.kindName = WlnKindName();
    if (attacker)
        AskBodyForQuery(attacker, attackerParams);
    if (!victim)
        return;
    droHO_INFO info;
    AskHoInfo(victim, info);
    hoPARAMS victimParams;
    victimParams.kindName = WlnKindName();
    AskBodyForQuery(victim, victimParams);
    if (const hoMOVER* current = info.Current())
        MeleePointsAround(record, *current, victimParams, attackerParams, out, clamp);
}

void dro_hideout_sys::MeleePointsAround(const hoGEOM_REC* record, const hoMOVER& current, const hoEDGE_QUERY& victim,
                                        const hoEDGE_QUERY& attacker, dsVECTOR<dsSHARED_PTR<hoMOVER>>& out, bool clamp)
{
    // This check comes before GetHideout() is dereferenced.
    if (!current.IsActive())
        return;
    const hoEDGE_HIDEOUT& H = *current.GetHideout();
    hoEDGE* E = H.position.GetEdge();
    // A null record accepts any wall, while a given one must own the victim's edge. Hideouts
    // without the zero gravity flag yield no points.
    if (!E || (record && record != E->Owner()) || !(H.query.flags & hoQF_ZERO_GRAVITY))
        return;
    const float h = H.position.GetDistance();
    const float g = E->length;
    // With the victim at h = 4, a left offset of -0.5 and an attacker right offset of 0.5, left is
    // 4 + (-0.5 - 0.5) = 3, which places the two bodies side by side.
    const float left = h + (victim.leftBodyOffset - attacker.rightBodyOffset);
    const float right = h + (victim.rightBodyOffset - attacker.leftBodyOffset);
    // The centre point lies on the twin edge, so it is measured from the opposite end: with g =
    // 10, h = 4 and zero centre offsets it is 6.
    float centre = (g - h) - victim.centerBodyOffset - attacker.centerBodyOffset;
    if (clamp)
        centre = m3dClamp(0.0f, g, centre);

    // The centre point may lie exactly on an end of the edge, whereas the side points below must
    // lie strictly inside it.
    if (attacker.meleeUseCenterPoint && centre >= 0.0f && centre <= g && E->twin)
        AddPoint(*this, H.query, E->twin, centre, out);
    // A clamped request is for the centre point alone.
    if (clamp)
        return;
    if (attacker.meleeUseLeftPoint && left > 0.0f && left < g)
        AddPoint(*this, H.query, E, left, out);
    if (attacker.meleeUseRightPoint && right > 0.0f && right < g)
        AddPoint(*this, H.query, E, right, out);
}
