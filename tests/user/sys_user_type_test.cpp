/*
 * Checks how a dsDATA value carries a reference to a user. The value and the handles taken out of
 * it share one counted holder, so the tests follow the reference count and the deletion count of a
 * user type made for them. sysDataFromUser puts a user into a new value, sysStoreUser into an
 * existing one, and sysDataToUser takes it out again. The type itself stays opaque: the names
 * tried find no function or property, values do not compare or convert, and a bit stream gets
 * nothing.
 */
#include "engine/user/sys_user.h"

#include <gtest/gtest.h>

#include "engine/ds/ds_bit_stream.h"
#include "tests/support/data_runtime.h"

namespace {

// A user that counts its deletions.
class COUNTED_USER final : public sysUSER {
public:
    ~COUNTED_USER() override { ++deleted; }
    // Tells this user from a plain sysUSER, whose IsActive answers false.
    bool IsActive() const override { return true; }
    static inline int deleted = 0;
};

class SysUserTypeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_user"));
        // The counter is static and would carry deletions over from an earlier test.
        COUNTED_USER::deleted = 0;
    }
    static const dsDATA_TYPE& Type() { return sysGetRefUserType(); }
    // The returned handle is a reference of its own: while it lives it adds one to the count.
    static sysUSER::REF Held(const dsDATA& value)
    {
        sysUSER::REF out;
        EXPECT_TRUE(sysDataToUser(value, out));
        return out;
    }
};

TEST_F(SysUserTypeTest, TheTypeNamesItselfAndHasNoMembersComparisonOrText)
{
    EXPECT_STREQ(Type().GetTypeName(), "refSYS_USER");
    EXPECT_EQ(Type().GetTypeId(), 0);
    EXPECT_GE(Type().GetTypeIndex(), dsTYPE_INDEX_FIRST_FREE);
    EXPECT_EQ(dsGetTypeByIndex(Type().GetTypeIndex()), &Type());
    dsDATA value;
    value.Reset(&Type());
    for (const char* name : {"ref_New", "IsActive", "GetName", ""}) {
        EXPECT_FALSE(Type().HasFunction(dsSTRID(name))) << name;
        EXPECT_FALSE(Type().HasProperty(dsSTRID(name))) << name;
        dsDATA result;
        EXPECT_FALSE(Type().CallFunction(dsSTRID(name), value.Word(), nullptr, 0, &result)) << name;
        EXPECT_TRUE(result.IsEmpty()) << name;
        EXPECT_FALSE(Type().GetProperty(dsSTRID(name), value.Word(), &result)) << name;
        EXPECT_FALSE(Type().SetProperty(dsSTRID(name), value.Word(), &result)) << name;
    }
    // Two values that share one holder still do not compare.
    const dsDATA copy = value;
    EXPECT_EQ(value.Compare(copy), -1);
    EXPECT_EQ(Type().Compare(value.Word(), copy.Word(), &Type()), -1);
    dsSTRING text;
    Type().ToText(text, value.Word());
    EXPECT_STREQ(text.CStr(), "undef");
    // No conversion to any other type.
    dsDATA converted = value;
    EXPECT_FALSE(converted.ConvertTo(dsDATA(1).GetType(), 2));
    EXPECT_FALSE(converted.ConvertTo(dsDATA::FromString(dsSTRING("x")).GetType(), 2));
    // A failed conversion must leave the value as it was.
    EXPECT_EQ(converted.GetType(), &Type());
}

TEST_F(SysUserTypeTest, ADefaultValueHoldsANewPlainUser)
{
    dsDATA value;
    value.Reset(&Type());
    const sysUSER::REF user = Held(value);
    ASSERT_TRUE(user.Get());
    // One reference in value and one in the handle.
    EXPECT_EQ(user.GetRefCount(), 2);
    EXPECT_EQ(user.GetMode(), dsREF_OWNED);
    const sysUSER& plain = *user;
    EXPECT_FALSE(plain.IsActive() || plain.IsSignedIn() || plain.IsOnline() || plain.IsMultiplayerAllowed() ||
                 plain.IsCommunicationsAllowed() || plain.IsViewScoreboardAllowed() || plain.IsGuest());
    EXPECT_TRUE(plain.GetName().IsEmpty());
    EXPECT_TRUE(plain.GetIdentifyString().IsEmpty());
    EXPECT_TRUE(plain.GetUIString().IsEmpty());
}

