/*
 * Keeps the decals of a level: static ones as records in grid cells, dynamic ones in a linked list
 * of slots, both pointing at runs of vertices in batches shared by render key. An add goes through
 * Prepare, which collects the surface, then PlaceStatic and PlaceDynamic, which clip geometry into
 * batches and copy it for linked layer types. UpdateDecalViews expires, measures and evicts; Farm
 * turns distant cells into compact records and replays them later. Records, batch runs and byte
 * totals must change together, and the lock has to admit its holder again, as public methods call
 * one another.
 */
#include "engine/fx/fx_decal_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <zlib.h>

#include "engine/actor/ent_entity.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/draw/vid_push_inst.h"
#include "engine/env/mat_database.h"
#include "engine/env/services/grs_system.h"
#include "engine/fx/fx_decal_clip.h"
#include "engine/fx/fx_decal_scr.h"
#include "engine/fx/fx_light_sample.h"
#include "engine/fx/scr_registry.h"
#include "engine/level/lvl_static_world.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

// Hide bits of an object that keep its decals from drawing.
constexpr uint32_t kDecalMgrHiddenBits = 0x041100DFu;
// The longest chain of linked layer types followed (a chain that loops
// back on itself stops there too).
constexpr int32_t kDecalMgrMaxLinkedLayers = 8;
// The placed decals' surface search: a small sphere swept from 0.01 above
// the point one unit down the normal, through the level's own geometry
// (instances and hidden objects refused) of the surface types that show
// marks.
constexpr float kDecalMgrPlacedLift = 0.01f;
// How far the sweep travels along the reversed normal.
constexpr float kDecalMgrPlacedReach = 1.0f;
constexpr float kDecalMgrPlacedRadius = 0.02f;
constexpr uint32_t kDecalMgrPlacedQuery = CDTQ_NO_INSTANCES | CDTQ_STRICT_HIDDEN;
constexpr uint64_t kDecalMgrPlacedTypes = 0x4000FBFull | (192ull << 32);

// Splits a curve value into a whole row and a blend towards the next: 2.25 gives row 2 and blend
// 64. Negative results become 0 and large ones stop at 255; a value that is not finite gives row
// 255 without blend.
uint8_t DecalMgrCurveByte(float v, bool row)
{
    if (!std::isfinite(v))
        return row ? 255 : 0;
    const float value =
        row ? std::min(std::floor(v) + 0.5f, 255.0f) : std::min((v - std::floor(v)) * 256.0f + 0.5f, 255.0f);
    return uint8_t(std::max(value, 0.0f));
}

// The built-in visibility test: the object must not be hidden, and both its instance and the
// object itself must have been pushed for drawing recently.
bool DecalMgrDefaultSeen(const m3dOBJECT& object)
{
    if (object.hideFlags & kDecalMgrHiddenBits)
        return false;
    return vidPUSH_JOB::WasInstancePushedRecently(object.instance) && vidPUSH_JOB::WasPushedRecently(&object);
}

// On a miss the hit is left as the caller passed it, so the return value has to be checked first.
bool DecalMgrSweepDown(const m3dV& from, const m3dV& direction, float length, cdtRESULT& hit)
{
    cdtFILTER filter(kDecalMgrPlacedQuery, 0, kDecalMgrPlacedTypes);
    cdtSWEEP_RESULT sweep;
    if (!cdtWORLD::CastSphere(from, from + direction * length, kDecalMgrPlacedRadius, &filter, &sweep))
        return false;
    hit = sweep;
    return true;
}

void DecalMgrCutGrass(const m3dV& at, float radius, bool all) { grsSYSTEM::Cut(at.x, at.y, at.z, radius, all); }

// The checksum runs over the characters without the terminator; Prepare looks the material id up
// by it.
uint32_t DecalMgrCrc(const char* text)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

// The name in the request wins over the type's own id when it is given, and upper and lower case
// are the same.
bool DecalMgrNamed(const DecalRequest& request, const scrBASE& type, const char* name)
{
    const char* text = request.typeName.IsEmpty() ? type.classId.GetStr() : request.typeName.CStr();
    return strcasecmp(text, name) == 0;
}

// The pointer leads into the layer list itself and is good only as long as that list; null means
// no such layer.
const vidMTL_LAYER* DecalMgrLayer(const vidMTL_LAYERS* layers, uint32_t kind)
{
    if (!layers)
        return nullptr;
    const int32_t index = layers->FindIndexByKind(kind, 0, false);
    return index >= 0 ? &(*layers)[index] : nullptr;
}

// Overwrites only the texture and blend fields. The linked layers rely on this: they take a
// source's key, call this with their own set, and keep the surface, lightmap and owner parts. A
// glowing type ignores its own blend.
void DecalMgrKeyFromSet(DecalRenderKey& key, const DecalTextureSet& set, const scrBASE& type)
{
    key.textures[fxDECAL_TEX_COLOUR] = set.colour;
    key.textures[fxDECAL_TEX_NORMAL] = set.normal;
    key.textures[fxDECAL_TEX_DETAIL_NORMAL] = set.detailNormal;
    key.textures[fxDECAL_TEX_HEIGHT] = set.height;
    key.textures[fxDECAL_TEX_CUBE] = set.cube;
    key.glowing = type.isGlowing != 0;
    key.blend = key.glowing ? 3 : type.blend;
}

// The surface's part of the key: its colour texture (flag 0x80 only) and
// its lightmap's name.
void DecalMgrKeyFromSurface(DecalRenderKey& key, const DecalPiece& piece, bool takeLightmap)
{
    if (const vidMTL_LAYER* base = DecalMgrLayer(piece.layers, vidMTL_BASE))
        if (txmTEXTURE* colour = base->texture[0]; colour && (colour->flags & fxDECAL_SURFACE_COLOUR_FLAG))
            key.surfaceColour.Assign(colour);
    if (takeLightmap)
        if (const vidMTL_LAYER* lightmap = DecalMgrLayer(piece.layers, vidMTL_LM); lightmap && lightmap->texture[0])
            key.lightmap = lightmap->texture[0]->GetName();
}

// Repeats of the detail texture across the decal, held to a byte: density 4, size 0.5 and side
// 0.25 give 16. A side close to 0 would divide by almost nothing and takes the top value instead.
uint8_t DecalMgrDetail(float density, float size, float side)
{
    const float value = side > 1e-6f ? density * size / side * 2.0f : 255.0f;
    return uint8_t(std::isfinite(value) ? std::clamp(value, 0.0f, 255.0f) : 0.0f);
}

// The fields a new static or dynamic record takes from its type and request.
void DecalMgrFillRecord(DecalRecord& decal, const scrBASE& type, const DecalRequest& request, int32_t alias)
{
    // The reference keeps the type alive as long as the record; the cast is needed because the
    // reference holds a type that is not const.
    decal.type = dsREF_PTR<scrBASE>(const_cast<scrBASE*>(&type));
    decal.typeId = type.classId;
    decal.size = request.size;
    decal.rotation = request.rotation;
    decal.created = request.created;
    decal.alias = alias;
    decal.direction = request.direction;
    decal.endEffects = request.endEffects;
    decal.endEffectsOwner = request.endEffectsOwner;
    decal.keep = request.keep;
}

// Draws from the shared generator even when the type has no textures. In that case -1 is returned,
// which leaves the caller without a texture set.
int32_t DecalMgrRandomAlias(const scrBASE& type)
{
    m3dRAND random;
    random.state = uint32_t(m3dSharedRand().NextInt());
    if (type.textureNames.empty())
        return -1;
    return random.NextIndex(int(type.textureNames.size()) - 1);
}

// The atlas coordinate of a vertex moved from one rectangle to another.
int16_t DecalMgrRemapAtlas(int16_t packed, float fromPos, float fromSize, float toPos, float toSize)
{
    const float u = float(packed) / 32767.0f * 2.0f;
    float mapped = toPos;
    // A source rectangle without size has no relative place, so the start of the target is used.
    if (std::fabs(fromSize) >= 1e-6f)
        mapped = toPos + toSize * (u - fromPos) / fromSize;
    if (!std::isfinite(mapped))
        return 0;
    return int16_t(std::clamp(mapped * 0.5f, -1.0f, 1.0f) * 32767.0f);
}

