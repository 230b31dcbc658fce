/*
 * Drives a lava stream entity from a weapon. The start and stop handlers only flip a flag; the
 * per-frame update acts on it, creating the stream, feeding it nozzle and direction, bending its
 * points and placing two sounds along it. A weak reference holds the stream, so one that has died
 * is replaced while shooting goes on. The attack class supplies speed and acceleration, read from
 * the stream's class and cached for the whole program, and the weapon computes its arc from them.
 */
#include "game/fx/dro_lavagun.h"

#include <cmath>
#include <cstdio>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_base.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_class_sounds.h"
#include "engine/sound/snd_sound_list.h"
#include "game/fx/dro_fx_path_lock.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/dro_grenade.h"

namespace {

constexpr float kLavaAxisEpsilon = 1e-6f;
constexpr float kLavaSpeedEpsilon = 1e-6f;
constexpr float kLavaDegrees = 57.29577951308232f;

// The report read from "sfx_lava": 0 not yet read, 1 read, 2 refused once.
struct LAVA_MOTION {
    int32_t state = 0;
    atkDISPATCH_INFO info;
};

LAVA_MOTION& LavaMotion()
{
    static LAVA_MOTION motion;
    return motion;
}

}   // namespace

// --- droATK_LAVAGUN -----------------------------------------------------------------

bool droATK_LAVAGUN::Attack(const atkSHOT_CONTEXT& context)
{
    (void)context;
    return true;
}

// Serves the cached report and reads the class on the first call only. A missing class returns
// false once and leaves `info` untouched; from then on the call returns true with a default
// report. Changed class values show only after droLavaGunForgetMotion.
bool droATK_LAVAGUN::GetDispatchInfo(atkDISPATCH_INFO& info)
{
    LAVA_MOTION& motion = LavaMotion();
    if (motion.state == 0) {
        BRAND_KIND* actors = iaGetActorBrand();
        const dsREF_PTR<dscDESC> desc =
            actors && actors->FindDesc(droLAVA_FLUSH_CLASS)
                ? actors->InitDescByName(droLAVA_FLUSH_CLASS, psSECTION(), "lava gun", nullptr)
                : dsREF_PTR<dscDESC>();
        const auto* lava = dynamic_cast<const droSFX_FLUSH_DESC*>(desc.Get());
        motion.info = atkDISPATCH_INFO();
        if (!lava) {
            // Refused once; empty from then on.
            motion.state = 2;
            return false;
        }
        motion.state = 1;
        motion.info.speed = (lava->pointsSpeedMin + lava->pointsSpeedMax) * 0.5f;
        // Limits of 10 and 20 give a speed of 15 and set the flag; limits of -5 and 5 average to 0
        // and leave it unset. Acceleration is flagged even when it is 0.
        if (std::fabs(motion.info.speed) >= kLavaSpeedEpsilon)
            motion.info.flags |= atkDISPATCH_INFO::HAS_SPEED;
        motion.info.acceleration = lava->pointsAccel;
        motion.info.flags |= atkDISPATCH_INFO::HAS_ACCELERATION;
    }
    info = motion.info;
    return true;
}

void droLavaGunForgetMotion() { LavaMotion() = LAVA_MOTION(); }

// --- droWPN_LAVAGUN_DESC -------------------------------------------------------------

void droWPN_LAVAGUN_DESC::ReadParams(const psSECTION& section, const char* context)
{
    wpnWEAPON_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    nameFlush = section.GetStringDef("nameFlush", nameFlush);
    alignFlush2Atk = section.GetBoolDef("alignFlush2Atk", alignFlush2Atk ? 1 : 0) != 0;
    alignFlush2AtkCoeff = section.GetFloatDef("alignFlush2AtkCoeff", alignFlush2AtkCoeff);
    float distMin = soundSourceDistMin;
    if (section.GetFloat("soundSourceDistMin", distMin)) {
        if (distMin < 0.0f || !std::isfinite(distMin))
            std::fprintf(stderr, "prop_wpn_lavagun: %s: soundSourceDistMin %g below 0; kept %g\n",
                         context ? context : "?", double(distMin), double(soundSourceDistMin));
        else
            soundSourceDistMin = distMin;
    }
    soundSourceName1 = section.GetStrIdDef("soundSourceName1", soundSourceName1);
    soundSourceName2 = section.GetStrIdDef("soundSourceName2", soundSourceName2);
}

