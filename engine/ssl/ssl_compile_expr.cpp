// Expressions, designators and constant values of the script compiler.
//
// Precedence, loosest first: "and", "or", comparisons, a leading "-" or
// "not" (which applies to the whole sum or product after it), "+" and "-",
// "*" and "/", primaries. So "a or b and c" is "(a or b) and c" and
// "-2 + 3" is -5: game scripts rely on both.
#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_compiler.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The string id itself is packed into the operand, so a name used this way takes no slot in the
// constant table.
intptr_t StrIdOperand(const dsSTRING& text) { return sslPackStrId(dsSTRID(text.CStr())); }

}   // namespace

sslCOMPILER::NEST::NEST(sslCOMPILER& compiler) : owner(compiler)
{
    // Counted before the test, so exactly sslMAX_NESTING levels pass and the next one fails.
    // Parentheses, conversions and argument lists recurse through the parser, and this limit
    // bounds that recursion.
    if (++owner.depth > sslMAX_NESTING)
        owner.Fail(sslST_SYNTAX, "nesting too deep (more than %i levels)", sslMAX_NESTING);
}

// Returns false only when the first token starts no operand and e.mayBeAbsent permits that; no
// code has been emitted then. All operators work through the same `e`, so flags set deep in the
// descent are visible to the caller.
bool sslCOMPILER::Expression(sslEXPR& e)
{
    const NEST nest(*this);
    return AndLevel(e);
}

// Once the first operand of a level is there, an operand after an operator
// is required: only the very first token of an expression may be absent.
bool sslCOMPILER::ShortCircuitLevel(sslEXPR& e, int joiner, int jump, bool (sslCOMPILER::*operand)(sslEXPR&))
{
    // An absent first operand goes straight up with the flags untouched, so the outer levels can
    // report it the same way.
    if (!(this->*operand)(e))
        return false;
    // From here on the expression has begun: a delayed call is accepted only as its very first
    // operand, so "a or f(): 1" is refused.
    e.delayAllowed = false;
    e.mayBeAbsent = false;
    int exit = -1;
    // `ended` means a delayed call has already consumed the line end; the current token then
    // belongs to the next line and must not be read as an operator.
    while (!e.ended && lex.Is(joiner)) {
        // One label serves the whole chain and is made only when a joiner appears. "a and b and c"
        // becomes a, jump L, pop, b, jump L, pop, c, L: whichever operand decides is left as the
        // result.
        if (exit < 0)
            exit = e.func.NewLabel();
        e.notAssignable = true;
        lex.Next(false);
        // The jump keeps the tested value on the stack. When it is not taken, OP_POP drops that
        // value, so just one value remains on either path.
        e.func.Emit(jump, exit);
        e.func.Emit(OP_POP);
        (this->*operand)(e);
    }
    if (exit >= 0)
        e.func.PlaceLabel(exit);
    return true;
}

// "and" joins "or" terms: "a or b and c" is "(a or b) and c".
bool sslCOMPILER::AndLevel(sslEXPR& e)
{
    return ShortCircuitLevel(e, TK_AND, OP_JUMP_IF_FALSE_KEEP, &sslCOMPILER::OrLevel);
}

bool sslCOMPILER::OrLevel(sslEXPR& e)
{
    return ShortCircuitLevel(e, TK_OR, OP_JUMP_IF_TRUE_KEEP, &sslCOMPILER::Comparison);
}

// Comparisons associate to the left: "a < b < c" compares the result of "a < b" with c. Operands
// come from Unary, so "not a == b" is "(not a) == b".
bool sslCOMPILER::Comparison(sslEXPR& e)
{
    if (!Unary(e))
        return false;
    e.delayAllowed = false;
    e.mayBeAbsent = false;
    for (;;) {
        if (e.ended)
            return true;
        int op;
        switch (lex.Kind()) {
        case TK_EQ:
            // "=" and "==" compile to the same comparison; only this flag still tells them apart
            // afterwards.
            e.comparedWithEq = true;
            op = dsOP_EQ;
            break;
        case TK_EQEQ: op = dsOP_EQ; break;
        case TK_NE: op = dsOP_NE; break;
        case TK_GT: op = dsOP_GT; break;
        case TK_GE: op = dsOP_GE; break;
        case TK_LT: op = dsOP_LT; break;
        case TK_LE: op = dsOP_LE; break;
        default: return true;
        }
        e.notAssignable = true;
        lex.Next(false);
        // The right operand may carry its own leading sign, which covers its whole sum: "a == -b +
        // 1" compares a with -(b + 1).
        Unary(e);
        e.func.Emit(OP_BINARY, op);
    }
}

