/*
 * Carries a gravity object's state between machines. A sender turns a body pointer into its index
 * in the property's list, packs a record into a bit stream and addresses it through the interface;
 * on arrival the interface finds the local property, a handler checks the sender and then applies
 * the record to the body at that index. An index therefore means the same body only if both
 * machines list the bodies in the same order. Each record's Read must take the fields in the order
 * and over the ranges that its Write used. The floating-host functions change which machine the
 * authority tests name.
 */
#include "game/gravity/dro_prop_gravity_mp.h"

#include <algorithm>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_record_type.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_scene.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd_body_set.h"
#include "engine/physactor/phys_mp_rb.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_source.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

// The vector part of a unit quaternion is at most 1 long: a half turn reaches exactly 1, as sin(90
// degrees). Write and Read must share this value, or the decoded axis comes out scaled.
constexpr float kPolarMaxLength = 1.0f;

// Pack and Unpack both take their key from here, so the two directions cannot pick different
// packers. The static builds the key once.
dsSTRID ObjIdKey()
{
    static const dsSTRID key = mp::PackerKey("MP_GRAVOBJ_DATA::objId", "dro_prop_gravity_base");
    return key;
}

void Write16(ds::BIT_STREAM& stream, uint16_t value)
{
    // With the swap flag set, 0x0102 is written as 0x0201. Swapping is its own inverse, so Read16
    // under the same flag gives 0x0102 back.
    stream.Write(stream.GetByteSwap() ? __builtin_bswap16(value) : value, 16);
}

bool Read16(ds::BIT_STREAM& stream, uint16_t& value)
{
    // The stream reads into a 32-bit word, which is narrowed before the swap. When the read fails,
    // the caller's value stays untouched.
    uint32_t word = 0;
    if (!stream.Read(word, 16))
        return false;
    value = stream.GetByteSwap() ? __builtin_bswap16(uint16_t(word)) : uint16_t(word);
    return true;
}

// --- value types -------------------------------------------------------------------------

template <class T>
class GRAVOBJ_TYPE final : public dsRECORD_TYPE<T> {
public:
    // All four record types answer with this same name, so the name cannot tell them apart; the
    // type index given by Registered can.
    const char* GetTypeName() const override { return "__MP_DATA_WRAPPER__"; }
    void ToText(dsSTRING& out, const void*) const override { out = dsSTRING("undef"); }
};

dsIMMORTAL<GRAVOBJ_TYPE<MP_GRAVOBJ_DATA>> gDataType;
dsIMMORTAL<GRAVOBJ_TYPE<MP_GRAVOBJ_AREA_DATA>> gAreaType;
dsIMMORTAL<GRAVOBJ_TYPE<MP_GRAVOBJ_HOLD_DATA>> gHoldType;
dsIMMORTAL<GRAVOBJ_TYPE<MP_GRAVOBJ_STATE_DATA>> gStateType;

template <class T>
const dsDATA_TYPE& Registered(dsIMMORTAL<GRAVOBJ_TYPE<T>>& type)
{
    // The static belongs to the instantiation, so each record type gets its own index, assigned
    // once before the first reference is returned. It is tied to T and not to the argument: a
    // second object of the same T would get no index.
    static const int index = dsAssignTypeIndex(type.object);
    (void)index;
    return type.object;
}

// --- addressing --------------------------------------------------------------------------

// The body's index in the property's list; -1 when it is not listed.
int32_t BodyIndex(const propGRAVITY& property, const gravBODY* body)
{
    // The test of body inside the loop makes a null pointer end in -1; without it, null would
    // match an entry whose reference is empty.
    const std::vector<propGRAVITY_BODY>& bodies = property.GetBodies();
    for (size_t i = 0; i < bodies.size(); ++i)
        if (body && bodies[i].body.Get() == body)
            return int32_t(i);
    return -1;
}

// The listed body at a received index; null outside the list.
gravBODY* BodyAt(const propGRAVITY& property, int32_t index)
{
    // The index comes from the wire, so it is checked at both ends: with three bodies, 0 to 2
    // pass, while -1 and 3 give null. A listed entry may itself yield null, so callers test the
    // result in either case.
    const std::vector<propGRAVITY_BODY>& bodies = property.GetBodies();
    return index >= 0 && size_t(index) < bodies.size() ? bodies[size_t(index)].body.Get() : nullptr;
}

