/*
 * Answers which game material a surface has by turning names, textures and collision hits into one
 * small id that indexes the material records. Names and textures sit in two sorted tables searched
 * by bisection; a hit is resolved through its entity, then its object's property text, then the
 * texture of the hit face, and the id found leads to the ricochet or end effect. Engine modules
 * reach this through free functions and lambdas that read one global pointer, which starting sets
 * and release clears. Starting must load the records and install the lookups after the actor
 * manager has accepted the object, and release takes the lookups out before the object goes.
 */
#include "engine/world/ws_material_db.h"

#include <zlib.h>

#include <cctype>
#include <cstring>
#include <functional>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/pjl_base.h"
#include "engine/col/cdt_box_set.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/env/mat_database.h"
#include "engine/env/mat_domain.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/online/gs_player_list.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

constexpr int32_t kUpdatePriority = 20;

// Null except between a successful start and the release or destruction. The lookups below test it
// at each call, so one called without a database gives a neutral answer.
wsMATERIAL_DB* gDatabase = nullptr;

// The default set's key, computed once.
uint32_t DefaultSetHash()
{
    static const uint32_t hash = wsMATERIAL_DB::HashName("default");
    return hash;
}

// "mtl" followed by the text in upper case.
dsSTRING MaterialName(const dsSTRING& text)
{
    dsSTRING name("mtl");
    for (int32_t i = 0; i < text.Length(); ++i) {
        // The cast matters because toupper is undefined for negative char values. The prefix stays
        // in lower case: "glass" gives "mtlGLASS", and since hashes are case-sensitive, the names
        // in the material file must be spelled that way to match.
        const char c[2] = {char(std::toupper(static_cast<unsigned char>(text[i]))), 0};
        name += c;
    }
    return name;
}

// The lookups the engine asks.
int32_t SurfaceAtHit(const cdtRESULT& hit) { return gDatabase ? gDatabase->GetHitMaterial(entHIT_INFO(hit)) : -1; }
float RicochetAtHit(const cdtRESULT& hit) { return gDatabase ? gDatabase->GetHitRicochet(hit) : 0.0f; }
int32_t MaterialOfName(const char* name)
{
    return gDatabase ? gDatabase->FindMaterial(wsMATERIAL_DB::HashName(name)) : -1;
}
// An entity or surface without a material has id -1, which GetMaterialName turns into an empty
// string.
dsSTRING HitMaterialName(const entHIT_INFO& hit)
{
    return gDatabase ? gDatabase->GetMaterialName(gDatabase->GetHitMaterial(hit)) : dsSTRING();
}
void RegisterLoadedTexture(const psSECTION& section, const txmTEXTURE* texture)
{
    if (gDatabase)
        gDatabase->RegisterTexture(section, texture);
}

// Barycentric weights (u of corner 1, v of corner 2) of a point in a
// triangle; 0, 0 for a degenerate one.
void Barycentric(const m3dV corner[3], const m3dV& p, float& u, float& v)
{
    // Solves p - corner 0 = u * e1 + v * e2 by least squares, so a point slightly off the plane
    // counts as its projection. With corners (0,0,0), (2,0,0), (0,4,0) and p = (1,1,0): a = 4, b =
    // 0, c = 16, the denominator is 64, u = 16 * 2 / 64 = 0.5 and v = 4 * 4 / 64 = 0.25. The
    // weights are not clamped, so a point outside the triangle gives values outside 0-1.
    const m3dV e1 = corner[1] - corner[0];
    const m3dV e2 = corner[2] - corner[0];
    const m3dV d = p - corner[0];
    const float a = m3dV::Dot(e1, e1), b = m3dV::Dot(e1, e2), c = m3dV::Dot(e2, e2);
    // This is the squared length of the cross product of the two edges, near zero when they are
    // parallel or one has no length; dividing by it then would give infinities or NaN.
    const float denominator = a * c - b * b;
    u = v = 0.0f;
    if (denominator > 1e-12f || denominator < -1e-12f) {
        u = (c * m3dV::Dot(d, e1) - b * m3dV::Dot(d, e2)) / denominator;
        v = (a * m3dV::Dot(d, e2) - b * m3dV::Dot(d, e1)) / denominator;
    }
}

