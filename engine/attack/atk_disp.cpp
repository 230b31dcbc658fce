/*
 * Turns one attack shot into its outcome: an instant hit, a launched projectile or a thrown body,
 * and passes instant hits between machines. An instant hit is settled here first, then
 * dspSendRemote packs the dispatcher's name and the hit parameters; on the receiving side
 * dspReceiveRemote looks the dispatcher up by that name and calls ApplyRemote, which plays the end
 * effect alone. The two entity kinds instead fill a launch record on the stack and pass its
 * address to entCreateEntity as creation data. dspRegisterDispatchers must run before names can be
 * looked up, and it shares gQueue with dspUnregisterDispatchers, while the actor manager runs the
 * queue behind that pointer.
 */
#include "engine/attack/atk_disp.h"

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/atk_disp_sfx_entity.h"
#include "engine/attack/pjl_base.h"
#include "engine/attack/pjl_sync.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/damage/dsp_effect_queue.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_point_hash.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/obj/obj_scene.h"
#include "engine/physactor/phys_prop.h"
#include "engine/ps/ps_section.h"

namespace {

// Speeds, roll angles and aim distances below this count as zero; the test also keeps the
// time-to-target division away from a zero speed.
constexpr float kDispTiny = 1e-6f;
// Message to the sender: a projectile was launched (data: the entity).
constexpr int32_t kDispMsgProjectileLaunched = 1246;
// Message to the shooter: an object was thrown (data: a zero value).
constexpr int32_t kMsgObjectThrown = 1245;
// The record bytes of one hit: the name and the parameters fit well within.
constexpr uint32_t kRemoteRecordBytes = 512;

// Can outlive the queue it points to, since the manager may destroy that object by itself. Compare
// it with dspEFFECT_QUEUE::Instance() before dereferencing it.
dspEFFECT_QUEUE* gQueue = nullptr;

// Neither terminating, queued for termination nor dead.
bool IsLive(const iaOBJECT* object)
{
    // Null counts as not live, so a missing sender or shooter needs no separate test before a
    // message is sent.
    return object && (object->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD)) == 0;
}

// Position at the origin, forward along the direction flattened to the
// ground (world x when it has no ground part), up the world's.
m3dMATR CreationMatrix(const atkSHOT_CONTEXT& context)
{
    m3dMATR matrix;
    matrix.SetHeadingDir(context.origin, context.direction);
    return matrix;
}

// The position hashes of the direction pick the extra speed and
// acceleration, so every machine launches alike.
void LaunchVelocity(const m3dV& direction, float speed, float speedRnd, float accel, float accelRnd, m3dV& velocity,
                    m3dV& acceleration)
{
    // The two seeds give two independent picks from one direction. With speed 20, speedRnd 5 and
    // k1 0.4 the launch speed is 22. The direction is not normalized here, so its length scales
    // the velocity, and a positive accel pulls down the world's y axis.
    const float k1 = m3dPointHashFloat(direction, 1, 0.0f, 1.0f);
    const float k2 = m3dPointHashFloat(direction, 2, 0.0f, 1.0f);
    velocity = direction * (speed + k1 * speedRnd);
    acceleration = m3dV{0.0f, -(accel + k2 * accelRnd), 0.0f};
}

void ReadFloat(const psSECTION& section, const char* key, float& value) { section.GetFloat(key, value); }

// Reads through an int so that the bool changes only when the key was read; otherwise the member
// keeps its default.
void DispReadBool(const psSECTION& section, const char* key, bool& value)
{
    int read = 0;
    if (section.GetBool(key, read))
        value = read != 0;
}

dsSTRID ContextKey()
{
    // Built once, on the first call. The key contains this source file's name, so renaming the
    // file or moving this function changes the key, and machines built with different keys no
    // longer agree on the record. Write and Read must both use it.
    static const dsSTRID key = mp::PackerKey("DSP_CONTEXT::dspName", dsStrFromSourceFile(__FILE__).CStr());
    return key;
}

class DISPATCHER_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE&, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        // The result is dropped: a refused record simply has no effect on this machine.
        dspReceiveRemote(payload.record.Data(), uint32_t(payload.record.Count()));
    }
};

class DISPATCHER_INTERFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    DISPATCHER_INTERFACE() : mpSTATIC_SYNC_INTERFACE("atkDISPATCHER") {}
    void RegisterMessages() override
    {
        // Static because its address is handed to RegisterMessage and has to stay valid after this
        // method returns.
        static DISPATCHER_HANDLER handler;
        RegisterMessage(0, 2, &handler, 1, "MP_atkDISPATCHER");
    }
};

}   // namespace

