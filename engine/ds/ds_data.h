// Variant values and the value-type interface.
//
// A dsDATA is a two-word variant: a value word followed by a pointer to the
// type object that knows how to handle it. Values never interpret their own
// bits; construction, copy, destruction, conversion, comparison, arithmetic
// and text form all go through the type. A null type means an empty value.
//
// The value word is pointer-sized. Types of up to four bytes keep the value
// itself in its first bytes (constructed there in place); wide types (double,
// 64-bit int) keep a pointer to an 8-byte engine-heap cell the value owns;
// handle types keep their handle. Every value-word argument below is a
// pointer to such a word (a pointer to a dsDATA serves: the word comes first).
//
// dsDATA_TYPE is the interface of a value type: one immutable singleton per
// native type, with a fixed type id (which indexes the operator table, see
// ds_optable.h; id 0 means "no operator row") and a registration index into
// the global type table. The built-in types are registered, and the operator
// table filled, once, on the first use of either table.
//
// A value belongs to one thread at a time; IsMTSafe tells whether it may be
// handed to another thread as it is, MakeMTSafe converts it to its type's
// thread-safe analog when there is one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

class dsBYTE_STREAM;
class dsDATA;
class sslOBJ_REF;
namespace ds {
class BIT_STREAM;
}

// Conversion modes: the bit of a conversion's mode mask that must be set for
// it to apply.
enum {
    dsCONV_ASSIGN = 0,       // assignment into a value that keeps its type
    dsCONV_TYPED_READ = 1,   // typed reads of related types (no text parsing)
    dsCONV_EXPLICIT = 2,     // explicit conversion, As... reads, MakeMTSafe
    dsCONV_CALL = 3,         // script call arguments and results
    dsCONV_EXPRESSION = 4,   // script expressions, value-level operator fallbacks
};

// Type ids of the built-in types; ids index the operator table (0-31).
enum {
    dsTYPE_ID_NONE = 0,   // no operator row; the 64-bit int reports it too
    dsTYPE_ID_NULL = 1,
    dsTYPE_ID_CHAR = 2,
    dsTYPE_ID_BYTE = 3,
    dsTYPE_ID_SHORT = 4,
    dsTYPE_ID_WORD = 5,
    dsTYPE_ID_INT = 6,
    dsTYPE_ID_DWORD = 7,
    dsTYPE_ID_BOOL = 8,
    dsTYPE_ID_FLOAT = 9,
    dsTYPE_ID_DOUBLE = 10,
    dsTYPE_ID_STRING = 11,
    dsTYPE_ID_STRID = 12,
    dsTYPE_ID_PARAM_LIST = 13,
    dsTYPE_ID_SSL_OBJECT = 15,
    dsTYPE_ID_REF_PARAM_LIST = 18,
    dsTYPE_ID_PS_BOOL = 19,
    dsTYPE_ID_PS_OLD = 20,
    dsTYPE_ID_PS_ARRAY = 21,
    dsTYPE_ID_PS_SECTION = 22,
    dsTYPE_ID_REF_GSI_CONTEXT = 23,   // the input context handle (engine/input/gsi_context.h)
    dsTYPE_ID_REF_VECTOR = 24,
    dsTYPE_ID_REF_RAW_DATA = 25,
    dsTYPE_ID_M3DV = 27,
    dsTYPE_ID_WSTRING = 28,
    dsTYPE_ID_COUNT = 32,
};

