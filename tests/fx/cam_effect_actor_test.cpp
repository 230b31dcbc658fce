// The camera post-effect actor "effect": its creation and removal, its
// class description, and the script methods of its class as scripts call
// them, read back from the post-processing store.
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/fx/cam_dof.h"
#include "engine/fx/cam_effect_actor.h"
#include "engine/fx/cam_effect_natives.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/pass/vid_pass_fog.h"
#include "engine/postproc/gsr_postproc.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

using EFFECT_ARG = std::variant<int, float, bool, const char*>;

// A game camera, an empty post-processing store and depth of field.
class CamEffectBase : public actor_test::IaActorTest {
protected:
    // The camera is added before any actor is created, because the actor makes one depth of field
    // state per game camera when it starts.
    void SetUp() override
    {
        IaActorTest::SetUp();
        gsrGetPostProc().Reset();
        gsGetDof().Reset();
        gsClearCameras();
        gsAddCamera();
    }
    // The actor goes first, while the store, the depth of field and the base fixture's actor
    // system it works with are still up. Destroy does nothing if the test already removed the
    // actor.
    void TearDown() override
    {
        gsEFFECT_ACTOR::Destroy();
        gsrGetPostProc().Reset();
        gsGetDof().Reset();
        gsClearCameras();
        IaActorTest::TearDown();
    }
    // Calls the method on the actor's script object with the arguments;
    // whether the script system took the call.
    static bool TryCall(const char* method, std::initializer_list<EFFECT_ARG> arguments = {})
    {
        // The C++ type of an argument picks the kind of script value, so 1 and 1.0f reach the
        // method differently. A test has to write the literal in the type the script would pass.
        std::vector<dsDATA> values;
        for (const EFFECT_ARG& a : arguments) {
            if (const int* i = std::get_if<int>(&a))
                values.emplace_back(*i);
            else if (const float* f = std::get_if<float>(&a))
                values.push_back(dsDATA::FromFloat(*f));
            else if (const bool* b = std::get_if<bool>(&a))
                values.emplace_back(*b);
            else
                values.emplace_back(dsSTRING(std::get<const char*>(a)));
        }
        dsDATA ignored;
        // The call goes by name through the script object, not to a C++ function, so argument
        // defaults and forwarding to other machines take part. An actor must exist on the current
        // machine.
        return gsEFFECT_ACTOR::Get()
            ->GetSslObj()
            .CallFuncByName(dsSTRID(method), values.data(), int(values.size()), &ignored)
            .IsOk();
    }
    // For calls the script system must accept. Acceptance says nothing about effect: StartEffect
    // with an unknown name is accepted and sends nothing. Calls with missing arguments use TryCall
    // and ignore its result.
    static void Call(const char* method, std::initializer_list<EFFECT_ARG> arguments = {})
    {
        EXPECT_TRUE(TryCall(method, arguments)) << method;
    }
    static uint32_t Flags(gsrPP_KIND kind, int32_t slot) { return gsrGetPostProc().GetFlags(kind, slot); }
    // Pending means a record was sent and waits for the store's update; stopping means the effect
    // was told to end. The store is not updated in these tests, so the flags still show what the
    // last call did.
    static bool Sent(gsrPP_KIND kind, int32_t slot) { return Flags(kind, slot) & gsrPP_STATE_PENDING; }
    static bool Stopped(gsrPP_KIND kind, int32_t slot) { return Flags(kind, slot) & gsrPP_STATE_STOPPING; }
    template <class RECORD>
    static RECORD Record(int32_t slot)
    {
        // A slot without a record fails the test but does not end it; the default-built record is
        // returned.
        RECORD record;
        EXPECT_TRUE(gsrGetPostProc().GetRecord(slot, record));
        return record;
    }
};

// Creates the actor for the tests that need one machine. The forwarding tests use the base fixture
// instead, since they create an actor inside each machine's scope. A failed ASSERT here keeps the
// test body from running.
class CamEffectActor : public CamEffectBase {
protected:
    void SetUp() override
    {
        CamEffectBase::SetUp();
        ASSERT_TRUE(gsEFFECT_ACTOR::Create());
        ASSERT_NE(gsEFFECT_ACTOR::Get(), nullptr);
    }
};

