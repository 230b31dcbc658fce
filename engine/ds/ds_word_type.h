// Value-word storage of a small native class.
//
// Many value types keep one object of a small class in place in the value
// word: a string handle, a string id, a shared handle, a script object
// reference. Their storage operations are all the same: construct the
// object in the word, copy and assign it through its own copy operations,
// destroy it and clear the word, and answer the word's address as the
// plain value. ds_data::dsWORD_VALUE_TYPE<T> implements those eight
// operations once; a type derives from it and adds its id, name, text form
// and members (and overrides ConstructDefault when its default is not T()).
//
// ds_data::dsOPAQUE_WORD_TYPE<T> goes one step further for ids and handles
// that only travel inside values: no operator row, no text but "undef".
// ds_data::RegisterOnFirstUse gives such a type the next free type index.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "engine/ds/ds_data.h"

namespace ds_data {

template <class T>
class dsWORD_VALUE_TYPE : public dsDATA_TYPE {
    static_assert(sizeof(T) <= sizeof(uintptr_t) && alignof(T) <= alignof(uintptr_t), "the object fits the value word");

public:
    constexpr explicit dsWORD_VALUE_TYPE(int typeIndex) noexcept : dsDATA_TYPE(typeIndex) {}

    // T() in the word; a null destination does nothing.
    void* ConstructDefault(void* value) const override
    {
        if (value)
            ::new (value) T();
        return value;
    }
    void ConstructCopy(void* destination, const void* source) const override
    {
        if (destination)
            ::new (destination) T(*Word(source));
    }
    void ConstructFrom(void* destination, const void* data) const override
    {
        if (destination)
            ::new (destination) T(*static_cast<const T*>(data));
    }
    // Runs T's destructor and clears the word to 0.
    void Destroy(void* value) const override
    {
        Word(value)->~T();
        std::memset(value, 0, sizeof(uintptr_t));
    }
    // The same word on both sides does nothing.
    void Assign(const void* source, void* destination) const override
    {
        if (source != destination)
            *Word(destination) = *Word(source);
    }
    void AssignFrom(const void* data, void* destination) const override
    {
        *Word(destination) = *static_cast<const T*>(data);
    }
    void* GetData(void* value) const override { return value; }
    const void* GetConstData(const void* value) const override { return value; }

protected:
    // The object in a value word of this type.
    static T* Word(void* value) { return std::launder(static_cast<T*>(value)); }
    static const T* Word(const void* value) { return std::launder(static_cast<const T*>(value)); }
};

// A value the data system only stores and copies: type id 0, so the
// operator table offers it no conversion, comparison or operator; its text
// is "undef". A type registered on first use starts with index -1.
template <class T>
class dsOPAQUE_WORD_TYPE : public dsWORD_VALUE_TYPE<T> {
public:
    constexpr explicit dsOPAQUE_WORD_TYPE(int typeIndex = -1) noexcept : dsWORD_VALUE_TYPE<T>(typeIndex) {}

    int GetTypeId() const override { return dsTYPE_ID_NONE; }
    bool IsMTSafe(const void*) const override { return true; }
    void ToText(dsSTRING& out, const void*) const override { out = "undef"; }
};

// Gives `type` the next free type index on the first call for its class and
// returns it; concurrent first callers wait for the registration.
template <class TYPE>
const TYPE& RegisterOnFirstUse(TYPE& type)
{
    static const int index = dsAssignTypeIndex(type);
    (void)index;
    return type;
}

}   // namespace ds_data
