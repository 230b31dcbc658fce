// The ownership policies on stand-in machines: what each call and each
// message makes of a unit, what it tells the script and what it sends;
// hostile records; and three machines that request, force and release at
// random over links that lose and resend, agreeing on every holder once
// everything arrived.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/mpactor/prop_ownership_mng.h"

namespace {

using KIND = propOWNERSHIP_POLICY_KIND;

// One recorded send. The value of `how` decides how to read `what`: an event number for 'E', a
// message number for 'O' and 'C'. The client stays -1 except for 'C', which is what lets the tests
// print a target only for directed messages.
struct OWN_SENT {
    char how = 0;   // 'E' event, 'O' to the others, 'C' to one client
    int32_t what = 0;
    int32_t client = -1;
    MP_DATA_OWNERSHIP_UNIT record;
};

// Declared ahead because OWN_MACHINE keeps a pointer to the bus. The three send methods that use
// its members are defined after the class for the same reason.
class OWN_BUS;

// One machine: its units, its policy and what it was told and sent.
class OWN_MACHINE final : public propOWNERSHIP_SITE {
public:
    // Units are named unit0, unit1 and so on, and the expected texts rely on those names. The
    // policy is made last, so the units are already in place when it is handed this machine.
    OWN_MACHINE(KIND kind, int32_t local, int32_t arbiter, int32_t unitCount = 2) : m_local(local), m_arbiter(arbiter)
    {
        for (int32_t i = 0; i < unitCount; ++i)
            m_units.FindOrAdd(dsSTRID(("unit" + std::to_string(i)).c_str()));
        policy = propMakeOwnershipPolicy(kind, *this);
    }

    mpOWNERSHIP_UNITS& GetUnits() override { return m_units; }
    int32_t GetLocalClient() const override { return m_local; }
    bool IsArbiterHere() const override { return m_local == m_arbiter; }
    int32_t GetArbiterClient() const override { return m_arbiter; }
    void IssueEvent(propOWNERSHIP_EVENT event, const MP_DATA_OWNERSHIP_UNIT& record) override;
    void SendToOthers(propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record) override;
    void SendToClient(int32_t client, propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record) override;
    // The four notices only write a line with the unit's name, so both the kind and the order of
    // what the policy reports can be compared as one text.
    void OnUnitGranted(int32_t index) override { Note("Granted", index); }
    void OnUnitDenied(int32_t index) override { Note("Denied", index); }
    void OnUnitRequested(int32_t index) override { Note("Requested", index); }
    void OnUnitReleased(int32_t index) override { Note("Released", index); }

    // Writes a unit's fields directly, past the policy, so nothing is told or sent. Leaving out
    // opId sets the counter to 0. The index must name an existing unit, since the pointer is used
    // without a check.
    void Set(int32_t index, int32_t state, int32_t owner, int32_t opId = 0)
    {
        mpOWNERSHIP_UNITS::UNIT* unit = m_units.GetUnit(index);
        unit->state = state;
        unit->owner = owner;
        unit->opId = opId;
    }
    const mpOWNERSHIP_UNITS::UNIT& Unit(int32_t index) const { return m_units.Get(index); }
    // The holder as this machine sees it; -2 while it waits for an answer.
    int32_t Holder(int32_t index) const
    {
        const mpOWNERSHIP_UNITS::UNIT& unit = m_units.Get(index);
        // A granted unit answers with the local client and not with the stored owner, so holders
        // can be compared between machines. Both waiting states, OS_PENDING and PENDING_RELEASE,
        // fall to the default and give -2, which keeps them apart from a free unit's -1.
        switch (unit.state) {
        case OS_GRANTED: return m_local;
        case OS_OCCUPIED: return unit.owner;
        case OS_AVAILABLE: return -1;
        default: return -2;
        }
    }
    // Joins the notices in the order they came, with one space between them, as in "Requested
    // unit0 Released unit0". An empty text means the policy reported nothing.
    std::string Told() const
    {
        std::string text;
        for (const std::string& line : told)
            text += (text.empty() ? "" : " ") + line;
        return text;
    }
    // Clears only the two logs. The units keep their state, owner and counter, so a test can go on
    // from where it is and check just the next step.
    void Forget()
    {
        told.clear();
        sent.clear();
    }

    std::unique_ptr<propOWNERSHIP_POLICY> policy;
    std::vector<std::string> told;
    std::vector<OWN_SENT> sent;
    // Null in the tests that drive machines by hand. Sends are then only recorded, and the test
    // itself passes the records on in the order it wants.
    OWN_BUS* bus = nullptr;

private:
    void Note(const char* what, int32_t index)
    {
        told.push_back(std::string(what) + " " + m_units.Get(index).name.GetStr());
    }

    mpOWNERSHIP_UNITS m_units;
    int32_t m_local;
    int32_t m_arbiter;
};

// Links between the machines. Dispatcher messages keep each sender's order
// to each receiver; events go to the host, which orders them into one
// stream that each machine executes at its own pace. A delivery attempt may
// be lost, and the link sends the message again later, as the relay does.
class OWN_BUS {
public:
    struct LINK_MSG {
        int32_t message;
        MP_DATA_OWNERSHIP_UNIT record;
    };
    // The sender travels with the event because all machines' events end up in one stream, where
    // the queue no longer tells who issued it.
    struct STREAM_EVENT {
        int32_t sender;
        propOWNERSHIP_EVENT event;
        MP_DATA_OWNERSHIP_UNIT record;
    };

    // A machine's place in the list must equal its client number, because sends index the queues
    // by that number. There is one queue for each ordered pair, at from * n + to: with three
    // machines, client 1 to client 2 is queue 1 * 3 + 2 = 5.
    explicit OWN_BUS(std::vector<OWN_MACHINE*> machines) : m_machines(std::move(machines))
    {
        const size_t n = m_machines.size();
        m_links.assign(n * n, {});
        m_up.assign(n, {});
        m_cursor.assign(n, 0);
        for (OWN_MACHINE* machine : m_machines)
            machine->bus = this;
    }

