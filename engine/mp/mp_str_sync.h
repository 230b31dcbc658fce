// mpSTR_SYNC: strings on the wire as dictionary indices.
//
// Every string and string id the default packers write goes through
// WriteString / ReadString in one of three forms:
//   bit 0, then the text (ds::BIT_STREAM::WriteString16)   inline
//   bit 1, bit 1, a 16-bit index                           static dictionary
//   bit 1, bit 0, a 16-bit id                              the sender's dynamic id for this receiver
// The static dictionary is the array "strings" of the parameter script
// "mp_strid_dict.ps", sorted byte-wise with duplicates merged, the same on
// every machine (its CRC continues the packer registry's statistics
// signature, so machines with different files do not meet). Only its first
// 65,536 strings are indexable; the rest go inline (one warning).
//
// Dynamic ids: per string this machine writes to a peer, a record with a use
// count and a status per client index 0-31 (0 nothing, 1 queued, 2
// announced, 3 accepted). More than 3 uses queue it, more than 9 queue it
// again while unconfirmed; Update announces queued strings with
// "MP_MSG_ASSIGN_ID" {text, id}; the peer stores the id under this sender
// and answers "MP_MSG_ID_ACCEPTED" {id}; from then on the string goes to that
// peer as its id. Ids are never reused within one connection: once 65,536
// have been given, new strings stay inline until the next Connect, which
// starts ids at 0 again.
//
// The peer: a write is for the client named by the innermost
// mpSTR_SYNC_PEER_SCOPE of role WRITE_FOR, a read from the one of role
// READ_FROM (the dispatcher opens one around each received message, naming
// its sender). Writes go inline when not connected, when the
// scope's session is not the connected one, with no peer (-1), a peer
// outside 0-31 or this machine as peer.
//
// Refused input: a static index at or above the dictionary's size, a dynamic
// id the sender never announced, a dynamic form with no current peer, an
// announcement with an over-long or cut text or from a client index of 32 or
// more. The read fails (the packer's record is dropped), the refusal is
// counted, and the first of each kind per peer goes to the debug output.
//
// One object per machine (mpMACHINE::GetStrSync); the game's is built with
// the player manager (mpInitPlayerManager). Main thread only; no lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_sorted_array.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class mpMACHINE;
class mpSESSION;
class psARRAY;
class psSECTION;

inline constexpr int32_t mpSTR_SYNC_MAX_CLIENTS = 32;
// Longest text given a dynamic id: an announcement must fit one record
// (mpPAYLOAD_MAX_RECORD) with its 16-bit length and id.
inline constexpr uint32_t mpSTR_SYNC_MAX_DYNAMIC_TEXT = 4092;
// Static indices and dynamic ids are 16 bits.
inline constexpr int32_t mpSTR_SYNC_MAX_IDS = 65536;

struct mpSTR_SYNC_RECORD {
    dsSTRING text;
    uint8_t status[mpSTR_SYNC_MAX_CLIENTS] = {};
    uint16_t id = 0xFFFF;
    bool hasId = false;
    int32_t useCount = 0;
};

// What the receivers refused, by kind.
struct mpSTR_SYNC_REFUSALS {
    uint32_t staticIndex = 0;   // static index at or above the dictionary's size
    uint32_t dynamicId = 0;     // dynamic id unknown for the sender
    uint32_t noPeer = 0;        // dynamic form read outside a peer's message
    uint32_t message = 0;       // announcement or confirmation that did not read or came from index 32+
    uint32_t dictionary = 0;    // "strings" missing, not an array, or elements that are not strings
};

// Which way the peer of a scope is: the client strings are written for, or
// the client they were read from. A read scope's peer never steers a write:
// what a handler writes while it reads a peer's message (and may send to
// others) goes without that peer's dynamic ids.
enum class mpSTR_SYNC_ROLE : uint8_t { WRITE_FOR, READ_FROM };

// The client a packet is built for or read from, and its session.
class mpSTR_SYNC_PEER_SCOPE {
public:
    mpSTR_SYNC_PEER_SCOPE(mpSTR_SYNC_ROLE role, int32_t peer, const mpSESSION* session);
    ~mpSTR_SYNC_PEER_SCOPE();
    mpSTR_SYNC_PEER_SCOPE(const mpSTR_SYNC_PEER_SCOPE&) = delete;
    mpSTR_SYNC_PEER_SCOPE& operator=(const mpSTR_SYNC_PEER_SCOPE&) = delete;

    // The innermost scope's peer in that role; -1 outside any scope or
    // when the innermost scope has the other role.
    static int32_t CurrentPeer(mpSTR_SYNC_ROLE role);
    static const mpSESSION* CurrentSession();

private:
    int32_t m_previousPeer;
    const mpSESSION* m_previousSession;
    mpSTR_SYNC_ROLE m_previousRole;
};

class mpSTR_SYNC {
public:
    // Loads the static dictionary (LoadDictionary) and becomes the
    // machine's string dictionary; the destructor hands that back.
    explicit mpSTR_SYNC(mpMACHINE& machine);
    ~mpSTR_SYNC();
    mpSTR_SYNC(const mpSTR_SYNC&) = delete;
    mpSTR_SYNC& operator=(const mpSTR_SYNC&) = delete;

    // The current machine's object; null when it has none. Inline: with
    // no object alive anywhere (a process that runs no session) the answer
    // is null without a call.
    static mpSTR_SYNC* GetCurrent()
    {
        return s_alive.load(std::memory_order_relaxed) == 0 ? nullptr : CurrentOnMachine();
    }

