// The script faces of the trophy system: the per-user trophy script object
// with its events and natives, and the value type "refTROPHY_SYS".
#include <memory>

#include "engine/ds/ds_native.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/stat_trophy.h"
#include "engine/user/stat_trophy_sys.h"
#include "tests/user/stat_test_support.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

using stattest::Parse;

// Counts its two events; on the load's end it enables "c" and notes
// what the natives answer.
constexpr char kScript[] = "ssl = <<<\n"
                           "var posts : int\n"
                           "var finishes : int\n"
                           "var children : int\n"
                           "var unlocked : bool\n"
                           "override OnPostLoadInit\n"
                           "  posts := posts + 1\n"
                           "end\n"
                           "override OnLoadFinished\n"
                           "  finishes := finishes + 1\n"
                           "  Enable(\"c\")\n"
                           "  children := GetUnlockedChildrenCount(\"s\")\n"
                           "  unlocked := IsUnlocked(\"a\")\n"
                           "end\n"
                           ">>>\n";

// Gives each test a script system that knows the types "params" and "vector", and room for one
// trophy system. No store, user manager or statistics object is set up here: the trophy systems
// are made directly from text.
class TROPHY_SCRIPT : public USER_FIXTURE {
protected:
    void SetUp() override
    {
        USER_FIXTURE::SetUp();
        sslSystem* scripts = sslGetSystem();
        scripts->Init();
        scripts->RegisterType(dsSTRID("params"), &dsGetRefParamListType());
        scripts->RegisterType(dsSTRID("vector"), &dsGetRefVectorType());
    }
    void TearDown() override
    {
        // The trophy system holds a script object and has to go before Term. Left to the fixture's
        // destructor it would outlive the script system, because that runs after TearDown.
        m_system.reset();
        sslGetSystem()->Term();
        USER_FIXTURE::TearDown();
    }
    // Replaces any system of an earlier call, so a reference from that call is no longer valid.
    // The user index also ends up in the name of the script object: 2 gives "trophy_script_2".
    statTROPHY_SYS& Load(const std::string& text, int user)
    {
        m_system = std::make_unique<statTROPHY_SYS>(user);
        EXPECT_TRUE(m_system->Load(Parse(text))) << m_system->GetError().CStr();
        return *m_system;
    }
    // Reads every kind of variable as a number, so the boolean "unlocked" compares with 1 for
    // true.
    static int Var(const sslOBJ_REF& object, const char* name)
    {
        dsDATA value;
        object.GetVarByName(dsSTRID(name), value);
        return value.AsInt();
    }

    std::unique_ptr<statTROPHY_SYS> m_system;
};

// Four trophies in all, since the children of a set count too: "c", "s", "a" and "b". "c" needs a
// value of 2 to unlock.
constexpr char kTrophies[] = "Version = 1\nTrophies = [ { id = c; unlock = 2 }, "
                             "{ id = s; type = set; set = [ { id = a }, { id = b } ] } ]\n";

