// The user-interface observer "ui_observer": its registration, the markers
// it adds and removes, quantity culling, the safe frame, markers behind the
// camera, the show flag and the cinematic mode, and its script functions.
#include "engine/player/plr_ui_observer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A quantity-limited kind that is shown on and off screen whatever the
// show flag, keeping its culled state.
class QUANTITY_KIND : public plrOBSERVABLE {
public:
    const char* GetKindName() const override { return "t_quantity"; }
    bool WantsShown() const override { return true; }
    bool ShownOffScreen() const override { return true; }
    bool Init(const dsPARAM_LIST_VIEW& params) override
    {
        // Set ahead of the base Init, so the limit already holds when the base runs and a test
        // needs no key in its parameters to get it.
        quantityLimited = true;
        return plrOBSERVABLE::Init(params);
    }
    bool IsQuantityCulled() const override { return culled; }
    void SetQuantityCulled(bool on) override { culled = on; }
    // Public so that a test can read the state directly; the observer itself goes through the two
    // overrides above.
    bool culled = false;
};
plrOBSERVABLE* CreateQuantityKind() { return new QUANTITY_KIND; }

// One event taken from the "hud" pipe, flattened. The texts are copied into strings, so an entry
// does not depend on the parameters of the event that made it.
struct MARKER {
    std::string event;
    std::string name;
    bool visible = false;
    bool inView = false;
    // For a marker out of view the tests read this as the angle of an arrow in degrees: below 0
    // points left, 180 is straight behind.
    float rotateOrScale = 0.0f;
    int x = 0;
    int y = 0;
};

// The event handlers are plain functions without a fixture pointer, so what they record lives at
// file level. SetUp empties it, or one test would see the removals of another.
std::vector<std::string> gRemoved;
int gBatches = 0;
void OnRemoved(const dsEVENT* event)
{
    const dsDATA* name = event->FindParam(dsSTRID("name"));
    // An event without a name still adds an entry, an empty one, so the number of removals stays
    // right.
    gRemoved.emplace_back(name ? name->AsString().CStr() : "");
}
void OnBatch(const dsEVENT*) { ++gBatches; }

