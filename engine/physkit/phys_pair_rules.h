// Which pairs of bodies may touch: the engine's pair decision over the two
// bodies' links, their objects, body sets and the constraints between
// them, then the 32-layer filter over each body's filter word.
//
// A filter word packs the body's layer (bits 0-4), its sub-system id (bits
// 5-9), the sub-system id it never touches (bits 10-14) and its system
// group (bits 16-31). Two bodies collide when their layers are enabled with
// each other and, within one non-zero system group, neither names the
// other's sub-system id as the one it never touches.
//
// physPAIR_FILTER is the filter of one kit world: every candidate pair of
// its broad phase takes Bullet's group and mask test (of the groups and
// masks the bodies were given), then the pair decision, then the layers.
// The world makes it with itself, its constraint index (physJOINT_INDEX)
// and its pair table (physPAIR_TABLE), which the world keeps as
// constraints and bodies come and go, so that a pair's constraint facts
// are two looks at its bodies and what the rules read of each body one
// entry of a packed array. The table answers the broad phase itself: the
// world's pair cache (physPAIR_CACHE) asks it in line for each new pair,
// and a pair of two bodies whose entries are filled, not both with a
// constraint, that the cheap rules decide is taken from the two proxies'
// group and mask fields (which hold the table's places) and one look at
// the table's decisions. Main thread only (a change of the rules may come
// from any thread).
#pragma once

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/phys/phys_pair_watch.h"

class btDiscreteDynamicsWorld;
class btTypedConstraint;
class physBODY_LINK;
class physCOLLISION_LAYERS;
class physPAIR_FILTER;

// What the pair decision knows of the two kit bodies themselves.
struct physPAIR_FACTS {
    // A constraint in the world, other than a contact, joins the two.
    bool joined = false;
    // Each of the two has such a constraint (to any body).
    bool bothConstrained = false;
};

// The engine pair decision on two links (either may be null); the
// physics system's CanLinksCollide hook has the last word. Each link's
// object is looked up afresh (the filter keeps what it found).
bool physLinksMayCollide(const physBODY_LINK* a, const physBODY_LINK* b, const physPAIR_FACTS& facts);

// The constraints of one world other than contacts, by body. A body with
// such a constraint keeps the slot of its record in Bullet's user index 3
// (checked against the body at every look, so a stale slot finds nothing);
// the world's fixed body has none.
class physJOINT_INDEX {
public:
    physJOINT_INDEX() = default;
    physJOINT_INDEX(const physJOINT_INDEX&) = delete;
    physJOINT_INDEX& operator=(const physJOINT_INDEX&) = delete;

    // The world took the constraint in, or let it go (one entry of it).
    void Added(btTypedConstraint* constraint);
    void Removed(btTypedConstraint* constraint);
    // The facts of two bodies.
    physPAIR_FACTS Facts(const btCollisionObject* a, const btCollisionObject* b) const;

private:
    struct RECORD {
        const btCollisionObject* body = nullptr;
        std::vector<const btTypedConstraint*> joints;
    };
    const RECORD* Find(const btCollisionObject* body) const;

    std::vector<RECORD> m_records;
    std::vector<int> m_free;
};

