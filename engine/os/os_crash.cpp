#include "engine/os/os_crash.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include "engine/os/os_heap.h"
#include "engine/os/os_thread.h"

// Start of the executable image, from the linker; recorded in the dump so
// that the backtrace of a position-independent executable can be mapped back
// to its symbols.
extern "C" char __executable_start;

namespace {

// --- dump layout (docs/crash-dump.md) ---------------------------------------

constexpr uint32_t kDumpVersion = 2;
constexpr uint32_t kHeaderSize = 104;

// Origin of the signal (offset 60): raised by the fault itself, or sent by
// a process (kill, sigqueue, tgkill, raise, abort), whose sender is then
// recorded in place of a faulting address.
constexpr uint32_t kOriginFault = 0;
constexpr uint32_t kOriginSent = 1;
constexpr int kMaxFrames = 64;
constexpr int kMaxRegisters = 40;
constexpr int kMaxReason = 512;
constexpr size_t kAltStackSize = 256 * 1024;

constexpr uint32_t kArchUnknown = 0;
constexpr uint32_t kArchX86_64 = 1;
constexpr uint32_t kArchAArch64 = 2;

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

std::atomic<bool> gInstalled{false};
std::atomic<uint64_t> gCrashingThread{0};
std::atomic<uint64_t> gTotalPhysical{0};
std::atomic<uint64_t> gAvailablePhysical{0};
thread_local bool tlsAltStackReady = false;

// The dump is assembled here: no heap inside the crash path.
unsigned char gDump[kHeaderSize + 8 * (kMaxRegisters + kMaxFrames) + kMaxReason];

void Put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void Put64(unsigned char* p, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Copies the general registers of the signal context; answers the count.
int CaptureRegisters(const void* context, uint64_t* out, uint32_t* arch)
{
    *arch = kArchUnknown;
    if (!context)
        return 0;
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    *arch = kArchX86_64;
    static_assert(NGREG <= kMaxRegisters);
    for (int i = 0; i < NGREG; i++)
        out[i] = static_cast<uint64_t>(uc->uc_mcontext.gregs[i]);
    return NGREG;
#elif defined(__aarch64__)
    *arch = kArchAArch64;
    for (int i = 0; i < 31; i++)
        out[i] = uc->uc_mcontext.regs[i];
    out[31] = uc->uc_mcontext.sp;
    out[32] = uc->uc_mcontext.pc;
    out[33] = uc->uc_mcontext.pstate;
    return 34;
#else
    (void)uc;
    (void)out;
    return 0;
#endif
}

void WriteAll(int fd, const unsigned char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Builds the dump in gDump and writes it to minidump.dmp. Async-signal-safe
// apart from backtrace(), whose unwinder is loaded at installation.
// Who sent a signal; origin kOriginFault when no process did.
struct SENDER {
    uint32_t origin = kOriginFault;
    uint32_t pid = 0;
    uint32_t uid = 0;
};

void WriteDump(int signal, int code, uintptr_t address, const SENDER& sender, const void* context, const char* reason)
{
    uint64_t registers[kMaxRegisters];
    uint32_t arch;
    int registerCount = CaptureRegisters(context, registers, &arch);

    void* frames[kMaxFrames];
    int frameCount = backtrace(frames, kMaxFrames);
    if (frameCount < 0)
        frameCount = 0;

    size_t reasonLength = 0;
    if (reason)
        while (reason[reasonLength] && reasonLength < static_cast<size_t>(kMaxReason))
            reasonLength++;

    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);

    unsigned char* p = gDump;
    memcpy(p, "TVXDUMP", 8);
    Put32(p + 8, kDumpVersion);
    Put32(p + 12, kHeaderSize);
    Put32(p + 16, static_cast<uint32_t>(signal));
    Put32(p + 20, static_cast<uint32_t>(code));
    Put64(p + 24, address);
    Put32(p + 32, static_cast<uint32_t>(osGetThreadIndex()));
    Put32(p + 36, static_cast<uint32_t>(syscall(SYS_gettid)));
    Put32(p + 40, static_cast<uint32_t>(getpid()));
    Put32(p + 44, arch);
    Put32(p + 48, static_cast<uint32_t>(registerCount));
    Put32(p + 52, static_cast<uint32_t>(frameCount));
    Put32(p + 56, static_cast<uint32_t>(reasonLength));
    Put32(p + 60, sender.origin);
    Put64(p + 64, gTotalPhysical.load(std::memory_order_relaxed));
    Put64(p + 72, gAvailablePhysical.load(std::memory_order_relaxed));
    Put64(p + 80, static_cast<uint64_t>(now.tv_sec));
    Put64(p + 88, reinterpret_cast<uintptr_t>(&__executable_start));
    Put32(p + 96, sender.pid);
    Put32(p + 100, sender.uid);
    p += kHeaderSize;
    for (int i = 0; i < registerCount; i++, p += 8)
        Put64(p, registers[i]);
    for (int i = 0; i < frameCount; i++, p += 8)
        Put64(p, reinterpret_cast<uintptr_t>(frames[i]));
    memcpy(p, reason ? reason : "", reasonLength);
    p += reasonLength;

    // Created anew and never through a link: a stale dump (or whatever was
    // planted under its name: a link, a second name of another file) is
    // removed first, and O_EXCL with O_NOFOLLOW refuses anything that
    // appears in its place meanwhile. A link's target is never written.
    unlink(osCRASH_DUMP_NAME);
    int fd = open(osCRASH_DUMP_NAME, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;   // the process still ends with 255
    WriteAll(fd, gDump, static_cast<size_t>(p - gDump));
    close(fd);
}

[[noreturn]] void CrashPath(int signal, int code, uintptr_t address, const SENDER& sender, const void* context,
                            const char* reason)
{
    uint64_t self = static_cast<uint64_t>(syscall(SYS_gettid));
    uint64_t expected = 0;
    if (!gCrashingThread.compare_exchange_strong(expected, self)) {
        // A fault inside the crash path itself ends at once; another thread
        // that faults meanwhile waits for the first to finish the dump.
        if (expected == self)
            _exit(255);
        for (;;)
            pause();
    }
    WriteDump(signal, code, address, sender, context, reason);
    _exit(255);
}

void CrashSignalHandler(int signal, siginfo_t* info, void* context)
{
    uintptr_t address = 0;
    int code = 0;
    SENDER sender;
    if (info) {
        code = info->si_code;
        if (code <= 0) {
            // SI_USER, SI_QUEUE, SI_TKILL and the like: a process sent it.
            // si_addr shares its place with the sender's pid and uid, so it
            // holds no address.
            sender.origin = kOriginSent;
            sender.pid = static_cast<uint32_t>(info->si_pid);
            sender.uid = static_cast<uint32_t>(info->si_uid);
        } else if (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE) {
            address = reinterpret_cast<uintptr_t>(info->si_addr);
        }
    }
    CrashPath(signal, code, address, sender, context, nullptr);
}

std::atomic<osDEBUG_OUTPUT_SINK> gDebugSink{nullptr};
std::atomic<bool> gAssertHandling{false};

}   // namespace

bool osCrashPrepareThread()
{
    if (tlsAltStackReady)
        return true;
    void* stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
        return false;
    stack_t ss = {};
    ss.ss_sp = stack;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(stack, kAltStackSize);
        return false;
    }
    tlsAltStackReady = true;
    return true;
}

void osCrashReleaseThread()
{
    if (!tlsAltStackReady)
        return;
    stack_t current = {};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_ONSTACK))
        return;
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    if (sigaltstack(&off, nullptr) == 0 && current.ss_sp)
        munmap(current.ss_sp, current.ss_size);
    tlsAltStackReady = false;
}

