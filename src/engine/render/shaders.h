#pragma once
// GLSL sources of the renderer; variants are chosen with #defines put in front (see Renderer).
namespace pw::shaders {
extern const char* MESH_VS;
extern const char* MESH_FS;
extern const char* DEPTH_VS;
extern const char* DEPTH_FS;
extern const char* FULLSCREEN_VS;
extern const char* SKY_FS;
extern const char* PRESENT_FS;
extern const char* EDGE_FS;
extern const char* BLOB_VS;
extern const char* BLOB_FS;
extern const char* PARTICLE_VS;
extern const char* PARTICLE_FS;
extern const char* UI_VS;
extern const char* UI_FS;
}  // namespace pw::shaders
