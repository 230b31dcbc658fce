// The body state machine's property classes, their class masks and
// description flags, the body's state record and its change for the
// collision parts.
#include "engine/body/bsm_prop.h"

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/brand.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/prop_find.h"
#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/cover/ho_interaction.h"
#include "engine/ds/ds_ref.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_names.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/os/os_log_output.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/anim/anm_skeleton_fixture.h"
#include "tests/body/bsm_layer_test_support.h"

namespace {

// A fragment to paste inside a "body_fsm" property block: it closes its own braces but not the
// property's, so the text around it must add those. Its single state comes from the "common"
// factory, which SetUp makes sure is in the library.
const char kBodyMachine[] = "descFsm { nameStateFactory = \"common\"\n states { UNDEF { type = \"base\" } } }\n";

class BsmProp : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        // The library is shared by the whole process, while this runs before each test. The
        // factory is therefore added only when it is absent, which covers both the first test and
        // those that follow a clearing.
        fsmRegisterFsmTypes();
        bsmRegisterCommands();
        // An earlier test's tear-down emptied the library.
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
    }
    void TearDown() override
    {
        // The base tear-down runs while the library and the event maps still exist, so whatever it
        // takes down can still reach them. Clearing them first would reverse that.
        EntityTest::TearDown();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }
    template <class DESC>
    static DESC* Prototype(const char* name)
    {
        // The prototype is read only after the description tree has been parsed. Null means either
        // that no class has this name or that its prototype is not a DESC, so a non-null result
        // checks the registration and the description type together.
        BRAND_ENTRY* entry = propGetBrand()->FindDesc(name);
        if (!entry)
            return nullptr;
        propGetBrand()->ParseDescTree(entry);
        return dynamic_cast<DESC*>(entry->prototype.Get());
    }
    // The first property of the class's started entity whose mask includes `mask`.
    propBASE* StartAndFind(const char* cls, const char* name, const dsCLASS_MASK& mask)
    {
        // Null covers two outcomes: the entity did not start, or none of its properties has a mask
        // that includes the wanted one.
        entENTITY* entity = StartEntity(cls, name);
        if (!entity)
            return nullptr;
        return propFindByMask(entity->GetContainer(), mask);
    }
};

// Includes goes one way, as a derived class's mask includes its parent's. Asking in both
// directions makes it equality: the server mask includes the sync mask but not the reverse, so the
// two are not the same.
bool SameMask(const dsCLASS_MASK& a, const dsCLASS_MASK& b) { return a.Includes(b) && b.Includes(a); }

