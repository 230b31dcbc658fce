#include "engine/ssl/ds_pipe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/ds/ds_native.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ssl/ssl_system.h"
#include "tests/support/error_capture.h"

namespace {

using REF = dsVECTOR_PARAM_LIST::REF;

const dsSTRID kPipe("pipe.test.main");
const dsSTRID kOther("pipe.test.other");
const dsSTRID kX("x");

// One delivery as a script reader saw it.
struct DELIVERY {
    sslOBJ_REF reader;
    dsSTRID event;
    bool pipeEmpty;
    int x;
};
std::vector<DELIVERY> g_deliveries;

// The script function readers register: records the "params" argument
// {name, pipeEmpty, arg = {x}}.
void OnPipe(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    ASSERT_EQ(count, 1);
    const REF report = dsDataToParams(arguments[0]);
    ASSERT_FALSE(report.IsEmpty());
    ASSERT_EQ(report->Count(), 3);
    DELIVERY d{self, report->Find(dsSTRID("name"))->AsStrId(), report->Find(dsSTRID("pipeEmpty"))->AsBool(), -1};
    const REF arg = dsDataToParams(*report->Find(dsSTRID("arg")));
    ASSERT_FALSE(arg.IsEmpty());
    if (arg->FindEntry(kX))
        d.x = arg->Find(kX)->AsInt();
    g_deliveries.push_back(d);
}

dsSTRID Name(const char* format, int i)
{
    char text[64];
    std::snprintf(text, sizeof text, format, i);
    return dsSTRID(text);
}

dsDATA Str(const char* text) { return dsDATA(dsSTRING(text)); }

dsDATA Params(int x)
{
    REF list = REF::Create();
    list->AddInt(kX, x);
    dsDATA value;
    value.AssignTyped(&dsGetRefParamListType(), &list);
    return value;
}

class DsPipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_deliveries.clear();
        dsPipeMgrCreate();
        ASSERT_TRUE(dsPipeMgrRegisterScript());
        manager = dsGetPipeMgr();
        ASSERT_TRUE(manager->CreatePipe(kPipe));
        script = sslGetSystem()->FindObject("sslPipesMgr");
        ASSERT_FALSE(script.IsNull());
        readerClass = sslGetSystem()->CreateClass(sslCLASS_REF());
        ASSERT_TRUE(readerClass.AddCbFuncEx("OnPipe(p: params)", &OnPipe, "", nullptr).IsOk());
    }
    void TearDown() override
    {
        dsPipeMgrDestroy();
        for (sslOBJ_REF& reader : readers)
            sslGetSystem()->RemoveObject(reader);
        g_deliveries.clear();
    }

    sslOBJ_REF NewReader()
    {
        readers.push_back(sslGetSystem()->CreateObject(readerClass, nullptr, nullptr));
        return readers.back();
    }

    // Calls a function of "sslPipesMgr" as a script would.
    dsDATA Call(const char* function, std::vector<dsDATA> arguments)
    {
        dsDATA result;
        EXPECT_TRUE(
            script.CallFuncByName(dsSTRID(function), arguments.data(), static_cast<int>(arguments.size()), &result)
                .IsOk());
        return result;
    }
    bool Register(const char* pipe, const sslOBJ_REF& reader)
    {
        return Call("RegisterReader", {Str(pipe), reader.ToData(), Str("OnPipe")}).AsBool();
    }
    void Fire(const char* pipe, const char* event, int x) { Call("FireEvent", {Str(pipe), Str(event), Params(x)}); }
    bool IsPipeEmpty(const char* pipe) { return Call("IsPipeEmpty", {Str(pipe)}).AsBool(); }

    dsPIPE_MGR* manager = nullptr;
    sslOBJ_REF script;
    sslCLASS_REF readerClass;
    std::vector<sslOBJ_REF> readers;
};

