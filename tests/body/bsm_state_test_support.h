// A stand-in for the machine above a body state in the state tests: it
// records the events the state sends, keeps the change records the state
// raises, and says whether it runs the synchronisation.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/fsm_sync.h"

namespace bsm_test {

class MACHINE_STUB;

class MACHINE_STUB_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override;
};

class MACHINE_STUB : public fsmSTATE {
public:
    MACHINE_STUB()
    {
        UseEventHook();
        SetDescription(&m_desc);
    }

    void HandleEventId(fsmEVENT_ID eventId) override { events.push_back(eventId.GetStr()); }
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        events.push_back(eventId.GetStr());
        lastData = data;
        if (inspect)
            inspect(eventId.Id(), data);
    }
    bool IsRootFlagSet() const override { return ownsSync; }
    void OnChange(fsmCHANGE_NOTICE* notice) { changes.push_back(std::move(notice->record)); }

    bool ownsSync = false;
    std::vector<std::string> events;
    void* lastData = nullptr;
    // Called with each event as it arrives, while its data is alive.
    std::function<void(dsSTRID eventId, void* data)> inspect;
    std::vector<std::unique_ptr<fsmSYNC_RECORD>> changes;

private:
    MACHINE_STUB_DESC m_desc;
};

inline const fsmEVENT_MAP* MACHINE_STUB_DESC::GetEventMap() const
{
    static fsmEVENT_MAP* map = nullptr;
    return fsmBuildClassEventMap(map, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& m) {
        m.AddEventHandler(fsmGetChangeActivateEventId(), fsmBindEvent<MACHINE_STUB, &MACHINE_STUB::OnChange>());
    });
}

}   // namespace bsm_test
