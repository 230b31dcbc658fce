// The script compiler: ".ssl" text into members of a script class.
//
// sslCOMPILER is a one-pass recursive-descent compiler over sslLEX that
// emits the instruction set of ssl_opcode.h while it parses. Each
// declaration (function, global event, override, event handler) collects
// its parameters, constants, types, locals, labels and code in a
// compile-time function record (sslCT_FUNC_BASE and its three kinds); when
// the declaration is complete the record resolves its jumps and only then
// registers the member with the class, so a failing declaration adds
// nothing. Members of earlier declarations stay.
//
// Errors are thrown as sslERROR inside the compiler only; the entries at the
// bottom catch them, log the report ("at line %i, contents:" ...) and return
// {code, line}. Nesting of expressions and blocks is bounded
// (sslMAX_NESTING), so no input can exhaust the native stack.
//
// Layout: ssl_compile_func.cpp (the records), ssl_compile_decl.cpp (entries
// and declarations), ssl_compile_stmt.cpp (statements), ssl_compile_expr.cpp
// (expressions and constant values), ssl_compile_sig.cpp (the headings of
// native functions and events bound by signature text).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_lex.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_opcode.h"

class sslCB_FUNC;
class sslCLASS;
class sslFUNC;
class sslFUNC_DESC;
class sslSTANDALONE_FUNC;

// Expressions, blocks and "else if" chains nest at most this deep.
constexpr int sslMAX_NESTING = 200;
// OP_CALL carries the argument count in its low 16 bits.
constexpr int sslMAX_CALL_ARGS = 0xffff;

struct sslCT_LOCAL {
    dsSTRING name;
    int typeIndex = -1;   // index into the type table; -1 untyped
};

// What one function, event handler or override collects while it compiles.
class sslCT_FUNC_BASE {
public:
    sslCT_FUNC_BASE() = default;
    virtual ~sslCT_FUNC_BASE() = default;
    sslCT_FUNC_BASE(const sslCT_FUNC_BASE&) = delete;
    sslCT_FUNC_BASE& operator=(const sslCT_FUNC_BASE&) = delete;

    // Before Init: the container text ("", "$object" or "@class") and the
    // object the function is bound to when the text is not empty.
    void SetContainer(const dsSTRING& text, const sslOBJ_REF& object);
    // Stores the system, class and name; resolves a container text to the
    // target class (code sslST_REFUSED when none); empties the tables.
    virtual void Init(sslSystem* system, sslCLASS* cls, const dsSTRING& name, const sslLEX& lex);
    // Parameter index by name; -1.
    virtual int FindParam(const char* name) const = 0;
    virtual dsSTRING ReturnTypeName() const = 0;
    virtual bool ReturnsVoid() const = 0;
    virtual bool ReturnsAny() const = 0;

    // Locals: code sslST_REFUSED for a parameter's name, a name in scope or an unknown
    // type; returns the new local's index. Names in scope are unique (no
    // shadowing), so a local is found by name in one hash lookup.
    int DeclareLocal(const dsSTRING& name, const dsSTRING& typeName);
    // Index of the local of that name in scope; -1.
    int FindLocal(const dsSTRING& name);
    int LocalCount() const { return locals.Count(); }
    // Leaves the first `count` locals in scope.
    void CutLocals(int count);
    const sslCT_LOCAL& GetLocal(int index) const { return locals[index]; }

    // Index of an entry of the same type that compares equal; else appended.
    int AddConst(const dsDATA& value);
    // Index of the type in the type table (appended when new); -1 for null.
    int AddType(const dsDATA_TYPE* type);

    int NewLabel();
    void PlaceLabel(int label);
    int Emit(int opcode, intptr_t operand = 0);
    void PushLoopLabels(int breakLabel, int continueLabel);
    void PopLoopLabels();
    int BreakLabel() const;
    int ContinueLabel() const;

