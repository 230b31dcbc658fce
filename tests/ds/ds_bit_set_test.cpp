#include "engine/ds/ds_bit_set.h"

#include <climits>
#include <initializer_list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_native.h"
#include "engine/ds/ds_types_scalar.h"

namespace {

using SET_REF = dsBIT_SET::REF;

struct ENTRY {
    const char* name;
    bool value;
};

// Registers a template named `name` holding `entries`; the test file keeps
// it alive until exit, as the registry requires.
dsSTRID MakeTpl(const char* name, std::initializer_list<ENTRY> entries)
{
    static std::vector<std::unique_ptr<dsBOOL_SET_TPL>> kept;
    kept.push_back(std::make_unique<dsBOOL_SET_TPL>(dsSTRID(name)));
    for (const ENTRY& e : entries)
        kept.back()->AddEntry(dsSTRID(e.name), e.value);
    dsRegisterNamedSetTpl(kept.back().get());
    return dsSTRID(name);
}

dsDATA Id(const char* text)
{
    dsDATA value;
    value.AssignStrId(dsSTRID(text));
    return value;
}

class BitSetTest : public ::testing::Test {
protected:
    void SetUp() override { dsEnsureBuiltinTypes(); }

    // A value holding a new set (as the handle type's "ref_New" makes it).
    static dsDATA NewSet()
    {
        dsDATA empty;
        dsDATA set;
        dsGetRefBitSetType().CallFunction(dsSTRID("ref_New"), empty.Word(), nullptr, 0, &set);
        return set;
    }

    static dsBIT_SET& Of(const dsDATA& value) { return **static_cast<const SET_REF*>(value.GetConstData()); }

    static std::vector<int> Flags(const dsDATA& value)
    {
        std::vector<int> out;
        for (int i = 0; i < Of(value).GetValueCount(); ++i)
            out.push_back(Of(value).GetByIdx(i) ? 1 : 0);
        return out;
    }

    static bool Call(dsDATA& self, const char* name, std::initializer_list<dsDATA> arguments = {},
                     dsDATA* result = nullptr)
    {
        std::vector<dsDATA> array(arguments);
        return self.GetType()->CallFunction(dsSTRID(name), self.Word(), array.data(), static_cast<int>(array.size()),
                                            result);
    }