// Cuts a decal's ranges out of its batch, lowering the later indices.
void DecalMgrCut(DecalBatch& batch, const DecalRecord& decal)
{
    // The ranges are clamped to the batch before anything is erased, so a run reaching past the
    // end cuts only what is there.
    const size_t firstVertex = size_t(std::clamp<int32_t>(decal.firstVertex, 0, int32_t(batch.vertices.size())));
    const size_t lastVertex = std::min(batch.vertices.size(), firstVertex + size_t(std::max(decal.vertexCount, 0)));
    const size_t firstIndex = size_t(std::clamp<int32_t>(decal.firstIndex, 0, int32_t(batch.indices.size())));
    const size_t lastIndex = std::min(batch.indices.size(), firstIndex + size_t(std::max(decal.indexCount, 0)));
    batch.vertices.erase(batch.vertices.begin() + ptrdiff_t(firstVertex),
                         batch.vertices.begin() + ptrdiff_t(lastVertex));
    batch.indices.erase(batch.indices.begin() + ptrdiff_t(firstIndex), batch.indices.begin() + ptrdiff_t(lastIndex));
    // Indices after the cut belong to later vertices, as runs are appended in step, and drop by
    // the vertices removed. With two decals of 4 vertices, cutting the first turns the second's
    // indices 4 to 7 into 0 to 3. The runs held by other records are not touched; the callers move
    // those.
    const uint16_t removed = uint16_t(lastVertex - firstVertex);
    for (size_t i = firstIndex; i < batch.indices.size(); ++i)
        batch.indices[i] = uint16_t(batch.indices[i] - removed);
    batch.dirty = true;
}

// A clip job on a piece, its object's matrices taken as the object stands.
// The piece's object as a hit record names it, for the lightmap reads of
// its vertices: an instance's object by its index in the instance, a level
// object by its index in the scene's static objects. Not a hit when the
// object is neither.
cdtRESULT DecalMgrNameObject(const DecalPiece& piece, const cdtRESULT& hit)
{
    cdtRESULT named;
    named.Clear();
    m3dOBJECT* object = piece.object;
    if (!object)
        return named;
    if (objINSTANCE* instance = object->instance) {
        for (int32_t i = 0; i < instance->GetObjectCount(); ++i)
            if (instance->GetObject(i) == object) {
                named.Set(instance, i, 0.0f, *hit.GetPoint(), 0, cdtHIT | cdtKIND_FACE);
                return named;
            }
        return named;
    }
    // When the piece is the level object that was hit, its index is already in the hit and the
    // scene need not be searched.
    if (!hit.GetInstance() && hit.GetObject() == object) {
        named.Set(nullptr, hit.index, 0.0f, *hit.GetPoint(), 0, cdtHIT | cdtKIND_FACE);
        return named;
    }
    if (const objSCENE* scene = objGetScene())
        for (int32_t i = 0; i < scene->staticObjects.Count(); ++i)
            if (scene->staticObjects[i] == object) {
                named.Set(nullptr, i, 0.0f, *hit.GetPoint(), 0, cdtHIT | cdtKIND_FACE);
                break;
            }
    return named;
}

// The lit colour of the level around the hit within the request's size
// (the lightmap of the nearest level surface), for pieces whose material
// has no lightmap of its own.
DecalSampledLight DecalMgrSampleNear(const DecalRequest& request)
{
    // Returned as it is when no light is found, so the caller must look at present before using
    // the colour.
    DecalSampledLight sample;
    fxSURFACE_LIGHT light;
    cdtFILTER filter(fxLIGHT_SEARCH_QUERY, fxLIGHT_SEARCH_GROUPS, fxLIGHT_SEARCH_TYPES);
    if (!fxReadLightNear(*request.hit.GetPoint(), request.size, filter, light))
        return sample;
    sample.present = true;
    sample.colour = fxEncodeDecalColour(light.colour[0], light.colour[1], light.colour[2]);
    sample.direction = light.direction;
    sample.intensity = light.intensity;
    return sample;
}

// Takes the centre into the object's space when the object has a world matrix and leaves that
// matrix in the job as the placement. Without a matrix the centre is used as given and the
// placement stays identity.
void DecalMgrPlaceJob(DecalClipJob& job, const DecalPiece& piece, const m3dV& centre)
{
    job.centre = centre;
    job.placement.SetIdentity();
    job.scaled = false;
    if (piece.object && piece.object->worldMatrix) {
        job.placement = *piece.object->worldMatrix;
        m3dMATR inverse;
        // If the matrix cannot be inverted the centre stays in world space.
        if (job.placement.Invert(inverse))
            inverse.TransformPoint(job.centre);
        job.scaled = true;
    }
}

}   // namespace

struct DecalManager::PREPARED {
    // May be the request's type or its fallback; AddDecal and ReAddFarmedDecal hold a reference to
    // it while they place.
    const scrBASE* type = nullptr;
    int32_t alias = -1;
    // Owned by the manager's set list. Null when the alias names no loaded set, and then no
    // geometry is built.
    const DecalTextureSet* set = nullptr;
};

DecalManager::DecalManager()
{
    m_seen = &DecalMgrDefaultSeen;
    m_findSurface = &DecalMgrSweepDown;
    m_cutGrass = &DecalMgrCutGrass;
}

// Null brings the built-in sweep back, which lets AddPlacedDecals call the finder without a test.
void DecalManager::SetSurfaceFinder(SURFACE_FINDER finder) { m_findSurface = finder ? finder : &DecalMgrSweepDown; }

void DecalManager::SetGrassCutter(GRASS_CUTTER cutter) { m_cutGrass = cutter ? cutter : &DecalMgrCutGrass; }

DecalManager::~DecalManager() { Clear(); }

// New limits and distances take effect with the next visibility, eviction or farm step; nothing is
// removed here.
void DecalManager::SetSettings(const DecalManagerSettings& settings)
{
    dsLOCK_GUARD hold(&m_lock);
    m_settings = settings;
}

// --- texture sets ---------------------------------------------------------------------------

void DecalManager::SetTextureSet(dsSTRID name, std::unique_ptr<DecalTextureSet> set)
{
    dsLOCK_GUARD hold(&m_lock);
    for (auto& entry : m_textureSets)
        if (entry.first == name) {
            entry.second = std::move(set);
            return;
        }
    m_textureSets.emplace_back(name, std::move(set));
}

// An empty name never matches. The set stays the manager's, and the pointer lasts until that name
// is set again or the sets are cleared.
const DecalTextureSet* DecalManager::FindTextureSet(dsSTRID name) const
{
    if (name.IsEmpty())
        return nullptr;
    for (const auto& entry : m_textureSets)
        if (entry.first == name)
            return entry.second.get();
    return nullptr;
}

void DecalManager::ClearTextureSets()
{
    dsLOCK_GUARD hold(&m_lock);
    m_textureSets.clear();
}

// Entries that are not sections are skipped, and each remaining one becomes a set under its key
// name. An existing set of that name is replaced.
void DecalManager::ReadTextureSets(const psSECTION& record)
{
    dsLOCK_GUARD hold(&m_lock);
    txmMANAGER* textures = txmGetManager();
    for (int i = 0; i < record.Count(); ++i) {
        const psSECTION section = psSECTION::FromData(record.GetValueAt(i));
        if (section.IsNull())
            continue;
        auto set = std::make_unique<DecalTextureSet>();
        const dsSTRING cube = section.GetStringDef("texCubeName", dsSTRING());
        const dsSTRING colour = section.GetStringDef("texName", dsSTRING());
        // Without a texture manager the set is still stored, with its rectangle and offsets but no
        // textures.
        if (textures) {
            char name[512];
            set->cube.Assign(cube.IsEmpty() ? nullptr : textures->GetTexture(cube.CStr(), 0x1000));
            set->colour.Assign(colour.IsEmpty() ? nullptr : textures->GetTexture(colour.CStr(), 0));
            if (!colour.IsEmpty()) {
                // The companion maps are found by suffix: a colour texture named "mark" looks for
                // "mark_nm" and "mark_hdetm". Names are cut to fit the buffer.
                std::snprintf(name, sizeof(name), "%s_nm", colour.CStr());
                set->normal.Assign(textures->GetTexture(name, 0));
                std::snprintf(name, sizeof(name), "%s_hdetm", colour.CStr());
                set->height.Assign(textures->GetTexture(name, 0));
            }
            set->detailNormal.Assign(textures->GetTexture("det_nm_default", 0));
        }
        // The defaults, position 0 and size 1, make the decal use the whole texture.
        const psARRAY pos = section.GetArray("posUV");
        set->posU = pos.GetFloat(0, 0.0f);
        set->posV = pos.GetFloat(1, 0.0f);
        set->sizeU = section.GetFloatDef("sizeU", 1.0f);
        set->sizeV = section.GetFloatDef("sizeV", 1.0f);
        set->parallaxX = section.GetFloatDef("parallaxOffsetX", 0.0f);
        set->parallaxY = section.GetFloatDef("parallaxOffsetY", 0.0f);
        SetTextureSet(record.GetKeyName(i), std::move(set));
    }
}

