// The smart-object property and its manager: a class without a description,
// the flag byte and the multiplayer idle query, the owner, the manager's
// walk dropping what died under it, and the property's script functions.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/online/gs_player_list.h"
#include "engine/smart/smt_mng.h"
#include "engine/smart/smt_obj_single.h"
#include "engine/smart/so_smart_prop.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A user: a state machine and a network identity.
constexpr const char kAttachingUser[] =
    "properties {\n fsm { type = \"fsm\"\n descFsm { nameStateFactory = \"common\"\n"
    "  states { idle { type = \"base\" } } } }\n id { type = \"prop_syncable_entity\" } }\n";

// The bench keeps the last refusal's action name and who entered.
constexpr const char kBenchScript[] = "var denied : string\\nvar denials : int\\nvar entered : string\\n"
                                      "override OnDenyEnterSmt(*)\\n"
                                      " denials := denials + 1\\n denied := name\\nend\\n"
                                      "override OnEnterSmt(*)\\n entered := name\\nend\\n";

// "sit" is for players only, so an AI user's first open action is "lie".
std::string PropBenchClass(const char* propertyKeys)
{
    return std::string("properties {\n smt {\n  type = \"prop_smt\"\n") + propertyKeys +
           "  smt {\n   action_list { enter = [ { name = \"sit\" ; isAllowUserAi = false },\n"
           "                           { name = \"lie\" }, { name = \"kneel\" } ] }\n"
           "   sslObj = \"" +
           kBenchScript + "\"\n  }\n }\n}\n";
}

// A smart object whose update runs a step of the test's.
class WALK_PROBE final : public smtOBJ_SINGLE {
public:
    using smtOBJ_SINGLE::smtOBJ_SINGLE;
    void Update(float dt) override
    {
        ++updates;
        if (onUpdate)
            onUpdate();
        smtOBJ_SINGLE::Update(dt);
    }
    int updates = 0;
    std::function<void()> onUpdate;
};

class SmtProperty : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
        ASSERT_TRUE(propRegisterSmt());
        ASSERT_EQ(smtMNG::Get(), nullptr);
        m_manager = new smtMNG();
        Derive("bench", "entity", PropBenchClass(""));
        Derive("bare", "entity", "properties { smt { type = \"prop_smt\" ; isAllowUserAi = false } }\n");
        Derive("user", "entity", kAttachingUser);
        Derive("user_without_id", "entity",
               "properties {\n fsm { type = \"fsm\"\n descFsm { nameStateFactory = \"common\"\n"
               "  states { idle { type = \"base\" } } } } }\n");
    }
    void TearDown() override
    {
        SetMp(false);
        gsGetPlayerList().Clear();
        EntityTest::TearDown();
        delete m_manager;
        fsmLibrary().ClearDescs();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }

    static void SetMp(bool on)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsMP", false), dsDATA::FromBool(on));
    }
    static propSMT* PropertyOf(const entENTITY* entity)
    {
        return entity ? dynamic_cast<propSMT*>(propFindSmt(entity->GetContainer())) : nullptr;
    }
    static smtOBJ_SINGLE* SingleOf(const entENTITY* entity)
    {
        const propSMT* property = PropertyOf(entity);
        return property ? dynamic_cast<smtOBJ_SINGLE*>(property->GetSmt().Get()) : nullptr;
    }
    static propFSM* FsmOf(const entENTITY* entity)
    {
        return entity ? dynamic_cast<propFSM*>(propFindFsm(entity->GetContainer())) : nullptr;
    }
    static std::string Text(const smtOBJ& smt, const char* name)
    {
        dsDATA value;
        if (!smt.GetScriptObject().GetVarByName(dsSTRID(name), value).IsOk())
            return "?";
        return value.AsString().CStr();
    }
    static int Int(const smtOBJ& smt, const char* name)
    {
        dsDATA value;
        int out = -1;
        if (!smt.GetScriptObject().GetVarByName(dsSTRID(name), value).IsOk() || !value.GetInt(out, 0))
            return -1;
        return out;
    }
    // Calls the entity's script function with the arguments.
    static dsDATA Call(const entENTITY* entity, const char* function, std::initializer_list<dsDATA> arguments)
    {
        dsDATA values[6];
        int count = 0;
        for (const dsDATA& argument : arguments)
            values[count++] = argument;
        dsDATA result;
        EXPECT_TRUE(entity->GetSslObj().CallFuncByName(dsSTRID(function), values, count, &result).IsOk()) << function;
        return result;
    }
    static dsDATA Object(const entENTITY* entity)
    {
        dsDATA value;
        dsDataFromObjectRef(value, entity ? entity->GetSslObj() : sslOBJ_REF());
        return value;
    }

    smtMNG* m_manager = nullptr;
    bool m_ownEvents = false;
};

