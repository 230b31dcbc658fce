// The exclamation system: its configuration, the admission of lines by
// mode, count, distance and priority, and the lines' life in the frame
// step with the unit hooks it calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_exclamations.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_unit_script.h"
#include "engine/ds/ds_data.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// A unit at a set distance from the players that records the calls of its
// exclamation hooks.
class SHOUTER : public aiUNIT {
public:
    // Turns each hook call into one line of text, such as "OnExCancelled pain", so that a test can
    // compare a whole sequence of calls at once. A function other than the three hooks is logged
    // as "?", and the answer is true whatever was called.
    bool CallScriptFunc(int32_t function, dsDATA* arguments, int count, dsDATA*) override
    {
        std::string text = function == aiFUNC_ON_EX_STARTED     ? "OnExStarted"
                           : function == aiFUNC_ON_EX_PLAYED    ? "OnExPlayed"
                           : function == aiFUNC_ON_EX_CANCELLED ? "OnExCancelled"
                                                                : "?";
        // A string argument is appended as it is. A number is appended in thousandths without its
        // fraction, 0.5 as "500". An argument that converts to neither leaves no trace in the
        // text.
        for (int i = 0; i < count; ++i) {
            dsSTRING value;
            float number = 0.0f;
            if (arguments[i].GetString(value, dsCONV_EXPLICIT))
                text += " " + std::string(value.CStr());
            else if (arguments[i].GetFloat(number, dsCONV_EXPLICIT))
                text += " " + std::to_string(static_cast<int>(number * 1000.0f));
        }
        events.push_back(text);
        return true;
    }
    // Reads a plain field, so a test can move the unit between two requests. The default of 5 lies
    // well within the maxDistance of 50 in kConfig.
    float DistToNearestPlayer() const override { return distance; }
    std::vector<std::string> events;
    float distance = 5.0f;
};

// Plays nothing: every sound lasts `length` seconds.
class SILENT_EXCLAMATIONS : public aiEXCLAMATIONS {
public:
    // Read when a sound starts, so a change affects the lines that start afterwards.
    float length = 2.0f;

protected:
    // The started hook is called before the length is judged. A line of length 0 therefore logs
    // "OnExStarted" and still reports that nothing plays.
    bool StartSound(aiEX_ENTRY& entry, float& duration) override
    {
        duration = length;
        entry.unit.Get()->CallScriptFunc(aiFUNC_ON_EX_STARTED, nullptr, 0, nullptr);
        return duration > 0.000001f;
    }
    // Passes the line's name as the hook's single argument, which is what gives the events their
    // "OnExCancelled alarm" form.
    bool StopSound(aiEX_ENTRY& entry) override
    {
        dsDATA name;
        name.AssignString(dsSTRING(entry.name.GetStr()));
        entry.unit.Get()->CallScriptFunc(aiFUNC_ON_EX_CANCELLED, &name, 1, nullptr);
        return true;
    }
};

class AiExclamations : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        // Builds the ids of the full sound names, "ex_guard_alarm_rnd" for "alarm", and drops them
        // at once: the construction itself is what counts. The "guard" part must match the
        // voiceType that Unit() gives its units.
        IaActorTest::SetUp();
        for (const char* name : {"alarm", "reload", "pain", "dead", "never", "hush"})
            dsSTRID((std::string("ex_guard_") + name + "_rnd").c_str());
    }
    void TearDown() override
    {
        // The units are destroyed before the base fixture takes down the environment they were
        // made in.
        m_units.clear();
        IaActorTest::TearDown();
    }
    // The system configured from the text (the first section of a record).
    void Configure(const char* text)
    {
        dsSTRING error;
        // The error text is kept, not asserted on, because a record without its section is a case
        // of its own and the rest of such a record is still read.
        m_ex.LoadRecord(psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "mem"), error);
        m_error = error.CStr();
    }
    SHOUTER& Unit(float distance = 5.0f)
    {
        // Units are held by pointer, so a reference returned here stays good when later calls make
        // the vector grow.
        m_units.push_back(std::make_unique<SHOUTER>());
        SHOUTER& unit = *m_units.back();
        dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
        desc->DeclareFields(
            psLOADER::Get()->ParseText(dsSTRING("voiceType = \"guard\"\nvoiceCount = 1"), "root", "", "mem"), "test");
        // The description with the voice settings goes in first, then the subsystems are set up,
        // and the voice last, since it is reached through the subsystems.
        unit.SetDesc(desc.Get());
        unit.InitSubsystems();
        unit.GetSubsystems().snd->SetUp();
        unit.distance = distance;
        return unit;
    }

    SILENT_EXCLAMATIONS m_ex;
    std::string m_error;
    std::vector<std::unique_ptr<SHOUTER>> m_units;
};

