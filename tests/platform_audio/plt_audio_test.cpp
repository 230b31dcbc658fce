// The audio kit on the loopback device: what it renders, read back as samples,
// and what its callbacks see.
#include "platform/audio/plt_audio.h"
#include "tests/platform_audio/plt_audio_test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Root mean square of one channel of interleaved stereo. The range is in frames, not values: a
// vector of 9600 floats has 4800 frames, and a larger end is cut to that. An empty range gives 0,
// so a check for silence alone does not prove that anything was measured.
double Rms(const std::vector<float>& stereo, int channel, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, stereo.size() / 2);
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(stereo[i * 2 + size_t(channel)]) * stereo[i * 2 + size_t(channel)];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// Tests depend on details here. The group "tests" holds seven events, which
// GroupsNestAndCountTheirEvents counts; "tone3d" allows four playbacks so that two can sound
// together; "near" and "flat" leave maxplay at its default of 1. The bank "missing" has no file
// behind it, yet the project must still load.
constexpr const char kProject[] = R"(sprj 1
# test project
category sfx
category sfx/guns
bank tones
bank streamed stream
bank missing
group tests
group inner in tests
event tests tone3d bank=tones sample=tone mode=3d min=1 max=1000 maxplay=4
event tests near bank=tones sample=tone mode=3d min=10 max=100
event tests flat bank=tones sample=tone category=sfx/guns
event tests loop bank=tones sample=tone loop=1 user.forceloop=1 user.slp=2
event tests hold bank=tones sample=burst sustain=1 param=param00
event tests burst bank=tones sample=burst maxplay=1
event tests only bank=tones sample=burst maxplay=1 behaviour=fail
event inner stream bank=streamed sample=tone loop=1
event inner lost bank=missing sample=tone
)";

// Each test gets its own system with the project loaded. The project and group pointers come from
// that system and are not freed by the tests.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gMainThread = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(gFilesLock);
            gFiles.clear();
            gFiles["test.sprj"].assign(kProject, kProject + std::strlen(kProject));
            // 4,800 frames of 1 kHz: exactly 100 periods, so a loop joins
            // without a step.
            gFiles["tones.sbnk"] = Bank({{"tone", Sine(1000, 4800)}, {"burst", Sine(1000, 2400)}});
            // Holds the same tone as the memory bank, but in FLAC, so the tests that run over both
            // kinds of bank can expect the same sound from each.
            gFiles["streamed.sbnk"] = Bank({{"tone", Sine(1000, 4800)}}, pltAUDIO_CODEC_FLAC);
        }
        ASSERT_EQ(pltAUDIO_OK, m_system.GetSystemObject()->SetFileSystem(MemoryFiles()));
        ASSERT_EQ(pltAUDIO_OK, m_system.Init(32, pltAUDIO_OUTPUT_LOOPBACK));
        ASSERT_EQ(pltAUDIO_OK, m_system.Load("test", &m_project)) << m_system.LastError();
        ASSERT_EQ(pltAUDIO_OK, m_project->GetGroupByIndex(0, false, &m_group));
        // With the reverb off, the levels the tests measure are those of the direct sound alone,
        // and silence after a stop can be exact.
        pltAUDIO_REVERB off;
        ASSERT_TRUE(pltAudioReverbPreset("Off", &off));
        m_system.SetReverbProperties(off);
    }

    // Fetches, places and starts an event. The position is set before the start, so the first
    // rendered frame already has it. A failed fetch fails the test and returns null.
    pltAUDIO_EVENT* Play(const char* name, pltVEC3 at = {})
    {
        pltAUDIO_EVENT* e = nullptr;
        pltAUDIO_EVENT_GROUP* group = m_group;
        // These two events lie in the nested group, the first child of "tests"; every other name
        // is looked up in "tests" itself.
        if (std::strcmp(name, "stream") == 0 || std::strcmp(name, "lost") == 0) {
            EXPECT_EQ(pltAUDIO_OK, m_group->GetGroupByIndex(0, false, &group));
        }
        EXPECT_EQ(pltAUDIO_OK, group->GetEvent(name, pltAUDIO_EVENT_DEFAULT, &e)) << m_system.LastError();
        if (!e)
            return nullptr;
        EXPECT_EQ(pltAUDIO_OK, e->Set3DAttributes(&at, nullptr));
        EXPECT_EQ(pltAUDIO_OK, e->Start());
        return e;
    }

    // The audio clock moves only by the frames rendered here, so 4800 frames are 100 ms at 48 kHz
    // however long the test takes. The Update after the render lets the kit notice playbacks that
    // ended in it, so states read afterwards are current.
    std::vector<float> Render(int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        m_system.Update();
        EXPECT_EQ(pltAUDIO_OK, m_system.GetSystemObject()->Render(out.data(), frames));
        m_system.Update();
        return out;
    }

    pltAUDIO_EVENT_SYSTEM m_system;
    pltAUDIO_EVENT_PROJECT* m_project = nullptr;
    pltAUDIO_EVENT_GROUP* m_group = nullptr;
};

