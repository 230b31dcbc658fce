// The player weapon states: their registration in the conductor registry,
// the binding to the weapon, the scope and the fixed zoom, the camera
// correction, the spread, the shot report and the grenade target; and a
// weapon machine built from a description of the eight types.
#include "engine/player/ws_plr_weapon.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_cursor.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_names.h"
#include "engine/player/ws_shields.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/wpn/wpn_list.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/player/ws_aim_world_support.h"

namespace {

// One UI event as heard: its name and its parameters.
struct HEARD {
    // The event's registered name, looked up from its index, so that tests can filter by the text
    // they subscribed with.
    std::string name;
    // Parameters that OnUiEvent does not sort elsewhere land here as floats, including whole
    // numbers such as player_id and num1.
    std::map<std::string, float> numbers;
    std::map<std::string, bool> flags;
    std::string type;
};
// Events in order of arrival. It is global because the subscribed callback is a plain function
// with no fixture to write to, so it outlives a test and SetUp has to empty it.
std::vector<HEARD> gHeard;

// Copies the event into a HEARD during the call, so tests can look at it after the event itself is
// gone. The key decides how a value is read: "wpnType" as a string, "instant" and "isLow" as
// flags, the rest as a float. A new string or flag parameter needs its own branch here, or it is
// read as a number.
void OnUiEvent(const dsEVENT* event)
{
    HEARD heard;
    heard.name = dsEVENT_MGR::GetEventName(event->eventIndex).GetStr();
    for (int32_t i = 0; i < event->paramCount; ++i) {
        const std::string key = event->params[i].name.GetStr();
        if (key == "wpnType")
            heard.type = event->params[i].value.AsString().CStr();
        else if (key == "instant" || key == "isLow")
            heard.flags[key] = event->params[i].value.AsBool();
        else
            heard.numbers[key] = event->params[i].value.AsFloat();
    }
    gHeard.push_back(heard);
}

// Returns copies, so a result stays usable after gHeard is cleared or grows. An event that was not
// heard gives an empty vector.
std::vector<HEARD> Heard(const std::string& name)
{
    std::vector<HEARD> out;
    for (const HEARD& heard : gHeard)
        if (heard.name == name)
            out.push_back(heard);
    return out;
}

// Only these names are subscribed, so only they reach gHeard. A test that expects silence proves
// something only for an event listed here; add a name before checking it.
const char* const kUiEvents[] = {"onZoomRatioChanged", "asSetWeaponShotSpread", "uiAmmoChanged", "uiOnLowAmmo",
                                 "uiOnLowAmmoInClip"};

// Builds the small world a weapon state binds to: a player with a camera and a weapon list, a
// separate gun entity whose weapon the player holds, and a context naming them. Tests make states
// with Make, drive them by events or direct calls, and read the results from the states, the
// camera, the context flags and gHeard.
class WeaponStates : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        // The registrations come before the objects: the camera below is created from the brand
        // entry "plr_camera", and Make takes its kinds from the conductor registry.
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(plrRegisterCamera());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(wpnRegisterListClasses());
        ASSERT_TRUE(plrRegisterWeaponStates());
        // The event manager has to exist before the subscriptions in the loop below; TearDown
        // destroys it again.
        ASSERT_TRUE(dsEVENT_MGR::Create());
        for (const char* name : kUiEvents)
            ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText(name), OnUiEvent, 0));
        // From here to the spread reset, state that lives outside the fixture is put back to a
        // known start, so that the outcome does not depend on which test ran before.
        gHeard.clear();
        gsClearCameras();
        gsAddCamera();
        gsFRAME_STATE::SetFrameTime(0.0f);
        // An unchanged spread is not sent again, and the value last sent is held outside any
        // single state. Without this reset, a value left by an earlier test could suppress the
        // first event of the next one.
        wsSPREAD_STATE::ResetLastSentSpread();

        m_cameraDesc = new plrCAMERA_DESC();
        m_cameraDesc->ReadParams(Section("c { modes { default { fov { value = 60 } } } }").GetSectionDef("c"), "test");
        m_player = StartEntity("entity", "player_1");
        m_camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        ASSERT_NE(m_camera, nullptr);
        // The description is in place before Init runs. m_cameraDesc keeps a reference for the
        // length of the test.
        m_camera->SetDesc(m_cameraDesc.Get());
        m_player->GetContainer()->AppendPlain(m_camera);
        m_camera->Attach(m_player, propCREATE_CONTEXT());
        ASSERT_TRUE(m_camera->Init());
        // The list knows the type "rifle": its upgrade state holds the zoom.
        WPN_TYPE_DESC rifle;
        rifle.name = dsSTRID("rifle");
        rifle.wpnType = dsSTRID("rifle");
        // With one entry in the list, "rifle" has index 0, the index SetZoomUpgrade uses.
        m_listDesc->GetParams().weapons = {rifle};
        m_list = new wpnLIST();
        m_list->SetDesc(m_listDesc.Get());
        m_player->GetContainer()->AppendPlain(m_list);
        m_list->Attach(m_player, propCREATE_CONTEXT());
        // This is the one player the fixture lists; the HUD events are expected to carry player_id
        // 0 for it.
        gsGetPlayerList().AddEntity(m_player, sslOBJ_REF(), true);

        m_gun = StartEntity("entity", "gun");
        m_weapon = new wpnWEAPON();
        m_gun->GetContainer()->AppendPlain(m_weapon);
        // The weapon sits on the gun, but its holder is the player. The context keeps the same
        // split: the gun is the usable, the player is the user.
        m_weapon->SetHolder(m_player);
        // Has to match the type name in the list above, so that the upgrade set there applies to
        // this gun. It is also the "wpnType" that the ammunition event reports.
        m_weaponDesc->wpnType = dsSTRID("rifle");
        m_weapon->SetDesc(m_weaponDesc.Get());

        m_commands = gsiCONTEXT::REF::Create();
        // The context keeps the commands; the fixture holds plain pointers so that tests can write
        // value and state directly. They are good only while m_commands holds the context.
        m_zoomIn = m_commands.Get()->AddCmd(dsSTRID("zoom_in"));
        m_zoomOut = m_commands.Get()->AddCmd(dsSTRID("zoom_out"));
        m_input.SetContext(m_commands);

        const plrNAMES& names = plrGetNames();
        m_context = std::make_unique<ctrlCONTEXT>();
        // A state finds its weapon through the usable entity. The camera and input entries may be
        // missing: some tests clear them to check that the states cope.
        m_context->SetValue(gCtrlKeyEntUsable, m_gun);
        m_context->SetValue(gCtrlKeyEntUser, m_player);
        m_context->SetValue(names.cameraItem, m_camera);
        m_context->SetValue(names.plrInput, &m_input);
        // The context gets the address, not the value, so a test moves to another pass just by
        // writing m_pass.
        m_context->SetPassPtr(&m_pass);
    }
    void TearDown() override
    {
        // States go first. They were initialised from raw pointers into m_descs and bound to
        // m_context, and on destruction they remove their handlers from the weapon, so all three
        // must still exist at this point.
        m_states.clear();
        m_descs.clear();
        m_context.reset();
        m_commands = gsiCONTEXT::REF();
        gsGetPlayerList().Clear();
        gsClearCameras();
        dsEVENT_MGR::Destroy();
        gsFRAME_STATE::SetFrameTime(0.0f);
        EntityTest::TearDown();
        // The registered descriptions are dropped only after the states, their descriptions and
        // the entities are gone.
        ctrlUnregisterDescriptions();
        fsmReleaseEventMaps();
        osSetThreadIndex(-1);
    }

    // Parses the text and returns its root. Callers still pick the named section inside, for
    // example "s" in Make or "c" for the camera.
    static psSECTION Section(const std::string& text)
    {
        return psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "x", "", "mem");
    }

    // A state of the kind, its description read from `keys` (a section's
    // body), bound to the fixture's context through its event map.
    template <class STATE>
    STATE* Make(const char* kind, const std::string& keys = "")
    {
        // Runs the steps in the order a state needs: create and load the description, create the
        // state of the same kind, initialise it, then send it the context. A failed step records a
        // test failure and returns null, which callers check with ASSERT_NE where they go on to
        // use the state.
        fsmSTATE_FACTORY& registry = GetConductorRegistry();
        std::unique_ptr<fsmSTATE_DESC> desc(registry.CreateDesc(dsSTRID(kind), nullptr));
        EXPECT_NE(desc, nullptr) << kind;
        if (!desc)
            return nullptr;
        desc->Load(Section("s { " + keys + " }").GetSectionDef("s"), "test");
        std::unique_ptr<fsmSTATE> state(registry.CreateState(dsSTRID(kind)));
        // Checks that the registry maps the kind to the class the test asked for, not merely that
        // it creates some state.
        auto* typed = dynamic_cast<STATE*>(state.get());
        EXPECT_NE(typed, nullptr) << kind;
        if (!typed)
            return nullptr;
        // The state gets a plain pointer to the description, so the description must outlive it;
        // m_descs takes care of that below.
        typed->InitFromDesc(desc.get(), &registry);
        // The binding to the weapon happens inside this event. The record is a local, needed only
        // during the call.
        fsmCONDUCTOR_CONTEXT record{m_context.get()};
        typed->HandleEvent(fsmGetSetCtrlContextEventId(), &record);
        // Moving the owners does not move the objects, so `typed` stays valid until m_states is
        // cleared.
        m_descs.push_back(std::move(desc));
        m_states.push_back(std::move(state));
        return typed;
    }
    // Sends an event by name without data, directly to one state and not through a machine.
    void Send(fsmSTATE* state, const char* event) { state->HandleEvent(dsSTRID(event), nullptr); }
    // One wheel notch (the step bit) up or down.
    void Notch(fsmSTATE* state, bool up)
    {
        // Both commands are written every time, so a leftover value from the opposite direction
        // cannot take part. The mouse-motion bit marks the input as a wheel step; with gsiCMD_ON
        // alone the same event is treated as analog input.
        m_zoomIn->value = up ? 1.0f : 0.0f;
        m_zoomOut->value = up ? 0.0f : 1.0f;
        m_zoomIn->state = up ? gsiCMD_ON | gsiCMD_ON_BY_MOUSE_MOTION : 0;
        m_zoomOut->state = up ? 0 : gsiCMD_ON | gsiCMD_ON_BY_MOUSE_MOTION;
        Send(state, up ? "weapon__zoom_in" : "weapon__zoom_out");
    }
    // The current grade's zoom of "rifle" in the player's list.
    void SetZoomUpgrade(float zoom)
    {
        // Index 0 is "rifle", the list's only type. The zoom is written to the grade currently in
        // force. A failed ASSERT here ends this helper but not the calling test.
        WPN_UPGRADE_STATE* state = m_list->FindOrAddUpgradeState(0);
        ASSERT_NE(state, nullptr);
        state->grades[size_t(state->currentGrade)].zoom = zoom;
    }
    // Reads the pending flags, where the states put their results. SetFlag writes the effective
    // flags, which the states read as input, so the two helpers deliberately work on different
    // sets.
    bool PendingFlag(const fsmNAME_ID& flag) const { return m_context->GetPendingFlags().Test(flag.GetIndex()); }
    void SetFlag(const fsmNAME_ID& flag, bool on)
    {
        if (on)
            m_context->GetEffectiveFlags().Set(flag.GetIndex());
        else
            m_context->GetEffectiveFlags().Clear(flag.GetIndex());
    }

    dsREF_PTR<plrCAMERA_DESC> m_cameraDesc;
    dsREF_PTR<wpnLIST_DESC> m_listDesc{new wpnLIST_DESC()};
    dsREF_PTR<wpnWEAPON_DESC> m_weaponDesc{new wpnWEAPON_DESC()};
    entENTITY* m_player = nullptr;
    entENTITY* m_gun = nullptr;
    plrCAMERA* m_camera = nullptr;
    wpnLIST* m_list = nullptr;
    wpnWEAPON* m_weapon = nullptr;
    gsiCONTEXT::REF m_commands;
    gsiCOMMAND* m_zoomIn = nullptr;
    gsiCOMMAND* m_zoomOut = nullptr;
    plrINPUT m_input;
    std::unique_ptr<ctrlCONTEXT> m_context;
    // Read by the context through the pointer set in SetUp. The value 0x10 stands for the
    // modify-context pass in the shot test; 1 is a pass in which no shot is marked.
    uint8_t m_pass = 1;
    // Declared before m_states, so that even plain member destruction, which runs in reverse
    // order, removes the states before the descriptions they point to.
    std::vector<std::unique_ptr<fsmSTATE_DESC>> m_descs;
    std::vector<std::unique_ptr<fsmSTATE>> m_states;
};

