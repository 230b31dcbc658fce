// The video plane entity: its script operations, the frame-mode pause and a
// real movie played to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/level/fmv_system.h"
#include "engine/levelsys/gs_video_plane.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/movie/movie_maker.h"
#include "tests/movie/movie_planes.h"

namespace {

// The folder name is worked out on the first call and then shared by the whole suite.
const std::string& MovieFolder()
{
    static const std::string folder = tvxtest::MovieFolder("vidplane");
    return folder;
}

// A class of the family that counts its "OnStopped" events; its default
// movie is "intro".
constexpr const char* kPlaneClass = "video = \"intro\"\n"
                                    "#ssl_begin\n"
                                    "var stops : int\n"
                                    "override event OnStopped\n  stops := stops + 1\nend\n"
                                    "#ssl_end\n";

// The movie file is made once for the suite, while each test gets its own movie system, scene and
// plane.
class VideoPlaneTest : public actor_test::IaActorTest {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(MovieFolder());
        ASSERT_TRUE(tvxtest::MakeTestMovie(MovieFolder() + "/intro.bik", 64, 48, 10));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(MovieFolder()); }
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_movies = fmv::SYSTEM_IMPL::Create(MovieFolder().c_str(), &tvxtest::MakePlaneTexture);
        ASSERT_NE(m_movies, nullptr);
        ASSERT_TRUE(entRegisterEntityClasses());
        ASSERT_TRUE(gsRegisterVideoPlane());
        // The derived class names "vidplane" as its parent, so it comes after the entity and video
        // plane classes are registered.
        Derive("t_plane", "vidplane", kPlaneClass);
    }
    void TearDown() override
    {
        // The actors are torn down first, while the movie system, the plane textures and the
        // object tree they may use still exist.
        IaActorTest::TearDown();
        delete m_movies;
        tvxtest::ReleasePlaneTextures();
        if (m_root)
            m3dOBJECT::DeleteTree(m_root);
    }

    // A started plane on an instance whose root holds two parts, the first
    // with one material layer, the second with none.
    gsVIDPLANE* Plane()
    {
        auto* plane = dynamic_cast<gsVIDPLANE*>(iaCreateActorByClass("t_plane"));
        EXPECT_NE(plane, nullptr);
        if (!plane)
            return nullptr;
        m_root = m3dOBJECT::Create();
        m_root->CreateGeometry();
        m3dGEOM_PARTS* parts = m_root->NewParts();
        parts->Resize(2);
        // Layer kind 2 is the mark the material test later looks for on the second part, which
        // starts with no layers.
        parts->items[0]->layers.AddNew(2, nullptr, -1, nullptr, -1);
        // Starting hidden lets tests detect the moment the plane shows the object.
        m_root->flags |= gsVIDPLANE_OBJECT_HIDDEN;
        objINSTANCE* instance = m_scene.CreateInstance(nullptr, nullptr);
        // The root is set before the tree is bound, and the instance is given to the plane before
        // the plane starts.
        instance->root = m_root;
        instance->BindObjectTree();
        instance->Show();
        // A view draws it every frame.
        instance->SetViewMask(1);
        plane->SetInstance(instance);
        plane->SetName(dsSTRING("plane"));
        // If the start fails, the plane is deleted here; once started, it is left to the actor
        // manager.
        if (!iaMANAGER::Get().StartObject(plane, 0)) {
            delete plane;
            return nullptr;
        }
        StartLevel();
        return plane;
    }

    // One frame of the game: movies advanced by `seconds` and decoded, the
    // actors updated, the decoded frames uploaded.
    void MovieFrame(float seconds)
    {
        // The order carries a frame through in one call: the clock moves, the movies decode, the
        // actors react, and the decoded pictures are uploaded last.
        m_movies->Advance(seconds);
        m_movies->UpdateAll();
        RunFrame();
        m_movies->UploadAll();
    }

    fmv::SYSTEM_IMPL* m_movies = nullptr;
    objSCENE m_scene;
    m3dOBJECT* m_root = nullptr;
};

}   // namespace

