// The holder reference of a usable: which actor holds the usable now.
//
// A usable (a smart object's use point, a weapon lying about) is held by
// the actor whose use processor attached it. The controllers the usable
// creates ask their owner for this reference when they decide whether they
// are enabled (fsm/ctrl_base.h: an "external" controller is off while the
// usable is held, an "internal" one while it is not). The reference is
// weak: a holder that is destroyed reads as no holder.
//
// The least the controllers need of the usable so far; the usable itself
// (its controllers, passes and use actions) builds on it.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_ref.h"
#include "engine/fsm/ctrl_base.h"

class iaIACTOR;

class useUSABLE_HOLDER : public ctrlOWNER {
public:
    useUSABLE_HOLDER() = default;
    useUSABLE_HOLDER(const useUSABLE_HOLDER&) = delete;
    useUSABLE_HOLDER& operator=(const useUSABLE_HOLDER&) = delete;
    // Releases the reference.
    ~useUSABLE_HOLDER() override;

    // The actor now holds the usable; attaching to the actor already held
    // does nothing. A null actor detaches.
    void Attach(iaIACTOR* actor);
    // No actor holds the usable.
    void Detach();
    // The live holder; null when none holds it or the holder has gone.
    iaIACTOR* GetHolder() const { return m_holder.Get(); }

    const dsWEAK_REF<iaIACTOR>* GetHolderRef() const override { return &m_holder; }

private:
    dsWEAK_REF<iaIACTOR> m_holder;
};