// The vertex mask of a vertex-masked layer at the hit (0-255): its first
// 4-byte set, the lane of its colour component (lane 0 the top byte),
// between the face's corners.
float MaskAt(const m3dOBJECT& object, int32_t face, const vidMTL_LAYER& layer, const m3dV& point)
{
    // When neither set is present the index stays negative and the loop below returns 0, a mask
    // that can never win in HitTexture.
    const int32_t set = layer.setB0 != -1 ? layer.setB0 : layer.setB1;
    // Component 0 gives shift 24 and component 3 gives shift 0. For the value 0x80FF0040,
    // component 1 shifts by 16 and reads 0xFF, which is 255.
    const int shift = 24 - 8 * int(layer.GetColorComp());
    m3dV corner[3];
    float lane[3];
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t vertex = object.GetFaceVertexIndex(face, k);
        if (set < 0 || vertex < 0 || !object.GetFaceCornerWorld(face, k, corner[k]))
            return 0.0f;
        lane[k] = float((object.GetIntSetValue(set, vertex) >> shift) & 0xFF);
    }
    float u = 0.0f, v = 0.0f;
    Barycentric(corner, point, u, v);
    // Corner 0 has the remaining weight 1 - u - v. Lanes 0, 200, 100 with u = 0.5 and v = 0.25
    // give 0 + 100 + 25 = 125. A degenerate face has both weights 0 and so takes corner 0's lane.
    return lane[0] + (lane[1] - lane[0]) * u + (lane[2] - lane[0]) * v;
}

}   // namespace

// --- the records ------------------------------------------------------------------------------

wsMATERIAL_DB::wsMATERIAL_DB() : iaOBJECT(kUpdatePriority) { AddBuiltIns(); }

uint32_t wsMATERIAL_DB::HashName(const char* name)
{
    if (!name)
        return 0;
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name))));
}

// Runs in the constructor on an empty table, which is what gives the built-ins their fixed ids;
// adding any other name earlier would shift them. At a level's end it runs again, finds the names
// present and restores just the texture entry.
void wsMATERIAL_DB::AddBuiltIns()
{
    for (const char* name : wsMTL_BUILT_IN_NAMES)
        GetOrAddMaterial(name);
    SetTexture(nullptr, DefaultSetHash(), 0, wsMTL_DEFAULT, false);
}

wsMATERIAL_DB::~wsMATERIAL_DB()
{
    // The actor manager's RemoveAll deletes it without the release.
    if (gDatabase == this)
        gDatabase = nullptr;
}

// Entries before low sort below the key and entries from high on do not, until both meet. With
// hashes 10, 20, 30 under one sub-key, looking for 25 moves low to 2, then high to 2, and returns
// 2: the place where 25 would be inserted. The result may equal the count, so callers test it
// before reading.
int32_t wsMATERIAL_DB::NameLowerBound(uint32_t nameHash, uint32_t subKey) const
{
    int32_t low = 0, high = m_names.Count();
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        const NAME_ENTRY& e = m_names[mid];
        if (e.subKey < subKey || (e.subKey == subKey && e.hash < nameHash))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int32_t wsMATERIAL_DB::GetOrAddMaterial(const char* name)
{
    const uint32_t hash = HashName(name);
    const int32_t at = NameLowerBound(hash, 0);
    if (at < m_names.Count() && m_names[at].subKey == 0 && m_names[at].hash == hash)
        return m_names[at].id;
    // The id is the index the new record is about to take. Records are never removed or reordered,
    // so an id stays valid for the database's life, while the name entry goes in at the place
    // found to keep the table sorted.
    const int32_t id = m_materials.Count();
    m_materials.PushDefault();
    m_names.Insert(at, NAME_ENTRY{hash, 0, id});
    return id;
}

int32_t wsMATERIAL_DB::FindMaterial(uint32_t nameHash, uint32_t subKey) const
{
    const int32_t at = NameLowerBound(nameHash, subKey);
    if (at < m_names.Count() && m_names[at].subKey == subKey && m_names[at].hash == nameHash)
        return m_names[at].id;
    return wsMTL_NONE;
}

bool wsMATERIAL_DB::Load(const char* fileName)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader || !fileName)
        return false;
    const psSECTION file = loader->LoadFile(fileName, nullptr, "Loading material database");
    // A file that fails to load and a file without the record both end as a null section, so one
    // test covers them.
    const psSECTION record = file.IsNull() ? psSECTION() : file.GetSectionDef(wsMTL_RECORD);
    if (record.IsNull())
        return false;
    LoadRecord(record);
    return true;
}

