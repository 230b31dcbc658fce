// Native signatures: the heading grammar shared with script functions, the
// members the entries add, and the statuses of refused texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ssl/ssl_compiler.h"
#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::gMessages;
using ssl_test::KeepMessage;

using ssl_test::SslTest;

// The static callback form. Having two distinct callbacks lets CallbackFormsAndDeadFlag check
// which pointer a binding stored.
void NopSig(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF) {}
// The member callback form, which takes a plain pointer first instead of an object reference.
void NopMember(void*, int, dsDATA*, dsDATA*, sslOBJ_REF) {}

// Global because the log callback is a plain function and cannot reach the fixture; SetUp empties
// it for each test.
std::vector<std::string> gSigLog;
void CaptureSigLine(int, const char* text, int) { gSigLog.push_back(text); }

// Gives each test a fresh class holding the constant LIMIT. Func and Event call the signature
// compiler directly, while tests of the binding operations go through `cls` itself.
class SslCompileSigTest : public SslTest {
protected:
    void SetUp() override
    {
        SslTest::SetUp();
        gMessages.clear();
        gSigLog.clear();
        cls = system.CreateClass(sslCLASS_REF());
        // LIMIT serves twice: as a default value that a signature can name, and as a name already
        // taken.
        ASSERT_EQ(cls->AddConst(dsSTRID("LIMIT"), dsMakeIntData(40)).code, 0);
    }
    void TearDown() override
    {
        // The hook and the log callback are set globally, so they are removed here, which also
        // covers a test that stopped at a failed ASSERT.
        sslSetResultMessageHook(nullptr);
        sslSetLogCallback(nullptr);
        // The fixture's members live until after TearDown, so the class reference is dropped by
        // hand before the base fixture tears down.
        cls.Release();
        SslTest::TearDown();
    }

    // Compiles the text as a static function that is not callable on a dead object. The index
    // pointer is passed straight on, so a test can see whether a refused text wrote to it.
    sslRESULT Func(const char* text, int* index)
    {
        sslLEX lex(text, sslLEX_NO_LIMIT);
        return sslCompileCbFuncExSignature(cls.Get(), lex, &NopSig, false, index);
    }
    // The same for an event; a mask of 0 makes it an event without a bit.
    sslRESULT Event(const char* text, uint32_t mask, int* index)
    {
        sslLEX lex(text, sslLEX_NO_LIMIT);
        return sslCompileEventSignature(cls.Get(), lex, mask, index);
    }

    sslCLASS_REF cls;
};

struct PARAM_EXPECT {
    const char* name;
    const dsDATA_TYPE* type;
    int intDefault;   // -999: no default
};

