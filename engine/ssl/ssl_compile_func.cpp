// Compile-time function records: what one declaration collects while it
// compiles, and its registration with the script class.
#include <cstdarg>
#include <cstdio>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_compiler.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_object.h"
#include "engine/ssl/ssl_system.h"

namespace {

// A range test on the opcode order: every jump, the KEEP forms included, must be numbered from
// OP_JUMP_IF_FALSE to OP_JUMP. Relocate would leave the label number in a jump outside that range.
bool IsJump(int opcode) { return opcode >= OP_JUMP_IF_FALSE && opcode <= OP_JUMP; }

// The script type name of `type` ("any" for null, "" when unnamed).
dsSTRING TypeNameOf(const sslSystem* system, const dsDATA_TYPE* type)
{
    if (!type)
        return dsSTRING("any");
    return dsSTRING(system ? system->FindTypeName(type).GetStr() : "");
}

}   // namespace

// --- base -------------------------------------------------------------------------------

void sslCT_FUNC_BASE::Fail(int errorCode, const char* format, ...) const
{
    // Built with an empty message and filled below, since a "..." list can't be passed on to
    // another variadic constructor. The line is 0 until Init has set the lexer.
    sslERROR error(errorCode, lex ? lex->Line() : 0, "%s", "");
    va_list args;
    va_start(args, format);
    std::vsnprintf(error.message, sizeof(error.message), format, args);
    va_end(args);
    // Fail never returns, so the code after each check can rely on the check having passed.
    throw error;
}

// Must be called before Init, which resolves the text and then clears it. Init without a container
// releases the bound object.
void sslCT_FUNC_BASE::SetContainer(const dsSTRING& text, const sslOBJ_REF& object)
{
    container = text;
    bound = object;
}

// Sets the target class and empties the tables for one declaration. The derived Init methods call
// this first, because a container can replace the class passed in and their name checks must look
// at the final target.
void sslCT_FUNC_BASE::Init(sslSystem* runTime, sslCLASS* cls, const dsSTRING& functionName, const sslLEX& lexer)
{
    system = runTime;
    target = cls;
    name = functionName;
    lex = &lexer;
    if (!container.IsEmpty()) {
        sslCLASS* resolved = nullptr;
        // The first character selects the lookup: "@Door" is the class Door, "$door1" the class of
        // the object door1. Any other prefix, or a failed lookup, leaves `resolved` null and is an
        // error.
        const char* rest = container.CStr() + 1;
        if (system && container[0] == '@') {
            const dsSTRID id(rest, true);
            resolved = id.IsValid() ? system->FindClass(id).Get() : nullptr;
        } else if (system && container[0] == '$') {
            resolved = system->FindObject(rest).GetClass().Get();
        }
        if (!resolved)
            Fail(sslST_REFUSED, "unknown class '%s' to add function '%s'", container.CStr(), name.CStr());
        target = resolved;
        // Used up here, so the next Init without a new SetContainer works on its own class again.
        container.Clear();
    } else {
        bound.Release();
    }
    constants.Clear();
    constants.Reserve(16);
    code.Clear();
    code.Reserve(128);
    lines.Clear();
    lines.Reserve(128);
    labels.Clear();
    labels.Reserve(16);
}

// Returns the index that OP_PUSH_LOCAL uses as its operand. Names are unique among the live locals
// and parameters, so the lookup order in an expression can't hide one behind the other.
int sslCT_FUNC_BASE::DeclareLocal(const dsSTRING& localName, const dsSTRING& typeName)
{
    if (FindParam(localName.CStr()) >= 0)
        Fail(sslST_REFUSED, "duplicate variable and parameter name '%s' used", localName.CStr());
    if (FindLocal(localName) >= 0)
        Fail(sslST_REFUSED, "duplicate variable name '%s' used", localName.CStr());
    // -1 marks an untyped local, declared with the type "*".
    int typeIndex = -1;
    if (!(typeName == "*")) {
        const dsDATA_TYPE* type = system ? system->FindType(typeName.CStr()) : nullptr;
        if (!type)
            Fail(sslST_REFUSED, "unknown variable '%s' type '%s'", localName.CStr(), typeName.CStr());
        typeIndex = AddType(type);
    }
    sslCT_LOCAL& local = locals.PushDefault();
    local.name = localName;
    local.typeIndex = typeIndex;
    // The map lets its chains grow to several nodes before it grows; a
    // function of many locals looks names up far more often than it adds
    // them, so the buckets are kept at least as many as the names.
    if (m_localIndex.Count() >= m_localIndex.BucketCount())
        m_localIndex.SetBucketCount(2 * m_localIndex.Count() + 1);
    // The map stores positions in `locals`, so the two must change together; CutLocals is the
    // counterpart.
    m_localIndex.Insert(localName, locals.Count() - 1);
    return locals.Count() - 1;
}

