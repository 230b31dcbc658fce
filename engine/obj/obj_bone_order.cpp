/*
 * Improves a bone order by repeated descent. Each pass of Optimise has Cost store every part's
 * palette for the current order, tries the block moves of every part through TryPartMoves, and
 * applies the single best one. The stored palettes tell TryPartMoves where a part's span lies, so
 * they must match the order whenever a trial starts. Trials therefore undo their move and leave
 * the palettes alone. The membership tests are binary searches and need each part's bones sorted,
 * which Optimise does before anything else.
 */
#include "engine/obj/obj_bone_order.h"

#include <algorithm>
#include <climits>

namespace {

// Penalty of a palette that 8-bit offsets from its first start cannot reach.
constexpr int32_t kUnaddressablePenalty = 100000;
// The tests against this use >=, so the widest span accepted without the penalty is 255 positions.
constexpr int32_t kAddressableSpan = 256;

void SortDistinct(dsVECTOR<int32_t>& values)
{
    std::sort(values.begin(), values.end());
    const int32_t n = static_cast<int32_t>(std::unique(values.begin(), values.end()) - values.begin());
    values.Truncate(n);
}

// A linear search, repeated for every bone of every part in every trial, so it dominates the
// running time on large templates.
int32_t PositionOf(const dsVECTOR<int32_t>& order, int32_t bone)
{
    for (int32_t i = 0; i < order.Count(); ++i)
        if (order[i] == bone)
            return i;
    return -1;
}

bool PartUses(const objBONE_PART& part, int32_t bone)
{
    return std::binary_search(part.bones.begin(), part.bones.end(), bone);
}

// Makes or undoes a block move (see TryBlockMove) with rotations.
void MoveBlock(dsVECTOR<int32_t>& order, int32_t direction, int32_t start, int32_t run, int32_t next, int32_t tail,
               bool undo)
{
    int32_t* o = order.Data();
    // With start 0, run 2 and next 5, [a b][c d e] becomes [c d e][a b]. The undo rotates about
    // start + gap = 3 and restores the first form.
    if (direction == 1) {
        // [run][gap] <-> [gap][run]
        const int32_t gap = next - start - run;
        std::rotate(o + start, o + start + (undo ? gap : run), o + next);
    } else {
        // [gap][rest] <-> [rest][gap]
        std::rotate(o + start + run, o + (undo ? start + run + tail : next), o + next + tail);
    }
}

}   // namespace

objBONE_PALETTE objBonePalette(dsVECTOR<int32_t>& positions)
{
    SortDistinct(positions);
    objBONE_PALETTE palette;
    const int32_t n = positions.Count();
    if (n == 0)
        return palette;
    const int32_t first = positions[0], last = positions[n - 1];
    palette.firstStart = first;
    palette.firstLength = last - first + 1;
    // Splitting between two neighbours saves exactly the unused positions between them. Positions
    // 3, 4, 9, 10 start as one range of length 8; the split before 9 gives 2 + 2 = 4 and wins.
    // Consecutive positions save nothing and, because the test is strict, stay one range.
    for (int32_t i = 1; i < n; ++i) {
        const int32_t lengthA = positions[i - 1] - first + 1, lengthB = last - positions[i] + 1;
        if (lengthA + lengthB < palette.Size()) {
            palette.firstLength = lengthA;
            palette.secondStart = positions[i];
            palette.secondLength = lengthB;
        }
    }
    return palette;
}

int32_t objBONE_ORDER::Cost(const ORDER& order, PARTS& parts, bool storePalettes, bool& valid)
{
    valid = true;
    int32_t total = 0;
    dsVECTOR<int32_t> positions;
    for (objBONE_PART& part : parts) {
        positions.Clear();
        for (int32_t bone : part.bones)
            positions.Push(PositionOf(order, bone));
        const objBONE_PALETTE palette = objBonePalette(positions);
        // Stored for skipped parts too, since TryPartMoves reads the palette of whichever part it
        // is given.
        if (storePalettes)
            part.palette = palette;
        // A skipped part needs no palette of its own: it costs nothing.
        if (part.skip)
            continue;
        // What remains is the number of palette entries the part does not use: a palette of 8 for
        // 5 bones costs 3. A total of 0 means no counted part has a hole.
        total += palette.Size() - part.bones.Count();
        // Both ranges are measured from the start of the first, so a short second range can still
        // lie too far away.
        const bool secondTooFar = palette.secondStart >= 0 &&
                                  palette.secondStart + palette.secondLength - palette.firstStart >= kAddressableSpan;
        if (secondTooFar || palette.firstLength >= kAddressableSpan) {
            total += kUnaddressablePenalty;
            valid = false;
        }
    }
    return total;
}

int32_t objBONE_ORDER::TryBlockMove(ORDER& order, int32_t direction, int32_t start, int32_t run, int32_t next,
                                    int32_t tail, PARTS& parts, bool apply)
{
    MoveBlock(order, direction, start, run, next, tail, false);
    bool valid;
    // `apply` doubles as storePalettes: a move about to be undone must not overwrite palettes that
    // describe the present order.
    const int32_t cost = Cost(order, parts, apply, valid);
    if (!apply)
        MoveBlock(order, direction, start, run, next, tail, true);
    return cost;
}

