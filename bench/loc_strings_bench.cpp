// The string table: loading a generated string file of 20,000 lines and
// looking texts up by key in mixed letter case, beside a
// std::unordered_map of the same case-folded keys (built from the same
// lines, found through a folded copy of the asked key).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/level/loc_localization.h"

namespace {

// A line takes at most 80 UTF-16 units, or 160 bytes, so 20,000 lines stay under 3.2 MB and the
// casts of the file's size to int32_t hold. A much larger count would need those casts looked at
// again.
constexpr int kLines = 20000;
constexpr int kQueries = 4096;

struct LINE {
    std::string key;
    std::u16string text;
};

// Built on the first call and then shared, so the file, the queries and the map all come from the
// same keys. Callers fetch it before their timed loop, which keeps the generation out of the
// measurement.
const std::vector<LINE>& Lines()
{
    static const std::vector<LINE> lines = [] {
        std::vector<LINE> out;
        char key[64];
        char text[96];
        for (int i = 0; i < kLines; ++i) {
            // 7919 shares no factor with 20,000, so the last number differs for every i and no key
            // repeats, even after folding. For i = 3 it is 23757 % 20000, giving
            // Menu_Section03_ItemLabel_03757.
            snprintf(key, sizeof key, "Menu_Section%02d_ItemLabel_%05d", i % 37, (i * 7919) % kLines);
            snprintf(text, sizeof text, "The text of entry %d, as the menu shows it", i);
            out.push_back({key, std::u16string(text, text + std::char_traits<char>::length(text))});
        }
        return out;
    }();
    return lines;
}

// The string file of the lines: byte-order mark, then UTF-16LE lines of a
// key and a quoted text.
const std::vector<uint8_t>& FileBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out = {0xFF, 0xFE};
        // Low byte first, to match the FF FE mark: 'M' goes out as 4D 00.
        const auto put = [&out](char16_t c) {
            out.push_back(static_cast<uint8_t>(c & 0xFF));
            out.push_back(static_cast<uint8_t>(c >> 8));
        };
        for (const LINE& line : Lines()) {
            for (char c : line.key)
                put(static_cast<char16_t>(c));
            put(u' ');
            put(u'"');
            for (char16_t c : line.text)
                put(c);
            put(u'"');
            put(u'\r');
            put(u'\n');
        }
        return out;
    }();
    return bytes;
}

// The keys asked, in letter cases other than the file's.
const std::vector<std::string>& Queries()
{
    static const std::vector<std::string> queries = [] {
        std::vector<std::string> out;
        uint32_t state = 12345;
        for (int i = 0; i < kQueries; ++i) {
            // Unsigned arithmetic wraps modulo 2^32, and the fixed start value gives the same
            // queries on every run. Each query is drawn from the lines, so a lookup in the map
            // finds its key.
            state = state * 1664525u + 1013904223u;
            std::string key = Lines()[state % kLines].key;
            // The state does not change inside this loop, so bit 7 picks one case for the whole
            // key: all upper or all lower.
            for (char& c : key)
                c = static_cast<char>((state >> 7) & 1 ? toupper(c) : tolower(c));
            out.push_back(key);
        }
        return out;
    }();
    return queries;
}

// The is_transparent member, together with std::equal_to<>, lets find take a string_view without
// building a std::string. This works because the standard gives a string and a view of the same
// characters equal hashes.
struct SV_HASH {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using MAP = std::unordered_map<std::string, std::u16string, SV_HASH, std::equal_to<>>;

// The key folded to lower case into `buffer` (at most 255 characters).
std::string_view Fold(const std::string& key, char (&buffer)[256])
{
    // Longer keys are cut, so two that differ only after 255 characters would fold alike; the
    // generated ones have 30. The result points into the caller's buffer, has no terminator and is
    // overwritten by the next call with that buffer.
    const size_t n = key.size() < 255 ? key.size() : 255;
    for (size_t i = 0; i < n; ++i) {
        const char c = key[i];
        buffer[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    return std::string_view(buffer, n);
}

void BM_locLoadStringFile(benchmark::State& state)
{
    std::vector<uint8_t> bytes = FileBytes();
    for (auto _ : state) {
        // Table and file are made anew in each pass, so their construction and destruction are
        // timed along with the load.
        locSTRING_TABLE table;
        fioFILE_MEM file;
        file.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ);
        benchmark::DoNotOptimize(table.LoadFromStream(file));
        benchmark::DoNotOptimize(table.GetTextCount());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_locLoadStringFile);

void BM_UnorderedMapBuild(benchmark::State& state)
{
    const std::vector<LINE>& lines = Lines();
    char buffer[256];
    for (auto _ : state) {
        MAP map;
        for (const LINE& line : lines)
            map.emplace(std::string(Fold(line.key, buffer)), line.text);
        benchmark::DoNotOptimize(map.size());
    }
    // The map never reads the file; its size is used here so that the byte rate compares directly
    // with the loading benchmark's.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(FileBytes().size()));
}
BENCHMARK(BM_UnorderedMapBuild);

void BM_locGetText(benchmark::State& state)
{
    std::vector<uint8_t> bytes = FileBytes();
    locSTRING_TABLE table;
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ);
    table.LoadFromStream(file);
    const std::vector<std::string>& queries = Queries();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.GetText(queries[i].c_str()));
        i = (i + 1) % queries.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_locGetText);

void BM_UnorderedMapFind(benchmark::State& state)
{
    MAP map;
    char buffer[256];
    for (const LINE& line : Lines())
        map.emplace(std::string(Fold(line.key, buffer)), line.text);
    const std::vector<std::string>& queries = Queries();
    size_t i = 0;
    for (auto _ : state) {
        // Folding the asked key is part of the timed work, as the map itself compares exact
        // characters.
        const auto it = map.find(Fold(queries[i], buffer));
        benchmark::DoNotOptimize(it == map.end() ? u"" : it->second.c_str());
        i = (i + 1) % queries.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapFind);

}   // namespace
