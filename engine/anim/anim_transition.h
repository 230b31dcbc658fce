// The animation transition table: for every pair (current state, requested
// state) of an animation layer a cell says how long the move takes, which
// state to go to, how the current sequence ends and how the two blend.
//
// A cell holds a time code (0..255 for 0..0.5 s), an 11-bit signed target
// (-1 none), the start mode and the blend. On file a cell is three bytes:
// the time code and a 16-bit word: target bits 0..10, start mode 11..13,
// blend 14..15.
//
// A table of n states keeps the cell (a, b) at a + b * n, a the current and
// b the requested state. State n - 1 is the last state, with rules of its
// own; as an argument -1 names it and -4 every state. On file a table is a
// 32-bit n (0: no table, nothing follows) and its cells in index order; a
// set of tables is a 32-bit count and its tables.
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_key.h"
#include "engine/ds/ds_vector.h"

class fioFILE;

// How a transition starts.
enum animTRAN : int32_t {
    animTRAN_DEFAULT = 0,
    animTRAN_INTERRUPT = 1,
    animTRAN_WAIT = 2,
    animTRAN_STOP = 3,
    animTRAN_PROPORTIONAL = 4,
    animTRAN_INV_PROPORTIONAL = 5,
    animTRAN_NOT_EXIST = 6,
};

// How the two sequences blend.
enum animBLEND : int32_t {
    animBLEND_NONE = 0,
    animBLEND_LAST_BEGINNING = 1,
    animBLEND_DUAL_SYNC = 2,
    animBLEND_DUAL = 3,
};

// State arguments of the table's operations.
inline constexpr int32_t animSTATE_LAST = -1;   // the last state, n - 1
inline constexpr int32_t animSTATE_ALL = -4;    // every state
// The longest transition a cell holds, in seconds.
inline constexpr float animTRANSITION_MAX_TIME = 0.5f;
// The most states a table holds: targets are 11-bit signed.
inline constexpr int32_t animTRANSITION_MAX_STATES = 1024;

// A transition: what a table cell decodes to (time, target state, start
// and blend), followed by what a blend tree needs to carry it out, which is
// also the description a blend node is created from (anm_blend_node.h),
// and the request a layer keeps for its tree (anm_blend_tree.h): the
// multi-mix to play, an auxiliary sequence, the sequences whose play lets
// a waiting request interrupt, and two bytes the request's resolution
// sets. The defaults are the default transition.
struct animTRANSITION {
    float time = 0.18f;    // requested blend time, seconds
    int16_t target = -1;   // the state to go to; -1 none
    int32_t tran = animTRAN_DEFAULT;
    int32_t blend = animBLEND_NONE;
    float startTime = 0.0f;   // negative: none
    int32_t startKind = 0;    // animSTART_...
    float blendTime = 0.0f;   // effective blend time, seconds
    float playRate = 1.0f;
    objBODY_KEY sequence{-1, -1};   // the sequence to play
    int32_t next = -1;
    float minStep = -1.0f;         // smallest fade step; negative: the default
    float duration = 0.0f;         // desired play time of the sequence; 0: its own
    float initialAdvance = 0.0f;   // seconds the new sequence is advanced at once
    int32_t multiMixKey = -1;      // the tree's multi-mix to play; -1 none
    objBODY_KEY auxSequence{-1, -1};
    dsVECTOR<objBODY_KEY> interrupts;
    uint8_t forcedInterrupt = 0;   // the resolution forced an interruption of a wait
    uint8_t listMode = 0;          // non-zero: an interrupt list's pair plays in step
};

// The answer of a transition lookup between two sequences
// (animTREE_OWNER::GetTransition): the decoded cell, the state it chose
// (-1 none) and the word after it (-1).
struct objBODY_TRANSITION {
    animTRANSITION cell;
    int32_t target = -1;
    int32_t next = -1;
};

// Start kinds of a transition (animTRANSITION::startKind): how the sequence
// it starts or changes is set going. Kind 5 acts as animSTART_DEFAULT.
enum : int32_t {
    animSTART_DEFAULT = 0,   // cyclic as the sequence is; a replay-cyclic one at its end restarts
    animSTART_ONCE = 1,      // not cyclic
    animSTART_CYCLIC = 2,
    animSTART_HOLD = 3,    // paused where it is, or at the start time
    animSTART_RESET = 4,   // every flag cleared, from the start time
};

