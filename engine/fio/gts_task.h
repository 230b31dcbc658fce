// Background tasks and the saving indicator.
//
// Work that spans many frames (above all writing the player's storage
// files) runs as task objects (gts::TASK) on the one process-wide task list
// (gtsGetTaskList). The list's Update, called once per frame and during
// long loads, starts each queued task once it can start, lets each running
// task do one step until it reports done, then fires the task's completion
// event (no parameters) and drops it, all in that one update.
//
// Adding a task queues it: it starts at once when asked and able, otherwise
// on the first update at which it can start, so no added task waits for
// ever. The same Update keeps the named variable "SavingUserData" true
// until more than one second has passed since the last save noted with
// gtsNoteUserDataSaved, for the user interface's saving indicator.
//
// The list belongs to the main thread and has no lock; task references
// change atomically because worker threads may hold tasks while they work.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"

namespace gts {

class TASK : public dsREF_COUNT {
public:
    enum : int32_t { STATE_CREATED = 0, STATE_PENDING = 1, STATE_RUNNING = 2, STATE_FINISHED = 3 };

    TASK();
    ~TASK() override = default;

    // The event fired when the task is ready (done); the base's is
    // "OnTaskReady_Unnamed". Needs the event manager.
    virtual int32_t GetReadyEvent();
    virtual bool IsDone() = 0;
    virtual dsSTRING GetName();   // the base: empty
    virtual bool CanStart();      // the base: true
    virtual void Start() = 0;
    virtual void Cancel() = 0;
    virtual void Process() = 0;   // one step of work

    // A task in state created moves to pending; any other state stays.
    void MarkPending();
    // A created or pending task finishes at once; any other gets Cancel.
    void CancelOrFinish();

    int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    void SetState(int32_t state) { m_state.store(state, std::memory_order_release); }
    // The task's serial: 0 for the process's first task, one more for each.
    int32_t GetNumber() const { return m_number; }

private:
    int32_t m_number;
    std::atomic<int32_t> m_state{STATE_CREATED};
};

}   // namespace gts

typedef dsREF_PTR<gts::TASK> gtsTASK_REF;
// Builds a task from one argument.
typedef gts::TASK* (*gtsTASK_FACTORY)(void* argument);

class gtsTASK_LIST {
public:
    struct NODE {
        gtsTASK_REF task;
        NODE* next = nullptr;
        NODE* previous = nullptr;
    };

    gtsTASK_LIST() = default;
    ~gtsTASK_LIST() { Shutdown(); }
    gtsTASK_LIST(const gtsTASK_LIST&) = delete;
    gtsTASK_LIST& operator=(const gtsTASK_LIST&) = delete;

    // Appends the task (null: nothing, null answer). A created task becomes
    // pending; with startNow and CanStart it starts at once (running).
    gtsTASK_REF Add(gts::TASK* task, bool startNow);
    // Builds the task with the factory registered for key and adds it; null
    // when no factory has the key or it builds nothing.
    gtsTASK_REF AddByKey(const void* key, void* argument, bool startNow);
    // Inserts {key, factory} at its sorted place; an existing key keeps its
    // factory.
    void RegisterFactory(const void* key, gtsTASK_FACTORY factory);

    // The per-frame update (see the header comment), on the system clock.
    void Update();
    // The same at tick now of a clock with frequency ticks per second.
    void UpdateAt(uint64_t now, int64_t frequency);

    // Unlinks and deletes the node, releasing its task; answers the next.
    NODE* Remove(NODE* node);
    // Releases every node.
    void Clear();
    // Clear, and frees the factory table (at exit).
    void Shutdown();

    int GetCount() const { return m_count; }
    NODE* GetFirst() const { return m_first; }
    bool Contains(const gts::TASK* task) const;

private:
    struct FACTORY {
        const void* key;
        gtsTASK_FACTORY factory;
    };

    int m_count = 0;
    NODE* m_first = nullptr;
    NODE* m_last = nullptr;
    FACTORY* m_factories = nullptr;
    int m_factoryCount = 0;
};

// The process-wide task list.
gtsTASK_LIST& gtsGetTaskList();

// The user-storage writer calls this when it saves: restamps the saving
// indicator and sets "SavingUserData" to true (needs the event manager).
void gtsNoteUserDataSaved();
void gtsNoteUserDataSavedAt(uint64_t now);
// True while a stamp is pending (the variable is cleared by Update).
bool gtsIsSavingStamped();
