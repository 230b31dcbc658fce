/*
 * Answers questions about the machine and the user's environment: processor layout and speed,
 * language, and the folders for documents, cache and saves. Processor facts come from CPUID, /proc
 * and /sys, with modest defaults where a source is missing. Folder functions build a candidate
 * path from XDG variables or HOME, reject one that was cut, and pass it through PutFolder, which
 * gives the results their trailing slash. The language index and the save folder are worked out
 * once and then kept, so later changes to their sources go unseen unless the index is reset.
 */
#include "engine/os/os_sysinfo.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_lock.h"
#include "engine/os/os_thread.h"

bool osPlatformInit()
{
    osSetUsedProcessorCount(osGetProcessorCount());
    tzset();
    // Only the time category follows the user's locale. This call leaves the numeric one alone, so
    // number parsing and printing such as the %lf in osGetCpuMhz do not pick up a decimal comma
    // from it.
    setlocale(LC_TIME, "");
    return true;
}

// --- processor ----------------------------------------------------------------

double osCoreWeight(int cores)
{
    static const double weights[4] = {1.0, 0.4, 0.2, 0.1};
    double w = 0;
    int n = cores < 1 ? 1 : cores > 4 ? 4 : cores;
    for (int i = 0; i < n; i++)
        w += weights[i];
    return w;
}

double osCpuMultiCoreScore(double singleCoreScore, int cores, bool hyperThreading)
{
    return singleCoreScore * osCoreWeight(cores) * (hyperThreading ? 1.1 : 1.0);
}

// Times five passes of filling, copying and multiplying float vectors and scores the inverse of
// the elapsed seconds, scaled for the core count. A run of 0.05 s scores 20; with four cores and
// hyper-threading that becomes 20 * 1.7 * 1.1 = 37.4. The time includes the heap calls, and a
// failing clock gives 0.
double osCpuBenchmark()
{
    struct timespec start, end;
    if (clock_gettime(CLOCK_MONOTONIC, &start) != 0)
        return 0;
    const int count = 200000;
    // Volatile, so the compiler has to produce the sums and cannot drop the loops being timed.
    volatile float sink = 0;
    for (int pass = 0; pass < 5; pass++) {
        float* a = static_cast<float*>(dsMalloc(sizeof(float) * 4 * count));
        for (int i = 0; i < count; i++) {
            float f = static_cast<float>(i % 1000) * 0.001f;
            a[4 * i] = f;
            a[4 * i + 1] = f + 1;
            a[4 * i + 2] = f + 2;
            a[4 * i + 3] = f + 3;
        }
        float* b = static_cast<float*>(dsMalloc(sizeof(float) * 4 * count));
        memcpy(b, a, sizeof(float) * 4 * count);
        float s0 = 0, s1 = 0;
        for (int i = 0; i < 100000; i++) {
            const float* x = a + 4 * i;
            // Walks b backwards from its last vector while x walks a forwards; with 100000 steps
            // over 200000 vectors, the index stays between 100000 and 199999.
            const float* y = b + 4 * (count - 1 - i);
            s0 += x[0] * y[0] + x[1] * y[1] + x[2] * y[2] + x[3] * y[3];
            s1 += x[0] * x[0] + y[1] * y[1] + x[2] * y[3] + x[3] * y[2];
        }
        sink = sink + s0 + s1;
        dsFree(a);
        dsFree(b);
    }
    if (clock_gettime(CLOCK_MONOTONIC, &end) != 0)
        return 0;
    // The nanosecond part may be negative and still adds up: from 2.9 s to 3.1 s is 1 - 0.8 = 0.2.
    double elapsed = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
    if (elapsed <= 0)
        elapsed = 1e-9;
    int logical = 1, cores = 1, packages = 1;
    osCpuTopology(&logical, &cores, &packages);
    // Both functions return at least 1, so the division is defined. Where they cannot read the
    // processor they both return 1, and the quotient then means no hyper-threading.
    bool hyperThreading = osGetLogicalPerPackage() / osGetCoresPerPackage() > 1;
    return osCpuMultiCoreScore(1.0 / elapsed, cores, hyperThreading);
}

