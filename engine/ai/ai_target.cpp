/*
 * Builds and refreshes the records through which AI units see their targets, and counts who still
 * holds each one. A record is made on the first GetOrCreate, lives inside its registry entry, and
 * goes when the last hold is released. Each frame the registry's Update runs through the entries;
 * a character record copies body and flags from its object first, because the timers and cover
 * queries read those bits. The player, agent and pending lists keep raw pointers that stand for
 * one hold each, so dropping a slot must go together with ReleaseRecord. The cursor walks agents
 * and players without taking holds.
 */
#include "engine/ai/ai_target.h"

#include <cmath>
#include <utility>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/fsm/use_processor.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"

namespace {

// The position in this table is the bit number: entry 8, "hideout", is 1 << 8 = 0x100 =
// aiTGT_HIDEOUT. A name moved here without its enum value would set another state's bit, and the
// length 20 is repeated in aiTargetFlagName and in the character's Update loop.
const char* const kFlagNames[20] = {
    "minizoom",
    "minizoom_is_reached",
    "body_shooting",
    "body_reloading",
    "floor_ho_minizoom",
    "wln_ho_minizoom",
    "uncontrolled",
    "falling",
    "hideout",
    "cover_is_reached",
    "hideout_leave",
    "smart_obj",
    "ua_ho_pos_low",
    "ua_ho_pos_left",
    "ua_ho_pos_right",
    "ua_ho_pos_outer",
    "unconscious",
    "low_g",
    "wln",
    "wln_jump",
};

m3dMATR Identity()
{
    m3dMATR m;
    m.SetIdentity();
    return m;
}

m3dV Row(const m3dMATR& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

m3dV Normalised(m3dV v)
{
    v.NormalizeOrUp();
    return v;
}

// Null when the object is null, has no container, or its container has no use processor; the
// caller then leaves the state bits alone.
usePROCESSOR* UseProcessorOf(const iaIACTOR* object)
{
    return object && object->GetContainer() ? dynamic_cast<usePROCESSOR*>(propFindUseProcessor(object->GetContainer()))
                                            : nullptr;
}

// Read from the unit's AI data on every call, so AddAttacker and RemoveAttacker pick the same
// counter only while the flag stays the same between them.
bool IsMeleeUnit(const aiUNIT& unit) { return (unit.GetAiData().flags & aiDATA_MELEE_UNIT) != 0; }

}   // namespace

const char* aiTargetFlagName(int32_t bit) { return bit >= 0 && bit < 20 ? kFlagNames[bit] : ""; }

// --- base ----------------------------------------------------------------------------------

void aiTARGET::Update(float dt) { UpdateTimers(dt); }

const entENTITY* aiTARGET::GetEntity() const { return dynamic_cast<const entENTITY*>(GetObject()); }

const aiUNIT* aiTARGET::GetBrainUnit() const { return dynamic_cast<const aiUNIT*>(GetObject()); }

// Exposed and covered time exclude each other: whichever one grows, the other is zeroed. A target
// that zooms from cover counts as exposed while its time in cover runs on. After 2 s in hiding and
// then 0.5 s of minizoom, exposed is 0.5, covered 0 and in cover 2.5.
void aiTARGET::UpdateTimers(float dt)
{
    if (!IsValid() || IsDead()) {
        m_timeExposed = m_timeCovered = m_timeInCover = m_timer = 0.0f;
        return;
    }
    const bool inCover = IsInCover();
    if (!inCover || IsMinizoom()) {
        m_timeExposed += dt;
        m_timeCovered = 0.0f;
    } else {
        m_timeExposed = 0.0f;
        m_timeCovered += dt;
        m_exposedDir = GetExposedDir();
    }
    m_timeInCover = inCover ? m_timeInCover + dt : 0.0f;
    // This one counts down from what SetTimer stored and is not stopped at zero, so a negative
    // value tells how long ago it ran out.
    m_timer -= dt;
}

m3dV aiTARGET::GetAimPoint() const { return {0.0f, 0.0f, 0.0f}; }

m3dMATR aiTARGET::GetMatrix() const { return Identity(); }

void aiTARGET::GetBody(m3dV& origin, m3dV& forward, m3dV& up) const
{
    origin = {0.0f, 0.0f, 0.0f};
    forward = {0.0f, 0.0f, 1.0f};
    up = {0.0f, 1.0f, 0.0f};
}

// This and the three getters below go through the virtual GetBody, so a kind that overrides
// GetBody alone gets matching answers from all of them.
m3dV aiTARGET::GetOrigin() const
{
    m3dV o, f, u;
    GetBody(o, f, u);
    return o;
}

m3dV aiTARGET::GetForward() const
{
    m3dV o, f, u;
    GetBody(o, f, u);
    return f;
}

m3dV aiTARGET::GetUp() const
{
    m3dV o, f, u;
    GetBody(o, f, u);
    return u;
}

// With forward (0,0,1) and up (0,1,0) the result is (-1,0,0). HideoutAimShift relies on this sign
// to tell right from left.
m3dV aiTARGET::GetSide() const
{
    m3dV o, f, u;
    GetBody(o, f, u);
    return m3dV::Cross(f, u);
}

// Without an override the top is simply the body origin; the up axis is fetched only because
// GetBody requires it.
void aiTARGET::GetAimTop(m3dV& top, m3dV& forward) const
{
    m3dV up;
    GetBody(top, forward, up);
}

m3dV aiTARGET::GetAimTopPoint() const
{
    m3dV t, f;
    GetAimTop(t, f);
    return t;
}

m3dV aiTARGET::GetAimForward() const
{
    m3dV t, f;
    GetAimTop(t, f);
    return f;
}

// Only an aiUNIT carries a velocity in its state; an object of another class reads as standing
// still, even when it is moving.
m3dV aiTARGET::GetObjectVelocity() const
{
    const auto* unit = dynamic_cast<const aiUNIT*>(GetObject());
    return unit ? unit->GetState().velocity : m3dV{0.0f, 0.0f, 0.0f};
}

void aiTARGET::GetView(m3dV& dir, m3dV& pos) const
{
    dir = {0.0f, 0.0f, 1.0f};
    pos = {0.0f, 0.0f, 0.0f};
}

int32_t aiTARGET::GetObjectId() const
{
    const iaIACTOR* object = GetObject();
    return object ? object->GetHandle() : -1;
}

m3dV aiTARGET::GetApproachDir(const m3dV& from) const
{
    (void)from;
    return {0.0f, 0.0f, 1.0f};
}

// A team that the team table does not know is turned into neutral here, while GetObjectTeam hands
// it out unchanged.
dsSTRID aiTARGET::GetTeam() const
{
    const dsSTRID team = GetObjectTeam();
    return gsTEAMS::Get().IsKnownTeam(team) ? team : gsTeamNeutralId();
}

dsSTRID aiTARGET::GetObjectTeam() const
{
    const iaIACTOR* object = GetObject();
    return object ? aiGetObjectTeam(object) : gsTeamNeutralId();
}

// Asking reserves nothing; the count moves only in AddAttacker. The comparison includes equality:
// with a limit of 2, a count of 2 still passes and a count of 3 does not.
bool aiTARGET::CanAcceptAttacker(const aiUNIT* unit) const
{
    if (!unit)
        return false;
    return IsMeleeUnit(*unit) ? GetMeleeLimit() >= m_meleeAttackers : GetRangedLimit() >= m_rangedAttackers;
}

void aiTARGET::AddAttacker(const aiUNIT* unit)
{
    if (!unit || unit->IsDead())
        return;
    ++(IsMeleeUnit(*unit) ? m_meleeAttackers : m_rangedAttackers);
}

// Unlike AddAttacker, this takes dead units too, so that a unit which died while attacking can
// still be taken off the count.
void aiTARGET::RemoveAttacker(const aiUNIT* unit)
{
    if (!unit)
        return;
    int32_t& count = IsMeleeUnit(*unit) ? m_meleeAttackers : m_rangedAttackers;
    if (count > 0)
        --count;
}

// The answer comes from a service callback that may not be set; without it, or without an object,
// the base says "not dead". Kinds for which a missing object means dead override this.
bool aiTARGET::IsDead() const
{
    const iaIACTOR* object = GetObject();
    const aiOBJECT_SERVICES& services = aiGetObjectServices();
    return object && services.isDead && services.isDead(*object);
}

bool aiTARGET::HasExplosiveWeapon() const
{
    const iaIACTOR* object = GetObject();
    const aiOBJECT_SERVICES& services = aiGetObjectServices();
    if (!object || !services.currentWeaponType)
        return false;
    const dsSTRID type = services.currentWeaponType(*object);
    static const dsSTRID kinds[] = {dsSTRID("ROCKETLAUNCHER"), dsSTRID("ROCKETLAUNCHER_02"),
                                    dsSTRID("ROCKETLAUNCHER_03"), dsSTRID("GRENADE")};
    for (const dsSTRID& kind : kinds)
        if (type == kind)
            return true;
    return false;
}

// The four bits are cleared before the new ones go in, so a flag that has ended disappears, and
// the lower bits of `flags` are ignored. State 0x40100 with flags 0x20001 becomes 0x20100.
void aiTARGET::CopyHighBits(uint32_t flags)
{
    const uint32_t high = aiTGT_HI_G_HIT | aiTGT_LOW_G_HIT | aiTGT_WEIGHTLESS | aiTGT_WLN_JUMP;
    m_stateBits = (m_stateBits & ~high) | (flags & high);
}

// Low cover shifts the aim along the up axis, side cover along the side axis, and never both,
// since the side part is refused when the target is exposed low. Both parts are zeroed first so
// that the getters do not return the shift of an earlier shooter. With forward (0,0,1), up (0,1,0)
// and shift 0.3, a target exposed right gives (-0.3,0,0) and one exposed left gives (0.3,0,0).
m3dV aiTARGET::HideoutAimShift(float shift, bool lowAllowed)
{
    const bool minizoom = IsMinizoom();
    m_hoShiftUp = {0.0f, 0.0f, 0.0f};
    m_hoShiftSide = {0.0f, 0.0f, 0.0f};
    if (IsExposedLow() && !minizoom && lowAllowed)
        m_hoShiftUp = GetUp() * shift;
    const bool none = (std::fabs(shift) < 1e-6f && !minizoom) || !IsInCover() || IsExposedLow() ||
                      (!IsExposedLeft() && !IsExposedRight());
    // Right wins when both side bits are set.
    if (!none)
        m_hoShiftSide = (IsExposedRight() ? GetSide() : GetSide() * -1.0f) * shift;
    return m_hoShiftUp + m_hoShiftSide;
}

// --- character -----------------------------------------------------------------------------

aiTARGET_CHARACTER::aiTARGET_CHARACTER(iaIACTOR* object)
{
    // The reference must be set before RefreshBody, which reaches the instance through GetObject.
    m_object.Set(object);
    m_floating.SetIdentity();
    RefreshBody();
}

// RefreshBody runs before the flags are read, so its choice between instance and floating matrix
// uses the weightless bit left by the previous frame. The timers follow the flags because they ask
// IsInCover and IsMinizoom. RefineHeights comes last and measures along the origin and up axis
// that RefreshBody has just stored.
void aiTARGET_CHARACTER::Update(float dt)
{
    if (IsValid()) {
        RefreshBody();
        // Without a use processor the bits keep their last values instead of being cleared.
        if (const usePROCESSOR* processor = UseProcessorOf(GetObject())) {
            uint32_t bits = 0;
            for (int32_t bit = 0; bit < 20; ++bit)
                if (processor->IsPropertySet(kFlagNames[bit]))
                    bits |= 1u << bit;
            // Bits 0 to 15 are replaced here and bits 16 to 19 by CopyHighBits. With "hideout" and
            // "low_g" set, `bits` is 0x20100: 0x100 enters through this line and 0x20000 through
            // the next.
            m_stateBits = (m_stateBits & ~0xFFFFu) | (bits & 0xFFFFu);
            CopyHighBits(bits);
        }
    }
    UpdateTimers(dt);
    if (IsValid() && !IsDead())
        RefineHeights();
}

// In the instance matrix row 1 is up, row 2 forward and row 3 the position; in the floating matrix
// the up axis is row 0. Forward comes from the instance in both cases. Losing the instance also
// resets the view, which otherwise keeps what SetView stored.
void aiTARGET_CHARACTER::RefreshBody()
{
    objINSTANCE* instance = entInstanceOf(GetObject());
    if (!instance) {
        m_origin = {0.0f, 0.0f, 0.0f};
        m_forward = {0.0f, 0.0f, 1.0f};
        m_up = {0.0f, 1.0f, 0.0f};
        m_viewDir = {0.0f, 0.0f, 1.0f};
        m_viewPos = {0.0f, 0.0f, 0.0f};
    } else {
        m3dMATR matrix;
        instance->GetMatrix(matrix);
        m_forward = Normalised(Row(matrix, 2));
        if (IsWeightless() && m_hasFloating) {
            m_up = Normalised(Row(m_floating, 0));
            // The floating translation is the aim point, so the origin is put below it by a
            // distance taken from the head height. A head height of 1.8 gives 0.5 * 1.8 / 0.9 =
            // 1.0 along the up axis. The height is the one RefineHeights left in the previous
            // frame.
            m_origin = Row(m_floating, 3) - m_up * (0.5f * m_headHeight / 0.9f);
        } else {
            m_origin = Row(matrix, 3);
            m_up = Normalised(Row(matrix, 1));
        }
    }
    // Computed for both branches, so a record without an instance has its aim top at (0,1.5,0) and
    // not at zero.
    m_aimTop = m_origin + m_up * 1.5f;
    m_aimForward = m_forward;
}

void aiTARGET_CHARACTER::RefineHeights()
{
    if (!m_useBones)
        return;
    m_headHeight = 0.1f;
    m_bellyHeight = 0.2f;
    objINSTANCE* instance = entInstanceOf(GetObject());
    gsOBJ_PATH head, belly;
    m3dV headPos, bellyPos;
    if (!instance || !head.SetByNodeName(instance, "head") || !belly.SetByNodeName(instance, "belly") ||
        !head.GetPosition(headPos) || !belly.GetPosition(bellyPos)) {
        m_useBones = false;
        return;
    }
    const float h = std::fmax(m3dV::Dot(headPos - m_origin, m_up), 0.2f);
    const float b = std::fmax(m3dV::Dot(bellyPos - m_origin, m_up), 0.2f);
    // Keeps the head at least 0.2 above the belly. Head 1.6 and belly 1.0 stay as they are; head
    // 1.1 and belly 1.0 give a head height of 1.3; two nodes below the floor give 0.4 and 0.2.
    m_headHeight = h - b < 0.2f ? h + 0.2f : h;
    m_bellyHeight = b;
}

m3dV aiTARGET_CHARACTER::GetAimPoint() const
{
    if (!IsValid())
        return {0.0f, 0.0f, 0.0f};
    if (!IsWeightless())
        return m_origin + m_up * 0.75f;
    return m_hasFloating ? Row(m_floating, 3) : m3dV{0.0f, 0.0f, 0.0f};
}

// The rotation is the instance's, but the translation is replaced by the aim point, so this is not
// the matrix of the object's feet or root.
m3dMATR aiTARGET_CHARACTER::GetMatrix() const
{
    objINSTANCE* instance = entInstanceOf(GetObject());
    m3dMATR matrix = Identity();
    if (!instance)
        return matrix;
    instance->GetMatrix(matrix);
    const m3dV aim = GetAimPoint();
    matrix.m[3][0] = aim.x;
    matrix.m[3][1] = aim.y;
    matrix.m[3][2] = aim.z;
    return matrix;
}

void aiTARGET_CHARACTER::GetBody(m3dV& origin, m3dV& forward, m3dV& up) const
{
    origin = m_origin;
    forward = m_forward;
    up = m_up;
}

void aiTARGET_CHARACTER::GetAimTop(m3dV& top, m3dV& forward) const
{
    top = m_aimTop;
    forward = m_aimForward;
}

void aiTARGET_CHARACTER::GetView(m3dV& dir, m3dV& pos) const
{
    dir = m_viewDir;
    pos = m_viewPos;
}

// A direction that cannot be normalised falls back to the body's forward, so GetView still has a
// usable direction.
void aiTARGET_CHARACTER::SetView(const m3dV& dir, const m3dV& pos)
{
    m_viewDir = dir;
    if (!m_viewDir.Normalize())
        m_viewDir = m_forward;
    m_viewPos = pos;
}

// The matrix is copied, so the caller's may go afterwards. Null only clears the flag; the old copy
// stays but is not read. The aim point of a weightless target follows at once, the body axes at
// the next RefreshBody.
void aiTARGET_CHARACTER::SetFloatingMatrix(const m3dMATR* matrix)
{
    m_hasFloating = matrix != nullptr;
    if (matrix)
        m_floating = *matrix;
}

// The line from the point to the origin is flattened across the up axis, then compared with
// forward. The test 9 * |f x v|^2 > |v|^2 means a sine above 1/3, about 19.5 degrees off the
// forward line. With the origin at zero, forward (0,0,1) and up (0,1,0), the point (5,0,0) gives
// 225 > 25 and returns (0,0,-1), while (0,0,-5) gives 0 > 25 and returns (1,0,0). A point on the
// origin takes the second way as well.
m3dV aiTARGET_CHARACTER::GetApproachDir(const m3dV& from) const
{
    const m3dV pq = m_origin - from;
    const m3dV v = pq - m_up * m3dV::Dot(pq, m_up);
    if (9.0f * m3dV::Cross(m_forward, v).LengthSq() > v.LengthSq())
        return m_forward * -1.0f;
    return m3dV::Cross(m_up, m_forward);
}

// Read from the system on each call, so a changed limit applies to the next CanAcceptAttacker
// without touching the record.
int32_t aiTARGET_CHARACTER::GetMeleeLimit() const
{
    const aiSYSTEM* system = aiGetSystem();
    return system ? system->GetMaxMeleeAttackers() : aiTARGET_NO_SYSTEM_LIMIT;
}

int32_t aiTARGET_CHARACTER::GetRangedLimit() const
{
    const aiSYSTEM* system = aiGetSystem();
    return system ? system->GetMaxRangedAttackers() : aiTARGET_NO_SYSTEM_LIMIT;
}

bool aiTARGET_CHARACTER::IsInCover() const
{
    return (m_stateBits & (aiTGT_HIDEOUT | aiTGT_MZ_FLOOR_HO | aiTGT_MZ_WLN_HO)) != 0 &&
           (m_stateBits & (aiTGT_LEAVE_HO | aiTGT_WLN_JUMP)) == 0;
}

// The position bits count only under gravity. A weightless target in cover is always treated as
// exposed low and never as left or right, so its hideout shift can only go along its up axis.
bool aiTARGET_CHARACTER::IsExposedLow() const
{
    if (!IsValid())
        return false;
    return IsWeightless() ? IsInCover() : (m_stateBits & aiTGT_LOW) != 0;
}

// The side bit alone is not enough: "ua_ho_pos_outer" must be set with it, hence the comparison
// with `both` instead of a test for nonzero.
bool aiTARGET_CHARACTER::IsExposedLeft() const
{
    const uint32_t both = aiTGT_LEFT | aiTGT_POS_SIDE;
    return IsValid() && !IsWeightless() && (m_stateBits & both) == both;
}

bool aiTARGET_CHARACTER::IsExposedRight() const
{
    const uint32_t both = aiTGT_RIGHT | aiTGT_POS_SIDE;
    return IsValid() && !IsWeightless() && (m_stateBits & both) == both;
}

// --- object --------------------------------------------------------------------------------

aiTARGET_OBJECT::aiTARGET_OBJECT(iaIACTOR* object)
    : m_entity(dynamic_cast<const entENTITY*>(object)), m_unit(dynamic_cast<const aiUNIT*>(object))
{
    // The two pointers cast above are plain ones, so their getters check this weak reference
    // before handing them out.
    m_object.Set(object);
}

dsSTRID aiTARGET_OBJECT::GetObjectTeam() const
{
    const iaIACTOR* object = GetObject();
    if (!object)
        return gsTeamNeutralId();
    // The interface found with the property is valid while the property
    // lives: the weak reference answers null once it is gone, and the
    // interface is looked for again (no cast on every call).
    const propGAME_INFO_IFACE* info = m_gameInfo.Get() ? m_info : nullptr;
    if (!info) {
        propGAME_INFO_IFACE* found = propGetGameInfo(object);
        // The weak reference needs the propBASE behind the interface. If that cast gives null,
        // m_info stays null and the lookup is repeated on the next call, but this call still
        // answers from `found`.
        m_gameInfo.Set(dynamic_cast<propBASE*>(found));
        m_info = m_gameInfo.Get() ? found : nullptr;
        info = found;
    }
    return info ? info->GetTeam() : gsTeamNeutralId();
}

m3dMATR aiTARGET_OBJECT::GetMatrix() const
{
    m3dMATR matrix = Identity();
    if (objINSTANCE* instance = entInstanceOf(GetObject()))
        instance->GetMatrix(matrix);
    return matrix;
}

// The rows are passed on as the instance holds them, without the normalising that character
// records do, so any scale in the matrix shows in the axes.
void aiTARGET_OBJECT::GetBody(m3dV& origin, m3dV& forward, m3dV& up) const
{
    const entENTITY* entity = GetEntity();
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if (!instance) {
        origin = {0.0f, 0.0f, 0.0f};
        forward = {0.0f, 1.0f, 0.0f};
        up = {1.0f, 0.0f, 0.0f};
        return;
    }
    m3dMATR matrix;
    instance->GetMatrix(matrix);
    origin = Row(matrix, 3);
    forward = Row(matrix, 2);
    up = Row(matrix, 1);
}

void aiTARGET_OBJECT::GetView(m3dV& dir, m3dV& pos) const
{
    m3dV up;
    GetBody(pos, dir, up);
    // GetBody's fallback forward is (0,1,0), so a record whose object is gone gets the view
    // direction of the other kinds here. An object that exists but has no instance keeps (0,1,0).
    if (!IsValid())
        dir = {0.0f, 0.0f, 1.0f};
}

m3dV aiTARGET_OBJECT::GetApproachDir(const m3dV& from) const
{
    (void)from;
    return {0.0f, 0.0f, 1.0f};
}

bool aiTARGET_OBJECT::IsDead() const { return !IsValid() || aiTARGET::IsDead(); }

// --- unit ----------------------------------------------------------------------------------

aiTARGET_UNIT::aiTARGET_UNIT(aiUNIT* unit)
{
    m_unit.Set(unit);
    // Allows LiveUnit to static_cast this record to aiTARGET_UNIT; setting it in another kind
    // would make that cast invalid.
    m_unitRecord = true;
}

iaIACTOR* aiTARGET_UNIT::GetObject() const { return m_unit.Get(); }

const entENTITY* aiTARGET_UNIT::GetEntity() const { return m_unit.Get(); }

const aiUNIT* aiTARGET_UNIT::GetBrainUnit() const { return m_unit.Get(); }

// No body refresh is needed, since the getters read the unit's state directly. The state bits are
// not polled either; they come in through CopyHighBits or SetStateBits. This kind does not
// override IsInCover, so a live unit gathers exposed time only.
void aiTARGET_UNIT::Update(float dt) { UpdateTimers(dt); }

m3dV aiTARGET_UNIT::GetAimPoint() const
{
    const aiUNIT* unit = m_unit.Get();
    if (!unit)
        return {0.0f, 0.0f, 0.0f};
    float low = 0.0f, high = 0.0f;
    unit->GetAimHeights(low, high);
    // Halfway between the two aim heights along the unit's own up axis: heights 0.8 and 1.6 put
    // the point 1.2 from its position.
    return unit->GetPosition() + unit->GetState().up * (0.5f * (low + high));
}

void aiTARGET_UNIT::GetBody(m3dV& origin, m3dV& forward, m3dV& up) const
{
    const aiUNIT* unit = m_unit.Get();
    if (!unit) {
        aiTARGET::GetBody(origin, forward, up);
        return;
    }
    origin = unit->GetPosition();
    forward = unit->GetState().forward;
    up = unit->GetState().up;
}

bool aiTARGET_UNIT::IsDead() const
{
    const aiUNIT* unit = m_unit.Get();
    return !unit || unit->IsDead();
}

// The base clears WEIGHTLESS before it is derived again, so it does not outlast the hit that
// caused it. Flags 0x20000 store 0x60000; a following 0 clears both bits.
void aiTARGET_UNIT::CopyHighBits(uint32_t flags)
{
    aiTARGET::CopyHighBits(flags);
    if (m_stateBits & aiTGT_LOW_G_HIT)
        m_stateBits |= aiTGT_WEIGHTLESS;
}

// --- kinds ---------------------------------------------------------------------------------

aiTARGET* aiMakeTargetRecord(iaIACTOR* object)
{
    if (!object)
        return nullptr;
    // The unit test must come first: an aiUNIT is an entity too and would otherwise end up with an
    // object record. The player test precedes the entity test for the same reason. The caller owns
    // the new record; GetOrCreate puts it into a shared pointer.
    if (auto* unit = dynamic_cast<aiUNIT*>(object))
        return new aiTARGET_UNIT(unit);
    if (gsGetPlayerList().FindPlayer(object) >= 0)
        return new aiTARGET_CHARACTER(object);
    if (dynamic_cast<entENTITY*>(object))
        return new aiTARGET_OBJECT(object);
    return nullptr;
}

// --- the target registry ----------------------------------------------------------------

aiTARGET_REGISTRY::aiTARGET_REGISTRY()
{
    m_entries.Reserve(32);
    m_players.Reserve(16);
    m_agents.Reserve(32);
}

namespace {

// The low four address bits are dropped because aligned objects tend to share them. The upper half
// of the 64-bit product is kept, and callers mask it down to the table size.
uint32_t TargetIndexHash(const iaIACTOR* object)
{
    const auto bits = reinterpret_cast<uintptr_t>(object);
    return uint32_t((bits >> 4) * 0x9E3779B97F4A7C15ull >> 32);
}

}   // namespace

// The table has at least twice as many slots as there are entries, so an empty slot always remains
// and ends every probe. Twenty entries need 40, so 16 grows through 32 to 64. Entries whose object
// is gone are left out.
void aiTARGET_REGISTRY::RebuildIndex() const
{
    uint32_t size = 16;
    while (size < uint32_t(m_entries.Count()) * 2u)
        size *= 2u;
    m_index.Clear();
    m_index.Resize(int32_t(size));
    for (INDEX_SLOT& slot : m_index)
        slot = INDEX_SLOT();
    const uint32_t mask = size - 1u;
    for (int32_t i = 0; i < m_entries.Count(); ++i) {
        const iaIACTOR* object = m_entries[i].object.Get();
        if (!object)
            continue;
        uint32_t h = TargetIndexHash(object) & mask;
        while (m_index[int32_t(h)].object && m_index[int32_t(h)].object != object)
            h = (h + 1u) & mask;
        // The first entry of an object is the one the scan would meet.
        if (!m_index[int32_t(h)].object)
            m_index[int32_t(h)] = INDEX_SLOT{object, i};
    }
    m_indexStale = false;
}

int32_t aiTARGET_REGISTRY::Find(const iaIACTOR* object) const
{
    if (!object)
        return -1;
    // A live object has one entry at most, so the entry found last, when it
    // still holds the object, is the answer: askers tend to ask for the same
    // object many times in a row.
    if (m_lastFound < m_entries.Count() && m_entries[m_lastFound].object.Get() == object)
        return m_lastFound;
    if (m_indexStale)
        RebuildIndex();
    // The mask works only because RebuildIndex makes the length a power of two; it must be taken
    // after the rebuild, which may change that length.
    const uint32_t mask = uint32_t(m_index.Count()) - 1u;
    for (uint32_t h = TargetIndexHash(object) & mask; m_index[int32_t(h)].object; h = (h + 1u) & mask) {
        const INDEX_SLOT& slot = m_index[int32_t(h)];
        if (slot.object != object)
            continue;
        if (m_entries[slot.at].object.Get() == object) {
            m_lastFound = slot.at;
            return slot.at;
        }
        break;   // that entry's object is gone; another may have its address
    }
    // A miss in the index is confirmed by a scan of all entries, so asking for an object without
    // an entry costs a full pass.
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].object.Get() == object) {
            m_lastFound = i;
            return i;
        }
    return -1;
}

