// The HUD marker handlers: what an add and an update write into the
// marker manager of the movie, the batch call, and events that lack a
// parameter or carry one of the wrong kind.
#include "engine/ui/ui_gfx_markers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ui/ui_gfx_frame.h"
#include "engine/ui/ui_gfx_manager.h"
#include "tests/ui/ui_test_support.h"

using namespace ui_new;

namespace {

// The functions leave traces a test can read. The add stores its arguments in variables, with $0
// in lastAdded, and the batch update makes an external call that the fire tap counts. It does not
// empty markerUpdates, which frame 1 creates as an empty array.
const char* const kMarkerMovie = R"(gfx 1
stage 640 480 30
clip topHUD {
  clip hud {
    clip entMarkMgr {
      frame 1 {
        set markerUpdates []
      }
      function uiEntityMarkerAdd {
        set lastAdded $0
        set a1 $1
        set a2 $2
        set a3 $3
        set a4 $4
      }
      function uiEntityMarkerBatchUpdate {
        external batch
      }
    }
  }
}
)";

// Has the same path down to topHUD.hud but no entMarkMgr below it, so a handler finds everything
// except the last step.
const char* const kBareMovie = R"(gfx 1
stage 640 480 30
clip topHUD {
  clip hud {
    text ammo w=10 h=10 text="0"
  }
}
)";

class MARKER_MOVIE_FILES final : public pltUI_FILE_OPENER {
public:
    // Knows just these two names and never turns to the disk. The tests name a movie "markers" and
    // the request arrives as "markers.gfx".
    pltUI_OPEN_RESULT Read(const std::string& name, size_t, std::vector<uint8_t>& bytes) override
    {
        const char* text = name == "markers.gfx" ? kMarkerMovie : name == "bare.gfx" ? kBareMovie : nullptr;
        if (!text)
            return pltUI_OPEN_MISSING;
        bytes.assign(text, text + std::strlen(text));
        return pltUI_OPEN_OK;
    }
};

// A global, because the tap is a plain function without an object to count in; SetUp sets it back
// to zero for each test.
int gBatches = 0;
void CountBatches(const char* name, const dsPARAM_LIST_VIEW&)
{
    if (std::strcmp(name, "batch") == 0)
        ++gBatches;
}

class UiGfxMarkers : public uitest::UiTest {
protected:
    // StartUi must come before GFX_GetManager is used, and the opener must be in place before
    // Frame loads a movie.
    void SetUp() override
    {
        UiTest::SetUp();
        gBatches = 0;
        StartUi();
        GFX_GetManager()->SetFileOpener(&m_movies);
        GFX_SetFireTap(&CountBatches);
    }
    // The tap goes first, so nothing done while the frame is torn down is counted. The frame is
    // deleted before the base fixture's own TearDown; a test that made none deletes null, which
    // does nothing.
    void TearDown() override
    {
        GFX_SetFireTap(nullptr);
        delete m_frame;
        UiTest::TearDown();
    }
    // Writes the frame's definition file and then creates the frame from it, so the file has to
    // come first. A failure is recorded and null returned, so callers must assert the result
    // before they use m_frame.
    UI_GFX_FRAME* Frame(const char* movie)
    {
        Write("hud.uif", std::string("type = \"ui_gfx_frame\"\ngfx_movie = \"") + movie + "\"\n");
        m_frame = static_cast<UI_GFX_FRAME*>(CreateFrame("hud", "hud", nullptr, -1));
        EXPECT_NE(m_frame, nullptr);
        if (m_frame) {
            m_frame->Load();
            m_frame->Activate();
        }
        return m_frame;
    }
    // "(missing)" means that the variable does not exist. A variable set from an argument that was
    // not passed does exist and reads "undefined"; the tests rely on the difference.
    std::string Get(const char* member) const
    {
        pltUI_VALUE v;
        GFX_KIT_LOCK hold;
        const std::string path = std::string("_level0.topHUD.hud.entMarkMgr.") + member;
        return m_frame->GetView()->GetVariable(path, v) ? v.ToText() : "(missing)";
    }
    // Gives 0 for a missing variable as well as for an empty array, so a test that counts should
    // first make sure the array is there.
    size_t Updates() const
    {
        pltUI_VALUE v;
        GFX_KIT_LOCK hold;
        return m_frame->GetView()->GetVariable("_level0.topHUD.hud.entMarkMgr.markerUpdates", v) ? v.GetArraySize() : 0;
    }
    // Goes straight to the handler, past the movie's dispatch, because the tests want the
    // handler's own true or false. The kit lock is held for the whole call.
    bool Call(const char* event, const dsPARAM_LIST_VIEW& params) const
    {
        GFX_CALL_HANDLER* handler = GFX_FindCallHandler(event);
        EXPECT_NE(handler, nullptr) << event;
        GFX_KIT_LOCK hold;
        return handler && handler->Call(*m_frame->GetView(), event, params);
    }
    // The three parameters an add cannot do without; the icon name and colour are optional and
    // added by the tests.
    static dsVECTOR_PARAM_LIST Add(const char* name = "lamp")
    {
        dsVECTOR_PARAM_LIST p;
        p.Add(dsSTRID("name"), dsDATA::FromString(dsSTRING(name)));
        p.Add(dsSTRID("type"), dsDATA::FromString(dsSTRING("NavObjIndicator")));
        p.AddBool(dsSTRID("onlyForVisible"), false);
        return p;
    }
    // An update as the observer sends it.
    static dsVECTOR_PARAM_LIST Update()
    {
        dsVECTOR_PARAM_LIST p;
        p.Add(dsSTRID("name"), dsDATA::FromString(dsSTRING("lamp")));
        p.AddBool(dsSTRID("visible"), true);
        // 12.5 and 0.5 are exact in binary, so their texts can be compared letter for letter.
        p.Add(dsSTRID("distance"), dsDATA::FromFloat(12.5f));
        p.AddBool(dsSTRID("isInViewFrustum"), true);
        p.Add(dsSTRID("rotation"), dsDATA::FromFloat(0.5f));
        p.Add(dsSTRID("rotateOrScale"), dsDATA::FromFloat(1.0f));
        p.AddInt(dsSTRID("x"), 320);
        p.AddInt(dsSTRID("y"), 200);
        // Sent with the event but not passed on to the movie: nine parameters make an array of
        // eight values.
        p.AddInt(dsSTRID("player_id"), 0);
        return p;
    }