TEST_F(TROPHY_SCRIPT, TheScriptObjectHearsTheLoadAndCallsItsNatives)
{
    statTROPHY_SYS& system = Load(std::string(kTrophies) + kScript, 2);
    const sslOBJ_REF object = sslGetSystem()->FindObject("trophy_script_2");
    ASSERT_FALSE(object.IsNull());
    EXPECT_TRUE(object == system.GetScriptObject());
    // The native side of the object is the system itself, which is how Enable or IsUnlocked in the
    // script act on this system.
    EXPECT_EQ(object.GetNative(), &system);

    // Unlocks one of the two children of "s", which later makes GetUnlockedChildrenCount answer 1
    // in the script.
    system.DBG_Unlock(dsSTRID("a"));
    fioFILE_MEM file;
    ASSERT_TRUE(file.OpenWrite(64, fioFLAG_WRITE));
    ASSERT_TRUE(system.WriteData(file));
    // The size of what was written bounds the read, so the system reads back exactly its own data.
    const int32_t size = file.GetSize();
    fioFILE_MEM in;
    ASSERT_TRUE(in.OpenBuffer(file.GetBuffer(), size, fioFLAG_READ));
    ASSERT_TRUE(system.ReadData(in));
    // A complete read raises "OnPostLoadInit" once. "OnLoadFinished" is a separate step and waits
    // for FinishLoad.
    EXPECT_EQ(Var(object, "posts"), 1);
    EXPECT_EQ(Var(object, "finishes"), 0);
    // A payload that ends early raises no "OnPostLoadInit".
    ASSERT_TRUE(in.OpenBuffer(file.GetBuffer(), 13, fioFLAG_READ));
    // Data cut off after 13 bytes still makes ReadData return true; the missing script event is
    // the one sign of it checked here.
    ASSERT_TRUE(system.ReadData(in));
    EXPECT_EQ(Var(object, "posts"), 1);

    // Two reads have been made and the system still does not count as loaded; reading alone does
    // not change that.
    EXPECT_FALSE(system.IsLoaded());
    EXPECT_FALSE(system.FindTrophy(dsSTRID("c"))->IsActive());
    // Marks the system as loaded and raises "OnLoadFinished", whose script enables "c" and stores
    // the two answers checked below.
    system.FinishLoad();
    EXPECT_TRUE(system.IsLoaded());
    EXPECT_EQ(Var(object, "finishes"), 1);
    EXPECT_TRUE(system.FindTrophy(dsSTRID("c"))->IsActive());
    EXPECT_EQ(Var(object, "children"), 1);
    EXPECT_EQ(Var(object, "unlocked"), 1);
}

