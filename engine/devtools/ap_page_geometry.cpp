/*
 * Turns the scan's object records into list rows and a text summary. RefillList writes one row per
 * record that passes the category mask and the name filter, and gives each row its record index.
 * RefreshSummary takes the chosen indices, lets ComputeStats rebuild m_stats from the records and
 * prints from there. ShowTextures later reads the same m_stats, so it works on the records of the
 * last computed summary and not on the list itself. Command links the controls to these steps.
 */
#include "engine/devtools/ap_page_geometry.h"

#include <cstdio>
#include <initializer_list>

#include "engine/devtools/ap_mem_browser.h"
#include "engine/devtools/ap_page_textures.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "platform/plt_controls.h"

namespace {

// Pads the number on the left to the width in the format, so that figures line up in a column:
// "%6i" turns 1234 into two spaces and "1234". A longer number widens the text instead of being
// cut.
std::string GeometryPageFormat(const char* format, int32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The template and instance parts are summed apart, because the summary prints them in separate
// columns.
void Add(apMEM_PAIR& sum, const apMEM_PAIR& value)
{
    sum.tpl += value.tpl;
    sum.inst += value.inst;
}

}   // namespace

void apGEOM_MEM_PAGE::RegisterTemplate()
{
    using K = pltCONTROL_KIND;
    // The base's controls come first, and the ones added here complete the same template; Init and
    // RefillList use both groups.
    std::vector<pltCONTROL_DESC> controls = apMEM_PAGE::BaseControls();
    controls.insert(controls.end(), {
                                        {apGEOM_SHOW_INST_ID, K::CHECK_BOX, "Show inst"},
                                        {apGEOM_SHOW_TEXTURES_ID, K::BUTTON, "Show texures"},
                                        {apMEM_SHOW_IN_SCENE_ID, K::BUTTON, "Show in scene"},
                                        {apGEOM_DUMP_VMEM_ID, K::BUTTON, "Dump vmem"},
                                    });
    pltRegisterDialogTemplate(RESOURCE, controls);
}

apGEOM_MEM_PAGE::apGEOM_MEM_PAGE(pltDIALOG* window, apMEM_BROWSER* owner) : apMEM_PAGE(window, owner) {}

void apGEOM_MEM_PAGE::Init()
{
    apMEM_PAGE::Init();
    // The category boxes start checked so that the category mask does not empty the first list.
    for (int id : std::initializer_list<int>{apMEM_STATIC_SCENE_ID, apMEM_SCENE_TPL_ID, apMEM_EXT_TPL_ID})
        GetWindow()->SetCheck(id, true);
    // The ten columns must stay in the order of the cells that RefillList passes to AddRow.
    CreateColumns({{"Name", 140},
                   {"Actors", 60},
                   {"Objects", 65},
                   {"Totalmem", 70},
                   {"    Geom", 70},
                   {"  Struct", 70},
                   {"    Anim", 70},
                   {"Textures", 70},
                   {"   Faces", 70},
                   {"Vertices", 70}});
}

// Affects the list only; the summary prints the template part, the instance part and their total
// whatever the box says.
int apGEOM_MEM_PAGE::PartSelector() const
{
    return GetWindow()->GetCheck(apGEOM_SHOW_INST_ID) == 1 ? apMEM_PART_BOTH : apMEM_PART_TPL;
}

void apGEOM_MEM_PAGE::RefillList()
{
    pltDIALOG* window = GetWindow();
    // The list stays hidden while its rows are replaced and is shown again at the end, so an early
    // return added in between would leave it hidden.
    window->ShowControl(apMEM_LIST_ID, false);
    // The selection has to be captured before ClearItems removes the rows it is read from.
    const std::vector<std::string> selection = CaptureSelection();
    window->ClearItems(apMEM_LIST_ID);
    const int32_t categories = ReadCategoryMask();
    const int part = PartSelector();
    const dsVECTOR<apMEM_OBJ_REC*>& records = GetScan().GetObjectRecords();
    for (int32_t i = 0; i < records.Count(); ++i) {
        const apMEM_OBJ_REC& r = *records[i];
        // The record's kind is a bit number in the mask: kind 2 is listed only when bit value 4 is
        // set.
        if (!(categories & (1 << r.kind)) || !PassesFilter(r.name.CStr()))
            continue;
        int32_t textureMemory = 0;
        // Texture memory has no template and instance parts, so this column stays the same when
        // "Show inst" changes.
        for (int32_t memory : r.textureMemory)
            textureMemory += memory;
        // The record index i goes with the row, since filtering and sorting make the row's
        // position differ from it. The sixth cell combines structure and skin, which the summary
        // prints on two lines.
        AddRow(i, {r.name.CStr(), GeometryPageFormat("%6i", r.instanceNames.Count()),
                   GeometryPageFormat("%7i", r.objects.Sum(part)), GeometryPageFormat("%8i", r.TotalMemory(part)),
                   GeometryPageFormat("%8i", r.geometry.Sum(part)),
                   GeometryPageFormat("%8i", r.structure.Sum(part) + r.skin.Sum(part)),
                   GeometryPageFormat("%8i", r.animation.Sum(part)), GeometryPageFormat("%8i", textureMemory),
                   GeometryPageFormat("%8i", r.faces.Sum(part)), GeometryPageFormat("%8i", r.vertices.Sum(part))});
    }
    SortList();
    // Restored after sorting, when the rows have their final positions.
    RestoreSelection(selection);
    window->ShowControl(apMEM_LIST_ID, true);
}

void apGEOM_MEM_PAGE::ComputeStats(const std::vector<int32_t>& indices)
{
    // Starting from an empty summary keeps the sums from growing with each refresh.
    m_stats = apMEM_GEOM_STATS();
    const dsVECTOR<apMEM_OBJ_REC*>& records = GetScan().GetObjectRecords();
    const apMEM_OBJ_REC* single = nullptr;
    int32_t chosen = 0;
    for (int32_t index : indices) {
        // An index outside the current records is skipped and does not count as chosen.
        if (index < 0 || index >= records.Count())
            continue;
        const apMEM_OBJ_REC& r = *records[index];
        single = &r;
        ++chosen;
        // Static-scene records add to the sums but not to this count. With three templates and two
        // static objects chosen, the heading speaks of 3 tpls while the figures cover all five
        // records.
        if (r.kind != apMEM_OBJ_STATIC)
            ++m_stats.templates;
        Add(m_stats.objects, r.objects);
        Add(m_stats.structure, r.structure);
        Add(m_stats.animation, r.animation);
        Add(m_stats.skin, r.skin);
        Add(m_stats.geometry, r.geometry);
        Add(m_stats.faces, r.faces);
        Add(m_stats.vertices, r.vertices);
        for (const dsSTRING& name : r.instanceNames)
            m_stats.actors.Insert(name, dsSORTED_KEEP);
        for (int32_t kind = 0; kind < apMEM_TEX_KIND_COUNT; ++kind)
            for (apMEM_TEX_REC* texture : r.textures[kind])
                m_stats.textures[kind].Insert(texture, dsSORTED_KEEP);
    }
    objSCENE* scene = objGetScene();
    // Object names are gathered for a lone record only, which also guarantees that `single` is
    // set. Without a scene, or when no template has the record's name, the list stays empty and
    // its section is not printed.
    if (chosen == 1 && scene)
        if (objTEMPLATE* tpl = scene->FindTemplate(single->name.CStr())) {
            dsVECTOR<m3dOBJECT*> tree;
            m3dOBJECT::CollectTree(tpl->root, tree);
            for (const m3dOBJECT* object : tree)
                m_stats.objectNames.emplace_back(object->GetName());
        }
    // Texture memory is added up from the collected textures, not from the per-record totals that
    // the list shows.
    for (int32_t kind = 0; kind < apMEM_TEX_KIND_COUNT; ++kind)
        for (const apMEM_TEX_REC* texture : m_stats.textures[kind])
            m_stats.textureMemory[kind] += texture->size.memory;
}

void apGEOM_MEM_PAGE::RefreshSummary()
{
    const std::vector<int32_t> records = ChosenRecords();
    BeginSummary();
    if (records.empty())
        return;
    ComputeStats(records);
    const apMEM_GEOM_STATS& s = m_stats;
    if (s.templates)
        Line("Summary info for %i tpls", s.templates);
    else
        Line("Summary info for static scene");
    Line("                    Tpl Instances                         Total");
    Line("Actors:                 %9i", s.actors.Count());
    // Shared by the pair lines and the total: a pair of 100 and 40 prints 100, 40 and 140.
    const char* format = "%s%9i %9i                     %9i";
    auto pair = [this, format](const char* title, const apMEM_PAIR& p) {
        Line(format, title, p.tpl, p.inst, p.tpl + p.inst);
    };
    pair("Objects:     ", s.objects);
    // Adds structure, animation, skin and geometry; texture memory is left out and has its own
    // table below.
    Line(format, "Total mem:   ", s.TotalMemory(apMEM_PART_TPL), s.TotalMemory(apMEM_PART_INST),
         s.TotalMemory(apMEM_PART_BOTH));
    pair("Structure:   ", s.structure);
    pair("Geometry:    ", s.geometry);
    pair("Animation:   ", s.animation);
    pair("Skin:        ", s.skin);
    pair("Faces:       ", s.faces);
    pair("Vertices:    ", s.vertices);
    Line("%s", "");
    Line("     Textures  Nrmlmaps   Details  Lghtmaps  Cubemaps     Total");
    int32_t count = 0, memory = 0;
    for (int32_t kind = 0; kind < apMEM_TEX_KIND_COUNT; ++kind) {
        count += s.textures[kind].Count();
        memory += s.textureMemory[kind];
    }
    // The five kinds are written out by index in the order of the heading above, so a new kind
    // needs a column in the heading and in both lines.
    Line("Num:%9i %9i %9i %9i %9i %9i", s.textures[0].Count(), s.textures[1].Count(), s.textures[2].Count(),
         s.textures[3].Count(), s.textures[4].Count(), count);
    Line("Mem:%9i %9i %9i %9i %9i %9i", s.textureMemory[0], s.textureMemory[1], s.textureMemory[2], s.textureMemory[3],
         s.textureMemory[4], memory);
    Line("%s", "");
    if (!s.actors.IsEmpty()) {
        Line("Actors:");
        for (const dsSTRING& name : s.actors)
            Line(" %s", name.CStr());
    }
    // Indexed by texture kind. A kind added without a title would leave a null pointer here, which
    // would then be printed through "%s".
    static constexpr const char* kTitles[apMEM_TEX_KIND_COUNT] = {
        "Textures:", "Normalmaps:", "Details:", "Lightmaps:", "Cubemaps:"};
    for (int32_t kind = 0; kind < apMEM_TEX_KIND_COUNT; ++kind) {
        if (s.textures[kind].IsEmpty())
            continue;
        Line("%s", "");
        Line("%s", kTitles[kind]);
        for (const apMEM_TEX_REC* texture : s.textures[kind])
            Line(" %s", texture->name.CStr());
    }
    if (!s.objectNames.empty()) {
        Line("%s", "");
        Line("Objects:");
        for (const std::string& name : s.objectNames)
            Line(" %s", name.c_str());
    }
    EndSummary();
}

void apGEOM_MEM_PAGE::Command(uintptr_t wparam)
{
    switch (pltLowWord(wparam)) {
    case apMEM_STATIC_SCENE_ID:
    case apMEM_SCENE_TPL_ID:
    case apMEM_EXT_TPL_ID:
    // These boxes change what the figures cover; both timers are restarted instead of calling
    // RefillList or RefreshSummary directly.
    case apGEOM_SHOW_INST_ID: RestartBothTimers(); return;
    case apGEOM_SHOW_TEXTURES_ID: ShowTextures(); return;
    case apMEM_SHOW_IN_SCENE_ID: {
        const int32_t index = FirstSelectedRecord();
        const dsVECTOR<apMEM_OBJ_REC*>& records = GetScan().GetObjectRecords();
        // The index is checked at both ends before use, as there may be no selected record.
        if (index >= 0 && index < records.Count())
            ShowInScene(records[index]->target, records[index]->offset);
        return;
    }
    default: apMEM_PAGE::Command(wparam); return;
    }
}

// Passes the names of the textures of every kind in the last computed summary to the texture page
// as its filter.
void apGEOM_MEM_PAGE::ShowTextures()
{
    apMEM_BROWSER* browser = GetOwner();
    apTEX_MEM_PAGE* textures = browser->GetTexturePage();
    if (!textures)
        return;
    std::vector<std::string> names;
    for (int32_t kind = 0; kind < apMEM_TEX_KIND_COUNT; ++kind)
        for (const apMEM_TEX_REC* texture : m_stats.textures[kind])
            names.emplace_back(texture->name.CStr());
    // The filter is set before the browser switches pages.
    textures->SetFilter(names);
    browser->ShowPage(0);
}
