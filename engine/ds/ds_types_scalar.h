// Scalar value types: null, char, byte, short, word, int, dword, bool, float,
// double and the 64-bit int.
//
// One class template, ds_data::dsDATA_TYPE_IMPL<T>, serves the whole family;
// the members differ only in what the traits table below gives them: type id,
// registration index, name, storage (inline in the value word or an 8-byte
// engine-heap cell for the wide types), thread safety and text form.
// Everything that involves a second type (conversion, compare, operators)
// goes through the operator table with the type's id; the scalar entries of
// that table are part of the built-in catalogue (ds_catalogue.h).
//
// Native types: ds_data::NULL_TYPE, char (signed 8-bit), uint8_t ("byte"),
// int16_t, uint16_t ("word"), int32_t, uint32_t ("dword"), bool, float,
// double, int64_t ("INT64", type id 0: nothing converts into it, it has no
// operators and is not thread-safe).
//
// Each singleton is constant-initialised and never destroyed; reach it with
// ds_data::dsDATA_TYPE_IMPL<T>::Instance() or the accessors at the end.
#pragma once

#include <cstdint>
#include <new>

#include "engine/ds/ds_data.h"

namespace ds_data {

// The native type of the null value; it has no storage.
struct NULL_TYPE {};

enum class SCALAR_TEXT { UNDEF, NULL_TEXT, INT, BOOL, FLOAT };

template <class T>
struct SCALAR_TRAITS {
    static constexpr bool isScalar = false;
};

// type, type id, registration index, name, wide (heap cell), thread-safe, text
#define DS_SCALAR_TYPE_TABLE(X)                                                                                        \
    X(NULL_TYPE, dsTYPE_ID_NULL, dsTYPE_INDEX_NULL, "null", false, true, NULL_TEXT)                                    \
    X(char, dsTYPE_ID_CHAR, dsTYPE_INDEX_CHAR, "char", false, true, UNDEF)                                             \
    X(uint8_t, dsTYPE_ID_BYTE, dsTYPE_INDEX_BYTE, "byte", false, true, UNDEF)                                          \
    X(int16_t, dsTYPE_ID_SHORT, dsTYPE_INDEX_SHORT, "short", false, true, UNDEF)                                       \
    X(uint16_t, dsTYPE_ID_WORD, dsTYPE_INDEX_WORD, "word", false, true, UNDEF)                                         \
    X(int32_t, dsTYPE_ID_INT, dsTYPE_INDEX_INT, "int", false, true, INT)                                               \
    X(uint32_t, dsTYPE_ID_DWORD, dsTYPE_INDEX_DWORD, "dword", false, true, UNDEF)                                      \
    X(bool, dsTYPE_ID_BOOL, dsTYPE_INDEX_BOOL, "bool", false, true, BOOL)                                              \
    X(float, dsTYPE_ID_FLOAT, dsTYPE_INDEX_FLOAT, "float", false, true, FLOAT)                                         \
    X(double, dsTYPE_ID_DOUBLE, dsTYPE_INDEX_DOUBLE, "double", true, true, UNDEF)                                      \
    X(int64_t, dsTYPE_ID_NONE, dsTYPE_INDEX_INT64, "INT64", true, false, UNDEF)

#define DS_SCALAR_TRAITS(T, id, index, name, wideCell, mtSafe, text)                                                   \
    template <>                                                                                                        \
    struct SCALAR_TRAITS<T> {                                                                                          \
        static constexpr bool isScalar = true;                                                                         \
        static constexpr int typeId = id;                                                                              \
        static constexpr int typeIndex = index;                                                                        \
        static constexpr const char* typeName = name;                                                                  \
        static constexpr bool wide = wideCell;                                                                         \
        static constexpr bool isMTSafe = mtSafe;                                                                       \
        static constexpr SCALAR_TEXT textForm = SCALAR_TEXT::text;                                                     \
    };
DS_SCALAR_TYPE_TABLE(DS_SCALAR_TRAITS)
#undef DS_SCALAR_TRAITS

template <class T>
concept dsSCALAR_VALUE = SCALAR_TRAITS<T>::isScalar;

template <dsSCALAR_VALUE T>
class dsDATA_TYPE_IMPL<T> final : public dsDATA_TYPE {
public:
    using TRAITS = SCALAR_TRAITS<T>;

    constexpr dsDATA_TYPE_IMPL() noexcept : dsDATA_TYPE(TRAITS::typeIndex) {}

