/*
 * Packs transitions into small cells, keeps them in n by n tables and answers lookups, with file
 * forms for cells, tables and sets. The cell setters round the time to one of 256 codes and store
 * the target as written; the table then works out the target a query answers, which depends on n
 * and the requested state. So a table that changes its cells must run ResolveTarget or
 * ResolveTargets afterwards. Row and column operations write cells in a fixed order in which later
 * writes overrule earlier ones, and state maps turn group-relative indices into those operations.
 */
#include "engine/anim/anim_transition.h"

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/m3d/m3d_scalar.h"

namespace {

constexpr float kCodeMax = 255.0f;
// The time of the diagonal and last-state defaults.
constexpr float kDefaultTime = 0.18f;
// Bytes of one cell on file.
constexpr int32_t kCellFileBytes = 3;

// Over a cell's range of 0.5, 0.18 s maps to 91.8 and becomes code 91, read back as about 0.178 s.
// The clamp keeps the cast within a byte.
uint8_t TimeCode(float seconds, float range)
{
    // Truncated toward zero after the clamped map; a time that is not a
    // number gives 0.
    const float code = m3dRemapClamped(0.0f, kCodeMax, 0.0f, range, seconds);
    return code >= 0.0f ? uint8_t(code) : uint8_t(0);
}

// The empty cell's time code: 0.18 over the range 0..1 (it reads back as
// about 0.088 s through a cell's 0..0.5 s).
const uint8_t gEmptyTimeCode = TimeCode(kDefaultTime, 1.0f);

}   // namespace

// --- cell --------------------------------------------------------------------------------

namespace {

// The time of each of the 256 codes, as the remap gives it: a query reads
// it from here (the remap's division was most of a query's work).
struct TIME_TABLE {
    TIME_TABLE()
    {
        for (int code = 0; code < 256; ++code)
            seconds[code] = m3dRemapClamped(0.0f, animTRANSITION_MAX_TIME, 0.0f, kCodeMax, float(code));
    }
    float seconds[256];
};

// Made before main: no query runs during static initialisation.
const TIME_TABLE gTimes;

}   // namespace

void animTRANSITION_CELL::SetTimeCode(uint8_t code) { m_time = gTimes.seconds[code]; }

uint8_t animTRANSITION_CELL::GetTimeCode() const
{
    // The code the time maps to, stepped onto the one whose seconds the
    // time is (the map and the table may round apart by one code).
    int32_t code = TimeCode(m_time, animTRANSITION_MAX_TIME);
    // Exact comparison works because m_time is either copied from gTimes or still 0, the seconds
    // of code 0.
    while (code < 255 && gTimes.seconds[code] < m_time)
        ++code;
    while (code > 0 && gTimes.seconds[code] > m_time)
        --code;
    return uint8_t(code);
}

void animTRANSITION_CELL::SetTime(float seconds) { SetTimeCode(TimeCode(seconds, animTRANSITION_MAX_TIME)); }

void animTRANSITION_CELL::SetTarget(int32_t target)
{
    // -1 is stored as 0x7FF and sign-extended again by GetTarget. State 1023, the greatest a table
    // can have, fits as 0x3FF, while 1024 would read back as -1024.
    m_word = uint16_t((m_word & ~kTargetMask) | (uint32_t(target) & kTargetMask));
    // Provisional for a cell in a table: the cell knows neither n nor its requested state, so the
    // table has to resolve it afterwards.
    m_resolved = GetTarget();
}

void animTRANSITION_CELL::SetTran(int32_t tran)
{
    // Keeps the low three bits, so 8 would be stored as 0; target and blend bits stay as they are.
    m_word = uint16_t((m_word & ~(7u << kTranShift)) | (uint32_t(tran & 7) << kTranShift));
}

void animTRANSITION_CELL::SetBlend(int32_t blend)
{
    m_word = uint16_t((m_word & ~(3u << kBlendShift)) | (uint32_t(blend & 3) << kBlendShift));
}

// Takes four fields of t; its start, play and multi-mix fields have no place in a cell and are
// dropped.
void animTRANSITION_CELL::Encode(const animTRANSITION& t)
{
    SetTime(t.time);
    SetTarget(t.target);
    SetTran(t.tran);
    SetBlend(t.blend);
}

void animTRANSITION_CELL::Clear()
{
    SetTimeCode(gEmptyTimeCode);
    m_word = uint16_t(kTargetMask | animTRAN_DEFAULT << kTranShift | animBLEND_NONE << kBlendShift);
    m_resolved = -1;
}

