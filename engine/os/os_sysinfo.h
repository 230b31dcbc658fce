// System information: what the program asks about the machine and the user.
//
// The processor (score, clock, topology), the operating-system version codes
// the video driver tests, the selected language with its locale code, the
// user's folders (working directory, executable folder, documents, save
// folder) and the platform start-up step.
//
// The system settings store is a small settings file of ours:
// "torvexion/settings.ini" in the user's configuration folder
// ($XDG_CONFIG_HOME, else $HOME/.config), lines of "Key=Value" (a
// "[Section]" line and lines starting with ';' or '#' are ignored).
//
// The language texts come from the configuration, which registers itself as
// the language-text provider when it starts; without one the defaults ("en",
// "english") answer.
#pragma once

#include <cstdint>

// Records the processor count as the used-processor count, re-reads the
// time zone and sets the time category of the C locale to the user's
// default. Returns true.
bool osPlatformInit();

// --- processor ----------------------------------------------------------------

// A score of the processor (higher is faster): five passes of a vector
// workload timed with the monotonic clock, scaled by the core weight and by
// 1.1 with hyper-threading. 0 when the clock is unavailable.
double osCpuBenchmark();
// The score for a measured single-core score, core count and hyper-threading.
double osCpuMultiCoreScore(double singleCoreScore, int cores, bool hyperThreading);
// Weights {1.0, 0.4, 0.2, 0.1} summed over the first min(cores, 4): 1 core
// 1.0, 2 cores 1.4, 3 cores 1.6, 4 or more 1.7 (0 or fewer cores: 1.0).
double osCoreWeight(int cores);
// The processor clock in MHz as the system reports it; 2000 when unknown.
int osGetCpuMhz();
bool osHasUsableTsc();

// Topology status codes.
constexpr int osTOPO_SINGLE_HT = 1;
constexpr int osTOPO_SINGLE_HT_DISABLED = 2;
constexpr int osTOPO_SINGLE_NO_HT = 4;
constexpr int osTOPO_MULTI_NO_HT = 5;
constexpr int osTOPO_MULTI_HT = 6;
constexpr int osTOPO_MULTI_HT_DISABLED = 7;
constexpr int osTOPO_SOME_DISABLED = 8;
// Logical processors, cores and packages of the processors this process may
// run on (from the kernel's topology), with the status code. When the
// process may not use every online processor the counts stay 1 and the
// status is 8.
int osCpuTopology(int* logical, int* cores, int* packages);
// The status code for the counts (the classification alone).
int osCpuTopologyStatus(int logical, int cores, int packages, int logicalPerCore);
const char* osCpuTopologyText(int status);
int osGetCoresPerPackage();     // 1 unless a hyper-threading Intel processor reports more
int osGetLogicalPerPackage();   // 1 unless a hyper-threading Intel processor reports more

// --- operating-system version ---------------------------------------------------

// The version code of the system version table for a platform id, major and
// minor version and build number (0 when not recognised: every version above
// 6.0 among them).
int osWindowsVersionCode(int platformId, int major, int minor, int build);
bool osInitWindowsVersion();   // true; there is no Windows version to read
int osGetWindowsVersion();     // 0: not a Windows system
bool osIsWindowsXP();
bool osIsWindowsVista();

// --- language and locale ----------------------------------------------------------

// The registry value "Language" from the settings file; 0 when the file or
// the value is missing or not a number.
int osReadRegistryLanguage();

// Returns the value of "Language.LangShort" (shortForm) or
// "Language.Language" from the configuration; when the key is missing the
// provider writes defaultText there and returns it.
typedef const char* (*osLANGUAGE_TEXT_PROVIDER)(bool shortForm, const char* defaultText);
osLANGUAGE_TEXT_PROVIDER osSetLanguageTextProvider(osLANGUAGE_TEXT_PROVIDER provider);
// The language text ("en" / "english" when no provider or an empty answer).
// The pointer stays valid until the next call.
const char* osGetLanguageText(bool shortForm);
// 0 English, 1 French, 2 Spanish, 3 Italian, 4 German for the exact short
// texts "en", "fr", "es", "it", "de"; any other text 0.
int osLanguageIndexFromText(const char* shortText);
// The index of the configured language, computed on the first call.
int osGetLanguageIndex();
// Forgets the cached index (after the configuration's language changed).
void osResetLanguageIndex();
const char* osGetLocaleCodeFor(int languageIndex);   // "en_us", ... "unknown"
const char* osGetLocaleCode();
const char* osGetRegionText();   // "other"

// --- folders ------------------------------------------------------------------------
//
// Each writes a path ending in '/' into out (capacity bytes, terminator
// included) and answers false, with out empty, when it does not fit or cannot
// be found.

bool osGetCurrentDirectory(char* out, int capacity);
bool osGetCurrentDirectoryW(char16_t* out, int capacity);
bool osGetExecutableFolder(char* out, int capacity);
// $XDG_DOCUMENTS_DIR, else $HOME/Documents (created when missing); the
// working directory when neither can be had. Here and below an XDG
// variable that holds a relative path is ignored, as the XDG rules say.
bool osGetDocumentsFolder(char* out, int capacity);
// The user's cache folder of the game: "torvexion/" in $XDG_CACHE_HOME, else
// in $HOME/.cache, created when missing. Caches the game can rebuild go
// there, never beside its data or program. False, with out empty, without
// either or when it cannot be made.
bool osGetCacheFolder(char* out, int capacity);
// The cache folder's "KIND/XXXXXXXX/" for what is made from the files at
// source (relative to the working directory or absolute): XXXXXXXX hashes
// source's absolute path with forward slashes, so two data folders never
// share one. Not created. False, with out empty, as osGetCacheFolder.
bool osGetKeyedCacheFolder(const char* kind, const char* source, char* out, int capacity);
// The save folder, built once under a lock and then cached:
// osLocateSaveFolder with create true.
bool osGetSaveFolder(char* out, int capacity);
// Where the save folder is, looked up afresh: "Torvexion Saves/" in the
// documents folder ($XDG_DOCUMENTS_DIR, else $HOME/Documents) when it can be
// created there and written, else "torvexion/" in the user's data folder
// ($XDG_DATA_HOME, else $HOME/.local/share) when that can. With create
// false nothing is made: the first of the two that exists as a folder. When
// neither serves, the documents place is answered all the same (so reads
// find nothing and writes fail) and the result is false; never the
// program's own folder. False with out empty without HOME or XDG folders.
bool osLocateSaveFolder(char* out, int capacity, bool create);

// --- machine ------------------------------------------------------------------------

// The computer's network name (the host name) into out (capacity bytes,
// terminator included); false, with out empty when it has room, when the
// name cannot be read or does not fit.
bool osGetComputerName(char* out, int capacity);

// --- display ------------------------------------------------------------------------

int osGetMultiGpuCount();   // 1: no driver reports GPUs working together
