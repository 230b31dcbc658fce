// The binary form of animation projects: counts first, then flat arrays,
// every text once in one string block (anm_project.h).
#include <bit>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/anim/anm_containers.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/os/os_heap.h"

namespace {

constexpr uint32_t kHeadWords = 4;
// The most bool words, floats, ids and bytes a record keeps (as the
// record's own reader bounds them).
constexpr uint32_t kMaxBoolWords = (animSEQ_PROPS_MAX_INDEX + 31) / 32;
constexpr uint32_t kMaxList = animSEQ_PROPS_MAX_INDEX;

uintptr_t FileEntryKey(const animPROC_ANIM& entry) { return reinterpret_cast<uintptr_t>(entry.name.GetStr()); }

// Collects the two regions; texts are numbered in the order first met.
class FORM_WRITER {
public:
    explicit FORM_WRITER(uint32_t swap) : m_swap(swap) {}

    void Word(uint32_t value) { m_words.Push(value); }
    void Float(float value) { m_words.Push(std::bit_cast<uint32_t>(value)); }
    void Words(const uint32_t* values, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            m_words.Push(values[i]);
    }
    void Bytes(const void* data, int32_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (int32_t i = 0; i < n; ++i)
            m_bytes.Push(p[i]);
    }
    void Text(const char* text, int32_t length)
    {
        const std::string_view key(text ? text : "", size_t(text ? length : 0));
        auto found = m_index.find(key);
        if (found == m_index.end()) {
            m_texts.emplace_back(key);
            found = m_index.emplace(m_texts.back(), uint32_t(m_texts.size() - 1)).first;
        }
        Word(found->second);
    }
    void Text(const dsSTRING& text) { Text(text.CStr(), text.Length()); }
    void Text(const char* text) { Text(text, text ? int32_t(std::strlen(text)) : 0); }
    // A part written through its own file form, as a run of bytes; its
    // byte count goes to the words.
    template <class WRITE>
    void Blob(WRITE write)
    {
        fioFILE_MEM out;
        out.OpenWrite(0, fioFLAG_WRITE | m_swap);
        write(out);
        m_failed = m_failed || out.HasError();
        Word(uint32_t(out.GetSize()));
        Bytes(out.GetBuffer(), out.GetSize());
    }

    bool Finish(fioFILE& file)
    {
        // The text block leads both regions: its offsets, then its bytes.
        dsVECTOR<uint32_t> head;
        dsVECTOR<uint8_t> chars;
        uint64_t offset = 0;
        head.Push(uint32_t(m_texts.size()));
        head.Push(0);
        for (const std::string& text : m_texts) {
            offset += text.size();
            head.Push(uint32_t(offset));
            chars.InsertRange(chars.Count(), reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
        }
        const uint64_t words = uint64_t(head.Count()) + uint64_t(m_words.Count());
        const uint64_t bytes = uint64_t(chars.Count()) + uint64_t(m_bytes.Count());
        if (m_failed || offset > 0x7fffffffu || (kHeadWords + words) * 4 + bytes > 0x7fffffffu)
            return false;
        const uint32_t top[kHeadWords] = {animPROJECT_FORM_MAGIC, animPROJECT_FORM_VERSION, uint32_t(words),
                                          uint32_t(bytes)};
        file.WriteSwapped(top, int32_t(sizeof top), 4);
        file.WriteSwapped(head.Data(), head.Count() * 4, 4);
        if (!m_words.IsEmpty())
            file.WriteSwapped(m_words.Data(), m_words.Count() * 4, 4);
        if (!chars.IsEmpty())
            file.Write(chars.Data(), chars.Count());
        if (!m_bytes.IsEmpty())
            file.Write(m_bytes.Data(), m_bytes.Count());
        return !file.HasError();
    }

private:
    uint32_t m_swap;
    bool m_failed = false;
    dsVECTOR<uint32_t> m_words;
    dsVECTOR<uint8_t> m_bytes;
    std::deque<std::string> m_texts;   // a deque: the index keeps views of them
    std::unordered_map<std::string_view, uint32_t> m_index;
};

// Takes the two regions front to back; every take is checked against what
// is left, so nothing is read past either region.
class FORM_READER {
public:
    FORM_READER(const uint8_t* words, uint32_t wordCount, const uint8_t* bytes, uint32_t byteCount, uint32_t swap)
        : m_words(words), m_wordCount(wordCount), m_bytes(bytes), m_byteCount(byteCount), m_swap(swap)
    {
    }

