// The gravity-affected object property: the body kind of an owner and the
// factory asked for it at level start, the flags the level start leaves,
// the flag setters and their broadcasts, constant gravity, the gravity
// value of body 0 and the script functions' argument check.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/actor/prop_container.h"
#include "engine/ds/ds_native.h"
#include "engine/online/gs_player_list.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/phys_prop.h"
#include "engine/ps/ps_loader.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"
#include "game/gravity/grav_body_char.h"
#include "game/gravity/grav_body_rb.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

// The factories record how often each kind was asked.
std::array<int, gravKIND_COUNT> gAsked{};

// A factory is handed only the property and not the kind, so each kind gets its own instance of
// this template, which counts under its own index. The plain body it returns lacks the
// gravBODY_DEFAULT flag, which is how the tests tell it from the fallback.
template <gravBODY_KIND KIND>
gravBODY* RecordingFactory(propGRAVITY&)
{
    ++gAsked[KIND];
    return new gravBODY();
}

// A body that counts the constant-gravity calls.
class COUNTING_BODY final : public gravBODY {
public:
    // Counted apart from the reset: the constant-gravity test needs to see that one call can lead
    // to both.
    void ApplyConstGravity() override { ++applied; }
    void ResetToNormalGravity() override { ++reset; }
    int applied = 0;
    int reset = 0;
};

// Holds the flags as they were at each broadcast, in order. It is global because the sender is a
// plain function.
std::vector<uint16_t> gSent;
void RecordFlags(propGRAVITY&, uint16_t flags) { gSent.push_back(flags); }

class droPropGravity : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::RegisterGravityProperty();
        ASSERT_TRUE(propRegisterPhys());
        // Six kinds get a recording factory. The default kind and the physics listener get none,
        // so an owner of either kind ends up with the default body and leaves gAsked at zero.
        droSetGravityBodyFactory(gravKIND_RIGID_BODY, &RecordingFactory<gravKIND_RIGID_BODY>);
        droSetGravityBodyFactory(gravKIND_RIGID_GROUP, &RecordingFactory<gravKIND_RIGID_GROUP>);
        droSetGravityBodyFactory(gravKIND_CHARACTER, &RecordingFactory<gravKIND_CHARACTER>);
        droSetGravityBodyFactory(gravKIND_AI, &RecordingFactory<gravKIND_AI>);
        droSetGravityBodyFactory(gravKIND_REMOTE_PLAYER, &RecordingFactory<gravKIND_REMOTE_PLAYER>);
        droSetGravityBodyFactory(gravKIND_LOCAL_PLAYER, &RecordingFactory<gravKIND_LOCAL_PLAYER>);
        droSetGravityFlagsSender(&RecordFlags);
        // The counts and the sent flags are globals and would otherwise carry over from the test
        // before.
        gAsked.fill(0);
        gSent.clear();
        m_entity = Make("entity", "crate");
        ASSERT_NE(m_entity, nullptr);
    }
    void TearDown() override
    {
        // Clears every kind, so the real factories that some tests put in are gone for the next
        // test as well.
        for (int kind = 0; kind < gravKIND_COUNT; ++kind)
            droSetGravityBodyFactory(gravBODY_KIND(kind), nullptr);
        droSetGravityFlagsSender(nullptr);
        // The list must not keep an entity that is about to be deleted. The call is made for each
        // test, also where the entity was never added.
        gsGetPlayerList().RemoveEntity(m_entity);
        physAttachBodySet(m_entity->GetInstance(), nullptr);
        delete m_entity;
        EntityTest::TearDown();
    }
    // The entity's gravity property with the category (none for null).
    propGRAVITY* Gravity(droPHYS_CATEGORY* category = nullptr)
    {
        // The empty list gives no magnitudes; the tests that need a gravity value pass their own.
        propGRAVITY* gravity = gravity_test::AddGravity(m_entity, {});
        EXPECT_NE(gravity, nullptr);
        if (gravity && category) {
            // The category goes into a copy of the desc, so the desc the property had before keeps
            // its own category.
            auto* desc = new propGRAVITY_DESC(*dynamic_cast<propGRAVITY_DESC*>(gravity->GetDesc()));
            desc->SetCategory(category);
            gravity->SetDesc(desc);
        }
        return gravity;
    }

    entENTITY* m_entity = nullptr;
};

