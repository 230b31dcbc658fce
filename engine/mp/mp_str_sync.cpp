/*
 * Sends strings between machines as 16-bit ids where both ends know the text, and as plain text
 * otherwise. An id is either an index into the sorted static dictionary or a number the sender
 * gave the text for this connection. WriteString counts uses and queues frequent texts, Update
 * announces them, OnAssignId on the other machine stores and confirms them, and OnIdAccepted then
 * lets WriteString use the id towards that peer. The peer scope tells both directions whose ids
 * apply.
 */
#include "engine/mp/mp_str_sync.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/ds/ds_types_string.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
#include "engine/os/dbg_debug.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"

namespace {

constexpr const char* kStrSyncFile = "mp_strid_dict.ps";
constexpr int32_t kStrSyncAssignMessage = 0;
constexpr int32_t kStrSyncAcceptedMessage = 1;

// Refusal kinds, for the once-per-peer debug line.
enum STR_SYNC_REFUSAL : int { kStrSyncStatic = 0, kStrSyncDynamic = 1, kStrSyncNoPeer = 2, kStrSyncMessage = 3 };

// The peer, session and role below are set together by mpSTR_SYNC_PEER_SCOPE; a peer of -1 means
// that none is named.
int32_t gStrSyncPeer = -1;
mpSTR_SYNC::LOSS_FILTER gStrSyncLoss = nullptr;
void* gStrSyncLossContext = nullptr;
const mpSESSION* gStrSyncSession = nullptr;
mpSTR_SYNC_ROLE gStrSyncRole = mpSTR_SYNC_ROLE::WRITE_FOR;

uint32_t StrSyncSwap(const ds::BIT_STREAM& stream, uint32_t word)
{
    // Swapping twice gives the word back, so writing and reading share this function: 0x0102 goes
    // out as 0x0201 and returns as 0x0102. The result stays within 16 bits, which the 18-bit forms
    // rely on.
    return stream.GetByteSwap() ? uint32_t(__builtin_bswap16(uint16_t(word))) : word;
}

// Byte-wise order of two texts of given lengths (zero bytes included).
int StrSyncCompare(const char* a, uint32_t aLength, const char* b, uint32_t bLength)
{
    // Bytes compare as unsigned up to the shorter length, then the shorter text comes first: "ab"
    // before "abc". The binary searches below work only on lists sorted in this same order.
    const int r = std::memcmp(a, b, std::min(aLength, bLength));
    if (r != 0)
        return r < 0 ? -1 : 1;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

bool StrSyncLess(const dsSTRING& a, const dsSTRING& b)
{
    return StrSyncCompare(a.CStr(), uint32_t(a.Length()), b.CStr(), uint32_t(b.Length())) < 0;
}

// The two messages, as one static interface of the dispatcher.
class STR_SYNC_HANDLER final : public mpMSG_HANDLER {
public:
    explicit STR_SYNC_HANDLER(bool assign) : m_assign(assign) {}
    void Handle(mpSYNC_INTERFACE&, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        mpSTR_SYNC* sync = mpSTR_SYNC::GetCurrent();
        // A filter that answers true drops the message before the object sees it, as if it had
        // been lost on the way.
        if (!sync || (gStrSyncLoss && gStrSyncLoss(gStrSyncLossContext)))
            return;
        if (m_assign)
            sync->OnAssignIdRecord(sender, payload.record.Data(), uint32_t(payload.record.Count()));
        else
            sync->OnIdAcceptedRecord(sender, payload.record.Data(), uint32_t(payload.record.Count()));
    }

private:
    bool m_assign;
};

class STR_SYNC_INTERFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    STR_SYNC_INTERFACE() : mpSTATIC_SYNC_INTERFACE("MP_STR_SYNC") {}
    void RegisterMessages() override
    {
        // The dispatcher is given the addresses of the handlers, so they are static and outlive
        // this call.
        static STR_SYNC_HANDLER assign(true);
        static STR_SYNC_HANDLER accepted(false);
        RegisterMessage(kStrSyncAssignMessage, 2, &assign, 1, "MP_MSG_ASSIGN_ID");
        RegisterMessage(kStrSyncAcceptedMessage, 2, &accepted, 1, "MP_MSG_ID_ACCEPTED");
    }
};

STR_SYNC_INTERFACE gStrSyncInterface;

}   // namespace

