/*
 * Simulates suspension springs as force sources on physics bodies, together with one short push
 * from a hit. ReadParams turns the description's arrays into parallel lists, and BuildSprings
 * pairs their entries with nodes and bodies at level start, or in a later Update while the bodies
 * are missing. StepForces then hands the enabled springs and the push to the physics step, for
 * which ComputeForce supplies a force and the point it acts on. Building a spring marks its body,
 * and OnBulletHit accepts hits on marked bodies only. Script calls arrive through the native list
 * and find the property with propFindSprings.
 */
#include "engine/props/prop_springs.h"

#include <algorithm>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_data.h"
#include "engine/mpactor/mp_owner_interface.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/props/prop_registration.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

// The ground cast of a spring's rest offset: far enough for any level.
constexpr float kRestCastLength = 2000000.0f;
// Serves OnBulletHit twice: as the smallest impulse that starts a push, and as the margin when a
// hit is compared with the pending push.
constexpr float kLeastImpulse = 1e-6f;

// A value without a type gets the "none" id and so fails, as it does in IsText.
bool IsNumber(const dsDATA& value)
{
    const dsDATA_TYPE* type = value.GetType();
    const int id = type ? type->GetTypeId() : dsTYPE_ID_NONE;
    return id == dsTYPE_ID_INT || id == dsTYPE_ID_FLOAT || id == dsTYPE_ID_DOUBLE || id == dsTYPE_ID_SHORT ||
           id == dsTYPE_ID_BYTE || id == dsTYPE_ID_WORD || id == dsTYPE_ID_DWORD || id == dsTYPE_ID_CHAR;
}

bool IsText(const dsDATA& value)
{
    const dsDATA_TYPE* type = value.GetType();
    const int id = type ? type->GetTypeId() : dsTYPE_ID_NONE;
    return id == dsTYPE_ID_STRING || id == dsTYPE_ID_STRID;
}

// The key's array, and whether every element is of the kind; a missing key
// is an empty array.
bool ReadTyped(const psSECTION& section, const char* key, bool (*kind)(const dsDATA&), psARRAY& out)
{
    out = section.GetArray(key);
    for (int i = 0; i < (out.IsNull() ? 0 : out.Count()); ++i)
        if (!kind(out.Get(i)))
            return false;
    return true;
}

// A null array counts as empty, so callers can test the count alone.
int ArrayCount(const psARRAY& array) { return array.IsNull() ? 0 : array.Count(); }

// Element i, past the end the last one.
float Clamped(const psARRAY& array, int i) { return array.GetFloat(std::min(i, ArrayCount(array) - 1), 0.0f); }

template <bool ENABLE>
void SwitchSpring(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF, bool ownerTree)
{
    void* native = self ? self.GetNative() : nullptr;
    if (!native || count < 1 || !arguments)
        return;
    // The native pointer is untyped, so the flag must match how the function was registered: an
    // actor, whose container is searched, or a property, which is searched itself. A swapped flag
    // would cast the pointer to the wrong class.
    propBASE* root = ownerTree ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    if (propSPRINGS* springs = propFindSprings(root))
        springs->SetSpringEnabled(arguments[0].ToString().CStr(), ENABLE);
}

// Both choices are template parameters so that each combination is a plain function whose address
// sslAddNative can take.
template <bool ENABLE, bool OWNER_TREE>
void Switch(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller)
{
    SwitchSpring<ENABLE>(count, arguments, self, result, caller, OWNER_TREE);
}

void FillSpringsNatives(sslNATIVE_LIST& list)
{
    // The first function of each pair is the actor form, the second the property form.
    sslAddNative(list, &Switch<false, true>, &Switch<false, false>, 0, "DisableSpring(name : string)");
    sslAddNative(list, &Switch<true, true>, &Switch<true, false>, 0, "EnableSpring(name : string)");
}

// constinit makes the list ready before any dynamic initialiser runs, so start-up order cannot
// matter to it.
constinit sslNATIVE_LIST gSpringsNatives{&FillSpringsNatives};

