// The store platform's callbacks: how the store platform tells the game that
// its overlay opened or closed, and that the platform is shutting down.
//
// One gsSTORE_CALLBACKS object exists from the last start-up step to the
// shut-down sequence, reached through gsGetStoreCallbacks. Its constructor
// registers two callback records with the store platform's layer:
//   331  overlay: the data begins with a byte, non-zero when the overlay
//        opened; fires the engine event "sysUIShowed", or "sysUIHidden"
//        when zero (no parameters). Data without that byte is ignored.
//   704  shutdown: sets APP_QUIT the first time of the run; later calls do
//        nothing.
// The destructor unregisters every record still registered, the shutdown
// record first. The callbacks run inside pltStoreRunCallbacks, once per
// main-loop turn.
//
// Main thread only.
#pragma once

#include "platform/plt_store.h"

enum : int {
    gsSTORE_CALLBACK_OVERLAY = 331,
    gsSTORE_CALLBACK_SHUTDOWN = 704,
};

class gsSTORE_CALLBACKS {
public:
    gsSTORE_CALLBACKS();
    ~gsSTORE_CALLBACKS();
    gsSTORE_CALLBACKS(const gsSTORE_CALLBACKS&) = delete;
    gsSTORE_CALLBACKS& operator=(const gsSTORE_CALLBACKS&) = delete;

private:
    struct OVERLAY_RECORD final : pltSTORE_CALLBACK {
        void Run(const void* data, int size) override;
    };
    struct SHUTDOWN_RECORD final : pltSTORE_CALLBACK {
        void Run(const void* data, int size) override;
    };

    OVERLAY_RECORD m_overlay;
    SHUTDOWN_RECORD m_shutdown;
};

gsSTORE_CALLBACKS* gsGetStoreCallbacks();
void gsSetStoreCallbacks(gsSTORE_CALLBACKS* callbacks);
