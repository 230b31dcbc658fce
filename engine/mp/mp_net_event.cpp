/*
 * Packs a named event and its record into one message, finds the receiving handler by event name
 * and interface id, and dispatches local events about one object through the same handler map.
 * mpSendNetEvent builds the byte layout that EVENT_MSG_HANDLER takes apart, so the two must change
 * together. The network path calls just the first handler found for a key, while Fire calls each
 * one along the interface chain. Map nodes move between bucket chains and a free list and are
 * released with the map. Handlers are held as plain pointers and not deleted here, so they must
 * outlive their registration.
 */
#include "engine/mp/mp_net_event.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/gs_mp_paramsync.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_sync_holder.h"
#include "engine/os/os_thread.h"
#include "engine/ssl/ssl_call_context.h"

namespace {

// The most interface ids one dispatch walks: a chain of interfaces that
// never answers -1 is cut there.
constexpr int kMaxInterfaceIds = 256;

// Nodes a pool block holds.
constexpr int32_t kEventMapBlockNodes = 64;

// Reads the event name and hands the rest of the record to its handler.
class EVENT_MSG_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE&, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        const uint32_t size = static_cast<uint32_t>(payload.record.Count());
        if (size < 1)
            return;
        const uint8_t* bytes = payload.record.Data();
        // The name must lie wholly inside the record. With a name of 3 characters and 2 bytes of
        // data, size is 6: the name is copied from byte 1 and the handler gets 2 bytes starting at
        // byte 4.
        const uint32_t length = bytes[0];
        if (length == 0 || length > mpNET_EVENT_NAME_MAX || 1 + length > size)
            return;
        char name[mpNET_EVENT_NAME_MAX + 1];
        std::memcpy(name, bytes + 1, length);
        name[length] = '\0';
        const dsSTRID event(name, true);
        if (event.IsEmpty())
            return;   // no handler can be registered under a name never interned
        // The key is cast back to the signed id that mpSendNetEvent stored. Find gives the newest
        // subscription, so an older handler under the same key gets no network events.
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
        // The local client counts as active even when the joined mask lacks its bit, matching the
        // mask mpSendNetEvent sends to.
        return (mpENTITY_MAP::Get().GetJoinedClientMask() & mpClientBit(client)) != 0 ||
               client == mpENTITY_MAP::Get().GetLocalClientId();
    }
    // The payload's context is filled by the sender.
    int PreparePayload(void*, mpPAYLOAD&) override { return 0; }
    // No target is looked up: the message handler passes the network id on, and finding the object
    // is left to the event's own handler.
    void* FindTarget(const mpPAYLOAD&) override { return nullptr; }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::EXTENDED; }
    void RegisterMessages() override
    {
        // Static, so the pointer given to RegisterMessage stays valid after this call.
        // mpSendNetEvent fetches this message as GetMessage(0).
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

// --- mpINTERFACE_EVENT_MAP ---------------------------------------------------

namespace {

bool EventMapIsPrime(uint32_t n)
{
    if (n < 2)
        return false;
    // Comparing d with n / d avoids the overflow that d * d could reach and still tests the square
    // root: for 25, d gets to 5 because 25 / 5 is 5.
    for (uint32_t d = 2; d <= n / d; ++d)
        if (n % d == 0)
            return false;
    return true;
}

}   // namespace

mpINTERFACE_EVENT_MAP::mpINTERFACE_EVENT_MAP()
{
    std::random_device device;
    std::mt19937 random(device());
    // The first prime not below a random number plus 10.
    uint32_t multiplier = (random() & 0xFFFF) + 10;
    // The search starts between 10 and 65545, so the prime found is at least 11 and therefore odd.
    // Multiplying by an odd number modulo 2^32 loses no information.
    while (!EventMapIsPrime(multiplier))
        ++multiplier;
    m_multiplier = multiplier;
    m_addend = random();
}

mpINTERFACE_EVENT_MAP::~mpINTERFACE_EVENT_MAP()
{
    // Clear walks the nodes, so it must run before the blocks that hold them are deleted.
    Clear();
    for (NODE* block : m_blocks)
        delete[] block;
}

uint32_t mpINTERFACE_EVENT_MAP::Hash(const char* event, int32_t interfaceId) const
{
    uint32_t hash = m_addend;
    // The cast to uint8_t keeps characters above 127 from being sign-extended where char is
    // signed. A null text hashes like an empty one.
    for (const char* c = event; c && *c; ++c)
        hash = hash * m_multiplier + uint8_t(*c);
    return (hash ^ uint32_t(interfaceId)) * m_multiplier + m_addend;
}

mpINTERFACE_EVENT_MAP::NODE* mpINTERFACE_EVENT_MAP::TakeNode()
{
    if (!m_free) {
        NODE* block = new NODE[kEventMapBlockNodes];
        // Blocks are allocated separately and m_blocks holds just their pointers, so growing the
        // pool moves no node and existing chains stay valid.
        m_blocks.Push(block);
        for (int32_t i = kEventMapBlockNodes - 1; i >= 0; --i) {
            block[i].next = m_free;
            m_free = &block[i];
        }
    }
    NODE* node = m_free;
    // The free list must move on before the node is reset, because the reset clears the link.
    m_free = node->next;
    *node = NODE();
    return node;
}

bool mpINTERFACE_EVENT_MAP::Subscribe(dsSTRID event, int32_t interfaceId, mpNET_EVENT_HANDLER* handler,
                                      mpSYNC_INTERFACE* subscriber)
{
    if (event.IsEmpty() || !handler || interfaceId < 0)
        return false;
    // Scanning the key first keeps one handler from being called twice for the same id. A repeat
    // answers true but changes nothing, so the subscriber stored first stays.
    for (const NODE* node = Find(event, interfaceId); node; node = FindNext(node))
        if (node->handler == handler)
            return true;
    if (m_buckets.IsEmpty())
        for (int32_t i = 0; i < kBucketCount; ++i)
            m_buckets.Push(nullptr);
    // The reference points into m_buckets, which must not grow until the node is linked; TakeNode
    // pushes to m_blocks alone.
    NODE*& head = m_buckets[int32_t(Hash(event.GetStr(), interfaceId) % uint32_t(m_buckets.Count()))];
    NODE* node = TakeNode();
    node->event = event.GetStr();
    node->interfaceId = interfaceId;
    node->handler = handler;
    node->subscriber = subscriber;
    node->next = head;
    head = node;
    ++m_count;
    return true;
}

const mpINTERFACE_EVENT_MAP::NODE* mpINTERFACE_EVENT_MAP::Find(dsSTRID event, int32_t interfaceId) const
{
    // Without buckets the modulo below would divide by zero, as before the first Subscribe or
    // after Clear.
    if (m_buckets.IsEmpty() || event.IsEmpty())
        return nullptr;
    // Event texts are compared by address, which works because interned ids with equal text share
    // one pointer.
    const char* text = event.GetStr();
    for (const NODE* node = m_buckets[int32_t(Hash(text, interfaceId) % uint32_t(m_buckets.Count()))]; node;
         node = node->next)
        if (node->event == text && node->interfaceId == interfaceId)
            return node;
    return nullptr;
}

const mpINTERFACE_EVENT_MAP::NODE* mpINTERFACE_EVENT_MAP::FindNext(const NODE* node)
{
    for (const NODE* next = node ? node->next : nullptr; next; next = next->next)
        if (next->event == node->event && next->interfaceId == node->interfaceId)
            return next;
    return nullptr;
}

void mpINTERFACE_EVENT_MAP::Fire(mpSYNC_HOLDER* holder, int32_t a, dsSTRID event, void* parameters)
{
    assert(osGetMainThreadId() == 0 || osGetCurrentThreadId() == osGetMainThreadId());
    mpSYNC_INTERFACE* iface = holder ? holder->GetSyncInterface() : nullptr;
    if (!iface)
        return;
    // The earlier state is kept so that a Fire nested inside a handler finds the bit set and
    // leaves it set for the outer call.
    const bool wasApplying = apTestState(APP_APPLYING_HOST_STATE);
    apSetState(APP_APPLYING_HOST_STATE);
    const bool held = dsEVENT_MGR::HoldDispatch();
    const uint8_t context = sslGetCallContextByte();
    sslSetCallContextByte(1);

    int visited = 0;
    for (int32_t id = iface->ResolveId(-1); id >= 0 && visited < kMaxInterfaceIds; id = iface->ResolveId(id)) {
        ++visited;
        // The handlers first: one may subscribe others while it runs, and a
        // new node goes to the head of its bucket, outside this walk.
        dsVECTOR<mpNET_EVENT_HANDLER*> handlers;
        for (const NODE* node = Find(event, id); node; node = FindNext(node))
            handlers.Push(node->handler);
        // Calling from the copy means that even a Clear made by a handler, which relinks the
        // nodes, cannot divert this loop. A handler added under the current id waits for the next
        // Fire; one added under an id still to come is called in this one.
        for (mpNET_EVENT_HANDLER* handler : handlers)
            handler->HandleNamed(*holder, a, event, parameters);
    }

    // The context byte and the state bit go back before delivery resumes, so whatever
    // ResumeDispatch lets through does not run under them.
    sslSetCallContextByte(context);
    if (!wasApplying)
        apClearState(APP_APPLYING_HOST_STATE);
    if (held)
        dsEVENT_MGR::ResumeDispatch();
}

void mpINTERFACE_EVENT_MAP::Clear()
{
    for (NODE* head : m_buckets) {
        while (head) {
            NODE* next = head->next;
            head->next = m_free;
            m_free = head;
            head = next;
        }
    }
    // Emptying the vector makes Find answer null at once and the next Subscribe create new
    // buckets. The blocks are kept for reuse.
    m_buckets.Clear();
    m_count = 0;
}

mpINTERFACE_EVENT_MAP& mpHandlerMapInstance()
{
    static mpINTERFACE_EVENT_MAP map;
    return map;
}

bool mpRegisterNetEventHandler(dsSTRID event, int32_t interfaceId, mpNET_EVENT_HANDLER* handler)
{
    return mpHandlerMapInstance().Subscribe(event, interfaceId, handler);
}

mpNET_EVENT_HANDLER* mpFindNetEventHandler(dsSTRID event, int32_t interfaceId)
{
    const mpINTERFACE_EVENT_MAP::NODE* node = mpHandlerMapInstance().Find(event, interfaceId);
    return node ? node->handler : nullptr;
}

void mpDispatchNamedEvent(mpSYNC_HOLDER* holder, int32_t a, dsSTRID name, void* parameters)
{
    mpHandlerMapInstance().Fire(holder, a, name, parameters);
}

void mpClearNetEventHandlers() { mpHandlerMapInstance().Clear(); }

bool mpSendNetEvent(int32_t interfaceId, int32_t netId, dsSTRID event, const void* record, uint32_t size)
{
    const char* name = event.GetStr();
    const size_t length = name ? std::strlen(name) : 0;
    // The length byte and the name share the record limit, so size is checked against what they
    // leave. A null record passes only with size 0.
    if (length == 0 || length > mpNET_EVENT_NAME_MAX || size > mpPAYLOAD_MAX_RECORD - 1 - length || (size && !record))
        return false;
    mpSYNC_INTERFACE& iface = mpNetEventInterface();
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    const mpIFACE_MESSAGE* message = iface.GetMessage(0);
    // An id alone is not enough: the current dispatcher must hold this very interface under it.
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
    // Without a relay the payload goes to DeliverLocal in the same form, so the handler parses it
    // like one that was sent.
    if (dispatcher.GetSession() && dispatcher.GetSession()->HasRelay())
        dispatcher.Send(mask, mpTARGET{iface.GetId(), nullptr}, message->index[0], payload);
    else
        dispatcher.DeliverLocal(message->index[0], payload);
    return true;
}

bool mpSendNetEventParams(int32_t interfaceId, int32_t netId, dsSTRID event, const dsPARAM_LIST_VIEW& params)
{
    const char* name = event.GetStr();
    const size_t length = name ? std::strlen(name) : 0;
    // The length is checked before the room for the list is computed, since an overlong name could
    // wrap the unsigned subtraction.
    if (length == 0 || length > mpNET_EVENT_NAME_MAX)
        return false;
    std::vector<uint8_t> record;
    // This limit equals the one mpSendNetEvent checks, so a list that packs is not refused there
    // for its size.
    if (!mpPackParamsForSend(params, record, uint32_t(mpPAYLOAD_MAX_RECORD - 1 - length))) {
        std::fprintf(stderr, "mp: event '%s': its parameter list cannot travel; not sent\n", name);
        return false;
    }
    return mpSendNetEvent(interfaceId, netId, event, record.data(), uint32_t(record.size()));
}
