/*
 * Takes an inventory of the current level's textures and objects and estimates the memory each one
 * uses. Scan first makes a record per loaded texture, then books static objects, templates and
 * their instances, linking objects to the texture records they use. Only after that are the
 * per-category and per-kind totals formed, since they need the complete links. Texture sizes come
 * from a cache with one size per budget mode, which outlives a rescan of the same level but not a
 * level change. The scan owns its records, so pointers and indices into it end with the next Scan
 * or Clear.
 */
#include "engine/devtools/ap_mem_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/level/gs_level_path.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "engine/picture/pct_file.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"

namespace {

// Quality level the texture manager's rule is asked for, per budget mode.
constexpr int kQualityOfMode[apMEM_BUDGET_CURRENT] = {2, 1, 0, 3, 4};

// The plain name plus suffixes 1 to 998 allow 999 instances of one name in a record.
constexpr int kMaxInstanceSuffix = 998;

// Gives the size cache its keys, so "Wall" and "wall" share one entry; null becomes the empty
// string.
dsSTRING Lower(const char* name)
{
    dsSTRING s(name ? name : "");
    s.MakeLower();
    return s;
}

// Size of a picture after its n largest levels are dropped. A 1024 x 512 picture with 10 levels
// and n = 2 becomes 256 x 128 with 8 levels.
apMEM_SIZE_REC SizeFromHeader(const pctHEADER& header, int n, uint8_t bias)
{
    apMEM_SIZE_REC r = {header.width, header.height, header.levels, int32_t(pctMemory(header)), 0, 0, bias};
    if (n > 0) {
        // At least one level has to stay. With 4 levels and n = 5, n becomes 3 and one level is
        // left; with a single level n becomes 0 and only the clamped mark is set.
        if (n >= r.mipCount) {
            r.clamped = 1;
            n = r.mipCount - 1;
        }
        if (n > 0) {
            r.mipCount -= n;
            // The floor of 1 matters for long, thin pictures: a height of 2 shifted by 3 would
            // otherwise be 0.
            r.width = std::max(r.width >> n, 1);
            r.height = std::max(r.height >> n, 1);
            r.skipped = n;
            r.memory -= int32_t(pctMipMemory(header, n));
        }
    }
    return r;
}

// Geometry with a face buffer and a position stream.
bool HasFacesAndVertices(const m3dOBJECT& object)
{
    return object.GetStream(m3dSTREAM_FACES) && object.GetStream(m3dSTREAM_POSITIONS);
}

// Bits of the geometry holder's first word that void the vertex memory.
constexpr uint32_t kNoVertexMemory = 0x1 | 0x4;

// Centre and unit normal of face 0 of the object in world space, the
// owning instance's derived data brought up to date first.
bool FaceZeroTarget(m3dOBJECT& object, m3dV& target, m3dV& offset)
{
    // Both failure exits leave target and offset unwritten, so a caller may try again with another
    // object.
    if (!HasFacesAndVertices(object))
        return false;
    if (object.instance)
        object.instance->Update(0);
    m3dV corners[3];
    m3dV normal;
    if (!object.GetFaceVerts(0, corners, normal, true))
        return false;
    target = (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f);
    offset = normal;
    return true;
}

int32_t StringBytes(const dsSTRING& s) { return s.Length(); }

}   // namespace

// Adds up the categories whose bit is set in mask: mask 6 gives values[1] + values[2], mask 0
// gives 0.
int32_t apMEM_TEX_REC::Sum(const int32_t (&values)[apMEM_CAT_COUNT], int32_t mask)
{
    int32_t sum = 0;
    for (int c = 0; c < apMEM_CAT_COUNT; ++c)
        if (mask & (1 << c))
            sum += values[c];
    return sum;
}

apMEM_SCAN::~apMEM_SCAN() { Clear(); }

void apMEM_SCAN::Clear()
{
    // The records are owned by these two arrays alone; m_map and the objects' texture lists only
    // point at them, so everything is emptied together.
    for (apMEM_TEX_REC* r : m_textures)
        delete r;
    for (apMEM_OBJ_REC* r : m_objects)
        delete r;
    m_textures.Destroy();
    m_objects.Destroy();
    m_map.Destroy();
}

apMEM_TEX_REC* apMEM_SCAN::FindRecord(const txmTEXTURE* texture) const
{
    int32_t i = m_map.Find(reinterpret_cast<uintptr_t>(texture));
    // Null for a texture that Scan left out, which callers must expect.
    return i < 0 ? nullptr : m_map[i].record;
}