TEST_F(BsmProp, TheSixClassesCarryTheMasksOfTheirDescriptionClasses)
{
    auto* base = Prototype<propBODY_SYNC_DESC>("prop_sync_base");
    auto* client = Prototype<propBODY_SYNC_DESC>("prop_mp_client");
    auto* split = Prototype<propBODY_SYNC_DESC>("prop_mp_split_screen");
    auto* server = Prototype<propBODY_SYNC_SERVER_DESC>("prop_sync_server");
    auto* mpServer = Prototype<propBODY_SYNC_SERVER_DESC>("prop_mp_server");
    auto* body = Prototype<propBODY_FSM_DESC>("body_fsm");
    ASSERT_TRUE(base && client && split && server && mpServer && body);

    // One mask per description class, whatever parent the name was
    // registered under ("prop_mp_split_screen" sits under "prop_base").
    EXPECT_TRUE(SameMask(client->GetClassMask(), base->GetClassMask()));
    EXPECT_TRUE(SameMask(split->GetClassMask(), base->GetClassMask()));
    EXPECT_TRUE(SameMask(mpServer->GetClassMask(), server->GetClassMask()));
    EXPECT_FALSE(SameMask(server->GetClassMask(), base->GetClassMask()));
    EXPECT_TRUE(server->GetClassMask().Includes(base->GetClassMask()));
    EXPECT_TRUE(base->GetClassMask().Includes(propGetKindMask(propKIND_SYNCABLE)));
    EXPECT_TRUE(body->GetClassMask().Includes(propGetKindMask(propKIND_FSM)));
    EXPECT_FALSE(SameMask(body->GetClassMask(), propGetKindMask(propKIND_FSM)));

    // Registering again changes nothing.
    const dsCLASS_MASK before = base->GetClassMask();
    bsmRegisterCommands();
    EXPECT_TRUE(SameMask(propBODY_SYNC_DESC::s_classMask, before));

    // A search by the split-screen mask finds any of the three (and the
    // server classes, which derive from the sync mask).
    // Each class's create-instance function makes its own run-time class.
    using MADE = bool (*)(propBASE*);
    // The first row compares typeid because a dynamic_cast to propBODY_SYNC would also accept a
    // class derived from it, and so could not tell a plain one apart. The other rows each look for
    // their own class, where a cast is enough. The lambdas capture nothing, which lets them
    // convert to the MADE function pointer.
    const std::pair<const char*, MADE> made[] = {
        {"prop_sync_base", [](propBASE* p) { return typeid(*p) == typeid(propBODY_SYNC); }},
        {"prop_mp_client", [](propBASE* p) { return dynamic_cast<propBODY_MP_CLIENT*>(p) != nullptr; }},
        {"prop_mp_split_screen", [](propBASE* p) { return dynamic_cast<propBODY_MP_SPLIT_SCREEN*>(p) != nullptr; }},
        {"prop_mp_server", [](propBASE* p) { return dynamic_cast<propBODY_MP_SERVER*>(p) != nullptr; }},
    };
    for (const auto& [cls, isMade] : made) {
        const std::string klass = std::string("synced_") + cls;
        Derive(klass.c_str(), "entity", std::string("properties {\n p { type = \"") + cls + "\" }\n}\n");
        // One name serves as both class and entity, for example "synced_prop_mp_client". The same
        // split-screen mask is used for every row: it equals the mask of the first three, and the
        // server's mask includes it.
        propBASE* found = StartAndFind(klass.c_str(), klass.c_str(), split->GetClassMask());
        // This has to stop the test on null, because the checks in the table dereference the
        // property.
        ASSERT_NE(found, nullptr) << cls;
        EXPECT_TRUE(isMade(found)) << cls;
    }
    // An entity with none of them: nothing.
    Derive("unsynced", "entity", "properties {\n p { type = \"prop_syncable\" }\n}\n");
    // The sync mask includes the syncable kind's mask but is not equal to it. A plain
    // "prop_syncable" therefore lacks part of what is searched for and is passed over.
    EXPECT_EQ(StartAndFind("unsynced", "unsynced_1", split->GetClassMask()), nullptr);

    // The body property is an "fsm" property that both searches find.
    Derive("body_owner", "entity",
           std::string("properties {\n body { type = \"body_fsm\"\n") + kBodyMachine + "}\n}\n");
    entENTITY* owner = StartEntity("body_owner", "body_1");
    ASSERT_NE(owner, nullptr);
    // The general search returns a property of any state-machine kind, so the cast is what shows
    // that it is the body's.
    EXPECT_NE(dynamic_cast<propBODY_FSM*>(propFindFsm(owner->GetContainer())), nullptr);
    EXPECT_NE(propFindBodyFsm(owner->GetContainer()), nullptr);
}

TEST_F(BsmProp, ReplacedMasksSetTheFlagsTheyName)
{
    struct CASE {
        const dsCLASS_MASK* mask;
        bool fsm;
        bool body;
    };
    // The body kind builds on the state-machine kind, so naming it sets both flags, while naming
    // only the state-machine kind leaves the body's flag clear. An unrelated kind sets neither.
    const CASE cases[] = {
        {&propGetKindMask(propKIND_FSM), true, false},
        {&propGetKindMask(propKIND_BODY_FSM), true, true},
        {&propGetKindMask(propKIND_SYNCABLE), false, false},
    };
    for (const CASE& c : cases) {
        // A new description for each case keeps a flag set by one mask from showing up in the
        // next.
        propBODY_FSM_DESC desc;
        desc.OnReplaced(*c.mask);
        EXPECT_EQ(desc.AreNativesBound(), c.fsm);
        EXPECT_EQ(desc.AreBodyNativesBound(), c.body);
    }
    propBODY_FSM_DESC compiled;
    compiled.OnCompiled();
    EXPECT_TRUE(compiled.AreNativesBound() && compiled.AreBodyNativesBound());

    // Both sync description classes answer to the sync mask alone.
    propBODY_SYNC_SERVER_DESC server;
    // The server's mask includes the sync mask, yet it does not set the flag: the match here is
    // not by inclusion. Both calls use the same object, so the one that must leave the flag clear
    // comes first.
    server.OnReplaced(propBODY_SYNC_SERVER_DESC::s_classMask);
    EXPECT_FALSE(server.AreNativesBound());
    server.OnReplaced(propBODY_SYNC_DESC::s_classMask);
    EXPECT_TRUE(server.AreNativesBound());
    propBODY_SYNC_DESC sync;
    sync.OnCompiled();
    EXPECT_TRUE(sync.AreNativesBound());
}