TEST_F(CamEffectActor, CreationRegistersTheClassNamesTheActorAndSetsItsPriority)
{
    gsEFFECT_ACTOR* actor = gsEFFECT_ACTOR::Get();
    const BRAND_ENTRY* entry = brand->FindDesc("effect");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->parent->name.CStr(), "iactor");
    EXPECT_STREQ(actor->GetName().CStr(), "effect");
    EXPECT_EQ(actor->GetUpdatePriority(), 84);
    EXPECT_EQ(actor->GetSuspendableMask(), 0xA1u);
    EXPECT_EQ(gsGetDof().GetStateCount(), 1) << "one state per game camera";

    // Its synchronisation object is known by the name "effect".
    const int32_t netId = actor->GetSyncObject().GetNetId();
    ASSERT_NE(netId, mpENTITY_ID_NONE);
    EXPECT_EQ(mpENTITY_MAP::Get().FindByUid(netId), &actor->GetSyncObject());

    // A second Create reports success and leaves the existing actor in place.
    EXPECT_TRUE(gsEFFECT_ACTOR::Create());
    EXPECT_EQ(gsEFFECT_ACTOR::Get(), actor) << "one actor";
    EXPECT_NE(gsGetDof().GetPresets(), nullptr);
    gsEFFECT_ACTOR::Destroy();
    EXPECT_EQ(gsEFFECT_ACTOR::Get(), nullptr);
    EXPECT_EQ(mpENTITY_MAP::Get().FindByUid(netId), nullptr) << "the name leaves with the actor";
    // Get() and the entity map are checked right after Destroy, but the presets pointer is checked
    // after the manager has run a frame. The presets live in the actor's class description, so a
    // pointer kept longer could outlive them.
    iaMANAGER::Get().NextFrame();
    EXPECT_EQ(gsGetDof().GetPresets(), nullptr) << "no preset of a class that may be gone";
    gsEFFECT_ACTOR::Destroy();   // nothing the second time
    EXPECT_EQ(gsEFFECT_ACTOR::Get(), nullptr);
}

TEST_F(CamEffectActor, TheDescriptionReadsTheZoomBlurWithItsDefaults)
{
    struct CASE {
        const char* text;
        float scale, zooming, time;
    };
    // A missing key takes its own default, whether or not the section is there: the third case
    // gives zooming and time and still reads scale as 0.5.
    for (const CASE& c : {CASE{"", 0.5f, 0.98f, 3.0f}, CASE{"zoomingMBlurParams { scale = 0.25 }", 0.25f, 0.98f, 3.0f},
                          CASE{"zoomingMBlurParams { zooming = 0.5\n time = 1 }", 0.5f, 0.5f, 1.0f}}) {
        gsEFFECT_DESC desc;
        desc.DeclareFields(Section(c.text), "test");
        EXPECT_FLOAT_EQ(desc.zoomScale, c.scale) << c.text;
        EXPECT_FLOAT_EQ(desc.zooming, c.zooming) << c.text;
        EXPECT_FLOAT_EQ(desc.zoomTime, c.time) << c.text;
    }
    gsEFFECT_DESC desc;
    // No set is called "any", so the lookup falls back to "default" and finds focus 7.
    desc.DeclareFields(Section("dofParams { default { ingame { focus = 7 } } }"), "test");
    EXPECT_FLOAT_EQ(desc.dofPresets.Find("any", dsSTRID("ingame")).distFocus, 7.0f);
}

TEST_F(CamEffectActor, ASecondCameraRebuildsTheStatesOnTheNextFrame)
{
    gsAddCamera();
    // The camera count is compared in the actor's Update, so adding a camera alone does not change
    // the states. After the removal below, the second state is kept although one camera is left.
    gsEFFECT_ACTOR::Get()->Update();
    EXPECT_EQ(gsGetDof().GetStateCount(), 2);
    gsRemoveCamera(1);
    gsEFFECT_ACTOR::Get()->Update();
    EXPECT_EQ(gsGetDof().GetStateCount(), 2) << "never shrunk";
}

