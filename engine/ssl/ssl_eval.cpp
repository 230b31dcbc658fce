#include "ssl/ssl_eval.h"

#include "ds/ds_optable.h"
#include "ds/ds_param_list.h"
#include "ds/ds_types_scalar.h"
#include "ds/ds_types_string.h"
#include "ssl/ssl_class.h"
#include "ssl/ssl_func.h"
#include "ssl/ssl_object.h"
#include "ssl/ssl_opcode.h"
#include "ssl/ssl_stack.h"
#include "ssl/ssl_system.h"

namespace ssl {

namespace {

int g_callDepth = 0;

// Counts one nested script call for as long as it lives.
class DEPTH_GUARD {
public:
    DEPTH_GUARD() { ++g_callDepth; }
    ~DEPTH_GUARD() { --g_callDepth; }
    DEPTH_GUARD(const DEPTH_GUARD&) = delete;
    DEPTH_GUARD& operator=(const DEPTH_GUARD&) = delete;
};

bool IsTyped(const dsDATA_TYPE* type) { return type && type != &dsGetNullType(); }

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

// One run of one compiled function.
class RUN {
public:
    RUN(sslFUNC& runFunction, sslOBJECT* runSelf, sslSTACK& runStack, int argumentBase, dsDATA* resultSlot)
        : f(runFunction), self(runSelf), stack(runStack), argBase(argumentBase),
          localsBase(runStack.LocalCount()), system(SystemOf(runFunction, runSelf)),
          global(system->GetGlobalObject()), result(resultSlot)
    {
    }

    sslRESULT Execute();

private:
    const char* SelfName() const { return self ? self->GetName() : ""; }
    const char* FuncName() const { return f.GetName().GetStr(); }
    sslCLASS* SelfClass() const { return self ? self->GetClass() : nullptr; }
    void Defer(const sslRESULT& r)
    {
        if (deferred.IsOk()) {
            deferred = r;
            deferredPc = pc;
        }
    }
    // The top entry's value, then the entry popped.
    sslRESULT PopValue(dsDATA& out)
    {
        const sslRESULT r = stack.ReadValue(stack.Top(), out);
        if (r.IsOk())
            stack.Pop();
        return r;
    }

    sslRESULT Step(const sslINSTRUCTION& instruction);
    sslRESULT PushIdent(dsSTRID name);
    sslRESULT SubRef(dsSTRID name);
    sslRESULT Call(intptr_t operand);
    sslRESULT CallDelayed(intptr_t operand);
    sslRESULT KillDelayed();
    sslRESULT PopGroup(dsSTRID& group);
    sslRESULT ConstName();