TEST_F(AudioTest, SourceOnTheLeftIsLouderInTheLeftChannel)
{
    Play("tone3d", {-5, 0, 0});
    std::vector<float> out = Render(4800);
    // Needed beside the ratio below, which two silent channels would also satisfy.
    EXPECT_GT(Rms(out, 0), 0.01);
    EXPECT_GE(Rms(out, 0), 2 * Rms(out, 1));
}

TEST_F(AudioTest, InverseClampedDistanceFromMinimumToMaximum)
{
    // Plays one burst straight ahead at the given distance and returns its level, leaving out the
    // first and last 480 frames. "near" allows one playback, so it is stopped, and 1024 frames are
    // rendered, before the next distance is tried.
    auto level = [&](float distance) {
        pltAUDIO_EVENT* e = Play("near", {0, 0, -distance});
        std::vector<float> out = Render(4800);
        e->Stop();
        Render(1024);
        return Rms(out, 0, 480, 4320);
    };
    double at10 = level(10), at20 = level(20), at100 = level(100), at200 = level(200);
    EXPECT_GT(at10, 0.01);
    // With min=10 the gain is 10 / distance: 1 at 10 and 0.5 at 20. Past max=100 it stops falling,
    // so 200 sounds like 100, both at 0.1.
    EXPECT_NEAR(at20 / at10, 0.5, 0.015);
    EXPECT_NEAR(at200 / at100, 1.0, 0.01);
}

TEST_F(AudioTest, StopSilencesAtOnceAndReportsFinished)
{
    // Static because the callback is a plain function pointer, so its lambda cannot capture a
    // local. It is set to 0 separately since a static keeps its value if the test runs again in
    // the same process.
    static int finished;
    finished = 0;
    pltAUDIO_EVENT* e = Play("loop");
    e->SetCallback(
        [](pltAUDIO_EVENT*, int type, void*, void*, void*) {
            finished += type == pltAUDIO_CALLBACK_FINISHED;
            return pltAUDIO_OK;
        },
        nullptr);
    EXPECT_GT(Rms(Render(2400), 0), 0.1);
    EXPECT_EQ(pltAUDIO_OK, e->Stop());
    // Checked before any further Update or Render: the finished callback runs inside Stop.
    EXPECT_EQ(1, finished);
    // Holds both channels, and each value has to be exactly zero from the first frame on, so no
    // fade may run on after the stop.
    std::vector<float> after = Render(4800);
    for (float v : after)
        ASSERT_EQ(0.0f, v);
    // The event was given up by the first Stop, so a second one reports a handle that is no longer
    // valid.
    EXPECT_EQ(pltAUDIO_ERR_INVALID_HANDLE, e->Stop());
}

