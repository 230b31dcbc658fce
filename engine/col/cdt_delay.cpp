#include "engine/col/cdt_delay.h"

#include <utility>

// --- cdtDELAY_JOB ----------------------------------------------------------------

cdtDELAY_JOB::cdtDELAY_JOB(const char* name) : jbmJOB(name, 0, 3) { m_handles.Reserve(MAX_ITEMS); }

cdtDELAY_JOB::~cdtDELAY_JOB()
{
    for (cdtITEM_HANDLE* h : m_handles)
        cdtReleaseHandle(h);
}

void cdtDELAY_JOB::Run(int threadIndex)
{
    (void)threadIndex;
    for (cdtITEM_HANDLE* h : m_handles) {
        cdtCountProcessed();
        if (cdtDEFERRED_ITEM* item = cdtHandleItem(h))
            item->Execute();
    }
}

void cdtDELAY_JOB::TakeHandles(dsVECTOR<cdtITEM_HANDLE*>& out)
{
    for (cdtITEM_HANDLE* h : m_handles)
        out.Push(h);
    m_handles.Clear();
}

// --- cdtDELAY_LIST ----------------------------------------------------------------

cdtDELAY_LIST::cdtDELAY_LIST(const char* name) : m_name(name)
{
    m_jobs.Reserve(INITIAL_JOBS);
    for (int32_t i = 0; i < INITIAL_JOBS; ++i)
        m_jobs.Push(new cdtDELAY_JOB(name));
}

cdtDELAY_LIST::~cdtDELAY_LIST()
{
    for (cdtDELAY_JOB* job : m_jobs)
        delete job;
}

void cdtDELAY_LIST::Add(cdtDEFERRED_ITEM* item, dsVECTOR<jbmJOB*>& pending)
{
    cdtCountQueued();
    item->SetDone(0);
    cdtDELAY_JOB* job = m_jobs[m_current];
    job->Add(cdtAddHandleRef(item->GetHandle()));
    if (job->IsFull())
        HandOver(pending);
}

void cdtDELAY_LIST::HandOver(dsVECTOR<jbmJOB*>& pending)
{
    pending.Push(m_jobs[m_current]);
    ++m_current;
    if (m_current == m_jobs.Count())
        m_jobs.Push(new cdtDELAY_JOB(m_name));
}

void cdtDELAY_LIST::TakeHandles(dsVECTOR<cdtITEM_HANDLE*>& out)
{
    for (int32_t i = 0; i <= m_current; ++i)
        m_jobs[i]->TakeHandles(out);
    m_current = 0;
}

// --- cdtDELAY_WORLD ----------------------------------------------------------------

cdtDELAY_WORLD::cdtDELAY_WORLD(cdtCONTEXT* context) : cdtWORLD(context) {}

void cdtDELAY_WORLD::AddDeferred(cdtDEFERRED_ITEM* item, bool firstList)
{
    if (!item)
        return;
    dsLOCK_GUARD guard(&cdtGetListLock());
    (firstList ? m_first : m_second).Add(item, m_pendingJobs);
}

void cdtDELAY_WORLD::RunDeferred()
{
    // The jobs run outside the lock on the array taken here; jobs that other
    // threads hand over meanwhile wait in a fresh pending array.
    {
        dsLOCK_GUARD guard(&cdtGetListLock());
        m_first.HandOver(m_pendingJobs);
        m_second.HandOver(m_pendingJobs);
        std::swap(m_pendingJobs, m_running);
    }
    for (jbmJOB* job : m_running)
        job->Run(0);
    m_running.Clear();
}

void cdtDELAY_WORLD::ResetCounters() { cdtResetDeferredCounters(); }

void cdtDELAY_WORLD::CollectDeferred()
{
    // Every job still pending lies at or below its list's current index, so
    // it is emptied here as well; dropping the pending array keeps such a job
    // from being handed over a second time and its next items from running
    // twice.
    {
        dsLOCK_GUARD guard(&cdtGetListLock());
        m_first.TakeHandles(m_collected);
        m_second.TakeHandles(m_collected);
        m_pendingJobs.Clear();
    }
    // Finish runs without the lock, so an item may queue new work (itself
    // included) for the next frame.
    for (cdtITEM_HANDLE* h : m_collected) {
        cdtDEFERRED_ITEM* item = cdtHandleItem(h);
        if (!item)
            continue;
        bool putOnFinished = (item->GetFlags() & cdtITEM_PUT_ON_FINISHED) != 0;
        item->SetDone(1);
        item->Finish();
        // An item that destroyed itself in Finish is not listed.
        if (putOnFinished && cdtHandleItem(h))
            cdtAddFinished(item);
    }
    for (cdtITEM_HANDLE* h : m_collected)
        cdtReleaseHandle(h);
    m_collected.Clear();

    cdtSetResultsReady();
    cdtNotifyCollected();
}

int32_t cdtDELAY_WORLD::GetPendingCount()
{
    dsLOCK_GUARD guard(&cdtGetListLock());
    return m_pendingJobs.Count();
}
