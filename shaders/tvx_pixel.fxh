// The pixel stage's common part of every pass: the alpha kill and the
// colour encodings.
//
// Registers (the device's `pc` array): 24 the target's texel size, 38 the
// alpha-kill reference in x (0-1).
#ifndef TVX_PIXEL_FXH
#define TVX_PIXEL_FXH

// "COMMON_ALPHA_KILL": a pixel whose alpha is below the reference is not
// drawn.
void tvxAlphaKill(float alpha)
{
#if defined(COMMON_ALPHA_KILL)
    if (alpha < pc[38].x)
        discard;
#endif
}

#endif
