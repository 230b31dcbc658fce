// The game's HUD marker kinds: placement by kind (the height offsets, the
// gravity lift, a zero gravity at the reference point), what each family
// tells the HUD when added (icon texts with an empty colour), the
// experience marker's timing, "forceShowAll" on every enemy icon, refused
// parameters and unknown kinds, and a kind registered twice.
#include "game/player/dro_hud_markers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace hud_markers_test {

// Drives the HUD markers with started entities and a real "hud" pipe, then compares where they
// stand and what they send. The fixture brings up gravity, events and pipes in that order and
// reads the pipe itself: a marker's SendAdd ends in Take, which turns the message into a SENT.
// Block supplies the object a marker stands on, ObjectOf wraps it as the "object" parameter, and
// Make creates and initialises the marker. Frame time, registered kinds and the UI observer
// outlive a single test, so whatever a test changes there is put back before the next one.
struct SENT {
    std::string event;
    std::string type;
    std::string iconName;
    std::string iconColor;
    bool onlyForVisible = false;
};

class droHudMarkers : public entity_test::EntityTest {
protected:
    // A failed ASSERT leaves SetUp at once; gtest then skips the test body but still calls
    // TearDown. Each stage needs the ones before it, so keep the order.
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        // An event manager may already exist. In that case this thread attaches to it and TearDown
        // leaves it alone; the flag is set before the call so that it also holds when the call
        // fails.
        m_ownEvents = !dsEVENT_MGR::IsCreated();
        ASSERT_TRUE(m_ownEvents ? dsEVENT_MGR::Create() : dsEVENT_MGR::AttachThread());
        dsPipeMgrCreate();
        ASSERT_TRUE(dsGetPipeMgr()->CreatePipe(dsSTRID("hud")));
        auto* callback = new dsPIPE_CLASS_FUNC_CB<droHudMarkers>(this, &droHudMarkers::Take);
        // Wrapped as owned, so the fixture keeps no pointer to the callback and never deletes it.
        // The callback holds this fixture, which is why the pipe manager must be destroyed before
        // the fixture goes.
        ASSERT_TRUE(dsGetPipeMgr()->RegisterReader(dsSTRID("hud"), dsPIPE_READER_REF::Wrap(callback, dsREF_OWNED)));
        ASSERT_TRUE(droRegisterHudMarkers());
        // One cube at the template's origin, shared by the instances Block makes, so an instance's
        // position is also its cube's position.
        m_cubes = phystest::CubeTemplate(*m_scene, {{0.0f, 0.0f, 0.0f}});
    }
    // Undoes SetUp with the entities first: they are removed while gravity, pipes, events and the
    // physics world still exist. The world goes last, after the gravity objects and the scene side
    // that used it.
    void TearDown() override
    {
        // The experience test sets a frame time of 0.1, which would otherwise carry over into
        // later tests.
        gsFRAME_STATE::SetFrameTime(0.0f);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        dsPipeMgrDestroy();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }

    // Runs inside the marker's send call, so a test can look at m_sent on the line after SendAdd.
    bool Take(dsSTRID event, const dsPARAM_LIST_VIEW& params, bool)
    {
        // A missing parameter reads as an empty string, so an expected "" accepts both an absent
        // value and an empty one.
        const auto text = [&](const char* key) {
            const dsPARAM* p = params.FindByName(key);
            return p ? std::string(p->value.AsString().CStr()) : std::string();
        };
        SENT sent;
        sent.event = event.GetStr();
        sent.type = text("type");
        sent.iconName = text("iconName");
        sent.iconColor = text("iconColor");
        const dsPARAM* only = params.FindByName("onlyForVisible");
        // Absent counts as false here as well.
        sent.onlyForVisible = only && only->value.AsBool();
        m_sent.push_back(sent);
        return true;
    }

    // A started entity on a unit cube at the point.
    entENTITY* Block(const char* name, const m3dV& at)
    {
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        EXPECT_NE(entity, nullptr);
        objINSTANCE* instance = m_scene->CreateInstance(m_cubes, nullptr);
        instance->SetName(name);
        instance->SetPosition(at);
        instance->Show();
        // The instance gets its name, place and visibility before it is attached, and is attached
        // before StartObject, so the entity starts with its box and position in place.
        entity->SetInstance(instance);
        entity->SetName(dsSTRING(name));
        EXPECT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
        return entity;
    }
    static dsDATA ObjectOf(entENTITY* entity)
    {
        dsDATA value;
        // The marker receives the entity's script object, not the C++ pointer, just as a parameter
        // list from script would carry it.
        dsDataFromObjectRef(value, entity->GetSslObj());
        return value;
    }
    // A marker of the kind made from the parameters; null when refused.
    static std::unique_ptr<plrOBSERVABLE> Make(const char* kind, const dsVECTOR_PARAM_LIST& params)
    {
        // An unknown kind is reported as a failure here, so that a null result in the refusal
        // checks can't come from a misspelt kind name.
        std::unique_ptr<plrOBSERVABLE> marker(plrCreateObservable(kind));
        EXPECT_NE(marker, nullptr) << kind;
        // Init decides whether the parameters suffice. On refusal the unique_ptr deletes the
        // half-made marker and the caller gets null.
        if (!marker || !marker->Init(params))
            return nullptr;
        return marker;
    }

    droPHYS_SYSTEM m_physics;
    objTEMPLATE* m_cubes = nullptr;
    bool m_ownEvents = false;
    std::vector<SENT> m_sent;
};

