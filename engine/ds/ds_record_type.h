// dsRECORD_TYPE<T>: a value type whose word holds an owned pointer to a
// record T. Values copy the record; the bit-stream form is T's own
// (T::Write and bool T::Read on a ds::BIT_STREAM), and a record that does
// not read whole comes back empty (ReadFailed may do more). A final
// subclass gives the type's name and its text.
#pragma once

#include <cstring>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"

template <class T>
class dsRECORD_TYPE : public dsDATA_TYPE {
public:
    constexpr dsRECORD_TYPE() noexcept : dsDATA_TYPE(-1) {}

    void* ConstructDefault(void* value) const override
    {
        if (value)
            *static_cast<T**>(value) = new T();
        return value;
    }
    void ConstructCopy(void* destination, const void* source) const override
    {
        if (destination)
            *static_cast<T**>(destination) = new T(*Record(source));
    }
    void ConstructFrom(void* destination, const void* data) const override
    {
        if (destination)
            *static_cast<T**>(destination) = new T(*static_cast<const T*>(data));
    }
    void Destroy(void* value) const override
    {
        delete Record(value);
        std::memset(value, 0, sizeof(void*));
    }
    void Assign(const void* source, void* destination) const override
    {
        if (source != destination)
            *Record(destination) = *Record(source);
    }
    void AssignFrom(const void* data, void* destination) const override
    {
        *Record(destination) = *static_cast<const T*>(data);
    }
    void* GetData(void* value) const override { return Record(value); }
    const void* GetConstData(const void* value) const override { return Record(value); }

    void WriteBits(const void* value, ds::BIT_STREAM* stream, void*) const override
    {
        if (stream)
            Record(value)->Write(*stream);
    }
    void ReadBits(ds::BIT_STREAM* stream, void* value, void*) const override
    {
        T* record = Record(value);
        if (!stream || !record->Read(*stream)) {
            *record = T();
            ReadFailed();
        }
    }

    int GetTypeId() const override { return dsTYPE_ID_NONE; }
    bool IsMTSafe(const void*) const override { return false; }

protected:
    // Called after a record that did not read whole was emptied.
    virtual void ReadFailed() const {}

    static T* Record(void* value) { return *static_cast<T**>(value); }
    static const T* Record(const void* value) { return *static_cast<T* const*>(value); }
};
