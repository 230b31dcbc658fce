// Views: variables by path, movie functions, external calls, timelines
// with catch-up, input events and drawing.
#include <gtest/gtest.h>

#include "tests/platform_uikit/plt_ui_test_support.h"

using namespace uikittest;

namespace {

// Every external call as "NAME(ARG, ...)".
class EXTERNAL_LOG final : public pltUI_EXTERNAL_INTERFACE {
public:
    // Writes a clip as "clip" rather than as its text. The arguments are copied, so they can be
    // used after the call. The values of successive calls follow each other without a gap: after a
    // call with none and a call with three, indices 0 to 2 belong to the second.
    void Callback(pltUI_VIEW&, const std::string& method, const pltUI_VALUE* args, size_t count) override
    {
        std::string call = method + "(";
        for (size_t i = 0; i < count; ++i)
            call += (i ? ", " : "") + (args[i].IsDisplayObject() ? "clip" : args[i].ToText());
        calls.push_back(call + ")");
        for (size_t i = 0; i < count; ++i)
            values.push_back(args[i]);
    }
    std::vector<std::string> calls;
    std::vector<pltUI_VALUE> values;
};

// The tests depend on its numbers: at 10 frames a second a frame lasts 0.1 s, and positions add up
// from clip to clip, so ammo lies at x = 20 + 5. Neither text has a font. Tests that need glyphs
// put one in after the first "text ammo", so that wording has to stay.
const char* const kViewMovie = R"(gfx 1
stage 1280 720 10
function Activate {
  external uiHudReady
  external GameDelegate.addCallBack "uiAmmoChanged" topHUD.hud topHUD.hud.onAmmo
}
function onKeyDown {
  set topHUD.hud.lastKey $0
}
clip topHUD {
  clip hud x=20 y=600 {
    text ammo x=5 y=2 w=200 h=40 size=24 text="0"
    text health x=5 y=40 w=200 h=40 size=24 text="$health_label"
    rect bar x=1 w=100 h=8 color=FF000080
    function onAmmo {
      set ammo.text $0.num1
      set health.text $1
      call _level0.topHUD.hud.mark "ammo"
    }
    function mark {
      set marked $0
    }
  }
}
clip blink {
  frames 4
  label on 1
  label off 3
  frame 4 {
    stop .
  }
}
)";

}   // namespace

TEST(UiView, VariablesByPath)
{
    MOVIE_FIXTURE f;
    ASSERT_TRUE(f.Load(kViewMovie));
    // "_level0", "_root" and no prefix all start at the root, and the empty path is the root
    // itself. A path that goes on past a text is missing, just like an unknown name.
    const std::pair<const char*, const char*> cases[] = {
        {"_level0.topHUD.hud.ammo.text", "0"},
        {"_root.topHUD.hud.x", "20"},
        {"topHUD.hud.ammo.name", "ammo"},
        {"_level0.blink.totalFrames", "4"},
        {"_level0.topHUD.hud.missing", "(missing)"},
        {"_level0.topHUD.hud.ammo.text.more", "(missing)"},
        {"", "[object]"},
    };
    for (auto& [path, text] : cases)
        EXPECT_EQ(f.Text(path), text) << path;
    EXPECT_TRUE(f.view->SetVariable("_level0.topHUD.hud.ammo.text", pltUI_VALUE(12.5)));
    EXPECT_EQ(f.Text("_level0.topHUD.hud.ammo.text"), "12.5");
    // No score was declared: setting an unknown name on an existing clip adds a member.
    EXPECT_TRUE(f.view->SetVariable("_level0.topHUD.score", pltUI_VALUE("9")));
    EXPECT_EQ(f.Text("_level0.topHUD.score"), "9");
    EXPECT_FALSE(f.view->SetVariable("_level0.topHUD.hud.ammo.name", pltUI_VALUE("x")));   // read-only
    // A clip missing on the way is not created, so the whole path fails.
    EXPECT_FALSE(f.view->SetVariable("_level0.nothing.x", pltUI_VALUE(1.0)));
    pltUI_VALUE clip;
    ASSERT_TRUE(f.view->GetVariable("_level0.topHUD.hud", clip));
    EXPECT_TRUE(clip.IsDisplayObject());
}

