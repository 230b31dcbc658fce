/*
 * Gives each registered message variant a dispatcher index and a global id, encodes and decodes
 * payloads, and runs the handlers. A send goes from SendWithRecord through PreparePayload and
 * FindMessageIndex to Send, which passes it to a session with a relay or ends in Deliver on this
 * machine. Received messages enter through OnReceive or OnReceiveWire and join the same path
 * through Deliver and Handle. File-level state links the dispatchers that have registered, so that
 * late and destroyed interfaces reach all of them. Registration has to come before sending,
 * because Send refuses an interface id or index its dispatcher does not hold.
 */
#include "engine/mp/mp_dispatcher.h"

#include <cstdio>
#include <cstring>

#include "engine/mp/mp_delivery_context.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_str_sync.h"
#include "engine/net/net_stream.h"
#include "engine/os/ds_stopwatch.h"
#include "engine/os/os_crash.h"

namespace {

// The dispatcher whose RegisterAllInterfaces runs (any machine's).
mpDISPATCHER* gRegisteringDispatcher = nullptr;
// Where the first registration writes its message table (mpWriteMessageTableTo).
std::FILE* gMessageTableOut = nullptr;
// The dispatcher that wrote the table (its late registrations are appended).
const mpDISPATCHER* gDispatchTableOwner = nullptr;
// The dispatchers that ran RegisterAllInterfaces, linked through
// m_nextRegistered; constant-initialised so that interfaces built during
// static start-up may look at it.
constinit mpDISPATCHER* gDispatchRegisteredHead = nullptr;
// An interface was built while some dispatcher had registered. Main
// thread only, as the dispatchers' registration is.
constinit bool gDispatchLatePending = false;
// RegisterLateInterfaces runs.
constinit bool gDispatchInLate = false;

// Sixteen bits can express 65535 while a record may hold at most 4096 bytes, so readers must check
// the count. mpPayloadWireBytes counts this same width.
constexpr uint32_t kRecordCountBits = 16;

// Full message names are "INTERFACE:MESSAGE".
dsSTRING JoinName(const char* iface, const char* message)
{
    dsSTRING name(iface);
    name += ":";
    name += message ? message : "";
    return name;
}

}   // namespace

// --- payload wire form ---------------------------------------------------------

void mpWritePayloadContext(ds::BIT_STREAM& stream, const mpPAYLOAD& payload)
{
    // The cases here, in mpPayloadContextBits and in mpReadPayloadContext describe one wire form
    // and must change together. The type itself is not written, so the reader has to know it
    // beforehand.
    switch (payload.contextType) {
    case mpCONTEXT_TYPE::STATIC: break;
    case mpCONTEXT_TYPE::UID: mpWriteEntityId(stream, payload.netId); break;
    case mpCONTEXT_TYPE::EXTENDED: {
        mpWriteEntityId(stream, payload.netId);
        uint32_t key = payload.key;
        // On a byte-swapping stream the key 0x11223344 is written as 0x44332211, and
        // mpReadPayloadContext swaps it back.
        if (stream.GetByteSwap())
            key = __builtin_bswap32(key);
        stream.Write(key, 32);
        break;
    }
    // A client index travels in the netId field; this type has no field of its own in the payload.
    case mpCONTEXT_TYPE::CLIENT_ID: net::WriteClientIndex(payload.netId, stream); break;
    }
}

uint32_t mpPayloadContextBits(const mpPAYLOAD& payload)
{
    switch (payload.contextType) {
    case mpCONTEXT_TYPE::STATIC: return 0;
    case mpCONTEXT_TYPE::UID: return mpEntityIdBits(payload.netId);
    case mpCONTEXT_TYPE::EXTENDED: return mpEntityIdBits(payload.netId) + 32;
    case mpCONTEXT_TYPE::CLIENT_ID: return 8;
    }
    return 0;
}

