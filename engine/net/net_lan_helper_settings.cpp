// The LAN helper's settings from section "Multiplayer" of the configuration.
#include <arpa/inet.h>

#include <cstdio>

#include "engine/net/net_lan_helper.h"
#include "engine/ps/ap_config.h"

namespace net {

// Starts from the defaults and replaces a setting only when its key holds a usable value, so the
// result is complete even without a configuration.
LAN_SETTINGS ReadLanSettings()
{
    LAN_SETTINGS settings;
    const apCONFIG* config = apConfigGetGlobal();
    if (config == nullptr)
        return settings;
    // Read into an int so that the range test sees the whole number: 70000 cast straight to
    // uint16_t would pass as 4464.
    int port = settings.port;
    if (config->GetInt("Multiplayer", "LanPort", port)) {
        if (port > 0 && port <= 65535)
            settings.port = uint16_t(port);
        else
            std::fprintf(stderr, "net: Multiplayer.LanPort %d is not a port; 1001 is used\n", port);
    }
    dsSTRING text;
    if (config->GetString("Multiplayer", "LanBroadcast", text) && text.Length() > 0) {
        // A dotted address only: 255.255.255.255 itself is a valid answer.
        in_addr parsed{};
        if (inet_pton(AF_INET, text.CStr(), &parsed) == 1 && parsed.s_addr != 0)
            settings.broadcast = ntohl(parsed.s_addr);
        else
            std::fprintf(stderr, "net: Multiplayer.LanBroadcast \"%s\" is not an address; 255.255.255.255 is used\n",
                         text.CStr());
    }
    if (config->GetString("Multiplayer", "BindAddress", text) && text.Length() > 0) {
        // FromText also takes host names, so unlike LanBroadcast this key may name a host; a port
        // in the text is parsed but not used.
        IP_PORT parsed;
        if (parsed.FromText(text.CStr()) && parsed.address != 0xFFFFFFFFu)
            settings.bindAddress = parsed.address;
    }
    return settings;
}

}   // namespace net
