// The entity-reference manager on one machine: records from the
// description, the first update's start, requests, set, clear,
// termination, generated names, placement and the script events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_follow.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_sync_script.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_ent_ref_mng.h"
#include "engine/mpactor/prop_ent_ref_mng_records.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// The events the owner's script heard, in order.
std::vector<std::string> gRefEvents;

// Script callback behind NoteRef(what, who). It appends one line to gRefEvents: the text alone, or
// the text, a space and the entity's name, so a whole run can be compared as a list of strings
// such as "created first lamp_one".
void NoteRef(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    std::string line = count > 0 ? arguments[0].AsString().CStr() : "?";
    // The type is checked before the reference is unpacked, because the started, cleared and
    // failed overrides pass null as the second argument. With no actor the line stays as the bare
    // text, without a trailing space.
    const auto* who = count > 1 && arguments[1].GetType() == &dsGetSslObjectType()
                          ? static_cast<const iaIACTOR*>(arguments[1].ToSslRef().GetNative())
                          : nullptr;
    if (who)
        line += std::string(" ") + who->GetName().CStr();
    gRefEvents.push_back(line);
}

// Turns each manager event into one NoteRef call. Only created and set hand over refEntity. The
// record's name is part of the text, and the start event reports isHost there instead, giving
// "started true".
const char* const kRefOwnerScript =
    "#ssl_begin\n"
    "override OnEntRefMngStarted(*)\n  NoteRef(\"started \" + isHost, null)\nend\n"
    "override OnEntRefMngCreated(*)\n  NoteRef(\"created \" + nameEntRec, refEntity)\nend\n"
    "override OnEntRefMngSet(*)\n  NoteRef(\"set \" + nameEntRec, refEntity)\nend\n"
    "override OnEntRefMngCleared(*)\n  NoteRef(\"cleared \" + nameEntRec, null)\nend\n"
    "override OnEntRefMngFailed(*)\n  NoteRef(\"failed \" + nameEntRec, null)\nend\n"
    "#ssl_end\n";

