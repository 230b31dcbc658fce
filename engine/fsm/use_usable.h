// The usable as the use processor sees it.
//
// A usable (a door's handle, a ladder, a weapon lying about) is a property
// that runs controllers for whoever comes to use it. The use processor
// (a character's property) collects the usables near it once a frame and
// drives them through the passes; the usable system (fsm/use_usable_system.h)
// keeps the program-wide list of usables every player may use.
//
// This class is the usable's side of that meeting: the operations the
// processor calls. The usable property itself, with its controllers and
// contexts, lives with the smart objects (engine/smart) and fills them in;
// it lives below them here so that the processor and the usable list need
// nothing of the smart objects' library.
//
// A usable is referred to weakly (dsWEAK_REF<useUSABLE>): the list and the
// processors keep no usable alive.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"

class ctrlCONTEXT;
class iaIACTOR;

class useUSABLE : public dsWEAK_TARGET {
public:
    virtual ~useUSABLE();

    // The usable offers itself to the processor now: its user and its
    // condition allow it and one of its enabled controllers is triggered
    // (those are marked for the passes of this frame).
    virtual bool Evaluate() = 0;
    // The usable's user: its use processor takes the usable (null: the old
    // user's lets it go).
    virtual void SetUser(iaIACTOR* user) = 0;
    // A processor in client mode takes only a usable that allows it.
    virtual bool IsUseInClientMode() const = 0;
    // Back to the usable's resting state (marks cleared, controllers reset,
    // binding kept); with `force` even when the usable is not marked.
    virtual void Reset(bool force) = 0;
    // A processor takes the usable as one of its own: `owner` (the
    // processor's owner) holds it. Attaching to the actor already held does
    // nothing.
    virtual void Attach(iaIACTOR* owner) = 0;
    // The usable's contexts are chained to a processor's context for this
    // frame, and unchained.
    virtual void Bind(ctrlCONTEXT* processorContext) = 0;
    virtual void Unbind() = 0;
    // The marked controllers' step ahead of the main and UI passes.
    virtual void ExecuteMarked() = 0;
    // Runs the marked controllers in the current pass.
    virtual void ProcessMarked() = 0;
    // Every controller's update (after the modify-context pass).
    virtual void UpdateControllers() = 0;
    // Merges the flags of the usable's context and of its controllers'.
    virtual void UpdateFlags() = 0;
    // The reference to the actor that holds the usable; null when none is
    // kept.
    virtual const dsWEAK_REF<iaIACTOR>* GetHolderRef() const = 0;
    // The context the usable binds to a processor's (null while unbound).
    virtual ctrlCONTEXT* GetBoundParent() const = 0;
};