    // Loads "mp_strid_dict.ps" through the parameter-script loader: a file
    // that does not load gives an empty dictionary silently; a "strings"
    // key that is missing or no array, or elements that are not strings,
    // are refused on stderr naming the file and counted.
    void LoadDictionary();
    // The dictionary from a loaded record (what LoadDictionary does after
    // loading) or its array; `fileName` names it in warnings.
    void SetDictionary(const psSECTION& record, const char* fileName);
    void SetDictionary(const psARRAY& strings, const char* fileName);
    void SetDictionary(const dsVECTOR<dsSTRING>& strings, const char* fileName);
    // Writes the dictionary for later runs to `path`: the static strings and
    // every record used more than 3 times, sorted, as the array "strings" of
    // a parameter script. False when the file cannot be written.
    bool SaveDictionary(const char* path) const;
    int32_t GetStaticCount() const { return m_static.Count(); }
    // The static string at `index` (0 to GetStaticCount() - 1).
    const dsSTRING& GetStatic(int32_t index) const { return m_static[index]; }
    // The static index of a text, -1 when none.
    int32_t FindStatic(const char* text) const;

    // Connects to the session (disconnecting first when connected). The
    // two messages reach this object through the machine's dispatcher
    // (interface "MP_STR_SYNC"), which the session is attached to.
    void Connect(mpSESSION* session);
    // Forgets the session, the records and the queue; ids start at 0 again.
    // The peers' dictionaries and the static dictionary stay.
    void Disconnect();
    bool IsConnected() const { return m_session != nullptr; }
    // The session connected to; null when not connected.
    const mpSESSION* GetSession() const { return m_session; }

    void WriteString(ds::BIT_STREAM& stream, const char* text, uint32_t length);
    void WriteString(ds::BIT_STREAM& stream, const dsSTRING& text)
    {
        WriteString(stream, text.CStr(), uint32_t(text.Length()));
    }
    // False (out empty) when the stream ends or the form does not resolve.
    bool ReadString(ds::BIT_STREAM& stream, dsSTRING& out);

    // Announces the queued strings to every known peer but this machine,
    // nothing when not connected or without a local client index. With the
    // report on (the debug switch "statistics/multiplayer/str_sync" at
    // construction, or SetReport) the report goes to the debug output.
    void Update();

    // The receivers: a peer's announcement and confirmation.
    void OnAssignId(int32_t sender, const dsSTRING& text, uint16_t id);
    void OnIdAccepted(int32_t sender, uint16_t id);
    // The messages' records as they arrive; refused and counted when they
    // do not read back whole or the sender is outside 0-31.
    void OnAssignIdRecord(int32_t sender, const void* bytes, uint32_t size);
    void OnIdAcceptedRecord(int32_t sender, const void* bytes, uint32_t size);
    // The two records' wire forms.
    static void WriteAssignId(ds::BIT_STREAM& stream, const dsSTRING& text, uint16_t id);
    static void WriteIdAccepted(ds::BIT_STREAM& stream, uint16_t id);

    // The report lines ("StrSync Connected", the sizes, the ten most used).
    dsSTRING Report() const;
    void SetReport(bool on) { m_report = on; }

    // The record of a text, null when none.
    const mpSTR_SYNC_RECORD* FindRecord(const char* text) const;
    int32_t GetRecordCount() const { return m_records.Count(); }
    int32_t GetQueueCount() const { return int32_t(m_queue.size()); }
    // Ids given in this connection (the next id while below 65,536).
    uint32_t GetIdsGiven() const { return m_nextId; }
    void SetIdsGiven(uint32_t count) { m_nextId = count; }
    // The text peer `client` announced under `id`; null when none.
    const dsSTRING* FindPeerString(int32_t client, uint16_t id) const;
    const mpSTR_SYNC_REFUSALS& GetRefusals() const { return m_refusals; }

    // Trials and tests: a received announcement or confirmation for which
    // `lost` (with `context`) answers true is dropped before it is read, as
    // if the network had lost it. Null: nothing is lost.
    using LOSS_FILTER = bool (*)(void* context);
    static void SetLossFilter(LOSS_FILTER lost, void* context);

private:
    static mpSTR_SYNC* CurrentOnMachine();
    // Objects alive in the process (each may be some machine's).
    static inline std::atomic<int32_t> s_alive{0};

    struct PEER {
        std::unordered_map<uint16_t, dsSTRING> ids;
    };
    PEER& PeerOf(int32_t client) { return m_peers[client]; }
    // Binary search of the static dictionary for length bytes of text; -1.
    int32_t StaticIndex(const char* text, uint32_t length) const;
    // Finds or inserts the record; its use count grows by 1.
    mpSTR_SYNC_RECORD& UseRecord(const char* text, uint32_t length);
    int32_t LocalClient() const;
    void Refuse(uint32_t& counter, int kind, int32_t peer, const dsSTRING& text);
    void Send(int32_t client, int32_t message, const ds::BIT_STREAM& record);

    mpMACHINE& m_machine;
    dsVECTOR<mpSTR_SYNC_RECORD> m_records;   // sorted by text, byte-wise
    std::set<dsSTRING, bool (*)(const dsSTRING&, const dsSTRING&)> m_queue;
    std::map<int32_t, PEER> m_peers;
    dsSORTED_STRING_VECTOR m_static;
    mpSESSION* m_session = nullptr;
    uint32_t m_nextId = 0;
    bool m_report = false;
    mpSTR_SYNC_REFUSALS m_refusals;
    std::set<std::pair<int32_t, int>> m_reported;
};
