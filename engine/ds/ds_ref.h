// Intrusive reference counts and weak references.
//
// dsREF_COUNT is a base class holding an interlocked reference count; the
// object deletes itself (through its virtual destructor) when the count
// drops to 0 or below. A new object starts at 0: the first dsREF_PTR (or
// AddRef) takes it to 1. dsREF_PTR<T> is the smart pointer over it.
//
// dsWEAK_REF<T> refers to a dsWEAK_TARGET-derived object without keeping it
// alive. Object and references share a control block {object pointer, count}
// from the fixed-size block allocator, made when the first weak reference is
// taken; the object holds one count and each reference one more. When the
// object dies its destructor exchanges the block's object pointer with null,
// so a reference read on another thread sees either the object or null, and
// the last count returns the block. Counts and the object pointer change
// atomically; what a caller does with a pointer it read is its own affair.
//
// A class deriving from dsWEAK_TARGET should call dsWEAK_TARGET::Destroy ()
// first thing in its destructor, so weak readers stop seeing it before its
// members are torn down; the base destructor calls it again (harmless).
#pragma once

#include <atomic>
#include <cstdint>

// ---------------------------------------------------------------------------
// dsREF_COUNT, dsREF_PTR

class dsREF_COUNT {
public:
    dsREF_COUNT() noexcept = default;
    // A copy of an object is a new object with its own count.
    dsREF_COUNT(const dsREF_COUNT&) noexcept {}
    dsREF_COUNT& operator=(const dsREF_COUNT&) noexcept { return *this; }
    virtual ~dsREF_COUNT();

    void AddRef() const noexcept { refCount.fetch_add(1, std::memory_order_relaxed); }

    // Drops one reference; deletes the object when the count reaches 0 or below.
    void Release() const noexcept
    {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
            delete this;
    }

    int32_t GetRefCount() const noexcept { return refCount.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<int32_t> refCount{0};
};

// Releases *object (when not null) and sets it to null.
template <class T>
inline void dsRelease(T*& object) noexcept
{
    if (T* o = object) {
        object = nullptr;
        o->Release();
    }
}

// A plain counted block: no virtual operations, the count in its first
// 32-bit word, storage from the engine heap. AddRef increments the count
// (interlocked); Release decrements it, frees the block at 0 or below, and
// sets the pointer to null. Null does nothing.
void dsCountedBlockAddRef(void* block);
void dsCountedBlockRelease(void*& block);

template <class T>
class dsREF_PTR {
public:
    dsREF_PTR() noexcept = default;
    explicit dsREF_PTR(T* o) noexcept : object(o)
    {
        if (o)
            o->AddRef();
    }
    dsREF_PTR(const dsREF_PTR& other) noexcept : dsREF_PTR(other.object) {}
    template <class U>
    dsREF_PTR(const dsREF_PTR<U>& other) noexcept : dsREF_PTR(other.Get())
    {
    }
    dsREF_PTR(dsREF_PTR&& other) noexcept : object(other.object) { other.object = nullptr; }
    ~dsREF_PTR() { Release(); }

    dsREF_PTR& operator=(const dsREF_PTR& other) noexcept { return Assign(other.object); }
    template <class U>
    dsREF_PTR& operator=(const dsREF_PTR<U>& other) noexcept
    {
        return Assign(other.Get());
    }
    dsREF_PTR& operator=(T* o) noexcept { return Assign(o); }
    dsREF_PTR& operator=(dsREF_PTR&& other) noexcept
    {
        if (this != &other) {
            T* old = object;
            object = other.object;
            other.object = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }

    // Points at o. The new object gains its reference before the old one is
    // released, so releasing the old object cannot free the new one (an
    // object that held the only reference to it). Self-assignment does nothing.
    dsREF_PTR& Assign(T* o) noexcept
    {
        if (o == object)
            return *this;
        if (o)
            o->AddRef();
        T* old = object;
        object = o;
        if (old)
            old->Release();
        return *this;
    }

    // Releases the object (if any); the pointer becomes null.
    void Release() noexcept { dsRelease(object); }

    T* Get() const noexcept { return object; }
    T* operator->() const noexcept { return object; }
    T& operator*() const noexcept { return *object; }
    explicit operator bool() const noexcept { return object != nullptr; }
    bool operator==(const dsREF_PTR& other) const noexcept { return object == other.object; }
    bool operator==(const T* o) const noexcept { return object == o; }

private:
    T* object = nullptr;
};

// ---------------------------------------------------------------------------
// dsREF_OBJECT, dsREF_COUNT_PTR
//
// dsREF_OBJECT<T> is an object of class T followed by an interlocked count
// that starts at 1: the creator holds the first reference. Shared curves read
// from parameter scripts are such objects. The release that takes the count
// to 0 or below destroys the object through T's virtual destructor, on
// whichever thread releases it.
//
// dsREF_COUNT_PTR<T> is the holder classes keep: assigning a raw pointer
// adopts the reference it carries (a new object's count of 1 becomes the
// holder's) and releases the previously held object. Copying a holder adds
// a reference. Holders themselves are not locked.

template <class T>
class dsREF_OBJECT : public T {
public:
    using T::T;
    dsREF_OBJECT(const dsREF_OBJECT&) = delete;
    dsREF_OBJECT& operator=(const dsREF_OBJECT&) = delete;

