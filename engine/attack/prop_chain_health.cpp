/*
 * Adds impulse handling to propFIREABLE for a physics chain: Init ties a tracker to the owner's
 * instance and the recent hits, Update applies the impulses, and Term frees the tracker.
 */
#include "engine/attack/prop_chain_health.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"

dsCLASS_MASK propCHAIN_FIREABLE_DESC::s_classMask;

const dsCLASS_MASK& propCHAIN_FIREABLE_DESC::GetClassMask() const { return s_classMask; }

bool propCHAIN_FIREABLE::Init()
{
    if (!propFIREABLE::Init())
        return false;
    m_tracker = std::make_unique<dmgPHYS_CONTEXT>();
    m_tracker->owner = this;
    const auto* entity = dynamic_cast<const entENTITY*>(GetOwner());
    m_tracker->object = entity ? entity->GetInstance() : nullptr;
    // The tracker only borrows this list's address, so it sees new hits without copying and must
    // not outlive the property.
    m_tracker->recentHits = &RecentHits();
    return true;
}

void propCHAIN_FIREABLE::Update()
{
    propFIREABLE::Update();
    // The tracker is null until Init succeeds and again after Term.
    if (m_tracker)
        dmgApplyDelayedImpulses(*m_tracker);
}

void propCHAIN_FIREABLE::Term()
{
    propFIREABLE::Term();
    m_tracker.reset();
}

int32_t propCHAIN_FIREABLE::CollectHitTargets(dmgCANDIDATE* out, int32_t capacity)
{
    if (out && capacity > 0) {
        out[0].zoneFlag = 2;
        out[0].zone = nullptr;
        out[0].entity.Set(dynamic_cast<entENTITY*>(GetOwner()));
    }
    // The count is 1 even when nothing was written for lack of room.
    return 1;
}

bool propCHAIN_FIREABLE::AcceptsHitObject(const dmgTYPE*, bool, const entHIT_INFO&) const { return true; }

bool chainRegister()
{
    return atkRegisterFireableSubclass("main_chain", [](BRAND_KIND* brand) {
        propRegisterFireableClass<propCHAIN_FIREABLE_DESC, propCHAIN_FIREABLE>(
            "main_chain", "main", brand, propCHAIN_FIREABLE_DESC::s_classMask, &propGetKindMask(propKIND_FIREABLE));
    });
}