void animTRANSITION_CELL::SetFromFile(uint8_t code, uint16_t word)
{
    SetTimeCode(code);
    m_word = word;
    m_resolved = GetTarget();
}

bool animTRANSITION_CELL::Read(fioFILE& file)
{
    uint8_t code = 0;
    uint16_t word = 0;
    // Both parts go to locals first, so a file that ends early leaves the cell as it was.
    if (file.Read(&code, 1, 1) != 1 || file.Read(&word, 2, 2) != 2)
        return fioFailList(file);
    SetFromFile(code, word);
    return true;
}

void animTRANSITION_CELL::Write(fioFILE& file) const
{
    // The target goes out as written, not as resolved, so a -1 on file is still -1 after a load
    // and save.
    const uint16_t word = GetFileWord();
    const uint8_t code = GetTimeCode();
    file.WriteSwapped(&code, 1, 1);
    file.WriteSwapped(&word, 2, 2);
}

// --- table -------------------------------------------------------------------------------

bool animTRANSITION_TABLE::Create(int32_t n)
{
    // n = 0 is accepted and gives a table without cells. The upper bound also keeps n * n, at most
    // 1048576, well inside an int32_t.
    if (n < 0 || n > animTRANSITION_MAX_STATES)
        return false;
    animTRANSITION_CELL empty;
    empty.Clear();
    m_cells.Destroy();
    m_cells.Resize(n * n, empty);
    m_n = n;
    ResolveTargets();
    return true;
}

void animTRANSITION_TABLE::ResolveTarget(int32_t a, int32_t b)
{
    animTRANSITION_CELL& cell = m_cells[a + b * m_n];
    const int32_t target = cell.GetTarget();
    // With n = 4, cell (1, 2) answers 2 when its written target is -1 or 3, and answers 1 when the
    // written target is 1.
    cell.m_resolved = int16_t(target == -1 || target == m_n - 1 ? b : target);
}

void animTRANSITION_TABLE::ResolveTargets()
{
    for (int32_t b = 0; b < m_n; ++b)
        for (int32_t a = 0; a < m_n; ++a)
            ResolveTarget(a, b);
}

void animTRANSITION_TABLE::Destroy()
{
    m_cells.Destroy();
    m_n = 0;
}

int32_t animTRANSITION_TABLE::Get(int32_t a, int32_t b, animTRANSITION& out) const
{
    if (m_n == 0)
        return -1;
    a = Resolve(a);
    b = Resolve(b);
    const int32_t index = a + b * m_n;
    // A pair outside the states resets all of out, while Decode sets four fields and leaves the
    // rest to the caller. The index is returned either way, so it does not prove that a cell was
    // found.
    if (!Inside(a) || !Inside(b))
        out = animTRANSITION{};
    else
        m_cells[index].Decode(out);
    return index;
}

int32_t animTRANSITION_TABLE::GetResolved(int32_t a, int32_t b, animTRANSITION& out) const
{
    const int32_t index = Get(a, b, out);
    // b is used as passed: for b = -1 the target becomes -1 here, whereas GetInside names the last
    // state by its number.
    if (index != -1 && (out.target == -1 || out.target == m_n - 1))
        out.target = int16_t(b);
    return index;
}

void animTRANSITION_TABLE::Put(int32_t a, int32_t b, float time, int32_t target, int32_t tran, int32_t blend)
{
    animTRANSITION t;
    t.time = time;
    t.target = int16_t(target);
    t.tran = tran;
    t.blend = blend;
    Set(a, b, t);
}

void animTRANSITION_TABLE::Set(int32_t a, int32_t b, const animTRANSITION& t)
{
    // Tested before b, so with both arguments -4 the call ends in SetColumn(-4), which writes
    // nothing.
    if (a == animSTATE_ALL) {
        SetColumn(b, t);
        return;
    }
    if (b == animSTATE_ALL) {
        SetRow(a, t);
        return;
    }
    animTRANSITION cell = t;
    a = Resolve(a);
    if (b == animSTATE_LAST) {
        // Applies when b is passed as -1; a b of n - 1 passed as a number keeps a written target
        // of -1.
        b = m_n - 1;
        if (cell.target == -1)
            cell.target = int16_t(b);
    }
    if (Inside(a) && Inside(b)) {
        m_cells[a + b * m_n].Encode(cell);
        ResolveTarget(a, b);
    }
}