TEST_F(BsmProp, ProcAnimRotIsLookedUpOncePerDescriptionAndCopiesKeepIt)
{
    Derive("rot_owner", "entity", "");
    iactor* owner = Desc("rot_owner");
    ASSERT_NE(owner, nullptr);
    // These two names take numbers 0 and 1, which is why the next name to enter the table gets 2.
    owner->AddStateName("FIRST");
    owner->AddStateName("SECOND");

    propBODY_FSM_DESC fresh;
    fresh.SetOwnerDesc(owner);
    EXPECT_EQ(fresh.GetProcAnimRotBit(), -1);
    // GetProcAnimRotBit only reads the remembered number, -1 until it is known. ProcAnimRotBit
    // resolves it on the first request through the owner's table, entering the name there if it is
    // missing, and later requests return the remembered 2.
    const int32_t bit = fresh.ProcAnimRotBit();
    EXPECT_EQ(bit, owner->FindStateName("PROC_ANIM_ROT"));
    EXPECT_EQ(bit, 2);
    EXPECT_EQ(fresh.ProcAnimRotBit(), bit);

    // A copy of a description that knows the number keeps it, even under an
    // owner whose table would give another.
    Derive("other_owner", "entity", "");
    iactor* other = Desc("other_owner");
    ASSERT_NE(other, nullptr);
    propBODY_FSM_DESC copy;
    BrandCopyDesc<propBODY_FSM_DESC>(&copy, &fresh);
    copy.SetOwnerDesc(other);
    EXPECT_EQ(copy.ProcAnimRotBit(), bit);
    // The copy answered from its remembered number without touching the new owner's table. The
    // next case relies on this, since it needs an owner that does not yet have the name.
    EXPECT_EQ(other->FindStateName("PROC_ANIM_ROT"), -1);

    // A copy still at -1 looks the number up on its own first request.
    propBODY_FSM_DESC unknown;
    propBODY_FSM_DESC late;
    BrandCopyDesc<propBODY_FSM_DESC>(&late, &unknown);
    late.SetOwnerDesc(other);
    EXPECT_EQ(late.GetProcAnimRotBit(), -1);
    // This request enters the name in the table that had none a moment ago, so the number matches
    // that owner's table and is then remembered by this description.
    const int32_t lateBit = late.ProcAnimRotBit();
    EXPECT_GE(lateBit, 0);
    EXPECT_EQ(lateBit, other->FindStateName("PROC_ANIM_ROT"));
    EXPECT_EQ(late.GetProcAnimRotBit(), lateBit);

    // Without an owning actor class: -1.
    propBODY_FSM_DESC lone;
    EXPECT_EQ(lone.ProcAnimRotBit(), -1);
}