int osGetCpuMhz()
{
    // The kernel measured the clock at boot; no second of busy waiting.
    FILE* f = fopen("/proc/cpuinfo", "r");
    int mhz = 0;
    if (f) {
        char line[512];
        while (fgets(line, sizeof line, f)) {
            double v;
            // A blank in the format matches any run of blanks and tabs, so the padding before the
            // colon does not matter. The first matching line wins, and its fraction is dropped.
            if (sscanf(line, "cpu MHz : %lf", &v) == 1 || sscanf(line, "cpu MHz\t: %lf", &v) == 1) {
                mhz = static_cast<int>(v);
                break;
            }
        }
        fclose(f);
    }
    // A missing file, or one without such a line, yields 2000, so callers never get zero.
    return mhz > 0 ? mhz : 2000;
}

bool osHasUsableTsc()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    // Bit 4 of leaf 1's EDX reports that the time stamp counter exists; that bit is the whole
    // test.
    return __get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 4));
#else
    return false;
#endif
}

namespace {
// CPUID leaf 0 says GenuineIntel, leaf 1 reports hyper-threading; maxLeaf
// receives leaf 0's maximum.
bool IsIntelWithHyperThreading(unsigned* maxLeaf, unsigned* leaf1Ebx)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return false;
    *maxLeaf = a;
    char vendor[13];
    // The vendor text is spread over EBX, EDX and ECX in that order, not in register order, four
    // bytes each and without a terminator.
    memcpy(vendor, &b, 4);
    memcpy(vendor + 4, &d, 4);
    memcpy(vendor + 8, &c, 4);
    vendor[12] = 0;
    if (strcmp(vendor, "GenuineIntel") != 0)
        return false;
    // EDX bit 28 says that the logical processor count in EBX is valid, so EBX is handed out only
    // after this test.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(d & (1u << 28)))
        return false;
    *leaf1Ebx = b;
    return true;
#else
    (void)maxLeaf;
    (void)leaf1Ebx;
    return false;
#endif
}

// Reads one number from a processor's topology folder; -1 stands for a file that is missing or
// holds no number.
int ReadSysInt(int cpu, const char* item)
{
    char path[128];
    snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%d/topology/%s", cpu, item);
    FILE* f = fopen(path, "r");
    int v = -1;
    if (f) {
        if (fscanf(f, "%d", &v) != 1)
            v = -1;
        fclose(f);
    }
    return v;
}
}   // namespace

int osGetCoresPerPackage()
{
    unsigned maxLeaf = 0, ebx = 0;
    // Leaf 4 may be queried only when leaf 0 reports a maximum of at least 4.
    if (!IsIntelWithHyperThreading(&maxLeaf, &ebx) || maxLeaf <= 3)
        return 1;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    __cpuid_count(4, 0, a, b, c, d);
    // The six-bit field holds the number of core ids less one, so a field of 7 means 8.
    return static_cast<int>((a >> 26) & 0x3F) + 1;
#else
    return 1;
#endif
}

int osGetLogicalPerPackage()
{
    unsigned maxLeaf = 0, ebx = 0;
    if (!IsIntelWithHyperThreading(&maxLeaf, &ebx))
        return 1;
    // Bits 16 to 23 of EBX hold the logical processor count: 0x00100800 gives 0x10, that is 16. A
    // zero field is raised to 1 because osCpuBenchmark relies on a positive count.
    int n = static_cast<int>((ebx >> 16) & 0xFF);
    return n > 0 ? n : 1;
}

// Fewer packages than cores means that some package has several cores. For example, 8 logical
// processors, 4 cores, 1 package and 2 per core give osTOPO_MULTI_HT, since 1 < 4 and 4 < 8.
int osCpuTopologyStatus(int logical, int cores, int packages, int logicalPerCore)
{
    if (packages < cores)
        return logicalPerCore == 1 ? osTOPO_MULTI_NO_HT : cores < logical ? osTOPO_MULTI_HT : osTOPO_MULTI_HT_DISABLED;
    return logicalPerCore == 1 ? osTOPO_SINGLE_NO_HT : cores < logical ? osTOPO_SINGLE_HT : osTOPO_SINGLE_HT_DISABLED;
}

