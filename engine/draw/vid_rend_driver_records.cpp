// vidREND_DRIVER: the render entries of an object's parts, their shaders,
// and drawing one entry.
#include <cassert>
#include <cstring>
#include <optional>

#include "engine/draw/vid_draw_stream.h"
#include "engine/draw/vid_mtl_draw_fill.h"
#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/d3d9/d3d_buffer.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_sdr_cache.h"
#include "engine/video/vid_settings.h"

namespace {

constexpr uint8_t kRecTranslucent = vidRENDER_FLAG_TRANSLUCENT | vidRENDER_FLAG_TRANSLUCENT_2;

}   // namespace

// What the passes read of the running driver: its platform record and the
// shader features of its settings (the defaults without a driver).
struct vidREND_RECORD_VIEW {
    vidPASS_PLATFORM platform;
    vidSHADER_FEATURES features = 0;

    vidREND_RECORD_VIEW()
    {
        if (const vidDRIVER* driver = vidGetDriver()) {
            platform = driver->GetPlatformCaps();
            features = vidShaderFeaturesOf(driver->GetCurrentSettings());
        }
    }
};

namespace {

// A pass of the part's variant with the render flags it gave.
struct RecPASS {
    int32_t pass = vidPASS_NONE;
    int32_t data = -1;
    uint8_t flags = 0;
};

uint8_t RenderFlagsOf(int32_t pass, const vidPASS_OBJ& object, int32_t handle)
{
    const vidPASS* p = vidGetPass(pass);
    if (!p)
        return 0;
    uint8_t flags = 0;
    p->GetRenderFlags(flags, object, GetPassData(pass, handle));
    return flags;
}

void SetEntryPass(vidRENDER_ENTRY& entry, const RecPASS& pass)
{
    entry.Clear();
    if (pass.pass == vidPASS_NONE || pass.data < 0)
        return;
    entry.pass = uint8_t(pass.pass);
    entry.passData = uint16_t(pass.data);
    entry.passFlags = pass.flags;
}

// The depth-fill pass with its two-byte record: the translucency flag (1
// for a translucent object), then 0 (the depth into colour target 0).
RecPASS FallbackPass(const vidPASS_OBJ& object, uint8_t translucent)
{
    RecPASS pass;
    if (!vidGetPass(vidPASS_INDEX_ZFILL))
        return pass;
    const uint8_t record[2] = {translucent, 0};
    pass.data = FindOrAddPassData(record, vidPASS_INDEX_ZFILL);
    if (pass.data < 0)
        return pass;
    pass.pass = vidPASS_INDEX_ZFILL;
    pass.flags = RenderFlagsOf(vidPASS_INDEX_ZFILL, object, pass.data);
    return pass;
}

// The format table index of the object's vertex format (NO_INDEX when the
// table has none or refuses it); looked up once per object.
uint16_t ObjectVertexFormat(const m3dOBJECT& object)
{
    uint64_t masks[4];
    vidOrdFormatMasks(object, masks);
    vidFVF_TABLE* table = vidGetFormatTable();
    const vidFVF_DESCR* format = table ? table->GetFormat(masks[0], masks[1], masks[2], masks[3]) : nullptr;
    return format ? format->tableIndex : vidRENDER_ENTRY::NO_INDEX;
}

// The pass's key, render state and streams for an entry (the key and
// streams cleared, the state at its defaults first), from `record` (null:
// the entry's pooled record).
void RecBuildKey(const vidPASS& pass, const vidRENDER_ENTRY& entry, const vidPASS_OBJ& object,
                 const vidRENDER_BLOCK& block, const vidREND_RECORD_VIEW& view, vidSHADER_KEY& key,
                 vidRENDER_STATE& state, const void* record = nullptr)
{
    key = vidSHADER_KEY();
    state = vidRENDER_STATE();
    vidSTREAM_MASK streams;
    pass.BuildShaderKey(key, state, streams, object, view.features, block, view.platform,
                        record ? record : GetPassData(entry.pass, entry.passData), entry.passFlags);
}

// The block and variant of each entry of a part.
vidRENDER_BLOCK RecBlock(uint8_t kind, bool variant = false)
{
    vidRENDER_BLOCK block;
    block.block = kind;
    block.variant = variant ? 1 : 0;
    return block;
}

// Asks for the draw record a fill is about to write.
void RecPrefetchRecord(const vidPASS_OBJ& record)
{
    constexpr size_t kLine = 64;
    const char* bytes = reinterpret_cast<const char*>(&record);
    for (size_t at = 0; at < sizeof(vidPASS_OBJ); at += kLine)
        __builtin_prefetch(bytes + at, 1);
}

// The stream each vertex stream kind feeds: positions, weights and indices
// their own, interleaved data the shared stream, instance data the instance
// stream.
constexpr int32_t kRecDeviceStream[vidORD_STREAMS] = {0, 1, 2, vidFVF_INSTANCE_STREAM, vidFVF_SHARED_STREAM};

// One entry for a pass, its record and render flags in a block: the pass's
// extra flags (bit 0 empties the entry), then its key, interned state and
// shader variant. `view`: the running driver's, read once per object.
void RecFillEntry(const vidORD_PART& part, vidRENDER_ENTRY& entry, uint16_t vertexFormat, const vidRENDER_BLOCK& block,
                  const vidREND_RECORD_VIEW& view)
{
    if (entry.IsEmpty())
        return;
    const vidPASS* pass = vidGetPass(entry.pass);
    const void* record = GetPassData(entry.pass, entry.passData);
    uint8_t extraFlags = 0;
    if (pass)
        pass->GetExtraFlags(extraFlags, block, part.drawRecord, view.features, view.platform, record);
    if (!pass || (extraFlags & vidEXTRA_FLAG_SKIP)) {
        entry.Clear();
        return;
    }
    vidSHADER_KEY key;
    vidRENDER_STATE state;
    RecBuildKey(*pass, entry, part.drawRecord, block, view, key, state, record);
    const int32_t stateBlock = FindOrAddStateBlock(state);
    entry.stateBlock = stateBlock < 0 ? vidRENDER_ENTRY::NO_INDEX : uint16_t(stateBlock);
    entry.vertexFormat = vertexFormat;
    vid_sdrCACHE* cache = vidGetShaderCache();
    entry.shaderPair = int16_t(cache ? cache->FindOrAddPair(key.words, entry.pass, 0) : -1);
}

}   // namespace