TEST_F(SysUserTypeTest, CopiesShareOneHolderAndTheLastReleaseDeletesTheUserOnce)
{
    {
        // The wrapped handle is a temporary, gone at the end of the statement, so first then holds
        // the only reference.
        const dsDATA first = sysDataFromUser(sysUSER::REF::Wrap(new COUNTED_USER, dsREF_OWNED));
        dsDATA second = first;
        EXPECT_EQ(Held(first).GetRefCount(), 3);   // two values and the handle taken out
        EXPECT_TRUE(Held(second).SharesWith(Held(first)));
        second.Clear();
        EXPECT_EQ(COUNTED_USER::deleted, 0);
    }
    EXPECT_EQ(COUNTED_USER::deleted, 1);

    // Not owned: the last release frees only the holder.
    COUNTED_USER kept;
    {
        const dsDATA first = sysDataFromUser(sysUSER::REF::Wrap(&kept, dsREF_BORROWED));
        const dsDATA second = first;
        EXPECT_TRUE(Held(second)->IsActive());
    }
    // kept lives on the stack, so the holder must not delete it. Its own destructor runs after
    // this check, which is why the count is still 1.
    EXPECT_EQ(COUNTED_USER::deleted, 1);
}

TEST_F(SysUserTypeTest, StoringAUserReference)
{
    const sysUSER::REF user = sysUSER::REF::Wrap(new COUNTED_USER, dsREF_OWNED);
    // Into the value that holds it already: nothing changes.
    dsDATA value = sysDataFromUser(user);
    EXPECT_EQ(user.GetRefCount(), 2);
    EXPECT_TRUE(sysStoreUser(value, user));
    EXPECT_EQ(user.GetRefCount(), 2);
    dsDATA same = value;
    // The two values share a holder already, so this assignment must neither leak nor drop a
    // reference: user, value and same make 3.
    same = value;
    EXPECT_EQ(user.GetRefCount(), 3);

    // Into an int: the int stays. Into an empty value: a reference.
    dsDATA number(7);
    EXPECT_FALSE(sysStoreUser(number, user));
    EXPECT_EQ(number.AsInt(), 7);
    dsDATA empty;
    EXPECT_TRUE(sysStoreUser(empty, user));
    EXPECT_EQ(empty.GetType(), &Type());
    // user, value, same and empty; the refused store into number added none.
    EXPECT_EQ(user.GetRefCount(), 4);
    // Into another user's value: it lets go of the old holder.
    dsDATA other;
    other.Reset(&Type());
    EXPECT_TRUE(sysStoreUser(other, user));
    EXPECT_TRUE(Held(other).SharesWith(user));
    // The user that other let go was a plain one, so zero here shows that the counted user was not
    // released too often.
    EXPECT_EQ(COUNTED_USER::deleted, 0);
}

TEST_F(SysUserTypeTest, TakingAUserOutOfAnotherValueFails)
{
    const sysUSER::REF before = sysUSER::REF::Create();
    for (const dsDATA& value : {dsDATA(), dsDATA::FromString(dsSTRING("user")), dsDATA(3)}) {
        // out starts with a user so that a failed call can be seen to leave it alone.
        sysUSER::REF out = before;
        EXPECT_FALSE(sysDataToUser(value, out));
        EXPECT_TRUE(out.SharesWith(before));
    }
    EXPECT_TRUE(sysDataFromUser(sysUSER::REF()).IsEmpty());
}

TEST_F(SysUserTypeTest, ABitStreamCarriesNothing)
{
    const sysUSER::REF user = sysUSER::REF::Wrap(new COUNTED_USER, dsREF_OWNED);
    const dsDATA written = sysDataFromUser(user);
    ds::BIT_STREAM writer(16);
    Type().WriteBits(written.Word(), &writer, nullptr);
    EXPECT_EQ(writer.GetBitPos(), 0u);

    // Real bits are on offer, so a position still at 0 shows that none were read, not that none
    // were there.
    const uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ds::BIT_STREAM reader(bytes, sizeof bytes);
    // An empty value becomes a new plain user; the one written is not
    // restored.
    dsDATA read;
    read.ReadTyped(&Type(), &reader, nullptr);
    ASSERT_EQ(read.GetType(), &Type());
    EXPECT_FALSE(Held(read).SharesWith(user));
    EXPECT_FALSE(Held(read)->IsActive());
    EXPECT_EQ(reader.GetBitPos(), 0u);
    // A value of the type keeps its holder.
    dsDATA kept = written;
    kept.ReadTyped(&Type(), &reader, nullptr);
    EXPECT_TRUE(Held(kept).SharesWith(user));
}

}   // namespace