TEST_F(WeaponStates, TheEightTypesAreConductorKindsAndBindToTheUsablesWeapon)
{
    fsmSTATE_FACTORY& registry = GetConductorRegistry();
    // SetUp has already registered the states once, so the call below is the second registration
    // and the count must not move.
    const int before = registry.KindCount();
    ASSERT_TRUE(plrRegisterWeaponStates());
    EXPECT_EQ(registry.KindCount(), before) << "a second registration replaces the entries in place";
    // The first four kinds are not weapon states; they must still be found in the same registry
    // after the weapon kinds are added. The eight names beginning with "wpn_" are the types under
    // test.
    for (const char* kind : {"composer_state", "base", "timer", "container", "wpn_ctrl_state", "wpn_zooming_state",
                             "wpn_aiming_cam_correction", "wpn_zooming_state_sniper", "wpn_shooting_state",
                             "wpn_spread_state", "wpn_grenade_state", "wpn_grenade_state_shooting"})
        EXPECT_TRUE(registry.HasKind(dsSTRID(kind))) << kind;
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("fsm_conductor")), &registry);

    auto* plain = Make<wsWPN_STATE>("wpn_ctrl_state");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetWeapon(), m_weapon);
    EXPECT_EQ(plain->GetCtrlContext(), m_context.get());

    // A usable without a weapon: no weapon, and nothing to subscribe to.
    entENTITY* empty = StartEntity("entity", "empty");
    // Affects only states bound from now on: `plain` was bound to the gun earlier and gets no new
    // event.
    m_context->SetValue(gCtrlKeyEntUsable, empty);
    auto* correction = Make<wsCAM_CORRECTION_STATE>("wpn_aiming_cam_correction");
    auto* shooting = Make<wsSHOOTING_STATE>("wpn_shooting_state");
    ASSERT_NE(shooting, nullptr);
    EXPECT_EQ(correction->GetWeapon(), nullptr);
    EXPECT_EQ(shooting->GetWeapon(), nullptr);
    EXPECT_FALSE(m_weapon->HasHandler(wpnCamCorrectionRequestId()));
    EXPECT_FALSE(m_weapon->HasHandler(wpnTargetRequestId()));

    // Bound to the gun, a state answers until it goes.
    m_context->SetValue(gCtrlKeyEntUsable, m_gun);
    fsmCONDUCTOR_CONTEXT record{m_context.get()};
    // Sending the context again rebinds an existing state: it had no weapon, and now takes the
    // gun's and subscribes its handlers.
    shooting->HandleEvent(fsmGetSetCtrlContextEventId(), &record);
    EXPECT_TRUE(m_weapon->HasHandler(wpnTargetRequestId()));
    EXPECT_TRUE(m_weapon->HasHandler(wpnShootEventId()));
    m_states.clear();
    EXPECT_FALSE(m_weapon->HasHandler(wpnTargetRequestId())) << "a state that goes leaves no handler behind";
}

