// The rule compiler and interpreter: grammar and precedence, code layout
// and jump threading, inheritance, failures and their report, and bounded
// behaviour on arbitrary text and malformed code.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/ps/ps_section.h"
#include "engine/sml/sml_compile.h"
#include "engine/sml/sml_program.h"
#include "engine/sml/sml_registry.h"
#include "engine/ssl/ssl_system.h"

namespace {

// What the test handlers see: the truth of each named condition, and a
// log of every condition tested ("?A") and action run ("!x").
struct TRACE {
    std::vector<std::string> names;   // argument word -> name
    std::map<std::string, bool> truth;
    std::vector<std::string> log;
    std::vector<std::vector<std::string>> parsedArgs;

    int32_t Word(const std::string& name)
    {
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name)
                return static_cast<int32_t>(i);
        }
        names.push_back(name);
        return static_cast<int32_t>(names.size() - 1);
    }
    std::string Joined() const
    {
        std::string out;
        for (const std::string& entry : log)
            out += (out.empty() ? "" : " ") + entry;
        return out;
    }
};

TRACE* gTrace = nullptr;

// Each argument text becomes one word naming it.
void ParseNames(const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code)
{
    std::vector<std::string> texts;
    for (const dsSTRING& arg : args) {
        texts.push_back(arg.CStr());
        code.Push(gTrace->Word(arg.CStr()));
    }
    gTrace->parsedArgs.push_back(texts);
}

std::string NamesOf(int count, const int32_t* words)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += gTrace->names.at(static_cast<size_t>(words[i]));
    return out;
}

// Is(name): true when the trace says so.
class IS : public smlCONDITION {
public:
    void Parse(sslRESULT&, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override
    {
        ParseNames(args, code);
    }
    bool Run(void* context, int count, int32_t* words) override
    {
        EXPECT_EQ(context, gTrace);
        const std::string name = NamesOf(count, words);
        gTrace->log.push_back("?" + name);
        return gTrace->truth[name];
    }
};

// Do(name...): logs "!" and the names.
class DO : public smlACTION {
public:
    void Parse(sslRESULT&, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override
    {
        ParseNames(args, code);
    }
    void Run(void* context, int count, int32_t* words) override
    {
        EXPECT_EQ(context, gTrace);
        gTrace->log.push_back("!" + NamesOf(count, words));
    }
};

// Picky(): refuses its arguments with code 7.
class PICKY : public smlACTION {
public:
    void Parse(sslRESULT& result, dscDESC*, const dsVECTOR<dsSTRING>&, dsVECTOR<int32_t>&) override { result.code = 7; }
    void Run(void*, int, int32_t*) override {}
};

std::vector<std::pair<int, std::string>> gLog;

void CaptureLog(int level, const char* text, int line) { gLog.emplace_back(level * 100000 + line, text); }

using KEYS = std::vector<std::pair<const char*, const char*>>;

// Each test starts from a registry holding Is, Do and Picky and an empty trace.
class SmlCompile : public ::testing::Test {
protected:
    void SetUp() override
    {
        gTrace = &trace;
        sentinel = new smlPROGRAM();
        gLog.clear();
        sslSetLogCallback(CaptureLog);
        smlREGISTRY& registry = smlGetRegistry();
        registry.Clear();
        ASSERT_EQ(smlAddCondition("Is", new IS()).code, 0);
        ASSERT_EQ(smlAddAction("Do", new DO()).code, 0);
        ASSERT_EQ(smlAddAction("Picky", new PICKY()).code, 0);
    }
    void TearDown() override
    {
        for (smlPROGRAM* program : programs)
            program->Release();
        sentinel->Release();
        smlGetRegistry().Clear();
        sslSetLogCallback(nullptr);
        gTrace = nullptr;
    }

    // Compiles the keys in order over `parent`; null on failure, with the
    // result in `last`.
    smlPROGRAM* Compile(const KEYS& keys, const smlPROGRAM* parent = nullptr)
    {
        psSECTION section;
        section.Create();
        for (const auto& [key, text] : keys)
            EXPECT_TRUE(section.SetValue(key, dsDATA::FromString(text))) << key;
        smlPROGRAM* program = sentinel;   // overwritten on every path
        last = smlCompileProgram(program, nullptr, parent, section, "test hint");
        EXPECT_NE(program, sentinel);
        EXPECT_EQ(program == nullptr, last.code != 0);
        if (program)
            programs.push_back(program);
        return program;
    }
    smlPROGRAM* CompileRule(const char* text) { return Compile({{"rule", text}}); }