// What the pair filter keeps of each body of its world, by the body's slot
// (its Bullet user index, given as the body joins the world and taken back
// as it leaves). What the rules read of every pair lies packed in one
// array (HOT, two bodies to a cache line); what only the rarer rules read
// of the body's object (physPAIR_SIDE_CACHE, phys_pair_watch.h) in another.
// Once the rules' generation moves on, which every change of what the
// entries hold starts, each entry is filled again at its next look.
//
// Entries with the same rule word and filter word that were given the same
// Bullet group and mask are of one kind (up to kKinds - 1 of them in a
// generation; kind 0 is every entry beyond those): the table keeps what
// Bullet's group and mask test, the cheap rules and the layers say of each
// two kinds (a decision for bodies of one owner and one for bodies of
// two), worked out as a kind first appears. A filled entry's kind and its
// owner's number in the generation are its place, which the table writes
// into its body's broad-phase proxy (its group field as the pair's first
// proxy, its mask field as the second): Quick decides most pairs from the
// two proxies alone and one look at the decisions. The group and mask a
// body joins the world with are kept in its entry (GivenGroups) and read
// by the whole test; a body takes others by leaving the world and joining
// it again (as Bullet's own pair cache expects).
//
// Every place holds kTag's two bits, in the group and in the mask, so that
// Bullet's own group and mask tests of the proxies (continuous collision,
// ray and contact callbacks with their default filters) always pass and
// the decision is the pair cache's; continuous collision asks the pair
// cache because the table stays installed as the overlap filter callback.
//
// Quick checks no entry against what it was filled from: each change of
// what an entry holds sets the entry's place again, and each change of the
// rules drops Quick's limit to 0 at once (physWatchPairLimit) until the
// entries are filled again.
class physPAIR_TABLE final : public btOverlapFilterCallback {
public:
    static constexpr uint32_t kKinds = 32;
    // A decision: DENY, ALLOW, ASK (the whole test), or ALLOW_UNJOINED
    // (two bodies with constraints: allowed unless one joins them).
    enum : uint8_t { DENY = 0, ALLOW = 1, ASK = 2, ALLOW_UNJOINED = 3 };
    // A place holds its proxy's kind above its owner's number (from 1; 0
    // for none) shifted past bit 0: in the group field (the pair's first
    // proxy) the kind times kKinds, in the mask field (the second) the kind
    // itself; both with kTag, which the two fields' XOR clears. A proxy
    // without a filled entry holds kTag alone (kind 0). The bit between the
    // owners and the kinds stays 0: the owners' numbers told apart carry
    // into it (Quick).
    static constexpr int kKindShift = 20;
    static constexpr uint32_t kTag = 0x80000001u;
    static constexpr uint32_t kOwnerBits = ((uint32_t(1) << (kKindShift - 1)) - 1) & ~uint32_t(1);
    static constexpr uint32_t kMaxOwners = kOwnerBits >> 1;
    struct HOT {
        // The body the entry is filled for; null until it is filled.
        const btCollisionObject* body = nullptr;
        // The link it was filled from.
        const physBODY_LINK* link = nullptr;
        const void* ownerKey = nullptr;
        // The cheap rules' word of the side (phys_pair_rules.cpp), with a
        // rule asked of two bodies that both have constraints.
        uint32_t rules = 0;
    };

    physPAIR_TABLE();
    ~physPAIR_TABLE() override;
    physPAIR_TABLE(const physPAIR_TABLE&) = delete;
    physPAIR_TABLE& operator=(const physPAIR_TABLE&) = delete;

    // The body joined the world with Bullet's GROUP and MASK, or left it
    // (nothing for one without a slot). Every collision object takes a
    // slot; only rigid bodies with links have their entries filled.
    void Join(btCollisionObject* body, int group, int mask);
    void Leave(btCollisionObject* body);
    // The body has its broad-phase proxy now (after Join), or a new one (the
    // world made it again): its place is written into the proxy. A body
    // joins the world with kTag as its proxy's group and mask, so that the
    // pairs the broad phase finds as it makes the proxy take the whole test.
    void Bind(btCollisionObject* body);
    // The world is about to make the body's proxy again: its fields hold
    // kTag (the new proxy's pairs take the whole test, as it takes the old
    // fields) and no place is written into it until Bind (the body keeps
    // the old proxy's address while the new one is made).
    void Unbind(btCollisionObject* body);
    // The group and mask the body joined the world with (its proxy's fields
    // hold its place); false for a body without a slot.
    bool GivenGroups(const btCollisionObject* body, int& group, int& mask) const;
    // The body's constraints in the world came or went: its entry follows
    // whether it has any (Bullet's user index 3, physJOINT_INDEX).
    void JointsChanged(const btCollisionObject* body);
    // The body's entry, filled for the rules' current generation; null for
    // a body without a slot or a link.
    const HOT* Find(const btCollisionObject* body);
    // The entries made current for the rules' generation and Quick's limit
    // given back: the whole test's first step.
    void Refresh();
    // The filter the table answers the broad phase for (its pairs Quick
    // leaves take the filter's whole test) and the layers the decisions
    // read, set as the filter is made; a change of them starts a new
    // generation.
    void UseFilter(const physPAIR_FILTER* filter, const physCOLLISION_LAYERS* layers);
    // The question of every candidate pair of the world's broad phase:
    // Quick, else the filter's whole test (Bullet's group and mask test
    // first). The pair cache asks it in line; the filter also installs the
    // table as the world's callback, which gives the same answer.
    bool Decide(const btBroadphaseProxy* a, const btBroadphaseProxy* b) const
    {
        const uint8_t decision = Quick(a, b);
        if (decision > ALLOW) [[unlikely]]
            return Ask(a, b);
        // DENY or ALLOW: false or true as they stand.
        return decision == ALLOW;
    }
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
    // The rest of an entry Find gave.
    const physPAIR_SIDE_CACHE& Side(const HOT* hot) const { return m_sides[size_t(hot - m_hot.data())].side; }
    // The filter word of an entry Find gave.
    uint32_t Word(const HOT* hot) const { return m_sides[size_t(hot - m_hot.data())].word; }

