// The "AI" page of the developer options window (dialog 122): a notice
// that the AI switches moved to the console. It reads and writes no
// settings and answers every message with 0 (the page base's handling).
//
// Main thread only.
#pragma once

#include "engine/devtools/ap_options_page.h"

class apPAGE_AI : public apOPTIONS_PAGE {
public:
    static constexpr int kResourceId = 122;

    // Registers the page's dialog template.
    apPAGE_AI();
};
