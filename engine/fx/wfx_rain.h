// The rain entity "wfx_rain" (under "entity"), its description
// wfxRAIN_DESC and the rain parameters of the record "rain_params".
//
// A description starts with the entity description's defaults, the rain
// parameters' defaults and isParamsRead false; the registration's copy step
// copies the entity part, then the rain parameters (the splash template
// list element by element), then the flag. The first level start of an
// entity reads "rain_params" into its description and sets the flag, so
// the parameters are read once per description.
//
// One rain entity per level: between its level start and level end it owns
// the rain coverage grid (wfx_rain_grid.h), the curtain material and the
// instance of the "splashes" template whose objects are the ground splash
// pool (wfx_rain_splashes.h), placed each update; it is the level's rain
// (wfxGetLevelRain), which the frame's effect drawing asks to draw its
// curtains (wfx_rain_curtains.h) once per view.
//
// Main thread only, except DrawCurtains (the render call), which reads what
// only the level start and level end change.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fx/wfx_rain_curtains.h"
#include "engine/fx/wfx_rain_grid.h"
#include "engine/fx/wfx_rain_splashes.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_pass_ref.h"

class psSECTION;
class m3dCAMERA;
class objINSTANCE;
class wfxSTRIP_RENDERER;
class vidREND_DRIVER;

// The rain's update priority when its class gives none.
constexpr int32_t wfxRAIN_UPDATE_PRIORITY = 43;

// A value with its dispersion ("value", "disp").
struct wfxVALUE_DISP {
    float value = 0.0f;
    float disp = 0.0f;
};

// One entry of the "custom" or "sparks" lists of "rain_params".
struct wfxSPLASH_TPL {
    dsSTRING name;
    dsSTRING tpl;
    m3dV grid{1.0f, 1.0f, 1.0f};
    float outerRadius = 10.0f;
    float innerRadius = 6.0f;
    bool applyTransp = false;
    bool needShootRay = false;
    // Values below 1 other than 0 read as 0.
    float fillHeightStep = 0.0f;
    bool billboardOn = false;
    wfxVALUE_DISP offsetY;
    wfxVALUE_DISP rotX, rotY, rotZ;
    wfxVALUE_DISP scale;
    // The sprite-strip keys ("sparks" entries only).
    dsSTRING tplShape;
    dsSTRING tplTrail;
    float scrollTime = 0.0f;
    float spacing = 0.0f;
    bool invertDirection = false;
    bool useBillboards = false;
    float rotationSpeed = 0.0f;
    int32_t numShapeSprites = 1;   // at least 1

    // "tplShape" and "tplTrail" given, "scrollTime" and "spacing" not 0.
    bool IsStripTemplate() const;
    // Reads the entry's keys; missing keys keep their values.
    void Read(const psSECTION& section, bool sparks);
};

// The rain parameters of the record "rain_params".
class wfxRAIN_PARAMS {
public:
    wfxRAIN_PARAMS() = default;
    wfxRAIN_PARAMS(const wfxRAIN_PARAMS&) = default;
    wfxRAIN_PARAMS& operator=(const wfxRAIN_PARAMS&) = default;
    virtual ~wfxRAIN_PARAMS() = default;

    // Reads the record's sections "rain", "splashes", "custom" and
    // "sparks"; missing keys keep their values, and the templates of the
    // record are appended to those already held.
    virtual void ReadParams(const psSECTION& record);
    // The first template of that name; null for none.
    const wfxSPLASH_TPL* FindTemplate(const char* name) const;

    // "rain": x and z the curtain grid's cell size, y a curtain's height.
    m3dV size{1.0f, 10.0f, 1.0f};
    dsSTRING texNMRM;
    // "rain" "normal".
    float speed = 1.0f;
    float innerRadius = 6.0f;
    float outerRadius = 9.0f;
    float distortScale = 1.0f;
    m3dV mapping{4.0f, 4.0f, 4.0f};
    // "splashes".
    m3dV splashGrid{0.5f, 0.5f, 0.5f};
    float splashPeriod = 0.8f;
    float splashInnerRadius = 5.0f;
    float splashOuterRadius = 5.0f;
    dsSTRING splashTpl;
    dsSTRING extSplashesTpl;
    // "custom" entries first, then "sparks", each in record order.
    dsVECTOR<wfxSPLASH_TPL> templates;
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

// What a view's effect drawing hands the rain: the render driver whose
// scratch buffers take the curtains, the view's camera and whether this is
// the distortion pass.
struct wfxRAIN_VIEW {
    vidREND_DRIVER* driver = nullptr;
    const m3dCAMERA* camera = nullptr;
    bool distortion = false;
};

class wfxRAIN : public entENTITY {
public:
    wfxRAIN();
    ~wfxRAIN() override;

