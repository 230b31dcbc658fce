#include "engine/ssl/ssl_eval.h"

#include <bit>
#include <cstdint>

#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_decode.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_member.h"
#include "engine/ssl/ssl_native.h"
#include "engine/ssl/ssl_object.h"
#include "engine/ssl/ssl_opcode.h"
#include "engine/ssl/ssl_stack.h"
#include "engine/ssl/ssl_system.h"

namespace ssl {

// CallScriptFunction for a caller that keeps self alive for the call (the
// evaluator: the callee's entry, or the run that borrowed it, holds it).
sslRESULT CallScript(sslFUNC& function, sslOBJECT* self, int count, dsDATA* result);
sslRESULT ConvertResult(const sslFUNC& function, const sslOBJECT* self, dsDATA* result);
// One argument of PrepareStackArguments: entry `entry` made a value entry
// and converted (dsCONV_CALL) to parameter `i`'s type.
sslRESULT PrepareArgument(const sslFUNC_DESC& desc, const sslOBJECT* self, int i, sslSTACK_ENTRY& entry,
                          const sslSTACK& stack);

namespace {

int g_callDepth = 0;
bool gDirectCalls = true;

// Counts one nested script call for as long as it lives.
class DEPTH_GUARD {
public:
    DEPTH_GUARD() { ++g_callDepth; }
    ~DEPTH_GUARD() { --g_callDepth; }
    DEPTH_GUARD(const DEPTH_GUARD&) = delete;
    DEPTH_GUARD& operator=(const DEPTH_GUARD&) = delete;
};

const dsDATA_TYPE* const g_nullType = &dsGetNullType();

bool IsTyped(const dsDATA_TYPE* type) { return type && type != g_nullType; }

sslSystem* SystemOf(const sslFUNC& function, const sslOBJECT* self)
{
    if (function.owner && function.owner->system)
        return function.owner->system;
    if (self && self->GetClass() && self->GetClass()->system)
        return self->GetClass()->system;
    return sslGetSystem();
}

sslSTACK& StackOf(const sslOBJECT* self)
{
    const sslCLASS* cls = self ? self->GetClass() : nullptr;
    return cls && cls->system ? cls->system->GetStack() : sslGetSystem()->GetStack();
}

// --- scalar fast paths ------------------------------------------------------------------
//
// Int, bool and float operands are combined here without going through the
// value types and the operator table; the results are exactly the table's
// (ds_catalogue.cpp): 32-bit int arithmetic wrapping, truncating division
// that refuses a zero divisor and the int minimum by -1, single-precision
// float arithmetic that refuses a zero divisor, an int beside a float
// converted to float first (the only conversion of the two that expression
// mode allows), bools only with bools and only for the logical operators and
// comparisons. Everything else (refusals included) is left to the table, so
// results and messages of the other cases come from the one place.

// The three types of the fast paths, fetched once at start-up.
const dsDATA_TYPE* const g_intType = &dsGetIntType();
const dsDATA_TYPE* const g_boolType = &dsGetBoolType();
const dsDATA_TYPE* const g_floatType = &dsGetFloatType();
const dsDATA_TYPE* const g_stringType = &dsGetStringType();

enum SCALAR_TAG : uint8_t { S_NONE, S_INT, S_BOOL, S_FLOAT };

// Left uninitialised where declared: every use writes it first.
struct SCALAR {
    SCALAR_TAG tag;
    uint32_t bits;   // the int, 0 or 1, or the float's bits

    int32_t Int() const { return static_cast<int32_t>(bits); }
    float Float() const { return std::bit_cast<float>(bits); }
    // An int read as float, as the int -> float conversion does.
    float AsFloat() const { return tag == S_INT ? static_cast<float>(Int()) : Float(); }
    const dsDATA_TYPE* Type() const { return tag == S_INT ? g_intType : tag == S_BOOL ? g_boolType : g_floatType; }
};

// The evaluator's small helpers are forced inline where the build optimises:
// the dispatch loop's speed depends on it. An unoptimised build calls them
// instead; forced into the loop there, each use would keep locals of its own
// in the loop's stack frame, which then grows to tens of kilobytes (with
// AddressSanitizer's guard zones) and nested script calls would exhaust the
// native stack before the nesting bound stops them.
#if defined(__OPTIMIZE__)
#define SSL_FORCE_INLINE [[gnu::always_inline]] inline
#else
#define SSL_FORCE_INLINE inline
#endif

// What a call step of self found its callee to be, in its `delta`: not yet
// known (the callee not decoded yet), a function its callers work out in
// place (its first step returns a list of arguments and ints), or one that
// needs its frame.
enum CALLEE_FORM : int32_t { CALLEE_FRAME, CALLEE_UNKNOWN, CALLEE_IN_PLACE };

// Whether f's decoded form is that of its code.
SSL_FORCE_INLINE bool IsDecoded(const sslFUNC& f)
{
    return f.decodedFrom == f.code.Data() && f.decoded.Count() == f.code.Count() + 1;
}

inline int32_t CalleeForm(const sslFUNC& callee)
{
    if (!IsDecoded(callee))
        return CALLEE_UNKNOWN;
    return callee.decoded[0].handler == H_RETURN_EXPR && callee.decoded[0].delta == 1 ? CALLEE_IN_PLACE : CALLEE_FRAME;
}

SSL_FORCE_INLINE SCALAR MakeInt(uint32_t bits) { return SCALAR{S_INT, bits}; }
SSL_FORCE_INLINE SCALAR MakeBool(bool value) { return SCALAR{S_BOOL, value ? 1u : 0u}; }
SSL_FORCE_INLINE SCALAR MakeFloat(float value) { return SCALAR{S_FLOAT, std::bit_cast<uint32_t>(value)}; }

SSL_FORCE_INLINE bool ScalarOf(const dsDATA& value, SCALAR& out)
{
    const dsDATA_TYPE* type = value.GetType();
    const uintptr_t word = value.PlainWord();
    if (type == g_intType)
        out = MakeInt(static_cast<uint32_t>(word));
    else if (type == g_floatType)
        out = SCALAR{S_FLOAT, static_cast<uint32_t>(word)};
    else if (type == g_boolType)
        out = MakeBool((word & 0xff) != 0);
    else
        return false;
    return true;
}

// The slot type of a stored variable of declared type `type` (see
// sslSLOT_TYPE): none for a typed variable of another type, whose values the
// fast paths leave to GetVar and SetVar.
sslSLOT_TYPE SlotTypeOf(const dsDATA_TYPE* type)
{
    if (!IsTyped(type))
        return sslSLOT_ANY;
    return type == g_intType     ? sslSLOT_INT
           : type == g_floatType ? sslSLOT_FLOAT
           : type == g_boolType  ? sslSLOT_BOOL
                                 : sslSLOT_NONE;
}

// What a member entry of {object of class `own`, seen through `seenAs`,
// member `index`} may know of its slot: the member a stored variable in both
// classes, of a slot type. Resolved once per call site and class.
void ResolveSlot(const sslCLASS* seenAs, const sslCLASS* own, int index, sslSLOT_TYPE& type, int32_t& slot)
{
    type = sslSLOT_NONE;
    slot = 0;
    const sslMEMBER* seen = seenAs ? seenAs->GetMember(index) : nullptr;
    const sslMEMBER* m = own ? own->GetMember(index) : nullptr;
    if (!seen || !m || seen->kind != MK_STORED_MEMBER || m->kind != MK_STORED_MEMBER)
        return;
    type = SlotTypeOf(m->var->type);
    slot = static_cast<const sslSTORED_MEMBER*>(m->var)->slot;
}

// The scalar of a stored value of slot type `type`, as GetVar would give it.
SSL_FORCE_INLINE bool ScalarOfSlot(const dsDATA& stored, sslSLOT_TYPE type, SCALAR& out)
{
    const dsDATA_TYPE* held = stored.GetType();
    const uintptr_t word = stored.PlainWord();
    switch (type) {
    case sslSLOT_ANY: return ScalarOf(stored, out);
    case sslSLOT_INT:
        if (held != g_intType)
            return false;
        out = MakeInt(static_cast<uint32_t>(word));
        return true;
    case sslSLOT_FLOAT:
        if (held != g_floatType)
            return false;
        out = SCALAR{S_FLOAT, static_cast<uint32_t>(word)};
        return true;
    case sslSLOT_BOOL:
        if (held != g_boolType)
            return false;
        out = MakeBool((word & 0xff) != 0);
        return true;
    default: return false;
    }
}

// Stores a scalar into a stored value of slot type `type` as SetVar would,
// where that needs no conversion: a variable of the scalar's type holding
// its type, or an untyped one holding nothing or a plain word.
// A value of a plain-word type that keeps its type gets the word `bits`:
// only its word is written (writing the same type again costs a store that
// the next read of the value waits for).
SSL_FORCE_INLINE void SetWord(dsDATA& value, uint32_t bits)
{
    const uintptr_t word = bits;
    __builtin_memcpy(value.Word(), &word, sizeof word);
}
// The same where the type may change (`held` is the value's).
SSL_FORCE_INLINE void SetPlain(dsDATA& value, const dsDATA_TYPE* held, const dsDATA_TYPE* type, uint32_t bits)
{
    if (held == type)
        SetWord(value, bits);
    else
        value.SetPlainWord(type, bits);
}

SSL_FORCE_INLINE bool StoreSlot(dsDATA& stored, sslSLOT_TYPE type, const SCALAR& value)
{
    const dsDATA_TYPE* valueType = value.Type();
    const dsDATA_TYPE* held = stored.GetType();
    bool fits;
    switch (type) {
    case sslSLOT_ANY: fits = !held || sslIsPlainWordType(held); break;
    case sslSLOT_INT: fits = valueType == g_intType && held == g_intType; break;
    case sslSLOT_FLOAT: fits = valueType == g_floatType && held == g_floatType; break;
    case sslSLOT_BOOL: fits = valueType == g_boolType && held == g_boolType; break;
    default: fits = false; break;
    }
    if (fits)
        SetPlain(stored, held, valueType, value.bits);
    return fits;
}

// The stored value that a member entry names, when reading it through
// GetVar would be a plain copy of its slot: object and class present, the
// member a stored variable in the entry's class and in the object's own, of
// a slot type. The entry's own slot when it knows it.
SSL_FORCE_INLINE dsDATA* StoredSlot(const sslSTACK_ENTRY& entry, sslSLOT_TYPE& type)
{
    sslOBJECT* object = entry.ObjectPointer();
    type = entry.GetSlotType();
    if (type != sslSLOT_NONE)
        return object->GetValue(entry.GetSlot());
    const sslCLASS* seenAs = entry.ClassPointer();
    if (!object || !seenAs)
        return nullptr;
    int32_t slot;
    ResolveSlot(seenAs, object->GetClass(), entry.GetIndex(), type, slot);
    return type != sslSLOT_NONE ? object->GetValue(slot) : nullptr;
}

// The scalar of a stored variable whose value already has the variable's
// type (or the variable is untyped), as GetVar would give it.
SSL_FORCE_INLINE bool ScalarOfMember(const sslSTACK_ENTRY& entry, SCALAR& out)
{
    sslSLOT_TYPE type;
    const dsDATA* stored = StoredSlot(entry, type);
    return stored && ScalarOfSlot(*stored, type, out);
}

// Stores a scalar into a stored variable as Assign and SetVar would, where
// that needs no conversion; false where they are to decide.
SSL_FORCE_INLINE bool StoreMember(const sslSTACK_ENTRY& entry, const SCALAR& value)
{
    sslOBJECT* object = entry.ObjectPointer();
    if (!object || (object->flags & sslOBJ_INERT))
        return false;
    sslSLOT_TYPE type;
    dsDATA* stored = StoredSlot(entry, type);
    return stored && StoreSlot(*stored, type, value);
}

// The scalar a value entry or a scalar entry holds. Value entries (the
// results of operators and calls) come first.
SSL_FORCE_INLINE bool ScalarOfHeld(const sslSTACK_ENTRY& entry, SCALAR& out)
{
    if (entry.GetKind() == SE_VALUE)
        return ScalarOf(entry.Value(), out);
    switch (entry.GetKind()) {
    case SE_INT: out = MakeInt(static_cast<uint32_t>(entry.GetInt())); return true;
    case SE_BOOL: out = MakeBool(entry.GetBool()); return true;
    case SE_FLOAT: out = MakeFloat(entry.GetFloat()); return true;
    default: return false;
    }
}

// The int a value entry or a scalar entry holds, as ScalarOfHeld reads it:
// the commonest operand, read without the other kinds. `out` is set either
// way.
SSL_FORCE_INLINE bool IntOfHeld(const sslSTACK_ENTRY& entry, uint32_t& out)
{
    if (entry.GetKind() == SE_INT) {
        out = static_cast<uint32_t>(entry.GetInt());
        return true;
    }
    const dsDATA& value = entry.Value();
    out = static_cast<uint32_t>(value.PlainWord());
    return entry.GetKind() == SE_VALUE && value.GetType() == g_intType;
}

// The scalar an entry stands for, read as ReadValue would: scalar entries,
// values of the three types, and references to locals and arguments holding
// them. False for anything else (left to ReadValue).
SSL_FORCE_INLINE bool ScalarOf(const sslSTACK_ENTRY& entry, SCALAR& out)
{
    if (entry.GetKind() == SE_VALUE)
        return ScalarOf(entry.Value(), out);
    switch (entry.GetKind()) {
    case SE_LOCAL_REF: {
        const sslLOCAL* local = entry.GetStack()->LocalAt(entry.GetIndex());
        return local && ScalarOf(local->value, out);
    }
    case SE_STACK_REF: {
        const sslSTACK* stack = entry.GetStack();
        const int index = entry.GetIndex();
        return stack && index >= 0 && index < stack->Count() && ScalarOfHeld(stack->At(index), out);
    }
    case SE_MEMBER: return ScalarOfMember(entry, out);
    default: return ScalarOfHeld(entry, out);
    }
}

template <class T>
SSL_FORCE_INLINE SCALAR Compare(int op, T a, T b)
{
    switch (op) {
    case dsOP_EQ: return MakeBool(a == b);
    case dsOP_LT: return MakeBool(a < b);
    case dsOP_GT: return MakeBool(a > b);
    case dsOP_LE: return MakeBool(a <= b);
    case dsOP_GE: return MakeBool(a >= b);
    default: return MakeBool(a != b);
    }
}

// An arithmetic or bit operator on two ints whose result is an int, as
// IntBinary gives it; false for the others and where the table is to decide.
// Adding and subtracting, the commonest, come first.
SSL_FORCE_INLINE bool IntArithmetic(int op, uint32_t x, uint32_t y, uint32_t& out)
{
    if (op == dsOP_ADD) {
        out = x + y;
        return true;
    }
    if (op == dsOP_SUB) {
        out = x - y;
        return true;
    }
    const int32_t a = static_cast<int32_t>(x);
    const int32_t b = static_cast<int32_t>(y);
    switch (op) {
    case dsOP_MUL: out = x * y; return true;
    case dsOP_DIV:
        if (y == 0 || (a == INT32_MIN && b == -1))
            return false;
        out = static_cast<uint32_t>(a / b);
        return true;
    case dsOP_BIT_AND: out = x & y; return true;
    case dsOP_BIT_OR: out = x | y; return true;
    case dsOP_BIT_XOR: out = x ^ y; return true;
    default: return false;
    }
}

// Binary operator `op` on two ints; false where the table is to decide.
SSL_FORCE_INLINE bool IntBinary(int op, uint32_t x, uint32_t y, SCALAR& out)
{
    const int32_t a = static_cast<int32_t>(x);
    const int32_t b = static_cast<int32_t>(y);
    switch (op) {
    case dsOP_ADD: out = MakeInt(x + y); return true;
    case dsOP_SUB: out = MakeInt(x - y); return true;
    case dsOP_MUL: out = MakeInt(x * y); return true;
    case dsOP_DIV:
        if (y == 0 || (a == INT32_MIN && b == -1))
            return false;
        out = MakeInt(static_cast<uint32_t>(a / b));
        return true;
    case dsOP_BIT_AND: out = MakeInt(x & y); return true;
    case dsOP_BIT_OR: out = MakeInt(x | y); return true;
    case dsOP_BIT_XOR: out = MakeInt(x ^ y); return true;
    case dsOP_LOG_AND: out = MakeBool(x != 0 && y != 0); return true;
    case dsOP_LOG_OR: out = MakeBool(x != 0 || y != 0); return true;
    case dsOP_EQ:
    case dsOP_LT:
    case dsOP_GT:
    case dsOP_LE:
    case dsOP_GE:
    case dsOP_NE: out = Compare(op, a, b); return true;
    default: return false;
    }
}

// Binary operator `op` on two scalars; false where the table is to decide.
SSL_FORCE_INLINE bool Binary(int op, const SCALAR& a, const SCALAR& b, SCALAR& out)
{
    if (a.tag == S_INT && b.tag == S_INT)
        return IntBinary(op, a.bits, b.bits, out);
    if ((a.tag == S_FLOAT || b.tag == S_FLOAT) && a.tag != S_BOOL && b.tag != S_BOOL) {
        const float x = a.AsFloat();
        const float y = b.AsFloat();
        switch (op) {
        case dsOP_ADD: out = MakeFloat(x + y); return true;
        case dsOP_SUB: out = MakeFloat(x - y); return true;
        case dsOP_MUL: out = MakeFloat(x * y); return true;
        case dsOP_DIV:
            if (y == 0)
                return false;
            out = MakeFloat(x / y);
            return true;
        case dsOP_EQ:
        case dsOP_LT:
        case dsOP_GT:
        case dsOP_LE:
        case dsOP_GE:
        case dsOP_NE: out = Compare(op, x, y); return true;
        default: return false;
        }
    }
    if (a.tag == S_BOOL && b.tag == S_BOOL) {
        switch (op) {
        case dsOP_LOG_AND: out = MakeBool(a.bits && b.bits); return true;
        case dsOP_LOG_OR: out = MakeBool(a.bits || b.bits); return true;
        case dsOP_EQ:
        case dsOP_LT:
        case dsOP_GT:
        case dsOP_LE:
        case dsOP_GE:
        case dsOP_NE: out = Compare(op, a.bits, b.bits); return true;
        default: return false;
        }
    }
    return false;
}

// Unary operator `op` on a scalar; false where the table is to decide.
SSL_FORCE_INLINE bool Unary(int op, const SCALAR& a, SCALAR& out)
{
    if (op == dsOP_NEGATE) {
        if (a.tag == S_INT)
            out = MakeInt(0u - a.bits);
        else if (a.tag == S_FLOAT)
            out = MakeFloat(-a.Float());
        else
            return false;
        return true;
    }
    if (op == dsOP_LOG_NOT) {
        if (a.tag == S_INT)
            out = MakeInt(a.bits == 0 ? 1u : 0u);
        else if (a.tag == S_BOOL)
            out = MakeBool(a.bits == 0);
        else
            return false;
        return true;
    }
    return false;
}

// Whether a plain-word value (or a scalar of that type) is what
// PrepareStackArguments leaves for a parameter of `type` (null: any).
SSL_FORCE_INLINE bool Fits(const dsDATA_TYPE* held, const dsDATA_TYPE* type) { return !type || held == type; }

// An entry becomes the value of a scalar (an SE_VALUE entry, as the table's
// result would be).
SSL_FORCE_INLINE void SetScalar(sslSTACK_ENTRY& entry, const SCALAR& value)
{
    entry.SetPlainValue(value.Type(), value.bits);
}

// Stores a scalar into a local as SetLocal would, where that needs no
// conversion: a local of the scalar's type, or an untyped local holding a
// plain-word value. False where SetLocal is to decide.
SSL_FORCE_INLINE bool StoreLocal(sslLOCAL* local, const SCALAR& value)
{
    if (!local)
        return false;
    const dsDATA_TYPE* type = value.Type();
    const dsDATA_TYPE* held = local->value.GetType();
    if (local->type == type ? held == type : (!IsTyped(local->type) && (!held || sslIsPlainWordType(held)))) {
        SetPlain(local->value, held, type, value.bits);
        return true;
    }
    return false;
}

// Assign through a local or member entry, where no conversion is needed.
SSL_FORCE_INLINE bool StoreThrough(const sslSTACK_ENTRY& target, const SCALAR& value)
{
    if (target.GetKind() == SE_LOCAL_REF)
        return StoreLocal(target.GetStack()->LocalAt(target.GetIndex()), value);
    return target.GetKind() == SE_MEMBER && StoreMember(target, value);
}

// What RUN::EnterDirect did: nothing (the call goes the general way), a
// failure (in the status; the stack is as before the call), or the callee's
// run set up on a direct frame.
enum DIRECT : uint8_t { DIRECT_NO, DIRECT_FAILED, DIRECT_ENTERED };

// One run of one compiled function. A run that Run makes lives in its
// caller's native frame; a script-to-script call taken directly runs on a
// direct frame: a run from the frame pool (below), executed by the dispatch
// loop of the run that called it, which goes on with the caller when it
// ends (see Execute).
class RUN {
public:
    RUN(sslFUNC& runFunction, sslOBJECT* runSelf, sslSTACK& runStack, int argumentBase, dsDATA* resultSlot)
        : m_function(runFunction), m_self(runSelf), m_stack(runStack), m_argBase(argumentBase),
          m_localsBase(runStack.LocalCount()), m_result(resultSlot)
    {
    }
    // A direct frame's run, called by `from`, its arguments the stack's
    // entries from `base` on; the stack's other counts are the call's.
    // `intoLocal` is the caller's local (its index in the caller) that an
    // H_CALL_ASSIGN assigns the result to, else -1; the entries from `base`
    // to `plainTop` (at least `base`) hold nothing to release.
    RUN(sslFUNC& runFunction, sslOBJECT* runSelf, sslSTACK& runStack, RUN* from, int base, int intoLocal, int plainTop)
        : m_function(runFunction), m_self(runSelf), m_stack(runStack), m_argBase(base),
          m_localsBase(runStack.LocalCount()), m_result(new (m_outStorage) dsDATA()), m_caller(from),
          m_iteratorsBase(runStack.IteratorCount()), m_namesBase(runStack.ArgNameCount()), m_intoLocal(intoLocal),
          m_plainTop(plainTop)
    {
    }

