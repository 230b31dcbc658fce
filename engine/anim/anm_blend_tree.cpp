// The blend tree holder: the request's handlers, its resolution, the
// decision and start of transitions, and the multi-mix list.
#include "engine/anim/anm_blend_tree.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "engine/anim/anm_layer_commands.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/os/os_crash.h"

namespace {

// One threshold serves as zero for frame steps, play rate bases, sequence lengths and requested
// blend times, so none of them is compared with exactly 0 or divided by when tiny.
constexpr float kTreeEps = 1e-6f;
// Blend times of requests without one (or nearly none) and their steps.
constexpr float kInstantBlend = 0.05f;
constexpr float kInstantMinStep = 0.16f;
constexpr float kShortRequest = 0.01f;
constexpr float kShortMinStep = 0.008f;
// The floors of the blend time, by the target's play time, and the step
// of a blend cut to half that time.
constexpr float kLongTarget = 0.4f;
constexpr float kFloorLong = 0.1f;
constexpr float kFloorShort = 0.15f;
constexpr float kCutMinStep = 0.01f;
// Start kind 5 restarts a playing target only this far from its time.
constexpr float kRestartDistance = 0.005f;
// The flags of a play state that end a wait: ended, paused, end crossed.
constexpr uint16_t kWaitOver = animCURSOR_STOPPED | animCURSOR_PAUSED | animCURSOR_END_CROSSED;
// The flags that say the target started or moved.
constexpr uint32_t kTargetMoved = animCURSOR_STARTED | animCURSOR_ADVANCED;

// The fade nodes transitions built (animFadeNodesBuilt).
std::atomic<uint32_t> gFadeNodesBuilt{0};

// The play state resolution takes when the root has none.
const animSEQ_CURSOR& EmptyState()
{
    // Resolve reads this when the tree has no root, so it needs no null branches; the rates of 1
    // stand for normal speed.
    static const animSEQ_CURSOR empty = [] {
        animSEQ_CURSOR s;
        s.playRate = 1.0f;
        s.playRateBase = 1.0f;
        return s;
    }();
    return empty;
}

// The sequences a root lists, reused by every tree update of the thread.
dsVECTOR<animHANDLE>& ScratchList()
{
    // Its contents last only until the next Decide on this thread, which clears it, so nothing may
    // hold on to the reference across updates.
    thread_local dsVECTOR<animHANDLE> list;
    return list;
}

}   // namespace

// --- the multi-mix list ---------------------------------------------------------

int32_t animMULTI_MIX_LIST::Add(animTREE_OWNER* owner, const animMULTI_MIX_ENTRY* entries, int32_t count,
                                int32_t mainIndex)
{
    if (!entries || count <= 0)
        return -1;
    // The node is made before a key is taken or an entry pushed, so running out of memory leaves
    // the list and its key counter unchanged.
    animNODE_REF node(new (std::nothrow) animMULTI_MIX_NODE(owner, entries, count, mainIndex));
    if (!node)
        return -1;
    // Keys stay positive and unique among the entries held.
    do
        m_lastKey = m_lastKey == INT_MAX ? 1 : m_lastKey + 1;
    while (Find(m_lastKey));
    ENTRY& entry = m_entries.PushDefault();
    entry.key = m_lastKey;
    entry.mainIndex = mainIndex;
    // A main index outside the entries leaves mainSequence at {-1, -1}, and a request for such a
    // mix then has no target and starts nothing.
    if (mainIndex >= 0 && mainIndex < count)
        entry.mainSequence = entries[mainIndex].sequence;
    entry.node = std::move(node);
    for (int32_t i = 0; i < count; ++i)
        entry.sequences.Push(entries[i].sequence);
    return entry.key;
}

// Order counts and weights are not compared: a mix of A, B is not found by asking for B, A, but is
// found whatever its weights are now.
int32_t animMULTI_MIX_LIST::FindMix(const animMULTI_MIX_ENTRY* entries, int32_t count, int32_t mainIndex) const
{
    for (const ENTRY& entry : m_entries) {
        if (entry.mainIndex != mainIndex || entry.sequences.Count() != count)
            continue;
        int32_t i = 0;
        while (i < count && entry.sequences[i] == entries[i].sequence)
            ++i;
        if (i == count)
            return entry.key;
    }
    return -1;
}