// Accepted headings and the exact descriptor each one gives.
TEST_F(SslCompileSigTest, FunctionHeadings)
{
    // A missing result type and "*" differ: the first gives the null type's object, the second a
    // null pointer. Mixing them up would turn "returns nothing" into "returns anything".
    const dsDATA_TYPE* const kVoid = &dsGetNullType();
    const dsDATA_TYPE* const kInt = &dsGetIntType();
    const dsDATA_TYPE* const kAny = nullptr;
    struct CASE {
        const char* text;
        const dsDATA_TYPE* result;
        std::vector<PARAM_EXPECT> params;
    };
    // A bare name is a complete heading. In "Mixed" the type belongs to "b" alone and "a" stays
    // open. LIMIT is looked up in the class and gives 40. One trailing comma is allowed, and
    // whatever follows the result type is not read.
    const CASE cases[] = {
        {"Bare", kVoid, {}},
        {"Empty()", kVoid, {}},
        {"Mixed(a, b : int)", kVoid, {{"a", kAny, -999}, {"b", kInt, -999}}},
        {"Negative(x : int = -1) : int", kInt, {{"x", kInt, -1}}},
        {"Assign(x := 7, y : * = LIMIT) : *", kAny, {{"x", kAny, 7}, {"y", kAny, 40}}},
        {"Trailing(a, b,)", kVoid, {{"a", kAny, -999}, {"b", kAny, -999}}},
        {"Ignored(a) : int and ) whatever (", kInt, {{"a", kAny, -999}}},
        // Type names the run time does not know (yet) leave the type open.
        {"Later(p : params) : m3dV", kAny, {{"p", kAny, -999}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        // No member has index -7, so a value left there shows that the call did not write the
        // index.
        int index = -7;
        ASSERT_EQ(Func(c.text, &index).code, 0);
        ASSERT_GE(index, 0);
        EXPECT_EQ(cls->GetMember(index)->kind, MK_CB_FUNC);
        const sslFUNC_DESC* desc = cls->GetFuncDesc(index);
        ASSERT_NE(desc, nullptr);
        // Types are compared by address: each type is a single shared object.
        EXPECT_EQ(desc->resultType, c.result);
        // Must stop the test on a mismatch, since the loop below indexes the expected parameters
        // by the descriptor's count.
        ASSERT_EQ(desc->GetParamCount(), static_cast<int>(c.params.size()));
        for (int i = 0; i < desc->GetParamCount(); ++i) {
            const sslPARAM_DESC& p = desc->GetParam(i);
            EXPECT_TRUE(p.name.EqualsText(c.params[i].name));
            EXPECT_EQ(p.type, c.params[i].type);
            if (c.params[i].intDefault == -999) {
                // A parameter without a default holds an empty value.
                EXPECT_TRUE(p.defaultValue.IsEmpty());
            } else {
                ASSERT_FALSE(p.defaultValue.IsEmpty());
                EXPECT_EQ(p.defaultValue.AsInt(), c.params[i].intDefault);
            }
        }
    }
}

// Defaults may be more than plain literals: escapes, a sign and "not" are worked out while the
// signature is read.
TEST_F(SslCompileSigTest, DefaultsOfOtherTypes)
{
    int index = -1;
    ASSERT_EQ(Func("D(s : string = \"a\\\"b\", f : float = -1.5, b : bool = not true, n = null) : float", &index).code,
              0);
    const sslFUNC_DESC* desc = cls->GetFuncDesc(index);
    ASSERT_EQ(desc->GetParamCount(), 4);
    EXPECT_EQ(desc->resultType, &dsGetFloatType());
    EXPECT_TRUE(desc->GetParam(0).defaultValue.AsString() == "a\"b");
    EXPECT_FLOAT_EQ(desc->GetParam(1).defaultValue.AsFloat(), -1.5f);
    // "not true" is stored as the finished bool false.
    EXPECT_EQ(desc->GetParam(2).defaultValue.GetType(), &dsGetBoolType());
    EXPECT_FALSE(desc->GetParam(2).defaultValue.AsBool());
    // A default of null is an empty value, just like a parameter with no default at all.
    EXPECT_TRUE(desc->GetParam(3).defaultValue.IsEmpty());
}

// A refused text must leave the member count and the caller's index untouched.
TEST_F(SslCompileSigTest, RefusedTextsAddNothing)
{
    struct CASE {
        const char* text;
        int code;
    };
    // Malformed text gives 3, a repeated parameter name 5 and a name already in the class 4. Some
    // cases are near misses of accepted headings: a leading comma fails where a trailing one
    // passes, and "Unknown" fails as a default where LIMIT works because the class has no such
    // constant. A minus sign cannot stand before a text.
    const CASE cases[] = {
        {"", 3},
        {"(a)", 3},
        {"1Bad()", 3},
        {"Unclosed(a, b", 3},
        {"Leading(, a)", 3},
        {"NoComma(a b)", 3},
        {"BadType(a : 3)", 3},
        {"BadResult(a) :", 3},
        {"BadDefault(a = )", 3},
        {"NotConst(a = Unknown)", 3},
        {"NoNegative(a = -\"text\")", 3},
        {"OpenText(a = \"abc)", 3},
        {"Odd(a # b)", 3},
        {"Twice(a, b, a)", 5},
        {"LIMIT(a)", 4},   // a constant of the class
    };
    const int members = cls->GetMemberCount();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        int index = -7;
        const sslRESULT r = Func(c.text, &index);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.line, 0);
        EXPECT_EQ(index, -7);
        EXPECT_EQ(cls->GetMemberCount(), members);
    }
}

