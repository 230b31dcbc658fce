// The online statistics helper: what starts and ends the statistics of a
// game session (engine/user/gs_user_stat.h, which registers its services
// here, being the later subsystem).
//
// STATS_HELPER holds its session (engine/session/gs_session.h; a new one
// when made). "Start" hands it to the statistics; "EndGame" has the
// statistics write for the active user, then stop the session. Without
// the services both do nothing.
//
// The script type "refSTATS_HELPER" carries a helper: methods "Start" and
// "EndGame"; "ref_New" and the default value give a new helper.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/session/gs_session.h"

struct STATS_HELPER_SERVICES {
    // The session the statistics count (null: none).
    void (*setSession)(gsSESSION* session) = nullptr;
    // The statistics' write for the active user.
    void (*updateActiveUser)() = nullptr;
};

// The services the helpers call; null: none. The pointer must stay valid.
void gsSetStatsHelperServices(const STATS_HELPER_SERVICES* services);

class STATS_HELPER {
public:
    using REF = ds_data::REF_TYPE<STATS_HELPER>;

    STATS_HELPER() : m_session(gsSESSION_REF::Create()) {}
    STATS_HELPER(const STATS_HELPER&) = delete;
    STATS_HELPER& operator=(const STATS_HELPER&) = delete;

    void Start();
    void EndGame();

    const gsSESSION_REF& GetSession() const { return m_session; }

private:
    gsSESSION_REF m_session;
};

namespace ds_data {

template <>
struct REF_TRAITS<STATS_HELPER> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refSTATS_HELPER";
};

}   // namespace ds_data

// The value type with its methods, put in the type table on first use.
const dsDATA_TYPE& gsGetStatsHelperType();