TEST_F(droPropGravity, TheOwnersKindChoosesTheBody)
{
    struct CASE {
        gravOWNER_TRAITS owner;
        gravBODY_KIND kind;
    };
    //  phys   link   ai     local sync   chain
    const CASE cases[] = {
        {{true, false, false, -1, false, false}, gravKIND_PHYS_LISTENER},   // a crate before its bodies
        {{true, false, true, 0, true, true}, gravKIND_PHYS_LISTENER},       // whatever else it is
        {{true, true, true, -1, false, false}, gravKIND_AI},                // an ai_brain with a physics link
        {{false, false, true, 0, false, false}, gravKIND_AI},               // even a local player's
        {{false, false, false, -1, true, true}, gravKIND_REMOTE_PLAYER},
        {{false, false, false, -1, false, true}, gravKIND_CHARACTER},
        {{true, true, false, -1, false, false}, gravKIND_RIGID_GROUP},    // a crate with its bodies
        {{true, true, false, -1, true, false}, gravKIND_REMOTE_PLAYER},   // a synchronised body first
        {{true, true, false, -1, false, true}, gravKIND_CHARACTER},       // a chain first
        {{true, true, false, 0, false, false}, gravKIND_LOCAL_PLAYER},    // a local player first
        {{false, false, false, -1, false, false}, gravKIND_DEFAULT},
        {{false, false, false, 0, true, false}, gravKIND_LOCAL_PLAYER},
        {{false, false, false, 1, false, true}, gravKIND_LOCAL_PLAYER},
    };
    for (const CASE& c : cases) {
        // c refers into the array, so the difference of the addresses is the index of the row,
        // which names the failing case.
        SCOPED_TRACE(int(&c - cases));
        EXPECT_EQ(droChooseGravityBodyKind(c.owner), c.kind);
    }
}

TEST_F(droPropGravity, TheLevelStartAsksTheFactoryOfTheOwnersKindOnce)
{
    // A local player: the local-player factory once, its body alone.
    ASSERT_EQ(gsGetPlayerList().AddEntity(m_entity, sslOBJ_REF(), true), 0);
    propGRAVITY* gravity = Gravity();
    gravity->OnLevelStart();
    // Comparing the whole array also shows that no other factory was asked.
    std::array<int, gravKIND_COUNT> expected{};
    expected[gravKIND_LOCAL_PLAYER] = 1;
    EXPECT_EQ(gAsked, expected);
    ASSERT_EQ(gravity->GetBodies().size(), 1u);
    EXPECT_EQ(gravity->GetBodies()[0].body->GetFlags() & gravBODY_DEFAULT, 0);

    // Without a factory of its kind the owner gets the default body.
    droSetGravityBodyFactory(gravKIND_LOCAL_PLAYER, nullptr);
    gravity->OnLevelStart();
    ASSERT_EQ(gravity->GetBodies().size(), 1u);
    EXPECT_NE(gravity->GetBodies()[0].body->GetFlags() & gravBODY_DEFAULT, 0);
}