// Fixture with one owner class whose four records cover the flag combinations. The tests address
// records by index in the order of the description: 0 "first", 1 "second", 2 "bare", 3 "loose".
// Inserting or moving a record in t_owner shifts these numbers in the tests below.
class PropEntRefMng : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterEntRefMng());
        // The list is a file-level variable that outlives a single test, so the lines of the
        // previous one have to go.
        gRefEvents.clear();
        ASSERT_TRUE(sys->GetGlobalObject()
                        .GetClass()
                        .AddCbFuncEx("NoteRef(what : string, who : object)", &NoteRef, nullptr, nullptr)
                        .IsOk());
        // "box_tpl" is the one template that gets registered. The tests that need a creation to
        // fail name "no_such_tpl" instead, so no template of that name may be added here.
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName("box_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("box_tpl", "", psSECTION(), object);
        Derive("t_lamp", "entity", "nameTpl = \"box_tpl\"\n");
        // Each record states only what differs from the defaults, which are const, synchronised
        // and terminated on detach. "second" turns off the first two and "loose" turns off all
        // three. "bare" has no paramsCreation block, and "first" is the one record that gives its
        // entity a fixed name.
        Derive("t_owner", "entity",
               std::string("nameTpl = \"box_tpl\"\nproperties {\n refs {\n type = \"prop_ent_ref_mng\"\n"
                           " listEntities {\n"
                           "  first {\n   paramsRec {\n    isCreateOnInit = true\n   }\n"
                           "   paramsCreation {\n    nameClass = \"t_lamp\"\n    nameEnt = \"lamp_one\"\n   }\n  }\n"
                           "  second {\n   paramsRec {\n    isCreateOnInit = true\n    isConst = false\n"
                           "    isSyncRec = false\n   }\n"
                           "   paramsCreation {\n    nameClass = \"t_lamp\"\n    modeTrk = \"SNAP\"\n   }\n  }\n"
                           "  bare {\n   paramsRec {\n    isConst = false\n   }\n  }\n"
                           "  loose {\n   paramsRec {\n    isConst = false\n    isSyncRec = false\n"
                           "    isTermOnDetach = false\n   }\n"
                           "   paramsCreation {\n    nameClass = \"t_lamp\"\n    modeTrk = \"FOLLOW\"\n   }\n  }\n"
                           " }\n }\n}\n") +
                   kRefOwnerScript);
        // The same property and script but no listEntities, so the start event is still heard
        // although there is no record to work on.
        Derive("t_no_list", "entity",
               std::string("properties {\n refs {\n type = \"prop_ent_ref_mng\"\n }\n}\n") + kRefOwnerScript);
    }
    void TearDown() override
    {
        // The library is a singleton and its entry points to a template allocated from this test's
        // scene, so it is emptied before the base class tears down.
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }

    // Null for a null entity and for one without this property, so a caller can pass the result of
    // StartEntity straight in and check only the manager.
    static propENT_REF_MNG* Manager(entENTITY* entity)
    {
        return entity ? dynamic_cast<propENT_REF_MNG*>(
                            propFindByMask(entity->GetContainer(), propENT_REF_MNG_DESC::s_classMask))
                      : nullptr;
    }
    // A started owner placed at x = 7.
    propENT_REF_MNG* StartOwner(const char* cls = "t_owner")
    {
        m_owner = StartEntity(cls, "owner");
        if (!m_owner)
            return nullptr;
        // The matrix is set before the first Update, since that update makes the create-on-init
        // entities and "second" snaps to the owner's root. In the other order the lamp would not
        // land at x = 7.
        m3dMATR at;
        at.SetIdentity();
        at.m[3][0] = 7.0f;
        m_owner->GetInstance()->SetMatrix(at);
        propENT_REF_MNG* manager = Manager(m_owner);
        // One update by hand: on return the manager has started, records 0 and 1 hold their
        // entities and gRefEvents already has three lines for t_owner. Tests that look only at
        // later events clear the list first.
        if (manager)
            manager->Update();
        return manager;
    }
    // Moves the actor manager on by one frame: queued messages are delivered, then finished actors
    // are purged. Entity pointers taken before this call may be gone afterwards if their
    // termination was queued.
    void Frame()
    {
        iaMANAGER::Get().NextFrame();
        iaMANAGER::Get().DeliverQueued();
        iaMANAGER::Get().Purge();
    }
    // Calls the owner's script function with string arguments.
    void Call(const char* function, std::vector<dsDATA> arguments)
    {
        // Needs m_owner, which StartOwner sets. A failed ASSERT here leaves only this helper, not
        // the test that called it.
        const sslOBJ_REF object = m_owner->GetSslObj();
        ASSERT_FALSE(object.IsNull());
        // Code 0 says that the script call went through, not that the manager acted on it:
        // requests for unknown names, for held records or with too few arguments return 0 as well.
        // The tests therefore check the state or the events afterwards.
        EXPECT_EQ(object.CallFuncByName(dsSTRID(function), arguments.data(), int(arguments.size()), nullptr).code, 0)
            << function;
    }
    static dsDATA Text(const char* text)
    {
        dsDATA value;
        value.AssignString(text);
        return value;
    }
    // A null entity becomes a null object reference rather than an unset value.
    static dsDATA Object(entENTITY* entity)
    {
        dsDATA value;
        dsDataFromObjectRef(value, entity ? entity->GetSslObj() : sslOBJ_REF());
        return value;
    }

    entENTITY* m_owner = nullptr;
};

