#include "ssl/ssl_obj_ref.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <new>

#include "ds/ds_optable.h"
#include "ds/ds_types_scalar.h"
#include "ds/ds_vector.h"

// --- sslRESULT ---------------------------------------------------------------------

sslRESULT& sslRESULT::SetCode(int newCode, const char* format, ...)
{
    code = newCode;
    if (format) {
        // The message has no reader: it is formed and dropped.
        va_list args;
        va_start(args, format);
        dsSTRING message = dsStrFormatV(format, args);
        va_end(args);
    }
    return *this;
}

namespace {

std::atomic<int32_t> g_liveObjects{0};
std::atomic<int32_t> g_liveClasses{0};

// Base chains are built one class at a time and cannot loop; the bound
// guards against a corrupted chain.
constexpr int kMaxBaseDepth = 256;

} // namespace

int32_t sslGetLiveObjectCount() { return g_liveObjects.load(std::memory_order_relaxed); }
int32_t sslGetLiveClassCount() { return g_liveClasses.load(std::memory_order_relaxed); }

// --- classes -------------------------------------------------------------------------

// One member of a class. Inherited entries are copies of the base's.
struct sslMEMBER {
    dsSTRID name;
    uint8_t kind;
    uint8_t inherited;
    int flags;                  // functions: 0x2 callable on a dead object, 0x4 static
    int paramCount;
    sslCB_FUNC_EX callback;     // MK_CB_FUNC only
};

// The class's own names, sorted by the address of the interned id.
struct sslNAME_ENTRY {
    dsSTRID name;
    int index;
};

class sslCLASS {
public:
    sslCLASS(const sslCLASS_REF& baseClass, sslSystem* owner) : system(owner), base(baseClass)
    {
        if (sslCLASS* b = base.Get()) {
            if (!system)
                system = b->system;
            members.Reserve(b->members.Count());
            for (const sslMEMBER& m : b->members) {
                sslMEMBER copy = m;
                copy.inherited = 1;
                members.Push(copy);
            }
        }
        g_liveClasses.fetch_add(1, std::memory_order_relaxed);
    }
    ~sslCLASS() { g_liveClasses.fetch_sub(1, std::memory_order_relaxed); }

