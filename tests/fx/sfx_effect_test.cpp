// The effect object's life: delayed starts and the blur they launch, the
// life time that ends the owner, hiding and suspension, and the state
// records of an effect and of a list's owner colour.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/postproc/gsr_postproc.h"
#include "tests/fx/sfx_test_support.h"

namespace {

// An owner that counts the terminations asked of it.
class OWNER : public entENTITY {
public:
    void Terminate(float delay) override
    {
        ++terminations;
        lastDelay = delay;
    }
    int terminations = 0;
    float lastDelay = -1.0f;
};

class SfxEffect : public sfx_test::SfxTest {
protected:
    void TearDown() override
    {
        gsClearCameras();
        gsrGetPostProc().Reset();
        SfxTest::TearDown();
    }

    // A stopped, attached effect of a description with the text.
    std::unique_ptr<sfxEFFECT> Make(const char* name, const std::string& text, entENTITY* owner = nullptr)
    {
        m_registry->DeriveDesc(name, "sfx_base", Section(text));
        std::unique_ptr<sfxEFFECT> effect(sfxCreateByName(name));
        if (effect)
            effect->Attach(owner, nullptr);
        return effect;
    }

    // The bytes of the effect's state record.
    static std::vector<unsigned char> Saved(sfxEFFECT& effect)
    {
        fioFILE_MEM file;
        file.OpenWrite(64, fioFLAG_WRITE);
        effect.SaveState(file);
        const int32_t size = file.GetPosition();
        return std::vector<unsigned char>(file.GetBuffer(), file.GetBuffer() + size);
    }

    // Loads the bytes into the effect.
    static bool Load(sfxEFFECT& effect, std::vector<unsigned char> bytes)
    {
        fioFILE_MEM file;
        file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        return effect.LoadState(file);
    }
};

TEST_F(SfxEffect, RestartWithADelayStartsAfterItsUpdatesAndLaunchesTheBlurThen)
{
    const int camera = gsAddCamera();
    gsGetCamera(camera)->SetPosition(0.0f, 0.0f, 5.0f);
    auto effect = Make("fx_flash", "blur { time = 0.4\n timeFadeIn = 0\n timeFadeOut = 1000\n distMax = 10 }\n");
    ASSERT_NE(effect, nullptr);
    m3dOBJECT node;
    effect->SetNode(&node);
    effect->Start();
    effect->flags &= uint8_t(~sfxFLAG_BLUR_PENDING);

    effect->Restart(0.5f);
    EXPECT_FALSE(effect->IsRunning());
    sfxUpdateOne(effect.get(), nullptr, 0.2f);
    sfxUpdateOne(effect.get(), nullptr, 0.2f);
    EXPECT_FALSE(effect->IsRunning());
    EXPECT_FALSE(gsrGetPostProc().GetFlags(PP_RADIAL_BLUR, 0) || gsrGetPostProc().IsActive(PP_RADIAL_BLUR, 0));
    gsrPP_RADIAL_BLUR_PARAMS before;
    ASSERT_TRUE(gsrGetPostProc().GetRecord(0, before));
    EXPECT_FLOAT_EQ(before.holdTime, 0.0f);
    // The update that would take the delay to zero starts it and launches.
    sfxUpdateOne(effect.get(), nullptr, 0.1f);
    EXPECT_TRUE(effect->IsRunning());
    EXPECT_FALSE(effect->flags & sfxFLAG_BLUR_PENDING);
    gsrPP_RADIAL_BLUR_PARAMS sent;
    ASSERT_TRUE(gsrGetPostProc().GetRecord(0, sent));
    EXPECT_FLOAT_EQ(sent.holdTime, 0.4f);
    EXPECT_FLOAT_EQ(sent.fadeInTime, 0.001f);
    EXPECT_FLOAT_EQ(sent.fadeOutTime, 256.0f);
    EXPECT_FLOAT_EQ(sent.blur, 1.0f);
    EXPECT_FLOAT_EQ(sent.tint[0], 255.0f);
    EXPECT_FLOAT_EQ(sent.tintIntensity, 1.0f);
    EXPECT_FLOAT_EQ(sent.extra, 1.0f);
    // A restart without a delay starts at once.
    effect->Restart(0.0f);
    EXPECT_TRUE(effect->IsRunning());
}

TEST_F(SfxEffect, TheBlurWeighsTheDistanceByWhereTheEffectLiesInTheView)
{
    struct CASE {
        float cameraZ;   // the camera looks along -z, the effect is at the origin
        float distMax;
        bool launches;
        float blur;   // of the curve [0, 1, 1, 0] at the weighed distance over "distMax"
    };
    const CASE cases[] = {
        {5.0f, 10.0f, true, 0.5f},           // ahead, inside the view: 5 units
        {-5.0f, 10.0f, false, 0.0f},         // behind: ten times farther away
        {-5.0f, 60.0f, true, 1.0f / 6.0f},   // behind, within a wide distance: 50 units
        {5.0f, 0.0f, false, 0.0f},           // "distMax" 0: never
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.cameraZ);
        gsClearCameras();
        gsrGetPostProc().Reset();
        const int camera = gsAddCamera();
        gsGetCamera(camera)->SetPosition(0.0f, 0.0f, c.cameraZ);
        const std::string name = "fx_blur_" + std::to_string(n++);
        auto effect = Make(name.c_str(),
                           "blur { time = 1\n distMax = " + std::to_string(c.distMax) + "\n scale = [0, 1, 1, 0] }\n");
        ASSERT_NE(effect, nullptr);
        m3dOBJECT node;
        effect->SetNode(&node);
        effect->LaunchBlur();
        gsrPP_RADIAL_BLUR_PARAMS sent;
        ASSERT_TRUE(gsrGetPostProc().GetRecord(0, sent));
        EXPECT_EQ(sent.holdTime > 0.0f, c.launches);
        if (c.launches) {
            EXPECT_NEAR(sent.blur, c.blur, 1e-5f);
        }
    }
}