TEST_F(droPropGravity, ACrateWithPhysicsAndNoLinkGetsTheDefaultBody)
{
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys");
    propGetBrand()->ParseDescTree(entry);
    propBASE* phys = propCreateObject(entry);
    phys->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    // The entity now has a physics property but no body set, which makes its kind the physics
    // listener.
    m_entity->GetContainer()->AppendPlain(phys);
    propGRAVITY* gravity = Gravity();
    gravity->OnLevelStart();
    // No factory was asked at all, and the flag that lists the bodies is set while the property
    // waits for them.
    EXPECT_EQ(gAsked, (std::array<int, gravKIND_COUNT>{}));
    ASSERT_EQ(gravity->GetBodies().size(), 1u);
    EXPECT_NE(gravity->GetBodies()[0].body->GetFlags() & gravBODY_DEFAULT, 0);
    EXPECT_NE(gravity->GetFlags() & propGRAVITY_BODIES_LISTED, 0);

    // With its body set (the physics link) its bodies are a rigid group.
    physAttachBodySet(m_entity->GetInstance(), new physBODY_SET(m_entity->GetInstance(), physRB_PARAMS{}));
    // The counts run on from the first level start. That one asked nobody, so a single 1 here
    // means the rigid-group factory was asked just once.
    gravity->OnLevelStart();
    std::array<int, gravKIND_COUNT> expected{};
    expected[gravKIND_RIGID_GROUP] = 1;
    EXPECT_EQ(gAsked, expected);
    // The property no longer waits for bodies, so the level start leaves the flag clear.
    EXPECT_EQ(gravity->GetFlags() & propGRAVITY_BODIES_LISTED, 0);
    ASSERT_EQ(gravity->GetBodies().size(), 1u);

    // The rigid-group factory makes nothing of a body set without bodies:
    // the default body again.
    droSetGravityBodyFactory(gravKIND_RIGID_GROUP, &droMakeRigidGroupBody);
    gravity->OnLevelStart();
    ASSERT_EQ(gravity->GetBodies().size(), 1u);
    EXPECT_NE(gravity->GetBodies()[0].body->GetFlags() & gravBODY_DEFAULT, 0);
}

TEST_F(droPropGravity, AfterLevelStartTheFlagsFollowTheCategoryAndAlwaysHoldTheEventAndAutoselectBits)
{
    struct CASE {
        bool manipulable, low, high;
    };
    // The rows set the three category values independently enough to show that each one controls
    // only its own bit.
    const CASE cases[] = {{false, false, false}, {true, false, true}, {false, true, false}, {true, true, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        auto* category = new droPHYS_CATEGORY();
        category->isManipulable = c.manipulable;
        category->isPumpableLow = c.low;
        category->isPumpableHi = c.high;
        // Needed for each row, since the check below counts the broadcasts of one level start.
        gSent.clear();
        propGRAVITY* gravity = Gravity(category);
        // Puts in two bits that no category sets. The exact comparison below fails if the level
        // start only adds bits and doesn't clear them first. SetFlags itself broadcasts nothing,
        // so it doesn't disturb the count.
        gravity->SetFlags(propGRAVITY_CONST_GRAVITY | propGRAVITY_DISCONNECT);   // reset at level start
        gravity->OnLevelStart();
        // The first three bits are expected even when the category allows nothing. The others
        // follow it: a category with only isPumpableLow adds just propGRAVITY_PUMPABLE_LOW.
        const uint16_t expected =
            uint16_t(propGRAVITY_LOW_EVENT_ALWAYS | propGRAVITY_HIGH_EVENT_ALWAYS | propGRAVITY_AUTOSELECT |
                     (c.manipulable ? propGRAVITY_MANIPULABLE : 0) | (c.low ? propGRAVITY_PUMPABLE_LOW : 0) |
                     (c.high ? propGRAVITY_PUMPABLE_HIGH : 0));
        EXPECT_EQ(gravity->GetFlags(), expected);
        EXPECT_EQ(gSent.size(), 2u);   // after the low bits and after the high bits
    }
}

TEST_F(droPropGravity, ThePumpableSettersChangeTheirBitsAndBroadcastButTheExclusionDoesNot)
{
    propGRAVITY* gravity = Gravity();
    gravity->SetFlags(propGRAVITY_MANIPULABLE | propGRAVITY_PUMPABLE_HIGH);
    // Read back and not assumed, so the checks hold whatever other bits the property may carry.
    const uint16_t before = gravity->GetFlags();
    // The exclusion works with a bit of its own, set by false and taken away by true. The
    // manipulable and high bits stay, so lifting it gives back exactly the earlier flags.
    gravity->SetPumpableEx(false);
    EXPECT_EQ(gravity->GetFlags(), before | propGRAVITY_PUMPS_IGNORED);
    gravity->SetPumpableEx(true);
    EXPECT_EQ(gravity->GetFlags(), before);
    EXPECT_TRUE(gSent.empty());

    // The first argument is the pumpable bit, the second the bit that always sends the event. With
    // (true, false) only the pumpable bit is added.
    gravity->SetPumpableLow(true, false);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0], before | propGRAVITY_PUMPABLE_LOW);
    // The broadcast doesn't depend on a change, so a repeated call still sends the current flags.
    gravity->SetPumpableLow(true, false);   // no change, still sent
    // The other way round from the low call: (false, true) takes the pumpable bit away and sets
    // the event bit. The message carries the low bit from before too, because it holds the whole
    // flags and not just the change.
    gravity->SetPumpableHi(false, true);
    ASSERT_EQ(gSent.size(), 3u);
    EXPECT_EQ(gSent[2],
              (before & ~propGRAVITY_PUMPABLE_HIGH) | propGRAVITY_PUMPABLE_LOW | propGRAVITY_HIGH_EVENT_ALWAYS);
}

