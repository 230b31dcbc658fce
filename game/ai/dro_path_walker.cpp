#include "game/ai/dro_path_walker.h"

#include <cmath>
#include <initializer_list>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_script_natives.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body_set.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/gravity/dro_gravity_mng.h"

namespace {

// The keys of the refine filter names in cdtCHAR_FILTER_SLOT order, and
// the names a description without them uses.
constexpr const char* kRefineKeys[cdtCHAR_FILTER_COUNT] = {"refineFloor", "refineSphere", "refineBodies",
                                                           "refineColorize"};
constexpr const char* kRefineDefaults[cdtCHAR_FILTER_COUNT] = {"refine_floor_ai", "refine_sphere_ai",
                                                               "refine_bodies_ai", "refine_colorize_ai"};

// How far above the feet the body centre starts beyond "radCdt".
constexpr float kCentreAboveFeet = 0.2f;
// A point counts as reached this near (along the ground).
constexpr float kReachedNear = 0.05f;
// What a push out of a body leaves between the body sphere and the body.
constexpr float kPushSkin = 0.01f;
// A way out this close to parallel to a box axis never leaves its slab.
constexpr float kParallel = 1e-6f;
// The gravity without a gravity manager.
const m3dV kWorldGravity{0.0f, -9.8f, 0.0f};

m3dV Horizontal(const m3dV& v) { return {v.x, 0.0f, v.z}; }

m3dV Position(const m3dMATR& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

// How many instances the push out of bodies looks at.
constexpr int32_t kPushCandidates = 16;

// The way along the ground, straight away from the box's centre, that
// takes the body sphere out of the box grown by its radius: zero when the
// sphere does not reach into the box, or its centre is above or below it
// (the floor probe's business) or straight over its middle.
m3dV OutOfBox(const m3dOBOX& box, const m3dV& centre, float radius)
{
    m3dBOX bounds;
    box.GetAABB(bounds);
    if (centre.y > bounds.max.y || centre.y < bounds.min.y)
        return m3dVZero;
    m3dV middle;
    box.GetCenter(middle);
    m3dV away = Horizontal(centre - middle);
    if (!away.Normalize())
        return m3dVZero;
    // The sphere's centre in the box's own coordinates, and where the way
    // out along `away` leaves the grown box's slab on each axis.
    float out = HUGE_VALF;
    for (int axis = 0; axis < 3; ++axis) {
        const float at = m3dV::Dot(centre - box.corner, box.axis[axis]);
        const float low = -radius;
        const float high = box.size[axis] + radius;
        if (!(at > low && at < high))
            return m3dVZero;
        const float along = m3dV::Dot(away, box.axis[axis]);
        if (std::fabs(along) > kParallel)
            out = std::fmin(out, ((along > 0.0f ? high : low) - at) / along);
    }
    return out < HUGE_VALF ? away * (out + kPushSkin) : m3dVZero;
}

}   // namespace

// --- the description ---------------------------------------------------------------------

dsCLASS_MASK propPATH_WALKER_DESC::s_classMask;

const dsCLASS_MASK& propPATH_WALKER_DESC::GetClassMask() const { return s_classMask; }

void propPATH_WALKER_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propDESC::ReadParams(section, context);
    if (refine[0].IsEmpty())
        for (int32_t slot = 0; slot < cdtCHAR_FILTER_COUNT; ++slot)
            refine[slot] = dsSTRID(kRefineDefaults[slot]);
    if (section.IsNull())
        return;
    psSECTION params;
    if (section.ReadSection("cdtParams", params)) {
        cdtReadCharParams(cdt, params);
        for (int32_t slot = 0; slot < cdtCHAR_FILTER_COUNT; ++slot) {
            dsSTRING name;
            if (params.GetString(kRefineKeys[slot], name))
                refine[slot] = dsSTRID(name);
        }
    }
    const psARRAY points = section.GetArray("path");
    if (points.Count() > 0) {
        path.clear();
        for (int i = 0; i < points.Count(); ++i) {
            m3dV at;
            if (points.GetSection(i).GetVector("pos", at))
                path.push_back(at);
        }
    }
    speed = section.GetFloatDef("speed", speed);
    isLoop = section.GetBoolDef("isLoop", isLoop) != 0;
    isStartWalk = section.GetBoolDef("isStartWalk", isStartWalk) != 0;
}

