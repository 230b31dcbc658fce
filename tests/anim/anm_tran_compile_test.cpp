// The transition compile: rules at the sequence, group and between-group
// levels, wildcards, intermediates and their hops, the search that fills
// pairs without a transition, the chain collapse and its bound.
#include "engine/anim/anm_tran_compile.h"

#include <gtest/gtest.h>

#include "engine/anim/anim_transition.h"
#include "tests/anim/anm_tran_fixture.h"

using tvxtest::TRAN_SETUP;

TEST(AnmTranCompile, FromAloneWritesItsOwnCell)
{
    // With neither `to` nor `next`, the rule writes the diagonal cell a -> a. The default there is
    // wait without a blend, so interrupt with a blend shows that the rule reached it.
    TRAN_SETUP s({{"a", "b"}});
    ASSERT_TRUE(s.Compile("d { transitions = { from = a } }"));
    s.Expect(0, "a", "a", 0.18f, "a", animTRAN_INTERRUPT, animBLEND_LAST_BEGINNING);
    // b is not mentioned: its cells keep the default.
    s.Expect(0, "b", "b", 0.18f, "b", animTRAN_WAIT, animBLEND_NONE);
}

TEST(AnmTranCompile, AGroupAloneWritesEveryPairBothWays)
{
    TRAN_SETUP s({{"a", "b", "c", "z"}});
    ASSERT_TRUE(
        s.Compile("d { groups { g = [a, b, c] }; transitions = { from = \"g::\"; coef = 0.3; blend = dual } }"));
    const char* names[] = {"a", "b", "c"};
    // Of the nine pairs six take the rule's values; the three on the diagonal keep the default,
    // because a group rule does not write a sequence's way to itself.
    for (const char* from : names)
        for (const char* to : names) {
            if (from == to)
                s.Expect(0, from, to, 0.18f, to, animTRAN_WAIT, animBLEND_NONE);
            else
                s.Expect(0, from, to, 0.3f, to, animTRAN_INTERRUPT, animBLEND_DUAL_SYNC);
        }
    // z is in no rule, so the search for missing pairs passes it by and the compile succeeds
    // without a way from a to z.
    EXPECT_EQ(s.Cell(0, "a", "z").tran, animTRAN_DEFAULT);
}