    void Link(int32_t from, int32_t to, propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record)
    {
        // A message to oneself or to a client with no machine is dropped here. SendToOthers
        // depends on this, as it offers the message to all clients, its sender included.
        if (from != to && to >= 0 && to < int32_t(m_machines.size()))
            m_links[size_t(from) * m_machines.size() + size_t(to)].push_back({message, record});
    }
    void Up(int32_t from, propOWNERSHIP_EVENT event, const MP_DATA_OWNERSHIP_UNIT& record)
    {
        // The event only waits at its sender for now. Its place in the common order is settled
        // later, when Step moves it into the stream.
        m_up[size_t(from)].push_back({from, event, record});
    }
    int32_t Count() const { return int32_t(m_machines.size()); }

    // One delivery chosen at random; false when nothing waits.
    bool Step(std::mt19937& random, int lossPercent)
    {
        // Possible deliveries share one numbering: first the links, then the waiting uploads, then
        // the machines behind in the stream. With three machines that is 0 to 8, 9 to 11 and 12 to
        // 14. The branches below take the pick apart by the same limits, so both must change
        // together.
        std::vector<int32_t> ready;
        for (size_t i = 0; i < m_links.size(); ++i)
            if (!m_links[i].empty())
                ready.push_back(int32_t(i));
        const size_t n = m_machines.size();
        for (size_t i = 0; i < n; ++i) {
            if (!m_up[i].empty())
                ready.push_back(int32_t(m_links.size() + i));
            // The cursor counts the stream events this machine has executed. The issuer has a
            // cursor too, so it executes its own events at their place in the order like the
            // others.
            if (m_cursor[i] < m_stream.size())
                ready.push_back(int32_t(m_links.size() + n + i));
        }
        if (ready.empty())
            return false;
        const int32_t pick = ready[random() % ready.size()];
        // Nothing has been removed yet, so a lost delivery stays at the front of its queue and
        // nothing behind it can overtake. The answer is true because work still waits. A loss of
        // 100 percent would make a drain loop run forever.
        if (int(random() % 100) < lossPercent)
            return true;   // lost this time: resent later, in order
        if (size_t(pick) < m_links.size()) {
            std::deque<LINK_MSG>& link = m_links[size_t(pick)];
            // Copied and removed before the policy runs, because Receive may send and so add to
            // the queues. The sender and receiver come back out of the queue number: 5 with three
            // machines gives from 5 / 3 = 1 and to 5 % 3 = 2.
            const LINK_MSG msg = link.front();
            link.pop_front();
            const int32_t from = pick / int32_t(n);
            m_machines[size_t(pick) % n]->policy->Receive(propOWNERSHIP_MSG(msg.message), from, msg.record);
        } else if (size_t(pick) < m_links.size() + n) {
            // This step only fixes the event's place in the order; no machine executes it yet.
            // Taking from the front keeps one sender's events in the order it issued them, while
            // events of different senders mix at random.
            std::deque<STREAM_EVENT>& up = m_up[size_t(pick) - m_links.size()];
            m_stream.push_back(up.front());
            up.pop_front();
        } else {
            const size_t machine = size_t(pick) - m_links.size() - n;
            // The reference stays valid during the call, because events issued from inside it go
            // to the upload queues and not to m_stream. The stream is never shortened, so slower
            // machines still find the older events.
            const STREAM_EVENT& event = m_stream[m_cursor[machine]++];
            m_machines[machine]->policy->ReceiveEvent(event.event, event.sender, event.record);
        }
        return true;
    }

private:
    std::vector<OWN_MACHINE*> m_machines;
    std::vector<std::deque<LINK_MSG>> m_links;
    std::vector<std::deque<STREAM_EVENT>> m_up;
    std::vector<STREAM_EVENT> m_stream;
    std::vector<size_t> m_cursor;
};

// Recorded first, with or without a bus, so tests can read what was issued. The state change that
// depends on the order comes only when the stream brings the event back through ReceiveEvent.
void OWN_MACHINE::IssueEvent(propOWNERSHIP_EVENT event, const MP_DATA_OWNERSHIP_UNIT& record)
{
    sent.push_back({'E', int32_t(event), -1, record});
    if (bus)
        bus->Up(m_local, event, record);
}

// Logged as a single 'O' entry however many clients it goes to. The loop passes over all clients,
// this one too, and Link leaves out the sender.
void OWN_MACHINE::SendToOthers(propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record)
{
    sent.push_back({'O', message, -1, record});
    if (bus)
        for (int32_t to = 0; to < bus->Count(); ++to)
            bus->Link(m_local, to, message, record);
}

void OWN_MACHINE::SendToClient(int32_t client, propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record)
{
    sent.push_back({'C', message, client, record});
    if (bus)
        bus->Link(m_local, client, message, record);
}

// Takes the values as they are, with no range check, so the tests can also build records that the
// policy has to refuse.
MP_DATA_OWNERSHIP_UNIT Record(int32_t client, int32_t index, int32_t opId)
{
    MP_DATA_OWNERSHIP_UNIT record;
    record.client = client;
    record.idxUnit = index;
    record.opId = opId;
    return record;
}

const char* KindName(KIND kind)
{
    return kind == KIND::LOCAL ? "local" : kind == KIND::MANAGED ? "managed" : "arbitrated";
}

// --- the calls ------------------------------------------------------------------------------------

TEST(OwnershipPolicy, CallsAnswerChangeAndSendAsEachPolicyRules)
{
    enum CALL { REQUEST, FORCE, RELEASE };
    // Each row sets up unit 0, makes one call and states the answer, the state left behind, the
    // counter and the sends. The answer and the state can differ: releasing a unit another client
    // holds answers OS_UNDEF while the unit stays OS_OCCUPIED.
    const struct CASE {
        KIND kind;
        bool arbiterHere;
        int32_t state;
        int32_t owner;
        CALL call;
        int32_t result;
        int32_t after;
        // The counter starts at 3 in each row, so 4 means this call counted a decision. In these
        // rows that happens only at the arbiter, and only when the holder changes: releasing a
        // unit that is already free leaves it at 3.
        int32_t opIdAfter;   // from 3
        // Written as the log prints it: "C3>1" is message 3 sent to client 1 alone, "O7" is
        // message 7 to the others and "E0" is event 0. An empty text demands that nothing was
        // sent.
        const char* sent;    // how, message or event, client
    } cases[] = {
        // One machine: granted at once, forced in any state, freed in any.
        {KIND::LOCAL, true, OS_AVAILABLE, -1, REQUEST, OS_GRANTED, OS_GRANTED, 3, ""},
        {KIND::LOCAL, true, OS_GRANTED, 0, REQUEST, OS_GRANTED, OS_GRANTED, 3, ""},
        {KIND::LOCAL, true, OS_OCCUPIED, 2, REQUEST, OS_OCCUPIED, OS_OCCUPIED, 3, ""},
        {KIND::LOCAL, true, OS_GRANTED, 0, FORCE, OS_GRANTED, OS_GRANTED, 3, ""},
        {KIND::LOCAL, true, OS_OCCUPIED, 2, FORCE, OS_GRANTED, OS_GRANTED, 3, ""},
        {KIND::LOCAL, true, OS_GRANTED, 0, RELEASE, OS_AVAILABLE, OS_AVAILABLE, 3, ""},
        {KIND::LOCAL, true, OS_OCCUPIED, 2, RELEASE, OS_AVAILABLE, OS_AVAILABLE, 3, ""},
        // The stream: pending until the own request executes.
        {KIND::MANAGED, false, OS_AVAILABLE, -1, REQUEST, OS_PENDING, OS_PENDING, 3, "E0"},
        {KIND::MANAGED, false, OS_OCCUPIED, 2, REQUEST, OS_OCCUPIED, OS_OCCUPIED, 3, ""},
        {KIND::MANAGED, false, OS_PENDING, 0, REQUEST, OS_PENDING, OS_PENDING, 3, ""},
        {KIND::MANAGED, false, OS_OCCUPIED, 2, FORCE, OS_GRANTED, OS_GRANTED, 3, "E1"},
        {KIND::MANAGED, false, OS_GRANTED, 0, RELEASE, PENDING_RELEASE, PENDING_RELEASE, 3, "E2"},
        {KIND::MANAGED, false, OS_PENDING, 0, RELEASE, PENDING_RELEASE, PENDING_RELEASE, 3, "E2"},
        {KIND::MANAGED, false, OS_OCCUPIED, 2, RELEASE, OS_UNDEF, OS_OCCUPIED, 3, ""},
        {KIND::MANAGED, false, OS_AVAILABLE, -1, RELEASE, OS_UNDEF, OS_AVAILABLE, 3, ""},
        // The arbiter decides at once and counts; a client asks it.
        {KIND::ARBITRATED, true, OS_AVAILABLE, -1, REQUEST, OS_GRANTED, OS_GRANTED, 4, "O7"},
        {KIND::ARBITRATED, false, OS_AVAILABLE, -1, REQUEST, OS_PENDING, OS_PENDING, 3, "C3>1"},
        {KIND::ARBITRATED, false, OS_PENDING, 0, REQUEST, OS_PENDING, OS_PENDING, 3, ""},
        {KIND::ARBITRATED, false, OS_OCCUPIED, 2, REQUEST, OS_OCCUPIED, OS_OCCUPIED, 3, ""},
        {KIND::ARBITRATED, true, OS_AVAILABLE, -1, FORCE, OS_GRANTED, OS_GRANTED, 4, "O5"},
        // Forcing a held unit takes it, so the answer 4 is true.
        {KIND::ARBITRATED, true, OS_OCCUPIED, 2, FORCE, OS_GRANTED, OS_GRANTED, 4, "O5"},
        {KIND::ARBITRATED, false, OS_OCCUPIED, 2, FORCE, OS_GRANTED, OS_GRANTED, 3, "C5>1"},
        {KIND::ARBITRATED, true, OS_AVAILABLE, -1, RELEASE, OS_AVAILABLE, OS_AVAILABLE, 3, ""},
        {KIND::ARBITRATED, true, OS_GRANTED, 1, RELEASE, OS_AVAILABLE, OS_AVAILABLE, 4, "O6"},
        {KIND::ARBITRATED, false, OS_GRANTED, 0, RELEASE, PENDING_RELEASE, PENDING_RELEASE, 3, "C4>1"},
        {KIND::ARBITRATED, false, PENDING_RELEASE, 0, RELEASE, PENDING_RELEASE, PENDING_RELEASE, 3, ""},
        {KIND::ARBITRATED, false, OS_OCCUPIED, 2, RELEASE, OS_UNDEF, OS_OCCUPIED, 3, ""},
    };
    for (const CASE& c : cases) {
        // The arbiter is client 1 in all rows, so being client 1 or client 0 decides whether this
        // machine is the arbiter or asks it.
        const int32_t local = c.arbiterHere ? 1 : 0;
        OWN_MACHINE machine(c.kind, local, 1);
        // This machine's own states are held by its client.
        const bool own = c.state == OS_GRANTED || c.state == OS_PENDING || c.state == PENDING_RELEASE;
        // For the machine's own states the owner column is replaced by the local client. A granted
        // row that lists owner 0 thus starts with owner 1 when the arbiter is here.
        machine.Set(0, c.state, own ? local : c.owner, 3);
        const int32_t result = c.call == REQUEST ? machine.policy->Request(0)
                               : c.call == FORCE ? machine.policy->Force(0)
                                                 : machine.policy->Release(0);
        const std::string label = std::string(KindName(c.kind)) + " call " + std::to_string(c.call) + " on " +
                                  OwnershipStateName(c.state).GetStr();
        EXPECT_EQ(result, c.result) << label;
        EXPECT_EQ(machine.Unit(0).state, c.after) << label;
        EXPECT_EQ(machine.Unit(0).opId, c.opIdAfter) << label;
        // The caller learns the outcome from the return value alone. A notice on top of it would
        // tell the script the same thing twice.
        EXPECT_EQ(machine.Told(), "") << label;
        std::string sent;
        for (const OWN_SENT& s : machine.sent) {
            // Adding a char to a string puts the character in front, so 'C' with 3 and client 1
            // gives "C3>1". Entries are joined without a separator, so an unexpected second send
            // breaks the comparison as well.
            sent += s.how + std::to_string(s.what) + (s.client >= 0 ? ">" + std::to_string(s.client) : "");
            EXPECT_EQ(s.record.client, local) << label;
            EXPECT_EQ(s.record.idxUnit, 0) << label;
            // The record must carry the counter as it stands after the call. An arbiter's grant
            // that counts from 3 to 4 has to send 4, or the clients would go on asking with an
            // outdated number.
            EXPECT_EQ(s.record.opId, machine.Unit(0).opId) << label;
        }
        EXPECT_EQ(sent, c.sent) << label;
        // The owner must follow the state: the local client while granted or pending, -1 when
        // free. For the remaining states this test makes no statement about it.
        if (c.after == OS_GRANTED || c.after == OS_PENDING) {
            EXPECT_EQ(machine.Unit(0).owner, local) << label;
        } else if (c.after == OS_AVAILABLE) {
            EXPECT_EQ(machine.Unit(0).owner, -1) << label;
        }
    }
    // No unit: 0 and nothing changes, under every policy.
    for (const KIND kind : {KIND::LOCAL, KIND::MANAGED, KIND::ARBITRATED}) {
        // With a single unit, index 1 is the first one past the end. The other two cover a
        // negative index and one far outside.
        OWN_MACHINE machine(kind, 0, 0, 1);
        for (const int32_t index : {-1, 1, 1 << 30}) {
            EXPECT_EQ(machine.policy->Request(index), OS_UNDEF);
            EXPECT_EQ(machine.policy->Force(index), OS_UNDEF);
            EXPECT_EQ(machine.policy->Release(index), OS_UNDEF);
        }
        EXPECT_TRUE(machine.sent.empty()) << KindName(kind);
    }
}

// --- the stream's events --------------------------------------------------------------------------

TEST(OwnershipPolicy, ManagedEventsExecutedInOrderDecideTheSameEverywhere)
{
    using EV = propOWNERSHIP_EVENT;
    // Each row executes one stream event on a machine in a given state. The same request grants,
    // denies or merely marks the unit as occupied, depending on who issued it and what this
    // machine was waiting for.
    const struct CASE {
        EV event;
        bool mine;
        int32_t state;
        int32_t owner;
        int32_t after;
        int32_t ownerAfter;   // -9: the local client
        const char* told;
    } cases[] = {
        {EV::REQUEST, false, OS_AVAILABLE, -1, OS_OCCUPIED, 2, "Requested unit0"},
        {EV::REQUEST, true, OS_AVAILABLE, -1, OS_AVAILABLE, -1, ""},
        {EV::REQUEST, true, OS_PENDING, 0, OS_GRANTED, -9, "Granted unit0"},
        {EV::REQUEST, false, OS_PENDING, 0, OS_OCCUPIED, 2, "Denied unit0"},
        {EV::REQUEST, false, OS_OCCUPIED, 1, OS_OCCUPIED, 1, ""},
        {EV::REQUEST, false, OS_GRANTED, 0, OS_GRANTED, 0, ""},
        // Another client's force takes even a granted unit, with one event.
        {EV::FORCE, false, OS_GRANTED, 0, OS_OCCUPIED, 2, "Requested unit0"},
        {EV::FORCE, true, OS_GRANTED, 0, OS_GRANTED, 0, ""},
        {EV::RELEASE, true, PENDING_RELEASE, 0, OS_AVAILABLE, -1, "Released unit0"},
        {EV::RELEASE, false, OS_OCCUPIED, 2, OS_AVAILABLE, -1, "Released unit0"},
        // From a client that does not hold the unit: nothing.
        {EV::RELEASE, false, OS_OCCUPIED, 1, OS_OCCUPIED, 1, ""},
        {EV::RELEASE, false, OS_GRANTED, 0, OS_GRANTED, 0, ""},
        {EV::RELEASE, true, OS_GRANTED, 0, OS_GRANTED, 0, ""},
    };
    for (const CASE& c : cases) {
        OWN_MACHINE machine(KIND::MANAGED, 0, 1);
        machine.Set(0, c.state, c.owner);
        // Events of others come from client 2. Rows with owner 1 therefore test an event from a
        // client that is neither this machine nor the holder.
        const int32_t sender = c.mine ? 0 : 2;
        // True means the record was accepted, not that something changed: rows whose state stays
        // as it was expect true as well.
        EXPECT_TRUE(machine.policy->ReceiveEvent(c.event, sender, Record(sender, 0, 0)));
        const std::string label = "event " + std::to_string(int(c.event)) + (c.mine ? " mine on " : " other on ") +
                                  OwnershipStateName(c.state).GetStr();
        EXPECT_EQ(machine.Unit(0).state, c.after) << label;
        EXPECT_EQ(machine.Unit(0).owner, c.ownerAfter == -9 ? 0 : c.ownerAfter) << label;
        EXPECT_EQ(machine.Told(), c.told) << label;
        // Executing an event sends no answer. Each machine reaches the result from the common
        // order alone, so a reply here would be needless traffic.
        EXPECT_TRUE(machine.sent.empty()) << label;
    }
}

// Two machines request one free unit in one frame: the request the stream
// executes first wins on every machine and the other is denied.
TEST(OwnershipPolicy, ManagedFirstRequestInTheOrderWins)
{
    OWN_MACHINE a(KIND::MANAGED, 0, 2);
    OWN_MACHINE b(KIND::MANAGED, 1, 2);
    OWN_MACHINE host(KIND::MANAGED, 2, 2);
    EXPECT_EQ(a.policy->Request(0), OS_PENDING);
    EXPECT_EQ(b.policy->Request(0), OS_PENDING);
    // Asserted and not just expected, because the first entry of each log is read below and must
    // exist.
    ASSERT_EQ(b.sent.size(), 1u);
    ASSERT_EQ(a.sent.size(), 1u);
    // b's request was taken first.
    for (OWN_MACHINE* machine : {&a, &b, &host}) {
        // On a, the foreign request finds the unit pending, so it becomes occupied by client 1 and
        // a is denied. When a's own request executes next, the unit is held and nothing more
        // happens, which is why each machine gets exactly one notice.
        machine->policy->ReceiveEvent(propOWNERSHIP_EVENT::REQUEST, 1, b.sent[0].record);
        machine->policy->ReceiveEvent(propOWNERSHIP_EVENT::REQUEST, 0, a.sent[0].record);
        EXPECT_EQ(machine->Holder(0), 1);
    }
    EXPECT_EQ(b.Told(), "Granted unit0");
    EXPECT_EQ(a.Told(), "Denied unit0");
    EXPECT_EQ(host.Told(), "Requested unit0");
}

// A machine whose own force and release wait in the stream while another
// client's force executes first ends with the holder the order gives every
// machine (here: nobody, after its release).
TEST(OwnershipPolicy, ManagedOwnEventsOvertakenInTheOrderEndWithTheSameHolder)
{
    OWN_MACHINE a(KIND::MANAGED, 0, 2);
    OWN_MACHINE b(KIND::MANAGED, 1, 2);
    OWN_MACHINE c(KIND::MANAGED, 2, 2);
    EXPECT_EQ(a.policy->Force(0), OS_GRANTED);
    EXPECT_EQ(a.policy->Release(0), PENDING_RELEASE);
    EXPECT_EQ(b.policy->Force(0), OS_GRANTED);
    // b's force, then a's force and release.
    const OWN_SENT order[] = {b.sent[0], a.sent[0], a.sent[1]};
    for (OWN_MACHINE* machine : {&a, &b, &c})
        for (const OWN_SENT& event : order)
            machine->policy->ReceiveEvent(propOWNERSHIP_EVENT(event.what), event.record.client, event.record);
    for (OWN_MACHINE* machine : {&a, &b, &c})
        EXPECT_EQ(machine->Holder(0), -1) << machine->GetLocalClient();
    EXPECT_EQ(a.Told(), "Requested unit0 Released unit0");
    EXPECT_EQ(b.Told(), "Requested unit0 Released unit0");

    // Without a's release the last force in the order holds: a takes the
    // unit back when its own force executes.
    OWN_MACHINE a2(KIND::MANAGED, 0, 2);
    OWN_MACHINE b2(KIND::MANAGED, 1, 2);
    a2.policy->Force(0);
    b2.policy->Force(0);
    // Both machines granted themselves the unit when they forced it, so for a moment two holders
    // exist. Client 1's force makes a2 give way, and client 0's later force returns the unit to a2
    // and takes it from b2.
    for (OWN_MACHINE* machine : {&a2, &b2}) {
        machine->policy->ReceiveEvent(propOWNERSHIP_EVENT::FORCE, 1, b2.sent[0].record);
        machine->policy->ReceiveEvent(propOWNERSHIP_EVENT::FORCE, 0, a2.sent[0].record);
        EXPECT_EQ(machine->Holder(0), 0);
    }
    EXPECT_EQ(a2.Told(), "Requested unit0 Granted unit0");
    EXPECT_EQ(b2.Told(), "Requested unit0");
}

// --- the arbiter's messages -----------------------------------------------------------------------

TEST(OwnershipPolicy, ArbitratedMessagesFollowTheCounter)
{
    using M = propOWNERSHIP_MSG;
    // Each row delivers one message to a unit whose counter stands at 4. At the arbiter an
    // accepted message counts to 5; a client does not count by itself but takes over the number
    // the decision carries.
    const struct CASE {
        bool arbiterHere;
        M message;
        int32_t client;   // -9: the local client
        int32_t opId;
        int32_t state;
        int32_t owner;
        int32_t after;
        int32_t ownerAfter;   // -9: the local client
        int32_t opIdAfter;    // the unit starts at 4
        const char* told;
        const char* sent;
    } cases[] = {
        // The arbiter: a current request is granted and counted, a stale one
        // dropped without an answer, one for a held unit denied.
        {true, propOWNERSHIP_MSG_REQUEST, 2, 4, OS_AVAILABLE, -1, OS_OCCUPIED, 2, 5, "Requested unit0", "O7"},
        {true, propOWNERSHIP_MSG_REQUEST, 2, 3, OS_AVAILABLE, -1, OS_AVAILABLE, -1, 4, "", ""},
        {true, propOWNERSHIP_MSG_REQUEST, 2, 4, OS_OCCUPIED, 0, OS_OCCUPIED, 0, 4, "", "C8>2"},
        {true, propOWNERSHIP_MSG_REQUEST, 2, 4, OS_GRANTED, 1, OS_GRANTED, 1, 4, "", "C8>2"},
        {true, propOWNERSHIP_MSG_RELEASE, 2, 4, OS_OCCUPIED, 2, OS_AVAILABLE, -1, 5, "Released unit0", "O6"},
        // A release from a client that does not hold the unit.
        {true, propOWNERSHIP_MSG_RELEASE, 2, 4, OS_OCCUPIED, 0, OS_OCCUPIED, 0, 4, "", ""},
        {true, propOWNERSHIP_MSG_RELEASE, 2, 4, OS_GRANTED, 1, OS_GRANTED, 1, 4, "", ""},
        // A client's force takes the arbiter's unit and is confirmed to all.
        {true, propOWNERSHIP_MSG_FORCE, 2, 4, OS_GRANTED, 1, OS_OCCUPIED, 2, 5, "Requested unit0", "O7"},
        // A client.
        {false, propOWNERSHIP_MSG_GRANTED, -9, 5, OS_PENDING, 0, OS_GRANTED, -9, 5, "Granted unit0", ""},
        {false, propOWNERSHIP_MSG_GRANTED, 2, 5, OS_PENDING, 0, OS_OCCUPIED, 2, 5, "Denied unit0", ""},
        {false, propOWNERSHIP_MSG_GRANTED, 2, 5, OS_AVAILABLE, -1, OS_OCCUPIED, 2, 5, "Requested unit0", ""},
        {false, propOWNERSHIP_MSG_GRANTED, 2, 5, PENDING_RELEASE, 0, OS_OCCUPIED, 2, 5,
         "Released unit0 Requested unit0", ""},
        {false, propOWNERSHIP_MSG_GRANTED, -9, 5, PENDING_RELEASE, 0, PENDING_RELEASE, 0, 5, "", ""},
        // The arbiter's answer to another client's force, after this
        // machine forced: the later decision holds.
        {false, propOWNERSHIP_MSG_GRANTED, 2, 6, OS_GRANTED, 0, OS_OCCUPIED, 2, 6, "Requested unit0", ""},
        {false, propOWNERSHIP_MSG_GRANTED, -9, 6, OS_OCCUPIED, 2, OS_GRANTED, -9, 6, "Granted unit0", ""},
        {false, propOWNERSHIP_MSG_DENIED, -9, 5, OS_PENDING, 0, OS_AVAILABLE, -1, 5, "Denied unit0", ""},
        {false, propOWNERSHIP_MSG_DENIED, -9, 5, OS_OCCUPIED, 2, OS_OCCUPIED, 2, 5, "", ""},
        {false, propOWNERSHIP_MSG_RELEASED, -9, 6, PENDING_RELEASE, 0, OS_AVAILABLE, -1, 6, "Released unit0", ""},
        {false, propOWNERSHIP_MSG_RELEASED, 2, 6, OS_OCCUPIED, 2, OS_AVAILABLE, -1, 6, "Released unit0", ""},
        {false, propOWNERSHIP_MSG_RELEASED, 2, 6, OS_OCCUPIED, 3, OS_OCCUPIED, 3, 4, "", ""},
        {false, propOWNERSHIP_MSG_FORCE, 1, 6, OS_GRANTED, 0, OS_OCCUPIED, 1, 6, "Requested unit0", ""},
    };
    for (const CASE& c : cases) {
        const int32_t local = c.arbiterHere ? 1 : 0;
        OWN_MACHINE machine(KIND::ARBITRATED, local, 1);
        machine.Set(0, c.state, c.owner == -9 ? local : c.owner, 4);
        const int32_t client = c.client == -9 ? local : c.client;
        // Requests, releases and forces come from their client, the rest
        // from the arbiter.
        const bool fromClient = c.message == propOWNERSHIP_MSG_REQUEST || c.message == propOWNERSHIP_MSG_RELEASE ||
                                (c.message == propOWNERSHIP_MSG_FORCE && c.arbiterHere);
        // A decision comes from the arbiter, client 1, while the record's client names the one it
        // is about. A grant for client 2 therefore has sender 1 and client 2, and only requests,
        // releases and forces to the arbiter need the two to match.
        EXPECT_TRUE(machine.policy->Receive(c.message, fromClient ? client : 1, Record(client, 0, c.opId)));
        const std::string label = std::string(c.arbiterHere ? "arbiter" : "client") + " message " +
                                  std::to_string(c.message) + " on " + OwnershipStateName(c.state).GetStr();
        EXPECT_EQ(machine.Unit(0).state, c.after) << label;
        EXPECT_EQ(machine.Unit(0).owner, c.ownerAfter == -9 ? local : c.ownerAfter) << label;
        // An ignored message may still move the counter: a denial for a unit already occupied sets
        // it to 5. A release that names the wrong holder leaves even the counter at 4.
        EXPECT_EQ(machine.Unit(0).opId, c.opIdAfter) << label;
        EXPECT_EQ(machine.Told(), c.told) << label;
        std::string sent;
        for (const OWN_SENT& s : machine.sent) {
            sent += s.how + std::to_string(s.what) + (s.client >= 0 ? ">" + std::to_string(s.client) : "");
            // The arbiter's answers name the client that asked and not the arbiter itself, so each
            // receiver can tell whether the decision concerns it.
            EXPECT_EQ(s.record.client, client) << label;
            EXPECT_EQ(s.record.opId, machine.Unit(0).opId) << label;
        }
        EXPECT_EQ(sent, c.sent) << label;
    }
}

// The contested request of two clients, then a stale one, as the arbiter
// and both clients live them.
TEST(OwnershipPolicy, ArbitratedContestedAndStaleRequests)
{
    OWN_MACHINE host(KIND::ARBITRATED, 0, 0);
    OWN_MACHINE a(KIND::ARBITRATED, 1, 0);
    OWN_MACHINE b(KIND::ARBITRATED, 2, 0);
    EXPECT_EQ(a.policy->Request(0), OS_PENDING);
    EXPECT_EQ(a.policy->Request(0), OS_PENDING);
    EXPECT_EQ(b.policy->Request(0), OS_PENDING);
    // The second request found the unit pending and answered from that state, so only the first
    // one went out.
    EXPECT_EQ(a.sent.size(), 1u);
    // a's request reaches the arbiter first (its link is served first).
    host.policy->Receive(propOWNERSHIP_MSG_REQUEST, 1, a.sent[0].record);
    // b asked with counter 0, but a's grant has already moved the arbiter to 1. The request is
    // still answered with a denial, because the unit is held. An outdated request is dropped in
    // silence only when the unit is free.
    host.policy->Receive(propOWNERSHIP_MSG_REQUEST, 2, b.sent[0].record);
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[1].how, 'C');
    EXPECT_EQ(host.sent[1].what, propOWNERSHIP_MSG_DENIED);
    for (OWN_MACHINE* client : {&a, &b})
        client->policy->Receive(propOWNERSHIP_MSG_GRANTED, 0, host.sent[0].record);
    // The news of a's grant has already denied b. The direct denial then finds the unit occupied
    // and must not report a second time, so b is told once.
    b.policy->Receive(propOWNERSHIP_MSG_DENIED, 0, host.sent[1].record);
    EXPECT_EQ(a.Told(), "Granted unit0");
    EXPECT_EQ(b.Told(), "Denied unit0");
    EXPECT_EQ(b.Holder(0), 1);
    EXPECT_EQ(b.Unit(0).opId, 1);

