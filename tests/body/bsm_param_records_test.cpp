// The parameter records of body events: their value types (shared
// handles, properties by name, the refusals and what they log) and a record
// made by a script and sent to a state machine.
#include "engine/body/bsm_param_records.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/ds/ds_types_string.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_state.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/os/os_log_output.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Exercises four record types of body events as dsDATA values whose copies share one counted
// record. The small helpers reach properties and methods by name through the value's type, and the
// tests check what is stored, who still holds a reference and which refusals are logged. The
// fixture's hook gathers log lines here, so a test can compare them in order or require that there
// are none. The last test lets a script make a record and send it as an event to a probe state,
// which notes what it saw in gSeen for checking after the call.
std::vector<std::string> gLog;

class BsmParamRecords : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        bsmRegisterCommands();
        gLog.clear();
        // Hooked last, after the list is cleared, so that messages of the registrations above do
        // not count against a test. The lambda captures nothing because the hook is a plain
        // function pointer, which is why the list is a global; a null text is stored as "" since
        // std::string cannot be built from null.
        m_previousLog = osSetLogOutputHook([](const char* text) { gLog.emplace_back(text ? text : ""); });
    }
    void TearDown() override
    {
        // The hook goes back first, so tear-down messages stay out of gLog. The library is cleared
        // only after the base class has taken down its entities, whose state machines come from
        // the factories entered there.
        osSetLogOutputHook(m_previousLog);
        EntityTest::TearDown();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }

    // Still null if the assertion in SetUp fails before the hook is set, as TearDown runs even
    // then.
    osOUTPUT_HOOK m_previousLog = nullptr;
    // A member and not a local of the test, so the factory is destroyed with the fixture, after
    // TearDown has cleared the library.
    std::unique_ptr<fsmSTATE_FACTORY> m_factory;
};

template <class T>
using HANDLE = ds_data::REF_TYPE<T>;

// Makes a value around a handle whose ownership the caller chose in Wrap: owned, borrowed or
// read-only. Reset on a type, by contrast, gives a value with a new record of its own.
template <class T>
dsDATA ValueOf(const HANDLE<T>& handle)
{
    return ds_data::dsDATA_TYPE_IMPL<HANDLE<T>>::MakeValue(handle);
}

// Answers false when the name is unknown or the record is read-only. Names are case-sensitive:
// "mode" is found on a look-at record, "Mode" is not.
bool SetProperty(dsDATA& value, const char* name, const dsDATA& in)
{
    return value.GetType()->SetProperty(dsSTRID(name), value.Word(), &in);
}

bool GetProperty(const dsDATA& value, const char* name, dsDATA& out)
{
    return value.GetType()->GetProperty(dsSTRID(name), value.Word(), &out);
}

// Passes no arguments. When the method is refused, the result keeps what it held before the call.
bool CallMethod(dsDATA& value, const char* name, dsDATA& result)
{
    return value.GetType()->CallFunction(dsSTRID(name), value.Word(), nullptr, 0, &result);
}

dsDATA Text(const char* text) { return dsDATA::FromString(dsSTRING(text)); }

dsDATA Id(const char* text)
{
    dsDATA value;
    value.AssignStrId(dsSTRID(text));
    return value;
}

// The references a witness value's string block or script object has, -1
// for a value that counts none (a string id).
int References(const dsDATA& witness)
{
    // The data pointer does not tell what it points at, so the type has to be matched before each
    // cast.
    if (witness.GetType() == &dsGetStringType())
        return static_cast<const dsSTRING*>(witness.GetConstData())->GetRefCount();
    if (witness.GetType() == &dsGetSslObjectType())
        return static_cast<const sslOBJ_REF*>(witness.GetConstData())->GetRefCount();
    return -1;
}

// The value must hold a handle to T; nothing here checks it, so each table row has to pair its
// type with the matching instance.
template <class T>
int Handles(const dsDATA& value)
{
    return static_cast<const HANDLE<T>*>(value.GetConstData())->GetRefCount();
}

