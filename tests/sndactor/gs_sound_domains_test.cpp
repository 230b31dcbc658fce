// Sound zones and the sound domain system: the preset and the occlusion of
// the zone around the listener, the random sounds and where they play, the
// event bits, the occluders, the keys and the cameras as observers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/sndactor/gs_sound_domains.h"
#include "engine/sound/snd_class_sounds.h"
#include "tests/actor/dom_test_support.h"
#include "tests/sndactor/snd_sound_fixture.h"
#include "tests/sound/snd_test_support.h"

namespace {

using sndactor_test::CONTROL_SYSTEM;

// Checks sound zones at two levels: against a control system that records presets and occlusion,
// and against real audio rendered through a loopback device. Both fixtures install their sound
// system before the domain system is created and started, and take it away only after the base
// teardown has run. A test derives a zone class from text, lays a zone over a square, then places
// a listener, a camera or a sound. Zone state is read right after a direct call, while presets and
// occlusion are read after the domain system's Update.
class SoundZones : public dom_test::DomTest {
protected:
    void SetUp() override
    {
        DomTest::SetUp();
        snd::SetSystem(&m_system);
        m_zones = gsCreateDomainSystem(dsSTRING(gsSOUND_ZONE_CLASS), dsSTRING("domain"), dsSTRING("sound"));
        ASSERT_NE(m_zones, nullptr);
        ASSERT_TRUE(m_zones->Start());
    }
    void TearDown() override
    {
        // Cameras and the frame time are shared by the whole process, and some tests here change
        // them, so both are put back before the next test starts.
        gsClearCameras();
        gsFRAME_STATE::SetFrameTime(0.0f);
        DomTest::TearDown();
        snd::SetSystem(nullptr);
    }
    // A zone of the class over the square [x0, x0 + 4] x [0, 4] (height
    // from the class), its volume built.
    sndZONE* Zone(const char* cls, const char* name, float x0 = 0.0f)
    {
        // AddDomain gets a bare pointer, so m_nodes keeps the node for the rest of the test.
        m_nodes.push_back(dom_test::SquareNode(name, 0.0f, false, x0));
        m_zones->AddDomain(cls, m_nodes.back().get());
        // The node's name is also the key the domain is found by. A missing domain, or one that is
        // no sndZONE, gives null, which callers must check before using the zone.
        auto* zone = dynamic_cast<sndZONE*>(m_zones->FindDomain(name));
        if (zone)
            zone->BuildVolume();
        return zone;
    }
    // Sets only the coordinates; the preset and the occlusion follow at the next Update of the
    // zones.
    void Listen(float x, float y, float z)
    {
        m_system.listener[0] = x;
        m_system.listener[1] = y;
        m_system.listener[2] = z;
    }
    sndactor_test::TRACK* Hit(float x, float y, float z)
    {
        // Passing params is what gives the sound a place in the world: the occlusion test passes
        // null instead to get a 2D sound.
        snd::PLAY_PARAMS params;
        params.position[0] = x;
        params.position[1] = y;
        params.position[2] = z;
        snd::BUFFER* sound = m_system.GetBuffer(dsSTRID("hit"), &params);
        sound->Play();
        // The cast is unchecked and relies on the control system handing out TRACK objects.
        return static_cast<sndactor_test::TRACK*>(sound);
    }

    CONTROL_SYSTEM m_system;
    gsSOUND_DOMAIN_SYS* m_zones = nullptr;
};

// The height of 4 puts a listener at y = 1 inside, as long as x and z lie in the square.
constexpr const char* kCave = "EAX { preset = \"Cave\" }\nDOMAIN { height = 4 }\n";
constexpr const char* kHall = "EAX { preset = \"Hall\" }\nDOMAIN { height = 4 }\n";
// Only the closed pair is given, so the opened pair stays at the class defaults, which the
// occlusion test also reads.
constexpr const char* kRoom = "DOMAIN { height = 4 }\n"
                              "OCCLUSION { isEnable = 1; closedDirect = 0.7; closedReverb = 0.6 }\n";

}   // namespace

