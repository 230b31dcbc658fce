#include "engine/obj/obj_track.h"

#include <cstring>
#include <utility>

#include "engine/fio/fio_bytes.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/geom/obj_template_chunks.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/obj_bone_palette.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_template.h"

namespace {

// The values per key a channel's spline must give: its constant's floats.
constexpr int kPosValues = 3;
constexpr int kRotValues = 4;
constexpr int kScaleValues = 3;
constexpr int kVisValues = 1;

m3dSPL* CloneOrNull(const m3dSPL* spline) { return spline ? spline->Clone() : nullptr; }

bool ReadFloats(fioFILE& file, float* out, int n) { return file.Read(out, 4 * n, 4) == 4 * n; }

// One stored spline into slot (what it held is deleted): false when it
// cannot be read or its values do not fit the channel. Built into its
// callers: a bank reads two splines a track through it.
[[gnu::always_inline]] inline bool ReadChannelSpline(fioFILE& file, m3dSPL*& slot, int values)
{
    m3dSPL* spline = file.ReadSpline();
    if (!spline)
        return false;
    if (spline->GetValueCount() != values) {
        delete spline;
        return false;
    }
    delete slot;
    slot = spline;
    return true;
}

// The end of a track as Write lays it out without scale and visibility
// splines: the constant scale, the constant visibility and the end marker,
// each chunk ending where its content does. At q (absolute position at,
// `left` bytes in the file from there) they are taken in one step when
// every header says exactly that (true); anything else is left to the walk.
constexpr int32_t kTailBytes = 6 + 4 * kScaleValues + 6 + 4 * kVisValues + 6;

bool TakeTail(const unsigned char* q, int64_t at, int64_t left, objTRACK& track)
{
    constexpr int32_t kVisAt = 6 + 4 * kScaleValues;
    constexpr int32_t kEndAt = kVisAt + 6 + 4 * kVisValues;
    if (left < kTailBytes)
        return false;
    const auto u16 = [q](int i) { return fioBytes16(q + i); };
    const auto u32 = [q](int i) { return fioBytes32(q + i); };
    const uint32_t a = uint32_t(at);
    const uint32_t differ = (u16(0) ^ objCHUNK_TRACK_SCALE) | (u32(2) - a - kVisAt) |
                            (u16(kVisAt) ^ objCHUNK_TRACK_VIS) | (u32(kVisAt + 2) - a - kEndAt) |
                            (u16(kEndAt) ^ fioCHUNK_END_ID) | (u32(kEndAt + 2) - a - kTailBytes);
    if (differ != 0)
        return false;
    std::memcpy(&track.scale, q + 6, 4 * kScaleValues);
    std::memcpy(&track.visibility, q + kVisAt + 6, 4 * kVisValues);
    track.flags |= objTRACK_CONSTANT | objTRACK_SCALE | objTRACK_VIS;
    return true;
}

// How far TakeChannel took a channel.
enum class CHANNEL_TAKE { kNone, kTaken, kFailed };

// A channel with a spline as Write lays it out, at the position of a file
// held in memory, whose bytes from there are the `left` bytes at p (what
// GetBytesInMemory gave): the constant chunk holding exactly its `count`
// floats, straight after it the spline chunk, whose header and content lie
// in the file. Taken in one step: the constant into `constant`, the spline
// read where it lies into `slot` and the file left at the spline chunk's
// end, p and left moved on with it, the flags set (kTaken), as the walk and
// the chunk loop would do it; a spline that does not read or fit (values
// floats a key), or that reads past its chunk, fails the track (kFailed,
// the read error set). Anything else reads nothing (kNone) and is left to
// the walk. The first two channels of a bank's tracks come so, one view of
// the bytes serving both and the tail after them.
template <int count>
[[gnu::always_inline]] inline CHANNEL_TAKE TakeChannel(fioFILE& file, const unsigned char*& p, int32_t& left,
                                                       objTRACK& track, uint16_t constantId, void* constant,
                                                       uint16_t splineId, m3dSPL*& slot, uint8_t flag)
{
    const int32_t splineAt = 6 + 4 * count;
    if (left < splineAt + 6)
        return CHANNEL_TAKE::kNone;
    const int32_t at = file.GetPosition();
    uint16_t id = 0, nextId = 0;
    int32_t end = 0, splineEnd = 0;
    std::memcpy(&id, p, 2);
    std::memcpy(&end, p + 2, 4);
    std::memcpy(&nextId, p + splineAt, 2);
    std::memcpy(&splineEnd, p + splineAt + 2, 4);
    if (id != constantId || end != at + splineAt || nextId != splineId || splineEnd < at + splineAt + 6 ||
        splineEnd - at > left)
        return CHANNEL_TAKE::kNone;
    std::memcpy(constant, p + 6, size_t(4 * count));
    track.flags |= objTRACK_CONSTANT | flag;
    file.AdvanceInMemory(splineAt + 6);
    // A spline read without an error leaves the file held in memory as it
    // was, at a later position: the step to its chunk's end is the move
    // alone, and the view stays good from there (fioFinishListChunk takes
    // the same step and refuses the same reads).
    if (!ReadChannelSpline(file, slot, count) || file.HasError() || file.GetPosition() > splineEnd)
        return CHANNEL_TAKE::kFailed;
    file.AdvanceInMemory(splineEnd - file.GetPosition());
    p += splineEnd - at;
    left -= splineEnd - at;
    track.flags |= flag;
    return CHANNEL_TAKE::kTaken;
}

// How far WalkInMemory took a track.
enum class TRACK_WALK { kNone, kHeader, kEnded };

// Walks the track's chunks where they lie in a file held in memory, one
// cursor over its bytes: each constant chunk holding exactly its channel's
// floats (as Write lays it out) is read into the track, and the end marker
// ends the walk (kEnded, the file after it). The first other chunk whose
// header and content lie in the file is handed back in `next`, the file
// after its header (kHeader: a spline for the caller's reader). Anything
// else, or a file not held in memory, leaves the file at that chunk (kNone)
// for the chunk loop, which reads such chunks the same way. A bank holds
// thousands of tracks: this takes their chunks without the loop's general
// steps and without a round trip through the file's position per chunk.
TRACK_WALK WalkInMemory(fioFILE& file, objTRACK& track, fioCHUNK& next)
{
    static_assert(sizeof(m3dQUAT) == 4 * kRotValues && sizeof(m3dV) == 4 * kPosValues);
    int32_t left = 0;
    const unsigned char* const p = file.GetBytesInMemory(left);
    if (!p)
        return TRACK_WALK::kNone;
    const int32_t base = file.GetPosition();
    int32_t at = 0;
    TRACK_WALK walk = TRACK_WALK::kNone;
    while (left - at >= 6) {
        uint16_t id = 0;
        int32_t end = 0;
        std::memcpy(&id, p + at, 2);
        std::memcpy(&end, p + at + 2, 4);
        const int64_t bytes = int64_t(end) - base - at - 6;
        if (bytes < 0 || bytes > left - at - 6)
            break;
        if (id == fioCHUNK_END_ID) {
            if (bytes == 0) {
                at += 6;
                walk = TRACK_WALK::kEnded;
            }
            break;
        }
        if (id == objCHUNK_TRACK_SCALE && TakeTail(p + at, int64_t(base) + at, left - at, track)) {
            at += kTailBytes;
            walk = TRACK_WALK::kEnded;
            break;
        }
        void* out = nullptr;
        int count = 0;
        uint8_t flags = objTRACK_CONSTANT;
        switch (id) {
        case objCHUNK_TRACK_POS:
            out = &track.pos;
            count = kPosValues;
            flags |= objTRACK_POS;
            break;
        case objCHUNK_TRACK_ROT:
            // Stored {w, x, y, z}, as the rotation keeps its members.
            out = &track.rot;
            count = kRotValues;
            flags |= objTRACK_ROT;
            break;
        case objCHUNK_TRACK_SCALE:
            out = &track.scale;
            count = kScaleValues;
            flags |= objTRACK_SCALE;
            break;
        case objCHUNK_TRACK_VIS:
            out = &track.visibility;
            count = kVisValues;
            flags = objTRACK_VIS;
            break;
        default:
            next.id = id;
            next.end = end;
            next.start = base + at;
            at += 6;
            walk = TRACK_WALK::kHeader;
            break;
        }
        if (walk == TRACK_WALK::kHeader || bytes != 4 * count)
            break;
        // Copies of a size known here, done in registers rather than by a
        // call with a length.
        const unsigned char* const from = p + at + 6;
        switch (count) {
        case kPosValues: std::memcpy(out, from, 4 * kPosValues); break;
        case kRotValues: std::memcpy(out, from, 4 * kRotValues); break;
        default: std::memcpy(out, from, 4 * kVisValues); break;
        }
        track.flags |= flags;
        at += int32_t(6 + bytes);
    }
    file.AdvanceInMemory(at);
    return walk;
}

}   // namespace

