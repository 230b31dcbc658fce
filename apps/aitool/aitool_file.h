// aitool's file readers: a whole file as text, a parameter file parsed, and
// navigation data loaded into a manager.
#pragma once

#include <cstdio>

#include "engine/ds/ds_string.h"
#include "engine/nav/nav_manager.h"
#include "engine/ps/ps_section.h"

// The file's bytes as text; false after "aitool: FILE: cannot read: WHY".
bool aitoolReadText(const char* path, dsSTRING& text, std::FILE* err);
// The file parsed as a parameter file (its text kept in `text` when given);
// null after the reason: unreadable, a NUL byte, or the parser's error.
psSECTION aitoolReadPs(const char* path, std::FILE* err, dsSTRING* text = nullptr);

// The manager the navigation lookups reach while a file loads (installed by
// aitoolNAV_SCOPE for the length of a command).
class aitoolNAV_HOST : public navAI_HOST {
public:
    navMANAGER* GetNavManager() const override { return manager; }
    navMANAGER* manager = nullptr;
};

// A command's navigation manager with the host above installed for as long
// as it lives.
struct aitoolNAV_SCOPE {
    aitoolNAV_SCOPE()
    {
        host.manager = &manager;
        navSetAiHost(&host);
    }
    ~aitoolNAV_SCOPE() { navSetAiHost(nullptr); }
    aitoolNAV_SCOPE(const aitoolNAV_SCOPE&) = delete;
    aitoolNAV_SCOPE& operator=(const aitoolNAV_SCOPE&) = delete;

    navMANAGER manager;
    aitoolNAV_HOST host;
};

// Loads FILE (a binary block or the text of a "Navigation" section) into
// the manager, reset first; binary says which it was. False after printing
// "aitool: FILE: PROBLEM".
bool aitoolLoadNavigation(const char* file, navMANAGER& manager, bool& binary, std::FILE* err);
