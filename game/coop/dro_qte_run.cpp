/*
 * Plays a state machine description on its own, feeding it timed events at fixed steps and listing
 * what its states raise, each with the clock time. The root machine tells raised events from fed
 * ones by how deeply its handlers are nested. The runner registers the state types, builds the
 * machine with that root, resets it, then alternates between feeding due events and updating.
 */
#include "game/coop/dro_qte_run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/body/bsm_state_registry.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/ps/ps_section.h"
#include "game/coop/dro_qte.h"

namespace {

// The root of a run: notes what reaches it except the event being fed.
class QTE_RUN_ROOT final : public fsmMACHINE {
public:
    void HandleEventId(fsmEVENT_ID eventId) override
    {
        // Events a state raises without data come here first: noted now,
        // not when a step's queue hands them on.
        if (eventId.IsValid() && !(m_feeding && m_depth == 0))
            Note(eventId);
        // Raised around the base call, so whatever a state raises while handling the fed event
        // arrives at a depth above 0 and is noted.
        ++m_depth;
        fsmMACHINE::HandleEventId(eventId);
        --m_depth;
    }
    void Feed(fsmEVENT_ID eventId)
    {
        m_feeding = true;
        HandleEvent(eventId, nullptr);
        m_feeding = false;
    }

    std::vector<qteRUN_LINE>* lines = nullptr;
    float clock = 0.0f;

protected:
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        // Events without data were already noted in HandleEventId and would be listed twice.
        if (data && !(m_feeding && m_depth == 0))
            Note(eventId);
        ++m_depth;
        fsmMACHINE::ReceiveEvent(eventId, data);
        --m_depth;
    }

private:
    void Note(fsmEVENT_ID eventId)
    {
        if (lines)
            lines->push_back({clock, eventId.GetStr()});
    }

    bool m_feeding = false;
    int m_depth = 0;
};

fsmSTATE* NewQteRunRoot() { return new QTE_RUN_ROOT(); }

}   // namespace

bool qteRunDescription(const psSECTION& description, const std::vector<qteRUN_EVENT>& events, float seconds,
                       std::vector<qteRUN_LINE>& raised, std::string& error)
{
    fsmRegisterFsmTypes();
    bfsmRegisterHumanStateTypes(bfsmHumanStateRegistry());
    bfsmEnterStateRegistries();
    qteRegisterStateTypes();
    if (description.GetSectionDef("states").IsNull()) {
        error = "no description (no \"states\" section)";
        return false;
    }
    fsmDESC_REF ref = fsmLibrary().ParseDesc(description, fsmDESC_REF(), "qte_run", &bfsmHumanStateRegistry());
    if (!ref.factory || ref.IsEmpty()) {
        error = "no state registry \"" + std::string(description.GetStringDef("nameStateFactory", dsSTRING()).CStr()) +
                "\"";
        return false;
    }
    // Must be set before Instantiate, which creates the root through it.
    ref.rootCreator = &NewQteRunRoot;
    dsSHARED_PTR<fsmMACHINE> machine = ref.Instantiate();
    auto* root = dynamic_cast<QTE_RUN_ROOT*>(machine.Get());
    if (!root) {
        error = "the description makes no machine";
        return false;
    }
    // Attached before the reset, so events raised on entry are listed at time 0.
    root->lines = &raised;
    root->Feed(fsmGetResetEventId());
    std::vector<bool> fed(events.size(), false);
    // The small tolerance keeps rounding from adding a step: a quotient of 10.00001 gives 10, not
    // 11. Zero or negative seconds give no step, only the feeding at time 0.
    const int steps = int(std::ceil(std::max(seconds, 0.0f) / qteRUN_STEP - 1e-4f));
    for (int step = 0; step <= steps; ++step) {
        const float start = float(step) * qteRUN_STEP;
        root->clock = start;
        // The fed flags let the list be unsorted; events due in the same pass go in list order.
        for (size_t i = 0; i < events.size(); ++i)
            if (!fed[i] && events[i].time <= start + 1e-4f) {
                fed[i] = true;
                root->Feed(fsmEVENT_ID(dsSTRID(events[i].name.c_str())));
            }
        // The last pass only feeds, so events due at the very end still arrive.
        if (step == steps)
            break;
        // Events raised by an update carry the time of the step's end.
        root->clock = start + qteRUN_STEP;
        root->Update(qteRUN_STEP);
    }
    root->lines = nullptr;
    return true;
}

bool qteParseRunEvent(const char* text, qteRUN_EVENT& event)
{
    const char* at = text ? std::strrchr(text, '@') : nullptr;
    if (!at || at == text || at[1] == '\0')
        return false;
    char* end = nullptr;
    const float time = std::strtof(at + 1, &end);
    // Refuses trailing text such as "1.5s", and "inf" and "nan", which strtof accepts.
    if (!end || *end != '\0' || !std::isfinite(time) || time < 0.0f)
        return false;
    event.name.assign(text, size_t(at - text));
    event.time = time;
    return true;
}