    const dsSTRING& GetName() const { return name; }
    sslCLASS* GetTargetClass() const { return target; }
    sslSystem* GetSystem() const { return system; }
    const dsVECTOR<sslINSTRUCTION>& GetCode() const { return code; }

protected:
    // Replaces the label numbers of the jumps by instruction indices; code sslST_REFUSED
    // for a label never placed. Nothing is registered before this succeeds.
    void Relocate();
    // Copies class, constants, types, code and bound object into `record`.
    void Install(sslFUNC& record) const;
    [[noreturn]] void Fail(int code, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    sslCLASS* target = nullptr;
    dsSTRING container;
    sslOBJ_REF bound;
    sslSystem* system = nullptr;
    dsSTRING name;
    dsVECTOR<dsDATA> constants;
    dsVECTOR<sslCT_LOCAL> locals;
    dsHASH_MAP<dsSTRING, int> m_localIndex;   // name -> index into locals, for each local in scope
    dsVECTOR<const dsDATA_TYPE*> types;
    dsVECTOR<sslINSTRUCTION> code;
    dsVECTOR<int32_t> lines;   // the source line of each instruction
    dsVECTOR<int> labels;
    dsVECTOR<int> breakLabels;
    dsVECTOR<int> continueLabels;
    const sslLEX* lex = nullptr;
};

// A new function, global event, native signature or standalone body.
class sslCT_FUNC final : public sslCT_FUNC_BASE {
public:
    struct PARAM {
        const dsDATA_TYPE* type = nullptr;   // null: any value
        dsSTRID name;
        dsDATA defaultValue;
    };

    // Code sslST_NAME when the name is already a member of the target class.
    void Init(sslSystem* system, sslCLASS* cls, const dsSTRING& name, const sslLEX& lex) override;
    int FindParam(const char* name) const override;
    dsSTRING ReturnTypeName() const override;
    bool ReturnsVoid() const override;
    bool ReturnsAny() const override { return returnType == nullptr; }

    // Code sslST_NAME for an unknown type ("*" is any value), sslST_DUPLICATE for a
    // duplicate name. A "null" default (`nullDefault`) of a typed parameter
    // is that type's null value, so a call may leave the argument out (an
    // empty value would fail the parameter's type check); untyped, it stays
    // empty.
    void AddParam(const dsSTRING& paramName, const dsSTRING& typeName, const dsDATA& defaultValue, bool nullDefault);
    // "*" any value; code sslST_NAME for an unknown type.
    void SetReturnType(const dsSTRING& typeName);
    // A new descriptor with this record's signature.
    sslFUNC_DESC* MakeDesc() const;

    // Adds a script function to the target class and installs the code.
    void RegisterFunc();
    // The code into a new function record that replaces `holder`'s.
    void InstallStandalone(sslSTANDALONE_FUNC& holder);
    // Native signatures (ssl_compile_sig.cpp): adds a native function of
    // the member form or the static form (flag 0x4) with the callback, sets
    // its flag 0x2 as `callableOnDead` says, and gives it this record's
    // signature. The class's status is raised.
    void RegisterCbFunc(sslCB_FUNC_MEMBER callback, bool callableOnDead);
    void RegisterCbFunc(sslCB_FUNC_EX callback, bool callableOnDead);
    // Adds an event (a bit-event for a non-zero mask) with this record's
    // signature. The class's status is raised.
    void RegisterEvent(uint32_t bitMask);
    // For the heading of a native function bound by its name before its
    // signature was read (sslCB_FUNC::Desc): Init takes the name as the
    // function's own, and BindTo gives the function this record's signature.
    void AllowBoundName() { m_boundName = true; }
    void BindTo(sslCB_FUNC& function) const;

private:
    // Raises a non-zero status of the class's member adders.
    void RaiseRefusal(int status) const;
    void FinishCbFunc(sslCB_FUNC& function, bool callableOnDead) const;

    dsVECTOR<PARAM> params;
    const dsDATA_TYPE* returnType = nullptr;
    bool m_boundName = false;
};

// An override of an inherited function: takes its signature.
class sslCT_FUNC_OVERRIDE final : public sslCT_FUNC_BASE {
public:
    // Code sslST_NAME when the name is no member or no function.
    void Init(sslSystem* system, sslCLASS* cls, const dsSTRING& name, const sslLEX& lex) override;
    int FindParam(const char* name) const override;
    dsSTRING ReturnTypeName() const override;
    bool ReturnsVoid() const override;
    bool ReturnsAny() const override;

