/*
 * Walks scenes to prepare and release their object trees, derives the camera matrices, collects
 * the views of a frame and turns quads into indexed triangles. The device operations the walks
 * call (buffers, records, immediate draws) do nothing here and return 0 where they return a value;
 * material and queue work goes through the hooks in gVideoHooks. A frame runs
 * PrepareSceneForRendering first and FinishScene last, with rendFLAG_SCENE_PREPARED set between
 * them. Views go into a list the caller passes, and TrimViews depends on the order in which
 * AddView filled it.
 */
#include "engine/draw/rend_driver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/colgeom/cdt_shared_geom.h"
#include "engine/draw/vid_imm_draw.h"
#include "engine/draw/vid_push_inst.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/ap_keep_alive.h"

namespace {

rendVIDEO_HOOKS gVideoHooks;
// One flag for all drivers. The release stores pair with the acquire load in rendIsPreparingScene,
// so a thread that sees a new value also sees the writes made before it.
std::atomic<bool> gPreparingScene{false};

constexpr uint32_t kInstanceDrawable = 0x400000;
constexpr uint32_t kObjectSharedGeom = 0x100000;   // kind flag: made a shared geometry object on demand

// The tree's nodes in pre-order: a node, then its children in ring order.
template <class VISIT>
void VisitTree(m3dOBJECT* root, VISIT visit)
{
    if (!root)
        return;
    m3dOBJECT::Walk(root, [&visit](m3dOBJECT* o) {
        visit(o);
        return true;
    });
}

void ClearStateTree(m3dOBJECT* root, uint16_t bits)
{
    // Clears only the given bits: flags 0x700 with bits 0x100 become 0x600.
    VisitTree(root, [bits](m3dOBJECT* o) { o->stateFlags = uint16_t(o->stateFlags & ~bits); });
}

template <class VISIT>
void ForEachTemplate(objSCENE* scene, VISIT visit)
{
    for (objTEMPLATE* t = scene->NextTemplate(nullptr); t; t = scene->NextTemplate(t))
        visit(t);
}

template <class VISIT>
void ForEachInstance(objSCENE* scene, VISIT visit)
{
    // The list is a ring: stop on coming back to the head.
    objINSTANCE* head = scene->NextInstance(nullptr);
    for (objINSTANCE* i = head; i;) {
        // The next instance is asked for after the visit, so a visit must leave its instance
        // linked. Taking the head out would also break the test that ends the ring.
        visit(i);
        i = scene->NextInstance(i);
        if (i == head)
            break;
    }
}

// The shared geometry object of a node with faces, or null.
cdtSHARED_GEOM* PartSharedObject(const m3dOBJECT* part)
{
    if (!part || part->faceCount <= 0 || !part->GetDesc())
        return nullptr;
    return part->GetDesc()->sharedObject.Get();
}

// Marks the object active; when that is new, moves it to the centre.
template <class CENTRE>
void Activate(cdtSHARED_GEOM* shared, CENTRE centre)
{
    // An object that is already active keeps its position, so of several nodes sharing one object
    // only the first places it. The centre comes as a callback so that it is computed only when it
    // is needed.
    if (!shared || !shared->SetActive(true))
        return;
    m3dV c;
    centre(c);
    shared->SetPosition(c);
}

}   // namespace

void rendSetVideoHooks(const rendVIDEO_HOOKS& hooks) { gVideoHooks = hooks; }

const rendVIDEO_HOOKS& rendGetVideoHooks() { return gVideoHooks; }

bool rendIsPreparingScene() { return gPreparingScene.load(std::memory_order_acquire); }

rendDRIVER::rendDRIVER() { m_projection.SetIdentity(); }

rendDRIVER::~rendDRIVER()
{
    // The frame's render jobs must not read the views of a driver that is
    // gone.
    vidFRAME_RENDER frame = vidGetFrameRender();
    // Cleared only when the frame still points at this driver's views; the views of another driver
    // stay in place.
    if (frame.views == &m_views) {
        frame.views = nullptr;
        vidSetFrameRender(frame);
    }
}

// --- per-object operations: the video driver's -------------------------------------------

