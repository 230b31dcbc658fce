#include "engine/fx/sfx_light.h"

#include <cmath>
#include <cstdio>

#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_byte_stream.h"
#include "engine/env/env_light_manager.h"
#include "engine/env/env_light_render.h"
#include "engine/env/env_light_zones.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr uint8_t kMaskBoth = objLIGHTF_ON | objLIGHTF_ON2;
// The two enable bytes, the position and the base intensity.
constexpr int32_t kStateBytes = 2 + 4 * 4;
constexpr float kDebugFarLimits[2] = {20.0f, 30.0f};

// A light class's list of exclusive lights: the head is the newest.
struct LIGHT_CLASS {
    dsSTRID id;
    sfxLIGHT* head = nullptr;
    int32_t frameStamp = -1;
};

dsVECTOR<LIGHT_CLASS>& ClassTable()
{
    static dsVECTOR<LIGHT_CLASS> table;
    return table;
}

LIGHT_CLASS* FindClass(dsSTRID id)
{
    for (LIGHT_CLASS& entry : ClassTable())
        if (entry.id == id)
            return &entry;
    return nullptr;
}

uint8_t KindBits(int32_t kind) { return kind == 0 ? objLIGHTF_ON : kind == 1 ? objLIGHTF_ON2 : kMaskBoth; }

m3dV WorldPosition(m3dOBJECT* node)
{
    m3dMATR world;
    node->GetWorldMatrix(nullptr, &world);
    return m3dV{world.m[3][0], world.m[3][1], world.m[3][2]};
}

// The object the name finds under the bound node; a name that finds nothing
// is reported and gives null.
m3dOBJECT* FindNamed(m3dOBJECT* bound, const dsSTRING& name, const dsSTRING& owner, dsSTRID effect)
{
    m3dOBJECT* found = bound ? m3dOBJECT::FindByPrefix(bound, name.CStr(), int32_t(name.Length())) : nullptr;
    if (!found)
        std::fprintf(stderr, "sfx: %s: object \"%s\" of effect \"%s\" not found\n", owner.CStr(), name.CStr(),
                     effect.GetStr());
    return found;
}

bool ExcludesOthers(const objLIGHT* light)
{
    return light && light->IsOn() && light->desc && std::fabs(light->desc->a) >= 1.0f / 255.0f &&
           light->desc->GetBrightness() > sfxLIGHT_EXCLUDE_BRIGHTNESS;
}

}   // namespace

// --- the description ---------------------------------------------------------------------------

dsCLASS_MASK& sfxLIGHT_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

void sfxLIGHT_DESC::Load(const psSECTION& section)
{
    sfxDESC::Load(section);
    if (section.IsNull())
        return;
    light.Read(section, GetEntry() ? GetEntry()->name.CStr() : "sfx_light");
    nameObjOrigin = section.GetStringDef("nameObjOrigin", nameObjOrigin);
    nameObjOrient = section.GetStringDef("nameObjOrient", nameObjOrient);
    const psSECTION mult = section.GetSectionDef("ColorMultCtrl");
    if (!mult.IsNull() && mult.HasKey("lnrType"))
        nameObjColorMult = mult.GetStringDef("objName", nameObjColorMult);
    const dsSTRING cls = section.GetStringDef("classID", dsSTRING(classId.GetStr()));
    classId = dsSTRID(cls.IsEmpty() ? sfxLIGHT_DEFAULT_CLASS : cls.CStr());
}

void sfxLIGHT_DESC::AssignKeys(const sfxDESC& from)
{
    if (const auto* same = dynamic_cast<const sfxLIGHT_DESC*>(&from))
        *this = *same;
    else
        sfxDESC::AssignKeys(from);
}

sfxEFFECT* sfxLIGHT_DESC::CreateEffect(dsSTRID name) { return new sfxLIGHT(this, name); }

bool sfxLIGHT_DESC::IsExclusive() const
{
    return light.exclusiveDistance > 0.0f && classId != dsSTRID(sfxLIGHT_DEFAULT_CLASS);
}

// --- the effect ------------------------------------------------------------------------------------

sfxLIGHT::sfxLIGHT(sfxLIGHT_DESC* desc, dsSTRID name) : sfxEFFECT(desc, name) {}

sfxLIGHT::~sfxLIGHT()
{
    Unlink();
    if (m_light)
        m_light->Release();
}

const sfxLIGHT_DESC* sfxLIGHT::LightDesc() const { return static_cast<const sfxLIGHT_DESC*>(GetDesc()); }

m3dV sfxLIGHT::LightPosition() const
{
    if (m_origin)
        return WorldPosition(m_origin);
    return m_light && m_light->desc ? m_light->desc->GetPosition() : m3dV{0.0f, 0.0f, 0.0f};
}

