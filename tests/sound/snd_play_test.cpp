// Playing sounds through the kit-backed system, read back from the kit's
// loopback device: categories under their volume controls, the refusals,
// volume, stops and key-offs, velocities, notifications and the per-frame
// start limit.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/sound/snd_test_support.h"

namespace {

using sndtest::SOUND_FOLDER;

// "half" at scale 0.8 (-1.9382 dB) and "effects" both cover "sfx"; "plain"
// only "effects"; "hush" covers "quiet"; "loose" and "reverb" are covered by
// nothing.
constexpr const char* kPlayConfig = "platforms = [\"pc\"]\n"
                                    "localizations = { english = [\"en\", \"default\"] }\n"
                                    "projects = [\"play\"]\n"
                                    "PC = { autoloadBanks = [\"play\"] }\n"
                                    "sound_categories = {\n"
                                    "  effects = [\"sfx\", \"plain\"]\n"
                                    "  half = [\"sfx\"]\n"
                                    "  hush = [\"quiet\"]\n"
                                    "}\n"
                                    "sound_category_volumes = { half = -1.9382 }\n";

// The events g tone and g plain_tone share one sample and differ in category, so a difference in
// their loudness comes from the category alone. The maxplay=256 on g tone stays well above the 26
// instances the start limit test asks for, so the event's own cap does not get in its way.
constexpr const char* kPlayProject =
    "sprj 1\n"
    "category sfx\ncategory plain\ncategory quiet\ncategory loose\ncategory reverb\n"
    "bank play\n"
    "group g\n"
    "event g tone bank=play sample=tone category=sfx maxplay=256\n"
    "event g plain_tone bank=play sample=tone category=plain\n"
    "event g quiet_hit bank=play sample=short category=quiet\n"
    "event g quiet_loop bank=play sample=short category=quiet loop=1\n"
    "event g quiet_nfail bank=play sample=short category=quiet user.nfail=1\n"
    "event g loose_hit bank=play sample=short category=loose\n"
    "event g reverb_hit bank=play sample=short category=reverb\n"
    "event g mover bank=play sample=tone category=sfx mode=3d\n"
    "event g long bank=play sample=long category=sfx param=param00\n"
    "event g release bank=play sample=short category=sfx sustain=1 param=param00 user.slp=1\n"
    "event g release_end bank=play sample=short category=sfx sustain=1 param=param00 user.slp=2\n";

// SetUp only writes files; a test starts the system itself with Started(). That leaves room to
// rewrite the config or add a presets file first. Rms and Play go through m_system, so they may be
// called only after Started().
class Playing : public SOUND_FOLDER {
protected:
    void SetUp() override
    {
        SOUND_FOLDER::SetUp();
        Write("sound_config.ps", kPlayConfig);
        Write("play.sprj", kPlayProject);
        // The sizes are in frames at 48 kHz: "tone" lasts 1000 ms, "short" 100 ms and "long" 850
        // ms. The tests below rely on these lengths, for instance 9600 frames for two turns of
        // "short".
        Write("play.sbnk", sndtest::Bank({{"tone", 48000}, {"short", 4800}, {"long", 40800}}));
        // The config names only the "play" project, so the others are cleared out of the folder.
        // Removing a file that does not exist is not an error here.
        std::filesystem::remove(m_folder / "demo.sprj");
        std::filesystem::remove(m_folder / "more.sprj");
    }
    // The RMS of the next frames of output, both channels.
    float Rms(int frames)
    {
        // Two floats per frame, left and right interleaved. Rendering also moves playback on, so
        // tests call Rms and ignore the result when they only need time to pass in the output.
        std::vector<float> out(size_t(2 * frames));
        EXPECT_EQ(m_system->GetKitSystem()->Render(out.data(), frames), pltAUDIO_OK);
        double sum = 0.0;
        for (float v : out)
            sum += double(v) * double(v);
        // The mean is taken over the samples of both channels, 2 * frames of them, so frames must
        // be above zero or this divides zero by zero.
        return float(std::sqrt(sum / double(out.size())));
    }
    // Returns null when the system refuses the sound. Otherwise the caller holds a reference and
    // gives it back with ReleaseBufferRef, as a rule after Stop(true).
    snd::BUFFER* Play(const char* id, const snd::PLAY_PARAMS* params = nullptr)
    {
        snd::BUFFER* sound = m_system->GetBuffer(dsSTRID(id), params);
        if (sound)
            sound->Play();
        return sound;
    }
    // The RMS of a sound played alone for 100 ms, then stopped.
    float RmsOf(const char* id)
    {
        snd::BUFFER* sound = Play(id);
        EXPECT_NE(sound, nullptr) << id;
        // EXPECT_NE records the failure but carries on, and the ASSERT macros cannot be used in a
        // function that returns a value, so null needs its own way out.
        if (!sound)
            return 0.0f;
        const float rms = Rms(4800);
        sound->Stop(true);
        sound->ReleaseBufferRef();
        return rms;
    }
};

// The two vectors run in parallel: entry i of refCounts was read while notice i was being
// delivered.
struct HEARD {
    std::vector<snd::NOTIFICATION> notices;
    std::vector<int32_t> refCounts;
};

void Hear(const snd::NOTIFICATION* notice, void* user)
{
    auto* heard = static_cast<HEARD*>(user);
    heard->notices.push_back(*notice);
    // The count has to be read inside the callback, because the sound may be dropped once its last
    // notice is delivered. The copy pushed above adds no reference of its own, so later code must
    // not follow the sound pointer in a stored notice.
    heard->refCounts.push_back(notice->sound->GetRefCount());
}

}   // namespace

