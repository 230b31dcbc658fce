/*
 * Ties an entity to its set of physics bodies through a link that Init creates, PostUpdate
 * advances every frame and Term detaches and frees. State saving, network sync and body access all
 * go through that link, and each path copes with its absence so that streams stay aligned.
 * Velocity changes are submitted as commands that find their body only when applied. Script events
 * are declared and indexed when the class is built, then fired through one function that falls
 * back to a lookup by name.
 */
#include "engine/physactor/phys_prop.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_result.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/fio/fio_file.h"
#include "engine/fx/ee_base.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd.h"
#include "engine/physactor/phys_cont.h"
#include "engine/physactor/phys_rb_link.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// clang-format off
const char* const kEventSignatures[physEVENT_COUNT] = {
    "BREAK_HAPPENED(nmb : int)",
    "OnFlexibleBreak",
    "OnAreaCleared(nmb : int)",
    "CDT_HAPPENED(nmb : int, isThrown : bool)",
    "HIT_HAPPENED(objName : string = \"\", isThrown : bool = false, hitVelocity : float, hitObjType : string, hitInstName : string)",
    "CAPSULE_CLOSE(objName : string = \"\")",
};
// These must stay in the order of the signatures and of physEVENT, because one index serves all
// three. Each name is the part of its signature before the parenthesis, which is what the member
// lookup needs.
const char* const kEventNames[physEVENT_COUNT] = {
    "BREAK_HAPPENED",
    "OnFlexibleBreak",
    "OnAreaCleared",
    "CDT_HAPPENED",
    "HIT_HAPPENED",
    "CAPSULE_CLOSE",
};
// clang-format on

// The gravity code's pump request in the network state: its low and high
// request bits.
constexpr uint32_t kPumpRequestBits = 2;
constexpr uint8_t kPumpRequestMask = 0x3;

}   // namespace

// A value outside the range gives an empty text rather than null, so the result can be used as a
// string without a test.
const char* physEventSignature(physEVENT event)
{
    return event >= 0 && event < physEVENT_COUNT ? kEventSignatures[event] : "";
}

// An index of -1 makes physFirePropertyEvent search the object's class by name, so events can be
// fired from a description whose class was not built.
propPHYS_DESC::propPHYS_DESC()
{
    for (int& index : m_events)
        index = -1;
}

const dsCLASS_MASK& propPHYS_DESC::GetClassMask() const { return propGetKindMask(propKIND_PHYS); }

const dsCLASS_MASK& propPHYS_DESC::GetOwnerMask() const { return iaGetEntityClassMask(); }

void propPHYS_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    m_rb.Read(section);
}

bool propPHYS_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propDESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return built;
    // Each event is added before it is looked up, since a class that lacked it would otherwise
    // yield no index.
    for (int i = 0; i < physEVENT_COUNT; ++i) {
        cls.AddEventIfMissing(kEventSignatures[i], 0, "phys", nullptr);
        m_events[i] = cls.FindMember(dsSTRID(kEventNames[i]));
    }
    // A class of the owner's holds actors; one of the description's own
    // (no owner, or a script object of the property's own) property trees.
    const bool actorForm = GetOwnerDesc() && SharesOwnerClass() && !IsCreateSslObject();
    // The binding stands on the left of the && so that it runs even when the base build reported
    // false.
    return physBindScriptMethods(cls, actorForm) && built;
}

propPHYS::propPHYS() = default;

propPHYS::~propPHYS() = default;

entENTITY* propPHYS::GetEntity() const { return dynamic_cast<entENTITY*>(GetOwner()); }

const physRB_HKX_DESC* propPHYS::GetRbDesc() const
{
    const auto* desc = dynamic_cast<const propPHYS_DESC*>(GetDesc());
    return desc ? &desc->GetRbDesc() : nullptr;
}

// A missing owner or description is not an error: the property then lives without a link. A second
// call keeps the existing link, so nothing is attached twice.
bool propPHYS::Init()
{
    entENTITY* owner = GetEntity();
    const physRB_HKX_DESC* rb = GetRbDesc();
    if (!owner || !rb || m_link)
        return true;
    owner->ClearEntityFlags(physRB_AT_REST);
    m_link = std::make_unique<physRB_HKX_LINK>(owner, rb);
    m_link->Attach();
    // The stored normal exists only for descriptions with this flag, and its presence is the
    // switch the getter, the setter and TakeEndEffectHit test.
    if (rb->params.Has(physRB_USE_LAST_CDT_INFO))
        m_lastNormal = std::make_unique<m3dV>(m3dV{0.0f, 0.0f, 0.0f});
    owner->SetUpdatePriority(physPROP_UPDATE_PRIORITY);
    return true;
}