TEST_F(SoundZones, OutsideEveryZoneThePresetIsOffAndSoundsAreClear)
{
    Derive("t_cave", gsSOUND_ZONE_CLASS, kCave);
    ASSERT_NE(Zone("t_cave", "cave"), nullptr);
    // The square ends at x = 4 and z = 4, so (20, 1, 20) is well outside, while the hit at (2, 1,
    // 2) lies inside the cave.
    Listen(20.0f, 1.0f, 20.0f);
    sndactor_test::TRACK* hit = Hit(2.0f, 1.0f, 2.0f);
    m_zones->Update();
    // Compares the whole list: the first update must set the preset exactly once.
    EXPECT_EQ(m_system.presets, std::vector<std::string>{"Off"});
    // A pair of zeros means the update wrote to the track; one it leaves alone reads -1, -1, as
    // the 2D sound in the occlusion test shows.
    EXPECT_EQ(hit->occlusion, (std::pair<float, float>{0.0f, 0.0f}));
    Listen(2.0f, 1.0f, 2.0f);
    m_zones->Update();
    EXPECT_EQ(m_system.presets.back(), "Cave");
}

TEST_F(SoundZones, OfTwoOverlappingZonesTheLaterInTheListSetsThePreset)
{
    Derive("t_cave", gsSOUND_ZONE_CLASS, kCave);
    Derive("t_hall", gsSOUND_ZONE_CLASS, kHall);
    Derive("t_plain", gsSOUND_ZONE_CLASS, "DOMAIN { height = 4 }\n");
    ASSERT_NE(Zone("t_cave", "cave"), nullptr);
    ASSERT_NE(Zone("t_hall", "hall", 2.0f), nullptr);
    ASSERT_NE(Zone("t_plain", "plain"), nullptr);   // names no preset: no say
    // The cave spans x from 0 to 4 and the hall from 2 to 6, so x = 3 is in both. The plain zone
    // holds this point too and comes last in the list, yet must not hide the hall.
    Listen(3.0f, 1.0f, 2.0f);
    m_zones->Update();
    EXPECT_EQ(m_system.presets.back(), "Hall");
    // At x = 1 the hall no longer holds the listener, so the choice falls back to the cave.
    Listen(1.0f, 1.0f, 2.0f);
    m_zones->Update();
    EXPECT_EQ(m_system.presets.back(), "Cave");
}

TEST_F(SoundZones, TheListenersOccludingZoneClearsItsOwnSoundsAndMufflesTheOthers)
{
    Derive("t_room", gsSOUND_ZONE_CLASS, kRoom);
    sndZONE* room = Zone("t_room", "room");
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(room->IsOccluding());
    Listen(2.0f, 1.0f, 2.0f);
    // Both hits play before the update, one in the listener's room and one at (9, 1, 9) beyond it,
    // so a single pass has to tell them apart.
    sndactor_test::TRACK* inside = Hit(3.0f, 1.0f, 3.0f);
    sndactor_test::TRACK* outside = Hit(9.0f, 1.0f, 9.0f);
    sndactor_test::TRACK* flat = static_cast<sndactor_test::TRACK*>(m_system.GetBuffer(dsSTRID("pad"), nullptr));
    flat->Play();   // 2D: untouched
    m_zones->Update();
    EXPECT_EQ(inside->occlusion, (std::pair<float, float>{0.0f, 0.0f}));
    EXPECT_EQ(outside->occlusion, (std::pair<float, float>{0.7f, 0.6f}));
    EXPECT_EQ(flat->occlusion, (std::pair<float, float>{-1.0f, -1.0f}));

    // Two opened occluders and one closed: open (the default opened pair).
    room->OccludeOpen();
    // The count runs 1, 2, 1: one occluder still open is enough to swap the closed pair 0.7, 0.6
    // for the opened pair 0.5, 0.2.
    room->OccludeOpen();
    room->OccludeClose();
    m_zones->Update();
    EXPECT_EQ(outside->occlusion, (std::pair<float, float>{0.5f, 0.2f}));
    // The first close takes the count from 1 to 0, and the second must leave it there.
    room->OccludeClose();
    room->OccludeClose();   // never below 0
    EXPECT_EQ(room->GetOpenOccluders(), 0);

    // A locked zone occludes nothing.
    room->Lock();
    // With no occluder open the hit would get 0.7, 0.6 again; zeros show that the lock wins over
    // the closed pair.
    m_zones->Update();
    EXPECT_EQ(outside->occlusion, (std::pair<float, float>{0.0f, 0.0f}));
}

