/*
 * Runs the life of a blob: it grows in, reacts to its speed while active, then explodes, shrinks
 * and is terminated. Update drives the states; StartScaleAnimation enters growing or shrinking,
 * and UpdateScaleAnimation leaves them. An explosion has two halves: TryExplode, on the hosting
 * machine, raises a record, and Explode carries a record out with damage, children and the shrink.
 * Changes to the physics body go through BlobDefer, which postpones them while the world steps.
 * The generation number passes from parent to child, one higher each time, and limits further
 * splitting.
 */
#include "game/fx/sfx_blob.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <utility>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/anim/prop_anim_mng.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/prop_fireable.h"
#include "engine/damage/dsp_params.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_part.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/phys/phys_body.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/sfx_blob_expl.h"
#include "game/gravity/dro_prop_gravity_base.h"

dsCLASS_MASK droSFX_BLOB::s_classMask;

namespace {

constexpr float kBlobThirdOfSum = 0.33333334f;
constexpr float kBlobSmallScale = 0.01f;
// A squared length, compared with LengthSq: it stands for a length of 1e-6, for gravity and for a
// child's impulse alike.
constexpr float kBlobWeightlessSq = 1e-12f;
constexpr float kBlobEmitterOff = 0.1f;
constexpr float kBlobMaxLinearSpeed = 25.0f;
constexpr float kBlobMaxAngularSpeed = 0.01f;
// Init sets one of these two bits on the body's link, depending on isFromBarrel; Update clears
// both when bodyReleaseTimer runs out.
constexpr uint8_t kBlobFromBarrelBit = 0x1;
constexpr uint8_t kBlobNoCharacterBit = 0x4;
constexpr uint32_t kBlobObjBullet = 0x20;
constexpr uint32_t kBlobObjForceDamage = 0x40;
constexpr uint32_t kBlobObjEffect = 0x800;
constexpr uint32_t kBlobBodyKeyframed = 0x2000;

// --- deferred physics actions ----------------------------------------------------------

using BLOB_ACTION_FN = std::function<void(droSFX_BLOB&)>;

// Runs for a blob after the physics step; nothing once the blob died.
class BLOB_BODY_ACTION final : public physBODY_CALLBACK {
public:
    BLOB_BODY_ACTION(droSFX_BLOB& blob, BLOB_ACTION_FN fn) : m_fn(std::move(fn)) { m_blob.Set(&blob); }
    void Run(physBODY&) override
    {
        if (droSFX_BLOB* blob = m_blob.Get())
            m_fn(*blob);
    }

private:
    // Weak, so a queued action neither keeps the blob alive nor reaches one that is gone.
    dsWEAK_REF<droSFX_BLOB> m_blob;
    BLOB_ACTION_FN m_fn;
};

// At once while no physics step runs; else after it (on the blob's body;
// a blob without one while the world steps has it at once, as nothing of
// the world is touched then).
void BlobDefer(droSFX_BLOB& blob, BLOB_ACTION_FN fn)
{
    // The action may run after the caller has returned, so a lambda passed here must capture by
    // value and take the blob from its parameter.
    physSYSTEM* physics = physGetSystem();
    physBODY* body = blob.RigidBody();
    if (physics && body && physics->IsStepping()) {
        physics->RegisterBodyCallback(body, new BLOB_BODY_ACTION(blob, std::move(fn)));
        return;
    }
    fn(blob);
}

// The world origin when the entity has no instance.
m3dV BlobPosition(const entENTITY& entity)
{
    m3dV at{0.0f, 0.0f, 0.0f};
    if (objINSTANCE* instance = entity.GetInstance())
        instance->GetPos(at);
    return at;
}

float BlobCurve(const dsREF_COUNT_PTR<m3dSPL_LINEAR1D>& curve, float x, float def)
{
    // The default also replaces a result that is not finite, so the clamps in ApplySpeedAt work on
    // real numbers.
    if (!curve)
        return def;
    const float y = curve->Evaluate(x);
    return std::isfinite(y) ? y : def;
}

// The scale of an effect for a blob of mean scale `scale`.
float BlobEffectScale(const droSFX_BLOB_DESC& keys, float scale)
{
    // Divides out the class's own Y scale and effect scale. With an instance scale of 2 and an
    // effect scale of 1.5 the base is 3, so a blob of mean scale 1.5 gets 0.5. A base close to
    // zero is not divided by, and the scale is returned as it came.
    const float base = keys.GetScaleInst()[1] * keys.GetScaleEffect();
    return std::fabs(base) > 1e-6f ? scale / base : scale;
}

// The gravity vector the blob's split reads (see the header).
m3dV BlobGravity(const droSFX_BLOB& blob)
{
    const m3dV down{0.0f, -1.0f, 0.0f};
    propGRAVITY* gravity = droFindGravityProperty(&blob);
    gravBODY* body = gravity ? gravity->GetBody0() : nullptr;
    // A blob without a gravity body counts as heavy: the default has length 1, far above the
    // weightless limit, so ChildSpawnCount gives it no children.
    if (!body || body->GetGravityMagnitude() < 0.0f)
        return down;
    return body->GetGravityVector();
}

void BlobObjectFlags(m3dOBJECT* object, bool isInvisible, bool forceDamage)
{
    if (!object)
        return;
    uint32_t& word = object->flags64[0];
    // The bullet and effect bits are set opposite to each other, while the force damage bit
    // follows its own argument. A word of 0x20 becomes 0x840 with both arguments true, and 0x20
    // again with both false.
    word = isInvisible ? (word & ~kBlobObjBullet) : (word | kBlobObjBullet);
    word = forceDamage ? (word | kBlobObjForceDamage) : (word & ~kBlobObjForceDamage);
    word = isInvisible ? (word | kBlobObjEffect) : (word & ~kBlobObjEffect);
    // The whole tree below the object gets the same bits, so child nodes do not answer differently
    // from the root.
    for (m3dOBJECT* child = object->firstChild; child; child = object->NextChild(child))
        BlobObjectFlags(child, isInvisible, forceDamage);
}

// --- the script methods ----------------------------------------------------------------

droSFX_BLOB* BlobOf(const sslOBJ_REF& self)
{
    void* native = self.IsNull() ? nullptr : self.GetNative();
    // A void pointer carries no type for dynamic_cast to check, so it is first turned back into
    // the actor base; a script object of another actor class then yields null.
    return native ? dynamic_cast<droSFX_BLOB*>(static_cast<iaIACTOR*>(native)) : nullptr;
}

void BlobSetBulletInvisible(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // Without arguments the call does nothing; with one, forceDamage is taken as false.
    if (droSFX_BLOB* blob = BlobOf(self); blob && count >= 1)
        blob->SetBulletInvisible(iaArgBool(count, arguments, 0, false), iaArgBool(count, arguments, 1, false));
}

void BlobEnableDamageExpl(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (droSFX_BLOB* blob = BlobOf(self); blob && count >= 1)
        blob->EnableDamageExpl(iaArgBool(count, arguments, 0, true));
}

void BlobEnableSpawn(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (droSFX_BLOB* blob = BlobOf(self))
        blob->EnableSpawn();
}

void BlobIsBlobHost(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const droSFX_BLOB* blob = BlobOf(self);
    // The caller may pass no result slot, and an object that is not a blob answers false.
    if (result)
        *result = dsDATA::FromBool(blob && blob->IsBlobHost());
}

void FillBlobNatives(sslNATIVE_LIST& list)
{
    // The offset names the method's slot in droBLOB_SCRIPT_INDICES. RegisterScriptMethods passes
    // scriptIndices as the base for these offsets, so list and struct have to change together.
    sslAddNative(list, &BlobSetBulletInvisible, &BlobSetBulletInvisible,
                 offsetof(droBLOB_SCRIPT_INDICES, setBulletInvisible),
                 "SetBulletInvisible(isInvisible : bool, forceDamage : bool = false)");
    sslAddNative(list, &BlobEnableDamageExpl, &BlobEnableDamageExpl, offsetof(droBLOB_SCRIPT_INDICES, enableDamageExpl),
                 "EnableDamageExpl(isEnable    : bool)");
    sslAddNative(list, &BlobEnableSpawn, &BlobEnableSpawn, offsetof(droBLOB_SCRIPT_INDICES, enableSpawn),
                 "EnableSpawn()");
    sslAddNative(list, &BlobIsBlobHost, &BlobIsBlobHost, offsetof(droBLOB_SCRIPT_INDICES, isBlobHost),
                 "IsBlobHost() : bool");
}

// Constant initialisation makes the list ready before any code runs, whatever the order of static
// constructors.
constinit sslNATIVE_LIST gBlobNatives{&FillBlobNatives};

}   // namespace

