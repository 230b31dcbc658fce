// dsMEMBER_HANDLER: a handler object of a notification table, binding one
// handler to one target object. Call runs it with a notice's data and
// answers its result; IsBoundTo picks out the handlers of a target (a
// table removes a target's handlers by it).
//
// dsMEMBER_HANDLER_OF binds a member function of the target: one taking a
// pointer (the notice's data, cast to the pointee type) or none (the data
// is dropped), answering void (0), bool (0 or 1) or an integer.
// dsFUNCTION_HANDLER binds a plain function with a context pointer, the
// context being its target.
//
// The handler's id is the table's counter value when it was made.
//
// A handler belongs to the thread of its table.
#pragma once

#include <cstdint>
#include <type_traits>

class dsMEMBER_HANDLER {
public:
    explicit dsMEMBER_HANDLER(uint32_t id) : m_id(id) {}
    dsMEMBER_HANDLER(const dsMEMBER_HANDLER&) = delete;
    dsMEMBER_HANDLER& operator=(const dsMEMBER_HANDLER&) = delete;
    virtual ~dsMEMBER_HANDLER() = default;

    // Runs the handler with the data; its result (0 here: does nothing).
    virtual int32_t Call(void* data)
    {
        (void)data;
        return 0;
    }
    // Whether `object` is the handler's target (false for null).
    virtual bool IsBoundTo(const void* object) const = 0;

    uint32_t GetId() const { return m_id; }

protected:
    // The member function's result as the handler's.
    template <class R>
    static int32_t Result(R value)
    {
        if constexpr (std::is_same_v<R, bool>)
            return value ? 1 : 0;
        else
            return static_cast<int32_t>(value);
    }

private:
    uint32_t m_id;
};

template <class T, class FN>
class dsMEMBER_HANDLER_OF;

// A member function taking the data as a pointer to ARG.
template <class T, class R, class ARG>
class dsMEMBER_HANDLER_OF<T, R (T::*)(ARG*)> final : public dsMEMBER_HANDLER {
public:
    using FUNCTION = R (T::*)(ARG*);
    dsMEMBER_HANDLER_OF(uint32_t id, T* target, FUNCTION member)
        : dsMEMBER_HANDLER(id), m_member(member), m_target(target)
    {
    }
    int32_t Call(void* data) override
    {
        if constexpr (std::is_void_v<R>) {
            (m_target->*m_member)(static_cast<ARG*>(data));
            return 0;
        } else {
            return Result((m_target->*m_member)(static_cast<ARG*>(data)));
        }
    }
    bool IsBoundTo(const void* object) const override { return object && object == m_target; }

private:
    FUNCTION m_member;
    T* m_target;
};

// A member function taking nothing: the data is dropped.
template <class T, class R>
class dsMEMBER_HANDLER_OF<T, R (T::*)()> final : public dsMEMBER_HANDLER {
public:
    using FUNCTION = R (T::*)();
    dsMEMBER_HANDLER_OF(uint32_t id, T* target, FUNCTION member)
        : dsMEMBER_HANDLER(id), m_member(member), m_target(target)
    {
    }
    int32_t Call(void* /*data*/) override
    {
        if constexpr (std::is_void_v<R>) {
            (m_target->*m_member)();
            return 0;
        } else {
            return Result((m_target->*m_member)());
        }
    }
    bool IsBoundTo(const void* object) const override { return object && object == m_target; }

private:
    FUNCTION m_member;
    T* m_target;
};

// A plain function with its context; answers 0.
class dsFUNCTION_HANDLER final : public dsMEMBER_HANDLER {
public:
    using FUNCTION = void (*)(void* context, void* data);
    dsFUNCTION_HANDLER(uint32_t id, FUNCTION function, void* context)
        : dsMEMBER_HANDLER(id), m_function(function), m_context(context)
    {
    }
    int32_t Call(void* data) override
    {
        m_function(m_context, data);
        return 0;
    }
    bool IsBoundTo(const void* object) const override { return object && object == m_context; }

private:
    FUNCTION m_function;
    void* m_context;
};