bool sslCOMPILER::Unary(sslEXPR& e)
{
    if (!lex.Is(TK_MINUS) && !lex.Is(TK_NOT))
        return Additive(e);
    const int op = lex.Is(TK_MINUS) ? dsOP_NEGATE : dsOP_LOG_NOT;
    lex.Next(false);
    e.notAssignable = true;
    e.delayAllowed = false;
    e.mayBeAbsent = false;
    // The operand is a whole sum and the operator is emitted after it: "-2 + 3" gives push 2, push
    // 3, add, negate. Additive never comes back to this level, so two signs in a row need
    // parentheses.
    Additive(e);
    e.func.Emit(OP_UNARY, op);
    return true;
}

bool sslCOMPILER::Additive(sslEXPR& e)
{
    if (!Multiplicative(e))
        return false;
    e.delayAllowed = false;
    e.mayBeAbsent = false;
    // Each operator is emitted as soon as its right operand is complete, which groups to the left:
    // "7 - 2 - 1" is (7 - 2) - 1 = 4.
    while (!e.ended && (lex.Is(TK_PLUS) || lex.Is(TK_MINUS))) {
        const int op = lex.Is(TK_PLUS) ? dsOP_ADD : dsOP_SUB;
        e.notAssignable = true;
        lex.Next(false);
        Multiplicative(e);
        e.func.Emit(OP_BINARY, op);
    }
    return true;
}

bool sslCOMPILER::Multiplicative(sslEXPR& e)
{
    if (!Primary(e))
        return false;
    e.delayAllowed = false;
    e.mayBeAbsent = false;
    while (!e.ended && (lex.Is(TK_STAR) || lex.Is(TK_SLASH))) {
        const int op = lex.Is(TK_STAR) ? dsOP_MUL : dsOP_DIV;
        e.notAssignable = true;
        lex.Next(false);
        // Primary accepts no sign token, so in "a * -b" the minus is rejected, while "a * (-b)"
        // compiles.
        Primary(e);
        e.func.Emit(OP_BINARY, op);
    }
    return true;
}

bool sslCOMPILER::Primary(sslEXPR& e)
{
    switch (lex.Kind()) {
    case TK_NULL: e.func.Emit(OP_PUSH_NULL); break;
    case TK_DELAY: e.func.Emit(OP_PUSH_LAST_DELAY); break;
    case TK_INT: e.func.Emit(OP_PUSH_INT, lex.IntValue()); break;
    case TK_FLOAT: e.func.Emit(OP_PUSH_FLOAT, sslPackFloat(lex.FloatValue())); break;
    case TK_BOOLEAN: e.func.Emit(OP_PUSH_BOOL, lex.IntValue() ? 1 : 0); break;
    case TK_STRING: e.func.Emit(OP_PUSH_CONST, e.func.AddConst(dsDATA::FromString(lex.Text()))); break;
    case TK_LPAREN: {
        lex.Next(false);
        e.mayBeAbsent = false;
        // Parentheses restart at the loosest level with the same `e`. The case returns directly
        // because Expect has already moved past ")"; the shared Next at the end would swallow one
        // token more.
        const NEST nest(*this);
        AndLevel(e);
        lex.Expect(TK_RPAREN);
        return true;
    }
    case TK_PARENT:
    case TK_SELF:
    case TK_SELF_OWNER:
    case TK_IDENTIFIER:
    // Designator also leaves the lexer behind its last token, so this case must skip the shared
    // Next too.
    case TK_OBJECT_IDENTIFIER: Designator(e); return true;
    default:
        if (e.mayBeAbsent)
            return false;
        Fail(sslST_SYNTAX, "unexpected token '%s'%s, while parsing r-value", sslLEX::TokenName(lex.Kind()),
             lex.Text().CStr());
    }
    e.notAssignable = true;
    lex.Next(false);
    return true;
}

