/*
 * Holds the default behaviour of value types and the operations of the tagged value built on them.
 * A value is a word plus a type pointer, where a null pointer means empty; the value operations
 * check that pointer and let the type construct, copy, convert or read the word. The type defaults
 * in turn look up functions in the operator table by type id, so a type without an entry simply
 * fails. Conversions run into a temporary that replaces the value only on success. A registry at
 * the end maps type indexes and type ids to type objects.
 */
#include "engine/ds/ds_data.h"

#include <atomic>
#include <new>

#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"

// --- dsDATA_TYPE defaults ------------------------------------------------------

bool dsDATA_TYPE::HasFunction(dsSTRID) const { return false; }
// Built from the two queries, so a type that overrides either one gets a matching answer here.
bool dsDATA_TYPE::HasMember(dsSTRID name, const void*) const { return HasFunction(name) || HasProperty(name); }
bool dsDATA_TYPE::HasProperty(dsSTRID) const { return false; }
bool dsDATA_TYPE::CallFunction(dsSTRID, void*, dsDATA*, int, dsDATA*) const { return false; }
bool dsDATA_TYPE::GetProperty(dsSTRID, const void*, dsDATA*) const { return false; }
bool dsDATA_TYPE::SetProperty(dsSTRID, void*, const dsDATA*) const { return false; }

// Works on plain data and so takes the table's second conversion word. ConvertValue is the
// counterpart for value words, and swapping them would hand a function the wrong kind of pointer.
bool dsDATA_TYPE::ConvertData(const void* sourceData, void* destinationData, const dsDATA_TYPE* target, int mode) const
{
    if (!target)
        return false;
    dsCONVERT_FUNC convert = dsGetConversionAlt(GetTypeId(), target->GetTypeId(), mode);
    return convert && convert(sourceData, destinationData) != 0;
}

bool dsDATA_TYPE::ConvertValue(const void* source, void* destination, const dsDATA_TYPE* target, int mode) const
{
    if (!target)
        return false;
    dsCONVERT_FUNC convert = dsGetConversion(GetTypeId(), target->GetTypeId(), mode);
    return convert && convert(source, destination) != 0;
}

const dsDATA_TYPE* dsDATA_TYPE::GetMTSafeAnalog() const { return dsGetTypeAnalog(GetTypeId()); }

// Gives 0 for equal, 1 for left greater or unordered, 2 for right greater and -1 when the pair has
// no compare. For ints, 3 against 5 gives 2.
int dsDATA_TYPE::Compare(const void* value, const void* other, const dsDATA_TYPE* otherType) const
{
    if (!otherType)
        return -1;
    dsCOMPARE_FUNC compare = dsGetCompare(GetTypeId(), otherType->GetTypeId());
    return compare ? compare(value, other) : -1;
}

// The file form arrives with the file objects; until then no type has one.
bool dsDATA_TYPE::Write(const void*, dsBYTE_STREAM*) const { return false; }
bool dsDATA_TYPE::Read(dsBYTE_STREAM*, void*) const { return false; }

// Empty defaults: nothing is written, and a read leaves the value as it was.
void dsDATA_TYPE::WriteBits(const void*, ds::BIT_STREAM*, void*) const {}
void dsDATA_TYPE::ReadBits(ds::BIT_STREAM*, void*, void*) const {}

int dsDATA_TYPE::UnaryOp(int op, const void* value, dsDATA* result) const
{
    dsUNARY_OP_FUNC function = dsGetUnaryOp(op, GetTypeId());
    return function ? function(value, result) : -1;
}

// -1 means the type pair has no such operator, which differs from the 0 of an operator that
// refuses. Int 7 / 0 gives 0 and leaves the result untouched, while string + int finds no
// catalogue entry and gives -1.
int dsDATA_TYPE::BinaryOp(int op, const void* left, const void* right, const dsDATA_TYPE* rightType,
                          dsDATA* result) const
{
    if (!rightType)
        return -1;
    dsBINARY_OP_FUNC function = dsGetBinaryOp(op, GetTypeId(), rightType->GetTypeId());
    return function ? function(left, right, result) : -1;
}