TEST_F(WeaponStates, TheCameraCorrectionAnswersItsKeysWithTheUpAndDownDefaults)
{
    struct CASE {
        const char* keys;
        wpnCAM_CORRECTION expected;
    };
    // The expected values are height, height up, height down and distance. In the last case corrY
    // = 0.2 and corrYUp = -1 give 0.2, -1, 0.2: up has its own key, while down falls back to
    // corrY. The -1 is taken as a real value, not as a sign for "not set". A missing corrDist
    // gives 4.
    const CASE cases[] = {{"", {0.0f, 0.0f, 0.0f, 4.0f}},
                          {"corrY = 0.5", {0.5f, 0.5f, 0.5f, 4.0f}},
                          {"corrDist = 7\ncorrY = 0.2\ncorrYUp = -1", {0.2f, -1.0f, 0.2f, 7.0f}}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        // Removes the previous case's state and with it its handler, so that only the state under
        // test can answer the request.
        m_states.clear();
        ASSERT_NE(Make<wsCAM_CORRECTION_STATE>("wpn_aiming_cam_correction", c.keys), nullptr);
        // Filled with 9, a value no case expects, so a field that the handler leaves alone shows
        // up as a failure.
        wpnCAM_CORRECTION out{9.0f, 9.0f, 9.0f, 9.0f};
        m_weapon->Notify(wpnCamCorrectionRequestId(), &out);
        EXPECT_EQ(out.height, c.expected.height);
        EXPECT_EQ(out.heightUp, c.expected.heightUp);
        EXPECT_EQ(out.heightDown, c.expected.heightDown);
        EXPECT_EQ(out.distance, c.expected.distance);
    }
}

TEST_F(WeaponStates, TheScopeStepsByNotchesAndTellsTheHudWholeRatios)
{
    auto* sniper = Make<wsZOOMING_SNIPER_STATE>("wpn_zooming_state_sniper", "zoomMax = 4");
    ASSERT_NE(sniper, nullptr);
    sniper->Enter();
    Send(sniper, "enter_minizoom");
    EXPECT_EQ(sniper->GetMaxZoom(), 4.0f);
    EXPECT_EQ(sniper->GetZoom(), 1.0f);
    EXPECT_TRUE(Heard("onZoomRatioChanged").empty()) << "opening at zoom 1 changes nothing";

    Notch(sniper, true);
    // One notch adds 0.5: 1 becomes 1.5. The target scale of the field of view is the inverse of
    // the zoom, 1 / 1.5 or about 0.667.
    EXPECT_EQ(sniper->GetZoom(), 1.5f);
    EXPECT_FLOAT_EQ(m_camera->GetTargetFovScale(), 1.0f / 1.5f);
    EXPECT_EQ(m_camera->GetFovScale(), 1.0f) << "a notch blends at the mouse speed";
    struct CASE {
        float zoom;
        float ratio;
    };
    // The ratio is twice the zoom, cut down to a whole number: 1.75 gives 3.5 and is told as 3,
    // while 2.5 gives exactly 5. Each zoom differs from the one before it, starting from 1.5,
    // because an unchanged zoom would send no event.
    for (const CASE& c : {CASE{1.75f, 3.0f}, CASE{1.0f, 2.0f}, CASE{1.5f, 3.0f}, CASE{2.5f, 5.0f}}) {
        gHeard.clear();
        sniper->SetZoom(c.zoom, false);
        const auto heard = Heard("onZoomRatioChanged");
        ASSERT_EQ(heard.size(), 1u) << c.zoom;
        EXPECT_EQ(heard[0].numbers.at("ratio"), c.ratio) << c.zoom;
        EXPECT_EQ(heard[0].numbers.at("player_id"), 0.0f);
    }
    gHeard.clear();
    // Floats near 2.5 lie about 2.4e-7 apart, so this value really differs from 2.5 and the test
    // does reach the tolerance instead of comparing equal numbers.
    sniper->SetZoom(2.5f + 5e-7f, true);
    EXPECT_TRUE(gHeard.empty()) << "a change within 1e-6 fires nothing";

    // Notches stop at the ends.
    for (int i = 0; i < 6; ++i)
        Notch(sniper, true);
    EXPECT_EQ(sniper->GetZoom(), 4.0f);
    for (int i = 0; i < 8; ++i)
        Notch(sniper, false);
    EXPECT_EQ(sniper->GetZoom(), 1.0f);
}