    // Runs the program with the named conditions true; the log.
    std::string Run(smlPROGRAM* program, std::initializer_list<const char*> trueNames = {})
    {
        trace.truth.clear();
        trace.log.clear();
        for (const char* name : trueNames)
            trace.truth[name] = true;
        smlRunProgram(&trace, program);
        return trace.Joined();
    }

    TRACE trace;
    smlPROGRAM* sentinel = nullptr;
    sslRESULT last;
    std::vector<smlPROGRAM*> programs;
};

// Every jump of a finished program: no mark left, a target ahead of it
// inside the code, and never a target that is a jump the truth value
// already decides (an unconditional jump after any jump, or any jump after
// a conditional one).
void ExpectThreadedJumps(const smlPROGRAM& program)
{
    const dsVECTOR<int32_t>& code = program.code;
    int i = 0;
    while (i < code.Count()) {
        const int32_t op = code[i];
        ASSERT_GE(op, 0) << "mark left at " << i;
        if (op == smlOP_CONDITION || op == smlOP_ACTION) {
            ASSERT_LT(i + 2, code.Count());
            i += 3 + code[i + 2];
            continue;
        }
        if (op < smlOP_JUMP || op > smlOP_JUMP_FALSE) {
            ++i;
            continue;
        }
        ASSERT_LT(i + 1, code.Count());
        const int target = i + 1 + code[i + 1];
        EXPECT_GT(target, i + 1) << "jump at " << i;
        EXPECT_LE(target, code.Count()) << "jump at " << i;
        if (target < code.Count()) {
            const int32_t at = code[target];
            EXPECT_NE(at, smlOP_JUMP) << "jump at " << i << " lands on a jump";
            if (op != smlOP_JUMP) {
                EXPECT_TRUE(at < smlOP_JUMP || at > smlOP_JUMP_FALSE) << "jump at " << i << " lands on a jump";
            }
        }
        i += 2;
    }
    EXPECT_EQ(i, code.Count());
}

std::vector<int32_t> Words(const smlPROGRAM& program)
{
    return std::vector<int32_t>(program.code.begin(), program.code.end());
}

TEST_F(SmlCompile, OrBindsTighterThanAnd)
{
    smlPROGRAM* p = CompileRule("if Is(A) or Is(B) and Is(C) Do(yes) else Do(no) end");
    ASSERT_NE(p, nullptr);
    for (int bits = 0; bits < 8; ++bits) {
        const bool a = bits & 1, b = bits & 2, c = bits & 4;
        trace.truth.clear();
        trace.truth["A"] = a;
        trace.truth["B"] = b;
        trace.truth["C"] = c;
        trace.log.clear();
        smlRunProgram(&trace, p);
        EXPECT_EQ(trace.log.back(), (a || b) && c ? "!yes" : "!no") << bits;
    }
    // Short-circuit: A true skips B; A and B false skip C.
    EXPECT_EQ(Run(p, {"A", "C"}), "?A ?C !yes");
    EXPECT_EQ(Run(p, {}), "?A ?B !no");
}

TEST_F(SmlCompile, ResolvedWordsOfAThreadedCondition)
{
    smlPROGRAM* p = CompileRule("if Is(A) or Is(B) and Is(C) Do(x) end");
    ASSERT_NE(p, nullptr);
    const int32_t a = trace.Word("A"), b = trace.Word("B"), c = trace.Word("C"), x = trace.Word("x");
    // The "or" jump (true) would land on the "and" jump (false), which it
    // cannot take: it goes straight on to C. The "and" jump (false) would
    // land on the if's jump (false): it goes straight to the end.
    const std::vector<int32_t> expected = {
        0, 0, 1, a, 4, 7,    // Is(A); true: to Is(C)
        0, 0, 1, b, 5, 11,   // Is(B); false: to the end
        0, 0, 1, c, 5, 5,    // Is(C); false: to the end
        1, 0, 1, x,          // Do(x)
    };
    EXPECT_EQ(Words(*p), expected);
    ASSERT_EQ(p->entries.Count(), 1);
    EXPECT_EQ(p->entries[0].key, dsSTRID("rule"));
    EXPECT_EQ(p->entries[0].start, 0);
    EXPECT_EQ(p->entries[0].length, 22);
    EXPECT_EQ(p->RefCount(), 1);
}

TEST_F(SmlCompile, NotAndGroups)
{
    smlPROGRAM* p = Compile({
        {"group", "if not (Is(A) or Is(B)) Do(none) end"},
        {"plain", "if not Is(A) or Is(B) Do(either) end"},
        {"nested", "if ((Is(A))) and not Is(B) Do(onlyA) end"},
    });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Run(p, {}), "?A ?B !none ?A !either ?A");
    EXPECT_EQ(Run(p, {"A"}), "?A ?A ?B ?A ?B !onlyA");
    EXPECT_EQ(Run(p, {"B"}), "?A ?B ?A !either ?A");
    ExpectThreadedJumps(*p);
}

TEST_F(SmlCompile, ElseAndElseIf)
{
    smlPROGRAM* p = Compile({
        {"chain", "if Is(A) Do(a) else if Is(B) Do(b) else Do(other) end"},
        {"nested", "if Is(A) if Is(B) Do(ab) else Do(aNotB) end Do(a2) else Do(notA) end Do(x)"},
    });
    // "Do(x)" after the last "end" stands at the top level.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(last.code, 3);

    p = Compile({
        {"chain", "if Is(A) Do(a) else if Is(B) Do(b) else Do(other) end"},
        {"nested", "if Is(A) if Is(B) Do(ab) else Do(aNotB) end Do(a2) else Do(notA) end"},
        {"empty", ""},
        {"comment", "// nothing here\n/* at all */"},
    });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Run(p, {"A", "B"}), "?A !a ?A ?B !ab !a2");
    EXPECT_EQ(Run(p, {"A"}), "?A !a ?A ?B !aNotB !a2");
    EXPECT_EQ(Run(p, {"B"}), "?A ?B !b ?A !notA");
    EXPECT_EQ(Run(p, {}), "?A ?B !other ?A !notA");
    EXPECT_EQ(p->entries.Count(), 4);
    ExpectThreadedJumps(*p);
}