    void RegisterOverride();

private:
    const sslFUNC_DESC* inherited = nullptr;
    int memberIndex = -1;
};

// An event handler: takes the event's parameters; its conditions are the
// first entries of the constant table, one per parameter (empty: none).
class sslCT_EV_HANDLER final : public sslCT_FUNC_BASE {
public:
    // Code sslST_NAME when the name is no member or no event.
    void Init(sslSystem* system, sslCLASS* cls, const dsSTRING& name, const sslLEX& lex) override;
    int FindParam(const char* name) const override;
    dsSTRING ReturnTypeName() const override { return dsSTRING("any"); }
    bool ReturnsVoid() const override { return false; }
    bool ReturnsAny() const override { return true; }

    // Code sslST_NAME for a position past the parameters or a value that does not
    // convert to the parameter's type (dsCONV_CALL).
    void SetCondition(int position, const dsDATA& value);
    void RegisterEventHandler();

private:
    const sslFUNC_DESC* event = nullptr;
    int memberIndex = -1;
};

// One expression's permissions (set by the caller) and flags (set while it
// compiles).
struct sslEXPR {
    explicit sslEXPR(sslCT_FUNC_BASE& function) : func(function) {}

    sslCT_FUNC_BASE& func;
    bool mayBeAbsent = false;    // no r-value at the start: compile nothing
    bool delayAllowed = false;   // a call may become a delayed call
    bool endsInCall = false;
    bool notAssignable = false;
    bool comparedWithEq = false;
    bool ended = false;   // a delayed call consumed the line end
};

class sslCOMPILER {
public:
    sslCOMPILER(sslSystem* system, sslLEX& lex, sslCLASS* cls, const sslOBJ_REF& container);

    // --- declarations (ssl_compile_decl.cpp) ---
    void CompileScript();
    void CompileStandalone(sslSTANDALONE_FUNC& holder);
    // Reads to the end without compiling; adds the container text of every
    // "func" and "override" heading to the sorted set `out`.
    void ScanContainers(dsVECTOR<dsSTRING>& out);

    // --- native signatures (ssl_compile_sig.cpp) ---
    // A member heading: IDENTIFIER [parameter-list], then for functions
    // (`withResult`) [":" type-id]. Starts `func` on the compiler's class
    // (code sslST_NAME when the name is in use) and fills its parameters and result.
    // Nothing after the heading is read.
    void SignatureHeading(sslCT_FUNC& func, bool withResult);

    // --- statements (ssl_compile_stmt.cpp) ---
    // A statement list; true when the list itself holds a "return".
    bool Block(sslCT_FUNC_BASE& func);
    // A function body: the list and the final OP_RETURN (or code sslST_SYNTAX when a
    // value must be returned and the body's own list has no "return").
    void Body(sslCT_FUNC_BASE& func);

    // --- expressions (ssl_compile_expr.cpp) ---
    // A full expression; false when it is absent (only with mayBeAbsent).
    bool Expression(sslEXPR& e);
    // A designator starting at the current token (a name, self, ...).
    void Designator(sslEXPR& e);
    // A constant value evaluated now: literal, class constant, "-" or "not"
    // before one.
    dsDATA ConstantValue();

    [[noreturn]] void Fail(int code, const char* format, ...) const __attribute__((format(printf, 3, 4)));

private:
    // declarations
    // "var NAME : TYPE" ("*" for any type), up to what follows the type.
    void VarHeading(dsSTRING& name, dsSTRING& typeName);
    void VarDeclaration();
    void EnumDeclaration();
    void FuncDeclaration();
    void GlobalEventDeclaration();
    void OverrideDeclaration();
    // Reads [$obj. | @class.] name into (container, name).
    void QualifiedName(dsSTRING& container, dsSTRING& name);
    void ParamList(sslCT_FUNC& func);
    // After ":": "*" or an identifier.
    dsSTRING TypeId();
    void ReturnType(sslCT_FUNC& func);
    void CompileOverride(const dsSTRING& container, const dsSTRING& name);
    void CompileHandler(const dsSTRING& container, const dsSTRING& name);

    // A signature's type name: the name itself when the run time knows it,
    // else "*" (see ssl_compile_sig.cpp).
    dsSTRING SignatureType(const dsSTRING& typeName) const;

