// hoPOINT_INTERACTION: the cover system's movement object for a hideout
// point, the interaction a body holds while its character is carried by a
// movement target (hoMOVER) along a cover. Every answer comes from the
// target and its hideout:
// - valid while the hideout is valid (an edge in a record whose owner,
//   when it has one, lives); continue while the target is active;
// - the frame: the target's frame (hoMOVER::GetFrame: the hideout's frame
//   with the target's up), its point, z (out of the cover) and y;
// - the side the target faces (2 right, 1 left), high and low from the
//   hideout's high-cover flag, the inner corner when the end on the
//   facing side continues into a neighbour that turns towards the cover
//   (about the frame's up);
// - the side test: the target's side probe a short step along the vector
//   reports room or a linked side (hoSTEP_ROOM);
// - the matrix and placement: the frame (a placement only once the target
//   is ready); reached as the target;
// - a point on a cover edge; its owner the entity of the edge's record
//   (none for the level's static cover), the object carrying it that
//   entity's instance;
// - occupying it enters the character in hoOCCUPANCY_LIST at the
//   hideout's place, under the target.
// - started, the character takes the cover: the target switches the
//   hideout's owner on (hoMOVER::EnableOwner) and its refine filter, which
//   the body sphere then uses, lets the capsule lean against the edge;
//   stopped, it leaves: both off again.
//
// Main thread only.
#pragma once

#include "engine/cover/ho_hideout_sys.h"
#include "engine/cover/ho_interaction.h"
#include "engine/ds/ds_shared_ptr.h"

class hoPOINT_INTERACTION : public hoINTERACTION {
public:
    explicit hoPOINT_INTERACTION(dsSHARED_PTR<hoMOVER> point) : m_point(std::move(point)) {}

    bool IsValid() const override;
    bool QueryFrame(m3dV& point, m3dV& direction, m3dV& axis) const override;
    int32_t GetSide() const override;
    bool IsHigh() const override;
    bool IsInnerCorner() const override;
    bool TestSide(const m3dV& direction) const override;
    bool QueryPlacement(gsOBJ_PATH& placement) const override;
    bool CanContinue() const override;
    bool HasReached() const override;
    objINSTANCE* GetCoverObject() const override;
    void Occupy(entENTITY* character, float time) override;
    void Start() override;
    void Stop() override;
    cdtFILTER* RefineSphereFilter(cdtFILTER* sphere) override;
    bool GetMatrix(m3dMATR& out) const override;
    bool GetPlaceRef(gsOBJ_PATH& out) const override;
    bool IsEdgePoint() const override { return true; }
    entENTITY* GetOwner() const override;
    bool IsLowPoint() const override;

    const dsSHARED_PTR<hoMOVER>& Point() const { return m_point; }

protected:
    dsSHARED_PTR<hoMOVER> m_point;
};