bool mpReadPayloadContext(ds::BIT_STREAM& stream, mpCONTEXT_TYPE contextType, mpPAYLOAD& payload)
{
    // The fields are reset before anything is read, so a reused payload cannot keep the key or
    // record of an earlier message when the read fails. The text is left as it was.
    payload.contextType = contextType;
    payload.netId = mpENTITY_ID_NONE;
    payload.key = 0;
    payload.record.Clear();
    switch (contextType) {
    case mpCONTEXT_TYPE::STATIC: return true;
    case mpCONTEXT_TYPE::UID: return mpReadEntityId(stream, payload.netId);
    case mpCONTEXT_TYPE::EXTENDED: {
        uint32_t key = 0;
        // The order matters: the id comes first on the wire, and the key is not read once the id
        // has failed.
        if (!mpReadEntityId(stream, payload.netId) || !stream.Read(key, 32))
            return false;
        payload.key = stream.GetByteSwap() ? __builtin_bswap32(key) : key;
        return true;
    }
    case mpCONTEXT_TYPE::CLIENT_ID: return net::ReadClientIndex(stream, payload.netId);
    }
    return false;
}

void mpBYTES_RECORD::Write(ds::BIT_STREAM& stream) const
{
    // A list that is too long becomes a count of 0 and no bytes, so the stream stays readable for
    // whatever follows it.
    const uint32_t count = bytes.size() > mpPAYLOAD_MAX_RECORD ? 0 : uint32_t(bytes.size());
    stream.Write(count, 16);
    for (uint32_t i = 0; i < count; ++i)
        stream.Write(bytes[i], 8);
}

bool mpBYTES_RECORD::Read(ds::BIT_STREAM& stream)
{
    uint32_t count = 0, byte = 0;
    // A count of 5000 fits the 16 bits but is refused here, before the vector is resized for it.
    if (!stream.Read(count, 16) || count > mpPAYLOAD_MAX_RECORD)
        return false;
    bytes.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // When the stream ends early, bytes already has its new size but only its first part was
        // read, so the contents mean nothing after a false result.
        if (!stream.Read(byte, 8))
            return false;
        bytes[i] = uint8_t(byte);
    }
    return true;
}

bool mpWritePayload(ds::BIT_STREAM& stream, const mpPAYLOAD& payload)
{
    const uint32_t size = uint32_t(payload.record.Count());
    // The size is checked before the context is written; that is what leaves the stream untouched
    // on refusal.
    if (size > mpPAYLOAD_MAX_RECORD)
        return false;
    mpWritePayloadContext(stream, payload);
    stream.Write(size, kRecordCountBits);
    // An empty record still costs its 16-bit count; only the byte block is left out.
    if (size)
        stream.WriteBits(payload.record.Data(), size * 8);
    return true;
}

uint32_t mpPayloadWireBytes(const mpPAYLOAD& payload)
{
    const uint32_t size = uint32_t(payload.record.Count());
    if (size > mpPAYLOAD_MAX_RECORD)
        return 0;
    // Adding 7 before dividing rounds a partly used byte up. A static context with a 3-byte record
    // gives 0 + 16 + 24 = 40 bits, so 5 bytes; one more context bit would make it 6.
    return (mpPayloadContextBits(payload) + kRecordCountBits + size * 8 + 7) / 8;
}

bool mpReadPayload(ds::BIT_STREAM& stream, mpCONTEXT_TYPE contextType, mpPAYLOAD& payload)
{
    if (!mpReadPayloadContext(stream, contextType, payload))
        return false;
    uint32_t size = 0;
    if (!stream.Read(size, kRecordCountBits))
        return false;
    // The count comes from the wire: it must fit the limit and what is left.
    const uint64_t totalBits = uint64_t(stream.GetCapacity()) * 8;
    // The subtraction is guarded because an unsigned difference below zero would wrap to a huge
    // number and let any count through.
    const uint64_t leftBits = totalBits > stream.GetBitPos() ? totalBits - stream.GetBitPos() : 0;
    // A count of 100 needs 800 bits; with only 80 left it is refused before the record is resized.
    if (size > mpPAYLOAD_MAX_RECORD || uint64_t(size) * 8 > leftBits)
        return false;
    if (size) {
        payload.record.Resize(int32_t(size));
        if (!stream.ReadBits(payload.record.Data(), size * 8)) {
            // Resize has already given the record its full length, so it is emptied again rather
            // than left holding bytes that were not read.
            payload.record.Clear();
            return false;
        }
    }
    return true;
}

// --- mpSYNC_INTERFACE -----------------------------------------------------------

mpSYNC_INTERFACE::mpSYNC_INTERFACE(const char* name) : m_name(name ? name : "")
{
    // Its messages can only be registered once it is whole: later.
    if (gDispatchRegisteredHead)
        gDispatchLatePending = true;
}