// A cell is kept in 8 bytes as a query hands it out: the seconds of its
// time code, the target a query answers, and the file word (the target as
// written, the two modes). The seconds are always one of the 256 codes'
// own, so the code is found again from them. A table resolves the answered
// target of each of its cells: a written -1 or last state stands for the
// cell's requested state; a cell of no table answers the written target.
class animTRANSITION_CELL {
public:
    // The cell as written (the target as the file has it).
    void Decode(animTRANSITION& out) const
    {
        out.time = m_time;
        out.target = GetTarget();
        out.tran = GetTran();
        out.blend = GetBlend();
    }
    void Encode(const animTRANSITION& t);
    float GetTime() const { return m_time; }
    uint8_t GetTimeCode() const;
    void SetTimeCode(uint8_t code);
    // Clamped to 0..0.5 s, truncated to the code below.
    void SetTime(float seconds);
    // The target as written: 11 bits, signed.
    int16_t GetTarget() const { return int16_t(int32_t(uint32_t(m_word) << 21) >> 21); }
    // The target a query answers (see above).
    int16_t GetResolvedTarget() const { return m_resolved; }
    // Kept to 11 bits, signed; the answered target becomes it.
    void SetTarget(int32_t target);
    int32_t GetTran() const { return (m_word >> kTranShift) & 7; }
    void SetTran(int32_t tran);
    int32_t GetBlend() const { return m_word >> kBlendShift; }
    void SetBlend(int32_t blend);
    // The empty cell: the time code of 0.18 over 0..1 (45), target -1,
    // "DEFAULT", "NONE".
    void Clear();
    // Equal as written.
    bool operator==(const animTRANSITION_CELL& other) const { return m_time == other.m_time && m_word == other.m_word; }

    // The file form: the time code and the 16-bit word (target bits 0..10,
    // start mode 11..13, blend 14..15). Read: false (read error set) when
    // the file ends first.
    uint16_t GetFileWord() const { return m_word; }
    void SetFromFile(uint8_t code, uint16_t word);
    bool Read(fioFILE& file);
    void Write(fioFILE& file) const;

private:
    friend class animTRANSITION_TABLE;

    static constexpr uint16_t kTargetMask = 0x7FF;
    static constexpr int kTranShift = 11;
    static constexpr int kBlendShift = 14;

    float m_time = 0.0f;
    int16_t m_resolved = 0;
    uint16_t m_word = 0;
};

class animTRANSITION_TABLE {
public:
    // n states of empty cells (0..animTRANSITION_MAX_STATES; false and
    // nothing changed for another n).
    bool Create(int32_t n);
    // No cells, no states.
    void Destroy();
    int32_t GetStateCount() const { return m_n; }
    const animTRANSITION_CELL* GetCell(int32_t index) const
    {
        return index >= 0 && index < m_cells.Count() ? &m_cells[index] : nullptr;
    }

    // The cell index a + b * n (a, b = -1: the last state), or -1 with out
    // untouched when the table is empty. With a or b outside the states out
    // is the default transition; otherwise the decoded cell.
    int32_t Get(int32_t a, int32_t b, animTRANSITION& out) const;
    // Get; a found target of -1 or the last state becomes b.
    int32_t GetResolved(int32_t a, int32_t b, animTRANSITION& out) const;
    // Get's answer for two states inside the table (after -1 names the
    // last state) with GetResolved's target; -1, out untouched, for any
    // other pair (Get answers those). The query's quick path.
    int32_t GetInside(int32_t a, int32_t b, animTRANSITION& out) const
    {
        a = Resolve(a);
        b = Resolve(b);
        return Inside(a) && Inside(b) ? DecodeAt(a, b, out) : -1;
    }
    // a = -4: SetColumn (b); b = -4: SetRow (a); otherwise -1 names the
    // last state, and with b = -1 a target of -1 becomes the last state too.
    // Cells outside the table are not written.
    void Set(int32_t a, int32_t b, const animTRANSITION& t);
    void SetRow(int32_t a, const animTRANSITION& t);
    void SetColumn(int32_t b, const animTRANSITION& t);
    // SetRow and SetColumn for every state in turn.
    void SetAll(const animTRANSITION& t);
    // The diagonal waits, moves to and from the last state (other cells
    // stay as they are).
    void InitDefaults();
    // Every pair i < j becomes "NOT_EXIST" both ways, targeting the
    // requested state, (j, i) with the time and blend of (i, j).
    void MarkAllNotExist();
    // False when a cell says "NOT_EXIST".
    bool IsComplete() const;

