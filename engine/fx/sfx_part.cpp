#include "engine/fx/sfx_part.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/actor/ent_entity.h"
#include "engine/fx/part_emitter.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr float kPartScaleEpsilon = 1e-6f;

}   // namespace

// --- the description --------------------------------------------------------------------

dsCLASS_MASK& sfxPART_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

sfxPART_DESC::sfxPART_DESC()
{
    degFar.radStart = 20.0f;
    degFar.radEnd = 40.0f;
    degFar.scaleIntensity = 0.3f;
}

void sfxPART_DESC::Load(const psSECTION& section)
{
    sfxDESC::Load(section);
    if (section.IsNull())
        return;
    isDelayCreation = section.GetBoolDef("isDelayCreation", isDelayCreation) != 0;
    scale = section.GetFloatDef("scale", scale);
    renderPassId = uint8_t(section.GetIntDef("renderPassId", renderPassId));
    timeScaleMP = section.GetFloatDef("timeScaleMP", timeScaleMP);
    sfxReadDegradation(section, "degNear", degNear);
    sfxReadDegradation(section, "degFar", degFar);

    // Copies of the inherited emitter descriptions, so that changing one
    // leaves the parent's as it is.
    for (dsREF_PTR<DParticles>& emitter : emitters) {
        dsREF_PTR<DParticles> copy(new DParticles(*emitter));
        copy->owner = this;
        copy->lastBound = nullptr;
        emitter = copy;
    }
    const psSECTION list = section.GetSectionDef("emitters");
    for (int i = 0; !list.IsNull() && i < list.Count(); ++i) {
        const dsSTRID key = list.GetKeyName(i);
        const psSECTION entry = psSECTION::FromData(list.GetValueAt(i));
        if (entry.IsNull()) {
            osErrorOutput("sfx: %s: emitters: %s is no section, skipped", GetEntry() ? GetEntry()->name.CStr() : "?",
                          key.IsEmpty() ? "?" : key.GetStr());
            continue;
        }
        DParticles* emitter = FindEmitter(key.GetStr());
        if (!emitter) {
            dsREF_PTR<DParticles> created(new DParticles());
            created->owner = this;
            emitters.push_back(created);
            emitter = created.Get();
        }
        emitter->Load(entry);
    }
    for (dsREF_PTR<DParticles>& emitter : emitters) {
        if (emitter->degNear.isDefault)
            emitter->degNear = degNear;
        if (emitter->degFar.isDefault)
            emitter->degFar = degFar;
        if (!emitter->constraintNames.empty())
            if (DParticles* constrained = FindEmitter(emitter->constraintNames[0].CStr()))
                constrained->size = emitter->size;
    }
    // Each description's shader block, then its texture (through the
    // aliases) once the texture manager is there: an emitter without one
    // is not drawn.
    for (dsREF_PTR<DParticles>& emitter : emitters) {
        emitter->Finish();
        emitter->AcquireResources();
    }
    emitters.shrink_to_fit();
}

void sfxPART_DESC::AssignKeys(const sfxDESC& from)
{
    if (const auto* same = dynamic_cast<const sfxPART_DESC*>(&from))
        *this = *same;
    else
        sfxDESC::AssignKeys(from);
}

sfxEFFECT* sfxPART_DESC::CreateEffect(dsSTRID name) { return new sfxPART(this, name); }

void sfxPART_DESC::AcquireResources()
{
    for (dsREF_PTR<DParticles>& emitter : emitters)
        emitter->AcquireResources();
}

void sfxPART_DESC::ReleaseResources()
{
    for (dsREF_PTR<DParticles>& emitter : emitters)
        emitter->ReleaseResources();
}

void sfxPART_DESC::OnTextureReloaded(txmTEXTURE* texture)
{
    for (dsREF_PTR<DParticles>& emitter : emitters)
        emitter->OnTextureReloaded(texture);
}

DParticles* sfxPART_DESC::FindEmitter(const char* name) const
{
    for (const dsREF_PTR<DParticles>& emitter : emitters)
        if (!emitter->name.IsEmpty() && std::strcmp(emitter->name.GetStr(), name) == 0)
            return emitter.Get();
    return nullptr;
}

bool sfxRegisterPart() { return sfxRegisterKind<sfxPART_DESC>("sfx_part", "sfx_base", &sfxDESC::ClassMask()); }

// --- the effect -------------------------------------------------------------------------

sfxPART::sfxPART(sfxPART_DESC* desc, dsSTRID name) : sfxEFFECT(desc, name) {}

sfxPART::~sfxPART()
{
    for (partEMITTER* record : m_records) {
        record->flags2 |= partFLAG2_RELEASE;
        record->owner = nullptr;
        record->Release();
    }
}

void sfxPART::CreateEmitters(m3dOBJECT* node)
{
    const sfxPART_DESC* desc = PartDesc();
    if (!desc)
        return;
    m_records.reserve(desc->emitters.size());
    for (const dsREF_PTR<DParticles>& emitter : desc->emitters) {
        auto* record = new partEMITTER();
        if (record->GetSlotIndex() < 0) {
            record->Release();
            continue;
        }
        record->owner = this;
        emitter->Bind(record, node);
        m_records.push_back(record);
    }
    m_records.shrink_to_fit();
    m_attachedLinks = 0;
    for (const dsREF_PTR<DParticles>& emitter : desc->emitters)
        m_attachedLinks += emitter->LinkAttachedEmitters(m_records);
    if (std::fabs(1.0f - desc->scale) >= kPartScaleEpsilon)
        SetScale(desc->scale);
    ReportBound(node);
}

