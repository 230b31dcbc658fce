// droBHV_MAJOR_PATH: the gravity-split major path (kind DRO_MAJOR_PATH 32,
// on bhvMAJOR_PATH; every MAJOR_PATH request makes it). The route is cut at
// every zero-gravity jump link (edge data flag droEDGE_ZERO_JUMP) into parts
// run one after another: a walking PATH where the unit stands on the normal
// navigation, a flying ZERO_PATH where it does not.
//
// The cut (droCutGravityRoute): at a jump link on an entry of the normal
// navigation (it has a nav system) the walking part [c, i-1] closes and the
// next starts at i; on any other entry the flying part [c, i] closes and
// the next starts at i+1. Empty parts are not added. When parts were added
// and entries remain, the rest is added with the other kind, and the text
// reads "Count Subpaths:N". A route without jump links runs whole as one
// part, as the engine's major path does.
//
// Each part runs on a copy of the start request: the entries after its last
// are cut off and, from index 2 on, the ones before its first (a part that
// starts at index 1 keeps entry 0 in front of it); the parts after the
// first restart at index 0 when the request had a restart index. A walking
// part after a flying one is asked anew from where the unit landed to its
// last node over the unit's nav system; it keeps its cut route when no such
// path is found.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/aibhv/ai_bhv_major_path.h"

inline constexpr int32_t droBHV_MAJOR_PATH_KIND = 32;
// The edge data flags of the game's links: a zero-gravity jump, a grapple.
inline constexpr uint32_t droEDGE_ZERO_JUMP = 0x100;
inline constexpr uint32_t droEDGE_GRAPPLE = 0x200;

struct droROUTE_ENTRY {
    bool zeroJump = false;     // reached by a zero-gravity jump link
    bool normalNode = false;   // the node is on the normal navigation
};
struct droSUBPATH {
    int32_t first = 0;
    int32_t last = 0;
    int32_t kind = 4;   // PATH or ZERO_PATH
};
// The parts of the route; the number that raise the push count (every part
// but the rest).
int32_t droCutGravityRoute(const std::vector<droROUTE_ENTRY>& route, std::vector<droSUBPATH>& out);
// The route's entries as the cut reads them.
std::vector<droROUTE_ENTRY> droRouteEntries(const navPATH& path);
// The request of part `index` made from the start request.
void droSubpathRequest(const bhvPATH_PARAMS& start, const droSUBPATH& part, int32_t index, bhvPATH_PARAMS& out);

// The walk from where the unit stands (landed) to the last node of the cut
// route over the unit's nav system; false (the cut route is kept) when the
// unit has no system, the node is not in it, or no path is found.
bool droReplanAfterFlight(aiUNIT& unit, const navPATH& cut, navPATH& out);

class droBHV_MAJOR_PATH : public bhvMAJOR_PATH {
public:
    explicit droBHV_MAJOR_PATH(aiUNIT* owner) : bhvMAJOR_PATH(owner) {}

    bool IsKind(int32_t kind) const override { return kind == droBHV_MAJOR_PATH_KIND || kind == bhvMAJOR_PATH_KIND; }
    // The engine's start, then the cut.
    void ApplyParams(const bhvPARAMS& params) override;
    // The next part pushed; Finish when none is left or it is refused.
    void OnTop() override;
    const char* StatusText() const override { return m_text; }

    const std::vector<droSUBPATH>& Subpaths() const { return m_parts; }
    int32_t NextSubpath() const { return m_next; }

private:
    std::vector<droSUBPATH> m_parts;
    int32_t m_next = 0;
    char m_text[32] = {};
};

bool droRegisterMajorPathBehaviour();
