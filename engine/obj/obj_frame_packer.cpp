/*
 * Shortens a template's timeline by cutting out the frames that no sequence uses. CompactFrames
 * folds and resamples the tracks, then gives the template to a packer, whose constructor gathers
 * the splines and whose Run builds sorted intervals from the sequences, checks the keys and edits
 * them. Both kinds of edit, removing and inserting, go through ShiftFrames first, which keeps key
 * times, intervals, sequence bounds, markers and the frame count in step while Run is still
 * looping over them. The gathered spline pointers are borrowed from the tracks, and Run drops them
 * at its end because it may have deleted some.
 */
#include "engine/obj/obj_frame_packer.h"

#include <algorithm>
#include <cstring>

#include "engine/m3d/m3d_spline.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"

namespace {

// The most components of a key of any spline kind a track holds.
constexpr int kMaxComponents = 16;

// Spline flags of keys without stored times.
constexpr int kImplicitTimes = m3dSPL::FLAG_PACKED | m3dSPL::FLAG_NO_TIMES;

bool IsCutScene(const dsSTRING& typeName) { return typeName == "cinema" || typeName == "cinema_new"; }

}   // namespace

// The packer needs one key per frame, so the resampling comes before it. The answer of Run is not
// used: if it refuses, the resampled tracks stay as they are and the result is still 1. The second
// fold looks at the tracks again because the cut may have removed the only frames in which one
// varied.
int objTEMPLATE::CompactFrames(bool keepTimeline)
{
    FoldConstantTracks();
    ResampleTracks();
    if (!keepTimeline && !IsCutScene(typeName)) {
        objFRAME_PACKER packer(*this);
        packer.Run(false);
    }
    FoldConstantTracks();
    return 1;
}

objFRAME_PACKER::objFRAME_PACKER(objTEMPLATE& tmpl) : m_tmpl(tmpl)
{
    if (!tmpl.anim)
        return;
    for (objTRACK& track : tmpl.anim->tracks)
        for (m3dSPL* spline : {track.posSpline, track.rotSpline, track.scaleSpline, track.visSpline})
            if (spline && spline->GetKeyCount() >= 2)
                m_splines.Push(spline);
}

// The exact float comparison works because whole numbers of this size have exact float values.
// Splines with fewer than two keys were never gathered, so they cannot cause a refusal.
bool objFRAME_PACKER::KeysAreFrames() const
{
    for (const m3dSPL* spline : m_splines) {
        if (spline->GetFlags() & kImplicitTimes)
            return false;
        for (int k = 0; k < spline->GetKeyCount(); ++k)
            if (spline->GetKeyTime(k) != float(k))
                return false;
    }
    return true;
}

bool objFRAME_PACKER::Run(bool alignEven)
{
    m_intervals.Clear();
    m_frameCount = 0;
    if (!m_tmpl.anim)
        return true;
    // Bounds may come in either order and lose their fraction: a sequence from 10.7 to 3.2 becomes
    // the interval 3..10. The frame count ends up one past the highest end, or 0 without
    // sequences.
    for (const objANIM_SEQUENCE& sequence : m_tmpl.anim->sequences) {
        objFRAME_INTERVAL interval;
        interval.start = int32_t(std::min(sequence.startFrame, sequence.endFrame));
        interval.end = int32_t(std::max(sequence.startFrame, sequence.endFrame));
        m_intervals.Push(interval);
        m_frameCount = std::max(m_frameCount, interval.end + 1);
    }
    SortIntervals();
    // The comparisons are strict on one side, so an interval never marks itself and two with equal
    // starts do not mark each other's start. With 0..10 and 5..20, the first gets endInside and
    // the second startInside.
    for (objFRAME_INTERVAL& i : m_intervals)
        for (const objFRAME_INTERVAL& j : m_intervals) {
            if (j.start < i.start && i.start <= j.end)
                i.startInside = 1;
            if (j.start <= i.end && i.end < j.end)
                i.endInside = 1;
        }
    // Key k must be frame k: the edits below take key indices for frames.
    // Frames before 0 have no key index (the resampling starts them at
    // key 0), so sequences there stop the compaction too.
    if (!KeysAreFrames() || (!m_intervals.IsEmpty() && m_intervals[0].start < 0))
        return false;

    // Without sequences the frame count is 0, so this empties every gathered spline and the loop
    // near the end deletes them.
    for (m3dSPL* spline : m_splines)
        if (spline->GetKeyCount() > m_frameCount)
            spline->RemoveKeys(m_frameCount, spline->GetKeyCount() - m_frameCount);
    // RemoveFrames lowers m_frameCount and moves the intervals, so both are read afresh on each
    // pass. With intervals 0..4 and 10..12, f = 5 finds n = 5; the second interval becomes 5..7
    // and the count drops from 13 to 8.
    for (int32_t f = 1; f < m_frameCount; ++f) {
        int32_t n = 0;
        while (f + n < m_frameCount && !IsCovered(f + n))
            ++n;
        if (n > 0)
            RemoveFrames(f, n);
    }
    if (alignEven) {
        // Bounds inside another interval are skipped, as a new frame there would land in the
        // middle of that sequence. For 5..8 the first insertion gives 6..9, and the now odd end
        // then gets a frame at 10.
        for (int32_t i = 0; i < m_intervals.Count(); ++i) {
            if (!m_intervals[i].startInside && (m_intervals[i].start & 1))
                InsertFrame(m_intervals[i].start, false);
            // The insertion may have moved this interval.
            if (!m_intervals[i].endInside && (m_intervals[i].end & 1))
                InsertFrame(m_intervals[i].end + 1, true);
        }
    }
    for (objTRACK& track : m_tmpl.anim->tracks)
        for (m3dSPL** slot : {&track.posSpline, &track.rotSpline, &track.scaleSpline, &track.visSpline})
            if (*slot && (*slot)->GetKeyCount() == 0) {
                delete *slot;
                *slot = nullptr;
            }
    m_splines.Clear();
    return true;
}

