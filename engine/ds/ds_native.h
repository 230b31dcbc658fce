// Native method binding: script-callable methods of native classes.
//
// A value type (or any native class scripts call into) keeps a table of
// method names with one handler per method. A handler adapts one native
// function to the data system's uniform call: it receives the object, an
// array of dsDATA arguments with their count and a dsDATA result; it checks
// the count, reads each argument as its parameter's type, calls the
// function and stores its return value in the result.
//
//   static ds_data_call::METHOD_TABLE<dsSTRING> methods;
//   methods.Bind("Length", &MY_STRING_METHODS::Length);
//   methods.Call(dsSTRID("Length"), object, arguments, count, &result);
//
// Every handler shape (any number of parameters, with or without a result,
// const or not, member or static) comes from the one variadic template
// ds_data_call::Handler and its static sibling.
//
// Argument reads (all in conversion mode 2; an argument that does not
// convert arrives as its type's default):
//   integers        dsDATA::AsInt (cast to the parameter's type)
//   bool, float     dsDATA::AsBool, dsDATA::AsFloat
//   dsSTRID         dsDATA::AsStrId (a string converts to its id)
//   dsSTRING        dsDATA::AsString, one reference released after the call
//   dsDATA&, const dsDATA&   the array element itself
//   dsDATA          a copy of the element
// const T& parameters read as T. Result stores: integers of up to 32 bits
// as "int" (uint32_t as "dword"), bool, float, string, string id, a dsDATA
// assigned as it is; void leaves the result untouched. Other types (shared
// handles, the script object reference of ssl/ssl_obj_ref.h) add their own
// ds_data_call::ARG<T> and ds_data_call::RESULT<T> specialisations beside
// their type.
//
// Too few arguments: nothing is read or called, the result is untouched and
// the diagnostic "Not enough arguments, N expected" becomes the calling
// thread's last call diagnostic (GetLastDiagnostic), the log having no
// sink. Arguments beyond the parameters are ignored.
//
// Handlers hold nothing but their function: concurrent calls are as safe
// as the bound functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_vector.h"

