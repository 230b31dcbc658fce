// Script instances started by name: registry classes and script records,
// their objects, classes, names and "OnInit" parameters.
#include "tests/scripts/script_side_test_support.h"

#include "engine/ds/ds_param_list.h"
#include "engine/ssl/ssl_class.h"

using namespace script_side_test;

namespace {

// Starts scripts by name and checks what each start yields: an id, a script object, its class and
// the values its "OnInit" received. The actor hands out the ids, and an id is what later calls use
// to reach the object or to end the script. A name can lead to a registry class or to a script
// record, and the tests cover where the object's name, class and flags come from in either case.
// One test makes an instance without the actor and has to delete it itself.
class InstanceTest : public ScriptSideTest {};

TEST_F(InstanceTest, StartingTheRootClassGivesIdZeroAndAnObjectNamedAfterIt)
{
    const int32_t id = actor->StartScript(dsSTRING("ssl_obj"), nullptr);
    ASSERT_EQ(id, 0);
    const sslOBJ_REF object = actor->GetScriptObject(id);
    ASSERT_FALSE(object.IsNull());
    EXPECT_STREQ(object.GetName().CStr(), "ssl_obj");
    // The object is also entered in the script system under its name, so the lookup must give the
    // same object.
    EXPECT_EQ(system->FindObject("ssl_obj"), object);
    EXPECT_EQ(Call(object, "GetUserId").AsInt(), 0);
    EXPECT_EQ(Call(object, "GetScriptId").AsInt(), 0);
    EXPECT_TRUE(object.GetFlags() & sslOBJ_ACCEPTS_DELAYED);
    EXPECT_STREQ(actor->GetScriptName(id).CStr(), "ssl_obj");

    const int32_t second = actor->StartScript(dsSTRING("ssl_obj"), nullptr);
    EXPECT_EQ(second, 1);
    // Both instances run the same native, yet each answers its own id: 0 for the first and 1 for
    // the second.
    EXPECT_EQ(Call(actor->GetScriptObject(second), "GetScriptId").AsInt(), 1);
}

TEST_F(InstanceTest, ThePlatformRecordWinsOverThePlainOne)
{
    const int32_t id = actor->StartScript(dsSTRING("pick"), nullptr);
    ASSERT_GE(id, 0);
    EXPECT_STREQ(Call(actor->GetScriptObject(id), "Which").AsString().CStr(), "pc");
    EXPECT_EQ(files.Reads("pick_PC.ssl"), 1);
    // The plain file is not even tried once the platform file is there.
    EXPECT_EQ(files.Reads("pick.ssl"), 0);
}

TEST_F(InstanceTest, StartTerminateStartReusesTheId)
{
    const int32_t first = actor->StartScript(dsSTRING("ssl_obj"), nullptr);
    const int32_t other = actor->StartScript(dsSTRING("ssl_obj"), nullptr);
    actor->TermScriptNow(first);
    EXPECT_FALSE(actor->IsRunning(first));
    // The immediate termination frees the slot at once, so this start takes id 0 again and not 2.
    // With id 1 still running, the count is 2.
    EXPECT_EQ(actor->StartScript(dsSTRING("ssl_obj"), nullptr), first);
    EXPECT_TRUE(actor->IsRunning(other));
    EXPECT_EQ(actor->GetRunningCount(), 2);
}

TEST_F(InstanceTest, OnInitReceivesTheStartParameters)
{
    dsVECTOR_PARAM_LIST params;
    // Parameters reach "OnInit" by name: "count" ends up in "gotCount" and "name" in "gotName".
    params.AddInt(dsSTRID("count"), 3);
    params.Add(dsSTRID("name"), Str("three"));
    const int32_t withArgs = actor->StartScript(dsSTRING("args"), &params);
    ASSERT_GE(withArgs, 0);
    const sslOBJ_REF object = actor->GetScriptObject(withArgs);
    // The variables are set as soon as StartScript has returned, so "OnInit" runs inside the start
    // and not in a later frame.
    EXPECT_EQ(Var(object, "gotCount").AsInt(), 3);
    EXPECT_STREQ(Var(object, "gotName").AsString().CStr(), "three");
    EXPECT_EQ(Var(object, "inits").AsInt(), 1);

    // "StartScript" passes an empty list: the defaults apply.
    const int32_t plain = actor->StartScript(dsSTRING("args"), nullptr);
    const sslOBJ_REF second = actor->GetScriptObject(plain);
    EXPECT_EQ(Var(second, "gotCount").AsInt(), -1);
    EXPECT_STREQ(Var(second, "gotName").AsString().CStr(), "none");
}

TEST_F(InstanceTest, ScriptsStartScriptsWithParametersThroughSslSys)
{
    const int32_t id = actor->StartScript(dsSTRING("starter"), nullptr);
    ASSERT_GE(id, 0);
    // "starter" keeps the id it got from its own start call. The actor knows that id, so scripts
    // and C++ callers draw from the same table.
    const int32_t child = Var(actor->GetScriptObject(id), "childId").AsInt();
    ASSERT_TRUE(actor->IsRunning(child));
    const sslOBJ_REF object = actor->GetScriptObject(child);
    EXPECT_EQ(Var(object, "gotCount").AsInt(), 42);
    EXPECT_STREQ(Var(object, "gotName").AsString().CStr(), "child");
}

TEST_F(InstanceTest, ARecordWithScriptTextGetsAClassAndNameOfItsOwn)
{
    const int32_t first = actor->StartScript(dsSTRING("own"), nullptr);
    const sslOBJ_REF object = actor->GetScriptObject(first);
    ASSERT_FALSE(object.IsNull());
    // The name comes from the record's contents; the name used for the start was "own".
    EXPECT_STREQ(object.GetName().CStr(), "own_obj");
    EXPECT_EQ(system->FindObject("own_obj"), object);
    EXPECT_EQ(Call(object, "Own").AsInt(), 7);
    EXPECT_EQ(Call(object, "GetScriptId").AsInt(), first);
    EXPECT_TRUE(object.GetClass().GetFlags() & sslCLASS_CRITICAL);

    // A second start compiles a second class; the name being taken, the
    // object is not found by it.
    const int32_t second = actor->StartScript(dsSTRING("own"), nullptr);
    const sslOBJ_REF other = actor->GetScriptObject(second);
    ASSERT_FALSE(other.IsNull());
    EXPECT_FALSE(other.GetClass() == object.GetClass());
    // The two classes are separate but derive from the same base, so only the record's own part is
    // built anew.
    EXPECT_TRUE(other.GetClass()->base == object.GetClass()->base);
    EXPECT_EQ(system->FindObject("own_obj"), object);
}

TEST_F(InstanceTest, ARecordWithoutScriptTextTakesTheClassNameAndFlag)
{
    // The class has to be declared before the record is started. Here it derives directly from
    // "ssl_obj", so no critical flag comes down to it, as one would from "sub_cls".
    sslGSCLS_ENTRY* entry = sslAddObjClass(sslGetGsclsBrand(), "named_cls", "ssl_obj");
    ASSERT_NE(entry, nullptr);
    entry->instanceFactory = &sslNewObjInstance;

    const int32_t id = actor->StartScript(dsSTRING("plainname"), nullptr);
    const sslOBJ_REF object = actor->GetScriptObject(id);
    ASSERT_FALSE(object.IsNull());
    EXPECT_STREQ(object.GetName().CStr(), "named_obj");
    EXPECT_FALSE(object.GetClass().GetFlags() & sslCLASS_CRITICAL);
    EXPECT_EQ(Call(object, "GetScriptId").AsInt(), id);
}

TEST_F(InstanceTest, NamesThatMakeNoInstanceGiveMinusOneAndCreateNothing)
{
    // This entry is declared like the others but gets no instanceFactory, so it can be found and
    // still cannot make an instance.
    sslGSCLS_ENTRY* noFactory = sslAddObjClass(sslGetGsclsBrand(), "no_factory", "ssl_obj");
    ASSERT_NE(noFactory, nullptr);
    // Counted after the declaration, so that only objects left behind by the failed starts could
    // change the number.
    const int objectsBefore = system->GetObjectCount();
    for (const char* name : {"no_such_script", "badtype", "no_factory", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(actor->StartScript(dsSTRING(name), nullptr), -1);
    }
    EXPECT_EQ(actor->GetRunningCount(), 0);
    EXPECT_EQ(system->GetObjectCount(), objectsBefore);
    // Nothing was taken from the slot table either.
    EXPECT_EQ(actor->StartScript(dsSTRING("ssl_obj"), nullptr), 0);
}

TEST_F(InstanceTest, DeletingAnInstanceRemovesItsObject)
{
    // The caller owns this instance and must delete it; no actor slot refers to it.
    sslBASE_INSTANCE* instance = sslCreateInstanceByType(dsSTRID("ssl_obj"));
    ASSERT_NE(instance, nullptr);
    // The object exists only after Init, which also gives it the name it is found by.
    instance->Init(psSECTION(), dsSTRING("direct"), nullptr);
    const sslOBJ_REF object = instance->GetScriptObject();
    ASSERT_FALSE(object.IsNull());
    EXPECT_EQ(system->FindObject("direct"), object);
    // Made outside the actor: no id.
    EXPECT_EQ(Call(object, "GetScriptId").AsInt(), -1);
    delete instance;
    // The reference outlives the object and can still be asked, which is how holders find out that
    // the script is gone.
    EXPECT_TRUE(object.IsDead());
    EXPECT_TRUE(system->FindObject("direct").IsNull());

    // An unknown type name and a null entry both give a null instance.
    EXPECT_EQ(sslCreateInstanceByType(dsSTRID("no_such_class")), nullptr);
    EXPECT_EQ(sslCreateInstance(nullptr), nullptr);
}

TEST_F(InstanceTest, TheBaseRootMakesInstancesWithoutIds)
{
    const int32_t id = actor->StartScript(dsSTRING("ssl_base"), nullptr);
    ASSERT_GE(id, 0);
    const sslOBJ_REF object = actor->GetScriptObject(id);
    ASSERT_FALSE(object.IsNull());
    // The native belongs to "ssl_obj", so this object cannot tell its id. The actor still keeps
    // one for it, and the termination below works by that id.
    EXPECT_FALSE(object.HasFunc(dsSTRID("GetScriptId")));
    actor->TermScriptNow(id);
    EXPECT_TRUE(object.IsDead());
}

}   // namespace