    // a gives it back; a third client still at opId 0 asks: stale.
    OWN_MACHINE late(KIND::ARBITRATED, 3, 0);
    EXPECT_EQ(a.policy->Release(0), PENDING_RELEASE);
    host.policy->Receive(propOWNERSHIP_MSG_RELEASE, 1, a.sent.back().record);
    // The grant counted from 0 to 1 and the release from 1 to 2. The late client below still asks
    // with 0.
    EXPECT_EQ(host.Unit(0).opId, 2);
    EXPECT_EQ(late.policy->Request(0), OS_PENDING);
    const size_t before = host.sent.size();
    // The unit is free, but the number is old, so there is no grant and no answer. The late client
    // does not wait forever: the earlier grant and release are still on their way to it and end
    // its pending state.
    host.policy->Receive(propOWNERSHIP_MSG_REQUEST, 3, late.sent[0].record);
    EXPECT_EQ(host.sent.size(), before);
    EXPECT_EQ(host.Holder(0), -1);
    // The grant and the release confirmation reach the late client.
    late.policy->Receive(propOWNERSHIP_MSG_GRANTED, 0, host.sent[0].record);
    late.policy->Receive(propOWNERSHIP_MSG_RELEASED, 0, host.sent.back().record);
    EXPECT_EQ(late.Told(), "Denied unit0 Released unit0");
    EXPECT_EQ(late.Holder(0), -1);
    EXPECT_EQ(late.Unit(0).opId, 2);
}

