// The movie frame and the event bridge: the description's keys, advances,
// callbacks and their registry, engine events both ways, pipes and the
// queue of a loading-screen movie.
#include <gtest/gtest.h>

#include "engine/ds/ds_ref_vector.h"
#include "engine/ui/ui_gfx_frame.h"
#include "engine/ui/ui_gfx_manager.h"
#include "engine/ui/ui_gfx_values.h"
#include "engine/ui/ui_text_input.h"
#include "tests/ui/ui_test_support.h"

using namespace ui_new;

namespace {

// The script registers its callbacks in frame 1 and answers them in two ways the tests can see:
// "external" calls that come out as engine events, and variables such as got and shown that are
// read back by path. onFirst registers another callback for the very event it is handling, and
// blink gives GotoFrame a clip with a label. The names and the order of calls here are what the
// expected strings below depend on.
const char* const kFrameMovie = R"(gfx 1
stage 640 480 30
frame 1 {
  external GameDelegate.addCallBack "Activate" this onActivate
  external GameDelegate.addCallBack "evA" this onFirst
  external GameDelegate.addCallBack "evP" this onP true
  external GameDelegate.addCallBack "ShowText" this onShow
}
function onActivate {
  external as_attach_to_pipe "hud"
  external uiHudReady
}
function onFirst {
  external heard "first"
  external GameDelegate.addCallBack "evA" this onSecond
}
function onSecond {
  external heard "second"
}
function onP {
  set got $0.value
}
function onShow {
  set shown $0.text
}
function callOut {
  external myEvent 5 "a"
}
function callObject {
  external myEvent $0
}
clip blink {
  frames 3
  label off 3
}
)";

// Movies from memory for the running kit manager.
class GFX_TEST_FILES final : public pltUI_FILE_OPENER {
public:
    // Names must match exactly, and the size limit is ignored. A frame asks for "hud.gfx", so that
    // key has to be in the map before the frame is loaded.
    pltUI_OPEN_RESULT Read(const std::string& name, size_t, std::vector<uint8_t>& bytes) override
    {
        auto it = files.find(name);
        if (it == files.end())
            return pltUI_OPEN_MISSING;
        bytes.assign(it->second.begin(), it->second.end());
        return pltUI_OPEN_OK;
    }
    std::map<std::string, std::string> files;
};

// Engine events the movies fire, as "NAME {KEY: VALUE, ...}".
std::vector<std::string> gFired;

// A parameter without a name leaves nothing before the colon, so a call of heard with "first" is
// recorded as "heard {: first}".
void RecordFired(const dsEVENT* event)
{
    std::string text = std::string(dsEVENT_MGR::GetEventName(event->eventIndex).GetStr()) + " {";
    for (int32_t i = 0; i < event->paramCount; ++i) {
        const dsDATA& v = event->params[i].value;
        text += (i ? ", " : "") + std::string(event->params[i].name.GetStr()) + ": " + v.AsString().CStr();
        // The "f" shows that a value crossed as a float: the movie's 5 is recorded as "5.000000f",
        // while an int would carry no mark. An empty value is not asked for its type.
        if (!v.IsEmpty() && v.GetType()->GetTypeId() == dsTYPE_ID_FLOAT)
            text += "f";
    }
    gFired.push_back(text + "}");
}

// Milliseconds, moved by hand: a step from 5000 to 5050 must advance the movie by 0.05 seconds.
uint32_t gNow = 1000;
uint32_t TestClock() { return gNow; }