// The pointer leads into the vector's own storage, so use it before the next Add or Remove, which
// may move the entries.
animMULTI_MIX_LIST::ENTRY* animMULTI_MIX_LIST::Find(int32_t key)
{
    for (ENTRY& entry : m_entries)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

const animMULTI_MIX_LIST::ENTRY* animMULTI_MIX_LIST::Find(int32_t key) const
{
    return const_cast<animMULTI_MIX_LIST*>(this)->Find(key);
}

// The node is shared with any tree that plays this mix, so new weights reach a mix that is already
// playing without a new request.
bool animMULTI_MIX_LIST::SetWeights(int32_t key, const float* weights, int32_t count)
{
    ENTRY* entry = Find(key);
    if (!entry || !entry->node)
        return false;
    entry->node->SetWeights(weights, count);
    return true;
}

// Only the list's reference goes: a root or fade that still plays the mix holds its own and keeps
// the node alive. Keys are unique, so the search ends at the first match, before the shifted
// positions matter.
void animMULTI_MIX_LIST::Remove(int32_t key)
{
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].key == key) {
            m_entries.Erase(i);
            return;
        }
}

// With five entries, position 2 keeps the entries at 0 and 1; a position equal to the count, or a
// negative one, removes nothing.
void animMULTI_MIX_LIST::RemoveFrom(int32_t position)
{
    if (position >= 0 && position < m_entries.Count())
        m_entries.Truncate(position);
}

// --- the request ----------------------------------------------------------------

void animLAYER_REQUEST::Play(const animHANDLE& id, int32_t startKind, float startTime)
{
    // The multi-mix key, rate and interrupt list of an earlier request stay in force here. An old
    // key does no more than pick its mix when the new target is that mix's main sequence
    // (MakeLeaf).
    fresh = true;
    record.sequence = id;
    record.startKind = startKind;
    record.tran = animTRAN_DEFAULT;
    record.startTime = startTime;
}

void animLAYER_REQUEST::PlayWaiting(const animHANDLE& id, int32_t startKind, bool clearList)
{
    fresh = true;
    record.sequence = id;
    record.startKind = startKind;
    record.startTime = 0.0f;
    record.tran = animTRAN_WAIT;
    record.multiMixKey = -1;
    record.playRate = 1.0f;
    // Without clearList an older interrupt list survives, and in mode WAIT that list can make
    // Resolve force an interruption instead of waiting.
    if (clearList) {
        record.interrupts.Clear();
        record.listMode = 0;
    }
}

bool animLAYER_REQUEST::PlayMultiMix(animMULTI_MIX_LIST& list, int32_t key, bool clearList, animHANDLE* mainOut)
{
    animMULTI_MIX_LIST::ENTRY* entry = list.Find(key);
    if (!entry)
        return false;
    // StartTransition pauses the root it fades away from, and that root may be this same shared
    // node, so a mix played again must be resumed here.
    if (entry->node)
        entry->node->SetPaused(false, false);
    fresh = true;
    if (mainOut)
        *mainOut = entry->mainSequence;
    record.sequence = entry->mainSequence;
    record.multiMixKey = key;
    record.startKind = animSTART_CYCLIC;
    record.startTime = 0.0f;
    record.playRate = 1.0f;
    if (clearList) {
        record.interrupts.Clear();
        record.listMode = 0;
    }
    return true;
}

void animLAYER_REQUEST::Full(const animFULL_REQUEST& full)
{
    fresh = true;
    record.tran = full.tran;
    record.sequence = full.target;
    record.startKind = full.startKind;
    record.startTime = full.startTime;
    record.playRate = full.playRate;
    record.multiMixKey = -1;
    // The list is emptied first because Append adds to what is there; the new request replaces the
    // old list and does not extend it.
    record.interrupts.Clear();
    record.interrupts.Append(full.interrupts);
    record.listMode = full.listMode;
}

// The target of none still goes through the owner's transition table, so a stop can lead into an
// ending sequence; without one, Resolve hands the request through and Request starts nothing.
void animLAYER_REQUEST::Stop()
{
    fresh = true;
    record.sequence = {-1, -1};
    record.tran = animTRAN_NOT_EXIST;
}

void animLAYER_REQUEST::CopyOut(animTRANSITION& out)
{
    out = record;
    if (record.startKind == animSTART_RESET)
        record.startKind = animSTART_ONCE;
    // Spent after the copy, so a start time works once. Play at 0 gives a record in INTERRUPT at
    // 0, which restarts a target already playing; the next frame's record has -1 and leaves it
    // running.
    record.startTime = -1.0f;
    if (record.tran != animTRAN_NOT_EXIST && out.tran == animTRAN_DEFAULT)
        out.tran = animTRAN_INTERRUPT;
}

// --- resolution -----------------------------------------------------------------