mpSYNC_INTERFACE::~mpSYNC_INTERFACE()
{
    // Entries and slots hold plain pointers to the interface, so each registered dispatcher has to
    // drop them before the object is gone.
    for (mpDISPATCHER* d = gDispatchRegisteredHead; d; d = d->m_nextRegistered)
        d->ForgetInterface(this);
}

int32_t mpSYNC_INTERFACE::GetId() const
{
    // Another machine may have registered it already and this one not.
    if (gDispatchLatePending)
        mpDISPATCHER::RegisterLateInterfaces();
    // There is one m_id per interface, not one per dispatcher: it holds the id given by the
    // dispatcher that registered it last.
    return m_id;
}

uint64_t mpSYNC_INTERFACE::GetActiveClientMask() { return ~uint64_t(0); }
bool mpSYNC_INTERFACE::IsClientActive(int32_t) { return true; }
int32_t mpSYNC_INTERFACE::ResolveId(int32_t interfaceId) { return interfaceId == -1 ? m_id : -1; }
bool mpSYNC_INTERFACE::AcceptsId(int32_t interfaceId) { return interfaceId == m_id; }
bool mpSYNC_INTERFACE::SkipSend(void*) { return false; }
void* mpSYNC_INTERFACE::ResolveLocal(void*) { return nullptr; }

// The pointer leads into m_messages, so it should not be kept across a RegisterMessage call, which
// may grow that table.
const mpIFACE_MESSAGE* mpSYNC_INTERFACE::GetMessage(int32_t index) const
{
    return index >= 0 && index < m_messages.Count() ? &m_messages[index] : nullptr;
}

int32_t mpSYNC_INTERFACE::GetMessageId(int32_t index, int variant) const
{
    const mpIFACE_MESSAGE* message = GetMessage(index);
    return message && (variant == 0 || variant == 1) ? message->index[variant] : -1;
}

bool mpSYNC_INTERFACE::RegisterMessage(int32_t index, uint32_t flags, mpMSG_HANDLER* handler, int variantCount,
                                       const char* name, const dsDATA_TYPE* payloadType)
{
    if (!gRegisteringDispatcher)
        return false;
    mpDISPATCHER& dispatcher = *gRegisteringDispatcher;
    // While a registration runs, only the interface being registered may add messages; a call on
    // another one would put entries outside that interface's own run.
    if (dispatcher.GetRegistering() != this || index < 0 || !handler || variantCount < 1 || variantCount > 2)
        return false;
    // Index 3 on an empty table adds four entries; 0 to 2 keep a null handler until they are
    // registered themselves.
    while (m_messages.Count() <= index)
        m_messages.PushDefault();
    const dsSTRING fullName = JoinName(GetName(), name);
    mpIFACE_MESSAGE& message = m_messages[index];
    message.handler = handler;
    // Both variants are reset because the table is filled again for each dispatcher; a message
    // with one variant must keep -1 in the second slot.
    message.index[0] = message.index[1] = -1;
    for (int v = 0; v < variantCount; ++v)
        message.index[v] = dispatcher.RegisterMessageType(this, index, flags, v, fullName.CStr(), payloadType);
    return true;
}

// --- mpDISPATCHER ----------------------------------------------------------------

// The session may have gone before the dispatcher at exit: it is only
// forgotten here, never called.
mpDISPATCHER::~mpDISPATCHER()
{
    m_session = nullptr;
    // Walking the links rather than the dispatchers lets the head and a later element be removed
    // by the same assignment.
    for (mpDISPATCHER** link = &gDispatchRegisteredHead; *link; link = &(*link)->m_nextRegistered) {
        if (*link == this) {
            *link = m_nextRegistered;
            break;
        }
    }
    if (gDispatchTableOwner == this)
        gDispatchTableOwner = nullptr;
}

mpDISPATCHER& mpDISPATCHER::Instance() { return mpMACHINE::GetCurrent().GetDispatcher(); }

void mpDISPATCHER::RegisterInterface(mpSYNC_INTERFACE* iface)
{
    // The outer dispatcher and interface are put back at the end, so a registration started inside
    // another one leaves the outer one able to go on.
    mpDISPATCHER* const outer = gRegisteringDispatcher;
    mpSYNC_INTERFACE* const outerIface = m_registering;
    gRegisteringDispatcher = this;
    // AddInterface must run before RegisterMessages, since it notes the entry count at which this
    // interface's own entries begin.
    iface->m_id = AddInterface(iface);
    m_registering = iface;
    iface->RegisterMessages();
    m_registering = outerIface;
    gRegisteringDispatcher = outer;
}