TEST_F(SoundZones, EnteringStartsTheRandomSoundsLeavingStopsThem)
{
    // The two classes differ in isPlayImmOnEnter: with it the zone goes straight to counting with
    // a timer of 0, without it the zone first waits for an update.
    Derive("t_now", gsSOUND_ZONE_CLASS, "isPlayRndLoop = 1\nisPlayImmOnEnter = 1\ntimeRnd = 2\n");
    Derive("t_later", gsSOUND_ZONE_CLASS, "isPlayRndLoop = 1\ntimeRnd = 2\ntimeRndDisp = 0.5\n");
    sndZONE* now = Zone("t_now", "now");
    sndZONE* later = Zone("t_later", "later", 10.0f);
    ASSERT_NE(now, nullptr);
    ASSERT_NE(later, nullptr);
    gsFRAME_STATE::SetFrameTime(0.1f);
    now->Enter();
    // Compares the whole mask, so no other event may be pending. No update has run yet to consume
    // the bit.
    EXPECT_EQ(now->GetPendingEvents(), uint64_t{1} << sndZONE_DESC::EVENT_ENTER);
    EXPECT_EQ(now->GetRandomState(), sndZONE::RANDOM_COUNTING);
    EXPECT_FLOAT_EQ(now->GetRandomTimer(), 0.0f);
    later->Enter();
    EXPECT_EQ(later->GetRandomState(), sndZONE::RANDOM_WAITING);
    // The qualified name skips virtual dispatch and runs the body of sndZONE::Update itself.
    later->sndZONE::Update();   // nothing of its plays: the countdown starts
    EXPECT_EQ(later->GetRandomState(), sndZONE::RANDOM_COUNTING);
    // The delay is 2 give or take 0.5, so from 1.5 to 2.5. The lower bound leaves room for this
    // same update to take off one frame of 0.1.
    EXPECT_GE(later->GetRandomTimer(), 1.5f - 0.1f);
    EXPECT_LE(later->GetRandomTimer(), 2.5f);

    // Leaving and coming back at once: LEAVE then ENTER, the random state anew.
    now->Leave();
    // LEAVE replaces the ENTER still pending instead of joining it, and the second Enter replaces
    // LEAVE in the same way.
    EXPECT_EQ(now->GetPendingEvents(), uint64_t{1} << sndZONE_DESC::EVENT_LEAVE);
    EXPECT_EQ(now->GetRandomState(), sndZONE::RANDOM_IDLE);
    now->Enter();
    EXPECT_EQ(now->GetPendingEvents(), uint64_t{1} << sndZONE_DESC::EVENT_ENTER);
    EXPECT_EQ(now->GetRandomState(), sndZONE::RANDOM_COUNTING);
}

TEST_F(SoundZones, TheFirstRandomSoundPlaysOnTheNextUpdate)
{
    Derive("t_drip", gsSOUND_ZONE_CLASS,
           "isPlayRndLoop = 1\nisPlayImmOnEnter = 1\ntimeRnd = 5\n"
           "sounds = { sounds_list = { drip = { events = [\"RANDOM\"] }; bang = { events = [\"ENTER\"] } } }\n");
    sndZONE* zone = Zone("t_drip", "drip");
    ASSERT_NE(zone, nullptr);
    StartLevel();
    zone->Enter();
    // One update serves both lists: ENTER is pending from the call above, and the random timer is
    // already at 0 because of isPlayImmOnEnter.
    zone->sndZONE::Update();
    EXPECT_NE(m_system.Last("drip"), nullptr);
    EXPECT_NE(m_system.Last("bang"), nullptr);
    // After playing, the zone waits again, and the next countdown of 5 does not start in this same
    // update.
    EXPECT_EQ(zone->GetRandomState(), sndZONE::RANDOM_WAITING);
    EXPECT_EQ(zone->GetPendingEvents(), 0u);
}

TEST_F(SoundZones, RandomSoundsPlayAtTheRadiusNeverBelowTheListener)
{
    // Equal radii fix the distance at 5, so only the direction is random and every draw can be
    // checked exactly.
    Derive("t_ring", gsSOUND_ZONE_CLASS, "minRndRadius = 5\nmaxRndRadius = 5\n");
    Derive("t_centre", gsSOUND_ZONE_CLASS, "DOMAIN { height = 2 }\n");
    sndZONE* ring = Zone("t_ring", "ring");
    sndZONE* centre = Zone("t_centre", "centre");
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(centre, nullptr);
    Listen(1.0f, 2.0f, 3.0f);
    // The direction changes from call to call, so many draws are needed to catch one that dips
    // below the listener's height of 2.
    for (int i = 0; i < 200; ++i) {
        sndPLAY_PARAMS params;
        ring->GetSoundPosition(params);
        ASSERT_TRUE(params.flags & sndPLAY_PARAMS::POSITION);
        const float dx = params.position[0] - 1.0f, dy = params.position[1] - 2.0f, dz = params.position[2] - 3.0f;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 5.0f, 1e-3f);
        EXPECT_GE(dy, -1e-4f);
    }
    sndPLAY_PARAMS params;
    // With no radii given the sound goes to the middle of the square, x = 2 and z = 2, and not to
    // the listener at (1, 2, 3).
    centre->GetSoundPosition(params);
    EXPECT_NEAR(params.position[0], 2.0f, 1e-4f);
    EXPECT_NEAR(params.position[2], 2.0f, 1e-4f);
}