// "sfx" lies under two controls: "effects" at 1.0 and "half", whose configured -1.9382 dB is a
// scale of 0.8. Setting "half" to 0.5 multiplies that scale rather than replacing it: 1.0 * 0.8 *
// 0.5 = 0.4.
TEST_F(Playing, ACategoryPlaysAtTheProductOfItsControls)
{
    snd::SYSTEM_KIT& system = Started();
    system.SetCategoryVolume(dsSTRID("half"), 0.5f);
    system.Update(0.0f);
    EXPECT_NEAR(system.GetKitCategoryVolume(dsSTRID("sfx")), 0.4f, 1e-3f);
    EXPECT_NEAR(system.GetKitCategoryVolume(dsSTRID("plain")), 1.0f, 1e-6f);
    pltAUDIO_EVENT_CATEGORY* sfx = nullptr;
    // The same 0.4 is read from the kit's own category, which shows that the value was handed on
    // and not just recorded by the system.
    ASSERT_EQ(system.GetEventSystem()->GetCategory("sfx", &sfx), pltAUDIO_OK);
    float kitVolume = 0.0f;
    sfx->GetVolume(&kitVolume);
    EXPECT_NEAR(kitVolume, 0.4f, 1e-3f);
    const float full = RmsOf("plain_tone");
    // Stops here if the reference sound was refused or silent, since the next line divides by it.
    ASSERT_GT(full, 0.05f);
    // The tolerance is two percent of the expected ratio, so 0.392 to 0.408 passes.
    EXPECT_NEAR(RmsOf("tone") / full, 0.4f, 0.4f * 0.02f);
    // The reverb category is not mirrored; master is its own record.
    EXPECT_LT(system.GetKitCategoryVolume(dsSTRID("reverb")), 0.0f);
    EXPECT_NEAR(system.GetKitCategoryVolume(dsSTRID("master")), 1.0f, 1e-6f);
}

