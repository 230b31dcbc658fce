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
// engine/geom/obj_edge.h) and its material classifier
// (objInstallMaterialNeeds, engine/geom/obj_template_chunks.h).
bool objInitResourceRegistry();
// Destroys the archive manager with every archive still open (shut-down).
void objShutdownArchives();
// Creates the render-submission manager (1,000 entries, 1,024 slots).
bool objInitRenderSubmission();
