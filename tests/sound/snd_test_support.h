// The sound system's tests: a sound folder on disk with its configuration,
// projects and banks, a disk layer that counts what the system reads, a
// clock the tests step, and the log lines the system writes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/filelist/fnm_sound_paths.h"
#include "engine/os/os_file.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_system_kit.h"
#include "platform/audio/plt_audio.h"

namespace sndtest {

// A bank of 16-bit WAV sine tones, one a sample.
inline std::vector<uint8_t> Bank(const std::vector<std::pair<std::string, unsigned>>& samples)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& [name, frames] : samples) {
        std::vector<float> pcm(frames);
        for (unsigned i = 0; i < frames; ++i)
            pcm[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * float(i) / 48000.0f);
        std::vector<uint8_t> encoded;
        EXPECT_TRUE(pltAudioEncode(pcm.data(), frames, 1, 48000, pltAUDIO_CODEC_WAV, &encoded));
        files.emplace_back(name, std::move(encoded));
    }
    std::vector<uint8_t> bank;
    std::string error;
    EXPECT_TRUE(pltAudioPackBank(files, &bank, &error)) << error;
    return bank;
}

// The disk under the system: the file layer, with opens and reads counted
// per file name (the last path component, lower case).
struct COUNTS {
    std::mutex lock;
    std::vector<std::pair<std::string, int>> opens;
    std::atomic<int> reads{0};
    void Open(const std::string& name)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& [n, count] : opens)
            if (n == name) {
                ++count;
                return;
            }
        opens.emplace_back(name, 1);
    }
    int Opens(const std::string& name)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& [n, count] : opens)
            if (n == name)
                return count;
        return 0;
    }
};
inline COUNTS gCounts;

inline snd::KIT_DISK CountingDisk()
{
    snd::KIT_DISK disk = snd::KitDiskOfTheFileLayer();
    disk.open = [](const char* path) {
        gCounts.Open(snd::KIT_FILES::Key(path));
        return osOpenFile(path, osFILE_READ);
    };
    disk.read = [](osFILE_HANDLE file, void* buffer, int32_t bytes) {
        ++gCounts.reads;
        return osReadFile(file, buffer, bytes);
    };
    return disk;
}

// The clock of the residency (ms).
inline std::atomic<uint64_t> gNow{100000};
inline uint64_t TestClock() { return gNow; }

// The log lines written meanwhile.
inline std::mutex gLogLock;
inline std::vector<std::string> gLog;
inline void KeepLog(const char* text)
{
    std::lock_guard<std::mutex> guard(gLogLock);
    gLog.emplace_back(text ? text : "");
}
inline int LogLinesWith(const std::string& part)
{
    std::lock_guard<std::mutex> guard(gLogLock);
    int n = 0;
    for (const std::string& line : gLog)
        n += line.find(part) != std::string::npos;
    return n;
}

// The configuration of the tests' sound folder: projects "demo" and "more",
// the bank "demo" autoloaded, the volume control "effects" over "sfx".
constexpr const char* kConfig = "platforms = [\"pc\"]\n"
                                "localizations = { english = [\"en\", \"default\"] }\n"
                                "projects = [\"demo\", \"more\"]\n"
                                "PC = { autoloadBanks = [\"demo\"] }\n"
                                "sound_categories = { effects = [\"sfx\"] }\n";

// "demo": crate_hit (3D, 4,800 frames: 100 ms) and demo_loop (2D loop),
// both in bank "demo"; "more": pad in the bank "extra", not autoloaded.
constexpr const char* kDemoProject = "sprj 1\n"
                                     "category sfx\n"
                                     "bank demo\n"
                                     "group hits\n"
                                     "group loops\n"
                                     "event hits crate_hit bank=demo sample=hit category=sfx mode=3d volume=0.8\n"
                                     "event loops demo_loop bank=demo sample=loop category=sfx loop=1\n";
constexpr const char* kMoreProject = "sprj 1\n"
                                     "category sfx\n"
                                     "bank extra\n"
                                     "group pads\n"
                                     "event pads pad bank=extra sample=pad category=sfx\n";

// A sound folder in the temporary folder with the configuration, the two
// projects and their banks; the sound folder text points at it while the
// fixture lives, the file layer counts, the clock is the test's and the log
// is kept.
class SOUND_FOLDER : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder =
            std::filesystem::temp_directory_path() / ("tvx_sound_" + std::to_string(getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        Write("sound_config.ps", kConfig);
        Write("demo.sprj", kDemoProject);
        Write("more.sprj", kMoreProject);
        Write("demo.sbnk", Bank({{"hit", 4800}, {"loop", 2400}}));
        Write("extra.sbnk", Bank({{"pad", 2400}}));
        m_previousPath = sndSoundPathText;
        sndSoundPathText = dsSTRING(m_folder.string().c_str());
        psLoaderCreate();
        gNow = 100000;
        gCounts.opens.clear();
        gCounts.reads = 0;
        {
            std::lock_guard<std::mutex> guard(gLogLock);
            gLog.clear();
        }
        m_previousHook = osSetLogOutputHook(KeepLog);
    }
    void TearDown() override
    {
        m_system.reset();
        osSetLogOutputHook(m_previousHook);
        psLoaderDestroy();
        sndSoundPathText = m_previousPath;
        std::filesystem::remove_all(m_folder);
    }
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(m_folder / name, std::ios::binary) << text;
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(m_folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A system on the loopback device over the counting disk.
    snd::SYSTEM_KIT& Make()
    {
        m_system = std::make_unique<snd::SYSTEM_KIT>(snd::SYSTEM_KIT::OUTPUT::LOOPBACK);
        m_system->Files().SetDisk(CountingDisk());
        m_system->SetClock(TestClock);
        return *m_system;
    }
    snd::SYSTEM_KIT& Started()
    {
        snd::SYSTEM_KIT& system = Make();
        EXPECT_TRUE(system.Init(snd::INIT_SETTINGS{0, 2}));
        return system;
    }

    std::filesystem::path m_folder;
    std::unique_ptr<snd::SYSTEM_KIT> m_system;
    dsSTRING m_previousPath;
    osOUTPUT_HOOK m_previousHook = nullptr;
};

}   // namespace sndtest
