/*
 * Holds the GLSL text for lit meshes, their shadow depth, the full-screen steps, ground blobs,
 * particles and the 2D interface. No source carries a #version line, so one has to go in front
 * before compiling, along with the defines that pick the #ifdef branches. Both stages of a program
 * need the same defines, since VCOLOR and SHADOWS change what passes between them. MESH_VS and
 * DEPTH_VS splice in the same bone code and agree on attribute locations, so one vertex layout can
 * feed both. Blobs, particles and interface write premultiplied colour, while meshes and edge
 * lines write straight alpha, so their blend functions must differ.
 */
#include "engine/render/shaders.h"

namespace pw::shaders {

// The bone matrix fetch, shared by the lit and the shadow vertex shaders. A figure is posed either by this
// frame's matrices (u_bones, from i_extra.x) or from its model's baked clip frames (u_poses, when i_pose.w is 1:
// frames i_extra.x and i_extra.y blended by i_pose.x). A baked joint is four texels, a rotation and translation
// as a dual quaternion and a symmetric stretch, so that frames blend along the arc a bone swings.
#define PW_BONE_GLSL                                                                               \
  "#ifdef SKINNED\n"                                                                               \
  "layout(location = 13) in vec4 i_pose;\n"                                                        \
  "uniform samplerBuffer u_poses;\n"                                                               \
  "mat4 bone(float i) {\n"                                                                         \
  "  int b = int(i) * 4;\n"                                                                        \
  "  return mat4(texelFetch(u_bones, b), texelFetch(u_bones, b + 1), texelFetch(u_bones, b + 2), " \
  "texelFetch(u_bones, b + 3));\n"                                                                 \
  "}\n"                                                                                            \
  "mat4 joint(float j) {\n"                                                                        \
  "  if (i_pose.w < 0.5) return bone(i_extra.x + j);\n"                                            \
  "  int b = int(i_extra.x + j) * 4;\n"                                                            \
  "  vec4 r = texelFetch(u_poses, b), d = texelFetch(u_poses, b + 1);\n"                           \
  "  vec4 sa = texelFetch(u_poses, b + 2), sb = texelFetch(u_poses, b + 3);\n"                     \
  "  float f = i_pose.x;\n"                                                                        \
  "  if (f > 0.0) {\n"                                                                             \
  "    int n = int(i_extra.y + j) * 4;\n"                                                          \
  "    vec4 r1 = texelFetch(u_poses, n);\n"                                                        \
  "    float k = dot(r, r1) < 0.0 ? -f : f;\n"                                                     \
  "    r = r * (1.0 - f) + r1 * k;\n"                                                              \
  "    d = d * (1.0 - f) + texelFetch(u_poses, n + 1) * k;\n"                                      \
  "    sa = mix(sa, texelFetch(u_poses, n + 2), f);\n"                                             \
  "    sb = mix(sb, texelFetch(u_poses, n + 3), f);\n"                                             \
  "  }\n"                                                                                          \
  "  float l = length(r);\n"                                                                       \
  "  r /= l;\n"                                                                                    \
  "  d /= l;\n"                                                                                    \
  "  vec3 t = 2.0 * (r.w * d.xyz - d.w * r.xyz + cross(r.xyz, d.xyz));\n"                          \
  "  float x = r.x, y = r.y, z = r.z, w = r.w;\n"                                                  \
  "  mat3 R = mat3(1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + w * z), 2.0 * (x * z - w * y),\n"   \
  "                2.0 * (x * y - w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z + w * x),\n"   \
  "                2.0 * (x * z + w * y), 2.0 * (y * z - w * x), 1.0 - 2.0 * (x * x + y * y));\n"  \
  "  mat3 M = R * mat3(sa.x, sa.w, sb.x, sa.w, sa.y, sb.y, sb.x, sb.y, sa.z);\n"                   \
  "  return mat4(vec4(M[0], 0.0), vec4(M[1], 0.0), vec4(M[2], 0.0), vec4(t, 1.0));\n"              \
  "}\n"                                                                                            \
  "#endif\n"

// Per-vertex: 0 pos, 1 normal, 2 uv, 3 colour, 4 joints, 5 weights. Per-instance: 6-9 model matrix,
// 10 colour (multiplies albedo), 11 flash (rgb, amount), 12 extra and 13 pose (where the bones come from).
const char* MESH_VS = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_joints;
layout(location = 5) in vec4 a_weights;
layout(location = 6) in vec4 i_m0;
layout(location = 7) in vec4 i_m1;
layout(location = 8) in vec4 i_m2;
layout(location = 9) in vec4 i_m3;
layout(location = 10) in vec4 i_color;
layout(location = 11) in vec4 i_flash;
layout(location = 12) in vec4 i_extra;

uniform mat4 u_view_proj;
uniform mat4 u_light_vp;
uniform vec3 u_cam_right;
uniform vec3 u_cam_up;
uniform vec3 u_cam_back;
uniform vec4 u_uv_st;
uniform float u_keep_scale;
uniform samplerBuffer u_bones;

// What is the same over a whole instance is flat: a software rasteriser sets up and interpolates every smooth
// value per triangle and pixel.
out vec3 v_normal;
out vec2 v_uv;
#ifdef VCOLOR
out vec4 v_color;
#else
flat out vec4 v_color;
#endif
flat out vec4 v_flash;
#ifdef SHADOWS
out vec4 v_light_pos;
#endif

)" PW_BONE_GLSL R"(
void main() {
  mat4 M = mat4(i_m0, i_m1, i_m2, i_m3);
  vec4 p = vec4(a_pos, 1.0);
  vec3 n = a_normal;
#ifdef SKINNED
  mat4 S = joint(a_joints.x) * a_weights.x + joint(a_joints.y) * a_weights.y + joint(a_joints.z) * a_weights.z +
           joint(a_joints.w) * a_weights.w;
  p = S * p;
  n = mat3(S) * n;
#endif
  vec3 w;
#if defined(BILLBOARD) || defined(BILLBOARD_Y)
  vec3 sc = mix(vec3(1.0), vec3(length(M[0].xyz), length(M[1].xyz), length(M[2].xyz)), u_keep_scale);
#ifdef BILLBOARD
  vec3 r = u_cam_right, u = u_cam_up, b = u_cam_back;
#else
  vec3 r = normalize(vec3(u_cam_right.x, 0.0, u_cam_right.z) + vec3(1e-5, 0.0, 0.0));
  vec3 u = vec3(0.0, 1.0, 0.0);
  vec3 b = cross(r, u);
#endif
  w = M[3].xyz + r * (p.x * sc.x) + u * (p.y * sc.y) + b * (p.z * sc.z);
  n = b;
#else
  w = (M * p).xyz;
  n = mat3(M) * n;
#endif
  v_normal = n;
  v_uv = a_uv * u_uv_st.xy + u_uv_st.zw;
#ifdef VCOLOR
  v_color = a_color * i_color;
#else
  v_color = i_color;
#endif
  v_flash = i_flash;
#ifdef SHADOWS
  v_light_pos = u_light_vp * vec4(w + normalize(n + vec3(1e-6)) * 0.04, 1.0);
#endif
  gl_Position = u_view_proj * vec4(w, 1.0);
}
)";

