// Managed objects of the actor manager and synchronous actor messages.
//
// An iaOBJECT is an object the actor manager knows: it carries a flag word
// and handles actor messages. iaSendMessage delivers one message to one
// object at once, on the calling thread.
//
// The least the shell needs: the flag word and the default message handler.
// The actor subsystem builds the rest in place (the actor manager's buckets,
// update order and handles, the pre- and post-handlers, posted and timed
// messages).
#pragma once

#include <cstdint>

// Bits of the flag word.
enum : uint32_t {
    iaFLAG_TERMINATING = 0x2,     // being terminated
    iaFLAG_SUSPENDED_REG = 0x8,   // registered as suspended; posted messages are dropped
    iaFLAG_DEAD = 0x10
};

class iaOBJECT {
public:
    iaOBJECT() = default;
    iaOBJECT(const iaOBJECT&) = delete;
    iaOBJECT& operator=(const iaOBJECT&) = delete;
    virtual ~iaOBJECT() = default;

    // The object's handling of a message with its two arguments (pointer
    // sized: a message passes numbers or pointers to its records). The base
    // ignores the message and answers 0.
    virtual int DefaultMessage(int32_t messageId, intptr_t first, intptr_t second);

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t bits) { m_flags |= bits; }
    void ClearFlags(uint32_t bits) { m_flags &= ~bits; }

private:
    uint32_t m_flags = 0;
};

// Delivers the message to the object now and answers its handler's result;
// 0 for a null object.
int iaSendMessage(iaOBJECT* object, int32_t messageId, intptr_t first, intptr_t second);