    // Runs the function to its end, with every call taken directly on the
    // way. The status as Run gives it.
    sslRESULT Execute();

private:
    const char* SelfName() const { return m_self ? m_self->GetName() : ""; }
    const char* FuncName() const { return m_function.GetName().GetStr(); }
    sslCLASS* SelfClass() const { return m_self ? m_self->GetClass() : nullptr; }
    void Defer(const sslRESULT& r)
    {
        if (m_deferred.IsOk()) {
            m_deferred = r;
            m_deferredPc = m_pc;
        }
    }
    // The top entry's value, then the entry popped.
    sslRESULT PopValue(dsDATA& out)
    {
        const sslRESULT r = m_stack.ReadValue(m_stack.Top(), out);
        if (r.IsOk())
            m_stack.Pop();
        return r;
    }

    // The scalar of a fused step's operand source, as the push and the read
    // of its value would give it.
    SSL_FORCE_INLINE bool ReadSource(uint8_t source, int32_t operand, SCALAR& out) const
    {
        if (source == SRC_INT) {
            out = MakeInt(static_cast<uint32_t>(operand));
            return true;
        }
        if (source == SRC_LOCAL) {
            const sslLOCAL* local = m_stack.LocalAt(m_localsBase + operand);
            return local && ScalarOf(local->value, out);
        }
        const int index = m_argBase + operand;
        if (index < 0 || index >= m_stack.Count())
            return false;
        return ScalarOfHeld(m_stack.At(index), out);
    }
    // The same for an int operand: false for any other (`out` is set
    // either way).
    SSL_FORCE_INLINE bool ReadIntSource(uint8_t source, int32_t operand, uint32_t& out) const
    {
        out = static_cast<uint32_t>(operand);
        if (source == SRC_INT)
            return true;
        if (source == SRC_ARG) {
            const unsigned index = static_cast<unsigned>(m_argBase) + static_cast<unsigned>(operand);
            return index < static_cast<unsigned>(m_stack.Count()) &&
                   IntOfHeld(m_stack.At(static_cast<int>(index)), out);
        }
        const unsigned index = static_cast<unsigned>(m_localsBase) + static_cast<unsigned>(operand);
        if (index >= static_cast<unsigned>(m_stack.LocalCount())) [[unlikely]]
            return false;
        const dsDATA& value = m_stack.LocalsData()[index].value;
        out = static_cast<uint32_t>(value.PlainWord());
        return value.GetType() == g_intType;
    }
    // `op` on two ints within a short form, as the item loop gives it: a
    // comparison only `last`, which sets isBool.
    SSL_FORCE_INLINE static bool ShortApply(int op, uint32_t x, uint32_t y, bool last, uint32_t& out, bool& isBool)
    {
        if (IntArithmetic(op, x, y, out))
            return true;
        if (!last || !IsOperator(op, dsOP_EQ, dsOP_NE))
            return false;
        out = Compare(op, static_cast<int32_t>(x), static_cast<int32_t>(y)).bits;
        isBool = true;
        return true;
    }
    // The same for a list that reads only arguments and ints (see
    // sslListReadsOnlyArguments), the `count` arguments ints in `args`: the
    // value the callee's ShortValue would give on a frame of these
    // arguments. False where it would not take the list or the values.
    SSL_FORCE_INLINE static bool LeafOperand(uint8_t source, int32_t operand, const uint32_t* args, int count,
                                             uint32_t& out)
    {
        out = static_cast<uint32_t>(operand);
        if (source == SRC_INT)
            return true;
        if (static_cast<unsigned>(operand) >= static_cast<unsigned>(count))
            return false;
        out = args[operand];
        return true;
    }
    SSL_FORCE_INLINE static bool LeafPair(const sslDECODED_STEP& pair, bool last, const uint32_t* args, int count,
                                          uint32_t& out, bool& isBool)
    {
        uint32_t y;
        return LeafOperand(pair.sourceA, pair.a, args, count, out) &&
               LeafOperand(pair.sourceB, pair.b, args, count, y) && ShortApply(pair.op, out, y, last, out, isBool);
    }
    SSL_FORCE_INLINE static bool LeafValue(const sslDECODED_STEP* items, const uint32_t* args, int count, uint32_t& out,
                                           bool& isBool)
    {
        isBool = false;
        const sslDECODED_STEP& head = items[0];
        uint32_t right;
        switch (head.compare) {
        case SHORT_ONE: return LeafOperand(head.sourceA, head.a, args, count, out);
        case SHORT_TWO: return LeafPair(head, true, args, count, out, isBool);
        case SHORT_PAIRS:
            return LeafPair(head, false, args, count, out, isBool) &&
                   LeafPair(items[1], false, args, count, right, isBool) &&
                   ShortApply(items[2].op, out, right, true, out, isBool);
        case SHORT_HEAD_TOP:
            if (!(IsPair(head.handler) ? LeafPair(head, false, args, count, out, isBool)
                                       : LeafOperand(head.sourceA, head.a, args, count, out)))
                return false;
            return LeafOperand(items[1].sourceB, items[1].b, args, count, right) &&
                   ShortApply(items[1].op, out, right, true, out, isBool);
        default: return false;
        }
    }
    // A call of self (step) with the `step.compare` int arguments `args` to
    // a callee that only returns an expression of its arguments and ints:
    // worked out in place, its value handed on as the callee's return hands
    // it (into the assigned local, or as the call's value), without the
    // frame; the step to go on at. -1, nothing changed, where the callee is
    // another or would not take the values the short way (it is called).
    [[gnu::noinline]] int CallInPlace(sslDECODED_STEP& step, const uint32_t* args);
    // A counted loop step `step` (at `at`, its variable and limit those
    // cached in m_loopStep) whose body is one H_ASSIGN_EXPR of an int into
    // an int local, its list a short form of int locals, arguments and ints
    // with arithmetic operators: the loop's passes from here on run in one
    // go, the values held apart from the stack's locals, which get the
    // variable's and the target's values at the end; the step to go on at,
    // the loop's exit, or the body where a pass would not give an int (a
    // division by 0, left to the body's own step and its message). -1,
    // nothing changed, where it does not take the loop (`onTrue` 1 then:
    // the step is not tried again).
    [[gnu::noinline]] int RunWholeLoop(sslDECODED_STEP& step, int at);
    // The int local `index` holds (`out` set either way).
    SSL_FORCE_INLINE bool ReadIntLocal(int32_t index, uint32_t& out) const
    {
        const unsigned at = static_cast<unsigned>(m_localsBase) + static_cast<unsigned>(index);
        if (at >= static_cast<unsigned>(m_stack.LocalCount())) [[unlikely]]
            return false;
        const dsDATA& value = m_stack.LocalsData()[at].value;
        out = static_cast<uint32_t>(value.PlainWord());
        return value.GetType() == g_intType;
    }
    // The float argument `index` holds.
    SSL_FORCE_INLINE bool ReadFloatArg(int32_t index, float& out) const
    {
        const unsigned at = static_cast<unsigned>(m_argBase) + static_cast<unsigned>(index);
        if (at >= static_cast<unsigned>(m_stack.Count()))
            return false;
        const sslSTACK_ENTRY& entry = m_stack.EntriesData()[at];
        if (entry.GetKind() == SE_FLOAT) {
            out = entry.GetFloat();
            return true;
        }
        out = std::bit_cast<float>(static_cast<uint32_t>(entry.Value().PlainWord()));
        return entry.GetKind() == SE_VALUE && entry.Value().GetType() == g_floatType;
    }
    // A pair's value, its operands read as its kind names them.
    SSL_FORCE_INLINE bool ShortPair(const sslDECODED_STEP& pair, bool last, uint32_t& out, bool& isBool) const
    {
        uint32_t y = static_cast<uint32_t>(pair.b);
        bool read;
        switch (pair.handler) {
        case X_PAIR_LL: read = ReadIntLocal(pair.a, out) && ReadIntLocal(pair.b, y); break;
        case X_PAIR_LK: read = ReadIntLocal(pair.a, out); break;
        case X_PAIR_AK: read = ReadIntSource(SRC_ARG, pair.a, out); break;
        case X_PAIR_LQ:
            if (!ReadIntLocal(pair.a, out))
                return false;
            out = static_cast<uint32_t>(static_cast<int32_t>(out) / pair.b);
            return true;
        default: read = ReadIntSource(pair.sourceA, pair.a, out) && ReadIntSource(pair.sourceB, pair.b, y); break;
        }
        return read && ShortApply(pair.op, out, y, last, out, isBool);
    }
    // The int a member item names (resolved for self's class on the way).
    SSL_FORCE_INLINE bool ReadIntMember(sslDECODED_STEP& item, uint32_t& out)
    {
        const dsDATA* stored = SelfSlot(item);
        if (!stored || stored->GetType() != g_intType || (item.slotType != sslSLOT_INT && item.slotType != sslSLOT_ANY))
            return false;
        out = static_cast<uint32_t>(stored->PlainWord());
        return true;
    }
    // The value of a list of a short form, all ints, as EvaluateInts gives
    // it: `out`, a bool with isBool. False, `out` set to anything, for
    // another list or other operands.
    SSL_FORCE_INLINE bool ShortValue(sslDECODED_STEP* items, uint32_t& out, bool& isBool)
    {
        isBool = false;
        sslDECODED_STEP& head = items[0];
        uint32_t right;
        // The two commonest first, without a table.
        if (head.compare == SHORT_ONE)
            return ReadIntSource(head.sourceA, head.a, out);
        if (head.compare == SHORT_TWO)
            return ShortPair(head, true, out, isBool);
        switch (head.compare) {
        case SHORT_PAIRS:
            return ShortPair(head, false, out, isBool) && ShortPair(items[1], false, right, isBool) &&
                   ShortApply(items[2].op, out, right, true, out, isBool);
        case SHORT_HEAD_TOP:
            if (!(head.handler == X_MEMBER ? ReadIntMember(head, out)
                  : IsPair(head.handler)   ? ShortPair(head, false, out, isBool)
                                           : ReadIntSource(head.sourceA, head.a, out)))
                return false;
            return ReadIntSource(items[1].sourceB, items[1].b, right) &&
                   ShortApply(items[1].op, out, right, true, out, isBool);
        default: return false;
        }
    }
    // The value of a list through the short forms or the item loop (see
    // EvaluateInts): V_INT or V_BOOL with the word in `out`, or V_NONE
    // where neither takes it. `values` is the item loop's room.
    enum INT_VALUE { V_NONE, V_INT, V_BOOL };
    SSL_FORCE_INLINE INT_VALUE IntValue(sslDECODED_STEP* items, uint32_t& out, uint32_t* values)
    {
        bool isBool;
        if (ShortValue(items, out, isBool)) [[likely]]
            return isBool ? V_BOOL : V_INT;
        bool lastBool;
        if (!EvaluateInts(items, values, lastBool))
            return V_NONE;
        out = values[1];
        return lastBool ? V_BOOL : V_INT;
    }
    SSL_FORCE_INLINE bool EvaluateShortInts(sslDECODED_STEP* items, SCALAR& out)
    {
        uint32_t value;
        bool isBool;
        if (!ShortValue(items, value, isBool))
            return false;
        out = isBool ? MakeBool(value != 0) : MakeInt(value);
        return true;
    }

    // Runs an expression step's list on scalars in `regs` (kExprDepth + 1
    // slots, the first lying below the first operand); the value is regs[1].
    // False, nothing changed, where a fast path does not take an operand.
    // Member items are resolved for self's class on the way.
    [[gnu::noinline]] bool EvaluateExpression(sslDECODED_STEP* item, SCALAR* regs);
    // The same where every operand is an int and every operator an int
    // operator that does not refuse (a comparison only last), and every
    // member item is resolved for self's class: the values in `values` (as
    // in `regs` there), ints, the last with `isBool` a bool. False, nothing
    // changed, otherwise. Calls nothing, so that it costs little to call.
    [[gnu::noinline]] bool EvaluateInts(const sslDECODED_STEP* item, uint32_t* values, bool& isBool) const;
    // An H_CONCAT step: a string on top and string constants after it,
    // the joined text no longer than the table allows, become one string at
    // once, as long as the last +'s result. False, nothing changed, for
    // anything else (which goes + by +).
    bool JoinConstants(const sslDECODED_STEP& step);
    // What the name of the OP_PUSH_IDENT at `at` is in self's class `own`,
    // into a member step or item: `serial` own's, `b` the member index (-1:
    // no member of own, so the name is the scope's or the global object's
    // or unknown) and `slotType` and `slot` its value slot (see
    // sslSLOT_TYPE). Run once per call site and class.
    void ResolveSelfMember(sslDECODED_STEP& step, const sslCLASS* own, int at);
    // What the callee's name of an H_CALL_SELF step is in self's class
    // `own`: `serial` own's, `b` the member index (-1: none), as
    // ResolveSelfMember or the subreference of self would find it, and in
    // `cache` the script function called directly, or gNoCallee for a call
    // that goes the plain way (no such function of the step's argument
    // count); `sourceA` has bit i set when parameter i takes an int as it is,
    // `op` is 1 for one argument plus or minus an int that the parameter
    // takes (see H_CALL_SELF).
    void ResolveSelfCallee(sslDECODED_STEP& step, const sslCLASS* own);
    // The value of an expression step's list where the int items (see
    // Execute) did not take it: one operand read on its own, else through
    // EvaluateExpression. False, nothing changed, where a fast path does not
    // take an operand.
    SSL_FORCE_INLINE bool EvaluateItems(sslDECODED_STEP* items, SCALAR* regs)
    {
        if (EvaluateShortInts(items, regs[1]))
            return true;
        if (items[1].handler == X_END && !IsPair(items[0].handler)) {
            switch (items[0].handler) {
            case X_LOCAL: {
                const sslLOCAL* local = m_stack.LocalAt(m_localsBase + items[0].a);
                return local && ScalarOf(local->value, regs[1]);
            }
            case X_ARG: return ReadSource(SRC_ARG, items[0].a, regs[1]);
            case X_INT: regs[1] = MakeInt(static_cast<uint32_t>(items[0].a)); return true;
            default: {
                const dsDATA* stored = SelfSlot(items[0]);
                return stored && ScalarOfSlot(*stored, static_cast<sslSLOT_TYPE>(items[0].slotType), regs[1]);
            }
            }
        }
        return EvaluateExpression(items, regs);
    }
    // Self's stored value that a resolved member step or item names; null
    // when it has none of a slot type.
    SSL_FORCE_INLINE dsDATA* SelfSlot(sslDECODED_STEP& step)
    {
        const sslCLASS* own = m_self ? m_self->GetClass() : nullptr;
        if (!own)
            return nullptr;
        if (own->serial != step.serial)
            ResolveSelfMember(step, own, step.target);
        return step.slotType != sslSLOT_NONE ? m_self->GetValue(step.slot) : nullptr;
    }