TEST_F(BsmProp, DescriptionsReadTheirKeysAndCopiesTakeEveryField)
{
    Derive("walker", "entity",
           std::string("properties {\n body { type = \"body_fsm\"\n") + kBodyMachine +
               " body { radCdt = 0.75; neverSkipBodies = true }\n isDirectUpdate = true\n"
               " isDisableCdtOnRag = false\n }\n"
               " client { type = \"prop_mp_client\"; nameClientClass = \"walker_client\" }\n}\n");
    entENTITY* walker = StartEntity("walker", "walker_1");
    ASSERT_NE(walker, nullptr);
    propBASE* body = propFindBodyFsm(walker->GetContainer());
    ASSERT_NE(body, nullptr);
    auto* desc = dynamic_cast<propBODY_FSM_DESC*>(body->GetDesc());
    ASSERT_NE(desc, nullptr);
    EXPECT_FLOAT_EQ(desc->bodyParams.cdt.radCdt, 0.75f);
    EXPECT_TRUE(desc->bodyParams.cdt.neverSkipBodies);
    EXPECT_FLOAT_EQ(desc->bodyParams.cdt.radCdtAnim, 0.5f);   // not given: kept
    EXPECT_TRUE(desc->isDirectUpdate);
    EXPECT_FALSE(desc->enableBlinking);
    EXPECT_FALSE(desc->isDisableCdtOnRag);
    EXPECT_FALSE(desc->GetFsmDesc().IsEmpty());

    propBASE* client = propFindByMask(walker->GetContainer(), propBODY_SYNC_DESC::s_classMask);
    ASSERT_NE(client, nullptr);
    auto* clientDesc = dynamic_cast<propBODY_SYNC_DESC*>(client->GetDesc());
    ASSERT_NE(clientDesc, nullptr);
    EXPECT_STREQ(clientDesc->nameClientClass.CStr(), "walker_client");

    // A copy takes the part list as a copy of its own.
    const dsSTRID cdt("cdt"), part("main_cdt");
    desc->parts.Set(cdt, part, dsSTRID("cdt_sphere"));
    desc->scriptNumbers[27] = 9;
    propBODY_FSM_DESC copy;
    BrandCopyDesc<propBODY_FSM_DESC>(&copy, desc);
    // The original is changed after the copy was made. If the two shared one part list, the copy
    // would now answer "cdt_bodies".
    desc->parts.Set(cdt, part, dsSTRID("cdt_bodies"));
    EXPECT_EQ(copy.parts.Kind(cdt, part), dsSTRID("cdt_sphere"));
    EXPECT_EQ(copy.scriptNumbers[27], 9);
    EXPECT_EQ(copy.bodyParams.cdt, desc->bodyParams.cdt);
    EXPECT_TRUE(copy.isDirectUpdate);
    EXPECT_FALSE(copy.isDisableCdtOnRag);
    // Unlike the part list, the machine's description is shared: both objects point at the same
    // one, so a change made through either is seen by both.
    EXPECT_EQ(copy.GetFsmDesc().description.Get(), desc->GetFsmDesc().description.Get());
}

// A machine nobody gives a context raises into the property's own, which
// after each body update shows exactly what that update raised; a context
// handed to the machine later takes the flags instead.
TEST_F(BsmProp, AMachineWithoutAContextShowsTheFlagsOfItsLastUpdate)
{
    bfsmEnterStateRegistries();
    Derive("flagged", "entity",
           "properties {\n body { type = \"body_fsm\"\n isDirectUpdate = true\n"
           " descFsm { nameStateFactory = \"human\"\n states {\n"
           "  UNDEF { type = \"base\"; onEvent { test__fall = \"down\" } }\n"
           "  down { type = \"base\"; properties = [\"ragdoll\"]; onEvent { test__up = \"UNDEF\" } }\n"
           " } }\n }\n}\n");
    entENTITY* entity = StartEntity("flagged", "flagged_1");
    ASSERT_NE(entity, nullptr);
    auto* body = dynamic_cast<propBODY_FSM*>(propFindBodyFsm(entity->GetContainer()));
    ASSERT_NE(body, nullptr);
    fsmSTATE* root = body->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(body->CurrentContext(), &body->GetFlagContext());
    const fsmNAME_ID ragdoll{dsSTRID("ragdoll")};
    // The property's own context is read through its effective flags, which change only with a
    // body update. An event alone moves the machine to another state but shows nothing until the
    // next BodyUpdate.
    const auto shows = [&] { return body->GetFlagContext().GetEffectiveFlags().Test(ragdoll.index); };
    const float dt = 1.0f / 30.0f;

    body->BodyUpdate(dt);
    EXPECT_FALSE(shows());
    // The event takes the machine from UNDEF to "down", whose "ragdoll" property is raised in each
    // update while that state is current. "test__up" leads back to UNDEF, and the update after it
    // raises nothing.
    root->HandleEventId(dsSTRID("test__fall"));
    body->BodyUpdate(dt);
    EXPECT_TRUE(shows());
    body->BodyUpdate(dt);
    EXPECT_TRUE(shows()) << "raised again in every update while current";
    root->HandleEventId(dsSTRID("test__up"));
    body->BodyUpdate(dt);
    EXPECT_FALSE(shows()) << "gone with its state";

    ctrlCONTEXT given;
    root->SetContext(&given);
    root->HandleEventId(dsSTRID("test__fall"));
    body->BodyUpdate(dt);
    // In the context handed in, the flag is found among the pending ones after the body update,
    // whereas the property's own context already shows its flags as effective by then.
    EXPECT_TRUE(given.GetPendingFlags().Test(ragdoll.index));
    EXPECT_FALSE(shows()) << "the own context is no longer the machine's";
    // The context is a local of this test, while the entity lives on until the fixture's
    // tear-down, so the machine must let go of it here.
    root->SetContext(nullptr);
}