// --- the track ---------------------------------------------------------------------------------

objTRACK::objTRACK(const objTRACK& other)
    : pos(other.pos), posSpline(CloneOrNull(other.posSpline)), rot(other.rot), rotSpline(CloneOrNull(other.rotSpline)),
      scale(other.scale), scaleSpline(CloneOrNull(other.scaleSpline)), visibility(other.visibility),
      visSpline(CloneOrNull(other.visSpline)), flags(other.flags)
{
}

objTRACK& objTRACK::operator=(const objTRACK& other)
{
    if (this != &other) {
        objTRACK copy(other);
        Clear();
        pos = copy.pos;
        rot = copy.rot;
        scale = copy.scale;
        visibility = copy.visibility;
        flags = copy.flags;
        std::swap(posSpline, copy.posSpline);
        std::swap(rotSpline, copy.rotSpline);
        std::swap(scaleSpline, copy.scaleSpline);
        std::swap(visSpline, copy.visSpline);
    }
    return *this;
}

objTRACK::~objTRACK()
{
    // A bank's splines lie in its block, borrowing its keys: they end here
    // without a call, the block freed by the bank.
    m3dSPL::Delete(posSpline);
    m3dSPL::Delete(rotSpline);
    m3dSPL::Delete(scaleSpline);
    m3dSPL::Delete(visSpline);
}