// --- dsDATA ----------------------------------------------------------------------

dsDATA::dsDATA(bool value) : dsDATA() { AssignBool(value); }
dsDATA::dsDATA(int value) : dsDATA() { AssignInt(value); }
dsDATA::dsDATA(const dsSTRING& value) : dsDATA() { AssignString(value); }

void dsDATA::Reset(const dsDATA_TYPE* type)
{
    Clear();
    if (type) {
        type->ConstructDefault(m_word);
        // Set only once the word holds a constructed value, since a non-null type promises one.
        m_type = type;
    }
}

void dsDATA::ReadTyped(const dsDATA_TYPE* type, ds::BIT_STREAM* stream, void* context)
{
    // A value already of this type is read over in place; another one is first reset to a default
    // so that ReadBits finds a constructed word. A null type leaves the value empty and the stream
    // unread.
    if (m_type != type)
        Reset(type);
    if (m_type)
        m_type->ReadBits(stream, m_word, context);
}

void* dsDATA::ResetToRecordType(const dsDATA_TYPE* type)
{
    Reset(type);
    return GetData();
}

dsDATA& dsDATA::operator=(const dsDATA& other)
{
    if (this == &other)
        return *this;
    if (!other.m_type) {
        Clear();
    } else if (m_type == other.m_type) {
        // Assign takes the source first, whereas ConstructCopy below takes the destination first.
        m_type->Assign(other.m_word, m_word);
    } else {
        Clear();
        other.m_type->ConstructCopy(m_word, other.m_word);
        m_type = other.m_type;
    }
    return *this;
}

// Keeps this value's type if both sides have one. A float value given int 3 becomes 3.0, but an
// int value given a float fails and keeps its old content, because float to int is registered for
// explicit mode only.
bool dsDATA::AssignConvert(const dsDATA& other)
{
    // An empty source therefore empties this value as well, and its type is lost.
    if (!other.m_type || !m_type || m_type == other.m_type) {
        *this = other;
        return true;
    }
    dsDATA temp;
    // Conversion functions assign to an existing object, so the destination must be constructed
    // first.
    temp.Reset(m_type);
    if (!other.m_type->ConvertValue(other.m_word, temp.m_word, m_type, dsCONV_ASSIGN))
        return false;
    *this = static_cast<dsDATA&&>(temp);
    return true;
}

bool dsDATA::ConvertTo(const dsDATA_TYPE* target, int mode)
{
    // The second test keeps an empty value with a null target from counting as converted; that
    // case fails below.
    if (m_type == target && m_type)
        return true;
    if (!m_type || !target)
        return false;
    dsDATA temp;
    temp.Reset(target);
    if (!m_type->ConvertValue(m_word, temp.m_word, target, mode))
        return false;
    *this = static_cast<dsDATA&&>(temp);
    return true;
}

void* dsDATA::GetData() { return m_type ? m_type->GetData(m_word) : nullptr; }

const void* dsDATA::GetConstData() const { return m_type ? m_type->GetConstData(m_word) : nullptr; }

// Replaces the type without converting, unlike SetTyped. `type` must not be null, and `data`
// points to a plain value, not a value word.
void dsDATA::AssignTyped(const dsDATA_TYPE* type, const void* data)
{
    if (m_type == type) {
        type->AssignFrom(data, m_word);
        return;
    }
    Clear();
    type->ConstructFrom(m_word, data);
    m_type = type;
}

// An empty value takes the new type; any other keeps its own. SetInt(5) on a bool value stores
// true, while SetBool on an int value fails, since bool to int is not registered for assignment.
bool dsDATA::SetTyped(const dsDATA_TYPE* type, const void* data)
{
    if (!m_type || m_type == type) {
        AssignTyped(type, data);
        return true;
    }
    // ConvertValue expects a value word, so the plain data is wrapped in one first.
    dsDATA plain;
    plain.AssignTyped(type, data);
    dsDATA converted;
    converted.Reset(m_type);
    if (!type->ConvertValue(plain.m_word, converted.m_word, m_type, dsCONV_ASSIGN))
        return false;
    *this = static_cast<dsDATA&&>(converted);
    return true;
}