class UiObserver : public entity_test::EntityTest {
protected:
    // The order matters: events and the pipe with its reader come first, then the marker kind,
    // then the observer class, whose registration also starts the primary observer. From that
    // moment every marker event on the pipe reaches Take.
    void SetUp() override
    {
        EntityTest::SetUp();
        gRemoved.clear();
        gBatches = 0;
        // An event manager may exist already. Then this thread only attaches to it, and TearDown
        // must leave it standing; the flag remembers which of the two happened.
        m_ownEvents = !dsEVENT_MGR::IsCreated();
        ASSERT_TRUE(m_ownEvents ? dsEVENT_MGR::Create() : dsEVENT_MGR::AttachThread());
        dsPipeMgrCreate();
        ASSERT_TRUE(dsGetPipeMgr()->CreatePipe(dsSTRID("hud")));
        // The callback holds the fixture's address, so the pipe manager has to be destroyed before
        // the fixture is. TearDown does that, and the fixture itself never deletes the callback.
        auto* callback = new dsPIPE_CLASS_FUNC_CB<UiObserver>(this, &UiObserver::Take);
        ASSERT_TRUE(dsGetPipeMgr()->RegisterReader(dsSTRID("hud"), dsPIPE_READER_REF::Wrap(callback, dsREF_OWNED)));
        m_removeEvent = dsEVENT_MGR::RegisterEventByText("uiEntityMarkerRemove");
        m_batchEvent = dsEVENT_MGR::RegisterEventByText("uiEntityMarkerBatchUpdate");
        ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(m_removeEvent, OnRemoved, 0));
        ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(m_batchEvent, OnBatch, 0));
        plrRegisterObservableKind("t_quantity", &CreateQuantityKind);
        ASSERT_TRUE(plrRegisterUiObserverClass());
        ASSERT_NE(plrGetUiObserver(), nullptr);

        // The eye is at the origin and looks along +z, so a point's z is its depth and a negative
        // z lies behind the camera. AtPixel and the positions in the tests rely on this.
        m_camera.SetViewport(0, 0, 1280, 720);
        m_camera.SetAspect(1280.0f / 720.0f);
        m_camera.SetFovDeg(90.0f);
        m_camera.SetPosition(0, 0, 0);
        m_camera.LookAt(m3dV{0, 0, 10});
        // Built after the setters above so that it works from their values.
        m_camera.BuildFrustum();
        m_view.camera = &m_camera;
        m_view.frameTime = 0.1f;
    }
    void TearDown() override
    {
        // The observers go first, while the pipe and the event manager they send through still
        // exist.
        plrReleaseUiObservers();
        dsEVENT_MGR::Unsubscribe(m_removeEvent, OnRemoved, 0);
        dsEVENT_MGR::Unsubscribe(m_batchEvent, OnBatch, 0);
        // The mode is global state; left at cinematic it would make the next test's
        // ShowObservables be refused.
        gsFRAME_STATE::SetCurrentMode(0);
        EntityTest::TearDown();
        dsPipeMgrDestroy();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }

    // Reader of the "hud" pipe: appends each event to m_markers in the order of arrival. An absent
    // key gives an empty text, -1 or false, so an absent x or y cannot pass for pixel 0.
    bool Take(dsSTRID event, const dsPARAM_LIST_VIEW& params, bool)
    {
        MARKER m;
        m.event = event.GetStr();
        const auto text = [&](const char* key) {
            const dsPARAM* p = params.FindByName(key);
            return p ? std::string(p->value.AsString().CStr()) : std::string();
        };
        const auto number = [&](const char* key) {
            const dsPARAM* p = params.FindByName(key);
            return p ? p->value.AsFloat() : -1.0f;
        };
        m.name = text("name");
        const auto flag = [&](const char* key) {
            const dsPARAM* p = params.FindByName(key);
            return p && p->value.AsBool();
        };
        m.visible = flag("visible");
        m.inView = flag("isInViewFrustum");
        m.rotateOrScale = number("rotateOrScale");
        // The cast drops the fraction, so 96.01 is kept as 96.
        m.x = int(number("x"));
        m.y = int(number("y"));
        m_markers.push_back(m);
        return true;
    }

    // A started observer of a class under "ui_observer" with the keys.
    plrUI_OBSERVER* Observer(const std::string& keys)
    {
        Derive("t_obs", plrUI_OBSERVER_CLASS, keys);
        return dynamic_cast<plrUI_OBSERVER*>(Start("t_obs", "t_obs"));
    }
    // An instance named name at pos, and its marker of the kind added.
    bool Mark(plrUI_OBSERVER& observer, const char* name, const m3dV& pos, const char* kind = "NavObjIndicator")
    {
        // The instance is made before the kind is looked at, so a refusal of an unknown kind
        // cannot be due to an absent target.
        NewInstance(name)->SetPosition(pos);
        dsVECTOR_PARAM_LIST params;
        params.Add(dsSTRID("nameInst"), dsDATA::FromString(dsSTRING(name)));
        params.Add(dsSTRID("type"), dsDATA::FromString(dsSTRING(kind)));
        return observer.AddObservable(params);
    }
    // The world point that projects to the pixel, 10 ahead.
    m3dV AtPixel(float sx, float sy) const
    {
        // The direction is stretched until its z is 10; no eye position is added because the eye
        // is the origin. The middle pixel (640, 360) gives (0, 0, 10). A direction with z of 0
        // would divide by zero.
        m3dV dir;
        m_camera.ScreenToWorldDir(sx, sy, dir);
        return dir * (10.0f / dir.z);
    }
    // The last update sent for the marker.
    const MARKER* LastUpdate(const char* name) const
    {
        for (auto m = m_markers.rbegin(); m != m_markers.rend(); ++m)
            if (m->event == "uiEntityMarkerUpdate" && m->name == name)
                return &*m;
        return nullptr;
    }

    std::vector<MARKER> m_markers;
    m3dCAMERA m_camera;
    plrOBSERVER_VIEW m_view;
    int32_t m_removeEvent = -1;
    int32_t m_batchEvent = -1;
    bool m_ownEvents = false;
};

TEST_F(UiObserver, RegistrationStartsThePrimaryOnceAndAddingSendsTheAdd)
{
    plrUI_OBSERVER* primary = plrGetUiObserver();
    EXPECT_EQ(std::string(primary->GetName().CStr()), "ui_observer");
    EXPECT_EQ(primary->GetUpdatePriority(), 70);
    ASSERT_TRUE(plrRegisterUiObserverClass());
    // A second registration succeeds but starts nothing: the pointer is still the first observer.
    EXPECT_EQ(plrGetUiObserver(), primary);

    ASSERT_TRUE(Mark(*primary, "door", m3dV{0, 0, 5}));
    // The instance "gate" exists here, so only the kind can cause the refusal; the next case turns
    // this round, with a known kind and no instance.
    EXPECT_FALSE(Mark(*primary, "gate", m3dV{0, 0, 5}, "NoSuchKind"));
    dsVECTOR_PARAM_LIST nothing;
    nothing.Add(dsSTRID("nameInst"), dsDATA::FromString(dsSTRING("missing")));
    nothing.Add(dsSTRID("type"), dsDATA::FromString(dsSTRING("NavObjIndicator")));
    EXPECT_FALSE(primary->AddObservable(nothing)) << "no such instance";
    ASSERT_EQ(primary->GetObservableCount(), 1);
    // The two refused adds sent nothing, and the accepted one sent its event at once, without
    // waiting for ComputeBatch.
    ASSERT_EQ(m_markers.size(), 1u);
    EXPECT_EQ(m_markers[0].event, "uiEntityMarkerAdd");
    EXPECT_EQ(m_markers[0].name, "door");
}

