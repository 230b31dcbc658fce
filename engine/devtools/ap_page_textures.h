// apTEX_MEM_PAGE: the "Textures" page of the memory browser (dialog 130).
//
// One row per texture record of the scan with its size under the budget
// mode, its format, flags and what the objects using it cost; the summary
// adds up the selected rows (all rows without a selection) and names the
// scene objects and templates using them. Its buttons act on the selected
// textures: show a more or less detailed mip level, colour the mip levels,
// reload, request a size in the level's downsample table (written at the
// next summary refresh), write the picture viewer's list file, jump to the
// geometry page filtered to the users, or move the camera to a use.
//
// The list file "tex_list.tmp" is written into the folder of
// "DEBUG.LumoscanPath"; no program is started from here.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/devtools/ap_mem_page.h"
#include "engine/devtools/ap_mem_scan.h"
#include "engine/devtools/ap_tex_downsample.h"

class txmTEXTURE;

// Controls of dialog 130 (besides the page base's).
enum : int {
    apTEX_TEXTURES_ID = 1300,
    apTEX_NORMALMAPS_ID = 1301,
    apTEX_DETAILS_ID = 1302,
    apTEX_CUBEMAPS_ID = 1303,
    apTEX_LIGHTMAPS_ID = 1304,
    apTEX_SHOW_ONLY_ID = 1307,
    apTEX_OTHER_ID = 1293,
    apTEX_MARKED_ID = 1305,
    apTEX_MIPS_INFO_ID = 1309,
    apTEX_LEVEL_ID = 1425,
    apTEX_XB_ID = 1288,
    apTEX_MORE_DETAIL_ID = 1289,
    apTEX_LESS_DETAIL_ID = 1290,
    apTEX_MIPMAP_ID = 1291,
    apTEX_RESET_ID = 1292,
    apTEX_EIGHTH_ID = 1426,
    apTEX_QUARTER_ID = 1427,
    apTEX_HALF_ID = 1428,
    apTEX_FULL_ID = 1429,
    apTEX_ULTRA_ID = 1430,
    apTEX_VIEWER_ID = 1295,
    apTEX_SHOW_GEOM_ID = 1298,
};

// What the page asks of the render side beside the textures themselves
// (null: nothing to do); the video layer installs it.
struct apTEX_PAGE_SERVICES {
    // A texture's data changed: the render side and the effects refresh
    // what they keep of it.
    void (*textureChanged)(txmTEXTURE& texture);
};
void apSetTexturePageServices(const apTEX_PAGE_SERVICES& services);

// The summary of the chosen texture records.
struct apMEM_TEX_STATS {
    int32_t count = 0;
    int32_t countPerKind[apMEM_TEX_KIND_COUNT] = {};
    int32_t memory = 0;
    int32_t memoryPerKind[apMEM_TEX_KIND_COUNT] = {};
    int32_t faces[apMEM_CAT_COUNT] = {};
    int32_t vertices[apMEM_CAT_COUNT] = {};
    int32_t geometryMemory[apMEM_CAT_COUNT] = {};
    // Object names (category 0) and template names (1 to 4).
    dsSORTED_STRING_VECTOR names[apMEM_CAT_COUNT];
    // The geometry page's row names of the static-scene objects among the
    // users.
    dsSORTED_STRING_VECTOR staticRows;
};

class apTEX_MEM_PAGE : public apMEM_PAGE {
public:
    static constexpr int RESOURCE = 130;
    static void RegisterTemplate();

    apTEX_MEM_PAGE(pltDIALOG* window, apMEM_BROWSER* owner);

    void Init() override;
    void Command(uintptr_t wparam) override;
    void RefillList() override;
    void RefreshSummary() override;

    const apMEM_TEX_STATS& GetStats() const { return m_stats; }
    const dsVECTOR<apTEX_DOWNSAMPLE_REQUEST>& GetRequests() const { return m_requests; }
    // The list file's path for a viewer folder.
    static std::string ListFilePath(const char* folder);

private:
    void FillRows();
    void ComputeStats(const std::vector<int32_t>& records);
    // The textures of the selected rows, each once; unknown names skipped.
    std::vector<txmTEXTURE*> SelectedTextures() const;
    void Request(int32_t level);
    void ApplyRequests(const char* platform);
    void ColourMips(txmTEXTURE& texture);
    void Reload(txmTEXTURE& texture);
    void WriteViewerList() const;
    void ShowGeometry();

    apMEM_TEX_STATS m_stats;
    dsVECTOR<apTEX_DOWNSAMPLE_REQUEST> m_requests;   // sorted by name, one per name
};

// Reloads a texture from its file: its data is released and the texture
// manager loads it again.
void apReloadTexture(txmTEXTURE& texture);
