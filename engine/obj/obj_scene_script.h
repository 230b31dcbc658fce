// The scene's script section (objSCENE::params) on file: chunk 542 holding
// one chunk 442 with the section's parameter-script text
// (engine/geom/obj_export_text.h). The level reads its "start_pos" and
// "script_containers" from it.
//
// Loading thread only (the chunk hooks are process-wide).
#pragma once

// Installs the reader and the writer of chunk 542 for scenes: the writer
// writes nothing for a null section; the reader replaces the section with
// the text read ("Scene script"), and a text that does not parse fails the
// chunk, leaving the section as it was.
void objInstallSceneScriptChunk();
