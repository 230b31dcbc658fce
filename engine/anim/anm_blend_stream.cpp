// The saved form of a blend tree: node records depth first, each a 32-bit
// kind code (animBLEND_CODE_..., -1: no node) and the kind's fields.
#include <new>
#include <utility>

#include "engine/anim/anm_blend_mix.h"
#include "engine/anim/anm_blend_node.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"

namespace {

// Bytes after a leaf's code: its play state and user value.
constexpr int32_t kLeafRecordBytes = animSEQ_CURSOR_FILE_BYTES + 4;

bool ReadBlendRecord(animTREE_OWNER* owner, fioFILE& file, animNODE_REF& out, int32_t depth);

bool ReadFloats(fioFILE& file, float* values, int32_t count)
{
    if (file.GetBytesLeft() < count * 4)
        return fioFailList(file);
    for (int32_t i = 0; i < count; ++i)
        file.Read(&values[i], 4, 4);
    return true;
}

bool ReadLeaf(animTREE_OWNER* owner, fioFILE& file, animNODE_REF& out)
{
    if (file.GetBytesLeft() < kLeafRecordBytes)
        return fioFailList(file);
    auto* leaf = new (std::nothrow) animSEQ_NODE(owner);
    if (!leaf)
        return fioFailList(file);
    animNODE_REF held(leaf);
    if (!animSeqCursorRead(leaf->state, file, owner))
        return false;
    file.Read(&leaf->userValue, 4, 4);
    out = std::move(held);
    return true;
}

// A fade or a synchronised fade: A, B, the weight, the blend and elapsed times.
template <class FADE>
bool ReadFade(animTREE_OWNER* owner, fioFILE& file, animNODE_REF& out, int32_t depth)
{
    auto* fade = new (std::nothrow) FADE();
    if (!fade)
        return fioFailList(file);
    animNODE_REF held(fade);
    float values[3];
    if (!ReadBlendRecord(owner, file, fade->a, depth + 1) || !ReadBlendRecord(owner, file, fade->b, depth + 1) ||
        !ReadFloats(file, values, 3))
        return false;
    fade->weight = values[0];
    fade->blendTime = values[1];
    fade->elapsed = values[2];
    out = std::move(held);
    return true;
}

// A pose node's record comes back as its B subtree: its modifier is not
// saved, so the rest of its record is read and dropped.
bool ReadPose(animTREE_OWNER* owner, fioFILE& file, animNODE_REF& out, int32_t depth)
{
    animNODE_REF a;
    animNODE_REF b;
    float weight = 0.0f;
    if (!ReadBlendRecord(owner, file, a, depth + 1) || !ReadBlendRecord(owner, file, b, depth + 1) ||
        !ReadFloats(file, &weight, 1))
        return false;
    out = std::move(b);
    return true;
}

bool ReadBlendRecord(animTREE_OWNER* owner, fioFILE& file, animNODE_REF& out, int32_t depth)
{
    out.Release();
    if (depth > animBLEND_READ_DEPTH || file.GetBytesLeft() < 4)
        return fioFailList(file);
    int32_t code = animBLEND_CODE_NONE;
    file.Read(&code, 4, 4);
    switch (code) {
    case animBLEND_CODE_NONE: return true;
    case animBLEND_CODE_LEAF: return ReadLeaf(owner, file, out);
    case animBLEND_CODE_FADE: return ReadFade<animFADE_NODE>(owner, file, out, depth);
    case animBLEND_CODE_SYNC_FADE: return ReadFade<animSYNC_FADE_NODE>(owner, file, out, depth);
    case animBLEND_CODE_POSE: return ReadPose(owner, file, out, depth);
    default:
        // The length of an unknown record is not known, so nothing after
        // it can be read.
        return fioFailList(file);
    }
}

}   // namespace

void animWriteBlendNode(const animBLEND_NODE* node, fioFILE& file)
{
    if (node) {
        node->Write(file);
        return;
    }
    const int32_t none = animBLEND_CODE_NONE;
    file.WriteSwapped(&none, 4, 4);
}

bool animReadBlendNode(animTREE_OWNER* owner, fioFILE& file, animNODE_REF& out)
{
    const bool ok = ReadBlendRecord(owner, file, out, 0);
    if (!ok)
        out.Release();
    return ok;
}