// --- droSFX_BLOB_DESC ----------------------------------------------------------------------

bool droSFX_BLOB_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    section.GetFloat("time_to_spawn", timeToSpawn);
    section.GetFloat("time_to_despawn", timeToDespawn);
    section.GetFloat("child_scale_initial", childScaleInitial);
    section.GetInt("child_max_generation", childMaxGeneration);
    section.GetInt("child_spawn_count", childSpawnCount);
    // The value is reported first and replaced after, so the message shows what the section held.
    if (childSpawnCount < 0) {
        std::fprintf(stderr, "sfx_blob: %s: child_spawn_count %d below 0; taken as 0\n", context ? context : "",
                     childSpawnCount);
        childSpawnCount = 0;
    }
    section.GetFloat("child_spawn_count_coef", childSpawnCountCoef);
    // Written as a negated comparison so that NaN is caught too. MaxChildSpawnCount divides by a
    // power of this value, which therefore has to be finite and above 0.
    if (!(childSpawnCountCoef > 0.0f) || !std::isfinite(childSpawnCountCoef)) {
        std::fprintf(stderr, "sfx_blob: %s: child_spawn_count_coef %g not above 0; taken as 1\n",
                     context ? context : "", double(childSpawnCountCoef));
        childSpawnCountCoef = 1.0f;
    }
    section.GetFloat("impulse.value", impulseValue);
    section.GetFloat("impulse.disp", impulseDisp);
    section.GetFloat("offset.value", offsetValue);
    section.GetFloat("offset.disp", offsetDisp);
    section.GetFloat("termDelay", termDelay);
    // GetBool works on an int, so the current value goes in as 0 or 1 and is taken back only when
    // the read succeeds.
    int flag = isInitialSpawn ? 1 : 0;
    if (section.GetBool("isInitialSpawn", flag))
        isInitialSpawn = flag != 0;
    flag = isFromBarrel ? 1 : 0;
    if (section.GetBool("isFromBarrel", flag))
        isFromBarrel = flag != 0;
    section.GetFloat("minimal_scale", minimalScale);
    section.GetSpline("speed_to_scale", speedToScale);
    section.GetSpline("speed_to_intencity", speedToIntencity);
    section.GetSpline("speed_to_anim", speedToAnim);
    nameChildClass = section.GetStringDef("name_child_class", nameChildClass);
    damageExpl.Read(section, "damageExpl");
    psARRAY names;
    // An array that is present replaces the list held so far instead of adding to it; without one
    // the old list stays.
    if (section.ReadArray("constSfx", names)) {
        constSfx.Clear();
        for (int i = 0; i < names.Count(); ++i) {
            const dsSTRING name = names.GetString(i, dsSTRING());
            if (!name.IsEmpty())
                constSfx.Push(dsSTRID(name.CStr()));
        }
    }
    return true;
}

