#include "engine/ssl/ssl_delayed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/ssl/ssl_system.h"
#include "tests/ssl/ssl_test_support.h"
#include "tests/support/ssl_name_handler.h"

namespace {

using ssl_test::SslTest;

const char* const kScript = "var sum : int\n"
                            "var calls : int\n"
                            "func hit(a : int, b : int, c : int)\n"
                            "  calls := calls + 1\n"
                            "  sum := sum * 1000 + a * 100 + b * 10 + c\n"
                            "end\n"
                            "func ping\n"
                            "  calls := calls + 1\n"
                            "end\n"
                            "func start(d : float)\n"
                            "  hit(1, 2, 3) : d\n"
                            "end\n"
                            "func grouped\n"
                            "  hit(1, 1, 1) : 1, (\"g\")\n"
                            "  hit(2, 2, 2) : 1, (\"h\")\n"
                            "end\n"
                            "func killGroup\n"
                            "  delay kill, *, (\"g\")\n"
                            "end\n"
                            "func killOnNull\n"
                            "  delay kill, $nobody, *\n"
                            "end\n"
                            "func kick\n"
                            "  relay() : 0\n"
                            "end\n"
                            "func relay\n"
                            "  hit(0, 0, 1) : 0\n"
                            "end\n"
                            "func pingLater\n"
                            "  ping() : 0.5\n"
                            "end\n";

// Object references in a save file: the object's name, found again by name.
using NAME_HANDLER = tvxtest::SSL_NAME_HANDLER;

using BYTES = std::vector<unsigned char>;

// The bytes `write` puts in a memory file (chunk ends patched).
template <class WRITE>
BYTES Written(WRITE write)
{
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    write(file);
    EXPECT_TRUE(file.Close());
    return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

// A memory file reading its own copy of some bytes.
struct READER {
    explicit READER(BYTES data) : bytes(std::move(data))
    {
        file.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ);
    }
    BYTES bytes;
    fioFILE_MEM file;
};

class SslDelayedTest : public SslTest {
protected:
    void SetUp() override
    {
        SslTest::SetUp();
        cls = system.CreateClass(sslCLASS_REF());
        ASSERT_EQ(cls.ParseScript(kScript, nullptr).code, 0);
        object = system.CreateObject(cls, "o", nullptr);
        object.SetAcceptsDelayed(true);
    }
    void TearDown() override
    {
        EXPECT_EQ(system.GetStack().Count(), 0);
        object.Release();
        cls.Release();
        SslTest::TearDown();
    }

    sslRESULT Run(const char* name, std::vector<dsDATA> args = {})
    {
        dsDATA result;
        return object.CallFuncByName(dsSTRID(name), args.data(), static_cast<int>(args.size()), &result);
    }
    int Var(const char* name) const
    {
        dsDATA value;
        EXPECT_EQ(object.GetVarByName(dsSTRID(name), value).code, 0);
        return value.AsInt();
    }
    int Calls() const { return Var("calls"); }

    sslCLASS_REF cls;
    sslOBJ_REF object;
};

TEST_F(SslDelayedTest, CallRunsOnceWhenItsDelayHasPassed)
{
    struct CASE {
        float delay;
        std::vector<float> frames;
        std::vector<int> callsAfter;
    } cases[] = {
        {0.0f, {0.0f, 0.1f}, {1, 1}},   // a delay of 0 waits for the next update
        {1.5f, {1.0f, 0.4f, 0.1f, 1.0f}, {0, 0, 1, 1}},
    };
    for (const CASE& c : cases) {
        ASSERT_EQ(Run("start", {dsDATA::FromFloat(c.delay)}).code, 0);
        EXPECT_EQ(Calls(), 0) << c.delay;   // nothing runs at once
        EXPECT_TRUE(object.HasDelayed());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            system.UpdateDelayed(c.frames[i]);
            EXPECT_EQ(Calls(), c.callsAfter[i]) << c.delay << " frame " << i;
        }
        // Arguments arrive in parameter order; the record is gone.
        EXPECT_EQ(Var("sum"), 123);
        EXPECT_EQ(system.GetDelayedCount(), 0);
        ASSERT_EQ(object.SetVarByName(dsSTRID("calls"), dsMakeIntData(0)).code, 0);
        ASSERT_EQ(object.SetVarByName(dsSTRID("sum"), dsMakeIntData(0)).code, 0);
    }
}