bool mpDISPATCHER::HoldsInterface(const mpSYNC_INTERFACE* iface) const
{
    for (int32_t i = 0; i < m_interfaces.Count(); ++i)
        if (m_interfaces[i] == iface)
            return true;
    return false;
}

void mpDISPATCHER::ForgetInterface(const mpSYNC_INTERFACE* iface)
{
    // Slots are set to null, not erased: ids are positions in this list, and removing one would
    // shift the id of each interface after it.
    for (int32_t i = 0; i < m_interfaces.Count(); ++i)
        if (m_interfaces[i] == iface)
            m_interfaces[i] = nullptr;
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].iface == iface)
            m_entries[i].iface = nullptr;
}

void mpDISPATCHER::RegisterLateInterfaces()
{
    // A call made during a registration or a late round returns at once and leaves the pending
    // flag set, so the work is not lost.
    if (!gDispatchLatePending || gRegisteringDispatcher || gDispatchInLate)
        return;
    gDispatchInLate = true;
    // Registering may build further interfaces: round again until none is new.
    while (gDispatchLatePending) {
        // The flag is cleared before the walk, not after it, so an interface built during the walk
        // can set it again and cause another round.
        gDispatchLatePending = false;
        for (mpDISPATCHER* d = gDispatchRegisteredHead; d; d = d->m_nextRegistered) {
            mpSYNC_INTERFACE* head = mpSYNC_INTERFACE::GetHead();
            mpSYNC_INTERFACE* iface = head;
            while (iface) {
                // Its id on this dispatcher answers at once for the many
                // interfaces already held; the walk only for the rest.
                const bool held =
                    (iface->m_id >= 0 && d->GetInterface(iface->m_id) == iface) || d->HoldsInterface(iface);
                if (!held) {
                    // Entries from this index on belong to the registration that follows; the
                    // report and the appended table lines both rely on it.
                    const int32_t firstEntry = d->m_entries.Count();
                    d->RegisterInterface(iface);
                    if (!iface->m_reportedLate) {
                        iface->m_reportedLate = true;
                        if (osDebugOutputOn())
                            osDebugPrint(dsStrFormat("mp: sync interface %s registered late as %d (messages: %d)\n",
                                                     iface->GetName(), int(iface->m_id),
                                                     int(d->m_entries.Count() - firstEntry))
                                             .CStr());
                    }
                    if (gMessageTableOut && gDispatchTableOwner == d) {
                        for (int32_t i = firstEntry; i < d->m_entries.Count(); ++i)
                            std::fprintf(gMessageTableOut, "%d\t%s\t%d\n", int(d->m_entries[i].globalId),
                                         d->m_entries[i].name.CStr(), int(d->m_entries[i].variant));
                        std::fflush(gMessageTableOut);
                    }
                }
                // The ring is circular, so the walk ends on meeting the head again; an empty ring
                // never enters the loop.
                iface = iface->GetNext();
                if (iface == head)
                    break;
            }
        }
    }
    gDispatchInLate = false;
}

void mpDISPATCHER::RegisterAllInterfaces()
{
    if (m_registered) {
        RegisterLateInterfaces();
        return;
    }
    m_registered = true;
    m_nextRegistered = gDispatchRegisteredHead;
    // The dispatcher is linked before the walk so that an interface constructed by a
    // RegisterMessages call sees a registered dispatcher and marks itself as pending.
    gDispatchRegisteredHead = this;
    mpSYNC_INTERFACE* head = mpSYNC_INTERFACE::GetHead();
    mpSYNC_INTERFACE* iface = head;
    while (iface) {
        RegisterInterface(iface);
        iface = iface->GetNext();
        if (iface == head)
            break;
    }
    m_delivering = false;
    // The machines that registered before meet what was built since.
    RegisterLateInterfaces();
    // Every machine of a process registers the same ring: one line does.
    static bool reported = false;
    if (!reported) {
        reported = true;
        char line[96];
        std::snprintf(line, sizeof line, "mp: %d sync interfaces, %d messages registered\n", int(m_interfaces.Count()),
                      int(m_entries.Count()));
        osDebugPrint(line);
        if (gMessageTableOut) {
            gDispatchTableOwner = this;
            // Global ids are handed out from 0 without gaps, so counting up to the number of
            // entries visits each of them in order.
            for (int32_t id = 0; id < m_entries.Count(); ++id) {
                if (const mpDISPATCH_ENTRY* entry = GetEntry(FindIndexByGlobalId(id)))
                    std::fprintf(gMessageTableOut, "%d\t%s\t%d\n", int(id), entry->name.CStr(), int(entry->variant));
            }
            std::fflush(gMessageTableOut);
        }
    }
}