    // n words from the word region; null when fewer are left.
    const uint8_t* Words(uint64_t n)
    {
        if (n > m_wordCount - m_wordAt)
            return nullptr;
        const uint8_t* at = m_words + size_t(m_wordAt) * 4;
        m_wordAt += uint32_t(n);
        return at;
    }
    const uint8_t* Bytes(uint64_t n)
    {
        if (n > m_byteCount - m_byteAt)
            return nullptr;
        const uint8_t* at = m_bytes + m_byteAt;
        m_byteAt += uint32_t(n);
        return at;
    }
    bool Word(uint32_t& value)
    {
        const uint8_t* at = Words(1);
        if (at)
            value = At(at, 0);
        return at != nullptr;
    }
    static uint32_t At(const uint8_t* words, uint64_t i)
    {
        uint32_t value;
        std::memcpy(&value, words + i * 4, 4);
        return value;
    }
    uint32_t WordsLeft() const { return m_wordCount - m_wordAt; }
    bool AtEnd() const { return m_wordAt == m_wordCount && m_byteAt == m_byteCount; }

    // The text block: every text made once.
    bool ReadTexts()
    {
        uint32_t count = 0;
        const uint8_t* offsets = nullptr;
        if (!Word(count) || !(offsets = Words(uint64_t(count) + 1)) || At(offsets, 0) != 0)
            return false;
        const uint32_t total = At(offsets, count);
        const uint8_t* chars = Bytes(total);
        if (!chars)
            return false;
        m_texts.Resize(int32_t(count));
        m_ids.Resize(int32_t(count));
        uint32_t from = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t to = At(offsets, i + 1);
            if (to < from || to > total)
                return false;
            m_texts[int32_t(i)] = dsSTRING(reinterpret_cast<const char*>(chars + from), int32_t(to - from));
            from = to;
        }
        return true;
    }
    // Text i; false outside the block.
    bool Text(uint32_t i, dsSTRING& out) const
    {
        if (i >= uint32_t(m_texts.Count()))
            return false;
        out = dsSTRING(m_texts[int32_t(i)]);   // (the copy's count inline)
        return true;
    }
    // Text i; null outside the block.
    const dsSTRING* TextAt(uint32_t i) const { return i < uint32_t(m_texts.Count()) ? &m_texts[int32_t(i)] : nullptr; }
    bool Text(dsSTRING& out)
    {
        uint32_t i = 0;
        return Word(i) && Text(i, out);
    }
    // The id of text i, interned on first use (an empty text, whose id is
    // the null one, is looked at again each time: it costs nothing).
    bool Id(uint32_t i, dsSTRID& out)
    {
        if (i >= uint32_t(m_texts.Count()))
            return false;
        dsSTRID& id = m_ids[int32_t(i)];
        if (!id.IsValid()) [[unlikely]]
            Intern(id, m_texts[int32_t(i)]);
        out = id;
        return true;
    }
    [[gnu::noinline]] static void Intern(dsSTRID& id, const dsSTRING& text) { id = dsSTRID(text); }
    // A part in its own file form: exactly its bytes must read.
    template <class READ>
    bool Blob(READ read)
    {
        uint32_t size = 0;
        const uint8_t* at = nullptr;
        if (!Word(size) || !(at = Bytes(size)))
            return false;
        fioFILE_MEM in;
        in.OpenBuffer(const_cast<uint8_t*>(at), int32_t(size), fioFLAG_READ | m_swap);
        return read(in) && !in.HasError() && in.GetBytesLeft() == 0;
    }

private:
    const uint8_t* m_words;
    uint32_t m_wordCount;
    uint32_t m_wordAt = 0;
    const uint8_t* m_bytes;
    uint32_t m_byteCount;
    uint32_t m_byteAt = 0;
    uint32_t m_swap;
    dsVECTOR<dsSTRING> m_texts;
    dsVECTOR<dsSTRID> m_ids;
};

// Copies the n bytes of a list: lists are a few entries long, where a call
// to the library's copy costs more than the copy.
inline void CopyShort(uint8_t* to, const uint8_t* from, size_t n)
{
    for (; n >= 8; n -= 8, to += 8, from += 8) {
        uint64_t word;
        std::memcpy(&word, from, 8);
        std::memcpy(to, &word, 8);
    }
    if (n >= 4) {
        uint32_t word;
        std::memcpy(&word, from, 4);
        std::memcpy(to, &word, 4);
        n -= 4, to += 4, from += 4;
    }
    for (; n > 0; --n)
        *to++ = *from++;
}

// The lengths of the record's lists as stored: without their trailing
// default entries (bool words and floats all bits 0, bytes 255), which read
// the same when absent; ids keep every entry (one past the end reads as
// entry 0).
animFLAG_LIST_COUNTS StoredCounts(const animTPL_FLAG_VALUES& values)
{
    animFLAG_LIST_COUNTS counts = values.Counts();
    while (counts.boolWords > 0 && values.BoolWords()[counts.boolWords - 1] == 0)
        --counts.boolWords;
    while (counts.floats > 0 && std::bit_cast<uint32_t>(values.Floats()[counts.floats - 1]) == 0)
        --counts.floats;
    while (counts.bytes > 0 && values.Bytes()[counts.bytes - 1] == 255)
        --counts.bytes;
    return counts;
}

// Record r's list counts, from its line of five words {name, counts}.
animFLAG_LIST_COUNTS RecordCounts(const uint8_t* records, uint64_t r)
{
    return {int32_t(FORM_READER::At(records, r * 5 + 1)), int32_t(FORM_READER::At(records, r * 5 + 2)),
            int32_t(FORM_READER::At(records, r * 5 + 3)), int32_t(FORM_READER::At(records, r * 5 + 4))};
}

}   // namespace

