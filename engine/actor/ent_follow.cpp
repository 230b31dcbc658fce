/*
 * Moves an entity with its target by keeping two records in step: the attachment, which places the
 * owner, and the intrusive follower lists, through which dependants are found for re-prioritising.
 * A new target first clears the old link; unless its chain leads back to the owner, the attachment
 * is then set and AttachToEntity handles the lists and update order. The depth and cycle walks
 * read the attachments, while unlinking goes by the weak reference. SetOwner must come first,
 * since nothing is linked without an owner.
 */
#include "engine/actor/ent_follow.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The longest follower list walked, and the longest chain of follows.
constexpr int32_t kWalkLimit = 10000;
// The managed-object bits that keep an object out of the update pass.
constexpr uint32_t kNoUpdateBits = 0xC00;

entFOLLOW_TERM_INDEX gFollowTermIndex = nullptr;

entFOLLOW_LINK& LinkOf(entENTITY* entity) { return entity->GetFollowLink(); }
const entFOLLOW_LINK& LinkOf(const entENTITY* entity) { return entity->GetFollowLink(); }

const char* NameOf(const entENTITY* entity) { return entity ? entity->GetName().CStr() : ""; }

}   // namespace

void entSetFollowTermIndex(entFOLLOW_TERM_INDEX source) { gFollowTermIndex = source; }

void entRaiseFollowTerm(const entENTITY& follower)
{
    const sslOBJ_REF& script = follower.GetSslObj();
    if (script.IsNull())
        return;
    // Until a source is installed the index is -1, which selects the lookup by name below.
    const int index = gFollowTermIndex ? gFollowTermIndex(follower) : -1;
    if (index >= 0)
        script.HandleEvent(index, 0, nullptr);
    else
        script.HandleEventByName(dsSTRID("OnFollowTerm"), 0, nullptr);
}

// --- owner ---------------------------------------------------------------------------------

entFOLLOW_LINK::~entFOLLOW_LINK()
{
    // Only the lists are mended here: the manager may be destroying the
    // owner, so nothing is re-prioritised.
    LinkFollower(nullptr);
}

void entFOLLOW_LINK::SetOwner(entENTITY* owner)
{
    m_owner = owner;
    OnOwnerInstanceChanged(owner ? owner->GetInstance() : nullptr);
}

void entFOLLOW_LINK::OnOwnerInstanceChanged(objINSTANCE* instance)
{
    objINSTANCE* previous = m_attach.GetOwner();
    if (previous == instance)
        return;
    // The old instance gives the record up before the owner changes, so two instances never hold
    // the same attachment. An unset attachment is not registered with the new instance.
    if (previous)
        previous->ClearAttach(&m_attach);
    m_attach.SetOwner(instance);
    if (instance && m_attach.IsSet())
        instance->SetAttach(&m_attach);
}

// --- lists and order ------------------------------------------------------------------------

void entFOLLOW_LINK::LinkFollower(entENTITY* entity)
{
    entENTITY* current = m_followed.Get();
    // Linking to the entity already followed keeps the owner's place in the list instead of moving
    // it to the head.
    if (entity && current == entity)
        return;
    if (current && m_owner) {
        entFOLLOW_LINK& list = LinkOf(current);
        // The owner is either the head or has a predecessor to patch. With the list C, B, A,
        // taking out B makes C's next A and A's previous C; taking out C makes B the head with a
        // null previous.
        if (list.m_firstFollower == m_owner)
            list.m_firstFollower = m_nextFollower;
        else if (m_prevFollower)
            LinkOf(m_prevFollower).m_nextFollower = m_nextFollower;
        if (m_nextFollower)
            LinkOf(m_nextFollower).m_prevFollower = m_prevFollower;
    }
    m_prevFollower = nullptr;
    m_nextFollower = nullptr;
    if (!entity || !m_owner) {
        if (!entity)
            m_followed.Release();
        return;
    }
    entFOLLOW_LINK& list = LinkOf(entity);
    // The owner goes in at the head; its previous pointer was nulled above, as a head requires.
    m_nextFollower = list.m_firstFollower;
    if (m_nextFollower)
        LinkOf(m_nextFollower).m_prevFollower = m_owner;
    list.m_firstFollower = m_owner;
    m_followed.Set(entity);
}

