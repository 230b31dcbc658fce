// The usables' use conditions and the weapon flag trigger: the clear
// sphere before the user (a point with radius 0, the forward offset laid
// flat), what the user waits for from a smart object, the weapon's reload
// count, and the flags a weapon's usable sets from its clip and reserve.
#include <string>

#include <gtest/gtest.h>

#include "engine/actor/ent_entity.h"
#include "engine/col/cdt_world.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_wpn_state.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/smart/ctrl_weapon.h"
#include "engine/smart/use_cond_acquire.h"
#include "engine/smart/use_cond_clear_sphere.h"
#include "engine/smart/use_cond_reload_count.h"
#include "engine/smart/use_trig_wpn_flags.h"
#include "engine/smart/use_usable_prop.h"
#include "tests/fsm/ctrl_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// Sets the translation only. The tests count on the unturned matrix having its forward axis along
// +z.
m3dMATR Placed(const m3dV& p)
{
    m3dMATR m;
    m.SetTranslation(p.x, p.y, p.z);
    return m;
}

// The fixture holds a small world: one entity at the origin, owner of m_user, in a scene with a
// collision grid, and a context carrying the pass and the user. Conditions are made from text and
// evaluated against that context; the weapon fixtures below build on it.
class UseConditions : public ctrltest::CtrlTest {
protected:
    void SetUp() override
    {
        CtrlTest::SetUp();
        Register();
        ASSERT_TRUE(useRegisterClearSphereCondition());
        ASSERT_TRUE(useRegisterAcquireCondition());
        ASSERT_TRUE(useRegisterReloadCountCondition());
        ASSERT_TRUE(useRegisterWpnFlagsTrigger());
        objSetScene(&m_scene);
        ASSERT_TRUE(phystest::BuildGrid(m_scene));
        m_entity.SetInstance(m_scene.CreateInstance(nullptr, nullptr));
        m_entity.GetInstance()->SetMatrix(Placed({0.0f, 0.0f, 0.0f}));
        m_user.owner = &m_entity;
        m_context.SetPassPtr(&m_pass);
        m_context.SetValue(gCtrlKeyUser, &m_user);
    }
    void TearDown() override
    {
        // Cleared in the base fixture, so a source set by a derived one does not stay behind for
        // the next test.
        useSetWeaponStateSource(nullptr);
        // m_scene dies with the fixture, so the global pointer to it has to go first.
        objSetScene(nullptr);
        CtrlTest::TearDown();
    }

    static dsREF_PTR<ctrlCONDITION_DESC> Condition(const std::string& text)
    {
        // The texts name their class by the type key, so the section's own name (s, a, e or f) is
        // free.
        const psSECTION section = Section(text);
        return ctrlCreateCondition(section.GetName(), section, "test", nullptr);
    }
    // A unit cube centred on the point.
    void CubeAt(const m3dV& centre)
    {
        // The -0.5 corner puts the cube's middle on its own origin, so the matrix translation is
        // the centre: placed at z = 2 it fills z from 1.5 to 2.5.
        objINSTANCE* cube = m_scene.CreateInstance(phystest::CubeTemplate(m_scene, {{-0.5f, -0.5f, -0.5f}}), nullptr);
        cube->SetMatrix(Placed(centre));
        cube->Show();
        cube->SetGroups(cdtGROUP_DEFAULT);
        // Refreshed last, once the cube is placed, shown and in its group, so that queries through
        // the grid find it where it now stands.
        m_scene.RefreshInstanceGrid();
    }

    // The order matters, as members are destroyed in reverse: the context goes before the pass,
    // user and entity whose addresses it was given, and the entity before the scene that created
    // its instance.
    physSYSTEM m_physics;
    objSCENE m_scene;
    entENTITY m_entity;
    useUSER m_user;
    uint8_t m_pass = ctrlPASS_MAIN;
    ctrlCONTEXT m_context;
};

