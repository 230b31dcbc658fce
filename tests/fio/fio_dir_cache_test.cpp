/*
 * Exercises an in-memory picture of directory trees against real files: roots are scanned into
 * linked nodes, lookups then run on those nodes, and changes on disk show up only after a rescan.
 * The root table and the directory filter are shared by the whole process, so the fixture empties
 * the cache before and after a test and the filter test resets its filter. Other tests save a tree
 * as a listing, read listings and .dircache files into nodes of their own, or search the disk
 * without the cache. The order of child nodes follows the directory listing, so no test may rely
 * on it.
 */
#include "engine/fio/fio_dir_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/fio/fnm_name.h"

namespace fs = std::filesystem;

namespace {

// A scratch tree on disk, and a clean directory cache for every test.
class DirCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tvx_dircache_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp = pattern;
        fioDirCacheFreeAll();
    }
    void TearDown() override
    {
        fioDirCacheFreeAll();
        fs::remove_all(tmp);
    }
    // Creates tmp/rel (with its folders) holding text.
    void Put(const std::string& rel, const std::string& text = "x") const
    {
        fs::path p = fs::path(tmp) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    void Dir(const std::string& rel) const { fs::create_directories(fs::path(tmp) / rel); }
    // Joins with '/', while the cache appends '\' below a root, so expected paths often mix both.
    std::string P(const std::string& rel) const { return tmp + "/" + rel; }

    // The usual tree below tmp/data.
    void MakeTree() const
    {
        Put("data/a.ps");
        Put("data/a-b.ps");
        Put("data/vssver.scc");
        Put("data/.dotfile");
        Put("data/sub1/one.ps");
        Put("data/sub2/two.ps");
        Put("data/sub2/deeper/three.txt");
        Put("data/onlyvss/vssver.scc");
        Put("data/.hidden/h.ps");
        Dir("data/empty");
        // Neither of the two folders holds a file at any depth, so the scan has to drop both, the
        // inner one and its parent.
        Dir("data/nested_empty/inner");
    }

    std::string tmp;
};

std::vector<std::string> Files(const fioDIR_NODE* node)
{
    std::vector<std::string> out;
    for (const char* name : node->files)
        out.push_back(name);
    return out;
}

// Turns a miss into a fixed text, so that hits and misses can be compared as strings in one table.
std::string FindInCache(const std::string& dir, const char* name, const char* ext)
{
    char out[fioMAX_PATH];
    const char* r = fioDirCacheFindFile(dir.c_str(), name, ext, out);
    return r ? std::string(r) : std::string("<null>");
}

// Disk paths of engine paths, for comparison.
std::string Slashes(std::string s)
{
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// Paths are kept in a set because the order of visits depends on the listing order.
class COLLECT : public fioDIR_CACHE_VISITOR {
public:
    void Visit(const char* path) override { paths.insert(Slashes(path)); }
    std::set<std::string> paths;
};

}   // namespace

TEST_F(DirCacheTest, ScanKeepsOnlyDirectoriesWithFilesAndSortsNames)
{
    MakeTree();
    // Plain byte order would put B.ps first; without case it comes last. a-b.ps precedes a.ps
    // because '-' is below '.'.
    Put("data/B.ps");
    ASSERT_TRUE(fioDirCacheAddRoot(P("data").c_str()));
    fioDIR_NODE* root = fioDirCacheFindNode(P("data").c_str());
    ASSERT_NE(root, nullptr);
    // vssver.scc and names beginning with '.' are left out; order ignores case.
    EXPECT_EQ(Files(root), (std::vector<std::string>{"a-b.ps", "a.ps", "B.ps"}));
    // The scan trims the name array to its exact size, leaving no spare room.
    EXPECT_EQ(root->files.Capacity(), root->files.Count());

    for (const char* rel :
         {"data/empty", "data/onlyvss", "data/nested_empty", "data/nested_empty/inner", "data/.hidden"})
        EXPECT_EQ(fioDirCacheFindNode(P(rel).c_str()), nullptr) << rel;
    for (const char* rel : {"data/sub1", "data/sub2", "data/sub2/deeper"})
        EXPECT_NE(fioDirCacheFindNode(P(rel).c_str()), nullptr) << rel;
    // A node matches its path with one trailing separator too, and ignores case.
    EXPECT_EQ(fioDirCacheFindNode((P("data") + "\\").c_str()), root);
    // The backslash also matches the slash the root was added with.
    EXPECT_EQ(fioDirCacheFindNode((tmp + "\\DATA").c_str()), root);
    EXPECT_EQ(fioDirCacheFindNode((P("data") + "\\\\").c_str()), nullptr);
}