int32_t objBONE_ORDER::TryPartMoves(int32_t partIndex, ORDER& order, int32_t start, PARTS& parts, bool apply)
{
    const objBONE_PART& part = parts[partIndex];
    const objBONE_PALETTE& palette = part.palette;
    // A part without bones has firstStart -1. For the others just one start matches, so the loop
    // over all starts in Optimise does real work once per part.
    if (palette.firstStart < 0 || start != palette.firstStart)
        return -1;
    // The span includes the hole between the two ranges, because that hole is a gap worth moving
    // as well.
    const int32_t length =
        palette.secondStart < 0 ? palette.firstLength : palette.secondStart + palette.secondLength - palette.firstStart;
    const int32_t end = std::min(start + length, order.Count());

    int32_t best = INT32_MAX;
    int32_t bestDirection = -1, bestRun = 0, bestNext = 0, bestTail = 0;
    // The span begins at a bone of the part, so `run` is at least 1 at the first gap. At later
    // gaps the leading block also contains the earlier gaps. For used, used, unused, used from
    // start 4, the gap has run 2, next 7 and tail 1.
    for (int32_t at = start; at < end;) {
        if (PartUses(part, order[at])) {
            ++at;
            continue;
        }
        const int32_t run = at - start;
        int32_t next = at + 1;
        while (next < end && !PartUses(part, order[next]))
            ++next;
        const int32_t tail = end - next;
        const int32_t front = TryBlockMove(order, 1, start, run, next, tail, parts, false);
        if (front < best) {
            best = front;
            bestDirection = 1;
            bestRun = run, bestNext = next, bestTail = tail;
        }
        const int32_t behind = TryBlockMove(order, 0, start, run, next, tail, parts, false);
        if (behind < best && behind < front) {
            best = behind;
            bestDirection = 0;
            bestRun = run, bestNext = next, bestTail = tail;
        }
        at = next;
    }
    // The trials left order and palettes as they were, so the remembered numbers still describe
    // the same move.
    if (apply && bestDirection >= 0)
        TryBlockMove(order, bestDirection, start, bestRun, bestNext, bestTail, parts, true);
    return best;
}

void objBONE_ORDER::SortByMeanUse(ORDER& order, const PARTS& parts)
{
    struct STATISTIC {
        int64_t sum;
        int64_t count;
        int32_t bone;
    };
    dsVECTOR<STATISTIC> statistics;
    for (int32_t bone : order)
        statistics.Push(STATISTIC{0, 0, bone});
    for (const objBONE_PART& part : parts) {
        if (part.skip)
            continue;
        // Each bone gathers the id sums and sizes of its parts. With parts {0, 1, 5} and {5, 9},
        // bone 5 gets (6 + 14) / (3 + 2) = 4, bones 0 and 1 get 2, and bone 9 gets 7.
        int64_t sum = 0;
        for (int32_t bone : part.bones)
            sum += bone;
        for (int32_t bone : part.bones) {
            const int32_t at = PositionOf(order, bone);
            if (at < 0)
                continue;
            statistics[at].sum += sum;
            statistics[at].count += part.bones.Count();
        }
    }
    for (STATISTIC& s : statistics) {
        // Bones that no counted part uses keep the key 0 and sort towards the front. Clearing the
        // count lets equal means fall through to the bone id.
        if (s.count > 0) {
            s.sum /= s.count;
            s.count = 0;
        }
    }
    std::stable_sort(statistics.begin(), statistics.end(), [](const STATISTIC& a, const STATISTIC& b) {
        if (a.sum != b.sum)
            return a.sum < b.sum;
        if (a.count != b.count)
            return a.count < b.count;
        return a.bone < b.bone;
    });
    for (int32_t i = 0; i < statistics.Count(); ++i)
        order[i] = statistics[i].bone;
}

void objBONE_ORDER::Optimise(ORDER& order, PARTS& parts)
{
    for (objBONE_PART& part : parts)
        SortDistinct(part.bones);
    SortByMeanUse(order, parts);

    // Every applied move lowers the cost, so the loop ends; once the order
    // fits, at most two more moves are made.
    int32_t fittingPasses = 0;
    for (;;) {
        bool valid;
        // Runs at the top of every pass, so palettes are fresh for the trials and already final at
        // each return.
        const int32_t cost = Cost(order, parts, true, valid);
        if (cost == 0)
            return;
        if (valid && ++fittingPasses > 2)
            return;
        if (order.IsEmpty())
            return;
        // Starting from the present cost accepts strict improvements only. This also drops the
        // INT32_MAX of a part without gaps, while e >= 0 drops the -1 of a start that does not
        // match.
        int32_t best = cost, bestPart = -1, bestStart = -1;
        for (int32_t j = 0; j < order.Count(); ++j) {
            for (int32_t k = 0; k < parts.Count(); ++k) {
                const int32_t e = TryPartMoves(k, order, j, parts, false);
                if (e >= 0 && e < best) {
                    best = e;
                    bestPart = k;
                    bestStart = j;
                }
            }
        }
        if (bestPart < 0)
            return;
        TryPartMoves(bestPart, order, bestStart, parts, true);
    }
}
