// The GL renderer's shader sources (GLSL 3.30 core). Internal to
// engine/render: the renderer and each of its passes compile the ones they use.
#pragma once

namespace eng::gl_shaders {

// Lit shapes, drawn instanced: one model matrix, normal matrix, colour and
// lighting flag per instance.
inline constexpr const char* lit_vs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in mat4 i_model;
layout(location = 6) in mat3 i_normal;
layout(location = 9) in vec4 i_color;
layout(location = 10) in float i_unlit;
uniform mat4 u_view_proj;
out vec3 v_normal;
out vec4 v_color;
flat out float v_unlit;
void main() {
  gl_Position = u_view_proj * (i_model * vec4(a_pos, 1.0));
  v_normal = i_normal * a_normal;
  v_color = i_color;
  v_unlit = i_unlit;
}
)";

inline constexpr const char* lit_fs = R"(#version 330 core
in vec3 v_normal;
in vec4 v_color;
flat in float v_unlit;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
out vec4 o_color;
void main() {
  vec3 c = v_color.rgb;
  if (v_unlit < 0.5) {
    float d = max(dot(normalize(v_normal), -u_light_dir), 0.0);
    c *= u_ambient + u_light_color * d;
  }
  o_color = vec4(c, v_color.a);
}
)";

// Small balls and capsules, one camera-facing quad each (see GlImpostors):
// the quad spans `i_across` by `i_along` round the centre; each fragment
// follows the line of sight through it to the capsule (its axis `i_axis`,
// `half_segment` each way, then round caps), keeps only what it meets, and
// lights and depths that point.
inline constexpr const char* impostor_vs = R"(#version 330 core
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec3 i_centre;
layout(location = 2) in vec3 i_across;
layout(location = 3) in vec3 i_along;
layout(location = 4) in vec3 i_towards_eye;
layout(location = 5) in vec3 i_axis;
layout(location = 6) in vec3 i_radius_segment_reach;
layout(location = 7) in vec4 i_color;
layout(location = 8) in float i_unlit;
uniform mat4 u_view_proj;
out vec3 v_world;
flat out vec3 v_centre, v_towards_eye, v_axis;
flat out vec2 v_radius_segment;
flat out vec4 v_color;
flat out float v_unlit;
void main() {
  float r = i_radius_segment_reach.x, reach = i_radius_segment_reach.z;
  // A little past the outline, so the pixels at its edge are whole.
  vec2 local = a_corner * vec2(r, reach) * 1.08;
  v_world = i_centre + i_across * local.x + i_along * local.y;
  gl_Position = u_view_proj * vec4(v_world, 1.0);
  v_centre = i_centre; v_towards_eye = i_towards_eye; v_axis = i_axis;
  v_radius_segment = i_radius_segment_reach.xy;
  v_color = i_color;
  v_unlit = i_unlit;
}
)";