TEST_F(BsmProp, TheStateRecordStartsEmpty)
{
    const bfsmPART_CONTROL rec;
    for (const m3dV* v : {&rec.position, &rec.position2, &rec.vector})
        EXPECT_TRUE(v->x == 0.0f && v->y == 0.0f && v->z == 0.0f);
    EXPECT_FALSE(rec.flag);
    EXPECT_EQ(rec.scale[0], 1.0f);
    EXPECT_EQ(rec.scale[1], 1.0f);
    EXPECT_TRUE(rec.matrix.IsIdentity());
    EXPECT_EQ(rec.crouchOffset, 0.0f);
    EXPECT_EQ(rec.word0, 0);
    // An empty range.
    EXPECT_EQ(rec.lowerBound, 2000000.0f);
    EXPECT_EQ(rec.upperBound, -2000000.0f);
    EXPECT_EQ(rec.value1 + rec.value2, 0.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(rec.words1[i] == 0 && rec.words2[i] == 0) << i;
    for (float value : rec.values)
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(rec.name, dsSTRID());
    // Bit 0 is the only one this test holds to a value; it makes no promise about the others.
    EXPECT_EQ(rec.flags & 1u, 0u);
}

// Another change class, to tell the counter's values apart.
class OTHER_CHANGE final : public objBODY_SET_CHANGE {
public:
    OTHER_CHANGE() : objBODY_SET_CHANGE(0) {}
    // The number comes from a template instantiated per class, so all objects of one class share
    // it and two classes differ.
    uint16_t GetKind() const override { return objBodySetChangeKind<OTHER_CHANGE>(); }
};

TEST_F(BsmProp, TheBodyChangeKeepsItsKindAndTargetsEveryPart)
{
    const bfsmBODY_SET_CHANGE first;
    EXPECT_EQ(first.GetTarget(), -2);
    // Read before another class asks for its number, then compared again afterwards. A number
    // handed out per object instead of per class would differ for the second change.
    const uint16_t kind = first.GetKind();
    const OTHER_CHANGE other;
    EXPECT_NE(other.GetKind(), kind);
    const bfsmBODY_SET_CHANGE second;
    EXPECT_EQ(second.GetKind(), kind);
    EXPECT_EQ(first.GetKind(), kind);
}

TEST(BsmPropHandlers, TheBodyPropertyBindsItsThirteenEvents)
{
    propBODY_FSM fsm;
    const dsSTRID events[] = {
        bsmGetBfsmGetHoEnterParamEventId(),
        bsmGetBfsmGetHoInfoEventId(),
        bsmGetBfsmSetPosDirEventId(),
        bsmGetBfsmRevitalizeBodyEventId(),
        bsmGetBfsmGetCurLinSpeedEventId(),
        bsmGetBfsmDbgGetInfoSysEventId(),
        bsmGetBfsmDisableHitsEventId(),
        bsmGetBfsmEnableCdtEventId(),
        bsmGetBfsmSwitchCdtToPhysEventId(),
        fsmGetAttachSubFsmEventId(),
        fsmGetResetEventId(),
        bsmGetBfsmGetCurAimingEventId(),
        bsmGetAimingSetEventId(),
    };
    for (dsSTRID event : events) {
        EXPECT_TRUE(fsm.HasHandler(event)) << event.GetStr();
        // Without a body or data, every handler does nothing.
        fsm.Notify(event, nullptr);
    }
    // The property raises this event itself when it sends out animation flags, so it has no
    // handler of its own for it.
    EXPECT_FALSE(fsm.HasHandler(bsmGetBfsmHandleAfEventId()));
    // The next binding's id follows the thirteen and the three of every
    // state-machine property.
    const propFSM::HANDLER nothing = [](void*, void*) {};
    // Thirteen events and the three shared ones take ids 1 to 16, so the next is 17. Binding one
    // more event in the constructor moves this number.
    EXPECT_EQ(fsm.Subscribe(dsSTRID("bsm_test__after"), nothing, &fsm).id, 17u);
}

TEST(BsmPropHandlers, TheAimingQueryAsksTheCurrentAnimationPart)
{
    bfsmRegisterPartKinds();
    propBODY_FSM fsm;
    // The sevens are a marker: if they are still there after the notice, the handler wrote
    // nothing.
    m3dV aim{7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(fsm.GetCurAiming(&aim)) << "no body";
    fsm.Notify(bsmGetBfsmGetCurAimingEventId(), &aim);
    EXPECT_EQ(aim.x, 7.0f);

    propBODY_FSM_DESC desc;
    bfsmBODY bare(desc, nullptr);
    fsm.SetBody(&bare);
    EXPECT_FALSE(fsm.GetCurAiming(&aim)) << "no animation part";

    // The second body is constructed after the description names an animation part. The first was
    // made from an empty part list and has none to ask.
    desc.parts.Set(dsSTRID("anim"), dsSTRID("main"), dsSTRID("anim_simple"));
    bfsmBODY body(desc, nullptr);
    fsm.SetBody(&body);
    EXPECT_FALSE(fsm.GetCurAiming(nullptr));
    const auto* part = dynamic_cast<const bfsmANIM_PART*>(body.GetMover().anim.Get());
    ASSERT_NE(part, nullptr);
    m3dV expected{0.0f, 0.0f, 0.0f};
    part->GetAimDirection(expected);
    fsm.Notify(bsmGetBfsmGetCurAimingEventId(), &aim);
    EXPECT_EQ(aim.x, expected.x);
    EXPECT_EQ(aim.y, expected.y);
    EXPECT_EQ(aim.z, expected.z);
    // Locals are destroyed in reverse order, so the body goes before the property that still
    // points at it. Clearing the pointer keeps the property from being left with a dead body.
    fsm.SetBody(nullptr);
}

// "bfsm__get_ho_info": the mover's interaction only while it is valid, and
// the body's two stored handles as they are; the enter query keeps what its
// asker gave.
TEST(BsmPropHandlers, TheCoverQueriesAnswerTheMoversValidInteractionAndTheStoredHandles)
{
    struct VALID_COVER final : hoINTERACTION {
        bool IsValid() const override { return true; }
    };
    propBODY_FSM fsm;
    hoBODY_COVER_INFO info;
    info.current = std::make_shared<VALID_COVER>();
    fsm.Notify(bsmGetBfsmGetHoInfoEventId(), &info);
    EXPECT_NE(info.current, nullptr) << "no body: nothing answered";

    propBODY_FSM_DESC desc;
    bfsmBODY body(desc, nullptr);
    fsm.SetBody(&body);
    const auto valid = std::make_shared<VALID_COVER>();
    const auto stored = std::make_shared<hoINTERACTION>();
    body.state.states.interactions.second = stored;
    // No interaction, one that is not valid, and a valid one: only the last may come back as the
    // current interaction.
    const struct {
        std::shared_ptr<hoINTERACTION> held;
        bool answered;
    } cases[] = {{nullptr, false}, {std::make_shared<hoINTERACTION>(), false}, {valid, true}};
    for (const auto& c : cases) {
        body.GetMover().interaction = c.held;
        hoBODY_COVER_INFO answer;
        // Filled beforehand so that the null found later proves an overwrite: the body's first
        // stored handle is empty, and it is copied out even when no current interaction is
        // answered.
        answer.stored[0] = valid;
        fsm.Notify(bsmGetBfsmGetHoInfoEventId(), &answer);
        EXPECT_EQ(answer.IsValid(), c.answered);
        EXPECT_EQ(answer.current, c.answered ? c.held : nullptr);
        EXPECT_EQ(answer.stored[0], nullptr);
        EXPECT_EQ(answer.stored[1], stored);
    }

    // The body gives its dimensions (no hideout system: the body defaults)
    // and leaves the rest of the query as its asker set it.
    hoEDGE_QUERY query;
    // The three starting values differ from the body's defaults, so each result shows who set it:
    // the offset stays 0.3, the height goes from 2.0 to 0.7 and the edge offset from 0.1 to 0.49.
    query.centerBodyOffset = 0.3f;
    query.coverHeight = 2.0f;
    query.edgeOffsetRightHigh = 0.1f;
    fsm.Notify(bsmGetBfsmGetHoEnterParamEventId(), &query);
    EXPECT_FLOAT_EQ(query.centerBodyOffset, 0.3f);
    EXPECT_FLOAT_EQ(query.coverHeight, 0.7f);
    EXPECT_FLOAT_EQ(query.edgeOffsetRightHigh, 0.49f);
    fsm.SetBody(nullptr);
}

// The frame's animation flags: a keyed mark of a bit below 26 whose
// animation has an event of that number with a text goes out with the
// text and bit + 1; the events of the frame go out by id.
TEST(BsmPropFlags, TheFramesMarksGoOutAsAnimationFlagsAndItsEventsById)
{
    anim_test::SKELETON_FIXTURE skeleton;
    objBODY_SET& set = skeleton.Build("{ Name = base; Type = MainMultiStitch }");
    const objBODY_KEY a = set.FindKeyByName("a");
    m3dANIM_RANGE* range = set.GetRange(a);
    ASSERT_NE(range, nullptr);
    range->SetEvent(3, 5, "step_left");
    range->SetEvent(4, 6, "");
    propBODY_FSM_DESC desc;
    propBODY_FSM fsm;
    bfsmBODY body(desc, nullptr);
    body.SetInstance(skeleton.instance);
    fsm.SetBody(&body);
    struct SEEN {
        std::vector<std::pair<std::string, int32_t>> flags;
        std::vector<dsSTRID> events;
    } seen;
    fsm.Subscribe(
        bsmGetBfsmHandleAfEventId(),
        [](void* context, void* data) {
            const auto* record = static_cast<const bfsmANIM_FLAG_RECORD*>(data);
            static_cast<SEEN*>(context)->flags.emplace_back(record->name.CStr(), record->code);
        },
        &seen);
    objBODY_PLAY_RECORD played;
    played.key = a;
    // Only bit 3 gets through, as "step_left" with code 3 + 1 = 4.
    for (int32_t bit : {3, 4, 7, 27})   // a text, an empty text, no such event, above the event bits
        set.MarkEvent(played, bit);
    set.AddEvent(dsSTRID("bsm_test__footstep"));
    fsm.DispatchAnimationFlags();
    const std::vector<std::pair<std::string, int32_t>> expected = {{"step_left", 4}};
    EXPECT_EQ(seen.flags, expected);
    EXPECT_TRUE(seen.events.empty()) << "no handler of the events";
    fsm.Subscribe(
        bsmGetBfsmHandleAnimEventEventId(),
        [](void* context, void* data) { static_cast<SEEN*>(context)->events.push_back(*static_cast<dsSTRID*>(data)); },
        &seen);
    // Sending does not use up the frame's marks or events. This second call sends "step_left"
    // again, which makes two flags in all, and the event added earlier now reaches its new
    // handler.
    fsm.DispatchAnimationFlags();
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0], dsSTRID("bsm_test__footstep"));
    EXPECT_EQ(seen.flags.size(), 2u);
    fsm.SetBody(nullptr);
}