// --- dsp_inst ---------------------------------------------------------------

namespace {

// How long a shot's tracer shows.
constexpr float kTracerSeconds = 0.2f;

}   // namespace

void dspINST::Dispatch(atkSHOT_CONTEXT& context)
{
    // A miss leaves before the tracer too, so it shows nothing and sends nothing.
    if (!context.aimResult.IsHit())
        return;
    // The weapon owner's tracer, when it has one, along the shot.
    sfxShowTracer(context.sender, context.origin, context.aimResult.point, kTracerSeconds);
    dspPARAMS params;
    params.sender.Set(context.sender);
    params.shooter.Set(context.shooter);
    // Without a weapon the two type fields keep their defaults, and the hit is still delivered.
    if (context.weapon) {
        params.typeGun = context.weapon->GetTypeName();
        params.typeToolGun = context.weapon->GetToolType();
    }
    params.origin = context.aimResult.point;
    params.direction = context.direction;
    params.dmgScale = context.scale;
    params.SetFromResult(context.aimResult);
    ApplyDamage(params);
    // The end effect is given the reversed shot direction, pointing from the hit back along the
    // shot; ApplyRemote does the same, so both sides show it with the same facing.
    const m3dV back = context.direction * -1.0f;
    dspPlayEndEffect(*this, params.sender.Get(), context.aimResult, &back);
    // Entity pointers mean nothing on another machine, so the network ids have to be filled in
    // before the parameters are written. ResolveNetIds in ApplyRemote is the other half.
    params.ComputeNetIds();
    dspSendRemote(*this, params);
}

void dspINST::ApplyRemote(dspPARAMS& params)
{
    // Must come first: the sender used for the effect below is found from the received network
    // ids.
    params.ResolveNetIds();
    // Rebuilt from the point and distance alone; everything else in the result stays cleared, so
    // the effect cannot rely on a struck instance here.
    cdtRESULT result;
    result.Clear();
    result.SetPoint(*params.GetPoint());
    result.SetDistance(params.GetDistance());
    const m3dV back = params.direction * -1.0f;
    dspPlayEndEffect(*this, params.sender.Get(), result, &back);
}

void dspINST::FillInfo(atkDISPATCH_INFO& info) const
{
    info.flags |= atkDISPATCH_INFO::HAS_SPEED | atkDISPATCH_INFO::HAS_ACCELERATION | atkDISPATCH_INFO::INSTANT |
                  atkDISPATCH_INFO::DIRECT;
    // A nominal figure for whoever reads the info; Dispatch delivers the hit at once and never
    // uses it.
    info.speed = 10000.0f;
    info.acceleration = 0.0f;
}

// --- dsp_pjl ----------------------------------------------------------------

void dspPJL::ReadParams(const psSECTION& section)
{
    // The base keys are read even from a null section; the return below then leaves this kind's
    // own members untouched.
    dspDESC::ReadParams(section);
    if (section.IsNull())
        return;
    section.GetString("namePjl", namePjl);
    ReadFloat(section, "accel", accel);
    ReadFloat(section, "accelRnd", accelRnd);
    ReadFloat(section, "speedIni", speedIni);
    ReadFloat(section, "speedRnd", speedRnd);
    ReadFloat(section, "frictCDT", frictCDT);
    ReadFloat(section, "restCDT", restCDT);
    ReadFloat(section, "radCDT", radCDT);
    ReadFloat(section, "angleRotZDisp", angleRotZDisp);
    // The common scale has to be read before the single axes so that they can override it: scale 2
    // with scaleY 3 gives 2, 3, 2.
    float scale = 0.0f;
    if (section.GetFloat("scale", scale))
        scaleX = scaleY = scaleZ = scale;
    ReadFloat(section, "scaleX", scaleX);
    ReadFloat(section, "scaleY", scaleY);
    ReadFloat(section, "scaleZ", scaleZ);
}

void dspPJL::FillInfo(atkDISPATCH_INFO& info) const
{
    // The flag is set or cleared explicitly, because info may arrive with it already set.
    if (std::fabs(speedIni) >= kDispTiny)
        info.flags |= atkDISPATCH_INFO::HAS_SPEED;
    else
        info.flags &= uint8_t(~atkDISPATCH_INFO::HAS_SPEED);
    info.flags |= atkDISPATCH_INFO::HAS_ACCELERATION | atkDISPATCH_INFO::PROJECTILE;
    // The base speed only: neither the hash-picked extra nor the shooter's grade factor is
    // included.
    info.speed = speedIni;
    info.acceleration = accel;
}

