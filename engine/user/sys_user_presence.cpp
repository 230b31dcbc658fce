/*
 * Gathers one user's mode, text and property values, then builds the store's presence record from
 * them. SetMode has to come before the SetProperty calls for that mode, because it empties the
 * values, and only Publish passes anything on to the store. The functions at the end move shared
 * handles into and out of dsDATA.
 */
#include "engine/user/sys_user_presence.h"

#include <string>

#include "platform/plt_store_presence.h"

namespace {

using PRESENCE_TYPE = ds_data::dsDATA_TYPE_IMPL<sysUSER_PRESENCE::REF>;

}   // namespace

sysUSER_PRESENCE::sysUSER_PRESENCE() : m_user(sysUSER::REF::Create()) {}

sysUSER_PRESENCE::REF sysUSER_PRESENCE::Create(const sysUSER::REF& user)
{
    return REF::Wrap(new sysUSER_PRESENCE(user), dsREF_OWNED);
}

void sysUSER_PRESENCE::SetMode(dsSTRID mode, const dsSTRING& text, const dsVECTOR<dsSTRID>& properties)
{
    m_mode = mode;
    m_text = text;
    m_properties = properties;
    m_values.Clear();
}

void sysUSER_PRESENCE::SetProperty(dsSTRID property, const dsDATA& value)
{
    // A repeated property overwrites its entry, so m_values holds at most one value per property.
    for (VALUE& held : m_values) {
        if (held.property == property) {
            held.text = value.AsString();
            return;
        }
    }
    m_values.Push(VALUE{property, value.AsString()});
}

void sysUSER_PRESENCE::Publish()
{
    pltPRESENCE presence;
    presence.mode = m_mode.GetStr();
    presence.text = m_text.CStr() ? m_text.CStr() : "";
    // The outer loop sets the order and the filter: with the list A, B and values set for C, then
    // B, only B is sent.
    for (const dsSTRID& property : m_properties)
        for (const VALUE& held : m_values)
            if (held.property == property)
                presence.properties.emplace_back(property.GetStr(), held.text.CStr() ? held.text.CStr() : "");
    const sysUSER* user = m_user.Get();
    const dsSTRING id = user ? user->GetId() : dsSTRING();
    pltPresencePublish(id.CStr() ? id.CStr() : "", presence);
}

const dsDATA_TYPE& sysGetRefUserPresenceType()
{
    // The function-local static makes the registration run once, on the first call.
    static const int index = PRESENCE_TYPE::Register();
    (void)index;
    return PRESENCE_TYPE::Instance();
}

dsDATA sysDataFromUserPresence(const sysUSER_PRESENCE::REF& presence)
{
    dsDATA value;
    if (!presence.IsEmpty())
        value.AssignTyped(&sysGetRefUserPresenceType(), &presence);
    return value;
}

bool sysDataToUserPresence(const dsDATA& value, sysUSER_PRESENCE::REF& out)
{
    // The type's address is compared before the cast; on a mismatch `out` keeps its old handle.
    if (value.GetType() != &sysGetRefUserPresenceType())
        return false;
    out = *static_cast<const sysUSER_PRESENCE::REF*>(value.GetConstData());
    return true;
}