namespace {

// The walker a call runs on: the owner's first (an actor owner) or the
// property tree's.
propPATH_WALKER* WalkerOfOwner(void* owner, bool actorForm)
{
    if (!owner)
        return nullptr;
    propBASE* root = actorForm ? static_cast<iaIACTOR*>(owner)->GetContainer() : static_cast<propBASE*>(owner);
    if (auto* walker = dynamic_cast<propPATH_WALKER*>(root))
        return walker;
    return dynamic_cast<propPATH_WALKER*>(root ? propFindByMask(root, propPATH_WALKER_DESC::s_classMask) : nullptr);
}

using WALKER_CALL = void (*)(propPATH_WALKER& walker, dsDATA* result);

struct WALKER_NATIVE {
    const char* signature;
    WALKER_CALL call;
};

const WALKER_NATIVE kWalkerNatives[] = {
    {"StartWalk()", [](propPATH_WALKER& w, dsDATA*) { w.StartWalk(); }},
    {"StopWalk()", [](propPATH_WALKER& w, dsDATA*) { w.StopWalk(); }},
    {"IsWalking() : bool",
     [](propPATH_WALKER& w, dsDATA* result) {
         if (result)
             result->AssignBool(w.IsWalking());
     }},
    {"IsOnFloor() : bool",
     [](propPATH_WALKER& w, dsDATA* result) {
         if (result)
             result->AssignBool(w.IsOnFloor());
     }},
};

void WalkerDispatch(bool actorForm, int32_t index, void* owner, int count, dsDATA* arguments, dsDATA* result)
{
    (void)count;
    (void)arguments;
    if (propPATH_WALKER* walker = WalkerOfOwner(owner, actorForm))
        kWalkerNatives[index].call(*walker, result);
}

using WALKER_NATIVES = iaSCRIPT_NATIVES<kWalkerNatives, &WalkerDispatch>;

}   // namespace

bool propPATH_WALKER_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propDESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return built;
    const bool actorForm = GetOwnerDesc() && SharesOwnerClass() && !IsCreateSslObject();
    if (!WALKER_NATIVES::Bind(cls, actorForm, "dro_path_walker"))
        return false;
    if (!cls.AddEventIfMissing("OnPathEnd()", 0, "dro_path_walker", nullptr).IsOk())
        return false;
    return built;
}

// --- the property ------------------------------------------------------------------------

propPATH_WALKER::propPATH_WALKER() = default;

propPATH_WALKER::~propPATH_WALKER() = default;

const propPATH_WALKER_DESC* propPATH_WALKER::Desc() const
{
    return dynamic_cast<const propPATH_WALKER_DESC*>(GetDesc());
}

objINSTANCE* propPATH_WALKER::Instance() const { return entInstanceOf(GetOwner()); }

const cdtCHAR_PARAMS& propPATH_WALKER::GetCdtParams() const
{
    static const cdtCHAR_PARAMS defaults;
    const propPATH_WALKER_DESC* desc = Desc();
    return desc ? desc->cdt : defaults;
}

cdtFILTER* propPATH_WALKER::GetCdtFilter(int32_t slot) const
{
    cdtFILTER* filter = slot >= 0 && slot < cdtCHAR_FILTER_COUNT ? m_filters[slot].get() : nullptr;
    // The character's own instance stays out of its own queries.
    if (filter)
        filter->ignoredInstance = Instance();
    return filter;
}

bool propPATH_WALKER::GetMatrices(m3dMATR& character, m3dMATR& collision) const
{
    objINSTANCE* instance = Instance();
    if (!instance)
        return false;
    instance->GetMatrix(character);
    collision = character;
    const float lift = GetCdtParams().radCdt + kCentreAboveFeet;
    collision.m[3][0] += character.m[1][0] * lift;
    collision.m[3][1] += character.m[1][1] * lift;
    collision.m[3][2] += character.m[1][2] * lift;
    return true;
}

bool propPATH_WALKER::Init()
{
    if (!propBASE::Init())
        return false;
    const propPATH_WALKER_DESC* desc = Desc();
    if (!desc || !Instance())
        return true;
    const cdtFILTER_REGISTRY& registry = cdtGetFilterRegistry();
    for (int32_t slot = 0; slot < cdtCHAR_FILTER_COUNT; ++slot)
        m_filters[slot].reset(desc->refine[slot].IsEmpty() ? nullptr : registry.Create(desc->refine[slot]));
    m_char = std::make_unique<cdtCHAR>(*this);
    m_char->SetMatrixSource(&m_matrices);
    m_char->Place(Position(m_matrices.collision), false);
    return true;
}