TEST_F(PropEntRefMng, TheDescriptionDeclaresRecordsInOrderWithTheirFlagsAndParameters)
{
    propENT_REF_MNG* manager = StartOwner();
    ASSERT_NE(manager, nullptr);
    const propENT_REF_MNG_DESC* desc = manager->GetRefDesc();
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(desc->GetRecords().size(), 4u);
    struct CASE {
        const char* name;
        uint8_t flags;
        const char* cls;
        int32_t mode;
    };
    // The expected flags follow from the defaults. "bare" clears only isConst, which leaves sync
    // and terminate-on-detach; "loose" clears all three and has no create-on-init, which leaves 0.
    const CASE cases[] = {
        {"first", propENT_REF_CREATE_ON_INIT | propENT_REF_DEFAULT_FLAGS, "t_lamp", propENT_REF_TRACK_UNDEF},
        {"second", propENT_REF_CREATE_ON_INIT | propENT_REF_TERM_ON_DETACH, "t_lamp", propENT_REF_TRACK_SNAP},
        {"bare", propENT_REF_SYNC_REC | propENT_REF_TERM_ON_DETACH, "", propENT_REF_TRACK_UNDEF},
        {"loose", 0, "t_lamp", propENT_REF_TRACK_FOLLOW},
    };
    // The index FindRecord returns is also the index into GetRecords and GetCreation. GetCreation
    // answers for "bare" too, with an empty class name and an undefined tracking mode.
    for (int32_t i = 0; i < 4; ++i) {
        const CASE& c = cases[i];
        EXPECT_EQ(desc->FindRecord(dsSTRID(c.name)), i) << c.name;
        EXPECT_EQ(desc->GetRecords()[size_t(i)].flags, c.flags) << c.name;
        EXPECT_STREQ(desc->GetCreation(i).nameClass.GetStr(), c.cls) << c.name;
        EXPECT_EQ(desc->GetCreation(i).modeTrk, c.mode) << c.name;
    }
    // Record names are case-sensitive and an unknown one gives -1, unlike class names, which
    // propClassifyEntRefClass finds in either case.
    EXPECT_EQ(desc->FindRecord(dsSTRID("First")), -1);
    // Tracking texts compare exactly.
    EXPECT_EQ(propEntRefTrackMode("snap"), propENT_REF_TRACK_UNDEF);
    EXPECT_EQ(propEntRefTrackMode("FOLLOW"), propENT_REF_TRACK_FOLLOW);
    EXPECT_EQ(propEntRefTrackMode(nullptr), propENT_REF_TRACK_UNDEF);
}

TEST_F(PropEntRefMng, WithoutAListEveryNameIsUnknown)
{
    propENT_REF_MNG* manager = StartOwner("t_no_list");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetRecordCount(), 0);
    EXPECT_EQ(manager->FindRecord(dsSTRID("first")), -1);
    // Unknown names are ignored without a script error and without a failed event, so the start
    // stays the only line heard.
    Call("EntRefMngRequestCreate", {Text("first")});
    Call("EntRefMngTerm", {Text("first")});
    EXPECT_EQ(gRefEvents, (std::vector<std::string>{"started true"}));
}

TEST_F(PropEntRefMng, TheFirstUpdateStartsAsHostAndRunsTheQueueInOrder)
{
    // StartEntity is used directly because StartOwner would already run the update whose effect is
    // tested here.
    m_owner = StartEntity("t_owner", "owner");
    propENT_REF_MNG* manager = Manager(m_owner);
    ASSERT_NE(manager, nullptr);
    // Before the start the create-on-init requests wait.
    EXPECT_FALSE(manager->IsStarted());
    // The requests wait as record indices in declaration order. "bare" and "loose" are absent
    // because they lack isCreateOnInit.
    EXPECT_EQ(manager->GetState(0), ERS_REQUEST_QUEUED);
    EXPECT_EQ(manager->GetState(1), ERS_REQUEST_QUEUED);
    EXPECT_EQ(manager->GetPending(), (std::vector<int32_t>{0, 1}));
    manager->Update();
    EXPECT_TRUE(manager->IsStarted());
    EXPECT_TRUE(manager->IsHost());
    EXPECT_TRUE(manager->GetPending().empty());
    EXPECT_EQ(manager->GetState(0), ERS_CREATED);
    EXPECT_EQ(manager->GetState(1), ERS_CREATED);
    ASSERT_NE(manager->GetEntity(0), nullptr);
    EXPECT_STREQ(manager->GetEntity(0)->GetName().CStr(), "lamp_one");
    // The generated name: owner id, client, record, creation count.
    EXPECT_STREQ(manager->GetEntity(1)->GetName().CStr(), "ref_-1_-1_second_0");
    // The queue is worked off inside the first update and the start event comes last, so a script
    // that hears OnEntRefMngStarted can already use the create-on-init entities.
    EXPECT_EQ(gRefEvents, (std::vector<std::string>{"created first lamp_one", "created second ref_-1_-1_second_0",
                                                    "started true"}));
    // A second update starts nothing again.
    manager->Update();
    EXPECT_EQ(gRefEvents.size(), 3u);
}

