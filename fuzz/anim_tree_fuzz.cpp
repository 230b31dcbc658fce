// Fuzz target for saved blend trees and saved blend-tree layers: the
// first byte picks the reader (0: a tree's node records, 1: a main layer's
// state, 2: an auxiliary layer's), the rest is its input, read for a set
// of three sequences. Nothing may touch memory outside a buffer, leak or
// hang; what reads, written again and re-read, must come back byte for
// byte.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/anim/anm_aux_layer.h"
#include "engine/anim/anm_blend_node.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_main_layer.h"
#include "engine/anim/anm_startup.h"
#include "engine/fio/fio_file_mem.h"
#include "fuzz/fuzz_check.h"

namespace {

objBODY_SET& Set()
{
    static objBODY_SET* set = [] {
        animInit();
        auto* s = new objBODY_SET();
        s->AddSequence("a", 0.0f, 30.0f);
        s->AddSequence("b", 30.0f, 60.0f);
        s->AddSequence("c", 60.0f, 60.5f);
        return s;
    }();
    return *set;
}

template <class WRITE>
std::vector<uint8_t> Written(WRITE write)
{
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    write(out);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

std::unique_ptr<animTREE_LAYER> MakeLayer(uint8_t kind)
{
    std::unique_ptr<animTREE_LAYER> layer;
    if (kind == 1)
        layer = std::make_unique<animMAIN_LAYER>();
    else
        layer = std::make_unique<animAUX_LAYER>();
    layer->SetBodySet(&Set());
    return layer;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || data[0] > 2)
        return 0;
    const uint8_t kind = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    if (kind == 0) {
        animNODE_REF tree;
        if (!animReadBlendNode(&Set(), file, tree)) {
            tvxfuzz::Check(!tree);
            return 0;
        }
        std::vector<uint8_t> first = Written([&](fioFILE& f) { animWriteBlendNode(tree.Get(), f); });
        fioFILE_MEM again;
        again.OpenBuffer(first.data(), int32_t(first.size()), fioFLAG_READ);
        animNODE_REF reread;
        tvxfuzz::Check(animReadBlendNode(&Set(), again, reread));
        tvxfuzz::Check(Written([&](fioFILE& f) { animWriteBlendNode(reread.Get(), f); }) == first);
        return 0;
    }
    std::unique_ptr<animTREE_LAYER> layer = MakeLayer(kind);
    if (!layer->ReadState(file))
        return 0;
    std::vector<uint8_t> first = Written([&](fioFILE& f) { layer->WriteState(f); });
    fioFILE_MEM again;
    again.OpenBuffer(first.data(), int32_t(first.size()), fioFLAG_READ);
    std::unique_ptr<animTREE_LAYER> reread = MakeLayer(kind);
    tvxfuzz::Check(reread->ReadState(again));
    tvxfuzz::Check(Written([&](fioFILE& f) { reread->WriteState(f); }) == first);
    return 0;
}
