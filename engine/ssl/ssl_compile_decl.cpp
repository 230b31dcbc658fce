// Entries and declarations of the script compiler: the top level of a
// script (variables, enumerations, functions, global events, overrides and
// event handlers), standalone function bodies, and the compile calls of
// classes, objects and the run time.
#include <cstdarg>
#include <cstdio>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_compiler.h"
#include "engine/ssl/ssl_eval.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_object.h"
#include "engine/ssl/ssl_system.h"

sslCOMPILER::sslCOMPILER(sslSystem* runTime, sslLEX& lexer, sslCLASS* target, const sslOBJ_REF& containerObject)
    : system(runTime), lex(lexer), cls(target), container(containerObject)
{
}

// Doesn't return: the throw is caught in CompileEntry, which turns it into a status. The error
// starts with an empty message; vsnprintf then formats this call's arguments into its buffer and
// cuts text that doesn't fit.
void sslCOMPILER::Fail(int errorCode, const char* format, ...) const
{
    sslERROR error(errorCode, lex.Line(), "%s", "");
    va_list args;
    va_start(args, format);
    std::vsnprintf(error.message, sizeof(error.message), format, args);
    va_end(args);
    throw error;
}

void sslCOMPILER::CompileScript()
{
    for (;;) {
        // Each declaration eats its own tokens and returns here; the line end after a function's
        // closing token is left for the TK_EOL case. A token that starts no declaration ends the
        // compile through Fail.
        switch (lex.Kind()) {
        case TK_EOF: return;
        case TK_EOL:
            lex.ResetContext();
            lex.Next(false);
            break;
        case TK_VAR: VarDeclaration(); break;
        case TK_ENUM: EnumDeclaration(); break;
        case TK_FUNC: FuncDeclaration(); break;
        case TK_GLOBAL: GlobalEventDeclaration(); break;
        case TK_OVERRIDE: OverrideDeclaration(); break;
        default:
            Fail(sslST_SYNTAX, "unexpected token '%s'%s, expect var or func declaration", sslLEX::TokenName(lex.Kind()),
                 lex.Text().CStr());
        }
    }
}

void sslCOMPILER::CompileStandalone(sslSTANDALONE_FUNC& holder)
{
    // There is no target class and no name, and the text is the bare body. A compile error leaves
    // by exception before InstallStandalone, so nothing is installed then.
    sslCT_FUNC func;
    func.Init(system, nullptr, dsSTRING(), lex);
    Body(func);
    func.InstallStandalone(holder);
}

void sslCOMPILER::ScanContainers(dsVECTOR<dsSTRING>& out)
{
    // Only reads tokens: the container in a name after func or override is collected and
    // everything else, bodies included, is stepped over. It uses neither the system nor the class,
    // which sslScanContainers passes as null.
    while (!lex.Is(TK_EOF)) {
        bool named = lex.Is(TK_FUNC);
        if (lex.Is(TK_OVERRIDE)) {
            named = true;
            lex.Next(false);
            // The word after override is optional: the bare form goes straight to the name.
            if (lex.Is(TK_FUNC) || lex.Is(TK_EVENT))
                lex.Next(false);
        } else if (named) {
            lex.Next(false);
        }
        if (!named) {
            lex.Next(false);
            continue;
        }
        dsSTRING containerText, name;
        QualifiedName(containerText, name);
        lex.Next(false);
        if (containerText.IsEmpty())
            continue;
        // Sorted by text, each text once.
        int at = 0;
        while (at < out.Count() && out[at] < containerText)
            ++at;
        if (at < out.Count() && out[at] == containerText)
            continue;
        // The pushed copy only makes room; entries from the position on move up by one, last
        // first. Adding $b to $a, $c finds position 1, moves $c to 2 and writes $b at 1.
        out.Push(containerText);
        for (int i = out.Count() - 1; i > at; --i)
            out[i] = out[i - 1];
        out[at] = containerText;
    }
}

dsSTRING sslCOMPILER::TypeId()
{
    if (!lex.Is(TK_STAR) && !lex.Is(TK_IDENTIFIER))
        Fail(sslST_SYNTAX, "unexpexted token '%s', expected type-id", sslLEX::TokenName(lex.Kind()));
    const dsSTRING name = lex.Is(TK_STAR) ? dsSTRING("*") : lex.Text();
    lex.Next(false);
    return name;
}

