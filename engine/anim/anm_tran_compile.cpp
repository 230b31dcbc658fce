#include "engine/anim/anm_tran_compile.h"

#include <cstdio>
#include <cstring>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_tran_desc.h"
#include "engine/ds/ds_vector.h"

namespace {

constexpr float kCoef = 0.18f;
// The time of the hop from an intermediate to the target: rules written
// into the layer table, and the flattened group levels.
constexpr float kRuleHop = 0.18f;
constexpr float kFlattenHop = 0.3f;
constexpr int32_t kNone = -1;
constexpr int32_t kAny = -4;
// A sequence's group is a byte; 255 is none, so 255 groups at most.
constexpr uint8_t kNoGroup = 255;
constexpr int32_t kMaxGroups = 255;

animTRANSITION Cell(float time, int32_t next, int32_t tran, int32_t blend)
{
    animTRANSITION t;
    t.time = time;
    t.target = int16_t(next);
    t.tran = tran;
    t.blend = blend;
    return t;
}

struct ENTRY {
    uint8_t group = kNoGroup;
    int32_t slot = 0;   // the layer slot; the undefined sequence has the last one
};

struct GROUP {
    dsSTRING name;
    dsVECTOR<int32_t> members;   // layer slots, in order of joining
    animTRANSITION_TABLE matrix;
};

class BUILDER {
public:
    BUILDER(animTRANSITION_TABLE& table, const animSEQ_TABLE* sequences, int32_t sequenceLayer)
        : m_table(table), m_sequences(sequences), m_layer(sequenceLayer), m_n(table.GetStateCount()),
          m_undef(table.GetStateCount() - 1)
    {
    }

    bool Compile(const animTRAN_DESC& desc, dsSTRING* error);

private:
    animTRANSITION Read(int32_t a, int32_t b) const
    {
        animTRANSITION t;
        m_table.GetCell(a + b * m_n)->Decode(t);
        return t;
    }
    void Write(int32_t a, int32_t b, const animTRANSITION& t)
    {
        m_table.Set(a, b, t);
        // The row's direct transitions may have changed.
        if (a >= 0 && a < m_directKnown.Count())
            m_directKnown[a] = 0;
    }
    // The cell's next, or b itself when it names none or the undefined slot.
    int32_t EffectiveNext(int32_t a, int32_t b) const
    {
        const int32_t next = Read(a, b).target;
        return next == kNone || next == m_undef || next < 0 || next >= m_n ? b : next;
    }
    int32_t Real(int32_t slot) const { return slot == kNone ? m_undef : slot; }

    bool Listed(int32_t slot) const;
    void Register(int32_t slot);
    int32_t FindGroup(const char* name) const;
    int32_t SequenceSlot(const char* name) const;
    bool Resolve(const dsSTRING& name, animTRAN_NAME& out) const;
    void Pair(int32_t a, int32_t b, animTRANSITION cell, int32_t next, float hop);
    void Apply(int32_t tg, int32_t sg, int32_t ts, int32_t ss, const dsSTRING& intermediate, animTRANSITION cell);
    void Flatten(const animTRANSITION_TABLE& matrix, int32_t i, int32_t j, int32_t a, int32_t b);
    bool FindPath(int32_t a, int32_t b);
    const dsVECTOR<int32_t>& DirectFrom(int32_t node);
    dsSTRING SlotName(int32_t slot) const;