// The face of a body whose set has "FACE_IDLE" and "FACE_BLINK": a blink
// on the first frame, then the idle face until the next blink 4 to 8
// seconds later; nothing without "enableBlinking" or without the pair.
TEST(BsmPropFace, TheFaceIdlesBetweenBlinksFourToEightSecondsApart)
{
    anim_test::SKELETON_FIXTURE skeleton;
    // Both sequences go into the template before Build, because the set built from it has to find
    // their keys by name.
    for (const char* name : {"FACE_IDLE", "FACE_BLINK"}) {
        objANIM_SEQUENCE& seq = skeleton.tpl->anim->sequences.PushDefault();
        seq.name = name;
        seq.startFrame = 0.0f;
        seq.endFrame = 10.0f;
    }
    objBODY_SET& set = skeleton.Build("LayerList = [ { Name = base; Type = MainMultiStitch } ]");
    const objBODY_KEY idle = set.FindKeyByName("FACE_IDLE");
    const objBODY_KEY blink = set.FindKeyByName("FACE_BLINK");
    ASSERT_TRUE(idle.IsValid() && blink.IsValid());

    dsREF_PTR<propBODY_FSM_DESC> desc(new propBODY_FSM_DESC());
    propBODY_FSM fsm;
    fsm.SetDesc(desc.Get());
    bfsmBODY body(*desc, nullptr);
    body.SetInstance(skeleton.instance);
    fsm.SetBody(&body);
    bfsmBODY_DATA& data = *fsm.GetBodyData();
    fsm.UpdateFace(0.1f);
    EXPECT_TRUE(data.requests.empty()) << "without enableBlinking";

    desc->enableBlinking = true;
    const uint32_t savedSeed = m3dGlobalRand().state;
    // A fixed seed makes the random gaps the same in every run. The old state is put back at the
    // end so that other tests see their own sequence.
    m3dGlobalRand().state = 7;
    const float dt = 0.05f;
    float sinceBlink = -1.0f;
    int blinks = 0;
    // 600 frames of 0.05 s make 30 seconds. With the first blink at the start and gaps of at most
    // about 8 seconds, blinks fall no later than about 8, 16 and 24 seconds, which gives the
    // minimum of four.
    for (int frame = 0; frame < 600; ++frame) {
        // Nothing plays the requests in this test, so they are emptied by hand; otherwise they
        // would pile up and the count of one per frame would fail.
        data.requests.clear();
        fsm.UpdateFace(dt);
        ASSERT_EQ(data.requests.size(), 1u) << frame;
        const bool blinked = data.requests[0].refs[0] == blink;
        EXPECT_TRUE(blinked || data.requests[0].refs[0] == idle) << frame;
        sinceBlink += dt;
        if (!blinked)
            continue;
        // The first blink has none before it to measure from. Later gaps get one frame of
        // tolerance, since a blink can only happen on a frame.
        if (blinks > 0) {
            EXPECT_GE(sinceBlink, 4.0f - dt) << frame;
            EXPECT_LE(sinceBlink, 8.0f + dt) << frame;
        }
        ++blinks;
        sinceBlink = 0.0f;
    }
    EXPECT_GE(blinks, 4);
    m3dGlobalRand().state = savedSeed;
    fsm.SetBody(nullptr);
}

