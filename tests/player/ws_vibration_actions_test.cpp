// The vibration actions: the SetVibration records their argument forms
// compile to (equal ones shared), the refused forms, and the calls that
// reach the pad of the local player or of the player holding the weapon.
#include "engine/player/ws_vibration_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_context_vibration.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_force_feedback.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_input.h"
#include "engine/sml/sml_registry.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// What the pad was told, in order.
Strings gCalls;

// Stands in for the motor control and writes presets as text into gCalls, so a test can compare
// the calls and their order in one step. Update records nothing, so frame updates would not
// disturb that list.
class RECORDING_FEEDBACK : public inpFORCE_FEEDBACK_CTRL_BASE {
public:
    bool SetDevice(inpDEVICE*) override { return true; }
    void Start(dsSTRID preset) override { gCalls.push_back(std::string("start ") + preset.GetStr()); }
    void Stop(dsSTRID preset) override { gCalls.push_back(std::string("stop ") + preset.GetStr()); }
    void StopAll() override { gCalls.push_back("stop all"); }
    void Update(float) override {}
};

// A device that exists to carry the recording feedback. The using line makes AdoptForceFeedback
// public here, so the fixture can hand the feedback over.
class PAD final : public inpDEVICE {
public:
    bool GetKeyName(int, char16_t* text) const override
    {
        // Ends the text at once, so a caller that ignores the false reads an empty name.
        text[0] = 0;
        return false;
    }
    using inpDEVICE::AdoptForceFeedback;
};

// Connects the calls from end to end: a player's input shares m_context, whose vibration part
// knows m_pad, which writes to gCalls. Actions are compiled by Compile and carried out by Run with
// the resulting code.
class VibrationActions : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gCalls.clear();
        // A second registration of the vibration actions is refused, so the registry has to be
        // empty before SetUp registers them again.
        smlGetRegistry().Clear();
        ASSERT_TRUE(plrRegisterVibrationActions());
        // In the order the other player tests register (the kind masks are
        // handed out by the order of registration).
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(plrRegisterCamera());
        ASSERT_TRUE(plrRegisterInput());
        m_pad.AdoptForceFeedback(new RECORDING_FEEDBACK());
        m_context = gsiCONTEXT::REF::Create();
        m_context.Get()->GetVibration().AddDevice(&m_pad);
        // Needed for the start calls: with vibration switched off they never reach the pad.
        m_context.Get()->GetVibration().Enable(true);
    }
    void TearDown() override
    {
        // Drops the fixture's hold on the context first; the control descriptions are unregistered
        // last, after the base fixture has taken down the entities whose inputs use them.
        m_context = gsiCONTEXT::REF();
        gsGetPlayerList().Clear();
        smlGetRegistry().Clear();
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
    }

    static smlACTION* Action(const char* name)
    {
        return smlGetRegistry().GetAction(smlGetRegistry().FindAction(dsSTRID(name)));
    }
    // The code the action compiles the texts to; the result code in `code`.
    static std::vector<int32_t> Compile(const char* name, std::vector<const char*> texts, int& result)
    {
        dsVECTOR<dsSTRING> args;
        for (const char* t : texts)
            args.Push(dsSTRING(t));
        dsVECTOR<int32_t> code;
        sslRESULT status;
        Action(name)->Parse(status, nullptr, args, code);
        // Handed out apart from the code, so a test can tell a refusal from an accepted form
        // without looking at the integers.
        result = status.code;
        return std::vector<int32_t>(code.begin(), code.end());
    }
    // The code is taken by value so that the action gets a writable array while the tests keep
    // theirs const and run them repeatedly.
    static void Run(const char* name, iaIACTOR* subject, std::vector<int32_t> code)
    {
        Action(name)->Run(subject, int(code.size()), code.data());
    }
    // A started entity with a player input over the test's pad.
    entENTITY* Player(const char* name)
    {
        // The entity is started first and the input added afterwards. The description tree must be
        // parsed before its prototype is read as the input's description, and the context comes
        // last, tying the player to the test's pad.
        entENTITY* player = StartEntity("entity", name);
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("plr_input");
        propGetBrand()->ParseDescTree(entry);
        auto* input = dynamic_cast<plrINPUT*>(propCreateObject(entry));
        input->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        player->GetContainer()->AppendPlain(input);
        input->SetContext(m_context);
        return player;
    }

    PAD m_pad;
    gsiCONTEXT::REF m_context;
};

