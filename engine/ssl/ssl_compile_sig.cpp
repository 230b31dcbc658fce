// Native signatures: the heading of a native function or event, read by the
// compiler's own declaration rules, and the entries through which the
// binding operations of sslCLASS_REF (ssl_bind.cpp) add the member.
//
// A type name the run time does not know (yet) leaves the parameter or the
// result open ("*"): classes bind their natives at start-up, some before
// the value types they name are given their script names, and such a
// native must still be bound and accept its arguments.
#include "engine/ds/ds_types_scalar.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_compiler.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_system.h"

// --- the heading ------------------------------------------------------------------------

dsSTRING sslCOMPILER::SignatureType(const dsSTRING& typeName) const
{
    if (typeName == "*" || (system && system->FindType(typeName.CStr())))
        return typeName;
    return dsSTRING("*");
}

void sslCOMPILER::SignatureHeading(sslCT_FUNC& func, bool withResult)
{
    lex.Require(TK_IDENTIFIER);
    const dsSTRING name = lex.Text();
    lex.Next(false);
    func.Init(system, cls, name, lex);
    // The parameter list of a function header; each type goes through
    // SignatureType before the record looks it up.
    if (lex.Is(TK_LPAREN)) {
        lex.Next(false);
        while (lex.Is(TK_IDENTIFIER)) {
            const dsSTRING paramName = lex.Text();
            lex.Next(false);
            dsSTRING typeName("*");
            if (lex.Is(TK_COLON)) {
                lex.Next(false);
                typeName = SignatureType(TypeId());
            }
            dsDATA defaultValue;
            bool nullDefault = false;
            if (lex.Is(TK_EQ) || lex.Is(TK_ASSIGN)) {
                lex.Next(false);
                nullDefault = lex.Is(TK_NULL);
                defaultValue = ConstantValue();
            }
            func.AddParam(paramName, typeName, defaultValue, nullDefault);
            if (!lex.Is(TK_COMMA))
                break;
            lex.Next(false);
        }
        lex.Expect(TK_RPAREN);
    }
    if (withResult && lex.Is(TK_COLON)) {
        lex.Next(false);
        func.SetReturnType(SignatureType(TypeId()));
    }
}

// --- registration -----------------------------------------------------------------------

void sslCT_FUNC::RegisterCbFunc(sslCB_FUNC_MEMBER callback, bool callableOnDead)
{
    if (!target)
        Fail(sslST_REFUSED, "trying to add cb-func to empty class");
    sslCB_FUNC* function = nullptr;
    const sslRESULT r = target->AddNativeFunc(dsSTRID(name.CStr()), callback, &function);
    RaiseRefusal(r.code);
    FinishCbFunc(*function, callableOnDead);
}

void sslCT_FUNC::RegisterCbFunc(sslCB_FUNC_EX callback, bool callableOnDead)
{
    if (!target)
        Fail(sslST_REFUSED, "trying to add cb-func to empty class");
    sslCB_FUNC* function = nullptr;
    const sslRESULT r = target->AddNativeFuncStatic(dsSTRID(name.CStr()), callback, &function);
    RaiseRefusal(r.code);
    FinishCbFunc(*function, callableOnDead);
}

void sslCT_FUNC::FinishCbFunc(sslCB_FUNC& function, bool callableOnDead) const
{
    if (callableOnDead)
        function.flags |= sslFUNC_CALL_ON_DEAD;
    else
        function.flags &= ~sslFUNC_CALL_ON_DEAD;
    function.SetDesc(MakeDesc(), true);
}

void sslCT_FUNC::BindTo(sslCB_FUNC& function) const { function.SetDesc(MakeDesc(), true); }

void sslCT_FUNC::RegisterEvent(uint32_t bitMask)
{
    if (!target)
        Fail(sslST_REFUSED, "trying to register event in empty class");
    // The class takes the descriptor, and deletes it when it refuses.
    const sslRESULT r = target->AddEvent(dsSTRID(name.CStr()), bitMask, MakeDesc(), nullptr);
    if (r.code == sslST_DUPLICATE)
        Fail(sslST_DUPLICATE, "can't register bit-event '%s': bit %i already in use", name.CStr(),
             __builtin_ctz(bitMask));
    RaiseRefusal(r.code);
}

