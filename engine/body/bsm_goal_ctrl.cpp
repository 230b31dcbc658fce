/*
 * Each update the goal controllers measure a signed angle in the look frame and pick the band of
 * "dirMap" that holds it; Poll then raises that band's event. The picked band also steers the
 * body's aim direction on later updates, so the states work through the shared body data as well
 * as through events. The kinds differ in the angle they measure and the goal they turn from.
 * "pos_aim_ctrl" replaces both steps: it aims along a fixed direction, or at the aim target
 * without one, and raises its event once the body faces the fixed direction.
 */
#include "engine/body/bsm_goal_ctrl.h"

#include <cmath>

#include "engine/body/bsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gGoalCtrlMap = nullptr;
fsmEVENT_MAP* gPosAimCtrlMap = nullptr;

fsmSTATE* NewAimGoal() { return new bfsmAIM_GOAL_CTRL_STATE(); }
fsmSTATE* NewPosGoal() { return new bfsmPOS_GOAL_CTRL_STATE(); }
fsmSTATE* NewPosDirAim() { return new bfsmPOS_DIR_AIM_CTRL_STATE(); }
fsmSTATE* NewPosAim() { return new bfsmPOS_AIM_CTRL_STATE(); }
fsmSTATE_DESC* NewGoalDesc() { return new bfsmGOAL_CTRL_DESC(); }
fsmSTATE_DESC* NewPosAimDesc() { return new bfsmPOS_AIM_CTRL_DESC(); }

// A turn of this many degrees or more is no turn.
constexpr float kNoTurn = 200.0f;
// The facing within which "aiming__dir" is raised.
constexpr float kFacedAngle = 7.0f;

float AngleBound(const psARRAY& values, int i)
{
    const dsSTRING text = values.GetString(i, dsSTRING(""));
    if (text == "-inf")
        return -bfsmANGLE_INFINITY;
    if (text == "inf")
        return bfsmANGLE_INFINITY;
    // NAN is the default here so that an entry with no readable number can be told from a real 0;
    // the caller then rejects the whole array.
    const float value = values.GetFloat(i, NAN);
    if (std::isnan(value))
        return NAN;
    return value < -bfsmANGLE_INFINITY ? -bfsmANGLE_INFINITY
                                       : (value > bfsmANGLE_INFINITY ? bfsmANGLE_INFINITY : value);
}

}   // namespace

// Returns 1 or 2 when the bounds were read. Any other count comes back as it is, and an unreadable
// value gives -1; in both cases low and high are left untouched.
int32_t bfsmReadAngleBounds(const psARRAY& values, float& low, float& high)
{
    const int32_t count = values.Count();
    if (count < 1 || count > 2)
        return count;
    float a = AngleBound(values, 0);
    // A single value is mirrored around zero: 30 gives -30 to 30, and so does -30.
    float b = count == 2 ? AngleBound(values, 1) : -a;
    if (std::isnan(a) || std::isnan(b))
        return -1;
    // The pair is put in order, so 170 and -170 mean the wide range from -170 to 170, not the
    // narrow one behind the body. A range across 180 degrees needs two bands.
    low = a < b ? a : b;
    high = a < b ? b : a;
    return count;
}

// --- the description ---------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmGOAL_CTRL_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gGoalCtrlMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmGOAL_CTRL_STATE;
        map.AddEventHandler(fsmGetClientStartEventId(), fsmBindEvent<S, &S::OnClientStart>());
        map.AddEventHandler(fsmGetClientStopEventId(), fsmBindEvent<S, &S::OnClientStop>());
    });
}

void bfsmGOAL_CTRL_DESC::Load(psSECTION section, const char* /*label*/)
{
    // Without the key the bands already in the description stay; with it they are replaced as a
    // whole, not merged.
    if (!section.HasKey("dirMap"))
        return;
    dirMap.Clear();
    const psARRAY entries = section.GetArray("dirMap");
    for (int i = 0; i < entries.Count(); ++i) {
        const psSECTION entry = entries.GetSection(i);
        bfsmGOAL_BAND band;
        band.event = entry.GetStrIdDef("event", dsSTRID());
        if (band.event.IsEmpty())
            continue;
        if (entry.HasKey("bounds")) {
            const int32_t count = bfsmReadAngleBounds(entry.GetArray("bounds"), band.low, band.high);
            // An entry with bad bounds is dropped, so it cannot act with the default range.
            // Dropped entries shift the later ones, so a band's index may differ from its place in
            // the section.
            if (count != 1 && count != 2)
                continue;
        }
        band.eps = entry.GetFloatDef("eps", band.eps);
        band.angleTurnTo = entry.GetFloatDef("angleTurnTo", band.angleTurnTo);
        dirMap.Push(band);
    }
}

