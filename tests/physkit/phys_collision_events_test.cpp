// Collision events: their pools and pending lists, and the world listener
// in a small Bullet world: which contacts become records, for which bodies
// and with what, the weight classes' contact scaling, and bodies that go.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_heap.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "engine/physkit/phys_world_listener.h"

namespace {

// --- pools and pending lists, without a world ----------------------------

TEST(CollisionEventPool, RecordsAreReusedAndABlockInUseIsPassedByANewOne)
{
    // The inner order matters: a record is freed before the next Take, so no more than one is in
    // use at a time. Three blocks' worth of takes therefore has to fit in a single block, which it
    // can only do if freed records are handed out again.
    physCOLLISION_EVENT_POOL pool;
    std::vector<physCOLLISION_EVENT*> taken;
    for (int i = 0; i < 3 * physEVENT_BLOCK_SIZE; ++i) {
        taken.push_back(pool.Take());
        EXPECT_EQ(taken.back()->free, 0);
        pool.Free(taken.back());
    }
    // Freed as they went: the one block served them all.
    EXPECT_EQ(pool.CountBlocks(), 1);
    // The pool goes round its block rather than returning the last freed record at once: take
    // number physEVENT_BLOCK_SIZE lands on the record of take 0. The pointers in the vector were
    // freed long before, so they are compared as addresses and not read.
    EXPECT_EQ(pool.CountLive(), 0);
    EXPECT_EQ(taken[0], taken[size_t(physEVENT_BLOCK_SIZE)]);

    // A record kept in use where the cursor comes round again.
    physCOLLISION_EVENT* kept = pool.Take();
    // The count starts at 1 because the kept record already used one slot of the round. After
    // these takes the cursor stands at that record again.
    for (int i = 1; i < physEVENT_BLOCK_SIZE; ++i)
        pool.Free(pool.Take());
    // The slot under the cursor is still in use, so this take must not hand it out. A second block
    // is the expected answer, with two live records, one of them the kept one.
    physCOLLISION_EVENT* next = pool.Take();
    EXPECT_EQ(pool.CountBlocks(), 2);
    EXPECT_NE(next, kept);
    EXPECT_EQ(kept->free, 0);
    EXPECT_EQ(pool.CountLive(), 2);
    EXPECT_EQ(pool.GetLastTaken(), next);
    pool.Free(next);
    pool.Free(kept);
    pool.Free(kept);   // freeing twice counts once
    EXPECT_EQ(pool.CountLive(), 0);
}

// Links in address order, as the pending lists keep them.
struct LINKS {
    // Each link is allocated on its own so that sorting moves the pointers and leaves the
    // addresses alone. Comparing the unique_ptrs compares those addresses, so links[0] is the link
    // whose list is delivered first; the delivery tests below depend on that.
    explicit LINKS(int n)
    {
        for (int i = 0; i < n; ++i)
            links.push_back(std::make_unique<physBODY_LINK>(nullptr));
        std::sort(links.begin(), links.end());
    }
    physBODY_LINK* operator[](size_t i) const { return links[i].get(); }
    std::vector<std::unique_ptr<physBODY_LINK>> links;
};

// Files a record under the first link and names the second as the body it met. The tag travels in
// normalSpeed, which lets a test tell at delivery which call a record came from.
void AddEvent(physCOLLISION_EVENTS& events, physBODY_LINK* link, physBODY_LINK* other, float tag = 0.0f)
{
    physCOLLISION_EVENT* event = events.Take();
    event->link = link;
    event->other = other;
    event->normalSpeed = tag;
    // The record belongs to the event lists from here on and must not be used again: when the link
    // already has a record for the same other body or ragdoll, this one is not kept.
    events.Add(event);
}

TEST(CollisionEvents, MoreThanAThousandListsInOneStepAreAllKeptAndDelivered)
{
    physCOLLISION_EVENTS events;
    // 1001 links get a list each, and the last one serves as the common other body without getting
    // a list itself.
    LINKS links(1002);
    // The second round runs on the pools the first one left behind, so it checks that delivery
    // gave back the lists and records, and that the grown table is used again without growing
    // further.
    for (size_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (size_t i = 0; i < 1001; ++i)
            AddEvent(events, links[i], links[1001], float(i));
        EXPECT_EQ(events.CountLists(), 1001);
        EXPECT_EQ(events.GetListPool().CountLive(), 1001);
        std::vector<int> seen(1001, 0);
        const physBODY_LINK* previous = nullptr;
        events.Deliver([&](physCOLLISION_EVENT* event) {
            // In link order, each list's own record.
            EXPECT_LT(previous, event->link);
            previous = event->link;
            // The tag is the link's index. Whole numbers up to 1000 are exact in a float, so the
            // conversion back loses nothing.
            const size_t i = size_t(event->normalSpeed);
            ASSERT_LT(i, seen.size());
            EXPECT_EQ(event->link, links[i]);
            ++seen[i];
        });
        // A count of exactly 1 in all 1001 places rules out both a lost list and one delivered
        // twice.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 1001);
        EXPECT_EQ(events.CountLists(), 0);
        EXPECT_EQ(events.GetListPool().CountLive(), 0);
        EXPECT_EQ(events.GetEventPool().CountLive(), 0);
    }
    // The table grew by one block and kept it.
    EXPECT_EQ(events.GetListPool().CountEntries(), 2 * physEVENT_BLOCK_SIZE);
}

TEST(CollisionEvents, ARecordPerOtherBodyAndPerOtherRagdoll)
{
    objSCENE scene;
    objINSTANCE* ragdoll = scene.CreateInstance(nullptr, nullptr);
    objINSTANCE* another = scene.CreateInstance(nullptr, nullptr);
    // Link 0 is the body that receives the records, and links 1 to 6 are what it touches.
    LINKS links(7);
    physBODY_LINK* body = links[0];
    // Bones 1-3 of one ragdoll, bone 4 of another, 5 a plain body, 6 a
    // plain body with the first ragdoll's owner.
    for (size_t i = 1; i <= 4; ++i) {
        links[i]->kind = 1;
        links[i]->SetOwner(i == 4 ? another : ragdoll);
    }
    // Sharing the ragdoll's owner is not enough to be merged with it. The kind has to mark the
    // link as a bone too, so link 6 keeps a record of its own.
    links[6]->kind = 0;
    links[6]->SetOwner(ragdoll);
    physCOLLISION_EVENTS events;
    // Traced in order: 1 is kept, 2 is dropped as the same ragdoll, 5 is kept, 3 is dropped like
    // 2, the second 5 repeats a body, 4 is kept for the other ragdoll, 6 is kept as a plain body,
    // and the last 1 repeats. That leaves 1, 5, 4, 6, with the first record of each group
    // surviving.
    const size_t order[] = {1, 2, 5, 3, 5, 4, 6, 1};
    for (size_t i : order)
        AddEvent(events, body, links[i], float(i));
    std::vector<int> delivered;
    events.Deliver([&](physCOLLISION_EVENT* event) { delivered.push_back(int(event->normalSpeed)); });
    EXPECT_EQ(delivered, (std::vector<int>{1, 5, 4, 6}));
    // The four dropped records count here as well: they must have gone back to the pool, or live
    // ones would remain.
    EXPECT_EQ(events.GetEventPool().CountLive(), 0);
}

TEST(CollisionEvents, ALinkThatGoesTakesItsListAndTheRecordsNamingIt)
{
    LINKS links(4);
    physCOLLISION_EVENTS events;
    // The records are 0 to 1, 1 to 0, 2 to 1, 2 to 3 and 3 to 2. Removing link 1 has to drop the
    // first three, and with them the lists of links 0 and 1, leaving two live records.
    AddEvent(events, links[0], links[1]);
    AddEvent(events, links[1], links[0]);
    AddEvent(events, links[2], links[1]);
    AddEvent(events, links[2], links[3]);
    AddEvent(events, links[3], links[2]);
    events.Remove(links[1]);
    EXPECT_EQ(events.Find(links[1]), nullptr);
    // Link 0's only record named link 1: its list went too.
    EXPECT_EQ(events.Find(links[0]), nullptr);
    ASSERT_NE(events.Find(links[2]), nullptr);
    ASSERT_EQ(events.Find(links[2])->count, 1);
    EXPECT_EQ(events.Find(links[2])->first->other, links[3]);
    // The removed record was the head of link 2's list, so the head must move on to the survivor,
    // which is now both first and last.
    EXPECT_EQ(events.Find(links[2])->last, events.Find(links[2])->first);
    EXPECT_EQ(events.GetEventPool().CountLive(), 2);

    // A link removed while delivery runs (link 0's list comes first): its
    // records not yet handed out are not handed out.
    AddEvent(events, links[0], links[2]);
    int count = 0;
    // Three records are pending: 0 to 2, 2 to 3 and 3 to 2. The handler removes link 3 during the
    // first call, which takes the other two, so it runs just once. The record in hand does not
    // name link 3 and is still readable after the removal.
    events.Deliver([&](physCOLLISION_EVENT* event) {
        ++count;
        EXPECT_EQ(event->link, links[0]);
        events.Remove(links[3]);
    });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(events.GetEventPool().CountLive(), 0);
    EXPECT_EQ(events.CountLists(), 0);
}

TEST(ContactScaling, ContactModesBodySetsAndWeightClassesChooseTheImmovableSide)
{
    objSCENE scene;
    objINSTANCE* player = scene.CreateInstance(nullptr, nullptr);
    objINSTANCE* crate = scene.CreateInstance(nullptr, nullptr);
    struct CASE {
        const char* what;
        int32_t modeA, classA, modeB, classB;
        int crateSet;   // 0 none, 1 not affected by the player, 2 affected
        physCONTACT_SCALE want;
    } cases[] = {
        {"equal classes", 4, 2, 4, 2, 0, physSCALE_NONE},
        {"B heavier", 4, 2, 4, 3, 0, physSCALE_B_IMMOVABLE},
        {"A heavier", 4, 4, 4, 1, 0, physSCALE_A_IMMOVABLE},
        {"mode 1 on either side", 4, 2, 1, 3, 0, physSCALE_NONE},
        {"mode 3: A's set is not moved by the player", 4, 2, 3, 2, 1, physSCALE_B_IMMOVABLE},
        {"mode 3: a set the player moves falls back on the classes", 4, 2, 3, 3, 2, physSCALE_B_IMMOVABLE},
        {"mode 3 without sets: the classes", 3, 3, 4, 2, 0, physSCALE_A_IMMOVABLE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        physBODY_LINK a(crate);
        physBODY_LINK b(player);
        a.contactMode = c.modeA;
        a.weightClass = c.classA;
        b.contactMode = c.modeB;
        b.weightClass = c.classB;
        if (c.crateSet) {
            // The set hangs on the crate's instance, not on the link. The scaling has to reach it
            // through the link's owner.
            physRB_PARAMS params;
            params.Set(physRB_AFFECTED_BY_PLAYER, c.crateSet == 2);
            physAttachBodySet(crate, new physBODY_SET(crate, params));
        }
        EXPECT_EQ(physWORLD_LISTENER::ScaleContact(a, b), c.want);
        // Seen from the other side, the other side.
        const physCONTACT_SCALE mirrored = c.want == physSCALE_A_IMMOVABLE   ? physSCALE_B_IMMOVABLE
                                           : c.want == physSCALE_B_IMMOVABLE ? physSCALE_A_IMMOVABLE
                                                                             : physSCALE_NONE;
        // The arguments are swapped because the pair may be reported in either order. The answer
        // must then name the same body, so A and B change places and physSCALE_NONE stays as it
        // is.
        EXPECT_EQ(physWORLD_LISTENER::ScaleContact(b, a), mirrored);
        // Detaching deletes the set. Without this, the next case with crateSet 0 would still find
        // the set of the case before it.
        physAttachBodySet(crate, nullptr);
    }
}

// --- the world listener in a Bullet world --------------------------------

// The game's handler: a copy of each delivered record.
class EVENT_SYSTEM : public physSYSTEM_HK {
public:
    // The record itself is copied because it goes back to the pool after delivery and may be
    // filled again. Its link and other are still plain pointers, which can name a body deleted
    // since.
    void DispatchCollisionEvent(physCOLLISION_EVENT* event) override { delivered.push_back(*event); }
    std::vector<physCOLLISION_EVENT> delivered;
};

// Builds a world for each test, with helpers that place bodies, step, deliver, and pick out the
// records of one body. The bodies are held by the tests' own variables, so they go before the
// fixture's system and scene do.
class WorldListener : public ::testing::Test {
protected:
    void SetUp() override
    {
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        // A fatal failure here makes the framework skip the test body, so no test runs without a
        // world.
        ASSERT_TRUE(m_system.HasWorld());
    }
    // Makes a new instance per call. Two bodies share an owner only when a test passes the same
    // pointer twice, which matters because bodies of one owner give no records.
    objINSTANCE* Owner() { return m_scene.CreateInstance(nullptr, nullptr); }
    // A sphere at p; reports its collisions unless told not to.
    std::unique_ptr<physRIGID_OBJECT> Sphere(const m3dV& p, float radius, int32_t motion, objINSTANCE* owner)
    {
        std::unique_ptr<physSHAPE> shape(m_system.CreateSphereShape(radius));
        return Body(shape.get(), p, motion, owner);
    }
    // A flat cylinder of radius 5 and height 1 with its top at y.
    std::unique_ptr<physRIGID_OBJECT> Slab(float y, int32_t motion, objINSTANCE* owner)
    {
        std::unique_ptr<physSHAPE> shape(m_system.CreateCylinderShape(5.0f, 1.0f));
        // The cylinder is placed by its centre, half its height below the top: Slab(0) has its
        // centre at -0.5 and reaches from -1 to 0.
        return Body(shape.get(), m3dV{0.0f, y - 0.5f, 0.0f}, motion, owner);
    }
    std::unique_ptr<physRIGID_OBJECT> Body(physSHAPE* shape, const m3dV& p, int32_t motion, objINSTANCE* owner)
    {
        physBODY_DESC desc;
        desc.motionKind = motion;
        desc.transform.SetTranslation(p.x, p.y, p.z);
        std::unique_ptr<physRIGID_OBJECT> body(m_system.CreateRigidBody(&desc, shape, owner));
        // Reporting is switched on for every body made here. A test that wants a silent body
        // clears the bit afterwards.
        body->GetLink().state |= physLINK_REPORTS;
        m_system.AddToWorld(body.get());
        return body;
    }
    // Steps frames of 1/30 s, delivering after each.
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            // The step only gathers records and the second call hands them to the system. Delivery
            // empties the lists, so a contact that lasts produces new records in the next frame.
            m_system.Step(physNOMINAL_SUBSTEP);
            m_system.DeliverCollisionEvents();
        }
    }
    // Matches by the address of the body's link, so the body must still exist when this is called.
    std::vector<physCOLLISION_EVENT> Of(const physBODY* body) const
    {
        std::vector<physCOLLISION_EVENT> out;
        for (const physCOLLISION_EVENT& e : m_system.delivered)
            if (e.link == &body->GetLink())
                out.push_back(e);
        return out;
    }
    static btRigidBody* Kit(const physRIGID_OBJECT& body) { return body.GetKitBody(); }

