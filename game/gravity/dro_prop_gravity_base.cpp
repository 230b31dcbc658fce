/*
 * Gives an entity its gravity behaviour through a list of counted bodies and a word of flag bits.
 * Init puts in a placeholder body, OnLevelStart inspects the owner and swaps it for a body of the
 * fitting kind, and Update then advances the bodies or arranges their rebuilding when the physics
 * layer has changed. Queries go through GetBodies, which looks empty during a rebuild, while
 * changes to the bodies walk the stored list directly. The last part exposes the property to
 * scripts: a table of natives, a dispatcher that finds the property behind the script owner, and
 * the events declared on the script class.
 */
#include "game/gravity/dro_prop_gravity_base.h"

#include <cstdio>
#include <memory>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_script_natives.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/phys/phys_body_set.h"
#include "engine/ps/ps_section.h"
#include "engine/sml/sml_registry.h"
#include "engine/ssl/ssl_object.h"
#include "engine/ssl/ssl_system.h"
#include "game/gravity/dro_camera_filter.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_source.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_prop_float.h"
#include "game/gravity/dro_prop_gravity_mp.h"
#include "game/gravity/grav_body_char.h"
#include "game/gravity/grav_body_phys.h"
#include "game/gravity/grav_body_rb.h"
#include "game/gravity/grav_sync_entry.h"

namespace {

const std::vector<propGRAVITY_BODY> kNoBodies;
const std::vector<droGRAVLINK_AUTOSELECT> kNoAutoselect;

gravBODY_FACTORY gBodyFactories[gravKIND_COUNT] = {};
gravFLAGS_SENDER gFlagsSender = nullptr;
// The largest grab distance among the categories of the descriptions read so far. It only grows:
// distances 8, 5 and 12 read in that order leave 8, 8 and 12.
float gMaxGrabDistance = 0.0f;

// Whether the tree holds a property of the registered class (or one
// derived from it).
bool HasPropertyOfClass(propBASE* root, const char* className)
{
    // No registry, an unregistered class or a prototype that is no property description all give
    // false. The mask is tested for emptiness before it is used for the search, so a class without
    // mask bits also counts as not found.
    BRAND_KIND* brand = propGetBrand();
    const BRAND_ENTRY* entry = brand ? brand->FindDesc(className) : nullptr;
    const auto* desc = entry ? dynamic_cast<const propDESC*>(entry->prototype.Get()) : nullptr;
    return desc && !desc->GetClassMask().IsEmpty() && propFindByMask(root, desc->GetClassMask());
}

// "Anim2Phys": a state condition of one parameter, which it ignores; it
// never holds.
class ANIM2PHYS final : public smlCONDITION {
public:
    void Parse(sslRESULT& result, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>&) override
    {
        if (args.Count() != 1)
            result.SetCode(sslST_SYNTAX, "Invalid State condition param count %i", args.Count());
    }
    bool Run(void*, int, int32_t*) override { return false; }
};

}   // namespace