const char* osCpuTopologyText(int status)
{
    switch (status) {
    case osTOPO_SINGLE_HT: return "single core w/ HT";
    case osTOPO_SINGLE_HT_DISABLED: return "single core (HT disabled)";
    case osTOPO_SINGLE_NO_HT: return "single core (no HT)";
    case osTOPO_MULTI_NO_HT: return "multi core (no HT)";
    case osTOPO_MULTI_HT: return "multi core w/ HT";
    case osTOPO_MULTI_HT_DISABLED: return "multi core (HT disabled)";
    case osTOPO_SOME_DISABLED: return "(error: some cores disabled in BIOS?)";
    default: return "";
    }
}

// Counts logical processors, distinct cores and distinct packages from the kernel's topology
// files. Any out pointer may be null. When nothing can be counted, all three results are 1 and the
// status is osTOPO_SOME_DISABLED.
int osCpuTopology(int* logical, int* cores, int* packages)
{
    int l = 1, c = 1, p = 1;
    int status = osTOPO_SOME_DISABLED;
    cpu_set_t set;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    // The affinity mask must cover every online processor; with a narrower one the loop would see
    // only part of the machine, so the defaults are kept instead.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == online) {
        // Distinct (package, core) pairs and distinct packages, in the order
        // first seen; bounded by the set's size.
        static constexpr int kMax = CPU_SETSIZE;
        // One block serves both arrays, core keys in the first half and package ids in the second,
        // so a single dsFree of coreKeys releases both.
        int* coreKeys = static_cast<int*>(dsMalloc(sizeof(int) * 2 * kMax));
        int* packageIds = coreKeys + kMax;
        int coreCount = 0, packageCount = 0, visited = 0;
        for (int cpu = 0; cpu < kMax; cpu++) {
            if (!CPU_ISSET(cpu, &set))
                continue;
            int package = ReadSysInt(cpu, "physical_package_id");
            int core = ReadSysInt(cpu, "core_id");
            // Core ids repeat between packages, so the package goes into the upper part: package
            // 1, core 3 gives 65539. Without a core id the processor's own number is used, which
            // counts it as a core of its own.
            int key = (package < 0 ? 0 : package) * 65536 + (core < 0 ? cpu : core);
            bool seen = false;
            for (int i = 0; i < coreCount && !seen; i++)
                seen = coreKeys[i] == key;
            if (!seen)
                coreKeys[coreCount++] = key;
            seen = false;
            for (int i = 0; i < packageCount && !seen; i++)
                seen = packageIds[i] == package;
            if (!seen)
                packageIds[packageCount++] = package;
            visited++;
        }
        dsFree(coreKeys);
        if (visited > 0) {
            l = visited;
            c = coreCount;
            p = packageCount;
            // coreCount is at least 1 once a processor was visited, so this cannot divide by zero.
            int logicalPerCore = l / c;
            status = osCpuTopologyStatus(l, c, p, logicalPerCore);
        }
    }
    if (logical)
        *logical = l;
    if (cores)
        *cores = c;
    if (packages)
        *packages = p;
    return status;
}

// --- operating-system version ---------------------------------------------------

int osWindowsVersionCode(int platformId, int major, int minor, int build)
{
    // Keeps the low 16 bits, as the platform 1 systems put version numbers above them: 0x040A08AE
    // becomes 2222, which for version 4.10 is above 2182 and gives 6.
    build &= 0xFFFF;
    if (platformId == 1 && major == 4) {
        if (minor < 10)
            return build == 950 ? 1 : build <= 1080 ? 2 : 3;
        if (minor == 10)
            return build == 1998 ? 4 : build <= 2182 ? 5 : 6;
        if (minor == 90)
            return 7;
        return 0;
    }
    if (platformId == 2) {
        if (major == 3 && minor == 51)
            return 101;
        if (major == 4 && minor == 0)
            return 102;
        if (major == 5)
            return minor == 0 ? 103 : minor == 1 ? 104 : minor == 2 ? 105 : 0;
        if (major == 6 && minor == 0)
            return 106;
        return 0;
    }
    if (platformId == 3)
        return 201;
    return 0;
}

