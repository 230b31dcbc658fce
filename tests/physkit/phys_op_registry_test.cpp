// The physics operation registry: its lists of weak references, the passes
// that apply them, cancelling, clearing, and the per-thread queues that job
// threads fill while the main thread runs frames.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_system.h"
#include "tests/physkit/phys_clamp_body.h"

namespace {

// A target that counts its velocity clamps.
class TARGET : public physCMD_TARGET {
public:
    void ClampVelocities() override { ++clamps; }
    int clamps = 0;
};

using phystest::CLAMP_BODY;

// An operation that writes its tag to a log when applied, counts its
// deletion, and may run an action of its own during Apply.
class LOG_OP : public physCMD {
public:
    // The defaults make an operation without target, clamp or deletion counter, so most cases pass
    // just a log and a tag.
    LOG_OP(std::string* log, int tag, int32_t kind = physCMD_NO_TARGET, physCMD_TARGET* target = nullptr,
           bool clamp = false, int* deleted = nullptr)
        : physCMD(kind, target), m_log(log), m_tag(tag), m_clamp(clamp), m_deleted(deleted)
    {
    }
    ~LOG_OP() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    // All three ways of applying write the same entry, so the log shows the order of operations
    // whatever their kind.
    void Apply() override { Log(); }
    void ApplyToBody(physBODY*) override { Log(); }
    void ApplyToTarget(physCMD_TARGET*) override { Log(); }
    // -1 stands for every odd tag, any other value for its own tag.
    bool Matches(intptr_t value) const override { return value < 0 ? m_tag % 2 == 1 : value == m_tag; }
    bool WantsClamp() const override { return m_clamp; }
    // A plain function pointer takes lambdas without captures, which is why nested operations
    // reach the log through gNestedLog.
    void (*during)() = nullptr;

private:
    // The tag is written before the action runs, so an operation applied from inside this one
    // appears after it, as in "1;9;".
    void Log()
    {
        *m_log += std::to_string(m_tag) + ";";
        if (during)
            during();
    }

