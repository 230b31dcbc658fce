#include "engine/physkit/phys_pair_rules.h"

#include <btBulletDynamicsCommon.h>

#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system.h"

namespace {

constexpr int32_t kLayerCount = 32;
// The weight class an actor with option 0x08 counts as hitting.
constexpr int32_t kHeavyWeightClass = 3;

// The actor options of a link, by their effect on the actor rule.
enum : uint8_t {
    kActorOptionNoObjects = 0x01,   // the actor keeps off objects it did not hit
    kActorOptionAllow = 0x02,       // the object lets actors touch it
    kActorOptionSoft = 0x04,        // an object a soft-contact actor touches
    kActorOptionHeavy = 0x08        // the actor counts heavy objects as hit
};

// The bits the rules read of one side: of its object, from its body set
// and ragdoll, and of its link's flag and state bytes (kept in the pair
// table's entry of its body).
constexpr uint32_t kSideSet = 0x01;               // the object has a body set
constexpr uint32_t kSideNameList = 0x02;          // the set has names listed or a whitelist
constexpr uint32_t kSideNoActor = 0x04;           // the set takes no actor collisions
constexpr uint32_t kSideShield = 0x08;            // the description's shield
constexpr uint32_t kSideNoSelf = 0x10;            // the description's noSelfCollisions
constexpr uint32_t kSideSelfAllowed = 0x20;       // the set allows self collisions
constexpr uint32_t kSideClass = 0x40;             // the description names a collision class
constexpr uint32_t kSideBothConstrained = 0x80;   // the description's noCollIfBothBodiesHasConstr
constexpr uint32_t kSideVsThrown = 0x100;         // the description's alwaysCollideVsThrown
constexpr uint32_t kSideOwned = 0x200;            // the link has an object
constexpr uint32_t kSideExcluded = 0x400;         // the link or its set touches nothing
constexpr uint32_t kSideClosedUnowned = 0x800;    // an object's body closed to unowned bodies
constexpr uint32_t kSideClosedObjects = 0x1000;   // closed to objects
constexpr uint32_t kSideThrown = 0x2000;          // the link is thrown
constexpr uint32_t kSideActor = 0x4000;           // a character's body
constexpr uint32_t kSideRuled = 0x8000;           // the physics system has its last word (CanLinksCollide)
// The bits of the rarer rules, taken after the cheap ones.
constexpr uint32_t kSideRare = kSideNameList | kSideClass | kSideBothConstrained | kSideActor | kSideRuled;

// The cheap rules as one side's rule word (RuleWord): its low half is what
// the side brings to a pair, its high half what of the other side's low
// half denies the pair (or, for the last three, asks more). A pair's
// rules are then the bits one side brings that the other takes, both ways
// (Meeting). Each rule holds only while one of the two has an object.
constexpr uint32_t kMeetThrownOwned = 0x001;          // thrown, with an object / not always against thrown
constexpr uint32_t kMeetThrown = 0x002;               // thrown / with an object, not always against thrown
constexpr uint32_t kMeetExcludedOwned = 0x004;        // touches nothing, with an object / every side
constexpr uint32_t kMeetExcluded = 0x008;             // touches nothing / with an object
constexpr uint32_t kMeetClosedObjects = 0x010;        // closed to objects, with an object / with an object
constexpr uint32_t kMeetClosedUnownedOwned = 0x020;   // closed to unowned bodies, with an object / without one
constexpr uint32_t kMeetClosedUnowned = 0x040;        // closed to unowned bodies, without an object / with one
constexpr uint32_t kMeetNoActor = 0x080;              // a set without actor collisions / a shield's set
// Denies for two bodies of one owner.
constexpr uint32_t kMeetNoSelf = 0x100;   // a set without self collisions, none allowed / a set, none allowed
// The rarer rules are asked.
constexpr uint32_t kMeetRareOwned = 0x200;   // a rare bit, with an object / every side
constexpr uint32_t kMeetRare = 0x400;        // a rare bit / with an object
// The whole test is asked of two bodies that both have constraints (they
// may be joined): a pair table's entry gives and takes it.
constexpr uint32_t kMeetJoints = 0x800;
constexpr uint32_t kMeetDenies = 0x0FF;

constexpr uint32_t kMeetAsks = kMeetRareOwned | kMeetRare | kMeetJoints;
constexpr int kTakeShift = 16;
constexpr uint32_t kJointsWord = kMeetJoints | kMeetJoints << kTakeShift;

// One side of a pair: its link and what its object brings (its body's
// entry of the pair table, or one filled for the call).
struct SIDE {
    const physBODY_LINK* link;
    const physPAIR_SIDE_CACHE& part;