TEST(UiView, FunctionsRunTheirActionsWithArguments)
{
    MOVIE_FIXTURE f;
    ASSERT_TRUE(f.Load(kViewMovie));
    pltUI_VALUE data = f.view->CreateObject();
    data.SetMember("num1", pltUI_VALUE(7.0));
    // These become $0 and $1 in the movie: onAmmo shows num1 of the first in ammo and the second
    // in health.
    pltUI_VALUE args[] = {data, pltUI_VALUE("full")};
    EXPECT_TRUE(f.view->Invoke("_level0.topHUD.hud.onAmmo", args, 2));
    EXPECT_EQ(f.Text("_level0.topHUD.hud.ammo.text"), "7");
    EXPECT_EQ(f.Text("_level0.topHUD.hud.health.text"), "full");
    EXPECT_EQ(f.Text("_level0.topHUD.hud.marked"), "ammo");   // through "call"
    // A missing argument or member reads as undefined.
    EXPECT_TRUE(f.view->Invoke("_level0.topHUD.hud.onAmmo", nullptr, 0));
    EXPECT_EQ(f.Text("_level0.topHUD.hud.ammo.text"), "undefined");
    EXPECT_FALSE(f.view->Invoke("_level0.topHUD.hud.nothing", nullptr, 0));
    EXPECT_FALSE(f.view->Invoke("_level0.topHUD.hud.ammo", nullptr, 0));   // a clip is no function
}

// "[]" makes a new array each time it is read: two members set by it are
// two arrays, and an element pushed on one leaves the other empty.
TEST(UiView, TheEmptyArrayOperandMakesANewArrayEachTime)
{
    MOVIE_FIXTURE f;
    // The function belongs to the root, so a and b become members of the root and can be read
    // without a prefix.
    ASSERT_TRUE(f.Load("gfx 1\nstage 100 100 30\nfunction reset {\n  set a []\n  set b []\n}\n"));
    ASSERT_TRUE(f.view->Invoke("reset", nullptr, 0));
    pltUI_VALUE a, b;
    ASSERT_TRUE(f.view->GetVariable("a", a));
    ASSERT_TRUE(f.view->GetVariable("b", b));
    ASSERT_TRUE(a.IsArray());
    ASSERT_TRUE(b.IsArray());
    EXPECT_TRUE(a.PushBack(pltUI_VALUE(1.0)));
    EXPECT_EQ(a.GetArraySize(), 1u);
    EXPECT_EQ(b.GetArraySize(), 0u);
    ASSERT_TRUE(f.view->Invoke("reset", nullptr, 0));
    // The local a still holds the first array with its one element, so it must be read again to
    // see the new one.
    ASSERT_TRUE(f.view->GetVariable("a", a));
    EXPECT_EQ(a.GetArraySize(), 0u);
}

TEST(UiView, ExternalCallsReachTheInterface)
{
    MOVIE_FIXTURE f;
    ASSERT_TRUE(f.Load(kViewMovie));
    // Declared after the fixture, so the clip and function values it keeps are released before the
    // kit's system stops.
    EXTERNAL_LOG log;
    // The function itself was found and run, hence true. Its calls are lost and not queued, as
    // "uiHudReady()" appears just once in the log below.
    EXPECT_TRUE(f.view->Invoke("Activate", nullptr, 0));   // dropped: no interface yet
    f.view->SetExternalInterface(&log);
    EXPECT_TRUE(f.view->Invoke("_level0.Activate", nullptr, 0));
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"uiHudReady()", "GameDelegate.addCallBack(uiAmmoChanged, clip, [object])"}));
    // The function value the movie passed runs with the object given as "this".
    ASSERT_EQ(log.values.size(), 3u);
    pltUI_VALUE data = f.view->CreateObject();
    data.SetMember("num1", pltUI_VALUE(3.0));
    // For "call" the first entry is the object to run on and the rest are the arguments, so data
    // arrives as $0.
    pltUI_VALUE call[] = {log.values[1], data};
    EXPECT_TRUE(log.values[2].Invoke("call", call, 2));
    EXPECT_EQ(f.Text("_level0.topHUD.hud.ammo.text"), "3");
}