bool osInitWindowsVersion() { return true; }
// Also the code for an unknown system, so both tests below answer false here.
int osGetWindowsVersion() { return 0; }
bool osIsWindowsXP() { return osGetWindowsVersion() == 104; }
bool osIsWindowsVista() { return osGetWindowsVersion() == 106; }

// --- language and locale ----------------------------------------------------------

namespace {
// The folder an XDG variable names; null when it is unset, empty or
// relative (the XDG rules say to ignore a relative path: it would name a
// folder beside the program).
const char* XdgFolder(const char* variable)
{
    const char* value = getenv(variable);
    return value && value[0] == '/' ? value : nullptr;
}

// The settings file's path into out; false when no folder is known.
bool SettingsPath(char* out, size_t capacity)
{
    const char* config = XdgFolder("XDG_CONFIG_HOME");
    int n;
    if (config)
        n = snprintf(out, capacity, "%s/torvexion/settings.ini", config);
    else if (const char* home = getenv("HOME"); home && *home)
        n = snprintf(out, capacity, "%s/.config/torvexion/settings.ini", home);
    else
        return false;
    // snprintf returns the length it wanted to write, so a value of capacity or more means that
    // the path was cut and must not be opened.
    return n > 0 && static_cast<size_t>(n) < capacity;
}

std::atomic<osLANGUAGE_TEXT_PROVIDER> gLanguageProvider{nullptr};
std::atomic<int> gLanguageIndex{-1};
char gLanguageText[64];
}   // namespace

// Finds the first "Language = NUMBER" line of the settings file and returns its number, or 0 when
// the file, the line or a valid number is missing. The name is matched by case, and blanks are
// allowed around it and around the number.
int osReadRegistryLanguage()
{
    char path[osMAX_PATH];
    char16_t wide[osMAX_PATH];
    if (!SettingsPath(path, sizeof path) || !osUtf8ToWide(path, wide, osMAX_PATH))
        return 0;
    // Read whole and only when it is a regular file: a FIFO or a link to a
    // device in its place would otherwise hold the start-up forever.
    int error = 0;
    char* text = osReadWholeFileBytes(wide, nullptr, &error);
    if (!text) {
        // A file that is simply not there is the normal case and stays silent; other errors are
        // reported, and the start-up goes on without the file.
        if (error != ENOENT && error != ENOTDIR)
            fprintf(stderr, "cannot read %s: %s; the settings file is ignored\n", path, osErrorText(error));
        return 0;
    }
    int value = 0;
    for (const char* line = text; *line;) {
        const char* end = strchr(line, '\n');
        const char* next = end ? end + 1 : line + strlen(line);
        const char* p = line;
        // Advanced before the tests, so each continue below moves on to the next line.
        line = next;
        while (*p == ' ' || *p == '\t')
            p++;
        if (strncmp(p, "Language", 8) != 0)
            continue;
        p += 8;
        while (*p == ' ' || *p == '\t')
            p++;
        // Also rejects longer names that merely begin with "Language".
        if (*p != '=')
            continue;
        char number[64];
        // Covers the rest of the line including its line end, which the loop after strtol skips.
        // Text that does not fit in number ends the search with 0.
        const size_t n = static_cast<size_t>(next - (p + 1));
        if (n >= sizeof number)
            break;
        memcpy(number, p + 1, n);
        number[n] = 0;
        char* stop;
        errno = 0;
        // Base 0 accepts hexadecimal, so "0x40c" gives 1036, and also reads a leading 0 as octal.
        long v = strtol(number, &stop, 0);
        while (*stop == ' ' || *stop == '\t' || *stop == '\r' || *stop == '\n')
            stop++;
        // Accepts the signed and the unsigned 32-bit range and keeps the bit pattern: 0xFFFFFFFF
        // comes back as -1. Anything left after the number makes the value 0.
        value = (errno == 0 && *stop == 0 && stop != number && v >= INT32_MIN && v <= UINT32_MAX)
                    ? static_cast<int>(static_cast<uint32_t>(v))
                    : 0;
        break;
    }
    dsFree(text);
    return value;
}

