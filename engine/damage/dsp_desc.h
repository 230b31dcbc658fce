// Attack dispatchers: the class descriptions that turn one shot into its
// effect on the world, kept in the registry "dispatchers" (a BRAND, replace
// flag set).
//
// dspDESC (class `dsp_base`) carries what every kind has: a damage list
// (`damages`, key "damage": present, the list is rebuilt, absent, the
// current one stays), whether the end effect is scaled by the hit body's
// size ("isScaleEE", false unless the section says so: never taken from a
// template) and the end-effect set by surface kind ("end_effect",
// fx/ee_set.h: its objects are added to those of the class it derives
// from). The kinds that create entities (instant hit `dsp_inst`,
// projectile `dsp_pjl`, thrown object `dsp_phys`) derive from it in
// engine/attack and register there (dspRegisterDispatchers); the physical
// container's "nameDisp" and the character's glass breaking find
// dispatchers here by name and hand them a hit (ApplyDamage, then the end
// effect, dsp_effect_queue.h).
//
// Named dispatchers are the registry's classes: a class registered in code
// or derived from data under one of them. dspFindDispatcher parses the
// class when it has not been parsed and hands out its prototype, so every
// user of one name shares one description; its `name` is the class's name.
//
// What a dispatcher reports about its shots (atkDISPATCH_INFO) is filled
// once per parse, on the first request (FillInfo).
//
// Main thread only; descriptions are counted (dscDESC).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actor/dsc_desc.h"
#include "engine/damage/dmg_dispatcher_list.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/fx/ee_set.h"

class BRAND;
class psSECTION;
class atkSHOT_CONTEXT;
struct dspPARAMS;

// What a dispatcher reports: flag bits, the launch speed and the downward
// acceleration of what it launches.
struct atkDISPATCH_INFO {
    enum : uint8_t {
        HAS_SPEED = 0x01,
        HAS_ACCELERATION = 0x02,
        INSTANT = 0x04,
        PROJECTILE = 0x08,
        THROWN = 0x10,
        // The shot reaches its target along a straight line at once or by a
        // class that keeps flying (not an entity that stops on its own).
        DIRECT = 0x20,
    };
    uint8_t flags = 0;
    float speed = 0.0f;
    float acceleration = 0.0f;
};

class dspDESC : public dscDESC {
public:
    dspDESC() = default;
    dspDESC(const dspDESC&) = default;
    dspDESC& operator=(const dspDESC&) = default;
    ~dspDESC() override;

    // The registry's parse slot: ReadParams.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The keys of the top; then the stored report is dropped.
    virtual void ReadParams(const psSECTION& section);
    // Delivers one shot. Nothing here.
    virtual void Dispatch(atkSHOT_CONTEXT& context);
    // Dispatches the damage list with the parameters, in list order.
    virtual void ApplyDamage(dspPARAMS& params);
    // A hit another machine sent: the parameters' entities from their
    // network ids, then ApplyDamage.
    virtual void ApplyRemote(dspPARAMS& params);
    // The report of this kind: HAS_ACCELERATION here.
    virtual void FillInfo(atkDISPATCH_INFO& info) const;

    // The report, filled on the first request after a parse.
    const atkDISPATCH_INFO& GetDispatchInfo();

    bool isScaleEE = false;
    dsSTRING name;
    dmgDISPATCHER_LIST damages;
    eeSET endEffects;

private:
    // Shared by copies until either reads its parameters.
    std::shared_ptr<atkDISPATCH_INFO> m_info;
};

// The registry "dispatchers" with `dsp_base` registered (made on the first
// call; the same registry afterwards). The kinds of engine/attack register
// in it after this.
BRAND* dspCreateDispatcherRegistry();
// The registry; null before dspCreateDispatcherRegistry or after
// dspDestroyDispatcherRegistry.
BRAND* dspGetDispatcherRegistry();
// Destroys the registry and its prototypes (descriptions still held
// elsewhere live on).
void dspDestroyDispatcherRegistry();

// The description named `name` (any letter case), parsed, with its `name`
// set to the class's name; null for an empty or unknown name or without a
// registry.
dsREF_PTR<dspDESC> dspFindDispatcher(const char* name);
// The key as a name, whose default is the current dispatcher's name: a
// non-empty value gives dspFindDispatcher of it (null when unknown), an
// empty one the current dispatcher again.
dsREF_PTR<dspDESC> dspSelectDispatcher(const psSECTION& section, const char* key, dspDESC* current);