// Every client but this machine; 0 while a running session gives this
// machine no client index.
uint64_t OtherClients()
{
    // Inverting the local bit leaves every other bit set, whether or not a client has joined under
    // it. The negative index is handled first because it has no bit to exclude.
    const int32_t local = physMpLocalClient();
    return local < 0 ? 0 : ~mpClientBit(local);
}

// The interface gets this pointer back as void* and casts it straight to propGRAVITY, so it has to
// be passed as exactly that type.
mpTARGET Target(propGRAVITY& property) { return mpTARGET{droPropGravityInterface().GetId(), &property}; }

// Write is not virtual: the static type of the record selects it. An area record passed as its
// base type would send the body index alone.
template <class RECORD>
void SendRecord(propGRAVITY& property, uint64_t mask, int32_t index, const RECORD& record)
{
    if (mask == 0)
        return;
    ds::BIT_STREAM stream(64);
    record.Write(stream);
    mpSendInterfaceRecord(mask, Target(property), index, stream.GetData(), stream.GetByteSize());
}

// --- receiving ---------------------------------------------------------------------------

// What a handler does with its target and record.
class GRAVOBJ_HANDLER : public mpMSG_HANDLER {
public:
    explicit GRAVOBJ_HANDLER(bool fromAuthorityOnly) : m_fromAuthorityOnly(fromAuthorityOnly) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* property = static_cast<propGRAVITY*>(iface.FindTarget(payload));
        if (!property)
            return;
        // Another machine must not rewrite the flags, sources or holds of an
        // object it does not run; a part is run where the entity it speaks
        // under is.
        const mpSYNC_RECORD* identity = mpENTITY_MAP::Get().FindByUid(payload.netId);
        // The identity is tested first because the entity is read through it; an unregistered id
        // drops the message. If client 1 controls the object, a record from client 3 is ignored,
        // as is one from a former host that arrives after control has moved.
        if (m_fromAuthorityOnly && (!identity || sender != physMpControllingClient(identity->entity)))
            return;
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        Apply(*property, stream);
    }

protected:
    virtual void Apply(propGRAVITY& property, ds::BIT_STREAM& record) = 0;

private:
    bool m_fromAuthorityOnly;
};

class RELAXOFF_HANDLER final : public GRAVOBJ_HANDLER {
public:
    // No record travels, so there is no index to read: the first listed body is reset, any others
    // keep their gravity, and an empty list does nothing.
    RELAXOFF_HANDLER() : GRAVOBJ_HANDLER(true) {}
    void Apply(propGRAVITY& property, ds::BIT_STREAM&) override
    {
        if (gravBODY* body = BodyAt(property, 0))
            body->ResetToNormalGravity();
    }
};

// Open to every machine: each runs the throw timer of its own copy.
class RESET_TIME_THROW_HANDLER final : public GRAVOBJ_HANDLER {
public:
    RESET_TIME_THROW_HANDLER() : GRAVOBJ_HANDLER(false) {}
    void Apply(propGRAVITY& property, ds::BIT_STREAM&) override
    {
        // The owner need not be an entity, and an entity may have no instance or an empty body
        // set; each of these ends quietly without touching a timer.
        const auto* owner = dynamic_cast<const entENTITY*>(property.GetOwner());
        physBODY_SET* set = owner && owner->GetInstance() ? physGetBodySet(owner->GetInstance()) : nullptr;
        if (set && set->Count() > 0)
            physCompoundThrowTimer(set);
    }
};

class CHANGE_AREA_HANDLER final : public GRAVOBJ_HANDLER {
public:
    CHANGE_AREA_HANDLER() : GRAVOBJ_HANDLER(true) {}
    void Apply(propGRAVITY& property, ds::BIT_STREAM& stream) override
    {
        MP_GRAVOBJ_AREA_DATA record;
        gravBODY* body = record.Read(stream) ? BodyAt(property, record.objId) : nullptr;
        if (!body)
            return;
        const domGRAVITY_SYS* domains = droGetGravityDomainSystem();
        // Without a domain system the body is still given a null source, so the message takes it
        // off its previous one instead of being ignored.
        body->SetGravitySource(domains ? domains->FindSourceByNetId(record.sourceId) : nullptr);
    }
};

