#pragma once

#include <cstdint>

// How the Metal-style argument indices of the encoders map to Vulkan descriptor sets and bindings.
// GLSL written for this layer declares exactly these layouts.
//
// Render pipelines (one pipeline layout shared by all):
//   set 0, binding i  = vertex buffer / vertex bytes index i      (storage buffer, std430)
//   set 1, binding i  = fragment buffer / fragment bytes index i  (storage buffer, std430)
//   set 2, binding i  = fragment texture index i                  (combined image sampler)
//       sampled with the fragment sampler of the same index i, or, when none is set, with
//       linear filtering, no mipmap filtering and clamp-to-edge addressing.
//
//   layout(set = 1, binding = 0, std430) readonly buffer Frame { vec4 params; };  // setFragmentBytes(.., 0)
//   layout(set = 1, binding = 5, std430) readonly buffer History { float crossings[]; };
//   layout(set = 2, binding = 0) uniform sampler2D source;                        // setFragmentTexture(.., 0)
//
// Bytes and buffers are the same kind of binding: setFragmentBytes(p, n, 4) and
// setFragmentBuffer(b, offset, 4) fill the same slot, and the later call wins. Arrays of floats are
// packed (std430), a vec3 takes 16 bytes. Unset slots hold a zeroed 256-byte buffer and a 1 x 1
// transparent black texture, so a shader may declare slots a pass does not bind.
//
// Vertices: no vertex input state. Vertex functions build positions from gl_VertexIndex (which
// includes vertexStart, or is the index read from the index buffer) and gl_InstanceIndex, reading
// vertex buffers as storage buffers in set 0.
//
// Coordinates as in Metal: normalized device coordinates are y-up with depth 0..1 (the layer flips
// the viewport), texture coordinates and gl_FragCoord have their origin at the top left, and
// Winding::Clockwise front faces are clockwise on screen.
//
// Compute pipelines:
//   set 0, binding i  = buffer / bytes index i  (storage buffer, std430)
//   set 1, binding i  = texture index i as a sampled texture (combined image sampler, sampler index i)
//   set 2, binding i  = texture index i as a storage image (image2D), only for textures with
//                       TextureUsageShaderWrite in a storage-capable format
//   local size is the shader's own; dispatchThreadgroups counts workgroups.
//
// Inline bytes live in a per-command-buffer ring of host-visible memory (push constants are not
// used: lavapipe offers only 128 bytes of them).
namespace snoozle::gpu::binding {

constexpr uint32_t bufferSlots = 16;   // buffer and bytes indices 0 ..< 16
constexpr uint32_t textureSlots = 16;  // texture and sampler indices 0 ..< 16

constexpr uint32_t vertexBufferSet = 0;
constexpr uint32_t fragmentBufferSet = 1;
constexpr uint32_t fragmentTextureSet = 2;

constexpr uint32_t computeBufferSet = 0;
constexpr uint32_t computeTextureSet = 1;
constexpr uint32_t computeImageSet = 2;

}  // namespace snoozle::gpu::binding
