// Lighting samples: computing a record from the scene's lights, the update
// rule, blending, and the global list of samples.
#include "engine/obj/obj_light_sample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_cell_index.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"

namespace {

constexpr int32_t kMaxSampleLights = 2048;
constexpr float kMinWeight = 1e-6f;
constexpr float kUnlitAmbient = 0.7f;
// Moves shorter than this (squared) only refresh the light set.
constexpr float kSmallMoveSq = 1.0f;
// Moves longer than this (squared) borrow a nearby sample's light set.
constexpr float kFarMoveSq = 100.0f;
constexpr float kBorrowRadius = 50.0f;
constexpr float kNearestStart = 2000000.0f;
constexpr float kBlendRate = 5.0f;

// The global list of samples and its lock; never destroyed, so that
// samples released by static destructors still find it.
struct SAMPLE_LIST {
    osCRITICAL_SECTION lock;
    dsVECTOR<objLIGHT_SAMPLE*> samples;
};
dsIMMORTAL<SAMPLE_LIST> gSamples;

float Luminance(const float c[4]) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

struct WEIGHTED {
    objLIGHT* light;
    float weight;
};

// Adds the light unless it is null, listed already or the list is full.
void Gather(dsVECTOR<WEIGHTED>& list, objLIGHT* light)
{
    if (!light || list.Count() >= kMaxSampleLights)
        return;
    for (const WEIGHTED& w : list)
        if (w.light == light)
            return;
    list.Push(WEIGHTED{light, 0.0f});
}

// The cell of the grid around point, clamped into the grid; -1 for a grid
// without cells. inside: whether the point lies in the grid's box.
int64_t GridCell(const objCELL_INDEX& grid, const m3dV& point, bool& inside)
{
    const float p[3] = {point.x, point.y, point.z};
    const float lo[3] = {grid.bounds.min.x, grid.bounds.min.y, grid.bounds.min.z};
    const float hi[3] = {grid.bounds.max.x, grid.bounds.max.y, grid.bounds.max.z};
    const float size[3] = {grid.cellSize.x, grid.cellSize.y, grid.cellSize.z};
    inside = true;
    int64_t cell = 0;
    int64_t stride = 1;
    for (int a = 0; a < 3; ++a) {
        if (grid.dims[a] <= 0)
            return -1;
        if (!(p[a] >= lo[a] && p[a] <= hi[a]))
            inside = false;
        int64_t i = 0;
        if (size[a] > 0.0f) {
            const float f = std::floor((p[a] - lo[a]) / size[a]);
            i = f >= float(grid.dims[a] - 1) ? grid.dims[a] - 1 : (f > 0.0f ? int64_t(f) : 0);
        }
        cell += i * stride;
        stride *= grid.dims[a];
    }
    return cell;
}

// The manager's lights for point: the global lights, those of the grid
// cell around it (ids checked against the table) and, outside the grid's
// box, every other table light.
void GatherLights(objLIGHT_MNG& manager, const m3dV& point, dsVECTOR<WEIGHTED>& list)
{
    for (int32_t i = 0; i < manager.GetSceneLightCount(); ++i)
        Gather(list, *manager.GetSceneLightSlot(i));
    const objCELL_INDEX* grid = manager.GetLightGrid();
    if (!grid)
        return;
    bool inside = true;
    const int64_t cell = GridCell(*grid, point, inside);
    const int32_t tableCount = manager.GetTableCount();
    if (cell >= 0 && cell + 1 < grid->ranges.Count()) {
        const int32_t start = objCELL_INDEX::RangePosition(grid->ranges[int32_t(cell)]);
        const int32_t end = objCELL_INDEX::RangePosition(grid->ranges[int32_t(cell) + 1]);
        for (int32_t i = start; i < end && i < grid->ids.Count(); ++i)
            if (grid->ids[i] < tableCount)
                Gather(list, *manager.GetTableSlot(grid->ids[i]));
    }
    if (!inside)
        for (int32_t i = 0; i < tableCount; ++i)
            Gather(list, *manager.GetTableSlot(i));
}

void Evaluate(objLSAMPLE_RECORD& record) { record.evaluated = record.env.ToConstants(); }

m3dV OwnerCentre(m3dOBJECT* object, objINSTANCE* instance, const m3dV& fallback)
{
    m3dV centre = fallback;
    if (object)
        object->GetCenter(centre);
    else if (instance)
        instance->GetCenter(centre);
    return centre;
}

}   // namespace

