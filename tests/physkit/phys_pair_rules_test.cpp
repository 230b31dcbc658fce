// Which body pairs may touch: the pair decision over links, objects and
// their body sets, the layer matrix over filter words, the filter of a
// kit world with constraints between its bodies, and the world border.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_pair_rules.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_world.h"
#include "engine/physkit/phys_world_border.h"

namespace {

// What the world's pair cache says of two bodies as its broad phase adds
// their pair (from their proxies: the table's places and their kinds'
// decisions; continuous collision asks the same cache).
bool BroadPhaseAllows(btDiscreteDynamicsWorld* world, btCollisionObject* a, btCollisionObject* b)
{
    return world->getPairCache()->needsBroadphaseCollision(a->getBroadphaseHandle(), b->getBroadphaseHandle());
}

// The game's last word, answered by the test.
class PAIR_RULE_SYSTEM : public physSYSTEM {
public:
    PAIR_RULE_SYSTEM() { UseLinkRule(true); }
    bool CanLinksCollide(const physBODY_LINK*, const physBODY_LINK*) override { return answer; }
    using physSYSTEM::UseLinkRule;
    bool answer = true;
};

// A ragdoll of no bones, for the flags and window the rules read.
class RAGDOLL final : public physRAGDOLL_BASE {
public:
    using physRAGDOLL_BASE::physRAGDOLL_BASE;
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return nullptr; }
    void SetJointFriction(float) override {}
    void SetBonesFriction(float) override {}
    void KeepOffObjects() { m_flags &= uint8_t(~physRAGDOLL_TOUCHES_OBJECTS); }
};

// The bodies of one case: two of the object "crate", one of "lamp", one
// without an object; the two objects' sets and settings; a ragdoll for
// each object, given to it by the case.
struct CTX {
    physBODY_LINK& crate;
    physBODY_LINK& crate2;
    physBODY_LINK& lamp;
    physBODY_LINK& loose;
    physBODY_SET& crateSet;
    physBODY_SET& lampSet;
    physRB_PARAMS crateParams;
    physRB_PARAMS lampParams;
    physPAIR_FACTS facts;
    RAGDOLL& crateRagdoll;
    RAGDOLL& lampRagdoll;
    bool lampWithoutSet = false;
};

class PhysPairRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_crate = m_scene.CreateInstance(nullptr, nullptr);
        m_crate->SetName("crate");
        m_lamp = m_scene.CreateInstance(nullptr, nullptr);
        m_lamp->SetName("lamp");
    }
    void TearDown() override
    {
        physAttachBodySet(m_crate, nullptr);
        physAttachBodySet(m_lamp, nullptr);
    }

    // Each case of kPairCases on links, sets and ragdolls of its own:
    // `primed` (a, b) before the case's change, `check` (case, a, b, facts)
    // after it.
    template <class PRIMED, class CHECK>
    void RunCases(PRIMED primed, CHECK check);

    PAIR_RULE_SYSTEM m_system;
    objSCENE m_scene;
    objINSTANCE* m_crate = nullptr;
    objINSTANCE* m_lamp = nullptr;
};

enum WHICH { CRATE_LAMP, CRATE_CRATE, CRATE_LOOSE, CRATE_NONE, LOOSE_LOOSE };