dsDATA dsDATA::FromBool(bool value)
{
    dsDATA d;
    d.AssignBool(value);
    return d;
}
dsDATA dsDATA::FromFloat(float value)
{
    dsDATA d;
    d.AssignFloat(value);
    return d;
}
dsDATA dsDATA::FromString(const dsSTRING& value)
{
    dsDATA d;
    d.AssignString(value);
    return d;
}
dsDATA dsDATA::FromString(dsSTRING&& value)
{
    // The string type keeps its string in the value word (ds_word_type.h),
    // so the string is moved there.
    dsDATA d;
    ::new (d.m_word) dsSTRING(static_cast<dsSTRING&&>(value));
    // The type follows the placement new, so the value owns the string only once it exists.
    d.m_type = &dsGetStringType();
    return d;
}
dsDATA dsMakeIntData(int value)
{
    dsDATA d;
    d.AssignInt(value);
    return d;
}

void dsDATA::AssignBool(bool value) { AssignTyped(&dsGetBoolType(), &value); }
void dsDATA::AssignInt(int value) { AssignTyped(&dsGetIntType(), &value); }
void dsDATA::AssignChar(char value) { AssignTyped(&dsGetCharType(), &value); }
void dsDATA::AssignDouble(double value) { AssignTyped(&dsGetDoubleType(), &value); }
void dsDATA::AssignFloat(float value) { AssignTyped(&dsGetFloatType(), &value); }
void dsDATA::AssignString(const dsSTRING& value) { AssignTyped(&dsGetStringType(), &value); }
void dsDATA::AssignStrId(dsSTRID value) { AssignTyped(&dsGetStrIdType(), &value); }

bool dsDATA::SetBool(bool value) { return SetTyped(&dsGetBoolType(), &value); }
bool dsDATA::SetInt(int value) { return SetTyped(&dsGetIntType(), &value); }
bool dsDATA::SetFloat(float value) { return SetTyped(&dsGetFloatType(), &value); }
bool dsDATA::AssignStringRef(const dsSTRING& value) { return SetTyped(&dsGetStringType(), &value); }

namespace {

// Typed read in `mode`: the value's own data when it has the wanted type,
// else the data conversion; `out` is written only on success.
template <class T>
bool ReadTypedAs(const dsDATA& value, const dsDATA_TYPE* type, T& out, int mode)
{
    const dsDATA_TYPE* own = value.GetType();
    if (!own)
        return false;
    if (own == type) {
        out = *static_cast<const T*>(value.GetConstData());
        return true;
    }
    // The conversion writes straight into the caller's variable, which is why the plain-data form
    // is used.
    return own->ConvertData(value.GetConstData(), &out, type, mode);
}

// Mode-2 read of a plain value: copy, convert, read; `out` keeps the
// caller's default when the value is empty or does not convert.
template <class T>
void ReadAs(const dsDATA& value, const dsDATA_TYPE* type, T& out)
{
    if (value.IsEmpty())
        return;
    // ConvertTo changes the value it is called on, so the copy keeps the caller's value and type
    // intact.
    dsDATA temp(value);
    if (temp.ConvertTo(type, dsCONV_EXPLICIT))
        out = *static_cast<const T*>(temp.GetConstData());
}

}   // namespace

bool dsDATA::GetBool(bool& out, int mode) const { return ReadTypedAs(*this, &dsGetBoolType(), out, mode); }
bool dsDATA::GetInt(int& out, int mode) const { return ReadTypedAs(*this, &dsGetIntType(), out, mode); }
bool dsDATA::GetFloat(float& out, int mode) const { return ReadTypedAs(*this, &dsGetFloatType(), out, mode); }
bool dsDATA::GetString(dsSTRING& out, int mode) const { return ReadTypedAs(*this, &dsGetStringType(), out, mode); }
bool dsDATA::GetStrId(dsSTRID& out, int mode) const { return ReadTypedAs(*this, &dsGetStrIdType(), out, mode); }
bool dsDATA::SetStrId(dsSTRID value) { return SetTyped(&dsGetStrIdType(), &value); }

