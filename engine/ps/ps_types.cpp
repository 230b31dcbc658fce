#include "engine/ps/ps_types.h"

#include <atomic>
#include <mutex>

// Each type's source registers its type and its table entries.
void psRegisterSectionType();
void psRegisterArrayType();
void psRegisterBoolType();
void psRegisterOldType();
void apRegisterConfigType();

namespace {

std::atomic<bool> g_registered{false};

}   // namespace

void psRegisterTypes()
{
    if (g_registered.load(std::memory_order_acquire))
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        // In registration-index order.
        psRegisterSectionType();
        psRegisterArrayType();
        psRegisterBoolType();
        psRegisterOldType();
        apRegisterConfigType();
        g_registered.store(true, std::memory_order_release);
    });
}
