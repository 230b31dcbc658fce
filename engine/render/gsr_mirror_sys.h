// The mirror system: the actor "mirror_sys" (class "mirrorSys", update
// priority 70) that holds the mirror, portal and render-to-texture surfaces
// of the scene (gsr_mirror_surface.h), at most 50, in order.
//
// Level scripts change a surface's update behaviour with
// "SetMirrorState(name : string, state : string)". The actor's update runs
// every surface's Update, level start and end their OnLevelStart and
// OnLevelEnd.
//
// The view operations (SetupViews, RenderViews) give each surface a game
// camera sees an auxiliary camera slot, render that view clipped to the
// surface plane and draw the surface over it. They are complete but have no
// caller yet: the level loader does not call CreateSurfaces and the frame
// does not run the views (the renderer's per-view passes skip auxiliary
// slots); only the cube-map builder's surfaces enter the list, and it drives
// them itself.
//
// The actor manager owns the actor; the actor owns its surfaces.
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_vector.h"

class m3dCAMERA;
class m3dOBJECT;
class objINSTANCE;
class gsrMIRROR_SURFACE;
class vidREND_DRIVER;
struct rendVIEW_LIST;

class gsrMIRROR_SYS : public iaIACTOR {
public:
    static constexpr int32_t MAX_SURFACES = 50;
    static constexpr int32_t PRIORITY = 70;

    // Deletes the surfaces.
    ~gsrMIRROR_SYS() override;

    // The update (1000): every surface's Update; level started (1012) and
    // ended (1013): OnLevelStart and OnLevelEnd. Then the actor's usual
    // handling.
    int PreMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    // Appends the surface, which the system then owns; false (the caller
    // keeps it) for null, a surface already listed or a full list.
    bool AddSurface(gsrMIRROR_SURFACE* surface);
    // Takes the surface out of the list (the caller owns it again).
    void RemoveSurface(gsrMIRROR_SURFACE* surface);
    gsrMIRROR_SURFACE* FindSurfaceOfObject(const m3dOBJECT* object) const;
    // Takes the object out of every surface; a surface left without
    // objects is deleted.
    void RemoveObject(m3dOBJECT* object);
    // A mirror for the instance's "MIRROR" sub-section and a portal for its
    // "PORTAL" sub-section, each with the instance's root object; the
    // number appended.
    int32_t CreateSurfaces(objINSTANCE* instance);
    // "SetMirrorState": the first surface holding an object of that exact
    // name gets the state ("update off", "update norm", "update rare",
    // "disable"); false, nothing changed, for an unknown state or name.
    bool SetMirrorState(const char* name, const char* state);

    // The planes, the sort (priority, surfaces without objects, nearer
    // first), the visibility for the camera, the last active surface's
    // 0x200, and a camera slot in views for each active surface.
    void SetupViews(const m3dCAMERA& game, rendVIEW_LIST& views);
    // Each slot's view rendered clipped to its surface, the other surfaces
    // drawn into it, then with the game camera (the view gameView of views)
    // the masks; afterwards every visible surface drawn for the game camera
    // and the one-shot surfaces that rendered removed. A null driver draws
    // nothing and keeps the rest.
    void RenderViews(int32_t gameView, rendVIEW_LIST& views, vidREND_DRIVER* driver);
    int32_t CountActive() const;

    int32_t GetCount() const { return m_surfaces.Count(); }
    gsrMIRROR_SURFACE* GetSurface(int32_t i) const { return m_surfaces[i]; }

private:
    int32_t IndexOf(const gsrMIRROR_SURFACE* surface) const;
    void SortForCamera(const m3dCAMERA& camera);

    dsVECTOR<gsrMIRROR_SURFACE*> m_surfaces;
};

// Registers the class "mirrorSys" (once); false without the actor registry.
bool gsrRegisterMirrorSys();
// The registered class's actor named "mirror_sys", priority 70, started;
// null (nothing else done) when the class is unknown or the start fails.
gsrMIRROR_SYS* gsrMirrorSysCreate();
// The actor made by gsrMirrorSysCreate while it lives; null otherwise.
gsrMIRROR_SYS* gsrGetMirrorSys();
// Removes the actor from the actor manager (destroyed at its next purge).
void gsrMirrorSysRemove();
