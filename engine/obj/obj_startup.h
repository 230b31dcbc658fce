// The object library's start-up calls: its resources (archives, chunk
// readers, picture codecs, edge processing) and the render-submission
// manager (the pixel-format table starts through pctInitFormats,
// engine/picture/pct_header.h). The render-submission manager is the least
// the shell's start-up needs: it answers success and does nothing else yet.
//
// Main thread only.
#pragma once

// Creates the archive manager the preload lists read from
// (engine/archive/arc_archive.h); installs the template loader's reader
// and the template saver's writer of animation tracks
// (objInstallTrackChunks, engine/obj/obj_track.h), the template blob list
// (objInstallBlobListChunks, engine/obj/obj_blob_list.h), the scene camera chunk,
// the scene's parameter pool chunk (objInstallParamPoolChunk,
// engine/obj/obj_param_pool.h),
// the picture-file table's "png" row, the block-texel codecs, and geometry
// processing's partitioning and face compression (objInstallEdgeProcessing,
// engine/geom/obj_edge.h). What the preload lists record of the resources
// they load is the preload manager's (engine/level). The render side's
// parts (the Direct3D driver's render driver factory, the material
// classifier of skin palettes, engine/draw) are installed by the shell's
// start-up beside this call, since their library links above this one.
bool objInitResourceRegistry();
// Destroys the archive manager with every archive still open (shut-down).
void objShutdownArchives();
// Creates the render-submission manager (1,000 entries, 1,024 slots).
bool objInitRenderSubmission();