    const objINSTANCE* Owner() const { return part.owner; }
    uint32_t Bits() const { return part.bits; }
};

// The side's rule word from its bits.
uint32_t RuleWord(uint32_t bits)
{
    const bool owned = (bits & kSideOwned) != 0;
    const bool set = owned && (bits & kSideSet);
    uint32_t give = 0;
    uint32_t take = kMeetExcludedOwned | kMeetRareOwned;
    if (bits & kSideThrown)
        give |= kMeetThrown | (owned ? kMeetThrownOwned : 0);
    if (!(bits & kSideVsThrown))
        take |= kMeetThrownOwned | (owned ? kMeetThrown : 0);
    if (bits & kSideExcluded)
        give |= kMeetExcluded | (owned ? kMeetExcludedOwned : 0);
    if (owned && (bits & kSideClosedObjects))
        give |= kMeetClosedObjects;
    if (bits & kSideClosedUnowned)
        give |= owned ? kMeetClosedUnownedOwned : kMeetClosedUnowned;
    take |= owned ? kMeetExcluded | kMeetClosedObjects | kMeetClosedUnowned | kMeetRare : kMeetClosedUnownedOwned;
    if (set && (bits & kSideNoActor))
        give |= kMeetNoActor;
    if (set && (bits & kSideShield))
        take |= kMeetNoActor;
    if (set && !(bits & kSideSelfAllowed)) {
        take |= kMeetNoSelf;
        if (bits & kSideNoSelf)
            give |= kMeetNoSelf;
    }
    if (bits & kSideRare)
        give |= kMeetRare | (owned ? kMeetRareOwned : 0);
    return give | take << kTakeShift;
}

// The rules two sides' words meet in.
inline uint32_t Meeting(uint32_t wordX, uint32_t wordY)
{
    return (wordX & (wordY >> kTakeShift)) | (wordY & (wordX >> kTakeShift));
}

bool SetHas(const physBODY_SET* set, uint32_t flags) { return set && (set->GetRuntimeFlags() & flags) != 0; }

// The set's own bits.
uint32_t ObjectBits(const physBODY_SET* set)
{
    if (!set)
        return 0;
    const physRB_PARAMS& params = set->GetParams();
    const uint32_t flags = set->GetRuntimeFlags();
    uint32_t bits = kSideSet;
    bits |= (flags & physSET_WHITELIST) || set->CountListedNames() > 0 ? kSideNameList : 0;
    bits |= flags & physSET_NO_ACTOR_COLLISIONS ? kSideNoActor : 0;
    bits |= flags & physSET_SELF_COLLISIONS ? kSideSelfAllowed : 0;
    bits |= params.Has(physRB_SHIELD) ? kSideShield : 0;
    bits |= params.Has(physRB_NO_SELF_COLLISIONS) ? kSideNoSelf : 0;
    bits |= params.collisionClass.IsValid() ? kSideClass : 0;
    bits |= params.Has(physRB_NO_COLL_IF_BOTH_CONSTRAINED) ? kSideBothConstrained : 0;
    bits |= params.Has(physRB_ALWAYS_COLLIDE_VS_THROWN) ? kSideVsThrown : 0;
    return bits;
}

// The link's bytes with what its set and ragdoll add to the same rules.
uint32_t LinkBits(const physBODY_LINK* link, const physPAIR_SIDE_CACHE& part)
{
    const uint8_t flags = link->flags;
    const uint32_t setFlags = part.set ? part.set->GetRuntimeFlags() : 0;
    // An object whose ragdoll does not touch objects keeps all its bodies
    // off objects and unowned bodies.
    const bool ragKeepsOff = part.ragdoll && !(part.ragdoll->GetFlags() & physRAGDOLL_TOUCHES_OBJECTS);
    uint32_t bits = part.owner ? kSideOwned : 0;
    if (physTestBits(flags, physLINK_EXCLUDED) || (setFlags & physSET_NO_COLLISIONS))
        bits |= kSideExcluded;
    // Step 4 asks it of a link with an object only.
    if (part.owner &&
        (physTestBits(flags, physLINK_CLOSED_TO_UNOWNED) || (setFlags & physSET_CLOSED_TO_UNOWNED) || ragKeepsOff))
        bits |= kSideClosedUnowned;
    if (physTestBits(flags, physLINK_HELD) || !physTestBits(flags, physLINK_OBJECT_COLLISIONS) ||
        (setFlags & physSET_NO_OBJECT_COLLISIONS) || ragKeepsOff)
        bits |= kSideClosedObjects;
    if (physTestBits(flags, physLINK_THROWN))
        bits |= kSideThrown;
    if (physTestBits(link->state, physLINK_ACTOR_BODY))
        bits |= kSideActor;
    return bits;
}

// The key of an instance's owner: its entity, else itself.
const void* OwnerKey(const objINSTANCE* owner)
{
    if (!owner)
        return nullptr;
    const void* entity = owner->GetEntity();
    return entity ? entity : owner;
}

uint32_t WordOf(const physBODY_LINK* link);

// What the link and its object bring, looked up now.
void Fill(const physBODY_LINK* link, physPAIR_SIDE_CACHE& part)
{
    part.owner = link->GetOwner();
    part.set = part.owner ? physGetBodySet(part.owner) : nullptr;
    part.ragdoll = part.owner ? physGetRagdoll(part.owner) : nullptr;
    const physSYSTEM* system = physGetSystem();
    part.bits = ObjectBits(part.set) | LinkBits(link, part) | (system && system->HasLinkRule() ? kSideRuled : 0);
}

// A's set's name list against B.
[[gnu::noinline]] bool NameListDenies(const SIDE& a, const SIDE& b)
{
    if (!(a.Bits() & kSideNameList))
        return false;
    const bool whitelist = SetHas(a.part.set, physSET_WHITELIST);
    if (!b.Owner())
        return whitelist;
    const bool listed = a.part.set->IsNameListed(b.Owner()->GetName());
    return whitelist ? !listed : listed;
}

[[gnu::noinline]] bool ActorRuleAllows(const SIDE& a, const SIDE& b)
{
    const bool actorA = physTestBits(a.link->state, physLINK_ACTOR_BODY);
    const bool actorB = physTestBits(b.link->state, physLINK_ACTOR_BODY);
    if (!actorA && !actorB)
        return true;
    if (actorA && actorB)
        return false;
    const SIDE& act = actorA ? a : b;
    const SIDE& obj = actorA ? b : a;
    if (!act.Owner() || !obj.Owner())
        return !act.Owner();
    const physBODY_SET* set = obj.part.set;
    // Without a set only an open ragdoll window lets an actor touch the
    // object.
    if (!set)
        return obj.part.ragdoll && obj.part.ragdoll->IsCollisionWindowOpen();
    const physRB_PARAMS& params = set->GetParams();
    if ((obj.Bits() & kSideNoActor) || params.Has(physRB_NO_ANY_CAPSULE_COLLISION))
        return false;
    const bool hit =
        physTestBits(obj.link->flags, physLINK_HIT_BY_ACTOR) || set->IsAffected() ||
        (physTestBits(act.link->actorOptions, kActorOptionHeavy) && obj.link->weightClass == kHeavyWeightClass);
    const bool noObjects = physTestBits(act.link->actorOptions, kActorOptionNoObjects);
    if (act.link->contactMode == 1 && physTestBits(obj.link->actorOptions, kActorOptionSoft) && !hit && !noObjects &&
        !(obj.Bits() & kSideNoSelf))
        return true;
    const bool window = set->IsActorWindowOpen();
    if (act.link->contactMode == 1 || act.link->contactMode == 2)
        return window;
    if (window)
        return false;
    if (hit)
        return true;
    if (noObjects)
        return false;
    return physTestBits(obj.link->actorOptions, kActorOptionAllow);
}

// The rarer rules, for a pair the cheap ones let through, one of whose
// sides has a rare bit (and one an object).
[[gnu::noinline]] bool RareRulesAllow(const SIDE& x, const SIDE& y, const physPAIR_FACTS& facts)
{
    const uint32_t bitsX = x.Bits();
    const uint32_t bitsY = y.Bits();
    const uint32_t either = bitsX | bitsY;
    if (bitsX & bitsY & kSideSet) {
        // Two bodies of one set, each with a constraint (the set's bits are
        // the same on both sides).
        if ((x.part.set == y.part.set) & ((bitsX & kSideBothConstrained) != 0) & facts.bothConstrained)
            return false;
        if ((bitsX & bitsY & kSideClass) &&
            x.part.set->GetParams().collisionClass == y.part.set->GetParams().collisionClass)
            return false;
    }
    if ((either & kSideNameList) && (NameListDenies(x, y) || NameListDenies(y, x)))
        return false;
    if ((either & kSideActor) && !ActorRuleAllows(x, y))
        return false;
    // CanLinksCollide: the game's last word, asked of a system that has one.
    if (!(either & kSideRuled))
        return true;
    physSYSTEM* system = physGetSystem();
    return !system || system->CanLinksCollide(x.link, y.link);
}

// What the cheap rules say of a pair, both links present, from the two
// sides' rule words and owners' keys (read only when a rule asks them).
enum class CHEAP : uint8_t { DENIES, ALLOWS, ASKS_RARE };
[[gnu::always_inline]] inline CHEAP CheapRules(uint32_t wordX, uint32_t wordY, const void* const& ownerX,
                                               const void* const& ownerY)
{
    const uint32_t meeting = Meeting(wordX, wordY);
    if ((meeting & kMeetDenies) || ((meeting & kMeetNoSelf) && ownerX == ownerY))
        return CHEAP::DENIES;
    return meeting & kMeetAsks ? CHEAP::ASKS_RARE : CHEAP::ALLOWS;
}

// The pair decision from step 2 on: the cheap rules, then RARE (giving a
// SIDE pair's RareRulesAllow) when they ask it. Each rule only denies.
template <class RARE>
[[gnu::always_inline]] inline bool RulesAllow(uint32_t wordX, uint32_t wordY, const void* const& ownerX,
                                              const void* const& ownerY, RARE rare)
{
    const CHEAP cheap = CheapRules(wordX, wordY, ownerX, ownerY);
    return cheap == CHEAP::ALLOWS || (cheap == CHEAP::ASKS_RARE && rare());
}

// The pair decision of two links looked up now.
bool FilledMayCollide(const physBODY_LINK* a, const physBODY_LINK* b, const physPAIR_FACTS& facts)
{
    physPAIR_SIDE_CACHE partA;
    physPAIR_SIDE_CACHE partB;
    Fill(a, partA);
    Fill(b, partB);
    return RulesAllow(RuleWord(partA.bits), RuleWord(partB.bits), OwnerKey(partA.owner), OwnerKey(partB.owner), [&] {
        return RareRulesAllow(SIDE{a, partA}, SIDE{b, partB}, facts);
    });
}

const physBODY_LINK* BodyLinkOf(const btRigidBody* body)
{
    return body ? static_cast<const physBODY_LINK*>(body->getUserPointer()) : nullptr;
}

uint32_t WordOf(const physBODY_LINK* link)
{
    if (!link || link->kind != 0 || !link->back)
        return 0;
    return static_cast<const physRIGID_OBJECT*>(link->back)->GetFilterInfo();
}

uint32_t LayerBit(int32_t layer) { return uint32_t(1) << (layer & (kLayerCount - 1)); }

}   // namespace

