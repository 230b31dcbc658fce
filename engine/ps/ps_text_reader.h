// Reading parameter-script text (".ps") into a tree of sections: psPARSER.
//
// The text is a byte string of nested sections: "key = value list" lines,
// "key { ... }" blocks, arrays in "[ ]", numbers, quoted strings, raw
// "<<< >>>" blocks, words and flag words (true/false, yes/no, on/off). A
// conditional pass first applies "#ifdef"/"#ifndef"/"#elifdef"/
// "#elifndef"/"#else"/"#endif" against a list of defined symbols; embedded
// commands ("#parent", "#no_parent", "#ssl", "#ssl_begin") and macro
// references ("= #name") are handled while parsing. A text whose first
// token is "[" is read in the older line-oriented "[section] key=value"
// format.
//
// A parse stops at the first fault: the section keeps what was added before
// it, and GetError/GetLine/GetExcerpt describe the fault. The reader never
// reads outside [start, end). A zero byte anywhere in the text is a fault
// ("unexpected NUL byte", on the line that holds it): a text is never cut
// short in silence.
//
// A text is read in one pass that also watches for zero bytes and
// conditional directives wherever the reader passes (comments, quoted
// strings, raw blocks, words, scripts): a text with neither and without a
// fault is read once. A text with either, or one that does not read, is then
// read again the checked way: looked through for a zero byte and a directive
// first, and through the conditional pass when it has one, so that each
// fault is reported as before. The older format is always read the checked
// way, and so is a text given a section that holds anything already or that
// other handles share (a failed first read could not be undone there).
//
// Lines: a line feed, a carriage return, or either followed by the other
// (CR LF, LF CR) is one line break, so files with CR LF, LF or CR-only line
// ends count the same lines.
//
// A parser is a single-thread object; it may be reused for several parses.
//
// A read builds its whole tree (section bodies and tree blocks, strings,
// array bodies and elements, key lists and key indexes) in one block arena
// (engine/ds/ds_arena.h), which the tree holds once the read ends: freeing
// a tree that nothing changed and nothing outside holds a value of gives the
// chunks back whole; any other walks it once, reading only, and counts its
// chunks down a run of blocks at a time (ps_section_body.h). The reader keeps the
// keys of every open block on one stack and gives a block its key list at
// its exact size when it closes; a string value whose text it met lately
// shares that block. The keys of the root go in a few statements behind the
// reader, the cache lines of their string-table slots and index records
// asked for as each key is read, so that the lookups of a large root overlap
// their cache misses (the older format's reader looks ahead for section
// lines the same way); names are interned in the order of the text all the
// same.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"

// Resolves a macro reference ("#a.b" in a value position). Returns the value,
// or an empty value with `error` set to the text of the failure.
using psMACRO_RESOLVER = dsDATA (*)(const char* name, dsSTRING& error, void* context);

// Nested arrays and blocks deeper than this fail ("nesting too deep"), so a
// hostile text cannot exhaust the stack.
inline constexpr int psPARSE_MAX_DEPTH = 200;

// The text with backslash, double quote, tab, line feed and carriage return
// escaped by a backslash ("\\", "\"", "\t", "\n", "\r").
dsSTRING psEscapeText(const char* text, int length = -1);
// The reverse of psEscapeText; a backslash before any other character stays
// with that character.
dsSTRING psUnescapeText(const char* text, int length = -1);

// The line (1-based) on which `at` lies in the text beginning at `start`:
// one more than the line breaks before it (CR LF, LF CR, LF and CR one
// each). `lineStart`, when given, receives the start of that line.
int psLineOf(const char* start, const char* at, const char** lineStart = nullptr);

// The message of a text that holds a zero byte.
inline constexpr const char* psNUL_BYTE_MESSAGE = "unexpected NUL byte";

// True when [start, end) needs the conditional pass: it holds "#if"
// (starting before its last four bytes), or a "#else", "#elifdef",
// "#elifndef" or "#endif" directive, so that a stray one is reported; the
// first directive counts only when no zero byte stands before it.
bool psNeedsConditionalPass(const char* start, const char* end);

// True when the "#" at `s` (before `end`) begins a directive as
// psNeedsConditionalPass counts them: "#if..." starting before the last four
// bytes, or a whole "#else", "#elifdef", "#elifndef" or "#endif" word.
bool psIsDirectiveAt(const char* s, const char* end);

