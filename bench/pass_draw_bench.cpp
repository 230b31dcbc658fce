// The lit-object pass per draw item: its instance constants (and its
// material constants once per eight items, a change of record) through the
// Direct3D driver interface on the null device, beside the same registers
// and binds sent straight through the interface and a memcpy of the
// register values (the floor); and its shader key per object and material.
// Also the draws of a base-pass object, each with its depth-fill draw
// (every object draws a depth pass), beside the same sends straight.
// The light-buffer pass per screen tile (1920 x 1080 in 64 x 64 tiles)
// beside the same binds and register sent straight. The trail pass's
// constants per batch and the particles pass's merge binds per draw, each
// beside the same sends straight. The UI pass per batch of a menu frame
// (its key and constants) beside the same writes and binds sent straight.
// The grass pass per patch draw (16 patch rows from the grass service and
// the type register) beside the same writes and binds sent straight.
// The special-effects pass per effect draw item beside the same sends.
// The sparks pass per batch of 216 trail constants beside a memcpy of them.
// The terrain pass per terrain chunk (a base and three blend layers, two of
// them masked by vertex colours) beside the same sends straight. The tree
// pass per tree of a forest (its instance half per tree, its material half
// once per 1,024 trees) beside the same sends straight.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/env/services/grs_system.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/pass/vid_pass_base.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/pass/vid_pass_grass.h"
#include "engine/pass/vid_pass_lightbuffer.h"
#include "engine/pass/vid_pass_particles.h"
#include "engine/pass/vid_pass_sfx.h"
#include "engine/pass/vid_pass_sparks.h"
#include "engine/pass/vid_pass_terrain.h"
#include "engine/pass/vid_pass_trail.h"
#include "engine/pass/vid_pass_tree.h"
#include "engine/pass/vid_pass_ui.h"
#include "engine/pass/vid_pass_zfill.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_light_consts.h"
#include "engine/video/vid_pass_obj.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/pass/pass_recorder.h"

namespace {

constexpr int kItems = 1024;
constexpr int kItemsPerRecord = 8;
// The tiles of a 1920 x 1080 screen in 64 x 64 tiles: 30 x 17.
constexpr int kTiles = 30 * 17;
// The UI batches of a busy menu frame, over four kinds of batch.
constexpr int kUiBatches = 400;
constexpr int kUiKinds = 4;

// The draw: a blended two-layer material with fresnel, aniso specular,
// detail and a mask; objects of varying colour and opacity.
struct DRAW_BENCH {
    d3d9NULL_SYSTEM* system = nullptr;
    d3d9DEVICE* device = nullptr;
    std::unique_ptr<d3dDRIVER_INTERFACE> driver;
    txmMANAGER manager;
    vidPASS_GLT_PARAMS records[2];
    vidSHADER_KEY key;
    vidPASS_OBJ object;
    m3dLIGHT_DATA light;
    std::vector<m3dOBJECT*> instances;
    // What the pass sends, recorded once: the instance half of an item and
    // the material half; each with every written register value in order.
    struct SENDS {
        std::vector<tvxtest::PASS_RECORDER::WRITE> writes;
        std::vector<tvxtest::PASS_RECORDER::BIND> binds;
        std::vector<txmTEXTURE*> textures;
        std::vector<float> flat;
    };
    SENDS instanceSends, materialSends, tileSends;
    vidPASS_LIGHTBUFFER_PARAMS tile;
    size_t powerValue = 0;   // c44.y of the material sends
    std::vector<float> scratch;
    // The base and depth-fill draws: an adding base record over an
    // alpha-killed texture, an opaque depth-fill record, their keys and
    // what each sends for one item.
    vidPASS_BASE_PARAMS baseRecord;
    vidPASS_ZFILL_PARAMS zfillRecord;
    vidPASS_OBJ killedObject;
    vidSHADER_KEY baseKey, zfillKey;
    SENDS baseSends, zfillSends;
    // The UI batches: text, a solid shape, a textured gouraud shape and a
    // line; what each sends, and where its sends hold c20.x.
    vidPASS_UI_PARAMS uiRecords[kUiKinds];
    SENDS uiSends[kUiKinds];
    size_t uiTransformValue[kUiKinds] = {};