    MARKER_MOVIE_FILES m_movies;
    UI_GFX_FRAME* m_frame = nullptr;
};

}   // namespace

// Through the movie's dispatch, as the pipe "hud" delivers it.
TEST_F(UiGfxMarkers, AnAddCallsTheMarkerManagerWithItsArguments)
{
    ASSERT_TRUE(Frame("markers") && m_frame->GetView());
    m_frame->Invoke("uiEntityMarkerAdd", Add());
    EXPECT_EQ(Get("lastAdded"), "lamp");
    EXPECT_EQ(Get("a1"), "NavObjIndicator");
    EXPECT_EQ(Get("a2"), "false");
    EXPECT_EQ(Get("a3"), "undefined");
    struct CASE {
        const char* iconName;
        const char* iconColor;
        const char* a3;
        const char* a4;
    };
    // The optional arguments are appended only when present, so a colour without an icon name
    // moves up to $3 and $4 stays undefined.
    const CASE cases[] = {
        {"arrow", nullptr, "arrow", "undefined"},
        {nullptr, "ff0000", "ff0000", "undefined"},   // the colour fourth
        {"arrow", "ff0000", "arrow", "ff0000"},
    };
    for (const CASE& c : cases) {
        // All cases use one movie. Each call sets a3 and a4 again, so a value left by the case
        // before cannot pass for a new one.
        dsVECTOR_PARAM_LIST p = Add();
        if (c.iconName)
            p.Add(dsSTRID("iconName"), dsDATA::FromString(dsSTRING(c.iconName)));
        if (c.iconColor)
            p.Add(dsSTRID("iconColor"), dsDATA::FromString(dsSTRING(c.iconColor)));
        EXPECT_TRUE(Call("uiEntityMarkerAdd", p));
        EXPECT_EQ(Get("a3"), c.a3);
        EXPECT_EQ(Get("a4"), c.a4);
    }
}