    objSCENE m_scene;
    EVENT_SYSTEM m_system;
};

TEST_F(WorldListener, ADynamicBodyLandingOnAFixedOneGivesEachBodyOneRecordSeenFromTheDynamicOne)
{
    // Made in either order, so that Bullet reports the pair either way.
    for (bool fixedFirst : {true, false}) {
        SCOPED_TRACE(fixedFirst ? "the fixed body made first" : "the falling body made first");
        m_system.delivered.clear();
        std::unique_ptr<physRIGID_OBJECT> ground, ball;
        if (fixedFirst)
            ground = Slab(0.0f, physDESC_MOTION_FIXED, Owner());
        // The centre at 0.49 with a radius of 0.5 puts the lowest point at -0.01, already
        // touching, so the first step finds the contact.
        ball = Sphere(m3dV{0.0f, 0.49f, 0.0f}, 0.5f, 1, Owner());
        if (!fixedFirst)
            ground = Slab(0.0f, physDESC_MOTION_FIXED, Owner());
        Kit(*ball)->setLinearVelocity(btVector3(1.0f, -3.0f, 0.0f));
        // Steps and delivers separately instead of calling Run, so that the number of delivered
        // records can be read in between.
        m_system.Step(physNOMINAL_SUBSTEP);
        const size_t firstStep = m_system.delivered.size();
        m_system.DeliverCollisionEvents();
        EXPECT_EQ(firstStep, 0u);   // nothing before delivery
        const std::vector<physCOLLISION_EVENT> onBall = Of(ball.get());
        const std::vector<physCOLLISION_EVENT> onGround = Of(ground.get());
        ASSERT_EQ(onBall.size(), 1u);
        ASSERT_EQ(onGround.size(), 1u);
        EXPECT_EQ(m_system.delivered.size(), 2u);
        const physCOLLISION_EVENT& b = onBall[0];
        const physCOLLISION_EVENT& g = onGround[0];
        EXPECT_EQ(b.other, &ground->GetLink());
        EXPECT_EQ(g.other, &ball->GetLink());
        // Both records carry the same normal, up from the fixed body to the ball; the ground's
        // record is not mirrored. The ball's velocity of (1, -3, 0) along (0, 1, 0) gives -3 in
        // both, negative for approaching, and what is left across it gives 1.
        for (const physCOLLISION_EVENT* e : {&b, &g}) {
            EXPECT_NEAR(e->normal.x, 0.0f, 1e-3f);
            EXPECT_NEAR(e->normal.y, 1.0f, 1e-3f);
            EXPECT_NEAR(e->point.x, b.point.x, 1e-6f);
            EXPECT_NEAR(e->point.y, 0.0f, 0.2f);
            EXPECT_NEAR(std::fabs(e->point.x), 0.0f, 0.2f);
            // The velocities from before the solver: approaching at 3 m/s,
            // sliding at 1.
            EXPECT_NEAR(e->normalSpeed, -3.0f, 0.05f);
            EXPECT_NEAR(e->tangentSpeed, 1.0f, 0.05f);
            EXPECT_EQ(e->free, 0);
        }
        // Unlike the normal, the velocities are told from each record's own side: velocity is that
        // of the body the record belongs to, otherVelocity that of the body it met.
        EXPECT_NEAR(b.velocity.y, -3.0f, 0.05f);
        EXPECT_NEAR(b.otherVelocity.y, 0.0f, 1e-6f);
        EXPECT_NEAR(g.velocity.y, 0.0f, 1e-6f);
        EXPECT_NEAR(g.otherVelocity.x, 1.0f, 0.05f);
        EXPECT_EQ(m_system.GetCollisionEvents().CountLists(), 0);
        ball.reset();
        ground.reset();
    }
}