// SetUp starts the UI with movies from memory, a hand-driven clock and a recorder on three event
// names. Frame then builds a running movie frame, and a test looks at gFired for what came out of
// the movie and at Variable for what went in.
class UiGfxFrame : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The record is a global, so entries of the test before would show up in this one.
        gFired.clear();
        // The recorder hears these three names only. Other calls of the movie, such as
        // as_attach_to_pipe, never appear in gFired.
        for (const char* name : {"heard", "uiHudReady", "myEvent"})
            dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText(name), &RecordFired, 0);
        StartUi();
        ASSERT_TRUE(GFX_GetManager());
        m_files.files["hud.gfx"] = kFrameMovie;
        // The manager gets the address of a fixture member, which is destroyed only after TearDown
        // has run.
        GFX_GetManager()->SetFileOpener(&m_files);
        UI_GFX_FRAME::SetClock(&TestClock);
    }
    void TearDown() override
    {
        // The frames go first, while the test clock, the subscriptions and the running UI they
        // were made with are still in place.
        for (UI_FRAME* f : m_frames)
            delete f;
        UI_GFX_FRAME::SetClock(nullptr);
        for (const char* name : {"heard", "uiHudReady", "myEvent"})
            dsEVENT_MGR::Unsubscribe(dsEVENT_MGR::RegisterEventByText(name), &RecordFired, 0);
        UiTest::TearDown();
    }
    // A frame of "hud.uif" with these extra keys, loaded and started.
    UI_GFX_FRAME* Frame(const char* instance, const std::string& keys = "", int32_t user = -1)
    {
        // The description is rewritten on every call, so two frames of one test can have different
        // keys although both are created from "hud".
        Write("hud.uif", "type = \"ui_gfx_frame\"\n" + keys);
        UI_FRAME* frame = CreateFrame("hud", instance, nullptr, user);
        // The ASSERT macros return without a value, which a function returning a pointer cannot
        // do; hence EXPECT and a return of its own.
        EXPECT_TRUE(frame);
        if (!frame)
            return nullptr;
        // The frame is listed before it is loaded, so TearDown deletes it even when the test stops
        // early.
        m_frames.push_back(frame);
        frame->Load();
        frame->Activate();
        return static_cast<UI_GFX_FRAME*>(frame);
    }
    static std::string Variable(UI_GFX_FRAME* frame, const char* path)
    {
        pltUI_VALUE v;
        // The view is touched here from outside the frame's own methods, so the kit's lock is held
        // for the whole access.
        GFX_KIT_LOCK hold;
        return frame->GetView() && frame->GetView()->GetVariable(path, v) ? v.ToText() : "(missing)";
    }

    GFX_TEST_FILES m_files;
    std::vector<UI_FRAME*> m_frames;
};

}   // namespace

TEST_F(UiGfxFrame, TheDescriptionNamesTheMovie)
{
    struct CASE {
        const char* keys;
        const char* path;
    };
    // Only the last part of the path counts, after a slash, a backslash or a colon, and its
    // extension becomes ".gfx": "menus\\hud_pc.swf" gives "hud_pc.gfx". The dot in the folder
    // "a.b" is not taken for an extension. Without the key, or with an empty one, the name of the
    // description is used.
    const CASE cases[] = {
        {"", "hud.gfx"},
        {"gfx_movie = \"menus\\\\hud_pc.swf\"", "hud_pc.gfx"},
        {"gfx_movie = \"menus/a.b/hud.gfx\"", "hud.gfx"},
        {"gfx_movie = \"disk:hud\"", "hud.gfx"},
        {"gfx_movie = \"\"", "hud.gfx"},
    };
    for (const CASE& c : cases) {
        Write("hud.uif", std::string("type = \"ui_gfx_frame\"\n") + c.keys + "\n");
        UI_FRAME* frame = CreateFrame("hud", "hud", nullptr, -1);
        ASSERT_TRUE(frame) << c.keys;
        // The path is already known after creation, so no movie has to be loaded for this.
        EXPECT_STREQ(static_cast<UI_GFX_FRAME*>(frame)->GetMoviePath().GetStr(), c.path) << c.keys;
        delete frame;
    }
}

