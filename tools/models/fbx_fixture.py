"""Converts one of our .glb figures to FBX with Blender, for the importer test (a file made by a real tool).

  blender -b --python tools/models/fbx_fixture.py -- assets/q/mon/Flying_Ghost.glb tests/fixtures/models/ghost.fbx

Actions keep the glb's clip names (Blender's glTF import appends the object's name; that is taken off again), and
the figure is exported standing at rest.
"""
import sys

import bpy
import numpy as np

if not hasattr(np, "bool"):
    np.bool = bool  # this Blender's glTF importer still uses the alias newer numpy dropped

src, dst = sys.argv[sys.argv.index("--") + 1:]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=src)
for obj in bpy.data.objects:
    for act in bpy.data.actions:
        suffix = "_" + obj.name
        if act.name.endswith(suffix):
            act.name = act.name[: -len(suffix)]
# The importer leaves the figure posed at a clip's first frame; export it standing at rest.
for obj in bpy.data.objects:
    if obj.animation_data:
        obj.animation_data.action = None
    if obj.pose:
        for pb in obj.pose.bones:
            pb.matrix_basis.identity()
bpy.ops.export_scene.fbx(filepath=dst, bake_anim=True, bake_anim_use_all_actions=True,
                         bake_anim_use_nla_strips=False, add_leaf_bones=False, axis_forward="-Z", axis_up="Y",
                         apply_scale_options="FBX_SCALE_ALL", embed_textures=False, path_mode="STRIP")