class MANIPULATOR_UPDATE_HANDLER final : public GRAVOBJ_HANDLER {
public:
    MANIPULATOR_UPDATE_HANDLER() : GRAVOBJ_HANDLER(true) {}
    void Apply(propGRAVITY& property, ds::BIT_STREAM& stream) override
    {
        MP_GRAVOBJ_HOLD_DATA record;
        gravBODY* body = record.Read(stream) ? BodyAt(property, record.objId) : nullptr;
        if (!body)
            return;
        // Quantising the parts separately leaves the length slightly off 1: x 0.6 with w 0.81 has
        // length about 1.008 and becomes about 0.595 and 0.804. A length near zero would make the
        // division meaningless, hence the identity.
        if (record.rotation.Length() < 1e-6f)
            record.rotation.SetIdentity();
        else
            record.rotation.Normalize();
        body->SetHoldTarget(record.position, record.rotation, record.strength);
    }
};

class GRAVITY_STATE_HANDLER final : public GRAVOBJ_HANDLER {
public:
    GRAVITY_STATE_HANDLER() : GRAVOBJ_HANDLER(true) {}
    void Apply(propGRAVITY& property, ds::BIT_STREAM& stream) override
    {
        MP_GRAVOBJ_STATE_DATA record;
        if (!record.Read(stream))
            return;
        // Clearing first makes the received word replace the old one, so flags the sender has
        // dropped disappear here too: 0x0005 followed by a received 0x0002 ends as 0x0002, not
        // 0x0007.
        property.ClearFlags(0xFFFF);
        property.SetFlags(record.flags);
    }
};

class PROP_GRAVITY_INTERFACE final : public mpSYNC_INTERFACE {
public:
    PROP_GRAVITY_INTERFACE() : mpSYNC_INTERFACE(propGRAVITY_INTERFACE_NAME) {}

    // The network manager's clients.
    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetClientMask(); }
    bool IsClientActive(int32_t client) override { return mpENTITY_MAP::Get().IsClientJoined(client); }
    // The owner reference's answer, else the syncable entity's; an owner
    // with neither cannot be addressed (reported).
    bool SkipSend(void* object) override { return mpIsSendHeldReported(static_cast<propGRAVITY*>(object)->GetOwner()); }
    // Variant 1: the owner reference's id and slot; variant 0: the owner's
    // network entity id.
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        return mpPrepareActorPayload(static_cast<propGRAVITY*>(object)->GetOwner(), payload);
    }
    // The gravity property of the entity registered under the id; for an
    // extended context, that of the entity's part paired under the key.
    void* FindTarget(const mpPAYLOAD& payload) override
    {
        // The search returns a general property; the cast gives null for anything that is not a
        // propGRAVITY, and the handler then drops the message.
        return dynamic_cast<propGRAVITY*>(mpFindContextTarget(payload, propGetKindMask(propKIND_GRAVITY)));
    }
    mpCONTEXT_TYPE GetContextType(int variant) override
    {
        // Must agree with the variant numbers PreparePayload returns, since they decide how the
        // payload's address is read.
        return variant == 1 ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
    }
    void RegisterMessages() override
    {
        // Registration keeps to pointers, so the handlers are statics that outlive this call. Each
        // index must be paired with the handler for the record its sender packs; otherwise the
        // bytes would be read as another record's fields.
        static RELAXOFF_HANDLER relaxOff;
        static RESET_TIME_THROW_HANDLER resetTimeThrow;
        static CHANGE_AREA_HANDLER changeArea;
        static MANIPULATOR_UPDATE_HANDLER manipulatorUpdate;
        static GRAVITY_STATE_HANDLER gravityState;
        RegisterMessage(propGRAVITY_MSG_RELAXOFF, 2, &relaxOff, 2, "MP_RELAXOFF");
        RegisterMessage(propGRAVITY_MSG_RESET_TIME_THROW, 2, &resetTimeThrow, 2, "MP_RESET_TIME_THROW");
        RegisterMessage(propGRAVITY_MSG_CHANGE_AREA, 2, &changeArea, 2, "MP_CHANGE_AREA");
        RegisterMessage(propGRAVITY_MSG_MANIPULATOR_UPDATE, 3, &manipulatorUpdate, 2, "MP_MANIPULATOR_UPDATE");
        RegisterMessage(propGRAVITY_MSG_GRAVITY_STATE, 2, &gravityState, 2, "MP_GRAVITY_STATE");
    }
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gPropGravityInterfaceAtStart = droPropGravityInterface();

}   // namespace

// --- records -----------------------------------------------------------------------------

void MP_GRAVOBJ_DATA::Write(ds::BIT_STREAM& stream) const { mp::PACKER_REGISTRY::Pack(ObjIdKey(), stream, objId); }

bool MP_GRAVOBJ_DATA::Read(ds::BIT_STREAM& stream) { return mp::PACKER_REGISTRY::Unpack(ObjIdKey(), stream, objId); }

