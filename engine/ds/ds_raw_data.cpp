/*
 * Manages a byte block that is either owned or borrowed, with m_owns deciding whether the heap
 * gets it back. Paths that replace existing content go through Free, which resets all three
 * fields, so a call that stops early on bad input leaves the buffer empty. The refRawData type is
 * instantiated and registered here too.
 */
#include "engine/ds/ds_raw_data.h"

#include <cstring>
#include <utility>

#include "engine/os/os_heap.h"

// --- dsRAW_BUFFER ------------------------------------------------------------------------

dsRAW_BUFFER::dsRAW_BUFFER(dsRAW_BUFFER&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_owns(other.m_owns)
{
    // Without this reset both destructors would free the same owned block.
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_owns = false;
}

dsRAW_BUFFER& dsRAW_BUFFER::operator=(const dsRAW_BUFFER& other)
{
    // Copying onto itself would move the bytes to a new block, invalidating pointers from GetData,
    // and would turn an attached buffer into an owned one.
    if (this != &other)
        CopyFrom(other.m_data, other.m_size);
    return *this;
}

dsRAW_BUFFER& dsRAW_BUFFER::operator=(dsRAW_BUFFER&& other) noexcept
{
    if (this != &other) {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_owns = std::exchange(other.m_owns, false);
    }
    return *this;
}

void dsRAW_BUFFER::Attach(void* data, int32_t size)
{
    // Runs before the new pointer is stored, so `data` must not point into bytes this buffer owns.
    Free();
    if (!data || size <= 0)
        return;
    m_data = static_cast<unsigned char*>(data);
    m_size = size;
    m_owns = false;
}

void* dsRAW_BUFFER::Allocate(int32_t size)
{
    Free();
    if (size <= 0)
        return nullptr;
    m_data = static_cast<unsigned char*>(dsMalloc(static_cast<size_t>(size)));
    m_size = size;
    m_owns = true;
    return m_data;
}

void dsRAW_BUFFER::CopyFrom(const void* bytes, int32_t size)
{
    if (!bytes || size <= 0) {
        Free();
        return;
    }
    // The copy is made before the old bytes go: `bytes` may point into them.
    unsigned char* copy = static_cast<unsigned char*>(dsMalloc(static_cast<size_t>(size)));
    std::memcpy(copy, bytes, static_cast<size_t>(size));
    Free();
    m_data = copy;
    m_size = size;
    m_owns = true;
}

void dsRAW_BUFFER::Free()
{
    if (m_owns)
        dsFree(m_data);
    m_data = nullptr;
    m_size = 0;
    m_owns = false;
}

// --- "refRawData" -------------------------------------------------------------------------

namespace ds_data {

// Matches the extern template declaration in the header: other units link to this one
// instantiation.
template class dsDATA_TYPE_IMPL<REF_TYPE<dsRAW_DATA>>;

void RegisterRawDataType() { dsDATA_TYPE_IMPL<REF_TYPE<dsRAW_DATA>>::Register(); }

}   // namespace ds_data
