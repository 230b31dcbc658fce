/*
 * Turns raw log text into ring entries and filters them for display. AddLine and LoadLog pass a
 * line to ParseLineLocked, which fills the slot at m_writePos and registers the channels it names;
 * AdvanceLocked then makes the slot count as a line. CollectShown walks the counted slots from the
 * oldest and answers slot numbers, which GetLine turns into text. Public methods lock m_lock and
 * the Locked helpers expect it held, since one thread must not lock a std::mutex twice.
 * ReadSettings belongs before channels are registered, because a channel takes its configured
 * shown flag only then.
 */
#include "engine/devtools/ap_log_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/ds/ds_data.h"
#include "engine/os/os_file.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// A bit beyond the set's words counts as absent, so sets of different sizes can be tested alike. A
// negative bit, such as the initial m_errorBit of -1, is in no set.
bool HasBit(const dsBIT_ARRAY& set, int bit) { return bit >= 0 && bit < set.GetWordCount() * 32 && set.TestBit(bit); }

void AddBit(dsBIT_ARRAY& set, int bit)
{
    // With one 32-bit word, bit 31 fits and bit 32 asks for a size of 33 bits. The bit must not be
    // negative.
    if (bit >= set.GetWordCount() * 32)
        set.Resize(bit + 1);
    set.SetBit(bit);
}

std::string_view View(const dsSTRING& text) { return {text.CStr(), size_t(text.Length())}; }

void PutInt32(std::string& out, int32_t value)
{
    // Shifting the bytes out lowest first fixes the file's byte order on any host: 258 is written
    // as 2, 1, 0, 0.
    const uint32_t bits = static_cast<uint32_t>(value);
    const char bytes[4] = {char(bits), char(bits >> 8), char(bits >> 16), char(bits >> 24)};
    out.append(bytes, 4);
}

bool GetInt32(std::FILE* file, int32_t& value)
{
    // Unsigned bytes keep values above 127 from being sign-extended over their neighbours. On a
    // short read, value stays as it was.
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4)
        return false;
    value = static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                 uint32_t(bytes[3]) << 24);
    return true;
}

}   // namespace

apLOG_STORE::apLOG_STORE() : m_ring(apLOG_RING_CAPACITY) {}

void apLOG_STORE::ReadSettings(const psSECTION& debug)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_excluders.clear();
    m_shownSettings.clear();
    m_matchAll = 0;
    // The old filters are gone by this point, so a null or missing section leaves no excluders, no
    // shown settings and the "Any" mode. m_channels is not touched.
    const psSECTION log = debug.IsNull() ? psSECTION() : debug.GetSectionDef("log");
    if (log.IsNull())
        return;
    m_matchAll = log.GetBoolDef("logMatchAllFlt", 0) ? 1 : 0;

    const psARRAY excluders = log.GetArray("excluders");
    for (int i = 0; i < excluders.Count(); ++i) {
        const dsSTRING element = excluders.GetString(i, dsSTRING());
        // An empty element has no first character to judge and nothing behind it to copy, so it
        // must be skipped before CStr() + 1 is used.
        if (element.IsEmpty())
            continue;
        m_excluders.push_back({dsSTRING(element.CStr() + 1), element[0] == '+' ? 1 : 0});
    }

    // A key "fltNet" is stored under "Net". Channels already in m_channels keep their shown flag;
    // the setting is read when a channel is registered.
    for (int i = 0; i < log.Count(); ++i) {
        const char* key = log.GetKeyName(i).GetStr();
        if (key && std::strncmp(key, "flt", 3) == 0)
            m_shownSettings[key + 3] = log.GetValueAt(i).AsBool() ? 1 : 0;
    }
}

void apLOG_STORE::SetAcceptLines(bool accept)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_acceptLines = accept;
}

void apLOG_STORE::AddLine(const char* text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A line refused here is not parsed, so it registers no channels either.
    if (!m_acceptLines)
        return;
    // The slot at m_writePos is never among the counted lines, because m_count stops one short of
    // the capacity, so parsing into it damages no kept line. When the text comes out empty the
    // position stays and the next line reuses the slot, but the channels that line named remain
    // registered.
    if (ParseLineLocked(m_ring[m_writePos], text))
        AdvanceLocked();
}

void apLOG_STORE::AdvanceLocked()
{
    // After slot 131071 the position wraps to 0. Once m_count has reached 131071 it stays there,
    // and each advance drops the oldest line.
    m_writePos = (m_writePos + 1) % apLOG_RING_CAPACITY;
    if (m_count < apLOG_MAX_LINES)
        ++m_count;
    m_refillNeeded = 1;
}