TEST_F(VideoPlaneTest, PlayRecordsTheNamedMovieOrTheClassDefault)
{
    // An empty name falls back to the class's "intro", while an unknown name is stored as given.
    // The unknown one comes last on purpose: the first case starts a movie, so the idle check
    // after the loop also shows that a failed play does not leave the old one running.
    struct CASE {
        const char* name;
        const char* stored;
    } cases[] = {{"", "intro"}, {"missing_movie", "missing_movie"}};
    gsVIDPLANE* plane = Plane();
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetTargetObject(), m_root);
    for (const CASE& c : cases) {
        plane->Play(c.name);
        EXPECT_STREQ(plane->GetMovieName().CStr(), c.stored) << c.name;
    }
    // The missing movie opened nothing: the plane is idle.
    EXPECT_EQ(plane->GetPlayFlags(), 0u);
}

TEST_F(VideoPlaneTest, PauseAndContinueOnAnIdlePlaneOnlyFlipTheScriptBit)
{
    gsVIDPLANE* plane = Plane();
    ASSERT_NE(plane, nullptr);
    plane->Pause();
    EXPECT_EQ(plane->GetScriptPause(), 1u);
    EXPECT_EQ(plane->GetPlayFlags(), 0u);
    plane->Continue();
    EXPECT_EQ(plane->GetScriptPause(), 0u);
    EXPECT_EQ(plane->GetPlayFlags(), 0u);
}

TEST_F(VideoPlaneTest, FrameModesPauseWhenTheFirstPausingModeStartsAndContinueWhenTheLastEnds)
{
    // The rows show 0x2, 0x4 and 0x20 as pausing modes, and 0x1 and 0x8 as not. From 0x1 to 0x21
    // the first pausing bit appears, so the script bit becomes 1; from 0x24 to 0x1 the last ones
    // go, so it becomes 0. Moving from 0x2 to 0x4 leaves the bit as it was, even at 0, so a
    // script's Continue survives a change between pausing modes.
    struct CASE {
        uint32_t before;   // the script pause bit before
        uint32_t previousMode, newMode;
        uint32_t after;
    } cases[] = {
        {0, 0x0, 0x2, 1}, {0, 0x0, 0x4, 1},  {0, 0x1, 0x21, 1},   // a pausing mode starts
        {1, 0x2, 0x0, 0}, {1, 0x24, 0x1, 0},                      // the last one ends
        {0, 0x2, 0x4, 0}, {1, 0x2, 0x24, 1},                      // both words pause
        {0, 0x0, 0x1, 0}, {1, 0x1, 0x8, 1},                       // neither does
    };
    gsVIDPLANE* plane = Plane();
    ASSERT_NE(plane, nullptr);
    for (const CASE& c : cases) {
        // The mode change works on the same bit as the script operations, so each row first brings
        // it to a known value.
        if (c.before)
            plane->Pause();
        else
            plane->Continue();
        plane->ChangeSuspendMask(c.previousMode, c.newMode);
        EXPECT_EQ(plane->GetScriptPause(), c.after) << std::hex << c.previousMode << " -> " << c.newMode;
    }
}

// The movie pauses while the entity is hidden; an instance without
// collision (the plane's has no collision parts) plays on.
TEST_F(VideoPlaneTest, AHiddenEntityPausesItsMovie)
{
    gsVIDPLANE* plane = Plane();
    ASSERT_NE(plane, nullptr);
    plane->Play("");
    ASSERT_TRUE(plane->GetPlayFlags() & gsVIDPLANE_PLAYING);
    MovieFrame(0.05f);
    // The instance reports hidden although Show was called on it, and the movie still runs, so
    // that answer alone must not pause it.
    EXPECT_TRUE(plane->GetInstance()->IsHidden());
    EXPECT_FALSE(plane->GetPlayFlags() & gsVIDPLANE_PAUSED);
    plane->Hide();
    // The pause is checked after a frame, not straight after Hide, which leaves the plane's update
    // time to notice the change.
    MovieFrame(0.05f);
    EXPECT_TRUE(plane->GetPlayFlags() & gsVIDPLANE_PAUSED);
    plane->Show();
    MovieFrame(0.05f);
    EXPECT_FALSE(plane->GetPlayFlags() & gsVIDPLANE_PAUSED);
}

