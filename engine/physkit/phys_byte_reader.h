// physBYTE_READER: little-endian values read in order from a range of bytes
// (the physics files: assets, the static collision cache).
//
// Every read goes through Bytes: it takes the bytes it asks for and answers
// true, or, when fewer are left, takes nothing, leaves its output as it was
// and answers false. Bytes is virtual so that a reader of one format can
// add its own checks and the report of what failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class physBYTE_READER {
public:
    physBYTE_READER(const uint8_t* data, size_t size) : m_at(data), m_left(size) {}
    virtual ~physBYTE_READER() = default;

    virtual bool Bytes(void* out, size_t n)
    {
        if (n > m_left)
            return false;
        if (n > 0)
            std::memcpy(out, m_at, n);
        m_at += n;
        m_left -= n;
        return true;
    }
    bool U8(uint8_t& out) { return Bytes(&out, 1); }
    bool U16(uint16_t& out)
    {
        uint8_t b[2];
        if (!Bytes(b, 2))
            return false;
        out = uint16_t(b[0] | b[1] << 8);
        return true;
    }
    bool U32(uint32_t& out)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool I32(int32_t& out)
    {
        uint32_t u = 0;
        if (!U32(u))
            return false;
        out = int32_t(u);
        return true;
    }
    // The stored bits, whatever number they make.
    bool F32(float& out)
    {
        uint32_t u = 0;
        if (!U32(u))
            return false;
        std::memcpy(&out, &u, 4);
        return true;
    }

    size_t Left() const { return m_left; }
    const uint8_t* At() const { return m_at; }

private:
    const uint8_t* m_at;
    size_t m_left;
};