void sfxPART::ReportBound(const m3dOBJECT* node) const
{
    if (!osDebugOutputOn())
        return;
    const char* on = !m_ownerName.IsEmpty() ? m_ownerName.CStr() : node && *node->GetName() ? node->GetName() : "?";
    const int32_t count = GetRecordCount();
    char line[160];
    std::snprintf(line, sizeof(line), "particles: %d emitter%s bound on %.100s\n", int(count), count == 1 ? "" : "s",
                  on);
    osDebugPrint(line);
    if (m_attachedLinks <= 0)
        return;
    std::snprintf(line, sizeof(line), "particles: %.100s links %d attached emitter%s\n", on, int(m_attachedLinks),
                  m_attachedLinks == 1 ? "" : "s");
    osDebugPrint(line);
}

void sfxPART::SetNode(m3dOBJECT* node)
{
    sfxEFFECT::SetNode(node);
    for (partEMITTER* record : m_records) {
        record->attachment = node;
        record->localFrame = node;
        if (node && record->desc && (record->desc->flags & partDESC_AREA_EMISSION))
            record->BuildSurface(node);
    }
}

void sfxPART::SetTimeScale(float value)
{
    for (partEMITTER* record : m_records)
        record->timeScale = value;
}

void sfxPART::SetScale(float scale)
{
    for (partEMITTER* record : m_records) {
        record->scale *= scale;
        record->force = m3dV{record->force.x * scale, record->force.y * scale, record->force.z * scale};
    }
}

void sfxPART::SetAbsoluteScale(float scale)
{
    for (partEMITTER* record : m_records)
        record->scale = scale;
}

bool sfxPART::IsEmpty() const
{
    for (const partEMITTER* record : m_records)
        if (record->HasParticles())
            return false;
    return true;
}

void sfxPART::Kill()
{
    bool busy = false;
    for (partEMITTER* record : m_records) {
        record->Stop();
        busy = busy || record->HasParticles();
    }
    if (!busy)
        return;
    for (partEMITTER* record : m_records)
        record->flags2 |= partFLAG2_DROP_ALL;
}

void sfxPART::OnAttach(entENTITY* owner, m3dOBJECT* root)
{
    (void)root;
    m_ownerName = owner ? owner->GetName() : dsSTRING();
    const sfxPART_DESC* desc = PartDesc();
    if (desc && desc->isDelayCreation)
        m_creationPending = true;
    else
        CreateEmitters(GetNode());
}

void sfxPART::OnStart()
{
    if (m_creationPending) {
        CreateEmitters(GetNode());
        m_creationPending = false;
        if (flags & (sfxFLAG_HIDDEN | sfxFLAG_HIDDEN_VIEW0))
            SetHidden(0, true);
        if (flags & (sfxFLAG_HIDDEN | sfxFLAG_HIDDEN_VIEW1))
            SetHidden(1, true);
    }
    for (partEMITTER* record : m_records)
        record->StartGated();
    ReportRecords();
}

void sfxPART::OnStop()
{
    for (partEMITTER* record : m_records)
        record->Stop();
}

void sfxPART::SetHidden(int32_t view, bool hidden)
{
    uint16_t bits = 0;
    if (view == 0 || view == -1)
        bits |= partFLAG2_HIDDEN_VIEW0;
    if (view == 1 || view == -1)
        bits |= partFLAG2_HIDDEN_VIEW1;
    for (partEMITTER* record : m_records)
        record->flags2 = hidden ? uint16_t(record->flags2 | bits) : uint16_t(record->flags2 & ~bits);
}

void sfxPART::Hide(int32_t view) { SetHidden(view, true); }

void sfxPART::Show(int32_t view) { SetHidden(view, false); }

void sfxPART::OnSuspend()
{
    for (partEMITTER* record : m_records)
        record->Pause();
}

void sfxPART::OnResume()
{
    for (partEMITTER* record : m_records)
        record->Resume();
}

void sfxPART::Update(entENTITY* owner, float timeStep)
{
    (void)timeStep;
    if (owner)
        return;
    for (partEMITTER* record : m_records) {
        record->attachment = nullptr;
        record->localFrame = nullptr;
    }
}

void sfxPART::SetColor(float r, float g, float b, float a)
{
    for (partEMITTER* record : m_records) {
        if (record->desc && (record->desc->flags & (partDESC_USE_DISTORTION | partDESC_NO_COLORIZE)))
            continue;
        record->tint[0] = r;
        record->tint[1] = g;
        record->tint[2] = b;
        record->tint[3] = a;
        record->ComputeColorScale();
    }
}

void sfxPART::SetIntensity(float intensity)
{
    for (partEMITTER* record : m_records)
        if (record->desc)
            record->rate = record->desc->intensity.value * intensity;
}

partEMITTER* sfxPART::GetRecord(int32_t index) const
{
    return index >= 0 && index < GetRecordCount() ? m_records[size_t(index)] : nullptr;
}

void sfxPART::ReportRecords() const
{
    if (!osDebugOutputOn())
        return;
    const int32_t count = GetRecordCount();
    std::string line = "part: ";
    line += GetName().IsEmpty() ? "?" : GetName().GetStr();
    line += ": " + std::to_string(count) + (count == 1 ? " emitter" : " emitters");
    for (int32_t i = 0; i < count; ++i) {
        line += i == 0 ? (count == 1 ? " in slot " : " in slots ") : (i + 1 == count ? " and " : ", ");
        line += std::to_string(m_records[size_t(i)]->GetSlotIndex());
    }
    line += "\n";
    osDebugPrint(line.c_str());
}