int rendDRIVER::SetMode(int value)
{
    m_mode = value;
    m_modeState = 0;
    return 1;
}

void rendDRIVER::SetCameraMatrices(int, const m3dMATR&, const m3dMATR&, const m3dMATR&, const float*) {}
void rendDRIVER::PrepareObject(m3dOBJECT*) {}
int rendDRIVER::BuildRecords(m3dOBJECT*, int) { return 0; }
void rendDRIVER::PrepareObjectBuffers(m3dOBJECT*) {}
void rendDRIVER::ReleaseObjectBuffers(m3dOBJECT*) {}

void rendDRIVER::PrepareTreeLayers(m3dOBJECT* object)
{
    VisitTree(object, [this](m3dOBJECT* o) { BuildRecords(o, 1); });
}

void rendDRIVER::PrepareTreeBuffers(m3dOBJECT* object)
{
    VisitTree(object, [this](m3dOBJECT* o) { PrepareObjectBuffers(o); });
}

void rendDRIVER::ReleaseTree(m3dOBJECT* object)
{
    VisitTree(object, [this](m3dOBJECT* o) { ReleaseObjectBuffers(o); });
}

void rendDRIVER::PrepareObjectTree(m3dOBJECT* object)
{
    VisitTree(object, [this](m3dOBJECT* o) { PrepareObject(o); });
}

int rendDRIVER::PrepareSceneObject(m3dOBJECT* object)
{
    if (!object || object->faceCount <= 0)
        return 0;
    // Both bits of 0x600 must be set to skip the buffers, while 0x100 alone stands for finished
    // records. Flags 0x300 give 0x200 under the mask, so the buffers are prepared first; if 0x100
    // is still set after that, the result is 256 and no records are built.
    if ((object->stateFlags & 0x600) != 0x600)
        PrepareObjectBuffers(object);
    if (object->stateFlags & 0x100)
        return 256;
    return BuildRecords(object, 1);
}

void rendDRIVER::ClearSceneFlags(objSCENE* scene, uint16_t bits)
{
    if (!scene)
        return;
    // Template trees are not visited here and keep their bits.
    ClearStateTree(scene->staticRoot, bits);
    ForEachInstance(scene, [bits](objINSTANCE* i) { ClearStateTree(i->GetRootObject(), bits); });
}

// --- scene walks ------------------------------------------------------------------------

int rendDRIVER::PrepareScene(objSCENE* scene, int enable)
{
    if (!scene || !enable)
        return 1;
    // Clears the bits PrepareSceneObject tests before anything is prepared, so that bits set by
    // the steps below survive. Records are built here for the static tree only; PrepareSceneObject
    // builds those of other nodes when it finds 0x100 clear.
    ClearSceneFlags(scene, 0x700);
    PrepareTreeBuffers(scene->staticRoot);
    PrepareTreeLayers(scene->staticRoot);
    ForEachTemplate(scene, [this](objTEMPLATE* t) { PrepareTreeBuffers(t->root); });
    ForEachInstance(scene, [this](objINSTANCE* i) { PrepareTreeBuffers(i->GetRootObject()); });
    return 1;
}

void rendDRIVER::ReleaseScene(objSCENE* scene)
{
    if (!scene)
        return;
    ForEachInstance(scene, [this](objINSTANCE* i) { ReleaseTree(i->GetRootObject()); });
    ForEachTemplate(scene, [this](objTEMPLATE* t) { ReleaseTree(t->root); });
    ReleaseTree(scene->staticRoot);
}