    // The file form. Read replaces the table; false (read error set) on a
    // negative n, more states than a table holds, or cells beyond the file.
    bool Read(fioFILE& file);
    void Write(fioFILE& file) const;

private:
    friend struct animTRANSITION_SET;

    // GetInside for two states inside the table.
    int32_t DecodeAt(int32_t a, int32_t b, animTRANSITION& out) const
    {
        const int32_t index = a + b * m_n;
        const animTRANSITION_CELL& cell = m_cells[index];
        cell.Decode(out);
        out.target = cell.GetResolvedTarget();
        return index;
    }
    // The answered target of cell (a, b), or of every cell, from the
    // written one.
    void ResolveTarget(int32_t a, int32_t b);
    void ResolveTargets();
    int32_t Resolve(int32_t state) const { return state == animSTATE_LAST ? m_n - 1 : state; }
    bool Inside(int32_t state) const { return state >= 0 && state < m_n; }
    void Put(int32_t a, int32_t b, float time, int32_t target, int32_t tran, int32_t blend);

    dsVECTOR<animTRANSITION_CELL> m_cells;
    int32_t m_n = 0;
};

// An array of tables.
struct animTRANSITION_SET {
    dsVECTOR<animTRANSITION_TABLE> tables;

    // The stored cell of two states 0 .. n - 1 of table `table`, its
    // resolved target the one Get answers; null for any other pair (a
    // table outside the set, -1 or another state outside), which Get
    // answers. Valid until the table changes.
    const animTRANSITION_CELL* Find(int32_t a, int32_t b, int32_t table) const
    {
        // Unsigned compares put negative states and tables out.
        if (uint32_t(table) >= uint32_t(tables.Count()))
            return nullptr;
        const animTRANSITION_TABLE& t = tables[table];
        return uint32_t(a) < uint32_t(t.m_n) && uint32_t(b) < uint32_t(t.m_n) ? &t.m_cells[a + b * t.m_n] : nullptr;
    }

    // GetResolved on table `table`; when the table is outside the set or
    // answers -1, out takes "INTERRUPT" and "LAST_BEGINNING". A target
    // still -1 becomes b. The table's answer (-1 when none).
    int32_t Get(int32_t a, int32_t b, animTRANSITION& out, int32_t table) const
    {
        // The query's quick path, inline: a stored cell.
        if (const animTRANSITION_CELL* cell = Find(a, b, table)) {
            cell->Decode(out);
            out.target = cell->GetResolvedTarget();
            return int32_t(cell - tables[table].m_cells.Data());
        }
        return GetOutside(a, b, out, table);
    }
    bool Read(fioFILE& file);
    void Write(fioFILE& file) const;

private:
    // Get for the pairs the quick path leaves.
    int32_t GetOutside(int32_t a, int32_t b, animTRANSITION& out, int32_t table) const;
};

// Group-relative states to table states.
struct animSTATE_MAP_ENTRY {
    uint8_t group = 0;
    uint16_t index = 0;
    int32_t state = -1;
};

struct animSTATE_MAP {
    dsVECTOR<animSTATE_MAP_ENTRY> entries;

    // The table state of (group, index); -1 when none.
    int32_t Find(uint8_t group, uint16_t index) const;
    // state when an entry maps to it, else -1.
    int32_t Has(int32_t state) const;
    // SetRow (or SetColumn) of the table for the state of every index of
    // the group, 0 up to its greatest mapped index; an index without a
    // state stands for the last state.
    void SetGroupRows(animTRANSITION_TABLE& table, uint8_t group, const animTRANSITION& t) const;
    void SetGroupColumns(animTRANSITION_TABLE& table, uint8_t group, const animTRANSITION& t) const;
};
