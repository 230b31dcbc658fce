// A template's part table: its animation's sequences (the parts) and tracks
// (the channels), posing the tree from them, the table's size estimate, and
// the table of the clips the template shares with others.
#include <strings.h>

#include <functional>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_anim_sample.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"

namespace {

int32_t SplineKeys(const m3dSPL* spline) { return spline ? spline->GetKeyCount() : 0; }

}   // namespace

objANIM_SEQUENCE* objTEMPLATE::GetPart(int32_t i)
{
    return anim && i >= 0 && i < anim->sequences.Count() ? &anim->sequences[i] : nullptr;
}

const objANIM_SEQUENCE* objTEMPLATE::GetPart(int32_t i) const
{
    return anim && i >= 0 && i < anim->sequences.Count() ? &anim->sequences[i] : nullptr;
}

int32_t objTEMPLATE::GetPartCount() const { return anim ? anim->sequences.Count() : 0; }

int32_t objTEMPLATE::GetRootPart() const { return anim ? anim->rootPart : -1; }

bool objTEMPLATE::SetRootPart(int32_t channel)
{
    // The root can be set once. A second call returns false and keeps the first channel, while
    // setting -1 leaves the root open for a later call.
    if (!anim || anim->rootPart != -1)
        return false;
    anim->rootPart = channel;
    return true;
}

int32_t objTEMPLATE::FindPartByName(const char* text) const
{
    if (!anim || !text)
        return -1;
    // A linear scan that ignores case, so the lowest index wins when two parts share a name.
    for (int32_t i = 0; i < anim->sequences.Count(); ++i)
        if (strcasecmp(anim->sequences[i].name.CStr(), text) == 0)
            return i;
    return -1;
}

int32_t objTEMPLATE::GetChannelCount() const { return anim ? anim->tracks.Count() : 0; }

const objTRACK* objTEMPLATE::GetChannel(int32_t i) const
{
    return anim && i >= 0 && i < anim->tracks.Count() ? &anim->tracks[i] : nullptr;
}

void objTEMPLATE::PoseAt(float t, m3dOBJECT* node)
{
    if (!anim)
        return;
    const objTEMPLATE_ANIM& table = *anim;
    // A node's id is its track index. Objects without an id or a track are passed over before
    // AllocLocalMatrix, so posing touches no matrix of theirs.
    m3dOBJECT::Walk(node ? node : root, [&table, t](m3dOBJECT* o) {
        if (o->nodeId != -1)
            if (const m3dANIM_CHANNEL* channel = table.GetChannel(o->nodeId))
                channel->SampleMatrix(t, false, o->AllocLocalMatrix());
        return true;
    });
}

int32_t objTEMPLATE::CountChannelKeys() const
{
    int32_t keys = 0;
    // GetChannelCount is 0 without an animation, which keeps the loop body from reaching a null
    // anim.
    for (int32_t i = 0; i < GetChannelCount(); ++i) {
        const objTRACK& channel = anim->tracks[i];
        keys += SplineKeys(channel.posSpline) + SplineKeys(channel.rotSpline) + SplineKeys(channel.scaleSpline) +
                SplineKeys(channel.visSpline);
    }
    return keys;
}

namespace {

// The first entry whose key is not below key.
int32_t SharedClipSlot(const dsVECTOR<objSHARED_CLIP>& table, const objTEMPLATE_ANIM* key)
{
    // A binary search that relies on the table being sorted by key. With keys A < C and B sought
    // between them, mid 1 (C) lowers high to 1, mid 0 (A) raises low to 1, and the result is 1,
    // where B belongs.
    int32_t low = 0;
    int32_t high = table.Count();
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        // std::less orders pointers to unrelated objects consistently, which the built-in < does
        // not promise.
        if (std::less<const objTEMPLATE_ANIM*>()(table[mid].key, key))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

}   // namespace

void objTEMPLATE::AddSharedClip(const objSHARED_CLIP& entry)
{
    // Replacing an equal key and inserting others at their slot keeps the table sorted with one
    // entry per key, as the search needs.
    const int32_t slot = SharedClipSlot(sharedClips, entry.key);
    if (slot < sharedClips.Count() && sharedClips[slot].key == entry.key)
        sharedClips[slot] = entry;
    else
        sharedClips.Insert(slot, entry);
}

const objSHARED_CLIP* objTEMPLATE::FindSharedClip(const objTEMPLATE_ANIM* key) const
{
    // The slot equals Count() when all keys are lower, so the range is tested before the entry is
    // read.
    const int32_t slot = SharedClipSlot(sharedClips, key);
    return slot < sharedClips.Count() && sharedClips[slot].key == key ? &sharedClips[slot] : nullptr;
}

int32_t objTEMPLATE_ANIM::MemEstimate() const
{
    // One part named "run" with no markers and no remap gives 72 + 4 + 68 = 144; a marker "hit" on
    // it adds 4 + 3 + 1 = 8.
    int32_t bytes = 72;
    for (const objANIM_SEQUENCE& part : sequences) {
        bytes += part.name.Length() + 1;
        for (const objANIM_MARKER& marker : part.markers)
            bytes += 4 + marker.name.Length() + 1;
    }
    return bytes + 68 * sequences.Count() + 2 * remap.Count();
}