bool droSFX_BLOB_DESC::RegisterScriptMethods()
{
    if (!entity::RegisterScriptMethods())
        return false;
    if (m_nativesBound)
        return true;
    // Set before the work starts, so a later call does not bind the methods a second time.
    m_nativesBound = 1;
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return false;
    return sslRegisterNativeList(gBlobNatives, &scriptIndices, sizeof scriptIndices, cls, true) != 0;
}

// --- droSFX_BLOB ---------------------------------------------------------------------------

droSFX_BLOB::droSFX_BLOB() = default;
droSFX_BLOB::~droSFX_BLOB() = default;

const droSFX_BLOB_DESC& droSFX_BLOB::Keys() const
{
    // Stands in when the descriptor is missing or of another class, so callers can use the
    // reference without a check.
    static const droSFX_BLOB_DESC defaults;
    const auto* keys = dynamic_cast<const droSFX_BLOB_DESC*>(GetDesc());
    return keys ? *keys : defaults;
}

physBODY* droSFX_BLOB::RigidBody()
{
    // The search runs once and a miss is remembered as well: a physics property added after the
    // first call is not found.
    if (!m_physSearched) {
        m_physSearched = true;
        propCONTAINER* container = GetContainer();
        m_phys.Set(container ? dynamic_cast<propPHYS*>(propFindPhys(container)) : nullptr);
    }
    const propPHYS* phys = m_phys.Get();
    return phys ? phys->GetMainBody() : nullptr;
}

