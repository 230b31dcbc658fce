// "-set SECTION.KEY=VALUE": settings the command line gives for one run.
//
// Each "-set" word (repeatable; the last one of a key wins) is written over
// the global application configuration once it exists: a VALUE of decimal
// digits (an optional '-' first) as an integer, anything else as a text.
// They hold for this run only: once one is applied the run saves no
// settings (apConfigHoldSaves), so the user's saved copy never takes them.
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"

struct gsSETTING_OPTION {
    dsSTRING section;
    dsSTRING key;
    dsSTRING value;
};

// Splits "SECTION.KEY=VALUE" (section and key not empty, no blank in
// them; the value may be empty); false for any other text.
bool gsParseSettingOption(const char* text, gsSETTING_OPTION& out);
// Applies every "-set" of the command line to the global configuration;
// a word that does not parse is reported on stderr and skipped. The
// settings applied.
int gsApplySettingOptions(const dsSTRING& commandLine);
