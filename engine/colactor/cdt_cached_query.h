// cdtCACHED_QUERY: the deferred cycle shared by the cached collision
// questions (the segment record cdtQUERY_REC, the sphere record
// cdtSPHERE_QUERY_REC).
//
// A record keeps the answer it published last and one pending answer. A
// refresh queued on the collision world (QueueRefresh) stores its request;
// the world's deferred jobs run it into the pending answer (Execute) and the
// collection publishes it (Finish). Status -1: no refresh pending; 0: a
// refresh queued (not queued again); 1: published. When a question takes the
// kept answer and when it is answered at once is each record's own rule (its
// Query).
//
// RUN(request, answer) answers one question into answer and says whether it
// hit; it writes nothing but answer, so Execute touches only the pending one.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/col/cdt_deferred.h"

class cdtWORLD;

// Puts item on world's first deferred list and marks the world as having
// queries queued.
void cdtQueueQueryRefresh(cdtWORLD& world, cdtDEFERRED_ITEM& item);

template <class REQUEST, class ANSWER, bool (*RUN)(const REQUEST&, ANSWER&)>
class cdtCACHED_QUERY : public cdtDEFERRED_ITEM {
public:
    // The refresh: the stored request into the pending answer.
    void Execute() override { RUN(m_request, m_pending); }
    // Publication: the pending answer becomes the published one; status 1.
    void Finish() override
    {
        m_published = m_pending;
        SetStatus(1);
    }

    int32_t GetStatus() const { return m_status.load(std::memory_order_acquire); }
    const ANSWER& GetPublished() const { return m_published; }

    // How Ask answered.
    enum ASKED { ASKED_NOW, ASKED_KEPT_QUEUED, ASKED_KEPT };
    // The cached question on the main thread: a record never answered
    // (status -1) or whose answer is stale is answered at once (status -1
    // while it runs, then 1); otherwise the published answer is handed out
    // and, unless a refresh is queued already (status 0) or there is no
    // world, the request is queued to refresh it. The answer is copied to
    // out.
    ASKED Ask(const REQUEST& request, bool stale, cdtWORLD* world, ANSWER& out)
    {
        if (stale || GetStatus() == -1) {
            SetStatus(-1);
            AnswerNow(request);
            SetStatus(1);
            out = m_published;
            return ASKED_NOW;
        }
        out = m_published;
        if (GetStatus() == 0 || !world)
            return ASKED_KEPT;
        QueueRefresh(*world, request);
        return ASKED_KEPT_QUEUED;
    }

protected:
    // Runs the request into the published answer at once.
    void AnswerNow(const REQUEST& request) { RUN(request, m_published); }
    // Stores the request and queues its refresh on world; status 0.
    void QueueRefresh(cdtWORLD& world, const REQUEST& request)
    {
        m_request = request;
        SetStatus(0);
        cdtQueueQueryRefresh(world, *this);
    }
    void SetStatus(int32_t status) { m_status.exchange(status, std::memory_order_acq_rel); }
    // The question the last queued refresh runs.
    const REQUEST& GetQueuedRequest() const { return m_request; }

private:
    std::atomic<int32_t> m_status{-1};
    REQUEST m_request;
    ANSWER m_published;
    ANSWER m_pending;
};
