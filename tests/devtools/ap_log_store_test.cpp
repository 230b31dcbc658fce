/*
 * Exercises the log store behind the options window's log page. A line is parsed into its text and
 * a set of channel bits and goes into a ring; collecting then applies the channel, excluder and
 * substring filters and hands out ring slots, through which the lines are read. The tests follow
 * that path, then check the ring's limit, saving and loading, damaged files and use from several
 * threads. The store takes lines only while accepting is switched on, so the fixture does that
 * first.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/devtools/ap_log_store.h"

namespace {

// A store as the options window sets it up: lines accepted, the built-in
// channels registered.
class LogStoreTest : public ::testing::Test {
protected:
    // Bits are given in order of registration: Unknown 0, Error 1, Dbgout 2. The tests below rely
    // on these numbers and on 3 being the next free one.
    void SetUp() override
    {
        store.SetAcceptLines(true);
        store.ChannelBit("Unknown");
        store.SetErrorBit(store.ChannelBit("Error"));
        store.ChannelBit("Dbgout");
    }
    // The shown lines' texts, oldest first.
    std::vector<std::string> Shown()
    {
        // Collecting is forced, so the result is current even when the store sees no need for a
        // refill.
        std::vector<int> slots;
        EXPECT_TRUE(store.CollectShown(true, slots));
        std::vector<std::string> texts;
        for (int slot : slots) {
            std::string text;
            bool isError = false;
            EXPECT_TRUE(store.GetLine(slot, text, isError));
            texts.push_back(text);
        }
        return texts;
    }
    std::vector<std::string> ChannelNames() const
    {
        std::vector<std::string> names;
        for (const apLOG_CHANNEL_INFO& channel : store.GetChannels())
            names.push_back(channel.name);
        return names;
    }
    // An entry's set has only as many 32-bit words as it needed, so a bit beyond them means "not a
    // member" and must not be tested. Asking for an unknown name registers it, which adds a
    // channel to the store.
    bool InChannel(const apLOG_ENTRY& entry, const char* name)
    {
        const int bit = store.ChannelBit(name);
        return bit < entry.channels.GetWordCount() * 32 && entry.channels.TestBit(bit);
    }
    // The process id keeps simultaneous runs from sharing a file. The test that creates the file
    // removes it.
    std::filesystem::path TempFile(const char* name) const
    {
        return std::filesystem::temp_directory_path() /
               (std::string("tvx_logstore_") + std::to_string(getpid()) + "_" + name);
    }

    apLOG_STORE store;
};

TEST_F(LogStoreTest, LinesAreSplitIntoTextAndChannels)
{
    // A line, whether it is worth keeping, the text left after the channel part is cut out, and
    // the complete list of its channels.
    struct CASE {
        const char* line;
        bool kept;
        const char* text;
        std::vector<const char*> channels;
    };
    // In "a~x,y" the comma completes the name x, while y is never closed and joins the text,
    // giving "ay". A line with text but no channel falls to Unknown. "~Error~" is rejected for
    // lack of text though its channel is still recorded, and an empty or null line gets no channel
    // at all.
    const CASE cases[] = {
        {"a~Error~b", true, "ab", {"Error"}},
        {"a~x,y", true, "ay", {"x"}},   // no closing '~': the rest is text
        {"a~", true, "a", {"Unknown"}},
        {"a~bc", true, "abc", {"Unknown"}},
        {"plain line", true, "plain line", {"Unknown"}},
        {"~ Error , x ~tail", true, "tail", {"Error", "x"}},   // blanks around names
        {"p~x,Dbgout,q", true, "pq", {"x", "Dbgout"}},
        {"~Error~", false, "", {"Error"}},
        {"", false, "", {}},
        {nullptr, false, "", {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "(null)");
        apLOG_ENTRY entry;
        // Set beforehand to show that parsing resets the mark.
        entry.excluded = 1;
        EXPECT_EQ(store.ParseLine(entry, c.line), c.kept);
        EXPECT_STREQ(entry.text.CStr(), c.text);
        EXPECT_EQ(entry.excluded, 0);
        // Counts the entry's channels over everything registered, so a channel too many is caught
        // as well; the loop over the expected names would only notice a missing one.
        int members = 0;
        for (const apLOG_CHANNEL_INFO& channel : store.GetChannels())
            members += channel.bit < entry.channels.GetWordCount() * 32 && entry.channels.TestBit(channel.bit);
        EXPECT_EQ(members, int(c.channels.size()));
        for (const char* name : c.channels)
            EXPECT_TRUE(InChannel(entry, name)) << name;
    }
}

TEST_F(LogStoreTest, ChannelsAreSortedByNameAndKeepTheirRegistrationBits)
{
    // Taking returns the flag and clears it. It was set by the fixture's registrations.
    EXPECT_TRUE(store.TakeChannelsChanged());
    EXPECT_FALSE(store.HasChannelsChanged());
    EXPECT_EQ(store.ChannelBit("Error"), 1);
    EXPECT_EQ(store.GetErrorBit(), 1);
    EXPECT_FALSE(store.HasChannelsChanged());   // not new

    EXPECT_EQ(store.ChannelBit("video/shadow_map"), 3);
    EXPECT_EQ(store.ChannelBit("Ai"), 4);
    EXPECT_TRUE(store.HasChannelsChanged());
    // Byte order: capitals before small letters.
    EXPECT_EQ(ChannelNames(), (std::vector<std::string>{"Ai", "Dbgout", "Error", "Unknown", "video/shadow_map"}));
    // Ai comes first by name but has bit 4: a position in this list is not a channel's bit.
    EXPECT_EQ(store.GetChannels()[0].bit, 4);
    EXPECT_EQ(store.GetChannels()[0].shown, 1);

    // Channel bits past the first word grow the entry's set.
    for (int i = 0; i < 40; ++i)
        store.ChannelBit(("c" + std::to_string(i)).c_str());
    // Bits 0 to 4 are taken, so c0 gets 5 and c39 gets 44, which is bit 12 of the second word.
    apLOG_ENTRY entry;
    ASSERT_TRUE(store.ParseLine(entry, "~c39~far"));
    EXPECT_TRUE(InChannel(entry, "c39"));
    // Unknown is only the fallback for lines that name no channel.
    EXPECT_FALSE(InChannel(entry, "Unknown"));
}

TEST_F(LogStoreTest, LinesWithoutTextAreNotKeptAndNothingIsTakenWithoutALogPage)
{
    // The channel name alone doesn't make a line: nothing is stored and the page isn't asked to
    // refill.
    store.AddLine("~Error~");
    store.AddLine("");
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_FALSE(store.IsRefillNeeded());
    store.AddLine("one");
    EXPECT_EQ(store.GetCount(), 1);
    EXPECT_EQ(store.GetWritePosition(), 1);
    EXPECT_TRUE(store.IsRefillNeeded());

    // Lines arriving while accepting is off are dropped, and those already stored stay.
    store.SetAcceptLines(false);
    store.AddLine("two");
    EXPECT_EQ(store.GetCount(), 1);
}

TEST_F(LogStoreTest, ChannelFiltersAnyAndExact)
{
    // The four lines cover the combinations: Unknown, Error, Error with x, and x alone.
    store.AddLine("plain");
    store.AddLine("~Error~bad");
    store.AddLine("~Error,x~both");
    store.AddLine("~x~only x");

    EXPECT_EQ(Shown(), (std::vector<std::string>{"plain", "bad", "both", "only x"}));

    // Every channel hidden: "Any" shows nothing, "Exact" everything.
    EXPECT_TRUE(store.SetAllChannelsShown(0));
    // The setters report whether they changed something, so a repeated call returns false.
    EXPECT_FALSE(store.SetAllChannelsShown(0));
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(store.SetMatchAll(1));
    EXPECT_FALSE(store.SetMatchAll(1));
    // With no channel shown, "Exact" demands nothing, and a line of any channel meets that.
    EXPECT_EQ(Shown().size(), 4u);

    // Error and x shown: "Exact" needs both, "Any" one of them.
    store.ToggleChannel(store.ChannelBit("Error"));
    store.ToggleChannel(store.ChannelBit("x"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"both"}));
    // "plain" stays out: its only channel, Unknown, is still hidden.
    store.SetMatchAll(0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"bad", "both", "only x"}));
    // No channel has bit 99, so nothing is toggled.
    EXPECT_FALSE(store.ToggleChannel(99));
}

TEST_F(LogStoreTest, ExcludersIgnoreCaseAndTheSubstringFilterDoesNot)
{
    store.AddLine("Texture missing");
    store.AddLine("sound NOISE");
    store.AddLine("texture loaded");

    // Added after the lines, so an excluder also has to act on what is already stored.
    store.AddExcluder("noise");
    store.AddExcluder("");   // an empty excluder is not added
    EXPECT_EQ(store.GetExcluders().size(), 1u);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Texture missing", "texture loaded"}));
    // Toggling switches the excluder off but keeps it in the list, and the hidden line returns.
    store.ToggleExcluder(0);
    EXPECT_EQ(store.GetEnabledExcluderCount(), 0);
    EXPECT_EQ(Shown().size(), 3u);

    // Case counts here: "Texture missing" doesn't contain "texture" and drops out.
    store.SetSubstringFilter("texture");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"texture loaded"}));
    store.SetSubstringFilter("");
    EXPECT_EQ(Shown().size(), 3u);

    store.RemoveExcluder(0);
    // The list is already empty; an index out of range is ignored.
    store.RemoveExcluder(5);
    EXPECT_TRUE(store.GetExcluders().empty());
}

TEST_F(LogStoreTest, CollectShownRunsOnlyWhenNeededOrForced)
{
    // The 7 is a marker: a call that does nothing must leave the caller's list alone, and one that
    // collects must replace it, not append to it.
    std::vector<int> slots{7};
    EXPECT_FALSE(store.CollectShown(false, slots));
    EXPECT_EQ(slots, std::vector<int>{7});
    store.AddLine("a");
    EXPECT_TRUE(store.CollectShown(false, slots));
    EXPECT_EQ(slots, std::vector<int>{0});
    // Collecting settles the need for a refill, so the next unforced call returns false.
    EXPECT_FALSE(store.IsRefillNeeded());
    EXPECT_FALSE(store.CollectShown(false, slots));
}

TEST_F(LogStoreTest, TheRingKeepsTheNewestLinesAndClearEmptiesIt)
{
    // Five lines too many: "0" to "4" are pushed out and "5" becomes the oldest.
    const int total = apLOG_MAX_LINES + 5;
    for (int i = 0; i < total; ++i)
        store.AddLine(std::to_string(i).c_str());
    EXPECT_EQ(store.GetCount(), apLOG_MAX_LINES);
    // The write position goes on past the line limit and wraps at the ring's capacity, which is a
    // constant of its own.
    EXPECT_EQ(store.GetWritePosition(), total % apLOG_RING_CAPACITY);
    const std::vector<std::string> shown = Shown();
    ASSERT_EQ(int(shown.size()), apLOG_MAX_LINES);
    EXPECT_EQ(shown.front(), "5");
    EXPECT_EQ(shown.back(), std::to_string(total - 1));

    store.Clear();
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(store.GetWritePosition(), 0);
    EXPECT_TRUE(Shown().empty());
    std::string text;
    bool isError = false;
    // Slots run from 0 to the capacity less one; the first index past the end and a negative one
    // are both refused.
    EXPECT_FALSE(store.GetLine(apLOG_RING_CAPACITY, text, isError));
    EXPECT_FALSE(store.GetLine(-1, text, isError));
}

TEST_F(LogStoreTest, ExportThenImportKeepsTextsAndChannels)
{
    store.AddLine("first");
    store.AddLine("~Error,net~second");
    store.AddLine("~Dbgout~third");
    store.SetAllChannelsShown(0);   // hidden lines are written too
    const std::filesystem::path file = TempFile("roundtrip.slog");
    ASSERT_TRUE(store.SaveLog(file.c_str()));

    // The second store knows neither net nor Dbgout. Both must come from the file by name, since
    // bit numbers belong to one store and depend on its order of registration.
    apLOG_STORE other;
    other.SetAcceptLines(true);
    other.ChannelBit("Unknown");
    other.SetErrorBit(other.ChannelBit("Error"));
    EXPECT_TRUE(other.LoadLog(file.c_str()));
    std::filesystem::remove(file);

    EXPECT_EQ(other.GetCount(), 3);
    EXPECT_TRUE(other.IsRefillNeeded());
    std::vector<int> slots;
    other.CollectShown(true, slots);
    ASSERT_EQ(slots.size(), 3u);
    const char* texts[] = {"first", "second", "third"};
    // Only "second" was logged to the Error channel.
    const bool errors[] = {false, true, false};
    for (int i = 0; i < 3; ++i) {
        std::string text;
        bool isError = false;
        other.GetLine(slots[size_t(i)], text, isError);
        EXPECT_EQ(text, texts[i]);
        EXPECT_EQ(isError, errors[i]) << i;
    }
    // The file's channel names registered the channels it names.
    std::vector<std::string> names;
    for (const apLOG_CHANNEL_INFO& channel : other.GetChannels())
        names.push_back(channel.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Dbgout", "Error", "Unknown", "net"}));
}

// Writes a ".slog" image: the count, then each (length, bytes).
void WriteRaw(const std::filesystem::path& path, const std::vector<int32_t>& words, const std::string& tail = "")
{
    // The words are written in the machine's own byte order. The tail follows directly and can
    // hold text, further lengths or a fragment of one.
    std::ofstream out(path, std::ios::binary);
    for (int32_t word : words)
        out.write(reinterpret_cast<const char*>(&word), 4);
    out << tail;
}

TEST_F(LogStoreTest, ImportOfADamagedFileStopsAtItsEndWithTheRingConsistent)
{
    // Loading replaces the ring's contents, so this line must be gone even after a load that
    // fails.
    store.AddLine("old line");
    const std::filesystem::path file = TempFile("damaged.slog");
    // The bytes ff ff ff 7f are the little-endian length 2147483647, and fe ff ff ff is -2.
    // "lines" is the number of whole lines before the damage, which are to be kept.
    struct CASE {
        const char* what;
        std::vector<int32_t> header;
        std::string tail;
        int lines;
    };
    // Each image: the count, one good line "ok" (length 2), then the damage.
    const CASE cases[] = {
        {"count far beyond the lines", {1 << 30, 2}, "ok", 1},
        {"length beyond the end", {3, 2}, std::string("ok") + std::string("\xff\xff\xff\x7f", 4) + "abc", 1},
        {"negative length", {2, 2}, std::string("ok") + std::string("\xfe\xff\xff\xff", 4) + "zz", 1},
        {"cut inside a length", {2, 2}, "ok\x01\x00", 1},
        {"negative count", {-5}, "", 0},
        {"cut inside the count", {}, "\x01\x00", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRaw(file, c.header, c.tail);
        // Damage makes the result false, but the lines read before it stay in the ring.
        EXPECT_FALSE(store.LoadLog(file.c_str()));
        EXPECT_EQ(store.GetCount(), c.lines);
        // The ring is refilled from slot 0, so its count and write position must agree.
        EXPECT_EQ(store.GetWritePosition(), c.lines);
        const std::vector<std::string> shown = Shown();
        EXPECT_EQ(shown, std::vector<std::string>(size_t(c.lines), "ok"));
    }
    std::filesystem::remove(file);

    // Gives the ring a line to lose: a file that can't be opened also empties the store and asks
    // for a refill.
    store.AddLine("again");
    EXPECT_FALSE(store.LoadLog(TempFile("missing.slog").c_str()));
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_TRUE(store.IsRefillNeeded());
}

TEST_F(LogStoreTest, LinesFromSeveralThreadsAreAllKept)
{
    // The 4 x 2000 = 8000 lines must fit within apLOG_MAX_LINES; beyond it the oldest would be
    // pushed out and the final count would fall short.
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            // Each thread logs to a channel of its own, so channels are registered while other
            // threads parse and the page reads.
            const std::string channel = "~job" + std::to_string(t) + "~";
            for (int i = 0; i < kLines; ++i)
                store.AddLine((channel + std::to_string(i)).c_str());
        });
    // The page reads while the jobs write.
    std::vector<int> slots;
    // What is read here isn't checked, since it depends on timing. The calls only have to overlap
    // with the writers.
    for (int i = 0; i < 50; ++i) {
        store.CollectShown(true, slots);
        for (int slot : slots) {
            std::string text;
            bool isError = false;
            store.GetLine(slot, text, isError);
        }
        store.GetChannels();
    }
    // The totals hold only once the writers are finished.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(store.GetCount(), kThreads * kLines);
    // The fixture's three channels and one per thread: seven.
    EXPECT_EQ(store.GetChannels().size(), 3u + kThreads);
    EXPECT_EQ(Shown().size(), size_t(kThreads * kLines));
}

}   // namespace