// Each successful call is one hold that somebody must give back. A new entry starts at count 0 and
// is raised to 1 by the same line that raises an existing one.
aiTARGET_REGISTRY::ENTRY* aiTARGET_REGISTRY::GetOrCreate(iaIACTOR* object)
{
    if (!object)
        return nullptr;
    int32_t at = Find(object);
    if (at < 0) {
        aiTARGET* record = aiMakeTargetRecord(object);
        if (!record)
            return nullptr;
        ENTRY entry;
        entry.object.Set(object);
        entry.record = dsSHARED_PTR<aiTARGET>(record);
        at = m_entries.Push(entry);
        EntriesChanged();
    }
    ++m_entries[at].count;
    return &m_entries[at];
}

aiTARGET* aiTARGET_REGISTRY::Acquire(iaIACTOR* object)
{
    ENTRY* entry = GetOrCreate(object);
    return entry ? entry->record.Get() : nullptr;
}

aiTARGET* aiTARGET_REGISTRY::GetRecord(const iaIACTOR* object) const
{
    const int32_t at = Find(object);
    return at >= 0 ? m_entries[at].record.Get() : nullptr;
}

// The validity test matters for the id -1: records whose object is gone report that id and must
// not match it.
aiTARGET* aiTARGET_REGISTRY::FindById(int32_t objectId) const
{
    for (const ENTRY& entry : m_entries)
        if (aiTARGET* record = entry.record.Get(); record && record->IsValid() && record->GetObjectId() == objectId)
            return record;
    return nullptr;
}

