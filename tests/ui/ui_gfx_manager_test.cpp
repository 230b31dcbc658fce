// The movie kit manager and its allocator: pages, counters and the heap
// report; settings; definitions, views and arenas; the preloaded movies;
// the font configuration.
#include <gtest/gtest.h>

#include <thread>

#include "engine/ps/ap_config.h"
#include "engine/ui/ui_gfx_alloc.h"
#include "engine/ui/ui_gfx_manager.h"
#include "tests/ui/ui_test_support.h"

using namespace ui_new;

namespace {

// Movies by name from memory; other names from disk.
class GFX_MEMORY_FILES final : public pltUI_FILE_OPENER {
public:
    // A name in the map wins over the disk, so a test can put its own movie in place of a file and
    // still reach real files, such as fonts, through one opener. Texts from the map are handed
    // over whole; maxBytes counts only on the way to the disk.
    pltUI_OPEN_RESULT Read(const std::string& name, size_t maxBytes, std::vector<uint8_t>& bytes) override
    {
        auto it = files.find(name);
        if (it == files.end())
            return disk.Read(name, maxBytes, bytes);
        bytes.assign(it->second.begin(), it->second.end());
        return pltUI_OPEN_OK;
    }
    // Looked up again on each Read, so a test may add or erase a movie between two loads.
    std::map<std::string, std::string> files;
    pltUI_DISK_FILE_OPENER disk;
};

const char* const kGfxHud = "gfx 1\nclip topHUD {\n  text ammo text=\"0\"\n}\n";

}   // namespace

TEST(UiGfxAlloc, PagesAre64KiBAlignedAndCounted)
{
    QuarnSysAllocPaged& alloc = QuarnSysAllocPaged::Instance();
    EXPECT_EQ(&alloc, &QuarnSysAllocPaged::Instance());
    pltUI_SYS_ALLOC::PAGE_INFO info;
    // A value put in beforehand: finding it again afterwards shows that GetPageInfo leaves this
    // field alone while it fills in the sizes.
    info.directThreshold = 1234;
    alloc.GetPageInfo(info);
    EXPECT_EQ(info.minAlign, 65536u);
    EXPECT_EQ(info.granularity, 65536u);
    EXPECT_EQ(info.pageSize, 65536u);
    EXPECT_EQ(info.directThreshold, 1234u);   // the kit's own
    EXPECT_FALSE(info.canReallocate);
    auto& c = QuarnSysAllocPaged::GetCounters();
    // The counters are shared by the whole program and other tests move them too, so the checks
    // below compare differences from these starting values. c is a reference and shows the live
    // figures.
    uint64_t bytes = c.bytesAllocated, allocations = c.allocations, freed = c.bytesFreed, frees = c.frees;
    void* p = alloc.Alloc(3 * 65536, 65536);
    ASSERT_TRUE(p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 65536, 0u);
    static_cast<uint8_t*>(p)[3 * 65536 - 1] = 1;   // the whole region is there
    // Free is told the same size and alignment as Alloc; the size is what bytesFreed grows by.
    EXPECT_TRUE(alloc.Free(p, 3 * 65536, 65536));
    // Read after the free: bytesAllocated still stands 196608 above its start, so a free adds to
    // bytesFreed and does not lower this counter.
    EXPECT_EQ(c.bytesAllocated - bytes, 3u * 65536);
    EXPECT_EQ(c.allocations - allocations, 1u);
    EXPECT_EQ(c.bytesFreed - freed, 3u * 65536);
    EXPECT_EQ(c.frees - frees, 1u);
}

// Kit work on two threads through one heap on the allocator.
TEST(UiGfxAlloc, TwoThreadsAllocateThroughTheKit)
{
    pltUI_HEAP heap("two threads", QuarnSysAllocPaged::Instance());
    auto work = [&heap] {
        // Each thread builds its own vector, so the heap is all they share. A pmr vector passes
        // its memory resource on to the strings it holds, so their characters come from the heap
        // as well as the vector's own storage.
        std::pmr::vector<std::pmr::string> texts(&heap);
        // The lengths grow from 1 at i = 0 to 300 at i = 2999, while the vector's growth asks for
        // ever larger blocks and gives the old ones back.
        for (int i = 0; i < 3000; ++i)
            texts.emplace_back(std::string(size_t(i % 40000 / 10 + 1), 'x'));   // small and large blocks
    };
    std::thread other(work);
    work();
    // Both vectors must be gone before the heap can be empty: this thread's ended with work(), the
    // other's ends before join returns.
    other.join();
    EXPECT_TRUE(heap.IsEmpty());
}

