// The script class "sync_script": a script started from a record of that
// type gets the sync object's natives, issues an event that runs through
// the machine's domain, and hears the domain's start; too few arguments
// call nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_script.h"
#include "tests/scripts/script_side_test_support.h"

namespace {

using script_side_test::notes;

class SyncScriptClass : public script_side_test::ScriptSideTest {
protected:
    void SetUp() override
    {
        ScriptSideTest::SetUp();
        psGetIncludePreprocessor().AddSearchDirectory(Folder().c_str(), true);
        ASSERT_TRUE(mpSYNC_SCRIPT::RegisterClass());
    }
    void TearDown() override
    {
        if (m_id >= 0)
            actor->TermScriptNow(m_id);
        psGetIncludePreprocessor().RemoveSearchDirectory(Folder().c_str());
        {
            mpMACHINE_SCOPE scope(m_machine);
            m_machine.GetNetwork().Stop();
        }
        ScriptSideTest::TearDown();
    }
    static std::string Folder() { return tvxtest::SourcePath("tests/mpactor/fixtures/sync_script").string(); }

    mpMACHINE m_machine;
    int32_t m_id = -1;
};

TEST_F(SyncScriptClass, AScriptsEventRunsThroughTheDomainWithTheNatives)
{
    mpMACHINE_SCOPE scope(m_machine);
    // A game alone: its domain hosts itself.
    m_machine.GetNetwork().Start(0, 0, 0x1);
    m_id = actor->StartScript(dsSTRING("sync_probe"), nullptr);
    ASSERT_GE(m_id, 0);
    const sslOBJ_REF object = actor->GetScriptObject(m_id);
    ASSERT_FALSE(object.IsNull());
    Call(object, "Fire");
    EXPECT_EQ(notes, (std::vector<std::string>{"probe 0 host true next 0"}));
    EXPECT_EQ(Call(object, "GetClientMask").AsInt(), 1);
    EXPECT_EQ(Call(object, "GetNextJoinedClient", {dsDATA(0)}).AsInt(), -1);
    // Too few arguments: nothing called, the result left as it was.
    for (const char* name : {"GetNextJoinedClient", "IsClientJoined", "SendMessage"}) {
        dsDATA result;
        object.CallFuncByName(dsSTRID(name), nullptr, 0, &result);
        EXPECT_TRUE(result.IsEmpty()) << name;
    }
    EXPECT_EQ(notes.size(), 1u);
}

// After its start-up the object hands each object its variables hold a
// call of "AttachToSslObject" with the variable's name and itself, in
// declaration order; other values are left alone.
TEST_F(SyncScriptClass, HeldObjectsAreToldTheirHolderAtInit)
{
    mpMACHINE_SCOPE scope(m_machine);
    m_machine.GetNetwork().Start(0, 0, 0x1);
    const int32_t helper = actor->StartScript(dsSTRING("attach_helper"), nullptr);
    ASSERT_GE(helper, 0);
    m_id = actor->StartScript(dsSTRING("sync_holder"), nullptr);
    ASSERT_GE(m_id, 0);
    EXPECT_EQ(notes, (std::vector<std::string>{"attached as first", "attached as second"}));
    dsDATA holder;
    actor->GetScriptObject(helper).GetVarByName(dsSTRID("holder"), holder);
    ASSERT_EQ(holder.GetType(), &dsGetSslObjectType());
    EXPECT_EQ(holder.ToSslRef(), actor->GetScriptObject(m_id));
    actor->TermScriptNow(helper);
}

}   // namespace