// Has to be called before the first RegisterAllInterfaces of the process, as the table's owner is
// chosen there. The stream must stay open while late interfaces can still append lines.
void mpWriteMessageTableTo(std::FILE* out) { gMessageTableOut = out; }

int32_t mpDISPATCHER::AddInterface(mpSYNC_INTERFACE* iface)
{
    // Both lists grow by one here, so an interface id indexes either. If 12 entries exist already,
    // the new interface's messages start at entry 12.
    m_firstEntries.Push(m_entries.Count());
    return m_interfaces.Push(iface);
}

void mpSESSION::AddReceiver(mpDISPATCHER&, int32_t, int32_t) {}
void mpSESSION::RemoveReceivers(mpDISPATCHER&) {}

int32_t mpDISPATCHER::RegisterMessageType(mpSYNC_INTERFACE* iface, int32_t localIndex, uint32_t flags, int variant,
                                          const char* fullName, const dsDATA_TYPE* payloadType)
{
    mpDISPATCH_ENTRY entry;
    entry.iface = iface;
    entry.localIndex = localIndex;
    entry.variant = variant;
    entry.flags = flags;
    entry.globalId = m_nextGlobalId++;
    entry.payloadType = payloadType ? payloadType : &mpDataWrapperType();
    entry.name = fullName ? fullName : "";
    const int32_t index = m_entries.Push(entry);
    // Only a registration made while a session is attached needs this; AttachSession announces the
    // entries that existed before.
    if (m_session)
        m_session->AddReceiver(*this, m_entries[index].globalId, index);
    return index;
}

mpSYNC_INTERFACE* mpDISPATCHER::GetInterface(int32_t id) const
{
    return id >= 0 && id < m_interfaces.Count() ? m_interfaces[id] : nullptr;
}

const mpDISPATCH_ENTRY* mpDISPATCHER::GetEntry(int32_t index) const
{
    return index >= 0 && index < m_entries.Count() ? &m_entries[index] : nullptr;
}

int32_t mpDISPATCHER::FindIndexByGlobalId(int32_t globalId) const
{
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].globalId == globalId)
            return i;
    return -1;
}

int32_t mpDISPATCHER::FindMessageIndex(const mpSYNC_INTERFACE* iface, int32_t localIndex, int variant) const
{
    // GetEntry returns null for an index out of range, so the -1 of an unknown message simply does
    // not match.
    auto matches = [&](int32_t i) {
        const mpDISPATCH_ENTRY* entry = GetEntry(i);
        return entry && entry->iface == iface && entry->localIndex == localIndex && entry->variant == variant;
    };
    // The interface keeps the index of the dispatcher that registered it
    // last: on the machine of a process that runs one, that is this one.
    const int32_t kept = iface ? iface->GetMessageId(localIndex, variant) : -1;
    // The kept index may come from another dispatcher, where the same number can name a different
    // message, so it counts only if this dispatcher's entry agrees.
    if (matches(kept))
        return kept;
    // Else among the entries its registration here made, which follow one
    // another from the first it made.
    int32_t id = iface && GetInterface(iface->m_id) == iface ? iface->m_id : -1;
    // m_id may likewise belong to another dispatcher; the position in this list is then searched
    // for.
    for (int32_t i = 0; id < 0 && iface && i < m_interfaces.Count(); ++i)
        if (m_interfaces[i] == iface)
            id = i;
    // The run ends at the first entry of another interface, which keeps this search short compared
    // with the full scan below.
    if (id >= 0)
        for (int32_t i = m_firstEntries[id]; i < m_entries.Count() && m_entries[i].iface == iface; ++i)
            if (matches(i))
                return i;
    // An entry registered for it on its own (RegisterMessageType).
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (matches(i))
            return i;
    return -1;
}