// Emits the starting value, then one instruction for each call or member step that follows.
// "a.b(1).c" becomes push a, subref b, push 1, call with 1 argument, subref c.
void sslCOMPILER::Designator(sslEXPR& e)
{
    sslCT_FUNC_BASE& f = e.func;
    switch (lex.Kind()) {
    case TK_PARENT:
        f.Emit(OP_PUSH_PARENT);
        e.delayAllowed = false;
        break;
    case TK_SELF: f.Emit(OP_PUSH_SELF, 0); break;
    case TK_SELF_OWNER: f.Emit(OP_PUSH_SELF, 1); break;
    case TK_OBJECT_IDENTIFIER: f.Emit(OP_PUSH_NAMED_OBJECT, f.AddConst(dsDATA::FromString(lex.Text()))); break;
    case TK_IDENTIFIER: {
        const dsSTRING word = lex.Text();
        // Type names are tried before locals and parameters, so a variable named like a type can't
        // be reached by its plain name.
        if (const dsDATA_TYPE* type = system ? system->FindType(word.CStr()) : nullptr) {
            // A conversion: type "(" expression ")"; nothing may follow it.
            e.delayAllowed = false;
            e.notAssignable = true;
            e.mayBeAbsent = false;
            lex.Next(false);
            lex.Expect(TK_LPAREN);
            {
                const NEST nest(*this);
                AndLevel(e);
            }
            lex.Expect(TK_RPAREN);
            f.Emit(OP_CONVERT, f.AddType(type));
            return;
        }
        const int local = f.FindLocal(word);
        const int param = local < 0 ? f.FindParam(word.CStr()) : -1;
        if (local >= 0) {
            f.Emit(OP_PUSH_LOCAL, local);
        } else if (param >= 0) {
            f.Emit(OP_PUSH_ARG, param);
        } else {
            // A name unknown to the function is no compile error: it is emitted by id and left to
            // the run time. Its two cache instructions follow directly, starting with class 0 and
            // index -1.
            f.Emit(OP_PUSH_IDENT, StrIdOperand(word));
            f.Emit(OP_IDENT_CACHE_CLASS, 0);
            f.Emit(OP_IDENT_CACHE_INDEX, -1);
        }
        break;
    }
    // The token can't be an identifier here, so Require serves to raise the usual "expected"
    // error.
    default: lex.Require(TK_IDENTIFIER);
    }
    lex.Next(false);
    for (;;) {
        if (lex.Is(TK_LPAREN)) {
            e.endsInCall = true;
            e.notAssignable = true;
            const intptr_t operand = Arguments(e);
            if (lex.Is(TK_COLON)) {
                DelayedCall(e, operand);
                return;
            }
            f.Emit(OP_CALL, operand);
        } else if (lex.Is(TK_DOT)) {
            lex.Next(false);
            if (lex.Is(TK_IDENTIFIER)) {
                f.Emit(OP_SUBREF, StrIdOperand(lex.Text()));
                lex.Next(false);
            } else if (lex.Is(TK_LPAREN)) {
                lex.Next(false);
                // The member name is computed: "a.(x)" leaves a and then the value of x for
                // OP_SUBREF_DYN. The separate sslEXPR keeps the flags of x out of `e`.
                FreshExpression(f);
                lex.Expect(TK_RPAREN);
                f.Emit(OP_SUBREF_DYN);
            } else {
                lex.Require(TK_IDENTIFIER);
            }
            e.notAssignable = false;
        } else {
            return;
        }
    }
}

// Emits the argument values in written order and returns the call operand, the count combined with
// the by-name flag. "f(>a=1, b=2)" gives name a, push 1, name b, push 2 and the operand 2 |
// sslCALL_BY_NAME.
intptr_t sslCOMPILER::Arguments(sslEXPR& e)
{
    const NEST nest(*this);
    lex.Expect(TK_LPAREN);
    int count = 0;
    bool byName = false;
    if (!lex.Is(TK_RPAREN)) {
        // One ">" at the front makes the whole list named; the two styles can't be mixed in one
        // call. It is tested before the line break is skipped, so it must stand on the line of the
        // "(".
        if (lex.Is(TK_GT)) {
            byName = true;
            lex.Next(true);
            for (;;) {
                lex.Require(TK_IDENTIFIER);
                // Copied before the lexer moves on, because the id is emitted only after "=" has
                // been checked.
                const dsSTRING name = lex.Text();
                lex.Next(false);
                lex.Expect(TK_EQ);
                e.func.Emit(OP_ARG_NAME, StrIdOperand(name));
                FreshExpression(e.func);
                if (++count > sslMAX_CALL_ARGS)
                    Fail(sslST_SYNTAX, "too many arguments (more than %i)", sslMAX_CALL_ARGS);
                if (!lex.Is(TK_COMMA))
                    break;
                lex.Next(true);
            }
        } else {
            if (lex.Is(TK_EOL))
                lex.Next(true);
            for (;;) {
                FreshExpression(e.func);
                if (++count > sslMAX_CALL_ARGS)
                    Fail(sslST_SYNTAX, "too many arguments (more than %i)", sslMAX_CALL_ARGS);
                if (!lex.Is(TK_COMMA))
                    break;
                lex.Next(true);
            }
        }
    }
    if (lex.Is(TK_EOL))
        lex.Next(true);
    lex.Expect(TK_RPAREN);
    return count | (byName ? sslCALL_BY_NAME : 0);
}

