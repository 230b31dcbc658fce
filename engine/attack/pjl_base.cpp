/*
 * Carries a projectile from its launch record to its removal. Init turns the record into a point
 * launch, takes a network id and remembers the shooter, sender, dispatcher and damage scale.
 * Update lets the point fly one step, during which a hit may arrive, and then does the bookkeeping
 * by distance, lifetime and collision count. Hit decides between passing through, bouncing and
 * stopping, and hands damage to the dispatcher. End is the common way out: it sets the ended bit
 * that guards the other steps, then removes the entity at once or starts a timer that Update runs
 * down.
 */
#include "engine/attack/pjl_base.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/pjl_sync.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/col/cdt_result.h"
#include "engine/damage/dsp_desc.h"
#include "engine/damage/dsp_effect_queue.h"
#include "engine/damage/dsp_params.h"
#include "engine/damage/wpn_list_items.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fx/ee_base.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/physactor/phys_point_mover.h"
#include "engine/ps/ps_section.h"

namespace {

// Lengths, times and probabilities below this count as zero, which for several settings means
// switched off.
constexpr float kPjlTiny = 1e-6f;
// The serials of the projectiles' network ids (pjlNewNetId).
constexpr uint32_t kPjlFirstSerial = 0x800000;
constexpr uint32_t kPjlLastSerial = 0xFFFFFF;
// Messages to the shooter: whether its own velocity joins the launch (an
// answer of non-zero), the launched projectile (a hit is pjlMSG_HIT).
constexpr int32_t kMsgAddShooterVelocity = 1245;
constexpr int32_t kBaseMsgProjectileLaunched = 1246;
// Shooters carrying one of these entity flags hear nothing.
constexpr uint32_t kQuietShooterFlags = 0x2 | 0x8 | 0x10;

pjlRICOCHET_LOOKUP gRicochetLookup = nullptr;

// False for null and for an object that is dead, terminating or queued for termination, so callers
// need no null test of their own.
bool IsLivePjl(const iaOBJECT* object)
{
    return object && (object->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD)) == 0;
}

bool HearsNotices(const entENTITY* shooter)
{
    return IsLivePjl(shooter) && (shooter->GetEntityFlags() & kQuietShooterFlags) == 0;
}

// A key that is present but false clears its bit, so a section can switch off a flag the
// description already holds; an absent key changes nothing.
void ReadPjlFlag(const psSECTION& section, const char* key, uint32_t bit, uint32_t& flags)
{
    int value = 0;
    if (!section.GetBool(key, value))
        return;
    if (value)
        flags |= bit;
    else
        flags &= ~bit;
}

void ReadPjlBool(const psSECTION& section, const char* key, bool& value)
{
    int read = 0;
    if (section.GetBool(key, read))
        value = read != 0;
}

uint64_t HitObjectFlags(const cdtRESULT& r)
{
    const m3dOBJECT* object = r.IsHit() ? r.GetObject() : nullptr;
    return object ? object->flags64[0] : 0;
}

// Both bits decide: object flags 0x840 count as glass, 0x820 do not, because 0x20 vetoes 0x800.
bool IsGlassHit(const cdtRESULT& r)
{
    const uint64_t flags = HitObjectFlags(r);
    return (flags & pjlOBJ_GLASS) && !(flags & pjlOBJ_NOT_GLASS);
}

bool IsWaterHit(const cdtRESULT& r) { return (HitObjectFlags(r) & pjlOBJ_WATER) != 0; }

entENTITY* EntityOfPjlHit(const cdtRESULT& r)
{
    objINSTANCE* instance = r.GetInstance();
    return instance ? instance->GetEntity() : nullptr;
}

// A result standing for "here".
cdtRESULT HereResultAt(const m3dV& position)
{
    // The cleared result carries only a point. With no hit object in it, the glass and water tests
    // both answer no.
    cdtRESULT result;
    result.Clear();
    result.SetPoint(position);
    return result;
}

}   // namespace

// --- description ------------------------------------------------------------

dsCLASS_MASK pjlBASE_DESC::s_classMask;

pjlBASE_DESC::pjlBASE_DESC() = default;

pjlBASE_DESC::~pjlBASE_DESC() = default;

void pjlBASE_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

