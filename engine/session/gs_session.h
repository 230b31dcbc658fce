// A game session as the other subsystems see it, and the value type of
// its handles, the script type "Session".
//
// A stand-in: the session record holds nothing yet; the sessions' own
// subsystem fills it. The statistics keep a session while one runs and
// hand it to the leaderboard write (engine/user/gs_user_stat.h).
//
// "Session" values hold a shared handle (ds_handle.h): no members beyond
// "ref_New", no conversions, the text "undef", nothing in a bit stream;
// the default value owns a new session.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"

class gsSESSION {
public:
    gsSESSION() = default;
    gsSESSION(const gsSESSION&) = delete;
    gsSESSION& operator=(const gsSESSION&) = delete;
};

using gsSESSION_REF = ds_data::REF_TYPE<gsSESSION>;

namespace ds_data {

template <>
struct REF_TRAITS<gsSESSION> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "Session";
};

}   // namespace ds_data

// The value type, put in the type table on first use.
const dsDATA_TYPE& gsGetSessionRefType();
// A new value sharing the handle; empty for an empty handle.
dsDATA gsDataFromSession(const gsSESSION_REF& session);
// A share of the value's session into `out`; false (out untouched) for a
// value of another type.
bool gsDataToSession(const dsDATA& value, gsSESSION_REF& out);
