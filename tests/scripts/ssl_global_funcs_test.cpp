/*
 * Runs the global functions that scripts can call and compares their results with tables of cases.
 * Calls mostly go by name through the fixture's Call, which fails the test on a non-zero status,
 * so argument conversion and member lookup are covered along with the function itself. The random
 * generators, the frame's mode words, the player list and the event manager are global state that
 * outlives a single call. Tests therefore seed or set what they depend on, and undo subscriptions
 * and environment changes that could reach later tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/scripts/ssl_func_ptr.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_system.h"
#include "tests/scripts/scripts_test_support.h"

using namespace scripts_test;

namespace {

// The order is part of the check: each name must have a higher member index than the one before
// it. A new function belongs here at the position where it is registered.
const char* const kGlobalNames[] = {
    "Log",
    "LogErr",
    "LogScreenPrint",
    "LogScreenClear",
    "bLog",
    "bLogClient",
    "IsVoid",
    "IsValid",
    "IsType",
    "FindObject",
    "HasObject",
    "RndInt",
    "RndIntMax",
    "RndIntRange",
    "RndFloat",
    "RndFloatMax",
    "RndFloatRange",
    "IntFloat",
    "FracFloat",
    "AbsInt",
    "AbsFloat",
    "Cos",
    "Sin",
    "Fire",
    "GetState",
    "SetState",
    "GetDbgVar",
    "SetDbgVar",
    "DebugBreak",
    "StrongAssert",
    "gsMsgGetMode",
    "gsMsgIsMode",
    "gsMsgSetMode",
    "gsMsgResetMode",
    "gsGetPlayerCount",
    "gsGetPlayer",
    "CreateFuncPtr",
    "GetLinkStatus",
    "fnmGetName",
    "AdjustColor",
    "PS2Params",
    "PS2Vector",
    "StrReplaceCharsWith",
    "STRONG_ASSERT",
};

// The value a generator step yields: the new state's bits 16..30.
int NextInt15(uint32_t& state)
{
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From seed 12345 the
    // new state is 2644521496; shifted right by 16 that is 40352, and masking to 15 bits gives
    // 7584. The state is updated in place, so successive calls follow successive draws.
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff);
}

}   // namespace

// --- registration --------------------------------------------------------------------------

TEST_F(GlobalsTest, EveryFunctionIsAMemberOfTheGlobalClassInTableOrder)
{
    const sslOBJ_REF global = system.GetGlobalObject();
    const sslCLASS_REF cls = global.GetClass();
    int previous = -1;
    for (const char* name : kGlobalNames) {
        const int index = cls.FindMember(dsSTRID(name));
        // ASSERT stops at a missing name, because the checks below would use the index -1.
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(cls.GetMemberKind(index), MK_CB_FUNC) << name;
        EXPECT_GT(index, previous) << name;
        // Each signature, read at the first look, compiles.
        EXPECT_NE(cls->GetFuncDesc(index), nullptr) << name;
        previous = index;
    }
    EXPECT_EQ(cls.GetParamCount(cls.FindMember(dsSTRID("bLogClient"))), 7);
    EXPECT_EQ(cls.GetParamCount(cls.FindMember(dsSTRID("STRONG_ASSERT"))), 2);
    EXPECT_TRUE(global.GetFlags() & sslOBJ_ACCEPTS_DELAYED);
}

// SetUp has already registered the table in this system, so a second run finds the first name
// taken.
TEST_F(GlobalsTest, RegisteringTwiceFailsAtTheFirstTakenName) { EXPECT_FALSE(sslRegisterGlobalFunctions(system)); }

// The object's class defines no AbsInt, so the call inside `f` has to be resolved through the
// global object.
TEST_F(GlobalsTest, ScriptsOfAnyClassReachTheGlobalFunctions)
{
    const sslOBJ_REF object = MakeObject("func f : int\n  return AbsInt(0 - 7)\nend\n", "reacher");
    dsDATA result;
    ASSERT_EQ(object.CallFuncByName(dsSTRID("f"), nullptr, 0, &result).code, 0);
    EXPECT_EQ(result.AsInt(), 7);
}

// --- value tests and lookup -----------------------------------------------------------------

TEST_F(GlobalsTest, IsVoidAndIsValidOverValueKinds)
{
    const sslOBJ_REF live = MakeObject("", "live");
    const sslOBJ_REF dead = MakeObject("", "dead");
    // The local handle still refers to the removed object, which gives the case that is neither
    // void nor valid. The two functions are therefore not opposites: a script that tests only
    // IsVoid would take a dead object for a usable one.
    system.RemoveObject(dead);
    dsDATA nullType;
    nullType.Reset(&dsGetNullType());

    struct CASE {
        const char* what;
        dsDATA value;
        bool isVoid;
        bool isValid;
    };
    const CASE cases[] = {
        {"empty", dsDATA(), true, false},
        {"null type", nullType, true, false},
        {"null object", sslOBJ_REF().ToData(), true, false},
        {"live object", live.ToData(), false, true},
        {"dead object", dead.ToData(), false, false},
        {"int 0", Int(0), false, true},
        {"empty string", Str(""), false, true},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Call("IsVoid", {c.value}).AsBool(), c.isVoid) << c.what;
        EXPECT_EQ(Call("IsValid", {c.value}).AsBool(), c.isValid) << c.what;
    }
}

// An unknown type name gives false and no error status, and an empty value matches "void". The
// function pointer case has an int as its target, which shows that only the type of the value
// counts, not whether the pointer could be called.
TEST_F(GlobalsTest, IsTypeComparesWithTheTypeRegisteredUnderTheName)
{
    const sslOBJ_REF live = MakeObject("", "live");
    struct CASE {
        dsDATA value;
        const char* name;
        bool expected;
    };
    const CASE cases[] = {
        {Int(1), "int", true},
        {Int(1), "float", false},
        {Str("s"), "string", true},
        {live.ToData(), "object", true},
        {sslMakeFuncPtr(Int(1), "x"), "refFUNC_PTR", true},
        {Int(1), "no such type", false},
        {dsDATA(), "void", true},
        {dsDATA(), "int", false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Call("IsType", {c.value, Str(c.name)}).AsBool(), c.expected) << c.name;
}

TEST_F(GlobalsTest, FindObjectAndHasObjectSeeLiveNamedObjects)
{
    const sslOBJ_REF named = MakeObject("", "target");
    const dsDATA found = Call("FindObject", {Str("target")});
    ASSERT_EQ(found.GetType(), &dsGetSslObjectType());
    EXPECT_TRUE(found.ToSslRef() == named);
    EXPECT_TRUE(Call("HasObject", {Str("target")}).AsBool());

    const dsDATA missing = Call("FindObject", {Str("nobody")});
    // A failed search still returns a value of the object type, holding a null reference, and not
    // an empty value.
    EXPECT_EQ(missing.GetType(), &dsGetSslObjectType());
    EXPECT_TRUE(missing.ToSslRef().IsNull());
    EXPECT_FALSE(Call("HasObject", {Str("nobody")}).AsBool());

    // After removal the name is no longer found, although `named` still holds a reference to the
    // object.
    system.RemoveObject(named);
    EXPECT_FALSE(Call("HasObject", {Str("target")}).AsBool());
}

// --- random numbers -------------------------------------------------------------------------

TEST_F(GlobalsTest, IntegerDrawsFollowTheGeneratorFromAFixedSeed)
{
    // The expected values come from a local copy of the generator started at the same seed. Both
    // sides must draw equally often and in the same order, or every later comparison is off.
    sslSeedRandom(12345);
    uint32_t state = 12345;
    EXPECT_EQ(Call("RndInt").AsInt(), NextInt15(state));

    // RndIntMax: min(n, v * (n + 1) / 32767).
    const int v = NextInt15(state);
    // The second draw is 19164, so 191640 / 32767 gives 5. The minimum matters for the top draw:
    // 32767 * 10 / 32767 is 10, one above the limit of 9.
    EXPECT_EQ(Call("RndIntMax", {Int(9)}).AsInt(), std::min(9, v * 10 / 32767));
    // RndIntRange: a + v * (b - a + 1) / 32767.
    const int w = NextInt15(state);
    // The third draw is 25795: 25795 * 11 / 32767 is 8, and -5 + 8 gives 3.
    EXPECT_EQ(Call("RndIntRange", {Int(-5), Int(5)}).AsInt(), -5 + w * 11 / 32767);

    // The float draws use their own generator.
    Call("RndFloat");
    // The integer state has not moved since the last integer draw, so float draws cannot shift a
    // sequence of integers.
    EXPECT_EQ(sslGetIntRandom().state, state);
}

TEST_F(GlobalsTest, DrawsStayInTheirRanges)
{
    // A fixed seed makes the 300 rounds repeatable, so a failure shows up again on the next run.
    sslSeedRandom(7);
    for (int i = 0; i < 300; ++i) {
        const int index = Call("RndIntMax", {Int(3)}).AsInt();
        EXPECT_TRUE(index >= 0 && index <= 3) << index;
        const int inRange = Call("RndIntRange", {Int(10), Int(12)}).AsInt();
        EXPECT_TRUE(inRange >= 10 && inRange <= 12) << inRange;
        const int wide = Call("RndIntRange", {Int(INT_MIN), Int(INT_MAX)}).AsInt();
        (void)wide;   // any int; the point is no overflow in the computation
        const float unit = Call("RndFloat").AsFloat();
        EXPECT_TRUE(unit >= 0.0f && unit <= 1.0f) << unit;
        const float scaled = Call("RndFloatMax", {Float(4.0f)}).AsFloat();
        EXPECT_TRUE(scaled >= 0.0f && scaled <= 4.0f) << scaled;
        const float ranged = Call("RndFloatRange", {Float(-2.0f), Float(-1.0f)}).AsFloat();
        EXPECT_TRUE(ranged >= -2.0f && ranged <= -1.0f) << ranged;
    }
    // Ranges with a single value must give that value whatever is drawn.
    EXPECT_EQ(Call("RndIntMax", {Int(0)}).AsInt(), 0);
    EXPECT_EQ(Call("RndIntRange", {Int(4), Int(4)}).AsInt(), 4);
}

// The whole text has to be a number that fits 32 bits: decimal and 0x forms are taken, while
// trailing letters, an empty text, a minus sign and 4294967296 (2^32) are refused.
TEST_F(GlobalsTest, TheSeedSettingFixesBothGeneratorsAtRegistration)
{
    struct CASE {
        const char* text;
        bool applies;
        uint32_t seed;
    };
    const CASE cases[] = {
        {"4242", true, 4242u}, {"0x10", true, 16u}, {"4294967295", true, 4294967295u}, {"12x", false, 0},
        {"", false, 0},        {"-3", false, 0},    {"4294967296", false, 0},
    };
    for (const CASE& c : cases) {
        // 99 marks "not seeded": if the text is refused, both generators must still hold it after
        // the registration.
        sslSeedRandom(99);
        // The variable has to be set before the registration, which is when it is read.
        setenv(sslRANDOM_SEED_ENV, c.text, 1);
        // A fresh system is needed for each case, because the fixture's system already has these
        // names and would refuse them.
        sslSystem other;
        other.Init();
        EXPECT_TRUE(sslRegisterGlobalFunctions(other));
        other.Term();
        const uint32_t expected = c.applies ? c.seed : 99u;
        EXPECT_EQ(sslGetIntRandom().state, expected) << c.text;
        EXPECT_EQ(sslGetFloatRandom().state, expected) << c.text;
    }
    // The environment belongs to the whole process; left set, the variable would reseed the
    // generators in the SetUp of later tests.
    unsetenv(sslRANDOM_SEED_ENV);
}

// --- small math ---------------------------------------------------------------------------

TEST_F(GlobalsTest, FloatAndIntMath)
{
    struct CASE {
        const char* name;
        dsDATA argument;
        float expected;
    };
    const CASE cases[] = {
        {"IntFloat", Float(-1.75f), -1.0f}, {"FracFloat", Float(-1.75f), -0.75f}, {"IntFloat", Float(2.5f), 2.0f},
        {"FracFloat", Float(2.5f), 0.5f},   {"AbsFloat", Float(-3.5f), 3.5f},     {"AbsFloat", Float(3.5f), 3.5f},
        {"Cos", Float(0.0f), 1.0f},         {"Sin", Float(0.0f), 0.0f},           {"Cos", Float(3.14159265f), -1.0f},
        {"Sin", Float(1.57079633f), 1.0f},
    };
    for (const CASE& c : cases)
        EXPECT_NEAR(Call(c.name, {c.argument}).AsFloat(), c.expected, 1e-6f) << c.name;

    EXPECT_EQ(Call("AbsInt", {Int(-5)}).AsInt(), 5);
    EXPECT_EQ(Call("AbsInt", {Int(5)}).AsInt(), 5);
    // No positive counterpart: the value stays (no overflow).
    EXPECT_EQ(Call("AbsInt", {Int(INT_MIN)}).AsInt(), INT_MIN);
}

// Each channel is scaled alone, truncated to an integer and reduced to its low 8 bits, so nothing
// carries into the neighbouring channel. Red 255 times 2 is 510, or 0x1FE, and leaves 0xFE.
TEST_F(GlobalsTest, AdjustColorScalesEveryChannelWithoutClamping)
{
    struct CASE {
        uint32_t argb;
        float c;
        uint32_t expected;
    };
    const CASE cases[] = {
        {0x80FF8040u, 0.5f, 0x407F4020u},   // alpha 128 red 255 green 128 blue 64, halved and truncated
        {0x80FF8040u, 1.0f, 0x80FF8040u},
        {0x80FF8040u, 2.0f, 0x00FE0080u},    // 256 -> 0, 510 -> 254, 256 -> 0, 128
        {0x80FF8040u, -1.0f, 0x800180C0u},   // -128 -> 0x80, -255 -> 0x01, -128 -> 0x80, -64 -> 0xC0
        {0x80FF8040u, 0.0f, 0x00000000u},
        {0x80FF8040u, 1e30f, 0x00000000u},   // beyond any integer: 0, not undefined behaviour
        {0x80FF8040u, NAN, 0x00000000u},
    };
    for (const CASE& c : cases) {
        // Script integers are signed, so a colour with its top bit set travels as a negative int
        // and is cast back before the comparison.
        const dsDATA result = Call("AdjustColor", {Int(static_cast<int>(c.argb)), Float(c.c)});
        EXPECT_EQ(static_cast<uint32_t>(result.AsInt()), c.expected) << std::hex << c.argb << " * " << c.c;
    }
}

// --- strings --------------------------------------------------------------------------------

TEST_F(GlobalsTest, StrReplaceCharsWith)
{
    struct CASE {
        const char* text;
        const char* chars;
        const char* with;
        std::string expected;
    };
    const CASE cases[] = {
        {"a,b|c", "", "_", "a_b_c"}, {"a\\b,c", "", "/", "a/b/c"}, {"aab", "ab", "b", "bbb"},
        {"abc", "x", "y", "abc"},    {"a.b", ".", "xyz", "axb"},   // only the first character replaces
        {"a,b", ",", "", "a"},                                     // the zero character ends the text
        {"", "", "_", ""},
    };
    for (const CASE& c : cases) {
        const dsDATA result = Call("StrReplaceCharsWith", {Str(c.text), Str(c.chars), Str(c.with)});
        const dsSTRING text = result.AsString();
        // Building the string from the reported length catches a text that was cut by a zero
        // character but still reports its old length; comparing C strings would hide that.
        EXPECT_EQ(std::string(text.CStr(), static_cast<size_t>(text.Length())), c.expected) << c.text;
    }
}

// Backslash, slash and colon all end the folder part, and only a dot after the last of them starts
// an extension. So "dir.d\file" keeps "file", "a.b.c" loses just ".c", and a path ending in a
// separator gives an empty name.
TEST_F(GlobalsTest, FnmGetNameTakesTheFileNameWithoutItsLastExtension)
{
    struct CASE {
        const char* path;
        const char* expected;
    };
    const CASE cases[] = {
        {"data\\levels\\map.lvl", "map"},
        {"a/b/c.ps", "c"},
        {"c:name.txt", "name"},
        {"a.b.c", "a.b"},
        {"dir.d\\file", "file"},
        {"noext", "noext"},
        {"dir\\", ""},
        {"", ""},
        {"d:\\x\\y.z", "y"},
    };
    for (const CASE& c : cases)
        EXPECT_STREQ(Call("fnmGetName", {Str(c.path)}).AsString().CStr(), c.expected) << c.path;
}

// --- events and named variables ------------------------------------------------------------

namespace {

int g_fired = 0;
int g_lastParamCount = -1;
int g_lastParamValue = 0;

void OnEvent(const dsEVENT* event)
{
    // The counters are shared by the event tests, which reset `g_fired` before use.
    // `g_lastParamValue` changes only when the event carries a "value" parameter, so otherwise it
    // keeps the earlier number.
    ++g_fired;
    g_lastParamCount = event->paramCount;
    if (const dsDATA* value = event->FindParam(dsSTRID("value")))
        g_lastParamValue = value->AsInt();
}

}   // namespace

TEST_F(GlobalsTest, FireRaisesTheNamedEventWithOrWithoutParameters)
{
    const int32_t index = dsEVENT_MGR::RegisterEventByText("GlobalsTestEvent");
    ASSERT_GE(index, 0);
    // The subscription uses the same function and the same last argument as the Unsubscribe call
    // at the end of the test.
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(index, OnEvent, 1));
    g_fired = 0;

    Call("Fire", {Str("GlobalsTestEvent")});
    EXPECT_EQ(g_fired, 1);
    EXPECT_EQ(g_lastParamCount, 0);

    dsVECTOR_PARAM_LIST::REF params = dsVECTOR_PARAM_LIST::REF::Create();
    params->AddInt(dsSTRID("value"), 17);
    dsDATA paramsValue;
    // AssignTyped takes the address of the handle, since the value type stores the handle and not
    // the list itself.
    paramsValue.AssignTyped(&dsGetRefParamListType(), &params);
    Call("Fire", {Str("GlobalsTestEvent"), paramsValue});
    EXPECT_EQ(g_fired, 2);
    EXPECT_EQ(g_lastParamCount, 1);
    EXPECT_EQ(g_lastParamValue, 17);

    // The fixture destroys the event manager only if it created it, so the callback is removed
    // here and cannot stay subscribed for later tests.
    EXPECT_TRUE(dsEVENT_MGR::Unsubscribe(index, OnEvent, 1));
}

TEST_F(GlobalsTest, SetStateStoresTheVariableAndFiresItsChangeEvent)
{
    // The event name is built from the variable name: "On", then "GlobalsTestSpeed", then
    // "Changed". The new value arrives as the parameter "value", which OnEvent records.
    const int32_t changed = dsEVENT_MGR::RegisterEventByText("OnGlobalsTestSpeedChanged");
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(changed, OnEvent, 2));
    g_fired = 0;

    // A variable that was never set reads as an empty value, with no error status.
    EXPECT_TRUE(Call("GetState", {Str("GlobalsTestSpeed")}).IsEmpty());
    Call("SetState", {Str("GlobalsTestSpeed"), Int(5)});
    EXPECT_EQ(Call("GetState", {Str("GlobalsTestSpeed")}).AsInt(), 5);
    EXPECT_EQ(g_fired, 1);
    EXPECT_EQ(g_lastParamValue, 5);

    EXPECT_TRUE(dsEVENT_MGR::Unsubscribe(changed, OnEvent, 2));
}

TEST_F(GlobalsTest, GetDbgVarGivesTheOneEmptySectionWhateverTheName)
{
    const dsDATA first = Call("GetDbgVar", {Str("anything")});
    const dsDATA second = Call("GetDbgVar", {Str("")});
    ASSERT_EQ(first.GetType(), &psGetSectionType());
    const psSECTION a = psSECTION::FromData(first);
    EXPECT_FALSE(a.IsNull());
    EXPECT_TRUE(a.IsEmpty());
    // Same identity, not just equal content: both names lead to one shared section.
    EXPECT_TRUE(a.IsSame(psSECTION::FromData(second)));
}

// --- message modes ----------------------------------------------------------------------------

TEST_F(GlobalsTest, MessageModeNamesIgnoreCaseAndUnknownNamesAreNothing)
{
    struct CASE {
        const char* name;
        uint32_t bit;
    };
    const CASE cases[] = {
        {"pause", 0x2}, {"PAUSE", 0x2},  {"Freeze", 0x4}, {"menu", 0x8}, {"cinematic", 0x10},
        {"fmv", 0x20},  {"death", 0x80}, {"paused", 0},   {"", 0},       {"pause ", 0},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(sslFindMsgMode(c.name), c.bit) << c.name;
    EXPECT_EQ(sslFindMsgMode(nullptr), 0u);
}

TEST_F(GlobalsTest, ScriptsReadTheCurrentWordAndWriteThePendingOne)
{
    // The mode functions work on two words: queries read the current one, while set and reset
    // change the pending one.
    gsFRAME::SetCurrentMode(gsMODE_PAUSE);
    EXPECT_TRUE(Call("gsMsgIsMode", {Str("PAUSE")}).AsBool());
    EXPECT_FALSE(Call("gsMsgIsMode", {Str("paused")}).AsBool());
    EXPECT_FALSE(Call("gsMsgIsMode", {Str("menu")}).AsBool());

    Call("gsMsgSetMode", {Str("menu")});
    EXPECT_FALSE(Call("gsMsgIsMode", {Str("menu")}).AsBool());   // until the frame applies it
    EXPECT_EQ(gsFRAME::GetPendingMode(), uint32_t(gsMODE_MENU));
    // An unknown name leaves the pending word as it was, with the menu bit still set.
    Call("gsMsgSetMode", {Str("no such mode")});
    EXPECT_EQ(gsFRAME::GetPendingMode(), uint32_t(gsMODE_MENU));

    // Does by hand what the frame would do, copying the pending word to the current one, after
    // which the query sees the menu bit.
    gsFRAME::SetCurrentMode(gsFRAME::GetPendingMode());
    EXPECT_TRUE(Call("gsMsgIsMode", {Str("Menu")}).AsBool());

    Call("gsMsgResetMode", {Str("MENU")});
    EXPECT_EQ(gsFRAME::GetPendingMode(), 0u);
    EXPECT_TRUE(Call("gsMsgIsMode", {Str("menu")}).AsBool());   // the current word stays
}

TEST_F(GlobalsTest, GsMsgGetModeListsEveryModeInTableOrder)
{
    gsFRAME::SetCurrentMode(gsMODE_FREEZE | gsMODE_DEATH);
    gsFRAME::SetPendingMode(gsMODE_MENU);   // pending bits do not show
    // The handle is kept in a local because the value returned by Call is a temporary and the loop
    // below still reads the list's items.
    const dsVECTOR_PARAM_LIST::REF list = dsDataToParams(Call("gsMsgGetMode"));
    ASSERT_FALSE(list.IsEmpty());
    ASSERT_EQ(list->Count(), sslMSG_MODE_COUNT);
    const char* const names[] = {"pause", "freeze", "menu", "cinematic", "fmv", "death"};
    const bool set[] = {false, true, false, false, false, true};
    // Modes that are off are listed too, as bool false, so a script can look up any mode name
    // without checking that it is there.
    for (int i = 0; i < sslMSG_MODE_COUNT; ++i) {
        EXPECT_STREQ(list->Items()[i].name.GetStr(), names[i]);
        EXPECT_EQ(list->Items()[i].value.GetType(), &dsGetBoolType());
        EXPECT_EQ(list->Items()[i].value.AsBool(), set[i]) << names[i];
    }
}

// --- players ---------------------------------------------------------------------------------

TEST_F(GlobalsTest, PlayersComeFromThePlayerList)
{
    const sslOBJ_REF first = MakeObject("", "first");
    EXPECT_EQ(Call("gsGetPlayerCount").AsInt(), 0);
    EXPECT_TRUE(Call("gsGetPlayer", {Int(0)}).IsEmpty());

    gsGetPlayerList().AddPlayer(first);
    // An absent player takes up a slot and is counted, so the count is 2 although only index 0
    // yields an object.
    gsGetPlayerList().AddAbsent();
    EXPECT_EQ(Call("gsGetPlayerCount").AsInt(), 2);

    const dsDATA player = Call("gsGetPlayer", {Int(0)});
    ASSERT_EQ(player.GetType(), &dsGetSslObjectType());
    EXPECT_TRUE(player.ToSslRef() == first);
    // An absent slot and indices outside the list leave the result unset.
    for (const int index : {1, 2, -1, INT_MAX, INT_MIN})
        EXPECT_TRUE(Call("gsGetPlayer", {Int(index)}).IsEmpty()) << index;
}

// --- parameter-script data -----------------------------------------------------------------

TEST_F(GlobalsTest, PS2ParamsAndPS2VectorConvertNestedData)
{
    psSECTION section;
    section.SetValue("n", Int(1));
    // The dotted name creates a nested section "sub" holding "k", so the top level ends up with
    // three entries: n, sub and list.
    section.SetValue("sub.k", Str("v"));
    psARRAY array;
    array.Append(Int(3));
    psARRAY inner;
    inner.Append(Int(4));
    array.Append(dsDataFromArray(inner));
    section.SetValue("list", dsDataFromArray(array));

    const dsVECTOR_PARAM_LIST::REF list = dsDataToParams(Call("PS2Params", {dsDataFromSection(section)}));
    ASSERT_FALSE(list.IsEmpty());
    ASSERT_EQ(list->Count(), 3);
    EXPECT_STREQ(list->Items()[0].name.GetStr(), "n");
    EXPECT_EQ(list->Items()[0].value.AsInt(), 1);
    // Conversion goes all the way down: the nested section becomes a parameter list and the array
    // a vector, in the order in which they were set.
    EXPECT_EQ(list->Items()[1].value.GetType(), &dsGetRefParamListType());
    EXPECT_EQ(list->Items()[2].value.GetType(), &dsGetRefVectorType());

    const dsREF_VECTOR::REF vector = dsDataToRefVector(Call("PS2Vector", {dsDataFromArray(array)}));
    ASSERT_FALSE(vector.IsEmpty());
    ASSERT_EQ(vector->GetCount(), 2);
    EXPECT_EQ(vector->GetItem(0)->AsInt(), 3);
    // The inner array is converted as well, so a script meets the same vector type at both levels.
    EXPECT_EQ(vector->GetItem(1)->GetType(), &dsGetRefVectorType());
}

TEST_F(GlobalsTest, GetLinkStatusIsAlwaysTrue) { EXPECT_TRUE(Call("GetLinkStatus").AsBool()); }