TEST_F(UseConditions, TheClearSphereWithRadiusZeroTestsThePointItself)
{
    CubeAt({0.0f, 0.0f, 2.0f});
    m_user.direction = {0.0f, 0.0f, 1.0f};
    struct CASE {
        const char* keys;
        bool clear;
    };
    // The user stands at the origin looking along +z, and the cube's faces lie at z = 1.5 and 2.5.
    // An up offset of 0.4 stays below the top face at 0.5. From z = 3 the far face is 0.5 away, so
    // radius 0 is clear while 0.6 reaches back to 2.4. Without keys the point is the origin, 1.5
    // short of the cube.
    const CASE cases[] = {
        {"offsetForwActive = 2", false},                          // the cube's centre
        {"offsetForwActive = 2\n offsetUpActive = 0.4", false},   // still inside
        {"offsetForwActive = 3", true},                           // half a unit beyond its face
        {"offsetForwActive = 3\n radiusActive = 0.6", false},     // the sphere reaches the face
        {"", true},                                               // where the user stands
    };
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlCONDITION_DESC> condition =
            Condition(std::string("s { type = \"smt_check_clear_sphere\"\n ") + c.keys + " }");
        ASSERT_TRUE(condition) << c.keys;
        EXPECT_EQ(condition->Evaluate(m_context), c.clear) << c.keys;
    }
    // Without the user's instance nothing is known: false.
    m_user.owner = nullptr;
    // The same keyless condition was true in the last row, so the false comes from the missing
    // owner alone.
    EXPECT_FALSE(Condition("s { type = \"smt_check_clear_sphere\" }")->Evaluate(m_context));
}

TEST_F(UseConditions, AimingUpOrDownShortensTheForwardOffset)
{
    dsREF_PTR<ctrlCONDITION_DESC> made =
        Condition("s { type = \"smt_check_clear_sphere\"\n offsetForwActive = 2\n offsetUpActive = 1 }");
    // GetCentre is called on the concrete class, so the offsets are checked as numbers without any
    // collision query.
    auto* condition = dynamic_cast<useCOND_CLEAR_SPHERE*>(made.Get());
    ASSERT_NE(condition, nullptr);
    // Off the origin, with a different value on x and y, so a centre that left out the entity's
    // position would show.
    m_entity.GetInstance()->SetMatrix(Placed({5.0f, 1.0f, 0.0f}));
    struct CASE {
        m3dV direction;
        m3dV centre;
    };
    const float s60 = 0.8660254f;
    // The direction is normalised first, then its flat part scales the forward offset. In the
    // first row the length is 3 and the flat part 1.5 / 3 = 0.5, so z = 2 * 0.5 = 1, while y = 1 +
    // 1 = 2 from the up offset alone. The level row of length 4 still moves x by just 2, from 5 to
    // 7. A zero direction cannot be normalised and falls back to the entity's forward axis, giving
    // z = 2.
    const CASE cases[] = {
        {{0.0f, s60 * 3.0f, 0.5f * 3.0f}, {5.0f, 2.0f, 1.0f}},   // 60 degrees up, any length: half of 2
        {{0.0f, -s60, 0.5f}, {5.0f, 2.0f, 1.0f}},                // 60 degrees down
        {{4.0f, 0.0f, 0.0f}, {7.0f, 2.0f, 0.0f}},                // level: the whole offset
        {{0.0f, 0.0f, 0.0f}, {5.0f, 2.0f, 2.0f}},                // none: the entity's forward axis
    };
    for (const CASE& c : cases) {
        m_user.direction = c.direction;
        m3dV centre;
        ASSERT_TRUE(condition->GetCentre(m_user, centre));
        EXPECT_NEAR(centre.x, c.centre.x, 1e-4f) << c.direction.y;
        EXPECT_NEAR(centre.y, c.centre.y, 1e-4f) << c.direction.y;
        EXPECT_NEAR(centre.z, c.centre.z, 1e-4f) << c.direction.y;
    }
}