void MP_GRAVOBJ_AREA_DATA::Write(ds::BIT_STREAM& stream) const
{
    MP_GRAVOBJ_DATA::Write(stream);
    mpWriteEntityId(stream, sourceId);
}

bool MP_GRAVOBJ_AREA_DATA::Read(ds::BIT_STREAM& stream)
{
    // The chain stops at the first failed read, which can leave the record half filled; callers
    // must discard it when this returns false.
    return MP_GRAVOBJ_DATA::Read(stream) && mpReadEntityId(stream, sourceId) && !stream.IsOverflow();
}

void MP_GRAVOBJ_HOLD_DATA::Write(ds::BIT_STREAM& stream) const
{
    MP_GRAVOBJ_DATA::Write(stream);
    // The box depends on the local scene, so both machines need equal bounds. An x of 250 lies
    // three quarters along [-500, 500]; decoded over [-1000, 1000] it would become 500.
    m3dBOX box;
    droGravityHoldBox(box);
    stream.WriteRangedVector(position, box);
    stream.WritePolarVector(m3dV{rotation.x, rotation.y, rotation.z}, kPolarMaxLength);
    stream.WriteQuantized(rotation.w, -1.0f, 1.0f);
    stream.WriteQuantized(strength, 0.0f, droGRAVITY_HOLD_MAX_STRENGTH);
}

bool MP_GRAVOBJ_HOLD_DATA::Read(ds::BIT_STREAM& stream)
{
    m3dBOX box;
    droGravityHoldBox(box);
    m3dV axis = {0.0f, 0.0f, 0.0f};
    // Each step runs only if the earlier ones succeeded. The axis starts at zero because it is
    // copied into the rotation even after a failure.
    bool ok = MP_GRAVOBJ_DATA::Read(stream);
    ok = ok && stream.ReadRangedVector(position, box);
    ok = ok && stream.ReadPolarVector(axis, kPolarMaxLength);
    ok = ok && stream.ReadQuantized(rotation.w, -1.0f, 1.0f);
    ok = ok && stream.ReadQuantized(strength, 0.0f, droGRAVITY_HOLD_MAX_STRENGTH);
    rotation.x = axis.x;
    rotation.y = axis.y;
    rotation.z = axis.z;
    return ok && !stream.IsOverflow();
}

void MP_GRAVOBJ_STATE_DATA::Write(ds::BIT_STREAM& stream) const { Write16(stream, flags); }

bool MP_GRAVOBJ_STATE_DATA::Read(ds::BIT_STREAM& stream) { return Read16(stream, flags) && !stream.IsOverflow(); }

void droGravityHoldBox(m3dBOX& out)
{
    // The default box is written before the scene is looked up, so the early return leaves a
    // complete result. Bounds of -200 to 1200 on an axis become -500 to 1200.
    const float half = droGRAVITY_HOLD_MIN_HALF_RANGE;
    out.min = {-half, -half, -half};
    out.max = {half, half, half};
    const objSCENE* scene = objGetScene();
    const m3dBOX* bounds = scene ? scene->GetBounds() : nullptr;
    if (!bounds)
        return;
    out.min = {std::min(bounds->min.x, -half), std::min(bounds->min.y, -half), std::min(bounds->min.z, -half)};
    out.max = {std::max(bounds->max.x, half), std::max(bounds->max.y, half), std::max(bounds->max.z, half)};
}

const dsDATA_TYPE& droGravObjDataType(droGRAVOBJ_TYPE kind)
{
    switch (kind) {
    case droGRAVOBJ_TYPE::DATA: return Registered(gDataType);
    case droGRAVOBJ_TYPE::AREA: return Registered(gAreaType);
    case droGRAVOBJ_TYPE::HOLD: return Registered(gHoldType);
    case droGRAVOBJ_TYPE::STATE: break;
    }
    return Registered(gStateType);
}

mpSYNC_INTERFACE& droPropGravityInterface()
{
    // A function-local static is built on the first call, so start-up code can ask for the
    // interface whatever the order of static initialisation.
    static PROP_GRAVITY_INTERFACE iface;
    return iface;
}

// --- authority and sending ---------------------------------------------------------------

