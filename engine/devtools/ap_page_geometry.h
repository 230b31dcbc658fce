// apGEOM_MEM_PAGE: the "Geometry" page of the memory browser (dialog 131).
//
// One row per object record of the scan (each static-scene object and each
// template) with its memory estimates and counts; the summary adds up the
// selected rows (all rows without a selection) and names their instances,
// textures and, for a single template, its objects. "Show inst" adds the
// instance parts to the numbers.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/devtools/ap_mem_page.h"
#include "engine/devtools/ap_mem_scan.h"

// Controls of dialog 131 (besides the page base's).
enum : int {
    apGEOM_SHOW_INST_ID = 1288,
    apGEOM_SHOW_TEXTURES_ID = 1306,
    apGEOM_DUMP_VMEM_ID = 1311,
};

// The summary of the chosen object records.
struct apMEM_GEOM_STATS {
    int32_t templates = 0;
    apMEM_PAIR objects, structure, animation, skin, geometry, faces, vertices;
    dsSORTED_STRING_VECTOR actors;
    dsSORTED_PTR_VECTOR<apMEM_TEX_REC*> textures[apMEM_TEX_KIND_COUNT];
    int32_t textureMemory[apMEM_TEX_KIND_COUNT] = {};
    std::vector<std::string> objectNames;

    int32_t TotalMemory(int part) const
    {
        return structure.Sum(part) + animation.Sum(part) + skin.Sum(part) + geometry.Sum(part);
    }
};

class apGEOM_MEM_PAGE : public apMEM_PAGE {
public:
    static constexpr int RESOURCE = 131;
    static void RegisterTemplate();

    apGEOM_MEM_PAGE(pltDIALOG* window, apMEM_BROWSER* owner);

    void Init() override;
    void Command(uintptr_t wparam) override;
    void RefillList() override;
    void RefreshSummary() override;

    const apMEM_GEOM_STATS& GetStats() const { return m_stats; }

private:
    int PartSelector() const;
    void ComputeStats(const std::vector<int32_t>& records);
    void ShowTextures();

    apMEM_GEOM_STATS m_stats;
};