namespace ds_data_call {

// --- diagnostics ---------------------------------------------------------------

// Forms "Not enough arguments, N expected" as the calling thread's last
// diagnostic.
void ReportMissingArguments(int expected);
// The calling thread's last call diagnostic ("" when none since the last
// clear). Valid until the thread's next call diagnostic.
const char* GetLastDiagnostic();
void ClearLastDiagnostic();

// --- argument reads and result stores -------------------------------------------

// ARG<T>: how an argument becomes a parameter of type T.
//   STORAGE       what is read and held for the call
//   Read(dsDATA&) reads it
//   Pass(STORAGE&) what the parameter receives
template <class T, class = void>
struct ARG {
    static_assert(sizeof(T) == 0, "no argument read for this parameter type: specialise ds_data_call::ARG");
};

template <class T>
struct ARG_BY_VALUE {
    using STORAGE = T;
    static T&& Pass(T& stored) { return static_cast<T&&>(stored); }
};

template <class T>
struct ARG<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> : ARG_BY_VALUE<T> {
    static T Read(const dsDATA& argument) { return static_cast<T>(argument.AsInt()); }
};
template <>
struct ARG<bool> : ARG_BY_VALUE<bool> {
    static bool Read(const dsDATA& argument) { return argument.AsBool(); }
};
template <>
struct ARG<float> : ARG_BY_VALUE<float> {
    static float Read(const dsDATA& argument) { return argument.AsFloat(); }
};
template <>
struct ARG<dsSTRID> : ARG_BY_VALUE<dsSTRID> {
    static dsSTRID Read(const dsDATA& argument) { return argument.AsStrId(); }
};
template <>
struct ARG<dsSTRING> : ARG_BY_VALUE<dsSTRING> {
    static dsSTRING Read(const dsDATA& argument) { return argument.AsString(); }
};
template <>
struct ARG<dsDATA> : ARG_BY_VALUE<dsDATA> {
    static dsDATA Read(const dsDATA& argument) { return argument; }
};

// dsDATA& and const dsDATA& parameters receive the array element.
struct ARG_ELEMENT {
    using STORAGE = dsDATA*;
    static dsDATA* Read(dsDATA& argument) { return &argument; }
    static dsDATA& Pass(dsDATA* stored) { return *stored; }
};

// The read for a parameter declared as P.
template <class P>
struct ARG_FOR : ARG<std::remove_cvref_t<P>> {
    static_assert(!std::is_lvalue_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>,
                  "non-const reference parameters are taken only as dsDATA&");
};
template <>
struct ARG_FOR<dsDATA&> : ARG_ELEMENT {
};
template <>
struct ARG_FOR<const dsDATA&> : ARG_ELEMENT {
};

// RESULT<R>::Store (result, value): the return value into the result.
template <class R, class = void>
struct RESULT {
    static_assert(sizeof(R) == 0, "no result store for this return type: specialise ds_data_call::RESULT");
};

template <class R>
struct RESULT<R, std::enable_if_t<std::is_integral_v<R> && !std::is_same_v<R, bool>>> {
    static_assert(sizeof(R) <= sizeof(uint32_t), "integer results are 32-bit values: return int or uint32_t");
    static void Store(dsDATA& result, R value)
    {
        if constexpr (std::is_unsigned_v<R> && sizeof(R) == sizeof(uint32_t)) {
            const uint32_t dword = static_cast<uint32_t>(value);
            result.AssignTyped(&dsGetDwordType(), &dword);
        } else {
            result.AssignInt(static_cast<int>(value));
        }
    }
};
template <>
struct RESULT<bool> {
    static void Store(dsDATA& result, bool value) { result.AssignBool(value); }
};
template <>
struct RESULT<float> {
    static void Store(dsDATA& result, float value) { result.AssignFloat(value); }
};
template <>
struct RESULT<dsSTRING> {
    static void Store(dsDATA& result, const dsSTRING& value) { result.AssignString(value); }
};
template <>
struct RESULT<dsSTRID> {
    static void Store(dsDATA& result, dsSTRID value) { result.AssignStrId(value); }
};
template <>
struct RESULT<dsDATA> {
    static void Store(dsDATA& result, const dsDATA& value) { result = value; }
};

// --- the call ----------------------------------------------------------------

// The values read for one call, one slot per parameter, filled in order.
template <size_t I, class T>
struct SLOT {
    T value;
};
template <class SEQUENCE, class... T>
struct SLOTS;
template <size_t... I, class... T>
struct SLOTS<std::index_sequence<I...>, T...> : SLOT<I, T>... {
};

template <size_t I, class T>
T& SlotValue(SLOT<I, T>& slot)
{
    return slot.value;
}

// Checks the count, reads the arguments, calls `invoke` with them and stores
// its return value. Shared by every handler shape.
template <class R, class... A>
struct CALL {
    template <class INVOKE>
    static void Run(const INVOKE& invoke, dsDATA* arguments, int count, dsDATA* result)
    {
        constexpr int expected = static_cast<int>(sizeof...(A));
        if constexpr (expected > 0) {
            if (!arguments || count < expected) {
                ReportMissingArguments(expected);
                return;
            }
        }
        RunWith(invoke, arguments, result, std::index_sequence_for<A...>{});
    }

private:
    template <class INVOKE, size_t... I>
    static void RunWith(const INVOKE& invoke, [[maybe_unused]] dsDATA* arguments, dsDATA* result,
                        std::index_sequence<I...>)
    {
        // Braced initialisation reads the arguments in parameter order.
        SLOTS<std::index_sequence<I...>, typename ARG_FOR<A>::STORAGE...> slots{{ARG_FOR<A>::Read(arguments[I])}...};
        if constexpr (std::is_void_v<R>) {
            invoke(ARG_FOR<A>::Pass(SlotValue<I>(slots))...);
            (void)result;
        } else if (result) {
            RESULT<std::remove_cvref_t<R>>::Store(*result, invoke(ARG_FOR<A>::Pass(SlotValue<I>(slots))...));
        } else {
            invoke(ARG_FOR<A>::Pass(SlotValue<I>(slots))...);
        }
    }
};

// --- handlers ------------------------------------------------------------------

// The uniform call of one method of class C: the one handler interface of
// native methods, used by METHOD_TABLE (which owns and deletes its
// handlers) and by the shared-handle method tables of ds_handle.h (which
// own none: theirs are static objects).
template <class C>
class HandlerBase {
public:
    HandlerBase() = default;
    HandlerBase(const HandlerBase&) = delete;
    HandlerBase& operator=(const HandlerBase&) = delete;
    virtual ~HandlerBase() = default;

    // Whether the bound function leaves the object unchanged.
    virtual bool IsConst() const { return false; }
    // Calls the method on `object` (what the value type's GetData returns).
    virtual void Call(C* object, dsDATA* arguments, int count, dsDATA* result) const = 0;
};

// A member function R (C::*)(A...), const when isConst.
template <bool isConst, class C, class R, class... A>
class Handler final : public HandlerBase<C> {
public:
    using FUNCTION = std::conditional_t<isConst, R (C::*)(A...) const, R (C::*)(A...)>;