// Two separate rules are at work. A category that no control covers is refused whatever the flag
// says. With SYSTEM_REFUSE_QUIET set, a sound under a very low control is refused too, unless it
// loops or carries nfail=1.
TEST_F(Playing, SoundsOfUncoveredOrQuietCategoriesAreRefused)
{
    snd::SYSTEM_KIT& system = Started();
    system.SetCategoryVolume(dsSTRID("hush"), 0.005f);
    const struct {
        const char* id;
        bool refuseQuiet;
        bool plays;
    } cases[] = {
        {"reverb_hit", false, false}, {"loose_hit", false, false}, {"quiet_hit", false, true},
        {"quiet_hit", true, false},   {"quiet_nfail", true, true}, {"quiet_loop", true, true},
        {"tone", true, true},
    };
    for (const auto& c : cases) {
        system.SetFlags(snd::SYSTEM_REFUSE_QUIET, c.refuseQuiet);
        // The refusal comes from GetBuffer itself as a null result, so the cases never need to
        // call Play.
        snd::BUFFER* sound = system.GetBuffer(dsSTRID(c.id), nullptr);
        EXPECT_EQ(sound != nullptr, c.plays) << c.id << " refuse quiet " << c.refuseQuiet;
        if (sound) {
            sound->Stop(true);
            sound->ReleaseBufferRef();
        }
    }
    // A louder control lets the one-shot through again.
    system.SetCategoryVolume(dsSTRID("hush"), 0.5f);
    system.SetFlags(snd::SYSTEM_REFUSE_QUIET, true);
    EXPECT_FALSE(system.IsCategoryMuted("quiet"));
    // A category name the system does not know counts as muted.
    EXPECT_TRUE(system.IsCategoryMuted("nowhere"));
}

TEST_F(Playing, VolumeHalvesTheOutputAndAStopSilencesTheNextBlock)
{
    Started();
    snd::BUFFER* sound = Play("plain_tone");
    ASSERT_NE(sound, nullptr);
    const float full = Rms(4800);
    sound->SetVolume(0.5f);
    Rms(1024);   // the output's gain ramp
    // The 1024 frames rendered just before are thrown away, so this compares two steady stretches
    // of equal length and the ramp does not pull the ratio above 0.5.
    EXPECT_NEAR(Rms(4800) / full, 0.5f, 0.01f);
    sound->Stop(true);
    // The flags change inside Stop(true), with no Update or rendering in between.
    EXPECT_TRUE(sound->TestFlags(snd::BUFFER_FINISHED));
    EXPECT_FALSE(sound->TestFlags(snd::BUFFER_PLAYING));
    // An exact comparison with zero: an immediate stop leaves no tail at all in the next 1024
    // frames.
    EXPECT_EQ(Rms(1024), 0.0f);
    sound->ReleaseBufferRef();
}

TEST_F(Playing, StopsHonourPausesAndKeyOffs)
{
    Started();
    // A paused sound cannot fade out: it stops at once.
    snd::BUFFER* paused = Play("plain_tone");
    ASSERT_NE(paused, nullptr);
    paused->Pause(true);
    paused->Stop(false);
    EXPECT_TRUE(paused->TestFlags(snd::BUFFER_FINISHED));
    EXPECT_FALSE(paused->TestFlags(snd::BUFFER_PLAYING | snd::BUFFER_PAUSED));
    paused->ReleaseBufferRef();
    // Never played: nothing happens.
    snd::BUFFER* idle = m_system->GetBuffer(dsSTRID("plain_tone"), nullptr);
    ASSERT_NE(idle, nullptr);
    idle->Stop(false);
    // A stop before any Play does not mark the sound finished, yet the reference from GetBuffer
    // still has to be released.
    EXPECT_FALSE(idle->TestFlags(snd::BUFFER_FINISHED));
    idle->ReleaseBufferRef();

    // "slp" 1: the key-off leaves the sustain loop and the release plays out.
    snd::BUFFER* release = Play("release");
    ASSERT_NE(release, nullptr);
    EXPECT_TRUE(release->TestFlags(snd::BUFFER_KEY_OFF_STOP));
    // The sample lasts only 4800 frames, so a sound still alive after 9600 must be held by its
    // loop.
    Rms(9600);   // two turns of the 100 ms sustain loop
    release->Stop(false);
    EXPECT_TRUE(release->TestFlags(snd::BUFFER_PLAYING));
    EXPECT_FALSE(release->TestFlags(snd::BUFFER_FINISHED));
    EXPECT_GT(Rms(2400), 0.01f);
    // With the 2400 frames above this makes 7200 since the key-off, more than the whole 4800-frame
    // sample, so the release must have run out by now.
    Rms(4800);
    // This sound ends by itself rather than through an immediate stop, so the finished flag is
    // checked only after an Update has had the chance to notice the end.
    m_system->Update(0.1f);
    EXPECT_TRUE(release->TestFlags(snd::BUFFER_FINISHED));
    release->ReleaseBufferRef();

    // "slp" 2: the key-off, then the event stops too.
    snd::BUFFER* end = Play("release_end");
    ASSERT_NE(end, nullptr);
    end->Stop(false);
    // Unlike the "slp" 1 case, the sound is finished as soon as Stop(false) returns, before
    // anything more is rendered.
    EXPECT_TRUE(end->TestFlags(snd::BUFFER_FINISHED));
    EXPECT_FALSE(end->TestFlags(snd::BUFFER_PLAYING));
    end->ReleaseBufferRef();
}