    DRAW_BENCH()
    {
        dsDataRuntimeInit();
        BuildSpecularFitTable();
        system = new d3d9NULL_SYSTEM();
        system->CreateWindowedDevice(&device);
        system->SetRecording(false, false);
        driver = std::make_unique<d3dDRIVER_INTERFACE>(device, nullptr);
        driver->ResetCache();
        driver->Reset();
        txmSetManager(&manager);
        manager.SetBuiltIn(txmBUILT_IN_WHITE, manager.GetTexture("__white__", txmFLAG_GENERATED, false));
        manager.SetBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP, manager.GetTexture("flat_nm", txmFLAG_GENERATED, false));
        txmTEXTURE* diffuse = manager.GetTexture("diffuse", txmFLAG_GENERATED, false);
        diffuse->width = diffuse->height = 1024;
        txmTEXTURE* detail = manager.GetTexture("detail", txmFLAG_GENERATED, false);
        detail->width = detail->height = 512;
        object.mtl.base.tex.Assign(diffuse);
        object.mtl.layer[1].texDiff.Assign(manager.GetTexture("layer", txmFLAG_GENERATED, false));
        object.mtl.layer[1].streams.tex0 = 1;
        object.mtl.layer[0].streams.tex0 = 0;
        for (int r = 0; r < 2; ++r) {
            vidPASS_GLT_PARAMS& p = records[r];
            p.blendMode = vidGLT_BLEND_BLEND;
            p.tint[0] = p.tint[1] = p.tint[2] = p.tint[3] = 1.0f;
            p.specular.model = vidGLT_SPECULAR_ANISO;
            p.specular.power = 20 + r;
            p.fresnel.intensity = 0.5f;
            p.detail.density = 8.0f;
            p.detail.scale = 0.5f;
            p.fakeLight.intensity = 0.3f;
            p.tex[vidGLT_TEX_DET].Assign(detail);
        }
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        uint8_t flags = 0;
        vidGetPassGlt()->GetRenderFlags(flags, object, &records[0]);
        vidGetPassGlt()->BuildShaderKey(key, state, streams, object, 0, vidRENDER_BLOCK(), vidPASS_PLATFORM(),
                                        &records[0], flags);
        for (int i = 0; i < kItems; ++i) {
            m3dOBJECT* o = m3dOBJECT::Create();
            o->CreateGeometry();
            o->geom->constantColor = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
            o->geom->opacity = float(i % 16) / 16.0f;
            o->geom->lightData = &light;
            instances.push_back(o);
        }
        // The sends of both halves, as the straight path replays them.
        tvxtest::PASS_RECORDER recorder;
        vidGetPassGlt()->SetInstanceConstants(recorder, instances[0], key, vidRENDER_BLOCK(), object, 0, &records[0]);
        Keep(recorder, instanceSends);
        recorder.Clear();
        vidGetPassGlt()->SetMaterialConstants(recorder, key, vidBLOCK_MAIN, 0, &records[0]);
        Keep(recorder, materialSends);
        size_t at = 0;
        for (const tvxtest::PASS_RECORDER::WRITE& w : materialSends.writes) {
            if (w.stage == vidDEFINE_PIXEL && w.first == 44)
                powerValue = at + 1;
            at += w.values.size();
        }
        scratch.resize(instanceSends.flat.size());
        tile.texNorm.Assign(manager.GetTexture("LB_NORMALS", txmFLAG_GENERATED, false));
        tile.texDepth.Assign(manager.GetTexture("LB_DEPTH", txmFLAG_GENERATED, false));
        tile.texSMMask.Assign(manager.GetTexture("SM_MASK", txmFLAG_GENERATED, false));
        recorder.Clear();
        vidGetPassLightBuffer()->SetConstants(recorder, nullptr, vidSHADER_KEY(), vidRENDER_BLOCK(), object, 0, &tile);
        Keep(recorder, tileSends);

        txmTEXTURE* leaves = manager.GetTexture("leaves", txmFLAG_GENERATED, false);
        leaves->desc.usage |= txmUSAGE_ALPHA_KILL;
        leaves->desc.alphaKillRef = 128;
        killedObject.mtl.base.tex.Assign(leaves);
        baseRecord.blendMode = vidBASE_BLEND_ADD;
        baseRecord.colorConst[0] = baseRecord.colorConst[1] = baseRecord.colorConst[2] = 0.5f;
        baseRecord.colorConst[3] = 1.0f;
        vidRENDER_BLOCK depth;
        depth.block = vidBLOCK_DEPTH;
        vidGetPassBase()->BuildShaderKey(baseKey, state, streams, killedObject, 0, vidRENDER_BLOCK(),
                                         vidPASS_PLATFORM(), &baseRecord, vidRENDER_FLAG_MAIN);
        vidGetPassZfill()->BuildShaderKey(zfillKey, state, streams, killedObject, 0, depth, vidPASS_PLATFORM(),
                                          &zfillRecord, vidRENDER_FLAG_DEPTH);
        recorder.Clear();
        vidGetPassBase()->SetConstants(recorder, instances[1], baseKey, vidRENDER_BLOCK(), killedObject, 0,
                                       &baseRecord);
        Keep(recorder, baseSends);
        recorder.Clear();
        vidGetPassZfill()->SetConstants(recorder, instances[1], zfillKey, depth, killedObject, 0, &zfillRecord);
        Keep(recorder, zfillSends);