// The reader's access to the project's parts.
struct animPROJECT_FORM {
    static bool Read(animPROJECT& project, FORM_READER& in, dsSTRING& parent);
};

bool animPROJECT::Save(fioFILE& file) const
{
    FORM_WRITER out(file.GetFlags() & fioFLAG_SWAP);
    // Holdings: {name, record count, file count}, their files, then their
    // records: {name, list counts}, the lists by kind.
    out.Word(uint32_t(m_holdings.Count()));
    for (const animHOLDING& holding : m_holdings) {
        out.Text(holding.name);
        out.Word(uint32_t(holding.records.Count()));
        out.Word(uint32_t(holding.files.Count()));
    }
    for (const animHOLDING& holding : m_holdings)
        for (const dsSTRING& name : holding.files)
            out.Text(name);
    dsVECTOR<animFLAG_LIST_COUNTS> stored;
    for (const animHOLDING& holding : m_holdings)
        for (const animSEQ_PROPS& record : holding.records) {
            out.Text(record.name);
            const animFLAG_LIST_COUNTS& counts = stored.Emplace(StoredCounts(record.values));
            out.Word(uint32_t(counts.boolWords));
            out.Word(uint32_t(counts.floats));
            out.Word(uint32_t(counts.strIds));
            out.Word(uint32_t(counts.bytes));
            out.Bytes(record.cached, 3);
        }
    // (Each list as long as its stored count.)
    const auto eachRecord = [&](auto write) {
        int32_t r = 0;
        for (const animHOLDING& holding : m_holdings)
            for (const animSEQ_PROPS& record : holding.records)
                write(record.values, stored[r++]);
    };
    eachRecord([&](const animTPL_FLAG_VALUES& values, const animFLAG_LIST_COUNTS& counts) {
        out.Words(values.BoolWords(), counts.boolWords);
    });
    eachRecord([&](const animTPL_FLAG_VALUES& values, const animFLAG_LIST_COUNTS& counts) {
        for (int32_t i = 0; i < counts.floats; ++i)
            out.Float(values.Floats()[i]);
    });
    eachRecord([&](const animTPL_FLAG_VALUES& values, const animFLAG_LIST_COUNTS& counts) {
        for (int32_t i = 0; i < counts.strIds; ++i)
            out.Text(values.StrIds()[i].GetStr());
    });
    eachRecord([&](const animTPL_FLAG_VALUES& values, const animFLAG_LIST_COUNTS& counts) {
        out.Bytes(values.Bytes(), counts.bytes);
    });
    // Procedural entries: {five floats, name, axis-list count}, the lists'
    // pivot counts, the pivots.
    out.Word(uint32_t(m_procAnims.Count()));
    for (const animPROC_ANIM& entry : m_procAnims) {
        for (float value : {entry.panMin, entry.panMax, entry.tiltMin, entry.tiltMax, entry.heightBase})
            out.Float(value);
        out.Text(entry.name.GetStr());
        out.Word(uint32_t(entry.pivots.Count()));
    }
    for (const animPROC_ANIM& entry : m_procAnims)
        for (const dsVECTOR<animPIVOT>& list : entry.pivots)
            out.Word(uint32_t(list.Count()));
    for (const animPROC_ANIM& entry : m_procAnims)
        for (const dsVECTOR<animPIVOT>& list : entry.pivots)
            for (const animPIVOT& pivot : list) {
                out.Text(pivot.bone);
                out.Word(uint32_t(pivot.axis));
                out.Float(pivot.weight);
                out.Float(pivot.angle);
            }
    // Layers and the graph in their own file forms.
    out.Word(uint32_t(m_layers.Count()));
    for (const animNAMED_LAYER_DESC& layer : m_layers) {
        out.Text(layer.name.GetStr());
        out.Blob([&](fioFILE& f) { animWriteLayerDescFile(f, *layer.desc); });
    }
    out.Word(m_graph ? 1 : 0);
    if (m_graph)
        out.Blob([&](fioFILE& f) { m_graph->Write(f); });
    out.Word(m_streamed ? 1 : 0);
    out.Text(m_parent ? m_parent->GetName() : dsSTRING());
    out.Text(m_dictionaryName);
    out.Word(uint32_t(m_graphLists.Count()));
    for (const dsVECTOR<int32_t>& list : m_graphLists)
        out.Word(uint32_t(list.Count()));
    for (const dsVECTOR<int32_t>& list : m_graphLists)
        out.Words(reinterpret_cast<const uint32_t*>(list.Data()), list.Count());
    return out.Finish(file);
}