void apMEM_SCAN::ReadTweaks(const char* levelPath)
{
    // Emptied first, so each early return below leaves no names from the previous level.
    m_tweaks.Destroy();
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return;
    psSECTION root = loader->LoadFile(TWEAKS_FILE, "root", "");
    dsSTRING base = gsLevelBaseName(levelPath);
    if (root.IsNull() || base.Length() == 0)
        return;
    psSECTION level = root.GetSectionDef(base.CStr());
    psARRAY names;
    if (level.IsNull() || !level.ReadArray("HalfSize", names))
        return;
    for (int i = 0; i < names.Count(); ++i)
        m_tweaks.Insert(names.GetString(i, dsSTRING()), dsSORTED_DUPLICATE);
}

void apMEM_SCAN::Scan(bool force)
{
    Clear();
    const char* levelPath = gsCurrentLevelPath();
    // On an unchanged level the size cache and the tweaks are kept and only the records are
    // rebuilt.
    if (force || std::strcmp(levelPath, m_lastLevel.CStr()) != 0) {
        m_sizeCache.Destroy();
        ReadTweaks(levelPath);
        // Must be set before any texture record is filled: FillTextureRecord calls SizeFor, which
        // starts a new Scan as long as the two paths differ.
        m_lastLevel = levelPath;
    }

    // Textures come before objects because BookObject looks its textures up in m_map and uses the
    // kind that FillTextureRecord has set.
    if (txmMANAGER* manager = txmGetManager()) {
        for (txmTEXTURE* texture : manager->BeginTextures()) {
            // Skipped textures get no record, so objects that use them do not list them either.
            if (!texture || !(texture->flags & txmFLAG_LOADED) || (texture->flags & txmFLAG_NO_MIPS))
                continue;
            apMEM_TEX_REC* record = new apMEM_TEX_REC;
            m_textures.Push(record);
            m_map.Insert({texture, record}, dsSORTED_KEEP);
            FillTextureRecord(*record, *texture);
        }
    }

    if (objSCENE* scene = objGetScene()) {
        for (m3dOBJECT* object : scene->staticObjects) {
            if (!object)
                continue;
            apMEM_OBJ_REC* record = new apMEM_OBJ_REC;
            record->name.Format("%s%s  (%s)", " ss: ", object->GetName(), object->properties.CStr());
            record->kind = apMEM_OBJ_STATIC;
            m_objects.Push(record);
            // Without a template but with instancePart true, a static object books its full cost,
            // geometry included, on the instance side.
            BookObject(*record, *object, true, nullptr);
        }
        for (objTEMPLATE* tpl = scene->NextTemplate(nullptr); tpl; tpl = scene->NextTemplate(tpl)) {
            apMEM_OBJ_REC* record = new apMEM_OBJ_REC;
            record->name = tpl->name;
            record->kind = (tpl->flags & objTPL_IN_SCENE) ? apMEM_OBJ_SCENE_TPL : apMEM_OBJ_EXT_TPL;
            m_objects.Push(record);

            // Estimated bytes: 3 parts, a secondCount of 2 and a secondName of 5 characters give
            // 256 + 204 + 32 + 5 + 1 = 498.
            record->structure.tpl +=
                256 + 68 * tpl->GetPartCount() + 16 * tpl->secondCount + StringBytes(tpl->secondName) + 1;
            if (tpl->anim) {
                // Each channel with its position, rotation and scale curves.
                int32_t anim = 64 * tpl->GetChannelCount() + tpl->anim->MemEstimate();
                for (int32_t i = 0; i < tpl->GetChannelCount(); ++i) {
                    const objTRACK* channel = tpl->GetChannel(i);
                    // A channel may lack any of its three curves; a missing one adds nothing.
                    for (const m3dSPL* curve : {channel->posSpline, channel->rotSpline, channel->scaleSpline})
                        anim += curve ? curve->GetDataSize() : 0;
                }
                record->animation.tpl += anim;
            }
            if (tpl->skin)
                record->skin.tpl += 72 + 64 * tpl->skin->count;
            BookTree(*record, tpl->root, false, tpl);

            // The whole instance list is walked once per template, so the cost grows with
            // templates times instances.
            for (objINSTANCE* inst = scene->NextInstance(nullptr); inst; inst = scene->NextInstance(inst)) {
                if (inst->tpl != tpl)
                    continue;
                AddInstanceName(*record, inst->name.CStr());
                // Added once per instance. With three empty strings, the first block present, a
                // countField of 3 and no second block this is 496 + 40 + 12 = 548 bytes.
                record->structure.inst += 496 + StringBytes(inst->strings[0]) + StringBytes(inst->strings[1]) +
                                          StringBytes(inst->strings[2]) + (inst->hasFirstBlock ? 40 : 0) +
                                          4 * inst->countField + (inst->hasSecondBlock ? 84 : 0);
                BookTree(*record, inst->root, true, tpl);
            }
        }
    }

    // Needs the uses of all objects, so it cannot run while objects are still being booked.
    for (apMEM_TEX_REC* record : m_textures)
        CountCategories(*record);
    for (apMEM_OBJ_REC* record : m_objects)
        for (int kind = 0; kind < apMEM_TEX_KIND_COUNT; ++kind) {
            // A texture shared by several records counts in full in each, so adding these sums
            // across records exceeds the real total.
            record->textureMemory[kind] = 0;
            for (apMEM_TEX_REC* t : record->textures[kind])
                record->textureMemory[kind] += t->size.memory;
        }
    // The uses hold raw object and template pointers and serve only CountCategories, so they are
    // not kept beyond the scan.
    for (apMEM_TEX_REC* record : m_textures)
        record->uses.Destroy();
}