// Compiles what follows the ":" of a delayed call: the delay, then optionally a comma and a name.
// OP_CALL_DELAYED finds two values above the arguments in each case, so its operand can stay the
// plain argument count.
void sslCOMPILER::DelayedCall(sslEXPR& e, intptr_t operand)
{
    if (!e.delayAllowed)
        Fail(sslST_SYNTAX, "delayed call is not allowed");
    lex.Next(false);
    FreshExpression(e.func);
    if (lex.Is(TK_COMMA)) {
        lex.Next(false);
        if (lex.Is(TK_LPAREN)) {
            lex.Next(false);
            FreshExpression(e.func);
            lex.Expect(TK_RPAREN);
        } else {
            // The bare form gets OP_CONST_NAME after it; the parenthesised form above passes its
            // computed value on unchanged.
            FreshExpression(e.func);
            e.func.Emit(OP_CONST_NAME);
        }
    } else {
        // Without a name, false fills its place and keeps the stack layout the same.
        e.func.Emit(OP_PUSH_BOOL, 0);
    }
    e.func.Emit(OP_CALL_DELAYED, operand);
    // The line end is consumed here, so a delayed call must be the last thing on its line; `ended`
    // then stops the operator loops of every level above.
    lex.Expect(TK_EOL);
    e.ended = true;
}

// Compiles into the same function but with flags of its own, so an argument or delay can't change
// what the caller learns about the outer expression.
void sslCOMPILER::FreshExpression(sslCT_FUNC_BASE& func)
{
    sslEXPR e(func);
    Expression(e);
}

// --- constant values --------------------------------------------------------------------

dsDATA sslCOMPILER::ConstantValue()
{
    int op = -1;
    if (lex.Is(TK_MINUS))
        op = dsOP_NEGATE;
    else if (lex.Is(TK_NOT))
        op = dsOP_LOG_NOT;
    // Only one optional sign before a single value is read, with no operators between values. The
    // result is computed now and no code is emitted.
    if (op < 0)
        return Immediate();
    lex.Next(false);
    dsDATA value = Immediate();
    dsDATA result;
    // An empty value has no type to ask, so it is tested first; null can't take a sign. A type
    // that doesn't support the operator is refused as well.
    if (value.IsEmpty() || value.GetType()->UnaryOp(op, value.Word(), &result) != 1)
        Fail(sslST_SYNTAX, "can't get negative value of type <%s>)",
             value.IsEmpty() ? "null" : value.GetType()->GetTypeName());
    return result;
}

dsDATA sslCOMPILER::Immediate()
{
    dsDATA value;
    switch (lex.Kind()) {
    case TK_NULL: break;
    case TK_IDENTIFIER: {
        // An identifier must name a constant that the class already has, so a constant has to be
        // registered before another value can use it. Without a class each identifier is refused.
        const int index = cls ? cls->FindMember(dsSTRID(lex.Text().CStr(), true)) : -1;
        if (index < 0 || !cls->IsConst(index) || !cls->GetConstByIndex(index, value).IsOk())
            Fail(sslST_SYNTAX, "unexpected identifier '%s', expected immediate value", lex.Text().CStr());
        break;
    }
    case TK_STRING: value = dsDATA::FromString(lex.Text()); break;
    case TK_INT: value = dsMakeIntData(lex.IntValue()); break;
    case TK_FLOAT: value = dsDATA::FromFloat(lex.FloatValue()); break;
    case TK_BOOLEAN: value = dsDATA::FromBool(lex.IntValue() != 0); break;
    default: Fail(sslST_SYNTAX, "unexpected token '%s', expected immediate value", sslLEX::TokenName(lex.Kind()));
    }
    lex.Next(false);
    return value;
}