    // The answer of a method that has one.
    static dsDATA Answer(dsDATA& self, const char* name, std::initializer_list<dsDATA> arguments = {})
    {
        dsDATA result;
        EXPECT_TRUE(Call(self, name, arguments, &result)) << name;
        return result;
    }
};

TEST_F(BitSetTest, TypeHasNoOperatorRow)
{
    const dsDATA_TYPE& type = dsGetRefBitSetType();
    EXPECT_EQ(dsGetTypeByIndex(dsTYPE_INDEX_REF_BIT_SET), &type);
    EXPECT_EQ(type.GetTypeId(), 0);
    EXPECT_STREQ(type.GetTypeName(), "refBitSet");

    dsDATA set = NewSet();
    ASSERT_EQ(set.GetType(), &type);
    int out = 99;
    EXPECT_FALSE(set.GetInt(out, dsCONV_EXPLICIT));
    EXPECT_EQ(out, 99);
    EXPECT_EQ(Of(set).GetTemplate(), nullptr);
    EXPECT_EQ(Of(set).GetValueCount(), 0);
}

TEST_F(BitSetTest, CreateBindsARegisteredTemplateWithItsDefaults)
{
    MakeTpl("BitSetTest.Door", {{"open", true}, {"locked", false}, {"lit", true}});
    dsDATA set = NewSet();
    EXPECT_FALSE(Answer(set, "Create", {Id("BitSetTest.Door")}).AsBool());
    EXPECT_EQ(Flags(set), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(Answer(set, "GetNumElements").AsInt(), 3);

    EXPECT_TRUE(Answer(set, "Get", {Id("lit")}).AsBool());
    EXPECT_FALSE(Answer(set, "Get", {Id("locked")}).AsBool());
    EXPECT_EQ(Answer(set, "Find", {Id("locked")}).AsInt(), 1);
    EXPECT_EQ(Answer(set, "Find", {Id("missing")}).AsInt(), -1);
    EXPECT_EQ(Answer(set, "GetName", {dsDATA(2)}).AsStrId(), dsSTRID("lit"));

    const dsDATA dword = Answer(set, "GetAsDWORD");
    ASSERT_EQ(dword.GetType(), &dsGetDwordType());
    EXPECT_EQ(*static_cast<const uint32_t*>(dword.GetConstData()), 5u);

    ASSERT_TRUE(Call(set, "Set", {Id("locked"), dsDATA(true)}));
    ASSERT_TRUE(Call(set, "SetByIdx", {dsDATA(0), dsDATA(false)}));
    EXPECT_EQ(Flags(set), (std::vector<int>{0, 1, 1}));
    ASSERT_TRUE(Call(set, "Reset"));
    EXPECT_EQ(Flags(set), (std::vector<int>{1, 0, 1}));
}

TEST_F(BitSetTest, CreateWithAnUnknownNameMakesAnEmptyTemplate)
{
    MakeTpl("BitSetTest.Three", {{"a", true}, {"b", true}, {"c", true}});
    dsDATA set = NewSet();
    ASSERT_FALSE(Answer(set, "Create", {Id("BitSetTest.Three")}).AsBool());

    // The new template is empty; the row stays as it was.
    EXPECT_TRUE(Answer(set, "Create", {Id("BitSetTest.Fresh")}).AsBool());
    EXPECT_EQ(Answer(set, "GetNumElements").AsInt(), 0);
    EXPECT_EQ(Flags(set), (std::vector<int>{1, 1, 1}));
    ASSERT_NE(dsFindNamedSetTpl(dsSTRID("BitSetTest.Fresh")), nullptr);

    // Now registered: another set finds it.
    dsDATA other = NewSet();
    EXPECT_FALSE(Answer(other, "Create", {Id("BitSetTest.Fresh")}).AsBool());
    EXPECT_EQ(Of(other).GetTemplate(), Of(set).GetTemplate());

    // The leftover row does not shift the added entry's index.
    EXPECT_EQ(Answer(set, "AddEntry", {Id("x"), dsDATA(false)}).AsInt(), 0);
    EXPECT_EQ(Flags(set), (std::vector<int>{0}));
}

TEST_F(BitSetTest, AddEntryExtendsTheSharedTemplate)
{
    MakeTpl("BitSetTest.Shared", {{"a", false}, {"b", true}, {"c", false}});
    dsDATA first = NewSet();
    dsDATA second = NewSet();
    ASSERT_FALSE(Answer(first, "Create", {Id("BitSetTest.Shared")}).AsBool());
    ASSERT_FALSE(Answer(second, "Create", {Id("BitSetTest.Shared")}).AsBool());

    EXPECT_EQ(Answer(first, "AddEntry", {Id("x"), dsDATA(true)}).AsInt(), 3);
    EXPECT_TRUE(Answer(first, "Get", {Id("x")}).AsBool());

    // The second set sees the longer template over its shorter row: the
    // missing flag reads false and takes no writes.
    EXPECT_EQ(Answer(second, "GetNumElements").AsInt(), 4);
    EXPECT_EQ(Answer(second, "Find", {Id("x")}).AsInt(), 3);
    ASSERT_TRUE(Call(second, "Set", {Id("x"), dsDATA(true)}));
    ASSERT_TRUE(Call(second, "SetByIdx", {dsDATA(3), dsDATA(true)}));
    EXPECT_FALSE(Answer(second, "Get", {Id("x")}).AsBool());
    ASSERT_TRUE(Call(second, "Reset"));
    EXPECT_EQ(Flags(second), (std::vector<int>{0, 1, 0}));

    // Its own AddEntry first fills the missing flag from its default.
    EXPECT_EQ(Answer(second, "AddEntry", {Id("y"), dsDATA(false)}).AsInt(), 4);
    EXPECT_EQ(Flags(second), (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_TRUE(Answer(second, "Get", {Id("x")}).AsBool());
}

TEST_F(BitSetTest, GetAsDwordPacksTheFirstThirtyTwoFlags)
{
    struct CASE {
        const char* tpl;
        int flags;
        bool every;   // all set, or only the even ones
        uint32_t expected;
    };
    const CASE cases[] = {
        {"BitSetTest.Dword0", 0, true, 0u},
        {"BitSetTest.Dword1", 1, true, 1u},
        {"BitSetTest.Dword32", 32, true, 4294967295u},
        {"BitSetTest.Dword40", 40, true, 4294967295u},
        {"BitSetTest.Dword40Even", 40, false, 0x55555555u},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.tpl);
        dsDATA set = NewSet();
        ASSERT_TRUE(Answer(set, "Create", {Id(c.tpl)}).AsBool());
        for (int i = 0; i < c.flags; ++i)
            ASSERT_EQ(Answer(set, "AddEntry", {Id("f"), dsDATA(c.every || i % 2 == 0)}).AsInt(), i);
        const dsDATA dword = Answer(set, "GetAsDWORD");
        ASSERT_EQ(dword.GetType(), &dsGetDwordType());
        EXPECT_EQ(*static_cast<const uint32_t*>(dword.GetConstData()), c.expected);
    }
}

TEST_F(BitSetTest, NamesAndIndicesWithoutAFlagTouchNothing)
{
    MakeTpl("BitSetTest.Bounds", {{"a", true}, {"b", false}});
    dsDATA set = NewSet();

    // No template yet: everything reads as empty, nothing is written.
    EXPECT_FALSE(Answer(set, "Get", {Id("a")}).AsBool());
    EXPECT_EQ(Answer(set, "Find", {Id("a")}).AsInt(), -1);
    EXPECT_EQ(Answer(set, "GetNumElements").AsInt(), 0);
    EXPECT_FALSE(Answer(set, "GetName", {dsDATA(0)}).AsStrId().IsValid());
    EXPECT_EQ(Answer(set, "AddEntry", {Id("a"), dsDATA(true)}).AsInt(), -1);
    ASSERT_TRUE(Call(set, "Set", {Id("a"), dsDATA(true)}));
    ASSERT_TRUE(Call(set, "Reset"));
    EXPECT_EQ(Answer(set, "GetAsDWORD").AsInt(), 0);
    EXPECT_EQ(Of(set).GetValueCount(), 0);

    ASSERT_FALSE(Answer(set, "Create", {Id("BitSetTest.Bounds")}).AsBool());
    for (const int index : {-1, 2, 1000, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(Call(set, "SetByIdx", {dsDATA(index), dsDATA(true)}));
        EXPECT_FALSE(Answer(set, "GetByIdx", {dsDATA(index)}).AsBool());
        EXPECT_FALSE(Answer(set, "GetName", {dsDATA(index)}).AsStrId().IsValid());
    }
    ASSERT_TRUE(Call(set, "Set", {Id("missing"), dsDATA(true)}));
    EXPECT_FALSE(Answer(set, "Get", {Id("missing")}).AsBool());
    EXPECT_EQ(Flags(set), (std::vector<int>{1, 0}));
}

TEST_F(BitSetTest, ReadOnlyHandleAllowsOnlyConstMethods)
{
    MakeTpl("BitSetTest.ReadOnly", {{"a", true}});
    dsBIT_SET bits;
    ASSERT_FALSE(bits.Create(dsSTRID("BitSetTest.ReadOnly")));
    const SET_REF handle = SET_REF::Wrap(&bits, dsREF_READ_ONLY);
    dsDATA set;
    set.AssignTyped(&dsGetRefBitSetType(), &handle);
    dsDATA result;

    for (const char* name : {"Get", "GetByIdx", "GetNumElements", "GetName"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Call(set, name, {dsDATA(0)}, &result));
    }
    EXPECT_FALSE(Call(set, "SetByIdx", {dsDATA(0), dsDATA(false)}));
    EXPECT_FALSE(Call(set, "Reset"));
    EXPECT_FALSE(Call(set, "Find", {Id("a")}, &result));
    EXPECT_TRUE(bits.GetByIdx(0));
}

TEST_F(BitSetTest, TooFewArgumentsChangeNothing)
{
    MakeTpl("BitSetTest.Few", {{"a", true}});
    struct CASE {
        const char* method;
        int given;
        const char* text;
    };
    const CASE cases[] = {
        {"Set", 1, "Not enough arguments, 2 expected"},      {"Get", 0, "Not enough arguments, 1 expected"},
        {"SetByIdx", 1, "Not enough arguments, 2 expected"}, {"GetByIdx", 0, "Not enough arguments, 1 expected"},
        {"GetName", 0, "Not enough arguments, 1 expected"},  {"Find", 0, "Not enough arguments, 1 expected"},
        {"AddEntry", 1, "Not enough arguments, 2 expected"}, {"Create", 0, "Not enough arguments, 1 expected"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.method);
        dsDATA set = NewSet();
        ASSERT_FALSE(Answer(set, "Create", {Id("BitSetTest.Few")}).AsBool());
        dsDATA arguments[1] = {dsDATA(0)};
        dsDATA result(42);
        ds_data_call::ClearLastDiagnostic();
        EXPECT_TRUE(set.GetType()->CallFunction(dsSTRID(c.method), set.Word(), arguments, c.given, &result));
        EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), c.text);
        EXPECT_EQ(result.AsInt(), 42);
        EXPECT_EQ(Flags(set), (std::vector<int>{1}));
    }
}

}   // namespace
