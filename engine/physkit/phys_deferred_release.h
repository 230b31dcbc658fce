// The deferred release of a ragdoll its owner has let go: the ragdoll is
// cut off its instance at once (physRAGDOLL_BASE::ForgetInstance), then
// removed from the world, unregistered from its owner instance
// (physSYSTEM::ReleaseRagdoll) and deleted where physics objects may be
// touched.
//
// With a physics system the release is queued as a physics operation
// without target (physCMD::SubmitNoTarget): at once while the system is
// busy or in its callbacks, else in the next post-step pass. Without a
// physics system it happens at once. An operation deleted unapplied (its
// list cleared, the system gone) still deletes the ragdoll.
//
// Main thread.
#pragma once

class physRAGDOLL_BASE;

class physDEFERRED_RELEASE {
public:
    // Takes the ragdoll over; nothing for null.
    static void Release(physRAGDOLL_BASE* ragdoll);
    // The release's work now: out of the world, unregistered, deleted.
    static void ReleaseNow(physRAGDOLL_BASE* ragdoll);
};