float droSFX_BLOB::MeanScale() const
{
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return 1.0f;
    const m3dV s = instance->GetScale();
    // Scales of 1, 2 and 3 give 2. Without an instance the answer is 1, which leaves products
    // unchanged.
    return (s.x + s.y + s.z) * kBlobThirdOfSum;
}

void droSFX_BLOB::SetBlobScale(float scale)
{
    // All three axes get the same value, so a blob with uneven scales becomes even the first time
    // this runs.
    if (objINSTANCE* instance = GetInstance())
        instance->SetScale(scale, scale, scale, false);
}

bool droSFX_BLOB::IsBlobHost() const
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    if (!network.IsSessionRunning())
        return true;
    // An id of -1 means that this machine has none yet. It is ruled out explicitly, as it would
    // otherwise match a hostClientId that is still -1.
    const int32_t local = network.GetLocalClientId();
    return local != -1 && local == hostClientId;
}

bool droSFX_BLOB::Init(intptr_t data)
{
    // The machine whose event runs now hosts the blob; outside an event the
    // event host (or a machine without a session) takes it, the others wait
    // for the synchronised state or an adoption.
    hostClientId = droBlobEventClient();
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const int32_t local = network.GetLocalClientId();
    if (hostClientId == -1 && (!network.IsSessionRunning() || (local != -1 && network.GetHostClientId() == local)))
        hostClientId = local;
    droBlobListenOnThisMachine();
    if (!entENTITY::Init(data))
        return false;
    // Copied into a local because the lambda may run after the step. This part follows the base
    // Init, since BlobDefer calls RigidBody, whose one search would remember a miss.
    const bool fromBarrel = Keys().isFromBarrel;
    BlobDefer(*this, [fromBarrel](droSFX_BLOB& blob) {
        physBODY* body = blob.RigidBody();
        if (!body)
            return;
        body->SetMaxSpeeds(kBlobMaxLinearSpeed, kBlobMaxAngularSpeed);
        physSetBits(body->GetLink().flags, fromBarrel ? kBlobFromBarrelBit : kBlobNoCharacterBit);
        // Follows the flag change so that the collision filter is brought up to date with the new
        // bits.
        body->UpdateCollisionFilter();
    });
    return true;
}

void droSFX_BLOB::StartScaleAnimation(int32_t newState, float from, float to, float duration)
{
    state = newState;
    // A new animation starts its own clock, so time left over from an earlier one does not count.
    scaleTimer = 0.0f;
    scaleFrom = from;
    scaleTo = to;
    scaleDuration = duration;
    // The starting scale is applied at once instead of waiting for the next Update.
    SetBlobScale(from);
}

