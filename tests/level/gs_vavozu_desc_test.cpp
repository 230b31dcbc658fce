// The cinematic description reader: the item tree, event records, sorting,
// delimiters and owned actors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/level/gs_vavozu_desc.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// A parse error is reported with the parser's message but does not end the test; the section is
// returned as it stands, so further expectations may fail after it.
psSECTION Parse(const std::string& text)
{
    psPARSER parser;
    psSECTION section;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), section)) << parser.GetError().CStr();
    return section;
}

// Runs text through the parser and the item reader in one go. The text needs an array named
// "items" at its top level.
std::vector<gsVAVOZU_ITEM> Items(const std::string& text)
{
    std::vector<gsVAVOZU_ITEM> items;
    gsVavozuParseItems(Parse(text).GetArray("items"), items);
    return items;
}

// The tree becomes a flat list of actors in reading order, and each track goes to the actor
// appended last, whatever its depth. The opening track has no actor before it and is dropped.
// "Folder" with a capital is not a known type, so its child "never" is not read, and the bare 7 is
// skipped.
TEST(VavozuDesc, TreeFlattensWithTracksOnTheLastActor)
{
    const auto items =
        Items("items = [\n"
              "  { type = \"anim_track\"; events = [ { animName = \"lost\" } ] }\n"
              "  { type = \"actor\"; name = \"hero\"; childs = [\n"
              "      { type = \"folder\"; childs = [\n"
              "          { type = \"actor\"; name = \"dog\" }\n"
              "          { type = \"anim_track\"; events = [ { animName = \"wag\"; start = 1; end = 5 } ] } ] }\n"
              "      { type = \"script_track\"; events = [ { script = \"x = 1\"; start = 3 } ] } ] }\n"
              "  { type = \"Folder\"; childs = [ { type = \"actor\"; name = \"never\" } ] }\n"
              "  7\n"
              "  { type = \"actor\"; name = \"cam\" }\n"
              "  { type = \"sound_track\"; events = [ { sound = \"  -vo_x \"; start = 2 } { sound = \"bang\"; object = "
              "\"HAND\" } ] }\n"
              "]\n");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, "hero");
    EXPECT_TRUE(items[0].animTracks.empty());
    // The folder inside hero's children appended dog; later tracks are dog's.
    EXPECT_EQ(items[1].name, "dog");
    ASSERT_EQ(items[1].animTracks.size(), 1u);
    EXPECT_EQ(items[1].animTracks[0][0].animName, "wag");
    // The script track stands directly among hero's children, yet it follows the folder that added
    // dog and so belongs to dog.
    ASSERT_EQ(items[1].scriptEvents.size(), 1u);
    EXPECT_EQ(items[1].scriptEvents[0].scriptText, "x = 1");
    EXPECT_EQ(items[1].scriptEvents[0].start, 3);
    EXPECT_EQ(items[2].name, "cam");
    ASSERT_EQ(items[2].soundEvents.size(), 2u);
    const gsVAVOZU_SOUND_EVENT& vo = items[2].soundEvents[0];
    EXPECT_TRUE(vo.isStop);
    EXPECT_TRUE(vo.isVoiceOver);
    EXPECT_STREQ(vo.soundId.GetStr(), "vo_x");
    // The event names no object, so it gets the default "HEAD"; the next one gives "HAND" and
    // keeps it.
    EXPECT_EQ(vo.object, "HEAD");
    EXPECT_FALSE(items[2].soundEvents[1].isStop);
    EXPECT_FALSE(items[2].soundEvents[1].isVoiceOver);
    EXPECT_EQ(items[2].soundEvents[1].object, "HAND");
    // Both indices are -1 after parsing, which stands for no link.
    EXPECT_EQ(items[2].ownedActorIndex, -1);
    EXPECT_EQ(items[2].constraintItemIndex, -1);
}

// With a skelName the animation's name is built from it and the last part of the path: "sk" and
// "a\b\run" give "iga_sk|run". Without one the name is kept whole, folders included.
TEST(VavozuDesc, AnimEventFields)
{
    const auto items = Items(
        "items = [ { type = \"actor\"; name = \"a\" } { type = \"anim_track\"; events = [\n"
        "  { animName = \"a\\\\b\\\\run\"; skelName = \"sk\"; start = 4; end = 9; type = \"direct\"; animOfs = 3; "
        "animLoop = true }\n"
        "  { animName = \"a\\\\b\\\\run\" }\n"
        "  { animName = \"walk\"; skelName = \"sk\"; animScale = 2.5; clipMatrix = [ 1 2 3 ] } ] } ]\n");
    ASSERT_EQ(items.size(), 1u);
    const gsVAVOZU_ANIM_TRACK& track = items[0].animTracks.at(0);
    ASSERT_EQ(track.size(), 3u);
    EXPECT_EQ(track[0].animName, "iga_sk|run");
    EXPECT_EQ(track[0].start, 4);
    EXPECT_EQ(track[0].end, 9);
    EXPECT_EQ(track[0].timing, gsVAVOZU_ANIM_EVENT::TIMING_DIRECT);
    EXPECT_EQ(track[0].animOfs, 3);
    EXPECT_TRUE(track[0].animLoop);
    EXPECT_FALSE(track[0].clipMatrix.has_value());
    // Without a type or a scale the event holds the first pose: scale 0.
    EXPECT_EQ(track[1].animName, "a\\b\\run");
    EXPECT_EQ(track[1].timing, gsVAVOZU_ANIM_EVENT::TIMING_SCALED);
    EXPECT_EQ(track[1].animScale, 0.0f);
    EXPECT_EQ(track[2].animName, "iga_sk|walk");
    EXPECT_FLOAT_EQ(track[2].animScale, 2.5f);
    ASSERT_TRUE(track[2].clipMatrix.has_value());
    EXPECT_EQ((*track[2].clipMatrix)[2], 3.0f);
    // Three numbers were given for the sixteen of the matrix; the others are zero, even the last
    // diagonal one, so it is not filled up from an identity matrix.
    EXPECT_EQ((*track[2].clipMatrix)[15], 0.0f);
}

