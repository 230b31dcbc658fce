// The player weapon's synchronisation: the sync interface
// "wsPLR_WEAPON_SYNC" with two messages that the general attack and damage
// messages do not carry.
//
//   "MP_SNIPER_POINTER"  where a sniper rifle's pointer ends and whether it
//                        is on: the holder's and the weapon's ids (compact
//                        entity-id form), the point (16 bits an axis within
//                        the level's bounds; an all-zero box without a
//                        level, so the point then arrives as zero), 1 bit
//   "MP_BUCKSHOT"        the pellets of a multi-pellet shot in one message:
//                        the attack's dispatcher name (packer key
//                        "MP_BUCKSHOT_REC::dspName" of this file), the
//                        origin (16 bits an axis within the world box,
//                        mpPositionRange), the direction as polar angle and
//                        azimuth (16 bits each; shorter than 1e-6: angles 0,
//                        arriving as (0, 0, 1)), the spread in tenths of a
//                        degree (ranged up to 900, clamped to [0, 90]), the
//                        seed and the count (8 bits each)
//
// Both go to every client but this machine's, and only in a running session
// with a client index. A receiver reads a whole message or drops it (the
// stream's overflow flag), reads the spread unchecked and clamps it, and
// then acts through the targets the player weapon installs
// (wsPLR_WEAPON_SYNC_TARGETS): the pointer of the holder's weapon moves only
// when the sender owns the holder; pellets are made only for an attack the
// targets know, at most as many as it shoots. Each receiver draws the
// pellets from a generator of its own seeded with the record's seed, so
// every machine makes the same pellets in the same order and the shared
// generator is left alone. A pointer started or stopped by a received
// message sends nothing back (wsIsApplyingSniperPointer).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class mpSYNC_INTERFACE;
class wpnWEAPON;

// The message indices of the interface.
enum : int32_t { wsMSG_SNIPER_POINTER = 0, wsMSG_BUCKSHOT = 1 };

struct wsSNIPER_POINTER_REC {
    int32_t holder = -1;   // the holder's network entity id
    int32_t weapon = -1;   // the weapon's id in its holder's list
    m3dV point = {0.0f, 0.0f, 0.0f};
    bool visible = false;

    void Write(ds::BIT_STREAM& stream, const m3dBOX& box) const;
    // False when the stream ended early (the record is then not to be used).
    bool Read(ds::BIT_STREAM& stream, const m3dBOX& box);
};

struct MP_BUCKSHOT_REC {
    // The most pellets one record makes.
    static constexpr int32_t MAX_COUNT = 255;

    dsSTRID dspName;
    m3dV origin = {0.0f, 0.0f, 0.0f};
    m3dV direction = {0.0f, 1.0f, 0.0f};
    bool fromCamera = false;   // not sent: a receiver sees false
    uint8_t count = 0;
    uint8_t seed = 0;
    float spread = 0.0f;   // degrees

    void Write(ds::BIT_STREAM& stream, const m3dBOX& box) const;
    bool Read(ds::BIT_STREAM& stream, const m3dBOX& box);
};

// The pellet directions a receiver makes of the record: `count` of them
// (none for count 0), the zero vector each for a direction shorter than
// 1e-6, else each within the spread of the direction.
void wsBuckshotDirections(const MP_BUCKSHOT_REC& record, dsVECTOR<m3dV>& out);

// What the received messages act on: the sniper ray and the player attack.
class wsPLR_WEAPON_SYNC_TARGETS {
public:
    virtual ~wsPLR_WEAPON_SYNC_TARGETS() = default;
    // The client that owns the holder (its player's machine); -1 unknown.
    virtual int32_t GetOwnerClient(const entENTITY& holder) = 0;
    // The weapon's pointer ends at the point, shown or not.
    virtual void ApplyPointer(wpnWEAPON& weapon, const m3dV& point, bool visible) = 0;
    // How many pellets the named attack shoots; 0 when none is known.
    virtual int32_t GetPelletCount(dsSTRID dspName) = 0;
    // One pellet of the record along the direction.
    virtual void FirePellet(const MP_BUCKSHOT_REC& record, const m3dV& direction) = 0;
};

// Installs the targets (not owned; null: none, messages are read and
// dropped). The player weapon's registration installs its own: the sniper
// ray of the holder's weapon and display projectiles of the player attacks
// (ws_plr_weapon.h).
void wsSetPlrWeaponSyncTargets(wsPLR_WEAPON_SYNC_TARGETS* targets);

// The interface (made on first use, in the ring before any dispatcher
// registers).
mpSYNC_INTERFACE& wsPlrWeaponSyncInterface();
// Sends to every other client; false when nothing was sent (no session,
// no client index, no holder id; a pointer while a received one applies).
bool SendSniperPointer(int32_t holderId, int32_t weaponId, const m3dV& point, bool visible);
bool SendBuckshot(const MP_BUCKSHOT_REC& record);
// True while a received pointer message starts or stops a pointer.
bool wsIsApplyingSniperPointer();
// The boxes the two messages quantise in (writer and reader alike).
m3dBOX wsSniperPointerBox();
m3dBOX wsBuckshotBox();
// Reads and applies a message's record as its handler does (tests, fuzz
// targets); false when it was dropped.
bool wsApplySniperPointer(int32_t sender, const uint8_t* record, uint32_t size);
bool wsApplyBuckshot(const uint8_t* record, uint32_t size);
