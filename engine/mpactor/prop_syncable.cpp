/*
 * Gives an entity its identity between machines: who made it, who hosts it, who simulates it while
 * it floats, and how a received message finds its way back to a property. Ownership is read from
 * the bits of the network id and from mpENTITY_MAP, while the floating host is a per-property
 * value that declarations, departures and contact change. On the sending side an actor's payload
 * names either its own id or, through an owner reference, another entity's id and a slot. On the
 * receiving side mpFindContextTarget undoes that step through the slot list kept in the entity
 * property. propRegisterSyncable has to run before a dispatcher registers its interfaces, because
 * it builds them.
 */
#include "engine/mpactor/prop_syncable.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_entity_creation.h"
#include "engine/mpactor/mp_ssl_sync_object.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable_iface.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

const dsCLASS_MASK& propSYNCABLE_DESC::GetClassMask() const { return propGetKindMask(propKIND_SYNCABLE); }

void propSYNCABLE_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propDESC::ReadParams(section, context);
    int managed = 0;
    // The member is written only when GetBool answers true, so a null section or an absent key
    // leaves what the description already held.
    if (!section.IsNull() && section.GetBool("MPIsManaged", managed))
        m_managed = managed != 0;
}

const dsCLASS_MASK& propSYNCABLE_ENTITY_DESC::GetClassMask() const { return propGetKindMask(propKIND_SYNCABLE_ENTITY); }

const dsCLASS_MASK& propSYNCABLE_ENTITY_DESC::GetOwnerMask() const { return iaGetEntityClassMask(); }

void propSYNCABLE_ENTITY_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propNATIVES_DESC<propSYNCABLE_DESC>::ReadParams(section, context);
    if (section.IsNull())
        return;
    const psARRAY classes = section.GetArray("sync_classes");
    // Names are inserted into the existing set, so inherited classes stay and a section can only
    // add to them; a repeated name counts once.
    for (int i = 0; i < classes.Count(); ++i)
        m_syncClasses.insert(classes.GetString(i, dsSTRING()).CStr());
    // The one variable serves every flag below; a value left from an earlier key cannot leak into
    // a later flag, because each assignment depends on its own GetBool succeeding.
    int value = 0;
    if (section.GetBool("synchronizeCreation", value))
        m_synchronizeCreation = value != 0;
    section.GetString("clientClassName", m_clientClassName);
    if (section.GetBool("MPIsFloating", value))
        m_floating = value != 0;
    if (section.GetBool("MPIsHandleManagedInScript", value))
        m_handleManagedInScript = value != 0;
    if (section.GetBool("createFromScene", value))
        m_createFromScene = value != 0;
}

bool propSYNCABLE_ENTITY::IsFloating() const
{
    const auto* desc = dynamic_cast<const propSYNCABLE_ENTITY_DESC*>(GetDesc());
    return desc && desc->IsFloating();
}

bool propSYNCABLE_ENTITY::IsFloatingHostHere() const
{
    const int32_t local = mpENTITY_MAP::Get().GetLocalClientId();
    // The test against -1 matters: without it, a machine that has no client index would match an
    // entity that has no floating host, both being -1.
    return IsFloating() && local != -1 && GetFloatingHost() == local;
}

int32_t propSYNCABLE_ENTITY::GetFloatingHost() const
{
    // A host that left while its leave did not reach this record (an
    // entity outside the world's domain) is no host any more.
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    // The stored index is overruled only while a session runs and only for another machine's
    // client; this machine's own index is answered without asking whether it joined. The field
    // itself stays as it is, so code that reads m_floatingHost directly can still see the departed
    // client.
    if (m_floatingHost >= 0 && network.IsSessionRunning() && m_floatingHost != network.GetLocalClientId() &&
        !network.IsClientJoined(m_floatingHost))
        return -1;
    return m_floatingHost;
}

void propSYNCABLE_ENTITY::DropFloatingHost()
{
    if (IsFloatingHostHere() && !m_floatingHostLocked)
        m_floatingHost = -1;
}

bool propSYNCABLE_ENTITY::OnDeclareHost(int32_t sender, uint8_t counter)
{
    if (!IsFloating() || sender < 0 || sender >= 64)
        return false;
    // The signed 8-bit difference keeps the order across the wrap of the counter. With 250 held
    // and 2 received, 250 - 2 = 248 becomes -8, so the declaration is newer and passes; with 2
    // held and 250 received the result is 8, and it is dropped as old.
    const auto difference = int8_t(uint8_t(m_declarationCounter - counter));
    if (difference > 0)
        return false;
    // Declarations with the same counter: the lowest client index wins
    // against the host held now, whatever the order they arrive in, so all
    // machines agree.
    if (difference == 0) {
        // The host is asked through GetFloatingHost, so a client that has left cannot win the tie.
        // With 3 held, sender 1 takes over, sender 5 is refused, and a repeat from 3 is refused
        // too.
        const int32_t held = GetFloatingHost();
        if (held != -1 && sender >= held)
            return false;
    }
    // Counter and host change together, since the next declaration is judged against both. The
    // lock is not consulted: it only holds back DropFloatingHost.
    m_declarationCounter = counter;
    m_floatingHost = sender;
    return true;
}