// --- building -------------------------------------------------------------------------------

int vidREND_DRIVER::BuildRecords(m3dOBJECT* object, int lockFlag)
{
    if (!object || !IsDeviceReady())
        return 0;
    if (lockFlag && object->faceCount <= 0)
        return 0;
    // The video lock, when the caller asks for it, taken before the first
    // device work: a build whose parts all keep their records touches no
    // device state and leaves the lock alone.
    std::optional<vidRUNNING_DRIVER_LOCK> lock;
    auto takeLock = [&] {
        if (lockFlag && !lock)
            lock.emplace();
    };
    vidORD* ord = vidORD::Ensure(object);
    const m3dGEOM_PARTS* parts = object->GetParts();
    if (!ord || !ord->ResizeParts(parts ? parts->count : 0))
        return 0;
    object->stateFlags &= uint16_t(~(vidRFLAG_PASS_10 | vidRFLAG_PASS_20_40));
    // Every part's reads asked before the first part is looked at: they
    // then overlap instead of each waiting in its turn.
    vidOrdPrefetchForBuild(*ord, *object);
    const vidREND_RECORD_VIEW view;
    const uint32_t generation = vidGetRecordGeneration();
    // What the parts' builds need of the object alone, kept from the last
    // build while its inputs stand (the parts' builds set none of the bits
    // the context reads); the head itself only for a part that is filled.
    const vidORD_HEAD_INPUTS inputs =
        vidOrdHeadInputs(*object, vidOrdEntryContext(*object, 0, view.platform, view.features), generation);
    vidORD_HEAD_MEMO& memo = ord->headMemo;
    // Worked out at most once a build: when the kept inputs changed, or for
    // the first part that is filled.
    vidDRAW_RECORD_HEAD head;
    bool headKnown = false;
    const auto objectHead = [&]() -> const vidDRAW_RECORD_HEAD& {
        if (!headKnown) {
            head = vidDrawRecordHeadOf(object, nullptr, 0);
            headKnown = true;
        }
        return head;
    };
    if (!memo.valid || !(memo.inputs == inputs)) {
        takeLock();   // the format lookup may make a declaration
        memo.vertexFormat = ObjectVertexFormat(*object);
        memo.context = vidOrdEntryContext(*object, memo.vertexFormat, view.platform, view.features);
        memo.headKey = vidOrdFillHeadKey(objectHead(), memo.context);
        memo.inputs = inputs;
        memo.valid = true;
    }
    const uint16_t vertexFormat = memo.vertexFormat;
    const vidORD_ENTRY_CONTEXT context = memo.context;
    const uint64_t headKey = memo.headKey;
    for (int32_t i = 0; i < ord->partCount; ++i) {
        vidORD_PART& part = ord->Part(i);
        const m3dGEOM_PART* geometry = parts ? parts->items[i] : nullptr;
        // A part whose fill would store what its record holds keeps the
        // record, its flags and its entries without touching the record.
        const uint64_t fill = vidOrdFillKey(headKey, geometry);
        uint16_t added = 0;
        if (vidOrdPartKept(part, fill, generation, added)) {
            object->stateFlags |= added;
            continue;
        }
        takeLock();
        RecPrefetchRecord(part.drawRecord);
        FillDrawRecord(part.drawRecord, objectHead(), geometry);
        // An unchanged record keeps its flags and entries.
        if (vidOrdPartCurrent(part, generation, context, added))
            object->stateFlags |= added;
        else
            BuildPartRecord(object, part, vertexFormat, view, context);
        vidOrdFillBuilt(part, fill);
    }
    object->stateFlags |= vidRFLAG_RECORDS;
    return 1;
}