TEST_F(PropEntRefMng, ARequestOnAHeldRecordOrTwiceIsIgnoredAndAFailureIsTold)
{
    propENT_REF_MNG* manager = StartOwner();
    ASSERT_NE(manager, nullptr);
    entENTITY* lamp = manager->GetEntity(0);
    gRefEvents.clear();
    Call("EntRefMngRequestCreate", {Text("first")});
    // The same pointer shows that the request neither replaced nor recreated the entity the record
    // holds.
    EXPECT_EQ(manager->GetEntity(0), lamp);
    // No "paramsCreation": an empty class, nothing to create.
    Call("EntRefMngRequestCreate", {Text("bare")});
    EXPECT_EQ(manager->GetState(2), ERS_LOST);
    Call("EntRefMngRequestCreate", {Text("bare")});
    // Two requests but one line: the first failure leaves the record at ERS_LOST, and a request on
    // a lost record is dropped without a second event.
    EXPECT_EQ(gRefEvents, (std::vector<std::string>{"failed bare"}));
    // A lost record takes a request again once it was terminated.
    Call("EntRefMngTerm", {Text("bare")});
    EXPECT_EQ(manager->GetState(2), ERS_UNDEF);
    // Parameters of the script's own: a template that does not exist.
    dsVECTOR_PARAM_LIST params;
    // The list passed with the request stands in for the record's missing paramsCreation. t_lamp
    // alone could be created from its own "box_tpl"; the nameTpl given here takes precedence and
    // makes the creation fail.
    params.SetString(dsSTRID("nameClass"), dsSTRING("t_lamp"));
    params.SetString(dsSTRID("nameTpl"), dsSTRING("no_such_tpl"));
    dsDATA list;
    list.AssignTyped(&dsGetParamListType(), &params);
    Call("EntRefMngRequestCreateDesc", {Text("bare"), list});
    EXPECT_EQ(manager->GetState(2), ERS_LOST);
    EXPECT_EQ(gRefEvents.back(), "failed bare");
    // Too few arguments call nothing.
    Call("EntRefMngRequestCreateDesc", {Text("loose")});
    EXPECT_EQ(manager->GetState(3), ERS_UNDEF);
}

TEST_F(PropEntRefMng, SetIsRefusedOnAConstRecordAndKeepsTheOldEntityAlive)
{
    propENT_REF_MNG* manager = StartOwner();
    ASSERT_NE(manager, nullptr);
    // Started outside the manager, so no record holds it until the script sets it.
    entENTITY* other = StartEntity("t_lamp", "other");
    entENTITY* first = manager->GetEntity(0);
    entENTITY* second = manager->GetEntity(1);
    ASSERT_NE(other, nullptr);
    gRefEvents.clear();
    // "first" is const (and synchronised: an entity without identity is
    // refused too).
    Call("EntRefMngSet", {Text("first"), Object(other)});
    EXPECT_EQ(manager->GetEntity(0), first);
    Call("EntRefMngSet", {Text("second"), Object(other)});
    EXPECT_EQ(manager->GetEntity(1), other);
    EXPECT_EQ(manager->GetState(1), ERS_SET);
    // Replacing a held entity raises two events, the clear of the old one before the set of the
    // new one. The refused call on "first" raised none.
    EXPECT_EQ(gRefEvents, (std::vector<std::string>{"cleared second", "set second other"}));
    Frame();
    // "second" carries the terminate-on-detach flag, yet being replaced through EntRefMngSet does
    // not end its old entity, not even after a frame has passed.
    EXPECT_FALSE(second->GetFlags() & iaFLAG_TERM_QUEUED);
    // The script reads the record back.
    dsDATA argument = Text("second");
    dsDATA result;
    ASSERT_EQ(m_owner->GetSslObj().CallFuncByName(dsSTRID("EntRefMngGet"), &argument, 1, &result).code, 0);
    EXPECT_EQ(dsDataToSslRef(result), other->GetSslObj());
    // The result variable still holds the entity from the call above, so a null reference here
    // shows that an unknown name writes null instead of leaving the result untouched.
    argument = Text("nothing");
    ASSERT_EQ(m_owner->GetSslObj().CallFuncByName(dsSTRID("EntRefMngGet"), &argument, 1, &result).code, 0);
    EXPECT_TRUE(dsDataToSslRef(result).IsNull());
}