TEST_F(UseConditions, AcquireAsksTheAwaitedActionUpTheChain)
{
    // The awaited action is set on this parent while the conditions are evaluated on m_context, so
    // a true result needs the lookup to climb the chain.
    ctrlCONTEXT processorContext;
    m_context.SetParent(&processorContext);
    // whileNone is the result expected with no awaited action, whilePull the one with "pull"
    // awaited.
    struct CASE {
        const char* keys;
        bool whileNone;
        bool whilePull;
    };
    const CASE cases[] = {
        {"smtAction = \"pull\"", false, true},
        {"smtAction = \"push\"", false, false},
        {"isWaitingForAny = true", false, true},
        {"isNotWaitingForAny = true", true, false},
        // Both: waiting for any wins.
        {"isWaitingForAny = true\n isNotWaitingForAny = true", false, true},
        {"", false, false},
    };
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlCONDITION_DESC> condition =
            Condition(std::string("a { type = \"smt_check_acquire\"\n ") + c.keys + " }");
        ASSERT_TRUE(condition) << c.keys;
        // The row before left "pull" awaited, so each row starts by clearing it.
        processorContext.ClearAwaitedAction();
        EXPECT_EQ(condition->Evaluate(m_context), c.whileNone) << c.keys;
        processorContext.SetAwaitedAction(dsSTRID(), dsSTRID("pull"));
        EXPECT_EQ(condition->Evaluate(m_context), c.whilePull) << c.keys;
    }
    // processorContext is a local and m_context a fixture member that outlives it, so the link is
    // cut before the local goes.
    m_context.DetachParent();
}

// The weapon the test source answers for, and what it answers.
propFSM* gWeapon = nullptr;
useWPN_STATE gState;

// The source is a plain function without a user pointer, hence the two globals. For a weapon other
// than gWeapon it returns false and leaves out untouched.
bool TestWeaponState(propBASE* weapon, useWPN_STATE& out)
{
    if (weapon != gWeapon)
        return false;
    out = gState;
    return true;
}

class UseWeaponConditions : public UseConditions {
protected:
    void SetUp() override
    {
        UseConditions::SetUp();
        gWeapon = &m_weapon;
        // The global outlives a test, so it goes back to defaults before the source is installed.
        gState = useWPN_STATE{};
        useSetWeaponStateSource(&TestWeaponState);
    }
    void TearDown() override
    {
        gWeapon = nullptr;
        UseConditions::TearDown();
    }

    propFSM m_weapon;
};

TEST_F(UseWeaponConditions, AnEvenReloadCountIsTrue)
{
    dsREF_PTR<ctrlCONDITION_DESC> even = Condition("e { type = \"wpn_even_reload_count\" }");
    ASSERT_TRUE(even);
    EXPECT_FALSE(even->Evaluate(m_context));   // no weapon
    m_context.SetValue(gCtrlKeyWpnProp, &m_weapon);
    // Zero counts as even, so a weapon that has not been reloaded yet gives true; 7 % 2 is 1 and
    // gives false.
    for (int reloads : {0, 1, 2, 7}) {
        gState.reloads = reloads;
        EXPECT_EQ(even->Evaluate(m_context), reloads % 2 == 0) << reloads;
    }
    useSetWeaponStateSource(nullptr);
    EXPECT_FALSE(even->Evaluate(m_context));
}

// Adds the trigger and the three values it needs in the context: the weapon, the usable and the
// use processor. The clip and reserve flags land in the usable's pending flags, the weapon's own
// flag number in the processor's weapon flags.
class UseWeaponFlags : public UseWeaponConditions {
protected:
    void SetUp() override
    {
        UseWeaponConditions::SetUp();
        m_trigger = Trigger("f { type = \"wpn_set_flags\" }");
        ASSERT_TRUE(m_trigger);
        m_context.SetValue(gCtrlKeyWpnProp, &m_weapon);
        m_context.SetValue(gCtrlKeyUsable, static_cast<propBASE*>(&m_usable));
        m_context.SetValue(gCtrlKeyUseProcessor, &m_processor);
    }
    // Returned by reference, so the tests can preset flags such as "wpn_holster" as well as read
    // what the trigger set.
    STRID_FLAGS& FrameFlags() { return m_usable.GetUsableContext().GetPendingFlags(); }
    static bool Has(const STRID_FLAGS& flags, const char* name)
    {
        return flags.Test(uint32_t(fsmNameIndex(dsSTRID(name))));
    }
    // The weapon flags set, "wpn_empty_clip" first.
    std::string Flags()
    {
        // The names are joined in the fixed order of the list, so an expected string must keep
        // that order. Other flags are left out: with only "wpn_holster" set the result is empty.
        std::string out;
        for (const char* name : {"wpn_empty_clip", "wpn_empty", "disable_wpn_reload", "wpn_full_clip"})
            if (Has(FrameFlags(), name))
                out += std::string(out.empty() ? "" : " ") + name;
        return out;
    }

    propUSABLE m_usable;
    usePROCESSOR m_processor;
    dsREF_PTR<ctrlDESC> m_trigger;
};

