// Statements and control flow of the script compiler.
//
// A block is a statement list that ends at "EOF" or at the first token that
// starts no statement ("end", "else", "repeat" are left to the caller). A
// block remembers the local count on entry and cuts the locals back on exit,
// so a local is visible to the end of its block. Loops push their break and
// continue labels on the function record's label stacks.
#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_compiler.h"
#include "engine/ssl/ssl_system.h"

// NEST counts this list against sslMAX_NESTING until the block returns. Only a "return" standing
// directly in the list sets the result; one inside an "if" or a loop does not, because those
// statements drop the result of their own blocks.
bool sslCOMPILER::Block(sslCT_FUNC_BASE& func)
{
    const NEST nest(*this);
    bool sawReturn = false;
    while (Statement(func, sawReturn)) {
    }
    return sawReturn;
}

void sslCOMPILER::Body(sslCT_FUNC_BASE& func)
{
    // A direct "return" makes the closing OP_RETURN unnecessary. A function with a declared result
    // type whose returns all sit inside "if" and "else" branches gets false here and is refused
    // below, even when both branches return.
    if (Block(func))
        return;
    if (!func.ReturnsVoid() && !func.ReturnsAny())
        Fail(sslST_SYNTAX, "function '%s' must return value of type <%s>", func.GetName().CStr(),
             func.ReturnTypeName().CStr());
    func.Emit(OP_RETURN);
}

// The locals are cut back by count, so names declared in the block can be declared again after it.
// The result of Block is dropped, which keeps a "return" in one branch from counting as the
// function's own.
void sslCOMPILER::ScopedBlock(sslCT_FUNC_BASE& func)
{
    const int scope = func.LocalCount();
    Block(func);
    func.CutLocals(scope);
}

// One statement; false at the end of the list.
bool sslCOMPILER::Statement(sslCT_FUNC_BASE& func, bool& sawReturn)
{
    // False means only that the list ends here, not that the text is right: the caller's Expect
    // decides whether the token fits, so an "if" still open at EOF fails on TK_END. sawReturn is
    // set and never cleared, so later statements keep it.
    switch (lex.Kind()) {
    case TK_EOF: return false;
    case TK_EOL: lex.Next(false); return true;
    case TK_IF: IfStatement(func); return true;
    case TK_FOREACH: ForeachStatement(func); return true;
    case TK_BREAK: BreakStatement(func, true); return true;
    case TK_CONTINUE: BreakStatement(func, false); return true;
    case TK_RETURN:
        ReturnStatement(func);
        sawReturn = true;
        return true;
    case TK_VAR: VarStatement(func); return true;
    case TK_FOR: ForStatement(func); return true;
    case TK_WHILE: WhileStatement(func); return true;
    case TK_DO: DoStatement(func); return true;
    case TK_DELAY: DelayStatement(func); return true;
    default: return ExpressionStatement(func);
    }
}

// An "else if" chain is compiled in a loop, not by recursion, so a long
// chain costs no nesting; every branch jumps to the end of the chain.
void sslCOMPILER::IfStatement(sslCT_FUNC_BASE& func)
{
    lex.Expect(TK_IF);
    dsVECTOR<int> exits;
    for (;;) {
        FreshExpression(func);
        const int skip = func.NewLabel();
        func.Emit(OP_JUMP_IF_FALSE, skip);
        lex.Expect(TK_EOL);
        ScopedBlock(func);
        if (!lex.Is(TK_ELSE)) {
            func.PlaceLabel(skip);
            lex.Expect(TK_END);
            lex.Expect(TK_EOL);
            break;
        }
        // The jump to the chain's end must be emitted before `skip` is placed. In the other order
        // a false condition would land on this jump and leave the chain without trying the next
        // branch.
        const int exit = func.NewLabel();
        exits.Push(exit);
        func.Emit(OP_JUMP, exit);
        lex.Next(false);
        func.PlaceLabel(skip);
        // The loop goes round for "else if" with a new `skip`, and a single "end" closes the whole
        // chain. With "if a, else if b, else", `exits` collects two labels, one for each branch
        // that has another after it.
        if (lex.Is(TK_IF)) {
            lex.Next(false);
            continue;
        }
        lex.Expect(TK_EOL);
        ScopedBlock(func);
        lex.Expect(TK_END);
        lex.Expect(TK_EOL);
        break;
    }
    for (const int exit : exits)
        func.PlaceLabel(exit);
}