dsCLASS_MASK& droWPN_LAVAGUN_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

// --- the stream's rules ------------------------------------------------------------

droLAVA_SOUND_PLAN droLavaGunSoundPlan(const dsVECTOR<droFLUSH_POINT>& points, float distMin)
{
    droLAVA_SOUND_PLAN plan;
    if (points.IsEmpty())
        return plan;
    plan.first = true;
    plan.firstAt = points[0].position;
    // The straight distance between the two ends, not the length along the stream. A single point
    // gives 0, so the second sound stays off for a limit of 0 or more. With ends 6 apart, a limit
    // of 5 and 7 points, the second sound goes to index 3.
    const float length = (points.Last().position - points[0].position).Length();
    if (length <= distMin)
        return plan;
    plan.second = true;
    plan.secondAt = points[points.Count() / 2].position;
    return plan;
}

m3dV droLavaGunCorrectAim(const m3dV& focus, const m3dV& direction, const m3dV& target)
{
    m3dV d = direction;
    if (!d.Normalize())
        return direction;
    m3dV t = target - focus;
    if (!t.Normalize())
        return d;
    m3dV axis = m3dV::Cross(t, d);
    // Both vectors are unit length, so the cross product's length is the sine of their angle. Near
    // 0 they are parallel or opposite, and in both cases the direction stands.
    if (axis.Length() <= kLavaAxisEpsilon)
        return d;
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, m3dV::Dot(t, d)));
    const float degrees = std::acos(cosine) * kLavaDegrees;
    // A cosine of 0.98 is about 11.5 degrees and takes the target's direction; 0.95 is about 18.2
    // and keeps the old one.
    return degrees < droLAVAGUN_AIM_CORRECTION_MAX ? t : d;
}

void droLavaGunAlignPoints(dsVECTOR<droFLUSH_POINT>& points, const m3dV& focus, const m3dV& velocity,
                           float acceleration, float coeff, droFLUSH_GRAVITY gravity)
{
    m3dV unitV = velocity;
    const bool hasV = unitV.Normalize();
    // Points run from oldest to newest. Written as i + 1, the test also ends the loop at once for
    // an empty or one-point stream.
    for (int32_t i = 0; i + 1 < points.Count(); ++i) {
        droFLUSH_POINT& point = points[i];
        const float t = point.age;
        m3dV g = gravity ? gravity(point.position) : m3dV{0.0f, 0.0f, 0.0f};
        // Only gravity's direction counts here; the strength comes from `acceleration`. Without
        // gravity, or without a callback, the arc becomes a straight line.
        if (!g.Normalize())
            g = m3dV{0.0f, 0.0f, 0.0f};
        const m3dV G = g * acceleration;
        // Where lava fired from the focus would be at this age. With velocity 10 along x, age 2
        // and acceleration 5 downward, that is 20 along x and 10 below the focus.
        const m3dV ideal = focus + velocity * t + G * (0.5f * t * t);
        const m3dV delta = (ideal - point.position) * coeff;
        // Sideways of the arc's plane the point keeps its place.
        m3dV n{0.0f, 0.0f, 0.0f};
        if (hasV && g.LengthSq() > 0.0f)
            n = m3dV::Cross(unitV, g);
        // For velocity along x and gravity along y, n lies along z and the z part of delta is
        // dropped. With either vector zero, n is zero too and the full pull applies.
        point.position += delta - n * m3dV::Dot(n, delta);
    }
}

// --- droWPN_LAVAGUN ---------------------------------------------------------------

const droWPN_LAVAGUN_DESC* droWPN_LAVAGUN::Keys() const
{
    return dynamic_cast<const droWPN_LAVAGUN_DESC*>(GetWeaponDesc());
}

bool droWPN_LAVAGUN::Init()
{
    // Keeps a repeated Init from binding the handler twice. The flag stays set even if the base
    // Init then fails, as the handler is bound by that time.
    if (!m_shootFlagsBound) {
        // Handlers run in binding order: this one sets the command's flags
        // before the weapon's own "shoot" fires and reports them.
        m_shootFlagsBound = true;
        static const dsSTRID shoot("shoot");
        Subscribe(shoot, &droWPN_LAVAGUN::OnShootFlags, this);
    }
    if (!wpnWEAPON::Init())
        return false;
    static const dsSTRID start("start_shoot");
    static const dsSTRID stop("stop_shoot");
    Subscribe(start, &droWPN_LAVAGUN::OnStartShoot, this);
    Subscribe(stop, &droWPN_LAVAGUN::OnStopShoot, this);
    return true;
}