void animBLEND_TREE::ResolveLength(const animHANDLE& id, float& length, bool& isFake) const
{
    // Both results are set before the owner is asked, so an unknown sequence or a length that is
    // not finite still gives usable numbers to the blend and start time arithmetic.
    length = 1.0f;
    isFake = false;
    float seconds = 0.0f;
    bool fake = false;
    if (m_owner && m_owner->GetSequenceLength(id, seconds, fake) && std::isfinite(seconds)) {
        length = seconds;
        isFake = fake;
    }
}

// This changes the request as well as the record, so calling it twice for one frame gives
// different records: the second finds the start time and list already spent.
void animBLEND_TREE::Resolve(const animSEQ_CURSOR* current, const dsVECTOR<animHANDLE>* playing, animTRANSITION& record)
{
    animTRANSITION& req = request.record;
    const animSEQ_CURSOR& cur = current ? *current : EmptyState();
    record.sequence = req.sequence;
    record.multiMixKey = req.multiMixKey;
    record.startTime = -1.0f;

    objBODY_TRANSITION found;
    if (m_owner && m_owner->GetTransition(cur.handle, record.sequence, found)) {
        record.time = found.cell.time;
        record.tran = found.cell.tran;
        record.blend = found.cell.blend;
        record.target = found.cell.target;
        // A target asked for with a particular sub keeps its identity and takes just the time,
        // mode and blend of the transition found.
        if (found.target >= 0 && record.sequence.sub == -1)
            record.sequence = animHANDLE{found.target, -1};
    }

    if (req.tran == animTRAN_NOT_EXIST && (record.sequence == cur.handle || record.sequence.index == -1)) {
        record = req;
        return;
    }

    float length = 1.0f;
    bool isFake = false;
    ResolveLength(record.sequence, length, isFake);
    // The fallback changes only the target and its length; the time, mode and blend found in the
    // table stay in the record.
    if (!(record.sequence == req.sequence) && record.sequence.index >= 0 && m_owner &&
        (m_owner->GetSequenceClass(cur.handle) != m_owner->GetSequenceClass(record.sequence) || isFake)) {
        record.sequence = req.sequence;
        ResolveLength(record.sequence, length, isFake);
    }

    float given = 0.0f;
    // While the table leads through another sequence first, the request keeps its start time, list
    // and start kind unspent, ready for the later frame in which its own target is reached.
    if (record.sequence == req.sequence) {
        record.startKind = req.startKind;
        record.interrupts = req.interrupts;
        record.listMode = req.listMode;
        record.playRate = req.playRate;
        given = req.startTime;
        req.startTime = -1.0f;
        req.interrupts.Clear();
        req.listMode = 0;
        // Start kind 5 must not survive: with the start time now -1, Request would measure a
        // distance of at least 1 from the played time and restart the target every frame.
        if (req.startKind == animSTART_RESET || req.startKind == 5)
            req.startKind = animSTART_ONCE;
    }

    if (record.tran == animTRAN_STOP) {
        record.tran = animTRAN_WAIT;
        record.startKind = animSTART_ONCE;
    }
    // This follows the STOP conversion so that a request in INTERRUPT overrides the wait made from
    // it; a request in DEFAULT keeps the table's mode.
    if (req.tran == animTRAN_INTERRUPT || req.tran == animTRAN_WAIT)
        record.tran = req.tran;

    if (record.tran == animTRAN_WAIT && (!record.interrupts.IsEmpty() || playing)) {
        bool force = false;
        if (playing) {
            force = playing->Count() != record.interrupts.Count();
            for (int32_t i = 0; !force && i < playing->Count(); ++i)
                force = (*playing)[i] == record.interrupts[i];
        } else {
            // Reading the first id is valid here, since without a playing list the outer test lets
            // through only a list that is not empty.
            force = !(record.interrupts[0] == cur.handle);
        }
        if (force) {
            // The mark makes Request skip its tests for an already playing target and for a wait,
            // so the transition starts this frame.
            record.forcedInterrupt = 1;
            record.tran = animTRAN_INTERRUPT;
            record.blend = animBLEND_LAST_BEGINNING;
        }
    }

    const float base = m_owner ? m_owner->GetPlayRateBase(record.sequence) : 1.0f;
    const float playTime = base > kTreeEps ? length / base : length;
    // A time that is not a number asks for none.
    const float requested = record.time >= 0.0f ? record.time : 0.0f;
    if (requested < kTreeEps) {
        record.blendTime = kInstantBlend;
        record.minStep = kInstantMinStep;
    } else if (requested < kShortRequest) {
        record.blendTime = kInstantBlend;
        record.minStep = kShortMinStep;
    } else {
        // Asking 0.05 for a target that plays 1 s gives 0.1. Asking 0.05 for one that plays 0.2 s
        // gives 0.15, which the next test cuts to 0.1, so a blend never outlasts half its target.
        // Without the cut, minStep keeps the value the record came with.
        record.blendTime = std::max(requested, playTime > kLongTarget ? kFloorLong : kFloorShort);
        if (record.blendTime > playTime * 0.5f) {
            record.blendTime = playTime * 0.5f;
            record.minStep = kCutMinStep;
        }
    }

    float start = record.startTime;
    if (cur.IsBound() && (record.tran == animTRAN_PROPORTIONAL || record.tran == animTRAN_INV_PROPORTIONAL)) {
        float curLength = cur.sequence->duration;
        bool curFake = false;
        if (m_owner)
            m_owner->GetSequenceLength(cur.handle, curLength, curFake);
        if (curLength > kTreeEps) {
            // At 0.5 s of a 2 s sequence the fraction is 0.25: a 4 s target starts at 1 s when
            // proportional and at 3 s when inverse.
            const float played = cur.time / curLength;
            start = (record.tran == animTRAN_PROPORTIONAL ? played : 1.0f - played) * length;
        }
    }
    // Both are -1 when nobody asked for a time, and that negative value tells Request not to
    // restart a playing target under INTERRUPT.
    record.startTime = std::max(start, given);
}