m3dMATR dspPJL::MakeCreationMatrix(const atkSHOT_CONTEXT& context) const
{
    m3dMATR matrix = CreationMatrix(context);
    // The roll comes from the global generator, not from the direction hash, so a copy of the shot
    // on another machine can be rolled differently while its velocity agrees. An angleRotZDisp of
    // 15 gives a roll between -15 and 15 degrees.
    if (std::fabs(angleRotZDisp) >= kDispTiny)
        matrix.RotateZDeg(m3dGlobalRand().NextFloatRange(-angleRotZDisp, angleRotZDisp), 1);
    return matrix;
}

pjlLAUNCH dspPJL::FillLaunchParams(const atkSHOT_CONTEXT& context) const
{
    pjlLAUNCH launch;
    launch.friction = frictCDT;
    launch.restitution = restCDT;
    launch.radius = radCDT;
    launch.shooter = context.shooter;
    launch.sender = context.sender;
    launch.userValue = context.userValue;
    launch.dmgScale = context.scale;
    // Keeping the low 16 bits turns an index of -1 into 65535, the record's value for no attack.
    launch.attackIndex = uint16_t(context.attackIndex);
    launch.dispatcherName = name;
    launch.origin = context.origin;
    launch.direction = context.direction;
    // The shooter's upgrade grade speeds this launch only.
    const float speed = speedIni * atkGetGradeFactors(context).projectileSpeed;
    // The grade factor multiplies speedIni but not the random part: speedIni 20, factor 1.5,
    // speedRnd 4 and k1 0.5 give 30 + 2 = 32.
    LaunchVelocity(context.direction, speed, speedRnd, accel, accelRnd, launch.velocity, launch.acceleration);
    const cdtRESULT& aim = context.aimResult;
    // A flight time needs a real aim point at some distance as well as one of the two timed flags;
    // FLAG_TIMED alone sets the time without the 0x8000 mark.
    if (aim.IsHit() && aim.dist > kDispTiny &&
        (context.flags & (atkSHOT_CONTEXT::FLAG_TIMED_LAUNCH | atkSHOT_CONTEXT::FLAG_TIMED))) {
        if (context.flags & atkSHOT_CONTEXT::FLAG_TIMED_LAUNCH)
            launch.flags |= 0x8000;
        // An aim distance of 45 at speed 30 gives 1.5 seconds. The speed here is the graded one
        // without the random part; near zero speed the field stays at -1, none.
        if (std::fabs(speed) >= kDispTiny)
            launch.timeToTarget = aim.dist / speed;
    }
    if (context.flags & atkSHOT_CONTEXT::FLAG_LAUNCH_MARK)
        launch.flags |= 0x40000;
    return launch;
}

entENTITY* dspPJL::CreateProjectile(const atkSHOT_CONTEXT& context) const
{
    entINST_PARAMS instance;
    instance.name = dsSTRING("pjl_0");
    instance.matrix = MakeCreationMatrix(context);
    instance.scale = m3dV{scaleX, scaleY, scaleZ};
    // The record lives on this stack frame, so the entity has to copy what it needs while it is
    // being created and must not keep the pointer.
    pjlLAUNCH launch = FillLaunchParams(context);
    return entCreateEntity(objGetScene(), namePjl.CStr(), "", &instance, reinterpret_cast<intptr_t>(&launch));
}

void dspPJL::Dispatch(atkSHOT_CONTEXT& context)
{
    entENTITY* projectile = CreateProjectile(context);
    if (!projectile)
        return;
    // Hiding affects the entity's display alone: the projectile still exists, is still synced and
    // is still reported to the sender.
    if (context.hideTrail)
        projectile->Hide();
    // The other machines fly it too.
    if (const auto* pjl = dynamic_cast<const pjlBASE*>(projectile))
        pjlSendSync(*pjl);
    // The message data is the entity pointer itself. A sender that is ending or dead is not told,
    // though the projectile flies on.
    if (IsLive(context.sender))
        iaSendMessage(context.sender, kDispMsgProjectileLaunched, reinterpret_cast<intptr_t>(projectile), nullptr);
}

// Shares CreateProjectile with dspPJL::Dispatch but leaves out both the sync and the launch
// message, so a shot received from another machine is not sent out again.
entENTITY* pjlCreateFromAttack(const dspDESC& dispatcher, const atkSHOT_CONTEXT& context)
{
    const auto* projectiles = dynamic_cast<const dspPJL*>(&dispatcher);
    entENTITY* projectile = projectiles ? projectiles->CreateProjectile(context) : nullptr;
    if (!projectile)
        return nullptr;
    if (context.hideTrail)
        projectile->Hide();
    // The machine that fired deals the damage.
    pjlSetNoDamage(projectile);
    return projectile;
}