TEST(UiView, TheFirstAdvanceRunsFrameOneAndCatchUpBoundsTheSteps)
{
    struct CASE {
        std::vector<float> dts;
        // The number of frames an advance may run beyond its first. With 2, a whole second gives 1
        // + 2 = 3 frames instead of 10. With 5, 0.35 s gives 3 frames and keeps 0.05 s, which with
        // the next 0.06 s makes the fourth.
        int catchUp;
        // Counts the steps made through time, so an advance by 0, or by a negative time, leaves it
        // at 0.
        uint64_t frames;
    };
    // 10 frames a second.
    const CASE cases[] = {
        {{0.0f}, 0, 0},         {{0.1f}, 0, 1},  {{0.35f}, 0, 1},   // one frame; the rest is dropped
        {{0.35f}, 5, 3},                                            // caught up, 0.05 s left over
        {{0.35f, 0.06f}, 5, 4},                                     // the left-over time counts
        {{0.35f, 0.06f}, 0, 1},                                     // dropped time does not
        {{1.0f}, 2, 3},         {{-1.0f}, 0, 0},
    };
    for (const CASE& c : cases) {
        // A new view for each case, as time left over from one would count in the next.
        MOVIE_FIXTURE f;
        ASSERT_TRUE(f.Load(kViewMovie));
        for (float dt : c.dts)
            f.view->Advance(dt, c.catchUp);
        EXPECT_EQ(f.view->GetFrameCount(), c.frames) << c.dts[0] << " catch-up " << c.catchUp;
    }
}

TEST(UiView, TimelinesLoopGoToLabelsAndStop)
{
    MOVIE_FIXTURE f;
    ASSERT_TRUE(f.Load(kViewMovie));
    // No time passes, so the timeline is on frame 1 and has not stepped.
    f.view->Advance(0.0f, 0);
    EXPECT_EQ(f.Text("_level0.blink.currentFrame"), "1");
    // 0.2 s are two frames: one regular step and the one catch-up step, from 1 to 3.
    f.view->Advance(0.2f, 1);
    EXPECT_EQ(f.Text("_level0.blink.currentFrame"), "3");
    f.view->Advance(0.1f, 0);
    EXPECT_EQ(f.Text("_level0.blink.currentFrame"), "4");   // frame 4 stops it
    // Without the stop, this step would loop the four-frame clip back to frame 1.
    f.view->Advance(0.1f, 0);
    EXPECT_EQ(f.Text("_level0.blink.currentFrame"), "4");
    pltUI_VALUE blink;
    ASSERT_TRUE(f.view->GetVariable("_level0.blink", blink));
    pltUI_VALUE label("off"), number(2.0), bad("nowhere");
    // The label "off" is on frame 3, and the jump shows at once, before the next advance.
    EXPECT_TRUE(blink.Invoke("gotoAndPlay", &label, 1));
    EXPECT_EQ(f.Text("_level0.blink.currentFrame"), "3");
    // The clip was stopped, so the step to 4 shows that gotoAndPlay set it running again.
    f.view->Advance(0.1f, 0);
    EXPECT_EQ(f.Text("_level0.blink.currentFrame"), "4");
    EXPECT_TRUE(blink.Invoke("gotoAndStop", &number, 1));
    // A frame's time passes to prove the stop: a clip still playing would be on 3.
    f.view->Advance(0.1f, 0);
    EXPECT_EQ(f.Text("_level0.blink.currentFrame"), "2");
    EXPECT_FALSE(blink.Invoke("gotoAndPlay", &bad, 1));
}

TEST(UiView, KeyEventsReachTheRootsHandler)
{
    MOVIE_FIXTURE f;
    ASSERT_TRUE(f.Load(kViewMovie));
    pltUI_EVENT key;
    key.type = pltUI_EVENT_KEY_DOWN;
    key.keyCode = 13;
    // The key code is passed to the root's onKeyDown as $0. The result tells whether a handler
    // took the event.
    EXPECT_TRUE(f.view->HandleEvent(key));
    EXPECT_EQ(f.Text("_level0.topHUD.hud.lastKey"), "13");
    pltUI_EVENT move;
    move.type = pltUI_EVENT_MOUSE_MOVE;
    EXPECT_FALSE(f.view->HandleEvent(move));   // no "onMouseMove"
}