TEST_F(SfxEffect, TheLifeTimeEndsTheOwnerAfterItsRunningUpdatesButNotWhileHidden)
{
    OWNER owner;
    auto effect = Make("fx_timed", "timeLife = 2\n", &owner);
    ASSERT_NE(effect, nullptr);
    sfxUpdateOne(effect.get(), &owner, 1.0f);   // stopped: the life waits
    EXPECT_FLOAT_EQ(effect->lifeLeft, 2.0f);
    effect->Start();
    sfxUpdateOne(effect.get(), &owner, 1.0f);
    EXPECT_EQ(owner.terminations, 0);
    // While the owner is hidden the effect is suspended and its life stays.
    owner.SetEntityFlags(entFLAG_HIDDEN);
    sfxUpdateOne(effect.get(), &owner, 5.0f);
    EXPECT_TRUE(effect->flags & sfxFLAG_SUSPENDED);
    EXPECT_FLOAT_EQ(effect->lifeLeft, 1.0f);
    owner.ClearEntityFlags(entFLAG_HIDDEN);
    effect->Resume();
    sfxUpdateOne(effect.get(), &owner, 0.5f);
    EXPECT_EQ(owner.terminations, 0);
    sfxUpdateOne(effect.get(), &owner, 0.5f);
    EXPECT_EQ(owner.terminations, 1);
    EXPECT_FLOAT_EQ(owner.lastDelay, 0.0f);
    // The life runs out once.
    sfxUpdateOne(effect.get(), &owner, 0.5f);
    EXPECT_EQ(owner.terminations, 1);
}

TEST_F(SfxEffect, WaitingForEmptinessEndsTheOwnerOnTheFirstEmptyUpdateAfterTheLife)
{
    class FILLED : public sfxEFFECT {
    public:
        using sfxEFFECT::sfxEFFECT;
        bool IsEmpty() const override { return empty; }
        bool empty = false;
    };
    OWNER owner;
    m_registry->DeriveDesc("fx_wait", "sfx_base", Section("timeLife = 1\n isWaitForEmptiness = true\n"));
    FILLED effect(Effect("fx_wait"), dsSTRID("wait"));
    effect.Attach(&owner, nullptr);
    effect.Start();
    sfxUpdateOne(&effect, &owner, 1.0f);
    sfxUpdateOne(&effect, &owner, 1.0f);
    EXPECT_EQ(owner.terminations, 0);
    effect.empty = true;
    sfxUpdateOne(&effect, &owner, 1.0f);
    EXPECT_EQ(owner.terminations, 1);
}

