/*
 * Strikes are chosen here in two passes over a unit's weapon slots, and the path marks those
 * passes read are kept up to date. Both aiChooseStrike and aiHasCandidates run Prepare, which
 * gathers and filters slots into one shared list and then drops those with a blocked path; only
 * aiChooseStrike goes on to draw weights and select. Along the way each visited slot's status bits
 * are rewritten, so even the yes-or-no question changes slot and unit state. The path side meets
 * the choice in the slots' path marks: the regular update refreshes them through queued queries,
 * and the choice tests at once when a mark has run out. Slot groups must be rebuilt before either
 * way of testing can find a slot.
 */
#include "engine/ai/ai_strike_choice.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_query_filter.h"
#include "engine/ai/ai_strike.h"
#include "engine/ai/ai_strike_locks.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_rand.h"

namespace {

// Serves both as the shortest usable length and as the point where a countdown such as lockTime or
// pathValidity counts as run out.
constexpr float kChoiceEpsilon = 0.000001f;

aiGRAVITY_QUERY gGravityQuery = nullptr;

// The runtime attached to the weapon user for the usable object.
aiWPN_RUNTIME* RuntimeOf(const aiWEAPON_USER& user, const iaIACTOR* usable)
{
    // Null runtimes are skipped, and a null usable matches nothing, so the result is null rather
    // than a chance match.
    for (aiWPN_RUNTIME* runtime : user.GetRuntimes())
        if (runtime && usable && runtime->GetWeapon() == usable)
            return runtime;
    return nullptr;
}

// The distance and vector to the target of the request; false for none.
bool TargetVector(const aiUNIT& unit, const aiCHOICE_REQUEST& request, float& distance, m3dV& vector)
{
    // With no target, distance and vector stay as the caller set them. GatherFiltered passes zeros
    // and skips its range test in that case.
    const aiSTATE& state = unit.GetState();
    if (request.targetKind == 1) {
        distance = state.enemy.distance;
        vector = state.enemy.origin - state.position;
        return true;
    }
    if (request.targetKind == 2) {
        vector = request.target - state.position;
        distance = vector.Length();
        return true;
    }
    return false;
}

// What the filters read of the unit and the request, taken once a choice.
struct STRIKE_FILTER_VIEW {
    STRIKE_FILTER_VIEW(aiUNIT& unit, const aiCHOICE_REQUEST& request);
    // The filters in their order, the slot's gravity marks in `flags` kept
    // up to date.
    // What the filter key covers is worked out once a key: the slot keeps
    // its answer and marks under the key's number; the aim angle, which
    // changes as either side moves, is tested every time.
    bool Passes(aiWEAPON_SLOT& slot, uint32_t& flags) const;
    // The filters the key covers; the gravity marks they clear and set.
    bool PassesKeyed(const aiSTRIKE_DESC& s, uint32_t& clear, uint32_t& set) const;
    // The unit's gravity, path and weightless pose against the strike.
    bool PassesGravity(const aiSTRIKE_DESC& s, uint32_t& clear, uint32_t& set) const;
    // The aim test (when asked): whether the slot's weapon aims at the
    // target point within the strike's coeffAim.
    bool Aimed(const aiWEAPON_USER& user, const aiWEAPON_SLOT& slot) const
    {
        return !checkAim || user.AimTest(slot, aimTarget);
    }

