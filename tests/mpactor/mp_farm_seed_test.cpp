// Farm seeds under the entity farm: level objects the farm takes or leaves,
// on-demand creation by name, versus and co-operative games, saved state
// and its script events across farming out and creating again, and the
// record of "MP_FARM_CREATE" with its message between a host and a client.
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_farm.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/level/gs_class_handler_registry.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_farm_seed.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Counts the farm events the entity's script object receives.
const char kFarmScript[] = "#ssl_begin\n"
                           "var saves : int\n"
                           "var restores : int\n"
                           "var restoreStates : int\n"
                           "override event OnFarmSaveState\n  saves := saves + 1\nend\n"
                           "override event OnFarmRestore\n  restores := restores + 1\nend\n"
                           "override event OnFarmRestoreState\n  restoreStates := restoreStates + 1\nend\n"
                           "#ssl_end\n";

// Each test gets the shared farm, one camera as the only viewer and three classes. "crate" has a
// template and the counting script but no farm parameters; "far_crate" and "drone" derive from it,
// so they carry the same script counters. "drone" also has the syncable property that the game
// mode tests turn on.
class FarmSeed : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The event manager is one per process and may already exist. m_ownEvents records who made
        // it, so that TearDown destroys it only when this fixture did.
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(entFarmRegister());
        ASSERT_TRUE(mpFarmSeedRegister());
        m_farm = entFarmGet();
        ASSERT_NE(m_farm, nullptr);
        Template("crate_tpl");
        Derive("crate", "entity", std::string("nameTpl = \"crate_tpl\"\n") + kFarmScript);
        Derive("far_crate", "crate", "farm {\n radCreate = 10\n radDestroy = 20\n}\n");
        Derive("drone", "crate",
               "farm {\n radCreate = 10\n}\nproperties {\n sync {\n  type = \"prop_syncable_entity\"\n }\n}\n");
        // Cameras are global too. Clearing first leaves exactly one, at index 0, which is the one
        // PlaceCamera moves.
        gsClearCameras();
        gsAddCamera();
        SetMode(false, false);
    }
    void TearDown() override
    {
        // The mode variables live in the event manager, so they are reset while it still exists.
        // Without the reset a versus setting would leak into the next test whenever the manager
        // outlives the fixture.
        SetMode(false, false);
        gsClearCameras();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
        entFarmSetSeeds(nullptr);
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }

    // Registers an empty scene template under the name that a class gives in "nameTpl"; the farm
    // could not build a "crate" entity from its class without it.
    void Template(const char* name)
    {
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName(name);
        lvlTEMPLATE_LIBRARY::Get().Add(name, "", psSECTION(), object);
    }

    // A versus game is mp without coop, a co-operative game is both, and a single-player game is
    // neither.
    static void SetMode(bool mp, bool coop)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsMP", false), dsDATA(mp));
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsCoop", false), dsDATA(coop));
    }

    // Moves the viewer along x only. With objects at y = z = 0 the distance is just the difference
    // in x: an object at 0 and a camera at 25 are 25 apart. Without a camera the call does
    // nothing.
    static void PlaceCamera(float x)
    {
        if (m3dCAMERA* camera = gsGetCamera(0))
            camera->SetPosition(x, 0.0f, 0.0f);
    }

    // Offers the loader's object to the farm.
    bool Admit(const char* cls, const char* name, const std::string& section = "", float x = 0.0f)
    {
        // object.params points at this member, not at a copy made here, so it is reset on each
        // call to keep the previous object's name and position out of the next one.
        m_params = entINST_PARAMS();
        m_params.name = dsSTRING(name);
        // Row 3 of the matrix holds the translation; only x is set, to match PlaceCamera.
        m_params.matrix.m[3][0] = x;
        entFARM_LEVEL_OBJECT object;
        object.className = dsSTRING(cls);
        object.params = &m_params;
        // With no section text the object brings no farm keys of its own, and the class's "farm"
        // section alone decides.
        if (!section.empty())
            object.section = Section(section);
        // True means that the farm has taken the object over and keeps an entry for it; false
        // leaves it to the loader.
        return entFarmAdmitLevelObject(object, nullptr);
    }

    // Null covers both a name that is not in the scene and an instance without an entity.
    entENTITY* Find(const char* name)
    {
        objINSTANCE* instance = m_scene->FindInstance(name);
        return instance ? instance->GetEntity() : nullptr;
    }

    entINST_PARAMS m_params;
    entFARM* m_farm = nullptr;
    bool m_ownEvents = false;
};

