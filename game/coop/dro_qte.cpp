/*
 * Supplies what the quick-time event states share: their event ids and names, the position and
 * velocity record sent through a bit stream, and the registration of their kinds. One table,
 * indexed by qteEVENT, feeds both qteEventId and qteEventName. Registration is split over two
 * factories: the balk, multitap and bleeding timer kinds join the existing human registry, while
 * the spring and qte_skip_sync kinds go into the "qte" factory that qteRegistry makes and owns.
 */
#include "game/coop/dro_qte.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/body/bsm_state_registry.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "game/coop/dro_bleeding_timer.h"
#include "game/coop/dro_qte_balk.h"
#include "game/coop/dro_qte_multitap.h"
#include "game/coop/dro_qte_spring.h"

namespace {

struct QTE_EVENT_TEXT {
    const char* group;   // null: the event part alone
    const char* name;
    // The whole name written out for qteEventName; it has to agree with the two parts, as
    // "qte_balk" and "on" give "qte_balk__on".
    const char* text;
};

// Rows are found by position, so they must stand in the order of qteEVENT. One row too many does
// not compile, but a missing row does: the entries after it shift and the last one is left with
// null texts.
constexpr std::array<QTE_EVENT_TEXT, int(qteEVENT::COUNT)> kQteEventTexts = {{
    {"qte_balk", "on", "qte_balk__on"},
    {"qte_balk", "off", "qte_balk__off"},
    {"qte_balk", "safe_on", "qte_balk__safe_on"},
    {"qte_balk", "safe_off", "qte_balk__safe_off"},
    {"qte_balk", "set_force", "qte_balk__set_force"},
    {"qte_balk", "reset_tilt", "qte_balk__reset_tilt"},
    {"qte_balk", "balance_min", "qte_balk__balance_min"},
    {"qte_balk", "balance_max", "qte_balk__balance_max"},
    {"qte_balk", "balance_off", "qte_balk__balance_off"},
    {"qte_balk", "up_on", "qte_balk__up_on"},
    {"qte_balk", "up_off", "qte_balk__up_off"},
    {"qte_multitap", "on", "qte_multitap__on"},
    {"qte_multitap", "off", "qte_multitap__off"},
    {"qte_multitap", "tap", "qte_multitap__tap"},
    {"qte_multitap", "start", "qte_multitap__start"},
    {"qte_multitap", "end", "qte_multitap__end"},
    {"qte_multitap", "tap_count_reached", "qte_multitap__tap_count_reached"},
    {"qte_multitap", "tap_velocity", "qte_multitap__tap_velocity"},
    {"qte_spring", "qte_spring_set_input_tap", "qte_spring__qte_spring_set_input_tap"},
    {"qte_spring", "qte_spring_set_input_twist", "qte_spring__qte_spring_set_input_twist"},
    {"qte_spring", "update_on", "qte_spring__update_on"},
    {"qte_spring", "update_off", "qte_spring__update_off"},
    {"qte_spring", "force_on", "qte_spring__force_on"},
    {"qte_spring", "force_off", "qte_spring__force_off"},
    {"qte_spring", "ai_ctrl_on", "qte_spring__ai_ctrl_on"},
    {"qte_spring", "ai_ctrl_off", "qte_spring__ai_ctrl_off"},
    {"qte_spring", "client_ctrl_on", "qte_spring__client_ctrl_on"},
    {"qte_spring", "bound_min", "qte_spring__bound_min"},
    {"qte_spring", "bound_middle", "qte_spring__bound_middle"},
    {"qte_spring", "bound_max", "qte_spring__bound_max"},
    {"qte_spring", "bound_min_delay", "qte_spring__bound_min_delay"},
    {"qte_spring", "bound_max_delay", "qte_spring__bound_max_delay"},
    {"qte_spring", "vel_threshold_lower", "qte_spring__vel_threshold_lower"},
    {"qte_spring", "vel_threshold_higher", "qte_spring__vel_threshold_higher"},
    {nullptr, "input_event", "input_event"},
    {nullptr, "evt_handler", "evt_handler"},
}};

fsmEVENT_MAP* gQteSkipSyncMap = nullptr;

fsmSTATE* NewQteSkipSync() { return new qteSKIP_SYNC_STATE(); }
fsmSTATE_DESC* NewQteSkipSyncDesc() { return new qteSKIP_SYNC_DESC(); }
void CopyQteSkipSyncDesc(const fsmSTATE_DESC& /*source*/, fsmSTATE_DESC& /*destination*/) {}

// Swapping twice gives the word back, so Write and Read share this one function. With byte swap
// on, 1.0f travels as 0x0000803F instead of 0x3F800000. It takes the bits as an integer because a
// swapped pattern need not be a meaningful float.
uint32_t QteStreamWord(uint32_t word, const ds::BIT_STREAM& stream)
{
    return stream.GetByteSwap() ? __builtin_bswap32(word) : word;
}

}   // namespace