void propPHYS::AddListener(std::unique_ptr<physPROP_LISTENER> listener)
{
    if (listener)
        m_listeners.push_back(std::move(listener));
}

// Listeners wait in the list until the entity's instance has a body set; each is then called once
// and destroyed.
void propPHYS::CallListeners()
{
    const entENTITY* entity = GetEntity();
    if (m_listeners.empty() || !entity || !entity->GetInstance() || !physGetBodySet(entity->GetInstance()))
        return;
    std::vector<std::unique_ptr<physPROP_LISTENER>> called;
    // The list is emptied before the calls, so a listener that adds another does not disturb the
    // loop. The new one is called in a later update.
    called.swap(m_listeners);
    for (const std::unique_ptr<physPROP_LISTENER>& listener : called)
        listener->Call(*this);
}

// Listeners come first and do not depend on the property's own link, as CallListeners looks for
// the body set on the instance.
void propPHYS::PostUpdate()
{
    CallListeners();
    if (!m_link)
        return;
    m_link->Update(gsFRAME_STATE::GetFrameTime());
    // The camera checks against camera 0 of the game camera list.
    physBODY_SET* set = GetBodySet();
    m3dV camera;
    // Counting the checks first spares properties without any the camera query and the pass over
    // the bodies.
    if (!set || set->CountCameraChecks() == 0 || !gsGetCameraPosition(0, camera))
        return;
    dsVECTOR<physBODY*> fired;
    set->RunCameraChecks(camera, fired);
    for (physBODY* body : fired) {
        const m3dOBJECT* node = body->GetLink().GetNode(0);
        dsDATA name = dsDATA::FromString(dsSTRING(node ? node->GetName() : ""));
        physFirePropertyEvent(this, physEVENT_CAPSULE_CLOSE, &name, 1);
    }
}

// Listeners still waiting are dropped without a call. The link is detached while the owner is
// still in place, before the base class ends; from then on GetBodySet returns null.
void propPHYS::Term()
{
    m_listeners.clear();
    if (m_link) {
        m_link->Detach();
        m_link.reset();
    }
    propSYNCABLE::Term();
}

// Even without a link an end marker is written, because LoadState reads up to one in either case.
void propPHYS::SaveState(fioFILE* file)
{
    if (m_link)
        m_link->Save(file);
    else if (file)
        file->WriteEndChunk();
}

void propPHYS::LoadState(fioFILE* file)
{
    if (m_link) {
        m_link->Load(file);
        return;
    }
    // A link of no instance reads up to the end marker and keeps nothing.
    physRB_HKX_LINK(nullptr, nullptr).Load(file);
}

// Request 2 without a link takes three bits, two for the request and one clear bit. ReadState must
// take the same fields in the same order.
void propPHYS::WriteState(ds::BIT_STREAM& stream)
{
    stream.Write(m_pumpRequest & kPumpRequestMask, kPumpRequestBits);
    // The "record follows" bit is set once the link has written one: a
    // property without a link, or whose set writes none, sends the bit
    // clear and the reader passes over nothing.
    const uint32_t flagPos = stream.GetBitPos();
    stream.Write(0, 1);
    if (!m_link)
        return;
    m_link->WriteSync(stream);
    const uint32_t end = stream.GetBitPos();
    // The link wrote nothing when the position is just past the flag bit, which then stays clear.
    if (end == flagPos + 1)
        return;
    stream.SetBitPos(flagPos);
    stream.Write(1, 1);
    // Writing must resume behind the record, otherwise the next writer would overwrite it from
    // just after the flag.
    stream.SetBitPos(end);
}

// When the stream ends inside the request, the old request is kept. A record that follows has to
// be consumed even without a link, or whatever is read next would start in the middle of it.
void propPHYS::ReadState(ds::BIT_STREAM& stream)
{
    uint32_t request = 0;
    if (!stream.Read(request, kPumpRequestBits))
        return;
    m_pumpRequest = static_cast<uint8_t>(request & kPumpRequestMask);
    uint32_t follows = 0;
    if (!stream.Read(follows, 1) || follows == 0)
        return;
    if (m_link)
        m_link->ReadSync(stream);
    else
        physRB_HKX_LINK(nullptr, nullptr).ReadSync(stream);   // passes over the record
}

void propPHYS::OnValue(const dsDATA& value)
{
    if (physBODY_SET* set = GetBodySet())
        set->OnOwnerValue(value);
}

