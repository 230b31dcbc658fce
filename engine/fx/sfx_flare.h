// The effect kind "sfx_flare": a lens flare of the flare manager
// (gsFLARE_MNG, env_flares.h) at the effect's object.
//
// Keys, after the base keys: every key of a flare description
// (gsFLARE_DESC, env_flare_desc.h) in the same section; "ScaleMultCtrl"
// {"objName"}, read only when that section has "lnrType". The description's
// resources are its flare texture ("nameTex").
//
// Binding makes a flare with its own copy of the flare description, placed
// on the bound node of the owner's instance and hidden (gsFLARE_HIDDEN)
// until the effect starts; "ScaleMultCtrl"'s object must be found under the
// bound node, else (one line on stderr for a name that finds nothing) the
// flare goes without its scale controller. The manager owns the flare; the
// effect holds it by weak reference and removes it when the effect goes.
// Start shows it and stop hides it; Hide(kind) and Show(kind) switch view
// 0, view 1 or (any other kind) both; SetParam("scale", x) sets its scale.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/env/env_flare_desc.h"
#include "engine/env/env_flares.h"
#include "engine/fx/sfx_entity_effects.h"

class sfxFLARE_DESC : public sfxDESC {
public:
    void Load(const psSECTION& section) override;
    void AssignKeys(const sfxDESC& from) override;
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    // Takes the flare texture when a name is set and none is held; an empty
    // name lets the held one go.
    void AcquireResources() override;
    void ReleaseResources() override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    gsFLARE_DESC flare;
    dsSTRING nameObjScale;
};

class sfxFLARE : public sfxEFFECT {
public:
    sfxFLARE(sfxFLARE_DESC* desc, dsSTRID name);
    ~sfxFLARE() override;

    void OnAttach(entENTITY* owner, m3dOBJECT* root) override;
    void OnStart() override;
    void OnStop() override;
    void Hide(int32_t kind) override;
    void Show(int32_t kind) override;
    void SetParam(const char* name, float value) override;

    // The flare; null before binding or once the manager let it go.
    gsFLARE* GetFlare() const { return m_flare.Get(); }

private:
    void Drop();

    dsWEAK_REF<gsFLARE> m_flare;
    gsFLARE_DESC* m_flareDesc = nullptr;   // the flare's own, valid while the flare lives
};

// Registers "sfx_flare" under "sfx_base"; false without the registry.
bool sfxRegisterFlare();