TEST(UiView, TextsAreTranslatedAndMeasured)
{
    // Declared before the fixture, so it outlives the loader and the view that were given its
    // address.
    struct TRANSLATOR final : pltUI_TRANSLATOR {
        std::string Translate(const std::string& key) override { return "<" + key + ">"; }
    } translator;
    MOVIE_FIXTURE f;
    f.loader.SetTranslator(&translator);
    auto lib = std::make_shared<pltUI_FONT_LIB>();
    lib->AddFont(pltUI_FONT::Create("hud", ReadFontFile(kFontSans), nullptr));
    f.loader.SetFontLib(lib);
    auto map = std::make_shared<pltUI_FONT_MAP>();
    // The movie asks for "$Default", a name the library does not have; the map leads it to the
    // font "hud".
    map->Add("$Default", "hud", pltUI_FONT_STYLE_NORMAL);
    f.loader.SetFontMap(map);
    std::string movie = kViewMovie;
    // 9 is the length of "text ammo". The name is repeated in the replacement, so the effect is to
    // insert the font attribute.
    movie.replace(movie.find("text ammo"), 9, "text ammo font=$Default");
    ASSERT_TRUE(f.Load(movie));
    // The "$" marks a key to translate and is taken off before the translator sees it.
    EXPECT_EQ(f.Text("_level0.topHUD.hud.health.text"), "<health_label>");
    pltUI_VALUE w0, w1;
    ASSERT_TRUE(f.view->GetVariable("_level0.topHUD.hud.ammo.textWidth", w0));
    // Three digits in place of one, so the width read next must have been measured anew.
    f.view->SetVariable("_level0.topHUD.hud.ammo.text", pltUI_VALUE("000"));
    ASSERT_TRUE(f.view->GetVariable("_level0.topHUD.hud.ammo.textWidth", w1));
    EXPECT_GT(w0.GetNumber(), 0.0);
    EXPECT_NEAR(w1.GetNumber(), 3 * w0.GetNumber(), 0.01);           // the digits are of one width
    EXPECT_EQ(f.Text("_level0.topHUD.hud.health.textWidth"), "0");   // no font: nothing measured
}

TEST(UiView, DisplayDrawsVisibleClipsAtTheirPlaces)
{
    // Must outlive the fixture: its textures count themselves out through a pointer into the
    // renderer when the kit drops them.
    RECORDING_RENDERER renderer;
    MOVIE_FIXTURE f;
    f.loader.SetRenderConfig({&renderer, 0, 256, 256});
    auto lib = std::make_shared<pltUI_FONT_LIB>();
    lib->AddFont(pltUI_FONT::Create("hud", ReadFontFile(kFontSans), nullptr));
    f.loader.SetFontLib(lib);
    std::string movie = kViewMovie;
    movie.replace(movie.find("text ammo"), 9, "text ammo font=hud");
    ASSERT_TRUE(f.Load(movie));
    f.view->SetBackgroundAlpha(0.0f);
    f.view->Display();
    // The begin line holds the viewport's width, the stage's size and the background's alpha. The
    // bar is at 20 + 1 = 21. The text health has no font and so draws no glyphs.
    EXPECT_EQ(renderer.calls,
              (std::vector<std::string>{"begin 1280 1280x720 0", "glyphs 1 FFFFFFFF", "rect 21,600 FF000080", "end"}));
    // The text's one glyph at its place: the field's left (20 + 5) and its
    // base line below the field's top.
    ASSERT_EQ(renderer.runs.size(), 1u);
    // The tolerance leaves room for the gap between the field's edge and the glyph's own left
    // side.
    EXPECT_NEAR(renderer.runs[0].quads[0].x0, 25.0f, 4.0f);
    // High coverage inside the quad shows that the glyph's pixels reached the part of the texture
    // the quad points to.
    EXPECT_GT(renderer.runs[0].texture->MaxCoverage(renderer.runs[0].quads[0]), 200);
    renderer.calls.clear();
    // A clip's alpha multiplies into what it holds: the bar's 0x80 is 128, and half of that is 64,
    // or 0x40.
    f.view->SetVariable("_level0.topHUD.hud.alpha", pltUI_VALUE(0.5));
    f.view->SetVariable("_level0.topHUD.hud.ammo.visible", pltUI_VALUE(false));
    f.view->Display();
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"begin 1280 1280x720 0", "rect 21,600 FF000040", "end"}));
}

