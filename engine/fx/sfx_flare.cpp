/*
 * Shows a lens flare as an entity effect: the description parses the flare's settings, and
 * attaching builds a flare from a private copy of them and hands it to the flare manager. Start
 * and stop only toggle that flare's hidden flag, so the flare lasts from one attach to the next or
 * to the destructor. Until an attach succeeds there is no flare, and the other operations do
 * nothing.
 */
#include "engine/fx/sfx_flare.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/env/env_flares.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

namespace {

// Kind 0 or 1 switches that view alone; any other value, such as -1, switches both.
void SetViews(gsFLARE* flare, int32_t kind, bool on)
{
    if (kind == 0 || kind == 1) {
        flare->SetViewEnabled(kind, on);
        return;
    }
    flare->SetViewEnabled(0, on);
    flare->SetViewEnabled(1, on);
}

}   // namespace

dsCLASS_MASK& sfxFLARE_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

void sfxFLARE_DESC::Load(const psSECTION& section)
{
    sfxDESC::Load(section);
    if (section.IsNull())
        return;
    flare.Load(section);
    const psSECTION scale = section.GetSectionDef("ScaleMultCtrl");
    // Without "lnrType" the object name is not read, so an inherited one stays.
    if (!scale.IsNull() && scale.HasKey("lnrType"))
        nameObjScale = scale.GetStringDef("objName", nameObjScale);
}

void sfxFLARE_DESC::AssignKeys(const sfxDESC& from)
{
    // The cast also matches classes derived from this one; a plain "sfx_base" parent passes on
    // just the base keys.
    if (const auto* same = dynamic_cast<const sfxFLARE_DESC*>(&from))
        *this = *same;
    else
        sfxDESC::AssignKeys(from);
}

sfxEFFECT* sfxFLARE_DESC::CreateEffect(dsSTRID name) { return new sfxFLARE(this, name); }

void sfxFLARE_DESC::AcquireResources()
{
    if (flare.textureName.IsEmpty())
        flare.texture = txmTEXTURE_REF();
    else if (!flare.HasTexture())
        flare.LoadTexture(GetEntry() ? GetEntry()->name.CStr() : "sfx_flare");
}

void sfxFLARE_DESC::ReleaseResources() { flare.texture = txmTEXTURE_REF(); }

sfxFLARE::sfxFLARE(sfxFLARE_DESC* desc, dsSTRID name) : sfxEFFECT(desc, name) {}

sfxFLARE::~sfxFLARE() { Drop(); }

void sfxFLARE::Drop()
{
    if (gsFLARE* flare = m_flare.Get())
        gsFlareRemove(flare);
    m_flare.Set(nullptr);
    // Points into the description the flare owns, so it must not outlive the flare.
    m_flareDesc = nullptr;
}

void sfxFLARE::OnAttach(entENTITY* owner, m3dOBJECT* root)
{
    (void)root;
    Drop();
    if (!gsFLARE_MNG::Ensure())
        return;
    const auto* desc = static_cast<const sfxFLARE_DESC*>(GetDesc());
    // A copy per effect keeps SetParam and the controller reset below from changing the
    // description other effects share.
    auto copy = std::make_unique<gsFLARE_DESC>(desc->flare);
    m3dOBJECT* bound = GetNode();
    if (!desc->nameObjScale.IsEmpty()) {
        const m3dOBJECT* found =
            bound ? m3dOBJECT::FindByPrefix(bound, desc->nameObjScale.CStr(), int32_t(desc->nameObjScale.Length()))
                  : nullptr;
        if (!found) {
            std::fprintf(stderr, "sfx: %s: object \"%s\" of effect \"%s\" not found\n",
                         owner ? owner->GetName().CStr() : "", desc->nameObjScale.CStr(), GetName().GetStr());
            // An unknown object costs the flare its scale controller, not its existence.
            copy->scaleController = objVALUE_SOURCE_HANDLE();
        }
    } else {
        copy->scaleController = objVALUE_SOURCE_HANDLE();
    }
    // Taken before the move, which leaves `copy` null.
    gsFLARE_DESC* own = copy.get();
    auto* flare = new gsFLARE(std::move(copy));
    m_flareDesc = own;
    flare->SetName(owner ? owner->GetName() + "|" + GetName().GetStr() : dsSTRING(GetName().GetStr()));
    // The entity keeps its instance: the flare is attached to it and owns
    // none (the manager deletes a flare's own instance with the flare).
    objINSTANCE* instance = bound ? bound->instance : (owner ? owner->GetInstance() : nullptr);
    // Effects begin stopped, so the flare stays hidden until OnStart.
    flare->SetFlags(uint8_t(flare->GetFlags() | gsFLARE_HIDDEN));
    // A bound node's instance is used even when null; the owner's counts only without a node.
    if (instance)
        flare->AttachTo(bound, instance, false);
    gsFLARE_MNG::Get()->AddFlare(flare);
    m_flare.Set(flare);
}

void sfxFLARE::OnStart()
{
    if (gsFLARE* flare = m_flare.Get())
        flare->SetFlags(uint8_t(flare->GetFlags() & ~gsFLARE_HIDDEN));
}

void sfxFLARE::OnStop()
{
    if (gsFLARE* flare = m_flare.Get())
        flare->SetFlags(uint8_t(flare->GetFlags() | gsFLARE_HIDDEN));
}

void sfxFLARE::Hide(int32_t kind)
{
    if (gsFLARE* flare = m_flare.Get())
        SetViews(flare, kind, false);
}

void sfxFLARE::Show(int32_t kind)
{
    if (gsFLARE* flare = m_flare.Get())
        SetViews(flare, kind, true);
}

void sfxFLARE::SetParam(const char* name, float value)
{
    if (name && std::strcmp(name, "scale") == 0 && m_flare.Get() && m_flareDesc)
        m_flareDesc->scale = value;
}

bool sfxRegisterFlare() { return sfxRegisterKind<sfxFLARE_DESC>("sfx_flare", "sfx_base", &sfxDESC::ClassMask()); }
