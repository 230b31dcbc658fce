// The kit-based physics system: the world's life cycle, its broad phase and
// gravity, the fixed-substep stepping, and the kit memory of threads.

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/level/gs_level_hooks.h"
#include "engine/level/gs_sync_pos_table.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_log_output.h"
#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_asset_text.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_breakable.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_destr_library.h"
#include "engine/physkit/phys_kit_memory.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "engine/physkit/phys_world_parts.h"

namespace {

// Records the steps of world creation and destruction, and the per-substep
// work with its lengths.
class ORDER_SYSTEM : public physSYSTEM_HK {
public:
    // Zero is answered every time; the progress calls matter here only as entries in the log, five
    // from the kit's start and five more from the making of a world.
    int ReportProgress() override
    {
        Note("progress");
        return 0;
    }
    void BeforeCreateWorld() override { Note("before"); }
    // The suffix records whether the world existed at the moment of the call, so a comparison of
    // the log checks the state along with the order.
    void AfterCreateWorld() override { Note(HasWorld() ? "after(world)" : "after"); }
    int CreateDestructionWorld() override
    {
        Note("destruction world");
        return 1;
    }
    void DestroyDestructionWorld() override { Note(HasWorld() ? "destroy destruction(world)" : "destroy destruction"); }
    // The note is taken before the base class runs, so it shows the state the shutdown finds. The
    // base call has to stay: it is what stops the kit, and the tests check for that afterwards.
    void ShutdownKit() override
    {
        Note(HasWorld() ? "shutdown(world)" : "shutdown");
        physSYSTEM_HK::ShutdownKit();
    }
    // Serves as the probe for a full scratch arena: a request that no longer fits asks this
    // question once, so the counter equals the number of spilled blocks.
    bool UsesDataArchives() override
    {
        ++overflows;
        return false;
    }
    // Keeps each length, not just a count, so a test can check both how many substeps ran and that
    // each was a thirtieth of a second.
    void RunSubstepPass(float length) override { substeps.push_back(length); }
    void RunStartOfStepPass() override { ++starts; }

    // Drops the step unless recording is on, so tests that only look at the counters gather no
    // log.
    void Note(const char* step)
    {
        if (recording)
            order.emplace_back(step);
    }