// Lighting is summed in squared (roughly linear) colour and the square root at the end undoes it;
// the flash colour is squared too, so at amount 1 it comes out as given, while emission is added
// unsquared. The shadow scales the light before the banding, so shadow edges fall into bands as
// well. With u_toon 2.5, light 0.3 gives q 0.75, band 0 with its step passed, hence 1 / 2 = 0.5.
// Full light gives q 2.5 and 2.5 / 2 = 1.25, which is why min() caps it. Points outside the shadow
// map count as lit.
const char* MESH_FS = R"(
in vec3 v_normal;
in vec2 v_uv;
#ifdef VCOLOR
in vec4 v_color;
#else
flat in vec4 v_color;
#endif
flat in vec4 v_flash;
#ifdef SHADOWS
in vec4 v_light_pos;
#endif

uniform vec4 u_albedo;
uniform sampler2D u_tex;
uniform vec3 u_emission;
uniform float u_alpha_cut;
uniform vec3 u_sun_dir;     // towards the sun
uniform vec3 u_sun_color;   // colour x energy
uniform vec3 u_amb_sky;     // x energy
uniform vec3 u_amb_ground;  // x energy
uniform vec3 u_cam_back;
uniform float u_toon;
uniform float u_rim;
uniform float u_shadow_opacity;
uniform sampler2DShadow u_shadow;
uniform vec2 u_shadow_texel;