void sslCOMPILER::VarHeading(dsSTRING& name, dsSTRING& typeName)
{
    lex.Expect(TK_VAR);
    lex.Require(TK_IDENTIFIER);
    name = lex.Text();
    lex.Next(false);
    lex.Expect(TK_COLON);
    typeName = "*";
    if (!lex.Is(TK_STAR)) {
        lex.Require(TK_IDENTIFIER);
        typeName = lex.Text();
    }
    lex.Next(false);
}

void sslCOMPILER::VarDeclaration()
{
    dsSTRING name, typeName;
    VarHeading(name, typeName);
    dsDATA value;
    if (lex.Is(TK_EQ) || lex.Is(TK_ASSIGN)) {
        lex.Next(false);
        value = ConstantValue();
    }
    lex.Expect(TK_EOL);
    const dsDATA_TYPE* type = system ? system->FindType(typeName.CStr()) : nullptr;
    if (!type)
        Fail(sslST_SYNTAX, "unknown var '%s' type '%s'", name.CStr(), typeName.CStr());
    // An initialiser is converted in place to the declared type, so the stored default already has
    // it; without one the empty value goes to AddStoredMember as it is.
    if (!value.IsEmpty() && !value.ConvertTo(type, dsCONV_EXPLICIT))
        Fail(sslST_SYNTAX, "can't convert data initializer for var '%s' to type '%s'", name.CStr(), typeName.CStr());
    const sslRESULT r = cls->AddStoredMember(dsSTRID(name.CStr()), type, value);
    if (!r.IsOk())
        Fail(r.code, "can't add var '%s'", name.CStr());
}

void sslCOMPILER::EnumDeclaration()
{
    lex.Expect(TK_ENUM);
    lex.Expect(TK_EOL);
    int counter = 0;
    while (lex.Is(TK_IDENTIFIER)) {
        const dsSTRING name = lex.Text();
        lex.Next(false);
        dsDATA value;
        if (lex.Is(TK_EQ) || lex.Is(TK_ASSIGN)) {
            lex.Next(false);
            value = ConstantValue();
            // Counting goes on from an explicit int: names a, b = 5, c get 0, 5 and 6. A value of
            // another type leaves the counter alone, so the next plain name takes the number it
            // would have had.
            if (!value.IsEmpty() && value.GetType()->GetTypeId() == dsTYPE_ID_INT)
                counter = static_cast<int>(static_cast<unsigned>(value.AsInt()) + 1u);
        } else {
            value = dsMakeIntData(counter);
            // Adding as unsigned avoids the undefined signed overflow after 2147483647.
            counter = static_cast<int>(static_cast<unsigned>(counter) + 1u);
        }
        // Each constant enters the class at once, so those before a failing line stay in it.
        const sslRESULT r = cls->AddConst(dsSTRID(name.CStr()), value);
        if (!r.IsOk())
            Fail(r.code, "can't add const '%s'", name.CStr());
        lex.Expect(TK_EOL);
    }
    lex.Expect(TK_END);
    lex.Expect(TK_EOL);
}

void sslCOMPILER::QualifiedName(dsSTRING& containerText, dsSTRING& name)
{
    containerText.Clear();
    // The mark put in front keeps the kind of container in the text: an object identifier with
    // text door gives $door, a class identifier @door. OverrideDeclaration reads that first
    // character back. Without a container the text stays empty.
    if (lex.Is(TK_OBJECT_IDENTIFIER) || lex.Is(TK_CLASS_IDENTIFIER)) {
        containerText = dsSTRING(lex.Is(TK_OBJECT_IDENTIFIER) ? "$" : "@");
        containerText += lex.Text();
        lex.Next(false);
        lex.Expect(TK_DOT);
    }
    lex.Require(TK_IDENTIFIER);
    name = lex.Text();
    lex.Next(false);
}