    // Held by reference, like the state below, so the view must not outlive the call that built
    // it. The flags after it are copies and do not follow later changes.
    const aiCHOICE_REQUEST& request;
    const uint64_t tagMask;   // the request's tags as condition words
    const aiSTATE& state;
    aiGRAVITY_STATE gravity;
    bool weightless;
    bool onPath;
    bool zeroShoot;
    bool zeroHideout;
    bool sided;
    bool hasEnemy;
    aiGRAVITY_STATE enemyGravity;
    bool enemyPlayer;
    bool enemyTagged;
    bool aimed;
    float angle;
    bool standing;
    bool checkAim;
    m3dV aimTarget;
    // No gravity state of the unit's, no path, no weightless pose: the
    // gravity filters come down to two switches.
    bool plain;
    // The weapon user's number for the filter key of this choice.
    uint32_t epoch;
};

STRIKE_FILTER_VIEW::STRIKE_FILTER_VIEW(aiUNIT& unit, const aiCHOICE_REQUEST& r)
    : request(r), tagMask(r.tags.WordMask()), state(unit.GetState())
{
    // The raw gravity state is kept beside the merged weightless flag because the strike has
    // separate switches for being lifted and for zero gravity.
    gravity = aiGravityOf(&unit);
    weightless = gravity.zero || gravity.lifted;
    onPath = (state.motionFlags & aiMOTION_ON_PATH) != 0;
    const aiBODY* body = unit.GetBody();
    zeroShoot = (state.motionFlags & aiMOTION_ZERO_G_POSE) != 0 || (body && body->HasFlag(34));
    zeroHideout = (state.motionFlags & aiMOTION_ZERO_G_HO) != 0 || (body && body->HasFlag(35));
    // The side is the one the unit stands on seen from its enemy; with no
    // side known every strike stays (the default filter names every side).
    sided = state.enemy.side.IsValid() && !state.enemy.side.IsEmpty();
    // The tracker may be missing or hold no enemy. Every enemy value below then falls back to
    // false or normal gravity, which switches the enemy filters off.
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    hasEnemy = tracker && tracker->GetEnemy();
    enemyGravity = hasEnemy ? aiGravityOf(tracker->GetEnemy()) : aiGRAVITY_STATE();
    enemyPlayer = hasEnemy && tracker->IsPlayer();
    enemyTagged = hasEnemy && state.enemy.tags.Count() > 0;
    // Without a target the angle and aim tests are skipped, so such a request is filtered by the
    // keyed conditions alone.
    aimed = request.targetKind == 1 || request.targetKind == 2;
    angle = state.enemy.heading;
    // The enemy's heading is replaced by one worked out for the point, in degrees to match the
    // strike's limits. A point 10 ahead and 10 along the side vector gives atan2(10, 10), about
    // 45; the same point on the other side gives -45.
    if (request.targetKind == 2) {
        const m3dV to = request.target - state.position;
        const m3dV side = m3dV::Cross(state.up, state.forward);
        angle = std::atan2(m3dV::Dot(to, side), m3dV::Dot(to, state.forward)) * 57.29578f;
    }
    // Allowing moving strikes lifts the movement filter even for a unit that is not moving at the
    // moment.
    standing = !(state.motionFlags & aiMOTION_MOVING) && !request.allowMoving;
    // Every unit asked is tested, also one allowed moving strikes: it
    // shoots where it aims.
    checkAim = aimed && (request.flags & aiCHOICE_REQUEST::CHECK_AIMING);
    aimTarget = request.targetKind == 2 ? request.target : state.enemy.aimPoints.point[2];
    plain = !gravity.lifted && !gravity.high && !weightless && !onPath && !zeroShoot && !zeroHideout;

    // Everything PassesKeyed and PassesGravity read of the unit or the request has to be part of
    // this key. An input added there but not here would let slots go on answering from an older
    // situation. The aim angle is left out on purpose, since Passes tests it on each call.
    aiFILTER_KEY key;
    key.tags = tagMask;
    key.enemyTags = enemyTagged ? state.enemy.tags.WordMask() : 0;
    key.side = sided ? state.enemy.side : dsSTRID();
    const bool bits[] = {gravity.high,      gravity.lifted,      gravity.zero,      onPath,
                         zeroShoot,         zeroHideout,         hasEnemy,          enemyPlayer,
                         enemyGravity.high, enemyGravity.lifted, enemyGravity.zero, enemyGravity.wlnJump,
                         standing};
    // Each flag takes the bit of its place in the array: onPath, at index 3, adds 8, and standing,
    // at index 12, adds 4096. New flags must keep the array within 32 entries.
    for (uint32_t i = 0; i < std::size(bits); ++i)
        key.bits |= uint32_t(bits[i]) << i;
    // The tag masks tell the sets apart for every condition while each
    // word a condition tests has a number (fewer than 64 words numbered).
    epoch = unit.GetWeaponUser().FilterEpoch(key, aiConditionWordCount() < 64);
}

bool STRIKE_FILTER_VIEW::Passes(aiWEAPON_SLOT& slot, uint32_t& flags) const
{
    // The stored marks are emptied first because PassesKeyed writes them only on some of its ways
    // out. Without this, marks from the previous key would survive an early refusal.
    if (slot.filterEpoch != epoch) {
        slot.filterClear = 0;
        slot.filterSet = 0;
        slot.filterPass = PassesKeyed(*slot.strike, slot.filterClear, slot.filterSet);
        slot.filterEpoch = epoch;
    }
    // Marks are applied on a remembered answer too, as the caller stores `flags` back whether or
    // not the strike passes. Clearing goes before setting, so a bit named in both ends up set.
    flags = (flags & ~slot.filterClear) | slot.filterSet;
    const aiSTRIKE_DESC& s = *slot.strike;
    // Both limits are exclusive: with 30 to the left and 45 to the right, angles of -29 and 44
    // pass while -30 and 45 do not.
    return slot.filterPass && (!aimed || (-s.angleMaxLeft < angle && angle < s.angleMaxRight));
}

// The gravity tests run first because they alone decide the marks. A strike that clears them and
// is then refused for its tags or the enemy's state still has both gravity marks removed, so a
// mark speaks of gravity only and not of the whole answer.
bool STRIKE_FILTER_VIEW::PassesKeyed(const aiSTRIKE_DESC& s, uint32_t& clear, uint32_t& set) const
{
    // The unit's gravity (in the plain case, what is left of the tests).
    if (plain) {
        // The short way must give the same answers and marks as PassesGravity would with all its
        // states false. A change to the gravity rules has to be made in both places.
        if (s.isWhenPumpedOnly)
            return false;
        if (!s.isEnabledIn1G) {
            set = aiSLOT_NOT_IN_1G;
            return false;
        }
        clear = aiSLOT_NOT_IN_0G | aiSLOT_NOT_IN_1G;
    } else if (!PassesGravity(s, clear, set)) {
        return false;
    }
    // The situation, the side.
    if (!s.filter.Evaluate(request.tags, tagMask) || (sided && !s.acceptVolumes.EvaluateOne(state.enemy.side)))
        return false;
    // The enemy's state and tags.
    if (hasEnemy && ((enemyPlayer && !s.canShootAtPlayer) ||
                     ((enemyGravity.zero || enemyGravity.lifted) && !s.canShootAtEnemyIn0G) ||
                     (enemyGravity.wlnJump && !s.canShootAtEnemyInWlnJump) ||
                     (enemyGravity.high && !s.canShootAtEnemyHitByHiGrav) ||
                     ((enemyGravity.lifted || enemyGravity.high) && !s.canShootAtEnemyHitByGrav)))
        return false;
    if (enemyTagged && s.filter.Evaluate(state.enemy.tags))
        return false;
    // Movement.
    return !standing || (s.isStayOnly && s.Throwing);
}

bool STRIKE_FILTER_VIEW::PassesGravity(const aiSTRIKE_DESC& s, uint32_t& clear, uint32_t& set) const
{
    // These refusals leave clear and set untouched, so the slot keeps whatever gravity marks it
    // had.
    if ((!gravity.lifted && s.isWhenPumpedOnly) || (gravity.high && !s.isEnabledWhenHiG) ||
        (gravity.lifted && !s.isEnabledWhenPumped))
        return false;
    // Being lifted counts as weightless here, so a lifted unit needs a strike with
    // isEnabledWhenPumped as well as isEnabledIn0G.
    if (weightless && !s.isEnabledIn0G) {
        set = aiSLOT_NOT_IN_0G;
        return false;
    }
    if (!weightless && !s.isEnabledIn1G) {
        set = aiSLOT_NOT_IN_1G;
        return false;
    }
    // Written before the path and pose tests: the gravity itself suits the strike by now, so the
    // marks go even when one of those tests refuses it.
    clear = aiSLOT_NOT_IN_0G | aiSLOT_NOT_IN_1G;
    return !((onPath && !s.mayUseOnPath) || (zeroShoot && !s.isEnabledIn0gShoot) ||
             (zeroHideout && !s.isEnabledIn0gHO));
}

// The gathering of the slots (see the header), each gathered strike met by
// the filters at once: the list holds what passes them, in slot order (a
// unit has no more slots than the list holds, so gathering everything
// first and filtering after keeps the same entries), each entry's weight
// its weapon's "mulWeight". The count gathered.
int32_t GatherFiltered(aiUNIT& unit, const aiCHOICE_REQUEST& request, aiSTRIKE_CANDIDATES& list)
{
    // A slot passes the cheap refusals first, then rest time and range, then the filters, and the
    // aim test last. Each early way out must store the status bits itself, because `flags` is only
    // a local copy.
    aiWEAPON_USER& user = unit.GetWeaponUser();
    aiSTATE& state = unit.GetState();
    dsVECTOR<aiWEAPON_SLOT>& slots = user.GetSlots();
    float distance = 0.0f;
    m3dV vector = {0.0f, 0.0f, 0.0f};
    const bool targeted = TargetVector(unit, request, distance, vector);
    const float height = m3dV::Dot(vector, state.up);
    // When there are no runtimes or no disabled strikes at all, the per-slot searches are skipped.
    // anyDisabled also guarantees that `locks` is not null where the loop uses it.
    const bool anyRuntime = !user.GetRuntimes().IsEmpty();
    const aiSTRIKE_LOCKS* locks = aiGetStrikeLocks();
    const bool anyDisabled = locks && locks->CountDisabled() > 0;
    const bool checkSparse = (request.flags & aiCHOICE_REQUEST::CHECK_SPARSE) != 0;
    const bool noStayOnly = (request.flags & aiCHOICE_REQUEST::NO_STAY_ONLY) != 0;
    const STRIKE_FILTER_VIEW view(unit, request);
    bool noCondition = false;
    int32_t gathered = 0;
    const int32_t count = slots.Count();
    // The data pointer and the count are taken once, so nothing called inside the loop may add or
    // remove slots.
    aiWEAPON_SLOT* const first = slots.Data();
    // Each slot's status bits are worked out in `flags` and stored once, so
    // that the compiler need not read the slot list and the counts again
    // after each change.
    for (int32_t i = 0; i < count && gathered < aiSTRIKE_CANDIDATES::CAPACITY; ++i) {
        aiWEAPON_SLOT& slot = first[i];
        // The unavailable mark is lifted at the start and set again only by a refusal below, so it
        // tells the outcome of the latest gathering that reached the slot.
        uint32_t flags = slot.enableFlags & ~aiSLOT_UNAVAILABLE;
        const aiSTRIKE_DESC* strike = slot.strike.get();
        iaIACTOR* usable = slot.usable.Get();
        if (!usable || !strike) {
            slot.enableFlags = flags | aiSLOT_UNAVAILABLE;
            continue;
        }
        if (strike->isSpecial) {
            slot.enableFlags = flags | aiSLOT_SPECIAL;
            continue;
        }
        // All bits of aiSLOT_ALL are required together; a single missing one refuses the slot.
        bool refused = !user.IsWeaponReady(slot) || (flags & aiSLOT_ALL) != aiSLOT_ALL ||
                       slot.lockTime > kChoiceEpsilon ||
                       (anyDisabled && slot.name.IsValid() && locks->IsDisabled(slot.name.GetStr()));
        const aiWPN_RUNTIME* runtime = nullptr;
        if (!refused) {
            runtime = anyRuntime ? RuntimeOf(user, usable) : nullptr;
            // A runtime decides the condition when there is one. Without it nobody can answer, so
            // a strike that has a condition is refused and one without a condition goes through.
            if (runtime ? !runtime->StrikeConditionHolds(*strike) : strike->hasCondition) {
                noCondition = true;
                refused = true;
            }
        }
        if (refused) {
            slot.enableFlags = flags | aiSLOT_UNAVAILABLE;
            continue;
        }
        // A strike still resting from its last use waits (its own marks:
        // the slot's bits are read again after).
        if (checkSparse) {
            // The bits are stored before the call as well, since SparseOver works on the slot
            // itself. Otherwise it would see the old unavailable mark, and reading the bits back
            // would bring that mark in again.
            slot.enableFlags = flags;
            const bool over = user.SparseOver(i);
            flags = slot.enableFlags;
            if (!over)
                continue;
        }
        if (noStayOnly && strike->isStayOnly) {
            slot.enableFlags = flags | aiSLOT_UNAVAILABLE;
            continue;
        }
        if (targeted &&
            !(strike->distMinUsing < distance && distance < strike->distMaxUsing && height < strike->heightDiffMax)) {
            // Strikes up to one unit past their maximum are refused without being marked too far.
            // With a maximum of 10, a target at 10.5 clears the mark and one at 11.5 sets it. A
            // target too near or too high also clears it, unless it is beyond that margin.
            slot.enableFlags =
                distance > strike->distMaxUsing + 1.0f ? flags | aiSLOT_TOO_FAR : flags & ~aiSLOT_TOO_FAR;
            continue;
        }
        flags &= ~aiSLOT_TOO_FAR;
        // Counted before the filters, so that Prepare can tell "nothing was ready and in reach"
        // from "everything in reach was filtered away".
        ++gathered;
        const bool passes = view.Passes(slot, flags);
        slot.enableFlags = flags;
        // Aimed comes last and runs only for strikes that passed the rest. A refusal by it leaves
        // no mark on the slot.
        if (passes && view.Aimed(user, slot))
            list.Add(i, slot.weaponIndex, strike, runtime && runtime->GetDesc() ? runtime->GetDesc()->mulWeight : 1.0f);
    }
    // One slot refused by its condition is enough to raise this, even when other strikes were
    // gathered.
    if (noCondition)
        state.flags |= aiFLAG2_NO_STRIKE_CONDITION;
    return gathered;
}

// The path of the strikes that check it; a blocking object empties the
// list.
void FilterPaths(aiUNIT& unit, const aiCHOICE_REQUEST& request, aiSTRIKE_CANDIDATES& list)
{
    aiWEAPON_USER& user = unit.GetWeaponUser();
    aiSTATE& state = unit.GetState();
    dsVECTOR<aiWEAPON_SLOT>& slots = user.GetSlots();
    if (request.flags & aiCHOICE_REQUEST::CHECK_PATHS) {
        // Walks from the end because Remove moves later entries down; going forward would skip the
        // entry after each removed one.
        for (int32_t i = list.Count() - 1; i >= 0; --i) {
            const aiSTRIKE_CANDIDATES::ENTRY entry = list[i];
            if (!entry.strike->needShootPathCheck)
                continue;
            aiWEAPON_SLOT& slot = slots[entry.slot];
            // CheckPathNow marks the slot's whole group, so later candidates of that group find a
            // fresh mark here and one test serves them all.
            const bool clear =
                slot.pathValidity > kChoiceEpsilon ? slot.pathClear : unit.GetPathChecks().CheckPathNow(entry.slot);
            if (clear)
                continue;
            // Only an AI unit in the way is recorded as a hit. It drops every candidate, including
            // those whose own path is clear, and hands the matter to movement; level geometry
            // costs just the one strike.
            if (iaIACTOR* blocker = slot.pathHit.Get()) {
                list.Clear();
                unit.GetMovement().OnShotBlocked(blocker, (request.flags & aiCHOICE_REQUEST::REPORT_BLOCKED) != 0);
                break;
            }
            list.Remove(i);
        }
        // Also raised when the list was already empty on arrival, so with path checks requested
        // the flag does not prove that a path was tested.
        if (list.Count() == 0)
            state.flags |= aiFLAG2_NO_STRIKE_PATH;
    }
}

// The candidates filtered; false when nothing was gathered.
bool Prepare(aiUNIT& unit, aiCHOICE_REQUEST& request, aiSTRIKE_CANDIDATES& list)
{
    list.Clear();
    // Lowered before the steps below, which raise their own reasons in the same flag word. Done
    // after them, it could wipe what they had just reported.
    unit.GetState().flags &= ~aiFLAG2_NO_STRIKE;
    if (GatherFiltered(unit, request, list) == 0) {
        unit.GetState().flags |= aiFLAG2_NO_STRIKE_GATHERED;
        return false;
    }
    FilterPaths(unit, request, list);
    return true;
}

}   // namespace