TEST(OwnershipPolicy, ALeavingClientsUnitsAreFreedOnce)
{
    for (const KIND kind : {KIND::MANAGED, KIND::ARBITRATED}) {
        OWN_MACHINE machine(kind, 0, 1, 4);
        // Units 0 and 2 belong to the client that leaves, 1 and 3 to this machine. Only the first
        // two may change.
        machine.Set(0, OS_OCCUPIED, 2);
        machine.Set(1, OS_GRANTED, 0);
        machine.Set(2, OS_OCCUPIED, 2, 7);
        machine.Set(3, OS_PENDING, 0);
        // Both notices of the departure arrive.
        machine.policy->ClientLeft(2);
        machine.policy->ClientLeft(2);
        EXPECT_EQ(machine.Told(), "Released unit0 Released unit2") << KindName(kind);
        EXPECT_EQ(machine.Holder(0), -1);
        // Freeing a unit this way does not count a decision, so the 7 stays. Nothing is sent
        // either; the machine frees the units on its own from the notice alone.
        EXPECT_EQ(machine.Unit(2).opId, 7);
        EXPECT_EQ(machine.Unit(1).state, OS_GRANTED);
        EXPECT_EQ(machine.Unit(3).state, OS_PENDING);
        EXPECT_TRUE(machine.sent.empty());
    }
    OWN_MACHINE local(KIND::LOCAL, 0, 0);
    // The policy for one machine ignores departures, so even a unit marked as held by client 2
    // stays occupied.
    local.Set(0, OS_OCCUPIED, 2);
    local.policy->ClientLeft(2);
    EXPECT_EQ(local.Unit(0).state, OS_OCCUPIED);
}