        manager.SetBuiltIn(txmBUILT_IN_GAMMA_LOOKUP, manager.GetTexture("__gamma_lookup__", txmFLAG_GENERATED, false));
        txmTEXTURE* glyphs = manager.GetTexture("glyphs", txmFLAG_GENERATED, false);
        const uint8_t modes[kUiKinds] = {vidUI_COLOR_TEXT_TEXTURE, vidUI_COLOR_CONSTANT, vidUI_COLOR_GOURAUD_TEXTURE,
                                         vidUI_COLOR_CONSTANT};
        const uint8_t types[kUiKinds] = {vidUI_RENDER_BITMAP, vidUI_RENDER_DIP, vidUI_RENDER_DIP, vidUI_RENDER_LINE};
        for (int k = 0; k < kUiKinds; ++k) {
            vidPASS_UI_PARAMS& p = uiRecords[k];
            p.colorMode = modes[k];
            p.renderType = types[k];
            p.transformMatrixRow1[0] = p.transformMatrixRow2[1] = 0.05f;
            p.colorConst[0] = p.colorConst[3] = 1.0f;
            p.cxformMul[0] = p.cxformMul[1] = p.cxformMul[2] = p.cxformMul[3] = 1.0f;
            if (k != 1 && k != 3)
                p.tex.Assign(glyphs);
            recorder.Clear();
            vidGetPassUi()->SetConstants(recorder, nullptr, vidSHADER_KEY(), vidRENDER_BLOCK(), object, 0, &p);
            Keep(recorder, uiSends[k]);
            size_t at = 0;
            for (const tvxtest::PASS_RECORDER::WRITE& w : uiSends[k].writes) {
                if (w.stage == vidDEFINE_VERTEX && w.first == 20)
                    uiTransformValue[k] = at + 3;
                at += w.values.size();
            }
        }
    }
    void Keep(const tvxtest::PASS_RECORDER& recorder, SENDS& sends)
    {
        sends.writes = recorder.writes;
        sends.binds = recorder.binds;
        for (const tvxtest::PASS_RECORDER::BIND& b : sends.binds)
            sends.textures.push_back(b.texture.empty() ? nullptr : manager.FindTexture(b.texture.c_str()));
        for (const tvxtest::PASS_RECORDER::WRITE& w : sends.writes)
            sends.flat.insert(sends.flat.end(), w.values.begin(), w.values.end());
    }
    // Sends straight what the pass sent.
    void Replay(const SENDS& sends)
    {
        const float* values = sends.flat.data();
        for (const tvxtest::PASS_RECORDER::WRITE& w : sends.writes) {
            const uint32_t count = uint32_t(w.values.size() / 4);
            if (w.stage == vidDEFINE_VERTEX)
                driver->SetVSConstants(w.first, values, count);
            else
                driver->SetPSConstants(w.first, values, count);
            values += w.values.size();
        }
        for (size_t t = 0; t < sends.binds.size(); ++t)
            driver->SetTexture(sends.textures[t], sends.binds[t].sampler, sends.binds[t].flags, sends.binds[t].word);
    }
    ~DRAW_BENCH()
    {
        for (m3dOBJECT* o : instances)
            m3dOBJECT::Destroy(o);
        for (vidPASS_GLT_PARAMS& p : records)
            for (txmTEXTURE_REF& t : p.tex)
                t.Release();
        tile = vidPASS_LIGHTBUFFER_PARAMS();
        for (vidPASS_UI_PARAMS& p : uiRecords)
            p = vidPASS_UI_PARAMS();
        object = vidPASS_OBJ();
        killedObject = vidPASS_OBJ();
        driver.reset();
        txmSetManager(nullptr);
        if (device)
            device->Release();
        system->Release();
    }
};

DRAW_BENCH& Bench()
{
    static DRAW_BENCH bench;
    return bench;
}

void BM_GltItemConstants(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    const vidPASS& pass = *vidGetPassGlt();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            const vidPASS_GLT_PARAMS& record = b.records[(i / kItemsPerRecord) & 1];
            if (i % kItemsPerRecord == 0)
                pass.SetMaterialConstants(*b.driver, b.key, vidBLOCK_MAIN, 0, &record);
            pass.SetInstanceConstants(*b.driver, b.instances[size_t(i)], b.key, vidRENDER_BLOCK(), b.object, 0,
                                      &record);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_GltItemConstants);