namespace {

void NativeGetShooterSsl(void* owner, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    if (!result)
        return;
    // The void pointer is taken as an iaIACTOR first and only then cast down, so an owner of
    // another class gives an empty script object instead of a bad read.
    const auto* pjl = owner ? dynamic_cast<const pjlBASE*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    const entENTITY* shooter = pjl ? pjl->GetShooter() : nullptr;
    *result = shooter ? shooter->GetSslObj().ToData() : sslOBJ_REF().ToData();
}

}   // namespace

bool pjlBASE_DESC::RegisterScriptMethods()
{
    // The point's methods come first, and a failure there leaves m_pjlBound unset, so a later call
    // tries the projectile's own native again.
    if (!physPOINT_DESC::RegisterScriptMethods())
        return false;
    if (m_pjlBound)
        return true;
    m_pjlBound = true;
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    return !cls.IsNull() && cls.AddCbFunc("GetShooterSsl() : object", &NativeGetShooterSsl, "pjl_base", nullptr).IsOk();
}

bool pjlBASE_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!physPOINT_DESC::ParseFields(section, context))
        return false;
    ReadPjlFlag(section, "isAlignWithSpeedOnStart", pjlALIGN_ON_START, flags);
    ReadPjlFlag(section, "isAlignWithSpeed", pjlALIGN_WITH_SPEED, flags);
    ReadPjlFlag(section, "isUseCylCollision", pjlCYL_COLLISION, flags);
    ReadPjlFlag(section, "isAnimated", pjlANIMATED, flags);
    ReadPjlFlag(section, "isCycleAnim", pjlCYCLE_ANIM, flags);
    ReadPjlFlag(section, "isLargeSize", pjlLARGE_SIZE, flags);
    ReadPjlFlag(section, "isNoFlyThroughWater", pjlNO_FLY_THROUGH_WATER, flags);
    ReadPjlFlag(section, "isNoFlyThroughGlass", pjlNO_FLY_THROUGH_GLASS, flags);
    ReadPjlFlag(section, "isUseSphCollision", pjlSPH_COLLISION, flags);
    ReadPjlFlag(section, "isExplodeOnTimeout", pjlEXPLODE_ON_TIMEOUT, flags);
    ReadPjlFlag(section, "noShootThroughEffect", pjlNO_SHOOT_THROUGH_EFFECT, flags);
    section.GetFloat("timeTerm", timeTerm);
    section.GetFloat("timeLife", timeLife);
    section.GetInt("cdtMax", cdtMax);
    section.GetFloat("flybyRange", flybyRange);
    section.GetFloat("flybyProb", flybyProb);
    ReadPjlBool(section, "isHideOnTerm", isHideOnTerm);
    ReadPjlBool(section, "turnOnSpeedRecording", turnOnSpeedRecording);
    section.GetFloat("distNoCdt", distNoCdt);
    section.GetFloat("distFullDamage", distFullDamage);
    section.GetFloat("distNoDamage", distNoDamage);
    section.GetFloat("ricochetProbability", ricochetProbability);
    section.GetFloat("ricochetDirRand", ricochetDirRand);
    // Clamped after reading, so Ricochet and pjlRicochetDirection can use both values as fractions
    // whatever the section holds.
    ricochetProbability = std::clamp(ricochetProbability, 0.0f, 1.0f);
    ricochetDirRand = std::clamp(ricochetDirRand, 0.0f, 1.0f);
    return true;
}

// --- entity -----------------------------------------------------------------

pjlBASE::pjlBASE() = default;

// Covers a projectile that goes without Term, such as one whose Init failed after the id was
// taken. ReleaseNetId does nothing the second time.
pjlBASE::~pjlBASE() { ReleaseNetId(); }

// The creator sits in the top byte and the serial in the lower 24 bits: client 3 with serial
// 0x800000 gives 0x03800000. The serial moves on even when the id turns out to be taken, so each
// of the 256 attempts tests a different one, and after 0xFFFFFF it returns to 0x800000.
int32_t pjlNewNetId()
{
    // The projectiles' serials, over the program: every machine of the
    // process draws from one counter, so that none reuses another's.
    static uint32_t serial = kPjlFirstSerial;
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const int32_t client = network.GetLocalClientId();
    const uint32_t owner = client >= 0 && client < 64 ? uint32_t(client) : 0xFFu;
    for (int attempt = 0; attempt < 256; ++attempt) {
        const int32_t id = int32_t((owner << 24) | serial);
        serial = serial >= kPjlLastSerial ? kPjlFirstSerial : serial + 1;
        if (!network.FindByUid(id))
            return id;
    }
    return mpENTITY_ID_NONE;
}