// --- gravity -------------------------------------------------------------------------------

void aiSetGravityQuery(aiGRAVITY_QUERY query) { gGravityQuery = query; }

aiGRAVITY_STATE aiGravityOf(const iaIACTOR* character)
{
    aiGRAVITY_STATE state;
    // A query that returns false may already have written part of the state, so the state is reset
    // and not used half filled.
    if (character && gGravityQuery && !gGravityQuery(*character, state))
        state = aiGRAVITY_STATE();
    return state;
}

// --- candidates ----------------------------------------------------------------------------

void aiSTRIKE_CANDIDATES::Truncate(int32_t count)
{
    if (count >= 0 && count < m_count)
        m_count = count;
}

// Entries are shifted rather than swapped with the last one, because slot order decides ties in
// the choice. An index outside the list is ignored.
void aiSTRIKE_CANDIDATES::Remove(int32_t i)
{
    if (i < 0 || i >= m_count)
        return;
    for (int32_t k = i; k + 1 < m_count; ++k)
        m_entries[k] = m_entries[k + 1];
    --m_count;
}

aiSTRIKE_CANDIDATES& aiSTRIKE_CANDIDATES::Shared()
{
    // One list for all units: the next choice or question from any unit overwrites it, so no entry
    // or reference may be kept across calls.
    static aiSTRIKE_CANDIDATES list;
    return list;
}

