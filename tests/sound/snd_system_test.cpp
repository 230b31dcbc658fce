// The kit-backed sound system on the kit's loopback device: start-up and its
// failures, the thread rule, the iterators, the projects and the info
// table, registered data and banks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/sound/snd_startup.h"
#include "tests/sound/snd_test_support.h"

namespace {

using namespace std::string_literals;
using sndtest::SOUND_FOLDER;

// Joins before it returns, so the calling thread can read what f wrote through its captured
// references without a lock, and the two threads never run side by side.
template <class F>
void OnAnotherThread(F f)
{
    std::thread(f).join();
}

class SoundSystem : public SOUND_FOLDER {};

TEST_F(SoundSystem, InitLoadsTheProjectsAndNamesTheSpeakerMode)
{
    snd::SYSTEM_KIT& system = Started();
    EXPECT_TRUE(system.TestFlags(snd::SYSTEM_INITIALISED));
    EXPECT_NE(system.GetKitSystem(), nullptr);
    EXPECT_EQ(system.GetProjectCount(), 2);
    // LogLinesWith counts the matching lines, so a mode logged twice would fail as well as one not
    // logged.
    EXPECT_EQ(sndtest::LogLinesWith("Speaker mode = STEREO"), 1);
    snd::SOUND_INFO info;
    dsVECTOR<dsSTRING> banks;
    ASSERT_TRUE(system.GetInfo(dsSTRID("crate_hit"), &info, &banks));
    EXPECT_TRUE(info.is3D);
    EXPECT_EQ(info.length, 100);
    EXPECT_FLOAT_EQ(info.volume, 0.8f);
    ASSERT_EQ(banks.Count(), 1);
    EXPECT_STREQ(banks[0].CStr(), "demo");
    // The bank list is optional and may be null. A looping sound has no end, so its length is -1
    // instead of a time in milliseconds.
    ASSERT_TRUE(system.GetInfo(dsSTRID("demo_loop"), &info, nullptr));
    EXPECT_FALSE(info.is3D);
    EXPECT_EQ(info.length, -1);
    EXPECT_FALSE(system.GetInfo(dsSTRID("no_such_sound"), &info, nullptr));
    // The autoload bank knows its events; the other does not.
    EXPECT_TRUE(system.GetWavebank("demo", true)->autoload);
    // The two are crate_hit and demo_loop. The third event, pad, plays from the bank extra.
    EXPECT_EQ(system.GetWavebank("demo", true)->eventIds.Count(), 2);
    EXPECT_FALSE(system.GetWavebank("extra", true)->autoload);
}

TEST_F(SoundSystem, HrtfQualityChoosesTheInitFlag)
{
    const struct {
        // Qualities 0 to 2 give 0x200 shifted left by the quality; a value outside that range
        // gives no flag instead of the nearest one.
        int32_t quality;
        uint32_t flags;
    } cases[] = {{0, 0x200}, {1, 0x400}, {2, 0x800}, {5, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        snd::SYSTEM_KIT& system = Make();
        // The first field has all its bits set here, and the flags checked below still hold the
        // quality's bit alone.
        ASSERT_TRUE(system.Init(snd::INIT_SETTINGS{0xFFFFFFFF, c.quality}));
        EXPECT_EQ(system.GetInitFlags(), c.flags);
    }
}

TEST_F(SoundSystem, AMissingOrBrokenConfigurationFailsInitAndLeavesNeutralAnswers)
{
    // None, unreadable, refused, and one with a NUL byte.
    const std::string configs[] = {"", "platforms = [\"pc\"\n", "platforms = [\"wii\"]\n",
                                   "platforms = [\"pc\"]\n\0localizations = { english = \"en\" }\n"s};
    for (const std::string& config : configs) {
        SCOPED_TRACE(config.empty() ? "(none)" : config);
        // Removed first in each round, so that the empty entry really runs with no file instead of
        // with one from an earlier round.
        std::filesystem::remove(m_folder / "sound_config.ps");
        if (!config.empty())
            Write("sound_config.ps", config);
        snd::SYSTEM_KIT& system = Make();
        EXPECT_FALSE(system.Init(snd::INIT_SETTINGS{0, 2}));
        EXPECT_FALSE(system.TestFlags(snd::SYSTEM_INITIALISED));
        EXPECT_EQ(system.GetKitSystem(), nullptr);
        // After a failed start the calls a game makes each frame, Update and Mute, still answer
        // true, while those that look for a sound, a bank or its data answer null or false. Term
        // can be called even though Init did not succeed.
        EXPECT_TRUE(system.Update(0.016f));
        EXPECT_TRUE(system.Mute(true));
        EXPECT_EQ(system.GetBuffer(dsSTRID("crate_hit"), nullptr), nullptr);
        EXPECT_FALSE(system.RegisterWavebank("demo", nullptr, 0));
        EXPECT_FALSE(system.UnregisterWavebank("demo"));
        EXPECT_FALSE(system.LoadWavebankEvents("demo", true));
        snd::SOUND_INFO info;
        EXPECT_FALSE(system.GetInfo(dsSTRID("crate_hit"), &info, nullptr));
        system.Term();
    }
}

// The reader's error goes to the error output, as the game's other data
// errors do: a configuration cut short is named with its line.
std::vector<std::string> gErrors;
// A plain function with a global list, as the hook has no place for a test's own state. A null
// text is kept as an empty line, so it still counts.
void KeepError(const char* text) { gErrors.emplace_back(text ? text : ""); }

TEST_F(SoundSystem, AConfigurationCutShortIsReportedWithItsLine)
{
    Write("sound_config.ps", "platforms = [\"pc\"]\nlocalizations = { english = [\"en\"\n");
    gErrors.clear();
    const osOUTPUT_HOOK previous = osSetErrorOutputHook(KeepError);
    snd::SYSTEM_KIT& system = Make();
    EXPECT_FALSE(system.Init(snd::INIT_SETTINGS{0, 2}));
    // Put back before the first ASSERT, which leaves the test on failure and would otherwise keep
    // the hook installed for the tests that follow.
    osSetErrorOutputHook(previous);
    ASSERT_EQ(gErrors.size(), 1u);
    int line = 0;
    char message[200] = {};
    // A result of 2 means that both the line and the message were read. The width of 199 leaves
    // room for the terminating NUL in the 200 characters.
    ASSERT_EQ(std::sscanf(gErrors[0].c_str(), "sound_config.ps(%d): %199[^\n]", &line, message), 2) << gErrors[0];
    EXPECT_GE(line, 2) << gErrors[0];
    EXPECT_GT(std::strlen(message), 0u);
}

// Where OpenAL Soft opens no device (its ctest entry names no backend in
// ALSOFT_DRIVERS and sets TVX_NO_SOUND_DEVICE), the system starts on the
// silent output and says why; its sounds play as on a device. The game's
// start says so in one line on stderr.
TEST_F(SoundSystem, WithoutADeviceTheSystemRunsSilentAndSaysWhy)
{
    if (!std::getenv("TVX_NO_SOUND_DEVICE"))
        GTEST_SKIP() << "run by the ctest entry tests_sound.no_device";
    // Built by hand because this test asks for a real device, not for the loopback output that the
    // other tests run on.
    m_system = std::make_unique<snd::SYSTEM_KIT>(snd::SYSTEM_KIT::OUTPUT::DEVICE);
    snd::SYSTEM_KIT& system = *m_system;
    ASSERT_TRUE(system.Init(snd::INIT_SETTINGS{0, 2}));
    EXPECT_EQ(system.GetOutput(), snd::SYSTEM_KIT::OUTPUT::SILENT);
    EXPECT_EQ(system.NoDeviceReason(), "OpenAL Soft opened no device");
    EXPECT_FALSE(system.IsLoopback());
    snd::BUFFER* sound = system.GetBuffer(dsSTRID("demo_loop"), nullptr);
    ASSERT_NE(sound, nullptr);
    sound->Play();
    EXPECT_TRUE(sound->TestFlags(snd::BUFFER_REAL | snd::BUFFER_PLAYING));
    EXPECT_TRUE(system.Update(0.016f));
    sound->Stop(true);
    sound->ReleaseBufferRef();
    system.Term();
    // The test's own system is ended and destroyed before gsInitSound sets up the global one, so
    // the two never exist together.
    m_system.reset();

    // Capturing starts only now, so the text compared below is all that gsInitSound writes to
    // stderr; any further line would fail the test.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(gsInitSound(2, true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sound: no sound device (OpenAL Soft opened no device); the game runs silent\n");
    ASSERT_NE(snd::GetSystem(), nullptr);
    EXPECT_TRUE(snd::GetSystem()->TestFlags(snd::SYSTEM_INITIALISED));
    gsShutdownSound();
    EXPECT_EQ(snd::GetSystem(), nullptr);
}

TEST_F(SoundSystem, UpdateBeforeInitAnswersTrueAndDropOfNullDoesNothing)
{
    snd::SYSTEM_KIT& system = Make();
    EXPECT_TRUE(system.Update(0.016f));
    system.DropBuffer(nullptr);
    Started().DropBuffer(nullptr);
    // Read through m_system, the fixture's current system, and not through the reference taken
    // from Make() before Started() was called.
    EXPECT_EQ(m_system->GetPlayingCount(), 0);
}

TEST_F(SoundSystem, AnotherThreadIsRefusedOnceInitialisedAndCarriedOutBefore)
{
    // Before Init: another thread's registration is carried out.
    snd::SYSTEM_KIT& system = Make();
    bool registered = false;
    // The false answer alone could also mean a refusal. The second registration, of a file that
    // exists, shows that the other thread is really served before Init.
    OnAnotherThread([&] { registered = system.RegisterData("early.sprj", nullptr); });
    EXPECT_FALSE(registered);   // no such file: carried out, and answered so
    Write("notes.txt", "some notes");
    OnAnotherThread([&] { registered = system.RegisterData("notes.txt", nullptr); });
    EXPECT_TRUE(registered);
    ASSERT_TRUE(system.Init(snd::INIT_SETTINGS{0, 2}));
    // Tried by the other thread first and by this one at the end. As a name already registered is
    // refused, the later success also proves that the refused attempt left nothing behind.
    Write("more.txt", "more notes");
    struct RESULTS {
        // Each field starts as the opposite of the refusal expected, true or a non-null pointer,
        // so a call that never ran cannot pass. The made-up pointers are only compared, never
        // followed.
        bool update = true, mute = true, data = true, bank = true, info = true;
        snd::BUFFER* buffer = reinterpret_cast<snd::BUFFER*>(1);
        snd::ITERATOR_IMPL* iter = reinterpret_cast<snd::ITERATOR_IMPL*>(1);
    } r;
    OnAnotherThread([&] {
        r.update = system.Update(0.016f);
        r.mute = system.Mute(true);
        r.data = system.RegisterData("more.txt", nullptr);
        r.bank = system.RegisterWavebank("extra", nullptr, 0);
        snd::SOUND_INFO info;
        r.info = system.GetInfo(dsSTRID("crate_hit"), &info, nullptr);
        r.buffer = system.GetBuffer(dsSTRID("crate_hit"), nullptr);
        r.iter = system.GetInfoIter();
    });
    EXPECT_FALSE(r.update);
    EXPECT_FALSE(r.mute);
    EXPECT_FALSE(r.data);
    EXPECT_FALSE(r.bank);
    EXPECT_FALSE(r.info);
    EXPECT_EQ(r.buffer, nullptr);
    EXPECT_EQ(r.iter, nullptr);
    // Nothing changed, and the log names the operations.
    EXPECT_FALSE(system.TestFlags(snd::SYSTEM_MUTED));
    dsVECTOR<dsSTRING> names;
    system.CollectDataNames(&names);
    // Of the three names tried so far, early.sprj had no file and more.txt was refused, so
    // notes.txt alone is held.
    ASSERT_EQ(names.Count(), 1);
    EXPECT_STREQ(names[0].CStr(), "notes.txt");
    EXPECT_EQ(system.GetPlayingCount(), 0);
    EXPECT_EQ(sndtest::LogLinesWith("snd::SYSTEM_KIT::Update called from wrong thread, expecting 0x"), 1);
    EXPECT_EQ(sndtest::LogLinesWith("snd::SYSTEM_KIT::GetBuffer called from wrong thread"), 1);
    // The sound thread is still served.
    EXPECT_TRUE(system.RegisterData("more.txt", nullptr));
}

TEST_F(SoundSystem, IteratorsWalkTheirTablesAndStayAtTheEnd)
{
    // Without a projects key nothing is loaded, which gives a running system with an empty info
    // table.
    Write("sound_config.ps", "platforms = [\"pc\"]\nlocalizations = { english = \"en\" }\n");
    snd::SYSTEM_KIT& empty = Make();
    ASSERT_TRUE(empty.Init(snd::INIT_SETTINGS{0, 2}));
    snd::ITERATOR_IMPL* it = empty.GetInfoIter();
    // An empty info table still gives an iterator, one that stands at its end, and Next there
    // answers true without moving. The playing iterator and a search for an unknown id answer null
    // instead, so callers have to check for that. Each iterator belongs to the caller, who deletes
    // it.
    ASSERT_NE(it, nullptr);
    EXPECT_TRUE(it->IsEnd());
    EXPECT_TRUE(it->Next());
    EXPECT_TRUE(it->IsEnd());
    EXPECT_FALSE(it->GetId().IsValid());
    snd::SOUND_INFO info;
    EXPECT_FALSE(it->GetInfo(&info, nullptr));
    delete it;
    EXPECT_EQ(empty.GetPlayingIter(), nullptr);
    EXPECT_EQ(empty.FindInfoIter(dsSTRID("crate_hit")), nullptr);

    Write("sound_config.ps", sndtest::kConfig);
    snd::SYSTEM_KIT& system = Make();
    ASSERT_TRUE(system.Init(snd::INIT_SETTINGS{0, 2}));
    std::vector<std::string> ids;
    it = system.GetInfoIter();
    for (; !it->IsEnd(); it->Next()) {
        ASSERT_TRUE(it->GetInfo(&info, nullptr));
        EXPECT_EQ(info.id, it->GetId());
        // An entry of the info table describes an event and not a sound in play, so there is no
        // buffer to hand out.
        EXPECT_EQ(it->Get(), nullptr);
        ids.push_back(it->GetId().GetStr());
    }
    delete it;
    // Sorted so that the comparison does not depend on the order in which the table is walked.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"crate_hit", "demo_loop", "pad"}));
    it = system.FindInfoIter(dsSTRID("demo_loop"));
    ASSERT_NE(it, nullptr);
    // The copy keeps the position but is an object of its own, so both have to be deleted.
    snd::ITERATOR_IMPL* copy = it->Clone();
    EXPECT_EQ(copy->GetId(), dsSTRID("demo_loop"));
    delete copy;
    delete it;

    // Neither sound is played: being handed out by GetBuffer is enough to be listed, in the order
    // of the requests.
    snd::BUFFER* a = system.GetBuffer(dsSTRID("crate_hit"), nullptr);
    snd::BUFFER* b = system.GetBuffer(dsSTRID("demo_loop"), nullptr);
    ASSERT_TRUE(a && b);
    it = system.GetPlayingIter();
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->Get(), a);
    EXPECT_EQ(it->GetId(), dsSTRID("crate_hit"));
    // The reverse of the info iterator: this one gives the buffer and its id but answers false for
    // the info.
    EXPECT_FALSE(it->GetInfo(&info, nullptr));
    it->Next();
    EXPECT_EQ(it->Get(), b);
    it->Next();
    EXPECT_TRUE(it->IsEnd());
    EXPECT_TRUE(it->Next());
    EXPECT_TRUE(it->IsEnd());
    delete it;
    system.DropBuffer(a);
    system.DropBuffer(b);
    EXPECT_EQ(system.GetPlayingCount(), 0);
}

TEST_F(SoundSystem, ASoundPlaysThroughTheKitAndEnds)
{
    snd::SYSTEM_KIT& system = Started();
    snd::PLAY_PARAMS params;
    params.position[0] = 3.0f;
    snd::BUFFER* sound = system.GetBuffer(dsSTRID("crate_hit"), &params);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->TestFlags(snd::BUFFER_REAL | snd::BUFFER_3D));
    EXPECT_EQ(sound->GetCategory(), dsSTRID("sfx"));
    sound->Play();
    EXPECT_TRUE(sound->TestFlags(snd::BUFFER_PLAYING));
    EXPECT_EQ(sound->GetTime(), 100);
    EXPECT_FLOAT_EQ(sound->GetMinDistance(), 1.0f);
    EXPECT_EQ(sound->GetCurTime(), 0);
    // 2,400 frames at 48 kHz: 50 ms in, within the ms the position rounds to.
    std::vector<float> out(2 * 9600);
    // The loopback device moves on only as frames are rendered, so the position is exact to the
    // rounding and does not depend on how fast the test runs.
    ASSERT_EQ(system.GetKitSystem()->Render(out.data(), 2400), pltAUDIO_OK);
    EXPECT_NEAR(sound->GetCurTime(), 50, 1);
    // Goes on behind the first 2,400 stereo frames, hence the offset of 2 * 2,400 floats. Together
    // 9,600 frames make 200 ms, twice the sound's 100 ms, so it has ended by then.
    ASSERT_EQ(system.GetKitSystem()->Render(out.data() + 2 * 2400, 7200), pltAUDIO_OK);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    // The end is checked after an update, which is where the system takes note of what the kit has
    // rendered.
    EXPECT_TRUE(system.Update(0.2f));
    EXPECT_TRUE(sound->TestFlags(snd::BUFFER_FINISHED));
    EXPECT_FALSE(sound->TestFlags(snd::BUFFER_PLAYING));
    EXPECT_EQ(sound->GetCurTime(), 1);   // finished: no position
    // The owner lets go: the next check drops it.
    sound->ReleaseBufferRef();
    // Releasing the last reference does not take the sound off the list by itself. The clock moves
    // on and an update follows before the count is expected to be 0.
    sndtest::gNow += 500;
    EXPECT_TRUE(system.Update(0.5f));
    EXPECT_EQ(system.GetPlayingCount(), 0);
    EXPECT_EQ(system.GetBuffer(dsSTRID("nothing"), &params), nullptr);
}