TEST_F(VibrationActions, TheFormsCompileToSharedRecords)
{
    struct CASE {
        std::vector<const char*> args;
        const char* name;
        int32_t flags;
        float low, high;
        int32_t duration;
    };
    // With three arguments there is no name and the first two are strengths; a fourth puts the
    // name in front. Seconds become whole milliseconds: 1.2345 gives 1234, and "inf" is kept as
    // -1. An unknown fifth word is accepted and leaves the flags at 5, as without it.
    const CASE cases[] = {
        {{"0.5", "1", "2"}, "", 1, 0.5f, 1.0f, 2000},
        {{"hum", "0.2", "0.2", "inf", "ignoretime"}, "hum", 0x15, 0.2f, 0.2f, -1},
        {{"hum", "0.2", "0.3", "1.2345"}, "hum", 5, 0.2f, 0.3f, 1234},
        {{"hum", "0.2", "0.3", "1", "other"}, "hum", 5, 0.2f, 0.3f, 1000},
        {{"hum", "stop"}, "hum", 3, 0.0f, 0.0f, 0},
        {{"x", "y", "1e300"}, "", 1, 0.0f, 0.0f, 2147483647},   // no numbers read 0; held to the int range
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args[0]);
        int result = -1;
        const std::vector<int32_t> code = Compile("SetVibration", c.args, result);
        ASSERT_EQ(result, sslST_OK);
        ASSERT_EQ(code.size(), 1u);
        // The compiled code is a single integer, the index of the record, so the arguments
        // themselves are checked through the record.
        const gsiVIBRATION_REQUEST* record = wsGetVibrationRecord(code[0]);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->name.CStr(), c.name);
        EXPECT_EQ(record->flags, c.flags);
        EXPECT_FLOAT_EQ(record->lowStrength, c.low);
        EXPECT_FLOAT_EQ(record->highStrength, c.high);
        EXPECT_EQ(record->duration, c.duration);
    }
    // The same arguments in another description reuse the record.
    const int32_t records = wsVibrationRecordCount();
    int result = -1;
    // These are the arguments of the first case in the table, whose record exists already, so the
    // count must not move.
    const std::vector<int32_t> again = Compile("SetVibration", {"0.5", "1", "2"}, result);
    EXPECT_EQ(wsVibrationRecordCount(), records);
    EXPECT_EQ(wsGetVibrationRecord(again[0])->duration, 2000);

    // Refused: a word other than "stop", and the wrong counts.
    for (const auto& args :
         std::vector<std::vector<const char*>>{{"hum", "go"}, {"a"}, {"a", "b", "c", "d", "e", "f"}}) {
        // Two arguments are accepted just with "stop" as the second; one and six lie outside the
        // accepted three to five.
        Compile("SetVibration", args, result);
        EXPECT_EQ(result, sslST_SYNTAX) << args[0];
    }
    Compile("StartVibration", {}, result);
    EXPECT_EQ(result, sslST_SYNTAX);
    Compile("StopVibration", {"a", "b"}, result);
    EXPECT_EQ(result, sslST_SYNTAX);
    EXPECT_FALSE(plrRegisterVibrationActions()) << "a second registration is refused";
}

TEST_F(VibrationActions, TheCallsReachThePadOfTheLocalPlayerOrOfTheWeaponsHolder)
{
    entENTITY* player = Player("player_1");
    int result = -1;
    // Compiling needs no player, so the codes are made once and run below for different subjects
    // and pad states.
    const std::vector<int32_t> start = Compile("StartVibration", {"rumble"}, result);
    const std::vector<int32_t> stop = Compile("StopVibration", {"rumble"}, result);
    const std::vector<int32_t> set = Compile("SetVibration", {"hum", "stop"}, result);

    Run("StartVibration", player, start);
    EXPECT_TRUE(gCalls.empty()) << "no local player";
    // The player had an input and a pad before this; being listed as a local player is what lets
    // the calls through.
    gsGetPlayerList().AddEntity(player, sslOBJ_REF(), true);
    Run("StartVibration", player, start);
    Run("SetVibration", player, set);
    Run("StopVibration", player, stop);
    EXPECT_EQ(gCalls, (Strings{"start rumble", "stop hum", "stop rumble"}));

    // An AI character: through the weapon it holds, else nothing.
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterFsm());
    ASSERT_TRUE(wpnRegisterWeapon());
    entENTITY* gun = StartEntity("entity", "gun");
    auto* weapon = new wpnWEAPON();
    dsREF_PTR<wpnWEAPON_DESC> weaponDesc(new wpnWEAPON_DESC());
    weapon->SetDesc(weaponDesc.Get());
    gun->GetContainer()->AppendPlain(weapon);
    gCalls.clear();
    // The gun is no player and its weapon has no holder yet, so no subject is found and the call
    // ends quietly.
    Run("StartVibration", gun, start);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(wsFindVibrationSubject(gun), nullptr);
    weapon->SetHolder(player);
    EXPECT_EQ(wsFindVibrationSubject(gun), player);
    Run("StartVibration", gun, start);
    EXPECT_EQ(gCalls, Strings{"start rumble"});

    // Vibration switched off: starts go nowhere, stops still do.
    m_context.Get()->GetVibration().Enable(false);
    gCalls.clear();
    Run("StartVibration", player, start);
    // Stops must still pass, or a preset started before the switch could not be ended.
    Run("StopVibration", player, stop);
    EXPECT_EQ(gCalls, Strings{"stop rumble"});
}

}   // namespace