// --- the choice ----------------------------------------------------------------------------

bool aiChooseStrike(aiUNIT& unit, aiCHOICE_REQUEST& request)
{
    aiWEAPON_USER& user = unit.GetWeaponUser();
    if (user.GetSlots().IsEmpty())
        return false;
    aiSTRIKE_CANDIDATES& list = aiSTRIKE_CANDIDATES::Shared();
    if (!Prepare(unit, request, list) || list.Count() == 0)
        return false;

    const aiSTATE& state = unit.GetState();
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    const bool enemyUnseen = !(state.enemyFlags & aiENEMY_IN_SIGHT);
    const bool enemyCovered = tracker && tracker->TimeInCover() > kChoiceEpsilon;
    const bool favoured = enemyUnseen && (enemyCovered || !(state.motionFlags & aiMOTION_MOVING));
    m3dRAND& random = m3dGlobalRand();
    // Each entry holds its weapon's factor from the gathering.
    int32_t best = 0;
    float least = 0.0f;
    const int32_t count = list.Count();
    for (int32_t i = 0; i < count; ++i) {
        aiSTRIKE_CANDIDATES::ENTRY& entry = list[i];
        // The least weight wins, so a smaller factor makes a weapon more likely: a draw of 4 at
        // factor 0.5 gives 2 and beats a draw of 3 at factor 1. The draw is made for favourites
        // too, so each candidate uses up one random number.
        float weight = random.NextFloatRange(1.0f, 10.0f) * entry.weight;
        if (favoured && entry.strike->isFavouriteWhenEnemyCovered)
            weight = 0.0f;
        // This overwrites the weapon's factor, so the list has to be gathered again before another
        // choice.
        entry.weight = weight;
        // The first entry is always taken, which gives `least` a real value to compare with.
        // Several favourites at weight 0 resolve to the first of them.
        if (i == 0 || weight < least) {
            best = i;
            least = weight;
        }
    }
    aiSTRIKE_REQUEST selected;
    selected.slot = list[best].slot;
    // A candidate being found is not yet success: the weapon user can still turn the slot down,
    // and its answer is the one returned.
    return user.SelectStrike(selected);
}