TEST_F(AudioTest, DirectOcclusionRemovesTheDrySignal)
{
    // A looping event, since this test renders more than the 4800 frames of the sample and needs
    // sound at the end.
    pltAUDIO_EVENT* e = Play("loop");
    EXPECT_EQ(pltAUDIO_OK, e->Set3DOcclusion(1.0f, 0.0f));
    // Rendered and thrown away, so the change of gain has settled before the level is measured.
    Render(1024);
    EXPECT_LT(Rms(Render(4800), 0), 1e-4);
    EXPECT_EQ(pltAUDIO_OK, e->Set3DOcclusion(0.0f, 0.0f));
    Render(1024);
    EXPECT_GT(Rms(Render(4800), 0), 0.1);
}

TEST_F(AudioTest, LoopRepeatsWithoutAGap)
{
    // The two names take different paths: "loop" plays decoded samples from memory, "stream"
    // decodes FLAC as it goes.
    for (const char* name : {"loop", "stream"}) {
        SCOPED_TRACE(name);
        pltAUDIO_EVENT* e = Play(name);
        // Four passes of 4800 frames. The windows below are 48 frames, one period of 1 kHz, so
        // even a millisecond of silence at a join shows. The comparison of passes starts at the
        // second, leaving any difference at the start of playback out of it.
        std::vector<float> out = Render(4800 * 4);
        // Every period of the tone, across each join, carries the tone.
        for (size_t at = 0; at + 48 <= 4800 * 4; at += 48)
            ASSERT_GT(Rms(out, 0, at, at + 48), 0.2) << "at frame " << at;
        // The second pass repeats the first.
        for (size_t i = 4800; i < 9600; ++i)
            ASSERT_NEAR(out[i * 2], out[(i + 4800) * 2], 1e-3) << i;
        unsigned state = 0;
        e->GetState(&state);
        EXPECT_TRUE(state & pltAUDIO_STATE_PLAYING);
        e->Stop();
    }
}

TEST_F(AudioTest, KeyOffLeavesTheSustainLoop)
{
    pltAUDIO_EVENT* e = Play("hold");
    // "burst" is 2400 frames long, so three lengths are rendered and the last one measured.
    // Without the sustain loop that third pass would be silent.
    EXPECT_GT(Rms(Render(2400 * 3), 0, 2400 * 2), 0.2);   // still looping
    pltAUDIO_EVENT_PARAMETER* p = nullptr;
    ASSERT_EQ(pltAUDIO_OK, e->GetParameter("param00", &p));
    // Exactly three passes have been rendered at this point, so the sound has one whole pass left
    // to play after the key is released.
    EXPECT_EQ(pltAUDIO_OK, p->KeyOff());
    Render(2400);   // plays out the pass it is in
    EXPECT_LT(Rms(Render(2400), 0), 1e-6);
    unsigned state = 0;
    e->GetState(&state);
    EXPECT_FALSE(state & pltAUDIO_STATE_PLAYING);
}

TEST_F(AudioTest, CaveReverbLeavesATailWhereOffLeavesNone)
{
    // Renders the burst of 2400 frames and 9600 more, then measures from frame 2880, 10 ms after
    // the dry sound has ended. Whatever is left there is reverb.
    auto tail = [&](const char* preset) {
        pltAUDIO_REVERB r;
        EXPECT_TRUE(pltAudioReverbPreset(preset, &r));
        EXPECT_EQ(pltAUDIO_OK, m_system.SetReverbProperties(r));
        Play("burst");
        std::vector<float> out = Render(2400 + 9600);
        return Rms(out, 0, 2400 + 480);
    };
    // "Off" is measured first; after the cave, a tail still ringing could leak into its result.
    double off = tail("Off");
    double cave = tail("cave");
    EXPECT_LT(off, 1e-6);
    EXPECT_GT(cave, 1e-3);
    pltAUDIO_REVERB unknown;
    EXPECT_FALSE(pltAudioReverbPreset("Nowhere", &unknown));
}

