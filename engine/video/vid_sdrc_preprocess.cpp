/*
 * Runs a C-style preprocessing pass over one source text and the files it includes, gathering the
 * result in a single output string. Preprocess sets up an SDRC_RUN, whose macro table, counters
 * and error text are shared by all files of the run. RunFile takes logical lines from ReadLine and
 * passes each to Directive or, where the current branch is active, to Expand. Directive may store
 * macros, open or close conditional blocks, evaluate #if expressions through Condition, or go back
 * into RunFile through Include. A failure puts its message in the error text and returns false up
 * the whole call chain, so the first one ends the run.
 */
#include "engine/video/vid_sdrc_preprocess.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/os/ap_keep_alive.h"

namespace vid_sdrc {
namespace {

// Macro expansions one run may make in all, so that macros that expand to
// nothing many times over cannot keep it busy without growing the output.
constexpr int64_t kMaxExpansions = int64_t(1) << 18;
// Bytes of text the macro expansion may read and make in one run: every
// text it scans (rescans of bodies included) and every expanded argument.
constexpr size_t kMaxScanBytes = size_t(24) << 20;

// Plain ranges keep this independent of the locale, and bytes above 127 do not count as letters.
bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Newlines are left out because ReadLine has already cut the text into lines by the time blanks
// are skipped.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

size_t SkipBlanks(std::string_view text, size_t at)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

// Returns `at` itself when no identifier starts there, which callers test as `end == at` to detect
// a missing name. A digit cannot start one, so "2x" at 0 gives 0, while "x2+" gives 2.
size_t IdentEnd(std::string_view text, size_t at)
{
    if (at >= text.size() || !IsIdentStart(text[at]))
        return at;
    while (at < text.size() && IsIdentChar(text[at]))
        ++at;
    return at;
}

// The end of the string or character literal whose quote is at `at`
// (past its closing quote; the text's end when it has none).
size_t QuotedEnd(std::string_view text, size_t at)
{
    const char quote = text[at];
    size_t end = at + 1;
    while (end < text.size() && text[end] != quote) {
        // A backslash takes the next character with it, so in "a\"b" the middle quote does not end
        // the literal.
        if (text[end] == '\\' && end + 1 < text.size())
            ++end;
        ++end;
    }
    return end < text.size() ? end + 1 : end;
}

// Returns a view into the same text, so the result is valid for as long as that text. Text made up
// of blanks gives an empty view.
std::string_view Trim(std::string_view text)
{
    size_t begin = SkipBlanks(text, 0);
    size_t end = text.size();
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Macro names looked up by views of the text, without a copy.
struct SDRC_NAME_HASH {
    using is_transparent = void;
    // Stored strings and looked-up views both come through this one function, so equal names hash
    // alike. The view lookup also needs the transparent std::equal_to<> in SDRC_MACROS; with
    // either one missing, find would no longer accept a view.
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};
// A macro: its replacement text and, for a function-like one, its
// parameter names.
struct SDRC_MACRO {
    // Define stores this trimmed and still unexpanded. Names in it are resolved at each use, so a
    // macro may refer to another one that is defined later.
    std::string body;
    // Kept apart from params because a macro defined as F() has no parameters and still needs a
    // call to expand.
    bool function = false;
    std::vector<std::string> params;
};
using SDRC_MACROS = std::unordered_map<std::string, SDRC_MACRO, SDRC_NAME_HASH, std::equal_to<>>;

// One source file being read: its bytes, the read position and the number
// of the physical line at that position.
struct SDRC_SOURCE {
    // Borrowed bytes that need no terminating zero; size bounds each read. The same pointer is
    // given to the include handler to identify the including file.
    const char* data;
    size_t size;
    size_t pos;
    int32_t line;
    std::string name;
};

// A conditional block open in the current file.
struct SDRC_CONDITION {
    bool outerActive;   // the text around the block is read
    bool taken;         // a branch was chosen already
    // Makes a second #else, or an #elif after #else, an error.
    bool sawElse;
    int32_t line;   // of the opening directive
};

// The state of one run. The counters are not reset, so a new run needs a new object, and the
// output and error strings must outlive it because they are held by reference.
class SDRC_RUN {
public:
    SDRC_RUN(INCLUDE_HANDLER* includes, std::string& out, std::string& error)
        : m_includes(includes), m_out(out), m_error(error)
    {
    }

    // Takes an array that ends at the entry with a null name; a null array defines nothing and a
    // null definition gives an empty body. These macros are object-like, their text is stored as
    // given, and a later entry replaces an earlier one of the same name.
    void DefineGiven(const MACRO* macros)
    {
        for (; macros && macros->name; ++macros)
            m_macros[macros->name] = SDRC_MACRO{macros->definition ? macros->definition : "", false, {}};
    }

    // Here, as in Directive and Include, depth counts nested files, with 0 for the main text. In
    // Expand and Substitute it counts nested macros, and in the Parse methods nested expression
    // parts, each against its own limit.
    bool RunFile(const char* data, size_t size, const std::string& name, int32_t depth);

private:
    // END means nothing was left to read; a last line without a newline still comes back as LINE.
    // With FAIL the error text is already set.
    enum class READ { LINE, END, FAIL };

    bool Fail(const std::string& file, int32_t line, std::string_view message)
    {
        m_error = file + "(" + std::to_string(line) + "): ";
        m_error.append(message);
        return false;
    }
    // Needs m_file, which RunFile sets after it has read a line. Code that runs before that has to
    // use the overload with an explicit file and line.
    bool Fail(std::string_view message) { return Fail(*m_file, m_line, message); }

    size_t NewlineAt(const SDRC_SOURCE& s, size_t at) const;
    void SkipSplices(SDRC_SOURCE& s) const;
    READ ReadLine(SDRC_SOURCE& s, std::string& line);
    bool Directive(SDRC_SOURCE& s, std::string_view line, std::vector<SDRC_CONDITION>& conditions, bool& active,
                   int32_t depth, bool& keepLine);
    bool Include(SDRC_SOURCE& s, std::string_view rest, int32_t depth);
    bool Expand(std::string_view text, std::string& into, int32_t depth);
    bool Define(const std::string& name, std::string_view rest);
    // Replaces the parameters of a function-like macro's body by the
    // arguments of a call (expanded, raw next to ##, quoted after #).
    bool Substitute(const std::string& name, const SDRC_MACRO& macro, const std::vector<std::string_view>& args,
                    std::string& out, int32_t depth);
    bool Condition(std::string_view expression, bool& value);

    // The #if expression parser over m_expr at m_exprAt.
    bool ParseTernary(int64_t& value, bool evaluate, int32_t depth);
    bool ParseBinary(int32_t level, int64_t& value, bool evaluate, int32_t depth);
    bool ParseUnary(int64_t& value, bool evaluate, int32_t depth);
    bool ParseNumber(int64_t& value);
    void SkipExprBlanks() { m_exprAt = SkipBlanks(m_expr, m_exprAt); }

    INCLUDE_HANDLER* m_includes;
    std::string& m_out;
    std::string& m_error;
    SDRC_MACROS m_macros;
    // Views of the keys in m_macros. They stay valid because directives alone change the table,
    // and no directive runs during an expansion.
    std::vector<std::string_view> m_expanding;   // names of the macros being expanded
    int64_t m_expansions = 0;
    size_t m_scanned = 0;                  // bytes expansion has read and made (kMaxScanBytes)
    int32_t m_includeCount = 0;            // includes opened (vidSDRC_MAX_INCLUDES)
    size_t m_includedBytes = 0;            // their bytes (vidSDRC_MAX_INCLUDED_BYTES)
    const std::string* m_file = nullptr;   // for messages
    int32_t m_line = 0;
    // The fully expanded #if expression. Condition fills it and the Parse methods move m_exprAt
    // forward through it, so each of them leaves off where the next one starts.
    std::string m_expr;
    size_t m_exprAt = 0;
};

// Returns the length of the newline at `at`, or 0 if there is none. CR LF is a single newline of
// length 2, so it adds one to the line count rather than two.
size_t SDRC_RUN::NewlineAt(const SDRC_SOURCE& s, size_t at) const
{
    if (at >= s.size)
        return 0;
    if (s.data[at] == '\n')
        return 1;
    if (s.data[at] == '\r')
        return at + 1 < s.size && s.data[at + 1] == '\n' ? 2 : 1;
    return 0;
}

void SDRC_RUN::SkipSplices(SDRC_SOURCE& s) const
{
    // A loop, since one splice may follow directly after another. A backslash that is not followed
    // by a newline, or that ends the file, stays in place as ordinary text.
    while (s.pos < s.size && s.data[s.pos] == '\\') {
        size_t n = NewlineAt(s, s.pos + 1);
        if (!n)
            return;
        s.pos += 1 + n;
        ++s.line;
    }
}

// One logical line without its comments (each replaced by a space) and
// with its splices joined; a comment that spans lines continues the line.
SDRC_RUN::READ SDRC_RUN::ReadLine(SDRC_SOURCE& s, std::string& line)
{
    line.clear();
    if (s.pos >= s.size)
        return READ::END;
    char quote = 0;
    for (;;) {
        SkipSplices(s);
        if (s.pos >= s.size)
            return READ::LINE;
        const char c = s.data[s.pos];
        if (c == '\0') {
            // Names the file explicitly because m_file may still be unset here, or m_line may
            // still belong to the previous line.
            Fail(s.name, s.line, "NUL byte in the source");
            return READ::FAIL;
        }
        if (size_t n = NewlineAt(s, s.pos)) {
            s.pos += n;
            ++s.line;
            return READ::LINE;
        }
        ++s.pos;
        if (quote) {
            line += c;
            if (c == quote) {
                quote = 0;
            } else if (c == '\\') {
                // A splice may stand between a backslash and the character it escapes, so it is
                // skipped first. That character is then copied unseen, which keeps an escaped
                // quote from closing the literal. A NUL or a newline is left for the main loop to
                // handle.
                SkipSplices(s);
                if (s.pos < s.size && s.data[s.pos] != '\0' && !NewlineAt(s, s.pos))
                    line += s.data[s.pos++];
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            line += c;
            continue;
        }
        if (c != '/') {
            line += c;
            continue;
        }
        // Remembers the place just after the slash, since looking for a second / or a * may step
        // over splices.
        const size_t slashEnd = s.pos;
        const int32_t slashLine = s.line;
        SkipSplices(s);
        if (s.pos < s.size && s.data[s.pos] == '/') {
            // To the end of the logical line.
            ++s.pos;
            for (;;) {
                SkipSplices(s);
                if (s.pos >= s.size)
                    return READ::LINE;
                if (s.data[s.pos] == '\0') {
                    Fail(s.name, s.line, "NUL byte in the source");
                    return READ::FAIL;
                }
                if (size_t n = NewlineAt(s, s.pos)) {
                    s.pos += n;
                    ++s.line;
                    return READ::LINE;
                }
                ++s.pos;
            }
        }
        if (s.pos < s.size && s.data[s.pos] == '*') {
            ++s.pos;
            for (;;) {
                if (s.pos >= s.size) {
                    Fail(s.name, slashLine, "unterminated comment");
                    return READ::FAIL;
                }
                const char d = s.data[s.pos];
                if (d == '\0') {
                    Fail(s.name, s.line, "NUL byte in the source");
                    return READ::FAIL;
                }
                if (size_t n = NewlineAt(s, s.pos)) {
                    s.pos += n;
                    ++s.line;
                    continue;
                }
                ++s.pos;
                if (d == '*') {
                    SkipSplices(s);
                    if (s.pos < s.size && s.data[s.pos] == '/') {
                        ++s.pos;
                        break;
                    }
                }
            }
            line += ' ';
            continue;
        }
        // An ordinary slash: position and line go back together, so the main loop meets the
        // skipped splices again and counts them once.
        s.pos = slashEnd;
        s.line = slashLine;
        line += '/';
    }
}

// Reads one file to its end and appends its text to the shared output. Macros it defines stay in
// force afterwards, which is how an included file passes them on. The list of conditions is local,
// so an #endif cannot close a block opened in another file.
bool SDRC_RUN::RunFile(const char* data, size_t size, const std::string& name, int32_t depth)
{
    SDRC_SOURCE s{data, size, 0, 1, name};
    std::vector<SDRC_CONDITION> conditions;
    bool active = true;
    std::string line;
    for (;;) {
        const int32_t first = s.line;
        READ read = ReadLine(s, line);
        if (read == READ::FAIL)
            return false;
        if (read == READ::END)
            break;
        // Points into this call's own `s`, which is gone once the call returns. That is why it is
        // set again after each directive, as an include leaves it pointing at the name of a
        // finished file.
        m_file = &s.name;
        m_line = first;
        // The physical lines this logical line used up. At the end of a file without a newline
        // s.line has not moved, and 1 is used so that the text still ends in a newline.
        const int32_t lines = s.line > first ? s.line - first : 1;
        const size_t at = SkipBlanks(line, 0);
        bool keepLine = false;
        if (at < line.size() && line[at] == '#') {
            if (!Directive(s, std::string_view(line).substr(at + 1), conditions, active, depth, keepLine))
                return false;
            // An include may have read another file: messages name this one again.
            m_file = &s.name;
            m_line = first;
        } else if (active) {
            if (!Expand(line, m_out, 0))
                return false;
        }
        if (keepLine)
            m_out += line;
        // Directives and skipped lines give their newlines too, so removed text leaves blank
        // lines. A line spliced from three physical lines ends in three newlines, which keeps the
        // text after it from moving up.
        m_out.append(size_t(lines), '\n');
        if (m_out.size() > vidSDRC_MAX_OUTPUT_BYTES)
            return Fail("preprocessed text larger than " + std::to_string(vidSDRC_MAX_OUTPUT_BYTES) + " bytes");
    }
    if (!conditions.empty())
        return Fail(s.name, conditions.back().line, "#if without #endif");
    return true;
}

// Receives the line after its '#'. Conditional directives come first because they must be followed
// even in skipped text, or a nested #endif would close the wrong block. `active` tells RunFile
// whether the following lines are read.
bool SDRC_RUN::Directive(SDRC_SOURCE& s, std::string_view line, std::vector<SDRC_CONDITION>& conditions, bool& active,
                         int32_t depth, bool& keepLine)
{
    const size_t nameAt = SkipBlanks(line, 0);
    const size_t nameEnd = IdentEnd(line, nameAt);
    const std::string_view directive = line.substr(nameAt, nameEnd - nameAt);
    const std::string_view rest = line.substr(nameEnd);

    if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
        // Starts with taken set. If the surrounding text is skipped it stays set, so no #elif or
        // #else of this block can become active, and the expression is not evaluated.
        SDRC_CONDITION condition{active, true, false, m_line};
        if (active) {
            bool value = false;
            if (directive == "if") {
                if (!Condition(rest, value))
                    return false;
            } else {
                const std::string_view name = Trim(rest);
                if (name.empty() || IdentEnd(name, 0) != name.size())
                    return Fail("#" + std::string(directive) + " needs one name");
                value = m_macros.find(name) != m_macros.end();
                if (directive == "ifndef")
                    value = !value;
            }
            condition.taken = value;
            active = value;
        }
        conditions.push_back(condition);
        return true;
    }
    if (directive == "elif") {
        if (conditions.empty())
            return Fail("#elif without #if");
        SDRC_CONDITION& top = conditions.back();
        if (top.sawElse)
            return Fail("#elif after #else");
        // Once a branch was chosen, the expression here is not looked at, so an error in it goes
        // unreported. For #if 0, #elif 1, #else, taken goes from false to true at the #elif, and
        // the #else then stays inactive.
        if (!top.outerActive || top.taken) {
            active = false;
            return true;
        }
        bool value = false;
        if (!Condition(rest, value))
            return false;
        top.taken = value;
        active = value;
        return true;
    }
    if (directive == "else") {
        if (conditions.empty())
            return Fail("#else without #if");
        SDRC_CONDITION& top = conditions.back();
        if (top.sawElse)
            return Fail("#else after #else");
        top.sawElse = true;
        active = top.outerActive && !top.taken;
        top.taken = true;
        return true;
    }
    if (directive == "endif") {
        if (conditions.empty())
            return Fail("#endif without #if");
        // Goes back to the state from before the block rather than to true, since the block itself
        // may lie in skipped text.
        active = conditions.back().outerActive;
        conditions.pop_back();
        return true;
    }
    if (!active)
        return true;   // other directives of a skipped branch are not read

    // A '#' with nothing after it is accepted and does nothing.
    if (directive.empty()) {
        if (!Trim(rest).empty())
            return Fail("directive name expected after #");
        return true;
    }
    if (directive == "define" || directive == "undef") {
        const size_t at = SkipBlanks(rest, 0);
        const size_t end = IdentEnd(rest, at);
        if (end == at)
            return Fail("#" + std::string(directive) + " needs a name");
        std::string name(rest.substr(at, end - at));
        if (directive == "undef") {
            if (!Trim(rest.substr(end)).empty())
                return Fail("text after the name of #undef");
            // Erasing a name that is not defined is no error.
            m_macros.erase(name);
            return true;
        }
        return Define(name, rest.substr(end));
    }
    if (directive == "include")
        return Include(s, rest, depth);
    if (directive == "error")
        return Fail("#error " + std::string(Trim(rest)));
    if (directive == "pragma") {
        keepLine = true;   // for the compiler after us
        return true;
    }
    // Accepted and dropped; it does not change the file name or line that messages show.
    if (directive == "line")
        return true;
    return Fail("unknown directive #" + std::string(directive));
}

// `rest` follows the macro's name: a parameter list directly after it
// makes a function-like macro.
bool SDRC_RUN::Define(const std::string& name, std::string_view rest)
{
    SDRC_MACRO macro;
    size_t at = 0;
    if (!rest.empty() && rest[0] == '(') {
        macro.function = true;
        at = SkipBlanks(rest, 1);
        if (at < rest.size() && rest[at] == ')') {
            ++at;
        } else {
            for (;;) {
                // Checked before the name, as "..." would otherwise give the vaguer message about
                // a bad list.
                if (rest.substr(at, 3) == "...")
                    return Fail("variadic macro " + name + " is not supported");
                const size_t end = IdentEnd(rest, at);
                // Also catches an empty place in the list, as in (a,) or (,a).
                if (end == at)
                    return Fail("bad parameter list of macro " + name);
                std::string param(rest.substr(at, end - at));
                for (const std::string& other : macro.params)
                    if (other == param)
                        return Fail("parameter " + param + " named twice in macro " + name);
                macro.params.push_back(std::move(param));
                at = SkipBlanks(rest, end);
                if (at < rest.size() && rest[at] == ',') {
                    at = SkipBlanks(rest, at + 1);
                    continue;
                }
                if (at < rest.size() && rest[at] == ')') {
                    ++at;
                    break;
                }
                return Fail("bad parameter list of macro " + name);
            }
        }
    } else if (!rest.empty() && !IsBlank(rest[0])) {
        // Without this, #define A+1 would quietly define A as "+1".
        return Fail("space expected after the name of #define " + name);
    }
    macro.body = std::string(Trim(rest.substr(at)));
    // An existing macro of the same name is replaced without a message, even if its text differs.
    m_macros[name] = std::move(macro);
    return true;
}

// Builds the body with its arguments in `out`, which Expand then scans again. Expects as many
// arguments as parameters. It runs before the macro's name is put on m_expanding, so a call inside
// an argument, as in F(F(1)), still expands.
bool SDRC_RUN::Substitute(const std::string& name, const SDRC_MACRO& macro, const std::vector<std::string_view>& args,
                          std::string& out, int32_t depth)
{
    // Each argument is expanded at its first ordinary use and kept for later ones. An argument
    // used just with # or after ## is not expanded at all.
    std::vector<std::string> expanded(args.size());
    std::vector<bool> done(args.size(), false);
    auto paramIndex = [&](std::string_view word) {
        for (size_t p = 0; p < macro.params.size(); ++p)
            if (macro.params[p] == word)
                return int32_t(p);
        return int32_t(-1);
    };
    const std::string_view body = macro.body;
    // With lastParam this remembers the parameter written last, because a ## after it is found
    // only once its expanded text is already in out. Blanks keep the memory, so "a ## b" works;
    // any other token clears it.
    size_t lastParamAt = std::string::npos;   // where the last parameter's text starts in out
    int32_t lastParam = -1;
    bool pasteNext = false;
    size_t i = 0;
    while (i < body.size()) {
        const char c = body[i];
        if (c == '#' && i + 1 < body.size() && body[i + 1] == '#') {
            // Paste: no blanks around, and the parameters beside it unexpanded.
            while (!out.empty() && IsBlank(out.back()))
                out.pop_back();
            // Takes the expanded text back and puts the raw argument in its place, after checking
            // that the end of out is exactly that text. With N defined as 4 and the body a ## b,
            // the call CAT(N, 1) first writes "4", replaces it by "N", and ends as N1 rather than
            // 41.
            if (lastParam >= 0 && lastParamAt != std::string::npos && lastParamAt <= out.size() &&
                out.size() - lastParamAt == expanded[size_t(lastParam)].size() && done[size_t(lastParam)]) {
                out.resize(lastParamAt);
                out.append(Trim(args[size_t(lastParam)]));
            }
            i = SkipBlanks(body, i + 2);
            pasteNext = true;
            lastParam = -1;
            continue;
        }
        if (c == '#') {
            const size_t at = SkipBlanks(body, i + 1);
            const size_t end = IdentEnd(body, at);
            // With no name after the '#', the word is empty. It matches no parameter, since Define
            // refuses empty names, and so ends in the message below.
            const int32_t p = paramIndex(body.substr(at, end - at));
            if (p < 0)
                return Fail("'#' is not followed by a parameter in macro " + name);
            out += '"';
            for (char a : Trim(args[size_t(p)])) {
                // Quotes and backslashes are escaped so that the result is one literal: the
                // argument "hi" with its quotes becomes "\"hi\"".
                if (a == '"' || a == '\\')
                    out += '\\';
                out += a;
            }
            out += '"';
            i = end;
            lastParam = -1;
            pasteNext = false;
            continue;
        }
        if (c == '"' || c == '\'') {
            // Literals are copied whole, so a parameter's name inside one is not replaced.
            const size_t end = QuotedEnd(body, i);
            out.append(body.substr(i, end - i));
            i = end;
            lastParam = -1;
            pasteNext = false;
            continue;
        }
        // A number is copied with its letters, so a parameter named f leaves the suffix of 2.0f
        // alone.
        if (IsDigit(c)) {
            size_t end = i + 1;
            while (end < body.size() && (IsIdentChar(body[end]) || body[end] == '.'))
                ++end;
            out.append(body.substr(i, end - i));
            i = end;
            lastParam = -1;
            pasteNext = false;
            continue;
        }
        if (IsIdentStart(c)) {
            const size_t end = IdentEnd(body, i);
            const std::string_view word = body.substr(i, end - i);
            const int32_t p = paramIndex(word);
            i = end;
            if (p < 0) {
                out.append(word);
                lastParam = -1;
                pasteNext = false;
                continue;
            }
            if (pasteNext) {
                out.append(Trim(args[size_t(p)]));
                lastParam = -1;
            } else {
                if (!done[size_t(p)]) {
                    if (!Expand(Trim(args[size_t(p)]), expanded[size_t(p)], depth + 1))
                        return false;
                    done[size_t(p)] = true;
                    // The expanded argument counts toward the scan limit here. The same text
                    // counts again when Expand scans the finished body.
                    m_scanned += expanded[size_t(p)].size();
                    if (m_scanned > kMaxScanBytes)
                        return Fail("macro expansion too large");
                }
                lastParamAt = out.size();
                lastParam = p;
                out.append(expanded[size_t(p)]);
            }
            pasteNext = false;
            continue;
        }
        out += c;
        if (!IsBlank(c)) {
            lastParam = -1;
            pasteNext = false;
        }
        ++i;
    }
    return true;
}

// Opens the named file through the handler and runs it in place. The name is taken as written,
// without macro expansion, and all limits are checked before the file is opened, except the one on
// total bytes, which needs its size.
bool SDRC_RUN::Include(SDRC_SOURCE& s, std::string_view rest, int32_t depth)
{
    const std::string_view text = Trim(rest);
    // The size test matters for a lone quote, which is the first and the last character at once
    // and would otherwise pass as a pair.
    if (text.size() < 2 ||
        !((text.front() == '"' && text.back() == '"') || (text.front() == '<' && text.back() == '>')))
        return Fail("#include expects \"FILE\" or <FILE>");
    const std::string name(text.substr(1, text.size() - 2));
    if (name.empty() || name.find('"') != std::string::npos || name.find('>') != std::string::npos)
        return Fail("#include expects \"FILE\" or <FILE>");
    // The main text has depth 0, so with a limit of N the deepest file allowed has depth N - 1. A
    // file that includes itself without end stops here.
    if (depth + 1 >= vidSDRC_MAX_INCLUDE_DEPTH)
        return Fail("includes nested deeper than " + std::to_string(vidSDRC_MAX_INCLUDE_DEPTH) + " at \"" + name +
                    "\" (an include loop?)");
    // Counts over the whole run. Depth alone would not stop a few files that include each other
    // many times side by side.
    if (++m_includeCount > vidSDRC_MAX_INCLUDES)
        return Fail("more than " + std::to_string(vidSDRC_MAX_INCLUDES) + " includes in all at \"" + name +
                    "\" (files included many times over?)");
    // Asks just once in vidSDRC_INCLUDE_STOP_CHECK includes, so that a long run can end early at
    // shutdown.
    if (m_includeCount % vidSDRC_INCLUDE_STOP_CHECK == 0 && apLoadStopRequested())
        return Fail("includes stopped at \"" + name + "\": the program is shutting down");
    const void* data = nullptr;
    int32_t size = 0;
    const int32_t type = text.front() == '"' ? vidSDRC_INCLUDE_LOCAL : vidSDRC_INCLUDE_SYSTEM;
    if (!m_includes || !m_includes->Open(type, name.c_str(), s.data, data, size) || size < 0)
        return Fail("cannot open include file \"" + name + "\"");
    m_includedBytes += size_t(size);
    if (m_includedBytes > vidSDRC_MAX_INCLUDED_BYTES) {
        m_includes->Close(data);
        return Fail("included files larger than " + std::to_string(vidSDRC_MAX_INCLUDED_BYTES) + " bytes in all at \"" +
                    name + "\" (files included many times over?)");
    }
    const bool ok = RunFile(static_cast<const char*>(data), size_t(size), name, depth + 1);
    // The bytes must stay open until RunFile returns, since its source points into them. Closing
    // them then is fine because macros and output hold their own copies. This is reached on
    // failure as well.
    m_includes->Close(data);
    return ok;
}

// Copies text to `into` token by token, replacing macros, and scans each replacement again by
// calling itself with depth + 1. `into` may be the output, an argument's buffer or m_expr, so text
// is appended and what is already there stays.
bool SDRC_RUN::Expand(std::string_view text, std::string& into, int32_t depth)
{
    // Counted at the start of each call, so that bodies scanned over and over use up the limit
    // even when they produce no output.
    m_scanned += text.size();
    if (m_scanned > kMaxScanBytes)
        return Fail("macro expansion too large");
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const size_t end = QuotedEnd(text, i);
            into.append(text.substr(i, end - i));
            i = end;
        } else if (IsIdentStart(c)) {
            const size_t end = IdentEnd(text, i);
            const std::string_view name = text.substr(i, end - i);
            i = end;
            auto found = m_macros.find(name);
            bool expanding = false;
            // A macro met inside its own expansion stays a plain name, which ends recursion. With
            // x defined as "x + 1", the inner x is found in m_expanding and the result is "x + 1".
            for (std::string_view open : m_expanding)
                expanding = expanding || open == name;
            if (found == m_macros.end() || expanding) {
                into.append(name);
                continue;
            }
            if (depth >= vidSDRC_MAX_MACRO_DEPTH)
                return Fail("macros nested deeper than " + std::to_string(vidSDRC_MAX_MACRO_DEPTH) + " at " +
                            std::string(name));
            // The reference stays valid through the nested calls, as nothing changes m_macros
            // while a line is expanded.
            const SDRC_MACRO& macro = found->second;
            std::string substituted;
            std::vector<std::string_view> args;
            if (macro.function) {
                // Only a call expands a function-like macro: its name, then
                // "(" with the arguments on the same logical line.
                size_t at = SkipBlanks(text, i);
                if (at >= text.size() || text[at] != '(') {
                    into.append(name);
                    continue;
                }
                // The arguments are views into `text`, split at commas outside inner parentheses.
                // F((1, 2), 3) gives "(1, 2)" and " 3": the first comma is met at level 1 and
                // passed over, the second at level 0.
                size_t start = ++at;
                int32_t level = 0;
                for (;; ++at) {
                    if (at >= text.size())
                        return Fail("unterminated call of macro " + std::string(name));
                    const char d = text[at];
                    if (d == '"' || d == '\'') {
                        // Steps over a literal so that commas and parentheses in it do not count.
                        // It stops on the closing quote, and the loop's own step moves past that.
                        while (at + 1 < text.size() && text[at + 1] != d)
                            at += text[at + 1] == '\\' ? 2 : 1;
                        ++at;
                    } else if (d == '(') {
                        ++level;
                    } else if (d == ')' && level > 0) {
                        --level;
                    } else if (d == ')' || (d == ',' && level == 0)) {
                        args.push_back(text.substr(start, at - start));
                        start = at + 1;
                        if (d == ')')
                            break;
                    }
                }
                i = at + 1;
                // The loop finds one empty argument in F(). For a macro without parameters that
                // means none; for one with a single parameter it stays as an empty argument.
                if (macro.params.empty() && args.size() == 1 && Trim(args[0]).empty())
                    args.clear();
                if (args.size() != macro.params.size())
                    return Fail("macro " + std::string(name) + " takes " + std::to_string(macro.params.size()) +
                                " arguments, not " + std::to_string(args.size()));
            }
            if (++m_expansions > kMaxExpansions)
                return Fail("too many macro expansions");
            if (macro.function && !Substitute(found->first, macro, args, substituted, depth))
                return false;
            // The name is on the list just while the body is scanned again, and it comes off
            // before the result is tested, so the list is balanced on both paths.
            m_expanding.push_back(found->first);
            const bool ok =
                Expand(macro.function ? std::string_view(substituted) : std::string_view(macro.body), into, depth + 1);
            m_expanding.pop_back();
            if (!ok)
                return false;
        } else if (IsDigit(c) || (c == '.' && i + 1 < text.size() && IsDigit(text[i + 1]))) {
            // A number with its suffixes is one token: no macro inside it.
            size_t end = i + 1;
            while (end < text.size() && (IsIdentChar(text[end]) || text[end] == '.'))
                ++end;
            into.append(text.substr(i, end - i));
            i = end;
        } else {
            into += c;
            ++i;
        }
        if (into.size() > vidSDRC_MAX_OUTPUT_BYTES)
            return Fail("preprocessed text larger than " + std::to_string(vidSDRC_MAX_OUTPUT_BYTES) + " bytes");
    }
    return true;
}

// Evaluates an #if or #elif expression: `defined` first, then the macros,
// then the remaining names count as 0.
bool SDRC_RUN::Condition(std::string_view expression, bool& value)
{
    std::string resolved;
    size_t i = 0;
    while (i < expression.size()) {
        const char c = expression[i];
        if (!IsIdentStart(c)) {
            // Takes the letters of a number along with it, so that they are not read as a name of
            // their own.
            if (IsDigit(c)) {
                const size_t start = i;
                while (i < expression.size() && IsIdentChar(expression[i]))
                    ++i;
                resolved.append(expression.substr(start, i - start));
                continue;
            }
            resolved += c;
            ++i;
            continue;
        }
        const size_t end = IdentEnd(expression, i);
        const std::string_view word = expression.substr(i, end - i);
        i = end;
        if (word != "defined") {
            resolved.append(word);
            continue;
        }
        size_t at = SkipBlanks(expression, i);
        const bool paren = at < expression.size() && expression[at] == '(';
        if (paren)
            at = SkipBlanks(expression, at + 1);
        const size_t nameEnd = IdentEnd(expression, at);
        if (nameEnd == at)
            return Fail("defined needs a name");
        const bool isDefined = m_macros.find(expression.substr(at, nameEnd - at)) != m_macros.end();
        at = nameEnd;
        if (paren) {
            at = SkipBlanks(expression, at);
            if (at >= expression.size() || expression[at] != ')')
                return Fail("')' expected after defined(NAME");
            ++at;
        }
        // The blanks keep the digit from joining a neighbouring name or number.
        resolved += isDefined ? " 1 " : " 0 ";
        i = at;
    }
    m_expr.clear();
    if (!Expand(resolved, m_expr, 0))
        return false;
    m_exprAt = 0;
    SkipExprBlanks();
    if (m_exprAt >= m_expr.size())
        return Fail("#if with no expression");
    int64_t result = 0;
    if (!ParseTernary(result, true, 0))
        return false;
    SkipExprBlanks();
    // The parser stops at the first thing it cannot use, so anything left, as in "1 2", is an
    // error.
    if (m_exprAt < m_expr.size())
        return Fail("unexpected '" + std::string(1, m_expr[m_exprAt]) + "' in #if");
    value = result != 0;
    return true;
}

// Parses a condition and, after '?', both branches, because the position must move past each of
// them. `evaluate` is false for the branch not chosen, which silences division by zero there: "1 ?
// 2 : 1 / 0" gives 2.
bool SDRC_RUN::ParseTernary(int64_t& value, bool evaluate, int32_t depth)
{
    if (depth >= vidSDRC_MAX_EXPRESSION_DEPTH)
        return Fail("#if expression nested too deeply");
    if (!ParseBinary(0, value, evaluate, depth + 1))
        return false;
    SkipExprBlanks();
    if (m_exprAt >= m_expr.size() || m_expr[m_exprAt] != '?')
        return true;
    ++m_exprAt;
    int64_t a = 0, b = 0;
    if (!ParseTernary(a, evaluate && value != 0, depth + 1))
        return false;
    SkipExprBlanks();
    if (m_exprAt >= m_expr.size() || m_expr[m_exprAt] != ':')
        return Fail("':' expected in #if");
    ++m_exprAt;
    if (!ParseTernary(b, evaluate && value == 0, depth + 1))
        return false;
    value = value ? a : b;
    return true;
}

// Binary operators by level, loosest first.
bool SDRC_RUN::ParseBinary(int32_t level, int64_t& value, bool evaluate, int32_t depth)
{
    // clang-format off
    static const char* const kLevels[][4] = {
        {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"<<", ">>"}, {"+", "-"},
        {"*", "/", "%"},
    };
    // clang-format on
    constexpr int32_t levelCount = int32_t(sizeof kLevels / sizeof kLevels[0]);
    if (level >= levelCount)
        return ParseUnary(value, evaluate, depth);
    if (!ParseBinary(level + 1, value, evaluate, depth))
        return false;
    for (;;) {
        SkipExprBlanks();
        std::string_view op;
        for (const char* candidate : kLevels[level]) {
            if (!candidate)
                break;
            const std::string_view text(candidate);
            // Comparing at the very end of m_expr is valid and simply finds no match, so the loop
            // then ends with an empty op.
            if (m_expr.compare(m_exprAt, text.size(), text) != 0)
                continue;
            // "|" is not the start of "||", nor "&" of "&&", "<" of "<<" or "<=".
            const char next = m_exprAt + text.size() < m_expr.size() ? m_expr[m_exprAt + text.size()] : 0;
            if (text.size() == 1 && (next == text[0] || (next == '=' && text != "=")))
                continue;
            op = text;
            break;
        }
        if (op.empty())
            return true;
        m_exprAt += op.size();
        // The right side is still parsed, but without evaluation. If X is undefined, "defined(X)
        // && 8 / X" has 0 on the left, so the division by zero on the right gives 0 without an
        // error.
        const bool shortCircuit = (op == "||" && value != 0) || (op == "&&" && value == 0);
        int64_t right = 0;
        if (!ParseBinary(level + 1, right, evaluate && !shortCircuit, depth))
            return false;
        // Adding, subtracting, multiplying and shifting left are done unsigned, where overflow
        // wraps around instead of being undefined. Shift counts are cut to 0 to 63 for the same
        // reason, so a shift by 64 leaves the value as it is.
        const uint64_t l = uint64_t(value), r = uint64_t(right);
        if (op == "||")
            value = (value != 0 || right != 0) ? 1 : 0;
        else if (op == "&&")
            value = (value != 0 && right != 0) ? 1 : 0;
        else if (op == "|")
            value = int64_t(l | r);
        else if (op == "^")
            value = int64_t(l ^ r);
        else if (op == "&")
            value = int64_t(l & r);
        else if (op == "==")
            value = value == right;
        else if (op == "!=")
            value = value != right;
        else if (op == "<=")
            value = value <= right;
        else if (op == ">=")
            value = value >= right;
        else if (op == "<")
            value = value < right;
        else if (op == ">")
            value = value > right;
        else if (op == "<<")
            value = int64_t(l << (r & 63));
        else if (op == ">>")
            value = value >> (r & 63);
        else if (op == "+")
            value = int64_t(l + r);
        else if (op == "-")
            value = int64_t(l - r);
        else if (op == "*")
            value = int64_t(l * r);
        else {
            // In a part that is not evaluated, 0 merely stands in for the result so that parsing
            // can go on.
            if (right == 0) {
                if (evaluate)
                    return Fail("division by zero in #if");
                value = 0;
            } else if (right == -1) {
                value = op == "/" ? int64_t(0 - l) : 0;   // no overflow on the smallest value
            } else {
                value = op == "/" ? value / right : value % right;
            }
        }
    }
}

// Reads one operand: any signs in front, then a parenthesised expression, a number or a name. Each
// sign adds one to depth and each parenthesis two, one here and one in ParseTernary, so long
// chains reach the limit before they exhaust the stack.
bool SDRC_RUN::ParseUnary(int64_t& value, bool evaluate, int32_t depth)
{
    if (depth >= vidSDRC_MAX_EXPRESSION_DEPTH)
        return Fail("#if expression nested too deeply");
    SkipExprBlanks();
    if (m_exprAt >= m_expr.size())
        return Fail("#if expression ends early");
    const char c = m_expr[m_exprAt];
    if (c == '+' || c == '-' || c == '!' || c == '~') {
        ++m_exprAt;
        if (!ParseUnary(value, evaluate, depth + 1))
            return false;
        // Negated as unsigned, since negating the smallest value would overflow in signed
        // arithmetic.
        if (c == '-')
            value = int64_t(0 - uint64_t(value));
        else if (c == '!')
            value = value == 0;
        else if (c == '~')
            value = ~value;
        return true;
    }
    if (c == '(') {
        ++m_exprAt;
        if (!ParseTernary(value, evaluate, depth + 1))
            return false;
        SkipExprBlanks();
        if (m_exprAt >= m_expr.size() || m_expr[m_exprAt] != ')')
            return Fail("')' expected in #if");
        ++m_exprAt;
        return true;
    }
    if (IsDigit(c))
        return ParseNumber(value);
    // Macros are already expanded at this point, so a name found here has no value and counts as
    // 0.
    if (IsIdentStart(c)) {
        m_exprAt = IdentEnd(m_expr, m_exprAt);
        value = 0;
        return true;
    }
    return Fail("unexpected '" + std::string(1, c) + "' in #if");
}

// Expects a digit at m_exprAt. A leading 0x means hexadecimal and any other leading 0 octal, so
// 010 gives 0, then 1, then 8. Suffix letters are passed over without changing the value.
bool SDRC_RUN::ParseNumber(int64_t& value)
{
    uint64_t result = 0;
    uint32_t base = 10;
    size_t at = m_exprAt;
    if (m_expr[at] == '0' && at + 1 < m_expr.size() && (m_expr[at + 1] == 'x' || m_expr[at + 1] == 'X')) {
        base = 16;
        at += 2;
    } else if (m_expr[at] == '0') {
        base = 8;
    }
    const size_t digitsAt = at;
    for (; at < m_expr.size(); ++at) {
        const char d = m_expr[at];
        uint32_t digit;
        if (IsDigit(d))
            digit = uint32_t(d - '0');
        else if (d >= 'a' && d <= 'f')
            digit = uint32_t(d - 'a' + 10);
        else if (d >= 'A' && d <= 'F')
            digit = uint32_t(d - 'A' + 10);
        else
            break;
        // Stops at a digit too large for the base. In 08 the 8 is left over, and the check after
        // the suffixes then rejects the number.
        if (digit >= base)
            break;
        result = result * base + digit;
    }
    // Catches 0x with no digits after it.
    if (base == 16 && at == digitsAt)
        return Fail("bad number in #if");
    while (at < m_expr.size() && (m_expr[at] == 'u' || m_expr[at] == 'U' || m_expr[at] == 'l' || m_expr[at] == 'L'))
        ++at;
    // Also turns away floating-point numbers: 1.5 stops at the point and 1e5 at the e.
    if (at < m_expr.size() && (IsIdentChar(m_expr[at]) || m_expr[at] == '.'))
        return Fail("bad number in #if");
    m_exprAt = at;
    value = int64_t(result);
    return true;
}

}   // namespace

// Uses the same rule as the names in #define, so the whole string must be one identifier; null and
// empty strings are refused.
bool IsMacroName(const char* name)
{
    if (!name)
        return false;
    const std::string_view text(name);
    return !text.empty() && IdentEnd(text, 0) == text.size();
}

// Clears both strings first, so text from an earlier call is lost. When it returns false, `out`
// may hold the part produced before the failure and `error` has the message as file(line): text.
bool Preprocess(const char* text, int32_t size, const char* fileName, const MACRO* macros, INCLUDE_HANDLER* includes,
                std::string& out, std::string& error)
{
    out.clear();
    error.clear();
    if (size < 0 || (!text && size > 0)) {
        error = std::string(fileName ? fileName : "") + "(0): no source text";
        return false;
    }
    SDRC_RUN run(includes, out, error);
    run.DefineGiven(macros);
    return run.RunFile(text, size_t(size), fileName ? fileName : "", 0);
}

}   // namespace vid_sdrc
