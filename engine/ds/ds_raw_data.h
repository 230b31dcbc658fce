// Raw byte buffers.
//
// dsRAW_BUFFER is a plain {data, size, owns} block of bytes: either owned
// (allocated on the engine heap by the buffer and freed with it) or attached
// (someone else's bytes, never freed here). Copies are deep: copying an
// attached buffer gives an owned copy of its bytes.
//
// "refRawData" (type id 25, name quoted) is the shared-handle value type
// (ds_handle.h) of a growable byte vector, dsVECTOR<uint8_t>. Copying the
// value shares the vector; the default value holds a new empty owned one.
// It has no script members besides "ref_New", is not written to files and
// reads as the text "undef".
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_vector.h"

class dsRAW_BUFFER {
public:
    dsRAW_BUFFER() = default;
    // An owned copy of `size` bytes (empty when size <= 0 or bytes is null).
    dsRAW_BUFFER(const void* bytes, int32_t size) { CopyFrom(bytes, size); }
    // A deep copy; a copy of an empty buffer stays empty.
    dsRAW_BUFFER(const dsRAW_BUFFER& other) : dsRAW_BUFFER(other.m_data, other.m_size) {}
    // Takes other's bytes (and their ownership); other becomes empty.
    dsRAW_BUFFER(dsRAW_BUFFER&& other) noexcept;
    ~dsRAW_BUFFER() { Free(); }

    // A deep copy; nothing on self-assignment.
    dsRAW_BUFFER& operator=(const dsRAW_BUFFER& other);
    dsRAW_BUFFER& operator=(dsRAW_BUFFER&& other) noexcept;

    // Releases owned bytes, then refers to `size` bytes at `data` without
    // owning them: the caller keeps them alive while the buffer uses them.
    // A null pointer or a size <= 0 leaves the buffer empty.
    void Attach(void* data, int32_t size);
    // Releases owned bytes, then owns `size` new (uninitialised) bytes and
    // returns them; size <= 0 leaves the buffer empty and returns null.
    void* Allocate(int32_t size);
    // Replaces the content by an owned copy of `size` bytes. The bytes may
    // lie inside this buffer's own.
    void CopyFrom(const void* bytes, int32_t size);
    // Frees owned bytes; the buffer becomes empty (data null, size 0).
    void Free();

    void* GetData() { return m_data; }
    const void* GetData() const { return m_data; }
    int32_t GetSize() const { return m_size; }
    bool OwnsData() const { return m_owns; }

private:
    unsigned char* m_data = nullptr;
    int32_t m_size = 0;
    bool m_owns = false;
};

// The byte vector a "refRawData" handle shares.
using dsRAW_DATA = dsVECTOR<uint8_t>;
using dsRAW_DATA_REF = ds_data::REF_TYPE<dsRAW_DATA>;

namespace ds_data {

template <>
struct REF_TRAITS<dsRAW_DATA> {
    static constexpr int typeId = dsTYPE_ID_REF_RAW_DATA;
    static constexpr int typeIndex = dsTYPE_INDEX_REF_RAW_DATA;
    static constexpr const char* typeName = dsREF_RAW_DATA_TYPE_NAME;
};

extern template class dsDATA_TYPE_IMPL<REF_TYPE<dsRAW_DATA>>;

// Registers "refRawData" at its reserved index. Run once by the built-in
// registration.
void RegisterRawDataType();

}   // namespace ds_data

inline const dsDATA_TYPE& dsGetRawDataRefType() { return ds_data::dsDATA_TYPE_IMPL<dsRAW_DATA_REF>::Instance(); }