int apLOG_STORE::ChannelBit(const char* name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A null name is looked up as the empty name, which is registered like any other.
    return ChannelBitLocked(name ? name : "", name ? int(std::strlen(name)) : 0);
}

// Finds the channel by binary search and registers it on a miss. m_channels is sorted by name
// while bits follow registration, so index and bit differ: after "b" and then "a", "a" sits at
// index 0 with bit 1.
int apLOG_STORE::ChannelBitLocked(const char* name, int length)
{
    const std::string_view key(name, size_t(length));
    // std::string_view compares bytes as unsigned characters.
    auto at = std::lower_bound(m_channels.begin(), m_channels.end(), key,
                               [](const apLOG_CHANNEL& channel, std::string_view k) { return View(channel.name) < k; });
    if (at != m_channels.end() && View(at->name) == key)
        return at->bit;

    apLOG_CHANNEL channel;
    channel.name = dsSTRING(name, length);
    // Channels are never removed, so the current size is a bit that no channel has yet. Removing
    // one would let a later channel reuse a bit that stored entries already carry.
    channel.bit = int(m_channels.size());
    const auto setting = m_shownSettings.find(std::string(key));
    channel.shown = setting == m_shownSettings.end() ? 1 : setting->second;
    // Inserting at the lower bound keeps the order the search depends on. It can move the
    // elements, so no reference into m_channels may be held across a registration.
    m_channels.insert(at, channel);
    m_channelsChanged = true;
    return channel.bit;
}

int apLOG_STORE::GetErrorBit() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_errorBit;
}

void apLOG_STORE::SetErrorBit(int bit)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_errorBit = bit;
}

bool apLOG_STORE::ParseLine(apLOG_ENTRY& entry, const char* text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return ParseLineLocked(entry, text);
}

// Copies the text around the first pair of '~' and registers the names between them: "a~x, y~b"
// becomes "ab" in channels x and y. A later '~' stays in the text.
bool apLOG_STORE::ParseLineLocked(apLOG_ENTRY& entry, const char* text)
{
    // The slot may still hold an overwritten line, so all three fields are reset before the first
    // return.
    entry.text.Release();
    entry.channels.Free();
    entry.excluded = 0;
    if (!text || !*text)
        return false;

    std::string result;
    bool hasChannel = false;
    const char* open = std::strchr(text, '~');
    if (!open) {
        result = text;
    } else {
        result.assign(text, open);
        const char* cursor = open + 1;
        for (;;) {
            const char* separator = std::strpbrk(cursor, "~,");
            // Names read before this point stay in the set: "a~x,y" registers x and keeps y as
            // text, giving "ay".
            if (!separator) {
                // No closing '~': the rest is text.
                result += cursor;
                break;
            }
            const char* begin = cursor;
            const char* end = separator;
            // Without the trimming, " y" and "y" would be two channels. If nothing is left between
            // the separators, the empty name is registered.
            while (begin < end && *begin == ' ')
                ++begin;
            while (end > begin && end[-1] == ' ')
                --end;
            AddBit(entry.channels, ChannelBitLocked(begin, int(end - begin)));
            hasChannel = true;
            cursor = separator + 1;
            if (*separator == '~') {
                result += cursor;
                break;
            }
        }
    }
    // Bit 0 belongs to whichever channel was registered first; setting it here registers nothing.
    if (!hasChannel)
        AddBit(entry.channels, 0);
    entry.text = dsSTRING(result.c_str(), int(result.size()));
    return !result.empty();
}

int apLOG_STORE::IsExcluded(const apLOG_ENTRY& entry) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsExcludedLocked(entry);
}

// Works from the current excluders, whereas IsLineShownLocked relies on the flag stored in the
// entry.
int apLOG_STORE::IsExcludedLocked(const apLOG_ENTRY& entry) const
{
    for (const apLOG_EXCLUDER& excluder : m_excluders)
        if (excluder.enabled && entry.text.FindSubstring(excluder.text.CStr(), 0, true) >= 0)
            return 1;
    return 0;
}

int apLOG_STORE::IsLineShown(const apLOG_ENTRY& entry) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsLineShownLocked(entry);
}

