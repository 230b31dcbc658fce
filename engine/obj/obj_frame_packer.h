// Frame compaction of a template's animation (objTEMPLATE::CompactFrames).
//
// A template's sequences occupy frame intervals of one timeline; frames
// outside every interval belong to no sequence. The packer works on
// splines resampled to one key per whole frame, where key k is frame k:
// it cuts the keys after the last sequence frame, removes every run of
// frames no interval covers (frame 0 stays) and, asked to, inserts frames
// so that sequences start on even frames and a sequence ending on an odd
// frame is followed by an extrapolated one. Every edit moves the later
// keys, interval bounds, sequence bounds and sequence markers with it.
//
// Splines stay owned by their tracks; the packer edits them in place.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class m3dSPL;
class objTEMPLATE;

// One sequence's frames; inside: the bound lies within another interval.
struct objFRAME_INTERVAL {
    int32_t start = 0;
    int32_t end = 0;
    int32_t startInside = 0;
    int32_t endInside = 0;
};

class objFRAME_PACKER {
public:
    // Collects every spline of two keys or more, track by track (position,
    // rotation, scale, visibility).
    explicit objFRAME_PACKER(objTEMPLATE& tmpl);

    // The compaction. False, nothing changed, when a spline's keys are not
    // one per frame from frame 0 (implicit key times, keys left unresampled,
    // sequences before frame 0). Splines left without keys are deleted.
    bool Run(bool alignEven);

    // Adds delta to every key time, interval bound, sequence bound and
    // marker frame at or after frame `from`.
    void ShiftFrames(int32_t from, int32_t delta);
    // Removes `count` frames from `first`, moving the later ones down.
    void RemoveFrames(int32_t first, int32_t count);
    // Inserts a frame at `at`, moving the later ones up. Its keys continue
    // the two keys before it (extrapolate) or copy the key that was at `at`
    // (else the one before it, else zeros).
    void InsertFrame(int32_t at, bool extrapolate);
    // Orders the intervals by start (equal starts keep their order).
    void SortIntervals();

    const dsVECTOR<objFRAME_INTERVAL>& GetIntervals() const { return m_intervals; }
    int32_t GetFrameCount() const { return m_frameCount; }

private:
    bool IsCovered(int32_t frame) const;
    bool KeysAreFrames() const;

    objTEMPLATE& m_tmpl;
    dsVECTOR<objFRAME_INTERVAL> m_intervals;
    dsVECTOR<m3dSPL*> m_splines;
    int32_t m_frameCount = 0;
};