void pjlBASE::Term()
{
    ReleaseNetId();
    physPOINT::Term();
}

int32_t pjlBASE::GetNetId() const { return mpGetEntityNetId(this); }

// Needs m_fromRecord to be set already, since that chooses between the given id and a new one.
// When no id is free the projectile still flies, just without a registered id.
void pjlBASE::TakeNetId(int32_t given)
{
    // An id registered by someone else is kept. m_netMap stays null in that case, so ReleaseNetId
    // will not give back an id this object did not register.
    if (mpGetEntityNetId(this) != mpENTITY_ID_NONE)
        return;
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const int32_t id = m_fromRecord ? given : pjlNewNetId();
    if (id == mpENTITY_ID_NONE || network.FindByUid(id))
        return;
    m_netRecord.netId = id;
    m_netRecord.entity = this;
    if (network.Register(&m_netRecord))
        m_netMap = &network;
}

void pjlBASE::ReleaseNetId()
{
    // The map must still hold this very record under the id; otherwise the release would remove
    // another entity's entry. The remembered map is used because the current one may belong to
    // another machine by now.
    if (m_netMap && m_netMap->FindByUid(m_netRecord.netId) == &m_netRecord)
        m_netMap->Release(m_netRecord.netId);
    m_netMap = nullptr;
}

// Null when the description is not a projectile's, so callers test the result and fall back to
// defaults.
const pjlBASE_DESC* pjlBASE::PjlDesc() const { return dynamic_cast<const pjlBASE_DESC*>(GetDesc()); }

int pjlBASE::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == pjlMSG_REMOVE) {
        RemoveNow();
        return 1;
    }
    return physPOINT::DefaultMessage(id, data, sender);
}

