/*
 * Turns a pass and a define mask into a pair of device shaders, and keeps the shaders in a fixed
 * set of slots that pairs share. FindOrAddPair gives a mask its number; GetPair realises the pair
 * on first use through FindOrCreateSlot and LoadSlotShader, which tries the local archive, the
 * prebuilt archive and then the compiler. NextFrame evicts old slots, drains the ring of delayed
 * releases and saves the archives from time to time. Locks are taken in the order video lock,
 * m_lockB, m_lockA; m_lockA is taken again by nested calls, so it must be re-entrant.
 */
#include "engine/video/vid_sdr_cache.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <zlib.h>

#include "engine/archive/obj_file_source.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/os/ds_stopwatch.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_sysinfo.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_sdr_report.h"

namespace {

vid_sdrCACHE* gShaderCache = nullptr;

constexpr int32_t kMaskWords = vid_sdrc::SDR_MASK_WORDS;
// A record in the release ring waits this many frames.
constexpr uint32_t kRingDelayFrames = 3;

// Orders slots by kind, pass, binary index and mask. m_slotIndex is kept sorted by this order, and
// the binary search in FindOrCreateSlot depends on it.
int CompareSlotKey(const vid_sdrCACHE::SLOT& slot, int32_t kind, int32_t pass, int32_t binaryIndex,
                   const uint32_t* mask)
{
    if (slot.kind != kind)
        return slot.kind < kind ? -1 : 1;
    if (slot.pass != pass)
        return slot.pass < pass ? -1 : 1;
    if (slot.binaryIndex != binaryIndex)
        return slot.binaryIndex < binaryIndex ? -1 : 1;
    if (slot.reserved != 0)
        return 1;
    return vid_sdrc::CompareMasks(slot.mask, mask);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A leading ".\" or "./" becomes the current directory; a trailing
// backslash is added when the text does not end in a separator.
dsSTRING NormaliseDirectory(const char* text)
{
    // With the current directory "C:\game", the text ".\shaders" becomes "C:\game\shaders\". When
    // the current directory cannot be read the path stays relative. A null or empty text becomes a
    // lone "\".
    std::string path = text ? text : "";
    if (path.size() >= 2 && path[0] == '.' && IsSeparator(path[1])) {
        char current[1024];
        if (osGetCurrentDirectory(current, int(sizeof current))) {
            std::string base = current;
            if (base.empty() || !IsSeparator(base.back()))
                base += '\\';
            path = base + path.substr(2);
        }
    }
    if (path.empty() || !IsSeparator(path.back()))
        path += '\\';
    return dsSTRING(path.c_str());
}

// The file part of a path without its directories and extension.
std::string FileStem(const char* path)
{
    std::string text = path ? path : "";
    // The colon counts as a separator too, so "d:dock.lvl" gives "dock". Only the last extension
    // goes: "maps\dock.v2.lvl" gives "dock.v2".
    const size_t slash = text.find_last_of("\\/:");
    if (slash != std::string::npos)
        text = text.substr(slash + 1);
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos)
        text = text.substr(0, dot);
    return text;
}

// Changes ASCII letters only, whatever the locale. The stamp list is sorted and searched by this
// form, so names differing only in case share one entry.
std::string LowerCase(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

uint32_t DefaultClock() { return dsGetTimeMs(); }

}   // namespace

vid_sdrCACHE::vid_sdrCACHE()
{
    m_platformName = "---";
    for (PAIR& pair : m_pairs) {
        std::memset(pair.mask, 0, sizeof pair.mask);
        pair.slot[0] = pair.slot[1] = NO_SLOT;
        pair.pass = vidPASS_NONE;
        pair.selector = 0;
    }
    // Fills each 16-bit cell with 0xFFFF, which the probe in FindOrAddPair has to read as NO_SLOT,
    // an empty cell.
    std::memset(m_pairHash, 0xFF, sizeof m_pairHash);
    // Nothing is held yet; the call is made to put every slot on the free stack.
    ClearAllSlots();
    m_clock = DefaultClock;
}

vid_sdrCACHE::~vid_sdrCACHE()
{
    // Objects still held go back to the device before their compiler goes.
    ClearAllSlots();
    m_frame = 0;
    delete m_compiler;
    m_compiler = nullptr;
    for (PASS_SET& set : m_passes) {
        delete set.local;
        delete set.prebuild;
        set = {};
    }
    // The global pointer is cleared only when it names this cache, so destroying a second cache
    // leaves the installed one in place.
    if (gShaderCache == this) {
        gShaderCache = nullptr;
        vidNewRecordGeneration();
    }
}

void vid_sdrCACHE::Init(const char* localDirectory, const char* sourceDirectory, const char* prebuildDirectory,
                        vid_sdrc::SDR_COMPILER* compiler)
{
    dsLOCK_GUARD lockA(&m_lockA);
    // An empty local directory stays empty instead of becoming "\": RebuildArchivesLocked tests
    // for it and then opens the local archives with an empty path.
    m_localDirectory = localDirectory && *localDirectory ? NormaliseDirectory(localDirectory) : dsSTRING();
    m_settings.sourceDirectory = NormaliseDirectory(sourceDirectory);
    m_prebuildDirectory = NormaliseDirectory(prebuildDirectory);
    // The cache owns its compiler and deletes it in the destructor. Passing the current one again
    // keeps it; a different one replaces and deletes it.
    if (m_compiler != compiler)
        delete m_compiler;
    m_compiler = compiler;
    if (m_compiler)
        m_compiler->SetSettings(&m_settings);
    m_platformName = "---";
    m_levelName = "initial_textures";
}

void vid_sdrCACHE::SetClock(CLOCK clock)
{
    dsLOCK_GUARD lockA(&m_lockA);
    m_clock = clock ? clock : DefaultClock;
    // The two clocks need not share a zero point, so the save interval starts afresh at the next
    // frame.
    m_saveClockStarted = false;
}

vid_sdrc::LOCAL_ARCHIVE* vid_sdrCACHE::GetLocalArchive(int32_t pass) const
{
    return pass >= 0 && pass < vidPASS_COUNT ? m_passes[pass].local : nullptr;
}

vid_sdrc::PREBUILD_ARCHIVE* vid_sdrCACHE::GetPrebuildArchive(int32_t pass) const
{
    return pass >= 0 && pass < vidPASS_COUNT ? m_passes[pass].prebuild : nullptr;
}

// --- platform, level and archives ---------------------------------------------

void vid_sdrCACHE::SetPlatform(const char* name, const char* vertexProfile, const char* pixelProfile,
                               uint8_t optionBits)
{
    // Changing the platform releases device shaders, so the video lock is needed, and it must come
    // before m_lockA.
    vidRUNNING_DRIVER_LOCK video;
    dsLOCK_GUARD lockA(&m_lockA);
    name = name ? name : "";
    vertexProfile = vertexProfile ? vertexProfile : "";
    pixelProfile = pixelProfile ? pixelProfile : "";
    // The archive paths depend on the name and the vertex profile, not on the option bits. A
    // change of the bits alone therefore drops the device shaders but leaves the archives open.
    if (m_platformName == name && m_settings.profiles[0] == vertexProfile && m_settings.profiles[1] == pixelProfile) {
        if (optionBits != m_optionBits) {
            m_optionBits = optionBits;
            ReleaseDeviceShadersLocked();
        }
        return;
    }
    m_platformName = name;
    m_settings.profiles[0] = vertexProfile;
    m_settings.profiles[1] = pixelProfile;
    m_optionBits = optionBits;
    ReleaseDeviceShadersLocked();
    RebuildArchivesLocked();
}

void vid_sdrCACHE::SetLevel(const char* levelPath)
{
    dsLOCK_GUARD lockA(&m_lockA);
    if (!levelPath || m_levelName == levelPath)
        return;
    m_levelName = FileStem(levelPath).c_str();
    RebuildArchivesLocked();
}

void vid_sdrCACHE::RebuildArchives()
{
    dsLOCK_GUARD lockA(&m_lockA);
    RebuildArchivesLocked();
}

// Saves and reopens the local archive and reloads the prebuilt one for each registered pass. The
// caller holds m_lockA.
void vid_sdrCACHE::RebuildArchivesLocked()
{
    const bool firstRebuild = m_rebuildCount == 0;
    ++m_rebuildCount;
    const std::string vertexProfile = m_settings.profiles[0].CStr();
    const size_t underscore = vertexProfile.find('_');
    // The profile's model suffix goes into the local file name: "vs_3_0" gives "local_3_0", so
    // each shader model has its own files. A profile without an underscore gives plain "local".
    const std::string stem =
        "local" + (underscore == std::string::npos ? std::string() : vertexProfile.substr(underscore));
    for (int32_t index = 0; index < vidPASS_COUNT; ++index) {
        vidPASS* pass = vidGetPass(index);
        if (!pass)
            continue;
        const char* shaderName = pass->GetName();
        const std::string localPath = m_localDirectory.IsEmpty()
                                          ? std::string()
                                          : std::string(m_localDirectory.CStr()) + stem + "_" + shaderName + ".sdrc";
        const std::string base = std::string(m_prebuildDirectory.CStr()) + (pass->UsesCommonCache() ? "common_" : "") +
                                 m_platformName.CStr() + "_" + shaderName;
        // Packages are read into memory on the first rebuild only; later ones, after a platform or
        // level change, leave the registered sources as they are.
        if (firstRebuild) {
            // The package goes in as a file source under its base name,
            // replacing whatever was registered under that name.
            fioFILE_MEM package;
            const std::string packagePath = base + ".sdc";
            if (package.LoadFile(packagePath.c_str()) && package.GetSize() > 0) {
                const std::string sourceName = FileStem(base.c_str());
                void* block = dsMalloc(size_t(package.GetSize()), __FILE__, __LINE__);
                std::memcpy(block, package.GetBuffer(), size_t(package.GetSize()));
                fioSYSTEM::Get().RemoveSource(sourceName.c_str());
                if (fioFILE_SOURCE* source =
                        fioFILE_SOURCE::Create(sourceName.c_str(), block, int32_t(package.GetSize()), true, 0x10000000))
                    fioSYSTEM::Get().AddSource(source);
                else
                    dsFree(block);
            }
        }
        PASS_SET& set = m_passes[index];
        if (set.local) {
            // Saved before it is cleared, or shaders compiled since the last save would be lost.
            // The include stamps are cleared with the entries they belong to.
            set.local->Save();
            set.local->Clear();
            set.local->ClearIncludes();
        } else {
            set.local = new vid_sdrc::LOCAL_ARCHIVE(this, &pass->GetDefines());
        }
        set.local->Open(localPath.c_str());
        if (set.prebuild)
            set.prebuild->Reset();
        else
            set.prebuild = new vid_sdrc::PREBUILD_ARCHIVE(this, &pass->GetDefines());
        set.prebuild->Load(base.c_str());
    }
}

void vid_sdrCACHE::SaveArchives()
{
    dsLOCK_GUARD lockA(&m_lockA);
    for (PASS_SET& set : m_passes)
        if (set.local)
            set.local->Save();
}

// --- pairs ----------------------------------------------------------------------

int32_t vid_sdrCACHE::FindOrAddPair(const uint32_t* mask, int32_t pass, uint8_t selector)
{
    if (!mask || pass < 0 || pass >= vidPASS_COUNT)
        return -1;
    // Mixes pass, selector and all mask words into the start cell. The hash only chooses where
    // probing begins; a hit is decided by the full comparison below.
    uint32_t hash = 2166136261u ^ (uint32_t(pass) << 8 | selector);
    for (int32_t i = 0; i < kMaskWords; ++i)
        hash = (hash ^ mask[i]) * 16777619u;
    hash ^= hash >> 15;
    hash *= 0x2C1B3C6Du;
    hash ^= hash >> 12;
    constexpr uint32_t kHashMask = uint32_t(PAIR_HASH_SIZE - 1);
    // Held over both the search and the insertion, so two threads asking for the same new mask
    // cannot add it twice, and the empty cell found stays empty until it is filled.
    dsLOCK_GUARD lockB(&m_lockB);
    uint32_t at = hash & kHashMask;
    for (;; at = (at + 1) & kHashMask) {
        const uint16_t number = m_pairHash[at];
        // An empty cell proves the mask is not listed, because pairs are never removed one by one;
        // FlushAll empties the whole table. The table must therefore always keep at least one
        // empty cell, or the probe would not end.
        if (number == NO_SLOT)
            break;
        const PAIR& entry = m_pairs[number];
        if (entry.pass == pass && entry.selector == selector && std::memcmp(entry.mask, mask, sizeof entry.mask) == 0)
            return number;
    }
    // GetPair reads the pairs under m_lockA alone, so writing a new one needs that lock as well as
    // m_lockB.
    dsLOCK_GUARD lockA(&m_lockA);
    if (m_pairCount >= MAX_PAIRS)
        return -1;
    const int32_t number = m_pairCount;
    PAIR& entry = m_pairs[number];
    std::memcpy(entry.mask, mask, sizeof entry.mask);
    entry.slot[0] = entry.slot[1] = NO_SLOT;
    entry.pass = uint8_t(pass);
    entry.selector = selector;
    m_pairHash[at] = uint16_t(number);
    m_pairCount = number + 1;
    return number;
}

// Answers whether the pair number exists, not whether its shaders do: a shader that could not be
// made comes back null with a true result. The usual case, both slots bound, needs m_lockA only.
bool vid_sdrCACHE::GetPair(int32_t pair, void** vertexShader, void** pixelShader, PAIR* entry)
{
    void* shaders[2] = {nullptr, nullptr};
    bool found = false;
    {
        dsLOCK_GUARD lockA(&m_lockA);
        // Both slots must be bound here. With only one bound, the slower path below realises the
        // other.
        if (pair >= 0 && pair < m_pairCount && m_pairs[pair].slot[0] != NO_SLOT && m_pairs[pair].slot[1] != NO_SLOT) {
            for (int32_t kind = 0; kind < 2; ++kind) {
                SLOT& slot = m_slots[m_pairs[pair].slot[kind]];
                slot.lastUsed = m_frame;
                shaders[kind] = slot.shader;
            }
            if (entry)
                *entry = m_pairs[pair];
            found = true;
        }
    }
    if (!found) {
        // Realising may create device objects: the video lock comes first.
        vidRUNNING_DRIVER_LOCK video;
        dsLOCK_GUARD lockA(&m_lockA);
        // Tested again because m_lockA was given up in between: a flush may have dropped the pair,
        // or another thread may have bound its slots.
        if (pair >= 0 && pair < m_pairCount) {
            for (int32_t kind = 0; kind < 2; ++kind) {
                if (m_pairs[pair].slot[kind] == NO_SLOT)
                    RealiseShader(pair, kind);
                if (m_pairs[pair].slot[kind] != NO_SLOT) {
                    SLOT& slot = m_slots[m_pairs[pair].slot[kind]];
                    // The stamp marks the slot as used in this frame, which puts it last in line
                    // when NextFrame evicts.
                    slot.lastUsed = m_frame;
                    shaders[kind] = slot.shader;
                }
            }
            if (entry)
                *entry = m_pairs[pair];
            found = true;
        }
    }
    if (vertexShader)
        *vertexShader = shaders[0];
    if (pixelShader)
        *pixelShader = shaders[1];
    return found;
}

// Binds one half of a pair, kind 0 being the vertex and 1 the pixel shader, and loads its shader.
// GetPair calls it with the video lock and m_lockA held.
bool vid_sdrCACHE::RealiseShader(int32_t pair, int32_t kind)
{
    dsLOCK_GUARD lockA(&m_lockA);
    if (pair < 0 || pair >= m_pairCount || kind < 0 || kind > 1)
        return false;
    PAIR& entry = m_pairs[pair];
    uint16_t slot = entry.slot[kind];
    if (slot == NO_SLOT) {
        slot = FindOrCreateSlot(kind, entry.pass, entry.mask);
        if (slot == NO_SLOT) {
            ReportMissingVariant(kind, entry.pass, entry.mask, "no free shader slot");
            return false;
        }
    }
    const bool loaded = LoadSlotShader(slot);
    // Bound even when the load failed. Later GetPair calls then return null at once instead of
    // searching and compiling every time, until the slot is freed and the binding cleared.
    entry.slot[kind] = slot;
    return loaded;
}

// --- slots ----------------------------------------------------------------------

void vid_sdrCACHE::ReportMissingVariant(int32_t kind, int32_t pass, const uint32_t* mask, const char* what)
{
    const vidPASS* owner = vidGetPass(pass);
    // The mask is cut down to the bits this kind uses, as FindOrCreateSlot does, so the report
    // names the variant that was looked up. Cutting an already reduced mask changes nothing.
    uint32_t reduced[kMaskWords];
    std::memcpy(reduced, mask, sizeof reduced);
    if (owner) {
        const vidPASS_DEFINES& defines = owner->GetDefines();
        const uint32_t* kindMask = kind == vid_sdrc::SDR_KIND_VERTEX ? defines.vertexMask : defines.pixelMask;
        for (int32_t i = 0; i < kMaskWords; ++i)
            reduced[i] &= kindMask[i];
    }
    const std::string text = std::string(owner && owner->GetName() ? owner->GetName() : "?") + "." +
                             vid_sdrc::SourceExtension(kind) + ": " + what;
    vidReportShaderFailure(pass, kind, reduced, text.c_str());
}

// Finds the slot of a shader variant or takes a free one; NO_SLOT when none is left. It evicts
// nothing itself: NextFrame keeps a reserve of free slots. The pass must be in range, since it
// indexes m_passes unchecked.
uint16_t vid_sdrCACHE::FindOrCreateSlot(int32_t kind, int32_t pass, const uint32_t* pairMask)
{
    uint32_t mask[kMaskWords];
    std::memcpy(mask, pairMask, sizeof mask);
    if (const vidPASS* passObject = vidGetPass(pass)) {
        const vidPASS_DEFINES& defines = passObject->GetDefines();
        const uint32_t* kindMask = kind == vid_sdrc::SDR_KIND_VERTEX ? defines.vertexMask : defines.pixelMask;
        // Pairs that differ only in bits this kind ignores share a slot: with a kind mask of 0x0F,
        // the words 0x13 and 0x23 both become 0x03.
        for (int32_t i = 0; i < kMaskWords; ++i)
            mask[i] &= kindMask[i];
    }
    // Stays -1 when there is no prebuilt archive or it does not list the mask; it is part of the
    // sort key either way.
    int32_t binaryIndex = -1;
    if (const vid_sdrc::PREBUILD_ARCHIVE* prebuild = m_passes[pass].prebuild) {
        int32_t index = -1;
        if (prebuild->FindBinaryIndex(mask, kind, index))
            binaryIndex = index;
    }
    int32_t low = 0;
    int32_t high = m_slotIndexCount;
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        const int order = CompareSlotKey(m_slots[m_slotIndex[middle]], kind, pass, binaryIndex, mask);
        if (order == 0) {
            m_slots[m_slotIndex[middle]].lastUsed = m_frame;
            return m_slotIndex[middle];
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (m_freeCount == 0)
        return NO_SLOT;
    const uint16_t number = m_freeStack[--m_freeCount];
    SLOT& slot = m_slots[number];
    std::memcpy(slot.mask, mask, sizeof slot.mask);
    slot.shader = nullptr;
    slot.lastUsed = m_frame;
    slot.binaryIndex = binaryIndex;
    slot.pass = uint8_t(pass);
    slot.kind = uint8_t(kind);
    slot.reserved = 0;
    // The search ended with low at the place where the new key belongs. Moving the tail up by one
    // there keeps the index sorted without another sort.
    std::memmove(m_slotIndex + low + 1, m_slotIndex + low, sizeof(uint16_t) * size_t(m_slotIndexCount - low));
    m_slotIndex[low] = number;
    ++m_slotIndexCount;
    return number;
}

// Makes sure the slot has its shader, asking the cheapest source first and compiling last. True
// when the shader was there already or bytecode was found and passed to the compiler's
// CreateShader.
bool vid_sdrCACHE::LoadSlotShader(uint16_t number)
{
    SLOT& slot = m_slots[number];
    slot.lastUsed = m_frame;
    if (slot.shader)
        return true;
    PASS_SET& set = m_passes[slot.pass];
    dsVECTOR<uint8_t> bytecode;
    bool have = set.local && set.local->Find(slot.mask, slot.kind, bytecode);
    if (!have && set.prebuild && set.prebuild->IsLoaded())
        have = set.prebuild->GetBinary(slot.kind, slot.mask, bytecode) >= 0;
    if (!have && m_compiler) {
        vid_sdrc::INCLUDE_LIST includes;
        have = m_compiler->Compile(slot.kind, slot.pass, slot.mask, bytecode, m_levelName.CStr(), &includes);
        if (have && set.local) {
            // A compiled result goes into the local archive with the stamps of the files it
            // included, so the next load of this variant finds it there without compiling.
            set.local->Add(slot.mask, slot.kind, bytecode.Data(), uint32_t(bytecode.Count()));
            for (int32_t i = 0; i < includes.Count(); ++i)
                set.local->AddIncludeStamp(includes[i].CStr(), GetSourceStamp(includes[i].CStr()));
        }
    }
    // Reported here only without a compiler; when a compiler is present and its compile fails,
    // this function reports nothing.
    if (!have && !m_compiler)
        ReportMissingVariant(slot.kind, slot.pass, slot.mask, "in no shader archive, and no compiler to make it");
    // Device objects are made through the compiler, so bytecode from an archive is not enough
    // without one.
    if (!have || !m_compiler)
        return false;
    void* shader = nullptr;
    m_compiler->CreateShader(slot.kind, slot.pass, slot.mask, bytecode, shader);
    slot.shader = shader;
    return true;
}

// Resets the slot and puts it on the free stack, nothing more. The caller must first release or
// queue the shader, and must also take the number out of m_slotIndex and out of the pairs.
void vid_sdrCACHE::FreeSlot(uint16_t number)
{
    SLOT& slot = m_slots[number];
    std::memset(slot.mask, 0, sizeof slot.mask);
    slot.shader = nullptr;
    slot.lastUsed = 0;
    slot.binaryIndex = -1;
    slot.pass = vidPASS_NONE;
    slot.kind = FREE_KIND;
    slot.reserved = 0;
    if (m_freeCount < MAX_SLOTS)
        m_freeStack[m_freeCount++] = number;
}

void vid_sdrCACHE::ReleaseObject(uint8_t kind, void* shader)
{
    if (shader && m_compiler)
        m_compiler->ReleaseShader(kind, shader);
}

// Releases every shader, queued ones included, and frees all slots. Pair bindings are left alone,
// so callers with pairs must reset them, as ReleaseDeviceShadersLocked and FlushAll do.
void vid_sdrCACHE::ClearAllSlots()
{
    for (int32_t i = 0; i < m_slotIndexCount; ++i) {
        SLOT& slot = m_slots[m_slotIndex[i]];
        ReleaseObject(slot.kind, slot.shader);
        slot.shader = nullptr;
    }
    DrainRing(true);
    m_slotIndexCount = 0;
    m_freeCount = 0;
    // Pushed from the highest number down, so slot 0 ends on top of the stack and is handed out
    // first.
    for (int32_t number = MAX_SLOTS - 1; number >= 0; --number)
        FreeSlot(uint16_t(number));
}

// Unbinds the freed slots from all pairs. A binding left behind would show another variant's
// shader once the slot is reused. The array is indexed by slot number.
void vid_sdrCACHE::ClearSlotReferences(const bool* freed)
{
    for (int32_t i = 0; i < m_pairCount; ++i)
        for (uint16_t& slot : m_pairs[i].slot)
            if (slot != NO_SLOT && freed[slot])
                slot = NO_SLOT;
}

void vid_sdrCACHE::DrainRing(bool all)
{
    while (m_ringCount > 0) {
        // Records are queued in frame order, so when the head is not due, none behind it is and
        // the loop can stop.
        if (!all && !RingHeadDue(m_frame))
            break;
        RING_RECORD& record = m_ring[m_ringRead];
        ReleaseObject(record.kind, record.shader);
        record = {};
        m_ringRead = (m_ringRead + 1) % RING_SIZE;
        --m_ringCount;
    }
}

// --- frames and flushes -----------------------------------------------------------

bool vid_sdrCACHE::EvictionDue() const { return MIN_FREE_SLOTS - m_freeCount > 0 && m_slotIndexCount > 0; }

bool vid_sdrCACHE::RingHeadDue(uint32_t frame) const
{
    // A record queued in frame 10 is due from frame 13. The unsigned subtraction stays right when
    // the frame counter wraps.
    return m_ringCount > 0 && frame - m_ring[m_ringRead].frame >= kRingDelayFrames;
}

// The frame AdvanceFrame counts is the one whose ring records drain.
bool vid_sdrCACHE::FrameReleasesObjects() const { return EvictionDue() || RingHeadDue(m_frame + 1); }

void vid_sdrCACHE::NextFrame()
{
    // The video lock (a context bind and release on this thread) only for a
    // frame that releases device objects; the others count the frame under
    // A alone.
    {
        dsLOCK_GUARD lockA(&m_lockA);
        // Without eviction or a due record, AdvanceFrame has nothing to release, which is why it
        // may run without the video lock.
        if (!FrameReleasesObjects()) {
            AdvanceFrame();
            return;
        }
    }
    vidRUNNING_DRIVER_LOCK video;
    dsLOCK_GUARD lockA(&m_lockA);
    // Tested afresh, because m_lockA was released while waiting for the video lock and the slots
    // may have changed.
    if (EvictionDue()) {
        const int32_t needed = MIN_FREE_SLOTS - m_freeCount;
        // The oldest stamps go first; the lowest slot number wins a tie.
        int32_t count = 0;
        for (int32_t i = 0; i < m_slotIndexCount; ++i) {
            const uint16_t number = m_slotIndex[i];
            // Stamp and slot number share one key, so a plain comparison gives the eviction order:
            // stamp 5 in slot 3 is 0x50003 and goes before stamp 6 in slot 0, 0x60000.
            m_evictScratch[count++] = (uint64_t(m_slots[number].lastUsed) << 16) | number;
        }
        const int32_t evict = std::min(needed, count);
        // Brings the lowest keys to the front without sorting the rest. EvictionDue guarantees a
        // positive need and at least one slot in use, so evict is at least 1 and the pointer stays
        // inside the array.
        std::nth_element(m_evictScratch, m_evictScratch + evict - 1, m_evictScratch + count);
        bool freed[MAX_SLOTS] = {};
        for (int32_t i = 0; i < evict; ++i) {
            const uint16_t number = uint16_t(m_evictScratch[i] & 0xFFFF);
            freed[number] = true;
            // Must come before FreeSlot, which wipes the kind and the shader pointer read here.
            ReleaseObject(m_slots[number].kind, m_slots[number].shader);
            FreeSlot(number);
        }
        int32_t kept = 0;
        // Compacts in place and keeps the order of the remaining slots, so the index stays sorted.
        for (int32_t i = 0; i < m_slotIndexCount; ++i)
            if (!freed[m_slotIndex[i]])
                m_slotIndex[kept++] = m_slotIndex[i];
        m_slotIndexCount = kept;
        ClearSlotReferences(freed);
    }
    AdvanceFrame();
}

void vid_sdrCACHE::AdvanceFrame()
{
    // Counted before draining: FrameReleasesObjects tested the ring against m_frame + 1, and both
    // must look at the same frame.
    ++m_frame;
    DrainRing(false);
    const uint32_t now = m_clock();
    // The first frame only starts the interval. After that the archives are saved once more than
    // SAVE_INTERVAL_MS has passed, and the interval begins again.
    if (!m_saveClockStarted) {
        m_saveClockStarted = true;
        m_saveClockStart = now;
    } else if (now - m_saveClockStart > SAVE_INTERVAL_MS) {
        SaveArchives();
        m_saveClockStart = now;
    }
}

// Drops the slots of the listed passes, while the pairs keep their numbers and masks and are
// realised again by the next GetPair. Numbers outside the pass range are skipped.
void vid_sdrCACHE::FlushPasses(const int32_t* passes, int32_t count)
{
    vidRUNNING_DRIVER_LOCK video;
    dsLOCK_GUARD lockA(&m_lockA);
    // Source stamps are forgotten as well, so the next compile reads the files again and stamps
    // their present contents.
    m_stamps.Clear();
    for (int32_t p = 0; p < count && passes; ++p) {
        const int32_t pass = passes[p];
        if (pass < 0 || pass >= vidPASS_COUNT)
            continue;
        bool freed[MAX_SLOTS] = {};
        int32_t kept = 0;
        for (int32_t i = 0; i < m_slotIndexCount; ++i) {
            const uint16_t number = m_slotIndex[i];
            SLOT& slot = m_slots[number];
            if (slot.pass != pass) {
                m_slotIndex[kept++] = number;
                continue;
            }
            if (slot.shader) {
                if (m_ringCount >= RING_SIZE) {
                    // A full ring: this one goes at once.
                    ReleaseObject(slot.kind, slot.shader);
                } else {
                    // Queued instead of released, which keeps the object alive for
                    // kRingDelayFrames more frames. The kind is stored along because FreeSlot
                    // clears it in the slot.
                    m_ring[m_ringWrite] = {slot.shader, m_frame, slot.kind};
                    m_ringWrite = (m_ringWrite + 1) % RING_SIZE;
                    ++m_ringCount;
                }
            }
            freed[number] = true;
            FreeSlot(number);
        }
        m_slotIndexCount = kept;
        ClearSlotReferences(freed);
        if (m_passes[pass].prebuild)
            m_passes[pass].prebuild->Reset();
    }
}

// Forgets pairs as well as slots, so numbers handed out earlier no longer name their pairs; the
// new record generation is started for that reason. m_lockB is needed because the hash table is
// emptied.
void vid_sdrCACHE::FlushAll()
{
    vidRUNNING_DRIVER_LOCK video;
    dsLOCK_GUARD lockB(&m_lockB);
    dsLOCK_GUARD lockA(&m_lockA);
    ClearAllSlots();
    for (int32_t i = 0; i < m_pairCount; ++i) {
        PAIR& pair = m_pairs[i];
        std::memset(pair.mask, 0, sizeof pair.mask);
        pair.slot[0] = pair.slot[1] = NO_SLOT;
        pair.pass = vidPASS_NONE;
        pair.selector = 0;
    }
    m_pairCount = 0;
    std::memset(m_pairHash, 0xFF, sizeof m_pairHash);
    vidNewRecordGeneration();
}

void vid_sdrCACHE::ReleaseDeviceShaders()
{
    vidRUNNING_DRIVER_LOCK video;
    dsLOCK_GUARD lockA(&m_lockA);
    ReleaseDeviceShadersLocked();
}

// Unbinds every pair but keeps its number and mask, so callers may go on using pair numbers and
// GetPair makes the shaders again on demand.
void vid_sdrCACHE::ReleaseDeviceShadersLocked()
{
    ClearAllSlots();
    for (int32_t i = 0; i < m_pairCount; ++i)
        m_pairs[i].slot[0] = m_pairs[i].slot[1] = NO_SLOT;
}

// --- source stamps ----------------------------------------------------------------

void vid_sdrCACHE::ClearStamps()
{
    dsLOCK_GUARD lockA(&m_lockA);
    m_stamps.Clear();
}

// Gives the CRC-32 of a source file's contents, read once and then remembered until the stamps are
// cleared. A missing name or an unreadable file gives 0.
uint32_t vid_sdrCACHE::GetSourceStamp(const char* fileName)
{
    if (!fileName || !*fileName)
        return 0;
    dsLOCK_GUARD lockA(&m_lockA);
    const std::string name = LowerCase(fileName);
    int32_t low = 0;
    int32_t high = m_stamps.Count();
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        const int order = std::strcmp(m_stamps[middle].name.CStr(), name.c_str());
        if (order == 0)
            return m_stamps[middle].stamp;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    const void* data = nullptr;
    int32_t size = 0;
    // A failed load is not remembered, so the next call tries the file again.
    if (!fioSYSTEM::Get().LoadFile(m_settings.sourceDirectory.CStr(), fileName, data, size))
        return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    if (size > 0)
        crc = crc32(crc, static_cast<const Bytef*>(data), uInt(size));
    fioSYSTEM::Get().FreeLoaded(data);
    // The search left low at the sorted position of the name, so inserting there keeps the list
    // ready for the next binary search.
    m_stamps.Insert(low, STAMP{dsSTRING(name.c_str()), uint32_t(crc)});
    return uint32_t(crc);
}

// --- the global cache ---------------------------------------------------------------

vid_sdrCACHE* vidGetShaderCache() { return gShaderCache; }

// Installs the cache without deleting the one before it; that stays with its owner. Pair numbers
// belong to one cache, so a new record generation starts with the change.
void vidSetShaderCache(vid_sdrCACHE* cache)
{
    gShaderCache = cache;
    vidNewRecordGeneration();
}

// Advances the installed cache by one frame and answers 1, or 0 when none is installed.
int vidShaderCacheEndFrame()
{
    vid_sdrCACHE* cache = gShaderCache;
    if (!cache)
        return 0;
    cache->NextFrame();
    return 1;
}