// Leaves an index already kept by osGetLanguageIndex as it is; call osResetLanguageIndex
// afterwards to have the new provider asked.
osLANGUAGE_TEXT_PROVIDER osSetLanguageTextProvider(osLANGUAGE_TEXT_PROVIDER provider)
{
    return gLanguageProvider.exchange(provider);
}

const char* osGetLanguageText(bool shortForm)
{
    const char* defaultText = shortForm ? "en" : "english";
    const char* text = nullptr;
    if (osLANGUAGE_TEXT_PROVIDER provider = gLanguageProvider.load())
        text = provider(shortForm, defaultText);
    if (!text || !*text)
        text = defaultText;
    // Copied into one shared buffer and cut to 63 characters; the returned pointer shows the new
    // text after the next call.
    snprintf(gLanguageText, sizeof gLanguageText, "%s", text);
    return gLanguageText;
}

// The results are positions in osGetLocaleCodeFor's table, so the two must change together: "es"
// gives 2, which is "es_es" there. Null and unknown texts count as English.
int osLanguageIndexFromText(const char* t)
{
    if (!t)
        return 0;
    if (!strcmp(t, "en"))
        return 0;
    if (!strcmp(t, "fr"))
        return 1;
    if (!strcmp(t, "it"))
        return 3;
    if (!strcmp(t, "de"))
        return 4;
    if (!strcmp(t, "es"))
        return 2;
    return 0;
}

int osGetLanguageIndex()
{
    // A negative value means not worked out yet; osResetLanguageIndex stores -1 to return to that
    // state.
    int index = gLanguageIndex.load(std::memory_order_acquire);
    if (index < 0) {
        index = osLanguageIndexFromText(osGetLanguageText(true));
        gLanguageIndex.store(index, std::memory_order_release);
    }
    return index;
}

void osResetLanguageIndex() { gLanguageIndex.store(-1, std::memory_order_release); }

const char* osGetLocaleCodeFor(int index)
{
    static const char* const codes[] = {"en_us", "fr_fr", "es_es", "it_it", "de_de",
                                        "ch_ch", "ja_jp", "ko_ko", "pt_pt", "es_mx"};
    return index >= 0 && index < 10 ? codes[index] : "unknown";
}

const char* osGetLocaleCode() { return osGetLocaleCodeFor(osGetLanguageIndex()); }
const char* osGetRegionText() { return "other"; }

// --- folders ------------------------------------------------------------------------

namespace {
// Copies text with a trailing '/' into out; false (out empty) when it does
// not fit.
bool PutFolder(const char* text, char* out, int capacity)
{
    if (!out || capacity <= 0)
        return false;
    // Emptied before anything is checked, so every later failure leaves an empty text. For the
    // same reason text must not point into out.
    out[0] = 0;
    if (!text || !*text)
        return false;
    size_t n = strlen(text);
    bool slash = text[n - 1] == '/' || text[n - 1] == '\\';
    // Counts the slash to be added and the terminator: "/tmp" and "/tmp/" both need a capacity of
    // 6.
    if (n + (slash ? 0 : 1) + 1 > static_cast<size_t>(capacity))
        return false;
    memcpy(out, text, n);
    if (!slash)
        out[n++] = '/';
    out[n] = 0;
    return true;
}

osCRITICAL_SECTION gSaveFolderLock;
char gSaveFolder[osMAX_PATH];
std::atomic<bool> gSaveFolderReady{false};
}   // namespace

bool osGetCurrentDirectory(char* out, int capacity)
{
    char cwd[osMAX_PATH];
    if (!getcwd(cwd, sizeof cwd)) {
        if (out && capacity > 0)
            out[0] = 0;
        return false;
    }
    return PutFolder(cwd, out, capacity);
}

bool osGetCurrentDirectoryW(char16_t* out, int capacity)
{
    char narrow[osMAX_PATH];
    if (out && capacity > 0)
        out[0] = 0;
    return osGetCurrentDirectory(narrow, sizeof narrow) && osUtf8ToWide(narrow, out, capacity);
}

