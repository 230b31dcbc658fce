// Fuzz target for the rain coverage grid's cached block ("rain"): any input
// is the block's data after the level signature (which the target puts in
// front), read for a level whose object table holds one object of two
// faces. Nothing may touch memory outside a buffer, leak or hang; a block
// that reads must give cells whose indices stay within their lists and
// points whose object and face exist.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/fx/wfx_rain_grid.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/render/gsr_named_blob.h"
#include "fuzz/fuzz_check.h"

namespace {

objSCENE& RainLevel()
{
    static objSCENE* scene = [] {
        auto* s = new objSCENE;
        objSCENE_ID id;
        for (int i = 0; i < 4; ++i)
            id.words[i] = 0x7A + uint32_t(i);
        s->Prepare(id);
        m3dOBJECT* floor = m3dOBJECT::Create();
        floor->CreateGeometry();
        floor->ResizePositions(4);
        const m3dV corners[4] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};
        for (int32_t v = 0; v < 4; ++v)
            floor->SetVertex(v, corners[v]);
        floor->ResizeFaces(2);
        const int32_t faces[6] = {0, 1, 2, 0, 2, 3};
        for (int32_t f = 0; f < 2; ++f)
            for (int32_t c = 0; c < 3; ++c)
                floor->SetFaceVertexIndex(f, c, faces[3 * f + c]);
        s->staticRoot = floor;
        s->staticObjects.Push(floor);
        objSetScene(s);
        return s;
    }();
    return *scene;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RainLevel();
    uint8_t signature[gsrSIGNATURE_SIZE];
    tvxfuzz::Check(gsrGetLevelSignature(signature));
    std::vector<uint8_t> bytes(signature, signature + gsrSIGNATURE_SIZE);
    bytes.insert(bytes.end(), data, data + size);
    fioFILE_MEM stream;
    stream.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    tvxfuzz::Check(gsrGetNamedBlobTable().Store(stream, "rain"));
    wfxRAIN_GRID grid;
    bool damaged = false;
    if (grid.Load(wfxGetRainBlock(), &damaged)) {
        const m3dGRID& h = grid.Header();
        for (int32_t i = 0; i < h.nx; ++i)
            for (int32_t k = 0; k < h.nz; ++k) {
                const int32_t index = grid.CellIndex(i, k);
                tvxfuzz::Check(index < grid.RowHeightCount(i));
            }
        const m3dGRID& s = grid.SplashHeader();
        for (int32_t i = 0; i < s.nx; ++i)
            for (int32_t k = 0; k < s.nz; ++k)
                if (const wfxSPLASH_POINT* point = grid.SplashPoint(i, k))
                    tvxfuzz::Check(point->object == 0 && point->face < 2);
        for (const wfxTYPE_GRID& type : grid.TypeGrids())
            for (uint8_t cell : type.cells)
                tvxfuzz::Check(cell == wfxTYPE_NO_CELL || cell < type.heights.size());
    } else {
        tvxfuzz::Check(!grid.HasRows());
    }
    gsrGetNamedBlobTable().Clear();
    return 0;
}
