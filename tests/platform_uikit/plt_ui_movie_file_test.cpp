// The movie reader: what it keeps of a file and what it refuses.
#include <gtest/gtest.h>

#include "platform/uikit/plt_ui_movie_data.h"
#include "tests/platform_uikit/plt_ui_test_support.h"

using namespace uikittest;

namespace {

// Reads movie texts and checks either the resulting clip tree or the exact error, which has the
// form "name(line): message". Most refusals go through ReadError, which calls the reader directly.
// The tests that depend on file lookup go through the fixture's loader and its in-memory opener.
// This text is the valid movie, used as it stands for the tree and with a broken ending for the
// check that a refusal frees its memory.
const char* const kFileMovie = R"(gfx 1
stage 1280 720 30
clip topHUD {
  clip hud x=20 y=600 {
    text ammo w=200 h=40 size=24 text="0"   # the clip's own comment
    rect bar w=100 h=8 color=FF000080
    image icon src="hud_icon"
  }
}
)";

// Starts a kit system of its own for each call, so it must not be called while a KIT_SYSTEM or
// MOVIE_FIXTURE is alive: the second start would be refused and fail the test. A movie that loads
// is a failure too.
std::string ReadError(const std::string& text, MEMORY_OPENER* opener = nullptr)
{
    KIT_SYSTEM kit;
    std::string error;
    // Declared after the kit, so whatever it holds is released before the system stops.
    auto movie = pltUiReadMovie("f.gfx", text, *pltUiGlobalHeap(), opener, nullptr, &error);
    EXPECT_FALSE(movie) << text;
    return error;
}

}   // namespace

TEST(UiMovieFile, ClipPathsFollowTheFile)
{
    MOVIE_FIXTURE f;
    ASSERT_TRUE(f.Load(kFileMovie));
    // A clip comes before its children, and siblings keep the order of the file. The root
    // "_level0" begins each path but has no entry of its own.
    EXPECT_EQ(f.def->GetClipPaths(),
              (std::vector<std::string>{"_level0.topHUD", "_level0.topHUD.hud", "_level0.topHUD.hud.ammo",
                                        "_level0.topHUD.hud.bar", "_level0.topHUD.hud.icon"}));
    EXPECT_EQ(f.def->GetWidth(), 1280.0f);
    EXPECT_EQ(f.def->GetFrameRate(), 30.0f);
    // The nodes also hold the root, so an index here is one higher than in the paths: bar is path
    // 3 and node 4.
    const pltUI_NODE& bar = f.def->GetData().nodes[4];
    // The colour is written as RRGGBBAA, so FF000080 is red with an alpha of 0x80.
    EXPECT_EQ(bar.color, 0xFF000080u);
    EXPECT_EQ(bar.rect.width, 100.0f);
}

TEST(UiMovieFile, BadMoviesAreRefusedWithTheirLine)
{
    std::string deep = "gfx 1\n";
    for (int i = 0; i < pltUI_MOVIE_MAX_DEPTH; ++i)
        deep += "clip c" + std::to_string(i) + " {\n";
    // The messages are compared whole, so a change of wording must be made here too. A file that
    // ends too early reports its last line and also the line that opened the block. The NUL case
    // passes its length, 14, because a string built from a plain literal would stop at the NUL.
    // The long line has 4097 spaces, one more than allowed.
    const std::pair<std::string, std::string> cases[] = {
        {"", "f.gfx(1): not a movie: the first line must be \"gfx 1\""},
        {"# only a comment\n", "f.gfx(1): not a movie: the first line must be \"gfx 1\""},
        {"gfx 2\n", "f.gfx(1): not a movie: the first line must be \"gfx 1\""},
        {"gfx 1\nclip a {\n  rect r w=1\n", "f.gfx(3): the file ends inside clip 'a' opened on line 2"},
        {"gfx 1\nfunction f {\n  set a 1\n", "f.gfx(3): the file ends inside an action list opened on line 2"},
        {deep, "f.gfx(33): nested deeper than 32"},
        {"gfx 1\nbutton b\n", "f.gfx(2): unknown clip kind 'button'"},
        {"gfx 1\nrect r w=wide\n", "f.gfx(2): w: a number is expected, not 'wide'"},
        {"gfx 1\nrect r\nrect r\n", "f.gfx(3): a second clip 'r' in '_level0'"},
        {"gfx 1\nrect r {\n", "f.gfx(2): rect: only a clip or a mask opens a block"},
        {"gfx 1\nclip c\n", "f.gfx(2): clip: the line must end with '{'"},
        {"gfx 1\nmask m\n", "f.gfx(2): mask: the line must end with '{'"},
        {"gfx 1\nrect r blend=glow\n", "f.gfx(2): blend: a blend mode is expected, not 'glow'"},
        {"gfx 1\nvideo v src=\"a.usm\" loop=2\n", "f.gfx(2): loop: 0 or 1 is expected"},
        {"gfx 1\nrect r loop=1\n", "f.gfx(2): unknown attribute 'loop'"},
        {"gfx 1\nvideo v {\n", "f.gfx(2): video: only a clip or a mask opens a block"},
        {"gfx 1\nmask a {\n}\nmask b {\n}\n",
         "f.gfx(4): mask: a second mask in a clip, or one inside a mask or what it masks"},
        {"gfx 1\nmask a {\n  mask b {\n  }\n}\n",
         "f.gfx(3): mask: a second mask in a clip, or one inside a mask or what it masks"},
        {"gfx 1\nmask a {\n}\nclip c {\n  mask b {\n  }\n}\n",
         "f.gfx(5): mask: a second mask in a clip, or one inside a mask or what it masks"},
        {"gfx 1\n}\n", "f.gfx(2): '}' closes nothing"},
        {"gfx 1\ntext t text=\"open\n", "f.gfx(2): a quote left open"},
        {"gfx 1\nfunction f {\n  jump a\n}\n", "f.gfx(3): unknown action 'jump'"},
        {"gfx 1\nfunction f {\n  set a\n}\n", "f.gfx(3): set: 0 operands (1 to 1 expected)"},
        {"gfx 1\nfunction f {\n  set a $x\n}\n", "f.gfx(3): bad argument '$x' (\"$N\" or \"$N.member\")"},
        {"gfx 1\nframes 2\nlabel end 3\n", "f.gfx(3): label 'end' is past the last frame of '_level0'"},
        {"gfx 1\nclip c {\n  label end 3\n}\n", "f.gfx(3): label 'end' is past the last frame of 'c'"},
        {"gfx 1\nframes 1e300\n", "f.gfx(2): frames: a count of 1 to 65535 is expected"},
        {"gfx 1\nframes 2\nframe 3 {\n}\n", "f.gfx(3): frame 3 is past the last frame of '_level0'"},
        {std::string("gfx 1\nrect r\0\n", 14), "f.gfx(2): a NUL byte"},
        {"gfx 1\nfont f \"missing.ttf\"\n", "f.gfx(2): font 'f': cannot read missing.ttf"},
        {"gfx 1\n" + std::string(pltUI_MOVIE_MAX_LINE + 1, ' ') + "\n", "f.gfx(2): a line longer than 4096 bytes"},
    };
    for (auto& [text, error] : cases) {
        // Holds no files, so "missing.ttf" falls through to the disk and is not found there
        // either.
        MEMORY_OPENER opener;
        EXPECT_EQ(ReadError(text, &opener), error) << text;
    }
}

