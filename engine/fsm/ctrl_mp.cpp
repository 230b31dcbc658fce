/*
 * Keeps pending trigger records and carries out the two outcomes of an authority request, running
 * or dropping. Both handlers get the record as an untyped pointer and delete it through its own
 * list and id, so the record must still be in that list when a handler is called.
 */
#include "engine/fsm/ctrl_mp.h"

#include "engine/fsm/ctrl_context.h"

namespace {

// Numbers the records of every list.
int32_t gMpRecordCounter = 0;

}   // namespace

ctrlMP_LIST::~ctrlMP_LIST()
{
    for (int i = 0; i < m_records.Count(); ++i)
        delete m_records[i];
}

ctrlMP_RECORD* ctrlMP_LIST::Add(ctrlCONTEXT* context)
{
    ctrlMP_RECORD* record = new ctrlMP_RECORD();
    // The counter is shared, so if one list takes id 0, the next record of another list gets 1.
    record->id = gMpRecordCounter++;
    record->context = context;
    record->list = this;
    m_records.Push(record);
    return record;
}

ctrlMP_RECORD* ctrlMP_LIST::Find(int32_t id) const
{
    for (int i = 0; i < m_records.Count(); ++i)
        if (m_records[i]->id == id)
            return m_records[i];
    return nullptr;
}

bool ctrlMP_LIST::Remove(int32_t id)
{
    for (int i = 0; i < m_records.Count(); ++i) {
        if (m_records[i]->id == id) {
            ctrlMP_RECORD* record = m_records[i];
            m_records.Erase(i);
            delete record;   // releases both subscriptions
            return true;
        }
    }
    return false;
}

void ctrlRunMpRecord(void* data)
{
    ctrlMP_RECORD* record = static_cast<ctrlMP_RECORD*>(data);
    // The record leaves its list (and the notifier) before its elements
    // run, so a notification they cause cannot reach it again.
    const dsVECTOR<ctrlCHILD> elements = record->elements;
    // Read before Remove, which deletes the record. A record with a null context is still removed,
    // but runs nothing.
    ctrlCONTEXT* context = record->context;
    record->list->Remove(record->id);
    if (!context)
        return;
    for (int i = 0; i < elements.Count(); ++i) {
        ctrlDESC* element = elements[i].element.Get();
        if (element && element->Process(*context) && element->IsBreak())
            break;
    }
}

void ctrlDropMpRecord(void* data)
{
    ctrlMP_RECORD* record = static_cast<ctrlMP_RECORD*>(data);
    record->list->Remove(record->id);
}