dsSHARED_PTR<aiTARGET> aiTARGET_REGISTRY::Share(const aiTARGET* record) const
{
    for (int32_t i = 0; record && i < m_entries.Count(); ++i)
        if (m_entries[i].record.Get() == record)
            return m_entries[i].record;
    return dsSHARED_PTR<aiTARGET>();
}

void aiTARGET_REGISTRY::Update(float dt)
{
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (aiTARGET* record = m_entries[i].record.Get())
            record->Update(dt);
}

// Works only while the object exists, because Find compares live references. A holder that
// outlives the object must use ReleaseRecord.
void aiTARGET_REGISTRY::Release(iaIACTOR* object)
{
    const int32_t at = Find(object);
    if (at >= 0 && --m_entries[at].count <= 0) {
        m_entries.Erase(at);
        EntriesChanged();
    }
}

// The pointer is only compared, never read, so a record that has already gone simply finds no
// entry.
void aiTARGET_REGISTRY::ReleaseRecord(const aiTARGET* record)
{
    for (int32_t i = 0; record && i < m_entries.Count(); ++i) {
        if (m_entries[i].record.Get() == record) {
            if (--m_entries[i].count <= 0) {
                m_entries.Erase(i);
                EntriesChanged();
            }
            return;
        }
    }
}