bool osGetExecutableFolder(char* out, int capacity)
{
    char exe[osMAX_PATH];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (out && capacity > 0)
        out[0] = 0;
    // readlink neither terminates its result nor reports a cut one, so a result that fills the
    // buffer is treated as too long.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof exe) - 1)
        return false;
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    if (!slash)
        return false;
    // Cuts just behind the last slash, so "/opt/a/b" becomes "/opt/a/".
    slash[1] = 0;
    return PutFolder(exe, out, capacity);
}

// Prefers XDG_DOCUMENTS_DIR, then Documents under HOME, creating the folder if need be. The
// current directory stands in when neither can be used, but not when the result merely does not
// fit into out.
bool osGetDocumentsFolder(char* out, int capacity)
{
    char documents[osMAX_PATH];
    const char* xdg = XdgFolder("XDG_DOCUMENTS_DIR");
    const char* home = getenv("HOME");
    int n = -1;
    if (xdg)
        n = snprintf(documents, sizeof documents, "%s", xdg);
    else if (home && *home)
        n = snprintf(documents, sizeof documents, "%s/Documents", home);
    if (n > 0 && n < static_cast<int>(sizeof documents) && osCreateDirectoryPath(documents))
        return PutFolder(documents, out, capacity);
    return osGetCurrentDirectory(out, capacity);
}

