// Shared level-of-detail vertex buffers: an object whose level-of-detail
// versions are separate meshes, marked with the property block
// "lod_system_root" holding a non-zero "is_shared", gets one vertex buffer
// for all its versions, the finest version's.
//
// The versions are the object and its descendants with vertices (at most
// ten collected, in tree order), in level-of-detail order
// (objLodOrderCompare); the first is the root version. Every vertex of a
// coarser version is matched to a root vertex: the nearest welded root
// position (found through a k-d tree, so large versions stay cheap), then
// among the root vertices there the best score of normal agreement,
// texture-coordinate distance of set 0 (wrapping at whole numbers) and
// agreement of wide set 0. The coarser faces are rewritten to the root's
// vertices, the coarser versions become views of the root's buffer
// (ShareVertexRange), and the root's vertices are reordered so that the
// ones the coarsest versions use come first. Every version and every part
// then records the vertex range its faces use.
//
// Runs on the loading thread, once per template as the level prepares it.
#pragma once

class m3dOBJECT;
class objTEMPLATE;

// Builds the template's level-of-detail table (BuildLodTable), then
// processes object when it qualifies and each of its descendants in
// pre-order (children in ring order). A qualifying object that collects
// fewer than two objects logs "Unable to init lod for Tpl" and the walk
// stops with false; otherwise true (also for a null object). An object is
// left unchanged (and the walk goes on) when fewer than two of its
// collected objects have vertices, when its first coarser version already
// takes its geometry from another object (processed before), or when its
// geometry cannot be shared safely: a root version of more than 65,535
// vertices, one that is a view of another object, whose buffers others
// borrow or whose geometry is not editable; a coarser version whose
// buffers others borrow, with faces that are not editable or with a raw
// vertex buffer; a face naming a vertex that does not exist; versions that
// differ in being skinned. A coarser vertex that matches no root vertex (a
// position or score that is not a number) stops the object: the versions
// matched before it stay shared, that version and the later ones keep
// their own geometry and matrices, and the root keeps its vertex order.
bool objInitSharedLod(objTEMPLATE& tpl, m3dOBJECT* object);