// Float 2.7 gives 2 and the string "0x10" gives 16; "abc" does not convert and leaves 0.
int dsDATA::AsInt() const
{
    int v = 0;
    ReadAs(*this, &dsGetIntType(), v);
    return v;
}
bool dsDATA::AsBool() const
{
    bool v = false;
    ReadAs(*this, &dsGetBoolType(), v);
    return v;
}
float dsDATA::AsFloat() const
{
    float v = 0.0f;
    ReadAs(*this, &dsGetFloatType(), v);
    return v;
}
dsSTRING dsDATA::AsString() const
{
    dsSTRING v;
    ReadAs(*this, &dsGetStringType(), v);
    return v;
}
dsSTRID dsDATA::AsStrId() const
{
    dsSTRID v;
    ReadAs(*this, &dsGetStrIdType(), v);
    return v;
}

// Stricter than AsString: int 5 gives "5" there, but here an empty string and a failure, as int to
// string is not registered for typed reads.
dsSTRING dsDATA::ToString(bool* ok) const
{
    dsSTRING v;
    const bool done = GetString(v, dsCONV_TYPED_READ);
    // The flag is cleared on failure but not set on success, so the caller starts it at true and
    // can share it among several reads.
    if (ok && !done)
        *ok = false;
    return v;
}

bool dsDATA::IsMTSafe() const { return !m_type || m_type->IsMTSafe(m_word); }

bool dsDATA::MakeMTSafe()
{
    if (IsMTSafe())
        return true;
    // m_type cannot be null here, because an empty value has already answered true above.
    const dsDATA_TYPE* analog = m_type->GetMTSafeAnalog();
    return analog && ConvertTo(analog, dsCONV_EXPLICIT);
}

// --- type registry -------------------------------------------------------------------

namespace {

// Constant initialisation makes both tables usable by constructors of static objects in other
// source files.
constinit const dsDATA_TYPE* g_types[dsTYPE_INDEX_COUNT] = {};
constinit const dsDATA_TYPE* g_streamTypes[dsTYPE_ID_COUNT] = {};
std::atomic<int> g_nextTypeIndex{dsTYPE_INDEX_FIRST_FREE};

}   // namespace

namespace ds_data {

int RegisterTypeIndexRaw(const dsDATA_TYPE* type)
{
    if (!type)
        return -1;
    const int index = type->GetTypeIndex();
    if (index < 0 || index >= dsTYPE_INDEX_COUNT)
        return -1;
    // A later type with the same index replaces the earlier one.
    g_types[index] = type;
    return index;
}

void SetStreamType(int typeId, const dsDATA_TYPE* type)
{
    if (typeId >= 0 && typeId < dsTYPE_ID_COUNT)
        g_streamTypes[typeId] = type;
}

}   // namespace ds_data

int dsRegisterTypeIndex(const dsDATA_TYPE* type)
{
    dsEnsureBuiltinTypes();
    return ds_data::RegisterTypeIndexRaw(type);
}

int dsAssignTypeIndex(dsDATA_TYPE& type)
{
    dsEnsureBuiltinTypes();
    // The atomic step gives concurrent callers different indexes. Once the table is used up, the
    // type keeps its old index and the call answers -1.
    const int index = g_nextTypeIndex.fetch_add(1);
    if (index >= dsTYPE_INDEX_COUNT)
        return -1;
    type.m_typeIndex = index;
    return ds_data::RegisterTypeIndexRaw(&type);
}

const dsDATA_TYPE* dsGetTypeByIndex(int index)
{
    dsEnsureBuiltinTypes();
    return index >= 0 && index < dsTYPE_INDEX_COUNT ? g_types[index] : nullptr;
}

// Does not trigger the built-in registration itself, so it sees just what SetStreamType has stored
// so far; an unset or out-of-range id gives null.
const dsDATA_TYPE* dsGetStreamType(int typeId)
{
    return typeId >= 0 && typeId < dsTYPE_ID_COUNT ? g_streamTypes[typeId] : nullptr;
}
