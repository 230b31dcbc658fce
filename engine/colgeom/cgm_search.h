// Geometry search index: sorts the records of a caller's array through an
// index array, without moving them, and answers range look-ups by
// bisection. The vertex de-duplication of the geometry passes rests on it.
//
// cgmSEARCH is the base: any record size, a key at a fixed offset in each
// record, the order given by the subclass's Compare. cgmSEARCH_VLIST is the
// search for keys that are short vectors of floats: records are ordered by
// the projection of their key onto one direction (the normalised extent of
// the whole set), two keys compare equal when their projections lie within
// a tolerance, and Weld groups the records lying within the tolerance of a
// seed into numbered clusters.
//
// The caller's records must stay in place and unchanged from Build until
// Clear; the search never copies or owns them. One search belongs to one
// thread at a time; searches on different threads share nothing (the sort
// carries its search along, no process-wide state). Each thread keeps the
// working arrays of its last large vector sort (12 bytes a record, up to
// 2,097,152 records) for its next Build.
#pragma once

#include <cstdint>
#include <memory>

class cgmSEARCH {
public:
    // Count 0, no index, stride 0, no data; the key offset never changes.
    explicit cgmSEARCH(int32_t keyOffset);
    virtual ~cgmSEARCH();
    cgmSEARCH(const cgmSEARCH&) = delete;
    cgmSEARCH& operator=(const cgmSEARCH&) = delete;

    // Sorts count records of stride bytes from data. The index goes into
    // indexBuffer (count entries, the caller's) or, when null, into an
    // array the search owns. 1 on success; 0, nothing indexed, for a
    // negative count, or records (count > 0) without data, with a stride
    // below 1 or a key offset outside the stride.
    virtual int32_t Build(int32_t count, int32_t stride, const void* data, int32_t* indexBuffer);
    // Releases an owned index; count 0, stride -1, no index and no data.
    // Answers 0.
    virtual int32_t Clear();
    // Bisection over the sorted index: mode -1 the lower end of the band of
    // positions whose records compare equal to key, mode +1 its upper end,
    // mode 0 one position that compares equal, else -1. The band's ends are
    // not compared during the bisection, so [Find(-1), Find(+1)] may hold
    // one record on each side that does not compare equal: callers test
    // each record of the band. -1 for an empty index or another mode.
    virtual int32_t Find(const void* key, int32_t mode) const;
    // -1, 0 or +1: how key a sorts against key b.
    virtual int32_t Compare(const void* a, const void* b, float tolerance) const = 0;

    // The record that sorts at position (0 .. count - 1), a record's key,
    // the key at a position.
    int32_t RecordAt(int32_t position) const { return m_index[position]; }
    const void* KeyOf(int32_t record) const
    {
        return static_cast<const uint8_t*>(m_data) + int64_t(record) * m_stride + m_keyOffset;
    }
    const void* KeyAt(int32_t position) const { return KeyOf(RecordAt(position)); }

    int32_t GetCount() const { return m_count; }
    int32_t GetStride() const { return m_stride; }
    int32_t GetKeyOffset() const { return m_keyOffset; }
    const int32_t* GetIndex() const { return m_index; }
    // Bit 0: the index array belongs to the search.
    uint32_t GetFlags() const { return m_flags; }

    static constexpr uint32_t OWNS_INDEX = 0x1;

protected:
    // Stores the records and fills the index with 0 .. count - 1 (the
    // checks of Build; with fillIndex false the index is left for the caller
    // to write in full); false when refused.
    bool Prepare(int32_t count, int32_t stride, const void* data, int32_t* indexBuffer, int32_t keyBytes,
                 bool fillIndex = true);

    int32_t m_count = 0;
    int32_t* m_index = nullptr;
    int32_t m_stride = 0;
    int32_t m_keyOffset = 0;
    const void* m_data = nullptr;
    uint32_t m_flags = 0;

private:
    std::unique_ptr<int32_t[]> m_ownedIndex;
};

class cgmSEARCH_VLIST : public cgmSEARCH {
public:
    static constexpr int32_t MAX_DIMENSION = 8;

    // dimension -1: the stride divided by 4, resolved at Build. Weights
    // and tolerance 0.
    cgmSEARCH_VLIST(int32_t keyOffset, int32_t dimension);

    // Resolves the dimension, sets the weights to the normalised extent of
    // the keys ((1, 0, ...) for one record; the raw extents when they are
    // all but zero; non-finite components are left out of the extent) and
    // sorts by exact projection. 0, nothing indexed, as the base refuses,
    // for a dimension outside 1 .. 8 or a key that does not fit in the
    // stride.
    int32_t Build(int32_t count, int32_t stride, const void* data, int32_t* indexBuffer) override;
    // The base's Clear; tolerance and weights 0, the dimension kept.
    int32_t Clear() override;
    // By the projections of a and b: -1 when b's lies more than the
    // tolerance above a's, +1 when a's lies more than it above b's, else 0.
    // A tolerance below 1e-6 in magnitude stands for the search's own.
    // Final: Build and Weld rely on this order.
    int32_t Compare(const void* a, const void* b, float tolerance) const final;

    void SetTolerance(float tolerance) { m_tolerance = tolerance; }
    float GetTolerance() const { return m_tolerance; }
    int32_t GetDimension() const { return m_dimension; }
    const float* GetWeights() const { return m_weights; }

    // Writes a cluster number for every record into out (one int32 per
    // record, in record order) and answers the number of clusters. Seeds
    // are taken in record order among the records without a cluster; each
    // takes the records within the tolerance of it (Euclidean), also ones
    // an earlier seed took. Clusters are numbered by their seed, 0, 1, ...;
    // with tolerance 0 only identical keys share one. A key with a
    // component that is not finite joins nothing.
    int32_t Weld(int32_t* out);
    // For each of the first count records (at most the record count), the
    // indexed record nearest to it (largest component difference; ties:
    // the first in sorted order) when that lies within the tolerance, else
    // -1; answers how many found one.
    int32_t MatchEach(int32_t count, int32_t* out) const;
    // Squared and plain Euclidean distance of two keys.
    float DistanceSq(const void* a, const void* b) const;
    float Distance(const void* a, const void* b) const;

private:
    float Project(const void* key) const;
    bool KeyFinite(const void* key) const;
    // first[r] = the least record whose key equals r's (r itself when none
    // or not finite).
    void WeldIdentical(int32_t* first) const;

    int32_t m_dimension;
    float m_weights[MAX_DIMENSION] = {};
    float m_tolerance = 0.0f;
};

// A search over keys that are signed integers of 1, 2 or 4 bytes; their
// order is that of the values, the tolerance is not used.
class cgmSEARCH_INT : public cgmSEARCH {
public:
    // width: 1, 2 or 4 (another width compares every key equal).
    cgmSEARCH_INT(int32_t keyOffset, int32_t width) : cgmSEARCH(keyOffset), m_width(width) {}
    int32_t Build(int32_t count, int32_t stride, const void* data, int32_t* indexBuffer) override;
    int32_t Compare(const void* a, const void* b, float tolerance) const override;

private:
    int32_t m_width;
};

// Record comparators for sorts of records by their second 32-bit word, as
// an unsigned or a signed value: -1, 0 or +1.
int32_t cgmCompareSecondWordUnsigned(const void* a, const void* b);
int32_t cgmCompareSecondWordSigned(const void* a, const void* b);