TEST_F(UiGfxFrame, ActivateCallsTheMovieAndTheFirstAdvancePassesNoTime)
{
    UI_GFX_FRAME* frame = Frame("hud", "catch_up = 2\n");
    ASSERT_TRUE(frame && frame->GetView());
    EXPECT_EQ(frame->GetCatchUp(), 2);
    // Activate reached the movie's onActivate, which attached the pipe and then fired uiHudReady.
    EXPECT_EQ(gFired, (std::vector<std::string>{"uiHudReady {}"}));
    EXPECT_STREQ(frame->GetAttachedPipe().GetStr(), "hud");
    // The clock jumps by 4000 ms since the frame was started, yet the first update must pass 0:
    // time counts from the first advance.
    gNow = 5000;
    frame->Update();
    EXPECT_EQ(frame->GetLastAdvanceTime(), 0.0f);
    gNow = 5050;
    frame->Update();
    EXPECT_NEAR(frame->GetLastAdvanceTime(), 0.05f, 1e-6f);
    // A clock that wraps between two advances.
    gNow = 0xFFFFFFF0u;
    frame->Update();
    // From 0xFFFFFFF0 to 0x10 the unsigned difference is 32, so the step must be 0.032 seconds and
    // not a huge or negative one.
    gNow = 0x10;
    frame->Update();
    EXPECT_NEAR(frame->GetLastAdvanceTime(), 0.032f, 1e-6f);
    // Starting again forgets the last advance, so the time spent stopped is not played.
    frame->Deactivate();
    frame->Activate();
    frame->Update();
    EXPECT_EQ(frame->GetLastAdvanceTime(), 0.0f);
}

TEST_F(UiGfxFrame, ACallbackAddedInsideADispatchRunsFromTheNextOne)
{
    UI_GFX_FRAME* frame = Frame("hud");
    ASSERT_TRUE(frame && frame->GetView());
    // Creating the frame has already recorded uiHudReady.
    gFired.clear();
    dsVECTOR_PARAM_LIST none;
    frame->Invoke("evA", none);
    EXPECT_EQ(gFired, (std::vector<std::string>{"heard {: first}"}));
    frame->Invoke("evA", none);
    // The record is not cleared in between: one "first" from the first dispatch, then "first" and
    // "second" from the next. The callback onFirst adds during a dispatch must wait, or "second"
    // would have appeared after the first call already.
    EXPECT_EQ(gFired, (std::vector<std::string>{"heard {: first}", "heard {: first}", "heard {: second}"}));
}

TEST_F(UiGfxFrame, APlayersEventReachesOnlyThatPlayersMovies)
{
    UI_GFX_FRAME* first = Frame("hud_p1", "", 1);
    UI_GFX_FRAME* none = Frame("hud_none", "", -1);
    ASSERT_TRUE(first && none && first->GetView() && none->GetView());
    const int32_t ev = dsEVENT_MGR::RegisterEventByText("evP");
    struct CASE {
        const char* player;   // null: no "player_id"
        const char* value;
        const char* first;
        const char* none;
    };
    // The variables keep their value from row to row and each row sends a new one, so an old value
    // proves that the event did not arrive. Player 0 leaves the first frame at 7. The frame
    // without a player sees nothing until an event comes without a usable player number.
    const CASE cases[] = {
        {"1", "7", "7", "(missing)"},
        {"0", "8", "7", "(missing)"},
        {nullptr, "9", "9", "9"},
        {"text", "10", "10", "10"},   // not an int: for everyone
    };
    for (const CASE& c : cases) {
        dsVECTOR_PARAM_LIST params;
        // Digits go in as an int and other text as a string, which makes the last row a
        // "player_id" of the wrong type.
        if (c.player && std::isdigit(static_cast<unsigned char>(c.player[0])))
            params.AddInt(dsSTRID("player_id"), std::atoi(c.player));
        else if (c.player)
            params.Add(dsSTRID("player_id"), dsDATA::FromString(dsSTRING(c.player)));
        params.AddInt(dsSTRID("value"), std::atoi(c.value));
        dsEVENT_MGR::FireEvent(ev, &params);
        EXPECT_EQ(Variable(first, "_level0.got"), c.first) << c.value;
        EXPECT_EQ(Variable(none, "_level0.got"), c.none) << c.value;
    }
}

