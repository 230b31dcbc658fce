// Which templates and which of their objects get exact collision shapes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_system.h"
#include "engine/fio/fnm_name.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_template.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ap_config.h"

namespace {

constexpr float kScaleTolerance = 1e-4f;
constexpr int32_t kMaxDepth = 100000;

bool TextHasBlock(const dsSTRING& text, const char* name) { return dsTestNameAgainstString(text, name, false); }

bool SaysNoCollision(const dsSTRING& text)
{
    return TextHasBlock(text, "cdt_no_collision") || TextHasBlock(text, "cdt_on_none") ||
           TextHasBlock(text, "cdt_off_all");
}

// Whether the template's physics file (its name with the extension "hkx")
// is preloaded (a package or archive block the file cache holds) or lies in
// the physics file folder ("pathHKX" of the configuration's "Physics"
// section) as the directory cache sees it; the folder is registered with
// the cache (nothing else of the disk is read).
bool HasPhysicsFile(const dsSTRING& templateName)
{
    if (templateName.IsEmpty())
        return false;
    // The name without its folder part and its extension.
    const char* name = templateName.CStr();
    for (const char* c = name; *c; ++c)
        if (*c == '\\' || *c == '/')
            name = c + 1;
    char base[fioMAX_PATH];
    int32_t n = 0;
    for (; name[n] && n < fioMAX_PATH - 1; ++n)
        base[n] = name[n];
    base[n] = 0;
    if (char* dot = std::strrchr(base, '.'))
        *dot = 0;
    if (!base[0])
        return false;
    char file[fioMAX_PATH + 4];
    std::snprintf(file, sizeof file, "%s.hkx", base);
    if (fioSYSTEM::Get().HasRecord(file))
        return true;
    const apCONFIG* config = apConfigGetGlobal();
    dsSTRING folder;
    if (!config || !config->GetString("Physics", "pathHKX", folder) || folder.IsEmpty())
        return false;
    fioDirCacheAddRoot(folder.CStr());
    char found[fioMAX_PATH];
    return fioDirCacheFindFile(folder.CStr(), base, "hkx", found) != nullptr;
}

float RowLength(const m3dMATR& m, int row)
{
    return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
}

}   // namespace

bool m3dOBJECT::IsExcludedFromShapes() const
{
    if (faceCount < 1 || (flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT | m3dOBJ_HIDDEN_STATS)) ||
        (hideFlags & m3dHIDE_COLLISION_OFF))
        return true;
    int32_t depth = 0;
    for (const m3dOBJECT* o = this; o && depth < kMaxDepth; o = o->parent, ++depth)
        if (dsTestNameAgainstString(o->properties, "dom", true))
            return true;
    return SaysNoCollision(properties);
}

bool objTEMPLATE::NeedsCollisionShapes() const
{
    if (flags & objTPL_NO_SHAPES)
        return false;
    m_specialMesh = m3dOBJECT::FindIf(
                        root, [](m3dOBJECT* o) { return TextHasBlock(o->properties, "cdt_special_mesh"); }) != nullptr;
    if (!collisionMeshes.IsEmpty())
        return true;
    bool exact = false;
    if (!script.IsNull()) {
        const psSECTION props = script.GetSectionDef("ANIM_PROP");
        exact = !props.IsNull() && props.GetBoolDef("isExactCDT", 0) != 0;
    }
    int32_t size = 0;
    if (blobList) {
        if (blobList->Find("hkxData", size))
            exact = true;
    } else if (!exact && HasPhysicsFile(name)) {
        exact = true;
    }
    return exact && !SaysNoCollision(propertyText);
}

bool objTEMPLATE::AcceptShapeObject(const m3dOBJECT& object, const m3dMATR& matrix) const
{
    if (object.IsExcludedFromShapes())
        return false;
    if (m_specialMesh && !TextHasBlock(object.properties, "cdt_special_mesh"))
        return false;
    const float s[3] = {RowLength(matrix, 0), RowLength(matrix, 1), RowLength(matrix, 2)};
    for (int a = 0; a < 3; ++a) {
        // Written to fail for a NaN length too.
        if (!(s[a] >= kScaleTolerance) || !(std::fabs(s[a] - 1.0f) <= kScaleTolerance))
            return false;
        if (!(std::fabs(s[a] - s[(a + 1) % 3]) <= kScaleTolerance))
            return false;
    }
    return true;
}

bool objTemplateShapesTest(const objTEMPLATE& tpl, const m3dOBJECT* object, const m3dMATR* matrix)
{
    if (!tpl.NeedsCollisionShapes())
        return false;
    return !object || (matrix && tpl.AcceptShapeObject(*object, *matrix));
}
