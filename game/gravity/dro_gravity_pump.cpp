/*
 * Runs an area pump from the request to the pushed bodies. PumpArea lets one pump run at a time
 * and RunPump does the work: it gathers candidate instances through droPUMP_FILTER, drops whole
 * entities by owner, flag and team, and merges the bodies of the rest into one list sorted by
 * distance. It then walks that list, applies range, category and limit to each body, and hands the
 * accepted ones to their property. The pump counters live in the shared categories, so they must
 * be back to their reset state before the next pump starts.
 */
#include "game/gravity/dro_gravity_pump.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_event.h"
#include "engine/env/grs_disturb.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_stand_in.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_pump_mp.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

constexpr uint32_t kPumpQueryFlags = CDTQ_NO_PHYSICS_WORLD;
constexpr uint64_t kPumpTypeMask = 32;
constexpr uint32_t kPumpMode = 0x20;
// The instances an area query may return; the target makes one more.
constexpr int32_t kPumpQueryMax = 63;

}   // namespace

// `ignored` goes to the base filter; secondIgnoredInstance is this class's own and stays null
// until a caller sets it.
droPUMP_FILTER::droPUMP_FILTER(objINSTANCE* ignored) : cdtFILTER(kPumpQueryFlags, ~0u, kPumpTypeMask, ignored)
{
    AddFlags(kPumpMode);
}

bool droPUMP_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (!instance || instance == secondIgnoredInstance)
        return false;
    const entENTITY* entity = instance->GetEntity();
    if (!entity || !(entity->GetEntityFlags() & entFLAG_GRAVITY_OBJECT))
        return false;
    return cdtFILTER::AcceptInstance(instance);
}

// The pump filter has to run first: it proves that the instance and its entity are not null before
// the property is looked up. An entity without a gravity property is refused.
bool droWEIGHTLESS_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (!droPUMP_FILTER::AcceptInstance(instance))
        return false;
    const propGRAVITY* gravity = droFindGravityProperty(instance->GetEntity());
    return gravity && gravity->AreAllBodiesWeightless();
}

namespace {

// An event variable read as bool (its name interned once); false while the
// event manager is missing.
bool PumpReadFlag(const dsSTRID& name)
{
    if (!dsEVENT_MGR::IsCreated())
        return false;
    // A negative index means there is no variable to read and also gives false.
    const int32_t index = dsEVENT_MGR::RegisterVar(name, false);
    return index >= 0 && dsEVENT_MGR::GetVar(index).AsBool();
}

// Whether the team filter applies: in single player and co-op it does, in a
// match nobody is spared.
bool PumpTeamFilterOn()
{
    static const dsSTRID isMp("IsMP");
    static const dsSTRID isCoop("IsCoop");
    const bool match = PumpReadFlag(isMp);
    const bool coop = PumpReadFlag(isCoop);
    // IsMP off gives true; IsMP on gives true only with IsCoop on. Without an event manager both
    // flags read false, so the filter applies.
    return !match || coop;
}

// The team filter itself: an entity whose team is not neutral and not the
// owner team's enemy is spared.
bool PumpSparesTeam(const entENTITY* entity, dsSTRID ownerTeam)
{
    // An entity without game information is never spared, and neither is a neutral one.
    const propGAME_INFO_IFACE* info = propGetGameInfo(entity);
    return info && info->GetTeam() != gsTeamNeutralId() &&
           gsTEAMS::Get().GetRelation(info->GetTeam(), ownerTeam) != gsTEAM_ENEMY;
}

// The world origin stands in when the entity has no instance.
m3dV EntityPosition(entENTITY* entity)
{
    m3dV at = {0.0f, 0.0f, 0.0f};
    if (objINSTANCE* instance = entity->GetInstance())
        instance->GetPos(at);
    return at;
}

// The entry of a pumped body for the other machines: when its entity has a
// network identity that may be sent now. False otherwise.
bool MessageEntry(const droPUMP_BODY& item, droPUMP_MSG_ENTRY& out)
{
    const propGRAVITY* property = item.property.Get();
    auto* entity = property ? dynamic_cast<entENTITY*>(property->GetOwner()) : nullptr;
    const propSYNCABLE_ENTITY* syncable = mpFindSyncableEntity(entity);
    if (!syncable || syncable->IsSendHeld())
        return false;
    out.netId = mpGetEntityNetId(entity);
    // The body is named by its place in the property's list; -1 stays when the list no longer
    // holds it.
    out.bodyIndex = -1;
    const std::vector<propGRAVITY_BODY>& bodies = property->GetBodies();
    for (size_t i = 0; i < bodies.size(); ++i)
        if (bodies[i].body == item.body) {
            out.bodyIndex = int32_t(i);
            break;
        }
    return true;
}

}   // namespace