// A text drawn again after it changed shows the new text, line by line,
// and drawn again unchanged the same glyphs at the same places.
TEST(UiView, ADisplayAfterATextChangedDrawsTheNewText)
{
    RECORDING_RENDERER renderer;
    MOVIE_FIXTURE f;
    f.loader.SetRenderConfig({&renderer, 0, 256, 256});
    auto lib = std::make_shared<pltUI_FONT_LIB>();
    lib->AddFont(pltUI_FONT::Create("hud", ReadFontFile(kFontSans), nullptr));
    f.loader.SetFontLib(lib);
    std::string movie = kViewMovie;
    movie.replace(movie.find("text ammo"), 9, "text ammo font=hud");
    ASSERT_TRUE(f.Load(movie));
    f.view->SetBackgroundAlpha(0.0f);
    // The quads of each glyph run of one display.
    auto display = [&] {
        renderer.calls.clear();
        renderer.runs.clear();
        f.view->Display();
        // The quads are copied out because the next display clears the renderer's runs, and the
        // test compares two displays.
        std::vector<std::vector<pltUI_GLYPH_QUAD>> runs;
        for (const auto& run : renderer.runs)
            runs.push_back(run.quads);
        return runs;
    };
    ASSERT_EQ(display().size(), 1u);
    struct CASE {
        const char* text;
        std::vector<size_t> glyphsPerLine;
    };
    // Each case changes the text left by the one before. A line without glyphs makes no run, so
    // "\n7" gives one run and not two, and the empty text gives none. The last case brings glyphs
    // back after that.
    for (const CASE& c : {CASE{"123", {3}}, CASE{"12\n345", {2, 3}}, CASE{"\n7", {1}}, CASE{"", {}}, CASE{"0", {1}}}) {
        SCOPED_TRACE(c.text);
        f.view->SetVariable("_level0.topHUD.hud.ammo.text", pltUI_VALUE(c.text));
        const auto first = display();
        // Stops the test here on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(first.size(), c.glyphsPerLine.size());
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(first[i].size(), c.glyphsPerLine[i]);
        // A later line starts below the one before it.
        if (first.size() == 2) {
            // y grows downwards, so the second line has the larger value.
            EXPECT_GT(first[1][0].y0, first[0][0].y0);
        }
        // Nothing changed in between, so the numbers are compared exactly, with no tolerance. The
        // texture coordinate s0 must match as well: a glyph keeps its place in the texture.
        const auto again = display();
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < again.size(); ++i)
            for (size_t g = 0; g < again[i].size(); ++g) {
                EXPECT_EQ(again[i][g].x0, first[i][g].x0);
                EXPECT_EQ(again[i][g].y0, first[i][g].y0);
                EXPECT_EQ(again[i][g].s0, first[i][g].s0);
            }
    }
}

TEST(UiView, MasksHoldTheClipsAfterThemAndBlendModesNest)
{
    RECORDING_RENDERER renderer;
    MOVIE_FIXTURE f;
    f.loader.SetRenderConfig({&renderer, 0, 256, 256});
    // There is no stage line, so the default of 640 by 480 applies, as the begin line below shows.
    ASSERT_TRUE(f.Load("gfx 1\n"
                       "rect before w=4 h=4 color=000000FF\n"
                       "mask window x=10 y=10 {\n"
                       "  rect hole w=8 h=8 color=FFFFFFFF\n"
                       "}\n"
                       "clip shown x=1 blend=multiply {\n"
                       "  rect inner w=4 h=4 color=FF0000FF blend=add\n"
                       "}\n"));
    f.view->SetBackgroundAlpha(0.0f);
    f.view->Display();
    // The mask's own shape is drawn between "mask" and "mask end", and it then holds for the clips
    // that follow until "mask off". The rectangle named before comes earlier and is not masked.
    // The blend numbers are the enum's values for multiply and add; the inner mode is pushed
    // within the outer and popped first.
    EXPECT_EQ(renderer.calls,
              (std::vector<std::string>{"begin 640 640x480 0", "rect 0,0 000000FF", "mask", "rect 10,10 FFFFFFFF",
                                        "mask end", "blend 3", "blend 8", "rect 1,0 FF0000FF", "blend pop", "blend pop",
                                        "mask off", "end"}));
    // A hidden mask masks nothing.
    renderer.calls.clear();
    // The three mask calls must vanish together, while the clips after the mask are still drawn.
    f.view->SetVariable("_level0.window.visible", pltUI_VALUE(false));
    f.view->Display();
    EXPECT_EQ(renderer.calls,
              (std::vector<std::string>{"begin 640 640x480 0", "rect 0,0 000000FF", "blend 3", "blend 8",
                                        "rect 1,0 FF0000FF", "blend pop", "blend pop", "end"}));
}