void droSFX_BLOB::Update()
{
    const droSFX_BLOB_DESC& keys = Keys();
    // The flag is set before the action is handed over, so it is queued once even if it has to
    // wait for the step. The rest of this frame's update, the base's included, is skipped.
    if (!initialSpawnQueued && keys.isInitialSpawn) {
        initialSpawnQueued = true;
        BlobDefer(*this, [](droSFX_BLOB& blob) {
            const droSFX_BLOB_DESC& own = blob.Keys();
            if (!own.isInitialSpawn)
                return;
            blob.generation = 1;
            // The target is worked out before the call shrinks the blob to 0.01. A blob of scale 2
            // with child_scale_initial 0.5 grows from 0.01 to 1.
            blob.StartScaleAnimation(droBLOB_GROWING, kBlobSmallScale, blob.MeanScale() * own.childScaleInitial,
                                     own.timeToSpawn);
        });
        return;
    }
    const float dt = gsFRAME_STATE::GetFrameTime();
    // The countdown stands still without a body. It acts once, in the frame where it reaches zero
    // or passes it, since the outer test fails from then on.
    if (bodyReleaseTimer > 0.0f && RigidBody()) {
        bodyReleaseTimer -= dt;
        if (bodyReleaseTimer <= 0.0f)
            BlobDefer(*this, [](droSFX_BLOB& blob) {
                if (physBODY* body = blob.RigidBody()) {
                    physClearBits(body->GetLink().flags, kBlobFromBarrelBit | kBlobNoCharacterBit);
                    body->UpdateCollisionFilter();
                }
            });
    }
    entENTITY::Update();
    if (state > droBLOB_FINISHED)
        UpdateScaleAnimation();
    // Tested after the animation step, so a blob that has just finished growing responds to its
    // speed in the same frame.
    if (state != droBLOB_ACTIVE)
        return;
    // Runs before the size check below, which therefore sees the scale already reduced in this
    // frame.
    ApplySpeedResponse();
    // A reason stays once set, so this block picks one and asks for the explosion a single time. A
    // blob that is both dead and too small counts as killed.
    if (explodeReason == droBLOB_REASON_NONE) {
        propCONTAINER* container = GetContainer();
        const auto* health = container ? dynamic_cast<const propFIREABLE*>(propFindFireable(container)) : nullptr;
        if (health && health->IsDead())
            explodeReason = droBLOB_REASON_KILLED;
        else if (MeanScale() < keys.minimalScale)
            explodeReason = droBLOB_REASON_TOO_SMALL;
        if (explodeReason != droBLOB_REASON_NONE)
            TryExplode();
    }
}

void droSFX_BLOB::UpdateScaleAnimation()
{
    scaleTimer += gsFRAME_STATE::GetFrameTime();
    if (scaleTimer < scaleDuration) {
        // Linear in time: from 0.01 to 1.01 over 2 seconds, the scale after 0.5 seconds is 0.26. A
        // duration of 0 does not reach this division, as the timer is not below it.
        SetBlobScale(scaleFrom + (scaleTo - scaleFrom) / scaleDuration * scaleTimer);
        return;
    }
    // The last interpolated scale stays.
    if (state == droBLOB_SHRINKING) {
        state = droBLOB_FINISHED;
        Hide();
        // The request is set before the call because TryExplode reads it to choose termination
        // over raising an explosion, and the test keeps that to one request.
        if (!terminateRequested) {
            terminateRequested = true;
            TryExplode();
        }
    } else {
        state = droBLOB_ACTIVE;
    }
}

void droSFX_BLOB::ApplySpeedResponse()
{
    physBODY* body = RigidBody();
    if (!body)
        return;
    m3dV velocity;
    body->GetLinearVelocity(velocity);
    // Only the length of the velocity counts; its direction plays no part in the response.
    ApplySpeedAt(velocity.Length());
}

void droSFX_BLOB::ApplySpeedAt(float speed)
{
    const droSFX_BLOB_DESC& keys = Keys();

    // The play rate never drops below normal or exceeds four times it: a curve value of 0.5 gives
    // 1, and 6 gives 4.
    const float rate = std::clamp(BlobCurve(keys.speedToAnim, speed, 1.0f), 1.0f, 4.0f);
    if (propCONTAINER* container = GetContainer())
        if (auto* anim = dynamic_cast<propANIM_MNG*>(propFindByMask(container, propANIM_MNG_DESC::s_classMask)))
            anim->SetPlayRateValue(rate);

    const float factor = std::clamp(BlobCurve(keys.speedToScale, speed, 1.0f), 0.0f, 1.0f);
    // The factor applies to the present scale, so it compounds over the frames: 0.9 takes a scale
    // of 1 to 0.9, then to 0.81. It is at most 1, so speed can only shrink the blob, until Update
    // finds it below minimal_scale.
    SetBlobScale(MeanScale() * factor);

    // Without a curve the intensity is 0, which turns off the emitters of effects not named in
    // constSfx.
    SetEmitterIntensity(std::max(BlobCurve(keys.speedToIntencity, speed, 0.0f), 0.0f));
}

