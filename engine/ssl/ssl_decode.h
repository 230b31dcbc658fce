// The evaluator's decoded form of compiled script code (ssl_eval.cpp runs
// it, Decode makes it): one sslDECODED_STEP (ssl_func.h) per instruction,
// and one more past the last, which ends the run. A step runs the
// instruction's own handler or a fused one that does the work of a fixed run
// of instructions in one dispatch; the operands and operators of a fused
// expression are a list of items in the function's decodedOps.
#pragma once

#include <cstdint>

#include "engine/ds/ds_optable.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_opcode.h"

namespace ssl {

// Handlers 0-38 are the instructions' own; the rest are fused steps, each
// the work of a fixed run of instructions done in one dispatch when the
// operands are scalars that the fast paths take, and otherwise the first
// instruction's own handler (the rest then follow one by one):
//   H_BIN2        push a, push b, OP_BINARY                 (a, b: local, argument or int)
//   H_BIN_ASSIGN  OP_BINARY, OP_ASSIGN into a local
//   H_ASSIGN_EXPR OP_PUSH_LOCAL t, an expression of locals, arguments, ints, members of self (OP_PUSH_IDENT),
//                 OP_BINARY and OP_UNARY (or one operand alone), OP_ASSIGN
//   H_ASSIGN_MEMBER the same into a member of self: OP_PUSH_IDENT t, such an expression, OP_ASSIGN
//   H_COND_EXPR   such an expression with an operator, then OP_JUMP_IF_FALSE / _TRUE
//   H_COND_ARG    an H_COND_EXPR of an argument (`a`) compared with an int (`b`), read from the step alone
// A step at an OP_PUSH_IDENT (its own or H_ASSIGN_MEMBER) keeps in `serial`,
// `b`, `slotType` and `slot` what the name is in self's class (see
// RUN::ResolveSelfMember), as an expression's member item does.
//   H_FOR_TEST    a counted loop's test: OP_DUP 0, push limit, OP_BINARY compare, OP_JUMP_IF_FALSE exit
//   H_FOR_STEP    its step: OP_DUP 0, OP_DUP 0, OP_PUSH_INT k, OP_BINARY add/sub, OP_ASSIGN, OP_JUMP test,
//                 then the test; the loop variable a local, all ints
//   H_CALL_SELF   a call of a function of self by position: OP_PUSH_IDENT f (or OP_PUSH_SELF 0, OP_SUBREF f),
//                 one such expression per argument (or an operand alone), OP_CALL; made on a direct frame
//                 from the arguments' values. `target` is the name's instruction, `compare` the count,
//                 `cache` the function resolved for self's class (see RUN::ResolveSelfCallee); `a` -1;
//                 `sourceB` 1 for one argument that is an argument plus or minus an int (`op` then 1 once
//                 resolved where the parameter takes an int).
//   H_RETURN_EXPR such an expression (or an operand alone), then OP_RETURN_VALUE; `delta` 1 at a function's
//                 first step whose list has a short form of arguments and ints alone: a call of self with
//                 int arguments works it out without the callee's frame; `sourceB` 1 for an argument (`a`)
//                 alone
//   H_BIN_RETURN  OP_BINARY, OP_RETURN_VALUE
//   H_CONCAT      one or more OP_PUSH_CONST c, OP_BINARY add after a value (`compare` pairs): a string and
//                 string constants joined in one string at once (each + on its own would copy the text so
//                 far again)
//   H_ASSIGN_FLOAT an H_ASSIGN_EXPR into a local declared float of locals and arguments declared float and
//                 the four arithmetic operators: run as floats (the int attempt would only fail) through the
//                 items' float forms (FLOAT_ITEM), else as H_ASSIGN_EXPR; `delta` is one past the highest
//                 local the step reads or writes, `compare` the items the float forms start after
//   H_CALL_ASSIGN OP_PUSH_LOCAL t, an H_CALL_SELF, OP_ASSIGN: the call step's fields at the OP_PUSH_LOCAL, `a`
//                 the local. t's entry is not pushed: at the callee's return a result that t takes as it is
//                 goes into t, else t's entry and the result are put on the stack for the OP_ASSIGN
// Two more are no fusions: H_PUSH_MEMBER is the own handler of an OP_PUSH_IDENT
// with its cache slots (a member of self's class pushed as the step resolved
// it), H_END the step past the last instruction, which ends the run.
enum HANDLER : uint8_t {
    H_NOP = OP_COUNT,
    H_BIN2,
    H_BIN_ASSIGN,
    H_FOR_TEST,
    H_FOR_STEP,
    H_ASSIGN_EXPR,
    H_COND_EXPR,
    H_ASSIGN_MEMBER,
    H_CALL_SELF,
    H_RETURN_EXPR,
    H_BIN_RETURN,
    H_ASSIGN_FLOAT,
    H_CONCAT,
    H_CALL_ASSIGN,
    H_PUSH_MEMBER,
    H_COND_ARG,
    H_END,
    H_COUNT
};

// Kinds of the entries of an expression step's list (in `handler`): an
// operand pushed, binary operator k (X_BINARY + k), a unary operator, the
// end of the list, a member of self (its OP_PUSH_IDENT at `target`), and
// binary operators fused with operands they take from a local, an argument
// or an int: the pairs push `op` on operands sourceA/a and sourceB/b (any
// sources, two locals, a local and an int, an argument and an int, a local
// divided by an int other than 0 and -1, which cannot refuse), the tops
// replace the top by `op` on it and operand sourceB/b (any source, an int).
enum EXPR_ITEM : uint8_t {
    X_LOCAL,
    X_ARG,
    X_INT,
    X_BINARY,
    X_UNARY = X_BINARY + static_cast<int>(dsOP_NE) + 1,
    X_END,
    X_MEMBER,
    X_PAIR,
    X_PAIR_LL,
    X_PAIR_LK,
    X_PAIR_AK,
    X_PAIR_LQ,
    X_TOP,
    X_TOP_K,
    X_COUNT
};

// The forms of the items of an H_ASSIGN_FLOAT step's list, in each item's
// `plain` (which items have no other use for): an operand pushed, binary
// operator k on the two on top (F_ADD + k), a pair of two locals with its
// operator (F_LL_ADD + k), a pair of other sources, a top with a local and
// its operator (F_TOP_ADD + k), a top with an argument, the end. The last
// item before the end stores the value itself where it is a binary
// operator, a pair of locals or a top with a local (the _END forms); a
// list that starts with a local the others never reach below, and ends with
// a binary operator, reads that local last (F_LOCAL_ADD_END + k, the local
// in `a`; the step's `compare` is then 1, the float items starting with
// the second). Only the four arithmetic operators, so that the order of the
// reads does not matter.
enum FLOAT_ITEM : uint8_t {
    F_LOCAL,
    F_ARG,
    F_ADD,
    F_LL_ADD = F_ADD + 4,
    F_PAIR = F_LL_ADD + 4,
    F_TOP_ADD,
    F_TOP = F_TOP_ADD + 4,
    F_END,
    F_ADD_END,
    F_LL_ADD_END = F_ADD_END + 4,
    F_TOP_ADD_END = F_LL_ADD_END + 4,
    F_LOCAL_ADD_END = F_TOP_ADD_END + 4,
    F_COUNT = F_LOCAL_ADD_END + 4
};

inline bool IsPair(int handler) { return handler >= X_PAIR && handler <= X_PAIR_LQ; }
// Deepest operand stack of an expression step.
constexpr int kExprDepth = 8;
// The short forms of a list, kept in its first item's `compare`, read
// without the item loop: one operand (a local, an argument or an int); one
// pair; two pairs and a binary operator; an operand, a pair or a member of
// self, then a top. Anything else is read item by item.
enum SHORT_FORM : uint8_t { SHORT_NONE, SHORT_ONE, SHORT_TWO, SHORT_PAIRS, SHORT_HEAD_TOP };

// Operand sources of fused steps.
enum SOURCE : uint8_t { SRC_NONE, SRC_LOCAL, SRC_ARG, SRC_INT };

inline bool IsOperator(intptr_t operand, int first, int last) { return operand >= first && operand <= last; }

// The outcome of left <=> right as a bit number (0 less, 1 equal, 2
// greater) of the outcome masks of the counted loop and conditional steps.
inline int OutcomeOf(int32_t left, int32_t right) { return (left > right) - (left < right) + 1; }

// Makes the decoded form of f's code (f.decoded, f.decodedOps, f.decodedFrom).
void Decode(sslFUNC& f);

}   // namespace ssl
