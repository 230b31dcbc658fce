// The animation transition table: cell encoding in memory and on file,
// the table's special states, the bulk setters, sets and the state map.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/anim/anim_transition.h"
#include "engine/fio/fio_file_mem.h"

namespace {

// The target is narrowed to 16 bits here, which still holds every value the tests pass; the wrap
// to 11 bits happens later, in the cell's Encode.
animTRANSITION Tr(float time, int target, int tran, int blend)
{
    animTRANSITION t;
    t.time = time;
    t.target = int16_t(target);
    t.tran = tran;
    t.blend = blend;
    return t;
}

// Reads the stored cell itself, without the special-state handling of Get. The state a runs
// fastest: with 4 states, cell (2, 3) is 2 + 3 * 4 = 14. Both states must lie inside the table,
// since the cell is dereferenced unchecked.
animTRANSITION Decoded(const animTRANSITION_TABLE& table, int a, int b)
{
    animTRANSITION t;
    table.GetCell(a + b * table.GetStateCount())->Decode(t);
    return t;
}

// Compares everything but the time, which is kept only to the precision of its code and has checks
// of its own.
void ExpectCell(const animTRANSITION_TABLE& table, int a, int b, int target, int tran, int blend)
{
    SCOPED_TRACE(testing::Message() << "cell (" << a << ", " << b << ")");
    const animTRANSITION t = Decoded(table, a, b);
    EXPECT_EQ(t.target, target);
    EXPECT_EQ(t.tran, tran);
    EXPECT_EQ(t.blend, blend);
}

TEST(AnimTransitionCell, TimeAndTargetCodes)
{
    // Code 255 stands for 0.5 seconds, so one step is 1/510 second. 0.18 * 510 = 91.8 drops its
    // fraction to 91, which reads back as 91 / 510 = 0.17843. Times above 0.5 are held at 255 and
    // negative ones at 0.
    struct CASE {
        float time;
        uint8_t code;
        float readBack;
    };
    // clang-format off
    const CASE times[] = {
        {0.7f,  255, 0.5f},
        {0.5f,  255, 0.5f},
        {0.18f, 91,  0.17843f},
        {0.0f,  0,   0.0f},
        {-1.0f, 0,   0.0f},
    };
    // clang-format on
    for (const CASE& c : times) {
        SCOPED_TRACE(c.time);
        animTRANSITION_CELL cell;
        cell.Encode(Tr(c.time, 3, animTRAN_STOP, animBLEND_DUAL));
        EXPECT_EQ(cell.GetTimeCode(), c.code);
        EXPECT_NEAR(cell.GetTime(), c.readBack, 1e-5f);
    }

    // The target keeps 11 bits, signed: a wider one wraps.
    struct TARGET {
        int target;
        uint16_t fileBits;
        int kept;
    };
    // Bit 10 is the sign, so targets run from -1024 to 1023. 1024 is 0x400, just the sign bit, and
    // comes back as -1024; -1 has all 11 bits set, 0x7FF.
    for (const TARGET& c : {TARGET{-1, 0x7FF, -1}, TARGET{1023, 0x3FF, 1023}, TARGET{-1024, 0x400, -1024},
                            TARGET{5, 5, 5}, TARGET{13, 13, 13}, TARGET{1024, 0x400, -1024}}) {
        SCOPED_TRACE(c.target);
        animTRANSITION_CELL cell;
        cell.Encode(Tr(0.1f, c.target, animTRAN_PROPORTIONAL, animBLEND_DUAL_SYNC));
        EXPECT_EQ(cell.GetFileWord() & 0x7FF, c.fileBits);
        // Above the target's 11 bits the 16-bit word holds tran in three bits and blend in the two
        // left over. The shift binds tighter than the bar, so only blend is moved up by 3.
        EXPECT_EQ(cell.GetFileWord() >> 11, animTRAN_PROPORTIONAL | animBLEND_DUAL_SYNC << 3);
        animTRANSITION back;
        cell.Decode(back);
        EXPECT_EQ(back.target, c.kept);
        EXPECT_EQ(back.tran, animTRAN_PROPORTIONAL);
        EXPECT_EQ(back.blend, animBLEND_DUAL_SYNC);
    }

    // A cell keeps its time as seconds: every code comes back as it was set.
    for (int code = 0; code < 256; ++code) {
        // Encoding a time drops the fraction, so a code turned into seconds and back could slip
        // down by one; all 256 codes are tried for that reason.
        animTRANSITION_CELL cell;
        cell.SetTimeCode(uint8_t(code));
        ASSERT_EQ(cell.GetTimeCode(), code);
    }

    // A cleared cell has target -1 and zero bits for tran and blend, but its time is not zero:
    // code 45 is 45 / 510 = 0.088 seconds.
    animTRANSITION_CELL empty;
    empty.Clear();
    EXPECT_EQ(empty.GetTimeCode(), 45);
    EXPECT_EQ(empty.GetFileWord(), 0x7FF);
    EXPECT_NEAR(empty.GetTime(), 0.088f, 0.001f);
    EXPECT_EQ(empty.GetTarget(), -1);
}

// Closes the file before taking its buffer, so nothing more can be written to it. The bytes are
// copied out, and the result may outlive the file.
std::vector<uint8_t> Bytes(fioFILE_MEM& file)
{
    file.Close();
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

TEST(AnimTransitionCell, FileFormInBothByteOrders)
{
    animTRANSITION_CELL cell;
    cell.Encode(Tr(0.18f, 5, animTRAN_STOP, animBLEND_DUAL));
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    cell.Write(out);
    const std::vector<uint8_t> bytes = Bytes(out);
    ASSERT_EQ(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 91);
    // The time code comes first, then the word, low byte first. 55301 is 0xD805: 5 for the target,
    // plus 3 * 2048 for tran and 3 * 16384 for blend.
    EXPECT_EQ(bytes[1] | (bytes[2] << 8), 55301);

    // A negative target survives the 11-bit word; a big-endian file swaps it.
    for (uint32_t order : {0u, uint32_t(fioFLAG_SWAP)}) {
        // The three bytes carry no mark of their order, so the reader has to be opened with the
        // same flag as the writer.
        SCOPED_TRACE(order);
        animTRANSITION_CELL negative;
        negative.Encode(Tr(0.3f, -7, animTRAN_NOT_EXIST, animBLEND_LAST_BEGINNING));
        fioFILE_MEM w;
        w.OpenWrite(0, fioFLAG_WRITE | order);
        negative.Write(w);
        std::vector<uint8_t> data = Bytes(w);
        fioFILE_MEM r;
        r.OpenBuffer(data.data(), int32_t(data.size()), fioFLAG_READ | order);
        animTRANSITION_CELL back;
        ASSERT_TRUE(back.Read(r));
        EXPECT_TRUE(back == negative);
        EXPECT_EQ(back.GetTarget(), -7);
        EXPECT_NEAR(back.GetTime(), negative.GetTime(), 1e-6f);
        // Cut short: refused.
        fioFILE_MEM cut;
        // Two bytes hold the time code and only half of the word. Read must both return false and
        // leave the error on the file.
        cut.OpenBuffer(data.data(), 2, fioFLAG_READ | order);
        EXPECT_FALSE(back.Read(cut));
        EXPECT_TRUE(cut.HasError());
    }
}

TEST(AnimTransitionTable, GetResolvesSpecialStates)
{
    animTRANSITION_TABLE table;
    animTRANSITION out = Tr(0.3f, 9, animTRAN_STOP, animBLEND_DUAL);
    // Get returns the cell's index, or -1 when the table has no states. In that case the caller's
    // transition keeps its old values, here target 9.
    EXPECT_EQ(table.Get(0, 0, out), -1);   // empty: out untouched
    EXPECT_EQ(out.target, 9);

    ASSERT_TRUE(table.Create(4));
    table.Set(3, 3, Tr(0.25f, 2, animTRAN_STOP, animBLEND_DUAL));
    // A state of -1 stands for the last one, so this asks for (3, 3), cell 3 + 3 * 4 = 15.
    EXPECT_EQ(table.Get(-1, -1, out), 15);
    EXPECT_EQ(out.target, 2);
    EXPECT_EQ(out.tran, animTRAN_STOP);
    // The index is still worked out as 4 + 0 * 4 = 4, which is also the number of cell (0, 1). The
    // returned index alone therefore does not tell that the pair was outside the table.
    EXPECT_EQ(table.Get(4, 0, out), 4);   // outside: the default
    EXPECT_FLOAT_EQ(out.time, 0.18f);
    EXPECT_EQ(out.target, -1);
    EXPECT_EQ(out.tran, animTRAN_DEFAULT);
    EXPECT_EQ(out.blend, animBLEND_NONE);

    // Resolved: none or the last state becomes the requested state.
    table.Set(0, 1, Tr(0.1f, 3, animTRAN_WAIT, animBLEND_NONE));
    // Cell (0, 1) was stored with target 3, the last of four states, so the answer is the
    // requested state 1. The same holds below for cell 1 + 2 * 4 = 9, whose target is -1.
    EXPECT_EQ(table.GetResolved(0, 1, out), 4);
    EXPECT_EQ(out.target, 1);
    EXPECT_EQ(table.GetResolved(1, 2, out), 9);   // an empty cell
    EXPECT_EQ(out.target, 2);

    // Set with b = -1: a missing target becomes the last state.
    table.Set(2, -1, Tr(0.1f, -1, animTRAN_WAIT, animBLEND_NONE));
    // Two replacements meet here: b = -1 selects state 3, and the missing target is then stored as
    // 3 rather than left at -1.
    EXPECT_EQ(Decoded(table, 2, 3).target, 3);
    // Cells outside the table are not written.
    table.Set(7, 0, Tr(0.1f, 0, animTRAN_WAIT, animBLEND_NONE));
    // A refused Create leaves the existing table as it was, still with 4 states.
    EXPECT_FALSE(table.Create(animTRANSITION_MAX_STATES + 1));
    EXPECT_EQ(table.GetStateCount(), 4);
}

TEST(AnimTransitionTable, RowsAndColumns)
{
    animTRANSITION_TABLE table;
    ASSERT_TRUE(table.Create(4));
    // A row is all cells with the same a. The diagonal is treated apart: a state asked to go to
    // itself just waits, whatever transition the row was given.
    table.SetRow(1, Tr(0.4f, -1, animTRAN_STOP, animBLEND_DUAL));
    for (int i : {0, 2, 3})
        ExpectCell(table, 1, i, -1, animTRAN_STOP, animBLEND_DUAL);
    ExpectCell(table, 1, 1, 1, animTRAN_WAIT, animBLEND_NONE);
    ExpectCell(table, 0, 0, -1, animTRAN_DEFAULT, animBLEND_NONE);   // untouched

    // With a target: the target's row waits for each state, and the row
    // goes to the target with the transition itself.
    ASSERT_TRUE(table.Create(4));
    // Going from 0 to 3 thus takes two cells: (0, 3) leads to state 2 with the given transition,
    // then (2, 3) waits and leads on to 3.
    table.SetRow(0, Tr(0.4f, 2, animTRAN_STOP, animBLEND_DUAL));
    ExpectCell(table, 2, 1, 1, animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    ExpectCell(table, 2, 3, 3, animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    ExpectCell(table, 0, 0, 0, animTRAN_WAIT, animBLEND_NONE);
    ExpectCell(table, 0, 2, 2, animTRAN_STOP, animBLEND_DUAL);
    ExpectCell(table, 0, 3, 2, animTRAN_STOP, animBLEND_DUAL);

    // The last state's row keeps its diagonal.
    ASSERT_TRUE(table.Create(3));
    // With three states -1 means row 2. Unlike cell (1, 1) in the first case, cell (2, 2) takes
    // the given transition instead of a wait.
    table.SetRow(-1, Tr(0.4f, -1, animTRAN_STOP, animBLEND_DUAL));
    ExpectCell(table, 2, 2, -1, animTRAN_STOP, animBLEND_DUAL);

    ASSERT_TRUE(table.Create(4));
    // The column counterpart: each state reaches 1 by way of 3. Column 1 leads to 3, cell (3, 1)
    // waits and leads on to 1, and column 3 is filled so that 3 can be reached directly.
    table.Set(animSTATE_ALL, 1, Tr(0.4f, 3, animTRAN_STOP, animBLEND_DUAL));
    ExpectCell(table, 0, 1, 3, animTRAN_STOP, animBLEND_DUAL);
    ExpectCell(table, 0, 3, 3, animTRAN_STOP, animBLEND_DUAL);   // every other state to the target
    ExpectCell(table, 3, 1, 1, animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    ExpectCell(table, 1, 1, 1, animTRAN_WAIT, animBLEND_NONE);
    ExpectCell(table, 3, 3, -1, animTRAN_DEFAULT, animBLEND_NONE);   // the target's own cell is left

    // Every state, both ways; -4 twice does nothing.
    ASSERT_TRUE(table.Create(3));
    table.SetAll(Tr(0.2f, -1, animTRAN_PROPORTIONAL, animBLEND_DUAL_SYNC));
    ExpectCell(table, 0, 1, -1, animTRAN_PROPORTIONAL, animBLEND_DUAL_SYNC);
    ExpectCell(table, 1, 1, 1, animTRAN_WAIT, animBLEND_NONE);
    // Target and tran differ from those of SetAll above, so a write would show in cell (0, 1).
    table.Set(animSTATE_ALL, animSTATE_ALL, Tr(0.2f, 1, animTRAN_STOP, animBLEND_NONE));
    ExpectCell(table, 0, 1, -1, animTRAN_PROPORTIONAL, animBLEND_DUAL_SYNC);
}

TEST(AnimTransitionTable, DefaultsAndMissingTransitions)
{
    animTRANSITION_TABLE one;
    ASSERT_TRUE(one.Create(1));
    one.InitDefaults();
    // The only state is both the diagonal and the last state, and the last state's interrupt wins
    // over the diagonal's wait.
    ExpectCell(one, 0, 0, 0, animTRAN_INTERRUPT, animBLEND_LAST_BEGINNING);

    animTRANSITION_TABLE three;
    ASSERT_TRUE(three.Create(3));
    three.InitDefaults();
    ExpectCell(three, 0, 0, 0, animTRAN_WAIT, animBLEND_NONE);
    ExpectCell(three, 1, 2, 2, animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    ExpectCell(three, 2, 0, 0, animTRAN_INTERRUPT, animBLEND_NONE);
    ExpectCell(three, 2, 2, 2, animTRAN_INTERRUPT, animBLEND_LAST_BEGINNING);
    ExpectCell(three, 0, 1, -1, animTRAN_DEFAULT, animBLEND_NONE);   // left as it was
    // Cells still at the default, such as (0, 1), do not make a table incomplete; those marked as
    // not existing do, as the check after MarkAllNotExist shows.
    EXPECT_TRUE(three.IsComplete());

    three.Set(0, 1, Tr(0.4f, 2, animTRAN_STOP, animBLEND_DUAL));
    three.MarkAllNotExist();
    EXPECT_FALSE(three.IsComplete());
    ExpectCell(three, 0, 1, 1, animTRAN_NOT_EXIST, animBLEND_DUAL);
    ExpectCell(three, 1, 0, 0, animTRAN_NOT_EXIST, animBLEND_DUAL);
    // Cells 1 and 3 are (1, 0) and (0, 1). Only the second had been given a time of 0.4, so equal
    // codes show that marking replaces the time as well.
    EXPECT_EQ(three.GetCell(1)->GetTimeCode(), three.GetCell(3)->GetTimeCode());
    ExpectCell(three, 1, 1, 1, animTRAN_WAIT, animBLEND_NONE);   // the diagonal stays

    animTRANSITION_TABLE empty;
    empty.InitDefaults();
    EXPECT_TRUE(empty.IsComplete());
}

TEST(AnimTransitionTable, FileForm)
{
    animTRANSITION_TABLE none;
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    none.Write(out);
    // A table without states is written as its state count alone, four zero bytes.
    EXPECT_EQ(Bytes(out), std::vector<uint8_t>(4, 0));

    animTRANSITION_SET set;
    set.tables.Resize(2);
    ASSERT_TRUE(set.tables[1].Create(3));
    set.tables[1].InitDefaults();
    set.tables[1].Set(0, 1, Tr(0.4f, -300, animTRAN_STOP, animBLEND_DUAL));
    fioFILE_MEM w;
    w.OpenWrite(0, fioFLAG_WRITE | fioFLAG_SWAP);
    set.Write(w);
    std::vector<uint8_t> data = Bytes(w);
    // The number of tables, the empty table's count, the second table's count, then 3 * 3 cells of
    // 3 bytes: 39 bytes in all.
    EXPECT_EQ(data.size(), 4u + 4u + 4u + 9u * 3u);
    fioFILE_MEM r;
    r.OpenBuffer(data.data(), int32_t(data.size()), fioFLAG_READ | fioFLAG_SWAP);
    animTRANSITION_SET back;
    ASSERT_TRUE(back.Read(r));
    ASSERT_EQ(back.tables.Count(), 2);
    EXPECT_EQ(back.tables[0].GetStateCount(), 0);
    ASSERT_EQ(back.tables[1].GetStateCount(), 3);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(back.tables[1].GetCell(i)->GetTimeCode(), set.tables[1].GetCell(i)->GetTimeCode());
        EXPECT_TRUE(*back.tables[1].GetCell(i) == *set.tables[1].GetCell(i));
    }

    // A table of more cells than one read block (4096) comes back whole.
    animTRANSITION_TABLE big;
    // 70 * 70 = 4900 cells, so 804 are left for a second block. The loop below writes cell i + (69
    // - i) * 70, which for i from 0 to 10 lies in that second block.
    ASSERT_TRUE(big.Create(70));
    big.InitDefaults();
    for (int i = 0; i < 70; ++i)
        big.Set(i, 69 - i, Tr(0.01f * float(i % 50), i - 20, i % 7, i % 4));
    fioFILE_MEM bigOut;
    bigOut.OpenWrite(0, fioFLAG_WRITE);
    big.Write(bigOut);
    std::vector<uint8_t> bigData = Bytes(bigOut);
    fioFILE_MEM bigIn;
    bigIn.OpenBuffer(bigData.data(), int32_t(bigData.size()), fioFLAG_READ);
    animTRANSITION_TABLE bigBack;
    ASSERT_TRUE(bigBack.Read(bigIn));
    ASSERT_EQ(bigBack.GetStateCount(), 70);
    for (int i = 0; i < 70 * 70; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bigBack.GetCell(i)->GetTimeCode(), big.GetCell(i)->GetTimeCode());
        EXPECT_TRUE(*bigBack.GetCell(i) == *big.GetCell(i));
    }

    // Sizes the bytes cannot hold are refused before anything is made.
    struct CASE {
        int32_t n;
        int32_t cells;
    };
    // Two states need 4 cells but only 3 follow. 50000 squared is 2.5 billion, more than a signed
    // 32-bit integer holds, so the size has to be judged without relying on a 32-bit product.
    for (const CASE& c : {CASE{-1, 0}, CASE{2, 3}, CASE{animTRANSITION_MAX_STATES + 1, 0}, CASE{50000, 4}}) {
        SCOPED_TRACE(c.n);
        fioFILE_MEM bad;
        bad.OpenWrite(0, fioFLAG_WRITE);
        bad.WriteSwapped(&c.n, 4, 4);
        const uint8_t cell[3] = {1, 2, 3};
        for (int i = 0; i < c.cells; ++i)
            bad.WriteSwapped(cell, 3, 1);
        std::vector<uint8_t> bytes = Bytes(bad);
        fioFILE_MEM in;
        in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        animTRANSITION_TABLE t;
        EXPECT_FALSE(t.Read(in));
        EXPECT_EQ(t.GetStateCount(), 0);
    }
}

TEST(AnimTransitionSet, QueriesFallBackToInterrupt)
{
    animTRANSITION_SET set;
    set.tables.Resize(2);
    ASSERT_TRUE(set.tables[0].Create(3));
    set.tables[0].Set(0, 1, Tr(0.3f, 2, animTRAN_STOP, animBLEND_DUAL));

    animTRANSITION out;
    EXPECT_EQ(set.Get(0, 1, out, 0), 3);
    EXPECT_EQ(out.target, 1);   // the last state resolves to the requested one
    EXPECT_EQ(out.tran, animTRAN_STOP);

    struct CASE {
        const char* what;
        int32_t table;
    };
    for (const CASE& c : {CASE{"an empty table", 1}, CASE{"no such table", 5}, CASE{"a negative index", -1}}) {
        SCOPED_TRACE(c.what);
        animTRANSITION t = Tr(0.3f, -1, animTRAN_STOP, animBLEND_DUAL);
        // Unlike Get on an empty table, the set fills in an answer even though it returns -1: an
        // interrupt to the requested state. The time is the caller's own, so it must be set before
        // the call.
        EXPECT_EQ(set.Get(0, 2, t, c.table), -1);
        EXPECT_EQ(t.tran, animTRAN_INTERRUPT);
        EXPECT_EQ(t.blend, animBLEND_LAST_BEGINNING);
        EXPECT_EQ(t.target, 2);
        EXPECT_FLOAT_EQ(t.time, 0.3f);
    }
}

// Find hands out the stored cell whose resolved target is what Get answers,
// however the cell came to be: set, marked missing, or read from a file.
TEST(AnimTransitionSet, TheStoredCellAnswersAsGet)
{
    animTRANSITION_SET set;
    set.tables.Resize(3);
    // The reference is taken after Resize, and the list of tables keeps its size for as long as it
    // is used.
    animTRANSITION_TABLE& made = set.tables[0];
    ASSERT_TRUE(made.Create(6));
    made.InitDefaults();
    made.Set(0, 1, Tr(0.3f, 5, animTRAN_STOP, animBLEND_DUAL));    // the last state
    made.Set(1, 2, Tr(0.2f, -1, animTRAN_WAIT, animBLEND_NONE));   // none
    made.Set(2, 4, Tr(0.1f, 3, animTRAN_PROPORTIONAL, animBLEND_DUAL_SYNC));
    // Having a target, this writes row 1 as well as row 3, so it also reaches cells of state 1.
    made.SetRow(3, Tr(0.05f, 1, animTRAN_INTERRUPT, animBLEND_LAST_BEGINNING));
    ASSERT_TRUE(set.tables[1].Create(4));
    set.tables[1].MarkAllNotExist();
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    // Written once all changes to the table are done. The file holds only the plain target, so
    // Read has to work out the resolved ones again.
    made.Write(out);
    std::vector<uint8_t> bytes = Bytes(out);
    fioFILE_MEM in;
    in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    ASSERT_TRUE(set.tables[2].Read(in));

    for (int32_t table = 0; table < 3; ++table) {
        const int32_t n = set.tables[table].GetStateCount();
        for (int32_t b = 0; b < n; ++b)
            for (int32_t a = 0; a < n; ++a) {
                SCOPED_TRACE(testing::Message() << "table " << table << " cell (" << a << ", " << b << ")");
                animTRANSITION t;
                ASSERT_EQ(set.Get(a, b, t, table), a + b * n);
                const animTRANSITION_CELL* cell = set.Find(a, b, table);
                ASSERT_EQ(cell, set.tables[table].GetCell(a + b * n));
                EXPECT_EQ(cell->GetResolvedTarget(), t.target);
                // Both -1 and the last state give way to the requested state b, so a resolved
                // target is a real state in every cell.
                EXPECT_NE(cell->GetResolvedTarget(), -1);
                EXPECT_EQ(cell->GetTran(), t.tran);
                EXPECT_EQ(cell->GetBlend(), t.blend);
                // Compared exactly, not nearly: both sides come from the same stored seconds.
                EXPECT_EQ(cell->GetTime(), t.time);
            }
    }
    EXPECT_EQ(set.Find(0, 1, 0)->GetResolvedTarget(), 1);
    EXPECT_EQ(set.Find(0, 1, 0)->GetTarget(), 5);   // as written
    EXPECT_EQ(set.Find(1, 2, 2)->GetResolvedTarget(), 2);
    EXPECT_EQ(set.Find(2, 4, 2)->GetResolvedTarget(), 3);
    // Pairs Get answers some other way.
    for (const auto& [a, b, table] : {std::tuple{-1, 0, 0}, std::tuple{0, -1, 0}, std::tuple{6, 0, 0},
                                      std::tuple{0, 6, 0}, std::tuple{0, 0, 3}, std::tuple{0, 0, -1}})
        EXPECT_EQ(set.Find(a, b, table), nullptr) << a << " " << b << " " << table;
}

TEST(AnimStateMap, GroupStatesToTableStates)
{
    animSTATE_MAP map;
    // An entry is a group, an index within it and the table state they stand for: group 1, index 2
    // is state 2.
    map.entries.Push(animSTATE_MAP_ENTRY{1, 0, 0});
    map.entries.Push(animSTATE_MAP_ENTRY{1, 2, 2});
    map.entries.Push(animSTATE_MAP_ENTRY{2, 0, 1});
    EXPECT_EQ(map.Find(1, 2), 2);
    EXPECT_EQ(map.Find(1, 1), -1);
    EXPECT_EQ(map.Find(3, 0), -1);
    EXPECT_EQ(map.Has(1), 1);
    // A missing group gives -1, not 0, so the result cannot be used as a plain truth value.
    EXPECT_EQ(map.Has(3), -1);

    // Group 1 is indices 0..2; index 1 has no state and stands for the last.
    animTRANSITION_TABLE table;
    ASSERT_TRUE(table.Create(4));
    // Group 1 covers rows 0 and 2, plus row 3 for its index without a state. Row 1 belongs to
    // group 2 and stays at the default.
    map.SetGroupRows(table, 1, Tr(0.3f, -1, animTRAN_STOP, animBLEND_DUAL));
    for (int a : {0, 2, 3})
        ExpectCell(table, a, 1, -1, animTRAN_STOP, animBLEND_DUAL);
    ExpectCell(table, 1, 0, -1, animTRAN_DEFAULT, animBLEND_NONE);

    ASSERT_TRUE(table.Create(4));
    // Group 2 has the single state 1, so only column 1 is filled: each other state's way into 1
    // gets the transition, and cell (1, 1) waits.
    map.SetGroupColumns(table, 2, Tr(0.3f, -1, animTRAN_PROPORTIONAL, animBLEND_NONE));
    for (int a : {0, 2, 3})
        ExpectCell(table, a, 1, -1, animTRAN_PROPORTIONAL, animBLEND_NONE);
    ExpectCell(table, 1, 1, 1, animTRAN_WAIT, animBLEND_NONE);
}

}   // namespace