TEST_F(SslDelayedTest, CallScheduledByADelayedCallWaitsForTheNextFrame)
{
    ASSERT_EQ(Run("kick").code, 0);
    system.UpdateDelayed(1.0f);   // relay runs and schedules hit
    EXPECT_EQ(Calls(), 0);
    EXPECT_EQ(system.GetDelayedCount(), 1);
    system.UpdateDelayed(1.0f);
    EXPECT_EQ(Calls(), 1);
    EXPECT_EQ(system.GetDelayedCount(), 0);
}

TEST_F(SslDelayedTest, KillByGroupAndThePendingFlag)
{
    ASSERT_EQ(Run("grouped").code, 0);
    ASSERT_EQ(Run("killGroup").code, 0);
    EXPECT_TRUE(object.HasDelayed());       // the call in group "h" is pending
    ASSERT_EQ(Run("killOnNull").code, 7);   // unknown object: nothing changes
    system.UpdateDelayed(2.0f);
    EXPECT_EQ(Calls(), 1);
    EXPECT_EQ(Var("sum"), 222);

    // Killing one of two keeps the flag; killing the last clears it.
    ASSERT_EQ(Run("pingLater").code, 0);
    ASSERT_EQ(Run("grouped").code, 0);
    system.ControlDelayed(sslDELAYED_KILL, dsSTRID("g"), object);
    EXPECT_TRUE(object.HasDelayed());
    system.ControlDelayed(sslDELAYED_KILL, dsSTRID(), sslOBJ_REF());   // every group, every object
    EXPECT_FALSE(object.HasDelayed());
    system.UpdateDelayed(5.0f);
    EXPECT_EQ(Calls(), 1);
    EXPECT_EQ(system.GetDelayedCount(), 0);
}

TEST_F(SslDelayedTest, HeldCallsDoNotCountDown)
{
    // Object flag 0x2 holds every call of the object.
    object.SetHoldDelayed(true);
    ASSERT_EQ(Run("pingLater").code, 0);
    system.UpdateDelayed(10.0f);
    EXPECT_EQ(Calls(), 0);
    object.SetHoldDelayed(false);
    system.UpdateDelayed(0.4f);
    EXPECT_EQ(Calls(), 0);   // the held frame took no time off
    system.UpdateDelayed(0.1f);
    EXPECT_EQ(Calls(), 1);

    // Holding twice needs two releases.
    ASSERT_EQ(Run("pingLater").code, 0);
    system.ControlDelayed(sslDELAYED_HOLD, dsSTRID(), object);
    system.ControlDelayed(sslDELAYED_HOLD, dsSTRID(), object);
    system.ControlDelayed(sslDELAYED_RELEASE, dsSTRID(), object);
    system.UpdateDelayed(1.0f);
    EXPECT_EQ(Calls(), 1);
    system.ControlDelayed(sslDELAYED_RELEASE, dsSTRID(), object);
    system.UpdateDelayed(1.0f);
    EXPECT_EQ(Calls(), 2);
}

TEST_F(SslDelayedTest, ForceRunsNowUnlessTheObjectHoldsItsCalls)
{
    ASSERT_EQ(Run("pingLater").code, 0);
    system.ControlDelayed(sslDELAYED_FORCE, dsSTRID(), object);
    EXPECT_EQ(Calls(), 1);
    // A call that ran leaves the pending flag as it was; clearing resets it.
    EXPECT_TRUE(object.HasDelayed());
    system.ClearDelayed(false);
    EXPECT_FALSE(object.HasDelayed());

    object.SetHoldDelayed(true);
    ASSERT_EQ(Run("pingLater").code, 0);
    system.ControlDelayed(sslDELAYED_FORCE, dsSTRID(), object);
    object.SetHoldDelayed(false);
    system.UpdateDelayed(1.0f);
    EXPECT_EQ(Calls(), 1);   // freed without running
    EXPECT_EQ(system.GetDelayedCount(), 0);
}

