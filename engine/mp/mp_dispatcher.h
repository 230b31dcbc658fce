// The multiplayer message dispatcher and the sync interfaces of the classes
// whose state travels between machines.
//
// Every synchronised class owns one static, named `mpSYNC_INTERFACE`. The
// interfaces link themselves into one ring in order of construction. At
// multiplayer start-up a machine's dispatcher walks the ring
// (`RegisterAllInterfaces`): each interface gets its id (its position in
// the dispatcher's interface list) and registers its messages, each under
// the interface name and the message name joined by a colon. A message is
// registered with one or two variants; every (message, variant) gets a
// dispatcher index and a global message id, both in registration order, so
// two machines agree on them only when they made the same registrations in
// the same order.
//
// An interface built after that (a static made on first use, when its
// class loads) is registered late, on every dispatcher that has
// registered, in ring order: the first time its id is asked for
// (`GetId`), when a dispatcher registers again or attaches a session, and
// before a received id is found unknown. Machines that build the same
// interfaces in the same order thus still agree on every id. An interface
// must not ask for its own id in its constructor. A destroyed interface
// leaves every dispatcher (its id and messages then address nothing).
//
// Sending (`mpSendInterfaceMessage`) builds a payload wrapper, has the
// interface write the delivery context into it and hands it to the
// dispatcher, which gives it to the attached session (when the session has a
// relay) or else delivers it on the spot to the local handler when the local
// client's bit is in the mask. Deliveries never nest: what arrives while a
// handler runs is queued and delivered in order once it returns.
//
// Client masks are 64 bits wide: bit n stands for client index n (0-63);
// an index outside 0..63 has no bit.
//
// Machines: the dispatcher and the network manager (`mpENTITY_MAP`) belong to
// a machine (mp/mp_machine.h); `mpDISPATCHER::Instance` is the current
// machine's. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_static_ring.h"

class dsDATA_TYPE;
class mpDISPATCHER;
class mpSYNC_INTERFACE;

// The bit of a client index in a 64-bit client mask; 0 for an index outside
// 0..63 (never a shift past the width).
constexpr uint64_t mpClientBit(int32_t client) { return client >= 0 && client < 64 ? uint64_t(1) << client : 0; }

// Delivery context types of a payload.
enum class mpCONTEXT_TYPE : uint8_t {
    STATIC,      // "STATIC_CONTEXT": nothing; the interface has one target per machine
    UID,         // "UID_CONTEXT": a network entity id
    EXTENDED,    // "EXTENDED_CONTEXT": a network entity id and a 32-bit key
    CLIENT_ID,   // "CLIENT_ID_DATA": a client index in netId, one byte (-1 as 255)
};

// The payload wrapper ("__MP_DATA_WRAPPER__"): the delivery context and the
// message's own record as raw bytes (none for the bare wrapper). The text is
// carried along on this machine and never sent.
struct mpPAYLOAD {
    mpCONTEXT_TYPE contextType = mpCONTEXT_TYPE::STATIC;
    int32_t netId = -1;
    uint32_t key = 0;
    dsSTRING text;
    dsVECTOR<uint8_t> record;
};

// Longest record a payload carries on the wire.
inline constexpr uint32_t mpPAYLOAD_MAX_RECORD = 4096;

// Raw bytes as a record (16-bit count, then the bytes; more than
// mpPAYLOAD_MAX_RECORD are written as none): the base of records that carry
// another form's bytes. A derived record gives its own kTypeName.
struct mpBYTES_RECORD {
    std::vector<uint8_t> bytes;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// Writes the context (in its own wire form) and the record (byte count in 16
// bits, then the bytes). False, writing nothing, for a record longer than
// mpPAYLOAD_MAX_RECORD.
bool mpWritePayload(ds::BIT_STREAM& stream, const mpPAYLOAD& payload);
// The bytes mpWritePayload writes for the payload on a fresh stream; 0 for
// a record it refuses. Counted, not written.
uint32_t mpPayloadWireBytes(const mpPAYLOAD& payload);
// The context alone, in its wire form: what a bare wrapper (a message that
// never carries a record) puts on the wire. Its bits are counted by
// mpPayloadContextBits.
void mpWritePayloadContext(ds::BIT_STREAM& stream, const mpPAYLOAD& payload);
uint32_t mpPayloadContextBits(const mpPAYLOAD& payload);
// Reads a context of the given type into the payload and empties its
// record. False when the stream ends early.
bool mpReadPayloadContext(ds::BIT_STREAM& stream, mpCONTEXT_TYPE contextType, mpPAYLOAD& payload);
// Reads a payload whose context has the given type. False when the stream
// ends early or the record's byte count is above the limit or above what is
// left in the stream; `payload` then holds no record.
bool mpReadPayload(ds::BIT_STREAM& stream, mpCONTEXT_TYPE contextType, mpPAYLOAD& payload);

// The handler of one message (a static object of the declaring class).
class mpMSG_HANDLER {
public:
    virtual ~mpMSG_HANDLER() = default;
    // A message arrived from `sender`, `ageMs` milliseconds after it was sent
    // (0 for a local delivery). Handlers resolve the target through
    // `iface.FindTarget` and do nothing when there is none.
    virtual void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t ageMs) = 0;
};