// The pair rules' cases: which pair, the answer, and what makes it so.
struct PAIR_CASE {
    const char* what;
    WHICH which;
    bool allowed;
    void (*setUp)(CTX& x);
};
const PAIR_CASE kPairCases[] = {
    {"two objects collide", CRATE_LAMP, true, [](CTX&) {}},
    {"joined by a hinge or ragdoll constraint: never", CRATE_LAMP, false, [](CTX& x) { x.facts.joined = true; }},
    {"a body without a link: always", CRATE_NONE, true, [](CTX& x) { physSetBits(x.crate.flags, physLINK_EXCLUDED); }},
    {"two bodies without objects", LOOSE_LOOSE, true, [](CTX& x) { physSetBits(x.loose.flags, physLINK_EXCLUDED); }},
    {"an excluded body touches no object", CRATE_LAMP, false,
     [](CTX& x) { physSetBits(x.crate.flags, physLINK_EXCLUDED); }},
    {"a set without collisions", CRATE_LOOSE, false, [](CTX& x) { x.crateSet.SetRuntimeFlags(physSET_NO_COLLISIONS); }},
    {"closed to unowned bodies", CRATE_LOOSE, false,
     [](CTX& x) { physSetBits(x.crate.flags, physLINK_CLOSED_TO_UNOWNED); }},
    {"a set closed to unowned bodies still touches objects", CRATE_LAMP, true,
     [](CTX& x) { x.crateSet.SetRuntimeFlags(physSET_CLOSED_TO_UNOWNED); }},
    {"a held body touches no object", CRATE_LAMP, false, [](CTX& x) { physSetBits(x.crate.flags, physLINK_HELD); }},
    {"a held body still touches unowned bodies", CRATE_LOOSE, true,
     [](CTX& x) { physSetBits(x.crate.flags, physLINK_HELD); }},
    {"object collisions off", CRATE_LAMP, false,
     [](CTX& x) { physClearBits(x.crate.flags, physLINK_OBJECT_COLLISIONS); }},
    {"a set without object collisions for a while", CRATE_LAMP, false,
     [](CTX& x) { x.crateSet.BlockObjectCollisions(1.0f); }},
    {"one non-empty collision class: never", CRATE_LAMP, false,
     [](CTX& x) { x.crateParams.collisionClass = x.lampParams.collisionClass = dsSTRID("debris"); }},
    {"two collision classes", CRATE_LAMP, true,
     [](CTX& x) {
         x.crateParams.collisionClass = dsSTRID("debris");
         x.lampParams.collisionClass = dsSTRID("glass");
     }},
    {"no self collisions within one object", CRATE_CRATE, false,
     [](CTX& x) { x.crateParams.Set(physRB_NO_SELF_COLLISIONS, true); }},
    {"self collisions allowed by the set", CRATE_CRATE, true,
     [](CTX& x) {
         x.crateParams.Set(physRB_NO_SELF_COLLISIONS, true);
         x.crateSet.SetRuntimeFlags(physSET_SELF_COLLISIONS);
     }},
    {"no self collisions keeps other objects", CRATE_LAMP, true,
     [](CTX& x) { x.crateParams.Set(physRB_NO_SELF_COLLISIONS, true); }},
    {"both constrained in one set", CRATE_CRATE, false,
     [](CTX& x) {
         x.crateParams.Set(physRB_NO_COLL_IF_BOTH_CONSTRAINED, true);
         x.facts.bothConstrained = true;
     }},
    {"no actor collisions against a shield", CRATE_LAMP, false,
     [](CTX& x) {
         x.crateSet.SetRuntimeFlags(physSET_NO_ACTOR_COLLISIONS);
         x.lampParams.Set(physRB_SHIELD, true);
     }},
    {"a listed object", CRATE_LAMP, false, [](CTX& x) { x.crateSet.AddListedName("lamp"); }},
    {"an unlisted object", CRATE_LAMP, true, [](CTX& x) { x.crateSet.AddListedName("door"); }},
    {"a whitelist keeps its own", CRATE_LAMP, true,
     [](CTX& x) {
         x.crateSet.AddListedName("lamp");
         x.crateSet.SetRuntimeFlags(physSET_WHITELIST);
     }},
    {"a whitelist denies the rest", CRATE_LAMP, false,
     [](CTX& x) {
         x.crateSet.AddListedName("door");
         x.crateSet.SetRuntimeFlags(physSET_WHITELIST);
     }},
    {"a whitelist denies unowned bodies", CRATE_LOOSE, false,
     [](CTX& x) { x.crateSet.SetRuntimeFlags(physSET_WHITELIST); }},
    {"two character bodies: never", CRATE_LAMP, false,
     [](CTX& x) {
         physSetBits(x.crate.state, physLINK_ACTOR_BODY);
         physSetBits(x.lamp.state, physLINK_ACTOR_BODY);
         x.lamp.actorOptions = 0x02;
     }},
    {"an owned character body and an unowned body", CRATE_LOOSE, false,
     [](CTX& x) { physSetBits(x.crate.state, physLINK_ACTOR_BODY); }},
    {"an unowned character body and an object", CRATE_LOOSE, true,
     [](CTX& x) { physSetBits(x.loose.state, physLINK_ACTOR_BODY); }},
    {"a soft-contact character outside the actor window", CRATE_LAMP, false,
     [](CTX& x) {
         physSetBits(x.crate.state, physLINK_ACTOR_BODY);
         x.crate.contactMode = 2;
     }},
    {"a soft-contact character inside the actor window", CRATE_LAMP, true,
     [](CTX& x) {
         physSetBits(x.crate.state, physLINK_ACTOR_BODY);
         x.crate.contactMode = 2;
         x.lampSet.OpenActorWindow(nullptr);
     }},
    {"a character and an object that lets actors touch it", CRATE_LAMP, true,
     [](CTX& x) {
         physSetBits(x.crate.state, physLINK_ACTOR_BODY);
         x.lamp.actorOptions = 0x02;
     }},
    {"a character and an object it hit", CRATE_LAMP, true,
     [](CTX& x) {
         physSetBits(x.crate.state, physLINK_ACTOR_BODY);
         physSetBits(x.lamp.flags, physLINK_HIT_BY_ACTOR);
     }},
    {"a character inside the actor window of a plain object", CRATE_LAMP, false,
     [](CTX& x) {
         physSetBits(x.crate.state, physLINK_ACTOR_BODY);
         physSetBits(x.lamp.flags, physLINK_HIT_BY_ACTOR);
         x.lampSet.OpenActorWindow(nullptr);
     }},
    {"a character and a plain object", CRATE_LAMP, false,
     [](CTX& x) { physSetBits(x.crate.state, physLINK_ACTOR_BODY); }},
    {"a thrown body passes objects", CRATE_LAMP, false, [](CTX& x) { physSetBits(x.crate.flags, physLINK_THROWN); }},
    {"a thrown body hits objects that always collide with it", CRATE_LAMP, true,
     [](CTX& x) {
         physSetBits(x.crate.flags, physLINK_THROWN);
         x.lampParams.Set(physRB_ALWAYS_COLLIDE_VS_THROWN, true);
     }},
    {"a thrown body hits bodies without a link", CRATE_NONE, true,
     [](CTX& x) { physSetBits(x.crate.flags, physLINK_THROWN); }},
    {"a ragdoll that touches objects keeps its owner's collisions", CRATE_LAMP, true,
     [](CTX& x) { physSetRagdoll(x.lampRagdoll.GetOwner(), &x.lampRagdoll); }},
    {"a ragdoll that keeps off objects closes its owner to objects", CRATE_LAMP, false,
     [](CTX& x) {
         x.lampRagdoll.KeepOffObjects();
         physSetRagdoll(x.lampRagdoll.GetOwner(), &x.lampRagdoll);
     }},
    {"and to unowned bodies", CRATE_LOOSE, false,
     [](CTX& x) {
         x.crateRagdoll.KeepOffObjects();
         physSetRagdoll(x.crateRagdoll.GetOwner(), &x.crateRagdoll);
     }},
    {"a character and an object without set or ragdoll", CRATE_LAMP, false,
     [](CTX& x) {
         physSetBits(x.crate.state, physLINK_ACTOR_BODY);
         x.lampWithoutSet = true;
     }},
    {"a character and a ragdoll without set, window closed", CRATE_LAMP, false,
     [](CTX& x) {
         physSetBits(x.crate.state, physLINK_ACTOR_BODY);
         physSetRagdoll(x.lampRagdoll.GetOwner(), &x.lampRagdoll);
         x.lampWithoutSet = true;
     }},
    {"a character and a ragdoll without set, window open", CRATE_LAMP, true,
     [](CTX& x) {
         physSetBits(x.crate.state, physLINK_ACTOR_BODY);
         x.lampRagdoll.StartCollisionWindow();
         physSetRagdoll(x.lampRagdoll.GetOwner(), &x.lampRagdoll);
         x.lampWithoutSet = true;
     }},
};