void propSYNCABLE_ENTITY::OnClientLeft(int32_t client)
{
    // Compares the raw field, because GetFloatingHost may already answer -1 for the client that
    // left. The declaration counter is kept, so an older declaration that arrives late is still
    // refused.
    if (IsFloating() && m_floatingHost == client)
        m_floatingHost = -1;
}

propBASE* mpGetInterfaceSlot(const propSYNCABLE_ENTITY& entity, uint32_t key)
{
    for (const propSYNCABLE_ENTITY::INTERFACE_SLOT& slot : entity.m_slots)
        if (slot.key == key)
            return slot.holder.Get();
    return nullptr;
}

void mpAddInterfaceSlot(propSYNCABLE_ENTITY& entity, uint32_t key, propBASE* holder)
{
    if (!holder)
        return;
    propSYNCABLE_ENTITY::INTERFACE_SLOT slot;
    slot.key = key;
    slot.holder.Set(holder);
    entity.m_slots.push_back(std::move(slot));
}

void mpRemoveInterfaceSlot(propSYNCABLE_ENTITY& entity, uint32_t key)
{
    for (auto it = entity.m_slots.begin(); it != entity.m_slots.end(); ++it) {
        if (it->key == key) {
            // The erase invalidates the iterator, so the loop must end here. The order of the rest
            // is kept, which makes the next pair with the same key the one that lookups find.
            entity.m_slots.erase(it);
            return;
        }
    }
}

int32_t propSYNCABLE_ENTITY::GetHostClient() const { return mpEntityOwner(dynamic_cast<const entENTITY*>(GetOwner())); }

bool propSYNCABLE_ENTITY::IsHostedHere() const
{
    // Without a running session this machine is the only one: it hosts
    // every entity.
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    if (!network.IsSessionRunning())
        return true;
    const int32_t local = network.GetLocalClientId();
    // An entity without a network id has host -1, so a machine still without a client index must
    // be ruled out first or it would claim that entity.
    return local != -1 && GetHostClient() == local;
}

bool propSYNCABLE_ENTITY::IsActive() const
{
    return mpENTITY_MAP::Get().IsSessionRunning() && mpGetEntityNetId(dynamic_cast<const entENTITY*>(GetOwner())) >= 0;
}

int32_t mpEntityOwner(const entENTITY* entity)
{
    const int32_t netId = mpGetEntityNetId(entity);
    if (netId == mpENTITY_ID_NONE)
        return -1;
    // Bits 16-21 hold the creating client; 63 marks the MP-managed pool,
    // which the session's host keeps.
    const int32_t creator = int32_t((uint32_t(netId) >> 16) & 0x3Fu);
    return creator != 63 ? creator : mpENTITY_MAP::Get().GetHostClientId();
}

void propShareFloatingHost(propSYNCABLE_ENTITY& first, propSYNCABLE_ENTITY& second)
{
    const int32_t local = mpENTITY_MAP::Get().GetLocalClientId();
    // Only called once one of the two is hosted here, which guarantees that the local index is not
    // -1. With local index 2, an entity hosted by 5 or by nobody is taken over, while one hosted
    // by 1 is left alone; one already hosted by 2 needs nothing.
    auto takeOver = [local](propSYNCABLE_ENTITY& other) {
        const int32_t host = other.GetFloatingHost();
        if (host == -1 || host > local)
            other.BecomeFloatingHost();
    };
    if (first.IsFloatingHostHere())
        takeOver(second);
    else if (second.IsFloatingHostHere())
        takeOver(first);
}

m3dBOX mpWidenWorldBounds(const m3dBOX* level)
{
    m3dBOX box;
    if (!level) {
        box.min = m3dV{-1000.0f, -1000.0f, -1000.0f};
        box.max = m3dV{1000.0f, 1000.0f, 1000.0f};
        return box;
    }
    // Each axis is widened by itself: a level from -200 to 800 gives -500 to 800. Every side is
    // therefore at least 1000 long, even for a flat level.
    box.min = m3dV{std::min(level->min.x, -500.0f), std::min(level->min.y, -500.0f), std::min(level->min.z, -500.0f)};
    box.max = m3dV{std::max(level->max.x, 500.0f), std::max(level->max.y, 500.0f), std::max(level->max.z, 500.0f)};
    return box;
}