void propPATH_WALKER::OnLevelStart()
{
    propBASE::OnLevelStart();
    const propPATH_WALKER_DESC* desc = Desc();
    if (desc && desc->isStartWalk)
        StartWalk();
}

void propPATH_WALKER::StartWalk()
{
    const propPATH_WALKER_DESC* desc = Desc();
    m_walking = desc && !desc->path.empty();
    m_next = 0;
}

m3dV propPATH_WALKER::WalkStep(const m3dV& position, float dt)
{
    const propPATH_WALKER_DESC* desc = Desc();
    if (!m_walking || !desc || desc->path.empty())
        return m3dVZero;
    float reach = desc->speed * dt;
    m3dV step = m3dVZero;
    m3dV from = position;
    // The points this frame's walk reaches, each at most once.
    for (size_t passed = 0; passed < desc->path.size(); ++passed) {
        const m3dV to = Horizontal(desc->path[size_t(m_next)] - from);
        const float distance = to.Length();
        if (distance > reach + kReachedNear) {
            step += to * (reach / distance);
            break;
        }
        step += to;
        reach = std::fmax(reach - distance, 0.0f);
        from += to;
        if (m_next + 1 < int32_t(desc->path.size())) {
            ++m_next;
            continue;
        }
        RaiseEvent("OnPathEnd");
        m_next = 0;
        if (!desc->isLoop) {
            m_walking = false;
            break;
        }
    }
    return step;
}

m3dV propPATH_WALKER::PushOutOfBodies() const
{
    cdtFILTER* filter = GetCdtFilter(cdtCHAR_FILTER_SPHERE);
    if (!filter)
        return m3dVZero;
    const float radius = m_char->GetRadius();
    const m3dV centre = Position(m_matrices.collision);
    m3dBOX around;
    around.min = {centre.x - radius, centre.y - radius, centre.z - radius};
    around.max = {centre.x + radius, centre.y + radius, centre.z + radius};
    objINSTANCE* found[kPushCandidates];
    const int32_t count = cdtWORLD::CollectInBox(around, filter, found, kPushCandidates);
    m3dV push = m3dVZero;
    for (int32_t i = 0; i < count; ++i) {
        if (!physGetBodySet(found[i]))
            continue;   // geometry: the mover slides along it
        const m3dV out = OutOfBox(found[i]->GetOBox(), centre, radius);
        if (out.LengthSq() > push.LengthSq())
            push = out;
    }
    return push;
}

void propPATH_WALKER::Update()
{
    propBASE::Update();
    objINSTANCE* instance = Instance();
    if (!m_char || !instance)
        return;
    const float dt = gsFRAME_STATE::GetFrameTime();
    if (!(dt > 0.0f))
        return;
    m_char->Ride(dt, true);
    const m3dV centre = Position(m_matrices.collision);
    const droGRAVITY* gravity = droGetGravity();
    const m3dV g = gravity ? gravity->GetGravityAt(centre) : kWorldGravity;
    if (m_char->IsOnFloor())
        m_fall = m3dVZero;
    else
        m_fall += g * dt;

    // A body that moved into the sphere puts the character outside it at
    // once: a sweep from inside the body would stop at once.
    const m3dV push = PushOutOfBodies();
    if (push.LengthSq() > 0.0f) {
        for (m3dMATR* m : {&m_matrices.character, &m_matrices.collision}) {
            m->m[3][0] += push.x;
            m->m[3][2] += push.z;
        }
        m_char->Place(Position(m_matrices.collision), true);
    }

    cdtMOVE_REQUEST request;
    request.params = GetCdtParams();
    request.dt = dt;
    request.displacement = WalkStep(Position(m_matrices.character), dt) + m_fall * dt;
    m_char->MoveNow(request);
    instance->SetMatrix(m_matrices.character);
}

void propPATH_WALKER::RaiseEvent(const char* name) const
{
    const iaIACTOR* owner = GetOwner();
    if (owner && !owner->GetSslObj().IsNull())
        owner->GetSslObj().HandleEventByName(dsSTRID(name), 0, nullptr);
}

bool droRegisterPathWalker()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc("dro_path_walker"))
        RegisterKindClass<propPATH_WALKER_DESC, propPATH_WALKER>(
            "dro_path_walker", "prop_base", brand, propPATH_WALKER_DESC::s_classMask, &propDESC::s_classMask);
    return true;
}