template <class PRIMED, class CHECK>
void PhysPairRules::RunCases(PRIMED primed, CHECK check)
{
    for (const PAIR_CASE& c : kPairCases) {
        SCOPED_TRACE(c.what);
        physBODY_LINK crate(m_crate);
        physBODY_LINK crate2(m_crate);
        physBODY_LINK lamp(m_lamp);
        physBODY_LINK loose(nullptr);
        physBODY_LINK loose2(nullptr);
        auto* crateSet = new physBODY_SET(m_crate, physRB_PARAMS{});
        auto* lampSet = new physBODY_SET(m_lamp, physRB_PARAMS{});
        physAttachBodySet(m_crate, crateSet);
        physAttachBodySet(m_lamp, lampSet);
        RAGDOLL crateRagdoll(m_crate);
        RAGDOLL lampRagdoll(m_lamp);
        const physBODY_LINK* a = c.which == LOOSE_LOOSE ? &loose2 : &crate;
        const physBODY_LINK* b = nullptr;
        switch (c.which) {
        case CRATE_LAMP: b = &lamp; break;
        case CRATE_CRATE: b = &crate2; break;
        case CRATE_LOOSE:
        case LOOSE_LOOSE: b = &loose; break;
        case CRATE_NONE: break;
        }
        primed(a, b);
        CTX x{crate, crate2, lamp, loose, *crateSet, *lampSet, {}, {}, {}, crateRagdoll, lampRagdoll};
        c.setUp(x);
        // Only settings a case changed are applied again: a change of the
        // links' own bytes alone must be seen as well.
        const auto apply = [](physBODY_SET& set, const physRB_PARAMS& params) {
            const physRB_PARAMS defaults;
            if (params.flags != defaults.flags || params.collisionClass != defaults.collisionClass)
                set.SetParams(params);
        };
        apply(*crateSet, x.crateParams);
        apply(*lampSet, x.lampParams);
        if (x.lampWithoutSet)
            physAttachBodySet(m_lamp, nullptr);
        check(c, a, b, x.facts);
    }
}

TEST_F(PhysPairRules, ThePairDecisionFollowsLinksObjectsAndSets)
{
    RunCases([](const physBODY_LINK*, const physBODY_LINK*) {},
             [](const PAIR_CASE& c, const physBODY_LINK* a, const physBODY_LINK* b, const physPAIR_FACTS& facts) {
                 EXPECT_EQ(physLinksMayCollide(a, b, facts), c.allowed);
                 EXPECT_EQ(physLinksMayCollide(b, a, facts), c.allowed) << "the other way round";
             });
}

// The world's filter keeps what it found of each body of the world (its
// pair table): asked once before each case's change and again after it, it
// answers as the rules do afresh, the case's facts made by constraints in
// the world; bodies out of the world are decided afresh.
TEST_F(PhysPairRules, TheWorldsFilterFollowsEveryChangeTheRulesRead)
{
    for (const bool inWorld : {true, false}) {
        SCOPED_TRACE(inWorld ? "bodies in the world" : "bodies out of it");
        physKIT_WORLD world(m3dV{-10.0f, -10.0f, -10.0f}, m3dV{10.0f, 10.0f, 10.0f});
        btDiscreteDynamicsWorld* bullet = world.GetBulletWorld();
        const physPAIR_FILTER& filter = world.GetPairFilter();
        btSphereShape shape(1.0f);
        std::unique_ptr<btRigidBody> bodies[2];
        for (auto& body : bodies) {
            body = std::make_unique<btRigidBody>(
                btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &shape, btVector3(1, 1, 1)));
            if (inWorld)
                bullet->addRigidBody(body.get());
        }
        RunCases(
            [&](const physBODY_LINK* a, const physBODY_LINK* b) {
                bodies[0]->setUserPointer(const_cast<physBODY_LINK*>(a));
                bodies[1]->setUserPointer(const_cast<physBODY_LINK*>(b));
                filter.MayCollide(bodies[0].get(), bodies[1].get());
            },
            [&](const PAIR_CASE& c, const physBODY_LINK* a, const physBODY_LINK* b, const physPAIR_FACTS& facts) {
                std::vector<std::unique_ptr<btTypedConstraint>> joints;
                if (facts.joined)
                    joints.push_back(std::make_unique<btPoint2PointConstraint>(*bodies[0], *bodies[1],
                                                                               btVector3(0, 0, 0), btVector3(0, 0, 0)));
                if (facts.bothConstrained)
                    for (auto& body : bodies)
                        joints.push_back(std::make_unique<btPoint2PointConstraint>(*body, btVector3(0, 0, 0)));
                for (auto& joint : joints)
                    bullet->addConstraint(joint.get());
                // The broad phase's question, before and after the entries
                // are filled for the case.
                for (int look = 0; look < 2 && inWorld; ++look) {
                    EXPECT_EQ(BroadPhaseAllows(bullet, bodies[0].get(), bodies[1].get()), c.allowed) << look;
                    EXPECT_EQ(BroadPhaseAllows(bullet, bodies[1].get(), bodies[0].get()), c.allowed) << look;
                    EXPECT_EQ(filter.MayCollide(bodies[0].get(), bodies[1].get()), c.allowed);
                }
                EXPECT_EQ(filter.MayCollide(bodies[0].get(), bodies[1].get()), c.allowed);
                EXPECT_EQ(filter.MayCollide(bodies[1].get(), bodies[0].get()), c.allowed) << "the other way round";
                EXPECT_EQ(physLinksMayCollide(a, b, facts), c.allowed) << "afresh";
                for (auto& joint : joints)
                    bullet->removeConstraint(joint.get());
            });
        for (auto& body : bodies)
            if (inWorld)
                bullet->removeRigidBody(body.get());
    }
}