m3dBOX mpGetWorldBounds()
{
    const objSCENE* scene = objGetScene();
    return mpWidenWorldBounds(scene ? scene->GetBounds() : nullptr);
}

const dsCLASS_MASK& propMP_OWNER_REF_DESC::GetClassMask() const { return propGetKindMask(propKIND_MP_OWNER_REF); }

int propMP_OWNER_REF::PreparePayload(mpPAYLOAD& payload) const
{
    payload.contextType = mpCONTEXT_TYPE::EXTENDED;
    payload.netId = m_netId;
    // The receiver hands this key to mpGetInterfaceSlot of the referenced entity, so it has to
    // equal the key under which the part was paired there.
    payload.key = m_slot;
    return 1;
}

bool propRegisterSyncable()
{
    // Built before any dispatcher registers its interfaces.
    mpInstallSyncablePropInterface();
    // These calls are made for their side effect: the first use builds the interface, and the
    // returned reference is not needed.
    mpSyncableEntityEventInterface();
    mpSslSyncObjectInterface();
    // The remote creation of syncable entities travels as this kind.
    mpEntityCreationKind();
    mpSyncableEntityInterface();
    mpInstallEntitySyncHooks();
    BRAND_KIND* brand = propGetBrand();
    // A repeated call stops here. Only the first name is looked up, so the three classes below
    // must stay registered together.
    if (!brand || brand->FindDesc("prop_syncable"))
        return true;
    // The base class goes in first, because the two registrations after it name "prop_syncable" as
    // their parent and pass its mask.
    RegisterKindClass<propSYNCABLE_DESC, propSYNCABLE>("prop_syncable", "prop_base", brand,
                                                       propGetKindMask(propKIND_SYNCABLE), &propDESC::s_classMask);
    RegisterKindClass<propSYNCABLE_ENTITY_DESC, propSYNCABLE_ENTITY>("prop_syncable_entity", "prop_syncable", brand,
                                                                     propGetKindMask(propKIND_SYNCABLE_ENTITY),
                                                                     &propGetKindMask(propKIND_SYNCABLE));
    RegisterKindClass<propMP_OWNER_REF_DESC, propMP_OWNER_REF>("prop_mp_owner_ref", "prop_syncable", brand,
                                                               propGetKindMask(propKIND_MP_OWNER_REF),
                                                               &propGetKindMask(propKIND_SYNCABLE));
    return true;
}

propSYNCABLE_ENTITY* mpFindSyncableEntity(const iaIACTOR* actor)
{
    propCONTAINER* container = actor ? actor->GetContainer() : nullptr;
    return container ? dynamic_cast<propSYNCABLE_ENTITY*>(propFindSyncableEntity(container)) : nullptr;
}

propMP_OWNER_REF* mpFindOwnerRef(const iaIACTOR* actor)
{
    propCONTAINER* container = actor ? actor->GetContainer() : nullptr;
    return container ? dynamic_cast<propMP_OWNER_REF*>(propFindMpOwnerRef(container)) : nullptr;
}

propSYNCABLE_ENTITY* mpFindIdentity(const iaIACTOR* actor)
{
    if (const propMP_OWNER_REF* ref = mpFindOwnerRef(actor)) {
        // The reference decides alone: when its id is not registered here, the answer is null and
        // the actor's own identity is not tried. Only one step is followed, so a reference on the
        // referenced entity is ignored.
        const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(ref->GetRefNetId());
        return record ? mpFindSyncableEntity(record->entity) : nullptr;
    }
    return mpFindSyncableEntity(actor);
}

namespace {

// The send-held test of an actor: its owner reference's, else its syncable
// identity's; an actor with neither is held (reported when `report`).
bool SyncableSendHeld(const iaIACTOR* actor, bool report)
{
    if (const propMP_OWNER_REF* ref = mpFindOwnerRef(actor))
        return ref->IsSendHeld();
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(actor);
    if (!entity) {
        if (report)
            mpReportMissingIdentity(actor);
        return true;
    }
    return entity->IsSendHeld();
}

}   // namespace

bool mpIsSendHeld(const iaIACTOR* actor) { return SyncableSendHeld(actor, false); }

int mpPrepareActorPayload(const iaIACTOR* actor, mpPAYLOAD& payload)
{
    if (const propMP_OWNER_REF* ref = mpFindOwnerRef(actor))
        return ref->PreparePayload(payload);
    // The key is left untouched in this variant; mpFindContextTarget reads it only for an EXTENDED
    // context.
    payload.contextType = mpCONTEXT_TYPE::UID;
    payload.netId = mpGetEntityNetId(dynamic_cast<const entENTITY*>(actor));
    return 0;
}