inline constexpr const char* impostor_fs = R"(#version 330 core
in vec3 v_world;
flat in vec3 v_centre, v_towards_eye, v_axis;
flat in vec2 v_radius_segment;
flat in vec4 v_color;
flat in float v_unlit;
uniform mat4 u_view_proj;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
out vec4 o_color;
void main() {
  float r = v_radius_segment.x, h = v_radius_segment.y;
  // The line of sight through this point of the quad, from in front of the
  // shape towards it (parallel for every fragment: the shape is small).
  vec3 dir = -v_towards_eye;
  vec3 from = v_world + v_towards_eye * (2.0 * (r + h)) - v_centre;  // centre-relative
  float t = -1.0;
  vec3 n;
  // Where along the axis the caps are looked for: the side's meeting, or
  // (looking down the axis) the end towards the eye.
  float along = dot(-dir, v_axis);
  // The side: the nearer meeting with the endless cylinder round the axis,
  // kept when it lies along the segment.
  vec3 from_side = from - v_axis * dot(from, v_axis);
  vec3 dir_side = dir - v_axis * dot(dir, v_axis);
  float a = dot(dir_side, dir_side);
  if (a > 1e-8) {
    float b = dot(from_side, dir_side), c = dot(from_side, from_side) - r * r;
    float disc = b * b - a * c;
    if (disc < 0.0) discard;  // misses the cylinder, so the caps in it too
    float s = (-b - sqrt(disc)) / a;
    along = dot(from + s * dir, v_axis);
    if (abs(along) <= h) {
      t = s;
      n = (from_side + s * dir_side) / r;
    }
  }
  if (t < 0.0) {
    // A cap: the ball at that end of the segment.
    vec3 o = from - v_axis * (along < 0.0 ? -h : h);
    float b = dot(o, dir), c = dot(o, o) - r * r;
    float disc = b * b - c;
    if (disc < 0.0) discard;
    t = -b - sqrt(disc);
    n = (o + t * dir) / r;
  }
  vec4 clip = u_view_proj * vec4(v_centre + from + t * dir, 1.0);
  gl_FragDepth = clamp(0.5 * clip.z / clip.w + 0.5, 0.0, 1.0);
  vec3 c = v_color.rgb;
  if (v_unlit < 0.5) c *= u_ambient + u_light_color * max(dot(normalize(n), -u_light_dir), 0.0);
  o_color = vec4(c, v_color.a);
}
)";

// Flat items: UI quads and sprites, world sprites and glyphs. The shape is
// drawn in the fragment shader from the item's local coordinates (0..1 over
// its rect), so one buffer holds every kind and edges are smooth at any size.
inline constexpr const char* flat_vs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_local;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_shape;
layout(location = 5) in vec4 a_fill;
uniform mat4 u_view_proj;
out vec2 v_local;
out vec2 v_uv;
out vec4 v_color;
flat out vec4 v_shape;
flat out vec4 v_fill;
void main() {
  gl_Position = u_view_proj * vec4(a_pos, 1.0);
  v_local = a_local; v_uv = a_uv; v_color = a_color; v_shape = a_shape; v_fill = a_fill;
}
)";

inline constexpr const char* flat_fs = R"(#version 330 core
in vec2 v_local;
in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_shape;  // mode, width, height, corner radius (any one unit)
flat in vec4 v_fill;   // method, amount, origin, clockwise
uniform sampler2D u_atlas;
uniform sampler2D u_image;
out vec4 o_color;
const float PI = 3.14159265;
float edge(float d) {
  float w = max(fwidth(d), 1e-6);
  return clamp(0.5 - d / w, 0.0, 1.0);
}
bool shown(vec2 p) {
  int method = int(v_fill.x + 0.5);
  float amount = v_fill.y;
  int origin = int(v_fill.z + 0.5);
  if (method == 0 || amount >= 1.0) return true;
  if (amount <= 0.0) return false;
  if (method == 1) return origin == 0 ? p.x <= amount : p.x >= 1.0 - amount;
  if (method == 2) return origin == 0 ? p.y <= amount : p.y >= 1.0 - amount;
  vec2 q = p - 0.5;
  float start = origin == 0 ? -0.5 * PI : origin == 1 ? 0.0 : origin == 2 ? 0.5 * PI : PI;
  float a = atan(q.y, q.x);
  float swept = v_fill.w > 0.5 ? start - a : a - start;
  return mod(swept, 2.0 * PI) <= amount * 2.0 * PI;
}
void main() {
  if (v_fill.x > 0.5 && !shown(v_local)) discard;
  int mode = int(v_shape.x + 0.5);
  vec4 c = v_color;
  vec2 size = v_shape.yz;
  vec2 p = v_local * size;
  if (mode == 1) {
    float r = v_shape.w;
    vec2 q = abs(p - 0.5 * size) - 0.5 * size + r;
    c.a *= edge(length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r);
  } else if (mode == 2) {
    vec2 q = (v_local - 0.5) * 2.0;
    c.a *= edge((length(q) - 1.0) * 0.5 * min(size.x, size.y));
  } else if (mode == 3) {
    vec2 a = vec2(0.0), b = vec2(size.x, 0.0), t = vec2(0.5 * size.x, size.y);
    vec2 n1 = normalize(vec2(b.y - a.y, a.x - b.x));
    vec2 n2 = normalize(vec2(t.y - b.y, b.x - t.x));
    vec2 n3 = normalize(vec2(a.y - t.y, t.x - a.x));
    c.a *= edge(max(max(dot(p - a, n1), dot(p - b, n2)), dot(p - t, n3)));
  } else if (mode == 4) {
    c.a *= texture(u_atlas, v_uv).r;
  } else if (mode == 5) {
    c *= texture(u_image, v_uv);
  }
  if (c.a <= 0.002) discard;
  o_color = c;
}
)";