// Speeds above 85 are cut to 85 with their direction kept, so -850 along z becomes -85. The middle
// case has length 50 (30 and 40 at right angles) and passes unchanged.
TEST_F(Playing, VelocitiesReachTheKitWithinTheirLimits)
{
    snd::SYSTEM_KIT& system = Started();
    snd::BUFFER* mover = Play("mover");
    ASSERT_NE(mover, nullptr);
    const struct {
        float in[3];
        float out[3];
    } cases[] = {
        {{100, 0, 0}, {85, 0, 0}},
        {{0, -30, 40}, {0, -30, 40}},
        {{0, 0, -850}, {0, 0, -85}},
    };
    const float position[3] = {1, 2, 3};
    for (const auto& c : cases) {
        mover->SetPosVel(position, c.in);
        pltVEC3 p, v;
        // Get3DAttributes asks the kit's event directly, so the check covers what arrived there
        // and not what the buffer was told.
        ASSERT_EQ(static_cast<snd::BUFFER_KIT*>(mover)->GetEvent()->Get3DAttributes(&p, &v), pltAUDIO_OK);
        EXPECT_NEAR(v.x, c.out[0], 1e-3f);
        EXPECT_NEAR(v.y, c.out[1], 1e-3f);
        EXPECT_NEAR(v.z, c.out[2], 1e-3f);
        EXPECT_FLOAT_EQ(p.z, 3.0f);
    }
    mover->Stop(true);
    mover->ReleaseBufferRef();

    // An 850 ms sample runs param00 through its range in a second.
    snd::BUFFER* sound = Play("long");
    ASSERT_NE(sound, nullptr);
    system.Update(0.0f);
    pltAUDIO_EVENT_PARAMETER* param = nullptr;
    ASSERT_EQ(static_cast<snd::BUFFER_KIT*>(sound)->GetEvent()->GetParameter("param00", &param), pltAUDIO_OK);
    float velocity = 0.0f;
    param->GetVelocity(&velocity);
    // The expected velocity is 1.0 although the sample lasts 0.85 s; dividing one by the sample's
    // length would give about 1.18.
    EXPECT_NEAR(velocity, 1.0f, 1e-4f);
    sound->Stop(true);
    sound->ReleaseBufferRef();
}