// With n = 4, a = 0 and target 2, cells (0, 1) to (0, 3) take t, (0, 0) waits on itself, and row 2
// is rewritten so that state 2 leads on to whichever state was requested.
void animTRANSITION_TABLE::SetRow(int32_t a, const animTRANSITION& t)
{
    a = Resolve(a);
    if (!Inside(a))
        return;
    for (int32_t i = 0; i < m_n; ++i) {
        Set(a, i, t);
        if (t.target != -1)
            Put(t.target, i, kDefaultTime, i, animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    }
    if (a != m_n - 1)
        Put(a, a, kDefaultTime, a, animTRAN_WAIT, animBLEND_NONE);
    // Matters when the target is a itself: the loop and the diagonal have by then replaced t in
    // cell (a, a), and this puts it back.
    if (t.target != -1)
        Set(a, t.target, t);
}

// Routes every state to b by way of the target. With n = 4, b = 3 and target 2, states 0, 1 and 3
// take t towards 2 in columns 3 and 2, and cell (2, 3) then waits and moves to 3.
void animTRANSITION_TABLE::SetColumn(int32_t b, const animTRANSITION& t)
{
    b = Resolve(b);
    if (!Inside(b))
        return;
    for (int32_t i = 0; i < m_n; ++i)
        Set(i, b, t);
    if (t.target != -1) {
        for (int32_t i = 0; i < m_n; ++i)
            if (i != t.target)
                Set(i, t.target, t);
        // Must follow the first loop, which gave this cell t as well; left so, the target state
        // would lead to itself and not reach b.
        Put(t.target, b, kDefaultTime, b, animTRAN_WAIT, animBLEND_LAST_BEGINNING);
    }
    if (b != m_n - 1)
        Put(b, b, kDefaultTime, b, animTRAN_WAIT, animBLEND_NONE);
}

void animTRANSITION_TABLE::SetAll(const animTRANSITION& t)
{
    // Later states overwrite cells of earlier ones. With a target of -1 the outcome is t
    // everywhere except on the diagonal, which waits for all states but the last.
    for (int32_t i = 0; i < m_n; ++i) {
        SetRow(i, t);
        SetColumn(i, t);
    }
}

void animTRANSITION_TABLE::InitDefaults()
{
    if (m_n == 0)
        return;
    const int32_t last = m_n - 1;
    for (int32_t i = 0; i < last; ++i)
        Put(i, i, kDefaultTime, i, animTRAN_WAIT, animBLEND_NONE);
    if (m_n >= 2)
        for (int32_t i = 0; i < last; ++i) {
            Put(i, last, kDefaultTime, last, animTRAN_WAIT, animBLEND_LAST_BEGINNING);
            Put(last, i, kDefaultTime, i, animTRAN_INTERRUPT, animBLEND_NONE);
        }
    // The last state's own cell interrupts where the other diagonal cells wait; in a table of one
    // state it is the only cell written.
    Put(last, last, kDefaultTime, last, animTRAN_INTERRUPT, animBLEND_LAST_BEGINNING);
}

void animTRANSITION_TABLE::MarkAllNotExist()
{
    for (int32_t i = 0; i < m_n; ++i)
        for (int32_t j = i + 1; j < m_n; ++j) {
            animTRANSITION_CELL& forward = m_cells[i + j * m_n];
            forward.SetTran(animTRAN_NOT_EXIST);
            forward.SetTarget(j);
            animTRANSITION_CELL& back = m_cells[j + i * m_n];
            back.SetTran(animTRAN_NOT_EXIST);
            back.SetTarget(i);
            // Copied as a code, so both directions hold exactly the same seconds. The diagonal is
            // not visited and keeps its modes.
            back.SetTimeCode(forward.GetTimeCode());
            back.SetBlend(forward.GetBlend());
            ResolveTarget(i, j);
            ResolveTarget(j, i);
        }
}

bool animTRANSITION_TABLE::IsComplete() const
{
    for (const animTRANSITION_CELL& c : m_cells)
        if (c.GetTran() == animTRAN_NOT_EXIST)
            return false;
    return true;
}

bool animTRANSITION_TABLE::Read(fioFILE& file)
{
    int32_t n = 0;
    // Checked before Create, so a refused n leaves the present table untouched, and no cells are
    // allocated for a size the file cannot fill.
    if (file.Read(&n, 4, 4) != 4 || n < 0 || n > animTRANSITION_MAX_STATES ||
        int64_t(n) * n * kCellFileBytes > file.GetBytesLeft())
        return fioFailList(file);
    Create(n);
    // The cells in blocks: one read per block, not two per cell.
    constexpr int32_t kBlockCells = 4096;
    uint8_t block[kBlockCells * kCellFileBytes];
    const bool swapped = (file.GetFlags() & fioFLAG_SWAP) != 0;
    for (int32_t first = 0; first < m_cells.Count(); first += kBlockCells) {
        const int32_t cells = m_cells.Count() - first < kBlockCells ? m_cells.Count() - first : kBlockCells;
        if (file.Read(block, cells * kCellFileBytes, 1) != cells * kCellFileBytes) {
            // A read failing midway keeps the new size: cells of earlier blocks are loaded, the
            // rest are empty, and all must still be resolved.
            ResolveTargets();
            return fioFailList(file);
        }
        for (int32_t i = 0; i < cells; ++i) {
            const uint8_t* p = block + i * kCellFileBytes;
            // The word in the file's byte order, as Read would give it.
            const uint16_t word = swapped ? uint16_t(p[2] | (p[1] << 8)) : uint16_t(p[1] | (p[2] << 8));
            m_cells[first + i].SetFromFile(p[0], word);
        }
    }
    ResolveTargets();
    return true;
}

void animTRANSITION_TABLE::Write(fioFILE& file) const
{
    const int32_t n = m_n;
    file.WriteSwapped(&n, 4, 4);
    for (const animTRANSITION_CELL& c : m_cells)
        c.Write(file);
}

// --- set -----------------------------------------------------------------------------------

int32_t animTRANSITION_SET::GetOutside(int32_t a, int32_t b, animTRANSITION& out, int32_t table) const
{
    // A state named by -1 may still be inside.
    if (table >= 0 && table < tables.Count()) {
        // Find refuses negative states, so a pair using -1 for the last state gets its stored cell
        // here.
        const int32_t inside = tables[table].GetInside(a, b, out);
        if (inside != -1)
            return inside;
    }
    int32_t index = -1;
    if (table >= 0 && table < tables.Count())
        index = tables[table].GetResolved(a, b, out);
    // Time and the other fields of out stay the caller's in this case.
    if (index == -1) {
        out.tran = animTRAN_INTERRUPT;
        out.blend = animBLEND_LAST_BEGINNING;
    }
    if (out.target == -1)
        out.target = int16_t(b);
    return index;
}

bool animTRANSITION_SET::Read(fioFILE& file)
{
    int32_t count = 0;
    // Every table takes at least its 4-byte n.
    if (file.Read(&count, 4, 4) != 4 || count < 0 || int64_t(count) * 4 > file.GetBytesLeft())
        return fioFailList(file);
    tables.Destroy();
    tables.Resize(count);
    for (animTRANSITION_TABLE& t : tables)
        if (!t.Read(file))
            return false;
    return true;
}

void animTRANSITION_SET::Write(fioFILE& file) const
{
    const int32_t count = tables.Count();
    file.WriteSwapped(&count, 4, 4);
    for (const animTRANSITION_TABLE& t : tables)
        t.Write(file);
}

// --- state map -----------------------------------------------------------------------------

int32_t animSTATE_MAP::Find(uint8_t group, uint16_t index) const
{
    // The first matching entry wins when a pair is mapped twice.
    for (const animSTATE_MAP_ENTRY& e : entries)
        if (e.group == group && e.index == index)
            return e.state;
    return -1;
}

int32_t animSTATE_MAP::Has(int32_t state) const
{
    for (const animSTATE_MAP_ENTRY& e : entries)
        if (e.state == state)
            return state;
    return -1;
}

namespace {

// One past the greatest index the group maps; 0 for a group with none.
int32_t GroupSize(const animSTATE_MAP& map, uint8_t group)
{
    int32_t size = 0;
    // index is promoted to int before the addition, so 65535 gives 65536 and does not wrap to 0.
    for (const animSTATE_MAP_ENTRY& e : map.entries)
        if (e.group == group && e.index + 1 > size)
            size = e.index + 1;
    return size;
}

}   // namespace

void animSTATE_MAP::SetGroupRows(animTRANSITION_TABLE& table, uint8_t group, const animTRANSITION& t) const
{
    const int32_t size = GroupSize(*this, group);
    for (int32_t i = 0; i < size; ++i)
        table.SetRow(Find(group, uint16_t(i)), t);
}

void animSTATE_MAP::SetGroupColumns(animTRANSITION_TABLE& table, uint8_t group, const animTRANSITION& t) const
{
    const int32_t size = GroupSize(*this, group);
    for (int32_t i = 0; i < size; ++i)
        table.SetColumn(Find(group, uint16_t(i)), t);
}
