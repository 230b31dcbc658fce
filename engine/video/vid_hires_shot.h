// The extra-high-resolution screenshot: a picture larger than the screen,
// asked for by the screenshot key when the video option "ExtraHiresShots"
// is on.
//
// Main thread only.
#pragma once

// Asks the video driver for an extra-high-resolution screenshot of the next
// frame.
void vidRequestExtraHiresScreenshot();