// Plain quads and glyphs, most of any screen: one atlas read and no branch,
// which a software rasteriser runs much faster than the full shader above.
inline constexpr const char* plain_fs = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_atlas;
out vec4 o_color;
void main() { o_color = v_color * vec4(1.0, 1.0, 1.0, texture(u_atlas, v_uv).r); }
)";

// Particles, drawn instanced: a square per particle around its centre,
// facing the camera (`u_right`, `u_up` span the view's plane; on screen they
// are the pixel axes). `u_mode` 0 is a soft round spot, 1 a disc with a
// smooth edge, 2 the plain square, 3 the picture.
inline constexpr const char* particle_vs = R"(#version 330 core
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 i_centre_size;
layout(location = 2) in vec4 i_color;
uniform mat4 u_view_proj;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_corner;
out vec4 v_color;
void main() {
  vec3 p = i_centre_size.xyz + (u_right * a_corner.x + u_up * a_corner.y) * (0.5 * i_centre_size.w);
  gl_Position = u_view_proj * vec4(p, 1.0);
  v_corner = a_corner;
  v_color = i_color;
}
)";

inline constexpr const char* particle_fs = R"(#version 330 core
in vec2 v_corner;
in vec4 v_color;
uniform int u_mode;
uniform sampler2D u_image;
out vec4 o_color;
void main() {
  vec4 c = v_color;
  float r = length(v_corner);
  if (u_mode == 0) {
    float a = clamp(1.0 - r, 0.0, 1.0);
    c.a *= a * a;
  } else if (u_mode == 1) {
    c.a *= clamp((1.0 - r) / max(fwidth(r), 1e-6) + 0.5, 0.0, 1.0);
  } else if (u_mode == 3) {
    // Picture rows run from the top, corners from the bottom.
    c *= texture(u_image, vec2(0.5 + 0.5 * v_corner.x, 0.5 - 0.5 * v_corner.y));
  }
  if (c.a <= 0.002) discard;
  o_color = c;
}
)";

// Shadows on the floor, drawn instanced: an ellipse per shape, lying on
// the floor's plane, of half axes `i_u` and `i_v` (world x, z), fading out
// over its outer `softness`.
inline constexpr const char* shadow_vs = R"(#version 330 core
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec3 i_centre;
layout(location = 2) in vec2 i_u;
layout(location = 3) in vec2 i_v;
layout(location = 4) in vec2 i_opacity_softness;
uniform mat4 u_view_proj;
out vec2 v_corner;
flat out vec2 v_opacity_softness;
void main() {
  vec2 p = i_u * a_corner.x + i_v * a_corner.y;
  gl_Position = u_view_proj * vec4(i_centre + vec3(p.x, 0.0, p.y), 1.0);
  v_corner = a_corner;
  v_opacity_softness = i_opacity_softness;
}
)";

inline constexpr const char* shadow_fs = R"(#version 330 core
in vec2 v_corner;
flat in vec2 v_opacity_softness;
out vec4 o_color;
void main() {
  float r = length(v_corner);
  float a = v_opacity_softness.x * (1.0 - smoothstep(1.0 - v_opacity_softness.y, 1.0, r));
  if (a < 0.004) discard;
  o_color = vec4(0.0, 0.0, 0.0, a);
}
)";

}  // namespace eng::gl_shaders
