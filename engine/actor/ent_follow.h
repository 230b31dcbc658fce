// entFOLLOW_LINK: how an entity is carried along by another entity, by a
// node of another entity's instance, by a named track or by a fixed world
// matrix.
//
// The placement itself is the attachment record's (objATTACH): the link
// registers it with its entity's instance, which takes its world matrix
// from it whenever the matrix is brought up to date. The link adds what the
// actor layer needs on top of that:
//   - a weak reference to the followed entity (the entity of the target
//     instance), and the follower list of every entity: an intrusive, doubly
//     linked list through the followers' own links, newest follower first;
//   - the update order: an entity's sub-priority is its follow depth, so a
//     follower is updated after what it follows (ReprioritiseFollowers puts
//     a whole chain of followers into the manager's re-prioritise set);
//   - a follower is always updated (its no-update bits are cleared), so that
//     its instance matrix is refreshed each frame;
//   - when the followed entity terminates, each follower's link is cleared,
//     the follower stays where it last was and its script is told through
//     the event "OnFollowTerm()".
//
// A follow that would close a cycle (the target follows the owner, directly
// or through a chain) is refused: the link stays clear and the refusal is
// logged, so the follow depth and the re-prioritising walk always end.
//
// Main thread only, like every actor.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_attach.h"

class entENTITY;
class m3dOBJECT;
class objINSTANCE;

class entFOLLOW_LINK {
public:
    // Every field empty; the attachment cleared.
    entFOLLOW_LINK() = default;
    // Takes the owner out of the follower list it is in, and the
    // attachment back from the owner's instance; tells nobody.
    ~entFOLLOW_LINK();
    entFOLLOW_LINK(const entFOLLOW_LINK&) = delete;
    entFOLLOW_LINK& operator=(const entFOLLOW_LINK&) = delete;

    // The owner, and the attachment's owner instance (the entity's
    // instance). Called when the entity initialises.
    void SetOwner(entENTITY* owner);
    entENTITY* GetOwner() const { return m_owner; }
    // The owner's instance changed: a set attachment moves to the new one.
    void OnOwnerInstanceChanged(objINSTANCE* instance);

    // --- following ---------------------------------------------------------
    // A track: "instance" or "instance/node" (or "instance\node") in the
    // current scene. The same entity and node as now changes nothing (the
    // position-only choice is not compared). Otherwise the link is cleared
    // and set again; position-only follows the target's position with a
    // basis from the target instance's up axis. A track that names no
    // instance leaves the link clear. A target instance without an entity is
    // followed all the same, with no follower list.
    void FollowPath(const char* track, bool positionOnly);
    // Follows the entity's instance at the node (the instance itself
    // without one). When entity and node are those of now, nothing changes.
    // A null entity only clears. With keepOffset the owner stays where it
    // is and from then on moves with the target (KeepCurrentOffset), also
    // when nothing else changed. Answers whether the link ends up set (with
    // keepOffset: whether the offset was taken).
    bool FollowEntity(entENTITY* entity, m3dOBJECT* node, bool keepOffset);
    // Clears, then follows the node of that name under the entity's
    // instance root (an empty name: the node named as the instance; a name
    // not found: the instance). A null entity only clears.
    void FollowEntityNode(entENTITY* entity, const char* nodeName);
    // Clears, then follows the node with a fixed offset matrix in the
    // node's frame. A null entity only clears.
    void FollowEntityOffset(entENTITY* entity, m3dOBJECT* node, const m3dMATR& offset);
    // Clears, then stays at a fixed world matrix: no entity is followed, no
    // follower list changes and the owner's flags are untouched.
    void FollowMatrix(const m3dMATR& matrix);

    // The offset that keeps the owner where it is now relative to the
    // target: the node's world matrix, or (without a node) the matrix of
    // what the entity's instance is itself attached to, else the entity
    // instance's scaled matrix. Answers false without an owner instance.
    bool KeepCurrentOffset(m3dOBJECT* node, entENTITY* entity);
    // The offset that places the owner at the world matrix for the
    // attachment's current target.
    void SetOffsetFromMatrix(const m3dMATR& world);

    // Ends the follow: the owner leaves the followed entity's list, its
    // followers are re-prioritised, the weak reference and the attachment
    // are cleared (the attachment stays registered nowhere).
    void Clear();
    // When set: the owner's instance matrix is marked out of date and the
    // answer is true. The entity does the same on every update message.
    bool RefreshIfFollowing();
    // The owner terminates: its own link is cleared, then every follower
    // that targets the owner's instance is cleared and told through its
    // OnFollowTerm (at most 10000 followers).
    void OnOwnerTerm();

    // --- queries -------------------------------------------------------------
    bool IsSet() const { return m_attach.IsSet(); }
    // The entity of the attachment's target instance; null when none.
    entENTITY* GetFollowedEntity() const;
    // Steps from the owner through the entities followed until one follows
    // nothing: 0 for an entity that follows nothing or a fixed matrix.
    int32_t GetDepth() const;
    // The head of the owner's own follower list, and the neighbours of the
    // owner in the list it is in.
    entENTITY* GetFirstFollower() const { return m_firstFollower; }
    entENTITY* GetNextFollower() const { return m_nextFollower; }
    entENTITY* GetPrevFollower() const { return m_prevFollower; }
    // The entity the weak reference still reaches (null once it died).
    entENTITY* GetLinkedEntity() const { return m_followed.Get(); }
    const objATTACH& GetAttach() const { return m_attach; }

private:
    // After the attachment was set: the follower list, the update order and
    // the no-update bits. Nothing for a null entity.
    void AttachToEntity(entENTITY* entity);
    // Into the follower list of entity (null: out of the current one).
    void LinkFollower(entENTITY* entity);
    // Every direct and indirect follower into the re-prioritise set.
    void ReprioritiseFollowers();
    // True (and logged) when following entity would close a cycle.
    bool WouldCloseCycle(const entENTITY* entity, const char* operation) const;

    entENTITY* m_owner = nullptr;
    dsWEAK_REF<entENTITY> m_followed;
    entENTITY* m_prevFollower = nullptr;
    entENTITY* m_nextFollower = nullptr;
    entENTITY* m_firstFollower = nullptr;
    objATTACH m_attach;
};

// The index under which the follower's class bound the script event
// "OnFollowTerm()"; -1 when unbound. The entity script interface installs
// it when it binds its methods; until then the event is found by name.
using entFOLLOW_TERM_INDEX = int (*)(const entENTITY& follower);
void entSetFollowTermIndex(entFOLLOW_TERM_INDEX source);
// Raises "OnFollowTerm()" on the entity's script object (nothing without
// one, or when its class has no such event).
void entRaiseFollowTerm(const entENTITY& follower);