TEST_F(UiObserver, OnlyTheNearestQuantityLimitedMarkersStayUnculled)
{
    plrUI_OBSERVER* observer = Observer("numberToCullByQuantity = 2\n");
    ASSERT_NE(observer, nullptr);
    // Out of order on purpose of the check: with a limit of 2 the markers at 1 and 2 stay, which
    // are the second and fourth added. Keeping the first two added would fail.
    const float distances[] = {4, 1, 5, 2, 3};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Mark(*observer, ("q" + std::to_string(i)).c_str(), m3dV{0, 0, distances[i]}, "t_quantity"));
    observer->ComputeBatch(m_view);
    for (int i = 0; i < 5; ++i) {
        // The cast holds because all markers of this observer come from CreateQuantityKind; index
        // i matches distances[i] because markers keep the order they were added in.
        const auto* o = static_cast<const QUANTITY_KIND*>(observer->GetObservable(i));
        EXPECT_EQ(o->culled, distances[i] > 2) << "at " << distances[i];
    }
}

TEST_F(UiObserver, TheSafeFrameBorderIsInViewAndOnePixelOutsideIsNot)
{
    plrUI_OBSERVER* observer = Observer("");
    ASSERT_NE(observer, nullptr);
    // This kind follows the show flag, so without this call the checks of visible below would
    // fail.
    observer->ShowObservables(true, 0);
    // The border: int((1280 - int(0.85 * 1280)) / 2) = 96.
    ASSERT_TRUE(Mark(*observer, "on", AtPixel(96.01f, 360.0f)));
    // The other marker uses 96.01 and not 96, which leaves room for rounding when the point is
    // projected back. This one is a whole pixel outside the border.
    ASSERT_TRUE(Mark(*observer, "out", AtPixel(95.0f, 360.0f)));
    ASSERT_TRUE(Mark(*observer, "behind", m3dV{0, 0, -10}));
    ASSERT_TRUE(observer->ComputeBatch(m_view));
    const MARKER* on = LastUpdate("on");
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(on->inView);
    EXPECT_TRUE(on->visible);
    EXPECT_EQ(on->x, 96);
    EXPECT_NEAR(on->y, 360, 1);
    const MARKER* out = LastUpdate("out");
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(out->inView);
    EXPECT_TRUE(out->visible) << "shown off screen";
    EXPECT_LT(out->rotateOrScale, 0.0f) << "an arrow to the left";
    // An arrow is not drawn where its target projects: the target is at pixel 95, the arrow at
    // 1280 * 0.1 = 128.
    EXPECT_EQ(out->x, int(1280 * 0.1f)) << "on the edge at x = 0.1";
    const MARKER* behind = LastUpdate("behind");
    ASSERT_NE(behind, nullptr);
    EXPECT_FALSE(behind->inView);
    EXPECT_NEAR(behind->rotateOrScale, 180.0f, 1e-3f);
}

TEST_F(UiObserver, MarkersFollowingTheShowFlagStayHiddenUntilShown)
{
    plrUI_OBSERVER* observer = Observer("");
    ASSERT_NE(observer, nullptr);
    ASSERT_TRUE(Mark(*observer, "ahead", m3dV{0, 0, 5}));
    // This one is behind the camera, so the flag is checked for a marker off screen as well as for
    // one in view.
    ASSERT_TRUE(Mark(*observer, "aside", m3dV{10, 0, -5}));
    observer->ComputeBatch(m_view);
    EXPECT_FALSE(observer->GetObservable(0)->visible);
    EXPECT_FALSE(observer->GetObservable(1)->visible);

    // The cinematic mode refuses showing; hiding still goes through.
    gsFRAME_STATE::SetCurrentMode(gsMODE_CINEMATIC);
    observer->ShowObservables(true, 0);
    EXPECT_FALSE(observer->IsShowing());
    observer->ComputeBatch(m_view);
    EXPECT_FALSE(observer->GetObservable(0)->visible);
    gsFRAME_STATE::SetCurrentMode(0);

    // The refused call was not kept for later: after the mode ends the markers have to be shown
    // again.
    observer->ShowObservables(true, 0);
    observer->ComputeBatch(m_view);
    EXPECT_TRUE(observer->GetObservable(0)->visible);
    EXPECT_TRUE(observer->GetObservable(1)->visible);
    observer->ShowObservables(false, 0);
    observer->ComputeBatch(m_view);
    EXPECT_FALSE(observer->GetObservable(0)->visible);

    // Removed as they were added.
    dsVECTOR_PARAM_LIST params;
    // The name is given in capitals and still finds "ahead"; the removal event carries the name as
    // it was added.
    params.Add(dsSTRID("nameInst"), dsDATA::FromString(dsSTRING("AHEAD")));
    observer->RemoveObservable(params);
    // Removal events wait in the queue, so gRemoved is filled only once they are processed.
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(gRemoved, std::vector<std::string>{"ahead"});
    EXPECT_EQ(observer->GetObservableCount(), 1);
}

