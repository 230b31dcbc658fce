// Layers of several characters evaluated on job workers at once (their
// pose passes read the trees through raw pointers and use per-thread bone
// scratch) give the poses a serial run gives. Also run under
// ThreadSanitizer (./dev test --tsan).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/anm_layer_commands.h"
#include "engine/jbm/jbm_manager.h"
#include "tests/anim/anm_skeleton_fixture.h"

namespace {

// Poses eight characters with a plain loop and again with one job on four workers, and compares
// the bone matrices of each frame. CROWD builds and steps the characters, EVAL_JOB runs their pose
// passes, and Pose flattens the matrices into floats. Update must finish before the passes of a
// frame start, and the passes before Pose reads, so WaitJobs stands between them in the parallel
// run.
constexpr int32_t kCharacters = 8;
constexpr int32_t kWorkers = 4;
constexpr int32_t kFrames = 12;

const char kLayerList[] = "{ Name = base; Type = MainMultiStitch; Props { MaxTreeDepth = 2 } },"
                          "{ Name = wcs; Type = AuxWCSMultiStitch; Props { Weight = 0.5; BlendTime = 0.1 } },"
                          "{ Name = noise; Type = AuxHierNoiseMultiStitch; Props { Weight = 0.7; BlendTime = 0.0 } },"
                          "{ Name = add; Type = AuxAdditiveNoiseMultiStitch; Props { Weight = 0.3 } }";

// Eight characters of one template, each started differently.
struct CROWD {
    anim_test::SKELETON_FIXTURE f;
    std::vector<objBODY_SET*> sets;

    CROWD()
    {
        sets.push_back(&f.Build(kLayerList));
        for (int32_t i = 1; i < kCharacters; ++i)
            sets.push_back(f.AddInstance(kLayerList));
        const objBODY_KEY a = f.Key("a");
        const objBODY_KEY b = f.Key("b");
        for (int32_t i = 0; i < kCharacters; ++i) {
            objBODY_SET& set = *sets[size_t(i)];
            const float at = 0.1f * float(i);
            set.Apply(animCMD_PLAY(0, i % 2 ? a : b, animPLAYBACK_CYCLE, at));
            // Character 3 has at = 0.3: its layer 1 plays b at 0.3, its layer 2 plays a at 0.6.
            for (int32_t layer = 1; layer < 4; ++layer)
                set.Apply(animCMD_PLAY(layer, (i + layer) % 2 ? a : b, animPLAYBACK_CYCLE, at * float(layer)));
        }
    }
    void Update(int32_t frame)
    {
        for (int32_t i = 0; i < kCharacters; ++i) {
            uint32_t out = 0;
            // A new request now and then, so that fades are evaluated too.
            if (frame == 4 && i % 3 == 0)
                sets[size_t(i)]->Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_CYCLE, 0.2f));
            sets[size_t(i)]->Update(1.0f / 30.0f, 1.0f, 0, out);
        }
    }
    // Every bone's local matrix, character after character.
    std::vector<float> Pose() const
    {
        std::vector<float> out;
        for (int32_t i = 0; i < kCharacters; ++i) {
            // Character 0 is the fixture's own instance, so character i is others[i - 1].
            const objINSTANCE* instance = i == 0 ? f.instance : f.others[size_t(i - 1)];
            for (int32_t b = 0; b < instance->GetObjectCount(); ++b) {
                const m3dMATR& m = instance->GetObject(b)->GetLocal();
                for (const auto& row : m.m)
                    out.insert(out.end(), row, row + 4);
            }
        }
        return out;
    }
};

class EVAL_JOB final : public jbmJOB {
public:
    explicit EVAL_JOB(CROWD& crowd) : jbmJOB("anim eval"), m_crowd(crowd) {}
    void Run(int threadIndex) override
    {
        // Worker 1 takes characters 0 and 4, worker 4 takes 3 and 7, so no two workers share a
        // set. An index of 5 would start at character 4, which worker 1 has. Index 0 gives -1 and
        // runs nothing.
        for (int32_t i = threadIndex - 1; i >= 0 && i < kCharacters; i += kWorkers)
            m_crowd.sets[size_t(i)]->RunPartOperation(objPOSE_ALL);
    }

private:
    CROWD& m_crowd;
};

}   // namespace

TEST(AnmLayerJobs, CharactersOnJobWorkersGiveTheSerialPoses)
{
    CROWD serial;
    std::vector<std::vector<float>> expected;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        serial.Update(frame);
        for (objBODY_SET* set : serial.sets)
            set->RunPartOperation(objPOSE_ALL);
        expected.push_back(serial.Pose());
    }

    jbmMANAGER manager;
    manager.InitWithCount(kWorkers + 1, 0);
    // For four workers this is 15 shifted left once, 30: bits 1 to 4.
    const uint32_t workers = ((1u << kWorkers) - 1u) << 1;   // workers 1-4, not this thread
    CROWD parallel;
    EVAL_JOB job(parallel);
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        parallel.Update(frame);
        manager.AddJob(workers, &job);
        manager.WaitJobs(workers);
        const std::vector<float> pose = parallel.Pose();
        // The comparison below reads pose.size() floats from both vectors, so a difference in size
        // has to end the test here.
        ASSERT_EQ(pose.size(), expected[size_t(frame)].size());
        EXPECT_EQ(std::memcmp(pose.data(), expected[size_t(frame)].data(), pose.size() * sizeof(float)), 0)
            << "frame " << frame;
    }
    // The job and its crowd are destroyed before the manager, which was declared first, so the
    // manager is shut down while both still exist.
    manager.Shutdown();
}