TEST_F(WorldListener, PairsThatGiveNoRecordOrOnlyOne)
{
    // The ground made below always reports. A silent ball on a fixed ground still gives nothing,
    // so the fixed body's flag does not count, while between two moving bodies one reporting side
    // is enough for records on both. A missing owner costs the ground its own record but not the
    // ball's.
    struct CASE {
        const char* what;
        int32_t groundMotion;
        int32_t ballMotion;
        bool sameOwner;
        bool groundOwned;
        bool ballReports;
        int32_t contactMode;
        size_t wantBall;
        size_t wantGround;
    } cases[] = {
        {"two bodies of one owner", physDESC_MOTION_FIXED, 1, true, true, true, 4, 0, 0},
        {"a fixed and a keyframed body", physDESC_MOTION_FIXED, physDESC_MOTION_KEYFRAMED, false, true, true, 4, 0, 0},
        {"the fixed body without an owner", physDESC_MOTION_FIXED, 1, false, false, true, 4, 1, 0},
        {"the moving body does not report", physDESC_MOTION_FIXED, 1, false, true, false, 4, 0, 0},
        {"contact mode 3", physDESC_MOTION_FIXED, 1, false, true, true, 3, 0, 0},
        {"two moving bodies, one reporting", 1, 1, false, true, false, 4, 1, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_system.delivered.clear();
        objINSTANCE* owner = Owner();
        auto ground = Slab(0.0f, c.groundMotion, c.groundOwned ? (c.sameOwner ? owner : Owner()) : nullptr);
        // The ball's lowest point is at -0.05, so the two overlap from the start and one frame is
        // enough.
        auto ball = Sphere(m3dV{0.0f, 0.45f, 0.0f}, 0.5f, c.ballMotion, owner);
        if (!c.ballReports)
            ball->GetLink().state &= uint8_t(~physLINK_REPORTS);
        ball->GetLink().contactMode = c.contactMode;
        Run(1);
        EXPECT_EQ(Of(ball.get()).size(), c.wantBall);
        EXPECT_EQ(Of(ground.get()).size(), c.wantGround);
    }
}

TEST_F(WorldListener, ManyPointsOfOnePairAndThreeBonesOfOneRagdollGiveOneRecord)
{
    auto ground = Slab(0.0f, physDESC_MOTION_FIXED, Owner());
    // A slab resting on the ground touches it at several points at once
    // once Bullet's manifold has gathered them.
    auto slab = Slab(0.99f, 1, Owner());
    objINSTANCE* ragdoll = Owner();
    std::vector<std::unique_ptr<physRIGID_OBJECT>> bones;
    for (int i = 0; i < 3; ++i) {
        // The bones stand at x = -1.5, 0 and 1.5, clear of each other. Their lowest point is 1.44
        // - 0.5 = 0.94, slightly inside the slab, whose top is at 0.99.
        bones.push_back(Sphere(m3dV{-1.5f + 1.5f * float(i), 1.44f, 0.0f}, 0.5f, 1, ragdoll));
        // Marks the sphere as a bone. With kind 1 and a shared owner the three count as one other
        // body for the slab.
        bones.back()->GetLink().kind = 1;
    }
    Run(10);
    // The ten settling frames left records too. They are dropped so that the counts below are
    // those of a single frame.
    m_system.delivered.clear();
    Run(1);
    btDispatcher* dispatcher = m_system.GetKitWorld()->GetBulletWorld()->getDispatcher();
    // The largest number of points in one manifold proves the setup: if no pair had several
    // points, one record per pair would show nothing about merging them.
    int mostPoints = 0;
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i)
        mostPoints = std::max(mostPoints, dispatcher->getManifoldByIndexInternal(i)->getNumContacts());
    EXPECT_GE(mostPoints, 2);
    const std::vector<physCOLLISION_EVENT> onSlab = Of(slab.get());
    // One for the ground, one for the ragdoll.
    ASSERT_EQ(onSlab.size(), 2u);
    // The two records may come in either order, so either place will do for the ground's.
    EXPECT_EQ(onSlab[0].other == &ground->GetLink() || onSlab[1].other == &ground->GetLink(), true);
    EXPECT_EQ(Of(ground.get()).size(), 1u);
    // The merging works from the slab's side only. Each bone has a list of its own and gets its
    // own record of the slab.
    for (const auto& bone : bones)
        EXPECT_EQ(Of(bone.get()).size(), 1u);
}