void rendDRIVER::PrepareSceneForRendering(objSCENE* scene)
{
    if (!scene)
        return;
    m_sceneWord = 0;
    gPreparingScene.store(true, std::memory_order_release);
    // A frame step: the material setup's keep-alive calls between objects
    // must not pump window messages or run event services mid-walk.
    const apKEEP_ALIVE_PAUSE noKeepAlive;
    PrepareTreeBuffers(scene->staticRoot);
    if (!(m_flags & rendFLAG_NO_MATERIALS) && gVideoHooks.setupMaterials && scene->staticRoot)
        gVideoHooks.setupMaterials(scene->staticRoot);
    PrepareTreeLayers(scene->staticRoot);
    ForEachTemplate(scene, [this](objTEMPLATE* t) { PrepareTreeBuffers(t->root); });
    ForEachInstance(scene, [this](objINSTANCE* i) {
        m3dOBJECT* tree = i->GetRootObject();
        PrepareTreeBuffers(tree);
        if (gVideoHooks.setupObjectMaterials && tree)
            gVideoHooks.setupObjectMaterials(tree);
        // Comes after the buffer and material steps, so a 0x100 set by them does not survive. The
        // buffer bits stay, and PrepareSceneObject will build the records of these nodes anew
        // without redoing finished buffers.
        ClearStateTree(tree, 0x100);
    });
    for (m3dOBJECT* o : scene->staticObjects) {
        if (!o || o->faceCount <= 0 || !o->GetDesc())
            continue;
        cdtSHARED_GEOM_HOLDER& holder = o->GetDesc()->sharedObject;
        // A node without a shared object gets one only if its kind flag asks for it; the other
        // nodes are passed over. With no owner the new object is made from the node itself, and
        // the value 0 means SetValue is not called.
        if (holder.IsEmpty()) {
            if (!(o->flags & kObjectSharedGeom))
                continue;
            EnsureSharedObject(holder, nullptr, o, 0);
        }
        Activate(holder.Get(), [o](m3dV& c) { o->GetCenter(c); });
    }
    ForEachInstance(scene, [](objINSTANCE* i) {
        if (i->GetTemplateData())
            UpdateInstanceRenderData(i);
    });
    m_flags |= rendFLAG_SCENE_PREPARED;
    gPreparingScene.store(false, std::memory_order_release);
}

void rendDRIVER::UpdateInstanceRenderData(objINSTANCE* instance)
{
    if (!instance)
        return;
    // Runs before any centre is read, so the shared objects are placed from the updated instance.
    // The parts take the centre of the whole instance, not their own.
    instance->Update(objDIRTY_TREE);
    for (int32_t p = 0; p < instance->GetPartCount(); ++p)
        Activate(PartSharedObject(instance->GetPart(p)), [instance](m3dV& c) { instance->GetCenter(c); });
    Activate(instance->GetTemplateData(), [instance](m3dV& c) { instance->GetCenter(c); });
}

void rendDRIVER::EnsureSharedObject(cdtSHARED_GEOM_HOLDER& holder, objINSTANCE* owner, m3dOBJECT* object,
                                    uint32_t value)
{
    if (owner) {
        // An instance's holder shares the object the instance already has, which may be null;
        // hence the test of Get() before SetValue.
        holder.Set(owner->GetTemplateData());
    } else {
        cdtSHARED_GEOM* made = new cdtSHARED_GEOM(object);
        holder.Set(made);
    }
    if (value && holder.Get())
        holder.Get()->SetValue(value);
}

int rendDRIVER::FinishScene(objSCENE* scene)
{
    // A null scene skips only the per-scene work: the draw queues are still flushed and the shader
    // frame still ends, in that order.
    if (scene) {
        ForEachInstance(scene, [](objINSTANCE* i) {
            cdtSHARED_GEOM* data = i->GetTemplateData();
            // The same test as in PrepareSceneForRendering: an instance without template data had
            // no parts activated there, so its parts are skipped here too.
            if (!data)
                return;
            data->frameList.Free();
            for (int32_t p = 0; p < i->GetPartCount(); ++p)
                if (cdtSHARED_GEOM* shared = PartSharedObject(i->GetPart(p)))
                    shared->frameList.Free();
        });
    }
    if (!(m_flags & rendFLAG_NO_MATERIALS)) {
        if (scene)
            ForEachTemplate(scene, [](objTEMPLATE* t) { t->frameBits = uint8_t(t->frameBits & ~objTPL_FRAME_DRAWN); });
        if (gVideoHooks.flushDrawQueues)
            gVideoHooks.flushDrawQueues();
    }
    const int result = gVideoHooks.endShaderFrame ? gVideoHooks.endShaderFrame() : 0;
    m_flags &= ~rendFLAG_SCENE_PREPARED;
    return result;
}