// Sums the squared overshoot along each box axis, measured from the corner. With sizes 2, 2, 2 and
// offsets 5, -4, 1 the overshoots are 3, 4, 0 and the distance is 5.
float droBoxDistance(const m3dOBOX& box, const m3dV& point)
{
    const m3dV offset = point - box.corner;
    float squared = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float along = m3dV::Dot(offset, box.axis[i]);
        const float outside = along < 0.0f ? -along : (along > box.size[i] ? along - box.size[i] : 0.0f);
        squared += outside * outside;
    }
    return std::sqrt(squared);
}

void droCollectBodyDistances(entENTITY* entity, const m3dV& point, std::vector<droPUMP_BODY>& list)
{
    propGRAVITY* property = entity ? droFindGravityProperty(entity) : nullptr;
    if (!property)
        return;
    for (const propGRAVITY_BODY& entry : property->GetBodies()) {
        m3dOBOX box;
        entry.body->GetBounds(box);
        // The length falls below the epsilon only when all three sides are tiny; a flat box with
        // one zero side is still measured as a box.
        const m3dV half = {box.size[0] * 0.5f, box.size[1] * 0.5f, box.size[2] * 0.5f};
        // A body far from the point keeps its true distance, so the radius
        // test sees it.
        const float distance =
            half.Length() < gravZERO_EPSILON ? (point - EntityPosition(entity)).Length() : droBoxDistance(box, point);
        droPUMP_BODY item;
        item.distance = distance;
        item.body = entry.body;
        item.property.Set(property);
        const auto at = std::lower_bound(list.begin(), list.end(), distance,
                                         [](const droPUMP_BODY& a, float d) { return a.distance < d; });
        list.insert(at, std::move(item));
    }
}

void droGRAVITY::PumpArea(const droPUMP_REQUEST& request, float amount)
{
    // Running a nested pump at once would count against the outer pump's category limits and reset
    // their counters halfway through its list.
    if (m_pumping) {
        m_queuedPumps.emplace_back(request, amount);
        return;
    }
    m_pumping = true;
    RunPump(request, amount);
    // Pumps asked for by the handlers of this one, in order.
    for (size_t i = 0; i < m_queuedPumps.size(); ++i) {
        // Copied, because a handler may queue another pump during this run and the vector may then
        // move its elements. The loop reads the size again each turn, so such late pumps run too.
        const std::pair<droPUMP_REQUEST, float> next = m_queuedPumps[i];
        RunPump(next.first, next.second);
    }
    m_queuedPumps.clear();
    m_pumping = false;
}