TEST_F(CamEffectActor, StripesFilmGrainSeparationAndThermalVisionSendOrStopOnBothSlots)
{
    struct CASE {
        const char* method;
        float value;
        gsrPP_KIND kind;
        bool sends;
    };
    // The value decides between sending and stopping. Zero and negative values stop the effect,
    // and so does a film grain of 0.000001, which counts as zero.
    for (const CASE& c :
         {CASE{"SetStripes", 0.0f, PP_STRIPES, false}, CASE{"SetStripes", 0.5f, PP_STRIPES, true},
          CASE{"SetFilmGrain", 0.000001f, PP_FILM_GRAIN, false}, CASE{"SetFilmGrain", 0.2f, PP_FILM_GRAIN, true},
          CASE{"SetRGBSeparation", 0.0f, PP_RGB_SEPARATION, false},
          CASE{"SetRGBSeparation", 3.0f, PP_RGB_SEPARATION, true},
          CASE{"SetThermoVision", -1.0f, PP_THERMO_VISION, false},
          CASE{"SetThermoVision", 0.75f, PP_THERMO_VISION, true}}) {
        // Neighbouring cases use the same kind, so flags left from a stop would otherwise be read
        // as the result of the following send.
        gsrGetPostProc().Reset();
        Call(c.method, {c.value});
        for (int32_t slot : {0, 1}) {
            EXPECT_EQ(Sent(c.kind, slot), c.sends) << c.method << " " << c.value;
            EXPECT_EQ(Stopped(c.kind, slot), !c.sends) << c.method << " " << c.value;
        }
    }
    Call("SetStripes", {0.5f});
    EXPECT_FLOAT_EQ(Record<gsrPP_STRIPES_PARAMS>(1).opacity, 0.5f);
}

TEST_F(CamEffectActor, ScopeDistortionBlurAndMotionBlurSendWhatTheCallsAskFor)
{
    // Without arguments the defaults apply, and a strength of 1 sends the effect. The explicit 0
    // further down stops it on both slots.
    Call("StartScopeDistort");
    const auto scope = Record<gsrPP_SCOPE_DISTORT_PARAMS>(1);
    EXPECT_FLOAT_EQ(scope.distort, 1.0f);
    EXPECT_FLOAT_EQ(scope.animFreq, 0.0f);
    EXPECT_FLOAT_EQ(scope.minT, 0.0f);
    EXPECT_FLOAT_EQ(scope.maxT, 1.0f);
    EXPECT_FLOAT_EQ(scope.tiling, 1.0f);
    Call("StartScopeDistort", {0.0f});
    EXPECT_TRUE(Stopped(PP_SCOPE_DISTORT, 0) && Stopped(PP_SCOPE_DISTORT, 1));

    Call("StartBlurEffect", {0.7f, 2.0f, true});
    for (int32_t slot : {0, 1}) {
        const auto blur = Record<gsrPP_BLUR_PARAMS>(slot);
        EXPECT_FLOAT_EQ(blur.startValue, -1.0f);
        EXPECT_FLOAT_EQ(blur.targetValue, 0.7f);
        EXPECT_FLOAT_EQ(blur.transitionTime, 2.0f);
        EXPECT_TRUE(blur.isStrong);
        EXPECT_FALSE(blur.ignorePause);
    }
    // Stopping the blur sends a new record with target 0 and a transition of 1 s, not a stop flag.
    // The second argument limits it to slot 1, so slot 0 keeps its target of 0.7.
    Call("StopBlurEffect", {1.0f, 1});
    EXPECT_FLOAT_EQ(Record<gsrPP_BLUR_PARAMS>(0).targetValue, 0.7f) << "slot 0 untouched";
    EXPECT_FLOAT_EQ(Record<gsrPP_BLUR_PARAMS>(1).targetValue, 0.0f);
    EXPECT_FLOAT_EQ(Record<gsrPP_BLUR_PARAMS>(1).transitionTime, 1.0f);
    EXPECT_FALSE(Record<gsrPP_BLUR_PARAMS>(1).isStrong);

    gsrGetPostProc().Reset();
    Call("StartMotionBlur", {1, 5.0f, 5.0f});
    const uint32_t withCoefficients = Flags(PP_MOTION_BLUR, 1);
    // The store is cleared between the two calls so that the second set of flags is not a leftover
    // of the first. Equal flags show that the coefficients do not change whether the effect is
    // sent.
    gsrGetPostProc().Reset();
    Call("StartMotionBlur", {1});
    EXPECT_EQ(Flags(PP_MOTION_BLUR, 1), withCoefficients);
    EXPECT_TRUE(Sent(PP_MOTION_BLUR, 1));
    EXPECT_FALSE(Sent(PP_MOTION_BLUR, 0));
    Call("StartMotionBlur", {2});   // no such slot
    // Slot 0 was not asked for by any call since the reset, so a record here would mean that the
    // invalid index 2 had been turned into slot 0.
    EXPECT_FALSE(Sent(PP_MOTION_BLUR, 0));
}