TEST_F(PhysPairRules, TheGamesHookHasTheLastWord)
{
    physBODY_LINK crate(m_crate);
    physBODY_LINK lamp(m_lamp);
    m_system.answer = false;
    EXPECT_FALSE(physLinksMayCollide(&crate, &lamp, physPAIR_FACTS{}));
    // Bodies without objects never reach it.
    physBODY_LINK loose(nullptr);
    EXPECT_TRUE(physLinksMayCollide(&loose, &loose, physPAIR_FACTS{}));
}

TEST_F(PhysPairRules, TheLayerMatrixAndTheSystemGroups)
{
    physCOLLISION_LAYERS layers;
    layers.Disable(1u << 24, 1u << 24);
    layers.Disable(1u << 5, ~1u);
    struct CASE {
        const char* what;
        uint32_t a;
        uint32_t b;
        bool allowed;
    };
    const CASE cases[] = {
        {"layers enabled by default", physFilterWord(3, 0, 0, 0), physFilterWord(7, 0, 0, 0), true},
        {"24 with 24 disabled", physFilterWord(24, 0, 0, 0), physFilterWord(24, 0, 0, 0), false},
        {"24 with 23 kept", physFilterWord(24, 0, 0, 0), physFilterWord(23, 0, 0, 0), true},
        {"5 with all but 0", physFilterWord(5, 0, 0, 0), physFilterWord(31, 0, 0, 0), false},
        {"5 with 0 kept", physFilterWord(0, 0, 0, 0), physFilterWord(5, 0, 0, 0), true},
        {"one system group, the other's forbidden id", physFilterWord(1, 7, 2, 3), physFilterWord(1, 7, 3, 0), false},
        {"one system group, other ids", physFilterWord(1, 7, 2, 4), physFilterWord(1, 7, 3, 0), true},
        {"two system groups ignore the ids", physFilterWord(1, 7, 2, 3), physFilterWord(1, 8, 3, 0), true},
        {"system group 0 ignores the ids", physFilterWord(1, 0, 2, 3), physFilterWord(1, 0, 3, 2), true},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(layers.Allows(c.a, c.b), c.allowed) << c.what;
        EXPECT_EQ(layers.Allows(c.b, c.a), c.allowed) << c.what << ", the other way round";
    }
    layers.Enable(1u << 5, 1u << 9);
    EXPECT_TRUE(layers.AreEnabled(9, 5));
    EXPECT_FALSE(layers.AreEnabled(5, 8));
}

// Two unit spheres overlapping at the origin in a kit world, with links.
class PhysPairFilter : public PhysPairRules {
protected:
    void SetUp() override
    {
        PhysPairRules::SetUp();
        m_crateLink.SetOwner(m_crate);
        m_lampLink.SetOwner(m_lamp);
        for (int i = 0; i < 2; ++i) {
            m_bodies[i] = std::make_unique<btRigidBody>(
                btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &m_shape, btVector3(1, 1, 1)));
            m_bodies[i]->setUserPointer(i == 0 ? &m_crateLink : &m_lampLink);
            m_world.GetBulletWorld()->addRigidBody(m_bodies[i].get());
            m_bodies[i]->setGravity(btVector3(0, 0, 0));
        }
    }
    void TearDown() override
    {
        for (auto& body : m_bodies)
            m_world.GetBulletWorld()->removeRigidBody(body.get());
        PhysPairRules::TearDown();
    }
    int Pairs() const
    {
        m_world.GetBulletWorld()->performDiscreteCollisionDetection();
        return m_world.GetBulletWorld()->getPairCache()->getNumOverlappingPairs();
    }

    physBODY_LINK m_crateLink{nullptr};
    physBODY_LINK m_lampLink{nullptr};
    physKIT_WORLD m_world{m3dV{-10.0f, -10.0f, -10.0f}, m3dV{10.0f, 10.0f, 10.0f}};
    btSphereShape m_shape{1.0f};
    std::unique_ptr<btRigidBody> m_bodies[2];
};

TEST_F(PhysPairFilter, AJoinedPairNeverTouchesUntilTheConstraintLeavesTheWorld)
{
    const physPAIR_FILTER& filter = m_world.GetPairFilter();
    EXPECT_TRUE(filter.MayCollide(m_bodies[0].get(), m_bodies[1].get()));
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "ball and socket" : "hinge");
        std::unique_ptr<btTypedConstraint> joint;
        if (kind == 0)
            joint = std::make_unique<btPoint2PointConstraint>(*m_bodies[0], *m_bodies[1], btVector3(0, 0, 0),
                                                              btVector3(0, 0, 0));
        else
            joint = std::make_unique<btHingeConstraint>(*m_bodies[0], *m_bodies[1], btVector3(0, 0, 0),
                                                        btVector3(0, 0, 0), btVector3(0, 1, 0), btVector3(0, 1, 0));
        EXPECT_TRUE(filter.MayCollide(m_bodies[0].get(), m_bodies[1].get())) << "not in the world yet";
        btDiscreteDynamicsWorld* bullet = m_world.GetBulletWorld();
        EXPECT_TRUE(BroadPhaseAllows(bullet, m_bodies[0].get(), m_bodies[1].get()));
        bullet->addConstraint(joint.get());
        EXPECT_FALSE(BroadPhaseAllows(bullet, m_bodies[0].get(), m_bodies[1].get()));
        EXPECT_FALSE(filter.MayCollide(m_bodies[0].get(), m_bodies[1].get()));
        EXPECT_FALSE(filter.MayCollide(m_bodies[1].get(), m_bodies[0].get()));
        EXPECT_FALSE(BroadPhaseAllows(bullet, m_bodies[1].get(), m_bodies[0].get()));
        bullet->removeConstraint(joint.get());
        EXPECT_TRUE(BroadPhaseAllows(bullet, m_bodies[0].get(), m_bodies[1].get()));
        EXPECT_TRUE(filter.MayCollide(m_bodies[0].get(), m_bodies[1].get()));
    }
}