out vec4 frag;

#ifdef SHADOWS
float shadow_at(vec4 lp) {
  vec3 c = lp.xyz / lp.w * 0.5 + 0.5;
  if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
#ifdef ONE_TAP
  return texture(u_shadow, c);  // the linear filter still blends the four nearest texels
#endif
  vec2 t = u_shadow_texel * 1.5;  // a wider rotated grid: soft edges a few pixels wide
  float s = texture(u_shadow, vec3(c.xy + vec2(-0.7, -1.6) * t, c.z));
  s += texture(u_shadow, vec3(c.xy + vec2(1.6, -0.7) * t, c.z));
  s += texture(u_shadow, vec3(c.xy + vec2(0.7, 1.6) * t, c.z));
  s += texture(u_shadow, vec3(c.xy + vec2(-1.6, 0.7) * t, c.z));
  return s * 0.25;
}
#endif

void main() {
  vec4 base = u_albedo * v_color;
#ifdef TEXTURE
  base *= texture(u_tex, v_uv);
#endif
#ifdef ALPHA_CUT
  if (base.a < u_alpha_cut) discard;
#endif
  vec3 alb = base.rgb * base.rgb;  // to (roughly) linear light
#ifdef UNSHADED
  vec3 col = alb;
#else
  vec3 N = normalize(v_normal);
  if (!gl_FrontFacing) N = -N;
  // A little wrap so walls under a high sun still read as lit.
  float ndl = (dot(N, u_sun_dir) + 0.25) / 1.25;
  float lit = clamp(ndl, 0.0, 1.0);
#ifdef SHADOWS
  lit *= mix(1.0 - u_shadow_opacity, 1.0, shadow_at(v_light_pos));
#endif
#ifdef TOON
  float q = lit * u_toon;
  float b = floor(q);
  float f = q - b;
  float w = 0.025 + fwidth(q) * 0.8;
  lit = min((b + smoothstep(0.5 - w, 0.5 + w, f)) / max(u_toon - 0.5, 0.5), 1.0);
#endif
  vec3 hemi = mix(u_amb_ground, u_amb_sky, N.y * 0.5 + 0.5);
  float nv = clamp(dot(N, u_cam_back), 0.0, 1.0);
  float fall = 1.0 - nv;
  float rim = fall * fall * fall * u_rim * (0.35 + 0.65 * lit);  // pow() is an exp and a log on a software rasteriser
#ifdef TOON
  rim = smoothstep(0.08, 0.22, rim) * u_rim * 0.8;
#endif
  vec3 col = alb * (hemi + u_sun_color * lit) + rim * mix(vec3(1.0), alb, 0.4) * u_sun_color;
#endif
  col += u_emission;
  col = mix(col, v_flash.rgb * v_flash.rgb, v_flash.a);
  frag = vec4(sqrt(max(col, vec3(0.0))), base.a);
}
)";

// The matrix in u_view_proj must be the one MESH_VS gets as u_light_vp, or the shadow lookup
// misses what was drawn here. Weights 0.2, 0.5, 0.3, 0 pick the second joint; on a tie the earlier
// one stays, because the comparison is strict. The chosen joint moves the vertex at full strength,
// not scaled by its weight, which would pull the vertex towards the origin. i_extra and u_bones
// must stay declared above the spliced bone code, which reads them. The texture coordinates are
// worked out as in MESH_VS, so cut-out holes line up with the visible ones.
const char* DEPTH_VS = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 4) in vec4 a_joints;
layout(location = 5) in vec4 a_weights;
layout(location = 6) in vec4 i_m0;
layout(location = 7) in vec4 i_m1;
layout(location = 8) in vec4 i_m2;
layout(location = 9) in vec4 i_m3;
layout(location = 12) in vec4 i_extra;
uniform mat4 u_view_proj;
uniform samplerBuffer u_bones;
#ifdef ALPHA_CUT
layout(location = 2) in vec2 a_uv;
uniform vec4 u_uv_st;
out vec2 v_uv;
#endif
)" PW_BONE_GLSL R"(void main() {
  vec4 p = vec4(a_pos, 1.0);
#ifdef ALPHA_CUT
  v_uv = a_uv * u_uv_st.xy + u_uv_st.zw;
#endif
#ifdef SKINNED
  // Shadows follow the strongest bone only: a quarter of the fetches, and no one sees the difference in a
  // soft shadow.
  float j = a_joints.x, w = a_weights.x;
  if (a_weights.y > w) { j = a_joints.y; w = a_weights.y; }
  if (a_weights.z > w) { j = a_joints.z; w = a_weights.z; }
  if (a_weights.w > w) { j = a_joints.w; }
  p = joint(j) * p;
#endif
  gl_Position = u_view_proj * (mat4(i_m0, i_m1, i_m2, i_m3) * p);
}
)";