// The same registers and binds sent straight: the material half's every
// eight items, the instance half's for every item.
void BM_StraightRegisters(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            if (i % kItemsPerRecord == 0) {
                // The specular power (c44.y) differs between the records.
                b.materialSends.flat[b.powerValue] = float(20 + ((i / kItemsPerRecord) & 1));
                b.Replay(b.materialSends);
            }
            // A changing tint, as the objects' colours change it (c37, after
            // the two light-buffer rows).
            b.instanceSends.flat[4 * 2] = float(i & 255) / 255.0f;
            b.Replay(b.instanceSends);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_StraightRegisters);

// The floor: an item's instance register values copied.
void BM_MemcpyRegisters(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            benchmark::DoNotOptimize(b.instanceSends.flat.data());
            std::memcpy(b.scratch.data(), b.instanceSends.flat.data(), b.scratch.size() * sizeof(float));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_MemcpyRegisters);

// The light buffer's constants of every tile of a screen; the tiles' light
// counts (which the scene pipeline raises to 1-16, 20, 24 or 25) only pick
// the variant.
void BM_LightBufferTiles(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    const vidPASS& pass = *vidGetPassLightBuffer();
    for (auto _ : state) {
        for (int t = 0; t < kTiles; ++t) {
            b.tile.nLights = 1 + t % 16;
            pass.SetConstants(*b.driver, nullptr, b.key, vidRENDER_BLOCK(), b.object, 0, &b.tile);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTiles);
}
BENCHMARK(BM_LightBufferTiles);

// The same three binds and the texel-size register sent straight per tile.
void BM_LightBufferTilesStraight(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    for (auto _ : state) {
        for (int t = 0; t < kTiles; ++t)
            b.Replay(b.tileSends);
    }
    state.SetItemsProcessed(state.iterations() * kTiles);
}
BENCHMARK(BM_LightBufferTilesStraight);

// The key, render state and streams of an object and material.
void BM_GltBuildShaderKey(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    const vidPASS& pass = *vidGetPassGlt();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            vidSHADER_KEY key;
            vidRENDER_STATE renderState;
            vidSTREAM_MASK streams;
            vidRENDER_BLOCK block;
            block.lod = i & 1;
            pass.BuildShaderKey(key, renderState, streams, b.object, 0, block, vidPASS_PLATFORM(), &b.records[i & 1],
                                vidRENDER_FLAG_MAIN | vidRENDER_FLAG_TRANSLUCENT);
            benchmark::DoNotOptimize(key);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_GltBuildShaderKey);

// A base-pass object's draw items: for each, its depth-fill draw in the
// depth block and its base draw in the main block, through the passes.
void BM_ZfillAndBaseDraws(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    const vidPASS& zfill = *vidGetPassZfill();
    const vidPASS& base = *vidGetPassBase();
    vidRENDER_BLOCK depth;
    depth.block = vidBLOCK_DEPTH;
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            const m3dOBJECT* o = b.instances[size_t(i)];
            zfill.SetConstants(*b.driver, o, b.zfillKey, depth, b.killedObject, 0, &b.zfillRecord);
            base.SetConstants(*b.driver, o, b.baseKey, vidRENDER_BLOCK(), b.killedObject, 0, &b.baseRecord);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ZfillAndBaseDraws);

// The same sends straight: the depth fill's alpha reference and texture,
// the base pass's colour (scaled by a changing opacity) and texture.
void BM_StraightZfillAndBase(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            b.Replay(b.zfillSends);
            const float opacity = float(i % 16) / 16.0f;
            for (int c = 0; c < 3; ++c)
                b.baseSends.flat[size_t(c)] = 0.5f * opacity;
            b.Replay(b.baseSends);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_StraightZfillAndBase);

// A menu frame's UI batches: for each, the record's transform offset set
// (as the UI layer fills its record), then the key, state and streams and
// the constants, through the pass.
void BM_UiBatches(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    const vidPASS& ui = *vidGetPassUi();
    for (auto _ : state) {
        for (int i = 0; i < kUiBatches; ++i) {
            vidPASS_UI_PARAMS& p = b.uiRecords[i % kUiKinds];
            p.transformMatrixRow1[3] = float(i);
            vidSHADER_KEY key;
            vidRENDER_STATE renderState;
            vidSTREAM_MASK streams;
            ui.BuildShaderKey(key, renderState, streams, b.object, 0, vidRENDER_BLOCK(), vidPASS_PLATFORM(), &p, 0);
            ui.SetConstants(*b.driver, nullptr, key, vidRENDER_BLOCK(), b.object, 0, &p);
            benchmark::DoNotOptimize(renderState);
        }
    }
    state.SetItemsProcessed(state.iterations() * kUiBatches);
}
BENCHMARK(BM_UiBatches);

// The same writes and binds straight, the transform offset set in them.
void BM_UiBatchesStraight(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    for (auto _ : state) {
        for (int i = 0; i < kUiBatches; ++i) {
            const int k = i % kUiKinds;
            b.uiSends[k].flat[b.uiTransformValue[k]] = float(i);
            b.Replay(b.uiSends[k]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kUiBatches);
}
BENCHMARK(BM_UiBatchesStraight);

// Trails: eight trail records, batches of at most vidTRAIL_BATCH_VERTICES
// vertices each drawn with the pass's SetConstants (no instance), as the
// trail renderer does per batch; and a particle-buffer merge with blurred
// edges per draw.
struct EFFECT_BENCH {
    static constexpr int kTrails = 8;
    vidPASS_TRAIL_PARAMS trails[kTrails];
    vidPASS_PARTICLES_PARAMS merge;
    // An effect mesh: soft depth fade, adaptive intensity, a distortion
    // texture and a second layer, drawn with instances of varying opacity.
    vidPASS_SFX_PARAMS effect;
    vidSHADER_KEY effectKey;
    DRAW_BENCH::SENDS trailSends, mergeSends, effectSends;
    // Sparks batches of the most trail constants, over two tables in turn
    // (each batch changes every register).
    vidPASS_SPARKS_PARAMS sparks[2];
    std::vector<float> sparkTables[2];
    std::vector<float> sparkCopy;

    explicit EFFECT_BENCH(DRAW_BENCH& b)
    {
        txmTEXTURE* tex = b.manager.GetTexture("trail", txmFLAG_GENERATED, false);
        for (int t = 0; t < kTrails; ++t) {
            trails[t].tint[0] = float(t) / kTrails;
            trails[t].nVertPerInstance = 2;
            trails[t].tex.Assign(tex);
        }
        merge.pass = vidPARTICLES_PASS_MERGE;
        merge.blurEdges = 1;
        merge.texPartBuffer.Assign(b.manager.GetTexture("part_buffer", txmFLAG_GENERATED, false));
        merge.texPartEdges.Assign(b.manager.GetTexture("part_edges", txmFLAG_GENERATED, false));
        merge.texBackBuffer.Assign(b.manager.GetTexture("back_buffer", txmFLAG_GENERATED, false));
        tvxtest::PASS_RECORDER recorder;
        vidGetPassTrail()->SetConstants(recorder, nullptr, vidSHADER_KEY(), vidRENDER_BLOCK(), b.object, 0, &trails[0]);
        b.Keep(recorder, trailSends);
        recorder.Clear();
        vidGetPassParticles()->SetConstants(recorder, nullptr, vidSHADER_KEY(), vidRENDER_BLOCK(), b.object, 0, &merge);
        b.Keep(recorder, mergeSends);

        effect.blendMode = vidSFX_BLEND_ADD;
        effect.tint[0] = effect.tint[1] = effect.tint[2] = effect.tint[3] = 1.0f;
        effect.emissive.adaptiveIntensity.enable = 1;
        effect.softZ.enabled = 1;
        effect.tex.Assign(b.manager.GetTexture("fx_base", txmFLAG_GENERATED, false));
        effect.distort.distortTexture.Assign(b.manager.GetTexture("fx_base_nm", txmFLAG_GENERATED, false));
        effect.layerSecond.texture.Assign(b.manager.GetTexture("fx_layer", txmFLAG_GENERATED, false));
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        vidGetPassSfx()->BuildShaderKey(effectKey, state, streams, b.object, 0, vidRENDER_BLOCK(), vidPASS_PLATFORM(),
                                        &effect, vidRENDER_FLAG_MAIN | vidRENDER_FLAG_TRANSLUCENT);
        recorder.Clear();
        vidGetPassSfx()->SetConstants(recorder, b.instances[0], effectKey, vidRENDER_BLOCK(), b.object, 0, &effect);
        b.Keep(recorder, effectSends);

        for (int t = 0; t < 2; ++t) {
            sparkTables[t].resize(4 * vidSPARKS_MAX_TRAIL_CONSTANTS);
            for (size_t i = 0; i < sparkTables[t].size(); ++i)
                sparkTables[t][i] = float(i) + 0.5f * float(t);
            sparks[t].blendMode = vidSPARKS_BLEND_ADD;
            sparks[t].nVertPerInstance = 4;
            sparks[t].tex.Assign(tex);
            sparks[t].trailConstants = sparkTables[t].data();
            sparks[t].numTrailsConstants = vidSPARKS_MAX_TRAIL_CONSTANTS;
        }
        sparkCopy.resize(sparkTables[0].size());
    }
    ~EFFECT_BENCH()
    {
        for (vidPASS_TRAIL_PARAMS& t : trails)
            t.tex.Release();
        merge.texPartBuffer.Release();
        merge.texPartEdges.Release();
        merge.texBackBuffer.Release();
        effect = vidPASS_SFX_PARAMS();
        for (vidPASS_SPARKS_PARAMS& p : sparks)
            p.tex.Release();
    }
};

EFFECT_BENCH& Effects()
{
    static EFFECT_BENCH effects(Bench());
    return effects;
}

void BM_TrailBatchConstants(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    EFFECT_BENCH& e = Effects();
    const vidPASS& pass = *vidGetPassTrail();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i)
            pass.SetConstants(*b.driver, nullptr, vidSHADER_KEY(), vidRENDER_BLOCK(), b.object, 0,
                              &e.trails[i % EFFECT_BENCH::kTrails]);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TrailBatchConstants);

// The same registers and bind sent straight, the tint (c37, after the four
// vertex registers) changing per trail.
void BM_TrailStraight(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    EFFECT_BENCH& e = Effects();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            e.trailSends.flat[4 * 4] = float(i % EFFECT_BENCH::kTrails) / EFFECT_BENCH::kTrails;
            b.Replay(e.trailSends);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TrailStraight);

void BM_ParticleMergeBinds(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    EFFECT_BENCH& e = Effects();
    const vidPASS& pass = *vidGetPassParticles();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i)
            pass.SetConstants(*b.driver, nullptr, vidSHADER_KEY(), vidRENDER_BLOCK(), b.object, 0, &e.merge);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ParticleMergeBinds);

void BM_ParticleMergeStraight(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    EFFECT_BENCH& e = Effects();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i)
            b.Replay(e.mergeSends);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ParticleMergeStraight);