void vidREND_DRIVER::BuildPartRecord(m3dOBJECT* object, vidORD_PART& part, uint16_t vertexFormat,
                                     const vidREND_RECORD_VIEW& driverView, const vidORD_ENTRY_CONTEXT& context)
{
    // 1. The render flags of the passes of the current variant; an
    // unchanged part keeps its entries.
    const uint8_t* flags = vidOrdPassFlags(part);
    uint16_t added = 0;
    if (vidOrdEntriesCurrent(part, context, added)) {
        object->stateFlags |= added;
        return;
    }
    part.ResetEntries();
    RecPASS colour[vidORD_PART::MAX_COLOUR];
    int32_t colourCount = 0;
    RecPASS kind1, kind2, extra;
    if (const vidMTL_VARIANT* variant = flags ? part.CurrentVariant() : nullptr) {
        const uint32_t count =
            variant->passCount < uint32_t(vidMTL_VARIANT::MAX_PASSES) ? variant->passCount : vidMTL_VARIANT::MAX_PASSES;
        for (uint32_t s = 0; s < count; ++s) {
            const vidMTL_VARIANT::SLOT& slot = variant->slots[s];
            if (slot.pass >= vidPASS_COUNT || !vidGetPass(slot.pass))
                continue;
            RecPASS pass;
            pass.pass = slot.pass;
            pass.data = slot.data;
            pass.flags = flags[s];
            if ((pass.flags & vidRENDER_FLAG_MAIN) && colourCount < vidORD_PART::MAX_COLOUR) {
                colour[colourCount++] = pass;
                if (pass.flags & vidRENDER_FLAG_ALPHA_KILLED)
                    added |= vidRFLAG_PASS_10;
                if (pass.flags & kRecTranslucent)
                    added |= vidRFLAG_PASS_20_40;
            }
            if ((pass.flags & vidRENDER_FLAG_DEPTH) && kind1.pass == vidPASS_NONE)
                kind1 = pass;
            if ((pass.flags & vidRENDER_FLAG_SHADOW_MAP) && kind2.pass == vidPASS_NONE)
                kind2 = pass;
            if ((pass.flags & vidRENDER_FLAG_DUDV) && extra.pass == vidPASS_NONE)
                extra = pass;
        }
    }

    // 2. Objects that keep only some kinds of entries.
    const uint16_t render = object->stateFlags;
    if (render & vidRFLAG_KIND2_ONLY) {
        colourCount = 0;
        kind1 = RecPASS();
        extra = RecPASS();
    }
    if (render & vidRFLAG_NO_COLOUR) {
        colourCount = 0;
        kind1 = RecPASS();
        kind2 = RecPASS();
    }

    // 3. The depth-fill pass where the depth or shadow-map pass is missing.
    bool translucent = false;
    for (int32_t c = 0; c < colourCount; ++c)
        translucent |= (colour[c].flags & kRecTranslucent) != 0;
    const bool fallbackData = (object->flags & vidOBJ_FALLBACK_DATA) != 0;
    constexpr uint8_t kMarks = vidRENDER_FLAG_ALPHA_KILLED | vidRENDER_FLAG_TRANSLUCENT;
    // Both fallbacks are the same pass and record: looked up once.
    RecPASS fallback;
    bool fallbackFound = false;
    auto fallbackPass = [&]() {
        if (!fallbackFound)
            fallback = FallbackPass(part.drawRecord, translucent || fallbackData ? 1 : 0);
        fallbackFound = true;
        return fallback;
    };
    if (kind1.pass == vidPASS_NONE && colourCount > 0 && (!translucent || fallbackData)) {
        kind1 = fallbackPass();
        kind1.flags = uint8_t((kind1.flags & ~kMarks) | (colour[0].flags & kMarks));
    }
    if (kind2.pass == vidPASS_NONE && !(render & vidRFLAG_NO_COLOUR)) {
        const bool forColour =
            colourCount > 0 && !(render & vidRFLAG_NO_FALLBACK_KIND2) && !(colour[0].flags & kRecTranslucent);
        if ((render & vidRFLAG_KIND2_ONLY) || forColour)
            kind2 = fallbackPass();
    }

    // 4. The entries: main-block entries once per variant. A view whose
    // block is view 0's (the same variant flag) gets view 0's entries: an
    // entry is made from its pass, record, block and the part alone.
    part.colourCount = uint8_t(colourCount);
    const bool flagged0 = (render & vidRFLAG_VIEW_0) != 0;
    for (int32_t view = 0; view < vidORD_PART::VIEWS; ++view) {
        const bool flagged = (render & (view == 0 ? vidRFLAG_VIEW_0 : vidRFLAG_VIEW_1)) != 0;
        for (int32_t c = 0; c < colourCount; ++c) {
            vidRENDER_ENTRY& entry = part.colour[view * vidORD_PART::MAX_COLOUR + c];
            if (view > 0 && flagged == flagged0) {
                entry = part.colour[c];
                continue;
            }
            SetEntryPass(entry, colour[c]);
            RecFillEntry(part, entry, vertexFormat, RecBlock(vidBLOCK_MAIN, flagged), driverView);
        }
    }
    SetEntryPass(part.kind1, kind1);
    RecFillEntry(part, part.kind1, vertexFormat, RecBlock(vidBLOCK_DEPTH), driverView);
    SetEntryPass(part.kind2, kind2);
    RecFillEntry(part, part.kind2, vertexFormat, RecBlock(vidBLOCK_SHADOW_MAP), driverView);
    SetEntryPass(part.extra, extra);
    RecFillEntry(part, part.extra, vertexFormat, RecBlock(vidBLOCK_DUDV), driverView);
    part.extraCount = part.extra.IsEmpty() ? 0 : 1;
    object->stateFlags |= added;
    vidOrdEntriesBuilt(part, context, added);
}

