/*
 * Keeps two tables that translate in opposite directions, global id to relay id for sending and
 * relay id to global id for receiving. Registration fills both, so a message must be registered
 * before it can be sent or delivered. The pump takes events from the session's relay and turns
 * each into a call on the session's handlers. The current session is a plain pointer that this
 * code neither creates nor deletes.
 */
#include "engine/online/mp_session_forms.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/net_relay.h"
#include "engine/online/gs_session_base.h"
#include "engine/os/os_crash.h"

namespace {

// Built on first use, so registration works even when called while other static objects are still
// being constructed.
std::vector<mpGLOBAL_MESSAGE>& SessionFormsRegistry()
{
    static std::vector<mpGLOBAL_MESSAGE> registry;
    return registry;
}

// Relay message id -> global id (-1: none), for the event pump.
std::vector<int32_t>& SessionFormsByRelayId()
{
    static std::vector<int32_t> byRelay;
    return byRelay;
}

SESSION_BASE*& SessionFormsCurrent()
{
    static SESSION_BASE* current = nullptr;
    return current;
}

}   // namespace

int32_t mpRegisterGlobalMessageType(const char* fullName, int32_t flags, const dsDATA_TYPE* payloadType)
{
    if (!fullName)
        return -1;
    // The relay comes first: if it refuses the type, neither table has changed and no global id is
    // used up.
    const int32_t relayId = net::AddMessageType(flags, payloadType, fullName);
    if (relayId < 0)
        return -1;
    std::vector<mpGLOBAL_MESSAGE>& registry = SessionFormsRegistry();
    registry.push_back(mpGLOBAL_MESSAGE{dsSTRING(fullName), relayId});
    const int32_t globalId = int32_t(registry.size()) - 1;
    std::vector<int32_t>& byRelay = SessionFormsByRelayId();
    // Relay ids need not be consecutive here. With 10 entries and relay id 12 the table grows to
    // 13, and entries 10 and 11 stay -1 until registered.
    if (int32_t(byRelay.size()) <= relayId)
        byRelay.resize(size_t(relayId) + 1, -1);
    byRelay[size_t(relayId)] = globalId;
    return globalId;
}

int32_t mpGlobalMessageCount() { return int32_t(SessionFormsRegistry().size()); }

// The pointer leads into the vector, so it holds only until the next registration, which may move
// the entries.
const mpGLOBAL_MESSAGE* mpGetGlobalMessage(int32_t globalId)
{
    const std::vector<mpGLOBAL_MESSAGE>& registry = SessionFormsRegistry();
    return globalId >= 0 && size_t(globalId) < registry.size() ? &registry[size_t(globalId)] : nullptr;
}

int32_t mpFindGlobalIdOfRelayMessage(int32_t relayId)
{
    const std::vector<int32_t>& byRelay = SessionFormsByRelayId();
    return relayId >= 0 && size_t(relayId) < byRelay.size() ? byRelay[size_t(relayId)] : -1;
}

bool mpSessionSend(SESSION_BASE* session, uint32_t slotMask, int32_t globalId, const dsDATA& payload)
{
    net::RELAY* relay = session ? session->GetRelay() : nullptr;
    const mpGLOBAL_MESSAGE* message = mpGetGlobalMessage(globalId);
    if (!relay || !relay->IsRunning() || !message)
        return false;
    relay->Send(slotMask, message->relayId, payload);
    return true;
}

int32_t mpSessionPumpEvents(SESSION_BASE& session)
{
    int32_t handled = 0;
    // The relay is fetched again for each event, so a handler that makes the session give up its
    // relay ends the loop.
    while (net::RELAY* relay = session.GetRelay()) {
        net::RELAY_EVENT_REF event = relay->PopEvent();
        if (!event)
            break;
        // Counted before the kind is looked at, so ignored events are part of the answer too.
        ++handled;
        const int32_t kind = event->kind;
        if (kind == net::kRelayEventJoined) {
            if (osDebugOutputOn())
                osDebugPrint(dsStrFormat("~MP~Joined to network my id is %d\n", int(event->slot)).CStr());
            session.OnJoined(event->slot);
            continue;
        }
        // The two join results are handled before the slot check below, so a failed join reaches
        // its handler even with a negative slot.
        if (kind == net::kRelayEventJoinFailed) {
            session.OnJoinFailed(event->slot, event->reason);
            continue;
        }
        // Events still queued behind this one are not popped by this call.
        if (kind == net::kRelayEventStopped) {
            session.OnDisconnected(event->reason);
            break;
        }
        if (event->slot < 0)
            continue;
        if (kind == net::kRelayEventClientJoined)
            session.OnClientJoined(event->slot);
        else if (kind == net::kRelayEventClientLeft)
            session.OnClientLeft(event->slot, event->reason);
        else if (kind >= 6 && kind <= 8)
            session.OnSessionEvent(kind, event->slot);
        else if (kind == net::kRelayEventMessage) {
            // A message type known to the relay but not registered here has no global id and is
            // dropped.
            const int32_t globalId = mpFindGlobalIdOfRelayMessage(event->messageId);
            if (globalId >= 0)
                session.OnMessage(event->slot, globalId, event->payload, event->tag);
        }
    }
    return handled;
}

SESSION_BASE* mpGetCurrentSession() { return SessionFormsCurrent(); }
void mpSetCurrentSession(SESSION_BASE* session) { SessionFormsCurrent() = session; }

int32_t mpLocalClientIndex()
{
    const SESSION_BASE* session = SessionFormsCurrent();
    const int32_t slot = session ? session->GetLocalSlot() : -1;
    // 0 stands for both the first slot and no known slot; where the difference matters, ask the
    // session itself.
    return slot < 0 ? 0 : slot;
}

int32_t mpCompatibilityValue(const char* applicationName, uint32_t buildNumber)
{
    const char* name = applicationName ? applicationName : "";
    // A null name counts as an empty one. With equal names and signatures, two different build
    // numbers always give different values, because XOR with a fixed value is one-to-one.
    const uint32_t crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name))));
    return int32_t(crc ^ buildNumber ^ mp::PACKER_REGISTRY::Instance().GetStatisticsSignature());
}