// Not a pure question. It replaces the shared list, rewrites slot marks and the no-strike flags,
// and may run path tests or report a blocker to movement, just as a choice does.
bool aiHasCandidates(aiUNIT& unit, aiCHOICE_REQUEST& request)
{
    aiSTRIKE_CANDIDATES& list = aiSTRIKE_CANDIDATES::Shared();
    return !unit.GetWeaponUser().GetSlots().IsEmpty() && Prepare(unit, request, list) && list.Count() > 0;
}

// --- trajectories --------------------------------------------------------------------------

bool aiLinearPath(const m3dV& start, const m3dV& end, int32_t trajectory, aiPATH_LINE& out)
{
    out.count = 0;
    const m3dV delta = end - start;
    const float length = delta.Length();
    if (length < kChoiceEpsilon)
        return false;
    const m3dV d = delta * (1.0f / length);
    // The line begins half a unit behind the start. For a straight shot of length 10 the points
    // lie at -0.5, 3.5 and 10 along the aim; one of length 4 or less has only its two ends.
    const m3dV first = start - d * 0.5f;
    out.points[out.count++] = first;
    if (trajectory != 1 && length > 4.0f)
        out.points[out.count++] = first + d * 4.0f;
    out.points[out.count++] = trajectory == 1 ? end - d * 2.0f : end;
    return true;
}