    void AddRef() noexcept { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept
    {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
            delete this;
    }
    int32_t GetRefCount() const noexcept { return refCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> refCount{1};
};

template <class T>
class dsREF_COUNT_PTR {
public:
    dsREF_COUNT_PTR() noexcept = default;
    // Adopts the reference o carries.
    explicit dsREF_COUNT_PTR(dsREF_OBJECT<T>* o) noexcept : object(o) {}
    dsREF_COUNT_PTR(const dsREF_COUNT_PTR& other) noexcept : object(other.object)
    {
        if (object)
            object->AddRef();
    }
    dsREF_COUNT_PTR(dsREF_COUNT_PTR&& other) noexcept : object(other.object) { other.object = nullptr; }
    ~dsREF_COUNT_PTR() { Release(); }

    dsREF_COUNT_PTR& operator=(const dsREF_COUNT_PTR& other) noexcept
    {
        if (other.object)
            other.object->AddRef();
        Adopt(other.object);
        return *this;
    }
    dsREF_COUNT_PTR& operator=(dsREF_COUNT_PTR&& other) noexcept
    {
        if (this != &other) {
            dsREF_OBJECT<T>* o = other.object;
            other.object = nullptr;
            Adopt(o);
        }
        return *this;
    }
    // Takes o with the reference it carries and releases the old object.
    dsREF_COUNT_PTR& operator=(dsREF_OBJECT<T>* o) noexcept
    {
        Adopt(o);
        return *this;
    }

    void Release() noexcept
    {
        if (dsREF_OBJECT<T>* o = object) {
            object = nullptr;
            o->Release();
        }
    }

    dsREF_OBJECT<T>* Get() const noexcept { return object; }
    T* operator->() const noexcept { return object; }
    T& operator*() const noexcept { return *object; }
    explicit operator bool() const noexcept { return object != nullptr; }

private:
    void Adopt(dsREF_OBJECT<T>* o) noexcept
    {
        dsREF_OBJECT<T>* old = object;
        object = o;
        if (old)
            old->Release();
    }

    dsREF_OBJECT<T>* object = nullptr;
};

// ---------------------------------------------------------------------------
// Weak references

class dsWEAK_TARGET;

// The shared control block: 16 bytes, 8-byte aligned on 64-bit targets (a
// pointer and a 32-bit count), taken from dsFIXED_ALLOC with that size and
// alignment.
struct dsWEAK_BLOCK {
    std::atomic<dsWEAK_TARGET*> object;
    std::atomic<int32_t> count;
};

// Number of control blocks currently allocated (for tests and statistics).
int32_t dsWeakBlocksInUse();

class dsWEAK_TARGET {
public:
    dsWEAK_TARGET() noexcept = default;
    // A copy is a different object: it has no weak references yet.
    dsWEAK_TARGET(const dsWEAK_TARGET&) noexcept {}
    dsWEAK_TARGET& operator=(const dsWEAK_TARGET&) noexcept { return *this; }
    ~dsWEAK_TARGET() { Destroy(); }

    // Cuts every weak reference off this object: the block's object pointer
    // becomes null (atomically), the object's own count is dropped and the
    // member cleared. Run by the destructor; callable earlier.
    void Destroy() noexcept;

    bool HasWeakBlock() const noexcept { return weakBlock.load(std::memory_order_acquire) != nullptr; }

private:
    friend class dsWEAK_REF_BASE;
    std::atomic<dsWEAK_BLOCK*> weakBlock{nullptr};
};

// Untyped part of dsWEAK_REF.
class dsWEAK_REF_BASE {
public:
    dsWEAK_REF_BASE() noexcept = default;
    dsWEAK_REF_BASE(const dsWEAK_REF_BASE& other) noexcept : block(other.block) { AddBlockRef(block); }
    dsWEAK_REF_BASE(dsWEAK_REF_BASE&& other) noexcept : block(other.block) { other.block = nullptr; }
    ~dsWEAK_REF_BASE() { Release(); }

    dsWEAK_REF_BASE& operator=(const dsWEAK_REF_BASE& other) noexcept
    {
        if (block != other.block) {
            AddBlockRef(other.block);
            Release();
            block = other.block;
        }
        return *this;
    }
    dsWEAK_REF_BASE& operator=(dsWEAK_REF_BASE&& other) noexcept
    {
        if (this != &other) {
            Release();
            block = other.block;
            other.block = nullptr;
        }
        return *this;
    }

    // Drops this reference's count (the block is freed at 0); becomes null.
    void Release() noexcept
    {
        if (block)
            ReleaseBlock();
    }

    // True while the referenced object lives.
    bool IsAlive() const noexcept { return GetTarget() != nullptr; }
    bool IsNull() const noexcept { return block == nullptr; }

    // References to the same object share one block.
    bool operator==(const dsWEAK_REF_BASE& other) const noexcept { return block == other.block; }

protected:
    void Attach(dsWEAK_TARGET* target);
    dsWEAK_TARGET* GetTarget() const noexcept
    {
        return block ? block->object.load(std::memory_order_acquire) : nullptr;
    }

private:
    void ReleaseBlock() noexcept;

    dsWEAK_BLOCK* block = nullptr;

    static void AddBlockRef(dsWEAK_BLOCK* b) noexcept
    {
        if (b)
            b->count.fetch_add(1, std::memory_order_relaxed);
    }
};

// Weak reference to a T, which derives (non-virtually) from dsWEAK_TARGET.
template <class T>
class dsWEAK_REF : public dsWEAK_REF_BASE {
public:
    dsWEAK_REF() noexcept = default;
    explicit dsWEAK_REF(T* object) { Attach(object); }

    // Release, then refer to object (null gives a null reference).
    void Set(T* object)
    {
        Release();
        Attach(object);
    }

    // The object, or null once it has died (or for a null reference).
    T* Get() const noexcept { return static_cast<T*>(GetTarget()); }
};