// Creates the folder if needed. Unlike the documents folder it has no substitute, so callers must
// handle false, which leaves out empty.
bool osGetCacheFolder(char* out, int capacity)
{
    if (out && capacity > 0)
        out[0] = 0;
    char cache[osMAX_PATH];
    const char* xdg = XdgFolder("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    int n = -1;
    if (xdg)
        n = snprintf(cache, sizeof cache, "%s%storvexion/", xdg, xdg[strlen(xdg) - 1] == '/' ? "" : "/");
    else if (home && *home)
        n = snprintf(cache, sizeof cache, "%s/.cache/torvexion/", home);
    if (n <= 0 || n >= static_cast<int>(sizeof cache) || !osCreateDirectoryPath(cache))
        return false;
    return PutFolder(cache, out, capacity);
}

// Names a folder under the cache for one kind of data and one source, using a hash of the source's
// path as the last element, for example "KIND/1a2b3c4d/". Only the cache folder itself is created
// here; making the keyed one is up to the caller.
bool osGetKeyedCacheFolder(const char* kind, const char* source, char* out, int capacity)
{
    char folder[osMAX_PATH];
    if (!osGetCacheFolder(folder, sizeof folder)) {
        if (out && capacity > 0)
            out[0] = 0;
        return false;
    }
    std::string key = source ? source : "";
    for (char& c : key)
        if (c == '\\')
            c = '/';
    char cwd[osMAX_PATH];
    // A relative source is put behind the current directory, so equal names used from different
    // directories get different keys. Elements such as "./" are not resolved and do change the
    // key.
    if ((key.empty() || key[0] != '/') && osGetCurrentDirectory(cwd, sizeof cwd)) {
        std::string base = cwd;
        if (!base.empty() && base.back() != '/')
            base += '/';
        key = base + key;
    }
    uint32_t hash = 2166136261u;   // FNV-1a
    // The cast keeps bytes above 127 from being sign-extended, which would alter the upper bits of
    // the hash where char is signed.
    for (const char c : key)
        hash = (hash ^ uint8_t(c)) * 16777619u;
    char keyed[osMAX_PATH];
    const int n = snprintf(keyed, sizeof keyed, "%s%s/%08x/", folder, kind ? kind : "", unsigned(hash));
    if (n <= 0 || n >= static_cast<int>(sizeof keyed)) {
        if (out && capacity > 0)
            out[0] = 0;
        return false;
    }
    return PutFolder(keyed, out, capacity);
}

namespace {
// A folder that exists and this process may create files in.
bool IsWritableFolder(const char* path)
{
    struct stat st;
    // Creating an entry in a folder takes both write and search permission.
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, W_OK | X_OK) == 0;
}

bool IsFolder(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The two places of the save folder, in order: "Torvexion Saves/" in the
// documents folder, "torvexion/" in the user's data folder. An empty text
// where the environment names neither.
void SaveFolderCandidates(char (&documents)[osMAX_PATH], char (&data)[osMAX_PATH])
{
    documents[0] = data[0] = 0;
    const char* home = getenv("HOME");
    const bool hasHome = home && *home;
    const char* xdg = XdgFolder("XDG_DOCUMENTS_DIR");
    int n = -1;
    if (xdg)
        n = snprintf(documents, sizeof documents, "%s%sTorvexion Saves/", xdg, xdg[strlen(xdg) - 1] == '/' ? "" : "/");
    else if (hasHome)
        n = snprintf(documents, sizeof documents, "%s/Documents/Torvexion Saves/", home);
    if (n <= 0 || n >= static_cast<int>(sizeof documents))
        documents[0] = 0;
    const char* dataHome = XdgFolder("XDG_DATA_HOME");
    n = -1;
    if (dataHome)
        n = snprintf(data, sizeof data, "%s%storvexion/", dataHome, dataHome[strlen(dataHome) - 1] == '/' ? "" : "/");
    else if (hasHome)
        n = snprintf(data, sizeof data, "%s/.local/share/torvexion/", home);
    if (n <= 0 || n >= static_cast<int>(sizeof data))
        data[0] = 0;
}
}   // namespace

// Picks the first usable of the two save places. With create set, a place is made if missing and
// must be writable; without it the function only looks and changes nothing on disk. Even when it
// returns false, out may hold a name, so the return value alone tells whether the place is usable.
bool osLocateSaveFolder(char* out, int capacity, bool create)
{
    if (out && capacity > 0)
        out[0] = 0;
    char documents[osMAX_PATH], data[osMAX_PATH];
    SaveFolderCandidates(documents, data);
    for (const char* candidate : {documents, data}) {
        if (!*candidate)
            continue;
        if (create ? osCreateDirectoryPath(candidate) && IsWritableFolder(candidate) : IsFolder(candidate))
            return PutFolder(candidate, out, capacity);
    }
    // Nothing usable: the documents place is named all the same (reads find
    // nothing there and writes fail), never the program's own folder.
    PutFolder(*documents ? documents : data, out, capacity);
    return false;
}

bool osGetSaveFolder(char* out, int capacity)
{
    // The ready flag is tested without the lock first and again under it, so one thread does the
    // search and later calls take no lock. The release store comes after gSaveFolder is filled, so
    // whoever sees the flag also sees the whole path.
    if (!gSaveFolderReady.load(std::memory_order_acquire)) {
        dsLOCK_GUARD guard(&gSaveFolderLock);
        if (!gSaveFolderReady.load(std::memory_order_relaxed)) {
            // A place that is named but unusable is kept as the answer. Only when there is no name
            // at all does the call fail, and the flag then stays unset so that the next call
            // searches again.
            if (!osLocateSaveFolder(gSaveFolder, sizeof gSaveFolder, true) && !gSaveFolder[0]) {
                if (out && capacity > 0)
                    out[0] = 0;
                return false;
            }
            gSaveFolderReady.store(true, std::memory_order_release);
        }
    }
    return PutFolder(gSaveFolder, out, capacity);
}

bool osGetComputerName(char* out, int capacity)
{
    if (!out || capacity <= 0)
        return false;
    out[0] = '\0';
    char name[256] = {};
    // gethostname need not terminate a cut name: the last byte stays 0, and
    // a name that fills the buffer counts as too long.
    if (gethostname(name, sizeof(name) - 1) != 0 || name[sizeof(name) - 2] != '\0')
        return false;
    const size_t length = strlen(name);
    // The terminator needs a byte too: a capacity of 16 takes names of up to 15 characters, and a
    // longer one is refused rather than cut.
    if (length == 0 || length >= size_t(capacity))
        return false;
    memcpy(out, name, length + 1);
    return true;
}

int osGetMultiGpuCount() { return 1; }