// Grants taken alone before the session: the owner's host keeps them and
// tells a joining client; elsewhere each waits as a request that the
// host's holder answers, or goes out when nothing answered it.
TEST(OwnershipPolicy, GrantsTakenAloneWaitAsRequestsAndTheHostTellsTheHolders)
{
    for (const KIND kind : {KIND::MANAGED, KIND::ARBITRATED}) {
        SCOPED_TRACE(KindName(kind));
        OWN_MACHINE host(kind, 0, 0, 3);
        // Owner 5 stands for a number from before the session. Resuming keeps the grant and
        // rewrites the owner to the host's own client, 0, which is checked below.
        host.Set(0, OS_GRANTED, 5);
        if (kind == KIND::MANAGED) {
            // Client 2's force, executed in the stream.
            MP_DATA_OWNERSHIP_UNIT force;
            force.client = 2;
            force.idxUnit = 1;
            force.opId = 0;
            EXPECT_TRUE(host.policy->ReceiveEvent(propOWNERSHIP_EVENT::FORCE, 2, force));
            host.Forget();
        } else {
            // A counter other than 0 makes the later comparison meaningful: the record sent to the
            // joining client must carry this 3.
            host.Set(1, OS_OCCUPIED, 2, 3);
        }
        // False says that no request is left to send: the host keeps its grant on unit 0, and unit
        // 2 was never held.
        EXPECT_FALSE(host.policy->ResumeSoloGrant(0));
        EXPECT_FALSE(host.policy->ResumeSoloGrant(2));
        EXPECT_EQ(host.Unit(0).owner, 0);
        EXPECT_EQ(host.Unit(0).state, OS_GRANTED);
        // Only held units are sent. The free unit 2 gives no message, so three units make two
        // sends, and the calls for clients 0 and 32 add none.
        host.policy->SendUnitStatesTo(1);
        host.policy->SendUnitStatesTo(0);    // not to itself
        host.policy->SendUnitStatesTo(32);   // nor outside the mask
        ASSERT_EQ(host.sent.size(), 2u);
        for (const OWN_SENT& sent : host.sent) {
            EXPECT_EQ(sent.how, 'C');
            EXPECT_EQ(sent.client, 1);
            EXPECT_EQ(sent.what, propOWNERSHIP_MSG_GRANTED);
        }
        EXPECT_EQ(host.sent[0].record.client, 0);
        EXPECT_EQ(host.sent[0].record.idxUnit, 0);
        EXPECT_EQ(host.sent[1].record.client, 2);
        EXPECT_EQ(host.sent[1].record.opId, host.Unit(1).opId);

        OWN_MACHINE client(kind, 1, 0, 3);
        client.Set(0, OS_GRANTED, 1);
        client.Set(2, OS_GRANTED, 1);
        // True says that the grant has become a waiting request. Nothing goes out yet, because the
        // host's list of holders may still answer it.
        EXPECT_TRUE(client.policy->ResumeSoloGrant(0));
        EXPECT_TRUE(client.policy->ResumeSoloGrant(2));
        EXPECT_EQ(client.Unit(0).state, OS_PENDING);
        EXPECT_TRUE(client.sent.empty());
        for (const OWN_SENT& sent : host.sent)
            EXPECT_TRUE(client.policy->Receive(propOWNERSHIP_MSG(sent.what), 0, sent.record));
        // Unit 0 was pending here and the host holds it, so the wait ends in a denial. Unit 1 was
        // free here, so the client only learns of its holder. Unit 2 is not in the host's list and
        // keeps waiting.
        EXPECT_EQ(client.Told(), "Denied unit0 Requested unit1");
        EXPECT_EQ(client.Holder(0), 0);
        EXPECT_EQ(client.Holder(1), 2);
        // The answered request stays answered; the other goes out now.
        client.Forget();
        client.policy->AskHeldRequest(0);
        client.policy->AskHeldRequest(1);
        client.policy->AskHeldRequest(2);
        ASSERT_EQ(client.sent.size(), 1u);
        // The managed policy sends the request through the stream, the arbitrated one directly to
        // the arbiter. In both cases the unit stays pending until the answer.
        EXPECT_EQ(client.sent[0].how, kind == KIND::MANAGED ? 'E' : 'C');
        EXPECT_EQ(client.sent[0].record.idxUnit, 2);
        EXPECT_EQ(client.Unit(2).state, OS_PENDING);
    }
}

