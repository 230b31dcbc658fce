// The value types of multiplayer records.
//
// Every record the multiplayer layer keeps in a dsDATA (delivery contexts,
// payload wrappers, the records of the world and of the relay) has its own
// value type, ds_data::dsDATA_TYPE_IMPL<mpRECORD<T>>, so the dispatcher, the
// session and the relay copy, queue, destroy and serialise a value without
// knowing its record.
//
// A record T is a plain structure with
//   static constexpr const char* kTypeName;           // the type's name
//   void Write(ds::BIT_STREAM&) const;                 // its wire form
//   bool Read(ds::BIT_STREAM&);                        // false: did not read whole
// or, for a record whose form depends on the message (the payload wrapper),
//   bool ReadWithContext(ds::BIT_STREAM&, const dsDATA* deliveryContext);
// where the context is the DELIVERY_CONTEXT value serialise and deserialise
// are given (mp_delivery_context.h), or null.
// A record with no fields (std::is_empty) stores nothing and moves no bits;
// a trivially copyable record of at most four bytes lives in the value word;
// any other record is a heap copy owned by the value, copied through T's own
// copy operations (a string field shares its buffer with the source).
//
// The types have no operator row: no conversion, compare -1, no operators,
// no file form, the text "undef". Each takes the next free type index on
// first use. A record that does not read whole is reset to T() and the
// failure is counted (mpRecordReadFailures) so a receiver can drop it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_word_type.h"

// The tag that names a record's value type.
template <class T>
struct mpRECORD {
};

// Records that failed to read whole since start-up, all types together.
uint64_t mpRecordReadFailures();
void mpCountRecordReadFailure();

namespace ds_data {

template <class T>
class dsDATA_TYPE_IMPL<mpRECORD<T>> final : public dsDATA_TYPE {
public:
    static constexpr bool kEmpty = std::is_empty_v<T>;
    static constexpr bool kInPlace = !kEmpty && sizeof(T) <= 4 && std::is_trivially_copyable_v<T>;
    static constexpr bool kHeap = !kEmpty && !kInPlace;

    constexpr dsDATA_TYPE_IMPL() noexcept : dsDATA_TYPE(-1) {}

    // The singleton, given its type index by the first call.
    static const dsDATA_TYPE_IMPL& Instance()
    {
        static dsIMMORTAL<dsDATA_TYPE_IMPL> type;
        return RegisterOnFirstUse(type.object);
    }
    // The record a value of this type holds; null for another type or an
    // empty record.
    static T* RecordOf(dsDATA& value)
    {
        return value.GetType() == &Instance() ? static_cast<T*>(value.GetData()) : nullptr;
    }
    static const T* RecordOf(const dsDATA& value)
    {
        return value.GetType() == &Instance() ? static_cast<const T*>(value.GetConstData()) : nullptr;
    }

    void* ConstructDefault(void* value) const override
    {
        if (value)
            Construct(value, T());
        return value;
    }
    void ConstructCopy(void* destination, const void* source) const override
    {
        if (destination)
            Construct(destination, *Record(source));
    }
    void ConstructFrom(void* destination, const void* data) const override
    {
        if (destination)
            Construct(destination, *static_cast<const T*>(data));
    }
    void Destroy(void* value) const override
    {
        if constexpr (kHeap)
            delete *static_cast<T**>(value);
        else if constexpr (kInPlace)
            std::launder(static_cast<T*>(value))->~T();
        std::memset(value, 0, sizeof(uintptr_t));
    }
    void Assign(const void* source, void* destination) const override
    {
        if (source != destination)
            AssignFrom(Record(source), destination);
    }
    void AssignFrom(const void* data, void* destination) const override
    {
        if constexpr (!kEmpty)
            *Record(destination) = *static_cast<const T*>(data);
    }
    void* GetData(void* value) const override { return Record(value); }
    const void* GetConstData(const void* value) const override { return Record(value); }

    void WriteBits(const void* value, ds::BIT_STREAM* stream, void*) const override
    {
        if constexpr (!kEmpty)
            if (stream)
                Record(value)->Write(*stream);
    }
    // `context` is the message's DELIVERY_CONTEXT value (a dsDATA) or null.
    void ReadBits(ds::BIT_STREAM* stream, void* value, void* context) const override
    {
        if constexpr (!kEmpty) {
            T* record = Record(value);
            bool read = false;
            if constexpr (requires(T & r, ds::BIT_STREAM & s, const dsDATA* c) { r.ReadWithContext(s, c); }) {
                if (stream)
                    read = record->ReadWithContext(*stream, static_cast<const dsDATA*>(context));
            } else {
                (void)context;
                if (stream)
                    read = record->Read(*stream);
            }
            if (!read || stream->IsOverflow()) {
                *record = T();
                mpCountRecordReadFailure();
            }
        }
    }

    int GetTypeId() const override { return dsTYPE_ID_NONE; }
    bool IsMTSafe(const void*) const override { return !kHeap; }
    const char* GetTypeName() const override { return T::kTypeName; }
    void ToText(dsSTRING& out, const void*) const override { out = "undef"; }

private:
    static void Construct(void* word, const T& from)
    {
        if constexpr (kHeap)
            *static_cast<T**>(word) = new T(from);
        else if constexpr (kInPlace)
            ::new (word) T(from);
        else
            (void)from;
    }
    // Heap records: the pointer in the word; in-place records: the word;
    // empty records: the word too (nothing is ever read through it).
    static T* Record(void* value)
    {
        if constexpr (kHeap)
            return *static_cast<T**>(value);
        else
            return std::launder(static_cast<T*>(value));
    }
    static const T* Record(const void* value)
    {
        if constexpr (kHeap)
            return *static_cast<T* const*>(value);
        else
            return std::launder(static_cast<const T*>(value));
    }
};

}   // namespace ds_data

// The value type of record T.
template <class T>
const dsDATA_TYPE& mpRecordType()
{
    return ds_data::dsDATA_TYPE_IMPL<mpRECORD<T>>::Instance();
}