TEST_F(SslDelayedTest, RefusedAndVanishingTargets)
{
    // An object that does not accept delayed calls refuses them.
    object.SetAcceptsDelayed(false);
    EXPECT_EQ(Run("pingLater").code, 7);
    EXPECT_EQ(system.GetDelayedCount(), 0);
    EXPECT_FALSE(object.HasDelayed());
    object.SetAcceptsDelayed(true);

    // A removed object's calls vanish at the next update without running.
    ASSERT_EQ(Run("pingLater").code, 0);
    system.RemoveObject(object);
    system.UpdateDelayed(1.0f);
    EXPECT_EQ(system.GetDelayedCount(), 0);
    system.RestoreObject(object);
    EXPECT_EQ(Calls(), 0);

    // Term deletes what is left.
    ASSERT_EQ(Run("pingLater").code, 0);
    EXPECT_EQ(system.GetDelayedCount(), 1);
    system.ClearDelayed(true);
    EXPECT_EQ(system.GetDelayedCount(), 0);
    EXPECT_FALSE(object.HasDelayed());
}

// The ids of the chunks of one record, up to its end chunk (a record
// without arguments has no nested sequence).
std::vector<int> ChunkIds(BYTES bytes)
{
    READER reader(std::move(bytes));
    std::vector<int> ids;
    fioCHUNK chunk;
    while (reader.file.HasMoreChunks(&chunk) && ids.size() < 32) {
        ids.push_back(chunk.id);
        reader.file.SkipChunk(&chunk);
    }
    return ids;
}

TEST_F(SslDelayedTest, RecordRoundTripsThroughItsChunks)
{
    NAME_HANDLER handler(system);
    sslDELAYED_CALL record;
    record.object = object;
    record.bound = object;
    record.funcIndex = cls.FindMember(dsSTRID("ping"));
    record.timeLeft = 2.5f;

    // Without group and hold neither chunk 248 nor 249 is written.
    const BYTES plain = Written([&](fioFILE& f) { EXPECT_EQ(record.Save(&f, handler).code, 0); });
    EXPECT_EQ(ChunkIds(plain), (std::vector<int>{240, 241, 242, 243, 244}));
    record.group = dsSTRID("g");
    record.holdCount = 2;
    const BYTES full = Written([&](fioFILE& f) { EXPECT_EQ(record.Save(&f, handler).code, 0); });
    EXPECT_EQ(ChunkIds(full), (std::vector<int>{240, 241, 242, 243, 249, 248, 244}));

    struct CASE {
        const BYTES* bytes;
        dsSTRID group;
        int hold;
    } cases[] = {{&plain, dsSTRID(), 0}, {&full, dsSTRID("g"), 2}};
    for (const CASE& c : cases) {
        READER reader(*c.bytes);
        sslDELAYED_CALL loaded;
        loaded.holdCount = 9;
        ASSERT_EQ(loaded.Load(&reader.file, handler).code, 0);
        EXPECT_EQ(loaded.object, object);
        EXPECT_EQ(loaded.bound, object);
        EXPECT_EQ(loaded.funcIndex, record.funcIndex);
        EXPECT_EQ(loaded.timeLeft, 2.5f);
        EXPECT_EQ(loaded.group, c.group);
        EXPECT_EQ(loaded.holdCount, c.hold);
    }

    // An object that does not resolve stops the load; the record stays free.
    system.RemoveObject(object);
    READER reader(plain);
    sslDELAYED_CALL lost;
    EXPECT_EQ(lost.Load(&reader.file, handler).code, 8);
    EXPECT_TRUE(lost.object.IsNull());
    EXPECT_EQ(lost.funcIndex, -1);
    system.RestoreObject(object);

    // No object: only the end chunk, status 2.
    sslDELAYED_CALL empty;
    const BYTES none = Written([&](fioFILE& f) { EXPECT_EQ(empty.Save(&f, handler).code, 2); });
    EXPECT_TRUE(ChunkIds(none).empty());
}