TEST(UiGfxAlloc, TheHeapVisitorListsHeapsByPeak)
{
    GFX_MANAGER manager{GFX_SETTINGS()};
    ASSERT_TRUE(manager.CreateArena(1, 65536));
    ASSERT_TRUE(manager.CreateArena(2, 65536));
    // Only arena 2 gets a block, so its peak passes that of arena 1 and the sort has an order to
    // show. The block stays allocated during the visit.
    void* p = pltUiArenaHeap(2)->allocate(3000);
    // The argument comes back in the records as visitArg.
    QuarnSysAllocStat::QuarnSysAllocHeapVisitor visitor(7);
    pltUiGlobalHeap()->Visit(visitor);
    visitor.SortByPeak();
    const auto& records = visitor.GetRecords();
    ASSERT_EQ(records.Count(), 3);
    EXPECT_STREQ(records[0].name.CStr(), "Arena 2");
    EXPECT_EQ(records[0].visitArg, 7);
    // Adding up the records again shows that the visitor's total covers exactly the heaps it
    // lists, with none left out or counted twice.
    uint64_t total = 0;
    for (const auto& r : records)
        total += r.footprint;
    EXPECT_EQ(visitor.GetTotalFootprint(), total);
    // Given back with the size it was asked for, while the manager and its arenas still exist; the
    // manager goes at the end of the scope.
    pltUiArenaHeap(2)->deallocate(p, 3000);
}

TEST(UiGfxAlloc, TheMemoryReportIsNumbered)
{
    EXPECT_TRUE(QuarnSysAllocMemoryReport("mem.txt").IsEmpty());   // no kit running
    GFX_MANAGER manager{GFX_SETTINGS()};
    std::vector<std::string> lines;
    // The lambda used as the hook captures nothing. A static variable can be named inside it all
    // the same, so this pointer is how it reaches the local vector.
    static std::vector<std::string>* gLines;
    gLines = &lines;
    osOUTPUT_HOOK previous = osSetLogOutputHook([](const char* text) { gLines->push_back(text); });
    // Two dots in the name: the number has to go before the last one, giving "ui.mem_NN.txt".
    dsSTRING first = QuarnSysAllocMemoryReport("logs\\ui.mem.txt");
    dsSTRING second = QuarnSysAllocMemoryReport("report");
    // The old hook returns before the first ASSERT, since a failing ASSERT leaves the function and
    // later output would then go to a vector that no longer exists.
    osSetLogOutputHook(previous);
    std::string a = first.CStr(), b = second.CStr();
    ASSERT_EQ(a.size(), std::string("logs\\ui.mem_NN.txt").size()) << a;
    EXPECT_EQ(a.substr(0, 11), "logs\\ui.mem");
    EXPECT_EQ(a.substr(14), ".txt");
    EXPECT_EQ(b.substr(0, 7), "report_");
    // The number runs on from one report to the next whatever their names, and wraps after two
    // digits: 07 is followed by 08, 99 by 00.
    EXPECT_EQ(std::stoi(b.substr(7)), (std::stoi(a.substr(12, 2)) + 1) % 100);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Global: footprint ", 0), 0u) << lines[0];
}

TEST(UiGfxManager, SettingsComeFromTheConfiguration)
{
    GFX_SETTINGS defaults = GFX_ReadSettings(nullptr);
    EXPECT_EQ(defaults.fontCacheTexUpdHeight, 256);
    EXPECT_EQ(defaults.meshCacheMemLimitKb, 1024);
    EXPECT_EQ(defaults.renderGenMemLimitKb, 512);
    EXPECT_EQ(defaults.edgeAA, 1);
    EXPECT_FALSE(defaults.checkFilesOnDisk);
    struct CASE {
        const char* key;
        int value;
    };
    // Zero is a value like others: a mesh cache limit of 0 stays 0 and does not fall back to the
    // default 1024. The last two keys both lead to checkFilesOnDisk.
    const CASE cases[] = {{"CONFIG.GFxEdgeAA", 0},
                          {"CONFIG.GFxMeshCacheMemLimitKb", 0},
                          {"CONFIG.GFxFontCacheTexWidth", 512},
                          {"Debug.LoadFromDisk", 1},
                          {"CONFIG.GFxCheckFilesOnDisk", 1}};
    for (const CASE& c : cases) {
        // A new configuration for each case, so that a key set earlier cannot answer for a later
        // one; either of the two disk keys must be enough alone.
        apCONFIG config;
        ASSERT_TRUE(config.Set(c.key, dsDATA(c.value), false)) << c.key;
        GFX_SETTINGS s = GFX_ReadSettings(&config);
        std::string key = c.key;
        if (key == "CONFIG.GFxEdgeAA")
            EXPECT_EQ(s.edgeAA, 0);
        else if (key == "CONFIG.GFxMeshCacheMemLimitKb")
            EXPECT_EQ(s.meshCacheMemLimitKb, 0);
        else if (key == "CONFIG.GFxFontCacheTexWidth")
            EXPECT_EQ(s.fontCacheTexWidth, 512);
        else
            EXPECT_TRUE(s.checkFilesOnDisk) << key;
    }
}

