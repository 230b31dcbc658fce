// The state-machine property's notification point: handler objects bound
// to member functions and functions, their ids, dispatch by event id and
// targets, and unbinding while a notice runs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_member_handler.h"
#include "engine/fsm/fsm_prop.h"

namespace {

// The methods have three different shapes on purpose: a typed data pointer, no argument with a
// bool result, and a raw pointer with a count as result. Each writes to its own field or shares
// calls, so a test can tell from the fields which binding ran.
struct TARGET {
    int seen = 0;
    int last = 0;
    int calls = 0;
    // Null data takes one away instead of being read, so a notice that lost its data shows up as a
    // wrong sum.
    void OnInt(int* data) { seen += data ? *data : -1; }
    bool OnNothing()
    {
        ++calls;
        return true;
    }
    int32_t OnCount(void*) { return ++calls; }
};

// Unbinds itself (and its partner) at its turn.
struct UNBINDER {
    // Must be set before the first notice, since OnNotice uses it without a check.
    propFSM* fsm = nullptr;
    UNBINDER* partner = nullptr;
    int calls = 0;
    void OnNotice(void*)
    {
        ++calls;
        // The binding removed here is the one being run, so Notify has to go on correctly after
        // its current entry is gone.
        fsm->Unsubscribe(this);
        if (partner)
            fsm->Unsubscribe(partner);
    }
};

TEST(FsmPropHandlers, BindingsOfOneEventRunEachOnItsTargetWithRisingIds)
{
    propFSM fsm;
    TARGET a, b;
    const dsSTRID event("handlers_test__ping");
    // Bind and Subscribe draw their ids from one counter: if this binding gets n, the next two get
    // n + 1 and n + 2.
    const propFSM::SUBSCRIPTION first = fsm.Bind(event, &a, &TARGET::OnInt);
    const propFSM::SUBSCRIPTION second = fsm.Bind(event, &b, &TARGET::OnInt);
    // The lambda captures nothing, so it converts to the plain function pointer that Subscribe
    // takes. It counts in last, which keeps its runs apart from the sum OnInt makes in the same
    // target.
    const propFSM::SUBSCRIPTION third = fsm.Subscribe(
        event, [](void* context, void*) { ++static_cast<TARGET*>(context)->last; }, &a);
    EXPECT_EQ(second.id, first.id + 1);
    EXPECT_EQ(third.id, second.id + 1);
    EXPECT_EQ(first.eventId, event);
    EXPECT_EQ(first.table, &fsm);
    EXPECT_TRUE(fsm.HasHandler(event));
    EXPECT_FALSE(fsm.HasHandler(dsSTRID("handlers_test__other")));

    int value = 5;
    fsm.Notify(event, &value);
    fsm.Notify(dsSTRID("handlers_test__other"), &value);
    EXPECT_EQ(a.seen, 5);
    EXPECT_EQ(b.seen, 5);
    EXPECT_EQ(a.last, 1);

    // Refused: the null event, a null target; no id is taken.
    EXPECT_EQ(fsm.Bind(dsSTRID(), &a, &TARGET::OnInt).id, 0u);
    // The template argument is written out because a bare nullptr gives the compiler no target
    // type to deduce.
    EXPECT_EQ(fsm.Bind<TARGET>(event, nullptr, &TARGET::OnInt).table, nullptr);
    EXPECT_EQ(fsm.Subscribe(event, nullptr, &a).id, 0u);
    // The id follows third directly, which shows that the three refused calls left the counter
    // alone. It also gives the target one more handler for the unbinding below.
    EXPECT_EQ(fsm.Bind(event, &a, &TARGET::OnCount).id, third.id + 1);

    // Unbinding a target leaves the other's.
    fsm.Unsubscribe(&a);
    // The target had three bindings here, made by Bind and by Subscribe. Had one OnInt binding
    // stayed, seen would be 10; had the counting one stayed, calls would be 1. The other target
    // goes from 5 to 10.
    fsm.Notify(event, &value);
    EXPECT_EQ(a.seen, 5);
    EXPECT_EQ(b.seen, 10);
    EXPECT_EQ(a.calls, 0) << "its counting handler went too";
}

TEST(FsmPropHandlers, HandlerObjectsCallTheirMemberAndKnowTheirTarget)
{
    TARGET target, other;
    dsMEMBER_HANDLER_OF<TARGET, bool (TARGET::*)()> nothing(7, &target, &TARGET::OnNothing);
    int garbage = 99;
    // The data is dropped, whatever it is.
    EXPECT_EQ(nothing.Call(&garbage), 1);
    EXPECT_EQ(nothing.Call(nullptr), 1);
    EXPECT_EQ(target.calls, 2);
    EXPECT_EQ(nothing.GetId(), 7u);
    EXPECT_TRUE(nothing.IsBoundTo(&target));
    EXPECT_FALSE(nothing.IsBoundTo(&other));
    EXPECT_FALSE(nothing.IsBoundTo(nullptr));

    dsMEMBER_HANDLER_OF<TARGET, int32_t (TARGET::*)(void*)> counting(8, &target, &TARGET::OnCount);
    // The count goes on from the two calls made through the first handler object, so the result
    // passed through is 3.
    EXPECT_EQ(counting.Call(nullptr), 3);
    dsFUNCTION_HANDLER function(
        9, [](void*, void*) {}, nullptr);
    // The context stored here is null too, yet a null question is answered with false, so null
    // does not count as a target.
    EXPECT_FALSE(function.IsBoundTo(nullptr));
}

TEST(FsmPropHandlers, AHandlerMayUnbindItselfAndOthersDuringANotice)
{
    propFSM fsm;
    const dsSTRID event("handlers_test__unbind");
    UNBINDER first, second;
    first.fsm = second.fsm = &fsm;
    first.partner = &second;
    // The order of these two lines matters: the first handler has to run ahead of its partner to
    // remove it before its turn.
    fsm.Bind(event, &first, &UNBINDER::OnNotice);
    fsm.Bind(event, &second, &UNBINDER::OnNotice);
    fsm.Notify(event, nullptr);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0) << "unbound before its turn";
    EXPECT_FALSE(fsm.HasHandler(event));
    fsm.Notify(event, nullptr);
    EXPECT_EQ(first.calls, 1);
}