    animTRANSITION_TABLE& m_table;
    const animSEQ_TABLE* m_sequences;
    int32_t m_layer;
    int32_t m_n;
    int32_t m_undef;
    dsVECTOR<ENTRY> m_entries;
    dsVECTOR<GROUP> m_groups;
    animTRANSITION_TABLE m_groupLevel;
    bool m_usesUndef = false;
    // The path search's and the collapse's scratch.
    struct STEP {
        int32_t node;
        int32_t from;   // the queue index it was reached from; -1 for the start
    };
    dsVECTOR<STEP> m_queue;
    // A node is visited by the current search when it holds the search's
    // stamp, so that a search starts without clearing the list.
    dsVECTOR<uint32_t> m_visited;
    uint32_t m_stamp = 0;
    dsVECTOR<int32_t> m_path;
    // Per slot, the listed slots it has a direct transition to (entry
    // order), kept between searches; a write to the slot's row drops it.
    // The searches run after the rules, the group levels and the table-wide
    // writes, which go round Write.
    dsVECTOR<dsVECTOR<int32_t>> m_direct;
    dsVECTOR<uint8_t> m_directKnown;
};

bool BUILDER::Listed(int32_t slot) const
{
    for (const ENTRY& e : m_entries)
        if (e.slot == slot)
            return true;
    return false;
}

void BUILDER::Register(int32_t slot)
{
    if (slot >= 0 && !Listed(slot))
        m_entries.PushDefault().slot = slot;
}

int32_t BUILDER::FindGroup(const char* name) const
{
    for (int32_t i = 0; i < m_groups.Count(); ++i)
        if (std::strcmp(m_groups[i].name.CStr(), name) == 0)
            return i;
    return -1;
}

int32_t BUILDER::SequenceSlot(const char* name) const
{
    const int32_t e = m_sequences ? m_sequences->Find(name) : -1;
    if (e < 0)
        return -1;
    const animSEQ_TABLE_ENTRY& entry = m_sequences->entries[e];
    if ((m_layer != -1 && entry.layer != m_layer) || entry.slot < 0 || entry.slot >= m_undef)
        return -1;
    return entry.slot;
}

bool BUILDER::Resolve(const dsSTRING& name, animTRAN_NAME& out) const
{
    out = animTRAN_NAME{};
    const int split = name.FindSubstring("::");
    const dsSTRING groupText = split < 0 ? dsSTRING() : name.Substr(0, split);
    const dsSTRING sequenceText = split < 0 ? name : name.Substr(split + 2);
    if (sequenceText == "~ANY~") {
        out.slot = kAny;
    } else if (!sequenceText.IsEmpty() && !(sequenceText == "~UNDEF~")) {
        out.slot = SequenceSlot(sequenceText.CStr());
        if (out.slot < 0)
            return false;
    }
    if (!groupText.IsEmpty()) {
        out.group = FindGroup(groupText.CStr());
        if (out.group < 0)
            return false;
    }
    return true;
}

// Writes (a -> b); with an intermediate n also (a -> n) (unless the cell
// says "NOT_EXIST") and the hop (n -> b).
void BUILDER::Pair(int32_t a, int32_t b, animTRANSITION cell, int32_t next, float hop)
{
    // A write to the undefined slot without a next names the slot itself.
    if (b == kNone && cell.target == kNone)
        cell.target = int16_t(m_undef);
    a = Real(a);
    b = Real(b);
    Write(a, b, cell);
    if (next < 0)
        return;
    if (cell.tran != animTRAN_NOT_EXIST)
        Write(a, next, cell);
    if (next != b)
        Write(next, b, Cell(hop, b, animTRAN_WAIT, animBLEND_LAST_BEGINNING));
}

void BUILDER::Apply(int32_t tg, int32_t sg, int32_t ts, int32_t ss, const dsSTRING& intermediate, animTRANSITION cell)
{
    int32_t next = kNone;
    cell.target = int16_t(ts == kAny ? kNone : ts);
    if (!intermediate.IsEmpty()) {
        animTRAN_NAME n;
        next = Resolve(intermediate, n) && n.slot >= 0 ? n.slot : kNone;
        cell.target = int16_t(next);
    }
    // The source to every target, or every source to the target.
    if (ts == kAny) {
        if (sg >= 0) {
            for (int32_t m : m_groups[sg].members)
                m_table.SetRow(m, cell);
        } else if (ss != kAny) {
            m_table.SetRow(Real(ss), cell);
        } else if (tg >= 0) {
            for (int32_t m : m_groups[tg].members)
                m_table.SetColumn(m, cell);
        } else {
            m_table.SetAll(cell);
        }
        return;
    }
    if (ss == kAny) {
        if (tg >= 0) {
            for (int32_t m : m_groups[tg].members)
                m_table.SetColumn(m, cell);
        } else {
            m_table.SetColumn(Real(ts), cell);
        }
        return;
    }
    if (tg < 0 && sg < 0) {
        if (ss == ts && next < 0)
            cell.target = int16_t(Real(ss));
        Pair(ss, ts, cell, next, kRuleHop);
        return;
    }
    if (tg < 0 && (ts == kNone || ss == kNone)) {
        // Every member of the source group to the target sequence, or to the
        // undefined slot when the target names none.
        for (int32_t m : m_groups[sg].members)
            Pair(m, ts, cell, next, kRuleHop);
        return;
    }
    if (tg >= 0 && tg == sg) {
        GROUP& g = m_groups[tg];
        const int32_t k = g.members.Count();
        for (int32_t i = 0; i < k; ++i)
            for (int32_t j = 0; j < k; ++j)
                if (i != j || k == 1)
                    g.matrix.Set(i, j, cell);
        return;
    }
    if (tg >= 0 && sg < 0 && ss >= 0 && ts == kNone) {
        for (int32_t m : m_groups[tg].members)
            Pair(ss, m, cell, next, kRuleHop);
        return;
    }
    if (tg >= 0 && ss == kNone) {
        if (sg >= 0) {
            m_groupLevel.Set(sg, tg, cell);
            return;
        }
        for (int32_t m : m_groups[tg].members) {
            animTRANSITION c = cell;
            if (c.target == kNone)
                c.target = int16_t(m);
            Pair(m_undef, m, c, next, kRuleHop);
        }
        return;
    }
    // A sequence qualified by a group, on either side, stands for that
    // sequence: "g1::a" -> "b", "a" -> "g2::b" and "g1::a" -> "g2::b" are
    // the pair (a -> b); "g1::a" -> "g2::" is a to every member of g2.
    if (ts >= 0 || tg < 0) {
        Pair(ss, ts, cell, next, kRuleHop);
        return;
    }
    for (int32_t m : m_groups[tg].members)
        Pair(ss, m, cell, next, kRuleHop);
}

// Writes the cell (i -> j) of a group level into the layer as (a -> b).
void BUILDER::Flatten(const animTRANSITION_TABLE& matrix, int32_t i, int32_t j, int32_t a, int32_t b)
{
    animTRANSITION c;
    matrix.GetCell(i + j * matrix.GetStateCount())->Decode(c);
    if (c.tran == animTRAN_NOT_EXIST)
        return;
    const int32_t next = c.target >= 0 && c.target < m_n ? c.target : kNone;
    c.target = int16_t(next == kNone ? b : next);
    Pair(a, b, c, next, kFlattenHop);
}

// The listed slots u with a direct transition (node -> u): the cell leads
// to u itself and neither is missing nor stops.
const dsVECTOR<int32_t>& BUILDER::DirectFrom(int32_t node)
{
    if (m_directKnown.Count() != m_n) {
        m_direct.Resize(m_n);
        m_directKnown.Resize(m_n, uint8_t(0));
    }
    dsVECTOR<int32_t>& direct = m_direct[node];
    if (!m_directKnown[node]) {
        direct.Clear();
        for (const ENTRY& e : m_entries) {
            const int32_t u = e.slot;
            if (EffectiveNext(node, u) != u)
                continue;
            const int32_t tran = Read(node, u).tran;
            if (tran != animTRAN_NOT_EXIST && tran != animTRAN_STOP)
                direct.Push(u);
        }
        m_directKnown[node] = 1;
    }
    return direct;
}

bool BUILDER::FindPath(int32_t a, int32_t b)
{
    m_queue.Clear();
    if (m_visited.Count() != m_n) {
        m_visited.Destroy();
        m_visited.Resize(m_n, 0u);
        m_stamp = 0;
    }
    if (++m_stamp == 0) {
        for (uint32_t& v : m_visited)
            v = 0;
        m_stamp = 1;
    }
    const uint32_t stamp = m_stamp;
    m_path.Clear();
    const bool targetListed = Listed(b);
    m_queue.Push(STEP{a, -1});
    int32_t found = -1;
    for (int32_t q = 0; q < m_queue.Count() && found < 0; ++q) {
        const int32_t node = m_queue[q].node;
        if (m_visited[node] == stamp)
            continue;
        m_visited[node] = stamp;
        if (!targetListed && EffectiveNext(node, b) == b && Read(node, b).tran != animTRAN_NOT_EXIST) {
            m_queue.Push(STEP{b, q});
            found = m_queue.Count() - 1;
            break;
        }
        for (const int32_t u : DirectFrom(node)) {
            if (m_visited[u] == stamp)
                continue;
            m_queue.Push(STEP{u, q});
            if (u == b) {
                found = m_queue.Count() - 1;
                break;
            }
        }
    }
    if (found < 0)
        return false;
    for (int32_t q = found; m_queue[q].from >= 0; q = m_queue[q].from)
        m_path.Push(m_queue[q].node);
    int32_t d = a;
    for (int32_t i = m_path.Count() - 1; i >= 0; --i) {
        const int32_t h = m_path[i];
        // (d -> b) takes the way to h; no hop (h -> b) is written, so that
        // the next step still finds it missing and routes it on (a hop
        // would turn a missing pair into a made-up direct one, or overwrite
        // a rule's own cell).
        if (Read(d, b).tran == animTRAN_NOT_EXIST) {
            animTRANSITION c = Read(d, h);
            c.target = int16_t(h);
            Write(d, b, c);
            Write(d, h, c);
        }
        d = h;
    }
    return true;
}

dsSTRING BUILDER::SlotName(int32_t slot) const
{
    if (slot == m_undef)
        return dsSTRING("~UNDEF~");
    if (m_sequences)
        for (const animSEQ_TABLE_ENTRY& e : m_sequences->entries)
            if (e.slot == slot && (m_layer == -1 || e.layer == m_layer))
                return e.name;
    char text[16];
    std::snprintf(text, sizeof(text), "#%d", int(slot));
    return dsSTRING(text);
}

bool BUILDER::Compile(const animTRAN_DESC& desc, dsSTRING* error)
{
    // Groups and their members: a sequence stays in the first group it joins.
    for (const animTRAN_GROUP& group : desc.groups) {
        int32_t g = FindGroup(group.name.CStr());
        if (g < 0) {
            if (m_groups.Count() >= kMaxGroups)
                continue;
            m_groups.PushDefault().name = group.name;
            g = m_groups.Count() - 1;
            m_groupLevel.Create(m_groups.Count());
            m_groupLevel.InitDefaults();
        }
        for (const dsSTRING& member : group.members) {
            const int32_t slot = SequenceSlot(member.CStr());
            if (slot < 0 || Listed(slot))
                continue;
            ENTRY& e = m_entries.PushDefault();
            e.slot = slot;
            e.group = uint8_t(g);
            GROUP& owner = m_groups[g];
            owner.members.Push(slot);
            owner.matrix.Create(owner.members.Count());
            owner.matrix.InitDefaults();
        }
    }
    // The sequences the rules mention.
    for (const animTRAN_RULE& rule : desc.rules) {
        animTRAN_NAME from;
        if (!Resolve(rule.from, from))
            continue;
        Register(from.slot);
        if (from.group < 0 && from.slot == kNone)
            m_usesUndef = true;
        if (!rule.to.IsEmpty()) {
            animTRAN_NAME to;
            if (!Resolve(rule.to, to))
                continue;
            Register(to.slot);
            if (to.group < 0 && to.slot == kNone && from.slot == kNone)
                m_usesUndef = true;
        }
        animTRAN_NAME via;
        if (!rule.next.IsEmpty() && Resolve(rule.next, via))
            Register(via.slot);
        if (!rule.back.IsEmpty() && Resolve(rule.back, via))
            Register(via.slot);
    }
    // Every pair of distinct slots starts without a transition.
    auto markLevel = [](animTRANSITION_TABLE& matrix) {
        const int32_t k = matrix.GetStateCount();
        for (int32_t i = 0; i < k; ++i)
            for (int32_t j = 0; j < k; ++j)
                if (i != j) {
                    animTRANSITION c;
                    matrix.GetCell(i + j * k)->Decode(c);
                    c.target = int16_t(j);
                    c.tran = animTRAN_NOT_EXIST;
                    matrix.Set(i, j, c);
                }
    };
    for (GROUP& g : m_groups) {
        markLevel(g.matrix);
        for (int32_t i = 0; i < g.members.Count(); ++i)
            g.matrix.Set(i, i, Cell(kCoef, g.members[i], animTRAN_WAIT, animBLEND_NONE));
    }
    markLevel(m_groupLevel);
    if (m_usesUndef)
        Register(m_undef);
    for (const ENTRY& ea : m_entries)
        for (const ENTRY& eb : m_entries) {
            if (ea.slot == eb.slot) {
                Write(ea.slot, ea.slot, Cell(kCoef, ea.slot, animTRAN_WAIT, animBLEND_NONE));
                continue;
            }
            animTRANSITION c = Read(ea.slot, eb.slot);
            c.target = int16_t(eb.slot);
            c.tran = animTRAN_NOT_EXIST;
            Write(ea.slot, eb.slot, c);
        }
    if (m_usesUndef)
        for (const ENTRY& e : m_entries)
            if (e.slot != m_undef) {
                Write(m_undef, e.slot, Cell(kCoef, e.slot, animTRAN_NOT_EXIST, animBLEND_NONE));
                Write(e.slot, m_undef, Cell(kCoef, m_undef, animTRAN_NOT_EXIST, animBLEND_NONE));
            }
    // The rules, in order: a later one overwrites what an earlier one wrote.
    for (const animTRAN_RULE& rule : desc.rules) {
        animTRAN_NAME from;
        animTRAN_NAME to;
        if (!Resolve(rule.from, from))
            continue;
        if (rule.to.IsEmpty()) {
            to.group = from.slot == kNone ? from.group : -1;
            to.slot = from.slot;
        } else if (!Resolve(rule.to, to)) {
            continue;
        }
        const animTRANSITION cell = Cell(rule.coef, kNone, rule.tran, rule.blend);
        Apply(to.group, from.group, to.slot, from.slot, rule.next, cell);
        if (!rule.back.IsEmpty() || rule.twoSide)
            Apply(from.group, to.group, from.slot, to.slot, rule.back, cell);
    }
    // The group levels into the layer.
    for (const GROUP& g : m_groups)
        for (int32_t i = 0; i < g.members.Count(); ++i)
            for (int32_t j = 0; j < g.members.Count(); ++j)
                Flatten(g.matrix, i, j, g.members[i], g.members[j]);
    for (int32_t g = 0; g < m_groups.Count(); ++g)
        for (int32_t h = 0; h < m_groups.Count(); ++h)
            if (g != h)
                for (int32_t a : m_groups[g].members)
                    for (int32_t b : m_groups[h].members)
                        Flatten(m_groupLevel, g, h, a, b);
    // An intermediate that does not lead to itself takes the way through it.
    for (const ENTRY& ea : m_entries)
        for (const ENTRY& eb : m_entries) {
            const animTRANSITION c = Read(ea.slot, eb.slot);
            const int32_t d = EffectiveNext(ea.slot, eb.slot);
            if (c.tran == animTRAN_NOT_EXIST || d == ea.slot || d == eb.slot)
                continue;
            if (EffectiveNext(ea.slot, d) != d)
                Write(ea.slot, d, c);
        }
    // Pairs still without a transition go through chains of direct ones.
    bool ok = true;
    for (const ENTRY& ea : m_entries)
        for (const ENTRY& eb : m_entries)
            if (ea.slot != eb.slot && Read(ea.slot, eb.slot).tran == animTRAN_NOT_EXIST &&
                !FindPath(ea.slot, eb.slot)) {
                if (ok && error)
                    *error = dsSTRING::Concat(dsSTRING::ConcatString(dsSTRING::Concat(dsSTRING("no transition from "),
                                                                                      SlotName(ea.slot).CStr()),
                                                                     dsSTRING(" to ")),
                                              SlotName(eb.slot).CStr());
                ok = false;
            }
    if (!ok)
        return false;
    for (const ENTRY& ea : m_entries)
        for (const ENTRY& eb : m_entries)
            if (ea.slot != eb.slot && Read(ea.slot, eb.slot).tran != animTRAN_NOT_EXIST)
                animTranCollapseChain(m_table, ea.slot, eb.slot);
    return true;
}

}   // namespace

