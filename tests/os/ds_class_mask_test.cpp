/*
 * Hands out class bits in registration order and checks the tests and set operations on the
 * resulting 128-bit masks. AllocKind gives a kind the bit numbered by the counter plus all bits of
 * its parent, so Includes can answer whether one kind descends from another. Bits lie in four
 * 32-bit words, the lowest in word 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/os/ds_class_mask.h"
#include "engine/os/os_log_output.h"

namespace {

std::vector<std::string> gLogLines;
void RecordLog(const char* text) { gLogLines.push_back(text ? text : ""); }

dsCLASS_MASK Mask(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    dsCLASS_MASK m;
    m.words[0] = a;
    m.words[1] = b;
    m.words[2] = c;
    m.words[3] = d;
    return m;
}

bool Same(const dsCLASS_MASK& a, const dsCLASS_MASK& b) { return dsCLASS_MASK::Compare(a, b) == 0; }

}   // namespace

TEST(dsClassMask, RegistrationOrderGivesBits)
{
    int32_t counter = 0;
    dsCLASS_MASK root, child, grandchild, sibling;
    dsCLASS_MASK::AllocKind(counter, root, nullptr);
    dsCLASS_MASK::AllocKind(counter, child, &root);
    dsCLASS_MASK::AllocKind(counter, grandchild, &child);
    dsCLASS_MASK::AllocKind(counter, sibling, &root);
    // Bits 0 to 3 go out in turn: child is 2 | 1 = 3, grandchild 4 | 3 = 7, and sibling 8 | 1 = 9,
    // without child's bit.
    EXPECT_TRUE(Same(root, Mask(1, 0, 0, 0)));
    EXPECT_TRUE(Same(child, Mask(3, 0, 0, 0)));
    EXPECT_TRUE(Same(grandchild, Mask(7, 0, 0, 0)));
    EXPECT_TRUE(Same(sibling, Mask(9, 0, 0, 0)));
    EXPECT_EQ(counter, 4);

    EXPECT_EQ(child.Includes(root), 1);
    EXPECT_EQ(root.Includes(child), 0);
    EXPECT_EQ(grandchild.Includes(child), 1);
    EXPECT_EQ(sibling.Includes(child), 0);
    // An empty mask is included in any mask, as it asks for no bits.
    EXPECT_EQ(root.Includes(dsCLASS_MASK()), 1);

    // The caller's own copy of the parent as both target and parent.
    dsCLASS_MASK self = child;
    // The parent's bits must survive writing the target: bit 4 joins the old 3.
    dsCLASS_MASK::AllocKind(counter, self, &self);
    EXPECT_TRUE(Same(self, Mask(3 | 16, 0, 0, 0)));
}

TEST(dsClassMask, LimitAndHighWords)
{
    int32_t counter = 32;
    dsCLASS_MASK root, kind;
    dsCLASS_MASK::AllocKind(counter, kind, &root);
    // Bit 32 is bit 0 of word 1; root is empty here and adds nothing.
    EXPECT_TRUE(Same(kind, Mask(0, 1, 0, 0)));

    // The 129th kind: no bit, the mask unchanged, and a log line.
    gLogLines.clear();
    const osOUTPUT_HOOK previous = osSetLogOutputHook(&RecordLog);
    counter = 128;
    dsCLASS_MASK full = Mask(5, 0, 0, 0), fresh;
    dsCLASS_MASK::AllocKind(counter, full, &root);
    dsCLASS_MASK::AllocKind(counter, fresh, &kind);
    // The old hook goes back before the checks, so a failing ASSERT cannot leave RecordLog
    // installed.
    osSetLogOutputHook(previous);
    EXPECT_EQ(counter, 128);
    EXPECT_TRUE(Same(full, Mask(5, 0, 0, 0)));
    EXPECT_TRUE(fresh.IsEmpty());
    ASSERT_EQ(gLogLines.size(), 2u);
    EXPECT_NE(gLogLines[0].find("128 kinds"), std::string::npos);
    counter = -1;
    dsCLASS_MASK::AllocKind(counter, full, &root);
    // A negative counter is refused as well and stays as it was.
    EXPECT_EQ(counter, -1);

    counter = 127;
    dsCLASS_MASK last;
    dsCLASS_MASK::AllocKind(counter, last, &root);
    // 127 is the last usable number, the top bit of word 3.
    EXPECT_TRUE(Same(last, Mask(0, 0, 0, 0x80000000u)));
}

TEST(dsClassMask, CompareIntersectAndOr)
{
    const dsCLASS_MASK high = Mask(0, 0, 0, 1);
    const dsCLASS_MASK low = Mask(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0);
    // Word 3 weighs most, so its one bit outranks three full lower words.
    EXPECT_EQ(dsCLASS_MASK::Compare(high, low), 1);
    EXPECT_EQ(dsCLASS_MASK::Compare(low, high), -1);
    EXPECT_EQ(dsCLASS_MASK::Compare(low, low), 0);
    EXPECT_TRUE(dsCLASS_MASK().IsEmpty());
    EXPECT_FALSE(high.IsEmpty());
    EXPECT_TRUE(dsCLASS_MASK::Intersect(high, low).IsEmpty());
    EXPECT_TRUE(Same(dsCLASS_MASK::Intersect(Mask(6, 3, 0, 1), Mask(3, 1, 1, 1)), Mask(2, 1, 0, 1)));

    dsCLASS_MASK m;
    // Bits 30 to 33 straddle two words: two land at the top of word 0, two at the bottom of word
    // 1.
    m.OrAt(30, 0xF);
    EXPECT_EQ(m.GetWord(0), 0xC0000000u);
    EXPECT_EQ(m.GetWord(1), 0x3u);
    m.OrAt(126, 0xF);   // bits past 127 are dropped
    EXPECT_EQ(m.GetWord(3), 0xC0000000u);
    m.OrAt(128, 1);
    EXPECT_TRUE(Same(m, Mask(0xC0000000u, 3, 0, 0xC0000000u)));
}