TEST_F(SoundZones, KeysOfAWrongKindKeepTheirDefaults)
{
    // A number for the preset, a string for closedDirect and a list for timeRnd are all of the
    // wrong kind. The good openedReverb in the same block must still be read, so one bad key does
    // not spoil its neighbours.
    Derive("t_bad", gsSOUND_ZONE_CLASS,
           "EAX { preset = 7 }\nOCCLUSION { isEnable = 1; closedDirect = \"much\"; openedReverb = 0.3 }\n"
           "timeRnd = [1]\nisPlayOnce = 1\n");
    sndZONE* zone = Zone("t_bad", "bad");
    ASSERT_NE(zone, nullptr);
    const sndZONE_DESC* desc = zone->GetZoneDesc();
    ASSERT_NE(desc, nullptr);
    EXPECT_TRUE(desc->GetPresetName().IsEmpty());
    EXPECT_FLOAT_EQ(desc->GetClosedDirect(), 0.8f);
    EXPECT_FLOAT_EQ(desc->GetOpenedReverb(), 0.3f);
    EXPECT_FLOAT_EQ(desc->GetTimeRnd(), 0.0f);
    EXPECT_EQ(desc->GetZoneFlags() & sndZONE_DESC::PLAY_ONCE, 0u);   // no "IsPlayOnce" beside it
}