// Grass: thousands of patches of 16 rows each, set in the grass service,
// drawn in the main block through the pass; beside them the same binds and
// each patch's rows and type register sent straight.
struct GRASS_BENCH {
    static constexpr int kPatches = 4096;
    static constexpr int kRows = 16;
    vidPASS_GRASS_PARAMS record;
    vidSHADER_KEY key;
    std::vector<m3dOBJECT*> patches;
    std::vector<float> rows;
    DRAW_BENCH::SENDS binds;

    explicit GRASS_BENCH(DRAW_BENCH& b)
    {
        rows.resize(size_t(kPatches) * kRows * 4);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = float(i % 97) * 0.25f;
        for (int i = 0; i < kPatches; ++i) {
            m3dOBJECT* o = m3dOBJECT::Create();
            grsSYSTEM::SetPatch(o, &rows[size_t(i) * kRows * 4], kRows, i % 4);
            patches.push_back(o);
        }
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        vidGetPassGrass()->BuildShaderKey(key, state, streams, b.object, 0, vidRENDER_BLOCK(), vidPASS_PLATFORM(),
                                          &record, vidRENDER_FLAG_MAIN);
        tvxtest::PASS_RECORDER recorder;
        vidGetPassGrass()->SetConstants(recorder, nullptr, key, vidRENDER_BLOCK(), b.object, 0, &record);
        b.Keep(recorder, binds);
    }
    ~GRASS_BENCH()
    {
        grsSYSTEM::ClearPatches();
        for (m3dOBJECT* o : patches)
            m3dOBJECT::Destroy(o);
    }
};

