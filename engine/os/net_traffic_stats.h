// The network traffic recorder: one process-wide instance, made current at
// start-up, whose recording calls do nothing in this build.
#pragma once

#include <cstdint>

class netTRAFFIC_STATS {
public:
    enum { DESTINATIONS = 20 };

    netTRAFFIC_STATS();
    ~netTRAFFIC_STATS();

    static netTRAFFIC_STATS* GetCurrent();

    void Start() {}
    void Frame() {}
    void RecordReliable(int /*destination*/, int /*bytes*/) {}
    void RecordUnreliable(int /*destination*/, int /*bytes*/) {}
    void RecordPayload(int /*destination*/, int /*bytes*/) {}
    void RecordPacket(int /*destination*/, int /*bytes*/) {}

private:
    struct ENTRY {
        int32_t sent = -1;
        int32_t received = -1;
    };
    void* samples = nullptr;   // released at exit; nothing fills it here
    int32_t counters[3] = {0, 0, 0};
    ENTRY entries[DESTINATIONS];
    int32_t lastFrame = -1;
    int32_t lastTime = -1;
    uint8_t active = 0;
    uint8_t dirty = 0;
};