m3dV droActorPosition(const iaIACTOR* actor)
{
    // An actor without an instance is reported at the origin, which a caller cannot tell from an
    // actor that really stands there. Otherwise the position is the fourth row of the instance's
    // matrix.
    objINSTANCE* instance = entInstanceOf(actor);
    if (!instance)
        return m3dV{0.0f, 0.0f, 0.0f};
    m3dMATR matrix;
    instance->GetMatrix(matrix);
    return m3dV{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
}

void droSetGravityBodyFactory(gravBODY_KIND kind, gravBODY_FACTORY factory)
{
    // The kind indexes a fixed array, so one outside the range is ignored here and reads as null
    // in the getter.
    if (kind >= 0 && kind < gravKIND_COUNT)
        gBodyFactories[kind] = factory;
}

gravBODY_FACTORY droGetGravityBodyFactory(gravBODY_KIND kind)
{
    return kind >= 0 && kind < gravKIND_COUNT ? gBodyFactories[kind] : nullptr;
}

// The order of the tests decides, since an owner can have several traits. Physics without a body
// set wins over everything, even a local player. With physics and a body set, no AI brain, player
// index -1, no sync property and no chain, the result is the rigid group; if that owner is a chain
// as well, it is the character body.
gravBODY_KIND droChooseGravityBodyKind(const gravOWNER_TRAITS& owner)
{
    if (owner.hasPhys && !owner.hasPhysLink)
        return gravKIND_PHYS_LISTENER;
    if (owner.isAiBrain)
        return gravKIND_AI;
    if (owner.localPlayer < 0) {
        if (owner.hasSyncBase)
            return gravKIND_REMOTE_PLAYER;
        if (owner.isChain)
            return gravKIND_CHARACTER;
        if (owner.hasPhys)
            return gravKIND_RIGID_GROUP;
        return gravKIND_DEFAULT;
    }
    // Indices 0 and 1 get the local player's body; an index of 2 or more falls back to the default
    // kind.
    return owner.localPlayer <= 1 ? gravKIND_LOCAL_PLAYER : gravKIND_DEFAULT;
}

void droSetGravityFlagsSender(gravFLAGS_SENDER sender) { gFlagsSender = sender; }

float droGetMaxGrabDistance() { return gMaxGrabDistance; }

const dsCLASS_MASK& propGRAVITY_DESC::GetClassMask() const { return propGetKindMask(propKIND_GRAVITY); }

void propGRAVITY_DESC::ReadParams(const psSECTION& section, const char* context)
{
    physCONT_DESC::ReadParams(section, context);
    if (!section.IsNull()) {
        // The current value doubles as the default, so a missing key keeps what the description
        // already holds.
        isRestrictFloating = section.GetBoolDef("isRestrictFloating", isRestrictFloating) != 0;
        isActOncePumpEvent = section.GetBoolDef("isActOncePumpEvent", isActOncePumpEvent) != 0;
        section.GetString("manipulatorRotTrigger", manipulatorRotTrigger);
        m3dV gravity;
        if (section.GetVector("constGravity", gravity)) {
            // A vector with an infinite or NaN component would spread into the bodies' gravity, so
            // it is reported and neither field is touched.
            if (gravity.IsFinite()) {
                hasConstGravity = true;
                constGravity = gravity;
            } else {
                std::fprintf(stderr, "gravity: %s: constGravity is not a finite vector; the places' gravity holds\n",
                             context ? context : "?");
            }
        }
    }
    // This runs for a null section too, because the category may be set without any key being read
    // here.
    if (const auto* category = dynamic_cast<const droPHYS_CATEGORY*>(GetCategory()))
        if (category->manipulatorGrabMaxDist > gMaxGrabDistance)
            gMaxGrabDistance = category->manipulatorGrabMaxDist;
}

propGRAVITY::propGRAVITY() { m_rotTriggerMatrix.SetIdentity(); }

propGRAVITY::~propGRAVITY() { DropBodies(); }

void propGRAVITY::DropBodies()
{
    // A body may outlive the property (a caller keeps a reference): it
    // must not announce to the map that goes with the property.
    for (propGRAVITY_BODY& entry : m_bodies) {
        // Only ties that still lead to this property are cut. A body that was given another map,
        // or whose hold link now names another property, keeps them.
        if (entry.body->GetHandlerMap() == &m_handlers)
            entry.body->SetHandlerMap(nullptr);
        // Nor may its hold link send for the property.
        if (auto* phys = dynamic_cast<gravBODY_PHYS*>(entry.body.Get()))
            if (gravSYNC_ENTRY* link = phys->GetHoldLink(); link && link->GetGravity() == this)
                link->ForgetGravity();
    }
    m_bodies.clear();
}

bool propGRAVITY::Init()
{
    // The base comes first: if it fails, the owner is not marked and no body is made.
    if (!propPHYS_CONT::Init())
        return false;
    if (auto* entity = dynamic_cast<entENTITY*>(GetOwner()))
        entity->SetEntityFlags(entFLAG_GRAVITY_OBJECT);
    SubscribeHandlers();
    if (m_bodies.empty())
        AddDefaultBody();
    return true;
}

void propGRAVITY::AddDefaultBody()
{
    // The raw pointer stays valid after AddBody because the list then holds a counted reference.
    // The body is added before its gravity is set, so its handler map is already in place when the
    // gravity changes.
    auto* body = new gravBODY();
    body->SetFlags(gravBODY_DEFAULT);
    // A category of another type casts to null, and the body then has none.
    body->SetCategory(dynamic_cast<droPHYS_CATEGORY*>(GetCategory()));
    AddBody(body);
    // Its gravity at once: the manager's at the owner's position.
    if (const droGRAVITY* manager = droGetGravity())
        body->SetGravity(manager->GetGravityAt(droActorPosition(GetOwner())));
}

void propGRAVITY::OnLevelStart()
{
    propPHYS_CONT::OnLevelStart();
    // Clearing the word also lifts the rebuild flag and the constant-gravity flag, so everything
    // below starts from a clean state and sets its bits anew. Flags set between Init and this call
    // do not survive.
    m_flags = 0;
    m_connectedMaster.Set(nullptr);
    iaIACTOR* owner = GetOwner();
    const auto* entity = dynamic_cast<const entENTITY*>(owner);
    propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
    gravOWNER_TRAITS traits;
    // The traits are collected before the old bodies are dropped. A missing owner yields false for
    // the flags and -1 for the player index, which ends in the default kind.
    traits.hasPhys = propFindPhys(container) != nullptr;
    traits.hasPhysLink = entity && entity->GetInstance() && physGetBodySet(entity->GetInstance());
    traits.isAiBrain = owner && owner->IsKindOf("ai_brain");
    traits.localPlayer = owner ? sysGetLocalPlayerIndex(owner) : -1;
    traits.hasSyncBase = HasPropertyOfClass(container, "prop_sync_base");
    traits.isChain = owner && owner->IsKindOf("phys_chain");
    // The placeholder that stood in since Init gives way to the chosen body.
    DropBodies();
    const gravBODY_KIND kind = droChooseGravityBodyKind(traits);
    // The real bodies cannot be chosen yet, as the physics property has no body set. A listener
    // waits for its callback, which calls RebuildBodies, and the default body stands in meanwhile
    // so that body 0 has a gravity to report.
    if (kind == gravKIND_PHYS_LISTENER) {
        RegisterListener();
        AddDefaultBody();
        SetFlags(propGRAVITY_BODIES_LISTED);
    } else {
        // A kind without a factory and a factory that returns null end the same way, with the
        // default body, so the list is not left empty.
        const gravBODY_FACTORY factory = droGetGravityBodyFactory(kind);
        gravBODY* body = factory ? factory(*this) : nullptr;
        if (body)
            AddBody(body);
        else
            AddDefaultBody();
    }
    const auto* desc = dynamic_cast<const propGRAVITY_DESC*>(GetDesc());
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if (desc && !desc->manipulatorRotTrigger.IsEmpty() && instance && instance->GetRootObject())
        if (m3dOBJECT* node = m3dOBJECT::FindByName(instance->GetRootObject(), desc->manipulatorRotTrigger.CStr())) {
            // Only the node's orientation matters, so the translation row is zeroed after the
            // copy. If the name is empty or no node matches, the matrix keeps its earlier value,
            // which is the identity from the constructor at first.
            m_rotTriggerMatrix = node->GetLocal();
            m_rotTriggerMatrix.m[3][0] = m_rotTriggerMatrix.m[3][1] = m_rotTriggerMatrix.m[3][2] = 0.0f;
        }
    const auto* category = dynamic_cast<const droPHYS_CATEGORY*>(GetCategory());
    if (category && category->isManipulable)
        SetFlags(propGRAVITY_MANIPULABLE);
    if (category && category->isPumpableLow)
        SetFlags(propGRAVITY_PUMPABLE_LOW);
    SetFlags(propGRAVITY_LOW_EVENT_ALWAYS);
    // The first broadcast carries the manipulable and low-pump bits, the second adds the high-pump
    // ones. The autoselect bit and the constant-gravity bit are set after both, so the word passed
    // to the sender here contains neither.
    BroadcastFlags();
    if (category && category->isPumpableHi)
        SetFlags(propGRAVITY_PUMPABLE_HIGH);
    SetFlags(propGRAVITY_HIGH_EVENT_ALWAYS);
    BroadcastFlags();
    SetFlags(propGRAVITY_AUTOSELECT);
    // The class's constant gravity, after the flags were reset above.
    if (desc && desc->hasConstGravity)
        ConstGravity(true, desc->constGravity);
}

void propGRAVITY::Update()
{
    propPHYS_CONT::Update();
    // The physics layer changed the bodies: they are built again once the
    // physics property calls back; until then the bodies are not updated,
    // but the blocking check below still runs.
    if ((m_flags & propGRAVITY_REBUILD_BODIES) != 0 && !HasFloatProperty()) {
        // At most one listener is outstanding: while one is pending, nothing more is registered.
        // Without a physics property there is nobody to call back, so the bodies are rebuilt at
        // once.
        if (!m_listenerPending && !RegisterListener())
            RebuildBodies();
    } else {
        // Authority is asked once per update, so the bodies of one property are pumped under the
        // same answer.
        const bool authoritative = droIsGravityAuthoritative(*this);
        const float dt = gsFRAME_STATE::GetFrameTime();
        // The stored list is walked instead of GetBodies because this branch also runs with the
        // rebuild flag set when the owner has a floating-object property; GetBodies would then be
        // empty and the bodies would stand still.
        for (const propGRAVITY_BODY& entry : m_bodies) {
            entry.body->Update(dt);
            entry.body->UpdatePump(dt, authoritative);
        }
    }
    // An empty list counts as weightless, so during a rebuild the check goes on to the physics
    // property. SetNormalGravity below works on the stored list and therefore still reaches the
    // hidden bodies.
    if ((m_flags & propGRAVITY_PUMPABLE_LOW) == 0 || !AreAllBodiesWeightless())
        return;
    const auto* physics =
        dynamic_cast<const propPHYS*>(propFindPhys(GetOwner() ? GetOwner()->GetContainer() : nullptr));
    if (physics && physics->IsBlocking())
        SetNormalGravity();
}

bool propGRAVITY::RegisterListener()
{
    auto* physics = dynamic_cast<propPHYS*>(propFindPhys(GetOwner() ? GetOwner()->GetContainer() : nullptr));
    if (!physics)
        return false;
    // The physics property takes ownership of the listener. The pending flag is the property's
    // only record of it and is cleared by the listener itself, either in its call or in its
    // destructor.
    physics->AddListener(std::make_unique<gravRB_BREAK_LISTENER>(this));
    m_listenerPending = true;
    return true;
}

gravRB_BREAK_LISTENER::gravRB_BREAK_LISTENER(propGRAVITY* property) : m_property(property) {}

gravRB_BREAK_LISTENER::~gravRB_BREAK_LISTENER()
{
    // A listener destroyed before it was called would leave the property waiting for good, so it
    // releases the flag here. One that was called must not touch the flag, which by then may
    // belong to a newer listener.
    if (propGRAVITY* property = m_property.Get(); property && !m_called)
        property->m_listenerPending = false;
}

void gravRB_BREAK_LISTENER::Call(propPHYS&)
{
    m_called = true;
    // The property may be gone before the physics layer calls back; the handle then gives null and
    // the call does nothing.
    propGRAVITY* property = m_property.Get();
    if (!property)
        return;
    // The flag is cleared before the rebuild, so a listener registered during it keeps its own
    // pending mark.
    property->m_listenerPending = false;
    property->RebuildBodies();
}

// The result is not null. While a rebuild hides the list, the first stored body still answers, and
// with nothing stored a default body is made on the spot, which is why this cannot be const.
gravBODY* propGRAVITY::GetBody0()
{
    const std::vector<propGRAVITY_BODY>& bodies = GetBodies();
    if (bodies.empty()) {
        if (m_bodies.empty())
            AddDefaultBody();
        return m_bodies.front().body.Get();
    }
    return bodies.front().body.Get();
}

// The installed sender replaces the built-in one; it does not run in addition to it.
void propGRAVITY::BroadcastFlags() { (gFlagsSender ? gFlagsSender : &droSendGravityState)(*this, m_flags); }

void propGRAVITY::EnableGravlinkAutoselect(bool enable)
{
    if (enable)
        SetFlags(propGRAVITY_AUTOSELECT);
    else
        ClearFlags(propGRAVITY_AUTOSELECT);
}

void propGRAVITY::SetNormalGravity()
{
    for (const propGRAVITY_BODY& entry : m_bodies)
        entry.body->ResetToNormalGravity();
}

namespace {

void ChangeFlag(propGRAVITY& property, uint16_t bit, bool on)
{
    if (on)
        property.SetFlags(bit);
    else
        property.ClearFlags(bit);
}

}   // namespace

// The bit is changed before the broadcast, so the sender sees the new word. The word goes out even
// when the bit already had the wanted value.
void propGRAVITY::SetManipulable(bool on)
{
    ChangeFlag(*this, propGRAVITY_MANIPULABLE, on);
    BroadcastFlags();
}

void propGRAVITY::SetManipulableForced(bool on)
{
    ChangeFlag(*this, propGRAVITY_MANIPULABLE_FORCED, on);
    BroadcastFlags();
}

// Both bits are overwritten by each call, also when pumping is switched off. A call with needEvent
// false therefore clears the event bit that OnLevelStart had set.
void propGRAVITY::SetPumpableLow(bool on, bool needEvent)
{
    ChangeFlag(*this, propGRAVITY_PUMPABLE_LOW, on);
    ChangeFlag(*this, propGRAVITY_LOW_EVENT_ALWAYS, needEvent);
    BroadcastFlags();
}

void propGRAVITY::SetPumpableHi(bool on, bool needEvent)
{
    ChangeFlag(*this, propGRAVITY_PUMPABLE_HIGH, on);
    ChangeFlag(*this, propGRAVITY_HIGH_EVENT_ALWAYS, needEvent);
    BroadcastFlags();
}

// The stored bit has the opposite sense: switching pumping on clears it. Unlike the setters above,
// this one does not broadcast.
void propGRAVITY::SetPumpableEx(bool on) { ChangeFlag(*this, propGRAVITY_PUMPS_IGNORED, !on); }

// The flag and the vector are stored before the bodies are told, because ApplyConstGravity gets no
// argument that carries them. When switching off, the vector passed in is ignored and the old one
// stays. Normal gravity is restored only on the change from on to off, so a second switch-off does
// not reset the bodies again.
void propGRAVITY::ConstGravity(bool on, const m3dV& gravity)
{
    const bool was = (m_flags & propGRAVITY_CONST_GRAVITY) != 0;
    ChangeFlag(*this, propGRAVITY_CONST_GRAVITY, on);
    if (on)
        m_constGravity = gravity;
    for (const propGRAVITY_BODY& entry : m_bodies)
        entry.body->ApplyConstGravity();
    if (was && !on)
        SetNormalGravity();
}

void propGRAVITY::SetGravityDelay(const m3dV& gravity, float time)
{
    for (const propGRAVITY_BODY& entry : m_bodies) {
        entry.body->SetGravity(gravity);
        // A time of zero or less sets the gravity but leaves a relax timer that is already running
        // untouched.
        if (time > 0.0f)
            entry.body->SetRelaxTimer(time);
    }
}

m3dV propGRAVITY::GetGravityDir() { return GetBody0()->GetGravityDirection(); }

float propGRAVITY::GetGravityVal(bool areaOnly)
{
    gravBODY* body = GetBody0();
    if (!areaOnly)
        return body->GetGravityMagnitude();
    // With areaOnly, a body with no source or just the default one gives -1. Since that cannot be
    // a magnitude, a caller can tell "in no area" from a weightless area, which gives 0.
    const droGRAVITY_SOURCE* source = body->GetGravitySource();
    return source && source != droGetDefaultGravitySource() ? body->GetGravityMagnitude() : -1.0f;
}

// This only records the request. The position kept is the owner's at the time of the call, not the
// shooter's, and a second call overwrites the first.
void propGRAVITY::UseGravityPumpDelay(float amount, entENTITY* shooter)
{
    m_delayedPumpAmount = amount;
    m_delayedPumper.Set(shooter);
    m_delayedPumpPosition = droActorPosition(GetOwner());
}

void propGRAVITY::RemoveGravityZone()
{
    // A negative id means there is no zone, so repeated calls do nothing. The id is forgotten even
    // when the domain system no longer exists.
    if (m_zoneId < 0)
        return;
    if (domGRAVITY_SYS* system = droGetGravityDomainSystem())
        system->RemoveZone(m_zoneId);
    m_zoneId = -1;
}

// The direction is not normalised, so its length scales the result: (0, 2, 0) with impulse 3
// applies (0, 6, 0). Body 0 alone receives it.
void propGRAVITY::ApplyImpulse(const m3dV& dir, float impulse) { GetBody0()->ApplyImpulse(dir * impulse); }

void propGRAVITY::Term()
{
    // The state machine is left while the bodies still exist, and the base is torn down last.
    LeaveStateMachine();
    DropBodies();
    propPHYS_CONT::Term();
}

const std::vector<propGRAVITY_BODY>& propGRAVITY::GetBodies() const
{
    return (m_flags & propGRAVITY_REBUILD_BODIES) ? kNoBodies : m_bodies;
}

void propGRAVITY::AddBody(gravBODY* body)
{
    if (!body)
        return;
    // The body's own map wins if it has one. The hold link below is treated alike: one that still
    // names a property is kept, while a missing link, or one whose property was forgotten in
    // DropBodies, is replaced by a link for this property.
    if (!body->GetHandlerMap())
        body->SetHandlerMap(&m_handlers);
    // A physics-layer body's hold link carries its hold target to the other
    // machines in the property's name.
    if (auto* phys = dynamic_cast<gravBODY_PHYS*>(body))
        if (!phys->GetHoldLink() || !phys->GetHoldLink()->GetGravity())
            phys->SetHoldLink(std::make_unique<gravSYNC_ENTRY>(phys, mpFindSyncableEntity(GetOwner()), this));
    propGRAVITY_BODY entry;
    entry.body = body;
    // The counter is not reset when bodies are dropped. If the placeholder got handle 0, the body
    // chosen at level start gets 1 although it is first in the list, so a handle is no index.
    entry.handle = m_nextHandle++;
    m_bodies.push_back(entry);
}

gravBODY* propGRAVITY::FindBody(const void* object) const
{
    for (const propGRAVITY_BODY& entry : GetBodies())
        if (entry.body->Accepts(object))
            return entry.body.Get();
    return nullptr;
}

bool propGRAVITY::AreAllBodiesWeightless() const
{
    for (const propGRAVITY_BODY& entry : GetBodies())
        if (!entry.body->IsWeightless())
            return false;
    return true;
}

gravBODY* propGRAVITY::GetBodyFor(const void* object)
{
    // No object means no search, and an object that no body accepts falls back to body 0, so
    // callers may use the result without a null test.
    if (gravBODY* body = object ? FindBody(object) : nullptr)
        return body;
    return GetBody0();
}

dsSTRID propGRAVITY::GetAutoselectAction(const void* object)
{
    if ((m_flags & propGRAVITY_AUTOSELECT) == 0)
        return dsSTRID();
    const gravBODY* body = GetBodyFor(object);
    const droPHYS_CATEGORY* category = body->GetCategory();
    const float magnitude = body->GetGravityMagnitude();
    // Both bounds are inclusive and the first match wins: with ranges 0 to 5 and 5 to 10, a
    // magnitude of 5 picks the first entry's action. No category, or no matching range, gives the
    // empty id.
    for (const droGRAVLINK_AUTOSELECT& entry : category ? category->gravlinkAutoSelect : kNoAutoselect)
        if (entry.lowGravityBound <= magnitude && magnitude <= entry.highGravityBound)
            return entry.action;
    return dsSTRID();
}

bool propGRAVITY::IsManipulableFor(const iaIACTOR* asker, const void* object)
{
    if ((m_flags & propGRAVITY_MANIPULABLE) == 0)
        return false;
    const gravBODY* body = GetBodyFor(object);
    // The forced flag skips this test and no other. The comparison is negated on purpose of its
    // result for NaN: such a magnitude is not below the limit, so the object is refused.
    if ((m_flags & propGRAVITY_MANIPULABLE_FORCED) == 0 && !(body->GetGravityMagnitude() < gravZERO_EPSILON))
        return false;
    if (!body->IsManipulable())
        return false;
    // A connected master keeps others out but does not block its own request, so the holder can go
    // on asking while it holds the object.
    if (const iaIACTOR* master = m_connectedMaster.Get(); master && master != asker)
        return false;
    const propHO_FLOAT_BASE* floating = GetFloatProperty();
    // A floating-object property counts only while it is active; an owner without one passes.
    return !floating || !floating->IsActive();
}

propHO_FLOAT_BASE* propGRAVITY::GetFloatProperty() const { return m_float.Get(GetOwner()); }

bool propGRAVITY::MustDrop(const iaIACTOR* asker, const void* object)
{
    // The conditions for taking an object also hold while it is held, so losing any of them, such
    // as weightlessness without the forced flag, ends the hold. The disconnect flag ends it
    // regardless.
    return (m_flags & propGRAVITY_DISCONNECT) != 0 || !IsManipulableFor(asker, object);
}

bool propGRAVITY::AreBodiesSettled() const
{
    const droGRAVITY_SOURCE* fallback = droGetDefaultGravitySource();
    for (const propGRAVITY_BODY& entry : GetBodies()) {
        const droGRAVITY_SOURCE* source = entry.body->GetCurrentSource();
        // A body is unsettled only if it lacks both a source of its own and a category. The
        // default source counts as none, and an empty list counts as settled.
        if ((!source || source == fallback) && !entry.body->GetCategory())
            return false;
    }
    return true;
}

bool propGRAVITY::AreBodiesRealAndSet() const
{
    for (const propGRAVITY_BODY& entry : GetBodies())
        if ((entry.body->GetFlags() & gravBODY_DEFAULT) != 0 || entry.body->GetGravityMagnitude() < 0.0f)
            return false;
    return true;
}

propGRAVITY* droFindGravityProperty(const iaIACTOR* actor)
{
    propCONTAINER* container = actor ? actor->GetContainer() : nullptr;
    return dynamic_cast<propGRAVITY*>(propFindFirstOfKindCached(container));
}

bool droRegisterGravityProperty()
{
    BRAND_KIND* brand = propGetBrand();
    const bool registered = brand && brand->FindDesc("prop_syncable");
    // In the class masks "gravity" derives from the physical container,
    // whose class bit must exist first; its registry parent stays
    // "prop_syncable".
    if (registered && !brand->FindDesc("phys_cont"))
        physRegisterPhysCont();
    if (registered && !brand->FindDesc("gravity"))
        RegisterKindClass<propGRAVITY_DESC, propGRAVITY>(
            "gravity", "prop_syncable", brand, propGetKindMask(propKIND_GRAVITY), &propGetKindMask(propKIND_PHYS_CONT));
    const struct {
        gravBODY_KIND kind;
        gravBODY_FACTORY factory;
    } factories[] = {
        {gravKIND_RIGID_GROUP, &droMakeRigidGroupBody},
        {gravKIND_CHARACTER, &droMakeCharacterBody},
        {gravKIND_AI, &droMakeAiBody},
        {gravKIND_REMOTE_PLAYER, &droMakeRemotePlayerBody},
        {gravKIND_LOCAL_PLAYER, &droMakeLocalPlayerBody},
    };
    // A factory installed earlier is kept, so a caller that wants its own must set it before this
    // or overwrite it afterwards.
    for (const auto& entry : factories)
        if (registered && !droGetGravityBodyFactory(entry.kind))
            droSetGravityBodyFactory(entry.kind, entry.factory);
    if (smlGetRegistry().FindCondition(dsSTRID("Anim2Phys")) < 0)
        smlAddCondition("Anim2Phys", new ANIM2PHYS());
    droRegisterCameraFilters();
    atkRegisterDamageScriptTypes();
    return registered;
}

// --- script functions ---------------------------------------------------------------------

namespace {

// The gravity property a call runs on: the owner is an actor (the class's
// script objects are actors: its first gravity property) or a property
// tree (the property itself, or its first gravity property).
propGRAVITY* GravityOfOwner(void* owner, bool actorForm)
{
    if (!owner)
        return nullptr;
    // The untyped pointer says nothing about what it points to, so actorForm must match the kind
    // of owner the class was bound for; the cast would otherwise reinterpret the wrong type.
    if (actorForm)
        return droFindGravityProperty(static_cast<iaIACTOR*>(owner));
    auto* property = static_cast<propBASE*>(owner);
    if (auto* gravity = dynamic_cast<propGRAVITY*>(property))
        return gravity;
    return dynamic_cast<propGRAVITY*>(propFindFirstOfKindCached(property));
}

entENTITY* GravityEntityArg(int count, dsDATA* arguments, int i)
{
    const dsDATA* value = iaArg(count, arguments, i);
    const sslOBJ_REF object = value ? dsDataToSslRef(*value) : sslOBJ_REF();
    // A missing argument, a value that is no object, an object without a native part and an actor
    // that is no entity all become null.
    return object && object->native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(object->native)) : nullptr;
}

// The texts of a vector argument; elements that are no text, and empty
// texts, are skipped; none for null.
std::vector<dsSTRING> NamesArg(int count, dsDATA* arguments, int i)
{
    std::vector<dsSTRING> names;
    const dsDATA* value = iaArg(count, arguments, i);
    const dsREF_VECTOR::REF vector = value ? dsDataToRefVector(*value) : dsREF_VECTOR::REF();
    for (int32_t k = 0; vector.Get() && k < vector.Get()->GetCount(); ++k) {
        dsSTRING name;
        const dsDATA* element = vector.Get()->GetItem(k);
        if (element && element->GetString(name, dsCONV_EXPLICIT) && !name.IsEmpty())
            names.push_back(name);
    }
    return names;
}

// Radius, time and accepted categories of the two zone calls.
droGRAVITY_ZONE_REQUEST ZoneRequestArgs(int count, dsDATA* arguments)
{
    droGRAVITY_ZONE_REQUEST request;
    // Just the three leading arguments are shared. The owner follows at index 4 in one call and at
    // index 3 in the other, so the callers read the rest themselves.
    request.radius = iaArgFloat(count, arguments, 0);
    request.time = iaArgFloat(count, arguments, 1);
    request.acceptCategories = NamesArg(count, arguments, 2);
    return request;
}

using GRAVITY_CALL = void (*)(propGRAVITY& gravity, int count, dsDATA* arguments, dsDATA* result);

struct GRAVITY_NATIVE {
    const char* signature;
    int32_t arguments;   // the count the call must bring
    GRAVITY_CALL call;
};

bool Flag(int count, dsDATA* a, int i) { return iaArgBool(count, a, i, false); }

// An entry's position is its index for the dispatcher and the accessors below. The count includes
// parameters that have a default in the signature, and it must agree with the indices the entry's
// function reads.
const GRAVITY_NATIVE kGravityNatives[] = {
    {"EnableGravlinkAutoselect(is : bool)", 1,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) { g.EnableGravlinkAutoselect(Flag(n, a, 0)); }},
    {"DisconnectManipulator()", 0, [](propGRAVITY& g, int, dsDATA*, dsDATA*) { g.DisconnectManipulator(); }},
    {"SetNormalGravity()", 0, [](propGRAVITY& g, int, dsDATA*, dsDATA*) { g.SetNormalGravity(); }},
    {"SetManipulable(is : bool)", 1,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) { g.SetManipulable(Flag(n, a, 0)); }},
    {"SetManipulableForced(is : bool)", 1,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) { g.SetManipulableForced(Flag(n, a, 0)); }},
    {"SetPumpableLow(is : bool, needEvent : bool = false)", 2,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) { g.SetPumpableLow(Flag(n, a, 0), Flag(n, a, 1)); }},
    {"SetPumpableHi(is : bool, needEvent : bool = false)", 2,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) { g.SetPumpableHi(Flag(n, a, 0), Flag(n, a, 1)); }},
    {"SetPumpableEx(is : bool)", 1, [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) { g.SetPumpableEx(Flag(n, a, 0)); }},
    {"SetGravityMaster(master : object)", 1,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) { g.SetGravityMaster(GravityEntityArg(n, a, 0)); }},
    {"AddGravityZone(radius : float, time : float = 0, acceptCategories : vector = null, ignoreHiGCategories : "
     "vector = null, owner : object = null)",
     5,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) {
         droGRAVITY_ZONE_REQUEST request = ZoneRequestArgs(n, a);
         request.ignoreCategories = NamesArg(n, a, 3);
         request.owner = GravityEntityArg(n, a, 4);
         g.AddGravityZone(request, false);
     }},
    {"AddGravityZoneHG(radius : float, time : float = 0, acceptCategories : vector = null, owner : object = null)", 4,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) {
         droGRAVITY_ZONE_REQUEST request = ZoneRequestArgs(n, a);
         request.owner = GravityEntityArg(n, a, 3);
         g.AddGravityZone(request, true);
     }},
    {"RemoveGravityZone()", 0, [](propGRAVITY& g, int, dsDATA*, dsDATA*) { g.RemoveGravityZone(); }},
    {"UseGravityPumpDelay(gravAmount : float, shooter : object)", 2,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) {
         g.UseGravityPumpDelay(iaArgFloat(n, a, 0), GravityEntityArg(n, a, 1));
     }},
    {"GetGravityVal(isAreaOnly : bool = false) : float", 1,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA* result) {
         const float value = g.GetGravityVal(Flag(n, a, 0));
         // A caller that does not want the value may pass no result slot.
         if (result)
             result->AssignFloat(value);
     }},
    {"SetCategory(name : string)", 1,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) { g.SetCategoryByName(iaArgString(n, a, 0).CStr()); }},
    {"UseGravityPump(gravity : float)", 1,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) { g.UseGravityPump(iaArgFloat(n, a, 0)); }},
    {"ConstGravity(is : bool, gravity : m3dV)", 2,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) { g.ConstGravity(Flag(n, a, 0), iaArgVector(n, a, 1)); }},
    {"SetGravityDelay(gravity : m3dV, time : float)", 2,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) { g.SetGravityDelay(iaArgVector(n, a, 0), iaArgFloat(n, a, 1)); }},
    {"ApplyImpulse(dir : m3dV, impulse : float)", 2,
     [](propGRAVITY& g, int n, dsDATA* a, dsDATA*) { g.ApplyImpulse(iaArgVector(n, a, 0), iaArgFloat(n, a, 1)); }},
};