// --- peer scope ------------------------------------------------------------------

mpSTR_SYNC_PEER_SCOPE::mpSTR_SYNC_PEER_SCOPE(mpSTR_SYNC_ROLE role, int32_t peer, const mpSESSION* session)
    : m_previousPeer(gStrSyncPeer), m_previousSession(gStrSyncSession), m_previousRole(gStrSyncRole)
{
    // The earlier values were saved in the initialiser list, so scopes can nest as long as they
    // end in reverse order.
    gStrSyncPeer = peer;
    gStrSyncSession = session;
    gStrSyncRole = role;
}

mpSTR_SYNC_PEER_SCOPE::~mpSTR_SYNC_PEER_SCOPE()
{
    gStrSyncPeer = m_previousPeer;
    gStrSyncSession = m_previousSession;
    gStrSyncRole = m_previousRole;
}

// The role has to match, so a string written inside a READ_FROM scope sees no peer and gets no
// per-connection id.
int32_t mpSTR_SYNC_PEER_SCOPE::CurrentPeer(mpSTR_SYNC_ROLE role) { return gStrSyncRole == role ? gStrSyncPeer : -1; }
const mpSESSION* mpSTR_SYNC_PEER_SCOPE::CurrentSession() { return gStrSyncSession; }

// --- life ----------------------------------------------------------------------------

mpSTR_SYNC::mpSTR_SYNC(mpMACHINE& machine) : m_machine(machine), m_queue(&StrSyncLess)
{
    m_report = dbgGetSwitch("statistics/multiplayer/str_sync", 0) != 0;
    LoadDictionary();
    m_machine.SetStrSync(this);
    s_alive.fetch_add(1, std::memory_order_relaxed);
}

mpSTR_SYNC::~mpSTR_SYNC()
{
    // Another object may have taken this one's place on the machine; its pointer must stay.
    if (m_machine.GetStrSync() == this)
        m_machine.SetStrSync(nullptr);
    s_alive.fetch_sub(1, std::memory_order_relaxed);
}

mpSTR_SYNC* mpSTR_SYNC::CurrentOnMachine() { return mpMACHINE::GetCurrent().GetStrSync(); }

void mpSTR_SYNC::SetLossFilter(LOSS_FILTER lost, void* context)
{
    gStrSyncLoss = lost;
    gStrSyncLossContext = context;
}

// --- static dictionary -----------------------------------------------------------

void mpSTR_SYNC::LoadDictionary()
{
    m_static.Clear();
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return;
    const psSECTION record = loader->LoadPakRecord(kStrSyncFile, nullptr, nullptr);
    // Without the record the static dictionary stays empty, and strings go as text or as ids given
    // by the connection.
    if (!record.IsNull())
        SetDictionary(record, kStrSyncFile);
}

void mpSTR_SYNC::SetDictionary(const psSECTION& record, const char* fileName)
{
    m_static.Clear();
    if (record.GetValue("strings").GetType() != &psGetArrayType()) {
        ++m_refusals.dictionary;
        std::fprintf(stderr, "mp: %s: \"strings\" is not an array; the static string dictionary is empty\n", fileName);
        return;
    }
    SetDictionary(record.GetArray("strings"), fileName);
}

void mpSTR_SYNC::SetDictionary(const psARRAY& strings, const char* fileName)
{
    dsVECTOR<dsSTRING> texts;
    int32_t refused = 0;
    for (int i = 0; i < strings.Count(); ++i) {
        const dsDATA value = strings.Get(i);
        dsSTRING text;
        // The type is tested before the text is asked for, so a number is refused whatever
        // GetString would make of it.
        if ((value.GetType() != &dsGetStringType() && value.GetType() != &dsGetStrIdType()) ||
            !value.GetString(text, 0)) {
            ++refused;
            continue;
        }
        texts.Push(text);
    }
    if (refused > 0) {
        m_refusals.dictionary += uint32_t(refused);
        std::fprintf(stderr, "mp: %s: %d elements of \"strings\" are not strings and are left out\n", fileName,
                     int(refused));
    }
    SetDictionary(texts, fileName);
}

