// The enemy manipulator: candidates, categories, the score curve, the scan,
// the selection and the states of a grab and throw.
#include "game/ai/dro_ai_manip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_flags.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/props/prop_phys_category.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/ai/dro_ai_motion.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

// One tolerance for several tests: a timer below it has run out, a body's gravity below it counts
// as none, and a scan distance below it is refused.
constexpr float kManipEpsilon = 1e-6f;
// A timer that holds this value does not count down.
constexpr float kManipTimerStopped = 888888.0f;

// Orders ids by the address of their string, not alphabetically. ParseCategories sorts with this
// order and HasCategory searches with it, so both must change together. std::less gives a total
// order even for unrelated pointers, which a plain < does not promise.
bool ManipIdLess(dsSTRID a, dsSTRID b) { return std::less<const char*>()(a.GetStr(), b.GetStr()); }

m3dV ManipCentreOf(objINSTANCE& instance)
{
    const m3dBOX box = instance.GetBox();
    return (box.min + box.max) * 0.5f;
}

// The physics category name of a gravity property; the null id without one.
dsSTRID ManipCategoryOf(const propGRAVITY& gravity)
{
    const propPHYS_CATEGORY* category = gravity.GetCategory();
    const BRAND_ENTRY* entry = category ? category->GetEntry() : nullptr;
    return entry ? dsSTRID(entry->name.CStr(), true) : dsSTRID();
}

}   // namespace

dsSTRID droManipInUseName()
{
    // The lambda runs once, on the first call, so the id has gone through fsmNameIndex before any
    // caller receives it.
    static const dsSTRID name = [] {
        const dsSTRID id("manipulation_in_use");
        fsmNameIndex(id);
        return id;
    }();
    return name;
}

dsSTRID droPumpUpManipDelayName()
{
    static const dsSTRID name = [] {
        const dsSTRID id("pump_up_manip_delay");
        fsmNameIndex(id);
        return id;
    }();
    return name;
}

// The filter keeps a reference to the category list, so the list must outlive it. In Scan the
// filter is a local and the list belongs to the caller.
droMANIP_SCAN_FILTER::droMANIP_SCAN_FILTER(const dsVECTOR<dsSTRID>& categories, objINSTANCE* own)
    : cdtFILTER(16, 0xFFFFFFFFu, 32, own), m_categories(categories)
{
}

bool droMANIP_SCAN_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (!instance || instance->IsHidden() || !cdtFILTER::AcceptInstance(instance))
        return false;
    entENTITY* owner = entOwnerOf(instance);
    propGRAVITY* gravity = owner ? droFindGravityProperty(owner) : nullptr;
    // A property with a connected master is already held, so it is not offered again.
    if (!gravity || !(gravity->GetFlags() & propGRAVITY_MANIPULABLE) || gravity->GetConnectedMaster())
        return false;
    // An empty list accepts nothing, and a property without a category yields the null id, which
    // HasCategory refuses.
    return droAI_MANIP::HasCategory(m_categories, ManipCategoryOf(*gravity));
}

// The default strike start and curve hold until Configure or SetCurve replaces them.
droAI_MANIP::droAI_MANIP(droMANIP_HOST& host)
    : m_host(host), m_strikeStart(droMANIP_STRIKE_START), m_strike(droMANIP_STRIKE)
{
    m_categories.Reserve(16);
    m3dSplineFromText(droMANIP_DEFAULT_CURVE, m_curve);
}

// --- candidates ----------------------------------------------------------------------------

bool droAI_MANIP::Add(entENTITY* target)
{
    if (!target)
        return false;
    // A candidate whose target is gone reads as null here and so cannot match the non-null target.
    for (const droMANIP_CANDIDATE& candidate : m_candidates)
        if (candidate.target.Get() == target)
            return false;
    // The new entry keeps its default score of 0, which SelectOnce does not accept, so it cannot
    // be chosen before ScoreAll has run.
    droMANIP_CANDIDATE& added = m_candidates.PushDefault();
    added.target.Set(target);
    // This may be null; the candidate is then listed and scored but IsReady answers false for it.
    added.gravity.Set(droFindGravityProperty(target));
    return true;
}