int sslCT_FUNC_BASE::FindLocal(const dsSTRING& localName)
{
    const int* index = m_localIndex.FindValue(localName);
    return index ? *index : -1;
}

// Drops the locals from position `count` on. With a, b, c, CutLocals(1) forgets b and c: their
// names may be declared again and their slots 1 and 2 are reused. A negative count, or one that
// cuts nothing, is ignored.
void sslCT_FUNC_BASE::CutLocals(int count)
{
    if (count < 0 || count >= locals.Count())
        return;
    // The names are read from the list, so they must leave the map before Resize destroys them.
    for (int i = count; i < locals.Count(); ++i)
        m_localIndex.Remove(locals[i].name);
    locals.Resize(count);
}

// Returns the slot of an equal constant or appends a new one. An empty value never matches and
// takes a new slot each time.
int sslCT_FUNC_BASE::AddConst(const dsDATA& value)
{
    // Same type as well as equal by the data system's comparison: a string
    // "5" must not reuse an int condition 5.
    for (int i = 0; i < constants.Count(); ++i)
        if (!value.IsEmpty() && constants[i].GetType() == value.GetType() && constants[i].Compare(value) == 0)
            return i;
    return constants.Push(value);
}

// Types are compared by pointer, and each takes one slot per function. Null gives -1, the same
// index that marks an untyped local.
int sslCT_FUNC_BASE::AddType(const dsDATA_TYPE* type)
{
    if (!type)
        return -1;
    for (int i = 0; i < types.Count(); ++i)
        if (types[i] == type)
            return i;
    return types.Push(type);
}

// A label is an index into `labels`, where -1 means not placed yet. Jumps carry this index until
// Relocate, which lets them point forward to code that doesn't exist yet.
int sslCT_FUNC_BASE::NewLabel() { return labels.Push(-1); }

void sslCT_FUNC_BASE::PlaceLabel(int label)
{
    // The label marks the next instruction to be emitted. An invalid number is ignored here; a
    // jump that uses it fails in Relocate.
    if (label >= 0 && label < labels.Count())
        labels[label] = code.Count();
}

int sslCT_FUNC_BASE::Emit(int opcode, intptr_t operand)
{
    sslINSTRUCTION instruction;
    instruction.opcode = opcode;
    instruction.operand = operand;
    // The line of the token the compiler stands on: the instruction's
    // expression ends there (run-time errors name it).
    lines.Push(lex ? lex->TokenLine() : 0);
    return code.Push(instruction);
}

// The two stacks move in step, one entry per open loop, so the top of each belongs to the
// innermost loop.
void sslCT_FUNC_BASE::PushLoopLabels(int breakLabel, int continueLabel)
{
    breakLabels.Push(breakLabel);
    continueLabels.Push(continueLabel);
}

void sslCT_FUNC_BASE::PopLoopLabels()
{
    breakLabels.Pop();
    continueLabels.Pop();
}

// -1 means that no loop is open.
int sslCT_FUNC_BASE::BreakLabel() const { return breakLabels.Count() ? breakLabels[breakLabels.Count() - 1] : -1; }

int sslCT_FUNC_BASE::ContinueLabel() const
{
    return continueLabels.Count() ? continueLabels[continueLabels.Count() - 1] : -1;
}

// Replaces label numbers by instruction positions: with label 0 placed at 7, "jump 0" becomes
// "jump 7". It must run exactly once, after all code is emitted, because a second pass would take
// the 7 for a label number.
void sslCT_FUNC_BASE::Relocate()
{
    for (sslINSTRUCTION& instruction : code) {
        if (!IsJump(instruction.opcode))
            continue;
        const intptr_t label = instruction.operand;
        if (label < 0 || label >= labels.Count() || labels[static_cast<int>(label)] < 0)
            Fail(sslST_REFUSED, "unrelocated label in function %s", name.CStr());
        instruction.operand = labels[static_cast<int>(label)];
    }
}

// Relocate must have run before this, since the code is taken over as it stands.
void sslCT_FUNC_BASE::Install(sslFUNC& record) const
{
    record.owner = target;
    record.constants = constants;
    record.types = types;
    record.code = code;
    record.lines = lines;
    record.scope = bound;
}

// --- new functions ----------------------------------------------------------------------

