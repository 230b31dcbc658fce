/*
 * Counts the pixels drawn between a Begin and an End, through single query objects listed by the
 * driver and through a per-frame pool in the driver interface. Both make their device queries with
 * MakeOcclusionQuery and read them through AnswerOf, which waits only when the fenced-frame number
 * taken at End differs from the one at reading. The pool runs in a cycle: Begin and End fill one
 * slot after another, Collect passes the answers to the visibility table, and Reset then returns
 * to slot 0. Collecting after Reset would find nothing, because the count is already 0.
 */
#include "engine/video/d3d9/d3d_visibility.h"

#include "engine/os/os_thread.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "platform/d3d9/d3d9_device.h"

namespace {

d3d9QUERY* MakeOcclusionQuery(d3d9DEVICE* device)
{
    d3d9QUERY* query = nullptr;
    if (!device || d3d9Failed(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query)))
        return nullptr;
    return query;
}

// The query's answer: S_OK, S_FALSE while the device has not answered, or
// a failure. One ended in an earlier frame is waited for (`earlier`).
HRESULT AnswerOf(d3d9QUERY* query, uint32_t& pixels, bool earlier)
{
    HRESULT hr = query->GetData(&pixels, 4, earlier ? D3DGETDATA_FLUSH | d3d9GETDATA_WAIT : 0);
    // Only S_FALSE repeats the call, so a failure ends the wait as surely as an answer does.
    while (earlier && hr == S_FALSE) {
        osSleep(0);
        hr = query->GetData(&pixels, 4, D3DGETDATA_FLUSH | d3d9GETDATA_WAIT);
    }
    return hr;
}

}   // namespace

// --- the query object -------------------------------------------------------------

d3dOCCLUSION_QUERY::d3dOCCLUSION_QUERY(d3d9DEVICE* device, const vidINTERFACE_HOST* host)
    : m_query(MakeOcclusionQuery(device)), m_host(host)
{
}

d3dOCCLUSION_QUERY::~d3dOCCLUSION_QUERY() { ReleaseDeviceQuery(); }

void d3dOCCLUSION_QUERY::Begin()
{
    if (!m_query)
        return;
    // m_result keeps its old value: after an answer of 120, GetResult goes on returning 120 until
    // the new answer arrives. IsReady asks the device nothing, so a caller polling it must also
    // call GetResult.
    m_resultReady = false;
    m_query->Issue(D3DISSUE_BEGIN);
}

void d3dOCCLUSION_QUERY::End()
{
    if (!m_query)
        return;
    m_query->Issue(D3DISSUE_END);
    m_endedFrame = m_host ? m_host->GetFencedFrames() : 0;
}

uint32_t d3dOCCLUSION_QUERY::GetResult()
{
    if (!m_query)
        return 0;
    if (m_resultReady)
        return m_result;
    uint32_t pixels = 0;
    const bool earlier = m_host && m_host->GetFencedFrames() != m_endedFrame;
    const HRESULT hr = AnswerOf(m_query, pixels, earlier);
    // S_FALSE takes neither branch, which leaves the query pending for the next call. A failure
    // counts as an answer of 0 pixels, so the device is not asked again.
    if (hr == S_OK) {
        m_result = pixels;
        m_resultReady = true;
    } else if (d3d9Failed(hr)) {
        m_result = 0;
        m_resultReady = true;
    }
    return m_result;
}

void d3dOCCLUSION_QUERY::ReleaseDeviceQuery()
{
    if (m_query) {
        m_query->Release();
        m_query = nullptr;
    }
}

void d3dOCCLUSION_QUERY::RebuildDeviceQuery(d3d9DEVICE* device)
{
    ReleaseDeviceQuery();
    m_query = MakeOcclusionQuery(device);
    // Marked ready because the new query was never issued; GetResult then returns 0 without asking
    // the device.
    m_resultReady = true;
    m_result = 0;
}

// --- the pool ---------------------------------------------------------------------

int32_t d3dQUERY_POOL::Begin(d3d9DEVICE* device)
{
    // Cleared before the exits below, so that after a full pool or a failure End does nothing.
    m_open = false;
    if (m_count >= vidVISIBILITY_QUERIES)
        return 0;
    d3d9QUERY*& query = m_queries[m_count];
    if (!query && !(query = MakeOcclusionQuery(device)))
        return -1;
    if (d3d9Failed(query->Issue(D3DISSUE_BEGIN)))
        return -1;
    m_open = true;
    return 0;
}

void d3dQUERY_POOL::End(uint64_t key, uint32_t subIndex, uint32_t frame)
{
    // A query that was never begun (the pool full, or its Begin failed) has
    // nothing to end.
    if (!m_open || m_count >= vidVISIBILITY_QUERIES)
        return;
    m_open = false;
    m_queries[m_count]->Issue(D3DISSUE_END);
    // With key 0x40, sub-index 2 is stored as 0x42; sub-index 6 gives the same, as 6 & 3 is 2.
    m_keys[m_count] = key | (subIndex & 3u);
    m_frames[m_count] = frame;
    ++m_count;
}

void d3dQUERY_POOL::Collect(vidVISIBILITY_TABLE* table, uint32_t frame)
{
    if (!table)
        return;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_keys[i] == 0 || !m_queries[i])
            continue;
        uint32_t pixels = 0;
        if (AnswerOf(m_queries[i], pixels, m_frames[i] != frame) == S_OK)
            table->Record(m_keys[i], pixels);
    }
}

void d3dQUERY_POOL::Reset()
{
    // The device queries stay in their slots, and the next Begin reuses them.
    m_count = 0;
    m_open = false;
}

void d3dQUERY_POOL::Release()
{
    for (d3d9QUERY*& query : m_queries) {
        if (query) {
            query->Release();
            query = nullptr;
        }
    }
    Reset();
}

// --- the interface's pool operations ------------------------------------------------

int32_t d3dDRIVER_INTERFACE::BeginQuery() { return m_queryPool.Begin(m_device); }

void d3dDRIVER_INTERFACE::EndQuery(uint32_t, uint64_t key, uint32_t subIndex)
{
    // Without a host both End and Collect get frame 0, so no query counts as earlier and none is
    // waited for.
    m_queryPool.End(key, subIndex, m_host ? m_host->GetFencedFrames() : 0);
}

void d3dDRIVER_INTERFACE::CollectQueries(vidVISIBILITY_TABLE* table)
{
    m_queryPool.Collect(table, m_host ? m_host->GetFencedFrames() : 0);
}

void d3dDRIVER_INTERFACE::ResetQueries() { m_queryPool.Reset(); }

// --- the driver's query objects -----------------------------------------------------

vidOCCLUSION_QUERY* d3dDRIVER::CreateOcclusionQuery()
{
    if (!IsOpen())
        return nullptr;
    vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
    auto* query = new d3dOCCLUSION_QUERY(m_device, this);
    m_occlusionQueries.push_back(query);
    return query;
}

void d3dDRIVER::DestroyOcclusionQuery(vidOCCLUSION_QUERY* query)
{
    for (auto it = m_occlusionQueries.begin(); it != m_occlusionQueries.end(); ++it) {
        if (*it == query) {
            // The lock covers the delete because the destructor releases the device query. A
            // pointer that is not in the list is never deleted.
            vidDEVICE_LOCK lock(*this, __FILE__, __LINE__);
            m_occlusionQueries.erase(it);
            delete query;
            return;
        }
    }
}
