// An instance's lighting sample and its view object list.
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light_sample.h"

namespace {

// Hide flags that keep an object out of the view object list.
constexpr uint32_t kViewObjectHidden = 0x400000 | 0x4000000 | 0x1;
// View bit 0: the object is left out when the list skips.
constexpr uint8_t kViewBitSkipped = 0x1;
// Nodes deeper than this are not walked.
constexpr int kMaxSampleDepth = 256;

// newSample held in place of the current one (raised before the old one is
// released).
void Assign(objLIGHT_SAMPLE*& slot, objLIGHT_SAMPLE* newSample)
{
    // Raising first matters when newSample is already in the slot: a count of 1 goes to 2 and back
    // to 1 instead of touching 0.
    if (newSample)
        newSample->AddRef();
    objLIGHT_SAMPLE* old = slot;
    slot = newSample;
    if (old)
        old->Release();
}

void ReplaceIn(m3dOBJECT* object, objLIGHT_SAMPLE* oldSample, objLIGHT_SAMPLE* newSample, int depth)
{
    // A null oldSample ends the walk at once; otherwise it would match every geometry that has no
    // sample and hand it the new one.
    if (!object || !oldSample || depth > kMaxSampleDepth)
        return;
    // Geometry that holds some other sample keeps it. The children are walked whether or not this
    // object matched.
    if (object->faceCount > 0 && object->geom && object->geom->lightSample == oldSample)
        Assign(object->geom->lightSample, newSample);
    for (m3dOBJECT* child = object->firstChild; child; child = object->NextChild(child))
        ReplaceIn(child, oldSample, newSample, depth + 1);
}

}   // namespace

void objReplaceLightSample(m3dOBJECT* object, objLIGHT_SAMPLE* oldSample, objLIGHT_SAMPLE* newSample)
{
    ReplaceIn(object, oldSample, newSample, 0);
}

// A non-null result carries a reference that the caller must release. It is added under the lock,
// so the sample cannot be swapped out between reading the pointer and raising its count.
objLIGHT_SAMPLE* objINSTANCE::GetLightSample()
{
    dsLOCK_GUARD guard(&m_lock);
    if (m_lightSample)
        m_lightSample->AddRef();
    return m_lightSample;
}

void objINSTANCE::SetLightSample(objLIGHT_SAMPLE* sample)
{
    dsLOCK_GUARD guard(&m_lock);
    if (sample) {
        // The objects go first, while m_lightSample still names the old sample to look for.
        objReplaceLightSample(root, m_lightSample, sample);
        Assign(m_lightSample, sample);
    } else if (!m_lightSample) {
        // Null creates a sample only when none is held; it does not drop a held one, which is what
        // ReleaseLightSample does.
        m_lightSample = new objLIGHT_SAMPLE(this, nullptr);
        if ((GetFlags() & objINST_SURFACE_SAMPLING) && !(GetFlags2() & objINST2_UPDATE_LIGHT_SET))
            m_lightSample->SetFlagsOn(objLSAMPLE_STATIC);
    }
    if (m_lightSample)
        m_lightSample->ownerInstance = this;
}

void objINSTANCE::ReleaseLightSample()
{
    dsLOCK_GUARD guard(&m_lock);
    Assign(m_lightSample, nullptr);
}

void objINSTANCE::CopyLightingFrom(objINSTANCE& other)
{
    if (&other == this)
        return;
    // Each call takes and drops one instance's lock, so the two locks are not held together here.
    // The references keep both samples alive during the copy and are released below.
    objLIGHT_SAMPLE* own = GetLightSample();
    objLIGHT_SAMPLE* theirs = other.GetLightSample();
    if (own && theirs) {
        own->CopyLightSetFrom(*theirs);
        // Objects that share the instance's own sample are passed over, as it already has the new
        // light set; the others are copied from it.
        for (m3dOBJECT* object : m_objects)
            if (object && object->geom && object->geom->lightSample && object->geom->lightSample != own)
                object->geom->lightSample->CopyLightSetFrom(*own);
    }
    if (own)
        own->Release();
    if (theirs)
        theirs->Release();
}

bool objINSTANCE::IsViewObject(const m3dOBJECT* object, bool skip) const
{
    return object && object->faceCount > 0 && !(object->hideFlags & kViewObjectHidden) &&
           (!skip || !(object->byte & kViewBitSkipped));
}

void objINSTANCE::BuildViewObjectList(bool skip)
{
    // An instance without objects keeps its present list and skip setting, so a list given through
    // SetViewObjectList survives this call.
    if (m_objects.IsEmpty())
        return;
    m_viewSkip = skip;
    m_viewObjects.Clear();
    for (m3dOBJECT* object : m_objects)
        if (IsViewObject(object, skip))
            m_viewObjects.Push(object);
    m_viewObjects.ShrinkToFit();
}

void objINSTANCE::SetViewObjectList(m3dOBJECT* const* objects, int32_t count)
{
    m_viewObjects.Clear();
    // A null array leaves the list empty whatever the count.
    for (int32_t i = 0; objects && i < count; ++i)
        m_viewObjects.Push(objects[i]);
    m_viewObjects.ShrinkToFit();
}