void mpSTR_SYNC::SetDictionary(const dsVECTOR<dsSTRING>& strings, const char* fileName)
{
    // The other overloads end here. An index is a position in the sorted list, so the order of the
    // input does not matter, but one extra text shifts all indices after it. Both machines
    // therefore need the same set of texts.
    m_static.Clear();
    for (int32_t i = 0; i < strings.Count(); ++i) {
        // A text with a zero byte inside cannot be found by its C text.
        if (std::strlen(strings[i].CStr()) != size_t(strings[i].Length()))
            continue;
        m_static.Insert(strings[i], dsSORTED_KEEP);
    }
    if (m_static.Count() > mpSTR_SYNC_MAX_IDS) {
        std::fprintf(stderr,
                     "mp: %s: %d strings, only the first %d (in sorted order) are indexable; the rest go as text\n",
                     fileName, int(m_static.Count()), int(mpSTR_SYNC_MAX_IDS));
        // An index travels in 16 bits, so the tail beyond the limit is cut off. Two machines with
        // the same list cut it at the same text.
        m_static.RemoveRange(mpSTR_SYNC_MAX_IDS, m_static.Count() - mpSTR_SYNC_MAX_IDS);
    }
}

bool mpSTR_SYNC::SaveDictionary(const char* path) const
{
    dsSORTED_STRING_VECTOR list;
    for (int32_t i = 0; i < m_static.Count(); ++i)
        list.Insert(m_static[i], dsSORTED_KEEP);
    // Texts of this connection with at least four uses join the static ones. Those with a zero
    // byte inside are left out, as SetDictionary would skip them on loading.
    for (int32_t i = 0; i < m_records.Count(); ++i)
        if (m_records[i].useCount > 3 && std::strlen(m_records[i].text.CStr()) == size_t(m_records[i].text.Length()))
            list.Insert(m_records[i].text, dsSORTED_KEEP);
    psARRAY strings;
    for (int32_t i = 0; i < list.Count(); ++i)
        strings.Append(dsDATA(list[i]));
    psSECTION section;
    section.Create();
    section.SetValue("strings", dsDataFromArray(strings));
    psLOADER* loader = psLOADER::Get();
    if (loader)
        return loader->SaveFile(section, path);
    psLOADER local;
    return local.SaveFile(section, path);
}

int32_t mpSTR_SYNC::FindStatic(const char* text) const { return StaticIndex(text, uint32_t(std::strlen(text))); }

int32_t mpSTR_SYNC::StaticIndex(const char* text, uint32_t length) const
{
    int32_t low = 0, high = m_static.Count();
    // The text, if present, lies in the half-open range low..high, which shrinks on each pass
    // until it is found or the range is empty.
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const int order = StrSyncCompare(m_static[mid].CStr(), uint32_t(m_static[mid].Length()), text, length);
        if (order == 0)
            return mid;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return -1;
}

// --- connection ------------------------------------------------------------------

void mpSTR_SYNC::Connect(mpSESSION* session)
{
    if (m_session)
        Disconnect();
    m_session = session;
    // The receivers are the dispatcher's: its attached session delivers
    // both messages to this machine's object.
}

void mpSTR_SYNC::Disconnect()
{
    m_session = nullptr;
    // The records hold the ids and the peers' statuses, so they go together with m_nextId.
    // Numbering can then start at 0 again without one id standing for two texts.
    m_records.Clear();
    m_queue.clear();
    m_nextId = 0;
}

int32_t mpSTR_SYNC::LocalClient() const
{
    const int32_t local = m_session ? m_session->GetLocalClient() : -1;
    // The session's own client id comes first; the network's is the fallback while there is no
    // session or it has no id yet.
    return local >= 0 ? local : m_machine.GetNetwork().GetLocalClientId();
}

// --- records -----------------------------------------------------------------------