bool aiBallisticPath(const m3dV& start, const m3dV& end, float speed, float g, const m3dV& up, aiPATH_LINE& out)
{
    out.count = 0;
    const m3dV delta = end - start;
    const float length = delta.Length();
    if (length < kChoiceEpsilon)
        return false;
    // The full speed goes along the straight aim; the launch is not raised to make up for the
    // drop.
    const m3dV v = delta * (speed / length);
    const m3dV h = delta - up * m3dV::Dot(delta, up);
    const float horizontal = h.Length();
    float s = 0.000001f;
    // `s` is the time needed per unit of horizontal distance, one over the horizontal part of the
    // speed. The guards avoid dividing by zero for a vertical shot or no speed, where the tiny
    // default stays.
    if (horizontal > kChoiceEpsilon && speed > kChoiceEpsilon)
        s = std::max(1.0f / m3dV::Dot(h * (1.0f / horizontal), v), 0.000001f);
    const m3dV gravity = up * -g;
    out.points[out.count++] = start;
    for (int k = 1; k <= 5; ++k) {
        // Each step covers 15 % of the horizontal distance. For a level shot over 30 at speed 20,
        // s is 0.05, so k = 1 gives 4.5 units and t = 0.225, and k = 5 gives 22.5 units and t =
        // 1.125. With g at 10 the last point has dropped about 6.3.
        const float t = s * std::min(horizontal, 0.15f * float(k) * horizontal);
        out.points[out.count++] = start + v * t + gravity * (0.5f * t * t);
    }
    return true;
}

// The line is copied into the query, so the caller's may go out of scope. The owner is only
// pointed at and has to live until the query has run or been detached.
aiTRAJECTORY_QUERY::aiTRAJECTORY_QUERY(const aiUNIT* owner, const aiPATH_LINE& line)
    : aiQUERY(0.0f), m_owner(owner), m_line(line)
{
}