TEST_F(droPropGravity, ClearingConstantGravityRestoresNormalGravityOnce)
{
    propGRAVITY* gravity = Gravity();
    // Handed over to the property with AddBody; the test keeps the pointer only to read the
    // counts.
    auto* body = new COUNTING_BODY();
    gravity->AddBody(body);
    const m3dV g{0.0f, -2.0f, 0.0f};
    gravity->ConstGravity(true, g);
    EXPECT_NE(gravity->GetFlags() & propGRAVITY_CONST_GRAVITY, 0);
    EXPECT_FLOAT_EQ(gravity->GetConstGravity().y, -2.0f);
    EXPECT_EQ(body->applied, 1);
    EXPECT_EQ(body->reset, 0);
    // Clearing also applies, so the count goes up to 2, and since the flag was set before, the
    // body is reset once.
    gravity->ConstGravity(false, m3dV{1.0f, 1.0f, 1.0f});
    EXPECT_EQ(gravity->GetFlags() & propGRAVITY_CONST_GRAVITY, 0);
    EXPECT_EQ(body->applied, 2);
    EXPECT_EQ(body->reset, 1);
    // The flag is clear already: the call still applies, but a second reset would be wrong because
    // normal gravity is back.
    gravity->ConstGravity(false, m3dV{1.0f, 1.0f, 1.0f});
    EXPECT_EQ(body->applied, 3);
    EXPECT_EQ(body->reset, 1);
}