TEST_F(SoundSystem, TheMasterCategoryIsMutedAndTheCinematicFlagKept)
{
    snd::SYSTEM_KIT& system = Started();
    EXPECT_TRUE(system.Mute(true));
    EXPECT_TRUE(system.TestFlags(snd::SYSTEM_MUTED));
    pltAUDIO_EVENT_CATEGORY* master = nullptr;
    ASSERT_EQ(system.GetEventSystem()->GetCategory("master", &master), pltAUDIO_OK);
    // Starts as false so that the first check passes only if GetMute writes true; the second check
    // likewise needs that true to be overwritten.
    bool muted = false;
    master->GetMute(&muted);
    EXPECT_TRUE(muted);
    EXPECT_TRUE(system.Mute(false));
    master->GetMute(&muted);
    EXPECT_FALSE(muted);
    system.SetFlags(snd::SYSTEM_REFUSE_QUIET, true);
    EXPECT_TRUE(system.TestFlags(snd::SYSTEM_REFUSE_QUIET));
}

// ---- projects, data files and banks

TEST_F(SoundSystem, AProjectThatFailsIsSkippedWithOneLineAndItsSoundsUnknown)
{
    // The second text holds a NUL inside the file, kept by the s suffix. The third lacks the
    // header line with which the other two begin.
    const std::string broken[] = {"sprj 1\nbank x\nevent nowhere e bank=x sample=s\n",   // unknown group
                                  "sprj 1\ngroup g\n\0event g e bank=x sample=s\n"s, "not a project\n"};
    for (const std::string& bytes : broken) {
        SCOPED_TRACE(bytes);
        Write("more.sprj", bytes);
        {
            // Emptied in each round so that the count below covers this start alone. The inner
            // scope gives the lock back before Started() runs.
            std::lock_guard<std::mutex> guard(sndtest::gLogLock);
            sndtest::gLog.clear();
        }
        snd::SYSTEM_KIT& system = Started();
        EXPECT_EQ(system.GetProjectCount(), 1);
        EXPECT_EQ(sndtest::LogLinesWith("more.sprj"), 1);
        snd::SOUND_INFO info;
        EXPECT_FALSE(system.GetInfo(dsSTRID("pad"), &info, nullptr));
        // The other project has to load all the same: one bad file costs its own sounds and not
        // the whole start.
        EXPECT_TRUE(system.GetInfo(dsSTRID("crate_hit"), &info, nullptr));
    }
    // A project that is not there at all: skipped the same way.
    std::filesystem::remove(m_folder / "more.sprj");
    snd::SYSTEM_KIT& system = Started();
    EXPECT_EQ(system.GetProjectCount(), 1);
}

