// Test support: the effect kind "t_counting", whose effects count the
// kind's calls (starts, stops, hides, shows, attachments, updates) and keep
// the scales they get and the owner of their last update.
#pragma once

#include <vector>

#include "engine/fx/sfx_entity_effects.h"

namespace sfx_test {

class COUNT_EFFECT : public sfxEFFECT {
public:
    using sfxEFFECT::sfxEFFECT;
    void OnStart() override { ++starts; }
    void OnStop() override { ++stops; }
    void Hide(int32_t view) override
    {
        ++hides;
        lastView = view;
    }
    void Show(int32_t view) override
    {
        ++shows;
        lastView = view;
    }
    void SetScale(float scale) override { scales.push_back(scale); }
    void OnAttach(entENTITY* owner, m3dOBJECT* root) override
    {
        sfxEFFECT::OnAttach(owner, root);
        ++attaches;
    }
    void Update(entENTITY* owner, float timeStep) override
    {
        sfxEFFECT::Update(owner, timeStep);
        ++updates;
        lastOwner = owner;
    }
    int starts = 0, stops = 0, hides = 0, shows = 0, lastView = 99, attaches = 0, updates = 0;
    entENTITY* lastOwner = nullptr;
    std::vector<float> scales;
};

class COUNT_DESC : public sfxDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    sfxEFFECT* CreateEffect(dsSTRID name) override { return new COUNT_EFFECT(this, name); }
    static dsCLASS_MASK& ClassMask()
    {
        static dsCLASS_MASK mask;
        return mask;
    }
};

// Registers "t_counting" under "sfx_base" (the registry must be there).
inline bool RegisterCountKind() { return sfxRegisterKind<COUNT_DESC>("t_counting", "sfx_base", &sfxDESC::ClassMask()); }

}   // namespace sfx_test
