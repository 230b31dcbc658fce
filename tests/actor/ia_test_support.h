// Test support for the actor manager: a probe object that logs what it
// receives into one shared log, a frame runner that drives the manager as
// the frame does, and a fixture that leaves the manager empty.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/app/gs_frame.h"
#include "engine/appstate/ap_app_state.h"

// "name:id" for each message, "~name" on destruction, "sus:name:0/1" on
// suspend changes, "termq:name", "remove:name".
inline std::vector<std::string> gLog;

struct PROBE : iaOBJECT {
    explicit PROBE(std::string n, int32_t priority = 50, uint32_t suspendable = 0x1)
        : iaOBJECT(priority), name(std::move(n)), suspendableMask(suspendable)
    {
    }
    ~PROBE() override { gLog.push_back("~" + name); }

    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        gLog.push_back(name + ":" + std::to_string(id));
        lastData = data;
        lastSender = sender;
        if (onMessage)
            onMessage(*this, id);
        if (id == iaMSG_INIT && refuseStart)
            return iaREPLY_REFUSED;
        return iaOBJECT::DefaultMessage(id, data, sender);
    }
    int GetSubPriority() const override { return subPriority; }
    uint32_t GetSuspendableMask() const override { return suspendableMask; }
    void OnSuspendChanged(bool suspended) override { gLog.push_back("sus:" + name + ":" + (suspended ? "1" : "0")); }
    void OnTermQueued(iaOBJECT*) override { gLog.push_back("termq:" + name); }
    void OnRemove(iaOBJECT*) override { gLog.push_back("remove:" + name); }

    std::string name;
    uint32_t suspendableMask;
    int32_t subPriority = 0;
    bool refuseStart = false;
    intptr_t lastData = 0;
    iaOBJECT* lastSender = nullptr;
    std::function<void(PROBE&, int32_t)> onMessage;
};

// The log entries that match the filter (a message id as text, or a name
// prefix such as "~").
inline std::vector<std::string> LogOf(const std::string& suffixOrPrefix)
{
    std::vector<std::string> out;
    for (const std::string& entry : gLog) {
        const bool suffix =
            entry.size() > suffixOrPrefix.size() &&
            entry.compare(entry.size() - suffixOrPrefix.size(), suffixOrPrefix.size(), suffixOrPrefix) == 0 &&
            entry[entry.size() - suffixOrPrefix.size() - 1] == ':';
        if (suffix || entry.rfind(suffixOrPrefix, 0) == 0)
            out.push_back(entry);
    }
    return out;
}

inline PROBE* Start(const std::string& name, int32_t priority = 50, uint32_t suspendable = 0x1)
{
    auto* probe = new PROBE(name, priority, suspendable);
    EXPECT_TRUE(iaMANAGER::Get().StartObject(probe, 0));
    return probe;
}

// One frame as the frame jobs run it; the freeze path touches nothing.
inline void RunFrame(void (*onInstance)(iaOBJECT*) = nullptr)
{
    iaMANAGER& manager = iaMANAGER::Get();
    if (gsFRAME::GetMode() & gsMODE_FREEZE)
        return;
    manager.DeliverQueued();
    manager.Purge();
    manager.Flush();
    manager.UpdateAll(onInstance);
    manager.Flush();
    manager.NextFrame();
}

// The update order of the objects, by name.
inline std::vector<std::string> Order()
{
    std::vector<std::string> names;
    iaPOSITION position;
    for (iaMANAGER::Get().First(position); position.object; iaMANAGER::Get().Next(position))
        names.push_back(static_cast<PROBE*>(position.object)->name);
    return names;
}

class ActorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gsFRAME::ResetState();
        apResetState(0);
        iaMANAGER::Get().Init();
        gLog.clear();
    }
    void TearDown() override
    {
        gsFRAME::ResetState();
        apResetState(0);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().ClearQueues();
        iaMANAGER::Get().NextFrame();
        iaMANAGER::Get().GetListenerMap().Clear();
        EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 0);
        EXPECT_EQ(iaMANAGER::Get().GetBucketCount(), 0);
        gLog.clear();
    }
};