TEST_F(AudioTest, SourceIsPlacedBesideItsNearestListener)
{
    pltAUDIO_SYSTEM* s = m_system.GetSystemObject();
    ASSERT_EQ(pltAUDIO_OK, s->SetNumListeners(2));
    pltAUDIO_LISTENER second;
    // The source at x = 95 is 5 units to the left of this listener and 95 units from one at the
    // origin. Placed for the farther listener it would be on the right, so the louder left channel
    // shows which listener was used.
    second.position = {100, 0, 0};
    ASSERT_EQ(pltAUDIO_OK, s->Set3DListenerAttributes(1, second));
    // Beside the second listener, on its left; far to the right of the first.
    Play("tone3d", {95, 0, 0});
    std::vector<float> out = Render(4800);
    EXPECT_GT(Rms(out, 0), 0.01);
    EXPECT_GE(Rms(out, 0), 2 * Rms(out, 1));
    // A listener turned round hears it on the right.
    second.forward = {0, 0, -1};
    s->Set3DListenerAttributes(1, second);
    out = Render(4800);
    EXPECT_GE(Rms(out, 1), 2 * Rms(out, 0));
}

TEST_F(AudioTest, PositionFollowsTheRenderedFramesAndWrapsAtALoop)
{
    // The tone is 4,800 frames (100 ms) at the device's 48 kHz; a stream
    // block is 4,096 frames (85.3 ms). Positions are whole ms: within 1.
    struct STEP {
        int frames;   // rendered before the reading
        int ms;       // the position then
    };
    struct CASE {
        const char* name;
        std::vector<STEP> steps;
    };
    // Positions are frames / 48, counted from the last loop point. "loop": 6000 frames are 1200
    // into the second pass, 25 ms. "stream": 4500 frames give 93.75 ms, read as 93, and are
    // already past the first block of 4096; 600 more make 5100, or 300 into the next pass, 6.25
    // ms; 16800 more make 21900, which is 2700 past the fourth join, 56.25 ms. "flat" does not
    // loop and stops at 3600 of its 4800 frames so that it is still playing.
    const CASE cases[] = {
        {"flat", {{0, 0}, {2400, 50}, {1200, 75}}},                  // memory
        {"loop", {{4800 + 1200, 25}, {2400, 75}, {4800, 75}}},       // memory, wraps
        {"stream", {{4500, 93}, {600, 6}, {4800 * 3 + 2400, 56}}},   // streamed: past a block, wraps
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        pltAUDIO_EVENT* e = Play(c.name);
        ASSERT_NE(e, nullptr);
        for (const STEP& step : c.steps) {
            // A step of 0 frames skips Render altogether, so the position is read straight after
            // the start, before any Update.
            if (step.frames)
                Render(step.frames);
            int ms = -1;
            ASSERT_EQ(pltAUDIO_OK, e->GetPosition(&ms));
            EXPECT_NEAR(ms, step.ms, 1) << "after " << step.frames << " more frames";
        }
        EXPECT_EQ(pltAUDIO_OK, e->Stop());
        int ms = -1;
        EXPECT_EQ(pltAUDIO_ERR_INVALID_HANDLE, e->GetPosition(&ms));   // stopped: no playback to ask
    }
}