void vidREND_DRIVER::RealiseShaders(m3dOBJECT* object, int32_t view)
{
    vidORD* ord = vidORD::Of(object);
    vid_sdrCACHE* cache = vidGetShaderCache();
    if (!ord || !cache || !IsDeviceReady() || view < 0 || view >= vidORD_PART::VIEWS)
        return;
    const bool flagged = (object->stateFlags & (view == 0 ? vidRFLAG_VIEW_0 : vidRFLAG_VIEW_1)) != 0;
    const vidREND_RECORD_VIEW driverView;
    for (int32_t i = 0; i < ord->partCount; ++i) {
        vidORD_PART& part = *ord->parts[i];
        for (int32_t c = 0; c < part.colourCount; ++c) {
            vidRENDER_ENTRY& entry = part.colour[view * vidORD_PART::MAX_COLOUR + c];
            const vidPASS* pass = entry.IsEmpty() ? nullptr : vidGetPass(entry.pass);
            if (!pass)
                continue;
            vidSHADER_KEY key;
            vidRENDER_STATE state;
            RecBuildKey(*pass, entry, part.drawRecord, RecBlock(vidBLOCK_MAIN, flagged), driverView, key, state);
            const int32_t pair = cache->FindOrAddPair(key.words, entry.pass, 0);
            entry.shaderPair = int16_t(pair);
            if (pair >= 0) {
                cache->RealiseShader(pair, 0);
                cache->RealiseShader(pair, 1);
            }
        }
    }
}