TEST_F(PhysPairFilter, WhatTheFilterKeepsFollowsOwnersSetsAndConstraints)
{
    const physPAIR_FILTER& filter = m_world.GetPairFilter();
    btRigidBody* crate = m_bodies[0].get();
    btRigidBody* lamp = m_bodies[1].get();
    physRB_PARAMS alone;
    alone.Set(physRB_NO_SELF_COLLISIONS, true);
    physAttachBodySet(m_lamp, new physBODY_SET(m_lamp, alone));
    EXPECT_TRUE(filter.MayCollide(crate, lamp));
    // The crate's body passes to the lamp's object, which keeps off itself.
    m_crateLink.SetOwner(m_lamp);
    EXPECT_FALSE(filter.MayCollide(crate, lamp));
    // A new set in place of the old one (perhaps at its address).
    physAttachBodySet(m_lamp, new physBODY_SET(m_lamp, physRB_PARAMS{}));
    EXPECT_TRUE(filter.MayCollide(crate, lamp));
    m_crateLink.SetOwner(m_crate);

    // Two joints: the pair stays joined until both have gone.
    btDiscreteDynamicsWorld* bullet = m_world.GetBulletWorld();
    btPoint2PointConstraint first(*crate, *lamp, btVector3(0, 0, 0), btVector3(0, 0, 0));
    btPoint2PointConstraint second(*crate, *lamp, btVector3(0, 0, 0), btVector3(0, 0, 0));
    bullet->addConstraint(&first);
    bullet->addConstraint(&second, true);
    bullet->removeConstraint(&first);
    EXPECT_FALSE(filter.MayCollide(lamp, crate));
    bullet->removeConstraint(&first);
    EXPECT_FALSE(filter.MayCollide(lamp, crate)) << "a joint the world no longer has counts once";
    bullet->removeConstraint(&second);
    EXPECT_TRUE(filter.MayCollide(lamp, crate));

    // A world that went with its joint still in it leaves nothing behind.
    {
        physKIT_WORLD other(m3dV{-10.0f, -10.0f, -10.0f}, m3dV{10.0f, 10.0f, 10.0f});
        other.GetBulletWorld()->addConstraint(&first);
    }
    btRigidBody third(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &m_shape, btVector3(1, 1, 1)));
    btPoint2PointConstraint pin(*lamp, third, btVector3(0, 0, 0), btVector3(0, 0, 0));
    bullet->addConstraint(&pin);
    EXPECT_TRUE(filter.MayCollide(crate, lamp));
    EXPECT_FALSE(filter.MayCollide(lamp, &third));
    bullet->removeConstraint(&pin);
    EXPECT_TRUE(filter.MayCollide(lamp, &third));
}

TEST_F(PhysPairFilter, TheBroadPhaseFollowsTheLayersAtOnce)
{
    btDiscreteDynamicsWorld* bullet = m_world.GetBulletWorld();
    EXPECT_TRUE(BroadPhaseAllows(bullet, m_bodies[0].get(), m_bodies[1].get()));
    EXPECT_TRUE(BroadPhaseAllows(bullet, m_bodies[0].get(), m_bodies[1].get())) << "filled";
    m_world.GetPairFilter().GetLayers().Disable(1u, 1u);
    EXPECT_FALSE(BroadPhaseAllows(bullet, m_bodies[0].get(), m_bodies[1].get()));
    m_world.GetPairFilter().GetLayers().Enable(1u, 1u);
    EXPECT_TRUE(BroadPhaseAllows(bullet, m_bodies[0].get(), m_bodies[1].get()));
}