bool droAI_MANIP::IsManipulable(entENTITY* target)
{
    if (!target || !target->GetInstance())
        return false;
    // The dead test applies only to brains; an ordinary object goes straight on to the script
    // question.
    if (aiIsBrain(target) && aiIsDeadUnit(target))
        return false;
    static const dsSTRID pumped("IsLowGPumpByPlayer");
    const sslOBJ_REF& script = target->GetSslObj();
    if (script.IsNull() || !script.HasFunc(pumped))
        return true;
    dsDATA answer;
    bool value = false;
    // Only a successful call whose answer converts to true refuses the target. A failed call or an
    // answer that is no bool leaves it manipulable.
    if (script.CallFuncByName(pumped, nullptr, 0, &answer).IsOk() && answer.GetBool(value, dsCONV_EXPLICIT) && value)
        return false;
    return true;
}

bool droAI_MANIP::IsReady(const droMANIP_CANDIDATE& candidate) const
{
    propGRAVITY* gravity = candidate.gravity.Get();
    entENTITY* target = candidate.target.Get();
    if (!gravity || !target)
        return false;
    // Starts false for a property with no bodies, since the loop below would otherwise leave an
    // empty list counted as floating.
    bool floats = !gravity->GetBodies().empty();
    // Every body must be present and have practically no gravity. With magnitudes 0 and 9.8 the
    // second clears the flag, and the property itself is then asked. The negated comparison also
    // makes a NaN count as not floating.
    for (const propGRAVITY_BODY& entry : gravity->GetBodies())
        if (!entry.body || !(std::fabs(entry.body->GetGravityMagnitude()) < kManipEpsilon))
            floats = false;
    return floats || gravity->IsManipulableFor(nullptr, nullptr);
}

entENTITY* droAI_MANIP::TargetAt(int32_t index) const
{
    // The range check lets callers pass m_selected directly: with nothing selected it is -1 and
    // the answer is null.
    return index >= 0 && index < m_candidates.Count() ? m_candidates[index].target.Get() : nullptr;
}

// --- categories and curve ------------------------------------------------------------------

bool droAI_MANIP::ParseCategories(const char* text, dsVECTOR<dsSTRID>& out)
{
    // Pieces are gathered in a local list so that a refused text leaves out as it was. A null or
    // empty text is accepted and gives an empty list.
    dsVECTOR<dsSTRID> parsed;
    const char* p = text ? text : "";
    while (*p) {
        const char* end = std::strchr(p, ',');
        const char* first = p;
        const char* last = end ? end : p + std::strlen(p);
        while (first < last && (*first == ' ' || *first == '\t'))
            ++first;
        while (last > first && (last[-1] == ' ' || last[-1] == '\t'))
            --last;
        // Blank pieces are skipped: "crate, ,barrel" gives two ids if both exist. After a trailing
        // comma p stands on the terminator and the loop ends.
        if (last > first) {
            const dsSTRING piece(first, static_cast<int>(last - first));
            const dsSTRID id(piece.CStr(), true);
            if (!id.IsValid() || id.IsEmpty())
                return false;
            // Inserting at the lower bound keeps the list sorted and drops a repeated name, as the
            // binary search in HasCategory needs.
            const dsSTRID* at = std::lower_bound(parsed.begin(), parsed.end(), id, &ManipIdLess);
            if (at == parsed.end() || *at != id)
                parsed.InsertRange(static_cast<int32_t>(at - parsed.begin()), &id, 1);
        }
        if (!end)
            break;
        p = end + 1;
    }
    out = parsed;
    return true;
}

bool droAI_MANIP::SetCategories(const char* text) { return ParseCategories(text, m_categories); }

bool droAI_MANIP::HasCategory(const dsVECTOR<dsSTRID>& categories, dsSTRID name)
{
    if (!name.IsValid())
        return false;
    // Requires a list sorted by ManipIdLess. ParseCategories provides that, and the one-entry list
    // of ThrowPlayerScan meets it trivially.
    const dsSTRID* at = std::lower_bound(categories.begin(), categories.end(), name, &ManipIdLess);
    return at != categories.end() && *at == name;
}

