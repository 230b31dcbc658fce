/*
 * Keeps each view's selected lights and, for each light and update thread, the list of emitters
 * registered with it. partPrepareLightSets empties the lists and stores the frame's selection with
 * its mapping; partUpdateEmitterLights then only reads that selection while it appends records and
 * moves their cached values, so its threads share it without a lock. The lists hold plain pointers
 * and own nothing: a listed record must go through partRemoveFromLightSets before it is destroyed.
 * Sizing, preparing and removal touch the lists of all threads and must not overlap an update.
 */
#include "engine/fx/part_lights.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_query_pool.h"
#include "engine/fx/part_threads.h"

namespace {

using LIST = std::vector<partEMITTER*>;

// One thread's lists on cache lines of their own: the update's threads
// append to theirs at once.
struct alignas(64) LIGHT_LISTS {
    LIST lists[partLIGHT_VIEWS][partVIEW_LIGHTS];
};

// Places from count on hold key 0. mapping is indexed by last frame's place and gives this
// frame's.
struct LIGHT_VIEW_SET {
    bool changed = false;
    uint32_t lights[partVIEW_LIGHTS] = {0, 0, 0, 0};
    int32_t count = 0;
    int32_t mapping[partVIEW_LIGHTS] = {-1, -1, -1, -1};
};

LIGHT_VIEW_SET gLightViews[partLIGHT_VIEWS];
std::vector<LIGHT_LISTS> gLightThreads(partMIN_THREAD_TABLES);

// A short-lived emitter registers once.
constexpr float kShortLightLife = 2.0f;

// Seconds to the next refresh: 0.4, stretched up to twice for few particles and up to twice for a
// small box, then varied by a quarter either way, which keeps records from coming due together.
// With 16 particles and a diagonal of 4 it is 1.5 x 1.5 x 0.4 = 0.9, so 0.675 to 1.125.
float NextLightCountdown(partEMITTER& record)
{
    // Subtracting an ordinary dt leaves FLT_MAX as it is, so this countdown does not run out
    // again; a changed selection can still register the record.
    if (!record.desc || record.desc->timeLife.value < kShortLightLife)
        return FLT_MAX;
    const float n = float(record.particles.count);
    // An empty box (its bounds reset, max below min) has no extent.
    const m3dV extent = record.box.max - record.box.min;
    const float ex = std::max(extent.x, 0.0f), ey = std::max(extent.y, 0.0f), ez = std::max(extent.z, 0.0f);
    const float d = std::sqrt(ex * ex + ey * ey + ez * ez);
    const float byCount = 1.0f + std::max(0.0f, 32.0f - n) * 0.03125f;
    // A diagonal that is not finite counts as 8, a factor of 1, which keeps the countdown finite.
    const float byExtent = 1.0f + std::max(0.0f, 8.0f - (std::isfinite(d) ? d : 8.0f)) * 0.125f;
    return byCount * byExtent * 0.4f * (0.75f + 0.5f * record.random.NextFloat());
}

void AppendToLightView(LIGHT_LISTS& lists, partEMITTER& record, int32_t view)
{
    for (int32_t j = 0; j < gLightViews[view].count; ++j)
        lists.lists[view][j].push_back(&record);
}

}   // namespace

partLIGHT_RECORD::~partLIGHT_RECORD()
{
    for (auto& view : pending)
        for (std::vector<partLIGHT_QUERY>& list : view)
            for (const partLIGHT_QUERY& entry : list)
                partReturnQueryObject(entry.query);
}

void partSizeLightLists(int32_t threads)
{
    // Growing may move the table's entries, so a reference got from partGetLightList does not
    // survive it.
    if (threads > int32_t(gLightThreads.size()))
        gLightThreads.resize(size_t(threads));
}

int32_t partGetLightListThreads() { return int32_t(gLightThreads.size()); }

