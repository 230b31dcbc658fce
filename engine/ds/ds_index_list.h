// dsINDEX_LIST: a doubly linked list whose links are indexes into one vector.
//
// Slots {previous, next, payload} live in a dsVECTOR; used slots form a list
// from Head () to Tail (), free slots chain through their next index from the
// free head (all three -1 when empty). Indexes stay valid while the slot is
// in use, whatever else is added or freed; slot addresses do not (the vector
// may move). The payload is assigned on NewSlot and reset to P () on Free.
//
// Not thread-safe: the owner locks.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

template <class P>
class dsINDEX_LIST {
public:
    struct SLOT {
        int32_t previous;
        int32_t next;
        P payload;
    };

    int32_t Head() const { return head; }
    int32_t Tail() const { return tail; }
    int32_t FreeHead() const { return freeHead; }
    int32_t SlotCount() const { return slots.Count(); }
    int32_t UsedCount() const { return used; }

    int32_t Next(int32_t i) const { return slots[i].next; }
    int32_t Previous(int32_t i) const { return slots[i].previous; }
    P& Payload(int32_t i) { return slots[i].payload; }
    const P& Payload(int32_t i) const { return slots[i].payload; }

    // True when i is a slot of the used list.
    bool IsUsed(int32_t i) const { return i >= 0 && i < slots.Count() && slots[i].previous != FREE_MARK; }

    // Takes the free head (or appends a slot), stores the payload and links
    // the slot into the used list after slot `after` (-1 or a slot not in
    // use: at the end). Returns the slot's index.
    int32_t NewSlot(const P& payload, int32_t after = -1)
    {
        int32_t i;
        if (freeHead >= 0) {
            i = freeHead;
            freeHead = slots[i].next;
            slots[i].payload = payload;
        } else {
            i = slots.Push(SLOT{-1, -1, payload});
        }
        if (!IsUsed(after) || after == i)
            after = tail;
        slots[i].previous = after;
        if (after >= 0) {
            slots[i].next = slots[after].next;
            slots[after].next = i;
        } else {
            slots[i].next = head;
            head = i;
        }
        if (slots[i].next >= 0)
            slots[slots[i].next].previous = i;
        else
            tail = i;
        ++used;
        return i;
    }

    // Unlinks slot i from the used list and pushes it onto the free list.
    // False (nothing done) when i is not a used slot.
    bool Free(int32_t i)
    {
        if (!IsUsed(i))
            return false;
        SLOT& s = slots[i];
        if (s.previous >= 0)
            slots[s.previous].next = s.next;
        else
            head = s.next;
        if (s.next >= 0)
            slots[s.next].previous = s.previous;
        else
            tail = s.previous;
        s.payload = P();
        s.previous = FREE_MARK;
        s.next = freeHead;
        freeHead = i;
        --used;
        return true;
    }

    // Frees the slot vector; the list is empty afterwards.
    void Destroy()
    {
        slots.Destroy();
        head = tail = freeHead = -1;
        used = 0;
    }

private:
    // The previous index of a free slot; no used slot has it.
    static constexpr int32_t FREE_MARK = -2;

    dsVECTOR<SLOT> slots;
    int32_t head = -1;
    int32_t tail = -1;
    int32_t freeHead = -1;
    int32_t used = 0;
};