TEST_F(WeaponStates, AFastWheelJumpsToTheEndsAndATriggerZoomsByTheFrameTime)
{
    // At this mouse sensitivity a single notch covers the whole range, from 1 to 4 and back,
    // instead of moving by 0.5.
    auto* sniper = Make<wsZOOMING_SNIPER_STATE>("wpn_zooming_state_sniper", "zoomSensMouse = 11\nzoomMax = 4");
    ASSERT_NE(sniper, nullptr);
    Send(sniper, "enter_minizoom");
    Notch(sniper, true);
    EXPECT_EQ(sniper->GetZoom(), 4.0f);
    Notch(sniper, false);
    EXPECT_EQ(sniper->GetZoom(), 1.0f);

    // A full trigger for one second: +1 at once.
    m_zoomIn->state = gsiCMD_ON;
    m_zoomIn->value = 1.0f;
    m_zoomOut->state = 0;
    m_zoomOut->value = 0.0f;
    // SetUp leaves the frame time at 0, with which an analog zoom would not move.
    gsFRAME_STATE::SetFrameTime(1.0f);
    Send(sniper, "weapon__zoom_in");
    EXPECT_EQ(sniper->GetZoom(), 2.0f);
    EXPECT_EQ(m_camera->GetFovScale(), 0.5f) << "analog input applies the scale at once";

    // Without the input item the command does nothing.
    m_context->ClearValue(plrGetNames().plrInput);
    Send(sniper, "weapon__zoom_in");
    EXPECT_EQ(sniper->GetZoom(), 2.0f);
}

TEST_F(WeaponStates, TheUpgradeRaisesTheMaximumAndTheScopeReopensAtTheRememberedZoom)
{
    // The upgrade multiplies the scope's own maximum: 4 * 1.5 = 6.
    SetZoomUpgrade(1.5f);
    auto* sniper = Make<wsZOOMING_SNIPER_STATE>("wpn_zooming_state_sniper", "zoomMax = 4");
    ASSERT_NE(sniper, nullptr);
    sniper->Enter();
    Send(sniper, "enter_minizoom");
    EXPECT_EQ(sniper->GetMaxZoom(), 6.0f);
    // Update publishes the end stops as pending flags: minZoom at 1, maxZoom at 6. Nothing clears
    // the pending flags between the two calls, so minZoom is not checked again after the second
    // one.
    sniper->Update(0.0f);
    EXPECT_TRUE(PendingFlag(plrGetNames().minZoom));
    EXPECT_FALSE(PendingFlag(plrGetNames().maxZoom));
    sniper->SetZoom(6.0f, true);
    sniper->Update(0.0f);
    EXPECT_TRUE(PendingFlag(plrGetNames().maxZoom));

    // Leaving the minizoom stores 3 and returns the zoom to 1; the next entry picks up the stored
    // 3.
    sniper->SetZoom(3.0f, true);
    Send(sniper, "exit_minizoom");
    EXPECT_EQ(sniper->GetZoom(), 1.0f);
    EXPECT_EQ(m_camera->GetFovScale(), 1.0f);
    Send(sniper, "enter_minizoom");
    EXPECT_EQ(sniper->GetZoom(), 3.0f);

    // "clear_minizoom" forgets nothing: the zoom of the last exit returns.
    sniper->SetZoom(5.0f, true);
    Send(sniper, "clear_minizoom");
    Send(sniper, "enter_minizoom");
    EXPECT_EQ(sniper->GetZoom(), 3.0f);

    // While entered the scope answers the shot origin with the eye; leaving
    // resets the field of view at once and the answer goes.
    EXPECT_TRUE(m_weapon->HasHandler(wpnOriginRequestId()));
    sniper->Exit();
    EXPECT_EQ(sniper->GetZoom(), 1.0f);
    EXPECT_EQ(m_camera->GetFovScale(), 1.0f);
    EXPECT_EQ(m_camera->GetTargetFovScale(), 1.0f);
    EXPECT_FALSE(m_weapon->HasHandler(wpnOriginRequestId()));
}

TEST_F(WeaponStates, TheFixedZoomUsesTheUpgradeAtSpeedThreeAndAnUnroundedRatio)
{
    // Here the upgrade is the zoom itself, not a factor on a maximum as in the scope.
    SetZoomUpgrade(1.75f);
    auto* zooming = Make<wsZOOMING_STATE>("wpn_zooming_state");
    ASSERT_NE(zooming, nullptr);
    Send(zooming, "enter_minizoom");
    EXPECT_EQ(zooming->GetZoom(), 1.75f);
    // The target changes at once, but the camera is not updated in this test, so the current scale
    // checked next is still 1.
    EXPECT_FLOAT_EQ(m_camera->GetTargetFovScale(), 1.0f / 1.75f);
    EXPECT_EQ(m_camera->GetFovScale(), 1.0f);
    auto heard = Heard("onZoomRatioChanged");
    ASSERT_EQ(heard.size(), 1u);
    // 1.75 * 2 = 3.5 is sent as it is; the scope would send 3 for the same zoom.
    EXPECT_EQ(heard[0].numbers.at("ratio"), 3.5f);
    Send(zooming, "exit_minizoom");
    EXPECT_EQ(zooming->GetZoom(), 1.0f);

    // Without the camera item the zoom is stored and nothing is told.
    gHeard.clear();
    m_context->ClearValue(plrGetNames().cameraItem);
    Send(zooming, "enter_minizoom");
    EXPECT_EQ(zooming->GetZoom(), 1.75f);
    EXPECT_TRUE(gHeard.empty());
}

