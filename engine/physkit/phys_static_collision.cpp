/*
 * Sorts the objects of a level into three groups, builds one mesh tree per group and answers ray,
 * sphere and box queries against them. Build makes the groups from the level, then takes each
 * tree's bytes from a cache file when the file's member list matches the groups just made, and
 * otherwise builds the trees and writes the file anew. The cache is one chunk of little-endian
 * fields, so reader and writer must change together. Nearest-hit queries ask group 0 and one
 * further group picked from the filter, each hit shortening the question for the next. The gather
 * queries collect from several groups into one table. Queries need a Build first; a group without
 * a tree reports no hit.
 */
#include "engine/physkit/phys_static_collision.h"

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_level_data.h"
#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_sysinfo.h"
#include "engine/physkit/phys_box_query.h"
#include "engine/physkit/phys_byte_reader.h"

namespace {

// The header in front of each group's tree bytes: magic, layout version,
// CRC-32 of the bytes behind it, the writer's pointer width.
constexpr uint32_t kCodeMagic = 0x43584F54;   // "TOXC"
// Raise this when the layout of the tree bytes changes: a cache with another value is refused and
// then written again.
constexpr uint32_t kCodeVersion = 1;
// Four 32-bit words: magic, layout, checksum and pointer width. A group's stored code size
// includes them.
constexpr int32_t kCodeHeaderBytes = 16;
// A member in the file: id (u16), triangle count, index sum and vertex sum, 14 bytes without
// padding. The reader uses it to bound a member count before it allocates.
constexpr int32_t kMemberBytes = 2 + 4 + 4 + 4;
// The chunk id (u16) and the chunk's end (u32), which counts from the id's first byte.
constexpr size_t kChunkHeaderBytes = 6;
// The caches' folder in the user's cache folder.
constexpr char kCacheSubfolder[] = "static_collision/";

// Low byte first by shifting, so the file's order does not depend on the machine: 0x0102 becomes
// 02 01 00 00.
void PutU32(dsVECTOR<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.Push(uint8_t(v >> (8 * i)));
}

// The float's bit pattern goes out unchanged, so a vertex sum read back compares equal bit for
// bit.
void PutF32(dsVECTOR<uint8_t>& out, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(out, u);
}

uint32_t ZlibCrc(const uint8_t* data, size_t size) { return uint32_t(crc32(crc32(0L, Z_NULL, 0), data, uInt(size))); }

// The result is false in every case, so a check can return it directly; problem may be null when
// the caller wants no reason.
bool Fail(std::string* problem, const char* what)
{
    if (problem)
        *problem = what;
    return false;
}

// The fingerprint by which a cached member is recognised. The writer and CacheFits both go through
// here, so the cut to 32 bits and the rounding to float are the same on both sides; a sum narrowed
// anywhere else might never match.
physSTATIC_CACHE::MEMBER MemberOf(const physMESH_PART& part, uint16_t id)
{
    physSTATIC_CACHE::MEMBER m;
    m.id = id;
    m.triangles = part.triangleCount;
    m.indexSum = int32_t(uint32_t(uint64_t(part.indexSum)));
    m.vertexSum = float(part.vertexSum);
    return m;
}

// The bytes of a regular file (the engine's whole-file read: a folder, FIFO
// or device is refused, never waited on); false when it cannot be read.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out)
{
    int32_t size = 0;
    char* data = osReadWholeFileBytes(path.c_str(), &size, nullptr);
    if (!data)
        return false;
    // The bytes are copied so that the engine's buffer can be freed here and the caller owns a
    // plain vector.
    out.assign(data, data + size);
    dsFree(data);
    return true;
}

// The hit of the last of group 0 and the filter's second group whose
// ask(group, hit) hits (the asks narrow as they hit), into out; false when
// none does, out untouched. A group writes every field of the hit but the
// instance (and a sweep's contact word) only when it hits, so the caller's
// record itself takes the hits, a miss of the second group leaving the
// first's; those two fields are then set as in a fresh record.
template <class RESULT, class ASK>
bool StaticNearest(const physSTATIC_COLLISION& collision, const cdtFILTER* filter, RESULT* out, ASK&& ask)
{
    // Without a record from the caller the hits still need a place, because the asks read the hit
    // back to narrow the next question.
    RESULT local;
    RESULT& hit = out ? *out : local;
    bool any = false;
    // The order matters: the second group is asked with what group 0 left of the ray, radius or
    // sweep, so a hit there may overwrite the record.
    for (const int32_t g : {0, physSTATIC_COLLISION::SecondGroup(filter)}) {
        const physSTATIC_GROUP* group = collision.GetGroup(g);
        if (group && ask(*group, hit))
            any = true;
    }
    if (!any)
        return false;
    // Set only after a hit, so that a complete miss leaves the caller's record as it was.
    hit.instance = nullptr;
    if constexpr (std::is_same_v<RESULT, cdtSWEEP_RESULT>)
        hit.contact = 0;
    return true;
}

}   // namespace