// Registration indices of the data system's own types, in start-up order.
// Every built-in type owns its index whether or not it is linked in, so the
// indices are equal in every build. The script object reference (which the
// script language registers itself, ssl/ssl_obj_ref.h) and the 3D vector
// handle (registered by the same start-up right after the built-ins) own
// the next two; other subsystems' types take indices from
// dsTYPE_INDEX_FIRST_FREE on, through dsAssignTypeIndex.
enum {
    dsTYPE_INDEX_PS_SECTION = 0,
    dsTYPE_INDEX_NULL = 1,
    dsTYPE_INDEX_CHAR = 2,
    dsTYPE_INDEX_BYTE = 3,
    dsTYPE_INDEX_SHORT = 4,
    dsTYPE_INDEX_WORD = 5,
    dsTYPE_INDEX_INT = 6,
    dsTYPE_INDEX_DWORD = 7,
    dsTYPE_INDEX_BOOL = 8,
    dsTYPE_INDEX_FLOAT = 9,
    dsTYPE_INDEX_DOUBLE = 10,
    dsTYPE_INDEX_STRING = 11,
    dsTYPE_INDEX_WSTRING = 12,
    dsTYPE_INDEX_INT64 = 13,
    dsTYPE_INDEX_STRID = 14,
    dsTYPE_INDEX_PS_ARRAY = 15,
    dsTYPE_INDEX_REF_CONFIG = 16,
    dsTYPE_INDEX_REF_VECTOR = 17,
    dsTYPE_INDEX_REF_PARAM_LIST = 18,
    dsTYPE_INDEX_REF_FUNC_PTR = 19,
    dsTYPE_INDEX_REF_BIT_SET = 20,
    dsTYPE_INDEX_REF_RAW_DATA = 21,
    dsTYPE_INDEX_PS_BOOL = 22,
    dsTYPE_INDEX_PS_OLD = 23,
    dsTYPE_INDEX_PARAM_LIST = 24,
    dsTYPE_INDEX_STATISTICS_ID = 25,
    dsTYPE_INDEX_SSL_OBJECT = 26,
    dsTYPE_INDEX_M3DV = 27,
    dsTYPE_INDEX_FIRST_FREE = 28,
    dsTYPE_INDEX_COUNT = 256,
};

// The interface of a value type. Arguments named value point to a value
// word, data to a plain value of the type (what GetData returns).
class dsDATA_TYPE {
public:
    constexpr explicit dsDATA_TYPE(int typeIndex = 0) noexcept : m_typeIndex(typeIndex) {}

    // Writes the type's default; a null destination does nothing. Returns it.
    virtual void* ConstructDefault(void* value) const = 0;
    // Copy-constructs from a value word of this type; null destination: nothing.
    virtual void ConstructCopy(void* destination, const void* source) const = 0;
    virtual void ConstructFrom(void* destination, const void* data) const = 0;
    // Releases what the word holds and clears it to 0.
    virtual void Destroy(void* value) const = 0;
    // Assignment between two words of this type, source first.
    virtual void Assign(const void* source, void* destination) const = 0;
    virtual void AssignFrom(const void* data, void* destination) const = 0;
    virtual void* GetData(void* value) const = 0;
    virtual const void* GetConstData(const void* value) const = 0;

    // Methods and properties; the defaults have none.
    virtual bool HasFunction(dsSTRID name) const;
    virtual bool HasProperty(dsSTRID name) const;
    virtual bool CallFunction(dsSTRID name, void* value, dsDATA* arguments, int count, dsDATA* result) const;
    virtual bool GetProperty(dsSTRID name, const void* value, dsDATA* out) const;
    virtual bool SetProperty(dsSTRID name, void* value, const dsDATA* in) const;
    // Whether this value has a member (function or property) of that name.
    // The default asks the type alone; types whose members depend on the
    // value (script objects, by their class) look at the value.
    virtual bool HasMember(dsSTRID name, const void* value) const;

    // Through the operator table, pair (own id, target id): false when the
    // target's id is 0, the pair has no conversion or the mode bit is clear;
    // the destination is then not written.
    virtual bool ConvertData(const void* sourceData, void* destinationData, const dsDATA_TYPE* target, int mode) const;
    virtual bool ConvertValue(const void* source, void* destination, const dsDATA_TYPE* target, int mode) const;
    // The analog registered for the own id, or null.
    virtual const dsDATA_TYPE* GetMTSafeAnalog() const;
    // 0 equal, 2 less, 1 greater; -1 when the pair has no compare.
    virtual int Compare(const void* value, const void* other, const dsDATA_TYPE* otherType) const;

    // File form, through a byte stream (ds_byte_stream.h); false where the
    // type has none.
    virtual bool Write(const void* value, dsBYTE_STREAM* file) const;
    virtual bool Read(dsBYTE_STREAM* file, void* value) const;
    // Bit-stream form of the multiplayer record types; nothing by default.
    virtual void WriteBits(const void* value, ds::BIT_STREAM* stream, void* context) const;
    virtual void ReadBits(ds::BIT_STREAM* stream, void* value, void* context) const;

    // Operator results: 1 done, 0 refused, -1 no operator.
    virtual int UnaryOp(int op, const void* value, dsDATA* result) const;
    virtual int BinaryOp(int op, const void* left, const void* right, const dsDATA_TYPE* rightType,
                         dsDATA* result) const;