// Names inherited from the base count as taken too, for functions and events alike and whatever
// kind of member holds them.
TEST_F(SslCompileSigTest, NameInUseInClassOrBase)
{
    int first = -1;
    ASSERT_EQ(Func("Fire(x : int)", &first).code, 0);
    // The index is optional: null is accepted when the caller does not need it.
    ASSERT_EQ(Event("OnFire(x : int)", 0, nullptr).code, 0);
    sslCLASS_REF derived = system.CreateClass(cls);
    const int members = derived->GetMemberCount();
    for (const char* text : {"Fire()", "OnFire", "LIMIT"}) {
        SCOPED_TRACE(text);
        int index = -7;
        sslLEX f(text, sslLEX_NO_LIMIT);
        EXPECT_EQ(sslCompileCbFuncExSignature(derived.Get(), f, &NopSig, false, &index).code, 4);
        // A second lexer, so that the event entry also reads the text from its start.
        sslLEX e(text, sslLEX_NO_LIMIT);
        EXPECT_EQ(sslCompileEventSignature(derived.Get(), e, 0, &index).code, 4);
        // Both calls were given the same index variable, and neither may have written it.
        EXPECT_EQ(index, -7);
    }
    EXPECT_EQ(derived->GetMemberCount(), members);
    // The first member keeps its signature.
    EXPECT_EQ(cls->GetFuncDesc(first)->GetParamCount(), 1);
}

