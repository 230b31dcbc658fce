// The network traffic recorder: one process-wide instance, made current at
// start-up, whose recording calls do nothing in this build.
#pragma once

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
    // The recorded samples, released at exit; nothing fills it here (the
    // recording calls keep no counters, so the recorder holds nothing else).
    void* m_samples = nullptr;
};