bool droIsGravityAuthoritative(const propGRAVITY& property)
{
    static const dsVAR_INDEX kIsMp("IsMP", false);
    const int32_t isMp = kIsMp.Get();
    dsDATA value;
    // An absent variable, a failed copy and a false value all count as single player, where this
    // machine decides for itself.
    if (isMp < 0 || !dsEVENT_MGR::GetVarCopy(isMp, value) || !value.AsBool())
        return true;
    const propSYNCABLE_ENTITY* syncable = mpFindIdentity(property.GetOwner());
    if (!syncable)
        return true;
    // A floating host takes precedence: the hosting machine is not authoritative while another
    // machine is the floating host.
    return syncable->HasFloatingHost() ? syncable->IsFloatingHostHere() : syncable->IsHostedHere();
}

namespace {

// The owner's syncable entity while it floats; null otherwise.
propSYNCABLE_ENTITY* FloatingIdentity(const propGRAVITY& property)
{
    propSYNCABLE_ENTITY* syncable = mpFindIdentity(property.GetOwner());
    return syncable && syncable->IsFloating() ? syncable : nullptr;
}

}   // namespace

void droClaimFloatingHost(propGRAVITY& property)
{
    if (propSYNCABLE_ENTITY* syncable = FloatingIdentity(property))
        syncable->BecomeFloatingHost();
}

void droLockFloatingHost(propGRAVITY& property, const iaIACTOR* master)
{
    propSYNCABLE_ENTITY* syncable = FloatingIdentity(property);
    if (!syncable)
        return;
    // A master run by another machine claims the object there.
    const propSYNCABLE_ENTITY* masterIdentity = mpFindSyncableEntity(master);
    if (masterIdentity && !masterIdentity->IsHostedHere())
        return;
    // The claim comes before the lock, so that the lock holds this machine as the host.
    syncable->BecomeFloatingHost();
    syncable->LockFloatingHost(true);
}

void droUnlockFloatingHost(propGRAVITY& property)
{
    // Only the lock is released; this machine does not give up being floating host here. Unlike
    // the locking call, no master is consulted.
    if (propSYNCABLE_ENTITY* syncable = FloatingIdentity(property))
        syncable->LockFloatingHost(false);
}

void droSendGravityState(propGRAVITY& property, uint16_t flags)
{
    const propSYNCABLE_ENTITY* syncable = mpFindIdentity(property.GetOwner());
    // Wider than droIsGravityAuthoritative: the hosting machine passes even while another is the
    // floating host. The receivers' own sender check still decides whether the flags are applied.
    if (!syncable || !(syncable->IsHostedHere() || syncable->IsFloatingHostHere()))
        return;
    MP_GRAVOBJ_STATE_DATA record;
    record.flags = flags;
    SendRecord(property, OtherClients(), propGRAVITY_MSG_GRAVITY_STATE, record);
}

void droSendChangeArea(propGRAVITY& property, const gravBODY* body, const droGRAVITY_SOURCE* source)
{
    MP_GRAVOBJ_AREA_DATA record;
    record.objId = BodyIndex(property, body);
    if (record.objId < 0)
        return;
    // A pointer means nothing on another machine, so the source travels as its owner's network id,
    // which the receiver looks up in its own domain system.
    record.sourceId = source ? source->GetOwnerNetId() : mpENTITY_ID_NONE;
    SendRecord(property, OtherClients(), propGRAVITY_MSG_CHANGE_AREA, record);
}

void droSendRelaxOff(propGRAVITY& property)
{
    // With no record to pack, this bypasses SendRecord and has to make the empty-mask test itself.
    const uint64_t mask = OtherClients();
    if (mask != 0)
        mpSendInterfaceMessage(mask, Target(property), propGRAVITY_MSG_RELAXOFF);
}

void droSendResetTimeThrow(propGRAVITY& property)
{
    // Setting every bit includes this machine, so its own timer restarts through the same handler
    // as the others.
    const uint64_t mask = physMpLocalClient() < 0 ? mpClientBit(0) : ~uint64_t(0);
    mpSendInterfaceMessage(mask, Target(property), propGRAVITY_MSG_RESET_TIME_THROW);
}

void droSendManipulatorUpdate(propGRAVITY& property, const gravBODY* body, int32_t client, const m3dV& position,
                              const m3dQUAT& rotation, float strength)
{
    MP_GRAVOBJ_HOLD_DATA record;
    record.objId = BodyIndex(property, body);
    if (record.objId < 0)
        return;
    record.position = position;
    record.rotation = rotation;
    record.strength = strength;
    // The client index goes straight into the mask without a check, so the caller must pass a
    // valid one. Position and strength are limited to their ranges while packing: a strength of 3
    // arrives as 2.
    SendRecord(property, mpClientBit(client), propGRAVITY_MSG_MANIPULATOR_UPDATE, record);
}