void sfxLIGHT::Link()
{
    if (m_linked)
        return;
    const dsSTRID id = LightDesc()->classId;
    LIGHT_CLASS* entry = FindClass(id);
    if (!entry) {
        LIGHT_CLASS fresh;
        fresh.id = id;
        ClassTable().Push(fresh);
        entry = &ClassTable()[ClassTable().Count() - 1];
    }
    m_prev = nullptr;
    m_next = entry->head;
    if (m_next)
        m_next->m_prev = this;
    entry->head = this;
    m_linked = true;
}

void sfxLIGHT::Unlink()
{
    if (!m_linked)
        return;
    if (m_prev)
        m_prev->m_next = m_next;
    else if (LIGHT_CLASS* entry = FindClass(LightDesc()->classId))
        entry->head = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    m_prev = m_next = nullptr;
    m_linked = false;
}

void sfxLIGHT::OnAttach(entENTITY* owner, m3dOBJECT* root)
{
    (void)root;
    const sfxLIGHT_DESC* desc = LightDesc();
    m3dOBJECT* bound = GetNode();
    m_ownerName = owner ? owner->GetName() : dsSTRING();
    if (m_light) {
        m_light->Release();
        m_light = nullptr;
    }
    m_enable = 0;

    if (!desc->nameObjOrigin.IsEmpty()) {
        m_origin = FindNamed(bound, desc->nameObjOrigin, m_ownerName, GetName());
    } else if (bound && bound->instance) {
        const dsSTRING& prefix = bound->instance->GetName();
        m_origin = prefix.IsEmpty() ? nullptr : m3dOBJECT::FindByPrefix(bound, prefix.CStr(), int32_t(prefix.Length()));
        if (!m_origin)
            m_origin = bound;
    } else {
        m_origin = bound;
    }
    m3dOBJECT* orient =
        desc->nameObjOrient.IsEmpty() ? m_origin : FindNamed(bound, desc->nameObjOrient, m_ownerName, GetName());
    m3dOBJECT* mult =
        desc->nameObjColorMult.IsEmpty() ? nullptr : FindNamed(bound, desc->nameObjColorMult, m_ownerName, GetName());

    if (desc->IsExclusive()) {
        Link();
        if (m_origin) {
            const m3dV here = WorldPosition(m_origin);
            const float reach = desc->light.exclusiveDistance;
            for (sfxLIGHT* other = m_next; other; other = other->m_next) {
                if (!other->m_light || (other->LightPosition() - here).LengthSq() >= reach * reach)
                    continue;
                // The first light of the class within reach decides.
                if (ExcludesOthers(other->m_light))
                    return;
                break;
            }
        }
    }

    const dsSTRING name = m_ownerName + "|" + GetName().GetStr();
    gsLIGHT_SOURCES sources;
    sources.position = m_origin;
    sources.orientation = orient;
    sources.multiplier = mult;
    m_light =
        gsCreateRenderLight(gsGetLightManager(), name.CStr(), bound ? bound->instance : nullptr, sources, desc->light);
    if (m_light)
        m_enable = kMaskBoth;
}

void sfxLIGHT::ApplyMask()
{
    if (!m_light || !IsRunning() || (flags & sfxFLAG_SUSPENDED))
        return;
    if (!IsLightAllowedByZone(*m_light))
        m_enable = 0;
    m_light->SetFlags(true, m_enable & kMaskBoth);
    if ((~m_enable) & kMaskBoth)
        m_light->SetFlags(false, (~m_enable) & kMaskBoth);
}

void sfxLIGHT::StartFadeIn()
{
    if (m_light && m_light->IsOn())
        m_light->FadeIn();
}

void sfxLIGHT::OnStart()
{
    if (!m_light)
        return;
    m_light->SwitchOn();
    ApplyMask();
    StartFadeIn();
    if (osDebugOutputOn() && m_light->IsOn()) {
        const dsSTRING line = dsStrFormat("sfx: %s: light \"%s\" on\n", m_ownerName.CStr(), GetName().GetStr());
        osDebugPrint(line.CStr());
    }
}

void sfxLIGHT::OnStop()
{
    if (m_light && m_light->IsOn())
        m_light->FadeOut();
}

void sfxLIGHT::Hide(int32_t kind)
{
    if (!m_light)
        return;
    m_enable = uint8_t(m_enable & ~KindBits(kind));
    ApplyMask();
}

void sfxLIGHT::Show(int32_t kind)
{
    if (!m_light)
        return;
    m_enable = uint8_t(m_enable | KindBits(kind));
    ApplyMask();
    if (IsRunning() && !(flags & sfxFLAG_SUSPENDED))
        StartFadeIn();
}