TEST_F(SoundSystem, ProjectFilesLeaveMemoryOnceLoadedAndBanksStay)
{
    snd::SYSTEM_KIT& system = Make();
    ASSERT_TRUE(system.RegisterData("demo.sprj", nullptr));
    ASSERT_TRUE(system.RegisterData("demo.sbnk", nullptr));
    EXPECT_FALSE(system.RegisterData("demo.sprj", nullptr));   // the first stays
    ASSERT_TRUE(system.Init(snd::INIT_SETTINGS{0, 2}));
    dsVECTOR<dsSTRING> names;
    system.CollectDataNames(&names);
    // Both files were registered by hand, but only the bank is left: the kit has taken in the
    // project by now, while sounds still play from the bank's data.
    ASSERT_EQ(names.Count(), 1);
    EXPECT_STREQ(names[0].CStr(), "demo.sbnk");
    // Read from the disk once, by the registration; the kit read them from
    // memory.
    EXPECT_EQ(sndtest::gCounts.Opens("demo.sprj"), 1);
    EXPECT_EQ(sndtest::gCounts.Opens("demo.sbnk"), 1);
    // One project came from the registered data and the other from the disk, and both count alike.
    EXPECT_EQ(system.GetProjectCount(), 2);
}

TEST_F(SoundSystem, OnePackedDataFileIsHeld)
{
    Write("game.psbin", "packed data");
    Write("other.psbin", "other data");
    snd::SYSTEM_KIT& system = Started();
    EXPECT_TRUE(system.RegisterData("game.psbin", nullptr));
    // The two texts differ in length, 11 bytes against 10, so a size of 11 after the second
    // attempt shows that the first file was kept.
    EXPECT_EQ(system.GetPackedData().GetSize(), 11);
    EXPECT_FALSE(system.RegisterData("other.psbin", nullptr));
    EXPECT_EQ(system.GetPackedData().GetSize(), 11);
    // One character more than is read, all zero, so the text ends properly after its 11 bytes.
    char text[12] = {};
    EXPECT_EQ(system.GetPackedData().ReadRaw(text, 11), 11);
    EXPECT_STREQ(text, "packed data");
    EXPECT_TRUE(system.TestFlags(snd::SYSTEM_DATA_REGISTERED));
}

