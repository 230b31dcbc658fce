// The input system: the game-side owner of the input device layer.
//
// One instance, created with the other singletons before start-up and
// reached through gsiGetInputSystem. Its device layer (inpINPUT) exists from
// the input system's start-up on; until then GetInput answers null.
//
// The least the shell and the frame need: the object, its global, its device
// layer pointer and the update of a suspended ("freeze") frame. The input
// subsystem builds the rest in place (contexts, device classes, the
// suspended update's callback and per-frame passes).
//
// Main thread only.
#pragma once

class inpINPUT;

class gsiINPUT_SYSTEM {
public:
    gsiINPUT_SYSTEM() = default;
    gsiINPUT_SYSTEM(const gsiINPUT_SYSTEM&) = delete;
    gsiINPUT_SYSTEM& operator=(const gsiINPUT_SYSTEM&) = delete;
    // Deletes the device layer.
    virtual ~gsiINPUT_SYSTEM();

    // The device layer, or null.
    inpINPUT* GetInput() const { return m_input; }
    // Takes ownership of a device layer, deleting the previous one.
    void SetInput(inpINPUT* input);

    // The update of a frame that runs only the minimal work ("freeze"):
    // the device layer's update, when there is a device layer.
    void SuspendedFrameUpdate();

private:
    inpINPUT* m_input = nullptr;
};

// The input system; null before it is created and after it is released.
gsiINPUT_SYSTEM* gsiGetInputSystem();
void gsiSetInputSystem(gsiINPUT_SYSTEM* system);
// The device layer of the input system, or null when either is missing.
inpINPUT* gsiGetInputDevices();