    explicit Handler(FUNCTION f) noexcept : function(f) {}

    bool IsConst() const override { return isConst; }

    // A null object calls nothing and leaves the result untouched.
    void Call(C* object, dsDATA* arguments, int count, dsDATA* result) const override
    {
        if (!object)
            return;
        const FUNCTION f = function;
        CALL<R, A...>::Run(
            [object, f](auto&&... a) -> decltype(auto) { return (object->*f)(static_cast<decltype(a)&&>(a)...); },
            arguments, count, result);
    }

private:
    FUNCTION function;
};

// A free function R (*)(C&, A...) bound as a method of C: the object
// comes first (for methods whose script shape differs from C's own
// functions); const when isConst. A null object calls nothing.
template <bool isConst, class C, class R, class... A>
class FreeHandler final : public HandlerBase<C> {
public:
    using FUNCTION = R (*)(C&, A...);

    explicit FreeHandler(FUNCTION f) noexcept : m_function(f) {}

    bool IsConst() const override { return isConst; }

    void Call(C* object, dsDATA* arguments, int count, dsDATA* result) const override
    {
        if (!object)
            return;
        const FUNCTION f = m_function;
        CALL<R, A...>::Run(
            [object, f](auto&&... a) -> decltype(auto) { return f(*object, static_cast<decltype(a)&&>(a)...); },
            arguments, count, result);
    }

private:
    FUNCTION m_function;
};

// A static function R (*)(A...) listed among C's methods: it is called
// without the object.
template <class C, class R, class... A>
class StaticHandler final : public HandlerBase<C> {
public:
    using FUNCTION = R (*)(A...);

    explicit StaticHandler(FUNCTION f) noexcept : function(f) {}

    void Call(C*, dsDATA* arguments, int count, dsDATA* result) const override
    {
        CALL<R, A...>::Run(function, arguments, count, result);
    }

private:
    FUNCTION function;
};

// New handlers for C (the caller owns them: a METHOD_TABLE takes them).
template <class C, class R, class... A>
HandlerBase<C>* MakeHandler(R (C::*f)(A...))
{
    return new Handler<false, C, R, A...>(f);
}
template <class C, class R, class... A>
HandlerBase<C>* MakeHandler(R (C::*f)(A...) const)
{
    return new Handler<true, C, R, A...>(f);
}
template <class C, class R, class... A>
HandlerBase<C>* MakeStaticHandler(R (*f)(A...))
{
    return new StaticHandler<C, R, A...>(f);
}

// --- method tables ------------------------------------------------------------------

// Method names of class C with their handlers, which the table owns. Filled
// when the class registers its methods, read afterwards. Lookup is a linear
// scan of ids (tables hold a dozen methods).
template <class C>
class METHOD_TABLE {
public:
    METHOD_TABLE() = default;
    METHOD_TABLE(const METHOD_TABLE&) = delete;
    METHOD_TABLE& operator=(const METHOD_TABLE&) = delete;
    ~METHOD_TABLE()
    {
        for (ENTRY& e : entries)
            delete e.handler;
    }

    // Takes the handler. False (the handler deleted) for a null id or
    // handler or a name already bound.
    bool Add(dsSTRID name, HandlerBase<C>* handler)
    {
        if (!handler || !name.IsValid() || Find(name)) {
            delete handler;
            return false;
        }
        entries.Push(ENTRY{name, handler});
        return true;
    }

    // Binds a member function of C, or a static function, under `name`.
    template <class F>
    bool Bind(const char* name, F function)
    {
        if constexpr (std::is_member_function_pointer_v<F>)
            return Add(dsSTRID(name), MakeHandler(function));
        else
            return Add(dsSTRID(name), MakeStaticHandler<C>(function));
    }

    const HandlerBase<C>* Find(dsSTRID name) const
    {
        for (const ENTRY& e : entries)
            if (e.name == name)
                return e.handler;
        return nullptr;
    }
    bool Has(dsSTRID name) const { return Find(name) != nullptr; }

    // Calls the method `name` on `object`; false when there is none.
    bool Call(dsSTRID name, C* object, dsDATA* arguments, int count, dsDATA* result) const
    {
        const HandlerBase<C>* handler = Find(name);
        if (!handler)
            return false;
        handler->Call(object, arguments, count, result);
        return true;
    }

    int Count() const { return entries.Count(); }

private:
    struct ENTRY {
        dsSTRID name;
        HandlerBase<C>* handler;
    };
    dsVECTOR<ENTRY> entries;
};

}   // namespace ds_data_call