    sslFUNC& f;
    sslOBJECT* self;
    sslSTACK& stack;
    int argBase;
    int localsBase;
    sslSystem* system;
    sslOBJ_REF global;
    dsDATA* result;
    int pc = 0;
    bool stop = false;
    float lastDelay = 0.0f;
    sslRESULT deferred;
    int deferredPc = 0;
};

sslRESULT RUN::Execute()
{
    while (pc >= 0 && pc < f.code.Count() && !stop) {
        const sslINSTRUCTION instruction = f.code[pc];
        const sslRESULT r = Step(instruction);
        if (!r.IsOk())
            return sslRunFailedAt(f, pc, r);
        ++pc;
    }
    return sslRunFailedAt(f, deferredPc, deferred);
}

sslRESULT RUN::Step(const sslINSTRUCTION& in)
{
    sslRESULT r;
    const intptr_t operand = in.operand;
    switch (in.opcode) {
    case OP_PUSH_NULL: {
        dsDATA value;
        value.Reset(&dsGetNullType());
        stack.PushNew().SetValue(static_cast<dsDATA&&>(value));
        return r;
    }
    case OP_PUSH_INT:
        stack.PushNew().SetInt(static_cast<int>(operand));
        return r;
    case OP_PUSH_BOOL:
        stack.PushNew().SetBool(operand != 0);
        return r;
    case OP_PUSH_FLOAT:
        stack.PushNew().SetFloat(sslUnpackFloat(operand));
        return r;
    case OP_PUSH_STRID:
        stack.PushNew().SetStrId(sslUnpackStrId(operand));
        return r;
    case OP_PUSH_CONST:
        stack.PushNew().SetConstRef(&f.constants, static_cast<int>(operand));
        return r;
    case OP_PUSH_ARG:
        stack.PushNew().SetStackRef(&stack, argBase + static_cast<int>(operand));
        return r;
    case OP_PUSH_LOCAL:
        stack.PushNew().SetLocalRef(&stack, localsBase + static_cast<int>(operand));
        return r;
    case OP_DUP: {
        const intptr_t index = stack.Count() - operand - 1;
        if (index < 0 || index >= stack.Count())
            return r.SetCode(7, "stack underflow in '$%s.%s'", SelfName(), FuncName());
        stack.Push(stack.At(static_cast<int>(index)));
        return r;
    }
    case OP_PUSH_PARENT:
        if (!f.owner)
            return r.SetCode(7, "can't use 'parent' in standalone funcs");
        if (!f.owner->base)
            return r.SetCode(7, "can't get parent of the top-level class");
        stack.PushNew().SetObject(self, f.owner->base.Get());
        return r;
    case OP_PUSH_SELF:
        stack.PushNew().SetObject(self, operand == 1 && f.owner ? f.owner : SelfClass());
        return r;
    case OP_PUSH_LAST_DELAY:
        stack.PushNew().SetFloat(lastDelay);
        return r;
    case OP_POP:
        stack.Pop();
        return r;
    case OP_PUSH_NAMED_OBJECT: {
        const int index = static_cast<int>(operand);
        const dsSTRING name = index >= 0 && index < f.constants.Count() ? f.constants[index].ToString() : dsSTRING();
        sslSystem* objects = SelfClass() && SelfClass()->system ? SelfClass()->system : system;
        const sslOBJ_REF found = objects->FindObject(name);
        if (found.IsNull()) {
            sslRESULT e;
            Defer(e.SetCode(7, "unknown object '$%s' accessed from function '$%s.%s'", name.CStr(), SelfName(),
                            FuncName()));
            stack.PushNew().SetObject(nullptr, nullptr);
        } else {
            stack.PushNew().SetObject(found.Get(), found.Get()->GetClass());
        }
        return r;
    }
    case OP_PUSH_IDENT:
        return PushIdent(sslUnpackStrId(operand));
    case OP_IDENT_CACHE_CLASS:
    case OP_IDENT_CACHE_INDEX:
        return r;
    case OP_SUBREF:
        return SubRef(sslUnpackStrId(operand));
    case OP_SUBREF_DYN: {
        dsDATA value;
        r = stack.ReadValue(stack.Top(), value);
        if (!r.IsOk())
            return r;
        dsSTRING text;
        if (value.IsEmpty() || !value.GetString(text, dsCONV_EXPRESSION))
            return r.SetCode(1, "subref expression not a string");
        stack.Pop();
        return SubRef(dsSTRID(text, true));
    }
    case OP_CALL:
        return Call(operand);
    case OP_CALL_DELAYED:
        return CallDelayed(operand);
    case OP_KILL_DELAYED:
        return KillDelayed();
    case OP_RETURN_VALUE:
        if (result) {
            r = stack.ReadValue(stack.Top(), *result);
            if (!r.IsOk())
                return r;
        }
        stack.Pop();
        stop = true;
        return r;
    case OP_RETURN:
        if (result)
            result->Reset(&dsGetNullType());
        stop = true;
        return r;
    case OP_JUMP_IF_FALSE:
    case OP_JUMP_IF_TRUE:
    case OP_JUMP_IF_FALSE_KEEP:
    case OP_JUMP_IF_TRUE_KEEP: {
        bool value = false;
        r = stack.ToBool(stack.Top(), value);
        if (!r.IsOk())
            return r;
        if (in.opcode == OP_JUMP_IF_FALSE || in.opcode == OP_JUMP_IF_TRUE)
            stack.Pop();
        const bool onTrue = in.opcode == OP_JUMP_IF_TRUE || in.opcode == OP_JUMP_IF_TRUE_KEEP;
        if (value == onTrue)
            pc = static_cast<int>(operand) - 1;
        return r;
    }
    case OP_JUMP:
        pc = static_cast<int>(operand) - 1;
        return r;
    case OP_UNARY: {
        dsDATA value;
        r = stack.ReadValue(stack.Top(), value);
        if (!r.IsOk())
            return r;
        dsDATA out;
        if (value.IsEmpty() || value.GetType()->UnaryOp(static_cast<int>(operand), value.Word(), &out) != 1)
            return r.SetCode(7, "can't perform '%s' operation on value of type <%s> in '$%s.%s'",
                             sslGetUnaryOpName(static_cast<int>(operand)), sslTypeName(value), SelfName(),
                             FuncName());
        stack.At(stack.Count() - 1).SetValue(static_cast<dsDATA&&>(out));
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
            return r.SetCode(7, "string too long in '$%s.%s'", SelfName(), FuncName());
        if (applied != 1)
            return r.SetCode(1, "can't perform math operation '%s' '%s' '%s' in '$%s.%s'",
                             sslGetBinaryOpName(static_cast<int>(operand)), sslTypeName(left), sslTypeName(right),
                             SelfName(), FuncName());
        stack.PushNew().SetValue(static_cast<dsDATA&&>(out));
        return r;
    }
    case OP_CONVERT: {
        const dsDATA_TYPE* type = operand >= 0 && operand < f.types.Count() ? f.types[static_cast<int>(operand)] : nullptr;
        dsDATA value;
        r = stack.ReadValue(stack.Top(), value);
        if (!r.IsOk())
            return r;
        dsDATA converted(value);
        if (!type || value.IsEmpty() || !converted.ConvertTo(type, dsCONV_EXPLICIT))
            return r.SetCode(7, "can't convert from type '%s' to '%s' in '$%s.%s'", sslTypeName(value),
                             type ? type->GetTypeName() : "null", SelfName(), FuncName());
        stack.At(stack.Count() - 1).SetValue(static_cast<dsDATA&&>(converted));
        return r;
    }
    case OP_FOREACH_BEGIN: {
        const dsSTRID name = sslUnpackStrId(operand);
        const sslCLASS_REF cls = system->FindClass(name);
        stack.PushIterator(cls);
        stack.PushNew().SetBool(!cls.IsNull());
        if (cls.IsNull()) {
            sslRESULT e;
            Defer(e.SetCode(7, "unknown class in foreach <%s> in '$%s.%s'", name.GetStr(), SelfName(), FuncName()));
        }
        return r;
    }
    case OP_FOREACH_END:
        stack.PopIterator();
        return r;
    case OP_FOREACH_NEXT: {
        if (stack.IteratorCount() == 0)
            return r.SetCode(7, "foreach without iterator in '$%s.%s'", SelfName(), FuncName());
        sslITERATOR& it = stack.TopIterator();
        // An iterator of an unknown class finds nothing.
        const sslOBJ_REF found = it.cls ? system->NextObject(it.position, it.cls) : sslOBJ_REF();
        stack.SetLocal(localsBase + static_cast<int>(operand), found.ToData());
        stack.PushNew().SetBool(!found.IsNull());
        return r;
    }
    case OP_DECLARE_LOCAL: {
        int typeIndex = -1;
        stack.ToInt(stack.Top(), typeIndex);
        stack.Pop();
        const dsDATA_TYPE* type = typeIndex >= 0 && typeIndex < f.types.Count() ? f.types[typeIndex] : nullptr;
        if (operand >= 0 && operand < sslIDENT_INDEX_MASK)
            stack.DeclareLocal(localsBase + static_cast<int>(operand), type);
        return r;
    }
    case OP_ASSIGN: {
        dsDATA value;
        r = PopValue(value);
        if (!r.IsOk())
            return r;
        if (stack.Count() == 0)
            return r.SetCode(1, "trying to assign data to r_value");
        r = stack.Assign(stack.At(stack.Count() - 1), value);
        if (!r.IsOk())
            return r;
        stack.Pop();
        return r;
    }
    case OP_ARG_NAME:
        stack.PushArgName(sslUnpackStrId(operand));
        return r;
    case OP_CONST_NAME:
        return ConstName();
    default:
        return r;
    }
}

sslRESULT RUN::PushIdent(dsSTRID name)
{
    sslRESULT r;
    if (pc + 2 >= f.code.Count())
        return r.SetCode(7, "$%s.%s(): identifier '%s' has no cache", SelfName(), FuncName(), name.GetStr());
    sslINSTRUCTION& cacheClass = f.code[pc + 1];
    sslINSTRUCTION& cacheIndex = f.code[pc + 2];
    pc += 2;
    sslCLASS* cls = SelfClass();
    if (cacheClass.operand == sslPackPointer(cls) && cls) {
        const int32_t cached = static_cast<int32_t>(cacheIndex.operand);
        if (cached == -1)
            return r.SetCode(7, "$%s.%s(): identifier '%s' is not found", SelfName(), FuncName(), name.GetStr());
        const int index = cached & sslIDENT_INDEX_MASK;
        if (cached & sslIDENT_IN_GLOBAL) {
            sslOBJECT* g = global.Get();
            stack.PushNew().SetMember(g, g ? g->GetClass() : nullptr, index);
        } else if (cached & sslIDENT_IN_SCOPE) {
            sslOBJECT* scope = f.scope.Get();
            stack.PushNew().SetMember(scope, scope ? scope->GetClass() : nullptr, index);
        } else {
            stack.PushNew().SetMember(self, cls, index);
        }
        return r;
    }
    cacheClass.operand = sslPackPointer(cls);
    int index = cls ? cls->FindMember(name) : -1;
    if (index >= 0) {
        stack.PushNew().SetMember(self, cls, index);
        cacheIndex.operand = index;
        return r;
    }
    if (sslOBJECT* scope = f.scope.Get()) {
        index = scope->GetClass() ? scope->GetClass()->FindMember(name) : -1;
        if (index >= 0) {
            stack.PushNew().SetMember(scope, scope->GetClass(), index);
            cacheIndex.operand = index | sslIDENT_IN_SCOPE;
            return r;
        }
    }
    if (sslOBJECT* g = global.Get()) {
        index = g->GetClass() ? g->GetClass()->FindMember(name) : -1;
        if (index >= 0) {
            stack.PushNew().SetMember(g, g->GetClass(), index);
            cacheIndex.operand = static_cast<int32_t>(index | sslIDENT_IN_GLOBAL);
            return r;
        }
    }
    cacheIndex.operand = -1;
    return r.SetCode(7, "$%s.%s(): identifier '%s' is not found", SelfName(), FuncName(), name.GetStr());
}

sslRESULT RUN::SubRef(dsSTRID name)
{
    sslRESULT r;
    dsDATA value;
    r = stack.ReadValue(stack.Top(), value);
    if (!r.IsOk())
        return r;
    const dsDATA_TYPE* type = value.GetType();
    if (type && type != &dsGetSslObjectType() && type != &dsGetNullType() &&
        (type->HasProperty(name) || type->HasFunction(name))) {
        stack.Pop();
        stack.PushNew().SetSubElement(value, name);
        return r;
    }
    sslOBJ_REF object;
    sslCLASS_REF cls;
    r = stack.ToObjectRef(stack.Top(), object, cls);
    stack.Pop();
    if (!r.IsOk())
        return r;
    if (object && cls) {
        const int index = cls->FindMember(name);
        if (index < 0 && !(object->flags & sslOBJ_INERT))
            return r.SetCode(7, "$%s.%s(): identifier '%s' is not found", SelfName(), FuncName(), name.GetStr());
        stack.PushNew().SetMember(object.Get(), cls.Get(), index);
        return r;
    }
    sslRESULT e;
    Defer(e.SetCode(7, "$%s.%s(): trying to get subref '%s' of the NULL object", SelfName(), FuncName(),
                    name.GetStr()));
    stack.PushNew().SetMember(nullptr, nullptr, -1);
    return r;
}

sslRESULT RUN::Call(intptr_t operand)
{
    sslRESULT r;
    int n = static_cast<int>(operand & sslCALL_COUNT_MASK);
    const bool byName = (operand & sslCALL_BY_NAME) != 0;
    const int calleeIndex = stack.Count() - n - 1;
    if (calleeIndex < 0)
        return r.SetCode(7, "stack underflow in '$%s.%s'", SelfName(), FuncName());

    if (stack.At(calleeIndex).GetKind() == SE_SUBELEMENT) {
        // A method of a plain value.
        dsVECTOR<dsDATA> arguments;
        arguments.Resize(n);
        for (int i = n - 1; i >= 0; --i) {
            r = PopValue(arguments[i]);
            if (!r.IsOk())
                return r;
        }
        sslSTACK_ENTRY& callee = stack.At(stack.Count() - 1);
        dsDATA& value = callee.Value();
        const dsSTRID method = callee.GetName();
        dsDATA out;
        if (value.IsEmpty() ||
            !value.GetType()->CallFunction(method, value.Word(), arguments.Data(), n, &out)) {
            dsSTRING text;
            if (!value.IsEmpty())
                value.GetType()->ToText(text, value.Word());
            return r.SetCode(7, "$%s.%s(): Failed to call function '%s' for dsDATA object '%s':'%s'", SelfName(),
                             FuncName(), method.GetStr(), sslTypeName(value), text.CStr());
        }
        stack.Pop();
        stack.PushNew().SetValue(static_cast<dsDATA&&>(out));
        return r;
    }

    sslOBJ_REF object;
    sslCLASS_REF cls;
    int index = -1;
    r = stack.ToMember(stack.At(calleeIndex), object, cls, index);
    if (!r.IsOk())
        return r;
    const bool inert = object && (object->flags & sslOBJ_INERT);
    if (index < 0 || !object || !cls || inert) {
        // Nothing is called: the arguments and the callee make way for an
        // empty result, or the declared result type's default.
        for (int i = 0; i <= n; ++i)
            stack.Pop();
        dsDATA out;
        const sslFUNC_DESC* desc = inert && index >= 0 ? cls->GetFuncDesc(index) : nullptr;
        if (desc && IsTyped(desc->resultType))
            out.Reset(desc->resultType);
        stack.PushNew().SetValue(static_cast<dsDATA&&>(out));
        return r;
    }
    if (byName) {
        r = ReorderByName(cls.Get(), index, n, stack);
        if (!r.IsOk())
            return r;
        const sslFUNC_DESC* desc = cls->GetFuncDesc(index);
        n = desc ? desc->GetParamCount() : 0;
    }
    dsDATA out;
    const sslOBJ_REF caller(self);
    r = object->CallByIndex(index, n, nullptr, &out, &caller);
    if (!r.IsOk())
        return r;
    stack.Pop();
    stack.PushNew().SetValue(static_cast<dsDATA&&>(out));
    return r;
}

// The group of a delayed-call instruction off the top: SE_BOOL for none
// (the null id), else a value read as a string and interned.
sslRESULT RUN::PopGroup(dsSTRID& group)
{
    sslRESULT r;
    group = dsSTRID();
    if (stack.Top().GetKind() != SE_BOOL) {
        dsDATA value;
        r = stack.ReadValue(stack.Top(), value);
        if (!r.IsOk())
            return r;
        dsSTRING text;
        if (value.IsEmpty() || !value.GetString(text, dsCONV_EXPLICIT))
            return r.SetCode(7, "must use CONST name or string expression as delayed function group in '$%s.%s'",
                             SelfName(), FuncName());
        group = dsSTRID(text);
    }
    stack.Pop();
    return r;
}

// Stack: callee, n arguments, delay, group (top). Schedules the call with
// the run time; the callee entry stays for the statement to pop.
sslRESULT RUN::CallDelayed(intptr_t operand)
{
    sslRESULT r;
    int n = static_cast<int>(operand & sslCALL_COUNT_MASK);
    const bool byName = (operand & sslCALL_BY_NAME) != 0;
    const int calleeIndex = stack.Count() - n - 3;
    if (calleeIndex < 0)
        return r.SetCode(7, "stack underflow in '$%s.%s'", SelfName(), FuncName());
    sslOBJ_REF object;
    sslCLASS_REF cls;
    int index = -1;
    r = stack.ToMember(stack.At(calleeIndex), object, cls, index);
    if (!r.IsOk())
        return r;
    if (index < 0 || !object || !cls || (object->flags & sslOBJ_INERT)) {
        for (int i = 0; i < n + 2; ++i)
            stack.Pop();
        return r;
    }
    dsSTRID group;
    r = PopGroup(group);
    if (!r.IsOk())
        return r;
    float delay = 0.0f;
    r = stack.ToFloat(stack.Top(), delay);
    if (!r.IsOk())
        return r;
    lastDelay = delay;
    stack.Pop();
    if (byName) {
        // A failure leaves the arguments as they are: the call is scheduled
        // with whatever lies above the callee.
        ReorderByName(cls.Get(), index, n, stack);
        n = stack.Count() - calleeIndex - 1;
    }
    return system->ScheduleDelayed(object, index, sslOBJ_REF(self), delay, n, stack, group);
}

// Stack: action, target, group (top). Controls the matching delayed calls.
sslRESULT RUN::KillDelayed()
{
    sslRESULT r;
    if (stack.Count() < 3)
        return r.SetCode(7, "stack underflow in '$%s.%s'", SelfName(), FuncName());
    dsSTRID group;
    r = PopGroup(group);
    if (!r.IsOk())
        return r;
    sslOBJ_REF target;
    bool skip = false;
    if (stack.Top().GetKind() != SE_BOOL) {
        sslCLASS_REF cls;
        r = stack.ToObjectRef(stack.Top(), target, cls);
        if (!r.IsOk())
            return r;
        skip = target.IsNull();
    }
    stack.Pop();
    int action = 0;
    r = stack.ToInt(stack.Top(), action);
    if (!r.IsOk())
        return r;
    stack.Pop();
    if (!skip)
        system->ControlDelayed(action, group, target);
    return r;
}

sslRESULT RUN::ConstName()
{
    sslRESULT r;
    const sslSTACK_ENTRY& top = stack.Top();
    if (top.GetKind() != SE_MEMBER)
        return r.SetCode(7, "expected use CONST name or string expression in '$%s.%s'", SelfName(), FuncName());
    if (top.GetIndex() < 0)
        return r.SetCode(7, "can't convert suppressed reference to CONST name in '$%s.%s'", SelfName(), FuncName());
    if (top.Object().IsNull())
        return r.SetCode(7, "can't convert null ref to CONST name in '$%s.%s'", SelfName(), FuncName());
    const sslCLASS* cls = top.Class().Get();
    if (!cls || !cls->IsConst(top.GetIndex()))
        return r.SetCode(7, "expected use CONST name or string expression in '$%s.%s'", SelfName(), FuncName());
    const dsSTRID name = cls->GetMemberName(top.GetIndex());
    stack.At(stack.Count() - 1).SetValue(dsDATA::FromString(dsStrIdToString(name)));
    return r;
}

} // namespace

// --- calls ------------------------------------------------------------------------------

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
        return r.SetCode(7, "stack underflow calling '$%s.%s'", self ? self->GetName() : "", desc.name.GetStr());
    for (; count < paramCount; ++count)
        stack.PushNew().SetValue(desc.GetParam(count).defaultValue);
    for (; count > paramCount; --count)
        stack.Pop();
    const int base = stack.Count() - count;
    for (int i = 0; i < count; ++i) {
        sslSTACK_ENTRY& entry = stack.At(base + i);
        r = stack.Materialize(entry);
        if (!r.IsOk())
            return r;
        const dsDATA_TYPE* type = desc.GetParam(i).type;
        dsDATA& value = entry.Value();
        if (!type || value.GetType() == type)
            continue;
        dsDATA converted(value);
        if (value.IsEmpty() || !converted.ConvertTo(type, dsCONV_CALL))
            return r.SetCode(7, "invalid '$%s.%s' parameter %i type (got <%s>, want <%s>)",
                             self ? self->GetName() : "", desc.name.GetStr(), i + 1,
                             value.IsEmpty() ? "" : value.GetType()->GetTypeName(), type->GetTypeName());
        value = static_cast<dsDATA&&>(converted);
    }
    return r;
}