void sslCT_FUNC::Init(sslSystem* runTime, sslCLASS* cls, const dsSTRING& functionName, const sslLEX& lexer)
{
    sslCT_FUNC_BASE::Init(runTime, cls, functionName, lexer);
    // Checked at the start so that a conflict is reported at the declaration, before the body is
    // compiled. RegisterFunc still handles the same refusal from the class.
    if (target && !m_boundName && !name.IsEmpty() && target->FindMember(dsSTRID(name.CStr(), true)) >= 0)
        Fail(sslST_NAME, "can't register function or event '%s': name already in use", name.CStr());
    params.Clear();
    // The null type means that the function returns nothing; a null pointer means any type. A
    // declaration without a result type keeps this default.
    returnType = &dsGetNullType();
}

// The index found is the operand of OP_PUSH_ARG, so the order of `params` must match the order of
// the arguments.
int sslCT_FUNC::FindParam(const char* paramName) const
{
    for (int i = 0; i < params.Count(); ++i)
        if (params[i].name.EqualsText(paramName))
            return i;
    return -1;
}

dsSTRING sslCT_FUNC::ReturnTypeName() const { return TypeNameOf(system, returnType); }

bool sslCT_FUNC::ReturnsVoid() const { return returnType == &dsGetNullType(); }

void sslCT_FUNC::AddParam(const dsSTRING& paramName, const dsSTRING& typeName, const dsDATA& defaultValue,
                          bool nullDefault)
{
    const dsDATA_TYPE* type = nullptr;
    if (!(typeName == "*")) {
        type = system ? system->FindType(typeName.CStr()) : nullptr;
        // Only "*" may leave the type null. The message counts parameters from 1, hence the + 1.
        if (!type)
            Fail(sslST_NAME, "type '%s' not found (for function '%s' param %i type)", typeName.CStr(), name.CStr(),
                 params.Count() + 1);
    }
    if (FindParam(paramName.CStr()) >= 0)
        Fail(sslST_DUPLICATE, "duplicated parameter name '%s' in fucntion '%s'", paramName.CStr(), name.CStr());
    PARAM& param = params.PushDefault();
    param.type = type;
    param.name = dsSTRID(paramName.CStr());
    param.defaultValue = defaultValue;
    // A null default on a typed parameter is reset to that type; a "*" parameter has no type to
    // use and keeps the value passed in.
    if (nullDefault && type)
        param.defaultValue.Reset(type);
}

void sslCT_FUNC::SetReturnType(const dsSTRING& typeName)
{
    if (typeName == "*") {
        returnType = nullptr;
        return;
    }
    returnType = system ? system->FindType(typeName.CStr()) : nullptr;
    if (!returnType)
        Fail(sslST_NAME, "type '%s' not found (for function '%s' return type)", typeName.CStr(), name.CStr());
}

// Allocates a new descriptor on each call and keeps no pointer to it, so the caller must hand it
// to a record.
sslFUNC_DESC* sslCT_FUNC::MakeDesc() const
{
    sslFUNC_DESC* desc = new sslFUNC_DESC(dsSTRID(name.CStr()));
    desc->resultType = returnType;
    for (const PARAM& p : params) {
        sslPARAM_DESC& param = desc->params.PushDefault();
        param.type = p.type;
        param.name = p.name;
        param.defaultValue = p.defaultValue;
    }
    return desc;
}

void sslCT_FUNC::RegisterFunc()
{
    // Relocate can fail, so it runs before the class is touched; a bad label adds no member.
    Relocate();
    if (!target)
        Fail(sslST_REFUSED, "unknown class '%s' to add function '%s'", "", name.CStr());
    sslFUNC* record = nullptr;
    const sslRESULT r = target->AddSslFunc(dsSTRID(name.CStr()), &record);
    if (r.code == sslST_NAME)
        Fail(sslST_NAME, "can't register function or event '%s': name already in use", name.CStr());
    // A missing record with code 0 is thrown as sslST_REFUSED, so the error never carries the code
    // 0.
    if (!r.IsOk() || !record)
        Fail(r.code ? r.code : sslST_REFUSED, "can't register function or event '%s': class refused it", name.CStr());
    record->SetDesc(MakeDesc(), true);
    Install(*record);
}

// Builds the record without adding a member to any class, so a null target is accepted here,
// unlike in RegisterFunc. The holder receives the record only once it is complete.
void sslCT_FUNC::InstallStandalone(sslSTANDALONE_FUNC& holder)
{
    Relocate();
    sslFUNC* record = new sslFUNC();
    record->SetDesc(MakeDesc(), true);
    Install(*record);
    holder.Reset(record);
}

// --- overrides --------------------------------------------------------------------------

