// The sequence play cursor: which sequence a layer or blend node plays,
// where in it (time and frame), how fast, and what the last update did.
//
// Each update the owner advances the cursor (animSeqCursorAdvance), lets it
// wrap or clamp (animSeqCursorSettle) and has it deliver its events to the
// node run time (animSeqCursorEvents): the indices of the marks crossed,
// then animSEQ_EVENT_BEGIN, _ADVANCED, _END_REACHED and _LOOPED. The
// sequence is the bank's m3dANIM_RANGE (its time and frame mapping, marks
// and flag word); the cursor never owns it.
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_key.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"

class fioFILE;
struct m3dANIM_RANGE;

// A sequence of a bank: {index, 16-bit bank}; index -1 is none.
using animHANDLE = objBODY_KEY;

// The sequences of an animation bank, as the cursor asks for them.
class animBANK {
public:
    virtual ~animBANK() = default;
    // The sequence of the handle; null when the bank has none.
    virtual m3dANIM_RANGE* GetSequence(const animHANDLE& handle) const = 0;
    // The sequence's own play rate.
    virtual float GetPlayRateBase(const animHANDLE& handle) const = 0;
    // The number of sequences: indices 0 .. count - 1 address them.
    virtual int32_t GetSequenceCount() const = 0;
};

// Event numbers besides the marks' own indices 0 .. n - 1.
inline constexpr int32_t animSEQ_EVENT_BEGIN = 27;    // the first frame was passed
inline constexpr int32_t animSEQ_EVENT_LOOPED = 29;   // looped or crossed the end
inline constexpr int32_t animSEQ_EVENT_END = 30;      // the end was reached
inline constexpr int32_t animSEQ_EVENT_ADVANCED = 31;

// What receives a cursor's events: the node that plays the sequence.
class animNODE_RUNTIME {
public:
    virtual ~animNODE_RUNTIME() = default;
    virtual void OnSequenceEvent(int32_t event) = 0;
};

// State flags of a cursor. The cursor's own operations never change
// PAUSED, FINISHING and CYCLIC: its owner sets them.
inline constexpr uint16_t animCURSOR_STOPPED = 0x1;
inline constexpr uint16_t animCURSOR_LIMIT = 0x2;
inline constexpr uint16_t animCURSOR_ADVANCED = 0x4;
inline constexpr uint16_t animCURSOR_PAUSED = 0x8;
inline constexpr uint16_t animCURSOR_FINISHING = 0x10;   // a cyclic cursor clamps
inline constexpr uint16_t animCURSOR_STARTED = 0x20;
inline constexpr uint16_t animCURSOR_CYCLIC = 0x40;
inline constexpr uint16_t animCURSOR_LOOPED = 0x80;
inline constexpr uint16_t animCURSOR_END_CROSSED = 0x100;

// Bytes of a cursor's file form.
inline constexpr int32_t animSEQ_CURSOR_FILE_BYTES = 24;

struct animSEQ_CURSOR {
    animHANDLE handle{-1, -1};
    m3dANIM_RANGE* sequence = nullptr;   // the bank's; not owned
    float prevFrame = 0.0f;
    float frame = 0.0f;
    float time = 0.0f;
    float playRate = 0.0f;
    float playRateBase = 0.0f;
    uint16_t flags = 0;

    // Plays: a sequence and its data, and not without a sequence (-1).
    bool IsBound() const { return handle.index != -1 && sequence != nullptr; }
    bool IsDone() const { return IsBound() && (flags & 0x109) != 0; }
    bool IsStopped() const { return IsBound() && (flags & animCURSOR_STOPPED) != 0; }
    bool IsTerminal() const;
    bool IsTerminalOrSelfDestroying() const;
    // Whether mark 0..25 (the sequence's mark of that index) or 27 (the
    // first frame) was passed: the mark's frame above 1e-6 and the
    // cursor's frame above it less 1e-6. Any other number is never passed.
    bool MarkPassed(int32_t mark) const;
    // The sequence's play time at the current rates; 0.01 s without timing,
    // infinite at a zero rate.
    float Duration() const;
    // time = the sequence's time of the frame.
    void SetTimeFromFrame(float frameValue);
};

// Starts the cursor on the bank's sequence at startTime, clamped into the
// sequence's length; frame and previous frame that time's frame; sets
// STARTED. The play rate keeps its value.
void animSeqCursorStart(animSEQ_CURSOR& cursor, const animBANK& bank, const animHANDLE& handle, float startTime);
// Moves the time by base x rate x dt, unless paused, stopped or unbound;
// END_CROSSED when the time passes the length. Clears LIMIT, ADVANCED,
// LOOPED and END_CROSSED first.
void animSeqCursorAdvance(animSEQ_CURSOR& cursor, float dt);
// Wraps the time of a cyclic cursor into the length (LOOPED when the frame
// moved back past the start).
void animSeqCursorWrap(animSEQ_CURSOR& cursor);
// Clamps the time into the length; outside it STOPPED and LIMIT.
void animSeqCursorClamp(animSEQ_CURSOR& cursor);
// Wrap when cyclic and not finishing, else clamp; nothing when unbound.
void animSeqCursorSettle(animSEQ_CURSOR& cursor);
// Hands the update's events to the node, in order: marks crossed, BEGIN,
// ADVANCED, END and LOOPED (end crossed), or END alone (limit), LOOPED
// (wrapped).
void animSeqCursorEvents(const animSEQ_CURSOR& cursor, animNODE_RUNTIME& node);

// The change of the root between the previous frame and the frame: the
// transform that takes the root's previous placement (its position and
// rotation tracks sampled at the previous frame; a missing track is the
// rest value) to the current one, as a matrix or as a position and a
// normalised rotation. False (outputs untouched) when the frames are less
// than 0.005 apart, the cursor has no sequence or its sequence no timing,
// no root motion or no root position or rotation track.
bool animSeqCursorRootDelta(const animSEQ_CURSOR& cursor, m3dMATR& out);
bool animSeqCursorRootDelta(const animSEQ_CURSOR& cursor, m3dV& position, m3dQUAT& rotation);

// The 24-byte file form: bank (16 bits), index, previous frame, frame,
// time, play rate, flags (16 bits).
void animSeqCursorWrite(const animSEQ_CURSOR& cursor, fioFILE& file);
// Reads the file form (false, read error set, when the file ends first)
// and binds the sequence through the bank: an index at or past the bank's
// count, or below -1, becomes -1.
bool animSeqCursorRead(animSEQ_CURSOR& cursor, fioFILE& file, const animBANK* bank);

// Watches a blend towards one target sequence: the blend is finished once
// its weight passes 0.999999; the target is reached once it is reported;
// the watch dies when another sequence's weight exceeds 1 - threshold.
struct animSEQ_WATCH {
    const animBANK* bank = nullptr;
    animHANDLE target{-1, -1};
    float threshold = 0.0f;
    bool alive = true;
    bool reached = false;
    bool finished = false;

    void OnProgress(float weight);
    void OnSequence(const animHANDLE& handle, float weight);
};