mpSTR_SYNC_RECORD& mpSTR_SYNC::UseRecord(const char* text, uint32_t length)
{
    // Finds the first record not less than the text, which is also the place to insert a new one
    // so that m_records stays sorted.
    int32_t low = 0, high = m_records.Count();
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const dsSTRING& at = m_records[mid].text;
        if (StrSyncCompare(at.CStr(), uint32_t(at.Length()), text, length) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    if (low >= m_records.Count() ||
        StrSyncCompare(m_records[low].text.CStr(), uint32_t(m_records[low].text.Length()), text, length) != 0) {
        mpSTR_SYNC_RECORD record;
        record.text = dsSTRING(text, int(length));
        m_records.Insert(low, record);
    }
    // An insertion may move the records, so a returned reference must not be kept across another
    // UseRecord.
    mpSTR_SYNC_RECORD& record = m_records[low];
    // Every call counts as a use, the ones from Update included. Use FindRecord to look without
    // counting.
    ++record.useCount;
    return record;
}

const mpSTR_SYNC_RECORD* mpSTR_SYNC::FindRecord(const char* text) const
{
    const uint32_t length = uint32_t(std::strlen(text));
    for (int32_t i = 0; i < m_records.Count(); ++i)
        if (StrSyncCompare(m_records[i].text.CStr(), uint32_t(m_records[i].text.Length()), text, length) == 0)
            return &m_records[i];
    return nullptr;
}

const dsSTRING* mpSTR_SYNC::FindPeerString(int32_t client, uint16_t id) const
{
    const auto peer = m_peers.find(client);
    if (peer == m_peers.end())
        return nullptr;
    const auto hit = peer->second.ids.find(id);
    return hit == peer->second.ids.end() ? nullptr : &hit->second;
}

// --- strings -----------------------------------------------------------------------

void mpSTR_SYNC::WriteString(ds::BIT_STREAM& stream, const char* text, uint32_t length)
{
    // The inline form has a 16-bit length, so a longer text is cut to 65535 bytes.
    if (length > 0xFFFF)
        length = 0xFFFF;
    const bool plain = std::memchr(text, 0, length) == nullptr;
    const int32_t index = plain ? StaticIndex(text, length) : -1;
    // Each form goes in one write: its marker bits lowest, first.
    if (index >= 0) {
        // Both low bits set mark a static index, which fills the 16 bits above them. Index 5
        // without a byte swap gives 3 + 5 * 4 = 23.
        stream.Write(0x3u | StrSyncSwap(stream, uint32_t(index)) << 2, 18);
        return;
    }
    const int32_t peer = mpSTR_SYNC_PEER_SCOPE::CurrentPeer(mpSTR_SYNC_ROLE::WRITE_FOR);
    // Ids belong to one connection, so the scope must name this object's own session and a peer
    // that has a slot in the status array and is not this machine.
    const bool dynamicPath = m_session && gStrSyncSession == m_session && peer >= 0 && peer < mpSTR_SYNC_MAX_CLIENTS &&
                             peer != LocalClient();
    // The empty string is shorter inline than as an id; a text that does not
    // fit an announcement or has a zero byte inside never gets one.
    if (!dynamicPath || !plain || length == 0 || length > mpSTR_SYNC_MAX_DYNAMIC_TEXT) {
        stream.WriteString16(text, length, 0, 1);
        return;
    }
    // The result is not needed: the call makes sure the peer has an entry in m_peers, which Update
    // walks when it announces.
    PeerOf(peer);
    mpSTR_SYNC_RECORD& record = UseRecord(text, length);
    // The status per peer goes from 0, not announced, to 1, queued by WriteString, to 2, sent by
    // Update, and to 3, confirmed by OnIdAccepted.
    uint8_t& status = record.status[peer];
    if (status == 3) {
        stream.Write(0x1u | StrSyncSwap(stream, record.id) << 2, 18);
        return;
    }
    // Until the peer has confirmed, the text itself goes out, because the peer might not know the
    // id yet.
    stream.WriteString16(text, length, 0, 1);
    // Once every id of this connection is given, new strings stay inline.
    const bool canAnnounce = record.hasId || m_nextId < uint32_t(mpSTR_SYNC_MAX_IDS);
    // The fourth use queues a text for the first time. An announcement still unconfirmed once the
    // count passes 9 is queued again on the next write, which covers a lost message. It keeps the
    // id it already has.
    if (canAnnounce && ((status == 0 && record.useCount > 3) || (status == 2 && record.useCount > 9))) {
        status = 1;
        m_queue.insert(record.text);
    }
}

void mpSTR_SYNC::Refuse(uint32_t& counter, int kind, int32_t peer, const dsSTRING& text)
{
    ++counter;
    // The pair is inserted even while debug output is off, so a refusal first met then is not
    // printed later. The counter rises every time.
    if (m_reported.insert({peer, kind}).second && osDebugOutputOn())
        osDebugPrint(dsStrFormat("mp: string refused: %s\n", text.CStr()).CStr());
}

bool mpSTR_SYNC::ReadString(ds::BIT_STREAM& stream, dsSTRING& out)
{
    // Cleared first, so each failing path leaves an empty string.
    out.Clear();
    uint32_t marker = 0;
    if (!stream.Read(marker, 1) || stream.IsOverflow())
        return false;
    if (marker == 0) {
        if (!stream.ReadString16(out) || stream.IsOverflow()) {
            out.Clear();
            return false;
        }
        return true;
    }
    uint32_t isStatic = 0, word = 0;
    // The writer put the markers in the lowest bits, so they come out one by one before the word:
    // 23 reads as 1, 1 and then 5.
    if (!stream.Read(isStatic, 1) || !stream.Read(word, 16) || stream.IsOverflow())
        return false;
    word = StrSyncSwap(stream, word);
    const int32_t peer = mpSTR_SYNC_PEER_SCOPE::CurrentPeer(mpSTR_SYNC_ROLE::READ_FROM);
    if (isStatic != 0) {
        // The index comes from the other machine, whose dictionary may be longer than this one.
        if (int32_t(word) < m_static.Count()) {
            out = m_static[int32_t(word)];
            return true;
        }
        Refuse(m_refusals.staticIndex, kStrSyncStatic, peer,
               dsStrFormat("String not found in static dictionary %d", int(word)));
        return false;
    }
    // Every machine numbers its own texts, so without a sender the id cannot be tied to a text.
    if (peer < 0) {
        Refuse(m_refusals.noPeer, kStrSyncNoPeer, peer, dsSTRING("Unknown pending client"));
        return false;
    }
    const PEER& entry = PeerOf(peer);
    const auto hit = entry.ids.find(uint16_t(word));
    if (hit != entry.ids.end()) {
        out = hit->second;
        return true;
    }
    Refuse(m_refusals.dynamicId, kStrSyncDynamic, peer,
           dsStrFormat("String not found in dynamic dictionary %d from %d", int(word), int(peer)));
    return false;
}

// --- messages ----------------------------------------------------------------------

void mpSTR_SYNC::WriteAssignId(ds::BIT_STREAM& stream, const dsSTRING& text, uint16_t id)
{
    // OnAssignIdRecord checks the size against exactly this layout: a 16-bit length, the text,
    // then a 16-bit id.
    stream.WriteString16(text);
    stream.Write(StrSyncSwap(stream, id), 16);
}

void mpSTR_SYNC::WriteIdAccepted(ds::BIT_STREAM& stream, uint16_t id) { stream.Write(StrSyncSwap(stream, id), 16); }

void mpSTR_SYNC::Send(int32_t client, int32_t message, const ds::BIT_STREAM& record)
{
    mpMACHINE_SCOPE scope(m_machine);
    const mpTARGET target{gStrSyncInterface.GetId(), nullptr};
    mpSendInterfaceRecord(mpClientBit(client), target, message, record.GetData(), record.GetByteSize());
}

void mpSTR_SYNC::Update()
{
    // Without a session or a client id of its own this machine cannot announce, so the queue is
    // kept for a later Update.
    if (!m_session || LocalClient() < 0) {
        if (m_report)
            osDebugPrint(Report().CStr());
        return;
    }
    const int32_t local = LocalClient();
    for (const dsSTRING& text : m_queue) {
        for (auto& [client, peer] : m_peers) {
            (void)peer;
            if (client == local || client < 0 || client >= mpSTR_SYNC_MAX_CLIENTS)
                continue;
            mpSTR_SYNC_RECORD& record = UseRecord(text.CStr(), uint32_t(text.Length()));
            // A text is queued once for all peers, while each peer has its own status. Peers that
            // did not ask for it, or have confirmed it already, are passed over.
            if (record.status[client] != 1)
                continue;
            // The id is given at the first sending and shared by all peers, so a later peer gets
            // the same number and m_nextId does not move.
            if (!record.hasId) {
                if (m_nextId >= uint32_t(mpSTR_SYNC_MAX_IDS)) {
                    // No ids are left. Back at 0 the text stays inline, because WriteString does
                    // not queue a text without an id any more.
                    record.status[client] = 0;
                    continue;
                }
                record.id = uint16_t(m_nextId++);
                record.hasId = true;
            }
            record.status[client] = 2;
            // The message needs 4 bytes besides the text, two for the length and two for the id: a
            // text of 10 bytes takes 14 of the 18 set aside.
            ds::BIT_STREAM message(8 + uint32_t(text.Length()));
            WriteAssignId(message, record.text, record.id);
            Send(client, kStrSyncAssignMessage, message);
        }
    }
    m_queue.clear();
    if (m_report)
        osDebugPrint(Report().CStr());
}

void mpSTR_SYNC::OnAssignId(int32_t sender, const dsSTRING& text, uint16_t id)
{
    if (!m_session || LocalClient() < 0)
        return;
    // The text is stored before the confirmation leaves, since the peer may use the id as soon as
    // that arrives. A repeated announcement overwrites the entry and is confirmed again, which
    // helps when the first confirmation was lost.
    PeerOf(sender).ids[id] = text;
    ds::BIT_STREAM answer(4);
    WriteIdAccepted(answer, id);
    Send(sender, kStrSyncAcceptedMessage, answer);
}

void mpSTR_SYNC::OnIdAccepted(int32_t sender, uint16_t id)
{
    if (sender < 0 || sender >= mpSTR_SYNC_MAX_CLIENTS)
        return;
    // A confirmation carries the id alone, so its record is searched for. The hasId test passes
    // over records whose id field was not assigned. An id that no record holds is ignored.
    for (int32_t i = 0; i < m_records.Count(); ++i)
        if (m_records[i].hasId && m_records[i].id == id) {
            m_records[i].status[sender] = 3;
            return;
        }
}

void mpSTR_SYNC::OnAssignIdRecord(int32_t sender, const void* bytes, uint32_t size)
{
    ds::BIT_STREAM in(bytes, size);
    uint32_t length = 0, id = 0;
    dsSTRING text;
    bool ok = sender >= 0 && sender < mpSTR_SYNC_MAX_CLIENTS && in.Read(length, 16);
    if (ok) {
        length = StrSyncSwap(in, length);
        // The length must match what the record holds: its text, then the id.
        ok = length > 0 && length <= mpSTR_SYNC_MAX_DYNAMIC_TEXT && uint64_t(size) * 8 == 32 + uint64_t(length) * 8;
    }
    if (ok) {
        // Back to the start, because ReadString16 reads the length again itself.
        in.SetBitPos(0);
        ok = in.ReadString16(text) && uint32_t(text.Length()) == length && in.Read(id, 16) && !in.IsOverflow();
    }
    if (!ok) {
        Refuse(m_refusals.message, kStrSyncMessage, sender, dsSTRING("an announcement that does not read"));
        return;
    }
    OnAssignId(sender, text, uint16_t(StrSyncSwap(in, id)));
}

void mpSTR_SYNC::OnIdAcceptedRecord(int32_t sender, const void* bytes, uint32_t size)
{
    ds::BIT_STREAM in(bytes, size);
    uint32_t id = 0;
    // The sender is used as an index into the status array, so it is checked here as well as in
    // OnIdAccepted.
    if (sender < 0 || sender >= mpSTR_SYNC_MAX_CLIENTS || size != 2 || !in.Read(id, 16) || in.IsOverflow()) {
        Refuse(m_refusals.message, kStrSyncMessage, sender, dsSTRING("a confirmation that does not read"));
        return;
    }
    OnIdAccepted(sender, uint16_t(StrSyncSwap(in, id)));
}

// --- report ------------------------------------------------------------------------

dsSTRING mpSTR_SYNC::Report() const
{
    if (!m_session)
        return dsSTRING("StrSync Disconnected\n");
    dsSTRING text("StrSync Connected\n");
    text += dsStrFormat("Static dictionary size %d\n", int(m_static.Count()));
    text += dsStrFormat("Dynamic dictionary size %d\n", int(m_records.Count()));
    dsVECTOR<const mpSTR_SYNC_RECORD*> top;
    // Pointers are sorted instead of the records, which have to stay in text order for UseRecord.
    // The stable sort keeps that text order among equal counts.
    for (int32_t i = 0; i < m_records.Count(); ++i)
        top.Push(&m_records[i]);
    std::stable_sort(top.begin(), top.end(),
                     [](const mpSTR_SYNC_RECORD* a, const mpSTR_SYNC_RECORD* b) { return a->useCount > b->useCount; });
    for (int32_t i = 0; i < top.Count() && i < 10; ++i)
        text += dsStrFormat("%d %s\n", int(top[i]->useCount), top[i]->text.CStr());
    return text;
}
