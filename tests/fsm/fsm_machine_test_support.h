// Shared by the machine, holder and synchronisation tests: a state kind
// "probe" that writes what reaches it to one trace, answers as it is told
// and raises and reads small records; descriptions read from text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_holder.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_sync.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace fsm_test {

// A static inside an inline function is one object for the whole program, so each source file that
// includes this header reads and writes the same trace.
inline std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

// Built from its text at each call; equal texts give equal ids, so a handler added under Ping() is
// reached by an event sent with Ping().
inline dsSTRID Ping() { return dsSTRID("test__ping"); }
inline dsSTRID One() { return dsSTRID("test__one"); }
inline dsSTRID Two() { return dsSTRID("test__two"); }

// A probe's record: one byte.
class VALUE_REC : public fsmSYNC_RECORD {
public:
    explicit VALUE_REC(int v = 0) : value(v) {}
    // Eight bits go out, so a value must lie in 0 to 255 to come back unchanged; the -1 of
    // updateValue must never get here.
    void Write(ds::BIT_STREAM& stream) const override { stream.Write(uint32_t(value), 8); }
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& /*owner*/) override
    {
        uint32_t v = 0;
        const bool ok = stream.Read(v, 8);
        // The value is overwritten even when the read fails, so only the returned flag tells
        // whether it counts.
        value = int(v);
        return ok;
    }
    int value;
};

class PROBE_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    // Defined below PROBE, because binding the handlers needs that class complete.
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* /*label*/) override
    {
        // Each default is the field's present value, so a key left out keeps what was there. A
        // section holding only a tag, loaded into a new description, leaves finished true and
        // priority 0.
        tag = section.GetStringDef("tag", dsSTRING(tag.c_str())).CStr();
        finished = section.GetBoolDef("finished", finished ? 1 : 0) != 0;
        priority = section.GetIntDef("ownPriority", priority);
    }
    // Shows in the trace as "enter ?" when the text gave the probe no tag.
    std::string tag = "?";
    bool finished = true;
    int priority = 0;
};

class PROBE : public fsmSTATE_BASE {
public:
    // The cast is unchecked: a PROBE must be given a PROBE_DESC, as the "probe" kind of the
    // fixture's factory does, and Desc() must not be called before InitFromDesc().
    const PROBE_DESC& Desc() const { return *static_cast<const PROBE_DESC*>(GetDescription()); }
    void InitFromDesc(const fsmSTATE_DESC* description, fsmSTATE_FACTORY* factory) override
    {
        // The base goes first, since Desc() below reads the description through GetDescription().
        fsmSTATE_BASE::InitFromDesc(description, factory);
        // Copied into the state, so a test can change the answer of one probe without touching the
        // description.
        finished = Desc().finished;
    }
    // With tag "a", Enter() leaves "enter a". Tests compare these texts, so a change of wording or
    // order here breaks them.
    void Note(const std::string& what) { Trace().push_back(what + " " + Desc().tag); }
    void Enter() override { Note("enter"); }
    void Exit() override { Note("exit"); }
    bool IsFinished() override { return finished; }
    bool Poll() override
    {
        Note("poll");
        return false;
    }
    int GetPriority() const override { return Desc().priority; }
    // The target is ignored: once hasRoute is set, the same route is given for any slot. Without
    // it `out` stays untouched.
    bool LookupGoalSlot(int /*target*/, fsmROUTE& out) const override
    {
        if (!hasRoute)
            return false;
        out = route;
        return true;
    }
    bool DefersSwitch(const fsmSTATE_ENTRY* /*target*/) override { return defers; }
    void Update(float /*dt*/) override
    {
        Note("update");
        if (postOnUpdate) {
            // Unchecked cast: set postOnUpdate only on a probe whose direct parent is a machine.
            auto* machine = static_cast<fsmMACHINE*>(GetParent());
            // Both events are posted from inside the update, One before Two, after "update" is
            // already in the trace; where "one" and "two" land shows when and in what order they
            // were handled.
            machine->PostEvent(One());
            machine->PostEvent(Two());
        }
    }
    // Change and update records share one type and start at 0; RoundTrip() then fills the new
    // record through Read().
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override { return std::make_unique<VALUE_REC>(); }
    std::unique_ptr<fsmSYNC_RECORD> CreateUpdateRecord() override { return std::make_unique<VALUE_REC>(); }