GRASS_BENCH& Grass()
{
    static GRASS_BENCH grass(Bench());
    return grass;
}

void BM_GrassPatches(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    GRASS_BENCH& g = Grass();
    const vidPASS& pass = *vidGetPassGrass();
    for (auto _ : state) {
        for (int i = 0; i < GRASS_BENCH::kPatches; ++i)
            pass.SetConstants(*b.driver, g.patches[size_t(i)], g.key, vidRENDER_BLOCK(), b.object, 0, &g.record);
    }
    state.SetItemsProcessed(state.iterations() * GRASS_BENCH::kPatches);
}
BENCHMARK(BM_GrassPatches);

void BM_GrassPatchesStraight(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    GRASS_BENCH& g = Grass();
    for (auto _ : state) {
        for (int i = 0; i < GRASS_BENCH::kPatches; ++i) {
            b.Replay(g.binds);
            b.driver->SetVSConstants(20, &g.rows[size_t(i) * GRASS_BENCH::kRows * 4], GRASS_BENCH::kRows);
            const float type[4] = {float(i % 4), 0.0f, 0.0f, 0.0f};
            b.driver->SetVSConstants(19, type, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * GRASS_BENCH::kPatches);
}
BENCHMARK(BM_GrassPatchesStraight);

// The effect draw items: the pass's constants per item, each instance's
// opacity and colour in the tint.
void BM_SfxEffectDraws(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    EFFECT_BENCH& e = Effects();
    const vidPASS& pass = *vidGetPassSfx();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i)
            pass.SetInstanceConstants(*b.driver, b.instances[i], e.effectKey, vidRENDER_BLOCK(), b.object, 0,
                                      &e.effect);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SfxEffectDraws);

// The same registers and binds sent straight, the tint (pixel c37, the
// first write) changing per item.
void BM_SfxEffectStraight(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    EFFECT_BENCH& e = Effects();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            e.effectSends.flat[0] = float(i % 16) / 16.0f;
            b.Replay(e.effectSends);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SfxEffectStraight);

// Sparks batches: the pass's constants of each, its 216 trail constants in
// one range from vertex c40.
void BM_SparksBatchConstants(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    EFFECT_BENCH& e = Effects();
    const vidPASS& pass = *vidGetPassSparks();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i)
            pass.SetConstants(*b.driver, nullptr, vidSHADER_KEY(), vidRENDER_BLOCK(), b.object, 0, &e.sparks[i & 1]);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SparksBatchConstants);

