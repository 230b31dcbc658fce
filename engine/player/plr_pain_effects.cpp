/*
 * Turns a player's damage and health callbacks into events, a script call and scaled damage. Bind
 * subscribes small relays that lead back to the object, and each handler combines the record it is
 * handed with what it finds on the player: health, camera, cover user or state flags. The free
 * functions do the arithmetic on values passed in. The vector and angle helpers return false and
 * leave their output alone when a direction has no usable length, and callers rely on that for
 * their defaults.
 */
#include "engine/player/plr_pain_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_find.h"
#include "engine/cover/ho_user.h"
#include "engine/damage/dmg_damage.h"
#include "engine/damage/dmg_type.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_flags.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_fireable.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

constexpr float kPainTiny = 0.000001f;
constexpr float kPainDegrees = 57.295776f;

float PainLength(const m3dV& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float PainDot(const m3dV& a, const m3dV& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
m3dV PainCross(const m3dV& a, const m3dV& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bool PainNormalised(const m3dV& v, m3dV& out)
{
    const float length = PainLength(v);
    // The negated comparison also turns away a length that is not a number. On failure `out` keeps
    // its value, and `v` and `out` may be the same vector because the length is taken first.
    if (!(length > kPainTiny) || !std::isfinite(length))
        return false;
    out = {v.x / length, v.y / length, v.z / length};
    return true;
}

// value mapped linearly from [from, to] to [0, 1], clamped.
float PainMapClamped(float value, float from, float to)
{
    // The range may run downwards: 30 mapped from 50 to 10 is -20 / -40 = 0.5. A range of almost
    // no width gives 0 instead of a division by zero.
    const float span = to - from;
    if (std::fabs(span) < kPainTiny)
        return 0.0f;
    return std::clamp((value - from) / span, 0.0f, 1.0f);
}

void FirePainEvent(const char* name, const dsPARAM_LIST_VIEW& params)
{
    if (!dsEVENT_MGR::IsCreated())
        return;
    // The name is resolved on each call, and a negative index means there is no event to fire.
    const int32_t event = dsEVENT_MGR::RegisterEventByText(name);
    if (event >= 0)
        dsEVENT_MGR::FireEvent(event, &params);
}

dsDATA IntValue(int32_t value)
{
    dsDATA data;
    data.AssignInt(value);
    return data;
}

}   // namespace

void plrReadDamageSensitivity(const psSECTION& section, plrDMG_SENS_TABLE& table)
{
    psARRAY rows;
    if (section.IsNull() || !section.ReadArray("damageSensitivity", rows) || rows.IsNull())
        return;
    // Rows are appended to what the table already holds, so a second read into the same table adds
    // to it.
    for (int i = 0; i < rows.Count(); ++i) {
        const psSECTION row = rows.GetSection(i);
        if (row.IsNull())
            continue;
        const dsSTRING type = row.GetStringDef("dmgType", dsSTRING(""));
        // The clear also drops rows read before this one and rows the caller had in the table. A
        // null row is merely skipped.
        if (type.IsEmpty()) {
            table.Clear();
            return;
        }
        plrDMG_SENS& entry = table.PushDefault();
        entry.dmgType = dsSTRID(type.CStr());
        entry.sensInHO = row.GetFloatDef("sensInHO", 0.0f);
        entry.sensInHOBlindshooting = row.GetFloatDef("sensInHOBlindshooting", 0.0f);
        entry.sensInHOMinizoom = row.GetFloatDef("sensInHOMinizoom", 0.0f);
    }
}

float plrCoverDamageFactor(const dmgDAMAGE& damage, const plrCOVER_FLAGS& flags, const plrCOVER_SHIELD* shield,
                           const plrDMG_SENS_TABLE& table, uint8_t& mark)
{
    // The early exits up to the cone test leave `mark` as the caller set it.
    if (damage.IsDerivedFrom("explosive") || !(flags.hideout || flags.minizoom) || !shield)
        return 1.0f;
    m3dV dir;
    m3dV guard;
    if (!PainNormalised(damage.params.direction, dir) || !PainNormalised(shield->protectedDir, guard))
        return 1.0f;
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos has no
    // result, hence the clamp. The angle is zero when the hit's direction equals the protected
    // direction, and an angle exactly on the limit counts as outside.
    const float angle = std::acos(std::clamp(PainDot(dir, guard), -1.0f, 1.0f)) * kPainDegrees;
    if (angle >= (shield->wideAngle ? 75.0f : 60.0f))
        return 1.0f;
    const float coverFactor = shield->damageFactor;
    const bool linked = shield->linked && damage.params.sender.Get() == shield->linked;
    // This value stands if no row is found below: the hit is then marked although its factor is 1.
    mark = 1;
    const plrDMG_SENS* entry = nullptr;
    const dsSTRID type = damage.type ? dsSTRID(damage.type->GetName().CStr()) : dsSTRID("default");
    for (const plrDMG_SENS& row : table)
        if (row.dmgType == type) {
            entry = &row;
            break;
        }
    // The default row is searched only after the whole table failed to give the exact type, so the
    // order of the rows does not matter between the two. Among rows of the same type the first
    // wins.
    if (!entry) {
        static const dsSTRID fallback("default");
        for (const plrDMG_SENS& row : table)
            if (row.dmgType == fallback) {
                entry = &row;
                break;
            }
    }
    if (!entry)
        return 1.0f;
    mark = 0;
    float s = entry->sensInHO;
    // Minizoom outranks shooting when both flags are set.
    if (flags.minizoom)
        s = entry->sensInHOMinizoom;
    else if (flags.shooting)
        s = entry->sensInHOBlindshooting;
    // The linked sender's floor only raises the sensitivity: 0.3 becomes 0.7, while 0.9 stays.
    // Such a hit keeps mark 0; otherwise plain hiding sets it to 1.
    if (linked)
        s = std::max(s, 0.7f);
    else if (!flags.minizoom && !flags.shooting)
        mark = 1;
    // With s = 0.5, a cover factor of 0.8 gives 0.4 + 0.2 = 0.6 and a factor of 2 gives 0.25. A
    // factor of 0 gives 1, so the cover changes nothing, and both branches meet at s for a factor
    // of 1.
    return coverFactor <= 1.0f ? s * coverFactor + (1.0f - coverFactor) : s / coverFactor;
}

m3dV plrReferenceDir(const m3dV& up)
{
    m3dV ref = PainCross(up, {0.0f, 0.0f, 1.0f});
    // For a unit up the squared length is the squared sine of its angle to z, so 0.25 means within
    // 30° of that axis. An up of (0, 1, 0) gives (1, 0, 0); an up of (0, 0, 1) takes the second
    // cross product and gives (-1, 0, 0).
    if (PainDot(ref, ref) < 0.25f)
        ref = PainCross(up, {0.0f, 1.0f, 0.0f});
    m3dV out;
    return PainNormalised(ref, out) ? out : m3dV{1.0f, 0.0f, 0.0f};
}

bool plrSignedAngle(const m3dV& up, const m3dV& dir, const m3dV& ref, float& degrees)
{
    // Subtracting the part along up flattens both vectors into its plane. This holds only for an
    // up of unit length, so callers normalise it first.
    const m3dV pd = dir - up * PainDot(dir, up);
    const m3dV pr = ref - up * PainDot(ref, up);
    m3dV a;
    m3dV b;
    if (!PainNormalised(pd, a) || !PainNormalised(pr, b))
        return false;
    degrees = std::acos(std::clamp(PainDot(a, b), -1.0f, 1.0f)) * kPainDegrees;
    // acos gives no sign, so the cross product supplies it: positive when a right-handed turn
    // about up carries `dir` to `ref`. With up (0, 1, 0), ref (1, 0, 0) and dir (0, 0, 1) the
    // result is +90.
    if (PainDot(up, PainCross(a, b)) < 0.0f)
        degrees = -degrees;
    return true;
}

void plrBuildPainEffects(float health, float maxHealth, const plrFIREABLE_DESC* desc, bool local,
                         dsVECTOR_PARAM_LIST& out)
{
    static const dsSTRID kHealth("health");
    static const dsSTRID kDesaturation("desaturationFactor");
    static const dsSTRID kHeartBeat("heartBeat");
    static const dsSTRID kVolume("soundVolume");
    static const dsSTRID kPitch("pitch");
    out.Add(kHealth, dsDATA::FromFloat(health));
    const float start = desc ? desc->desaturationStartHealthLevel : 0.0f;
    const float full = desc ? desc->fullDesaturationHealthLevel : 0.0f;
    // The start level must lie above the full level. The mapping runs downwards from it, so the
    // factor grows as health falls and stays at 1 below the full level.
    if (local && start > full + kPainTiny)
        out.Add(kDesaturation, dsDATA::FromFloat(PainMapClamped(health, start, full)));
    const float heartBeat = desc ? desc->heartBeatStartHealthLevel : 0.0f;
    // Health equal to the level does not start the heartbeat. A null description leaves the level
    // at 0, which only negative health falls below.
    if (heartBeat > health) {
        out.AddBool(kHeartBeat, true);
        out.Add(kVolume, dsDATA::FromFloat(health));
        // The pitch drops from 0 at the level to -0.05 at no health: health 20 under a level of 40
        // gives -0.025. The first case avoids dividing by a level near zero.
        const float pitch =
            heartBeat < kPainTiny ? -0.05f : -0.05f + 0.05f * std::clamp(health / heartBeat, 0.0f, 1.0f);
        out.Add(kPitch, dsDATA::FromFloat(pitch));
    } else {
        out.AddBool(kHeartBeat, false);
        out.Add(kVolume, dsDATA::FromFloat(maxHealth));
        out.Add(kPitch, dsDATA::FromFloat(0.0f));
    }
}

bool plrFindCoverShield(const iaIACTOR* player, plrCOVER_SHIELD& out)
{
    const hoUSER* cover = player ? hoHIDEOUT_SYS::GetCoverUser(player) : nullptr;
    if (!cover || !cover->IsActive() || !cover->IsReady() || !cover->GetNormal(out.protectedDir))
        return false;
    out.wideAngle = cover->wideAngle;
    out.damageFactor = cover->damageFactor;
    // A plain pointer is enough here, as the scaling only compares it with the damage sender and
    // never follows it.
    out.linked = cover->linked.Get();
    return true;
}

// --- the handlers ------------------------------------------------------------

namespace {

// Gives Subscribe a plain function for a member handler. `self` must be the same object pointer
// that Bind passes along.
template <void (plrPAIN_EFFECTS::*F)(void*)>
void Relay(void* self, void* data)
{
    (static_cast<plrPAIN_EFFECTS*>(self)->*F)(data);
}

}   // namespace

void plrPAIN_EFFECTS::Bind(iaIACTOR* player, propFSM* fsm, const plrDMG_SENS_TABLE* table, bool noCover)
{
    // Dropping the old binding first keeps a repeated Bind from subscribing the handlers twice. It
    // also means that a call with a null machine leaves the object unbound.
    Unbind();
    if (!fsm)
        return;
    m_player = player;
    m_fsm = fsm;
    // The table is kept by pointer and read at each hit, so it must outlive the binding.
    m_table = table;
    if (!noCover)
        fsm->Subscribe(dsSTRID("cb_dmg_modifier"), &Relay<&plrPAIN_EFFECTS::OnDamageModifier>, this);
    fsm->Subscribe(dsSTRID("cb_health_changed"), &Relay<&plrPAIN_EFFECTS::OnHealthChanged>, this);
    fsm->Subscribe(dsSTRID("bfsm__dmg_applied"), &Relay<&plrPAIN_EFFECTS::OnDamageApplied>, this);
}

void plrPAIN_EFFECTS::Unbind()
{
    // One call by owner pointer covers the subscriptions, whether or not the modifier was among
    // them. The destructor comes through here too, so the machine must still exist then.
    if (m_fsm)
        m_fsm->Unsubscribe(this);
    m_fsm = nullptr;
    m_player = nullptr;
}

void plrPAIN_EFFECTS::OnDamageApplied(void* data)
{
    const auto* applied = static_cast<const plrDMG_APPLIED*>(data);
    objINSTANCE* instance = entInstanceOf(m_player);
    if (!applied || !applied->damage || !instance)
        return;
    // A stun-only type shows no hit; nor does a player another machine
    // controls.
    if (applied->type && (applied->type->flags & dmgTYPE_NO_KILL_PLAYER))
        return;
    if (const propSYNCABLE_ENTITY* sync = mpFindSyncableEntity(m_player);
        sync && sync->IsActive() && !sync->IsHostedHere())
        return;
    iaIACTOR* source = applied->damage->sender.Get();
    objINSTANCE* sourceInstance = entInstanceOf(source);
    if (!sourceInstance)
        return;
    m3dV up;
    instance->GetUp(up);
    if (!PainNormalised(up, up))
        up = {0.0f, 1.0f, 0.0f};
    const m3dV ref = plrReferenceDir(up);
    m3dV at;
    m3dV from;
    instance->GetPos(at);
    sourceInstance->GetPos(from);
    float direction = 0.0f;
    // A source straight above or below has no direction in the plane and ends here as well.
    if (!plrSignedAngle(up, from - at, ref, direction) || std::fabs(direction) < kPainTiny)
        return;
    // With no fireable property or no maximum health, the strength is 0 and the event is still
    // fired. Otherwise 25 damage of 100 gives 0.25.
    const plrFIREABLE* health = plrFindFireable(m_player);
    const float maxHealth = health ? health->GetMaxHealth() : 0.0f;
    const float strength = maxHealth > kPainTiny ? std::clamp(applied->amount / maxHealth, 0.0f, 1.0f) : 0.0f;
    float cameraDir = 0.0f;
    // `cameraDir` stays 0 without a render camera or when the view runs along up, since a failed
    // angle writes nothing.
    if (const auto* camera = dynamic_cast<const plrCAMERA_BASE*>(propFindPlayerCamera(m_player->GetContainer())))
        if (const m3dCAMERA* view = camera->GetRenderCamera())
            plrSignedAngle(up, view->GetDirection(), ref, cameraDir);
    dsFIXED_PARAM_LIST<4> params;
    params.Add(dsSTRID("direction"), dsDATA::FromFloat(direction));
    params.Add(dsSTRID("strength"), dsDATA::FromFloat(strength));
    params.Add(dsSTRID("cameraDir"), dsDATA::FromFloat(cameraDir));
    params.Add(dsSTRID("player_id"), IntValue(sysGetLocalPlayerIndex(m_player)));
    FirePainEvent("asOnPlayerInjured", params);
}

void plrPAIN_EFFECTS::OnHealthChanged(void* data)
{
    const auto* health = dynamic_cast<const plrFIREABLE*>(static_cast<propFIREABLE*>(data));
    if (!health || !m_player)
        return;
    const float h = float(health->GetHealth());
    dsFIXED_PARAM_LIST<2> changed;
    changed.Add(dsSTRID("health"), dsDATA::FromFloat(h * 0.01f));
    changed.Add(dsSTRID("player_id"), IntValue(gsGetPlayerList().IndexOfEntity(m_player)));
    FirePainEvent("asHealthChanged", changed);
    dsVECTOR_PARAM_LIST pain;
    plrBuildPainEffects(h, health->GetMaxHealth(), health->PlayerDesc(), sysIsLocalPlayer(m_player), pain);
    ++m_painCalls;
    if (const sslOBJ_REF& object = m_player->GetSslObj())
        object.CallFuncByNameParams(dsSTRID("StartPainEffects"), pain, nullptr);
}

void plrPAIN_EFFECTS::OnDamageModifier(void* data)
{
    auto* record = static_cast<plrDMG_MODIFIER*>(data);
    if (!record || !record->damage || !m_player || !m_table)
        return;
    const usePROCESSOR* processor = useFindProcessor(m_player);
    if (!processor)
        return;
    // The three indices are looked up once, at the first hit that gets this far, and kept from
    // then on. A negative index reads as a clear flag.
    static const int hideout = fsmNameIndex(dsSTRID("hideout"));
    static const int minizoom = fsmNameIndex(dsSTRID("floor_ho_minizoom"));
    static const int shooting = fsmNameIndex(dsSTRID("body_shooting"));
    const STRID_FLAGS& set = processor->GetReportedFlags();
    const auto test = [&set](int index) { return index >= 0 && set.Test(uint32_t(index)); };
    const plrCOVER_FLAGS flags{test(hideout), test(minizoom), test(shooting)};
    plrCOVER_SHIELD shield;
    const bool inCover = plrFindCoverShield(m_player, shield);
    // The amount is scaled in place, so whoever holds the record sees the new value along with the
    // mark.
    record->damage->amount *=
        plrCoverDamageFactor(*record->damage, flags, inCover ? &shield : nullptr, *m_table, record->mark);
}