TEST_F(droHudMarkers, EachKindPlacesItselfAboveItsObjectAgainstGravity)
{
    entENTITY* block = Block("block", m3dV{1.0f, 2.0f, 3.0f});
    // Read from the instance instead of written as a number, so the expectations follow the box's
    // own measure of height.
    const float height = block->GetInstance()->GetOBox().size[1];
    const m3dV at{1.0f, 2.0f, 3.0f};
    const struct {
        const char* what;
        const char* kind;
        float customOffset;   // below 0: none given
        float markerOffset;   // below 0: none given
        // The expected rise along world y, which is against gravity in this level.
        float lift;
    } cases[] = {
        {"an enemy: 0.1 over its box", "EnemyMarker", -1.0f, -1.0f, 0.1f + height},
        {"an ally with a custom offset", "AllyMarker", 2.0f, -1.0f, 2.1f},
        {"a weapon with a marker offset", "WeaponMarker", -1.0f, 0.5f, 0.5f + height},
        {"a tiny marker offset keeps 0.1", "AmmoMarker", -1.0f, 0.0000005f, 0.1f + height},
        {"an enemy icon", "MPIconEnemy", 1.0f, -1.0f, 1.1f},
        {"the grenade indicator", "GrenadeIndicator", -1.0f, -1.0f, 0.1f + height},
    };
    // The lift is a base plus a height. The base is 0.1 unless a markerOffset above a tiny
    // threshold replaces it: 0.5 does, 0.0000005 does not. The height is the box's unless
    // customOffset replaces it, so 2.0 gives 0.1 + 2.0 = 2.1 and the ally's marker stands at y = 2
    // + 2.1 = 4.1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dsVECTOR_PARAM_LIST params;
        params.Add(dsSTRID("object"), ObjectOf(block));
        // The item type and nickname are given to all the kinds so that one list serves the whole
        // table; the weapon and icon families refuse to start without theirs.
        params.Add(dsSTRID("itemType"), dsDATA::FromString(dsSTRING("rifle")));
        params.Add(dsSTRID("nickName"), dsDATA::FromString(dsSTRING("Bob")));
        if (c.customOffset >= 0.0f)
            params.Add(dsSTRID("customOffset"), dsDATA::FromFloat(c.customOffset));
        if (c.markerOffset >= 0.0f)
            params.Add(dsSTRID("markerOffset"), dsDATA::FromFloat(c.markerOffset));
        const std::unique_ptr<plrOBSERVABLE> marker = Make(c.kind, params);
        ASSERT_NE(marker, nullptr);
        m3dV point;
        ASSERT_TRUE(marker->GetPosition(point));
        EXPECT_NEAR((point - (at + m3dV{0.0f, c.lift, 0.0f})).Length(), 0.0f, 1e-4f);
        // A result of 0 from rfind with start 0 means "begins with"; what follows the prefix is
        // left open.
        EXPECT_EQ(std::string(marker->name.CStr()).rfind("block_observable_", 0), 0u) << marker->name.CStr();
    }

    // A point sits one unit against gravity.
    dsVECTOR_PARAM_LIST point;
    // No MPPointPosY is given, so y starts from 0 and the unit of lift makes it 1. The block at
    // (1, 2, 3) is passed as the object but does not move the point.
    point.Add(dsSTRID("object"), ObjectOf(block));
    point.Add(dsSTRID("MPPointPosX"), dsDATA::FromFloat(4.0f));
    point.Add(dsSTRID("MPPointPosZ"), dsDATA::FromFloat(-4.0f));
    const std::unique_ptr<plrOBSERVABLE> capture = Make("MPPointCaptureRed", point);
    ASSERT_NE(capture, nullptr);
    m3dV where;
    ASSERT_TRUE(capture->GetPosition(where));
    EXPECT_NEAR((where - m3dV{4.0f, 1.0f, -4.0f}).Length(), 0.0f, 1e-5f);

    // A weightless entity's marker sits at its reference point, whatever
    // its offsets: the lift is a multiple of its own gravity.
    entENTITY* floating = Block("floating", at);
    // The entity gets a gravity of its own with strength 0, which takes the place of the level's
    // for its marker.
    ASSERT_NE(gravity_test::AddGravity(floating, {0.0f}), nullptr);
    dsVECTOR_PARAM_LIST still;
    still.Add(dsSTRID("object"), ObjectOf(floating));
    // Under the level's gravity this offset would lift the marker by 3.1; multiplied by zero
    // gravity it must vanish.
    still.Add(dsSTRID("customOffset"), dsDATA::FromFloat(3.0f));
    const std::unique_ptr<plrOBSERVABLE> neutral = Make("NeutralMarker", still);
    ASSERT_NE(neutral, nullptr);
    ASSERT_TRUE(neutral->GetPosition(where));
    EXPECT_NEAR((where - at).Length(), 0.0f, 1e-5f);
}