physBODY_SET* propPHYS::GetBodySet() const { return m_link ? m_link->GetBodySet() : nullptr; }

void propPHYS::Activate()
{
    if (physBODY_SET* set = GetBodySet())
        set->ActivateAll();
}

// The main body is the first of the set, so the order of the set decides which body
// SetMainBodyVelocity drives.
physBODY* propPHYS::GetMainBody() const
{
    const physBODY_SET* set = GetBodySet();
    return set ? set->At(0) : nullptr;
}

namespace {

// The velocities of SetMainBodyVelocity; the property is held weakly.
class MAIN_VELOCITY_CMD final : public physCMD {
public:
    MAIN_VELOCITY_CMD(propPHYS* property, const m3dV& linear, const m3dV& angular)
        : m_property(property), m_linear(linear), m_angular(angular)
    {
    }
    void Apply() override
    {
        // The property may have gone, or lost its link in Term, between submission and this call;
        // the command then does nothing.
        const propPHYS* property = m_property.Get();
        if (physBODY* body = property ? property->GetMainBody() : nullptr) {
            body->SetLinearVelocity(m_linear);
            body->SetAngularVelocity(m_angular);
        }
    }

private:
    dsWEAK_REF<propPHYS> m_property;
    m3dV m_linear;
    m3dV m_angular;
};

// Adds the kick to the named body's velocities when it is applied.
class KICK_CMD final : public physCMD {
public:
    KICK_CMD(propPHYS* property, const char* bodyName, const m3dV& linear, const m3dV& angular)
        : m_property(property), m_bodyName(bodyName ? bodyName : ""), m_linear(linear), m_angular(angular)
    {
    }
    // Velocities are read here and not at submission, so kicks add up: a body moving at (1, 0, 0)
    // that gets two kicks of (0, 2, 0) ends at (1, 4, 0). An unknown body name leaves everything
    // as it was.
    void Apply() override
    {
        const propPHYS* property = m_property.Get();
        const physBODY_SET* set = property ? property->GetBodySet() : nullptr;
        physBODY* body = set ? set->FindBodyByName(m_bodyName.CStr()) : nullptr;
        if (!body)
            return;
        m3dV velocity;
        body->GetLinearVelocity(velocity);
        body->SetLinearVelocity(velocity + m_linear);
        body->GetAngularVelocity(velocity);
        body->SetAngularVelocity(velocity + m_angular);
    }

private:
    dsWEAK_REF<propPHYS> m_property;
    dsSTRING m_bodyName;
    m3dV m_linear;
    m3dV m_angular;
};

// A random unit vector (uniform on the sphere); +x when the draws fail.
m3dV RandomUnitVector(m3dRAND& random)
{
    // Points of the cube outside the unit ball are refused, since scaling them would favour the
    // corners: (0.9, 0.9, 0) has squared length 1.62 and is drawn again. Very short ones are
    // refused because they give a poor direction. (0.3, 0, 0.4) has 0.25 and becomes (0.6, 0,
    // 0.8). About half of the draws pass, so sixteen failures in a row are very rare.
    for (int attempt = 0; attempt < 16; ++attempt) {
        m3dV v{random.NextFloatRange(-1.0f, 1.0f), random.NextFloatRange(-1.0f, 1.0f),
               random.NextFloatRange(-1.0f, 1.0f)};
        const float lengthSq = m3dV::Dot(v, v);
        if (lengthSq > 1e-4f && lengthSq <= 1.0f)
            return v * (1.0f / std::sqrt(lengthSq));
    }
    return m3dV{1.0f, 0.0f, 0.0f};
}

}   // namespace

void propPHYS::SetMainBodyVelocity(const m3dV& linear, const m3dV& angular)
{
    physCMD::SubmitNoTarget(new MAIN_VELOCITY_CMD(this, linear, angular));
}

// The kick goes in a random direction within the half space around the chosen axis, with the given
// speed; the spin may point anywhere. The axis is taken from the instance's matrix at the time of
// the call, not when the command is applied.
void propPHYS::RandomKick(const char* bodyName, float linear, float angular, char axis)
{
    m3dV around{0.0f, 1.0f, 0.0f};
    const entENTITY* entity = GetEntity();
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    // Another letter, or an entity without an instance, leaves the y axis of the world as the
    // middle of the half space.
    const int row = axis == 'x' ? 0 : axis == 'y' ? 1 : axis == 'z' ? 2 : -1;
    if (instance && row >= 0) {
        m3dMATR frame;
        instance->GetMatrix(frame);
        m3dV axisVector{frame.m[row][0], frame.m[row][1], frame.m[row][2]};
        // Normalizing removes any scale in the matrix; a row of no length keeps the default axis.
        if (axisVector.Normalize())
            around = axisVector;
    }
    m3dRAND& random = m3dSharedRand();
    m3dV direction = RandomUnitVector(random);
    // A direction on the wrong side is mirrored rather than drawn again, which keeps the spread
    // even. Around +y, (0.6, -0.8, 0) becomes (-0.6, 0.8, 0), and a linear value of 5 makes it
    // (-3, 4, 0).
    if (m3dV::Dot(direction, around) < 0.0f)
        direction = direction * -1.0f;
    const m3dV spin = RandomUnitVector(random) * angular;
    physCMD::SubmitNoTarget(new KICK_CMD(this, bodyName, direction * linear, spin));
}