    void OnPing() { Note("ping"); }
    void OnOne() { Note("one"); }
    void OnTwo() { Note("two"); }
    void OnReset() { Note("reset"); }
    void OnStraight(fsmSTRAIGHT_EVENT* /*event*/) { Note("straight"); }
    void OnRecord(const char* what, fsmSYNC_RECORD* record)
    {
        // A null record, or one of another type, casts to null and is noted as "-". A record of 7
        // reaching OnApply() on tag "a" gives "apply 7 a".
        auto* value = dynamic_cast<VALUE_REC*>(record);
        Note(std::string(what) + " " + (value ? std::to_string(value->value) : "-"));
    }
    void OnApply(fsmSYNC_RECORD* record) { OnRecord("apply", record); }
    void OnOffline(fsmSYNC_RECORD* record) { OnRecord("offline", record); }
    void OnUpdateRecord(fsmSYNC_RECORD* record) { OnRecord("sync_update", record); }
    bool OnCollect(fsmUPDATE_COLLECTION* collection)
    {
        // Negative means no record, and the collection is left alone. Zero is a real value and
        // does produce one.
        if (updateValue < 0)
            return false;
        collection->record = std::make_unique<VALUE_REC>(updateValue);
        return true;
    }
    // The new record's ownership passes to the call.
    void Raise(int value) { fsmRaiseChange(*this, std::make_unique<VALUE_REC>(value)); }

    bool finished = true;
    bool defers = false;
    bool postOnUpdate = false;
    bool hasRoute = false;
    fsmROUTE route;
    int updateValue = -1;   // -1: nothing to tell
};

inline const fsmEVENT_MAP* PROBE_DESC::ClassEventMap()
{
    static fsmEVENT_MAP* map = nullptr;
    // The map hangs on the description, but its handlers are members of PROBE, so this description
    // must be paired only with that state class. The base's map getter goes in beside the lambda
    // that adds the probe's own handlers.
    return fsmBuildClassEventMap(map, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& m) {
        m.AddEventHandler(Ping(), fsmBindEvent<PROBE, &PROBE::OnPing>());
        m.AddEventHandler(One(), fsmBindEvent<PROBE, &PROBE::OnOne>());
        m.AddEventHandler(Two(), fsmBindEvent<PROBE, &PROBE::OnTwo>());
        m.AddEventHandler(fsmJoinEventId("fsm", "reset"), fsmBindEvent<PROBE, &PROBE::OnReset>());
        m.AddEventHandler(fsmGetStraightEventId(), fsmBindEvent<PROBE, &PROBE::OnStraight>());
        m.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<PROBE, &PROBE::OnApply>());
        m.AddEventHandler(fsmGetChangeApplyOfflineEventId(), fsmBindEvent<PROBE, &PROBE::OnOffline>());
        m.AddEventHandler(fsmGetSyncUpdateEventId(), fsmBindEvent<PROBE, &PROBE::OnUpdateRecord>());
        // Queries are keyed by a number for their data type, not by a string id, and their handler
        // returns a bool.
        m.AddQueryHandler(fsmQueryTypeNumber<fsmUPDATE_COLLECTION>(), fsmBindQuery<PROBE, &PROBE::OnCollect>());
    });
}

// A holder with a handler of its own for "test__ping".
class PING_HOLDER : public fsmHOLDER {
public:
    // Fixed text without a tag, so the trace tells the holder's "ping holder" from a probe's "ping
    // a".
    void OnPing() { Trace().push_back("ping holder"); }
};
class PING_HOLDER_DESC : public fsmHOLDER_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override
    {
        // A static of its own, apart from the one in PROBE_DESC, as the two kinds bind different
        // classes.
        static fsmEVENT_MAP* map = nullptr;
        return fsmBuildClassEventMap(map, &fsmHOLDER_DESC::ClassEventMap, [](fsmEVENT_MAP& m) {
            m.AddEventHandler(Ping(), fsmBindEvent<PING_HOLDER, &PING_HOLDER::OnPing>());
        });
    }
};

// Registered as the copy function of "probe"; both arguments must be PROBE_DESC, since the casts
// are unchecked. A new description field has to be added here as well as in Load(), or copies lose
// it.
inline void CopyProbeDesc(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    auto& to = static_cast<PROBE_DESC&>(destination);
    const auto& from = static_cast<const PROBE_DESC&>(source);
    to.tag = from.tag;
    to.finished = from.finished;
    to.priority = from.priority;
}

