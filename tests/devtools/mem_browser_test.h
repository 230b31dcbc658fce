// Test support for the memory browser: a "Stats" page on its own (as the
// options window makes it) over a scene of textures, static objects and
// templates built in memory, in a temporary working folder that also holds
// the textures' picture files.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/devtools/ap_mem_browser.h"
#include "engine/devtools/ap_page_geometry.h"
#include "engine/devtools/ap_page_textures.h"
#include "engine/level/gs_level_path.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "platform/plt_controls.h"
#include "platform/plt_window.h"
#include "tests/app/shell_test_support.h"
#include "tests/devtools/mem_scene_env.h"

namespace memtest {

namespace fs = std::filesystem;

// What the pages last put on the clipboard.
inline std::string gClipboard;
inline bool CaptureClipboard(const char* text)
{
    gClipboard = text;
    return true;
}

class MemBrowserFixture : public ::testing::Test, protected MEM_SCENE_ENV {
protected:
    void SetUp() override
    {
        Start("membrowser", "", "");
        apSetMemPageClipboard(&CaptureClipboard);
        gClipboard.clear();
    }
    void TearDown() override
    {
        pltDestroyDialog(stats);
        EXPECT_EQ(apMEM_BROWSER::Get(), nullptr);
        apSetMemPageClipboard(nullptr);
        gsClearCameras();
        Stop();
    }

    // Makes the browser and its "Stats" page, scans and lets both pages
    // fill their lists and summaries.
    void Open()
    {
        new apMEM_BROWSER;   // deleted with its window
        stats = pltDIALOG::Create(apMEM_BROWSER_RESOURCE, nullptr, &apMemBrowserPageProc, 0);
        ASSERT_NE(stats, nullptr);
        browser = apMEM_BROWSER::Get();
        tex = browser->GetTexturePage()->GetWindow();
        geom = browser->GetGeometryPage()->GetWindow();
        stats->Click(apMEM_SCAN_ID);
        pltAdvanceDialogTime(1000);
    }

    // A loaded 64x64 texture with 7 mip levels.
    txmTEXTURE* Texture(const char* name, int32_t memory)
    {
        txmTEXTURE* texture = m_textures.GetTexture(name, txmFLAG_LOADED);
        texture->width = texture->height = 64;
        texture->mipLevels = 7;
        texture->memorySize = memory;
        return texture;
    }
    // An object of `faces` faces (three vertices each); with a texture it
    // has geometry of one part whose layer uses it.
    m3dOBJECT* Object(const char* name, txmTEXTURE* texture, int faces)
    {
        m3dOBJECT& object = objects.emplace_back();
        object.SetName(name);
        if (texture) {
            object.CreateGeometry();
            m3dGEOM_PARTS* table = object.NewParts();
            table->Resize(1);
            table->items[0]->faceCount = uint16_t(faces);
            table->items[0]->vertexCount = uint16_t(3 * faces);
            table->items[0]->layers.AddNew(vidMTL_BASE, texture, 0, nullptr, -1);
        }
        object.faceCount = faces;
        object.vertexCount = 3 * faces;
        return &object;
    }
    objTEMPLATE* Template(const char* name, m3dOBJECT* rootObject, uint32_t flags = 0)
    {
        objTEMPLATE* tpl = scene.AllocTemplate();
        tpl->name = name;
        tpl->flags = flags;
        tpl->root = rootObject;
        return tpl;
    }
    objINSTANCE* Instance(const char* name, objTEMPLATE* tpl, m3dOBJECT* rootObject)
    {
        objINSTANCE* instance = scene.AllocInstance(tpl);
        instance->name = name;
        instance->root = rootObject;
        if (rootObject)
            rootObject->instance = instance;
        return instance;
    }

    std::vector<std::string> Column(pltDIALOG* page, int column) const
    {
        std::vector<std::string> cells;
        for (int row = 0; row < page->GetItemCount(apMEM_LIST_ID); ++row)
            cells.push_back(page->GetSubItemText(apMEM_LIST_ID, row, column));
        return cells;
    }
    int Row(pltDIALOG* page, const char* name) const { return page->FindItem(apMEM_LIST_ID, name); }
    // Selects exactly the rows of these names.
    void Select(pltDIALOG* page, const std::vector<std::string>& names) const
    {
        for (int row = 0; row < page->GetItemCount(apMEM_LIST_ID); ++row)
            page->SetItemSelected(apMEM_LIST_ID, row, false);
        for (const std::string& name : names) {
            const int row = Row(page, name.c_str());
            ASSERT_GE(row, 0) << name;
            page->SetItemSelected(apMEM_LIST_ID, row, true);
        }
    }
    std::vector<std::string> Summary(pltDIALOG* page) const
    {
        std::vector<std::string> lines;
        for (int i = 0; i < page->GetItemCount(apMEM_SUMMARY_ID); ++i)
            lines.push_back(page->GetItemString(apMEM_SUMMARY_ID, i));
        return lines;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::deque<m3dOBJECT> objects;
    pltDIALOG* stats = nullptr;
    apMEM_BROWSER* browser = nullptr;
    pltDIALOG* tex = nullptr;
    pltDIALOG* geom = nullptr;
};

}   // namespace memtest