bool physLinksMayCollide(const physBODY_LINK* a, const physBODY_LINK* b, const physPAIR_FACTS& facts)
{
    if (facts.joined)
        return false;
    if (!a || !b)
        return true;
    return FilledMayCollide(a, b, facts);
}

physCOLLISION_LAYERS::physCOLLISION_LAYERS()
{
    for (uint32_t& row : m_rows)
        row = ~uint32_t(0);
}

void physCOLLISION_LAYERS::Enable(uint32_t layersA, uint32_t layersB)
{
    // The pair tables' decisions read the layers.
    physPairRulesChanged();
    for (int32_t i = 0; i < kLayerCount; ++i) {
        if (layersA & LayerBit(i))
            m_rows[i] |= layersB;
        if (layersB & LayerBit(i))
            m_rows[i] |= layersA;
    }
}

void physCOLLISION_LAYERS::Disable(uint32_t layersA, uint32_t layersB)
{
    physPairRulesChanged();
    for (int32_t i = 0; i < kLayerCount; ++i) {
        if (layersA & LayerBit(i))
            m_rows[i] &= ~layersB;
        if (layersB & LayerBit(i))
            m_rows[i] &= ~layersA;
    }
}

bool physCOLLISION_LAYERS::AreEnabled(int32_t layerA, int32_t layerB) const
{
    return (m_rows[layerA & (kLayerCount - 1)] & LayerBit(layerB)) != 0;
}

