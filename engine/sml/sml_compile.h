// The rule-language compiler: a description's "sml_program" section to one
// program.
//
// Each key of the section is a rule name and its value a rule text: a
// sequence of if-statements,
//     if <condition> <statements> end
//     if <condition> <statements> else <statements> end
//     if <condition> <statements> else if ... end
// where a condition joins condition calls with "not", "or" and "and" ("or"
// binds tighter than "and": A or B and C is (A or B) and C) and parentheses,
// and statements are nested if-statements, action calls and CallParent().
// A call is a registered name with arguments of one token each:
//     State(Idle) and not (Material("metal") or AnimEvent(3))
// Every text compiles to the end of one program (sml_program.h); "and" and
// "or" short-circuit through jumps that are threaded at compile time, so a
// taken jump never lands on another jump that the truth value decides.
//
// With a parent program, the parent's entries that the section does not
// name are copied first; an entry that the section names replaces the
// parent's, and CallParent() inside it inserts the parent's code for that
// key at that point.
//
// Main thread only (descriptions load there).
#pragma once

#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

class dscDESC;
class smlPROGRAM;

// Compiles `section` for `desc` (passed to each handler's Parse) over
// `parent` (null: none). On success `out` is a new program holding one
// reference, which the caller owns, and the result is {0, 0}. On failure
// `out` is null, the caller keeps what it had (the parent's program), the
// result holds the error's code and line, and the log gets
// "SML program parsing error: <message> (line: <line>), hint : <hint>".
sslRESULT smlCompileProgram(smlPROGRAM*& out, dscDESC* desc, const smlPROGRAM* parent, const psSECTION& section,
                            const char* hint);