// The reference counts tell the story: 1 for the owner, 2 with the start notice queued, 3 with the
// stop notice, and back to 2 when the owner lets go. Delivery then gives up one reference per
// notice.
TEST_F(Playing, NoticesReachTheListenersAndHoldTheirSounds)
{
    snd::SYSTEM_KIT& system = Started();
    // Without listeners nothing is queued.
    snd::BUFFER* silent = Play("plain_tone");
    ASSERT_NE(silent, nullptr);
    system.Update(0.0f);
    silent->Stop(true);
    EXPECT_EQ(system.GetQueuedNotifications(), 0);
    silent->ReleaseBufferRef();

    HEARD heard;
    snd::PLAY_PARAMS params;
    params.listeners[0] = {Hear, &heard};
    params.listenerCount = 1;
    snd::BUFFER* sound = Play("plain_tone", &params);
    ASSERT_NE(sound, nullptr);
    system.Update(0.0f);   // the kit starts the sample: the start notice is queued
    EXPECT_EQ(system.GetQueuedNotifications(), 1);
    EXPECT_EQ(sound->GetRefCount(), 2);
    sound->Stop(true);
    EXPECT_EQ(sound->GetRefCount(), 3);
    // The owner lets go; the queued notices still hold the sound.
    sound->ReleaseBufferRef();
    sndtest::gNow += 1000;
    system.Update(0.0f);
    ASSERT_EQ(heard.notices.size(), 2u);
    EXPECT_EQ(heard.notices[0].kind, 0);
    EXPECT_STREQ(heard.notices[0].soundDefName, "tone");
    // The length is in milliseconds: 48000 frames of "tone" at 48 kHz.
    EXPECT_EQ(heard.notices[0].length, 1000);
    EXPECT_EQ(heard.notices[1].kind, 1);
    // Kind 1 is the stop notice, and it carries an empty sample name where the start notice has
    // "tone".
    EXPECT_STREQ(heard.notices[1].soundDefName, "");
    // Each notice holds the sound until it is delivered; then the check
    // drops it, nothing holding it any more.
    EXPECT_EQ(heard.refCounts, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(system.GetQueuedNotifications(), 0);
    EXPECT_EQ(system.GetPlayingCount(), 0);
}

TEST_F(Playing, ALongSampleNameIsCutInTheNotice)
{
    snd::SYSTEM_KIT& system = Started();
    HEARD heard;
    snd::PLAY_PARAMS params;
    // Slot 0 is left as constructed while the count says two, so this also shows that an unset
    // slot is passed over.
    params.listeners[1] = {Hear, &heard};
    params.listenerCount = 2;
    snd::BUFFER* sound = system.GetBuffer(dsSTRID("plain_tone"), &params);
    ASSERT_NE(sound, nullptr);
    const std::string name(400, 'n');
    // The sound is never played, so the notice queued by hand here is the only one expected.
    system.QueueNotification(static_cast<snd::BUFFER_KIT*>(sound), 0, name.c_str(), 5);
    system.Update(0.0f);
    ASSERT_EQ(heard.notices.size(), 1u);
    // Of the 400 characters 259 are kept, which with the terminating zero fills 260 bytes.
    EXPECT_EQ(std::strlen(heard.notices[0].soundDefName), 259u);
    EXPECT_EQ(heard.notices[0].length, 5);
    sound->ReleaseBufferRef();
}

// A start is refused once more than 24 sounds became real in the frame: the
// 25th starts, the 26th does not.
TEST_F(Playing, TheTwentySixthRealStartInAFrameIsRefused)
{
    snd::SYSTEM_KIT& system = Started();
    std::vector<snd::BUFFER*> sounds;
    // Asking for the buffer is enough to count as a real start; no Play is needed. Before the 25th
    // request the count is 24, which is not more than 24, so it passes. Before the 26th it is 25,
    // and that one is refused.
    for (int i = 0; i < 25; ++i) {
        sounds.push_back(system.GetBuffer(dsSTRID("tone"), nullptr));
        ASSERT_NE(sounds.back(), nullptr) << i;
    }
    EXPECT_EQ(system.GetRealStartsThisFrame(), 25);
    EXPECT_EQ(system.GetBuffer(dsSTRID("tone"), nullptr), nullptr);
    // The refused request took no voice.
    EXPECT_EQ(system.GetRealVoices(), 25);
    // Update begins a new frame for the limit, so the next request succeeds while the first 25
    // sounds are still held.
    system.Update(0.0f);
    sounds.push_back(system.GetBuffer(dsSTRID("tone"), nullptr));
    EXPECT_NE(sounds.back(), nullptr);
    for (snd::BUFFER* sound : sounds) {
        sound->Stop(true);
        sound->ReleaseBufferRef();
    }
}

TEST_F(Playing, ListenersTakeTheirPlacementWithinTheSpeedLimits)
{
    // The limits must be in the config before Started() reads it.
    Write("sound_config.ps", std::string(kPlayConfig) + "minListenerSpeed = 10\nmaxListenerSpeed = 50\n");
    snd::SYSTEM_KIT& system = Started();
    pltAUDIO_SYSTEM* kit = system.GetKitSystem();
    const struct {
        int32_t index;
        float velocity[3];
        bool accepted;
        float sent[3];
    } cases[] = {
        {0, {3, 0, 4}, true, {0, 0, 0}},        // 5 is below the slowest
        {0, {0, 30, 0}, true, {0, 30, 0}},      // within the limits
        {0, {0, 0, -100}, true, {0, 0, -50}},   // held to the fastest
        {1, {0, 30, 0}, false, {0, 0, -50}},    // past the count: nothing written
        {-1, {0, 30, 0}, false, {0, 0, -50}},
    };
    // The cases depend on their order: the two refused ones expect the velocity left behind by the
    // third, because listener 0 is read back each time.
    for (const auto& c : cases) {
        snd::LISTENER listener;
        listener.index = c.index;
        listener.position[0] = 7.0f;
        std::memcpy(listener.velocity, c.velocity, sizeof(c.velocity));
        EXPECT_EQ(system.SetListener(listener), c.accepted) << c.index;
        pltAUDIO_LISTENER placed;
        ASSERT_EQ(kit->Get3DListenerAttributes(0, &placed), pltAUDIO_OK);
        EXPECT_NEAR(placed.velocity.x, c.sent[0], 1e-4f);
        EXPECT_NEAR(placed.velocity.y, c.sent[1], 1e-4f);
        EXPECT_NEAR(placed.velocity.z, c.sent[2], 1e-4f);
    }
    // The -1 values are markers: a refused GetListener must leave the caller's array untouched.
    // The other outputs are passed as null, which the call accepts.
    float position[3] = {-1, -1, -1};
    EXPECT_FALSE(system.GetListener(1, position, nullptr, nullptr, nullptr));
    EXPECT_EQ(position[0], -1.0f);
    EXPECT_TRUE(system.GetListener(0, position, nullptr, nullptr, nullptr));
    EXPECT_EQ(position[0], 7.0f);
    // A second listener.
    system.SetListenersCount(2);
    snd::LISTENER second;
    second.index = 1;
    second.position[2] = 9.0f;
    EXPECT_TRUE(system.SetListener(second));
    EXPECT_TRUE(system.GetListener(1, position, nullptr, nullptr, nullptr));
    EXPECT_EQ(position[2], 9.0f);
    // An invalid vector reaches the kit not at all.
    second.velocity[0] = NAN;
    EXPECT_FALSE(system.SetListener(second));
}

TEST_F(Playing, PresetsAreChosenByNameAndSentOnce)
{
    // "Cave" clashes with one of the kit's own presets, while "Wide" and "wide" clash with each
    // other, since names are compared without regard to case.
    Write("fmod_presets_data.ps", "fmod_presets = {\n"
                                  "  Cave = { Room = -5 }\n"
                                  "  Wide = { Room = 500; DecayTime = 50; Diffusion = -3 }\n"
                                  "  wide = { Room = -200 }\n"
                                  "}\n");
    snd::SYSTEM_KIT& system = Started();
    pltAUDIO_REVERB cave;
    ASSERT_TRUE(pltAudioReverbPreset("Cave", &cave));
    // The kit's names come first, in any case.
    system.SetPreset("cave");
    EXPECT_EQ(std::memcmp(system.FindPreset("CAVE"), &cave, sizeof(cave)), 0);
    system.Update(0.0f);
    pltAUDIO_REVERB sent;
    system.GetEventSystem()->GetReverbProperties(&sent);
    EXPECT_EQ(std::memcmp(&sent, &cave, sizeof(cave)), 0);
    // The counter shows whether Update sends the reverb again. Choosing the current preset or an
    // unknown name must leave it unchanged, and the unknown name must not replace the choice.
    const int32_t sets = system.GetReverbSets();
    system.SetPreset("cave");
    system.SetPreset("no such place");
    system.Update(0.0f);
    EXPECT_EQ(system.GetReverbSets(), sets);
    EXPECT_EQ(system.GetPreset(), dsSTRING("cave"));
    // Loaded presets: held to their ranges, a later one of the same name wins.
    const pltAUDIO_REVERB* wide = system.FindPreset("WIDE");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->room, -200);
    // Off keeps the choice; on again restores it.
    system.EnableEAX(false);
    // A preset chosen while the effect is off is remembered but not sent: the kit gets a room
    // level of -10000 until EnableEAX(true) and the next Update bring "Arena" in.
    system.SetPreset("Arena");
    EXPECT_EQ(system.GetPreset(), dsSTRING("Arena"));
    system.Update(0.0f);
    system.GetEventSystem()->GetReverbProperties(&sent);
    EXPECT_EQ(sent.room, -10000);
    system.EnableEAX(true);
    system.Update(0.0f);
    pltAUDIO_REVERB arena;
    ASSERT_TRUE(pltAudioReverbPreset("Arena", &arena));
    system.GetEventSystem()->GetReverbProperties(&sent);
    EXPECT_EQ(std::memcmp(&sent, &arena, sizeof(arena)), 0);
}

