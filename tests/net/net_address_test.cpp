/*
 * Checks how network addresses are read from text, printed and compared, and how a bit stream
 * copies its data and reports running out. The parsing tests replace the global host lookup with
 * one that knows a single name, so their results do not depend on a name server. Parsing goes
 * through the port first and the host second, and the expected values after a failure show how far
 * it got. Printing uses shared buffers, so the order of the calls decides how long a result can be
 * used.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/net/net_address.h"
#include "engine/net/net_ip_port.h"
#include "engine/net/net_stream.h"

namespace {

// Answers "localhost." names only, so that nothing leaves the machine.
bool NetAddrTestLookup(const char* host, uint32_t& address)
{
    // The address is held with its first part in the top byte: 0x7F000002 is 127.0.0.2. Any other
    // name fails with `address` left alone.
    if (std::strcmp(host, "loopback.test") == 0) {
        address = 0x7F000002u;
        return true;
    }
    return false;
}

class NetAddrText : public ::testing::Test {
protected:
    // The lookup is shared by the whole process, so TearDown has to clear it or later tests would
    // resolve names through this one.
    void SetUp() override { net::SetHostLookup(&NetAddrTestLookup); }
    void TearDown() override { net::SetHostLookup(nullptr); }
};

// The address and port are checked after a refusal as well, so a row also states what a failed
// read leaves behind.
struct NET_ADDR_CASE {
    const char* text;
    bool ok;
    uint32_t address;
    uint16_t port;
};

TEST_F(NetAddrText, FromTextReadsHostsPortsAndRefusesBadPorts)
{
    // No colon leaves the port at 0xFFFF, but a colon with nothing after it gives 0. An empty host
    // gives address 0, even when the port is then refused, as in ":x". 70000 must fail on its
    // range: cut to 16 bits it would pass as 4464. The twenty nines do not fit even 64 bits.
    const NET_ADDR_CASE cases[] = {
        {"192.168.0.7:7777", true, 0xC0A80007u, 7777},
        {":1001", true, 0, 1001},
        {"10.0.0.1:", true, 0x0A000001u, 0},
        {"10.0.0.1", true, 0x0A000001u, 0xFFFF},
        {"", true, 0, 0xFFFF},
        {"loopback.test:5", true, 0x7F000002u, 5},
        {"127.0.0.1:65535", true, 0x7F000001u, 65535},
        // Refused: the value starts unset and the port stays as it was.
        {"10.0.0.1:77a7", false, 0xFFFFFFFFu, 0xFFFF},
        {"10.0.0.1:70000", false, 0xFFFFFFFFu, 0xFFFF},
        {"10.0.0.1:99999999999999999999", false, 0xFFFFFFFFu, 0xFFFF},
        {"10.0.0.1:-1", false, 0xFFFFFFFFu, 0xFFFF},
        {":x", false, 0, 0xFFFF},
        // A failed lookup has set the port already.
        {"no.such.host:80", false, 0xFFFFFFFFu, 80},
    };
    for (const NET_ADDR_CASE& c : cases) {
        // Fresh for each row, so fields that a refused text did not set still show their starting
        // values.
        net::IP_PORT value;
        EXPECT_EQ(value.FromText(c.text), c.ok) << c.text;
        EXPECT_EQ(value.address, c.address) << c.text;
        EXPECT_EQ(value.port, c.port) << c.text;
    }
    net::IP_PORT none;
    EXPECT_TRUE(none.FromText(nullptr));
    EXPECT_EQ(none, net::IP_PORT(0, 0xFFFF));
}

TEST_F(NetAddrText, AnOverLongHostIsRefusedAndTheLongestAllowedIsLookedUp)
{
    // A host of exactly the maximum length gets as far as the lookup, as the port already set to 1
    // shows. One character more is refused with the address still unset, with or without a port.
    const std::string longest(net::kHostTextMax, 'a');
    net::IP_PORT value;
    EXPECT_FALSE(value.FromText((longest + ":1").c_str()));   // looked up, not found
    EXPECT_EQ(value.port, 1);
    const std::string tooLong(net::kHostTextMax + 1, 'a');
    for (const std::string& text : {tooLong, tooLong + ":7777", std::string(100000, '9') + ":1"}) {
        net::IP_PORT other;
        EXPECT_FALSE(other.FromText(text.c_str()));
        EXPECT_EQ(other.address, 0xFFFFFFFFu);
    }
}

TEST_F(NetAddrText, ToTextRoundTripsAndDropsPortZeroAndAlternatesTwoBuffers)
{
    net::IP_PORT value;
    ASSERT_TRUE(value.FromText("192.168.0.7:7777"));
    EXPECT_STREQ(value.ToText(), "192.168.0.7:7777");
    // Port zero is left out, so this text does not read back to the same value: without a colon
    // FromText gives port 0xFFFF.
    EXPECT_STREQ(net::IP_PORT(0x0A000001u, 0).ToText(), "10.0.0.1");
    EXPECT_STREQ(net::IP_PORT().ToText(), "255.255.255.255:65535");

    const net::IP_PORT a(0x01020304u, 1), b(0x05060708u, 2), c(0x090A0B0Cu, 3);
    // ToText returns a pointer into shared storage. A result stays valid through the next call and
    // is overwritten by the one after, so copy it to keep it longer.
    const char* first = a.ToText();
    const char* second = b.ToText();
    EXPECT_STREQ(first, "1.2.3.4:1");   // two results can be used together
    EXPECT_STREQ(second, "5.6.7.8:2");
    const char* third = c.ToText();
    EXPECT_EQ(first, third);   // the third overwrites the first
}

TEST(NetAddress, TextsAndEqualityByKind)
{
    net::NET_ADDRESS none;
    EXPECT_STREQ(none.ToText(), "NULL_ADDR");
    net::NET_ADDRESS ip = net::NET_ADDRESS::FromIpPort(net::IP_PORT(0x0A000001u, 7777));
    EXPECT_STREQ(ip.ToText(), "10.0.0.1:7777");
    net::NET_ADDRESS member;
    // Kind 2 prints a and b in hexadecimal. c is not in the text but does count in the comparison
    // below, so two unequal addresses can print alike.
    member.kind = 2;
    member.a = 0xDEADBEEFu;
    member.b = 0x12u;
    member.c = 7;
    EXPECT_STREQ(member.ToText(), "{deadbeef:12}");
    net::NET_ADDRESS bad;
    bad.kind = 3;
    EXPECT_STREQ(bad.ToText(), "BAD_ADDR");

    EXPECT_EQ(none, net::NET_ADDRESS());
    net::NET_ADDRESS ipHighBits = ip;
    ipHighBits.b |= 0xABCD0000u;   // only the 16-bit port counts
    EXPECT_EQ(ip, ipHighBits);
    net::NET_ADDRESS otherMember = member;
    otherMember.c = 8;
    EXPECT_NE(member, otherMember);
    // An address of unknown kind is not equal even to itself, so it can never be found by
    // comparison.
    EXPECT_NE(bad, bad);
    EXPECT_NE(ip, member);
}

TEST(NetStream, ClientIndexByteAndOwnedCopies)
{
    net::NET_STREAM writer(3);
    EXPECT_EQ(writer.GetClientIndex(), 3);
    // The index takes one byte: -1 is stored as 255 and read back as -1, which leaves 254 as the
    // largest real index.
    net::WriteClientIndex(-1, writer);
    net::WriteClientIndex(254, writer);
    writer.WriteString16(dsSTRING(""));
    ASSERT_EQ(writer.GetBitPos(), 32u);   // two bytes, then a 16-bit zero length
    EXPECT_EQ(writer.GetData()[0], 255);

    // The copy must have its own buffer; with a shared one, destroying either stream would leave
    // the other pointing at freed data.
    net::NET_STREAM copy(writer);
    EXPECT_NE(copy.GetData(), writer.GetData());
    net::NET_STREAM reader(copy.GetData(), copy.GetByteSize());
    {
        net::NET_STREAM dropped(copy);   // destroying a copy leaves the source readable
    }
    int32_t index = 0;
    ASSERT_TRUE(net::ReadClientIndex(reader, index));
    EXPECT_EQ(index, -1);
    ASSERT_TRUE(net::ReadClientIndex(reader, index));
    EXPECT_EQ(index, 254);
    uint32_t length = 99;
    ASSERT_TRUE(reader.Read(length, 16));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(reader.IsOverflow());

    const uint8_t one = 7;
    // Holds 8 bits, so a read of 16 has to fail and set the overflow mark. A stream made from data
    // has client index -1.
    net::NET_STREAM shortReader(&one, 1);
    EXPECT_EQ(shortReader.GetClientIndex(), -1);
    uint32_t wide = 0;
    EXPECT_FALSE(shortReader.Read(wide, 16));
    EXPECT_TRUE(shortReader.IsOverflow());
}

}   // namespace