bool droAI_MANIP::SetCurve(const char* text)
{
    // The text is tried on a scratch spline first, so one that gives no point never touches
    // m_curve; the second parse then fills the member.
    m3dSPL_LINEAR1D parsed;
    if (!m3dSplineFromText(text, parsed)) {
        std::fprintf(stderr, "manipulator: the score curve \"%s\" gives no point; the old curve stays\n",
                     text ? text : "");
        return false;
    }
    m3dSplineFromText(text, m_curve);
    return true;
}

// --- scan, scoring, selection --------------------------------------------------------------

void droAI_MANIP::Scan(float distance, const dsVECTOR<dsSTRID>& categories)
{
    // Written as a negation so that a NaN distance is refused too. The return comes before the
    // clean-up, so a refused scan leaves the candidates alone.
    if (!(distance >= kManipEpsilon))
        return;
    // Runs from the end so that an erase moves no entry still to be checked. m_selected is an
    // index into this list and is not adjusted here; Tick and ThrowPlayerScan call Reset before
    // they scan.
    for (int32_t i = m_candidates.Count() - 1; i >= 0; --i)
        if (!IsManipulable(m_candidates[i].target.Get()))
            m_candidates.Erase(i);
    const m3dV centre = m_host.ManipLookPosition();
    m3dV half = {distance, distance, distance};
    const m3dV up = m_host.ManipUp();
    const float ax = std::fabs(up.x), ay = std::fabs(up.y), az = std::fabs(up.z);
    const float height = m_host.ManipScanHeight();
    // The axis with the largest up component gets the scan height, ties going to x, then y. With
    // up (0, 1, 0), distance 20 and height 4 the half-size is (20, 4, 20).
    if (ax >= ay && ax >= az)
        half.x = height;
    else if (ay >= az)
        half.y = height;
    else
        half.z = height;
    droMANIP_SCAN_FILTER filter(categories, m_host.ManipOwnInstance());
    objINSTANCE* found[droMANIP_SCAN_CAPACITY];
    const int32_t count = m_host.ManipCollect(centre - half, centre + half, &filter, found, droMANIP_SCAN_CAPACITY);
    for (int32_t i = 0; i < count; ++i) {
        entENTITY* owner = entOwnerOf(found[i]);
        // The filter does not test for dead units or the script's refusal, so the owner is tested
        // here. Add drops an owner that several found instances share.
        if (owner && IsManipulable(owner))
            Add(owner);
    }
}

void droAI_MANIP::ThrowPlayerScan()
{
    // Reset leaves the candidate list as it is, so the release is needed to keep objects of other
    // categories out of this scan's result.
    Reset();
    ReleaseAll();
    dsVECTOR<dsSTRID> player;
    player.Push(dsSTRID("player"));
    Scan(droMANIP_THROW_PLAYER_DIST, player);
}

void droAI_MANIP::ScoreAll()
{
    const m3dV position = m_host.ManipPosition();
    for (droMANIP_CANDIDATE& candidate : m_candidates) {
        entENTITY* target = candidate.target.Get();
        // This also covers a null target or one without an instance, so the dereference below
        // depends on it.
        if (!IsManipulable(target)) {
            candidate.score = droMANIP_GONE_SCORE;
            continue;
        }
        // With the default curve a target at distance 9 lies midway between 3;20 and 15;22 and
        // scores 21. A ready one at 25 scores 5 * 100 = 500 and beats it. The factor also scales
        // negative scores, which stay unselectable.
        candidate.score = CurveScore((ManipCentreOf(*target->GetInstance()) - position).Length());
        if (IsReady(candidate))
            candidate.score *= droMANIP_READY_FACTOR;
    }
}