TEST_F(PropEntRefMng, TermEndsTheEntityOfANonConstRecordOnlyAndTermAllEndsEverything)
{
    propENT_REF_MNG* manager = StartOwner();
    ASSERT_NE(manager, nullptr);
    // "loose" is not created on init, so it has to be requested before there is anything to
    // terminate. Its FOLLOW mode is what sets the follow link checked below.
    Call("EntRefMngRequestCreate", {Text("loose")});
    entENTITY* first = manager->GetEntity(0);
    entENTITY* second = manager->GetEntity(1);
    entENTITY* loose = manager->GetEntity(3);
    ASSERT_NE(loose, nullptr);
    EXPECT_TRUE(loose->GetFollowLink().IsSet());
    gRefEvents.clear();
    Call("EntRefMngTerm", {Text("first")});
    // "first" is const, so a single EntRefMngTerm leaves it alone. EntRefMngTermAll further down
    // does end it.
    EXPECT_EQ(manager->GetEntity(0), first);
    // isTermOnDetach off: terminated all the same.
    Call("EntRefMngTerm", {Text("loose")});
    EXPECT_EQ(manager->GetState(3), ERS_UNDEF);
    EXPECT_TRUE(loose->GetFlags() & iaFLAG_TERM_QUEUED);
    EXPECT_EQ(gRefEvents, (std::vector<std::string>{"cleared loose"}));
    Call("EntRefMngTermAll", {});
    // No frame has run since, so the terminations are only queued and both pointers can still be
    // read.
    EXPECT_TRUE(first->GetFlags() & iaFLAG_TERM_QUEUED);
    EXPECT_TRUE(second->GetFlags() & iaFLAG_TERM_QUEUED);
    // The records themselves are gone, not just their entities. The two calls that follow meet an
    // unknown name, and the event count stays at the one "cleared loose" because EntRefMngTermAll
    // raises no cleared events.
    EXPECT_EQ(manager->GetRecordCount(), 0);
    Call("EntRefMngRequestCreate", {Text("second")});
    Call("EntRefMngTerm", {Text("second")});
    EXPECT_EQ(gRefEvents.size(), 1u);
}

TEST_F(PropEntRefMng, AnEntityThatWentLeavesItsRecordLost)
{
    propENT_REF_MNG* manager = StartOwner();
    ASSERT_NE(manager, nullptr);
    // The entity is ended directly, behind the manager's back. The record becomes ERS_LOST,
    // whereas EntRefMngTerm leaves ERS_UNDEF.
    manager->GetEntity(1)->Terminate(0.0f);
    Frame();
    EXPECT_EQ(manager->GetState(1), ERS_LOST);
    EXPECT_EQ(manager->GetEntity(1), nullptr);
    EXPECT_EQ(manager->GetRecord(1)->netId, -1);
}

TEST_F(PropEntRefMng, GeneratedNamesCountCreationsAndSnapLandsOnTheOwnersRoot)
{
    propENT_REF_MNG* manager = StartOwner();
    ASSERT_NE(manager, nullptr);
    entENTITY* second = manager->GetEntity(1);
    m3dMATR at;
    second->GetInstance()->GetMatrix(at);
    // "SNAP" with no node: placed at the owner's root.
    EXPECT_NEAR(at.m[3][0], 7.0f, 1e-4f);
    // Terminating resets the state but not the creation count, so the next name ends in 1 instead
    // of 0. The first entity is merely queued for termination at this point, and the count keeps
    // the two names apart.
    Call("EntRefMngTerm", {Text("second")});
    Call("EntRefMngRequestCreate", {Text("second")});
    ASSERT_NE(manager->GetEntity(1), nullptr);
    EXPECT_STREQ(manager->GetEntity(1)->GetName().CStr(), "ref_-1_-1_second_1");
}

