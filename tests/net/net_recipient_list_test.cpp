/*
 * Drives recipient lists, 64-bit masks with one bit per client, mostly through the methods scripts
 * use. A test wraps a list in a script value, calls methods by name and then looks at the list
 * itself, so a call's success and its effect are checked apart. The access mode of the handle
 * decides which methods are accepted. The last test goes the whole way, from script text to a
 * running function.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/net/net_recipient_list.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

using LIST = net::RECIPIENT_LIST;
using REF_TYPE = ds_data::dsDATA_TYPE_IMPL<LIST::REF>;

// A "refRecipientList" value holding a handle of the given mode over list.
dsDATA RefValue(LIST* list, int mode)
{
    (void)net::GetRefRecipientListType();
    // The value refers to the caller's list instead of copying it, so a test sees changes in its
    // own variable, which has to outlive the value.
    return REF_TYPE::MakeValue(LIST::REF::Wrap(list, mode));
}

// Calls a method through the value's type, as the script evaluator does.
bool Call(dsDATA& ref, const char* name, dsDATA* arguments = nullptr, int count = 0, dsDATA* result = nullptr)
{
    // False means an unknown method or one the handle's mode refuses. True does not promise a
    // change: a missing argument or an index outside the list also returns true.
    return ref.GetType()->CallFunction(dsSTRID(name), ref.Word(), arguments, count, result);
}

TEST(NetRecipientList, IndexesAddressTheirClientAndOthersNothing)
{
    LIST list;
    dsDATA ref = RefValue(&list, dsREF_BORROWED);
    dsDATA forty(40);
    ASSERT_TRUE(Call(ref, "SetIdx", &forty, 1));
    dsDATA result;
    ASSERT_TRUE(Call(ref, "GetVal", nullptr, 0, &result));
    EXPECT_EQ(result.AsInt(), 0);   // client 40 lives in the high word
    ASSERT_TRUE(Call(ref, "Is", &forty, 1, &result));
    EXPECT_TRUE(result.AsBool());
    EXPECT_EQ(list.GetMask(), uint64_t(1) << 40);

    // Clients run from 0 to 63. 64 is just past the end, and -1 has the low byte 255. 300 has the
    // low byte 44, so by the rule tested below it is set and then reset. The mask is compared
    // after both calls.
    for (const int outside : {64, -1, 300}) {
        SCOPED_TRACE(outside);
        dsDATA index(outside);
        EXPECT_TRUE(Call(ref, "SetIdx", &index, 1));
        EXPECT_TRUE(Call(ref, "ResetIdx", &index, 1));
        EXPECT_EQ(list.GetMask(), uint64_t(1) << 40);
        ASSERT_TRUE(Call(ref, "Is", &index, 1, &result));
        EXPECT_FALSE(result.AsBool());
    }
    // 256 + 3 addresses client 3: the index's low byte counts.
    dsDATA wrapped(259);
    EXPECT_TRUE(Call(ref, "SetIdx", &wrapped, 1));
    ASSERT_TRUE(Call(ref, "GetVal", nullptr, 0, &result));
    // GetVal gives the low 32 bits only: client 3 shows as 8, while client 40 is still set but not
    // visible.
    EXPECT_EQ(result.AsInt(), 8);
    // No argument: nothing changes.
    EXPECT_TRUE(Call(ref, "ResetIdx"));
    EXPECT_TRUE(list.Is(3));
    EXPECT_TRUE(Call(ref, "Clear"));
    ASSERT_TRUE(Call(ref, "IsEmpty", nullptr, 0, &result));
    EXPECT_TRUE(result.AsBool());
}

TEST(NetRecipientList, ListsCombineEvenWithThemselves)
{
    // Clients 0, 1, 32 and 34. Adding the list to itself must leave them as they are.
    LIST list(0x0000000500000003ull);
    dsDATA ref = RefValue(&list, dsREF_BORROWED);
    dsDATA self = ref;
    ASSERT_TRUE(Call(ref, "SetList", &self, 1));
    EXPECT_EQ(list.GetMask(), 0x0000000500000003ull);
    LIST other(0x0000000100000001ull);
    dsDATA otherRef = RefValue(&other, dsREF_BORROWED);
    // Takes out clients 0 and 32, so 1 and 34 remain: 0x0000000400000002.
    ASSERT_TRUE(Call(ref, "ResetList", &otherRef, 1));
    EXPECT_EQ(list.GetMask(), 0x0000000400000002ull);
    // A plain number is accepted as an argument but ignored; it is not read as the mask 7.
    dsDATA notAList(7);
    ASSERT_TRUE(Call(ref, "SetList", &notAList, 1));
    EXPECT_EQ(list.GetMask(), 0x0000000400000002ull);
    // Source and target are the same list here, and every client has to go.
    ASSERT_TRUE(Call(ref, "ResetList", &self, 1));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(NetRecipientList, AReadOnlyReferenceRefusesTheWriters)
{
    LIST list(0x10);
    dsDATA ref = RefValue(&list, dsREF_READ_ONLY);
    dsDATA result;
    EXPECT_TRUE(Call(ref, "IsEmpty", nullptr, 0, &result));
    EXPECT_FALSE(result.AsBool());
    dsDATA four(4);
    EXPECT_TRUE(Call(ref, "Is", &four, 1, &result));
    EXPECT_TRUE(result.AsBool());
    EXPECT_FALSE(Call(ref, "Clear"));
    // GetVal is refused together with the writers, although IsEmpty and Is work through the same
    // handle.
    EXPECT_FALSE(Call(ref, "GetVal", nullptr, 0, &result));
    EXPECT_FALSE(Call(ref, "SetIdx", &four, 1));
    EXPECT_EQ(list.GetMask(), 0x10u);
    // An unknown method also returns false, so the HasFunction checks below are what tell a
    // refused method from a missing one.
    EXPECT_FALSE(Call(ref, "NoSuchMethod"));
    EXPECT_FALSE(ref.GetType()->HasProperty(dsSTRID("low")));
    for (const char* name : {"ref_New", "SetIdx", "Is", "GetVal", "SetList", "ResetList", "IsEmpty", "Clear"})
        EXPECT_TRUE(ref.GetType()->HasFunction(dsSTRID(name))) << name;
}

TEST(NetRecipientList, RefNewGivesANewEmptyList)
{
    LIST list(0xFF);
    dsDATA ref = RefValue(&list, dsREF_BORROWED);
    dsDATA fresh;
    ASSERT_TRUE(Call(ref, "ref_New", nullptr, 0, &fresh));
    LIST* made = REF_TYPE::ObjectOf(fresh);
    ASSERT_NE(made, nullptr);
    // The new list is a separate object and takes nothing over from the one it was called through,
    // which holds clients 0 to 7.
    EXPECT_NE(made, &list);
    EXPECT_TRUE(made->IsEmpty());
}

TEST(NetRecipientList, TheValueTypeIsOpaque)
{
    const dsDATA_TYPE& type = net::GetRecipientListType();
    EXPECT_STREQ(type.GetTypeName(), "RECIPIENT_LIST");
    EXPECT_STREQ(net::GetRefRecipientListType().GetTypeName(), "refRecipientList");
    EXPECT_NE(type.GetTypeIndex(), net::GetRefRecipientListType().GetTypeIndex());
    dsDATA a;
    const LIST clients(0x0000000200000001ull);
    a.AssignTyped(&type, &clients);
    dsDATA b = a;
    // Compares the contents directly, because Compare answers -1 even for a value and its copy.
    EXPECT_EQ(*static_cast<const LIST*>(b.GetConstData()), clients);
    dsSTRING text;
    type.ToText(text, a.Word());
    EXPECT_STREQ(text.CStr(), "undef");
    EXPECT_EQ(a.Compare(b), -1);
    int asInt = 0;
    // Even an explicit conversion to a number is refused; the mask is reached through methods
    // instead.
    EXPECT_FALSE(a.GetInt(asInt, dsCONV_EXPLICIT));
}

TEST(NetRecipientList, AScriptCallsTheMethodsThroughRefRecipientList)
{
    sslSystem system;
    system.Init();
    // The script names this type in its variables, so it is registered before the text is parsed.
    ASSERT_TRUE(system.RegisterType(dsSTRID("refRecipientList"), &net::GetRefRecipientListType()));
    // In r, 40 and 2 are set, 64 has no effect, 5 comes from the other list and 2 is taken out
    // again. That leaves 40 and 5, and GetVal returns the low word, 1 << 5 = 32; -1 would mean
    // that the condition failed.
    const char* text = "func Run : int\n"
                       "  var r : refRecipientList\n"
                       "  r := r.ref_New()\n"
                       "  r.SetIdx(40)\n"
                       "  r.SetIdx(2)\n"
                       "  r.SetIdx(64)\n"
                       "  var other : refRecipientList\n"
                       "  other := other.ref_New()\n"
                       "  other.SetIdx(5)\n"
                       "  r.SetList(other)\n"
                       "  r.ResetIdx(2)\n"
                       "  if r.Is(40) and not r.IsEmpty()\n"
                       "    return r.GetVal()\n"
                       "  end\n"
                       "  return -1\n"
                       "end\n";
    {
        const sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
        ASSERT_EQ(cls.ParseScript(text, nullptr).code, 0);
        sslOBJ_REF object = system.CreateObject(cls, "recipients", nullptr);
        dsDATA result;
        ASSERT_EQ(object.CallFuncByName(dsSTRID("Run"), nullptr, 0, &result).code, 0);
        EXPECT_EQ(result.AsInt(), 1 << 5);
        // The object is removed, and the block then ends the class, object and result handles,
        // before Term shuts the system down.
        system.RemoveObject(object);
    }
    system.Term();
}

}   // namespace