int32_t droAI_MANIP::SelectOnce()
{
    m_selected = -1;
    int32_t best = -1;
    // The strict comparison keeps the earliest of equal scores, and a score of exactly 0 is never
    // taken.
    for (int32_t i = 0; i < m_candidates.Count(); ++i)
        if (m_candidates[i].score > 0.0f && (best < 0 || m_candidates[i].score > m_candidates[best].score))
            best = i;
    if (best < 0)
        return -1;
    entENTITY* target = m_candidates[best].target.Get();
    objINSTANCE* instance = target ? target->GetInstance() : nullptr;
    if (!instance)
        return -1;
    // The mark takes this candidate out of the running, so the next try in Select reaches the next
    // best. It lasts until ScoreAll writes the scores again.
    if (!m_host.ManipCanAimAt(m_strikeStart, ManipCentreOf(*instance))) {
        m_candidates[best].score = droMANIP_NO_AIM_SCORE;
        return -1;
    }
    m_selected = best;
    return best;
}

int32_t droAI_MANIP::Select()
{
    // Scoring once, before the loop, keeps the no-aim marks between tries. If the three best
    // cannot be aimed at, a fourth is not tried in this call.
    ScoreAll();
    for (int tries = 0; tries < 3; ++tries)
        if (SelectOnce() >= 0)
            return m_selected;
    return -1;
}

// Returns to idle from any state. The candidates, the grab point and the boss and auto-scan timers
// are kept. The timer value set here does not hold back a new start, because StrikeChoice reads
// the timer only when the state is not idle.
void droAI_MANIP::Reset()
{
    droAI_MOTION& motion = m_host.ManipMotion();
    // Must be read before m_aiming is cleared below; a look that this class did not set is left
    // alone here.
    if (m_aiming && m_host.ManipLookActive())
        m_host.ManipResetLook();
    m_timer = droMANIP_RESET_TIMER;
    m_state = droMANIP_IDLE;
    m_selected = -1;
    m_grappedDelay = 0.0f;
    m_timeOut = 0.0f;
    m_releasePending = false;
    m_aiming = false;
    motion.engineFlags &= ~droENG_THROW_UNDER_WAY;
    motion.flags &= ~(droMF_MANIPULATING | droMF_HOLDING);
    if (motion.aimAtPlayer) {
        m_host.ManipResetLook();
        motion.aimAtPlayer = 0;
    }
}

void droAI_MANIP::StartAutoScan(float period, float distance)
{
    m_autoScanPeriod = period;
    // The first automatic scan comes one full period after this call, not at once.
    m_autoScanTimer = period;
    m_scanDistance = distance;
}

void droAI_MANIP::StopAutoScan()
{
    m_autoScanPeriod = 888.0f;
    m_autoScanTimer = 888.0f;
}

void droAI_MANIP::Configure(const char* strikeStart, bool singleStrike, float graspDelay)
{
    // A null or empty name keeps the present strike start, while the other two values are always
    // taken over.
    if (strikeStart && *strikeStart)
        m_strikeStart = dsSTRID(strikeStart);
    m_singleStrike = singleStrike;
    m_graspDelay = graspDelay;
}

// --- steps ---------------------------------------------------------------------------------

void droAI_MANIP::Tick(float dt)
{
    // The exact float comparison works because the marker is assigned, not computed, and 888888 is
    // exactly representable. A timer given this value through SetTimer stays put until something
    // else sets it.
    if (m_timer != kManipTimerStopped)
        m3dCountDown(m_timer, dt);
    droAI_MOTION& motion = m_host.ManipMotion();
    // The short-circuit order matters: the auto-scan timer runs only while the state is idle and
    // the flag is set, and otherwise keeps its remaining time.
    if (m_state == droMANIP_IDLE && (motion.gravityState & droGS_AUTO_SCAN) && m3dCountDown(m_autoScanTimer, dt)) {
        // Reset overwrites m_timer, so it is saved and put back; a periodic scan then disturbs
        // neither a running nor a stopped timer.
        const float timer = m_timer;
        Reset();
        ReleaseAll();
        m_timer = timer;
        Scan(m_scanDistance);
        m_autoScanTimer = m_autoScanPeriod;
    }
    if (m3dCountDown(m_grappedDelay, dt)) {
        // The target is looked up again when the delay ends, since it may have vanished or become
        // unmanipulable since the grasp.
        entENTITY* target = TargetAt(m_selected);
        if (target && IsManipulable(target))
            m_host.ManipGrapped(target);
    }
}