void sslCOMPILER::ParamList(sslCT_FUNC& func)
{
    // The list is optional. Each entry is a name, then an optional type, * when left out, and an
    // optional default.
    if (!lex.Is(TK_LPAREN))
        return;
    lex.Next(false);
    while (lex.Is(TK_IDENTIFIER)) {
        const dsSTRING name = lex.Text();
        lex.Next(false);
        dsSTRING typeName("*");
        if (lex.Is(TK_COLON)) {
            lex.Next(false);
            typeName = TypeId();
        }
        dsDATA defaultValue;
        bool nullDefault = false;
        if (lex.Is(TK_EQ) || lex.Is(TK_ASSIGN)) {
            lex.Next(false);
            // Noted before ConstantValue moves past the token, so AddParam is told of a written
            // null apart from having no default.
            nullDefault = lex.Is(TK_NULL);
            defaultValue = ConstantValue();
        }
        func.AddParam(name, typeName, defaultValue, nullDefault);
        if (!lex.Is(TK_COMMA))
            break;
        // After a comma the loop tests for a name again, so a list may end in a comma before the
        // closing parenthesis.
        lex.Next(false);
    }
    lex.Expect(TK_RPAREN);
}

void sslCOMPILER::ReturnType(sslCT_FUNC& func)
{
    if (!lex.Is(TK_COLON))
        return;
    lex.Next(false);
    func.SetReturnType(TypeId());
}

void sslCOMPILER::FuncDeclaration()
{
    lex.Expect(TK_FUNC);
    dsSTRING containerText, name;
    QualifiedName(containerText, name);
    // A container is only accepted when the script is compiled for an object;
    // sslCLASS_REF::ParseScript passes an empty reference, so there $x.f is refused.
    if (!containerText.IsEmpty() && container.IsNull())
        Fail(sslST_SYNTAX, "'func %s.%s' only allowed in container objects", containerText.CStr(), name.CStr());
    sslCT_FUNC func;
    func.SetContainer(containerText, container);
    func.Init(system, cls, name, lex);
    ParamList(func);
    ReturnType(func);
    lex.Expect(TK_EOL);
    Body(func);
    // Require checks the token without moving on, so the function is registered while the lexer
    // still stands at its end, and a body that stops elsewhere registers nothing.
    lex.Require(TK_END);
    func.RegisterFunc();
    lex.Expect(TK_END);
}

void sslCOMPILER::GlobalEventDeclaration()
{
    lex.Expect(TK_GLOBAL);
    lex.Expect(TK_EVENT);
    lex.Require(TK_IDENTIFIER);
    const dsSTRING name = lex.Text();
    lex.Next(false);
    sslCT_FUNC func;
    func.Init(system, cls, name, lex);
    ParamList(func);
    ReturnType(func);
    lex.Expect(TK_EOL);
    Body(func);
    lex.Require(TK_END);
    func.RegisterFunc();
    // AddGlobalEventName takes the last member of the class, so it must come directly after
    // RegisterFunc.
    func.GetTargetClass()->AddGlobalEventName();
    lex.Expect(TK_END);
}

