/*
 * Fills one file-wide table at start-up with type names, aliases and textures, and adds the
 * template data of each level on demand. grsFindMesh drives the on-demand part: it picks a type by
 * name, has grsLoadType fetch the template and collect its meshes, then numbers the type and
 * counts the mesh. The level mesh list holds pointers into the types' own mesh vectors, so those
 * vectors must not change while the list is in use. grsResetLevel drops both together and keeps
 * the names, aliases and textures for the next level.
 */
#include "engine/env/grass/grs_types.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ds/ds_data.h"
#include "engine/level/gs_level.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// Kind flag of an object the type walk passes over.
constexpr uint32_t kSkipInWalk = 0x8;
// Bound of the template walk's depth.
constexpr int32_t kMaxWalkDepth = 256;

dsIMMORTAL<grsTYPE_TABLE> gTypes;

psSECTION LoadRecord(const char* name, const char* context, const char* progress)
{
    psLOADER* loader = psLOADER::Get();
    return loader ? loader->LoadPakRecord(name, context, progress) : psSECTION();
}

// While a level exists its answer is final, even when null; the scene is asked only without a
// level.
objTEMPLATE* FindTemplate(const char* name)
{
    if (gsLEVEL* level = gsGetLevel())
        return level->GetTemplate(name, false);
    objSCENE* scene = objGetScene();
    return scene ? scene->FindTemplate(name) : nullptr;
}

void CollectMeshes(m3dOBJECT* node, grsTYPE& type, int32_t depth)
{
    if (!node || depth > kMaxWalkDepth)
        return;
    // An object with faces but flagged 8 gives no mesh itself, yet the walk still goes on into its
    // children.
    if (m3dOBJECT::HasFaces(node) && !(node->flags & kSkipInWalk)) {
        m3dBOX box;
        node->ComputeLocalBox(&box);
        grsMESH& mesh = type.meshes.PushDefault();
        mesh.object = node;
        // A box of 2 by 1 by 2 has the diagonal 3, so the radius is 1.5.
        mesh.radius = 0.5f * (box.max - box.min).Length();
        return;
    }
    m3dOBJECT* child = node->firstChild;
    for (int32_t n = 0; child && n < 1 << 20; ++n) {
        CollectMeshes(child, type, depth + 1);
        child = child->nextSibling;
        // The sibling list may close into a ring; coming back to the first child ends it, as a
        // null does.
        if (child == node->firstChild)
            break;
    }
}

// The first n characters (at most grsMAX_NAME_PART) of text into out
// (room for grsMAX_NAME_PART + 1), ended.
void CopyPart(const char* text, size_t n, char* out)
{
    const size_t length = std::min<size_t>(n, grsMAX_NAME_PART);
    std::memcpy(out, text, length);
    out[length] = 0;
}

}   // namespace

grsTYPE_TABLE& grsGetTypeTable() { return gTypes.object; }

void grsLoadTypes()
{
    grsTYPE_TABLE& table = gTypes.object;
    const psSECTION record = LoadRecord("grass_types", "grass_types", "");
    for (int32_t i = 0; !record.IsNull() && i < record.Count(); ++i) {
        if (table.count >= grsMAX_TYPES)
            break;
        const psSECTION section = psSECTION::FromData(record.GetValueAt(i));
        // An entry that yields a null section still takes a slot, with an empty name that
        // grsLoadType turns down.
        const char* name = section.IsNull() ? nullptr : section.GetName().GetStr();
        grsTYPE& type = table.types[table.count++];
        type.name = name ? name : "";
        type.aliases.Clear();
        section.ReadStrings("types", type.aliases);
    }
}

void grsLoadTextureList()
{
    grsTYPE_TABLE& table = gTypes.object;
    const psSECTION record = LoadRecord("mtl_grass_incl", "materials", "Loading grass tex exclude database");
    dsVECTOR<dsSTRING> names;
    if (record.IsNull() || !record.GetSectionDef("materials").ReadStrings("textures", names))
        return;
    for (const dsSTRING& name : names)
        if (table.textureCount < grsMAX_TEXTURES)
            table.textures[table.textureCount++] = name;
}

