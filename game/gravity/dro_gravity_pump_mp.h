// The network side of the area gravity pump: the machine that pumps tells
// every other machine which bodies it pumped ("MP_USE_GRAVITY_PUMP" of the
// interface "droGRAVITY", one target per machine: the gravity manager), and
// each receiver repeats the pump on those bodies and on its own physics
// chains, which are not synchronised.
//
// The message (droPUMP_MSG) travels as raw record bytes in the payload:
// the position (96 raw bits), the radius and the amount (32 raw bits
// each), the pumper's network entity id (compact form), the entry count
// (32 raw bits) and per entry the entity's network id (compact form) and
// the body's index in its gravity property's list (32 raw bits, -1 when
// the sender did not find it). Raw words are byte-swapped with the
// stream's swap flag.
//
// A receiver takes pumps from every joined client (a client's gravity
// weapon pumps as legitimately as the host), but refuses a record whose
// entry count is above droPUMP_MSG_MAX_ENTRIES or above what the bits left
// can hold (before it allocates anything), that ends early, or whose
// position, radius or amount is not finite.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mp/mp_dispatcher.h"

class droGRAVITY;

inline constexpr const char* droGRAVITY_INTERFACE_NAME = "droGRAVITY";
enum : int32_t { droMP_MSG_USE_GRAVITY_PUMP = 0 };

// The most entries a pump message carries: a sender lists no more (the
// bodies beyond are pumped locally only), a receiver refuses more. The
// longest message fits one payload record.
inline constexpr uint32_t droPUMP_MSG_MAX_ENTRIES = 480;

// One pumped body: its entity's network id and its index in the entity's
// gravity property's body list (-1 when not found).
struct droPUMP_MSG_ENTRY {
    int32_t netId = -1;
    int32_t bodyIndex = -1;
};

// The payload of "MP_USE_GRAVITY_PUMP".
struct droPUMP_MSG {
    m3dV position = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    // The amount as asked for, before any category's factor.
    float amount = 0.0f;
    std::vector<droPUMP_MSG_ENTRY> entries;
    // The owner's network id; -1 for none.
    int32_t pumper = -1;

    // False, writing nothing, for more than droPUMP_MSG_MAX_ENTRIES entries.
    bool Write(ds::BIT_STREAM& stream) const;
    // False for a record refused as above; the message is then empty.
    bool Read(ds::BIT_STREAM& stream);
};

// The interface "droGRAVITY", built on first use.
mpSYNC_INTERFACE& droGravityInterface();

// Sends the message to every joined client but this machine; nothing while
// a running session gives this machine no client index, and nothing
// without a session (no client has joined).
void droSendPump(const droPUMP_MSG& message);

// The receive side: the listed bodies pumped again (the category's
// accelHiGravFactor on a raising pump), an entry whose body index is not
// in the entity's list notifies "gravity_pump__pump_perform" on the
// property's handler map instead, then the physics chains in the sphere
// pumped with the raw amount.
void droApplyReceivedPump(droGRAVITY& manager, const droPUMP_MSG& message);
