#include "engine/ps/ps_array.h"

#include <cstring>
#include <new>

#include "engine/ds/ds_arena.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ds/ds_word_type.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_body.h"
#include "engine/ps/ps_types.h"

struct psARRAY_BODY {
    int32_t refCount;
    // Built by a reader from its arena alone (FromRelocated): the body, the
    // element list and every element in blocks of that arena; any change
    // after clears it (see ps_section::HeldWithin).
    int32_t ownBlocks;
    dsVECTOR<dsDATA> elements;
};

namespace {

// This thread's arena unless a tree is being read into it (see Ensure).
dsARENA* PsArrayUnownedArena()
{
    dsARENA* arena = dsARENA::Current();
    return arena != nullptr && arena->Owner() == nullptr ? arena : nullptr;
}

// The body is about to change: its blocks are no longer its arena's alone,
// and a read tree holding it (its chunk sealed) is freed by the walk.
void PsArrayNoteChange(psARRAY_BODY* body)
{
    body->ownBlocks = 0;
    dsArenaNoteChange(body);
}

}   // namespace

// --- handle ----------------------------------------------------------------------------

// A body from an arena also tells its chunk (dsArenaNoteShare), so that a
// tree freed whole knows whether an array of it is held.
psARRAY::psARRAY(const psARRAY& other) noexcept : m_body(other.m_body)
{
    if (m_body) {
        ++m_body->refCount;
        dsArenaNoteShare(m_body, 1);
    }
}

psARRAY& psARRAY::operator=(const psARRAY& other) noexcept
{
    psARRAY_BODY* incoming = other.m_body;
    if (incoming) {
        ++incoming->refCount;
        dsArenaNoteShare(incoming, 1);
    }
    Release();
    m_body = incoming;
    return *this;
}

psARRAY& psARRAY::operator=(psARRAY&& other) noexcept
{
    if (this != &other) {
        Release();
        m_body = other.m_body;
        other.m_body = nullptr;
    }
    return *this;
}

psARRAY::~psARRAY() { Release(); }

void psARRAY::Release() noexcept
{
    psARRAY_BODY* old = m_body;
    m_body = nullptr;
    if (old == nullptr)
        return;
    dsArenaNoteShare(old, -1);
    if (--old->refCount == 0) {
        // One pass releases what the elements hold: numbers need nothing,
        // strings are let go without a call through their type; the list is
        // then freed without running the elements' destructors.
        static const dsDATA_TYPE* const intType = &dsGetIntType();
        static const dsDATA_TYPE* const floatType = &dsGetFloatType();
        static const dsDATA_TYPE* const stringType = &dsGetStringType();
        static const dsDATA_TYPE* const flagType = &psGetBoolType();
        for (dsDATA& element : old->elements) {
            const dsDATA_TYPE* type = element.GetType();
            if (type == intType || type == floatType || type == flagType || type == nullptr)
                continue;
            if (type == stringType)
                std::launder(static_cast<dsSTRING*>(element.Word()))->~dsSTRING();
            else
                type->Destroy(element.Word());
        }
        old->elements.DropUndestroyed();
        if (dsArenaOwns(old)) {
            old->~psARRAY_BODY();
            dsArenaFree(old, sizeof(psARRAY_BODY));
        } else {
            delete old;
        }
    }
}

psARRAY_BODY* psARRAY::Ensure()
{
    if (!m_body) {
        psGetArrayType();   // the types are registered before the first array exists
        // Arrays a reader builds come from its arena (FromRelocated); those
        // made while a tree is read into its arena are not the tree's and
        // come from the heap, so that freeing the tree whole leaves them.
        if (dsARENA* arena = PsArrayUnownedArena())
            m_body = ::new (arena->Alloc(sizeof(psARRAY_BODY))) psARRAY_BODY{1, 0, {}};
        else
            m_body = new psARRAY_BODY{1, 0, {}};
    }
    PsArrayNoteChange(m_body);
    return m_body;
}

bool psARRAY::IsEmpty() const noexcept { return !m_body || m_body->elements.IsEmpty(); }
int psARRAY::Count() const noexcept { return m_body ? m_body->elements.Count() : 0; }
const dsVECTOR<dsDATA>* psARRAY::GetElements() const noexcept { return m_body ? &m_body->elements : nullptr; }