// There is no colour output: the depth the rasteriser writes is the whole result. With ALPHA_CUT,
// a texture alpha of 0.6 times an albedo alpha of 0.8 gives 0.48, so under a cut of 0.5 the
// fragment is dropped and light passes through the hole. Solid materials get the empty main()
// because a shader containing discard can keep the driver from settling depth before the fragment
// shader runs.
const char* DEPTH_FS = R"(
#ifdef ALPHA_CUT
in vec2 v_uv;
uniform sampler2D u_tex;
uniform float u_alpha_cut;
uniform float u_albedo_a;
void main() {
  if (texture(u_tex, v_uv).a * u_albedo_a < u_alpha_cut) discard;
}
#else
void main() {}
#endif
)";

// One oversized triangle made from gl_VertexID alone, so no vertex buffer is read: draw three
// vertices with a vertex array bound, as the core profile demands. Vertices 0, 1 and 2 give p =
// (0,0), (2,0), (0,2), which land at clip (-1,-1), (3,-1), (-1,3); clipping leaves exactly the
// viewport, with v_uv running 0 to 1 from the bottom left and no diagonal seam. Since w is 1,
// u_depth is the normalised depth itself: 1 lies on the far plane, where a less-or-equal test
// fills just the pixels nothing nearer has covered.
const char* FULLSCREEN_VS = R"(
out vec2 v_uv;
uniform float u_depth;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, u_depth, 1.0);
}
)";

// The gradient follows the height in the picture, not the view direction, so it stays put however
// the camera turns. smoothstep flattens both ends: a quarter of the way up, t is about 0.16 rather
// than 0.25, which keeps more of the horizon colour near the bottom. The two colours are mixed and
// written as given, without the squaring and square root of MESH_FS, so they have to be supplied
// as display values.
const char* SKY_FS = R"(
in vec2 v_uv;
uniform vec3 u_top;
uniform vec3 u_horizon;
out vec4 frag;
void main() {
  float t = smoothstep(0.0, 1.0, v_uv.y);
  frag = vec4(mix(u_horizon, u_top, t), 1.0);
}
)";

// The final image into the window: texel for texel when the sizes agree, else filtered to fit the viewport.
const char* PRESENT_FS = R"(
in vec2 v_uv;
uniform sampler2D u_image;
uniform int u_exact;
uniform vec2 u_origin;  // the viewport's corner in the window
uniform float u_gain;   // the interface's veil, taken as the scene is stretched (1: none)
out vec4 frag;
void main() {
  vec4 c = u_exact == 1 ? texelFetch(u_image, ivec2(gl_FragCoord.xy - u_origin), 0) : texture(u_image, v_uv);
  frag = vec4(c.rgb * u_gain, c.a);
}
)";

// Edges where the depth bends sharply (a silhouette in front of something farther away), plus a soft vignette.
// The orthographic depth is linear, so flat ground has no second difference and draws no lines.
const char* EDGE_FS = R"(
in vec2 v_uv;
uniform sampler2D u_depth_tex;
uniform int u_step;         // pixels to the neighbours
uniform float u_range;      // world units spanned by depth 0..1
uniform float u_strength;
uniform vec3 u_line;
uniform float u_vignette;
out vec4 frag;
// Whole texels: the same depths nearest filtering gave, without the filtering work per tap.
ivec2 px, last;
float d(vec2 o) { return texelFetch(u_depth_tex, clamp(px + ivec2(o) * u_step, ivec2(0), last), 0).r; }
void main() {
  px = ivec2(gl_FragCoord.xy);
  last = textureSize(u_depth_tex, 0) - 1;
  float c = d(vec2(0.0));
  // Extremes of the neighbourhood: on a plane they straddle the centre evenly; on the near side of a silhouette
  // the far one jumps away. Lines thus fall on the nearer shape only.
  float a0 = d(vec2(-1.0, -1.0)), a1 = d(vec2(1.0, 1.0)), a2 = d(vec2(-1.0, 1.0)), a3 = d(vec2(1.0, -1.0));
  float hi = max(max(a0, a1), max(a2, a3));
  float lo = min(min(a0, a1), min(a2, a3));
  float lap = max(hi + lo - 2.0 * c, 0.0) * u_range;
  float e = smoothstep(0.1, 0.35, lap) * u_strength;
  vec2 q = v_uv - 0.5;
  float vig = smoothstep(0.35, 0.85, length(q * vec2(1.0, 0.8))) * u_vignette;
  float a = 1.0 - (1.0 - e) * (1.0 - vig);
  vec3 col = mix(vec3(0.05, 0.03, 0.02), u_line, e / max(a, 1e-4));
  frag = vec4(col, a);
}
)";