bool osInstallCrashHandler()
{
    // backtrace() loads its unwinder on first use; do it now, not in a
    // signal handler.
    void* warm[2];
    (void)backtrace(warm, 2);

    struct sysinfo si = {};
    if (sysinfo(&si) == 0) {
        gTotalPhysical.store(static_cast<uint64_t>(si.totalram) * si.mem_unit, std::memory_order_relaxed);
        gAvailablePhysical.store(static_cast<uint64_t>(si.freeram) * si.mem_unit, std::memory_order_relaxed);
    }

    osCrashPrepareThread();

    struct sigaction sa = {};
    sa.sa_sigaction = CrashSignalHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals)
        sigaddset(&sa.sa_mask, s);
    bool ok = true;
    for (int s : kSignals)
        ok = sigaction(s, &sa, nullptr) == 0 && ok;
    gInstalled.store(ok, std::memory_order_release);
    return ok;
}

bool osIsCrashHandlerInstalled() { return gInstalled.load(std::memory_order_acquire); }

void osCrashExit(int signal, uintptr_t address, const void* context, const char* reason)
{
    CrashPath(signal, 0, address, SENDER{}, context, reason);
}

osMEMORY_STATUS osGetStartupMemoryStatus()
{
    return {gTotalPhysical.load(std::memory_order_relaxed), gAvailablePhysical.load(std::memory_order_relaxed)};
}

// --- diagnostic output -----------------------------------------------------------

osDEBUG_OUTPUT_SINK osSetDebugOutputSink(osDEBUG_OUTPUT_SINK sink) { return gDebugSink.exchange(sink); }

void osDebugPrint(const char* text)
{
    if (!text)
        return;
    if (osDEBUG_OUTPUT_SINK sink = gDebugSink.load()) {
        sink(text);
        return;
    }
    const char* env = getenv("TVX_DEBUG_OUTPUT");
    if (env && *env)
        fputs(text, stderr);
}

bool osDebugOutputOn()
{
    if (gDebugSink.load())
        return true;
    const char* env = getenv("TVX_DEBUG_OUTPUT");
    return env && *env;
}

void osLogSystemError(const char* text, int errorCode)
{
    char system[256];
    const char* systemText = strerror_r(errorCode, system, sizeof system);
    char line[512];
    // The line is cut at 512 bytes on purpose.
    const int needed = snprintf(line, sizeof line, "%s : error 0x%x: %s", text ? text : "<unknown fail>",
                                static_cast<unsigned>(errorCode), systemText ? systemText : "");
    if (needed < 0)
        return;
    osDebugPrint(line);
}

void osLogSystemErrorF(const char* format, ...)
{
    int code = errno;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    osLogSystemError(text, code);
}

void osStrongAssertFailed(const char* condition, const char* file, int line, const char* message)
{
    if (gAssertHandling.exchange(true))
        return;
    char text[4096];
    snprintf(text, sizeof text, "STRONG ASSERTION FAILED\nCrash coming...\n\n%s(%d): %s\n%s\n", file ? file : "", line,
             condition ? condition : "", message ? message : "");
    text[1023] = 0;
    osDebugPrint(text);
    raise(SIGTRAP);
    gAssertHandling.store(false);
}

void osMessageBox(const char* title, const char* format, ...)
{
    (void)title;
    // Heap, not stack or thread-local storage: small worker stacks stay free.
    const size_t size = 16384;
    char* text = static_cast<char*>(dsMalloc(size));
    va_list args;
    va_start(args, format);
    vsnprintf(text, size, format, args);
    va_end(args);
    dsFree(text);
}