    // statements
    bool Statement(sslCT_FUNC_BASE& func, bool& sawReturn);
    void ScopedBlock(sslCT_FUNC_BASE& func);
    void IfStatement(sslCT_FUNC_BASE& func);
    void WhileStatement(sslCT_FUNC_BASE& func);
    void DoStatement(sslCT_FUNC_BASE& func);
    void ForStatement(sslCT_FUNC_BASE& func);
    void ForeachStatement(sslCT_FUNC_BASE& func);
    void BreakStatement(sslCT_FUNC_BASE& func, bool isBreak);
    void ReturnStatement(sslCT_FUNC_BASE& func);
    void VarStatement(sslCT_FUNC_BASE& func);
    void DelayStatement(sslCT_FUNC_BASE& func);
    // False when the current token starts no r-value.
    bool ExpressionStatement(sslCT_FUNC_BASE& func);
    // A required expression in a fresh context.
    void FreshExpression(sslCT_FUNC_BASE& func);

    // expressions
    bool AndLevel(sslEXPR& e);
    bool OrLevel(sslEXPR& e);
    // Operands of `operand` joined by the token `joiner`; `jump` (a KEEP
    // jump) skips the rest once the kept value decides the result.
    bool ShortCircuitLevel(sslEXPR& e, int joiner, int jump, bool (sslCOMPILER::*operand)(sslEXPR&));
    bool Comparison(sslEXPR& e);
    bool Unary(sslEXPR& e);
    bool Additive(sslEXPR& e);
    bool Multiplicative(sslEXPR& e);
    bool Primary(sslEXPR& e);
    // After "(": the arguments up to ")"; the OP_CALL operand.
    intptr_t Arguments(sslEXPR& e);
    void DelayedCall(sslEXPR& e, intptr_t operand);
    dsDATA Immediate();

    // Counts nesting; code sslST_SYNTAX past sslMAX_NESTING.
    class NEST {
    public:
        explicit NEST(sslCOMPILER& compiler);
        ~NEST() { --owner.depth; }
        NEST(const NEST&) = delete;
        NEST& operator=(const NEST&) = delete;

    private:
        sslCOMPILER& owner;
    };

    sslSystem* system;
    sslLEX& lex;
    sslCLASS* cls;
    sslOBJ_REF container;
    int depth = 0;
};

// --- compile entries: each returns {0, 0} or the error's {code, line} ---

// A whole script into `cls`; `container` is the object the text is compiled
// for (null unless compiling into one object).
sslRESULT sslCompileClassScript(sslCLASS* cls, sslLEX& lex, const sslOBJ_REF& container);
// One function body with no name, class or parameters into `holder`.
sslRESULT sslCompileStandaloneFunction(sslSystem* system, sslLEX& lex, sslSTANDALONE_FUNC& holder);
// The container texts ("$object", "@class") that the functions and
// overrides of a script extend, sorted by text, each once.
sslRESULT sslScanContainers(sslLEX& lex, dsVECTOR<dsSTRING>& out);

// --- native signature entries (ssl_compile_sig.cpp) ---
// Each reads one heading from `lex` (a fresh lexer over the signature text),
// adds the member to `cls` and, on success, stores its index in
// *memberIndex when given. Failures return {code, 0} with the message and
// its line formed for the status hook only; nothing is logged and the out
// index is left alone. Codes: 1 no class or a finalised class, 3 text the
// grammar refuses, 4 a name in use, 5 a duplicated parameter name or (events)
// a bit already bound.

// A native function called on the object's native owner.
sslRESULT sslCompileCbFuncSignature(sslCLASS* cls, sslLEX& lex, sslCB_FUNC_MEMBER callback, bool callableOnDead,
                                    int* memberIndex);
// A static native function (flag 0x4), called with the object reference.
sslRESULT sslCompileCbFuncExSignature(sslCLASS* cls, sslLEX& lex, sslCB_FUNC_EX callback, bool callableOnDead,
                                      int* memberIndex);
// A static native function bound by the name `lex` starts `signature`
// with, `signature` kept for its first use (sslCB_FUNC::Desc); false, with
// nothing bound, when the text does not start with a name the class can
// take (the whole signature read gives the failure then).
bool sslBindCbFuncExByName(sslCLASS* cls, sslLEX& lex, const char* signature, sslCB_FUNC_EX callback, int* memberIndex);
// An event; a bit-event on the lowest set bit of a non-zero `bitMask`.
// Events have no result type: text after the parameters is not read.
sslRESULT sslCompileEventSignature(sslCLASS* cls, sslLEX& lex, uint32_t bitMask, int* memberIndex);