    bool recording = false;
    std::vector<std::string> order;
    std::vector<float> substeps;
    int starts = 0;
    int overflows = 0;
};

TEST(PhysWorld, SteppingAdvancesByFixedSubstepsOfAClampedFrame)
{
    // One Step call with what must hold after it. The substep count belongs to this frame alone,
    // while the world time is the total since the world was made.
    struct FRAME {
        float frameTime;
        int substeps;
        double worldTime;
    };
    struct CASE {
        const char* what;
        std::vector<FRAME> frames;
    };
    // The length of one substep in seconds, about 0.0333. A frame of 0.2 is cut to 1/15, about
    // 0.0667, which is exactly two of these.
    const double third = 1.0 / 30.0;
    // The third case needs two frames. The first, of 0.04, passes one substep of 0.0333, so a
    // second is computed and the simulation reaches 0.0667 while world time is 0.04. The next 0.01
    // brings world time to 0.05, still below 0.0667, so nothing new is computed. World time
    // therefore follows the clamped frames and not the substeps.
    const CASE cases[] = {
        {"a long frame advances by 1/15 in two substeps", {{0.2f, 2, 2 * third}}},
        {"one nominal substep", {{float(third), 1, third}}},
        {"a frame inside the computed substep only interpolates", {{0.04f, 2, 0.04}, {0.01f, 0, 0.05}}},
        {"a zero frame takes no substep", {{0.0f, 0, 0.0}}},
        {"a negative frame counts as zero", {{-1.0f, 0, 0.0}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh system for each case, since world time, the step counter and the time already
        // computed ahead all carry over between steps.
        ORDER_SYSTEM system;
        system.InitKit();
        system.CreateWorld(nullptr);
        ASSERT_TRUE(system.HasWorld());
        for (const FRAME& frame : c.frames) {
            // The recorded lengths would otherwise pile up over the frames, while
            // GetLastSubstepCount speaks of the latest step only.
            system.substeps.clear();
            system.Step(frame.frameTime);
            EXPECT_EQ(system.GetLastSubstepCount(), frame.substeps);
            ASSERT_EQ(int(system.substeps.size()), frame.substeps);
            for (float length : system.substeps)
                EXPECT_NEAR(length, third, 1e-6);
            EXPECT_NEAR(system.GetWorldTime(), frame.worldTime, 1e-6);
            EXPECT_FALSE(system.IsStepping());
            // The flag stays at 1 after the step has returned, unlike IsStepping, so it cannot be
            // used to ask whether a step is running now.
            EXPECT_EQ(system.GetSteppingFlag(), 1);
        }
        // Steps are counted even when they run no substep: the case with frames 0.04 and 0.01 ends
        // at 2, though its second frame computed nothing.
        EXPECT_EQ(system.GetStepCounter(), int(c.frames.size()));
        EXPECT_EQ(system.starts, int(c.frames.size()));
    }
}

// Steps once before the kit starts and once after it, both times with no world. The start pass
// runs in both, giving 2, but counter, flag and world time keep their initial zeros.
TEST(PhysWorld, WithoutAWorldStepRunsOnlyTheStartOfStepPass)
{
    ORDER_SYSTEM system;
    system.Step(0.2f);
    system.InitKit();
    system.Step(0.2f);
    EXPECT_EQ(system.starts, 2);
    EXPECT_TRUE(system.substeps.empty());
    EXPECT_EQ(system.GetStepCounter(), 0);
    EXPECT_EQ(system.GetSteppingFlag(), 0);
    EXPECT_DOUBLE_EQ(system.GetWorldTime(), 0.0);
}

TEST(PhysWorld, TheBroadPhaseReachesAtLeast500AndGravityComesWithTheWorld)
{
    // The six bounds are the three minima followed by the three maxima. Each side is widened on
    // its own: -800 in x moves only the minimum of x, and the other five stay at 500 from the
    // origin. In the inverted case 700 and -900 trade places first, and as both lie beyond 500
    // they are then kept as they are.
    struct CASE {
        const char* what;
        float bounds[6];
        m3dV min, max;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CASE cases[] = {
        {"inside +-500", {-10, -20, -30, 40, 50, 60}, {-500, -500, -500}, {500, 500, 500}},
        {"reaching -800 in x", {-800, 0, 0, 10, 10, 10}, {-800, -500, -500}, {500, 500, 500}},
        {"reaching 900 in z", {0, 0, 0, 10, 10, 900}, {-500, -500, -500}, {500, 500, 900}},
        {"not finite: +-500", {nan, 0, 0, 10, 10, 10}, {-500, -500, -500}, {500, 500, 500}},
        {"inverted x is swapped", {700, 0, 0, -900, 10, 10}, {-900, -500, -500}, {700, 500, 500}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        physSYSTEM_HK system;
        // Gravity reads as zero while there is no world, here and again after DestroyWorld, so
        // callers may ask at any time.
        EXPECT_EQ(system.GetGravityY(), 0.0f);
        EXPECT_EQ(system.GetGravity(nullptr).y, 0.0f);
        system.InitKit();
        system.CreateWorld(c.bounds);
        const physKIT_WORLD* world = system.GetKitWorld();
        ASSERT_NE(world, nullptr);
        // Exact comparison is fine here, because these whole numbers have exact float values and
        // are passed on without arithmetic.
        EXPECT_EQ(world->GetBroadPhaseMin().x, c.min.x);
        EXPECT_EQ(world->GetBroadPhaseMin().y, c.min.y);
        EXPECT_EQ(world->GetBroadPhaseMin().z, c.min.z);
        EXPECT_EQ(world->GetBroadPhaseMax().x, c.max.x);
        EXPECT_EQ(world->GetBroadPhaseMax().y, c.max.y);
        EXPECT_EQ(world->GetBroadPhaseMax().z, c.max.z);
        EXPECT_EQ(world->GetSolverIterations(), 4);
        EXPECT_NEAR(system.GetGravityY(), -9.8f, 1e-6f);
        EXPECT_NEAR(system.GetGravity(nullptr).y, -9.8f, 1e-6f);
        system.DestroyWorld();
        EXPECT_EQ(system.GetGravityY(), 0.0f);
    }
}

TEST(PhysWorld, CreationAndDestructionRunTheirStepsInOrder)
{
    ORDER_SYSTEM system;
    // The name is queued before the kit and the world exist. Making the world loads it into the
    // ragdoll library, and destroying the world empties the queue, so a later world starts with no
    // names from this one.
    system.AddPreloadedName("Ragdoll_A");
    // The table stores only an address, so the system itself serves as an entry. It is there to
    // show that nothing from before is still listed once the new world stands.
    gsGetSyncPosTable().Add(&system);
    system.recording = true;
    system.InitKit();
    const std::vector<std::string> init(5, "progress");
    EXPECT_EQ(system.order, init);
    EXPECT_TRUE(system.IsKitStarted());
    EXPECT_NE(physGetDestrLibrary(), nullptr);

    system.order.clear();
    system.CreateWorld(nullptr);
    // The before hook comes ahead of all progress reports, and the after hook already sees the
    // world. The destruction world is made last, when the world it goes with is complete.
    const std::vector<std::string> create = {"before",   "progress", "progress",     "progress",
                                             "progress", "progress", "after(world)", "destruction world"};
    EXPECT_EQ(system.order, create);
    EXPECT_TRUE(system.IsWorldReady());
    EXPECT_EQ(gsGetSyncPosTable().GetCount(), 0);
    ASSERT_NE(system.GetRagdollLibrary(), nullptr);
    EXPECT_EQ(system.GetRagdollLibrary()->loaded, std::vector<std::string>{"Ragdoll_A"});
    EXPECT_TRUE(system.GetShapeBuilder()->flags & physSHAPE_BUILDER_WORLD);
    EXPECT_EQ(system.GetBusy(), 0);   // the creation's own lock is given back

    system.order.clear();
    system.DestroyWorld();
    // The reverse order of creation: the destruction world goes while the main world still exists,
    // and the kit stops only once the main world is gone, hence no suffix on the shutdown entry.
    const std::vector<std::string> destroy = {"destroy destruction(world)", "shutdown"};
    EXPECT_EQ(system.order, destroy);
    EXPECT_FALSE(system.HasWorld());
    EXPECT_FALSE(system.IsKitStarted());
    EXPECT_FALSE(system.IsWorldReady());
    EXPECT_EQ(physGetDestrLibrary(), nullptr);
    EXPECT_TRUE(system.GetPreloadedNames().empty());
}

TEST(PhysWorld, AWorldNeedsTheKitStartedAndOneKitStartMakesOneStaticCollision)
{
    physSYSTEM_HK system;
    // A request without a running kit is refused quietly and leaves the system usable, as the
    // successful creation further down shows.
    system.CreateWorld(nullptr);
    EXPECT_FALSE(system.HasWorld());

    system.InitKit();
    // The raw pointers are kept to compare identity: a second start that rebuilt the parts would
    // leave users of the first ones with dangling pointers.
    const physSHAPE_BUILDER* builder = system.GetShapeBuilder();
    const physPOOL_MEMORY* pool = system.GetPoolMemory();
    system.InitKit();   // running already: the same parts
    EXPECT_EQ(system.GetShapeBuilder(), builder);
    EXPECT_EQ(system.GetPoolMemory(), pool);
    system.CreateWorld(nullptr);
    EXPECT_TRUE(system.HasWorld());

    // DestroyWorld ends with the kit's stop: the next level starts it again.
    system.DestroyWorld();
    system.CreateWorld(nullptr);
    EXPECT_FALSE(system.HasWorld());
    system.InitKit();
    system.CreateWorld(nullptr);
    EXPECT_TRUE(system.HasWorld());

    // Stopping the kit with a world destroys the world too.
    system.ShutdownKit();
    EXPECT_FALSE(system.HasWorld());
    EXPECT_FALSE(system.IsKitStarted());
}

TEST(PhysWorld, ThreadsAttachOneKitMemoryEach)
{
    physSYSTEM_HK system;
    // Before the kit starts there is no pool to attach to.
    system.AttachThread(1);
    // This static call answers for the calling thread. The main thread gets null even while the
    // kit runs, because its memory is held by the system and reached through GetMainThreadMemory,
    // though the pool counts it.
    EXPECT_EQ(physSYSTEM_HK::GetThreadMemory(), nullptr);

    system.InitKit();
    const physPOOL_MEMORY* pool = system.GetPoolMemory();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetThreadMemoryCount(), 1);   // the main thread's
    EXPECT_EQ(system.GetMainThreadMemory()->GetStackSize(), int32_t(physMAIN_STACK_SIZE));

    // The checks run on a thread of their own because attachment belongs to the thread that asks.
    // The pool starts at one memory, goes to two with the first attach, stays there on the repeat,
    // and returns to one with a single detach, so attaches are not counted.
    std::thread job([&] {
        system.DetachThread(2);   // never attached: nothing
        EXPECT_EQ(pool->GetThreadMemoryCount(), 1);
        system.AttachThread(2);
        system.AttachThread(2);
        EXPECT_EQ(pool->GetThreadMemoryCount(), 2);
        ASSERT_NE(physSYSTEM_HK::GetThreadMemory(), nullptr);
        EXPECT_EQ(physSYSTEM_HK::GetThreadMemory()->GetStackSize(), int32_t(physJOB_STACK_SIZE));
        system.DetachThread(2);
        EXPECT_EQ(physSYSTEM_HK::GetThreadMemory(), nullptr);
        EXPECT_EQ(pool->GetThreadMemoryCount(), 1);
    });
    // The join must come before the kit stops, since the job reads the pool through a plain
    // pointer that the shutdown leaves without an owner.
    job.join();
    // The main thread was never attached as a job thread.
    EXPECT_EQ(physSYSTEM_HK::GetThreadMemory(), nullptr);
    system.ShutdownKit();
    EXPECT_EQ(system.GetPoolMemory(), nullptr);
}

TEST(PhysWorld, AnExhaustedScratchArenaTellsTheSystemAndServesFromTheHeap)
{
    ORDER_SYSTEM system;
    system.InitKit();
    physTHREAD_MEMORY* memory = system.GetMainThreadMemory();
    // The counter afterwards reads exactly the size asked for, so the figures below are simple
    // sums: 1,000,000 used here, and 1,020,000 once the block of 20,000 is added.
    void* first = memory->AllocateScratch(1000000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(system.overflows, 0);
    EXPECT_EQ(memory->GetStackUsed(), 1000000);
    // 24,000 bytes are left: a larger block comes from the heap.
    void* spill = memory->AllocateScratch(30000);
    ASSERT_NE(spill, nullptr);
    EXPECT_EQ(system.overflows, 1);
    EXPECT_EQ(memory->GetStackUsed(), 1000000);
    // A spill does not close the arena. 20,000 bytes still fit into the remaining 24,000, so this
    // block comes from the arena and the system is not told again.
    void* fits = memory->AllocateScratch(20000);
    EXPECT_EQ(system.overflows, 1);
    EXPECT_EQ(memory->GetStackUsed(), 1020000);
    // Blocks are given back in the reverse order of their allocation. The spilled one lies between
    // two arena blocks in that order, so FreeScratch has to handle both origins, and the arena
    // still ends at zero.
    memory->FreeScratch(fits);
    memory->FreeScratch(spill);
    memory->FreeScratch(first);
    EXPECT_EQ(memory->GetStackUsed(), 0);
    EXPECT_EQ(memory->AllocateScratch(-1), nullptr);
}

TEST(PhysWorld, EveryKitAllocationGoesThroughTheEngineHeapAndNoneOutlivesTheKit)
{
    physSYSTEM_HK system;
    // The baseline is read after the system is constructed, so whatever the constructor holds is
    // part of it and does not count as left over at the end.
    const int64_t before = dsHeapGetBytesInUse();
    const int64_t allocationsBefore = dsHeapGetAllocationCount();
    system.InitKit();
    system.CreateWorld(nullptr);
    system.Step(0.2f);
    // The world and its Bullet parts came from the engine heap.
    EXPECT_GT(dsHeapGetBytesInUse(), before + int64_t(physMAIN_STACK_SIZE));
    EXPECT_GT(dsHeapGetAllocationCount(), allocationsBefore);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    system.DestroyWorld();
    // Kit warnings print nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // DestroyWorld also stops the kit, so the byte count must fall back to the baseline exactly,
    // with pool and stack included.
    EXPECT_EQ(dsHeapGetBytesInUse(), before);
}

}   // namespace

namespace {

TEST(PhysWorld, TheLevelHooksDriveTheKitAndTheWorldOfALevel)
{
    physSYSTEM_HK system;
    // The hooks are given no system, yet they act on the one constructed above. Entering takes the
    // busy flag, and it is held until the leave hook, across both the start of the kit and the
    // making of the world.
    gsRunLevelHooks(gsLEVEL_HOOK_PHYSICS_ENTER);
    EXPECT_EQ(system.GetBusy(), 1);
    // Despite its name this hook only starts the kit. The world is made by the bounds hook, which
    // comes later in the load.
    gsRunLevelHooks(gsLEVEL_HOOK_PHYSICS_WORLD_CREATE);
    EXPECT_TRUE(system.IsKitStarted());
    EXPECT_FALSE(system.HasWorld());
    // Without a scene the world takes the least broad phase.
    gsRunLevelHooks(gsLEVEL_HOOK_PHYSICS_BOUNDS);
    ASSERT_TRUE(system.HasWorld());
    EXPECT_EQ(system.GetKitWorld()->GetBroadPhaseMax().x, 500.0f);
    gsRunLevelHooks(gsLEVEL_HOOK_PHYSICS_LEAVE);
    EXPECT_EQ(system.GetBusy(), 0);

    gsRunLevelHooks(gsLEVEL_HOOK_PHYSICS_LEVEL_RELEASE);
    EXPECT_FALSE(system.HasWorld());
    EXPECT_FALSE(system.IsKitStarted());
    EXPECT_EQ(system.GetBusy(), 0);

    // A load that fails before the world stops the kit; a load entered
    // while someone else holds the flag leaves it to them.
    system.SetBusy(1);
    gsRunLevelHooks(gsLEVEL_HOOK_PHYSICS_ENTER);
    gsRunLevelHooks(gsLEVEL_HOOK_PHYSICS_WORLD_CREATE);
    // No bounds hook has run, so there is no world to release here, but the kit was started and
    // has to be stopped all the same.
    gsRunLevelHooks(gsLEVEL_HOOK_PHYSICS_WORLD_RELEASE);
    EXPECT_FALSE(system.IsKitStarted());
    gsRunLevelHooks(gsLEVEL_HOOK_PHYSICS_LEAVE);
    // Leaving gives back only what entering took. The flag was already 1 at the enter hook, so it
    // stays 1 for its holder, who clears it on the next line.
    EXPECT_EQ(system.GetBusy(), 1);
    system.SetBusy(0);
}

// Add answers whether the address was entered, so a repeat and a null are refused without changing
// the count. The entries are never looked into, which is why plain integers can stand for bodies.
TEST(PhysWorld, TheSyncPositionTableListsEachBodyOnce)
{
    gsSYNC_POS_TABLE table;
    int bodies[2] = {};
    EXPECT_TRUE(table.Add(&bodies[1]));
    EXPECT_TRUE(table.Add(&bodies[0]));
    EXPECT_FALSE(table.Add(&bodies[1]));
    EXPECT_FALSE(table.Add(nullptr));
    EXPECT_EQ(table.GetCount(), 2);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
}

}   // namespace

namespace {

// Kept at namespace scope because the log hook is a plain function and has no way to carry a
// pointer to a test's own data.
std::vector<std::string> gSnapshotLog;

// Null becomes an empty line, since building a std::string from a null pointer is undefined.
void KeepLogLine(const char* text) { gSnapshotLog.emplace_back(text ? text : ""); }

// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadSnapshot(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        // fread may return a short count on the last round, so only n bytes are appended, and the
        // loop ends when a read yields nothing.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

TEST(PhysWorld, ASnapshotWritesTheWorldsBodiesAndConstraintsAsAnAsset)
{
    const std::string binaryPath = testing::TempDir() + "phys_snapshot.hkx";
    const std::string textPath = testing::TempDir() + "phys_snapshot.ps";
    // Files left by an earlier run would make the later check that a refused save wrote nothing
    // fail.
    std::remove(binaryPath.c_str());
    std::remove(textPath.c_str());
    physSYSTEM_HK system;
    system.InitKit();
    gSnapshotLog.clear();
    const osOUTPUT_HOOK previous = osSetLogOutputHook(KeepLogLine);
    EXPECT_FALSE(system.SaveSnapshot(binaryPath.c_str(), 1));   // no world yet
    system.CreateWorld(nullptr);
    EXPECT_FALSE(system.SaveSnapshot(nullptr, 1));
    // The old hook is put back before the first ASSERT, because a failing ASSERT leaves the test
    // at once and the hook would stay installed for the tests after it.
    osSetLogOutputHook(previous);
    // Each refused save logs one line: the first for the missing world, naming the path, and the
    // second for the null path.
    ASSERT_EQ(gSnapshotLog.size(), 2u);
    EXPECT_NE(gSnapshotLog[0].find(binaryPath), std::string::npos);
    EXPECT_TRUE(ReadSnapshot(binaryPath).empty());

    std::unique_ptr<physSHAPE> ball(system.CreateSphereShape(0.5f));
    std::unique_ptr<physSHAPE> slab(system.CreateBoxShape(m3dV{4.0f, 0.25f, 3.0f}));
    physBODY_DESC moving;
    moving.mass = 20.0f;
    moving.transform.SetTranslation(1.0f, 2.0f, 3.0f);
    physBODY_DESC fixed;
    fixed.motionKind = physDESC_MOTION_FIXED;
    fixed.transform.SetTranslation(0.0f, -1.0f, 0.0f);
    // A fixed quad of two triangles; a capsule lying along x (a turned
    // capsule in a list).
    physASSET_SHAPE quad;
    quad.kind = physASSET_SHAPE_TRIANGLE_MESH;
    // Four corners of a unit square at height 0, three floats each. The two triangles share
    // corners 0 and 2, so six indices refer to four points.
    quad.points = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    quad.triangles = {0, 1, 2, 0, 2, 3};
    std::unique_ptr<physSHAPE> mesh = physSHAPE::CreatePrimitive(physKitShapeOf(quad));
    std::unique_ptr<physSHAPE> lying(system.CreateCapsuleShape(m3dV{-1.0f, 0.0f, 0.0f}, m3dV{1.0f, 0.0f, 0.0f}, 0.3f));
    std::unique_ptr<physRIGID_OBJECT> sphere(system.CreateRigidBody(&moving, ball.get(), nullptr));
    std::unique_ptr<physRIGID_OBJECT> ground(system.CreateRigidBody(&fixed, slab.get(), nullptr));
    std::unique_ptr<physRIGID_OBJECT> floor(system.CreateRigidBody(&fixed, mesh.get(), nullptr));
    std::unique_ptr<physRIGID_OBJECT> log(system.CreateRigidBody(&moving, lying.get(), nullptr));
    for (physRIGID_OBJECT* body : {sphere.get(), ground.get(), floor.get(), log.get()})
        system.AddToWorld(body);
    physCONSTRAINT_DESC pin;
    pin.kind = physCONSTRAINT_BALL;
    // The pivot is given in world space. The sphere's centre is at (1, 2, 3), so in the body's own
    // space the pivot becomes (0, 1, 0), while the world side keeps (1, 3, 3).
    pin.pivot = m3dV{1.0f, 3.0f, 3.0f};
    // A null second body ties the joint to the world, which the saved asset expresses as body
    // index -1.
    physRIGID_OBJECT* const toWorld[2] = {sphere.get(), nullptr};
    std::unique_ptr<physCONSTRAINT> joint(system.CreateConstraint(&pin, toWorld, nullptr));
    ASSERT_NE(joint, nullptr);
    // The second argument picks the form: 1 writes the binary one and 0 the text, as the two
    // readers used below confirm.
    EXPECT_TRUE(system.SaveSnapshot(binaryPath.c_str(), 1));
    EXPECT_TRUE(system.SaveSnapshot(textPath.c_str(), 0));

    const std::vector<uint8_t> bytes = ReadSnapshot(binaryPath);
    physASSET asset;
    std::string problem;
    ASSERT_TRUE(physReadAsset(bytes.data(), bytes.size(), asset, &problem)) << problem;
    ASSERT_EQ(asset.systems.size(), 1u);
    const physASSET_SYSTEM& world = asset.systems[0];
    ASSERT_EQ(world.bodies.size(), 4u);
    // Bodies are looked up by shape kind, so the test does not depend on the order in which the
    // snapshot lists them. This works because the four shapes are of four different kinds.
    const physASSET_BODY* round = nullptr;
    const physASSET_BODY* flat = nullptr;
    const physASSET_BODY* quadBody = nullptr;
    const physASSET_BODY* logBody = nullptr;
    int32_t roundIndex = -1;
    for (size_t i = 0; i < world.bodies.size(); ++i) {
        if (world.bodies[i].shape.kind == physASSET_SHAPE_SPHERE) {
            round = &world.bodies[i];
            roundIndex = int32_t(i);
        }
        if (world.bodies[i].shape.kind == physASSET_SHAPE_BOX)
            flat = &world.bodies[i];
        if (world.bodies[i].shape.kind == physASSET_SHAPE_TRIANGLE_MESH)
            quadBody = &world.bodies[i];
        if (world.bodies[i].shape.kind == physASSET_SHAPE_LIST)
            logBody = &world.bodies[i];
    }
    // The same corners, however the kit keeps its points.
    auto corners = [](const physASSET_SHAPE& shape) {
        std::vector<float> out;
        // Replaces each index by its three coordinates, so two meshes compare equal even if their
        // points are numbered differently; the quad gives 6 times 3, or 18 floats. An index past
        // the points yields -1, a value the quad never has, so it shows up as a mismatch and not
        // as a read out of bounds.
        for (uint32_t index : shape.triangles)
            for (int k = 0; k < 3; ++k)
                out.push_back(index * 3 + k < shape.points.size() ? shape.points[index * 3 + k] : -1.0f);
        return out;
    };
    ASSERT_NE(quadBody, nullptr);
    EXPECT_EQ(corners(quadBody->shape), corners(quad));
    ASSERT_NE(logBody, nullptr);
    ASSERT_EQ(logBody->shape.children.size(), 1u);
    EXPECT_EQ(logBody->shape.children[0].shape.kind, physASSET_SHAPE_CAPSULE);
    EXPECT_NEAR(logBody->shape.children[0].shape.radius, 0.3f, 1e-5f);
    ASSERT_NE(round, nullptr);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(round->motion, 1);
    EXPECT_NEAR(round->mass, 20.0f, 1e-3f);
    EXPECT_NEAR(round->shape.radius, 0.5f, 1e-6f);
    EXPECT_NEAR(round->transform.position[0], 1.0f, 1e-6f);
    EXPECT_NEAR(round->transform.position[2], 3.0f, 1e-6f);
    EXPECT_EQ(flat->motion, 4);
    EXPECT_EQ(flat->mass, 0.0f);
    EXPECT_NEAR(flat->shape.halfExtents[0], 4.0f, 1e-5f);
    EXPECT_NEAR(flat->transform.position[1], -1.0f, 1e-6f);
    ASSERT_EQ(world.constraints.size(), 1u);
    const physASSET_CONSTRAINT& c = world.constraints[0];
    EXPECT_EQ(c.kind, physASSET_BALL_AND_SOCKET);
    EXPECT_EQ(c.bodyA, roundIndex);
    EXPECT_EQ(c.bodyB, -1);
    EXPECT_NEAR(c.pivotA[1], 1.0f, 1e-5f);   // one above the sphere's centre
    EXPECT_NEAR(c.pivotB[1], 3.0f, 1e-5f);   // in the world

    // The text form holds the same asset.
    const std::vector<uint8_t> text = ReadSnapshot(textPath);
    physASSET fromText;
    // The file's bytes carry no terminating zero, so the parser is given both a start and an end.
    const char* start = reinterpret_cast<const char*>(text.data());
    ASSERT_TRUE(physAssetFromText(start, start + text.size(), fromText, &problem)) << problem;
    // Whole assets are compared without a tolerance, so the text form must write its floats
    // precisely enough to read back to the same values.
    EXPECT_EQ(fromText, asset);
    // The joint goes first because it refers to the sphere. The bodies then leave the world before
    // their owners delete them, and the shapes, declared earlier than the bodies, are destroyed
    // after them.
    joint.reset();
    for (physRIGID_OBJECT* body : {sphere.get(), ground.get(), floor.get(), log.get()})
        system.RemoveFromWorld(body);
    std::remove(binaryPath.c_str());
    std::remove(textPath.c_str());
}

}   // namespace

namespace {

// Bullet's warnings reach the kit's error report through every world's
// debug drawer, which draws nothing: silent as shipped, one line each on
// the diagnostic output with TVX_DEBUG_OUTPUT set.
TEST(PhysKitErrorReport, BulletsWarningsAreSilentUnlessDebugOutputIsOn)
{
    const char* old = getenv("TVX_DEBUG_OUTPUT");
    // The value is copied because the pointer from getenv may no longer be valid once setenv or
    // unsetenv has run. Further down the old pointer is only tested for null.
    const std::string kept = old ? old : "";
    physKIT_WORLD world(m3dV{-500, -500, -500}, m3dV{500, 500, 500});
    btIDebugDraw* drawer = world.GetBulletWorld()->getDebugDrawer();
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->getDebugMode(), int(btIDebugDraw::DBG_NoDebug));
    // The rows fix the line ending too: a report without a newline gets one, and a report that
    // already ends in one does not get a second. All rows use the same world, so the variable has
    // to be looked up at the time of the report and not once at the world's creation.
    const struct {
        const char* debugOutput;
        const char* report;
        std::string want;
    } cases[] = {
        {nullptr, "Overflow in AABB, object removed from simulation", ""},
        {"1", "Overflow in AABB, object removed from simulation",
         "physics kit: Overflow in AABB, object removed from simulation\n"},
        {"1", "two lines ending\n", "physics kit: two lines ending\n"},
        {"1", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report ? c.report : "null");
        if (c.debugOutput)
            setenv("TVX_DEBUG_OUTPUT", c.debugOutput, 1);
        else
            unsetenv("TVX_DEBUG_OUTPUT");
        testing::internal::CaptureStderr();
        if (c.report)
            drawer->reportErrorWarning(c.report);
        else
            physKitErrorReport(nullptr, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want);
    }
    // Restores the variable to its earlier value or to being unset, which are different states, so
    // that later tests see the environment they were started with.
    if (old)
        setenv("TVX_DEBUG_OUTPUT", kept.c_str(), 1);
    else
        unsetenv("TVX_DEBUG_OUTPUT");
}

}   // namespace