bool physCOLLISION_LAYERS::Allows(uint32_t wordA, uint32_t wordB) const
{
    if (!AreEnabled(int32_t(wordA & 31), int32_t(wordB & 31)))
        return false;
    const uint32_t groupA = wordA >> 16;
    if (groupA == 0 || groupA != wordB >> 16)
        return true;
    const uint32_t idA = (wordA >> 5) & 31;
    const uint32_t idB = (wordB >> 5) & 31;
    return idA != ((wordB >> 10) & 31) && idB != ((wordA >> 10) & 31);
}

uint32_t physFilterWord(int32_t layer, int32_t systemGroup, int32_t subSystemId, int32_t subSystemDontCollide)
{
    return (uint32_t(layer) & 31) | ((uint32_t(subSystemId) & 31) << 5) |
           ((uint32_t(subSystemDontCollide) & 31) << 10) | ((uint32_t(systemGroup) & 0xFFFF) << 16);
}

namespace {

// The test of two collision objects other than two rigid bodies of the
// world with links and slots: everything looked up now.
[[gnu::noinline]] bool LookedUpMayCollide(const physCOLLISION_LAYERS& layers, const btCollisionObject* a,
                                          const btCollisionObject* b, const physPAIR_FACTS& facts)
{
    const physBODY_LINK* linkA = BodyLinkOf(a ? btRigidBody::upcast(a) : nullptr);
    const physBODY_LINK* linkB = BodyLinkOf(b ? btRigidBody::upcast(b) : nullptr);
    if (linkA && linkB && !FilledMayCollide(linkA, linkB, facts))
        return false;
    return layers.Allows(WordOf(linkA), WordOf(linkB));
}

}   // namespace

