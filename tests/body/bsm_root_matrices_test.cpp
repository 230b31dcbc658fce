// A body's root matrices: nothing before the first store, the pair of one
// store for a reader on another thread while the main thread stores.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/body/bsm_body.h"
#include "engine/body/bsm_prop.h"

namespace {

// Row 3 is the position.
m3dMATR At(float x, float y = 0.0f)
{
    m3dMATR matrix;
    matrix.SetTranslation(x, y, 0.0f);
    return matrix;
}
float X(const m3dMATR& matrix) { return matrix.m[3][0]; }
float Y(const m3dMATR& matrix) { return matrix.m[3][1]; }

TEST(BsmRootMatrices, NothingIsReadBeforeTheFirstStore)
{
    propBODY_FSM_DESC desc;
    bfsmBODY body(desc, nullptr);
    m3dMATR instance = At(7.0f), origin = At(8.0f);
    EXPECT_FALSE(body.GetRootMatrices(instance, origin));
    EXPECT_EQ(X(instance), 7.0f) << "untouched";
    EXPECT_EQ(X(origin), 8.0f);
    body.StoreRootMatrices();   // no instance: nothing stored
    EXPECT_FALSE(body.GetRootMatrices(instance, origin));

    body.SetRootMatrices(At(1.0f), At(2.0f));
    ASSERT_TRUE(body.GetRootMatrices(instance, origin));
    EXPECT_EQ(X(instance), 1.0f);
    EXPECT_EQ(X(origin), 2.0f);
}

TEST(BsmRootMatrices, AReaderOnAnotherThreadSeesThePairOfOneStore)
{
    propBODY_FSM_DESC desc;
    bfsmBODY body(desc, nullptr);
    body.SetRootMatrices(At(0.0f), At(0.5f));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        // Until the main thread is done, and at least once after.
        bool last = false;
        while (!last) {
            last = done.load();
            m3dMATR instance, origin;
            if (!body.GetRootMatrices(instance, origin) || X(origin) != X(instance) + 0.5f || Y(origin) != Y(instance))
                ++torn;
            ++reads;
        }
    });
    for (int i = 1; i <= 20000; ++i) {
        body.SetRootMatrices(At(float(i), float(-i)), At(float(i) + 0.5f, float(-i)));
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(reads.load(), 1);
    m3dMATR instance, origin;
    ASSERT_TRUE(body.GetRootMatrices(instance, origin));
    EXPECT_EQ(X(instance), 20000.0f);
}

}   // namespace