TEST_F(AudioTest, PositionStartsAtTheTimeOffsetHoldsWhilePausedAndEndsWithTheEvent)
{
    pltAUDIO_EVENT* e = nullptr;
    ASSERT_EQ(pltAUDIO_OK, m_group->GetEvent("flat", pltAUDIO_EVENT_DEFAULT, &e));
    int ms = -1;
    ASSERT_EQ(pltAUDIO_OK, e->GetPosition(&ms));
    EXPECT_EQ(0, ms);   // fetched, not started
    // In seconds: 0.025 is 25 ms, or 1200 frames. With the 1200 frames rendered next, the position
    // comes to 50 ms.
    const float offset = 0.025f;
    ASSERT_EQ(pltAUDIO_OK, e->SetPropertyByIndex(pltAUDIO_PROPERTY_TIME_OFFSET, &offset));
    ASSERT_EQ(pltAUDIO_OK, e->Start());
    Render(1200);
    ASSERT_EQ(pltAUDIO_OK, e->GetPosition(&ms));
    EXPECT_NEAR(ms, 50, 1);
    ASSERT_EQ(pltAUDIO_OK, e->SetPaused(true));
    // 25 ms of output pass while the event is paused, and the position must not move.
    Render(1200);
    ASSERT_EQ(pltAUDIO_OK, e->GetPosition(&ms));
    EXPECT_NEAR(ms, 50, 1);
    ASSERT_EQ(pltAUDIO_OK, e->SetPaused(false));
    // 2400 of the sample's 4800 frames remain after the offset and the first render, so this goes
    // well past the end.
    Render(4800);   // past its end: the update lets the playback go
    EXPECT_EQ(pltAUDIO_ERR_INVALID_HANDLE, e->GetPosition(&ms));

    pltAUDIO_EVENT* info = nullptr;
    ASSERT_EQ(pltAUDIO_OK, m_group->GetEvent("flat", pltAUDIO_EVENT_INFOONLY, &info));
    // An info-only event has no playback of its own, and it answers with a different code from an
    // event whose playback is over.
    EXPECT_EQ(pltAUDIO_ERR_INVALID_PARAM, info->GetPosition(&ms));
}

TEST_F(AudioTest, StreamedBankIsReadThroughTheCallbacksOnTheStreamThread)
{
    pltAUDIO_EVENT_GROUP* inner = nullptr;
    ASSERT_EQ(pltAUDIO_OK, m_group->GetGroupByIndex(0, false, &inner));
    pltAUDIO_EVENT* e = nullptr;
    ASSERT_EQ(pltAUDIO_OK, inner->GetEvent("stream", pltAUDIO_EVENT_NONBLOCKING, &e));
    // Cleared after the fetch and before the start, so that reads made to open the bank do not
    // count.
    gMainReads = 0;
    gOtherReads = 0;
    ASSERT_EQ(pltAUDIO_OK, e->Start());
    std::vector<float> out = Render(48000);
    EXPECT_GT(Rms(out, 0), 0.2);
    // Render runs on the test's own thread, so a read made while mixing would be counted here. A
    // file read in that place could hold up the sound.
    EXPECT_EQ(0, gMainReads.load());
    EXPECT_GT(gOtherReads.load(), 2);
}

TEST_F(AudioTest, RefusedOpenGivesFileNotFoundToTheEvent)
{
    pltAUDIO_EVENT_GROUP* inner = nullptr;
    ASSERT_EQ(pltAUDIO_OK, m_group->GetGroupByIndex(0, false, &inner));
    pltAUDIO_EVENT* e = nullptr;
    // SetUp loaded the project although this bank has no file, so the missing bank comes to light
    // at the first fetch of an event that uses it.
    EXPECT_EQ(pltAUDIO_ERR_FILE_NOT_FOUND, inner->GetEvent("lost", pltAUDIO_EVENT_DEFAULT, &e));
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ("bank missing.sbnk: file not found", m_system.LastError());
    pltAUDIO_EVENT_PROJECT* none = nullptr;
    // A missing project gives the same code, this time from Load.
    EXPECT_EQ(pltAUDIO_ERR_FILE_NOT_FOUND, m_system.Load("absent", &none));
}