// --- grid and lifetime ----------------------------------------------------------------------

void DecalManager::BuildGrid(const m3dBOX& level)
{
    dsLOCK_GUARD hold(&m_lock);
    Clear();
    m_grid.Build(level);
    m_cells.resize(size_t(m_grid.CellCount()));
    for (int32_t i = 0; i < m_grid.CellCount(); ++i)
        m_cells[size_t(i)].box = m_grid.CellBox(i);
}

// Empties decals, batches and farmed records but leaves the cells, their boxes and the texture
// sets, so adding can go on without a new grid.
void DecalManager::Clear()
{
    dsLOCK_GUARD hold(&m_lock);
    for (DecalCell& cell : m_cells) {
        cell.batches.clear();
        cell.decals.clear();
        cell.farmed.clear();
        cell.visible = 0;
    }
    m_dynamic.clear();
    // Reset together with the slots: an old head, tail or free index would point into the emptied
    // vector.
    m_head = m_tail = m_free = -1;
    m_dynamicBatches.clear();
    m_context.reset();
    m_staticBytes = m_dynamicBytes = 0;
}

// Counts records, so linked layers and additional batches of one mark count too; farmed decals do
// not.
int32_t DecalManager::StaticCount() const
{
    dsLOCK_GUARD hold(&m_lock);
    int32_t count = 0;
    for (const DecalCell& cell : m_cells)
        count += int32_t(cell.decals.size());
    return count;
}

// The list is walked because freed slots stay in the vector and its size would count them.
int32_t DecalManager::DynamicCount() const
{
    dsLOCK_GUARD hold(&m_lock);
    int32_t count = 0;
    for (int32_t i = m_head; i >= 0; i = m_dynamic[size_t(i)].next)
        ++count;
    return count;
}

// Oldest first. The pointers lead into the slot vector, so the next add or removal may make them
// stale.
std::vector<const DynamicDecal*> DecalManager::DynamicDecals() const
{
    dsLOCK_GUARD hold(&m_lock);
    std::vector<const DynamicDecal*> out;
    for (int32_t i = m_head; i >= 0; i = m_dynamic[size_t(i)].next)
        out.push_back(&m_dynamic[size_t(i)]);
    return out;
}

// Does two jobs: it reports a decal whose curve has run out, and for a living one writes the
// curve's present row and blend into its vertices. A type without a curve or keys never expires.
bool DecalManager::Expired(const DecalRecord& decal, DecalBatch& batch, float now) const
{
    const m3dSPL_LINEAR1D* curve = decal.type ? decal.type->animationCurve.get() : nullptr;
    if (!curve || curve->GetKeyCount() <= 0)
        return false;
    // Created at 5 with a last key at 10, a decal still stands at time 15 and goes just after it.
    const float age = now - decal.created;
    if (curve->GetKeyTime(curve->GetKeyCount() - 1) < age)
        return true;
    // A creation time ahead of now is read as age 0, the start of the curve.
    const float v = curve->Evaluate(std::max(age, 0.0f));
    const uint8_t row = DecalMgrCurveByte(v, true), blend = DecalMgrCurveByte(v, false);
    const size_t last = std::min(batch.vertices.size(), size_t(decal.firstVertex + decal.vertexCount));
    // Comparing first keeps the batch from being marked dirty in frames where the curve value does
    // not change.
    for (size_t i = size_t(std::max(decal.firstVertex, 0)); i < last; ++i)
        if (batch.vertices[i].row != row || batch.vertices[i].blend != blend) {
            batch.vertices[i].row = row;
            batch.vertices[i].blend = blend;
            batch.dirty = true;
        }
    return false;
}

// --- removal --------------------------------------------------------------------------------

void DecalManager::RemoveStaticDecal(int32_t cellIndex, int32_t index)
{
    dsLOCK_GUARD hold(&m_lock);
    if (cellIndex < 0 || size_t(cellIndex) >= m_cells.size())
        return;
    DecalCell& cell = m_cells[size_t(cellIndex)];
    if (index < 0 || size_t(index) >= cell.decals.size())
        return;
    // A copy, because the record is erased before its run is cut from the batch.
    const StaticDecal decal = cell.decals[size_t(index)];
    cell.decals.erase(cell.decals.begin() + index);
    m_staticBytes -= decal.Bytes();
    if (decal.batch < 0 || size_t(decal.batch) >= cell.batches.size())
        return;
    DecalBatch& batch = *cell.batches[size_t(decal.batch)];
    DecalMgrCut(batch, decal);
    if (!batch.vertices.empty()) {
        // Records behind the cut move down by its size: with runs starting at 0, 4 and 10,
        // removing the middle one of 6 vertices moves the last to 4.
        for (StaticDecal& other : cell.decals)
            if (other.batch == decal.batch && other.firstVertex > decal.firstVertex) {
                other.firstVertex -= decal.vertexCount;
                other.firstIndex -= decal.indexCount;
            }
        return;
    }
    // Records name their batch by index, so once the empty batch is gone those with a higher index
    // are lowered by one.
    cell.batches.erase(cell.batches.begin() + decal.batch);
    for (StaticDecal& other : cell.decals)
        if (other.batch > decal.batch)
            --other.batch;
}

// The list links forward only, so it is walked to find the record before. An index that is not
// linked ends the walk without effect, which also keeps a freed slot from being freed twice.
void DecalManager::RemoveDynamicDecal(int32_t index)
{
    dsLOCK_GUARD hold(&m_lock);
    int32_t previous = -1;
    int32_t at = m_head;
    while (at >= 0 && at != index) {
        previous = at;
        at = m_dynamic[size_t(at)].next;
    }
    if (at < 0)
        return;
    DynamicDecal& decal = m_dynamic[size_t(at)];
    if (previous >= 0)
        m_dynamic[size_t(previous)].next = decal.next;
    else
        m_head = decal.next;
    // With the only record removed, previous is -1 and the list becomes properly empty.
    if (m_tail == at)
        m_tail = previous;
    m_dynamicBytes -= decal.Bytes();
    DecalBatch* batch = decal.batch;
    if (batch) {
        DecalMgrCut(*batch, decal);
        if (batch->vertices.empty()) {
            // Any record still naming the batch loses its pointer before the batch is destroyed;
            // DynamicRefresh removes records without a batch.
            for (int32_t i = m_head; i >= 0; i = m_dynamic[size_t(i)].next)
                if (m_dynamic[size_t(i)].batch == batch)
                    m_dynamic[size_t(i)].batch = nullptr;
            m_dynamicBatches.erase(
                std::remove_if(m_dynamicBatches.begin(), m_dynamicBatches.end(),
                               [batch](const std::unique_ptr<DecalBatch>& b) { return b.get() == batch; }),
                m_dynamicBatches.end());
        } else {
            for (int32_t i = m_head; i >= 0; i = m_dynamic[size_t(i)].next) {
                DynamicDecal& other = m_dynamic[size_t(i)];
                if (other.batch == batch && other.firstVertex > decal.firstVertex) {
                    other.firstVertex -= decal.vertexCount;
                    other.firstIndex -= decal.indexCount;
                }
            }
        }
    }
    // Done last, since the shifting above still reads the run. The reset lets go of the type and
    // other references, and the slot joins the free list, so other records keep their indices.
    decal = DynamicDecal();
    decal.next = m_free;
    m_free = at;
}

// Reuses a freed slot before growing the vector; growing may move all records, so callers hold
// indices across this call. Appending at the tail keeps the list in order of adding, which
// eviction relies on to take the oldest first.
int32_t DecalManager::LinkDynamic(DynamicDecal&& decal)
{
    int32_t index = m_free;
    if (index >= 0) {
        m_free = m_dynamic[size_t(index)].next;
        m_dynamic[size_t(index)] = std::move(decal);
    } else {
        index = int32_t(m_dynamic.size());
        m_dynamic.push_back(std::move(decal));
    }
    // A record copied from another brings that one's link along, which has to be cut before it
    // becomes the tail.
    m_dynamic[size_t(index)].next = -1;
    if (m_tail >= 0)
        m_dynamic[size_t(m_tail)].next = index;
    else
        m_head = index;
    m_tail = index;
    return index;
}

// --- adding ---------------------------------------------------------------------------------