TEST_F(WorldListener, TheHeavierClassIsNotPushedByTheLighter)
{
    struct CASE {
        const char* what;
        int32_t hitter;
        int32_t hit;
        int32_t hitMode;
        bool pushed;
    } cases[] = {
        {"class 2 into class 3", 2, 3, 4, false},
        {"class 3 into class 3", 3, 3, 4, true},
        {"class 3 into class 2", 3, 2, 4, true},
        {"contact mode 1 scales nothing", 2, 3, 1, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // High above the ground, side by side; gravity acts on y alone.
        auto hitter = Sphere(m3dV{-2.0f, 50.0f, 0.0f}, 0.5f, 1, Owner());
        // The surfaces start 2 - 0.5 - 0.5 = 1 apart. At 10 m/s they meet after 0.1 s, about three
        // frames, well within the ten that are run. Both fall alike and stay level.
        auto hit = Sphere(m3dV{0.0f, 50.0f, 0.0f}, 0.5f, 1, Owner());
        hitter->GetLink().weightClass = c.hitter;
        hit->GetLink().weightClass = c.hit;
        hit->GetLink().contactMode = c.hitMode;
        Kit(*hitter)->setLinearVelocity(btVector3(10.0f, 0.0f, 0.0f));
        Run(10);
        const btVector3 v = Kit(*hit)->getLinearVelocity();
        if (c.pushed) {
            EXPECT_GT(v.x(), 1.0f);
        } else {
            EXPECT_LT(std::fabs(v.x()), 1e-3f);
            EXPECT_LT(std::fabs(v.z()), 1e-3f);
            // The lighter one bounced off as from a wall.
            EXPECT_LT(Kit(*hitter)->getLinearVelocity().x(), 1e-3f);
        }
        // Scaling changes how the contact pushes, not whether it is recorded: the body that was
        // not moved gets its event as well.
        EXPECT_FALSE(Of(hit.get()).empty());
    }
}

TEST_F(WorldListener, ABodyThatGoesGivesNoEventLater)
{
    auto ground = Slab(0.0f, physDESC_MOTION_FIXED, Owner());
    auto ball = Sphere(m3dV{0.0f, 0.45f, 0.0f}, 0.5f, 1, Owner());
    auto other = Sphere(m3dV{3.0f, 0.45f, 0.0f}, 0.5f, 1, Owner());
    m_system.Step(physNOMINAL_SUBSTEP);
    // One list each for the ground, the ball and the other sphere. The ground's holds two records,
    // one per sphere.
    ASSERT_EQ(m_system.GetCollisionEvents().CountLists(), 3);
    // Deleted before delivery: its record and the ground's record of it go.
    const physBODY_LINK* gone = &ball->GetLink();
    ball.reset();
    m_system.DeliverCollisionEvents();
    for (const physCOLLISION_EVENT& e : m_system.delivered) {
        // Only the address is compared here. The link went with its body and must not be read.
        EXPECT_NE(e.link, gone);
        EXPECT_NE(e.other, gone);
    }
    EXPECT_EQ(Of(other.get()).size(), 1u);
    // Of the four records, the ball's own and the ground's of the ball are gone. The other
    // sphere's and the ground's of it remain.
    EXPECT_EQ(m_system.delivered.size(), 2u);

    // Taken out of the world: released from its set, no records after.
    m_system.RemoveFromWorld(other.get());
    EXPECT_NE(other->GetFlags() & physBODY_RELEASED, 0u);
    m_system.delivered.clear();
    Run(3);
    EXPECT_TRUE(m_system.delivered.empty());
}

TEST_F(WorldListener, APointWithoutAFinitePositionIsNotRecorded)
{
    auto ground = Slab(0.0f, physDESC_MOTION_FIXED, Owner());
    auto ball = Sphere(m3dV{0.0f, 0.45f, 0.0f}, 0.5f, 1, Owner());
    // A listener of the test's own, writing to the system's events. Nothing steps the world in
    // this test, so the records come from the direct calls alone.
    physWORLD_LISTENER listener(m_system.GetCollisionEvents());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A contact point is given as position, normal and distance. Both distances here count as
    // touching, so the position is the one reason left to refuse the points.
    const physCONTACT_POINT bad[] = {{m3dV{nan, 0, 0}, m3dV{0, -1, 0}, -0.01f},
                                     {m3dV{0, inf, 0}, m3dV{0, -1, 0}, 0.0f}};
    listener.OnContacts(Kit(*ball), Kit(*ground), bad, 2);
    // Refused points must not leave an empty list behind either.
    EXPECT_EQ(m_system.GetCollisionEvents().CountLists(), 0);
    // A good point after a bad one is the one recorded; one apart is not.
    // A good point after a bad one is the one recorded; one apart is not.
    // Bullet's normal on its second body points at the first: whichever
    // comes first, the record's normal points at the ball.
    for (bool ballFirst : {true, false}) {
        SCOPED_TRACE(ballFirst ? "the ball first" : "the ground first");
        // Keeps the normal pointing at whichever body is passed first: up for the ball, down for
        // the ground. In the second case the listener has to turn it round to arrive at the
        // expected +1.
        const float up = ballFirst ? 1.0f : -1.0f;
        // The first point has no finite position and the second is 0.5 apart, so the search has to
        // go on to the third. Its x of 0.25 identifies it below.
        const physCONTACT_POINT mixed[] = {{m3dV{nan, 0, 0}, m3dV{0, up, 0}, -0.01f},
                                           {m3dV{9, 9, 9}, m3dV{0, up, 0}, 0.5f},
                                           {m3dV{0.25f, 0, 0}, m3dV{0, up, 0}, -0.01f}};
        if (ballFirst)
            listener.OnContacts(Kit(*ball), Kit(*ground), mixed, 3);
        else
            listener.OnContacts(Kit(*ground), Kit(*ball), mixed, 3);
        const physCOLLISION_EVENT_LIST* list = m_system.GetCollisionEvents().Find(&ball->GetLink());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count, 1);
        EXPECT_NEAR(list->first->point.x, 0.25f, 1e-6f);
        EXPECT_NEAR(list->first->normal.y, 1.0f, 1e-6f);
        EXPECT_EQ(list->first->other, &ground->GetLink());
        // Empties the lists for the next round. A record left over for the same pair would keep
        // the new one out, and the checks would then read the old one.
        m_system.DiscardCollisionEvents();
    }
}