// Does all its work in one call, which is what lets CheckPathNow run it directly. Segments are
// tested from the muzzle outward and the loop ends at the first blocked one, so the hit is the one
// nearest the start.
void aiTRAJECTORY_QUERY::Step()
{
    aiOWNER_FILTER filter(m_owner ? m_owner->GetInstance() : nullptr);
    clear = true;
    for (int32_t i = 0; i + 1 < m_line.count && clear; ++i) {
        cdtRESULT result;
        if (cdtWORLD::IsSegmentClearEx(m_line.points[i], m_line.points[i + 1], &filter, &result))
            continue;
        clear = false;
        hitPoint = *result.GetPoint();
        // A hit on an AI unit names it.
        const objINSTANCE* instance = result.GetInstance();
        // The hit instance is matched against the registered units. A hit on anything else leaves
        // hitObject empty while `clear` is still false.
        if (const aiSYSTEM* system = aiGetSystem(); system && instance)
            for (const aiUNIT_ENTRY* entry : system->GetUnitEntries())
                if (aiUNIT* unit = entry ? entry->GetUnit() : nullptr; unit && unit->GetInstance() == instance)
                    hitObject = dsWEAK_REF<iaIACTOR>(unit);
    }
    done = true;
}

void aiPATH_CHECKS::RebuildPathGroups()
{
    // Queries are filed under a group's number. Old ones must go before the numbers are given out
    // again, or their results would be applied to the wrong slots.
    if (aiSYSTEM* system = aiGetSystem())
        system->GetQueries().DetachKind2(m_owner);
    for (GROUP& group : m_groups)
        group = GROUP();
    m_count = 0;
    // Groups store slot indices, so any change to the order or number of slots calls for another
    // rebuild.
    const dsVECTOR<aiWEAPON_SLOT>& slots = m_owner->GetWeaponUser().GetSlots();
    for (int32_t i = 0; i < slots.Count(); ++i) {
        const aiWEAPON_SLOT& slot = slots[i];
        if (!slot.strike || slot.weaponIndex < 0 ||
            !(slot.strike->needShootPathCheck || slot.strike->avoidShootingFriends))
            continue;
        int32_t joined = -1;
        for (int32_t g = 0; g < m_count && joined < 0; ++g) {
            // Comparing with the first member is enough, since every member matched it when
            // joining.
            const aiWEAPON_SLOT& first = slots[m_groups[g].slots[0]];
            // Two slots with the same weapon, Trajectory 0 and equal heightMax share a group and
            // one test. With Trajectory 2 each would get its own.
            if (first.weaponIndex == slot.weaponIndex && first.strike->Trajectory == slot.strike->Trajectory &&
                slot.strike->Trajectory != 2 && first.strike->heightMax == slot.strike->heightMax)
                joined = g;
        }
        if (joined < 0) {
            // Goes on instead of stopping: with all groups taken, later slots can still join an
            // existing one. A slot left over belongs to no group, and CheckPathNow marks it
            // blocked.
            if (m_count >= MAX_GROUPS)
                continue;
            joined = m_count++;
        }
        m_groups[joined].slots.Push(i);
    }
}

int32_t aiPATH_CHECKS::FindGroup(int32_t slot) const
{
    for (int32_t g = 0; g < m_count; ++g)
        for (int32_t member : m_groups[g].slots)
            if (member == slot)
                return g;
    return -1;
}

bool aiPATH_CHECKS::BuildLine(int32_t slot, aiPATH_LINE& out) const
{
    const dsVECTOR<aiWEAPON_SLOT>& slots = m_owner->GetWeaponUser().GetSlots();
    if (slot < 0 || slot >= slots.Count() || !slots[slot].strike)
        return false;
    const aiSTATE& state = m_owner->GetState();
    const aiENEMY_GEOMETRY& enemy = state.enemy;
    // The enemy's centre is the aim point for every AimPointType other than the three handled
    // below.
    m3dV end = enemy.centre;
    switch (slots[slot].strike->AimPointType) {
    case 1: end = enemy.visibleCentre; break;
    // The last seen points are kept as images in the enemy's frame.
    case 2: end = aiEnemyPointOfImage(enemy, enemy.lastSeen); break;
    case 3: end = aiEnemyPointOfImage(enemy, enemy.lastSeenAim); break;
    default: break;
    }
    float low = 0.0f, high = 0.0f;
    m_owner->GetAimHeights(low, high);
    // The upper aim height along the unit's own up vector stands in for the muzzle, so the line
    // follows a unit whose up is not the world's.
    const m3dV muzzle = state.position + state.up * high;
    // The AI knows no weapon's gravity: every path is a straight one.
    return aiLinearPath(muzzle, end, slots[slot].strike->Trajectory, out);
}