TEST_F(SslDelayedTest, ListRoundTripsWithArgumentsAndStoredValues)
{
    NAME_HANDLER handler(system);
    ASSERT_EQ(Run("start", {dsDATA::FromFloat(1.0f)}).code, 0);
    ASSERT_EQ(Run("pingLater").code, 0);
    ASSERT_EQ(object.SetVarByName(dsSTRID("sum"), dsMakeIntData(7)).code, 0);
    const BYTES saved = Written([&](fioFILE& f) { EXPECT_EQ(system.SaveDelayed(&f, handler).code, 0); });
    EXPECT_EQ(system.GetSaveContext(), nullptr);

    system.ClearDelayed(true);
    ASSERT_EQ(object.SetVarByName(dsSTRID("sum"), dsMakeIntData(0)).code, 0);
    READER reader(saved);
    EXPECT_EQ(system.LoadDelayed(&reader.file, handler).code, 0);
    EXPECT_EQ(system.GetDelayedCount(), 2);
    EXPECT_TRUE(object.HasDelayed());
    EXPECT_EQ(Var("sum"), 7);   // stored values come back too

    system.UpdateDelayed(0.5f);
    EXPECT_EQ(Calls(), 1);   // ping
    system.UpdateDelayed(0.5f);
    EXPECT_EQ(Calls(), 2);
    EXPECT_EQ(Var("sum"), 7123);   // hit(1, 2, 3) with its arguments in order
}

// The value of "SyncContext" a native callback sees while it runs.
std::string g_seenContext;
void SeeContext(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    dsDATA value;
    dsEVENT_MGR::GetVarCopy(dsEVENT_MGR::RegisterVarByText("SyncContext", true), value);
    g_seenContext = value.IsEmpty() ? "<unset>" : value.AsString().CStr();
}

TEST_F(SslDelayedTest, CallRunsInTheSyncContextOfItsScheduling)
{
    const bool created = dsEVENT_MGR::Create();
    ASSERT_TRUE(created || dsEVENT_MGR::IsCreated());
    const int32_t var = dsEVENT_MGR::RegisterVarByText("SyncContext", true);
    ASSERT_GE(var, 0);
    ASSERT_EQ(cls.AddCbFuncEx("see()", &SeeContext, nullptr, nullptr).code, 0);
    ASSERT_EQ(object.ParseScript("func seeLater\n  see() : 0\nend\n", nullptr).code, 0);

    struct CASE {
        const char* atSchedule;   // null: unset
        const char* atUpdate;
    } cases[] = {{"first", "second"}, {"first", nullptr}, {nullptr, "second"}};
    for (const CASE& c : cases) {
        auto set = [var](const char* text) {
            if (text)
                dsEVENT_MGR::SetVar(var, dsDATA::FromString(dsSTRING(text)));
            else
                dsEVENT_MGR::ClearVarSlot(var);
        };
        set(c.atSchedule);
        ASSERT_EQ(Run("seeLater").code, 0);
        set(c.atUpdate);
        system.UpdateDelayed(0.1f);
        EXPECT_EQ(g_seenContext, c.atSchedule ? c.atSchedule : "<unset>");
        dsDATA after;
        const bool isSet = dsEVENT_MGR::GetVarCopy(var, after);
        EXPECT_EQ(isSet, c.atUpdate != nullptr);   // put back as it was
        if (c.atUpdate && isSet) {
            EXPECT_STREQ(after.AsString().CStr(), c.atUpdate);
        }
    }
    if (created)
        dsEVENT_MGR::Destroy();
}

TEST_F(SslDelayedTest, LoadBoundsCountsByTheBytesThere)
{
    // A huge argument count in a short record reserves nothing it cannot
    // fill and fails on the missing argument.
    NAME_HANDLER handler(system);
    const BYTES bytes = Written([&](fioFILE& f) {
        fioCHUNK chunk;
        f.BeginChunk(sslDC_CHUNK_OBJECT, &chunk);
        f.WriteCString("o");
        f.EndChunk(&chunk);
        f.BeginChunk(sslDC_CHUNK_ARG_COUNT, &chunk);
        const int32_t count = 0x7FFFFFF0;
        f.WriteSwapped(&count, 4, 4);
        f.EndChunk(&chunk);
        f.BeginChunk(sslDC_CHUNK_ARG, &chunk);
        f.EndChunk(&chunk);
        f.WriteEndChunk();
    });
    READER reader(bytes);
    sslDELAYED_CALL record;
    EXPECT_EQ(record.Load(&reader.file, handler).code, 8);
    EXPECT_TRUE(record.object.IsNull());
    EXPECT_EQ(record.arguments.Count(), 0);
}

}   // namespace