TEST_F(FarmSeed, TheFarmTakesObjectsWithFarmParametersAndLeavesTheRest)
{
    // "taken" is the expected answer of Admit; "onDemand" tells which of the farm's two lists must
    // grow and matters only when the object is taken.
    struct CASE {
        const char* what;
        const char* cls;
        const char* section;
        bool taken;
        bool onDemand;
    };
    const CASE cases[] = {
        {"\"isFarm\" waits for its name", "crate", "farm {\n isFarm = true\n}\n", true, true},
        {"no radius and no \"isFarmPVS\"", "crate", "", false, false},
        {"a farm section without keys", "crate", "farm {\n}\n", false, false},
        {"the class's radius", "far_crate", "", true, false},
        {"the object's radius", "crate", "farm {\n radCreate = 5\n}\n", true, false},
        {"\"isFarmPVS\" alone", "crate", "farm {\n isFarmPVS = true\n}\n", true, false},
        {"\"isNoFarm\" wins", "far_crate", "farm {\n isNoFarm = true\n}\n", false, false},
        {"an unknown class", "no_such_class", "farm {\n isFarm = true\n}\n", false, false},
        {"no class", "", "farm {\n isFarm = true\n}\n", false, false},
    };
    // Numbers the objects so that each case offers a name of its own and no entry can be mistaken
    // for an earlier one.
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The farm keeps its entries from case to case, so the sizes are read anew and only the
        // growth is compared. The first case adds one on-demand entry and no automatic one, the
        // fourth does the reverse, and a refused object adds to neither list.
        const size_t automatic = m_farm->GetAutoEntries().size();
        const size_t onDemand = m_farm->GetOnDemandEntries().size();
        const int32_t instances = m_scene->GetInstanceCount();
        const std::string name = "object_" + std::to_string(n++);
        EXPECT_EQ(Admit(c.cls, name.c_str(), c.section), c.taken);
        EXPECT_EQ(m_farm->GetOnDemandEntries().size(), onDemand + (c.taken && c.onDemand ? 1 : 0));
        EXPECT_EQ(m_farm->GetAutoEntries().size(), automatic + (c.taken && !c.onDemand ? 1 : 0));
        // Nothing is created at admission.
        EXPECT_EQ(m_scene->GetInstanceCount(), instances);
    }
}

// A class that a system claims through the class handler registry is left
// to its handler, whatever farm parameters its class or object gives; the
// same class without a handler is farmed.
TEST_F(FarmSeed, TheFarmLeavesAClassWithAHandlerToItsHandler)
{
    // The registry is given the address of this local. It is declared before the scope object
    // below, so it is destroyed after it.
    struct KEEPING_HANDLER final : gsCLASS_HANDLER {
        bool TakeInstance(objINSTANCE*) override { return true; }
    } handler;
    // Starts from an empty handler table, so that "far_crate" is the only class claimed here.
    const gsCLASS_HANDLER_REGISTRY::SCOPED_EMPTY table;
    ASSERT_TRUE(gsCLASS_HANDLER_REGISTRY::Add("far_crate", &handler));
    EXPECT_FALSE(Admit("far_crate", "claimed_1"));
    // "isFarm" on the object does not override the handler either: the claim is checked for
    // on-demand objects as well as for those with a radius.
    EXPECT_FALSE(Admit("far_crate", "claimed_2", "farm {\n isFarm = true\n}\n"));
    EXPECT_TRUE(m_farm->GetAutoEntries().empty());
    EXPECT_TRUE(m_farm->GetOnDemandEntries().empty());
    EXPECT_TRUE(Admit("crate", "unclaimed", "farm {\n radCreate = 5\n}\n")) << "another class is farmed";
    {
        // A nested empty table hides the handler for this block only, which shows that the
        // handler, and not the class's parameters, caused the refusals above.
        const gsCLASS_HANDLER_REGISTRY::SCOPED_EMPTY none;
        EXPECT_TRUE(Admit("far_crate", "farmed"));
    }
    // The two entries are "unclaimed" and "farmed"; the claimed objects left nothing behind.
    EXPECT_EQ(m_farm->GetAutoEntries().size(), 2u);
}

