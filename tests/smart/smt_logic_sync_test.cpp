// Logic sync: units that wait with a state, the barrier that starts and
// stops them together, timeouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/smart/smt_logic_sync.h"

namespace {

// Writes what it is told as "name:start 5" and the like into one shared log.
class RECORDER : public smtLOGIC_SYNC_LISTENER {
public:
    RECORDER(const char* name, std::vector<std::string>& log) : m_name(name), m_log(log) {}
    void OnSyncStart(int32_t state) override { Add("start", state); }
    void OnSyncStop(int32_t state) override { Add("stop", state); }
    void OnSyncTimeout(int32_t state) override { Add("timeout", state); }
    void NetSendSet() override { m_log.push_back(m_name + ":net set"); }
    void NetSendReset() override { m_log.push_back(m_name + ":net reset"); }

private:
    void Add(const char* what, int32_t state) { m_log.push_back(m_name + ":" + what + " " + std::to_string(state)); }
    std::string m_name;
    std::vector<std::string>& m_log;
};

using LOG = std::vector<std::string>;

class SmtLogicSync : public testing::Test {
protected:
    LOG m_log;
    RECORDER m_groupRec{"g", m_log}, m_aRec{"a", m_log}, m_bRec{"b", m_log};
    smtLOGIC_SYNC_UNIT m_a{&m_aRec}, m_b{&m_bRec};
    smtLOGIC_SYNC_GROUP m_group{&m_groupRec};

    void SetUp() override
    {
        m_group.AddUnit(&m_a);
        m_group.AddUnit(&m_b);
    }
    LOG Take() { return std::move(m_log); }
};

TEST_F(SmtLogicSync, AgreementStartsTheUnitsThenTheGroupAndAChangeStopsThem)
{
    m_a.SetSyncState(5, false, -1.0f);
    m_group.Update(0.1f);
    EXPECT_TRUE(Take().empty());   // b holds no state yet
    m_b.SetSyncState(5, false, -1.0f);
    m_group.Update(0.1f);
    EXPECT_EQ(Take(), (LOG{"a:start 5", "b:start 5", "g:start 5"}));
    EXPECT_TRUE(m_group.IsInSync());
    EXPECT_EQ(m_a.GetMode(), smtLOGIC_SYNC_UNIT::STARTED);

    // a's new state stops a at once; the barrier stops b and then itself.
    m_a.SetSyncState(6, false, -1.0f);
    EXPECT_EQ(Take(), (LOG{"a:stop 5"}));
    m_group.Update(0.1f);
    EXPECT_EQ(Take(), (LOG{"b:stop 5", "g:stop 5"}));
    EXPECT_FALSE(m_group.IsInSync());
    EXPECT_EQ(m_group.GetSyncState(), -1);
    EXPECT_EQ(m_b.GetMode(), smtLOGIC_SYNC_UNIT::SET);

    // The same state again changes nothing and sends nothing.
    m_a.SetSyncState(6, true, -1.0f);
    EXPECT_TRUE(Take().empty());
    m_a.SetSyncState(7, true, -1.0f);
    EXPECT_EQ(Take(), (LOG{"a:net set"}));
    m_a.ResetSyncState(true);
    EXPECT_EQ(Take(), (LOG{"a:net reset"}));
    EXPECT_EQ(m_a.GetSyncState(), -1);
    EXPECT_EQ(m_a.GetMode(), smtLOGIC_SYNC_UNIT::RESET);
}

TEST_F(SmtLogicSync, ADisabledUnitNeitherBlocksNorStarts)
{
    m_b.SetEnabled(false);
    m_a.SetSyncState(3, false, -1.0f);
    m_group.Update(0.1f);
    EXPECT_EQ(Take(), (LOG{"a:start 3", "g:start 3"}));
    EXPECT_EQ(m_b.GetMode(), smtLOGIC_SYNC_UNIT::RESET);

    // ForceLogicSync's form: every enabled unit takes the state.
    m_group.SetAllSyncStates(4, false);
    EXPECT_EQ(m_b.GetSyncState(), -1);
    m_group.Update(0.1f);
    EXPECT_EQ(Take(), (LOG{"a:stop 3", "g:stop 3", "a:start 4", "g:start 4"}));

    // No enabled unit: the barrier keeps its state.
    m_a.SetEnabled(false);
    m_group.Update(0.1f);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(m_group.IsInSync());
    EXPECT_EQ(m_group.GetSyncState(), 4);
}

TEST_F(SmtLogicSync, APositiveTimeoutRunsOutThroughTheGroupUpdates)
{
    const struct CASE {
        float timeout;
        bool expires;
    } cases[] = {{0.0f, false}, {-1.0f, false}, {2.0f, true}};
    for (const CASE& c : cases) {
        m_a.ResetSyncState(false);
        m_b.ResetSyncState(false);
        m_a.SetSyncState(5, false, c.timeout);   // b holds none: no agreement
        Take();
        for (int i = 0; i < 19; ++i)
            m_group.Update(0.1f);
        EXPECT_TRUE(Take().empty()) << c.timeout;   // 1.9 s
        m_group.Update(0.1f);
        m_group.Update(0.1f);
        EXPECT_EQ(Take(), c.expires ? LOG{"a:timeout 5"} : LOG{}) << c.timeout;
        EXPECT_EQ(m_a.GetMode(), c.expires ? smtLOGIC_SYNC_UNIT::TIMED_OUT : smtLOGIC_SYNC_UNIT::SET);
    }
    // A timed-out unit still counts with its state but is not started.
    m_b.SetSyncState(5, false, -1.0f);
    m_group.Update(0.1f);
    EXPECT_EQ(Take(), (LOG{"b:start 5", "g:start 5"}));
    EXPECT_EQ(m_a.GetMode(), smtLOGIC_SYNC_UNIT::TIMED_OUT);
}

TEST_F(SmtLogicSync, AStartedUnitDoesNotTimeOut)
{
    m_a.SetSyncState(5, false, 1.0f);
    m_b.SetSyncState(5, false, 1.0f);
    m_group.Update(0.1f);
    Take();
    for (int i = 0; i < 30; ++i)
        m_group.Update(0.1f);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(m_a.GetMode(), smtLOGIC_SYNC_UNIT::STARTED);
}

}   // namespace
