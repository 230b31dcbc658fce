// What the AI hears of the objects characters carry and throw: a holder
// reports the object it holds once a frame (the holder, the object, the
// point it is held at and the box of its instance), and a throw reports the
// thrower, the object, its release velocity and the point it was aimed at.
//
// A hold report stands for the frame it was made in and the next one (the
// holder and the units update in either order); a throw ends the object's
// hold report. The last throw of each object is kept until the object ends
// or Clear. Reports naming an entity that ended are dropped.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class iaIACTOR;

struct aiHOLD_REPORT {
    dsWEAK_REF<iaIACTOR> holder;
    dsWEAK_REF<entENTITY> object;
    m3dV holdPoint{0.0f, 0.0f, 0.0f};
    m3dOBOX box;
    int32_t frame = 0;
};

struct aiTHROW_REPORT {
    dsWEAK_REF<iaIACTOR> thrower;
    dsWEAK_REF<entENTITY> object;
    m3dV velocity{0.0f, 0.0f, 0.0f};
    m3dV aimPoint{0.0f, 0.0f, 0.0f};
    bool aimAssisted = false;
};

class aiOBJECT_REPORTS {
public:
    static aiOBJECT_REPORTS& Get();

    // Replaces the object's hold report (nothing for a null object).
    void ReportHold(iaIACTOR* holder, entENTITY* object, const m3dV& holdPoint, const m3dOBOX& box);
    // Replaces the object's throw report and ends its hold report.
    void ReportThrow(iaIACTOR* thrower, entENTITY* object, const m3dV& velocity, const m3dV& aimPoint,
                     bool aimAssisted);
    // The object's standing hold report; null when none.
    const aiHOLD_REPORT* FindHold(const entENTITY* object) const;
    // The object's last throw; null when none.
    const aiTHROW_REPORT* FindThrow(const entENTITY* object) const;
    void Clear();

private:
    void DropEnded();

    std::vector<aiHOLD_REPORT> m_holds;
    std::vector<aiTHROW_REPORT> m_throws;
};
