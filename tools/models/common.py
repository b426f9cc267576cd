# Helpers the model scripts share: paths, arguments, glTF export, flat materials,
# two shape generators and the contact-sheet studio. Each script puts its own
# folder on sys.path and imports this. A change here reaches several scripts'
# models at once: rebuild them all and compare the .glb files before committing.
import bpy
import math
import os
import sys
from mathutils import Vector

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ASSETS = os.path.join(ROOT, "assets", "q")
DOCS = os.path.join(ROOT, "docs", "models")


def parse_args():
    """The arguments after Blender's "--": (names after --only, whether --sheets was given)."""
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    only, sheets = [], False
    i = 0
    while i < len(argv):
        if argv[i] == "--only":
            i += 1
            while i < len(argv) and not argv[i].startswith("--"):
                only.append(argv[i])
                i += 1
            continue
        if argv[i] == "--sheets":
            sheets = True
        i += 1
    return only, sheets


# ---------------------------------------------------------------- export
# Rigged figures: every clip from its own NLA track, sampled, one armature.
FIGURE_EXPORT = dict(
    export_animations=True, export_force_sampling=True, export_nla_strips=True,
    export_anim_single_armature=True, export_reset_pose_bones=True, export_skins=True,
    export_optimize_animation_size=True)


def export_glb(path, **opts):
    """Writes the scene (or what opts select) as .glb, Y up, modifiers applied, no
    cameras, lights or vertex colours; opts add the script's own exporter settings."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    bpy.ops.export_scene.gltf(
        filepath=path, export_format="GLB", export_yup=True, export_apply=True,
        export_cameras=False, export_lights=False, export_colors=False, **opts)


# ---------------------------------------------------------------- materials and shapes
def flat_material(name, rgb, glow=0.0):
    """One flat colour, reused by name; glow > 0 also makes it emit at that strength."""
    mt = bpy.data.materials.get(name)
    if mt:
        return mt
    mt = bpy.data.materials.new(name)
    mt.use_nodes = True
    bsdf = mt.node_tree.nodes.get("Principled BSDF")
    bsdf.inputs["Base Color"].default_value = (rgb[0], rgb[1], rgb[2], 1)
    bsdf.inputs["Roughness"].default_value = 0.85
    bsdf.inputs["Specular"].default_value = 0.2
    if glow:
        bsdf.inputs["Emission"].default_value = (rgb[0], rgb[1], rgb[2], 1)
        bsdf.inputs["Emission Strength"].default_value = glow
    mt.diffuse_color = (rgb[0], rgb[1], rgb[2], 1)
    mt.roughness = 0.9
    mt.metallic = 0.0
    mt.use_backface_culling = True
    return mt


def box_points(c, size, taper=1.0, taper_y=None):
    """A box centred on c, its top scaled by taper (taper_y across Y if given): (verts, faces)."""
    cx, cy, cz = c
    sx, sy, sz = [s * 0.5 for s in size]
    ty = taper if taper_y is None else taper_y
    vs = []
    for z, tx, tyy in ((-sz, 1.0, 1.0), (sz, taper, ty)):
        for x, y in ((-sx, -sy), (sx, -sy), (sx, sy), (-sx, sy)):
            vs.append((cx + x * tx, cy + y * tyy, cz + z))
    fs = [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]]
    return vs, fs


def sphere_points(r, seg, rings, hemi=False):
    """A UV sphere about the origin, pole on +Z; hemi keeps the top half with a flat
    base. (verts, faces), the faces wound clockwise seen from outside."""
    vs, fs = [(0, 0, r)], []
    ring_n = rings // 2 + 1 if hemi else rings
    for i in range(1, ring_n):
        th = math.pi * i / rings
        for k in range(seg):
            ph = 2 * math.pi * k / seg
            vs.append((r * math.sin(th) * math.cos(ph), r * math.sin(th) * math.sin(ph), r * math.cos(th)))
    for k in range(seg):
        fs.append([0, 1 + k, 1 + (k + 1) % seg])
    for i in range(ring_n - 2):
        for k in range(seg):
            a = 1 + i * seg + k
            b = 1 + i * seg + (k + 1) % seg
            fs.append([a, a + seg, b + seg, b])
    if hemi:
        fs.append([1 + (ring_n - 2) * seg + k for k in range(seg)])
    else:
        vs.append((0, 0, -r))
        last = len(vs) - 1
        for k in range(seg):
            a = 1 + (rings - 2) * seg + k
            b = 1 + (rings - 2) * seg + (k + 1) % seg
            fs.append([a, last, b])
    return vs, fs


# ---------------------------------------------------------------- contact sheets
def studio(res):
    """Workbench studio light, material colours, shadows and outlines on a green-grey
    world, and an orthographic camera (returned) for aim()."""
    sc = bpy.context.scene
    sc.render.engine = "BLENDER_WORKBENCH"
    sc.display.shading.light = "STUDIO"
    sc.display.shading.color_type = "MATERIAL"
    sc.display.shading.show_shadows = True
    sc.display.shading.show_object_outline = True
    sc.render.resolution_x = res
    sc.render.resolution_y = res
    sc.view_settings.view_transform = "Standard"
    world = bpy.data.worlds.new("W")
    world.color = (0.55, 0.62, 0.55)
    sc.world = world
    cam_d = bpy.data.cameras.new("Cam")
    cam_d.type = "ORTHO"
    cam = bpy.data.objects.new("Cam", cam_d)
    sc.collection.objects.link(cam)
    sc.camera = cam
    return cam


def aim(cam, target, dist, elev, azim, scale):
    """Looks at target from dist away, elev degrees up, azim degrees round from the front."""
    el, az = math.radians(elev), math.radians(azim)
    d = Vector((math.sin(az) * math.cos(el), -math.cos(az) * math.cos(el), math.sin(el)))
    cam.location = Vector(target) + d * dist
    cam.rotation_euler = (-d).to_track_quat("-Z", "Y").to_euler()
    cam.data.ortho_scale = scale


def render_to(path):
    bpy.context.scene.render.filepath = path
    bpy.ops.render.render(write_still=True)


def compose(tiles, cols, tile, out):
    """Lays square tiles (image paths, None for a gap) in rows of cols on a dark
    canvas and writes it as a JPEG."""
    import numpy as np
    rows = (len(tiles) + cols - 1) // cols
    W, H = cols * tile, rows * tile
    canvas = np.ones((H, W, 4), dtype=np.float32) * 0.15
    canvas[..., 3] = 1
    for i, t in enumerate(tiles):
        if t is None:
            continue
        img = bpy.data.images.load(t)
        px = np.array(img.pixels[:], dtype=np.float32).reshape(img.size[1], img.size[0], 4)
        r, c = divmod(i, cols)
        y0 = H - (r + 1) * tile
        canvas[y0:y0 + tile, c * tile:(c + 1) * tile] = px[:tile, :tile]
        bpy.data.images.remove(img)
    im = bpy.data.images.new("sheet", W, H)
    im.pixels = canvas.ravel()
    st = bpy.context.scene.render.image_settings
    st.file_format = "JPEG"
    st.quality = 85
    os.makedirs(os.path.dirname(out), exist_ok=True)
    im.save_render(out, scene=bpy.context.scene)
    st.file_format = "PNG"
