// The vibration preset table and its file: what a preset section gives,
// what a missing or broken file leaves, and the bundled presets.
#include "engine/input/inp_ff_preset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "tests/support/memory_files.h"
#include "tests/support/source_path.h"

namespace {

// At file scope because the log hook is a lambda without captures.
std::vector<std::string> gPresetLog;

// The global loader reading from memory, with the log captured.
class Presets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loader has to exist before it can be pointed at the files in memory.
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        gPresetLog.clear();
        // The earlier hook is kept so that TearDown can put it back.
        m_previousHook = osSetLogOutputHook([](const char* text) { gPresetLog.push_back(text ? text : ""); });
    }
    void TearDown() override
    {
        osSetLogOutputHook(m_previousHook);
        // The loader lets go of m_files before it is destroyed, and the fixture's members outlive
        // both steps.
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
        // The preset table is global, so presets left here would show up in the next test.
        inpClearPresets();
    }
    // Replaces the whole file text and returns the number of presets loaded from it.
    int Load(const std::string& text)
    {
        m_files.files["force_feedback.ps"] = text;
        return inpLoadPresets("force_feedback.ps");
    }

    tvxtest::MEMORY_FILES m_files;
    osOUTPUT_HOOK m_previousHook = nullptr;
};

TEST_F(Presets, EachSectionIsAPresetInFileOrderAndTheFirstOfANameIsFound)
{
    // The result is 2 because "note" is a plain value and not a section. It is passed over without
    // a log line, as the empty log further down confirms.
    ASSERT_EQ(Load("force_feedback = {\n"
                   "  pulse = {\n"
                   "    vibr_high = [0 0 1 1]\n"
                   "    vibr_low = [0 1 1 0]\n"
                   "    time = 0.5\n"
                   "    isCycled = true\n"
                   "  }\n"
                   "  note = 5\n"
                   "  quiet = { time = 2 }\n"
                   "}\n"),
              2);
    const dsVECTOR<inpFORCE_FEEDBACK_PRESET>& table = inpGetPresetTable();
    EXPECT_TRUE(table[0].name.EqualsText("pulse"));
    EXPECT_TRUE(table[1].name.EqualsText("quiet"));

    const inpFORCE_FEEDBACK_PRESET* pulse = inpFindPreset(dsSTRID("pulse"));
    // Finding gives a pointer into the table itself, not a copy.
    ASSERT_EQ(pulse, &table[0]);
    EXPECT_EQ(inpFindPresetIndex(dsSTRID("quiet")), 1);
    EXPECT_EQ(inpFindPresetIndex(dsSTRID("loud")), -1);
    EXPECT_FLOAT_EQ(pulse->time, 0.5f);
    EXPECT_TRUE(pulse->isCycled);
    EXPECT_FALSE(pulse->restart);
    ASSERT_TRUE(pulse->high && pulse->low);
    // A curve is written as pairs of time and value. [0 0 1 1] rises from 0 to 1 and gives 0.25 at
    // 0.25; [0 1 1 0] falls from 1 to 0 and gives 0.75.
    EXPECT_FLOAT_EQ(pulse->high->Evaluate(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(pulse->low->Evaluate(0.25f), 0.75f);

    const inpFORCE_FEEDBACK_PRESET* quiet = inpFindPreset(dsSTRID("quiet"));
    EXPECT_FALSE(quiet->high || quiet->low);   // no curves: silence
    EXPECT_FALSE(quiet->isCycled);
    EXPECT_TRUE(gPresetLog.empty());

    // A second preset of a name (the game side adds such) is found after
    // the first.
    inpFORCE_FEEDBACK_PRESET again;
    again.name = dsSTRID("pulse");
    inpAddPreset(again);
    // Compared with a freshly fetched record, because adding may move the table's storage and
    // leave the earlier pulse pointer dangling.
    EXPECT_EQ(inpFindPreset(dsSTRID("pulse")), &inpGetPresetTable()[0]);

    // Loading again starts from an empty table.
    EXPECT_EQ(Load("force_feedback = { only = { time = 1 } }\n"), 1);
    // Both records of that name are gone, the one from the file and the one added by code.
    EXPECT_EQ(inpFindPreset(dsSTRID("pulse")), nullptr);
}

TEST_F(Presets, APresetWithoutTimePlaysOneSecondAndABrokenCurveStaysSilent)
{
    // "untimed" has no time, and the three numbers of "odd" can't form pairs. Both still count as
    // presets.
    ASSERT_EQ(Load("force_feedback = {\n"
                   "  untimed = { vibr_low = [0 1 1 1] }\n"
                   "  odd = {\n"
                   "    vibr_high = [0 1 1]\n"
                   "    time = 0.25\n"
                   "  }\n"
                   "}\n"),
              2);
    const inpFORCE_FEEDBACK_PRESET* untimed = inpFindPreset(dsSTRID("untimed"));
    EXPECT_FLOAT_EQ(untimed->time, inpPRESET_DEFAULT_TIME);
    EXPECT_TRUE(untimed->low);
    const inpFORCE_FEEDBACK_PRESET* odd = inpFindPreset(dsSTRID("odd"));
    // Only the broken curve is dropped, leaving a null pointer that users of the preset must
    // check; the time beside it is still read.
    EXPECT_FALSE(odd->high);
    EXPECT_FLOAT_EQ(odd->time, 0.25f);
    // One line for each faulty section, in file order, naming the preset.
    ASSERT_EQ(gPresetLog.size(), 2u);
    EXPECT_NE(gPresetLog[0].find("\"untimed\""), std::string::npos) << gPresetLog[0];
    EXPECT_NE(gPresetLog[1].find("\"odd\""), std::string::npos) << gPresetLog[1];
}

TEST_F(Presets, AMissingOrBrokenFileLeavesAnEmptyTableAndALogLine)
{
    struct CASE {
        const char* what;
        const char* text;   // null: no file
    };
    for (const CASE& c :
         {CASE{"missing", nullptr}, CASE{"malformed", "force_feedback = { a = { time = \n"},
          CASE{"no section", "presets = { a = { time = 1 } }\n"}, CASE{"not a section", "force_feedback = 3\n"}}) {
        // A record is put in the table first, so the count of 0 below shows that a failed load
        // empties it and does not merely add nothing.
        inpFORCE_FEEDBACK_PRESET kept;
        kept.name = dsSTRID("kept");
        inpAddPreset(kept);
        gPresetLog.clear();
        // No case may see the text of the one before it; with a null text the file stays absent.
        m_files.files.erase("force_feedback.ps");
        if (c.text)
            m_files.files["force_feedback.ps"] = c.text;
        EXPECT_EQ(inpLoadPresets("force_feedback.ps"), 0) << c.what;
        EXPECT_EQ(inpGetPresetTable().Count(), 0) << c.what;
        EXPECT_EQ(gPresetLog.size(), 1u) << c.what;
    }
}

TEST_F(Presets, AddingARecordOfTheTableToItselfCopiesItWhileTheTableGrows)
{
    inpFORCE_FEEDBACK_PRESET first;
    first.name = dsSTRID("first");
    first.time = 0.75f;
    inpAddPreset(first);
    // The record being added lies in the very storage that growing may replace, so it has to be
    // copied before the old storage goes. Twenty rounds on top of the first record give 21 and
    // make the table grow along the way.
    for (int i = 0; i < 20; i++)
        inpAddPreset(inpGetPresetTable()[0]);
    EXPECT_EQ(inpGetPresetTable().Count(), 21);
    EXPECT_TRUE(inpGetPresetTable()[20].name.EqualsText("first"));
    EXPECT_FLOAT_EQ(inpGetPresetTable()[20].time, 0.75f);
}

TEST(BundledPresets, TheDemoDataHoldsThePresetsTheGameAsksFor)
{
    // Reads the real data folder instead of files in memory, so this test has no fixture and sets
    // up and clears the global loader and table itself.
    psLoaderCreate();
    const std::string folder = tvxtest::SourcePath("data/demo").string();
    psLOADER::Get()->AddSearchDirectory(folder.c_str(), true);
    // Any line logged during the load fails the test, so a preset with a missing time or a broken
    // curve can't slip through.
    osOUTPUT_HOOK previous = osSetLogOutputHook([](const char* text) { ADD_FAILURE() << text; });
    // The count matches the names listed below; a preset added to the data file has to be counted
    // here too.
    EXPECT_EQ(inpLoadPresets("force_feedback.ps"), 6);
    osSetLogOutputHook(previous);
    for (const char* name :
         {"heavy_default", "medium_default", "light_default", "SHAKECAMERA0", "SHAKECAMERA1", "PlayerJumpLanding"}) {
        const inpFORCE_FEEDBACK_PRESET* preset = inpFindPreset(dsSTRID(name));
        ASSERT_NE(preset, nullptr) << name;
        ASSERT_TRUE(preset->high && preset->low) << name;
        // At least two keys, so that the strength can change over the preset's time.
        EXPECT_GE(preset->high->GetKeyCount(), 2) << name;
        EXPECT_GE(preset->low->GetKeyCount(), 2) << name;
        EXPECT_GT(preset->time, 0.0f) << name;
    }
    psLOADER::Get()->RemoveSearchDirectory(folder.c_str());
    psLoaderDestroy();
    inpClearPresets();
}

}   // namespace
