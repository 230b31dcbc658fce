#include "engine/os/os_crash.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "engine/os/os_fatal.h"
#include "engine/os/os_thread.h"

namespace {

// Each test runs in a fresh temporary working directory, where the crash
// path writes its dump. The death tests' children run the test again from
// the start in the starting directory, so the parent hands its directory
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
    int code = 0;
    uint64_t address = 0;
    uint32_t processId = 0;
    uint32_t origin = 0, senderPid = 0, senderUid = 0;
    int threadIndex = 0;
    uint32_t registers = 0, frames = 0;
    std::string reason;
};

DUMP ParseDump(const std::vector<unsigned char>& d)
{
    DUMP r;
    EXPECT_GE(d.size(), 104u);
    if (d.size() < 104)
        return r;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data()), 7), "TVXDUMP");
    EXPECT_EQ(d[7], 0);
    EXPECT_EQ(Get32(d, 8), 2u);
    uint32_t header = Get32(d, 12);
    EXPECT_EQ(header, 104u);
    r.signal = static_cast<int>(Get32(d, 16));
    r.code = static_cast<int>(Get32(d, 20));
    r.address = Get64(d, 24);
    r.processId = Get32(d, 40);
    r.origin = Get32(d, 60);
    r.senderPid = Get32(d, 96);
    r.senderUid = Get32(d, 100);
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
    _exit(3);   // not reached
}

uintptr_t gFaultAddress;

void CrashWithFault()
{
    osSetThreadIndex(0);
    osInstallCrashHandler();
    FaultOnProtectedPage(&gFaultAddress);
}

}   // namespace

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
    EXPECT_EXIT((osInstallCrashHandler(), osSetThreadIndex(3), osFatal("out of memory")), testing::ExitedWithCode(255),
                "fatal: out of memory");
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

// The stop's line names the program that stops: this test program here, a
// tool in a tool.
TEST_F(CrashTest, FatalStopWithoutHandlerWritesNoDump)
{
    EXPECT_EXIT(osFatal("early"), testing::ExitedWithCode(255), "^tests_os: fatal: early\n");
    EXPECT_TRUE(ReadDump().empty());
}

TEST_F(CrashTest, StrongAssertionWithoutDebuggerTakesTheCrashPath)
{
    EXPECT_EXIT((osInstallCrashHandler(), osStrongAssertFailed("x > 0", "a.cpp", 12, "bad x")),
                testing::ExitedWithCode(255), "");
    EXPECT_EQ(ParseDump(ReadDump()).signal, SIGTRAP);
}

namespace {

// Ends the process with a SIGSEGV that another process could have sent: the
// siginfo then carries a sender, not a faulting address.
enum class SEND { kill, sigqueue, tgkill };

void CrashBySending(SEND how)
{
    osSetThreadIndex(0);
    osInstallCrashHandler();
    switch (how) {
    case SEND::kill: kill(getpid(), SIGSEGV); break;
    case SEND::sigqueue: sigqueue(getpid(), SIGSEGV, sigval{.sival_int = 7}); break;
    case SEND::tgkill: syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), SIGSEGV); break;
    }
    for (;;)
        pause();
}

}   // namespace

TEST_F(CrashTest, SentSignalRecordsItsSenderNotAFaultingAddress)
{
    struct CASE {
        const char* name;
        SEND how;
        int code;
    };
    const CASE cases[] = {
        {"kill", SEND::kill, SI_USER},
        {"sigqueue", SEND::sigqueue, SI_QUEUE},
        {"tgkill", SEND::tgkill, SI_TKILL},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(CrashBySending(c.how), testing::ExitedWithCode(255), "");
        if (isChild)
            continue;
        DUMP d = ParseDump(ReadDump());
        EXPECT_EQ(d.signal, SIGSEGV);
        EXPECT_EQ(d.code, c.code);
        // Sent to itself: the sender is the crashed process, with our uid;
        // neither is mistaken for an address.
        EXPECT_EQ(d.address, 0u);
        EXPECT_EQ(d.origin, 1u);
        EXPECT_EQ(d.senderPid, d.processId);
        EXPECT_EQ(d.senderUid, getuid());
    }
}

TEST_F(CrashTest, FaultRecordsNoSender)
{
    EXPECT_EXIT(CrashWithFault(), testing::ExitedWithCode(255), "");
    DUMP d = ParseDump(ReadDump());
    EXPECT_NE(d.address, 0u);
    EXPECT_EQ(d.origin, 0u);
    EXPECT_EQ(d.senderPid, 0u);
    EXPECT_EQ(d.senderUid, 0u);
}

// Whatever is planted under the dump's name, the dump is a new regular file
// and nothing else is written.
TEST_F(CrashTest, DumpIsCreatedAnewNeverThroughALink)
{
    struct CASE {
        const char* name;
        void (*plant)(const std::string& dump, const std::string& victim);
        bool victimExists;   // the victim file is there before the crash
    };
    const CASE cases[] = {
        {"symbolic link to a file",
         [](const std::string& dump, const std::string& victim) {
             ASSERT_EQ(symlink(victim.c_str(), dump.c_str()), 0);
         },
         true},
        {"second name of a file",
         [](const std::string& dump, const std::string& victim) { ASSERT_EQ(link(victim.c_str(), dump.c_str()), 0); },
         true},
        {"link to a missing file",
         [](const std::string& dump, const std::string& victim) {
             ASSERT_EQ(symlink(victim.c_str(), dump.c_str()), 0);
         },
         false},
    };
    const std::string dump = dir + "/minidump.dmp";
    const std::string victim = dir + "/victim.txt";
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The children of the death test run this again: every step is the
        // same each time.
        unlink(dump.c_str());
        unlink(victim.c_str());
        if (c.victimExists)
            std::ofstream(victim) << "precious";
        c.plant(dump, victim);
        EXPECT_EXIT(CrashWithFault(), testing::ExitedWithCode(255), "");
        if (isChild)
            continue;
        struct stat st;
        ASSERT_EQ(lstat(dump.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(ParseDump(ReadDump()).signal, SIGSEGV);
        if (c.victimExists) {
            std::ifstream in(victim, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
        } else {
            EXPECT_NE(access(victim.c_str(), F_OK), 0);
        }
    }
    if (!isChild)
        unlink(victim.c_str());
}

namespace {
std::string gCaptured;
void Capture(const char* text) { gCaptured += text; }
}   // namespace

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