TEST_F(VideoPlaneTest, WithoutABufferUpdateDoesNothingAndNothingStops)
{
    gsVIDPLANE* plane = Plane();
    ASSERT_NE(plane, nullptr);
    for (int i = 0; i < 3; ++i)
        MovieFrame(0.1f);
    // Three updates without a movie must not be mistaken for a movie that has ended: no flags, no
    // stop event, and the object stays hidden.
    EXPECT_EQ(plane->GetPlayFlags(), 0u);
    EXPECT_EQ(IntVar(*plane, "stops"), 0);
    EXPECT_TRUE(m_root->flags & gsVIDPLANE_OBJECT_HIDDEN);
}

TEST_F(VideoPlaneTest, AMoviePlaysFromTheMovieFolderShowsItsFirstFrameAndStopsOnce)
{
    gsVIDPLANE* plane = Plane();
    ASSERT_NE(plane, nullptr);
    plane->Play("");
    ASSERT_EQ(plane->GetPlayFlags() & (gsVIDPLANE_ATTACHED | gsVIDPLANE_PLAYING),
              gsVIDPLANE_ATTACHED | gsVIDPLANE_PLAYING);
    ASSERT_NE(plane->GetHook(), nullptr);
    // The hook is tied to the root object of the plane's instance, the same one GetTargetObject
    // returns.
    EXPECT_EQ(plane->GetHook()->GetObject(), m_root);
    EXPECT_NE(plane->GetHook()->buffer, nullptr);

    // Ten frames at the movie's rate and a few more: it ends once.
    bool shown = false;
    // The limit of 40 steps, 2 seconds at 0.05 each, keeps the test from hanging if the movie
    // never ends.
    for (int i = 0; i < 40 && (plane->GetPlayFlags() & gsVIDPLANE_PLAYING); ++i) {
        MovieFrame(0.05f);
        // Remembered across the loop, because the object's state after the end does not tell
        // whether a frame was ever shown.
        shown = shown || !(m_root->flags & gsVIDPLANE_OBJECT_HIDDEN);
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(plane->GetPlayFlags() & gsVIDPLANE_PLAYING, 0u);
    // The hook outlives the movie and only its buffer pointer goes back to null, so code using the
    // hook has to check the buffer.
    EXPECT_EQ(plane->GetHook()->buffer, nullptr);
    // Extra frames after the end give a repeated stop event the chance to show up in the count.
    for (int i = 0; i < 3; ++i)
        MovieFrame(0.05f);
    EXPECT_EQ(IntVar(*plane, "stops"), 1);
}

TEST_F(VideoPlaneTest, PausingAPlayingPlanePausesItsBufferAndContinueResumesIt)
{
    gsVIDPLANE* plane = Plane();
    ASSERT_NE(plane, nullptr);
    plane->Play("intro");
    ASSERT_TRUE(plane->GetPlayFlags() & gsVIDPLANE_PLAYING);
    // The cast reaches the decoder's pause reasons and clock, which show that the buffer itself is
    // paused and not just the plane's flag.
    auto* buffer = dynamic_cast<fmv::BUFFER_DECODER*>(plane->GetHook()->buffer);
    ASSERT_NE(buffer, nullptr);
    plane->Pause();
    EXPECT_TRUE(plane->GetPlayFlags() & gsVIDPLANE_PAUSED);
    EXPECT_EQ(buffer->GetPauseReasons(), 1u);
    const float elapsed = buffer->GetElapsed();
    MovieFrame(0.5f);
    // Exact equality is meant: a paused buffer adds nothing, even for a half-second step.
    EXPECT_EQ(buffer->GetElapsed(), elapsed);
    plane->Continue();
    EXPECT_FALSE(plane->GetPlayFlags() & gsVIDPLANE_PAUSED);
    EXPECT_EQ(buffer->GetPauseReasons(), 0u);
}

TEST_F(VideoPlaneTest, ReapplyingMaterialsGivesEveryPartTheFirstPartsMaterialAndShowsTheObject)
{
    gsVIDPLANE* plane = Plane();
    ASSERT_NE(plane, nullptr);
    plane->ReapplyMaterials();
    const m3dGEOM_PARTS* parts = m_root->GetParts();
    // The second part had no layers, so its single layer of kind 2 must have come from the first
    // part.
    ASSERT_EQ(parts->items[1]->layers.Count(), 1);
    EXPECT_EQ(parts->items[1]->layers[0].kind, 2u);
    // Plane() set this flag, so reapplying the materials is what cleared it, without a movie being
    // played.
    EXPECT_FALSE(m_root->flags & gsVIDPLANE_OBJECT_HIDDEN);
}