// Seven entries stand in "exclamations", but "notASection" is a plain value, so six descriptions
// result. "alarm" and "pain" share priority 5, and lines without overlapResolving take the default
// mode, SKIP.
constexpr const char* kConfig = R"(config {
  maxSounds = 3
  maxDistance = 50
  distanceDelta = 4
  exclamations {
    alarm {
      priority = 5
    }
    reload {
      priority = 1
    }
    pain {
      priority = 5
      overlapResolving = "REPLACE"
      exMaxCount = 2
    }
    dead {
      priority = 1
      isAcceptForDead = 1
      overlapResolving = "DELAY"
    }
    never {
      exMaxCount = 0
      overlapResolving = "REPLACE"
    }
    hush {
      priority = -1
    }
    notASection = 3
  }
})";

TEST_F(AiExclamations, TheConfigurationReadsEachSectionAndKeepsTheDefaults)
{
    Configure(kConfig);
    EXPECT_EQ(m_error, "");
    ASSERT_EQ(m_ex.GetDescs().Count(), 6);
    EXPECT_EQ(m_ex.GetMaxSounds(), 3);
    EXPECT_EQ(std::string(m_ex.GetPrefix().CStr()), "ex_");
    // The text sets no aiCoolDown for "pain" and no prefix, so the 0.3 here and the "ex_" above
    // are defaults.
    const aiEX_DESC pain = m_ex.FindDesc(dsSTRID("pain"));
    EXPECT_EQ(pain.mode, aiEX_REPLACE);
    EXPECT_EQ(pain.exMaxCount, 2);
    EXPECT_FLOAT_EQ(pain.aiCoolDown, 0.3f);
    EXPECT_TRUE(m_ex.IsAcceptForDead(dsSTRID("dead")));
    EXPECT_FALSE(m_ex.IsAcceptForDead(dsSTRID("hush")));   // a negative priority is never usable
    // An unknown name gives a description that is not usable, so callers test IsUsable() and need
    // no separate lookup result.
    EXPECT_FALSE(m_ex.FindDesc(dsSTRID("nobody")).IsUsable());
}

TEST_F(AiExclamations, WithoutTheSectionOnlyInstantLinesPlay)
{
    Configure("config {\n maxSounds = 2\n}");
    EXPECT_EQ(m_error, "no 'exclamations' section");
    SHOUTER& unit = Unit();
    // The named request needs a description and none was loaded. The instant request takes the
    // full sound name and needs no description, but it still refuses a null unit.
    EXPECT_FALSE(m_ex.PlayExclamation(&unit, "alarm"));
    EXPECT_TRUE(m_ex.PlayExclamationInstant(&unit, "ex_guard_alarm_rnd"));
    EXPECT_FALSE(m_ex.PlayExclamationInstant(nullptr, "ex_guard_alarm_rnd"));
    // The value outside the missing section was read although the load reported an error.
    EXPECT_EQ(m_ex.GetMaxSounds(), 2);
}

TEST_F(AiExclamations, RequestsAreRefusedByCountModeDistanceAndPriority)
{
    Configure(kConfig);
    struct CASE {
        const char* name;
        float distance;
        const char* overlap;
        float priority;
        bool admitted;
    };
    for (const CASE& c : {CASE{"alarm", 50.0f, "", -1.0f, true},        // exactly maxDistance
                          CASE{"alarm", 50.01f, "", -1.0f, false},      // farther
                          CASE{"never", 1.0f, "", -1.0f, false},        // exMaxCount 0, even REPLACE
                          CASE{"dead", 1.0f, "", -1.0f, false},         // DELAY from the file
                          CASE{"alarm", 1.0f, "DELAY", -1.0f, false},   // DELAY from the script
                          CASE{"hush", 1.0f, "", -1.0f, false},         // negative priority
                          CASE{"hush", 1.0f, "", 2.0f, false},          // not even with a script priority
                          CASE{"reload", 1.0f, "", 0.0f, true},         // a script priority of 0 replaces 1
                          CASE{"alarm", 1.0f, "LOUD", -1.0f, true},     // an unknown overlap keeps SKIP
                          CASE{"unknown", 1.0f, "", -1.0f, false}}) {
        // Each row gets its own system. With a shared one, a line admitted by an earlier row would
        // make later SKIP requests fail for another reason than the one in the row.
        SILENT_EXCLAMATIONS fresh;
        dsSTRING error;
        fresh.LoadRecord(psLOADER::Get()->ParseText(dsSTRING(kConfig), "root", "", "mem"), error);
        SHOUTER& unit = Unit(c.distance);
        // A script priority of -1 and an empty overlap mean that the file's values apply, as the
        // first row shows by being admitted.
        EXPECT_EQ(fresh.PlayExclamation(&unit, c.name, c.priority, c.overlap), c.admitted)
            << c.name << " at " << c.distance << " " << c.overlap;
    }
}

