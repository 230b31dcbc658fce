/*
 * Simulates grass that rises while something drives it and falls and bounces once released. All
 * states share grsFLOAT_STATE::Step and differ in IsDriven, which Step asks first. Domain states
 * also keep a sorted list of the batches inside them, and disturbers are held in a short list,
 * oldest first, that drops those that have settled.
 */
#include "game/env/dro_grass_state.h"

#include <algorithm>

#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"

namespace {

// The rise starts at 0.5 per second and loses 0.1 per second each second, so it ends after 5
// seconds, about 1.25 higher.
constexpr float kRiseRate = 0.5f;
constexpr float kRiseRateFall = 0.1f;
constexpr float kReleaseSpeed = 0.1f;
constexpr float kGravity = 9.81f;
constexpr float kSwayRate = 0.3f;
constexpr float kLanded = 0.000001f;

bool GravityOffEverywhere()
{
    // Without a gravity object gravity counts as on.
    const droGRAVITY* gravity = droGetGravity();
    return gravity && gravity->GetMode() == 1;
}

}   // namespace

void grsFLOAT_STATE::Step(float t)
{
    const bool driven = IsDriven();
    // Release: the height reached is kept as releaseAmount, and the fall begins at a small
    // downward speed.
    if (active && !driven) {
        active = false;
        releaseAmount = amount;
        fallSpeed = kReleaseSpeed;
        settleTime = 0.0f;
    }
    // The amount is not reset, so grass driven again in mid-fall rises from where it is.
    if (!active && driven) {
        active = true;
        riseRate = kRiseRate;
        bounces = 0;
    }
    if (active) {
        if (riseRate > 0.0f) {
            riseRate = std::max(0.0f, riseRate - kRiseRateFall * t);
            amount += t * riseRate;
        }
    } else {
        // A positive fallSpeed points down. With amount 0.05, speed 1 and t 0.1, next is -0.05: a
        // landing, so the amount becomes 0 and the speed -1. The next step gives 0 + 0.1, and
        // gravity brings the speed to -0.019.
        const float next = amount - fallSpeed * t;
        if (next > 0.0f) {
            amount = next;
            fallSpeed += kGravity * t;
        } else {
            // A landing: the speed turns round without loss until the
            // eighth.
            if (amount > kLanded) {
                // Only a fall from above the ground counts as a landing; grass already at 0 does
                // not use up a bounce.
                if (bounces <= grsREST_BOUNCES)
                    fallSpeed = -fallSpeed;
                ++bounces;
            }
            amount = 0.0f;
        }
    }
    if (amount != 0.0f)
        phase += kSwayRate * t;
    // Past the last bounce the grass is put exactly at rest. A driven state never gets here, as
    // its bounces were set to 0.
    if (bounces > grsREST_BOUNCES) {
        phase = 0.0f;
        amount = 0.0f;
    }
    // Counts the seconds since release while the grass still bounces; it is 0 while driven and at
    // rest.
    settleTime = !active && bounces <= grsREST_BOUNCES ? settleTime + t : 0.0f;
    // Grass released from practically no height has nothing to settle.
    if (releaseAmount < kLanded)
        settleTime = 0.0f;
    time += t;
}

bool grsGLOBAL_STATE::IsDriven() const { return GravityOffEverywhere(); }

bool grsDOMAIN_STATE::IsDriven() const
{
    if (GravityOffEverywhere())
        return true;
    // A weightless domain: unlocked, of strength 0.
    return domain && domain->GetLockCount() <= 0 && domain->GetSource().strength <= 0.0f;
}

bool grsDOMAIN_STATE::Lists(const m3dOBJECT* object) const
{
    // Needs objects sorted by address, the order CollectBatches inserts in.
    return std::binary_search(objects.begin(), objects.end(), object);
}

void grsDOMAIN_STATE::CollectBatches(const grsBATCH_LIST& batches, const std::function<bool(const m3dV&)>& contains)
{
    for (const grsBATCH& batch : batches) {
        // An empty batch must be skipped: the loop below would find no instance outside and count
        // it as inside.
        if (!batch.renderObject || batch.packed.Count() == 0)
            continue;
        bool inside = true;
        for (const grsPACKED_INSTANCE& instance : batch.packed)
            if (!contains(batch.Dequantise(instance.position))) {
                inside = false;
                break;
            }
        if (!inside)
            continue;
        // Finds the sorted place and skips an object already listed, so the list stays free of
        // duplicates.
        const m3dOBJECT** at = std::lower_bound(objects.begin(), objects.end(), batch.renderObject);
        if (at == objects.end() || *at != batch.renderObject)
            objects.Insert(int32_t(at - objects.begin()), batch.renderObject);
    }
}

void grsAddDisturberTo(dsVECTOR<grsDISTURBER>& disturbers, const m3dV& position, float radius)
{
    bool held = false;
    // Every disturber around the position is renewed, not just the first: at radius 2, a position
    // 1.5 away counts (2.25 < 4). Its own position and radius stay as they were.
    for (grsDISTURBER& disturber : disturbers)
        if ((position - disturber.position).LengthSq() < disturber.radius * disturber.radius) {
            disturber.ttl = grsDISTURBER_TTL;
            held = true;
        }
    if (!held) {
        grsDISTURBER& added = disturbers.PushDefault();
        added.ttl = grsDISTURBER_TTL;
        added.position = position;
        added.radius = radius;
    }
    // New entries go to the end, so the oldest are dropped from the front.
    if (disturbers.Count() > grsMAX_DISTURBERS)
        disturbers.Erase(0, disturbers.Count() - grsMAX_DISTURBERS);
}

void grsStepDisturbers(dsVECTOR<grsDISTURBER>& disturbers, float t)
{
    for (int32_t i = 0; i < disturbers.Count();) {
        grsDISTURBER& disturber = disturbers[i];
        disturber.Step(t);
        disturber.ttl -= t;
        // A disturber no longer driven stays until its grass rests. After an erase the next one
        // sits at i, so i is not advanced.
        if (!disturber.IsDriven() && disturber.IsResting())
            disturbers.Erase(i);
        else
            ++i;
    }
}