int32_t objANIM_SEQUENCE::GetMarkerFrame(int32_t i) const
{
    return i >= 0 && i < markers.Count() ? markers[i].frame : 0;
}

const char* objANIM_SEQUENCE::GetMarkerName(int32_t i) const
{
    return i >= 0 && i < markers.Count() ? markers[i].name.CStr() : "";
}

// Marker i's slot for a value, the list grown to hold it; null for i out of
// range or for an unused marker (frame not above 0, empty name) past the list.
objANIM_MARKER* objANIM_SEQUENCE::MarkerSlot(int32_t i, int32_t frame, bool emptyName)
{
    if (i < 0 || i >= objANIM_MARKER_SLOTS)
        return nullptr;
    if (i >= markers.Count()) {
        if (frame <= 0 && emptyName)
            return nullptr;
        while (markers.Count() <= i)
            markers.PushDefault();
    }
    markers[i].frame = frame;
    return &markers[i];
}

void objANIM_SEQUENCE::SetMarker(int32_t i, int32_t frame, const char* name)
{
    objANIM_MARKER* marker = MarkerSlot(i, frame, !name || !*name);
    if (marker && marker->name.CStr() != name)   // a marker set again with its own name
        marker->name = name ? name : "";
}

void objANIM_SEQUENCE::SetMarker(int32_t i, int32_t frame, const dsSTRING& name)
{
    if (objANIM_MARKER* marker = MarkerSlot(i, frame, name.Length() == 0))
        marker->name = name;
}

void objANIM_SEQUENCE::SetMarker(int32_t i, int32_t frame, dsSTRING&& name)
{
    if (objANIM_MARKER* marker = MarkerSlot(i, frame, name.Length() == 0))
        marker->name = std::move(name);
}

namespace {

// The splines of a track that has any, deleted: Clear's rare part, apart,
// so that Read clears a new track (a bank's, read into once) in a few
// stores.
[[gnu::noinline]] void DeleteTrackSplines(objTRACK& track)
{
    for (m3dSPL** slot : {&track.posSpline, &track.rotSpline, &track.scaleSpline, &track.visSpline}) {
        m3dSPL::Delete(*slot);
        *slot = nullptr;
    }
}

}   // namespace