// Native `index` in one of the two forms: the argument count is checked
// first.
void GravityDispatch(bool actorForm, int32_t index, void* owner, int count, dsDATA* arguments, dsDATA* result)
{
    // The index is not checked here, so it must lie within the table.
    const GRAVITY_NATIVE& native = kGravityNatives[index];
    // One argument for SetPumpableLow is reported as a call needing two, and nothing runs. Natives
    // without parameters skip the test, so a null argument array is fine for them.
    if (native.arguments > 0 && (count < native.arguments || !arguments)) {
        ds_data_call::ReportMissingArguments(native.arguments);
        return;
    }
    // An owner without a gravity property makes the call a silent no-op, and the result slot is
    // left unwritten.
    if (propGRAVITY* gravity = GravityOfOwner(owner, actorForm))
        native.call(*gravity, count, arguments, result);
}

using GRAVITY_NATIVES = iaSCRIPT_NATIVES<kGravityNatives, &GravityDispatch>;

// The events the property raises on its owner's script object.
const char* const kGravityEvents[] = {
    "OnLoGravPump(shooter : object)",
    "OnHiGravPump(shooter : object)",
    "OnUseManipulator()",
    "OnUsePush(thrower : object)",
    "OnManipulatorConnected(master : object)",
    "OnManipulatorDisconnected()",
    "OnZeroGravity()",
    "OnNormalGravity()",
    "OnChangeGravity()",
    "OnHiGravity()",
    "OnWlnJump(oldHOactor : string, newHOactor : string)",
    "OnDamage(dmg : dmgSIMPLE_DAMAGE)",
};

}   // namespace

