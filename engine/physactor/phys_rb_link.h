// physRB_HKX_LINK: the link through which an entity's rigid-body physics
// drives its body set at the points of the entity's life.
//
// Attach puts the instance in the collision group of physics objects
// (cdtGROUP_PHYS_REGULAR; physRB_GROUP_CAN_STAND with "canStand") and
// queues the creation of the body set (a breakable made from the class's
// physRB_PARAMS); it is made when the operation is applied, at once while
// physics objects may be touched directly, else at the next pass. Update
// queues the set's frame from a pool of update operations when the set
// needs one (else the owner is marked at rest, physRB_AT_REST); Detach
// queues the set's release. The operations hold the link weakly: those
// applied after the link is gone do nothing.
//
// When the set is made: each body's weight class, the multiplayer object,
// the parts "watchOBBs" names as the set's watched parts (names that give
// no part are skipped), the initial random destruction of a breakable
// ("initRandomDestr" above 0, unless the instance has
// physRB_INST_NO_RANDOM_DESTRUCTION), the companion (below), the bodies
// attached to the actor, and last the set's marked objects.
//
// The companion (a hanging body or corpse, "nameCorpse" or "nameHKX"):
// an entity named after the owner with "_HangingBody", made at the world
// matrix of the object "pos2Create" (none without it). Its class and
// template: with "nameHKX" alone (physRB_CORPSE_FROM_HKX) class "nameCls"
// (else "phys_rb_hkx") and template the name; else class "nameCls" and
// template the name, or without "nameCls" class the name and no template.
// With "posInCorpse" the companion is moved so that its object of that
// name is at the creation point (a breakable's bodies with it; without
// such an object the companion stays as made and nothing more happens).
// Then, per "posBallConstr" entry i, a ball joint holds the body of this
// instance's object "rbObjThis"[i] to the companion's body of
// "rbObjCorpse"[i] at the world position of object "posBallConstr"[i]
// (the companion's side at its object "corpsePoint"[i] when given); both
// bodies' collision filters are refreshed. A name that gives no object or
// body ends the joints there, and the companion then stays unmarked and
// unlinked; else it gets the entity flag physRB_COMPANION_ENTITY and the
// set holds it weakly (GetCompanion). Both kinds of companion join by
// their bodies (a companion without one gets no joint). Companions made
// inside a companion's creation stop at a depth of 4, logged.
//
// AttachToActor holds bodies named in "bodyToAttach" to nodes of another
// entity's instance (the "attachTo" of the same position): each becomes
// animation-driven and gets the node as its body-set target
// (physBODY_SET::SetTarget), whose world transform it takes at every frame
// of the set; the set then has physSET_FOLLOWS_TARGETS, so its frame runs
// every frame.
//
// Save writes chunk 241 with the set's saved state (a breakable's
// physical state, engine/physkit/phys_snapshot.h) when the set has bodies,
// then the end marker; Load hands chunk 241 to the set and passes over
// other chunks. WriteSync and ReadSync carry a breakable set's network
// transform (physDESTRUCTIBLE::WriteSync).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <vector>

#include "engine/ds/ds_ref.h"

namespace ds {
class BIT_STREAM;
}
class entENTITY;
class fioFILE;
class objINSTANCE;
class physBODY;
class physBODY_SET;
class physCONSTRAINT;
class physMP_RB_OBJECT;
struct physRB_HKX_DESC;

// The owner's entity flag while its physics is at rest: a bit of the
// entity flag word that the entity's own flags leave free (its 0x1000 is
// the hidden flag, which Hide and Show test and the save keeps).
constexpr uint32_t physRB_AT_REST = 0x4000;
// The entity flag of a companion the link made and joined.
constexpr uint32_t physRB_COMPANION_ENTITY = 0x4000000;
// The companion's name is the owner's with this text after it.
constexpr char physRB_COMPANION_SUFFIX[] = "_HangingBody";
// The companion's class when "nameHKX" alone names it and "nameCls" none.
constexpr char physRB_COMPANION_CLASS[] = "phys_rb_hkx";
// The collision group of an instance others can stand on ("canStand").
constexpr uint32_t physRB_GROUP_CAN_STAND = 0x1000;
// The instance flag that keeps a breakable whole at its creation.
constexpr uint32_t physRB_INST_NO_RANDOM_DESTRUCTION = 0x1000000;
// The chunk of the link's saved state.
constexpr uint16_t physRB_CHUNK_BODY_SET = 241;