class SPRINGS_INTERFACE final : public mpOWNER_INTERFACE<propSPRINGS> {
public:
    SPRINGS_INTERFACE() : mpOWNER_INTERFACE("propSPRINGS", propSPRINGS_DESC::s_classMask) {}
    void RegisterMessages() override {}
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gSpringsInterfaceAtStart = propSpringsInterface();

// Without a body the identity comes back, so body space and world space are then the same.
m3dMATR BodyMatrix(const physBODY* body)
{
    m3dMATR matrix;
    matrix.SetIdentity();
    if (body)
        body->GetTransform(matrix);
    return matrix;
}

// In these matrices row 3 is used as the position and row 1 as the up axis.
m3dV Row(const m3dMATR& matrix, int row) { return m3dV{matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]}; }

}   // namespace

// --- description -------------------------------------------------------------------------

dsCLASS_MASK propSPRINGS_DESC::s_classMask;

const dsCLASS_MASK& propSPRINGS_DESC::GetClassMask() const { return s_classMask; }

sslNATIVE_LIST& propSPRINGS_DESC::Natives() const { return gSpringsNatives; }

// Everything is read into local arrays and checked before the first Push. A refused or incomplete
// section therefore leaves the inherited springs as they were, although the parent class has
// already read its own keys.
void propSPRINGS_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    psARRAY names, lengths, maxima, gaps, forces, damping, horizontal;
    const bool typed = ReadTyped(section, "springObjects", &IsText, names) &&
                       ReadTyped(section, "springLengths", &IsNumber, lengths) &&
                       ReadTyped(section, "maxLengths", &IsNumber, maxima) &&
                       ReadTyped(section, "initialGaps", &IsNumber, gaps) &&
                       ReadTyped(section, "springForces", &IsNumber, forces) &&
                       ReadTyped(section, "springDamping", &IsNumber, damping) &&
                       ReadTyped(section, "horizontalDamping", &IsNumber, horizontal);
    if (!typed) {
        osDebugPrint(dsStrFormat("springs: %s: the springs are refused (a name that is no text or a number that "
                                 "is no number)\n",
                                 context ? context : "")
                         .CStr());
        return;
    }
    const int count = ArrayCount(names);
    // Clamped would ask for element -1 of an empty array, so the required arrays must have entries
    // before the loop. Gaps and horizontal damping are left out of the test because each has its
    // own fallback below.
    if (count == 0 || ArrayCount(lengths) == 0 || ArrayCount(maxima) == 0 || ArrayCount(forces) == 0 ||
        ArrayCount(damping) == 0)
        return;
    for (int i = 0; i < count; ++i) {
        springObjects.Push(names.GetString(i, dsSTRING()));
        // With four names and the lengths 0.5 and 0.6, the springs get 0.5, 0.6, 0.6 and 0.6.
        // Every list must grow by one per pass, since BuildSprings reads them all with the same
        // index.
        springLengths.Push(Clamped(lengths, i));
        maxLengths.Push(Clamped(maxima, i));
        // Unlike the other arrays, a gap past the end is 0 and not the last entry.
        initialGaps.Push(i < ArrayCount(gaps) ? gaps.GetFloat(i, 0.0f) : 0.0f);
        springForces.Push(Clamped(forces, i));
        springDamping.Push(Clamped(damping, i));
        // Reads back the damping pushed just above, so it has to follow that Push. The last entry
        // is taken rather than entry i because inherited springs may stand in front: after two of
        // them, i = 0 lands at index 2.
        horizontalDamping.Push(ArrayCount(horizontal) == 0 ? springDamping[springDamping.Count() - 1]
                                                           : Clamped(horizontal, i));
    }
    section.GetFloat("bulletTime", bulletTime);
    section.GetFloat("bulletSensitivity", bulletSensitivity);
}

// --- spring ------------------------------------------------------------------------------