TEST(UiGfxManager, ViewsByInstanceShareTheirDefinition)
{
    GFX_MEMORY_FILES files;
    files.files["hud.gfx"] = kGfxHud;
    GFX_MANAGER manager{GFX_SETTINGS()};
    // Handed over by address: files is declared before the manager and so is destroyed after it.
    manager.SetFileOpener(&files);
    const dsSTRID path("hud.gfx"), a("hud_a"), b("hud_b");
    pltUI_VIEW* first = manager.GetOrCreateView(a, path, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetBackgroundAlpha(), 0.0f);
    // The same instance name gives the same view and one more reference for the caller, who now
    // has two to release.
    pltUI_VIEW* again = manager.GetOrCreateView(a, path, 0);
    EXPECT_EQ(again, first);
    pltUI_VIEW* second = manager.GetOrCreateView(b, path, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(&second->GetMovieDef(), &first->GetMovieDef());
    EXPECT_EQ(manager.GetViewCount(), 2);
    EXPECT_EQ(manager.GetMovieDefCount(), 1);
    // Held twice by the caller: stays.
    manager.ReleaseView(a);
    EXPECT_EQ(manager.GetViewCount(), 2);
    again->Release();
    // With one caller reference left the manager lets its entry go. The pointer stays good until
    // the caller's own Release on the next line.
    manager.ReleaseView(a);
    first->Release();
    EXPECT_EQ(manager.GetViewCount(), 1);
    manager.ReleaseView(b);
    second->Release();
    manager.ReleaseMovieDef(path);
    EXPECT_EQ(manager.GetViewCount(), 0);
    EXPECT_EQ(manager.GetMovieDefCount(), 0);
}

TEST(UiGfxManager, ADefinitionAViewHoldsStaysAndEmptyArenasGoWithTheLast)
{
    GFX_MEMORY_FILES files;
    files.files["hud.gfx"] = kGfxHud;
    GFX_MANAGER manager{GFX_SETTINGS()};
    manager.SetFileOpener(&files);
    // Number 0 is refused as an arena; the views made with 0 in the other tests need no
    // CreateArena before them. 100 bytes are refused as too small a size.
    EXPECT_FALSE(manager.CreateArena(0, 65536));
    EXPECT_FALSE(manager.CreateArena(1, 100));
    ASSERT_TRUE(manager.CreateArena(1, 128 * 1024));
    EXPECT_TRUE(manager.CreateArena(1, 4096));   // exists: unchanged
    const dsSTRID path("hud.gfx"), view("hud");
    pltUI_VIEW* v = manager.GetOrCreateView(view, path, 1);
    ASSERT_TRUE(v);
    EXPECT_FALSE(pltUiArenaHeap(1)->IsEmpty());
    // Asking too early does no harm: the definition and its arena both stay, and the same call
    // works below once the view is gone.
    manager.ReleaseMovieDef(path);   // the view holds it
    EXPECT_EQ(manager.GetMovieDefCount(), 1);
    EXPECT_TRUE(manager.HasArena(1));
    manager.ReleaseView(view);
    v->Release();
    manager.ReleaseMovieDef(path);
    EXPECT_EQ(manager.GetMovieDefCount(), 0);
    EXPECT_FALSE(manager.HasArena(1));
}

TEST(UiGfxManager, AMovieThatDoesNotLoadLeavesNoEntryAndOneLine)
{
    GFX_MEMORY_FILES files;
    files.files["bad.gfx"] = "gfx 1\nclip open {\n";
    GFX_MANAGER manager{GFX_SETTINGS()};
    manager.SetFileOpener(&files);
    tvxtest::ERROR_CAPTURE errors;
    EXPECT_FALSE(manager.GetOrCreateView(dsSTRID("bad"), dsSTRID("bad.gfx"), 0));
    EXPECT_FALSE(manager.GetOrCreateView(dsSTRID("none"), dsSTRID("none.gfx"), 0));
    EXPECT_EQ(manager.GetViewCount(), 0);
    EXPECT_EQ(manager.GetMovieDefCount(), 0);
    EXPECT_EQ(tvxtest::ERROR_CAPTURE::Lines(),
              (std::vector<std::string>{"bad.gfx(2): the file ends inside clip 'open' opened on line 2",
                                        "none.gfx(0): no such movie"}));
}

TEST(UiGfxManager, PreloadedMoviesKeepTheirFirstFlagsAndPurge)
{
    // The list belongs to the program, not to a manager; none exists here. The first flag decides
    // what the purge spares: "hud" has it and stays, while "loading" has only the second and goes.
    // "menu" would stay if its second registration had replaced the first.
    GFX_RegisterPreloadedMovie(dsSTRID("menu"), false, false);
    GFX_RegisterPreloadedMovie(dsSTRID("hud"), true, false);
    GFX_RegisterPreloadedMovie(dsSTRID("menu"), true, true);   // present: keeps its flags
    GFX_RegisterPreloadedMovie(dsSTRID("loading"), false, true);
    EXPECT_TRUE(GFX_IsPreloadedMovie(dsSTRID("menu")));
    EXPECT_FALSE(GFX_IsPreloadedMovie(dsSTRID("options")));
    GFX_PurgePreloadedMovies();
    EXPECT_TRUE(GFX_IsPreloadedMovie(dsSTRID("hud")));
    EXPECT_FALSE(GFX_IsPreloadedMovie(dsSTRID("menu")));
    EXPECT_FALSE(GFX_IsPreloadedMovie(dsSTRID("loading")));
}

class UiGfxFontConfig : public uitest::UiTest {};

TEST_F(UiGfxFontConfig, TheLanguagesSectionFillsTheFontLibraryAndMap)
{
    Write("gfx_font_config.ps", R"(
default { fontlib = "fonts.gfx" }
english {
    fontlib = "fonts.gfx"
    mappings = [
        { name = "$Title"; newName = "sans"; style = "bold" },
        { name = "$Body"; newName = "sans"; style = "normal" },
        { name = "$Other"; newName = "sans"; style = "italic" }
    ]
}
)");
    // The library movie comes from memory, but the font path it names is not in the map, so a read
    // of it through this opener goes to the disk.
    GFX_MEMORY_FILES files;
    files.files["fonts.gfx"] = "gfx 1\nfont sans \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\"\n";
    GFX_MANAGER manager{GFX_SETTINGS()};
    manager.SetFileOpener(&files);
    // Not there before the load, so the font found afterwards can only have come from the
    // configuration.
    EXPECT_FALSE(manager.GetLoader().GetFontLib()->Find("sans", pltUI_FONT_STYLE_ORIGINAL));
    ASSERT_TRUE(manager.LoadFontConfig("english"));
    EXPECT_TRUE(manager.GetLoader().GetFontLib()->Find("sans", pltUI_FONT_STYLE_ORIGINAL));
    const pltUI_FONT_MAP* map = manager.GetLoader().GetFontMap();
    ASSERT_TRUE(map->Find("$Title") && map->Find("$Body") && map->Find("$Other"));
    EXPECT_EQ(map->Find("$Title")->style, pltUI_FONT_STYLE_BOLD);
    EXPECT_EQ(map->Find("$Body")->style, pltUI_FONT_STYLE_NORMAL);
    EXPECT_EQ(map->Find("$Other")->style, pltUI_FONT_STYLE_ORIGINAL);   // the font keeps its own
    // Another language takes "default"; a fontlib that does not load keeps the kit's fonts.
    EXPECT_TRUE(manager.LoadFontConfig("german"));
    // The "english" section is still there; only its fontlib can no longer be read, so the false
    // result comes from that alone.
    files.files.erase("fonts.gfx");
    EXPECT_FALSE(manager.LoadFontConfig("english"));
}