TEST_F(droHudMarkers, TheAddTellsTheTypeAndIconsWithAnEmptyColourForOtherTeams)
{
    entENTITY* block = Block("block", m3dV{0.0f, 0.0f, 0.0f});
    const struct {
        const char* what;
        const char* kind;
        // -2 stands for leaving the parameter out, so that -1 stays usable as a real team number.
        int team;   // below -1: none given
        const char* type;
        const char* iconName;
        const char* iconColor;
        bool onlyForVisible;
    } cases[] = {
        {"a friend of team 1", "MPIconFriend", 1, "MPTopText", "|idle_blue| Bob", "blue", true},
        {"a co-op mate of team 2", "MPIconCoop", 2, "MPTopText", "|idle_red| Bob", "red", true},
        {"team 0", "MPIconFriend", 0, "MPTopText", "|idle_| Bob", "", true},
        {"team 3", "MPIconFriend", 3, "MPTopText", "|idle_| Bob", "", true},
        {"no team", "MPIconFriend", -2, "MPTopText", "|idle_| Bob", "", true},
        {"an enemy icon: the name alone", "MPIconEnemy", 2, "MPTopText", "Bob", "red", true},
        {"a weapon: its item type", "WeaponMarker", -2, "WeaponMarker", "rifle", "", true},
        {"a bleeding mate, shown at the edge", "BleedingMateMarker", -2, "BleedingMateMarker", "", "", false},
    };
    // Teams 1 and 2 give "blue" and "red", and a friend's icon text puts that colour into its tag:
    // team 1 gives "|idle_blue| Bob". For another team, or none, the colour is empty but the tag
    // stays, as "|idle_| Bob".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dsVECTOR_PARAM_LIST params;
        params.Add(dsSTRID("object"), ObjectOf(block));
        params.Add(dsSTRID("nickName"), dsDATA::FromString(dsSTRING("Bob")));
        params.Add(dsSTRID("itemType"), dsDATA::FromString(dsSTRING("rifle")));
        if (c.team >= -1)
            params.AddInt(dsSTRID("team"), c.team);
        const std::unique_ptr<plrOBSERVABLE> marker = Make(c.kind, params);
        ASSERT_NE(marker, nullptr);
        // Drops anything sent while the marker was made, so that the count of one below belongs to
        // SendAdd alone.
        m_sent.clear();
        marker->SendAdd();
        ASSERT_EQ(m_sent.size(), 1u);
        EXPECT_EQ(m_sent[0].event, "uiEntityMarkerAdd");
        // The type sent need not be the kind's name: the friend, co-op and enemy icons all go out
        // as "MPTopText", while the weapon and the bleeding mate send their own.
        EXPECT_EQ(m_sent[0].type, c.type);
        EXPECT_EQ(m_sent[0].iconName, c.iconName);
        EXPECT_EQ(m_sent[0].iconColor, c.iconColor);
        EXPECT_EQ(m_sent[0].onlyForVisible, c.onlyForVisible);
    }
    // What a family needs and does not get refuses it.
    dsVECTOR_PARAM_LIST bare;
    bare.Add(dsSTRID("object"), ObjectOf(block));
    // The object is there but the item type or the nickname is not.
    for (const char* kind : {"WeaponMarker", "MPIconFriend"})
        EXPECT_EQ(Make(kind, bare), nullptr) << kind;
    dsVECTOR_PARAM_LIST none;
    // Without an object these kinds refuse too, the capture point included, although its position
    // comes from coordinates.
    for (const char* kind : {"EnemyMarker", "MPPointDefendBlue", "MPExperience"})
        EXPECT_EQ(Make(kind, none), nullptr) << kind;
}