// Many bodies coming and going (slots are taken and given back, proxies are
// made again, some with Bullet groups and masks of their own): the broad
// phase's answer for every pair is Bullet's group and mask test of the
// groups given and then the whole test.
TEST_F(PhysPairFilter, ManyBodiesComingAndGoingAreDecidedAsTheWholeTest)
{
    // Without the game's last word, which the rarer rules ask of each pair.
    m_system.UseLinkRule(false);
    physRB_PARAMS alone;
    alone.Set(physRB_NO_SELF_COLLISIONS, true);
    physAttachBodySet(m_lamp, new physBODY_SET(m_lamp, alone));
    btDiscreteDynamicsWorld* bullet = m_world.GetBulletWorld();
    std::vector<std::unique_ptr<physBODY_LINK>> links;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    // Dynamic bodies' default, a static body's, one of a group of its own.
    const int groups[][2] = {{int(btBroadphaseProxy::DefaultFilter), int(btBroadphaseProxy::AllFilter)},
                             {int(btBroadphaseProxy::StaticFilter), ~int(btBroadphaseProxy::StaticFilter)},
                             {0x40, 0x41}};
    for (int i = 0; i < 150; ++i) {
        links.push_back(std::make_unique<physBODY_LINK>(i % 3 == 0 ? m_crate : i % 3 == 1 ? m_lamp : nullptr));
        if (i % 7 == 0)
            physSetBits(links.back()->flags, physLINK_THROWN);
        bodies.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &m_shape, btVector3(1, 1, 1))));
        bodies.back()->setUserPointer(links.back().get());
        const int* group = groups[i % 5 == 0 ? 1 : i % 11 == 0 ? 2 : 0];
        bullet->addRigidBody(bodies.back().get(), group[0], group[1]);
    }
    // One pair joined; more bodies with constraints of their own.
    btPoint2PointConstraint joint(*bodies[3], *bodies[6], btVector3(0, 0, 0), btVector3(0, 0, 0));
    bullet->addConstraint(&joint);
    std::vector<std::unique_ptr<btPoint2PointConstraint>> pins;
    for (size_t i = 9; i < bodies.size(); i += 13) {
        pins.push_back(std::make_unique<btPoint2PointConstraint>(*bodies[i], btVector3(0, 0, 0)));
        bullet->addConstraint(pins.back().get());
    }
    const auto wholeTest = [&](const btRigidBody* a, const btRigidBody* b) {
        int x[2] = {};
        int y[2] = {};
        EXPECT_TRUE(m_world.GetPairFilter().GivenGroups(a, x[0], x[1]));
        EXPECT_TRUE(m_world.GetPairFilter().GivenGroups(b, y[0], y[1]));
        return (x[0] & y[1]) != 0 && (y[0] & x[1]) != 0 && m_world.GetPairFilter().MayCollide(a, b);
    };
    for (int round = 0; round < 3; ++round) {
        // Taken back in with the dynamic bodies' group and mask.
        for (size_t i = size_t(round); i < bodies.size(); i += 4) {
            bullet->removeRigidBody(bodies[i].get());
            bullet->addRigidBody(bodies[i].get());
        }
        // Proxies made again take ids of their own; the old ones' places
        // are let go.
        for (size_t i = size_t(round) + 1; i < bodies.size(); i += 5)
            bullet->refreshBroadphaseProxy(bodies[i].get());
        int kept = 0;
        for (int look = 0; look < 2; ++look) {
            for (size_t i = 0; i < bodies.size(); ++i) {
                for (size_t j = 0; j < bodies.size(); ++j) {
                    const bool allowed = BroadPhaseAllows(bullet, bodies[i].get(), bodies[j].get());
                    ASSERT_EQ(allowed, wholeTest(bodies[i].get(), bodies[j].get())) << round << " " << i << " " << j;
                    kept += allowed ? 1 : 0;
                }
            }
        }
        // Both answers are common.
        EXPECT_GT(kept, 2 * 150 * 150 / 4);
        EXPECT_LT(kept, 2 * 150 * 150 * 3 / 4);
    }
    EXPECT_FALSE(BroadPhaseAllows(bullet, bodies[3].get(), bodies[6].get()));
    EXPECT_TRUE(BroadPhaseAllows(bullet, bodies[3].get(), bodies[9].get()));
    bullet->removeConstraint(&joint);
    EXPECT_TRUE(BroadPhaseAllows(bullet, bodies[3].get(), bodies[6].get()));
    for (auto& pin : pins)
        bullet->removeConstraint(pin.get());
    for (auto& body : bodies)
        bullet->removeRigidBody(body.get());
}