// What a sender names: the interface and the local object the message is
// about (read only by the interface's own operations; null for interfaces
// with a static context).
struct mpTARGET {
    int32_t interfaceId = -1;
    void* object = nullptr;
};

// One message of an interface, by local index.
struct mpIFACE_MESSAGE {
    mpMSG_HANDLER* handler = nullptr;   // null: never registered
    int32_t index[2] = {-1, -1};        // dispatcher index of variants 0 and 1
};

class mpSYNC_INTERFACE : public mpSTATIC_RING<mpSYNC_INTERFACE> {
public:
    // Links the interface into the ring, before the head; a null name is
    // the empty name.
    explicit mpSYNC_INTERFACE(const char* name);
    // Unlinks it; a head that leaves passes the ring to its next interface.
    virtual ~mpSYNC_INTERFACE();
    mpSYNC_INTERFACE(const mpSYNC_INTERFACE&) = delete;
    mpSYNC_INTERFACE& operator=(const mpSYNC_INTERFACE&) = delete;

    // Clients the interface may address [every bit].
    virtual uint64_t GetActiveClientMask();
    // Whether a message from `client` reaches its handler [true].
    virtual bool IsClientActive(int32_t client);
    // Steps through this interface and those it extends: -1 gives the own
    // id, anything else -1 [base form].
    virtual int32_t ResolveId(int32_t interfaceId);
    // [interfaceId is the own id].
    virtual bool AcceptsId(int32_t interfaceId);
    // True suppresses a send about `object` [false].
    virtual bool SkipSend(void* object);
    // Writes the context that addresses `object` into the payload; answers
    // the variant (0 or 1).
    virtual int PreparePayload(void* object, mpPAYLOAD& payload) = 0;
    // The interface a local object's messages of this interface's id travel
    // through (for a syncable property, that of the property of its tree
    // that accepts the id) [null].
    virtual void* ResolveLocal(void* object);
    // The local object a received payload is for; null when none.
    virtual void* FindTarget(const mpPAYLOAD& payload) = 0;
    // The context type of a variant.
    virtual mpCONTEXT_TYPE GetContextType(int variant) = 0;
    // Registers the interface's messages (`RegisterMessage`, in a fixed order).
    virtual void RegisterMessages() = 0;

    // Enters message `index` (the table grows to index + 1 entries, new ones
    // without handler), named "INTERFACE:NAME", with `variantCount` (1 or 2)
    // variants, with the dispatcher that is registering this interface.
    // `payloadType` is the value type of the message's payload (null: the
    // payload wrapper "__MP_DATA_WRAPPER__", mp_delivery_context.h); it and
    // the flags (2 ordinary, 3 periodic state) are kept with every variant.
    // False, registering nothing, outside a registration, for a negative
    // index, a null handler or a variant count other than 1 or 2.
    bool RegisterMessage(int32_t index, uint32_t flags, mpMSG_HANDLER* handler, int variantCount, const char* name,
                         const dsDATA_TYPE* payloadType = nullptr);

    const char* GetName() const { return m_name.CStr(); }
    // -1 until a dispatcher registered the interface; first registers the
    // interfaces built since a dispatcher's registration on every one that
    // lacks them (mpDISPATCHER::RegisterLateInterfaces). Main thread.
    int32_t GetId() const;
    const dsVECTOR<mpIFACE_MESSAGE>& GetMessages() const { return m_messages; }
    // The message at `index`; null outside the table.
    const mpIFACE_MESSAGE* GetMessage(int32_t index) const;
    // The dispatcher id registered for message `index` and context variant
    // `variant` (0 or 1); -1 for an index outside the table, another
    // variant, or a variant never registered.
    int32_t GetMessageId(int32_t index, int variant) const;

    // The ring (GetHead, GetNext) is in order of construction.

private:
    friend class mpDISPATCHER;
    int32_t m_id = -1;
    dsVECTOR<mpIFACE_MESSAGE> m_messages;
    dsSTRING m_name;
    bool m_reportedLate = false;
};