// Without "FACE_IDLE" or "FACE_BLINK" the face stays still: one log line
// says so, whatever the number of frames.
TEST(BsmPropFace, AFaceWithoutItsTwoAnimationsStaysStillAndSaysSoOnce)
{
    // The hook is a plain function without captures, so the lines it collects must live in static
    // storage. They outlast the test, hence the clearing before use.
    static std::vector<std::string> logged;
    logged.clear();
    const osOUTPUT_HOOK previous = osSetLogOutputHook([](const char* text) { logged.push_back(text ? text : ""); });
    anim_test::SKELETON_FIXTURE skeleton;
    objANIM_SEQUENCE& seq = skeleton.tpl->anim->sequences.PushDefault();
    seq.name = "FACE_IDLE";
    seq.startFrame = 0.0f;
    seq.endFrame = 10.0f;
    skeleton.Build("LayerList = [ { Name = base; Type = MainMultiStitch } ]");
    dsREF_PTR<propBODY_FSM_DESC> desc(new propBODY_FSM_DESC());
    desc->enableBlinking = true;
    propBODY_FSM fsm;
    fsm.SetDesc(desc.Get());
    bfsmBODY body(*desc, nullptr);
    body.SetInstance(skeleton.instance);
    fsm.SetBody(&body);
    for (int frame = 0; frame < 3; ++frame)
        fsm.UpdateFace(0.05f);
    EXPECT_TRUE(fsm.GetBodyData()->requests.empty());
    // Three updates must leave one line. The assertion also protects the access to the first entry
    // below.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("FACE_BLINK"), std::string::npos) << logged[0];
    osSetLogOutputHook(previous);
    fsm.SetBody(nullptr);
}

