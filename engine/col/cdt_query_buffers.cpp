/*
 * Keeps one candidate list per thread behind a thread_local owner; callers borrow a plain pointer,
 * which dies when that thread frees the list.
 */
#include "engine/col/cdt_query_buffers.h"

#include <memory>

namespace {

thread_local std::unique_ptr<cdtCANDIDATE_LIST> gThreadCandidates;

}   // namespace

bool cdtEnsureThreadCandidates()
{
    if (!gThreadCandidates)
        gThreadCandidates = std::make_unique<cdtCANDIDATE_LIST>(cdtTHREAD_CANDIDATES);
    return true;
}

cdtCANDIDATE_LIST* cdtGetThreadCandidates() { return gThreadCandidates.get(); }

void cdtFreeThreadCandidates() { gThreadCandidates.reset(); }