void droSFX_BLOB::SetEmitterIntensity(float intensity)
{
    const auto* effects = dynamic_cast<const sfxENTITY_EFFECTS*>(GetEffects());
    if (!effects)
        return;
    const dsVECTOR<dsSTRID>& kept = Keys().constSfx;
    for (int32_t i = 0; i < effects->Count(); ++i) {
        auto* part = dynamic_cast<sfxPART*>(effects->At(i));
        if (!part)
            continue;
        const dsSTRID name = part->GetName();
        // Effects named in constSfx keep their own emission, also when Explode asks for intensity
        // 0.
        if (std::find(kept.begin(), kept.end(), name) != kept.end())
            continue;
        for (int32_t k = 0; k < part->GetRecordCount(); ++k) {
            partEMITTER* emitter = part->GetRecord(k);
            if (!emitter)
                continue;
            // An intensity of exactly 0.1 falls into the off branch.
            if (intensity > kBlobEmitterOff) {
                uint16_t flags = emitter->flags;
                flags = uint16_t(flags & ~partFLAG_PAUSED);
                const bool emitted = (flags & partFLAG_EMITTED) != 0;
                // The start mark is cleared and set again only for an emitter that has not emitted
                // yet, so one already running is not marked as new on each call.
                flags = uint16_t(flags & ~partFLAG_JUST_STARTED);
                if (!emitted)
                    flags = uint16_t(flags | partFLAG_JUST_STARTED);
                emitter->flags = uint16_t(flags | partFLAG_ACTIVE | partFLAG_COLLISIONS | partFLAG_REPOSITION);
                // The clock goes back to zero on each call, and ApplySpeedAt makes one every time
                // it runs, so the emitter's time does not build up while the blob is active.
                emitter->emitterTime = 0.0f;
                emitter->emissionRemainder = 0.0f;
                emitter->rate = intensity;
                // The curve is dropped in favour of the fixed rate, and switching the emitter off
                // later does not bring it back.
                emitter->rateCurve.reset();
            } else {
                // Only the active bit goes; the other flags and the last rate stay until the
                // emitter is switched on again.
                emitter->flags = uint16_t(emitter->flags & ~partFLAG_ACTIVE);
                emitter->emissionRemainder = 0.0f;
            }
        }
    }
}

void droSFX_BLOB::SetBulletInvisible(bool isInvisible, bool forceDamage)
{
    if (objINSTANCE* instance = GetInstance())
        BlobObjectFlags(instance->GetRootObject(), isInvisible, forceDamage);
}

int32_t droSFX_BLOB::ChildSpawnCount() const
{
    const droSFX_BLOB_DESC& keys = Keys();
    // With child_max_generation 3, generations 1 and 2 may split and generation 3 may not.
    if (!spawnEnabled || generation >= keys.childMaxGeneration)
        return 0;
    // Only a weightless blob has children: any gravity of about 1e-6 or more gives 0.
    if (BlobGravity(*this).LengthSq() >= kBlobWeightlessSq)
        return 0;
    return MaxChildSpawnCount();
}

int32_t droSFX_BLOB::MaxChildSpawnCount() const
{
    const droSFX_BLOB_DESC& keys = Keys();
    // Each generation divides the count once more. With 8 children and a coefficient of 2,
    // generations 1 to 4 get 8, 4, 2 and 1, and generation 5 gets 0 because 0.5 is cut off. A
    // generation below 1 counts as 1.
    const double divisor = std::pow(double(keys.childSpawnCountCoef), double(std::max(generation, 1) - 1));
    const double count = std::trunc(double(keys.childSpawnCount) / divisor);
    if (!(count > 0.0))
        return 0;
    // The cap is applied while the value is still a double, since converting one too large for an
    // int32_t is undefined. A coefficient below 1 makes the count grow with each generation.
    return count >= double(droBLOB_MAX_CHILDREN) ? droBLOB_MAX_CHILDREN : int32_t(count);
}