TEST_F(Playing, APresetsKeysAreHeldToTheirRanges)
{
    snd::SYSTEM_KIT& system = Started();
    psLOADER* loader = psLOADER::Get();
    // Each value lies outside its range on purpose: Room 500 comes down to 0, DecayTime 50 to 20,
    // Density -3 up to 0 and Reverb 9000 down to 2000.
    Write("p.ps", "fmod_presets = { Wide = { Room = 500; DecayTime = 50; Density = -3; Reverb = 9000 } }\n");
    const psSECTION root = loader->LoadFile((m_folder / "p.ps").c_str(), nullptr, nullptr);
    system.LoadPresetsSection(root.GetSectionDef("fmod_presets"));
    const pltAUDIO_REVERB* wide = system.FindPreset("wide");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->room, 0);
    EXPECT_FLOAT_EQ(wide->decayTime, 20.0f);
    EXPECT_FLOAT_EQ(wide->density, 0.0f);
    EXPECT_EQ(wide->reverb, 2000);
    // The file sets neither roomHF nor flags, so these two are the defaults a loaded preset starts
    // from.
    EXPECT_EQ(wide->roomHF, -100);
    EXPECT_EQ(wide->flags, 0x3Fu);
}

TEST_F(Playing, ASoundDroppedWhilePlayingLeavesNoNotice)
{
    snd::SYSTEM_KIT& system = Started();
    HEARD heard;
    snd::PLAY_PARAMS params;
    params.listeners[0] = {Hear, &heard};
    params.listenerCount = 1;
    snd::BUFFER* sound = Play("plain_tone", &params);
    ASSERT_NE(sound, nullptr);
    // DropBuffer takes a playing sound away at once, without the notice that Stop(true) would
    // queue for its listener. The pointer must not be used after this, which is why no
    // ReleaseBufferRef follows.
    system.DropBuffer(sound);
    EXPECT_EQ(system.GetQueuedNotifications(), 0);
    EXPECT_EQ(system.GetRealVoices(), 0);
    system.Update(0.0f);
    EXPECT_TRUE(heard.notices.empty());
    EXPECT_EQ(system.GetPlayingCount(), 0);
}