void aiTARGET_REGISTRY::Remove(iaIACTOR* object)
{
    const int32_t at = Find(object);
    if (at < 0)
        return;
    // The lists hold no record whose entry is gone.
    const aiTARGET* record = m_entries[at].record.Get();
    // The lists are cleaned before the entry is erased, since that may destroy the record they
    // point to. The walk goes backwards so that an erase does not move slots still to be visited.
    for (dsVECTOR<aiTARGET*>* list : {&m_players, &m_agents, &m_pending})
        for (int32_t i = list->Count() - 1; i >= 0; --i)
            if ((*list)[i] == record)
                list->Erase(i);
    m_entries.Erase(at);
    EntriesChanged();
}

void aiTARGET_REGISTRY::Clear()
{
    m_entries.Clear();
    EntriesChanged();
    m_players.Clear();
    m_agents.Clear();
    m_pending.Clear();
}

// The new holds are taken before the old ones are released. A player who stays goes from 1 to 2
// and back to 1, so the record survives with its timers and attacker counts; the other order would
// destroy and remake it.
bool aiTARGET_REGISTRY::RefreshPlayers()
{
    const gsPLAYER_LIST& players = gsGetPlayerList();
    bool any = false;
    for (int32_t i = 0; i < players.GetCount() && !any; ++i)
        any = players.GetPlayer(i) != nullptr;
    if (!any)
        return false;
    dsVECTOR<aiTARGET*> before = m_players;
    m_players.Clear();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        if (!player)
            continue;
        if (ENTRY* entry = GetOrCreate(player->entity))
            m_players.Push(entry->record.Get());
    }
    for (aiTARGET* record : before)
        ReleaseRecord(record);
    return true;
}

