#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/os/os_stand_in.h"

// Entered out of order, with one name twice: the list keeps folder and name
// order and the first of two marks of one name.
TVX_STAND_IN("zeta", "the last subsystem");
TVX_STAND_IN("alpha::Init", "the first subsystem");
TVX_STAND_IN("Beta", "upper case sorts ahead of lower case");
TVX_STAND_IN("alpha::Init", "a second mark of the same name");

namespace {

std::vector<std::string> MarksOfThisFolder()
{
    std::vector<std::string> marks;
    for (const osSTAND_IN* s = osFirstStandIn(); s; s = s->Next()) {
        if (s->Folder() == "tests/os")
            marks.push_back(std::string(s->Name()) + " | " + s->WaitsFor());
    }
    return marks;
}

}   // namespace

TEST(osSTAND_IN, ListIsInFolderAndNameOrderWithEachNameOnce)
{
    // Names compare by character code: 'B' is 66, 'a' is 97 and 'z' is 122.
    const std::vector<std::string> expected = {
        "Beta | upper case sorts ahead of lower case",
        "alpha::Init | the first subsystem",
        "zeta | the last subsystem",
    };
    EXPECT_EQ(MarksOfThisFolder(), expected);
    for (const osSTAND_IN* s = osFirstStandIn(); s && s->Next(); s = s->Next()) {
        const osSTAND_IN* n = s->Next();
        // Strictly less, so a repeated pair of folder and name fails just as a wrong order does.
        EXPECT_TRUE(s->Folder() < n->Folder() || (s->Folder() == n->Folder() && std::string(s->Name()) < n->Name()))
            << s->Folder() << " " << s->Name() << " before " << n->Folder() << " " << n->Name();
    }
}

TEST(osSTAND_IN, FolderComesFromTheSourcePath)
{
    struct CASE {
        const char* path;
        const char* folder;
    };
    // The folder starts at the last whole element that names a root and ends before the file name:
    // /work/engine/checkout/game/coop/x.cpp gives game/coop. The final element does not count as a
    // root, so /a/engine gives /a. A path without a root keeps its whole directory part.
    const CASE cases[] = {
        {"/home/dev/tvx/engine/env/env_startup.cpp", "engine/env"},
        {"engine/env/env_startup.cpp", "engine/env"},
        {"../../game/fx/dro_fx_registration.cpp", "game/fx"},
        {"/src/platform/plt_store.cpp", "platform"},
        // A checkout under folders named like the roots: the last one counts.
        {"/work/engine/checkout/game/coop/x.cpp", "game/coop"},
        {"/work/game/engine/level/gs_level.cpp", "engine/level"},
        // Only whole path elements are roots.
        {"/work/myengine/thing/x.cpp", "/work/myengine/thing"},
        {"/work/engine/x.cpp", "engine"},
        {"/a/engine", "/a"},
        {"x.cpp", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(osStandInFolder(c.path), c.folder) << (c.path ? c.path : "(null)");
}

TEST(osSTAND_IN, PrintWritesOneTabSeparatedLineEach)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int count = osPrintStandIns(file);
    // The stream stands at its end after printing, and C requires a reposition between writing and
    // reading.
    std::rewind(file);
    std::string text;
    char buffer[512];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    std::fclose(file);

    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, count);
    EXPECT_GE(count, 3);
    EXPECT_NE(text.find("tests/os\tBeta\tupper case sorts ahead of lower case\n"), std::string::npos) << text;
    EXPECT_NE(text.find("tests/os\talpha::Init\tthe first subsystem\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("a second mark"), std::string::npos) << text;
}