void droAI_MANIP::BossStep(float dt)
{
    droAI_MOTION& motion = m_host.ManipMotion();
    if (!m_singleStrike || !(motion.movementFlags & droMOVE_BOSS_STEP))
        return;
    if (m_state == droMANIP_HOLDING && !m_host.ManipStrikeRunning()) {
        Reset();
        return;
    }
    // A hold with time left returns before the link flag is touched. Were the flag cleared here,
    // Update would reset the hold in the same pass.
    if (m_state == droMANIP_HOLDING && m_timeOut >= kManipEpsilon)
        return;
    uint32_t& unitFlags = m_host.ManipUnitFlags();
    const bool running = m_host.ManipStrikeRunning();
    // Update reads this flag straight after this step: a running strike clears it, and Update then
    // resets any state but idle.
    unitFlags = running ? unitFlags & ~droUNIT_HAS_GRAVLINK : unitFlags | droUNIT_HAS_GRAVLINK;
    // Moving or striking restarts the period, so the unit must stay slow and without a strike for
    // the whole 6 seconds before the call below.
    if (m_host.ManipSpeedSq() > 1.0f || running) {
        m_bossTimer = droMANIP_BOSS_PERIOD;
        return;
    }
    if (m3dCountDown(m_bossTimer, dt)) {
        m_host.ManipStrikeEnd(m_host.ManipRandom() > 0.5f ? droMANIP_STRIKE_START : droMANIP_BOSS_STRIKE);
        m_bossTimer = droMANIP_BOSS_PERIOD;
    }
}

void droAI_MANIP::Update(float dt)
{
    if (m_host.ManipOutOfAction())
        return;
    // Comes first because it can change both the link flag and the state tested below.
    BossStep(dt);
    const bool ready = (m_host.ManipUnitFlags() & droUNIT_HAS_GRAVLINK) != 0;
    if (!ready || m_state == droMANIP_IDLE) {
        // Without the link any state but idle is reset; with it, an idle unit is reset only if an
        // aim was left over.
        if (ready ? m_aiming : m_state != droMANIP_IDLE)
            Reset();
        return;
    }
    if (m_singleStrike)
        HoldingSteps();
    if (m_state == droMANIP_THROWING && m_timer < kManipEpsilon) {
        m_host.ManipThrowEnded();
        Reset();
        return;
    }
    // The time-out starts counting only after m_timer has run out, so the two add up. A grasp
    // delay of 1 gives a time-out of 6, and the reset comes about 7 seconds after the start.
    if ((m_state == droMANIP_AIMING || m_state == droMANIP_HOLDING || m_state == droMANIP_RELEASING) &&
        m_timer < kManipEpsilon && m3dCountDown(m_timeOut, dt))
        Reset();
}

void droAI_MANIP::HoldingSteps()
{
    if (m_state != droMANIP_HOLDING && m_state != droMANIP_RELEASING)
        return;
    droAI_MOTION& motion = m_host.ManipMotion();
    // The weapon usage, not a timer, moves a single-strike unit on to the throw. Update ends the
    // throw when the timer set here has run out.
    if (m_host.ManipUsageReports(droManipInUseName())) {
        float duration = 0.1f;
        // When no strike is current, 0.1 is used whatever the call left in duration.
        m_timer = m_host.ManipCurrentStrike(duration) ? duration : 0.1f;
        m_state = droMANIP_THROWING;
        m_host.ManipResetLook();
        m_aiming = false;
        motion.flags &= ~(droMF_MANIPULATING | droMF_HOLDING);
        return;
    }
    if (m_state == droMANIP_HOLDING) {
        if (m_host.ManipUsageReports(droPumpUpManipDelayName())) {
            m_releasePending = true;
            // On failure PrepareThrow has already reset everything, so only success needs
            // handling. The releasing state then gets a fresh time-out of 6 seconds.
            if (PrepareThrow()) {
                m_state = droMANIP_RELEASING;
                m_timeOut = droMANIP_BOSS_PERIOD;
            }
        } else if (m_releasePending) {
            Reset();
            return;
        }
    }
    if (m_timer < kManipEpsilon && (motion.flags & droMF_STRIKE_RUNNING))
        Reset();
}

