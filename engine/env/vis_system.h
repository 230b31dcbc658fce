// visSYSTEM: the visibility system ("dom_vis_sys"), the system actor of the
// visibility domains (vis_domain.h).
//
// Once a frame the renderer hands it the positions of up to two cameras
// (SetCameras) and lets it update (UpdateVisibility). Each domain is then
// seen by camera 0 (state bit visDOM_SEEN_CAMERA0), by camera 1
// (visDOM_SEEN_CAMERA1), by both or by neither: a camera inside a domain
// with "isUnhideByCamera" sees it, a camera inside any domain sees that
// domain's links, an activated domain and its links are seen by both; a
// disabled domain is seen neither through its activation nor through a
// camera inside it (a seen domain linking to it still marks it). When
// anything changed, the system writes the visibility byte of every static
// object (m3dOBJECT::byte), every registered object and every animated
// instance staying in place (objINSTANCE's visibility state): bit 0 hidden
// for every camera, bit 1 seen by camera 0, bit 2 seen by camera 1; the
// render push honours them. Objects in no domain stay seen by both.
// Instances that move (not staying in place) are tested every update
// against the domains that take animated instances, unless they moved less
// than 0.01 across and 2.0 up since their last test.
//
// Between frames it answers whether an instance, a static object, a point
// or a box lies in a seen domain; with no domains, or while a full
// recompute is requested (visFLAG_REQUEST_ALL), every answer is yes.
//
// At level start it takes the domains' static lists from the level's
// "vis" block when one was made for this level and these domains
// (vis_block.h); otherwise the domains compute them from their volumes.
// A faulty block is refused as a whole, with a log line naming the level.
// With the debug output on, level start prints the number of domains and
// where their lists came from, and the level's first update names each
// static object and instance it leaves hidden from camera 0.
//
// The farm (entFarmSetVisibility) asks it while it exists. Main thread
// only; UpdateVisibility holds the system's recursive lock.
#pragma once

#include <cstdint>

#include "engine/actor/dom_system.h"
#include "engine/actor/ent_farm.h"
#include "engine/ds/ds_vector.h"
#include "engine/env/vis_block.h"
#include "engine/env/vis_domain.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_lock.h"

class m3dOBJECT;
class objINSTANCE;
class objSCENE;

// Flag bits of the visibility system.
enum : uint32_t {
    visFLAG_DIRTY = 0x100,          // visibility must be recomputed
    visFLAG_REQUEST = 0x200,        // a recompute request (dirty at the next update)
    visFLAG_REQUEST_ALL = 0x400,    // the same; until then every query answers yes
    visFLAG_CHANGED = 0x800,        // recomputed in the last update
    visFLAG_TWO_CAMERAS = 0x1000,   // both camera positions were given
};

// Sent to the listeners of the message after a recompute; data: the system.
inline constexpr int32_t visMSG_VISIBILITY_CHANGED = 1022;
// Where the cameras are before the first SetCameras.
inline constexpr float visNO_CAMERA = 888.888f;
// A moving instance is tested again once it moved this far across or up.
inline constexpr float visMOVE_ACROSS = 0.01f;
inline constexpr float visMOVE_UP = 2.0f;

// Where IsPointVisible found a point last: a domain position (0xFFFF: none)
// and the triangle of its volume.
struct visHINT {
    uint16_t domain = 0xFFFF;
    uint16_t part = 0xFFFF;
};

class visSYSTEM : public gsDOMAIN_SYS, public entFARM_VISIBILITY {
public:
    visSYSTEM();
    ~visSYSTEM() override;

    // --- the domain system ---
    // iaMSG_LEVEL_AFTER_START: FreePrecomputed.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The precomputed lists (once per level), every object seen by both
    // cameras, a recompute due.
    bool LevelStart() override;
    // The domains go, with the registered objects.
    void LevelEnd() override;
    // The game cameras (m3d/gs_camera_list.h); their positions are the
    // two given to SetCameras.
    int32_t GetCandidateCount() override;
    bool GetCandidate(int32_t index, m3dV& point, m3dV& up, gsDOMAIN* asking) override;
    iaIACTOR* GetCandidateObject(int32_t index) override;
    bool IsCameraViewer() const override { return true; }
    // An entity's animated instance staying in place joins the domains
    // that take it; no domains are made of entity models.
    void OnObjectStarted(iaOBJECT* object) override;
    // Every domain drops the entity.
    void OnObjectRemoved(iaOBJECT* object) override;

    // --- the visibility system's own ---
    // Keeps each given position, classifies the domains for them (bits
    // visDOM_SEEN_CAMERA0 / 1), dirty when changed.
    virtual void SetCameras(bool changed, const m3dV* position0, const m3dV* position1);
    // A set request becomes dirty; with domains, every instance slot of the
    // scene is tested (forced when dirty); when dirty the visibility bytes
    // are written and visMSG_VISIBILITY_CHANGED goes to its listeners.
    virtual void UpdateVisibility(objSCENE* scene);
    // SetCameras, then UpdateVisibility against the scene: the renderer's
    // pass each frame, and a forced one (changed) when play jumps to a
    // checkpoint.
    void Refresh(bool changed, const m3dV* position0, const m3dV* position1, objSCENE* scene);
    // Marks the domains containing the point (visDOM_MARKED), unless there
    // are none or visFLAG_REQUEST_ALL is set.
    virtual void MarkFromPoint(const m3dV& position);
    virtual bool IsPointInMarked(const m3dV& position) const;
    virtual const char* GetTypeName() const { return "visibility"; }
    // Releases the precomputed lists.
    virtual void FreePrecomputed();