void sslCOMPILER::OverrideDeclaration()
{
    lex.Expect(TK_OVERRIDE);
    dsSTRING containerText, name;
    if (lex.Is(TK_FUNC) || lex.Is(TK_EVENT)) {
        // The kind is kept before Next drops the word; with it written out, no member lookup is
        // made here.
        const bool isFunction = lex.Is(TK_FUNC);
        lex.Next(false);
        QualifiedName(containerText, name);
        if (!containerText.IsEmpty() && container.IsNull())
            Fail(sslST_SYNTAX, "'override %s.%s' only allowed in container objects", containerText.CStr(), name.CStr());
        if (isFunction)
            CompileOverride(containerText, name);
        else
            CompileHandler(containerText, name);
        return;
    }
    if (!lex.Is(TK_IDENTIFIER) && !lex.Is(TK_OBJECT_IDENTIFIER) && !lex.Is(TK_CLASS_IDENTIFIER))
        Fail(sslST_SYNTAX, "unexpected token '%s', expected func override or event handler",
             sslLEX::TokenName(lex.Kind()));
    QualifiedName(containerText, name);
    // The bare form: the member's kind decides between override and handler.
    sslCLASS* search = cls;
    if (!containerText.IsEmpty()) {
        const char* rest = containerText.CStr() + 1;
        if (containerText[0] == '@') {
            const dsSTRID id(rest, true);
            search = id.IsValid() && system ? system->FindClass(id).Get() : nullptr;
        } else {
            search = system ? system->FindObject(rest).GetClass().Get() : nullptr;
        }
    }
    // A container that isn't found leaves search null, which gives index -1 and the same error as
    // an unknown name.
    const int index = search ? search->FindMember(dsSTRID(name.CStr(), true)) : -1;
    if (index < 0) {
        if (!containerText.IsEmpty())
            Fail(sslST_SYNTAX, "unknown override '%s.%s' - it's not a function or event name", containerText.CStr(),
                 name.CStr());
        Fail(sslST_SYNTAX, "unknown override '%s' - it's not a function or event name", name.CStr());
    }
    const bool isFunction = search->IsFunction(index);
    if (!isFunction && !search->IsEvent(index))
        Fail(sslST_SYNTAX, "invalid override '%s' - it's not a function or event name", name.CStr());
    if (!containerText.IsEmpty() && container.IsNull())
        Fail(sslST_SYNTAX, "'override %s.%s' only allowed in container objects", containerText.CStr(), name.CStr());
    if (isFunction)
        CompileOverride(containerText, name);
    else
        CompileHandler(containerText, name);
}

void sslCOMPILER::CompileOverride(const dsSTRING& containerText, const dsSTRING& name)
{
    sslCT_FUNC_OVERRIDE func;
    func.SetContainer(containerText, container);
    func.Init(system, cls, name, lex);
    // The line must end after the name: an override writes no parameters and no return type.
    lex.Expect(TK_EOL);
    Body(func);
    lex.Require(TK_END);
    func.RegisterOverride();
    lex.Expect(TK_END);
}

void sslCOMPILER::CompileHandler(const dsSTRING& containerText, const dsSTRING& name)
{
    sslCT_EV_HANDLER func;
    func.SetContainer(containerText, container);
    func.Init(system, cls, name, lex);
    if (lex.Is(TK_LPAREN)) {
        lex.Next(false);
        // Conditions count by position; a star or an empty place between commas sets an empty one.
        // For (*, 3,, 5) positions 0 and 2 are empty, 1 is 3 and 3 is 5.
        for (int position = 0;; ++position) {
            if (lex.Is(TK_STAR)) {
                func.SetCondition(position, dsDATA());
                lex.Next(false);
            } else if (lex.Is(TK_COMMA)) {
                // The comma isn't consumed here, because the test below needs it to go on to the
                // next position.
                func.SetCondition(position, dsDATA());
            } else {
                func.SetCondition(position, ConstantValue());
            }
            if (!lex.Is(TK_COMMA))
                break;
            lex.Next(false);
        }
        lex.Expect(TK_RPAREN);
    }
    lex.Expect(TK_EOL);
    Body(func);
    lex.Require(TK_END);
    func.RegisterEventHandler();
    lex.Expect(TK_END);
}

// --- entries ----------------------------------------------------------------------------

namespace {

// The error report: the message, then where it happened.
void Report(const sslERROR& error, const sslLEX& lex)
{
    // The lexer still stands where the compile stopped, so it supplies the place and context;
    // error.line goes with each logged entry.
    sslLogError(error.message, error.line);
    const dsSTRING where = dsStrFormat("at line %i, contents:", lex.Line());
    sslLogError(where.CStr(), error.line);
    sslLogError(lex.LineContext().CStr(), error.line);
    sslLogError("in function:", error.line);
    sslLogError(lex.FunctionContext().CStr(), error.line);
}

void LogDeclHint(const sslRESULT& r, const char* hint)
{
    if (r.code != sslST_OK && hint && *hint) {
        const dsSTRING text = dsStrFormat("Hint: %s", hint);
        sslLogError(text.CStr(), r.line);
    }
}

}   // namespace

