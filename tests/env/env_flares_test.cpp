// Flares: their descriptions, timers, the manager's lists and script
// switches, the occlusion results and the lens flare's choice per view,
// and the class handler the level loader hands "flare" objects to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw/vid_imm_draw.h"
#include "engine/env/env_flares.h"
#include "engine/level/gs_class_handler_registry.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_visibility.h"
#include "tests/support/data_runtime.h"

namespace {

// A query whose answer the test sets; ready once answered.
class FAKE_QUERY final : public vidOCCLUSION_QUERY {
public:
    // A begun query is unanswered until Answer() is called. End() leaves it that way, so a test
    // can hold a result back for as long as it needs.
    void Begin() override { ready = false; }
    void End() override {}
    bool IsReady() override { return ready; }
    uint32_t GetResult() override { return pixels; }
    void Answer(uint32_t count)
    {
        pixels = count;
        ready = true;
    }
    bool ready = true;
    uint32_t pixels = 0;
};

psSECTION Parse(const char* text)
{
    psLOADER loader;
    return loader.ParseText(dsSTRING(text), "", "", "flare.ps");
}

std::unique_ptr<gsFLARE_DESC> Desc(const char* text)
{
    auto desc = std::make_unique<gsFLARE_DESC>();
    desc->Load(Parse(text));
    return desc;
}

// The manager must exist before a test calls gsFlareCreateByName, gsFlareRemove or the class
// handler: these are not passed a manager, yet the tests see their effect in m_manager's list.
class FlareManagerTest : public ::testing::Test {
protected:
    void SetUp() override { m_manager = std::make_unique<gsFLARE_MNG>(); }
    void TearDown() override { m_manager.reset(); }
    // A listed flare of the description text and name.
    gsFLARE* Add(const char* name, const char* text = "")
    {
        // Allocated with new and handed to the manager's list; no test deletes it. The returned
        // pointer is for inspection, and is not to be used once the flare is removed or the list
        // cleared.
        auto* flare = new gsFLARE(Desc(text));
        flare->SetName(dsSTRING(name));
        m_manager->AddFlare(flare);
        return flare;
    }
    std::unique_ptr<gsFLARE_MNG> m_manager;
};

// The error hook is a plain function and can capture nothing, so the list it fills is reached
// through this global. While it is null, lines are dropped.
std::vector<std::string>* gFlareLines = nullptr;
void CollectFlareLine(const char* text)
{
    if (gFlareLines)
        gFlareLines->push_back(text ? text : "");
}

}   // namespace

