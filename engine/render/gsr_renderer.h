// The scene renderer: the render pipeline's state object.
//
// One instance, created with the other singletons before start-up and
// reached through gsrGetRenderer.
//
// The least the shell needs: the object and its global. The render pipeline
// builds the renderer in place (cameras, passes, targets, flags).
#pragma once

class gsrRENDERER {
public:
    gsrRENDERER() = default;
    gsrRENDERER(const gsrRENDERER&) = delete;
    gsrRENDERER& operator=(const gsrRENDERER&) = delete;
    virtual ~gsrRENDERER() = default;
};

// The renderer; null before it is created and after it is released.
gsrRENDERER* gsrGetRenderer();
void gsrSetRenderer(gsrRENDERER* renderer);