void wsMATERIAL_DB::LoadRecord(const psSECTION& record)
{
    // The tables hold hashes alone, so the record is kept as the source of the readable names.
    m_records.Push(record);
    for (int32_t i = 0; i < record.Count(); ++i) {
        psSECTION section;
        // Values that are not sections, or are null ones, are skipped and create no material.
        if (!psDataToSection(record.GetValueAt(i), section) || section.IsNull())
            continue;
        const int32_t id = GetOrAddMaterial(record.GetKeyName(i).GetStr());
        // Taken after the lookup above, since adding a material may move the array. Built-ins and
        // materials first met in a texture description still have loaded at 0, so the file can
        // fill them here.
        wsGAME_MATERIAL& m = m_materials[id];
        // The first section of a name fills it; a later one is ignored.
        if (m.loaded)
            continue;
        m.ricochet = section.GetFloatDef("ricochet", m.ricochet);
        m.isThrowingDust = section.GetBoolDef("isThrowingDust", m.isThrowingDust ? 1 : 0) != 0;
        m.endEffect = section.GetStrIdDef("endEffect", m.endEffect);
        m.loaded = 1;
    }
    m_materials.ShrinkToFit();
}

dsSTRING wsMATERIAL_DB::GetMaterialName(int32_t id) const
{
    if (id >= 0 && id < wsMTL_BUILT_IN_COUNT)
        return dsSTRING(wsMTL_BUILT_IN_NAMES[id]);
    if (id < 0 || id >= m_materials.Count())
        return dsSTRING();
    for (const psSECTION& record : m_records)
        for (int32_t i = 0; i < record.Count(); ++i) {
            const char* name = record.GetKeyName(i).GetStr();
            // Each key is hashed and compared by id, so this is a linear search over the loaded
            // records. Names that share a hash share an id, and the first key in load order is
            // returned.
            if (FindMaterial(HashName(name)) == id)
                return dsSTRING(name);
        }
    return dsSTRING();
}

const wsGAME_MATERIAL& wsMATERIAL_DB::GetRecord(int32_t id) const
{
    // Material 0 exists from the constructor on, so the fallback index is always valid. Adding a
    // material may move the records, so the reference should not be held across one.
    return id >= 0 && id < m_materials.Count() ? m_materials[id] : m_materials[wsMTL_DEFAULT];
}

// --- textures ---------------------------------------------------------------------------------

