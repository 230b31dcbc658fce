/*
 * Lists the scanned textures with their sizes and uses, sums up the chosen ones and carries out
 * commands on them. RefillList builds the rows from the scan's records, and a row carries its
 * record's index as item data, so commands find their textures in any sort order. RefreshSummary
 * turns the chosen records into m_stats, which ShowGeometry later gives the geometry page as a
 * filter. Size requests are only noted by Command; they wait in m_requests until the next summary,
 * where ApplyRequests passes them on, reloads the textures and refreshes the page.
 */
#include "engine/devtools/ap_page_textures.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <set>

#include "engine/devtools/ap_mem_browser.h"
#include "engine/devtools/ap_page_geometry.h"
#include "engine/level/gs_level_path.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_file.h"
#include "engine/os/os_log_output.h"
#include "engine/picture/pct_header.h"
#include "engine/ps/ap_config.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "platform/plt_controls.h"

namespace {

// Starts without a callback, so a reload also works before apSetTexturePageServices has been
// called.
apTEX_PAGE_SERVICES gServices = {nullptr};

// The folder of the picture viewer when "DEBUG.LumoscanPath" is not set.
constexpr const char* kViewerFolder = "C:\\QuarnTools\\tools\\Lumoscan4";
constexpr const char* kListFile = "tex_list.tmp";

// Shared geometry that the texture summary leaves out of the instance
// categories.
constexpr uint32_t kSharedNoInstanceStats = 0x40000;

struct KIND_BOX {
    int id;
    int32_t bit;
};
// A box's bit is 1 shifted by the record's kind: lightmaps are kind 3, so 8. The columns of the
// summary follow the same numbering.
constexpr KIND_BOX kKindBoxes[] = {{apTEX_TEXTURES_ID, 1},
                                   {apTEX_NORMALMAPS_ID, 2},
                                   {apTEX_DETAILS_ID, 4},
                                   {apTEX_LIGHTMAPS_ID, 8},
                                   {apTEX_CUBEMAPS_ID, 16}};

struct REQUEST_BUTTON {
    int id;
    int32_t level;
};
// The level counts halvings of the size: 3 is 1/8, 0 is the full size, and -1 goes one step beyond
// it.
constexpr REQUEST_BUTTON kRequestButtons[] = {
    {apTEX_EIGHTH_ID, 3}, {apTEX_QUARTER_ID, 2}, {apTEX_HALF_ID, 1}, {apTEX_FULL_ID, 0}, {apTEX_ULTRA_ID, -1}};

// The format must take exactly one int. Text beyond 31 characters would be cut, which the short
// column formats used here do not reach.
std::string Format(const char* format, int32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Category of an object met under a template (null: the static scene).
int32_t CategoryOf(const objTEMPLATE* tpl, const m3dOBJECT& object)
{
    if (!tpl)
        return apMEM_CAT_STATIC;
    // The + 1 relies on each instance category directly following its template category in the
    // enumeration, so apMEM_CAT_EXT_TPL becomes apMEM_CAT_EXT_TPL_INST for an object that belongs
    // to an instance.
    int32_t category = (tpl->flags & objTPL_IN_SCENE) ? apMEM_CAT_SCENE_TPL : apMEM_CAT_EXT_TPL;
    return object.instance ? category + 1 : category;
}

bool SameRequestName(const apTEX_DOWNSAMPLE_REQUEST& r, const char* name) { return r.name == name; }

}   // namespace

void apSetTexturePageServices(const apTEX_PAGE_SERVICES& services) { gServices = services; }

void apReloadTexture(txmTEXTURE& texture)
{
    // The flag is dropped before the request, so the manager is handed a texture marked as not
    // loaded. Without a manager the flag is still dropped and the callback still runs.
    texture.flags &= ~txmFLAG_LOADED;
    if (txmMANAGER* manager = txmGetManager())
        manager->RequestLoad(&texture);
    if (gServices.textureChanged)
        gServices.textureChanged(texture);
}

void apTEX_MEM_PAGE::RegisterTemplate()
{
    using K = pltCONTROL_KIND;
    // The shared controls of the base page come first and this page's own are added behind them,
    // all under one template id.
    std::vector<pltCONTROL_DESC> controls = apMEM_PAGE::BaseControls();
    controls.insert(controls.end(), {
                                        {apTEX_TEXTURES_ID, K::CHECK_BOX, "Textures"},
                                        {apTEX_NORMALMAPS_ID, K::CHECK_BOX, "Normalmaps"},
                                        {apTEX_DETAILS_ID, K::CHECK_BOX, "Details"},
                                        {apTEX_CUBEMAPS_ID, K::CHECK_BOX, "Cubemaps"},
                                        {apTEX_LIGHTMAPS_ID, K::CHECK_BOX, "Lightmaps"},
                                        {apTEX_SHOW_ONLY_ID, K::CHECK_BOX, "Show only"},
                                        {apTEX_OTHER_ID, K::CHECK_BOX, "Other"},
                                        {apTEX_MARKED_ID, K::CHECK_BOX, "-InI"},
                                        {apTEX_MIPS_INFO_ID, K::CHECK_BOX, "^ Mips info ^"},
                                        {apTEX_LEVEL_ID, K::EDIT, ""},
                                        {apTEX_XB_ID, K::BUTTON, "xb"},
                                        {apTEX_MORE_DETAIL_ID, K::BUTTON, "+"},
                                        {apTEX_LESS_DETAIL_ID, K::BUTTON, "-"},
                                        {apTEX_MIPMAP_ID, K::BUTTON, "MipMap"},
                                        {apTEX_RESET_ID, K::BUTTON, "Reset"},
                                        {apTEX_EIGHTH_ID, K::BUTTON, "1/8"},
                                        {apTEX_QUARTER_ID, K::BUTTON, "1/4"},
                                        {apTEX_HALF_ID, K::BUTTON, "1/2"},
                                        {apTEX_FULL_ID, K::BUTTON, "1:1"},
                                        {apTEX_ULTRA_ID, K::BUTTON, "Ultra"},
                                        {apTEX_VIEWER_ID, K::BUTTON, "Lumoscan"},
                                        {apTEX_SHOW_GEOM_ID, K::BUTTON, "Show geom"},
                                        {apMEM_SHOW_IN_SCENE_ID, K::BUTTON, "Show in scene"},
                                    });
    pltRegisterDialogTemplate(RESOURCE, controls);
}

apTEX_MEM_PAGE::apTEX_MEM_PAGE(pltDIALOG* window, apMEM_BROWSER* owner) : apMEM_PAGE(window, owner) {}

void apTEX_MEM_PAGE::Init()
{
    apMEM_PAGE::Init();
    pltDIALOG* window = GetWindow();
    // Details, lightmaps and cubemaps start unticked, so FillRows leaves those kinds out until
    // their boxes are set.
    for (int id : std::initializer_list<int>{apMEM_STATIC_SCENE_ID, apMEM_SCENE_TPL_ID, apMEM_EXT_TPL_ID,
                                             apTEX_TEXTURES_ID, apTEX_NORMALMAPS_ID})
        window->SetCheck(id, true);
}

// --- the list ------------------------------------------------------------------------

void apTEX_MEM_PAGE::RefillList()
{
    pltDIALOG* window = GetWindow();
    // The list stays hidden during the rebuild, so its half-filled states are not drawn.
    window->ShowControl(apMEM_LIST_ID, false);
    // ApplyRequests reads this text back as the section to write to. Each refill puts the current
    // level's name there again, over anything typed in.
    window->SetItemText(apTEX_LEVEL_ID, gsLevelBaseName(gsCurrentLevelPath()).CStr());
    // The selection is taken before the rows are cleared, and as strings, because row numbers do
    // not survive the refill and the sort.
    const std::vector<std::string> selection = CaptureSelection();
    window->ClearItems(apMEM_LIST_ID);
    // Columns go from the last to the first, since removing one moves those behind it down a
    // place. Sixteen places cover the ten that FillRows creates.
    for (int column = 15; column >= 0; --column)
        window->DeleteColumn(apMEM_LIST_ID, column);
    if (window->GetCheck(apTEX_MIPS_INFO_ID) != 1)
        FillRows();
    SortList();
    RestoreSelection(selection);
    window->ShowControl(apMEM_LIST_ID, true);
}

void apTEX_MEM_PAGE::FillRows()
{
    CreateColumns({{"Texture name", 140},
                   {"Size", 80},
                   {"Format", 70},
                   {"Mip", 35},
                   {"TexMem", 65},
                   {"Flg", 45},
                   {"Objects", 65},
                   {"GeomMem", 70},
                   {"Faces", 65},
                   {"Vertex", 65}});
    const pltDIALOG* window = GetWindow();
    // This mask decides two things: which records count as used, and which categories are added up
    // in the number columns.
    const int32_t categories = ReadCategoryMask();
    int32_t kinds = 0;
    for (const KIND_BOX& box : kKindBoxes)
        if (window->GetCheck(box.id) == 1)
            kinds |= box.bit;
    const bool showOnly = window->GetCheck(apTEX_SHOW_ONLY_ID) == 1;
    const bool other = window->GetCheck(apTEX_OTHER_ID) == 1;
    const bool markedOnly = window->GetCheck(apTEX_MARKED_ID) == 1;

    const dsVECTOR<apMEM_TEX_REC*>& records = GetScan().GetTextureRecords();
    for (int32_t i = 0; i < records.Count(); ++i) {
        const apMEM_TEX_REC& r = *records[i];
        // A record without any category is one the scan found no use for; it counts as used only
        // while "Other" is ticked.
        const bool used = (r.categoryMask & categories) != 0 || (r.categoryMask == 0 && other);
        // Use matters only under "Show only"; otherwise unused textures are listed too. The kind,
        // the name filter and the marker are tested in every case.
        if ((showOnly && !used) || !(kinds & (1 << r.kind)) || !PassesFilter(r.name.CStr()) ||
            (markedOnly && !r.marker))
            continue;
        // A memory size below 1 stands for a texture that was not found. Its row stays, with the
        // size columns blank, and the use counts are still filled in.
        const bool known = r.size.memory >= 1;
        char size[32] = "", flags[5] = "    ";
        if (known)
            std::snprintf(size, sizeof size, "%4i.%i", r.size.width, r.size.height);
        // The flags have fixed places, so the column lines up: '!' for clamped, a digit for
        // skipped levels, 'u' for a bias and 'i' for the marker. A clamped texture with two
        // skipped levels shows "!2" and two blanks. More than nine skipped levels show as 9, to
        // keep to one character.
        if (r.size.clamped)
            flags[0] = '!';
        if (r.size.skipped > 0)
            flags[1] = static_cast<char>('0' + std::min(r.size.skipped, 9));
        if (r.size.bias)
            flags[2] = 'u';
        if (r.marker)
            flags[3] = 'i';
        // The index i goes in as the row's data. The masks keep memory and face counts apart:
        // memory drops the instance bits 4 and 16, faces and vertices drop the template bits 2 and
        // 8. A full mask of 31 thus becomes 11 for memory (bits 0, 1, 3) and 21 for faces (bits 0,
        // 2, 4).
        AddRow(i, {r.name.CStr(), size, known ? r.formatName.CStr() : " NOT FOUND ",
                   known ? Format("%2i", r.size.mipCount) : "", known ? Format("%7i", r.size.memory) : "", flags,
                   Format("%7i", apMEM_TEX_REC::Sum(r.objects, categories)),
                   Format("%8i", apMEM_TEX_REC::Sum(r.geometryMemory, categories & ~(4 | 16))),
                   Format("%7i", apMEM_TEX_REC::Sum(r.faces, categories & ~(2 | 8))),
                   Format("%7i", apMEM_TEX_REC::Sum(r.vertices, categories & ~(2 | 8)))});
    }
}

// --- the summary ---------------------------------------------------------------------

void apTEX_MEM_PAGE::ComputeStats(const std::vector<int32_t>& recordIndices)
{
    // Works in three steps: it adds up the chosen textures, walks the scene for object parts that
    // use one of them, then counts those objects by category. Starting from an empty m_stats
    // matters, because everything below only adds.
    m_stats = apMEM_TEX_STATS();
    txmMANAGER* manager = txmGetManager();
    const dsVECTOR<apMEM_TEX_REC*>& records = GetScan().GetTextureRecords();
    std::set<const txmTEXTURE*> textures;
    for (int32_t index : recordIndices) {
        if (index < 0 || index >= records.Count())
            continue;
        const apMEM_TEX_REC& r = *records[index];
        // The record holds a name, not a pointer, so the texture is looked up afresh. One the
        // manager does not know is left out of the totals as well as of the search.
        const txmTEXTURE* texture = manager ? manager->FindTexture(r.name.CStr()) : nullptr;
        if (!texture)
            continue;
        textures.insert(texture);
        ++m_stats.count;
        ++m_stats.countPerKind[r.kind];
        m_stats.memory += r.size.memory;
        m_stats.memoryPerKind[r.kind] += r.size.memory;
    }

    // The uses, once each, in walk order: the static scene, the templates,
    // then the instances.
    struct USE {
        objTEMPLATE* tpl;
        m3dOBJECT* object;
        int32_t subMesh;
    };
    // The vector keeps the walk order and the set keeps out repeats. An object part reached twice
    // stays with the root that reached it first, and that root decides its category.
    std::vector<USE> uses;
    std::set<std::tuple<const m3dOBJECT*, int32_t>> noted;
    auto walk = [&](m3dOBJECT* root, objTEMPLATE* tpl) {
        dsVECTOR<m3dOBJECT*> tree;
        m3dOBJECT::CollectTree(root, tree);
        for (m3dOBJECT* object : tree) {
            const m3dGEOM_PARTS* parts = object->GetParts();
            // Objects without parts, and empty slots among the parts, are passed over here, so the
            // counting below can use both untested.
            if (!parts)
                continue;
            for (int32_t s = 0; s < parts->count; ++s) {
                if (!parts->items[s])
                    continue;
                // One match in any layer and any slot is enough. Slots may be null.
                bool hit = false;
                const vidMTL_LAYERS& layers = parts->items[s]->layers;
                for (int32_t k = 0; k < layers.Count(); ++k)
                    for (const txmTEXTURE* slot : layers[k].texture)
                        hit = hit || (slot && textures.count(slot));
                if (hit && noted.insert({object, s}).second)
                    uses.push_back({tpl, object, s});
            }
        }
    };
    // With no texture found, the scene is not walked at all and only the zero totals remain.
    if (objSCENE* scene = textures.empty() ? nullptr : objGetScene()) {
        walk(scene->staticRoot, nullptr);
        for (objTEMPLATE* tpl = scene->NextTemplate(nullptr); tpl; tpl = scene->NextTemplate(tpl))
            walk(tpl->root, tpl);
        // Instances are walked with their template, so that CategoryOf can tell scene from
        // external ones and their names can be taken from it.
        for (objINSTANCE* instance = scene->NextInstance(nullptr); instance; instance = scene->NextInstance(instance))
            walk(instance->root, instance->tpl);
    }

    const int32_t mode = GetScan().GetBudgetMode();
    std::set<const m3dOBJECT*> counted;
    for (const USE& use : uses) {
        const m3dOBJECT& object = *use.object;
        const int32_t category = CategoryOf(use.tpl, object);
        // An object may appear once for every part that uses a texture. Its numbers go in at the
        // first one only, while the names below are noted for each use.
        if (counted.insert(&object).second) {
            const m3dOBJECT* source = object.geom ? object.geom->source : nullptr;
            // Sharing is judged by the flag on the source object, not on the object that borrows
            // from it.
            const bool sharedOut = source && (source->flags & kSharedNoInstanceStats);
            const m3dGEOM_PART& part = *object.GetParts()->items[use.subMesh];
            // Faces and vertices count for the static scene and for instances, not for the
            // templates themselves. Hidden objects are left out, and so are instances whose source
            // carries the sharing flag; static objects ignore that flag.
            const bool counts = !(object.flags & m3dOBJ_HIDDEN_STATS) && (category == apMEM_CAT_STATIC || !sharedOut) &&
                                (category == apMEM_CAT_STATIC || category == apMEM_CAT_SCENE_TPL_INST ||
                                 category == apMEM_CAT_EXT_TPL_INST);
            if (counts) {
                m_stats.faces[category] += part.faceCount;
                m_stats.vertices[category] += part.vertexCount;
            }
            // An object that takes its positions from a source adds no memory, since the source
            // holds them. Being outside the test above, this also counts templates.
            if (!(source && (object.borrowFlags & m3dBORROW_POSITIONS)))
                m_stats.geometryMemory[category] +=
                    apMEM_SCAN::IndexMemory(object) + apMEM_SCAN::VertexMemory(object, mode);
        }
        // CategoryOf gives the static category when there is no template, so the other branch can
        // rely on use.tpl. Static objects go by their own name, the others by their template's,
        // and repeated names are kept once.
        if (category == apMEM_CAT_STATIC) {
            m_stats.names[category].Insert(dsSTRING(object.GetName()), dsSORTED_KEEP);
            char row[600];
            // The row adds the properties to the name, and ShowGeometry uses it for static
            // objects. Anything past 599 characters is cut.
            std::snprintf(row, sizeof row, "%s%s  (%s)", " ss: ", object.GetName(), object.properties.CStr());
            m_stats.staticRows.Insert(dsSTRING(row), dsSORTED_KEEP);
        } else {
            m_stats.names[category].Insert(use.tpl->name, dsSORTED_KEEP);
        }
    }
}

void apTEX_MEM_PAGE::RefreshSummary()
{
    const int32_t mode = GetScan().GetBudgetMode();
    // Waiting size requests go out first, so the numbers below are taken from records already
    // refreshed. The budget mode chooses the platform they are meant for, with "pc" for anything
    // but the two consoles.
    ApplyRequests(mode == apMEM_BUDGET_XENON ? "xenon" : mode == apMEM_BUDGET_PS3 ? "ps3" : "pc");

    // Cleared even when nothing is chosen, so that ShowGeometry does not pass on the names of an
    // earlier choice.
    m_stats = apMEM_TEX_STATS();
    const std::vector<int32_t> records = ChosenRecords();
    BeginSummary();
    if (records.empty())
        return;
    ComputeStats(records);
    const apMEM_TEX_STATS& s = m_stats;
    Line("     Textures  Nrmlmaps   Details  Lghtmaps  Cubemaps     Total");
    Line("Num:%9i %9i %9i %9i %9i %9i", s.countPerKind[0], s.countPerKind[1], s.countPerKind[2], s.countPerKind[3],
         s.countPerKind[4], s.count);
    Line("Mem:%9i %9i %9i %9i %9i %9i", s.memoryPerKind[0], s.memoryPerKind[1], s.memoryPerKind[2], s.memoryPerKind[3],
         s.memoryPerKind[4], s.memory);
    Line("%s", "");
    Line("                  Scene   Scn tpl   Ext tpl               Total");
    // Faces and vertices come from the instance categories 2 and 4, where the objects are placed.
    Line("Faces        : %8i  %8i  %8i            %8i", s.faces[0], s.faces[2], s.faces[4],
         s.faces[0] + s.faces[2] + s.faces[4]);
    Line("Vertices     : %8i  %8i  %8i            %8i", s.vertices[0], s.vertices[2], s.vertices[4],
         s.vertices[0] + s.vertices[2] + s.vertices[4]);
    // Memory comes from the template categories 1 and 3 instead, as ComputeStats and the list
    // columns also split it. The totals add just the three numbers shown.
    Line("Geometry mem:  %8i  %8i  %8i            %8i", s.geometryMemory[0], s.geometryMemory[1], s.geometryMemory[3],
         s.geometryMemory[0] + s.geometryMemory[1] + s.geometryMemory[3]);
    const int32_t categories = ReadCategoryMask();
    const struct {
        int32_t category;
        const char* title;
    } sections[] = {{apMEM_CAT_STATIC, " Scene objects:"},
                    {apMEM_CAT_SCENE_TPL, " In-Scene templates:"},
                    {apMEM_CAT_EXT_TPL, " External templates:"}};
    for (const auto& section : sections) {
        // A section is printed only if its box is ticked and it has names, so no title stands
        // alone. The totals above do not depend on these boxes.
        if (!(categories & (1 << section.category)) || s.names[section.category].IsEmpty())
            continue;
        Line("%s", section.title);
        for (const dsSTRING& name : s.names[section.category])
            Line("  %s", name.CStr());
    }
    EndSummary();
}

// --- commands ------------------------------------------------------------------------

std::vector<txmTEXTURE*> apTEX_MEM_PAGE::SelectedTextures() const
{
    std::vector<txmTEXTURE*> result;
    txmMANAGER* manager = txmGetManager();
    const pltDIALOG* window = GetWindow();
    const dsVECTOR<apMEM_TEX_REC*>& records = GetScan().GetTextureRecords();
    for (int row = 0; manager && row < window->GetItemCount(apMEM_LIST_ID); ++row) {
        if (!window->IsItemSelected(apMEM_LIST_ID, row))
            continue;
        // The row number says nothing about the record once the list is sorted; the item data
        // does. An index outside the current records is skipped.
        const int32_t index = static_cast<int32_t>(window->GetItemData(apMEM_LIST_ID, row));
        if (index < 0 || index >= records.Count())
            continue;
        txmTEXTURE* texture = manager->FindTexture(records[index]->name.CStr());
        // Two rows can lead to the same texture. Keeping it once stops "+" and "-" from moving its
        // level twice for one press.
        if (texture && std::find(result.begin(), result.end(), texture) == result.end())
            result.push_back(texture);
    }
    return result;
}

void apTEX_MEM_PAGE::Command(uintptr_t wparam)
{
    const int id = pltLowWord(wparam);
    switch (id) {
    case apMEM_STATIC_SCENE_ID:
    case apMEM_SCENE_TPL_ID:
    case apMEM_EXT_TPL_ID:
    case apTEX_TEXTURES_ID:
    case apTEX_NORMALMAPS_ID:
    case apTEX_DETAILS_ID:
    case apTEX_CUBEMAPS_ID:
    case apTEX_LIGHTMAPS_ID:
    case apTEX_SHOW_ONLY_ID:
    case apTEX_OTHER_ID:
    case apTEX_MARKED_ID:
    // These boxes change which rows are listed, so both the list and the summary are due again.
    // The buttons below restart the summary alone.
    case apTEX_MIPS_INFO_ID: RestartBothTimers(); return;
    case apTEX_MORE_DETAIL_ID:
        // More detail means a lower level, down to 0. The step back stops at the last level,
        // mipLevels - 1, so a texture with four levels stays within 0 to 3.
        for (txmTEXTURE* texture : SelectedTextures())
            if (texture->GetLod() > 0)
                texture->SetLod(texture->GetLod() - 1);
        RestartSummaryTimer();
        return;
    case apTEX_LESS_DETAIL_ID:
        for (txmTEXTURE* texture : SelectedTextures())
            if (texture->GetLod() < texture->mipLevels - 1)
                texture->SetLod(texture->GetLod() + 1);
        RestartSummaryTimer();
        return;
    case apTEX_MIPMAP_ID:
        for (txmTEXTURE* texture : SelectedTextures())
            ColourMips(*texture);
        RestartSummaryTimer();
        return;
    case apTEX_RESET_ID:
        for (txmTEXTURE* texture : SelectedTextures())
            apReloadTexture(*texture);
        RestartSummaryTimer();
        return;
    case apTEX_VIEWER_ID: WriteViewerList(); return;
    case apTEX_SHOW_GEOM_ID: ShowGeometry(); return;
    case apMEM_SHOW_IN_SCENE_ID: {
        // Only the first selected row counts here, even if several are selected.
        const int32_t index = FirstSelectedRecord();
        const dsVECTOR<apMEM_TEX_REC*>& records = GetScan().GetTextureRecords();
        if (index >= 0 && index < records.Count())
            ShowInScene(records[index]->target, records[index]->offset);
        return;
    }
    default: break;
    }
    for (const REQUEST_BUTTON& button : kRequestButtons)
        if (button.id == id) {
            // The request is only noted. Restarting the timer brings on the summary, which applies
            // it, so several presses in a row can be gathered.
            Request(button.level);
            RestartSummaryTimer();
            return;
        }
    // Ids not handled above are left to the base page.
    apMEM_PAGE::Command(wparam);
}

void apTEX_MEM_PAGE::ColourMips(txmTEXTURE& texture)
{
    // A texture that is not loaded is left alone and does not get the coloured flag.
    if (!(texture.flags & txmFLAG_LOADED))
        return;
    // Alpha, red, green, blue: blue, then green, then red for the rest.
    static constexpr pctCOLOR kFirst = {0, 0, 0, 255}, kSecond = {0, 0, 255, 0}, kOther = {0, 255, 0, 0};
    // Colouring starts at the level in use, not at 0. With level 1 of 4 in use, level 1 turns
    // blue, 2 green and 3 red, while level 0 keeps its picture.
    const int first = texture.GetLod();
    for (int level = first; level < texture.mipLevels; ++level) {
        texture.FillLevel(level, level == first ? kFirst : level == first + 1 ? kSecond : kOther);
    }
    texture.flags |= txmFLAG_MIPS_COLOURED;
}

void apTEX_MEM_PAGE::Request(int32_t level)
{
    for (txmTEXTURE* texture : SelectedTextures()) {
        const char* name = texture->GetName().CStr();
        int32_t at = 0;
        // Finds the first name not below this one, which keeps the list sorted with one entry per
        // name. With "a" and "c" waiting, "b" goes in at 1. A second request for a name replaces
        // its level, so the last button pressed counts.
        while (at < m_requests.Count() && std::strcmp(m_requests[at].name.CStr(), name) < 0)
            ++at;
        if (at < m_requests.Count() && SameRequestName(m_requests[at], name))
            m_requests[at].level = level;
        else
            m_requests.Insert(at, apTEX_DOWNSAMPLE_REQUEST{texture->GetName(), level});
    }
}

void apTEX_MEM_PAGE::ApplyRequests(const char* platform)
{
    // This runs at every summary, and the early return also ends the chain: the refresh below may
    // lead to another summary, which then finds nothing waiting.
    if (m_requests.IsEmpty())
        return;
    char section[256];
    // The section is whatever the level field holds now, so a name typed there since the last
    // refill is used. It is cut at 255 characters.
    GetWindow()->GetItemText(apTEX_LEVEL_ID, section, sizeof section);
    apApplyDownsampleRequests(m_requests, section, platform, nullptr);
    // Each named texture loads again under the new table, and its record
    // then shows the new sizes.
    if (txmMANAGER* manager = txmGetManager())
        for (const apTEX_DOWNSAMPLE_REQUEST& request : m_requests)
            if (txmTEXTURE* texture = manager->FindTexture(request.name.CStr())) {
                // The reload comes before the record is refreshed, so that the scan does not read
                // the old state. A name the manager does not know is skipped, though its request
                // has already been passed on.
                apReloadTexture(*texture);
                GetScan().RefreshTexture(texture);
            }
    // Emptied before the refresh and not after it, for the reason given at the top.
    m_requests.Clear();
    Refresh();
}

std::string apTEX_MEM_PAGE::ListFilePath(const char* folder)
{
    std::string path = folder ? folder : "";
    // A separator is added only where it is missing, and either slash counts: "tools" and "tools/"
    // both give "tools/tex_list.tmp". A null or empty folder gives the bare file name.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + kListFile;
}

void apTEX_MEM_PAGE::WriteViewerList() const
{
    dsSTRING folder;
    const apCONFIG* config = apConfigGetGlobal();
    // An empty path in the configuration counts as not set.
    if (!config || !config->GetString("DEBUG", "LumoscanPath", folder) || folder.Length() == 0)
        folder = kViewerFolder;
    std::string list;
    txmMANAGER* manager = txmGetManager();
    const pltDIALOG* window = GetWindow();
    const dsVECTOR<apMEM_TEX_REC*>& records = GetScan().GetTextureRecords();
    for (int row = 0; manager && row < window->GetItemCount(apMEM_LIST_ID); ++row) {
        const int32_t index = static_cast<int32_t>(window->GetItemData(apMEM_LIST_ID, row));
        dsSTRING path;
        // The item data is checked before it is used as an index, and a texture whose file cannot
        // be resolved is left out of the list.
        if (!window->IsItemSelected(apMEM_LIST_ID, row) || index < 0 || index >= records.Count() ||
            !manager->ResolveFile(records[index]->name.CStr(), path))
            continue;
        const uint32_t length = static_cast<uint32_t>(path.Length());
        // Each entry is the length in four bytes, lowest first, then the path without a closing
        // zero. A path of 300 characters starts with 44, 1, 0, 0, since 300 is 256 + 44. The
        // shifts fix this order whatever the machine's own is.
        const unsigned char bytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                        static_cast<unsigned char>(length >> 16),
                                        static_cast<unsigned char>(length >> 24)};
        list.append(reinterpret_cast<const char*>(bytes), 4);
        list.append(path.CStr(), size_t(path.Length()));
    }
    // The viewer's list is replaced whole or not at all.
    const std::string file = ListFilePath(folder.CStr());
    // The size is tested first because the write takes it as a signed 32-bit number. With nothing
    // selected the list is empty and is still written, replacing the previous one.
    if (list.size() > size_t(osMAX_FILE_SIZE) ||
        !osWriteWholeFile(file.c_str(), list.data(), static_cast<int32_t>(list.size())))
        osErrorOutput("cannot write the viewer's list %s: %s\n", file.c_str(), osErrorText(errno));
}

void apTEX_MEM_PAGE::ShowGeometry()
{
    apMEM_BROWSER* browser = GetOwner();
    apGEOM_MEM_PAGE* geometry = browser->GetGeometryPage();
    if (!geometry)
        return;
    std::vector<std::string> names;
    // The names come from the last summary, so they match what it showed and not a selection made
    // since. The loop starts behind the static category, whose objects are added below by their
    // full rows instead of bare names.
    for (int32_t category = apMEM_CAT_SCENE_TPL; category < apMEM_CAT_COUNT; ++category)
        for (const dsSTRING& name : m_stats.names[category])
            names.emplace_back(name.CStr());
    for (const dsSTRING& row : m_stats.staticRows)
        names.emplace_back(row.CStr());
    // The filter is set before the page is shown, so that it is in place when the page appears.
    geometry->SetFilter(names);
    browser->ShowPage(1);
}