// Both calls create from an on-demand entry by name. CreateAlways keeps the entry for the next
// time, while Create uses it up.
TEST_F(FarmSeed, CreateAlwaysCreatesEachTimeTheEntityIsGoneAndCreateOnlyOnce)
{
    ASSERT_TRUE(Admit("crate", "loot", "farm {\n isFarm = true\n}\n"));
    ASSERT_TRUE(Admit("crate", "prize", "farm {\n isFarm = true\n}\n"));
    EXPECT_EQ(Find("loot"), nullptr);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The result matches the entry's place in the on-demand list: "loot" was admitted first
        // and gives 0, "prize" second and gives 1 below. A negative result means that nothing was
        // created.
        EXPECT_EQ(m_farm->CreateAlways("loot"), 0);
        entENTITY* loot = Find("loot");
        ASSERT_NE(loot, nullptr);
        // An entity made on demand is not marked as registered with the farm, unlike one that
        // Update creates by distance.
        EXPECT_FALSE(loot->GetEntityFlags() & entFLAG_FARM_REGISTERED);
        // While it lives, nothing more.
        EXPECT_LT(m_farm->CreateAlways("loot"), 0);
        // Termination takes effect as frames run, so the name is looked up again only after two of
        // them. The second round then proves that the kept entry works again.
        loot->Terminate(0.0f);
        RunFrame();
        RunFrame();
        EXPECT_EQ(Find("loot"), nullptr);
    }
    EXPECT_EQ(m_farm->GetOnDemandEntries().size(), 2u);

    EXPECT_EQ(m_farm->Create("prize"), 1);
    ASSERT_NE(Find("prize"), nullptr);
    // Create removed the entry of "prize", so the list shrinks from 2 to 1.
    EXPECT_EQ(m_farm->GetOnDemandEntries().size(), 1u);
    Find("prize")->Terminate(0.0f);
    RunFrame();
    RunFrame();
    // The entity is gone by now, so this failure comes from the missing entry and not from a
    // living entity as with "loot" above.
    EXPECT_LT(m_farm->Create("prize"), 0);
    EXPECT_EQ(Find("prize"), nullptr);
}

TEST_F(FarmSeed, AVersusGameNeverFarmsASyncableClassAndACooperativeGameDoes)
{
    struct CASE {
        bool mp;
        bool coop;
        bool taken;
    };
    // Each row gives mp, coop and whether "drone" is taken. Its radius alone would make it a farm
    // object, so the single refusal, in the versus row, comes from its syncable property.
    const CASE cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(n);
        SetMode(c.mp, c.coop);
        const std::string name = "drone_" + std::to_string(n++);
        EXPECT_EQ(Admit("drone", name.c_str()), c.taken);
        // A class without a syncable property is farmed in any game.
        EXPECT_TRUE(Admit("far_crate", ("crate_" + name).c_str()));
    }
}

