/*
 * Chooses a unit's enemy in two ways: a search of visible candidates settled by a fire-line query,
 * and a quick unseen pick as the fallback. Update drives both: it counts the delays down, asks
 * CanChoose for leave, and lets FindBest report either a decision or "not yet". Both searches fill
 * the AI system's one candidate list, so a result must be read before the next gathering. The
 * choice takes effect through aiENEMY_CONTROLLER, which swaps the unit's tracker.
 */
#include "engine/ai/ai_enemy_selector.h"

#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_target_candidates.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_rand.h"

namespace {

// Uniform(0.1, 0.2) with a draw of 0.5 gives 0.15.
float Uniform(float lo, float hi) { return lo + (hi - lo) * m3dGlobalRand().NextFloat(); }

}   // namespace

// --- selectors -----------------------------------------------------------------------------

int32_t aiENEMY_SELECTOR::GetKind() const { return aiKIND_NULL; }
int32_t aiENEMY_SELECTOR_FULL::GetKind() const { return aiKIND_FULL; }

bool aiAcceptCandidate(aiTARGET& target, aiUNIT& unit)
{
    // SetEnemy runs this as its filter just before it builds a tracker, so a target that died or
    // filled up since the gathering is still refused.
    return !target.IsObject(nullptr) && !target.IsDead() && target.CanAcceptAttacker(&unit);
}

void aiENEMY_SELECTOR_FULL::Tick(float dt)
{
    // The small margin makes the delay land on exactly 0 and never below: 0.05 left with a dt of
    // 0.1 gives 0.
    m_reselect = m_reselect < dt + 0.000001f ? 0.0f : m_reselect - dt;
    m_sight = m_sight < dt + 0.000001f ? 0.0f : m_sight - dt;
}

void aiENEMY_SELECTOR_FULL::RestartReselect()
{
    const aiSYSTEM* system = aiGetSystem();
    const int32_t count = system ? const_cast<aiSYSTEM*>(system)->GetTargets().GetEntries().Count() : 0;
    // The delay grows with the registry: 20 entries give 2 to 4 s, an empty registry gives 0.
    m_reselect = Uniform(0.1f, 0.2f) * float(count);
}

bool aiENEMY_SELECTOR_FULL::CanChoose()
{
    aiUNIT& unit = *GetUnit();
    const aiSTATE& state = unit.GetState();
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    if ((state.enemyFlags & aiENEMY_GIVEN) || (state.switchFlags & aiSWITCH_NO_SELECTION) ||
        (desc && desc->GetKind(aiSUB_ENEMY) == aiKIND_NULL) || (state.actionFlags & 0x3) || !tracker ||
        !tracker->CanBeReplaced() || unit.GetWeaponUser().GetSlots().Count() == 0)
        return false;
    // ReselectDue comes last because it runs a whole quick search and may restart the delay; the
    // two cheap tests spare that work.
    return (state.enemyFlags & aiENEMY_SEARCHING) || tracker->IsFreeToReselect() || ReselectDue();
}

bool aiENEMY_SELECTOR_FULL::ReselectDue()
{
    if (m_reselect > 0.000001f)
        return false;
    iaIACTOR* best = PickCandidate();
    const aiENEMY_TRK* tracker = GetUnit()->GetSubsystems().enemy.Get();
    // No candidate at all is no reason to change, so the delay restarts in that case too.
    if (best && tracker && !tracker->IsSame(best))
        return true;
    RestartReselect();
    return false;
}

void aiENEMY_SELECTOR_FULL::GatherVisibleCandidates()
{
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    aiTARGET_CANDIDATES& list = system->GetCandidates();
    const aiUNIT& unit = *GetUnit();
    aiCollectEnemyCandidates(list, unit);
    aiFilterCandidatesByAttackerRoom(list, unit);
    aiFilterCandidatesInView(list, unit);
    aiScoreTargetCandidates(list, unit);
    aiSortTargetCandidates(list);
    aiTURRET_REACH_FILTER reach(unit);
    if (reach.HasTurret())
        aiFilterTargetCandidates(reach, list);
}

void aiENEMY_SELECTOR_FULL::GatherCandidates()
{
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    aiTARGET_CANDIDATES& list = system->GetCandidates();
    const aiUNIT& unit = *GetUnit();
    aiCollectEnemyCandidates(list, unit);
    // This search has no view test, so its pick may be an enemy the unit cannot see. SetEnemy is
    // told so by visible = false.
    aiKeepShootableCandidates(list);
    aiFilterCandidatesByAttackerRoom(list, unit);
    aiScoreTargetCandidates(list, unit);
    aiTURRET_REACH_FILTER reach(unit);
    if (reach.HasTurret())
        aiFilterTargetCandidates(reach, list);
}

iaIACTOR* aiENEMY_SELECTOR_FULL::PickCandidate()
{
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return nullptr;
    GatherCandidates();
    return aiPickBestTargetCandidate(system->GetCandidates());
}

bool aiENEMY_SELECTOR_FULL::FindBest(iaIACTOR*& out)
{
    out = nullptr;
    aiSYSTEM* system = aiGetSystem();
    // False means undecided, not that there is no enemy; Update then leaves the searching flag
    // set.
    if (!system || m_sight > 0.000001f)
        return false;
    aiUNIT& unit = *GetUnit();
    GatherVisibleCandidates();
    const aiTARGET_CANDIDATES& list = system->GetCandidates();
    // An empty list is a decision: true with a null candidate, which sends Update to the unseen
    // pick.
    if (list.Count() == 0)
        return true;
    if (aiFetchOrRequestFireLineTarget(unit, list, out))
        return true;
    // A unit that knows its enemy waits 0.2 to 0.5 s before it searches again; one that does not
    // asks at its next Update.
    if (unit.GetState().enemyFlags & aiENEMY_KNOWN)
        m_sight = Uniform(0.2f, 0.5f);
    return false;
}

void aiENEMY_SELECTOR_FULL::Update(float dt)
{
    Tick(dt);
    aiUNIT& unit = *GetUnit();
    uint32_t& flags = unit.GetState().enemyFlags;
    if (!CanChoose()) {
        flags &= ~aiENEMY_SEARCHING;
        return;
    }
    iaIACTOR* candidate = nullptr;
    if (FindBest(candidate)) {
        flags &= ~aiENEMY_SEARCHING;
        const aiENEMY_TRK* current = unit.GetSubsystems().enemy.Get();
        if (candidate && current && current->IsSame(candidate)) {
            RestartReselect();
            return;
        }
        if (candidate && aiENEMY_CONTROLLER::SetEnemy(unit, candidate, true, &aiAcceptCandidate)) {
            RestartReselect();
            return;
        }
        // The unseen pick is tried only when nothing was seen. A seen candidate that SetEnemy
        // refused leads straight to ClearEnemy.
        iaIACTOR* picked = candidate ? nullptr : PickCandidate();
        if (picked && current && current->IsSame(picked)) {
            RestartReselect();
            return;
        }
        if (picked && aiENEMY_CONTROLLER::SetEnemy(unit, picked, false, &aiAcceptCandidate)) {
            RestartReselect();
            return;
        }
        aiENEMY_CONTROLLER::ClearEnemy(unit);
        return;
    }
    // This flag makes CanChoose pass without the reselect delay, so the pending query is followed
    // up at the next Update.
    flags |= aiENEMY_SEARCHING;
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    if (tracker && tracker->IsSame(nullptr))
        if (iaIACTOR* picked = PickCandidate())
            aiENEMY_CONTROLLER::SetEnemy(unit, picked, false, &aiAcceptCandidate);
}