// Both lists are walked together, and players without an entity are skipped just as RefreshPlayers
// skips them. The final comparison catches a record left over after the last player.
bool aiTARGET_REGISTRY::PlayersInStep() const
{
    const gsPLAYER_LIST& players = gsGetPlayerList();
    int32_t at = 0;
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        if (!player || !player->entity)
            continue;
        if (at >= m_players.Count() || !m_players[at] || !m_players[at]->IsObject(player->entity))
            return false;
        ++at;
    }
    return at == m_players.Count();
}

// Takes over a hold the caller already has; the count is not raised here, and adding a record
// twice releases it twice.
void aiTARGET_REGISTRY::AddPending(aiTARGET* record)
{
    if (record)
        m_pending.Push(record);
}

void aiTARGET_REGISTRY::Reset()
{
    for (aiTARGET* record : m_players)
        ReleaseRecord(record);
    m_players.Clear();
    for (aiTARGET* record : m_pending)
        ReleaseRecord(record);
    m_pending.Clear();
    // Each agent slot holds its entry once: that hold is given back too.
    // Every other count stays as it is, so that it is always the number of
    // holders still out: a holder that lets go after the level end lowers
    // it by its own hold and never drops an entry another one still reads.
    dsVECTOR<aiTARGET*> agents = std::move(m_agents);
    m_agents.Clear();
    for (aiTARGET* record : agents)
        ReleaseRecord(record);
}