// Instance: 0 quad corner; 1 centre+radius; 2 opacity.
const char* BLOB_VS = R"(
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 i_blob;
uniform mat4 u_view_proj;
out vec2 v_p;
out float v_op;
layout(location = 2) in float i_op;
void main() {
  v_p = a_corner;
  v_op = i_op;
  vec3 w = vec3(i_blob.x + a_corner.x * i_blob.w, i_blob.y, i_blob.z + a_corner.y * i_blob.w);
  gl_Position = u_view_proj * vec4(w, 1.0);
}
)";

// The quad's corners have to reach 1 in both directions for the disc to fade out fully inside it;
// beyond radius 1 the alpha is 0, which hides the corners. Up to 0.35 the blob has its full
// opacity. Halfway through the fade, at radius 0.675, an opacity of 0.6 gives alpha 0.3: blended
// as premultiplied colour, 70 % of the ground remains and a faint violet is added.
const char* BLOB_FS = R"(
in vec2 v_p;
in float v_op;
out vec4 frag;
void main() {
  float r = length(v_p);
  float a = (1.0 - smoothstep(0.35, 1.0, r)) * v_op;
  frag = vec4(0.10, 0.07, 0.12, 1.0) * a;  // premultiplied
}
)";

// Instance: 1 centre+size, 2 colour, 3 (rotation, shape, glow).
const char* PARTICLE_VS = R"(
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 i_ps;
layout(location = 2) in vec4 i_color;
layout(location = 3) in vec4 i_misc;
uniform mat4 u_view_proj;
uniform vec3 u_cam_right;
uniform vec3 u_cam_up;
out vec2 v_p;
out vec4 v_color;
flat out float v_shape;
out float v_glow;
void main() {
  float c = cos(i_misc.x), s = sin(i_misc.x);
  vec2 k = vec2(c * a_corner.x - s * a_corner.y, s * a_corner.x + c * a_corner.y);
  v_p = a_corner;
  v_color = i_color;
  v_shape = i_misc.y;
  v_glow = i_misc.z;
  vec3 w = i_ps.xyz + (u_cam_right * k.x + u_cam_up * k.y) * i_ps.w * 0.5;
  gl_Position = u_view_proj * vec4(w, 1.0);
}
)";

// The shape number is compared at the halves, so 0 to 3 pick the first four shapes and anything
// from 3.5 up is a coin. v_p is the corner before rotation, so each pattern, the coin's shine
// included, turns with its quad. The spark's centre reaches 1 + 0.8 = 1.8 before the colour's
// alpha is applied, which makes its core extra bright. Glow lowers just the written alpha: at 0
// the particle covers what lies behind, at 1 it purely adds light, so both kinds can share one
// premultiplied blend state and one draw.
const char* PARTICLE_FS = R"(
in vec2 v_p;
in vec4 v_color;
flat in float v_shape;
in float v_glow;
out vec4 frag;
void main() {
  float r = length(v_p);
  float a;
  vec3 col = v_color.rgb;
  if (v_shape < 0.5) {          // soft puff
    a = 1.0 - smoothstep(0.2, 1.0, r);
  } else if (v_shape < 1.5) {   // four-pointed spark
    vec2 q = abs(v_p);
    float star = max(1.0 - (q.x * 5.0 + q.y) , 1.0 - (q.y * 5.0 + q.x));
    a = clamp(star * 1.6, 0.0, 1.0) + (1.0 - smoothstep(0.0, 0.45, r)) * 0.8;
    col = mix(col, vec3(1.0), (1.0 - smoothstep(0.0, 0.25, r)) * 0.45);
  } else if (v_shape < 2.5) {   // flat chip (confetti)
    vec2 q = abs(v_p);
    a = 1.0 - smoothstep(0.78, 0.92, max(q.x, q.y * 1.6));
  } else if (v_shape < 3.5) {   // ring
    a = 1.0 - smoothstep(0.1, 0.22, abs(r - 0.72));
  } else {                      // coin: gold disc with a rim and a shine
    a = 1.0 - smoothstep(0.82, 0.96, r);
    col *= mix(1.15, 0.7, smoothstep(0.55, 0.8, r));
    col = mix(col, vec3(1.0, 0.98, 0.85), (1.0 - smoothstep(0.0, 0.28, length(v_p - vec2(-0.3, 0.3)))) * 0.8);
  }
  a *= v_color.a;
  frag = vec4(col * a, a * (1.0 - v_glow));  // premultiplied: glow adds light
}
)";