int32_t wsMATERIAL_DB::TextureLowerBound(const txmTEXTURE* texture, uint32_t setHash, uint32_t subKey) const
{
    // Comparing unrelated pointers with a plain less-than has no guaranteed order; std::less gives
    // a total one, which the bisection needs.
    const std::less<const txmTEXTURE*> less;
    int32_t low = 0, high = m_textures.Count();
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        const TEXTURE_ENTRY& e = m_textures[mid];
        // The first field that differs decides: texture, then sub-key, then set hash. FindTexture
        // and SetTexture rely on this same order.
        const bool before = e.texture != texture ? less(e.texture, texture)
                            : e.subKey != subKey ? e.subKey < subKey
                                                 : e.setHash < setHash;
        if (before)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int32_t wsMATERIAL_DB::FindTexture(const txmTEXTURE* texture, uint32_t setHash, uint32_t subKey) const
{
    const int32_t at = TextureLowerBound(texture, setHash, subKey);
    if (at < m_textures.Count()) {
        const TEXTURE_ENTRY& e = m_textures[at];
        if (e.texture == texture && e.subKey == subKey && e.setHash == setHash)
            return at;
    }
    return -1;
}

void wsMATERIAL_DB::SetTexture(const txmTEXTURE* texture, uint32_t setHash, uint32_t subKey, int32_t id, bool replace)
{
    const int32_t at = FindTexture(texture, setHash, subKey);
    if (at >= 0) {
        // Texture descriptions pass true, so the latest assignment wins. The built-in entry passes
        // false, so an assignment already there survives.
        if (replace)
            m_textures[at].id = id;
        return;
    }
    m_textures.Insert(TextureLowerBound(texture, setHash, subKey), TEXTURE_ENTRY{texture, setHash, subKey, id});
}

int32_t wsMATERIAL_DB::GetTextureMaterial(const txmTEXTURE* texture) const
{
    return GetTextureMaterial(texture, DefaultSetHash(), 0);
}

int32_t wsMATERIAL_DB::GetTextureMaterial(const txmTEXTURE* texture, uint32_t setHash, uint32_t subKey) const
{
    // A texture with no entry in the requested set goes straight to material 0; its entry in the
    // default set is not tried.
    const int32_t at = FindTexture(texture, setHash == 0 ? DefaultSetHash() : setHash, subKey);
    return at >= 0 ? m_textures[at].id : wsMTL_DEFAULT;
}

void wsMATERIAL_DB::RegisterTexture(const psSECTION& section, const txmTEXTURE* texture)
{
    const dsSTRING value = section.GetStringDef("game_material", dsSTRING());
    if (value.IsEmpty())
        return;
    const dsSTRID name = section.GetName();
    const uint32_t setHash = HashName(name.IsEmpty() ? "default" : name.GetStr());
    // A name seen here for the first time gets a new record with default values: "wood" makes
    // "mtlWOOD" with ricochet 0 and the end effect "default".
    const int32_t id = GetOrAddMaterial(MaterialName(value).CStr());
    SetTexture(texture, setHash, 0, id, true);
}

// --- hits -------------------------------------------------------------------------------------

void wsMATERIAL_DB::CollectHitMaterials(const cdtRESULT& hit, dsVECTOR<int32_t>& list)
{
    matDATABASE::GetMaterialsAtHit(hit, list);
}

// Needs a hit with an object and a face index within its range; GetHitMaterial checks both before
// calling.
const txmTEXTURE* wsMATERIAL_DB::HitTexture(const entHIT_INFO& hit)
{
    const m3dOBJECT* object = hit.GetObject();
    const int32_t face = hit.GetFaceIndex();
    const m3dGEOM_PARTS* parts = object->GetParts();
    const int32_t part = object->PartOfFace(face);
    if (!parts || part < 0 || part >= parts->count || !parts->items[part])
        return nullptr;
    const vidMTL_LAYERS& layers = parts->items[part]->layers;
    const txmTEXTURE* base = nullptr;
    // The search goes on past base layers that have no texture and stops at the first one that
    // has.
    for (int32_t i = 0; i < layers.Count() && !base; ++i)
        if (layers[i].kind == vidMTL_BASE)
            base = layers[i].texture[0];
    if (!base)
        return nullptr;
    // A blended surface shows the texture of its vertex-masked layer that
    // covers the hit point clearly more than the others.
    const vidMTL_LAYER* winner = nullptr;
    float best = 0.0f;
    int32_t sampled = 0;
    for (int32_t i = 0; i < layers.Count(); ++i) {
        if (!layers[i].IsVertexMasked())
            continue;
        const float value = MaskAt(*object, face, layers[i], *hit.GetPoint());
        ++sampled;
        // The comparison is strict, so of two equally strong layers the earlier one is kept.
        if (!winner || value > best) {
            winner = &layers[i];
            best = value;
        }
    }
    // The limit is an equal share of 255 among the masked layers and the base, in integer
    // division: 127 for one masked layer, 85 for two, 63 for three. Two layers at 80 and 70 leave
    // the base showing, while 90 and 70 give the first layer. A layer whose mask could not be read
    // still counts as sampled.
    if (winner && winner->texture[0] && best > float(255 / (sampled + 1)))
        return winner->texture[0];
    return base;
}

int32_t wsMATERIAL_DB::GetHitMaterial(const entHIT_INFO& hit) const
{
    if (!hit.IsValid())
        return wsMTL_NONE;
    // Entity answers come before the face test, so they work for hits that carry no face, such as
    // those on collision boxes. The order matters too: a local player with a box set is flesh, not
    // AI flesh.
    if (const entENTITY* entity = hit.GetEntity()) {
        if (entity->GetFlags() & entFLAG_WATER)
            return wsMTL_WATER;
        if (sysIsLocalPlayer(entity))
            return wsMTL_FLESH;
        if (entity->GetInstance() && cdtBOX_SET::Get(entity->GetInstance()))
            return wsMTL_AI_FLESH;
    }
    const m3dOBJECT* object = hit.GetObject();
    if (!object || !hit.IsFaceHit() || hit.GetFaceIndex() < 0 || hit.GetFaceIndex() >= object->faceCount)
        return wsMTL_NONE;
    // A "game_material" block settles the answer even when its type names no known material: the
    // result is then -1 and the texture is not consulted. FindMaterial is used so that a query
    // never adds a record.
    objPROP_TEXT text(object->properties);
    if (text.SelectBlock("game_material", false)) {
        dsSTRING type;
        text.GetString("type", type);
        return FindMaterial(HashName(MaterialName(type).CStr()));
    }
    const txmTEXTURE* texture = HitTexture(hit);
    if (!texture)
        return wsMTL_NONE;
    // Objects carry no material sets of their own: the default set.
    return GetTextureMaterial(texture);
}

dsSTRID wsMATERIAL_DB::GetEndEffect(uint32_t nameHash, uint32_t subKey) const
{
    return GetRecord(FindMaterial(nameHash, subKey)).endEffect;
}

dsSTRID wsMATERIAL_DB::GetTextureEndEffect(const txmTEXTURE* texture) const
{
    return GetRecord(GetTextureMaterial(texture)).endEffect;
}

dsSTRID wsMATERIAL_DB::GetTextureEndEffect(const txmTEXTURE* texture, uint32_t setHash, uint32_t subKey) const
{
    return GetRecord(GetTextureMaterial(texture, setHash, subKey)).endEffect;
}

dsSTRID wsMATERIAL_DB::GetHitEndEffect(const cdtRESULT& hit) const
{
    // A hit with no material gives -1, which GetRecord maps to material 0, so the answer is
    // whatever the file set for "mtlDEFAULT".
    return GetRecord(GetHitMaterial(entHIT_INFO(hit))).endEffect;
}

float wsMATERIAL_DB::GetHitRicochet(const cdtRESULT& hit) const
{
    return GetRecord(GetHitMaterial(entHIT_INFO(hit))).ricochet;
}

// --- level end ----------------------------------------------------------------------------------

int wsMATERIAL_DB::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == iaMSG_LEVEL_ENDED) {
        // The same-level state is read while the message is handled and passed on as a plain flag,
        // so OnLevelEnded itself does not depend on the application.
        OnLevelEnded(apTestState2(APP_SAME_LEVEL));
        return iaREPLY_CONTINUE;
    }
    return iaOBJECT::DefaultMessage(id, data, sender);
}