bool animPROJECT::Load(fioFILE& file, bool loadParent)
{
    ClearContent();
    m_schema = &animTPL_FLAGS::Get();
    uint32_t top[kHeadWords] = {};
    if (file.Read(top, int32_t(sizeof top), 4) != int32_t(sizeof top) || top[0] != animPROJECT_FORM_MAGIC ||
        top[1] != animPROJECT_FORM_VERSION || uint64_t(top[2]) * 4 + top[3] > uint64_t(file.GetBytesLeft()))
        return fioFailList(file);
    const uint32_t swap = file.GetFlags() & fioFLAG_SWAP;
    const int32_t wordBytes = int32_t(top[2] * 4);
    const int32_t byteCount = int32_t(top[3]);
    // A file held in memory is read where it lies; any other is read whole
    // first (its words turned to this machine's order).
    dsVECTOR<uint8_t> copy;
    int32_t left = 0;
    const uint8_t* at = file.GetBytesInMemory(left);
    if (at && (reinterpret_cast<uintptr_t>(at) & 3) == 0) {
        file.AdvanceInMemory(wordBytes + byteCount);
    } else {
        // (dsVECTOR's heap blocks are aligned for any word.)
        copy.Resize(wordBytes + byteCount);
        if (file.Read(copy.Data(), wordBytes, 4) != wordBytes ||
            file.Read(copy.Data() + wordBytes, byteCount) != byteCount)
            return fioFailList(file);
        at = copy.Data();
    }
    FORM_READER in(at, top[2], at + wordBytes, top[3], swap);
    dsSTRING parent;
    if (!animPROJECT_FORM::Read(*this, in, parent)) {
        ClearContent();
        m_schema = &animTPL_FLAGS::Get();
        return fioFailList(file);
    }
    if (animPROJECT_REGISTRY* registry = animGetProjectRegistry(); registry && !parent.IsEmpty()) {
        parent.MakeLower();
        m_parent = registry->GetProject(registry->FindOrLoadProject(parent.CStr(), loadParent));
    }
    return true;
}

