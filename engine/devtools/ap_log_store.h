// The log store of the developer options window: the most recent log lines
// in a ring, sorted into named channels, with the filters of the Log page.
//
// A line may name its channels between two '~': "prefix~name1,name2~suffix"
// is stored as the text "prefixsuffix" in channels name1 and name2. Each
// channel has a bit, given in order of registration, in every entry's
// channel set; a line without a channel goes to channel 0 ("Unknown"). The
// ring holds at most apLOG_MAX_LINES lines; more overwrite the oldest.
//
// The filters (applied when the page refills its list): enabled excluders
// hide a line whose text contains theirs (case-insensitive); the shown
// channels must include one of the line's channels ("Any") or all be among
// them ("Exact"); the text must contain the substring filter.
//
// ".slog" files (little-endian): an int32 line count, then per line, oldest
// first, an int32 length and that many characters. A line is
// "~name1,name2~text" with the names of the entry's channels, or the bare
// text when it has none.
//
// Log lines come from any thread (the engine's log output hook), so every
// operation takes the store's lock; reads hand out copies.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ds/ds_bit_array.h"
#include "engine/ds/ds_string.h"

class psSECTION;

constexpr int apLOG_RING_CAPACITY = 131072;
constexpr int apLOG_MAX_LINES = apLOG_RING_CAPACITY - 1;

struct apLOG_ENTRY {
    dsSTRING text;
    dsBIT_ARRAY channels;
    int excluded = 0;
};

struct apLOG_CHANNEL {
    dsSTRING name;
    int bit = 0;
    int shown = 1;
};

struct apLOG_EXCLUDER {
    dsSTRING text;
    int enabled = 1;
};

// A channel as the page lists it.
struct apLOG_CHANNEL_INFO {
    std::string name;
    int bit;
    int shown;
};

class apLOG_STORE {
public:
    apLOG_STORE();
    apLOG_STORE(const apLOG_STORE&) = delete;
    apLOG_STORE& operator=(const apLOG_STORE&) = delete;

    // Takes the initial filters from section "log" of "debug.ini": the
    // match-all flag ("logMatchAllFlt"), the excluders ("excluders": "+text"
    // enabled, any other first character disabled) and the "flt<channel>"
    // keys that give a new channel its shown flag (true when absent).
    void ReadSettings(const psSECTION& debug);
    // Lines are taken only while the window has a Log page.
    void SetAcceptLines(bool accept);

    // Parses one line into the ring; an empty text is not kept.
    void AddLine(const char* text);
    // The channel's bit, registering the channel when it is new.
    int ChannelBit(const char* name);
    int GetErrorBit() const;
    void SetErrorBit(int bit);

    // Recomputes every entry's excluded flag and answers the ring slots of
    // the shown lines, oldest first, clearing the refill-needed flag. False
    // (slots untouched) when neither `force` nor the flag asks for it.
    bool CollectShown(bool force, std::vector<int>& slots);
    bool IsRefillNeeded() const;
    // Empties the ring.
    void Clear();
    int GetCount() const;
    int GetWritePosition() const;
    // The entry's text and whether it is in the error channel; false for a
    // slot outside the ring.
    bool GetLine(int slot, std::string& text, bool& isError) const;

    // The filters. The setters answer whether anything changed.
    int GetMatchAll() const;
    bool SetMatchAll(int matchAll);
    bool SetAllChannelsShown(int shown);
    bool ToggleChannel(int bit);
    std::vector<apLOG_CHANNEL_INFO> GetChannels() const;
    void SetSubstringFilter(const char* text);
    // Whether the channel list changed since the page last rebuilt it; the
    // take form clears the flag.
    bool HasChannelsChanged() const;
    bool TakeChannelsChanged();

    std::vector<apLOG_EXCLUDER> GetExcluders() const;
    int GetEnabledExcluderCount() const;
    void AddExcluder(const char* text);
    void RemoveExcluder(int index);
    void ToggleExcluder(int index);

    // The filters on one entry.
    int IsExcluded(const apLOG_ENTRY& entry) const;
    int IsLineShown(const apLOG_ENTRY& entry) const;
    // Fills the entry from one line, registering the channels it names;
    // true when its text is not empty.
    bool ParseLine(apLOG_ENTRY& entry, const char* text);

    // The ".slog" file. SaveLog writes every line, filtered or not,
    // replacing the file whole (os/os_file.h); false, the old file whole and
    // the reason on the error output, when it cannot be written. LoadLog replaces the ring by the
    // file's lines and sets the refill-needed flag; a file that cannot be
    // read, or ends early, leaves the lines read so far (false).
    bool SaveLog(const char* fileName) const;
    bool LoadLog(const char* fileName);

private:
    // The same with the lock held.
    int ChannelBitLocked(const char* name, int length);
    bool ParseLineLocked(apLOG_ENTRY& entry, const char* text);
    int IsExcludedLocked(const apLOG_ENTRY& entry) const;
    int IsLineShownLocked(const apLOG_ENTRY& entry) const;
    // Keeps the entry at the write position and moves on.
    void AdvanceLocked();

    mutable std::mutex m_lock;
    std::vector<apLOG_EXCLUDER> m_excluders;
    int m_matchAll = 0;
    std::vector<apLOG_CHANNEL> m_channels;
    std::vector<apLOG_ENTRY> m_ring;
    int m_refillNeeded = 0;
    int m_writePos = 0;
    int m_count = 0;
    int m_errorBit = -1;
    dsSTRING m_substring;
    bool m_channelsChanged = false;
    bool m_acceptLines = false;
    // "flt<channel>" keys of the settings, by channel name.
    std::map<std::string, int> m_shownSettings;
};
