#include "engine/col/cdt_context.h"

#include <atomic>

static std::atomic<cdtCONTEXT*> g_context{nullptr};

cdtCONTEXT* cdtGetContext() { return g_context.load(std::memory_order_acquire); }
void cdtSetContext(cdtCONTEXT* context) { g_context.store(context, std::memory_order_release); }