// Marks every member alike but draws each validity separately, so members run out at different
// times. The refresh time stays half a second behind: a validity of 0.4 gives 0.9.
void aiPATH_CHECKS::Apply(int32_t group, bool clear, iaIACTOR* hit)
{
    dsVECTOR<aiWEAPON_SLOT>& slots = m_owner->GetWeaponUser().GetSlots();
    m3dRAND& random = m3dGlobalRand();
    for (int32_t member : m_groups[group].slots) {
        aiWEAPON_SLOT& slot = slots[member];
        slot.pathClear = clear;
        slot.pathHit = dsWEAK_REF<iaIACTOR>(hit);
        slot.pathValidity = random.NextFloatRange(0.3f, 0.5f);
        slot.pathRefresh = slot.pathValidity + 0.5f;
    }
}

void aiPATH_CHECKS::UpdatePathChecks()
{
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    aiQUERIES& queries = system->GetQueries();
    // Results are collected before new requests are made, and also when the unit has lost sight of
    // its enemy. Applying one renews the members' validity, so the loop below does not ask for the
    // same group again straight away.
    for (int32_t g = 0; g < m_count; ++g)
        if (queries.IsReady(m_owner, aiQUERY_TRAJECTORY, g)) {
            std::unique_ptr<aiQUERY> taken = queries.TakeResult(m_owner, aiQUERY_TRAJECTORY, g);
            if (auto* result = dynamic_cast<aiTRAJECTORY_QUERY*>(taken.get()))
                Apply(g, result->clear, result->hitObject.Get());
        }

    const aiSTATE& state = m_owner->GetState();
    const bool seen = (state.enemyFlags & aiENEMY_IN_SIGHT) != 0;
    if (!seen && !(state.motionFlags & aiMOTION_AIMING))
        return;
    const dsVECTOR<aiWEAPON_SLOT>& slots = m_owner->GetWeaponUser().GetSlots();
    for (int32_t g = 0; g < m_count; ++g) {
        GROUP& group = m_groups[g];
        const aiWEAPON_SLOT& first = slots[group.slots[0]];
        bool expired = false, enabled = false, free = false;
        // The three answers may come from different members: one whose mark ran out, another that
        // is usable and a third with none of the masked bits set are together enough to test the
        // group.
        for (int32_t member : group.slots) {
            const aiWEAPON_SLOT& slot = slots[member];
            expired = expired || slot.pathValidity <= kChoiceEpsilon;
            enabled = enabled || slot.IsUsable();
            free = free || (slot.enableFlags & 0x3330u) == 0;
        }
        // No new query is made while one of this group is still with the service, so a group has
        // at most one under way.
        group.usable = first.strike->needShootPathCheck && expired && enabled && free &&
                       queries.HasNoQuery(m_owner, aiQUERY_TRAJECTORY, g);
        aiPATH_LINE line;
        // The counter goes up only for requests the service accepted; a refused one is tried again
        // on a later update, as the marks are still run out.
        if (group.usable && BuildLine(group.slots[0], line) &&
            queries.Request(m_owner, aiQUERY_TRAJECTORY, g, std::make_unique<aiTRAJECTORY_QUERY>(m_owner, line)))
            ++group.queries;
    }
}

bool aiPATH_CHECKS::CheckPathNow(int32_t slot)
{
    dsVECTOR<aiWEAPON_SLOT>& slots = m_owner->GetWeaponUser().GetSlots();
    if (slot < 0 || slot >= slots.Count())
        return false;
    const int32_t group = FindGroup(slot);
    aiPATH_LINE line;
    // Without a group or a line the path counts as blocked by nothing in particular. The mark gets
    // a validity as well, so FilterPaths does not come back here for this slot until it runs out.
    if (group < 0 || !BuildLine(slot, line)) {
        aiWEAPON_SLOT& mark = slots[slot];
        mark.pathClear = false;
        mark.pathHit = dsWEAK_REF<iaIACTOR>();
        mark.pathValidity = m3dGlobalRand().NextFloatRange(0.3f, 0.5f);
        mark.pathRefresh = mark.pathValidity + 0.5f;
        return false;
    }
    // Runs on the stack without the query service, so the answer is there on return. A query of
    // the same group already under way is left alone, and its result will later overwrite these
    // marks.
    aiTRAJECTORY_QUERY query(m_owner, line);
    query.Step();
    Apply(group, query.clear, query.hitObject.Get());
    return slots[slot].pathClear && slots[slot].pathValidity > kChoiceEpsilon;
}