void droSFX_BLOB::TryExplode()
{
    if (!IsBlobHost())
        return;
    // Comes before the explosion branch, so a blob that has finished shrinking is ended and raises
    // no second record.
    if (terminateRequested) {
        if (osDebugOutputOn()) {
            char line[128];
            std::snprintf(line, sizeof line, "sfx_blob: %s terminates\n", GetName().CStr());
            osDebugPrint(line);
        }
        dsDATA delay = dsDATA::FromFloat(Keys().termDelay);
        // The script's terminate method goes first, with the delay as its argument; the native
        // call is used only when that one does not succeed.
        if (!iaCallScriptMethod(*this, iaMEMBER_TERMINATE, &delay, 1, nullptr).IsOk())
            Terminate(Keys().termDelay);
        return;
    }
    // Without a reason, or without a syncable entity on the blob, no record is raised.
    if (explodeReason <= droBLOB_REASON_NONE || !mpFindSyncableEntity(this))
        return;
    BLOB_EXPL record;
    record.explType = explodeReason == droBLOB_REASON_KILLED;
    // The count is settled here from this machine's generation and gravity. Explode uses the
    // number in the record and does not work it out again.
    record.spawns = ChildSpawnCount();
    droBlobRaiseExplosion(*this, record);
}

void droSFX_BLOB::Explode(const BLOB_EXPL& record)
{
    if (explodeReason < 0)
        return;
    explodeReason = droBLOB_REASON_EXPLODED;
    lastExplosion = record;
    // Limited again because the number comes from the record, not straight from
    // MaxChildSpawnCount.
    const int32_t spawns = std::clamp(record.spawns, 0, droBLOB_MAX_CHILDREN);
    if (osDebugOutputOn()) {
        char line[64];
        std::snprintf(line, sizeof line, "sfx_blob: blob explodes, %d children\n", int(spawns));
        osDebugPrint(line);
    }
    // Without children the blob stops emitting and is hidden at once, and the shrink below runs
    // unseen; with children it stays visible while it shrinks.
    if (spawns < 1) {
        SetEmitterIntensity(0.0f);
        Hide();
    } else {
        // Children spawned after the physics step still take the issuer.
        const int32_t issuer = droBlobEventClient();
        BlobDefer(*this, [spawns, issuer](droSFX_BLOB& blob) {
            const droBLOB_EVENT_SCOPE running(issuer);
            blob.SpawnChildren(spawns);
        });
    }
    DealExplosionDamage();
    // Starting at the present mean scale avoids a jump. When this animation ends,
    // UpdateScaleAnimation asks for the termination.
    StartScaleAnimation(droBLOB_SHRINKING, MeanScale(), kBlobSmallScale, Keys().timeToDespawn);
}

void droSFX_BLOB::DealExplosionDamage()
{
    const droSFX_BLOB_DESC& keys = Keys();
    if (keys.damageExpl.IsEmpty() || !damageExplEnabled)
        return;
    const propSYNCABLE_ENTITY* syncable = mpFindSyncableEntity(this);
    // Only the machine that hosts the syncable entity goes on, so other machines running Explode
    // deal no damage of their own.
    if (!syncable || !syncable->IsHostedHere())
        return;
    dspPARAMS params;
    params.origin = BlobPosition(*this);
    params.SetPoint(params.origin);
    params.sender.Set(this);
    // The entity connected as master of the blob's gravity property is passed as the shooter, and
    // the blob itself as the sender.
    if (propGRAVITY* gravity = droFindGravityProperty(this))
        params.shooter.Set(dynamic_cast<entENTITY*>(gravity->GetConnectedMaster()));
    params.dmgScale = BlobEffectScale(keys, MeanScale());
    // The dispatchers run as this machine's own damage.
    const bool replicated = apTestState(APP_APPLYING_HOST_STATE);
    // The state is lifted only for the dispatch and put back only if it was set. An early return
    // added between the two would leave it cleared.
    if (replicated)
        apClearState(APP_APPLYING_HOST_STATE);
    keys.damageExpl.DispatchAll(params);
    if (replicated)
        apSetState(APP_APPLYING_HOST_STATE);
}

