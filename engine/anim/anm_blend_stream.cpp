// The saved form of a blend tree: node records depth first, each a 32-bit
// kind id (-1: no node) and the kind's fields.
#include <new>

#include "engine/anim/anm_blend_mix.h"
#include "engine/anim/anm_blend_node.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"

namespace {

// Bytes after a leaf's kind id: its play state and user value.
constexpr int32_t kLeafRecordBytes = animSEQ_CURSOR_FILE_BYTES + 4;

bool ReadBlendRecord(animTREE_OWNER* owner, fioFILE& file, animNODE_REF& out, int32_t depth)
{
    out.Release();
    if (depth > animBLEND_READ_DEPTH || file.GetBytesLeft() < 4)
        return fioFailList(file);
    int32_t kind = -1;
    file.Read(&kind, 4, 4);
    if (kind == -1)
        return true;
    if (kind == animBlendNodeKind<animSEQ_NODE>()) {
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
    if (kind == animBlendNodeKind<animFADE_NODE>()) {
        auto* fade = new (std::nothrow) animFADE_NODE();
        if (!fade)
            return fioFailList(file);
        animNODE_REF held(fade);
        if (!ReadBlendRecord(owner, file, fade->a, depth + 1) || !ReadBlendRecord(owner, file, fade->b, depth + 1))
            return false;
        if (file.GetBytesLeft() < 12)
            return fioFailList(file);
        file.Read(&fade->weight, 4, 4);
        file.Read(&fade->blendTime, 4, 4);
        file.Read(&fade->elapsed, 4, 4);
        out = std::move(held);
        return true;
    }
    // The other kinds' records are not rebuilt, and their length is not
    // known, so nothing after one can be read.
    return fioFailList(file);
}

}   // namespace

void animWriteBlendNode(const animBLEND_NODE* node, fioFILE& file)
{
    if (node) {
        node->Write(file);
        return;
    }
    const int32_t none = -1;
    file.WriteSwapped(&none, 4, 4);
}

bool animReadBlendNode(animTREE_OWNER* owner, fioFILE& file, animNODE_REF& out)
{
    return ReadBlendRecord(owner, file, out, 0);
}