void droWPN_LAVAGUN::OnShootFlags(void* self, void* data)
{
    auto* command = static_cast<wpnCMD_DATA*>(data);
    if (!command)
        return;
    command->flagA = 1;
    const entENTITY* item = static_cast<droWPN_LAVAGUN*>(self)->GetOwnerEntity();
    const objINSTANCE* instance = item ? item->GetInstance() : nullptr;
    // Only raised here: without such a node flagB keeps the value it came with.
    if (instance && instance->FindObject("last_shot"))
        command->flagB = 1;
}

void droWPN_LAVAGUN::OnStartShoot(void* self, void*) { static_cast<droWPN_LAVAGUN*>(self)->m_shooting = true; }

void droWPN_LAVAGUN::OnStopShoot(void* self, void*) { static_cast<droWPN_LAVAGUN*>(self)->m_shooting = false; }

void droWPN_LAVAGUN::Update()
{
    wpnWEAPON::Update();
    const droWPN_LAVAGUN_DESC* keys = Keys();
    if (!keys)
        return;
    // Created here and not in the command handler, so a stream that ended during shooting is made
    // anew. One still alive from an earlier burst is taken up again.
    if (m_shooting && !m_flush.Get()) {
        entINST_PARAMS params;
        entENTITY* made = keys->nameFlush.IsEmpty()
                              ? nullptr
                              : entCreateEntity(objGetScene(), keys->nameFlush.CStr(), nullptr, &params, 0);
        auto* flush = dynamic_cast<droSFX_FLUSH*>(made);
        // The name may belong to a class of another kind; that entity is ended at once, since
        // nothing would hold or feed it.
        if (made && !flush)
            made->Terminate(0.0f);
        if (flush) {
            m_flush.Set(flush);
            // Named after the gun, for the lines about its hits.
            if (entENTITY* item = GetOwnerEntity())
                flush->SetName(item->GetName() + " stream");
            flush->owner.Set(GetOwnerEntity());
            flush->holder.Set(dynamic_cast<entENTITY*>(GetHolder()));
        } else if (!m_reportedNoFlush) {
            m_reportedNoFlush = true;
            std::fprintf(stderr,
                         "prop_wpn_lavagun: flush class \"%s\" is no \"sfx_flush\" class; the lava gun fires nothing\n",
                         keys->nameFlush.CStr());
        }
    }
    // Runs after shooting stops too, so a stream still alive keeps its source and sounds. Feeding
    // comes first, so the sounds are placed on the points as bent in this update.
    if (droSFX_FLUSH* flush = GetFlush()) {
        FeedStream(*flush);
        PlaySounds(*flush);
    }
}

void droWPN_LAVAGUN::FeedStream(droSFX_FLUSH& flush)
{
    // Update has checked Keys() before calling; a new caller must do the same.
    const droWPN_LAVAGUN_DESC& keys = *Keys();
    m3dV focus{0.0f, 0.0f, 0.0f};
    m3dV direction{0.0f, 0.0f, 1.0f};
    GetFocus(0, focus, direction);
    const entHIT_INFO& target = GetTarget();
    if (target.IsValid())
        direction = droLavaGunCorrectAim(focus, direction, *target.GetPoint());
    else if (!direction.Normalize())
        direction = m3dV{0.0f, 0.0f, 1.0f};
    flush.SetSource(focus, direction, gsFRAME_STATE::GetFrameTime());
    flush.SetEmitting(m_shooting);
    if (!keys.alignFlush2Atk)
        return;
    atkDISPATCH_INFO motion;
    if (!GetAttackInfo(0, motion))
        motion = atkDISPATCH_INFO();
    const float speed = GetThrowSpeed() > 0.0f ? GetThrowSpeed() : motion.speed;
    std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
    droLavaGunAlignPoints(flush.Points(), focus, direction * speed, motion.acceleration, keys.alignFlush2AtkCoeff,
                          &droGrenadeGravityAt);
}