int32_t mpDISPATCHER::FindIndexByName(const char* fullName) const
{
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].name == (fullName ? fullName : ""))
            return i;
    return -1;
}

void mpDISPATCHER::AttachSession(mpSESSION* session)
{
    if (session == m_session)
        return;
    DetachSession();
    // A session starts the machine's multiplayer: its interfaces take
    // their ids now, so that the first message sent through it (a script
    // event of the level's start) finds its interface.
    if (session)
        RegisterAllInterfaces();
    // The session is stored only after registration. Otherwise RegisterMessageType would announce
    // the new entries and the loop below would announce them a second time.
    m_session = session;
    if (m_session)
        for (int32_t i = 0; i < m_entries.Count(); ++i)
            m_session->AddReceiver(*this, m_entries[i].globalId, i);
}

void mpDISPATCHER::DetachSession()
{
    if (m_session)
        m_session->RemoveReceivers(*this);
    m_session = nullptr;
}

void mpDISPATCHER::Send(uint64_t mask, const mpTARGET& target, int32_t index, const mpPAYLOAD& payload)
{
    if (!GetInterface(target.interfaceId) || !GetEntry(index))
        return;
    // A bare message has no record to carry, here or on the wire.
    if (IsBare(m_entries[index]) && !payload.record.IsEmpty())
        return;
    // With a relay the session gets the whole mask, the local client's bit included, and nothing
    // is delivered from here.
    if (m_session && m_session->HasRelay()) {
        if (mask) {
            // The session writes the wire form; its size is only counted.
            m_sentBytes +=
                IsBare(m_entries[index]) ? (mpPayloadContextBits(payload) + 7) / 8 : mpPayloadWireBytes(payload);
            m_session->SendMessage(*this, mask, m_entries[index].globalId, payload);
        }
        return;
    }
    // Without a relay the bits of other clients have no effect. For local client 2 the bit is 4:
    // mask 6 delivers, mask 3 does not. A local id of -1 has no bit, so nothing is delivered.
    if (mask & mpClientBit(mpENTITY_MAP::Get().GetLocalClientId()))
        DeliverLocal(index, payload);
}

void mpDISPATCHER::DeliverLocal(int32_t index, const mpPAYLOAD& payload)
{
    Deliver(mpENTITY_MAP::Get().GetLocalClientId(), index, payload, 0, true);
}

void mpDISPATCHER::OnReceive(int32_t sender, int32_t globalId, const mpPAYLOAD& payload, uint32_t stamp)
{
    int32_t index = FindIndexByGlobalId(globalId);
    if (index < 0) {
        // An interface built here since may hold it.
        RegisterLateInterfaces();
        index = FindIndexByGlobalId(globalId);
    }
    if (index < 0) {
        ++m_dropCount;
        return;
    }
    Deliver(sender, index, payload, stamp, false);
}

bool mpDISPATCHER::IsBare(const mpDISPATCH_ENTRY& entry) { return entry.payloadType == &mpBareWrapperType(); }

bool mpDISPATCHER::WritePayloadWire(int32_t globalId, const mpPAYLOAD& payload, ds::BIT_STREAM& stream) const
{
    const mpDISPATCH_ENTRY* entry = GetEntry(FindIndexByGlobalId(globalId));
    if (!entry)
        return false;
    if (!IsBare(*entry))
        return mpWritePayload(stream, payload);
    if (!payload.record.IsEmpty())
        return false;
    mpWritePayloadContext(stream, payload);
    return true;
}

bool mpDISPATCHER::OnReceiveWire(int32_t sender, int32_t globalId, ds::BIT_STREAM& stream, uint32_t stamp)
{
    int32_t index = FindIndexByGlobalId(globalId);
    if (index < 0) {
        RegisterLateInterfaces();
        index = FindIndexByGlobalId(globalId);
    }
    const mpDISPATCH_ENTRY* entry = GetEntry(index);
    mpPAYLOAD payload;
    // An entry whose interface was destroyed still has its global id but a null interface, so its
    // messages are dropped and counted.
    bool read = entry && entry->iface;
    if (read) {
        // The wire carries no context type; it follows from the variant, which the global id has
        // already settled.
        const mpCONTEXT_TYPE type = entry->iface->GetContextType(entry->variant);
        read = IsBare(*entry) ? mpReadPayloadContext(stream, type, payload) : mpReadPayload(stream, type, payload);
    }
    if (!read || stream.IsOverflow()) {
        ++m_dropCount;
        return false;
    }
    Deliver(sender, index, payload, stamp, false);
    return true;
}

