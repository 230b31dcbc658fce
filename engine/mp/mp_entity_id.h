// Network entity ids: their compact wire form, the network manager's map
// from id to synchronised object, and an entity's id.
//
// A network entity id is 32 bits: the creating client's index in the top
// byte (0xFF for objects made outside any client) and a serial in the low
// 24 bits; -1 is no object. On the wire it takes 1 to 33 bits:
//   1 bit: 1 for -1 (nothing follows), else 0;
//   1 bit: 1 when the top byte is 0x80-0xFF (ownerless), else 0 and the
//          owner in 6 bits;
//   1 bit: 1 when the serial is below the short limit (4095 ownerless, 511
//          otherwise) and then the serial in 12 or 9 bits; else 0 and the
//          serial in 24 bits.
// Owners 64-254 cannot be sent: 128-254 read back as 0xFF, 64-127 lose their
// high bits. Ids made by this system never have such owners.
//
// The map is the network manager's: main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"

class entENTITY;

inline constexpr int32_t mpENTITY_ID_NONE = -1;

// Appends the wire form of id.
void mpWriteEntityId(ds::BIT_STREAM& stream, int32_t id);
// Reads one wire form into id. False, and id -1, when the stream ends
// before the whole form was read.
bool mpReadEntityId(ds::BIT_STREAM& stream, int32_t& id);

// A synchronised object registered under a network entity id; it leads to
// its entity (null for objects that are not entities).
struct mpSYNC_RECORD {
    int32_t netId = mpENTITY_ID_NONE;
    entENTITY* entity = nullptr;
};

class mpENTITY_MAP {
public:
    mpENTITY_MAP();
    ~mpENTITY_MAP();
    mpENTITY_MAP(const mpENTITY_MAP&) = delete;
    mpENTITY_MAP& operator=(const mpENTITY_MAP&) = delete;

    // The network manager's map.
    static mpENTITY_MAP& Get();

    // Registers the record under its id. False for -1, a null record, or an
    // id already taken by another record.
    bool Register(mpSYNC_RECORD* record);
    // Forgets the id (nothing when it is not registered).
    void Release(int32_t id);
    void Clear();
    // The record registered under id; null when absent (and for -1).
    mpSYNC_RECORD* FindByUid(int32_t id) const;
    // The first record whose entity is entity; null when none.
    mpSYNC_RECORD* FindByEntity(const entENTITY* entity) const;
    int32_t GetCount() const;

    // The session's index of the local client; -1 while it has none.
    int32_t GetLocalClientId() const { return m_localClientId; }
    void SetLocalClientId(int32_t id) { m_localClientId = id; }

private:
    struct IMPL;
    IMPL* m_impl;
    int32_t m_localClientId = -1;
};

// The network entity id of an entity: the id its record is registered under
// in the network manager's map; -1 for null or an entity without one.
int32_t mpGetEntityNetId(const entENTITY* entity);