// The cache file's path for a level, or an empty string when the level is missing or a folder, or
// when there is no cache folder. Build and WriteCache take an empty path as no cache at all.
std::string physStaticCachePath(const char* levelPath)
{
    if (!levelPath || !*levelPath)
        return {};
    const uint32_t attributes = osGetFileAttributes(levelPath);
    if (attributes == osATTR_INVALID || (attributes & osATTR_DIRECTORY) != 0)
        return {};
    char folder[osMAX_PATH];
    if (!osGetCacheFolder(folder, sizeof folder))
        return {};
    // The key: the level file's path from the root, with forward slashes.
    std::string key(levelPath);
    for (char& c : key)
        if (c == '\\')
            c = '/';
    char cwd[osMAX_PATH];
    // A relative path is made absolute, so the same relative name under two working directories
    // gives two keys.
    if (key[0] != '/' && osGetCurrentDirectory(cwd, sizeof cwd))
        key = cwd + key;
    const size_t slash = key.find_last_of('/');
    std::string base = key.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = base.rfind('.');
    // Only the last extension goes, and a leading dot is kept: "town.v2.lvl" becomes "town.v2"
    // and, after the clean-up below, "town_v2".
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    // A name of letters, digits, '_' and '-' alone, not too long.
    if (base.size() > 64)
        base.resize(64);
    for (char& c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            c = '_';
    // The checksum covers the whole path, not the shortened name, so levels of the same name in
    // different folders normally get different files.
    const uLong hash = crc32(0L, reinterpret_cast<const Bytef*>(key.data()), uInt(key.size()));
    char name[96];
    // At most 64 name characters, a dash, 8 hex digits, ".cdt" and the terminator: 78 bytes, which
    // fit the buffer.
    snprintf(name, sizeof name, "%s-%08lx.cdt", base.c_str(), static_cast<unsigned long>(hash));
    return std::string(folder) + kCacheSubfolder + name;
}

bool physSTATIC_CACHE::MEMBER::operator==(const MEMBER& o) const
{
    return id == o.id && triangles == o.triangles && indexSum == o.indexSum &&
           std::memcmp(&vertexSum, &o.vertexSum, sizeof vertexSum) == 0;
}

// Parses a cache chunk into out, checking each count and size against the bytes left before it
// allocates. On failure out may be partly filled, so it may be used only when this returns true.
// objectCount is the level's object count, which bounds the member ids and counts.
bool physReadStaticCache(const uint8_t* data, size_t size, int32_t objectCount, physSTATIC_CACHE& out,
                         std::string* problem)
{
    out = physSTATIC_CACHE();
    // Null data is read as an empty file and fails at the first field.
    physBYTE_READER head(data, data ? size : 0);
    uint16_t chunk = 0;
    uint32_t end = 0;
    if (!head.U16(chunk) || !head.U32(end))
        return Fail(problem, "the file ends inside the chunk header");
    if (chunk != physSTATIC_CACHE_CHUNK)
        return Fail(problem, "another chunk id");
    // The end includes the 6 header bytes, so a smaller value would make the subtraction below
    // wrap around. Bytes behind the end are ignored.
    if (end < kChunkHeaderBytes || end > size)
        return Fail(problem, "the chunk ends past the file");
    // Everything is read inside the chunk.
    physBYTE_READER in(data + kChunkHeaderBytes, end - kChunkHeaderBytes);
    uint8_t version = 0;
    if (!in.Bytes(&version, 1))
        return Fail(problem, "the chunk ends before the version");
    if (version != physSTATIC_CACHE_VERSION)
        return Fail(problem, "another version");
    for (uint32_t& word : out.identification)
        if (!in.U32(word))
            return Fail(problem, "the chunk ends inside the identification");
    int32_t groups = 0;
    if (!in.I32(groups))
        return Fail(problem, "the chunk ends before the group count");
    if (groups != physSTATIC_CACHE::GROUP_COUNT)
        return Fail(problem, "a group count other than 3");
    for (physSTATIC_CACHE::GROUP& group : out.groups) {
        int32_t count = 0;
        if (!in.I32(count))
            return Fail(problem, "the chunk ends before a member count");
        // The sign is tested first, since a negative count would turn huge as size_t. Three
        // members, for example, need 42 bytes left.
        if (count < 0 || count > objectCount || size_t(count) * kMemberBytes > in.Left())
            return Fail(problem, "a member count past the chunk or the object table");
        group.members.resize(size_t(count));
        for (physSTATIC_CACHE::MEMBER& m : group.members) {
            // The results of these four reads can go unchecked: the count check has already made
            // sure that all members' bytes are there.
            in.U16(m.id);
            in.I32(m.triangles);
            in.I32(m.indexSum);
            in.F32(m.vertexSum);
            if (int32_t(m.id) >= objectCount)
                return Fail(problem, "a member id past the object table");
        }
        int32_t codeSize = 0;
        if (!in.I32(group.totalTriangles) || !in.F32(group.info[0]) || !in.F32(group.info[1]) ||
            !in.F32(group.info[2]) || !in.F32(group.info[3]) || !in.I32(codeSize))
            return Fail(problem, "the chunk ends inside a group");
        if (codeSize < 0 || size_t(codeSize) > in.Left())
            return Fail(problem, "a code size past the chunk");
        // A size of 0 stands for a group without a tree, and no header follows it.
        if (codeSize == 0)
            continue;
        if (codeSize < kCodeHeaderBytes)
            return Fail(problem, "tree bytes without their header");
        // These reads cannot run short: the code size is at least 16 and within the bytes left.
        uint32_t magic = 0, layout = 0, crc = 0, width = 0;
        in.U32(magic);
        in.U32(layout);
        in.U32(crc);
        in.U32(width);
        // The pointer width ties the tree bytes to the kind of build that wrote them: a file from
        // a 64-bit program is refused by a 32-bit one.
        if (magic != kCodeMagic || layout != kCodeVersion || width != sizeof(void*))
            return Fail(problem, "a tree header with a bad magic, layout or pointer width");
        const size_t bytes = size_t(codeSize - kCodeHeaderBytes);
        // Checked before the copy, so damaged tree bytes never reach the shape builder.
        if (ZlibCrc(in.At(), bytes) != crc)
            return Fail(problem, "a tree header with a bad checksum");
        group.code.resize(bytes);
        in.Bytes(group.code.data(), bytes);
    }
    return true;
}

// Appends the cache as one chunk, field for field in the order physReadStaticCache reads it. out
// may already hold bytes; the chunk starts behind them.
void physWriteStaticCache(const physSTATIC_CACHE& cache, dsVECTOR<uint8_t>& out)
{
    const int32_t start = out.Count();
    out.Push(uint8_t(physSTATIC_CACHE_CHUNK & 0xFF));
    out.Push(uint8_t(physSTATIC_CACHE_CHUNK >> 8));
    // A placeholder for the chunk's end, which is known only once everything is written; the loop
    // at the bottom fills it in.
    PutU32(out, 0);
    out.Push(physSTATIC_CACHE_VERSION);
    for (uint32_t word : cache.identification)
        PutU32(out, word);
    PutU32(out, physSTATIC_CACHE::GROUP_COUNT);
    for (const physSTATIC_CACHE::GROUP& group : cache.groups) {
        PutU32(out, uint32_t(group.members.size()));
        for (const physSTATIC_CACHE::MEMBER& m : group.members) {
            out.Push(uint8_t(m.id & 0xFF));
            out.Push(uint8_t(m.id >> 8));
            PutU32(out, uint32_t(m.triangles));
            PutU32(out, uint32_t(m.indexSum));
            PutF32(out, m.vertexSum);
        }
        PutU32(out, uint32_t(group.totalTriangles));
        for (float f : group.info)
            PutF32(out, f);
        if (group.code.empty()) {
            PutU32(out, 0);
            continue;
        }
        // The size counts the header too: 100 tree bytes are stored as 116.
        PutU32(out, uint32_t(group.code.size() + kCodeHeaderBytes));
        PutU32(out, kCodeMagic);
        PutU32(out, kCodeVersion);
        PutU32(out, ZlibCrc(group.code.data(), group.code.size()));
        PutU32(out, uint32_t(sizeof(void*)));
        for (uint8_t b : group.code)
            out.Push(b);
    }
    const uint32_t end = uint32_t(out.Count() - start);
    // The end sits behind the 2-byte chunk id, hence the offset of 2 from the chunk's start.
    for (int i = 0; i < 4; ++i)
        out[start + 2 + i] = uint8_t(end >> (8 * i));
}

// The tree takes two end points, so the ray's reach is direction times length; a direction that is
// not of unit length scales it.
bool physSTATIC_GROUP::RayCast(const m3dV& from, const m3dV& direction, float length, cdtFILTER* filter,
                               cdtRESULT& out) const
{
    return tree && tree->RayCast(nullptr, from, from + direction * length, filter, &out);
}

bool physSTATIC_GROUP::SphereTest(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT& out) const
{
    return tree && tree->SphereTest(nullptr, centre, radius, filter, out);
}

bool physSTATIC_GROUP::SphereCast(const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                                  cdtSWEEP_RESULT& out) const
{
    return tree && tree->SphereCast(nullptr, from, radius, to, filter, out);
}

void physSTATIC_GROUP::GatherNear(const m3dV& centre, float radius, const m3dOBJECT* object, physMESH_HIT_TABLE& table,
                                  cdtFILTER* filter) const
{
    if (tree)
        tree->GatherNear(centre, radius, object, table, filter);
}

void physSTATIC_GROUP::CollectBoxHits(const m3dOBOX& box, physMESH_HIT_TABLE& table, cdtFILTER* filter) const
{
    if (tree)
        physCollectBoxMeshHits(*tree, box, table, filter);
}

// Bit 0x04 of the first word splits the objects between groups 0 and 1, so each object qualifies
// for exactly one of them. Group 2 overlaps both: flags {0x01, 0} qualify for 1 and 2, flags
// {0x04, 0x08} for 0 and 2.
bool physSTATIC_COLLISION::IsMember(int32_t group, const uint32_t flags[2])
{
    switch (group) {
    case 0: return (flags[0] & 0x04) != 0;
    case 1: return (flags[0] & 0x04) == 0;
    case 2: return (flags[1] & 0x08) != 0 || ((flags[0] & 0x03) != 0 && (flags[0] & 0x04) == 0);
    default: return false;
    }
}

// The group a nearest query asks after group 0, or -1 for none. Level 8 gives 2 whatever the mask.
// Otherwise a mask of 0 or 0x04 gives -1, 0x03 or 0x06 gives 2, and 0x08 or any higher bit gives
// 1. No filter counts as level 9 with an empty mask, so only group 0 is asked.
int32_t physSTATIC_COLLISION::SecondGroup(const cdtFILTER* filter)
{
    const int32_t level = filter ? filter->queryLevel : 9;
    const uint64_t mask = filter ? filter->typeMask : 0;
    const uint32_t low = uint32_t(mask);
    const uint32_t high = uint32_t(mask >> 32);
    if (level == 8)
        return 2;
    if ((low == 0 || low == 0x04) && high == 0)
        return -1;
    return (low > 7 || high != 0) ? 1 : 2;
}

void physSTATIC_COLLISION::Clear()
{
    for (auto& group : m_groups)
        group.reset();
    m_level = nullptr;
}

// Fills the groups' members, parts and marks, without trees yet. members[i] and parts[i] must
// describe the same object, because CacheFits, WriteCache and BuildMeshShape pair them by index.
// Ids are visited in rising order, so an unchanged level gives the same list each time.
void physSTATIC_COLLISION::MakeGroups(const cdtLEVEL_DATA& level, physSHAPE_BUILDER& builder)
{
    for (int32_t g = 0; g < GROUP_COUNT; ++g) {
        auto group = std::make_unique<physSTATIC_GROUP>();
        group->marks.assign(size_t(level.GetObjectCount()), 0);
        for (int32_t id = 0; id < level.GetObjectCount(); ++id) {
            const cdtLEVEL_OBJECT* object = level.GetObject(id);
            // Once a group holds the largest number of parts a shape may have, further objects are
            // left out of it.
            if (!object || !IsMember(g, object->flags) ||
                int32_t(group->members.size()) >= physSHAPE::physSHAPE_MAX_PARTS)
                continue;
            // An object the builder does not take gets neither a mark nor a member entry, which
            // keeps the two lists in step.
            if (!builder.AddObject(*object->object, nullptr, nullptr, group->parts, 1, nullptr))
                continue;
            group->marks[size_t(id)] = 1;
            group->members.push_back(uint16_t(id));
        }
        m_groups[g] = std::move(group);
    }
}

// Whether the cache describes the groups just made: the same members in the same order with equal
// fingerprints. MakeGroups must have run, since the groups are dereferenced unchecked.
bool physSTATIC_COLLISION::CacheFits(const physSTATIC_CACHE& cache) const
{
    for (int32_t g = 0; g < GROUP_COUNT; ++g) {
        const physSTATIC_GROUP& group = *m_groups[g];
        const physSTATIC_CACHE::GROUP& cached = cache.groups[g];
        if (cached.members.size() != group.members.size())
            return false;
        // Summed in 64 bits, so a large total cannot wrap and match the stored 32-bit value by
        // chance.
        int64_t total = 0;
        for (size_t i = 0; i < group.members.size(); ++i) {
            if (!(MemberOf(group.parts[i], group.members[i]) == cached.members[i]))
                return false;
            total += group.parts[i].triangleCount;
        }
        // A group with members must have tree bytes and an empty one must have none. A cache
        // written while a tree was missing therefore fails here and the trees are built again.
        if (total != cached.totalTriangles || (group.members.empty() != cached.code.empty()))
            return false;
    }
    return true;
}

// Rebuilds everything for a level. False only means that no level was given; a tree that could not
// be made or a cache that could not be written still gives true. The level is kept by pointer for
// CheckNotStatic, so it must outlive this or be cleared first.
bool physSTATIC_COLLISION::Build(const cdtLEVEL_DATA* level, physSHAPE_BUILDER& builder)
{
    Clear();
    m_loaded = m_usedCache = m_wrote = false;
    if (!level)
        return false;
    m_level = level;
    MakeGroups(*level, builder);

    physSTATIC_CACHE cache;
    std::vector<uint8_t> bytes;
    bool fits = false;
    if (!m_cachePath.empty() && ReadFile(m_cachePath, bytes)) {
        std::string problem;
        // A cache that cannot be read is only logged; the build goes on as if there were none.
        m_loaded = physReadStaticCache(bytes.data(), bytes.size(), level->GetObjectCount(), cache, &problem);
        if (!m_loaded)
            osLogOutput("physics: the static collision cache %s is not used: %s\n", m_cachePath.c_str(),
                        problem.c_str());
        fits = m_loaded && CacheFits(cache);
    }
    // Stays true only if each group with members took its tree from the cache. One group that did
    // not is enough to have the whole file written again.
    bool allRead = fits;
    for (int32_t g = 0; g < GROUP_COUNT; ++g) {
        physSTATIC_GROUP& group = *m_groups[g];
        if (group.members.empty())
            continue;
        // Building a tree takes long: the shell pumps before and after.
        apKeepAliveDuringLoad(-1.0f);
        // The mesh is made from the level's parts in either case; the cache only spares building
        // the tree over it.
        std::unique_ptr<physSHAPE> mesh = builder.BuildMeshShape(group.parts, &group.members);
        std::unique_ptr<physMOPP_CODE> code;
        if (fits) {
            const std::vector<uint8_t>& src = cache.groups[g].code;
            uint8_t* buffer = builder.AllocateCodeBuffer(int32_t(src.size()));
            // Without a buffer code stays null, and BuildMopp gets no ready-made tree for this
            // group.
            if (buffer) {
                std::memcpy(buffer, src.data(), src.size());
                code = builder.MoppCodeFromData(cache.groups[g].info, int32_t(src.size()), buffer);
            }
        }
        bool used = false;
        group.tree = mesh ? builder.BuildMopp(mesh, code.get(), used) : nullptr;
        apKeepAliveDuringLoad(-1.0f);
        allRead = allRead && used;
        if (group.tree)
            group.kind = 4;
    }
    m_usedCache = allRead;
    if (!m_usedCache)
        WriteCache(*level);
    return true;
}

// Collects the groups and their trees into a cache and replaces the file. A failure is only logged
// and leaves m_wrote false.
void physSTATIC_COLLISION::WriteCache(const cdtLEVEL_DATA& level)
{
    if (m_cachePath.empty())
        return;
    physSTATIC_CACHE cache;
    std::memcpy(cache.identification, level.GetIdentification(), sizeof cache.identification);
    for (int32_t g = 0; g < GROUP_COUNT; ++g) {
        const physSTATIC_GROUP& group = *m_groups[g];
        physSTATIC_CACHE::GROUP& out = cache.groups[g];
        for (size_t i = 0; i < group.members.size(); ++i) {
            out.members.push_back(MemberOf(group.parts[i], group.members[i]));
            out.totalTriangles += group.parts[i].triangleCount;
        }
        // A group without a tree is written with its members but a code size of 0.
        if (group.tree) {
            dsVECTOR<uint8_t> code;
            group.tree->WriteAccelData(out.info, code);
            out.code.assign(code.Data(), code.Data() + code.Count());
        }
    }
    dsVECTOR<uint8_t> bytes;
    physWriteStaticCache(cache, bytes);
    // A replacement: a write that fails leaves the old file whole.
    osREPLACEMENT replacement = osBeginReplace(m_cachePath.c_str(), osFILE_CREATE_FOLDERS);
    if (!replacement) {
        osLogOutput("physics: the static collision cache %s cannot be written\n", m_cachePath.c_str());
        return;
    }
    // A short write, as on a full disk, is abandoned rather than committed, so a cut-off file
    // never takes the old one's place.
    if (osWriteFile(osGetReplaceFile(replacement), bytes.Data(), bytes.Count()) != bytes.Count()) {
        osAbandonReplace(replacement);
        osLogOutput("physics: the static collision cache %s was not written whole\n", m_cachePath.c_str());
        return;
    }
    m_wrote = osCommitReplace(replacement);
    if (!m_wrote)
        osLogOutput("physics: the static collision cache %s was not written whole\n", m_cachePath.c_str());
}

// To be asked when an object changes. True when the object is in no static group; false when it is
// in one, after deleting the cache file made from its earlier shape. The groups and trees in
// memory are left as they are. An object with an instance counts as not static.
bool physSTATIC_COLLISION::CheckNotStatic(const m3dOBJECT* object)
{
    if (!object || object->instance || !m_level)
        return true;
    const int32_t id = m_level->FindId(object);
    if (id < 0)
        return true;
    // The marks give the answer by id without a search through the member lists.
    for (const auto& group : m_groups)
        if (group && size_t(id) < group->marks.size() && group->marks[size_t(id)] != 0) {
            osLogOutput("physics: static object %d changed while in a static group; the cache is dropped\n", id);
            if (!m_cachePath.empty())
                osDeleteFile(m_cachePath.c_str());
            return false;
        }
    return true;
}

bool physSTATIC_COLLISION::RayCast(const m3dV& from, const m3dV& direction, float length, cdtFILTER* filter,
                                   cdtRESULT* out) const
{
    // The groups write into *out as they hit: copies keep the question
    // whole where it refers into the record.
    const m3dV start = from;
    // length needs no such copy: it is a by-value parameter, and the lambda shortens it through
    // its reference capture.
    const m3dV along = direction;
    return StaticNearest(*this, filter, out, [&](const physSTATIC_GROUP& group, cdtRESULT& hit) {
        if (!group.RayCast(start, along, length, filter, hit))
            return false;
        // With a length of 100 and a hit in group 0 at 40, the second group is asked only up to
        // 40, so a hit there replaces the first without a comparison of distances.
        length = hit.dist;
        return true;
    });
}

bool physSTATIC_COLLISION::SphereTest(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT* out) const
{
    // The centre may be a vector inside *out, which a hit in group 0 overwrites before the second
    // group is asked.
    const m3dV at = centre;
    return StaticNearest(*this, filter, out, [&](const physSTATIC_GROUP& group, cdtRESULT& hit) {
        if (!group.SphereTest(at, radius, filter, hit))
            return false;
        // The next group has to come closer than this hit: a radius of 5 with a hit at 2 goes on
        // as a radius of 2.
        radius = hit.dist;
        return true;
    });
}

void physSTATIC_COLLISION::GatherNear(const m3dV& centre, float radius, const m3dOBJECT* object,
                                      physMESH_HIT_TABLE& table, cdtFILTER* filter) const
{
    // Emptied once, before the loop, so that the hits of both groups end up in one table.
    table.objectCount = 0;
    table.flatCount = 0;
    // Groups 0 and 1 share no object, so nothing is gathered twice; group 2 would only repeat
    // objects of these two.
    for (int32_t g = 0; g < 2; ++g)
        if (const physSTATIC_GROUP* group = GetGroup(g))
            group->GatherNear(centre, radius, object, table, filter);
}

// Unlike GatherNear this asks group 2 as well, so an object that is also in group 0 or 1 can be
// visited twice.
void physSTATIC_COLLISION::GatherAll(const m3dOBOX& box, physMESH_HIT_TABLE& table, cdtFILTER* filter) const
{
    table.objectCount = 0;
    table.flatCount = 0;
    for (int32_t g = 0; g < GROUP_COUNT; ++g)
        if (const physSTATIC_GROUP* group = GetGroup(g))
            group->CollectBoxHits(box, table, filter);
}

bool physSTATIC_COLLISION::SphereCast(const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                                      cdtSWEEP_RESULT* out) const
{
    const m3dV start = from;
    // Not const, unlike the start: each hit pulls the end of the sweep back.
    m3dV end = to;
    return StaticNearest(*this, filter, out, [&](const physSTATIC_GROUP& group, cdtSWEEP_RESULT& hit) {
        if (!group.SphereCast(start, radius, end, filter, hit))
            return false;
        // The sphere's centre at the hit becomes the new end, so the second group is swept only
        // over the part of the way still free.
        end = hit.centre;
        return true;
    });
}