    std::string* m_log;
    int m_tag;
    bool m_clamp;
    int* m_deleted;
};

// The main thread is thread index 0 while a test runs.
class PhysOpRegistry : public ::testing::Test {
protected:
    void SetUp() override { osSetThreadIndex(0); }
    void TearDown() override { osSetThreadIndex(-1); }
    physSYSTEM m_system;
    // This refers into m_system and has to be declared after it.
    physOP_REGISTRY& m_ops = m_system.GetOperations();
    std::string m_log;
};

std::string* gNestedLog = nullptr;

TEST_F(PhysOpRegistry, TheListsAndPassesKeepTheirRules)
{
    struct CASE {
        const char* what;
        void (*run)(physSYSTEM& system, std::string& log);
        const char* log;
    };
    // Each case queues operations, runs the passes itself and leaves its trace in the log, which
    // is compared as a whole: tags in order of application, each followed by a semicolon.
    const CASE cases[] = {
        {"an operation deleted before the pass leaves an empty reference that is skipped",
         [](physSYSTEM& s, std::string& l) {
             auto* gone = new LOG_OP(&l, 1);
             s.GetOperations().QueueForThread(gone);
             s.GetOperations().QueueOrdered(new LOG_OP(&l, 3), 0);
             auto* alsoGone = new LOG_OP(&l, 5);
             s.GetOperations().QueueOrdered(alsoGone, 0);
             delete gone;
             delete alsoGone;
             // Count includes references whose operation is gone: tags 3 and 5 were queued here
             // and 5 is deleted, yet the count is 2. CallAt on that empty place answers false.
             EXPECT_EQ(s.GetOperations().Count(0), 2);
             EXPECT_FALSE(s.GetOperations().CallAt(0, 1, 1));
             s.PostStep(0.016f);
         },
         "3;"},
        {"an operation queued twice stays in its first list and is applied once",
         [](physSYSTEM& s, std::string& l) {
             auto* twice = new LOG_OP(&l, 1);
             s.GetOperations().QueueForThread(twice);
             // The second queueing reports success but moves nothing: the operation stays in the
             // thread queue and list 0 remains empty.
             EXPECT_TRUE(s.GetOperations().QueueOrdered(twice, 0));
             EXPECT_EQ(s.GetOperations().Count(0), 0);
             s.GetOperations().QueueForThread(new LOG_OP(&l, 2));
             s.PostStep(0.016f);
         },
         "1;2;"},
        {"hundreds of operations in one list keep their order, the deleted ones skipped",
         [](physSYSTEM& s, std::string& l) {
             std::vector<LOG_OP*> ops;
             for (int tag = 0; tag < 600; ++tag) {
                 ops.push_back(new LOG_OP(&l, tag));
                 s.GetOperations().QueueOrdered(ops.back(), 2);
             }
             for (int tag = 0; tag < 600; ++tag)
                 if (tag % 100 != 99)
                     delete ops[size_t(tag)];
             s.PostStep(0.016f);
         },
         "99;199;299;399;499;599;"},
        {"the stages before the thread queues, each in order",
         [](physSYSTEM& s, std::string& l) {
             // Queued in the reverse of the expected order, so the log can come out right only if
             // the pass sorts by stage and keeps the order within one.
             s.GetOperations().QueueForThread(new LOG_OP(&l, 7));
             s.GetOperations().QueueOrdered(new LOG_OP(&l, 3), 1);
             s.GetOperations().QueueOrdered(new LOG_OP(&l, 1), 0);
             s.GetOperations().QueueOrdered(new LOG_OP(&l, 2), 0);
             s.PostStep(0.016f);
         },
         "1;2;3;7;"},
        {"an operation submitted inside another's Apply during the post-step pass applies at once",
         [](physSYSTEM& s, std::string& l) {
             gNestedLog = &l;
             auto* outer = new LOG_OP(&l, 1);
             outer->during = [] { physCMD::SubmitNoTarget(new LOG_OP(gNestedLog, 9)); };
             s.GetOperations().QueueForThread(outer);
             s.GetOperations().QueueForThread(new LOG_OP(&l, 2));
             s.PostStep(0.016f);
             EXPECT_EQ(l, "1;9;2;");
             // A second pass would log 9 again if the nested submission had been queued as well as
             // applied.
             s.PostStep(0.016f);   // nothing was queued for later
         },
         "1;9;2;"},
        {"an operation that clears the registry and queues into its own stage has that one applied by the pass",
         [](physSYSTEM& s, std::string& l) {
             gNestedLog = &l;
             auto* outer = new LOG_OP(&l, 1);
             outer->during = [] {
                 physOP_REGISTRY& ops = physGetSystem()->GetOperations();
                 // Tag 2 is deleted unapplied while the pass is walking its list. Tag 9 then goes
                 // into that same list, and the running pass has to notice it; the count of 0
                 // afterwards shows that nothing was left behind.
                 ops.ClearAll();
                 ops.QueueOrdered(new LOG_OP(gNestedLog, 9), 1);
             };
             s.GetOperations().QueueOrdered(outer, 1);
             s.GetOperations().QueueOrdered(new LOG_OP(&l, 2), 1);
             s.PostStep(0.016f);
             EXPECT_EQ(s.GetOperations().Count(1), 0);
         },
         "1;9;"},
        {"outside a pass a submission on the main thread waits for the pass",
         [](physSYSTEM& s, std::string& l) {
             physCMD::SubmitNoTarget(new LOG_OP(&l, 4));
             EXPECT_EQ(l, "");
             s.PostStep(0.016f);
         },
         "4;"},
        {"QueueFinal during the post-step pass is applied by that frame's final pass",
         [](physSYSTEM& s, std::string& l) {
             gNestedLog = &l;
             auto* outer = new LOG_OP(&l, 1);
             outer->during = [] { physGetSystem()->GetOperations().QueueFinal(new LOG_OP(gNestedLog, 8)); };
             s.GetOperations().QueueForThread(outer);
             s.PostStep(0.016f);
             // The post-step pass leaves the final list alone, so 8 is missing here and appears
             // after RunFinalPass.
             EXPECT_EQ(l, "1;");
             s.RunFinalPass();
         },
         "1;8;"},
        {"the start list runs at the start of a step, also without a world",
         [](physSYSTEM& s, std::string& l) {
             s.GetOperations().QueueStart(new LOG_OP(&l, 6));
             // QueueStart and QueueOrdered with START_LIST fill the same list, so 6 and 5 run in
             // the order they were queued.
             s.GetOperations().QueueOrdered(new LOG_OP(&l, 5), physOP_REGISTRY::START_LIST);
             s.Step(0.016f);
         },
         "6;5;"},
        {"an operation whose target is gone is deleted unapplied",
         [](physSYSTEM& s, std::string& l) {
             auto target = std::make_unique<TARGET>();
             s.GetOperations().QueueForThread(new LOG_OP(&l, 1, physCMD_OTHER, target.get()));
             s.GetOperations().QueueForThread(new LOG_OP(&l, 2, physCMD_OTHER, target.get()));
             s.GetOperations().QueueForThread(new LOG_OP(&l, 3, 5, target.get()));   // no such kind
             // The target dies after the operations were queued, so the loss has to be noticed
             // when the pass reaches them. Tag 4 names no target and still runs.
             target.reset();
             s.GetOperations().QueueForThread(new LOG_OP(&l, 4));
             s.PostStep(0.016f);
         },
         "4;"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.clear();
        c.run(m_system, m_log);
        EXPECT_EQ(m_log, c.log);
        // The system serves every case in turn, so leftovers are cleared before the next one.
        m_ops.ClearAll();
    }
}

TEST_F(PhysOpRegistry, TwoClampingOperationsOnOneBodyClampItOnceAfterAllQueues)
{
    CLAMP_BODY body;
    CLAMP_BODY otherBody;
    TARGET other;
    m_ops.QueueForThread(new LOG_OP(&m_log, 1, physCMD_BODY, body.GetMirror(), true));
    // The thread index picks the queue, so changing it here stands in for a job thread. Tag 2
    // lands in queue 3 and is applied after all of queue 0, giving 1;3;4;2 although it was queued
    // second.
    osSetThreadIndex(3);
    m_ops.QueueForThread(new LOG_OP(&m_log, 2, physCMD_BODY, body.GetMirror(), true));
    osSetThreadIndex(0);
    m_ops.QueueForThread(new LOG_OP(&m_log, 3, physCMD_BODY, otherBody.GetMirror(), false));
    // Clamps only kind-2 operations' bodies.
    m_ops.QueueForThread(new LOG_OP(&m_log, 4, physCMD_OTHER, &other, true));
    m_system.PostStep(0.016f);
    EXPECT_EQ(m_log, "1;3;4;2;");
    // Operations 1 and 2 come from different queues and both want the clamp, yet the body is
    // clamped a single time.
    EXPECT_EQ(body.clamps, 1);
    EXPECT_EQ(otherBody.clamps, 0);
    EXPECT_EQ(other.clamps, 0);
}

TEST_F(PhysOpRegistry, RemoveWhereAndRemoveAtCancelQueuedStageOperations)
{
    int deleted = 0;
    // The odd tags are the 2nd and 4th of five.
    const int tags[] = {10, 11, 12, 13, 14};
    for (int tag : tags)
        m_ops.QueueOrdered(new LOG_OP(&m_log, tag, physCMD_NO_TARGET, nullptr, false, &deleted), 0);
    EXPECT_TRUE(m_ops.CallAt(0, 1, 11));
    // An index past the end of list 0 and an empty list 4 both answer false.
    EXPECT_FALSE(m_ops.CallAt(0, 5, 11));
    EXPECT_FALSE(m_ops.CallAt(4, 0, 11));
    // The value -1 reaches LOG_OP::Matches, which takes it for every odd tag, so 11 and 13 are
    // deleted. The list closes up behind them, and 12 moves from index 2 to index 1.
    m_ops.RemoveWhere(-1);
    EXPECT_EQ(deleted, 2);
    ASSERT_EQ(m_ops.Count(0), 3);
    EXPECT_TRUE(m_ops.CallAt(0, 0, 10));
    EXPECT_TRUE(m_ops.CallAt(0, 1, 12));
    EXPECT_TRUE(m_ops.CallAt(0, 2, 14));
    m_ops.RemoveWhere(-1);   // nothing matches now: the list stays
    EXPECT_EQ(m_ops.Count(0), 3);

    // Unlike RemoveWhere, this keeps the list's length: 12 is deleted and its place stays as an
    // empty reference. Indices outside the list, 7 and -1, do nothing.
    m_ops.RemoveAt(1);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(m_ops.Count(0), 3);   // the reference stays, empty
    m_ops.RemoveAt(7);
    m_ops.RemoveAt(-1);
    EXPECT_EQ(deleted, 3);
    m_system.PostStep(0.016f);
    EXPECT_EQ(m_log, "10;14;");
    // Two deleted by RemoveWhere, one by RemoveAt and two by the pass, which deletes what it has
    // applied.
    EXPECT_EQ(deleted, 5);
    EXPECT_EQ(m_ops.Count(0), 0);
}

TEST_F(PhysOpRegistry, ClearAllDeletesEveryOperationUnapplied)
{
    int deleted = 0;
    auto make = [&] { return new LOG_OP(&m_log, 1, physCMD_NO_TARGET, nullptr, false, &deleted); };
    for (int k = 0; k <= physOP_REGISTRY::START_LIST; ++k)
        EXPECT_TRUE(m_ops.QueueOrdered(make(), k));
    // A list number beyond START_LIST is refused and the operation stays the caller's, so the test
    // deletes it itself.
    LOG_OP* refused = make();
    EXPECT_FALSE(m_ops.QueueOrdered(refused, 5));
    delete refused;
    m_ops.QueueStart(make());
    m_ops.QueueFinal(make());
    m_ops.QueueForThread(make());
    // Index -1 is a thread without a queue of its own; ClearAll must reach the queue such threads
    // use too.
    osSetThreadIndex(-1);
    m_ops.QueueForThread(make());
    osSetThreadIndex(0);
    m_ops.ClearAll();
    // Five from the numbered lists, the refused one, and one each from QueueStart, QueueFinal and
    // the two thread queues.
    EXPECT_EQ(deleted, 10);
    // All three passes run, so an operation that outlived ClearAll in any list would show in the
    // log.
    m_system.PostStep(0.016f);
    m_system.RunFinalPass();
    m_system.Step(0.016f);
    EXPECT_EQ(m_log, "");
}

TEST_F(PhysOpRegistry, TheRegistryGoingDeletesWhatIsStillQueued)
{
    int deleted = 0;
    {
        // This registry belongs to no system and no pass ever runs on it, so its destructor alone
        // accounts for both deletions.
        physOP_REGISTRY registry;
        registry.QueueForThread(new LOG_OP(&m_log, 1, physCMD_NO_TARGET, nullptr, false, &deleted));
        registry.QueueFinal(new LOG_OP(&m_log, 2, physCMD_NO_TARGET, nullptr, false, &deleted));
    }
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(m_log, "");
}

// Counts its applications; each operation adds 1 to its slot.
class COUNT_OP : public physCMD {
public:
    explicit COUNT_OP(std::atomic<int>* slot) : physCMD(physCMD_NO_TARGET, nullptr), m_slot(slot) {}
    // Relaxed order is enough: the slots are read after the threads are joined and the last pass
    // has run on the reading thread.
    void Apply() override { m_slot->fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int>* m_slot;
};

TEST_F(PhysOpRegistry, JobThreadsSubmittingWhileFramesRunHaveEveryOperationAppliedOnce)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 10000;
    // Thread indices 1-3 have queues of their own; 7 and -1 share one.
    const int indices[kThreads] = {1, 2, 7, -1};
    // Made at full size at once, since atomics cannot be moved, with every count starting at zero.
    // The slot is thread * 10000 + number, so operation 5 of the third thread counts in slot
    // 20005.
    std::vector<std::atomic<int>> applied(size_t(kThreads) * kEach);
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            osSetThreadIndex(indices[t]);
            for (int i = 0; i < kEach; ++i)
                // A job thread queues even while the main thread's pass
                // opens direct access.
                physCMD::SubmitNoTarget(new COUNT_OP(&applied[size_t(t) * kEach + size_t(i)]));
            // Lowered after a thread's last submission, so when the loop below sees 0 everything
            // has been queued.
            running.fetch_sub(1);
        });
    }
    while (running.load() > 0) {
        m_system.PostStep(0.016f);
        m_system.RunFinalPass();
    }
    for (std::thread& thread : threads)
        thread.join();
    // Operations queued after the loop's last pass are still waiting, and this pass applies them.
    m_system.PostStep(0.016f);
    int wrong = 0;
    // A lost operation leaves 0 and one applied twice leaves 2; both count as wrong.
    for (const std::atomic<int>& count : applied)
        wrong += count.load() == 1 ? 0 : 1;
    EXPECT_EQ(wrong, 0);
}

}   // namespace