sprSPRING::sprSPRING(m3dOBJECT* node, physBODY* body, const PARAMS& params)
    : m_node(node), m_reach(params.maxLength - params.gap), m_stiffness(params.stiffness), m_damping(params.damping),
      m_horizontalDamping(params.horizontalDamping)
{
    // The flag set here is what OnBulletHit looks for.
    m_body.Set(body);
    if (body)
        body->SetFlagBits(physBODY_CARRIES_SPRINGS);
    // The rest pose is copied once, and PlaceNode starts from this copy each time. A node without
    // a local matrix rests at the identity.
    m_restLocal.SetIdentity();
    if (node && node->localMatrix)
        m_restLocal = *node->localMatrix;
    m3dMATR inverse;
    inverse.SetIdentity();
    BodyMatrix(body).Invert(inverse);
    m3dMATR world;
    world.SetIdentity();
    if (node)
        node->GetWorldMatrix(nullptr, &world);
    // The anchor is kept in body space so that GroundCast can carry it along with the moving body.
    inverse.TransformPointTo(Row(world, 3), m_anchor);
    m_anchor.y += params.length;
    m3dV point;
    // Must come last, as the cast needs the body, the reach and the finished anchor. With a
    // maximum length of 1.0 and a gap of 0.1 the reach is 0.9; ground at 0.7 gives 0.2, and the
    // rest offset is 0.3. The long ray also finds ground beyond the reach: at 1.2 the cast gives
    // -0.3 and the offset is -0.2.
    m_restOffset = GroundCast(kRestCastLength, point, nullptr) + params.gap;
}

// Zero is returned for a miss, but also when the ground lies exactly at the reach, so a caller
// that must tell the two apart has to pass `hit`. Without a body `point` is not written, and on a
// miss `normal` is not.
float sprSPRING::GroundCast(float length, m3dV& point, m3dV* normal, bool* hit) const
{
    if (hit)
        *hit = false;
    const physBODY* body = m_body.Get();
    if (!body)
        return 0.0f;
    const m3dMATR matrix = BodyMatrix(body);
    matrix.TransformPointTo(m_anchor, point);
    const m3dV up = Row(matrix, 1);
    cdtFILTER filter(CDTQ_NO_INSTANCES, 0, 4, m_node ? m_node->instance : nullptr);
    cdtRESULT result;
    result.Clear();
    // The ray follows the body's own down axis, not the world's, so a tilted body casts a tilted
    // ray.
    if (!cdtWORLD::CastRay(point, up * -1.0f, length, &filter, &result) || !result.IsHit())
        return 0.0f;
    if (hit)
        *hit = true;
    if (normal) {
        // When the hit has no object, or its face yields no normal, the body's up axis stands in.
        const m3dOBJECT* object = result.GetObject();
        if (!object || !object->GetFaceNormal(result.GetFace(), *normal))
            *normal = up;
    }
    return m_reach - result.GetDist();
}

// Asks for the hit flag rather than a compression above 0, so ground exactly at the reach still
// counts.
bool sprSPRING::TouchesGround() const
{
    m3dV point;
    bool hit = false;
    GroundCast(m_reach, point, nullptr, &hit);
    return hit;
}

// Rebuilds the pose from the rest pose on each call, so offsets never add up from frame to frame.
// An offset of 0 restores the rest pose exactly.
void sprSPRING::PlaceNode(float offset)
{
    if (!m_node)
        return;
    m3dMATR& local = m_node->AllocLocalMatrix();
    local = m_restLocal;
    if (offset != 0.0f)
        local.Translate(0.0f, offset, 0.0f, 1);
}

// The body is held by a weak reference, so it is fetched and tested on each call.
bool sprSPRING::IsActive() const
{
    const physBODY* body = m_body.Get();
    return m_enabled && body && body->IsActive();
}

bool sprSPRING::ComputeForce(const physBODY_VELOCITY_QUERY& velocity, float, m3dV& force, m3dV& point)
{
    // Preset because GroundCast leaves the normal alone when the ray misses.
    m3dV normal{0.0f, 1.0f, 0.0f};
    const float c = GroundCast(m_reach, point, &normal);
    // The node is placed before the early return, so a spring that has lost the ground moves too:
    // with c = 0 it goes to minus the rest offset. In the pose it was built in, c = 0.2 and a rest
    // offset of 0.3 move it by -0.1.
    PlaceNode(c - m_restOffset);
    if (c == 0.0f)
        return false;
    const m3dV v = velocity.At(point, normal);
    const float along = m3dV::Dot(v, normal);
    // The last term cancels the horizontal damping along the normal, so that damping acts sideways
    // only. With stiffness 1000, c = 0.1, damping 50, horizontal damping 20, the normal (0, 1, 0)
    // and v = (2, -1, 0), `along` is -1 and the force is (-40, 20, 0) + (0, 130, 0) = (-40, 150,
    // 0). The upward 150 is 100 from the stiffness and 50 from the damping.
    force = v * -m_horizontalDamping + normal * (m_stiffness * c - m_damping * along + m_horizontalDamping * along);
    return true;
}

