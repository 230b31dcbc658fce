// The particle-emitter slot table: the rotating search for a free slot,
// the 1,801st record, the preparation pass's release and the release at
// shut-down.
#include <gtest/gtest.h>

#include <vector>

#include "engine/fx/sfx_emitter_table.h"

namespace {

// Counts the records destroyed.
class LoggedEmitter : public partEMITTER {
public:
    explicit LoggedEmitter(int& destroyed) : m_destroyed(destroyed) {}

protected:
    ~LoggedEmitter() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

class SfxEmitterTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        sfxReleaseAllEmitters();
        ASSERT_EQ(m_table.CountUsed(), 0);
    }
    void TearDown() override
    {
        sfxReleaseAllEmitters();
        for (partEMITTER* record : m_held)
            record->Release();
    }
    // A record the test holds as well as the table.
    partEMITTER* Held()
    {
        m_held.push_back(new partEMITTER());
        return m_held.back();
    }

    sfxEMITTER_TABLE& m_table = sfxGetEmitterTable();
    std::vector<partEMITTER*> m_held;
};

TEST_F(SfxEmitterTable, TheRecordPastTheLastSlotGetsNoneAndFreedSlotsAreFoundFromTheRotatingIndex)
{
    std::vector<partEMITTER*> records;
    for (int i = 0; i < sfxEMITTER_SLOTS; ++i) {
        records.push_back(Held());
        ASSERT_GE(records.back()->GetSlotIndex(), 0);
    }
    EXPECT_EQ(m_table.CountUsed(), sfxEMITTER_SLOTS);

    // The 1,801st: no slot, only its maker's reference, which frees it.
    int destroyed = 0;
    partEMITTER* extra = new LoggedEmitter(destroyed);
    EXPECT_EQ(extra->GetSlotIndex(), -1);
    EXPECT_EQ(extra->GetRefCount(), 1);
    extra->Release();
    EXPECT_EQ(destroyed, 1);

    // Two slots freed; the search goes on from where it stands, so the one
    // after the rotating index comes first, then the one before it wraps.
    const int search = m_table.GetSearchIndex();
    const int after = (search + 700) % sfxEMITTER_SLOTS;
    const int before = (search + sfxEMITTER_SLOTS - 1) % sfxEMITTER_SLOTS;
    ASSERT_TRUE(m_table.Free(after, m_table.Get(after)));
    ASSERT_TRUE(m_table.Free(before, m_table.Get(before)));
    EXPECT_EQ(Held()->GetSlotIndex(), after);
    EXPECT_EQ(Held()->GetSlotIndex(), before);
    EXPECT_EQ(Held()->GetSlotIndex(), -1);
}

TEST_F(SfxEmitterTable, FreeRefusesSlotsThatHoldAnotherRecord)
{
    partEMITTER* record = Held();
    partEMITTER* other = Held();
    const int slot = record->GetSlotIndex();
    EXPECT_FALSE(m_table.Free(slot, other));
    EXPECT_FALSE(m_table.Free(-1, record));
    EXPECT_FALSE(m_table.Free(sfxEMITTER_SLOTS, record));
    EXPECT_EQ(m_table.Get(slot), record);
    EXPECT_EQ(m_table.Get(sfxEMITTER_SLOTS), nullptr);
    EXPECT_EQ(m_table.Take(nullptr), -1);
}

TEST_F(SfxEmitterTable, ThePreparationPassDropsReleasedAndFinishedRecords)
{
    int destroyed = 0;
    partEMITTER* released = new LoggedEmitter(destroyed);
    released->AddRef();   // still held by its effect, but marked
    released->flags2 |= partFLAG2_RELEASE;
    partEMITTER* finished = new LoggedEmitter(destroyed);
    finished->Release();   // only the table's reference: no particles, dropped
    partEMITTER* drawing = new LoggedEmitter(destroyed);
    drawing->particles.Push();
    drawing->Release();   // the table's alone, but particles left to draw
    partEMITTER* playing = Held();

    m_table.ReleaseFinished();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(released->GetSlotIndex(), -1);
    EXPECT_EQ(released->GetRefCount(), 2);
    EXPECT_GE(drawing->GetSlotIndex(), 0);
    EXPECT_GE(playing->GetSlotIndex(), 0);
    released->Release();
    released->Release();
    EXPECT_EQ(destroyed, 2);
    sfxReleaseAllEmitters();   // the record still drawing goes with the table
    EXPECT_EQ(destroyed, 3);
}

TEST_F(SfxEmitterTable, ReleaseAllEmptiesEverySlotAndFreesUnheldRecords)
{
    int destroyed = 0;
    partEMITTER* tableOnly = new LoggedEmitter(destroyed);
    tableOnly->Release();
    partEMITTER* shared = new LoggedEmitter(destroyed);
    const int slot = shared->GetSlotIndex();
    m_table.SetRenderPassId(slot, 3);
    m_table.SetRenderKind(slot, 2);
    EXPECT_EQ(m_table.GetRenderPassId(slot), 3);
    EXPECT_EQ(m_table.GetRenderKind(slot), 2);
    EXPECT_EQ(shared->GetRefCount(), 2);

    sfxReleaseAllEmitters();
    EXPECT_EQ(m_table.CountUsed(), 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(shared->GetSlotIndex(), -1);
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(m_table.GetRenderPassId(slot), 0);
    shared->Release();
    EXPECT_EQ(destroyed, 2);

    // Released again on an empty table: nothing happens.
    sfxReleaseAllEmitters();
    EXPECT_EQ(destroyed, 2);
}

}   // namespace