// --- hostile records ------------------------------------------------------------------------------

TEST(OwnershipPolicy, BadRecordsFromTheWireAreDroppedAndCounted)
{
    // The machine has two units, so index 2 is the first one outside the list. The last row has
    // valid values throughout, but its sender is not the client it names.
    const struct CASE {
        const char* what;
        int32_t sender;
        MP_DATA_OWNERSHIP_UNIT record;
    } cases[] = {
        {"unit outside the list", 2, Record(2, 2, 0)}, {"negative unit", 2, Record(2, -1, 0)},
        {"negative opId", 2, Record(2, 0, -1)},        {"huge opId", 2, Record(2, 0, propOWNERSHIP_OPID_MAX + 1)},
        {"client 32", 32, Record(32, 0, 0)},           {"client -1", -1, Record(-1, 0, 0)},
        {"sender not the client", 3, Record(2, 0, 0)},
    };
    for (const KIND kind : {KIND::MANAGED, KIND::ARBITRATED}) {
        for (const CASE& c : cases) {
            OWN_MACHINE arbiter(kind, 1, 1);
            // The drop count is read before and compared as a difference, since it is not kept per
            // machine and other tests add to it. Each refused record counts once, so the two calls
            // below add 2.
            const uint64_t before = propOwnershipDropCount();
            EXPECT_FALSE(arbiter.policy->Receive(propOWNERSHIP_MSG_REQUEST, c.sender, c.record)) << c.what;
            EXPECT_FALSE(arbiter.policy->ReceiveEvent(propOWNERSHIP_EVENT::REQUEST, c.sender, c.record)) << c.what;
            EXPECT_EQ(propOwnershipDropCount(), before + 2) << c.what;
            EXPECT_EQ(arbiter.Holder(0), -1) << c.what;
            EXPECT_TRUE(arbiter.sent.empty()) << c.what;
        }
    }
    // Decisions only from the arbiter; a client's force only through it.
    OWN_MACHINE client(KIND::ARBITRATED, 0, 1);
    // A pending unit shows a wrongly accepted message at once: it would change the state or add a
    // notice. All three records come from client 2, while the arbiter is client 1.
    client.Set(0, OS_PENDING, 0);
    const uint64_t before = propOwnershipDropCount();
    EXPECT_FALSE(client.policy->Receive(propOWNERSHIP_MSG_GRANTED, 2, Record(2, 0, 1)));
    EXPECT_FALSE(client.policy->Receive(propOWNERSHIP_MSG_DENIED, 2, Record(0, 0, 1)));
    EXPECT_FALSE(client.policy->Receive(propOWNERSHIP_MSG_FORCE, 2, Record(2, 0, 1)));
    EXPECT_EQ(propOwnershipDropCount(), before + 3);
    EXPECT_EQ(client.Unit(0).state, OS_PENDING);
    EXPECT_TRUE(client.told.empty());
}

