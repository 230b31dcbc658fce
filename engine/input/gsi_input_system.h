// The input system: the game-side owner of the input device layer.
//
// One instance, created with the other singletons before start-up and
// reached through gsiGetInputSystem. Its device layer (inpINPUT) exists from
// the input system's start-up on; until then GetInput answers null.
//
// The least the shell needs: the object, its global and its device layer
// pointer. The input subsystem builds the rest in place (contexts, device
// classes, the per-frame update).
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

private:
    inpINPUT* m_input = nullptr;
};

// The input system; null before it is created and after it is released.
gsiINPUT_SYSTEM* gsiGetInputSystem();
void gsiSetInputSystem(gsiINPUT_SYSTEM* system);
// The device layer of the input system, or null when either is missing.
inpINPUT* gsiGetInputDevices();