const char* sprSPRING::GetName() const { return m_node ? m_node->GetName() : ""; }

void sprSPRING::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    // StepForces skips a disabled spring, so no later ComputeForce would move the node back. After
    // enabling, the node stays at rest until the spring is next computed.
    if (!enabled)
        PlaceNode(0.0f);
}

// --- push --------------------------------------------------------------------------------

sprBULLET_PUSH::sprBULLET_PUSH(physBODY* body, const m3dV& localPoint, const m3dV& force, float time)
    : m_point(localPoint), m_force(force), m_remaining(time)
{
    m_body.Set(body);
}

bool sprBULLET_PUSH::ComputeForce(const physBODY_VELOCITY_QUERY&, float dt, m3dV& force, m3dV& point)
{
    // The force uses the time left before this step is taken off, and each call uses up dt. From
    // 0.05, calls of 0.02 scale the force by 0.05, 0.03 and 0.01; the time then stands at -0.01
    // and StepForces drops the push.
    force = m_force * m_remaining;
    m_remaining -= dt;
    // The hit point is stored in body space, so the push stays on the same spot of a moving body.
    BodyMatrix(m_body.Get()).TransformPointTo(m_point, point);
    return true;
}

bool sprBULLET_PUSH::AdjustVelocities(m3dV& linear, m3dV& angular)
{
    linear = m3dV{0.0f, 0.0f, 0.0f};
    // Spin about x and z is kept.
    angular.y = 0.0f;
    return true;
}

// --- property ----------------------------------------------------------------------------

propSPRINGS::~propSPRINGS() = default;

void propSPRINGS::OnLevelStart()
{
    propSYNCABLE::OnLevelStart();
    // Once a build has succeeded the flag stays set, so the springs are not appended a second
    // time.
    if (!m_built)
        m_built = BuildSprings();
}

void propSPRINGS::Update()
{
    propSYNCABLE::Update();
    // The retry precedes the step, so springs built in this frame already act in it.
    if (!m_built)
        m_built = BuildSprings();
    StepForces(gsFRAME_STATE::GetFrameTime());
}

bool propSPRINGS::BuildSprings()
{
    const auto* desc = dynamic_cast<const propSPRINGS_DESC*>(GetDesc());
    iaIACTOR* owner = GetOwner();
    objINSTANCE* instance = entInstanceOf(owner);
    physBODY_SET* set = physGetBodySet(instance);
    // All conditions are tested before the first spring is added; a failed attempt leaves nothing
    // behind and can be repeated.
    if (!desc || !instance || !set || set->Count() == 0)
        return false;
    int32_t grounded = 0;
    for (int i = 0; i < desc->springObjects.Count(); ++i) {
        // A name without a node is skipped, so the index given to GetSpring can differ from the
        // index in the description.
        m3dOBJECT* node = m3dOBJECT::FindByName(instance->GetRootObject(), desc->springObjects[i].CStr());
        if (!node)
            continue;
        sprSPRING::PARAMS params;
        params.length = desc->springLengths[i];
        params.maxLength = desc->maxLengths[i];
        params.gap = desc->initialGaps[i];
        params.stiffness = desc->springForces[i];
        params.damping = desc->springDamping[i];
        params.horizontalDamping = desc->horizontalDamping[i];
        auto spring = std::make_unique<sprSPRING>(node, physFindBodyOfNode(node), params);
        // The count feeds only the debug line; a spring off the ground is kept all the same.
        if (spring->TouchesGround())
            ++grounded;
        m_springs.push_back(std::move(spring));
    }
    // Goes over every body of the set, not just those that carry a spring.
    for (int32_t i = 0; i < set->Count(); ++i)
        if (physBODY* body = set->At(i))
            body->SetFlagBits(physBODY_HIT_BREAKABLE);
    if (osDebugOutputOn() && owner)
        osDebugPrint(dsStrFormat("%s: %d springs on the ground\n", owner->GetName().CStr(), grounded).CStr());
    return true;
}

