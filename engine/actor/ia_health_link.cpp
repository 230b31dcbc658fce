/*
 * Routes health queries and damage through one global link pointer, held without ownership.
 */
#include "engine/actor/ia_health_link.h"

namespace {
iaHEALTH_LINK* gHealthLink = nullptr;
}

void iaSetHealthLink(iaHEALTH_LINK* link) { gHealthLink = link; }

iaHEALTH_LINK* iaGetHealthLink() { return gHealthLink; }

bool iaIsHealthDown(entENTITY* entity) { return entity && gHealthLink && gHealthLink->IsDown(entity); }

void iaDealDamage(entENTITY* entity, const char* typeName, float amount, const m3dV& direction)
{
    // A null entity stops here, so this path never hands one to Deal.
    if (entity && gHealthLink)
        gHealthLink->Deal(entity, typeName, amount, direction);
}
