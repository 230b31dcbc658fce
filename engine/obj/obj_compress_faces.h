// The face compression hook of the object library: geometry processing
// installs the per-object face compression (objSetFaceCompressor), and
// objTEMPLATE::CompressFaces (obj_template.h) runs it over a subtree on the
// objects whose faces may change. Without a compressor nothing happens.
#pragma once

class m3dOBJECT;

// Compresses the face index data of one object.
using objFACE_COMPRESSOR = void (*)(m3dOBJECT* object);
// Installs the compressor (null: none); returns the one before.
objFACE_COMPRESSOR objSetFaceCompressor(objFACE_COMPRESSOR compressor);
// Runs the installed compressor on one object; nothing without one.
void objCompressObjectFaces(m3dOBJECT* object);