TEST_F(AudioTest, CallbacksHearStartStealAndEnd)
{
    struct HEARD {
        std::vector<int> types;
        std::string name;
        int length = 0;
    };
    // Static for the callback's sake: it is a function without captures and can reach only static
    // data.
    static HEARD heard;
    heard = HEARD{};
    auto callback = [](pltAUDIO_EVENT*, int type, void* p1, void* p2, void*) {
        heard.types.push_back(type);
        // The two pointers are read only for this type, the one for which this test knows them to
        // be the name and the sound's info.
        if (type == pltAUDIO_CALLBACK_SOUNDDEF_START) {
            heard.name = static_cast<const char*>(p1);
            heard.length = static_cast<pltAUDIO_SOUNDDEF_INFO*>(p2)->lengthMs;
        }
        return pltAUDIO_OK;
    };
    pltAUDIO_EVENT* first = Play("burst");
    // Set after Play has started the event and still in time: the start is heard once Render calls
    // Update.
    first->SetCallback(callback, nullptr);
    Render(480);
    EXPECT_EQ("burst", heard.name);
    // 2400 frames at 48 kHz are 50 ms.
    EXPECT_EQ(50, heard.length);
    // One playback at most: the next fetch steals the first.
    pltAUDIO_EVENT* second = Play("burst");
    // The stolen playback's event is handed out again, so a caller that kept the first pointer now
    // holds the second playback.
    EXPECT_EQ(first, second);
    EXPECT_EQ((std::vector<int>{8, 3}), heard.types);
    second->SetCallback(callback, nullptr);
    Render(4800);
    // Each playback adds two entries: the first 8 and then 3, as it is stolen after 480 frames;
    // the second 8 and then 4, as it plays out its 2400 frames.
    EXPECT_EQ((std::vector<int>{8, 3, 8, 4}), heard.types);
    // "fail" refuses a second playback.
    pltAUDIO_EVENT* only = Play("only");
    ASSERT_NE(nullptr, only);
    pltAUDIO_EVENT* refused = nullptr;
    // Nothing is rendered between the two fetches, so the first playback still takes up the only
    // place.
    EXPECT_EQ(pltAUDIO_ERR_EVENT_FAILED, m_group->GetEvent("only", pltAUDIO_EVENT_DEFAULT, &refused));
}

TEST_F(AudioTest, CategoriesScaleMuteAndCarryUserData)
{
    pltAUDIO_EVENT_CATEGORY* guns = nullptr;
    ASSERT_EQ(pltAUDIO_OK, m_system.GetCategory("sfx/guns", &guns));
    pltAUDIO_EVENT_CATEGORY* master = nullptr;
    ASSERT_EQ(pltAUDIO_OK, m_system.GetCategory("master", &master));
    int count = 0;
    master->GetNumCategories(&count);
    // Only "sfx" lies directly under the master category; "sfx/guns" is counted under "sfx".
    EXPECT_EQ(1, count);
    int tag = 7;
    guns->SetUserData(&tag);
    pltAUDIO_EVENT* e = Play("flat");
    pltAUDIO_EVENT_CATEGORY* of = nullptr;
    e->GetCategory(&of);
    void* data = nullptr;
    of->GetUserData(&data);
    // Compares addresses: the category reached through the event is the same one that was looked
    // up by its path.
    EXPECT_EQ(&tag, data);
    double full = Rms(Render(4800), 0, 480, 4320);
    e->Stop();
    // Set while nothing plays, so it must carry over to the next playback. "flat" allows a single
    // playback, hence the Stop before each new Play.
    guns->SetVolume(0.5f);
    e = Play("flat");
    double half = Rms(Render(4800), 0, 480, 4320);
    EXPECT_NEAR(half / full, 0.5, 0.01);
    e->Stop();
    // "flat" lies two levels below, in "sfx/guns", so the mute has to reach it through "sfx".
    master->SetMute(true);
    Play("flat");
    EXPECT_LT(Rms(Render(4800), 0), 1e-6);
    pltAUDIO_EVENT_CATEGORY* absent = nullptr;
    EXPECT_EQ(pltAUDIO_ERR_NOT_FOUND, m_system.GetCategory("sfx/none", &absent));
}