TEST_F(WeaponStates, TheSpreadSettlesAtTheLowBlendAndClimbsWhileShooting)
{
    // Only the idle value while zoomed is given. The two flags below choose exactly that one, so
    // the stance value is 0.5 throughout the test.
    auto* spread = Make<wsSPREAD_STATE>("wpn_spread_state", "spreadScale { zoomInIdle = 0.5 }");
    ASSERT_NE(spread, nullptr);
    SetFlag(gFsmNameMinizoom, true);
    SetFlag(gFsmNameLocoStay, true);
    // Twenty updates of 0.1 make 2 seconds, enough for the blend to stop moving. The spread is the
    // stance value times the blend: 0.5 * 0.3 = 0.15.
    for (int i = 0; i < 20; ++i)
        spread->Update(0.1f);
    EXPECT_FLOAT_EQ(spread->GetBlend(), 0.3f);
    EXPECT_FLOAT_EQ(spread->GetSpread(), 0.15f);
    // Asks through the weapon, which shows that the state answers the request and with the same
    // number as its own getter.
    EXPECT_FLOAT_EQ(m_weapon->RequestSpread(), 0.15f);
    const size_t settled = Heard("asSetWeaponShotSpread").size();
    spread->Update(0.1f);
    EXPECT_EQ(Heard("asSetWeaponShotSpread").size(), settled) << "a spread that stands still is not sent again";

    // Shooting drives the blend up to 1, so the spread becomes the full stance value: 0.5 * 1 =
    // 0.5.
    SetFlag(plrGetNames().wpnShooting, true);
    for (int i = 0; i < 20; ++i)
        spread->Update(0.1f);
    EXPECT_FLOAT_EQ(spread->GetSpread(), 0.5f);
    const auto heard = Heard("asSetWeaponShotSpread");
    ASSERT_FALSE(heard.empty());
    EXPECT_FLOAT_EQ(heard.back().numbers.at("spreadScaleState"), 0.5f);
    EXPECT_TRUE(heard.back().flags.at("instant"));
    spread->OnReset();
    EXPECT_EQ(spread->GetSpread(), 0.0f);
}

TEST_F(WeaponStates, TheStanceRowsAndTheRangeRatio)
{
    // Each field set here has its own number, so the expected value tells which field was chosen.
    // Fields left alone keep their defaults; the 1 expected for run together with stay is such a
    // default.
    wsSPREAD_SCALE scale;
    scale.zoomOutHO = 2.0f;
    scale.zoomOutHO0g = 3.0f;
    scale.zoomInIdle0g = 4.0f;
    scale.zoomOutIdle0g = 5.0f;
    scale.zoomInIdle = 6.0f;
    scale.zoomOutRun = 7.0f;
    scale.zoomInCrouch = 8.0f;
    const plrNAMES& names = plrGetNames();
    struct CASE {
        std::vector<const fsmNAME_ID*> flags;
        float expected;
    };
    // The rows depend on order as well as on flags. Cover counts only while not zoomed, zero
    // gravity comes before the movement flags, and stay comes before run. With no matching stance
    // flag, as with the minizoom alone, the result is 0.
    const CASE cases[] = {
        {{&names.hideout}, 2.0f},
        {{&names.hideout, &names.zeroGravity}, 3.0f},
        {{&names.hideout, &gFsmNameMinizoom, &names.zeroGravity}, 4.0f},   // zoomed in cover: falls through
        {{&names.hideout, &gFsmNameMinizoom, &gFsmNameLocoStay}, 6.0f},
        {{&names.zeroGravity, &gFsmNameLocoRun}, 5.0f},
        {{&gFsmNameLocoRun, &gFsmNameLocoStay}, 1.0f},   // stay comes first
        {{&gFsmNameLocoRun}, 7.0f},
        {{&gFsmNameMinizoom, &gFsmNameLocoCrouch}, 8.0f},
        {{&gFsmNameMinizoom}, 0.0f},
        {{}, 0.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        STRID_FLAGS flags;
        for (const fsmNAME_ID* flag : cases[i].flags)
            flags.Set(flag->GetIndex());
        EXPECT_EQ(scale.StanceValue(flags), cases[i].expected) << "case " << i;
    }

    struct RANGE {
        float left, right, spread, ratio;
    };
    // The ratio is (spread - left) / (right - left), held within 0 and 1. With left 1 and right 0,
    // 0.25 gives 0.75, so a reversed range works. Equal ends give 0 instead of a division by zero.
    // For 0 to 2, a spread of 5 gives 2.5 and is cut to 1; for 0.2 to 1, a spread of 0 gives -0.25
    // and is raised to 0.
    for (const RANGE& r :
         {RANGE{1.0f, 0.0f, 0.25f, 0.75f}, RANGE{0.0f, 1.0f, 0.25f, 0.25f}, RANGE{0.5f, 0.5f, 0.25f, 0.0f},
          RANGE{0.0f, 2.0f, 5.0f, 1.0f}, RANGE{0.2f, 1.0f, 0.0f, 0.0f}}) {
        wsSPREAD_SCALE range;
        range.leftRange = r.left;
        range.rightRange = r.right;
        EXPECT_FLOAT_EQ(range.Ratio(r.spread), r.ratio) << r.left << " " << r.right << " " << r.spread;
    }
}

TEST_F(WeaponStates, AShotReportsTheClipToTheHudAndMarksTheShot)
{
    auto* shooting = Make<wsSHOOTING_STATE>("wpn_shooting_state");
    ASSERT_NE(shooting, nullptr);
    struct CASE {
        float ammo, reserve, capacity;
        int num1, num2, num3;
        bool low, lowInClip;
    };
    // num1 is the clip, num2 the clip plus the reserve, num3 the capacity. Fractions are dropped
    // after adding: 29.9 + 40 = 69.9 is told as 69. The first two cases show that a low clip is
    // not judged by the bare count: 10 of 30 is low, 2 of 5 is not.
    const CASE cases[] = {{10.0f, 5.0f, 30.0f, 10, 15, 30, true, true},
                          {2.0f, 20.0f, 5.0f, 2, 22, 5, false, false},
                          {29.9f, 40.0f, 30.0f, 29, 69, 30, false, false}};
    // The clips draw on one reserve of "t_ammo".
    wpnAMMO_STORAGE_PARAMS ammoTypes;
    ammoTypes.ReadParams(psLOADER::Get()->ParseText(dsSTRING("t_ammo = {\nammoMax = 100 }\n"), "x", "", "mem"));
    dsREF_PTR<wpnAMMO_STORAGE> storage(new wpnAMMO_STORAGE());
    storage->Init(&ammoTypes);
    dsREF_PTR<wpnCLIP_DESC> desc(new wpnCLIP_DESC());
    desc->ammoType = dsSTRID("t_ammo");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.num1);
        gHeard.clear();
        desc->capacity = c.capacity;
        dsREF_PTR<wpnCLIP> clip(new wpnCLIP());
        // The clip is bound to its description first; the rounds and the reserve storage are set
        // afterwards.
        clip->Bind(desc.Get());
        clip->ammo = c.ammo;
        clip->SetReserveStorage(storage.Get());
        ASSERT_NE(clip->GetReserve(), nullptr);
        // The three clips use the same ammunition type in one storage, so each case overwrites the
        // amount left by the case before.
        clip->GetReserve()->amount = c.reserve;
        ASSERT_TRUE(m_weapon->GetAttacks().SetAttack(0, wpnATTACK(clip)));
        // The report carries the attack index and two flags. It takes no round from the clip: the
        // numbers expected below are those just set. One report sends each of the three events
        // once.
        m_weapon->ReportShot({0, false, false});
        const auto changed = Heard("uiAmmoChanged");
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0].type, "rifle");
        EXPECT_EQ(changed[0].numbers.at("num1"), float(c.num1));
        EXPECT_EQ(changed[0].numbers.at("num2"), float(c.num2));
        EXPECT_EQ(changed[0].numbers.at("num3"), float(c.num3));
        EXPECT_EQ(changed[0].numbers.at("player_id"), 0.0f);
        ASSERT_EQ(Heard("uiOnLowAmmo").size(), 1u);
        EXPECT_EQ(Heard("uiOnLowAmmo")[0].flags.at("isLow"), c.low);
        ASSERT_EQ(Heard("uiOnLowAmmoInClip").size(), 1u);
        EXPECT_EQ(Heard("uiOnLowAmmoInClip")[0].flags.at("isLow"), c.lowInClip);
    }

    // Unlimited ammunition, or an attack without a clip, sends nothing.
    gHeard.clear();
    m_weapon->GetAttacks().SetAttack(0, wpnATTACK(dsREF_PTR<wpnCLIP>(wpnDefaultClip())));
    m_weapon->ReportShot({0, false, false});
    // No attack was set at index 7, so this report finds no clip to describe.
    m_weapon->ReportShot({7, false, false});
    EXPECT_TRUE(gHeard.empty());

    // The shot is marked in the first refresh of the modify-context pass;
    // a shot with flag A alone is not.
    const fsmNAME_ID happened("wpn_shot_happened");
    struct MARK {
        bool flagA, flagB;
        bool marked;
    };
    // Flag A by itself suppresses the mark, but flag B overrides it: with both set the shot is
    // marked.
    for (const MARK& m : {MARK{false, false, true}, MARK{true, false, false}, MARK{true, true, true}}) {
        // Pending flags stay set until cleared, so a mark from the previous case would otherwise
        // be counted for this one.
        m_context->GetPendingFlags().ClearAll();
        m_weapon->ReportShot({0, m.flagA, m.flagB});
        // A refresh in another pass neither marks the shot nor uses it up, so the later refresh
        // with 0x10 can still mark it. That refresh also drops the pending shot when flag A kept
        // it from being marked.
        m_pass = 1;
        shooting->Refresh();
        EXPECT_FALSE(PendingFlag(happened));
        m_pass = 0x10;
        shooting->Refresh();
        EXPECT_EQ(PendingFlag(happened), m.marked) << m.flagA << m.flagB;
        EXPECT_FALSE(shooting->IsShotPending());
    }
    m_weapon->ReportShot({0, false, false});
    shooting->Enter();
    EXPECT_FALSE(shooting->IsShotPending()) << "entering forgets a pending shot";
}