// The proxies' group and mask fields hold the pair table's places: Bullet's
// own default filters still pass them, the groups the bodies were given
// (two static bodies never pair) stay with the bodies through a proxy made
// again (just after a change of the rules) and a leave and join with them,
// a plain collision object is decided as the whole test, and bodies of more
// kinds than the table keeps are decided as the whole test too.
TEST_F(PhysPairFilter, TheGroupsGivenStayWhileTheProxiesHoldThePlaces)
{
    btDiscreteDynamicsWorld* bullet = m_world.GetBulletWorld();
    const physPAIR_FILTER& filter = m_world.GetPairFilter();
    physBODY_LINK fixedLinks[2] = {physBODY_LINK(nullptr), physBODY_LINK(nullptr)};
    std::unique_ptr<btRigidBody> fixed[2];
    for (int i = 0; i < 2; ++i) {
        fixed[i] = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &m_shape, btVector3(0, 0, 0)));
        fixed[i]->setUserPointer(&fixedLinks[i]);
        bullet->addRigidBody(fixed[i].get());
    }
    const auto givenAre = [&](const btCollisionObject* body, int group, int mask) {
        int given[2] = {};
        EXPECT_TRUE(filter.GivenGroups(body, given[0], given[1]));
        EXPECT_EQ(given[0], group);
        EXPECT_EQ(given[1], mask);
    };
    const int fixedGroup = int(btBroadphaseProxy::StaticFilter);
    const int fixedMask = int(btBroadphaseProxy::AllFilter) ^ fixedGroup;
    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE(look == 0 ? "before the entries are filled" : "filled");
        EXPECT_FALSE(BroadPhaseAllows(bullet, fixed[0].get(), fixed[1].get()));
        EXPECT_TRUE(BroadPhaseAllows(bullet, fixed[0].get(), m_bodies[0].get()));
        EXPECT_TRUE(BroadPhaseAllows(bullet, m_bodies[1].get(), fixed[1].get()));
    }
    givenAre(fixed[0].get(), fixedGroup, fixedMask);
    givenAre(m_bodies[0].get(), int(btBroadphaseProxy::DefaultFilter), int(btBroadphaseProxy::AllFilter));
    // Bullet's default ray and contact filters let every proxy through.
    for (const btRigidBody* body : {fixed[0].get(), fixed[1].get(), m_bodies[0].get()}) {
        const btBroadphaseProxy* proxy = body->getBroadphaseHandle();
        EXPECT_NE(proxy->m_collisionFilterGroup & int(btBroadphaseProxy::AllFilter), 0);
        EXPECT_NE(proxy->m_collisionFilterMask & int(btBroadphaseProxy::DefaultFilter), 0);
    }
    // The two moving bodies with each other and with both fixed ones.
    EXPECT_EQ(Pairs(), 5);
    // Made again just after a change of the rules.
    m_world.GetPairFilter().GetLayers().Enable(1u, 1u);
    bullet->refreshBroadphaseProxy(fixed[0].get());
    givenAre(fixed[0].get(), fixedGroup, fixedMask);
    EXPECT_FALSE(BroadPhaseAllows(bullet, fixed[1].get(), fixed[0].get()));
    // Out and in again with the groups given, as a body's filter change does.
    int group = 0;
    int mask = 0;
    ASSERT_TRUE(filter.GivenGroups(fixed[1].get(), group, mask));
    bullet->removeRigidBody(fixed[1].get());
    EXPECT_FALSE(filter.GivenGroups(fixed[1].get(), group, mask)) << "out of the world";
    bullet->addRigidBody(fixed[1].get(), group, mask);
    givenAre(fixed[1].get(), fixedGroup, fixedMask);
    EXPECT_EQ(Pairs(), 5);

    // A plain collision object (fixed, as the dynamics world adds one by
    // default) pairs with the moving bodies as the layers say.
    btCollisionObject plain;
    plain.setCollisionShape(&m_shape);
    bullet->addCollisionObject(&plain);
    EXPECT_TRUE(BroadPhaseAllows(bullet, &plain, m_bodies[0].get()));
    EXPECT_FALSE(BroadPhaseAllows(bullet, fixed[0].get(), &plain));
    EXPECT_EQ(Pairs(), 7);
    m_world.GetPairFilter().GetLayers().Disable(1u, 1u);
    EXPECT_FALSE(BroadPhaseAllows(bullet, &plain, m_bodies[0].get()));
    m_world.GetPairFilter().GetLayers().Enable(1u, 1u);
    bullet->removeCollisionObject(&plain);

    // Forty bodies of groups and masks of their own: more kinds than the
    // table keeps.
    std::vector<std::unique_ptr<physBODY_LINK>> links;
    std::vector<std::unique_ptr<btRigidBody>> many;
    for (int i = 0; i < 40; ++i) {
        links.push_back(std::make_unique<physBODY_LINK>(nullptr));
        many.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &m_shape, btVector3(1, 1, 1))));
        many.back()->setUserPointer(links.back().get());
        // Every body meets the default group; odd ones keep off group 2.
        bullet->addRigidBody(many.back().get(), 1 | (i % 2) << 1, ~(i << 8) & ~((i % 2) << 1));
    }
    std::vector<btCollisionObject*> all = {m_bodies[0].get(), m_bodies[1].get(), fixed[0].get(), fixed[1].get()};
    for (auto& body : many)
        all.push_back(body.get());
    int kept = 0;
    for (int look = 0; look < 2; ++look) {
        for (btCollisionObject* a : all) {
            for (btCollisionObject* b : all) {
                int x[2] = {};
                int y[2] = {};
                ASSERT_TRUE(filter.GivenGroups(a, x[0], x[1]));
                ASSERT_TRUE(filter.GivenGroups(b, y[0], y[1]));
                const bool whole = (x[0] & y[1]) != 0 && (y[0] & x[1]) != 0 && filter.MayCollide(a, b);
                const bool allowed = BroadPhaseAllows(bullet, a, b);
                ASSERT_EQ(allowed, whole);
                kept += allowed ? 1 : 0;
            }
        }
    }
    const int n = int(all.size());
    EXPECT_GT(kept, n * n / 2);
    EXPECT_LT(kept, 2 * n * n);
    for (auto& body : many)
        bullet->removeRigidBody(body.get());
    for (auto& body : fixed)
        bullet->removeRigidBody(body.get());
}

// A change of what the rules read reaches the broad phase of every world
// at once, a world that has ended aside.
TEST_F(PhysPairFilter, AChangeOfTheRulesReachesEveryWorldAtOnce)
{
    physBODY_LINK crate(m_crate);
    physBODY_LINK lamp(m_lamp);
    physKIT_WORLD other(m3dV{-10.0f, -10.0f, -10.0f}, m3dV{10.0f, 10.0f, 10.0f});
    std::unique_ptr<btRigidBody> bodies[2];
    for (int i = 0; i < 2; ++i) {
        bodies[i] = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &m_shape, btVector3(1, 1, 1)));
        bodies[i]->setUserPointer(i == 0 ? &crate : &lamp);
        other.GetBulletWorld()->addRigidBody(bodies[i].get());
    }
    {
        physKIT_WORLD ended(m3dV{-10.0f, -10.0f, -10.0f}, m3dV{10.0f, 10.0f, 10.0f});
    }
    btDiscreteDynamicsWorld* worlds[2] = {m_world.GetBulletWorld(), other.GetBulletWorld()};
    btRigidBody* pairs[2][2] = {{m_bodies[0].get(), m_bodies[1].get()}, {bodies[0].get(), bodies[1].get()}};
    for (int look = 0; look < 2; ++look)
        for (int w = 0; w < 2; ++w)
            EXPECT_TRUE(BroadPhaseAllows(worlds[w], pairs[w][0], pairs[w][1])) << w;
    // Thrown crates pass the lamp.
    physSetBits(m_crateLink.flags, physLINK_THROWN);
    physSetBits(crate.flags, physLINK_THROWN);
    for (int look = 0; look < 2; ++look)
        for (int w = 0; w < 2; ++w)
            EXPECT_FALSE(BroadPhaseAllows(worlds[w], pairs[w][1], pairs[w][0])) << w;
    physClearBits(crate.flags, physLINK_THROWN);
    EXPECT_FALSE(BroadPhaseAllows(worlds[0], pairs[0][0], pairs[0][1]));
    EXPECT_TRUE(BroadPhaseAllows(worlds[1], pairs[1][0], pairs[1][1]));
    for (auto& body : bodies)
        other.GetBulletWorld()->removeRigidBody(body.get());
}