// A class's "constGravity" holds at every level start (the start resets the
// flags first); a class without one, or with a value that is no vector,
// keeps the places' gravity.
TEST_F(droPropGravity, AClassesConstantGravityHoldsFromEachLevelStart)
{
    struct CASE {
        const char* text;
        bool constant;
        float y;
    };
    // The last two rows check the way out: without the key and with a string in place of a vector,
    // the flag stays clear.
    const CASE cases[] = {
        {"constGravity = [0, -9.81, 0]\n", true, -9.81f},
        {"constGravity = [0.5, -2, 0]\n", true, -2.0f},
        {"", false, 0.0f},
        {"constGravity = \"down\"\n", false, 0.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        propGRAVITY* gravity = Gravity();
        // The key is read into a copy of the desc, which then replaces the old one before the
        // level starts.
        auto* desc = new propGRAVITY_DESC(*dynamic_cast<propGRAVITY_DESC*>(gravity->GetDesc()));
        psLOADER loader;
        desc->ReadParams(loader.ParseText(dsSTRING(c.text), "gravity", "", "mem"), "test");
        gravity->SetDesc(desc);
        // Two starts, because each one resets the flags: the second shows that the constant
        // gravity is taken from the class again and didn't just survive.
        for (int start = 0; start < 2; ++start) {
            gravity->OnLevelStart();
            EXPECT_EQ((gravity->GetFlags() & propGRAVITY_CONST_GRAVITY) != 0, c.constant) << start;
            if (c.constant) {
                EXPECT_NEAR(gravity->GetConstGravity().y, c.y, 1e-4f);
            }
        }
    }
}

TEST_F(droPropGravity, TheGravityValueOutsideEveryAreaIsMinusOne)
{
    propGRAVITY* gravity = gravity_test::AddGravity(m_entity, {4.0f});
    // Without the area condition the value is the length of body 0's gravity, 4. With it the
    // answer is -1, which can't be mistaken for zero gravity.
    EXPECT_FLOAT_EQ(gravity->GetGravityVal(false), 4.0f);
    EXPECT_FLOAT_EQ(gravity->GetGravityVal(true), -1.0f);
    // The direction has unit length: a gravity of 4 downwards gives y = -1, not -4.
    EXPECT_FLOAT_EQ(gravity->GetGravityDir().y, -1.0f);
}

TEST_F(droPropGravity, AScriptCallWithTooFewArgumentsChangesNothing)
{
    propGRAVITY* gravity = Gravity();
    struct CASE {
        const char* name;
        int expected;
    };
    // The number is how many arguments the function needs, and the calls below pass one fewer.
    const CASE cases[] = {{"AddGravityZone", 5}, {"AddGravityZoneHG", 4}, {"SetPumpableLow", 2}, {"SetManipulable", 1}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t index = -1;
        for (int32_t i = 0; i < droGravityScriptCount(); ++i)
            if (std::string(droGravityScriptSignature(i)).rfind(std::string(c.name) + "(", 0) == 0)
                index = i;
        ASSERT_GE(index, 0);
        const uint16_t before = gravity->GetFlags();
        // For SetManipulable this is an empty vector, so the count has to be checked before the
        // first argument is read. The values are true, so a setter that ran anyway would show in
        // the flags.
        std::vector<dsDATA> arguments(size_t(c.expected - 1), dsDATA::FromBool(true));
        // Writes a diagnostic with another number first, so a text left from the row before can't
        // pass for the one expected here.
        ds_data_call::ReportMissingArguments(0);
        droGravityScriptFunction(index)(gravity, c.expected - 1, arguments.data(), nullptr, sslOBJ_REF());
        EXPECT_EQ(std::string(ds_data_call::GetLastDiagnostic()),
                  "Not enough arguments, " + std::to_string(c.expected) + " expected");
        EXPECT_EQ(gravity->GetFlags(), before);
        // The two zone functions don't touch the flags, so the zone id shows whether they did
        // anything. It is -1 while no zone is set.
        EXPECT_EQ(gravity->GetZoneId(), -1);
    }
    // With its arguments a call goes through.
    int32_t manipulable = -1;
    for (int32_t i = 0; i < droGravityScriptCount(); ++i)
        if (std::string(droGravityScriptSignature(i)).rfind("SetManipulable(", 0) == 0)
            manipulable = i;
    // The same function with its one argument, to show that the calls above failed for the count
    // and not for the way they were made.
    dsDATA on = dsDATA::FromBool(true);
    droGravityScriptFunction(manipulable)(gravity, 1, &on, nullptr, sslOBJ_REF());
    EXPECT_NE(gravity->GetFlags() & propGRAVITY_MANIPULABLE, 0);
}

}   // namespace

TEST_F(droPropGravity, TheCharacterFactoriesGiveOneBodyOfTheOwnersKind)
{
    // The real factories replace the recording ones from SetUp; TearDown takes them out again.
    droSetGravityBodyFactory(gravKIND_CHARACTER, &droMakeCharacterBody);
    droSetGravityBodyFactory(gravKIND_AI, &droMakeAiBody);
    droSetGravityBodyFactory(gravKIND_REMOTE_PLAYER, &droMakeRemotePlayerBody);
    droSetGravityBodyFactory(gravKIND_LOCAL_PLAYER, &droMakeLocalPlayerBody);

    // A local player's entity: exactly one player body, which stands for
    // the entity's instance.
    ASSERT_EQ(gsGetPlayerList().AddEntity(m_entity, sslOBJ_REF(), true), 0);
    propGRAVITY* gravity = Gravity();
    gravity->OnLevelStart();
    ASSERT_EQ(gravity->GetBodies().size(), 1u);
    // The pointer is taken from the list entry, which still holds the body, so the test must not
    // delete it.
    gravBODY* player = gravity->GetBodies()[0].body.Get();
    EXPECT_NE(dynamic_cast<gravBODY_PLAYER*>(player), nullptr);
    EXPECT_TRUE(player->IsCharacter());
    // The lookup by instance has to lead back to the same body, since one body stands for the
    // whole character.
    EXPECT_EQ(gravity->FindBody(m_entity->GetInstance()), player);

    // An ai_brain (a class with a script, which the kind test reads) with a
    // physics property and its body set: one AI body.
    Derive("ai_brain", "entity", "#ssl_begin\nvar brain : int\n#ssl_end\n");
    entENTITY* ai = StartEntity("ai_brain", "grunt");
    ASSERT_NE(ai, nullptr);
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys");
    propGetBrand()->ParseDescTree(entry);
    propBASE* phys = propCreateObject(entry);
    phys->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    ai->GetContainer()->AppendPlain(phys);
    // Without the body set the physics property alone would make it a listener; with it, the AI
    // question comes before the rigid group.
    physAttachBodySet(ai->GetInstance(), new physBODY_SET(ai->GetInstance(), physRB_PARAMS{}));
    propGRAVITY* aiGravity = gravity_test::AddGravity(ai, {});
    ASSERT_NE(aiGravity, nullptr);
    aiGravity->OnLevelStart();
    ASSERT_EQ(aiGravity->GetBodies().size(), 1u);
    gravBODY* body = aiGravity->GetBodies()[0].body.Get();
    EXPECT_NE(dynamic_cast<gravBODY_AI*>(body), nullptr);
    // Rules out that the AI body is a kind of player body, which the first check alone would let
    // through.
    EXPECT_EQ(dynamic_cast<gravBODY_PLAYER*>(body), nullptr);
    // TearDown takes the body set only off m_entity, so this entity's is taken off here.
    physAttachBodySet(ai->GetInstance(), nullptr);
}