// --- decision and start ---------------------------------------------------------

bool animBLEND_TREE::Request(const animTRANSITION& record)
{
    const animSEQ_CURSOR* target = root ? root->GetSeqState() : nullptr;
    const bool already = target && target->handle == record.sequence;
    if (record.tran == animTRAN_NOT_EXIST)
        return already;
    bool start = true;
    if (!record.forcedInterrupt || record.tran == animTRAN_WAIT) {
        if (already) {
            if (record.startKind == animSTART_HOLD || record.startKind == animSTART_RESET) {
                start = false;
            } else if (record.startKind == 5) {
                const float rate = target->playRateBase * target->playRate;
                // Update has already advanced the root, so the step is taken back: at rate 1, a
                // time of 0.53 after a step of 0.03 compares as 0.5. The floor of 0 covers a
                // target that began within the step.
                const float played = std::max(target->time - rate * record.initialAdvance, 0.0f);
                start = std::fabs(record.startTime - played) >= kRestartDistance;
            } else {
                start = record.tran == animTRAN_INTERRUPT && record.startTime >= 0.0f;
            }
        } else if (record.tran == animTRAN_WAIT) {
            // The wait looks at the current state, while the test for an already playing target
            // uses GetSeqState; under a fade the two can differ.
            const animSEQ_CURSOR* current = root ? root->GetCurrentSeqState() : nullptr;
            start = !current || (current->flags & kWaitOver) != 0;
        }
    }
    if (start && record.sequence.index != -1)
        StartTransition(record);
    return already;
}

// Needs a root. The replacement goes into a reference of its own because assigning to root can
// free the node that is still answering; it may be null, which leaves the tree empty.
void animBLEND_TREE::ReplaceRoot()
{
    animNODE_REF next;
    root->GetReplacement(next);
    root = std::move(next);
}

void animBLEND_TREE::StartTransition(const animTRANSITION& record)
{
    // The leaf is made before the root is touched. For a keyed multi-mix this also resets the
    // shared node, even where the root already plays it.
    animNODE_REF fresh = MakeLeaf(record);
    if (!root) {
        root = std::move(fresh);
        return;
    }
    if (record.sequence.index != -1) {
        if (record.tran == animTRAN_INTERRUPT)
            root->OnInterrupted();
        if (root->GetDepth() >= maxDepth) {
            const int32_t collapse = root->GetCollapseState();
            // Here the new leaf takes over at once and the record's blend is not looked at, so no
            // fade is seen. Values other than 0 and 1 let the tree grow past the limit.
            if (collapse == 0) {
                root = std::move(fresh);
                return;
            }
            if (collapse == 1)
                ReplaceRoot();
        }
    }
    switch (record.blend) {
    case animBLEND_NONE: root = std::move(fresh); break;
    case animBLEND_LAST_BEGINNING:
    case animBLEND_DUAL_SYNC:
    case animBLEND_DUAL: {
        // The synchronised fade is switched off: every fading blend is a
        // plain fade from the old animation, which stops where it is.
        if (root)
            root->SetPaused(true, false);
        // The old root is passed as a second reference and not moved, so root still holds it until
        // the finished fade node is assigned.
        animNODE_REF fade(new (std::nothrow) animFADE_NODE(0, root, std::move(fresh), record, false));
        if (fade) {
            root = std::move(fade);
            gFadeNodesBuilt.fetch_add(1, std::memory_order_relaxed);
        }
        break;
    }
    default: break;
    }
}