TEST_F(UseWeaponFlags, ClipAndReserveGiveTheFlagsOfOnePass)
{
    struct CASE {
        float clip, reserve;
        bool busy, fromReserve, full;
        const char* flags;
    };
    // In these rows "wpn_empty" and "disable_wpn_reload" come together, exactly where clip and
    // reserve are both 0. "wpn_full_clip" comes when the clip is full, the reserve is 0 or the
    // weapon draws on the reserve. "wpn_empty_clip" needs an empty clip and a weapon that is not
    // busy; drawing on a reserve of 30 holds it back, on a reserve of 0 it does not.
    const CASE cases[] = {
        // Not busy, clip and reserve empty: all four (full: nothing to reload).
        {0, 0, false, false, false, "wpn_empty_clip wpn_empty disable_wpn_reload wpn_full_clip"},
        {0, 0, true, false, false, "wpn_empty disable_wpn_reload wpn_full_clip"},   // busy
        {0, 30, false, false, false, "wpn_empty_clip"},                             // a reload is possible
        {5, 30, false, false, false, ""},
        {10, 30, false, false, true, "wpn_full_clip"},
        {5, 0, false, false, false, "wpn_full_clip"},   // no reserve
        {0, 30, false, true, false, "wpn_full_clip"},   // fires from the reserve
        {0, 0, false, true, false, "wpn_empty_clip wpn_empty disable_wpn_reload wpn_full_clip"},
    };
    for (const CASE& c : cases) {
        gState = useWPN_STATE{};
        gState.clip = c.clip;
        gState.reserve = c.reserve;
        gState.isBusy = c.busy;
        gState.isDrawingOnReserve = c.fromReserve;
        gState.isClipFull = c.full;
        // Pending flags stay until cleared; without this the four flags of the first row would
        // show up in the third.
        FrameFlags().ClearAll();
        EXPECT_TRUE(m_trigger->Process(m_context)) << c.clip << " " << c.reserve;
        EXPECT_EQ(Flags(), c.flags) << c.clip << " " << c.reserve << " " << c.busy << " " << c.fromReserve;
    }
}

TEST_F(UseWeaponFlags, TheWeaponsFlagGoesToTheProcessorAndHolsteringStopsIt)
{
    const int own = fsmNameIndex(dsSTRID("use_test_weapon_kind"));
    gState.flagNumber = own;
    gState.clip = 5;
    gState.reserve = 5;
    EXPECT_TRUE(m_trigger->Process(m_context));
    EXPECT_TRUE(m_processor.GetWeaponFlags().Test(uint32_t(own)));

    // Holstered this frame: nothing more is set.
    m_processor.GetWeaponFlags().ClearAll();
    FrameFlags().ClearAll();
    FrameFlags().SetName(dsSTRID("wpn_holster"));
    // Empty clip, empty reserve and not busy would give all four flags, and flagNumber is still
    // set, so nothing in either place means the holster flag stopped the trigger before it wrote.
    gState.clip = 0;
    gState.reserve = 0;
    EXPECT_FALSE(m_trigger->Process(m_context));
    EXPECT_EQ(Flags(), "");
    EXPECT_TRUE(m_processor.GetWeaponFlags().IsEmpty());

    // Each value it needs missing: false.
    FrameFlags().ClearAll();
    // Each round leaves out one key, picked by its address, and uses a fresh context so that no
    // value is left from the round before. The holster flag is cleared first, as it would give
    // false by itself.
    for (const ctrlCONTEXT_KEY* key : {&gCtrlKeyWpnProp, &gCtrlKeyUsable, &gCtrlKeyUseProcessor}) {
        ctrlCONTEXT context;
        context.SetPassPtr(&m_pass);
        if (key != &gCtrlKeyWpnProp)
            context.SetValue(gCtrlKeyWpnProp, &m_weapon);
        if (key != &gCtrlKeyUsable)
            context.SetValue(gCtrlKeyUsable, static_cast<propBASE*>(&m_usable));
        if (key != &gCtrlKeyUseProcessor)
            context.SetValue(gCtrlKeyUseProcessor, &m_processor);
        EXPECT_FALSE(m_trigger->Process(context));
    }
    // In the round without a processor the usable was there to take flags, so an empty result
    // shows that the values are checked before anything is written.
    EXPECT_EQ(Flags(), "");
}

}   // namespace