bool animPROJECT_FORM::Read(animPROJECT& project, FORM_READER& in, dsSTRING& parent)
{
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    uint32_t holdingCount = 0;
    const uint8_t* heads = nullptr;
    if (!in.ReadTexts() || !in.Word(holdingCount) || !(heads = in.Words(uint64_t(holdingCount) * 3)))
        return false;
    uint64_t recordCount = 0;
    uint64_t fileCount = 0;
    for (uint32_t h = 0; h < holdingCount; ++h) {
        recordCount += FORM_READER::At(heads, h * 3 + 1);
        fileCount += FORM_READER::At(heads, h * 3 + 2);
    }
    // (Each record takes five words: more records than words left cannot be.)
    if (recordCount > in.WordsLeft())
        return false;
    const uint8_t* files = in.Words(fileCount);
    const uint8_t* records = files ? in.Words(recordCount * 5) : nullptr;
    const uint8_t* cached = records ? in.Bytes(recordCount * 3) : nullptr;
    if (!cached)
        return false;
    // The lists' totals, each record's bounded as its own reader bounds it,
    // and the room all records' lists take in one block.
    uint64_t totals[4] = {};
    uint64_t listBytes = 0;
    for (uint64_t r = 0; r < recordCount; ++r) {
        const animFLAG_LIST_COUNTS counts = RecordCounts(records, r);
        if (uint32_t(counts.boolWords) > kMaxBoolWords || uint32_t(counts.floats) > kMaxList ||
            uint32_t(counts.strIds) > kMaxList || uint32_t(counts.bytes) > kMaxList)
            return false;
        totals[0] += uint32_t(counts.boolWords);
        totals[1] += uint32_t(counts.floats);
        totals[2] += uint32_t(counts.strIds);
        totals[3] += uint32_t(counts.bytes);
        listBytes += animFlagListsLayout(counts).size;
    }
    const uint8_t* boolWords = in.Words(totals[0]);
    const uint8_t* floats = boolWords ? in.Words(totals[1]) : nullptr;
    const uint8_t* ids = floats ? in.Words(totals[2]) : nullptr;
    const uint8_t* bytes = ids ? in.Bytes(totals[3]) : nullptr;
    if (!bytes)
        return false;

    // Every record's lists in one block the project keeps (laid out record
    // after record, each as its values read them), lent to the records:
    // nothing of it is cleared first, every byte is written below.
    uint8_t* block = nullptr;
    if (listBytes > 0) {
        block = static_cast<uint8_t*>(dsMalloc(size_t(listBytes), __FILE__, __LINE__));
        project.m_recordLists = block;
    }
    project.m_holdings.Resize(int32_t(holdingCount));
    uint64_t file = 0;
    uint64_t r = 0;
    uint64_t used[4] = {};
    for (uint32_t h = 0; h < holdingCount; ++h) {
        animHOLDING& holding = project.m_holdings[int32_t(h)];
        const uint32_t recordsHere = FORM_READER::At(heads, h * 3 + 1);
        const uint32_t filesHere = FORM_READER::At(heads, h * 3 + 2);
        if (!in.Text(FORM_READER::At(heads, h * 3), holding.name))
            return false;
        holding.files.Resize(int32_t(filesHere));
        for (dsSTRING& name : holding.files)
            if (!in.Text(FORM_READER::At(files, file++), name))
                return false;
        // Each record made and filled at once, while its lines are at hand.
        holding.records.Reserve(int32_t(recordsHere));
        for (uint32_t k = 0; k < recordsHere; ++k) {
            // (Made with its fields, not cleared first and then set.)
            const dsSTRING* name = in.TextAt(FORM_READER::At(records, r * 5));
            if (!name)
                return false;
            animSEQ_PROPS& record = holding.records.Emplace(&schema, *name);
            const animFLAG_LIST_COUNTS counts = RecordCounts(records, r);
            std::memcpy(record.cached, cached + r * 3, 3);
            const animFLAG_LISTS_LAYOUT layout = animFlagListsLayout(counts);
            if (layout.size > 0) {
                for (int32_t i = 0; i < counts.strIds; ++i) {
                    dsSTRID id;
                    if (!in.Id(FORM_READER::At(ids, used[2] + uint64_t(i)), id))
                        return false;
                    std::memcpy(block + size_t(i) * sizeof(dsSTRID), &id, sizeof id);
                }
                CopyShort(block + layout.boolWords, boolWords + used[0] * 4, size_t(counts.boolWords) * 4);
                CopyShort(block + layout.floats, floats + used[1] * 4, size_t(counts.floats) * 4);
                CopyShort(block + layout.bytes, bytes + used[3], size_t(counts.bytes));
                // (The rounding's tail, so that no byte of the block is left unwritten.)
                for (size_t tail = layout.bytes + size_t(counts.bytes); tail < layout.size; ++tail)
                    block[tail] = 0;
                record.values.Lend(block, counts);
                block += layout.size;
            }
            used[0] += uint32_t(counts.boolWords);
            used[1] += uint32_t(counts.floats);
            used[2] += uint32_t(counts.strIds);
            used[3] += uint32_t(counts.bytes);
            ++r;
        }
    }

    uint32_t entryCount = 0;
    const uint8_t* entries = nullptr;
    if (!in.Word(entryCount) || !(entries = in.Words(uint64_t(entryCount) * 7)))
        return false;
    uint64_t listCount = 0;
    for (uint32_t e = 0; e < entryCount; ++e) {
        const uint32_t lists = FORM_READER::At(entries, e * 7 + 6);
        if (lists > uint32_t(animPIVOT_MAX_AXES))
            return false;
        listCount += lists;
    }
    const uint8_t* lists = in.Words(listCount);
    if (!lists)
        return false;
    uint64_t pivotCount = 0;
    for (uint64_t l = 0; l < listCount; ++l)
        pivotCount += FORM_READER::At(lists, l);
    const uint8_t* pivots = in.Words(pivotCount * 4);
    if (!pivots)
        return false;
    uint64_t list = 0;
    uint64_t p = 0;
    for (uint32_t e = 0; e < entryCount; ++e) {
        animPROC_ANIM entry;
        float* fields[5] = {&entry.panMin, &entry.panMax, &entry.tiltMin, &entry.tiltMax, &entry.heightBase};
        for (int k = 0; k < 5; ++k)
            *fields[k] = std::bit_cast<float>(FORM_READER::At(entries, e * 7 + uint32_t(k)));
        if (!in.Id(FORM_READER::At(entries, e * 7 + 5), entry.name))
            return false;
        entry.pivots.Resize(int32_t(FORM_READER::At(entries, e * 7 + 6)));
        for (dsVECTOR<animPIVOT>& axis : entry.pivots) {
            axis.Resize(int32_t(FORM_READER::At(lists, list++)));
            for (animPIVOT& pivot : axis) {
                if (!in.Text(FORM_READER::At(pivots, p * 4), pivot.bone))
                    return false;
                pivot.axis = int32_t(FORM_READER::At(pivots, p * 4 + 1));
                pivot.weight = std::bit_cast<float>(FORM_READER::At(pivots, p * 4 + 2));
                pivot.angle = std::bit_cast<float>(FORM_READER::At(pivots, p * 4 + 3));
                ++p;
            }
        }
        // Kept sorted by name id (ids differ from run to run); a repeated
        // name keeps its first entry.
        animSortedInsertKey(project.m_procAnims, entry, FileEntryKey);
    }

    uint32_t layerCount = 0;
    if (!in.Word(layerCount))
        return false;
    for (uint32_t l = 0; l < layerCount; ++l) {
        dsSTRING name;
        animLAYER_DESC* desc = nullptr;
        if (!in.Text(name) || !in.Blob([&](fioFILE& f) { return (desc = animReadLayerDescFile(f)) != nullptr; })) {
            animNAMED_LAYER_DESC lost;
            lost.desc.Reset(desc);
            return false;
        }
        animNAMED_LAYER_DESC& layer = project.m_layers.PushDefault();
        layer.name = dsSTRID(name);
        layer.desc.Reset(desc);
    }
    uint32_t flag = 0;
    if (!in.Word(flag) || (flag != 0 && !in.Blob([&](fioFILE& f) { return project.MakeGraph().Read(f); })))
        return false;
    if (!in.Word(flag) || !in.Text(parent) || !in.Text(project.m_dictionaryName))
        return false;
    project.m_streamed = flag != 0;
    uint32_t graphListCount = 0;
    const uint8_t* sizes = nullptr;
    if (!in.Word(graphListCount) || !(sizes = in.Words(graphListCount)))
        return false;
    project.m_graphLists.Resize(int32_t(graphListCount));
    for (uint32_t g = 0; g < graphListCount; ++g) {
        const uint32_t n = FORM_READER::At(sizes, g);
        const uint8_t* indices = in.Words(n);
        if (!indices)
            return false;
        project.m_graphLists[int32_t(g)].Resize(int32_t(n));
        if (n > 0)
            std::memcpy(project.m_graphLists[int32_t(g)].Data(), indices, size_t(n) * 4);
    }
    return in.AtEnd();
}