TEST_F(DirCacheTest, FindFileLooksBelowTheDirectory)
{
    MakeTree();
    ASSERT_TRUE(fioDirCacheAddRoot(P("data").c_str()));
    const std::string data = P("data");
    // Given an extension, the answer joins the found node's path and the request's own text:
    // three.dds with txt becomes three.txt, is found in deeper, and comes back as
    // data\sub2\deeper\three.txt.
    struct CASE {
        std::string dir;
        const char* name;
        const char* ext;
        std::string expected;
    } cases[] = {
        {data, "a", "ps", data + "\\a.ps"},
        {data, "A", ".PS", data + "\\A.PS"},            // the request's spelling, found without case
        {data, "one", "ps", data + "\\sub1\\one.ps"},   // below the directory
        {data, "three", "txt", data + "\\sub2\\deeper\\three.txt"},
        {data + "\\sub2", "three.dds", "txt", data + "\\sub2\\deeper\\three.txt"},   // own extension replaced
        {data, "a", nullptr, data + "\\a.ps"},                                       // no extension: the stem matches
        {data, "a-b", "", data + "\\a-b.ps"},
        {data, "one", nullptr, data + "\\sub1\\one.ps"},
        {data, "missing", "ps", "<null>"},
        {data, "one", "txt", "<null>"},
        {data, "h", "ps", "<null>"},   // hidden folders are not scanned
        {tmp, "a", "ps", "<null>"},    // not inside a root
        {data + "\\nothere", "a", "ps", "<null>"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(FindInCache(c.dir, c.name, c.ext), c.expected) << c.dir << " " << c.name;
}

TEST_F(DirCacheTest, FindFileWalksOnIntoFollowingSiblings)
{
    MakeTree();
    ASSERT_TRUE(fioDirCacheAddRoot(P("data").c_str()));
    fioDIR_NODE* root = fioDirCacheFindNode(P("data").c_str());
    fioDIR_NODE* sub1 = fioDirCacheFindNode(P("data/sub1").c_str());
    fioDIR_NODE* sub2 = fioDirCacheFindNode(P("data/sub2").c_str());
    ASSERT_TRUE(root && sub1 && sub2);
    // Which of the two follows the other depends on the order of the listing.
    bool sub1First = false;
    // The siblings are walked from the first child; whichever of sub1 and sub2 turns up first is
    // the earlier one.
    for (fioDIR_NODE* n = root->firstChild; n; n = n->nextSibling) {
        if (n == sub1) {
            sub1First = true;
            break;
        }
        if (n == sub2)
            break;
    }
    std::string s1 = P("data") + "\\sub1", s2 = P("data") + "\\sub2";
    if (sub1First) {
        // A search that finds nothing below its start goes on to the siblings after it, so the hit
        // can lie outside the directory asked for; siblings before it are not visited, which the
        // next check shows.
        EXPECT_EQ(FindInCache(s1, "two", "ps"), s2 + "\\two.ps");
        EXPECT_EQ(FindInCache(s2, "one", "ps"), "<null>");
    } else {
        EXPECT_EQ(FindInCache(s2, "one", "ps"), s1 + "\\one.ps");
        EXPECT_EQ(FindInCache(s1, "two", "ps"), "<null>");
    }
}

TEST_F(DirCacheTest, NameLengthLimitOfTheSearchKey)
{
    // The key is name, dot and extension together: 124 + 3 = 127 characters still fit, 125 + 3 =
    // 128 do not, although both files exist on disk.
    Put("data/" + std::string(124, 'n') + ".ps");   // 127 characters with the extension
    Put("data/" + std::string(125, 'n') + ".ps");   // 128
    ASSERT_TRUE(fioDirCacheAddRoot(P("data").c_str()));
    EXPECT_NE(FindInCache(P("data"), std::string(124, 'n').c_str(), "ps"), "<null>");
    EXPECT_EQ(FindInCache(P("data"), std::string(125, 'n').c_str(), "ps"), "<null>");
    EXPECT_EQ(FindInCache(P("data"), std::string(400, 'n').c_str(), "ps"), "<null>");
    EXPECT_EQ(FindInCache(std::string(400, 'd'), "a", "ps"), "<null>");
}

TEST_F(DirCacheTest, RootTable)
{
    MakeTree();
    ASSERT_TRUE(fioDirCacheAddRoot(P("data").c_str()));
    // Kept to show below that adding a root's subdirectory does not rebuild the tree: the node
    // stays at the same address.
    fioDIR_NODE* sub1 = fioDirCacheFindNode(P("data/sub1").c_str());
    // A directory already in a tree, or a root again, adds nothing.
    EXPECT_TRUE(fioDirCacheAddRoot(P("data/sub1").c_str()));
    EXPECT_TRUE(fioDirCacheAddRoot((P("data") + "\\").c_str()));
    EXPECT_EQ(fioDirCacheGetRootCount(), 1);
    EXPECT_EQ(fioDirCacheFindNode(P("data/sub1").c_str()), sub1);

    // Counting starts at 1 because data already takes one place; the loop fills the table to its
    // limit.
    for (int i = 1; i < fioDIR_CACHE_MAX_ROOTS; i++) {
        std::string rel = "r" + std::to_string(i);
        Put(rel + "/f.ps");
        EXPECT_TRUE(fioDirCacheAddRoot(P(rel).c_str())) << i;
    }
    EXPECT_EQ(fioDirCacheGetRootCount(), fioDIR_CACHE_MAX_ROOTS);
    Put("r21/f.ps");
    EXPECT_FALSE(fioDirCacheAddRoot(P("r21").c_str()));
    EXPECT_EQ(fioDirCacheFindNode(P("r21").c_str()), nullptr);
    EXPECT_FALSE(fioDirCacheAddRoot(std::string(300, 'p').c_str()));

    fioDirCacheFreeAll();
    EXPECT_EQ(fioDirCacheGetRootCount(), 0);
    EXPECT_EQ(fioDirCacheFindNode(P("data").c_str()), nullptr);
    // Freeing gives all places back, so the root refused above now fits.
    EXPECT_TRUE(fioDirCacheAddRoot(P("r21").c_str()));
    EXPECT_TRUE(fioDirCacheIsEnabled());
}

TEST_F(DirCacheTest, ForEachFileAndRescan)
{
    MakeTree();
    ASSERT_TRUE(fioDirCacheAddRoot(P("data").c_str()));
    COLLECT all;
    ASSERT_TRUE(fioDirCacheForEachFile(P("data").c_str(), &all));
    EXPECT_EQ(all.paths, (std::set<std::string>{P("data/a-b.ps"), P("data/a.ps"), P("data/sub1/one.ps"),
                                                P("data/sub2/two.ps"), P("data/sub2/deeper/three.txt")}));
    COLLECT none;
    // The folder exists on disk but has no node, having no files, so the visit fails without
    // calling the visitor.
    EXPECT_FALSE(fioDirCacheForEachFile(P("data/empty").c_str(), &none));
    EXPECT_TRUE(none.paths.empty());

    // New files and folders appear only after a rescan; removed ones go.
    Put("data/sub1/new.ps");
    Put("data/fresh/f.ps");
    fs::remove_all(P("data/sub2"));
    // On disk by now, but lookups ask only the cached nodes.
    EXPECT_EQ(FindInCache(P("data"), "new", "ps"), "<null>");
    ASSERT_TRUE(fioDirCacheRescan(P("data").c_str()));
    EXPECT_EQ(FindInCache(P("data"), "new", "ps"), P("data") + "\\sub1\\new.ps");
    EXPECT_EQ(FindInCache(P("data"), "f", "ps"), P("data") + "\\fresh\\f.ps");
    EXPECT_EQ(FindInCache(P("data"), "two", "ps"), "<null>");
    EXPECT_EQ(fioDirCacheFindNode(P("data/sub2").c_str()), nullptr);
    EXPECT_FALSE(fioDirCacheRescan(P("nowhere").c_str()));
}

TEST_F(DirCacheTest, ListingSavedAndReadBack)
{
    MakeTree();
    ASSERT_TRUE(fioDirCacheAddRoot(P("data").c_str()));
    // The text tmp/ is taken off the front of each path, so tmp/data/a.ps is written as data\a.ps.
    ASSERT_TRUE(fioDirCacheSaveListing(P("data").c_str(), (tmp + "/").c_str(), "..\\"));
    EXPECT_FALSE(fioDirCacheSaveListing(P("data/sub1").c_str(), (tmp + "/").c_str(), ""));   // not a root

    std::ifstream in(P("data/_dir.txt"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::set<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        // Each line, the last included, must end in CR LF: a first line data\a.ps ends at 9 and
        // the next begins at 11.
        size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.insert(text.substr(at, end - at));
        at = end + 2;
    }
    EXPECT_EQ(lines, (std::set<std::string>{"data\\a-b.ps", "data\\a.ps", "data\\sub1\\one.ps", "data\\sub2\\two.ps",
                                            "data\\sub2\\deeper\\three.txt"}));

    // Lines name paths from the executable's parent: "..\" comes first.
    fioDIR_NODE* node = fioDirNodeCreate("..\\data");
    // Under a node named ..\data the line data\sub2\two.ps belongs to ..\data\sub2, so reading has
    // to create the child nodes as it goes.
    ASSERT_TRUE(fioDirCacheLoadListing(node, P("data").c_str()));
    EXPECT_EQ(Files(node), (std::vector<std::string>{"a-b.ps", "a.ps"}));
    std::set<std::string> children;
    for (fioDIR_NODE* c = node->firstChild; c; c = c->nextSibling) {
        children.insert(c->path);
        if (std::string(c->path) == "..\\data\\sub2") {
            ASSERT_NE(c->firstChild, nullptr);
            EXPECT_EQ(std::string(c->firstChild->path), "..\\data\\sub2\\deeper");
            EXPECT_EQ(Files(c->firstChild), (std::vector<std::string>{"three.txt"}));
        }
    }
    EXPECT_EQ(children, (std::set<std::string>{"..\\data\\sub1", "..\\data\\sub2"}));
    // The test created this node itself, apart from any root, so it also frees it.
    fioDirNodeFree(node);

    // A missing listing reads as nothing, and is no failure.
    fioDIR_NODE* empty = fioDirNodeCreate("..\\data");
    EXPECT_TRUE(fioDirCacheLoadListing(empty, P("nowhere").c_str()));
    EXPECT_TRUE(empty->files.IsEmpty());
    fioDirNodeFree(empty);
}

TEST_F(DirCacheTest, DircacheHeaderAndLines)
{
    const std::string longLine = "data\\" + std::string(300, 'l') + ".ps\r\n";
    // The header version=5 with CR LF is 11 bytes, so ten bytes are too few. After it, an overlong
    // or foreign line is skipped and reading goes on, whereas a line of a lone line feed ends it:
    // b.ps after it is not read.
    struct CASE {
        const char* what;
        std::string content;
        bool read;
        std::vector<std::string> files;
    } cases[] = {
        {"lines", "version=5\r\ndata\\a.ps\r\ndata\\b.ps\r\n", true, {"a.ps", "b.ps"}},
        {"duplicates and case", "version=5\r\ndata\\a.ps\r\ndata\\A.PS\r\n", true, {"a.ps"}},
        {"bare line feed ends", "version=5\r\ndata\\a.ps\r\n\ndata\\b.ps\r\n", true, {"a.ps"}},
        {"empty line goes on", "version=5\r\ndata\\a.ps\r\n\r\ndata\\b.ps\r\n", true, {"a.ps", "b.ps"}},
        {"last line unterminated", "version=5\r\ndata\\a.ps\r\ndata\\c.ps", true, {"a.ps", "c.ps"}},
        {"outside the root", "version=5\r\nother\\o.ps\r\ndata\\a.ps\r\n", true, {"a.ps"}},
        {"overlong line", "version=5\r\n" + longLine + "data\\a.ps\r\n", true, {"a.ps"}},
        {"header only", "version=5\r\n", true, {}},
        {"wrong version", "version=4\r\ndata\\a.ps\r\n", false, {}},
        {"ten bytes", "version=5\r", false, {}},
        {"empty", "", false, {}},
    };
    for (const CASE& c : cases) {
        Put(".dircache", c.content);
        // A new node for each row, so that files read for one row cannot show up in the next.
        fioDIR_NODE* node = fioDirNodeCreate("..\\data");
        EXPECT_EQ(fioDirCacheLoadDircache(tmp.c_str(), node), c.read) << c.what;
        EXPECT_EQ(Files(node), c.files) << c.what;
        EXPECT_EQ(node->firstChild, nullptr) << c.what;
        fioDirNodeFree(node);
    }
    fioDIR_NODE* node = fioDirNodeCreate("..\\data");
    // A missing .dircache is a failure, unlike the missing _dir.txt in the test above.
    EXPECT_FALSE(fioDirCacheLoadDircache(P("nowhere").c_str(), node));
    fioDirNodeFree(node);
}

TEST_F(DirCacheTest, FindFileOnDisk)
{
    MakeTree();
    // The name's inner dot is part of its stem: mixed.name has to match Mixed.Name without .TXT
    // being given. The result has the spelling on disk, where the cache lookup above answered A.PS
    // for a.ps.
    Put("data/sub1/Mixed.Name.TXT");
    const std::string data = P("data");
    struct CASE {
        const char* name;
        const char* ext;
        std::string expected;
    } cases[] = {
        {"a", "ps", data + "\\a.ps"},                             // the direct path
        {"three", "txt", data + "/sub2/deeper/three.txt"},        // found by the search
        {"mixed.name", nullptr, data + "/sub1/Mixed.Name.TXT"},   // stem, without case
        {"MIXED.NAME", "txt", data + "/sub1/Mixed.Name.TXT"},
        {"one", nullptr, data + "/sub1/one.ps"},
        {"h", "ps", "<null>"},   // '.' folders are not entered
        {"missing", "ps", "<null>"},
    };
    for (const CASE& c : cases) {
        char out[fioMAX_PATH];
        const char* r = fioFindFileOnDisk(data.c_str(), c.name, c.ext, out);
        std::string got = r ? r : "<null>";
        // Both sides are brought to slashes, so the test does not fix which separator the search
        // uses.
        EXPECT_EQ(Slashes(got), Slashes(c.expected)) << c.name;
    }
}

TEST_F(DirCacheTest, DirectoryFilterLeavesRefusedFoldersOut)
{
    Put("sounds/vo_splines_en/line.spl");
    Put("sounds/vo_splines_de/other.spl");
    Put("sounds/misc/keep.spl");
    fioDirCacheSetDirectoryFilter([](const char* name) { return std::string(name) != "vo_splines_de"; });
    ASSERT_TRUE(fioDirCacheAddRoot(P("sounds").c_str()));
    // The filter acts while the tree is scanned, not on lookups: with it gone, other.spl still
    // cannot be found. Left set, it would also affect the scans of later tests.
    fioDirCacheSetDirectoryFilter(nullptr);
    const std::string sounds = P("sounds");
    EXPECT_EQ(FindInCache(sounds, "line", "spl"), sounds + "\\vo_splines_en\\line.spl");
    EXPECT_EQ(FindInCache(sounds, "keep", "spl"), sounds + "\\misc\\keep.spl");
    EXPECT_EQ(FindInCache(sounds, "other", "spl"), "<null>");
    EXPECT_TRUE(fioDirCacheAcceptsDirectory("vo_splines_de"));
}
