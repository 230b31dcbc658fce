// Binding of native functions and events to a script class by signature
// text. The text is one member heading of the script language, read by the
// script compiler (ssl_compile_sig.cpp), which also adds the member; these
// operations add the empty-class checks and the hint line of a failure.
#include "engine/ssl/ssl_obj_ref.h"

#include <cstring>

#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_compiler.h"
#include "engine/ssl/ssl_global_bind.h"
#include "engine/ssl/ssl_lex.h"
#include "engine/ssl/ssl_system.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "Hint: %s %s" (the status keeps no text of its own) when `r` failed and
// there is a hint.
void LogHint(const sslRESULT& r, const char* hint)
{
    if (r.code != sslST_OK && hint && *hint) {
        const dsSTRING text = dsStrFormat("Hint: %s %s", "", hint);
        sslLogError(text.CStr(), r.line);
    }
}

// A null signature reads as the empty text, which the grammar refuses.
const char* TextOf(const char* signature) { return signature ? signature : ""; }

}   // namespace

sslRESULT sslCLASS_REF::AddCbFunc(const char* signature, sslCB_FUNC_MEMBER callback, const char* hint,
                                  int* memberIndex) const
{
    sslRESULT r;
    if (!target) {
        r.SetCode(sslST_REFUSED, "trying to add cb-func to empty class");
    } else {
        sslLEX lex(TextOf(signature), sslLEX_NO_LIMIT);
        r = sslCompileCbFuncSignature(target, lex, callback, false, memberIndex);
    }
    LogHint(r, hint);
    return r;
}

sslRESULT sslCLASS_REF::AddCbFuncEx(const char* signature, sslCB_FUNC_EX callback, const char* hint,
                                    int* memberIndex) const
{
    sslRESULT r;
    if (!target) {
        r.SetCode(sslST_REFUSED, "trying to add cb-func to empty class");
    } else {
        sslLEX lex(TextOf(signature), sslLEX_NO_LIMIT);
        r = sslCompileCbFuncExSignature(target, lex, callback, false, memberIndex);
    }
    LogHint(r, hint);
    return r;
}

sslRESULT sslCLASS_REF::AddCbFuncExOnFirstUse(const char* signature, sslCB_FUNC_EX callback, int* memberIndex) const
{
    if (target && signature) {
        sslLEX lex(signature, sslLEX_NO_LIMIT);
        if (sslBindCbFuncExByName(target, lex, signature, callback, memberIndex))
            return sslRESULT();
    }
    // Not bound by its name: the whole signature read now gives the status.
    return AddCbFuncEx(signature, callback, nullptr, memberIndex);
}

sslRESULT sslCLASS_REF::AddEvent(const char* signature, uint32_t bitMask, const char* hint, int* memberIndex) const
{
    sslRESULT r;
    if (!target) {
        r.SetCode(sslST_REFUSED, "trying to register event in empty class");
    } else {
        sslLEX lex(TextOf(signature), sslLEX_NO_LIMIT);
        r = sslCompileEventSignature(target, lex, bitMask, memberIndex);
    }
    LogHint(r, hint);
    return r;
}

sslRESULT sslCLASS_REF::AddEventIfMissing(const char* signature, uint32_t bitMask, const char* hint,
                                          int* memberIndex) const
{
    // The name is the text up to the first "(" (the whole text without one).
    if (target && signature) {
        const char* open = std::strchr(signature, '(');
        const char* end = open ? open : signature + std::strlen(signature);
        const char* start = signature;
        while (start < end && IsSpace(*start))
            ++start;
        while (end > start && IsSpace(end[-1]))
            --end;
        const dsSTRID name(dsSTRING(start, static_cast<int>(end - start)), true);
        if (name.IsValid() && target->IsEvent(target->FindMember(name)))
            return sslRESULT();
    }
    return AddEvent(signature, bitMask, hint, memberIndex);
}

bool sslBindGlobalFunctions(std::span<const sslGLOBAL_FUNCTION> functions)
{
    sslSystem* system = sslGetSystem();
    const sslCLASS_REF global = system ? system->GetGlobalObject().GetClass() : sslCLASS_REF();
    if (global.IsNull())
        return true;
    bool bound = true;
    for (const sslGLOBAL_FUNCTION& f : functions) {
        if (global.FindMember(dsSTRID(f.name)) >= 0)
            continue;
        bound = global.AddCbFuncEx(f.signature, f.callback, f.name, nullptr).IsOk() && bound;
    }
    return bound;
}