bool grsIsTextureListed(const char* textureName)
{
    const grsTYPE_TABLE& table = gTypes.object;
    for (int32_t i = 0; textureName && i < table.textureCount; ++i)
        if (dsStrCompareNoCase(table.textures[i].CStr(), textureName) == 0)
            return true;
    return false;
}

bool grsLoadType(grsTYPE& type)
{
    if (type.tpl)
        return true;
    objTEMPLATE* tpl = type.name.Length() > 0 ? FindTemplate(type.name.CStr()) : nullptr;
    if (!tpl)
        return false;
    // A set tpl is what marks the type as loaded, even if the walk below finds no mesh.
    type.tpl = tpl;
    type.meshes.Clear();
    CollectMeshes(tpl->root, type, 0);
    // The pointers are taken only once the vector is complete, since a push that grows it could
    // move the records.
    for (grsMESH& mesh : type.meshes)
        gTypes.object.levelMeshes.Push(&mesh);
    return true;
}

grsMESH* grsFindMesh(const char* name)
{
    if (!name)
        return nullptr;
    grsTYPE_TABLE& table = gTypes.object;
    grsTYPE* type = nullptr;
    // The parts of the name are read in place (generation asks for a
    // planting's every type name).
    char object[grsMAX_NAME_PART + 1];
    // The first dot splits the name: "a.b.c" asks for the object "b.c" of the type "a".
    if (const char* dot = std::strchr(name, '.')) {
        char typePart[grsMAX_NAME_PART + 1];
        CopyPart(name, size_t(dot - name), typePart);
        CopyPart(dot + 1, std::strlen(dot + 1), object);
        // Only types with a loaded template can match here, so a dotted name does not load a type
        // by itself.
        for (int32_t i = 0; i < table.count && !type; ++i)
            if (table.types[i].tpl && table.types[i].tpl->name == typePart)
                type = &table.types[i];
    } else {
        CopyPart(name, std::strlen(name), object);
        // With the alias "fern", the name "fern_02" matches on its first 4 characters, and the
        // mesh must then be called "fern_02" in full. An empty alias is passed over because
        // comparing 0 characters would match every name.
        for (int32_t i = 0; i < table.count && !type; ++i)
            for (const dsSTRING& alias : table.types[i].aliases)
                if (alias.Length() > 0 && std::strncmp(object, alias.CStr(), size_t(alias.Length())) == 0) {
                    type = &table.types[i];
                    break;
                }
    }
    if (!type)
        return nullptr;
    if (!type->tpl) {
        if (!grsLoadType(*type))
            return nullptr;
        // Numbered only after a successful load, so a type without a template uses up no index.
        type->levelIndex = table.usedTypes++;
    }
    for (grsMESH& mesh : type->meshes) {
        if (std::strcmp(object, mesh.object->GetName()) == 0) {
            if (!mesh.used) {
                mesh.used = 1;
                ++table.usedMeshes;
            }
            return &mesh;
        }
    }
    return nullptr;
}

// Compares addresses, so only a pointer that came from a loaded type's own vector is found.
int32_t grsMeshIndex(const grsMESH* mesh)
{
    const dsVECTOR<grsMESH*>& list = gTypes.object.levelMeshes;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list[i] == mesh)
            return i;
    return -1;
}

void grsResetLevel()
{
    grsTYPE_TABLE& table = gTypes.object;
    for (grsTYPE& type : table.types) {
        type.tpl = nullptr;
        type.meshes.Clear();
        type.levelIndex = -1;
    }
    table.levelMeshes.Clear();
    table.usedTypes = 0;
    table.usedMeshes = 0;
}

// Assigns in place, so a reference from grsGetTypeTable stays valid and sees the emptied table.
void grsClearTypeTable() { gTypes.object = grsTYPE_TABLE(); }