void bfsmGOAL_CTRL_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    static_cast<bfsmGOAL_CTRL_DESC&>(destination).dirMap = static_cast<const bfsmGOAL_CTRL_DESC&>(source).dirMap;
}

const fsmEVENT_MAP* bfsmPOS_AIM_CTRL_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gPosAimCtrlMap, &bfsmGOAL_CTRL_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmPOS_AIM_CTRL_STATE;
        map.AddEventHandler(bsmGetAimingSetFixedEventId(), fsmBindEvent<S, &S::OnSetFixed>());
    });
}

// --- the three controllers of one update ----------------------------------------------------------

void bfsmGOAL_CTRL_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    // -1 means no band. Clearing it keeps Poll from raising the event of an earlier stay before
    // the first update has measured anything.
    m_band = -1;
}

m3dV bfsmGOAL_CTRL_STATE::GoalPosition() const
{
    const bfsmBODY_DATA* data = Data();
    return data ? data->states.aimTarget : m3dV{0.0f, 0.0f, 0.0f};
}

void bfsmGOAL_CTRL_STATE::SetAimDirection(const m3dV& direction)
{
    if (bfsmBODY_DATA* data = Data())
        data->states.aimDirection = direction;
}

void bfsmGOAL_CTRL_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    const bfsmGOAL_CTRL_DESC* desc = Desc();
    if (m_client || !desc || !Data())
        return;
    const LOOK_FRAME frame = ComputeLookFrame();
    // Measure may itself write the aim direction, so it must run before the band's turn below,
    // which then overrides it.
    const float a = Measure(frame);
    // This is the band picked by an earlier update; a band picked below starts turning the aim on
    // the next one.
    const bfsmGOAL_BAND* band = m_band >= 0 && m_band < desc->dirMap.Count() ? &desc->dirMap[m_band] : nullptr;
    if (band && std::fabs(band->angleTurnTo) < kNoTurn) {
        m3dV goal = GoalPosition() - frame.position;
        // Taking out the part along the up axis makes the turn a level one. A goal straight above
        // or below leaves no direction, and the aim then stays as it was.
        goal = goal - frame.up * m3dV::Dot(goal, frame.up);
        if (goal.Normalize()) {
            m3dV turned;
            m3dRotateAroundAxis(m3dV{0.0f, 0.0f, 0.0f}, frame.up, band->angleTurnTo, goal, turned);
            if (turned.Normalize())
                SetAimDirection(turned);
        }
    }
    // The margin keeps the choice from flickering at an edge: with bounds 0 to 45 and eps 5, the
    // band is held up to 50 even if its neighbour starts at 45.
    if (band && a >= band->low - band->eps && a <= band->high + band->eps)
        return;
    m_band = -1;
    // The first match wins, so the order of "dirMap" decides between overlapping bands. Without a
    // match no event is raised.
    for (int32_t i = 0; i < desc->dirMap.Count(); ++i) {
        const bfsmGOAL_BAND& candidate = desc->dirMap[i];
        if (a > candidate.low - 1e-6f && a < candidate.high + 1e-6f) {
            m_band = i;
            break;
        }
    }
}

// The event is raised on every poll while the band holds, not just when it changes.
bool bfsmGOAL_CTRL_STATE::Poll()
{
    const bfsmGOAL_CTRL_DESC* desc = Desc();
    if (!desc || m_band < 0 || m_band >= desc->dirMap.Count())
        return false;
    SendEvent(desc->dirMap[m_band].event);
    return true;
}

float bfsmAIM_GOAL_CTRL_STATE::Measure(const LOOK_FRAME& frame)
{
    return m3dV::SignedAngleAroundAxisDeg(frame.move, frame.look, frame.up);
}

float bfsmPOS_GOAL_CTRL_STATE::Measure(const LOOK_FRAME& frame)
{
    return m3dV::SignedAngleAroundAxisDeg(frame.move, frame.forward, frame.up);
}