// Most pairs are decided by the two proxies' places; the rest by the
// whole test.
bool physPAIR_TABLE::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const { return Decide(a, b); }

// Bullet's own add, whose test of the pair is this cache's (in line, the
// class being final), then its hashed insert.
btBroadphasePair* physPAIR_CACHE::addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b)
{
    return btHashedOverlappingPairCache::addOverlappingPair(a, b);
}

bool physPAIR_TABLE::Ask(const btBroadphaseProxy* a, const btBroadphaseProxy* b) const
{
    // The same decision as the caller's, or ASK if the rules changed since
    // (the whole test is right for any pair).
    // Without the filter (before it is set or after it is gone) the groups
    // the bodies joined with decide, as Bullet's own test would.
    if (!m_filter) {
        int groupA = 0, maskA = 0, groupB = 0, maskB = 0;
        return GivenGroups(static_cast<const btCollisionObject*>(a->m_clientObject), groupA, maskA) &&
               GivenGroups(static_cast<const btCollisionObject*>(b->m_clientObject), groupB, maskB) &&
               (groupA & maskB) && (groupB & maskA);
    }
    if (Quick(a, b) == ALLOW_UNJOINED)
        return !m_filter->Joined(static_cast<const btCollisionObject*>(a->m_clientObject),
                                 static_cast<const btCollisionObject*>(b->m_clientObject));
    return m_filter->ProxiesMayCollide(a, b);
}

physPAIR_FILTER::physPAIR_FILTER(btDiscreteDynamicsWorld* world, const physJOINT_INDEX* joints, physPAIR_TABLE* table)
    : m_world(world), m_joints(joints), m_table(table)
{
    m_table->UseFilter(this, &m_layers);
    m_world->getPairCache()->setOverlapFilterCallback(m_table);
}

physPAIR_FILTER::~physPAIR_FILTER()
{
    m_table->UseFilter(nullptr, nullptr);
    if (m_world->getPairCache()->getOverlapFilterCallback() == m_table)
        m_world->getPairCache()->setOverlapFilterCallback(nullptr);
}

