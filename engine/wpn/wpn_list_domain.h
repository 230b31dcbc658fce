// wpnLIST_DOMAIN_LISTENER: the weapon list's one listener for the world's
// domain events (mp/mp_entity_id.h, mpENTITY_MAP::AddEventListener).
//
// Every weapon list built hands it to the current machine's world, which
// keeps it once. Of the events the world passes on it acts only on the
// weapon list's own, the dropped item "evtMP_CREATE_WEAPON_ITEM" with an
// MP_CREATE_WEAPON_ITEM_DATA record (wpn_list_msg.h): the item is created
// on this machine as the item event creates it. Other events are ignored;
// an item record that does not read whole is dropped, counted and said on
// stderr.
//
// One object for the process, never destroyed (worlds may outlive the
// lists). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/mp/mp_entity_id.h"

class wpnLIST_DOMAIN_LISTENER final : public mpENTITY_MAP::EVENT_LISTENER {
public:
    static wpnLIST_DOMAIN_LISTENER& Instance();
    // Hands the listener to the current machine's world (kept once).
    static void JoinWorld();

    void OnDomainEvent(int32_t client, dsSTRID eventId, const std::vector<uint8_t>& payload) override;

    // Items created, and item records dropped, since start.
    uint32_t GetCreatedCount() const { return m_created; }
    uint32_t GetDroppedCount() const { return m_dropped; }

private:
    wpnLIST_DOMAIN_LISTENER() = default;
    uint32_t m_created = 0;
    uint32_t m_dropped = 0;
};