TEST(FsmPropHandlers, EveryBoundEventStillReachesItsHandlerAfterOthersAreUnbound)
{
    // More events than the quick filter has bits, so ids share bits; the
    // filter must never hide an event that is still bound.
    propFSM fsm;
    // Sized once and not grown afterwards, because the bindings keep the addresses of the elements
    // and a reallocation would move them.
    std::vector<TARGET> targets(100);
    std::vector<dsSTRID> events;
    for (int i = 0; i < 100; ++i) {
        events.push_back(dsSTRID(("handlers_test__many_" + std::to_string(i)).c_str()));
        fsm.Bind(events.back(), &targets[size_t(i)], &TARGET::OnInt);
    }
    // The 50 even targets go and the 50 odd ones stay, so below i % 2 is both the expected sum and
    // the expected HasHandler answer.
    for (int i = 0; i < 100; i += 2)
        fsm.Unsubscribe(&targets[size_t(i)]);
    int one = 1;
    for (const dsSTRID& event : events)
        fsm.Notify(event, &one);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(targets[size_t(i)].seen, i % 2) << "event " << i;
        EXPECT_EQ(fsm.HasHandler(events[size_t(i)]), i % 2 == 1) << "event " << i;
    }
}

// Binds a handler to its event at each of its calls, and counts them.
struct BINDER {
    propFSM* fsm = nullptr;
    dsSTRID event;
    // Null means that OnNotice just records its turn and binds nothing.
    TARGET* late = nullptr;
    std::vector<int>* order = nullptr;
    int id = 0;
    void OnNotice(void*)
    {
        order->push_back(id);
        if (late)
            fsm->Bind(event, late, &TARGET::OnNothing);
    }
};

