// Compiled copies of animation projects in the user's cache folder.
#include "engine/anim/anm_project_cache.h"

#include <cstring>
#include <utility>

#include "engine/anim/anm_animation.h"
#include "engine/anim/anm_data_loader.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_skel_dict.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fnm_name.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_sysinfo.h"
#include "engine/ps/ps_loader.h"

namespace {

// "APJC" read as a little-endian word. The cache is this machine's: it is
// written in its byte order and never swapped.
constexpr uint32_t kCacheMagic = 0x434A5041u;
// A stamp's size for a file that was not there.
constexpr int64_t kAbsent = -1;
// The head: magic, cache version, form version, a zero word, then the
// checksum of every byte after it.
constexpr int32_t kProjectCacheHeadBytes = 24;
constexpr int32_t kChecksumAt = 16;

struct STAMP {
    int64_t size = kAbsent;
    uint64_t time = 0;
};

// The file's size and modification time; absent when it is not there.
STAMP StampOf(const char* path)
{
    STAMP stamp;
    osFILE_INFO info{};
    uint64_t time = 0;
    if (path && *path && osGetFileInfo(path, &info, nullptr) && osGetFileTime(path, &time)) {
        stamp.size = info.size;
        stamp.time = time;
    }
    return stamp;
}

// A hash of the bytes, 64 at a time in eight independent lanes (as many
// multiplies in flight as the processor takes): a damaged value byte, which
// no count check would see, is caught for a fraction of the read's cost.
uint64_t Checksum(const uint8_t* bytes, size_t size)
{
    constexpr uint64_t kMix = 0xff51afd7ed558ccdull;
    constexpr int kLanes = 8;
    uint64_t lanes[kLanes];
    for (int k = 0; k < kLanes; ++k)
        lanes[k] = (0x9E3779B97F4A7C15ull ^ size) + uint64_t(k) * 0xC2B2AE3D27D4EB4Full;
    size_t i = 0;
    for (; i + kLanes * 8 <= size; i += kLanes * 8)
        for (int k = 0; k < kLanes; ++k) {
            uint64_t word;
            std::memcpy(&word, bytes + i + size_t(k) * 8, 8);
            lanes[k] = (lanes[k] ^ word) * kMix;
            lanes[k] ^= lanes[k] >> 29;
        }
    uint64_t hash = lanes[0];
    for (int k = 1; k < kLanes; ++k)
        hash = (hash ^ lanes[k]) * kMix;
    for (; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash ^ (hash >> 32);
}

void PutWord(fioFILE& file, uint32_t value) { file.Write(&value, 4); }
void PutStamp(fioFILE& file, const STAMP& stamp)
{
    file.Write(&stamp.size, 8);
    file.Write(&stamp.time, 8);
}

bool GetWord(fioFILE& file, uint32_t& value) { return file.Read(&value, 4) == 4; }
// The stamp on file equals the file's now.
bool StampHolds(fioFILE& file, const char* path)
{
    STAMP kept;
    if (file.Read(&kept.size, 8) != 8 || file.Read(&kept.time, 8) != 8)
        return false;
    const STAMP now = StampOf(path);
    return now.size == kept.size && (now.size == kAbsent || now.time == kept.time);
}

// Where the data loader finds an animation file on disk; empty when it
// reads from the packages only.
dsSTRING AnimationDiskPath(const animDATA_LOADER& loader, const char* name, bool fromPackages)
{
    char path[osMAX_PATH];
    if (fromPackages ||
        !fioMakeFileName(loader.GetLoadFolder().CStr(), name, animDATA_LOADER::GetFileExtension(), path, true))
        return dsSTRING();
    return dsSTRING(path);
}

// The position of a sequence among its animation's; -1 when it is not one.
int32_t SequencePosition(const animANIMATION& data, const m3dANIM_RANGE* sequence)
{
    const int32_t count = data.GetSequenceCount();
    if (count > 0) {
        const ptrdiff_t at = sequence - data.GetSequence(0);
        if (at >= 0 && at < count && data.GetSequence(int32_t(at)) == sequence)
            return int32_t(at);
    }
    for (int32_t i = 0; i < count; ++i)
        if (data.GetSequence(i) == sequence)
            return i;
    return -1;
}

void HashText(uint64_t& hash, const dsSTRING& text)
{
    for (int32_t i = 0; i <= text.Length(); ++i)   // the terminator parts the names
        hash = (hash ^ uint8_t(text.CStr()[i])) * 1099511628211ull;
}

void HashList(uint64_t& hash, const dsVECTOR<dsSTRING>& names)
{
    hash = (hash ^ uint64_t(names.Count())) * 1099511628211ull;
    for (const dsSTRING& name : names)
        HashText(hash, name);
}

// The loader's file-system search, which finds class-tree files by name;
// null when the loader reads through another preprocessor.
const psINCLUDE_PREPROCESSOR* FileSearch()
{
    psLOADER* loader = psLOADER::Get();
    return loader ? dynamic_cast<const psINCLUDE_PREPROCESSOR*>(loader->GetIncludePreprocessor()) : nullptr;
}

// A hash of the search's folders in order; 0 without a search.
uint64_t SearchHash(const psINCLUDE_PREPROCESSOR* search)
{
    if (!search)
        return 0;
    uint64_t hash = 14695981039346656037ull;
    HashList(hash, search->GetSearchDirectories());
    return hash;
}

// Names are short: a plain loop beats the library's compare.
bool SameText(const dsSTRING& a, const dsSTRING& b)
{
    const int32_t length = a.Length();
    if (length != b.Length())
        return false;
    const char* p = a.CStr();
    const char* q = b.CStr();
    for (int32_t i = 0; i < length; ++i)
        if (p[i] != q[i])
            return false;
    return true;
}

// A record's binding as the cache holds it.
struct BINDING {
    int32_t file;
    int32_t sequence;
    uint32_t flags;
    int32_t layer;
};

}   // namespace

uint64_t animSchemaHash()
{
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    uint64_t hash = 14695981039346656037ull;
    HashList(hash, schema.boolNames);
    HashList(hash, schema.floatNames);
    HashList(hash, schema.stringNames);
    hash = (hash ^ uint64_t(schema.enums.Count())) * 1099511628211ull;
    for (const animSEQ_PROP_ENUM& type : schema.enums) {
        HashText(hash, type.name);
        HashList(hash, type.values);
    }
    return hash;
}

animPROJECT_CACHE::animPROJECT_CACHE(const char* sourcePath, const char* cachePath, const char* recordName)
    : m_sourcePath(sourcePath ? sourcePath : ""), m_cachePath(cachePath ? cachePath : ""),
      m_recordName(recordName ? recordName : "")
{
}

animPROJECT_CACHE animPROJECT_CACHE::ForRecord(const char* recordName)
{
    const psINCLUDE_PREPROCESSOR* files = FileSearch();
    if (!files || !recordName || !*recordName)
        return animPROJECT_CACHE();
    const dsSTRING source = files->FindDiskPath(recordName);
    char folder[osMAX_PATH];
    if (source.IsEmpty() || !osGetKeyedCacheFolder("anim_projects", source.CStr(), folder, sizeof folder))
        return animPROJECT_CACHE();
    // The record's file name, kept to letters, digits, '_' and '-'.
    const char* name = recordName;
    for (const char* p = recordName; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            name = p + 1;
    dsSTRING file;
    for (const char* p = name; *p && *p != '.' && file.Length() < 64; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        file += plain ? c : '_';
    }
    return animPROJECT_CACHE(source.CStr(), (dsSTRING(folder) + file + ".apc").CStr(), recordName);
}

dsVECTOR<uint8_t> animPROJECT_CACHE::SaveBytes(const animPROJECT& project,
                                               const dsVECTOR<animCLASS_TREE_FILE>& included,
                                               const dsVECTOR<dsSTRING>& animations, const animDATA_LOADER& loader,
                                               bool fromPackages) const
{
    dsVECTOR<uint8_t> none;
    const psINCLUDE_PREPROCESSOR* search = FileSearch();
    if (!IsUsable())
        return none;
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    PutWord(out, kCacheMagic);
    PutWord(out, animPROJECT_CACHE_VERSION);
    PutWord(out, animPROJECT_FORM_VERSION);
    PutWord(out, 0);
    const uint64_t checksumLater = 0;
    out.Write(&checksumLater, 8);
    const uint64_t schema = animSchemaHash();
    out.Write(&schema, 8);
    const uint64_t folders = SearchHash(search);
    out.Write(&folders, 8);
    // The record first, then each file it includes: the name it was asked
    // by (none for a file known by its path alone), where the search found
    // it, and its stamp. A name is found again through the search at load.
    const auto putFile = [&](const dsSTRING& name, const dsSTRING& path) {
        const STAMP stamp = StampOf(path.CStr());
        if (stamp.size == kAbsent || (!name.IsEmpty() && !search))
            return false;
        fioWriteString(&out, name);
        fioWriteString(&out, path);
        PutStamp(out, stamp);
        return true;
    };
    PutWord(out, uint32_t(included.Count() + 1));
    if (!putFile(m_recordName, m_sourcePath))
        return none;
    for (const animCLASS_TREE_FILE& file : included)
        if (!putFile(file.name, file.path))
            return none;
    PutWord(out, fromPackages ? 1 : 0);
    fioWriteString(&out, loader.GetLoadFolder());
    PutWord(out, uint32_t(animations.Count()));
    for (const dsSTRING& name : animations) {
        // A file not on disk is kept absent by its folder's stamp: a file
        // made there (or taken away) changes the folder's time, and one
        // stamp serves every absent file of the folder.
        dsSTRING path = AnimationDiskPath(loader, name.CStr(), fromPackages);
        STAMP stamp = StampOf(path.CStr());
        if (stamp.size == kAbsent && !path.IsEmpty()) {
            char folder[osMAX_PATH];
            path = fioGetDirPart(path.CStr(), folder) && folder[0] ? dsSTRING(folder) : dsSTRING("./");
            stamp = StampOf(path.CStr());
        }
        fioWriteString(&out, name);
        PutWord(out, loader.Find(name.CStr()) ? 1 : 0);
        fioWriteString(&out, path);
        PutStamp(out, stamp);
    }
    // Every record's binding, in holding order.
    dsVECTOR<BINDING> bindings;
    dsVECTOR<const animANIMATION*> data;
    for (int32_t h = 0; h < project.GetHoldingCount(); ++h) {
        const animHOLDING& holding = *project.GetHolding(h);
        data.Clear();
        for (const dsSTRING& name : holding.files)
            data.Push(loader.Find(name.CStr()));
        for (const animSEQ_PROPS& record : holding.records) {
            bindings.Push(BINDING{-1, -1, 0u, 0});
            BINDING& binding = bindings.Last();
            if (!record.sequence)
                continue;
            // The last file that has it: a later file of a holding wins.
            for (int32_t f = data.Count() - 1; f >= 0 && binding.file < 0; --f) {
                const int32_t at = data[f] ? SequencePosition(*data[f], record.sequence) : -1;
                if (at >= 0)
                    binding = BINDING{f, at, record.sequence->flags, record.sequence->layerIndex};
            }
            if (binding.file < 0)
                return none;
        }
    }
    // The bindings and the project start on word boundaries, where they
    // are read in place.
    const uint8_t zeros[4] = {};
    PutWord(out, uint32_t(bindings.Count()));
    out.Write(zeros, (4 - out.GetPosition() % 4) % 4);
    if (!bindings.IsEmpty())
        out.Write(bindings.Data(), bindings.Count() * int32_t(sizeof(BINDING)));
    if (!project.Save(out) || out.HasError())
        return none;
    dsVECTOR<uint8_t> bytes;
    bytes.InsertRange(0, out.GetBuffer(), out.GetSize());
    const uint64_t checksum =
        Checksum(bytes.Data() + kProjectCacheHeadBytes, size_t(bytes.Count() - kProjectCacheHeadBytes));
    std::memcpy(bytes.Data() + kChecksumAt, &checksum, 8);
    return bytes;
}

bool animPROJECT_CACHE::Save(const animPROJECT& project, const dsVECTOR<animCLASS_TREE_FILE>& included,
                             const dsVECTOR<dsSTRING>& animations, const animDATA_LOADER& loader,
                             bool fromPackages) const
{
    const dsVECTOR<uint8_t> bytes = SaveBytes(project, included, animations, loader, fromPackages);
    char folder[osMAX_PATH];
    if (bytes.IsEmpty() || !fioGetDirPart(m_cachePath.CStr(), folder))
        return false;
    if (!osCreateDirectoryPath(folder))
        return false;
    // The old copy goes and the new one is made where nothing is: a link
    // planted at the name is removed, never written through (it could lead
    // into the data). A writer that loses a race to another fails whole.
    osDeleteFile(m_cachePath.CStr());
    osREPLACEMENT replacement = osBeginReplace(m_cachePath.CStr(), osFILE_NEW_ONLY);
    if (!replacement)
        return false;
    if (osWriteFile(osGetReplaceFile(replacement), bytes.Data(), bytes.Count()) != bytes.Count()) {
        osAbandonReplace(replacement);
        return false;
    }
    return osCommitReplace(replacement);
}

bool animPROJECT_CACHE::Load(animPROJECT& project, animSKEL_DICT_STORE& store, animDATA_LOADER& loader) const
{
    if (!IsUsable())
        return false;
    // Read into memory kept from one load to the next: fresh pages for a
    // large file cost more than reading it. A load takes the memory for
    // itself while it reads: the project's parent, loaded midway, reads
    // its own copy into other memory, and the larger block is kept after.
    static uint8_t* kept = nullptr;
    static int32_t keptRoom = 0;
    const osFILE_HANDLE file = osOpenFile(m_cachePath.CStr(), osFILE_READ);
    if (!file)
        return false;
    uint8_t* buffer = kept;
    int32_t room = keptRoom;
    kept = nullptr;
    keptRoom = 0;
    const int32_t size = osGetFileSize(file);
    bool read = size > 0;
    if (read && size > room) {
        dsFree(buffer);
        buffer = static_cast<uint8_t*>(dsMalloc(size_t(size), __FILE__, __LINE__));
        room = size;
    }
    if (read)
        read = osReadFile(file, buffer, size) == size;
    osCloseFile(file);
    const bool loaded = read && LoadBytes(buffer, size, project, store, loader);
    if (room >= keptRoom) {
        std::swap(buffer, kept);
        std::swap(room, keptRoom);
    }
    dsFree(buffer);
    return loaded;
}

bool animPROJECT_CACHE::LoadBytes(const uint8_t* bytes, int32_t size, animPROJECT& project, animSKEL_DICT_STORE& store,
                                  animDATA_LOADER& loader) const
{
    if (!IsUsable() || !bytes || size < kProjectCacheHeadBytes || (reinterpret_cast<uintptr_t>(bytes) & 3) != 0)
        return false;
    fioFILE_MEM in;
    in.OpenBuffer(const_cast<uint8_t*>(bytes), size, fioFLAG_READ);
    uint32_t word = 0;
    uint64_t checksum = 0;
    uint64_t schema = 0;
    uint64_t folders = 0;
    const psINCLUDE_PREPROCESSOR* search = FileSearch();
    if (!GetWord(in, word) || word != kCacheMagic || !GetWord(in, word) || word != animPROJECT_CACHE_VERSION ||
        !GetWord(in, word) || word != animPROJECT_FORM_VERSION || !GetWord(in, word) || word != 0 ||
        in.Read(&checksum, 8) != 8 ||
        checksum != Checksum(bytes + kProjectCacheHeadBytes, size_t(size - kProjectCacheHeadBytes)) ||
        in.Read(&schema, 8) != 8 || schema != animSchemaHash() || in.Read(&folders, 8) != 8 ||
        folders != SearchHash(search))
        return false;
    // Every class-tree file as it was, and where the search finds its name
    // now: a file of the name put into a folder searched earlier is what a
    // build reads. The first is this cache's record.
    uint32_t count = 0;
    if (!GetWord(in, count) || count == 0)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        dsSTRING name;
        dsSTRING path;
        if (!in.ReadString(name) || !in.ReadString(path) ||
            (i == 0 && (!(name == m_recordName) || !(path == m_sourcePath))) || !StampHolds(in, path.CStr()))
            return false;
        if (!name.IsEmpty() && (!search || !(search->FindDiskPath(name.CStr()) == path)))
            return false;
    }
    // The animation files: each as it was on disk, each loading as it did.
    struct ANIMATION {
        dsSTRING name;
        bool loaded;
    };
    dsVECTOR<ANIMATION> animations;
    // (Read from the packages or not, and from the folder, as the build did.)
    dsSTRING folder;
    if (!GetWord(in, word) || word != (store.UsesPaks() ? 1u : 0u) || !in.ReadString(folder) ||
        !(folder == loader.GetLoadFolder()) || !GetWord(in, count) ||
        uint64_t(count) * 24 > uint64_t(in.GetBytesLeft()))
        return false;
    animations.Reserve(int32_t(count));
    dsSTRING path;
    dsSTRING held;   // the last path whose stamp held, with its stamp
    uint8_t heldStamp[16] = {};
    for (uint32_t i = 0; i < count; ++i) {
        ANIMATION& animation = animations.PushDefault();
        if (!in.ReadString(animation.name) || !GetWord(in, word) || !in.ReadString(path))
            return false;
        animation.loaded = word != 0;
        // A folder stamped for many files is looked at once.
        int32_t left = 0;
        const unsigned char* stamp = in.GetBytesInMemory(left);
        if (!held.IsEmpty() && path == held && stamp && left >= 16 && std::memcmp(stamp, heldStamp, 16) == 0) {
            in.AdvanceInMemory(16);
            continue;
        }
        if (!StampHolds(in, path.CStr()))
            return false;
        if (stamp) {
            held = path;
            std::memcpy(heldStamp, stamp, 16);
        }
    }
    uint32_t bindingCount = 0;
    const int64_t bindingBytes = int64_t(sizeof(BINDING));
    if (!GetWord(in, bindingCount))
        return false;
    in.Seek((4 - in.GetPosition() % 4) % 4, 0);
    if (in.HasError() || int64_t(bindingCount) * bindingBytes > in.GetBytesLeft())
        return false;
    // Read where they lie (the file's bytes are word-aligned: the bindings
    // follow whole words).
    const BINDING* bindings = reinterpret_cast<const BINDING*>(bytes + in.GetPosition());
    in.Seek(int32_t(int64_t(bindingCount) * bindingBytes), 0);
    if (!project.Load(in, true) || in.GetBytesLeft() != 0)
        return false;

    // The build's loads and remaps, in its order.
    dsVECTOR<animANIMATION*> loaded;
    for (const ANIMATION& animation : animations) {
        animANIMATION* data = loader.Load(animation.name.CStr(), store.UsesPaks());
        if ((data != nullptr) != animation.loaded)
            return false;
        if (data)
            animRemapAnimation(true, data, store, project.GetDictionaryName().CStr());
        loaded.Push(data);
    }
    // A holding's files are names the build asked for, as it asked.
    const auto loadedAs = [&](const dsSTRING& name) -> animANIMATION* {
        for (int32_t i = 0; i < animations.Count(); ++i)
            if (animations[i].name == name)
                return loaded[i];
        return nullptr;
    };
    // Each binding checked and made in one pass; what it changed in a
    // sequence is noted, so that a binding refused later puts it back.
    struct UNDO {
        m3dANIM_RANGE* sequence;
        uint32_t flags;
        int32_t layer;
    };
    dsVECTOR<UNDO> undo;
    const auto refuse = [&]() {
        for (int32_t i = undo.Count() - 1; i >= 0; --i) {
            undo[i].sequence->flags = undo[i].flags;
            undo[i].sequence->layerIndex = undo[i].layer;
        }
        return false;
    };
    dsVECTOR<animANIMATION*> data;
    int32_t b = 0;
    for (int32_t h = 0; h < project.GetHoldingCount(); ++h) {
        animHOLDING& holding = *project.GetHolding(h);
        if (holding.records.Count() > int32_t(bindingCount) - b)
            return refuse();
        data.Clear();
        for (const dsSTRING& name : holding.files) {
            data.Push(loadedAs(name));
            if (!data.Last())
                return refuse();
        }
        for (animSEQ_PROPS& record : holding.records) {
            const BINDING& binding = bindings[b++];
            if (binding.file < 0)
                continue;
            m3dANIM_RANGE* sequence =
                binding.file < data.Count() ? data[binding.file]->GetSequence(binding.sequence) : nullptr;
            if (!sequence || !SameText(sequence->name, record.name))
                return refuse();
            record.sequence = sequence;
            // (Written only when changed: a sequence loaded again as it
            // was keeps its cache line clean.)
            if (sequence->flags != binding.flags || sequence->layerIndex != binding.layer) {
                undo.Push(UNDO{sequence, sequence->flags, sequence->layerIndex});
                sequence->flags = binding.flags;
                sequence->layerIndex = binding.layer;
            }
        }
    }
    return b == int32_t(bindingCount) || refuse();
}

bool animClassTreeIncludes(const char* recordName, const psLINE_MAP& lines, dsVECTOR<animCLASS_TREE_FILE>& files)
{
    files.Clear();
    const psINCLUDE_PREPROCESSOR* search = FileSearch();
    if (!search || lines.IsEmpty())
        return false;
    const dsSTRING main(recordName);
    for (const psLINE_MAP_ENTRY& entry : lines) {
        // (A file's stretches are many: one before and after each include.)
        bool listed = entry.fileName == main;
        for (int32_t i = 0; i < files.Count() && !listed; ++i)
            listed = files[i].name == entry.fileName;
        if (listed)
            continue;
        dsSTRING path = search->FindDiskPath(entry.fileName.CStr());
        if (path.IsEmpty())
            return false;
        files.Push(animCLASS_TREE_FILE{entry.fileName, std::move(path)});
    }
    return true;
}
