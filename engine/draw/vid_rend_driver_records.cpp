// vidREND_DRIVER: the render entries of an object's parts, their shaders,
// and drawing one entry.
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

namespace {

constexpr uint8_t kRecColourDraws = vidPASS_FLAG_20 | vidPASS_FLAG_40;

// The video lock while a driver runs and the caller asked for it.
class RecVideoLock {
public:
    explicit RecVideoLock(bool take) : m_driver(take ? vidGetDriver() : nullptr)
    {
        if (m_driver)
            m_driver->LockVideo(__FILE__, __LINE__);
    }
    ~RecVideoLock()
    {
        if (m_driver)
            m_driver->UnlockVideo(__FILE__, __LINE__);
    }
    RecVideoLock(const RecVideoLock&) = delete;
    RecVideoLock& operator=(const RecVideoLock&) = delete;

private:
    vidDRIVER* m_driver;
};

// A pass of the part's variant as classification found it.
struct RecPASS {
    int32_t pass = vidPASS_NONE;
    int32_t data = -1;
    uint8_t flags = 0;
};

uint8_t ClassifyPass(int32_t pass, const vidMTL_DRAW_RECORD& record, int32_t dataIndex)
{
    vidPASS* p = vidGetPass(pass);
    if (!p)
        return 0;
    uint8_t flags = 0;
    p->ClassifyOrder(&flags, &record, GetPassData(pass, dataIndex));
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

// The fallback pass with its one-byte data item.
RecPASS FallbackPass(const vidMTL_DRAW_RECORD& record, uint8_t value)
{
    RecPASS pass;
    if (!vidGetPass(vidPASS_FALLBACK))
        return pass;
    pass.data = FindOrAddPassData(&value, vidPASS_FALLBACK);
    if (pass.data < 0)
        return pass;
    pass.pass = vidPASS_FALLBACK;
    pass.flags = ClassifyPass(vidPASS_FALLBACK, record, pass.data);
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

// The stream each vertex stream kind feeds: positions, weights and indices
// their own, interleaved data the shared stream, instance data the instance
// stream.
constexpr int32_t kRecDeviceStream[vidORD_STREAMS] = {0, 1, 2, vidFVF_INSTANCE_STREAM, vidFVF_SHARED_STREAM};

}   // namespace

// --- building -------------------------------------------------------------------------------

int vidREND_DRIVER::BuildRecords(m3dOBJECT* object, int lockFlag)
{
    if (!object || !IsDeviceReady())
        return 0;
    if (lockFlag && object->faceCount <= 0)
        return 0;
    RecVideoLock lock(lockFlag != 0);
    vidORD* ord = vidORD::Ensure(object);
    const m3dGEOM_PARTS* parts = object->GetParts();
    if (!ord || !ord->ResizeParts(parts ? parts->count : 0))
        return 0;
    object->stateFlags &= uint16_t(~(vidRFLAG_PASS_10 | vidRFLAG_PASS_20_40));
    const uint16_t vertexFormat = ObjectVertexFormat(*object);
    for (int32_t i = 0; i < ord->partCount; ++i)
        BuildPartRecord(object, i, *ord->parts[i], vertexFormat);
    object->stateFlags |= vidRFLAG_RECORDS;
    return 1;
}

void vidREND_DRIVER::BuildPartRecord(m3dOBJECT* object, int32_t index, vidORD_PART& part, uint16_t vertexFormat)
{
    part.ResetEntries();
    const m3dGEOM_PARTS* parts = object->GetParts();
    FillDrawRecord(part.drawRecord, object, parts ? parts->items[index] : nullptr, nullptr, 0);

    // 1. Classify the passes of the current variant.
    RecPASS colour[vidORD_PART::MAX_COLOUR];
    int32_t colourCount = 0;
    RecPASS kind1, kind2, extra;
    if (const vidMTL_VARIANT* variant = part.CurrentVariant()) {
        const uint32_t count =
            variant->passCount < uint32_t(vidMTL_VARIANT::MAX_PASSES) ? variant->passCount : vidMTL_VARIANT::MAX_PASSES;
        for (uint32_t s = 0; s < count; ++s) {
            const vidMTL_VARIANT::SLOT& slot = variant->slots[s];
            if (slot.pass >= vidPASS_COUNT || !vidGetPass(slot.pass))
                continue;
            RecPASS pass;
            pass.pass = slot.pass;
            pass.data = slot.data;
            pass.flags = ClassifyPass(slot.pass, part.drawRecord, slot.data);
            if ((pass.flags & vidPASS_FLAG_COLOUR) && colourCount < vidORD_PART::MAX_COLOUR) {
                colour[colourCount++] = pass;
                if (pass.flags & vidPASS_FLAG_10)
                    object->stateFlags |= vidRFLAG_PASS_10;
                if (pass.flags & kRecColourDraws)
                    object->stateFlags |= vidRFLAG_PASS_20_40;
            }
            if ((pass.flags & vidPASS_FLAG_KIND_1) && kind1.pass == vidPASS_NONE)
                kind1 = pass;
            if ((pass.flags & vidPASS_FLAG_KIND_2) && kind2.pass == vidPASS_NONE)
                kind2 = pass;
            if ((pass.flags & vidPASS_FLAG_EXTRA) && extra.pass == vidPASS_NONE)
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

    // 3. The fallback pass where a kind is missing.
    bool colourDraws = false;
    for (int32_t c = 0; c < colourCount; ++c)
        colourDraws |= (colour[c].flags & kRecColourDraws) != 0;
    const bool fallbackData = (object->flags & vidOBJ_FALLBACK_DATA) != 0;
    if (kind1.pass == vidPASS_NONE && colourCount > 0 && (!colourDraws || fallbackData)) {
        kind1 = FallbackPass(part.drawRecord, colourDraws || fallbackData ? 1 : 0);
        kind1.flags = uint8_t((kind1.flags & ~(vidPASS_FLAG_10 | vidPASS_FLAG_20)) |
                              (colour[0].flags & (vidPASS_FLAG_10 | vidPASS_FLAG_20)));
    }
    if (kind2.pass == vidPASS_NONE && !(render & vidRFLAG_NO_COLOUR)) {
        const bool forColour =
            colourCount > 0 && !(render & vidRFLAG_NO_FALLBACK_KIND2) && !(colour[0].flags & kRecColourDraws);
        if ((render & vidRFLAG_KIND2_ONLY) || forColour)
            kind2 = FallbackPass(part.drawRecord, colourDraws || fallbackData ? 1 : 0);
    }

    // 4. The entries: colour entries once per view.
    part.colourCount = uint8_t(colourCount);
    for (int32_t view = 0; view < vidORD_PART::VIEWS; ++view) {
        const bool flagged = (render & (view == 0 ? vidRFLAG_VIEW_0 : vidRFLAG_VIEW_1)) != 0;
        for (int32_t c = 0; c < colourCount; ++c) {
            vidRENDER_ENTRY& entry = part.colour[view * vidORD_PART::MAX_COLOUR + c];
            SetEntryPass(entry, colour[c]);
            FillEntry(object, index, part, entry, vertexFormat, view, flagged);
        }
    }
    SetEntryPass(part.kind1, kind1);
    FillEntry(object, index, part, part.kind1, vertexFormat, 0, false);
    SetEntryPass(part.kind2, kind2);
    FillEntry(object, index, part, part.kind2, vertexFormat, 0, false);
    SetEntryPass(part.extra, extra);
    FillEntry(object, index, part, part.extra, vertexFormat, 0, false);
    part.extraCount = part.extra.IsEmpty() ? 0 : 1;
}

void vidREND_DRIVER::FillEntry(m3dOBJECT* object, int32_t index, vidORD_PART& part, vidRENDER_ENTRY& entry,
                               uint16_t vertexFormat, int32_t view, bool viewFlagged)
{
    if (entry.IsEmpty())
        return;
    vidPASS* pass = vidGetPass(entry.pass);
    vidPASS_PART context;
    context.object = object;
    context.part = index;
    context.drawRecord = &part.drawRecord;
    context.passData = GetPassData(entry.pass, entry.passData);
    context.view = view;
    context.viewFlagged = viewFlagged;
    if (!pass || !pass->AcceptPart(context)) {
        entry.Clear();
        return;
    }
    vidMTL_STATE state;
    uint32_t mask[6] = {};
    pass->ComputePartState(context, state, mask);
    const int32_t block = FindOrAddStateBlock(state);
    entry.stateBlock = block < 0 ? vidRENDER_ENTRY::NO_INDEX : uint16_t(block);
    entry.vertexFormat = vertexFormat;
    vid_sdrCACHE* cache = vidGetShaderCache();
    entry.shaderPair = int16_t(cache ? cache->FindOrAddPair(mask, entry.pass, 0) : -1);
}

void vidREND_DRIVER::RealiseShaders(m3dOBJECT* object, int32_t view)
{
    vidORD* ord = vidORD::Of(object);
    vid_sdrCACHE* cache = vidGetShaderCache();
    if (!ord || !cache || !IsDeviceReady() || view < 0 || view >= vidORD_PART::VIEWS)
        return;
    const bool flagged = (object->stateFlags & (view == 0 ? vidRFLAG_VIEW_0 : vidRFLAG_VIEW_1)) != 0;
    for (int32_t i = 0; i < ord->partCount; ++i) {
        vidORD_PART& part = *ord->parts[i];
        for (int32_t c = 0; c < part.colourCount; ++c) {
            vidRENDER_ENTRY& entry = part.colour[view * vidORD_PART::MAX_COLOUR + c];
            vidPASS* pass = entry.IsEmpty() ? nullptr : vidGetPass(entry.pass);
            if (!pass)
                continue;
            vidPASS_PART context;
            context.object = object;
            context.part = i;
            context.drawRecord = &part.drawRecord;
            context.passData = GetPassData(entry.pass, entry.passData);
            context.view = view;
            context.viewFlagged = flagged;
            vidMTL_STATE state;
            uint32_t mask[6] = {};
            pass->ComputePartState(context, state, mask);
            const int32_t pair = cache->FindOrAddPair(mask, entry.pass, 0);
            entry.shaderPair = int16_t(pair);
            if (pair >= 0) {
                cache->RealiseShader(pair, 0);
                cache->RealiseShader(pair, 1);
            }
        }
    }
}

vidRENDER_ENTRY vidREND_DRIVER::BuildItemRecord(m3dOBJECT* object, int32_t part, int32_t pass, int32_t passData,
                                                int32_t view, bool viewFlagged)
{
    vidRENDER_ENTRY entry;
    vidORD* ord = vidORD::Of(object);
    vidORD_PART* record = ord ? ord->GetPart(part) : nullptr;
    if (!record || pass < 0 || pass >= vidPASS_COUNT || passData < 0 || passData >= vidRENDER_ENTRY::NO_INDEX)
        return entry;
    entry.pass = uint8_t(pass);
    entry.passData = uint16_t(passData);
    entry.passFlags = ClassifyPass(pass, record->drawRecord, passData);
    FillEntry(object, part, *record, entry, ObjectVertexFormat(*object), view, viewFlagged);
    return entry;
}

// --- drawing --------------------------------------------------------------------------------

void vidREND_DRIVER::DrawRecord(const vidPASS_DRAW& draw)
{
    vidDRIVER* driver = vidGetDriver();
    vidDRIVER_INTERFACE* iface = driver ? driver->GetInterface() : nullptr;
    if (!iface || !draw.entry || draw.entry->IsEmpty() || !IsDeviceReady())
        return;
    vidPASS* pass = vidGetPass(draw.entry->pass);
    if (!pass)
        return;
    if (const vidMTL_STATE* block = GetStateBlock(draw.entry->stateBlock))
        iface->ApplyMaterialState(*block);
    void* shaders[2] = {};
    if (vid_sdrCACHE* cache = vidGetShaderCache())
        cache->GetPair(draw.entry->shaderPair, &shaders[0], &shaders[1]);
    iface->SetVertexShader(static_cast<d3d9VERTEX_SHADER*>(shaders[0]));
    iface->SetPixelShader(static_cast<d3d9PIXEL_SHADER*>(shaders[1]));
    pass->DrawEntry(draw);
}

void vidREND_DRIVER::DrawItem(m3dOBJECT* object, int32_t part, int32_t pass, int32_t passData, const void* item)
{
    const vidRENDER_ENTRY entry = BuildItemRecord(object, part, pass, passData, 0, false);
    vidPASS_DRAW draw;
    draw.driver = this;
    draw.object = object;
    draw.ord = vidORD::Of(object);
    draw.part = part;
    draw.entry = &entry;
    draw.item = item;
    DrawRecord(draw);
}

bool vidREND_DRIVER::DrawPartGeometry(const vidPASS_DRAW& draw)
{
    vidDRIVER* driver = vidGetDriver();
    vidDRIVER_INTERFACE* iface = driver ? driver->GetInterface() : nullptr;
    const m3dGEOM_PARTS* parts = draw.object ? draw.object->GetParts() : nullptr;
    if (!iface || !draw.ord || !draw.entry || !parts || draw.part < 0 || draw.part >= parts->count)
        return false;
    const m3dGEOM_PART& part = *parts->items[draw.part];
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
        const vidBUFFER_RANGE range = GetStreamRange(k, *draw.ord, draw.object);
        const d3dBUFFER* buffer = dynamic_cast<const d3dBUFFER*>(range.buffer);
        if (!buffer || !buffer->vertexBuffer) {
            if (k == vidDATA_VERT)
                return false;
            continue;
        }
        streams.streams[used] = uint8_t(kRecDeviceStream[k]);
        streams.sources[used].buffer = buffer->vertexBuffer;
        streams.sources[used].offset = range.offset;
        ++used;
    }
    iface->SetStreams(streams);

    const vidBUFFER_RANGE faces = GetFaceRange(draw.object, draw.part, *draw.ord);
    const d3dBUFFER* indexBuffer = dynamic_cast<const d3dBUFFER*>(faces.buffer);
    if (!indexBuffer || !indexBuffer->indexBuffer || part.faceCount == 0)
        return false;
    vidDRAW_RECORD record;
    record.indexByteOffset = faces.offset;
    record.indexBuffer = indexBuffer->indexBuffer;
    // A view of a source's vertices draws them from its own first vertex.
    const bool sharedVertices = draw.object->GetGeometrySource() && (draw.object->borrowFlags & 0x2);
    record.baseVertex = sharedVertices ? draw.object->geom->vertexOffset : 0;
    record.primitiveCount = part.faceCount;
    record.minIndex = part.firstVertex;
    record.vertexCount = part.vertexCount;
    iface->DrawIndexed(record);
    return true;
}