m3dOBJECT* rendDRIVER::MarkInstanceDrawable(objINSTANCE* instance)
{
    if (!instance || !instance->GetRootObject())
        return nullptr;
    m3dOBJECT* found = m3dOBJECT::FindIf(instance->GetRootObject(), [](m3dOBJECT* o) { return o->faceCount > 0; });
    // The flag is only set here. A tree without faces returns null and leaves the instance's flags
    // as they were.
    if (found)
        instance->SetFlagsOn(kInstanceDrawable);
    return found;
}

// --- camera ----------------------------------------------------------------------------------

void rendDRIVER::SetReferencePoint(const m3dV& point, const m3dV& direction)
{
    m_refPoint = point;
    m_refDir = direction;
    // Without a camera only the world values are stored. SetCamera derives the view-space pair
    // later if rendFLAG_TRACK_REFERENCE is set.
    if (m_camera) {
        m_camera->TransformPoint(point, m_viewRefPoint);
        m_camera->RotateToView(direction, m_viewRefDir);
    }
}

uint32_t rendDRIVER::SetFlags(uint32_t bits)
{
    // Nonzero bits are added to the flags. Zero does not clear everything: it drops just the two
    // flags named below, so the mirrored and scene-prepared states stay.
    if (bits)
        m_flags |= bits;
    else
        m_flags &= ~(rendFLAG_TRACK_REFERENCE | rendFLAG_USER_20);
    return bits;
}

int rendDRIVER::SetCamera(int index, m3dCAMERA* camera)
{
    // The pointer is kept, not a copy, and SetReferencePoint uses it later, so the camera must
    // outlive its use here or be replaced with null. A null camera leaves the last projection and
    // mirrored flag in place.
    m_camera = camera;
    if (!camera)
        return 0;
    if (camera->GetViewport()[2] < 0.0f)
        m_flags |= rendFLAG_MIRRORED;
    else
        m_flags &= ~rendFLAG_MIRRORED;
    if (m_flags & rendFLAG_TRACK_REFERENCE) {
        camera->TransformPoint(m_refPoint, m_viewRefPoint);
        camera->RotateToView(m_refDir, m_viewRefDir);
    }
    m3dMATR view, viewProj;
    GetCameraMatrices(*camera, &view, &m_projection, nullptr);
    m3dMATR::Mul(view, m_projection, viewProj);
    const m3dV p = camera->GetPosition();
    const float eye[4] = {p.x, p.y, p.z, 1.0f};
    SetCameraMatrices(index, view, m_projection, viewProj, eye);
    return 1;
}

void rendDRIVER::GetCameraMatrices(const m3dCAMERA& camera, m3dMATR* view, m3dMATR* projection,
                                   m3dMATR* viewProjection) const
{
    m3dMATR viewScratch, projScratch;
    // Outputs the caller does not want go to scratch matrices, because the product below needs
    // both factors in any case.
    m3dMATR& v = view ? *view : viewScratch;
    m3dMATR& pr = projection ? *projection : projScratch;
    if (camera.GetViewport()[2] < 0.0f) {
        // A negative viewport width asks for a mirrored view. One axis is negated on a copy, so
        // the caller's camera is unchanged. GetAxes and SetAxes are given the axes in the same
        // order; swapping them in one call only would turn the view.
        m3dCAMERA flipped(camera);
        m3dV p, x, y, z;
        flipped.GetAxes(&p, &y, &x, &z);
        flipped.SetAxes(p, y, -x, z);
        v = flipped.GetView();
    } else {
        v = camera.GetView();
    }
    BuildProjection(camera, camera.GetNear(), camera.GetFar(), pr);
    if (viewProjection)
        m3dMATR::Mul(v, pr, *viewProjection);
}