// A factory with "probe" and "ping_holder" beside the common kinds, the
// parameter-script loader, and machines built from text.
class MachineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Trace().clear();
        // Section() parses through psLOADER::Get(), so the loader must exist before a test reads
        // any text.
        psLoaderCreate();
        m_factory.reset(fsmMakeCommonFactory("machine_test"));
        // The casts give each lambda the base pointer as its return type. State and description
        // are registered as a pair, which the unchecked casts in PROBE rely on.
        m_factory->AddKind(
            "probe", [] { return static_cast<fsmSTATE*>(new PROBE()); },
            [] { return static_cast<fsmSTATE_DESC*>(new PROBE_DESC()); }, &CopyProbeDesc);
        // The base copy function is enough because PING_HOLDER_DESC adds no fields.
        m_factory->AddKind(
            "ping_holder", [] { return static_cast<fsmSTATE*>(new PING_HOLDER()); },
            [] { return static_cast<fsmSTATE_DESC*>(new PING_HOLDER_DESC()); }, &fsmHOLDER_DESC::Copy);
    }
    void TearDown() override
    {
        // Locals of the test body are already destroyed here, so machines go before the factory
        // that served them. The factory then goes before the event maps and the loader, the
        // reverse of SetUp().
        m_factory.reset();
        fsmReleaseEventMaps();
        psLoaderDestroy();
        Trace().clear();
    }

    static psSECTION Section(const std::string& text)
    {
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "test.ps");
        psSECTION first;
        // The first entry of the text must be a section. If not, the test is marked failed with
        // the text shown, but runs on with the section as it stands.
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), first)) << text;
        return first;
    }

    fsmDESC_REF Desc(const std::string& text)
    {
        return fsmLibrary().ParseDesc(Section(text), fsmDESC_REF(), "", m_factory.get());
    }

    static PROBE* Probe(fsmMACHINE& machine, const char* name)
    {
        // Gives null when the state under that name is not a PROBE, so the name must belong to a
        // probe before the result is used.
        return dynamic_cast<PROBE*>(machine.GetState(machine.FindState(dsSTRID(name))));
    }
    static std::string Current(const fsmMACHINE& machine)
    {
        return machine.GetStateName(machine.GetCurrent()).GetStr();
    }
    static void Enter(fsmMACHINE& machine, std::vector<dsSTRID> names)
    {
        // The list only points into `names`. Taking the vector by value keeps those ids alive
        // until HandleEvent() returns, and no longer.
        fsmENTER_LIST list{names.data(), int(names.size())};
        machine.HandleEvent(fsmGetEnterEventId(), &list);
    }

    std::unique_ptr<fsmSTATE_FACTORY> m_factory;
};

using TRACE = std::vector<std::string>;

// Catches the notices a machine or holder hands its listeners.
struct NOTICE_CATCHER {
    std::vector<std::unique_ptr<fsmSYNC_RECORD>> records;
    std::vector<fsmDETACH_NOTICE> detaches;

    void Listen(fsmLISTENER_MAP& map)
    {
        // The catcher's own address is handed over as user data, so it must not move or die while
        // the map can still call it.
        map.Add(fsmGetChangeActivateFsmEventId(), &OnChange, this);
        map.Add(smtGetCmdDetachEventId(), &OnDetach, this);
    }
    static void OnChange(void* user, dsSTRID /*eventId*/, void* data)
    {
        // The record is moved out, which leaves the notice's pointer null for whoever looks at it
        // afterwards. The cast trusts the event id, so this callback belongs only under the change
        // event.
        static_cast<NOTICE_CATCHER*>(user)->records.push_back(std::move(static_cast<fsmCHANGE_NOTICE*>(data)->record));
    }
    static void OnDetach(void* user, dsSTRID /*eventId*/, void* data)
    {
        // Copied, unlike the change record, so the sender's notice stays whole.
        static_cast<NOTICE_CATCHER*>(user)->detaches.push_back(*static_cast<fsmDETACH_NOTICE*>(data));
    }
};

// The record's bits, read back through `reader` into the record `reader` makes.
inline std::unique_ptr<fsmSYNC_RECORD> RoundTrip(const fsmSYNC_RECORD& record, fsmSTATE& reader, bool change = true)
{
    ds::BIT_STREAM out(64);
    record.Write(out);
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    // The reader chooses the record's type, so it must be of the same kind as the state that wrote
    // it.
    std::unique_ptr<fsmSYNC_RECORD> copy = change ? reader.CreateChangeRecord() : reader.CreateUpdateRecord();
    EXPECT_TRUE(copy->Read(in, reader));
    // Compared in bits, since a byte count could hide a difference of a few bits. A VALUE_REC ends
    // at 8 on both sides.
    EXPECT_EQ(in.GetBitPos(), out.GetBitPos()) << "reader and writer out of step";
    return copy;
}

}   // namespace fsm_test
