// The cinematics' network side: the reference's key and wire form, the
// senders taken, and the start route.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/level/gs_vavozu.h"
#include "engine/mp/mp_packer_registry.h"

namespace {

// The full text is pinned because the same key is passed to the packer in the next test.
TEST(VavozuNet, KeyNamesTheFieldAndTheSourceFile)
{
    EXPECT_STREQ(gsVavozuActorRefKey().GetStr(), "MP_VAVOZU_ACTOR_REF::actorName_gs_vavozu.cpp");
}

// The pointer stays behind: an actor is written with the name, yet the reader must end up with a
// null pointer and the name alone.
TEST(VavozuNet, ReferenceTravelsAsItsName)
{
    int actor = 0;
    // The empty name is a valid reference too, and has to survive the trip.
    for (const char* name : {"cine_intro", ""}) {
        ds::BIT_STREAM writer(256);
        gsVavozuWriteActorRef(writer, {&actor, dsSTRING(name)});
        // The name as the packer writes it, nothing more.
        ds::BIT_STREAM expected(256);
        mp::PACKER_REGISTRY::Pack(gsVavozuActorRefKey(), expected, dsSTRING(name));
        // This compares lengths in bits; the content is covered by reading the name back below.
        ASSERT_EQ(writer.GetBitPos(), expected.GetBitPos()) << name;

        ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
        // Filled with a wrong name and a non-null pointer, so the checks pass only if the read
        // overwrites both.
        MP_VAVOZU_ACTOR_REF read{&actor, dsSTRING("stale")};
        EXPECT_TRUE(gsVavozuReadActorRef(reader, read)) << name;
        EXPECT_EQ(read.actorName, name);
        EXPECT_EQ(read.actor, nullptr);
    }
    // One byte is too short for a reference, so the read must return false and leave the name
    // empty.
    const uint8_t cut[1] = {5};
    ds::BIT_STREAM shortStream(cut, sizeof cut);
    MP_VAVOZU_ACTOR_REF read;
    EXPECT_FALSE(gsVavozuReadActorRef(shortStream, read));
    EXPECT_EQ(read.actorName, "");
}

// A start is taken when both arguments are equal and not negative: -1 is refused even against -1.
// A stop needs the sender's bit in the mask. 0b1011 has bits 0, 1 and 3, so 3 passes and 2 fails.
// With all bits set, 64 and -1 still fail, as a 64-bit mask has places 0 to 63.
TEST(VavozuNet, SendersTaken)
{
    EXPECT_TRUE(gsVavozuAcceptsStart(0, 0));
    EXPECT_FALSE(gsVavozuAcceptsStart(2, 0));
    EXPECT_FALSE(gsVavozuAcceptsStart(-1, -1));
    const uint64_t members = 0b1011;
    EXPECT_TRUE(gsVavozuAcceptsStop(3, members));
    EXPECT_FALSE(gsVavozuAcceptsStop(2, members));
    EXPECT_FALSE(gsVavozuAcceptsStop(64, ~uint64_t(0)));
    EXPECT_FALSE(gsVavozuAcceptsStop(-1, ~uint64_t(0)));
}

TEST(VavozuNet, StartRoute)
{
    using ROUTE = gsVAVOZU_START_ROUTE;
    struct CASE {
        bool started, isHost, synchronised;
        ROUTE route;
    };
    // A started cinematic gives NONE. Otherwise a synchronised caller starts locally, host or not;
    // without synchronisation the host sends and the others do nothing.
    const CASE cases[] = {
        {false, true, false, ROUTE::SEND_START},  {false, false, false, ROUTE::NONE},
        {false, false, true, ROUTE::START_LOCAL}, {false, true, true, ROUTE::START_LOCAL},
        {true, true, false, ROUTE::NONE},         {true, false, true, ROUTE::NONE},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.route, gsVavozuStartRoute(c.started, c.isHost, c.synchronised))
            << c.started << c.isHost << c.synchronised;
}

TEST(VavozuNet, StopRules)
{
    // An empty name in the stop matches whatever is playing; any other name must be equal,
    // including its case.
    EXPECT_TRUE(gsVavozuStopMatches(dsSTRING("intro"), dsSTRING()));
    EXPECT_TRUE(gsVavozuStopMatches(dsSTRING("intro"), dsSTRING("intro")));
    EXPECT_FALSE(gsVavozuStopMatches(dsSTRING("intro"), dsSTRING("Intro")));
    EXPECT_FALSE(gsVavozuStopMatches(dsSTRING("intro"), dsSTRING("outro")));

    using ROUTE = gsVAVOZU_STOP_ROUTE;
    struct CASE {
        bool running, canInterrupt, isForce, localCin;
        ROUTE route;
    };
    // Something must be running, and either canInterrupt or isForce must be set. Only then does
    // localCin choose between stopping here and sending the stop.
    const CASE cases[] = {
        {false, true, true, false, ROUTE::NONE},      {true, false, false, false, ROUTE::NONE},
        {true, false, true, false, ROUTE::SEND_STOP}, {true, true, false, false, ROUTE::SEND_STOP},
        {true, true, false, true, ROUTE::STOP_LOCAL}, {true, false, true, true, ROUTE::STOP_LOCAL},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.route, gsVavozuStopRoute(c.running, c.canInterrupt, c.isForce, c.localCin))
            << c.running << c.canInterrupt << c.isForce << c.localCin;
}

}   // namespace
