// Timed value controllers.
//
// A controller drives a value from a running clock: a constant, a spline
// sampled over the clock's cycle, or gradient noise that flickers between
// two limits. Lights animate their radius and colour with them, collision
// objects their own values. The owner makes and configures a controller
// and advances it every frame; the value kinds derive from the clock.
//
// The clock: time runs from 0 within a cycle of the given duration, each
// step scaled by the speed (1 by default). Flags: m3dVALUE_CTRL_RUNNING (the
// clock moves), m3dVALUE_CTRL_ONE_SHOT (it stops once the end is passed),
// m3dVALUE_CTRL_HOLD (it runs on past the end instead of wrapping). A step
// that takes the time beyond the duration wraps it back by one duration
// (unless held), then stops the clock when it is one-shot; a time exactly at
// the duration neither wraps nor stops.
//
// GetValue writes one float for the scalar kinds and four for the colour
// kinds (three for the spline vector). Main thread only.
#pragma once

#include <cstdint>

class m3dSPL;
class m3dNOISE;

enum : uint32_t {
    m3dVALUE_CTRL_RUNNING = 1,
    m3dVALUE_CTRL_ONE_SHOT = 2,
    m3dVALUE_CTRL_HOLD = 4,
};

// The clock; on its own a controller without a value.
class m3dVALUE_CTRL {
public:
    m3dVALUE_CTRL() = default;
    m3dVALUE_CTRL(const m3dVALUE_CTRL&) = delete;
    m3dVALUE_CTRL& operator=(const m3dVALUE_CTRL&) = delete;
    virtual ~m3dVALUE_CTRL() = default;

    // Nothing unless running: time += speed dt; beyond the duration it wraps
    // back by one duration unless held, then a one-shot controller stops
    // (through SetRunning).
    virtual void Advance(float dt);
    virtual void SetRunning(bool running);
    // The current value (one, three or four floats by kind); the clock alone
    // writes nothing.
    virtual void GetValue(float* out) const;
    // Stores the constant value of kinds that keep one.
    virtual void SetValue(const float* in);
    // The largest value the controller can give (scalar kinds); 0 here.
    virtual float GetMax() const;

    float GetTime() const { return m_time; }
    void SetTime(float time) { m_time = time; }
    float GetDuration() const { return m_duration; }
    void SetDuration(float duration) { m_duration = duration; }
    float GetSpeed() const { return m_speed; }
    void SetSpeed(float speed) { m_speed = speed; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    bool IsRunning() const { return (m_flags & m3dVALUE_CTRL_RUNNING) != 0; }
    // The time mapped from [0, duration] onto [0, 1], clamped; 0 for a
    // duration below 1e-6.
    float GetPhase() const;

protected:
    float m_time = 0.0f;
    float m_duration = 0.0f;
    float m_speed = 1.0f;
    uint32_t m_flags = 0;
};

// A constant scalar.
class m3dVALUE_CTRL_CONST : public m3dVALUE_CTRL {
public:
    void GetValue(float* out) const override { out[0] = m_value; }
    void SetValue(const float* in) override { m_value = in[0]; }
    float GetMax() const override { return m_value; }

private:
    float m_value = 0.0f;
};

// A constant colour (four floats).
class m3dVALUE_CTRL_CONST_COLOR : public m3dVALUE_CTRL {
public:
    void GetValue(float* out) const override;
    void SetValue(const float* in) override;

private:
    float m_value[4] = {};
};

// The spline kinds: the spline (owned; deleted with the controller)
// evaluated at the phase. A spline with fewer value floats than the kind
// gives leaves the rest 0; without a spline the stored value answers.
class m3dVALUE_CTRL_SPLINE_BASE : public m3dVALUE_CTRL {
public:
    ~m3dVALUE_CTRL_SPLINE_BASE() override;
    // Takes the spline (null: none), deleting the one before.
    void SetSpline(m3dSPL* spline);
    const m3dSPL* GetSpline() const { return m_spline; }
    void GetValue(float* out) const override;
    void SetValue(const float* in) override;

protected:
    explicit m3dVALUE_CTRL_SPLINE_BASE(int valueCount) : m_valueCount(valueCount) {}

private:
    int m_valueCount;
    float m_value[4] = {};
    m3dSPL* m_spline = nullptr;
};

class m3dVALUE_CTRL_SPLINE : public m3dVALUE_CTRL_SPLINE_BASE {
public:
    m3dVALUE_CTRL_SPLINE() : m3dVALUE_CTRL_SPLINE_BASE(1) {}
    // The largest first value float over the spline's keys, from -2,000,000
    // (which answers without a spline or keys).
    float GetMax() const override;
};

class m3dVALUE_CTRL_SPLINE_COLOR : public m3dVALUE_CTRL_SPLINE_BASE {
public:
    m3dVALUE_CTRL_SPLINE_COLOR() : m3dVALUE_CTRL_SPLINE_BASE(4) {}
};

class m3dVALUE_CTRL_SPLINE_VECTOR : public m3dVALUE_CTRL_SPLINE_BASE {
public:
    m3dVALUE_CTRL_SPLINE_VECTOR() : m3dVALUE_CTRL_SPLINE_BASE(3) {}
};

// The noise the noise kinds read: n = noise at (frequency time + pi, pi/2,
// pi/2), in [-1, 1]; 0 without a noise object.
float m3dValueCtrlNoise(const m3dNOISE* noise, float frequency, float time);

// Noise between two limits: minimum + (n + 1)(maximum - minimum)/2. Made
// running and held past the end (flags 5), on the engine's global gradient
// noise (null before m3dInit: the middle of the limits).
class m3dVALUE_CTRL_NOISE : public m3dVALUE_CTRL {
public:
    m3dVALUE_CTRL_NOISE();
    void SetNoise(const m3dNOISE* noise) { m_noise = noise; }
    void SetLimits(float minimum, float maximum)
    {
        m_minimum = minimum;
        m_maximum = maximum;
    }
    void SetFrequency(float frequency) { m_frequency = frequency; }
    void GetValue(float* out) const override;
    void SetValue(const float* in) override { m_value = in[0]; }
    float GetMax() const override { return m_maximum; }

private:
    float m_value = 0.0f;
    const m3dNOISE* m_noise;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    float m_frequency = 1.0f;
};

// A flickering colour: c = low + (n + 1)(high - low)/2, the value
// (c r, c g, c b, alpha). Flags and noise as the noise scalar.
class m3dVALUE_CTRL_NOISE_COLOR : public m3dVALUE_CTRL {
public:
    m3dVALUE_CTRL_NOISE_COLOR();
    void SetNoise(const m3dNOISE* noise) { m_noise = noise; }
    void SetLimits(float low, float high)
    {
        m_low = low;
        m_high = high;
    }
    void SetFrequency(float frequency) { m_frequency = frequency; }
    void SetColor(float r, float g, float b, float alpha);
    void GetValue(float* out) const override;
    void SetValue(const float* in) override;

private:
    float m_value[4] = {};
    const m3dNOISE* m_noise;
    float m_low = 0.0f;
    float m_high = 0.0f;
    float m_frequency = 1.0f;
    float m_color[3] = {1.0f, 1.0f, 1.0f};
    float m_alpha = 1.0f;
};