// --- reads -----------------------------------------------------------------------------

dsDATA psARRAY::Get(int i) const
{
    if (!m_body || i < 0 || i >= m_body->elements.Count())
        return dsDATA();
    return m_body->elements[i];
}

int psARRAY::GetInt(int i, int def) const
{
    psDataToInt(Get(i), def);
    return def;
}

float psARRAY::GetFloat(int i, float def) const
{
    psDataToFloat(Get(i), def);
    return def;
}

int psARRAY::GetBool(int i, int def) const
{
    psDataToBool(Get(i), def);
    return def;
}

dsSTRING psARRAY::GetString(int i, const dsSTRING& def) const
{
    dsSTRING out(def);
    dsDataToString(Get(i), out);
    return out;
}

dsSTRID psARRAY::GetStrId(int i, dsSTRID def) const
{
    dsSTRING text;
    if (!dsDataToString(Get(i), text))
        return def;
    return dsSTRID(text);
}

psSECTION psARRAY::GetSection(int i) const
{
    psSECTION out;
    psDataToSection(Get(i), out);
    return out;
}

psARRAY psARRAY::GetArray(int i) const
{
    psARRAY out;
    psDataToArray(Get(i), out);
    return out;
}

// --- changes ---------------------------------------------------------------------------

void psARRAY::Append(const dsDATA& value) { Ensure()->elements.Push(value); }

void psARRAY::Insert(int i, const dsDATA& value)
{
    dsVECTOR<dsDATA>& elements = Ensure()->elements;
    const int at = i < 0 ? 0 : i > elements.Count() ? elements.Count() : i;
    elements.Insert(at, value);
}

void psARRAY::SetAt(int i, const dsDATA& value)
{
    if (m_body && i >= 0 && i < m_body->elements.Count()) {
        PsArrayNoteChange(m_body);
        m_body->elements[i] = value;
    }
}

void psARRAY::Erase(int i, int n)
{
    if (!m_body || i < 0 || n <= 0 || i >= m_body->elements.Count())
        return;
    const int available = m_body->elements.Count() - i;
    PsArrayNoteChange(m_body);
    m_body->elements.Erase(i, n < available ? n : available);
}

void psARRAY::RemoveLast()
{
    if (m_body) {
        PsArrayNoteChange(m_body);
        m_body->elements.Pop();
    }
}

void psARRAY::Clear()
{
    if (m_body) {
        PsArrayNoteChange(m_body);
        m_body->elements.Clear();
    }
}

void psARRAY::Assign(const dsDATA* values, int n)
{
    if (n <= 0) {
        Clear();
        if (m_body) {
            PsArrayNoteChange(m_body);
            m_body->elements.ShrinkToFit();
        }
        return;
    }
    // Built aside first: the values may be elements of this array.
    dsVECTOR<dsDATA> copy;
    copy.ReserveIn(PsArrayUnownedArena(), n);
    for (int k = 0; k < n; ++k)
        copy.Push(values[k]);
    Ensure()->elements = static_cast<dsVECTOR<dsDATA>&&>(copy);
}

void psARRAY::AssignMoved(dsDATA* values, int n)
{
    if (n <= 0) {
        Assign(values, n);
        return;
    }
    dsVECTOR<dsDATA> moved;
    moved.ReserveIn(PsArrayUnownedArena(), n);
    for (int k = 0; k < n; ++k)
        moved.PushDefault() = static_cast<dsDATA&&>(values[k]);
    Ensure()->elements = static_cast<dsVECTOR<dsDATA>&&>(moved);
}

