#include "engine/sml/sml_compile.h"

#include <algorithm>

#include "engine/ps/ps_section_iter.h"
#include "engine/sml/sml_lex.h"
#include "engine/sml/sml_program.h"
#include "engine/sml/sml_registry.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Nesting of parentheses and if-statements beyond this fails the text
// instead of exhausting the native stack.
constexpr int kMaxNesting = 200;

// One compilation: the program being built, its parent, the description,
// and per entry the lexer and the label positions (-1 until placed).
class smlCOMPILER {
public:
    smlCOMPILER(const smlREGISTRY& registry, smlPROGRAM& program, const smlPROGRAM* parent, dscDESC* desc)
        : registry(registry), program(program), parent(parent), desc(desc)
    {
    }

    // Appends the parent's entries whose keys the section does not name.
    void InheritParent(const psSECTION& section);
    // Compiles `text` as the entry `key` at the end of the program.
    void CompileEntry(dsSTRID key, const char* text);

    // The line of the entry being compiled (1 outside any).
    int Line() const { return lex ? lex->Line() : 1; }

private:
    // Raises sslERROR with the lexer's line.
    [[noreturn]] void Fail(int code, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    void CompileIf();
    void CompileStatements();
    void CompileCondition();
    void CompileOrTerm();
    void CompileNotTerm();
    void CompilePrimary();
    // Writes opcode, handler index and the handler's compiled arguments.
    void CompileCall(int32_t opcode, int index, smlHANDLER* handler);
    void ReadArguments(dsVECTOR<dsSTRING>& args);
    // Appends the parent's code of every parent entry named `key`.
    void SpliceParent(dsSTRID key);
    void AppendParentCode(const smlENTRY& entry);

    int NewLabel();
    void PlaceLabel(int label);
    // A jump with the mark bit set and a label number as its operand.
    void EmitMarkedJump(int32_t opcode, int label);
    // The position of a placed label.
    int LabelTarget(int32_t label) const;
    // Replaces the marked jumps of the code from `start` by offsets,
    // threading jump chains, and clears every mark.
    void ResolveJumps(int start);
    void Enter();
    void Leave() { --depth; }

    const smlREGISTRY& registry;
    smlPROGRAM& program;
    const smlPROGRAM* parent;
    dscDESC* desc;
    smlLEX* lex = nullptr;
    dsSTRID entryKey;
    dsVECTOR<int> labels;
    int depth = 0;
};

void smlCOMPILER::Fail(int code, const char* format, ...) const
{
    sslERROR error(code, Line(), "%s", "");
    va_list args;
    va_start(args, format);
    std::vsnprintf(error.message, sizeof(error.message), format, args);
    va_end(args);
    throw error;
}

void smlCOMPILER::Enter()
{
    if (++depth > kMaxNesting)
        Fail(3, "nesting deeper than %d", kMaxNesting);
}

void smlCOMPILER::CompileEntry(dsSTRID key, const char* text)
{
    smlLEX entryLex(text ? text : "");
    lex = &entryLex;
    entryKey = key;
    labels.Clear();
    depth = 0;
    lex->Next(false);

    const int start = program.code.Count();
    const int entryIndex = program.entries.Count();
    smlENTRY entry;
    entry.key = key;
    entry.start = start;
    entry.length = 0;
    program.entries.Push(entry);

    while (lex->Is(TK_IF))
        CompileIf();
    lex->Require(TK_EOF);
    ResolveJumps(start);

    program.entries[entryIndex].length = program.code.Count() - start;
    // An unnamed key's code runs, but cannot be inherited or called.
    if (!key.IsValid() || key.IsEmpty())
        program.entries.Truncate(entryIndex);
    lex = nullptr;
}

void smlCOMPILER::CompileIf()
{
    Enter();
    lex->Next(false);   // "if"
    const int skip = NewLabel();
    CompileCondition();
    EmitMarkedJump(smlOP_JUMP_FALSE, skip);
    CompileStatements();
    if (lex->Is(TK_ELSE)) {
        lex->Next(false);
        const int done = NewLabel();
        EmitMarkedJump(smlOP_JUMP, done);
        PlaceLabel(skip);
        if (lex->Is(TK_IF)) {
            // "else if": the inner statement's "end" closes both.
            CompileIf();
        } else {
            CompileStatements();
            lex->Expect(TK_END);
        }
        PlaceLabel(done);
    } else {
        PlaceLabel(skip);
        lex->Expect(TK_END);
    }
    Leave();
}

void smlCOMPILER::CompileStatements()
{
    for (;;) {
        if (lex->Is(TK_IF)) {
            CompileIf();
            continue;
        }
        if (!lex->Is(TK_IDENTIFIER))
            return;
        if (lex->Text() == "CallParent") {
            lex->Next(false);
            lex->Expect(TK_LPAREN);
            lex->Expect(TK_RPAREN);
            SpliceParent(entryKey);
            continue;
        }
        const int index = registry.FindAction(dsSTRID(lex->Text(), true));
        if (index < 0)
            Fail(4, "Unknown action '%s'", lex->Text().CStr());
        CompileCall(smlOP_ACTION, index, registry.GetAction(index));
    }
}

// condition: or-term { "and" or-term }
void smlCOMPILER::CompileCondition()
{
    const int done = NewLabel();
    CompileOrTerm();
    while (lex->Is(TK_AND)) {
        EmitMarkedJump(smlOP_JUMP_FALSE, done);
        lex->Next(false);
        CompileOrTerm();
    }
    PlaceLabel(done);
}

// or-term: not-term { "or" not-term }
void smlCOMPILER::CompileOrTerm()
{
    const int done = NewLabel();
    CompileNotTerm();
    while (lex->Is(TK_OR)) {
        EmitMarkedJump(smlOP_JUMP_TRUE, done);
        lex->Next(false);
        CompileNotTerm();
    }
    PlaceLabel(done);
}

void smlCOMPILER::CompileNotTerm()
{
    if (!lex->Is(TK_NOT)) {
        CompilePrimary();
        return;
    }
    lex->Next(false);
    CompilePrimary();
    program.code.Push(smlOP_NOT);
}

void smlCOMPILER::CompilePrimary()
{
    if (lex->Is(TK_LPAREN)) {
        Enter();
        lex->Next(false);
        CompileCondition();
        lex->Expect(TK_RPAREN);
        Leave();
        return;
    }
    if (!lex->Is(TK_IDENTIFIER))
        Fail(3, "Unexpected token '%s' '%s' in condition", sslLEX::TokenName(lex->Kind()), lex->Text().CStr());
    const int index = registry.FindCondition(dsSTRID(lex->Text(), true));
    if (index < 0)
        Fail(4, "Unknown condition '%s'", lex->Text().CStr());
    CompileCall(smlOP_CONDITION, index, registry.GetCondition(index));
}

void smlCOMPILER::CompileCall(int32_t opcode, int index, smlHANDLER* handler)
{
    const dsSTRING name = lex->Text();
    lex->Next(false);
    dsVECTOR<dsSTRING> args;
    ReadArguments(args);

    // The handler writes into words of its own, so it cannot disturb the
    // program's code; its words follow the call's header.
    dsVECTOR<int32_t> words;
    sslRESULT result;
    handler->Parse(result, desc, args, words);
    if (result.code != 0)
        Fail(result.code, "arguments of '%s' refused", name.CStr());
    program.code.Push(opcode);
    program.code.Push(index);
    program.code.Push(words.Count());
    program.code.InsertRange(program.code.Count(), words.Data(), words.Count());
}

// "(" [ token { "," token } [","] ] ")": each argument is one token of any
// kind but ")", passed as its text.
void smlCOMPILER::ReadArguments(dsVECTOR<dsSTRING>& args)
{
    lex->Require(TK_LPAREN);
    lex->Next(false);
    while (!lex->Is(TK_RPAREN)) {
        args.Push(lex->Text());
        lex->Next(false);
        if (lex->Is(TK_COMMA))
            lex->Next(false);
        else
            lex->Require(TK_RPAREN);
    }
    lex->Next(false);
}

void smlCOMPILER::SpliceParent(dsSTRID key)
{
    if (!parent)
        return;
    for (const smlENTRY& entry : parent->entries) {
        if (entry.key == key)
            AppendParentCode(entry);
    }
}

void smlCOMPILER::AppendParentCode(const smlENTRY& entry)
{
    const int size = parent->code.Count();
    if (entry.start < 0 || entry.length < 0 || entry.start > size || entry.length > size - entry.start)
        Fail(1, "parent entry '%s' lies outside the parent's code", entry.key.GetStr());
    program.code.InsertRange(program.code.Count(), parent->code.Data() + entry.start, entry.length);
}

void smlCOMPILER::InheritParent(const psSECTION& section)
{
    if (!parent)
        return;
    dsVECTOR<dsSTRID> named;
    for (psSECTION_ITERATOR it(section, -1); !it.IsEnd(); it.Next())
        named.Push(it.GetKeyName());
    // Ordered by id identity, for the lookups below.
    const auto byIdentity = [](dsSTRID a, dsSTRID b) { return a.GetStr() < b.GetStr(); };
    std::sort(named.begin(), named.end(), byIdentity);
    for (const smlENTRY& entry : parent->entries) {
        if (std::binary_search(named.begin(), named.end(), entry.key, byIdentity))
            continue;
        smlENTRY copy;
        copy.key = entry.key;
        copy.start = program.code.Count();
        copy.length = entry.length;
        AppendParentCode(entry);
        program.entries.Push(copy);
    }
}

int smlCOMPILER::NewLabel() { return labels.Push(-1); }

void smlCOMPILER::PlaceLabel(int label) { labels[label] = program.code.Count(); }

void smlCOMPILER::EmitMarkedJump(int32_t opcode, int label)
{
    program.code.Push(static_cast<int32_t>(smlOP_MARK | static_cast<uint32_t>(opcode)));
    program.code.Push(label);
}

int smlCOMPILER::LabelTarget(int32_t label) const
{
    if (label < 0 || label >= labels.Count() || labels[label] < 0)
        Fail(1, "unrelocated label in rule '%s'", entryKey.GetStr());
    return labels[label];
}

void smlCOMPILER::ResolveJumps(int start)
{
    constexpr int32_t kMarkedJump = static_cast<int32_t>(smlOP_MARK | smlOP_JUMP);
    int32_t* code = program.code.Data();
    const int size = program.code.Count();
    int i = start;
    while (i < size) {
        const int32_t word = code[i];
        const bool marked = (static_cast<uint32_t>(word) & smlOP_MARK) != 0;
        const int32_t op = static_cast<int32_t>(static_cast<uint32_t>(word) & ~smlOP_MARK);
        code[i] = op;
        if (op == smlOP_CONDITION || op == smlOP_ACTION) {
            const int n = i + 2 < size ? code[i + 2] : 0;
            i += 3 + (n > 0 ? n : 0);
            continue;
        }
        if (op < smlOP_JUMP || op > smlOP_JUMP_FALSE) {
            ++i;
            continue;
        }
        if (!marked || i + 1 >= size) {
            i += 2;
            continue;
        }
        int d = LabelTarget(code[i + 1]);
        const int32_t same = static_cast<int32_t>(smlOP_MARK | static_cast<uint32_t>(op));
        const int32_t opposite = op == smlOP_JUMP_TRUE ? static_cast<int32_t>(smlOP_MARK | smlOP_JUMP_FALSE)
                                                       : static_cast<int32_t>(smlOP_MARK | smlOP_JUMP_TRUE);
        // Labels lie after their jumps, so d only grows; the step bound
        // guards against malformed chains all the same.
        for (int steps = 0; d >= 0 && d + 1 < size && steps < size; ++steps) {
            const int32_t at = code[d];
            if (at == kMarkedJump || (op != smlOP_JUMP && at == same))
                d = LabelTarget(code[d + 1]);
            else if (op != smlOP_JUMP && at == opposite)
                d += 2;   // the truth value already decides it: not taken
            else
                break;
        }
        code[i + 1] = d - (i + 1);
        i += 2;
    }
}

}   // namespace

sslRESULT smlCompileProgram(smlPROGRAM*& out, dscDESC* desc, const smlPROGRAM* parent, const psSECTION& section,
                            const char* hint)
{
    out = nullptr;
    smlPROGRAM* program = new smlPROGRAM();
    smlCOMPILER compiler(smlGetRegistry(), *program, parent, desc);
    try {
        compiler.InheritParent(section);
        for (psSECTION_ITERATOR it(section, -1); !it.IsEnd(); it.Next()) {
            const dsSTRING text = it.GetString(dsSTRING());
            compiler.CompileEntry(it.GetKeyName(), text.CStr());
        }
    } catch (const sslERROR& error) {
        program->Release();
        const dsSTRING report = dsStrFormat("SML program parsing error: %s (line: %i), hint : %s", error.message,
                                            error.line, hint ? hint : "");
        sslLogError(report.CStr(), error.line);
        return error.ToResult();
    }
    program->entries.ShrinkToFit();
    program->code.ShrinkToFit();
    out = program;
    return sslRESULT();
}