void apMEM_SCAN::AddInstanceName(apMEM_OBJ_REC& record, const char* name)
{
    // The first instance keeps its plain name and repeats are numbered: "door", "door <01>", "door
    // <02>". When every suffix is taken no name is added, while the caller still books the memory.
    if (record.instanceNames.Find(name) < 0) {
        record.instanceNames.Insert(dsSTRING(name), dsSORTED_KEEP);
        return;
    }
    for (int k = 1; k <= kMaxInstanceSuffix; ++k) {
        dsSTRING numbered;
        numbered.Format("%s <%02i>", name, k);
        if (record.instanceNames.Find(numbered.CStr()) < 0) {
            record.instanceNames.Insert(numbered, dsSORTED_KEEP);
            return;
        }
    }
}

void apMEM_SCAN::FillTextureRecord(apMEM_TEX_REC& record, txmTEXTURE& texture)
{
    record.name = texture.GetName();
    const pctFORMAT* format = pctPixelFormat(texture.format);
    record.formatName = format ? format->name : "";
    record.size = SizeFor(record.name.CStr());
    // The first match wins: a lightmap stays a lightmap even if it is a cube or has "_nm" in its
    // name. The name test is case-sensitive and matches anywhere in the name.
    if (texture.desc.usage & txmUSAGE_LIGHTMAP)
        record.kind = apMEM_TEX_LIGHTMAP;
    else if (texture.flags & txmFLAG_CUBE)
        record.kind = apMEM_TEX_CUBEMAP;
    else if (std::strstr(record.name.CStr(), "_nm"))
        record.kind = apMEM_TEX_NORMALMAP;
    else
        record.kind = apMEM_TEX_TEXTURE;
    record.marker = (texture.flags & txmFLAG_FIXED_DROP) ? 1 : 0;
}

apMEM_SIZE_REC apMEM_SCAN::SizeFor(const char* name)
{
    // Cached sizes belong to the level of the last scan, so a level change rebuilds everything
    // before the lookup.
    if (std::strcmp(gsCurrentLevelPath(), m_lastLevel.CStr()) != 0)
        Scan(true);
    dsSTRING key = Lower(name);
    int32_t hit = m_sizeCache.Find(key.CStr());
    // An entry holds the sizes of all modes, so a change of m_mode needs no new file read.
    if (hit >= 0)
        return m_sizeCache[hit].sizes[m_mode];

    txmMANAGER* manager = txmGetManager();
    txmTEXTURE* texture = manager ? manager->FindTexture(key.CStr()) : nullptr;
    // An unknown texture is not cached, so a later call looks for it again.
    if (!texture)
        return apMEM_SIZE_UNKNOWN;

    apMEM_SIZE_CACHE_ENTRY entry;
    entry.name = key;
    // If the file cannot be resolved or read, the budget modes stay unknown while the current mode
    // is still filled below.
    for (apMEM_SIZE_REC& r : entry.sizes)
        r = apMEM_SIZE_UNKNOWN;
    dsSTRING path;
    pctHEADER header;
    if (manager->ResolveFile(key.CStr(), path) && pctReadPictureInfo(path.CStr(), header))
        for (int mode = 0; mode < apMEM_BUDGET_CURRENT; ++mode)
            entry.sizes[mode] = SizeFromHeader(
                header, manager->DropCountForHeader(kQualityOfMode[mode], *texture, header), texture->desc.ultraHiRes);
    // The slot after the budget modes describes the texture as it is loaded now, taken from the
    // texture itself and not from its file.
    entry.sizes[apMEM_BUDGET_CURRENT] = {texture->GetWidth(),     texture->GetHeight(),   texture->mipLevels,
                                         texture->memorySize,     texture->droppedLevels, 0,
                                         texture->desc.ultraHiRes};
    m_sizeCache.Insert(entry, dsSORTED_REPLACE);
    return entry.sizes[m_mode];
}