vidRENDER_ENTRY vidREND_DRIVER::BuildItemRecord(m3dOBJECT* object, int32_t part, int32_t pass, int32_t passData,
                                                const vidRENDER_BLOCK& block)
{
    vidRENDER_ENTRY entry;
    vidORD* ord = vidORD::Of(object);
    vidORD_PART* record = ord ? ord->GetPart(part) : nullptr;
    if (!record || pass < 0 || pass >= vidPASS_COUNT || passData < 0 || passData >= vidRENDER_ENTRY::NO_INDEX)
        return entry;
    entry.pass = uint8_t(pass);
    entry.passData = uint16_t(passData);
    entry.passFlags = RenderFlagsOf(pass, record->drawRecord, passData);
    RecFillEntry(*record, entry, ObjectVertexFormat(*object), block, vidREND_RECORD_VIEW());
    return entry;
}

bool vidREND_DRIVER::BuildOneOffRecord(vidONE_OFF_DRAW& out, int32_t pass, const void* params, uint32_t streamLow,
                                       uint32_t streamHigh, uint8_t coordSpace, uint8_t blockKind)
{
    out.entry.Clear();
    out.params = nullptr;
    FillDefaultDrawRecord(out.object, coordSpace, streamLow, streamHigh);
    out.block = RecBlock(blockKind);
    const vidPASS* owner = vidGetPass(pass);
    const int32_t handle = owner ? FindOrAddPassData(params, pass) : -1;
    if (handle < 0)
        return false;
    out.entry.pass = uint8_t(pass);
    out.entry.passData = uint16_t(handle);
    out.params = params;
    // The flags, key and state from the caller's record: the pooled copy
    // compares equal, but fields the pass does not compare (a decal's light
    // data) may be another caller's.
    owner->GetRenderFlags(out.entry.passFlags, out.object, params);
    vidSHADER_KEY key;
    vidRENDER_STATE state;
    RecBuildKey(*owner, out.entry, out.object, out.block, vidREND_RECORD_VIEW(), key, state, params);
    const int32_t stateBlock = FindOrAddStateBlock(state);
    out.entry.stateBlock = stateBlock < 0 ? vidRENDER_ENTRY::NO_INDEX : uint16_t(stateBlock);
    vid_sdrCACHE* cache = vidGetShaderCache();
    out.entry.shaderPair = int16_t(cache ? cache->FindOrAddPair(key.words, pass, 0) : -1);
    return true;
}

// --- drawing --------------------------------------------------------------------------------

bool vidREND_DRIVER::ApplyEntry(const vidRENDER_ENTRY& entry, const m3dOBJECT* instance, const vidPASS_OBJ& object,
                                const vidRENDER_BLOCK& block, const void* params)
{
    vidDRIVER* driver = vidGetDriver();
    vidDRIVER_INTERFACE* iface = driver ? driver->GetInterface() : nullptr;
    const vidPASS* pass = entry.IsEmpty() ? nullptr : vidGetPass(entry.pass);
    if (!iface || !pass || !IsDeviceReady())
        return false;
    if (const vidRENDER_STATE* state = GetStateBlock(entry.stateBlock))
        iface->ApplyMaterialState(*state);
    void* shaders[2] = {};
    vidSHADER_KEY key;
    vid_sdrCACHE::PAIR pair = {};
    vid_sdrCACHE* cache = vidGetShaderCache();
    if (cache && cache->GetPair(entry.shaderPair, &shaders[0], &shaders[1], &pair))
        std::memcpy(key.words, pair.mask, sizeof key.words);
    iface->SetVertexShader(static_cast<d3d9VERTEX_SHADER*>(shaders[0]));
    iface->SetPixelShader(static_cast<d3d9PIXEL_SHADER*>(shaders[1]));
    pass->SetConstants(*iface, instance, key, block, object, vidREND_RECORD_VIEW().features, params);
    return true;
}

bool vidREND_DRIVER::DrawRecord(const vidPASS_DRAW& draw)
{
    const vidORD_PART* part = draw.ord ? draw.ord->GetPart(draw.part) : nullptr;
    if (!draw.entry || !part ||
        !ApplyEntry(*draw.entry, draw.object, part->drawRecord, draw.block,
                    GetPassData(draw.entry->pass, draw.entry->passData)))
        return false;
    return DrawPartGeometry(draw);
}

bool vidREND_DRIVER::DrawItem(m3dOBJECT* object, int32_t part, int32_t pass, int32_t passData,
                              const vidRENDER_BLOCK& block)
{
    const vidRENDER_ENTRY entry = BuildItemRecord(object, part, pass, passData, block);
    vidPASS_DRAW draw;
    draw.object = object;
    draw.ord = vidORD::Of(object);
    draw.part = part;
    draw.entry = &entry;
    draw.block = block;
    return DrawRecord(draw);
}