// Works from the descriptor alone, with no shot context, so the shooter's grade factor is not
// applied; a graded launch has a different speed from the one returned here.
void dspGetLaunchVelocity(const m3dV& direction, const dspPJL& desc, m3dV& velocity, m3dV& acceleration)
{
    LaunchVelocity(direction, desc.speedIni, desc.speedRnd, desc.accel, desc.accelRnd, velocity, acceleration);
}

// --- dsp_phys ---------------------------------------------------------------

void dspPHYS::ReadParams(const psSECTION& section)
{
    dspDESC::ReadParams(section);
    if (section.IsNull())
        return;
    section.GetString("nameClass", nameClass);
    ReadFloat(section, "speedIni", speedIni);
    ReadFloat(section, "speedRnd", speedRnd);
    ReadFloat(section, "angSpeedMin", angSpeedMin);
    ReadFloat(section, "angSpeedMax", angSpeedMax);
    DispReadBool(section, "isAlignX", isAlignX);
    DispReadBool(section, "isAlignY", isAlignY);
    DispReadBool(section, "isAlignZ", isAlignZ);
}

void dspPHYS::FillInfo(atkDISPATCH_INFO& info) const
{
    if (std::fabs(speedIni) >= kDispTiny)
        info.flags |= atkDISPATCH_INFO::HAS_SPEED;
    else
        info.flags &= uint8_t(~atkDISPATCH_INFO::HAS_SPEED);
    // Both flag changes are made in one expression; the operators widen to int, hence the cast
    // back to the 8-bit field.
    info.flags = uint8_t((info.flags | atkDISPATCH_INFO::HAS_ACCELERATION | atkDISPATCH_INFO::THROWN) &
                         ~atkDISPATCH_INFO::DIRECT);
    info.speed = speedIni;
    // Reported through the info only: the throw's launch record carries a velocity but no
    // acceleration.
    info.acceleration = 9.8f;
}

// Not a pure getter despite being const: it draws from the global generator and messages the
// shooter, so call it once for each throw.
dspTHROW_LAUNCH dspPHYS::FillLaunchParams(const atkSHOT_CONTEXT& context) const
{
    dspTHROW_LAUNCH launch;
    launch.shooter = context.shooter;
    launch.sender = context.sender;
    launch.userValue = context.userValue;
    launch.scale = context.scale;
    launch.attackIndex = uint16_t(context.attackIndex);
    launch.dispatcherName = name;
    m3dRAND& random = m3dGlobalRand();
    float speed = speedIni + random.NextFloat() * speedRnd;
    // A positive override replaces speedIni but keeps the spread: override 12 with speedRnd 2
    // gives a speed from 12 up to 14. It takes a second random draw, so the generator advances by
    // two steps instead of one.
    if (context.speedOverride > 0.0f)
        speed = context.speedOverride + random.NextFloat() * speedRnd;
    // A copy is normalized so that the length of the shot direction does not change the throw
    // speed, and the context stays as it was.
    m3dV direction = context.direction;
    direction.Normalize();
    launch.linearVelocity = direction * speed;
    if (IsLive(context.shooter)) {
        // The message carries the address of this local, which is valid only during the call; a
        // receiver must not keep it.
        int32_t zero = 0;
        iaSendMessage(context.shooter, kMsgObjectThrown, reinterpret_cast<intptr_t>(&zero), nullptr);
    }
    return launch;
}

void dspPHYS::Dispatch(atkSHOT_CONTEXT& context)
{
    entINST_PARAMS instance;
    instance.matrix = CreationMatrix(context);
    dspTHROW_LAUNCH launch = FillLaunchParams(context);
    entENTITY* thrown =
        entCreateEntity(objGetScene(), nameClass.CStr(), "", &instance, reinterpret_cast<intptr_t>(&launch));
    if (!thrown)
        return;
    // The rows of the creation matrix are the object's axes at launch, in world space, so an
    // aligned spin follows the throw's heading.
    const float(*rows)[4] = instance.matrix.m;
    m3dV axis;
    if (isAlignX)
        axis = m3dV{rows[0][0], rows[0][1], rows[0][2]};
    else if (isAlignY)
        axis = m3dV{rows[1][0], rows[1][1], rows[1][2]};
    else if (isAlignZ)
        axis = m3dV{rows[2][0], rows[2][1], rows[2][2]};
    else
        m3dGlobalRand().NextDir(axis);
    const m3dV spin = axis * m3dGlobalRand().NextFloatRange(angSpeedMin, angSpeedMax);
    // The velocities are set on the finished entity, because its physics body exists only after
    // creation. An entity without a propPHYS body gets neither velocity nor spin from here.
    if (auto* body = dynamic_cast<propPHYS*>(propFindPhys(thrown->GetContainer())))
        body->SetMainBodyVelocity(launch.linearVelocity, spin);
}

