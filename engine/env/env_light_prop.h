// "light": the entity property that carries a render light made from a
// light description (env_light_desc.h). Its keys, after the entity
// property keys: "desc", the light description record (the file NAME.ps
// of the packages, its section NAME); "name", the render light's name, by
// which the light zones switch it (the record's name without it); "node",
// the node of the owner's model the light sits on (the model's root
// without it or when the model has no node of that name).
//
// Init makes the render light (gsCreateRenderLight) on the owner's
// instance and switches it on in both views; Term lets it go. A record
// that does not read is one log line naming it, and the property carries
// no light.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_string.h"
#include "engine/env/env_light_desc.h"
#include "engine/os/ds_class_mask.h"

class objLIGHT;

class gsLIGHT_PROP_DESC : public propENT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    dsSTRING record;
    dsSTRING lightName;
    dsSTRING node;
    gsLIGHT_DESC light;
    bool hasLight = false;   // the record was read

    static dsCLASS_MASK s_classMask;
};

class gsLIGHT_PROP : public propENT {
public:
    ~gsLIGHT_PROP() override;
    bool Init() override;
    void Term() override;
    objLIGHT* GetLight() const { return m_light; }

private:
    void Release();

    objLIGHT* m_light = nullptr;   // one reference held
};

// Registers the property "light" (parent "prop_ent"); true without the
// property registry, false when it lacks "prop_ent".
bool gsRegisterLightProperty();
