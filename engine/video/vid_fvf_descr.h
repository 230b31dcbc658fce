// Vertex formats: which vertex elements a draw reads, how each is stored,
// in which stream it lives, at which offset and with which stride.
//
// A format is a 64-bit format word (the element bits below; every other bit
// stays in the word, takes part in comparisons and goes on to shader
// selection) with three 64-bit stream-assignment masks: elements of the own
// mask live in the stream of their element index, elements of the shared
// mask together in stream 3 (stream 0 when no element has a stream of its
// own), elements of the instance mask in stream 15.
//
// vidFVF_DESCR lays a format out (Build); a device driver derives from it
// to add the device's vertex declaration. vidFVF_TABLE interns formats in a
// fixed table of 256 descriptors, each known by its 16-bit table index
// (render records keep the index); the vertex-buffer manager owns one and
// installs it with vidSetFormatTable.
//
// Two layouts the bits allow have no vertex declaration that fetches them
// (a 3-component 16-bit position, 6 bytes; a 2-component texture set of
// bytes, 2 bytes): the table refuses them (null, logged). Geometry brings
// 16-bit positions as four shorts.
//
// Threads: a table's lookups may run on any thread (one lock per table; a
// lookup of the format found last takes none);
// Build and SetStreamStride on a descriptor of one's own only.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// clang-format off
// Format word bits that change the layout; k is a set number.
inline constexpr uint64_t vidFVF_POSITION      = 1ull << 0;    // element 0
inline constexpr uint64_t vidFVF_POSITION_4    = 1ull << 1;    // 4 components
inline constexpr uint64_t vidFVF_POSITION_2    = 1ull << 2;    // 2 components (before bit 1)
inline constexpr uint64_t vidFVF_POSITION_16   = 1ull << 3;    // 16-bit integers
inline constexpr uint64_t vidFVF_WEIGHTS_1     = 1ull << 5;    // element 1, with bits 6-8 the count
inline constexpr uint64_t vidFVF_WEIGHTS_2     = 1ull << 6;
inline constexpr uint64_t vidFVF_WEIGHTS_3     = 1ull << 7;
inline constexpr uint64_t vidFVF_WEIGHTS_4     = 1ull << 8;
inline constexpr uint64_t vidFVF_WEIGHTS_ANY   = 0xFull << 5;
inline constexpr uint64_t vidFVF_WEIGHTS_BYTE  = 1ull << 9;
inline constexpr uint64_t vidFVF_INDICES       = 1ull << 11;   // element 2
inline constexpr uint64_t vidFVF_NORMAL        = 1ull << 12;   // element 3
inline constexpr uint64_t vidFVF_NORMAL_PACKED = 1ull << 13;
// clang-format on
constexpr uint64_t vidFvfTangent(int k) { return 1ull << (16 + k); }         // elements 4-7
constexpr uint64_t vidFvfTangentPacked(int k) { return 1ull << (21 + k); }   // 4 bytes, else 16
constexpr uint64_t vidFvfColour(int k) { return 1ull << (30 + k); }          // elements 8-10
constexpr uint64_t vidFvfTexture(int k) { return 1ull << (36 + k); }         // elements 11-15
constexpr uint64_t vidFvfTexture16(int k) { return 1ull << (41 + k); }       // 16-bit integers
constexpr uint64_t vidFvfTexture4(int k) { return 1ull << (46 + k); }        // 4 components, else 2
constexpr uint64_t vidFvfTextureByte(int k) { return 1ull << (51 + k); }     // bytes (before 16-bit)

inline constexpr int vidFVF_ELEMENT_COUNT = 16;
inline constexpr int vidFVF_STREAM_COUNT = 16;
// Element indices of the first tangent, colour and texture set.
inline constexpr int vidFVF_FIRST_TANGENT = 4;
inline constexpr int vidFVF_FIRST_COLOUR = 8;
inline constexpr int vidFVF_FIRST_TEXTURE = 11;
// The stream of the shared elements beside own streams, and of instances.
inline constexpr int vidFVF_SHARED_STREAM = 3;
inline constexpr int vidFVF_INSTANCE_STREAM = 15;

// The presence bits of element i (0-15).
uint64_t vidFvfPresenceBits(int element);
// Bit i set when any presence bit of element i is in the word.
uint16_t vidFvfElementMask(uint64_t format);

// One element of a laid-out format.
struct vidFVF_ELEMENT {
    uint8_t components = 0;
    uint8_t size = 0;     // bytes; 0 for an absent element
    uint8_t stream = 0;   // 0-15
    uint8_t offset = 0;   // in its stream
    uint8_t stride = 0;   // of its stream
};

