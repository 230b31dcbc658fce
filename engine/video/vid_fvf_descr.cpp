/*
 * Turns a 64-bit format word and three masks (own, shared, instance) into a vertex layout, and
 * keeps one descriptor for each distinct combination. GetFormat normalises the masks into a key,
 * tries the descriptor found last without locking, then searches the table under its mutex and,
 * failing that, builds the layout in a free slot. Build derives sizes, streams, offsets and
 * strides, and Refusal rejects layouts that cannot be used. Device declarations are created and
 * released outside the mutex, because they take the video lock. The current table is published
 * through one atomic pointer, which a dying table clears if it is still the one published.
 */
#include "engine/video/vid_fvf_descr.h"

#include <atomic>
#include <bit>

#include "engine/os/os_log_output.h"
#include "engine/video/vid_draw_data.h"

namespace {

// clang-format off
const uint64_t kPresence[vidFVF_ELEMENT_COUNT] = {
    vidFVF_POSITION, vidFVF_WEIGHTS_ANY, vidFVF_INDICES, vidFVF_NORMAL,
    vidFvfTangent(0), vidFvfTangent(1), vidFvfTangent(2), vidFvfTangent(3),
    vidFvfColour(0), vidFvfColour(1), vidFvfColour(2),
    vidFvfTexture(0), vidFvfTexture(1), vidFvfTexture(2), vidFvfTexture(3), vidFvfTexture(4),
};
// clang-format on

constexpr uint64_t AllPresenceBits()
{
    // Has to cover the same bits as kPresence. A presence bit left out here would be taken for a
    // modifier by NormalMasks, and a word holding only that bit would count as naming no element.
    uint64_t all = vidFVF_POSITION | vidFVF_WEIGHTS_ANY | vidFVF_INDICES | vidFVF_NORMAL;
    for (int k = 0; k < 4; ++k)
        all |= vidFvfTangent(k);
    for (int k = 0; k < 3; ++k)
        all |= vidFvfColour(k);
    for (int k = 0; k < 5; ++k)
        all |= vidFvfTexture(k);
    return all;
}
constexpr uint64_t kAllPresence = AllPresenceBits();

// Counts elements, not bits: an element with several presence bits set still counts once.
int CountElements(uint64_t bits) { return std::popcount(vidFvfElementMask(bits)); }

// The normalised masks of a format: a mask naming no element of the word
// is 0; the own mask keeps the word's elements it names and its modifier
// bits.
void NormalMasks(uint64_t formatWord, uint64_t own, uint64_t shared, uint64_t instance, uint64_t& ownMask,
                 uint64_t& sharedMask, uint64_t& instanceMask)
{
    // A word names an element exactly when it holds one of its presence bits.
    ownMask = (formatWord & own & kAllPresence) ? (formatWord & own) | (own & ~kAllPresence) : 0;
    // Unlike the own mask, the shared and instance masks are kept whole or dropped whole,
    // including any bits the format word lacks.
    sharedMask = (formatWord & shared & kAllPresence) ? shared : 0;
    instanceMask = (formatWord & instance & kAllPresence) ? instance : 0;
}

// Component count and byte size of element i as the bits of f say.
void SizeElement(int i, uint64_t f, vidFVF_ELEMENT& e)
{
    // Cleared first, so an element whose presence bits are missing ends with size 0 and takes no
    // room in its stream.
    e.components = 0;
    e.size = 0;
    if (!(f & kPresence[i]))
        return;
    if (i == 0) {
        // With no size modifier a position is 3 floats, 12 bytes; 4 components at 16 bits give 8.
        // If both component bits are set, 2 wins over 4.
        e.components = (f & vidFVF_POSITION_2) ? 2 : (f & vidFVF_POSITION_4) ? 4 : 3;
        e.size = uint8_t(e.components * ((f & vidFVF_POSITION_16) ? 2 : 4));
    } else if (i == 1) {
        // The largest count named wins. Three weights take 12 bytes as floats and 3 as bytes.
        e.components = (f & vidFVF_WEIGHTS_4) ? 4 : (f & vidFVF_WEIGHTS_3) ? 3 : (f & vidFVF_WEIGHTS_2) ? 2 : 1;
        e.size = uint8_t((f & vidFVF_WEIGHTS_BYTE) ? e.components : e.components * 4);
    } else if (i == 2) {
        e.components = 4;
        e.size = 4;
    } else if (i == 3) {
        e.components = 3;
        e.size = (f & vidFVF_NORMAL_PACKED) ? 4 : 12;
    } else if (i < vidFVF_FIRST_COLOUR) {
        e.components = 4;
        e.size = (f & vidFvfTangentPacked(i - vidFVF_FIRST_TANGENT)) ? 4 : 16;
    } else if (i < vidFVF_FIRST_TEXTURE) {
        e.components = 4;
        e.size = 4;
    } else {
        const int k = i - vidFVF_FIRST_TEXTURE;
        e.components = (f & vidFvfTexture4(k)) ? 4 : 2;
        // The byte modifier wins over the 16-bit one. Two components take 8 bytes as floats and 4
        // at 16 bits; four components as bytes also take 4.
        const int unit = (f & vidFvfTextureByte(k)) ? 1 : (f & vidFvfTexture16(k)) ? 2 : 4;
        e.size = uint8_t(e.components * unit);
    }
}

std::atomic<vidFVF_TABLE*> gFormatTable{nullptr};

}   // namespace

