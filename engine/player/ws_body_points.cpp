/*
 * Searches an actor's property tree afresh on each call for an object that also derives from
 * wsBODY_POINTS, then reads the weapon-origin point from it.
 */
#include "engine/player/ws_body_points.h"

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"

namespace {

// Depth first, the plain children before the named ones.
wsBODY_POINTS* BodyPointsFindIn(propBASE* property)
{
    // A cross-cast to an unrelated base. It precedes the container test, so a container offering
    // the points itself wins over its children.
    if (auto* points = dynamic_cast<wsBODY_POINTS*>(property))
        return points;
    auto* container = dynamic_cast<propCONTAINER*>(property);
    if (!container)
        return nullptr;
    for (const dsVECTOR<propBASE*>* list : {&container->GetPlainProperties(), &container->GetNamedProperties()})
        for (propBASE* child : *list)
            if (wsBODY_POINTS* points = BodyPointsFindIn(child))
                return points;
    return nullptr;
}

}   // namespace

wsBODY_POINTS* wsFindBodyPoints(iaIACTOR* actor) { return actor ? BodyPointsFindIn(actor->GetContainer()) : nullptr; }

bool wsGetWeaponOrigin(iaIACTOR* actor, m3dV& out)
{
    const wsBODY_POINTS* body = wsFindBodyPoints(actor);
    if (!body || (body->GetBodyFlags() & wsBODY_WEAPON_ORIGIN_VALID) == 0)
        return false;
    out = body->GetWeaponOrigin();
    return true;
}
