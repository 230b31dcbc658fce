// The AI units as the actor subsystem sees them: whether an actor is an AI
// unit (of the `ai_brain` kind) and whether that unit is dead.
//
// The AI library sits above the actors, so it installs its answers here
// (aiSetUnitQuery) when it registers its classes; until then no actor is an
// AI unit. Domain kinds that spare dead units or push them differently ask
// through aiIsBrain and aiIsUnitDead.
//
// Main thread only.
#pragma once

class iaIACTOR;

class aiUNIT_QUERY {
public:
    virtual ~aiUNIT_QUERY() = default;
    // The actor is an AI unit.
    virtual bool IsBrain(const iaIACTOR* actor) const = 0;
    // The unit's dead query; asked only of AI units.
    virtual bool IsDead(const iaIACTOR* actor) const = 0;
    // The brain's two flags its body sends to the other machines; asked
    // only of AI units. Neither set here.
    virtual void GetNetFlags(const iaIACTOR* /*actor*/, bool& first, bool& second) const
    {
        first = false;
        second = false;
    }
};

// Installs the AI's answers (null: no actor is an AI unit); the caller
// keeps the object alive while it is installed.
void aiSetUnitQuery(const aiUNIT_QUERY* query);
const aiUNIT_QUERY* aiGetUnitQuery();

// False for null and while no query is installed.
bool aiIsBrain(const iaIACTOR* actor);
// An AI unit whose dead query answers true.
bool aiIsDeadUnit(const iaIACTOR* actor);
// The unit's two network flags (aiUNIT_QUERY::GetNetFlags); false, both
// false, for what is no AI unit.
bool aiGetBrainNetFlags(const iaIACTOR* actor, bool& first, bool& second);