TEST_F(SoundZones, TheCamerasAreTheObservers)
{
    Derive("t_cave", gsSOUND_ZONE_CLASS, kCave);
    sndZONE* zone = Zone("t_cave", "cave");
    ASSERT_NE(zone, nullptr);
    const int index = gsAddCamera();
    gsGetCamera(index)->SetPosition(2.0f, 1.0f, 2.0f);
    EXPECT_EQ(m_zones->GetCandidateCount(), 1);
    // Starts up at a non-zero value, so the zero length checked below proves that the call wrote
    // it.
    m3dV point, up = {1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(m_zones->ObserverPosition(0, point, up, zone));
    EXPECT_FLOAT_EQ(point.x, 2.0f);
    EXPECT_FLOAT_EQ(up.LengthSq(), 0.0f);
    StartLevel();
    // Runs only the base class step, which is the one that tests the observers against the volume.
    // The camera at (2, 1, 2) is what puts someone inside.
    zone->gsDOMAIN::Update();
    EXPECT_TRUE(zone->IsInside());
}

namespace {

// The frames rendered by the test below.
uint64_t gRendered = 0;

// The zones over the kit on its loopback device: a sound folder with one
// short 3D hit.
class SoundZonesHeard : public dom_test::DomTest {
protected:
    void SetUp() override
    {
        DomTest::SetUp();
        // The process id keeps test processes running side by side out of each other's folder.
        m_folder = std::filesystem::temp_directory_path() / ("tvx_zones_" + std::to_string(getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        Write("sound_config.ps", "platforms = [\"pc\"]\nlocalizations = { english = [\"en\", \"default\"] }\n"
                                 "projects = [\"zone\"]\nPC = { autoloadBanks = [\"zone\"] }\n"
                                 "sound_categories = { effects = [\"sfx\"] }\n");
        // The names tie the files together: the config loads project and bank "zone", and the
        // event crate_hit plays the sample "hit" from that bank. Renaming one of them means
        // renaming the rest.
        Write("zone.sprj", "sprj 1\ncategory sfx\nbank zone\ngroup hits\n"
                           "event hits crate_hit bank=zone sample=hit category=sfx mode=3d min=1 max=40\n");
        // 4800 frames are 0.1 s at 48000 frames a second, the length TailAt waits out.
        const std::vector<uint8_t> bank = sndtest::Bank({{"hit", 4800}});
        Write("zone.sbnk", std::string(bank.begin(), bank.end()));
        // The sound path is a global, so the old value is kept for TearDown. The new one must be
        // in place before Init.
        m_previousPath = sndSoundPathText;
        sndSoundPathText = dsSTRING(m_folder.string().c_str());
        m_system = std::make_unique<snd::SYSTEM_KIT>(snd::SYSTEM_KIT::OUTPUT::LOOPBACK);
        // The clock is the rendered time: a repeat of the hit is seconds later.
        gRendered = 0;
        // 48 frames make one millisecond. One TailAt renders 5280 + 14400 + 48000 = 67680 frames,
        // which moves the clock on by 1410 ms. The lambda captures nothing, so the count lives
        // outside the fixture.
        m_system->SetClock([]() { return uint64_t(100000 + gRendered / 48); });
        ASSERT_TRUE(m_system->Init(snd::INIT_SETTINGS{0, 2}));
        snd::SetSystem(m_system.get());
        m_zones = gsCreateDomainSystem(dsSTRING(gsSOUND_ZONE_CLASS), dsSTRING("domain"), dsSTRING("sound"));
        ASSERT_NE(m_zones, nullptr);
        ASSERT_TRUE(m_zones->Start());
    }
    void TearDown() override
    {
        // The base teardown runs while the sound system is still installed. The system is then
        // unregistered before it is destroyed, so the global pointer never dangles, and the folder
        // goes last.
        DomTest::TearDown();
        snd::SetSystem(nullptr);
        m_system.reset();
        sndSoundPathText = m_previousPath;
        std::filesystem::remove_all(m_folder);
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
    }
    // Renders interleaved stereo, two floats a frame, and moves the clock and the system on by the
    // same time. For 14400 frames that is 28800 floats and 0.3 s.
    float Rms(int frames)
    {
        std::vector<float> out(size_t(2 * frames));
        EXPECT_EQ(m_system->GetKitSystem()->Render(out.data(), frames), pltAUDIO_OK);
        gRendered += uint64_t(frames);
        m_system->Update(float(frames) / 48000.0f);
        double sum = 0.0;
        for (float v : out)
            sum += double(v) * double(v);
        return float(std::sqrt(sum / double(out.size())));
    }
    // The RMS of the 0.3 s after a hit beside the listener at `at` has
    // played its 0.1 s, the zones updated first.
    float TailAt(const m3dV& at)
    {
        snd::LISTENER listener;
        listener.position[0] = at.x;
        listener.position[1] = at.y;
        listener.position[2] = at.z;
        m_system->SetListener(listener);
        // Order matters: the zones choose the preset from the listener set just above, and the
        // system is updated before the hit plays, so the hit meets the right reverb.
        m_zones->Update();
        m_system->Update(0.0f);
        snd::PLAY_PARAMS params;
        params.position[0] = at.x + 1.0f;
        params.position[1] = at.y;
        params.position[2] = at.z;
        params.blocking = 1;
        snd::BUFFER* hit = m_system->GetBuffer(dsSTRID("crate_hit"), &params);
        EXPECT_NE(hit, nullptr);
        // EXPECT_NE does not end the function, so a missing sound has to leave here before it is
        // used.
        if (!hit)
            return -1.0f;
        hit->Play();
        // Skips the 4800 frames of the hit and 480 more, 10 ms, so that no direct sound leaks into
        // the measured tail.
        Rms(4800 + 480);
        const float tail = Rms(14400);
        hit->Stop(true);
        m_system->DropBuffer(hit);
        Rms(48000);   // the reverb dies away
        return tail;
    }

    std::filesystem::path m_folder;
    dsSTRING m_previousPath;
    std::unique_ptr<snd::SYSTEM_KIT> m_system;
    gsSOUND_DOMAIN_SYS* m_zones = nullptr;
};

}   // namespace

TEST_F(SoundZonesHeard, AHitInsideTheCaveZoneLeavesATailOutsideItNone)
{
    Derive("t_cave", gsSOUND_ZONE_CLASS, kCave);
    m_nodes.push_back(dom_test::SquareNode("cave"));
    m_zones->AddDomain("t_cave", m_nodes.back().get());
    auto* zone = dynamic_cast<sndZONE*>(m_zones->FindDomain("cave"));
    ASSERT_NE(zone, nullptr);
    zone->BuildVolume();
    // The outside hit is measured first, before the cave preset has been set, so no cave reverb
    // can linger in it.
    const float outside = TailAt(m3dV{20.0f, 1.0f, 20.0f});
    EXPECT_EQ(m_system->GetPreset(), dsSTRING("Off"));
    const float inside = TailAt(m3dV{2.0f, 1.0f, 2.0f});
    EXPECT_EQ(m_system->GetPreset(), dsSTRING("Cave"));
    EXPECT_LT(outside, 1e-4f);
    // The added 1e-3 keeps the check meaningful when the outside tail is pure silence and ten
    // times it is still 0.
    EXPECT_GT(inside, 10.0f * outside + 1e-3f) << inside << " " << outside;
}
