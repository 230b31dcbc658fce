// The script start-up: the type names, the registry and the actor.
#include "tests/scripts/script_side_test_support.h"

#include "engine/ds/ds_bit_set.h"
#include "engine/ds/ds_func_ptr.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/input/gsi_context.h"
#include "engine/net/net_recipient_list.h"

using namespace script_side_test;

namespace {

// Checks that the start-up binds script type names to their engine types, and that the whole
// system can be taken down and brought up again within one process. The tests work on the system
// and actor supplied by the base fixture; the last one replaces that actor itself.
class InitTest : public ScriptSideTest {};

TEST_F(InitTest, TheSevenTypeNamesResolveAndKeepTheirFirstType)
{
    // The last two names share one type, so several names may lead to the same type object.
    const struct {
        const char* name;
        const dsDATA_TYPE* type;
    } names[] = {
        {"params", &dsGetRefParamListType()},
        {"m3dV", &dsGetM3dVRefType()},
        {"vector", &dsGetRefVectorType()},
        {"refFUNC_PTR", &dsGetRefFuncPtrType()},
        {"refGSI_CONTEXT", &gsiGetRefContextType()},
        {"BIT_SET", &dsGetRefBitSetType()},
        {"RECIPIENT_LIST", &net::GetRefRecipientListType()},
        {"refRecipientList", &net::GetRefRecipientListType()},
    };
    for (const auto& entry : names) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(system->FindType(entry.name), entry.type);
        // A taken name refuses another type: the call returns false, leaves status code 4, and the
        // lookup afterwards still gives the first type.
        EXPECT_FALSE(system->RegisterType(dsSTRID(entry.name), &dsGetIntType()));
        EXPECT_EQ(system->GetLastStatus().code, 4);
        EXPECT_EQ(system->FindType(entry.name), entry.type);
    }
}

TEST_F(InitTest, TheStandInTypesMakeValues)
{
    dsDATA context;
    const gsiCONTEXT::REF handle = gsiCONTEXT::REF::Create();
    context.AssignTyped(&gsiGetRefContextType(), &handle);
    // The quotation marks are part of the type name, hence the escaped ones in the expected text.
    EXPECT_STREQ(context.GetType()->GetTypeName(), "\"refGSI_CONTEXT\"");
    EXPECT_GE(gsiGetRefContextType().GetTypeIndex(), dsTYPE_INDEX_FIRST_FREE);
    EXPECT_GE(net::GetRefRecipientListType().GetTypeIndex(), dsTYPE_INDEX_FIRST_FREE);
    // Values are told apart by type index, so two types with one index would be mistaken for each
    // other.
    EXPECT_NE(gsiGetRefContextType().GetTypeIndex(), net::GetRefRecipientListType().GetTypeIndex());
}

TEST_F(InitTest, ShutDownAndStartAgain)
{
    sslSYS_ACTOR* first = actor;
    ShutDown();
    // The shut-down only marks the actor dead. The object exists until the purge, so this flag has
    // to be read before it.
    EXPECT_TRUE(first->GetFlags() & iaFLAG_DEAD);
    iaMANAGER::Get().Purge();
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 0);
    EXPECT_EQ(BRAND_LIST::Instance()->FindBrand("gscls"), nullptr);

    ASSERT_TRUE(sslInitScriptSystem());
    // The fixture's state is brought in line by hand: the system is up again, and the old actor
    // pointer leads to a purged object.
    shutDown = false;
    actor = sslGetSysActor();
    ASSERT_NE(actor, nullptr);
    // Id 0 and a single managed object show that nothing is left over from the first run.
    EXPECT_EQ(actor->StartScript(dsSTRING("ssl_obj"), nullptr), 0);
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 1);
}

}   // namespace