TEST_F(WeaponStates, WithoutAssistanceTheTargetIsTheCursorsHit)
{
    auto* shooting = Make<wsSHOOTING_STATE>("wpn_shooting_state");
    ASSERT_NE(shooting, nullptr);
    wpnTARGET_REQUEST request;
    // This first request also makes the state look for a cursor and remember that there was none,
    // which matters for the Exit call further down.
    m_weapon->RequestTarget(request);
    EXPECT_FALSE(request.hit.IsValid()) << "no cursor: the record stays as given";

    auto* cursor = new plrCURSOR();
    m_player->GetContainer()->AppendPlain(cursor);
    entHIT_INFO hit;
    hit.SetPoint({1.0f, 2.0f, 3.0f});
    cursor->SetAimHit(hit);
    // Without this the state would keep its earlier failed search and miss the cursor just added.
    // Exit leaves the target handler subscribed, so the next request is still answered.
    shooting->Exit();   // forgets the cursor it looked for
    m_weapon->RequestTarget(request);
    ASSERT_TRUE(request.hit.IsValid());
    EXPECT_EQ(request.hit.GetPoint()->y, 2.0f);
    // The weapon keeps the answered point as its last target, besides handing it back in the
    // request.
    EXPECT_EQ(m_weapon->GetLastTarget().z, 3.0f);
}

TEST_F(WeaponStates, TheShotStartsAtTheBodysWeaponPointWhileItIsValid)
{
    auto* shooting = Make<wsSHOOTING_STATE>("wpn_shooting_state", "aim_assisted_mode { maxDist = 33 }");
    ASSERT_NE(shooting, nullptr);
    // The request works in place: the caller passes its own origin, and a handler overwrites it
    // only if it has a better one. The 1s therefore survive until the body's point is both present
    // and marked valid.
    m3dV origin = {1.0f, 1.0f, 1.0f};
    m_weapon->Notify(wpnOriginRequestId(), &origin);
    EXPECT_EQ(origin.x, 1.0f) << "no body: as the caller gave it";
    auto* body = new plrtest::FAKE_BODY_POINTS();
    m_player->GetContainer()->AppendPlain(body);
    body->origin = {4.0f, 5.0f, 6.0f};
    m_weapon->Notify(wpnOriginRequestId(), &origin);
    EXPECT_EQ(origin.x, 1.0f) << "the point is not marked valid";
    body->flags = wsBODY_WEAPON_ORIGIN_VALID;
    m_weapon->Notify(wpnOriginRequestId(), &origin);
    EXPECT_EQ(origin.x, 4.0f);
    EXPECT_EQ(origin.z, 6.0f);

    // The look controls' request: the state's "aim_assisted_mode".
    wsAIM_PARAMS_REQUEST request;
    // The answer is a pointer to the state's parameters, which hold the maxDist of 33 read from
    // the keys above.
    m_weapon->Notify(wsAimParamsRequestId(), &request);
    ASSERT_NE(request.params, nullptr);
    EXPECT_EQ(request.params->maxDist, 33.0f);
}

