#include "engine/ssl/ssl_decode.h"

#include "engine/ds/ds_types_scalar.h"

namespace ssl {

namespace {

SOURCE SourceOf(const sslINSTRUCTION& in)
{
    switch (in.opcode) {
    case OP_PUSH_LOCAL: return SRC_LOCAL;
    case OP_PUSH_ARG: return SRC_ARG;
    case OP_PUSH_INT: return SRC_INT;
    default: return SRC_NONE;
    }
}

// The outcomes of left <=> right for which comparison `op` holds, as bits:
// 1 less, 2 equal, 4 greater.
int OutcomesOf(int op)
{
    switch (op) {
    case dsOP_EQ: return 2;
    case dsOP_LT: return 1;
    case dsOP_GT: return 4;
    case dsOP_LE: return 3;
    case dsOP_GE: return 6;
    default: return 5;
    }
}

// A jump target as a step index of a function of `count` instructions: a
// target outside them becomes `count`, the step that ends the run (as
// running past the last instruction does).
int32_t TargetOf(intptr_t operand, int count)
{
    return operand >= 0 && operand < count ? static_cast<int32_t>(operand) : count;
}

// A counted loop's test at `at`: fills the step's compare, limit and exit.
bool MatchForTest(const dsVECTOR<sslINSTRUCTION>& code, int at, sslDECODED_STEP& step)
{
    if (at < 0 || at + 3 >= code.Count())
        return false;
    const sslINSTRUCTION* in = &code[at];
    if (in[0].opcode != OP_DUP || in[0].operand != 0 || SourceOf(in[1]) == SRC_NONE || in[2].opcode != OP_BINARY ||
        !IsOperator(in[2].operand, dsOP_EQ, dsOP_NE) || in[3].opcode != OP_JUMP_IF_FALSE)
        return false;
    step.compare = static_cast<uint8_t>(in[2].operand);
    step.sourceB = SourceOf(in[1]);
    step.b = static_cast<int32_t>(in[1].operand);
    step.target = TargetOf(in[3].operand, code.Count());
    return true;
}

// Whether an OP_PUSH_IDENT at `at` has its two cache slots.
bool IsIdentAt(const dsVECTOR<sslINSTRUCTION>& code, int at)
{
    return at >= 0 && at + 2 < code.Count() && code[at].opcode == OP_PUSH_IDENT &&
           code[at + 1].opcode == OP_IDENT_CACHE_CLASS && code[at + 2].opcode == OP_IDENT_CACHE_INDEX;
}

// The items of locals, arguments, ints, members and operators from `at` on,
// appended to f.decodedOps (without the end): the index after them, the
// number of values they leave (more than kExprDepth when they lie deeper,
// where they stop) and of their operators.
int MatchItems(sslFUNC& f, int at, int& depth, int& operators)
{
    const dsVECTOR<sslINSTRUCTION>& code = f.code;
    depth = 0;
    operators = 0;
    int j = at;
    for (; j < code.Count(); ++j) {
        const sslINSTRUCTION& in = code[j];
        sslDECODED_STEP item;
        if (SourceOf(in) != SRC_NONE) {
            if (++depth > kExprDepth)
                break;
            const SOURCE source = SourceOf(in);
            item.handler = source == SRC_LOCAL ? X_LOCAL : source == SRC_ARG ? X_ARG : X_INT;
            item.sourceA = source;
            item.a = static_cast<int32_t>(in.operand);
        } else if (IsIdentAt(code, j)) {
            if (++depth > kExprDepth)
                break;
            item.handler = X_MEMBER;
            item.target = j;
            item.b = -1;
            j += 2;
        } else if (in.opcode == OP_BINARY && IsOperator(in.operand, dsOP_ADD, dsOP_NE) && depth >= 2) {
            --depth;
            ++operators;
            item.handler = static_cast<uint8_t>(X_BINARY + in.operand);
            item.op = static_cast<uint8_t>(in.operand);
        } else if (in.opcode == OP_UNARY && IsOperator(in.operand, dsOP_NEGATE, dsOP_LOG_NOT) && depth >= 1) {
            ++operators;
            item.handler = X_UNARY;
            item.op = static_cast<uint8_t>(in.operand);
        } else {
            break;
        }
        f.decodedOps.Push(item);
    }
    return j;
}

// Fuses the binary operators of the list at f.decodedOps[first] (closed by
// its end) with the operands that come straight before them, where those
// are locals, arguments or ints (X_PAIR, X_TOP), then gives the list its
// short form: one such operand, or one X_PAIR.
void FuseItems(sslFUNC& f, int first)
{
    dsVECTOR<sslDECODED_STEP>& items = f.decodedOps;
    auto isOperand = [](const sslDECODED_STEP& item) { return item.handler <= X_INT; };
    auto isBinary = [](const sslDECODED_STEP& item) { return item.handler >= X_BINARY && item.handler < X_UNARY; };
    int out = first;
    int i = first;
    while (items[i].handler != X_END) {
        sslDECODED_STEP item = items[i];
        if (isOperand(item) && isOperand(items[i + 1]) && isBinary(items[i + 2])) {
            item.sourceB = items[i + 1].sourceA;
            item.b = items[i + 1].a;
            item.op = items[i + 2].op;
            const bool quotient = item.op == dsOP_DIV && item.b != 0 && item.b != -1;
            item.handler = item.sourceA == SRC_LOCAL && item.sourceB == SRC_LOCAL             ? X_PAIR_LL
                           : item.sourceA == SRC_LOCAL && item.sourceB == SRC_INT && quotient ? X_PAIR_LQ
                           : item.sourceA == SRC_LOCAL && item.sourceB == SRC_INT             ? X_PAIR_LK
                           : item.sourceA == SRC_ARG && item.sourceB == SRC_INT               ? X_PAIR_AK
                                                                                              : X_PAIR;
            i += 3;
        } else if (isOperand(item) && isBinary(items[i + 1])) {
            item.sourceB = item.sourceA;
            item.b = item.a;
            item.op = items[i + 1].op;
            item.handler = item.sourceB == SRC_INT ? X_TOP_K : X_TOP;
            i += 2;
        } else {
            ++i;
        }
        items[out++] = item;
    }
    items[out++] = items[i];
    items.Truncate(out);
    sslDECODED_STEP& head = items[first];
    const int length = out - first - 1;
    const uint8_t second = length >= 2 ? items[first + 1].handler : static_cast<uint8_t>(X_END);
    if (length == 1 && isOperand(head))
        head.compare = SHORT_ONE;
    else if (length == 1 && IsPair(head.handler))
        head.compare = SHORT_TWO;
    else if (length == 3 && IsPair(head.handler) && IsPair(second) && isBinary(items[first + 2]))
        head.compare = SHORT_PAIRS;
    else if (length == 2 && (isOperand(head) || IsPair(head.handler) || head.handler == X_MEMBER) &&
             (second == X_TOP || second == X_TOP_K))
        head.compare = SHORT_HEAD_TOP;
}

// Whether the list at f.decodedOps[first] has a short form and reads only
// arguments and ints (no locals, members or unary operators).
bool ListReadsOnlyArguments(const sslFUNC& f, int first)
{
    const dsVECTOR<sslDECODED_STEP>& items = f.decodedOps;
    if (items[first].compare == SHORT_NONE)
        return false;
    auto argumentOrInt = [](uint8_t source) { return source == SRC_ARG || source == SRC_INT; };
    for (int k = first; items[k].handler != X_END; ++k) {
        const sslDECODED_STEP& item = items[k];
        const uint8_t handler = item.handler;
        if (handler >= X_BINARY && handler < X_UNARY)
            continue;
        const bool operand = handler == X_ARG || handler == X_INT;
        const bool fused = handler == X_PAIR || handler == X_PAIR_AK || handler == X_TOP || handler == X_TOP_K;
        if (!(operand || fused) || !argumentOrInt(item.sourceA) || (fused && !argumentOrInt(item.sourceB)))
            return false;
    }
    return true;
}

// A list of items from `at` on that leaves `values` values (each an
// expression): appended to f.decodedOps with its end (from step.items on),
// the index after it; -1 (nothing appended) when the items leave another
// number of values, lie more than kExprDepth operands deep or have no
// operator (unless `single` allows operands alone).
int MatchExpression(sslFUNC& f, int at, sslDECODED_STEP& step, bool single, int values = 1)
{
    const int first = f.decodedOps.Count();
    int depth;
    int operators;
    const int j = MatchItems(f, at, depth, operators);
    if (depth != values || (operators == 0 && !single) || depth > kExprDepth) {
        f.decodedOps.Truncate(first);
        return -1;
    }
    sslDECODED_STEP end;
    end.handler = X_END;
    f.decodedOps.Push(end);
    FuseItems(f, first);
    step.items = first;
    return j;
}

// Whether the list at f.decodedOps[first] (closed by its end) is made of
// locals and arguments of the float sets (a bit per index, the first 64)
// and the four arithmetic operators on them, as the evaluator's float lists
// take them: then each item's FLOAT_ITEM form is set, `skip` to the number
// of items the float forms start after (see FLOAT_ITEM), and the result is
// one past the highest local the list reads (0 when none); -1 for a list of
// another kind.
int FloatListBound(sslFUNC& f, int first, uint64_t floatLocals, uint64_t floatArgs, uint8_t& skip)
{
    auto isFloat = [&](uint8_t source, int32_t index) {
        const uint64_t set = source == SRC_LOCAL ? floatLocals : source == SRC_ARG ? floatArgs : 0;
        return index >= 0 && index < 64 && ((set >> index) & 1);
    };
    auto arithmetic = [](int op) { return op >= dsOP_ADD && op <= dsOP_DIV; };
    int bound = 0;
    auto reads = [&](uint8_t source, int32_t index) {
        if (source == SRC_LOCAL && index + 1 > bound)
            bound = index + 1;
        return isFloat(source, index);
    };
    skip = 0;
    int k = first;
    for (; f.decodedOps[k].handler != X_END; ++k) {
        sslDECODED_STEP& item = f.decodedOps[k];
        bool fits;
        switch (item.handler) {
        case X_LOCAL:
        case X_ARG:
            fits = reads(item.sourceA, item.a);
            item.plain = item.handler == X_LOCAL ? F_LOCAL : F_ARG;
            break;
        case X_PAIR:
        case X_PAIR_LL:
            fits = reads(item.sourceA, item.a) && reads(item.sourceB, item.b) && arithmetic(item.op);
            item.plain = static_cast<uint8_t>(item.handler == X_PAIR_LL ? F_LL_ADD + item.op : F_PAIR);
            break;
        case X_TOP:
            fits = reads(item.sourceB, item.b) && arithmetic(item.op);
            item.plain = static_cast<uint8_t>(item.sourceB == SRC_LOCAL ? F_TOP_ADD + item.op : F_TOP);
            break;
        default:
            fits = item.handler >= X_BINARY && item.handler < X_UNARY && arithmetic(item.op);
            item.plain = static_cast<uint8_t>(F_ADD + item.op);
            break;
        }
        if (!fits)
            return -1;
    }
    f.decodedOps[k].plain = F_END;
    // The last item stores the value itself.
    sslDECODED_STEP& last = f.decodedOps[k - 1];
    const int form = last.plain;
    if (form >= F_ADD && form < F_ADD + 4)
        last.plain = static_cast<uint8_t>(F_ADD_END + last.op);
    else if (form >= F_LL_ADD && form < F_LL_ADD + 4)
        last.plain = static_cast<uint8_t>(F_LL_ADD_END + last.op);
    else if (form >= F_TOP_ADD && form < F_TOP_ADD + 4)
        last.plain = static_cast<uint8_t>(F_TOP_ADD_END + last.op);
    // A first local read last: the items between leave one value above it
    // and never take it.
    if (f.decodedOps[first].plain == F_LOCAL && last.plain >= F_ADD_END && last.plain < F_ADD_END + 4 &&
        k - 1 > first + 1) {
        int depth = 1;
        bool above = true;
        for (int i = first + 1; i < k - 1 && above; ++i) {
            const int itemForm = f.decodedOps[i].plain;
            depth += itemForm >= F_ADD && itemForm < F_ADD + 4    ? -1
                     : itemForm >= F_TOP_ADD && itemForm <= F_TOP ? 0
                                                                  : 1;
            above = depth >= 2;
        }
        if (above && depth == 2) {
            last.plain = static_cast<uint8_t>(F_LOCAL_ADD_END + last.op);
            last.a = f.decodedOps[first].a;
            skip = 1;
        }
    }
    return bound;
}

// The locals of f declared float (a local declaration pushes its type's
// index, then declares), as bits per local index (the first 64).
uint64_t FloatLocals(const sslFUNC& f)
{
    const dsDATA_TYPE* const floatType = &dsGetFloatType();
    uint64_t set = 0;
    for (int i = 0; i + 1 < f.code.Count(); ++i) {
        const sslINSTRUCTION* in = &f.code[i];
        if (in[0].opcode != OP_PUSH_INT || in[1].opcode != OP_DECLARE_LOCAL || in[1].operand < 0 || in[1].operand >= 64)
            continue;
        const intptr_t type = in[0].operand;
        if (type >= 0 && type < f.types.Count() && f.types[static_cast<int>(type)] == floatType)
            set |= uint64_t{1} << in[1].operand;
    }
    return set;
}

// The parameters of f declared float, as FloatLocals gives the locals.
uint64_t FloatArgs(const sslFUNC& f)
{
    const dsDATA_TYPE* const floatType = &dsGetFloatType();
    uint64_t set = 0;
    const int count = f.desc ? f.desc->GetParamCount() : 0;
    for (int i = 0; i < count && i < 64; ++i) {
        if (f.desc->GetParam(i).type == floatType)
            set |= uint64_t{1} << i;
    }
    return set;
}

// The argument count of a call by position at `at` (OP_CALL without the
// by-name bit) of at most kExprDepth arguments; -1 for anything else.
int PositionalCallAt(const dsVECTOR<sslINSTRUCTION>& code, int at)
{
    if (at >= code.Count() || code[at].opcode != OP_CALL || (code[at].operand & sslCALL_BY_NAME))
        return -1;
    const intptr_t n = code[at].operand & sslCALL_COUNT_MASK;
    return n <= kExprDepth ? static_cast<int>(n) : -1;
}

}   // namespace

void Decode(sslFUNC& f)
{
    f.decodedOps.Clear();
    const dsVECTOR<sslINSTRUCTION>& code = f.code;
    const int count = code.Count();
    f.decoded.Resize(count + 1);
    f.decoded[count] = sslDECODED_STEP();
    f.decoded[count].handler = H_END;
    f.decoded[count].plain = H_END;
    const uint64_t floatLocals = FloatLocals(f);
    const uint64_t floatArgs = FloatArgs(f);
    f.decodedMovesMarks = false;
    for (const sslINSTRUCTION& in : code) {
        if ((in.opcode >= OP_FOREACH_BEGIN && in.opcode <= OP_FOREACH_NEXT) || in.opcode == OP_ARG_NAME)
            f.decodedMovesMarks = true;
    }
    for (int i = 0; i < count; ++i) {
        const sslINSTRUCTION* in = &code[i];
        sslDECODED_STEP& step = f.decoded[i];
        step = sslDECODED_STEP();
        step.plain =
            in->opcode >= 0 && in->opcode < OP_COUNT ? static_cast<uint8_t>(in->opcode) : static_cast<uint8_t>(H_NOP);
        step.a = static_cast<int32_t>(in->operand);
        if (in->opcode == OP_JUMP || (in->opcode >= OP_JUMP_IF_FALSE && in->opcode <= OP_JUMP_IF_TRUE_KEEP))
            step.a = TargetOf(in->operand, count);
        if (IsIdentAt(code, i)) {
            step.plain = H_PUSH_MEMBER;
            step.target = i;
            step.b = -1;
        }
        step.handler = step.plain;
        // An operator outside the table's range reaches the table (which
        // refuses it) through the instruction's full effect.
        step.op = in->operand >= 0 && in->operand <= dsOP_NE ? static_cast<uint8_t>(in->operand) : 0xff;
        const int left = count - i;
        // The step of a counted loop.
        if (left >= 6 && in[0].opcode == OP_DUP && in[0].operand == 0 && in[1].opcode == OP_DUP && in[1].operand == 0 &&
            in[2].opcode == OP_PUSH_INT && in[3].opcode == OP_BINARY &&
            (in[3].operand == dsOP_ADD || in[3].operand == dsOP_SUB) && in[4].opcode == OP_ASSIGN &&
            in[5].opcode == OP_JUMP) {
            sslDECODED_STEP test;
            const int top = static_cast<int>(in[5].operand);
            if (MatchForTest(code, top, test)) {
                step.handler = H_FOR_STEP;
                step.op = static_cast<uint8_t>(in[3].operand);
                step.a = static_cast<int32_t>(in[2].operand);
                step.delta = static_cast<int32_t>(step.op == dsOP_ADD ? static_cast<uint32_t>(step.a)
                                                                      : 0u - static_cast<uint32_t>(step.a));
                step.compare = test.compare;
                step.slot = OutcomesOf(test.compare);
                step.sourceB = test.sourceB;
                step.b = test.b;
                step.target = test.target;
                step.next = top + 4;
                continue;
            }
        }
        if (MatchForTest(code, i, step)) {
            step.handler = H_FOR_TEST;
            continue;
        }
        // A call of a function of self by name (OP_PUSH_IDENT, or OP_PUSH_SELF 0
        // and OP_SUBREF), its arguments an item list leaving one value each.
        const int nameAt =
            IsIdentAt(code, i)                                                                             ? i
            : left >= 2 && in[0].opcode == OP_PUSH_SELF && in[0].operand == 0 && in[1].opcode == OP_SUBREF ? i + 1
                                                                                                           : -1;
        if (nameAt >= 0) {
            const int argumentsAt = nameAt == i ? i + 3 : i + 2;
            const int first = f.decodedOps.Count();
            int depth;
            int operators;
            const int end = MatchItems(f, argumentsAt, depth, operators);
            if (PositionalCallAt(code, end) == depth) {
                sslDECODED_STEP close;
                close.handler = X_END;
                f.decodedOps.Push(close);
                FuseItems(f, first);
                step.handler = H_CALL_SELF;
                step.a = -1;   // no local assigned (see H_CALL_ASSIGN)
                step.items = first;
                step.target = nameAt;
                step.compare = static_cast<uint8_t>(depth);
                step.b = -1;
                step.next = end + 1;
                // `onTrue`: every argument one operand (a local, an
                // argument, an int or a member).
                bool operands = f.decodedOps.Count() - first == depth + 1;
                for (int k = first; k < first + depth && operands; ++k)
                    operands = f.decodedOps[k].handler <= X_INT || f.decodedOps[k].handler == X_MEMBER;
                step.onTrue = operands;
                // `sourceB` 1: one argument, an argument of the caller plus or
                // minus an int (the commonest recursive call).
                const sslDECODED_STEP& only = f.decodedOps[first];
                step.sourceB = depth == 1 && only.handler == X_PAIR_AK &&
                               (only.op == dsOP_ADD || only.op == dsOP_SUB) && f.decodedOps[first + 1].handler == X_END;
                continue;
            }
            f.decodedOps.Truncate(first);
        }
        if (in[0].opcode == OP_PUSH_LOCAL || IsIdentAt(code, i)) {
            const bool member = in[0].opcode == OP_PUSH_IDENT;
            sslDECODED_STEP expr = step;
            const int end = MatchExpression(f, i + (member ? 3 : 1), expr, true);
            if (end >= 0 && end < count && code[end].opcode == OP_ASSIGN) {
                step = expr;
                step.handler = member ? H_ASSIGN_MEMBER : H_ASSIGN_EXPR;
                // Into a float local, from float locals and arguments: `delta`
                // one past the highest local the step reads or writes.
                uint8_t skip = 0;
                const int bound = member ? -1 : FloatListBound(f, step.items, floatLocals, floatArgs, skip);
                if (bound >= 0 && in[0].operand >= 0 && in[0].operand < 64 && ((floatLocals >> in[0].operand) & 1)) {
                    step.handler = H_ASSIGN_FLOAT;
                    step.compare = skip;
                    step.delta = bound > step.target ? bound : step.target + 1;
                }
                step.target = member ? i : static_cast<int32_t>(in[0].operand);
                step.b = -1;
                step.next = end + 1;
                continue;
            }
            if (end >= 0)
                f.decodedOps.Truncate(expr.items);
        }
        if (SourceOf(in[0]) != SRC_NONE || IsIdentAt(code, i)) {
            sslDECODED_STEP expr = step;
            const int end = MatchExpression(f, i, expr, true);
            if (end >= 0 && end < count && code[end].opcode == OP_RETURN_VALUE) {
                step = expr;
                step.handler = H_RETURN_EXPR;
                step.delta = i == 0 && ListReadsOnlyArguments(f, step.items) ? 1 : 0;
                // `sourceB` 1: the instruction's argument (`a`) alone.
                const sslDECODED_STEP* items = &f.decodedOps[step.items];
                step.sourceB = in[0].opcode == OP_PUSH_ARG && items[0].handler == X_ARG && items[1].handler == X_END &&
                               items[0].a == in[0].operand;
                continue;
            }
            if (end >= 0)
                f.decodedOps.Truncate(expr.items);
        }
        if (in[0].opcode == OP_PUSH_IDENT)
            continue;
        if (SourceOf(in[0]) != SRC_NONE) {
            sslDECODED_STEP expr = step;
            const int end = MatchExpression(f, i, expr, false);
            if (end >= 0 && end < count &&
                (code[end].opcode == OP_JUMP_IF_FALSE || code[end].opcode == OP_JUMP_IF_TRUE)) {
                step = expr;
                step.handler = H_COND_EXPR;
                step.onTrue = code[end].opcode == OP_JUMP_IF_TRUE;
                step.target = TargetOf(code[end].operand, count);
                step.next = end + 1;
                // Two operands and a comparison: `compare` names it, and the
                // step compares two ints itself. `slot` has bit 0, 1 or 2 set
                // when it jumps for left less than, equal to or greater than
                // right.
                const sslDECODED_STEP* items = &f.decodedOps[step.items];
                if (items[0].compare == SHORT_TWO && IsOperator(items[0].op, dsOP_EQ, dsOP_NE)) {
                    step.compare = items[0].op;
                    const int holds = OutcomesOf(step.compare);
                    step.slot = step.onTrue ? holds : ~holds & 7;
                    // An argument (the instruction's, in `a`) against the
                    // int in `b`, read from the step alone.
                    if (items[0].handler == X_PAIR_AK && in[0].opcode == OP_PUSH_ARG && in[0].operand == items[0].a) {
                        step.handler = H_COND_ARG;
                        step.b = items[0].b;
                    }
                }
                continue;
            }
            if (end >= 0)
                f.decodedOps.Truncate(expr.items);
        }
        // A chain of constants added to the value on top.
        int pairs = 0;
        while (pairs < 255 && 2 * pairs + 1 < left && in[2 * pairs].opcode == OP_PUSH_CONST &&
               in[2 * pairs + 1].opcode == OP_BINARY && in[2 * pairs + 1].operand == dsOP_ADD)
            ++pairs;
        if (pairs > 0) {
            step.handler = H_CONCAT;
            step.compare = static_cast<uint8_t>(pairs);
            continue;
        }
        if (left >= 3 && SourceOf(in[0]) != SRC_NONE && SourceOf(in[1]) != SRC_NONE && in[2].opcode == OP_BINARY &&
            IsOperator(in[2].operand, dsOP_ADD, dsOP_NE)) {
            step.sourceA = SourceOf(in[0]);
            step.a = static_cast<int32_t>(in[0].operand);
            step.sourceB = SourceOf(in[1]);
            step.b = static_cast<int32_t>(in[1].operand);
            step.op = static_cast<uint8_t>(in[2].operand);
            step.handler = H_BIN2;
            continue;
        }
        if (left >= 2 && in[0].opcode == OP_BINARY && IsOperator(in[0].operand, dsOP_ADD, dsOP_NE) &&
            in[1].opcode == OP_ASSIGN) {
            step.handler = H_BIN_ASSIGN;
            continue;
        }
        if (left >= 2 && in[0].opcode == OP_BINARY && IsOperator(in[0].operand, dsOP_ADD, dsOP_NE) &&
            in[1].opcode == OP_RETURN_VALUE) {
            step.handler = H_BIN_RETURN;
            continue;
        }
    }
    // A call of self's function assigned to a local: the local's push takes
    // the call step's fields (the call step stays for the plain way).
    for (int i = 0; i + 1 < count; ++i) {
        const sslDECODED_STEP& call = f.decoded[i + 1];
        if (code[i].opcode == OP_PUSH_LOCAL && f.decoded[i].handler == OP_PUSH_LOCAL && f.decoded[i].a >= 0 &&
            call.handler == H_CALL_SELF && call.next < count && code[call.next].opcode == OP_ASSIGN) {
            const int32_t local = f.decoded[i].a;
            f.decoded[i] = call;
            f.decoded[i].handler = H_CALL_ASSIGN;
            f.decoded[i].plain = OP_PUSH_LOCAL;
            f.decoded[i].a = local;
        }
    }
    f.decodedFrom = code.Data();
}

}   // namespace ssl