    // The entries are of the rules' current generation (else Find fills
    // them again).
    bool IsCurrent() const { return physPairRulesGeneration() == m_generation; }
    // The body's entry as it stands, when it is filled for the body's link;
    // null otherwise (Find fills it). Of the current generation only while
    // IsCurrent.
    const HOT* Filled(const btCollisionObject* body) const
    {
        // A negative index too is out of range as an unsigned one.
        const size_t slot = unsigned(body->getUserIndex());
        if (slot >= m_hot.size())
            return nullptr;
        const HOT& hot = m_hot[slot];
        return ((hot.body == body) & (hot.link == body->getUserPointer())) ? &hot : nullptr;
    }

    // The pair decision of two proxies of the world from their places:
    // ALLOW or DENY, ALLOW_UNJOINED, or ASK when it takes the whole test (a
    // place not set, the rules changed since the entries were filled, a
    // kind the rarer rules ask). A place is of the link its body had when
    // it was filled: a body takes its link before it joins the world (or
    // joins again after).
    uint8_t Quick(const btBroadphaseProxy* a, const btBroadphaseProxy* b) const
    {
        // The two kinds side by side above the owners' numbers told apart
        // (0 for one owner), which carry into the bit below the kinds unless
        // they are 0: the decision's index, two owners after one, in the
        // half of the decisions the limit opens (the first, all ASK, while
        // the rules changed since the entries were filled).
        const uint32_t meeting = uint32_t(a->m_collisionFilterGroup) ^ uint32_t(b->m_collisionFilterMask);
        return m_decisions[((meeting + kOwnerBits) >> (kKindShift - 1)) + m_limit.load(std::memory_order_relaxed)];
    }

private:
    struct COLD {
        // The body given the slot (its proxy takes the place).
        btCollisionObject* body = nullptr;
        physPAIR_SIDE_CACHE side;
        // The filter word.
        uint32_t word = 0;
        // The group and mask the body joined the world with.
        int group = 0;
        int mask = 0;
        // Its entry is filled (a rigid body).
        bool rigid = false;
        // Its proxy is the one Bind saw (SetPlace writes into it).
        bool bound = false;
    };
    // The words a kind stands for.
    struct KIND {
        uint32_t rules = 0;
        uint32_t word = 0;
        int group = 0;
        int mask = 0;
        bool operator==(const KIND&) const = default;
    };
    // The pair Quick leaves (out of Quick's way): Quick's decision asked
    // again, so that the caller passes it nothing.
    [[gnu::noinline]] bool Ask(const btBroadphaseProxy* a, const btBroadphaseProxy* b) const;
    void Renew();
    [[gnu::noinline]] void Refill(size_t slot, const physBODY_LINK* link);
    // The kind of an entry, added with its decisions when it is new.
    uint32_t KindOf(const KIND& words);
    // The slot's place written into its body's proxy (kTag alone for an
    // entry not filled).
    void SetPlace(size_t slot);
    uint32_t OwnerNumber(const void* ownerKey);