void objLSAMPLE_RECORD::Clear()
{
    env.Clear();
    std::memset(&evaluated, 0, sizeof evaluated);
    for (float& c : colourSum)
        c = 0.0f;
}

objLIGHT_SAMPLE::objLIGHT_SAMPLE(objINSTANCE* instance, m3dOBJECT* object)
    : ownerInstance(instance), ownerObject(object), madeForInstance(instance != nullptr)
{
    target.Clear();
    shown.Clear();
    SAMPLE_LIST& list = gSamples.object;
    dsLOCK_GUARD guard(&list.lock);
    list.samples.Push(this);
}

objLIGHT_SAMPLE::~objLIGHT_SAMPLE() { objUnregisterLightSample(this); }

void objLIGHT_SAMPLE::Release()
{
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool objLIGHT_SAMPLE::TryAddRef()
{
    int32_t count = m_refCount.load(std::memory_order_relaxed);
    while (count > 0)
        if (m_refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    return false;
}

m3dV objLIGHT_SAMPLE::GetPosition()
{
    dsLOCK_GUARD guard(&m_stateLock);
    return m_position;
}

int32_t objLIGHT_SAMPLE::GetLightSetCount() { return m_lightSet.CountReaching(); }

void objLIGHT_SAMPLE::AddToLightSet(const objLIGHT* light) { m_lightSet.FindOrAdd(light); }

void objLIGHT_SAMPLE::SetPositionLocked(const m3dV& point)
{
    {
        dsLOCK_GUARD guard(&m_stateLock);
        m_position = point;
    }
    m_lightSet.SetPosition(point);
}

bool objLIGHT_SAMPLE::IsStaticSampled() const
{
    const uint32_t both = objLSAMPLE_STATIC | objLSAMPLE_SAMPLED;
    return (GetFlags() & both) == both;
}

void objLIGHT_SAMPLE::Compute(objLSAMPLE_RECORD& record, const m3dV& point)
{
    record.Clear();
    dsVECTOR<WEIGHTED> lights;
    if (objLIGHT_MNG* manager = objLIGHT_MNG::Get())
        GatherLights(*manager, point, lights);
    // A flagged light counts while the light list finds its way clear; the
    // list takes the lights it has not met yet, to be tested.
    for (WEIGHTED& w : lights) {
        w.weight = w.light->GetIntensityAt(point);
        if (w.weight > kMinWeight && (w.light->sampleFlags & objLIGHT_IN_LIGHT_SET) && m_lightSet.FindOrAdd(w.light))
            w.weight = 0.0f;
    }
    float negMax = 0.0f, posMax = 0.0f;
    bool lit = false;
    for (const WEIGHTED& w : lights) {
        if (!(w.weight >= kMinWeight) || !w.light->desc)
            continue;
        lit = true;
        const objLIGHT_DESC& desc = *w.light->desc;
        const float colour[4] = {desc.r, desc.g, desc.b, 1.0f};
        float c[4];
        for (int i = 0; i < 4; ++i)
            c[i] = colour[i] * w.weight;
        const float luminance = std::clamp(Luminance(c), 0.0f, 1.0f);
        const m3dV rgb{c[0], c[1], c[2]};
        if (desc.type == objLIGHT_NO_ATTENUATION) {
            record.env.AddAmbient(1.0f, rgb);
            for (int i = 0; i < 4; ++i)
                record.colourSum[i] += colour[i];
        } else if (std::strncmp(desc.name.CStr(), "neg_", 4) == 0) {
            negMax = std::max(negMax, luminance);
        } else if (std::strncmp(desc.name.CStr(), "pos_", 4) == 0) {
            posMax = std::max(posMax, luminance);
        } else {
            m3dV direction = desc.GetPosition() - point;
            direction.NormalizeOrUp();
            record.env.AddDirectional(direction, rgb);
            if (Luminance(c) < 1.0f)
                for (int i = 0; i < 4; ++i)
                    record.colourSum[i] += c[i];
        }
    }
    if (!lit)
        record.env.AddAmbient(kUnlitAmbient, m3dV{1.0f, 1.0f, 1.0f});
    Evaluate(record);
    record.colourSum[3] = std::clamp(negMax - posMax, 0.0f, 1.0f);
}

void objLIGHT_SAMPLE::Place(const m3dV& point)
{
    dsLOCK_GUARD guard(&m_lock);
    if (IsStaticSampled())
        return;
    const m3dV position = OwnerCentre(ownerObject, ownerInstance, point);
    SetPositionLocked(position);
    SetFlagsOn(objLSAMPLE_SAMPLED);
    m_lightSet.Reset();
    m_lightSet.SetPosition(position);
    Compute(shown, position);
    SetFlagsOn(objLSAMPLE_UP_TO_DATE);
}

void objLIGHT_SAMPLE::SetPosition(const m3dV& point)
{
    dsLOCK_GUARD guard(&m_lock);
    SetPositionLocked(point);
    Compute(target, point);
    shown = target;
    progress = 0.0f;
}

void objLIGHT_SAMPLE::UpdateAt(const m3dV& point)
{
    const float d2 = (GetPosition() - point).LengthSq();
    const uint32_t flags = GetFlags();
    if (d2 < kSmallMoveSq && (flags & objLSAMPLE_SAMPLED) && !(flags & objLSAMPLE_UP_TO_DATE)) {
        RequestRefresh();
        return;
    }
    SetFlagsOff(objLSAMPLE_UP_TO_DATE);
    SetPositionLocked(point);
    // The lights of the new point marked in use; the others leave the list.
    Compute(target, point);
    m_lightSet.Compact();
    bool firstTime = !(flags & objLSAMPLE_SAMPLED);
    if (d2 > kFarMoveSq) {
        if (objLIGHT_SAMPLE* nearest = objFindNearestLightSample(this, point, kBorrowRadius)) {
            BorrowLightResults(*nearest);
            nearest->Release();
        } else {
            firstTime = true;
        }
        Compute(target, point);
    }
    SetFlagsOn(objLSAMPLE_SAMPLED);
    RequestRefresh();
    if (firstTime)
        shown = target;
    progress = 0.0f;
}

void objLIGHT_SAMPLE::UpdateForInstance(objINSTANCE* instance, float dt)
{
    if ((madeForInstance && !ownerInstance) || IsStaticSampled())
        return;
    dsLOCK_GUARD guard(&m_lock);
    UpdateAt(OwnerCentre(ownerObject, ownerInstance ? ownerInstance : instance, GetPosition()));
    BlendStep(dt * kBlendRate);
}

void objLIGHT_SAMPLE::UpdateForObject(m3dOBJECT* object, float dt)
{
    if (IsStaticSampled())
        return;
    dsLOCK_GUARD guard(&m_lock);
    m3dV centre = GetPosition();
    if (ownerInstance)
        ownerInstance->GetCenter(centre);
    else if (object)
        object->GetCenter(centre);
    UpdateAt(centre);
    BlendStep(dt * kBlendRate);
}

void objLIGHT_SAMPLE::BlendStep(float x)
{
    const float p = progress;
    if (p < 0.0f || x >= 1.0f - p) {
        shown = target;
    } else {
        progress = p + x;
        const float t = x / (1.0f - p);
        shown.env.Lerp(shown.env, target.env, t);
        for (int i = 0; i < 4; ++i)
            shown.colourSum[i] += (target.colourSum[i] - shown.colourSum[i]) * t;
    }
    Evaluate(shown);
}

namespace {

// A sample's visibility request: it holds the sample until served.
class SAMPLE_REQUEST : public objLIGHT_REQUEST {
public:
    explicit SAMPLE_REQUEST(objLIGHT_SAMPLE* sample)
        : objLIGHT_REQUEST(&sample->GetLightSet(), sample->ownerObject, sample->ownerInstance), m_sample(sample)
    {
        m_sample->AddRef();
    }
    ~SAMPLE_REQUEST() override { m_sample->Release(); }
    void Served(int32_t) override { m_sample->LightSetServed(); }

private:
    objLIGHT_SAMPLE* m_sample;
};

}   // namespace

void objLIGHT_SAMPLE::RequestRefresh()
{
    if (GetFlags() & objLSAMPLE_NO_REFRESH)
        return;
    m_refreshRequests.fetch_add(1, std::memory_order_relaxed);
    // A list whose every light is tested where it stands has nothing to ask.
    if (!m_lightSet.AllTested())
        QueueRequest();
}

void objLIGHT_SAMPLE::QueueRequest()
{
    if (m_refreshQueued.exchange(true, std::memory_order_acq_rel))
        return;
    auto* request = new SAMPLE_REQUEST(this);
    objLIGHT_REGISTRY::Get().Queue(request);
    request->Release();
}

void objLIGHT_SAMPLE::LightSetServed()
{
    m_refreshQueued.store(false, std::memory_order_release);
    if (m_lightSet.AnyChanged(true)) {
        const m3dV point = GetPosition();
        dsLOCK_GUARD guard(&m_lock);
        Compute(target, point);
        progress = 0.0f;
    }
    // The budget may have left lights untested: the sample asks again.
    if (!m_lightSet.AllTested() && !(GetFlags() & objLSAMPLE_NO_REFRESH))
        QueueRequest();
}

void objLIGHT_SAMPLE::CopyLightSetFrom(objLIGHT_SAMPLE& other)
{
    if (&other != this)
        m_lightSet.CopyFrom(other.m_lightSet);
}

void objLIGHT_SAMPLE::BorrowLightResults(objLIGHT_SAMPLE& other)
{
    if (&other != this)
        m_lightSet.CopyResults(other.m_lightSet);
}

objLIGHT_SAMPLE* objFindNearestLightSample(const objLIGHT_SAMPLE* excluded, const m3dV& point, float radius)
{
    SAMPLE_LIST& list = gSamples.object;
    dsLOCK_GUARD guard(&list.lock);
    objLIGHT_SAMPLE* best = nullptr;
    float bestSq = std::min(radius * radius, kNearestStart);
    for (objLIGHT_SAMPLE* sample : list.samples) {
        // A sample whose last reference went is in the list until its
        // destructor takes it out: it is passed over.
        if (sample == excluded || !(sample->GetFlags() & objLSAMPLE_SAMPLED) || sample->GetRefCount() <= 0)
            continue;
        const float d2 = (sample->GetPosition() - point).LengthSq();
        if (d2 < bestSq) {
            bestSq = d2;
            best = sample;
        }
    }
    if (best && !best->TryAddRef())
        best = nullptr;
    return best;
}

void objUnregisterLightSample(objLIGHT_SAMPLE* sample)
{
    // A queued request holds a reference, so only a sample that goes
    // without its count (one on the stack) can still be queued.
    objLIGHT_REGISTRY::Get().Forget(&sample->GetLightSet());
    {
        SAMPLE_LIST& list = gSamples.object;
        dsLOCK_GUARD guard(&list.lock);
        const int32_t i = list.samples.FindFrom(sample);
        if (i >= 0)
            list.samples.Erase(i);
    }
}

int32_t objRunLightSetRefreshes() { return objLIGHT_REGISTRY::Get().Process(); }

void objDropLightSetRefreshes() { objLIGHT_REGISTRY::Get().Clear(); }

int32_t objGetLightSampleCount()
{
    SAMPLE_LIST& list = gSamples.object;
    dsLOCK_GUARD guard(&list.lock);
    return list.samples.Count();
}
