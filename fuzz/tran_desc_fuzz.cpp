// Fuzz target for animation transition descriptions: the input after its
// first byte is parameter-script text whose first section is read and
// compiled as animtool and the sets do (no cache), over three layers of
// named sequences, or over one table of them (the first byte's low bit),
// with the names checked or not (its second bit). Nothing may touch memory
// outside a buffer, leak or hang; a compiled table has the states of its
// layer and every transition's target is one of them or none.
#include <cstdint>
#include <cstdlib>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_tran_desc.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"
#include "engine/ps/ps_text_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

// The sequences of the three layers: "idle", "walk", "run" in layer 0, and
// so on; the names the seeds and the dictionary use.
const char* const kLayers[][4] = {
    {"idle", "walk", "run", nullptr},
    {"aim", "fire", nullptr, nullptr},
    {"wave", nullptr, nullptr, nullptr},
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), true);
    (void)started;
    if (size < 1 || size > (1u << 16))
        return 0;
    const bool layered = (data[0] & 1) != 0;
    const bool checked = (data[0] & 2) != 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    psSECTION file;
    file.Create();
    psPARSER parser;
    if (!parser.Parse(text, text + (size - 1), file))
        return 0;
    psSECTION_ITERATOR it(file, PS_KIND_SECTION);
    if (it.IsEnd())
        return 0;
    const psSECTION first = it.GetSection();

    animSEQ_TABLE sequences;
    dsVECTOR<int32_t> counts;
    int32_t all = 0;
    for (int32_t l = 0; l < 3; ++l) {
        int32_t n = 0;
        for (; kLayers[l][n]; ++n) {
            animSEQ_TABLE_ENTRY& e = sequences.entries.PushDefault();
            e.name = dsSTRING(kLayers[l][n]);
            e.layer = layered ? l : 0;
            e.slot = layered ? n : all;
            ++all;
        }
        counts.Push(n);
    }
    animTRANSITION_SET set;
    animTRAN_LOADER loader;
    loader.table = &set;
    loader.sequences = checked ? &sequences : nullptr;
    loader.layers = layered ? &counts : nullptr;
    if (!animTranLoad(loader, first))
        return 0;
    tvxfuzz::Check(set.tables.Count() == (layered ? 3 : 1));
    for (int32_t t = 0; t < set.tables.Count(); ++t) {
        const animTRANSITION_TABLE& table = set.tables[t];
        const int32_t n = table.GetStateCount();
        tvxfuzz::Check(n == (layered ? counts[t] : checked ? all : 0) + 1);
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = 0; b < n; ++b) {
                animTRANSITION out;
                table.Get(a, b, out);
                tvxfuzz::Check(out.target >= -1 && out.target < n);
                tvxfuzz::Check(out.next >= -1 && out.next < n);
            }
    }
    return 0;
}