// An interface whose records name their own target: a static context, and
// the interface itself as the one target a machine has.
class mpSTATIC_SYNC_INTERFACE : public mpSYNC_INTERFACE {
public:
    using mpSYNC_INTERFACE::mpSYNC_INTERFACE;
    int PreparePayload(void*, mpPAYLOAD& payload) override
    {
        payload.contextType = mpCONTEXT_TYPE::STATIC;
        return 0;
    }
    void* FindTarget(const mpPAYLOAD&) override { return this; }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
};

// The network session as the dispatcher sees it: something that carries a
// message to the machines of a client mask.
class mpSESSION {
public:
    virtual ~mpSESSION() = default;
    // A session without relay counts as no session.
    virtual bool HasRelay() const = 0;
    // Carries the message with `globalId` to the clients of `mask`.
    virtual void SendMessage(mpDISPATCHER& from, uint64_t mask, int32_t globalId, const mpPAYLOAD& payload) = 0;
    // The dispatcher receives `globalId`, its dispatcher index `index` as
    // the cookie [the session keeps no receiver table].
    virtual void AddReceiver(mpDISPATCHER& dispatcher, int32_t globalId, int32_t index);
    // Forgets every receiver entry naming the dispatcher [nothing].
    virtual void RemoveReceivers(mpDISPATCHER& dispatcher);
    // This machine's client index in the session, -1 when it has none (yet)
    // [-1: the machine's network manager knows it].
    virtual int32_t GetLocalClient() const { return -1; }
};

// One registered (message, variant).
struct mpDISPATCH_ENTRY {
    mpSYNC_INTERFACE* iface = nullptr;
    int32_t localIndex = -1;
    int32_t variant = 0;
    int32_t globalId = -1;
    uint32_t flags = 0;
    const dsDATA_TYPE* payloadType = nullptr;   // the payload's value type
    dsSTRING name;                              // "INTERFACE:MESSAGE"
};

class mpDISPATCHER {
public:
    mpDISPATCHER() = default;
    ~mpDISPATCHER();
    mpDISPATCHER(const mpDISPATCHER&) = delete;
    mpDISPATCHER& operator=(const mpDISPATCHER&) = delete;

    // The current machine's dispatcher.
    static mpDISPATCHER& Instance();

    // Walks the interface ring from the head: each interface is added (its
    // id is its position) and registers its messages. A dispatcher that has
    // registered already only registers the interfaces built since
    // (RegisterLateInterfaces). The first registration of the process
    // reports on the debug output "mp: N sync interfaces, M messages
    // registered".
    void RegisterAllInterfaces();
    // Registers, on every dispatcher that ran RegisterAllInterfaces, each
    // interface of the ring it does not hold yet, in ring order (ids and
    // global ids go on from the last ones). With TVX_DEBUG_OUTPUT each
    // prints once "mp: sync interface NAME registered late as ID
    // (messages: M)". Nothing while a registration runs (it is picked up
    // after).
    static void RegisterLateInterfaces();
    // Whether the interface is in this dispatcher's list.
    bool HoldsInterface(const mpSYNC_INTERFACE* iface) const;
    // Appends the interface to the list; answers its position.
    int32_t AddInterface(mpSYNC_INTERFACE* iface);
    // Registers one (message, variant): answers its dispatcher index. The
    // global id is taken from the machine's message-type numbering, which
    // is positional from 0. An attached session gets the new receiver at
    // once. A null payload type is the payload wrapper's.
    int32_t RegisterMessageType(mpSYNC_INTERFACE* iface, int32_t localIndex, uint32_t flags, int variant,
                                const char* fullName, const dsDATA_TYPE* payloadType = nullptr);

    // Hands the payload to the session (when it has a relay) or delivers it
    // here when the local client's bit is in the mask. A bad interface id in
    // the target, a bad index or a record on a bare message sends nothing.
    void Send(uint64_t mask, const mpTARGET& target, int32_t index, const mpPAYLOAD& payload);
    // Delivers to the local handler now, or queues the delivery when one is
    // in progress.
    void DeliverLocal(int32_t index, const mpPAYLOAD& payload);
    // A message from the session: like DeliverLocal, from `sender`, with the
    // age measured from `stamp` (milliseconds of the sender's clock). An
    // unknown global id is dropped and counted.
    void OnReceive(int32_t sender, int32_t globalId, const mpPAYLOAD& payload, uint32_t stamp);
    // A message as it came off the wire: reads the payload with the context
    // type of the message's variant and delivers it. Dropped and counted,
    // never handed to a handler, when the global id is unknown or the
    // payload does not read back (the stream ends early, a record length
    // above the limit or above what is left). True when delivered or queued.
    bool OnReceiveWire(int32_t sender, int32_t globalId, ds::BIT_STREAM& stream, uint32_t stamp);
    // The wire form of a payload of the message with `globalId`, by the
    // message's payload type: the context alone for the bare wrapper, the
    // context and the counted record bytes otherwise. False, writing
    // nothing, for an unknown id, a record on a bare message or a record
    // above mpPAYLOAD_MAX_RECORD.
    bool WritePayloadWire(int32_t globalId, const mpPAYLOAD& payload, ds::BIT_STREAM& stream) const;
    // Received messages dropped so far.
    uint64_t GetDropCount() const { return m_dropCount; }