// Runs one compile entry over the text: a compiler for `system` and `cls`,
// the first token read, then `body`; a compile error is reported and
// becomes the status.
template <class BODY>
sslRESULT CompileEntry(sslSystem* system, sslLEX& lex, sslCLASS* cls, const sslOBJ_REF& container, BODY body)
{
    // Reading the first token is inside the try as well, so an sslERROR it throws becomes a status
    // too. Other exception types pass through. Declarations finished before the error stay in the
    // class.
    try {
        sslCOMPILER compiler(system, lex, cls, container);
        lex.Next(false);
        body(compiler);
    } catch (const sslERROR& error) {
        Report(error, lex);
        return error.ToResult();
    }
    return sslRESULT();
}

sslRESULT sslCompileClassScript(sslCLASS* cls, sslLEX& lex, const sslOBJ_REF& container)
{
    return CompileEntry(cls ? cls->system : nullptr, lex, cls, container,
                        [](sslCOMPILER& compiler) { compiler.CompileScript(); });
}

sslRESULT sslCompileStandaloneFunction(sslSystem* system, sslLEX& lex, sslSTANDALONE_FUNC& holder)
{
    return CompileEntry(system, lex, nullptr, sslOBJ_REF(),
                        [&holder](sslCOMPILER& compiler) { compiler.CompileStandalone(holder); });
}

sslRESULT sslScanContainers(sslLEX& lex, dsVECTOR<dsSTRING>& out)
{
    return CompileEntry(nullptr, lex, nullptr, sslOBJ_REF(),
                        [&out](sslCOMPILER& compiler) { compiler.ScanContainers(out); });
}

sslRESULT sslCLASS_REF::ParseScript(const char* text, const char* hint) const
{
    sslRESULT r;
    if (!target) {
        r.SetCode(sslST_REFUSED, "trying to parse script for empty class");
    } else {
        sslLEX lex(text, sslLEX_NO_LIMIT);
        r = sslCompileClassScript(target, lex, sslOBJ_REF());
    }
    LogDeclHint(r, hint);
    return r;
}

sslRESULT sslOBJ_REF::ParseScript(const char* text, const char* hint) const
{
    sslRESULT r;
    sslCLASS* cls = target ? target->GetClass() : nullptr;
    if (!target) {
        r.SetCode(sslST_REFUSED, "trying to parse script for empty object");
    } else if (!cls) {
        r.SetCode(sslST_REFUSED, "trying to parse script for empty class");
    } else {
        // Building the object's values fixed the layout, and AddStoredMember and AddConst would
        // refuse. A finalised class still refuses, because only the layout flag is cleared.
        cls->UnfixLayout();
        sslLEX lex(text, sslLEX_NO_LIMIT);
        r = sslCompileClassScript(cls, lex, *this);
        // Re-lay the values: new stored variables take their defaults, the
        // values the object already had are kept (slots are only appended).
        dsVECTOR<dsDATA> previous(target->values);
        // Done whether or not the compile succeeded, since variables added before an error need
        // slots too. With values 7 and 8 and one new variable, InitValues lays out three slots, 0
        // and 1 get 7 and 8 back, and slot 2 keeps its default.
        target->InitValues();
        for (int slot = 0; slot < previous.Count() && slot < target->values.Count(); ++slot)
            target->values[slot] = previous[slot];
    }
    LogDeclHint(r, hint);
    return r;
}

sslRESULT sslSystem::CompileFunction(const char* text, sslSTANDALONE_FUNC& out, const char* hint)
{
    sslLEX lex(text, sslLEX_NO_LIMIT);
    const sslRESULT r = sslCompileStandaloneFunction(this, lex, out);
    LogDeclHint(r, hint);
    return r;
}

sslRESULT sslOBJ_REF::CallStandalone(const sslSTANDALONE_FUNC& function) const
{
    sslRESULT r;
    if (!target)
        return r.SetCode(sslST_REFUSED, "calling standanlone function of the <null> object");
    // Nothing to run or a dead object is no error: the status is OK and no call is made, unlike
    // the null object above.
    if (!function.Get() || (target->flags & sslOBJ_DEAD))
        return r;
    // The run writes the identifier caches in the code.
    return ssl::CallFunctionRecord(target, const_cast<sslFUNC*>(function.Get()));
}
