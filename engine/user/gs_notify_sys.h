// The notification system: engine events named in data relayed as other
// events, with parameters rebuilt by converters (ntf_converters.h).
//
// Its behaviour comes from the class "notify_sys" of the class-description
// registry "classes/drovanet" (engine/actor/brand.h; "notify_sys.cls",
// section "root"). Each key of that section is one subscription:
// "subscribe" (the event listened to), "debug" (works only while the
// configuration key "Debug.DbgShowTrophyLog" is true), "iterate"
// ("player_id": once per entry of the player list, else once), "event"
// (the event fired) and "params" (the converter section). A relay runs the
// converter into one output list and fires the target event with it once
// per iteration (the list is not emptied between passes), then resets the
// iterator; with no players a "player_id" subscription fires nothing.
//
// ntfNotifySysCreate makes the registry and the system (true);
// ntfNotifySysDestroy deletes the registry, then the system, which
// unsubscribes everything.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/user/ntf_converters.h"

class BRAND;

struct ntfSUBSCRIPTION {
    dsSTRID name;
    dsSTRING sourceEvent;
    dsSTRING targetEvent;
    bool debug = false;
    std::unique_ptr<ntfITERATOR> iterator;
    ntfCONVERTER_PTR converter;
};

// The class "notify_sys": its subscriptions, in key order.
class ntfNOTIFY_DESC final : public dscDESC {
public:
    explicit ntfNOTIFY_DESC(BRAND* brand = nullptr) : m_brand(brand) {}
    void DeclareFields(const psSECTION& section, const char* context) override;
    const std::vector<std::shared_ptr<ntfSUBSCRIPTION>>& GetSubscriptions() const { return m_subscriptions; }

private:
    BRAND* m_brand;
    std::vector<std::shared_ptr<ntfSUBSCRIPTION>> m_subscriptions;
};

class ntfNOTIFY_SYS final : public dsEVENT_HANDLER {
public:
    ntfNOTIFY_SYS() = default;
    ntfNOTIFY_SYS(const ntfNOTIFY_SYS&) = delete;
    ntfNOTIFY_SYS& operator=(const ntfNOTIFY_SYS&) = delete;
    ~ntfNOTIFY_SYS() override;

    // Keeps the description and subscribes to every source event (cookie:
    // the subscription's position).
    void Init(const ntfNOTIFY_DESC* desc);
    void HandleEvent(const dsEVENT* event) override;
    // The description; null before Init.
    const ntfNOTIFY_DESC* GetDesc() const { return m_desc.Get(); }

private:
    dsREF_PTR<const ntfNOTIFY_DESC> m_desc;
    std::vector<int32_t> m_sourceEvents;
    std::vector<int32_t> m_targetEvents;
    std::optional<bool> m_showTrophyLog;
};

// The start-up and shut-down of the system and its registry.
bool ntfNotifySysCreate();
void ntfNotifySysDestroy();
// The system and its registry; null outside the two calls.
ntfNOTIFY_SYS* ntfGetNotifySys();
BRAND* ntfGetNotifyBrand();
