#include "engine/mp/mp_net_event.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_sync_holder.h"
#include "engine/os/os_thread.h"
#include "engine/ssl/ssl_call_context.h"

namespace {

using HANDLER_MAP = std::map<std::pair<const char*, int32_t>, std::vector<mpNET_EVENT_HANDLER*>>;

HANDLER_MAP& HandlerMap()
{
    static HANDLER_MAP map;
    return map;
}

// The most interface ids one dispatch walks: a chain of interfaces that
// never answers -1 is cut there.
constexpr int kMaxInterfaceIds = 256;

// Reads the event name and hands the rest of the record to its handler.
class EVENT_MSG_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE&, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        const uint32_t size = static_cast<uint32_t>(payload.record.Count());
        if (size < 1)
            return;
        const uint8_t* bytes = payload.record.Data();
        const uint32_t length = bytes[0];
        if (length == 0 || length > mpNET_EVENT_NAME_MAX || 1 + length > size)
            return;
        char name[mpNET_EVENT_NAME_MAX + 1];
        std::memcpy(name, bytes + 1, length);
        name[length] = '\0';
        const dsSTRID event(name, true);
        if (event.IsEmpty())
            return;   // no handler can be registered under a name never interned
        mpNET_EVENT_HANDLER* handler = mpFindNetEventHandler(event, static_cast<int32_t>(payload.key));
        if (handler)
            handler->Handle(sender, payload.netId, bytes + 1 + length, size - 1 - length);
    }
};

class EVENT_INTERFACE final : public mpSYNC_INTERFACE {
public:
    EVENT_INTERFACE() : mpSYNC_INTERFACE("MP_NET_EVENT") {}

    bool IsClientActive(int32_t client) override
    {
        return (mpENTITY_MAP::Get().GetJoinedClientMask() & mpClientBit(client)) != 0 ||
               client == mpENTITY_MAP::Get().GetLocalClientId();
    }
    // The payload's context is filled by the sender.
    int PreparePayload(void*, mpPAYLOAD&) override { return 0; }
    void* FindTarget(const mpPAYLOAD&) override { return nullptr; }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::EXTENDED; }
    void RegisterMessages() override
    {
        static EVENT_MSG_HANDLER handler;
        RegisterMessage(0, 2, &handler, 1, "EVENT");
    }
};

}   // namespace

mpSYNC_INTERFACE& mpNetEventInterface()
{
    static EVENT_INTERFACE iface;
    return iface;
}

bool mpRegisterNetEventHandler(dsSTRID event, int32_t interfaceId, mpNET_EVENT_HANDLER* handler)
{
    if (event.IsEmpty() || !handler || interfaceId < 0)
        return false;
    std::vector<mpNET_EVENT_HANDLER*>& handlers = HandlerMap()[{event.GetStr(), interfaceId}];
    if (std::find(handlers.begin(), handlers.end(), handler) == handlers.end())
        handlers.push_back(handler);
    return true;
}

mpNET_EVENT_HANDLER* mpFindNetEventHandler(dsSTRID event, int32_t interfaceId)
{
    const auto found = HandlerMap().find({event.GetStr(), interfaceId});
    return found == HandlerMap().end() || found->second.empty() ? nullptr : found->second.front();
}

void mpDispatchNamedEvent(mpSYNC_HOLDER* holder, int32_t a, dsSTRID name, void* parameters)
{
    assert(osGetMainThreadId() == 0 || osGetCurrentThreadId() == osGetMainThreadId());
    mpSYNC_INTERFACE* iface = holder ? holder->GetSyncInterface() : nullptr;
    if (!iface)
        return;
    const bool wasApplying = apTestState(APP_APPLYING_HOST_STATE);
    apSetState(APP_APPLYING_HOST_STATE);
    const bool held = dsEVENT_MGR::HoldDispatch();
    const uint8_t context = sslGetCallContextByte();
    sslSetCallContextByte(1);

    int visited = 0;
    for (int32_t id = iface->ResolveId(-1); id >= 0 && visited < kMaxInterfaceIds; id = iface->ResolveId(id)) {
        ++visited;
        const auto found = HandlerMap().find({name.GetStr(), id});
        if (found == HandlerMap().end())
            continue;
        // A copy: a handler may register others while it runs.
        const std::vector<mpNET_EVENT_HANDLER*> handlers = found->second;
        for (mpNET_EVENT_HANDLER* handler : handlers)
            handler->HandleNamed(*holder, a, name, parameters);
    }

    sslSetCallContextByte(context);
    if (!wasApplying)
        apClearState(APP_APPLYING_HOST_STATE);
    if (held)
        dsEVENT_MGR::ResumeDispatch();
}

void mpClearNetEventHandlers() { HandlerMap().clear(); }

bool mpSendNetEvent(int32_t interfaceId, int32_t netId, dsSTRID event, const void* record, uint32_t size)
{
    const char* name = event.GetStr();
    const size_t length = name ? std::strlen(name) : 0;
    if (length == 0 || length > mpNET_EVENT_NAME_MAX || size > mpPAYLOAD_MAX_RECORD - 1 - length || (size && !record))
        return false;
    mpSYNC_INTERFACE& iface = mpNetEventInterface();
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    const mpIFACE_MESSAGE* message = iface.GetMessage(0);
    if (iface.GetId() < 0 || dispatcher.GetInterface(iface.GetId()) != &iface || !message || message->index[0] < 0)
        return false;
    mpPAYLOAD payload;
    payload.contextType = mpCONTEXT_TYPE::EXTENDED;
    payload.netId = netId;
    payload.key = static_cast<uint32_t>(interfaceId);
    payload.record.Resize(static_cast<int32_t>(1 + length + size));
    payload.record[0] = static_cast<uint8_t>(length);
    std::memcpy(payload.record.Data() + 1, name, length);
    if (size)
        std::memcpy(payload.record.Data() + 1 + length, record, size);
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const uint64_t mask = network.GetJoinedClientMask() | mpClientBit(network.GetLocalClientId());
    if (dispatcher.GetSession() && dispatcher.GetSession()->HasRelay())
        dispatcher.Send(mask, mpTARGET{iface.GetId(), nullptr}, message->index[0], payload);
    else
        dispatcher.DeliverLocal(message->index[0], payload);
    return true;
}
