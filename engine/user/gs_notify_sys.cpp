/*
 * Turns engine events into other events as a parsed description directs. ntfNotifySysCreate
 * registers the class, parses its tree and passes the resulting ntfNOTIFY_DESC to Init, which
 * subscribes the system once per subscription. The subscription's index travels as the event
 * cookie and leads HandleEvent back to its iterator, converter and target event.
 */
#include "engine/user/gs_notify_sys.h"

#include "engine/actor/brand.h"
#include "engine/ps/ap_config.h"

namespace {

constexpr char kNotifyBrandName[] = "classes/drovanet";

ntfNOTIFY_SYS* gNotifySys = nullptr;
BRAND* gNotifyBrand = nullptr;

// The notification registry. The brand list may delete it (BRAND_LIST::
// Destroy, or a brand deleted through the list): it is then forgotten here
// too, so that the system's destruction does not delete it again.
class NOTIFY_BRAND : public BRAND {
public:
    NOTIFY_BRAND() : BRAND(kNotifyBrandName, false) {}
    ~NOTIFY_BRAND() override
    {
        // Compares with this, so that deleting another registry of this class leaves the global
        // alone.
        if (gNotifyBrand == this)
            gNotifyBrand = nullptr;
    }
};

}   // namespace

void ntfNOTIFY_DESC::DeclareFields(const psSECTION& section, const char*)
{
    m_subscriptions.clear();
    for (int i = 0; i < section.Count(); ++i) {
        const psSECTION keys = psSECTION::FromData(section.GetValueAt(i));
        auto subscription = std::make_shared<ntfSUBSCRIPTION>();
        subscription->name = section.GetKeyName(i);
        subscription->sourceEvent = keys.GetStringDef("subscribe", dsSTRING());
        subscription->debug = keys.GetBoolDef("debug", 0) != 0;
        // Only "player_id" selects the player iterator; any other text, or none, means one round
        // per event.
        if (keys.GetStringDef("iterate", dsSTRING()) == "player_id")
            subscription->iterator = std::make_unique<ntfPLAYER_ITERATOR>();
        else
            subscription->iterator = std::make_unique<ntfONCE_ITERATOR>();
        subscription->targetEvent = keys.GetStringDef("event", dsSTRING());
        // The converter is given a raw pointer to the iterator, so the iterator has to be made
        // first. Moving the shared pointer later does not move the subscription, and the address
        // stays good.
        const ntfBUILD_CONTEXT context{m_brand, subscription->iterator.get()};
        if (keys.HasKey("params"))
            subscription->converter = ntfBuildConverter(keys.GetSectionDef("params"), context);
        else
            subscription->converter = std::make_unique<ntfNULL_CONVERTER>(dsSTRID("params"));
        m_subscriptions.push_back(std::move(subscription));
    }
}

ntfNOTIFY_SYS::~ntfNOTIFY_SYS()
{
    // The cookie must equal the one given in Init, hence the index.
    for (size_t i = 0; i < m_sourceEvents.size(); ++i)
        dsEVENT_MGR::Unsubscribe(m_sourceEvents[i], this, uint32_t(i));
}

void ntfNOTIFY_SYS::Init(const ntfNOTIFY_DESC* desc)
{
    m_desc = dsREF_PTR<const ntfNOTIFY_DESC>(desc);
    if (!desc)
        return;
    const auto& subscriptions = desc->GetSubscriptions();
    // Each pass adds one entry to both vectors, so position i means the same subscription in the
    // description, the sources and the targets.
    for (size_t i = 0; i < subscriptions.size(); ++i) {
        const int32_t source = dsEVENT_MGR::RegisterEvent(dsSTRID(subscriptions[i]->sourceEvent));
        dsEVENT_MGR::Subscribe(source, this, uint32_t(i));
        m_sourceEvents.push_back(source);
        m_targetEvents.push_back(dsEVENT_MGR::RegisterEvent(dsSTRID(subscriptions[i]->targetEvent)));
    }
}

void ntfNOTIFY_SYS::HandleEvent(const dsEVENT* event)
{
    if (!m_desc || event->cookie >= m_desc->GetSubscriptions().size())
        return;
    const ntfSUBSCRIPTION& subscription = *m_desc->GetSubscriptions()[event->cookie];
    if (subscription.debug) {
        // The setting is looked up at the first debug event and then remembered, also when there
        // was no global configuration; a later change has no effect on this system.
        if (!m_showTrophyLog) {
            bool show = false;
            const apCONFIG* config = apConfigGetGlobal();
            m_showTrophyLog = config && config->GetBool("Debug", "DbgShowTrophyLog", show) && show;
        }
        if (!*m_showTrophyLog)
            return;
    }
    dsVECTOR_PARAM_LIST output;
    ntfITERATOR& iterator = *subscription.iterator;
    while (!iterator.AtEnd()) {
        subscription.converter->Convert(*event, output);
        dsEVENT_MGR::FireEvent(m_targetEvents[event->cookie], &output);
        iterator.Next();
    }
    // The iterator lives in the subscription and is left at its end by the loop. Without the reset
    // the next event would fire nothing.
    iterator.Reset();
}

bool ntfNotifySysCreate()
{
    if (gNotifySys)
        return true;
    gNotifyBrand = new NOTIFY_BRAND();
    BRAND* brand = gNotifyBrand;
    // The description reads the registry it was made for; the class's
    // create function is a plain function, so it finds it in the global.
    BRAND_ENTRY* entry = BrandRegisterClass(
        brand, "notify_sys", "null", [] { return static_cast<dscDESC*>(new ntfNOTIFY_DESC(ntfGetNotifyBrand())); },
        [](dscDESC* destination, const dscDESC* source) {
            *static_cast<ntfNOTIFY_DESC*>(destination) = *static_cast<const ntfNOTIFY_DESC*>(source);
        });
    gNotifySys = new ntfNOTIFY_SYS;
    // Without an entry the system still exists, but it has no description and handles no events.
    if (entry) {
        brand->ParseDescTree(entry);
        gNotifySys->Init(dynamic_cast<const ntfNOTIFY_DESC*>(entry->prototype.Get()));
    }
    return true;
}

void ntfNotifySysDestroy()
{
    // The pointer may already be null when the brand list deleted the registry; the delete then
    // does nothing.
    delete gNotifyBrand;   // (its destructor forgets it)
    delete gNotifySys;
    gNotifySys = nullptr;
}

ntfNOTIFY_SYS* ntfGetNotifySys() { return gNotifySys; }

BRAND* ntfGetNotifyBrand() { return gNotifyBrand; }
