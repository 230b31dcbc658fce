// Camera shake descriptions: a "shakes" section read into the preset
// library, its defaults, and the numbers it refuses.
#include "engine/fx/cam_shake_desc.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// The error hook is a plain function with no data of its own, so the messages gather here. Whoever
// searches the text must clear it first.
std::string gShakeErrors;

// Appends, so that several messages of one load are kept. The null check is needed because adding
// a null pointer to a std::string is undefined.
void KeepShakeError(const char* text) { gShakeErrors += text ? text : ""; }

// Error output is diverted into gShakeErrors for the length of one test, and the hook that was
// there before is put back afterwards.
class CamShakeDesc : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        gShakeErrors.clear();
        m_previousHook = osSetErrorOutputHook(&KeepShakeError);
    }
    void TearDown() override
    {
        osSetErrorOutputHook(m_previousHook);
        IaActorTest::TearDown();
    }
    // The library of the section "shakes" of the text.
    camSHAKE_LIBRARY Load(const std::string& text)
    {
        // Loader and section are locals, so the returned library is used after both are gone.
        psLOADER loader;
        const psSECTION root = loader.ParseText(dsSTRING(text.c_str()), "camera", "", "mem");
        camSHAKE_LIBRARY library;
        library.Load(root.GetSectionDef("shakes"));
        return library;
    }

    osOUTPUT_HOOK m_previousHook = nullptr;
};

TEST_F(CamShakeDesc, APresetReadsEveryKey)
{
    const camSHAKE_LIBRARY library = Load(R"(shakes {
  quake {
    isAutoStop = false
    nameFFPreset = "heavy_default"
    time_limits { growTime = 0.5; keepTime = 2; reduceTime = 1; delayStart = 0.25 }
    components = [
      { signal { amplitude = 2; period = 0.1; offset = 0.5; chaos = 0.3
                 modulation { amplitude = 0.5; period = 1; offset = 1; chaos = 0 } }
        time_limits { keepTime = 3 }
        influence { trans = [0.1, 0.2, 0.3]; rot = [1, 2, 3]; rec = [4, 5]; vibr = [0.6, 0.7]
                    shake_player = true; cophasal = true } },
      { }
    ]
  }
})");
    ASSERT_EQ(library.Count(), 1);
    const camSHAKE_PRESET_DESC& preset = library[0];
    EXPECT_EQ(preset.name, dsSTRID("quake"));
    EXPECT_FALSE(preset.isAutoStop);
    EXPECT_EQ(preset.nameFFPreset, dsSTRID("heavy_default"));
    EXPECT_FALSE(preset.limits.isDefault);
    // The four limits have four different numbers, so a key read into the wrong field would show.
    EXPECT_EQ(preset.limits.growTime, 0.5f);
    EXPECT_EQ(preset.limits.keepTime, 2.0f);
    EXPECT_EQ(preset.limits.reduceTime, 1.0f);
    EXPECT_EQ(preset.limits.delayStart, 0.25f);
    // The empty second component counts too. The assert also guards the indexing below.
    ASSERT_EQ(preset.components.Count(), 2);
    const camSHAKE_COMPONENT_DESC& c = preset.components[0];
    EXPECT_EQ(c.signal.amplitude, 2.0f);
    EXPECT_EQ(c.signal.period, 0.1f);
    EXPECT_EQ(c.signal.offset, 0.5f);
    EXPECT_EQ(c.signal.chaos, 0.3f);
    EXPECT_EQ(c.modulation.amplitude, 0.5f);
    EXPECT_EQ(c.modulation.period, 1.0f);
    EXPECT_EQ(c.modulation.offset, 1.0f);
    EXPECT_EQ(c.limits.keepTime, 3.0f);
    // Only keepTime is given for this component; a limit left out of a given section is 0.
    EXPECT_EQ(c.limits.growTime, 0.0f);
    EXPECT_EQ(c.trans.z, 0.3f);
    // Rotation kept as (-x, -y, z), aim as (-a, -b).
    EXPECT_EQ(c.rot.x, -1.0f);
    EXPECT_EQ(c.rot.y, -2.0f);
    EXPECT_EQ(c.rot.z, 3.0f);
    EXPECT_EQ(c.rec.u, -4.0f);
    EXPECT_EQ(c.rec.v, -5.0f);
    EXPECT_EQ(c.vibr.u, 0.6f);
    EXPECT_EQ(c.vibr.v, 0.7f);
    EXPECT_TRUE(c.shakePlayer);
    EXPECT_TRUE(c.cophasal);
    EXPECT_TRUE(gShakeErrors.empty()) << gShakeErrors;
}

