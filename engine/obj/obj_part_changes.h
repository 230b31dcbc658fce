// The change record of an instance's collision parts: the changes gathered
// before they are applied.
//
// Per part a 32-bit mask says which change kinds (0..31) the part received;
// a short list of at most 31 entries names the changes of the listed kinds
// in the order met; a value list holds the values that the changes of the
// valued kinds carry, one per change.
#pragma once

#include <cstdint>
#include <vector>

// Kinds 0-25, 27 and 30 are listed as entries.
inline constexpr uint32_t objPART_CHANGE_LISTED = 0x4BFFFFFFu;
// Kinds 0-25 also add a value.
inline constexpr uint32_t objPART_CHANGE_VALUED = 0x03FFFFFFu;

// What a changed part gives for a change of a valued kind.
class objPART_CHANGE_SOURCE {
public:
    virtual ~objPART_CHANGE_SOURCE() = default;
    virtual uint32_t GetChangeValue(int kind) const = 0;
};

// A changed part: its number (-1 and -2 name no part), a sub-number (-1
// for the part itself) and the part object (may be null: values are then 0).
struct objPART_REF {
    int32_t part = -1;
    int16_t sub = -1;
    const objPART_CHANGE_SOURCE* object = nullptr;
};

class objPART_CHANGES {
public:
    static constexpr int kMaxEntries = 31;
    static constexpr uint8_t kDirty = 0x1;

    struct ENTRY {
        int32_t part = -1;
        int16_t sub = -1;
        uint8_t kind = 0;
    };

    objPART_CHANGES();

    // When dirty: zero every mask, clear the flag and the entries. The value
    // list is always emptied.
    void Reset();
    // Reset, then one mask per part (new masks 0).
    void ResetFor(int partCount);
    // False for part -1 or -2 and for a part or kind out of range.
    bool HasChange(int part, int kind) const;
    // Records a change of the given kind (0..31; others are ignored). The
    // part's mask bit is set only for the part itself (sub-number -1) and a
    // part within the masks.
    void Record(const objPART_REF& ref, int kind);

    bool IsDirty() const { return (m_flags & kDirty) != 0; }
    int GetPartCount() const { return static_cast<int>(m_masks.size()); }
    uint32_t GetMask(int part) const;
    int GetEntryCount() const { return m_entryCount; }
    const ENTRY& GetEntry(int i) const { return m_entries[i]; }
    int GetValueCount() const { return static_cast<int>(m_values.size()); }
    const uint32_t* GetValues() const { return m_values.data(); }

private:
    uint8_t m_flags = 0;
    std::vector<uint32_t> m_masks;
    int32_t m_entryCount = 0;
    ENTRY m_entries[kMaxEntries];
    std::vector<uint32_t> m_values;
};