TEST_F(DsPipeTest, BacklogThenLiveDeliveryThroughScript)
{
    const sslOBJ_REF reader = NewReader();
    EXPECT_TRUE(IsPipeEmpty("pipe.test.main"));
    Fire("pipe.test.main", "OnA", 1);
    Fire("pipe.test.main", "OnB", 2);
    Fire("pipe.test.main", "OnC", 3);
    EXPECT_FALSE(IsPipeEmpty("pipe.test.main"));
    EXPECT_TRUE(g_deliveries.empty());

    EXPECT_TRUE(Register("pipe.test.main", reader));
    ASSERT_EQ(g_deliveries.size(), 3u);
    const char* events[] = {"OnA", "OnB", "OnC"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_deliveries[i].reader, reader);
        EXPECT_TRUE(g_deliveries[i].event.EqualsText(events[i])) << i;
        EXPECT_EQ(g_deliveries[i].pipeEmpty, i == 2) << i;
        EXPECT_EQ(g_deliveries[i].x, i + 1) << i;
    }
    EXPECT_TRUE(IsPipeEmpty("pipe.test.main"));

    // A live reader receives each event at once, as the last one.
    Fire("pipe.test.main", "OnD", 4);
    ASSERT_EQ(g_deliveries.size(), 4u);
    EXPECT_TRUE(g_deliveries[3].event.EqualsText("OnD"));
    EXPECT_TRUE(g_deliveries[3].pipeEmpty);
    EXPECT_EQ(g_deliveries[3].x, 4);
    EXPECT_TRUE(IsPipeEmpty("pipe.test.main"));

    // Native firing with a fixed list reaches the same reader.
    dsFIXED_PARAM_LIST<1> fixed;
    fixed.Add(kX, dsDATA(5));
    EXPECT_EQ(manager->FireEvent(kPipe, dsSTRID("OnE"), fixed), 1);
    ASSERT_EQ(g_deliveries.size(), 5u);
    EXPECT_EQ(g_deliveries[4].x, 5);
}

TEST_F(DsPipeTest, FirstReaderKeepsThePipe)
{
    const sslOBJ_REF first = NewReader();
    const sslOBJ_REF second = NewReader();
    EXPECT_TRUE(Register("pipe.test.main", first));
    EXPECT_FALSE(Register("pipe.test.main", second));
    Fire("pipe.test.main", "OnA", 1);
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].reader, first);

    // Once the first reader leaves, the second may register.
    EXPECT_TRUE(Call("UnregisterReader", {Str("pipe.test.main")}).AsBool());
    EXPECT_FALSE(Call("UnregisterReader", {Str("pipe.test.main")}).AsBool());
    Fire("pipe.test.main", "OnB", 2);
    EXPECT_EQ(g_deliveries.size(), 1u);
    EXPECT_TRUE(Register("pipe.test.main", second));
    ASSERT_EQ(g_deliveries.size(), 2u);
    EXPECT_EQ(g_deliveries[1].reader, second);
    EXPECT_TRUE(g_deliveries[1].pipeEmpty);
}

TEST_F(DsPipeTest, ReleasedReaderObjectLetsEventsQueue)
{
    sslOBJ_REF gone = NewReader();
    EXPECT_TRUE(Register("pipe.test.main", gone));
    sslGetSystem()->RemoveObject(gone);
    EXPECT_FALSE(manager->FindPipe(kPipe)->GetReader()->IsAlive());

    Fire("pipe.test.main", "OnA", 1);
    Fire("pipe.test.main", "OnB", 2);
    EXPECT_TRUE(g_deliveries.empty());
    EXPECT_FALSE(IsPipeEmpty("pipe.test.main"));
    // A reader that is not alive cannot be unregistered, but is replaced.
    EXPECT_FALSE(manager->UnregisterReader(kPipe));

    const sslOBJ_REF next = NewReader();
    EXPECT_TRUE(Register("pipe.test.main", next));
    ASSERT_EQ(g_deliveries.size(), 2u);
    EXPECT_EQ(g_deliveries[0].reader, next);
    EXPECT_FALSE(g_deliveries[0].pipeEmpty);
    EXPECT_TRUE(g_deliveries[1].pipeEmpty);

    // A reader without a function name is never alive either.
    dsPIPE_READER_SSL unnamed(next, dsSTRID());
    EXPECT_FALSE(unnamed.IsAlive());
    EXPECT_FALSE(unnamed.Deliver(dsSTRID("OnA"), dsVECTOR_PARAM_LIST(), true));
}