// The slot takes over the hold that GetOrCreate raised for this entry. Duplicates are not looked
// for here; HasAgent and RemoveAgent deal with them.
void aiTARGET_REGISTRY::AddAgent(ENTRY* entry)
{
    if (entry && entry->record)
        m_agents.Push(entry->record.Get());
}

void aiTARGET_REGISTRY::RemoveAgent(const iaIACTOR* unit)
{
    int32_t i = 0;
    while (i < m_agents.Count()) {
        aiTARGET* record = m_agents[i];
        if (!record || record->GetObject() != unit || !unit) {
            ++i;
            continue;
        }
        // The index stays where it is after the swap, because the record moved in has not been
        // checked yet. Removing A from [A, B, A] gives [A, B], then [B], with two holds given
        // back. The order of the agents is not kept.
        m_agents[i] = m_agents.Last();
        m_agents.Resize(m_agents.Count() - 1);
        ReleaseRecord(record);
    }
}

// This query also tidies up: the first slot of the unit stays, and each later one is removed
// together with its hold.
bool aiTARGET_REGISTRY::HasAgent(const iaIACTOR* unit)
{
    if (!unit)
        return false;
    bool found = false;
    int32_t i = 0;
    while (i < m_agents.Count()) {
        aiTARGET* record = m_agents[i];
        if (!record || record->GetObject() != unit) {
            ++i;
        } else if (!found) {
            found = true;
            ++i;
        } else {
            m_agents[i] = m_agents.Last();
            m_agents.Resize(m_agents.Count() - 1);
            ReleaseRecord(record);
        }
    }
    return found;
}