// Stopping at the first later start is correct only while the intervals are sorted by start.
bool objFRAME_PACKER::IsCovered(int32_t frame) const
{
    for (const objFRAME_INTERVAL& interval : m_intervals) {
        if (interval.start > frame)
            break;
        if (frame <= interval.end)
            return true;
    }
    return false;
}

// Changes times and bounds but moves no keys. It uses `from` as a key index, so it must run before
// keys are removed or inserted, while index and frame still agree.
void objFRAME_PACKER::ShiftFrames(int32_t from, int32_t delta)
{
    m_frameCount += delta;
    for (m3dSPL* spline : m_splines)
        for (int k = from; k < spline->GetKeyCount(); ++k)
            spline->SetKeyTime(k, spline->GetKeyTime(k) + float(delta));
    for (objFRAME_INTERVAL& interval : m_intervals) {
        if (interval.start >= from)
            interval.start += delta;
        if (interval.end >= from)
            interval.end += delta;
    }
    if (!m_tmpl.anim)
        return;
    for (objANIM_SEQUENCE& sequence : m_tmpl.anim->sequences) {
        if (sequence.startFrame >= float(from))
            sequence.startFrame += float(delta);
        if (sequence.endFrame >= float(from))
            sequence.endFrame += float(delta);
        for (objANIM_MARKER& marker : sequence.markers)
            if (marker.frame >= from)
                marker.frame += delta;
    }
}

void objFRAME_PACKER::RemoveFrames(int32_t first, int32_t count)
{
    ShiftFrames(first + count, -count);
    for (m3dSPL* spline : m_splines) {
        // A spline may end before the removed run does, or before it starts, so the count is
        // clipped to the keys it has.
        const int n = std::min(count, spline->GetKeyCount() - first);
        if (n > 0)
            spline->RemoveKeys(first, n);
    }
}

void objFRAME_PACKER::InsertFrame(int32_t at, bool extrapolate)
{
    ShiftFrames(at, +1);
    for (m3dSPL* spline : m_splines) {
        const int keys = spline->GetKeyCount();
        const int components = spline->GetComponentCount();
        if (keys <= 1 || components > kMaxComponents)
            continue;
        float a[kMaxComponents] = {}, b[kMaxComponents] = {}, key[kMaxComponents] = {};
        spline->InsertKeys(at, 1);
        // After the insertion the old key `at` sits at at + 1, while the two keys before the gap
        // have not moved. A linear blend with weight 2 goes one step past b: values 4 and 6
        // continue with 8.
        if (extrapolate && at >= 2) {
            spline->GetKeyComponents(at - 2, a);
            spline->GetKeyComponents(at - 1, b);
            spline->Blend(a, b, 2.0f, key);
        } else if (at + 1 <= keys) {
            spline->GetKeyComponents(at + 1, key);
        } else if (at >= 1) {
            spline->GetKeyComponents(at - 1, key);
        }
        spline->SetKeyComponents(at, key);
        spline->SetKeyTime(at, float(at));
    }
}

void objFRAME_PACKER::SortIntervals()
{
    std::stable_sort(m_intervals.begin(), m_intervals.end(),
                     [](const objFRAME_INTERVAL& a, const objFRAME_INTERVAL& b) { return a.start < b.start; });
}
