// The scene's camera (chunk 940): an m3dCAMERA with its matrix, field of
// view, aspect and up to four splines, read and written as nested chunks.
//
//   941  the placement matrix (16 floats)
//   942  horizontal field of view in degrees (80 when absent)
//   947  aspect (0.75 when absent)
//   943-946  the splines of slots 1-4 (fioFILE::WriteSpline records):
//        1 field of view, 2 roll, 3 position, 4 look-at target
//   other ids are stepped over; the list ends with the end marker.
//
// objInstallCameraChunks (run by objInitResourceRegistry) makes the scene
// loader read the chunk into objSCENE::camera and the scene saver write it
// back.
#pragma once

class fioFILE;
class m3dCAMERA;
class m3dSPL;

// The camera's splines by slot: out[0] slot 1 (field of view), out[1] slot
// 2 (roll), out[2] slot 3 (position), out[3] slot 4 (target); null where
// the camera has none. The camera keeps them.
void objGetCameraSplines(const m3dCAMERA& camera, const m3dSPL* (&out)[4]);
// The camera takes the four splines (null removes a slot's), given in the
// order slot 3, slot 4, slot 1, slot 2.
void objSetCameraSplines(m3dCAMERA& camera, m3dSPL* slot3, m3dSPL* slot4, m3dSPL* slot1, m3dSPL* slot2);

// Reads chunk 940 at the file's position into a new camera (the caller
// owns it). Null when the next chunk is another one (the file steps back,
// no error); when the chunk's bounds are bad (read error set; a file
// without chunk end offsets cannot carry it); or when its content does not
// decode (a spline that cannot be read, a nested chunk cut short): the
// file then stands after the chunk with no error.
m3dCAMERA* objReadCamera(fioFILE& file);
// Writes the camera as chunk 940: 941, 942 and 947, the splines present,
// the end marker.
void objWriteCamera(const m3dCAMERA& camera, fioFILE& file);
// Installs the scene chunk reader and writer of chunk 940 (obj_load.h).
void objInstallCameraChunks();