void apMEM_SCAN::RefreshTexture(txmTEXTURE* texture)
{
    if (!texture)
        return;
    // After a level change every record and size is rebuilt anyway.
    if (std::strcmp(gsCurrentLevelPath(), m_lastLevel.CStr()) != 0) {
        Scan(true);
        return;
    }
    dsSTRING key = Lower(texture->GetName().CStr());
    int32_t hit = m_sizeCache.Find(key.CStr());
    // Without this, SizeFor would hand FillTextureRecord the old cached size.
    if (hit >= 0)
        m_sizeCache.Erase(hit);
    if (apMEM_TEX_REC* record = FindRecord(texture))
        FillTextureRecord(*record, *texture);
}

int32_t apMEM_SCAN::IndexMemory(const m3dOBJECT& object)
{
    // Borrowed faces cost this object nothing. Otherwise 100 faces give 600 bytes.
    if (!object.geom || object.faceCount == 0 || (object.borrowFlags & m3dBORROW_FACES))
        return 0;
    return 6 * object.faceCount;
}

int32_t apMEM_SCAN::VertexMemory(const m3dOBJECT& object, int32_t mode)
{
    const m3dOBJ_GEOM* g = object.geom;
    if (!g || (g->words[0] & kNoVertexMemory) || object.vertexCount == 0)
        return 0;
    const int32_t n = object.vertexCount;
    // For 1000 skinned vertices with their own unquantised positions, indices and weights this
    // gives 12000 + 4000 + 16000 = 32000 bytes; in mode apMEM_BUDGET_XENON it is 6000 + 4000 +
    // 4000 = 14000.
    int32_t bytes = 0;
    if (!(object.borrowFlags & m3dBORROW_POSITIONS) && object.GetStream(m3dSTREAM_POSITIONS)) {
        int32_t perVertex = 12;
        if (mode == apMEM_BUDGET_XENON)
            perVertex = 6;
        else if (object.HasAnyFlag64(m3dFMT_QUANT_POSITIONS))
            perVertex = object.HasAnyFlag64(m3dFMT_QUANT_POSITIONS4) ? 8 : 6;
        bytes = perVertex * n;
    }
    // Tested apart from the positions, so an object that borrows its positions is still charged
    // for its skin streams.
    if (object.flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT)) {
        if (object.GetStream(m3dSTREAM_INDICES))
            bytes += 4 * n;
        if (object.GetStream(m3dSTREAM_WEIGHTS))
            bytes += n * (mode == apMEM_BUDGET_XENON ? 4 : 16);
    }
    return bytes;
}

void apMEM_SCAN::BookTree(apMEM_OBJ_REC& record, m3dOBJECT* root, bool instancePart, objTEMPLATE* tpl)
{
    dsVECTOR<m3dOBJECT*> tree;
    m3dOBJECT::CollectTree(root, tree);
    for (m3dOBJECT* object : tree)
        BookObject(record, *object, instancePart, tpl);
}