bool DecalManager::Prepare(const DecalRequest& request, const scrBASE& type, PREPARED& out)
{
    if (!request.hit.IsHit() || !(request.hit.flags & cdtKIND_FACE) || !request.hit.GetObject())
        return false;
    // The alias indexes the type's textures and must name one that is not empty.
    if (request.alias < 0 || size_t(request.alias) >= type.textureNames.size() ||
        type.textureNames[size_t(request.alias)].IsEmpty())
        return false;
    // With low violence footprints are refused outright and about half of the blood. The random
    // number is drawn for blood only.
    if (apTestState2(APP_LOW_VIOLENCE)) {
        if (DecalMgrNamed(request, type, "FOOTPRINT"))
            return false;
        if (DecalMgrNamed(request, type, "BLOOD") && m3dSharedRand().NextFloat() > 0.5f)
            return false;
    }
    // One context is kept and refilled, so its lists can reuse their memory from one add to the
    // next.
    if (!m_context)
        m_context = std::make_unique<DecalProjectionContext>();
    DecalProjectionContext& context = *m_context;
    // All flags are rebuilt from the type, so nothing of an earlier request or its fallback
    // remains.
    context.flags = (type.isApplyTransparentOnly ? fxDECAL_TRANSPARENT_ONLY : 0u) |
                    (type.isApplyStaticOnly ? fxDECAL_STATIC_ONLY : 0u) |
                    (type.isFilterByMaterial ? fxDECAL_FILTER_MATERIAL : 0u) |
                    (type.isFilterByDiscontinuity ? fxDECAL_FILTER_DISCONTINUITY : 0u) |
                    (type.isFilterByNormal ? fxDECAL_FILTER_NORMAL : 0u);
    context.surfaceDirection = request.direction;
    context.typeId = type.classId;
    context.endEffects = request.endEffects;
    context.materialId =
        type.materialId.IsEmpty() ? -1 : matDATABASE::GetMaterialOfHash(DecalMgrCrc(type.materialId.GetStr()));
    m_collect(context, request.hit, request.size);
    out.type = &type;
    out.alias = request.alias;
    // A type that names itself as fallback is not tried again. The fallback gets one attempt and
    // its fit is not judged.
    if (IsPoorFit(context) && type.fallback && type.fallback.Get() != &type) {
        const scrBASE& alternative = *type.fallback;
        // Only the material and discontinuity filters follow the fallback; the transparent,
        // static-only and normal flags stay those of the first type.
        context.flags &= ~(fxDECAL_FILTER_MATERIAL | fxDECAL_FILTER_DISCONTINUITY);
        context.flags |= (alternative.isFilterByMaterial ? fxDECAL_FILTER_MATERIAL : 0u) |
                         (alternative.isFilterByDiscontinuity ? fxDECAL_FILTER_DISCONTINUITY : 0u);
        context.typeId = alternative.classId;
        m_collect(context, request.hit, request.size);
        out.type = &alternative;
        // The requested alias counts in the first type's textures, so the fallback picks one of
        // its own.
        out.alias = DecalMgrRandomAlias(alternative);
    }
    // An alias of -1, from a fallback without textures, leaves the set null.
    if (out.alias >= 0 && size_t(out.alias) < out.type->textureNames.size())
        out.set = FindTextureSet(dsSTRID(out.type->textureNames[size_t(out.alias)].CStr()));
    return true;
}

// Places the same prepared surface on the level and on moving objects. Success is read from the
// byte totals, so an add whose clipping built nothing returns false even though the request was
// accepted.
bool DecalManager::AddDecal(const DecalRequest& request, const scrBASE& type)
{
    dsLOCK_GUARD hold(&m_lock);
    PREPARED prepared;
    if (!Prepare(request, type, prepared))
        return false;
    ++m_adding;
    const int32_t staticBefore = m_staticBytes, dynamicBefore = m_dynamicBytes;
    // The prepared type may be the alternative: held while the add runs.
    const dsREF_PTR<scrBASE> held(const_cast<scrBASE*>(prepared.type));
    PlaceStatic(request, prepared);
    PlaceDynamic(request, prepared);
    --m_adding;
    return m_staticBytes != staticBefore || m_dynamicBytes != dynamicBefore;
}

void DecalManager::PlaceStatic(const DecalRequest& request, PREPARED& prepared)
{
    const DecalProjectionContext& context = *m_context;
    if (context.staticPieces.empty())
        return;
    const scrBASE& type = *prepared.type;
    // The grass under a new mark goes (a replayed one cut it before).
    if (!m_replaying && m_cutGrass && !DecalMgrNamed(request, type, "BLOOD") &&
        (type.isKillGrass || m_cutGrassEverywhere))
        m_cutGrass(*request.hit.GetPoint(), request.size, m_cutGrassEverywhere);
    if (!prepared.set || m_cells.empty())
        return;
    const DecalTextureSet& set = *prepared.set;
    // The hit point alone chooses the cell. Pieces that reach over a border are stored here too,
    // so a mark stays in one cell and is farmed as a whole.
    const int32_t cellIndex = m_grid.CellOf(*request.hit.GetPoint());
    DecalCell& cell = m_cells[size_t(cellIndex)];
    // Records from this index on belong to this add; merging and the linked layers look only at
    // those.
    const size_t firstRecord = cell.decals.size();
    int32_t made = 0;
    DecalSampledLight nearLight;
    bool nearRead = false;
    for (const DecalPiece& piece : context.staticPieces) {
        // The limit counts records, not pieces: pieces merged into an existing record do not use
        // it up.
        if (made >= fxDECAL_MAX_STATIC_RECORDS)
            break;
        // Without a lightmap of its own the piece takes the level's lit
        // colour around the hit, read once for the whole add.
        const bool hasLightmap = DecalMgrLayer(piece.layers, vidMTL_BASE_LAYER) != nullptr;
        if (!hasLightmap && type.isApplyColorFromLM && !nearRead) {
            nearLight = DecalMgrSampleNear(request);
            nearRead = true;
        }
        const bool sampled = !hasLightmap && type.isApplyColorFromLM && nearLight.present;
        DecalRenderKey key;
        DecalMgrKeyFromSet(key, set, type);
        DecalMgrKeyFromSurface(key, piece, !sampled && !key.glowing);
        key.twoSided = piece.object && (piece.object->flags & fxDECAL_TWO_SIDED);
        const int32_t batchIndex = StaticBatchFor(cell, key);
        DecalBatch& batch = *cell.batches[size_t(batchIndex)];
        // Taken before clipping, because BuildDecalGeometry appends to the batch and the new run
        // begins at its old end.
        const int32_t firstVertex = int32_t(batch.vertices.size()), firstIndex = int32_t(batch.indices.size());
        DecalClipJob job;
        job.piece = &piece;
        job.faces = &context.staticFaces;
        job.parallaxOffset[0] = set.parallaxX;
        job.parallaxOffset[1] = set.parallaxY;
        job.size = request.size;
        job.rotation = request.rotation;
        job.surfaceDirection = request.direction;
        DecalMgrPlaceJob(job, piece, *request.hit.GetPoint());
        job.posU = set.posU;
        job.posV = set.posV;
        job.sizeU = set.sizeU;
        job.sizeV = set.sizeV;
        job.detail = DecalMgrDetail(type.detailDensity, request.size, std::min(set.sizeU, set.sizeV));
        job.batch = &batch;
        job.type = &type;
        // The vertices get their light either from the one sample or from a lightmap read that
        // needs the piece named as a hit; other pieces get neither.
        if (sampled)
            job.light = nearLight;
        else if (hasLightmap && type.isApplyColorFromLM)
            job.lightmapHit = DecalMgrNameObject(piece, request.hit);
        const DecalBuildResult built = BuildDecalGeometry(job);
        // When nothing was built, a batch made just for this piece is empty and is taken out
        // again, with the higher batch indices lowered. A batch holding other decals stays.
        if (built.vertices <= 0 && built.indices <= 0) {
            if (batch.vertices.empty()) {
                cell.batches.erase(cell.batches.begin() + batchIndex);
                for (StaticDecal& other : cell.decals)
                    if (other.batch > batchIndex)
                        --other.batch;
            }
            continue;
        }
        batch.dirty = true;
        m_staticBytes += built.vertices * fxDECAL_VERTEX_BYTES + built.indices * fxDECAL_INDEX_BYTES;
        // Pieces of this add that share a batch are appended one after another, so one longer
        // record covers them. A second record would make one mark look like two.
        StaticDecal* same = nullptr;
        for (size_t r = firstRecord; r < cell.decals.size(); ++r)
            if (cell.decals[r].batch == batchIndex)
                same = &cell.decals[r];
        if (same) {
            same->vertexCount += built.vertices;
            same->indexCount += built.indices;
            continue;
        }
        StaticDecal decal;
        DecalMgrFillRecord(decal, type, request, prepared.alias);
        // A hit on the level names its object and face directly. With an instance hit they come
        // from the piece, as the hit's index then belongs to the instance.
        if (!request.hit.GetInstance()) {
            decal.objectIndex = request.hit.index;
            decal.face = request.hit.face;
        } else {
            decal.objectIndex = piece.object ? piece.object->nodeIndex : 0;
            decal.face = piece.faceCount > 0 ? context.staticFaces[size_t(piece.firstFace)] : 0;
        }
        decal.point = *request.hit.GetPoint();
        decal.firstVertex = firstVertex;
        decal.vertexCount = built.vertices;
        decal.firstIndex = firstIndex;
        decal.indexCount = built.indices;
        decal.batch = batchIndex;
        // The first record alone stands for the whole mark when the cell is farmed; replaying it
        // rebuilds the others.
        decal.primary = made == 0;
        cell.decals.push_back(decal);
        ++made;
    }
    if (made > 0)
        LinkStaticLayers(type, cellIndex, firstRecord, set);
}