class physRB_HKX_LINK : public dsWEAK_TARGET {
public:
    // owner: the entity (its instance is the link's); desc: the class's,
    // borrowed for the link's life.
    physRB_HKX_LINK(entENTITY* owner, const physRB_HKX_DESC* desc);
    physRB_HKX_LINK(const physRB_HKX_LINK&) = delete;
    physRB_HKX_LINK& operator=(const physRB_HKX_LINK&) = delete;
    virtual ~physRB_HKX_LINK();

    void Attach();
    void Update(float frameTime);
    void Detach();
    // An activation of every body, in body order; nothing without a set.
    void Activate();
    // Attaches the bodies of "bodyToAttach" to the actor `actorName`
    // names as an object path; null: the description's "attachToActor",
    // or, when that is empty, the first player of the player list. Nothing
    // without a set or bodies to attach, for null while the description
    // has "dontAttachOnInit", or when the name gives no entity. Body i
    // (found by its node's name; missing ones are skipped) follows the
    // target's node "attachTo"[i] (the target's instance when there is
    // none), replacing an earlier target of that body; it is switched to
    // animation and its chain of constrained bodies collected. Then the
    // set has physSET_FOLLOWS_TARGETS. A body whose target's entity or
    // node is gone stays where it is.
    void AttachToActor(const char* actorName);
    void Save(fioFILE* file) const;
    // Reads up to the end marker; without a body set chunk 241 is passed
    // over too.
    void Load(fioFILE* file);
    // A breakable set's transform record; nothing for another set or none.
    void WriteSync(ds::BIT_STREAM& stream);
    // A breakable set reads its transform record (and its bounds are to be
    // refreshed at its next frame); without one, or when its reader took no
    // bits, the record (a ranged vector in the sync box, physSyncBox,
    // then 96 bits of angles) is passed over, so that the stream stays
    // aligned for the records behind it.
    void ReadSync(ds::BIT_STREAM& stream);

    objINSTANCE* GetInstance() const { return m_instance; }
    physBODY_SET* GetBodySet() const;
    // The creation operation's work (see the top): the breakable, each
    // body's weight class (3 for a query answer of 0 or 5), the set's
    // multiplayer object (with a scheduler node when the description has
    // "isMPSyncUpdate"), the watched parts, the initial random destruction,
    // the companion, the bodies attached to the actor, the marked objects.
    void CreateBodySet();
    // The multiplayer object of the body set; null before the set is made.
    physMP_RB_OBJECT* GetMpObject() const { return m_mp.get(); }
    // The companion the set holds; null before it is made, when it is gone,
    // or when its joints could not all be made.
    entENTITY* GetCompanion() const;
    // The joints to the companion that still hold.
    int32_t CountCompanionJoints() const;

private:
    void CreateCompanion();

    entENTITY* m_owner;
    objINSTANCE* m_instance;
    const physRB_HKX_DESC* m_desc;
    std::unique_ptr<physMP_RB_OBJECT> m_mp;
    // The handles of the joints to the companion (the world owns the
    // joints; a handle empties when its joint goes).
    std::vector<std::unique_ptr<physCONSTRAINT>> m_companionJoints;
};

// Whether the set's frame must run: false when terminated or empty-marked;
// true with pending bounds, body checks, body lists, changed bodies or
// followed targets; then by the swing or else the wind range when set,
// else by the timers, swing, attachments, switch-out list and state; an
// empty set unless it may live without bodies; else the follow check
// against the owner (may be null: it follows nothing).
bool physRbNeedsUpdate(const physBODY_SET& set, const entENTITY* owner);

// The pool of update operations: blocks of 1000 records, never returned.
int32_t physRbUpdateBlocks();
int32_t physRbUpdatesLive();