// On false the output is left untouched. On true it may still be the zero vector from Init, when
// no hit has been recorded yet.
bool propPHYS::GetLastCdtNormal(m3dV& out) const
{
    if (!m_lastNormal)
        return false;
    out = *m_lastNormal;
    return true;
}

void propPHYS::SetLastCdtNormal(const m3dV& normal)
{
    if (m_lastNormal)
        *m_lastNormal = normal;
}

void propPHYS::TakeEndEffectHit(const cdtRESULT& hit)
{
    m3dV normal{0.0f, 1.0f, 0.0f};
    if (m_lastNormal && hit.IsHit() && hit.GetNormal(normal))
        *m_lastNormal = normal;
}

// Any property with a script object can be passed, not just this class; a property with another
// description has its event found by name. An event unknown to the class is dropped silently.
void physFirePropertyEvent(propBASE* property, physEVENT event, dsDATA* arguments, int count)
{
    // The range test also protects the name table, which is indexed with the event below.
    if (!property || event < 0 || event >= physEVENT_COUNT)
        return;
    const sslOBJ_REF object = property->GetSslObj();
    if (!object)
        return;
    const propPHYS_DESC* desc = dynamic_cast<const propPHYS_DESC*>(property->GetDesc());
    int index = desc ? desc->GetEventIndex(event) : -1;
    if (index < 0)
        index = object.GetClass().FindMember(dsSTRID(kEventNames[event]));
    if (index >= 0)
        object.HandleEvent(index, count, count > 0 ? arguments : nullptr);
}

void propPHYS::FireBreakHappened(int nmb) { physRaisePropertyEvent(this, physEVENT_BREAK_HAPPENED, &nmb); }

void propPHYS::FireFlexibleBreak() { physRaisePropertyEvent(this, physEVENT_FLEXIBLE_BREAK, nullptr); }

void propPHYS::FireAreaCleared(int nmb) { physRaisePropertyEvent(this, physEVENT_AREA_CLEARED, &nmb); }

// A null value means an event without arguments, while FireBreakHappened(3) passes a single
// integer 3.
void physRaisePropertyEvent(propBASE* property, physEVENT event, const int* value)
{
    if (!property || event < 0 || event >= physEVENT_COUNT)
        return;
    dsDATA argument = value ? dsMakeIntData(*value) : dsDATA();
    physFirePropertyEvent(property, event, &argument, value ? 1 : 0);
    // The owner's state bit is set after the script handler has run, and also when the property
    // has no script object to handle the event.
    if (event == physEVENT_BREAK_HAPPENED) {
        if (iaIACTOR* owner = property->GetOwner())
            owner->SetStateBit(kEventNames[event]);
    }
}

bool propRegisterPhys()
{
    BRAND_KIND* brand = propGetBrand();
    // Without the brand nothing is registered, yet the answer is true, so the caller does not see
    // this as a failure.
    if (!brand)
        return true;
    // "phys" derives from "prop_syncable", which the start-up registers
    // later: its class bit must exist before a bit is made under it.
    if (!brand->FindDesc("prop_syncable"))
        propRegisterSyncable();
    RegisterKindClass<propPHYS_DESC, propPHYS>("phys", "prop_syncable", brand, propGetKindMask(propKIND_PHYS),
                                               &propGetKindMask(propKIND_SYNCABLE));
    // An end effect's physical entity learns the hit that made it.
    eeSetPhysicalHitReceiver([](entENTITY& entity, const cdtRESULT& hit) {
        // The cast leaves out entities without a physics property and those whose physics property
        // is of another class.
        if (auto* physical = dynamic_cast<propPHYS*>(propFindPhys(entity.GetContainer())))
            physical->TakeEndEffectHit(hit);
    });
    // The physical container, which a physics object's class carries
    // beside "phys".
    return physRegisterPhysCont();
}