psARRAY psARRAY::FromRelocated(dsDATA* values, int n, bool vouched, bool* whole, bool noSection)
{
    psARRAY array;
    dsARENA* arena = dsARENA::Current();
    if (arena == nullptr) {
        array.Ensure()->elements.AppendRelocated(values, n, nullptr);
        if (whole != nullptr)
            *whole = false;
        return array;
    }
    psGetArrayType();
    // A body and a list just taken from the arena lie in no sealed chunk
    // (an arena's chunks are sealed as it ends): nothing to note, as Ensure
    // would. The list is made for exactly the values.
    psARRAY_BODY* body = ::new (arena->Alloc(sizeof(psARRAY_BODY))) psARRAY_BODY{1, 0, {}};
    array.m_body = body;
    if (n > 0) {
        void* items = arena->Alloc(sizeof(dsDATA) * static_cast<size_t>(n));
        std::memcpy(items, static_cast<const void*>(values), sizeof(dsDATA) * static_cast<size_t>(n));
        body->elements.TakeItems(static_cast<dsDATA*>(items), n, n);
    }
    // Its blocks are the arena's alone when the body, the list and each
    // element lie in it (a tree of that arena can then be freed whole).
    if (arena->Owner() != nullptr) {
        const uint64_t serial = arena->Serial();
        bool own = dsArenaOwns(body) && dsArenaSerialOf(body) == serial &&
                   (n == 0 || (dsArenaOwns(body->elements.Data()) && dsArenaSerialOf(body->elements.Data()) == serial));
        // Vouched-for values need a look only when they are sections, and
        // none when the caller knows there is none among them. They are
        // read where they were: the copy's bytes were just written, and
        // reading them back waits for those writes.
        const ps_section::PLAIN_TYPES& plain = ps_section::PlainTypes();
        if (!vouched || !noSection)
            for (int i = 0; own && i < n; ++i)
                if (!vouched || values[i].GetType() == plain.sectionType)
                    own = ps_section::HeldWithin(values[i], plain, nullptr, serial);
        body->ownBlocks = own ? 1 : 0;
    }
    if (whole != nullptr)
        *whole = body->ownBlocks != 0;
    return array;
}

namespace ps_section {

bool ArrayHeldWithin(const void* word, uint64_t serial)
{
    const psARRAY_BODY* body = static_cast<const psARRAY*>(word)->m_body;
    return body == nullptr || (body->ownBlocks != 0 && dsArenaOwns(body) && dsArenaSerialOf(body) == serial);
}

}   // namespace ps_section

psARRAY psARRAY::Clone() const
{
    psARRAY copy;
    if (!IsEmpty())
        copy.Assign(m_body->elements);
    return copy;
}

// --- the value type ----------------------------------------------------------------------

namespace ds_data {

template <>
class dsDATA_TYPE_IMPL<psARRAY> final : public dsWORD_VALUE_TYPE<psARRAY> {
public:
    constexpr dsDATA_TYPE_IMPL() noexcept : dsWORD_VALUE_TYPE<psARRAY>(dsTYPE_INDEX_PS_ARRAY) {}

    static const dsDATA_TYPE_IMPL& Instance() noexcept
    {
        static constinit dsIMMORTAL<dsDATA_TYPE_IMPL> instance;
        return instance.object;
    }

    bool HasFunction(dsSTRID name) const override
    {
        return name == RefNewName() || name == CountName() || name == GetName();
    }
    bool HasProperty(dsSTRID) const override { return false; }

    // "ref_New" gives a new null array; "Count" the element count; "Get"
    // (index, read as int in mode 2) a copy of the element. "Get" without an
    // argument forms the missing-argument diagnostic and leaves the result.
    bool CallFunction(dsSTRID name, void* value, dsDATA* arguments, int count, dsDATA* result) const override
    {
        if (name == RefNewName()) {
            if (result) {
                const psARRAY fresh;
                result->AssignTyped(this, &fresh);
            }
            return true;
        }
        if (name == CountName()) {
            if (value && result)
                result->AssignInt(Word(value)->Count());
            return true;
        }
        if (name == GetName()) {
            if (!arguments || count < 1) {
                ds_data_call::ReportMissingArguments(1);
                return true;
            }
            if (value && result)
                *result = Word(value)->Get(arguments[0].AsInt());
            return true;
        }
        Diagnostic("EH<dsDATA>: func '%s' not found", name);
        return false;
    }

    bool GetProperty(dsSTRID name, const void*, dsDATA*) const override
    {
        Diagnostic("EH<dsDATA>: property '%s' not found", name);
        return false;
    }
    bool SetProperty(dsSTRID name, void*, const dsDATA*) const override
    {
        Diagnostic("EH<dsDATA>: property '%s' not found", name);
        return false;
    }