TEST_F(CamShakeDesc, MissingKeysKeepTheirDefaults)
{
    const camSHAKE_LIBRARY library = Load(R"(shakes {
  bare { }
  partial {
    time_limits { keepTime = 2 }
    components = [ { signal { period = 0.5 } influence { vibr = [0.25, 0.5] } } ]
  }
  notASection = 3
})");
    // notASection holds a number and not a section, so it is passed over and makes no preset.
    ASSERT_EQ(library.Count(), 2);
    const camSHAKE_PRESET_DESC& bare = library[0];
    EXPECT_TRUE(bare.isAutoStop);
    EXPECT_TRUE(bare.nameFFPreset.IsEmpty());
    // isDefault tells limits that were never given from limits that were: it stays true without a
    // time_limits section, with keepTime at -1, and is false for "partial" below, which gives a
    // single key.
    EXPECT_TRUE(bare.limits.isDefault);
    EXPECT_EQ(bare.limits.keepTime, -1.0f);
    EXPECT_EQ(bare.components.Count(), 0);

    const camSHAKE_PRESET_DESC& partial = library[1];
    EXPECT_FALSE(partial.limits.isDefault);
    EXPECT_EQ(partial.limits.keepTime, 2.0f);
    EXPECT_EQ(partial.limits.growTime, 0.0f);
    EXPECT_EQ(partial.limits.reduceTime, 0.0f);
    ASSERT_EQ(partial.components.Count(), 1);
    const camSHAKE_COMPONENT_DESC& c = partial.components[0];
    EXPECT_EQ(c.signal.amplitude, 1.0f);
    EXPECT_EQ(c.signal.period, 0.5f);
    EXPECT_EQ(c.signal.chaos, 0.0f);
    // No modulation: the constant 1.
    EXPECT_EQ(c.modulation.amplitude, 0.0f);
    EXPECT_EQ(c.modulation.offset, 1.0f);
    EXPECT_TRUE(c.limits.isDefault);
    EXPECT_EQ(c.trans.x, 0.0f);
    EXPECT_EQ(c.rot.z, 0.0f);
    EXPECT_EQ(c.vibr.v, 0.5f);
    EXPECT_FALSE(c.cophasal);
    EXPECT_FALSE(c.shakePlayer);
}

// Every number 777 under the section (arrays too) becomes the value: the
// text reader makes no NaN or infinity, a binary script or a merge can.
void ReplaceMark(psSECTION section, float value)
{
    // Each entry is tried as a number, then as a section, then as an array; sections are walked
    // recursively, also those inside arrays. An array directly inside another array is not
    // entered.
    for (int i = 0; i < section.Count(); ++i) {
        const char* key = section.GetKeyName(i).GetStr();
        const dsDATA item = section.GetValueAt(i);
        float number = 0.0f;
        if (item.GetFloat(number, dsCONV_TYPED_READ)) {
            if (number == 777.0f) {
                // Replacing moves the key to the end while the walk is still going. With a = 777,
                // b = 1 the order becomes b, a; stepping back lets b be seen. The moved key is met
                // again at the end but no longer equals 777, so the loop ends as long as the value
                // is not 777 itself.
                section.SetValue(key, dsDATA::FromFloat(value), PS_SET_REPLACE);
                --i;   // the key moved to the end: the next one is at i now
            }
        } else if (psSECTION inner = psSECTION::FromData(item); !inner.IsNull()) {
            ReplaceMark(inner, value);
        } else if (psARRAY array = section.GetArray(key); !array.IsNull()) {
            // Elements keep their places when set by index, so this loop needs no step back.
            for (int j = 0; j < array.Count(); ++j) {
                if (psSECTION element = array.GetSection(j); !element.IsNull())
                    ReplaceMark(element, value);
                else if (array.Get(j).GetFloat(number, dsCONV_TYPED_READ) && number == 777.0f)
                    array.SetAt(j, dsDATA::FromFloat(value));
            }
        }
    }
}