TEST_F(AudioTest, PropertiesUserPropertiesAndParameters)
{
    pltAUDIO_EVENT* info = nullptr;
    ASSERT_EQ(pltAUDIO_OK, m_group->GetEvent("near", pltAUDIO_EVENT_INFOONLY, &info));
    // The starting values differ from the results expected below, so a property that was never
    // written shows up as a failure.
    int mode = 0, behaviour = -1, maxPlay = 0, position = -1;
    float minDistance = 0, pan = 0;
    info->GetPropertyByIndex(pltAUDIO_PROPERTY_MODE, &mode);
    info->GetPropertyByIndex(pltAUDIO_PROPERTY_MAX_PLAYBACKS_BEHAVIOR, &behaviour);
    info->GetPropertyByIndex(pltAUDIO_PROPERTY_MAX_PLAYBACKS, &maxPlay);
    info->GetPropertyByIndex(pltAUDIO_PROPERTY_3D_POSITION, &position);
    info->GetPropertyByIndex(pltAUDIO_PROPERTY_3D_MIN_DISTANCE, &minDistance);
    info->GetPropertyByIndex(pltAUDIO_PROPERTY_3D_PAN_LEVEL, &pan);
    EXPECT_EQ(3, mode);
    EXPECT_EQ(0, behaviour);
    // "near" sets no maxplay in the project, so this is the default.
    EXPECT_EQ(1, maxPlay);
    EXPECT_EQ(0, position);
    EXPECT_EQ(10.0f, minDistance);
    EXPECT_EQ(1.0f, pan);
    EXPECT_EQ(pltAUDIO_ERR_INVALID_PARAM, info->Start());
    int length = 0;
    bool is3D = false;
    EXPECT_EQ(pltAUDIO_OK, info->GetInfo(&length, &is3D, nullptr));
    // 4800 frames at 48 kHz.
    EXPECT_EQ(100, length);
    EXPECT_TRUE(is3D);

    pltAUDIO_EVENT* loop = nullptr;
    ASSERT_EQ(pltAUDIO_OK, m_group->GetEvent("loop", pltAUDIO_EVENT_INFOONLY, &loop));
    int value = 0;
    // The project spells it user.slp; the lookup takes the name without the "user." prefix.
    EXPECT_EQ(pltAUDIO_OK, loop->GetUserProperty("slp", &value));
    EXPECT_EQ(2, value);
    EXPECT_EQ(pltAUDIO_ERR_NOT_FOUND, loop->GetUserProperty("prior", &value));
    loop->GetInfo(&length, nullptr, nullptr);
    // A looping event has no end, so its length is given as -1 instead of the sample's 100 ms.
    EXPECT_EQ(-1, length);

    pltAUDIO_EVENT* hold = Play("hold");
    pltAUDIO_EVENT_PARAMETER* p = nullptr;
    ASSERT_EQ(pltAUDIO_OK, hold->GetParameter("param00", &p));
    // Velocity is per second of rendered sound: 0.5 for the 24000 frames below, half a second,
    // makes 0.25. "hold" loops on its sustain, so it is still there after its own 2400 frames.
    p->SetVelocity(0.5f);
    Render(24000);   // half a second
    float v = 0;
    p->GetValue(&v);
    EXPECT_FLOAT_EQ(0.25f, v);
    EXPECT_EQ(pltAUDIO_ERR_NOT_FOUND, hold->GetParameter("other", &p));
}