    // Position of `name` in the own name table, or where it would go.
    int32_t LowerBound(dsSTRID name) const
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(name.GetStr());
        int32_t lo = 0, hi = names.Count();
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (reinterpret_cast<uintptr_t>(names[mid].name.GetStr()) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    int FindOwn(dsSTRID name) const
    {
        const int32_t at = LowerBound(name);
        return at < names.Count() && names[at].name == name ? names[at].index : -1;
    }

    int FindMember(dsSTRID name) const
    {
        const sslCLASS* c = this;
        for (int depth = 0; c && depth < kMaxBaseDepth; ++depth, c = c->base.Get()) {
            const int index = c->FindOwn(name);
            if (index >= 0)
                return index;
        }
        return -1;
    }

    const sslMEMBER* Member(int index) const
    {
        return index >= 0 && index < members.Count() ? &members[index] : nullptr;
    }

    // Appends a member after the finalised and name checks.
    sslRESULT AddMember(const sslMEMBER& member)
    {
        sslRESULT r;
        if (flags & sslCLASS_FINALIZED)
            return r.SetCode(1, "class is finalized, can't add ssl-func '%s'", member.name.GetStr());
        if (FindMember(member.name) >= 0)
            return r.SetCode(4, nullptr);
        const int index = members.Push(member);
        names.Insert(LowerBound(member.name), sslNAME_ENTRY{member.name, index});
        return r;
    }

    std::atomic<int32_t> refCount{0};
    sslSystem* system;
    sslCLASS_REF base;
    int flags = 0;
    dsVECTOR<sslNAME_ENTRY> names;
    dsVECTOR<sslMEMBER> members;
};

sslCLASS_REF::sslCLASS_REF(sslCLASS* t) noexcept : target(t)
{
    if (t)
        t->refCount.fetch_add(1, std::memory_order_relaxed);
}

sslCLASS_REF& sslCLASS_REF::operator=(const sslCLASS_REF& other) noexcept
{
    if (other.target != target) {
        sslCLASS_REF keep(other);
        *this = static_cast<sslCLASS_REF&&>(keep);
    }
    return *this;
}

sslCLASS_REF& sslCLASS_REF::operator=(sslCLASS_REF&& other) noexcept
{
    if (this != &other) {
        sslCLASS* old = target;
        target = other.target;
        other.target = nullptr;
        if (old && old->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
            delete old;
    }
    return *this;
}

void sslCLASS_REF::Release() noexcept
{
    if (sslCLASS* t = target) {
        target = nullptr;
        if (t->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
            delete t;
    }
}

sslSystem* sslCLASS_REF::GetSystem() const noexcept { return target ? target->system : nullptr; }
int sslCLASS_REF::FindMember(dsSTRID name) const { return target ? target->FindMember(name) : -1; }
int sslCLASS_REF::GetMemberCount() const { return target ? target->members.Count() : 0; }
int sslCLASS_REF::GetFlags() const { return target ? target->flags : 0; }

int sslCLASS_REF::GetMemberKind(int index) const
{
    const sslMEMBER* m = target ? target->Member(index) : nullptr;
    return m ? m->kind : -1;
}

int sslCLASS_REF::GetParamCount(int index) const
{
    const sslMEMBER* m = target ? target->Member(index) : nullptr;
    return m && (m->kind == MK_CB_FUNC || m->kind == MK_EVENT) ? m->paramCount : -1;
}

void sslCLASS_REF::Finalize() const
{
    if (target)
        target->flags |= sslCLASS_FINALIZED | sslCLASS_LAYOUT_FIXED;
}

// --- signature text ----------------------------------------------------------------

namespace {

struct SIGNATURE {
    dsSTRID name;
    int paramCount = 0;
};

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class SIGNATURE_READER {
public:
    explicit SIGNATURE_READER(const char* text) : p(text) {}

    void SkipSpace()
    {
        while (IsSpace(*p))
            ++p;
    }
    bool AtIdent() { SkipSpace(); return IsIdentStart(*p); }
    // Reads an identifier at the current position; its length, 0 when none.
    int Ident(const char** start)
    {
        SkipSpace();
        *start = p;
        if (!IsIdentStart(*p))
            return 0;
        while (IsIdentChar(*p))
            ++p;
        return static_cast<int>(p - *start);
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
    char Peek() { SkipSpace(); return *p; }
    char PeekNext() const { return *p ? p[1] : 0; }

    // A type: "*" or an identifier.
    bool Type()
    {
        if (Take('*'))
            return true;
        const char* s;
        return Ident(&s) > 0;
    }

    // A constant, optionally after "-" or "not": a number, a quoted text
    // (backslash escapes) or an identifier (true, false, null, named
    // constants).
    bool Constant()
    {
        if (!Take('-'))
            TakeWord("not");
        SkipSpace();
        if (*p == '"') {
            for (++p; *p != '"'; ++p) {
                if (*p == 0)
                    return false;
                if (*p == '\\' && p[1] != 0)
                    ++p;
            }
            ++p;
            return true;
        }
        if ((*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9')) {
            while (IsIdentChar(*p) || *p == '.' ||
                   ((*p == '+' || *p == '-') && (p[-1] == 'e' || p[-1] == 'E')))
                ++p;
            return true;
        }
        const char* s;
        return Ident(&s) > 0;
    }

private:
    const char* p;
};

// Reads a member heading: name, optional parameter list, optional result
// type (functions only). Trailing text is ignored. 0 or 3 (syntax error).
int ParseSignature(const char* text, bool isEvent, SIGNATURE& out)
{
    if (!text)
        return 3;
    SIGNATURE_READER r(text);
    const char* start;
    const int length = r.Ident(&start);
    if (length == 0)
        return 3;
    dsSTRING name(start, length);
    out.name = dsSTRID(name);
    out.paramCount = 0;
    if (r.Take('(')) {
        while (r.AtIdent()) {
            const char* paramName;
            r.Ident(&paramName);
            ++out.paramCount;
            if (r.Peek() == ':' && r.PeekNext() == '=') {
                r.Take(':');
                r.Take('=');
                if (!r.Constant())
                    return 3;
            } else {
                if (r.Take(':') && !r.Type())
                    return 3;
                if (r.Peek() == ':' && r.PeekNext() == '=') {
                    r.Take(':');
                    r.Take('=');
                    if (!r.Constant())
                        return 3;
                } else if (r.Take('=') && !r.Constant()) {
                    return 3;
                }
            }
            if (!r.Take(','))
                break;
        }
        if (!r.Take(')'))
            return 3;
    }
    if (!isEvent && r.Take(':') && !r.Type())
        return 3;
    return 0;
}

sslRESULT AddBoundMember(sslCLASS* cls, const char* signature, uint8_t kind, int flags,
                         sslCB_FUNC_EX callback, int* memberIndex)
{
    sslRESULT r;
    SIGNATURE sig;
    if (ParseSignature(signature, kind == MK_EVENT, sig) != 0)
        return r.SetCode(3, "bad signature '%s'", signature ? signature : "");
    r = cls->AddMember(sslMEMBER{sig.name, kind, 0, flags, sig.paramCount, callback});
    if (r.code == 0 && memberIndex)
        *memberIndex = cls->FindMember(sig.name);
    return r;
}

} // namespace

sslRESULT sslCLASS_REF::AddCbFuncEx(const char* signature, sslCB_FUNC_EX callback, const char*, int* memberIndex) const
{
    sslRESULT r;
    if (!target)
        return r.SetCode(1, "trying to add cb-func to empty class");
    return AddBoundMember(target, signature, MK_CB_FUNC, 0x4, callback, memberIndex);
}

sslRESULT sslCLASS_REF::AddEvent(const char* signature, const char*, int* memberIndex) const
{
    sslRESULT r;
    if (!target)
        return r.SetCode(1, "trying to register event in empty class");
    return AddBoundMember(target, signature, MK_EVENT, 0, nullptr, memberIndex);
}

// --- objects -------------------------------------------------------------------------

class sslOBJECT {
public:
    sslOBJECT(const char* objectName, const sslCLASS_REF& objectClass, void* owner)
        : name(objectName), native(owner), cls(objectClass)
    {
        g_liveObjects.fetch_add(1, std::memory_order_relaxed);
    }
    ~sslOBJECT() { g_liveObjects.fetch_sub(1, std::memory_order_relaxed); }

    std::atomic<int32_t> refCount{0};
    dsSTRING name;
    int flags = 0;
    void* native;
    sslCLASS_REF cls;
};

sslOBJ_REF::sslOBJ_REF(sslOBJECT* t) noexcept : target(t)
{
    if (t)
        t->refCount.fetch_add(1, std::memory_order_relaxed);
}

sslOBJ_REF& sslOBJ_REF::operator=(const sslOBJ_REF& other) noexcept
{
    if (other.target != target) {
        sslOBJ_REF keep(other);
        *this = static_cast<sslOBJ_REF&&>(keep);
    }
    return *this;
}

sslOBJ_REF& sslOBJ_REF::operator=(sslOBJ_REF&& other) noexcept
{
    if (this != &other) {
        sslOBJECT* old = target;
        target = other.target;
        other.target = nullptr;
        if (old && old->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
            delete old;
    }
    return *this;
}

void sslOBJ_REF::Release() noexcept
{
    if (sslOBJECT* t = target) {
        target = nullptr;
        if (t->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
            delete t;
    }
}

void* sslOBJ_REF::GetNative() const noexcept { return target ? target->native : nullptr; }
sslCLASS_REF sslOBJ_REF::GetClass() const { return target ? target->cls : sslCLASS_REF(); }
dsSTRING sslOBJ_REF::GetName() const { return target ? target->name : dsSTRING(); }
const char* sslOBJ_REF::GetNameForLog() const noexcept { return target ? target->name.CStr() : "<<nullobj>>"; }
int sslOBJ_REF::GetFlags() const noexcept { return target ? target->flags : 0; }
int32_t sslOBJ_REF::GetRefCount() const noexcept { return target ? target->refCount.load(std::memory_order_relaxed) : 0; }

bool sslOBJ_REF::HasFunc(dsSTRID name) const
{
    if (!target)
        return false;
    const int kind = target->cls.GetMemberKind(target->cls.FindMember(name));
    return kind == MK_CB_FUNC || kind == MK_SSL_FUNC;
}

sslRESULT sslOBJ_REF::CallFuncByIdx(int index, dsDATA* arguments, int count, dsDATA* result,
                                    const sslOBJ_REF* bound) const
{
    sslRESULT r;
    if (!target)
        return r.SetCode(1, "Script wasn't parsed. For programmers: func idx %i, obj <null>", index);
    const sslCLASS* cls = target->cls.Get();
    const sslMEMBER* m = cls ? cls->Member(index) : nullptr;
    if (!m)
        return r.SetCode(7, "index %i is not in range for object '%s'", index, GetNameForLog());
    if (m->kind != MK_CB_FUNC)
        return r.SetCode(7, "'%s' is not a function in for object '%s'", m->name.GetStr(), GetNameForLog());
    if ((target->flags & sslOBJ_DEAD) && !(m->flags & 0x2))
        return r;
    if (!arguments || count < 0)
        count = 0;
    dsDATA scratch;
    dsDATA* out = result ? result : &scratch;
    out->Clear();
    if (m->callback)
        m->callback(count, arguments, *this, out, bound ? *bound : sslOBJ_REF());
    return r;
}

sslRESULT sslOBJ_REF::CallFuncByName(dsSTRID name, dsDATA* arguments, int count, dsDATA* result,
                                     const sslOBJ_REF* bound) const
{
    sslRESULT r;
    if (!target)
        return r.SetCode(1, "calling function '%s' of the <null> object", name.GetStr());
    const int index = target->cls.FindMember(name);
    if (index < 0)
        return r.SetCode(4, "function '%s' not found in object '%s'", name.GetStr(), GetNameForLog());
    return CallFuncByIdx(index, arguments, count, result, bound);
}

sslRESULT sslOBJ_REF::HandleEventByName(dsSTRID name, int, dsDATA*) const
{
    sslRESULT r;
    if (!target)
        return r.SetCode(1, "handle event '%s' on the <null> object", name.GetStr());
    const int index = target->cls.FindMember(name);
    if (index < 0)
        return r.SetCode(4, "event '%s' not found in object '%s'", name.GetStr(), GetNameForLog());
    if (target->cls.GetMemberKind(index) != MK_EVENT)
        return r.SetCode(7, "'%s' is not an event in for object '%s'", name.GetStr(), GetNameForLog());
    return r;
}

dsDATA sslOBJ_REF::ToData() const
{
    dsDATA value;
    dsDataFromObjectRef(value, *this);
    return value;
}

// --- the run time ----------------------------------------------------------------

struct sslSystem::LISTS {
    dsVECTOR<sslOBJ_REF> all;      // live objects in creation order
    dsVECTOR<sslOBJ_REF> named;    // live named objects, sorted by name (unsigned bytes)

    // Position of `name` among the named objects, or where it would go.
    int32_t LowerBound(const char* name, bool* found) const
    {
        int32_t lo = 0, hi = named.Count();
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const int c = std::strcmp(named[mid].Get()->name.CStr(), name);
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        *found = lo < named.Count() && std::strcmp(named[lo].Get()->name.CStr(), name) == 0;
        return lo;
    }
};

sslSystem::sslSystem() : lists(new LISTS) {}

sslSystem::~sslSystem()
{
    Term();
    delete lists;
}

sslCLASS_REF sslSystem::CreateClass(const sslCLASS_REF& base)
{
    lastStatus = sslRESULT();
    base.Finalize();
    return sslCLASS_REF(new sslCLASS(base, this));
}

sslOBJ_REF sslSystem::CreateObject(const sslCLASS_REF& cls, const char* name, void* native)
{
    lastStatus = sslRESULT();
    if (!cls) {
        sslRESULT().SetCode(1, "Trying to create object('%s') with no class", name ? name : "");
        return sslOBJ_REF();
    }
    sslOBJ_REF object(new sslOBJECT(name, cls, native));
    lists->all.Push(object);
    if (name && *name) {
        bool found = false;
        const int32_t at = lists->LowerBound(name, &found);
        if (found)
            sslRESULT().SetCode(0, "object '%s' already exist, new one added as unnamed", name);
        else
            lists->named.Insert(at, object);
    }
    return object;
}

void sslSystem::RemoveObject(const sslOBJ_REF& object)
{
    lastStatus = sslRESULT();
    sslOBJECT* o = object.Get();
    if (!o)
        return;
    if (o->flags & sslOBJ_DEAD) {
        sslRESULT().SetCode(0, "can't remove object '%s': already dead", o->name.CStr());
        return;
    }
    o->flags |= sslOBJ_DEAD;
    // Keep the object alive while the lists drop it: `object` may be one of
    // their entries.
    sslOBJ_REF keep(object);
    for (int32_t i = 0; i < lists->all.Count(); ++i) {
        if (lists->all[i] == keep) {
            lists->all.Erase(i);
            break;
        }
    }
    for (int32_t i = lists->named.Count() - 1; i >= 0; --i) {
        if (lists->named[i] == keep)
            lists->named.Erase(i);
    }
}

sslOBJ_REF sslSystem::FindObject(const char* name) const
{
    if (!name || !*name)
        return sslOBJ_REF();
    bool found = false;
    const int32_t at = lists->LowerBound(name, &found);
    return found ? lists->named[at] : sslOBJ_REF();
}

int sslSystem::GetObjectCount() const { return lists->all.Count(); }

void sslSystem::Term()
{
    for (sslOBJ_REF& o : lists->all)
        o.Get()->flags |= sslOBJ_DEAD;
    lists->named.Destroy();
    lists->all.Destroy();
}

sslSystem* sslGetSystem()
{
    static dsIMMORTAL<sslSystem> system;
    return &system.object;
}

// --- the "ssl_object" value type -------------------------------------------------

namespace ds_data {

namespace {

const sslOBJ_REF* Ref(const void* value) { return std::launder(static_cast<const sslOBJ_REF*>(value)); }
sslOBJ_REF* Ref(void* value) { return std::launder(static_cast<sslOBJ_REF*>(value)); }

constinit dsIMMORTAL<dsDATA_TYPE_IMPL<sslOBJ_REF>> g_objectType;

} // namespace

const dsDATA_TYPE_IMPL<sslOBJ_REF>& dsDATA_TYPE_IMPL<sslOBJ_REF>::Instance() noexcept
{
    return g_objectType.object;
}

// The interface asks without a value, and which members exist depends on
// the object's class: sslOBJ_REF::HasFunc answers for one object.
bool dsDATA_TYPE_IMPL<sslOBJ_REF>::HasFunction(dsSTRID) const
{
    return false;
}

bool dsDATA_TYPE_IMPL<sslOBJ_REF>::CallFunction(dsSTRID name, void* value, dsDATA* arguments, int count,
                                                 dsDATA* result) const
{
    const sslOBJ_REF& object = *Ref(value);
    const int index = object.GetClass().FindMember(name);
    if (index < 0)
        return false;
    dsDATA scratch;
    dsDATA* out = result ? result : &scratch;
    out->Reset(&dsGetNullType());
    return object.CallFuncByIdx(index, arguments, count, out).code == 0;
}

void dsDATA_TYPE_IMPL<sslOBJ_REF>::ToText(dsSTRING& out, const void*) const
{
    out = "undef";
}

// --- operator-table entries and registration ------------------------------------

namespace {

int NullToObject(const void*, void* destination)
{
    Ref(destination)->Release();
    return 1;
}

int PutBool(dsDATA* result, bool b)
{
    result->AssignBool(b);
    return 1;
}

int ObjectEq(const void* left, const void* right, dsDATA* result)
{
    return PutBool(result, Ref(left)->Get() == Ref(right)->Get());
}

int ObjectNe(const void* left, const void* right, dsDATA* result)
{
    return PutBool(result, Ref(left)->Get() != Ref(right)->Get());
}

// References have no order: equal or not comparable.
int ObjectCompare(const void* left, const void* right)
{
    return Ref(left)->Get() == Ref(right)->Get() ? 0 : -1;
}

} // namespace

void RegisterSslObjectType()
{
    RegisterTypeIndexRaw(&g_objectType.object);
}

void RegisterSslObjectEntries()
{
    constexpr int O = dsTYPE_ID_SSL_OBJECT;
    RegisterConversionRaw(dsTYPE_ID_NULL, O, &NullToObject, &NullToObject, 0x1f);
    RegisterBinaryOpRaw(dsOP_EQ, O, O, &ObjectEq);
    RegisterBinaryOpRaw(dsOP_NE, O, O, &ObjectNe);
    RegisterCompareRaw(O, O, &ObjectCompare);
}

} // namespace ds_data

bool dsDataGetSslRef(const dsDATA& value, sslOBJ_REF& out, int mode)
{
    const dsDATA_TYPE* type = value.GetType();
    if (!type)
        return false;
    const dsDATA_TYPE* objectType = &dsGetSslObjectType();
    if (type == objectType) {
        out = *static_cast<const sslOBJ_REF*>(value.GetConstData());
        return true;
    }
    sslOBJ_REF converted;
    if (!type->ConvertData(value.GetConstData(), &converted, objectType, mode))
        return false;
    out = static_cast<sslOBJ_REF&&>(converted);
    return true;
}

sslOBJ_REF dsDataToSslRef(const dsDATA& value)
{
    if (value.IsEmpty())
        return sslOBJ_REF();
    dsDATA temp(value);
    if (!temp.ConvertTo(&dsGetSslObjectType(), dsCONV_EXPLICIT))
        return sslOBJ_REF();
    return *static_cast<const sslOBJ_REF*>(temp.GetConstData());
}

void dsDataFromObjectRef(dsDATA& value, const sslOBJ_REF& object)
{
    value.AssignTyped(&dsGetSslObjectType(), &object);
}

bool dsDATA::GetSslRef(sslOBJ_REF& out, int mode) const { return dsDataGetSslRef(*this, out, mode); }

sslOBJ_REF dsDATA::ToSslRef() const { return dsDataToSslRef(*this); }