void rendDRIVER::BuildProjection(const m3dCAMERA& camera, float n, float f, m3dMATR& out) const
{
    constexpr float kDegToRad = 0.017453292f;
    out = {};
    out.m[0][0] = 1.0f / std::tan(camera.GetFovDeg() * kDegToRad * 0.5f);
    out.m[1][1] = 1.0f / std::tan(camera.GetFovYDeg() * kDegToRad * 0.5f);
    // Maps depth n to 0 and f to the depth scale. With n = 1, f = 5 and scale 1, q is 1.25: at z =
    // 1 the result is (1.25 - 1.25) / 1 = 0, at z = 5 it is (6.25 - 1.25) / 5 = 1. The two
    // distances must differ.
    const float q = f / (f - n);
    out.m[2][2] = q * m_depthScale;
    out.m[3][2] = -q * n * m_depthScale;
    out.m[2][3] = 1.0f;
    const float* window = camera.GetWindowRect();
    // Zero when the window lies evenly around 0: start -320 and width 640 give (-640 + 640) / 640.
    // Start -160 gives 0.5, and the projection is shifted by -0.5. The width must not be zero.
    const float o = (2.0f * window[0] + window[2]) / window[2];
    if (std::fabs(o) > 1e-6f) {
        m3dMATR shift;
        shift.SetTranslation(-o, 0.0f, 0.0f);
        out.Combine(shift, 2);
    }
}

// --- render views ----------------------------------------------------------------------------

int rendDRIVER::AddView(rendVIEW_LIST& list, const m3dCAMERA& camera, uint32_t flags, int32_t index,
                        const rendVIEW_VALUES& values)
{
    // Both limits are tested before anything is written, so a result of -1 leaves the list
    // unchanged.
    if (list.count >= rendVIEW_LIST::kMaxViews)
        return -1;
    const bool primary = (flags & (rendVIEW_PRIMARY_0 | rendVIEW_PRIMARY_1)) != 0;
    const m3dV eye = camera.GetPosition();
    int eyeSlot = -1;
    // Secondary views share the first eye within the tolerance. A primary view takes a new slot
    // even at a known position, which keeps one eye for each primary view as TrimViews expects.
    if (!primary) {
        for (int i = 0; i < list.eyeCount && eyeSlot < 0; ++i)
            if (m3dV::IsNear(list.eyes[i], eye, 1e-6f))
                eyeSlot = i;
    }
    if (eyeSlot < 0) {
        if (list.eyeCount >= rendVIEW_LIST::kMaxEyes)
            return -1;
        eyeSlot = list.eyeCount++;
        list.eyes[eyeSlot] = eye;
    }
    // A primary flag overrides the index passed in. With both flags set the view gets index 0 and
    // counts once.
    if (flags & rendVIEW_PRIMARY_0) {
        list.primaryCount++;
        index = 0;
    } else if (flags & rendVIEW_PRIMARY_1) {
        list.primaryCount++;
        index = 1;
    }
    const int at = list.count;
    // Every field of the view is set here: no fresh view is made first (a
    // camera made and copied for nothing, most of the cost of a view).
    rendVIEW& v = list.views[at];
    v.camera = camera;
    v.flags = flags;
    v.range[0] = values.range[0];
    v.range[1] = values.range[1];
    v.index = index;
    v.value = values.value;
    v.weight = values.weight;
    v.shorts[0] = values.shorts[0];
    v.shorts[1] = values.shorts[1];
    v.bytes[0] = values.bytes[0];
    v.bytes[1] = values.bytes[1];
    v.eyeSlot = uint8_t(eyeSlot);
    v.viewIndex = uint8_t(at);
    v.floats[0] = values.floats[0];
    v.floats[1] = values.floats[1];
    v.bytes2[0] = values.bytes2[0];
    v.bytes2[1] = values.bytes2[1];
    if (!(flags & rendVIEW_KEEP_FRUSTUM))
        v.camera.BuildFrustum();
    list.count++;
    return at;
}

void rendDRIVER::ClearViews(rendVIEW_LIST& list)
{
    // The views go back to a fresh view's values, copied from one made once
    // rather than each made again.
    static const rendVIEW fresh;
    // Only entries below the counts are reset. Entries beyond them may hold old values, which
    // AddView overwrites when it takes the entry.
    for (int i = 0; i < list.count; ++i)
        list.views[i] = fresh;
    for (int i = 0; i < list.eyeCount; ++i)
        list.eyes[i] = {0.0f, 0.0f, 0.0f};
    list.word = 0;
    list.count = 0;
    list.eyeCount = 0;
    list.primaryCount = 0;
}