// The rotation trigger is the named node's local orientation without its
// translation; a node without a local matrix gives the identity, a name no
// node has keeps the matrix.
TEST_F(droPropGravity, TheRotationTriggerIsTheNamedNodesOrientation)
{
    propGRAVITY* gravity = Gravity();
    ASSERT_NE(gravity, nullptr);
    // The nodes live on the stack, so the instance may point to them only until the end of the
    // test.
    m3dOBJECT tree;
    m3dOBJECT* root = &tree;
    m_entity->GetInstance()->root = root;
    m3dOBJECT handle;
    handle.SetName("handle");
    m3dOBJECT bare;
    bare.SetName("bare");
    root->AddChild(&handle);
    root->AddChild(&bare);
    // Only this node gets a local matrix. The node called bare has none, which is its whole
    // purpose.
    m3dMATR& local = handle.AllocLocalMatrix();
    local.SetRotationYDeg(90.0f);
    // A translation that must not turn up in the result: the comparison covers all 16 entries, and
    // the expected matrix has none.
    local.m[3][0] = 4.0f;
    local.m[3][1] = 5.0f;
    local.m[3][2] = 6.0f;
    auto* desc = new propGRAVITY_DESC(*dynamic_cast<propGRAVITY_DESC*>(gravity->GetDesc()));
    gravity->SetDesc(desc);
    EXPECT_TRUE(gravity->GetRotTriggerMatrix().IsIdentity());

    // The property keeps using this desc, so a name changed here takes effect at the next level
    // start.
    desc->manipulatorRotTrigger = dsSTRING("handle");
    gravity->OnLevelStart();
    m3dMATR expected;
    expected.SetRotationYDeg(90.0f);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(gravity->GetRotTriggerMatrix().m[row][column], expected.m[row][column], 1e-6f) << row << column;
    // The node keeps its own matrix.
    EXPECT_FLOAT_EQ(local.m[3][0], 4.0f);

    desc->manipulatorRotTrigger = dsSTRING("nowhere");
    gravity->OnLevelStart();
    // One entry is enough: for 90 degrees about y it is 1 or -1, while the identity has 0 there,
    // so a reset matrix would be noticed.
    EXPECT_NEAR(gravity->GetRotTriggerMatrix().m[0][2], expected.m[0][2], 1e-6f);

    // Comes last on purpose: the property still holds the turned matrix, so the identity shows a
    // real change.
    desc->manipulatorRotTrigger = dsSTRING("bare");
    gravity->OnLevelStart();
    EXPECT_TRUE(gravity->GetRotTriggerMatrix().IsIdentity());
    // The nodes are unlinked and the root cleared while all of them still exist. Otherwise the
    // entity would reach TearDown with a root that is gone.
    handle.Unlink();
    bare.Unlink();
    m_entity->GetInstance()->root = nullptr;
}