// Fills a point launch from the record, then starts the point. Whatever must influence the flight,
// such as flags, damping and the shooter's velocity, has to be in `point` before physPOINT::Init;
// the ignore list and the alignment need the mover and come after it.
bool pjlBASE::Init(intptr_t data)
{
    const auto* launch = reinterpret_cast<const pjlLAUNCH*>(data);
    if (!launch)
        return physPOINT::Init(0);
    const pjlBASE_DESC* desc = PjlDesc();
    // Another machine's launch: the class's replicator reads the rest of
    // its record first; a record it cannot read makes no projectile (and
    // leaves nothing started).
    if (launch->creation) {
        m_fromRecord = true;
        propPJL_REPLICATOR* replicator = pjlFindReplicator(*this);
        if (replicator && !replicator->ApplyCreation(*launch->creation))
            return false;
    }

    // The point's own launch: the creation matrix is the instance's.
    physPOINT_LAUNCH point;
    if (objINSTANCE* instance = GetInstance())
        instance->GetMatrix(point.matrix);
    point.velocity = launch->velocity;
    point.acceleration = launch->acceleration;
    point.tuning[0] = launch->friction;
    point.tuning[1] = launch->restitution;
    point.tuning[2] = launch->radius;
    point.queryFlags = int32_t(launch->pointKinds);
    if (desc && desc->turnOnSpeedRecording)
        point.flags |= physPOINT_SAVE_VELOCITY;
    // The point starts without its collision sweep; Update counts m_distNoCdtLeft down and
    // switches the sweep back on.
    if (desc && desc->distNoCdt > kPjlTiny) {
        point.flags |= physPOINT_NO_SWEEP;
        m_distNoCdtLeft = desc->distNoCdt;
    }
    TakeNetId(launch->netId);
    m_launchFlags = launch->flags | pjlLAUNCH_BY_PROJECTILE;
    m_launchPosition = launch->origin;
    m_launchDirection = launch->direction;

    m_shooter.Set(launch->shooter);
    m_sender.Set(launch->sender);
    // The dispatcher is looked up by name. If none is found, Hit still counts, notifies and stops,
    // but deals no damage and plays no glass effect.
    m_dispatch = dspFindDispatcher(launch->dispatcherName.CStr());
    m_dmgScale = launch->dmgScale;
    // A projectile launched by another projectile inherits the parent's gun type, so the damage
    // upgrade below and the hit's parameters still refer to the gun that began the chain.
    if (const wpnWEAPON* weapon = wpnFindWeapon(launch->sender)) {
        m_typeGun = weapon->GetTypeName();
    } else if (const auto* parent = dynamic_cast<const pjlBASE*>(launch->sender)) {
        m_itemId = parent->m_itemId;
        m_typeGun = parent->m_typeGun;
    }
    // The shooter's damage upgrade for the sender's gun type.
    if (IsLivePjl(launch->shooter) && IsLivePjl(launch->sender) && !m_typeGun.IsEmpty())
        m_dmgScale *= wpnFindGrade(launch->shooter, m_typeGun).damage;

    // A shooter that answers yes moves with its shot: a flying point's
    // frame velocity joins the launch (entities have no velocity of their
    // own).
    if (HearsNotices(launch->shooter) && iaSendMessage(launch->shooter, kMsgAddShooterVelocity, 0, this))
        if (const auto* moving = dynamic_cast<const physPOINT*>(launch->shooter))
            point.velocity = point.velocity + moving->GetFrameVelocity();

    if (!physPOINT::Init(reinterpret_cast<intptr_t>(&point)))
        return false;
    // The mover exists only once the point has started. Update later lifts the shooter's entry; a
    // sender that is a different entity stays ignored.
    if (physPOINT_MOVER* mover = GetMover()) {
        m_shooterIgnored = mover->AddIgnored(launch->shooter);
        mover->AddIgnored(launch->sender);
    }
    if (desc && (desc->flags & (pjlALIGN_ON_START | pjlALIGN_WITH_SPEED)))
        Align();
    // Sent after the point's Init succeeded, so the shooter does not hear of a launch that failed.
    if (IsLivePjl(launch->shooter))
        iaSendMessage(launch->shooter, kBaseMsgProjectileLaunched, reinterpret_cast<intptr_t>(this), this);

    // A time to target overrides the class's lifetime. An aimed shot also fixes its end point on a
    // straight line: origin x 0, velocity 20 along x and time 1.5 give x 30. Acceleration plays no
    // part in it.
    if (launch->timeToTarget > kPjlTiny) {
        m_lifeTime = launch->timeToTarget;
        if (m_launchFlags & pjlLAUNCH_AIMED)
            m_target = launch->origin + launch->velocity * m_lifeTime;
    } else {
        // A lifetime of zero or less means no timeout, because Update only tests positive ones.
        m_lifeTime = desc ? desc->timeLife : -1.0f;
    }
    return true;
}

