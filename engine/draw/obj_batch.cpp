/*
 * Keeps batch records in one sorted list and submits those that a draw key asks for. Inserting and
 * looking up share one order, identity and then the key's group high byte, so a lookup can bisect
 * to its stretch of the list and test only the records there for the rest of the key. A submission
 * then replays the command buffer of each match, once its recording job has ended, or submits the
 * record's item range. Keys without a match fall back to the caller's own items.
 */
#include "engine/draw/obj_batch.h"

#include "engine/jbm/jbm_manager.h"

namespace {

// Compares instead of subtracting, since a difference of unsigned fields would wrap: 1 - 2 is a
// huge positive number.
template <class T>
int Order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The identity and the key's group high byte: the prefix lookups bisect on.
int CompareView(const objBATCH_RECORD& record, uint32_t identity, uint32_t view)
{
    if (int c = Order(record.identity, identity))
        return c;
    return Order(uint32_t(record.key.group >> 8), view);
}

}   // namespace

// The first field that differs decides; later steps are skipped once c is non-zero. The first two
// steps must stay the same as CompareView's, or the bisection in objFindBatchRun would run over a
// list not sorted its way.
int objCompareBatches(const objBATCH_RECORD& a, const objBATCH_RECORD& b, bool withSerial)
{
    const vidDRAW_KEY& x = a.key;
    const vidDRAW_KEY& y = b.key;
    int c = Order(a.identity, b.identity);
    if (!c)
        c = Order(x.group >> 8, y.group >> 8);
    if (!c)
        c = Order(x.group & 0xFF, y.group & 0xFF);
    if (!c)
        c = Order(x.low, y.low);
    if (!c)
        c = Order(x.high, y.high);
    if (!c)
        c = Order(x.word, y.word);
    if (!c)
        c = Order(x.flags, y.flags);
    if (!c)
        c = Order(x.values[0], y.values[0]);
    if (!c)
        c = Order(x.values[1], y.values[1]);
    if (!c && withSerial)
        c = Order(a.serial, b.serial);
    return c;
}

int32_t objBATCH_LIST::Insert(const objBATCH_RECORD& record, objBATCH_INSERT mode)
{
    // Without the serial, records that differ only in it count as equal, so replace and find
    // settle on the first of them.
    const bool withSerial = mode == objBATCH_INSERT_EQUAL;
    size_t lo = 0, hi = m_records.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        // Lower bound: lo ends at the first record that does not sort before the new one, which is
        // both where an equal record would be and where inserting keeps the order.
        if (objCompareBatches(m_records[mid], record, withSerial) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < m_records.size() && objCompareBatches(m_records[lo], record, withSerial) == 0) {
        if (mode == objBATCH_INSERT_EQUAL)
            return -1;
        if (mode == objBATCH_REPLACE)
            m_records[lo] = record;
        return int32_t(lo);
    }
    // Later records move up and the storage may move, so indices and record pointers taken earlier
    // no longer hold.
    m_records.insert(m_records.begin() + std::ptrdiff_t(lo), record);
    return int32_t(lo);
}

bool objBatchMatchesKey(const objBATCH_RECORD& record, uint32_t identity, const vidDRAW_KEY& key)
{
    const uint32_t lowBits = key.group & 0xFFu;
    // With a key group of 0x0203, a record group of 0x0207 matches (7 & 3 is 3) but 0x0205 does
    // not (5 & 3 is 1). A low byte of 0 asks for no bits.
    return record.identity == identity && (record.key.group >> 8) == (key.group >> 8) &&
           (record.key.group & lowBits) == lowBits && record.key.low >= key.low && record.key.high <= key.high;
}

bool objFindBatchRun(const objBATCH_LIST& list, uint32_t identity, const vidDRAW_KEY& key, int32_t& first,
                     int32_t& last)
{
    first = last = -1;
    const objBATCH_RECORD* records = list.Data();
    const uint32_t view = key.group >> 8;
    // The identity's records of the view: [lo, end).
    int32_t lo = 0, hi = list.Count();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (CompareView(records[mid], identity, view) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    int32_t end = lo;
    hi = list.Count();
    while (end < hi) {
        const int32_t mid = end + (hi - end) / 2;
        if (CompareView(records[mid], identity, view) <= 0)
            end = mid + 1;
        else
            hi = mid;
    }
    // Matches need not be neighbours, so first and last may enclose records that fail the test; a
    // caller walking the run has to test each one again.
    for (int32_t i = lo; i < end; ++i) {
        if (!objBatchMatchesKey(records[i], identity, key))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    return first >= 0;
}

const objBATCH_RECORD* objSelectVariant(const objBATCH_RECORD* record, bool enabled, int32_t index)
{
    if (!record || !enabled || !record->variants || index < 0 || index >= record->variantCount)
        return record;
    return &record->variants[index];
}

void objBATCH_RECORD_JOB::Run(int threadIndex)
{
    (void)threadIndex;
    if (batch && buffer)
        objRecordItems(*buffer, batch->items, batch->first, batch->count, state, viewPosition, viewMatrix);
}

bool objRecordBatch(jbmMANAGER& manager, int worker, objBATCH_RECORD& batch, objCOMMAND_BUFFER& buffer,
                    objBATCH_RECORD_JOB& job, const objPASS_STATE& state, const m3dV& viewPosition,
                    const m3dMATR& viewMatrix)
{
    if (worker < 0 || worker >= manager.GetWorkerCount() || !manager.GetWorker(worker).IsInitialised())
        return false;
    // The job is filled in before it is queued because it may run at once. It keeps the batch's
    // address, so the record must not move, as an insert into its list could make it do, until the
    // job has run.
    job.batch = &batch;
    job.buffer = &buffer;
    job.state = state;
    job.viewPosition = viewPosition;
    job.viewMatrix = viewMatrix;
    batch.commands = &buffer;
    batch.recording = &job;
    manager.AddJob(1u << worker, &job);
    return true;
}

int32_t objSubmitByKey(vidDRIVER_INTERFACE& driver, const objBATCH_LIST* batches, uint32_t identity,
                       const vidDIP* items, int32_t count, const vidDRAW_KEY& key, const objPASS_STATE& state,
                       const m3dV& viewPosition, const m3dMATR& viewMatrix)
{
    int32_t first = -1, last = -1;
    if (!batches || !objFindBatchRun(*batches, identity, key, first, last))
        return objSubmitItemRun(driver, items, count, key, state, viewPosition, viewMatrix);
    int32_t submitted = 0;
    for (int32_t i = first; i <= last; ++i) {
        const objBATCH_RECORD& record = (*batches)[i];
        if (!objBatchMatchesKey(record, identity, key))
            continue;
        if (record.commands) {
            // The buffer is whole once its recording job has ended.
            if (record.recording)
                record.recording->Wait();
            // A replay uses the state and view the buffer was recorded with; the ones passed in
            // here reach only the item ranges.
            submitted += record.commands->Replay(driver);
        } else {
            submitted +=
                objSubmitItems(driver, record.items, record.first, record.count, state, viewPosition, viewMatrix);
        }
    }
    return submitted;
}