void partPrepareLightSets(const partLIGHT_SELECTION* views, int32_t viewCount)
{
    for (LIGHT_LISTS& thread : gLightThreads)
        for (auto& view : thread.lists)
            for (LIST& list : view)
                list.clear();
    // Null views count as no views. The loop below still visits both, so a view dropped this frame
    // loses its old lights and is marked changed if it had any.
    viewCount = views ? std::clamp(viewCount, 0, partLIGHT_VIEWS) : 0;
    for (int32_t v = 0; v < partLIGHT_VIEWS; ++v) {
        LIGHT_VIEW_SET& set = gLightViews[v];
        partLIGHT_SELECTION selection;
        if (v < viewCount) {
            selection = views[v];
            selection.count = std::clamp(selection.count, 0, partVIEW_LIGHTS);
        }
        set.changed = false;
        for (int32_t j = 0; j < partVIEW_LIGHTS; ++j) {
            const uint32_t light = j < selection.count ? selection.lights[j] : 0;
            // Compared place by place, so the same lights in another order are a change too: the
            // records cache their values by place.
            if (light != set.lights[j])
                set.changed = true;
            // The mapping needs last frame's keys, which is why they are overwritten only in the
            // loop after this one. Keys 5, 9 followed by 9, 7 give the mapping -1, 0, -1, -1.
            set.mapping[j] = -1;
            for (int32_t k = 0; set.lights[j] && k < selection.count; ++k)
                if (selection.lights[k] == set.lights[j]) {
                    set.mapping[j] = k;
                    break;
                }
        }
        for (int32_t j = 0; j < partVIEW_LIGHTS; ++j)
            set.lights[j] = j < selection.count ? selection.lights[j] : 0;
        set.count = selection.count;
    }
}

void partUpdateEmitterLights(int32_t thread, partEMITTER& record, int32_t viewCount, float dt)
{
    partLIGHT_RECORD* light = record.lightRecord.get();
    if (!light || thread < 0 || thread >= int32_t(gLightThreads.size()))
        return;
    LIGHT_LISTS& lists = gLightThreads[size_t(thread)];
    viewCount = std::clamp(viewCount, 0, partLIGHT_VIEWS);
    light->countdown -= dt;
    // A new record's countdown is 0, so its first step with a positive dt registers it.
    if (light->countdown < 0.0f) {
        light->countdown = NextLightCountdown(record);
        for (int32_t v = 0; v < viewCount; ++v)
            if (!light->registered[v]) {
                AppendToLightView(lists, record, v);
                light->registered[v] = true;
            }
        return;
    }
    for (int32_t v = 0; v < viewCount; ++v) {
        const LIGHT_VIEW_SET& set = gLightViews[v];
        if (!set.changed)
            continue;
        // Built aside because lights can swap places, and writing straight into value would
        // overwrite one still to be read. With the mapping -1, 0, -1, -1 the old value 1 moves to
        // place 0 and the other places get 0.5.
        float moved[partVIEW_LIGHTS];
        for (float& value : moved)
            value = partLIGHT_NEW_VALUE;
        for (int32_t j = 0; j < partVIEW_LIGHTS; ++j)
            if (set.mapping[j] >= 0)
                moved[set.mapping[j]] = light->value[v][j];
        std::copy(std::begin(moved), std::end(moved), light->value[v]);
        AppendToLightView(lists, record, v);
        light->registered[v] = true;
    }
}

void partRemoveFromLightSets(const partEMITTER* record)
{
    if (!record)
        return;
    // The record may have been registered from any thread index, so every list is searched.
    for (LIGHT_LISTS& thread : gLightThreads)
        for (auto& view : thread.lists)
            for (LIST& list : view)
                list.erase(std::remove(list.begin(), list.end(), record), list.end());
}

void partFreeLightLists()
{
    // clear() would keep the capacity; swapping with a temporary gives the storage back.
    for (LIGHT_LISTS& thread : gLightThreads)
        for (auto& view : thread.lists)
            for (LIST& list : view)
                LIST().swap(list);
}

const std::vector<partEMITTER*>& partGetLightList(int32_t view, int32_t light, int32_t thread)
{
    static const LIST kEmpty;
    if (view < 0 || view >= partLIGHT_VIEWS || light < 0 || light >= partVIEW_LIGHTS || thread < 0 ||
        thread >= int32_t(gLightThreads.size()))
        return kEmpty;
    return gLightThreads[size_t(thread)].lists[view][light];
}

uint32_t partGetSelectedLight(int32_t view, int32_t light)
{
    return view >= 0 && view < partLIGHT_VIEWS && light >= 0 && light < partVIEW_LIGHTS
               ? gLightViews[view].lights[light]
               : 0;
}

bool partLightSetChanged(int32_t view) { return view >= 0 && view < partLIGHT_VIEWS && gLightViews[view].changed; }

int32_t partGetLightMapping(int32_t view, int32_t light)
{
    return view >= 0 && view < partLIGHT_VIEWS && light >= 0 && light < partVIEW_LIGHTS
               ? gLightViews[view].mapping[light]
               : -1;
}