// The order matters: the point moves first, then the distance rules use the length of that step,
// and only then the lifetime, the collision count and the fly-by are judged. Each later stage
// checks IsEnded, as a hit in the step may have finished the flight.
void pjlBASE::Update()
{
    const float dt = gsFRAME_STATE::GetFrameTime();
    // The termination phase: an ended projectile no longer moves and only waits out "timeTerm"
    // before it is removed.
    if (m_termTimer > 0.0f) {
        m_termTimer -= dt;
        if (m_termTimer <= 0.0f)
            RemoveNow();
        return;
    }
    physPOINT_MOVER* mover = GetMover();
    if (!mover || IsEnded()) {
        physPOINT::Update();
        return;
    }
    const pjlBASE_DESC* desc = PjlDesc();
    // Copied before the step, since the arc test needs the velocity from both sides of it.
    const m3dV before = mover->GetVelocity();
    physPOINT::Update();
    // A hit may have ended and removed the projectile.
    mover = GetMover();
    if (!mover || (GetFlags() & (iaFLAG_TERMINATING | iaFLAG_DEAD)))
        return;
    const m3dV& acceleration = mover->GetAcceleration();
    // Fires in the step where the motion along the acceleration turns from against to with it.
    // With acceleration -10 in y and a vertical speed going from 0.1 to -0.2, the products are -1
    // and 2, so the event is sent. Without acceleration both are 0 and it is not.
    if (m3dV::Dot(before, acceleration) <= 0.0f && m3dV::Dot(mover->GetVelocity(), acceleration) > 0.0f)
        FireFsmEvent(dsSTRID("PJL_INCOMING"));

    const float step = GetLastDistance();
    if (mover->GetFlags() & physPOINT_NO_SWEEP) {
        // Counted in whole steps: with "distNoCdt" 5 and 2 m per step the rest goes 3, 1, -1, so
        // the sweep returns after the third step, at 6 m.
        m_distNoCdtLeft -= step;
        if (m_distNoCdtLeft < 0.0f) {
            m_distNoCdtLeft = 0.0f;
            mover->SetFlags(mover->GetFlags() & ~physPOINT_NO_SWEEP);
        }
    }
    // Includes the step just flown: 1.5 m before and a step of 0.6 m make 2.1, enough to clear the
    // shooter's entries from the filter. Dropping m_shooterIgnored keeps the search from running
    // again.
    if (m_shooterIgnored && m_distTravelled + step >= pjlSHOOTER_SAFE_DISTANCE) {
        if (auto* filter = dynamic_cast<physPOINT_FILTER*>(mover->GetFilter()))
            for (dsWEAK_REF<entENTITY>& entry : filter->ignored)
                if (entry.Get() && entry.Get() == m_shooter.Get())
                    entry.Release();
        m_shooterIgnored = false;
    }
    // Added only after the point's update, so a hit handled during the step sees the distance
    // without that step; Hit adds GetLastDistance itself.
    m_distTravelled += step;
    if (desc && (desc->flags & pjlALIGN_WITH_SPEED) && !IsEnded())
        Align();

    if (!IsEnded() && m_lifeTime > 0.0f && mover->GetElapsedTime() >= m_lifeTime) {
        if ((desc && (desc->flags & pjlEXPLODE_ON_TIMEOUT)) || (m_launchFlags & pjlLAUNCH_AIMED)) {
            // An aimed shot bursts at the point computed at launch, even if the mover's position
            // differs from it.
            const cdtRESULT here = HereResultAt((m_launchFlags & pjlLAUNCH_AIMED) ? m_target : mover->GetPosition());
            Explode(&here);
        }
        // Needed where Explode did not run or did not stop the projectile; if Hit already ended
        // it, this returns at once.
        End();
        return;
    }
    // With "cdtMax" 3 the third collision ends the flight. After Explode the extra count alone
    // reaches the limit, and a value of 0 or less turns the test off.
    if (!IsEnded() && desc && desc->cdtMax > 0 && mover->GetHitCount() + m_extraCollisions >= desc->cdtMax) {
        FireFsmEvent(dsSTRID("HIT"));
        End();
        return;
    }
    // Fly-by: the players near the projectile, not for a local player's own
    // shots.
    if (IsEnded() || !desc || std::fabs(desc->flybyProb) < kPjlTiny || sysIsLocalPlayer(GetShooter()))
        return;
    const m3dV position = mover->GetPosition();
    const gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        objINSTANCE* instance = player ? entInstanceOf(player->entity) : nullptr;
        if (!instance)
            continue;
        m3dV listener;
        instance->GetPos(listener);
        if ((listener - position).Length() > desc->flybyRange)
            continue;
        // Each player in range gets a roll, and the first success ends the loop, so a frame sends
        // at most one event. With probability 0.3 and two players in range the chance is 1 - 0.7 x
        // 0.7 = 0.51.
        if (m3dGlobalRand().NextFloat() <= desc->flybyProb) {
            FireFsmEvent(dsSTRID("FLY_BY"));
            break;
        }
    }
}

void pjlBASE::OnHit(const cdtRESULT& hit) { Hit(&hit); }

// A v shorter than 1e-6 does nothing, and a projectile at rest stays at rest because the old speed
// is reapplied.
void pjlBASE::Steer(const m3dV& v)
{
    physPOINT_MOVER* mover = GetMover();
    const float strength = v.Length();
    if (!mover || strength < kPjlTiny)
        return;
    const float dt = gsFRAME_STATE::GetFrameTime();
    const m3dV velocity = mover->GetVelocity();
    const float speed = velocity.Length();
    m3dV toward = v * (1.0f / strength);
    // The velocity turns toward v at a rate that grows with |v|, keeping
    // its speed.
    const float blend = std::clamp(3.0f * strength * dt, 0.0f, 1.0f);
    m3dV direction = speed > kPjlTiny ? velocity * (1.0f / speed) : toward;
    direction = direction + (toward - direction) * blend;
    // Opposite directions blended half and half cancel out; the velocity is then left as it was.
    if (!direction.Normalize())
        return;
    mover->SetVelocity(direction * speed);
    const pjlBASE_DESC* desc = PjlDesc();
    if (desc && (desc->flags & (pjlALIGN_ON_START | pjlALIGN_WITH_SPEED)))
        Align();
}