TEST_F(DsPipeTest, UnknownPipesAndDuplicateNames)
{
    const sslOBJ_REF reader = NewReader();
    EXPECT_FALSE(IsPipeEmpty("pipe.test.none"));
    Fire("pipe.test.none", "OnA", 1);
    EXPECT_EQ(manager->FireEvent(dsSTRID("pipe.test.none"), dsSTRID("OnA"), dsVECTOR_PARAM_LIST()), -1);
    EXPECT_FALSE(Register("pipe.test.none", reader));
    EXPECT_FALSE(Call("UnregisterReader", {Str("pipe.test.none")}).AsBool());
    Call("ClearPipe", {Str("pipe.test.none")});
    EXPECT_EQ(manager->FindPipe(dsSTRID("pipe.test.none")), nullptr);
    EXPECT_EQ(manager->GetPipeCount(), 1);

    // A second pipe of the same name changes nothing: the queue stays.
    Fire("pipe.test.main", "OnA", 1);
    EXPECT_FALSE(manager->CreatePipe(kPipe));
    EXPECT_FALSE(manager->CreatePipe(dsSTRID()));
    EXPECT_EQ(manager->GetPipeCount(), 1);
    EXPECT_EQ(manager->FindPipe(kPipe)->GetQueuedCount(), 1);
    Call("ClearPipe", {Str("pipe.test.main")});
    EXPECT_TRUE(IsPipeEmpty("pipe.test.main"));
    EXPECT_TRUE(Register("pipe.test.main", reader));
    EXPECT_TRUE(g_deliveries.empty());
}

TEST_F(DsPipeTest, ScriptCallsWithTooFewArguments)
{
    const sslOBJ_REF reader = NewReader();
    struct CASE {
        const char* function;
        int given;
    };
    const CASE cases[] = {
        {"FireEvent", 2}, {"RegisterReader", 2}, {"UnregisterReader", 0}, {"IsPipeEmpty", 0}, {"ClearPipe", 0},
    };
    Fire("pipe.test.main", "OnA", 1);
    for (const CASE& c : cases) {
        dsDATA arguments[2] = {Str("pipe.test.main"), reader.ToData()};
        dsDATA result(7);
        // The missing arguments reach the native as empty values (the
        // parameters have no defaults); an empty pipe name names no pipe.
        EXPECT_TRUE(script.CallFuncByName(dsSTRID(c.function), arguments, c.given, &result).IsOk()) << c.function;
    }
    // FireEvent without its parameter list fired the event with none; the
    // other calls changed nothing: the pipe has no reader.
    EXPECT_EQ(manager->FindPipe(kPipe)->GetQueuedCount(), 2);
    EXPECT_FALSE(manager->FindPipe(kPipe)->GetReader()->IsAlive());
    EXPECT_TRUE(g_deliveries.empty());
}

// A native reader that records and may act on the pipe during a delivery.
struct NATIVE_READER {
    enum ACTION { NONE, FIRE, UNREGISTER, CLEAR, CREATE_PIPES };

    bool OnEvent(dsSTRID event, const dsPARAM_LIST_VIEW& parameters, bool isLast)
    {
        seen.push_back({event, isLast, parameters.FindEntry(kX) ? parameters.Find(kX)->AsInt() : -1});
        if (seen.size() == 1) {
            switch (action) {
            case FIRE: manager->FireEvent(kPipe, dsSTRID("OnLate"), dsVECTOR_PARAM_LIST()); break;
            case UNREGISTER: manager->UnregisterReader(kPipe); break;
            case CLEAR: manager->ClearPipe(kPipe); break;
            case CREATE_PIPES:
                for (int i = 0; i < 64; ++i)
                    manager->CreatePipe(Name("pipe.test.extra%d", i));
                break;
            case NONE: break;
            }
        }
        return true;
    }

    struct SEEN {
        dsSTRID event;
        bool isLast;
        int x;
    };
    dsPIPE_MGR* manager;
    ACTION action;
    std::vector<SEEN> seen;
};