// Batches are held by pointer, so a reference to one stays good when this adds another. Indices
// stay good until a batch is erased.
int32_t DecalManager::StaticBatchFor(DecalCell& cell, const DecalRenderKey& key)
{
    for (size_t b = 0; b < cell.batches.size(); ++b)
        if (cell.batches[b]->key.MatchesStatic(key))
            return int32_t(b);
    auto batch = std::make_unique<DecalBatch>();
    batch->key = key;
    // CollectDraws selects by this number, which separates glowing decals from the rest.
    batch->pass = key.glowing ? 2 : 0;
    cell.batches.push_back(std::move(batch));
    return int32_t(cell.batches.size()) - 1;
}

// For a new batch the caller must fill in the object and entity; for a found one they are already
// set.
DecalBatch* DecalManager::DynamicBatchFor(const DecalRenderKey& key, bool& isNew)
{
    isNew = false;
    for (const auto& b : m_dynamicBatches)
        if (b->key.MatchesDynamic(key))
            return b.get();
    auto batch = std::make_unique<DecalBatch>();
    batch->key = key;
    batch->pass = key.glowing ? 2 : 0;
    isNew = true;
    m_dynamicBatches.push_back(std::move(batch));
    return m_dynamicBatches.back().get();
}

// Follows the types by their next layer name and visits each that has a texture set. The walk ends
// at an empty or unknown name, at the link limit, or at a type already seen: A to B to A visits B
// once and stops.
template <typename VISIT>
void DecalManager::ForEachLinkedLayer(const scrBASE& type, VISIT&& visit)
{
    scrSCORCH_MARKS* registry = scrGetRegistry();
    dsSTRING next = type.nextLayer;
    std::vector<const scrBASE*> seen{&type};
    for (int32_t link = 0; registry && !next.IsEmpty() && link < kDecalMgrMaxLinkedLayers; ++link) {
        const dsREF_PTR<scrBASE> linked = registry->FindType(next.CStr());
        if (!linked || std::find(seen.begin(), seen.end(), linked.Get()) != seen.end())
            break;
        // Noted and stepped past before the texture set is looked up, so a type without one is
        // skipped and the chain goes on behind it.
        seen.push_back(linked.Get());
        next = linked->nextLayer;
        const int32_t alias = DecalMgrRandomAlias(*linked);
        const DecalTextureSet* set =
            alias >= 0 ? FindTextureSet(dsSTRID(linked->textureNames[size_t(alias)].CStr())) : nullptr;
        if (!set)
            continue;
        visit(linked, *set, alias);
    }
}

void DecalManager::LinkStaticLayers(const scrBASE& type, int32_t cellIndex, size_t firstRecord,
                                    const DecalTextureSet& source)
{
    DecalCell& cell = m_cells[size_t(cellIndex)];
    // Counted before any copy is appended, so each linked layer is made from the original records
    // and not from the copies of an earlier layer.
    const size_t sources = cell.decals.size() - firstRecord;
    ForEachLinkedLayer(type, [&](const dsREF_PTR<scrBASE>& linked, const DecalTextureSet& linkedSet, int32_t alias) {
        const DecalTextureSet* set = &linkedSet;
        for (size_t s = 0; s < sources; ++s) {
            // By value, because appending copies may move the cell's records.
            const StaticDecal from = cell.decals[firstRecord + s];
            // Starts from the source's key, so the copy keeps its surface colour, lightmap and
            // sidedness and changes only textures and blend.
            DecalRenderKey key = cell.batches[size_t(from.batch)]->key;
            DecalMgrKeyFromSet(key, *set, *linked);
            const int32_t batchIndex = StaticBatchFor(cell, key);
            // Copied out first: the copy may go into the source's own batch.
            const DecalBatch& fromBatch = *cell.batches[size_t(from.batch)];
            const std::vector<DecalVertex> vertices(fromBatch.vertices.begin() + from.firstVertex,
                                                    fromBatch.vertices.begin() + from.firstVertex + from.vertexCount);
            const std::vector<uint16_t> indices(fromBatch.indices.begin() + from.firstIndex,
                                                fromBatch.indices.begin() + from.firstIndex + from.indexCount);
            DecalBatch& batch = *cell.batches[size_t(batchIndex)];
            // Indices have 16 bits and reach 65536 vertices; a copy that would pass that is left
            // out.
            if (batch.vertices.size() + vertices.size() > 65536)
                continue;
            StaticDecal copy = from;
            copy.type = linked;
            copy.typeId = linked->classId;
            copy.alias = alias;
            copy.primary = false;
            copy.batch = batchIndex;
            copy.firstVertex = int32_t(batch.vertices.size());
            copy.firstIndex = int32_t(batch.indices.size());
            // Positions and light are reused as clipped; only the atlas coordinates move from the
            // source's rectangle to the linked set's.
            for (DecalVertex vertex : vertices) {
                vertex.atlasUV[0] =
                    DecalMgrRemapAtlas(vertex.atlasUV[0], source.posU, source.sizeU, set->posU, set->sizeU);
                vertex.atlasUV[1] =
                    DecalMgrRemapAtlas(vertex.atlasUV[1], source.posV, source.sizeV, set->posV, set->sizeV);
                batch.vertices.push_back(vertex);
            }
            // Rebased from the old run to the new: for a source starting at vertex 100 and a copy
            // starting at 20, index 103 becomes 23.
            for (uint16_t index : indices)
                batch.indices.push_back(uint16_t(index - from.firstVertex + copy.firstVertex));
            batch.dirty = true;
            m_staticBytes += copy.Bytes();
            cell.decals.push_back(copy);
        }
    });
}

