// Attack dispatchers by name: the registry through which gameplay code
// finds the dispatcher a class names (a physical category's "nameDisp",
// the melee dispatcher "dsp_melee") and hands it an attack.
//
// An attack is a dspPARAMS: its source and a second entity (weak
// references), the point, direction, scale and radius, and the target hit:
// an instance and its part (flags dspHIT_INSTANCE_PART), or a point only.
// A dispatcher's Dispatch delivers it; its HitFollowUp then records the
// hit for the dispatcher with a factor, which the caller works out: the
// least of 1.0 and the source's current physics part's radius when the
// dispatcher asks for it (UsesRadiusFactor), else 1.0.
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

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class objINSTANCE;

// Hit flags of a target: the hit names an instance and its part.
constexpr uint32_t dspHIT_INSTANCE_PART = 0x8002;

// What an attack hits: an instance and its part, or a point alone (no
// instance, flags 0).
struct dspHIT {
    objINSTANCE* instance = nullptr;
    int32_t part = -1;
    uint32_t flags = 0;
    m3dV point = m3dV{0.0f, 0.0f, 0.0f};
};

struct dspPARAMS {
    dsWEAK_REF<entENTITY> source;
    dsWEAK_REF<entENTITY> second;
    dspHIT target;
    m3dV point = m3dV{0.0f, 0.0f, 0.0f};
    m3dV direction = m3dV{0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    float radius = 0.0f;
};

class atkDISPATCHER {
public:
    virtual ~atkDISPATCHER() = default;
    // Delivers the attack.
    virtual void Dispatch(const dspPARAMS& params) = 0;
    // Records a hit of `source` for the dispatcher with the factor.
    virtual void HitFollowUp(entENTITY* source, const dspHIT& hit, float factor) = 0;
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