// --- registration -----------------------------------------------------------

bool dspRegisterDispatchers()
{
    // Finding "dsp_inst" stands for all three kinds being registered, which lets this function be
    // called again without registering them twice.
    BRAND* registry = dspCreateDispatcherRegistry();
    if (!registry->FindDesc("dsp_inst")) {
        RegisterClass<dspINST>("dsp_inst", "dsp_base", registry);
        RegisterClass<dspPJL>("dsp_pjl", "dsp_base", registry);
        RegisterClass<dspPHYS>("dsp_phys", "dsp_base", registry);
    }
    // Has to follow the registry's creation: without a registry this call registers nothing.
    dspRegisterSfxEntityDispatcher();
    // Called for its side effect: the first call constructs the static interface, so it exists
    // before a record is sent or received.
    dspDispatcherInterface();
    // When the instance pointer no longer matches, the old queue is already gone, so a new one is
    // made and the old pointer is not deleted.
    if (!gQueue || dspEFFECT_QUEUE::Instance() != gQueue) {
        gQueue = new dspEFFECT_QUEUE();
        if (iaMANAGER::Get().StartObject(gQueue, 0)) {
            gQueue->SetUpdatePriority(0);
        } else {
            // A queue that the manager did not start still belongs to this code and is deleted
            // here; a started one is left to the manager.
            delete gQueue;
            gQueue = nullptr;
        }
    }
    return true;
}

void dspUnregisterDispatchers()
{
    // The manager may have destroyed the queue already (its RemoveAll): the
    // queue's own instance pointer knows.
    if (gQueue && dspEFFECT_QUEUE::Instance() == gQueue && !(gQueue->GetFlags() & iaFLAG_DEAD))
        iaMANAGER::Get().RemoveObject(gQueue, nullptr);
    // Cleared without a delete, since a started queue is the manager's to destroy; the next
    // registration then makes a fresh one.
    gQueue = nullptr;
    dspDestroyDispatcherRegistry();
}

// --- between machines -------------------------------------------------------

void DSP_CONTEXT::Write(ds::BIT_STREAM& stream) const { mp::PACKER_REGISTRY::Pack(ContextKey(), stream, dspName); }

bool DSP_CONTEXT::Read(ds::BIT_STREAM& stream)
{
    // The overflow test is needed as well as the unpack result, so a name cut short by the end of
    // the record is refused.
    return mp::PACKER_REGISTRY::Unpack(ContextKey(), stream, dspName) && !stream.IsOverflow();
}

mpSYNC_INTERFACE& dspDispatcherInterface()
{
    static DISPATCHER_INTERFACE iface;
    return iface;
}

void dspSendRemote(const dspDESC& dispatcher, const dspPARAMS& params)
{
    const int32_t client = mpENTITY_MAP::Get().GetLocalClientId();
    if (client == -1)
        return;
    ds::BIT_STREAM stream(kRemoteRecordBytes);
    // The name goes first and the parameters second; dspReceiveRemote reads them in this order, so
    // change both together.
    DSP_CONTEXT{dispatcher.name}.Write(stream);
    params.Write(stream);
    // A record too large for the buffer is dropped whole rather than sent cut off. The local
    // damage and effect have already happened.
    if (stream.IsOverflow())
        return;
    mpSYNC_INTERFACE& iface = dspDispatcherInterface();
    // The inverted bit addresses every client except this one, which has already applied the hit
    // itself.
    mpSendInterfaceRecord(~mpClientBit(client), mpTARGET{iface.GetId(), nullptr}, 0, stream.GetData(),
                          stream.GetByteSize());
}

bool dspReceiveRemote(const void* record, uint32_t size)
{
    if (!record || size == 0)
        return false;
    ds::BIT_STREAM stream(record, size);
    DSP_CONTEXT context;
    if (!context.Read(stream))
        return false;
    dspPARAMS params;
    if (!params.Read(stream) || stream.IsOverflow())
        return false;
    // The reference is held until the function returns, which keeps the dispatcher alive while
    // ApplyRemote runs.
    const dsREF_PTR<dspDESC> found = dspFindDispatcher(context.dspName.CStr());
    // The cast gives null both for an unknown name and for a name of another kind, so a record
    // naming a projectile or throw dispatcher creates nothing here.
    auto* instant = dynamic_cast<dspINST*>(found.Get());
    if (!instant)
        return false;
    instant->ApplyRemote(params);
    return true;
}