TEST_F(SmtProperty, AClassWithoutADescriptionHasNoSmartObject)
{
    // Standing alone, the property is listed from its construction on and
    // refuses its Init; the walk passes it by.
    auto* property = new propSMT();
    EXPECT_EQ(m_manager->Count(), 1);
    EXPECT_FALSE(property->Init());
    EXPECT_FALSE(property->GetSmt());
    EXPECT_TRUE(property->IsIdle());
    m_manager->Walk(0.5f);
    EXPECT_EQ(m_manager->Count(), 1);
    // Destroyed, it leaves a dead entry that the next walk removes.
    delete property;
    EXPECT_EQ(m_manager->Count(), 1);
    m_manager->Walk(0.5f);
    EXPECT_EQ(m_manager->Count(), 0);
    // On an entity, its refusal refuses the entity's start.
    EXPECT_EQ(StartEntity("bare", "bare"), nullptr);
    m_manager->Walk(0.5f);
    EXPECT_EQ(m_manager->Count(), 0);
}

TEST_F(SmtProperty, ListingKeepsTheListBoundedWithoutWalks)
{
    // A level's load makes and destroys properties with no walk between:
    // the list never holds more than twice its live entries (and the
    // least size at which it compacts).
    propSMT* kept = new propSMT();
    for (int i = 0; i < 1000; ++i)
        delete new propSMT();
    EXPECT_LE(m_manager->Count(), 128);
    m_manager->Walk(0.5f);
    EXPECT_EQ(m_manager->Count(), 1);
    delete kept;
}

TEST_F(SmtProperty, InMultiplayerThePropertyIsNeverIdle)
{
    const struct CASE {
        bool mp;
        bool idle;
    } cases[] = {{false, true}, {true, false}};
    for (const CASE& c : cases) {
        SetMp(c.mp);
        entENTITY* bench = StartEntity("bench", c.mp ? "mp_bench" : "bench");
        propSMT* property = PropertyOf(bench);
        ASSERT_NE(property, nullptr);
        ASSERT_TRUE(property->GetSmt());
        EXPECT_TRUE(property->GetSmt()->IsIdle());
        EXPECT_EQ(property->IsIdle(), c.idle) << c.mp;
        EXPECT_EQ((property->GetFlags() & smtMP_GAME) != 0, c.mp);
    }
}

TEST_F(SmtProperty, TheWalkUpdatesEveryObjectAndDropsThoseThatDiedUnderIt)
{
    entENTITY* bench = StartEntity("bench", "bench");
    ASSERT_NE(bench, nullptr);
    smtOBJ_SINGLE* benchSmt = SingleOf(bench);
    // Listed before the bench: the first's update destroys the second
    // while the walk runs.
    auto* first = new propSMT();
    auto* second = new propSMT();
    auto* third = new propSMT();
    ASSERT_EQ(m_manager->Count(), 4);
    auto probe = dsSHARED_PTR<WALK_PROBE>(new WALK_PROBE(benchSmt->GetDesc()));
    probe->onUpdate = [&] {
        delete second;
        second = nullptr;
    };
    first->SetSmt(probe);
    third->SetSmt(probe);
    benchSmt->KeepActive(2.0f);
    m_manager->Walk(0.5f);
    // Every live object once; the emptied entry dropped without losing the
    // walk's place.
    EXPECT_EQ(probe->updates, 2);
    EXPECT_NEAR(benchSmt->GetActiveTime(), 1.5f, 1e-5f);
    EXPECT_EQ(m_manager->Count(), 3);
    probe->onUpdate = nullptr;
    m_manager->Walk(0.5f);
    EXPECT_EQ(probe->updates, 4);
    EXPECT_NEAR(benchSmt->GetActiveTime(), 1.0f, 1e-5f);
    delete first;
    delete third;
    m_manager->Walk(0.5f);
    EXPECT_EQ(m_manager->Count(), 1);
}

TEST_F(SmtProperty, TheManagerRunsAfterThePlayerManagerEachFrame)
{
    delete m_manager;
    m_manager = nullptr;
    ASSERT_TRUE(smtRegisterManager());
    smtMNG* manager = smtMNG::Get();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetUpdatePriority(), 110);
    EXPECT_TRUE(smtRegisterManager());
    EXPECT_EQ(smtMNG::Get(), manager);
    entENTITY* bench = StartEntity("bench", "bench");
    ASSERT_NE(bench, nullptr);
    EXPECT_EQ(manager->Count(), 1);
    smtReleaseManager();
    iaMANAGER::Get().Purge();
    EXPECT_EQ(smtMNG::Get(), nullptr);
}