// The kept pointer can outlive its entry, so it is only compared by address, and the list's own
// entry is read. An entry that is stopping counts as not playing, which lets PlaySounds start a
// fresh one.
bool droWPN_LAVAGUN::IsPlaying(const sndSOUND_ENTRY* entry) const
{
    entENTITY* item = GetOwnerEntity();
    if (!entry || !item)
        return false;
    // The entry is ours while the item's list still holds it.
    for (const sndSOUND_ENTRY* at = item->GetSoundList().GetHead(); at; at = at->nextEntry)
        if (at == entry)
            return !at->IsStopping();
    return false;
}

void droWPN_LAVAGUN::PlaySounds(const droSFX_FLUSH& flush)
{
    const droWPN_LAVAGUN_DESC& keys = *Keys();
    entENTITY* item = GetOwnerEntity();
    if (!item)
        return;
    const droLAVA_SOUND_PLAN plan = droLavaGunSoundPlan(flush.Points(), keys.soundSourceDistMin);
    if (!plan.first) {
        StopSounds();
        return;
    }
    const auto place = [](sndSOUND_ENTRY* entry, const m3dV& at) {
        entry->position[0] = at.x;
        entry->position[1] = at.y;
        entry->position[2] = at.z;
        entry->positionFixed = true;
    };
    if (!IsPlaying(m_sound1) && !keys.soundSourceName1.IsEmpty() &&
        !(item->GetEntityFlags() & entFLAG_SOUND_DISABLED)) {
        sndPLAY_PARAMS params;
        m_sound1 = item->PlaySoundEx(keys.soundSourceName1, &params, nullptr, true);
    }
    if (IsPlaying(m_sound1))
        place(m_sound1, plan.firstAt);
    if (!plan.second) {
        if (!keys.soundSourceName2.IsEmpty())
            item->StopSound(keys.soundSourceName2);
        m_sound2 = nullptr;
        return;
    }
    if (!IsPlaying(m_sound2) && !keys.soundSourceName2.IsEmpty()) {
        sndPLAY_PARAMS params;
        m_sound2 = item->PlaySoundEx(keys.soundSourceName2, &params, nullptr, true);
    }
    if (IsPlaying(m_sound2))
        place(m_sound2, plan.secondAt);
}

void droWPN_LAVAGUN::StopSounds()
{
    const droWPN_LAVAGUN_DESC* keys = Keys();
    // Term can get here without Update's check, so a missing descriptor is allowed for; the
    // pointers are cleared either way.
    if (entENTITY* item = GetOwnerEntity(); item && keys) {
        if (!keys->soundSourceName1.IsEmpty())
            item->StopSound(keys->soundSourceName1);
        if (!keys->soundSourceName2.IsEmpty())
            item->StopSound(keys->soundSourceName2);
    }
    m_sound1 = nullptr;
    m_sound2 = nullptr;
}

void droWPN_LAVAGUN::Term()
{
    // The stream is released, not terminated, and the weapon drops its reference at once.
    // StopSounds needs the owner item and the descriptor, so it runs before the base Term.
    if (droSFX_FLUSH* flush = GetFlush())
        flush->Release();
    m_flush.Set(nullptr);
    StopSounds();
    wpnWEAPON::Term();
}

bool droRegisterLavaGun()
{
    // A missing registry skips its half and is no failure. Names already present are left as they
    // are, so a repeated call registers neither class twice.
    if (BRAND* attacks = atkGetAttackRegistry(); attacks && !attacks->FindDesc(droATK_LAVAGUN_CLASS)) {
        RegisterClass<droATK_LAVAGUN>(droATK_LAVAGUN_CLASS, "atk_base", attacks);
        if (!attacks->FindDesc(droATK_LAVAGUN_CLASS))
            return false;
    }
    if (BRAND_KIND* props = propGetBrand()) {
        if (!props->FindDesc("weapon"))
            wpnRegisterWeapon();
        if (props->FindDesc("weapon") && !props->FindDesc(droWPN_LAVAGUN_CLASS))
            RegisterKindClass<droWPN_LAVAGUN_DESC, droWPN_LAVAGUN>(droWPN_LAVAGUN_CLASS, "weapon", props,
                                                                   droWPN_LAVAGUN_DESC::ClassMask(),
                                                                   &propGetKindMask(propKIND_WEAPON));
        if (props->FindDesc("weapon") && !props->FindDesc(droWPN_LAVAGUN_CLASS))
            return false;
    }
    return true;
}