TEST_F(SmlCompile, AllFalseVisitsEveryEntry)
{
    smlPROGRAM* p = Compile({
        {"one", "if Is(A) Do(1) end if Is(B) and Is(C) Do(2) end"},
        {"two", "if Is(D) or Is(E) Do(3) else if Is(F) Do(4) end"},
        {"three", "if not not_a_group_is_fine_here_as_a_name(x) Do(5) end"},
    });
    // An unknown condition name is an error of its own.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(last.code, 4);

    p = Compile({
        {"one", "if Is(A) Do(1) end if Is(B) and Is(C) Do(2) end"},
        {"two", "if Is(D) or Is(E) Do(3) else if Is(F) Do(4) end"},
        {"three", "if Is(G) if Is(H) Do(5) end end"},
    });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Run(p, {}), "?A ?B ?D ?E ?F ?G");
}

TEST_F(SmlCompile, ArgumentsAreOneTokenEach)
{
    smlPROGRAM* p = CompileRule("if Is(A) Do(1, .5, \"s t\", word, if,) Do() Do(,) end");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(trace.parsedArgs.size(), 4u);
    EXPECT_EQ(trace.parsedArgs[1], (std::vector<std::string>{"1", ".5", "s t", "word", "if"}));
    EXPECT_EQ(trace.parsedArgs[2], std::vector<std::string>{});
    // An operator token in first place is an argument with empty text.
    EXPECT_EQ(trace.parsedArgs[3], std::vector<std::string>{""});
}

