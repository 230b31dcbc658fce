// The transport's settings from section "Multiplayer" of the configuration.
#include <cstdio>

#include "engine/net/net_physical_impl.h"
#include "engine/ps/ap_config.h"

namespace net {

PHYSICAL_SETTINGS ReadPhysicalSettings()
{
    PHYSICAL_SETTINGS settings;
    const apCONFIG* config = apConfigGetGlobal();
    if (config == nullptr) {
        return settings;
    }
    // Read as an int so the range check comes before narrowing: 70000 is reported here, where a
    // uint16_t would have turned it into 4464.
    int port = settings.port;
    if (config->GetInt("Multiplayer", "Port", port)) {
        if (port >= 0 && port <= 65535) {
            settings.port = uint16_t(port);
        } else {
            std::fprintf(stderr, "net: Multiplayer.Port %d is not a port; 7777 is used\n", port);
        }
    }
    dsSTRING bind;
    if (config->GetString("Multiplayer", "BindAddress", bind) && bind.Length() > 0) {
        IP_PORT parsed;
        if (parsed.FromText(bind.CStr()) && parsed.address != 0xFFFFFFFFu) {
            settings.bindAddress = parsed.address;
        } else {
            std::fprintf(stderr, "net: Multiplayer.BindAddress \"%s\" is not an address; every interface is used\n",
                         bind.CStr());
        }
    }
    int maxRate = settings.maxLinkRate;
    if (config->GetInt("Multiplayer", "MaxLinkRate", maxRate)) {
        // The limit itself is accepted: 2235 is kept, 2234 is reported and leaves the default.
        if (maxRate >= 2235) {
            settings.maxLinkRate = maxRate;
        } else {
            std::fprintf(stderr, "net: Multiplayer.MaxLinkRate %d is below 2235; 25000 is used\n", maxRate);
        }
    }
    return settings;
}

}   // namespace net