// Spaces, tabs and line ends are trimmed first, then a leading '-' is taken off and means stop,
// and then the prefix "vo_" marks a voice-over but stays in the id. The prefix is case-sensitive,
// so "VO_x" is plain sound. A lone "-" is a stop with an empty id.
TEST(VavozuDesc, SoundTextRule)
{
    struct CASE {
        const char* text;
        const char* id;
        bool isStop;
        bool isVoiceOver;
    };
    const CASE cases[] = {
        {" -vo_x ", "vo_x", true, true},
        {"vo_hello", "vo_hello", false, true},
        {"\t-bang\n", "bang", true, false},
        {"VO_x", "VO_x", false, false},
        {"-", "", true, false},
        {"", "", false, false},
    };
    for (const CASE& c : cases) {
        gsVAVOZU_SOUND_EVENT event;
        gsVavozuSetSoundText(c.text, event);
        EXPECT_STREQ(event.soundId.GetStr(), c.id) << c.text;
        EXPECT_EQ(event.isStop, c.isStop) << c.text;
        EXPECT_EQ(event.isVoiceOver, c.isVoiceOver) << c.text;
    }
}

TEST(VavozuDesc, EventsSortByStart)
{
    // Not const, since gsVavozuSortEvents reorders the events in place.
    auto items = Items("items = [ { type = \"actor\"; name = \"a\" }\n"
                       "  { type = \"script_track\"; events = [ { start = 9 } { start = 2 } { start = 5 } ] }\n"
                       "  { type = \"anim_track\"; events = [ { start = 30 } { start = 10 } ] } ]\n");
    gsVavozuSortEvents(items);
    const auto& scripts = items.at(0).scriptEvents;
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0].start, 2);
    EXPECT_EQ(scripts[1].start, 5);
    EXPECT_EQ(scripts[2].start, 9);
    // Animation events are sorted within their track: 30, 10 becomes 10, 30.
    EXPECT_EQ(items[0].animTracks.at(0)[0].start, 10);
}

// A bare number is a position with width 0, and a section without pos stands at 0. Both ends of
// the range count as inside, so with length 100 the entry 100 stays while -1 and 101 go: six
// entries leave four. They keep the order of the text and are not sorted, 0 coming after 40.
TEST(VavozuDesc, DelimitersOutsideTheLengthAreDropped)
{
    const psSECTION section = Parse("delimiters = [ 5 { pos = 40; width = 3 } -1 { pos = 101 } { width = 2 } 100 ]");
    const auto delimiters = gsVavozuReadDelimiters(section.GetArray("delimiters"), 100);
    ASSERT_EQ(delimiters.size(), 4u);
    EXPECT_EQ(delimiters[0].pos, 5);
    EXPECT_EQ(delimiters[0].width, 0);
    EXPECT_EQ(delimiters[1].pos, 40);
    EXPECT_EQ(delimiters[1].width, 3);
    EXPECT_EQ(delimiters[2].pos, 0);
    EXPECT_EQ(delimiters[2].width, 2);
    EXPECT_EQ(delimiters[3].pos, 100);
}

TEST(VavozuDesc, OwnedActors)
{
    // Longer than gsVAVOZU_OWNED_ACTOR::MAX_NAME, to show that the entity name is cut to exactly
    // that length; the short name "b" passes unchanged.
    const std::string longName(200, 'n');
    const psSECTION section =
        Parse("owned_actors = [ { name = \"" + longName +
              "\"; className = \"npc\"; tplName = \"t\"; ps = { ANIM_PROP = { isFarmableByAnim = true } } }\n"
              "  { name = \"b\" } ]");
    const auto actors = gsVavozuReadOwnedActors(section.GetArray("owned_actors"));
    ASSERT_EQ(actors.size(), 2u);
    EXPECT_EQ(actors[0].className, "npc");
    EXPECT_EQ(actors[0].tplName, "t");
    // Read from two levels down, in ANIM_PROP inside ps. The second actor has no ps at all and
    // gets false, just as its missing className becomes an empty string.
    EXPECT_TRUE(actors[0].isFarmableByAnim);
    EXPECT_EQ(gsVavozuOwnedEntityName(actors[0]).Length(), gsVAVOZU_OWNED_ACTOR::MAX_NAME);
    EXPECT_EQ(actors[1].className, "");
    EXPECT_FALSE(actors[1].isFarmableByAnim);
    EXPECT_EQ(gsVavozuOwnedEntityName(actors[1]), "b");
}

}   // namespace