TEST_F(CamEffectActor, NamedEffectsMatchTheirNamesExactly)
{
    // The capital letter makes this an unknown name: the script call itself succeeds, but no
    // record is sent.
    Call("StartEffect", {"Blur"});
    EXPECT_FALSE(Sent(PP_BLUR, 0));
    Call("StartEffect", {"blur"});
    EXPECT_FLOAT_EQ(Record<gsrPP_BLUR_PARAMS>(0).targetValue, 1.0f);
    Call("StartEffect", {"thermovision"});
    EXPECT_FLOAT_EQ(Record<gsrPP_THERMO_VISION_PARAMS>(1).factor, 1.0f);
    Call("StartEffect", {"desaturation"});
    const gsrPP_DESATURATION_PARAMS desaturation = Record<gsrPP_DESATURATION_PARAMS>(1);
    // The named desaturation is built in code with a constant factor of 1 and no tint curve, so
    // the tint is left empty.
    ASSERT_TRUE(desaturation.factor);
    EXPECT_FLOAT_EQ(desaturation.factor->Evaluate(0.0f), 1.0f);
    EXPECT_FALSE(desaturation.tint);
    for (const char* name : {"desaturation", "blur", "thermovision"})
        Call("StopEffect", {name});
    for (gsrPP_KIND kind : {PP_DESATURATION, PP_BLUR, PP_THERMO_VISION})
        EXPECT_TRUE(Stopped(kind, 0) && Stopped(kind, 1)) << kind;
}

TEST_F(CamEffectActor, TheVignetteIsACommandEvenWhenSwitchedOff)
{
    Call("SetVignette", {false, 0.5f});
    for (int32_t slot : {0, 1}) {
        EXPECT_TRUE(Sent(PP_VIGNETTE, slot));
        const auto vignette = Record<gsrPP_VIGNETTE_PARAMS>(slot);
        // Switching off travels inside the record, together with the 0.5 s it should take. The
        // four values after the time come from the method's defaults, since the call passes two
        // arguments.
        EXPECT_FALSE(vignette.enable);
        EXPECT_FLOAT_EQ(vignette.transTime, 0.5f);
        EXPECT_FLOAT_EQ(vignette.fadeSize, 1.5f);
        EXPECT_FLOAT_EQ(vignette.fade, 0.2f);
        EXPECT_FLOAT_EQ(vignette.blurSize, 2.0f);
        EXPECT_FLOAT_EQ(vignette.blur, 1.0f);
    }
}

TEST_F(CamEffectActor, ACallMissingAnArgumentWithoutDefaultChangesNothing)
{
    struct CASE {
        const char* method;
        gsrPP_KIND kind;
    };
    for (const CASE& c : {CASE{"SetVignette", PP_VIGNETTE}, CASE{"StartFadeIn", PP_FADE},
                          CASE{"StartBlurEffect", PP_BLUR}, CASE{"CameraFade", PP_FADE}}) {
        TryCall(c.method);
        // Flags of 0 mean that neither a record nor a stop reached the store.
        EXPECT_EQ(Flags(c.kind, 0), 0u) << c.method;
    }
    // Two of the three required arguments are still too few: the strong flag has no default, so
    // the blur is not sent with a guessed value.
    TryCall("StartBlurEffect", {0.5f, 1.0f});
    EXPECT_EQ(Flags(PP_BLUR, 0), 0u);
}

