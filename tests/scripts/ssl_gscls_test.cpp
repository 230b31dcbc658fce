// The "gscls" registry: its roots, class files, inherited keys and the
// natives of "ssl_obj".
#include "tests/scripts/script_side_test_support.h"

#include "engine/ssl/ssl_class.h"

using namespace script_side_test;

namespace {

// Checks how entries in the "gscls" brand become running script objects. Tests add entries by
// hand, start them by name through the fixture's actor, and then compare the objects, their script
// classes and the flags that come down from parent entries. An entry names its parent, so chains
// are declared from the top down, and before the start that looks them up.
class GsclsTest : public ScriptSideTest {
protected:
    // Declares an "ssl_obj"-type class that makes sslOBJ_INSTANCEs.
    static sslGSCLS_ENTRY* Declare(const char* name, const char* parent)
    {
        sslGSCLS_ENTRY* entry = sslAddObjClass(sslGetGsclsBrand(), name, parent);
        EXPECT_NE(entry, nullptr) << name;
        // A failed EXPECT lets the function go on, so without this check a refused declaration
        // would crash here and not just be reported.
        if (entry)
            entry->instanceFactory = &sslNewObjInstance;
        return entry;
    }

    // The script object of a new running instance of `name`.
    sslOBJ_REF StartObject(const char* name)
    {
        const int32_t id = actor->StartScript(dsSTRING(name), nullptr);
        // A failed start is only recorded: the negative id goes on to GetScriptObject, which
        // answers a null reference for it.
        EXPECT_GE(id, 0) << name;
        return actor->GetScriptObject(id);
    }
};

TEST_F(GsclsTest, TheRegistryHoldsTheTwoRoots)
{
    sslGSCLS_BRAND* registry = sslGetGsclsBrand();
    ASSERT_NE(registry, nullptr);
    EXPECT_STREQ(registry->GetName().CStr(), "gscls");
    EXPECT_STREQ(registry->GetExtension().CStr(), ".gscls");
    EXPECT_TRUE(registry->IsScriptClassBrand());
    EXPECT_FALSE(registry->GetReplace());
    EXPECT_EQ(BRAND_LIST::Instance()->FindBrand("gscls"), registry);
    BRAND_ENTRY* base = registry->FindDesc("ssl_base");
    BRAND_ENTRY* obj = registry->FindDesc("ssl_obj");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(obj, nullptr);
    // The chain ends here: "ssl_base" has no parent and "ssl_obj" sits directly below it.
    EXPECT_EQ(base->parent, nullptr);
    EXPECT_EQ(obj->parent, base);

    // The class of "ssl_obj" derives from that of "ssl_base".
    const sslOBJ_REF baseObject = StartObject("ssl_base");
    const sslOBJ_REF objObject = StartObject("ssl_obj");
    // This compares compiled script classes, where the lines above compare brand entries; both
    // hierarchies must have the same shape.
    EXPECT_TRUE(objObject.GetClass()->base == baseObject.GetClass());
}

TEST_F(GsclsTest, AClassWithoutAFileHasTheNativesAndNoScript)
{
    Declare("bare_cls", "ssl_obj");
    const sslOBJ_REF object = StartObject("bare_cls");
    ASSERT_FALSE(object.IsNull());
    // The object is named after its own entry, even though it shares the class of "ssl_obj".
    EXPECT_STREQ(object.GetName().CStr(), "bare_cls");
    EXPECT_TRUE(object.HasFunc(dsSTRID("GetUserId")));
    EXPECT_TRUE(object.HasFunc(dsSTRID("GetScriptId")));
    // Its class is the parent's: nothing of its own was built.
    EXPECT_TRUE(object.GetClass() == StartObject("ssl_obj").GetClass());
}

TEST_F(GsclsTest, ClassFilesGiveScriptNamesAndFlagsThatChildrenInherit)
{
    Declare("scripted_cls", "ssl_obj");
    Declare("sub_cls", "scripted_cls");
    Declare("named_cls", "sub_cls");

    const sslOBJ_REF scripted = StartObject("scripted_cls");
    EXPECT_EQ(Call(scripted, "Hello").AsInt(), 1);
    EXPECT_STREQ(scripted.GetName().CStr(), "scripted_cls");
    // "sub_cls" shows this flag below, so the two cannot share one class object although "Hello"
    // reaches both.
    EXPECT_FALSE(scripted.GetClass().GetFlags() & sslCLASS_CRITICAL);

    // "sslName" without "ssl": the name applies, the parent's functions stay.
    const sslOBJ_REF sub = StartObject("sub_cls");
    EXPECT_STREQ(sub.GetName().CStr(), "sub_obj");
    EXPECT_EQ(Call(sub, "Hello").AsInt(), 1);
    EXPECT_TRUE(sub.GetClass().GetFlags() & sslCLASS_CRITICAL);
    // The native must answer for this very instance. "sub_cls" was the latest to start, so its id
    // is the last of the running ids.
    EXPECT_EQ(Call(sub, "GetScriptId").AsInt(), actor->GetRunningIds().Last());

    // A further level overrides the name and inherits the flag.
    const sslOBJ_REF named = StartObject("named_cls");
    EXPECT_STREQ(named.GetName().CStr(), "named_obj");
    EXPECT_TRUE(named.GetClass().GetFlags() & sslCLASS_CRITICAL);
    // The name and the flag are read once more from the description held by the entry, so they
    // must be resolved there as well as on the started object.
    const auto* desc = dynamic_cast<const sslBASE_DESC*>(sslGetGsclsBrand()->FindDesc("named_cls")->prototype.Get());
    ASSERT_NE(desc, nullptr);
    EXPECT_TRUE(desc->IsCritical());
    EXPECT_STREQ(desc->GetSslName().CStr(), "named_obj");
}

TEST_F(GsclsTest, DeclaringFieldsAgainRegistersTheNativesOnce)
{
    // The object itself is not needed. The start comes first because the checks below expect a
    // description whose natives are already registered.
    StartObject("ssl_obj");
    auto* desc = dynamic_cast<sslOBJ_DESC*>(sslGetGsclsBrand()->FindDesc("ssl_obj")->prototype.Get());
    ASSERT_NE(desc, nullptr);
    EXPECT_TRUE(desc->AreNativesRegistered());
    const sslCLASS_REF before = desc->GetClass();
    const int members = before.GetMemberCount();
    // An empty section declares nothing new, so the class must stay the same object. Natives added
    // a second time would show as a higher member count.
    desc->DeclareFields(psSECTION(), "again");
    EXPECT_TRUE(desc->GetClass() == before);
    EXPECT_EQ(desc->GetClass().GetMemberCount(), members);
    // Asking for the registration again counts as success, not as an error.
    EXPECT_TRUE(desc->RegisterNatives("ssl_obj"));
}

}   // namespace
