#include "os/os_crash.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "os/os_fatal.h"
#include "os/os_thread.h"

namespace {

// Each test runs in a fresh temporary working directory, where the crash
// path writes its dump. The death tests' children run the test again from
// the start in the original directory, so the parent hands its directory
// down through the environment.
class CrashTest : public testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        if (const char* inherited = getenv("TVX_CRASH_TEST_DIR")) {
            dir = inherited;
            isChild = true;
        } else {
            char pattern[] = "/tmp/tvx_crash_XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            dir = pattern;
            setenv("TVX_CRASH_TEST_DIR", dir.c_str(), 1);
        }
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(oldDir.c_str()), 0);
        if (isChild)
            return;
        unsetenv("TVX_CRASH_TEST_DIR");
        unlink((dir + "/minidump.dmp").c_str());
        rmdir(dir.c_str());
    }
    bool isChild = false;
    std::vector<unsigned char> ReadDump()
    {
        std::ifstream in(dir + "/minidump.dmp", std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    std::string dir, oldDir;
};

uint32_t Get32(const std::vector<unsigned char>& d, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = (v << 8) | d[at + i];
    return v;
}

uint64_t Get64(const std::vector<unsigned char>& d, size_t at)
{
    return Get32(d, at) | (uint64_t(Get32(d, at + 4)) << 32);
}

// The parsed fixed part of a dump, with a check that the counts add up to
// the file's length.
struct DUMP {
    int signal = -1;
    uint64_t address = 0;
    int threadIndex = 0;
    uint32_t registers = 0, frames = 0;
    std::string reason;
};

DUMP ParseDump(const std::vector<unsigned char>& d)
{
    DUMP r;
    EXPECT_GE(d.size(), 96u);
    if (d.size() < 96)
        return r;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data()), 7), "TVXDUMP");
    EXPECT_EQ(d[7], 0);
    EXPECT_EQ(Get32(d, 8), 1u);
    uint32_t header = Get32(d, 12);
    r.signal = static_cast<int>(Get32(d, 16));
    r.address = Get64(d, 24);
    r.threadIndex = static_cast<int>(Get32(d, 32));
    r.registers = Get32(d, 48);
    r.frames = Get32(d, 52);
    uint32_t reasonLength = Get32(d, 56);
    size_t expected = header + 8 * (size_t(r.registers) + r.frames) + reasonLength;
    EXPECT_EQ(d.size(), expected);
    if (d.size() == expected)
        r.reason.assign(reinterpret_cast<const char*>(d.data()) + expected - reasonLength, reasonLength);
    return r;
}

[[noreturn]] void FaultOnProtectedPage(uintptr_t* address)
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *address = reinterpret_cast<uintptr_t>(page) + 16;
    *reinterpret_cast<volatile int*>(*address) = 1;
    _exit(3);  // not reached
}

uintptr_t gFaultAddress;

void CrashWithFault()
{
    osSetThreadIndex(0);
    osInstallCrashHandler();
    FaultOnProtectedPage(&gFaultAddress);
}

}  // namespace

TEST_F(CrashTest, SegmentationFaultWritesDumpAndExits255)
{
    // The page address is only known in the child, so the dump is checked
    // against a page-aligned address with the store's offset.
    EXPECT_EXIT(CrashWithFault(), testing::ExitedWithCode(255), "");
    DUMP d = ParseDump(ReadDump());
    EXPECT_EQ(d.signal, SIGSEGV);
    EXPECT_NE(d.address, 0u);
    EXPECT_EQ(d.address % 4096, 16u);
    EXPECT_EQ(d.threadIndex, 0);
#if defined(__x86_64__)
    EXPECT_EQ(d.registers, 23u);
#endif
    EXPECT_GT(d.frames, 0u);
    EXPECT_EQ(d.reason, "");
}

TEST_F(CrashTest, FatalStopTakesTheCrashPathOnceInstalled)
{
    EXPECT_EXIT((osInstallCrashHandler(), osSetThreadIndex(3), osFatal("out of memory")),
                testing::ExitedWithCode(255), "fatal: out of memory");
    DUMP d = ParseDump(ReadDump());
    EXPECT_EQ(d.signal, 0);
    EXPECT_EQ(d.address, 0u);
    EXPECT_EQ(d.threadIndex, 3);
    EXPECT_EQ(d.reason, "out of memory");

    // A second crash replaces the first dump entirely.
    EXPECT_EXIT(CrashWithFault(), testing::ExitedWithCode(255), "");
    d = ParseDump(ReadDump());
    EXPECT_EQ(d.signal, SIGSEGV);
    EXPECT_EQ(d.reason, "");
}

TEST_F(CrashTest, FatalStopWithoutHandlerWritesNoDump)
{
    EXPECT_EXIT(osFatal("early"), testing::ExitedWithCode(255), "fatal: early");
    EXPECT_TRUE(ReadDump().empty());
}

TEST_F(CrashTest, StrongAssertionWithoutDebuggerTakesTheCrashPath)
{
    EXPECT_EXIT((osInstallCrashHandler(), osStrongAssertFailed("x > 0", "a.cpp", 12, "bad x")),
                testing::ExitedWithCode(255), "");
    EXPECT_EQ(ParseDump(ReadDump()).signal, SIGTRAP);
}

namespace {
std::string gCaptured;
void Capture(const char* text) { gCaptured += text; }
}  // namespace

TEST(CrashDiagnostics, SystemErrorLineFormat)
{
    osDEBUG_OUTPUT_SINK old = osSetDebugOutputSink(Capture);
    gCaptured.clear();
    osLogSystemError(nullptr, 5);
    EXPECT_EQ(gCaptured, std::string("<unknown fail> : error 0x5: ") + strerror(5));

    gCaptured.clear();
    errno = ENOENT;
    osLogSystemErrorF("CreateFile %s", "x.bin");
    EXPECT_EQ(gCaptured, std::string("CreateFile x.bin : error 0x2: ") + strerror(ENOENT));

    // The line is cut, never overrun.
    gCaptured.clear();
    osLogSystemError(std::string(2000, 'a').c_str(), 1);
    EXPECT_EQ(gCaptured.size(), 511u);
    osSetDebugOutputSink(old);
}