// The last handle of an owned record deletes it (the witness written into
// it loses the record's reference); that of a record lent read-only leaves
// it (deleting this local would fail at once). "ref_New" on the read-only
// value gives a new owned record, count 1.
template <class T>
void CheckLastHandles(const char* property, const dsDATA& witness)
{
    // A string id counts nothing: there the leak check sees a record left.
    const int held = References(witness);
    // The witness's own count shows whether the record is alive, as the record's field holds one
    // reference to it. With held at 1, it reads 2 while the copy remains and 1 once the last
    // handle is gone.
    dsDATA owned = ValueOf(HANDLE<T>::Wrap(new T(), dsREF_OWNED));
    ASSERT_TRUE(SetProperty(owned, property, witness));
    dsDATA copy = owned;
    owned.Clear();
    EXPECT_EQ(References(witness), held < 0 ? held : held + 1);
    copy.Clear();
    EXPECT_EQ(References(witness), held);

    // Declared ahead of the values that lend it, so it is destroyed after them.
    T kept;
    dsDATA borrowed = ValueOf(HANDLE<T>::Wrap(&kept, dsREF_BORROWED));
    // A borrowed record can be written, and the witness put in here is what the read-only handle
    // finds at the end. That it is still there also shows that clearing the borrowed and read-only
    // handles left the record alone.
    ASSERT_TRUE(SetProperty(borrowed, property, witness));
    borrowed.Clear();
    dsDATA readOnly = ValueOf(HANDLE<T>::Wrap(&kept, dsREF_READ_ONLY));
    dsDATA fresh;
    ASSERT_TRUE(CallMethod(readOnly, "ref_New", fresh));
    ASSERT_EQ(fresh.GetType(), readOnly.GetType());
    EXPECT_EQ(Handles<T>(fresh), 1);
    EXPECT_NE(bsmParamRecordOf<T>(fresh), &kept);
    readOnly.Clear();
    readOnly = ValueOf(HANDLE<T>::Wrap(&kept, dsREF_READ_ONLY));
    dsDATA read;
    ASSERT_TRUE(GetProperty(readOnly, property, read));
    EXPECT_EQ(read.Compare(witness), 0);
}

TEST_F(BsmParamRecords, EachTypeSharesItsRecordBetweenCopiesAndKeepsItsNames)
{
    const sslOBJ_REF owner = sys->CreateObject(sys->CreateClass(sslCLASS_REF()), "owner_1", nullptr);
    // The function pointers hide the record type, so one loop can check all the types although
    // Handles and CheckLastHandles are templates.
    struct ROW {
        const dsDATA_TYPE& (*type)();
        const char* typeName;
        const char* scriptName;
        const char* property;
        dsDATA witness;   // written into the property
        int (*handles)(const dsDATA& value);
        void (*lastHandles)(const char* property, const dsDATA& witness);
    };
    // Each witness is of its field's own kind, so it reads back equal without a conversion. The
    // type name and the script name are separate: the look-at type calls itself
    // "refFSM_LOOK_AT_PARAM", but scripts find it as "fsmLOOK_AT_PARAM".
    const ROW rows[] = {
        {&bsmLookAtParamType, "refFSM_LOOK_AT_PARAM", "fsmLOOK_AT_PARAM", "trk", Text("target_7"),
         &Handles<fsmLOOK_AT_PARAM>, &CheckLastHandles<fsmLOOK_AT_PARAM>},
        // The one without "ref", as saved data and scripts know it.
        {&bsmSetOwnerParamType, "fsmEVENT_SET_OWNER_PARAM", "fsmEVENT_SET_OWNER_PARAM", "owner", owner.ToData(),
         &Handles<fsmEVENT_SET_OWNER_PARAM>, &CheckLastHandles<fsmEVENT_SET_OWNER_PARAM>},
        {&bsmHitParamType, "refFSM_HIT_PARAM", "fsmHIT_PARAM", "type", Id("explosion"), &Handles<fsmHIT_PARAM>,
         &CheckLastHandles<fsmHIT_PARAM>},
        {&bsmLipSyncParamType, "refLIP_SYNC_PARAM", "fsmLIPSYNC_PARAM", "soundName", Text("vo_hello"),
         &Handles<fsmLIPSYNC_PARAM>, &CheckLastHandles<fsmLIPSYNC_PARAM>},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.typeName);
        const dsDATA_TYPE& type = row.type();
        EXPECT_STREQ(type.GetTypeName(), row.typeName);
        EXPECT_EQ(sys->FindType(dsSTRID(row.scriptName)), &type);
        EXPECT_EQ(&row.type(), &type);
        EXPECT_TRUE(type.HasFunction(dsSTRID("ref_New")));
        EXPECT_TRUE(type.HasProperty(dsSTRID(row.property)));

        dsDATA first;
        first.Reset(&type);
        EXPECT_EQ(row.handles(first), 1);
        dsDATA second = first;
        EXPECT_EQ(row.handles(first), 2);
        // Written through one copy and read through the other: copying a value copies the handle,
        // not the record.
        EXPECT_TRUE(SetProperty(second, row.property, row.witness));
        dsDATA read;
        ASSERT_TRUE(GetProperty(first, row.property, read));
        EXPECT_EQ(read.Compare(row.witness), 0);

        // Only a fixed text, neither converted nor compared.
        dsSTRING text;
        type.ToText(text, first.Word());
        EXPECT_STREQ(text.CStr(), "undef");
        // Both values hold the same record and still compare as -1, so Compare cannot tell whether
        // two handles share one.
        EXPECT_EQ(first.Compare(second), -1);
        EXPECT_FALSE(first.ConvertTo(&dsGetStringType(), dsCONV_EXPLICIT));

        row.lastHandles(row.property, row.witness);
    }
    EXPECT_TRUE(gLog.empty());
}