void rendDRIVER::TrimViews(rendVIEW_LIST& list)
{
    for (int i = 0; i < list.count; ++i) {
        if (list.views[i].flags & rendVIEW_TRIM) {
            // Trimming cuts the tail off, so primary views must have been added before all others.
            // Five views of which the first two are primary become two views with two eyes.
            list.count = list.primaryCount;
            list.eyeCount = list.primaryCount;
            return;
        }
    }
}

// --- layer keys ------------------------------------------------------------------------------

bool rendLAYER_KEYS::AddLayerKey(float value, float weight, int32_t id, int layer)
{
    // The mask has 64 bits, and shifting by a negative amount or by 64 and more is undefined.
    if (layer < 0 || layer > 63)
        return false;
    const uint64_t bit = uint64_t(1) << layer;
    for (rendLAYER_KEY& e : m_entries) {
        // Equal keys are merged by adding the layer's bit: the same key for layers 3 and 5 ends as
        // one entry with mask 0x28. The floats are compared exactly, without a tolerance.
        if (e.value == value && e.weight == weight && e.id == id) {
            e.mask |= bit;
            return true;
        }
    }
    // The field before the mask is set to 0 explicitly because FinishLayerKeys compares raw bytes;
    // a stray value there would make equal keys differ.
    m_entries.push_back({value, weight, id, 0, bit});
    return true;
}

void rendLAYER_KEYS::FinishLayerKeys()
{
    auto bytesLess = [](const rendLAYER_KEY& a, const rendLAYER_KEY& b) {
        return std::memcmp(&a, &b, sizeof(rendLAYER_KEY)) < 0;
    };
    // Gives a repeatable order and brings equal entries together for the unique step. It is not
    // numeric order: with little-endian bytes, id 256 sorts before id 1 when value and weight are
    // equal.
    std::sort(m_entries.begin(), m_entries.end(), bytesLess);
    auto same = [](const rendLAYER_KEY& a, const rendLAYER_KEY& b) {
        return std::memcmp(&a, &b, sizeof(rendLAYER_KEY)) == 0;
    };
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end(), same), m_entries.end());
    m_entries.shrink_to_fit();
}

// --- render order ----------------------------------------------------------------------------

void rendDRIVER::SetWorldMatrix(const m3dMATR*) {}

int rendDRIVER::DrawImmediate(const vidIMM_DRAW&) { return 0; }

int rendDRIVER::DrawQuads(const void* vertices, int count, uint32_t flags, int stride)
{
    // Keeps each index within 16 bits: quad 16383, the last one allowed, uses vertices 65532 to
    // 65535.
    constexpr int kMaxQuads = 0x10000 / 4;
    if (!vertices || count <= 0 || count > kMaxQuads || stride <= 0)
        return 0;
    std::vector<uint16_t> indices;
    indices.reserve(size_t(count) * 6);
    for (int q = 0; q < count; ++q) {
        const uint16_t first = uint16_t(q * 4);
        // Splits each quad along the diagonal from its first to its third corner, so corners must
        // come in order around the edge. Quad 1 gives 4, 5, 6 and 4, 6, 7.
        indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), first, uint16_t(first + 2),
                                       uint16_t(first + 3)});
    }
    SetWorldMatrix(nullptr);
    vidIMM_DRAW draw;
    draw.kind = vidPRIM_TRIANGLE_LIST;
    draw.vertices = vertices;
    draw.vertexCount = count * 4;
    // Points into the local vector, so DrawImmediate must be done with the indices when it
    // returns.
    draw.indices = indices.data();
    draw.indexCount = int32_t(indices.size());
    draw.formatFlags = flags;
    draw.formatVariant = 0;
    draw.tag = vidMakeTag("QUAD");
    draw.vertexSize = stride;
    return DrawImmediate(draw);
}
