// The part a character's animation set calls back: the body's animation
// part (engine/body) attaches itself to the set of a kind that hosts one
// (objBODY_SET::HostsAttachedPart). The set's pose pass then hands it the
// posed instance (Notify, then Update for the corrections on the pose), its
// advance lets it play its requests before the layers update and release
// what it did not play after, and the viewing distance and a ragdoll's
// take-over of the bones reach it.
//
// The part detaches itself before it goes; a set that goes first tells it
// (OnDetach). Main thread, but for Notify and Update, which run in the pose
// pass.
#pragma once

#include <cstdint>
#include <vector>

class objBODY_SET;
class objINSTANCE;

class animATTACHED_PART {
public:
    virtual void Notify(objINSTANCE* instance) = 0;
    virtual void Update(objINSTANCE* instance) = 0;
    // Before the layers advance: plays the part's requests; the layers
    // played join played.
    virtual void PlayRequests(objBODY_SET& set, std::vector<int32_t>& played) = 0;
    // After they advanced: releases the layers played before and not now.
    virtual void AfterEvaluation(objBODY_SET& set, std::vector<int32_t>& played) = 0;
    virtual void SetListenerDistanceSq(float squaredDistance) = 0;
    // The set's pause and resume of its part: paused, the part stops and
    // may leave the set (the set keeps it for the resume); resumed, it runs
    // again, attaching itself again when it left.
    virtual void PauseOn(objBODY_SET& set) = 0;
    virtual void Resume() = 0;
    // The set is going, or a paused part will not come back (another part
    // took the set): the part forgets it.
    virtual void OnDetach() = 0;
    // The character's ragdoll has taken its bones over (the set passes its
    // OnRagdollTakeOver on); nothing here.
    virtual void OnRagdollTakeOver() {}

protected:
    ~animATTACHED_PART() = default;
};
