/*
 * Connects script calls on a statistics helper to a process-wide table of service functions.
 * Registering the type binds two method names to free functions that forward to the helper, and
 * the helper calls whichever services are set, passing its own session.
 */
#include "engine/online/gs_stats_helper.h"

namespace {

const STATS_HELPER_SERVICES* gStatsServices = nullptr;

void StartHelper(STATS_HELPER& helper) { helper.Start(); }
void EndHelperGame(STATS_HELPER& helper) { helper.EndGame(); }

struct HELPER_METHODS {
    ds_data_call::FreeHandler<false, STATS_HELPER, void> start{&StartHelper};
    ds_data_call::FreeHandler<false, STATS_HELPER, void> endGame{&EndHelperGame};
};

int RegisterStatsHelperType()
{
    using TYPE = ds_data::dsDATA_TYPE_IMPL<STATS_HELPER::REF>;
    const int index = TYPE::Register();
    // Static so that the handler addresses given to the table stay valid after this function
    // returns.
    static const HELPER_METHODS methods;
    auto& table = ds_data::RefMethods<STATS_HELPER>();
    table.Add(dsSTRID("Start"), &methods.start);
    table.Add(dsSTRID("EndGame"), &methods.endGame);
    return index;
}

}   // namespace

void gsSetStatsHelperServices(const STATS_HELPER_SERVICES* services) { gStatsServices = services; }

void STATS_HELPER::Start()
{
    if (gStatsServices && gStatsServices->setSession)
        gStatsServices->setSession(m_session.Get());
}

void STATS_HELPER::EndGame()
{
    if (!gStatsServices)
        return;
    // The user update runs first, while the session set by Start has not yet been replaced by
    // null.
    if (gStatsServices->updateActiveUser)
        gStatsServices->updateActiveUser();
    if (gStatsServices->setSession)
        gStatsServices->setSession(nullptr);
}

const dsDATA_TYPE& gsGetStatsHelperType()
{
    static const int index = RegisterStatsHelperType();
    (void)index;
    return ds_data::dsDATA_TYPE_IMPL<STATS_HELPER::REF>::Instance();
}