void propSPRINGS::StepForces(float dt)
{
    for (const std::unique_ptr<sprSPRING>& spring : m_springs) {
        if (!spring->IsEnabled())
            continue;
        // The step gets a weak reference made for this one call; m_springs and m_push remain the
        // owners.
        dsWEAK_REF<sprFORCE_SOURCE> source;
        source.Set(spring.get());
        physStepForceSource(spring->GetBody(), source, dt);
    }
    if (m_push) {
        dsWEAK_REF<sprFORCE_SOURCE> source;
        source.Set(m_push.get());
        physStepForceSource(m_push->GetBody(), source, dt);
        // Its force is its time left times the hit's: past its time it
        // would pull the body back, growing, so it ends there.
        if (!(m_push->GetRemainingTime() > 0.0f))
            m_push.reset();
    }
}

// True means that the hit struck a sprung body, not that a push began: weaker and negligible hits
// return true as well.
bool propSPRINGS::OnBulletHit(m3dOBJECT* node, const m3dV& point, const m3dV& impulse)
{
    physBODY* body = node && node->instance ? physFindBodyOfNode(node) : nullptr;
    if (!body || !(body->GetFlags() & physBODY_CARRIES_SPRINGS))
        return false;
    const float strength = impulse.Length();
    // GetForce is the force the push started with, not scaled by its time left, so age does not
    // make a pending push easier to replace. A hit of equal size leaves it in place.
    if (m_push && m_push->GetForce().Length() > strength - kLeastImpulse)
        return true;
    if (strength < kLeastImpulse)
        return true;
    const auto* desc = dynamic_cast<const propSPRINGS_DESC*>(GetDesc());
    m3dMATR inverse;
    inverse.SetIdentity();
    // The hit arrives in world space, while sprBULLET_PUSH expects a point in the body's space.
    BodyMatrix(body).Invert(inverse);
    m3dV local;
    inverse.TransformPointTo(point, local);
    // Assigning frees the previous push, so there is at most one. Without a description both
    // factors are 0 and the push has no force.
    m_push = std::make_unique<sprBULLET_PUSH>(body, local, impulse * (desc ? desc->bulletSensitivity : 0.0f),
                                              desc ? desc->bulletTime : 0.0f);
    return true;
}

void propSPRINGS::SetSpringEnabled(const char* name, bool enabled)
{
    // A null name is compared as "", which is also the name of a spring without a node.
    for (const std::unique_ptr<sprSPRING>& spring : m_springs)
        if (std::strcmp(spring->GetName(), name ? name : "") == 0) {
            spring->SetEnabled(enabled);
            return;
        }
}

bool propSPRINGS::IsMpSendHeld() const { return mpIsSendHeld(GetOwner()); }

propSPRINGS* propFindSprings(propBASE* root)
{
    // An empty mask is not searched for; springsRegister passes this mask along when it registers
    // the class.
    if (!root || propSPRINGS_DESC::s_classMask.IsEmpty())
        return nullptr;
    return dynamic_cast<propSPRINGS*>(propFindByMask(root, propSPRINGS_DESC::s_classMask));
}

mpSYNC_INTERFACE& propSpringsInterface()
{
    // Built on the first call, which lets the start-up reference above use it while statics are
    // still being initialised.
    static SPRINGS_INTERFACE iface;
    return iface;
}

bool springsRegister()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    // The parent class must be there first, since "springs" is registered under it. False is
    // returned only when registering the parent or the class itself fails.
    if (!brand->FindDesc("prop_syncable") && !propRegisterSyncable())
        return false;
    // A repeated call ends here with true and registers nothing twice.
    if (brand->FindDesc("springs"))
        return true;
    return RegisterKindClass<propSPRINGS_DESC, propSPRINGS>("springs", "prop_syncable", brand,
                                                            propSPRINGS_DESC::s_classMask,
                                                            &propGetKindMask(propKIND_SYNCABLE)) != nullptr;
}