    // Attaching a session other than the attached one detaches that,
    // registers the interfaces when they are not yet (RegisterAllInterfaces)
    // and every dispatcher index on the new one (AddReceiver); detaching
    // removes them (RemoveReceivers).
    void AttachSession(mpSESSION* session);
    void DetachSession();
    mpSESSION* GetSession() const { return m_session; }

    int32_t GetInterfaceCount() const { return m_interfaces.Count(); }
    // The interface with id `id`; null outside the list.
    mpSYNC_INTERFACE* GetInterface(int32_t id) const;
    int32_t GetEntryCount() const { return m_entries.Count(); }
    // The entry of a dispatcher index; null outside the table.
    const mpDISPATCH_ENTRY* GetEntry(int32_t index) const;
    // The dispatcher index of a global id; -1 when none.
    int32_t FindIndexByGlobalId(int32_t globalId) const;
    // This dispatcher's index of the interface's message `localIndex` and
    // `variant`; -1 when it registered none (machines of one process may
    // hold their interfaces under different indices).
    int32_t FindMessageIndex(const mpSYNC_INTERFACE* iface, int32_t localIndex, int variant) const;
    // The dispatcher index of a full message name; -1 when none.
    int32_t FindIndexByName(const char* fullName) const;
    // The interface being registered, null outside RegisterAllInterfaces.
    mpSYNC_INTERFACE* GetRegistering() const { return m_registering; }
    bool IsDelivering() const { return m_delivering; }
    // The bytes of the wire forms handed to the session so far, once per
    // send whatever the mask (what the update scheduler spends).
    uint64_t GetSentBytes() const { return m_sentBytes; }

private:
    struct PENDING {
        int32_t sender;
        int32_t index;
        mpPAYLOAD payload;
        uint32_t stamp;
        bool local;   // queued by DeliverLocal: age 0
    };
    // Whether the entry's payload is the bare wrapper.
    static bool IsBare(const mpDISPATCH_ENTRY& entry);
    void Deliver(int32_t sender, int32_t index, const mpPAYLOAD& payload, uint32_t stamp, bool local);
    // Adds the interface and registers its messages (the ring walk's step).
    void RegisterInterface(mpSYNC_INTERFACE* iface);
    // Drops a destroyed interface: its slot and its entries name nothing.
    void ForgetInterface(const mpSYNC_INTERFACE* iface);
    friend class mpSYNC_INTERFACE;
    void Handle(int32_t sender, int32_t index, const mpPAYLOAD& payload, uint32_t ageMs);

    dsVECTOR<mpDISPATCH_ENTRY> m_entries;
    dsVECTOR<mpSYNC_INTERFACE*> m_interfaces;
    // By interface id: the entry count when it was added (its messages'
    // entries follow from there).
    dsVECTOR<int32_t> m_firstEntries;
    dsVECTOR<PENDING> m_pending;
    mpSESSION* m_session = nullptr;
    mpSYNC_INTERFACE* m_registering = nullptr;
    int32_t m_nextGlobalId = 0;
    uint64_t m_sentBytes = 0;
    uint64_t m_dropCount = 0;
    bool m_registered = false;
    bool m_delivering = false;
    // The dispatchers that registered, linked (late interfaces reach each).
    mpDISPATCHER* m_nextRegistered = nullptr;
};

// Has the first registration of the process (RegisterAllInterfaces) also
// write its message table to `out` (null: nowhere), one (message, variant)
// a line in global-id order: "GLOBAL_ID<tab>INTERFACE:MESSAGE<tab>VARIANT".
// Interfaces made on first use register late: that dispatcher appends
// their lines as they do. Two machines speak to each other only when their
// tables agree.
void mpWriteMessageTableTo(std::FILE* out);

// Sends message `index` of the target's interface with the bare wrapper
// (no record) to the clients of `mask`: nothing for mask 0, a bad interface
// id, an unregistered message or when the interface's SkipSend says so;
// the recipients are the mask and (the interface's active clients or the
// local client). `skipped` (optional) tells whether SkipSend held it back.
void mpSendInterfaceMessage(uint64_t mask, const mpTARGET& target, int32_t index, bool* skipped = nullptr);
// The same with a record of raw bytes.
void mpSendInterfaceRecord(uint64_t mask, const mpTARGET& target, int32_t index, const void* record, uint32_t size,
                           bool* skipped = nullptr);