void droGRAVITY::RunPump(const droPUMP_REQUEST& request, float amount)
{
    SetLastPumpPosition(request.position);
    const m3dV at = GetLastPumpPosition();
    // A pulling pump stirs the grass around it.
    if (amount < 0.0f && !request.noAreaQuery)
        grsAddDisturber(request.position, request.radius);
    // The candidate instances: the sphere's, then the target's once.
    objINSTANCE* candidates[kPumpQueryMax + 1] = {};
    int32_t count = 0;
    if (!request.noAreaQuery) {
        droPUMP_FILTER filter;
        // Both ends of the segment are the same point, which makes the swept query a sphere.
        count = cdtWORLD::CollectOnSegment(request.position, request.position, request.radius, &filter, candidates,
                                           kPumpQueryMax, true, false);
        // Keeps the count within the array, with the last slot left for the target.
        count = std::clamp(count, 0, kPumpQueryMax);
    }
    auto* target = dynamic_cast<entENTITY*>(request.target.Get());
    objINSTANCE* targetInstance = target ? target->GetInstance() : nullptr;
    // A target the sphere already found is not added again; otherwise its bodies would be listed,
    // pumped and counted twice.
    if (targetInstance && std::find(candidates, candidates + count, targetInstance) == candidates + count)
        candidates[count++] = targetInstance;
    iaIACTOR* owner = request.owner.Get();
    const propGAME_INFO_IFACE* ownerInfo = owner ? propGetGameInfo(owner) : nullptr;
    const dsSTRID ownerTeam = ownerInfo ? ownerInfo->GetTeam() : gsTeamNeutralId();
    std::vector<droPUMP_BODY> bodies;
    droPUMP_MSG message;
    message.position = request.position;
    message.radius = request.radius;
    message.amount = amount;
    message.pumper = mpGetEntityNetId(dynamic_cast<entENTITY*>(owner));
    const bool teamFilter = !request.noTeamFilter && count > 0 && PumpTeamFilterOn();
    for (int32_t i = 0; i < count; ++i) {
        entENTITY* entity = candidates[i] ? candidates[i]->GetEntity() : nullptr;
        // The target passes through these entity tests as well: being named in the request only
        // lifts the range and direct-hit tests further down.
        if (!entity || entity == owner || (entity->GetEntityFlags() & entFLAG_GRAVITY_OBJECT) == 0)
            continue;
        if (teamFilter && PumpSparesTeam(entity, ownerTeam))
            continue;
        droCollectBodyDistances(entity, at, bodies);
    }
    // The categories whose counters this pump raised, held: a script the
    // pump runs may give a body another category.
    std::vector<dsREF_PTR<droPHYS_CATEGORY>> counted;
    for (const droPUMP_BODY& item : bodies) {
        // Read again for each body, since scripts run by an earlier PumpBody may have ended this
        // property.
        propGRAVITY* property = item.property.Get();
        const dsREF_PTR<droPHYS_CATEGORY> category(item.body->GetCategory());
        if (!property || !category)
            continue;
        const bool targeted = target && property->GetOwner() == target;
        // Every body of the target skips both tests, not just the nearest one.
        if (!targeted && (item.distance > request.radius || category->isPumpByDirectHit))
            continue;
        static const dsSTRID defaultObj("defaultObj");
        // The type "defaultObj" is accepted even when a non-empty set does not list it.
        const bool accepted = category->typeName == defaultObj || request.acceptedCategories.empty() ||
                              request.acceptedCategories.count(category->typeName.GetStr()) != 0;
        // The list runs nearest first, so the limit favours the closest bodies: with
        // pumpMaxObjects 2, the third accepted body of that category is skipped. Bodies refused
        // earlier use up no place.
        if (!accepted || category->pumpCounter >= category->pumpMaxObjects)
            continue;
        // Only the step from zero adds the category, so each is listed once for the reset.
        if (category->pumpCounter++ == 0)
            counted.push_back(category);
        droPUMP_MSG_ENTRY entry;
        // Made before PumpBody, whose scripts could change the body list the index refers to. Once
        // the message is full, further bodies are still pumped here but not reported.
        if (message.entries.size() < droPUMP_MSG_MAX_ENTRIES && MessageEntry(item, entry))
            message.entries.push_back(entry);
        // The category factor scales positive amounts only: with a factor of 0.5, an amount of 4
        // becomes 2 while -4 stays -4.
        const float factor = amount > 0.0f ? category->accelHiGravFactor : 1.0f;
        property->PumpBody(item.body.Get(), factor * amount, at, owner);
    }
    droSendPump(message);
    // The limit counts one pump only.
    for (const dsREF_PTR<droPHYS_CATEGORY>& category : counted)
        category->ResetPumpCounter();
}