[[gnu::noinline]] bool physPAIR_FILTER::ProxiesMayCollide(const btBroadphaseProxy* a, const btBroadphaseProxy* b) const
{
    // The table's entries filled for what the rules read now, so that the
    // pairs after this one are decided by Quick again.
    m_table->Refresh();
    const auto* x = static_cast<const btCollisionObject*>(a->m_clientObject);
    const auto* y = static_cast<const btCollisionObject*>(b->m_clientObject);
    int groupA = 0, maskA = 0, groupB = 0, maskB = 0;
    if (!GivenGroups(x, groupA, maskA) || !GivenGroups(y, groupB, maskB) || !(groupA & maskB) || !(groupB & maskA))
        return false;
    return MayCollide(static_cast<const btCollisionObject*>(a->m_clientObject),
                      static_cast<const btCollisionObject*>(b->m_clientObject));
}

bool physPAIR_FILTER::GivenGroups(const btCollisionObject* body, int& group, int& mask) const
{
    if (!body)
        return false;
    // A body without an entry is not this world's: its proxy's fields hold
    // places here, not groups, so there is nothing to answer with.
    return m_table->GivenGroups(body, group, mask);
}

bool physPAIR_FILTER::Joined(const btCollisionObject* a, const btCollisionObject* b) const
{
    return (a->getUserIndex3() | b->getUserIndex3()) >= 0 && m_joints->Facts(a, b).joined;
}

bool physPAIR_FILTER::MayCollide(const btCollisionObject* a, const btCollisionObject* b) const
{
    if (!a || !b)
        return LookedUpMayCollide(m_layers, a, b, physPAIR_FACTS{});
    // Only bodies with a slot in the index (both of them) can be joined.
    physPAIR_FACTS facts;
    if ((a->getUserIndex3() | b->getUserIndex3()) >= 0) {
        facts = m_joints->Facts(a, b);
        if (facts.joined)
            return false;
    }
    // Two rigid bodies of the world with links: their entries.
    const physPAIR_TABLE::HOT* x = m_table->Find(a);
    const physPAIR_TABLE::HOT* y = x ? m_table->Find(b) : nullptr;
    if (!y)
        return LookedUpMayCollide(m_layers, a, b, facts);
    if (!RulesAllow(x->rules & ~kJointsWord, y->rules & ~kJointsWord, x->ownerKey, y->ownerKey, [&] {
            return RareRulesAllow(SIDE{x->link, m_table->Side(x)}, SIDE{y->link, m_table->Side(y)}, facts);
        }))
        return false;
    return m_layers.Allows(m_table->Word(x), m_table->Word(y));
}

const physPAIR_TABLE::HOT* physPAIR_TABLE::Find(const btCollisionObject* body)
{
    Refresh();
    const size_t slot = unsigned(body->getUserIndex());
    if (slot >= m_hot.size())
        return nullptr;
    const auto* link = static_cast<const physBODY_LINK*>(body->getUserPointer());
    if (m_sides[slot].body != body || !m_sides[slot].rigid || !link)
        return nullptr;
    if (!Filled(body))
        Refill(slot, link);
    return &m_hot[slot];
}

void physPAIR_TABLE::Refresh()
{
    if (!IsCurrent())
        Renew();
    if (m_limit.load(std::memory_order_relaxed) == 0)
        physGiveBackPairLimit(&m_limit, kOpen, m_generation);
}

physPAIR_TABLE::physPAIR_TABLE() : m_hot(1), m_sides(1)
{
    m_decisions.fill(ASK);
    physWatchPairLimit(&m_limit);
}

physPAIR_TABLE::~physPAIR_TABLE() { physUnwatchPairLimit(&m_limit); }

void physPAIR_TABLE::UseFilter(const physPAIR_FILTER* filter, const physCOLLISION_LAYERS* layers)
{
    m_filter = filter;
    m_layers = layers;
    // Every entry is filled again with its kind.
    m_generation = 0;
    m_limit.store(0, std::memory_order_relaxed);
}