// Runs in a fixed order: filter, count, glass effect, pass or bounce, damage, notice to the
// shooter, and last the stop. The notice goes out even when no damage was dealt, as for an aimed
// shot or a display copy.
void pjlBASE::Hit(const cdtRESULT* r)
{
    physPOINT_MOVER* mover = GetMover();
    const cdtRESULT here = HereResultAt(mover ? mover->GetPosition() : m3dV{0.0f, 0.0f, 0.0f});
    const cdtRESULT& result = r ? *r : here;
    // Projectiles of one shooter ignore each other, so the rounds of a salvo are not spent on
    // their neighbours. Such a contact is not counted either.
    if (const auto* other = dynamic_cast<const pjlBASE*>(EntityOfPjlHit(result)))
        if (other->GetShooter() && other->GetShooter() == GetShooter())
            return;
    if (IsEnded())
        return;
    ++m_hitCount;
    ImpactEffect(result);
    const bool water = StopsInWater(result);
    bool stops = false;
    // A surface that lets the point through is not tried for a ricochet; there only water under
    // "isNoFlyThroughWater" stops the flight. Any other surface stops it unless the bounce
    // succeeds.
    if (IsPassMaterial(result))
        stops = water;
    else
        stops = !Ricochet(result);

    const pjlBASE_DESC* desc = PjlDesc();
    dspPARAMS params;
    bool dealt = false;
    // This condition also covers the script event: without a dispatcher, or with damage switched
    // off, the script's "OnHit" is not called.
    if (!(m_launchFlags & pjlLAUNCH_AIMED) && !(m_state & pjlSTATE_NO_DAMAGE) && m_dispatch && mover) {
        const sslOBJ_REF object = GetSslObj();
        if (object)
            if (const int index = object.GetClass().FindMember(dsSTRID("OnHit")); index >= 0)
                object.HandleEvent(index, 0, nullptr);
        params.sender.Set(this);
        params.shooter.Set(GetShooter());
        if (const wpnWEAPON* weapon = wpnFindWeapon(GetSender())) {
            params.typeGun = weapon->GetTypeName();
            params.typeToolGun = weapon->GetToolType();
        }
        // The sender is held weakly and may be gone, or may be a projectile and not a weapon; the
        // type stored at launch then fills in.
        if (params.typeGun.IsEmpty())
            params.typeGun = m_typeGun;
        m3dV normal{0.0f, 1.0f, 0.0f};
        result.GetNormal(normal);
        // Starts 0.01 off the surface along its normal, or straight up when the result has none.
        params.origin = result.point + normal * 0.01f;
        params.direction = mover->GetVelocity();
        params.direction.NormalizeOrUp();
        const float full = desc ? desc->distFullDamage : 0.0f;
        const float none = desc ? desc->distNoDamage : 0.0f;
        // m_distTravelled lacks the current step, hence the addition. For a scale of 1, full
        // damage to 10 and none from 30, a hit at 20 gives 0.5, and stopping in water halves that
        // to 0.25.
        params.dmgScale = m_dmgScale * pjlDistanceFactor(m_distTravelled + GetLastDistance(), full, none);
        if (water)
            params.dmgScale *= 0.5f;
        params.SetFromResult(result);
        m_dispatch->ApplyDamage(params);
        dealt = true;
    }
    if (entENTITY* shooter = GetShooter(); HearsNotices(shooter)) {
        // Lives on the stack; a receiver that wants to keep the hit must copy it before returning.
        pjlHIT_NOTICE notice{result, m_distTravelled};
        iaSendMessage(shooter, pjlMSG_HIT, reinterpret_cast<intptr_t>(&notice), this);
    }
    if (stops) {
        // Called before End, while the projectile is not yet marked as ended and its mover has not
        // been stopped.
        OnCollide(result.point, dealt ? &params : nullptr);
        FireFsmEvent(dsSTRID("HIT"));
        End();
    }
}

