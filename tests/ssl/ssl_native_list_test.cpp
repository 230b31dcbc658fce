// Static native lists: filled once from their fill function, registered on
// any number of script classes, each member index stored in the
// description, failures isolated to their own entry.
#include "engine/ssl/ssl_native_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <latch>
#include <thread>
#include <vector>

#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::SslTest;

int g_firstCalls = 0;
int g_secondCalls = 0;
int g_fillCalls = 0;

void First(int, dsDATA*, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    ++g_firstCalls;
    result->AssignInt(1);
}

void Second(int, dsDATA*, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    ++g_secondCalls;
    result->AssignInt(2);
}

// A class description as the actor layer has them: the member indices live
// in the description, the list beside it as a static.
struct DOOR_DESC {
    int openIndex = 99;
    int onOpenedIndex = 99;
    int duplicateIndex = 99;
    int brokenIndex = 99;
    int closeIndex = 99;

    static void FillNatives(sslNATIVE_LIST& list);
    static sslNATIVE_LIST natives;
};

void DOOR_DESC::FillNatives(sslNATIVE_LIST& list)
{
    ++g_fillCalls;
    sslAddNative(list, &First, &Second, offsetof(DOOR_DESC, openIndex), "Open(door : int, force : bool = false) : int");
    sslAddNative(list, nullptr, nullptr, offsetof(DOOR_DESC, onOpenedIndex), "OnOpened(who : object)");
    // The name is already taken by the first entry: refused with code 4.
    sslAddNative(list, &First, &Second, offsetof(DOOR_DESC, duplicateIndex), "Open()");
    // Not a heading: refused with code 3.
    sslAddNative(list, &First, &Second, offsetof(DOOR_DESC, brokenIndex), "(no name)");
    sslAddNative(list, &First, &Second, offsetof(DOOR_DESC, closeIndex), "Close()");
}

// Constant initialisation: usable before any dynamic initialiser runs.
constinit sslNATIVE_LIST DOOR_DESC::natives{&DOOR_DESC::FillNatives};

class SslNativeListTest : public SslTest {
protected:
    void SetUp() override
    {
        SslTest::SetUp();
        g_firstCalls = 0;
        g_secondCalls = 0;
    }

    // Calls member `index` of a new object of `cls`; the callback's result.
    int CallOn(const sslCLASS_REF& cls, int index)
    {
        sslOBJ_REF object = system.CreateObject(cls, nullptr, nullptr);
        dsDATA result;
        EXPECT_EQ(object.CallFuncByIdx(index, nullptr, 0, &result).code, 0);
        system.RemoveObject(object);
        return result.AsInt();
    }
};

TEST_F(SslNativeListTest, FailingEntriesAreIsolatedAndTheListFillsOnce)
{
    const int fillsBefore = g_fillCalls;
    // Registered on two classes (as a description rebuilt, or two
    // descriptions of one native class): each gets every good entry and the
    // list is filled only once.
    for (const bool useFirst : {true, false}) {
        SCOPED_TRACE(useFirst);
        sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
        DOOR_DESC desc;
        EXPECT_EQ(sslRegisterNativeList(DOOR_DESC::natives, desc, cls, useFirst), 0);
        EXPECT_EQ(DOOR_DESC::natives.Count(), 5);
        EXPECT_TRUE(DOOR_DESC::natives.IsFilled());

        EXPECT_EQ(desc.openIndex, cls.FindMember(dsSTRID("Open")));
        EXPECT_EQ(desc.onOpenedIndex, cls.FindMember(dsSTRID("OnOpened")));
        EXPECT_EQ(desc.closeIndex, cls.FindMember(dsSTRID("Close")));
        EXPECT_EQ(desc.duplicateIndex, -1);
        EXPECT_EQ(desc.brokenIndex, -1);
        EXPECT_EQ(cls.GetMemberCount(), 3);
        ASSERT_GE(desc.openIndex, 0);
        ASSERT_GE(desc.onOpenedIndex, 0);
        ASSERT_GE(desc.closeIndex, 0);

        // The first entry keeps its own signature; the event is an event.
        EXPECT_EQ(cls.GetMemberKind(desc.openIndex), MK_CB_FUNC);
        EXPECT_EQ(cls.GetParamCount(desc.openIndex), 2);
        EXPECT_EQ(cls.GetMemberKind(desc.onOpenedIndex), MK_EVENT);
        EXPECT_EQ(cls.GetParamCount(desc.onOpenedIndex), 1);
        // Static natives, never callable on a dead object.
        const sslCB_FUNC* open = cls->GetMember(desc.openIndex)->cbFunc;
        EXPECT_EQ(open->flags & (sslFUNC_STATIC | sslFUNC_CALL_ON_DEAD), sslFUNC_STATIC);

        // The flag picks the callback.
        EXPECT_EQ(CallOn(cls, desc.closeIndex), useFirst ? 1 : 2);
    }
    EXPECT_EQ(g_firstCalls, 1);
    EXPECT_EQ(g_secondCalls, 1);
    EXPECT_EQ(g_fillCalls, fillsBefore + 1);
    DOOR_DESC::natives.Fill();
    EXPECT_EQ(g_fillCalls, fillsBefore + 1);
    EXPECT_EQ(DOOR_DESC::natives.Count(), 5);
}

