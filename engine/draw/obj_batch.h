// Batch records: runs of draw items gathered under a draw key, kept in a
// sorted list, each drawn either from its item range or by replaying a
// command buffer recorded for it on a job thread (obj_command_buffer.h).
//
// A record's place in the list is fixed by, in this order: its identity
// (whose batches they are: the caller's word, a pass or a list), the key's
// group high byte then low byte, the key's low and high bytes, its word, its
// flags byte and its two values; records equal in all of these are ordered
// by their serial (the record's own identity) when another equal one is
// inserted. objFindBatchRun finds the records of a lookup key as
// objFindItemRun finds items (obj_submit.h): the identity's records of the
// key's view by bisection, then those whose group holds every bit of the
// key's low byte and whose level range lies inside the key's.
//
// Recording: objRecordBatch queues the batch's recording job on one worker
// of the job manager; the job records the batch's items into the buffer
// the batch names. objSubmitByKey waits for a batch's recording job before
// it replays the buffer, so a batch can be drawn at any time after its
// recording was queued.
//
// A record may carry variants: other records drawn in its place in some
// passes (objSelectVariant).
//
// Lists belong to one thread; records being recorded are not changed
// until their job is waited for.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/draw/obj_command_buffer.h"
#include "engine/jbm/jbm_job.h"

class jbmMANAGER;
class objBATCH_RECORD_JOB;

struct objBATCH_RECORD {
    // The sort fields (see the top).
    uint32_t identity = 0;
    vidDRAW_KEY key;
    uint32_t serial = 0;
    // What it draws: items[first .. first + count).
    const vidDIP* items = nullptr;
    int32_t first = 0;
    int32_t count = 0;
    // The render order of its material (-1: none yet; AssignBatchOrder of
    // the render driver, vid_rend_driver.h).
    int32_t order = -1;
    // A pre-recorded command buffer (not owned; null: none) and the job
    // that records it (null: none to wait for).
    objCOMMAND_BUFFER* commands = nullptr;
    objBATCH_RECORD_JOB* recording = nullptr;
    // Records drawn in its place by variant index (not owned).
    const objBATCH_RECORD* variants = nullptr;
    int32_t variantCount = 0;
};

// <0, 0, >0 as a sorts before, equal to, after b; withSerial adds the
// serial as the last field.
int objCompareBatches(const objBATCH_RECORD& a, const objBATCH_RECORD& b, bool withSerial);

// Insert modes of the sorted list.
enum objBATCH_INSERT : uint8_t {
    objBATCH_REPLACE,        // an equal record is overwritten
    objBATCH_FIND,           // an equal record is kept; its index answered
    objBATCH_INSERT_EQUAL,   // another equal record goes in after it by serial
};

class objBATCH_LIST {
public:
    // The index of the record after the insert by bisection; -1 when
    // objBATCH_INSERT_EQUAL meets a record of the same serial too.
    int32_t Insert(const objBATCH_RECORD& record, objBATCH_INSERT mode);
    void Clear() { m_records.clear(); }
    int32_t Count() const { return int32_t(m_records.size()); }
    const objBATCH_RECORD* Data() const { return m_records.data(); }
    objBATCH_RECORD& operator[](int32_t i) { return m_records[size_t(i)]; }
    const objBATCH_RECORD& operator[](int32_t i) const { return m_records[size_t(i)]; }

private:
    std::vector<objBATCH_RECORD> m_records;
};

// Whether the record answers the lookup key (see the top).
bool objBatchMatchesKey(const objBATCH_RECORD& record, uint32_t identity, const vidDRAW_KEY& key);
// The first and last matching record of the list; false (both -1) when
// none matches.
bool objFindBatchRun(const objBATCH_LIST& list, uint32_t identity, const vidDRAW_KEY& key, int32_t& first,
                     int32_t& last);

// The record's variant at index when enabled and the record has it, else
// the record itself.
const objBATCH_RECORD* objSelectVariant(const objBATCH_RECORD* record, bool enabled, int32_t index);

// Records a batch's items into a command buffer when run (on one worker).
class objBATCH_RECORD_JOB : public jbmSYNC_JOB {
public:
    objBATCH_RECORD_JOB() : jbmSYNC_JOB("batch_record") {}
    void Run(int threadIndex) override;

    const objBATCH_RECORD* batch = nullptr;
    objCOMMAND_BUFFER* buffer = nullptr;
    // The pass state and the view the batch is recorded for (its own-view
    // items restore the view matrix).
    objPASS_STATE state;
    m3dV viewPosition = {0.0f, 0.0f, 0.0f};
    m3dMATR viewMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
};

// Names buffer and job in the batch and queues the job on worker `worker`
// of the manager (run at once when that is the calling thread's own; worker
// 0 only from the main thread, jbm_manager.h). False, nothing queued, for a
// worker the manager does not have.
bool objRecordBatch(jbmMANAGER& manager, int worker, objBATCH_RECORD& batch, objCOMMAND_BUFFER& buffer,
                    objBATCH_RECORD_JOB& job, const objPASS_STATE& state, const m3dV& viewPosition,
                    const m3dMATR& viewMatrix);

// Submits the records of the key: each record's recorded buffer when it
// has one (after waiting for its recording job), else its item range; with
// no record of the key, the matching items of items[0 .. count) directly
// (objSubmitItemRun). Item ranges are submitted with the given state and
// view. The count of items submitted.
int32_t objSubmitByKey(vidDRIVER_INTERFACE& driver, const objBATCH_LIST* batches, uint32_t identity,
                       const vidDIP* items, int32_t count, const vidDRAW_KEY& key, const objPASS_STATE& state,
                       const m3dV& viewPosition, const m3dMATR& viewMatrix);
