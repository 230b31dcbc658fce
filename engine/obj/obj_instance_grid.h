// The scene's instance grids: where box and segment queries find the
// instances they may touch.
//
// objINSTANCE_GRID is a dynamic grid (cgmGRID_ELEMENTS, engine/geom/
// cgm_grid.h) whose elements are the slots of its scene's instance table:
// an element's box is the box around the instance's oriented box, it goes
// into every cell of that box's range, it stays filed while its slot holds
// an instance that is not hidden, and a query given a collision filter
// skips the filter's ignored instance.
//
// objINSTANCE_GRIDS holds two such grids over the same box: a fine one for
// ordinary instances and a coarse one, with cells three times larger, for
// large ones. An instance's size class is decided on its first Update and
// kept: large (1, the coarse grid) when the vector of its oriented box's
// three edge lengths is longer than 5, ordinary (0, the fine grid)
// otherwise. Hiding and removing take an instance out of both grids at
// once; showing and moving mark it in its class grid, which files it anew
// on the next Refresh (once a frame).
//
// Queries list instance slots (objSCENE::GetInstance gives the instance).
// They may run on several threads at once, each with a scratch list of its
// own; updates, refreshes, builds and clears wait for the queries under way
// (the two grids share one guard, objGRID_INDEX::ShareCellsGuard).
#pragma once

#include <cstdint>

#include "engine/geom/cgm_grid.h"

class cdtFILTER;
class objINSTANCE;
class objSCENE;

// Size classes (objINSTANCE::GetGridSizeClass).
inline constexpr int8_t objGRID_CLASS_UNKNOWN = -1;
inline constexpr int8_t objGRID_CLASS_FINE = 0;
inline constexpr int8_t objGRID_CLASS_COARSE = 1;

// An oriented box whose edge-length vector is longer than this makes an
// instance large.
inline constexpr float objGRID_LARGE_SIZE = 5.0f;

class objINSTANCE_GRID : public cgmGRID_ELEMENTS {
public:
    void SetScene(objSCENE* scene) { m_scene = scene; }
    objSCENE* GetScene() const { return m_scene; }

    // The box around the slot's instance's oriented box; false for a free
    // slot.
    bool GetItemBox(int slot, m3dBOX& out) const override;
    bool ItemTouchesCell(int, const m3dBOX&) const override { return true; }
    // The slot holds an instance that is not hidden.
    bool ItemIsAlive(int slot) const override;
    // arg is the query's cdtFILTER or null: the slot's instance is the
    // filter's ignored instance, or the slot is free.
    bool ElementMatches(int slot, const void* arg) const override;

private:
    objSCENE* m_scene = nullptr;
};

class objINSTANCE_GRIDS {
public:
    // The two grids share one guard (objGRID_INDEX::ShareCellsGuard).
    objINSTANCE_GRIDS() { coarse.ShareCellsGuard(fine); }
    virtual ~objINSTANCE_GRIDS();
    objINSTANCE_GRIDS(const objINSTANCE_GRIDS&) = delete;
    objINSTANCE_GRIDS& operator=(const objINSTANCE_GRIDS&) = delete;

    void SetScene(objSCENE* scene);
    // Builds both grids (cgmGRID::Build) over the box: the fine one with the
    // cell sizes given, the coarse one with three times them. True when both
    // were built.
    bool Build(int capacity, uint32_t options, float sizeX, float sizeY, float sizeZ, int maxCellsX, int maxCellsY,
               int maxCellsZ, const m3dBOX* box);
    // Clears both grids (unbuilt).
    void Clear();
    // remove: out of both grids at once. Otherwise marked in its class grid
    // (the class decided now when unknown). Nothing for an instance without
    // a slot.
    void Update(objINSTANCE* instance, bool remove);
    // Refreshes both grids.
    void Refresh();

    // Both grids' instances in the box's cells, each once, appended after
    // the fine grid's to result (emptied first); filter null or the query's
    // collision filter. True when every instance found fits in result.
    bool QueryBox(const m3dBOX& box, objGRID_RESULT& result, const cdtFILTER* filter) const;
    // Hands take(slot) every slot filed in the box's cells that passes
    // test(slot), each once per grid, the fine grid's before the coarse
    // grid's, in QueryBox's order, until take answers false
    // (objGRID_INDEX::VisitBox: test gives a slot one answer, neither
    // changes the grids); the skips of QueryBox's filter are theirs. False
    // when take stopped the walk.
    template <class TEST, class TAKE>
    bool VisitBox(const m3dBOX& box, TEST&& test, TAKE&& take) const
    {
        // One hold of the grids' shared guard for both walks.
        const cgmREAD_SCOPE hold(fine.GetCellsLock());
        return fine.VisitBoxHeld(box, test, take) && coarse.VisitBoxHeld(box, test, take);
    }
    // The instances in the cells the segment p0-p1 crosses: the segment is
    // clipped to each grid's box and walked from p0's end. As QueryBox
    // otherwise.
    bool QuerySegment(const m3dV& p0, const m3dV& p1, objGRID_RESULT& result, const cdtFILTER* filter) const;

    // The class an instance has (deciding it when unknown).
    static int8_t SizeClassOf(objINSTANCE* instance);

    objINSTANCE_GRID fine;
    objINSTANCE_GRID coarse;
};