// A list whose entries all register; filled by hand, without a fill
// function.
struct LAMP_DESC {
    char name[3] = {};
    int onIndex = 99;
    int offIndex = 99;
};

TEST_F(SslNativeListTest, EveryEntryRegisteredGivesOne)
{
    sslNATIVE_LIST list;
    list.Fill();   // no fill function: nothing, and nothing later either
    EXPECT_EQ(list.Count(), 0);
    sslAddNative(list, &First, nullptr, offsetof(LAMP_DESC, onIndex), "On()");
    sslAddNative(list, nullptr, nullptr, offsetof(LAMP_DESC, offIndex), "OnSwitchedOff");

    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    LAMP_DESC desc;
    EXPECT_EQ(sslRegisterNativeList(list, desc, cls, true), 1);
    EXPECT_EQ(desc.onIndex, cls.FindMember(dsSTRID("On")));
    EXPECT_EQ(desc.offIndex, cls.FindMember(dsSTRID("OnSwitchedOff")));
    EXPECT_EQ(cls.GetMemberKind(desc.offIndex), MK_EVENT);

    // A null second callback with the flag clear makes a native that does
    // nothing when called.
    sslCLASS_REF other = system.CreateClass(sslCLASS_REF());
    LAMP_DESC second;
    EXPECT_EQ(sslRegisterNativeList(list, second, other, false), 1);
    EXPECT_EQ(CallOn(other, second.onIndex), 0);
    EXPECT_EQ(g_firstCalls, 0);
}

TEST_F(SslNativeListTest, NoClassOrNoRoomForTheIndexFailsTheEntry)
{
    sslNATIVE_LIST list;
    sslAddNative(list, &First, &Second, offsetof(LAMP_DESC, onIndex), "On()");
    sslAddNative(list, &First, &Second, sizeof(LAMP_DESC) - 2, "Straddles()");
    sslAddNative(list, &First, &Second, static_cast<size_t>(-1), "Far()");
    sslAddNative(list, nullptr, nullptr, offsetof(LAMP_DESC, offIndex), "OnOff()");

    // An index slot outside the description: that entry is not registered
    // and nothing is written outside the description.
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    LAMP_DESC desc;
    EXPECT_EQ(sslRegisterNativeList(list, desc, cls, true), 0);
    EXPECT_GE(desc.onIndex, 0);
    EXPECT_GE(desc.offIndex, 0);
    EXPECT_EQ(cls.FindMember(dsSTRID("Straddles")), -1);
    EXPECT_EQ(cls.FindMember(dsSTRID("Far")), -1);
    EXPECT_EQ(cls.GetMemberCount(), 2);

    // A null class: every entry fails and its index reads -1.
    LAMP_DESC none;
    EXPECT_EQ(sslRegisterNativeList(list, &none, sizeof none, sslCLASS_REF(), true), 0);
    EXPECT_EQ(none.onIndex, -1);
    EXPECT_EQ(none.offIndex, -1);

    // Without a description the entries register and no index is stored.
    sslCLASS_REF bare = system.CreateClass(sslCLASS_REF());
    EXPECT_EQ(sslRegisterNativeList(list, nullptr, 0, bare, true), 1);
    EXPECT_GE(bare.FindMember(dsSTRID("Far")), 0);
    EXPECT_EQ(bare.GetMemberCount(), 4);
}

int g_racedFills = 0;

void FillRaced(sslNATIVE_LIST& list)
{
    ++g_racedFills;
    sslAddNative(list, &First, &Second, 0, "Raced()");
}

TEST(SslNativeListFill, ConcurrentFillsRunTheFillFunctionOnce)
{
    sslNATIVE_LIST list{&FillRaced};
    std::latch start(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            list.Fill();
            EXPECT_TRUE(list.IsFilled());
            EXPECT_EQ(list.Count(), 1);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(g_racedFills, 1);
}

}   // namespace