void sslCOMPILER::WhileStatement(sslCT_FUNC_BASE& func)
{
    lex.Expect(TK_WHILE);
    const int exit = func.NewLabel();
    const int top = func.NewLabel();
    const int scope = func.LocalCount();
    // "continue" goes to `top`, so the condition is evaluated again before the next pass.
    func.PushLoopLabels(exit, top);
    func.PlaceLabel(top);
    FreshExpression(func);
    func.Emit(OP_JUMP_IF_FALSE, exit);
    Block(func);
    func.Emit(OP_JUMP, top);
    func.PlaceLabel(exit);
    func.PopLoopLabels();
    func.CutLocals(scope);
    lex.Expect(TK_END);
    lex.Expect(TK_EOL);
}

void sslCOMPILER::DoStatement(sslCT_FUNC_BASE& func)
{
    lex.Expect(TK_DO);
    const int exit = func.NewLabel();
    const int top = func.NewLabel();
    const int test = func.NewLabel();
    const int scope = func.LocalCount();
    // "continue" goes to `test`, not `top`, so it still evaluates the closing condition. The
    // locals are cut only after that condition is compiled, which lets it name locals of the body.
    func.PushLoopLabels(exit, test);
    func.PlaceLabel(top);
    Block(func);
    func.PlaceLabel(test);
    lex.Expect(TK_REPEAT);
    lex.Expect(TK_IF);
    FreshExpression(func);
    func.Emit(OP_JUMP_IF_TRUE, top);
    func.PlaceLabel(exit);
    func.CutLocals(scope);
    func.PopLoopLabels();
}

void sslCOMPILER::ForStatement(sslCT_FUNC_BASE& func)
{
    lex.Expect(TK_FOR);
    if (!lex.Is(TK_IDENTIFIER))
        Fail(sslST_SYNTAX, "missing variable name in 'for' in function %s", func.GetName().CStr());
    // The reference to the loop variable stays on the stack for the loop.
    {
        sslEXPR e(func);
        Designator(e);
    }
    lex.Expect(TK_ASSIGN);
    const int exit = func.NewLabel();
    const int next = func.NewLabel();
    const int top = func.NewLabel();
    // OP_ASSIGN uses up both the reference and the value, so it is given a copy and the loop's own
    // reference stays underneath.
    func.Emit(OP_DUP, 0);
    FreshExpression(func);
    func.Emit(OP_ASSIGN);
    bool up;
    if (lex.Is(TK_TO))
        up = true;
    else if (lex.Is(TK_DOWNTO))
        up = false;
    else
        Fail(sslST_SYNTAX, "expecting 'to' or 'downto' after 'for xxx := yyy'");
    lex.Next(false);
    const int scope = func.LocalCount();
    func.PushLoopLabels(exit, next);
    // The limit is compiled after `top`, so it is evaluated on every pass, not once. "for i := 1
    // to 3" runs the body with 1, 2 and 3 and leaves i at 4; "for i := 5 to 3" does not run it at
    // all.
    func.PlaceLabel(top);
    func.Emit(OP_DUP, 0);
    FreshExpression(func);
    func.Emit(OP_BINARY, up ? dsOP_LE : dsOP_GE);
    func.Emit(OP_JUMP_IF_FALSE, exit);
    Block(func);
    // "continue" lands on the step, so the variable still moves on. Of the two copies, one is the
    // target of OP_ASSIGN and the other is the operand of the addition or subtraction.
    func.PlaceLabel(next);
    func.Emit(OP_DUP, 0);
    func.Emit(OP_DUP, 0);
    func.Emit(OP_PUSH_INT, 1);
    func.Emit(OP_BINARY, up ? dsOP_ADD : dsOP_SUB);
    func.Emit(OP_ASSIGN);
    func.Emit(OP_JUMP, top);
    func.PlaceLabel(exit);
    // A failed test and a "break" both arrive with the loop's reference still on the stack; this
    // removes it.
    func.Emit(OP_POP);
    func.PopLoopLabels();
    func.CutLocals(scope);
    lex.Expect(TK_END);
    lex.Expect(TK_EOL);
}