TEST_F(UiObserver, RemovingAllSendsOneRemovalEachAndAGoneTargetIsRemoved)
{
    plrUI_OBSERVER* observer = Observer("");
    ASSERT_NE(observer, nullptr);
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(Mark(*observer, name, m3dV{0, 0, 5}));
    observer->RemoveAllObservables();
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(gRemoved.size(), 3u);
    EXPECT_EQ(observer->GetObservableCount(), 0);

    gRemoved.clear();
    ASSERT_TRUE(Mark(*observer, "gone", m3dV{0, 0, 5}));
    // The observer is not told of this. The next ComputeBatch finds the target gone, drops the
    // marker and sends the same removal event as an explicit removal.
    m_scene->RemoveInstance(m_scene->FindInstance("gone"));
    observer->ComputeBatch(m_view);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(gRemoved, std::vector<std::string>{"gone"});
    EXPECT_EQ(observer->GetObservableCount(), 0);
}

TEST_F(UiObserver, TheDistanceScaleRunsBetweenTheNearAndFarSizes)
{
    plrUI_OBSERVER* observer = Observer("nearMarkersSize = 2\nfarMarkersSize = 1\n"
                                        "distNearMarkersSize = 30\ndistFarMarkersSize = 10\n");
    ASSERT_NE(observer, nullptr);
    // The pairs are swapped: near 10 gives 1, far 30 gives 2.
    EXPECT_FLOAT_EQ(observer->DistanceScale(5), 1.0f);
    // Halfway between 10 and 30: 1 + (20 - 10) / (30 - 10) * (2 - 1) = 1.5. Distances outside the
    // range, such as 5 and 40, take the size of the nearer end.
    EXPECT_FLOAT_EQ(observer->DistanceScale(20), 1.5f);
    EXPECT_FLOAT_EQ(observer->DistanceScale(40), 2.0f);
}

TEST_F(UiObserver, ScriptFunctionsWithTooFewArgumentsDoNothing)
{
    plrUI_OBSERVER* observer = Observer("");
    ASSERT_NE(observer, nullptr);
    const sslOBJ_REF script = observer->GetSslObj();
    ASSERT_FALSE(script.IsNull());
    NewInstance("door")->SetPosition(m3dV{0, 0, 5});
    dsVECTOR_PARAM_LIST params;
    params.Add(dsSTRID("nameInst"), dsDATA::FromString(dsSTRING("door")));
    params.Add(dsSTRID("type"), dsDATA::FromString(dsSTRING("NavObjIndicator")));
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Wrap(new dsVECTOR_PARAM_LIST(params), dsREF_OWNED);
    dsVECTOR_PARAM_LIST holder;
    // The script function takes a whole parameter list as one argument. Putting the list into a
    // holder and taking the value out again gives a dsDATA that refers to it, which outlasts the
    // release of the local reference.
    holder.AddRefParams(dsSTRID("p"), list);
    list.Release();
    dsDATA argument = holder.Items()[0].value;
    // A call the script system lets through with too few arguments reaches
    // the function, which does nothing; one it refuses does not.
    const auto call = [&](const char* name, dsDATA* arguments, int count) {
        dsDATA result;
        // The outcome of the call is not looked at; the checks go by the state of the observer
        // alone.
        script.CallFuncByName(dsSTRID(name), arguments, count, &result);
    };

    call("AddObservable", nullptr, 0);
    EXPECT_EQ(observer->GetObservableCount(), 0);
    call("AddObservable", &argument, 1);
    EXPECT_EQ(observer->GetObservableCount(), 1);
    // Showing takes two arguments, so passing a count of 1 offers only the flag, and that must not
    // switch the markers on.
    dsDATA show[2] = {dsDATA(true), dsDATA(0)};
    call("ShowObservables", show, 1);
    EXPECT_FALSE(observer->IsShowing());
    call("ShowObservables", show, 2);
    EXPECT_TRUE(observer->IsShowing());
    call("RemoveObservable", nullptr, 0);
    EXPECT_EQ(observer->GetObservableCount(), 1);
    // This function needs no argument, so a count of 0 is a full call here, unlike for
    // RemoveObservable above.
    call("RemoveAllObservables", nullptr, 0);
    EXPECT_EQ(observer->GetObservableCount(), 0);
}

}   // namespace
