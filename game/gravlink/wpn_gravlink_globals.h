// The gravity-link weapon's program-wide objects, which the gravity
// manager's start-up builds (wpnGravlinkInitGlobals) before the game
// starts; each lives until the program exits:
// - the weapon's sync interface "wpnGRAVLINK" (one target per machine);
// - the value types ("__MP_DATA_WRAPPER__") of the weapon's two network
//   records, each with a type index of its own;
// - the filter of the weapon's target queries (query flags 0, every group
//   but 0x2000, collision type 32).
// What the weapon sends, its records' fields and its own instance test
// come with the weapon: until then the interface registers no message, a
// record carries its bytes as they are, and the filter keeps the base
// instance test (stand-ins, docs/stand-ins.md).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_dispatcher.h"

inline constexpr const char* wpnGRAVLINK_INTERFACE_NAME = "wpnGRAVLINK";
// The groups the weapon's target queries leave out.
inline constexpr uint32_t wpnGRAVLINK_SKIPPED_GROUP = 0x2000;
inline constexpr uint64_t wpnGRAVLINK_TARGET_TYPE = 32;
// Longest record the weapon's value types read.
inline constexpr uint32_t wpnGRAVLINK_MAX_RECORD = 256;

// A network record of the weapon: a byte count (16 bits), then the bytes.
struct wpnGRAVLINK_RECORD {
    dsVECTOR<uint8_t> bytes;

    // False, writing nothing, for more than wpnGRAVLINK_MAX_RECORD bytes.
    bool Write(ds::BIT_STREAM& stream) const;
    // False when the stream ends early or the count is above
    // wpnGRAVLINK_MAX_RECORD; the record is then empty.
    bool Read(ds::BIT_STREAM& stream);
};

// The weapon's two record kinds.
enum class wpnGRAVLINK_RECORD_KIND : uint8_t { FIRST, SECOND };

// The sync interface "wpnGRAVLINK".
mpSYNC_INTERFACE& wpnGravlinkInterface();
// The value type of a record kind.
const dsDATA_TYPE& wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND kind);

// The filter of the weapon's target queries.
class wpnGRAVLINK_FILTER final : public cdtFILTER {
public:
    wpnGRAVLINK_FILTER();

    bool AcceptInstance(objINSTANCE* instance) override;
};
wpnGRAVLINK_FILTER& wpnGravlinkFilter();

// Builds the objects above in their order (the interface, the two value
// types, the filter); later calls find them built.
void wpnGravlinkInitGlobals();