uint32_t physPAIR_TABLE::KindOf(const KIND& words)
{
    if (!m_layers)
        return 0;
    for (size_t k = 0; k < m_kinds.size(); ++k)
        if (m_kinds[k] == words)
            return uint32_t(k + 1);
    if (m_kinds.size() + 1 >= kKinds)
        return 0;
    m_kinds.push_back(words);
    const uint32_t kind = uint32_t(m_kinds.size());
    // What Bullet's group and mask test, the cheap rules then the layers
    // say of X then Y, read as the broad phase and the pair decision read
    // them, for one owner or two.
    const auto decide = [this](const KIND& x, const KIND& y, bool sameOwner) -> uint8_t {
        if (!(x.group & y.mask) || !(y.group & x.mask))
            return DENY;
        const uint32_t meeting = Meeting(x.rules, y.rules);
        if ((meeting & kMeetDenies) || (sameOwner && (meeting & kMeetNoSelf)))
            return DENY;
        if (meeting & kMeetAsks & ~kMeetJoints)
            return ASK;
        if (!m_layers->Allows(x.word, y.word))
            return DENY;
        // Two bodies that both have constraints: the pair decision only adds
        // whether one joins them.
        return meeting & kMeetJoints ? ALLOW_UNJOINED : ALLOW;
    };
    for (uint32_t other = 1; other <= kind; ++other) {
        for (uint32_t owners = 0; owners < 2; ++owners) {
            m_decisions[kOpen + (kind * kKinds + other) * 2 + owners] = decide(words, m_kinds[other - 1], owners == 0);
            m_decisions[kOpen + (other * kKinds + kind) * 2 + owners] = decide(m_kinds[other - 1], words, owners == 0);
        }
    }
    return kind;
}

void physPAIR_TABLE::Join(btCollisionObject* body, int group, int mask)
{
    Leave(body);
    size_t slot = m_hot.size();
    if (!m_free.empty()) {
        slot = size_t(m_free.back());
        m_free.pop_back();
    } else {
        m_hot.emplace_back();
        m_sides.emplace_back();
    }
    m_hot[slot] = HOT{};
    m_sides[slot] = COLD{};
    m_sides[slot].body = body;
    m_sides[slot].group = group;
    m_sides[slot].mask = mask;
    // Only rigid bodies carry links.
    m_sides[slot].rigid = btRigidBody::upcast(body) != nullptr;
    body->setUserIndex(int(slot));
}

bool physPAIR_TABLE::GivenGroups(const btCollisionObject* body, int& group, int& mask) const
{
    const size_t slot = unsigned(body->getUserIndex());
    if (slot >= m_sides.size() || m_sides[slot].body != body)
        return false;
    group = m_sides[slot].group;
    mask = m_sides[slot].mask;
    return true;
}

void physPAIR_TABLE::Bind(btCollisionObject* body)
{
    const int slot = body->getUserIndex();
    if (slot < 0 || size_t(slot) >= m_hot.size() || m_sides[size_t(slot)].body != body)
        return;
    m_sides[size_t(slot)].bound = body->getBroadphaseHandle() != nullptr;
    SetPlace(size_t(slot));
}

void physPAIR_TABLE::Unbind(btCollisionObject* body)
{
    const int slot = body->getUserIndex();
    if (slot < 0 || size_t(slot) >= m_hot.size() || m_sides[size_t(slot)].body != body)
        return;
    if (btBroadphaseProxy* proxy = body->getBroadphaseHandle()) {
        proxy->m_collisionFilterGroup = int(kTag);
        proxy->m_collisionFilterMask = int(kTag);
    }
    m_sides[size_t(slot)].bound = false;
}

uint32_t physPAIR_TABLE::OwnerNumber(const void* ownerKey)
{
    if (!ownerKey)
        return 0;
    // A new owner takes the next number (the size before it joins).
    const uint32_t next = uint32_t(m_owners.size() + 1);
    return m_owners.try_emplace(ownerKey, next).first->second;
}

// The slot's place by its proxy's id, when it has one: its kind with its
// owner's number once filled, else kind 0 (the whole test).
void physPAIR_TABLE::SetPlace(size_t slot)
{
    const COLD& cold = m_sides[slot];
    btBroadphaseProxy* proxy = cold.bound ? cold.body->getBroadphaseHandle() : nullptr;
    if (!proxy)
        return;
    proxy->m_collisionFilterGroup = int(kTag);
    proxy->m_collisionFilterMask = int(kTag);
    const HOT& hot = m_hot[slot];
    if (!hot.body)
        return;
    const uint32_t kind = KindOf(KIND{hot.rules, cold.word, cold.group, cold.mask});
    const uint32_t number = OwnerNumber(hot.ownerKey);
    // Owners beyond the place's bits take the whole test.
    if (kind == 0 || number > kMaxOwners)
        return;
    proxy->m_collisionFilterGroup = int(kTag | (kind * kKinds) << kKindShift | number << 1);
    proxy->m_collisionFilterMask = int(kTag | kind << kKindShift | number << 1);
}