// Handler for the "shoot" event. The first argument is the vector given at the subscription, the
// second the command data; only the attack index is kept.
void CountShoot(void* shots, void* data)
{
    static_cast<std::vector<int32_t>*>(shots)->push_back(static_cast<wpnCMD_DATA*>(data)->attack);
}

TEST_F(WeaponStates, TheRegistrationAddsTheUseActionsOnceAndTheyActOnTheUser)
{
    // The base class must be registered first, because both actions are derived from it; the
    // parent check below relies on that.
    ASSERT_TRUE(useRegisterActionBase());
    // The melee action finds the user's weapon by the class "weapon".
    ASSERT_TRUE(wpnRegisterWeapon());
    ASSERT_TRUE(RegisterPlayerWeapon());
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    const BRAND_ENTRY* melee = triggers->FindDesc("use_action_wpn_melee");
    const BRAND_ENTRY* sml = triggers->FindDesc("use_action_sml_state");
    ASSERT_NE(melee, nullptr);
    ASSERT_NE(sml, nullptr);
    EXPECT_STREQ(melee->parent->name.CStr(), "use_action_base");
    EXPECT_TRUE(RegisterPlayerWeapon()) << "a second run keeps the classes";
    // The same pointer, not just an entry of the same name: anything that holds the class from the
    // first run stays valid.
    EXPECT_EQ(triggers->FindDesc("use_action_wpn_melee"), melee);
    EXPECT_NE(wsGetShieldsManager(), nullptr);

    // The melee action: the user's weapon shoots attack "atkId".
    const psSECTION root = Section("melee { type = \"use_action_wpn_melee\"\n atkId = 2 }\n"
                                   "state { type = \"use_action_sml_state\"\n stateName = \"st_64\" }\n"
                                   "first { type = \"use_action_sml_state\"\n stateName = \"st_0\" }\n");
    dsREF_PTR<ctrlDESC> actions[3];
    // The entries are read by position, so actions[0] is the melee action, [1] asks for "st_64"
    // and [2] for "st_0".
    for (int i = 0; i < 3; ++i) {
        psSECTION section;
        ASSERT_TRUE(psDataToSection(root.GetValueAt(i), section));
        actions[i] = ctrlCreateTrigger(section.GetName(), section, "test", nullptr);
        ASSERT_NE(actions[i].Get(), nullptr);
    }
    std::vector<int32_t> shots;
    // A second weapon, in the player's own container. The gun's weapon is on another entity and
    // would not be found by a search on the user.
    auto* weapon = new wpnWEAPON();
    weapon->SetDesc(m_weaponDesc.Get());
    m_player->GetContainer()->AppendPlain(weapon);
    weapon->Subscribe(dsSTRID("shoot"), &CountShoot, &shots);
    useUSER user;
    // The user record has no owner yet, so the action must do nothing; the same action is applied
    // again once the owner is set.
    static_cast<useACTION_BASE*>(actions[0].Get())->Apply(&user, nullptr);
    EXPECT_TRUE(shots.empty()) << "no user";
    user.owner = m_player;
    static_cast<useACTION_BASE*>(actions[0].Get())->Apply(&user, nullptr);
    EXPECT_EQ(shots, std::vector<int32_t>{2});

    // The state request: a listed name sets its bit; at index 64 nothing.
    Derive("t_sml_user", "entity", "");
    entENTITY* smlUser = StartEntity("t_sml_user", "sml_user");
    iactor* desc = smlUser->GetClassDesc();
    // Adds 65 names, with indices 0 to 64. "st_64" is thus a known name whose index is just past
    // the last usable bit, and "st_0" gets the first bit.
    for (int i = 0; i <= 64; ++i)
        desc->AddStateName(("st_" + std::to_string(i)).c_str());
    user.owner = smlUser;
    static_cast<useACTION_BASE*>(actions[1].Get())->Apply(&user, nullptr);
    EXPECT_FALSE(smlUser->GetStateBits().Any());
    static_cast<useACTION_BASE*>(actions[2].Get())->Apply(&user, nullptr);
    EXPECT_TRUE(smlUser->GetStateBits().Test(0));
    // The shields manager is present after the registration and the fixture's TearDown does not
    // release it, so the test does so itself.
    wsReleaseShieldsManager();
}

TEST_F(WeaponStates, AGrenadeAimsFarFromARequestedOriginAndOneUnitAheadOtherwise)
{
    // No clip, just a throw speed of 12. It is set before the states are made because they take
    // the speed when they are bound.
    m_weapon->GetAttacks().SetAttack(0, wpnATTACK(dsREF_PTR<wpnCLIP>(), 12.0f));
    auto* grenade = Make<wsGRENADE_STATE>("wpn_grenade_state");
    auto* shooting = Make<wsGRENADE_SHOOTING_STATE>("wpn_grenade_state_shooting");
    ASSERT_NE(grenade, nullptr);
    ASSERT_NE(shooting, nullptr);
    EXPECT_EQ(grenade->GetThrowSpeed(), 12.0f);

    wsTHROW_PARAMS throwParams;
    // Supplies the position and direction from which both expected targets are worked out, so the
    // test does not depend on fixed throw numbers.
    grenade->ComputeThrow(throwParams);
    wpnTARGET_REQUEST far;
    far.hasOrigin = true;
    far.origin = {0.0f, 5.0f, 0.0f};
    m_weapon->RequestTarget(far);
    ASSERT_TRUE(far.hit.IsValid());
    // With an origin in the request, the target lies 1000 units from that origin along the throw
    // direction; the throw position is not used.
    const m3dV expectedFar = far.origin + throwParams.direction * 1000.0f;
    EXPECT_NEAR(far.hit.GetPoint()->x, expectedFar.x, 1e-3f);
    EXPECT_NEAR(far.hit.GetPoint()->z, expectedFar.z, 1e-3f);
    EXPECT_EQ(far.speed, 12.0f);

    // hasOrigin is left at its default here, so the target is the throw position plus the
    // direction itself.
    wpnTARGET_REQUEST near;
    m_weapon->RequestTarget(near);
    const m3dV expectedNear = throwParams.position + throwParams.direction;
    EXPECT_NEAR(near.hit.GetPoint()->x, expectedNear.x, 1e-4f);
    EXPECT_NEAR(near.hit.GetPoint()->z, expectedNear.z, 1e-4f);

    // The weapon's own throw speed wins over the attack's.
    m_weapon->SetThrowSpeed(20.0f);
    fsmCONDUCTOR_CONTEXT record{m_context.get()};
    // Changing the weapon's speed does not reach a bound state by itself; the context event is
    // sent again so that it reads the speed anew, 20 in place of 12.
    grenade->HandleEvent(fsmGetSetCtrlContextEventId(), &record);
    EXPECT_EQ(grenade->GetThrowSpeed(), 20.0f);
}

