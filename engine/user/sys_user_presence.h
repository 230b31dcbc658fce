// The platform side of one user's rich presence, and the value type
// "refSYS_USER_PRESENCE" that carries one in a dsDATA.
//
// sysUSER_PRESENCE holds one share of its user's handle for its life. The
// rich-presence manager (gs_rich_presence.h) hands it the user's mode and
// the mode's property values; Publish passes them to the store layer's
// presence service (platform/plt_store_presence.h) under the user's id:
// the mode's id and text, then each property of the mode's list that has a
// value, in the list's order, as text.
//
// "refSYS_USER_PRESENCE" values hold a shared handle on a presence object,
// like "refSYS_USER" (sys_user.h): no members, no conversions, no
// comparison (-1), the text "undef", nothing written to a bit stream. Its
// default value owns a new presence object of a new plain sysUSER.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/user/sys_user.h"

class sysUSER_PRESENCE {
public:
    using REF = ds_data::REF_TYPE<sysUSER_PRESENCE>;

    // A presence of a new plain sysUSER.
    sysUSER_PRESENCE();
    explicit sysUSER_PRESENCE(const sysUSER::REF& user) : m_user(user) {}
    sysUSER_PRESENCE(const sysUSER_PRESENCE&) = delete;
    sysUSER_PRESENCE& operator=(const sysUSER_PRESENCE&) = delete;
    virtual ~sysUSER_PRESENCE() = default;

    // Starts the mode: its property list replaces the old one and the
    // values set so far are dropped.
    virtual void SetMode(dsSTRID mode, const dsSTRING& text, const dsVECTOR<dsSTRID>& properties);
    // The property's value, kept as text until the next mode.
    virtual void SetProperty(dsSTRID property, const dsDATA& value);
    virtual void Publish();

    const sysUSER::REF& GetUser() const { return m_user; }

    // A new owned presence object of the user: count 1.
    static REF Create(const sysUSER::REF& user);

private:
    struct VALUE {
        dsSTRID property;
        dsSTRING text;
    };

    sysUSER::REF m_user;
    dsSTRID m_mode;
    dsSTRING m_text;
    dsVECTOR<dsSTRID> m_properties;
    dsVECTOR<VALUE> m_values;
};

namespace ds_data {

template <>
struct REF_TRAITS<sysUSER_PRESENCE> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refSYS_USER_PRESENCE";

    static bool HasFunction(dsSTRID) { return false; }
    static bool HasProperty(dsSTRID) { return false; }
    static bool CallFunction(dsSTRID, REF_TYPE<sysUSER_PRESENCE>&, dsDATA*, int, dsDATA*) { return false; }
    static bool GetProperty(dsSTRID, const REF_TYPE<sysUSER_PRESENCE>&, dsDATA*) { return false; }
    static bool SetProperty(dsSTRID, REF_TYPE<sysUSER_PRESENCE>&, const dsDATA*) { return false; }
};

}   // namespace ds_data

// The value type "refSYS_USER_PRESENCE", put in the type table on first use.
const dsDATA_TYPE& sysGetRefUserPresenceType();
// A new value sharing the handle; empty for an empty handle.
dsDATA sysDataFromUserPresence(const sysUSER_PRESENCE::REF& presence);
// A share of the value's handle into `out`; false for another type.
bool sysDataToUserPresence(const dsDATA& value, sysUSER_PRESENCE::REF& out);