void sfxLIGHT::OnResume() { ApplyMask(); }

void sfxLIGHT::ThinClass()
{
    LIGHT_CLASS* entry = FindClass(LightDesc()->classId);
    if (!entry)
        return;
    const int32_t frame = gsFRAME_STATE::GetFrameCounter();
    if (entry->frameStamp == frame)
        return;
    entry->frameStamp = frame;
    for (sfxLIGHT* l = entry->head; l; l = l->m_next)
        if (l->m_light)
            l->m_light->flags &= ~objLIGHTF_DISABLED;
    for (sfxLIGHT* a = entry->head; a; a = a->m_next) {
        if (!a->m_light || (a->m_light->flags & objLIGHTF_DISABLED))
            continue;
        const m3dV here = a->LightPosition();
        const float reach = a->LightDesc()->light.exclusiveDistance;
        for (sfxLIGHT* b = a->m_next; b; b = b->m_next) {
            if (!b->m_light || (b->m_light->flags & objLIGHTF_DISABLED))
                continue;
            if ((b->LightPosition() - here).LengthSq() < reach * reach)
                b->m_light->flags |= objLIGHTF_DISABLED;
        }
    }
}

void sfxLIGHT::Update(entENTITY* owner, float timeStep)
{
    (void)owner;
    (void)timeStep;
    if (!m_light)
        return;
    if (dbgId == sfxLIGHT_DEBUG_ID) {
        m_light->farLimits[0] = kDebugFarLimits[0];
        m_light->farLimits[1] = kDebugFarLimits[1];
    }
    if (m_linked)
        ThinClass();
}

void sfxLIGHT::SetScale(float scale)
{
    if (m_light && m_light->desc)
        m_light->desc->radiusFactor[0] *= scale;
}

void sfxLIGHT::SetIntensity(float intensity)
{
    if (m_light && m_light->desc)
        m_light->desc->intensity[0] = intensity;
}

void sfxLIGHT::SaveState(dsBYTE_STREAM& file)
{
    sfxEFFECT::SaveState(file);
    const bool withLight = m_light && m_light->desc && IsRunning();
    const int32_t size = withLight ? kStateBytes : 0;
    file.WriteElements(&size, 4, 4);
    if (!withLight)
        return;
    const uint8_t on[2] = {uint8_t((m_light->flags & objLIGHTF_ON) ? 1 : 0),
                           uint8_t((m_light->flags & objLIGHTF_ON2) ? 1 : 0)};
    file.WriteElements(on, 2, 1);
    const m3dV p = m_light->desc->GetPosition();
    const float values[4] = {p.x, p.y, p.z, m_light->desc->intensity[0]};
    file.WriteElements(values, 16, 4);
}

bool sfxLIGHT::LoadState(dsBYTE_STREAM& file)
{
    if (!sfxEFFECT::LoadState(file))
        return false;
    int32_t size = 0;
    if (file.GetRemainingBytes() < 4)
        return false;
    file.ReadElements(&size, 4, 4);
    if (size < 0 || size > file.GetRemainingBytes())
        return false;
    if (m_light) {
        m_light->SetFlags(false, kMaskBoth | objLIGHTF_FADING_OUT);
    }
    int32_t left = size;
    if (m_light && m_light->desc && size >= kStateBytes) {
        uint8_t on[2];
        float values[4];
        file.ReadElements(on, 2, 1);
        file.ReadElements(values, 16, 4);
        left -= kStateBytes;
        m_light->SetFlags(true, (on[0] ? objLIGHTF_ON : 0u) | (on[1] ? objLIGHTF_ON2 : 0u));
        m_light->desc->matrix.m[3][0] = values[0];
        m_light->desc->matrix.m[3][1] = values[1];
        m_light->desc->matrix.m[3][2] = values[2];
        if (std::isfinite(values[3]))
            m_light->desc->intensity[0] = values[3];
    }
    uint8_t scratch[64];
    while (left > 0) {
        const int32_t n = left < int32_t(sizeof(scratch)) ? left : int32_t(sizeof(scratch));
        file.ReadElements(scratch, n, 1);
        left -= n;
    }
    return true;
}

bool sfxRegisterLight() { return sfxRegisterKind<sfxLIGHT_DESC>("sfx_light", "sfx_base", &sfxDESC::ClassMask()); }

sfxLIGHT* sfxFirstLightOfClass(dsSTRID lightClass)
{
    LIGHT_CLASS* entry = FindClass(lightClass);
    return entry ? entry->head : nullptr;
}