TEST_F(droHudMarkers, AnExperienceMarkerHidesAfterItsTimeAndGoesSixTenthsLater)
{
    entENTITY* block = Block("block", m3dV{0.0f, 0.0f, 0.0f});
    dsVECTOR_PARAM_LIST params;
    params.Add(dsSTRID("object"), ObjectOf(block));
    params.AddInt(dsSTRID("exp"), 25);
    // With both times at zero, the first update already ends the following and the visible phase.
    params.Add(dsSTRID("timeUpdatePos"), dsDATA::FromFloat(0.0f));
    params.Add(dsSTRID("timeVisible"), dsDATA::FromFloat(0.0f));
    const std::unique_ptr<plrOBSERVABLE> marker = Make("MPExperience", params);
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->visible);
    m_sent.clear();
    marker->SendAdd();
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].iconName, "UI_XP_GAIN, 25");

    // It followed its object for its first frame only.
    m3dV first;
    // Taken before any update, while the marker still follows its object; the later position is
    // compared with this one.
    ASSERT_TRUE(marker->GetPosition(first));
    gsFRAME_STATE::SetFrameTime(0.1f);
    marker->SendUpdate(plrMARKER_UPDATE{});
    EXPECT_FALSE(marker->visible) << "hidden at its first update";
    // The object moves 5 units after the following has ended, so a marker still bound to it would
    // fail the comparison by 5.
    block->GetInstance()->SetPosition(m3dV{5.0f, 0.0f, 0.0f});
    m3dV later;
    ASSERT_TRUE(marker->GetPosition(later));
    EXPECT_NEAR((later - first).Length(), 0.0f, 1e-6f);

    // An expired marker answers true even to an empty request, and the loop uses that as the sign
    // that it may be removed. The limit of 20 ends the loop if the marker never expires.
    const dsVECTOR_PARAM_LIST request;
    int updates = 1;
    while (!marker->Matches(request) && updates < 20) {
        marker->SendUpdate(plrMARKER_UPDATE{});
        ++updates;
    }
    // 0.7 s of updates: past 0.6 after it hid.
    EXPECT_EQ(updates, 7);
}

