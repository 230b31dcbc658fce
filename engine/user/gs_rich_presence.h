// Rich presence: what each local user is doing, told to the platform.
//
// gsRICH_PRESENCE reads "rich_presence.ps" once at creation: "Modes"
// (sections {"id", "str", "properties"}: the properties the mode shows, in
// order), "Properties" (sections {"id", "state"}: the event variable that
// carries the property's value) and "DefaultMode" (set for every user slot
// at creation; empty: none). Each slot's mode is kept in its data list
// (gs_user_mng.h) under "presence_mode", its presence object
// (sys_user_presence.h), made on the slot's first mode, under
// "presence_sys". Setting a mode hands the presence object the mode and the
// current values of its declared properties, then publishes; setting the
// mode a slot already has sends nothing. While some slot's mode shows a
// property the manager listens to its variable's change event (one
// subscription however many slots share it); a change sets the property
// on each slot whose mode shows it and publishes each such slot once. A
// sign-in or sign-out ("gsUserSignedIn", "gsUserSignedOut" {"userID"})
// publishes that slot again.
//
// Scripts reach it through the object "sslUserPresence": "SetMode(userIdx:
// int, mode: string)", "GetMode(userIdx: int): string" ("" outside the
// slots or before a mode), "NormalizeLevelName(levelName: string): string"
// (the text after the last backslash).
//
// A missing or unreadable file gives no modes: every set-mode is ignored.
// Unknown modes, slots and property ids are ignored silently.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

class gsRICH_PRESENCE final : public dsEVENT_HANDLER {
public:
    gsRICH_PRESENCE(const gsRICH_PRESENCE&) = delete;
    gsRICH_PRESENCE& operator=(const gsRICH_PRESENCE&) = delete;

    // Makes the manager from "rich_presence.ps" when none exists; true.
    static bool Create();
    // The same from a section already read (tools and tests).
    static bool CreateFrom(const psSECTION& file);
    static void Destroy();
    static gsRICH_PRESENCE* Get();

    void SetMode(int userIdx, dsSTRID mode);
    dsSTRID GetMode(int userIdx) const;
    static dsSTRING NormalizeLevelName(const dsSTRING& levelName);

    // The change events subscribed now, one per shown property.
    int GetSubscriptionCount() const;

    void HandleEvent(const dsEVENT* event) override;

private:
    struct MODE {
        dsSTRID id;
        dsSTRING text;
        dsVECTOR<dsSTRID> properties;
    };
    struct PROPERTY {
        dsSTRID id;
        dsSTRID variable;
        int32_t varIndex = -1;
        int32_t changeEvent = -1;
        int32_t subscribers = 0;
    };
    // Publishes a slot again when its user signs in or out.
    class SIGN_IN_LISTENER final : public dsEVENT_HANDLER {
    public:
        void HandleEvent(const dsEVENT* event) override;
        gsRICH_PRESENCE* owner = nullptr;
    };

    gsRICH_PRESENCE() = default;
    ~gsRICH_PRESENCE() override;

    void Load(const psSECTION& file);
    const MODE* FindMode(dsSTRID id) const;
    PROPERTY* FindProperty(dsSTRID id);
    void CreateScriptObject();

    SIGN_IN_LISTENER m_signIn;
    dsVECTOR<PROPERTY> m_properties;
    dsVECTOR<MODE> m_modes;
    sslCLASS_REF m_class;
    sslOBJ_REF m_object;
    int32_t m_signInEvents[2] = {-1, -1};
};
