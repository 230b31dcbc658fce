// The rain entity's class "wfx_rain" (under "entity") and its description
// wfxRAIN_DESC: the entity description, the rain parameter set and the flag
// that says whether the parameters were read into this description.
//
// A description starts with the entity description's defaults, the rain
// parameter set's defaults and isParamsRead false; the registration's copy
// step copies the entity part, then the rain parameters, then the flag. The
// rain entity sets the flag once it has read "rain_params" into the
// description, so the parameters are read once per description. Deleting a
// description through either base destroys all of it.
//
// The rain parameter set holds no settings yet and its reader reads
// nothing; the rain entity's objects are plain entities until the rain
// itself is built.
//
// Main thread only.
#pragma once

#include "engine/actor/ent_desc.h"

class psSECTION;

// The rain's update priority when its class gives none.
constexpr int32_t wfxRAIN_UPDATE_PRIORITY = 43;

// The rain parameters of the record "rain_params".
class wfxRAIN_PARAMS {
public:
    wfxRAIN_PARAMS() = default;
    wfxRAIN_PARAMS(const wfxRAIN_PARAMS&) = default;
    wfxRAIN_PARAMS& operator=(const wfxRAIN_PARAMS&) = default;
    virtual ~wfxRAIN_PARAMS() = default;

    // Reads the record's sections into the set; missing keys keep their
    // values.
    virtual void ReadParams(const psSECTION& record);
};

class wfxRAIN_DESC : public entity, public wfxRAIN_PARAMS {
public:
    wfxRAIN_DESC() = default;
    wfxRAIN_DESC(const wfxRAIN_DESC&) = default;
    wfxRAIN_DESC& operator=(const wfxRAIN_DESC&) = default;
    ~wfxRAIN_DESC() override = default;

    // The entity keys; then, unless the class section gave a priority, the
    // update priority 43.
    void DeclareFields(const psSECTION& section, const char* context) override;

    // True once the rain entity read the parameters into this description.
    bool isParamsRead = false;
};

// Registers "wfx_rain" under "entity" in the actor registry (once), with
// the description's factory and copy step; true (and nothing registered)
// without the registry or "entity".
bool rainRegister();