TEST_F(SmtProperty, TheOwnerIsSetClearedAndForgottenWhenItDies)
{
    entENTITY* bench = StartEntity("bench", "bench");
    entENTITY* owner = StartEntity("user", "owner");
    ASSERT_NE(owner, nullptr);
    propSMT* property = PropertyOf(bench);
    Call(bench, "SetSmtOwner", {Object(owner)});
    EXPECT_EQ(property->GetSmtOwner(), owner);
    EXPECT_EQ(dsDataToSslRef(Call(bench, "GetSmtOwner", {})), owner->GetSslObj());
    Call(bench, "SetSmtOwner", {Object(nullptr)});
    EXPECT_EQ(property->GetSmtOwner(), nullptr);
    EXPECT_FALSE(dsDataToSslRef(Call(bench, "GetSmtOwner", {})));
    Call(bench, "SetSmtOwner", {Object(owner)});
    iaMANAGER::Get().RemoveObject(owner, nullptr);
    iaMANAGER::Get().Purge();
    EXPECT_FALSE(dsDataToSslRef(Call(bench, "GetSmtOwner", {})));
    // The smart object's script object, and the permission setters.
    EXPECT_EQ(dsDataToSslRef(Call(bench, "GetSmtObj", {})), property->GetSmt()->GetScriptObject());
    const struct CASE {
        const char* function;
        bool isOn;
        uint8_t flags;
    } cases[] = {
        {"SetAllowSmtUserAi", false, smtFLAGS_DEFAULT & ~smtALLOW_AI},
        {"SetAllowSmtUserPlayer", false, smtUSE_ACTOR_LOCK},
        {"SetAllowSmtUserAi", true, smtUSE_ACTOR_LOCK | smtALLOW_AI},
        {"SetAllowSmtUserPlayer", true, smtFLAGS_DEFAULT},
    };
    for (const CASE& c : cases) {
        Call(bench, c.function, {dsDATA::FromBool(c.isOn)});
        EXPECT_EQ(property->GetFlags(), c.flags) << c.function << " " << c.isOn;
    }
}

TEST_F(SmtProperty, AttachUserToSmtTakesTheFirstActionTheUserMayTake)
{
    entENTITY* bench = StartEntity("bench", "bench");
    entENTITY* unit = StartEntity("user", "unit");
    ASSERT_NE(unit, nullptr);
    smtOBJ_SINGLE* smt = SingleOf(bench);
    auto attach = [&](const entENTITY* user, const char* action) {
        Call(bench, "AttachUserToSmt",
             {Object(user), dsDATA::FromString(dsSTRING("AI")), dsDATA::FromBool(false), dsDATA::FromBool(false),
              dsDATA::FromString(dsSTRING(action)), dsDATA::FromBool(false)});
    };
    // "sit" is for players: an AI unit gets "lie", the first it may take.
    attach(unit, "");
    EXPECT_EQ(smt->GetUserState(), smtUS_FSM_ATTACHED);
    EXPECT_EQ(smt->GetUserEntry().name, dsSTRID("lie"));
    EXPECT_EQ(Text(*smt, "entered"), "lie");
    // Occupied, the object lists no actions: the next user is refused.
    entENTITY* other = StartEntity("user", "other");
    attach(other, "kneel");
    EXPECT_EQ(Int(*smt, "denials"), 1);
    EXPECT_EQ(Text(*smt, "denied"), "kneel");
    EXPECT_EQ(smt->GetUser(), unit);
    smt->ExitIfAttached(false);
    // A named action the user may not take is refused by its name.
    attach(other, "sit");
    EXPECT_EQ(Int(*smt, "denials"), 2);
    EXPECT_EQ(Text(*smt, "denied"), "sit");
    EXPECT_EQ(smt->GetUser(), nullptr);
    attach(other, "kneel");
    EXPECT_EQ(smt->GetUserEntry().name, dsSTRID("kneel"));
}

TEST_F(SmtProperty, AttachUserToSmtFailsSilently)
{
    entENTITY* bench = StartEntity("bench", "bench");
    entENTITY* bare = StartEntity("user_without_id", "bare");
    entENTITY* unit = StartEntity("user", "unit");
    ASSERT_NE(unit, nullptr);
    smtOBJ_SINGLE* smt = SingleOf(bench);
    // Too few arguments, a user without a network identity, a null user:
    // no request and no refusal.
    Call(bench, "AttachUserToSmt", {});
    Call(bench, "AttachUserToSmt", {Object(bare)});
    Call(bench, "AttachUserToSmt", {Object(nullptr)});
    Call(bench, "SetSmtOwner", {});
    EXPECT_EQ(smt->GetUserState(), smtUS_UNDEF);
    EXPECT_EQ(Int(*smt, "denials"), 0);
    EXPECT_EQ(PropertyOf(bench)->GetSmtOwner(), nullptr);
    // The declared defaults fill the rest of a call with the user alone.
    Call(bench, "AttachUserToSmt", {Object(unit)});
    EXPECT_EQ(smt->GetUser(), unit);
}

}   // namespace