TEST(FsmPropHandlers, ANoticeRunsItsEventsBindingsInOrderAndNoneBoundMeanwhile)
{
    // Many events between the bindings of one, so that ids share their
    // buckets with others bound before, between and after.
    propFSM fsm;
    const dsSTRID event("handlers_test__ordered");
    std::vector<TARGET> others(200);
    std::vector<int> order;
    // The binders are filled in place and bound by address, so the array has to outlive the
    // notices.
    BINDER binders[3];
    TARGET late;
    for (int i = 0; i < 3; ++i) {
        // The middle binder does the late binding, so the list grows while one handler of the
        // event is still to run.
        binders[i] = BINDER{&fsm, event, i == 1 ? &late : nullptr, &order, i};
        for (int j = 0; j < 60; ++j) {
            // The index runs from 0 to 179; the last 20 targets are not bound at all, and the
            // unbinding loop below meets some of them as well.
            const size_t k = size_t(i * 60 + j);
            fsm.Bind(dsSTRID(("handlers_test__between_" + std::to_string(k)).c_str()), &others[k], &TARGET::OnNothing);
        }
        fsm.Bind(event, &binders[i], &BINDER::OnNotice);
    }
    fsm.Notify(event, nullptr);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(late.calls, 0) << "bound during the notice";
    // The next notice reaches the late binding after the three, once.
    binders[1].late = nullptr;
    fsm.Notify(event, nullptr);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(late.calls, 1);
    // Unbinding the middle one and some others keeps the rest in order.
    fsm.Unsubscribe(&binders[1]);
    for (size_t k = 0; k < others.size(); k += 3)
        fsm.Unsubscribe(&others[k]);
    fsm.Notify(event, nullptr);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 2}));
    // The late binding belongs to its own target, not to the binder that made it, so it outlives
    // the middle binder's removal and runs a second time.
    EXPECT_EQ(late.calls, 2);
    for (size_t k = 0; k < others.size(); ++k)
        EXPECT_EQ(others[k].calls, 0) << k;
}

TEST(FsmPropHandlers, AHandlerAloneOnItsEventMayUnbindItselfOrBindAnotherMeanwhile)
{
    propFSM fsm;
    const dsSTRID event("handlers_test__alone");
    UNBINDER alone;
    alone.fsm = &fsm;
    fsm.Bind(event, &alone, &UNBINDER::OnNotice);
    // The event's single binding goes away during its own call; the second notice then finds
    // nothing, and the count stays at 1.
    fsm.Notify(event, nullptr);
    fsm.Notify(event, nullptr);
    EXPECT_EQ(alone.calls, 1);
    EXPECT_FALSE(fsm.HasHandler(event));

    std::vector<int> order;
    TARGET late;
    BINDER binder{&fsm, event, &late, &order, 7};
    fsm.Bind(event, &binder, &BINDER::OnNotice);
    fsm.Notify(event, nullptr);
    EXPECT_EQ(late.calls, 0) << "bound during the notice";
    // Without this, the next notice would make another late binding.
    binder.late = nullptr;
    fsm.Notify(event, nullptr);
    EXPECT_EQ(order, (std::vector<int>{7, 7}));
    EXPECT_EQ(late.calls, 1);
}

TEST(FsmPropHandlers, AKeptNoticeReachesWhatItsIdReaches)
{
    propFSM fsm;
    const dsSTRID one("handlers_test__kept_one");
    const dsSTRID three("handlers_test__kept_three");
    const dsSTRID none("handlers_test__kept_none");
    TARGET a, b, c;
    fsm.Bind(one, &a, &TARGET::OnInt);
    fsm.Bind(three, &a, &TARGET::OnInt);
    fsm.Bind(three, &b, &TARGET::OnInt);
    fsm.Subscribe(
        three, [](void* context, void* data) { static_cast<TARGET*>(context)->seen += *static_cast<int*>(data); }, &c);
    const propFSM::NOTICE keptOne(one);
    const propFSM::NOTICE keptThree(three);
    const propFSM::NOTICE keptNone(none);
    // Braces are needed: with parentheses the line would declare a function instead of an object.
    const propFSM::NOTICE keptNull{dsSTRID()};
    EXPECT_EQ(keptThree.GetEventId(), three);
    int value = 1;
    // The first pass notifies by id, the second by kept notice. Each pass adds 1 through the first
    // event and 1 through the second to the target bound to both, so it reads 2, then 4, while the
    // others read 1, then 2.
    for (int form = 0; form < 2; ++form) {
        if (form == 0) {
            fsm.Notify(one, &value);
            fsm.Notify(three, &value);
            fsm.Notify(none, &value);
            fsm.Notify(dsSTRID(), &value);
        } else {
            fsm.Notify(keptOne, &value);
            fsm.Notify(keptThree, &value);
            fsm.Notify(keptNone, &value);
            fsm.Notify(keptNull, &value);
        }
        EXPECT_EQ(a.seen, 2 * (form + 1)) << form;
        EXPECT_EQ(b.seen, form + 1) << form;
        EXPECT_EQ(c.seen, form + 1) << form;
    }
}

}   // namespace