TEST_F(DsPipeTest, NativeReaderActingDuringBacklog)
{
    struct CASE {
        NATIVE_READER::ACTION action;
        const char* events;   // delivered, in order, one letter per event
        const char* last;     // is last flags, '1' or '0'
        int leftQueued;
    };
    // Backlog A, B, C; the reader acts on its first delivery.
    const CASE cases[] = {
        {NATIVE_READER::NONE, "ABC", "001", 0},         {NATIVE_READER::FIRE, "ABCL", "0001", 0},
        {NATIVE_READER::UNREGISTER, "A", "0", 2},       {NATIVE_READER::CLEAR, "A", "0", 0},
        {NATIVE_READER::CREATE_PIPES, "ABC", "001", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        dsPIPE_MGR local;
        ASSERT_TRUE(local.CreatePipe(kPipe));
        const char* names[] = {"OnA", "OnB", "OnC"};
        for (int i = 0; i < 3; ++i) {
            dsFIXED_PARAM_LIST<1> params;
            params.Add(kX, dsDATA(i));
            EXPECT_EQ(local.FireEvent(kPipe, dsSTRID(names[i]), params), 1);
        }
        NATIVE_READER target{&local, c.action, {}};
        ASSERT_TRUE(local.RegisterReader(
            kPipe, dsPIPE_READER_REF::Wrap(new dsPIPE_CLASS_FUNC_CB<NATIVE_READER>(&target, &NATIVE_READER::OnEvent),
                                           dsREF_OWNED)));
        const size_t n = std::strlen(c.events);
        ASSERT_EQ(target.seen.size(), n);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(target.seen[i].event.GetStr()[2], c.events[i]) << i;
            EXPECT_EQ(target.seen[i].isLast, c.last[i] == '1') << i;
        }
        EXPECT_EQ(target.seen[0].x, 0);
        dsPIPE* pipe = local.FindPipe(kPipe);
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(pipe->GetQueuedCount(), c.leftQueued);
        EXPECT_EQ(pipe->IsEmpty(), c.leftQueued == 0);
    }
}

// Counts its instances, to see who deletes readers.
struct COUNTED_READER : dsPIPE_READER {
    explicit COUNTED_READER(int* live) : live(live) { ++*live; }
    ~COUNTED_READER() override { --*live; }
    bool IsAlive() const override { return true; }
    bool Deliver(dsSTRID, const dsPARAM_LIST_VIEW&, bool) override { return false; }
    int* live;
};

TEST_F(DsPipeTest, ReaderHoldersAndOwnership)
{
    int live = 0;
    {
        dsPIPE_MGR local;
        ASSERT_TRUE(local.CreatePipe(kPipe));
        ASSERT_TRUE(local.CreatePipe(kOther));

        // An owned reader goes with its unregistration; a refused one at once.
        EXPECT_TRUE(local.RegisterReader(kPipe, dsPIPE_READER_REF::Wrap(new COUNTED_READER(&live), dsREF_OWNED)));
        EXPECT_FALSE(local.RegisterReader(kPipe, dsPIPE_READER_REF::Wrap(new COUNTED_READER(&live), dsREF_OWNED)));
        EXPECT_FALSE(local.RegisterReader(dsSTRID("pipe.test.none"),
                                          dsPIPE_READER_REF::Wrap(new COUNTED_READER(&live), dsREF_OWNED)));
        EXPECT_EQ(live, 1);
        // A reader that refuses an event reports it.
        EXPECT_EQ(local.FireEvent(kPipe, dsSTRID("OnA"), dsVECTOR_PARAM_LIST()), 0);
        EXPECT_TRUE(local.UnregisterReader(kPipe));
        EXPECT_EQ(live, 0);

        // A borrowed reader stays with its owner.
        COUNTED_READER borrowed(&live);
        EXPECT_TRUE(local.RegisterReader(kPipe, dsPIPE_READER_REF::Wrap(&borrowed, dsREF_BORROWED)));
        EXPECT_TRUE(local.UnregisterReader(kPipe));
        EXPECT_EQ(live, 1);

        // Pipes destroyed with the manager release their readers.
        EXPECT_TRUE(local.RegisterReader(kOther, dsPIPE_READER_REF::Wrap(new COUNTED_READER(&live), dsREF_OWNED)));
        EXPECT_EQ(live, 2);
    }
    EXPECT_EQ(live, 0);
}