TEST_F(CamShakeDesc, APresetWithANumberOutOfRangeIsRefusedAndNamed)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One faulty body, the number put in place of its 777, and the key the error must name. Bodies
    // without a 777 ignore the value.
    struct CASE {
        const char* body;
        float value;   // for each 777
        const char* key;
    };
    // The rows put NaN and the infinities into the signal, the modulation, the influence arrays
    // and the limits of both component and preset. Three rows use finite numbers instead: an
    // amplitude of 2000000, a negative period and a negative chaos.
    const CASE cases[] = {
        {"components = [ { signal { amplitude = 777 } } ]", nan, "amplitude"},
        {"components = [ { signal { offset = 777 } } ]", -inf, "offset"},
        {"components = [ { signal { amplitude = 2000000 } } ]", 0.0f, "amplitude"},
        {"components = [ { signal { period = -0.1 } } ]", 0.0f, "period"},
        {"components = [ { signal { chaos = -0.5 } } ]", 0.0f, "chaos"},
        {"components = [ { signal { modulation { period = 777 } } } ]", inf, "period"},
        {"components = [ { influence { trans = [0, 777, 0] } } ]", nan, "trans"},
        {"components = [ { influence { vibr = [777, 0] } } ]", inf, "vibr"},
        {"components = [ { time_limits { reduceTime = 777 } } ]", nan, "reduceTime"},
        {"time_limits { growTime = 777 }", -inf, "growTime"},
    };
    for (const CASE& c : cases) {
        // The hook only appends, so without this the "bad" of an earlier case would satisfy the
        // search in a later one.
        gShakeErrors.clear();
        psLOADER loader;
        // "good" comes after "bad" to show that a refused preset does not end the reading of the
        // section.
        const psSECTION root = loader.ParseText(
            dsSTRING((std::string("shakes {\n bad { ") + c.body + " }\n good { components = [ { } ] }\n}\n").c_str()),
            "camera", "", "mem");
        // This must happen between parsing and loading, since the library checks the numbers as it
        // reads them.
        ReplaceMark(root, c.value);
        camSHAKE_LIBRARY library;
        library.Load(root.GetSectionDef("shakes"));
        ASSERT_EQ(library.Count(), 1) << c.body;
        EXPECT_EQ(library[0].name, dsSTRID("good")) << c.body;
        // Name and key are searched for with their quotes, so the message has to print them
        // quoted.
        EXPECT_NE(gShakeErrors.find("\"bad\""), std::string::npos) << c.body << ": " << gShakeErrors;
        EXPECT_NE(gShakeErrors.find(std::string("\"") + c.key + "\""), std::string::npos)
            << c.body << ": " << gShakeErrors;
    }
}

TEST_F(CamShakeDesc, ALoadReplacesThePresetsAndFindTakesTheFirstOfAName)
{
    psLOADER loader;
    // "z" is in both sections and "x" only in the first, so the second load can show that old
    // presets are dropped.
    const psSECTION root = loader.ParseText(dsSTRING("a { x { } y { } z { } }\nb { z { } }\n"), "camera", "", "mem");
    camSHAKE_LIBRARY library;
    // The generation is only compared for change; no particular number is expected of it.
    const uint32_t start = library.GetGeneration();
    library.Load(root.GetSectionDef("a"));
    ASSERT_EQ(library.Count(), 3);
    EXPECT_NE(library.GetGeneration(), start);
    EXPECT_EQ(library.Find(dsSTRID("x")), 0);
    EXPECT_EQ(library.Find(dsSTRID("y")), 1);
    // The second argument is the index the search begins at. z is at 2, so a search from 1 still
    // finds it, while y at 1 is missed by a search from 2.
    EXPECT_EQ(library.Find(dsSTRID("z"), 1), 2);
    EXPECT_EQ(library.Find(dsSTRID("y"), 2), -1) << "from the start index on";
    EXPECT_EQ(library.Find(dsSTRID("X")), -1) << "names match exactly";

    const uint32_t loaded = library.GetGeneration();
    library.Load(psSECTION());
    EXPECT_EQ(library.Count(), 3) << "a null section changes nothing";
    // With the generation unchanged, code that compares it to notice a reload sees none.
    EXPECT_EQ(library.GetGeneration(), loaded);
    library.Load(root.GetSectionDef("b"));
    // One preset and not four: the load replaces the list instead of adding to it.
    ASSERT_EQ(library.Count(), 1);
    EXPECT_EQ(library.Find(dsSTRID("x")), -1);
    EXPECT_NE(library.GetGeneration(), loaded);
}

TEST_F(CamShakeDesc, TimeLimitsWithABadNumberStayAsTheyWere)
{
    psLOADER loader;
    // The valid growTime stands before the bad keepTime, so that a read which stored keys as it
    // went would leave a 2 behind.
    const psSECTION root = loader.ParseText(dsSTRING("t { growTime = 2; keepTime = 777 }\n"), "camera", "", "mem");
    ReplaceMark(root, std::numeric_limits<float>::infinity());
    camSHAKE_TIME_LIMITS limits;
    const char* bad = nullptr;
    EXPECT_FALSE(limits.Read(root.GetSectionDef("t"), &bad));
    ASSERT_NE(bad, nullptr);
    EXPECT_STREQ(bad, "keepTime");
    EXPECT_TRUE(limits.isDefault);
    // The limits are taken whole or not at all: the good growTime of 2 is not kept either.
    EXPECT_EQ(limits.growTime, 0.0f);
    // A null section is no error, so the answer is true even though nothing was read.
    EXPECT_TRUE(limits.Read(psSECTION(), &bad)) << "a null section changes nothing";
    EXPECT_TRUE(limits.isDefault);
}

}   // namespace