void apMEM_SCAN::BookObject(apMEM_OBJ_REC& record, m3dOBJECT& object, bool instancePart, objTEMPLATE* tpl)
{
    if (object.flags & (m3dOBJ_HIDDEN_STATS | m3dOBJ_SKIN_ALT))
        return;
    // True for an object of a template's instance. Its faces, vertices and geometry are not
    // booked, because the template's own tree already has them: a 100-face template with three
    // instances shows 100 faces, not 400.
    const bool ofInstance = instancePart && tpl;
    const m3dOBJ_GEOM* g = object.geom;
    const m3dGEOM_PARTS* parts = object.GetParts();
    // Picks the side of a pair to add to. It returns a reference, so += changes the record itself.
    auto part = [instancePart](apMEM_PAIR& pair) -> int32_t& { return instancePart ? pair.inst : pair.tpl; };

    // The first suitable placed object supplies the record's camera target; a template's own tree
    // is not considered.
    if (instancePart && !record.hasTarget && HasFacesAndVertices(object))
        record.hasTarget = FaceZeroTarget(object, record.target, record.offset);

    part(record.objects) += 1;
    if (!ofInstance) {
        part(record.faces) += object.faceCount;
        part(record.vertices) += object.vertexCount;
    }

    // Bytes apart from geometry, leaving out what is borrowed. An object named "Box" that owns its
    // name, description and two parts gives 96 + 4 + 72 + 176 + 144 = 492.
    int32_t structure = 96;
    if (!(object.borrowFlags & m3dBORROW_NAME))
        structure += int32_t(std::strlen(object.GetName())) + 1;
    if (g) {
        structure += 72;
        if (!(object.borrowFlags & m3dBORROW_DESC))
            structure += 176;
        if (parts && !(object.borrowFlags & m3dBORROW_PARTS))
            structure += 68 * parts->count + 8;
    }
    part(record.structure) += structure;

    if (!g)
        return;
    if (!ofInstance)
        part(record.geometry) += IndexMemory(object) + VertexMemory(object, m_mode);

    // With null parts the loop does not run, so such an object books memory but no textures.
    for (int32_t s = 0; parts && s < parts->count; ++s) {
        if (!parts->items[s])
            continue;
        const vidMTL_LAYERS& layers = parts->items[s]->layers;
        for (int32_t k = 0; k < layers.Count(); ++k)
            for (txmTEXTURE* texture : layers[k].texture) {
                apMEM_TEX_REC* t = texture ? FindRecord(texture) : nullptr;
                if (!t)
                    continue;
                // Records the use per sub-mesh. CountCategories later relies on the part at index
                // s being non-null, which the check above ensures.
                t->uses.Insert({tpl, &object, s}, dsSORTED_KEEP);
                record.textures[t->kind].Insert(t, dsSORTED_KEEP);
                // The object must be placed in the world, as part of an instance or as a static
                // object, to serve as the texture's camera target.
                if (!t->hasTarget && (object.instance || !tpl))
                    t->hasTarget = FaceZeroTarget(object, t->target, t->offset);
            }
    }
}

void apMEM_SCAN::CountCategories(apMEM_TEX_REC& record)
{
    struct SEEN {
        m3dOBJECT* object;
        int32_t category;
    };
    struct SEEN_ORDER {
        using KEY = uintptr_t;
        // Keyed by the object's address alone, so an object is found again whichever sub-mesh the
        // use names.
        static KEY KeyOf(const SEEN& s) { return reinterpret_cast<uintptr_t>(s.object); }
        static int Compare(KEY a, KEY b) { return dsCompare3(a, b); }
    };
    dsSORTED_VECTOR<SEEN, SEEN_ORDER> seen;
    for (const apMEM_TEX_USE& use : record.uses) {
        int32_t category = apMEM_CAT_STATIC;
        // Each template category is followed by its instance variant, so adding 1 selects objects
        // that belong to an instance.
        if (use.tpl)
            category = ((use.tpl->flags & objTPL_IN_SCENE) ? apMEM_CAT_SCENE_TPL : apMEM_CAT_EXT_TPL) +
                       (use.object->instance ? 1 : 0);
        // An object that uses the texture in several sub-meshes is taken once, or its whole
        // geometry memory would be added repeatedly.
        if (seen.Find(reinterpret_cast<uintptr_t>(use.object)) >= 0)
            continue;
        seen.Insert({use.object, category}, dsSORTED_KEEP);
        const m3dGEOM_PART& sub = *use.object->GetParts()->items[use.subMesh];
        record.faces[category] += sub.faceCount;
        record.vertices[category] += sub.vertexCount;
        record.geometryMemory[category] += IndexMemory(*use.object) + VertexMemory(*use.object, m_mode);
        record.categoryMask |= 1 << category;
    }
    for (const SEEN& s : seen)
        record.objects[s.category] += 1;
}