void objTRACK::Clear()
{
    if (posSpline || rotSpline || scaleSpline || visSpline)
        DeleteTrackSplines(*this);
    pos = m3dV{0.0f, 0.0f, 0.0f};
    rot.SetIdentity();
    scale = m3dV{1.0f, 1.0f, 1.0f};
    visibility = 1.0f;
    flags = 0;
}

int objTRACK::Read(fioFILE& file)
{
    Clear();
    // The position and rotation with their splines, as Write lays them out.
    int32_t left = 0;
    const unsigned char* q = file.GetBytesInMemory(left);
    CHANNEL_TAKE take = CHANNEL_TAKE::kNone;
    if (q)
        take = TakeChannel<kPosValues>(file, q, left, *this, objCHUNK_TRACK_POS, &pos, objCHUNK_TRACK_POS_SPLINE,
                                       posSpline, objTRACK_POS);
    if (take == CHANNEL_TAKE::kTaken)
        take = TakeChannel<kRotValues>(file, q, left, *this, objCHUNK_TRACK_ROT, &rot, objCHUNK_TRACK_ROT_SPLINE,
                                       rotSpline, objTRACK_ROT);
    if (take == CHANNEL_TAKE::kFailed) {
        objChunkFail(file);
        return 0;
    }
    // Then the scale, the visibility and the end marker, as Write and the
    // track table close a track without those splines.
    if (take == CHANNEL_TAKE::kTaken && TakeTail(q, file.GetPosition(), left, *this)) {
        file.AdvanceInMemory(kTailBytes);
        return 1;
    }
    for (;;) {
        fioCHUNK c;
        const TRACK_WALK walk = WalkInMemory(file, *this, c);
        if (walk == TRACK_WALK::kEnded)
            return 1;
        // A chunk the walk did not take: its header read by the loader's
        // reader (which answers the same where both read).
        if (walk == TRACK_WALK::kNone && !objChunkReadHeader(file, c)) {
            objChunkFail(file);
            return 0;
        }
        bool ok = true;
        switch (c.id) {
        case fioCHUNK_END_ID: return 1;
        case objCHUNK_TRACK_POS:
            ok = ReadFloats(file, &pos.x, 3);
            flags |= objTRACK_CONSTANT | objTRACK_POS;
            break;
        case objCHUNK_TRACK_POS_SPLINE:
            ok = ReadChannelSpline(file, posSpline, kPosValues);
            flags |= objTRACK_POS;
            break;
        case objCHUNK_TRACK_ROT: {
            float q[4];
            ok = ReadFloats(file, q, 4);
            if (ok)
                rot = m3dQUAT{q[0], q[1], q[2], q[3]};
            flags |= objTRACK_CONSTANT | objTRACK_ROT;
            break;
        }
        case objCHUNK_TRACK_ROT_SPLINE:
            ok = ReadChannelSpline(file, rotSpline, kRotValues);
            flags |= objTRACK_ROT;
            break;
        case objCHUNK_TRACK_SCALE:
            ok = ReadFloats(file, &scale.x, 3);
            flags |= objTRACK_CONSTANT | objTRACK_SCALE;
            break;
        case objCHUNK_TRACK_SCALE_SPLINE:
            ok = ReadChannelSpline(file, scaleSpline, kScaleValues);
            flags |= objTRACK_SCALE;
            break;
        case objCHUNK_TRACK_VIS:
            ok = ReadFloats(file, &visibility, 1);
            flags |= objTRACK_VIS;
            break;
        case objCHUNK_TRACK_VIS_SPLINE:
            ok = ReadChannelSpline(file, visSpline, kVisValues);
            flags |= objTRACK_VIS;
            break;
        default:
            // A chunk no track holds: passed over, and the track fails.
            fioSkipListChunk(file, c);
            objChunkFail(file);
            return 0;
        }
        if (!ok || !fioFinishListChunk(file, c)) {
            objChunkFail(file);
            return 0;
        }
    }
}