TEST_F(SoundSystem, ABankRegisteredTwiceIsLoadedOnce)
{
    snd::SYSTEM_KIT& system = Started();
    // The start may have opened the file already, so the checks below count from here and not from
    // zero.
    const int before = sndtest::gCounts.Opens("extra.sbnk");
    EXPECT_TRUE(system.RegisterWavebank("extra", nullptr, 1));
    // Unlike RegisterData, which refuses a name it already holds, a second registration of a bank
    // answers true and reads nothing.
    EXPECT_TRUE(system.RegisterWavebank("extra", nullptr, 0));
    EXPECT_EQ(sndtest::gCounts.Opens("extra.sbnk"), before + 1);
    EXPECT_TRUE(system.GetWavebank("extra", true)->inMemory);
    EXPECT_FALSE(system.GetWavebank("extra", true)->resident);
    // Played from memory: the disk is not read again.
    snd::BUFFER* pad = system.GetBuffer(dsSTRID("pad"), nullptr);
    ASSERT_NE(pad, nullptr);
    pad->Play();
    EXPECT_TRUE(pad->TestFlags(snd::BUFFER_PLAYING));
    EXPECT_EQ(sndtest::gCounts.Opens("extra.sbnk"), before + 1);
    // The sound is dropped before its bank is unregistered, so the success below is that of a bank
    // no sound of this test still uses.
    system.DropBuffer(pad);
    EXPECT_FALSE(system.RegisterWavebank("missing", nullptr, 0));
    EXPECT_EQ(system.GetWavebank("missing", true), nullptr);
    EXPECT_TRUE(system.UnregisterWavebank("extra"));
    EXPECT_FALSE(system.UnregisterWavebank("extra"));
}