    // The singleton: a constant-initialised object, so a use needs no
    // guard (kConstantInstance says so to templates).
    static const dsDATA_TYPE_IMPL& Instance() noexcept;
    static constexpr bool kConstantInstance = true;

    void* ConstructDefault(void* value) const override;
    void ConstructCopy(void* destination, const void* source) const override;
    void ConstructFrom(void* destination, const void* data) const override;
    void Destroy(void* value) const override;
    void Assign(const void* source, void* destination) const override;
    void AssignFrom(const void* data, void* destination) const override;
    void* GetData(void* value) const override;
    const void* GetConstData(const void* value) const override;
    int GetTypeId() const override { return TRAITS::typeId; }
    bool IsMTSafe(const void*) const override { return TRAITS::isMTSafe; }
    const char* GetTypeName() const override { return TRAITS::typeName; }
    void ToText(dsSTRING& out, const void* value) const override;
    // File form: the value's bytes as elements of the type's size, except
    // float, whose 4 bytes go as single bytes (a byte-swapping file keeps
    // floats in their stored order; stored files rely on it). Null, double
    // and the 64-bit int have none: false, nothing touched. Read leaves the
    // value unchanged and answers false when the bytes are not all there.
    bool Write(const void* value, dsBYTE_STREAM* file) const override;
    bool Read(dsBYTE_STREAM* file, void* value) const override;
};

// The scalar singletons, constant-initialised in ds_types_scalar.cpp.
template <dsSCALAR_VALUE T>
struct dsSCALAR_TYPE_SINGLETON {
    static dsIMMORTAL<dsDATA_TYPE_IMPL<T>> instance;
};

template <dsSCALAR_VALUE T>
inline const dsDATA_TYPE_IMPL<T>& dsDATA_TYPE_IMPL<T>::Instance() noexcept
{
    return dsSCALAR_TYPE_SINGLETON<T>::instance.object;
}

#define DS_SCALAR_EXTERN(T, ...)                                                                                       \
    extern template class dsDATA_TYPE_IMPL<T>;                                                                         \
    extern template struct dsSCALAR_TYPE_SINGLETON<T>;
DS_SCALAR_TYPE_TABLE(DS_SCALAR_EXTERN)
#undef DS_SCALAR_EXTERN

// The plain T a scalar value word stands for: the word itself for the inline
// types (their T is constructed in its first bytes), the heap cell for the
// wide ones.
template <dsSCALAR_VALUE T>
const T* ScalarData(const void* value)
{
    if constexpr (SCALAR_TRAITS<T>::wide)
        return *std::launder(static_cast<T* const*>(value));
    else
        return std::launder(static_cast<const T*>(value));
}

// Registers the scalar types in the type table. Run once by the built-in
// registration (dsEnsureBuiltinTypes).
void RegisterScalarTypes();

}   // namespace ds_data

inline const dsDATA_TYPE& dsGetNullType() { return ds_data::dsDATA_TYPE_IMPL<ds_data::NULL_TYPE>::Instance(); }
inline const dsDATA_TYPE& dsGetCharType() { return ds_data::dsDATA_TYPE_IMPL<char>::Instance(); }
inline const dsDATA_TYPE& dsGetByteType() { return ds_data::dsDATA_TYPE_IMPL<uint8_t>::Instance(); }
inline const dsDATA_TYPE& dsGetShortType() { return ds_data::dsDATA_TYPE_IMPL<int16_t>::Instance(); }
inline const dsDATA_TYPE& dsGetWordType() { return ds_data::dsDATA_TYPE_IMPL<uint16_t>::Instance(); }
inline const dsDATA_TYPE& dsGetIntType() { return ds_data::dsDATA_TYPE_IMPL<int32_t>::Instance(); }
inline const dsDATA_TYPE& dsGetDwordType() { return ds_data::dsDATA_TYPE_IMPL<uint32_t>::Instance(); }
inline const dsDATA_TYPE& dsGetBoolType() { return ds_data::dsDATA_TYPE_IMPL<bool>::Instance(); }
inline const dsDATA_TYPE& dsGetFloatType() { return ds_data::dsDATA_TYPE_IMPL<float>::Instance(); }
inline const dsDATA_TYPE& dsGetDoubleType() { return ds_data::dsDATA_TYPE_IMPL<double>::Instance(); }
inline const dsDATA_TYPE& dsGetInt64Type() { return ds_data::dsDATA_TYPE_IMPL<int64_t>::Instance(); }