    // The entity's start; the rain becomes the level's rain unless one is.
    bool Init(intptr_t data) override;
    // Reads "rain_params" once per description, takes the curtain material
    // and loads the grid from the level's "rain" block, or builds it and
    // writes the block (see wfx_rain_grid.h).
    bool LevelStart() override;
    // Clears the grid, releases the curtain material and gives the
    // template instances back to the scene.
    void LevelEnd() override;
    void Term() override;
    // The ground splashes around camera 0 of the game camera list; the
    // template instances shown while something is placed.
    void Update() override;

    // The instance of the template that serves under the key, made in the
    // scene on first use; null for an empty or unknown template.
    objINSTANCE* GetTemplateInstance(const char* key, const char* templateName);
    // The ground splashes of one frame for the camera at C looking along D:
    // 0 when the pool is empty, else 1.
    int32_t UpdateGroundSplashes(const m3dV& camera, const m3dV& forward);
    const std::vector<m3dOBJECT*>& GetSplashPool() const { return m_splashPool; }
    // Level start: the objects of each typed grid's template and, for a
    // sprite-strip template, its renderer (kept only when it built strips).
    void BindTypedGrids(const wfxRAIN_PARAMS& params);
    // The typed grids' objects and strips of one frame; whether any grid
    // had work.
    bool FillTypedGrids(const m3dV& camera, const m3dV& forward);
    int32_t GetStripRendererCount() const { return int32_t(m_strips.size()); }
    int32_t GetSplashesPlaced() const { return m_splashesPlaced; }

    // The render call of one view: the effects' time, the render time,
    // then, unless hidden, the curtains when the grid has rows.
    void OnRender(const wfxRAIN_VIEW& view, float frameTime);
    // The curtains of one view (wfx_rain_curtains.cpp); the quads drawn.
    int32_t DrawCurtains(const wfxRAIN_VIEW& view);

    const wfxRAIN_DESC* GetRainDesc() const;
    wfxRAIN_GRID& GetGrid() { return m_grid; }
    const wfxRAIN_GRID& GetGrid() const { return m_grid; }
    // Whether the grid came from the level's block at the last level start.
    bool GridFromCache() const { return m_gridFromCache; }
    // The curtain material: its pass (22, the rain pass, when usable) and
    // record; the curtain texture.
    int32_t GetCurtainKind() const { return m_curtainMaterial.IsEmpty() ? 35 : m_curtainMaterial.pass; }
    txmTEXTURE* GetCurtainTexture() const { return m_curtainTexture.Get(); }
    // Sets the curtain texture and rain-pass record by hand (tools, tests).
    void SetCurtainMaterial(txmTEXTURE* texture, const vidMTL_PASS_REF& material);
    float GetRenderTime() const { return m_renderTime; }
    void SetRenderTime(float seconds) { m_renderTime = seconds; }
    float GetScrollOffset() const { return m_scroll; }
    const m3dV& GetLastCurtainCamera() const { return m_lastCamera; }

private:
    void TakeCurtainMaterial(const wfxRAIN_PARAMS& params);

    wfxRAIN_GRID m_grid;
    wfxCURTAIN_WORK m_curtainWork;
    txmTEXTURE_REF m_curtainTexture;
    vidMTL_PASS_REF m_curtainMaterial;
    // The template instances by key, with their objects placed this frame.
    struct TEMPLATE_INSTANCE {
        dsSTRING key;
        objINSTANCE* instance = nullptr;
        int32_t placed = 0;
    };
    std::vector<TEMPLATE_INSTANCE> m_instances;
    // Per typed grid (by name): its template's placeable objects, the
    // instance they belong to and its strip renderer.
    struct TYPED_BINDING {
        dsSTRING name;
        objINSTANCE* instance = nullptr;
        std::vector<m3dOBJECT*> objects;
        wfxSTRIP_RENDERER* strips = nullptr;
    };
    std::vector<TYPED_BINDING> m_typed;
    std::vector<std::unique_ptr<wfxSTRIP_RENDERER>> m_strips;
    std::vector<m3dOBJECT*> m_splashPool;
    std::vector<wfxSPLASH_PLACEMENT> m_splashPlacements;
    int32_t m_splashesPlaced = 0;
    m3dV m_lastCamera{0.0f, 0.0f, 0.0f};
    float m_scroll = 0.0f;
    float m_renderTime = 0.0f;
    bool m_gridFromCache = false;
};

// The level's rain entity (the first started); null for none.
wfxRAIN* wfxGetLevelRain();
// The frame's effect drawing for one view: the level's rain's render call.
void wfxRainRenderView(const wfxRAIN_VIEW& view, float frameTime);

// Registers "wfx_rain" under "entity" in the actor registry (once), with
// the entity's and the description's factories and the copy step; true
// (and nothing registered) without the registry or "entity".
bool rainRegister();