TEST_F(SoundSystem, AHostileBankIsRefusedAndWhatCameBeforeStays)
{
    snd::SYSTEM_KIT& system = Started();
    ASSERT_TRUE(system.RegisterWavebank("extra", nullptr, 0));
    std::vector<uint8_t> good = sndtest::Bank({{"pad", 2400}});
    std::vector<uint8_t> hugeCount = good;
    // Fills the four count bytes, for 0xFFFFFFFF entries. Multiplied by an entry's size, such a
    // count no longer fits 32 bits, so a size check done in that width could be passed by a
    // wrapped result.
    hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = 0xFF;
    // As long as the good bank, so it has to be refused for its content and not for its length.
    std::vector<uint8_t> nuls(good.size(), 0);
    std::vector<uint8_t> pastEnd = good;
    pastEnd[16 + 44] = 0xF0;   // the entry's size reaches past the end
    pastEnd[16 + 45] = 0xFF;
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
        {"empty", {}},
        {"huge count", hugeCount},
        {"NUL bytes", nuls},
        {"past the end", pastEnd},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        Write("bad.sbnk", bytes);
        EXPECT_FALSE(system.RegisterWavebank("bad", nullptr, 0));
        // Looked up after each refusal: bad.sbnk must not stay registered, or it would hold memory
        // and block a later attempt under the same name.
        dsVECTOR<dsSTRING> names;
        system.CollectDataNames(&names);
        ASSERT_EQ(names.Count(), 1);
        EXPECT_STREQ(names[0].CStr(), "extra.sbnk");
    }
    // Shows that the bank loaded earlier still plays after all the refusals, and is not merely
    // still listed.
    snd::BUFFER* pad = system.GetBuffer(dsSTRID("pad"), nullptr);
    ASSERT_NE(pad, nullptr);
    pad->Play();
    EXPECT_TRUE(pad->TestFlags(snd::BUFFER_PLAYING));
    system.DropBuffer(pad);
}

TEST_F(SoundSystem, TermLeavesAnUninitialisedSystemThatStartsAgain)
{
    snd::SYSTEM_KIT& system = Started();
    snd::BUFFER* held = system.GetBuffer(dsSTRID("demo_loop"), nullptr);
    ASSERT_NE(held, nullptr);
    held->Play();
    // Called while a sound is playing and still held. The sound becomes finished but stays valid
    // for its owner, who may look at it and drop it after Term.
    system.Term();
    EXPECT_FALSE(system.TestFlags(snd::SYSTEM_INITIALISED));
    EXPECT_TRUE(held->TestFlags(snd::BUFFER_FINISHED));
    EXPECT_EQ(system.GetPlayingCount(), 1);   // its owner still holds it
    system.DropBuffer(held);
    EXPECT_EQ(system.GetPlayingCount(), 0);
    // The same object is started a second time, so Term has to leave nothing behind that would
    // make Init fail or the projects go missing.
    ASSERT_TRUE(system.Init(snd::INIT_SETTINGS{0, 2}));
    snd::SOUND_INFO info;
    EXPECT_TRUE(system.GetInfo(dsSTRID("crate_hit"), &info, nullptr));
}

}   // namespace