TEST_F(PhysPairFilter, TheWorldsFilterDecidesItsBroadPhasePairs)
{
    EXPECT_EQ(Pairs(), 1);
    // A thrown crate passes the lamp: its pair goes once the bodies are
    // sorted into the broad phase again.
    physSetBits(m_crateLink.flags, physLINK_THROWN);
    m_world.GetBulletWorld()->removeRigidBody(m_bodies[0].get());
    m_world.GetBulletWorld()->addRigidBody(m_bodies[0].get());
    EXPECT_EQ(Pairs(), 0);
    // Unlinked bodies pair as the layers allow: layer 0 with itself off.
    physClearBits(m_crateLink.flags, physLINK_THROWN);
    m_bodies[0]->setUserPointer(nullptr);
    m_bodies[1]->setUserPointer(nullptr);
    m_world.GetPairFilter().GetLayers().Disable(1u, 1u);
    m_world.GetBulletWorld()->removeRigidBody(m_bodies[0].get());
    m_world.GetBulletWorld()->addRigidBody(m_bodies[0].get());
    EXPECT_EQ(Pairs(), 0);
    m_world.GetPairFilter().GetLayers().Enable(1u, 1u);
    m_world.GetBulletWorld()->removeRigidBody(m_bodies[0].get());
    m_world.GetBulletWorld()->addRigidBody(m_bodies[0].get());
    EXPECT_EQ(Pairs(), 1);
}

// Continuous collision asks the same pair decision: a crate too fast for
// one step to see it overlap the lamp (the step without the sweep misses
// it) strikes the lamp while the pair may touch, and flies through once it
// is thrown (a pair that may not).
TEST_F(PhysPairFilter, ContinuousCollisionStrikesOnlyPairsThatMayTouch)
{
    struct {
        const char* what;
        bool swept;
        bool thrown;
        bool strikes;
    } const cases[] = {
        {"no sweep", false, false, false},
        {"swept, may touch", true, false, true},
        {"swept, thrown", true, true, false},
    };
    btDiscreteDynamicsWorld* world = m_world.GetBulletWorld();
    btRigidBody* crate = m_bodies[0].get();
    btRigidBody* lamp = m_bodies[1].get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        crate->setCcdMotionThreshold(c.swept ? btScalar(1e-7) : btScalar(0));
        crate->setCcdSweptSphereRadius(c.swept ? btScalar(0.2) : btScalar(0));
        if (c.thrown)
            physSetBits(m_crateLink.flags, physLINK_THROWN);
        else
            physClearBits(m_crateLink.flags, physLINK_THROWN);
        world->removeRigidBody(crate);
        crate->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(-5, 0, 0)));
        crate->setInterpolationWorldTransform(crate->getWorldTransform());
        world->addRigidBody(crate);
        crate->setGravity(btVector3(0, 0, 0));
        lamp->setWorldTransform(btTransform::getIdentity());
        lamp->setLinearVelocity(btVector3(0, 0, 0));
        // 10 m in one step: from 5 m before the lamp to 5 m past it.
        crate->setLinearVelocity(btVector3(300, 0, 0));
        m_world.StepDeltaTime(1.0f / 30.0f);
        if (c.strikes) {
            EXPECT_GT(lamp->getLinearVelocity().x(), 10.0f);
            EXPECT_LT(crate->getLinearVelocity().x(), 290.0f);
        } else {
            EXPECT_EQ(lamp->getLinearVelocity().x(), 0.0f);
            EXPECT_NEAR(crate->getWorldTransform().getOrigin().x(), 5.0f, 1e-3f);
        }
    }
    physClearBits(m_crateLink.flags, physLINK_THROWN);
}

TEST_F(PhysPairFilter, ABodyCrossingTheBorderIsMarkedOncePerCrossing)
{
    auto* set = new physBODY_SET(m_crate, physRB_PARAMS{});
    physAttachBodySet(m_crate, set);
    btDiscreteDynamicsWorld* world = m_world.GetBulletWorld();
    // The lamp stays put; the crate flies out along x.
    m_bodies[0]->setLinearVelocity(btVector3(300, 0, 0));
    m_world.StepDeltaTime(1.0f / 30.0f);
    EXPECT_TRUE(physTestBits(m_crateLink.state, physLINK_LEFT_WORLD));
    EXPECT_FALSE(physTestBits(m_lampLink.state, physLINK_LEFT_WORLD));
    const uint32_t wanted = physSET_BOUNDS_DIRTY | physSET_BODY_CHECK | physSET_CHOOSE_MAIN_BODY;
    EXPECT_EQ(set->GetRuntimeFlags() & wanted, wanted);
    // Stopped where it crossed.
    EXPECT_EQ(m_bodies[0]->getLinearVelocity().length(), 0.0f);
    EXPECT_FALSE(m_bodies[0]->isActive());

    // Woken outside it counts no second time; back inside and out again
    // it does.
    set->SetRuntimeFlags(0);
    m_bodies[0]->activate(true);
    EXPECT_EQ(physCheckWorldBorder(world, m_world.GetBroadPhaseMin(), m_world.GetBroadPhaseMax()), 0);
    EXPECT_EQ(set->GetRuntimeFlags(), 0u);
    btTransform home;
    home.setIdentity();
    m_bodies[0]->setWorldTransform(home);
    m_bodies[0]->activate(true);
    EXPECT_EQ(physCheckWorldBorder(world, m_world.GetBroadPhaseMin(), m_world.GetBroadPhaseMax()), 0);
    EXPECT_FALSE(physTestBits(m_crateLink.state, physLINK_LEFT_WORLD));
    home.setOrigin(btVector3(0, -20, 0));
    m_bodies[0]->setWorldTransform(home);
    EXPECT_EQ(physCheckWorldBorder(world, m_world.GetBroadPhaseMin(), m_world.GetBroadPhaseMax()), 1);
    EXPECT_TRUE(physTestBits(m_crateLink.state, physLINK_LEFT_WORLD));
}

}   // namespace
