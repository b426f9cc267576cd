/*
 * Turns a model file into a flat list of items, and builds a node tree from that list for each
 * copy. Loading marks the bone nodes first, because the walk needs them to tell skeletons from
 * plain nodes. The walk then records items, bone indices and the nodes that carry meshes, which
 * the mesh step looks up afterwards. Clips come next, and a player item is appended last if there
 * are any. Items refer to each other by index and a parent comes before its children, so
 * instantiate can attach everything in one pass.
 */
#include "engine/scene/model.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <set>

#include <assimp/GltfMaterial.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "engine/core/files.h"
#include "engine/core/model_header.h"
#include "engine/scene/gltf_clips.h"
#include "engine/scene/mesh_instance.h"

namespace pw {

namespace {

glm::mat4 to_glm(const aiMatrix4x4& m) {
  // assimp is row-major, glm column-major.
  return glm::mat4(m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2, m.a3, m.b3, m.c3, m.d3, m.a4, m.b4, m.c4, m.d4);
}

void decompose(const aiMatrix4x4& m, glm::vec3& t, glm::quat& r, glm::vec3& s) {
  aiVector3D sc, pos;
  aiQuaternion q;
  m.Decompose(sc, q, pos);
  t = glm::vec3(pos.x, pos.y, pos.z);
  // Both quaternion types take w first. The result is normalised so that small errors from the
  // decomposition do not reach the nodes.
  r = glm::normalize(glm::quat(q.w, q.x, q.y, q.z));
  s = glm::vec3(sc.x, sc.y, sc.z);
}

bool is_gltf(const std::string& path) {
  // Only the path is lowercased, so the ending passed in must be lower case itself: "HERO.GLB"
  // matches ".glb". The cast keeps tolower defined for bytes above 127.
  auto ends = [&](const char* e) {
    size_t n = std::strlen(e);
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; i++)
      if (std::tolower((unsigned char)path[path.size() - n + i]) != e[i]) return false;
    return true;
  };
  return ends(".gltf") || ends(".glb");
}

// The base-colour image of a material: embedded ("*N" or by name) or a file beside the model.
std::shared_ptr<Texture2D> base_color_texture(const aiScene* sc, const aiMaterial* am, const std::string& model_path,
                                              ModelScene* out) {
  aiString ref;
  aiTextureMapMode modes[2] = {aiTextureMapMode_Wrap, aiTextureMapMode_Wrap};
  aiTextureType type = aiTextureType_BASE_COLOR;
  if (am->GetTexture(type, 0, &ref, nullptr, nullptr, nullptr, nullptr, modes) != AI_SUCCESS) {
    type = aiTextureType_DIFFUSE;
    if (am->GetTexture(type, 0, &ref, nullptr, nullptr, nullptr, nullptr, modes) != AI_SUCCESS) return nullptr;
  }
  int mag = 0;
  // Smooth filtering is the default: it goes off only when the file states the nearest mode for
  // magnification.
  bool filter = !(am->Get(AI_MATKEY_GLTF_MAPPINGFILTER_MAG(type, 0), mag) == AI_SUCCESS && mag == 9728);  // NEAREST
  std::string src = ref.C_Str();
  if (src.empty()) return nullptr;
  // The source string is the key, so materials naming the same image share one texture. Failed
  // reads are stored as null too, which means a broken image is tried and warned about once per
  // load, not once per material.
  for (auto& u : out->textures)
    if (u.source == src) return u.texture;
  // Repeat is turned off only when both axes clamp. The modes start as wrap, so a texture that
  // states none repeats.
  bool repeat = modes[0] != aiTextureMapMode_Clamp || modes[1] != aiTextureMapMode_Clamp;
  std::shared_ptr<Texture2D> tex;
  if (const aiTexture* et = sc->GetEmbeddedTexture(src.c_str())) {
    // Assimp uses height 0 to mark a compressed image, with mWidth holding its size in bytes.
    // Otherwise the data is raw texels, copied one by one into RGBA order. The limit of 16384 per
    // side is checked before the resize and caps the buffer at 16384 * 16384 * 4 bytes, which is 1
    // GiB.
    if (et->mHeight == 0) {
      tex = Texture2D::decode_shared(et->pcData, et->mWidth, repeat, filter);
    } else if (et->pcData && et->mWidth > 0 && et->mWidth <= 16384 && et->mHeight <= 16384) {
      tex = std::make_shared<Texture2D>();
      tex->width = (int)et->mWidth;
      tex->height = (int)et->mHeight;
      tex->repeat = repeat;
      tex->filter = filter;
      size_t n = (size_t)et->mWidth * et->mHeight;
      tex->rgba.resize(n * 4);
      for (size_t i = 0; i < n; i++) {
        const aiTexel& t = et->pcData[i];
        tex->rgba[4 * i] = t.r, tex->rgba[4 * i + 1] = t.g, tex->rgba[4 * i + 2] = t.b, tex->rgba[4 * i + 3] = t.a;
      }
    }
  } else {
    std::string file;
    // A reference that resolve_beside refuses leaves tex null, so it ends in the same warning as a
    // file that cannot be read.
    if (gltf::resolve_beside(model_path, src, &file)) tex = Texture2D::load_shared(file, repeat, filter);
  }
  if (!tex) {
    std::string w = model_path + ": cannot read the texture \"" + src + "\"; drawing its colour only";
    std::cerr << "model: " << w << "\n";
    out->warnings.push_back(w);
  }
  out->textures.push_back({src, tex});
  return tex;
}

StandardMaterialPtr convert_material(const aiScene* sc, const aiMaterial* am, bool vertex_colors,
                                     const std::string& model_path, ModelScene* out) {
  auto m = std::make_shared<StandardMaterial>();
  aiColor4D c;
  // The base colour wins and the diffuse colour is the fallback. With neither, the material keeps
  // its white default.
  if (am->Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS || am->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
    m->albedo_color = glm::vec4(c.r, c.g, c.b, c.a);
  float f;
  if (am->Get(AI_MATKEY_OPACITY, f) == AI_SUCCESS && f < 1.0f) m->albedo_color.a *= f;
  if (am->Get(AI_MATKEY_ROUGHNESS_FACTOR, f) == AI_SUCCESS) m->roughness = f;
  if (am->Get(AI_MATKEY_METALLIC_FACTOR, f) == AI_SUCCESS) m->metallic = f;
  aiColor3D e;
  // A black emissive colour counts as none, so emission stays disabled and its intensity is not
  // read.
  if (am->Get(AI_MATKEY_COLOR_EMISSIVE, e) == AI_SUCCESS && (e.r > 0 || e.g > 0 || e.b > 0)) {
    m->emission_enabled = true;
    m->emission = glm::vec4(e.r, e.g, e.b, 1.0f);
    if (am->Get(AI_MATKEY_EMISSIVE_INTENSITY, f) == AI_SUCCESS) m->emission_energy = f;
  }
  int two = 0;
  if (am->Get(AI_MATKEY_TWOSIDED, two) == AI_SUCCESS && two) m->cull_mode = StandardMaterial::Cull::DISABLED;
  aiString mode;
  // A stated alpha mode decides the transparency field, and any mode other than BLEND or MASK
  // leaves it DISABLED. Only when no mode is given does an alpha below 1 select ALPHA.
  if (am->Get(AI_MATKEY_GLTF_ALPHAMODE, mode) == AI_SUCCESS) {
    std::string s = mode.C_Str();
    if (s == "BLEND") m->transparency = StandardMaterial::Transparency::ALPHA;
    if (s == "MASK") m->transparency = StandardMaterial::Transparency::ALPHA_SCISSOR;
  } else if (m->albedo_color.a < 1.0f) {
    m->transparency = StandardMaterial::Transparency::ALPHA;
  }
  if (am->Get(AI_MATKEY_GLTF_ALPHACUTOFF, f) == AI_SUCCESS) m->alpha_scissor_threshold = f;
  m->albedo_texture = base_color_texture(sc, am, model_path, out);
  m->vertex_color_use_as_albedo = vertex_colors;
  return m;
}

// Working state for one load. The aiNode and aiScene pointers are borrowed from the importer and
// end with it, so nothing placed in `out` may keep them. Items are held by index because the item
// list can move in memory as it grows.
struct Loader {
  const aiScene* sc = nullptr;
  ModelScene* out = nullptr;
  std::map<const aiNode*, std::pair<int, int>> bone_of;  // node -> (skeleton item, bone index)
  std::set<const aiNode*> bone_nodes;
  std::map<unsigned, StandardMaterialPtr> mats;
  std::map<const aiNode*, int> item_of;
  struct Pending {
    int item;
    const aiNode* node;
  };
  std::vector<Pending> meshes;

  StandardMaterialPtr material(unsigned i, bool vcol) {
    auto it = mats.find(i);
    if (it != mats.end()) {
      // Surfaces with the same material index share one object, so the first mesh with vertex
      // colours turns them on for the earlier users of that material as well.
      if (vcol) it->second->vertex_color_use_as_albedo = true;
      return it->second;
    }
    auto m = convert_material(sc, sc->mMaterials[i], vcol, out->path, out);
    mats[i] = m;
    return m;
  }

  void mark_bones() {
    for (unsigned i = 0; i < sc->mNumMeshes; i++) {
      const aiMesh* m = sc->mMeshes[i];
      for (unsigned b = 0; b < m->mNumBones; b++) {
        const aiBone* bone = m->mBones[b];
        // The importer normally fills in mNode; the search by name is the fallback.
        const aiNode* n = bone->mNode ? bone->mNode : sc->mRootNode->FindNode(bone->mName);
        const aiNode* arm = bone->mArmature;
        // The bone and its ancestors up to the armature are all joints of the skeleton.
        for (; n && n != arm && n != sc->mRootNode; n = n->mParent) bone_nodes.insert(n);
      }
    }
  }

  // An armature is an unmarked node with at least one marked child. A bone with child bones is
  // therefore not one, and a chain gives a single skeleton at its top.
  bool is_armature(const aiNode* n) const {
    for (unsigned i = 0; i < n->mNumChildren; i++)
      if (bone_nodes.count(n->mChildren[i])) return !bone_nodes.count(n);
    return false;
  }

  int add_item(ModelScene::Kind kind, const aiNode* n, int parent, const aiMatrix4x4& xf) {
    ModelScene::Item it;
    it.kind = kind;
    it.name = n->mName.C_Str();
    it.parent = parent;
    decompose(xf, it.position, it.rotation, it.scale);
    out->items.push_back(std::move(it));
    return (int)out->items.size() - 1;
  }

  // Goes depth first and adds a bone before its children, so a parent's index is always lower than
  // its child's. Hip > Spine > Hand becomes bones 0, 1, 2 with parents -1, 0, 1. The top bones get
  // -1 because the armature itself is not a bone.
  void collect_bones(const aiNode* n, int parent_bone, SkeletonData& sd, int skel_item,
                     std::vector<std::pair<const aiNode*, aiMatrix4x4>>& loose) {
    for (unsigned i = 0; i < n->mNumChildren; i++) {
      const aiNode* c = n->mChildren[i];
      if (!bone_nodes.count(c)) {
        // walk visits these children itself after this call, so collecting them here would add
        // them twice.
        if (parent_bone < 0) continue;  // a plain child of the armature: walked as a node
        // Something hung on a bone: kept at its rest place under the skeleton.
        aiMatrix4x4 m = c->mTransformation;
        // Climbs from the bone to the armature, putting each rest transform on the left. A sword
        // on Hand ends up with Hip * Spine * Hand * sword, its place relative to the skeleton
        // node.
        for (const aiNode* p = n; p && bone_nodes.count(p); p = p->mParent) m = p->mTransformation * m;
        loose.push_back({c, m});
        continue;
      }
      Bone b;
      b.name = c->mName.C_Str();
      b.parent = parent_bone;
      decompose(c->mTransformation, b.rest_position, b.rest_rotation, b.rest_scale);
      sd.bones.push_back(b);
      int idx = (int)sd.bones.size() - 1;
      bone_of[c] = {skel_item, idx};
      collect_bones(c, idx, sd, skel_item, loose);
    }
  }

  void walk(const aiNode* n, int parent, const aiMatrix4x4& xf) {
    int me;
    // Bones become entries in the skeleton's data instead of items, so an armature needs its own
    // path: its bones are collected, then its plain children and the loose nodes are walked as
    // children of the skeleton item.
    if (parent >= 0 && is_armature(n)) {
      me = add_item(ModelScene::Kind::SKELETON, n, parent, xf);
      auto sd = std::make_shared<SkeletonData>();
      std::vector<std::pair<const aiNode*, aiMatrix4x4>> loose;
      collect_bones(n, -1, *sd, me, loose);
      out->items[me].skel = sd;
      item_of[n] = me;
      if (n->mNumMeshes) meshes.push_back({me, n});
      for (unsigned i = 0; i < n->mNumChildren; i++)
        if (!bone_nodes.count(n->mChildren[i])) walk(n->mChildren[i], me, n->mChildren[i]->mTransformation);
      for (auto& [c, m] : loose) walk(c, me, m);
      return;
    }
    me = add_item(ModelScene::Kind::NODE3D, n, parent, xf);
    item_of[n] = me;
    if (n->mNumMeshes) meshes.push_back({me, n});
    for (unsigned i = 0; i < n->mNumChildren; i++) walk(n->mChildren[i], me, n->mChildren[i]->mTransformation);
  }

  // Meshes of a node become one Mesh (one surface per assimp mesh) on a mesh item under the node.
  void build_mesh(const Pending& p) {
    // All surfaces of the node share one skin, so the joint numbers written below index that
    // common bind list, whichever assimp mesh they came from.
    const aiNode* n = p.node;
    auto mesh = std::make_shared<Mesh>();
    mesh->name = n->mName.C_Str();
    auto skin = std::make_shared<Skin>();
    int skel_item = -1;
    for (unsigned k = 0; k < n->mNumMeshes; k++) {
      const aiMesh* am = sc->mMeshes[n->mMeshes[k]];
      // Skipping a mesh here means surface numbers can differ from the node's own mesh order.
      if (!(am->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || am->mNumVertices == 0) continue;
      Surface s;
      unsigned nv = am->mNumVertices;
      s.positions.resize(nv);
      for (unsigned v = 0; v < nv; v++) s.positions[v] = {am->mVertices[v].x, am->mVertices[v].y, am->mVertices[v].z};
      if (am->mNormals) {
        s.normals.resize(nv);
        for (unsigned v = 0; v < nv; v++) s.normals[v] = {am->mNormals[v].x, am->mNormals[v].y, am->mNormals[v].z};
      }
      if (am->mTextureCoords[0]) {
        s.uvs.resize(nv);
        // The importer counts v up from the image's bottom row; our images are stored top row first.
        for (unsigned v = 0; v < nv; v++) s.uvs[v] = {am->mTextureCoords[0][v].x, 1.0f - am->mTextureCoords[0][v].y};
      }
      bool vcol = am->mColors[0] != nullptr;
      if (vcol) {
        s.colors.resize(nv);
        for (unsigned v = 0; v < nv; v++) {
          auto& c = am->mColors[0][v];
          s.colors[v] = {c.r, c.g, c.b, c.a};
        }
      }
      for (unsigned f = 0; f < am->mNumFaces; f++) {
        const aiFace& face = am->mFaces[f];
        if (face.mNumIndices != 3) continue;
        // A damaged file must not send the renderer past the vertex arrays.
        if (face.mIndices[0] >= nv || face.mIndices[1] >= nv || face.mIndices[2] >= nv) continue;
        s.indices.insert(s.indices.end(), {face.mIndices[0], face.mIndices[1], face.mIndices[2]});
      }
      // An empty index list would tell the renderer to draw the positions in order, so a mesh that
      // lost all its faces is left out.
      if (s.indices.empty()) continue;
      if (am->mNumBones) {
        // Sized to the vertex count even if no weight arrives, because Surface::skinned() compares
        // the two sizes.
        s.joints.assign(nv, glm::u16vec4(0));
        s.weights.assign(nv, glm::vec4(0.0f));
        std::vector<int> used(nv, 0);
        for (unsigned b = 0; b < am->mNumBones; b++) {
          const aiBone* bone = am->mBones[b];
          const aiNode* bn = bone->mNode ? bone->mNode : sc->mRootNode->FindNode(bone->mName);
          auto it = bone_of.find(bn);
          if (it == bone_of.end()) continue;
          skel_item = it->second.first;
          int bind = -1;
          // Joints store the position in the bind list, not the bone index. If bones 7 and 3 are
          // met in that order they become binds 0 and 1, and meeting bone 7 again reuses bind 0
          // with the inverse bind stored first.
          for (size_t j = 0; j < skin->bind_bones.size(); j++)
            if (skin->bind_bones[j] == it->second.second) bind = (int)j;
          if (bind < 0) {
            skin->bind_bones.push_back(it->second.second);
            skin->inverse_binds.push_back(to_glm(bone->mOffsetMatrix));
            bind = (int)skin->bind_bones.size() - 1;
          }
          for (unsigned w = 0; w < bone->mNumWeights; w++) {
            unsigned v = bone->mWeights[w].mVertexId;
            float wt = bone->mWeights[w].mWeight;
            if (v >= nv || wt <= 0.0f) continue;
            int slot = used[v];
            if (slot >= 4) {
              // Keep the four heaviest.
              slot = 0;
              // Finds the lightest of the four slots. With 0.4, 0.3, 0.2 and 0.1 stored, a new
              // 0.25 replaces the 0.1, while a new 0.05 is skipped.
              for (int q = 1; q < 4; q++)
                if (s.weights[v][q] < s.weights[v][slot]) slot = q;
              if (s.weights[v][slot] >= wt) continue;
            } else {
              used[v]++;
            }
            s.joints[v][slot] = (uint16_t)bind;
            s.weights[v][slot] = wt;
          }
        }
        for (unsigned v = 0; v < nv; v++) {
          // Replaced or dropped weights leave a sum other than 1, so it is restored here: 0.4,
          // 0.3, 0.2 and 0.25 add up to 1.15 and are divided by that. A vertex without weights
          // follows bind 0 fully, since its joints are still zero.
          float sum = s.weights[v].x + s.weights[v].y + s.weights[v].z + s.weights[v].w;
          s.weights[v] = sum > 0.0f ? s.weights[v] / sum : glm::vec4(1, 0, 0, 0);
        }
      }
      s.material = material(am->mMaterialIndex, vcol);
      mesh->add_surface(std::move(s));
    }
    if (mesh->surfaces.empty()) return;
    ModelScene::Item it;
    it.kind = ModelScene::Kind::MESH;
    it.name = mesh->name;
    it.mesh = mesh;
    if (skel_item >= 0 && !skin->bind_bones.empty()) {
      it.skin = skin;
      it.skeleton = skel_item;
    } else {
      // Not skinned after all (bones outside any skeleton): drop the joint data.
      for (auto& s : mesh->surfaces) s.joints.clear(), s.weights.clear();
    }
    // The mesh item stands in for the node itself: transforms identity, as its child.
    it.parent = p.item;
    // Mesh items are added after the whole walk, so a skeleton always has a lower index than the
    // meshes it poses. instantiate depends on that to link them.
    out->items.push_back(std::move(it));
  }

  std::vector<Animation> assimp_clips() {
    std::vector<Animation> out_clips;
    for (unsigned a = 0; a < sc->mNumAnimations; a++) {
      const aiAnimation* an = sc->mAnimations[a];
      // Key times are in ticks. A missing rate counts as 25 per second, so a key at tick 50 plays
      // at 2 seconds.
      double tps = an->mTicksPerSecond > 0.0 ? an->mTicksPerSecond : 25.0;
      Animation clip;
      clip.name = an->mName.C_Str();
      clip.length = an->mDuration / tps;
      for (unsigned c = 0; c < an->mNumChannels; c++) {
        const aiNodeAnim* ch = an->mChannels[c];
        AnimTrack tr;
        tr.target = ch->mNodeName.C_Str();
        for (unsigned k = 0; k < ch->mNumPositionKeys; k++) {
          auto& key = ch->mPositionKeys[k];
          tr.pos_times.push_back((float)(key.mTime / tps));
          tr.pos_values.push_back({key.mValue.x, key.mValue.y, key.mValue.z});
        }
        for (unsigned k = 0; k < ch->mNumRotationKeys; k++) {
          auto& key = ch->mRotationKeys[k];
          tr.rot_times.push_back((float)(key.mTime / tps));
          tr.rot_values.push_back(glm::normalize(glm::quat(key.mValue.w, key.mValue.x, key.mValue.y, key.mValue.z)));
        }
        for (unsigned k = 0; k < ch->mNumScalingKeys; k++) {
          auto& key = ch->mScalingKeys[k];
          tr.scale_times.push_back((float)(key.mTime / tps));
          tr.scale_values.push_back({key.mValue.x, key.mValue.y, key.mValue.z});
        }
        // Keys past the stated duration still count towards the clip.
        for (auto* ts : {&tr.pos_times, &tr.rot_times, &tr.scale_times})
          if (!ts->empty()) clip.length = std::max(clip.length, (double)ts->back());
        clip.tracks.push_back(std::move(tr));
      }
      out_clips.push_back(std::move(clip));
    }
    return out_clips;
  }

  // glTF node i as the importer named it, by walking both trees side by side (the importer keeps the file's
  // order and adds a root only when the scene has several).
  void name_nodes(const aiNode* an, int gn, const gltf::NodeTree& t, std::vector<std::string>& names, int depth) {
    // The range test guards the names array against a bad child index, and the depth limit ends
    // the recursion if the file's child lists form a loop.
    if (gn < 0 || gn >= (int)names.size() || depth > 256) return;
    names[gn] = an->mName.C_Str();
    // When the child counts differ the two trees no longer match, so the nodes below stay unnamed
    // rather than get a wrong name. This node keeps the name it was just given.
    if (t.children[gn].size() != an->mNumChildren) return;
    for (unsigned i = 0; i < an->mNumChildren; i++)
      name_nodes(an->mChildren[i], t.children[gn][i], t, names, depth + 1);
  }

  // Samplers read from the file itself where the importer would play them as linear keys.
  bool exact_clips(std::vector<Animation>& out_clips) {
    // Returning false makes the caller fall back to the importer's own clips.
    if (!is_gltf(out->path) || !gltf::needs_exact_clips(out->path)) return false;
    gltf::Clips gc;
    std::string err;
    if (!gltf::read_clips(out->path, &gc, &err)) {
      out->warnings.push_back(out->path + ": " + err + "; clips read as linear keys");
      std::cerr << "model: " << out->warnings.back() << "\n";
      return false;
    }
    std::vector<std::string> names(gc.tree.names.size());
    const gltf::NodeTree& t = gc.tree;
    // With one root the importer's root is that node itself; with several, they are the children
    // of the root it added. If neither fits, the names stay empty and the tracks keep the targets
    // that read_clips gave them.
    if (t.roots.size() == 1) {
      name_nodes(sc->mRootNode, t.roots[0], t, names, 0);
    } else if (t.roots.size() == sc->mRootNode->mNumChildren) {
      for (size_t i = 0; i < t.roots.size(); i++) name_nodes(sc->mRootNode->mChildren[i], t.roots[i], t, names, 0);
    }
    for (size_t c = 0; c < gc.clips.size(); c++)
      for (size_t k = 0; k < gc.clips[c].tracks.size(); k++) {
        int n = gc.nodes[c][k];
        if (n >= 0 && n < (int)names.size() && !names[n].empty()) gc.clips[c].tracks[k].target = names[n];
      }
    out_clips = std::move(gc.clips);
    return true;
  }

  // The order matters. Prefixes go first, so that "Rig|Walk" and "Rig.001|Walk" both become "Walk"
  // and can be merged. Unique names come last, because calling the second one "Walk_2" earlier
  // would hide that the two belong together.
  void clips(const ModelLoadOptions& opt) {
    auto lib = std::make_shared<AnimationLibrary>();
    if (!exact_clips(lib->clips)) lib->clips = assimp_clips();
    // FBX takes arrive as "Armature|Walk": the game looks clips up by the action's own name.
    for (auto& clip : lib->clips)
      if (size_t bar = clip.name.rfind('|'); bar != std::string::npos && bar + 1 < clip.name.size())
        clip.name = clip.name.substr(bar + 1);
    if (opt.merge_split_clips) merge_split_clips(lib->clips);
    std::vector<std::string> given;
    for (auto& c : lib->clips) given.push_back(c.name);
    std::vector<std::string> names = reachable_clip_names(given);
    for (size_t i = 0; i < names.size(); i++) lib->clips[i].name = names[i];
    out->clips = lib;
  }
};

}  // namespace

std::shared_ptr<ModelScene> ModelScene::load(const std::string& path, std::string* error) {
  return load(path, ModelLoadOptions(), error);
}

std::shared_ptr<ModelScene> ModelScene::load(const std::string& path, const ModelLoadOptions& options,
                                             std::string* error) {
  // A data pack's model is checked before the importer trusts its lengths (a stated 4 GB chunk made it allocate
  // 4 GB); the shipped models are ours and skip the second read.
  const std::string& pack = files::data_override();
  // rfind with position 0 can match only at the start of the path, so this tests for a prefix.
  if (!pack.empty() && path.rfind(pack, 0) == 0) {
    std::string why;
    if (!check_model_file(path, &why)) {
      if (error) *error = why;
      return nullptr;
    }
  }
  // The importer owns the scene and frees it when this function returns, so whatever the model
  // keeps has to be copied out before then.
  Assimp::Importer imp;
  // With pivots preserved, an FBX file would gain extra helper nodes in its hierarchy.
  imp.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  // Works together with SortByPType below, which splits meshes by primitive type; the point and
  // line parts are then removed. PopulateArmatureData fills the mNode and mArmature fields that
  // mark_bones reads.
  imp.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  const aiScene* sc = imp.ReadFile(path, aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_SortByPType |
                                             aiProcess_PopulateArmatureData | aiProcess_LimitBoneWeights |
                                             aiProcess_ValidateDataStructure);
  // A scene without meshes is flagged incomplete but is still a valid (empty) model.
  if (!sc || !sc->mRootNode) {
    if (error) *error = imp.GetErrorString();
    return nullptr;
  }
  auto out = std::make_shared<ModelScene>();
  out->path = path;
  Loader L;
  L.sc = sc;
  L.out = out.get();
  L.mark_bones();
  // The copy's root is always our own identity node: the file's root transform (and an armature at the root)
  // then counts like any other node, and callers may set the root's scale freely.
  Item r;
  r.name = sc->mRootNode->mName.C_Str();
  // This is item 0, the parent handed to walk on the next line, so the file's own root becomes
  // item 1.
  out->items.push_back(r);
  L.walk(sc->mRootNode, 0, sc->mRootNode->mTransformation);
  for (auto& p : L.meshes) L.build_mesh(p);
  L.clips(options);
  if (!out->clips->clips.empty()) {
    Item pl;
    pl.kind = Kind::PLAYER;
    pl.name = "AnimationPlayer";
    pl.parent = 0;
    out->items.push_back(std::move(pl));
  }
  return out;
}

int ModelScene::mesh_count() const {
  int n = 0;
  for (auto& it : items) n += it.kind == Kind::MESH;
  return n;
}

std::unique_ptr<Node3D> ModelScene::instantiate() const {
  if (items.empty()) return nullptr;
  // Raw pointers parallel to `items`, used to find parents and skeletons by index. Ownership
  // passes to the tree through add_child, and to `root` for item 0.
  std::vector<Node*> made(items.size(), nullptr);
  std::unique_ptr<Node3D> root;
  auto set_xf = [](Node3D* n, const Item& it) {
    n->position = it.position;
    n->scale = it.scale;
    // w is the cosine of half the angle, so turns below about 0.16 degrees count as none and the
    // node keeps its default rotation. The absolute value is needed because q and -q are the same
    // rotation.
    if (std::abs(it.rotation.w) < 0.999999f) {
      n->use_quat = true;
      n->quat = it.rotation;
    }
  };
  for (size_t i = 0; i < items.size(); i++) {
    const Item& it = items[i];
    std::unique_ptr<Node> node;
    switch (it.kind) {
      case Kind::NODE3D: {
        auto n = std::make_unique<Node3D>(it.name);
        set_xf(n.get(), it);
        node = std::move(n);
        break;
      }
      case Kind::SKELETON: {
        auto n = std::make_unique<Skeleton3D>(it.name);
        set_xf(n.get(), it);
        n->set_data(it.skel);
        node = std::move(n);
        break;
      }
      case Kind::MESH: {
        auto n = std::make_unique<MeshInstance3D>(it.name, it.mesh);
        set_xf(n.get(), it);
        // Copies of a model share the mesh and the skin, but each one links to the skeleton made
        // in this same call, so it can hold its own pose.
        n->skin = it.skin;
        if (it.skeleton >= 0 && it.skeleton < (int)i)
          n->skeleton = Ref<Skeleton3D>(dynamic_cast<Skeleton3D*>(made[it.skeleton]));
        node = std::move(n);
        break;
      }
      case Kind::PLAYER: {
        auto n = std::make_unique<AnimationPlayer>(it.name);
        // The library is handed over by shared pointer, so the clips are not read again for each
        // copy.
        n->set_library(clips);
        node = std::move(n);
        break;
      }
    }
    made[i] = node.get();
    if (i == 0) {
      auto* r3 = dynamic_cast<Node3D*>(node.release());
      root.reset(r3 ? r3 : new Node3D(it.name));
    } else if (it.parent >= 0 && it.parent < (int)i && made[it.parent]) {
      made[it.parent]->add_child(std::move(node));
    }
  }
  return root;
}

}  // namespace pw
