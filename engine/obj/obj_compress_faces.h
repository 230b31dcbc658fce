// The face compression hook of the object library: geometry processing
// installs the per-object face compression (objSetFaceCompressor), which
// m3dOBJECT::CompressFaces runs on one object and objTEMPLATE::CompressFaces
// (obj_template.h) over a subtree on the objects whose faces may change.
// Without a compressor nothing happens.
#pragma once

class m3dOBJECT;

// Compresses the face index data of one object.
using objFACE_COMPRESSOR = void (*)(m3dOBJECT* object);
// Installs the compressor (null: none); returns the one before.
objFACE_COMPRESSOR objSetFaceCompressor(objFACE_COMPRESSOR compressor);
