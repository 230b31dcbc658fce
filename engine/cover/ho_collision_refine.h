// hoCOLLISION_REFINE: the refine filter a movement target supplies for the
// body sphere of the character it carries (hoMOVER::GetRefineFilter),
// layered over the body's own sphere filter (one of the refine filters of
// engine/physactor/cdt_char_filters.h): Bind copies that filter's settings,
// and each test hands the settings the query left on this filter back to
// it and asks it, so it answers as if it were the query's filter. While the character
// is in cover (hoMOVER::EnableOwner on) it refuses the cover's own
// collision object and the instance of the entity that owns it: the
// capsule leans against the edge it hides behind instead of being pushed
// off it, and still meets everything else. Out of cover it answers as the
// bound filter does.
//
// Main thread only, like the character movers.
#pragma once

#include "engine/col/cdt_filter.h"

class hoMOVER;

class hoCOLLISION_REFINE : public cdtFILTER {
public:
    explicit hoCOLLISION_REFINE(const hoMOVER& mover) : m_mover(mover) {}

    // Takes the base's settings and asks it; the base must outlive the
    // queries made until the next Bind (the body binds its sphere filter at
    // every hand-out). Unbound (null), the plain filter's tests.
    void Bind(cdtFILTER* base);
    void SetInCover(bool on) { m_inCover = on; }
    bool IsInCover() const { return m_inCover; }

    bool AcceptInstance(objINSTANCE* instance) override;
    bool AcceptObject(m3dOBJECT* object) override;

private:
    const hoMOVER& m_mover;
    cdtFILTER* m_base = nullptr;
    bool m_inCover = false;
};