animNODE_REF animBLEND_TREE::MakeLeaf(const animTRANSITION& record)
{
    if (record.multiMixKey < 0 && record.interrupts.Count() >= 2 && m_owner) {
        // A null pair is no failure: control falls through to a plain leaf of the record's target.
        if (animNODE_REF pair =
                m_owner->BuildPair(record.interrupts.Data(), record.interrupts.Count(), record.listMode != 0))
            return pair;
    }
    if (record.multiMixKey >= 0) {
        animMULTI_MIX_LIST::ENTRY* entry = multiMixes.Find(record.multiMixKey);
        // Resolution may have led to another sequence than the mix's main one; that sequence then
        // plays as a plain leaf and the mix waits for its own target.
        if (entry && entry->node && entry->mainSequence == record.sequence) {
            entry->node->Reset();
            return entry->node;
        }
    }
    return animCreateSeqNode(record, m_owner, 0.0f);
}

// Neither path fades: the change is immediate, and a retargeted leaf stays the same node, so other
// references to it see the new sequence.
void animBLEND_TREE::RetargetOrReplace(const animTRANSITION& record)
{
    if (root && root->IsLeaf()) {
        root->Retarget(record);
        return;
    }
    root = animCreateSeqNode(record, m_owner, 0.0f);
}

void animBLEND_TREE::TestFade(const animHANDLE& first, const animHANDLE& second)
{
    animTRANSITION record;
    record.tran = animTRAN_INTERRUPT;
    record.blend = animBLEND_LAST_BEGINNING;
    record.startKind = animSTART_CYCLIC;
    record.blendTime = 10.0f;
    record.sequence = first;
    animNODE_REF from = animCreateSeqNode(record, m_owner, 0.0f);
    // The same record serves both leaves and the fade, so only the target changes between the
    // calls.
    record.sequence = second;
    animNODE_REF to = animCreateSeqNode(record, m_owner, 0.0f);
    root = animNODE_REF(new (std::nothrow) animFADE_NODE(0, std::move(from), std::move(to), record, true));
}

// --- the frame ------------------------------------------------------------------

bool animBLEND_TREE::Decide(animTRANSITION& record)
{
    request.fresh = false;
    dsVECTOR<animHANDLE>& playing = ScratchList();
    playing.Clear();
    const bool listed = root && root->CollectSequences(playing);
    if (copyRequests) {
        // CopyOut overwrites the whole record, so the frame's step is set aside and put back for
        // the start kind 5 test and ApplyTransition.
        const float advance = record.initialAdvance;
        request.CopyOut(record);
        record.initialAdvance = advance;
    } else {
        Resolve(root ? root->GetCurrentSeqState() : nullptr, listed ? &playing : nullptr, record);
    }
    return Request(record);
}

bool animBLEND_TREE::ApplyRequest()
{
    // Kept only for comparison and never followed, because the request may release the old root.
    const animBLEND_NODE* before = root.Get();
    animTRANSITION record;
    const bool already = Decide(record);
    if (already && root)
        root->ApplyTransition(record);
    return root.Get() != before;
}

void animBLEND_TREE::Update(float dt, uint32_t& flags)
{
    // Advancing comes before the decision, so waits and proportional starts judge this frame's
    // time and an ended sequence is followed in the same frame.
    if (root && std::fabs(dt) > kTreeEps)
        root->Advance(dt);
    animTRANSITION record;
    record.initialAdvance = dt;
    const bool already = Decide(record);
    if (!root)
        return;
    // Tested after the decision, so a fade that ends this frame can still be the source of a new
    // transition.
    if (root->IsFinished(1.0f))
        ReplaceRoot();
    // A finished root may have no replacement, so the tree can be empty from here on.
    if (!root)
        return;
    root->Update(flags);
    if (already)
        root->ApplyTransition(record);
    if (root->TestSeqFlags(kTargetMoved))
        flags |= 0x1;
}

// Relaxed order is enough for a lone counter; the value says nothing about other memory written by
// the thread that raised it.
uint32_t animFadeNodesBuilt() { return gFadeNodesBuilt.load(std::memory_order_relaxed); }

void animReportFadeNodes()
{
    char line[64];
    // Read once so that the number and its plural agree even if another thread adds a fade
    // meanwhile.
    const uint32_t built = animFadeNodesBuilt();
    std::snprintf(line, sizeof line, "anim: %u fade node%s built\n", unsigned(built), built == 1 ? "" : "s");
    osDebugPrint(line);
}
