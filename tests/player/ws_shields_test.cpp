// The shield manager: its one actor, which shield belongs to which user,
// dead shields dropped on the way, and unregistering.
#include "engine/player/ws_shields.h"

#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Registers shield and user pairs with the shield manager and reads back the count and the shield
// it answers for a user. SetUp creates the manager after the base fixture is up, and TearDown
// releases it before the base fixture goes, so a test starts with an empty list. Dead or destroyed
// shields are shown to be gone after a GetShieldOfUser call, so the tests make that call before
// they read the count.
class Shields : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(wsCreateShieldsManager());
        m_manager = wsGetShieldsManager();
        ASSERT_NE(m_manager, nullptr);
    }
    void TearDown() override
    {
        wsReleaseShieldsManager();
        EntityTest::TearDown();
    }
    wsSHIELDS_MANAGER* m_manager = nullptr;
};

TEST_F(Shields, OneManagerNamedShieldsManagerIsKept)
{
    EXPECT_STREQ(m_manager->GetName().CStr(), "shieldsManager");
    EXPECT_TRUE(wsCreateShieldsManager());
    EXPECT_EQ(wsGetShieldsManager(), m_manager);
    // TearDown releases again after this, so a release with no manager left must do nothing.
    wsReleaseShieldsManager();
    EXPECT_EQ(wsGetShieldsManager(), nullptr);
}

TEST_F(Shields, TheUsersFirstLivingShieldAnswersAndDeadOnesLeave)
{
    entENTITY* user = StartEntity("entity", "user");
    entENTITY* other = StartEntity("entity", "other");
    entENTITY* first = StartEntity("entity", "first");
    entENTITY* second = StartEntity("entity", "second");
    m_manager->RegisterShield(first, nullptr);
    m_manager->RegisterShield(nullptr, user);
    EXPECT_EQ(m_manager->Count(), 0) << "both must be given";
    m_manager->RegisterShield(first, user);
    m_manager->RegisterShield(second, user);
    // Entries are pairs, so one shield may serve two users: the list now holds first/user,
    // second/user and second/other, three in all.
    m_manager->RegisterShield(second, other);
    EXPECT_EQ(m_manager->GetShieldOfUser(user), first);
    EXPECT_EQ(m_manager->GetShieldOfUser(other), second);
    EXPECT_EQ(m_manager->GetShieldOfUser(nullptr), nullptr);

    // An unknown shield changes nothing; a known one leaves once.
    m_manager->UnregisterShield(user);
    EXPECT_EQ(m_manager->Count(), 3);
    m_manager->UnregisterShield(first);
    EXPECT_EQ(m_manager->Count(), 2);
    EXPECT_EQ(m_manager->GetShieldOfUser(user), second);

    // A shield that dies is no answer, and its entries are gone.
    second->SetFlags(second->GetFlags() | iaFLAG_DEAD);
    // Asking for one user also drops the pair second/other, so the count falls from 2 to 0.
    EXPECT_EQ(m_manager->GetShieldOfUser(user), nullptr);
    EXPECT_EQ(m_manager->Count(), 0);
}

TEST_F(Shields, ADestroyedShieldIsForgotten)
{
    entENTITY* user = StartEntity("entity", "user");
    entENTITY* shield = StartEntity("entity", "shield");
    m_manager->RegisterShield(shield, user);
    m_manager->RegisterShield(shield, user);   // twice: kept twice
    EXPECT_EQ(m_manager->Count(), 2);
    iaMANAGER::Get().RemoveObject(shield, nullptr);
    iaMANAGER::Get().Purge();
    EXPECT_EQ(m_manager->GetShieldOfUser(user), nullptr);
    EXPECT_EQ(m_manager->Count(), 0);
}

}   // namespace
