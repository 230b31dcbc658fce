// The player manager's list of players, as far as the script functions
// read it.
//
// A stand-in: the online service layer and its player manager are not
// built yet. This holds only what gsGetPlayerCount and gsGetPlayer need: a
// count of slots and, per slot, a player record that is present or absent;
// a present record holds the player's script object. The player manager
// will fill and own the list when it exists; until then tests and tools
// fill it through Add and Clear.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ssl/ssl_obj_ref.h"

class iaIACTOR;
class propGAME_INFO_IFACE;

// One player: its script object, its entity and that entity's game
// information property (the position and up vector domains test; both null
// until the player has a body), and whether it plays on this machine.
struct gsPLAYER {
    sslOBJ_REF scriptObject;
    iaIACTOR* entity = nullptr;
    propGAME_INFO_IFACE* gameInfo = nullptr;
    bool local = true;
    // The session's "team" value of the player (0 when it has none).
    int32_t team = 0;
};

class gsPLAYER_LIST {
public:
    // Slots, present or absent.
    int32_t GetCount() const { return static_cast<int32_t>(players.size()); }
    // The record in slot `index`; null when the index is outside 0..count-1
    // or the slot is absent.
    const gsPLAYER* GetPlayer(int32_t index) const;
    // The slot of the present player whose entity is `entity`; -1 when none
    // (and for null).
    int32_t FindPlayer(const iaIACTOR* entity) const;
    // Appends a slot holding a present player with `scriptObject` (which may
    // be a null reference); returns its index.
    int32_t AddPlayer(const sslOBJ_REF& scriptObject);
    // Appends a slot holding the record; returns its index.
    int32_t AddPlayerRecord(const gsPLAYER& player);
    // Appends an absent slot; returns its index.
    int32_t AddAbsent();
    // The number of local players: the list keeps them first, so the count
    // of present local records before the first other slot.
    int32_t GetLocalCount() const;
    // Removes every slot.
    void Clear() { players.clear(); }

    // Lists the entity as a present player (its script object is the
    // entity's); a local one goes in front of the first slot that is not a
    // present local player, so the local players stay first. An entity
    // listed already keeps its slot. Returns its index; -1 for null.
    int32_t AddEntity(iaIACTOR* entity, const sslOBJ_REF& scriptObject, bool local);
    // Removes the entity's slot; the slots after it move up. False when it
    // is not listed.
    bool RemoveEntity(const iaIACTOR* entity);
    // The slot of the entity; -1 when it is not listed (or null).
    int32_t IndexOfEntity(const iaIACTOR* entity) const;

private:
    std::vector<std::unique_ptr<gsPLAYER>> players;
};

// The process-wide list (created on first use).
gsPLAYER_LIST& gsGetPlayerList();

// 0 or 1 for the entity of the first or second local player of the
// process-wide list, else -1.
int32_t sysGetLocalPlayerIndex(const iaIACTOR* entity);
// The entity is one of the local players.
inline bool sysIsLocalPlayer(const iaIACTOR* entity) { return sysGetLocalPlayerIndex(entity) >= 0; }
// The number of local players (at most 2: one per view).
int32_t sysGetLocalPlayerCount();
// The record of local player 0 or 1; null for another index or an absent
// one.
const gsPLAYER* sysGetLocalPlayerRecord(int32_t index);
