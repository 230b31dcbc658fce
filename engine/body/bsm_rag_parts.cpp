// The ragdoll body parts and the physics commands they post.
#include "engine/body/bsm_rag_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/anim/anm_body_set.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_cmd_pool.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/col/cdt_filter.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system.h"

namespace {

// Compared with squared lengths, so a vector counts from a length of about 1e-6 upwards.
constexpr float kCounted = 1e-12f;
// Floor under the frame time used as a divisor, so a frame of zero length cannot give infinite
// bone velocities.
constexpr float kMinStep = 0.001f;
// Distance beyond which a proxy is set on its target instead of being driven there.
constexpr float kMoveAtOnce = 1.0f;
constexpr float kDriveLimit = 5.0f;
// Applied once per Update. Under a constant owner velocity v the push velocity climbs towards v /
// (1 - 0.95), which is 20 v.
constexpr float kPushDecay = 0.95f;
// The reach of the push about the owner (a tunable).
float gPushRadius = 1.2f;
constexpr int32_t kModeKeepPose = 1;
constexpr int32_t kStateShown = 0x4000;
constexpr int32_t kStateAfterShown = 128;
// The instance state of a ragdoll that follows its character's pose.
constexpr int32_t kStateFollowing = 1;
// The take-over's blend from the animated pose and the joints' stiffening:
// the default transition's blend time.
constexpr float kTakeOverBlend = 0.18f;

// The translation sits in the fourth row, the same row RootTransform fills.
m3dV PositionOf(const m3dMATR& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

// A command of a ragdoll part against its ragdoll: does nothing once the
// part or the ragdoll is gone, or while the ragdoll is not ready for
// commands (bfsmRagdollReady).
class RAG_CMD : public physCMD {
public:
    // Only a weak reference is kept, because the part can be destroyed between posting and
    // running.
    explicit RAG_CMD(bfsmRAG_PART& part) : m_part(&part) {}
    void ApplyToTarget(physCMD_TARGET* target) override
    {
        // Everything is tested when the command runs, not when it is posted. A target of another
        // type makes the cast null and the command does nothing.
        bfsmRAG_PART* part = m_part.Get();
        auto* ragdoll = dynamic_cast<physRAGDOLL_BASE*>(target);
        if (part && ragdoll && bfsmRagdollReady(*ragdoll))
            Run(*part, *ragdoll);
    }

protected:
    // Overrides get a live part and a ready ragdoll, so they need not test either again.
    virtual void Run(bfsmRAG_PART& part, physRAGDOLL_BASE& ragdoll) = 0;

private:
    dsWEAK_REF<bfsmRAG_PART> m_part;
};

// Posts the command against the part's ragdoll; without one it is
// dropped.
void Post(bfsmRAG_PART& part, physCMD* command)
{
    // Takes over the command in both branches: it is handed to the queue or deleted here, and the
    // caller must not touch it afterwards.
    if (physRAGDOLL_BASE* ragdoll = part.GetRagdoll())
        physCMD::SubmitToTarget(ragdoll, command);
    else
        delete command;
}

// Carries a copy of the request's motion, so the request itself need not outlive the Update call
// that posted it.
class MOTION_CMD final : public RAG_CMD {
public:
    MOTION_CMD(bfsmRAG_SIMPLE& part, const bfsmRAG_REQUEST& request)
        : RAG_CMD(part), m_linear(request.linearVelocity), m_impulse(request.impulse),
          m_angular(request.angularVelocity), m_mode(request.mode)
    {
    }
    // Blocks come from a pool whose block size is this class's size. FOLLOW_CMD and POSE_CMD draw
    // from the same pool.
    static void* operator new(size_t size) { return bfsmMotionCmdPool().Allocate(size); }
    static void operator delete(void* block) { bfsmCMD_POOL::Free(block); }

private:
    void Run(bfsmRAG_PART& part, physRAGDOLL_BASE& ragdoll) override
    {
        const int32_t bones = ragdoll.GetBoneCount();
        // A velocity of practically zero means "leave as it is", not "stop": the bones keep the
        // motion they have. The same holds for the angular velocity and the impulse below.
        if (m_linear.LengthSq() >= kCounted)
            for (int32_t i = 0; i < bones; ++i)
                ragdoll.SetBoneLinearVelocity(i, m_linear);
        if (m_angular.LengthSq() >= kCounted)
            for (int32_t i = 0; i < bones; ++i)
                ragdoll.SetBoneAngularVelocity(i, m_angular);
        // The requested impulse is per unit of mass and goes to the root bone alone: a request of
        // length 2 on a ragdoll weighing 80 becomes an impulse of 160 at bone 0.
        if (m_impulse.LengthSq() >= kCounted)
            ragdoll.ImpulseAtBone(0, m_impulse * ragdoll.GetTotalMass());
        // The cast holds because the constructor accepts nothing but a bfsmRAG_SIMPLE.
        static_cast<bfsmRAG_SIMPLE&>(part).RefreshController();
        ragdoll.SetMode(m_mode, kModeKeepPose);
    }

    m3dV m_linear;
    m3dV m_impulse;
    m3dV m_angular;
    int32_t m_mode;
};

// The debug output's line of a ragdoll taking over its character: whether
// its bodies are simulated, and where its root is.
void RagReportThrow(physRAGDOLL_BASE& ragdoll)
{
    const objINSTANCE* instance = ragdoll.GetInstance();
    m3dMATR root;
    root.SetIdentity();
    ragdoll.GetBoneTransform(0, root);
    char line[256];
    // The name is of unknown length; snprintf cuts the line to the buffer and keeps it terminated.
    std::snprintf(line, sizeof line, "body: %s's ragdoll takes over: %d bones, %s, its root at (%.2f, %.2f, %.2f)\n",
                  instance ? instance->GetName().CStr() : "?", ragdoll.GetBoneCount(),
                  ragdoll.IsInWorld() ? "in the physics world" : "outside the physics world", root.m[3][0],
                  root.m[3][1], root.m[3][2]);
    osDebugPrint(line);
}

// Hands the character over to its ragdoll: takes the current pose, frees the bones, starts the
// blend and, if the pose record allows it, gives each bone the velocity the animation had.
class TRANSFER_CMD final : public RAG_CMD {
public:
    TRANSFER_CMD(bfsmRAG_SIMPLE& part, int32_t ownerValue, const bfsmPOSE_RECORD* pose, float frameTime)
        : RAG_CMD(part), m_ownerValue(ownerValue), m_frameTime(frameTime)
    {
        // The record is copied because its owner may change it before the command runs; Stop, for
        // one, clears transfer. Without a record both flags stay false and no velocities are
        // handed over.
        if (pose) {
            m_previous = pose->previous;
            m_hasPrevious = pose->hasPrevious;
            m_transfer = pose->transfer;
        }
    }

private:
    void Run(bfsmRAG_PART& part, physRAGDOLL_BASE& ragdoll) override
    {
        const int32_t bones = ragdoll.GetBoneCount();
        // The pose it keeps is the character's as it stands now: the
        // keyframed bodies are not carried along with the animation while
        // the character lives, so they would still stand where the ragdoll
        // entered the world.
        ragdoll.MatchAnimation();
        ragdoll.SetMode(2, kModeKeepPose);
        // Setting 1 with zero releases the bones from keyframing. The next ones set linear damping
        // 0.5 and angular 0.3, switch the constraints off with no friction, choose the moving
        // quality and put the bones on the owner's collision layer. ENABLE_COLLISION_CMD later
        // reverses the constraint and quality choices.
        bfsmApplyRagdollSetting(ragdoll, 1, 0.0f);
        bfsmApplyRagdollSetting(ragdoll, 2, 0.5f, 0.3f);
        bfsmApplyRagdollSetting(ragdoll, 3, 0.0f, 0.0f);
        bfsmApplyRagdollSetting(ragdoll, 4, 0.0f);
        bfsmApplyRagdollSetting(ragdoll, 6, float(m_ownerValue));
        // Only starts the blend; the POSE_CMD that FollowPose posts on later calls moves it
        // forward.
        ragdoll.BeginBlend(kTakeOverBlend, kTakeOverBlend);
        RagReportThrow(ragdoll);
        // Needs both a recorded previous pose and permission to use it; otherwise the bones keep
        // whatever velocity they have.
        if (m_hasPrevious && m_transfer) {
            // Velocity is the movement since the previous pose over the frame time: a bone that
            // moved 0.05 in 0.02 s gets 2.5 per second. With a frame time of 0 the step is 0.001
            // instead.
            const float step = std::max(kMinStep, m_frameTime);
            // The recorded pose may have fewer or more matrices than the ragdoll has bones; only
            // the indices both have are used.
            const int32_t count = std::min(bones, int32_t(m_previous.size()));
            for (int32_t i = 0; i < count; ++i) {
                m3dMATR current;
                current.SetIdentity();
                ragdoll.GetBoneTransform(i, current);
                const m3dMATR& previous = m_previous[size_t(i)];
                // Both matrices must be in the same space, or the difference would contain the
                // offset between the spaces.
                const m3dV linear = (PositionOf(current) - PositionOf(previous)) * (1.0f / step);
                ragdoll.SetBoneVelocities(i, linear, bfsmTurnVelocity(previous, current, step));
            }
        }
        // The character's animation hears that the ragdoll has its bones.
        if (objBODY_SET* set = anmGetBodySet(part.GetOwner().GetInstance()))
            set->OnRagdollTakeOver();
    }

    int32_t m_ownerValue;
    float m_frameTime;
    std::vector<m3dMATR> m_previous;
    bool m_hasPrevious = false;
    bool m_transfer = false;
};

// Switches the constraints back on without friction, selects the bullet quality and activates the
// ragdoll, then refreshes the filter of each bone.
class ENABLE_COLLISION_CMD final : public RAG_CMD {
public:
    using RAG_CMD::RAG_CMD;

private:
    void Run(bfsmRAG_PART&, physRAGDOLL_BASE& ragdoll) override
    {
        bfsmApplyRagdollSetting(ragdoll, 3, 1.0f, 0.0f);
        bfsmApplyRagdollSetting(ragdoll, 4, 1.0f);
        bfsmApplyRagdollSetting(ragdoll, 5, 1.0f);
        for (int32_t i = 0; i < ragdoll.GetBoneCount(); ++i)
            ragdoll.UpdateBoneFilter(i);
    }
};

// The keyframed bodies of a living character brought to its pose.
class FOLLOW_CMD final : public RAG_CMD {
public:
    using RAG_CMD::RAG_CMD;
    static void* operator new(size_t size) { return bfsmMotionCmdPool().Allocate(size); }
    static void operator delete(void* block) { bfsmCMD_POOL::Free(block); }

private:
    void Run(bfsmRAG_PART&, physRAGDOLL_BASE& ragdoll) override
    {
        // A simulated ragdoll is left alone: matching the animation would overwrite what the
        // simulation has done to its bodies.
        if (ragdoll.GetBoneCount() > 0 && ragdoll.IsInWorld() && !ragdoll.IsSimulated())
            ragdoll.MatchAnimation();
    }
};

// The character's bones brought to a ragdoll that has taken it over, once
// a frame: through the ragdoll's blend while one runs, its pose after.
class POSE_CMD final : public RAG_CMD {
public:
    // The frame time is taken at posting, so the blend advances by the frame that asked for it,
    // whenever the command runs.
    POSE_CMD(bfsmRAG_PART& part, float dt) : RAG_CMD(part), m_dt(dt) {}
    static void* operator new(size_t size) { return bfsmMotionCmdPool().Allocate(size); }
    static void operator delete(void* block) { bfsmCMD_POOL::Free(block); }

private:
    void Run(bfsmRAG_PART&, physRAGDOLL_BASE& ragdoll) override { ragdoll.UpdateBlend(m_dt, false); }

    float m_dt;
};

// A taken-over ragdoll back as the character's start left it: keyframed
// at rest, its joints on, its bodies on the pose.
class END_TAKE_OVER_CMD final : public RAG_CMD {
public:
    using RAG_CMD::RAG_CMD;

private:
    void Run(bfsmRAG_PART&, physRAGDOLL_BASE& ragdoll) override
    {
        // The bones are made keyframed and their velocities cleared before the pose is matched at
        // the end, so nothing left over from the fall carries them off it.
        ragdoll.SetMode(kStateFollowing, kModeKeepPose);
        bfsmApplyRagdollSetting(ragdoll, 1, 1.0f);
        // Bodies keep their velocity across a change of mode unless it is overwritten, so both
        // parts are set to zero for every bone.
        const m3dV rest{0.0f, 0.0f, 0.0f};
        for (int32_t i = 0; i < ragdoll.GetBoneCount(); ++i)
            ragdoll.SetBoneVelocities(i, rest, rest);
        ragdoll.SetConstraintsEnabled(true);
        // The bones leave the owner's collision layer the take-over put them
        // on, and their joints take the friction of a new ragdoll again.
        ragdoll.SetJointFriction(physRAGDOLL_BASE::START_JOINT_FRICTION);
        ragdoll.SetCollisionLayer(physRAGDOLL_BASE::START_LAYER);
        ragdoll.MatchAnimation();
    }
};

// Owns a copy of the pose, since the caller's vector may change or be gone when the command runs.
class SET_POSE_CMD final : public RAG_CMD {
public:
    SET_POSE_CMD(bfsmRAG_PART& part, const std::vector<m3dMATR>& pose) : RAG_CMD(part), m_pose(pose) {}

private:
    void Run(bfsmRAG_PART&, physRAGDOLL_BASE& ragdoll) override
    {
        // Surplus matrices are ignored, and bones past the end of a short pose keep their
        // transforms.
        const int32_t count = std::min(ragdoll.GetBoneCount(), int32_t(m_pose.size()));
        for (int32_t i = 0; i < count; ++i)
            ragdoll.SetBoneTransform(i, m_pose[size_t(i)]);
    }

    std::vector<m3dMATR> m_pose;
};

// Unlike FOLLOW_CMD this has no test for simulation, so it also puts a simulated ragdoll back on
// the animated pose.
class RESET_CMD final : public RAG_CMD {
public:
    using RAG_CMD::RAG_CMD;

private:
    void Run(bfsmRAG_PART&, physRAGDOLL_BASE& ragdoll) override { ragdoll.MatchAnimation(); }
};

// Has no effect on the ragdoll; it merely takes a place among the commands posted to it.
class BARRIER_CMD final : public RAG_CMD {
public:
    using RAG_CMD::RAG_CMD;

private:
    void Run(bfsmRAG_PART&, physRAGDOLL_BASE&) override {}
};

// --- the proxies --------------------------------------------------------------------------

// A command on one proxy of an animated part, run without a target: does
// nothing once the part is gone (the proxy goes with it).
class PROXY_CMD : public physCMD {
public:
    // The raw pointer stays good when the part's list grows, because the list holds each proxy
    // through a unique_ptr and only moves the pointers.
    PROXY_CMD(bfsmRAG_PART& part, bfsmRAG_PROXY& proxy) : m_part(&part), m_proxy(&proxy) {}
    void Apply() override
    {
        // The part must be tested first: it owns the proxy, so m_proxy may dangle once the weak
        // reference is empty.
        if (m_part.Get())
            Run(*m_proxy);
    }

protected:
    virtual void Run(bfsmRAG_PROXY& proxy) = 0;
    // Not null inside Run, which Apply calls only after finding the part alive.
    bfsmRAG_PART* Part() const { return m_part.Get(); }

private:
    dsWEAK_REF<bfsmRAG_PART> m_part;
    bfsmRAG_PROXY* m_proxy;   // owned by the part
};

// Makes the proxy's capsule body while physics runs and it has none.
void CreateProxyBody(bfsmRAG_PROXY& proxy, objINSTANCE* instance)
{
    // Calling this again is harmless: an existing body is kept. Creating and placing commands both
    // rely on that, so whichever runs first makes the body.
    physSYSTEM* system = physGetSystem();
    if (proxy.body || !system)
        return;
    // The capsule stands along y from bottom to top, in the proxy's own space.
    std::unique_ptr<physSHAPE> shape(
        system->CreateCapsuleShape({0.0f, proxy.bottom, 0.0f}, {0.0f, proxy.top, 0.0f}, proxy.radius));
    if (!shape)
        return;
    // Keyframed: the body goes where it is told, and the mass is still passed on in its
    // description.
    physBODY_DESC desc;
    desc.motionKind = physDESC_MOTION_KEYFRAMED;
    desc.mass = proxy.mass;
    physRIGID_OBJECT* body = system->CreateRigidBody(&desc, shape.get(), instance);
    if (!body)
        return;
    body->GetLink().kind = uint8_t(proxy.kind);
    body->SetObjectCollisions((proxy.flags & bfsmPROXY_TOUCHES) != 0);
    system->AddToWorld(body);
    system->AddProxyBody(body);
    // Stored only once the body is complete and in the world. After an earlier return it stays
    // null, so a later placing command tries again.
    proxy.body = body;
}

void DestroyProxyBody(bfsmRAG_PROXY& proxy)
{
    // The pointer is cleared before anything else, so a second call for the same proxy, such as
    // the one from its destructor, finds nothing to do.
    physBODY* body = proxy.body;
    proxy.body = nullptr;
    if (!body)
        return;
    // The body leaves the proxy list and the world before it is deleted, or the system would keep
    // a dangling pointer. Without a system only the deletion remains.
    if (physSYSTEM* system = physGetSystem()) {
        system->RemoveProxyBody(body);
        if (auto* rigid = dynamic_cast<physRIGID_OBJECT*>(body))
            system->RemoveFromWorld(rigid);
    }
    delete body;
}

class CREATE_PROXY_CMD final : public PROXY_CMD {
public:
    using PROXY_CMD::PROXY_CMD;

private:
    // The instance is looked up when the command runs, through the part that Apply has just found
    // alive.
    void Run(bfsmRAG_PROXY& proxy) override { CreateProxyBody(proxy, Part()->GetOwner().GetInstance()); }
};

// Holds the body itself: the part may be gone when it runs.
class DESTROY_PROXY_CMD final : public physCMD {
public:
    // The local proxy owns the body. Should the command be destroyed without running, the proxy's
    // destructor still destroys the body; after a run it finds a null pointer.
    explicit DESTROY_PROXY_CMD(physBODY* body) { m_proxy.body = body; }
    void Apply() override { DestroyProxyBody(m_proxy); }

private:
    bfsmRAG_PROXY m_proxy;
};

// Puts a proxy at a transform without moving it through the space between, making its body first
// if there is none yet.
class PLACE_PROXY_CMD final : public PROXY_CMD {
public:
    PLACE_PROXY_CMD(bfsmRAG_PART& part, bfsmRAG_PROXY& proxy, const m3dMATR& at) : PROXY_CMD(part, proxy), m_at(at) {}

private:
    void Run(bfsmRAG_PROXY& proxy) override
    {
        CreateProxyBody(proxy, Part()->GetOwner().GetInstance());
        if (proxy.body)
            proxy.body->SetTransform(m_at);
    }

    m3dMATR m_at;
};

// Wakes the body if there is one; a proxy without a body is skipped rather than given one.
class ENABLE_PROXY_CMD final : public PROXY_CMD {
public:
    using PROXY_CMD::PROXY_CMD;

private:
    void Run(bfsmRAG_PROXY& proxy) override
    {
        if (proxy.body)
            proxy.body->Activate();
    }
};

class DRIVE_PROXY_CMD final : public PROXY_CMD {
public:
    DRIVE_PROXY_CMD(bfsmRAG_PART& part, bfsmRAG_PROXY& proxy, const m3dMATR& to) : PROXY_CMD(part, proxy), m_to(to) {}
    static void* operator new(size_t size) { return bfsmDriveCmdPool().Allocate(size); }
    static void operator delete(void* block) { bfsmCMD_POOL::Free(block); }

private:
    // The choice between placing, jumping and driving is made here, at run time, from where the
    // body stands by then.
    void Run(bfsmRAG_PROXY& proxy) override { bfsmDriveProxy(*Part(), proxy, m_to); }

    m3dMATR m_to;
};

// The push's query: every collision type, instances with a flexible
// piece (a body with physBODY_HIT_LATER: plants, hanging cloth) only.
class PUSHABLE_FILTER final : public cdtFILTER {
public:
    PUSHABLE_FILTER() : cdtFILTER(CDTQ_STRICT_HIDDEN, ~0u, cdtTYPE_MASK_ALL) {}
    bool AcceptInstance(objINSTANCE* instance) override
    {
        // The general filter's own test comes first; the walk through the instance's bodies is
        // done only for what passes it.
        return cdtFILTER::AcceptInstance(instance) && bfsmIsPushable(instance);
    }
};

// Pushes the flexible bodies about a point away from it at a speed; run
// where the physics system runs it.
class PUSH_CMD final : public physCMD {
public:
    PUSH_CMD(const m3dV& centre, float speed) : m_centre(centre), m_speed(speed) {}
    void Apply() override
    {
        // Looked up again because physics may have shut down since the command was posted.
        physSYSTEM* system = physGetSystem();
        if (!system)
            return;
        PUSHABLE_FILTER filter;
        objINSTANCE* found[physSYSTEM::kMaxOverlaps];
        // The search stops at the array's capacity, so in a crowded spot instances beyond
        // kMaxOverlaps get no push.
        const int32_t count =
            system->CollectOverlapping(m_centre, gPushRadius, &filter, found, physSYSTEM::kMaxOverlaps);
        // One flagged body is enough for the filter to accept an instance, and each body of its
        // set is then handed to PushBody.
        for (int32_t i = 0; i < count; ++i)
            if (physBODY_SET* set = physGetBodySet(found[i]))
                for (int32_t b = 0; b < set->Count(); ++b)
                    if (physBODY* body = set->At(b))
                        system->PushBody(*body, m_centre, m_speed);
    }

private:
    m3dV m_centre;
    float m_speed;
};

// One factory for both ragdoll kinds; PART must be constructible from a bfsmBODY reference.
template <class PART>
class RAG_FACTORY final : public bfsmPART_FACTORY<bfsmPART> {
public:
    std::unique_ptr<bfsmPART> Create(bfsmBODY& body) const override { return std::make_unique<PART>(body); }
};

}   // namespace

// --- shared helpers -----------------------------------------------------------------------

m3dMATR bfsmRAG_REQUEST::RootTransform() const
{
    // The rotation is written first and the translation row after it, so the conversion cannot
    // overwrite the position.
    m3dMATR m;
    rootOrientation.ToMatrix(m);
    m.m[3][0] = rootPosition.x;
    m.m[3][1] = rootPosition.y;
    m.m[3][2] = rootPosition.z;
    return m;
}

// Asked both before a motion is posted and again when a command runs, since the answer can change
// in between.
bool bfsmRagdollReady(const physRAGDOLL_BASE& ragdoll)
{
    return ragdoll.GetBoneCount() > 0 && ragdoll.GetOwner() != nullptr;
}

// The centre is written only on success, so a caller may preset a fallback. It fails without a
// ragdoll part, before the take-over, while the ragdoll is not ready, or when the root's transform
// is not finite.
bool bfsmRagdollCentre(const bfsmBODY& body, m3dMATR& centre)
{
    const auto* part = bfsmRagdollPartOf(body.GetMover().ragdoll.Get());
    if (!part || !part->HasTakenOver())
        return false;
    physRAGDOLL_BASE* ragdoll = part->GetRagdoll();
    if (!ragdoll || !bfsmRagdollReady(*ragdoll))
        return false;
    m3dMATR root;
    root.SetIdentity();
    ragdoll->GetBoneTransform(0, root);
    if (!root.IsFinite())
        return false;
    centre = root;
    return true;
}

// Blocked means the last move hit something, or there is a wall or steep floor direction. The
// mover's collision part is preferred, then the body's part 0; with neither, the owner counts as
// unblocked.
bool bfsmRagPushBlocked(const bfsmBODY& owner)
{
    const cdtCHAR* part = owner.GetMover().collision.Get();
    if (!part)
        part = owner.GetCollisionPart(0);
    if (!part)
        return false;
    return part->WasMoveHit() || part->GetWallDirection().LengthSq() >= kCounted ||
           part->GetSteepFloorDirection().LengthSq() >= kCounted;
}

bool bfsmProxyMovesAtOnce(const m3dV& current, const m3dV& target)
{
    // Squares are compared to avoid a root. An offset of 0.8 along x and 0.7 along z gives 1.13
    // and jumps; exactly 1 is still driven.
    return (target - current).LengthSq() > kMoveAtOnce * kMoveAtOnce;
}

// Angular velocity that turns previous into current within step. The step must not be zero; the
// take-over passes at least kMinStep.
m3dV bfsmTurnVelocity(const m3dMATR& previous, const m3dMATR& current, float step)
{
    m3dQUAT p, c, turn;
    p.SetFromMatrix(previous);
    c.SetFromMatrix(current);
    m3dQUAT::RelativeTo(c, p, turn);
    // A quaternion and its negative are the same rotation; choosing w >= 0 takes the shorter way
    // round, at most half a turn.
    if (turn.w < 0.0f)
        turn = {-turn.w, -turn.x, -turn.y, -turn.z};
    const m3dV axis{turn.x, turn.y, turn.z};
    const float lengthSq = axis.LengthSq();
    // With hardly any turn the axis has no usable direction, and the division below would be by
    // almost zero.
    if (lengthSq < kCounted)
        return {0.0f, 0.0f, 0.0f};
    const float length = std::sqrt(lengthSq);
    // The vector part has the length sin(angle / 2). For a quarter turn in 0.02 s, length and w
    // are both 0.7071, the angle is 1.5708, and the result has length 1.5708 / 0.02 = 78.5 radians
    // per second.
    const float angle = 2.0f * std::atan2(length, turn.w);
    return axis * (angle / (length * step));
}

// Translates a numbered setting into ragdoll calls. Only settings 2 and 3 read b; on/off settings
// take any nonzero a as on, and unknown numbers are ignored.
void bfsmApplyRagdollSetting(physRAGDOLL_BASE& ragdoll, int32_t setting, float a, float b)
{
    switch (setting) {
    case 1: ragdoll.SetAllBonesKeyframed(a != 0.0f); break;
    case 2:
        ragdoll.SetLinearDamping(a);
        ragdoll.SetAngularDamping(b);
        break;
    case 3:
        ragdoll.SetConstraintsEnabled(a != 0.0f);
        ragdoll.SetJointFriction(b);
        break;
    case 4:
        if (a != 0.0f)
            ragdoll.SetBulletQuality();
        else
            ragdoll.SetMovingQuality();
        break;
    case 5: ragdoll.SetActive(a != 0.0f); break;
    case 6: ragdoll.SetCollisionLayer(int32_t(a)); break;
    default: break;
    }
}

// True as soon as one body of the set carries the flag; an instance without a body set is not
// pushable.
bool bfsmIsPushable(const objINSTANCE* instance)
{
    const physBODY_SET* set = physGetBodySet(instance);
    if (!set)
        return false;
    for (int32_t i = 0; i < set->Count(); ++i)
        if (const physBODY* body = set->At(i); body && (body->GetFlags() & physBODY_HIT_LATER))
            return true;
    return false;
}

// Returns a reference, so writing through it changes the reach of pushes that run from then on.
float& bfsmRagPushRadius() { return gPushRadius; }

bfsmCMD_POOL& bfsmMotionCmdPool()
{
    // The pool's blocks are sized for MOTION_CMD. If one of the other two outgrows it, the build
    // stops here instead of a command overrunning its block.
    static_assert(sizeof(FOLLOW_CMD) <= sizeof(MOTION_CMD) && sizeof(POSE_CMD) <= sizeof(MOTION_CMD));
    static bfsmCMD_POOL pool(sizeof(MOTION_CMD));
    return pool;
}

bfsmCMD_POOL& bfsmDriveCmdPool()
{
    static bfsmCMD_POOL pool(sizeof(DRIVE_PROXY_CMD));
    return pool;
}

// Must run before a part is created by either of these names.
void bfsmRegisterRagdollKinds()
{
    bfsmKIND_TABLE<bfsmPART>& table = bfsmPartKinds().ragdoll;
    table.RegisterPartFactory<RAG_FACTORY<bfsmRAG_SIMPLE>>(dsSTRID("rag_simple"));
    table.RegisterPartFactory<RAG_FACTORY<bfsmRAG_RB_ANIMATED>>(dsSTRID("rag_rb_animated"));
}

// --- the interface ------------------------------------------------------------------------

bfsmRAG_PART::~bfsmRAG_PART() { Destroy(); }

// Looked up on each call rather than cached, so a ragdoll that is replaced or removed is noticed.
physRAGDOLL_BASE* bfsmRAG_PART::GetRagdoll() const { return physGetRagdoll(m_owner.GetInstance()); }

void bfsmRAG_PART::SetPose(const std::vector<m3dMATR>* pose)
{
    // Without a ragdoll Post would drop the command, so the pose is not even copied.
    if (pose && GetRagdoll())
        Post(*this, new SET_POSE_CMD(*this, *pose));
}

void bfsmRAG_PART::Start(int32_t, int32_t) {}

void bfsmRAG_PART::Reset() { Post(*this, new RESET_CMD(*this)); }

void bfsmRAG_PART::Barrier() { Post(*this, new BARRIER_CMD(*this)); }

// --- "rag_simple" -------------------------------------------------------------------------

bfsmRAG_SIMPLE::bfsmRAG_SIMPLE(bfsmBODY& owner) : bfsmRAG_PART(owner)
{
    // Points into the owner until SetPoseSource replaces it; a null source is allowed for, as Stop
    // and the transfer command both test it.
    m_pose = &owner.pose;
    RefreshController();
}

void bfsmRAG_SIMPLE::Update(const bfsmRAG_REQUEST& request)
{
    // The ragdoll is asked first whether it takes commands: a motion for
    // one that does not is not made at all.
    const physRAGDOLL_BASE* ragdoll = GetRagdoll();
    // The command repeats this test when it runs; here it only saves making one that would do
    // nothing.
    if (ragdoll && bfsmRagdollReady(*ragdoll))
        Post(*this, new MOTION_CMD(*this, request));
}

void bfsmRAG_SIMPLE::SetPoseSource(bfsmPOSE_RECORD* pose)
{
    m_pose = pose;
    RefreshController();
}

// A nonzero value sets the ragdoll's mode and shows the instance at once, while the take-over
// itself is queued by Activate. With zero only the take-over is queued.
void bfsmRAG_SIMPLE::Start(int32_t, int32_t value)
{
    if (value != 0) {
        if (physRAGDOLL_BASE* ragdoll = GetRagdoll())
            ragdoll->SetMode(value, kModeKeepPose);
        if (objINSTANCE* instance = m_owner.GetInstance())
            instance->Show();
    }
    Activate();
}

void bfsmRAG_SIMPLE::Stop()
{
    EnableCollision();
    // Later take-overs hand no animation velocity to the bones until the flag is set again; one
    // already queued has its own copy.
    if (m_pose)
        m_pose->transfer = false;
    physRAGDOLL_BASE* ragdoll = GetRagdoll();
    // Only a ragdoll in the shown state is moved on to the state after it; in any other mode it is
    // left as it is.
    if (ragdoll && ragdoll->GetMode() == kStateShown) {
        ragdoll->SetMode(kStateAfterShown, kModeKeepPose);
        if (objINSTANCE* instance = m_owner.GetInstance())
            instance->Show();
    }
}

void bfsmRAG_SIMPLE::Activate()
{
    Post(*this, new TRANSFER_CMD(*this, m_owner.physicsValue, m_pose, gsFRAME_STATE::GetFrameTime()));
    // Set at posting, before the command has run, so the next FollowPose already asks for the
    // ragdoll's pose.
    m_controller.activated = 1;
}

// The direction depends on the take-over: before it the bodies follow the animated pose, after it
// the character's bones follow the ragdoll.
void bfsmRAG_SIMPLE::FollowPose()
{
    if (m_controller.activated == 0)
        Post(*this, new FOLLOW_CMD(*this));
    else
        Post(*this, new POSE_CMD(*this, gsFRAME_STATE::GetFrameTime()));
}

void bfsmRAG_SIMPLE::EndTakeOver()
{
    // Does nothing without a take-over, so it may be called repeatedly.
    if (m_controller.activated == 0)
        return;
    Post(*this, new END_TAKE_OVER_CMD(*this));
    m_controller.activated = 0;
}

void bfsmRAG_SIMPLE::EnableCollision() { Post(*this, new ENABLE_COLLISION_CMD(*this)); }

// True without a ragdoll, and for a ready ragdoll that is not simulated; false while it is
// simulated or not yet ready.
bool bfsmRAG_SIMPLE::IsActive() const
{
    const physRAGDOLL_BASE* ragdoll = GetRagdoll();
    if (!ragdoll)
        return true;
    return bfsmRagdollReady(*ragdoll) && !ragdoll->IsSimulated();
}

// --- "rag_rb_animated" --------------------------------------------------------------------

bfsmRAG_PROXY::~bfsmRAG_PROXY() { DestroyProxyBody(*this); }

void bfsmDriveProxy(bfsmRAG_PART& part, bfsmRAG_PROXY& proxy, const m3dMATR& to)
{
    // A proxy without a body gets one through a placing command, which starts it at the target, so
    // there is nothing to drive this time.
    if (!proxy.body) {
        physCMD::SubmitNoTarget(new PLACE_PROXY_CMD(part, proxy, to));
        return;
    }
    m3dMATR now;
    proxy.body->GetTransform(now);
    // Too far to drive, as after a teleport: the body is set on the target directly.
    if (bfsmProxyMovesAtOnce(PositionOf(now), PositionOf(to))) {
        proxy.body->SetTransform(to);
        return;
    }
    physKEYFRAME_SETTINGS drive;
    drive.linearVelocity = kDriveLimit;
    drive.angularVelocity = kDriveLimit;
    proxy.body->KeyframeTo(to, drive);
}

// Without physics or a ragdoll the part stays without proxies for good, because AddProxy refuses
// to extend an empty list.
bfsmRAG_RB_ANIMATED::bfsmRAG_RB_ANIMATED(bfsmBODY& owner) : bfsmRAG_PART(owner)
{
    m_pose = &owner.pose;
    if (!physGetSystem() || !GetRagdoll())
        return;
    const bfsmBODY_PARAMS& params = owner.GetParams();
    const float radius = params.cdt.radCdt;
    // The order fixes the indices: kind 3, the outer capsule, is proxy 0 and kind 1, the inner
    // one, is proxy 1.
    for (const int32_t kind : {3, 1}) {
        auto proxy = std::make_unique<bfsmRAG_PROXY>();
        proxy->kind = kind;
        if (kind == 3) {
            // A positive parameter wins; otherwise the size follows the collision radius. A radius
            // of 0.4 gives 0.65 for the outer capsule and 0.3 for the inner.
            proxy->radius = params.proxyRadiusOuter > 0.0f ? params.proxyRadiusOuter : radius + 0.25f;
            proxy->mass = 100.0f;
        } else {
            proxy->radius = params.proxyRadiusInner > 0.0f ? params.proxyRadiusInner : radius - 0.1f;
            proxy->mass = 100000.0f;
        }
        proxy->bottom = params.proxyBottom;
        proxy->top = params.proxyTop;
        proxy->ownerValue = owner.physicsValue;
        proxy->flags = params.proxyTouch ? bfsmPROXY_TOUCHES : 0;
        // Queued before the proxy enters the list; moving the unique_ptr afterwards does not
        // change the address the command holds.
        physCMD::SubmitNoTarget(new CREATE_PROXY_CMD(*this, *proxy));
        m_proxies.push_back(std::move(proxy));
    }
}

// Bodies still held are destroyed with their proxies when the list goes, after this function's own
// code.
bfsmRAG_RB_ANIMATED::~bfsmRAG_RB_ANIMATED()
{
    // Commands still queued for the proxies find the part gone.
    Destroy();
}

bfsmRAG_PROXY* bfsmRAG_RB_ANIMATED::GetProxy(int32_t index) const
{
    return index >= 0 && index < GetProxyCount() ? m_proxies[size_t(index)].get() : nullptr;
}

// Takes ownership and returns a pointer for use only. On refusal it returns null and the proxy
// passed in is destroyed.
bfsmRAG_PROXY* bfsmRAG_RB_ANIMATED::AddProxy(std::unique_ptr<bfsmRAG_PROXY> proxy)
{
    if (!proxy || m_proxies.empty())
        return nullptr;
    physCMD::SubmitNoTarget(new CREATE_PROXY_CMD(*this, *proxy));
    m_proxies.push_back(std::move(proxy));
    return m_proxies.back().get();
}

void bfsmRAG_RB_ANIMATED::PostDrive(bfsmRAG_PROXY& proxy, const m3dMATR& root)
{
    physCMD::SubmitNoTarget(new DRIVE_PROXY_CMD(*this, proxy, root));
}

void bfsmRAG_RB_ANIMATED::PostPlace(bfsmRAG_PROXY& proxy, const m3dMATR& root)
{
    physCMD::SubmitNoTarget(new PLACE_PROXY_CMD(*this, proxy, root));
}

void bfsmRAG_RB_ANIMATED::Update(const bfsmRAG_REQUEST& request)
{
    const m3dMATR root = request.RootTransform();
    // The first update after Start places the proxies outright, since they may stand anywhere, and
    // neither pushes nor drives.
    if (m_state & bfsmRAG_JUST_STARTED) {
        m_state = uint8_t((m_state & ~bfsmRAG_JUST_STARTED) | bfsmRAG_RUNNING);
        for (const auto& proxy : m_proxies)
            PostPlace(*proxy, root);
        return;
    }
    // A character held by what it touches pushes nothing (and its push
    // velocity keeps its value).
    if (!bfsmRagPushBlocked(m_owner)) {
        // A decaying sum of owner velocities: at a steady 3 it goes 3, 5.85, 8.56 and on towards
        // 60, so the push builds up with sustained movement and fades after it.
        m_pushVelocity = m_pushVelocity * kPushDecay + request.ownerVelocity;
        const float speed = std::sqrt(m_pushVelocity.LengthSq());
        if (speed > 0.0f && physGetSystem())
            physCMD::SubmitNoTarget(new PUSH_CMD(request.rootPosition, speed));
    }
    // The proxies follow the root even while the push is blocked.
    for (const auto& proxy : m_proxies)
        PostDrive(*proxy, root);
}

void bfsmRAG_RB_ANIMATED::Shutdown()
{
    for (const auto& proxy : m_proxies)
        if (proxy->body) {
            // Each body passes to a command and the proxy's pointer is cleared before the list is
            // emptied; otherwise the proxy's destructor would delete the same body.
            physCMD::SubmitNoTarget(new DESTROY_PROXY_CMD(proxy->body));
            proxy->body = nullptr;
        }
    m_proxies.clear();
}

// Only marks the start; the next Update has the root transform needed to place the proxies.
void bfsmRAG_RB_ANIMATED::Start(int32_t, int32_t) { m_state |= bfsmRAG_JUST_STARTED; }

void bfsmRAG_RB_ANIMATED::Stop()
{
    for (const auto& proxy : m_proxies)
        physCMD::SubmitNoTarget(new ENABLE_PROXY_CMD(*this, *proxy));
    m_state = uint8_t(m_state & ~(bfsmRAG_JUST_STARTED | bfsmRAG_RUNNING));
    // One of the two flags a take-over checks before it turns the recorded pose into bone
    // velocities.
    if (m_pose)
        m_pose->hasPrevious = true;
}

// The flag is stored even for a proxy without a body, as CreateProxyBody reads it when the body is
// made; an existing body is changed at once.
void bfsmRAG_RB_ANIMATED::SetTouch(bool touch)
{
    for (const auto& proxy : m_proxies) {
        proxy->flags = touch ? uint8_t(proxy->flags | bfsmPROXY_TOUCHES) : uint8_t(proxy->flags & ~bfsmPROXY_TOUCHES);
        if (proxy->body)
            proxy->body->SetObjectCollisions(touch);
    }
}
