// The script compiler from the host's side: the code it emits, classes,
// objects and events the host sets up, standalone functions, and its bounds.
// What scripts do in the language's own terms, and the compile errors they
// meet, are the scripts of tests/ssl/scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ssl/ssl_compiler.h"
#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::gMessages;
using ssl_test::KeepMessage;
using ssl_test::SslTest;

// Filled by CaptureCompileLine while it is installed as the log callback. SetUp empties it, so a
// test reads only its own lines unless it clears the log again between compiles.
std::vector<std::string> gCompileLog;

// The text is copied into a std::string, so a kept line does not depend on how long the caller's
// buffer lives. The two int arguments are ignored.
void CaptureCompileLine(int, const char* text, int) { gCompileLog.push_back(text); }

// Matches a substring of a single logged line, so a test can name the telling part of a message
// and ignore whatever surrounds it. A text split over two lines is not found.
bool LogHas(const std::string& text)
{
    for (const std::string& line : gCompileLog)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

std::string LogText()
{
    std::string all;
    for (const std::string& line : gCompileLog)
        all += line + "\n";
    return all;
}

class SslCompileTest : public SslTest {
protected:
    // The base SetUp runs first because the class is created from the fixture's system. The class
    // has a null base and starts afresh for each test.
    void SetUp() override
    {
        SslTest::SetUp();
        gCompileLog.clear();
        sslSetLogCallback(CaptureCompileLine);
        cls = system.CreateClass(sslCLASS_REF());
    }
    // Both references are released before the base TearDown. As fixture members they would
    // otherwise be destroyed only after it, when the test object itself goes. The object goes
    // before its class.
    void TearDown() override
    {
        object.Release();
        cls.Release();
        sslSetLogCallback(nullptr);
        SslTest::TearDown();
    }

    // Each call adds to the same cls, so a test can build a class from several texts, and members
    // from an earlier call are still there for the next.
    sslRESULT Compile(const char* text) { return cls.ParseScript(text, nullptr); }

    // Compiles the script (which must succeed) and calls its "main".
    dsDATA RunMain(const char* text)
    {
        dsDATA result;
        const sslRESULT r = Compile(text);
        // EXPECT is used with an explicit return because gtest's ASSERT macros return without a
        // value and cannot stand in a function that returns dsDATA. A failed compile thus hands
        // back the untouched, empty result.
        EXPECT_EQ(r.code, 0) << (gCompileLog.empty() ? "" : gCompileLog.front());
        if (r.code != 0)
            return result;
        // An object the test has already created is kept, so main can run on prepared state.
        // Otherwise the object is made after the compile and stays for later calls.
        if (object.IsNull())
            object = system.CreateObject(cls, "testObject", nullptr);
        const sslRESULT call = object.CallFuncByName(dsSTRID("main"), nullptr, 0, &result);
        EXPECT_EQ(call.code, 0);
        return result;
    }

    // The compiled code of script function `name`.
    const sslFUNC* Function(const char* name) const
    {
        // Only a member of kind MK_SSL_FUNC yields code. Another kind gives nullptr, which
        // CountOps accepts but a direct user has to rule out.
        const sslMEMBER* m = cls->GetMember(cls->FindMember(dsSTRID(name)));
        return m && m->kind == MK_SSL_FUNC ? m->func : nullptr;
    }

    int CountOps(const char* function, int opcode) const
    {
        const sslFUNC* f = Function(function);
        int n = 0;
        // The test of f in the loop condition makes an unknown function count as 0 instead of
        // being dereferenced. Each comparison adds 0 or 1.
        for (int i = 0; f && i < f->code.Count(); ++i)
            n += f->code[i].opcode == opcode;
        return n;
    }

    sslCLASS_REF cls;
    sslOBJ_REF object;
};

TEST_F(SslCompileTest, ALocalIsUnknownAfterItsBlock)
{
    const sslRESULT r = Compile("func main\n  if true\n    var a : int\n  end\n  a := 1\nend\n");
    // "a" is unknown after its block: it compiles as a run-time name.
    EXPECT_EQ(r.code, 0);
    // Exactly one also shows that the declaration with the same name inside the block emits no
    // run-time lookup.
    EXPECT_EQ(CountOps("main", OP_PUSH_IDENT), 1);
}

// The code of calls by name; their results are checked in tests/ssl/scripts.
TEST_F(SslCompileTest, CallsByNameCompileToNamedArguments)
{
    // The first call is positional and spreads its arguments over several lines. The second names
    // b before a and leaves c to its default, so it stands for add(5, 4, 0), which is 540.
    const sslRESULT r = Compile("func add(a : int, b : int, c : int = 0) : int\n  return a * 100 + b * 10 + c\nend\n"
                                "func main : int\n"
                                "  var x : int = add(\n    1,\n    2,\n    3\n  )\n"
                                "  return x + add(>\n    b = 4, a = 5\n  )\n"
                                "end");
    ASSERT_EQ(r.code, 0) << LogText();
    // One instruction for each of b and a in the second call. The positional call adds none.
    EXPECT_EQ(CountOps("main", OP_ARG_NAME), 2);
    const sslFUNC* f = Function("main");
    bool sawByName = false;
    // The operand holds the argument count and the by-name flag together. The count is 2, the
    // arguments written, since the omitted c is not included.
    for (int i = 0; i < f->code.Count(); ++i)
        sawByName |= f->code[i].opcode == OP_CALL && f->code[i].operand == (2 | sslCALL_BY_NAME);
    EXPECT_TRUE(sawByName);
}

// A typed parameter's "= null" makes its argument optional, for script
// functions and natives alike: the call passes that type's null value (an
// empty one would fail the parameter's type check).
void NullObjectArgument(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    // The order of the tests matters: arguments[0] is read only once the count is known to be 1,
    // and it is converted to a reference only once its type is known to be object.
    const bool isNullObject =
        count == 1 && arguments[0].GetType() == &dsGetSslObjectType() && dsDataToSslRef(arguments[0]).IsNull();
    result->AssignInt(isNullObject ? 1 : 0);
}

TEST_F(SslCompileTest, ANullDefaultOfATypedParameterLetsTheCallLeaveItOut)
{
    int native = -1;
    ASSERT_EQ(cls.AddCbFuncEx("Opt(o : object = null) : int", &NullObjectArgument, "", &native).code, 0);
    const dsDATA r = RunMain("func pick(o : object = null, n : int = 4) : int\n  return n\nend\n"
                             "func main : int\n  return pick() * 10 + Opt()\nend\n");
    // pick() leaves out both arguments and returns n's default 4, and Opt() answers 1 for the null
    // object it receives, so 4 * 10 + 1 = 41.
    EXPECT_EQ(r.AsInt(), 41);
    dsDATA none;
    dsDATA fromHost;
    // The host passes a count of 0, so the empty dsDATA is not an argument. An answer of 1 still
    // requires the native to see one argument, which shows that the default is filled in on this
    // path too.
    ASSERT_EQ(object.CallFuncByIdx(native, &none, 0, &fromHost).code, 0);
    EXPECT_EQ(fromHost.AsInt(), 1);
}

// A native that answers 1 when its one argument is its type's null value
// (the null reference, the null id), 0 otherwise.
void IsNullArgument(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    // Stays false for a type without a null value here, so such an argument answers 0. As above,
    // the type is checked before the value is read as that type.
    bool isNull = false;
    if (count == 1 && arguments[0].GetType() == &dsGetSslObjectType())
        isNull = dsDataToSslRef(arguments[0]).IsNull();
    else if (count == 1 && arguments[0].GetType() == &dsGetStrIdType())
        isNull = !arguments[0].AsStrId().IsValid();
    result->AssignInt(isNull ? 1 : 0);
}

// An explicit null is a typed parameter's null value where the type has
// one, for script functions, natives called from scripts and natives called
// by the host; elsewhere the call is refused with the type check's message.
TEST_F(SslCompileTest, ANullArgumentIsTheNullValueOfTheParameterType)
{
    // Makes the name "strid" usable in the declarations built below and in the FindType lookup.
    system.RegisterType(dsSTRID("strid"), &dsGetStrIdType());
    // The refusals are run-time messages and do not go through the compile log, so they are
    // gathered in gMessages. The earlier hook is put back after the loop.
    const sslRESULT_MESSAGE_HOOK previous = sslSetResultMessageHook(&KeepMessage);
    const struct {
        const char* type;
        bool accepted;
    } cases[] = {{"object", true}, {"strid", true}, {"int", false},
                 {"float", false}, {"bool", false}, {"string", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string type = c.type;
        // A new class for each type, because every round declares IsNull, f, script and native
        // again with a different parameter type.
        sslCLASS_REF k = system.CreateClass(sslCLASS_REF());
        int native = -1;
        ASSERT_EQ(k.AddCbFuncEx(("IsNull(a : " + type + ") : int").c_str(), &IsNullArgument, "", &native).code, 0);
        // script sends null through f and from there to the native, so acceptance gives 1 + 9 =
        // 10, while a value that arrived as something other than null would give 9. native passes
        // null to IsNull directly.
        const std::string text =
            "func f(a : " + type + ") : int\n  return IsNull(a) + 9\nend\n" +
            "func script : int\n  return f(null)\nend\nfunc native : int\n  return IsNull(null)\nend\n";
        ASSERT_EQ(k.ParseScript(text.c_str(), nullptr).code, 0);
        sslOBJ_REF o = system.CreateObject(k, "o", nullptr);
        dsDATA fromScript;
        dsDATA fromNative;
        // Cleared here, just before the three calls, so that the first message belongs to the
        // script call and the last to the host call. The checks below depend on that order.
        gMessages.clear();
        const sslRESULT script = o.CallFuncByName(dsSTRID("script"), nullptr, 0, &fromScript);
        const sslRESULT toNative = o.CallFuncByName(dsSTRID("native"), nullptr, 0, &fromNative);
        dsDATA empty;
        dsDATA fromHost;
        // Here the count is 1, so the empty dsDATA is an explicit null argument, unlike the host
        // call with count 0 in the test above.
        const sslRESULT host = o.CallFuncByIdx(native, &empty, 1, &fromHost);
        if (c.accepted) {
            EXPECT_EQ(script.code, 0);
            EXPECT_EQ(fromScript.AsInt(), 10);
            EXPECT_EQ(toNative.code, 0);
            EXPECT_EQ(fromNative.AsInt(), 1);
            EXPECT_EQ(host.code, 0);
            EXPECT_EQ(fromHost.AsInt(), 1);
            EXPECT_TRUE(gMessages.empty());
        } else {
            EXPECT_EQ(script.code, sslST_RUN_ERROR);
            EXPECT_EQ(toNative.code, sslST_RUN_ERROR);
            EXPECT_EQ(host.code, sslST_RUN_ERROR);
            // At least one message for each refused call. This has to be an ASSERT, since the
            // first and last elements are read next.
            ASSERT_GE(gMessages.size(), 3u);
            // The message shows the type's own GetTypeName, which need not be the name it was
            // registered under, so the expected text is taken from the type.
            const std::string want =
                "parameter 1 type (got <null>, want <" + std::string(system.FindType(c.type)->GetTypeName()) + ">)";
            EXPECT_EQ(gMessages[0], "invalid '$o.f' " + want);
            // The host call's message ends after "type " and has no got/want part, unlike the one
            // for the script call.
            EXPECT_EQ(gMessages.back(), "invalid function '$o.IsNull' parameter 1 type ");
        }
        o.Release();
        k.Release();
    }
    sslSetResultMessageHook(previous);
}

TEST_F(SslCompileTest, StringLiteralUsedTwiceTakesOneConstant)
{
    const dsDATA r = RunMain("func main : string\n  var s : string = \"ab\"\n  return s + \"ab\"\nend");
    EXPECT_STREQ(r.AsString().CStr(), "abab");
    // Both uses of "ab" refer to the same entry in the function's constant table. Separate entries
    // would make the count 2.
    EXPECT_EQ(Function("main")->constants.Count(), 1);
}

TEST_F(SslCompileTest, DelayedCallCode)
{
    // The two forms of a delayed call: a delay alone, and a delay followed by a second expression
    // in parentheses.
    ASSERT_EQ(Compile("func later\nend\nfunc main\n  later() : 1.5\n  later() : 2, (\"grp\")\nend\n").code, 0);
    const sslFUNC* f = Function("main");
    ASSERT_NE(f, nullptr);
    int delayed = 0;
    for (int i = 0; i < f->code.Count(); ++i) {
        if (f->code[i].opcode != OP_CALL_DELAYED)
            continue;
        // True for the first delayed call only. It has no second expression, and a false bool is
        // pushed in that place just before the call instruction.
        if (delayed++ == 0) {
            EXPECT_EQ(f->code[i - 1].opcode, OP_PUSH_BOOL);
            EXPECT_EQ(f->code[i - 1].operand, 0);
        }
        EXPECT_EQ(f->code[i + 1].opcode, OP_POP);   // the statement pops the callee
    }
    EXPECT_EQ(delayed, 2);
}

TEST_F(SslCompileTest, ForeachVisitsLiveObjectsOfTheClass)
{
    sslCLASS_REF item = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(item.ParseScript("var weight : int\n", nullptr).code, 0);
    // The script's @Item is looked up by this name, so the class must be named before main is
    // compiled and run.
    ASSERT_EQ(system.NameClass(dsSTRID("Item"), item).code, 0);
    sslOBJ_REF a = system.CreateObject(item, "a", nullptr);
    sslOBJ_REF b = system.CreateObject(item, "b", nullptr);
    ASSERT_EQ(a.SetVarByName(dsSTRID("weight"), dsMakeIntData(3)).code, 0);
    ASSERT_EQ(b.SetVarByName(dsSTRID("weight"), dsMakeIntData(40)).code, 0);
    // Both weights pass the filter, giving 3 + 40 = 43, and the second loop adds 1000 for each of
    // the two objects, giving 2043. The object running main is of another class and is not
    // visited. The last term adds nothing but makes the script reach an object by its $ name.
    EXPECT_EQ(RunMain("func main : int\n  var sum : int = 0\n"
                      "  foreach it : @Item (it.weight > 1)\n    sum := sum + it.weight\n  end\n"
                      "  foreach it : @Item\n    sum := sum + 1000\n  end\n"
                      "  return sum + $b.weight * 0\nend")
                  .AsInt(),
              2043);
    system.RemoveObject(a);
    system.RemoveObject(b);
}

TEST_F(SslCompileTest, OverridesAndEventHandlers)
{
    // The event and the base members must exist before the derived class is parsed, because its
    // overrides refer to them.
    ASSERT_EQ(cls.AddEvent("OnHit(a : int, b : int)", nullptr, nullptr).code, 0);
    ASSERT_EQ(Compile("var hits : int\nfunc score : int\n  return 1\nend\n").code, 0);
    sslCLASS_REF derived = system.CreateClass(cls);
    // A handler lists conditions, not parameters: 5 must match, * accepts any value, and a
    // condition left off the end, as in OnHit(7), accepts any value too. The body still reads b
    // under the name given in the event's declaration.
    ASSERT_EQ(derived
                  .ParseScript("override func score\n  return 2\nend\n"
                               "override OnHit(5, *)\n  hits := hits + b\nend\n"
                               "override event OnHit(7)\n  hits := hits + 100\nend\n",
                               nullptr)
                  .code,
              0)
        << LogText();
    sslOBJ_REF o = system.CreateObject(derived, "d", nullptr);
    dsDATA result;
    ASSERT_EQ(o.CallFuncByName(dsSTRID("score"), nullptr, 0, &result).code, 0);
    EXPECT_EQ(result.AsInt(), 2);
    // With b = 10, the value 5 adds 10 and 7 adds 100. No handler matches 9, which changes nothing
    // and still returns code 0, so hits ends at 110.
    for (int a : {5, 7, 9}) {
        dsDATA args[2] = {dsMakeIntData(a), dsMakeIntData(10)};
        EXPECT_EQ(o.HandleEventByName(dsSTRID("OnHit"), 2, args).code, 0);
    }
    dsDATA hits;
    ASSERT_EQ(o.GetVarByName(dsSTRID("hits"), hits).code, 0);
    EXPECT_EQ(hits.AsInt(), 110);
    system.RemoveObject(o);
}

TEST_F(SslCompileTest, StandaloneFunctionRunsOnAnObject)
{
    ASSERT_EQ(Compile("var n : int\n").code, 0);
    object = system.CreateObject(cls, "host", nullptr);
    sslSTANDALONE_FUNC f;
    // The text is a bare body without a func line. Its end closes the function, and what follows
    // is not compiled. Starting from 0, n becomes 4 and then 8.
    ASSERT_EQ(system.CompileFunction("n := n + 4\nn := n * 2\nend\nthis is not read", f, nullptr).code, 0);
    ASSERT_NE(f.Get(), nullptr);
    EXPECT_EQ(object.CallStandalone(f).code, 0);
    dsDATA n;
    ASSERT_EQ(object.GetVarByName(dsSTRID("n"), n).code, 0);
    EXPECT_EQ(n.AsInt(), 8);
    // Calling through a null object reference is reported as code 1 and not followed.
    EXPECT_EQ(sslOBJ_REF().CallStandalone(f).code, 1);
    sslSTANDALONE_FUNC bad;
    // A failed compile leaves the function reference empty, and the hint given by the host appears
    // in the log so that the source of the text can be recognised.
    const sslRESULT r = system.CompileFunction("\nbreak\n", bad, "my hint");
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(bad.Get(), nullptr);
    EXPECT_TRUE(LogHas("Hint: my hint"));
}

TEST_F(SslCompileTest, ObjectParseScriptKeepsValuesAndBindsContainerFunctions)
{
    ASSERT_EQ(Compile("var a : int = 1\n").code, 0);
    object = system.CreateObject(cls, "box", nullptr);
    // The value differs from the class default of 1, so the sum below tells whether the later
    // parse reset it.
    ASSERT_EQ(object.SetVarByName(dsSTRID("a"), dsMakeIntData(41)).code, 0);
    sslCLASS_REF otherClass = system.CreateClass(sslCLASS_REF());
    sslOBJ_REF other = system.CreateObject(otherClass, "other", nullptr);

    ASSERT_EQ(object
                  .ParseScript("var b : int = 2\n"
                               "func $other.peek : int\n  return a\nend\n"
                               "func sum : int\n  return a + b\nend\n",
                               nullptr)
                  .code,
              0);
    dsDATA result;
    ASSERT_EQ(object.CallFuncByName(dsSTRID("sum"), nullptr, 0, &result).code, 0);
    // The kept 41 plus 2: the new variable b also received its initial value on an object that
    // already existed.
    EXPECT_EQ(result.AsInt(), 43);
    // The function landed in the other object's class and reads the
    // container's members through its scope.
    ASSERT_EQ(other.CallFuncByName(dsSTRID("peek"), nullptr, 0, &result).code, 0);
    EXPECT_EQ(result.AsInt(), 41);
    // Without a container object the "$" form is refused.
    EXPECT_EQ(otherClass.ParseScript("func $box.f\nend\n", nullptr).code, 3);
    EXPECT_TRUE(LogHas("'func $box.f' only allowed in container objects"));
    system.RemoveObject(other);
}

// A script with the code and line its compile must return, and a part of the message it must log.
struct ERROR_CASE {
    const char* text;
    int code;
    int line;
    const char* message;
};

TEST_F(SslCompileTest, HandlerConditionErrors)
{
    ASSERT_EQ(cls.AddEvent("OnPair(a : int, b : int)", nullptr, nullptr).code, 0);
    // In this table code 3 goes with text that does not parse, and code 4 with a declaration that
    // parses but does not fit the event as declared: too many conditions, a wrong type, or an
    // override as a function.
    const ERROR_CASE cases[] = {
        {"override OnPair(1, 2, 3)\nend\n", 4, 1, "event OnPair have only 2 parameters (not 3)"},
        {"override OnPair(\"x\")\nend\n", 4, 1, "invalid event OnPair condition 1 type (got <string>, expected <int>)"},
        {"override OnPair()\nend\n", 3, 1, "unexpected token ')', expected immediate value"},
        {"override OnPair(1,)\nend\n", 3, 1, "unexpected token ')', expected immediate value"},
        {"override func OnPair\nend\n", 4, 2, "can't override function 'OnPair': it's not a function"},
    };
    for (const ERROR_CASE& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this a message from an earlier case could satisfy the check.
        gCompileLog.clear();
        const sslRESULT r = Compile(c.text);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.line, c.line);
        EXPECT_TRUE(LogHas(c.message)) << (gCompileLog.empty() ? "(nothing logged)" : gCompileLog.front());
    }
    // A condition may be left blank before a comma, with the same acceptance as *, whereas the
    // cases above show that a blank just before the closing parenthesis is refused. Two handlers
    // for the same event may stand in one text.
    EXPECT_EQ(Compile("override OnPair(, 2)\nend\noverride OnPair(*, 2)\nend\n").code, 0);
}

TEST_F(SslCompileTest, AFailingDeclarationAddsNothingAndEarlierMembersStay)
{
    const int before = cls->GetMemberCount();
    const sslRESULT r = Compile("func kept\nend\n"
                                "func broken : int\n  var x : int\n");   // no "end": fails at the end of text
    EXPECT_EQ(r.code, 3);
    // Declarations are added one by one as they are completed, so the total grows by one for kept
    // even though the parse as a whole returns an error.
    EXPECT_EQ(cls->GetMemberCount(), before + 1);
    EXPECT_GE(cls->FindMember(dsSTRID("kept")), 0);
    EXPECT_LT(cls->FindMember(dsSTRID("broken", true)), 0);
}

TEST_F(SslCompileTest, GlobalEventsAndFinalisedClasses)
{
    ASSERT_EQ(Compile("global event OnStart(level : string)\nend\n").code, 0);
    const int index = cls->FindMember(dsSTRID("OnStart"));
    // The event has an empty body and still counts as a script function. Its name is also entered
    // in the class's list of global events.
    EXPECT_TRUE(cls->IsSslFunction(index));
    ASSERT_EQ(cls->globalEventNames.Count(), 1);
    EXPECT_EQ(cls->globalEventNames[0], dsSTRID("OnStart"));

    // From here on the class takes no new members. The text below is valid, so the failure comes
    // back as code 1 and not as the 3 of a syntax error.
    cls.Finalize();
    const sslRESULT r = Compile("func late\nend\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(LogHas("class refused it"));
    EXPECT_LT(cls->FindMember(dsSTRID("late")), 0);
}

TEST_F(SslCompileTest, EmptyScriptsAndMissingFinalLineEnd)
{
    EXPECT_EQ(Compile("").code, 0);
    EXPECT_EQ(Compile("\n\n\n").code, 0);
    EXPECT_EQ(Compile("// only a comment").code, 0);
    // Parameters may go without a type, a comma may follow the last one, and the closing end needs
    // no line break after it.
    EXPECT_EQ(Compile("func f(a, b,)\nend").code, 0);
    // A null text is accepted like an empty one, while a null class or object reference gives code
    // 1 even with a valid script.
    EXPECT_EQ(cls.ParseScript(nullptr, nullptr).code, 0);
    EXPECT_EQ(sslCLASS_REF().ParseScript("func f\nend\n", nullptr).code, 1);
    EXPECT_EQ(sslOBJ_REF().ParseScript("func f\nend\n", nullptr).code, 1);
}

TEST_F(SslCompileTest, NestingIsBounded)
{
    // Nesting this deep must end as an ordinary compile error. The parentheses are balanced, so
    // depth is the one thing wrong with the text.
    const std::string deepParens =
        "func f : int\n  return " + std::string(5000, '(') + "1" + std::string(5000, ')') + "\nend\n";
    sslRESULT r = Compile(deepParens.c_str());
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(LogHas("nesting too deep"));

    std::string deepBlocks = "func f\n";
    for (int i = 0; i < 2000; ++i)
        deepBlocks += "while true\n";
    r = Compile(deepBlocks.c_str());
    EXPECT_EQ(r.code, 3);

    // Builds f(f(f and so on, 3000 calls deep and never closed, to cover nesting through argument
    // lists.
    std::string deepCalls = "func f\n  f";
    for (int i = 0; i < 3000; ++i)
        deepCalls += "(f";
    r = Compile(deepCalls.c_str());
    EXPECT_EQ(r.code, 3);

    // A long "else if" chain is no nesting.
    std::string chain = "func f(n : int) : int\n  if n = 0\n    return 0\n";
    // Adds links for 1 to 499, and a single end closes the whole chain. f(499) has to pass every
    // earlier condition to reach the last link, and would return -1 if none matched. The failed
    // compiles above left no f behind, so the name is free.
    for (int i = 1; i < 500; ++i)
        chain += "  else if n = " + std::to_string(i) + "\n    return " + std::to_string(i) + "\n";
    chain += "  end\n  return -1\nend\nfunc main : int\n  return f(499)\nend\n";
    EXPECT_EQ(RunMain(chain.c_str()).AsInt(), 499);
}

}   // namespace

namespace {

// Needs no fixture, since the scan works on the text alone, without a system or a class.
TEST(SslScanContainers, CollectsSortedUniqueContainerTexts)
{
    sslLEX lex("func $door.Open\nend\noverride @Guard.OnSee\nend\noverride func $door.Close\nend\n"
               "func plain\nend\noverride event $alarm.OnRing\nend\nvar x : int\n",
               sslLEX_NO_LIMIT);
    dsVECTOR<dsSTRING> found;
    ASSERT_EQ(sslScanContainers(lex, found).code, 0);
    // $door appears twice and is listed once, and plain and x have no container and add nothing.
    // The order is by character, so $ comes before @. The count is asserted because the elements
    // are read next.
    ASSERT_EQ(found.Count(), 3);
    EXPECT_STREQ(found[0].CStr(), "$alarm");
    EXPECT_STREQ(found[1].CStr(), "$door");
    EXPECT_STREQ(found[2].CStr(), "@Guard");

    // A number where a function name is expected stops the scan with the code of a syntax error.
    sslLEX bad("func 5\n", sslLEX_NO_LIMIT);
    dsVECTOR<dsSTRING> none;
    EXPECT_EQ(sslScanContainers(bad, none).code, 3);
}

}   // namespace