TEST(FlareDesc, AFlareWithoutKeysHasTheDefaults)
{
    const std::unique_ptr<gsFLARE_DESC> d = Desc("");
    EXPECT_EQ(d->textureName, "lig_flare_02");
    EXPECT_EQ(d->distVisible, 120.0f);
    EXPECT_EQ(d->distNear, 1.0f);
    EXPECT_EQ(d->distFar, 60.0f);
    // The default size curve runs from 1 at the near end to 1.5 at the far end. Colour components
    // are on a scale of 0 to 255, not 0 to 1.
    EXPECT_NEAR(d->SizeAt(0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(d->SizeAt(1.0f), 1.5f, 1e-6f);
    EXPECT_NEAR(d->fadeDuration, 0.2f, 1e-7f);
    const m3dCOLOR white = d->ColourAt(0.5f);
    EXPECT_EQ(white.r, 255.0f);
    EXPECT_EQ(white.a, 255.0f);
    EXPECT_TRUE(d->lensFlare.IsEmpty());
}

// A curve is written as position;value points parted by bars, so "0;2|1;4" gives 4 at position 1.
// The second case has both curves and the outer one gives 7, although the inner one is read later
// in the text. The third has a dist without a size, which leaves the default curve and its 1.5.
TEST(FlareDesc, TheSizeCurveOfVisionWinsOverTheOneInItsDist)
{
    struct CASE {
        const char* text;
        float atOne;
    };
    const CASE cases[] = {
        {"vision { dist { size = \"0;2|1;4\" } }", 4.0f},
        {"vision { size = \"0;3|1;7\"\n dist { size = \"0;2|1;4\" } }", 7.0f},
        {"vision { dist {\n min = 5\n max = 10\n }\n }", 1.5f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(Desc(c.text)->SizeAt(1.0f), c.atOne, 1e-5f);
    }
}

// The range is the difference between the curve's values: 2 to 2 gives 0, which means no flashing,
// and 1 to 3 gives a range of 2 starting from 1.
TEST(FlareDesc, AFlatFlashCurveDoesNotFlash)
{
    EXPECT_EQ(Desc("flashing { splineRadius = \"0;2|1;2\" }")->flashRange, 0.0f);
    const std::unique_ptr<gsFLARE_DESC> d = Desc("flashing { splineRadius = \"0;1|1;3\"\n isCycled = true }");
    EXPECT_NEAR(d->flashRange, 2.0f, 1e-6f);
    EXPECT_NEAR(d->flashStart, 1.0f, 1e-6f);
    EXPECT_TRUE(d->flashCycled);
}

// The fade timer counts towards hidden: 0 is fully shown and fadeOutDuration is fully faded. Out
// of view it jumps straight to 0.2; in view and visible it falls by the frame time; in view but
// not visible it rises by it.
TEST(Flare, BeyondTheViewItHidesAtOnceAndFadesInOverTheFadeDuration)
{
    gsFLARE flare(Desc("fadeOutDuration = 0.2"));
    gsFLARE_VIEW& view = flare.View(0);
    view.flags = gsFLARE_VIEW_ENABLED;   // not in view
    flare.UpdateTimers(0.05f);
    EXPECT_NEAR(view.fadeTimer, 0.2f, 1e-6f);
    view.flags |= gsFLARE_VIEW_IN_VIEW | gsFLARE_VIEW_VISIBLE;
    // Four steps of 0.05 bring 0.2 down to 0. The fifth checks that the timer stops there instead
    // of going negative.
    for (float expected : {0.15f, 0.1f, 0.05f, 0.0f, 0.0f}) {
        flare.UpdateTimers(0.05f);
        EXPECT_NEAR(view.fadeTimer, expected, 1e-6f);
    }
    // The in-view flag stays set, which is what makes the flare fade instead of jumping to hidden.
    // The timer goes from 0 to 0.15, and the second step is cut to 0.2 where the plain sum would
    // be 0.3.
    view.flags &= uint8_t(~gsFLARE_VIEW_VISIBLE);   // beyond its distance: fades out
    flare.UpdateTimers(0.15f);
    EXPECT_NEAR(view.fadeTimer, 0.15f, 1e-6f);
    flare.UpdateTimers(0.15f);
    EXPECT_NEAR(view.fadeTimer, 0.2f, 1e-6f);
}

TEST(Flare, EachBlinkDrawsAPeriodInsideTheRange)
{
    gsFLARE flare(Desc("blinking { isBlinking = true\n blinkPeriod {\n min = 0.5\n max = 1.0\n }\n }"));
    int blinks = 0;
    float last = flare.GetBlinkPeriod();
    // 2000 steps of 0.05 cover 100 units of time. With periods no longer than 1.0, more than 50
    // changes leaves ample room, also for a draw that happens to repeat the last value and goes
    // uncounted.
    for (int i = 0; i < 2000; ++i) {
        flare.UpdateTimers(0.05f);
        if (flare.GetBlinkPeriod() != last) {
            last = flare.GetBlinkPeriod();
            ++blinks;
        }
        // The first three steps are excused from the lower bound, as the period held before the
        // first draw may lie below 0.5. The upper bound holds from the start.
        if (i > 2) {
            EXPECT_GE(flare.GetBlinkPeriod(), 0.5f);
        }
        EXPECT_LE(flare.GetBlinkPeriod(), 1.0f);
    }
    EXPECT_GT(blinks, 50);
}

TEST(Flare, ViewSwitches)
{
    gsFLARE flare(Desc(""));
    flare.EnableOnlyView(1);
    EXPECT_FALSE(flare.View(0).flags & gsFLARE_VIEW_ENABLED);
    EXPECT_TRUE(flare.View(1).flags & gsFLARE_VIEW_ENABLED);
    // An index of -1 addresses the views together: here it turns off view 1, and below it turns
    // view 0 back on after EnableOnlyView(1) had turned it off.
    flare.SetViewEnabled(-1, false);
    EXPECT_FALSE(flare.View(1).flags & gsFLARE_VIEW_ENABLED);
    flare.EnableOnlyView(-1);
    EXPECT_TRUE(flare.View(0).flags & gsFLARE_VIEW_ENABLED);
}

TEST_F(FlareManagerTest, HideFlareOnASharedNameHidesTheFirstOnly)
{
    gsFLARE* first = Add("lamp");
    gsFLARE* second = Add("lamp");
    m_manager->HideFlare("lamp");
    EXPECT_TRUE(first->GetFlags() & gsFLARE_HIDDEN);
    EXPECT_FALSE(second->GetFlags() & gsFLARE_HIDDEN);
    // An unknown name is ignored. ShowFlare then finds the same first flare that HideFlare found,
    // so the pair undo each other even when the name is shared.
    m_manager->HideFlare("nobody");
    m_manager->ShowFlare("lamp");
    EXPECT_FALSE(first->GetFlags() & gsFLARE_HIDDEN);
}

TEST_F(FlareManagerTest, FlaresAreListedOnceAndRemovedOnlyWhenListed)
{
    gsFLARE* a = Add("a");
    // The second add must leave the list alone. A duplicate entry would outlive the single removal
    // below and the final count would be 1.
    m_manager->AddFlare(a);
    EXPECT_EQ(m_manager->GetFlareCount(), 1);
    // This flare lives on the stack and was never listed, so RemoveFlare must leave both it and
    // the list untouched.
    gsFLARE outside(Desc(""));
    m_manager->RemoveFlare(&outside);
    EXPECT_EQ(m_manager->GetFlareCount(), 1);
    gsFlareRemove(a);
    EXPECT_EQ(m_manager->GetFlareCount(), 0);
}

// The target is twice the counted share less one, held at 0 from below: 75 of 100 pixels give 2 *
// 0.75 - 1 = 0.5, and 10 of 100 give 0. The visible flag follows another rule: one pixel or more
// keeps it set, so 50 and 10 have a target of 0 but still count as visible.
TEST_F(FlareManagerTest, OcclusionResultsMapHalfToNothingAndAllToEverything)
{
    gsFLARE* flare = Add("f");
    // Without a texture manager the flare has no texture; give it one that
    // only the checks see.
    txmTEXTURE texture("flare_test");
    const_cast<gsFLARE_DESC&>(flare->GetDesc()).texture.Assign(&texture);
    FAKE_QUERY query;
    gsFLARE_VIEW& view = flare->View(0);
    view.query = &query;
    struct CASE {
        uint32_t pixels;
        float target;
        bool visible;
    };
    // The case without pixels has to stay last, because the check after the loop reads the shown
    // visibility it leaves behind.
    const CASE cases[] = {{100, 1.0f, true}, {75, 0.5f, true}, {50, 0.0f, true}, {10, 0.0f, true}, {0, 0.0f, false}};
    m3dCAMERA camera;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pixels);
        // A count above zero marks a query whose answer is still to be read. ResolveView sets it
        // back to 0 once it has read the answer, so it must be set anew for each case.
        view.expectedPixels = 100;
        view.shownVisibility = 0.7f;
        query.Answer(c.pixels);
        m_manager->ResolveView(camera, 0, 640, 480);
        EXPECT_NEAR(view.targetVisibility, c.target, 1e-6f);
        EXPECT_EQ((view.flags & gsFLARE_VIEW_VISIBLE) != 0, c.visible);
        EXPECT_EQ(view.expectedPixels, 0u) << "read once";
    }
    EXPECT_EQ(view.shownVisibility, 0.0f) << "no pixels hide it at once";
    // An unanswered query is read later; nothing waits for it.
    view.expectedPixels = 100;
    query.ready = false;
    m_manager->ResolveView(camera, 0, 640, 480);
    EXPECT_EQ(view.expectedPixels, 100u);
    // The query and the texture are locals, while the flare stays listed until TearDown. Both
    // pointers are taken back here so that the flare does not outlive what it points to.
    view.query = nullptr;
    const_cast<gsFLARE_DESC&>(flare->GetDesc()).texture.Release();
}

TEST_F(FlareManagerTest, TheBrightestLensFlareFadesInOverTenFramesAndGoesWithItsFlare)
{
    gsFLARE* dim = Add("dim", "lensFlare = \"glow\"\n intensity = 1");
    gsFLARE* bright = Add("bright", "lensFlare = \"glow\"\n intensity = 3");
    // The highest intensity of the three, but without a lensFlare key, so it must not be chosen
    // over "bright".
    Add("plain", "intensity = 9");
    txmTEXTURE texture("flare_test");
    // The views have no query here, so ResolveView has no answer to read and the visibility set by
    // hand stands. Brightness is then decided by intensity alone, 3 against 1.
    for (int32_t i = 0; i < m_manager->GetFlareCount(); ++i) {
        gsFLARE* flare = m_manager->GetFlare(i);
        const_cast<gsFLARE_DESC&>(flare->GetDesc()).texture.Assign(&texture);
        gsFLARE_VIEW& view = flare->View(0);
        view.flags |= gsFLARE_VIEW_IN_VIEW | gsFLARE_VIEW_VISIBLE;
        view.fadeTimer = 0.0f;
        view.shownVisibility = 1.0f;
    }
    m3dCAMERA camera;
    m_manager->ResolveView(camera, 0, 640, 480);
    EXPECT_EQ(m_manager->GetLens(0).current, bright);
    EXPECT_NEAR(m_manager->GetLens(0).blend, 0.1f, 1e-6f);
    // The first resolve brought the blend to 0.1; nine more at 0.1 a frame bring it to 1.
    for (int frame = 2; frame <= 10; ++frame)
        m_manager->ResolveView(camera, 0, 640, 480);
    EXPECT_NEAR(m_manager->GetLens(0).blend, 1.0f, 1e-6f);
    EXPECT_EQ(m_manager->GetLens(0).previous, nullptr);

    // The lens holds a plain pointer to the flare, so removal has to clear it straight away and
    // not at the next resolve, which then picks the remaining candidate.
    m_manager->RemoveFlare(bright);
    EXPECT_EQ(m_manager->GetLens(0).current, nullptr) << "cleared at once";
    m_manager->ResolveView(camera, 0, 640, 480);
    EXPECT_EQ(m_manager->GetLens(0).current, dim);
    for (int32_t i = 0; i < m_manager->GetFlareCount(); ++i)
        const_cast<gsFLARE_DESC&>(m_manager->GetFlare(i)->GetDesc()).texture.Release();
}

// Sizes are in pixels and corners in clip space, which is 2 wide: 20 of 200 pixels make 0.2, so
// the corners lie 0.1 either side of x = 0.5. The height works alike, 10 of 100. With the identity
// matrix a depth of 1.5 is past the far plane, and no quad is made.
TEST(FlareQuad, CornersLieAroundTheProjectedCentre)
{
    m3dMATR identity;
    identity.SetIdentity();
    vidIMM_VERTEX quad[4];
    ASSERT_TRUE(gsFlareQuad(nullptr, identity, 20.0f, 10.0f, {0.5f, 0.0f, 0.5f}, 200.0f, 100.0f, 0xFFFFFFFFu, quad));
    EXPECT_NEAR(quad[0].x, 0.5f - 0.1f, 1e-6f);
    EXPECT_NEAR(quad[0].y, 0.1f, 1e-6f);
    EXPECT_NEAR(quad[2].x, 0.6f, 1e-6f);
    EXPECT_EQ(quad[2].u, 1.0f);
    EXPECT_FALSE(gsFlareQuad(nullptr, identity, 20.0f, 10.0f, {0.0f, 0.0f, 1.5f}, 200.0f, 100.0f, 0u, quad));
}

// Registering puts the class "flare" in the class handler registry (also
// without the actor registry, which the manager class needs); its handler
// makes a flare of a placed instance and keeps the instance.
TEST_F(FlareManagerTest, RegisteringHandsFlareObjectsToTheManager)
{
    const gsCLASS_HANDLER_REGISTRY::SCOPED_EMPTY table;
    gsFlareRegister();
    gsCLASS_HANDLER* handler = gsCLASS_HANDLER_REGISTRY::Find("flare");
    ASSERT_NE(handler, nullptr);
    // The lookup is case-sensitive, so the name must match exactly.
    EXPECT_EQ(gsCLASS_HANDLER_REGISTRY::Find("Flare"), nullptr);
    gsFlareRegister();
    EXPECT_EQ(gsCLASS_HANDLER_REGISTRY::Count(), 1) << "a second start adds nothing";

    objSCENE scene;
    objTEMPLATE* tpl = scene.AllocTemplate();
    objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
    ASSERT_NE(instance, nullptr);
    instance->SetName("beacon");
    EXPECT_TRUE(handler->TakeInstance(instance));
    ASSERT_EQ(m_manager->GetFlareCount(), 1);
    EXPECT_EQ(m_manager->GetFlare(0)->GetName(), "beacon");
    EXPECT_EQ(m_manager->GetFlare(0)->GetOwnInstance(), instance);
    // The flare still refers to the instance, and the scene is destroyed at the end of this body,
    // before TearDown. The list is therefore emptied first.
    m_manager->Clear();
}

// Records made by name from a folder of this process's own (ctest may run
// the program's runs side by side), with a texture manager over it: a
// record that reads as an empty section makes nothing, and one whose
// texture has no picture is listed but never drawn; each says so in one
// line naming the record.
TEST_F(FlareManagerTest, ARecordEmptyOrWithoutItsTextureIsRefusedOrNeverDrawn)
{
    ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_flares"));
    psLoaderCreate();
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("tvx_flare_records_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "flare_empty.ps") << "// no keys\n";
    std::ofstream(folder / "flare_untextured.ps") << "nameTex = \"no_such_glow\"\n";
    psGetIncludePreprocessor().AddSearchDirectory(folder.c_str(), false);
    txmMANAGER textures;
    txmSetManager(&textures);
    textures.SetFolders(folder.c_str());
    std::vector<std::string> lines;
    gFlareLines = &lines;
    const osOUTPUT_HOOK previous = osSetErrorOutputHook(&CollectFlareLine);

    EXPECT_EQ(gsFlareCreateByName("flare_empty"), nullptr);
    EXPECT_EQ(m_manager->GetFlareCount(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("flare_empty"), std::string::npos) << lines[0];

    gsFLARE* untextured = gsFlareCreateByName("flare_untextured");
    ASSERT_NE(untextured, nullptr);
    EXPECT_EQ(m_manager->GetFlareCount(), 1);
    EXPECT_FALSE(untextured->GetDesc().HasTexture());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("flare_untextured"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("no_such_glow"), std::string::npos) << lines[1];
    // A flare in view and not visible would have its timer raised to 0.1 by this update. Staying
    // at 0 shows that a flare without a texture is passed over.
    untextured->View(0).flags |= gsFLARE_VIEW_IN_VIEW;
    m_manager->UpdateFlares(0.1f);
    EXPECT_NEAR(untextured->View(0).fadeTimer, 0.0f, 1e-6f) << "not updated";

    // Undone before the locals go: the hook writes to lines, the flares may use the texture
    // manager, and the global manager pointer refers to a local object.
    osSetErrorOutputHook(previous);
    gFlareLines = nullptr;
    m_manager->Clear();
    txmSetManager(nullptr);
    psGetIncludePreprocessor().RemoveSearchDirectory(folder.c_str());
    psLoaderDestroy();
    std::filesystem::remove_all(folder);
}

// A flare attached to a platform keeps its place on it as the platform
// moves and turns.
TEST(Flare, AttachedToAMovingPlatformItKeepsItsOffset)
{
    objSCENE scene;
    objTEMPLATE* tpl = scene.AllocTemplate();
    objINSTANCE* platform = scene.CreateInstance(tpl, nullptr);
    ASSERT_NE(platform, nullptr);
    m3dMATR at;
    at.SetTranslation(5.0f, 0.0f, 0.0f);
    platform->SetMatrix(at);
    gsFLARE flare(Desc(""));
    flare.SetPosition({6.0f, 1.0f, 0.0f});
    // Attaching fixes the offset from where the two stand at this moment, so both positions are
    // set beforehand: (6, 1, 0) less (5, 0, 0) is (1, 1, 0).
    flare.AttachTo(nullptr, platform, false);
    ASSERT_EQ(flare.GetAttachment(), platform);

    at.SetTranslation(7.0f, 0.0f, 2.0f);
    platform->SetMatrix(at);
    // Moving the platform does not move the flare by itself; Follow() applies the kept offset: (7,
    // 0, 2) plus (1, 1, 0) is (8, 1, 2).
    flare.Follow();
    EXPECT_NEAR(flare.GetPosition().x, 8.0f, 1e-5f);
    EXPECT_NEAR(flare.GetPosition().y, 1.0f, 1e-5f);
    EXPECT_NEAR(flare.GetPosition().z, 2.0f, 1e-5f);

    // A quarter turn about y carries the offset (1, 1, 0) round with it.
    m3dMATR turned;
    turned.SetRotationYDeg(90.0f);
    turned.m[3][0] = 7.0f, turned.m[3][2] = 2.0f;
    platform->SetMatrix(turned);
    flare.Follow();
    // Row 0 of the matrix is where the platform's x axis points, so it carries the offset's x of
    // 1. The y part is unchanged by a turn about y and is already in the 1 of the first term.
    // Reading the row keeps the check independent of the direction of the turn.
    const m3dV expected = m3dV{7.0f, 1.0f, 2.0f} + m3dV{turned.m[0][0], turned.m[0][1], turned.m[0][2]};
    EXPECT_NEAR(flare.GetPosition().x, expected.x, 1e-5f);
    EXPECT_NEAR(flare.GetPosition().y, expected.y, 1e-5f);
    EXPECT_NEAR(flare.GetPosition().z, expected.z, 1e-5f);
    EXPECT_NEAR(flare.GetAxis().y, 1.0f, 1e-5f);

    // A null instance detaches. Follow() then has nothing to apply and leaves the last position in
    // place.
    flare.AttachTo(nullptr, nullptr, false);
    flare.Follow();
    EXPECT_NEAR(flare.GetPosition().x, expected.x, 1e-5f) << "detached, it stays where it was";
}
