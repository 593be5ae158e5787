/*
 * Draws a whole frame of a World with OpenGL. render sorts the live components by kind, then for
 * each camera in depth order draws opaque shapes, impostors, shadows, transparent shapes, sprites
 * and particles, and last the screen layer with the canvas items on top. Shapes go out as
 * instanced meshes from shared buffers. Sprites, text and UI items share one path: use_state picks
 * the batch, push adds vertices and flush draws them. Queued vertices are drawn with the state
 * held at flush time, so a flush must come before another pass draws or flat_vp changes.
 */
#include "engine/render/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <map>
#include <unordered_map>

#include "engine/core/world.h"
#include "engine/render/canvas.h"
#include "engine/render/gl_impostors.h"
#include "engine/render/gl_particles.h"
#include "engine/render/gl_shaders.h"
#include "engine/render/gl_shadows.h"
#include "engine/render/gl_util.h"
#include "engine/render/meshes.h"
#include "engine/render/particle_layers.h"
#include "engine/render/views.h"
#include "engine/render/window.h"

namespace eng {

namespace {

using namespace gl_shaders;

// Travels to the flat shader as the first float of FlatVertex::shape, so the numbering has to
// agree with the shader's.
enum FlatMode { mode_solid = 0, mode_rounded, mode_ellipse, mode_triangle, mode_glyph, mode_image };

// Thirty floats without gaps, 120 bytes; set_instance_pointers describes this layout to GL, so the
// two must change together.
struct Instance {
  float model[16];
  float normal[9];
  float color[4];
  float unlit;
};

struct FlatVertex {
  float pos[3];
  float local[2];
  float uv[2];
  uint8_t color[4];
  // The FlatMode, then width, height and corner radius in the caller's unit.
  float shape[4];
  // Fill method, amount, origin and clockwise flag, the same for every vertex of an item.
  float fill[4];
};

Color mul(Color a, Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// Capsules of different proportions need meshes of their own; others share
// one per level of detail.
int mesh_key(Shape shape, float capsule_ratio, int detail) {
  // Capsule ratios are rounded to eighths so that near equals share a mesh: 2 and 2.05 both give
  // 16 and so base 116. The 100 keeps capsules clear of the other shapes' numbers.
  int base = shape != Shape::capsule
                 ? int(shape)
                 : 100 + int(std::lround(std::clamp(capsule_ratio, 1.0f, 32.0f) * 8));
  // Boxes and planes have no curve to refine, so every detail level maps to one key.
  bool round = shape == Shape::sphere || shape == Shape::capsule || shape == Shape::cylinder;
  return base * mesh_details + (round ? detail : 0);
}

// Level of detail from the width a round shape covers on screen, in pixels.
int detail_for(float pixels) {
  // 0 is the finest level. The last step matches GlImpostors::most_pixels, so level 3 is left for
  // cylinders, transparent shapes and shapes the impostors turn down.
  return pixels >= 250 ? 0 : pixels >= 100 ? 1 : pixels >= 32 ? 2 : 3;
}

}  // namespace

// Owns the GL objects and all state kept between frames. The window is only borrowed and has to
// outlive it.
struct GlRenderer::Impl {
  Window* window = nullptr;
  bool window_noted = false;  // what the window could not have, logged at the first frame
  std::shared_ptr<Font> font;

  GLuint lit = 0, flat = 0;
  GLint lit_view_proj = -1, lit_light_dir = -1, lit_light_color = -1, lit_ambient = -1;
  GLuint plain = 0;
  GLint flat_view_proj = -1, plain_view_proj = -1;
  // Read by flush and not stored with the vertices, so it may change only when none are queued.
  Mat4 flat_vp{1};  // the projection of the flat items being batched

  // Shapes: one vertex and index buffer for every mesh, one instance buffer.
  GLuint mesh_vao = 0, mesh_vbo = 0, mesh_ibo = 0, instance_vbo = 0;
  // Where one mesh lies in the shared buffers. Its indices count from zero, and base_vertex is
  // added to them at draw time.
  struct MeshRange {
    GLint base_vertex;
    GLsizei index_count;
    size_t first_index;
  };
  std::map<int, MeshRange> meshes;
  // Kept after the upload, because adding a mesh sends the whole buffer again.
  std::vector<MeshVertex> mesh_vertices;
  std::vector<uint32_t> mesh_indices;
  // For the camera being drawn: opaque shapes first, then the transparent ones, each in drawing
  // order.
  std::vector<Instance> instances;

  // Flat items, batched until the texture or the clip changes.
  GLuint flat_vao = 0, flat_vbo = 0;
  std::vector<FlatVertex> flat_vertices;
  // 0 means no picture yet; flush then binds the white texture.
  GLuint batch_image = 0;
  GLuint batch_program = 0;
  bool batch_clipped = false;
  Rect batch_clip;
  GLuint white = 0;

  // Glyph atlas: one red-channel texture packed in shelves.
  static constexpr int atlas_size = 2048;
  static constexpr int max_glyph_px = 256;  // larger text scales these up
  GLuint atlas = 0;
  // The next free corner in the atlas and the height of the tallest glyph on the current shelf,
  // gap included.
  int shelf_x = 0, shelf_y = 0, shelf_h = 0;
  // Texture coordinates, then the bitmap's size and its offset from the pen, in pixels at the
  // rasterised size; top is measured upwards from the baseline.
  struct AtlasGlyph {
    float u0, v0, u1, v1;
    int width, height, left, top;
  };
  std::unordered_map<uint64_t, AtlasGlyph> glyphs;
  uint64_t rasterised = 0;

  // The weak pointer does not keep the picture alive; its expiry is what lets drop_dead_images
  // free the texture.
  struct ImageTexture {
    std::weak_ptr<const Image> owner;
    GLuint texture;
  };
  std::unordered_map<const Image*, ImageTexture> images;

  GlParticles particles;
  ParticleLayers particle_layers;
  GlShadows shadows;
  GlImpostors impostors;
  std::vector<GlShadows::Shape> shadow_shapes;

  RenderStats stats;