// Much like the static path, but with one record for each piece that yields geometry, and with
// batches keyed by the object so that they can be drawn with its matrix.
void DecalManager::PlaceDynamic(const DecalRequest& request, PREPARED& prepared)
{
    const DecalProjectionContext& context = *m_context;
    if (context.dynamicPieces.empty() || !prepared.set)
        return;
    const scrBASE& type = *prepared.type;
    const DecalTextureSet& set = *prepared.set;
    // The tail before the add marks where the new records begin; -1 means the list was empty and
    // they begin at the head.
    const int32_t firstRecord = m_tail;
    bool made = false;
    for (const DecalPiece& piece : context.dynamicPieces) {
        m3dOBJECT* owner = piece.object;
        if (!owner)
            continue;
        DecalRenderKey key;
        DecalMgrKeyFromSet(key, set, type);
        const bool hasLightmap = DecalMgrLayer(piece.layers, vidMTL_LM) != nullptr;
        DecalMgrKeyFromSurface(key, piece, !hasLightmap && !key.glowing);
        // Set before the batch is looked up, since the owner is part of the key.
        key.owner = owner;
        bool isNew = false;
        DecalBatch* batch = DynamicBatchFor(key, isNew);
        if (isNew) {
            batch->object = owner;
            if (owner->instance && owner->instance->GetEntity()) {
                // A weak reference: the decals do not keep the entity alive, and hasEntity records
                // that there was one.
                batch->entity = dsWEAK_REF<iaIACTOR>(owner->instance->GetEntity());
                batch->hasEntity = true;
            }
        }
        const int32_t firstVertex = int32_t(batch->vertices.size()), firstIndex = int32_t(batch->indices.size());
        DecalClipJob job;
        job.piece = &piece;
        job.faces = &context.dynamicFaces;
        job.parallaxOffset[0] = set.parallaxX;
        job.parallaxOffset[1] = set.parallaxY;
        job.size = request.size;
        job.rotation = request.rotation;
        job.surfaceDirection = request.direction;
        // Clipped in the piece's space; the vertices stay in it (the piece
        // is its own owner).
        DecalMgrPlaceJob(job, piece, *request.hit.GetPoint());
        // The centre stays in object space, and the identity placement leaves the vertices there
        // too. The batch's world matrix, refreshed each frame, then carries them along with the
        // object.
        job.placement.SetIdentity();
        job.posU = set.posU;
        job.posV = set.posV;
        job.sizeU = set.sizeU;
        job.sizeV = set.sizeV;
        job.detail = DecalMgrDetail(type.detailDensity, request.size, set.sizeU);
        job.batch = batch;
        job.type = &type;
        if (type.isApplyColorFromLM && DecalMgrLayer(piece.layers, vidMTL_BASE_LAYER))
            job.lightmapHit = DecalMgrNameObject(piece, request.hit);
        const DecalBuildResult built = BuildDecalGeometry(job);
        // A batch made for this piece alone is dropped again when it stays empty.
        if (built.indices <= 0) {
            if (batch->vertices.empty())
                m_dynamicBatches.erase(
                    std::remove_if(m_dynamicBatches.begin(), m_dynamicBatches.end(),
                                   [batch](const std::unique_ptr<DecalBatch>& b) { return b.get() == batch; }),
                    m_dynamicBatches.end());
            continue;
        }
        batch->dirty = true;
        DynamicDecal decal;
        DecalMgrFillRecord(decal, type, request, prepared.alias);
        decal.objectIndex = owner->nodeIndex;
        decal.face = piece.faceCount > 0 ? context.dynamicFaces[size_t(piece.firstFace)] : 0;
        // In the object's space, so the point moves with it; RemoveCoveredDecals takes it to world
        // space before measuring.
        decal.point = job.centre;
        decal.firstVertex = firstVertex;
        decal.vertexCount = built.vertices;
        decal.firstIndex = firstIndex;
        decal.indexCount = built.indices;
        decal.batch = batch;
        decal.primary = !made;
        m_dynamicBytes += decal.Bytes();
        LinkDynamic(std::move(decal));
        made = true;
    }
    if (made)
        LinkDynamicLayers(type, firstRecord, set);
}

void DecalManager::LinkDynamicLayers(const scrBASE& type, int32_t before, const DecalTextureSet& source)
{
    // Slot indices gathered before any copy is linked: they stay valid when the slot vector grows,
    // and the copies are not taken as sources.
    std::vector<int32_t> sources;
    for (int32_t i = before >= 0 ? m_dynamic[size_t(before)].next : m_head; i >= 0; i = m_dynamic[size_t(i)].next)
        sources.push_back(i);
    ForEachLinkedLayer(type, [&](const dsREF_PTR<scrBASE>& linked, const DecalTextureSet& linkedSet, int32_t) {
        const DecalTextureSet* set = &linkedSet;
        for (int32_t s : sources) {
            const DynamicDecal from = m_dynamic[size_t(s)];
            if (!from.batch)
                continue;
            DecalRenderKey key = from.batch->key;
            DecalMgrKeyFromSet(key, *set, *linked);
            bool isNew = false;
            DecalBatch* batch = DynamicBatchFor(key, isNew);
            if (isNew) {
                // The copy lies on the same object, so the new batch takes over its object and
                // entity.
                batch->object = from.batch->object;
                batch->entity = from.batch->entity;
                batch->hasEntity = from.batch->hasEntity;
            }
            // Copied out first, as the target may be the source's own batch and appending would
            // then move what is being read.
            const std::vector<DecalVertex> vertices(from.batch->vertices.begin() + from.firstVertex,
                                                    from.batch->vertices.begin() + from.firstVertex + from.vertexCount);
            const std::vector<uint16_t> indices(from.batch->indices.begin() + from.firstIndex,
                                                from.batch->indices.begin() + from.firstIndex + from.indexCount);
            if (batch->vertices.size() + vertices.size() > 65536)
                continue;
            DynamicDecal copy = from;
            copy.batch = batch;
            copy.primary = false;
            copy.firstVertex = int32_t(batch->vertices.size());
            copy.firstIndex = int32_t(batch->indices.size());
            for (DecalVertex vertex : vertices) {
                vertex.atlasUV[0] =
                    DecalMgrRemapAtlas(vertex.atlasUV[0], source.posU, source.sizeU, set->posU, set->sizeU);
                vertex.atlasUV[1] =
                    DecalMgrRemapAtlas(vertex.atlasUV[1], source.posV, source.sizeV, set->posV, set->sizeV);
                batch->vertices.push_back(vertex);
            }
            for (uint16_t index : indices)
                batch->indices.push_back(uint16_t(index - from.firstVertex + copy.firstVertex));
            batch->dirty = true;
            m_dynamicBytes += copy.Bytes();
            LinkDynamic(std::move(copy));
        }
    });
}

// Returns true when a standing decal already covers the spot, and then removes nothing. Otherwise
// the smaller decals found under the new one are removed, and false leaves the place free. A
// negative reach means the radius.
bool DecalManager::RemoveCoveredDecals(dsSTRID typeId, const m3dV& centre, float radius, float reach)
{
    dsLOCK_GUARD hold(&m_lock);
    if (reach < 0.0f)
        reach = radius;
    struct FOUND {
        int32_t cell;
        const DecalRecord* decal;
        int32_t index;
    };
    std::vector<FOUND> statics, dynamics;
    // Whether the decal covers the spot (true), is to go (collected), or
    // neither.
    auto test = [&](const DecalRecord& decal, const m3dV& at, std::vector<FOUND>& into, FOUND found) {
        if (!decal.type)
            return false;
        const scrBASE& type = *decal.type;
        const float d2 = (at - centre).LengthSq();
        const float extent = decal.size * type.visibleAreaPart;
        // A decal that cannot be overlapped blocks marks of any type; one that can is compared
        // only with its own type, using its own clearance radius when it has one.
        if (!type.canBeOverlapped) {
            if (!((extent + radius) * (extent + radius) > d2))
                return false;
        } else {
            if (decal.typeId != typeId)
                return false;
            const float overlap = type.radNoAround > 0.0f ? type.radNoAround : extent;
            if (!((overlap + reach) * (overlap + reach) > d2))
                return false;
        }
        // For a new radius of 1 and a decal 0.5 away, an extent of 0.6 sticks out and is more than
        // half as large, so it covers the spot. An extent of 0.3 lies wholly inside and is
        // collected for removal.
        if (d2 > (radius - extent) * (radius - extent) && 2.0f * extent > radius)
            return true;
        if (radius <= extent)
            return true;
        // At most 32 decals of each kind are collected; further ones stay.
        if (into.size() < 32)
            into.push_back(found);
        return false;
    };
    std::vector<int32_t> cells;
    // Takes the cells under the corners of the cube round the spot, each once. Corners outside the
    // level fall into edge cells.
    if (!m_cells.empty())
        for (int corner = 0; corner < 8; ++corner) {
            const m3dV p{centre.x + ((corner & 1) ? radius : -radius), centre.y + ((corner & 2) ? radius : -radius),
                         centre.z + ((corner & 4) ? radius : -radius)};
            const int32_t cell = m_grid.CellOf(p);
            if (std::find(cells.begin(), cells.end(), cell) == cells.end())
                cells.push_back(cell);
        }
    for (int32_t c : cells) {
        const DecalCell& cell = m_cells[size_t(c)];
        for (size_t i = 0; i < cell.decals.size(); ++i)
            if (test(cell.decals[i], cell.decals[i].point, statics, FOUND{c, &cell.decals[i], int32_t(i)}))
                return true;
    }
    for (int32_t i = m_head; i >= 0; i = m_dynamic[size_t(i)].next) {
        const DynamicDecal& decal = m_dynamic[size_t(i)];
        // Decals on an object that is gone or hidden do not count.
        m3dOBJECT* owner = decal.batch ? decal.batch->LiveObject() : nullptr;
        if (!owner || (owner->hideFlags & kDecalMgrHiddenBits))
            continue;
        m3dV at = decal.point;
        owner->GetWorld().TransformPoint(at);
        if (test(decal, at, dynamics, FOUND{-1, &decal, i}))
            return true;
    }
    // Removal waits until all decals are tested, so a covered spot leaves everything standing.
    // Going backwards matters for the static ones: removing a later record leaves the earlier
    // indices in its cell valid.
    for (auto it = dynamics.rbegin(); it != dynamics.rend(); ++it)
        RemoveDynamicDecal(it->index);
    for (auto it = statics.rbegin(); it != statics.rend(); ++it)
        RemoveStaticDecal(it->cell, it->index);
    return false;
}