TEST(UiView, AValueKeepsItsClipPastTheView)
{
    MOVIE_FIXTURE f;
    ASSERT_TRUE(f.Load(kViewMovie));
    // Both are declared after the fixture, so they are gone before the kit's system stops even if
    // an assertion ends the test early.
    pltUI_VALUE hud, onAmmo;
    ASSERT_TRUE(f.view->GetVariable("_level0.topHUD.hud", hud));
    ASSERT_TRUE(f.view->GetVariable("_level0.topHUD.hud.onAmmo", onAmmo));
    f.view->Release();
    // Cleared so that the fixture's destructor does not release the view a second time; the same
    // goes for def below.
    f.view = nullptr;
    f.def->Release();
    f.def = nullptr;
    pltUI_VALUE name;
    // The value keeps the clip itself alive, so its members can still be read.
    EXPECT_TRUE(hud.GetMember("name", name));
    EXPECT_EQ(name.ToText(), "hud");
    EXPECT_FALSE(onAmmo.Invoke("call", &hud, 1));   // no view to run in
    // These two values are the last holders. The heap can be empty only once both are dropped.
    hud = pltUI_VALUE();
    onAmmo = pltUI_VALUE();
    EXPECT_TRUE(pltUiGlobalHeap()->IsEmpty());
}

TEST(UiView, AViewInAnArenaTakesNothingFromTheGlobalHeap)
{
    MOVIE_FIXTURE f;
    std::vector<uint8_t> block(256 * 1024);
    ASSERT_TRUE(pltUiCreateArena(1, block.data(), block.size()));
    // The fixture's Load passes no heap, so the movie is loaded by hand here to name the arena.
    f.opener.files["m.gfx"] = kViewMovie;
    f.loader.SetFileOpener(&f.opener);
    std::string error;
    pltUI_MOVIE_DEF* def = f.loader.CreateMovie("m.gfx", pltUiArenaHeap(1), &error);
    ASSERT_TRUE(def) << error;
    // No heap is named for the view; it takes its memory from the movie's.
    pltUI_VIEW* view = def->CreateInstance();
    // A full frame is run so that the check covers the work of an advance and not just the
    // loading.
    view->Advance(0.1f, 0);
    EXPECT_FALSE(pltUiArenaHeap(1)->IsEmpty());
    EXPECT_TRUE(pltUiGlobalHeap()->IsEmpty());
    // Both are locals that the fixture knows nothing of, and they have to go before the arena is
    // checked and destroyed.
    view->Release();
    def->Release();
    EXPECT_TRUE(pltUiArenaHeap(1)->IsEmpty());
    EXPECT_TRUE(pltUiDestroyArena(1));
}

TEST(UiView, ACallLoopStopsAtTheCallDepth)
{
    MOVIE_FIXTURE f;
    // The function calls itself with no condition, so nothing in the movie would ever end it.
    ASSERT_TRUE(f.Load("gfx 1\nfunction loop {\n  set count $0\n  call loop 1\n}\n"));
    // Reaching the depth limit cuts the chain off, but the outer call still counts as run.
    EXPECT_TRUE(f.view->Invoke("loop", nullptr, 0));
    // The outer call has no argument and sets undefined. The 1 can only come from a nested call,
    // which proves that the recursion did start.
    EXPECT_EQ(f.Text("count"), "1");
}