void sslCOMPILER::ForeachStatement(sslCT_FUNC_BASE& func)
{
    lex.Expect(TK_FOREACH);
    if (!lex.Is(TK_IDENTIFIER))
        Fail(sslST_SYNTAX, "missing variable name in foreach in function %s", func.GetName().CStr());
    const dsSTRING name = lex.Text();
    lex.Next(false);
    lex.Expect(TK_COLON);
    if (!lex.Is(TK_CLASS_IDENTIFIER))
        Fail(sslST_SYNTAX, "missing variable type in foreach in function %s", func.GetName().CStr());
    const dsSTRING className = lex.Text();
    lex.Next(false);
    const int exit = func.NewLabel();
    const int next = func.NewLabel();
    // A local already in scope is reused, since declaring its name again would be refused. Two
    // loops in a row can therefore share one variable.
    int local = func.FindLocal(name);
    if (local < 0) {
        local = func.DeclareLocal(name, dsSTRING("object"));
        func.Emit(OP_PUSH_INT, func.GetLocal(local).typeIndex);
        func.Emit(OP_DECLARE_LOCAL, local);
    }
    // The loop variable stays declared after the loop.
    const int scope = func.LocalCount();
    func.PushLoopLabels(exit, next);
    // The class name travels in the operand as a packed string id; nothing here looks the class
    // up.
    func.Emit(OP_FOREACH_BEGIN, sslPackStrId(dsSTRID(className.CStr())));
    func.Emit(OP_JUMP_IF_FALSE, exit);
    func.PlaceLabel(next);
    func.Emit(OP_FOREACH_NEXT, local);
    func.Emit(OP_JUMP_IF_FALSE, exit);
    // The optional filter runs after OP_FOREACH_NEXT has set the variable, so it can test the
    // current object. A false result goes straight on to the next one.
    if (lex.Is(TK_LPAREN)) {
        lex.Next(false);
        FreshExpression(func);
        lex.Expect(TK_RPAREN);
        func.Emit(OP_JUMP_IF_FALSE, next);
    }
    Block(func);
    func.Emit(OP_JUMP, next);
    // A false result from either foreach opcode and a "break" all meet here, so OP_FOREACH_END
    // runs for each of them.
    func.PlaceLabel(exit);
    func.Emit(OP_FOREACH_END);
    func.PopLoopLabels();
    func.CutLocals(scope);
    lex.Expect(TK_END);
    lex.Expect(TK_EOL);
}

void sslCOMPILER::BreakStatement(sslCT_FUNC_BASE& func, bool isBreak)
{
    lex.Expect(isBreak ? TK_BREAK : TK_CONTINUE);
    lex.Expect(TK_EOL);
    // An "if" pushes no loop labels, so a "break" inside one leaves the loop around it. Outside a
    // loop the label is negative.
    const int label = isBreak ? func.BreakLabel() : func.ContinueLabel();
    if (label < 0)
        Fail(sslST_SYNTAX, isBreak ? "invalid 'break' int function %s" : "invalid 'continue' int function %s",
             func.GetName().CStr());
    func.Emit(OP_JUMP, label);
}

void sslCOMPILER::ReturnStatement(sslCT_FUNC_BASE& func)
{
    lex.Expect(TK_RETURN);
    if (lex.Is(TK_EOL) || lex.Is(TK_EOF)) {
        // A result of any type accepts both forms, a bare "return" and one with a value; event
        // handlers are in this group.
        if (!func.ReturnsVoid() && !func.ReturnsAny())
            Fail(sslST_SYNTAX, "function '%s' must return value of type <%s>", func.GetName().CStr(),
                 func.ReturnTypeName().CStr());
        func.Emit(OP_RETURN);
    } else {
        if (func.ReturnsVoid())
            Fail(sslST_SYNTAX, "function '%s' can't return value", func.GetName().CStr());
        FreshExpression(func);
        func.Emit(OP_RETURN_VALUE);
    }
    lex.Expect(TK_EOL);
}