void entFOLLOW_LINK::ReprioritiseFollowers()
{
    iaMANAGER& manager = iaMANAGER::Get();
    dsVECTOR<entENTITY*> pending;
    dsVECTOR<entENTITY*> seen;
    if (m_owner)
        pending.Push(m_owner);
    // An explicit stack replaces recursion, so a long chain cannot exhaust the call stack. If B
    // and C follow the owner and D follows B, all three are re-prioritised. The owner itself is
    // only the starting point: Clear and AttachToEntity queue it themselves.
    while (!pending.IsEmpty()) {
        entENTITY* entity = pending.Last();
        pending.Pop();
        int32_t walked = 0;
        for (entENTITY* f = LinkOf(entity).m_firstFollower; f && walked < kWalkLimit;
             f = LinkOf(f).m_nextFollower, ++walked) {
            // A follower reached twice (only through a damaged list) is not
            // walked again.
            if (seen.FindFrom(f, 0) >= 0)
                continue;
            seen.Push(f);
            manager.Reprioritise(f);
            pending.Push(f);
        }
    }
}

void entFOLLOW_LINK::AttachToEntity(entENTITY* entity)
{
    // A target without an entity ends here: the attachment already set stays, but no list,
    // priority or flag changes.
    if (!entity || !m_owner)
        return;
    iaMANAGER& manager = iaMANAGER::Get();
    manager.Reprioritise(m_owner);
    manager.Reprioritise(entity);
    LinkFollower(entity);
    ReprioritiseFollowers();
    // A follower is always updated: its instance matrix is refreshed by
    // every update message.
    m_owner->ClearFlags(kNoUpdateBits);
    m_owner->WakeUpdate();
}

bool entFOLLOW_LINK::WouldCloseCycle(const entENTITY* entity, const char* operation) const
{
    if (!entity || !m_owner)
        return false;
    const entENTITY* step = entity;
    for (int32_t i = 0; step && i < kWalkLimit; ++i) {
        // The first step is the target itself, so following oneself is refused too. If B follows A
        // and A asks to follow B, the walk goes from B to A, meets the owner and refuses.
        if (step == m_owner) {
            osLogOutput("%s: %s cannot follow %s, which follows it; the follow is refused", operation, NameOf(m_owner),
                        NameOf(entity));
            return true;
        }
        step = LinkOf(step).GetFollowedEntity();
    }
    // A step left over means the walk hit its limit before the chain ended, so a cycle cannot be
    // ruled out.
    if (step) {
        osLogOutput("%s: %s cannot follow %s: its chain of follows is longer than %d; the follow is refused", operation,
                    NameOf(m_owner), NameOf(entity), kWalkLimit);
        return true;
    }
    return false;
}

// --- following --------------------------------------------------------------------------------

void entFOLLOW_LINK::Clear()
{
    // Unlinking needs the weak reference to find the list the owner is in, so it runs before
    // anything is released. The owner's own followers stay linked to it.
    LinkFollower(nullptr);
    if (m_owner)
        iaMANAGER::Get().Reprioritise(m_owner);
    ReprioritiseFollowers();
    m_followed.Release();
    m_attach.Reset();
}

void entFOLLOW_LINK::FollowPath(const char* track, bool positionOnly)
{
    // The target the text names, resolved the way the attachment resolves it.
    objATTACH target;
    // Resolving into a local record leaves the current attachment intact for the comparison.
    // Instance and node are compared as well as the entity, because two targets without an entity
    // both give null.
    target.SetToPath(track);
    entENTITY* entity = entOwnerOf(target.GetInstance());
    if (entity == GetFollowedEntity() && target.GetInstance() == m_attach.GetInstance() &&
        target.GetObject() == m_attach.GetObject())
        return;
    Clear();
    if (WouldCloseCycle(entity, "SetFollow"))
        return;
    m_attach.SetToPath(track);
    if (positionOnly)
        m_attach.MakePositionOnly();
    AttachToEntity(GetFollowedEntity());
}

bool entFOLLOW_LINK::FollowEntity(entENTITY* entity, m3dOBJECT* node, bool keepOffset)
{
    const bool same = entity && entity == GetFollowedEntity() && node == m_attach.GetObject() &&
                      m_attach.GetInstance() == entity->GetInstance();
    bool result = IsSet();
    if (!same) {
        Clear();
        if (!entity)
            return false;
        if (WouldCloseCycle(entity, "FollowEntity"))
            return false;
        // The list is joined only once the attachment has taken the target; otherwise the link
        // stays clear and the answer is false.
        if (entity->GetInstance() && m_attach.Set(entity->GetInstance(), node) == 1)
            AttachToEntity(entity);
        result = IsSet();
    }
    if (keepOffset)
        return KeepCurrentOffset(node, entity);
    return result;
}