TEST_F(FarmSeed, FarmingOutSavesTheStateAndCreatingAgainRestoresIt)
{
    // The object stands at x = 0 with radCreate 10 and radDestroy 20, so the camera's x is the
    // distance in all the steps below.
    ASSERT_TRUE(Admit("far_crate", "barrel", "", 0.0f));
    auto* seed = dynamic_cast<FARM_SEED*>(m_farm->GetAutoEntries().at(0));
    ASSERT_NE(seed, nullptr);
    // A seed starts in the farmed-out state: admission keeps the data, and an entity comes only
    // with an Update that finds a viewer in range.
    EXPECT_TRUE(seed->IsFarmedOut());

    // A viewer at the object: created; never saved, so "OnFarmRestore()".
    PlaceCamera(0.0f);
    m_farm->Update();
    entENTITY* barrel = Find("barrel");
    ASSERT_NE(barrel, nullptr);
    EXPECT_TRUE(seed->HasLiveEntity());
    EXPECT_TRUE(barrel->GetEntityFlags() & entFLAG_FARM_REGISTERED);
    // The counters belong to the entity's own script object, so they count the events of one life
    // only and start from 0 after each creation.
    EXPECT_EQ(IntVar(*barrel, "restores"), 1);
    EXPECT_EQ(IntVar(*barrel, "restoreStates"), 0);
    // A counter belongs to the entity and not to its script, so it shows whether entity state
    // survives even when the script saves nothing.
    barrel->SetCounter("ammo", 7);

    // The viewer leaves beyond radDestroy: saved, "OnFarmSaveState", gone.
    PlaceCamera(25.0f);
    m_farm->Update();
    // The old pointer may still be read here because the entity leaves only as frames run. After
    // the two RunFrame calls below it must be looked up again.
    EXPECT_EQ(IntVar(*barrel, "saves"), 1);
    EXPECT_TRUE(seed->IsFarmedOut());
    EXPECT_GT(seed->GetSavedSize(), 0);
    RunFrame();
    RunFrame();
    EXPECT_EQ(Find("barrel"), nullptr);

    // Back within radCreate: the kept counter returns; the script kept
    // nothing, so "OnFarmRestore()" again.
    PlaceCamera(10.0f);   // exactly at the radius counts as inside
    m_farm->Update();
    barrel = Find("barrel");
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(barrel->GetCounter("ammo"), 7);
    // Still 1 and not 2, because this is a new entity with a new script object.
    EXPECT_EQ(IntVar(*barrel, "restores"), 1);
    EXPECT_EQ(IntVar(*barrel, "restoreStates"), 0);

    // Out again, the script's list gets an entry: "OnFarmRestoreState".
    PlaceCamera(30.0f);
    m_farm->Update();
    // Read after the farm has saved the entity, since this is the list that the next creation
    // looks at.
    dsDATA state = seed->GetScriptState();
    ASSERT_EQ(state.GetType(), &dsGetRefParamListType());
    // The value holds a reference to the list, so the entry added here reaches the seed itself.
    // One entry is enough to turn the next creation from "OnFarmRestore" to "OnFarmRestoreState".
    static_cast<dsVECTOR_PARAM_LIST::REF*>(state.GetData())->Get()->AddInt(dsSTRID("opened"), 1);
    RunFrame();
    RunFrame();
    PlaceCamera(0.0f);
    m_farm->Update();
    barrel = Find("barrel");
    ASSERT_NE(barrel, nullptr);
    // A creation raises one of the two events, never both: the list is no longer empty, so the
    // plain restore count stays 0.
    EXPECT_EQ(IntVar(*barrel, "restores"), 0);
    EXPECT_EQ(IntVar(*barrel, "restoreStates"), 1);
}

// What HideObj hid comes back hidden when the farm creates the entity
// again from its saved state.
TEST_F(FarmSeed, AHiddenDoorStaysHiddenAcrossFarmingOutAndCreatingAgain)
{
    // Builds a template with two named parts, so that one can be hidden while the other shows that
    // nothing else was touched.
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("shed");
    for (const char* name : {"door", "roof"}) {
        m3dOBJECT* part = m3dOBJECT::Create();
        part->SetName(name);
        root->AddChild(part);
    }
    objTEMPLATE* tpl = m_scene->AllocTemplate();
    tpl->SetName("shed_tpl");
    tpl->AdoptRoot(root);
    lvlTEMPLATE_LIBRARY::Get().Add("shed_tpl", "", psSECTION(), tpl);
    Derive("shed", "entity", "nameTpl = \"shed_tpl\"\nfarm {\n radCreate = 10\n radDestroy = 20\n}\n");
    ASSERT_TRUE(Admit("shed", "tool_shed"));
    // Hidden means that both bits of the mask are set in hideFlags, hence the comparison with the
    // whole mask, and that the state bit is set as well. A part that is not found counts as not
    // hidden.
    const auto hidden = [](entENTITY* entity, const char* name) {
        const m3dOBJECT* object = m3dOBJECT::FindByName(entity->GetInstance()->GetRootObject(), name);
        return object && (object->hideFlags & 0x140000u) == 0x140000u && (object->stateFlags & 0x100u);
    };

    PlaceCamera(0.0f);
    m_farm->Update();
    entENTITY* shed = Find("tool_shed");
    ASSERT_NE(shed, nullptr);
    shed->HideObj("door");
    ASSERT_TRUE(hidden(shed, "door"));

    PlaceCamera(25.0f);   // out: saved and gone
    m_farm->Update();
    RunFrame();
    RunFrame();
    // The old instance must be gone first; otherwise the lookup below could find the same entity
    // with its door still hidden.
    ASSERT_EQ(Find("tool_shed"), nullptr);

    PlaceCamera(0.0f);   // back: made anew from the template, the state applied
    m_farm->Update();
    shed = Find("tool_shed");
    ASSERT_NE(shed, nullptr);
    EXPECT_TRUE(hidden(shed, "door"));
    EXPECT_FALSE(hidden(shed, "roof"));
}

