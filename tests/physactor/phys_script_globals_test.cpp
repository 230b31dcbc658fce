// The camera script queries over the game camera list: a place near a
// camera and in its view, distances between named places, and start-up's
// camera 0.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/physactor/phys_script_globals.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// Three instances of scene geometry: "ahead" 10 in front of camera 0 (it
// looks along -z from the origin), "behind" 10 behind it, "side" far off
// on x.
class PhysScriptGlobals : public ::testing::Test {
protected:
    // The queries take only names, so the scene has to be made current before they can find
    // anything. The camera list is global as well: it is emptied first so that the added camera
    // gets index 0, and the frustum is built before a view test relies on it.
    void SetUp() override
    {
        objSetScene(&m_scene);
        Place("ahead", 0.0f, 0.0f, -10.0f);
        Place("behind", 0.0f, 0.0f, 10.0f);
        Place("side", 100.0f, 0.0f, -10.0f);
        gsClearCameras();
        gsAddCamera();
        gsGetCamera(0)->BuildFrustum();
    }
    // The scene is a member and dies with the fixture, so the global pointer to it is reset here,
    // while the scene still exists.
    void TearDown() override
    {
        gsClearCameras();
        objSetScene(nullptr);
    }
    // The instances have no template, because a name and a position are all these queries need.
    void Place(const char* name, float x, float y, float z)
    {
        objINSTANCE* instance = m_scene.CreateInstance(nullptr, nullptr);
        instance->SetName(name);
        m3dMATR at;
        at.SetTranslation(x, y, z);
        instance->SetMatrix(at);
    }

    objSCENE m_scene;
};

TEST_F(PhysScriptGlobals, IsNearCameraWantsTheDistanceAndTheView)
{
    struct CASE {
        const char* what;
        const char* locator;
        float distance;
        bool splitScreen;
        bool near;
    };
    // The distance limit is inclusive: "ahead" is exactly 10 away, so 10 passes and 9.99 fails.
    // Distance and view must both hold, which is why "behind" fails at the same 10 until a second
    // camera faces it. One camera that sees the place is enough.
    const CASE cases[] = {
        {"in view exactly at the distance", "ahead", 10.0f, false, true},
        {"in view just beyond the distance", "ahead", 9.99f, false, false},
        {"a negative distance acts as its size", "ahead", -10.0f, false, true},
        {"within the distance but behind the camera", "behind", 10.0f, false, false},
        {"with split screen, in view of the second camera", "behind", 10.0f, true, true},
        {"a name that does not resolve", "nowhere", 1000.0f, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.splitScreen) {
            // The second camera stands at the origin looking along +z.
            m3dCAMERA* second = gsGetCamera(gsAddCamera());
            // The camera is turned before its frustum is built, so the frustum covers "behind" at
            // z = 10.
            second->SetDirection(m3dV{0.0f, 0.0f, 1.0f});
            second->BuildFrustum();
        }
        // An EXPECT rather than an ASSERT, so that after a failure the second camera is still
        // removed and the next case starts with camera 0 alone.
        EXPECT_EQ(physIsNearCamera(c.locator, c.distance), c.near);
        if (c.splitScreen)
            gsRemoveCamera(1);
    }
}

TEST_F(PhysScriptGlobals, GetDistanceMeasuresOrNamesTheNameThatFailed)
{
    struct CASE {
        const char* first;
        const char* second;
        float distance;
    };
    // From z = -10 to z = 10 is 20. Negative results are codes: -1 for the first name, -2 for the
    // second. When neither resolves the result is -1, so the first name takes precedence.
    const CASE cases[] = {
        {"ahead", "behind", 20.0f},
        {"nowhere", "nowhere either", -1.0f},
        {"nowhere", "ahead", -1.0f},
        {"ahead", "nowhere", -2.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " to " + c.second);
        EXPECT_NEAR(physGetDistance(c.first, c.second), c.distance, 1e-5f);
    }
}

TEST_F(PhysScriptGlobals, RegistrationAddsCameraZeroOnce)
{
    // SetUp has already added a camera. Without this clearing, the count of 1 below wouldn't show
    // that registration adds one itself.
    gsClearCameras();
    EXPECT_TRUE(physRegisterScriptGlobals());
    EXPECT_EQ(gsGetCameraCount(), 1);
    ASSERT_NE(gsGetCamera(0), nullptr);
    EXPECT_EQ(gsGetCamera(0)->listIndex, 0);
    // Repeating the registration succeeds and leaves the existing camera in place instead of
    // adding a second.
    EXPECT_TRUE(physRegisterScriptGlobals());
    EXPECT_EQ(gsGetCameraCount(), 1);
}

// Through the script run time, as scripts call them.
class PhysScriptBinding : public actor_test::IaActorTest {};

TEST_F(PhysScriptBinding, ScriptsCallBothFunctionsByTheirSignatures)
{
    // This fixture sets up no scene or cameras of its own for the queries, so the test does it by
    // hand with a local scene.
    objSCENE scene;
    objSetScene(&scene);
    objINSTANCE* instance = scene.CreateInstance(nullptr, nullptr);
    instance->SetName("ahead");
    m3dMATR at;
    at.SetTranslation(0.0f, 0.0f, -10.0f);
    instance->SetMatrix(at);
    gsClearCameras();
    ASSERT_TRUE(physRegisterScriptGlobals());
    // Camera 0 exists only once registration has added it, so its frustum can't be built any
    // earlier.
    gsGetCamera(0)->BuildFrustum();
    const sslOBJ_REF global = sys->GetGlobalObject();

    // The arguments follow the order of the C++ function: the name first, then the distance.
    dsDATA near[2] = {dsDATA::FromString(dsSTRING("ahead")), dsDATA::FromFloat(10.0f)};
    dsDATA result;
    ASSERT_TRUE(global.CallFuncByName(dsSTRID("IsNearCamera"), near, 2, &result).IsOk());
    bool isNear = false;
    ASSERT_TRUE(result.GetBool(isNear, dsCONV_EXPLICIT));
    EXPECT_TRUE(isNear);

    dsDATA names[2] = {dsDATA::FromString(dsSTRING("ahead")), dsDATA::FromString(dsSTRING("nowhere"))};
    dsDATA distance;
    ASSERT_TRUE(global.CallFuncByName(dsSTRID("GetDistance"), names, 2, &distance).IsOk());
    float value = 0.0f;
    ASSERT_TRUE(distance.GetFloat(value, dsCONV_EXPLICIT));
    // The code for an unresolved second name reaches the script as an ordinary number, not as a
    // failed call: the call itself is Ok.
    EXPECT_FLOAT_EQ(value, -2.0f);

    // The scene is a local, so the global pointer is cleared before it goes out of scope.
    gsClearCameras();
    objSetScene(nullptr);
}

}   // namespace