void mpDISPATCHER::Deliver(int32_t sender, int32_t index, const mpPAYLOAD& payload, uint32_t stamp, bool local)
{
    if (m_delivering) {
        // The payload is copied into the queue because the caller's object, such as the local one
        // in OnReceiveWire, may be gone by the time its turn comes.
        m_pending.Push(PENDING{sender, index, payload, stamp, local});
        return;
    }
    m_delivering = true;
    const uint32_t now = dsGetTimeMs();
    // Unsigned subtraction stays right when the millisecond counter wraps: stamp 0xFFFFFFF0 and
    // now 0x10 give an age of 32.
    Handle(sender, index, payload, local ? 0 : now - stamp);
    // Handlers that send append to the same list: first in, first out until
    // it is empty.
    while (!m_pending.IsEmpty()) {
        // The element is copied out and erased before its handler runs, since that handler may
        // append to m_pending and move its storage.
        PENDING next = m_pending[0];
        m_pending.Erase(0);
        Handle(next.sender, next.index, next.payload, next.local ? 0 : now - next.stamp);
    }
    m_delivering = false;
}

void mpDISPATCHER::Handle(int32_t sender, int32_t index, const mpPAYLOAD& payload, uint32_t ageMs)
{
    // Checked at the moment of handling, not when queued: an earlier handler may have destroyed
    // the interface in between.
    const mpDISPATCH_ENTRY* entry = GetEntry(index);
    if (!entry || !entry->iface || !entry->iface->IsClientActive(sender))
        return;
    const mpIFACE_MESSAGE* message = entry->iface->GetMessage(entry->localIndex);
    // Strings of the record read through the sender's dynamic dictionary.
    const mpSTR_SYNC_PEER_SCOPE peer(mpSTR_SYNC_ROLE::READ_FROM, sender, m_session);
    if (message && message->handler)
        message->handler->Handle(*entry->iface, sender, payload, ageMs);
}

// --- sending ---------------------------------------------------------------------

namespace {

void SendWithRecord(uint64_t mask, const mpTARGET& target, int32_t index, const void* record, uint32_t size,
                    bool* skipped)
{
    // Cleared before the early returns, so that true can only mean SkipSend held the message back.
    if (skipped)
        *skipped = false;
    if (mask == 0)
        return;
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    mpSYNC_INTERFACE* iface = dispatcher.GetInterface(target.interfaceId);
    if (!iface)
        return;
    if (iface->SkipSend(target.object)) {
        if (skipped)
            *skipped = true;
        return;
    }
    const mpIFACE_MESSAGE* message = iface->GetMessage(index);
    if (!message || !message->handler)
        return;
    const uint64_t local = mpClientBit(mpENTITY_MAP::Get().GetLocalClientId());
    // The local client stays eligible even when the interface does not list it as active. With
    // mask 7, active clients 2 and local bit 1, the recipients are 7 & 3 = 3.
    const uint64_t recipients = mask & (iface->GetActiveClientMask() | local);
    mpPAYLOAD payload;
    // PreparePayload fills in the context and picks the variant, so the dispatch index can be
    // looked up only after it. Any answer other than 1 counts as variant 0.
    const int variant = iface->PreparePayload(target.object, payload) == 1 ? 1 : 0;
    if (size) {
        payload.record.Resize(int32_t(size));
        // The bytes are copied into the payload, so the caller's buffer need only last for this
        // call, even if delivery is queued.
        std::memcpy(payload.record.Data(), record, size);
    }
    const int32_t dispatchIndex = dispatcher.FindMessageIndex(iface, index, variant);
    if (dispatchIndex >= 0)
        dispatcher.Send(recipients, target, dispatchIndex, payload);
}

}   // namespace

void mpSendInterfaceMessage(uint64_t mask, const mpTARGET& target, int32_t index, bool* skipped)
{
    SendWithRecord(mask, target, index, nullptr, 0, skipped);
}

void mpSendInterfaceRecord(uint64_t mask, const mpTARGET& target, int32_t index, const void* record, uint32_t size,
                           bool* skipped)
{
    SendWithRecord(mask, target, index, record, size, skipped);
}