// The floor: the same 3,456 bytes of trail constants copied per batch.
void BM_SparksTrailMemcpy(benchmark::State& state)
{
    EFFECT_BENCH& e = Effects();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            std::memcpy(e.sparkCopy.data(), e.sparkTables[i & 1].data(), e.sparkCopy.size() * sizeof(float));
            benchmark::DoNotOptimize(e.sparkCopy.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SparksTrailMemcpy);

// Terrain: chunks of one terrain material, each its own object record
// (layer tints and tilings differ), drawn with the pass's instance call in
// the main block as the object library's draw loop does.
struct TERRAIN_BENCH {
    static constexpr int kChunks = 16;
    vidPASS_TERRAIN_PARAMS record;
    vidPASS_OBJ chunks[kChunks];
    vidSHADER_KEY key;
    DRAW_BENCH::SENDS sends[kChunks];

    explicit TERRAIN_BENCH(DRAW_BENCH& b)
    {
        txmTEXTURE* ground = b.manager.GetTexture("ground", txmFLAG_GENERATED, false);
        txmTEXTURE* detail = b.manager.GetTexture("ground_det", txmFLAG_GENERATED, false);
        txmTEXTURE* lightmap = b.manager.GetTexture("terrain_lm", txmFLAG_GENERATED, false);
        const char* layerNames[3] = {"grass", "rock", "sand"};
        record.NM.Assign(b.manager.GetTexture("ground_nm", txmFLAG_GENERATED, false));
        record.diffuse.intensity = 1.0f;
        record.specular.intensity = 0.2f;
        record.specular.power = 16;
        for (int c = 0; c < kChunks; ++c) {
            vidPASS_OBJ& o = chunks[c];
            o.mtl.base.tex.Assign(ground);
            o.mtl.base.texDet.Assign(detail);
            o.mtl.base.texDensityU = o.mtl.base.texDensityV = float(1 + c);
            o.mtl.lm.texDif.Assign(lightmap);
            o.mtl.lm.source = vidLM_SOURCE_TEX;
            for (int n = 0; n < 3; ++n) {
                vidPASS_OBJ_LAYER& layer = o.mtl.layer[n];
                layer.texDiff.Assign(b.manager.GetTexture(layerNames[n], txmFLAG_GENERATED, false));
                layer.texNM.Assign(record.NM.Get());
                layer.tint = 0xFF000000u | uint32_t((c * 37 + n) * 2654435761u >> 8);
                layer.mask = n < 2 ? vidLAYER_MASK_VERTEX : vidLAYER_MASK_TEX_MUL_VERTEX;
                layer.vcMaskComp = uint8_t(n + 1);
                layer.streams.tex0 = int8_t(n);
            }
        }
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        vidGetPassTerrain()->BuildShaderKey(key, state, streams, chunks[0], 0, vidRENDER_BLOCK(), vidPASS_PLATFORM(),
                                            &record, vidRENDER_FLAG_MAIN);
        tvxtest::PASS_RECORDER recorder;
        for (int c = 0; c < kChunks; ++c) {
            recorder.Clear();
            vidGetPassTerrain()->SetInstanceConstants(recorder, b.instances[size_t(c)], key, vidRENDER_BLOCK(),
                                                      chunks[c], 0, &record);
            b.Keep(recorder, sends[c]);
        }
    }
    ~TERRAIN_BENCH()
    {
        for (vidPASS_OBJ& o : chunks)
            o = vidPASS_OBJ();
        record = vidPASS_TERRAIN_PARAMS();
    }
};

TERRAIN_BENCH& Terrain()
{
    static TERRAIN_BENCH terrain(Bench());
    return terrain;
}

void BM_TerrainDraws(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    TERRAIN_BENCH& t = Terrain();
    const vidPASS& pass = *vidGetPassTerrain();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i) {
            const int c = i % TERRAIN_BENCH::kChunks;
            pass.SetInstanceConstants(*b.driver, b.instances[size_t(i)], t.key, vidRENDER_BLOCK(), t.chunks[c], 0,
                                      &t.record);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TerrainDraws);

// The same binds and registers of each chunk sent straight.
void BM_TerrainDrawsStraight(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    TERRAIN_BENCH& t = Terrain();
    for (auto _ : state) {
        for (int i = 0; i < kItems; ++i)
            b.Replay(t.sends[i % TERRAIN_BENCH::kChunks]);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TerrainDrawsStraight);

// Trees: a forest of one tree material, each tree an object its instance
// places, with its own light data and level-of-detail fade weight.
struct TREE_BENCH {
    objINSTANCE owner;
    vidPASS_TREE_PARAMS record;
    vidPASS_OBJ object;
    vidSHADER_KEY key;
    m3dLIGHT_DATA light;
    std::vector<m3dOBJECT*> trees;
    DRAW_BENCH::SENDS instanceSends, materialSends;

    explicit TREE_BENCH(DRAW_BENCH& b)
    {
        txmTEXTURE* leaves = b.manager.GetTexture("leaves", txmFLAG_GENERATED, false);
        object.mtl.base.tex.Assign(leaves);
        object.geom = vidPASS_GEOM_NORM | vidPASS_GEOM_COL0;
        record.tex.base.Assign(leaves);
        record.tex.NM.Assign(b.manager.GetTexture("leaves_nm", txmFLAG_GENERATED, false));
        record.tex.translucencyMask.Assign(b.manager.GetTexture("leaves_br", txmFLAG_GENERATED, false));
        record.doubleSideLighting.use = 1;
        record.doubleSideLighting.translucencyAmount = 0.5f;
        record.animation.enable = 1;
        record.animation.bending.amplitude = 0.1f;
        record.diffuse.intensity = 1.0f;
        record.ambient.intensity = 0.5f;
        for (int r = 0; r < 7; ++r)
            light.ambient[r][r % 4] = 0.25f;
        light.ambientColour[0] = light.ambientColour[1] = light.ambientColour[2] = light.ambientColour[3] = 0.5f;
        for (int i = 0; i < kItems; ++i) {
            m3dOBJECT* o = m3dOBJECT::Create();
            o->CreateGeometry();
            o->instance = &owner;
            o->geom->lodFade = i % 8 == 0 ? float(i % 64) / 64.0f : 1.0f;
            o->geom->lightData = &light;
            trees.push_back(o);
        }
        uint8_t flags = 0;
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        vidGetPassTree()->GetRenderFlags(flags, object, &record);
        vidGetPassTree()->BuildShaderKey(key, state, streams, object, 0, vidRENDER_BLOCK(), vidPASS_PLATFORM(), &record,
                                         flags);
        tvxtest::PASS_RECORDER recorder;
        vidGetPassTree()->SetInstanceConstants(recorder, trees[0], key, vidRENDER_BLOCK(), object, 0, &record);
        b.Keep(recorder, instanceSends);
        recorder.Clear();
        vidGetPassTree()->SetMaterialConstants(recorder, key, vidBLOCK_MAIN, 0, &record);
        b.Keep(recorder, materialSends);
    }
    ~TREE_BENCH()
    {
        for (m3dOBJECT* o : trees)
            m3dOBJECT::Destroy(o);
        object = vidPASS_OBJ();
        record = vidPASS_TREE_PARAMS();
    }
};

TREE_BENCH& Trees()
{
    static TREE_BENCH trees(Bench());
    return trees;
}

void BM_TreeInstances(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    TREE_BENCH& t = Trees();
    const vidPASS& pass = *vidGetPassTree();
    for (auto _ : state) {
        pass.SetMaterialConstants(*b.driver, t.key, vidBLOCK_MAIN, 0, &t.record);
        for (int i = 0; i < kItems; ++i)
            pass.SetInstanceConstants(*b.driver, t.trees[size_t(i)], t.key, vidRENDER_BLOCK(), t.object, 0, &t.record);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TreeInstances);

// The same sends straight: the material half's once, the instance half's
// per tree with its fade (c43, the first register written) changing.
void BM_TreeInstancesStraight(benchmark::State& state)
{
    DRAW_BENCH& b = Bench();
    TREE_BENCH& t = Trees();
    for (auto _ : state) {
        b.Replay(t.materialSends);
        for (int i = 0; i < kItems; ++i) {
            t.instanceSends.flat[1] = i % 8 == 0 ? float(i % 64) / 64.0f - 1.0f : 0.0f;
            b.Replay(t.instanceSends);
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TreeInstancesStraight);

}   // namespace
