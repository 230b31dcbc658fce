// dsSHARED_PTR: a shared pointer whose count lives in a global table.
//
// A shared pointer is {object, slot index}; the count of the object sits in
// that slot of the global shared count table (dsSHARED_COUNT_TABLE, an
// index list of plain counts created on first use). Slot 0 is reserved for
// the null pointer, which uses no slot. The last release frees the slot and
// deletes the object (through its virtual destructor when it has one).
//
// Counts are plain integers in one global table: shared pointers belong to
// the thread that first used the table (in practice the main thread); debug
// builds stop on a count change from another thread. Reading an object
// through a shared pointer's Get from another thread changes no count.
#pragma once

#include <cstdint>

// The global count table. New takes a slot with count 1; AddRef adds one;
// Release subtracts one and, at 0, frees the slot and answers true (the
// caller deletes the object). Slot 0 and slots not in use are ignored.
struct dsSHARED_COUNT_TABLE {
    static int32_t New();
    static void AddRef(int32_t slot);
    static bool Release(int32_t slot);
    static int32_t Count(int32_t slot);   // 0 for slot 0 or a slot not in use
    static int32_t SlotsInUse();          // not counting the reserved slot 0
};

template <class T>
class dsSHARED_PTR {
public:
    dsSHARED_PTR() noexcept = default;
    // Takes ownership of a new object (a new slot with count 1; none for null).
    explicit dsSHARED_PTR(T* newObject) : object(newObject), slot(newObject ? dsSHARED_COUNT_TABLE::New() : 0) {}
    dsSHARED_PTR(const dsSHARED_PTR& other) : object(other.object), slot(other.slot)
    {
        dsSHARED_COUNT_TABLE::AddRef(slot);
    }
    template <class U>
    dsSHARED_PTR(const dsSHARED_PTR<U>& other) : object(other.Get()), slot(other.Slot())
    {
        dsSHARED_COUNT_TABLE::AddRef(slot);
    }
    dsSHARED_PTR(dsSHARED_PTR&& other) noexcept : object(other.object), slot(other.slot)
    {
        other.object = nullptr;
        other.slot = 0;
    }
    ~dsSHARED_PTR() { Release(); }

    // Count + 1 for the source, release of the old target, then copy.
    dsSHARED_PTR& operator=(const dsSHARED_PTR& other) { return Assign(other.object, other.slot); }
    template <class U>
    dsSHARED_PTR& operator=(const dsSHARED_PTR<U>& other)
    {
        return Assign(other.Get(), other.Slot());
    }
    dsSHARED_PTR& operator=(dsSHARED_PTR&& other) noexcept
    {
        if (this != &other) {
            Release();
            object = other.object;
            slot = other.slot;
            other.object = nullptr;
            other.slot = 0;
        }
        return *this;
    }

    // Release, then own newObject (which must not be owned by another shared pointer).
    void Reset(T* newObject = nullptr)
    {
        Release();
        if (newObject) {
            slot = dsSHARED_COUNT_TABLE::New();
            object = newObject;
        }
    }

    // Drops this pointer's count; the last one frees the slot and deletes
    // the object. The pointer becomes null.
    void Release()
    {
        T* o = object;
        int32_t s = slot;
        object = nullptr;
        slot = 0;
        if (s && dsSHARED_COUNT_TABLE::Release(s))
            delete o;
    }

    T* Get() const noexcept { return object; }
    int32_t Slot() const noexcept { return slot; }
    int32_t UseCount() const { return dsSHARED_COUNT_TABLE::Count(slot); }
    T* operator->() const noexcept { return object; }
    T& operator*() const noexcept { return *object; }
    explicit operator bool() const noexcept { return object != nullptr; }
    bool operator==(const dsSHARED_PTR& other) const noexcept { return object == other.object; }

    // The same object, sharing this count, as the derived type U; null when
    // the object is not a U.
    template <class U>
    dsSHARED_PTR<U> DynamicCast() const
    {
        dsSHARED_PTR<U> out;
        if (U* derived = dynamic_cast<U*>(object))
            out.Assign(derived, slot);
        return out;
    }

private:
    template <class>
    friend class dsSHARED_PTR;

    T* object = nullptr;
    int32_t slot = 0;

    template <class U>
    dsSHARED_PTR& Assign(U* o, int32_t s)
    {
        dsSHARED_COUNT_TABLE::AddRef(s);
        Release();
        object = o;
        slot = s;
        return *this;
    }
};