    sslRESULT Step(const sslINSTRUCTION& instruction);
    sslRESULT PushIdent(dsSTRID name);
    sslRESULT SubRef(dsSTRID name);
    sslRESULT Call(intptr_t operand);
    // A call made on a direct frame, where the general call would only
    // prepare the arguments and run the callee: the arguments prepared and
    // the callee's run set up in `callee`, or DIRECT_NO (nothing done) when
    // the call needs more (see the body). `step` is the call's, which keeps
    // the function resolved.
    DIRECT EnterDirect(sslDECODED_STEP& step, intptr_t operand, RUN*& callee, sslRESULT& r);
    // The end of a direct frame's run: its result converted to the declared
    // type and put in the callee entry, the stack cut back to the call's
    // mark; the status of a result that does not convert. With `failed` the
    // run failed: only the stack is cut back.
    sslRESULT LeaveDirect(bool failed);
    // Brings argument entry `entry` to parameter type `type` (null: any) as
    // PrepareStackArguments would, where no conversion is needed: a scalar
    // or value of the type stays, a reference to a local, an argument or a
    // member of self holding a plain word of the type becomes that value.
    // False, nothing changed, otherwise.
    SSL_FORCE_INLINE bool TakeArgument(sslSTACK_ENTRY& entry, const dsDATA_TYPE* type);
    sslRESULT CallDelayed(intptr_t operand);
    sslRESULT KillDelayed();
    sslRESULT PopGroup(dsSTRID& group);
    sslRESULT ConstName();

