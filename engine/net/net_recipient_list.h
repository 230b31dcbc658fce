// Recipient lists: sets of client indexes 0-63, as values and as a script
// type.
//
// net::RECIPIENT_LIST is a 64-bit mask (low word: clients 0-31, high word:
// 32-63); the default is empty. Index i addresses bit (i & 0xFF) of the
// mask, so an index whose low byte is 64-255 (64, -1) addresses no client:
// setting or clearing it changes nothing and asking for it answers false.
//
// The value type "RECIPIENT_LIST" holds a list in the value word, copied by
// value; it has no conversion, compare or file form, its bit-stream form
// moves nothing (packers carry lists, engine/mp) and its text is "undef".
//
// Scripts hold lists through the shared-handle type "refRecipientList"
// (ds/ds_handle.h) with the methods "Clear", "SetIdx", "ResetIdx",
// "SetList", "ResetList", "Is", "IsEmpty" and "GetVal" (the low word), and
// "ref_New" (a new, empty list). A read-only handle refuses every method
// but "Is" and "IsEmpty". A method called with too few arguments changes
// nothing; "SetList" and "ResetList" take another "refRecipientList" and
// ignore any other value.
//
// Both types take the next free type index on first use, from any thread.
#pragma once

#include <cstdint>

#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_word_type.h"

namespace net {

class RECIPIENT_LIST {
public:
    using REF = ds_data::REF_TYPE<RECIPIENT_LIST>;

    uint32_t low = 0;    // clients 0-31
    uint32_t high = 0;   // clients 32-63

    constexpr RECIPIENT_LIST() noexcept = default;
    constexpr explicit RECIPIENT_LIST(uint64_t mask) noexcept : low(uint32_t(mask)), high(uint32_t(mask >> 32)) {}

    uint64_t GetMask() const noexcept { return uint64_t(high) << 32 | low; }
    void SetMask(uint64_t mask) noexcept
    {
        low = uint32_t(mask);
        high = uint32_t(mask >> 32);
    }
    // The bit of a client index; 0 for an index that names no client.
    static uint64_t Bit(int index) noexcept
    {
        const uint32_t shift = uint32_t(index) & 0xFF;
        return shift < 64 ? uint64_t(1) << shift : 0;
    }

    void Clear() noexcept { SetMask(0); }
    void SetIdx(int index) noexcept { SetMask(GetMask() | Bit(index)); }
    void ResetIdx(int index) noexcept { SetMask(GetMask() & ~Bit(index)); }
    bool Is(int index) const noexcept { return (GetMask() & Bit(index)) != 0; }
    bool IsEmpty() const noexcept { return low == 0 && high == 0; }
    // The script methods that take another list as a value: a value that
    // holds no "refRecipientList" changes nothing.
    void SetList(const dsDATA& other);
    void ResetList(const dsDATA& other);
    // The low word (clients 0-31). Not const for scripts: a read-only
    // handle refuses it, as it refuses every method but "Is" and "IsEmpty".
    int GetVal() noexcept { return int(low); }

    friend constexpr bool operator==(const RECIPIENT_LIST& a, const RECIPIENT_LIST& b) noexcept
    {
        return a.low == b.low && a.high == b.high;
    }
};

static_assert(sizeof(RECIPIENT_LIST) == 8, "a recipient list is 64 bits");

// The "RECIPIENT_LIST" value type.
const dsDATA_TYPE& GetRecipientListType();
// The "refRecipientList" handle type, with its method table filled.
const dsDATA_TYPE& GetRefRecipientListType();

}   // namespace net

namespace ds_data {

template <>
class dsDATA_TYPE_IMPL<net::RECIPIENT_LIST> final : public dsOPAQUE_WORD_TYPE<net::RECIPIENT_LIST> {
public:
    // The singleton, put in the type table by the first call.
    static const dsDATA_TYPE_IMPL& Instance();

    const char* GetTypeName() const override { return "RECIPIENT_LIST"; }
};

template <>
struct REF_TRAITS<net::RECIPIENT_LIST> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refRecipientList";
};

extern template class dsDATA_TYPE_IMPL<REF_TYPE<net::RECIPIENT_LIST>>;

}   // namespace ds_data