uint64_t vidFvfPresenceBits(int element)
{
    // An index outside the table gives 0, the same as no bits at all.
    return element >= 0 && element < vidFVF_ELEMENT_COUNT ? kPresence[element] : 0;
}

uint16_t vidFvfElementMask(uint64_t format)
{
    uint16_t mask = 0;
    for (int i = 0; i < vidFVF_ELEMENT_COUNT; ++i)
        if (format & kPresence[i])
            mask = uint16_t(mask | (1u << i));
    return mask;
}

// Lays out the descriptor from scratch: normalise the masks, size each element and choose its
// stream, then add up offsets and strides. The order matters, as offsets need the sizes and
// streams of the elements before them. The masks come in raw and are normalised here again, so the
// stored ones can be compared with a lookup key.
void vidFVF_DESCR::Build(uint64_t formatWord, uint64_t own, uint64_t shared, uint64_t instance)
{
    elementMask = vidFvfElementMask(formatWord);
    ownCount = uint16_t(CountElements(formatWord & own));
    sharedCount = uint16_t(CountElements(formatWord & shared));
    instanceCount = uint16_t(CountElements(formatWord & instance));
    format = formatWord;

    // Modifier bits named in the own mask stay with it.
    NormalMasks(formatWord, own, shared, instance, ownMask, sharedMask, instanceMask);

    // Sizes follow the modifiers in the masks, not those in the format word: a modifier that no
    // mask carries has no effect on the layout.
    const uint64_t f = ownMask | sharedMask | instanceMask;
    // Shared elements move to their separate stream only when some element has a stream of its
    // own; otherwise they start at stream 0.
    const uint8_t sharedStream = ownCount ? vidFVF_SHARED_STREAM : 0;
    streamMask = 0;
    for (int i = 0; i < vidFVF_ELEMENT_COUNT; ++i) {
        vidFVF_ELEMENT& e = elements[i];
        SizeElement(i, f, e);
        e.stream = 0;
        if (!HasElement(i))
            continue;
        // The first mask that names the element decides: own before shared before instance. An own
        // element uses its index as its stream, so an own normal (element 3) is read from stream
        // 3.
        if (ownMask & kPresence[i])
            e.stream = uint8_t(i);
        else if (sharedMask & kPresence[i])
            e.stream = sharedStream;
        else if (instanceMask & kPresence[i])
            e.stream = vidFVF_INSTANCE_STREAM;
        streamMask = uint16_t(streamMask | (1u << e.stream));
    }

    // The strides serve as running totals below, so they must start at zero.
    for (uint8_t& stride : streamStride)
        stride = 0;
    vertexSize = 0;
    // Each element starts where its stream's total stands. With a 12-byte position, a packed
    // normal and a 2-float texture set all in stream 0, the offsets are 0, 12 and 16, and the
    // stride and vertex size are 24.
    for (vidFVF_ELEMENT& e : elements) {
        e.offset = streamStride[e.stream];
        streamStride[e.stream] = uint8_t(streamStride[e.stream] + e.size);
        vertexSize = uint8_t(vertexSize + e.size);
    }
    // A second pass, because a stream's stride is known only once its last element has been added.
    for (vidFVF_ELEMENT& e : elements)
        e.stride = streamStride[e.stream];
}