void droAI_MANIP::StrikeChoice(droMANIP_STRIKE_REQUEST& request)
{
    if (request.modes[0] == 2 || request.modes[1] == 2)
        return;
    droAI_MOTION& motion = m_host.ManipMotion();
    const uint32_t unitFlags = m_host.ManipUnitFlags();
    // With either of these flags set both wishes keep the values the caller put in the request.
    if (!(unitFlags & (droUNIT_ENEMY_UNDER_HIG | droUNIT_ENEMY_UNDER_LOWG))) {
        if (unitFlags & droUNIT_CAN_STRIKE_HIG) {
            request.wishHiG = m_host.ManipStrikeWish(true);
            if (request.wishHiG == 2)
                motion.flags |= droMF_WANT_HIG_STRIKE;
        }
        if (unitFlags & droUNIT_CAN_STRIKE_LOWG)
            request.wishLowG = m_host.ManipStrikeWish(false);
    }
    if (!(unitFlags & droUNIT_HAS_GRAVLINK) || m_candidates.IsEmpty())
        return;
    if (m_state != droMANIP_IDLE) {
        // Any manipulation under way claims the request, even while its timer only waits.
        request.taken = true;
        if (m_timer >= kManipEpsilon)
            return;
    }
    switch (m_state) {
    case droMANIP_IDLE: Start(request); break;
    case droMANIP_AIMING: Grasp(request); break;
    case droMANIP_THROWING: Reset(); break;
    // Holding and releasing are advanced by HoldingSteps from Update, so nothing is done for them
    // here.
    default: break;
    }
}

bool droAI_MANIP::StrikesAllowStart()
{
    if (!m_host.ManipStrikeAvailable(m_strikeStart))
        return false;
    // A normal unit follows the start strike with m_strike in Grasp, so both must be available
    // before it begins. A single-strike unit starts only the first.
    if (!m_singleStrike)
        return m_host.ManipStrikeAvailable(m_strike) && m_host.ManipStrikeUsable(m_strike);
    return m_host.ManipStrikeUsable(m_strikeStart);
}

bool droAI_MANIP::CanStart() { return m_state == droMANIP_IDLE && StrikesAllowStart(); }

bool droAI_MANIP::AnyCandidateReady() const
{
    for (const droMANIP_CANDIDATE& candidate : m_candidates)
        if (IsReady(candidate))
            return true;
    return false;
}

void droAI_MANIP::Start(droMANIP_STRIKE_REQUEST& request)
{
    if (request.blocked || !StrikesAllowStart())
        return;
    if (Select() < 0) {
        Reset();
        return;
    }
    // A ready target needs no start strike, so the grasp follows in the same call. The state is
    // set first, and Grasp resets it if the object cannot be taken.
    if (!m_singleStrike && IsReady(m_candidates[m_selected])) {
        m_state = droMANIP_AIMING;
        Grasp(request);
        return;
    }
    entENTITY* target = TargetAt(m_selected);
    objINSTANCE* instance = target ? target->GetInstance() : nullptr;
    if (!instance) {
        Reset();
        return;
    }
    droAI_MOTION& motion = m_host.ManipMotion();
    m_host.ManipLookAt(ManipCentreOf(*instance), droMANIP_LABEL);
    m_aiming = true;
    m_host.ManipStartStrike(m_strikeStart);
    request.taken = true;
    motion.flags |= droMF_MANIPULATING;
    // StrikeChoice does not call Grasp until this delay has run out. The target must be ready by
    // then, or PrepareThrow resets the attempt.
    m_timer = m_graspDelay;
    if (m_singleStrike) {
        m_state = droMANIP_HOLDING;
        motion.flags |= droMF_HOLDING;
    } else {
        m_state = droMANIP_AIMING;
    }
    // At least 6 seconds, and always 2 more than the grasp delay: a delay of 1.5 gives 6, a delay
    // of 5 gives 7.
    m_timeOut = std::max(droMANIP_BOSS_PERIOD, m_graspDelay + 2.0f);
    m_releasePending = false;
    if (m_singleStrike && motion.strikeTiming[0] > kManipEpsilon) {
        motion.strikeTiming[0] += 100.0f;
        motion.strikeTiming[1] = 0.0f;
    }
}

