// Two machines meeting in a loopback session, for the tests of what the
// world synchronisation carries between them.
#pragma once

#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"

namespace mptest {

// The host joins in slot 0 and the client in slot 1; each one's world
// synchronisation starts over the mask of the two (host first), both
// begin, and the session delivers what that sent (with `deliver` false it
// still waits: neither machine has heard the other). False, with nothing
// started, when a machine could not join.
inline bool Meet(mpLOOPBACK_SESSION& session, mpMACHINE& host, mpMACHINE& client, bool deliver = true)
{
    if (!session.Join(host, 0, true) || !session.Join(client, 1, false))
        return false;
    {
        mpMACHINE_SCOPE scope(host);
        host.GetNetwork().Start(0, 0, 0x3);
    }
    {
        mpMACHINE_SCOPE scope(client);
        client.GetNetwork().Start(0, 1, 0x3);
    }
    for (mpMACHINE* machine : {&host, &client}) {
        mpMACHINE_SCOPE scope(*machine);
        machine->GetNetwork().Begin();
    }
    if (deliver)
        session.Pump();
    return true;
}

}   // namespace mptest
