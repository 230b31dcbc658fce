// The sky's sun as the scene environment publishes it: the direction the
// sunlight comes from and its colour, which the water pass lights its sun
// highlight with.
//
// A value the environment sets and the render passes read; zero until
// set. The sky sets it whenever its parameters change (gsrSetSkyParams).
//
// Set on the main thread between frames; read by the render jobs.
#pragma once

struct envSKY_SUN {
    float direction[3] = {};
    float colour[3] = {};   // red, green, blue
};

// The sun last set (zero before).
envSKY_SUN envGetSkySun();
void envSetSkySun(const envSKY_SUN& sun);