TEST_F(droHudMarkers, ForceShowAllReachesEveryEnemyIconAndUnknownKindsAddNothing)
{
    // The observer is created for this test alone and released at its end.
    ASSERT_TRUE(plrRegisterUiObserverClass());
    plrUI_OBSERVER* observer = plrGetUiObserver();
    ASSERT_NE(observer, nullptr);
    entENTITY* first = Block("first", m3dV{0.0f, 0.0f, 5.0f});
    entENTITY* second = Block("second", m3dV{1.0f, 0.0f, 5.0f});
    for (entENTITY* entity : {first, second}) {
        dsVECTOR_PARAM_LIST params;
        params.Add(dsSTRID("type"), dsDATA::FromString(dsSTRING("MPIconEnemy")));
        params.Add(dsSTRID("object"), ObjectOf(entity));
        params.Add(dsSTRID("nickName"), dsDATA::FromString(dsSTRING("Foe")));
        EXPECT_TRUE(observer->AddObservable(params));
    }
    dsVECTOR_PARAM_LIST unknown;
    unknown.Add(dsSTRID("type"), dsDATA::FromString(dsSTRING("t_no_such_marker")));
    unknown.Add(dsSTRID("object"), ObjectOf(first));
    // The refused kind must leave no entry behind, so the count stays at the two icons.
    EXPECT_FALSE(observer->AddObservable(unknown));
    ASSERT_EQ(observer->GetObservableCount(), 2);

    dsVECTOR_PARAM_LIST force;
    force.AddBool(dsSTRID("forceShowAll"), true);
    // The request names no object, so it is not aimed at one marker; both icons have to take the
    // flag.
    observer->ShowObservable(force);
    for (int i = 0; i < 2; ++i) {
        auto* icon = dynamic_cast<droMARKER_MP_ICON_ENEMY*>(observer->GetObservable(i));
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->forceShowAll) << i;
    }
    // With it an icon in view shows, out of view hides.
    auto* icon = dynamic_cast<droMARKER_MP_ICON_ENEMY*>(observer->GetObservable(0));
    // The view flag is set by hand, so KindUpdate's choice is tested apart from any camera. It
    // returns true both when it shows the icon and when it hides it.
    icon->inViewFrustum = true;
    EXPECT_TRUE(icon->KindUpdate(plrOBSERVER_VIEW{}));
    EXPECT_TRUE(icon->visible);
    icon->inViewFrustum = false;
    EXPECT_TRUE(icon->KindUpdate(plrOBSERVER_VIEW{}));
    EXPECT_FALSE(icon->visible);
    observer->RemoveAllObservables();
    plrReleaseUiObservers();
}

class OTHER_ENEMY final : public plrOBSERVABLE {
public:
    const char* GetKindName() const override { return "EnemyMarker"; }
};

TEST_F(droHudMarkers, AKindRegisteredFirstStays)
{
    // The table outlives the test, and the name may already be taken by the game's kind from
    // SetUp. This direct call replaces it, whereas droRegisterHudMarkers leaves a taken name as it
    // is.
    plrRegisterObservableKind("EnemyMarker", []() -> plrOBSERVABLE* { return new OTHER_ENEMY(); });
    ASSERT_TRUE(droRegisterHudMarkers());
    std::unique_ptr<plrOBSERVABLE> made(plrCreateObservable("EnemyMarker"));
    EXPECT_NE(dynamic_cast<OTHER_ENEMY*>(made.get()), nullptr);
    // Back to the game's own for the other tests.
    plrRegisterObservableKind("EnemyMarker", nullptr);
    // Registering null has freed the name, so this call fills it with the game's kind again.
    // Without both steps later tests would get OTHER_ENEMY.
    ASSERT_TRUE(droRegisterHudMarkers());
    made.reset(plrCreateObservable("EnemyMarker"));
    EXPECT_NE(dynamic_cast<droMARKER_ENTITY*>(made.get()), nullptr);
}

}   // namespace hud_markers_test