bool vidREND_DRIVER::ApplyOneOffRecord(const vidONE_OFF_DRAW& draw, const m3dOBJECT* instance)
{
    // The caller's own record, which its pooled copy stands for: equal for
    // the key and state, but only the caller's carries what pooling does
    // not compare.
    assert(
        draw.entry.IsEmpty() ||
        (draw.params && vidGetPass(draw.entry.pass) &&
         vidGetPass(draw.entry.pass)->CompareParams(GetPassData(draw.entry.pass, draw.entry.passData), draw.params)));
    return ApplyEntry(draw.entry, instance, draw.object, draw.block, draw.params);
}

int32_t vidREND_DRIVER::DeviceStreamOf(int32_t kind)
{
    return kind >= 0 && kind < vidORD_STREAMS ? kRecDeviceStream[kind] : -1;
}

bool vidREND_DRIVER::GetDeviceStream(int32_t kind, const vidORD& ord, m3dOBJECT* object, vidSTREAM_SOURCE& out) const
{
    out = vidSTREAM_SOURCE();
    if (kind < 0 || kind >= vidORD_STREAMS || !ord.streamChunks[kind])
        return false;
    const vidBUFFER_RANGE range = GetStreamRange(kind, ord, object);
    const d3dBUFFER* buffer = dynamic_cast<const d3dBUFFER*>(range.buffer);
    if (!buffer || !buffer->vertexBuffer)
        return false;
    out.buffer = buffer->vertexBuffer;
    out.offset = range.offset;
    return true;
}

bool vidREND_DRIVER::GetPartDrawRecord(m3dOBJECT* object, int32_t part, const vidORD& ord, vidDRAW_RECORD& out) const
{
    out = vidDRAW_RECORD();
    const m3dGEOM_PARTS* parts = object ? object->GetParts() : nullptr;
    if (!parts || part < 0 || part >= parts->count || !parts->items[part] || parts->items[part]->faceCount == 0)
        return false;
    const m3dGEOM_PART& p = *parts->items[part];
    const vidBUFFER_RANGE faces = GetFaceRange(object, part, ord);
    const d3dBUFFER* indexBuffer = dynamic_cast<const d3dBUFFER*>(faces.buffer);
    if (!indexBuffer || !indexBuffer->indexBuffer)
        return false;
    out.indexByteOffset = faces.offset;
    out.indexBuffer = indexBuffer->indexBuffer;
    // A view of a source's vertices draws them from its own first vertex.
    const bool sharedVertices = object->GetGeometrySource() && (object->borrowFlags & 0x2);
    out.baseVertex = sharedVertices ? object->geom->vertexOffset : 0;
    out.primitiveCount = p.faceCount;
    out.minIndex = p.firstVertex;
    out.vertexCount = p.vertexCount;
    return true;
}

bool vidREND_DRIVER::DrawPartGeometry(const vidPASS_DRAW& draw)
{
    vidDRIVER* driver = vidGetDriver();
    vidDRIVER_INTERFACE* iface = driver ? driver->GetInterface() : nullptr;
    const m3dGEOM_PARTS* parts = draw.object ? draw.object->GetParts() : nullptr;
    if (!iface || !draw.ord || !draw.entry || !parts || draw.part < 0 || draw.part >= parts->count)
        return false;
    vidFVF_TABLE* table = vidGetFormatTable();
    vidFVF_DESCR* format = table ? table->Get(draw.entry->vertexFormat) : nullptr;
    if (format)
        format->CreateDeclaration();
    iface->SetVertexFormat(format, 0, 0);

    vidSTREAM_LIST streams;
    int32_t used = 0;
    for (int32_t k = 0; k < vidORD_STREAMS; ++k) {
        if (!draw.ord->streamChunks[k])
            continue;
        if (!GetDeviceStream(k, *draw.ord, draw.object, streams.sources[used])) {
            if (k == vidDATA_VERT)
                return false;
            continue;
        }
        streams.streams[used] = uint8_t(kRecDeviceStream[k]);
        ++used;
    }
    iface->SetStreams(streams);

    vidDRAW_RECORD record;
    if (!GetPartDrawRecord(draw.object, draw.part, *draw.ord, record))
        return false;
    iface->DrawIndexed(record);
    return true;
}