void entFOLLOW_LINK::FollowEntityNode(entENTITY* entity, const char* nodeName)
{
    Clear();
    if (!entity || !entity->GetInstance() || WouldCloseCycle(entity, "SetFollowToEntity"))
        return;
    if (m_attach.SetToNamedObject(entity->GetInstance(), nodeName))
        AttachToEntity(entity);
}

void entFOLLOW_LINK::FollowEntityOffset(entENTITY* entity, m3dOBJECT* node, const m3dMATR& offset)
{
    Clear();
    if (!entity || !entity->GetInstance() || WouldCloseCycle(entity, "FollowEntityOffset"))
        return;
    m_attach.SetInstanceObjectOffset(entity->GetInstance(), node, offset);
    AttachToEntity(entity);
}

void entFOLLOW_LINK::FollowMatrix(const m3dMATR& matrix)
{
    Clear();
    m_attach.SetMatrix(matrix);
}

bool entFOLLOW_LINK::KeepCurrentOffset(m3dOBJECT* node, entENTITY* entity)
{
    objINSTANCE* own = m_owner ? m_owner->GetInstance() : nullptr;
    objINSTANCE* targetInstance = entity ? entity->GetInstance() : nullptr;
    if (!own || (!node && !targetInstance))
        return false;
    m3dMATR world;
    own->GetMatrix(world);

    m3dMATR target;
    if (node) {
        node->GetWorldMatrix(targetInstance, &target);
    } else {
        // What the target instance is itself attached to, when anything.
        const objATTACH* carrier = targetInstance->GetAttach();
        if (carrier && carrier->GetObject() && carrier->GetInstance())
            carrier->GetObject()->GetWorldMatrix(carrier->GetInstance(), &target);
        else if (carrier && carrier->GetInstance())
            carrier->GetInstance()->GetScaledMatrix(target);
        else
            targetInstance->GetScaledMatrix(target);
    }
    // With the scale removed before inverting, the target's size does not enter the stored offset.
    target.RemoveScale();
    m3dMATR inverse;
    inverse.SetIdentity();
    target.Invert(inverse);
    world.Combine(inverse, 2);
    m_attach.SetExtraMatrix(world);
    return true;
}

void entFOLLOW_LINK::SetOffsetFromMatrix(const m3dMATR& world)
{
    // The old offset has to go first, or the matrix read next would include it and the new offset
    // would be relative to the wrong place.
    m_attach.ClearExtraMatrix();
    m3dMATR target;
    m_attach.GetMatrix(target);
    m3dMATR offset;
    offset.SetIdentity();
    target.Invert(offset);
    offset.Combine(world, 1);
    m_attach.SetExtraMatrix(offset);
}

bool entFOLLOW_LINK::RefreshIfFollowing()
{
    if (!IsSet())
        return false;
    if (objINSTANCE* own = m_attach.GetOwner())
        own->SetDirty(objDIRTY_MATRIX);
    return true;
}

void entFOLLOW_LINK::OnOwnerTerm()
{
    Clear();
    if (!m_owner)
        return;
    // The list as it stands: a follower's script may follow anew while it
    // is told, so each is checked again before it is cleared.
    dsVECTOR<entENTITY*> followers;
    // A copy is walked because clearing a follower nulls its next pointer, which would end a walk
    // over the live list after the first one.
    for (entENTITY* f = m_firstFollower; f && followers.Count() < kWalkLimit; f = LinkOf(f).m_nextFollower)
        followers.Push(f);
    objINSTANCE* own = m_owner->GetInstance();
    for (entENTITY* follower : followers) {
        entFOLLOW_LINK& link = LinkOf(follower);
        if (link.m_followed.Get() != m_owner)
            continue;
        if (own && link.m_attach.GetInstance() == own)
            link.Clear();
        // The follower is told after its link was cleared, so a follow its script starts in
        // response is not wiped out.
        follower->OnFollowTerm();
    }
}

// --- queries -----------------------------------------------------------------------------------

entENTITY* entFOLLOW_LINK::GetFollowedEntity() const { return entOwnerOf(m_attach.GetInstance()); }

int32_t entFOLLOW_LINK::GetDepth() const
{
    // If A follows B and B follows C, A's depth is 2, B's is 1 and C's is 0. The stop at the owner
    // and the limit end the count even on a closed chain.
    int32_t depth = 0;
    for (const entENTITY* step = GetFollowedEntity(); step && step != m_owner && depth < kWalkLimit;
         step = LinkOf(step).GetFollowedEntity())
        ++depth;
    return depth;
}
