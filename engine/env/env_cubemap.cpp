/*
 * Cube textures for the probes of cubemap domains are captured here, written to a cache folder and
 * read back in later runs. Level start turns each domain's child nodes into probes and prepares
 * six shared face records. A look-up through cubeProbeTexture either finds a texture or arms those
 * records; cubeDrawFaces then fills them with pictures, and cubeFinishCapture saves them, builds
 * the texture and frees the records for the next probe. As there is one set of faces,
 * gCubeCapturing allows one capture at a time across all domains.
 */
#include "engine/env/env_cubemap.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_ref.h"
#include "engine/env/vis_system.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_file.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_sysinfo.h"
#include "engine/picture/pct_file_pic_bmp.h"
#include "engine/picture/pct_picture.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"

namespace {

constexpr int32_t kCubeFaceCount = 6;
constexpr int32_t kCubeDefaultSize = 256;
// The largest face side a probe may ask for.
constexpr int32_t kCubeMaxSize = 4096;
// A probe's texture: a cube whose pixels come from the capture, kept.
constexpr uint32_t kCubeTextureFlags = txmFLAG_CUBE | txmFLAG_KEPT | txmFLAG_GENERATED;

// Rows follow the order of kCubeSuffixes, and a face's index selects its row, its file suffix and
// its slice in the cube texture, so the two tables must change together. cubeDrawFaces puts the
// probe's position and size into a copy of the row.
const cubeFACE_VIEW kCubeFaceTable[kCubeFaceCount] = {
    {0, {0, 0, 0}, {1, 0, 0}, 0.0f, 90.0f, 1.0f, 0},    {1, {0, 0, 0}, {0, 1, 0}, -90.0f, 90.0f, 1.0f, 0},
    {2, {0, 0, 0}, {0, 0, 1}, 0.0f, 90.0f, 1.0f, 0},    {3, {0, 0, 0}, {-1, 0, 0}, 0.0f, 90.0f, 1.0f, 0},
    {4, {0, 0, 0}, {0, -1, 0}, -90.0f, 90.0f, 1.0f, 0}, {5, {0, 0, 0}, {0, 0, -1}, 0.0f, 90.0f, 1.0f, 0},
};
const char* const kCubeSuffixes[kCubeFaceCount] = {"_posx", "_posy", "_posz", "_negx", "_negy", "_negz"};

dsWEAK_REF<iaIACTOR> gCubeSystem;
// Holds six records from level start to level end. The list owns the raw picture pointers in them,
// so a picture must be deleted before its record or pointer is dropped.
std::vector<cubeFACE> gCubeFaces;
// Set when cubeProbeTexture arms the faces, cleared when the capture finishes or the level starts
// or ends.
bool gCubeCapturing = false;
cubeFACE_RENDERER gCubeRenderer = nullptr;
cubeCAPTURE_REPORT gCubeReport = nullptr;
bool gCubeReadEarlier = true;
std::string gCubeFolder;

void CubeReleaseFaces()
{
    for (cubeFACE& face : gCubeFaces)
        pctPICTURE::Delete(face.picture);
    gCubeFaces.clear();
}

// The node's world position: its world matrix's, or without one its local
// position through its parent's world matrix.
m3dV CubeNodePosition(const m3dOBJECT& node, const m3dOBJECT& parent)
{
    if (node.worldMatrix)
        return m3dV{node.worldMatrix->m[3][0], node.worldMatrix->m[3][1], node.worldMatrix->m[3][2]};
    // Row-vector convention, with the translation in row 3. A local position (1, 0, 0) under a
    // parent whose row 0 is (0, 1, 0) and whose translation is (10, 0, 0) comes out as (10, 1, 0).
    const m3dMATR& local = node.GetLocal();
    const m3dMATR& world = parent.GetWorld();
    float out[3];
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = local.m[3][0] * world.m[0][axis] + local.m[3][1] * world.m[1][axis] +
                    local.m[3][2] * world.m[2][axis] + world.m[3][axis];
    return m3dV{out[0], out[1], out[2]};
}

// The squared distance orders probes just as the true one would, so the root is left out.
float CubeDistanceSq(const m3dV& a, const m3dV& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// Moves the visibility system's camera and recomputes at once. A capture calls this with the
// probe's position when it is armed and with the view camera's when it ends.
void CubeSetVisibilityCamera(const m3dV& position)
{
    if (visSYSTEM* vis = visFindSystem()) {
        vis->SetCameras(true, &position, nullptr);
        vis->UpdateVisibility(objGetScene());
    }
}

bool CubeContains(const cubeDOMAIN& domain, const m3dV& point)
{
    if (domain.GetVolume().ContainsPoint(point, nullptr))
        return true;
    for (const cdtDOMAIN_VOLUME* extra : domain.GetExtraVolumes())
        if (extra && extra->ContainsPoint(point, nullptr))
            return true;
    return false;
}

// Writes the six faces of the probe; false (nothing written) when a face
// has no picture.
bool CubeSaveFaces(const cubePROBE& probe)
{
    for (const cubeFACE& face : gCubeFaces)
        if (!face.picture)
            return false;
    const std::string folder = cubeGetFolder();
    if (folder.empty()) {
        osErrorOutput("cubemap: %s: no cache folder to write the capture to\n", probe.name.CStr());
        return false;
    }
    std::error_code error;
    // The result is not looked at because a folder that could not be made shows up below as a
    // failed save; the error_code form keeps the call from throwing.
    std::filesystem::create_directories(folder, error);
    bool written = true;
    for (const cubeFACE& face : gCubeFaces) {
        const std::string path = folder + probe.name.CStr() + kCubeSuffixes[face.index] + ".pic";
        if (!pctSavePic(path.c_str(), face.picture)) {
            osErrorOutput("cubemap: %s: cannot be written\n", path.c_str());
            // The remaining faces are still tried after a failure. Files already written stay, and
            // a later run turns such a partial set down.
            written = false;
        }
    }
    return written;
}

// The probe's cube texture of six face pictures of one square size and
// format, the faces in table order: registered in the texture manager
// under the probe's name and uploaded at its next bind (the renderer's
// thread may be drawing now). Null without a manager or when the faces do
// not make one cube.
txmTEXTURE* CubeTextureOfFaces(const cubePROBE& probe, const pctPICTURE* const* faces)
{
    txmMANAGER* textures = txmGetManager();
    const pctPICTURE* first = faces[0];
    if (!textures || !first)
        return nullptr;
    const int32_t side = pctPICTURE::LevelWidth(first, 0);
    for (int32_t i = 0; i < kCubeFaceCount; ++i) {
        // The copy below takes the same byte count from each face, which holds only if all six
        // share the first one's format and square size.
        const pctPICTURE* face = faces[i];
        if (!face || face->format != first->format || pctPICTURE::LevelWidth(face, 0) != side ||
            pctPICTURE::LevelHeight(face, 0) != side || pctPICTURE::IsPaletteFormat(face))
            return nullptr;
    }
    pctPICTURE* cube = pctPICTURE::CreateWithFormat(int32_t(first->format), side, side, 1, kCubeFaceCount);
    if (!cube)
        return nullptr;
    const int64_t bytes = pctPICTURE::LevelSize(cube, 0);
    for (int32_t i = 0; i < kCubeFaceCount; ++i)
        std::memcpy(pctPICTURE::LevelData(cube, 0, i), pctPICTURE::LevelData(faces[i], 0), size_t(bytes));
    txmTEXTURE* texture = textures->GetTexture(probe.name.CStr(), kCubeTextureFlags, true);
    const bool uploaded = texture && texture->Upload(cube, true);
    pctPICTURE::Delete(cube);
    return uploaded ? texture : nullptr;
}

// The capture an earlier run wrote for the probe: its six pictures in the
// cube folder made into the probe's texture. Null when there is none; a
// capture with a face missing, unreadable or of another size says so and
// gives none, so that it is taken again.
txmTEXTURE* CubeReadEarlierCapture(const cubePROBE& probe)
{
    const std::string folder = cubeGetFolder();
    if (!gCubeReadEarlier || folder.empty() || !txmGetManager())
        return nullptr;
    pctPICTURE* faces[kCubeFaceCount] = {};
    int32_t present = 0;
    for (int32_t i = 0; i < kCubeFaceCount; ++i) {
        const std::string path = folder + probe.name.CStr() + kCubeSuffixes[i] + ".pic";
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            continue;
        // Counted by existence, before loading, so a file that is there but cannot be read leads
        // to the message below, while a probe with no files at all returns null silently.
        ++present;
        faces[i] = pctLoadPic(path.c_str());
    }
    txmTEXTURE* texture = present > 0 ? CubeTextureOfFaces(probe, faces) : nullptr;
    for (pctPICTURE* face : faces)
        pctPICTURE::Delete(face);
    if (present > 0 && !texture)
        osErrorOutput("cubemap: %s: the earlier capture is incomplete or unreadable; it is taken again\n",
                      probe.name.CStr());
    else if (texture && osDebugOutputOn())
        osDebugPrint(dsStrFormat("cubemap: %s read from the cache\n", probe.name.CStr()).CStr());
    return texture;
}

}   // namespace

void cubeSetFaceRenderer(cubeFACE_RENDERER renderer) { gCubeRenderer = renderer; }

cubeFACE_RENDERER cubeGetFaceRenderer() { return gCubeRenderer; }

void cubeSetCaptureReport(cubeCAPTURE_REPORT report) { gCubeReport = report; }

void cubeSetReadEarlierCaptures(bool read) { gCubeReadEarlier = read; }

// An index outside 0..5 gives face 0.
const cubeFACE_VIEW& cubeFaceTemplate(int32_t face) { return kCubeFaceTable[face < 0 || face > 5 ? 0 : face]; }

const char* cubeFaceSuffix(int32_t face) { return kCubeSuffixes[face < 0 || face > 5 ? 0 : face]; }

void cubeSetFolder(const char* folder)
{
    gCubeFolder = folder ? folder : "";
    // File paths are joined by plain concatenation, so the slash must be there: folder "out" and
    // probe "cb_hall_p1" give "out/cb_hall_p1_posx.pic".
    if (!gCubeFolder.empty() && gCubeFolder.back() != '/')
        gCubeFolder += '/';
}

// A folder set by cubeSetFolder wins over the user's cache folder. An empty result means there is
// neither, and callers then skip reading or writing captures.
std::string cubeGetFolder()
{
    if (!gCubeFolder.empty())
        return gCubeFolder;
    // Captures can be made again at any time: they are a cache of the user's.
    char cache[osMAX_PATH];
    if (!osGetCacheFolder(cache, sizeof cache))
        return std::string();
    return std::string(cache) + "prebuild/textures/cube/";
}

// --- domains ---------------------------------------------------------------------------------

void cubeDOMAIN::BuildProbes()
{
    ReleaseProbes();
    const m3dOBJECT* node = GetVolume().sourceObject;
    if (!node)
        return;
    const dsSTRING domainName = GetName();
    // The counter bounds the walk, so it ends after 65536 children even if the sibling chain never
    // does.
    int32_t guard = 0;
    for (m3dOBJECT* child = node->firstChild; child && guard < 65536; child = node->NextChild(child), ++guard) {
        auto probe = std::make_unique<cubePROBE>();
        probe->position = CubeNodePosition(*child, *node);
        int size = child->params.IsNull() ? kCubeDefaultSize : child->params.GetIntDef("textureSize", kCubeDefaultSize);
        // Size 0 is accepted: cubeDrawFaces asks the renderer for no picture at that size, so the
        // probe stays without a captured texture.
        if (size < 0 || size > kCubeMaxSize) {
            osErrorOutput("cubemap: probe %s of %s: textureSize %d is not 0..%d; %d is used\n", child->GetName(),
                          domainName.CStr(), size, kCubeMaxSize, kCubeDefaultSize);
            size = kCubeDefaultSize;
        }
        probe->size = size;
        // This name is the texture's key in the manager, the stem of the six files and the name
        // given to the capture report. Probe "p1" of domain "hall" becomes "cb_hall_p1".
        probe->name = dsStrFormat("cb_%s_%s", domainName.CStr(), child->GetName());
        if (osDebugOutputOn())
            osDebugPrint(dsStrFormat("cubemap: probe %s at %.2f %.2f %.2f, %d a side\n", probe->name.CStr(),
                                     probe->position.x, probe->position.y, probe->position.z, probe->size)
                             .CStr());
        m_probes.push_back(std::move(probe));
    }
}

void cubeDOMAIN::ReleaseProbes()
{
    // m_pending points at a probe owned by m_probes, so it is reset before the probes are
    // destroyed.
    m_pending = nullptr;
    m_probes.clear();
}

int32_t cubeDOMAIN::GetLargestSize() const
{
    int32_t largest = 0;
    for (const auto& probe : m_probes)
        largest = probe->size > largest ? probe->size : largest;
    return largest;
}

// Each call takes one step: it polls the pending probe if there is one, otherwise it takes up the
// first probe that has no texture and was not tried yet. Nothing starts without a renderer or
// while another capture is running.
void cubeDOMAIN::Update()
{
    if (m_pending) {
        if (cubeFinishCapture(*m_pending))
            m_pending = nullptr;
        return;
    }
    if (gCubeCapturing || !gCubeRenderer)
        return;
    for (const auto& probe : m_probes)
        if (!probe->texture && !probe->captureTried) {
            // Marked before the attempt, so a probe whose capture fails is not taken up again on
            // every update.
            probe->captureTried = true;
            cubeProbeTexture(probe->position, this, false);
            return;
        }
}

cubeDOMAIN_SYS::~cubeDOMAIN_SYS()
{
    // The shared capture state is dropped only by the system that gCubeSystem holds; another
    // instance going away leaves it untouched.
    if (gCubeSystem.Get() == this) {
        CubeReleaseFaces();
        gCubeCapturing = false;
    }
}

bool cubeDOMAIN_SYS::LevelStart()
{
    const bool started = gsDOMAIN_SYS::LevelStart();
    int32_t largest = 0;
    for (gsDOMAIN* domain : GetDomains())
        if (auto* cube = dynamic_cast<cubeDOMAIN*>(domain)) {
            cube->BuildProbes();
            largest = cube->GetLargestSize() > largest ? cube->GetLargestSize() : largest;
        }
    CubeReleaseFaces();
    // A flag left over from an unfinished capture would block new ones, since the rebuilt domains
    // have no pending probe that could finish it.
    gCubeCapturing = false;
    for (int32_t i = 0; i < kCubeFaceCount; ++i) {
        cubeFACE face;
        face.name = "c_" + std::to_string(i);
        face.index = i;
        // Only a starting value, 0 when the level has no probes; arming a capture replaces it with
        // the probe's own size.
        face.size = largest;
        gCubeFaces.push_back(face);
    }
    return started;
}

void cubeDOMAIN_SYS::LevelEnd()
{
    for (gsDOMAIN* domain : GetDomains())
        if (auto* cube = dynamic_cast<cubeDOMAIN*>(domain))
            cube->ReleaseProbes();
    gsDOMAIN_SYS::LevelEnd();
    CubeReleaseFaces();
    gCubeCapturing = false;
}

bool cubeRegisterDomains()
{
    if (gCubeSystem.Get())
        return true;
    gsDOMAIN_SYS* system = gsDomainRegisterWithSystem(
        "dom_cubemap_builder", "domain", "cubemap", gsDomainKindFactories<gsDOMAIN_DESC, cubeDOMAIN, cubeDOMAIN_SYS>());
    if (!dynamic_cast<cubeDOMAIN_SYS*>(system)) {
        // Reached both for a null system and for one of another class; deleting null does nothing.
        delete system;
        return false;
    }
    gCubeSystem.Set(system);
    return system->Start();
}

void cubeReleaseDomains()
{
    if (iaIACTOR* system = gCubeSystem.Get())
        iaMANAGER::Get().RemoveObject(system, nullptr);
    gCubeSystem.Set(nullptr);
}

cubeDOMAIN_SYS* cubeGetSystem() { return dynamic_cast<cubeDOMAIN_SYS*>(gCubeSystem.Get()); }

const std::vector<cubeFACE>& cubeGetFaces() { return gCubeFaces; }

bool cubeIsCapturing() { return gCubeCapturing; }

// --- look-ups and captures ---------------------------------------------------------------------

txmTEXTURE* cubeFindTexture(const m3dV& point, bool capture)
{
    const cubeDOMAIN_SYS* system = cubeGetSystem();
    if (!system)
        return nullptr;
    // Where domains overlap, the first one in the system's order that contains the point decides.
    for (gsDOMAIN* domain : system->GetDomains())
        if (auto* cube = dynamic_cast<cubeDOMAIN*>(domain); cube && CubeContains(*cube, point))
            return cubeProbeTexture(point, cube, capture);
    return nullptr;
}

// Picks the domain's probe nearest to the point and returns its texture, arming a capture if none
// can be found. With capture set, the look-ups are skipped and the faces are taken anew.
txmTEXTURE* cubeProbeTexture(const m3dV& point, cubeDOMAIN* domain, bool capture)
{
    if (!domain || domain->GetProbes().empty())
        return nullptr;
    cubePROBE* nearest = nullptr;
    float best = 0.0f;
    for (const auto& probe : domain->GetProbes()) {
        const float d = CubeDistanceSq(point, probe->position);
        // The first probe is accepted whatever best holds; at equal distance the earlier probe
        // stays.
        if (!nearest || d < best) {
            nearest = probe.get();
            best = d;
        }
    }
    // The face records belong to the running capture and must not be armed again, so the caller
    // gets what the probe has now, possibly null.
    if (gCubeCapturing)
        return nearest->texture;
    domain->SetPending(nearest);
    if (!capture) {
        // The cheaper sources come first: the probe's own texture, then one registered under its
        // name, then the files of an earlier run.
        if (!nearest->texture)
            if (txmMANAGER* textures = txmGetManager())
                nearest->texture = textures->FindTexture(nearest->name.CStr());
        if (!nearest->texture)
            nearest->texture = CubeReadEarlierCapture(*nearest);
        if (nearest->texture)
            return nearest->texture;
    }
    for (cubeFACE& face : gCubeFaces) {
        face.position = nearest->position;
        face.size = nearest->size;
        face.done = false;
        // cubeDrawFaces renders only faces without a picture, so one left here would be saved as
        // part of the new capture.
        pctPICTURE::Delete(face.picture);
        face.picture = nullptr;
    }
    CubeSetVisibilityCamera(nearest->position);
    gCubeCapturing = true;
    // Null on a first capture; the texture is set later by cubeFinishCapture.
    return nearest->texture;
}

cubePROBE* cubeFirstProbe()
{
    const cubeDOMAIN_SYS* system = cubeGetSystem();
    if (!system)
        return nullptr;
    for (gsDOMAIN* domain : system->GetDomains())
        if (auto* cube = dynamic_cast<cubeDOMAIN*>(domain); cube && !cube->GetProbes().empty())
            return cube->GetProbes().front().get();
    return nullptr;
}

// Walks on across domain borders: with p1 and p2 in one domain and p3 in the next, p2 gives p3 and
// p3 gives null. The argument is only compared by address, and a probe not in the system gives
// null.
cubePROBE* cubeNextProbe(const cubePROBE* probe)
{
    const cubeDOMAIN_SYS* system = cubeGetSystem();
    if (!system || !probe)
        return nullptr;
    bool found = false;
    for (gsDOMAIN* domain : system->GetDomains()) {
        auto* cube = dynamic_cast<cubeDOMAIN*>(domain);
        if (!cube)
            continue;
        for (const auto& each : cube->GetProbes()) {
            if (found)
                return each.get();
            found = each.get() == probe;
        }
    }
    return nullptr;
}

// Meant to be called repeatedly: false while some probe lacks a texture, true once none does.
// Unlike Update it does not look at captureTried, so a failed probe is taken up again.
bool cubeCaptureMissing(cubeDOMAIN* domain)
{
    if (!domain)
        return true;
    for (const auto& probe : domain->GetProbes())
        if (!probe->texture) {
            cubeProbeTexture(probe->position, domain, false);
            return false;
        }
    return true;
}

int32_t cubeDrawFaces()
{
    if (!gCubeCapturing)
        return 0;
    int32_t drawn = 0;
    for (cubeFACE& face : gCubeFaces) {
        if (face.done)
            continue;
        cubeFACE_VIEW view = kCubeFaceTable[face.index];
        view.position = face.position;
        view.size = face.size;
        if (!face.picture && gCubeRenderer && face.size > 0)
            face.picture = gCubeRenderer(view);
        // A picture of another size is not this face's.
        if (face.picture && (pctPICTURE::LevelWidth(face.picture, 0) != face.size ||
                             pctPICTURE::LevelHeight(face.picture, 0) != face.size)) {
            pctPICTURE::Delete(face.picture);
            face.picture = nullptr;
        }
        // Done means tried, with or without a picture. A face that could not be drawn must be
        // marked too, or cubeFinishCapture would keep waiting for it; the missing picture then
        // makes the save fail.
        face.done = true;
        ++drawn;
    }
    return drawn;
}

bool cubeFinishCapture(cubePROBE& probe)
{
    // With no capture running there is nothing to wait for, and true lets the caller drop its
    // pending probe.
    if (!gCubeCapturing)
        return true;
    if (gCubeFaces.size() != size_t(kCubeFaceCount))
        return false;
    for (const cubeFACE& face : gCubeFaces)
        if (!face.done)
            return false;
    const bool written = CubeSaveFaces(probe);
    // A probe that already has a texture keeps it, and only its files are written again. A failed
    // save gives no texture.
    if (written && !probe.texture) {
        const pctPICTURE* faces[kCubeFaceCount] = {};
        for (const cubeFACE& face : gCubeFaces)
            faces[face.index] = face.picture;
        probe.texture = CubeTextureOfFaces(probe, faces);
    }
    if (written && osDebugOutputOn())
        osDebugPrint(dsStrFormat("cubemap: %s captured\n", probe.name.CStr()).CStr());
    // The report gets 6 or 0, never a number between, even if some of the files were written.
    if (gCubeReport)
        gCubeReport(probe.name.CStr(), written ? kCubeFaceCount : 0);
    // The texture was built from a copy of the pixels, so the pictures can go; the records
    // themselves stay for the next capture.
    for (cubeFACE& face : gCubeFaces) {
        face.done = false;
        pctPICTURE::Delete(face.picture);
        face.picture = nullptr;
    }
    // Without a position for camera 0, visibility stays as computed for the probe.
    m3dV camera{0.0f, 0.0f, 0.0f};
    if (gsGetCameraPosition(0, camera))
        CubeSetVisibilityCamera(camera);
    // Cleared after a failed save as well, so that one bad probe does not hold up the others.
    gCubeCapturing = false;
    return true;
}
