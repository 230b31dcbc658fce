// The gravity-link weapon's program-wide objects, which the gravity
// manager's start-up builds (wpnGravlinkInitGlobals) before the game
// starts; each lives until the program exits:
// - the class mask of "gravlink" (the weapon's registration fills it);
// - the weapon's sync interface "wpnGRAVLINK" with its two messages,
//   "MP_START_MANIPULATOR" (a gvlMANIP_START_DATA) and
//   "MP_STOP_MANIPULATOR" (a gvlPUSH_INFO), each in two variants: the
//   owner's network entity id (0) or its owner reference (1);
// - the value types ("__MP_DATA_WRAPPER__", text "undef") of the two
//   records, each with a type index of its own;
// - the filter of the weapon's shot rays (query flags 0, every group but
//   0x2000, collision type 32), which also refuses one extra instance (the
//   shooter's shield).
//
// The weapon reaches its messages through wpnGRAVLINK_SYNC, its second
// base: a received message names the weapon's owner, whose first gravlink
// takes it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/col/cdt_filter.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/os/ds_class_mask.h"

inline constexpr const char* wpnGRAVLINK_INTERFACE_NAME = "wpnGRAVLINK";
// The groups the weapon's shot rays leave out.
inline constexpr uint32_t wpnGRAVLINK_SKIPPED_GROUP = 0x2000;
inline constexpr uint64_t wpnGRAVLINK_TARGET_TYPE = 32;

// The release record: what a push aims along and at, and its velocity. A
// zero direction makes every receiver drop instead of push. On the wire:
// direction, target (each three raw 32-bit floats), the two flags (one bit
// each), velocity.
struct gvlPUSH_INFO {
    m3dV direction{0.0f, 0.0f, 0.0f};
    m3dV target{0.0f, 0.0f, 0.0f};
    // The aim assistance supplied the target.
    bool aimAssisted = false;
    // A push towards a point beyond the held object or along the aim.
    bool alongAim = false;
    m3dV velocity{0.0f, 0.0f, 0.0f};

    // The direction's squared length is below 1e-12.
    bool IsDrop() const;
    void Write(ds::BIT_STREAM& stream) const;
    // False when the stream ends early.
    bool Read(ds::BIT_STREAM& stream);
};

// The start of a hold: the target (prepared for sending; the hit record's
// own wire form) and the aim point (three raw 32-bit floats).
struct gvlMANIP_START_DATA {
    entHIT_INFO target;
    m3dV aimPoint{0.0f, 0.0f, 0.0f};

    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// A vector as three raw 32-bit floats; a byte-swapping reader swaps each.
void wpnGravlinkWriteVector(ds::BIT_STREAM& stream, const m3dV& v);
bool wpnGravlinkReadVector(ds::BIT_STREAM& stream, m3dV& v);

// The weapon's side of its messages.
class wpnGRAVLINK_SYNC {
public:
    virtual ~wpnGRAVLINK_SYNC() = default;
    // "MP_START_MANIPULATOR": the hold starts on this machine.
    virtual void OnStartMessage(const gvlMANIP_START_DATA& start) = 0;
    // "MP_STOP_MANIPULATOR": a drop (zero direction) or a push.
    virtual void OnStopMessage(const gvlPUSH_INFO& record) = 0;
};

// The message indices.
enum : int32_t { wpnGRAVLINK_MSG_START = 0, wpnGRAVLINK_MSG_STOP = 1 };

// The class mask of "gravlink" (all zero until the class is registered).
dsCLASS_MASK& wpnGravlinkClassMask();

// The sync interface "wpnGRAVLINK". Its target (PreparePayload's object) is
// the weapon as a property (propBASE).
mpSYNC_INTERFACE& wpnGravlinkInterface();

// The two record kinds and their value types.
enum class wpnGRAVLINK_RECORD_KIND : uint8_t { START, STOP };
const dsDATA_TYPE& wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND kind);

// The filter of the weapon's shot rays.
class wpnGRAVLINK_FILTER final : public cdtFILTER {
public:
    wpnGRAVLINK_FILTER();

    // Refuses the extra instance, else the base test.
    bool AcceptInstance(objINSTANCE* instance) override;

    // The instance refused besides the ignored one (null: none); each shot
    // sets it before it uses the filter.
    objINSTANCE* extraIgnored = nullptr;
};
wpnGRAVLINK_FILTER& wpnGravlinkFilter();

// Builds the objects above in their order (the interface, the two value
// types, the filter); later calls find them built.
void wpnGravlinkInitGlobals();