    int GetTypeId() const override { return dsTYPE_ID_PS_ARRAY; }
    bool IsMTSafe(const void*) const override { return false; }
    const char* GetTypeName() const override { return "psARRAY"; }
    void ToText(dsSTRING& out, const void*) const override { out = "undef"; }

    // The names, interned when the type is registered.
    static dsSTRID RefNewName()
    {
        static const dsSTRID name("ref_New");
        return name;
    }
    static dsSTRID CountName()
    {
        static const dsSTRID name("Count");
        return name;
    }
    static dsSTRID GetName()
    {
        static const dsSTRID name("Get");
        return name;
    }

private:
    // The log has no sink: the text is formed and dropped.
    static void Diagnostic(const char* format, dsSTRID name)
    {
        dsSTRING text;
        text.Format(format, name.GetStr());
    }
};

}   // namespace ds_data

using ARRAY_TYPE = ds_data::dsDATA_TYPE_IMPL<psARRAY>;

dsDATA dsDataFromArray(const psARRAY& array)
{
    dsDATA value;
    if (!array.IsNull())
        value.AssignTyped(&psGetArrayType(), &array);
    return value;
}

dsDATA dsDataFromVector4(float x, float y, float z, float w)
{
    psARRAY array;
    const dsDATA elements[4] = {dsDATA::FromFloat(w), dsDATA::FromFloat(x), dsDATA::FromFloat(y), dsDATA::FromFloat(z)};
    array.Assign(elements, 4);
    return dsDataFromArray(array);
}

const dsDATA_TYPE& psGetArrayType()
{
    psRegisterTypes();
    return ARRAY_TYPE::Instance();
}

namespace {

// Array compares in progress on this thread. An array that holds itself,
// directly or deeper, would recurse without end, and every "not comparable"
// answer makes the value-level compare try again the other way round, so
// nesting is bounded three ways: a pair already being compared further up
// counts as equal; nesting deeper than kMaxCompareDepth, or more than
// kCompareBudget nested compares under one outermost compare, is not
// comparable.
constexpr int kMaxCompareDepth = 64;
constexpr int kCompareBudget = 10000;
struct COMPARING {
    const void* left;
    const void* right;
};
thread_local COMPARING t_comparing[kMaxCompareDepth];
thread_local int t_compareDepth = 0;
thread_local int t_compareCalls = 0;

// Element by element; the first result other than 0 decides (-1 included);
// then the shorter array is less.
int Compare(const void* left, const void* right)
{
    const void* leftBody = std::launder(static_cast<const psARRAY*>(left))->GetElements();
    const void* rightBody = std::launder(static_cast<const psARRAY*>(right))->GetElements();
    if (t_compareDepth == 0)
        t_compareCalls = 0;
    for (int d = 0; d < t_compareDepth; ++d)
        if (t_comparing[d].left == leftBody && t_comparing[d].right == rightBody)
            return 0;
    if (t_compareDepth >= kMaxCompareDepth || ++t_compareCalls > kCompareBudget)
        return -1;
    t_comparing[t_compareDepth] = COMPARING{leftBody, rightBody};
    struct DEPTH {
        DEPTH() { ++t_compareDepth; }
        ~DEPTH() { --t_compareDepth; }
    } depth;
    const dsVECTOR<dsDATA>* a = std::launder(static_cast<const psARRAY*>(left))->GetElements();
    const dsVECTOR<dsDATA>* b = std::launder(static_cast<const psARRAY*>(right))->GetElements();
    const int na = a ? a->Count() : 0;
    const int nb = b ? b->Count() : 0;
    for (int i = 0; i < na && i < nb; ++i) {
        const int r = (*a)[i].Compare((*b)[i]);
        if (r != 0)
            return r;
    }
    return na == nb ? 0 : na > nb ? 1 : 2;
}

}   // namespace

void psRegisterArrayType()
{
    ARRAY_TYPE::RefNewName();
    ARRAY_TYPE::CountName();
    ARRAY_TYPE::GetName();
    dsRegisterTypeIndex(&ARRAY_TYPE::Instance());
    dsRegisterCompare(dsTYPE_ID_PS_ARRAY, dsTYPE_ID_PS_ARRAY, &Compare);
}