sslRESULT CallScriptFunction(sslFUNC& function, sslOBJECT* self, int count, dsDATA* result)
{
    sslRESULT r;
    sslSTACK& stack = StackOf(self);
    if (count < 0 || count > stack.Count())
        return r.SetCode(7, "stack underflow calling '$%s.%s'", self ? self->GetName() : "",
                         function.GetName().GetStr());
    sslSTACK_MARK mark = stack.Mark();
    mark.entries -= count;
    if (g_callDepth >= kMaxCallDepth) {
        stack.Restore(mark);
        return r.SetCode(7, "$%s.%s(): script calls nested too deep", self ? self->GetName() : "",
                         function.GetName().GetStr());
    }
    const DEPTH_GUARD depth;
    const sslOBJ_REF keep(self);
    if (function.desc) {
        r = PrepareStackArguments(*function.desc, self, count, stack);
    } else {
        stack.Restore(mark);
    }
    if (r.IsOk())
        r = Run(function, self, stack, mark.entries, result);
    const dsDATA_TYPE* type = function.desc ? function.desc->resultType : nullptr;
    if (r.IsOk() && result && IsTyped(type) && !result->IsEmpty() && result->GetType() != type) {
        const char* from = result->GetType()->GetTypeName();
        if (!result->ConvertTo(type, dsCONV_CALL))
            r.SetCode(7, "$%s.%s(): can't convert function return value from type <%s> to type <%s>",
                      self ? self->GetName() : "", function.GetName().GetStr(), from, type->GetTypeName());
    }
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
        return r.SetCode(9, nullptr);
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
        if (value.GetType() != wanted->GetType() &&
            (value.IsEmpty() || !value.ConvertTo(wanted->GetType(), dsCONV_CALL)))
            return r.SetCode(7, "invalid event '$%s.%s' parameter %i type (got <%s>, expect <%s>)", self->GetName(),
                             eventName, i + 1, sslTypeName(values[i]), wanted->GetType()->GetTypeName());
        if (value.Compare(*wanted) != 0)
            return r.SetCode(9, nullptr);
    }
    for (int i = given; i < paramCount; ++i) {
        const dsDATA* wanted = filter(i);
        if (wanted && desc->GetParam(i).defaultValue.Compare(*wanted) != 0)
            return r.SetCode(9, nullptr);
    }

    sslSTACK& stack = StackOf(self);
    if (g_callDepth >= kMaxCallDepth)
        return r.SetCode(7, "$%s.%s(): script calls nested too deep", self->GetName(), eventName);
    const DEPTH_GUARD depth;
    const sslOBJ_REF keep(self);
    const sslSTACK_MARK mark = stack.Mark();
    for (int i = 0; i < given; ++i) {
        const dsDATA* wanted = filter(i);
        dsDATA value(wanted ? *wanted : values[i]);
        const dsDATA_TYPE* type = desc->GetParam(i).type;
        if (type && value.GetType() != type && (value.IsEmpty() || !value.ConvertTo(type, dsCONV_CALL))) {
            stack.Restore(mark);
            return r.SetCode(7, "invalid event '$%s.%s' parameter %i type (got <%s>, expect <%s>)", self->GetName(),
                             eventName, i + 1, sslTypeName(values[i]), type->GetTypeName());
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
        return sslRESULT().SetCode(10, nullptr);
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
            return r.SetCode(7, "cannot find parameter '%s' in paramList when calling event handler for object '%s'",
                             param.name.GetStr(), self->GetName());
        values[i] = entry->value;
        if (param.type && values[i].GetType() != param.type &&
            (values[i].IsEmpty() || !values[i].ConvertTo(param.type, dsCONV_EXPLICIT)))
            return r.SetCode(7,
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
        return r.SetCode(7, "'%s' is not a function", cls ? cls->GetMemberName(index).GetStr() : "");
    if (count < 0 || count > stack.Count() || count > stack.ArgNameCount())
        return r.SetCode(7, "'%s': arguments and their names do not match", desc->name.GetStr());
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
            return r.SetCode(7, "unknown '%s' parameter '%s'", desc->name.GetStr(),
                             stack.ArgName(firstName + j).GetStr());
    }
    stack.DropArgNames(count);
    return r;
}

} // namespace ssl
