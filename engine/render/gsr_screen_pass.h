// Screen passes: a render-driver pass drawn as one quad over the bound
// colour target.
//
// A screen program is the render driver's one-off draw of a pass record in
// screen space with the quad's vertex format (a four-component position in
// pixels of the target and one texture-coordinate set): its shader pair,
// render state and the pass's constants. Using it applies all three; the
// sources the caller bound before stay bound on every sampler the pass's
// record leaves empty, so a pass whose record carries no textures reads
// what its caller put on its samplers. The quad then goes through the
// video driver's dynamic geometry buffer.
//
// A record mode picks the draw a pass makes: the sub-pass selector `pass`
// of the depth-of-field, fill, high-dynamic-range, motion-blur, particles,
// radial-blur and scope-effects passes, the blend mode of the base pass,
// the algorithm of the edge antialiasing and the particle-edge correction
// (0 or 1) of the screen distortion; any other pass has only mode 0, its
// record's defaults.
//
// Render thread, under the video lock.
#pragma once

#include <cstdint>
#include <vector>

class vidDRIVER;
struct vidONE_OFF_DRAW;

// Sets the mode into a record of pass `pass` made by that pass's
// CreateParams. False (the record unchanged) for a mode the pass does not
// have, or when the slot holds another pass than the engine's own of that
// index (its record is then of another type).
bool gsrSetScreenPassMode(int32_t pass, void* record, int32_t mode);

// The screen program of a record of pass `pass` (borrowed until the
// program is used). False without a render driver or for a record the
// pass's pool refuses.
bool gsrBuildScreenProgram(vidONE_OFF_DRAW& out, int32_t pass, const void* record);
// Applies a built program. With `constants`, a record of the same pass
// whose values differ only where the program's shader variant and state do
// not depend on them, the pass's constants are then loaded from it with
// the program's key (a program stands for every record of its variant). False when nothing was
// applied (no device, no render driver, an empty program).
bool gsrUseScreenProgram(vidDRIVER& driver, const vidONE_OFF_DRAW& program, const void* constants = nullptr);

// Draws the quad over the top-left width x height pixels of the bound
// colour target (the whole target when either is 0 or less, clamped to the
// target), with texture coordinates spanning the same fraction of it, with
// whatever program is applied. Positions are in pixels of the target, half
// a pixel up and left where the render driver's pixel centres lie off the
// grid (vidPIXEL_CENTRE). False when nothing was drawn (no device,
// buffer, format or target size).
bool gsrDrawScreenQuad(vidDRIVER& driver, int32_t width, int32_t height);

// Pixels [x0, x1) x [y0, y1) of a target.
struct gsrSCREEN_RECT {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    bool IsEmpty() const { return x1 <= x0 || y1 <= y0; }
};
// The pixels of a width x height target a screen bound (left, top, right,
// bottom in pixels; null: not known) reaches, grown by `margin` pixels on
// every side and held to the target. The whole target when the bound is
// not known, empty or not finite.
gsrSCREEN_RECT gsrScreenRectOfBound(const float* bound, int32_t margin, int32_t width, int32_t height);
// gsrDrawScreenQuad over the rectangle of the bound colour target only
// (held to it), with the texture coordinates of those pixels. False when
// nothing was drawn (as gsrDrawScreenQuad, or an empty rectangle).
bool gsrDrawScreenRect(vidDRIVER& driver, const gsrSCREEN_RECT& rect);

// gsrDrawScreenRect over each of the rectangles (none overlapping), as one
// list of two triangles a rectangle: each vertex the position and texture
// coordinates the rectangle's own quad has there. False when nothing was
// drawn (as gsrDrawScreenQuad, or no rectangle left on the target).
bool gsrDrawScreenRects(vidDRIVER& driver, const std::vector<gsrSCREEN_RECT>& rects);

// Draws a record of pass `pass` (borrowed for the call) over the whole
// bound target (over `rect` only when given): its program built and used (with `constants` as
// gsrUseScreenProgram takes them), then the quad. False when nothing
// reached the device (no program, no quad).
bool gsrDrawScreenRecord(vidDRIVER& driver, int32_t pass, const void* record, const void* constants = nullptr,
                         const gsrSCREEN_RECT* rect = nullptr);

// The same over each of `rects` (none overlapping, as gsrDrawScreenRects).
bool gsrDrawScreenRecord(vidDRIVER& driver, int32_t pass, const void* record, const void* constants,
                         const std::vector<gsrSCREEN_RECT>& rects);

// The pixels of an image of width x height at the top left of a larger
// target (W x H) with copies of its first and last `copies` columns and
// rows drawn past it and at the target's end (those that fit; an image
// filling the target is the target alone): where a read reaching no
// further than that past the image's edges, wrapping at the target's,
// finds what it would on a target of the image's size.
std::vector<gsrSCREEN_RECT> gsrWrappedImageRects(int32_t width, int32_t height, int32_t W, int32_t H, int32_t copies);

// Draws render-driver pass `pass` in record mode `mode` over the whole
// bound target: a record of the pass's defaults with the mode, its program
// built and used, then the quad. False when nothing reached the device (no
// such pass or mode, no program, no quad).
bool gsrDrawScreenPass(vidDRIVER& driver, int32_t pass, int32_t mode);

// Whether the main depth holds the view's scene depth, so that a quad on
// the far plane drawn with the test "greater" against it shades only
// pixels where the depth pre-pass drew: the display mode lets draws write
// and test depth (the game opens it so; without, the pre-pass writes no
// depth and such a quad must draw everywhere).
bool gsrMainDepthHoldsTheScene(const vidDRIVER& driver);
// The test "greater" on the interface, depth not written (the function
// index SetDepth takes).
inline constexpr uint32_t gsrDEPTH_TEST_GREATER = 4;
// The test "less" likewise.
inline constexpr uint32_t gsrDEPTH_TEST_LESS = 2;