void droSFX_BLOB::SpawnChildren(int32_t count)
{
    const droSFX_BLOB_DESC& keys = Keys();
    if (keys.nameChildClass.IsEmpty())
        return;
    objINSTANCE* instance = GetInstance();
    m3dMATR matrix;
    // Without an instance the children start around the world origin with upright axes.
    matrix.SetIdentity();
    if (instance)
        instance->GetMatrix(matrix);
    const m3dV p{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    m3dV up{matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
    // A zero-length axis cannot be normalised, so world up takes its place.
    if (!up.Normalize())
        up = m3dV{0.0f, 1.0f, 0.0f};
    // The parent's own reference keeps it while its children start.
    dsWEAK_REF<droSFX_BLOB> self;
    self.Set(this);
    // Tested on every round, since creating a child or running its script may end the parent.
    for (int32_t k = 0; k < count && self.Get(); ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "sfx_blob_child%d", int(k));
        entINST_PARAMS params;
        params.name = name;
        params.scale = m3dV{kBlobSmallScale, kBlobSmallScale, kBlobSmallScale};
        m3dRAND& random = m3dGlobalRand();
        m3dV d;
        random.NextDir(d);
        // The same direction serves impulse and offset, so with positive values a child appears
        // outside the centre and moves further outward.
        const m3dV impulse = d * (keys.impulseValue + random.NextFloatSym(keys.impulseDisp));
        const float offset = keys.offsetValue + random.NextFloatSym(keys.offsetDisp);
        params.matrix.SetDirUp(p + d * offset, up);
        entENTITY* created = entCreateEntity(objGetScene(), keys.nameChildClass.CStr(), nullptr, &params, 0);
        auto* child = dynamic_cast<droSFX_BLOB*>(created);
        // An entity of another class stays in the scene but gets no script call, inherited state
        // or impulse.
        if (!child)
            continue;
        // The script hears of its creation first; InheritFromParent comes after, so its generation
        // and scale win over what the script may have set.
        if (const sslOBJ_REF& script = child->GetSslObj();
            !script.IsNull() && script.HasFunc(dsSTRID("onManagedCreate"))) {
            dsVECTOR_PARAM_LIST list;
            list.SetValue(dsSTRID("clientId"), dsMakeIntData(droBlobEventClient()));
            dsDATA result;
            script.CallFuncByNameParams(dsSTRID("onManagedCreate"), list, &result);
        }
        InheritFromParent(*child, *this);
        // A negligible impulse is not applied, nor is one to a body with the keyframed bit.
        if (impulse.LengthSq() >= kBlobWeightlessSq)
            if (physBODY* body = child->RigidBody(); body && (body->GetFlags() & kBlobBodyKeyframed) == 0)
                body->ApplyLinearImpulse(impulse);
    }
}

void droSFX_BLOB::InheritFromParent(droSFX_BLOB& child, const droSFX_BLOB& parent)
{
    propGRAVITY* own = droFindGravityProperty(&child);
    propGRAVITY* theirs = droFindGravityProperty(&parent);
    if (own && theirs) {
        gravBODY* to = own->GetBody0();
        gravBODY* from = theirs->GetBody0();
        // Gravity is copied only between two different bodies; if either blob lacks one, the child
        // keeps its own gravity.
        if (to && from && to != from)
            to->CopyStateFrom(*from, true);
    }
    const droSFX_BLOB_DESC& keys = parent.Keys();
    // The size comes from the parent's keys and the growing time from the child's. A parent of
    // scale 2 with child_scale_initial 0.5 gives a child that grows to 1.
    const float target = parent.MeanScale() * keys.childScaleInitial;
    if (entEFFECTS* effects = child.GetEffects())
        effects->SetScaleAll(BlobEffectScale(keys, target));
    child.generation = parent.generation + 1;
    child.StartScaleAnimation(droBLOB_GROWING, kBlobSmallScale, target, child.Keys().timeToSpawn);
}

// --- registration --------------------------------------------------------------------------

bool droRegisterSfxBlob()
{
    BRAND_KIND* brand = iaGetActorBrand();
    // Without the actor brand there is nothing to register with, and that counts as success.
    if (!brand)
        return true;
    // The blob is registered under "entity", so that class has to be there first.
    if (!entRegisterEntityClasses())
        return false;
    // Runs on each call that gets this far, also when the blob class is already registered.
    droBlobInstallAdoption();
    if (!brand->FindDesc(droSFX_BLOB_CLASS))
        BrandRegisterKindClass(brand, droSFX_BLOB_CLASS, "entity", &BrandCreateDesc<droSFX_BLOB_DESC>,
                               &BrandCopyDesc<droSFX_BLOB_DESC>, &iaCreateActorObject<droSFX_BLOB>,
                               droSFX_BLOB::s_classMask, &entity::ClassMask());
    return brand->FindDesc(droSFX_BLOB_CLASS) != nullptr;
}