TEST_F(AiExclamations, SkipRefusesASecondUnitInTheSameFrameAndAUnitStillTalking)
{
    Configure(kConfig);
    SHOUTER& first = Unit();
    SHOUTER& second = Unit();
    // Admission does not start the sound. The line waits for the next Update, yet GetCurrentEx
    // already names it and it already blocks a second unit in SKIP mode.
    EXPECT_TRUE(m_ex.PlayExclamation(&first, "alarm"));
    EXPECT_FALSE(m_ex.PlayExclamation(&second, "reload"));   // the first waits to start: recent
    EXPECT_EQ(std::string(m_ex.GetCurrentEx(&first).CStr()), "alarm");
    EXPECT_EQ(std::string(m_ex.GetCurrentEx(&second).CStr()), "");

    m_ex.Update(0.1f);   // starts (2 s)
    // Ten more steps make 1.1 s in all. That is short of the 2 s sound, so the first unit is still
    // talking, but long enough after the start for another unit to be admitted.
    for (int i = 0; i < 10; ++i)
        m_ex.Update(0.1f);
    EXPECT_FALSE(m_ex.PlayExclamation(&first, "reload"));   // still talking
    EXPECT_TRUE(m_ex.PlayExclamation(&second, "reload"));   // past minSimSoundDelay
}

TEST_F(AiExclamations, ReplaceNeedsAHigherPriorityOrAnEqualOneNearerByTheDelta)
{
    Configure(kConfig);
    struct CASE {
        float priority;
        float distance;
        bool replaced;
    };
    // The held line: "pain" at priority 5 from 10 away.
    for (const CASE& c : {CASE{5.000002f, 10.0f, true}, CASE{5.0000005f, 10.0f, false}, CASE{5.0f, 5.9f, true},
                          CASE{5.0f, 6.0f, false}, CASE{4.0f, 1.0f, false}}) {
        // A fresh system per row, so that the held "pain" line is the single one in the table.
        SILENT_EXCLAMATIONS ex;
        dsSTRING error;
        ex.LoadRecord(psLOADER::Get()->ParseText(dsSTRING(kConfig), "root", "", "mem"), error);
        SHOUTER& unit = Unit(10.0f);
        ASSERT_TRUE(ex.PlayExclamation(&unit, "pain"));
        // The unit moves after its line was admitted, and the held line keeps the distance of 10
        // it came in with. At equal priority 5.9 is nearer by 4.1 and replaces it, while 6.0 is
        // nearer by exactly 4 and does not.
        unit.distance = c.distance;
        // Priorities that differ by about half a millionth count as equal, so 5.0000005 falls back
        // to the distance test and fails it. A lower priority loses even from 1 away.
        EXPECT_EQ(ex.PlayExclamation(&unit, "pain", c.priority), c.replaced) << c.priority << " " << c.distance;
        // The held line is cancelled inside the request itself: no Update runs between the request
        // and this check.
        const bool cancelled = !unit.events.empty() && unit.events.back() == "OnExCancelled pain";
        EXPECT_EQ(cancelled, c.replaced);
    }
    // The same rule on bare numbers: with equal priorities, 10 against 5 exceeds the delta of 4,
    // while 10 against 6 just equals it.
    EXPECT_TRUE(aiEXCLAMATIONS::Loses(1.0f, 1.0f, 10.0f, 5.0f, 4.0f));
    EXPECT_FALSE(aiEXCLAMATIONS::Loses(1.0f, 1.0f, 10.0f, 6.0f, 4.0f));
}

TEST_F(AiExclamations, AFullTableCutsTheWeakestOnlyWhenItLoses)
{
    Configure(kConfig);
    SHOUTER& a = Unit(10.0f);
    SHOUTER& b = Unit(20.0f);
    SHOUTER& c = Unit(30.0f);
    // Three lines fill the table, as maxSounds is 3. REPLACE is passed because "alarm" is SKIP by
    // default, and the second and third unit would be refused in the same frame.
    for (SHOUTER* unit : {&a, &b, &c})
        ASSERT_TRUE(m_ex.PlayExclamation(unit, "alarm", 1.0f, "REPLACE"));
    SHOUTER& near = Unit(27.0f);
    EXPECT_FALSE(m_ex.PlayExclamation(&near, "alarm", 1.0f, "REPLACE"));   // 30 is not farther by more than 4
    SHOUTER& nearer = Unit(25.0f);
    // 30 against 25 is a gap of 5, more than the delta of 4, so the farthest line, the one of c,
    // is cut. The refused request from 27 had changed nothing.
    EXPECT_TRUE(m_ex.PlayExclamation(&nearer, "alarm", 1.0f, "REPLACE"));
    EXPECT_EQ(c.events, std::vector<std::string>{"OnExCancelled alarm"});
    EXPECT_EQ(std::string(m_ex.GetCurrentEx(&c).CStr()), "");
}

