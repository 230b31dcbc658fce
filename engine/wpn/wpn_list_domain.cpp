/*
 * Turns a dropped-item event of the world into an item on this machine. The wpnLIST_BASE
 * constructor joins the one listener to the world, so listening starts with the first list built.
 * A record must read whole before an item is created from it, and two counters keep the outcomes.
 */
#include "engine/wpn/wpn_list_domain.h"

#include <cstdio>

#include "engine/ds/ds_bit_stream.h"
#include "engine/wpn/wpn_list.h"
#include "engine/wpn/wpn_list_msg.h"

wpnLIST_DOMAIN_LISTENER& wpnLIST_DOMAIN_LISTENER::Instance()
{
    // Never destroyed: a world still listing it at exit must not reach a
    // destroyed object.
    static wpnLIST_DOMAIN_LISTENER* listener = new wpnLIST_DOMAIN_LISTENER();
    return *listener;
}

void wpnLIST_DOMAIN_LISTENER::JoinWorld() { mpENTITY_MAP::Get().AddEventListener(&Instance()); }

void wpnLIST_DOMAIN_LISTENER::OnDomainEvent(int32_t client, dsSTRID eventId, const std::vector<uint8_t>& payload)
{
    (void)client;
    if (eventId != wpnItemEventId())
        return;
    ds::BIT_STREAM stream(payload.data(), uint32_t(payload.size()));
    MP_CREATE_WEAPON_ITEM_DATA data;
    if (payload.empty() || !data.Read(stream) || stream.IsOverflow()) {
        ++m_dropped;
        std::fprintf(stderr, "wpn: a dropped item's record from client %d does not read; dropped\n", int(client));
        return;
    }
    // A negative or unknown creator id gives null, and the item is still created.
    const mpSYNC_RECORD* creator = data.creator >= 0 ? mpENTITY_MAP::Get().FindByUid(data.creator) : nullptr;
    if (wpnCreateWeaponItem(data.transform, data.className, data.ammoValue, creator ? creator->entity : nullptr))
        ++m_created;
}

wpnLIST_BASE::wpnLIST_BASE() { wpnLIST_DOMAIN_LISTENER::JoinWorld(); }
