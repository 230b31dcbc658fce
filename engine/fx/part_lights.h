// The particle light sets: for each view (at most two) the dynamic lights
// the scene selected this frame (at most four) and, for each of them, one
// list per job thread of the emitter records registered with that light.
// A record whose description sets "useDynamic" has a light record
// (partLIGHT_RECORD) with its visibility value for each selected light and
// a countdown to its next registration; the light visibility reads the
// lists and fills the values.
//
// Registration is refreshed at a randomised interval that depends on the
// record's load: a record whose particles live under 2 seconds registers
// once; another every 0.3 to 2 seconds, more often with more particles and
// a larger extent. Between refreshes a change of the view's selection
// registers it again, the cached values following their lights to their
// new places (a light new to the selection starts at 0.5).
//
// Threads: partPrepareLightSets and the sizing while no update runs (the
// "part_update_prepare" job); partUpdateEmitterLights from the update's job
// threads, each appending only to the lists of its own thread index, with
// no lock; the readers once the update is done.
#pragma once

#include <cstdint>
#include <vector>

class partEMITTER;
class vidOCCLUSION_QUERY;

inline constexpr int32_t partLIGHT_VIEWS = 2;
inline constexpr int32_t partVIEW_LIGHTS = 4;
// The visibility value a light starts with when it enters a selection.
inline constexpr float partLIGHT_NEW_VALUE = 0.5f;

// A view's selected dynamic lights: their keys (partLightKey of the
// light manager's records, never 0; the particles only compare them), count
// at most partVIEW_LIGHTS. Keys, not addresses, so that a light freed and
// another made in its place are told apart.
struct partLIGHT_SELECTION {
    uint32_t lights[partVIEW_LIGHTS] = {0, 0, 0, 0};
    int32_t count = 0;
};

// An occlusion query issued for a record and the pixels its box would
// cover unoccluded (part_light_vis.h).
struct partLIGHT_QUERY {
    vidOCCLUSION_QUERY* query = nullptr;
    uint32_t expected = 1;
};

struct partLIGHT_RECORD {
    partLIGHT_RECORD() = default;
    partLIGHT_RECORD(const partLIGHT_RECORD&) = delete;
    partLIGHT_RECORD& operator=(const partLIGHT_RECORD&) = delete;
    // The pending queries go back to the query pool.
    ~partLIGHT_RECORD();

    float countdown = 0.0f;
    // The visibility value for each selected light of each view (a new
    // record starts at partLIGHT_NEW_VALUE).
    float value[partLIGHT_VIEWS][partVIEW_LIGHTS] = {
        {partLIGHT_NEW_VALUE, partLIGHT_NEW_VALUE, partLIGHT_NEW_VALUE, partLIGHT_NEW_VALUE},
        {partLIGHT_NEW_VALUE, partLIGHT_NEW_VALUE, partLIGHT_NEW_VALUE, partLIGHT_NEW_VALUE}};
    bool registered[partLIGHT_VIEWS] = {false, false};
    // The queries issued and not yet read, for each view and light.
    std::vector<partLIGHT_QUERY> pending[partLIGHT_VIEWS][partVIEW_LIGHTS];
};

// Each light entry's per-thread lists sized for `threads` job threads
// (grown only; the lists' storage kept).
void partSizeLightLists(int32_t threads);
int32_t partGetLightListThreads();
// The frame's preparation: every list emptied; for each view below
// viewCount (at most two) the new selection stored, the view's changed flag
// set when any of its four lights differs from last frame's, and the
// mapping of last frame's lights to their places in the new selection.
// Views from viewCount on keep an empty selection.
void partPrepareLightSets(const partLIGHT_SELECTION* views, int32_t viewCount);
// The record's registration step over dt with `viewCount` views, on the
// lists of `thread` (nothing without a light record or for a thread
// outside the lists).
void partUpdateEmitterLights(int32_t thread, partEMITTER& record, int32_t viewCount, float dt);
// Takes the record out of every list of both views.
void partRemoveFromLightSets(const partEMITTER* record);
// Empties every list and frees their storage.
void partFreeLightLists();

// Readers: the list of (view, light, thread) (empty out of range), the
// view's selected light j (its key, 0 for none), whether the selection changed this frame, and
// where last frame's light j went (-1 when it left).
const std::vector<partEMITTER*>& partGetLightList(int32_t view, int32_t light, int32_t thread);
uint32_t partGetSelectedLight(int32_t view, int32_t light);
bool partLightSetChanged(int32_t view);
int32_t partGetLightMapping(int32_t view, int32_t light);