TEST_F(SfxEffect, HidingPerViewAndInAllViewsKeepsItsOwnBits)
{
    auto effect = Make("fx_view", "");
    ASSERT_NE(effect, nullptr);
    effect->HideInView(0);
    effect->HideInView(1);
    effect->HideInView(2);
    EXPECT_EQ(effect->flags, sfxFLAG_HIDDEN_VIEW0 | sfxFLAG_HIDDEN_VIEW1);
    effect->HideAll();
    effect->ShowInView(0);
    EXPECT_EQ(effect->flags, sfxFLAG_HIDDEN | sfxFLAG_HIDDEN_VIEW1);
    effect->ShowAll();
    EXPECT_EQ(effect->flags, sfxFLAG_HIDDEN_VIEW1);
    // Suspension leaves running as it is.
    effect->Start();
    effect->Suspend();
    sfxUpdateOne(effect.get(), nullptr, 1.0f);
    EXPECT_EQ(effect->flags & (sfxFLAG_PLAYING | sfxFLAG_SUSPENDED), sfxFLAG_PLAYING | sfxFLAG_SUSPENDED);
    effect->Resume();
    EXPECT_FALSE(effect->flags & sfxFLAG_SUSPENDED);
}

TEST_F(SfxEffect, StateRecordsRoundTripAndACutRecordIsRefused)
{
    auto effect = Make("fx_saved", "timeLife = 4\n");
    ASSERT_NE(effect, nullptr);
    // Stopped, no delay: the state byte alone.
    EXPECT_EQ(Saved(*effect), std::vector<unsigned char>{0});

    // Running with life left and a delay: nine bytes.
    effect->Start();
    effect->lifeLeft = 1.5f;
    effect->startDelay = 0.25f;
    const std::vector<unsigned char> record = Saved(*effect);
    ASSERT_EQ(record.size(), 9u);
    EXPECT_EQ(record[0], sfxFLAG_PLAYING | sfxFLAG_SAVED_LIFE | sfxFLAG_SAVED_DELAY);

    auto other = Make("fx_loaded", "");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(Load(*other, record));
    EXPECT_EQ(other->flags, record[0]);
    EXPECT_FLOAT_EQ(other->lifeLeft, 1.5f);
    EXPECT_FLOAT_EQ(other->startDelay, 0.25f);
    EXPECT_EQ(Saved(*other), record);

    // Every shorter record is refused and leaves the effect as it was.
    for (size_t size = 0; size < record.size(); ++size) {
        SCOPED_TRACE(size);
        auto cut = Make(("fx_cut_" + std::to_string(size)).c_str(), "");
        ASSERT_NE(cut, nullptr);
        EXPECT_FALSE(Load(*cut, std::vector<unsigned char>(record.begin(), record.begin() + long(size))));
        EXPECT_EQ(cut->flags, 0u);
        EXPECT_FLOAT_EQ(cut->lifeLeft, 0.0f);
    }
    // A record without life or delay clears both.
    ASSERT_TRUE(Load(*other, std::vector<unsigned char>{sfxFLAG_PLAYING}));
    EXPECT_FLOAT_EQ(other->lifeLeft, 0.0f);
    EXPECT_FLOAT_EQ(other->startDelay, 0.0f);
}

TEST_F(SfxEffect, TheOwnerColourIsSavedOnlyWhenAnEffectUsesIt)
{
    m_registry->DeriveDesc("fx_plain", "sfx_base", Section(""));
    m_registry->DeriveDesc("fx_tinted", "sfx_base", Section("useOwnerColor = true\n"));
    for (bool tinted : {false, true}) {
        SCOPED_TRACE(tinted);
        sfxENTITY_EFFECTS* list =
            StartWith(tinted ? "lamp_tinted" : "lamp_plain", tinted ? "sfx = \"fx_tinted\"" : "sfx = \"fx_plain\"");
        ASSERT_NE(list, nullptr);
        list->ownerColor = 0x80102030u;
        fioFILE_MEM file;
        file.OpenWrite(16, fioFLAG_WRITE);
        sfxSaveOwnerColor(*list, file);
        const int32_t size = file.GetPosition();
        EXPECT_EQ(size, tinted ? 4 : 0);
        std::vector<unsigned char> bytes(file.GetBuffer(), file.GetBuffer() + size);
        list->ownerColor = 0;
        fioFILE_MEM in;
        in.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), size, fioFLAG_READ);
        EXPECT_TRUE(sfxLoadOwnerColor(*list, in));
        EXPECT_EQ(list->ownerColor, tinted ? 0x80102030u : 0u);
        if (tinted) {
            fioFILE_MEM cut;
            cut.OpenBuffer(bytes.data(), 3, fioFLAG_READ);
            EXPECT_FALSE(sfxLoadOwnerColor(*list, cut));
        }
    }
}

}   // namespace
