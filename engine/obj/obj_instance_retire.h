// Instances whose removal waits for the frame: while the frame's jobs run,
// the render job may be drawing an instance that its entity removes (an
// explosion removing its own object); such an instance is taken out of
// every view and out of collision at once, and the scene removes it only
// when objPurgeRetiredInstances runs, before the next frame's jobs are
// queued. The caller says whether the frame's jobs run.
//
// An instance the scene removes by another way before the purge (its
// level unloaded, its scene destroyed) is forgotten here.
//
// Main thread only.
#pragma once

#include <cstdint>

class objINSTANCE;
class objSCENE;

// Removes the instance from its scene now, or at the next purge when
// `deferred`; nothing for null or an instance of no scene.
void objRetireInstance(objINSTANCE* instance, bool deferred);
// The waiting instances removed from their scenes; how many.
int32_t objPurgeRetiredInstances();
// Forgets the waiting instances of the scene (its destruction removes
// them without telling its listeners).
void objForgetRetiredInstances(const objSCENE* scene);
// Instances waiting.
int32_t objRetiredInstanceCount();
