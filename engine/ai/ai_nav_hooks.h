// The AI manager's navigation hooks for one unit: the waypoint filter that
// chooses where the unit's paths start, and the smart-link filter that
// gives a link's own sub-path. aiSYSTEM hands them out (MakeNavWaypointFilter,
// MakeSmartLinkFilter); the engine's answer in each is its own choice, which
// a game's manager may replace.
//
// Main thread only.
#pragma once

#include <cstdint>

class aiUNIT;
class navPATH;
class navSYSTEM;

// Chooses the start waypoint of a unit's path in a navigation graph.
class aiNAV_WP_FILTER {
public:
    virtual ~aiNAV_WP_FILTER() = default;
    // Whether the engine's own choice stands (the filter changes nothing).
    virtual bool UsesEngineDefault() const { return true; }
    // The start waypoint's id (-1: none) given the engine's choice.
    virtual int32_t ChooseStart(int32_t engineChoice) { return engineChoice; }
};

// The link a unit's path crosses: the waypoint at `index` of `route`.
struct aiSMART_LINK_REQUEST {
    int32_t waypoint = -1;
    const navPATH* route = nullptr;
    int32_t index = -1;
};

// Gives the sub-path of a link the unit's path crosses; the unit's compound
// path (aiNAV_AGENT::BuildCompoundPath) takes it in after the link's point.
class aiSMART_LINK_FILTER {
public:
    virtual ~aiSMART_LINK_FILTER() = default;
    // Fills `subPath` for the link; whether it has a step. The engine's:
    // none.
    virtual bool BuildSubPath(const aiSMART_LINK_REQUEST& request, navPATH& subPath)
    {
        (void)request;
        (void)subPath;
        return false;
    }
};