// The first zero byte or directive (as psNeedsConditionalPass finds them) in
// [start, end), whichever comes first; `end` when there is neither. One pass
// over the text for both questions a read asks before it begins.
const char* psFirstNulOrDirective(const char* start, const char* end);

// Rewrites `[start, end)` by the conditional directives, given `count`
// defined symbols (compared case-sensitively). True on success with the
// kept text in `out`; false with "Unexpected #else" or "Unexpected #endif"
// in `error` and, when `errorAt` is given, the directive's position in it.
// Lines of inactive branches are dropped; other directive lines keep their
// directive word and its first argument.
bool psRunConditionalPass(const char* start, const char* end, const char* const* symbols, int count, dsSTRING& out,
                          dsSTRING& error, const char** errorAt = nullptr);

// Reads the older format: "[name]" section lines, "key = value" lines
// below them, ";" comment lines; lines end at line breaks (CR LF, LF or
// CR). Values are kept as psOLD text. Used by psPARSER::Parse when the first
// token is "[". Linear in the text: each line is read once, and sections and
// keys are found through the sections' key index. A tree read from text
// holds the value texts in the read's arena and goes whole, as the newer
// format's does.
class psOLD_FORMAT_PARSER {
public:
    // True on success; repeated section lines merge, a repeated key
    // replaces the earlier value.
    bool Parse(const char* start, const char* end, psSECTION& root);
    const dsSTRING& GetError() const { return m_error; }
    int GetLine() const { return m_line; }
    const char* GetLineStart() const { return m_lineStart; }

private:
    dsSTRING m_error;
    int m_line = 0;
    const char* m_lineStart = nullptr;
};

class psPARSER {
public:
    psPARSER() = default;
    psPARSER(const psPARSER&) = delete;
    psPARSER& operator=(const psPARSER&) = delete;

    // Parses [start, end) into `section` (a null handle gets a body first).
    // `symbols` (count entries, may be null) are the defined symbols of the
    // conditional pass. True on success; on failure the error, line and
    // excerpt describe the fault.
    bool Parse(const char* start, const char* end, psSECTION& section, const char* const* symbols = nullptr,
               int symbolCount = 0);

    // Macro references are looked up through `resolver`; without one, any
    // reference fails with "unknown macro \"NAME\"".
    void SetMacroResolver(psMACRO_RESOLVER resolver, void* context)
    {
        m_resolver = resolver;
        m_resolverContext = context;
    }
    // Data only (for text a user can write): a command ("#parent",
    // "#no_parent", "#ssl", "#ssl_begin"), a macro reference or a
    // conditional directive is a fault ("not data: ..."), whatever the
    // resolver and symbols.
    // Off by default.
    void SetDataOnly(bool on) { m_dataOnly = on; }

    const dsSTRING& GetError() const { return m_error; }
    // The line counter at the fault (1-based; counts line breaks read).
    int GetLine() const { return m_line; }
    // The text from the start of the current line: at most 256 characters,
    // cut before the second line break.
    dsSTRING GetExcerpt() const;

private:
    friend struct psPARSE_RUN;

    // Clears the error and the pending links and starts the read state at
    // `start`.
    void Begin(const char* start, const char* end);
    // Reads the text set up by Begin into `section`; [start, end) is the
    // text as given (for the older format). `watch`: the text was not checked
    // for zero bytes and directives, and the read fails at the first it
    // passes, before reading anything of the older format.
    bool ReadText(const char* start, const char* end, psSECTION& section, bool watch);

    psMACRO_RESOLVER m_resolver = nullptr;
    void* m_resolverContext = nullptr;
    bool m_dataOnly = false;

    // The text being read and the read state.
    const char* m_start = nullptr;
    const char* m_end = nullptr;
    const char* m_pos = nullptr;
    const char* m_lineStart = nullptr;
    int m_line = 1;
    dsSTRING m_error;
    // The output of the conditional pass, when it ran.
    dsSTRING m_conditioned;
    // Pending parent links: section values and their parent names.
    dsVECTOR<dsDATA> m_linkSections;
    dsVECTOR<dsSTRING> m_linkNames;
};
