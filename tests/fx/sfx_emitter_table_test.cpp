// The particle-emitter slot table and its release at shut-down.
#include <gtest/gtest.h>

#include "engine/fx/sfx_emitter_table.h"

namespace {

// Counts the emitters torn down and destroyed, in that order.
struct EmitterLog {
    int tornDown = 0;
    int destroyed = 0;
};

class LoggedEmitter : public sfxPARTICLE_EMITTER {
public:
    explicit LoggedEmitter(EmitterLog& log) : m_log(log) {}

protected:
    void Teardown() override { ++m_log.tornDown; }
    ~LoggedEmitter() override
    {
        EXPECT_EQ(m_log.tornDown, m_log.destroyed + 1);
        ++m_log.destroyed;
    }

private:
    EmitterLog& m_log;
};

TEST(SfxEmitterTable, ReleaseAllEmptiesEverySlotAndFreesUnheldEmitters)
{
    EmitterLog log;
    sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    ASSERT_EQ(table.CountUsed(), 0);

    // Two emitters held only by the table, one held elsewhere as well.
    LoggedEmitter* first = new LoggedEmitter(log);
    LoggedEmitter* last = new LoggedEmitter(log);
    LoggedEmitter* shared = new LoggedEmitter(log);
    ASSERT_TRUE(table.Put(0, first));
    ASSERT_TRUE(table.Put(sfxEMITTER_SLOTS - 1, last));
    ASSERT_TRUE(table.Put(17, shared));
    first->Release();
    last->Release();
    EXPECT_EQ(shared->GetRefCount(), 2);
    EXPECT_EQ(shared->GetSlotIndex(), 17);

    sfxReleaseAllEmitters();

    EXPECT_EQ(table.CountUsed(), 0);
    EXPECT_EQ(table.Get(17), nullptr);
    EXPECT_EQ(log.destroyed, 2);
    EXPECT_EQ(shared->GetSlotIndex(), -1);
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Release();
    EXPECT_EQ(log.destroyed, 3);

    // Released again on an empty table: nothing happens.
    sfxReleaseAllEmitters();
    EXPECT_EQ(log.destroyed, 3);
}

TEST(SfxEmitterTable, PutRefusesTakenSlotsAndBadIndices)
{
    EmitterLog log;
    sfxEMITTER_TABLE table;
    LoggedEmitter* emitter = new LoggedEmitter(log);
    EXPECT_FALSE(table.Put(-1, emitter));
    EXPECT_FALSE(table.Put(sfxEMITTER_SLOTS, emitter));
    EXPECT_FALSE(table.Put(3, nullptr));
    EXPECT_TRUE(table.Put(3, emitter));
    EXPECT_FALSE(table.Put(3, emitter));
    EXPECT_EQ(emitter->GetRefCount(), 2);
    EXPECT_EQ(table.Get(3), emitter);
    EXPECT_EQ(table.Get(sfxEMITTER_SLOTS), nullptr);
    emitter->Release();
    table.ReleaseAll();
    EXPECT_EQ(log.destroyed, 1);
}

}   // namespace
