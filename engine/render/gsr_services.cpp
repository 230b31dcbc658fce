/*
 * Keeps one installed set of entries; setting replaces it whole.
 */
#include "engine/render/gsr_services.h"

namespace {
gsrSERVICES gServices;
}   // namespace

void gsrSetServices(const gsrSERVICES& services) { gServices = services; }
const gsrSERVICES& gsrGetServices() { return gServices; }