    virtual int GetTypeId() const = 0;
    virtual bool IsMTSafe(const void* value) const = 0;
    virtual const char* GetTypeName() const = 0;
    virtual void ToText(dsSTRING& out, const void* value) const = 0;

    int GetTypeIndex() const noexcept { return m_typeIndex; }

    constexpr virtual ~dsDATA_TYPE() = default;

protected:
    friend int dsAssignTypeIndex(dsDATA_TYPE& type);
    int m_typeIndex;
};

// A holder that never runs its object's destructor: type singletons must
// outlive every static value that refers to them.
template <class T>
union dsIMMORTAL {
    T object;
    constexpr dsIMMORTAL() : object() {}
    constexpr ~dsIMMORTAL() {}
};

namespace ds_data {
// The implementation of the value-type interface for a native type T; each
// family of types specialises it (ds_types_scalar.h for the scalars).
template <class T>
class dsDATA_TYPE_IMPL;
}   // namespace ds_data

class dsDATA {
public:
    constexpr dsDATA() noexcept : m_word{}, m_type(nullptr) {}
    dsDATA(const dsDATA& other) : dsDATA() { *this = other; }
    // Moving relocates the value word as it is (every value word is a plain
    // value, a pointer or a handle) and leaves the source empty.
    dsDATA(dsDATA&& other) noexcept : dsDATA() { *this = static_cast<dsDATA&&>(other); }
    explicit dsDATA(bool value);
    explicit dsDATA(int value);
    explicit dsDATA(const dsSTRING& value);
    ~dsDATA() { Clear(); }

    // Plain assignment: this takes the source's type.
    dsDATA& operator=(const dsDATA& other);
    dsDATA& operator=(dsDATA&& other) noexcept
    {
        if (this != &other) {
            Clear();
            __builtin_memcpy(m_word, other.m_word, sizeof m_word);
            m_type = other.m_type;
            other.m_type = nullptr;
        }
        return *this;
    }
    // Assignment that keeps this value's type (mode 0); an empty source
    // empties this, an empty destination takes the source's type. When the
    // conversion fails this is unchanged and the result is false.
    bool AssignConvert(const dsDATA& other);
    // Converts in place; false (value unchanged) on failure.
    bool ConvertTo(const dsDATA_TYPE* target, int mode);

    bool IsEmpty() const noexcept { return m_type == nullptr; }
    const dsDATA_TYPE* GetType() const noexcept { return m_type; }
    // The type's GetData; null when empty.
    void* GetData();
    const void* GetConstData() const;
    // The value word, as the type operations take it.
    void* Word() noexcept { return m_word; }
    const void* Word() const noexcept { return m_word; }

    // Destroys the value; the value becomes empty.
    void Clear()
    {
        if (m_type) {
            m_type->Destroy(m_word);
            m_type = nullptr;
        }
    }
    // Makes the value a fresh default of `type` (null: empty).
    void Reset(const dsDATA_TYPE* type);
    // Gives the value `type` (a fresh default when its type differs), then
    // lets the type's ReadBits fill it from the bit stream.
    void ReadTyped(const dsDATA_TYPE* type, ds::BIT_STREAM* stream, void* context);
    // Makes the value a fresh default of a record type and returns its data.
    void* ResetToRecordType(const dsDATA_TYPE* type);
    // Replaces the value and its type by the plain value `data` of `type`.
    void AssignTyped(const dsDATA_TYPE* type, const void* data);
    // Sets the plain value `data` of `type` keeping this value's type
    // (converting in mode 0); an empty value takes `type`. False, value
    // unchanged, when the conversion fails.
    bool SetTyped(const dsDATA_TYPE* type, const void* data);

    // --- plain values -------------------------------------------------------

