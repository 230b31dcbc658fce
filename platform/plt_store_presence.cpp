/*
 * Keeps each user's last published presence in one process-wide map and counts the publishes; a
 * pointer from pltPresenceGet stays valid until pltPresenceReset, and a later publish for that
 * user changes what it points to.
 */
#include "platform/plt_store_presence.h"

#include <map>

namespace {

struct PRESENCE_SERVICE {
    std::map<std::string, pltPRESENCE> users;
    int publishCount = 0;
};

PRESENCE_SERVICE& Presences()
{
    static PRESENCE_SERVICE* service = new PRESENCE_SERVICE;
    return *service;
}

}   // namespace

void pltPresencePublish(const std::string& user, const pltPRESENCE& presence)
{
    Presences().users[user] = presence;
    ++Presences().publishCount;
}

const pltPRESENCE* pltPresenceGet(const std::string& user)
{
    const auto found = Presences().users.find(user);
    return found == Presences().users.end() ? nullptr : &found->second;
}

int pltPresencePublishCount() { return Presences().publishCount; }

void pltPresenceReset()
{
    Presences().users.clear();
    Presences().publishCount = 0;
}