TEST_F(CamEffectActor, FadesAndTheDepthOfFieldAreReachedThroughTheMethods)
{
    // A time of 2 s and a black colour. The opacity curve reaches 1 at 2 s, and isKeep holds the
    // picture covered after that.
    Call("StartFadeOut", {2.0f, 0.0f, 0.0f, 0.0f});
    const auto fade = Record<gsrPP_FADE_PARAMS>(0);
    EXPECT_TRUE(fade.isKeep);
    ASSERT_TRUE(fade.opacity);
    EXPECT_FLOAT_EQ(fade.opacity->Evaluate(2.0f), 1.0f);
    // Fade-in and fade-out share one kind, so stopping the fade-in also stops the fade-out started
    // above.
    Call("StopFadeIn");
    EXPECT_TRUE(Stopped(PP_FADE, 0) && Stopped(PP_FADE, 1));

    Call("SetupDOF", {-100.0f, 6.0f, 30.0f});
    EXPECT_FLOAT_EQ(gsGetDof().GetState(0).target, 6.0f);
    EXPECT_FLOAT_EQ(gsGetDof().GetState(0).blendFactor, 0.8f) << "the default fills the fourth";
    // Has to come before StartCinDOF, which starts nothing while the cinematic regime is disabled.
    Call("EnableCinDOF");
    Call("StartCinDOF", {10.0f, 20.0f, 60.0f});
    EXPECT_FLOAT_EQ(gsGetDof().GetCinDof().rangeFocus, 1.5f);
    Call("ForceDisableDOF", {true});
    EXPECT_EQ(gsGetDof().GetFlags(), 0u);

    Call("SkySetRotation", {45.0f});
    EXPECT_FLOAT_EQ(gsSkyParams().rotation.load(), 45.0f);
    Call("SkySetIntensity", {0.5f});
    EXPECT_FLOAT_EQ(gsSkyParams().intensity.load(), 0.5f);
    // A value that is not finite keeps the one set before.
    Call("SkySetRotation", {std::numeric_limits<float>::quiet_NaN()});
    Call("SkySetIntensity", {std::numeric_limits<float>::infinity()});
    EXPECT_FLOAT_EQ(gsSkyParams().rotation.load(), 45.0f);
    EXPECT_FLOAT_EQ(gsSkyParams().intensity.load(), 0.5f);
    // The sky shader gets the sky texture's intensity times the scripts'.
    gsrSKY sky;
    // 0.8 from the sky times the 0.5 set by script gives 0.4. The rejected infinity above must not
    // have replaced that 0.5.
    sky.params.skyTextureIntensity = 0.8f;
    vidPASS_FOG_PARAMS record;
    gsrSkyFogPassParams(sky, record);
    EXPECT_NEAR(record.skyTextureIntensity, 0.4f, 1e-6f);
    // The sky parameters are shared by the process, so the neutral values are put back for the
    // tests that follow.
    gsSkyParams().rotation.store(0.0f);
    gsSkyParams().intensity.store(1.0f);
}

// Two machines of an in-process session, each with its effect actor: the
// host's and, made the way the start-up makes it on the other machine, the
// client's. The post-processing store is the process's, so what the
// client's actor sends shows in it once the host's own record is cleared.
class CamEffectForwarding : public CamEffectBase {
protected:
    void SetUp() override
    {
        CamEffectBase::SetUp();
        // An event manager may already exist in the process. m_ownEvents remembers whether this
        // fixture created it, so that TearDown destroys no manager it did not make.
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        {
            // The scope makes one machine current for its block. Create and Get work on the
            // current machine's actor, which is how two effect actors can exist in one process.
            mpMACHINE_SCOPE scope(m_host);
            ASSERT_TRUE(gsEFFECT_ACTOR::Create());
        }
        {
            mpMACHINE_SCOPE scope(m_client);
            // The client's actor is built step by step: created by class name, started in the
            // client's manager, then registered as "effect". That name gives its synchronisation
            // object the same id as the host's, by which a forwarded call finds it.
            m_clientActor = dynamic_cast<gsEFFECT_ACTOR*>(iaCreateActorByClass("effect"));
            ASSERT_NE(m_clientActor, nullptr);
            ASSERT_TRUE(iaMANAGER::Get().StartObject(m_clientActor, 0));
            ASSERT_TRUE(m_clientActor->GetSyncObject().Register("effect"));
        }
        ASSERT_TRUE(m_session.Join(m_host, 0, true));
        ASSERT_TRUE(m_session.Join(m_client, 1, false));
    }
    void TearDown() override
    {
        // The variables outlive a test when the event manager does, so they are cleared before
        // anything is taken down.
        for (const char* name : {"IsCoop", "IsSplitScreen", "IsHost", "SyncContext"})
            dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText(name, false));
        {
            mpMACHINE_SCOPE scope(m_host);
            gsEFFECT_ACTOR::Destroy();
        }
        // The pointer is null if SetUp ended early. The client's actor is removed in its own
        // machine's scope, and its name is unregistered while the actor still exists.
        if (m_clientActor) {
            mpMACHINE_SCOPE scope(m_client);
            m_clientActor->GetSyncObject().Unregister();
            iaMANAGER::Get().RemoveObject(m_clientActor, nullptr);
        }
        m_session.Leave(m_client);
        m_session.Leave(m_host);
        // The base fixture calls gsEFFECT_ACTOR::Destroy once more, which is harmless when no
        // actor is left. The event manager goes last, after the actors and the session.
        CamEffectBase::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }
    static void SetVar(const char* name, bool value)
    {
        dsDATA data;
        data.AssignBool(value);
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText(name, false), data);
    }
    // Sets "SyncContext" for the calls that follow; null clears it, which is the state of an
    // ordinary script call.
    static void SetContext(const char* text)
    {
        const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true);
        if (!text) {
            dsEVENT_MGR::ClearVarSlot(var);
            return;
        }
        dsDATA value;
        value.AssignStrId(dsSTRID(text));
        dsEVENT_MGR::SetVar(var, value);
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_host;
    mpMACHINE m_client;
    gsEFFECT_ACTOR* m_clientActor = nullptr;
    bool m_ownEvents = false;
};