void sslCOMPILER::VarStatement(sslCT_FUNC_BASE& func)
{
    dsSTRING name, typeName;
    VarHeading(name, typeName);
    // The name is in scope before its initialiser is compiled. OP_DECLARE_LOCAL finds the type
    // index on the stack, -1 for an untyped local.
    const int local = func.DeclareLocal(name, typeName);
    func.Emit(OP_PUSH_INT, func.GetLocal(local).typeIndex);
    func.Emit(OP_DECLARE_LOCAL, local);
    // Both "=" and ":=" start an initialiser here, while an expression statement assigns only with
    // ":=".
    if (lex.Is(TK_EQ) || lex.Is(TK_ASSIGN)) {
        lex.Next(false);
        func.Emit(OP_PUSH_LOCAL, local);
        FreshExpression(func);
        func.Emit(OP_ASSIGN);
    }
    lex.Expect(TK_EOL);
}

void sslCOMPILER::DelayStatement(sslCT_FUNC_BASE& func)
{
    static const char* const kActions[] = {"pause", "resume", "kill", "force"};
    lex.Expect(TK_DELAY);
    lex.Require(TK_IDENTIFIER);
    int action = -1;
    // The position in kActions is the number emitted, so "kill" gives 2; reordering the table
    // would change the compiled code.
    for (int i = 0; i < 4; ++i)
        if (lex.Text() == kActions[i])
            action = i;
    if (action < 0)
        Fail(sslST_SYNTAX, "unknown delay action <%s>)", lex.Text().CStr());
    lex.Next(false);
    lex.Expect(TK_COMMA);
    func.Emit(OP_PUSH_INT, action);
    // Each path leaves one value per operand, so OP_KILL_DELAYED finds three on the stack whatever
    // the action. "*" pushes false: "delay kill, *, *" pushes 2, false, false.
    if (lex.Is(TK_STAR)) {
        func.Emit(OP_PUSH_BOOL, 0);
        lex.Next(false);
    } else {
        FreshExpression(func);
    }
    lex.Expect(TK_COMMA);
    // A value in parentheses is used as computed, while a bare one also goes through
    // OP_CONST_NAME.
    if (lex.Is(TK_LPAREN)) {
        lex.Next(false);
        FreshExpression(func);
        lex.Expect(TK_RPAREN);
    } else if (lex.Is(TK_STAR)) {
        func.Emit(OP_PUSH_BOOL, 0);
        lex.Next(false);
    } else {
        FreshExpression(func);
        func.Emit(OP_CONST_NAME);
    }
    func.Emit(OP_KILL_DELAYED);
    lex.Expect(TK_EOL);
}

bool sslCOMPILER::ExpressionStatement(sslCT_FUNC_BASE& func)
{
    sslEXPR e(func);
    e.mayBeAbsent = true;
    e.delayAllowed = true;
    if (!Expression(e))
        return false;
    // After a delayed call has consumed the line end, the current token belongs to the next
    // statement and must not be taken as part of this one.
    if (!e.ended && lex.Is(TK_ASSIGN)) {
        if (e.notAssignable)
            Fail(sslST_SYNTAX, "l_value expected");
        lex.Next(false);
        FreshExpression(func);
        func.Emit(OP_ASSIGN);
        return true;
    }
    if (!e.endsInCall)
        Fail(sslST_SYNTAX, "xxx() or xxx = yyy expected");
    // A call used as a statement leaves its result on the stack; without this pop, each such
    // statement would leave one more value there.
    func.Emit(OP_POP);
    // A line such as "x = f()" ends in a call and so passes the check above, but it compares and
    // drops the result. It is only logged; compilation goes on.
    if (e.comparedWithEq && !e.notAssignable) {
        sslLogError("not an error, but may be = used instead of := ?", 1);
        const dsSTRING where = dsStrFormat("at line %i, contents:", lex.Line());
        sslLogError(where.CStr(), 1);
        sslLogError(lex.LineContext().CStr(), 1);
        sslLogError("in function:", 1);
        sslLogError(lex.FunctionContext().CStr(), 1);
    }
    return true;
}