// Positions are in pixels from the top left with y downwards, hence the flip: on a 1280 by 720
// canvas, (640, 180) becomes (0, 0.5). u_size must not be zero. Depth is constant, so the order of
// drawing has to decide what covers what. The half size, shape and border values are flat, taken
// from one vertex of each triangle, so every vertex of a shape must carry the same ones. Because
// the kind of shape travels in the vertices, rectangles, shadows and images can share a draw while
// the texture stays the same.
const char* UI_VS = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_local;
layout(location = 4) in vec2 a_half;
layout(location = 5) in vec4 a_shape;
layout(location = 6) in vec4 a_border;
uniform vec2 u_size;
out vec2 v_uv;
out vec4 v_color;
out vec2 v_local;
flat out vec2 v_half;
flat out vec4 v_shape;
flat out vec4 v_border;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_local = a_local;
  v_half = a_half;
  v_shape = a_shape;
  v_border = a_border;
  gl_Position = vec4(a_pos.x / u_size.x * 2.0 - 1.0, 1.0 - a_pos.y / u_size.y * 2.0, 0.0, 1.0);
}
)";

// box() returns a signed distance, negative inside. With half size (50, 20) and radius 8, the
// point (49, 0) gives q = (7, -12) and 7 - 8 = -1, one unit inside the edge; a border 2 wide
// covers it, as borders grow inwards. v_shape holds radius, border width, edge softness and kind.
// The softness must be above 0 except for images, since smoothstep is undefined for equal edges.
// The border is laid over the fill by dividing by the combined alpha, so a clear fill does not
// tint it; 1e-4 guards the case where both are clear.
const char* UI_FS = R"(
in vec2 v_uv;
in vec4 v_color;
in vec2 v_local;
flat in vec2 v_half;
flat in vec4 v_shape;
flat in vec4 v_border;
uniform sampler2D u_tex;
out vec4 frag;
float box(vec2 p, vec2 h, float r) {
  vec2 q = abs(p) - h + vec2(r);
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
  vec4 c;
  if (v_shape.w > 1.5) {          // shadow: soft falloff outside the box
    float dist = box(v_local, v_half, v_shape.x);
    float a = 1.0 - smoothstep(-v_shape.z * 0.5, v_shape.z, dist);
    c = vec4(v_color.rgb, v_color.a * a);
  } else if (v_shape.w > 0.5) {   // image
    c = texture(u_tex, v_uv) * v_color;
  } else {                        // rounded rectangle with border
    float dist = box(v_local, v_half, v_shape.x);
    float fe = v_shape.z;
    float cover = 1.0 - smoothstep(-fe * 0.5, fe * 0.5, dist);
    c = v_color;
    if (v_shape.y > 0.0) {
      float inner = smoothstep(-v_shape.y - fe * 0.5, -v_shape.y + fe * 0.5, dist);
      c = mix(c, v_border, inner * v_border.a / max(mix(c.a, 1.0, inner * v_border.a), 1e-4) );
      c.a = mix(v_color.a, 1.0, inner * v_border.a);
    }
    c.a *= cover;
  }
  frag = vec4(c.rgb * c.a, c.a);  // premultiplied
}
)";

}  // namespace pw::shaders