TEST_F(UiGfxFrame, AMovieCallFiresAnEngineEvent)
{
    UI_GFX_FRAME* frame = Frame("hud");
    ASSERT_TRUE(frame && frame->GetView());
    gFired.clear();
    {
        GFX_KIT_LOCK hold;
        frame->GetView()->Invoke("callOut", nullptr, 0);
        pltUI_VALUE object = frame->GetView()->CreateObject();
        object.SetMember("x", pltUI_VALUE(1.0));
        object.SetMember("sub", frame->GetView()->CreateObject());
        object.SetMember("list", frame->GetView()->CreateArray());
        frame->GetView()->Invoke("callObject", &object, 1);
    }
    // With plain arguments the first has no name and the second becomes p1. A single object
    // instead spreads its members as named parameters; sub and list, an object and an array, are
    // left out.
    EXPECT_EQ(gFired, (std::vector<std::string>{"myEvent {: 5.000000f, p1: a}", "myEvent {x: 1.000000f}"}));
}

TEST_F(UiGfxFrame, PipeEventsReachTheMovie)
{
    UI_GFX_FRAME* frame = Frame("hud");
    ASSERT_TRUE(frame && frame->GetView());
    dsVECTOR_PARAM_LIST params;
    params.Add(dsSTRID("text"), dsDATA::FromString(dsSTRING("hello")));
    // The frame listens to "hud" because onActivate attached it there. The event runs the callback
    // registered as "ShowText", which stores its text parameter.
    dsGetPipeMgr()->FireEvent(dsSTRID("hud"), dsSTRID("ShowText"), params);
    EXPECT_EQ(Variable(frame, "_level0.shown"), "hello");
    frame->DetachPipe();
    EXPECT_FALSE(frame->GetAttachedPipe().IsValid());
    // Attaching to a pipe that does not exist fails and leaves the frame without one.
    EXPECT_FALSE(frame->AttachPipe(dsSTRID("no_such_pipe")));
    EXPECT_FALSE(frame->GetAttachedPipe().IsValid());
}

TEST_F(UiGfxFrame, ALoadingScreenMoviesViewportWaitsBehindAQueuedCommand)
{
    UI_GFX_FRAME* frame = Frame("loading", "loading_screen = true\n");
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->GetView());   // queued: load, "Activate"
    EXPECT_EQ(frame->GetQueuedCommandCount(), 2);
    EXPECT_FALSE(frame->IsReady());
    frame->SetViewport({800, 600}, {10, 20, 410, 320}, 0);
    // The viewport has to wait its turn, since the load ahead of it has not yet made the view it
    // applies to.
    EXPECT_EQ(frame->GetQueuedCommandCount(), 3);
    frame->FlushCommands();
    ASSERT_TRUE(frame->GetView());
    EXPECT_EQ(frame->GetQueuedCommandCount(), 0);
    // The rectangle is given by its edges: 410 - 10 makes a width of 400.
    EXPECT_EQ(frame->GetView()->GetViewport().width, 400);
    EXPECT_EQ(frame->GetView()->GetViewport().left, 10);
    // Nothing queued and started: at once.
    frame->SetViewport({800, 600}, {0, 0, 200, 100}, 0);
    EXPECT_EQ(frame->GetQueuedCommandCount(), 0);
    EXPECT_EQ(frame->GetView()->GetViewport().width, 200);
    frame->Update();
    EXPECT_EQ(frame->GetQueuedCommandCount(), 1);
    EXPECT_TRUE(frame->IsReady());   // only an advance waits
    // The frame stops being ready at once, but its view lasts until the queue is flushed.
    frame->Unload();
    EXPECT_FALSE(frame->IsReady());
    frame->FlushCommands();
    EXPECT_FALSE(frame->GetView());
}

