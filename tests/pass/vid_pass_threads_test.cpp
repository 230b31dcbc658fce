// The passes on several threads: keys built at once, and records sharing
// textures copied, collected and destroyed at once (the use counts change
// atomically). Run under ThreadSanitizer too (./dev test --tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_test_pass.h"
#include "tests/pass/pass_textures.h"

namespace {

// Each worker runs this many rounds of building the key, then copying, collecting and destroying a
// record, so the two textures' use counts change from four threads at once, 8000 rounds in all.
constexpr int kThreads = 4;
constexpr int kRounds = 2000;

struct PassThreads : tvxtest::PassTextures {};

TEST_F(PassThreads, KeysAndCopiesSharingTexturesOnFourThreads)
{
    txmTEXTURE* shared = Make(tvxtest::PASS_TEXTURE{"shared", "MAK", 77});
    txmTEXTURE* mask = Make("mask");
    const tvxtest::TEST_FIELD_PASS pass;
    tvxtest::TEST_PASS_PARAMS source;
    source.flag = 1;
    source.tex.Assign(shared);
    source.layer.mask.Assign(mask);

    vidSHADER_KEY reference;
    vidRENDER_STATE referenceState;
    vidSTREAM_MASK referenceStreams;
    // Built on one thread before the workers start, so they only read it and need no lock.
    pass.BuildShaderKey(reference, referenceState, referenceStreams, vidPASS_OBJ(), 0, vidRENDER_BLOCK(),
                        vidPASS_PLATFORM(), &source, vidRENDER_FLAG_MAIN);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            // One collector for each thread: only the pass, the source record and the textures are
            // shared.
            vidRESOURCE_COLLECTOR collector;
            for (int i = 0; i < kRounds; ++i) {
                vidSHADER_KEY key;
                vidRENDER_STATE state;
                vidSTREAM_MASK streams;
                pass.BuildShaderKey(key, state, streams, vidPASS_OBJ(), 0, vidRENDER_BLOCK(), vidPASS_PLATFORM(),
                                    &source, vidRENDER_FLAG_MAIN);
                if (!(key == reference) || !(state == referenceState))
                    mismatches.fetch_add(1);
                // CreateParams and DestroyParams must pair up in each round, or the copy's hold on
                // both textures would outlive the loop.
                void* copy = pass.CreateParams();
                pass.CopyParams(copy, &source);
                pass.CollectResources(collector, copy);
                pass.DestroyParams(copy);
                collector.Clear();
            }
        });
    // The counts are read only after the join, when no copy is left. A lost atomic step would
    // leave a value other than 1.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(shared->GetRefCount(), 1);   // the source's own
    EXPECT_EQ(mask->GetRefCount(), 1);
    // Shows that the reference is not merely a default key: the 77 comes from the "MAK" texture.
    EXPECT_TRUE(reference.Test(vidDEF_ALPHA_KILL));
    EXPECT_EQ(referenceState.alphaRef, 77u);
}

}   // namespace
