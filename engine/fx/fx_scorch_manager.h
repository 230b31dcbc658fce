// The actor "scorch_manager" (parent "iactor", update priority 85): the one
// decal manager of the game (fx_decal_manager.h) with its class settings.
//
// Class keys, each keeping the current value when missing, in this order:
// "voxDistOff" (160), "voxDistFarm" (200), "voxDistUnfarm" (120),
// "memMaxUsedForStatMax" (262144), "memMaxSUsedForDynMax" (131072) and
// "aliases" (an array of parameter-record names: every section key of each
// record is a texture set of that name; the table is emptied first).
//
// Messages: the start subscribes it to the entities' termination (1039),
// whose dynamic batches lose their object; each update runs the farming
// step with the game cameras' positions standing for the local players;
// the level's objects made (1015) read the texture sets again, build the
// grid over the scene's box and load the level's pre-placed decals (the level file's name with the
// extension ".scr", beside it; a missing file is none); the level's end
// (1013) empties everything. With TVX_DEBUG_OUTPUT=1 the end first says
// "decals: S static, D dynamic, SB of LIMIT and DB of LIMIT bytes" on
// stderr (also at shut-down while a level's decals are held).
//
// The renderer reaches the manager through fxDecalsUpdateViews and
// fxDecalsDraw (installed by the application as the renderer's decal hook),
// on the frames that handle decals (gsrDecalsEnabled).
//
// Main thread, but for the two render calls, which take the decal lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/fx/fx_decal_manager.h"

class m3dCAMERA;
class vidREND_DRIVER;

inline constexpr const char fxSCORCH_MANAGER_CLASS[] = "scorch_manager";
inline constexpr int32_t fxSCORCH_UPDATE_PRIORITY = 85;

class fxSCORCH_DESC : public iactor {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;

    DecalManagerSettings settings;
    std::vector<dsSTRING> aliases;
};

class fxSCORCH_MANAGER : public iaIACTOR {
public:
    fxSCORCH_MANAGER() = default;
    ~fxSCORCH_MANAGER() override;

    bool Init(intptr_t data) override;
    void Update() override;
    void Term() override;
    void OnLevelEnded() override;
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    DecalManager& Decals() { return m_decals; }
    // The settings and texture sets of the class description.
    void ApplyDescription();
    // Builds the grid over the box and loads the level's ".scr" (`levelFile`
    // the level's file: its name with the extension replaced; "" none).
    void OnLevelObjects(const m3dBOX& level, const char* levelFile);
    // The statistics line (with TVX_DEBUG_OUTPUT=1), then everything emptied.
    void EndLevel();

private:
    DecalManager m_decals;
    bool m_holdsLevel = false;
};

// Registers the class (when the actor registry exists) and starts the one
// manager; true without an actor registry. Then fxGetDecalManager answers.
bool fxStartScorchManager();
void fxStopScorchManager();
fxSCORCH_MANAGER* fxGetScorchManager();
// The manager's decals: the actor's, or, without one, none (null).
DecalManager* fxGetDecalManager();

// The line the level's end prints.
std::string fxDecalStatsLine(const DecalManager& decals);

// The renderer's calls: once a rendered frame with the frame's views, and
// once a decal stage (0 opaque, 2 translucent) per view.
void fxDecalsUpdateViews(const m3dCAMERA* const* cameras, int32_t count);
void fxDecalsDraw(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, int32_t pass);