  // The context that made these objects must still be current. GL ignores the name 0, so members
  // that init never reached do no harm here.
  ~Impl() {
    GLuint buffers[] = {mesh_vbo, mesh_ibo, instance_vbo, flat_vbo};
    glDeleteBuffers(4, buffers);
    GLuint arrays[] = {mesh_vao, flat_vao};
    glDeleteVertexArrays(2, arrays);
    // Unusable pictures share the white texture, so it is skipped in the loop and deleted once
    // below.
    for (auto& [key, img] : images)
      if (img.texture != white) glDeleteTextures(1, &img.texture);
    glDeleteTextures(1, &atlas);
    glDeleteTextures(1, &white);
    glDeleteProgram(lit);
    glDeleteProgram(flat);
    glDeleteProgram(plain);
  }

  bool init(std::string& error) {
    lit = link_program(lit_vs, lit_fs, error);
    flat = link_program(flat_vs, flat_fs, error);
    plain = link_program(flat_vs, plain_fs, error);
    // The callback holds this pointer, so an Impl must stay where it was built; create keeps it on
    // the heap.
    const bool particles_made = particles.init(
        [this](const std::shared_ptr<const Image>& img) { return image_texture(img); }, error);
    const bool shadows_made = shadows.init(error);
    const bool impostors_made = impostors.init(error);
    if (!lit || !flat || !plain || !particles_made || !shadows_made || !impostors_made) {
      error = "renderer shaders failed: " + error;
      return false;
    }
    lit_view_proj = glGetUniformLocation(lit, "u_view_proj");
    lit_light_dir = glGetUniformLocation(lit, "u_light_dir");
    lit_light_color = glGetUniformLocation(lit, "u_light_color");
    lit_ambient = glGetUniformLocation(lit, "u_ambient");
    flat_view_proj = glGetUniformLocation(flat, "u_view_proj");
    glUseProgram(flat);
    // Texture units 0 and 1 must match the ones flush binds the atlas and the picture to.
    glUniform1i(glGetUniformLocation(flat, "u_atlas"), 0);
    glUniform1i(glGetUniformLocation(flat, "u_image"), 1);
    plain_view_proj = glGetUniformLocation(plain, "u_view_proj");
    glUseProgram(plain);
    glUniform1i(glGetUniformLocation(plain, "u_atlas"), 0);

    glGenVertexArrays(1, &mesh_vao);
    glGenBuffers(1, &mesh_vbo);
    glGenBuffers(1, &mesh_ibo);
    glGenBuffers(1, &instance_vbo);
    glBindVertexArray(mesh_vao);
    glBindBuffer(GL_ARRAY_BUFFER, mesh_vbo);
    // The index buffer binding is stored in the vertex array, so it has to be made while mesh_vao
    // is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh_ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          (void*)offsetof(MeshVertex, position));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          (void*)offsetof(MeshVertex, normal));
    // Locations 2 to 10 step once per instance: four model columns, three normal columns, colour
    // and unlit. Their pointers are set for each draw.
    for (GLuint loc = 2; loc <= 10; ++loc) {
      glEnableVertexAttribArray(loc);
      glVertexAttribDivisor(loc, 1);
    }
    // The common meshes are built up front, with capsules at the default ratio of 2. This needs
    // the vertex array and buffers above, since mesh uploads into them at once.
    for (Shape s : {Shape::box, Shape::sphere, Shape::capsule, Shape::cylinder, Shape::plane})
      for (int d = 0; d < mesh_details; ++d) mesh(s, 2, d);

    glGenVertexArrays(1, &flat_vao);
    glGenBuffers(1, &flat_vbo);
    // Must follow the mesh loop, which leaves mesh_vao bound; otherwise the attributes below would
    // overwrite the mesh layout.
    glBindVertexArray(flat_vao);
    glBindBuffer(GL_ARRAY_BUFFER, flat_vbo);
    auto attr = [](GLuint loc, int n, GLenum type, bool norm, size_t off) {
      glEnableVertexAttribArray(loc);
      glVertexAttribPointer(loc, n, type, norm, sizeof(FlatVertex), (void*)off);
    };
    attr(0, 3, GL_FLOAT, false, offsetof(FlatVertex, pos));
    attr(1, 2, GL_FLOAT, false, offsetof(FlatVertex, local));
    attr(2, 2, GL_FLOAT, false, offsetof(FlatVertex, uv));
    attr(3, 4, GL_UNSIGNED_BYTE, true, offsetof(FlatVertex, color));
    attr(4, 4, GL_FLOAT, false, offsetof(FlatVertex, shape));
    attr(5, 4, GL_FLOAT, false, offsetof(FlatVertex, fill));
    glBindVertexArray(0);

    const uint8_t px[4] = {255, 255, 255, 255};
    white = make_texture(1, 1, px);
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_size, atlas_size, 0, GL_RED, GL_UNSIGNED_BYTE,
                 nullptr);
    // Cleared in strips, so glyph edges sample zeros and no big buffer is held.
    std::vector<uint8_t> blank(size_t(atlas_size) * 64, 0);
    for (int y = 0; y < atlas_size; y += 64)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, atlas_size, 64, GL_RED, GL_UNSIGNED_BYTE,
                      blank.data());
    // A white corner: plain quads read full coverage from it.
    const uint8_t full[4] = {255, 255, 255, 255};
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RED, GL_UNSIGNED_BYTE, full);
    // The white block takes columns 0 and 1, and column 2 stays empty so that filtering at the
    // first glyph's edge does not pick up white.
    shelf_x = 3;
    set_sampling();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Catches GL errors raised during the setup. No message is written for them, so create
    // supplies one.
    return glGetError() == GL_NO_ERROR;
  }

  // Acts on the texture bound to the active unit, so the caller binds first.
  static void set_sampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  // Leaves the new texture bound to the active unit. flush binds both of its units itself, so a
  // picture uploaded in the middle of a batch does not upset it.
  static GLuint make_texture(int w, int h, const uint8_t* rgba) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    set_sampling();
    return t;
  }

  /// The key of the mesh, built on first use.
  int mesh(Shape shape, float capsule_ratio, int detail) {
    int key = mesh_key(shape, capsule_ratio, detail);
    if (meshes.count(key)) return key;
    MeshData m = build_mesh(shape, capsule_ratio, detail);
    // Taken before the inserts, while the sizes still say where this mesh will start: with 24
    // vertices and 36 indices held, base_vertex is 24 and first_index 36.
    MeshRange r{GLint(mesh_vertices.size()), GLsizei(m.indices.size()), mesh_indices.size()};
    mesh_vertices.insert(mesh_vertices.end(), m.vertices.begin(), m.vertices.end());
    mesh_indices.insert(mesh_indices.end(), m.indices.begin(), m.indices.end());
    // New proportions are rare (a capsule shape of a new scene): upload all again.
    glBindVertexArray(mesh_vao);
    glBindBuffer(GL_ARRAY_BUFFER, mesh_vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh_vertices.size() * sizeof(MeshVertex)),
                 mesh_vertices.data(), GL_STATIC_DRAW);
    // Goes to mesh_ibo only because mesh_vao is bound; the index target belongs to the bound
    // vertex array.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh_indices.size() * sizeof(uint32_t)),
                 mesh_indices.data(), GL_STATIC_DRAW);
    meshes.emplace(key, r);
    return key;
  }

  GLuint image_texture(const std::shared_ptr<const Image>& img) {
    auto& slot = images[img.get()];
    // The map is keyed by address, and a new picture can get the address of a dead one. Comparing
    // ownership both ways tells them apart, as equal owners order neither before the other.
    bool same = slot.texture && !slot.owner.owner_before(img) && !img.owner_before(slot.owner);
    if (same) return slot.texture;
    if (slot.texture && slot.texture != white) glDeleteTextures(1, &slot.texture);
    slot.owner = img;
    // The pixel data must match the size exactly, 32 bytes for a 4 by 2 picture; otherwise the
    // upload would read past its end. Empty or mismatched pictures get 0 and then the white
    // texture.
    slot.texture = img->width > 0 && img->height > 0 &&
                           img->rgba.size() == size_t(img->width) * img->height * 4
                       ? make_texture(img->width, img->height, img->rgba.data())
                       : 0;
    if (!slot.texture) slot.texture = white;  // never deleted through here
    return slot.texture;
  }

  void drop_dead_images() {
    // Called after the frame's last flush, when no queued vertices need these textures. Erasing
    // returns the next entry, so only the other branch steps forward.
    for (auto it = images.begin(); it != images.end();)
      if (it->second.owner.expired()) {
        if (it->second.texture != white) glDeleteTextures(1, &it->second.texture);
        it = images.erase(it);
      } else {
        ++it;
      }
  }

  // ---- flat batches -------------------------------------------------------

  void flush() {
    if (flat_vertices.empty()) return;
    glBindVertexArray(flat_vao);
    glBindBuffer(GL_ARRAY_BUFFER, flat_vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(flat_vertices.size() * sizeof(FlatVertex)),
                 flat_vertices.data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, batch_image ? batch_image : white);
    // Unit 0 comes last so that it stays active; glyph uploads bind the atlas to whatever unit is
    // active.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    clip_to(batch_clipped, batch_clip);
    glUseProgram(batch_program);
    // Each program has a uniform location of its own, so the matrix is sent to the one in use.
    glUniformMatrix4fv(batch_program == plain ? plain_view_proj : flat_view_proj, 1, GL_FALSE,
                       glm::value_ptr(flat_vp));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(flat_vertices.size()));
    ++stats.draw_calls;
    flat_vertices.clear();
  }

  /// Starts a new batch when the item needs another program, picture or clip.
  void use_state(bool full, GLuint image, bool clipped, const Rect& clip) {
    GLuint program = full ? flat : plain;
    // Items without a picture of their own draw with any bound picture.
    bool image_ok = image == 0 || image == batch_image || flat_vertices.empty();
    // The rectangle counts only when clipping is on; two unclipped items match whatever their clip
    // fields hold.
    bool clip_ok = clipped == batch_clipped && (!clipped || clip == batch_clip);
    // Has to come before the assignments below, because flush draws the queued vertices with the
    // old values.
    if (!image_ok || !clip_ok || program != batch_program) flush();
    batch_program = program;
    // An item without a picture leaves the last one in place, so picture, rounded rect and the
    // same picture again make one batch.
    if (image) batch_image = image;
    batch_clipped = clipped;
    batch_clip = clip;
  }

  void push(const Vec3& p, Vec2 local, Vec2 uv, const uint8_t* rgba, const float* shape,
            const float* fill) {
    FlatVertex v{{p.x, p.y, p.z},
                 {local.x, local.y},
                 {uv.x, uv.y},
                 {rgba[0], rgba[1], rgba[2], rgba[3]},
                 {shape[0], shape[1], shape[2], shape[3]},
                 {fill[0], fill[1], fill[2], fill[3]}};
    flat_vertices.push_back(v);
  }

  /// A quad from corners at local (0,0), (1,0), (1,1), (0,1).
  void quad(const Vec3 (&c)[4], Vec2 uv0, Vec2 uv1, Color color, const float* shape,
            const float* fill, bool flip_x = false) {
    uint8_t rgba[4] = {to_byte(color.r), to_byte(color.g), to_byte(color.b), to_byte(color.a)};
    const Vec2 local[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    for (int i : {0, 1, 2, 0, 2, 3}) {
      Vec2 l = local[i];
      Vec2 tex_l = flip_x ? Vec2(1 - l.x, l.y) : l;
      // Texture rows run from the top, local y from the bottom.
      Vec2 uv(uv0.x + (uv1.x - uv0.x) * tex_l.x, uv1.y + (uv0.y - uv1.y) * tex_l.y);
      // Flipping mirrors only the coordinates and leaves the corners where they are. Unflipped,
      // the bottom-left corner gets uv0.x and uv1.y, the picture's left edge and bottom row.
      push(c[i], flip_x ? tex_l : l, uv, rgba, shape, fill);
    }
  }

  /// Where plain quads read their full coverage.
  static Vec2 white_uv() { return Vec2(1.0f / atlas_size); }

  // The outline stays in its own units and place maps each point to its final position, which lets
  // world sprites and UI items share this code.
  void polygon(const std::vector<Vec2>& outline, const std::function<Vec3(Vec2)>& place,
               Color color, const float* fill, bool clipped, const Rect& clip) {
    // The first fill value is the method, and 0 is none. Only a partly filled polygon needs the
    // full program.
    const bool full = fill[0] != 0;
    use_state(full, 0, clipped, clip);
    Vec2 lo(1e30f), hi(-1e30f);
    for (Vec2 p : outline) lo = glm::min(lo, p), hi = glm::max(hi, p);
    // The floor keeps an outline with no width or height from dividing by zero below.
    Vec2 span = glm::max(hi - lo, Vec2(1e-6f));
    uint8_t rgba[4] = {to_byte(color.r), to_byte(color.g), to_byte(color.b), to_byte(color.a)};
    const float shape[4] = {mode_solid, span.x, span.y, 0};
    for (uint32_t i : triangulate(outline)) {
      // Runs from 0 to 1 over the outline's bounds, so a fill sweeps across the polygon as it
      // would across a quad.
      Vec2 l = (outline[i] - lo) / span;
      push(place(outline[i]), l, full ? Vec2(l.x, 1 - l.y) : white_uv(), rgba, shape, fill);
    }
  }

  /// A sprite over the four corners (local (0,0)...(0,1)), `size` in any unit.
  void sprite(const Sprite& s, const Vec3 (&c)[4], Vec2 size, Color color, const float* fill,
              bool clipped, const Rect& clip, bool flip_x) {
    Color col = mul(s.color, color);
    FlatMode mode = mode_solid;
    float radius = 0;
    GLuint tex = 0;
    switch (s.shape) {
      case SpriteShape::rect:
        break;
      case SpriteShape::rounded_rect:
        mode = mode_rounded;
        // A 100 by 40 sprite gets corners of radius 8.
        radius = 0.2f * std::min(size.x, size.y);
        break;
      case SpriteShape::circle:
        mode = mode_ellipse;
        break;
      case SpriteShape::triangle:
        mode = mode_triangle;
        break;
      case SpriteShape::image:
        // An image sprite with no image stays in mode_solid and draws as a plain rectangle.
        if (s.image) {
          mode = mode_image;
          tex = image_texture(s.image);
        }
        break;
      case SpriteShape::polygon:
        // An outline of fewer than three points does arrive here, and is drawn as a solid
        // rectangle.
        break;  // drawn by the callers from the outline
    }
    // Solid, unfilled sprites take the plain program, which lets them share batches with text.
    const bool full = mode != mode_solid || fill[0] != 0;
    use_state(full, tex, clipped, clip);
    const float shape[4] = {float(mode), size.x, size.y, radius};
    if (full)
      quad(c, {0, 0}, {1, 1}, col, shape, fill, flip_x);
    else
      quad(c, white_uv(), white_uv(), col, shape, fill);
  }

  const AtlasGlyph* glyph(char32_t letter, int px, bool bold) {
    // A code point fits in 21 bits, the pixel size sits above it and the bold flag at bit 40. The
    // letter A (65) at 24 pixels, not bold, gives 65 + 24 * 2^21 = 50331713.
    uint64_t key = uint64_t(letter) | (uint64_t(px) << 21) | (uint64_t(bold) << 40);
    if (auto it = glyphs.find(key); it != glyphs.end()) return &it->second;
    GlyphBitmap bm = font->rasterise(letter, px, bold);
    ++rasterised;
    // Larger than the whole atlas even when empty. Nothing is cached, and text skips the letter.
    if (bm.width + 1 > atlas_size || bm.height + 1 > atlas_size) return nullptr;
    // The extra 1 leaves a column of space after each glyph, so that linear filtering does not
    // blend neighbours.
    if (shelf_x + bm.width + 1 > atlas_size) {
      shelf_x = 0;
      shelf_y += shelf_h;
      shelf_h = 0;
    }
    if (shelf_y + bm.height + 1 > atlas_size) {
      // Full: draw what uses the old glyphs, then start the atlas afresh.
      flush();
      // Pointers returned earlier end here, so a caller must finish with one glyph before asking
      // for the next, as text does.
      glyphs.clear();
      shelf_x = 3, shelf_y = shelf_h = 0;  // past the white corner
    }
    AtlasGlyph g{};
    g.width = bm.width, g.height = bm.height, g.left = bm.left, g.top = bm.top;
    // Letters without pixels, such as spaces, take no atlas room but are still cached, so they are
    // rasterised once.
    if (bm.width > 0) {
      glBindTexture(GL_TEXTURE_2D, atlas);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, shelf_x, shelf_y, bm.width, bm.height, GL_RED,
                      GL_UNSIGNED_BYTE, bm.coverage.data());
      g.u0 = float(shelf_x) / atlas_size, g.v0 = float(shelf_y) / atlas_size;
      g.u1 = float(shelf_x + bm.width) / atlas_size;
      g.v1 = float(shelf_y + bm.height) / atlas_size;
      shelf_x += bm.width + 1;
      shelf_h = std::max(shelf_h, bm.height + 1);
    }
    // The map's elements stay in place when it grows, so the pointer holds until the atlas is
    // started afresh.
    return &glyphs.emplace(key, g).first->second;
  }

  void text(const DrawItem2D& item) {
    const TextStyle& st = item.style;
    if (st.size <= 0 || item.text.empty()) return;
    TextLayout layout = layout_text(*font, item.text, st, item.rect.w, item.rect.h);
    // Size 24 gives 24 pixels and a scale of 1; size 300 is rasterised at 256 and scaled by about
    // 1.17.
    int px = std::min(int(std::lround(st.size)), max_glyph_px);
    if (px < 1) return;
    float scale = st.size / float(px);
    Color col = mul(st.color, item.color);
    const float shape[4] = {mode_glyph, 0, 0, 0};
    const float fill[4] = {0, 1, 0, 1};
    // Set once for the whole text. If glyph has to flush halfway, the batch state is unchanged and
    // the remaining letters simply queue again.
    use_state(false, 0, item.clipped, item.clip);
    const bool turned = item.rotation_degrees != 0;
    const float rad = glm::radians(item.rotation_degrees);
    const Vec2 centre = item.rect.centre();
    const float cs = std::cos(rad), sn = std::sin(rad);
    // The layout measures down from the rect's top while the window's y runs up, so pen.y is
    // subtracted from this edge below.
    float rect_top = item.rect.y + item.rect.h;
    for (size_t i = 0; i < layout.glyphs.size(); ++i) {
      const auto& lg = layout.glyphs[i];
      const AtlasGlyph* g = glyph(lg.letter, px, st.bold);
      if (!g || g->width == 0) continue;
      Vec2 off = i < item.letter_offsets.size() ? item.letter_offsets[i] : Vec2(0);
      float x0 = item.rect.x + lg.pen.x + off.x + float(g->left) * scale;
      // With the rect's top at 50, a baseline 20 below it and a glyph rising 15 above the
      // baseline, this is 45.
      float top = rect_top - lg.pen.y + off.y + float(g->top) * scale;
      // Upright text lands on whole pixels, so glyphs stay sharp.
      if (!turned && scale == 1) x0 = std::round(x0), top = std::round(top);
      float w = float(g->width) * scale, h = float(g->height) * scale;
      Vec2 pts[4] = {{x0, top - h}, {x0 + w, top - h}, {x0 + w, top}, {x0, top}};
      Vec3 c[4];
      for (int k = 0; k < 4; ++k) {
        Vec2 p = pts[k];
        if (turned) {
          Vec2 d = p - centre;
          p = centre + Vec2(d.x * cs - d.y * sn, d.x * sn + d.y * cs);
        }
        c[k] = Vec3(p, 0);
      }
      quad(c, {g->u0, g->v0}, {g->u1, g->v1}, col, shape, fill);
    }
  }

  void item_2d(const DrawItem2D& item) {
    if (item.kind == DrawItem2D::Kind::text) return text(item);
    if (item.kind == DrawItem2D::Kind::particles) {
      if (const ParticleEmitter* e = ParticleLayers::of(item)) {
        // Earlier items must be on screen before the particles are, or they would end up on top.
        // The next flat batch sets its program, textures and clip again.
        flush();
        particles.draw_item(*e, item, flat_vp, stats);
      }
      return;
    }
    const Rect& r = item.rect;
    const float rad = glm::radians(item.rotation_degrees);
    const Vec2 centre = r.centre();
    const float cs = std::cos(rad), sn = std::sin(rad);
    // Turns a point about the rect's centre, y up: at 90 degrees an offset of (10, 0) becomes (0,
    // 10).
    auto place = [&](Vec2 p) {
      Vec2 d = p - centre;
      return Vec3(centre + Vec2(d.x * cs - d.y * sn, d.x * sn + d.y * cs), 0);
    };
    Vec3 c[4] = {place({r.x, r.y}), place({r.x + r.w, r.y}), place({r.x + r.w, r.y + r.h}),
                 place({r.x, r.y + r.h})};
    const float fill[4] = {float(item.fill), item.fill_amount, float(item.fill_origin),
                           item.fill_clockwise ? 1.0f : 0.0f};
    // A sprite item with no sprite falls through to the plain quad at the end, in the item's
    // colour.
    const Sprite* s = item.kind == DrawItem2D::Kind::sprite ? item.sprite.get() : nullptr;
    if (s && s->shape == SpriteShape::polygon && s->outline.size() >= 3) {
      Vec2 lo(1e30f), hi(-1e30f);
      for (Vec2 p : s->outline) lo = glm::min(lo, p), hi = glm::max(hi, p);
      Vec2 span = glm::max(hi - lo, Vec2(1e-6f));
      // The outline's bounds are stretched over the rect, so the polygon's own proportions are not
      // kept.
      polygon(
          s->outline,
          [&](Vec2 p) { return place(Vec2(r.x, r.y) + (p - lo) / span * Vec2(r.w, r.h)); },
          mul(s->color, item.color), fill, item.clipped, item.clip);
      return;
    }
    if (s) return sprite(*s, c, {r.w, r.h}, item.color, fill, item.clipped, item.clip, false);
    const bool full = item.fill != FillMethod::none;
    use_state(full, 0, item.clipped, item.clip);
    const float shape[4] = {mode_solid, r.w, r.h, 0};
    if (full)
      quad(c, {0, 0}, {1, 1}, item.color, shape, fill);
    else
      quad(c, white_uv(), white_uv(), item.color, shape, fill);
  }

  // ---- shapes -------------------------------------------------------------

  struct ShapeItem {
    ShapeView* view;
    float capsule_ratio;
    float radius;   // of the round cross-section, world units
    float bound;    // radius of a sphere around the whole shape
    bool mirrored;  // negative scale: the triangles' winding turns over
    Mat4 model;
    // Set again for each camera, since the detail depends on the size seen from there.
    int key = 0;  // mesh for the camera being drawn
  };

  void set_instance_pointers(size_t first) {
    // Each pointer call below remembers the buffer bound here, and stores it in the bound vertex
    // array, which must be mesh_vao.
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    // Shifts every attribute to the first instance of the draw. For first = 10 the base is byte
    // 1200, and the third model column is read from 1232.
    const size_t base = first * sizeof(Instance);
    const auto stride = GLsizei(sizeof(Instance));
    for (GLuint c = 0; c < 4; ++c)
      glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride,
                            (void*)(base + offsetof(Instance, model) + c * 16));
    for (GLuint c = 0; c < 3; ++c)
      glVertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, stride,
                            (void*)(base + offsetof(Instance, normal) + c * 12));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride,
                          (void*)(base + offsetof(Instance, color)));
    glVertexAttribPointer(10, 1, GL_FLOAT, GL_FALSE, stride,
                          (void*)(base + offsetof(Instance, unlit)));
  }

  static Instance make_instance(const ShapeItem& s) {
    Instance in{};
    std::copy_n(glm::value_ptr(s.model), 16, in.model);
    // The inverse transpose keeps normals square to the surface under uneven scale: stretching x
    // by 2 scales a normal's x by 0.5. It needs a matrix that can be inverted, and render has
    // already dropped the flattened ones.
    glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(s.model)));
    std::copy_n(glm::value_ptr(n), 9, in.normal);
    const Color& c = s.view->def.color;
    in.color[0] = c.r, in.color[1] = c.g, in.color[2] = c.b, in.color[3] = c.a;
    in.unlit = s.view->def.unlit ? 1.0f : 0.0f;
    return in;
  }

  /// Keeps the shapes whose bounding sphere reaches into the view.
  static std::vector<ShapeItem*> visible(const std::vector<ShapeItem*>& all, const Mat4& vp) {
    Vec4 planes[6];
    for (int i = 0; i < 3; ++i) {
      // A point is in view when each clip coordinate lies between -w and w, so w + row and w - row
      // are the two planes of an axis, positive on the inside.
      Vec4 row(vp[0][i], vp[1][i], vp[2][i], vp[3][i]), w(vp[0][3], vp[1][3], vp[2][3], vp[3][3]);
      planes[2 * i] = w + row;
      planes[2 * i + 1] = w - row;
    }
    // Gives the plane normals unit length, so the test below yields distances in world units that
    // compare with bound.
    for (Vec4& p : planes) p /= glm::length(Vec3(p));
    std::vector<ShapeItem*> out;
    out.reserve(all.size());
    for (ShapeItem* s : all) {
      Vec3 c(s->model[3]);
      bool inside = true;
      // A shape with a bound of 2 is kept with its centre 1.5 outside a plane and dropped at 3
      // outside. Near the view's corners this may keep a shape that is not seen.
      for (const Vec4& p : planes) inside = inside && glm::dot(Vec3(p), c) + p.w >= -s->bound;
      if (inside) out.push_back(s);
    }
    return out;
  }

  // The lists are taken by value because they are filtered and sorted for this camera, while the
  // next camera needs them whole.
  void draw_shapes(std::vector<ShapeItem*> opaque, std::vector<ShapeItem*> clear, const Camera& cam,
                   const Screen& scr, const Mat4& view_proj, Vec3 light_dir, Color light,
                   Color ambient) {
    opaque = visible(opaque, view_proj);
    clear = visible(clear, view_proj);
    stats.shapes += int(opaque.size() + clear.size());
    if (opaque.empty() && clear.empty()) {
      shadows.draw(view_proj, stats);  // of shapes just out of view
      return;
    }
    Vec3 eye = cam.node().position(), fwd = cam.node().forward();
    auto depth = [&](const ShapeItem* s) { return glm::dot(Vec3(s->model[3]) - eye, fwd); };
    // Pixels per world unit at distance 1 (perspective) or anywhere (orthographic).
    const bool ortho = cam.def.projection == Camera::Projection::orthographic;
    // A window 720 pixels high gives 72 for an ortho_size of 5, and 360 for a 90 degree field of
    // view, since the tangent of 45 degrees is 1.
    const float pixels_per_unit =
        ortho ? float(scr.height) / (2 * cam.def.ortho_size)
              : float(scr.height) / (2 * std::tan(glm::radians(cam.def.fov_degrees) / 2));
    // Small round opaque shapes go to the impostors, the rest to meshes
    // of a detail fit for their size on screen.
    impostors.begin(eye, fwd, ortho);
    // The width on screen in pixels: radius 0.5 at 360 pixels per unit and depth 10 covers 36. A
    // centre at or before the near plane counts as huge, which picks the finest mesh and rules out
    // an impostor.
    auto pixels = [&](const ShapeItem* s) {
      float z = ortho ? 1 : depth(s);
      return z > cam.def.near_plane ? 2 * s->radius * pixels_per_unit / z : 1e9f;
    };
    // The predicate does the sorting out as it goes: a shape that add accepts is already in the
    // impostor list and leaves this one, and the others get their mesh key.
    std::erase_if(opaque, [&](ShapeItem* s) {
      const Shape kind = s->view->def.shape;
      const float across = pixels(s);
      if ((kind == Shape::sphere || kind == Shape::capsule) && across < GlImpostors::most_pixels &&
          impostors.add(s->model, kind == Shape::capsule, s->capsule_ratio, s->view->def.color,
                        s->view->def.unlit))
        return true;
      s->key = mesh(kind, s->capsule_ratio, detail_for(across));
      return false;
    });
    // Transparent shapes keep their meshes whatever their size, because the impostor pass draws
    // without blending and writes depth.
    for (ShapeItem* s : clear)
      s->key = mesh(s->view->def.shape, s->capsule_ratio, detail_for(pixels(s)));
    // Brings shapes with the same mesh and winding together, so that each run becomes one
    // instanced call.
    std::stable_sort(opaque.begin(), opaque.end(), [](auto* a, auto* b) {
      return a->key != b->key ? a->key < b->key : a->mirrored < b->mirrored;
    });
    // Far to near, as blending needs what lies behind to be drawn already.
    std::stable_sort(clear.begin(), clear.end(),
                     [&](auto* a, auto* b) { return depth(a) > depth(b); });
    instances.clear();
    // Must come after both sorts, because the draws below find instances by their position in
    // these lists.
    for (auto* s : opaque) instances.push_back(make_instance(*s));
    for (auto* s : clear) instances.push_back(make_instance(*s));
    glUseProgram(lit);
    glUniformMatrix4fv(lit_view_proj, 1, GL_FALSE, glm::value_ptr(view_proj));
    glUniform3f(lit_light_dir, light_dir.x, light_dir.y, light_dir.z);
    glUniform3f(lit_light_color, light.r, light.g, light.b);
    glUniform3f(lit_ambient, ambient.r, ambient.g, ambient.b);
    glBindVertexArray(mesh_vao);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances.size() * sizeof(Instance)), instances.data(),
                 GL_STREAM_DRAW);
    // Meshes wind counter-clockwise seen from outside; the camera's view
    // mirrors z, so on screen the outside of a shape winds clockwise.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    auto draw = [&](const ShapeItem& s, size_t first, size_t count) {
      const MeshRange& m = meshes.at(s.key);
      // A mirrored shape's triangles turn over on screen, so the front face is swapped to keep
      // culling the inside.
      glFrontFace(s.mirrored ? GL_CCW : GL_CW);
      set_instance_pointers(first);
      stats.triangles += int(m.index_count / 3 * GLsizei(count));
      glDrawElementsInstancedBaseVertex(GL_TRIANGLES, m.index_count, GL_UNSIGNED_INT,
                                        (void*)(m.first_index * sizeof(uint32_t)), GLsizei(count),
                                        m.base_vertex);
      ++stats.draw_calls;
    };
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    // Keys 4, 4, 7 with equal winding make two calls, one of two instances and one of one.
    for (size_t i = 0; i < opaque.size();) {  // opaque is sorted by mesh
      size_t j = i;
      while (j < opaque.size() && opaque[j]->key == opaque[i]->key &&
             opaque[j]->mirrored == opaque[i]->mirrored)
        ++j;
      draw(*opaque[i], i, j - i);
      i = j;
    }
    impostors.draw(view_proj, light_dir, light, ambient, stats);
    shadows.draw(view_proj, stats);
    if (!clear.empty()) {
      // The impostor pass has changed the program, the vertex array, culling and blending, so all
      // four are set again.
      glUseProgram(lit);
      glBindVertexArray(mesh_vao);
      glEnable(GL_CULL_FACE);
      glEnable(GL_BLEND);
      // Transparent shapes are still hidden by opaque ones in front, but do not hide each other or
      // what is drawn after them.
      glDepthMask(GL_FALSE);
      // One call for each shape, since grouping by mesh would break the far-to-near order. Their
      // instances start after the opaque ones.
      for (size_t i = 0; i < clear.size(); ++i) draw(*clear[i], opaque.size() + i, 1);
      glDepthMask(GL_TRUE);
    }
    glDisable(GL_CULL_FACE);
  }

  void draw_sprites(std::vector<SpriteView*>& views, const Camera& cam, const Mat4& view_proj) {
    if (views.empty()) return;
    Vec3 eye = cam.node().position(), fwd = cam.node().forward();
    auto depth = [&](SpriteView* v) { return glm::dot(v->node().position() - eye, fwd); };
    // The explicit order decides first and depth only settles ties. The list is sorted in place
    // and the next camera sorts it again from there.
    std::stable_sort(views.begin(), views.end(), [&](SpriteView* a, SpriteView* b) {
      if (a->def.order != b->def.order) return a->def.order < b->def.order;
      return depth(a) > depth(b);
    });
    flat_vp = view_proj;
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    const float fill[4] = {0, 1, 0, 1};
    for (SpriteView* v : views) {
      const Sprite& s = *v->def.sprite;
      const Mat4& m = v->node().world_matrix();
      if (s.shape == SpriteShape::polygon && s.outline.size() >= 3) {
        // A polygon is mirrored by negating its points about the node's own x = 0; the other
        // shapes mirror their coordinates in quad.
        float flip = v->def.flip_x ? -1.0f : 1.0f;
        polygon(s.outline, [&](Vec2 p) { return Vec3(m * Vec4(p.x * flip, p.y, 0, 1)); },
                mul(s.color, v->def.color), fill, false, {});
        continue;
      }
      Vec2 h = s.size * 0.5f;
      Vec3 c[4] = {Vec3(m * Vec4(-h.x, -h.y, 0, 1)), Vec3(m * Vec4(h.x, -h.y, 0, 1)),
                   Vec3(m * Vec4(h.x, h.y, 0, 1)), Vec3(m * Vec4(-h.x, h.y, 0, 1))};
      sprite(s, c, s.size, v->def.color, fill, false, {}, v->def.flip_x);
    }
    // Has to happen while flat_vp is this camera's and depth writing is off.
    flush();
    glDepthMask(GL_TRUE);
  }

  void render(World& w) {
    if (!window_noted) {
      window_noted = true;
      if (!window->note().empty()) w.log().warn("{}", window->note());
    }
    // Counters start at zero each frame and add up over the cameras, so a shape seen by two
    // cameras counts twice.
    stats = {};
    const Screen scr = w.screen();
    // A minimised window has nothing to draw into (and no aspect to project by).
    if (scr.width <= 0 || scr.height <= 0) return;
    glViewport(0, 0, scr.width, scr.height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    std::vector<Camera*> cams;
    std::vector<ShapeItem> shapes;
    std::vector<SpriteView*> sprites;
    DirectionalLight* light = nullptr;
    particle_layers.clear();
    shadow_shapes.clear();
    for (Component* c : w.components()) {
      if (!c || !c->live()) continue;
      if (auto* s = dynamic_cast<ShapeView*>(c)) {
        const auto& d = s->def;
        Vec3 scale = d.size;
        float ratio = 2;
        switch (d.shape) {
          case Shape::sphere:
            scale = Vec3(d.size.x);
            break;
          case Shape::capsule:
            // A capsule's length lives in its mesh, and the scale is its width alone, so the ends
            // stay round: size 0.5 by 2 gives ratio 4 and scale 0.5.
            ratio = d.size.x > 0 ? d.size.y / d.size.x : 1;
            scale = Vec3(d.size.x);
            break;
          case Shape::cylinder:
            scale = Vec3(d.size.x, d.size.y, d.size.x);
            break;
          case Shape::plane:
            scale = Vec3(d.size.x, 1, d.size.z);
            break;
          case Shape::box:
            break;
        }
        // A fully transparent shape is left out altogether, and so never reaches the shadow list
        // either.
        if (d.color.a <= 0) continue;
        Mat4 model = s->node().world_matrix() * glm::scale(Mat4(1), scale);
        // A flattened shape has no normals to light; it covers no pixels either.
        float det = glm::determinant(glm::mat3(model));
        if (std::abs(det) < 1e-12f) continue;
        // Taken from the x and z axes, the cross-section; the larger one counts when the node's
        // scale is uneven.
        float radius = 0.5f * std::max(glm::length(Vec3(model[0])), glm::length(Vec3(model[2])));
        float h = d.shape == Shape::capsule ? ratio : 1;
        // Half the diagonal of the box around the mesh: about 0.87 for a unit box, and about 1.22
        // for a capsule of width 1 and ratio 2.
        float bound = 0.5f * std::sqrt(glm::dot(Vec3(model[0]), Vec3(model[0])) +
                                       h * h * glm::dot(Vec3(model[1]), Vec3(model[1])) +
                                       glm::dot(Vec3(model[2]), Vec3(model[2])));
        // A negative determinant means the transform mirrors the shape.
        shapes.push_back({s, ratio, radius, bound, det < 0, model});
        shadow_shapes.push_back({s, model, h});
      } else if (auto* sv = dynamic_cast<SpriteView*>(c)) {
        if (sv->def.sprite) sprites.push_back(sv);
      } else if (auto* cam = dynamic_cast<Camera*>(c)) {
        cams.push_back(cam);
      } else if (auto* l = dynamic_cast<DirectionalLight*>(c)) {
        // The first live light found is used, and later ones are ignored.
        if (!light) light = l;
      } else if (auto* e = dynamic_cast<ParticleEmitter*>(c)) {
        particle_layers.add(*e);
      }
    }
    auto* canvas = w.find_system<Canvas2D>();
    if (canvas) particle_layers.place(canvas->list);
    // Lower depths draw first, so a camera with a higher depth lands on top; equal depths keep the
    // order they were found in.
    std::stable_sort(cams.begin(), cams.end(),
                     [](Camera* a, Camera* b) { return a->def.depth < b->def.depth; });
    std::vector<ShapeItem*> opaque, clear;
    // Pointers into shapes are taken only now that it has stopped growing, as growth could move
    // its elements.
    for (ShapeItem& s : shapes) (s.view->def.color.a < 1 ? clear : opaque).push_back(&s);

    // Used when the world has no live directional light.
    Vec3 light_dir = glm::normalize(Vec3(0.35f, -1.0f, 0.6f));
    Color light_color{1, 0.96f, 0.9f, 1}, ambient{0.38f, 0.4f, 0.45f, 1};
    if (light) {
      light_dir = light->node().forward();
      const auto& d = light->def;
      light_color = {d.color.r * d.intensity, d.color.g * d.intensity, d.color.b * d.intensity, 1};
      ambient = d.ambient;
    }
    shadows.gather(shadow_shapes, light_dir);

    // glClear obeys the depth mask, so it has to be on before the clears below.
    glDepthMask(GL_TRUE);
    // If no camera will clear the colour before drawing, the last frame would show through, so the
    // window starts out black.
    if (cams.empty() || cams.front()->def.clear.a <= 0) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    for (Camera* cam : cams) {
      const Color& cc = cam->def.clear;
      if (cc.a > 0) {
        glClearColor(cc.r, cc.g, cc.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      } else {
        // A camera without a clear colour draws over the earlier picture, but with fresh depth, so
        // earlier shapes cannot hide its own.
        glClear(GL_DEPTH_BUFFER_BIT);
      }
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
      Mat4 view_proj = cam->projection_matrix(scr) * cam->view_matrix();
      draw_shapes(opaque, clear, *cam, scr, view_proj, light_dir, light_color, ambient);
      draw_sprites(sprites, *cam, view_proj);
      stats.sprites += int(sprites.size());
      const Node& eye = cam->node();
      particles.draw_world(particle_layers.world, view_proj, eye.position(), eye.forward(),
                           eye.right(), eye.up(), stats);
    }
    stats.cameras = int(cams.size());

    // The screen layer: particles first, under every UI item.
    glDisable(GL_DEPTH_TEST);
    // One unit is one pixel, with the origin at the bottom-left. The sprites of every camera have
    // been flushed by now, so the matrix is free to change.
    flat_vp = glm::ortho(0.0f, float(scr.width), 0.0f, float(scr.height), -1.0f, 1.0f);
    particles.draw_screen(particle_layers.screen, flat_vp, stats);
    if (canvas) {
      glEnable(GL_BLEND);
      for (const DrawItem2D& item : canvas->list.items) item_2d(item);
      flush();
      glDisable(GL_SCISSOR_TEST);
      stats.items_2d = int(canvas->list.items.size());
    }
    drop_dead_images();
    // Counts every glyph rasterised since the renderer was made, not only this frame's; the next
    // line is what the atlas holds now.
    stats.glyphs_rasterised = rasterised;
    stats.glyphs_cached = glyphs.size();
  }
};

// Returns null with a message in `error` on any failure. The window's context must be current,
// because the version check and init both call GL.
std::unique_ptr<GlRenderer> GlRenderer::create(Window& window, const Def& def, std::string& error) {
  auto font = Font::open(def.font_path, error);
  if (!font) return nullptr;
  // Epoxy gives the version as ten times the major number plus the minor, so 33 is 3.3.
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is needed, the context offers " + std::to_string(epoxy_gl_version());
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->window = &window;
  impl->font = std::move(font);
  if (!impl->init(error)) {
    if (error.empty()) error = "the renderer could not set up its GL objects";
    return nullptr;
  }
  auto r = std::unique_ptr<GlRenderer>(new GlRenderer());
  r->impl_ = std::move(impl);
  return r;
}

GlRenderer::~GlRenderer() = default;

void GlRenderer::render(World& w) {
  impl_->render(w);
}

std::shared_ptr<const TextMetrics> GlRenderer::text_metrics() const {
  return impl_->font;
}

// The counters of the last render; all zero when that frame found a window without size.
RenderStats GlRenderer::stats() const {
  return impl_->stats;
}

// Reads the back buffer, so it belongs after render and before the swap, which leaves that
// buffer's contents undefined. A window without size gives an empty image.
Image GlRenderer::read_pixels() {
  Image img;
  Screen s = impl_->window->screen();
  if (s.width <= 0 || s.height <= 0) return img;
  img.width = s.width;
  img.height = s.height;
  img.rgba.resize(size_t(s.width) * s.height * 4);
  std::vector<uint8_t> rows(img.rgba.size());
  // Reading a multisampled window straight back gives one sample per pixel
  // (so Mesa does): resolve into a plain buffer first, as the swap would.
  GLuint resolved = 0, colour = 0;
  if (impl_->window->samples() > 1) {
    glGenFramebuffers(1, &resolved);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, s.width, s.height);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Resolving samples needs source and target rectangles of the same size, so nothing is scaled
    // here.
    glBlitFramebuffer(0, 0, s.width, s.height, 0, 0, s.width, s.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
  } else {
    glReadBuffer(GL_BACK);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // Non-zero only when the resolve path ran, so this also serves as its clean-up flag. The
  // window's framebuffer is bound again for both reading and drawing.
  if (resolved) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &resolved);
    glDeleteRenderbuffers(1, &colour);
  }
  // GL reads from the bottom row up; images run from the top.
  const size_t stride = size_t(s.width) * 4;
  // In an image three rows high, row 0 comes from GL's row 2 and row 2 from GL's row 0.
  for (int y = 0; y < s.height; ++y)
    std::copy_n(rows.data() + size_t(s.height - 1 - y) * stride, stride,
                img.rgba.data() + size_t(y) * stride);
  return img;
}

}  // namespace eng