void pjlBASE::OnCollide(const m3dV&, const dspPARAMS*) {}

void pjlBASE::TerminateAt(const m3dV& position)
{
    if (IsEnded())
        return;
    if (physPOINT_MOVER* mover = GetMover()) {
        // Only the translation row is replaced, so the projectile keeps its orientation.
        m3dMATR matrix = mover->GetMatrix();
        matrix.m[3][0] = position.x;
        matrix.m[3][1] = position.y;
        matrix.m[3][2] = position.z;
        mover->SetMatrix(matrix);
    }
    End();
}

void pjlBASE::Explode(const cdtRESULT* r)
{
    if (IsEnded())
        return;
    Hit(r);
    const pjlBASE_DESC* desc = PjlDesc();
    // Matters when Hit let the projectile pass or bounce: the spent count makes the next Update
    // end it. Without a positive "cdtMax" nothing is added.
    if (desc && desc->cdtMax > 0)
        m_extraCollisions += desc->cdtMax;
}

// Water passes here even when the class forbids flying through it; Hit asks StopsInWater
// separately for that.
bool pjlBASE::IsPassMaterial(const cdtRESULT& r) const
{
    const pjlBASE_DESC* desc = PjlDesc();
    const bool glass = IsGlassHit(r);
    if (glass && desc && (desc->flags & pjlNO_FLY_THROUGH_GLASS))
        return false;
    // The point lets glass and water through; anything else stops it.
    return glass || IsWaterHit(r);
}

bool pjlBASE::StopsInWater(const cdtRESULT& r) const
{
    const pjlBASE_DESC* desc = PjlDesc();
    return desc && (desc->flags & pjlNO_FLY_THROUGH_WATER) && IsWaterHit(r);
}

void pjlBASE::ImpactEffect(const cdtRESULT& r)
{
    if (!m_dispatch || !IsGlassHit(r))
        return;
    m3dV normal;
    const m3dV* facing = nullptr;
    // Without a normal the effect is still played, with a null facing.
    if (r.GetNormal(normal))
        facing = &normal;
    dspPlayEndEffect(*m_dispatch, this, r, facing);
}

// Returns true only after the mover has been given its new course; on false the velocity is
// untouched and Hit stops the projectile.
bool pjlBASE::Ricochet(const cdtRESULT& r)
{
    physPOINT_MOVER* mover = GetMover();
    m3dV n;
    if (!mover || !r.GetNormal(n))
        return false;
    const pjlBASE_DESC* desc = PjlDesc();
    const float material = gRicochetLookup ? gRicochetLookup(r) : 0.0f;
    // The two chances multiply: a material of 0.5 and a class value of 0.4 give 0.2. Without a
    // lookup the product is 0 and no bounce happens.
    const float chance = material * (desc ? desc->ricochetProbability : 1.0f);
    if (m3dGlobalRand().NextFloat() >= chance)
        return false;
    const m3dV v = mover->GetVelocity();
    const m3dV a = mover->GetAcceleration();
    const m3dV d = pjlRicochetDirection(v, n, desc ? desc->ricochetDirRand : 0.0f);
    mover->SetVelocity(d * v.Length());
    // The acceleration is turned as well, with its length kept, so after a bounce it acts along
    // the new direction.
    mover->SetAcceleration(d * a.Length());
    return true;
}

void pjlBASE::End()
{
    if (IsEnded())
        return;
    // Set before anything else, so a second call, for instance from Update after Explode, finds
    // the bit and returns.
    m_state |= pjlSTATE_ENDED;
    if (physPOINT_MOVER* mover = GetMover())
        mover->Stop();
    const pjlBASE_DESC* desc = PjlDesc();
    if (desc && desc->isHideOnTerm)
        Hide();
    const float term = desc ? desc->timeTerm : -1.0f;
    // A "timeTerm" of -1 removes it here; a positive one leaves it in place, stopped, until Update
    // has counted the time down.
    if (term <= kPjlTiny)
        RemoveNow();
    else
        m_termTimer = term;
}

void pjlBASE::RemoveNow()
{
    // At once: the manager terminates it now (its mover goes) and frees it
    // at the next purge.
    iaMANAGER::Get().RemoveObject(this, nullptr);
}