void physPAIR_TABLE::JointsChanged(const btCollisionObject* body)
{
    const size_t slot = unsigned(body->getUserIndex());
    if (slot >= m_hot.size() || m_sides[slot].body != body || !m_hot[slot].body)
        return;
    HOT& hot = m_hot[slot];
    hot.rules = (hot.rules & ~kJointsWord) | (body->getUserIndex3() >= 0 ? kJointsWord : 0);
    SetPlace(slot);
}

void physPAIR_TABLE::Leave(btCollisionObject* body)
{
    const int slot = body->getUserIndex();
    if (slot < 0 || size_t(slot) >= m_hot.size() || m_sides[size_t(slot)].body != body)
        return;
    m_hot[size_t(slot)] = HOT{};
    m_sides[size_t(slot)] = COLD{};
    m_free.push_back(slot);
    body->setUserIndex(-1);
}

// Every entry filled again at its next look.
void physPAIR_TABLE::Renew()
{
    // Kind 0 asks the whole test (of an entry not filled too).
    for (size_t slot = 0; slot < m_hot.size(); ++slot) {
        m_hot[slot].body = nullptr;
        if (m_sides[slot].body)
            SetPlace(slot);
    }
    m_kinds.clear();
    m_owners.clear();
    m_generation = physPairRulesGeneration();
}

void physPAIR_TABLE::Refill(size_t slot, const physBODY_LINK* link)
{
    HOT& hot = m_hot[slot];
    COLD& cold = m_sides[slot];
    Fill(link, cold.side);
    hot.body = cold.body;
    hot.link = link;
    hot.ownerKey = OwnerKey(cold.side.owner);
    hot.rules = RuleWord(cold.side.bits) | (cold.body->getUserIndex3() >= 0 ? kJointsWord : 0);
    cold.word = WordOf(link);
    SetPlace(slot);
}

const physJOINT_INDEX::RECORD* physJOINT_INDEX::Find(const btCollisionObject* body) const
{
    const int slot = body->getUserIndex3();
    if (slot < 0 || size_t(slot) >= m_records.size() || m_records[size_t(slot)].body != body)
        return nullptr;
    return &m_records[size_t(slot)];
}

void physJOINT_INDEX::Added(btTypedConstraint* constraint)
{
    if (constraint->getConstraintType() == CONTACT_CONSTRAINT_TYPE)
        return;
    btRigidBody* ends[2] = {&constraint->getRigidBodyA(), &constraint->getRigidBodyB()};
    for (btRigidBody* body : ends) {
        if (body == &btTypedConstraint::getFixedBody())
            continue;
        const RECORD* known = Find(body);
        size_t slot = known ? size_t(known - m_records.data()) : m_records.size();
        if (!known) {
            if (!m_free.empty()) {
                slot = size_t(m_free.back());
                m_free.pop_back();
            } else {
                m_records.emplace_back();
            }
            m_records[slot].body = body;
            body->setUserIndex3(int(slot));
        }
        m_records[slot].joints.push_back(constraint);
    }
}

void physJOINT_INDEX::Removed(btTypedConstraint* constraint)
{
    btRigidBody* ends[2] = {&constraint->getRigidBodyA(), &constraint->getRigidBodyB()};
    for (btRigidBody* body : ends) {
        const RECORD* known = Find(body);
        if (!known)
            continue;
        RECORD& record = m_records[size_t(known - m_records.data())];
        for (size_t i = 0; i < record.joints.size(); ++i) {
            if (record.joints[i] == constraint) {
                record.joints.erase(record.joints.begin() + ptrdiff_t(i));
                break;
            }
        }
        if (record.joints.empty()) {
            m_free.push_back(body->getUserIndex3());
            record.body = nullptr;
            body->setUserIndex3(-1);
        }
    }
}

physPAIR_FACTS physJOINT_INDEX::Facts(const btCollisionObject* a, const btCollisionObject* b) const
{
    physPAIR_FACTS facts;
    const RECORD* ra = Find(a);
    const RECORD* rb = ra ? Find(b) : nullptr;
    if (!rb)
        return facts;
    facts.bothConstrained = true;
    for (const btTypedConstraint* joint : ra->joints)
        facts.joined = facts.joined || &joint->getRigidBodyA() == b || &joint->getRigidBodyB() == b;
    return facts;
}
