/*
 * Answers whether a character has room to move ahead. cdtIsAheadFree turns a direction and a
 * distance into a probe vector, CanMove tests it against geometry and nearby bodies, and
 * DirectionAllowed can still refuse what those tests let through. The caller's cdtAHEAD_MEMORY
 * carries the result and the time of the last free probe from one call to the next, which smooths
 * the answer.
 */
#include "engine/physactor/cdt_char_ahead.h"

#include <algorithm>
#include <cmath>

#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_world.h"
#include "engine/physactor/cdt_char.h"
#include "engine/physactor/cdt_char_constraints.h"

namespace {

constexpr float kGlancingDeg = 30.0f;
constexpr float kUpDownDeg = 20.0f;
constexpr float kSteepBlockDeg = 90.0f;
constexpr float kWallBlockDeg = 30.0f;
// Compared with squared lengths, so a stored direction shorter than 1e-6 counts as none.
constexpr float kTinyDirSq = 1e-12f;

// The neighbour list of CanMove, shared by every part; emptied after each call.
cdtPUSH_LIST& AheadList()
{
    static cdtPUSH_LIST list;
    return list;
}

}   // namespace

cdtQUERY_HOLDER::cdtQUERY_HOLDER() : m_record(std::make_unique<cdtSPHERE_QUERY_REC>())
{
    m_record->distanceLimit = cdtQUERY_HOLDER_LIMIT;
}

bool cdtCHAR::DirectionAllowed(const m3dV& move, const m3dV& up) const
{
    // The two directions forbid different widths: with a steep direction due north, a move 80
    // degrees to either side is refused and one at 100 passes, while a wall direction refuses 25
    // and passes 40. The length test comes first because a zero vector has no angle to measure.
    if (m_steepDir.LengthSq() >= kTinyDirSq &&
        std::fabs(m3dV::SignedAngleAroundAxisDeg(m_steepDir, move, up)) <= kSteepBlockDeg)
        return false;
    if (m_wallDir.LengthSq() >= kTinyDirSq &&
        std::fabs(m3dV::SignedAngleAroundAxisDeg(m_wallDir, move, up)) <= kWallBlockDeg)
        return false;
    return true;
}

bool cdtCHAR::CanMove(const m3dV& move, const m3dV& up, cdtQUERY_HOLDER* context, float& outDistance)
{
    const m3dV from = m_centre;
    const m3dV to = from + move;
    cdtFILTER& moveFilter = GetMoveFilter();
    cdtApplyTeamBits(moveFilter, m_owner.GetTeamId());
    cdtSWEEP_RESULT sweep;
    const bool geometry = !SphereQuery(from, to, m_radius, moveFilter, sweep, context);
    // Only geometry sets a real distance; a path blocked by characters alone still reports
    // cdtSPHERE_NO_HIT.
    outDistance = geometry ? sweep.dist : cdtSPHERE_NO_HIT;

    int32_t characters = 0;
    cdtRESULT contact;
    const cdtCHAR_PARAMS& params = GetParams();
    cdtFILTER* bodiesFilter = GetBodiesFilter();
    if (params.radCdtAnim > 0.0f && bodiesFilter && m_owner.AllowsBodyPushing() && UsesBodies() &&
        !m_owner.KeepsBodiesOut()) {
        cdtPUSH_LIST& list = AheadList();
        cdtCollectBodies(m_lastPosition, m_lastPosition + move, list, bodiesFilter, false);
        cdtPUSH_BODY self;
        MakePushRecord(m_lastPosition, params, self);
        m3dV scratch = m_lastPosition + move;
        characters = cdtPushFromBodies(up, scratch, list, self, m_lastPosition, contact, m_mover.GetRandom());
        list.Clear();
    }

    bool allowed = true;
    if ((geometry && characters > 0) || characters > 1) {
        allowed = false;
    } else if (geometry || characters == 1) {
        const m3dV point = geometry ? sweep.point : contact.point;
        const m3dV offset = point - from;
        m3dV side = m3dV::Cross(move, up);
        side.Normalize();
        const m3dV across = cdtAlongOut(offset, side);
        if (geometry && m3dV::AngleDeg(across, move) > kGlancingDeg)
            allowed = true;
        else
            allowed = !(m3dV::AngleDeg(cdtAlongOut(offset, up), move) < GetAngleLimitDeg() &&
                        m3dV::SignedAngleAroundAxisDeg(across, move, side) < kUpDownDeg);
    }
    return allowed && DirectionAllowed(move, up);
}

bool cdtIsAheadFree(cdtCHAR& part, cdtAHEAD_MEMORY& memory, const m3dV& direction, const m3dV& up, float distance)
{
    memory.beyondRange = false;
    m3dV unit = direction;
    if (!unit.Normalize())
        return false;
    const float probeMin = part.GetTuning(0);
    const float probeLength = std::max(probeMin, distance);
    const float now = gsFRAME_STATE::GetGameTime();
    if (memory.context && memory.context->GetRecord()) {
        float hitDistance = 0.0f;
        memory.free = part.CanMove(unit * probeLength, up, memory.context, hitDistance);
        // A wall at 1.1 on a probe of 2 with a minimum of 0.3 ends as free with beyondRange set;
        // one at 0.25 stays blocked, yet beyondRange is set too.
        if (distance > probeMin && !memory.free) {
            memory.beyondRange = true;
            if (hitDistance > probeMin)
                memory.free = true;
        }
        if (memory.free)
            memory.lastFreeTime = now;
    }
    // With a hold of 0.2 and the last free probe at 10.0, a blocked probe at 10.15 still answers
    // true and one at 10.25 answers false.
    return now - memory.lastFreeTime < part.GetTuning(1) || memory.free;
}
