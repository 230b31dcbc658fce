/*
 * Turns a scorch request into a decal. CreateScorch has Prepare fill in a copy of the request,
 * then hands that copy to fxAddDecal. Size, texture and rotation come from one local generator in
 * that order, so adding or moving a draw changes the later ones for the same seed. The create, get
 * and delete functions share one plain pointer with no count of users.
 */
#include "engine/fx/scr_registry.h"

#include <cmath>

#include "engine/fx/fx_decals.h"
#include "engine/fx/fx_scorch_manager.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_rand.h"

namespace {

scrSCORCH_MARKS* gRegistry = nullptr;

// The near distance over the window width, as a lens of 1.6782 sees it.
float CameraZoom(const m3dCAMERA& camera)
{
    // Element 2 of the window rectangle is taken as its width; one near zero gives a zoom of 1
    // instead of a division by zero. Near 0.1 and width 0.2 give 0.839, so a limit of 30 reaches
    // about 25.2.
    const float width = camera.GetWindowRect()[2];
    return std::fabs(width) < 1e-6f ? 1.0f : camera.GetNear() / width * 1.6782f;
}

bool IsInReachOfACamera(const scrBASE& type, const m3dV& point)
{
    const int count = gsGetCameraCount();
    // Tested before the limit, so even a type without a limit is refused when there is no camera.
    if (count == 0)
        return false;
    if (type.distanceLimit <= 0.0f)
        return true;
    for (int i = 0; i < count; ++i) {
        const m3dCAMERA* camera = gsGetCamera(i);
        if (!camera)
            continue;
        const float reach = type.distanceLimit * CameraZoom(*camera);
        if ((camera->GetPosition() - point).LengthSq() < reach * reach)
            return true;
    }
    return false;
}

float DrawSize(const scrBASE& type, float sizeFactor, m3dRAND& random)
{
    if (type.sizeEntries.empty())
        return random.NextFloatRange(type.radiusMin, type.radiusMax) * sizeFactor;
    const float r = random.NextFloat();
    float sum = 0.0f;
    // The last entry is preset because the normalised weights add up to slightly less than 1.
    // Weights 3 and 1 become about 0.74998 and 0.24999: r = 0.5 picks the first, and r = 0.99999
    // passes both sums and keeps the last.
    const scrSIZE_ENTRY* chosen = &type.sizeEntries.back();
    for (const scrSIZE_ENTRY& entry : type.sizeEntries) {
        sum += entry.weight;
        if (sum > r) {
            chosen = &entry;
            break;
        }
    }
    return random.NextFloatRange(chosen->min, chosen->max);
}

float DrawRotation(const scrBASE& type, m3dRAND& random)
{
    if (!type.rotationValues.empty())
        return type.rotationValues[size_t(random.NextIndex(int(type.rotationValues.size()) - 1))];
    if (type.rotationDisp == 0.0f)
        return type.rotationValue;
    return random.NextFloatRange(type.rotationValue - type.rotationDisp, type.rotationValue + type.rotationDisp);
}

}   // namespace

scrSCORCH_MARKS::scrSCORCH_MARKS() : BRAND("scorch_marks", true) {}

dsREF_PTR<scrBASE> scrSCORCH_MARKS::FindType(const char* name)
{
    BRAND_ENTRY* entry = name ? GetEntry(FindIndex(name)) : nullptr;
    if (!entry)
        return dsREF_PTR<scrBASE>();
    // The prototype is read only after the tree is parsed. A prototype that is no scrBASE gives
    // null, which Prepare refuses like an unknown name.
    ParseDescTree(entry);
    return dsREF_PTR<scrBASE>(dynamic_cast<scrBASE*>(entry->prototype.Get()));
}

bool scrSCORCH_MARKS::Prepare(const scrREQUEST& request, scrREQUEST& out, dsREF_PTR<scrBASE>& type)
{
    if (!request.hit.IsHit() || !(request.hit.flags & cdtKIND_FACE))
        return false;
    type = FindType(request.typeName.CStr());
    if (!type || type->textureNames.empty())
        return false;

    out = request;
    // Seeded with a whole step of the global generator: a 15-bit seed would
    // bias the first draw of the local one (the size entry) towards low
    // values.
    m3dRAND random;
    random.state = m3dGlobalRand().Step();
    out.size = DrawSize(*type, out.sizeFactor, random);
    // The size is final here, so the factor goes back to 1 and cannot be applied a second time.
    out.sizeFactor = 1.0f;
    if (out.direction.LengthSq() < 1e-12f)
        out.hit.GetNormal(out.direction);
    if (fxDecalSpotCovered(*type, *out.hit.GetPoint(), out.size))
        return false;
    if (!IsInReachOfACamera(*type, *out.hit.GetPoint()))
        return false;
    out.textureIndex = random.NextIndex(int(type->textureNames.size()) - 1);
    if (std::fabs(out.rotation) < 1e-6f)
        out.rotation = DrawRotation(*type, random);
    return true;
}

bool scrSCORCH_MARKS::CreateScorch(const scrREQUEST& request)
{
    scrREQUEST mark;
    dsREF_PTR<scrBASE> type;
    if (!Prepare(request, mark, type))
        return false;
    // A false from fxAddDecal counts as a refusal only while a manager exists.
    return fxAddDecal(mark, *type) || !fxGetDecalManager();
}

scrSCORCH_MARKS* scrGetRegistry() { return gRegistry; }

scrSCORCH_MARKS* scrCreateRegistry()
{
    if (!gRegistry) {
        gRegistry = new scrSCORCH_MARKS();
        RegisterClass<scrBASE>("scr_base", "null", gRegistry);
    }
    return gRegistry;
}

void scrDeleteRegistry()
{
    delete gRegistry;
    gRegistry = nullptr;
}