// The weapon machine: a description of the eight types under
// "fsm_conductor", bound on "conductor__set_ctrl_context", zooming on
// "weapon__zoom_in" and answering "weapon__request_tgt".
TEST_F(WeaponStates, AWeaponMachineFromADescriptionBindsZoomsAndAnswers)
{
    const char* text = R"(m { states {
        UNDEF { type = "wpn_ctrl_state"; links = [ { type = "inst"; state = "~ANY~" } ] }
        scope { type = "wpn_zooming_state_sniper"; zoomMax = 3; links = [ { type = "inst"; state = "~ANY~" } ] }
        fixed { type = "wpn_zooming_state" }
        corr { type = "wpn_aiming_cam_correction"; corrDist = 6 }
        spread { type = "wpn_spread_state" }
        shoot { type = "wpn_shooting_state" }
        nade { type = "wpn_grenade_state" }
        nadeShoot { type = "wpn_grenade_state_shooting" }
    } })";
    // The conductor registry is passed in so that the "wpn_" type names in the text can be
    // resolved to states.
    const fsmDESC_REF ref =
        fsmLibrary().ParseDesc(Section(text).GetSectionDef("m"), fsmDESC_REF(), "wpn_machine", &GetConductorRegistry());
    ASSERT_FALSE(ref.IsEmpty());
    dsSHARED_PTR<fsmMACHINE> machine = ref.Instantiate();
    ASSERT_TRUE(machine);
    ASSERT_EQ(machine->StateCount(), 8);
    fsmCONDUCTOR_CONTEXT record{m_context.get()};
    // The broadcast reaches every state, not just the current one. All eight are therefore bound,
    // and their handlers answer requests even while their state is not the current one, as the
    // correction check below shows for "corr".
    machine->BroadcastEvent(fsmGetSetCtrlContextEventId(), &record);
    for (int i = 0; i < machine->StateCount(); ++i) {
        auto* state = dynamic_cast<wsWPN_STATE*>(machine->GetState(i));
        ASSERT_NE(state, nullptr) << i;
        EXPECT_EQ(state->GetWeapon(), m_weapon) << i;
    }
    wpnCAM_CORRECTION correction;
    m_weapon->Notify(wpnCamCorrectionRequestId(), &correction);
    EXPECT_EQ(correction.distance, 6.0f);

    // The machine is reset first and then told by name which state to enter, so that "scope" is
    // the one that receives the zoom events below.
    machine->HandleEventId(fsmGetResetEventId());
    fsmENTER_LIST enter{nullptr, 0};
    dsSTRID scope("scope");
    enter.names = &scope;
    enter.count = 1;
    machine->HandleEvent(fsmGetEnterEventId(), &enter);
    ASSERT_EQ(machine->GetStateName(machine->GetCurrent()), scope);
    auto* sniper = dynamic_cast<wsZOOMING_SNIPER_STATE*>(machine->GetCurrentState());
    ASSERT_NE(sniper, nullptr);
    machine->HandleEvent(dsSTRID("enter_minizoom"), nullptr);
    m_zoomIn->state = gsiCMD_ON | gsiCMD_ON_BY_MOUSE_MOTION;
    m_zoomIn->value = 1.0f;
    machine->HandleEvent(dsSTRID("weapon__zoom_in"), nullptr);
    EXPECT_EQ(sniper->GetZoom(), 1.5f);
    EXPECT_EQ(Heard("onZoomRatioChanged").size(), 1u);

    // The cursor is added before the first target request, so the shooting state finds it on its
    // first search and needs no Exit as in the cursor test.
    auto* cursor = new plrCURSOR();
    m_player->GetContainer()->AppendPlain(cursor);
    entHIT_INFO hit;
    hit.SetPoint({4.0f, 0.0f, 0.0f});
    cursor->SetAimHit(hit);
    wpnTARGET_REQUEST request;
    m_weapon->RequestTarget(request);
    ASSERT_TRUE(request.hit.IsValid());
    // Both shooting states answer; the grenade's, subscribed last, wins.
    auto* nade = dynamic_cast<wsGRENADE_STATE*>(machine->GetState(machine->FindState(dsSTRID("nade"))));
    ASSERT_NE(nade, nullptr);
    wsTHROW_PARAMS throwParams;
    nade->ComputeThrow(throwParams);
    EXPECT_NEAR(request.hit.GetPoint()->z, (throwParams.position + throwParams.direction).z, 1e-4f);
    auto* shoot = dynamic_cast<wsSHOOTING_STATE*>(machine->GetState(machine->FindState(dsSTRID("shoot"))));
    ASSERT_NE(shoot, nullptr);
    // Takes away just this one state's handlers. The cursor's hit comes through at once, so "nade"
    // itself does not answer target requests.
    m_weapon->Unsubscribe(machine->GetState(machine->FindState(dsSTRID("nadeShoot"))));
    wpnTARGET_REQUEST alone;
    m_weapon->RequestTarget(alone);
    ASSERT_TRUE(alone.hit.IsValid()) << "the shooting state answers with the cursor's hit";
    EXPECT_EQ(alone.hit.GetPoint()->x, 4.0f);
    // Dropping the last reference destroys the machine with its states, and they take their
    // remaining handlers off the weapon.
    machine.Reset();
    EXPECT_FALSE(m_weapon->HasHandler(wpnTargetRequestId()));
}

}   // namespace
