// The device base and the device layer's own work: the two key tables, the
// blocks, the per-key helpers, and the layer's update, reset, search and
// shut-down over devices the test scripts.
#include "engine/input/inp_device.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "engine/input/inp_input.h"
#include "tests/input/inp_test_support.h"

namespace {

// A device whose update stores the values the test gives it.
struct SCRIPTED final : inpDEVICE {
    // The counters belong to the test and have to outlive the device, since the destructor writes
    // to one of them. Null means that nothing is counted.
    explicit SCRIPTED(const char* kind, int* released = nullptr, int* deleted = nullptr)
        : releasedCount(released), deletedCount(deleted)
    {
        SetKindId(dsSTRID(kind));
    }
    ~SCRIPTED() override
    {
        if (deletedCount)
            ++*deletedCount;
    }
    void Update() override
    {
        // The script is not emptied, so a listed key is stored again at each update, like a key
        // being held, until the test changes it.
        for (const auto& [key, value] : next)
            SetValue(key, value);
    }
    void Release() override
    {
        // Counted apart from deletion, so a test can tell that shut-down did both.
        if (releasedCount)
            ++*releasedCount;
    }
    void SetVibration(float low, float high, bool force) override
    {
        lastLow = low;
        lastHigh = high;
        lastForce = force;
    }
    using inpDEVICE::SetValue;