    // Whether an instance (not null) or else the static object of the index
    // lies in a seen domain. A moving instance is tested by the box around
    // its oriented box.
    bool IsItemVisible(const objINSTANCE* instance, int32_t staticIndex) const;
    // Whether the point lies in a seen domain that takes animated
    // instances; the hint (optional) is tried first and receives the domain
    // found (0xFFFF when none).
    bool IsPointVisible(const m3dV& point, visHINT* hint) const;
    // Whether the box overlaps the volume of a domain whose state shares a
    // bit with the mask (visDOM_SEEN: seen by a camera).
    bool IsBoxInDomains(const m3dBOX& box, uint32_t mask) const;
    // Tests a moving instance against the seen domains (see the file
    // comment); force ignores how little it moved, skipMoveTest keeps its
    // last tested position.
    void UpdateInstance(objINSTANCE* instance, bool force, bool skipMoveTest);

    // Appends the object to the domain's registered list (once) and to the
    // system's registered objects (ascending addresses, no duplicates);
    // answers its place there. A null object or a position outside the list
    // registers nothing: -1.
    int32_t RegisterObject(m3dOBJECT* object, int32_t position);
    // Takes the object out of every domain and of the registered objects
    // (before it is destroyed).
    void UnregisterObject(const m3dOBJECT* object);
    const dsVECTOR<m3dOBJECT*>& GetRegisteredObjects() const { return m_registered; }

    // The visibility domains, by their position in the system's list.
    int32_t GetDomainCount() const { return GetDomains().Count(); }
    visDOMAIN* GetDomain(int32_t position) const;
    // The position of the domain; -1 when it is not listed.
    int32_t GetDomainPosition(const visDOMAIN* domain) const;

    uint32_t GetVisFlags() const { return m_visFlags; }
    void MarkDirty() { m_visFlags |= visFLAG_DIRTY; }
    // visFLAG_REQUEST or visFLAG_REQUEST_ALL.
    void Request(uint32_t bit) { m_visFlags |= bit & (visFLAG_REQUEST | visFLAG_REQUEST_ALL); }
    const m3dV& GetCamera(int32_t index) const { return m_cameras[index != 0 ? 1 : 0]; }

    // The level's precomputed lists, loaded once per level (on the first
    // ask); false while there are none.
    bool LoadPrecomputed();
    bool HasPrecomputed() const { return m_precomputedLoaded != 0; }
    // The static list of the position, taken out of the precomputed lists
    // (swapped with `into`); false when there is none.
    bool TakePrecomputedStatics(int32_t position, dsVECTOR<uint16_t>& into);
    // The precomputed instance ids of the position; null when none.
    domVIS_INDEX_LIST* GetPrecomputedInstances(int32_t position);

    // --- the farm's questions ---
    bool HasChanged() const override { return (m_visFlags & visFLAG_CHANGED) != 0; }
    // The number of visibility domains.
    int32_t GetActiveDomainCount() const override { return GetDomainCount(); }
    bool IsVisible(const m3dV& point) const override { return IsPointVisible(point, nullptr); }

private:
    // The last tested position of the instance in a slot.
    struct TESTED {
        const objINSTANCE* instance = nullptr;
        m3dV position = {0.0f, 0.0f, 0.0f};
    };

    bool AnswersAll() const { return GetDomainCount() == 0 || (m_visFlags & visFLAG_REQUEST_ALL) != 0; }
    void Classify(uint32_t bitA, uint32_t bitB, const m3dV* p0, const m3dV* p1);
    void ApplyVisibility(objSCENE& scene);
    void ShowEverything(objSCENE* scene);
    // The debug output's line for each static object and instance hidden
    // from camera 0 (after the first update of a level).
    void ReportHidden(const objSCENE& scene) const;

    m3dV m_cameras[2] = {{visNO_CAMERA, visNO_CAMERA, visNO_CAMERA}, {visNO_CAMERA, visNO_CAMERA, visNO_CAMERA}};
    dsVECTOR<m3dOBJECT*> m_registered;   // ascending addresses, not owned
    visPRECOMPUTED m_precomputed;
    int32_t m_precomputedLoaded = 0;
    bool m_precomputedTried = false;
    uint8_t m_levelRunning = 0;
    bool m_reportHidden = false;   // the first update of the level reports what it hides
    uint32_t m_visFlags = 0;
    dsVECTOR<TESTED> m_tested;   // one per instance slot
    osCRITICAL_SECTION m_lock;   // recursive
};

// The program-wide visibility system once start-up made it
// (gsInitVisibilityDomains); null before and after.
visSYSTEM* visFindSystem();
// Makes the system the program-wide one and the farm's (the registration
// does; a test with a system of its own too); null forgets it.
void visSetSystem(visSYSTEM* system);

// The program-wide system's operations; without a system: -1, true, true,
// true, nothing.
int32_t visRegisterObject(m3dOBJECT* object, int32_t position);
bool visIsItemVisible(const objINSTANCE* instance, int32_t staticIndex);
bool visIsPointVisible(const m3dV& point, visHINT* hint);
bool visIsBoxInDomains(const m3dBOX& box, uint32_t mask);
void visUpdateInstance(objINSTANCE* instance, bool force, bool skipMoveTest);

// Registers "dom_vis" and "dom_vis_sys" with the kind "visibility" and
// starts the system (the program-wide one from then on); true when it
// runs. visRemoveSystem takes it out again.
bool visRegisterDomainType();
void visRemoveSystem();