// A managed creation runs on every machine; a record that is not
// synchronised holds the entity only on the machine that asked for it.
TEST_F(PropEntRefMng, AManagedCreationIsHeldByTheAskingMachineAlone)
{
    propENT_REF_MNG* manager = StartOwner();
    ASSERT_NE(manager, nullptr);
    // Feeds the manager a request as it would arrive in serialised form. The client in the record
    // and the sending client are the same number, so the two cases differ only in who asked.
    auto receive = [&](int32_t client) {
        MP_DATA_ENT_REF_MNG_REC_BASE record;
        record.client = client;
        record.idxEntRec = 3;   // "loose": not synchronised
        ds::BIT_STREAM stream(64);
        record.Write(stream);
        return propEntRefMngReceive(*manager, propENT_REF_NM_REQUEST_CREATE, client, stream.GetData(),
                                    stream.GetByteSize());
    };
    gRefEvents.clear();
    // Another machine asked: the entity is made here too, the record stays
    // empty.
    EXPECT_TRUE(receive(5));
    EXPECT_EQ(manager->GetState(3), ERS_UNDEF);
    // The creation counts even though the record does not hold the entity. That is why the next
    // one, asked for by this machine, is named "ref_-1_-1_loose_1" and not "..._0".
    EXPECT_EQ(manager->GetRecord(3)->creationCount, 1);
    EXPECT_TRUE(gRefEvents.empty());
    // This machine asked (its client index, -1 alone): the record holds it.
    EXPECT_TRUE(receive(-1));
    EXPECT_EQ(manager->GetState(3), ERS_CREATED);
    EXPECT_EQ(gRefEvents, (std::vector<std::string>{"created loose ref_-1_-1_loose_1"}));
}