// Does not look at the excluders itself: entry.excluded must be up to date, which is why
// CollectShown renews the flags before it asks.
int apLOG_STORE::IsLineShownLocked(const apLOG_ENTRY& entry) const
{
    if (entry.excluded)
        return 0;
    // "Any" needs one shown channel in the set, "Exact" all of them.
    bool pass = m_matchAll != 0;
    // With A and B shown, a line in A alone passes "Any" but fails "Exact", and a line in A, B and
    // C passes both. With no channel shown the starting value stands: "Any" hides every line and
    // "Exact" hides none.
    for (const apLOG_CHANNEL& channel : m_channels) {
        if (!channel.shown)
            continue;
        const bool present = HasBit(entry.channels, channel.bit);
        if (m_matchAll == 0 && present) {
            pass = true;
            break;
        }
        if (m_matchAll != 0 && !present) {
            pass = false;
            break;
        }
    }
    if (!pass)
        return 0;
    // The conditional covers the whole || expression, so an empty filter answers 1 without a
    // search.
    return m_substring.IsEmpty() || entry.text.FindSubstring(m_substring.CStr()) >= 0 ? 1 : 0;
}

bool apLOG_STORE::CollectShown(bool force, std::vector<int>& slots)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Only a stored line or LoadLog raises m_refillNeeded. The filter setters and Clear do not, so
    // after those a caller needs force to be sure of a new list.
    if (!force && !m_refillNeeded)
        return false;
    slots.clear();
    // Adding the capacity keeps the dividend from going negative: at m_writePos 5 with 131071
    // lines, 5 - 131071 + 131072 gives slot 6, just past the free slot.
    const int oldest = (m_writePos - m_count + apLOG_RING_CAPACITY) % apLOG_RING_CAPACITY;
    for (int i = 0; i < m_count; ++i) {
        apLOG_ENTRY& entry = m_ring[(oldest + i) % apLOG_RING_CAPACITY];
        entry.excluded = IsExcludedLocked(entry);
    }
    for (int i = 0; i < m_count; ++i) {
        const int slot = (oldest + i) % apLOG_RING_CAPACITY;
        if (IsLineShownLocked(m_ring[slot]))
            slots.push_back(slot);
    }
    m_refillNeeded = 0;
    return true;
}

bool apLOG_STORE::IsRefillNeeded() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_refillNeeded != 0;
}

void apLOG_STORE::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Resetting the counters is enough to drop the lines; the entries keep their text until a new
    // line is parsed into their slot.
    m_count = 0;
    m_writePos = 0;
}

int apLOG_STORE::GetCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
}

int apLOG_STORE::GetWritePosition() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_writePos;
}

bool apLOG_STORE::GetLine(int slot, std::string& text, bool& isError) const
{
    // The check is against the ring's fixed size, not the counted lines. A slot number from
    // CollectShown may hold a newer line by the time it is read here, as the lock is released in
    // between.
    if (slot < 0 || slot >= apLOG_RING_CAPACITY)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    const apLOG_ENTRY& entry = m_ring[size_t(slot)];
    text.assign(entry.text.CStr(), size_t(entry.text.Length()));
    isError = HasBit(entry.channels, m_errorBit);
    return true;
}

int apLOG_STORE::GetMatchAll() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_matchAll;
}

bool apLOG_STORE::SetMatchAll(int matchAll)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Reducing the argument to 0 or 1 first means that a change from 1 to another nonzero value is
    // not reported as one.
    const int value = matchAll ? 1 : 0;
    if (value == m_matchAll)
        return false;
    m_matchAll = value;
    return true;
}

bool apLOG_STORE::SetAllChannelsShown(int shown)
{
    std::lock_guard<std::mutex> guard(m_lock);
    bool changed = false;
    for (apLOG_CHANNEL& channel : m_channels) {
        // The comparison must come before the assignment, which runs for every channel even once a
        // change is found.
        changed = changed || channel.shown != shown;
        channel.shown = shown;
    }
    return changed;
}

bool apLOG_STORE::ToggleChannel(int bit)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The bit is not an index into the name-sorted list, so the channel has to be searched for.
    for (apLOG_CHANNEL& channel : m_channels) {
        if (channel.bit == bit) {
            channel.shown = channel.shown ? 0 : 1;
            return true;
        }
    }
    return false;
}

std::vector<apLOG_CHANNEL_INFO> apLOG_STORE::GetChannels() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<apLOG_CHANNEL_INFO> channels;
    channels.reserve(m_channels.size());
    for (const apLOG_CHANNEL& channel : m_channels)
        channels.push_back({std::string(View(channel.name)), channel.bit, channel.shown});
    return channels;
}

void apLOG_STORE::SetSubstringFilter(const char* text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_substring = dsSTRING(text ? text : "");
}

bool apLOG_STORE::HasChannelsChanged() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_channelsChanged;
}

bool apLOG_STORE::TakeChannelsChanged()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Reading and clearing under one lock keeps a channel registered by another thread from having
    // its change lost in between.
    const bool changed = m_channelsChanged;
    m_channelsChanged = false;
    return changed;
}