TEST_F(UiGfxMarkers, TwentyUpdatesCallTheBatchUpdate)
{
    ASSERT_TRUE(Frame("markers") && m_frame->GetView());
    ASSERT_EQ(Get("markerUpdates"), "[object]");
    for (int i = 0; i < 19; ++i)
        EXPECT_TRUE(Call("uiEntityMarkerUpdate", Update()));
    EXPECT_EQ(gBatches, 0);
    EXPECT_EQ(Updates(), 19u);
    // The twentieth goes through the dispatch, which must reach the same array and the same count
    // as the direct calls.
    m_frame->Invoke("uiEntityMarkerUpdate", Update());
    EXPECT_EQ(gBatches, 1);
    // The movie has not emptied the array: every update calls again.
    EXPECT_TRUE(Call("uiEntityMarkerUpdate", Update()));
    // The array now holds 21 entries, so the batch call is made at twenty or more and not only at
    // exactly twenty.
    EXPECT_EQ(gBatches, 2);
    // Each update is an array of its values in order.
    GFX_KIT_LOCK hold;
    pltUI_VALUE updates, first, value;
    ASSERT_TRUE(m_frame->GetView()->GetVariable("_level0.topHUD.hud.entMarkMgr.markerUpdates", updates));
    ASSERT_TRUE(updates.GetElement(0, first));
    ASSERT_EQ(first.GetArraySize(), 8u);
    // The loop stops at the first element it cannot read, so a gap shows as a shorter list in the
    // comparison.
    std::vector<std::string> texts;
    for (size_t i = 0; i < 8 && first.GetElement(i, value); ++i)
        texts.push_back(value.ToText());
    EXPECT_EQ(texts, (std::vector<std::string>{"lamp", "true", "12.5", "true", "0.5", "1", "320", "200"}));
}

TEST_F(UiGfxMarkers, AMovieWithoutTheMarkerManagerIsLeftAlone)
{
    ASSERT_TRUE(Frame("bare") && m_frame->GetView());
    EXPECT_FALSE(Call("uiEntityMarkerAdd", Add()));
    EXPECT_FALSE(Call("uiEntityMarkerUpdate", Update()));
    pltUI_VALUE v;
    GFX_KIT_LOCK hold;
    // The refused calls must not create the manager on their way to it either.
    EXPECT_FALSE(m_frame->GetView()->GetVariable("_level0.topHUD.hud.entMarkMgr", v));
}

// Events from scripts: a missing parameter or one of another kind
// changes nothing.
TEST_F(UiGfxMarkers, MissingOrMistypedParametersChangeNothing)
{
    ASSERT_TRUE(Frame("markers") && m_frame->GetView());
    struct CASE {
        const char* event;
        const char* key;
        int kind;   // 0 drop the key, 1 a text, 2 an int, 3 a list
    };
    // The parameters fall into two groups. Required ones fail when dropped or of another kind;
    // optional ones, such as iconName, may be absent but still spoil the event when present with
    // the wrong kind.
    const CASE cases[] = {
        {"uiEntityMarkerAdd", "name", 0},
        {"uiEntityMarkerAdd", "type", 2},
        {"uiEntityMarkerAdd", "onlyForVisible", 1},
        {"uiEntityMarkerAdd", "iconName", 3},
        {"uiEntityMarkerAdd", "iconColor", 3},
        {"uiEntityMarkerUpdate", "name", 2},
        {"uiEntityMarkerUpdate", "visible", 1},
        {"uiEntityMarkerUpdate", "distance", 1},
        {"uiEntityMarkerUpdate", "x", 0},
        {"uiEntityMarkerUpdate", "y", 1},
        {"uiEntityMarkerUpdate", "rotateOrScale", 3},
        {"uiEntityMarkerUpdate", "iconName", 2},
    };
    for (const CASE& c : cases) {
        const bool add = std::strcmp(c.event, "uiEntityMarkerAdd") == 0;
        const dsVECTOR_PARAM_LIST base = add ? Add("other") : Update();
        dsVECTOR_PARAM_LIST p;
        // Copies everything but the key, which then comes back below in its wrong kind, or not at
        // all for kind 0. The list thus never holds the key twice.
        for (const dsPARAM& entry : base)
            if (!entry.name.EqualsText(c.key))
                p.Add(entry.name, entry.value);
        if (c.kind == 1)
            p.Add(dsSTRID(c.key), dsDATA::FromString(dsSTRING("yes")));
        else if (c.kind == 2)
            p.AddInt(dsSTRID(c.key), 3);
        else if (c.kind == 3)
            p.Add(dsSTRID(c.key),
                  ds_data::dsDATA_TYPE_IMPL<dsVECTOR_PARAM_LIST::REF>::MakeValue(dsVECTOR_PARAM_LIST::REF::Create()));
        EXPECT_FALSE(Call(c.event, p)) << c.event << " " << c.key;
        m_frame->Invoke(c.event, p);
        // lastAdded comes into being only when the movie's add function runs. As all cases share
        // one movie, "(missing)" shows that neither this case nor one before it got through, by
        // either route.
        EXPECT_EQ(Get("lastAdded"), "(missing)") << c.key;
        EXPECT_EQ(Updates(), 0u) << c.key;
    }
}
