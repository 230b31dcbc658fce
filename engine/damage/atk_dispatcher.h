// Attack dispatchers by name: the registry through which gameplay code
// finds the dispatcher a class names (a physical category's "nameDisp",
// the melee dispatcher "dsp_melee") and hands it an attack.
//
// An attack is a dspPARAMS (dsp_params.h): the hit record of its target, its
// sender and shooter, origin, direction, scale and radius. A dispatcher's
// Dispatch delivers it; its HitFollowUp then records the hit for the
// dispatcher with a factor, which the caller works out: the least of 1.0
// and the source's current physics part's radius when the dispatcher asks
// for it (UsesRadiusFactor), else 1.0.
//
// The least form: the registry, the parameter record and the dispatcher's
// interface. The dispatcher kinds of the attack subsystem register
// themselves here; none is registered by the engine yet.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/damage/dsp_params.h"
#include "engine/ds/ds_string.h"

class entENTITY;

class atkDISPATCHER {
public:
    virtual ~atkDISPATCHER() = default;
    // Delivers the attack.
    virtual void Dispatch(const dspPARAMS& params) = 0;
    // Records a hit of `source` for the dispatcher with the factor.
    virtual void HitFollowUp(entENTITY* source, const entHIT_INFO& hit, float factor) = 0;
    // Whether the follow-up's factor is the source part's radius.
    virtual bool UsesRadiusFactor() const { return false; }
};

class atkDISPATCHER_REGISTRY {
public:
    // The program-wide registry (made on first use).
    static atkDISPATCHER_REGISTRY& Get();

    // Takes the dispatcher under the name. An empty name, a null dispatcher
    // or a name already taken (whatever the letter case) is refused and
    // logged; the dispatcher is then destroyed.
    bool Add(const char* name, std::unique_ptr<atkDISPATCHER> dispatcher);
    // The dispatcher of that name, whatever the letter case; null for an
    // empty or unknown name.
    atkDISPATCHER* Find(const char* name) const;
    // Destroys the dispatcher of that name; false when none.
    bool Remove(const char* name);
    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    // Destroys every dispatcher (shut-down and tests).
    void Clear() { m_entries.clear(); }

private:
    struct ENTRY {
        dsSTRING name;
        std::unique_ptr<atkDISPATCHER> dispatcher;
    };
    std::vector<ENTRY> m_entries;
};