void mpReportMissingIdentity(const iaIACTOR* actor)
{
    char text[256];
    // snprintf cuts a long object name to fit the buffer and still ends the text with a zero.
    std::snprintf(text, sizeof(text), "Missing prop_syncable_entity on object %s\n",
                  actor ? actor->GetName().CStr() : "");
    osDebugPrint(text);
}

bool mpIsSendHeldReported(const iaIACTOR* actor) { return SyncableSendHeld(actor, true); }

namespace {

// The search of mpFindNthProperty; `slot` counts down the matches passed.
propBASE* FindNthOfMask(propBASE* property, const dsCLASS_MASK& mask, uint32_t& slot)
{
    if (property->IsContainer()) {
        const auto* container = static_cast<const propCONTAINER*>(property);
        for (const dsVECTOR<propBASE*>* list : {&container->GetPlainProperties(), &container->GetNamedProperties()})
            for (int i = 0; i < list->Count(); ++i)
                if (propBASE* found = FindNthOfMask((*list)[i], mask, slot))
                    return found;
    }
    if (!property->GetClassMask().Includes(mask))
        return nullptr;
    if (slot == 0)
        return property;
    --slot;
    return nullptr;
}

}   // namespace

propBASE* mpFindNthProperty(propBASE* tree, const dsCLASS_MASK& mask, uint32_t slot)
{
    return tree ? FindNthOfMask(tree, mask, slot) : nullptr;
}

namespace {

uint64_t gSyncableMissingInterfaces = 0;

// The interface of the first syncable property of the tree that accepts
// the id.
mpSYNC_INTERFACE* SyncableSearchInterface(propBASE* tree, int32_t interfaceId)
{
    const propSYNCABLE* found = mpFindSyncablePropFor(interfaceId, tree);
    return found ? found->GetSyncInterface() : nullptr;
}

mpSYNC_INTERFACE* SyncableMissingInterface(int32_t interfaceId, const iaIACTOR* owner)
{
    // Counts every failed search, so a message repeated for the same missing interface raises it
    // each time.
    ++gSyncableMissingInterfaces;
    char text[256];
    std::snprintf(text, sizeof(text), "Missing interface %d on object %s\n", int(interfaceId),
                  owner ? owner->GetName().CStr() : "");
    osDebugPrint(text);
    return nullptr;
}

}   // namespace

mpSYNC_INTERFACE* propSYNCABLE_ENTITY::GetSyncInterface() const { return &mpSyncableEntityInterface(); }

mpSYNC_INTERFACE* mpFindInterface(int32_t interfaceId, const propSYNCABLE_ENTITY& property)
{
    mpSYNC_INTERFACE* own = property.GetSyncInterface();
    // The entity's own interface must match the id exactly and is tried before the tree, so a hit
    // here neither searches nor counts a miss.
    if (own && own->GetId() == interfaceId)
        return own;
    iaIACTOR* owner = property.GetOwner();
    mpSYNC_INTERFACE* found = owner ? SyncableSearchInterface(owner->GetContainer(), interfaceId) : nullptr;
    return found ? found : SyncableMissingInterface(interfaceId, owner);
}

mpSYNC_INTERFACE* mpFindPropInterface(int32_t interfaceId, const propBASE* holder)
{
    // A null holder is carried on as a null owner, so it ends as a counted miss with an empty
    // object name.
    iaIACTOR* owner = holder ? holder->GetOwner() : nullptr;
    mpSYNC_INTERFACE* found = owner ? SyncableSearchInterface(owner->GetContainer(), interfaceId) : nullptr;
    return found ? found : SyncableMissingInterface(interfaceId, owner);
}

uint64_t mpMissingInterfaceCount() { return gSyncableMissingInterfaces; }

propBASE* mpFindContextTarget(const mpPAYLOAD& payload, const dsCLASS_MASK& mask)
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(payload.netId);
    // A record may exist without an entity, so both are tested before the container is asked for.
    if (!record || !record->entity)
        return nullptr;
    if (payload.contextType != mpCONTEXT_TYPE::EXTENDED)
        return mpFindNthProperty(record->entity->GetContainer(), mask, 0);
    // Only the part paired under the key: a key never paired, or one whose
    // part went, addresses nothing (never the entity's own properties).
    const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(record->entity);
    propBASE* holder = identity ? mpGetInterfaceSlot(*identity, payload.key) : nullptr;
    // The pair only leads to the part: the search then covers the tree of the holder's owner, so
    // the property found can be a different one from the holder.
    iaIACTOR* part = holder ? holder->GetOwner() : nullptr;
    return part ? mpFindNthProperty(part->GetContainer(), mask, 0) : nullptr;
}