TEST(UiMovieFile, AFontFreeTypeRefusesRefusesTheMovie)
{
    MEMORY_OPENER opener;
    // The file can be read, so the refusal comes from FreeType and not from the opener.
    opener.files["fonts/bad.ttf"] = "not a font at all";
    std::string error = ReadError("gfx 1\n\nfont hud \"fonts/bad.ttf\"\n", &opener);
    // rfind with position 0 tests for a prefix. The rest of the message is FreeType's reason,
    // which is left unchecked.
    EXPECT_EQ(error.rfind("f.gfx(3): font 'hud': FreeType refuses fonts/bad.ttf: ", 0), 0u) << error;
}

TEST(UiMovieFile, AFontIsReadBesideTheMovie)
{
    MOVIE_FIXTURE f;
    // The absolute path is used as it stands and falls through to the disk. The relative "f.ttf"
    // is looked up in the movie's own directory, as "ui/f.ttf".
    f.opener.files["ui/hud.gfx"] = std::string("gfx 1\nfont hud \"") + kFontSans + "\"\nfont rel \"f.ttf\"\n";
    std::vector<uint8_t> bytes = ReadFontFile(kFontSans);
    f.opener.files["ui/f.ttf"] = std::string(bytes.begin(), bytes.end());
    f.loader.SetFileOpener(&f.opener);
    std::string error;
    pltUI_MOVIE_DEF* def = f.loader.CreateMovie("ui/hud.gfx", nullptr, &error);
    ASSERT_TRUE(def) << error;
    ASSERT_EQ(def->GetFonts().size(), 2u);
    EXPECT_EQ(def->GetFonts()[1]->GetName(), "rel");
    // The definition is held in a local and not in the fixture's def, so the fixture's destructor
    // will not release it.
    def->Release();
}

TEST(UiMovieFile, AMissingOrLargeFileIsLineZero)
{
    MOVIE_FIXTURE f;
    f.loader.SetFileOpener(&f.opener);
    std::string error;
    // Neither the opener's map nor the disk has this name, so there is no line to blame and the
    // error says 0.
    EXPECT_FALSE(f.loader.CreateMovie("none.gfx", nullptr, &error));
    EXPECT_EQ(error, "none.gfx(0): no such movie");
    // One byte over the limit. The opener compares the size before it copies anything, so the
    // content plays no part.
    f.opener.files["big.gfx"] = std::string(pltUI_MOVIE_MAX_BYTES + 1, '#');
    EXPECT_FALSE(f.loader.CreateMovie("big.gfx", nullptr, &error));
    EXPECT_EQ(error, "big.gfx(0): larger than 4194304 bytes");
}

TEST(UiMovieFile, ARefusedMovieKeepsNothingInTheHeap)
{
    KIT_SYSTEM kit;
    std::string error;
    // The text is sound up to the clip left open at its end, so the reader has a whole tree in
    // hand when it gives up.
    auto movie = pltUiReadMovie("f.gfx", std::string(kFileMovie) + "clip open {\n", *pltUiGlobalHeap(), nullptr,
                                nullptr, &error);
    EXPECT_FALSE(movie);
    // The movie variable is still in scope, so the memory was given back by the failed read itself
    // and not by a later destructor.
    EXPECT_TRUE(pltUiGlobalHeap()->IsEmpty());
}