// Overrides the stride of one stream, for example 32 where the elements add up to 24. Offsets and
// vertexSize stay as built; the copies in the elements must change together with streamStride. An
// out-of-range stream is ignored.
void vidFVF_DESCR::SetStreamStride(uint32_t stream, uint8_t stride)
{
    if (stream >= uint32_t(vidFVF_STREAM_COUNT))
        return;
    streamStride[stream] = stride;
    for (int i = 0; i < vidFVF_ELEMENT_COUNT; ++i)
        if (HasElement(i) && elements[i].stream == stream)
            elements[i].stride = stride;
}

// Reads what Build left behind, so call it afterwards. Null means the layout is accepted;
// otherwise the text is the reason for the log.
const char* vidFVF_DESCR::Refusal() const
{
    if (vertexSize == 0)
        return "no element with a size";
    const uint64_t f = ownMask | sharedMask | instanceMask;
    // Three 16-bit components would make an element of 6 bytes; 2 or 4 components are let through.
    if (HasElement(0) && (f & vidFVF_POSITION) && (f & vidFVF_POSITION_16) &&
        !(f & (vidFVF_POSITION_2 | vidFVF_POSITION_4)))
        return "16-bit position of 3 components";
    // Such a set would be only 2 bytes long; four byte components pass.
    for (int k = 0; k < 5; ++k)
        if (HasElement(vidFVF_FIRST_TEXTURE + k) && (f & vidFvfTexture(k)) && (f & vidFvfTextureByte(k)) &&
            !(f & vidFvfTexture4(k)))
            return "2-component texture set of bytes";
    return nullptr;
}

vidFVF_TABLE::vidFVF_TABLE(FACTORY make)
{
    // All descriptors are allocated up front and live as long as the table, so a pointer from
    // GetFormat holds until the table is destroyed. A null factory gives plain descriptors.
    // tableIndex is the number Get accepts.
    for (int i = 0; i < SIZE; ++i) {
        m_descrs[i] = make ? make() : new vidFVF_DESCR();
        m_descrs[i]->tableIndex = uint16_t(i);
    }
}

vidFVF_TABLE::~vidFVF_TABLE()
{
    vidFVF_TABLE* self = this;
    // Withdraws the published pointer only if it still names this table; one installed in the
    // meantime stays. This comes before the deletes, so that a later vidGetFormatTable does not
    // return a table whose descriptors are gone.
    gFormatTable.compare_exchange_strong(self, nullptr);
    for (vidFVF_DESCR* descr : m_descrs)
        delete descr;
}

bool vidFVF_TABLE::Matches(const vidFVF_DESCR& descr, const KEY& key)
{
    // Compares against normalised masks, so a key made from raw masks could miss a descriptor that
    // is already there.
    return descr.format == key.format && descr.ownMask == key.own && descr.sharedMask == key.shared &&
           descr.instanceMask == key.instance;
}

// The lookup of the format found last, inlined into both GetFormat forms;
// the rest stays out of line so that this path saves no registers.
inline vidFVF_DESCR* vidFVF_TABLE::Find(const KEY& key, uint64_t own, uint64_t shared, uint64_t instance)
{
    // The acquire pairs with the release that listed the descriptor after
    // its Build (under the lock).
    if (vidFVF_DESCR* first = m_front[0].load(std::memory_order_acquire); first && Matches(*first, key))
        return first;
    return FindLocked(key, own, shared, instance);
}

// The whole word is shared. For a word naming at least one element, NormalMasks would give this
// same key, so the call is spared; a word naming none ends with vertex size 0 and is refused.
vidFVF_DESCR* vidFVF_TABLE::GetFormat(uint64_t format) { return Find({format, 0, format, 0}, 0, format, 0); }