TEST_F(AudioTest, GroupsNestAndCountTheirEvents)
{
    int groups = 0, events = 0;
    m_project->GetNumGroups(&groups);
    EXPECT_EQ(1, groups);
    m_group->GetNumGroups(&groups);
    m_group->GetNumEvents(&events);
    EXPECT_EQ(1, groups);
    EXPECT_EQ(7, events);
    pltAUDIO_EVENT_GROUP* g = nullptr;
    EXPECT_EQ(pltAUDIO_ERR_INVALID_PARAM, m_group->GetGroupByIndex(1, false, &g));
    EXPECT_EQ(pltAUDIO_OK, m_group->GetGroupByIndex(0, false, &g));
    EXPECT_EQ("inner", g->Name());
    pltAUDIO_EVENT* e = nullptr;
    // The group "inner" has two events, so index 5 is out of range and is refused as a bad
    // parameter, not as something not found.
    EXPECT_EQ(pltAUDIO_ERR_INVALID_PARAM, g->GetEventByIndex(5, pltAUDIO_EVENT_INFOONLY, &e));
}

}   // namespace

// Playbacks of one sample play from one copy of it: two started together
// sound twice as loud as one, and the one left playing when the other stops
// goes on at one's level.
TEST_F(AudioTest, PlaybacksOfOneSampleShareItAndEachPlaysOnWhenAnotherStops)
{
    // Straight ahead at a distance of 1, the event's minimum, so the source plays at full level.
    const pltVEC3 ahead{0, 0, -1};
    pltAUDIO_EVENT* a = Play("tone3d", ahead);
    const double one = Rms(Render(1200), 0, 120);
    a->Stop();
    Render(1024);
    a = Play("tone3d", ahead);
    // Started with no render in between, so both begin on the same frame and in phase. Only then
    // do their samples add up to twice the level; shifted by half a period they would cancel out.
    pltAUDIO_EVENT* b = Play("tone3d", ahead);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const double two = Rms(Render(1200), 0, 120);
    EXPECT_EQ(pltAUDIO_OK, b->Stop());
    // Frames 1200 to 2400 of the 4800, so the playback that is left has not reached its end.
    const double left = Rms(Render(1200), 0, 120);
    EXPECT_GT(one, 0.01);
    EXPECT_NEAR(two / one, 2.0, 0.05);
    EXPECT_NEAR(left / one, 1.0, 0.05);
    EXPECT_EQ(pltAUDIO_OK, a->Stop());
}

// One bank, streamed by one project and held in memory by another: once the
// streaming project has loaded it, the other project's event still plays it.
TEST_F(AudioTest, ABankStreamedByOneProjectPlaysFromAnotherThatHoldsItInMemory)
{
    // Names the same bank without the word "stream", which is what makes this project hold it in
    // memory.
    const char other[] = "sprj 1\nbank streamed\ngroup other\nevent other tone bank=streamed sample=tone\n";
    {
        std::lock_guard<std::mutex> lock(gFilesLock);
        // Added to the files already there, since the first project's banks are still needed.
        gFiles["other.sprj"].assign(other, other + std::strlen(other));
    }
    pltAUDIO_EVENT_PROJECT* project = nullptr;
    ASSERT_EQ(pltAUDIO_OK, m_system.Load("other", &project)) << m_system.LastError();
    pltAUDIO_EVENT_GROUP* group = nullptr;
    ASSERT_EQ(pltAUDIO_OK, project->GetGroupByIndex(0, false, &group));
    // Played first, so the bank is in the kit in its streamed form when the other project asks for
    // it.
    pltAUDIO_EVENT* stream = Play("stream");
    ASSERT_NE(stream, nullptr);
    Render(1200);
    ASSERT_EQ(pltAUDIO_OK, stream->Stop());
    Render(1024);
    pltAUDIO_EVENT* tone = nullptr;
    ASSERT_EQ(pltAUDIO_OK, group->GetEvent("tone", pltAUDIO_EVENT_DEFAULT, &tone)) << m_system.LastError();
    ASSERT_EQ(pltAUDIO_OK, tone->Start());
    EXPECT_GT(Rms(Render(2400), 0, 240), 0.2);
    EXPECT_EQ(pltAUDIO_OK, tone->Stop());
}