void droAI_MANIP::Grasp(droMANIP_STRIKE_REQUEST& request)
{
    droAI_MOTION& motion = m_host.ManipMotion();
    if ((!m_singleStrike && (motion.gravityState & droGS_MANIP_ONLY_RAISE)) || !PrepareThrow()) {
        Reset();
        return;
    }
    if (!m_host.ManipStartStrike(m_strike)) {
        Reset();
        return;
    }
    request.taken = true;
    // Must come before AimThrow, which may set a new look and m_aiming that this would wipe out.
    m_host.ManipResetLook();
    m_aiming = false;
    float duration = 0.0f;
    if (!m_host.ManipCurrentStrike(duration))
        return;
    AimThrow();
    motion.engineFlags |= droENG_THROW_UNDER_WAY;
    m_state = droMANIP_THROWING;
    // The throwing state ends half a second before the strike: a duration of 2.0 gives 1.5. A
    // duration below 0.5 gives a negative timer, which already counts as run out.
    m_timer = duration - 0.5f;
    if (!m_singleStrike)
        m_grappedDelay = droMANIP_GRAPPED_DELAY;
}

bool droAI_MANIP::PrepareThrow()
{
    entENTITY* target = TargetAt(m_selected);
    // A non-null target proves that m_selected is in range, so indexing the candidates is valid
    // only after that test. The host call stands last and fills m_grabPoint for a target that
    // passed the others.
    if (!target || !target->GetInstance() || !IsReady(m_candidates[m_selected]) ||
        !m_host.ManipPrepareThrow(*target, m_singleStrike, m_grabPoint)) {
        Reset();
        return false;
    }
    return true;
}

void droAI_MANIP::AimThrow()
{
    droAI_MOTION& motion = m_host.ManipMotion();
    entENTITY* target = TargetAt(m_selected);
    // Only ever sets the flag. A value set elsewhere also leads to the scattered aim below, and
    // Reset clears it.
    if (target && m_host.ManipIsLocalPlayer(*target))
        motion.aimAtPlayer = 1;
    if (!motion.aimAtPlayer)
        return;
    const m3dMATR& view = motion.GetView();
    const m3dV side = {view.m[0][0], view.m[0][1], view.m[0][2]};
    const m3dV up = {view.m[1][0], view.m[1][1], view.m[1][2]};
    m3dV forward = {view.m[2][0], view.m[2][1], view.m[2][2]};
    const m3dV origin = {0.0f, 0.0f, 0.0f};
    m3dV turned;
    // The direction is tilted about the side axis first, then turned about the up axis, with
    // turned holding the result in between.
    m3dRotateAroundAxis(origin, side, motion.throwAngleUp, forward, turned);
    float angleSide = motion.throwAngleSide;
    // With useMaxAngle the turn is one of the two extremes, otherwise it is spread between them.
    // For an angle of 30 and a random number of 0.75 the first gives 30 and the second (1.5 - 1) *
    // 30 = 15.
    if (motion.useMaxAngle)
        angleSide = m_host.ManipRandom() < 0.5f ? -angleSide : angleSide;
    else
        angleSide = (m_host.ManipRandom() * 2.0f - 1.0f) * angleSide;
    m3dRotateAroundAxis(origin, up, angleSide, turned, forward);
    forward.NormalizeOrUp();
    // The look-at takes a point, not a direction, so one 20 units ahead of the unit is used.
    m_host.ManipLookAt(m_host.ManipPosition() + forward * 20.0f, nullptr);
    m_aiming = true;
}

// Scores and selects as Select does, then only turns the look. It starts no strike and changes
// neither the state nor m_aiming. If all tries fail, m_selected is -1 and the answer is false.
bool droAI_MANIP::Teach()
{
    ScoreAll();
    for (int tries = 0; tries < 3; ++tries)
        if (SelectOnce() >= 0)
            break;
    entENTITY* target = TargetAt(m_selected);
    if (!target || !target->GetInstance())
        return false;
    m_host.ManipLookAt(ManipCentreOf(*target->GetInstance()), droMANIP_TEACH_LABEL);
    return true;
}