TEST_F(BsmParamRecords, NewRecordsStartEmptyAndWritesConvertToTheFieldsKind)
{
    dsDATA lookAt;
    lookAt.Reset(&bsmLookAtParamType());
    dsDATA owner;
    owner.Reset(&bsmSetOwnerParamType());
    dsDATA hit;
    ASSERT_TRUE(CallMethod(lookAt, "ref_New", hit));   // any value makes one of its own type
    EXPECT_EQ(hit.GetType(), &bsmLookAtParamType());
    // Drops the look-at record that ref_New put here and starts a new hit record in its place.
    hit.Reset(&bsmHitParamType());
    dsDATA lipSync;
    lipSync.Reset(&bsmLipSyncParamType());

    dsDATA read;
    ASSERT_TRUE(GetProperty(lookAt, "mode", read));
    EXPECT_EQ(read.GetType(), &dsGetStringType());
    EXPECT_STREQ(read.AsString().CStr(), "");
    ASSERT_TRUE(GetProperty(owner, "owner", read));
    EXPECT_EQ(read.GetType(), &dsGetSslObjectType());
    // An empty owner is a script object value with a null reference, not a value without a type.
    EXPECT_TRUE(dsDataToSslRef(read).IsNull());
    ASSERT_TRUE(GetProperty(hit, "type", read));
    EXPECT_EQ(read.GetType(), &dsGetStrIdType());
    EXPECT_FALSE(read.AsStrId().IsValid());

    // The words no script sees start at 0.
    const fsmLOOK_AT_PARAM* look = bsmParamRecordOf<fsmLOOK_AT_PARAM>(lookAt);
    EXPECT_EQ(look->flags[0] + look->flags[1], 0);
    EXPECT_EQ(bsmParamRecordOf<fsmHIT_PARAM>(hit)->word, 0u);
    EXPECT_EQ(bsmParamRecordOf<fsmLIPSYNC_PARAM>(lipSync)->isExpression, 0);

    // Text written to a string id field becomes an id, and an id written to a text field becomes
    // text, so scripts may pass either.
    ASSERT_TRUE(SetProperty(hit, "kind", Text("Blast")));
    EXPECT_EQ(bsmParamRecordOf<fsmHIT_PARAM>(hit)->kind, dsSTRID("Blast"));
    ASSERT_TRUE(SetProperty(lipSync, "soundName", Id("vo_line_1")));
    EXPECT_STREQ(bsmParamRecordOf<fsmLIPSYNC_PARAM>(lipSync)->soundName.CStr(), "vo_line_1");
    // What does not convert leaves the empty field.
    ASSERT_TRUE(SetProperty(lipSync, "soundName", dsDATA()));
    EXPECT_STREQ(bsmParamRecordOf<fsmLIPSYNC_PARAM>(lipSync)->soundName.CStr(), "");

    // A value of another type holds none of these records.
    EXPECT_EQ(bsmParamRecordOf<fsmHIT_PARAM>(lookAt), nullptr);
    EXPECT_EQ(bsmParamRecordOf<fsmHIT_PARAM>(Text("x")), nullptr);
    EXPECT_TRUE(gLog.empty());
}