bool droDeclareGravityEvents(const sslCLASS_REF& cls)
{
    // "OnDamage" hands scripts the compact damage record.
    atkRegisterDamageScriptTypes();
    // Events that exist already are passed over, so declaring twice is harmless. The first failure
    // stops the loop, and events added before it remain.
    for (const char* event : kGravityEvents)
        if (!cls.AddEventIfMissing(event, 0, "gravity", nullptr).IsOk())
            return false;
    return true;
}

int32_t droGravityScriptCount() { return GRAVITY_NATIVES::kCount; }

const char* droGravityScriptSignature(int32_t index) { return GRAVITY_NATIVES::Signature(index); }

sslCB_FUNC_MEMBER droGravityScriptFunction(int32_t index) { return GRAVITY_NATIVES::Callback(index, false); }

bool propGRAVITY_DESC::BuildClass(bool argument, bool force)
{
    const bool built = physCONT_DESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    // With no script class there is nothing to bind to, so the base's answer is returned as it is.
    if (cls.IsNull())
        return built;
    // A class of the owner's holds actors; one of the description's own
    // property trees.
    const bool actorForm = GetOwnerDesc() && SharesOwnerClass() && !IsCreateSslObject();
    // The form chosen here is the one GravityOfOwner later relies on for its cast. Natives are
    // bound before events are declared, and a failure of either overrides the base's result with
    // false.
    if (!GRAVITY_NATIVES::Bind(cls, actorForm, "gravity"))
        return false;
    if (!droDeclareGravityEvents(cls))
        return false;
    return built;
}
