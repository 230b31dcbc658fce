// mpWORLD_SYNC: the world synchronisation's sending side, the least the
// entity creation needs of it.
//
// A machine that has joined a synchronised world does not create
// network-managed entities itself: it hands the request to the world
// synchronisation, which sends it to the host as an event with a parameter
// list ("evtCreateEntity" with "nameClass", "nameTrk", "nameEnt",
// "nameTpl"; "evtEntCreate" with the creation record as "data"). Until the
// network session carries them, the sender keeps every event it was given,
// in order, so that the session (and tests) can read what went out.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_stand_in.h"

struct mpSENT_EVENT {
    dsSTRID name;
    dsVECTOR_PARAM_LIST params;
};

TVX_STAND_IN("mpWORLD_SYNC", "the world synchronisation's sender: keeps the events it is given, sends nothing");
class mpWORLD_SYNC {
public:
    // Sends the event through the script-synchronisation channel.
    static void SendEvent(dsSTRID name, const dsVECTOR_PARAM_LIST& params);
    // What was sent, oldest first.
    static const dsVECTOR<mpSENT_EVENT>& GetSent();
    static void ClearSent();
};