TEST(OwnershipPolicy, TheRecordReadsBackAndRefusesShortBytes)
{
    // Negative values must survive the trip unchanged. Reading only restores the fields; whether
    // the numbers make sense is decided later by the policy.
    for (const MP_DATA_OWNERSHIP_UNIT& record : {Record(-1, 0, 0), Record(31, 7, 123456), Record(0, -5, -1)}) {
        ds::BIT_STREAM out(32u);
        record.Write(out);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        MP_DATA_OWNERSHIP_UNIT back;
        ASSERT_TRUE(back.Read(in));
        EXPECT_EQ(back.client, record.client);
        EXPECT_EQ(back.idxUnit, record.idxUnit);
        EXPECT_EQ(back.opId, record.opId);
        // Tries every shorter length, starting with no bytes at all, so a record cut inside any of
        // its fields is refused and not filled in part.
        for (uint32_t size = 0; size < out.GetByteSize(); ++size) {
            ds::BIT_STREAM cut(out.GetData(), size);
            MP_DATA_OWNERSHIP_UNIT partial;
            EXPECT_FALSE(partial.Read(cut)) << size;
        }
    }
}

// --- three machines at random ---------------------------------------------------------------------

TEST(OwnershipPolicy, ThreeMachinesAgreeOnEveryHolderAfterRandomTraffic)
{
    for (const KIND kind : {KIND::MANAGED, KIND::ARBITRATED}) {
        // std::mt19937 gives the same numbers for a seed on every platform, so a failing label is
        // enough to repeat the exact traffic.
        for (const uint32_t seed : {1u, 2u, 3u, 17u, 99u, 1234u}) {
            for (const int loss : {0, 30}) {
                constexpr int32_t kUnits = 3;
                OWN_MACHINE m0(kind, 0, 0, kUnits);
                OWN_MACHINE m1(kind, 1, 0, kUnits);
                OWN_MACHINE m2(kind, 2, 0, kUnits);
                OWN_MACHINE* machines[] = {&m0, &m1, &m2};
                // The list order gives the machines the positions 0, 1 and 2, matching their
                // client numbers. Machine 0 is also the arbiter.
                OWN_BUS bus({&m0, &m1, &m2});
                std::mt19937 random(seed);
                for (int step = 0; step < 600; ++step) {
                    // About one step in three is a call and the rest are deliveries, so calls
                    // regularly meet units whose earlier messages are still under way.
                    if (random() % 3 == 0) {
                        OWN_MACHINE& machine = *machines[random() % 3];
                        const int32_t unit = int32_t(random() % kUnits);
                        // Requests and releases each get two numbers out of five and forces one.
                        // With three units for three machines, many calls hit a unit that is held
                        // or waiting.
                        switch (random() % 5) {
                        case 0:
                        case 1: machine.policy->Request(unit); break;
                        case 2: machine.policy->Force(unit); break;
                        default: machine.policy->Release(unit); break;
                        }
                    } else {
                        bus.Step(random, loss);
                    }
                }
                // Deliveries can cause new sends, so this runs until all queues are empty and each
                // machine has executed the whole stream. It ends because lost deliveries are tried
                // again and the loss is only 30 percent at most.
                while (bus.Step(random, loss)) {
                }
                const std::string label =
                    std::string(KindName(kind)) + " seed " + std::to_string(seed) + " loss " + std::to_string(loss);
                for (int32_t unit = 0; unit < kUnits; ++unit) {
                    // A machine still waiting would give -2. Checking this on m0 covers the others
                    // too, since they must equal it; without it, three machines all stuck in a
                    // pending state would pass as agreeing.
                    EXPECT_NE(m0.Holder(unit), -2) << label << " unit " << unit;
                    EXPECT_EQ(m1.Holder(unit), m0.Holder(unit)) << label << " unit " << unit;
                    EXPECT_EQ(m2.Holder(unit), m0.Holder(unit)) << label << " unit " << unit;
                }
            }
        }
    }
}

}   // namespace
