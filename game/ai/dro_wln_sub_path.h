// The wall-link sub-path provider: the smart-link filter the game's AI
// manager hands out for a unit's paths (aiSYSTEM::MakeSmartLinkFilter,
// engine/ai/ai_nav_hooks.h).
//
// For a link the unit's path crosses it needs the link's waypoint (known
// to the navigation manager), the path and the link's place in it, and a
// waypoint that is a wall link (engine/nav/nav_wall_link.h). The wall
// link's cached sub-path (made on first use, step limit 4, reach 10.0) is
// rebuilt for the crossing: from where the unit comes (the path's point
// before the link, else where the unit stands) to where it goes next (the
// point after it, else the wall link's own centre). A sub-path without a
// step is cleared again and gives none.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_nav_hooks.h"

class aiUNIT;

class droWLN_SUB_PATH_PROVIDER : public aiSMART_LINK_FILTER {
public:
    explicit droWLN_SUB_PATH_PROVIDER(aiUNIT& unit) : m_unit(unit) {}

    bool BuildSubPath(const aiSMART_LINK_REQUEST& request, navPATH& subPath) override;

private:
    aiUNIT& m_unit;
};