    // What Quick reads beside the two proxies: its limit (kOpen, or 0
    // while the rules changed since the entries were filled) and the
    // decisions: kOpen of them ASK, then those of kinds by kinds, one owner
    // then two (row and column 0 ASK). Any two fields index within a half
    // (the 13 bits above the owners'), so those beyond the kinds' are ASK
    // too.
    static constexpr size_t kOpen = size_t(1) << (33 - kKindShift);
    std::atomic<uint64_t> m_limit{0};
    std::array<uint8_t, 2 * kOpen> m_decisions;
    uint32_t m_generation = 0;
    // By slot; slot 0 is never given (its entry is never filled).
    std::vector<HOT> m_hot;
    // Kinds 1 on.
    std::vector<KIND> m_kinds;
    // The owners' numbers of the generation (from 1).
    std::unordered_map<const void*, uint32_t> m_owners;
    const physCOLLISION_LAYERS* m_layers = nullptr;
    const physPAIR_FILTER* m_filter = nullptr;
    std::vector<COLD> m_sides;
    std::vector<int> m_free;
};

// The world's pair cache: Bullet's hashed pair cache whose test of each new
// pair is the table's Decide, asked in line (Bullet's own cache calls the
// filter callback for every pair once one is installed).
class physPAIR_CACHE final : public btHashedOverlappingPairCache {
public:
    explicit physPAIR_CACHE(const physPAIR_TABLE* table) : m_table(table) {}
    bool needsBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override
    {
        return m_table->Decide(a, b);
    }
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override;

private:
    const physPAIR_TABLE* m_table;
};

// The 32 x 32 layer matrix; every pair enabled at construction.
class physCOLLISION_LAYERS {
public:
    physCOLLISION_LAYERS();
    // Every layer of the bits in A with every layer of those in B, both
    // ways.
    void Enable(uint32_t layersA, uint32_t layersB);
    void Disable(uint32_t layersA, uint32_t layersB);
    bool AreEnabled(int32_t layerA, int32_t layerB) const;
    // The filter words' test (above).
    bool Allows(uint32_t wordA, uint32_t wordB) const;

private:
    uint32_t m_rows[32];
};

// A filter word from its parts (each masked to its width).
uint32_t physFilterWord(int32_t layer, int32_t systemGroup, int32_t subSystemId, int32_t subSystemDontCollide);

class physPAIR_FILTER {
public:
    // Installs itself as the world's overlap filter; the index and the
    // table are the world's (borrowed).
    physPAIR_FILTER(btDiscreteDynamicsWorld* world, const physJOINT_INDEX* joints, physPAIR_TABLE* table);
    ~physPAIR_FILTER();
    physPAIR_FILTER(const physPAIR_FILTER&) = delete;
    physPAIR_FILTER& operator=(const physPAIR_FILTER&) = delete;

    physCOLLISION_LAYERS& GetLayers() { return m_layers; }
    // The whole test for two collision objects of the world.
    bool MayCollide(const btCollisionObject* a, const btCollisionObject* b) const;
    // The whole test of two proxies of the world's broad phase: Bullet's
    // group and mask test of the groups and masks their bodies were given,
    // then MayCollide of their bodies.
    bool ProxiesMayCollide(const btBroadphaseProxy* a, const btBroadphaseProxy* b) const;
    // A constraint in the world, other than a contact, joins the two.
    bool Joined(const btCollisionObject* a, const btCollisionObject* b) const;
    // The group and mask the body joined the world with (its proxy's fields
    // hold the table's place); false for a body without a slot.
    bool GivenGroups(const btCollisionObject* body, int& group, int& mask) const;

private:
    btDiscreteDynamicsWorld* m_world;
    const physJOINT_INDEX* m_joints;
    physPAIR_TABLE* m_table;
    physCOLLISION_LAYERS m_layers;
};