TEST_F(DsPipeTest, ManyPipesFoundByName)
{
    dsPIPE_MGR local;
    std::vector<dsSTRID> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back(Name("pipe.test.many%d", (i * 17) % 40));
        ASSERT_TRUE(local.CreatePipe(names.back()));
    }
    for (int i = 0; i < 40; ++i)
        for (int k = 0; k <= i % 3; ++k)
            local.FireEvent(names[i], dsSTRID("OnA"), dsVECTOR_PARAM_LIST());
    for (int i = 0; i < 40; ++i) {
        dsPIPE* pipe = local.FindPipe(names[i]);
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(pipe->GetName(), names[i]);
        EXPECT_EQ(pipe->GetQueuedCount(), i % 3 + 1);
        EXPECT_FALSE(local.CreatePipe(names[i]));
    }
    EXPECT_EQ(local.GetPipeCount(), 40);
}

TEST_F(DsPipeTest, ScriptObjectLifetime)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_GE(dsPipeMgrGetScriptFuncIndex(i), 0) << i;
    EXPECT_EQ(script.GetNative(), manager);
    // Registering again keeps the one object.
    EXPECT_TRUE(dsPipeMgrRegisterScript());
    EXPECT_EQ(sslGetSystem()->FindObject("sslPipesMgr"), script);

    // After shut-down the object is gone and a kept reference runs nothing.
    dsPipeMgrDestroy();
    EXPECT_EQ(dsGetPipeMgr(), nullptr);
    EXPECT_TRUE(sslGetSystem()->FindObject("sslPipesMgr").IsNull());
    EXPECT_TRUE(script.IsDead());
    dsDATA argument = Str("pipe.test.main");
    dsDATA result;
    EXPECT_TRUE(script.CallFuncByName(dsSTRID("IsPipeEmpty"), &argument, 1, &result).IsOk());
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_FALSE(dsPipeMgrRegisterScript());

    // A new manager gets a new object under the same name.
    dsPipeMgrCreate();
    EXPECT_TRUE(dsPipeMgrRegisterScript());
    EXPECT_FALSE(sslGetSystem()->FindObject("sslPipesMgr").IsNull());
}

// A bounded pipe without a reader keeps the newest events: each one past
// the limit drops the oldest, the first drop says so once, and a reader
// that comes later receives what is left in firing order.
TEST_F(DsPipeTest, ABoundedPipeDropsTheOldestAndSaysSoOnce)
{
    tvxtest::ERROR_CAPTURE errors;
    dsPIPE* pipe = manager->FindPipe(kPipe);
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->GetQueueLimit(), 0);
    pipe->SetQueueLimit(3);
    for (int i = 1; i <= 5; ++i)
        Fire("pipe.test.main", "OnX", i);
    EXPECT_EQ(pipe->GetQueuedCount(), 3);
    EXPECT_EQ(pipe->GetDroppedCount(), 2);
    ASSERT_EQ(errors.Lines().size(), 1u);
    EXPECT_EQ(errors.Lines()[0], "pipe \"pipe.test.main\": 3 events wait for a reader: the oldest are dropped\n");

    EXPECT_TRUE(Register("pipe.test.main", NewReader()));
    ASSERT_EQ(g_deliveries.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g_deliveries[i].x, i + 3) << i;

    // Another pipe keeps every event: the bound is the pipe's own.
    ASSERT_TRUE(manager->CreatePipe(kOther));
    for (int i = 0; i < 5; ++i)
        Fire("pipe.test.other", "OnX", i);
    EXPECT_EQ(manager->FindPipe(kOther)->GetQueuedCount(), 5);
    EXPECT_EQ(errors.Lines().size(), 1u);
}

}   // namespace
