// The object library's start-up calls: the resource registry of the
// preload lists and the render-submission manager (the pixel-format table
// starts through pctInitFormats, engine/picture/pct_header.h).
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Creates the resource registry the preload lists use, and the archive
// manager (engine/archive/arc_archive.h); installs the template loader's reader
// and the template saver's writer of animation tracks
// (objInstallTrackChunks, engine/obj/obj_track.h), and geometry
// processing's partitioning and face compression (objInstallEdgeProcessing,
// engine/geom/obj_edge.h). The render side's parts of the registry (the
// Direct3D driver's render driver factory, the material classifier of skin
// palettes, engine/draw) are installed by the shell's start-up beside this
// call, since their library links above this one.
bool objInitResourceRegistry();
// Destroys the archive manager with every archive still open (shut-down).
void objShutdownArchives();
// Creates the render-submission manager (1,000 entries, 1,024 slots).
bool objInitRenderSubmission();