TEST(AnmTranCompile, AnIntermediateWritesTheWayToItAndTheHop)
{
    TRAN_SETUP s({{"a", "b", "x"}});
    // Nothing leads back from b or x: the compile fails, the cells stay.
    EXPECT_FALSE(s.Compile("d { transitions = { from = a; to = b; next = x; coef = 0.4; tran = stop } }"));
    // One rule gives three cells: a -> b and a -> x both head for x with the rule's time and mode,
    // and the hop x -> b gets 0.18 s and wait instead of the rule's own 0.4 s and stop.
    s.Expect(0, "a", "b", 0.4f, "x", animTRAN_STOP, animBLEND_LAST_BEGINNING);
    s.Expect(0, "a", "x", 0.4f, "x", animTRAN_STOP, animBLEND_LAST_BEGINNING);
    s.Expect(0, "x", "b", 0.18f, "b", animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    // NOT_EXIST marks a pair the search looked for and could not connect; DEFAULT marks one that
    // it did not need.
    EXPECT_EQ(s.Cell(0, "b", "a").tran, animTRAN_NOT_EXIST);
}

TEST(AnmTranCompile, UnconnectedSequencesFailAndStopLaterDescriptions)
{
    TRAN_SETUP s({{"a", "b", "c", "d"}});
    // Both rules write just their own diagonal cells, yet naming a and b makes a way between them
    // necessary. The error names the first pair that failed, and c -> d below stays at the default
    // because `two` is not compiled after `one` fails.
    EXPECT_FALSE(s.Compile("one { transitions = [{ from = a }, { from = b }] }\n"
                           "two { transitions = { from = c; to = d; twoSide = yes } }"));
    EXPECT_TRUE(s.loader.error == "no transition from a to b") << s.loader.error.CStr();
    EXPECT_EQ(s.Cell(0, "a", "b").tran, animTRAN_NOT_EXIST);
    EXPECT_EQ(s.Cell(0, "c", "d").tran, animTRAN_DEFAULT);
}

TEST(AnmTranCompile, MissingPairsGoThroughChainsOfDirectOnes)
{
    TRAN_SETUP s({{"a", "b", "c", "d"}});
    // The four rules form a ring, so each pair has a way. A filled cell stores the first step
    // alone: a -> d takes 0.1 s and next b from a -> b, and the cell b -> d then leads on to c.
    // The rules say wait because an interrupting step could be folded away, as
    // InterruptingIntermediatesCollapse shows.
    ASSERT_TRUE(s.Compile("d { transitions = [{ from = a; to = b; coef = 0.1; tran = wait },\n"
                          "                   { from = b; to = c; coef = 0.2; tran = wait },\n"
                          "                   { from = c; to = d; coef = 0.3; tran = wait },\n"
                          "                   { from = d; to = a; coef = 0.4; tran = wait }] }"));
    // a -> d: through b, and b -> d on through c; the rules' own cells stay.
    s.Expect(0, "a", "d", 0.1f, "b", animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    s.Expect(0, "b", "d", 0.2f, "c", animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    s.Expect(0, "c", "d", 0.3f, "d", animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    s.Expect(0, "d", "c", 0.4f, "a", animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    s.Expect(0, "d", "a", 0.4f, "a", animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    // A stop is no step of a chain.
    TRAN_SETUP stopped({{"a", "b", "c"}});
    // The one way from a to c would start with a -> b, whose mode is stop, so the search finds
    // nothing although a rule exists for both steps.
    EXPECT_FALSE(stopped.Compile("d { transitions = [{ from = a; to = b; tran = stop }, { from = b; to = c },\n"
                                 "                   { from = c; to = a }] }"));
    EXPECT_TRUE(stopped.loader.error == "no transition from a to c") << stopped.loader.error.CStr();
}

TEST(AnmTranCompile, WildcardsWriteWholeColumnsAndRows)
{
    TRAN_SETUP column({{"a", "b", "c"}});
    // A wildcard does not make the sequences it covers need ways between each other: the compile
    // succeeds with a -> c still at the default. The undefined slot is covered like a named
    // sequence, and the diagonal is spared.
    ASSERT_TRUE(column.Compile("d { transitions = { from = \"~ANY~\"; to = b; tran = proportional } }"));
    for (const char* from : {"a", "c", "~UNDEF~"})
        column.Expect(0, from, "b", 0.18f, "b", animTRAN_PROPORTIONAL, animBLEND_LAST_BEGINNING);
    column.Expect(0, "b", "b", 0.18f, "b", animTRAN_WAIT, animBLEND_NONE);
    EXPECT_EQ(column.Cell(0, "a", "c").tran, animTRAN_DEFAULT);

    TRAN_SETUP row({{"a", "b", "c"}});
    ASSERT_TRUE(row.Compile("d { transitions = { from = a; to = \"~ANY~\"; tran = proportional } }"));
    // In a row the cells have no next sequence (-1), while the column above stores b as the next.
    for (const char* to : {"b", "c", "~UNDEF~"})
        row.Expect(0, "a", to, 0.18f, nullptr, animTRAN_PROPORTIONAL, animBLEND_LAST_BEGINNING);
    row.Expect(0, "a", "a", 0.18f, "a", animTRAN_WAIT, animBLEND_NONE);
    EXPECT_EQ(row.Cell(0, "b", "c").tran, animTRAN_DEFAULT);
}

TEST(AnmTranCompile, GroupToGroupCellsFlattenToTheirMembers)
{
    TRAN_SETUP s({{"a", "b", "c"}});
    ASSERT_TRUE(
        s.Compile("d {\n"
                  "  groups { g = [a, b]; h = [c] }\n"
                  "  transitions = [{ from = \"g::\"; to = \"h::\"; tran = proportional; coef = 0.3; blend = dual },\n"
                  "                 { from = \"h::\"; to = \"g::\" }, { from = \"g::\" }]\n"
                  "}"));
    s.Expect(0, "a", "c", 0.3f, "c", animTRAN_PROPORTIONAL, animBLEND_DUAL_SYNC);
    s.Expect(0, "b", "c", 0.3f, "c", animTRAN_PROPORTIONAL, animBLEND_DUAL_SYNC);
    s.Expect(0, "c", "a", 0.18f, "a", animTRAN_INTERRUPT, animBLEND_LAST_BEGINNING);
    s.Expect(0, "a", "b", 0.18f, "b", animTRAN_INTERRUPT, animBLEND_LAST_BEGINNING);
}

TEST(AnmTranCompile, AFlattenedGroupCellHopsFromItsIntermediateIn0_3Seconds)
{
    TRAN_SETUP s({{"a", "b", "x"}});
    // x is outside g but gets cells both ways: the members reach it in the rule's 0.4 s, and it
    // hops on to a and to b. That connects the three sequences, so the compile succeeds.
    ASSERT_TRUE(s.Compile("d { groups { g = [a, b] }; transitions = { from = \"g::\"; next = x; coef = 0.4 } }"));
    s.Expect(0, "a", "b", 0.4f, "x", animTRAN_INTERRUPT, animBLEND_LAST_BEGINNING);
    s.Expect(0, "a", "x", 0.4f, "x", animTRAN_INTERRUPT, animBLEND_LAST_BEGINNING);
    // The hop of a flattened cell takes 0.3 s, not the 0.18 s of a rule's own.
    s.Expect(0, "x", "b", 0.3f, "b", animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    s.Expect(0, "x", "a", 0.3f, "a", animTRAN_WAIT, animBLEND_LAST_BEGINNING);
}

TEST(AnmTranCompile, InterruptingIntermediatesCollapse)
{
    TRAN_SETUP s({{"a", "b", "x", "y"}});
    // a -> b waits, then goes through x, whose own way to b interrupts and goes through y. The
    // collapse skips x: a -> b takes over next y, 0.4 s and the dual blend, but keeps its own
    // wait. It ends there because the hop y -> b waits. The last three rules supply the ways back
    // to a that the compile needs.
    ASSERT_TRUE(s.Compile("d { transitions = [\n"
                          "  { from = a; to = b; next = x; tran = wait; blend = none; coef = 0.1 },\n"
                          "  { from = x; to = b; next = y; coef = 0.4; blend = dual },\n"
                          "  { from = b; to = a }, { from = y; to = a }, { from = x; to = a }] }"));
    s.Expect(0, "a", "b", 0.4f, "y", animTRAN_WAIT, animBLEND_DUAL_SYNC);
    s.Expect(0, "x", "b", 0.4f, "y", animTRAN_INTERRUPT, animBLEND_DUAL_SYNC);
    s.Expect(0, "y", "b", 0.18f, "b", animTRAN_WAIT, animBLEND_LAST_BEGINNING);
}

TEST(AnmTranCompile, AQualifiedSequenceStandsForItself)
{
    TRAN_SETUP s({{"a", "m", "b", "n"}});
    // The result is not checked, since no rule leads out of b or n. A qualified name stands for
    // one member, so `g1::a` writes a -> b and not a -> n, while `g2::` on the other side spreads
    // m over both b and n.
    s.Compile("d {\n"
              "  groups { g1 = [a, m]; g2 = [b, n] }\n"
              "  transitions = [{ from = \"g1::a\"; to = b; tran = stop }, { from = \"g1::m\"; to = \"g2::\" }]\n"
              "}");
    EXPECT_EQ(s.Cell(0, "a", "b").tran, animTRAN_STOP);
    EXPECT_EQ(s.Cell(0, "a", "n").tran, animTRAN_NOT_EXIST);
    EXPECT_EQ(s.Cell(0, "m", "b").tran, animTRAN_INTERRUPT);
    EXPECT_EQ(s.Cell(0, "m", "n").tran, animTRAN_INTERRUPT);
    EXPECT_EQ(s.Cell(0, "n", "a").tran, animTRAN_NOT_EXIST);
}

TEST(AnmTranCompile, TheUndefinedSlotTakesPartWhenARuleNamesIt)
{
    TRAN_SETUP s({{"a", "b"}});
    // The undefined slot counts as named here, and the two rules give it and a a direct way each.
    // Unlike the wildcard row, a -> ~UNDEF~ stores the slot itself as its next.
    ASSERT_TRUE(s.Compile("d { transitions = [{ from = \"~UNDEF~\"; to = a; tran = stop },\n"
                          "                   { from = a; to = \"~UNDEF~\"; tran = proportional }] }"));
    s.Expect(0, "~UNDEF~", "a", 0.18f, "a", animTRAN_STOP, animBLEND_LAST_BEGINNING);
    s.Expect(0, "a", "~UNDEF~", 0.18f, "~UNDEF~", animTRAN_PROPORTIONAL, animBLEND_LAST_BEGINNING);
}

TEST(AnmTranCompile, ACycleOfIntermediatesIsLeftAlone)
{
    animTRANSITION_TABLE t;
    ASSERT_TRUE(t.Create(4));
    t.InitDefaults();
    auto put = [&](int a, int b, float time, int next, int tran) {
        animTRANSITION c;
        c.time = time;
        c.target = int16_t(next);
        c.tran = tran;
        c.blend = animBLEND_NONE;
        t.Set(a, b, c);
    };
    auto cell = [&](int a, int b) {
        animTRANSITION c;
        // Cells lie with the source as the fast index: a -> b of this four-state table is at a + b
        // * 4.
        t.GetCell(a + b * 4)->Decode(c);
        return c;
    };
    // (0 -> 1) goes through 2, whose own way to 1 interrupts back through 0.
    put(0, 1, 0.2f, 2, animTRAN_WAIT);
    put(2, 1, 0.3f, 0, animTRAN_INTERRUPT);
    const animTRANSITION before00 = cell(0, 0);
    EXPECT_FALSE(animTranCollapseChain(t, 0, 1));
    EXPECT_EQ(cell(0, 1).target, 2);
    EXPECT_NEAR(cell(0, 1).time, 0.2f, 0.002f);
    // Following the chain would make 0 its own next on the way to 1, so the collapse must refuse
    // and leave both this cell and 0 -> 1 as they were.
    EXPECT_EQ(cell(0, 0).target, before00.target);
    EXPECT_EQ(cell(0, 0).tran, before00.tran);

    // Through 2 to 1 directly: collapses.
    put(2, 1, 0.3f, 1, animTRAN_INTERRUPT);
    // Now 2 -> 1 ends at 1, so 0 -> 1 takes its target and its 0.3 s but keeps its own wait.
    EXPECT_TRUE(animTranCollapseChain(t, 0, 1));
    EXPECT_EQ(cell(0, 1).target, 1);
    EXPECT_EQ(cell(0, 1).tran, animTRAN_WAIT);
    EXPECT_NEAR(cell(0, 1).time, 0.3f, 0.002f);
    // State 9 is outside the four states of the table and is refused.
    EXPECT_FALSE(animTranCollapseChain(t, 0, 9));
}