    std::map<int, float> next;
    int* releasedCount;
    int* deletedCount;
    // Strengths no test sends, so a call that never arrived can't pass for one that did.
    float lastLow = -1, lastHigh = -1;
    bool lastForce = false;
};

TEST(InpDevice, APressAndReleaseMoveThroughBothTablesAndTheReleaseIsFound)
{
    inpINPUT input;
    SCRIPTED* keyboard = new SCRIPTED("keyboard");
    // The layer owns the device from here on and deletes it; the test keeps only a plain pointer.
    input.AddDevice(keyboard);

    keyboard->next = {{57, 1.0f}};
    // An update first moves the current values to the previous table and then lets the device
    // store new ones, so the press shows as 0 before and 1 now.
    input.Update();
    EXPECT_EQ(keyboard->GetValue(57), 1.0f);
    EXPECT_EQ(keyboard->GetPrevValue(57), 0.0f);
    EXPECT_TRUE(keyboard->HasChanged(57));
    EXPECT_EQ(input.FindJustReleasedKey().device, nullptr);

    keyboard->next = {{57, 0.0f}};
    input.Update();
    EXPECT_EQ(keyboard->GetValue(57), 0.0f);
    EXPECT_EQ(keyboard->GetPrevValue(57), 1.0f);
    const inpKEY_REF released = input.FindJustReleasedKey();
    EXPECT_EQ(released.device, keyboard);
    EXPECT_EQ(released.key, 57);

    // Held keys and keys that never moved report no release.
    input.Update();
    // The second update copied the 0 into the previous table as well, so a release can be found
    // for one update only.
    EXPECT_FALSE(keyboard->HasChanged(57));
    EXPECT_EQ(input.FindJustReleasedKey().key, -1);
}

TEST(InpDevice, ReleasesAreSearchedByDeviceThenKeyAndOnlyFromAboveHalfToZero)
{
    inpINPUT input;
    SCRIPTED* first = new SCRIPTED("keyboard");
    SCRIPTED* second = new SCRIPTED("mouse");
    input.AddDevice(first);
    input.AddDevice(second);
    // Key 200 on the first device against key 1 on the second: a search ordered by key number
    // alone would give the mouse.
    first->next = {{200, 1.0f}, {10, 0.4f}, {11, 0.9f}};
    second->next = {{1, 1.0f}};
    input.Update();
    first->next = {{200, 0.0f}, {10, 0.0f}, {11, 0.1f}};
    second->next = {{1, 0.0f}};
    input.Update();
    // 10 was never above 0.5 and 11 did not fall to 0: the first device's
    // release at 200 comes before the second device's at 1.
    const inpKEY_REF released = input.FindJustReleasedKey();
    EXPECT_EQ(released.device, first);
    EXPECT_EQ(released.key, 200);
}

TEST(InpDevice, BlockedKeysReadZeroUntilTheNextUpdateButStillReportTheirRelease)
{
    inpINPUT input;
    SCRIPTED* device = new SCRIPTED("keyboard");
    input.AddDevice(device);
    device->next = {{30, 1.0f}};
    input.Update();
    // A second update with the key held puts 1 in the previous table too, so the 0 read from
    // GetPrevValue below can come only from the block.
    device->next = {{30, 1.0f}, {31, 0.0f}};
    input.Update();
    device->BlockKey(30);
    EXPECT_EQ(device->GetValue(30), 0.0f);
    EXPECT_EQ(device->GetPrevValue(30), 0.0f);
    EXPECT_TRUE(device->IsKeyDown(30));   // the stored value is untouched
    // Lifts the block at once, without waiting for an update.
    device->ClearBlocks();
    EXPECT_EQ(device->GetValue(30), 1.0f);

    device->BlockKey(30);
    input.Update();   // the next update lifts every block
    EXPECT_EQ(device->GetValue(30), 1.0f);
    EXPECT_EQ(device->GetPrevValue(30), 1.0f);

    device->next = {{30, 0.0f}};
    input.Update();
    // The release search looks at the stored values, 1 before and 0 now. If it went through the
    // blocked reads it would see 0 and 0 and miss the release.
    device->BlockKey(30);
    EXPECT_EQ(input.FindJustReleasedKey().key, 30);
}

TEST(InpDevice, ResetZeroesBothTablesSoNothingReportsARelease)
{
    inpINPUT input;
    SCRIPTED* device = new SCRIPTED("keyboard");
    input.AddDevice(device);
    device->next = {{5, 1.0f}, {6, 0.7f}};
    input.Update();
    device->next = {{5, 0.0f}};
    input.Update();
    device->BlockKey(6);
    // Key 5 has a release waiting here, 1 in the previous table and 0 in the current one. Clearing
    // only the current table would leave it to be found.
    input.Reset();
    for (int key : {5, 6}) {
        EXPECT_EQ(device->GetValue(key), 0.0f) << key;
        EXPECT_EQ(device->GetPrevValue(key), 0.0f) << key;
    }
    EXPECT_EQ(input.FindJustReleasedKey().device, nullptr);
}

TEST(InpDevice, FindDeviceByKindGivesTheFirstOfTheKindOrMinusOne)
{
    inpINPUT input;
    EXPECT_EQ(input.FindDeviceByKind(dsSTRID("keyboard")), -1);
    input.AddDevice(new SCRIPTED("keyboard"));
    input.AddDevice(new SCRIPTED("mouse"));
    input.AddDevice(new SCRIPTED("mouse"));
    // A null device is ignored and takes no index, so the count stays 3.
    input.AddDevice(nullptr);
    EXPECT_EQ(input.GetDeviceCount(), 3);
    EXPECT_EQ(input.FindDeviceByKind(dsSTRID("mouse")), 1);
    EXPECT_EQ(input.FindDeviceByKind(dsSTRID("joystick")), -1);
    // One past the last device; a bad index gives null, so callers have to check for it.
    EXPECT_EQ(input.GetDevice(3), nullptr);
    EXPECT_EQ(input.GetDevice(-1), nullptr);
}

// Key indices come from data and options: every per-key operation answers
// 0, false or the empty name outside 0-339 and writes nothing.
TEST(InpDevice, KeysOutsideTheTableAnswerZeroOrFalse)
{
    SCRIPTED device("keyboard");
    // 339 is the last key of the table and 340 the first outside it. The two extremes catch range
    // checks that do arithmetic on the key before comparing.
    for (int key : {-1, 340, 341, INT_MIN, INT_MAX}) {
        // The writes come first, so the reads below would show a value stored under a bad key.
        device.SetValue(key, 1.0f);
        device.BlockKey(key);
        device.MergeValue(key, 5.0f);
        EXPECT_EQ(device.GetValue(key), 0.0f) << key;
        EXPECT_EQ(device.GetPrevValue(key), 0.0f) << key;
        EXPECT_EQ(device.GetKeyKind(key), 0) << key;
        EXPECT_EQ(device.GetVirtualKey(key), -1) << key;
        EXPECT_FALSE(device.IsKeyDown(key)) << key;
        EXPECT_FALSE(device.HasChanged(key)) << key;
        // Starts true so that the false checked below has to come from the call.
        bool named = true;
        EXPECT_EQ(inptest::KeyName(device, key, &named), "") << key;
        EXPECT_FALSE(named) << key;
    }
    device.SplitAxes(339, 1);   // the pair would run past the table
    // The second pair would start at INT_MAX - 1 + 2, which overflows an int, so the range check
    // must not compute that sum.
    device.SplitAxes(INT_MAX - 1, 2);
    EXPECT_EQ(device.GetValue(339), 0.0f);
}

TEST(InpDevice, DeadZoneMergeAndAxisSplit)
{
    struct CASE {
        float v, d, expected;
    };
    // What is left past the dead zone is stretched back to full range with its sign kept: (0.625 -
    // 0.25) / (1 - 0.25) = 0.5. A value exactly on the edge gives 0. With a zone of 1 the divisor
    // would be 0, and the result must still be 0.
    for (const CASE& c : {CASE{0.2f, 0.25f, 0.0f}, CASE{-0.25f, 0.25f, 0.0f}, CASE{0.625f, 0.25f, 0.5f},
                          CASE{-1.0f, 0.25f, -1.0f}, CASE{1.0f, 0.0f, 1.0f}, CASE{0.9f, 1.0f, 0.0f}})
        EXPECT_NEAR(inpDEVICE::ApplyDeadZone(c.v, c.d), c.expected, 1e-6f) << c.v << " " << c.d;

    SCRIPTED device("gamepad_xenon");
    // Merging keeps the value of larger magnitude together with its sign, so -0.5 holds against
    // 0.3 and gives way to 0.7.
    device.MergeValue(16, -0.5f);
    device.MergeValue(16, 0.3f);   // smaller magnitude: kept out
    EXPECT_EQ(device.GetValue(16), -0.5f);
    device.MergeValue(16, 0.7f);
    EXPECT_EQ(device.GetValue(16), 0.7f);

    // The first key of each pair holds a signed axis, and splitting turns the pair into two
    // positive halves. The 9s are leftovers that must be overwritten: -0.75 becomes 0 and 0.75,
    // while 0.5 becomes 0.5 and 0.
    device.SetValue(32, -0.75f);
    device.SetValue(33, 9.0f);
    device.SetValue(34, 0.5f);
    device.SetValue(35, 9.0f);
    device.SplitAxes(32, 2);
    EXPECT_EQ(device.GetValue(32), 0.0f);
    EXPECT_EQ(device.GetValue(33), 0.75f);
    EXPECT_EQ(device.GetValue(34), 0.5f);
    EXPECT_EQ(device.GetValue(35), 0.0f);
}

TEST(InpDevice, ShutDownReleasesAndDeletesEveryDeviceAndVibrationFansOut)
{
    // Declared outside the inner block because the layer's destructor, at the end of that block,
    // still makes its devices count here.
    int released = 0;
    int deleted = 0;
    {
        inpINPUT input;
        SCRIPTED* a = new SCRIPTED("keyboard", &released, &deleted);
        SCRIPTED* b = new SCRIPTED("joystick", &released, &deleted);
        input.AddDevice(a);
        input.AddDevice(b);
        input.SetVibration(0.25f, 0.5f, true);
        // Checked on the second device, which shows that the call does not stop at the first.
        EXPECT_EQ(b->lastLow, 0.25f);
        EXPECT_EQ(b->lastHigh, 0.5f);
        EXPECT_TRUE(b->lastForce);
        EXPECT_FALSE(input.SetWindow(inptest::FakeWindow(), true));   // the base binds nothing

        input.ShutDown();
        EXPECT_EQ(input.GetDeviceCount(), 0);
        EXPECT_EQ(released, 2);
        EXPECT_EQ(deleted, 2);
        // The layer still takes devices after ShutDown; this one is left for its destructor to
        // release and delete.
        input.AddDevice(new SCRIPTED("mouse", &released, &deleted));
    }
    // Devices left at destruction go too.
    EXPECT_EQ(released, 3);
    EXPECT_EQ(deleted, 3);
}

}   // namespace