    sslFUNC& m_function;
    sslOBJECT* m_self;
    sslSTACK& m_stack;
    int m_argBase;
    int m_localsBase;
    // The script system of the function (of self for a standalone one) and
    // its global object (held by the run time).
    sslSystem* System() const { return SystemOf(m_function, m_self); }
    sslOBJECT* Global() const { return System()->GetGlobalObjectPointer(); }
    dsDATA* m_result;
    int m_pc = 0;
    float m_lastDelay = 0.0f;
    sslRESULT m_deferred;
    bool m_stop = false;
    int m_deferredPc;   // set with `m_deferred`
    // The decoded form's steps and operand lists, set when the run starts.
    sslDECODED_STEP* m_steps;
    sslDECODED_STEP* m_ops;
    // The counted loop step whose int limit (an argument or an int) was
    // last read, the limit and the index of the loop's variable, a local,
    // in the stack's locals; reset where a loop is entered (its first test).
    const sslDECODED_STEP* m_loopStep = nullptr;
    uint32_t m_loopLimit = 0;
    uint32_t m_loopLocal = 0;
    // A direct frame's: the run that called it (null for a run made by
    // Run), the result slot and the stack's counts at the call (its entries
    // and locals are the arguments' and the locals' bases).
    RUN* m_caller = nullptr;
    alignas(dsDATA) unsigned char m_outStorage[sizeof(dsDATA)];
    int m_iteratorsBase;
    int m_namesBase;
    int m_intoLocal = -1;
    // A direct frame's: the entries below it hold nothing to release (its
    // arguments, where they were pushed as plain values).
    int m_plainTop = 0;
};

// The mark of a call step resolved to go the plain way.
char gNoCallee;

// The direct frames: a call taken directly at nesting depth d (g_callDepth
// before the call counts it) runs on frame d. Depths of live runs grow
// strictly from caller to callee, so no two live runs share a frame, and one
// is taken only below the depth limit.
alignas(RUN) unsigned char gFrames[kMaxCallDepth][sizeof(RUN)];

void RUN::ResolveSelfMember(sslDECODED_STEP& step, const sslCLASS* own, int at)
{
    const int index = own->FindMember(sslUnpackStrId(m_function.code[at].operand));
    sslSLOT_TYPE type = sslSLOT_NONE;
    int32_t slot = 0;
    if (index >= 0) {
        ResolveSlot(own, own, index, type, slot);
        // The instruction's own cache says the same, as PushIdent writes it.
        if (at + 2 < m_function.code.Count()) {
            m_function.code[at + 1].operand = sslPackPointer(own);
            m_function.decoded[at + 1].serial = own->serial;
            m_function.code[at + 2].operand = index;
        }
    }
    step.serial = own->serial;
    step.b = index;
    step.slotType = type;
    step.slot = slot;
    // A call step's function is resolved again.
    step.cache = nullptr;
}

int RUN::CallInPlace(sslDECODED_STEP& step, const uint32_t* args)
{
    const sslFUNC& callee = *static_cast<const sslFUNC*>(step.cache);
    step.delta = CalleeForm(callee);
    uint32_t value;
    bool isBool;
    if (step.delta != CALLEE_IN_PLACE ||
        !LeafValue(callee.decodedOps.Data() + callee.decoded[0].items, args, step.compare, value, isBool))
        return -1;
    const dsDATA_TYPE* const type = isBool ? g_boolType : g_intType;
    const dsDATA_TYPE* const declared = callee.desc->resultType;
    if (declared != type && IsTyped(declared))
        return -1;
    if (step.a >= 0) {
        const int local = m_localsBase + step.a;
        if (StoreLocal(m_stack.LocalAt(local), SCALAR{isBool ? S_BOOL : S_INT, value}))
            return step.next + 1;
        m_stack.PushLocalRef(local);
    }
    m_stack.PushPlainValue(type, value);
    return step.next;
}

namespace {

// The operations of a loop run whole (RunWholeLoop): the int operators as
// the table numbers them, the left operand alone, and a quotient by a power
// of two as a shift (the right operand the bit number).
constexpr uint8_t kWholeLeft = 16;
constexpr uint8_t kWholeShift = 17;

// x / 2^shift rounded toward zero, as the int division gives it: a negative
// x is biased by 2^shift - 1 before the arithmetic shift.
SSL_FORCE_INLINE uint32_t QuotientByShift(uint32_t x, uint32_t shift)
{
    const uint32_t bias = static_cast<uint32_t>(static_cast<int32_t>(x) >> 31) >> (32 - shift);
    return static_cast<uint32_t>(static_cast<int32_t>(x + bias) >> shift);
}

SSL_FORCE_INLINE bool WholeApply(uint8_t op, uint32_t x, uint32_t y, uint32_t& out)
{
    if (op == kWholeLeft) {
        out = x;
        return true;
    }
    if (op == kWholeShift) {
        out = QuotientByShift(x, y);
        return true;
    }
    return IntArithmetic(op, x, y, out);
}

// One operation of a pass: `op` on the values in slots x and y.
struct WHOLE_OP {
    uint8_t op = kWholeLeft;
    uint8_t x = 0;
    uint8_t y = 0;
};

}   // namespace

int RUN::RunWholeLoop(sslDECODED_STEP& step, int at)
{
    const sslDECODED_STEP& body = m_steps[step.next];
    const sslDECODED_STEP* items = m_ops + body.items;
    const uint8_t form = items[0].compare;
    if (body.handler != H_ASSIGN_EXPR || body.next != at || form == SHORT_NONE ||
        (form == SHORT_HEAD_TOP && items[0].handler == X_MEMBER)) {
        step.onTrue = 1;
        return -1;
    }
    // The values: the locals read or written (`local` their index in the
    // stack's locals), then arguments and ints (`local` -1).
    constexpr int kSlots = 16;
    uint32_t w[kSlots];
    int local[kSlots];
    int used = 0;
    sslLOCAL* const locals = m_stack.LocalsData();
    const unsigned localCount = static_cast<unsigned>(m_stack.LocalCount());
    auto localSlot = [&](unsigned index, int& slot) {
        for (slot = 0; slot < used; ++slot)
            if (local[slot] == static_cast<int>(index))
                return true;
        if (index >= localCount || locals[index].value.GetType() != g_intType || used == kSlots)
            return false;
        w[used] = static_cast<uint32_t>(locals[index].value.PlainWord());
        local[used++] = static_cast<int>(index);
        return true;
    };
    auto valueSlot = [&](uint32_t value, int& slot) {
        if (used == kSlots)
            return false;
        w[used] = value;
        local[used] = -1;
        slot = used++;
        return true;
    };
    auto sourceSlot = [&](uint8_t source, int32_t operand, uint8_t& out) {
        int slot = 0;
        uint32_t value;
        const bool taken =
            source == SRC_LOCAL ? localSlot(static_cast<unsigned>(m_localsBase) + static_cast<unsigned>(operand), slot)
            : source == SRC_INT || source == SRC_ARG ? ReadIntSource(source, operand, value) && valueSlot(value, slot)
                                                     : false;
        out = static_cast<uint8_t>(slot);
        return taken;
    };
    auto opOf = [](uint8_t op, WHOLE_OP& out) {
        out.op = op;
        return op <= dsOP_BIT_XOR;
    };
    // An operand alone or a pair of the list.
    auto itemOp = [&](const sslDECODED_STEP& item, WHOLE_OP& out) {
        if (!IsPair(item.handler))
            return item.handler <= X_INT && sourceSlot(item.sourceA, item.a, out.x);
        const uint8_t sourceA = item.handler == X_PAIR_AK ? uint8_t{SRC_ARG}
                                : item.handler == X_PAIR  ? item.sourceA
                                                          : uint8_t{SRC_LOCAL};
        const uint8_t sourceB = item.handler == X_PAIR_LL ? uint8_t{SRC_LOCAL}
                                : item.handler == X_PAIR  ? item.sourceB
                                                          : uint8_t{SRC_INT};
        if (item.handler == X_PAIR_LQ && item.b > 1 && std::has_single_bit(static_cast<uint32_t>(item.b))) {
            out.op = kWholeShift;
            return sourceSlot(SRC_LOCAL, item.a, out.x) &&
                   sourceSlot(SRC_INT, std::countr_zero(static_cast<uint32_t>(item.b)), out.y);
        }
        return opOf(item.op, out) && sourceSlot(sourceA, item.a, out.x) && sourceSlot(sourceB, item.b, out.y);
    };
    // A pass: first = items[0], second, then `last` on the two results.
    WHOLE_OP first;
    WHOLE_OP second;
    WHOLE_OP last;
    bool planned = itemOp(items[0], first);
    if (form == SHORT_PAIRS)
        planned = planned && itemOp(items[1], second) && opOf(items[2].op, last);
    else if (form == SHORT_HEAD_TOP)
        planned = planned && sourceSlot(items[1].sourceB, items[1].b, second.x) && opOf(items[1].op, last);
    int target = 0;
    int variable = 0;
    if (!planned || !localSlot(static_cast<unsigned>(m_localsBase) + static_cast<unsigned>(body.target), target) ||
        !localSlot(m_loopLocal, variable)) {
        step.onTrue = 1;
        return -1;
    }
    // The passes: the variable stepped (wrapping) and tested against the
    // limit, then the body's value into its target.
    const uint32_t delta = static_cast<uint32_t>(step.delta);
    const int32_t limit = static_cast<int32_t>(m_loopLimit);
    const int outcomes = step.slot;
    int next;
    for (;;) {
        w[variable] += delta;
        if (!((outcomes >> OutcomeOf(static_cast<int32_t>(w[variable]), limit)) & 1)) {
            next = step.target;
            break;
        }
        uint32_t x;
        uint32_t y;
        uint32_t value;
        if (!WholeApply(first.op, w[first.x], w[first.y], x) || !WholeApply(second.op, w[second.x], w[second.y], y) ||
            !WholeApply(last.op, x, y, value)) [[unlikely]] {
            next = step.next;
            break;
        }
        w[target] = value;
    }
    SetWord(locals[local[target]].value, w[target]);
    SetWord(locals[local[variable]].value, w[variable]);
    return next;
}

void RUN::ResolveSelfCallee(sslDECODED_STEP& step, const sslCLASS* own)
{
    step.delta = CALLEE_UNKNOWN;
    if (m_function.code[step.target].opcode == OP_PUSH_IDENT) {
        ResolveSelfMember(step, own, step.target);
    } else {
        step.serial = own->serial;
        step.b = own->FindMember(sslUnpackStrId(m_function.code[step.target].operand));
    }
    const sslMEMBER* m = own->GetMember(step.b);
    const int n = step.compare;
    step.cache = &gNoCallee;
    step.op = 0;
    if (!m || m->kind != MK_SSL_FUNC || !m->func->desc || m->func->desc->GetParamCount() != n)
        return;
    step.cache = m->func;
    step.sourceA = 0;
    for (int i = 0; i < n; ++i) {
        const dsDATA_TYPE* type = m->func->desc->GetParam(i).type;
        if (!type || type == g_intType)
            step.sourceA = static_cast<uint8_t>(step.sourceA | 1u << i);
    }
    // `op` 1: one argument plus or minus an int to a parameter that takes
    // it (read without the list).
    step.op = step.sourceB && (step.sourceA & 1);
}

bool RUN::EvaluateExpression(sslDECODED_STEP* item, SCALAR* regs)
{
    static void* const kItems[X_COUNT] = {
        &&x_local,  &&x_arg,    &&x_int,  &&x_add,  &&x_sub,  &&x_mul,  &&x_div, &&x_binary, &&x_binary, &&x_binary,
        &&x_binary, &&x_binary, &&x_eq,   &&x_lt,   &&x_gt,   &&x_le,   &&x_ge,  &&x_ne,     &&x_unary,  &&x_end,
        &&x_member, &&x_pair,   &&x_pair, &&x_pair, &&x_pair, &&x_pair, &&x_top, &&x_top,
    };
    static_assert(X_BINARY + static_cast<int>(dsOP_DIV) == 6 && X_BINARY + static_cast<int>(dsOP_EQ) == 12 &&
                      X_END == 19 && X_MEMBER == 20 && X_TOP_K == 27,
                  "one label per item kind");
    SCALAR* top = regs;   // the operand on top; none yet
    SCALAR z;
    // This run's locals and arguments, fetched once: nothing below changes
    // the stack.
    const sslLOCAL* const locals = m_stack.LocalsData() + m_localsBase;
    const unsigned localCount = static_cast<unsigned>(m_stack.LocalCount() - m_localsBase);
    const sslSTACK_ENTRY* const arguments = m_stack.EntriesData() + m_argBase;
    const unsigned argumentCount = static_cast<unsigned>(m_stack.Count() - m_argBase);
    // The scalar of a fused item's operand.
    auto operand = [&](uint8_t source, int32_t index, SCALAR& out) {
        if (source == SRC_INT) {
            out = MakeInt(static_cast<uint32_t>(index));
            return true;
        }
        if (source == SRC_LOCAL)
            return static_cast<unsigned>(index) < localCount && ScalarOf(locals[index].value, out);
        return static_cast<unsigned>(index) < argumentCount && ScalarOfHeld(arguments[index], out);
    };
#define SSL_ITEM() goto* kItems[item->handler]
#define SSL_NEXT_ITEM()                                                                                                \
    do {                                                                                                               \
        ++item;                                                                                                        \
        SSL_ITEM();                                                                                                    \
    } while (0)
// Both operands ints: `expression` of x and y (uint32_t) gives the int
// result; both floats: the same of x and y (float) the float result.
#define SSL_INT_OP(expression)                                                                                         \
    if (top[-1].tag == S_INT && top[0].tag == S_INT) {                                                                 \
        const uint32_t x = top[-1].bits;                                                                               \
        const uint32_t y = top[0].bits;                                                                                \
        top[-1].bits = (expression);                                                                                   \
        --top;                                                                                                         \
        SSL_NEXT_ITEM();                                                                                               \
    }                                                                                                                  \
    if (top[-1].tag == S_FLOAT && top[0].tag == S_FLOAT) {                                                             \
        const float x = top[-1].Float();                                                                               \
        const float y = top[0].Float();                                                                                \
        top[-1] = MakeFloat(expression);                                                                               \
        --top;                                                                                                         \
        SSL_NEXT_ITEM();                                                                                               \
    }                                                                                                                  \
    goto x_binary
#define SSL_INT_COMPARE(op)                                                                                            \
    if (top[-1].tag == S_INT && top[0].tag == S_INT) {                                                                 \
        top[-1] = MakeBool(top[-1].Int() op top[0].Int());                                                             \
        --top;                                                                                                         \
        SSL_NEXT_ITEM();                                                                                               \
    }                                                                                                                  \
    goto x_binary

    SSL_ITEM();
x_local:
    if (static_cast<unsigned>(item->a) >= localCount || !ScalarOf(locals[item->a].value, *++top))
        return false;
    SSL_NEXT_ITEM();
x_arg:
    if (static_cast<unsigned>(item->a) >= argumentCount || !ScalarOfHeld(arguments[item->a], *++top))
        return false;
    SSL_NEXT_ITEM();
x_member : {
    const dsDATA* stored = SelfSlot(*item);
    if (!stored || !ScalarOfSlot(*stored, static_cast<sslSLOT_TYPE>(item->slotType), *++top))
        return false;
    SSL_NEXT_ITEM();
}
x_int:
    *++top = MakeInt(static_cast<uint32_t>(item->a));
    SSL_NEXT_ITEM();
x_add:
    SSL_INT_OP(x + y);
x_sub:
    SSL_INT_OP(x - y);
x_mul:
    SSL_INT_OP(x * y);
x_div:
    if (top[-1].tag == S_INT && top[0].tag == S_INT && top[0].bits != 0 &&
        !(top[-1].Int() == INT32_MIN && top[0].Int() == -1)) {
        top[-1].bits = static_cast<uint32_t>(top[-1].Int() / top[0].Int());
        --top;
        SSL_NEXT_ITEM();
    }
    goto x_binary;
x_eq:
    SSL_INT_COMPARE(==);
x_lt:
    SSL_INT_COMPARE(<);
x_gt:
    SSL_INT_COMPARE(>);
x_le:
    SSL_INT_COMPARE(<=);
x_ge:
    SSL_INT_COMPARE(>=);
x_ne:
    SSL_INT_COMPARE(!=);
x_binary:
    if (!Binary(item->op, top[-1], top[0], z))
        return false;
    top[-1] = z;
    --top;
    SSL_NEXT_ITEM();
x_unary:
    if (!Unary(item->op, top[0], z))
        return false;
    top[0] = z;
    SSL_NEXT_ITEM();
x_pair : {
    SCALAR left;
    SCALAR right;
    if (!operand(item->sourceA, item->a, left) || !operand(item->sourceB, item->b, right) ||
        !Binary(item->op, left, right, *++top))
        return false;
    SSL_NEXT_ITEM();
}
x_top : {
    SCALAR right;
    if (!operand(item->sourceB, item->b, right) || !Binary(item->op, top[0], right, z))
        return false;
    top[0] = z;
    SSL_NEXT_ITEM();
}
x_end:
    return true;
#undef SSL_ITEM
#undef SSL_NEXT_ITEM
#undef SSL_INT_OP
#undef SSL_INT_COMPARE
}

bool RUN::JoinConstants(const sslDECODED_STEP& step)
{
    if (m_stack.Count() == 0)
        return false;
    sslSTACK_ENTRY& entry = m_stack.At(m_stack.Count() - 1);
    dsDATA head;
    if (!m_stack.ReadValue(entry, head).IsOk() || head.GetType() != g_stringType)
        return false;
    const dsSTRING& first = *static_cast<const dsSTRING*>(head.GetConstData());
    const int pairs = step.compare;
    const dsVECTOR<dsDATA>& constants = m_function.constants;
    const sslDECODED_STEP* const pushes = &step;
    int64_t length = first.Length();
    for (int i = 0; i < pairs; ++i) {
        const int index = pushes[2 * i].a;
        if (index < 0 || index >= constants.Count() || constants[index].GetType() != g_stringType)
            return false;
        length += static_cast<const dsSTRING*>(constants[index].GetConstData())->Length();
    }
    if (length > dsGetStringOpLimit())
        return false;
    dsSTRING joined;
    joined.Reserve(static_cast<int>(length));
    joined.Append(first);
    for (int i = 0; i < pairs; ++i)
        joined.Append(*static_cast<const dsSTRING*>(constants[pushes[2 * i].a].GetConstData()));
    entry.SetValue(dsDATA::FromString(static_cast<dsSTRING&&>(joined)));
    return true;
}

bool RUN::EvaluateInts(const sslDECODED_STEP* item, uint32_t* values, bool& isBool) const
{
    static void* const kItems[X_COUNT] = {
        &&x_local,   &&x_arg,     &&x_int,     &&x_add,     &&x_sub,     &&x_mul,     &&x_div,
        &&x_and,     &&x_or,      &&x_xor,     &&x_other,   &&x_other,   &&x_compare, &&x_compare,
        &&x_compare, &&x_compare, &&x_compare, &&x_compare, &&x_other,   &&x_end,     &&x_member,
        &&x_pair,    &&x_pair_ll, &&x_pair_lk, &&x_pair_ak, &&x_pair_lq, &&x_top,     &&x_top_k,
    };
    static_assert(X_BINARY + static_cast<int>(dsOP_EQ) == 12 && X_END == 19 && X_TOP_K == 27,
                  "one label per item kind");
    uint32_t* top = values;   // the operand on top; none yet
    const sslLOCAL* const locals = m_stack.LocalsData() + m_localsBase;
    const unsigned localCount = static_cast<unsigned>(m_stack.LocalCount() - m_localsBase);
    const sslSTACK_ENTRY* const arguments = m_stack.EntriesData() + m_argBase;
    const unsigned argumentCount = static_cast<unsigned>(m_stack.Count() - m_argBase);
    isBool = false;
#define SSL_NEXT_ITEM()                                                                                                \
    do {                                                                                                               \
        ++item;                                                                                                        \
        goto* kItems[item->handler];                                                                                   \
    } while (0)
// `out` = the int local `index` holds.
#define SSL_INT_LOCAL(index, out)                                                                                      \
    do {                                                                                                               \
        const unsigned at = static_cast<unsigned>(index);                                                              \
        if (at >= localCount || locals[at].value.GetType() != g_intType)                                               \
            return false;                                                                                              \
        out = static_cast<uint32_t>(locals[at].value.PlainWord());                                                     \
    } while (0)
#define SSL_INT_ARG(index, out)                                                                                        \
    do {                                                                                                               \
        const unsigned at = static_cast<unsigned>(index);                                                              \
        if (at >= argumentCount || !IntOfHeld(arguments[at], out))                                                     \
            return false;                                                                                              \
    } while (0)
#define SSL_INT_SOURCE(source, index, out)                                                                             \
    do {                                                                                                               \
        if ((source) == SRC_INT)                                                                                       \
            out = static_cast<uint32_t>(index);                                                                        \
        else if ((source) == SRC_LOCAL)                                                                                \
            SSL_INT_LOCAL(index, out);                                                                                 \
        else                                                                                                           \
            SSL_INT_ARG(index, out);                                                                                   \
    } while (0)
// `out` = the item's operator on x and y.
#define SSL_INT_APPLY(x, y, out)                                                                                       \
    do {                                                                                                               \
        if (!IntArithmetic(item->op, x, y, out)) {                                                                     \
            if (!IsOperator(item->op, dsOP_EQ, dsOP_NE) || item[1].handler != X_END)                                   \
                return false;                                                                                          \
            out = Compare(item->op, static_cast<int32_t>(x), static_cast<int32_t>(y)).bits;                            \
            isBool = true;                                                                                             \
        }                                                                                                              \
    } while (0)

    goto* kItems[item->handler];
x_local:
    SSL_INT_LOCAL(item->a, top[1]);
    ++top;
    SSL_NEXT_ITEM();
x_arg:
    SSL_INT_ARG(item->a, top[1]);
    ++top;
    SSL_NEXT_ITEM();
x_int:
    *++top = static_cast<uint32_t>(item->a);
    SSL_NEXT_ITEM();
x_member : {
    // Resolved for self's class (else left to EvaluateExpression, which
    // resolves it).
    const sslCLASS* own = m_self ? m_self->GetClass() : nullptr;
    if (!own || own->serial != item->serial || (item->slotType != sslSLOT_INT && item->slotType != sslSLOT_ANY))
        return false;
    const dsDATA* stored = m_self->GetValue(item->slot);
    if (!stored || stored->GetType() != g_intType)
        return false;
    *++top = static_cast<uint32_t>(stored->PlainWord());
    SSL_NEXT_ITEM();
}
x_add:
    top[-1] += top[0];
    --top;
    SSL_NEXT_ITEM();
x_sub:
    top[-1] -= top[0];
    --top;
    SSL_NEXT_ITEM();
x_mul:
    top[-1] *= top[0];
    --top;
    SSL_NEXT_ITEM();
x_div:
x_compare:
    SSL_INT_APPLY(top[-1], top[0], top[-1]);
    --top;
    SSL_NEXT_ITEM();
x_and:
    top[-1] &= top[0];
    --top;
    SSL_NEXT_ITEM();
x_or:
    top[-1] |= top[0];
    --top;
    SSL_NEXT_ITEM();
x_xor:
    top[-1] ^= top[0];
    --top;
    SSL_NEXT_ITEM();
x_pair : {
    uint32_t left;
    uint32_t right;
    SSL_INT_SOURCE(item->sourceA, item->a, left);
    SSL_INT_SOURCE(item->sourceB, item->b, right);
    SSL_INT_APPLY(left, right, top[1]);
    ++top;
    SSL_NEXT_ITEM();
}
x_pair_ll : {
    uint32_t left;
    uint32_t right;
    SSL_INT_LOCAL(item->a, left);
    SSL_INT_LOCAL(item->b, right);
    SSL_INT_APPLY(left, right, top[1]);
    ++top;
    SSL_NEXT_ITEM();
}
x_pair_lk : {
    uint32_t left;
    SSL_INT_LOCAL(item->a, left);
    SSL_INT_APPLY(left, static_cast<uint32_t>(item->b), top[1]);
    ++top;
    SSL_NEXT_ITEM();
}
x_pair_ak : {
    uint32_t left;
    SSL_INT_ARG(item->a, left);
    SSL_INT_APPLY(left, static_cast<uint32_t>(item->b), top[1]);
    ++top;
    SSL_NEXT_ITEM();
}
x_pair_lq : {
    uint32_t left;
    SSL_INT_LOCAL(item->a, left);
    *++top = static_cast<uint32_t>(static_cast<int32_t>(left) / item->b);
    SSL_NEXT_ITEM();
}
x_top : {
    uint32_t right;
    SSL_INT_SOURCE(item->sourceB, item->b, right);
    SSL_INT_APPLY(top[0], right, top[0]);
    SSL_NEXT_ITEM();
}
x_top_k:
    SSL_INT_APPLY(top[0], static_cast<uint32_t>(item->b), top[0]);
    SSL_NEXT_ITEM();
x_other:
    return false;
x_end:
    return true;
#undef SSL_NEXT_ITEM
#undef SSL_INT_LOCAL
#undef SSL_INT_ARG
#undef SSL_INT_SOURCE
#undef SSL_INT_APPLY
}

// The dispatch loop over the decoded form. The hot instructions and the
// fused steps run here; every other instruction, and every case a fast path
// does not take, goes through Step, the one definition of each
// instruction's full effect (its index handed over in the run's `m_pc`).
//
// `run` is the run whose function executes: a call taken directly makes the
// callee's run current, and its end makes its caller current again, which
// goes on after the call. A failure passes up through every run of the loop
// as it passes up through nested calls: each of them fails at its call.
sslRESULT RUN::Execute()
{
    RUN* run = this;
    sslDECODED_STEP* step;
    sslRESULT r;
    SCALAR x, y, z;
    // A returning step's value (see return_word).
    const dsDATA_TYPE* returnType = nullptr;
    uint32_t returnWord = 0;
    // The values of the int items (see EvaluateInts).
    uint32_t ints[kExprDepth + 1];
    bool isBool;
    // The float items' run's locals, the item, the values and the one on top
    // (see op_assign_float).
    sslLOCAL* locals = nullptr;
    const sslDECODED_STEP* item = nullptr;
    float floats[kExprDepth + 2];
    float* top = floats;
    float t = 0;
    float left;
    float right;

    static void* const kHandlers[H_COUNT] = {
        &&op_push_null,   &&op_push_int,   &&op_push_bool,    &&op_push_float,   &&op_push_strid,    &&op_push_const,
        &&op_push_arg,    &&op_push_local, &&op_dup,          &&op_step,         &&op_push_self,     &&op_step,
        &&op_pop,         &&op_step,       &&op_push_ident,   &&op_next,         &&op_next,          &&op_subref,
        &&op_step,        &&op_call,       &&op_step,         &&op_return_value, &&op_return,        &&op_jump_if,
        &&op_jump_if,     &&op_jump_if,    &&op_jump_if,      &&op_jump,         &&op_unary,         &&op_binary,
        &&op_step,        &&op_step,       &&op_step,         &&op_step,         &&op_step,          &&op_assign,
        &&op_step,        &&op_step,       &&op_step,         &&op_next,         &&op_bin2,          &&op_bin_assign,
        &&op_for_test,    &&op_for_step,   &&op_assign_expr,  &&op_cond_expr,    &&op_assign_member, &&op_call_self,
        &&op_return_expr, &&op_bin_return, &&op_assign_float, &&op_concat,       &&op_call_self,     &&op_push_member,
        &&op_cond_arg,    &&end,
    };
    static_assert(OP_CONST_NAME == 38 && H_NOP == 39 && H_END == 55, "one handler per opcode, in order");
    // The entry of a float step by its first item's form (see op_assign_float).
    static void* const kFloatEntries[F_COUNT] = {
        &&e_local,         &&e_arg,           &&e_add,           &&e_sub,         &&e_mul,         &&e_div,
        &&e_ll_add,        &&e_ll_sub,        &&e_ll_mul,        &&e_ll_div,      &&e_pair,        &&e_top_add,
        &&e_top_sub,       &&e_top_mul,       &&e_top_div,       &&e_top,         &&e_end,         &&e_add_end,
        &&e_sub_end,       &&e_mul_end,       &&e_div_end,       &&e_ll_add_end,  &&e_ll_sub_end,  &&e_ll_mul_end,
        &&e_ll_div_end,    &&e_top_add_end,   &&e_top_sub_end,   &&e_top_mul_end, &&e_top_div_end, &&e_local_add_end,
        &&e_local_sub_end, &&e_local_mul_end, &&e_local_div_end,
    };
    SCALAR regs[kExprDepth + 1];

// The current run's function decoded, and its arrays.
#define SSL_LOAD()                                                                                                     \
    do {                                                                                                               \
        sslFUNC& function = run->m_function;                                                                           \
        if (function.decodedFrom != function.code.Data() || function.decoded.Count() != function.code.Count() + 1) {   \
            Decode(function);                                                                                          \
            for (sslDECODED_STEP & decoded : function.decoded) {                                                       \
                decoded.label = decoded.handler == H_ASSIGN_FLOAT                                                      \
                                    ? kFloatEntries[function.decodedOps[decoded.items + decoded.compare].plain]        \
                                    : kHandlers[decoded.handler];                                                      \
                decoded.plainLabel = kHandlers[decoded.plain];                                                         \
                if (decoded.handler == H_ASSIGN_FLOAT)                                                                 \
                    decoded.cache = function.decodedOps.Data() + decoded.items + decoded.compare;                      \
            }                                                                                                          \
        }                                                                                                              \
        run->m_steps = function.decoded.Data();                                                                        \
        run->m_ops = function.decodedOps.Data();                                                                       \
    } while (0)
// Back in the caller of a direct frame that ended, after its call.
#define SSL_RESUME() SSL_GO(run->m_pc + 1)
#define SSL_DISPATCH() goto * step->label
// To step `index`, from 0 to the count (the step that ends the run).
#define SSL_GO(index)                                                                                                  \
    do {                                                                                                               \
        step = run->m_steps + (index);                                                                                 \
        SSL_DISPATCH();                                                                                                \
    } while (0)
#define SSL_NEXT()                                                                                                     \
    do {                                                                                                               \
        ++step;                                                                                                        \
        SSL_DISPATCH();                                                                                                \
    } while (0)
#define SSL_PLAIN() goto * step->plainLabel
#define SSL_AT() static_cast<int>(step - run->m_steps)
// On from the instruction after the run's `m_pc`, which Step may have moved.
#define SSL_AFTER_PC()                                                                                                 \
    do {                                                                                                               \
        if (static_cast<unsigned>(run->m_pc + 1) >= static_cast<unsigned>(run->m_function.code.Count()))               \
            goto end;                                                                                                  \
        SSL_GO(run->m_pc + 1);                                                                                         \
    } while (0)

    SSL_LOAD();
    SSL_GO(0);

op_push_null:
op_push_strid:
op_dup:
op_step:
    // The instruction's full effect.
    run->m_pc = SSL_AT();
    r = run->Step(run->m_function.code[run->m_pc]);
    if (!r.IsOk())
        goto failed;
    if (run->m_stop)
        goto end;
    SSL_AFTER_PC();
op_next:
    SSL_NEXT();
op_push_int:
    run->m_stack.PushInt(step->a);
    SSL_NEXT();
op_push_bool:
    run->m_stack.PushBool(step->a != 0);
    SSL_NEXT();
op_push_float:
    run->m_stack.PushFloat(std::bit_cast<float>(step->a));
    SSL_NEXT();
op_push_const:
    run->m_stack.PushConstRef(&run->m_function.constants, step->a);
    SSL_NEXT();
op_push_arg:
    run->m_stack.PushStackRef(run->m_argBase + step->a);
    SSL_NEXT();
op_push_local:
    run->m_stack.PushLocalRef(run->m_localsBase + step->a);
    SSL_NEXT();
op_push_self:
    // The run keeps self.
    run->m_stack.PushObjectBorrowed(run->m_self,
                                    step->a == 1 && run->m_function.owner ? run->m_function.owner : run->SelfClass());
    SSL_NEXT();
op_pop:
    run->m_stack.Pop();
    SSL_NEXT();
op_return:
    // An empty result, handed on as return_word hands a scalar.
    if (run->m_result && !run->m_result->IsEmpty() && !sslIsPlainWordType(run->m_result->GetType()))
        goto op_step;
    returnType = g_nullType;
    returnWord = 0;
    goto return_word;
op_jump:
    SSL_GO(step->a);
op_call_self : {
    // A call of a function of self made straight from the arguments'
    // values: no callee entry to read, no argument entries to bring to
    // their parameters. Whatever the direct call would not take, and values
    // that need a conversion, go the plain way.
    sslOBJECT* const object = run->m_self;
    sslCLASS* const own = run->SelfClass();
    if (!own || !gDirectCalls || (object->flags & (sslOBJ_INERT | sslOBJ_DEAD))) [[unlikely]]
        SSL_PLAIN();
    if (own->serial != step->serial || !step->cache) [[unlikely]]
        run->ResolveSelfCallee(*step, own);
    if (step->cache == &gNoCallee) [[unlikely]] {
        // A native of self without parameters: called at once, its answer
        // left where the call's value goes, as the plain call leaves it.
        const sslMEMBER* native = step->compare == 0 && step->b >= 0 ? own->GetMember(step->b) : nullptr;
        if (!native || native->kind != MK_CB_FUNC || !native->cbFunc->Desc() ||
            native->cbFunc->Desc()->GetParamCount() != 0)
            SSL_PLAIN();
        run->m_pc = SSL_AT();
        {
            // Its own scope: the jumps below run no destructors.
            dsDATA none;
            dsDATA out;
            const sslOBJ_REF callerRef(object);
            r = ssl::CallNative(*native->cbFunc, object, 0, &none, &out, &callerRef);
            if (r.IsOk()) {
                if (step->a >= 0) {
                    // An H_CALL_ASSIGN: stored in the local as the assignment
                    // after the call would store it.
                    r = run->m_stack.SetLocal(run->m_localsBase + step->a, out);
                } else if (sslIsPlainWordType(out.GetType())) {
                    run->m_stack.PushPlainValue(out.GetType(), out.PlainWord());
                } else {
                    run->m_stack.PushNew().SetValue(static_cast<dsDATA&&>(out));
                }
            }
        }
        if (!r.IsOk())
            goto failed;
        // On after the assignment, or where the call's value is read.
        SSL_GO(step->a >= 0 ? step->next + 1 : step->next);
    }
    if (g_callDepth >= kMaxCallDepth) [[unlikely]]
        SSL_PLAIN();
    const int n = step->compare;
    uint32_t word;
    bool boolean;
    if (step->op) {
        // An argument of this run plus or minus an int: read and pushed
        // without the list.
        const sslDECODED_STEP& item = run->m_ops[step->items];
        const unsigned at = static_cast<unsigned>(run->m_argBase) + static_cast<unsigned>(item.a);
        if (at < static_cast<unsigned>(run->m_stack.Count()) && IntOfHeld(run->m_stack.At(static_cast<int>(at)), word))
            [[likely]] {
            const uint32_t k = static_cast<uint32_t>(item.b);
            run->m_stack.PushInts(0, static_cast<int>(item.op == dsOP_ADD ? word + k : word - k));
            goto call_self_enter;
        }
    }
    if (n == 1 && (step->sourceA & 1) && run->ShortValue(run->m_ops + step->items, word, boolean) && !boolean) {
        // One int argument, the commonest call: the callee entry's place
        // (the result's) and the argument, a scalar entry (which reads as
        // the value through every path, as the direct call leaves one).
        // Not worked out in place (as calls of more arguments are): the test
        // would cost every such call, recursive ones too.
        run->m_stack.PushInts(0, static_cast<int>(word));
        goto call_self_enter;
    }
    if (n == 0) {
        run->m_stack.PushInt(0);
        goto call_self_enter;
    }
    if (step->onTrue && step->sourceA == (1u << n) - 1) {
        // Every argument an int operand to a parameter that takes it.
        sslDECODED_STEP* items = run->m_ops + step->items;
        int i = 0;
        for (; i < n; ++i) {
            if (!(items[i].handler == X_MEMBER ? run->ReadIntMember(items[i], ints[i + 1])
                                               : run->ReadIntSource(items[i].sourceA, items[i].a, ints[i + 1])))
                break;
        }
        if (i == n) {
            // A callee that only returns an expression of its arguments and
            // ints is worked out in place (the step's `delta` keeps what the
            // callee was found to be, so that one that needs its frame costs
            // one test).
            if (step->delta != CALLEE_FRAME) [[unlikely]] {
                const int to = run->CallInPlace(*step, ints + 1);
                if (to >= 0)
                    SSL_GO(to);
            }
            // The callee entry's place, then the arguments.
            ints[0] = 0;
            run->m_stack.PushInts(ints, n + 1);
            goto call_self_enter;
        }
    }
    if (run->EvaluateInts(run->m_ops + step->items, ints, isBool)) {
        for (int i = 1; i < n; ++i)
            regs[i] = MakeInt(ints[i]);
        regs[n] = isBool ? MakeBool(ints[n] != 0) : MakeInt(ints[n]);
    } else if (!(n == 1 ? run->EvaluateItems(run->m_ops + step->items, regs)
                        : run->EvaluateExpression(run->m_ops + step->items, regs))) {
        SSL_PLAIN();
    }
}
    {
        // The values taken as they are where they fit the parameters, as the
        // direct call takes them.
        const sslFUNC& function = *static_cast<const sslFUNC*>(step->cache);
        const int n = step->compare;
        for (int i = 0; i < n; ++i) {
            if (regs[i + 1].tag == S_INT ? !((step->sourceA >> i) & 1)
                                         : !Fits(regs[i + 1].Type(), function.desc->GetParam(i).type))
                SSL_PLAIN();
        }
        run->m_stack.PushInt(0);
        for (int i = 1; i <= n; ++i)
            run->m_stack.PushPlainValue(regs[i].Type(), regs[i].bits);
        goto call_self_enter;
    }
call_self_enter:
    // The arguments were pushed as plain values.
    run->m_pc = step->next - 1;
    run = new (gFrames[g_callDepth]) RUN(*static_cast<sslFUNC*>(step->cache), run->m_self, run->m_stack, run,
                                         run->m_stack.Count() - step->compare, step->a, run->m_stack.Count());
    ++g_callDepth;
    SSL_LOAD();
    SSL_GO(0);
op_push_member : {
    // A member of self's own class, resolved once for the class: pushed
    // with its value slot, without a call.
    sslCLASS* own = run->SelfClass();
    if (own) {
        if (own->serial != step->serial)
            run->ResolveSelfMember(*step, own, step->target);
        if (step->b >= 0) {
            run->m_stack.PushMemberBorrowed(run->m_self, own, step->b, static_cast<sslSLOT_TYPE>(step->slotType),
                                            step->slot);
            step += 3;
            SSL_DISPATCH();
        }
    }
}
op_push_ident:
    run->m_pc = SSL_AT();
    r = run->PushIdent(sslUnpackStrId(run->m_function.code[run->m_pc].operand));
    if (!r.IsOk())
        goto failed;
    SSL_AFTER_PC();
op_call : {
    run->m_pc = SSL_AT();
    RUN* callee;
    const intptr_t operand = run->m_function.code[run->m_pc].operand;
    const DIRECT direct = run->EnterDirect(*step, operand, callee, r);
    if (direct == DIRECT_ENTERED) {
        run = callee;
        SSL_LOAD();
        SSL_GO(0);
    }
    if (direct == DIRECT_FAILED)
        goto failed;
    r = run->Call(operand);
    if (!r.IsOk())
        goto failed;
    SSL_NEXT();
}
    // The returning steps leave the entries they read on the stack: the end
    // of the run cuts it back to the call's mark.
op_return_value:
    if (run->m_result && run->m_stack.Count() > 0 &&
        (run->m_result->IsEmpty() || sslIsPlainWordType(run->m_result->GetType())) && ScalarOf(run->m_stack.Top(), x))
        goto return_scalar;
    goto op_step;
op_return_expr : {
    if (run->m_result && !run->m_result->IsEmpty() && !sslIsPlainWordType(run->m_result->GetType()))
        SSL_PLAIN();
    if (step->sourceB) {
        // An argument alone.
        const unsigned at = static_cast<unsigned>(run->m_argBase) + static_cast<unsigned>(step->a);
        if (at < static_cast<unsigned>(run->m_stack.Count()) &&
            IntOfHeld(run->m_stack.At(static_cast<int>(at)), returnWord)) [[likely]] {
            returnType = g_intType;
            goto return_word;
        }
    }
    const RUN::INT_VALUE kind = run->IntValue(run->m_ops + step->items, returnWord, ints);
    if (kind != RUN::V_NONE) [[likely]] {
        returnType = kind == RUN::V_BOOL ? g_boolType : g_intType;
        goto return_word;
    }
    if (!run->EvaluateItems(run->m_ops + step->items, regs))
        SSL_PLAIN();
    x = regs[1];
    goto return_scalar;
}
op_bin_return : {
    const int n = run->m_stack.Count();
    uint32_t a;
    uint32_t b;
    if (n < 2 || !run->m_result || (!run->m_result->IsEmpty() && !sslIsPlainWordType(run->m_result->GetType())))
        SSL_PLAIN();
    if (IntOfHeld(run->m_stack.At(n - 1), b) && IntOfHeld(run->m_stack.At(n - 2), a)) {
        uint32_t c;
        if (IntArithmetic(step->op, a, b, c)) {
            // The two ints go at once: the end of the run then has fewer
            // entries to walk back over.
            run->m_stack.PopInts(2);
            returnType = g_intType;
            returnWord = c;
            goto return_word;
        }
        if (!IntBinary(step->op, a, b, x))
            SSL_PLAIN();
        goto return_scalar;
    }
    if (!ScalarOf(run->m_stack.At(n - 1), y) || !ScalarOf(run->m_stack.At(n - 2), x) || !Binary(step->op, x, y, z))
        SSL_PLAIN();
    x = z;
    goto return_scalar;
}
return_scalar:
    returnType = x.Type();
    returnWord = x.bits;
return_word:
    // The run returns the plain word of returnType, its result slot holding
    // no value that needs its type (or the run has none). A direct frame
    // whose result needs no conversion hands it to its caller's entry at
    // once.
    if (run->m_caller) {
        const dsDATA_TYPE* const declared = run->m_function.desc->resultType;
        if (run->m_deferred.IsOk() && (declared == returnType || !IsTyped(declared))) {
            if (run->m_function.decodedMovesMarks) [[unlikely]]
                run->m_stack.RestoreAfterCall(run->m_argBase, run->m_localsBase, run->m_iteratorsBase,
                                              run->m_namesBase);
            else
                run->m_stack.RestoreAfterPlainCall(run->m_plainTop, run->m_argBase, run->m_localsBase);
            if (run->m_intoLocal >= 0) {
                // Into the caller's local where the assignment after the
                // call would store it as it is: the callee entry goes, and
                // the caller goes on after the assignment. Else the
                // assignment runs on the entries it would have: the local's
                // and the result.
                const SCALAR_TAG tag = returnType == g_intType     ? S_INT
                                       : returnType == g_boolType  ? S_BOOL
                                       : returnType == g_floatType ? S_FLOAT
                                                                   : S_NONE;
                const int local = run->m_caller->m_localsBase + run->m_intoLocal;
                const bool stored = tag != S_NONE && StoreLocal(run->m_stack.LocalAt(local), SCALAR{tag, returnWord});
                run->m_stack.PopTop();
                if (!stored) {
                    run->m_stack.PushLocalRef(local);
                    run->m_stack.PushPlainValue(returnType, returnWord);
                }
                run = run->m_caller;
                --g_callDepth;
                SSL_GO(run->m_pc + (stored ? 2 : 1));
            }
            // An int as a scalar entry, which every read takes as the value
            // and the caller's int reads take first.
            if (returnType == g_intType)
                run->m_stack.At(run->m_argBase - 1).SetInt(static_cast<int>(returnWord));
            else
                run->m_stack.At(run->m_argBase - 1).SetPlainValue(returnType, returnWord);
            run = run->m_caller;
            --g_callDepth;
            SSL_RESUME();
        }
    } else if (!run->m_result) {
        goto end;
    }
    run->m_result->SetPlainWord(returnType, returnWord);
    goto end;
op_jump_if : {
    if (run->m_stack.Count() == 0 || !ScalarOf(run->m_stack.Top(), x) || x.tag != S_BOOL)
        goto op_step;
    const int opcode = step->plain;
    if (opcode == OP_JUMP_IF_FALSE || opcode == OP_JUMP_IF_TRUE)
        run->m_stack.Pop();
    const bool onTrue = opcode == OP_JUMP_IF_TRUE || opcode == OP_JUMP_IF_TRUE_KEEP;
    if ((x.bits != 0) == onTrue)
        SSL_GO(step->a);
    SSL_NEXT();
}
op_unary:
    if (run->m_stack.Count() == 0 || !ScalarOf(run->m_stack.Top(), x) || !Unary(step->op, x, z))
        goto op_step;
    SetScalar(run->m_stack.At(run->m_stack.Count() - 1), z);
    SSL_NEXT();
op_binary : {
    const int n = run->m_stack.Count();
    uint32_t a;
    uint32_t b;
    if (n < 2 || !(IntOfHeld(run->m_stack.At(n - 1), b) && IntOfHeld(run->m_stack.At(n - 2), a)
                       ? IntBinary(step->op, a, b, z)
                       : ScalarOf(run->m_stack.At(n - 1), y) && ScalarOf(run->m_stack.At(n - 2), x) &&
                             Binary(step->op, x, y, z)))
        goto op_step;
    run->m_stack.Pop();
    SetScalar(run->m_stack.At(n - 2), z);
    SSL_NEXT();
}
op_assign : {
    const int n = run->m_stack.Count();
    if (n < 2 || !ScalarOf(run->m_stack.At(n - 1), x))
        goto op_step;
    if (!StoreThrough(run->m_stack.At(n - 2), x))
        goto op_step;
    run->m_stack.Pop();
    run->m_stack.Pop();
    SSL_NEXT();
}
op_bin2 : {
    uint32_t a;
    uint32_t b;
    if (!(run->ReadIntSource(step->sourceA, step->a, a) && run->ReadIntSource(step->sourceB, step->b, b)
              ? IntBinary(step->op, a, b, z)
              : run->ReadSource(step->sourceA, step->a, x) && run->ReadSource(step->sourceB, step->b, y) &&
                    Binary(step->op, x, y, z)))
        SSL_PLAIN();
}
    SetScalar(run->m_stack.PushNew(), z);
    step += 3;
    SSL_DISPATCH();
op_bin_assign : {
    const int n = run->m_stack.Count();
    if (n < 3 || !ScalarOf(run->m_stack.At(n - 1), y) || !ScalarOf(run->m_stack.At(n - 2), x) ||
        !Binary(step->op, x, y, z))
        SSL_PLAIN();
    if (!StoreThrough(run->m_stack.At(n - 3), z))
        SSL_PLAIN();
    run->m_stack.Pop();
    run->m_stack.Pop();
    run->m_stack.Pop();
    step += 2;
    SSL_DISPATCH();
}
op_for_test:
    run->m_loopStep = nullptr;
    if (run->m_stack.Count() == 0 || !ScalarOf(run->m_stack.Top(), x) || !run->ReadSource(step->sourceB, step->b, y) ||
        !Binary(step->compare, x, y, z) || z.tag != S_BOOL)
        SSL_PLAIN();
    if (z.bits != 0) {
        step += 4;
        SSL_DISPATCH();
    }
    SSL_GO(step->target);
op_for_step : {
    if (run->m_loopStep == step) [[likely]] {
        // The step ran before in this entry of the loop: its variable is the
        // same local, its limit the one read then.
        if (!step->onTrue) {
            const int at = run->RunWholeLoop(*step, SSL_AT());
            if (at >= 0)
                SSL_GO(at);
        }
        const unsigned index = run->m_loopLocal;
        sslSTACK& owner = run->m_stack;
        if (index < static_cast<unsigned>(owner.LocalCount())) [[likely]] {
            dsDATA& value = owner.LocalsData()[index].value;
            if (value.GetType() == g_intType) [[likely]] {
                const uint32_t v = static_cast<uint32_t>(value.PlainWord()) + static_cast<uint32_t>(step->delta);
                SetWord(value, v);
                const int32_t left = static_cast<int32_t>(v);
                const int32_t right = static_cast<int32_t>(run->m_loopLimit);
                if (step->compare == dsOP_LE) [[likely]]
                    SSL_GO(left <= right ? step->next : step->target);
                if (step->compare == dsOP_GE)
                    SSL_GO(left >= right ? step->next : step->target);
                SSL_GO((step->slot >> OutcomeOf(left, right)) & 1 ? step->next : step->target);
            }
        }
    }
    const int n = run->m_stack.Count();
    if (n == 0) [[unlikely]]
        SSL_PLAIN();
    const sslSTACK_ENTRY& variable = run->m_stack.At(n - 1);
    if (variable.GetKind() != SE_LOCAL_REF) [[unlikely]]
        SSL_PLAIN();
    // A local of the run's own stack (the loop's variable is): its locals
    // read without waiting for the entry's stack pointer.
    sslSTACK& owner = run->m_stack;
    if (variable.GetStack() != &owner) [[unlikely]]
        SSL_PLAIN();
    const unsigned index = static_cast<unsigned>(variable.GetIndex());
    if (index >= static_cast<unsigned>(owner.LocalCount())) [[unlikely]]
        SSL_PLAIN();
    sslLOCAL* local = owner.LocalsData() + index;
    // A local holding an int is one of the int type or an untyped one (a
    // typed local holds a value of its type), which an int may replace.
    if (local->value.GetType() == g_intType) [[likely]] {
        // An int variable: stepped in place (wrapping), then tested.
        const uint32_t v = static_cast<uint32_t>(local->value.PlainWord()) + static_cast<uint32_t>(step->delta);
        SetWord(local->value, v);
        const int32_t left = static_cast<int32_t>(v);
        uint32_t limit;
        if (run->ReadIntSource(step->sourceB, step->b, limit)) {
            // A limit that is an argument (read-only) or an int holds for
            // the rest of the run.
            if (step->sourceB != SRC_LOCAL) {
                run->m_loopStep = step;
                run->m_loopLimit = limit;
                run->m_loopLocal = index;
            }
            SSL_GO((step->slot >> OutcomeOf(left, static_cast<int32_t>(limit))) & 1 ? step->next : step->target);
        }
        if (!run->ReadSource(step->sourceB, step->b, y) || !Binary(step->compare, MakeInt(v), y, z) || z.tag != S_BOOL)
            SSL_GO(step->next - 4);
        SSL_GO(z.bits != 0 ? step->next : step->target);
    }
    if (!ScalarOf(local->value, x) || !Binary(step->op, x, MakeInt(static_cast<uint32_t>(step->a)), z) ||
        !StoreLocal(local, z))
        SSL_PLAIN();
    // The variable is stepped; the test runs at the loop's top.
    if (!ScalarOf(local->value, x) || !run->ReadSource(step->sourceB, step->b, y) || !Binary(step->compare, x, y, z) ||
        z.tag != S_BOOL)
        SSL_GO(step->next - 4);
    SSL_GO(z.bits != 0 ? step->next : step->target);
}

op_subref : {
    // A member of an object entry: the entry becomes the member entry in
    // place, keeping its references. The member's index is cached with the
    // step per class; a miss, a missing member or a null object go the full
    // way.
    if (run->m_stack.Count() == 0)
        goto op_step;
    sslSTACK_ENTRY& top = run->m_stack.At(run->m_stack.Count() - 1);
    if (top.GetKind() != SE_OBJECT)
        goto op_step;
    const sslCLASS* seenAs = top.Class().Get();
    if (!top.Object().Get() || !seenAs)
        goto op_step;
    if (step->serial != seenAs->serial) {
        // The member of that name in the class, and its slot when the
        // class is the object's own.
        const int index = seenAs->FindMember(sslUnpackStrId(run->m_function.code[SSL_AT()].operand));
        if (index < 0)
            goto op_step;
        sslSLOT_TYPE type;
        ResolveSlot(seenAs, seenAs, index, type, step->slot);
        step->serial = seenAs->serial;
        step->b = index;
        step->slotType = type;
    }
    if (top.ObjectPointer()->GetClass() == seenAs)
        top.ObjectToMember(step->b, static_cast<sslSLOT_TYPE>(step->slotType), step->slot);
    else
        top.ObjectToMember(step->b);
    SSL_NEXT();
}
    // A float expression into a float local: as floats, else as any other
    // expression step. Each step enters at the label of its first item's
    // form (kFloatEntries, set when the function is loaded), so the jump
    // into the list is made from a place of its own per form. The value on
    // top stays in `t`; `top` points at the one below it, in `floats`.
op_assign_float : {
    // Every local the step reads or writes lies below `delta`, and its list
    // is made of the float items (see FLOAT_ITEM), read here as floats.
    static void* const kFloatItems[F_COUNT] = {
        &&f_local,         &&f_arg,           &&f_add,           &&f_sub,         &&f_mul,         &&f_div,
        &&f_ll_add,        &&f_ll_sub,        &&f_ll_mul,        &&f_ll_div,      &&f_pair,        &&f_top_add,
        &&f_top_sub,       &&f_top_mul,       &&f_top_div,       &&f_top,         &&f_end,         &&f_add_end,
        &&f_sub_end,       &&f_mul_end,       &&f_div_end,       &&f_ll_add_end,  &&f_ll_sub_end,  &&f_ll_mul_end,
        &&f_ll_div_end,    &&f_top_add_end,   &&f_top_sub_end,   &&f_top_mul_end, &&f_top_div_end, &&f_local_add_end,
        &&f_local_sub_end, &&f_local_mul_end, &&f_local_div_end,
    };
    static_assert(F_END == 16 && F_LOCAL_ADD_END + 4 == F_COUNT, "one label per float item");
// The step's locals and first item; a step whose locals are not all there
// goes the general way.
#define SSL_FLOAT_ENTER()                                                                                              \
    do {                                                                                                               \
        if (static_cast<unsigned>(run->m_localsBase) + static_cast<unsigned>(step->delta) >                            \
            static_cast<unsigned>(run->m_stack.LocalCount())) [[unlikely]]                                             \
            goto op_assign_expr;                                                                                       \
        locals = run->m_stack.LocalsData() + run->m_localsBase;                                                        \
        item = static_cast<const sslDECODED_STEP*>(step->cache);                                                       \
        top = floats;                                                                                                  \
    } while (0)
#define SSL_FLOAT_ENTRY(form)                                                                                          \
    e_##form : SSL_FLOAT_ENTER();                                                                                      \
    goto f_##form
#define SSL_FLOAT_FIRST(form)                                                                                          \
    e_##form : SSL_FLOAT_ENTER();                                                                                      \
    goto g_##form
    SSL_FLOAT_ENTER();
    goto* kFloatItems[item->plain];
    SSL_FLOAT_FIRST(local);
    SSL_FLOAT_FIRST(arg);
    SSL_FLOAT_ENTRY(add);
    SSL_FLOAT_ENTRY(sub);
    SSL_FLOAT_ENTRY(mul);
    SSL_FLOAT_ENTRY(div);
    SSL_FLOAT_FIRST(ll_add);
    SSL_FLOAT_FIRST(ll_sub);
    SSL_FLOAT_FIRST(ll_mul);
    SSL_FLOAT_FIRST(ll_div);
    SSL_FLOAT_FIRST(pair);
    SSL_FLOAT_ENTRY(top_add);
    SSL_FLOAT_ENTRY(top_sub);
    SSL_FLOAT_ENTRY(top_mul);
    SSL_FLOAT_ENTRY(top_div);
    SSL_FLOAT_ENTRY(top);
    SSL_FLOAT_ENTRY(end);
    SSL_FLOAT_ENTRY(add_end);
    SSL_FLOAT_ENTRY(sub_end);
    SSL_FLOAT_ENTRY(mul_end);
    SSL_FLOAT_ENTRY(div_end);
    SSL_FLOAT_ENTRY(ll_add_end);
    SSL_FLOAT_ENTRY(ll_sub_end);
    SSL_FLOAT_ENTRY(ll_mul_end);
    SSL_FLOAT_ENTRY(ll_div_end);
    SSL_FLOAT_ENTRY(top_add_end);
    SSL_FLOAT_ENTRY(top_sub_end);
    SSL_FLOAT_ENTRY(top_mul_end);
    SSL_FLOAT_ENTRY(top_div_end);
    SSL_FLOAT_ENTRY(local_add_end);
    SSL_FLOAT_ENTRY(local_sub_end);
    SSL_FLOAT_ENTRY(local_mul_end);
    SSL_FLOAT_ENTRY(local_div_end);
// The float of local `index` into `out`; a local of another value goes the
// general way.
#define SSL_FLOAT_LOCAL(index, out)                                                                                    \
    do {                                                                                                               \
        const dsDATA& held = locals[index].value;                                                                      \
        if (held.GetType() != g_floatType) [[unlikely]]                                                                \
            goto op_assign_expr;                                                                                       \
        out = std::bit_cast<float>(static_cast<uint32_t>(held.PlainWord()));                                           \
    } while (0)
#define SSL_FLOAT_SOURCE(source, index, out)                                                                           \
    do {                                                                                                               \
        if ((source) == SRC_LOCAL)                                                                                     \
            SSL_FLOAT_LOCAL(index, out);                                                                               \
        else if (!run->ReadFloatArg(index, out))                                                                       \
            goto op_assign_expr;                                                                                       \
    } while (0)
#define SSL_FLOAT_NEXT()                                                                                               \
    do {                                                                                                               \
        ++item;                                                                                                        \
        goto* kFloatItems[item->plain];                                                                                \
    } while (0)
#define SSL_FLOAT_APPLY(x, y, out)                                                                                     \
    do {                                                                                                               \
        switch (item->op) {                                                                                            \
        case dsOP_ADD: out = (x) + (y); break;                                                                         \
        case dsOP_SUB: out = (x) - (y); break;                                                                         \
        case dsOP_MUL: out = (x) * (y); break;                                                                         \
        default:                                                                                                       \
            if ((y) == 0)                                                                                              \
                goto op_assign_expr;                                                                                   \
            out = (x) / (y);                                                                                           \
            break;                                                                                                     \
        }                                                                                                              \
    } while (0)
// The value into the target local, a float (else the general way), and on.
#define SSL_FLOAT_STORE(expression)                                                                                    \
    do {                                                                                                               \
        dsDATA& target = locals[step->target].value;                                                                   \
        if (target.GetType() != g_floatType) [[unlikely]]                                                              \
            goto op_assign_expr;                                                                                       \
        SetWord(target, std::bit_cast<uint32_t>(expression));                                                          \
        SSL_GO(step->next);                                                                                            \
    } while (0)
    // A pushing item moves the value on top below first; as the step's
    // first item (g_) there is none.
f_local:
    *++top = t;
g_local:
    SSL_FLOAT_LOCAL(item->a, t);
    SSL_FLOAT_NEXT();
f_arg:
    *++top = t;
g_arg:
    if (!run->ReadFloatArg(item->a, t))
        goto op_assign_expr;
    SSL_FLOAT_NEXT();
f_add:
    t = *top-- + t;
    SSL_FLOAT_NEXT();
f_sub:
    t = *top-- - t;
    SSL_FLOAT_NEXT();
f_mul:
    t = *top-- * t;
    SSL_FLOAT_NEXT();
f_div:
    if (t == 0)
        goto op_assign_expr;
    t = *top-- / t;
    SSL_FLOAT_NEXT();
f_ll_add:
    *++top = t;
g_ll_add:
    SSL_FLOAT_LOCAL(item->a, left);
    SSL_FLOAT_LOCAL(item->b, right);
    t = left + right;
    SSL_FLOAT_NEXT();
f_ll_sub:
    *++top = t;
g_ll_sub:
    SSL_FLOAT_LOCAL(item->a, left);
    SSL_FLOAT_LOCAL(item->b, right);
    t = left - right;
    SSL_FLOAT_NEXT();
f_ll_mul:
    *++top = t;
g_ll_mul:
    SSL_FLOAT_LOCAL(item->a, left);
    SSL_FLOAT_LOCAL(item->b, right);
    t = left * right;
    SSL_FLOAT_NEXT();
f_ll_div:
    *++top = t;
g_ll_div:
    SSL_FLOAT_LOCAL(item->a, left);
    SSL_FLOAT_LOCAL(item->b, right);
    if (right == 0)
        goto op_assign_expr;
    t = left / right;
    SSL_FLOAT_NEXT();
f_pair:
    *++top = t;
g_pair:
    SSL_FLOAT_SOURCE(item->sourceA, item->a, left);
    SSL_FLOAT_SOURCE(item->sourceB, item->b, right);
    SSL_FLOAT_APPLY(left, right, t);
    SSL_FLOAT_NEXT();
f_top_add:
    SSL_FLOAT_LOCAL(item->b, right);
    t += right;
    SSL_FLOAT_NEXT();
f_top_sub:
    SSL_FLOAT_LOCAL(item->b, right);
    t -= right;
    SSL_FLOAT_NEXT();
f_top_mul:
    SSL_FLOAT_LOCAL(item->b, right);
    t *= right;
    SSL_FLOAT_NEXT();
f_top_div:
    SSL_FLOAT_LOCAL(item->b, right);
    if (right == 0)
        goto op_assign_expr;
    t /= right;
    SSL_FLOAT_NEXT();
f_top:
    SSL_FLOAT_SOURCE(item->sourceB, item->b, right);
    SSL_FLOAT_APPLY(t, right, t);
    SSL_FLOAT_NEXT();
f_end:
    SSL_FLOAT_STORE(t);
    // The last item's operator, its value stored at once.
f_add_end:
    SSL_FLOAT_STORE(*top + t);
f_sub_end:
    SSL_FLOAT_STORE(*top - t);
f_mul_end:
    SSL_FLOAT_STORE(*top * t);
f_div_end:
    if (t == 0)
        goto op_assign_expr;
    SSL_FLOAT_STORE(*top / t);
f_ll_add_end:
    SSL_FLOAT_LOCAL(item->a, left);
    SSL_FLOAT_LOCAL(item->b, right);
    SSL_FLOAT_STORE(left + right);
f_ll_sub_end:
    SSL_FLOAT_LOCAL(item->a, left);
    SSL_FLOAT_LOCAL(item->b, right);
    SSL_FLOAT_STORE(left - right);
f_ll_mul_end:
    SSL_FLOAT_LOCAL(item->a, left);
    SSL_FLOAT_LOCAL(item->b, right);
    SSL_FLOAT_STORE(left * right);
f_ll_div_end:
    SSL_FLOAT_LOCAL(item->a, left);
    SSL_FLOAT_LOCAL(item->b, right);
    if (right == 0)
        goto op_assign_expr;
    SSL_FLOAT_STORE(left / right);
f_top_add_end:
    SSL_FLOAT_LOCAL(item->b, right);
    SSL_FLOAT_STORE(t + right);
f_top_sub_end:
    SSL_FLOAT_LOCAL(item->b, right);
    SSL_FLOAT_STORE(t - right);
f_top_mul_end:
    SSL_FLOAT_LOCAL(item->b, right);
    SSL_FLOAT_STORE(t * right);
f_top_div_end:
    SSL_FLOAT_LOCAL(item->b, right);
    if (right == 0)
        goto op_assign_expr;
    SSL_FLOAT_STORE(t / right);
    // The first item's local (`a`) on the value of the others.
f_local_add_end:
    SSL_FLOAT_LOCAL(item->a, left);
    SSL_FLOAT_STORE(left + t);
f_local_sub_end:
    SSL_FLOAT_LOCAL(item->a, left);
    SSL_FLOAT_STORE(left - t);
f_local_mul_end:
    SSL_FLOAT_LOCAL(item->a, left);
    SSL_FLOAT_STORE(left * t);
f_local_div_end:
    SSL_FLOAT_LOCAL(item->a, left);
    if (t == 0)
        goto op_assign_expr;
    SSL_FLOAT_STORE(left / t);
#undef SSL_FLOAT_ENTER
#undef SSL_FLOAT_ENTRY
#undef SSL_FLOAT_LOCAL
#undef SSL_FLOAT_SOURCE
#undef SSL_FLOAT_NEXT
#undef SSL_FLOAT_APPLY
#undef SSL_FLOAT_FIRST
#undef SSL_FLOAT_STORE
}
op_concat:
    if (!run->JoinConstants(*step))
        SSL_PLAIN();
    step += 2 * step->compare;
    SSL_DISPATCH();
    // The expression steps try the int items first, then the scalars.
op_assign_expr : {
    const unsigned target = static_cast<unsigned>(run->m_localsBase) + static_cast<unsigned>(step->target);
    if (target >= static_cast<unsigned>(run->m_stack.LocalCount())) [[unlikely]]
        SSL_PLAIN();
    sslLOCAL* local = run->m_stack.LocalsData() + target;
    uint32_t word;
    const RUN::INT_VALUE kind = run->IntValue(run->m_ops + step->items, word, ints);
    if (kind != RUN::V_NONE) [[likely]] {
        // A local holding an int is one of the int type or an untyped one (a
        // typed local holds a value of its type), which an int may replace.
        if (kind == RUN::V_INT && local->value.GetType() == g_intType) [[likely]] {
            SetWord(local->value, word);
            SSL_GO(step->next);
        }
        regs[1] = kind == RUN::V_BOOL ? MakeBool(word != 0) : MakeInt(word);
    } else if (!run->EvaluateItems(run->m_ops + step->items, regs)) {
        SSL_PLAIN();
    }
    if (!StoreLocal(local, regs[1]))
        SSL_PLAIN();
    SSL_GO(step->next);
}
op_assign_member : {
    // As Assign: an inert self drops the write (left to the plain path).
    dsDATA* stored = run->SelfSlot(*step);
    if (!stored || (run->m_self->flags & sslOBJ_INERT))
        SSL_PLAIN();
    uint32_t word;
    const RUN::INT_VALUE kind = run->IntValue(run->m_ops + step->items, word, ints);
    if (kind != RUN::V_NONE)
        regs[1] = kind == RUN::V_BOOL ? MakeBool(word != 0) : MakeInt(word);
    else if (!run->EvaluateItems(run->m_ops + step->items, regs))
        SSL_PLAIN();
    if (!StoreSlot(*stored, static_cast<sslSLOT_TYPE>(step->slotType), regs[1]))
        SSL_PLAIN();
    SSL_GO(step->next);
}
op_cond_arg : {
    // An argument against an int; anything else as the expression step.
    const unsigned at = static_cast<unsigned>(run->m_argBase) + static_cast<unsigned>(step->a);
    uint32_t a;
    if (at < static_cast<unsigned>(run->m_stack.Count()) && IntOfHeld(run->m_stack.At(static_cast<int>(at)), a))
        [[likely]] {
        const int outcome = OutcomeOf(static_cast<int32_t>(a), step->b);
        SSL_GO((step->slot >> outcome) & 1 ? step->target : step->next);
    }
}
op_cond_expr:
    if (step->compare) {
        const sslDECODED_STEP& first = run->m_ops[step->items];
        uint32_t a;
        uint32_t b = static_cast<uint32_t>(first.b);
        if (first.handler == X_PAIR_AK
                ? run->ReadIntSource(SRC_ARG, first.a, a)
                : run->ReadIntSource(first.sourceA, first.a, a) && run->ReadIntSource(first.sourceB, first.b, b)) {
            const int outcome = OutcomeOf(static_cast<int32_t>(a), static_cast<int32_t>(b));
            SSL_GO((step->slot >> outcome) & 1 ? step->target : step->next);
        }
    }
    {
        uint32_t word;
        const RUN::INT_VALUE kind = run->IntValue(run->m_ops + step->items, word, ints);
        if (kind == RUN::V_INT)
            SSL_PLAIN();
        if (kind == RUN::V_BOOL)
            SSL_GO((word != 0) == (step->onTrue != 0) ? step->target : step->next);
    }
    if (!run->EvaluateExpression(run->m_ops + step->items, regs) || regs[1].tag != S_BOOL)
        SSL_PLAIN();
    SSL_GO((regs[1].bits != 0) == (step->onTrue != 0) ? step->target : step->next);

end:
    // The run is over: a deferred error is its status.
    if (!run->m_deferred.IsOk()) {
        r = sslRunFailedAt(run->m_function, run->m_deferredPc, run->m_deferred);
        goto unwind;
    }
    if (!run->m_caller)
        return r = sslRESULT();
    // A direct frame's callee returns: its caller goes on after the call.
    r = run->LeaveDirect(false);
    run = run->m_caller;
    --g_callDepth;
    if (!r.IsOk())
        goto failed;
    SSL_RESUME();

failed:
    r = sslRunFailedAt(run->m_function, run->m_pc, r);
unwind:
    // Each direct frame fails at its call in turn.
    while (run->m_caller) {
        run->LeaveDirect(true);
        run = run->m_caller;
        --g_callDepth;
        r = sslRunFailedAt(run->m_function, run->m_pc, r);
    }
    return r;
#undef SSL_LOAD
#undef SSL_RESUME
#undef SSL_DISPATCH
#undef SSL_GO
#undef SSL_NEXT
#undef SSL_PLAIN
#undef SSL_AT
#undef SSL_AFTER_PC
}

sslRESULT RUN::Step(const sslINSTRUCTION& in)
{
    sslRESULT r;
    const intptr_t operand = in.operand;
    switch (in.opcode) {
    case OP_PUSH_NULL: {
        dsDATA value;
        value.Reset(&dsGetNullType());
        m_stack.PushNew().SetValue(static_cast<dsDATA&&>(value));
        return r;
    }
    case OP_PUSH_INT: m_stack.PushNew().SetInt(static_cast<int>(operand)); return r;
    case OP_PUSH_BOOL: m_stack.PushNew().SetBool(operand != 0); return r;
    case OP_PUSH_FLOAT: m_stack.PushNew().SetFloat(sslUnpackFloat(operand)); return r;
    case OP_PUSH_STRID: m_stack.PushNew().SetStrId(sslUnpackStrId(operand)); return r;
    case OP_PUSH_CONST: m_stack.PushNew().SetConstRef(&m_function.constants, static_cast<int>(operand)); return r;
    case OP_PUSH_ARG: m_stack.PushNew().SetStackRef(&m_stack, m_argBase + static_cast<int>(operand)); return r;
    case OP_PUSH_LOCAL: m_stack.PushNew().SetLocalRef(&m_stack, m_localsBase + static_cast<int>(operand)); return r;
    case OP_DUP: {
        const intptr_t index = m_stack.Count() - operand - 1;
        if (index < 0 || index >= m_stack.Count())
            return r.SetCode(sslST_RUN_ERROR, "stack underflow in '$%s.%s'", SelfName(), FuncName());
        m_stack.Push(m_stack.At(static_cast<int>(index)));
        return r;
    }
    case OP_PUSH_PARENT:
        if (!m_function.owner)
            return r.SetCode(sslST_RUN_ERROR, "can't use 'parent' in standalone funcs");
        if (!m_function.owner->base)
            return r.SetCode(sslST_RUN_ERROR, "can't get parent of the top-level class");
        m_stack.PushNew().SetObjectBorrowed(m_self, m_function.owner->base.Get());   // the run keeps self
        return r;
    case OP_PUSH_SELF:
        m_stack.PushNew().SetObjectBorrowed(m_self, operand == 1 && m_function.owner ? m_function.owner : SelfClass());
        return r;
    case OP_PUSH_LAST_DELAY: m_stack.PushNew().SetFloat(m_lastDelay); return r;
    case OP_POP: m_stack.Pop(); return r;
    case OP_PUSH_NAMED_OBJECT: {
        const int index = static_cast<int>(operand);
        const dsSTRING name =
            index >= 0 && index < m_function.constants.Count() ? m_function.constants[index].ToString() : dsSTRING();
        sslSystem* objects = SelfClass() && SelfClass()->system ? SelfClass()->system : System();
        const sslOBJ_REF found = objects->FindObject(name);
        if (found.IsNull()) {
            sslRESULT e;
            Defer(e.SetCode(sslST_RUN_ERROR, "unknown object '$%s' accessed from function '$%s.%s'", name.CStr(),
                            SelfName(), FuncName()));
            m_stack.PushNew().SetObject(nullptr, nullptr);
        } else {
            m_stack.PushNew().SetObject(found.Get(), found.Get()->GetClass());
        }
        return r;
    }
    case OP_PUSH_IDENT: return PushIdent(sslUnpackStrId(operand));
    case OP_IDENT_CACHE_CLASS:
    case OP_IDENT_CACHE_INDEX: return r;
    case OP_SUBREF: return SubRef(sslUnpackStrId(operand));
    case OP_SUBREF_DYN: {
        dsDATA value;
        r = m_stack.ReadValue(m_stack.Top(), value);
        if (!r.IsOk())
            return r;
        dsSTRING text;
        if (value.IsEmpty() || !value.GetString(text, dsCONV_EXPRESSION))
            return r.SetCode(sslST_REFUSED, "subref expression not a string");
        m_stack.Pop();
        return SubRef(dsSTRID(text, true));
    }
    case OP_CALL: return Call(operand);
    case OP_CALL_DELAYED: return CallDelayed(operand);
    case OP_KILL_DELAYED: return KillDelayed();
    case OP_RETURN_VALUE:
        if (m_result) {
            r = m_stack.ReadValue(m_stack.Top(), *m_result);
            if (!r.IsOk())
                return r;
        }
        m_stack.Pop();
        m_stop = true;
        return r;
    case OP_RETURN:
        if (m_result)
            m_result->Reset(&dsGetNullType());
        m_stop = true;
        return r;
    case OP_JUMP_IF_FALSE:
    case OP_JUMP_IF_TRUE:
    case OP_JUMP_IF_FALSE_KEEP:
    case OP_JUMP_IF_TRUE_KEEP: {
        bool value = false;
        r = m_stack.ToBool(m_stack.Top(), value);
        if (!r.IsOk())
            return r;
        if (in.opcode == OP_JUMP_IF_FALSE || in.opcode == OP_JUMP_IF_TRUE)
            m_stack.Pop();
        const bool onTrue = in.opcode == OP_JUMP_IF_TRUE || in.opcode == OP_JUMP_IF_TRUE_KEEP;
        if (value == onTrue)
            m_pc = static_cast<int>(operand) - 1;
        return r;
    }
    case OP_JUMP: m_pc = static_cast<int>(operand) - 1; return r;
    case OP_UNARY: {
        dsDATA value;
        r = m_stack.ReadValue(m_stack.Top(), value);
        if (!r.IsOk())
            return r;
        dsDATA out;
        if (value.IsEmpty() || value.GetType()->UnaryOp(static_cast<int>(operand), value.Word(), &out) != 1)
            return r.SetCode(sslST_RUN_ERROR, "can't perform '%s' operation on value of type <%s> in '$%s.%s'",
                             sslGetUnaryOpName(static_cast<int>(operand)), sslTypeName(value), SelfName(), FuncName());
        m_stack.At(m_stack.Count() - 1).SetValue(static_cast<dsDATA&&>(out));
        return r;
    }
    case OP_BINARY: {
        dsDATA right, left;
        r = PopValue(right);
        if (!r.IsOk())
            return r;
        r = PopValue(left);
        if (!r.IsOk())
            return r;
        dsDATA out;
        const int applied =
            left.IsEmpty() || right.IsEmpty() ? -1 : left.ApplyBinaryOp(static_cast<int>(operand), right, out);
        if (applied == dsOP_TOO_LONG)
            return r.SetCode(sslST_RUN_ERROR, "string too long in '$%s.%s'", SelfName(), FuncName());
        if (applied != 1)
            return r.SetCode(sslST_REFUSED, "can't perform math operation '%s' '%s' '%s' in '$%s.%s'",
                             sslGetBinaryOpName(static_cast<int>(operand)), sslTypeName(left), sslTypeName(right),
                             SelfName(), FuncName());
        m_stack.PushNew().SetValue(static_cast<dsDATA&&>(out));
        return r;
    }
    case OP_CONVERT: {
        const dsDATA_TYPE* type =
            operand >= 0 && operand < m_function.types.Count() ? m_function.types[static_cast<int>(operand)] : nullptr;
        dsDATA value;
        r = m_stack.ReadValue(m_stack.Top(), value);
        if (!r.IsOk())
            return r;
        dsDATA converted(value);
        if (!type || value.IsEmpty() || !converted.ConvertTo(type, dsCONV_EXPLICIT))
            return r.SetCode(sslST_RUN_ERROR, "can't convert from type '%s' to '%s' in '$%s.%s'", sslTypeName(value),
                             type ? type->GetTypeName() : "null", SelfName(), FuncName());
        m_stack.At(m_stack.Count() - 1).SetValue(static_cast<dsDATA&&>(converted));
        return r;
    }
    case OP_FOREACH_BEGIN: {
        const dsSTRID name = sslUnpackStrId(operand);
        const sslCLASS_REF cls = System()->FindClass(name);
        m_stack.PushIterator(cls);
        m_stack.PushNew().SetBool(!cls.IsNull());
        if (cls.IsNull()) {
            sslRESULT e;
            Defer(e.SetCode(sslST_RUN_ERROR, "unknown class in foreach <%s> in '$%s.%s'", name.GetStr(), SelfName(),
                            FuncName()));
        }
        return r;
    }
    case OP_FOREACH_END: m_stack.PopIterator(); return r;
    case OP_FOREACH_NEXT: {
        if (m_stack.IteratorCount() == 0)
            return r.SetCode(sslST_RUN_ERROR, "foreach without iterator in '$%s.%s'", SelfName(), FuncName());
        sslITERATOR& it = m_stack.TopIterator();
        // An iterator of an unknown class finds nothing.
        const sslOBJ_REF found = it.cls ? System()->NextObject(it.position, it.cls) : sslOBJ_REF();
        m_stack.SetLocal(m_localsBase + static_cast<int>(operand), found.ToData());
        m_stack.PushNew().SetBool(!found.IsNull());
        return r;
    }
    case OP_DECLARE_LOCAL: {
        int typeIndex = -1;
        m_stack.ToInt(m_stack.Top(), typeIndex);
        m_stack.Pop();
        const dsDATA_TYPE* type =
            typeIndex >= 0 && typeIndex < m_function.types.Count() ? m_function.types[typeIndex] : nullptr;
        if (operand >= 0 && operand < sslIDENT_INDEX_MASK)
            m_stack.DeclareLocal(m_localsBase + static_cast<int>(operand), type);
        return r;
    }
    case OP_ASSIGN: {
        dsDATA value;
        r = PopValue(value);
        if (!r.IsOk())
            return r;
        if (m_stack.Count() == 0)
            return r.SetCode(sslST_REFUSED, "trying to assign data to r_value");
        r = m_stack.Assign(m_stack.At(m_stack.Count() - 1), value);
        if (!r.IsOk())
            return r;
        m_stack.Pop();
        return r;
    }
    case OP_ARG_NAME: m_stack.PushArgName(sslUnpackStrId(operand)); return r;
    case OP_CONST_NAME: return ConstName();
    default: return r;
    }
}

sslRESULT RUN::PushIdent(dsSTRID name)
{
    sslRESULT r;
    if (m_pc + 2 >= m_function.code.Count())
        return r.SetCode(sslST_RUN_ERROR, "$%s.%s(): identifier '%s' has no cache", SelfName(), FuncName(),
                         name.GetStr());
    sslINSTRUCTION& cacheClass = m_function.code[m_pc + 1];
    sslINSTRUCTION& cacheIndex = m_function.code[m_pc + 2];
    m_pc += 2;
    sslCLASS* cls = SelfClass();
    // The cache holds for the class it names while the decoded step of its
    // first slot keeps that class's serial: a class made where a freed one
    // lived has another (and a new decoded form holds none).
    uint32_t& cachedSerial = m_function.decoded[m_pc - 1].serial;
    if (cls && cacheClass.operand == sslPackPointer(cls) && cachedSerial == cls->serial) {
        const int32_t cached = static_cast<int32_t>(cacheIndex.operand);
        if (cached == -1)
            return r.SetCode(sslST_RUN_ERROR, "$%s.%s(): identifier '%s' is not found", SelfName(), FuncName(),
                             name.GetStr());
        const int index = cached & sslIDENT_INDEX_MASK;
        // The run keeps self, the global object and the function's scope
        // (and so their classes) alive for as long as its entries live.
        if (cached & sslIDENT_IN_GLOBAL) {
            sslOBJECT* g = Global();
            m_stack.PushNew().SetMemberBorrowed(g, g ? g->GetClass() : nullptr, index);
        } else if (cached & sslIDENT_IN_SCOPE) {
            sslOBJECT* scope = m_function.scope.Get();
            m_stack.PushNew().SetMemberBorrowed(scope, scope ? scope->GetClass() : nullptr, index);
        } else {
            m_stack.PushNew().SetMemberBorrowed(m_self, cls, index);
        }
        return r;
    }
    cacheClass.operand = sslPackPointer(cls);
    cachedSerial = cls ? cls->serial : 0;
    int index = cls ? cls->FindMember(name) : -1;
    if (index >= 0) {
        m_stack.PushNew().SetMember(m_self, cls, index);
        cacheIndex.operand = index;
        return r;
    }
    if (sslOBJECT* scope = m_function.scope.Get()) {
        index = scope->GetClass() ? scope->GetClass()->FindMember(name) : -1;
        if (index >= 0) {
            m_stack.PushNew().SetMember(scope, scope->GetClass(), index);
            cacheIndex.operand = index | sslIDENT_IN_SCOPE;
            return r;
        }
    }
    if (sslOBJECT* g = Global()) {
        index = g->GetClass() ? g->GetClass()->FindMember(name) : -1;
        if (index >= 0) {
            m_stack.PushNew().SetMember(g, g->GetClass(), index);
            cacheIndex.operand = static_cast<int32_t>(index | sslIDENT_IN_GLOBAL);
            return r;
        }
    }
    cacheIndex.operand = -1;
    return r.SetCode(sslST_RUN_ERROR, "$%s.%s(): identifier '%s' is not found", SelfName(), FuncName(), name.GetStr());
}

sslRESULT RUN::SubRef(dsSTRID name)
{
    sslRESULT r;
    dsDATA value;
    r = m_stack.ReadValue(m_stack.Top(), value);
    if (!r.IsOk())
        return r;
    const dsDATA_TYPE* type = value.GetType();
    if (type && type != &dsGetSslObjectType() && type != &dsGetNullType() &&
        (type->HasProperty(name) || type->HasFunction(name))) {
        m_stack.Pop();
        m_stack.PushNew().SetSubElement(value, name);
        return r;
    }
    sslOBJ_REF object;
    sslCLASS_REF cls;
    r = m_stack.ToObjectRef(m_stack.Top(), object, cls);
    m_stack.Pop();
    if (!r.IsOk())
        return r;
    if (object && cls) {
        const int index = cls->FindMember(name);
        if (index < 0 && !(object->flags & sslOBJ_INERT))
            return r.SetCode(sslST_RUN_ERROR, "$%s.%s(): identifier '%s' is not found", SelfName(), FuncName(),
                             name.GetStr());
        m_stack.PushNew().SetMember(object.Get(), cls.Get(), index);
        return r;
    }
    sslRESULT e;
    Defer(e.SetCode(sslST_RUN_ERROR, "$%s.%s(): trying to get subref '%s' of the NULL object", SelfName(), FuncName(),
                    name.GetStr()));
    m_stack.PushNew().SetMember(nullptr, nullptr, -1);
    return r;
}

sslRESULT RUN::Call(intptr_t operand)
{
    sslRESULT r;
    int n = static_cast<int>(operand & sslCALL_COUNT_MASK);
    const bool byName = (operand & sslCALL_BY_NAME) != 0;
    const int calleeIndex = m_stack.Count() - n - 1;
    if (calleeIndex < 0)
        return r.SetCode(sslST_RUN_ERROR, "stack underflow in '$%s.%s'", SelfName(), FuncName());

    if (m_stack.At(calleeIndex).GetKind() == SE_SUBELEMENT) {
        // A method of a plain value.
        dsVECTOR<dsDATA> arguments;
        arguments.Resize(n);
        for (int i = n - 1; i >= 0; --i) {
            r = PopValue(arguments[i]);
            if (!r.IsOk())
                return r;
        }
        sslSTACK_ENTRY& callee = m_stack.At(m_stack.Count() - 1);
        dsDATA& value = callee.Value();
        const dsSTRID method = callee.GetName();
        dsDATA out;
        if (value.IsEmpty() || !value.GetType()->CallFunction(method, value.Word(), arguments.Data(), n, &out)) {
            dsSTRING text;
            if (!value.IsEmpty())
                value.GetType()->ToText(text, value.Word());
            return r.SetCode(sslST_RUN_ERROR, "$%s.%s(): Failed to call function '%s' for dsDATA object '%s':'%s'",
                             SelfName(), FuncName(), method.GetStr(), sslTypeName(value), text.CStr());
        }
        m_stack.Pop();
        m_stack.PushNew().SetValue(static_cast<dsDATA&&>(out));
        return r;
    }

    {
        // A script function or a native of a live object: called straight
        // away. The callee entry, below the arguments, holds the object (or
        // the run does) until the call is over. A native takes its arguments
        // from the stack where they lie, without the member's counted copies
        // or the object's own call checks (a live object passes them all).
        const sslSTACK_ENTRY& callee = m_stack.At(calleeIndex);
        sslOBJECT* object = callee.GetKind() == SE_MEMBER ? callee.Object().Get() : nullptr;
        const int index = object ? callee.GetIndex() : -1;
        const sslMEMBER* m = index >= 0 && !byName && callee.Class().Get() && object->GetClass()
                                 ? object->GetClass()->GetMember(index)
                                 : nullptr;
        if (m && (m->kind == MK_SSL_FUNC || m->kind == MK_CB_FUNC) && !(object->flags & (sslOBJ_INERT | sslOBJ_DEAD))) {
            dsDATA out;
            if (m->kind == MK_SSL_FUNC) {
                r = CallScript(*m->func, object, n, &out);
            } else {
                const sslOBJ_REF callerRef(m_self);
                r = ssl::CallNative(*m->cbFunc, object, n, nullptr, &out, &callerRef);
            }
            if (!r.IsOk())
                return r;
            // The callee entry (now the top) becomes the result.
            sslSTACK_ENTRY& top = m_stack.At(m_stack.Count() - 1);
            if (sslIsPlainWordType(out.GetType()))
                top.SetPlainValue(out.GetType(), out.PlainWord());
            else
                top.SetValue(static_cast<dsDATA&&>(out));
            return r;
        }
    }

    sslOBJ_REF object;
    sslCLASS_REF cls;
    int index = -1;
    r = m_stack.ToMember(m_stack.At(calleeIndex), object, cls, index);
    if (!r.IsOk())
        return r;
    const bool inert = object && (object->flags & sslOBJ_INERT);
    if (index < 0 || !object || !cls || inert) {
        // Nothing is called: the arguments and the callee make way for an
        // empty result, or the declared result type's default.
        for (int i = 0; i <= n; ++i)
            m_stack.Pop();
        dsDATA out;
        const sslFUNC_DESC* desc = inert && index >= 0 ? cls->GetFuncDesc(index) : nullptr;
        if (desc && IsTyped(desc->resultType))
            out.Reset(desc->resultType);
        m_stack.PushNew().SetValue(static_cast<dsDATA&&>(out));
        return r;
    }
    if (byName) {
        r = ReorderByName(cls.Get(), index, n, m_stack);
        if (!r.IsOk())
            return r;
        const sslFUNC_DESC* desc = cls->GetFuncDesc(index);
        n = desc ? desc->GetParamCount() : 0;
    }
    dsDATA out;
    const sslOBJ_REF callerRef(m_self);
    r = object->CallByIndex(index, n, nullptr, &out, &callerRef);
    if (!r.IsOk())
        return r;
    m_stack.Pop();
    m_stack.PushNew().SetValue(static_cast<dsDATA&&>(out));
    return r;
}

bool RUN::TakeArgument(sslSTACK_ENTRY& entry, const dsDATA_TYPE* type)
{
    // A scalar entry reads as the same value through every path of the
    // callee (argument references, fast paths, ReadValue), so it need not
    // be made a value entry first.
    switch (entry.GetKind()) {
    case SE_INT: return Fits(g_intType, type);
    case SE_BOOL: return Fits(g_boolType, type);
    case SE_FLOAT: return Fits(g_floatType, type);
    case SE_VALUE: return Fits(static_cast<const sslSTACK_ENTRY&>(entry).Value().GetType(), type);
    case SE_LOCAL_REF: {
        const sslLOCAL* local = m_stack.LocalAt(entry.GetIndex());
        if (!local)
            return false;
        const dsDATA_TYPE* held = local->value.GetType();
        if (!sslIsPlainWordType(held) || !Fits(held, type))
            return false;
        entry.SetPlainValue(held, local->value.PlainWord());
        return true;
    }
    case SE_STACK_REF: {
        const int index = entry.GetIndex();
        if (index < 0 || index >= m_stack.Count())
            return false;
        const sslSTACK_ENTRY& held = m_stack.At(index);
        SCALAR x;
        if (!ScalarOfHeld(held, x) || !Fits(x.Type(), type))
            return false;
        SetScalar(entry, x);
        return true;
    }
    case SE_MEMBER: {
        if (entry.GetSlotType() == sslSLOT_NONE)
            return false;
        const dsDATA* stored = entry.ObjectPointer()->GetValue(entry.GetSlot());
        SCALAR x;
        if (!stored || !ScalarOfSlot(*stored, entry.GetSlotType(), x) || !Fits(x.Type(), type))
            return false;
        SetScalar(entry, x);
        return true;
    }
    default: return false;
    }
}

// A script function of a live object, called by position on this run's
// stack: the callee runs on a direct frame over the arguments where they
// lie, brought to their parameters as the general call brings them (those
// that need nothing of it taken as they are), with no stack mark of the
// general call and no lookup beyond the member entry and the call site's
// cache. Everything else (calls by name, natives, events, inert or dead
// objects, another run time's stack, the depth limit) goes the general way.
DIRECT RUN::EnterDirect(sslDECODED_STEP& step, intptr_t operand, RUN*& callee, sslRESULT& r)
{
    if ((operand & sslCALL_BY_NAME) || !gDirectCalls)
        return DIRECT_NO;
    const int n = static_cast<int>(operand & sslCALL_COUNT_MASK);
    const int base = m_stack.Count() - n;
    if (base < 1)
        return DIRECT_NO;
    const sslSTACK_ENTRY& entry = m_stack.At(base - 1);
    if (entry.GetKind() != SE_MEMBER)
        return DIRECT_NO;
    sslOBJECT* object = entry.ObjectPointer();
    if (!object || !entry.ClassPointer() || (object->flags & (sslOBJ_INERT | sslOBJ_DEAD)))
        return DIRECT_NO;
    const sslCLASS* cls = object->GetClass();
    if (!cls)
        return DIRECT_NO;
    sslFUNC* resolved = static_cast<sslFUNC*>(step.cache);
    if (cls->serial != step.serial || entry.GetIndex() != step.b) {
        const sslMEMBER* m = cls->GetMember(entry.GetIndex());
        if (!m || m->kind != MK_SSL_FUNC || !m->func->desc)
            return DIRECT_NO;
        resolved = m->func;
        step.serial = cls->serial;
        step.b = entry.GetIndex();
        step.cache = resolved;
    }
    if (g_callDepth >= kMaxCallDepth)
        return DIRECT_NO;
    // Self's stack is this run's (every run is made on its self's stack).
    if (object != m_self && &StackOf(object) != &m_stack)
        return DIRECT_NO;
    const sslFUNC_DESC& desc = *resolved->desc;

    const sslSTACK_MARK mark{base, m_stack.LocalCount(), m_stack.IteratorCount(), m_stack.ArgNameCount()};
    if (desc.GetParamCount() == n) {
        for (int i = 0; i < n; ++i) {
            sslSTACK_ENTRY& argument = m_stack.At(base + i);
            if (!TakeArgument(argument, desc.GetParam(i).type)) {
                r = PrepareArgument(desc, object, i, argument, m_stack);
                if (!r.IsOk()) {
                    m_stack.Restore(mark);
                    return DIRECT_FAILED;
                }
            }
        }
    } else {
        r = PrepareStackArguments(desc, object, n, m_stack);
        if (!r.IsOk()) {
            m_stack.Restore(mark);
            return DIRECT_FAILED;
        }
    }
    callee = new (gFrames[g_callDepth]) RUN(*resolved, object, m_stack, this, base, -1, base);
    ++g_callDepth;
    return DIRECT_ENTERED;
}

sslRESULT RUN::LeaveDirect(bool failed)
{
    sslRESULT r;
    // The result slot is destroyed by hand: a plain word moved to the callee
    // entry leaves nothing to destroy.
    dsDATA& out = *m_result;
    if (failed) {
        m_stack.RestoreAfterCall(m_argBase, m_localsBase, m_iteratorsBase, m_namesBase);
        out.~dsDATA();
        return r;
    }
    const dsDATA_TYPE* type = m_function.desc->resultType;
    if (IsTyped(type) && !out.IsEmpty() && out.GetType() != type)
        r = ConvertResult(m_function, m_self, &out);
    m_stack.RestoreAfterCall(m_argBase, m_localsBase, m_iteratorsBase, m_namesBase);
    if (m_intoLocal >= 0 && r.IsOk()) {
        // The assignment after the call reads the local's entry below the
        // result.
        m_stack.PopTop();
        m_stack.PushLocalRef(m_caller->m_localsBase + m_intoLocal);
        m_stack.PushInt(0);
    }
    // The callee entry (now the top) becomes the result.
    sslSTACK_ENTRY& top = m_stack.At(m_stack.Count() - 1);
    if (r.IsOk() && sslIsPlainWordType(out.GetType())) {
        top.SetPlainValue(out.GetType(), out.PlainWord());
        return r;
    }
    if (r.IsOk())
        top.SetValue(static_cast<dsDATA&&>(out));
    out.~dsDATA();
    return r;
}

// The group of a delayed-call instruction off the top: SE_BOOL for none
// (the null id), else a value read as a string and interned.
sslRESULT RUN::PopGroup(dsSTRID& group)
{
    sslRESULT r;
    group = dsSTRID();
    if (m_stack.Top().GetKind() != SE_BOOL) {
        dsDATA value;
        r = m_stack.ReadValue(m_stack.Top(), value);
        if (!r.IsOk())
            return r;
        dsSTRING text;
        if (value.IsEmpty() || !value.GetString(text, dsCONV_EXPLICIT))
            return r.SetCode(sslST_RUN_ERROR,
                             "must use CONST name or string expression as delayed function group in '$%s.%s'",
                             SelfName(), FuncName());
        group = dsSTRID(text);
    }
    m_stack.Pop();
    return r;
}

// Stack: callee, n arguments, delay, group (top). Schedules the call with
// the run time; the callee entry stays for the statement to pop.
sslRESULT RUN::CallDelayed(intptr_t operand)
{
    sslRESULT r;
    int n = static_cast<int>(operand & sslCALL_COUNT_MASK);
    const bool byName = (operand & sslCALL_BY_NAME) != 0;
    const int calleeIndex = m_stack.Count() - n - 3;
    if (calleeIndex < 0)
        return r.SetCode(sslST_RUN_ERROR, "stack underflow in '$%s.%s'", SelfName(), FuncName());
    sslOBJ_REF object;
    sslCLASS_REF cls;
    int index = -1;
    r = m_stack.ToMember(m_stack.At(calleeIndex), object, cls, index);
    if (!r.IsOk())
        return r;
    if (index < 0 || !object || !cls || (object->flags & sslOBJ_INERT)) {
        for (int i = 0; i < n + 2; ++i)
            m_stack.Pop();
        return r;
    }
    dsSTRID group;
    r = PopGroup(group);
    if (!r.IsOk())
        return r;
    float delay = 0.0f;
    r = m_stack.ToFloat(m_stack.Top(), delay);
    if (!r.IsOk())
        return r;
    m_lastDelay = delay;
    m_stack.Pop();
    if (byName) {
        // A failure leaves the arguments as they are: the call is scheduled
        // with whatever lies above the callee.
        ReorderByName(cls.Get(), index, n, m_stack);
        n = m_stack.Count() - calleeIndex - 1;
    }
    return System()->ScheduleDelayed(object, index, sslOBJ_REF(m_self), delay, n, m_stack, group);
}

// Stack: action, target, group (top). Controls the matching delayed calls.
sslRESULT RUN::KillDelayed()
{
    sslRESULT r;
    if (m_stack.Count() < 3)
        return r.SetCode(sslST_RUN_ERROR, "stack underflow in '$%s.%s'", SelfName(), FuncName());
    dsSTRID group;
    r = PopGroup(group);
    if (!r.IsOk())
        return r;
    sslOBJ_REF target;
    bool skip = false;
    if (m_stack.Top().GetKind() != SE_BOOL) {
        sslCLASS_REF cls;
        r = m_stack.ToObjectRef(m_stack.Top(), target, cls);
        if (!r.IsOk())
            return r;
        skip = target.IsNull();
    }
    m_stack.Pop();
    int action = 0;
    r = m_stack.ToInt(m_stack.Top(), action);
    if (!r.IsOk())
        return r;
    m_stack.Pop();
    if (!skip)
        System()->ControlDelayed(action, group, target);
    return r;
}

sslRESULT RUN::ConstName()
{
    sslRESULT r;
    const sslSTACK_ENTRY& top = m_stack.Top();
    if (top.GetKind() != SE_MEMBER)
        return r.SetCode(sslST_RUN_ERROR, "expected use CONST name or string expression in '$%s.%s'", SelfName(),
                         FuncName());
    if (top.GetIndex() < 0)
        return r.SetCode(sslST_RUN_ERROR, "can't convert suppressed reference to CONST name in '$%s.%s'", SelfName(),
                         FuncName());
    if (top.Object().IsNull())
        return r.SetCode(sslST_RUN_ERROR, "can't convert null ref to CONST name in '$%s.%s'", SelfName(), FuncName());
    const sslCLASS* cls = top.Class().Get();
    if (!cls || !cls->IsConst(top.GetIndex()))
        return r.SetCode(sslST_RUN_ERROR, "expected use CONST name or string expression in '$%s.%s'", SelfName(),
                         FuncName());
    const dsSTRID name = cls->GetMemberName(top.GetIndex());
    m_stack.At(m_stack.Count() - 1).SetValue(dsDATA::FromString(dsStrIdToString(name)));
    return r;
}

}   // namespace

// --- calls ------------------------------------------------------------------------------

void SetDirectCalls(bool on) { gDirectCalls = on; }

sslRESULT Run(sslFUNC& function, sslOBJECT* self, sslSTACK& stack, int argumentBase, dsDATA* result)
{
    RUN run(function, self, stack, argumentBase, result);
    return run.Execute();
}

sslRESULT PrepareStackArguments(const sslFUNC_DESC& desc, sslOBJECT* self, int count, sslSTACK& stack)
{
    sslRESULT r;
    const int paramCount = desc.GetParamCount();
    if (count > stack.Count())
        return r.SetCode(sslST_RUN_ERROR, "stack underflow calling '$%s.%s'", self ? self->GetName() : "",
                         desc.name.GetStr());
    for (; count < paramCount; ++count)
        stack.PushNew().SetValue(desc.GetParam(count).defaultValue);
    for (; count > paramCount; --count)
        stack.Pop();
    const int base = stack.Count() - count;
    for (int i = 0; i < count; ++i) {
        r = PrepareArgument(desc, self, i, stack.At(base + i), stack);
        if (!r.IsOk())
            return r;
    }
    return r;
}

sslRESULT PrepareArgument(const sslFUNC_DESC& desc, const sslOBJECT* self, int i, sslSTACK_ENTRY& entry,
                          const sslSTACK& stack)
{
    sslRESULT r;
    if (entry.GetKind() != SE_VALUE) {
        r = stack.Materialize(entry);
        if (!r.IsOk())
            return r;
    }
    const dsDATA_TYPE* type = desc.GetParam(i).type;
    const dsDATA& value = static_cast<const sslSTACK_ENTRY&>(entry).Value();
    if (!type || value.GetType() == type)
        return r;
    dsDATA converted(value);
    if (!sslConvertArgument(converted, type, dsCONV_CALL))
        return r.SetCode(sslST_RUN_ERROR, "invalid '$%s.%s' parameter %i type (got <%s>, want <%s>)",
                         self ? self->GetName() : "", desc.name.GetStr(), i + 1,
                         value.IsEmpty() ? "" : value.GetType()->GetTypeName(), type->GetTypeName());
    // Through SetValue: the converted value may need its type to go.
    entry.SetValue(static_cast<dsDATA&&>(converted));
    return r;
}

sslRESULT CallScriptFunction(sslFUNC& function, sslOBJECT* self, int count, dsDATA* result)
{
    // The call may drop the last outside reference to self.
    const sslOBJ_REF keep(self);
    return CallScript(function, self, count, result);
}

// A call's result converted to the function's declared result type; the
// status of a result that does not convert.
sslRESULT ConvertResult(const sslFUNC& function, const sslOBJECT* self, dsDATA* result)
{
    sslRESULT r;
    const dsDATA_TYPE* type = function.desc ? function.desc->resultType : nullptr;
    if (result && IsTyped(type) && !result->IsEmpty() && result->GetType() != type) {
        const char* from = result->GetType()->GetTypeName();
        if (!result->ConvertTo(type, dsCONV_CALL))
            r.SetCode(sslST_RUN_ERROR, "$%s.%s(): can't convert function return value from type <%s> to type <%s>",
                      self ? self->GetName() : "", function.GetName().GetStr(), from, type->GetTypeName());
    }
    return r;
}

sslRESULT CallScript(sslFUNC& function, sslOBJECT* self, int count, dsDATA* result)
{
    sslRESULT r;
    sslSTACK& stack = StackOf(self);
    if (count < 0 || count > stack.Count())
        return r.SetCode(sslST_RUN_ERROR, "stack underflow calling '$%s.%s'", self ? self->GetName() : "",
                         function.GetName().GetStr());
    sslSTACK_MARK mark = stack.Mark();
    mark.entries -= count;
    if (g_callDepth >= kMaxCallDepth) {
        stack.Restore(mark);
        return r.SetCode(sslST_RUN_ERROR, "$%s.%s(): script calls nested too deep", self ? self->GetName() : "",
                         function.GetName().GetStr());
    }
    const DEPTH_GUARD depth;
    if (function.desc) {
        r = PrepareStackArguments(*function.desc, self, count, stack);
    } else {
        stack.Restore(mark);
    }
    if (r.IsOk())
        r = Run(function, self, stack, mark.entries, result);
    if (r.IsOk())
        r = ConvertResult(function, self, result);
    stack.Restore(mark);
    return r;
}

sslRESULT CallFunctionRecord(sslOBJECT* self, sslFUNC* function)
{
    if (!function || !self || (self->flags & sslOBJ_DEAD))
        return sslRESULT();
    dsDATA result;
    return CallScriptFunction(*function, self, 0, &result);
}

sslRESULT CallHandler(sslEVENT_HANDLER& handler, sslOBJECT* self, int count, const dsDATA* values)
{
    sslRESULT r;
    if (handler.OwnsDesc())
        return r.SetCode(sslST_PASS_ON, nullptr);
    const sslFUNC_DESC* desc = handler.desc;
    const int paramCount = desc ? desc->GetParamCount() : 0;
    if (!values || count < 0)
        count = 0;
    const char* eventName = handler.GetName().GetStr();
    auto filter = [&handler](int i) -> const dsDATA* {
        return i < handler.constants.Count() && !handler.constants[i].IsEmpty() ? &handler.constants[i] : nullptr;
    };
    const int given = count < paramCount ? count : paramCount;
    for (int i = 0; i < given; ++i) {
        const dsDATA* wanted = filter(i);
        if (!wanted)
            continue;
        dsDATA value(values[i]);
        if (value.GetType() != wanted->GetType() && !sslConvertArgument(value, wanted->GetType(), dsCONV_CALL))
            return r.SetCode(sslST_RUN_ERROR, "invalid event '$%s.%s' parameter %i type (got <%s>, expect <%s>)",
                             self->GetName(), eventName, i + 1, sslTypeName(values[i]),
                             wanted->GetType()->GetTypeName());
        if (value.Compare(*wanted) != 0)
            return r.SetCode(sslST_PASS_ON, nullptr);
    }
    for (int i = given; i < paramCount; ++i) {
        const dsDATA* wanted = filter(i);
        if (wanted && desc->GetParam(i).defaultValue.Compare(*wanted) != 0)
            return r.SetCode(sslST_PASS_ON, nullptr);
    }

    sslSTACK& stack = StackOf(self);
    if (g_callDepth >= kMaxCallDepth)
        return r.SetCode(sslST_RUN_ERROR, "$%s.%s(): script calls nested too deep", self->GetName(), eventName);
    const DEPTH_GUARD depth;
    const sslOBJ_REF keep(self);
    const sslSTACK_MARK mark = stack.Mark();
    for (int i = 0; i < given; ++i) {
        const dsDATA* wanted = filter(i);
        dsDATA value(wanted ? *wanted : values[i]);
        const dsDATA_TYPE* type = desc->GetParam(i).type;
        if (type && value.GetType() != type && !sslConvertArgument(value, type, dsCONV_CALL)) {
            stack.Restore(mark);
            return r.SetCode(sslST_RUN_ERROR, "invalid event '$%s.%s' parameter %i type (got <%s>, expect <%s>)",
                             self->GetName(), eventName, i + 1, sslTypeName(values[i]), type->GetTypeName());
        }
        stack.PushNew().SetValue(static_cast<dsDATA&&>(value));
    }
    for (int i = given; i < paramCount; ++i)
        stack.PushNew().SetValue(desc->GetParam(i).defaultValue);
    dsDATA result;
    r = Run(handler, self, stack, mark.entries, &result);
    stack.Restore(mark);
    if ((result.GetType() == &dsGetIntType() && result.AsInt() != 0) ||
        (result.GetType() == &dsGetBoolType() && result.AsBool()))
        return sslRESULT().SetCode(sslST_HANDLED, nullptr);
    return r;
}

sslRESULT CallHandlerWithParams(sslEVENT_HANDLER& handler, sslOBJECT* self, const dsVECTOR_PARAM_LIST& params)
{
    sslRESULT r;
    const sslFUNC_DESC* desc = handler.desc;
    const int paramCount = desc ? desc->GetParamCount() : 0;
    dsVECTOR<dsDATA> values;
    values.Resize(paramCount);
    for (int i = 0; i < paramCount; ++i) {
        const sslPARAM_DESC& param = desc->GetParam(i);
        const dsPARAM* entry = params.FindEntry(param.name);
        if (!entry)
            return r.SetCode(sslST_RUN_ERROR,
                             "cannot find parameter '%s' in paramList when calling event handler for object '%s'",
                             param.name.GetStr(), self->GetName());
        values[i] = entry->value;
        if (param.type && values[i].GetType() != param.type &&
            !sslConvertArgument(values[i], param.type, dsCONV_EXPLICIT))
            return r.SetCode(sslST_RUN_ERROR,
                             "cannot convert parameter '%s'm which is '%s' to type '%s' when calling event handler "
                             "for object '%s'",
                             param.name.GetStr(), sslTypeName(entry->value), param.type->GetTypeName(),
                             self->GetName());
    }
    return CallHandler(handler, self, paramCount, values.Data());
}

sslRESULT ReorderByName(const sslCLASS* cls, int index, int count, sslSTACK& stack)
{
    sslRESULT r;
    const sslFUNC_DESC* desc = cls ? cls->GetFuncDesc(index) : nullptr;
    if (!desc)
        return r.SetCode(sslST_RUN_ERROR, "'%s' is not a function", cls ? cls->GetMemberName(index).GetStr() : "");
    if (count < 0 || count > stack.Count() || count > stack.ArgNameCount())
        return r.SetCode(sslST_RUN_ERROR, "'%s': arguments and their names do not match", desc->name.GetStr());
    dsVECTOR<dsDATA> values;
    values.Resize(count);
    const int base = stack.Count() - count;
    for (int i = 0; i < count; ++i) {
        r = stack.ReadValue(stack.At(base + i), values[i]);
        if (!r.IsOk())
            return r;
    }
    for (int i = 0; i < count; ++i)
        stack.Pop();
    const int firstName = stack.ArgNameCount() - count;
    dsVECTOR<uint8_t> used;
    used.Resize(count, 0);
    for (int p = 0; p < desc->GetParamCount(); ++p) {
        const sslPARAM_DESC& param = desc->GetParam(p);
        int match = -1;
        for (int j = 0; j < count; ++j) {
            if (!used[j] && stack.ArgName(firstName + j) == param.name) {
                match = j;
                break;
            }
        }
        if (match >= 0) {
            used[match] = 1;
            stack.PushNew().SetValue(values[match]);
        } else {
            stack.PushNew().SetValue(param.defaultValue);
        }
    }
    for (int j = 0; j < count; ++j) {
        if (!used[j])
            return r.SetCode(sslST_RUN_ERROR, "unknown '%s' parameter '%s'", desc->name.GetStr(),
                             stack.ArgName(firstName + j).GetStr());
    }
    stack.DropArgNames(count);
    return r;
}

}   // namespace ssl

#undef SSL_FORCE_INLINE