// An object that is neither a unit nor a local player gets null even when it has a record;
// GetRecord answers for those.
aiTARGET* aiTARGET_REGISTRY::TargetOf(const iaIACTOR* object) const
{
    if (!object)
        return nullptr;
    if (!dynamic_cast<const aiUNIT*>(object) && !sysIsLocalPlayer(object))
        return nullptr;
    return FindById(object->GetHandle());
}

// --- the target cursor ------------------------------------------------------------------

void aiTARGET_CURSOR::Begin(const iaIACTOR* excluded)
{
    m_index = 0;
    m_start = m_registry.AgentCount();
    m_excluded = excluded;
    if (m_start + m_registry.GetPlayerTargets().Count() == 0)
        m_index = -1;
    Skip();
}

aiTARGET* aiTARGET_CURSOR::Current() const
{
    if (m_index < 0)
        return nullptr;
    if (m_index < m_start)
        return m_registry.Agent(m_index);
    const dsVECTOR<aiTARGET*>& players = m_registry.GetPlayerTargets();
    const int32_t at = m_index - m_start;
    return at < players.Count() ? players[at] : nullptr;
}

void aiTARGET_CURSOR::MoveOn()
{
    ++m_index;
    // While the index is still among the agents the difference is negative, so the walk can end
    // only past the last player. With 3 agents and 2 players, index 5 gives 2 >= 2 and the end;
    // with no players, index 3 ends it.
    if (m_index - m_start >= m_registry.GetPlayerTargets().Count()) {
        m_index = -1;
        m_excluded = nullptr;
    }
}

// Stops at the first usable record, starting with the current one, which is why Begin can call it
// directly and Next has to move on first. The loop ends because MoveOn sets the index to -1 after
// the last player.
void aiTARGET_CURSOR::Skip()
{
    while (m_index >= 0) {
        aiTARGET* current = Current();
        if (current && current->GetObject() == m_excluded && m_excluded) {
            MoveOn();
            continue;
        }
        if (current && current->IsValid())
            return;
        MoveOn();
    }
}

void aiTARGET_CURSOR::Next()
{
    if (m_index < 0)
        return;
    MoveOn();
    Skip();
}

// False once the walk has ended, even for a null object.
bool aiTARGET_CURSOR::CurrentMatches(const iaIACTOR* object) const
{
    const aiTARGET* current = Current();
    return current && current->GetObject() == object;
}