// Rebuilds a level decal from its compact record as if the level had just been hit there. Prepare
// runs in full, so the violence rule and the fallback apply again, and only level geometry is
// placed.
bool DecalManager::ReAddFarmedDecal(const FarmedDecal& farmed)
{
    dsLOCK_GUARD hold(&m_lock);
    if (!farmed.type)
        return false;
    DecalRequest request;
    // A null instance marks the index as a level object, which PlaceStatic then stores in the new
    // record.
    request.hit.Set(nullptr, farmed.objectIndex, 0.0f, farmed.point, farmed.face, cdtHIT | cdtKIND_FACE);
    request.created = farmed.created;
    request.size = farmed.size;
    request.rotation = farmed.rotation;
    request.alias = farmed.alias;
    request.direction = farmed.direction;
    request.endEffects = farmed.endEffects;
    request.endEffectsOwner = farmed.endEffectsOwner;
    request.keep = farmed.keep;
    request.typeName = farmed.type->classId.GetStr();
    PREPARED prepared;
    if (!Prepare(request, *farmed.type, prepared))
        return false;
    ++m_adding;
    const int32_t before = m_staticBytes;
    const dsREF_PTR<scrBASE> held(const_cast<scrBASE*>(prepared.type));
    PlaceStatic(request, prepared);
    --m_adding;
    return m_staticBytes != before;
}

// Turns decals placed in the level's data into ordinary static ones and returns how many yielded
// geometry. Entries with an unknown type, no normal or no level surface beneath them are skipped;
// without a type lookup none are added.
int32_t DecalManager::AddPlacedDecals(const uint8_t* data, size_t size, const char* name,
                                      dsREF_PTR<scrBASE> (*findType)(const char* typeName))
{
    dsLOCK_GUARD hold(&m_lock);
    const std::vector<PlacedDecal> decals = fxReadPlacedDecals(data, size, name);
    int32_t added = 0;
    for (size_t i = 0; i < decals.size(); ++i) {
        const PlacedDecal& placed = decals[i];
        FarmedDecal farmed;
        farmed.type = findType ? findType(placed.typeName.c_str()) : dsREF_PTR<scrBASE>();
        if (!farmed.type)
            continue;
        m3dV down = placed.normal * -1.0f;
        // Too short to give a direction; the negated test also skips a NaN normal.
        if (!(down.LengthSq() > 1e-12f))
            continue;
        down.NormalizeOrUp();
        cdtRESULT hit;
        // The start lies slightly above the surface, so a mark placed exactly on it is still met
        // from outside. An instance hit is refused because the record can only name a level
        // object.
        if (!m_findSurface(placed.position + placed.normal * kDecalMgrPlacedLift, down, kDecalMgrPlacedReach, hit) ||
            !hit.IsHit() || !(hit.flags & cdtKIND_FACE) || hit.GetInstance())
            continue;
        farmed.size = placed.size;
        farmed.rotation = placed.rotation;
        farmed.alias = placed.alias;
        // The surface point found replaces the placed position, so a mark set slightly off the
        // surface sits on it.
        farmed.point = *hit.GetPoint();
        farmed.direction = placed.normal;
        farmed.direction.NormalizeOrUp();
        farmed.objectIndex = hit.index;
        farmed.face = hit.face;
        if (ReAddFarmedDecal(farmed))
            ++added;
    }
    return added;
}

// --- frames ---------------------------------------------------------------------------------

bool DecalManager::ObjectSeen(const m3dOBJECT& object) const { return m_seen ? m_seen(object) : true; }

// Resets and measures every cell for the current views. With no views the cells stay unmeasured
// and unseen, but decals still expire.
void DecalManager::VisibilityStep(const DecalView* views, int32_t count, float now)
{
    for (size_t c = 0; c < m_cells.size(); ++c) {
        DecalCell& cell = m_cells[c];
        cell.visible = 0;
        cell.distance[0] = cell.distance[1] = fxDECAL_NOT_MEASURED;
        // The index advances only when nothing was removed, because a removal moves the next
        // record into this place.
        for (size_t i = 0; i < cell.decals.size();) {
            StaticDecal& decal = cell.decals[i];
            if (decal.batch >= 0 && size_t(decal.batch) < cell.batches.size() &&
                Expired(decal, *cell.batches[size_t(decal.batch)], now))
                RemoveStaticDecal(int32_t(c), int32_t(i));
            else
                ++i;
        }
        // A cell with only farmed decals is still measured, since Farm needs its distance to bring
        // them back.
        if (cell.decals.empty() && cell.farmed.empty())
            continue;
        for (int32_t v = 0; v < std::min(count, fxDECAL_MAX_VIEWS); ++v) {
            const float distance = std::min(std::sqrt(cell.box.DistanceSq(views[v].position)), fxDECAL_NOT_MEASURED);
            cell.distance[v] = std::isfinite(distance) ? distance : fxDECAL_NOT_MEASURED;
            // Bit v stands for view v, so a cell seen by views 0 and 1 holds 3. A view without a
            // camera goes by distance alone.
            if (cell.distance[v] <= m_settings.distOff && (!views[v].camera || views[v].camera->TestBox(cell.box) != 1))
                cell.visible = uint8_t(cell.visible | (1u << v));
        }
    }
}

// Updates the batches first, then removes expired records, then those in oversized batches or on
// lost objects. The expiry runs before the trim so that batches already shrunk by it lose fewer
// living decals.
void DecalManager::DynamicRefresh(float now)
{
    for (const auto& batch : m_dynamicBatches) {
        m3dOBJECT* object = batch->LiveObject();
        batch->visible = object && ObjectSeen(*object);
        if (object)
            batch->world = object->GetWorld();
    }
    for (int32_t i = m_head; i >= 0;) {
        // Read before the removal, which resets the slot and links it into the free list.
        const int32_t next = m_dynamic[size_t(i)].next;
        DynamicDecal& decal = m_dynamic[size_t(i)];
        if (!decal.batch || Expired(decal, *decal.batch, now))
            RemoveDynamicDecal(i);
        i = next;
    }
    for (int32_t i = m_head; i >= 0;) {
        const int32_t next = m_dynamic[size_t(i)].next;
        const DynamicDecal& decal = m_dynamic[size_t(i)];
        // The size is read again for each record, so the oldest go first and trimming stops once
        // the batch fits.
        if (!decal.batch || decal.batch->vertices.size() > size_t(fxDECAL_BATCH_TRIM_VERTICES) ||
            !decal.batch->LiveObject())
            RemoveDynamicDecal(i);
        i = next;
    }
}

void DecalManager::UpdateDecalViews(const DecalView* views, int32_t count, uint32_t frame, float now)
{
    dsLOCK_GUARD hold(&m_lock);
    if (!views || count <= 0)
        count = 0;
    // Several calls with one frame number do the visibility work once, with the views of the first
    // call.
    if (!m_framesSeen || frame != m_lastFrame) {
        m_framesSeen = true;
        m_lastFrame = frame;
        VisibilityStep(views, count, now);
        DynamicRefresh(now);
    }
    // Eviction runs at most every third frame, from 10 to 13 for instance, and takes static and
    // dynamic decals in turn, so each kind comes up every sixth. The unsigned difference stays
    // right when the frame number wraps.
    if (!m_evictedOnce || frame - m_lastEviction > 2u) {
        m_evictedOnce = true;
        m_lastEviction = frame;
        if (m_staticNext)
            EvictStatic();
        else
            EvictDynamic();
        m_staticNext = !m_staticNext;
    }
}