// Binding a name again is refused even when the signature is identical, so a native cannot be
// rebound by repeating its text.
TEST_F(SslCompileSigTest, BindingTheSameSignatureTwiceKeepsTheFirst)
{
    // The bind function hides which of the four binding forms is used, so that all of them go
    // through the same checks.
    struct CASE {
        const char* text;
        std::function<sslRESULT(const char*, int*)> bind;
    };
    const CASE cases[] = {
        {"Member(a : int, b : int = 2) : int",
         [this](const char* t, int* i) { return cls.AddCbFunc(t, &NopMember, "", i); }},
        {"Static(a : int, b : int = 2) : int",
         [this](const char* t, int* i) { return cls.AddCbFuncEx(t, &NopSig, "", i); }},
        {"OnEvent(a : int, b : int = 2)", [this](const char* t, int* i) { return cls.AddEvent(t, 0, "", i); }},
        {"OnBit(a : int, b : int = 2)", [this](const char* t, int* i) { return cls.AddEvent(t, 0x10, "", i); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        int first = -7;
        ASSERT_EQ(c.bind(c.text, &first).code, 0);
        ASSERT_GE(first, 0);
        const int members = cls->GetMemberCount();
        int second = -7;
        // For "OnBit" both the name and the bit are taken; code 4 rather than 5 shows that the
        // name is checked first.
        EXPECT_EQ(c.bind(c.text, &second).code, 4);
        EXPECT_EQ(second, -7);
        EXPECT_EQ(cls->GetMemberCount(), members);
        EXPECT_EQ(cls->GetFuncDesc(first)->GetParamCount(), 2);
    }
}

// Two events clash when the lowest set bits of their masks are equal; higher bits do not matter.
TEST_F(SslCompileSigTest, BitEventsSharingTheLowestBitAreRefused)
{
    struct CASE {
        uint32_t firstMask;
        uint32_t secondMask;
        int code;
    };
    // 0xC is binary 1100 and 0x14 is 10100: both have bit 2 lowest, so they clash. 0x8 has bit 3
    // and 0x30 has bit 4 lowest, so these two fit together.
    const CASE cases[] = {
        {0x4, 0x4, 5},  {0xC, 0x14, 5},   // several bits: only the lowest counts
        {0x8, 0x18, 5}, {0x18, 0x8, 5}, {0x8, 0x10, 0}, {0x8, 0x30, 0},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(n);
        // A new class for each case, or bits taken by earlier cases would cause clashes of their
        // own.
        sslCLASS_REF own = system.CreateClass(sslCLASS_REF());
        const std::string a = "OnA" + std::to_string(n);
        const std::string b = "OnB" + std::to_string(n++);
        ASSERT_EQ(own.AddEvent(a.c_str(), c.firstMask, "", nullptr).code, 0);
        int index = -7;
        EXPECT_EQ(own.AddEvent(b.c_str(), c.secondMask, "", &index).code, c.code);
        // The name must be present exactly when the event was accepted.
        EXPECT_EQ(own.FindMember(dsSTRID(b.c_str(), true)) >= 0, c.code == 0);
        if (c.code != 0) {
            EXPECT_EQ(index, -7);
        }
    }
}

// A result type in an event's heading is accepted but dropped: the descriptor keeps the null type,
// as for a function without a result.
TEST_F(SslCompileSigTest, EventsTakeNoResultType)
{
    int index = -1;
    ASSERT_EQ(Event("OnHit(damage : int, from) : int", 0, &index).code, 0);
    EXPECT_EQ(cls->GetMember(index)->kind, MK_EVENT);
    const sslFUNC_DESC* desc = cls->GetFuncDesc(index);
    ASSERT_EQ(desc->GetParamCount(), 2);
    EXPECT_EQ(desc->GetParam(0).type, &dsGetIntType());
    EXPECT_EQ(desc->GetParam(1).type, nullptr);
    EXPECT_EQ(desc->resultType, &dsGetNullType());

    int bitEvent = -1;
    // Mask 0x6 takes slot 1, its lowest bit, which is why 0x2 is refused below.
    ASSERT_EQ(Event("OnBit", 0x6, &bitEvent).code, 0);
    EXPECT_EQ(cls->GetBitEvent(1), bitEvent);
    int again = -7;
    EXPECT_EQ(Event("OnOtherBit", 0x2, &again).code, 5);
    EXPECT_EQ(again, -7);
    EXPECT_EQ(cls.FindMember(dsSTRID("OnOtherBit", true)), -1);
}

// The callback form and the permission to run on a dead object are independent, so all four
// combinations are tried.
TEST_F(SslCompileSigTest, CallbackFormsAndDeadFlag)
{
    struct CASE {
        bool isStatic;
        bool callableOnDead;
        int flags;   // of sslFUNC_STATIC | sslFUNC_CALL_ON_DEAD
    };
    const CASE cases[] = {
        {false, false, 0},
        {false, true, sslFUNC_CALL_ON_DEAD},
        {true, false, sslFUNC_STATIC},
        {true, true, sslFUNC_STATIC | sslFUNC_CALL_ON_DEAD},
    };
    int n = 0;
    for (const CASE& c : cases) {
        // All cases bind into the same class, so each needs its own name, F0 to F3.
        const std::string text = "F" + std::to_string(n++) + "(a : int)";
        SCOPED_TRACE(text);
        sslLEX lex(text.c_str(), sslLEX_NO_LIMIT);
        int index = -1;
        const sslRESULT r = c.isStatic
                                ? sslCompileCbFuncExSignature(cls.Get(), lex, &NopSig, c.callableOnDead, &index)
                                : sslCompileCbFuncSignature(cls.Get(), lex, &NopMember, c.callableOnDead, &index);
        ASSERT_EQ(r.code, 0);
        const sslCB_FUNC* f = cls->GetMember(index)->cbFunc;
        // Masked so that other flags on the function cannot affect the comparison.
        EXPECT_EQ(f->flags & (sslFUNC_STATIC | sslFUNC_CALL_ON_DEAD), c.flags);
        // Exactly one of the two callback pointers is set; the other must be null, matching the
        // static flag.
        EXPECT_EQ(f->staticCallback, c.isStatic ? &NopSig : nullptr);
        EXPECT_EQ(f->memberCallback, c.isStatic ? nullptr : &NopMember);
        EXPECT_EQ(f->Desc()->GetParamCount(), 1);
    }
    // The binding operations never make a native callable on a dead object.
    int bound = -1;
    ASSERT_EQ(cls.AddCbFunc("Bound()", &NopMember, "", &bound).code, 0);
    EXPECT_EQ(cls->GetMember(bound)->cbFunc->flags & sslFUNC_CALL_ON_DEAD, 0);
}

// Without an open class there is nothing to add to, so even a well-formed text gives code 1.
TEST_F(SslCompileSigTest, NoClassOrFinalisedClassIsCode1)
{
    sslLEX a("F()", sslLEX_NO_LIMIT);
    EXPECT_EQ(sslCompileCbFuncExSignature(nullptr, a, &NopSig, false, nullptr).code, 1);
    sslLEX b("E()", sslLEX_NO_LIMIT);
    EXPECT_EQ(sslCompileEventSignature(nullptr, b, 0, nullptr).code, 1);
    // Finalized through the class itself, after which functions and events are both refused.
    cls->Finalize();
    EXPECT_EQ(Func("Late()", nullptr).code, 1);
    EXPECT_EQ(Event("OnLate", 0, nullptr).code, 1);
    // A null signature text through the binding operations is refused text.
    sslCLASS_REF open = system.CreateClass(sslCLASS_REF());
    // A null text gets code 3, the same as an empty one, instead of being read.
    EXPECT_EQ(open.AddCbFuncEx(nullptr, &NopSig, "", nullptr).code, 3);
    EXPECT_EQ(open.AddEvent(nullptr, "", nullptr).code, 3);
}

// The error text and the hint travel separately: the compiler reports to the message hook, and a
// binding operation adds a log line with its caller's hint.
TEST_F(SslCompileSigTest, FailureMessageGoesToTheHookAndOnlyTheHintIsLogged)
{
    sslSetResultMessageHook(&KeepMessage);
    sslSetLogCallback(&CaptureSigLine);
    EXPECT_EQ(Func("Twice(a, a)", nullptr).code, 5);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_NE(gMessages[0].find("duplicated parameter name 'a'"), std::string::npos) << gMessages[0];
    EXPECT_NE(gMessages[0].find(" at line 1"), std::string::npos) << gMessages[0];
    // The direct call has no hint to give, so nothing is logged.
    EXPECT_TRUE(gSigLog.empty());

    // The same mistake made through a binding operation, now with a hint, must log exactly one
    // line that contains it.
    EXPECT_EQ(cls.AddCbFuncEx("Twice(b, b)", &NopSig, "from the test", nullptr).code, 5);
    ASSERT_EQ(gSigLog.size(), 1u);
    EXPECT_NE(gSigLog[0].find("Hint: "), std::string::npos);
    EXPECT_NE(gSigLog[0].find("from the test"), std::string::npos);
}

// Bound by the name, the signature read at the first look: the same
// descriptor as the whole text read at once, and for a bad text the same
// status (at the binding when the name is not free, else at the first use)
// and the same message; such a function is never called.
int gCalls = 0;
// Counts its runs, so a test can prove that a function with a bad signature was not entered.
void CountCall(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF) { ++gCalls; }

// Reads each text twice, at once into `cls` and on first use into `later`, then compares the two
// descriptors.
TEST_F(SslCompileSigTest, SignaturesReadAtFirstUseGiveTheWholeReadsDescriptors)
{
    // A separate class, since binding the same name twice in one class is refused. It needs its
    // own LIMIT so that the "Assign" default resolves there too.
    sslCLASS_REF later = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(later->AddConst(dsSTRID("LIMIT"), dsMakeIntData(40)).code, 0);
    const char* const texts[] = {
        "Bare",
        "Empty()",
        "Mixed(a, b : int)",
        "Negative(x : int = -1) : int",
        "Assign(x := 7, y : * = LIMIT) : *",
        "D(s : string = \"a\", f : float = -1.5, n = null) : float",
        "Later(p : params) : m3dV",
        "Spaced (v : bool) : string",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        int now = -1;
        int first = -1;
        ASSERT_EQ(Func(text, &now).code, 0);
        ASSERT_EQ(later.AddCbFuncExOnFirstUse(text, &NopSig, &first).code, 0);
        // The member is already in place as a native function before its descriptor is asked for.
        ASSERT_EQ(later->GetMember(first)->kind, MK_CB_FUNC);
        EXPECT_TRUE(later->GetMember(first)->cbFunc->IsStatic());
        const sslFUNC_DESC* a = cls->GetFuncDesc(now);
        // This first look is what makes the class read the rest of the signature.
        const sslFUNC_DESC* b = later->GetFuncDesc(first);
        ASSERT_NE(b, nullptr);
        // The same address again: the descriptor is kept after the first read, so callers may
        // compare it by pointer.
        EXPECT_EQ(b, later->GetFuncDesc(first));
        EXPECT_EQ(b->name, a->name);
        EXPECT_EQ(b->resultType, a->resultType);
        ASSERT_EQ(b->GetParamCount(), a->GetParamCount());
        for (int i = 0; i < a->GetParamCount(); ++i) {
            EXPECT_EQ(b->GetParam(i).name, a->GetParam(i).name);
            EXPECT_EQ(b->GetParam(i).type, a->GetParam(i).type);
            EXPECT_EQ(b->GetParam(i).defaultValue.GetType(), a->GetParam(i).defaultValue.GetType());
        }
    }
}

// Putting off the read may change when a bad signature is reported, but not its status or its
// message.
TEST_F(SslCompileSigTest, BadSignaturesReadAtFirstUseFailAsTheWholeRead)
{
    struct CASE {
        const char* text;
        int code;
        bool atBinding;   // refused as it is bound (its name is not free)
    };
    // Binding has to read the name, so a missing, malformed or taken name fails there. The other
    // texts have a good name and go wrong after it, so the error waits for the first use.
    const CASE cases[] = {
        {"", 3, true},
        {"(a)", 3, true},
        {"1Bad()", 3, true},
        {"LIMIT(a)", 4, true},
        {"Unclosed(a, b", 3, false},
        {"BadType(a : 3)", 3, false},
        {"NotConst(a = Unknown)", 3, false},
        {"Twice(a, b, a)", 5, false},
    };
    sslSetResultMessageHook(&KeepMessage);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        gMessages.clear();
        sslCLASS_REF now = system.CreateClass(sslCLASS_REF());
        sslCLASS_REF later = system.CreateClass(sslCLASS_REF());
        for (const sslCLASS_REF& k : {now, later})
            ASSERT_EQ(k->AddConst(dsSTRID("LIMIT"), dsMakeIntData(40)).code, 0);
        // The whole read sets the standard: its message, the first in the list, is what the
        // delayed read must repeat.
        EXPECT_EQ(now.AddCbFuncEx(c.text, &CountCall, nullptr, nullptr).code, c.code);
        ASSERT_EQ(gMessages.size(), 1u);
        const int members = later->GetMemberCount();
        int index = -7;
        const sslRESULT bound = later.AddCbFuncExOnFirstUse(c.text, &CountCall, &index);
        if (c.atBinding) {
            // Refused at binding, the function leaves no member and no index, as with the whole
            // read.
            EXPECT_EQ(bound.code, c.code);
            EXPECT_EQ(index, -7);
            EXPECT_EQ(later->GetMemberCount(), members);
            ASSERT_EQ(gMessages.size(), 2u);
            EXPECT_EQ(gMessages[1], gMessages[0]);
        } else {
            ASSERT_EQ(bound.code, 0);
            // Still the one message from the whole read: the binding itself succeeded silently.
            ASSERT_EQ(gMessages.size(), 1u);
            // The first look reads the signature, fails, reports the error and gives null.
            EXPECT_EQ(later->GetFuncDesc(index), nullptr);
            // Read once: the second look finds the same and says nothing.
            EXPECT_EQ(later->GetFuncDesc(index), nullptr);
            ASSERT_EQ(gMessages.size(), 2u);
            EXPECT_EQ(gMessages[1], gMessages[0]);
            // The member stays in the class despite its bad signature, so the call is tried on a
            // real object.
            sslOBJ_REF object = system.CreateObject(later, nullptr, nullptr);
            dsDATA result;
            // Reset for each case so that the count below belongs to this call alone.
            gCalls = 0;
            // The name is found, but the call is refused before the native runs.
            EXPECT_EQ(object.CallFuncByName(later->GetMemberName(index), nullptr, 0, &result).code, sslST_REFUSED);
            EXPECT_EQ(gCalls, 0);
        }
    }
}

}   // namespace
