// The input system: the game-side owner of the input device layer.
//
// One instance, created with the other singletons before start-up and
// reached through gsiGetInputSystem. Its device layer (inpINPUT) exists from
// the input system's start-up on (Init); until then GetInput answers null.
// The shell acquires and flushes the devices through GetInput.
//
// Each frame's Update polls the devices; a frame that runs only the minimal
// work ("freeze") runs the same update. Contexts, device classes and key
// capture come with the input contexts.
//
// Main thread only.
#pragma once

struct pltWINDOW;
class inpINPUT;

class gsiINPUT_SYSTEM {
public:
    gsiINPUT_SYSTEM() = default;
    gsiINPUT_SYSTEM(const gsiINPUT_SYSTEM&) = delete;
    gsiINPUT_SYSTEM& operator=(const gsiINPUT_SYSTEM&) = delete;
    // Shuts the device layer down and deletes it.
    virtual ~gsiINPUT_SYSTEM();

    // Makes the PC's device layer over the platform's input and binds it to
    // the window (exclusive); true. Devices that fail, a backend that lists
    // nothing and a window that refuses them leave the layer as far as it
    // got.
    bool Init(pltWINDOW* window);

    // The device layer, or null.
    inpINPUT* GetInput() const { return m_input; }
    // Takes ownership of a device layer, shutting down and deleting the
    // previous one.
    void SetInput(inpINPUT* input);

    // The update of every frame: polls the devices.
    void Update();
    // The update of a frame that runs only the minimal work ("freeze"): the
    // same as Update.
    void SuspendedFrameUpdate() { Update(); }

private:
    inpINPUT* m_input = nullptr;
};

// The input system; null before it is created and after it is released.
gsiINPUT_SYSTEM* gsiGetInputSystem();
void gsiSetInputSystem(gsiINPUT_SYSTEM* system);
// The device layer of the input system, or null when either is missing.
inpINPUT* gsiGetInputDevices();