vidFVF_DESCR* vidFVF_TABLE::GetFormat(uint64_t format, uint64_t own, uint64_t shared, uint64_t instance)
{
    // Only the key: a lookup that finds its descriptor lays nothing out.
    KEY key{format, 0, 0, 0};
    // Masks that differ only in elements the format lacks can meet here: an own mask naming
    // position and normal gives the same key as position alone when the word has no normal.
    NormalMasks(format, own, shared, instance, key.own, key.shared, key.instance);
    return Find(key, own, shared, instance);
}

// Searches the front entries, then the whole table, and builds only when both miss. Searching
// again under the lock keeps two threads that missed together from building the same format twice.
// Returns null when the table is full or the layout is refused; both are logged.
[[gnu::noinline]] vidFVF_DESCR* vidFVF_TABLE::FindLocked(const KEY& key, uint64_t own, uint64_t shared,
                                                         uint64_t instance)
{
    vidFVF_DESCR* made = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        vidFVF_DESCR* const first = m_front[0].load(std::memory_order_relaxed);
        for (int i = 0; i < FRONT; ++i) {
            vidFVF_DESCR* descr = m_front[i].load(std::memory_order_relaxed);
            if (descr && Matches(*descr, key)) {
                // Swaps the match with the first entry, where the next unlocked lookup will see
                // it.
                m_front[i].store(first, std::memory_order_relaxed);
                m_front[0].store(descr, std::memory_order_release);
                return descr;
            }
        }
        vidFVF_DESCR* firstFree = nullptr;
        for (vidFVF_DESCR* descr : m_descrs) {
            // A free slot does not end the search, since the wanted format may sit behind it.
            if (descr->IsFree()) {
                if (!firstFree)
                    firstFree = descr;
                continue;
            }
            if (Matches(*descr, key)) {
                for (int i = 1; i < FRONT; ++i)
                    m_front[i].store(first, std::memory_order_relaxed);
                m_front[0].store(descr, std::memory_order_release);
                return descr;
            }
        }
        if (!firstFree) {
            osLogOutput("Vertex formats: table of %d full, format 0x%llx refused\n", SIZE,
                        (unsigned long long)key.format);
            return nullptr;
        }
        // Built on the side first: a refused layout leaves the slot free.
        vidFVF_DESCR trial;
        trial.Build(key.format, own, shared, instance);
        if (const char* why = trial.Refusal()) {
            osLogOutput("Vertex formats: format 0x%llx refused: %s\n", (unsigned long long)key.format, why);
            return nullptr;
        }
        // The raw masks are passed, as for the trial, so both builds give the same layout. The new
        // descriptor is not put in front yet; the next lookup finds it in the table and moves it
        // there.
        firstFree->Build(key.format, own, shared, instance);
        made = firstFree;
    }
    // Outside the table's lock: the declaration takes the video lock, which
    // a caller of GetFormat may already hold.
    made->CreateDeclaration();
    return made;
}

vidFVF_DESCR* vidFVF_TABLE::Get(uint32_t index) const
{
    if (index >= uint32_t(SIZE))
        return nullptr;
    // The lock keeps this from looking at a slot while FindLocked is building in it.
    std::lock_guard<std::mutex> hold(m_lock);
    vidFVF_DESCR* descr = m_descrs[index];
    return descr->IsFree() ? nullptr : descr;
}

void vidFVF_TABLE::ReleaseDeclarations()
{
    // Used descriptors stay used: the ones seen under the lock are released
    // outside it, so that the table's lock never waits for the video lock.
    vidFVF_DESCR* used[SIZE];
    int count = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (vidFVF_DESCR* descr : m_descrs)
            if (!descr->IsFree())
                used[count++] = descr;
    }
    for (int i = 0; i < count; ++i)
        used[i]->ReleaseDeclaration();
}

int32_t vidFVF_TABLE::UsedCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    int32_t used = 0;
    for (const vidFVF_DESCR* descr : m_descrs)
        used += descr->IsFree() ? 0 : 1;
    return used;
}

// Replaces the published table without deleting the former one, which remains its owner's to
// destroy. The new table is stored before the record generation changes.
void vidSetFormatTable(vidFVF_TABLE* table)
{
    gFormatTable.store(table);
    vidNewRecordGeneration();
}

vidFVF_TABLE* vidGetFormatTable() { return gFormatTable.load(); }