TEST_F(BsmParamRecords, RefusalsAnswerFalseAndLogTheirReason)
{
    dsDATA lookAt;
    lookAt.Reset(&bsmLookAtParamType());
    ASSERT_TRUE(SetProperty(lookAt, "mode", Text("head")));
    // Filled beforehand to show that a failed read leaves its output alone.
    dsDATA read = Text("kept");
    EXPECT_FALSE(bsmLookAtParamType().HasProperty(dsSTRID("Mode")));
    EXPECT_FALSE(GetProperty(lookAt, "Mode", read));
    EXPECT_FALSE(SetProperty(lookAt, "Mode", Text("x")));
    EXPECT_STREQ(read.AsString().CStr(), "kept");
    EXPECT_STREQ(bsmParamRecordOf<fsmLOOK_AT_PARAM>(lookAt)->mode.CStr(), "head");
    // Three calls but two lines: asking HasProperty about an unknown name logs nothing, while the
    // failed read and the failed write log the same text.
    EXPECT_EQ(gLog, (std::vector<std::string>{"EH<dsDATA>: property 'Mode' not found",
                                              "EH<dsDATA>: property 'Mode' not found"}));

    // A set-owner record lent read-only: reads work, writes are refused.
    gLog.clear();
    const sslOBJ_REF first = sys->CreateObject(sys->CreateClass(sslCLASS_REF()), "first", nullptr);
    const sslOBJ_REF second = sys->CreateObject(sys->CreateClass(sslCLASS_REF()), "second", nullptr);
    fsmEVENT_SET_OWNER_PARAM lent;
    lent.owner = first;
    dsDATA readOnly = ValueOf(HANDLE<fsmEVENT_SET_OWNER_PARAM>::Wrap(&lent, dsREF_READ_ONLY));
    // The refusal depends on how the handle was wrapped, not on the record: lent itself is an
    // ordinary local that was written directly just above.
    EXPECT_FALSE(SetProperty(readOnly, "owner", second.ToData()));
    EXPECT_EQ(lent.owner, first);
    ASSERT_TRUE(GetProperty(readOnly, "owner", read));
    EXPECT_EQ(dsDataToSslRef(read), first);
    EXPECT_EQ(gLog, (std::vector<std::string>{"EH<dsDATA>: property 'owner' write in RO object"}));

    // "ref_New" is the only method, of every type and on every value.
    gLog.clear();
    // Grows in the order of the calls, as the logs are compared line by line: 4 types times 3
    // names, plus the last call on the read-only value, makes 13. HasFunction adds none.
    std::vector<std::string> expected;
    for (const dsDATA_TYPE* type :
         {&bsmLookAtParamType(), &bsmSetOwnerParamType(), &bsmHitParamType(), &bsmLipSyncParamType()}) {
        dsDATA value;
        value.Reset(type);
        // One name differs from "ref_New" only in case, one is unknown, and "mode" is a property
        // of the look-at record, which does not make it a method.
        for (const char* name : {"ref_new", "Create", "mode"}) {
            dsDATA result = Text("untouched");
            EXPECT_FALSE(type->HasFunction(dsSTRID(name))) << name;
            EXPECT_FALSE(CallMethod(value, name, result)) << name;
            EXPECT_STREQ(result.AsString().CStr(), "untouched");
            expected.push_back(std::string("EH<dsDATA>: func '") + name + "' not found");
        }
    }
    dsDATA result;
    EXPECT_FALSE(CallMethod(readOnly, "Clear", result));
    expected.push_back("EH<dsDATA>: func 'Clear' not found");
    EXPECT_EQ(gLog, expected);
}