void pjlBASE::FireFsmEvent(dsSTRID event)
{
    // An entity without an "fsm" property drops the event silently.
    if (auto* fsm = dynamic_cast<propFSM*>(propFindFsm(GetContainer())))
        fsm->SendEvent(event, nullptr);
}

void pjlBASE::Align()
{
    physPOINT_MOVER* mover = GetMover();
    objINSTANCE* instance = GetInstance();
    if (!mover || !instance)
        return;
    m3dV forward = mover->GetVelocity();
    // A projectile at rest has no direction to face and keeps its last orientation.
    if (!forward.Normalize())
        return;
    m3dMATR matrix;
    matrix.SetDirUp(mover->GetPosition(), forward);
    // Both are written, so that the visible instance agrees with the mover within the same frame.
    mover->SetMatrix(matrix);
    instance->SetMatrix(matrix);
}

// --- helpers ----------------------------------------------------------------

float pjlDistanceFactor(float distance, float full, float none)
{
    if (!(full > kPjlTiny && none > kPjlTiny))
        return 1.0f;
    if (distance <= full)
        return 1.0f;
    // Testing none <= full here also keeps the division below from a zero divisor. With full 30
    // and none 10, the factor falls straight from 1 to 0 past 30.
    if (distance >= none || none <= full)
        return 0.0f;
    // With full 10 and none 30, a distance of 15 gives 1 - 5/20 = 0.75.
    return 1.0f - (distance - full) / (none - full);
}

m3dV pjlRicochetDirection(const m3dV& v, const m3dV& n, float dirRand)
{
    // Mirrors v about the surface: (1, -1, 0) off a normal of (0, 1, 0) has the dot product -1 and
    // becomes (1, 1, 0). A zero velocity has no mirror direction, and the normal is returned.
    m3dV d = v - n * (2.0f * m3dV::Dot(v, n));
    if (!d.Normalize())
        return n;
    const float grazing = 90.0f - m3dV::AngleUnitDeg(n, d);
    // The grazing angle caps the cone so the spread cannot turn the shot into the surface. At 45
    // degrees, dirRand 0.2 gives 18 degrees, while dirRand 1 asks for 90 and gets 45.
    const float spread = std::min(std::clamp(dirRand, 0.0f, 1.0f) * 90.0f, grazing);
    // Also catches a negative grazing angle, which arises when v already led away from the
    // surface.
    if (spread < kPjlTiny)
        return d;
    m3dV out;
    m3dGlobalRand().NextDirInCone(d, spread, out);
    return out;
}

void pjlSetRicochetLookup(pjlRICOCHET_LOOKUP lookup) { gRicochetLookup = lookup; }

bool pjlIsProjectile(const entENTITY* entity)
{
    // The mask is empty until the class is registered; until then no entity counts as a
    // projectile.
    if (!entity || pjlBASE_DESC::s_classMask.IsEmpty())
        return false;
    dsCLASS_MASK mask;
    entity->GetClassMask(mask);
    return mask.Includes(pjlBASE_DESC::s_classMask);
}

void pjlSetNoDamage(entENTITY* projectile)
{
    // Null and entities of other classes are ignored.
    if (auto* pjl = dynamic_cast<pjlBASE*>(projectile))
        pjl->SetNoDamage();
}

bool pjlRegister()
{
    // The parent class must exist before `pjl_base` can be registered under it.
    if (!physRegisterPoint())
        return false;
    pjlReplicatorInterface();
    // Blood is kept off the friends of whoever launched the projectile.
    eeSetLauncherLookup([](entENTITY* attacker) -> entENTITY* {
        auto* projectile = dynamic_cast<pjlBASE*>(attacker);
        return projectile ? projectile->GetShooter() : nullptr;
    });
    BRAND_KIND* brand = iaGetActorBrand();
    // Looked up first so that a repeated call does not register the class twice.
    if (!brand->FindDesc("pjl_base"))
        BrandRegisterKindClass(brand, "pjl_base", "phys_point", &BrandCreateDesc<pjlBASE_DESC>,
                               &BrandCopyDesc<pjlBASE_DESC>, &iaCreateActorObject<pjlBASE>, pjlBASE_DESC::s_classMask,
                               &physPOINT_DESC::s_classMask);
    // The replicator is registered only once `pjl_base` is known to exist.
    return brand->FindDesc("pjl_base") != nullptr && pjlRegisterReplicator();
}