TEST_F(FarmSeed, ARadiusReadsWithItsMarginAndViewersDecideTheRanges)
{
    FARM_PARAMS params;
    FARM_PARAMS::Read(Section("radCreate = 30\nradDestroy = 20\n"), params);
    EXPECT_FLOAT_EQ(params.radCreate, 30.0f);
    // A destroy radius inside the create radius is raised beyond it: 20 against 30 reads as 40.
    // Left at 20, a viewer at distance 25 would be in create range and out of destroy range at
    // once, and the object would come and go.
    EXPECT_FLOAT_EQ(params.radDestroy, 40.0f);
    // The section names no visibility key, yet FARM_PVS is set along with the distance flag.
    EXPECT_EQ(params.flags, FARM_DISTANCE | FARM_PVS | FARM_FROM_SECTION);

    // This seed is never added to the farm, so its range checks are asked directly and no Update
    // acts on them.
    FARM_SEED seed(params, -1);
    entINST_PARAMS at;
    at.matrix.m[3][0] = 100.0f;
    EXPECT_TRUE(seed.FromCreateData("crate", "", at));
    EXPECT_FALSE(seed.FromCreateData("no_such_class", "", at));
    EXPECT_TRUE(seed.IsFarmedOut());
    gsClearCameras();
    EXPECT_FALSE(seed.IsInCreateRange());      // no viewers
    EXPECT_TRUE(seed.IsOutOfDestroyRange());   // and so out of range
    gsAddCamera();
    // The object is at x = 100 with radCreate 30, so 130 lies exactly on the edge and counts as
    // inside, while 130.5 is 30.5 away and outside.
    PlaceCamera(130.0f);
    EXPECT_TRUE(seed.IsInCreateRange());
    PlaceCamera(130.5f);
    EXPECT_FALSE(seed.IsInCreateRange());
    EXPECT_TRUE(seed.IsVisible());   // no visibility domains: visible
}