// First thins oversized batches, then lowers the total to its limit in three passes: cells unseen
// and far, cells unseen at any distance, and finally all cells.
void DecalManager::EvictStatic()
{
    dsLOCK_GUARD hold(&m_lock);
    for (size_t c = 0; c < m_cells.size(); ++c) {
        DecalCell& cell = m_cells[c];
        for (size_t i = 0; i < cell.decals.size();) {
            const StaticDecal& decal = cell.decals[i];
            // The keep mark protects a decal in this trim; the limit passes below do not look at
            // it.
            if (!decal.keep && decal.batch >= 0 && size_t(decal.batch) < cell.batches.size() &&
                cell.batches[size_t(decal.batch)]->vertices.size() > size_t(fxDECAL_BATCH_TRIM_VERTICES))
                RemoveStaticDecal(int32_t(c), int32_t(i));
            else
                ++i;
        }
    }
    for (int pass = 0; pass < 3 && m_staticBytes > m_settings.staticLimit; ++pass) {
        bool changed = true;
        // Each round takes the oldest decal from each qualifying cell, which spreads the loss
        // instead of emptying one cell. The rounds end at the limit or when no cell qualifies.
        while (changed && m_staticBytes > m_settings.staticLimit) {
            changed = false;
            for (size_t c = 0; c < m_cells.size() && m_staticBytes > m_settings.staticLimit; ++c) {
                const DecalCell& cell = m_cells[c];
                if (cell.decals.empty())
                    continue;
                const bool unseen = cell.visible == 0;
                const bool qualifies =
                    pass == 2 || (unseen && (pass == 1 || cell.NearerDistance() >= m_settings.distOff));
                if (!qualifies)
                    continue;
                RemoveStaticDecal(int32_t(c), 0);
                changed = true;
            }
        }
    }
}

// After the trim, decals on unseen or lost objects go first, oldest first; if that is not enough
// the oldest go whether seen or not.
void DecalManager::EvictDynamic()
{
    dsLOCK_GUARD hold(&m_lock);
    for (int32_t i = m_head; i >= 0;) {
        const int32_t next = m_dynamic[size_t(i)].next;
        const DynamicDecal& decal = m_dynamic[size_t(i)];
        if (decal.batch && decal.batch->vertices.size() > size_t(fxDECAL_BATCH_TRIM_VERTICES))
            RemoveDynamicDecal(i);
        i = next;
    }
    for (int32_t i = m_head; i >= 0 && m_dynamicBytes > m_settings.dynamicLimit;) {
        const int32_t next = m_dynamic[size_t(i)].next;
        const DynamicDecal& decal = m_dynamic[size_t(i)];
        m3dOBJECT* object = decal.batch ? decal.batch->LiveObject() : nullptr;
        if (!object || !ObjectSeen(*object))
            RemoveDynamicDecal(i);
        i = next;
    }
    // Each turn removes the head, so this ends at the limit or with an empty list.
    while (m_head >= 0 && m_dynamicBytes > m_settings.dynamicLimit)
        RemoveDynamicDecal(m_head);
}

// Appends the batches of one pass for one view. They remain the manager's and may be destroyed by
// the next removal, and distanceSq holds the value of the latest view collected.
void DecalManager::CollectDraws(int32_t view, const m3dV& viewPosition, int32_t pass, std::vector<DecalBatch*>& out)
{
    dsLOCK_GUARD hold(&m_lock);
    // The view also indexes the cell distances and the visibility bits, so it is checked before
    // either is used.
    if (view < 0 || view >= fxDECAL_MAX_VIEWS)
        return;
    for (DecalCell& cell : m_cells) {
        if (cell.decals.empty() || !(cell.visible & (1u << view)))
            continue;
        const float distance = cell.distance[view];
        for (const auto& batch : cell.batches)
            if (batch->pass == pass && !batch->indices.empty()) {
                batch->distanceSq = distance * distance;
                out.push_back(batch.get());
            }
    }
    for (const auto& batch : m_dynamicBatches) {
        if (batch->pass != pass || !batch->visible || batch->indices.empty() || !batch->LiveObject())
            continue;
        // The translation row of the matrix: distance is measured to the object's origin, not to
        // the decal.
        const m3dV at{batch->world.m[3][0], batch->world.m[3][1], batch->world.m[3][2]};
        const float distanceSq = (at - viewPosition).LengthSq();
        // Negated so that a distance that is NaN is skipped too.
        if (!(distanceSq <= fxDECAL_DYNAMIC_DRAW_DISTANCE * fxDECAL_DYNAMIC_DRAW_DISTANCE))
            continue;
        batch->distanceSq = distanceSq;
        out.push_back(batch.get());
    }
}

// --- farming --------------------------------------------------------------------------------

void DecalManager::FarmCell(int32_t cellIndex)
{
    dsLOCK_GUARD hold(&m_lock);
    if (cellIndex < 0 || size_t(cellIndex) >= m_cells.size())
        return;
    DecalCell& cell = m_cells[size_t(cellIndex)];
    for (auto it = cell.decals.rbegin(); it != cell.decals.rend(); ++it) {
        // Every record gives back its bytes, including the secondary ones that are not stored.
        m_staticBytes -= it->Bytes();
        if (!it->primary)
            continue;
        FarmedDecal farmed;
        farmed.rotation = it->rotation;
        farmed.size = it->size;
        farmed.type = it->type;
        farmed.alias = it->alias;
        farmed.keep = it->keep;
        farmed.point = it->point;
        farmed.direction = it->direction;
        farmed.created = it->created;
        farmed.objectIndex = it->objectIndex;
        farmed.endEffects = it->endEffects;
        farmed.endEffectsOwner = it->endEffectsOwner;
        farmed.face = it->face;
        cell.farmed.push_back(std::move(farmed));
    }
    cell.batches.clear();
    cell.decals.clear();
}

void DecalManager::UnfarmCell(int32_t cellIndex)
{
    dsLOCK_GUARD hold(&m_lock);
    if (cellIndex < 0 || size_t(cellIndex) >= m_cells.size())
        return;
    if (m_cells[size_t(cellIndex)].farmed.empty() || m_unfarmBudget <= 0)
        return;
    // Tells PlaceStatic not to cut the grass again.
    m_replaying = true;
    while (!m_cells[size_t(cellIndex)].farmed.empty() && m_unfarmBudget > 0) {
        // Taken out before it is replayed, so a decal that can no longer be built is dropped and
        // not tried again. Failed attempts use up the budget as well.
        const FarmedDecal farmed = std::move(m_cells[size_t(cellIndex)].farmed.back());
        m_cells[size_t(cellIndex)].farmed.pop_back();
        ReAddFarmedDecal(farmed);
        --m_unfarmBudget;
    }
    m_replaying = false;
}

// Uses the distances measured by VisibilityStep to farm distant cells and replay near ones, so
// that step must run between two calls.
void DecalManager::Farm(const m3dV* players, int32_t count)
{
    dsLOCK_GUARD hold(&m_lock);
    count = players ? std::max(count, 0) : 0;
    // A changed number of players is treated like a jump and gets the larger budget.
    if (size_t(count) != m_players.size()) {
        m_players.assign(players, players + count);
        m_unfarmBudget = fxDECAL_UNFARM_BUDGET_MOVED;
    } else {
        bool moved = false;
        for (int32_t i = 0; i < count; ++i) {
            // The comparison is squared: a player counts as moved after more than 10 units since
            // the last call.
            if ((players[i] - m_players[size_t(i)]).LengthSq() > 100.0f)
                moved = true;
            m_players[size_t(i)] = players[i];
        }
        // Standing still never lowers a budget left over from a move; it only raises it to the
        // small one.
        m_unfarmBudget = moved ? fxDECAL_UNFARM_BUDGET_MOVED : std::max(m_unfarmBudget, fxDECAL_UNFARM_BUDGET_STILL);
    }
    for (size_t c = 0; c < m_cells.size(); ++c) {
        const float nearer = m_cells[c].NearerDistance();
        if (nearer >= 1000000.0f)
            continue;
        // Between the two distances a cell is left as it is, so a player near one limit does not
        // make it change back and forth.
        if (nearer < m_settings.distUnfarm)
            UnfarmCell(int32_t(c));
        else if (nearer > m_settings.distFarm)
            FarmCell(int32_t(c));
    }
    for (DecalCell& cell : m_cells)
        cell.distance[0] = cell.distance[1] = fxDECAL_NOT_MEASURED;
}

// Cuts the batches loose from an entity that is going away, found by its instance or by the weak
// reference. The records stay for now; DynamicRefresh removes them once their batch has no live
// object.
void DecalManager::DetachEntity(const iaIACTOR* entity)
{
    dsLOCK_GUARD hold(&m_lock);
    const auto* gone = dynamic_cast<const entENTITY*>(entity);
    objINSTANCE* instance = gone ? gone->GetInstance() : nullptr;
    for (const auto& batch : m_dynamicBatches)
        if (batch->object && ((instance && batch->object->instance == instance) ||
                              (batch->hasEntity && batch->entity.Get() == entity))) {
            batch->object = nullptr;
            // Cleared along with the object, so the key no longer names it.
            batch->key.owner = nullptr;
            batch->visible = false;
        }
}