// Positions in the result are the indexes RemoveExcluder and ToggleExcluder take, until the list
// changes.
std::vector<apLOG_EXCLUDER> apLOG_STORE::GetExcluders() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<apLOG_EXCLUDER> excluders;
    // Deep copies: the strings' counts are not shared across threads.
    for (const apLOG_EXCLUDER& excluder : m_excluders)
        excluders.push_back({dsSTRING(excluder.text.CStr(), excluder.text.Length()), excluder.enabled});
    return excluders;
}

int apLOG_STORE::GetEnabledExcluderCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(std::count_if(m_excluders.begin(), m_excluders.end(),
                             [](const apLOG_EXCLUDER& excluder) { return excluder.enabled != 0; }));
}

void apLOG_STORE::AddExcluder(const char* text)
{
    if (!text || !*text)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // The text is taken whole: unlike in the settings, a leading '+' is part of what is searched
    // for.
    m_excluders.push_back({dsSTRING(text), 1});
}

void apLOG_STORE::RemoveExcluder(int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (index >= 0 && index < int(m_excluders.size()))
        m_excluders.erase(m_excluders.begin() + index);
}

void apLOG_STORE::ToggleExcluder(int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (index >= 0 && index < int(m_excluders.size()))
        m_excluders[size_t(index)].enabled = m_excluders[size_t(index)].enabled ? 0 : 1;
}

bool apLOG_STORE::SaveLog(const char* fileName) const
{
    if (!fileName)
        return false;
    // The file's content is built in memory under the lock and written after its release, so
    // threads that log do not wait for the disk.
    std::string bytes;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        PutInt32(bytes, m_count);
        const int oldest = (m_writePos - m_count + apLOG_RING_CAPACITY) % apLOG_RING_CAPACITY;
        std::string line;
        for (int i = 0; i < m_count; ++i) {
            const apLOG_ENTRY& entry = m_ring[size_t((oldest + i) % apLOG_RING_CAPACITY)];
            line.clear();
            // Names come out in sorted order, not in the order of the logged line. Text "hi" in
            // channels A and B becomes "~A,B~hi", stored as the length 7 and seven characters.
            for (const apLOG_CHANNEL& channel : m_channels) {
                if (!HasBit(entry.channels, channel.bit))
                    continue;
                line += line.empty() ? "~" : ",";
                line += View(channel.name);
            }
            if (!line.empty())
                line += '~';
            line += View(entry.text);
            PutInt32(bytes, int32_t(line.size()));
            bytes += line;
        }
    }
    // The file is replaced whole or not at all.
    if (bytes.size() > size_t(osMAX_FILE_SIZE) ||
        !osWriteWholeFile(fileName, bytes.data(), static_cast<int32_t>(bytes.size()))) {
        osErrorOutput("cannot write the log to %s: %s\n", fileName, osErrorText(errno));
        return false;
    }
    return true;
}

// Parses each line like a new one, whether or not lines are being accepted. Channels are matched
// by name, so their bits may differ from those at saving. If the file has more lines than the ring
// keeps, the last ones remain.
bool apLOG_STORE::LoadLog(const char* fileName)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_count = 0;
    m_writePos = 0;
    m_refillNeeded = 1;
    std::FILE* file = fileName ? std::fopen(fileName, "rb") : nullptr;
    if (!file)
        return false;
    // The count and the lengths are checked against the bytes the file
    // holds: a damaged file neither makes us allocate what it claims nor
    // read past its end.
    long left = -1;
    // If the size cannot be found, left stays -1 and the test for four bytes below fails.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        left = std::ftell(file);
        std::rewind(file);
    }
    int32_t lines = 0;
    bool complete = left >= 4 && GetInt32(file, lines) && lines >= 0;
    left -= 4;
    std::string line;
    for (int32_t i = 0; complete && i < lines; ++i) {
        int32_t length = 0;
        // left counts the bytes not yet read, including this length field. With 10 left, a length
        // of 6 fits and 7 ends the load. Comparing with left - 4 avoids adding to an unchecked
        // length.
        if (left < 4 || !GetInt32(file, length) || length < 0 || length > left - 4) {
            complete = false;
            break;
        }
        left -= 4 + long(length);
        line.resize(size_t(length));
        if (std::fread(line.data(), 1, line.size(), file) != line.size()) {
            complete = false;
            break;
        }
        // A line without text is read but not kept, so m_count can end below lines although the
        // load succeeds.
        if (ParseLineLocked(m_ring[size_t(m_writePos)], line.c_str()))
            AdvanceLocked();
    }
    std::fclose(file);
    return complete;
}