class vidFVF_DESCR_BASE {
public:
    virtual ~vidFVF_DESCR_BASE() = default;
};

class vidFVF_DESCR : public vidFVF_DESCR_BASE {
public:
    // The device's declaration of the layout: none in the base.
    virtual bool CreateDeclaration() { return false; }
    virtual void ReleaseDeclaration() {}
    // Lays the format out with its own, shared and instance masks: counts,
    // normalised masks, element sizes and streams from the union of the
    // masks, then offsets in element order and the streams' strides.
    virtual void Build(uint64_t format, uint64_t own, uint64_t shared, uint64_t instance);
    // Sets the stride of a stream (0-15) and of every element living in it;
    // other streams keep theirs. A stream out of range changes nothing.
    virtual void SetStreamStride(uint32_t stream, uint8_t stride);

    // A descriptor whose vertex size is 0 is free.
    bool IsFree() const { return vertexSize == 0; }
    // Some element lives in the instance stream.
    bool IsInstanced() const { return instanceCount != 0; }
    bool HasElement(int element) const { return (elementMask >> element) & 1u; }
    // Null when the device can fetch the layout; else why not (no element
    // with a size, a 16-bit position of 3 components, a 2-component
    // texture set of bytes).
    const char* Refusal() const;

    uint16_t ownCount = 0;
    uint16_t sharedCount = 0;
    uint16_t instanceCount = 0;
    uint64_t ownMask = 0;
    uint64_t sharedMask = 0;
    uint64_t instanceMask = 0;
    uint64_t format = 0;
    uint16_t elementMask = 0;
    vidFVF_ELEMENT elements[vidFVF_ELEMENT_COUNT];
    // Bit s: some element lives in stream s.
    uint16_t streamMask = 0;
    // Bytes from one vertex to the next, per stream.
    uint8_t streamStride[vidFVF_STREAM_COUNT] = {};
    // The place in the owning table.
    uint16_t tableIndex = 0;
    // Sum of all element sizes over all streams.
    uint8_t vertexSize = 0;
};

// The interning table of 256 descriptors with its front list of the 5 last
// found. Descriptors are made once by the factory (a device driver's kind;
// plain vidFVF_DESCR without one), stamped with their index, all free; one
// becomes used when first built and stays used; its declaration goes with
// ReleaseDeclarations and comes back on demand.
class vidFVF_TABLE {
public:
    static constexpr int SIZE = 256;
    static constexpr int FRONT = 5;
    using FACTORY = vidFVF_DESCR* (*)();

    explicit vidFVF_TABLE(FACTORY make = nullptr);
    ~vidFVF_TABLE();
    vidFVF_TABLE(const vidFVF_TABLE&) = delete;
    vidFVF_TABLE& operator=(const vidFVF_TABLE&) = delete;

    // A format whose every element lives in one stream (built with shared =
    // format). Null when the table is full or the layout is refused.
    vidFVF_DESCR* GetFormat(uint64_t format);
    // The general form: matched on the normalised word and all three masks.
    vidFVF_DESCR* GetFormat(uint64_t format, uint64_t own, uint64_t shared, uint64_t instance);
    // The used descriptor of a table index handed out by GetFormat; null
    // for a free one or an index out of range.
    vidFVF_DESCR* Get(uint32_t index) const;
    // Releases every descriptor's declaration (the device's resources go).
    void ReleaseDeclarations();
    int32_t UsedCount() const;

private:
    struct KEY {
        uint64_t format, own, shared, instance;
    };
    static bool Matches(const vidFVF_DESCR& descr, const KEY& key);
    vidFVF_DESCR* Find(const KEY& key, uint64_t own, uint64_t shared, uint64_t instance);
    // Find past the front place 0: the rest of the front list, then the
    // table, then a new descriptor, under the lock.
    vidFVF_DESCR* FindLocked(const KEY& key, uint64_t own, uint64_t shared, uint64_t instance);

    mutable std::mutex m_lock;
    vidFVF_DESCR* m_descrs[SIZE] = {};
    // Changed under the lock only; place 0 is also read without it (a
    // match there reorders nothing, and a descriptor's key never changes
    // once built).
    std::atomic<vidFVF_DESCR*> m_front[FRONT] = {};
};

// The table of the running vertex-buffer manager (null: none); the object
// library's draw items find declarations by index through it. Setting one
// starts a new record generation (vid_draw_data.h): render entries hold
// indices of the table they were built with.
void vidSetFormatTable(vidFVF_TABLE* table);
vidFVF_TABLE* vidGetFormatTable();