TEST_F(FarmSeed, TheCreateRecordTravelsAndItsMessageCreatesByName)
{
    // The empty name is a valid record as well and must come back as an empty string, not as a
    // read failure.
    for (const char* text : {"", "loot", "a name with spaces"}) {
        SCOPED_TRACE(text);
        MP_FARM_CREATE_REC sent;
        sent.str = dsSTRING(text);
        ds::BIT_STREAM stream(256);
        sent.Write(stream);
        // The reader works on the writer's bytes, with the size rounded up to whole bytes as it
        // would arrive in a message.
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        MP_FARM_CREATE_REC got;
        ASSERT_TRUE(got.Read(reader));
        EXPECT_STREQ(got.str.CStr(), text);

        // The same through the value type.
        dsDATA value;
        // Reset gives the value a record of its own, which GetData reaches; the type then writes
        // and reads it through the value's word without the caller naming the record's class.
        value.Reset(&mpGetFarmCreateRecType());
        static_cast<MP_FARM_CREATE_REC*>(value.GetData())->str = dsSTRING(text);
        ds::BIT_STREAM typed(256);
        mpGetFarmCreateRecType().WriteBits(value.Word(), &typed, nullptr);
        ds::BIT_STREAM typedReader(typed.GetData(), typed.GetByteSize());
        dsDATA back;
        back.Reset(&mpGetFarmCreateRecType());
        mpGetFarmCreateRecType().ReadBits(&typedReader, back.Word(), nullptr);
        EXPECT_STREQ(static_cast<MP_FARM_CREATE_REC*>(back.GetData())->str.CStr(), text);
    }
    EXPECT_STREQ(mpGetFarmCreateRecType().GetTypeName(), "__MP_DATA_WRAPPER__");

    // A cut record reads as a failure.
    MP_FARM_CREATE_REC sent;
    sent.str = dsSTRING("loot");
    ds::BIT_STREAM stream(256);
    sent.Write(stream);
    // Three bytes end inside the record of a four-letter name, so Read has to report the missing
    // bits.
    ds::BIT_STREAM cut(stream.GetData(), 3);
    MP_FARM_CREATE_REC got;
    EXPECT_FALSE(got.Read(cut));

    // The message: a name without an on-demand entry changes nothing.
    ASSERT_TRUE(Admit("crate", "loot", "farm {\n isFarm = true\n}\n"));
    MP_FARM_CREATE_REC nobody;
    nobody.str = dsSTRING("nobody");
    // Calls the receiving side directly, without machines or a session.
    mpFarmOnCreateMessage(nobody);
    EXPECT_EQ(m_farm->GetOnDemandEntries().size(), 1u);
    mpFarmOnCreateMessage(sent);
    EXPECT_NE(Find("loot"), nullptr);
    // The message uses the entry up, as Create does and CreateAlways does not.
    EXPECT_TRUE(m_farm->GetOnDemandEntries().empty());
}

TEST_F(FarmSeed, TheHostsFarmCreateMessageCreatesTheObjectOnTheClientWhenItArrives)
{
    // Both machines run in this process over one scene and one farm, so the object that the client
    // creates is found through the same m_scene.
    ASSERT_TRUE(Admit("crate", "loot", "farm {\n isFarm = true\n}\n"));
    mpMACHINE host;
    mpMACHINE client;
    mpLOOPBACK_SESSION session;
    ASSERT_TRUE(session.Join(host, 0, true));
    ASSERT_TRUE(session.Join(client, 1, false));

    // Both machines know the message under one name and one global id.
    const int32_t hostIndex = host.GetDispatcher().FindIndexByName("FARM_SYNC:MP_FARM_CREATE");
    const int32_t clientIndex = client.GetDispatcher().FindIndexByName("FARM_SYNC:MP_FARM_CREATE");
    ASSERT_GE(hostIndex, 0);
    ASSERT_GE(clientIndex, 0);
    EXPECT_EQ(host.GetDispatcher().GetEntry(hostIndex)->globalId,
              client.GetDispatcher().GetEntry(clientIndex)->globalId);
    EXPECT_EQ(host.GetDispatcher().GetEntry(hostIndex)->flags, 2u);

    {
        // The send functions take no machine; they work for the current one, which this scope
        // makes the host.
        mpMACHINE_SCOPE scope(host);
        // A name without an on-demand entry, then a cut record: nothing.
        mpFarmSendCreate(mpClientBit(1), "nobody");
        const uint8_t cut[] = {0xff};
        // Sends raw bytes past the record's own writer, since that writer could not produce a cut
        // record.
        mpSendInterfaceRecord(mpClientBit(1), mpTARGET{mpFarmSyncInterface().GetId(), nullptr}, mpMP_FARM_CREATE, cut,
                              sizeof(cut));
        mpFarmSendCreate(mpClientBit(1), "loot");
    }
    // Nothing happens before the messages arrive.
    EXPECT_EQ(Find("loot"), nullptr);
    // All three messages are delivered, the useless ones included. The session drops none of them:
    // the unknown name and the cut record come to nothing on the receiving side, and neither keeps
    // "loot" from being created.
    EXPECT_EQ(session.Pump(), 3);
    EXPECT_EQ(session.GetDropCount(), 0);
    EXPECT_NE(Find("loot"), nullptr);
    EXPECT_TRUE(m_farm->GetOnDemandEntries().empty());
    session.Leave(client);
    session.Leave(host);
}

}   // namespace