m3dV bfsmPOS_GOAL_CTRL_STATE::GoalPosition() const
{
    const bfsmBODY_DATA* data = Data();
    return data ? data->states.moveTarget : m3dV{0.0f, 0.0f, 0.0f};
}

// Rounds the facing to a quarter turn from the move direction and aims along the matching axis.
// The bands see only 0, 90, -90 or 180: a reading of 60 becomes 90, and -150 becomes 180, never
// -180.
float bfsmPOS_DIR_AIM_CTRL_STATE::Measure(const LOOK_FRAME& frame)
{
    const m3dV& m = frame.move;
    const float a = m3dV::SignedAngleAroundAxisDeg(m, frame.forward, frame.up);
    if (std::fabs(a) < 45.0f) {
        SetAimDirection(m);
        return 0.0f;
    }
    if (std::fabs(a) > 135.0f) {
        SetAimDirection(m * -1.0f);
        return 180.0f;
    }
    if (a > 0.0f) {
        SetAimDirection(m3dV::Cross(m, frame.up));
        return 90.0f;
    }
    SetAimDirection(m3dV::Cross(frame.up, m));
    return -90.0f;
}

// --- "pos_aim_ctrl" ------------------------------------------------------------------------------

void bfsmPOS_AIM_CTRL_STATE::Enter()
{
    bfsmGOAL_CTRL_STATE::Enter();
    // Zero stands for no fixed direction, so one set before entry is forgotten and has to be sent
    // again afterwards.
    m_fixed = m3dV{0.0f, 0.0f, 0.0f};
}

void bfsmPOS_AIM_CTRL_STATE::OnSetFixed(m3dV* direction)
{
    // A direction that is zero or not finite keeps the one before.
    if (direction && direction->IsFinite() && direction->LengthSq() >= 1e-12f)
        m_fixed = *direction;
}

float bfsmPOS_AIM_CTRL_STATE::Measure(const LOOK_FRAME& frame)
{
    if (m_fixed.LengthSq() < 1e-12f)
        return 0.0f;
    return m3dV::SignedAngleAroundAxisDeg(m_fixed, frame.forward, frame.up);
}

void bfsmPOS_AIM_CTRL_STATE::Update(float dt)
{
    // Calls the body state's update directly, passing over the band choice, so "dirMap" has no
    // effect in this state.
    bfsmBODY_STATE::Update(dt);
    bfsmBODY_DATA* data = Data();
    if (!data)
        return;
    m3dV direction = m_fixed;
    if (direction.Normalize()) {
        data->states.aimDirection = direction;
        return;
    }
    const m3dMATR& centre = data->states.centre;
    direction = data->states.aimTarget - m3dV{centre.m[3][0], centre.m[3][1], centre.m[3][2]};
    if (direction.Normalize())
        data->states.aimDirection = direction;
}

bool bfsmPOS_AIM_CTRL_STATE::Poll()
{
    // Works on a copy because Normalize changes the vector in place. Without a fixed direction
    // nothing is raised, even while the aim follows the target.
    m3dV fixed = m_fixed;
    if (!Data() || !fixed.Normalize())
        return false;
    if (m3dV::AngleDeg(ComputeLookFrame().forward, fixed) >= kFacedAngle)
        return false;
    SendEvent(bsmGetAimingDirEventId());
    return true;
}

void bfsmAddAimGoalCtrlKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("aim_goal_ctrl", &NewAimGoal, &NewGoalDesc, &bfsmGOAL_CTRL_DESC::Copy);
}

void bfsmAddPosGoalCtrlKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("pos_goal_ctrl", &NewPosGoal, &NewGoalDesc, &bfsmGOAL_CTRL_DESC::Copy);
}

void bfsmAddPosAimCtrlKind(fsmSTATE_FACTORY& registry)
{
    // This kind needs its own description, whose event map adds the handler for the fixed
    // direction; the other three share the plain one.
    registry.AddKind("pos_aim_ctrl", &NewPosAim, &NewPosAimDesc, &bfsmGOAL_CTRL_DESC::Copy);
}

void bfsmAddPosDirAimCtrlKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("pos_dir_aim_ctrl", &NewPosDirAim, &NewGoalDesc, &bfsmGOAL_CTRL_DESC::Copy);
}