TEST_F(AiExclamations, ALineStartsPlaysAndLeavesAfterItsCoolDowns)
{
    Configure(kConfig);
    SHOUTER& unit = Unit();
    ASSERT_TRUE(m_ex.PlayExclamation(&unit, "alarm"));
    // The first step starts the sound, and the steps after it count towards its length.
    m_ex.Update(0.5f);
    EXPECT_EQ(unit.events, std::vector<std::string>{"OnExStarted"});
    for (int i = 0; i < 5; ++i)
        m_ex.Update(0.5f);   // elapsed 2.5: played, within aiCoolDown 0.3
    EXPECT_EQ(unit.events.back(), "OnExPlayed alarm");
    // The entry outlives "OnExPlayed" for its cool-downs; this further step takes it past them and
    // out of the table.
    m_ex.Update(0.5f);
    EXPECT_EQ(m_ex.GetEntries().Count(), 0);

    // A sound of no length starts and is cancelled in the same step.
    m_ex.length = 0.0f;
    SHOUTER& mute = Unit();
    ASSERT_TRUE(m_ex.PlayExclamation(&mute, "reload"));
    // StartSound calls the started hook and then answers false, so the same step goes on to cancel
    // the line and drop its entry.
    m_ex.Update(0.1f);
    EXPECT_EQ(mute.events, (std::vector<std::string>{"OnExStarted", "OnExCancelled reload"}));
    EXPECT_EQ(m_ex.GetEntries().Count(), 0);
}

TEST_F(AiExclamations, ADeadUnitShoutsOnlyLinesAcceptedForTheDead)
{
    // The voice asks the AI system's exclamations whether the dead may shout.
    const char* text = "c {\n exclamations {\n dead {\n isAcceptForDead = 1\n }\n alarm {\n }\n }\n}";
    Configure(text);
    aiSYSTEM system;
    aiSetSystem(&system);
    dsSTRING error;
    // The text is loaded twice: m_ex judges the request, while the unit's voice asks the system
    // set as the global one. Without this second load the voice would find no line accepted for
    // the dead.
    system.GetExclamations().LoadRecord(psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "mem"), error);
    SHOUTER& unit = Unit();
    unit.GetState().conditionFlags |= aiFLAG_DEAD;
    EXPECT_FALSE(m_ex.PlayExclamation(&unit, "alarm"));
    EXPECT_TRUE(m_ex.PlayExclamation(&unit, "dead"));
    // The system is a local of this test, so the global pointer must be cleared before it goes out
    // of scope.
    aiSetSystem(nullptr);
}

TEST_F(AiExclamations, TheScriptObjectGetsItsHandlersAndNatives)
{
    // The script block stands beside the "exclamations" section in the same record. Its two
    // variables count how often the handlers run.
    Configure("c {\n exclamations {\n alarm {\n }\n }\n#ssl_begin\nvar frames : int\nvar levels : int\n"
              "func OnFrame(dt : float)\n  frames := frames + 1\nend\nfunc OnInitLevel\n  levels := levels + 1\nend\n"
              "#ssl_end\n}");
    const sslOBJ_REF object = m_ex.GetScriptObject();
    ASSERT_FALSE(object.IsNull());
    // Two frames and one level start must leave 2 in "frames" and 1 in "levels", which shows that
    // each event reaches its own handler once per call.
    m_ex.OnFrame(0.1f);
    m_ex.OnFrame(0.1f);
    m_ex.OnInitLevel();
    dsDATA value;
    ASSERT_TRUE(object.GetVarByName(dsSTRID("frames"), value).IsOk());
    EXPECT_EQ(value.AsInt(), 2);
    ASSERT_TRUE(object.GetVarByName(dsSTRID("levels"), value).IsOk());
    EXPECT_EQ(value.AsInt(), 1);

    SHOUTER& unit = Unit();
    ASSERT_TRUE(m_ex.PlayExclamation(&unit, "alarm"));
    dsDATA argument;
    dsDataFromObjectRef(argument, unit.GetSslObj());
    dsDATA current;
    // The native takes the unit's script object as its argument. Just the success of the call is
    // checked, not the name it returns.
    EXPECT_TRUE(object.CallFuncByName(dsSTRID("GetCurrentEx"), &argument, 1, &current).IsOk());
}

}   // namespace