TEST_F(SmlCompile, FailuresAndTheirCodes)
{
    struct CASE {
        const char* text;
        int code;
        int line;
        const char* message;
    };
    const CASE cases[] = {
        {"Do(x)", 3, 1, "invalid token 'IDENTIFIER', expected 'EOF'"},
        {"if Is(A) Do(x)", 3, 1, "invalid token 'EOF', expected 'end'"},
        {"if Is(A) Do(x) end end", 3, 1, "invalid token 'end', expected 'EOF'"},
        {"if Is(A)\nDo(x) else\nend else", 3, 3, "invalid token 'else', expected 'EOF'"},
        {"if Nope(A) Do(x) end", 4, 1, "Unknown condition 'Nope'"},
        {"if Is(A)\n  Is(B) end", 4, 2, "Unknown action 'Is'"},
        {"if Do(A) Do(x) end", 4, 1, "Unknown condition 'Do'"},
        {"if \"A\" Do(x) end", 3, 1, "Unexpected token 'STRING' 'A' in condition"},
        {"if not not Is(A) end", 3, 1, "Unexpected token 'not' 'not' in condition"},
        {"if (Is(A) Do(x) end", 3, 1, "invalid token 'IDENTIFIER', expected ')'"},
        {"if Is(A, B Do(x) end", 3, 1, "invalid token 'IDENTIFIER', expected ')'"},
        {"if Is A Do(x) end", 3, 1, "invalid token 'IDENTIFIER', expected '('"},
        {"if Is(A) CallParent Do(x) end", 3, 1, "invalid token 'IDENTIFIER', expected '('"},
        {"if Is(A) Picky(1) end", 7, 1, "arguments of 'Picky' refused"},
        {"if Is(.) end", 3, 1, "unexpected char '.'"},
        {"\n\nif Is(A) - end", 3, 3, "unknown char '-'"},
    };
    for (const CASE& c : cases) {
        gLog.clear();
        EXPECT_EQ(CompileRule(c.text), nullptr) << c.text;
        EXPECT_EQ(last.code, c.code) << c.text;
        EXPECT_EQ(last.line, c.line) << c.text;
        ASSERT_EQ(gLog.size(), 1u) << c.text;
        EXPECT_EQ(gLog[0].first, 100000 + c.line) << c.text;
        EXPECT_EQ(gLog[0].second, std::string("SML program parsing error: ") + c.message +
                                      " (line: " + std::to_string(c.line) + "), hint : test hint")
            << c.text;
    }
}

TEST_F(SmlCompile, InheritanceAndCallParent)
{
    smlPROGRAM* parent = Compile({
        {"walk", "if Is(A) Do(pw) end"},
        {"run", "if Is(A) Do(pr1) else Do(pr2) end"},
        {"idle", "if Is(B) Do(pi) end"},
    });
    ASSERT_NE(parent, nullptr);
    const std::vector<int32_t> parentWords = Words(*parent);

    smlPROGRAM* child = Compile(
        {
            {"run", "if Is(C) Do(c1) CallParent() Do(c2) end"},
            {"jump", "if Is(C) CallParent() Do(j) end"},
            {"idle", "if Is(B) Do(ci) end"},
        },
        parent);
    ASSERT_NE(child, nullptr);
    // Inherited entries come first, then the section's in its order.
    ASSERT_EQ(child->entries.Count(), 4);
    const char* keys[] = {"walk", "run", "jump", "idle"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(child->entries[i].key, dsSTRID(keys[i])) << i;
    const smlENTRY* walk = child->FindEntry(dsSTRID("walk"));
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->start, 0);
    EXPECT_EQ(walk->length, parent->FindEntry(dsSTRID("walk"))->length);

    // The spliced copy keeps the parent's relative jumps working at its new
    // place; "idle" is replaced without CallParent; the parent has no
    // "jump" so its CallParent adds nothing.
    EXPECT_EQ(Run(child, {"A", "C"}), "?A !pw ?C !c1 ?A !pr1 !c2 ?C !j ?B");
    EXPECT_EQ(Run(child, {"C", "B"}), "?A ?C !c1 ?A !pr2 !c2 ?C !j ?B !ci");
    EXPECT_EQ(Run(child, {}), "?A ?C ?C ?B");
    ExpectThreadedJumps(*child);
    EXPECT_EQ(Words(*parent), parentWords);

    // A grandchild that names nothing inherits the whole child program.
    smlPROGRAM* grandchild = Compile({}, child);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(Words(*grandchild), Words(*child));
    EXPECT_EQ(grandchild->entries.Count(), 4);

    // A description without the section inherits the parent as it is.
    smlPROGRAM* copy = nullptr;
    EXPECT_EQ(smlCompileProgram(copy, nullptr, parent, psSECTION(), "").code, 0);
    ASSERT_NE(copy, nullptr);
    programs.push_back(copy);
    EXPECT_EQ(Words(*copy), parentWords);
    EXPECT_EQ(copy->entries.Count(), 3);

    // Without a parent, CallParent adds nothing.
    smlPROGRAM* orphan = CompileRule("if Is(A) CallParent() Do(x) end");
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(Run(orphan, {"A"}), "?A !x");
}