const fsmKEPT_EVENT_ID& qteEventId(qteEVENT event)
{
    // Built on the first request of any: the ids live until exit.
    static const std::array<std::unique_ptr<fsmKEPT_EVENT_ID>, int(qteEVENT::COUNT)> ids = [] {
        std::array<std::unique_ptr<fsmKEPT_EVENT_ID>, int(qteEVENT::COUNT)> made;
        for (size_t i = 0; i < made.size(); ++i) {
            const QTE_EVENT_TEXT& text = kQteEventTexts[i];
            // Grouped events get their id from the two parts, the last two rows from the bare
            // name.
            made[i] = std::make_unique<fsmKEPT_EVENT_ID>(text.group ? fsmJoinEventId(text.group, text.name)
                                                                    : dsSTRID(text.name));
        }
        return made;
    }();
    // The index is not checked: COUNT is a size, not an event, and must not be passed.
    return *ids[size_t(event)];
}

const char* qteEventName(qteEVENT event) { return kQteEventTexts[size_t(event)].text; }

// --- the record ----------------------------------------------------------------------------

void qteSYNC_STATE::Write(ds::BIT_STREAM& stream) const
{
    // Position goes first, then velocity, 64 bits in all; Read depends on this order and these
    // widths.
    stream.Write(QteStreamWord(std::bit_cast<uint32_t>(position), stream), 32);
    stream.Write(QteStreamWord(std::bit_cast<uint32_t>(velocity), stream), 32);
}

bool qteSYNC_STATE::Read(ds::BIT_STREAM& stream, fsmSTATE& /*owner*/)
{
    uint32_t first = 0;
    uint32_t second = 0;
    // A record cut short is refused before either word is interpreted.
    if (!stream.Read(first, 32) || !stream.Read(second, 32) || stream.IsOverflow())
        return false;
    // Decoded into a local record, so that a refused one leaves the previous position and velocity
    // untouched.
    qteSYNC_STATE read;
    read.position = std::bit_cast<float>(QteStreamWord(first, stream));
    read.velocity = std::bit_cast<float>(QteStreamWord(second, stream));
    // The Part's record passes any bits on; a NaN or an infinity would stay
    // in the client's tilt or spring for good, so it is refused here.
    if (!qteIsFiniteSyncState(read)) {
        std::fprintf(stderr, "qte: a sync record with a position or velocity that is not finite was refused\n");
        return false;
    }
    position = read.position;
    velocity = read.velocity;
    return true;
}

bool qteIsFiniteSyncState(const qteSYNC_STATE& record)
{
    // Both values must pass: a position of 0.5 with an infinite velocity is refused as a whole.
    return std::isfinite(record.position) && std::isfinite(record.velocity);
}

// --- qte_skip_sync -------------------------------------------------------------------------

const fsmEVENT_MAP* qteSKIP_SYNC_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gQteSkipSyncMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = qteSKIP_SYNC_STATE;
        // Bound as a query rather than an event, because the asker reads the answer from the
        // object it passes in.
        map.AddQueryHandler(fsmQueryTypeNumber<fsmSKIP_SYNC>(), fsmBindQuery<S, &S::OnSkipSync>());
    });
}

// The return value says whether the query was answered, while the answer itself is in query->skip.
// A null query is left unanswered.
bool qteSKIP_SYNC_STATE::OnSkipSync(fsmSKIP_SYNC* query)
{
    if (!query)
        return false;
    query->skip = true;
    return true;
}

// --- registration --------------------------------------------------------------------------

bool qteRegisterStateTypes()
{
    fsmSTATE_FACTORY& human = bfsmHumanStateRegistry();
    qteAddBalkKinds(human);
    qteAddMultitapKind(human);
    qteAddBleedingTimerKind(human);
    // Called for its effect alone: the first call builds the "qte" factory, and every call makes
    // sure the library lists it.
    qteRegistry();
    return true;
}

fsmSTATE_FACTORY& qteRegistry()
{
    // Made once, destroyed at exit; entered in the library again after a
    // shut-down emptied it.
    static const std::unique_ptr<fsmSTATE_FACTORY> registry = [] {
        std::unique_ptr<fsmSTATE_FACTORY> made(fsmMakeCommonFactory("qte"));
        // Both kinds are added before the factory enters the library, so a lookup there does not
        // find it half filled.
        qteAddSpringKind(*made);
        made->AddKind("qte_skip_sync", &NewQteSkipSync, &NewQteSkipSyncDesc, &CopyQteSkipSyncDesc);
        return made;
    }();
    // Stands outside the one-time initialiser so that it runs on every call. The library receives
    // a plain pointer; the static above remains the owner.
    if (!fsmLibrary().FindFactory(registry->GetName()))
        fsmLibrary().AddFactory(registry->GetName(), registry.get());
    return *registry;
}