// A network-managed class asked for by an owner that is not managed: the
// session's creation event makes it (here, on the session's only
// machine, at once) and the record takes it when it comes back; a class
// that cannot be made ends the record lost with "OnEntRefMngFailed".
TEST_F(PropEntRefMng, AManagedClassForAnUnmanagedOwnerArrivesThroughTheSessionsCreation)
{
    ASSERT_TRUE(propRegisterSyncable());
    Derive("t_managed", "entity",
           "nameTpl = \"box_tpl\"\nproperties {\n id { type = \"prop_syncable_entity\"\n MPIsManaged = true }\n}\n");
    // Managed like t_managed but with a template that does not exist, so its creation goes the
    // same way and fails at the end.
    Derive(
        "t_managed_void", "entity",
        "nameTpl = \"no_such_tpl\"\nproperties {\n id { type = \"prop_syncable_entity\"\n MPIsManaged = true }\n}\n");
    // The owner has an identity but not MPIsManaged, which makes it the unmanaged side. Record 0,
    // "managed", is made by the first update; record 1, "void", waits for the call below.
    Derive("t_mp_owner", "entity",
           std::string("nameTpl = \"box_tpl\"\nproperties {\n id { type = \"prop_syncable_entity\"\n"
                       " synchronizeCreation = true\n }\n refs {\n type = \"prop_ent_ref_mng\"\n listEntities {\n"
                       "  managed {\n   paramsRec {\n    isCreateOnInit = true\n    isSyncRec = false\n   }\n"
                       "   paramsCreation {\n    nameClass = \"t_managed\"\n    nameEnt = \"managed_lamp\"\n   }\n  }\n"
                       "  void {\n   paramsRec {\n    isConst = false\n    isSyncRec = false\n   }\n"
                       "   paramsCreation {\n    nameClass = \"t_managed_void\"\n   }\n  }\n"
                       " }\n }\n}\n") +
               kRefOwnerScript);
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    // The hooks are in place before the entity map starts, and the check after Begin stops the
    // test if there is no session script to carry the creation.
    mpSYNC_SCRIPT::InstallSessionHooks();
    world.Start(0, 0, 0x1);
    world.Begin();
    ASSERT_NE(world.GetSessionSyncScript(), nullptr);
    // Ends the session when the test body is left, also through a failed ASSERT further down. The
    // map is a singleton: without the reset of both client ids to -1 and of the hooks, later tests
    // would not run as a machine on its own, and names such as "ref_-1_-1_second_0" would differ.
    struct WORLD_END {
        ~WORLD_END()
        {
            mpENTITY_MAP::Get().Stop();
            mpENTITY_MAP::Get().Reset();
            mpENTITY_MAP::Get().SetLocalClientId(-1);
            mpENTITY_MAP::Get().SetHostClientId(-1);
            mpENTITY_MAP::SetSessionScriptHooks(mpSESSION_SCRIPT_HOOKS());
        }
    } end;

    propENT_REF_MNG* manager = StartOwner("t_mp_owner");
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsHost());
    EXPECT_FALSE(manager->IsManaged());
    EXPECT_EQ(manager->GetState(0), ERS_CREATED);
    entENTITY* lamp = manager->GetEntity(0);
    ASSERT_NE(lamp, nullptr);
    EXPECT_STREQ(lamp->GetName().CStr(), "managed_lamp");
    // Index -1 and a pending count of 0 mean that no creation is outstanding: the request went out
    // and came back within the single update in StartOwner.
    EXPECT_EQ(manager->GetRecord(0)->creationIndex, -1);
    EXPECT_EQ(world.GetSessionSyncScript()->GetPendingCount(), 0);

    Call("EntRefMngRequestCreate", {Text("void")});
    EXPECT_EQ(manager->GetState(1), ERS_LOST);
    EXPECT_EQ(manager->GetRecord(1)->creationIndex, -1);
    // The managed creation also finishes before the start event, just as a local one does. The
    // failure is the only line the later request adds.
    EXPECT_EQ(gRefEvents, (std::vector<std::string>{"created managed managed_lamp", "started true", "failed void"}));
}

TEST_F(PropEntRefMng, ClassesAreSortedByTheirSyncableEntity)
{
    Derive("t_managed", "entity", "properties {\n id { type = \"prop_syncable_entity\"\n MPIsManaged = true }\n}\n");
    Derive("t_synced", "entity",
           "properties {\n id { type = \"prop_syncable_entity\"\n synchronizeCreation = true }\n}\n");
    Derive("t_identity", "entity", "properties {\n id { type = \"prop_syncable_entity\" }\n}\n");
    struct CASE {
        const char* cls;
        propENT_REF_CREATE_KIND kind;
    };
    // MPIsManaged and synchronizeCreation each select their own kind. An identity with neither
    // counts as local, the same as t_lamp, which has no identity. An empty or unknown class gives
    // CREATE_NONE, and "T_SYNCED" still finds t_synced.
    const CASE cases[] = {
        {"", CREATE_NONE},           {"no_such_class", CREATE_NONE}, {"t_managed", CREATE_MANAGED},
        {"T_SYNCED", CREATE_SYNCED}, {"t_identity", CREATE_LOCAL},   {"t_lamp", CREATE_LOCAL},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(propClassifyEntRefClass(c.cls), c.kind) << c.cls;
}

TEST_F(PropEntRefMng, WireNamesArePlainAndShort)
{
    EXPECT_TRUE(propEntRefNameIsPlain("demo_lamp"));
    EXPECT_TRUE(propEntRefNameIsPlain(""));
    // Path separators of both styles and a drive-like colon are refused, while an empty name
    // passes.
    for (const char* bad : {"../lamp", "a/b", "a\\b", "c:lamp"})
        EXPECT_FALSE(propEntRefNameIsPlain(bad)) << bad;
    // One character above the limit, made of a letter that is otherwise accepted, so only the
    // length can be the reason for the refusal.
    EXPECT_FALSE(propEntRefNameIsPlain(std::string(propENT_REF_NAME_MAX + 1, 'x').c_str()));
}

}   // namespace