TEST_F(SmlCompile, FailedChildLeavesNoProgram)
{
    smlPROGRAM* parent = CompileRule("if Is(A) Do(p) end");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(Compile({{"rule", "if Is(A) CallParent() end"}, {"bad", "Do(x)"}}, parent), nullptr);
    EXPECT_EQ(last.code, 3);
    EXPECT_EQ(Run(parent, {"A"}), "?A !p");
}

TEST_F(SmlCompile, UnnamedKeyRunsButIsNotAnEntry)
{
    smlPROGRAM* parent = Compile({{"", "if Is(A) Do(anon) end"}, {"named", "if Is(A) Do(n) end"}});
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(Run(parent, {"A"}), "?A !anon ?A !n");
    ASSERT_EQ(parent->entries.Count(), 1);
    EXPECT_EQ(parent->entries[0].key, dsSTRID("named"));
    // Only entries are inherited.
    smlPROGRAM* child = Compile({}, parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Run(child, {"A"}), "?A !n");
}

TEST_F(SmlCompile, DeepNestingFailsCleanly)
{
    std::string parens = "if ";
    std::string ifs;
    for (int i = 0; i < 5000; ++i) {
        parens += "(";
        ifs += "if Is(A) ";
    }
    EXPECT_EQ(CompileRule(parens.c_str()), nullptr);
    EXPECT_EQ(last.code, 3);
    EXPECT_EQ(CompileRule(ifs.c_str()), nullptr);
    EXPECT_EQ(last.code, 3);

    // Moderate nesting is fine.
    std::string ok = "if ";
    for (int i = 0; i < 50; ++i)
        ok += "(";
    ok += "Is(A)";
    for (int i = 0; i < 50; ++i)
        ok += ")";
    ok += " Do(x) end";
    smlPROGRAM* p = CompileRule(ok.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Run(p, {"A"}), "?A !x");
}

// A random condition over A, B and C with its expected value: "or" binds
// tighter than "and", "not" applies to one primary.
struct EXPR {
    std::string text;
    std::function<bool(bool, bool, bool)> eval;
};

EXPR RandomPrimary(std::mt19937& rng, int depth);

EXPR RandomCondition(std::mt19937& rng, int depth)
{
    // condition: or-term { and or-term }, or-term: not-term { or not-term }
    auto notTerm = [&]() {
        EXPR e = RandomPrimary(rng, depth);
        if (rng() % 3 == 0) {
            auto inner = e.eval;
            e = {"not " + e.text, [inner](bool a, bool b, bool c) { return !inner(a, b, c); }};
        }
        return e;
    };
    auto orTerm = [&]() {
        EXPR e = notTerm();
        while (rng() % 3 == 0) {
            EXPR r = notTerm();
            auto l = e.eval, rr = r.eval;
            e = {e.text + " or " + r.text, [l, rr](bool a, bool b, bool c) { return l(a, b, c) || rr(a, b, c); }};
        }
        return e;
    };
    EXPR e = orTerm();
    while (rng() % 3 == 0) {
        EXPR r = orTerm();
        auto l = e.eval, rr = r.eval;
        e = {e.text + " and " + r.text, [l, rr](bool a, bool b, bool c) { return l(a, b, c) && rr(a, b, c); }};
    }
    return e;
}

EXPR RandomPrimary(std::mt19937& rng, int depth)
{
    if (depth < 4 && rng() % 4 == 0) {
        EXPR inner = RandomCondition(rng, depth + 1);
        return {"(" + inner.text + ")", inner.eval};
    }
    switch (rng() % 3) {
    case 0: return {"Is(A)", [](bool a, bool, bool) { return a; }};
    case 1: return {"Is(B)", [](bool, bool b, bool) { return b; }};
    default: return {"Is(C)", [](bool, bool, bool c) { return c; }};
    }
}