// A suspend change that sets 0x10 resets the body's animation blending;
// any other change leaves it.
TEST(BsmPropSuspend, OnlySettingBit0x10ResetsTheAnimation)
{
    anim_test::SKELETON_FIXTURE skeleton;
    auto* set = new bsm_test::LAYER_SET({{"IDLE"}});
    anmAttachBodySet(skeleton.instance, set);
    dsREF_PTR<propBODY_FSM_DESC> desc(new propBODY_FSM_DESC());
    propBODY_FSM fsm;
    fsm.SetDesc(desc.Get());
    bfsmBODY body(*desc, nullptr);
    body.SetInstance(skeleton.instance);
    fsm.SetBody(&body);
    const struct {
        uint32_t before, after;
        // What counts is the bit going from clear to set: 0x4 to 0x14 resets because 0x10 is new,
        // while 0x10 to 0x10 and its removal do not.
        bool reset;
    } cases[] = {{0x0, 0x10, true}, {0x4, 0x14, true}, {0x10, 0x10, false}, {0x10, 0x0, false}, {0x0, 0x4, false}};
    for (const auto& c : cases) {
        // The layer's counter runs on through all the cases, so each one is judged by the
        // difference it makes.
        const int32_t before = set->Layer(0).resets;
        fsm.ChangeSuspendMask(c.before, c.after);
        EXPECT_EQ(set->Layer(0).resets - before, c.reset ? 1 : 0) << std::hex << c.before << " to " << c.after;
    }
    fsm.SetBody(nullptr);
}

}   // namespace