void wsMATERIAL_DB::OnLevelEnded(bool sameLevel)
{
    if (sameLevel)
        return;
    // The keys are bare addresses: an entry kept past its texture's life could match a different
    // texture made later at the same address. Names and records stay, so ids held elsewhere remain
    // valid.
    m_textures = dsVECTOR<TEXTURE_ENTRY>();
    AddBuiltIns();
    // The textures that outlive the level are not made (nor described)
    // again: their assignments come back from their descriptions now.
    txmDescribeTextures(
        [this](const psSECTION& section, const txmTEXTURE* texture) { RegisterTexture(section, texture); });
}

// --- the running database -------------------------------------------------------------------------

wsMATERIAL_DB* wsGetMaterialDb() { return gDatabase; }

bool wsStartMaterialDb()
{
    if (gDatabase)
        return true;
    auto* database = new wsMATERIAL_DB();
    iaMANAGER& manager = iaMANAGER::Get();
    matStartDomains();
    manager.AddListener(iaMSG_LEVEL_ENDED, database);
    // A refusal undoes the steps above in turn. The global pointer is still null at this point, so
    // no lookup can reach the deleted object.
    if (!manager.StartObject(database, 0)) {
        manager.RemoveListener(database, 0);
        delete database;
        matReleaseDomains();
        return false;
    }
    gDatabase = database;
    // The result is not checked: without the file the database still runs with the built-ins at
    // their default values.
    database->Load(wsMTL_FILE);
    matSetSurfaceLookup(&SurfaceAtHit);
    matSetNameLookup(&MaterialOfName);
    // These lambdas capture nothing and read the global pointer when called, so they hold no
    // pointer to a particular database.
    matLOOKUPS lookups;
    lookups.materialOfHash = [](uint32_t hash) { return gDatabase ? gDatabase->FindMaterial(hash) : -1; };
    lookups.materialOfTexture = [](const txmTEXTURE* texture) {
        // Without a database this answers 0, not -1, matching GetTextureMaterial, which gives
        // material 0 for an unknown texture.
        return gDatabase ? gDatabase->GetTextureMaterial(texture) : 0;
    };
    lookups.endEffectOfHit = [](const cdtRESULT& hit) {
        return gDatabase ? gDatabase->GetHitEndEffect(hit) : wsGAME_MATERIAL().endEffect;
    };
    lookups.endEffectOfTexture = [](const txmTEXTURE* texture, uint32_t high, uint32_t low) {
        if (!gDatabase)
            return wsGAME_MATERIAL().endEffect;
        // With a texture the two numbers are ignored; without one, high is the name hash and low
        // the sub-key.
        return texture ? gDatabase->GetTextureEndEffect(texture) : gDatabase->GetEndEffect(high, low);
    };
    lookups.endEffectOfMaterial = [](int32_t material) {
        return gDatabase ? gDatabase->GetRecord(material).endEffect : wsGAME_MATERIAL().endEffect;
    };
    matSetMaterialLookups(lookups);
    pjlSetRicochetLookup(&RicochetAtHit);
    dmgSetHitMaterialNamer(&HitMaterialName);
    txmSetMaterialRegistrar(&RegisterLoadedTexture);
    return true;
}

void wsReleaseMaterialDb()
{
    // The lookups are taken out first, so the engine stops asking before the domains and the
    // database go.
    txmSetMaterialRegistrar(nullptr);
    dmgSetHitMaterialNamer(nullptr);
    pjlSetRicochetLookup(nullptr);
    matSetMaterialLookups(matLOOKUPS());
    matSetNameLookup(nullptr);
    matSetSurfaceLookup(nullptr);
    matReleaseDomains();
    wsMATERIAL_DB* database = gDatabase;
    // Cleared before the removal, so code that runs while the object is being removed already sees
    // no database.
    gDatabase = nullptr;
    if (database)
        iaMANAGER::Get().RemoveObject(database, nullptr);
}