void sslCT_FUNC::RaiseRefusal(int status) const
{
    if (status == 0)
        return;
    if (status == 4)
        Fail(sslST_NAME, "can't register function or event '%s': name already in use", name.CStr());
    if (status == 1)
        Fail(sslST_REFUSED, "class is finalized, can't add ssl-func '%s'", name.CStr());
    Fail(status, "can't register '%s'", name.CStr());
}

// --- entries ----------------------------------------------------------------------------

namespace {

enum SIG_KIND { SIG_MEMBER, SIG_STATIC, SIG_EVENT };

// The common entry: heading, registration, out index. A failure becomes
// the status {code, 0}; its message, with the lexer's line, reaches only the
// status hook.
sslRESULT CompileSignature(sslCLASS* cls, sslLEX& lex, SIG_KIND kind, sslCB_FUNC_MEMBER memberCallback,
                           sslCB_FUNC_EX staticCallback, bool callableOnDead, uint32_t bitMask, int* memberIndex)
{
    sslRESULT r;
    if (!cls)
        return r.SetCode(sslST_REFUSED, kind == SIG_EVENT ? "trying to register event in empty class"
                                                          : "trying to add cb-func to empty class");
    try {
        sslCOMPILER compiler(cls->system, lex, cls, sslOBJ_REF());
        lex.Next(false);
        sslCT_FUNC func;
        compiler.SignatureHeading(func, kind != SIG_EVENT);
        if (kind == SIG_EVENT)
            func.RegisterEvent(bitMask);
        else if (kind == SIG_MEMBER)
            func.RegisterCbFunc(memberCallback, callableOnDead);
        else
            func.RegisterCbFunc(staticCallback, callableOnDead);
        if (memberIndex)
            *memberIndex = cls->FindMember(dsSTRID(func.GetName().CStr(), true));
    } catch (const sslERROR& error) {
        return r.SetCode(error.code, "%s at line %i", error.message, lex.Line());
    }
    return r;
}

}   // namespace

sslRESULT sslCompileCbFuncSignature(sslCLASS* cls, sslLEX& lex, sslCB_FUNC_MEMBER callback, bool callableOnDead,
                                    int* memberIndex)
{
    return CompileSignature(cls, lex, SIG_MEMBER, callback, nullptr, callableOnDead, 0, memberIndex);
}

sslRESULT sslCompileCbFuncExSignature(sslCLASS* cls, sslLEX& lex, sslCB_FUNC_EX callback, bool callableOnDead,
                                      int* memberIndex)
{
    return CompileSignature(cls, lex, SIG_STATIC, nullptr, callback, callableOnDead, 0, memberIndex);
}

sslRESULT sslCompileEventSignature(sslCLASS* cls, sslLEX& lex, uint32_t bitMask, int* memberIndex)
{
    return CompileSignature(cls, lex, SIG_EVENT, nullptr, nullptr, false, bitMask, memberIndex);
}

// --- signatures read at first use -------------------------------------------------------

bool sslBindCbFuncExByName(sslCLASS* cls, sslLEX& lex, const char* signature, sslCB_FUNC_EX callback, int* memberIndex)
{
    try {
        lex.Next(false);
        if (!lex.Is(TK_IDENTIFIER))
            return false;
    } catch (const sslERROR&) {
        return false;
    }
    const dsSTRID name(lex.Text().CStr());
    sslCB_FUNC* function = nullptr;
    if (!cls->AddNativeFuncStatic(name, callback, &function).IsOk())
        return false;
    function->SetSignature(signature);
    if (memberIndex)
        *memberIndex = cls->FindMember(name);
    return true;
}

sslFUNC_DESC* sslCB_FUNC::ReadSignature()
{
    sslLEX lex(m_signature, sslLEX_NO_LIMIT);
    m_signature = nullptr;
    try {
        sslCOMPILER compiler(owner->system, lex, owner, sslOBJ_REF());
        lex.Next(false);
        sslCT_FUNC func;
        func.AllowBoundName();
        compiler.SignatureHeading(func, true);
        func.BindTo(*this);
    } catch (const sslERROR& error) {
        m_badSignature = true;
        // The message goes to the status hook as a binding's failure does.
        sslRESULT r;
        r.SetCode(error.code, "%s at line %i", error.message, lex.Line());
    }
    return m_desc;
}
