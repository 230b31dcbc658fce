// Binding of native functions and events to a script class by signature
// text: the text is read into a descriptor (name, parameters with types and
// defaults, result type) and the class adds the member.
//
// Type names are resolved against the run time's script type names; a name
// the run time does not know (yet) leaves the type open ("*"), so natives
// bound before their types are registered still accept their arguments.
#include "ssl/ssl_obj_ref.h"

#include <cstdlib>
#include <cstring>

#include "ds/ds_optable.h"
#include "ds/ds_types_scalar.h"
#include "ds/ds_types_string.h"
#include "ssl/ssl_class.h"
#include "ssl/ssl_func.h"
#include "ssl/ssl_stack.h"
#include "ssl/ssl_system.h"

namespace {

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class SIGNATURE_READER {
public:
    SIGNATURE_READER(const char* text, const sslCLASS* cls) : p(text), owner(cls) {}

    void SkipSpace()
    {
        while (IsSpace(*p))
            ++p;
    }
    bool AtIdent() { SkipSpace(); return IsIdentStart(*p); }
    // Reads an identifier; the null id when there is none.
    dsSTRID Ident()
    {
        SkipSpace();
        if (!IsIdentStart(*p))
            return dsSTRID();
        const char* start = p;
        while (IsIdentChar(*p))
            ++p;
        return dsSTRID(dsSTRING(start, static_cast<int>(p - start)));
    }
    bool Take(char c)
    {
        SkipSpace();
        if (*p != c)
            return false;
        ++p;
        return true;
    }
    bool TakeWord(const char* word)
    {
        SkipSpace();
        const size_t n = std::strlen(word);
        if (std::strncmp(p, word, n) != 0 || IsIdentChar(p[n]))
            return false;
        p += n;
        return true;
    }
    // ":=" or "=" introducing a default.
    bool TakeAssign()
    {
        SkipSpace();
        if (p[0] == ':' && p[1] == '=') {
            p += 2;
            return true;
        }
        return Take('=');
    }
    bool AtColonAssign()
    {
        SkipSpace();
        return p[0] == ':' && p[1] == '=';
    }

    // A type: "*" (any: null) or a name; code 3 when neither.
    int Type(const dsDATA_TYPE** out)
    {
        if (Take('*')) {
            *out = nullptr;
            return 0;
        }
        const dsSTRID name = Ident();
        if (!name.IsValid())
            return 3;
        const sslSystem* system = owner ? owner->system : nullptr;
        *out = system ? system->FindType(name) : nullptr;
        return 0;
    }

    // A constant, optionally after "-" or "not": a number, a quoted text
    // (backslash escapes), true, false, null or a const of the class.
    // 0, 3 (syntax) or 4 (unknown name).
    int Constant(dsDATA& out)
    {
        int unary = -1;
        if (Take('-'))
            unary = dsOP_NEGATE;
        else if (TakeWord("not"))
            unary = dsOP_LOG_NOT;
        const int code = Plain(out);
        if (code != 0 || unary < 0)
            return code;
        dsDATA applied;
        if (out.IsEmpty() || out.GetType()->UnaryOp(unary, out.Word(), &applied) != 1)
            return 3;
        out = static_cast<dsDATA&&>(applied);
        return 0;
    }

private:
    int Plain(dsDATA& out)
    {
        SkipSpace();
        if (*p == '"') {
            dsSTRING text;
            for (++p; *p != '"'; ++p) {
                if (*p == 0)
                    return 3;
                if (*p == '\\' && p[1] != 0) {
                    ++p;
                    const char c = *p == 'n' ? '\n' : *p == 't' ? '\t' : *p;
                    text = text + c;
                } else {
                    text = text + *p;
                }
            }
            ++p;
            out = dsDATA::FromString(text);
            return 0;
        }
        if ((*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9')) {
            const char* start = p;
            bool isFloat = false;
            while (IsIdentChar(*p) || *p == '.' ||
                   ((*p == '+' || *p == '-') && (p[-1] == 'e' || p[-1] == 'E') && isFloat)) {
                if (*p == '.' || ((*p == 'e' || *p == 'E') && !(start[0] == '0' && (start[1] == 'x' || start[1] == 'X'))))
                    isFloat = true;
                ++p;
            }
            const dsSTRING number(start, static_cast<int>(p - start));
            char* end = nullptr;
            if (isFloat) {
                const float value = std::strtof(number.CStr(), &end);
                out = dsDATA::FromFloat(value);
            } else {
                const long value = std::strtol(number.CStr(), &end, 0);
                out = dsMakeIntData(static_cast<int>(value));
            }
            return end && *end == 0 ? 0 : 3;
        }
        const dsSTRID name = Ident();
        if (!name.IsValid())
            return 3;
        if (name.EqualsText("true") || name.EqualsText("false")) {
            out = dsDATA::FromBool(name.EqualsText("true"));
            return 0;
        }
        if (name.EqualsText("null")) {
            out.Reset(&dsGetNullType());
            return 0;
        }
        if (owner && owner->GetConstByIndex(owner->FindMember(name), out).IsOk())
            return 0;
        return 4;
    }

    const char* p;
    const sslCLASS* owner;
};

// Reads a member heading into a new descriptor: name, optional parameter
// list, optional result type (functions only). Trailing text is ignored.
// 0 with *out set, else the failure code (nothing allocated).
int ParseSignature(const char* text, const sslCLASS* cls, bool isEvent, sslFUNC_DESC** out)
{
    if (!text)
        return 3;
    SIGNATURE_READER r(text, cls);
    const dsSTRID name = r.Ident();
    if (!name.IsValid())
        return 3;
    sslFUNC_DESC* desc = new sslFUNC_DESC(name);
    int code = 0;
    if (r.Take('(')) {
        while (code == 0 && r.AtIdent()) {
            sslPARAM_DESC& param = desc->params.PushDefault();
            param.name = r.Ident();
            if (!r.AtColonAssign() && r.Take(':'))
                code = r.Type(&param.type);
            if (code == 0 && r.TakeAssign())
                code = r.Constant(param.defaultValue);
            if (code != 0 || !r.Take(','))
                break;
        }
        if (code == 0 && !r.Take(')'))
            code = 3;
    }
    if (code == 0 && !isEvent && r.Take(':'))
        code = r.Type(&desc->resultType);
    if (code != 0) {
        delete desc;
        return code;
    }
    *out = desc;
    return 0;
}

void LogHint(const sslRESULT& r, const char* hint)
{
    if (r.code != 0 && hint && *hint) {
        const dsSTRING text = dsStrFormat("Hint: %s %s", "", hint);
        sslLogError(text.CStr(), r.line);
    }
}

enum BIND_KIND { BIND_MEMBER, BIND_STATIC, BIND_EVENT };

sslRESULT Bind(sslCLASS* cls, const char* signature, BIND_KIND kind, sslCB_FUNC_MEMBER memberCallback,
               sslCB_FUNC_EX staticCallback, uint32_t bitMask, int* memberIndex)
{
    sslRESULT r;
    sslFUNC_DESC* desc = nullptr;
    const int code = ParseSignature(signature, cls, kind == BIND_EVENT, &desc);
    if (code != 0)
        return r.SetCode(code, "bad signature '%s'", signature ? signature : "");
    const dsSTRID name = desc->name;
    if (kind == BIND_EVENT) {
        r = cls->AddEvent(name, bitMask, desc, nullptr);   // takes the descriptor
    } else {
        sslCB_FUNC* function = nullptr;
        r = kind == BIND_MEMBER ? cls->AddNativeFunc(name, memberCallback, &function)
                                : cls->AddNativeFuncStatic(name, staticCallback, &function);
        if (r.IsOk())
            function->SetDesc(desc, true);
        else
            delete desc;
    }
    if (r.IsOk() && memberIndex)
        *memberIndex = cls->FindMember(name);
    return r;
}

} // namespace

sslRESULT sslCLASS_REF::AddCbFunc(const char* signature, sslCB_FUNC_MEMBER callback, const char* hint,
                                  int* memberIndex) const
{
    sslRESULT r;
    if (!target)
        r.SetCode(1, "trying to add cb-func to empty class");
    else
        r = Bind(target, signature, BIND_MEMBER, callback, nullptr, 0, memberIndex);
    LogHint(r, hint);
    return r;
}

sslRESULT sslCLASS_REF::AddCbFuncEx(const char* signature, sslCB_FUNC_EX callback, const char* hint,
                                    int* memberIndex) const
{
    sslRESULT r;
    if (!target)
        r.SetCode(1, "trying to add cb-func to empty class");
    else
        r = Bind(target, signature, BIND_STATIC, nullptr, callback, 0, memberIndex);
    LogHint(r, hint);
    return r;
}

sslRESULT sslCLASS_REF::AddEvent(const char* signature, uint32_t bitMask, const char* hint, int* memberIndex) const
{
    sslRESULT r;
    if (!target)
        r.SetCode(1, "trying to register event in empty class");
    else
        r = Bind(target, signature, BIND_EVENT, nullptr, nullptr, bitMask, memberIndex);
    LogHint(r, hint);
    return r;
}

sslRESULT sslCLASS_REF::AddEventIfMissing(const char* signature, uint32_t bitMask, const char* hint,
                                          int* memberIndex) const
{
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