TEST_F(TROPHY_SCRIPT, AScriptThatDoesNotCompileIsReportedAndLeavesNoObject)
{
    // The capture has to start before Load, because the compile error is printed while the system
    // loads.
    testing::internal::CaptureStderr();
    // The expression after "n :=" is left open, so the script cannot compile. The helper still
    // expects Load to succeed: a bad script costs the script object, not the trophies.
    statTROPHY_SYS& system = Load(std::string(kTrophies) + "ssl = <<<\nvar n : int\nfunc F\n  n := (\nend\n>>>\n", 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 tests for a prefix. The next check looks for another ": " behind it,
    // so the form of the message is fixed but not its wording.
    EXPECT_EQ(err.rfind("trophies.ps: ssl: ", 0), 0u) << err;
    EXPECT_NE(err.find(": ", std::string("trophies.ps: ssl: ").size()), std::string::npos) << err;
    EXPECT_TRUE(system.GetScriptObject().IsNull());
    EXPECT_TRUE(sslGetSystem()->FindObject("trophy_script_0").IsNull());
    system.FinishLoad();   // no script object: nothing raised
    EXPECT_TRUE(system.IsLoaded());
}

TEST_F(TROPHY_SCRIPT, TheValueTypeCallsTheSystemsMethods)
{
    const dsDATA_TYPE& type = statGetRefTrophySysType();
    EXPECT_STREQ(type.GetTypeName(), "refTROPHY_SYS");
    auto* owned = new statTROPHY_SYS(1);
    ASSERT_TRUE(owned->Load(Parse(kTrophies)));
    // From here on the handle owns the system, so the test does not delete it.
    const statTROPHY_SYS::REF handle = statTROPHY_SYS::REF::Wrap(owned, dsREF_OWNED);
    dsDATA value = statDataFromTrophySys(handle);
    // The arguments are taken by value because CallFunction wants a writable array. The lambda
    // expects the method to be known and hands back what it returned.
    auto call = [&](const char* name, std::vector<dsDATA> arguments = {}) {
        dsDATA result;
        EXPECT_TRUE(type.CallFunction(dsSTRID(name), value.Word(), arguments.data(), int(arguments.size()), &result))
            << name;
        return result;
    };
    const dsDATA c = stattest::Text("c");
    const dsDATA none = stattest::Text("none");
    EXPECT_EQ(call("Count").AsInt(), 4);
    EXPECT_EQ(call("GetFeatsCount").AsInt(), 4);
    EXPECT_EQ(call("GetXpK").AsInt(), 100);
    EXPECT_FALSE(call("Save").AsBool());
    EXPECT_EQ(call("GetUserIdx").AsInt(), 1);
    // Four trophies make 0 to 3 the valid indexes; -1 and 4 both give an empty value.
    EXPECT_TRUE(call("GetByIdx", {dsDATA(-1)}).IsEmpty());
    EXPECT_TRUE(call("GetByIdx", {dsDATA(4)}).IsEmpty());
    EXPECT_TRUE(call("GetByName", {none}).IsEmpty());
    EXPECT_FALSE(call("IsUnlocked", {none}).AsBool());
    // -1 marks an unknown trophy, while "c" answers the 2 from its section.
    EXPECT_EQ(call("DBG_GetUnlockValue", {none}).AsInt(), -1);
    EXPECT_EQ(call("DBG_GetUnlockValue", {c}).AsInt(), 2);
    // 1 is below the 2 that "c" needs, so it stays locked and does not add to the completed count
    // below.
    call("DBG_SetValue", {c, dsDATA(1)});
    EXPECT_EQ(call("GetByName", {c}).AsInt(), 1);
    call("DBG_Unlock", {stattest::Text("s")});
    // Unlocking the set also unlocks its children: "s", "a" and "b" make 3.
    EXPECT_EQ(call("GetFeatsCompleted").AsInt(), 3);
    EXPECT_EQ(call("GetUnlockedChildrenCount", {stattest::Text("s")}).AsInt(), 2);
    EXPECT_EQ(dsDataToRefVector(call("GetChildrenInfo", {stattest::Text("s")}))->GetCount(), 2);
    // An unknown name gives an empty vector, so a script can loop over the answer without testing
    // it first.
    EXPECT_EQ(dsDataToRefVector(call("GetChildrenInfo", {none}))->GetCount(), 0);
    EXPECT_EQ(dsDataToParams(call("GetUIInfo", {c}))->Find(dsSTRID("scores"))->AsInt(), 1);
    EXPECT_EQ(dsDataToParams(call("GetUIInfo", {none}))->Count(), 0);
    EXPECT_FALSE(call("IsLoaded").AsBool());

    // Too few arguments call nothing; a read-only handle refuses every method.
    dsDATA result;
    // The call returns true because the method is known; that it did not run shows in the
    // diagnostic alone. A read-only handle, by contrast, makes CallFunction return false.
    EXPECT_TRUE(type.CallFunction(dsSTRID("DBG_SetValue"), value.Word(), nullptr, 0, &result));
    EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), "Not enough arguments, 2 expected");
    // A second handle to the same system, so the refusal comes from the handle's mode and not from
    // the object.
    const statTROPHY_SYS::REF readOnly = statTROPHY_SYS::REF::Wrap(owned, dsREF_READ_ONLY);
    dsDATA locked = statDataFromTrophySys(readOnly);
    EXPECT_FALSE(type.CallFunction(dsSTRID("GetXpK"), locked.Word(), nullptr, 0, &result));

    // "ref_New" gives a new system of user -1.
    ASSERT_TRUE(type.CallFunction(dsSTRID("ref_New"), value.Word(), nullptr, 0, &result));
    // The pointer is borrowed from "result" and is valid while that value holds the new system.
    const statTROPHY_SYS* fresh = ds_data::dsDATA_TYPE_IMPL<statTROPHY_SYS::REF>::ObjectOf(result);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetUserIdx(), -1);
    EXPECT_EQ(fresh->GetTrophyCount(), 0);
}

}   // namespace
}   // namespace usertest
