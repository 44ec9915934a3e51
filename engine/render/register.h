#pragma once
// Registers the rendering kinds in the reflection registry. Safe to call more than once; the render system
// and every rendering component's reflectType() call it.
//
// Meshes, materials and textures are Class kinds that travel as std::shared_ptr<T>. Their read-write
// properties are exactly the ones the custom-device object stream carries, in its order:
//   eng.Mesh:      bindposes, subMeshCount, bounds, vertices, normals, tangents, uv, uv2, triangles
//                  (all sub-meshes' indices; the stream writes them per sub-mesh), boneWeights, name
//   eng.Material:  color, mainTexture, lightBakingFlags, shaderKeywords, name
//   eng.Texture2D: none (width, height and pixels are read-only; the stream carries them its own way)
// Index lists per sub-mesh are reached through the methods getTriangles(subMesh) and
// setTriangles(list, subMesh, baseVertex).
// Everything else about them (index format, colours, channels 3-4, render queue, texture offset and
// scale) is registered read-only, so writers that take "every read-write property" take only those.
namespace eng {
void registerRenderTypes();
void registerEffectTypes();  // lines, trails, particles, beams, texts (called by registerRenderTypes)
}  // namespace eng