TEST_F(WorldListener, AfterWarmUpAStepWithAHundredContactsAllocatesNothing)
{
    auto ground = Slab(0.0f, physDESC_MOTION_FIXED, Owner());
    std::vector<std::unique_ptr<physRIGID_OBJECT>> balls;
    // A grid of ten by ten with a spacing of 0.7 for spheres 0.6 wide, so they do not touch each
    // other. The corners are about 4.45 from the axis, inside the slab's radius of 5, and each
    // sphere starts 0.01 deep in the slab.
    for (int i = 0; i < 100; ++i)
        balls.push_back(
            Sphere(m3dV{-3.15f + 0.7f * float(i % 10), 0.29f, -3.15f + 0.7f * float(i / 10)}, 0.3f, 1, Owner()));
    // These frames let the pools and the world's own storage grow to the size this scene needs, so
    // that the measured step can work with what is there.
    Run(5);
    m_system.delivered.clear();
    // Clearing keeps the capacity and the reserve exceeds the 200 copies to come, so the test's
    // own vector does not grow while allocations are being counted.
    m_system.delivered.reserve(1000);
    const int64_t before = dsHeapGetAllocationCount();
    m_system.Step(physNOMINAL_SUBSTEP);
    // Read between the two calls, so that a failure tells whether the step or the delivery
    // allocated.
    const int64_t afterStep = dsHeapGetAllocationCount();
    m_system.DeliverCollisionEvents();
    EXPECT_EQ(afterStep, before);
    EXPECT_EQ(dsHeapGetAllocationCount(), before);
    // Two records for each of the hundred contacts, one on the ball and one on the ground. This
    // also shows that the step measured above really did the work.
    EXPECT_EQ(m_system.delivered.size(), 200u);
}

}   // namespace