void sslCT_FUNC_OVERRIDE::Init(sslSystem* runTime, sslCLASS* cls, const dsSTRING& functionName, const sslLEX& lexer)
{
    sslCT_FUNC_BASE::Init(runTime, cls, functionName, lexer);
    // The reverse of a new function: the name must already exist. A missing target also gives -1,
    // so past this check `target` is not null.
    memberIndex = target ? target->FindMember(dsSTRID(name.CStr(), true)) : -1;
    if (memberIndex < 0)
        Fail(sslST_NAME, "can't override function '%s': it's not declared", name.CStr());
    if (!target->IsFunction(memberIndex))
        Fail(sslST_NAME, "can't override function '%s': it's not a function", name.CStr());
    // An override declares no parameters or result of its own; both are read from this descriptor.
    inherited = target->GetFuncDesc(memberIndex);
}

int sslCT_FUNC_OVERRIDE::FindParam(const char* paramName) const
{
    if (!inherited)
        return -1;
    for (int i = 0; i < inherited->GetParamCount(); ++i)
        if (inherited->GetParam(i).name.EqualsText(paramName))
            return i;
    return -1;
}

dsSTRING sslCT_FUNC_OVERRIDE::ReturnTypeName() const
{
    return TypeNameOf(system, inherited ? inherited->resultType : nullptr);
}

bool sslCT_FUNC_OVERRIDE::ReturnsVoid() const { return inherited && inherited->resultType == &dsGetNullType(); }

// A missing descriptor counts as "any" and not as void, which agrees with ReturnTypeName.
bool sslCT_FUNC_OVERRIDE::ReturnsAny() const { return !inherited || inherited->resultType == nullptr; }

void sslCT_FUNC_OVERRIDE::RegisterOverride()
{
    Relocate();
    sslFUNC* record = nullptr;
    const sslRESULT r = target->OverrideFunction(memberIndex, &record);
    if (!r.IsOk() || !record)
        Fail(r.code ? r.code : sslST_REFUSED, "can't override function '%s'", name.CStr());
    // Only the body is installed; no descriptor is set here, as the signature is the inherited
    // one.
    Install(*record);
}

// --- event handlers ---------------------------------------------------------------------

void sslCT_EV_HANDLER::Init(sslSystem* runTime, sslCLASS* cls, const dsSTRING& functionName, const sslLEX& lexer)
{
    sslCT_FUNC_BASE::Init(runTime, cls, functionName, lexer);
    memberIndex = target ? target->FindMember(dsSTRID(name.CStr(), true)) : -1;
    if (memberIndex < 0)
        Fail(sslST_NAME, "can't override event '%s': it's not declared", name.CStr());
    if (!target->IsEvent(memberIndex))
        Fail(sslST_NAME, "can't override event '%s': it's not an event", name.CStr());
    event = target->GetFuncDesc(memberIndex);
    // The first constant slots are the conditions, one per event parameter. For an event with two
    // parameters slots 0 and 1 are reserved, and the first new constant of the body goes to slot
    // 2. This must follow the base Init, which clears the table.
    constants.Resize(event ? event->GetParamCount() : 0);
}

int sslCT_EV_HANDLER::FindParam(const char* paramName) const
{
    if (!event)
        return -1;
    for (int i = 0; i < event->GetParamCount(); ++i)
        if (event->GetParam(i).name.EqualsText(paramName))
            return i;
    return -1;
}

// `position` counts from 0, the messages from 1: position 2 on an event with two parameters
// reports "only 2 parameters (not 3)". Conditions must be set before the body is compiled, because
// AddConst may let an equal constant of the body share the slot.
void sslCT_EV_HANDLER::SetCondition(int position, const dsDATA& value)
{
    const int count = event ? event->GetParamCount() : 0;
    if (position < 0 || position >= count)
        Fail(sslST_NAME, "event %s have only %i parameters (not %i)", name.CStr(), count, position + 1);
    dsDATA& slot = constants[position];
    slot = value;
    const dsDATA_TYPE* type = event->GetParam(position).type;
    // Converted in place to the parameter's type. An empty condition and an untyped parameter skip
    // this, and a failed conversion is an error.
    if (!slot.IsEmpty() && type && slot.GetType() != type && !slot.ConvertTo(type, dsCONV_CALL))
        Fail(sslST_NAME, "invalid event %s condition %i type (got <%s>, expected <%s>)", name.CStr(), position + 1,
             slot.GetType()->GetTypeName(), type->GetTypeName());
}

// The conditions need no step of their own: Install copies them as the leading constants.
void sslCT_EV_HANDLER::RegisterEventHandler()
{
    Relocate();
    sslEVENT_HANDLER* record = nullptr;
    const sslRESULT r = target->OverrideEvent(memberIndex, &record);
    if (!r.IsOk() || !record)
        Fail(r.code ? r.code : sslST_REFUSED, "can't override event '%s'", name.CStr());
    Install(*record);
}
