#include "engine/level/loc_localization.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "engine/fio/fio_file.h"
#include "engine/fio/fio_system.h"
#include "engine/level/loc_str_reader.h"
#include "engine/ps/ap_config.h"

namespace {

locSTRING_TABLE* gLocalization = nullptr;

// The storages never pass what 32-bit offsets reach.
constexpr size_t kStorageMax = static_cast<size_t>(std::numeric_limits<int32_t>::max());

inline unsigned char Fold(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// Negative, zero or positive as a is before, equal to or after b, ASCII
// letters folded to lower case; both terminated.
inline int FoldCompare(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const unsigned char x = Fold(*a);
        const unsigned char y = Fold(*b);
        if (x != y || x == 0)
            return x - y;
    }
}

// Eight bytes at a time: the ASCII capitals among them folded to lower
// case (bytes 0x41 to 0x5A gain 0x20; no carry crosses a byte).
inline uint64_t Fold8(uint64_t word)
{
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low = word & kLow7;
    const uint64_t atLeastA = low + 0x3F3F3F3F3F3F3F3Full;   // high bit where >= 'A'
    const uint64_t pastZ = low + 0x2525252525252525ull;      // high bit where > 'Z'
    const uint64_t capitals = atLeastA & ~pastZ & ~word & kHigh;
    return word | (capitals >> 2);
}

inline uint64_t Load8(const char* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The last (length % 8) bytes of a key, or for keys of 8 bytes and more
// the last 8 (overlapping the word before): a key's words without a read
// past its end.
inline uint64_t TailWord(const char* key, size_t length)
{
    if (length >= 8)
        return Load8(key + length - 8);
    uint64_t word = 0;
    for (size_t i = 0; i < length; ++i)
        word |= uint64_t(static_cast<unsigned char>(key[i])) << (8 * i);
    return word;
}

// A hash of the key's bytes folded to lower case, a word at a time: the
// index is ordered by it first, so a lookup compares numbers and at most a
// few keys.
inline uint32_t FoldHash(const char* key, size_t length)
{
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t h = (length + 1) * kMultiplier;
    const auto mix = [&h](uint64_t word) {
        h = (h ^ Fold8(word)) * kMultiplier;
        h ^= h >> 29;
    };
    size_t i = 0;
    for (; i + 8 < length; i += 8)
        mix(Load8(key + i));
    mix(TailWord(key, length));
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// Whether `stored` (a key of the storage, folded, terminated, with at least
// length + 1 bytes of storage from it) is `key` of `length` bytes, folded.
inline bool FoldedEqual(const char* stored, const char* key, size_t length)
{
    if (stored[length] != 0)
        return false;
    size_t i = 0;
    for (; i + 8 < length; i += 8)
        if (Load8(stored + i) != Fold8(Load8(key + i)))
            return false;
    return TailWord(stored, length) == Fold8(TailWord(key, length));
}

// Appends the key folded to lower case and terminated: the storage keeps
// keys folded, so a lookup folds only the key it is asked.
void AppendFolded(std::vector<char>& storage, const char* key, size_t length)
{
    const size_t at = storage.size();
    storage.resize(at + length + 1);
    char* out = storage.data() + at;
    for (size_t i = 0; i < length; ++i)
        out[i] = static_cast<char>(Fold(key[i]));
}

bool EndsWithFolded(const char* key, int32_t length, const char* suffix, int32_t suffixLength)
{
    if (length < suffixLength)
        return false;
    for (int32_t i = 0; i < suffixLength; ++i)
        if (Fold(key[length - suffixLength + i]) != Fold(suffix[i]))
            return false;
    return true;
}

// Gives a storage's spare room back when it is larger than what is used
// (a load reserves what its lines could need); less is kept, which spares
// a copy of the storage per load.
template <class T>
void ShrinkIfLoose(std::vector<T>& storage)
{
    if (storage.capacity() - storage.size() > storage.size())
        storage.shrink_to_fit();
}

int32_t WideLength(const char16_t* text)
{
    int32_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

}   // namespace

// The lines of one load, gathered before they enter the table so that the
// table's index is sorted once per load rather than once per line.
struct locSTRING_LOAD {
    struct LINE {
        int32_t keyOffset;
        int32_t keyLength;
        int32_t textOffset;
        int32_t textLength;
        uint32_t hash;   // FoldHash of the key
        bool platform;   // from a "_PC" key
    };

    static void Sink(void* context, const locSTR_LINE& line);
    void Apply(locSTRING_TABLE& table);
    int Compare(const LINE& a, const LINE& b) const;

    // The lines' keys and texts go straight into the table's storages;
    // those of lines that lose to another (duplicates) stay there unused.
    locSTRING_TABLE* table = nullptr;
    std::vector<LINE> lines;
};

void locSTRING_LOAD::Sink(void* context, const locSTR_LINE& line)
{
    auto& load = *static_cast<locSTRING_LOAD*>(context);
    int32_t keyLength = line.keyLength;
    bool platform = false;
    if (EndsWithFolded(line.key, keyLength, "_PS3", 4) || EndsWithFolded(line.key, keyLength, "_XENON", 6))
        return;
    if (EndsWithFolded(line.key, keyLength, "_PC", 3)) {
        if (line.textLength == 0)
            return;
        keyLength -= 3;
        platform = true;
    }
    locSTRING_TABLE& table = *load.table;
    if (table.m_keys.size() + static_cast<size_t>(keyLength) + 1 > kStorageMax ||
        table.m_texts.size() + static_cast<size_t>(line.textLength) + 1 > kStorageMax)
        return;
    const auto length = static_cast<size_t>(keyLength);
    const LINE entry{static_cast<int32_t>(table.m_keys.size()),
                     keyLength,
                     static_cast<int32_t>(table.m_texts.size()),
                     line.textLength,
                     FoldHash(line.key, length),
                     platform};
    AppendFolded(table.m_keys, line.key, length);
    table.m_texts.insert(table.m_texts.end(), line.text, line.text + line.textLength);
    table.m_texts.push_back(0);
    load.lines.push_back(entry);
}

int locSTRING_LOAD::Compare(const LINE& a, const LINE& b) const
{
    if (a.hash != b.hash)
        return a.hash < b.hash ? -1 : 1;
    const char* keys = table->m_keys.data();
    return std::strcmp(keys + a.keyOffset, keys + b.keyOffset);   // both stored folded
}

// What the lines in file order would do one by one: a "_PC" line replaces
// the key's text (adding the key when absent), any other line adds its key
// when absent. So a key's text is its last "_PC" text, else the text it
// already had, else its first line's text; new keys take their numbers in
// the order they first appear.
void locSTRING_LOAD::Apply(locSTRING_TABLE& table)
{
    // {hash, line}: by key, the lines of one key in file order.
    std::vector<std::pair<uint32_t, int32_t>> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = {lines[i].hash, static_cast<int32_t>(i)};
    std::sort(order.begin(), order.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        const int c = Compare(lines[static_cast<size_t>(a.second)], lines[static_cast<size_t>(b.second)]);
        return c < 0 || (c == 0 && a.second < b.second);
    });

    // Per line: the line that gives the text of the new key it first names,
    // or -1.
    std::vector<int32_t> textLineOf(lines.size(), -1);
    std::vector<int32_t> groupStarts;
    for (size_t g = 0; g < order.size();) {
        const LINE& first = lines[static_cast<size_t>(order[g].second)];
        size_t end = g + 1;
        while (end < order.size() && order[end].first == order[g].first &&
               Compare(first, lines[static_cast<size_t>(order[end].second)]) == 0)
            ++end;
        int32_t lastPlatform = -1;
        for (size_t i = g; i < end; ++i)
            if (lines[static_cast<size_t>(order[i].second)].platform)
                lastPlatform = order[i].second;
        const int existing =
            table.Find(table.m_keys.data() + first.keyOffset, static_cast<size_t>(first.keyLength), first.hash);
        if (existing < 0) {
            textLineOf[static_cast<size_t>(order[g].second)] = lastPlatform >= 0 ? lastPlatform : order[g].second;
            groupStarts.push_back(order[g].second);
        } else if (lastPlatform >= 0 && table.m_index[static_cast<size_t>(existing)].textNumber != 0) {
            // Text 0 (the answer for missing keys) is never replaced.
            table.m_textOffsets[static_cast<size_t>(table.m_index[static_cast<size_t>(existing)].textNumber)] =
                lines[static_cast<size_t>(lastPlatform)].textOffset;
        }
        g = end;
    }

    // New keys enter the storages in file order; their index entries, made
    // in key order, merge into the index.
    std::vector<int32_t> keyOffsetOf(lines.size(), -1);
    std::vector<int32_t> numberOf(lines.size(), -1);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (textLineOf[i] < 0)
            continue;
        keyOffsetOf[i] = lines[i].keyOffset;
        numberOf[i] = static_cast<int32_t>(table.m_textOffsets.size());
        table.m_textOffsets.push_back(lines[static_cast<size_t>(textLineOf[i])].textOffset);
    }
    std::vector<locSTRING_TABLE::KEY_ENTRY> fresh;
    fresh.reserve(groupStarts.size());
    for (const int32_t line : groupStarts)
        if (numberOf[static_cast<size_t>(line)] >= 0)
            fresh.push_back({lines[static_cast<size_t>(line)].hash, keyOffsetOf[static_cast<size_t>(line)],
                             numberOf[static_cast<size_t>(line)]});
    const char* stored = table.m_keys.data();
    const auto before = [stored](const locSTRING_TABLE::KEY_ENTRY& a, const locSTRING_TABLE::KEY_ENTRY& b) {
        return a.hash < b.hash || (a.hash == b.hash && std::strcmp(stored + a.keyOffset, stored + b.keyOffset) < 0);
    };
    std::vector<locSTRING_TABLE::KEY_ENTRY> merged;
    merged.reserve(table.m_index.size() + fresh.size());
    std::merge(table.m_index.begin(), table.m_index.end(), fresh.begin(), fresh.end(), std::back_inserter(merged),
               before);
    table.m_index.swap(merged);
    table.IndexChanged();
}

locSTRING_TABLE::locSTRING_TABLE() { Reset(); }

locSTRING_TABLE::~locSTRING_TABLE() { locRemoveCurrentStringTable(this); }

void locSTRING_TABLE::Reset()
{
    m_keys.assign(1, 0);
    m_texts.assign(1, 0);
    m_textOffsets.assign(1, 0);
    m_index.assign(1, KEY_ENTRY{FoldHash("", 0), 0, 0});
    IndexChanged();
}

int32_t locSTRING_TABLE::AppendText(const char16_t* text, int32_t length)
{
    if (m_texts.size() + static_cast<size_t>(length) + 1 > kStorageMax)
        return -1;
    const auto offset = static_cast<int32_t>(m_texts.size());
    m_texts.insert(m_texts.end(), text, text + length);
    m_texts.push_back(0);
    return offset;
}

int32_t locSTRING_TABLE::AppendKey(const char* key, int32_t length)
{
    if (m_keys.size() + static_cast<size_t>(length) + 1 > kStorageMax)
        return -1;
    const auto offset = static_cast<int32_t>(m_keys.size());
    AppendFolded(m_keys, key, static_cast<size_t>(length));
    return offset;
}

void locSTRING_TABLE::IndexChanged()
{
    size_t prefixes = 1;
    uint32_t bits = 0;
    while (prefixes < m_index.size()) {
        prefixes <<= 1;
        ++bits;
    }
    // The table first: a shift set before a failed resize would let a
    // look-up read past it.
    m_firstOfPrefix.resize(prefixes + 1);
    m_prefixShift = 32 - bits;
    size_t at = 0;
    for (size_t prefix = 0; prefix < prefixes; ++prefix) {
        while (at < m_index.size() && PrefixOf(m_index[at].hash) < prefix)
            ++at;
        m_firstOfPrefix[prefix] = static_cast<uint32_t>(at);
    }
    m_firstOfPrefix[prefixes] = static_cast<uint32_t>(m_index.size());
}

size_t locSTRING_TABLE::LowerBound(const char* key, uint32_t hash) const
{
    // The places of the hash's prefix, in (hash, key) order.
    const size_t prefix = PrefixOf(hash);
    size_t at = m_firstOfPrefix[prefix];
    const size_t end = m_firstOfPrefix[prefix + 1];
    const char* stored = m_keys.data();
    while (at < end && (m_index[at].hash < hash ||
                        (m_index[at].hash == hash && FoldCompare(stored + m_index[at].keyOffset, key) < 0)))
        ++at;
    return at;
}

int locSTRING_TABLE::Find(const char* key, size_t length, uint32_t hash) const
{
    const size_t prefix = PrefixOf(hash);
    const size_t end = m_firstOfPrefix[prefix + 1];
    for (size_t at = m_firstOfPrefix[prefix]; at < end; ++at) {
        const KEY_ENTRY& entry = m_index[at];
        // A stored key of the length has its terminator inside the storage.
        if (entry.hash == hash && static_cast<size_t>(entry.keyOffset) + length < m_keys.size() &&
            FoldedEqual(m_keys.data() + entry.keyOffset, key, length))
            return static_cast<int>(at);
    }
    return -1;
}

int locSTRING_TABLE::Find(const char* key) const
{
    if (!key)
        key = "";
    const size_t length = std::char_traits<char>::length(key);
    return Find(key, length, FoldHash(key, length));
}

int locSTRING_TABLE::IndexOf(const char* key) const
{
    const int at = Find(key);
    return at < 0 ? 0 : m_index[static_cast<size_t>(at)].textNumber;
}

int locSTRING_TABLE::IndexOfFormatted(const char* format, ...) const
{
    if (!format)
        return 0;
    char key[4096];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(key, sizeof key, format, args);
    va_end(args);
    if (n < 0)
        return 0;
    return IndexOf(key);
}

const char16_t* locSTRING_TABLE::TextAt(int number) const
{
    if (number < 0 || static_cast<size_t>(number) >= m_textOffsets.size())
        return m_texts.data();
    return m_texts.data() + m_textOffsets[static_cast<size_t>(number)];
}

void locSTRING_TABLE::CopyText(int number, char16_t (&buffer)[64]) const
{
    const char16_t* text = TextAt(number);
    int i = 0;
    for (; i < 63 && text[i]; ++i)
        buffer[i] = text[i];
    buffer[i] = 0;
}

const char16_t* locSTRING_TABLE::LookUp(const char* key) const { return TextAt(IndexOf(key)); }

const char16_t* locSTRING_TABLE::GetText(const char* key) { return LookUp(key); }

const char* locSTRING_TABLE::GetTextNarrow(const char* key) { return ToNarrow(LookUp(key)); }

int locSTRING_TABLE::AddString(const char16_t* text, const char* key)
{
    if (!key)
        key = "";
    const size_t length = std::char_traits<char>::length(key);
    const uint32_t hash = FoldHash(key, length);
    if (Find(key, length, hash) >= 0)
        return 0;
    const auto keyLength = static_cast<int32_t>(length);
    const int32_t keyOffset = AppendKey(key, keyLength);
    const int32_t textOffset = keyOffset < 0 ? -1 : AppendText(text ? text : u"", WideLength(text));
    if (textOffset < 0) {
        if (keyOffset >= 0)
            m_keys.resize(static_cast<size_t>(keyOffset));
        return 0;
    }
    const auto number = static_cast<int32_t>(m_textOffsets.size());
    m_textOffsets.push_back(textOffset);
    m_index.insert(m_index.begin() + static_cast<std::ptrdiff_t>(LowerBound(key, hash)),
                   KEY_ENTRY{hash, keyOffset, number});
    IndexChanged();
    return number;
}

void locSTRING_TABLE::RemoveString(const char* key)
{
    const int at = Find(key);
    if (at < 0)
        return;
    const KEY_ENTRY entry = m_index[static_cast<size_t>(at)];
    if (entry.textNumber == 0)
        return;
    const auto keyLength =
        static_cast<int32_t>(std::char_traits<char>::length(&m_keys[static_cast<size_t>(entry.keyOffset)]) + 1);
    const int32_t textOffset = m_textOffsets[static_cast<size_t>(entry.textNumber)];
    const int32_t textLength = WideLength(&m_texts[static_cast<size_t>(textOffset)]) + 1;
    m_keys.erase(m_keys.begin() + entry.keyOffset, m_keys.begin() + entry.keyOffset + keyLength);
    m_texts.erase(m_texts.begin() + textOffset, m_texts.begin() + textOffset + textLength);
    m_textOffsets.erase(m_textOffsets.begin() + entry.textNumber);
    m_index.erase(m_index.begin() + at);
    IndexChanged();
    for (int32_t& offset : m_textOffsets)
        if (offset > textOffset)
            offset -= textLength;
    for (KEY_ENTRY& e : m_index) {
        if (e.keyOffset > entry.keyOffset)
            e.keyOffset -= keyLength;
        if (e.textNumber > entry.textNumber)
            --e.textNumber;
    }
}

dsSTRING locSTRING_TABLE::GetLanguageNames(bool shortName)
{
    if (m_languageName.IsEmpty()) {
        m_languageName = "english";
        m_languageShort = "en";
        if (apCONFIG* config = apConfigGetGlobal()) {
            dsSTRING language;
            if (!config->GetString("Language.Language", language)) {
                language = "english";
                config->SetString("Language.Language", language.CStr(), false);
            }
            dsSTRING languageShort;
            if (!config->GetString("Language.LangShort", languageShort)) {
                languageShort = "en";
                config->SetString("Language.LangShort", languageShort.CStr(), false);
            }
            dsSTRING path;
            if (!language.IsEmpty() && config->GetString("Language", language.CStr(), path)) {
                m_languageName = language;
                m_languageShort = languageShort;
            } else {
                if (config->GetString("Language.Default", language) && !language.IsEmpty())
                    m_languageName = language;
                if (config->GetString("Language.DefaultShort", languageShort))
                    m_languageShort = languageShort;
            }
        }
    }
    return shortName ? m_languageShort : m_languageName;
}

dsSTRING locSTRING_TABLE::GetStringFilePath()
{
    dsSTRING path;
    if (apCONFIG* config = apConfigGetGlobal())
        config->GetString("Language", GetLanguageNames(false).CStr(), path);
    return path;
}

int locSTRING_TABLE::LoadStringFile(const char* path)
{
    dsSTRING name(path);
    if (name.IsEmpty())
        name = GetStringFilePath();
    if (name.IsEmpty())
        return locLOAD_OK;
    fioFILE* file = fioSYSTEM::Get().OpenPath(name.CStr());
    if (!file)
        return locLOAD_CANNOT_OPEN;
    const int result = LoadFromStream(*file);
    fioCloseFile(file);
    return result;
}

int locSTRING_TABLE::LoadFromStream(fioFILE& stream)
{
    const int32_t size = stream.GetBytesLeft();
    const std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1]);
    if (!bytes)   // out of memory: nothing loaded
        return locLOAD_NO_BYTE_ORDER_MARK;
    const int32_t read = std::clamp(size > 0 ? stream.Read(bytes.get(), size) : 0, 0, size);
    if (read < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE)
        return locLOAD_NO_BYTE_ORDER_MARK;
    // Room for what the lines could hold: texts are at most the file's
    // characters, keys mostly shorter than texts.
    locSTRING_LOAD load;
    load.table = this;
    const size_t keysBefore = m_keys.size();
    m_keys.reserve(keysBefore + static_cast<size_t>(read) / 4);
    m_texts.reserve(m_texts.size() + static_cast<size_t>(read) / 2);
    locReadStringFile(bytes.get(), read, &locSTRING_LOAD::Sink, &load);
    m_textOffsets.reserve(m_textOffsets.size() + load.lines.size());
    const size_t numbersBefore = m_textOffsets.size();
    load.Apply(*this);
    // A load that added no key leaves the key storage as it was, so that
    // "holds no loaded strings" stays true after a file of duplicates.
    if (m_textOffsets.size() == numbersBefore)
        m_keys.resize(keysBefore);
    ShrinkIfLoose(m_keys);
    ShrinkIfLoose(m_texts);
    ShrinkIfLoose(m_textOffsets);
    ShrinkIfLoose(m_index);
    if (!locGetCurrentStringTable())
        locSetCurrentStringTable(this);
    return locLOAD_OK;
}

locSTRING_TABLE* locGetLocalization() { return gLocalization; }
void locSetLocalization(locSTRING_TABLE* table) { gLocalization = table; }
