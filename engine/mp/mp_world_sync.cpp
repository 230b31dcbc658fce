#include "engine/mp/mp_world_sync.h"

namespace {

dsVECTOR<mpSENT_EVENT>& Sent()
{
    static dsVECTOR<mpSENT_EVENT>* sent = new dsVECTOR<mpSENT_EVENT>();
    return *sent;
}

}   // namespace

void mpWORLD_SYNC::SendEvent(dsSTRID name, const dsVECTOR_PARAM_LIST& params)
{
    mpSENT_EVENT& event = Sent().PushDefault();
    event.name = name;
    event.params = params;
}

const dsVECTOR<mpSENT_EVENT>& mpWORLD_SYNC::GetSent() { return Sent(); }

void mpWORLD_SYNC::ClearSent() { Sent().Clear(); }