// --- through a script -------------------------------------------------------------------

// What the probe state saw of the last "aiming__look_at".
struct LOOK_SEEN {
    // Good only for a null check after the call, because the record is gone by the time the test
    // looks at it.
    const fsmLOOK_AT_PARAM* record = nullptr;
    std::string mode;
    dsSTRING modeShare;   // shares the record's text
    // Counted inside the handler, with modeShare already included.
    int modeReferences = 0;
    int calls = 0;
};
LOOK_SEEN gSeen;

// The event map hangs on the description, while the handler it names is a method of the state, so
// the probe needs both classes.
class LOOK_PROBE_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class LOOK_PROBE : public fsmSTATE_BASE {
public:
    // The share is taken before the count is read, so the count covers the record's reference and
    // this one. If it reads 3 here, it must read 2 once the record is deleted.
    void OnLookAt(fsmLOOK_AT_PARAM* record)
    {
        ++gSeen.calls;
        gSeen.record = record;
        gSeen.mode = record ? record->mode.CStr() : "<none>";
        if (record) {
            gSeen.modeShare = record->mode;
            gSeen.modeReferences = gSeen.modeShare.GetRefCount();
        }
    }
};

fsmEVENT_MAP* gLookProbeMap = nullptr;

const fsmEVENT_MAP* LOOK_PROBE_DESC::ClassEventMap()
{
    // Ties the look-at event id to OnLookAt; the base description's map function is passed along
    // with the probe's own slot.
    return fsmBuildClassEventMap(gLookProbeMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(bsmGetAimingLookAtEventId(), fsmBindEvent<LOOK_PROBE, &LOOK_PROBE::OnLookAt>());
    });
}

// The names have to match the test below: "look_test" is the factory, "look_probe" the kind it
// makes, and Look the function called. In the script, p only serves to call ref_New; the record
// that is filled and sent is the one in q.
const char kLooker[] = "properties {\n fsm {\n type = \"fsm\"\n"
                       " descFsm { nameStateFactory = \"look_test\"\n states { UNDEF { type = \"look_probe\" } } }\n"
                       " }\n}\n"
                       "#ssl_begin\n"
                       "func Look\n"
                       "  var p : fsmLOOK_AT_PARAM\n"
                       "  var q : fsmLOOK_AT_PARAM = p.ref_New()\n"
                       "  q.mode := \"head\"\n"
                       "  SendFsmEvent(\"aiming__look_at\", q)\n"
                       "end\n"
                       "#ssl_end\n";

TEST_F(BsmParamRecords, AScriptMakesALookAtRecordAndSendsItToTheMachine)
{
    // Entered in the library; it outlives the entity (the fixture's tear-down).
    m_factory = std::make_unique<fsmSTATE_FACTORY>("look_test");
    // The factory and its kind must exist before StartEntity, since the entity's description asks
    // for them by name.
    m_factory->AddKind(
        "look_probe", [] { return static_cast<fsmSTATE*>(new LOOK_PROBE()); },
        [] { return static_cast<fsmSTATE_DESC*>(new LOOK_PROBE_DESC()); }, nullptr);
    // gSeen is a global, so a repeated run would otherwise start with the old call count.
    gSeen = LOOK_SEEN();

    Derive("looker", "entity", kLooker);
    entENTITY* looker = StartEntity("looker", "looker_1");
    ASSERT_NE(looker, nullptr);
    ASSERT_TRUE(looker->GetSslObj().CallFuncByName(dsSTRID("Look"), nullptr, 0, nullptr).IsOk());

    // Checked right after the script call with no frame in between: the event reaches the state
    // while Look is still running.
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_NE(gSeen.record, nullptr);
    EXPECT_EQ(gSeen.mode, "head");
    // The record went with the script's last value: its reference to the
    // text is gone.
    EXPECT_EQ(gSeen.modeShare.GetRefCount(), gSeen.modeReferences - 1);
    // Lets go of the shared text now, as a global would otherwise keep it past the fixture's
    // tear-down.
    gSeen = LOOK_SEEN();
    EXPECT_TRUE(gLog.empty());
}

}   // namespace