TEST_F(SmlCompile, RandomConditionsMatchTheirMeaning)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; ++round) {
        const EXPR e = RandomCondition(rng, 0);
        const std::string text = "if " + e.text + " Do(t) else Do(f) end if Is(A) Do(after) end";
        smlPROGRAM* p = CompileRule(text.c_str());
        ASSERT_NE(p, nullptr) << text;
        ExpectThreadedJumps(*p);
        for (int bits = 0; bits < 8; ++bits) {
            const bool a = bits & 1, b = bits & 2, c = bits & 4;
            trace.truth = {{"A", a}, {"B", b}, {"C", c}};
            trace.log.clear();
            smlRunProgram(&trace, p);
            // The first action is the verdict; the second rule always runs.
            std::vector<std::string> actions;
            for (const std::string& entry : trace.log) {
                if (entry[0] == '!')
                    actions.push_back(entry);
            }
            ASSERT_FALSE(actions.empty()) << text;
            EXPECT_EQ(actions[0], e.eval(a, b, c) ? "!t" : "!f") << text << " bits " << bits;
            EXPECT_EQ(trace.log.back(), a ? "!after" : "?A") << text;
        }
    }
}

TEST_F(SmlCompile, TokenSoupNeverCrashes)
{
    static const char* const kFragments[] = {
        "if", "else", "end", "and", "or", "not", "(", ")", ",", "Is", "Do", "CallParent", "A",  "\"s\"",
        ".5", "7",    "/*",  "*/",  "//", "\n",  "x", ".", "/", "+",  "\"", "Picky",      "\\", "|",
    };
    smlPROGRAM* parent = CompileRule("if Is(A) Do(p) end");
    ASSERT_NE(parent, nullptr);
    std::mt19937 rng(7);
    int compiled = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 24);
        for (int i = 0; i < n; ++i) {
            text += kFragments[rng() % (sizeof(kFragments) / sizeof(kFragments[0]))];
            if (rng() % 3 != 0)
                text += ' ';
        }
        smlPROGRAM* p = Compile({{"rule", text.c_str()}}, round % 2 ? parent : nullptr);
        if (!p) {
            EXPECT_TRUE(last.code == 3 || last.code == 4 || last.code == 7) << text << " -> " << last.code;
            continue;
        }
        ++compiled;
        ExpectThreadedJumps(*p);
        Run(p, {"A"});
    }
    EXPECT_GT(compiled, 0);
}

// Hand-made programs with words the compiler never writes.
TEST_F(SmlCompile, MalformedCodeStaysInBounds)
{
    const int32_t is = smlGetRegistry().FindCondition(dsSTRID("Is"));
    const int32_t act = smlGetRegistry().FindAction(dsSTRID("Do"));
    const int32_t x = trace.Word("x");
    struct CASE {
        std::vector<int32_t> code;
        const char* log;
    };
    const CASE cases[] = {
        {{3, -2, 1, act, 1, x}, ""},                       // backward jump ends the run
        {{3, 0, 1, act, 1, x}, ""},                        // a jump onto its own operand
        {{3, 1000, 1, act, 1, x}, ""},                     // past the end
        {{3, 4, 1, act, 1, x}, ""},                        // exactly to the end
        {{1, act, 5, x}, ""},                              // arguments overrun the code
        {{1, act, -1, x}, ""},                             // negative count
        {{1, act}, ""},                                    // truncated call
        {{5}, ""},                                         // truncated jump
        {{0, 99, 0, 5, 2, 1, act, 1, x}, ""},              // no such condition: false
        {{1, 99, 0, 7, -5, 1, act, 1, x}, "!x"},           // no such action; unknown words skipped
        {{0, is, 1, x, 4, 4, 1, act, 1, x, 2}, "?x !x"},   // false: falls through
    };
    for (const CASE& c : cases) {
        smlPROGRAM* p = new smlPROGRAM();
        programs.push_back(p);
        for (int32_t word : c.code)
            p->code.Push(word);
        EXPECT_EQ(Run(p), c.log);
    }
    smlRunProgram(&trace, nullptr);
}

}   // namespace