bool animTranCollapseChain(animTRANSITION_TABLE& table, int32_t a, int32_t b)
{
    struct UNDO {
        int32_t a;
        int32_t b;
        animTRANSITION cell;
    };
    const int32_t n = table.GetStateCount();
    if (a < 0 || a >= n || b < 0 || b >= n)
        return false;
    auto read = [&](int32_t x, int32_t y) {
        animTRANSITION t;
        table.GetCell(x + y * n)->Decode(t);
        return t;
    };
    auto effectiveNext = [&](int32_t x, int32_t y) {
        const int32_t next = read(x, y).target;
        return next < 0 || next >= n - 1 ? y : next;
    };
    dsVECTOR<UNDO> undo;
    auto write = [&](int32_t x, int32_t y, const animTRANSITION& t) {
        undo.Push(UNDO{x, y, read(x, y)});
        table.Set(x, y, t);
    };
    int32_t x = a;
    for (int32_t steps = 0;; ++steps) {
        if (steps >= n) {
            for (int32_t i = undo.Count() - 1; i >= 0; --i)
                table.Set(undo[i].a, undo[i].b, undo[i].cell);
            return false;
        }
        const int32_t e = effectiveNext(x, b);
        if (e == b)
            return true;
        const animTRANSITION via = read(e, b);
        if (via.tran != animTRAN_INTERRUPT) {
            x = e;
            continue;
        }
        const animTRANSITION own = read(x, b);
        const int32_t next = effectiveNext(e, b);
        const animTRANSITION w = Cell(via.time, next, own.tran, via.blend);
        write(x, b, w);
        if (own.tran != animTRAN_NOT_EXIST)
            write(x, next, w);
    }
}

bool animTranCompile(animTRANSITION_TABLE& table, const animTRAN_DESC& desc, const animSEQ_TABLE* sequences,
                     int32_t sequenceLayer, dsSTRING* error)
{
    if (table.GetStateCount() == 0)
        return true;
    BUILDER builder(table, sequences, sequenceLayer);
    return builder.Compile(desc, error);
}