void objTRACK::Write(fioFILE& file) const
{
    const float q[4] = {rot.w, rot.x, rot.y, rot.z};
    const struct {
        uint16_t constantId;
        const float* constant;
        int count;
        uint16_t splineId;
        const m3dSPL* spline;
    } channels[] = {
        {objCHUNK_TRACK_POS, &pos.x, 3, objCHUNK_TRACK_POS_SPLINE, posSpline},
        {objCHUNK_TRACK_ROT, q, 4, objCHUNK_TRACK_ROT_SPLINE, rotSpline},
        {objCHUNK_TRACK_SCALE, &scale.x, 3, objCHUNK_TRACK_SCALE_SPLINE, scaleSpline},
        {objCHUNK_TRACK_VIS, &visibility, 1, objCHUNK_TRACK_VIS_SPLINE, visSpline},
    };
    for (const auto& c : channels) {
        fioCHUNK chunk;
        file.BeginChunk(c.constantId, &chunk);
        file.WriteSwapped(c.constant, 4 * c.count, 4);
        file.EndChunk(&chunk);
        if (c.spline) {
            file.BeginChunk(c.splineId, &chunk);
            file.WriteSpline(c.spline);
            file.EndChunk(&chunk);
        }
    }
}

void objTRANSFORM_KEY::Write(fioFILE& file) const
{
    file.WriteSwapped(&flags, 1, 1);
    if (flags & objTRACK_POS)
        file.WriteSwapped(&pos.x, 12, 4);
    if (flags & objTRACK_ROT) {
        const float q[4] = {rot.w, rot.x, rot.y, rot.z};
        file.WriteSwapped(q, 16, 4);
    }
    if (flags & objTRACK_SCALE)
        file.WriteSwapped(&scale.x, 12, 4);
}

bool objTRANSFORM_KEY::Read(fioFILE& file)
{
    if (file.Read(&flags, 1, 1) != 1)
        return false;
    if ((flags & objTRACK_POS) && !ReadFloats(file, &pos.x, 3))
        return false;
    if (flags & objTRACK_ROT) {
        float q[4];
        if (!ReadFloats(file, q, 4))
            return false;
        rot = m3dQUAT{q[0], q[1], q[2], q[3]};
    }
    return !(flags & objTRACK_SCALE) || ReadFloats(file, &scale.x, 3);
}

// --- the template's track table ---------------------------------------------------------

bool objReadTrackChunk(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE* tpl, objSCENE*)
{
    if (!tpl)
        return false;
    int32_t count = 0;
    if (file.Read(&count, 4, 4) != 4)
        return false;
    if (count <= 0)
        return true;
    // Each track takes at least a 745 header, its word and an end marker.
    const int64_t least = int64_t(count) * (2 * file.GetChunkHeaderBytes() + 4);
    if (least > fioChunkRoom(file, chunk))
        return false;
    if (!tpl->anim)
        tpl->anim = new objTEMPLATE_ANIM;
    dsVECTOR<objTRACK>& tracks = tpl->anim->tracks;
    tracks.Resize(count);
    // Record i belongs to object number i.
    dsVECTOR<m3dOBJECT*> objects;
    objCollectObjectsById(tpl->root, objects);
    for (int32_t i = 0; i < count; ++i) {
        fioCHUNK record;
        uint32_t word = 0;
        if (!objChunkPeek(file, objCHUNK_TRACK, record) || file.Read(&word, 4, 4) != 4)
            return false;
        if (!tracks[i].Read(file))
            return false;
        // The track's end marker usually lies after the record's end; a
        // record that ends further on is passed to its end.
        if (!(file.GetFlags() & fioFLAG_SIZELESS_CHUNKS) && file.GetPosition() < record.end)
            file.SetPosition(record.end);
        objApplyTrackRecord(tracks[i], i < objects.Count() ? objects[i] : nullptr);
    }
    return !file.HasError();
}

void objWriteTrackChunk(fioFILE& file, objTEMPLATE* tpl, objSCENE*)
{
    if (tpl && tpl->anim)
        tpl->WriteObjectTracks(file);
}

void objInstallTrackChunks()
{
    objSetChunkReader(objCHUNK_ANIM, false, objReadTrackChunk);
    objSetChunkWriter(objCHUNK_ANIM, false, objWriteTrackChunk);
}