TEST_F(CamEffectForwarding, AnOnlineCoopHostsCallRunsOnTheOtherMachinesActorOnce)
{
    int32_t hostId = mpENTITY_ID_NONE;
    {
        // Get() returns the actor of the current machine, so the host's id is read inside the
        // host's scope.
        mpMACHINE_SCOPE scope(m_host);
        hostId = gsEFFECT_ACTOR::Get()->GetSyncObject().GetNetId();
    }
    EXPECT_NE(hostId, mpENTITY_ID_NONE);
    EXPECT_EQ(m_clientActor->GetSyncObject().GetNetId(), hostId) << "every machine names the actor alike";

    struct CASE {
        const char* what;
        bool coop, split, host;
        const char* context;
        bool forwarded;
    };
    // The first case meets all the conditions for forwarding: co-op, not split-screen, host and no
    // context. The other four change one condition each, so a wrong result points to the condition
    // that was misread.
    const CASE cases[] = {
        {"an online co-op host", true, false, true, nullptr, true},
        {"a split-screen co-op host", true, true, true, nullptr, false},
        {"an online co-op client", true, false, false, nullptr, false},
        {"no co-op game", false, false, true, nullptr, false},
        {"a call kept local", true, false, true, "local", false},
    };
    // Holds for the rest of the test: the calls run on the host's actor and are sent from the
    // host's machine.
    mpMACHINE_SCOPE scope(m_host);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SetVar("IsCoop", c.coop);
        SetVar("IsSplitScreen", c.split);
        SetVar("IsHost", c.host);
        SetContext(c.context);
        Call("SetStripes", {0.25f});
        EXPECT_TRUE(Sent(PP_STRIPES, 0)) << "the host's own call runs";
        // Both machines write to the same store. Clearing the host's own record means that
        // anything found after Pump was sent by the client's actor.
        gsrGetPostProc().Reset();
        // The replay runs with "SyncContext" "sync": it sends nothing back.
        EXPECT_EQ(m_session.Pump(), c.forwarded ? 1 : 0);
        // An empty queue after the replay shows that the client did not forward the call again,
        // which would send it back and forth without end.
        EXPECT_EQ(m_session.GetQueuedCount(), 0);
        EXPECT_EQ(Sent(PP_STRIPES, 0) && Sent(PP_STRIPES, 1), c.forwarded);
        if (c.forwarded) {
            EXPECT_FLOAT_EQ(Record<gsrPP_STRIPES_PARAMS>(1).opacity, 0.25f);
        }
        gsrGetPostProc().Reset();
    }
    // The arguments travel as the script gave them; the client fills the
    // defaults of its own signature.
    SetVar("IsCoop", true);
    SetVar("IsSplitScreen", false);
    SetVar("IsHost", true);
    // The last case left the context at "local", which would keep the next call from being
    // forwarded.
    SetContext(nullptr);
    Call("SetVignette", {true, 0.75f});
    gsrGetPostProc().Reset();
    EXPECT_EQ(m_session.Pump(), 1);
    const auto vignette = Record<gsrPP_VIGNETTE_PARAMS>(0);
    EXPECT_TRUE(vignette.enable);
    EXPECT_FLOAT_EQ(vignette.transTime, 0.75f);
    // The call passed two arguments, so this 1.5 is the default filled in on the client.
    EXPECT_FLOAT_EQ(vignette.fadeSize, 1.5f);
}

}   // namespace