TEST_F(UiGfxFrame, KeyEventsAndGoingToAFrame)
{
    UI_GFX_FRAME* frame = Frame("hud");
    ASSERT_TRUE(frame && frame->GetView());
    // Text is taken as a label, and "off" stands on frame 3 of blink; an int is taken as the frame
    // number itself.
    frame->GotoFrame("_level0.blink", dsDATA::FromString(dsSTRING("off")));
    EXPECT_EQ(Variable(frame, "_level0.blink.currentFrame"), "3");
    frame->GotoFrame("_level0.blink", dsDATA(2));
    EXPECT_EQ(Variable(frame, "_level0.blink.currentFrame"), "2");
    frame->GotoFrame("_level0.nothing", dsDATA(1));   // not an object: nothing
    EXPECT_FALSE(frame->CallMovieFromScript("", nullptr));
    dsVECTOR_PARAM_LIST none;
    EXPECT_TRUE(frame->CallMovieFromScript("evA", &none));
}

TEST_F(UiGfxFrame, WmKeyHandlingSetsTheTextInputFlag)
{
    UI_GFX_FRAME* frame = Frame("hud");
    ASSERT_TRUE(frame);
    EXPECT_FALSE(uiIsTextInputActive());
    frame->EnableWMKeyHandling(true);
    // The flag is asked for without naming a frame, so it is shared and has to be switched off
    // again.
    EXPECT_TRUE(uiIsTextInputActive());
    frame->EnableWMKeyHandling(false);
    EXPECT_FALSE(uiIsTextInputActive());
}

TEST_F(UiGfxFrame, ValuesConvertBothWays)
{
    UI_GFX_FRAME* frame = Frame("hud");
    ASSERT_TRUE(frame && frame->GetView());
    // The lock is taken before the kit values below are declared, so they are destroyed while it
    // is still held.
    GFX_KIT_LOCK hold;
    pltUI_VIEW& view = *frame->GetView();
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    list->AddInt(dsSTRID("n"), 3);
    list->AddBool(dsSTRID("b"), true);
    list->Add(dsSTRID("s"), dsDATA::FromString(dsSTRING("t")));
    pltUI_VALUE object = GFX_ToKitValue(view, ds_data::dsDATA_TYPE_IMPL<dsVECTOR_PARAM_LIST::REF>::MakeValue(list));
    ASSERT_TRUE(object.IsObject());
    pltUI_VALUE n;
    ASSERT_TRUE(object.GetMember("n", n));
    EXPECT_EQ(n.GetNumber(), 3.0);
    // The simple conversion gets no view and so has nothing to create an object with; a list
    // becomes undefined.
    EXPECT_TRUE(
        GFX_ToKitValueSimple(ds_data::dsDATA_TYPE_IMPL<dsVECTOR_PARAM_LIST::REF>::MakeValue(list)).IsUndefined());
    EXPECT_TRUE(GFX_ToKitValue(view, dsDATA()).IsNull());
    dsDATA back = GFX_ToEngineValue(object);
    dsVECTOR_PARAM_LIST::REF again = dsDataToParams(back);
    ASSERT_TRUE(again.Get());
    EXPECT_EQ(again->Count(), 3);
    // The int 3 comes back as a float, because the kit holds its numbers as floating point.
    EXPECT_EQ(again->Find(dsSTRID("n"))->AsFloat(), 3.0f);
    EXPECT_TRUE(GFX_ToEngineValue(pltUI_VALUE()).IsEmpty());
    EXPECT_EQ(GFX_ToEngineValue(pltUI_VALUE(0.1)).AsFloat(), 0.1f);   // narrowed to four bytes
    // An array that holds itself four times: bounded in depth and in size.
    pltUI_VALUE cycle = view.CreateArray();
    // Followed without a bound, this array never ends, and a limit on depth alone is not enough:
    // four branches a level make 4^10, over a million, elements at depth ten. The conversion must
    // still keep the four entries of the top level.
    for (int i = 0; i < 4; ++i)
        cycle.PushBack(cycle);
    dsDATA converted = GFX_ToEngineValue(cycle);
    EXPECT_EQ(ds_data::dsDATA_TYPE_IMPL<dsREF_VECTOR::REF>::ObjectOf(converted)->GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        cycle.SetElement(size_t(i), pltUI_VALUE());   // the cycle broken, the array can go
}
