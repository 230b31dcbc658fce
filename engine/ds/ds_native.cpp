#include "engine/ds/ds_native.h"

#include <cstdio>

namespace ds_data_call {

namespace {

// The log has no sink; the last diagnostic is kept per thread for whoever
// wants to read it (tests, a developer console).
thread_local char t_lastDiagnostic[64] = "";

}   // namespace

void ReportMissingArguments(int expected)
{
    std::snprintf(t_lastDiagnostic, sizeof(t_lastDiagnostic), "Not enough arguments, %d expected", expected);
}

const char* GetLastDiagnostic() { return t_lastDiagnostic; }

void ClearLastDiagnostic() { t_lastDiagnostic[0] = 0; }

}   // namespace ds_data_call