    static dsDATA FromBool(bool value);
    static dsDATA FromFloat(float value);
    static dsDATA FromString(const dsSTRING& value);
    // The same, taking the string over (it is left empty) without touching
    // its count.
    static dsDATA FromString(dsSTRING&& value);
    void AssignBool(bool value);
    void AssignInt(int value);
    void AssignChar(char value);
    void AssignDouble(double value);
    void AssignFloat(float value);
    void AssignString(const dsSTRING& value);
    // Replaces the value and its type by a string id.
    void AssignStrId(dsSTRID value);
    bool SetBool(bool value);
    bool SetInt(int value);
    bool SetFloat(float value);
    // Sets a string keeping the value's type (converting in mode 0).
    bool AssignStringRef(const dsSTRING& value);
    bool GetBool(bool& out, int mode) const;
    bool GetInt(int& out, int mode) const;
    bool GetFloat(float& out, int mode) const;
    bool GetString(dsSTRING& out, int mode) const;
    // Sets a string id keeping the value's type (converting in mode 0).
    bool SetStrId(dsSTRID value);
    bool GetStrId(dsSTRID& out, int mode) const;
    // Mode-2 reads; the type's default when empty or not convertible.
    int AsInt() const;
    bool AsBool() const;
    float AsFloat() const;
    dsSTRID AsStrId() const;
    dsSTRID ToStrId() const { return AsStrId(); }
    // A new reference to the value read as a string (mode 2).
    dsSTRING AsString() const;
    dsSTRING ToStringCopy() const { return AsString(); }
    // The value read as a string in mode 1; on failure the empty string,
    // and *ok (when given) is cleared.
    dsSTRING ToString(bool* ok = nullptr) const;
    // The value read as a script object reference: in `mode`, false (out
    // untouched) when it does not convert; ToSslRef reads in mode 2 and gives
    // a null reference when it does not convert. Defined with the reference
    // type (ssl/ssl_obj_ref.cpp).
    bool GetSslRef(sslOBJ_REF& out, int mode) const;
    sslOBJ_REF ToSslRef() const;

    // --- threads ------------------------------------------------------------

    // True when empty, else the type's IsMTSafe.
    bool IsMTSafe() const;
    // Converts to the type's analog (mode 2) unless already safe.
    bool MakeMTSafe();

    // --- operators (ds_optable.cpp) -----------------------------------------

    // this op right into result: the exact pair first, then right converted
    // to this value's type, then this converted to right's type (mode 4).
    // 1 done, 0 refused (no fallback then), -1 nothing applies. Both
    // operands must hold a value.
    int ApplyBinaryOp(int op, const dsDATA& right, dsDATA& result) const;
    // 0 equal, 2 this less, 1 this greater, -1 not comparable (or empty).
    int Compare(const dsDATA& other) const;

    // --- plain words -------------------------------------------------------

    // For types whose value word is a plain bit pattern (the null type and
    // the inline scalars): the word as it is, and a value replaced by a word
    // of such a type without a call through either type. The value replaced
    // must need no destruction (empty, or of such a type).
    uintptr_t PlainWord() const noexcept
    {
        uintptr_t word;
        __builtin_memcpy(&word, m_word, sizeof word);
        return word;
    }
    void SetPlainWord(const dsDATA_TYPE* type, uintptr_t word) noexcept
    {
        __builtin_memcpy(m_word, &word, sizeof word);
        m_type = type;
    }

private:
    alignas(uintptr_t) unsigned char m_word[sizeof(uintptr_t)];
    const dsDATA_TYPE* m_type;
};

static_assert(sizeof(dsDATA) == 2 * sizeof(void*), "a value is two words");

// An int value.
dsDATA dsMakeIntData(int value);

// A value paired with a text.
struct dsTEXT_VALUE {
    dsDATA value;
    dsSTRING text;
};

// --- type registry -----------------------------------------------------------

// Stores `type` in the type table at its GetTypeIndex and returns the index;
// -1 (nothing stored) when the index is outside the table.
int dsRegisterTypeIndex(const dsDATA_TYPE* type);
// Gives a type defined outside the data system the next free registration
// index and stores it in the table; returns the index, -1 when full.
int dsAssignTypeIndex(dsDATA_TYPE& type);
// The type registered at `index`; null when none or out of range.
const dsDATA_TYPE* dsGetTypeByIndex(int index);
// The type the value stream reads for a type id; null when none or out of
// range. Filled by the data-system start-up (ds_startup.h).
const dsDATA_TYPE* dsGetStreamType(int typeId);

// The thread-safe analog of a type id (last call wins); null when none.
void dsSetTypeAnalog(int typeId, const dsDATA_TYPE* type);
const dsDATA_TYPE* dsGetTypeAnalog(int typeId);

namespace ds_data {
// dsRegisterTypeIndex without the built-in guard, for the built-in
// registration itself.
int RegisterTypeIndexRaw(const dsDATA_TYPE* type);
// Stores the stream type of a type id (0-31; others are ignored).
void SetStreamType(int typeId, const dsDATA_TYPE* type);
}   // namespace ds_data

// Registers the built-in types and fills the operator table, once per
// process; every table access calls it, so explicit calls are optional.
void dsEnsureBuiltinTypes();
