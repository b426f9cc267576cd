# Builds the monster figures (assets/q/mon/*.glb) from primitives, rigs them
# and keys their clips. Run headless:
#   blender -b --factory-startup --python-exit-code 1 --python tools/models/monsters.py -- [--only NAME ...] [--sheets]
#
# Blender is Z-up and the figures face -Y here; the glTF exporter turns that
# into Y-up facing +Z with the feet at y = 0, which is what the game loads.
import bpy
import math
import os
import random
import sys
from mathutils import Vector, Matrix, Quaternion, Euler

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(ROOT, "assets", "q", "mon")
DOCS = os.path.join(ROOT, "docs", "models")
FPS = 30

# ---------------------------------------------------------------- geometry


def V(x, f, z):
    """A point given as (right, forward, up); forward is Blender -Y."""
    return Vector((x, -f, z))


def _basis(t, ref=None):
    t = t.normalized()
    ref = ref or Vector((1, 0, 0))
    if abs(t.dot(ref)) > 0.92:
        ref = Vector((0, -1, 0)) if abs(t.dot(Vector((0, -1, 0)))) < 0.92 else Vector((0, 0, 1))
    u = (ref - t * t.dot(ref)).normalized()
    v = t.cross(u).normalized()
    return u, v


class Mesh:
    """Accumulates the parts of one figure: positions, faces, a material per
    face and bone weights per vertex."""

    def __init__(self):
        self.verts, self.faces, self.fmat, self.fsmooth, self.weights = [], [], [], [], []
        self.mats = []  # (name, rgb, emit, rough)
        self.mat_index = {}

    def mat(self, name, rgb, emit=0.0, rough=0.75):
        if name not in self.mat_index:
            self.mat_index[name] = len(self.mats)
            self.mats.append((name, rgb, emit, rough))
        return self.mat_index[name]

    def add(self, verts, faces, mat, weight, smooth=True):
        off = len(self.verts)
        for co in verts:
            self.verts.append(Vector(co))
            if callable(weight):
                w = weight(Vector(co))
            elif isinstance(weight, dict):
                w = weight
            else:
                w = {weight: 1.0}
            self.weights.append(w)
        for f in faces:
            self.faces.append(tuple(off + i for i in f))
            self.fmat.append(mat)
            self.fsmooth.append(smooth)

    def tris(self):
        return sum(len(f) - 2 for f in self.faces)


def ellipsoid(c, r, segs=12, rings=8, rot=None, top_cut=None):
    """Verts/faces of an ellipsoid; r is a scalar or (rx, rf, rz)."""
    if not isinstance(r, (tuple, list, Vector)):
        r = (r, r, r)
    rx, rf, rz = r
    rot = rot or Matrix.Identity(3)
    c = Vector(c)
    verts = [Vector((0, 0, rz))]
    for i in range(1, rings):
        th = math.pi * i / rings
        z = math.cos(th) * rz
        s = math.sin(th)
        for j in range(segs):
            ph = 2 * math.pi * j / segs
            verts.append(Vector((math.cos(ph) * s * rx, math.sin(ph) * s * rf, z)))
    verts.append(Vector((0, 0, -rz)))
    faces = []
    for j in range(segs):
        faces.append((0, 1 + (j + 1) % segs, 1 + j))
    for i in range(rings - 2):
        a = 1 + i * segs
        b = a + segs
        for j in range(segs):
            j2 = (j + 1) % segs
            faces.append((a + j, a + j2, b + j2, b + j))
    last = len(verts) - 1
    a = 1 + (rings - 2) * segs
    for j in range(segs):
        faces.append((last, a + j, a + (j + 1) % segs))
    verts = [c + rot @ v for v in verts]
    return verts, faces


def tube(points, radii, segs=8, ref=None, caps=(True, True)):
    """A tube through points; radii are scalars or (ra, rb) ellipse radii.
    Returns verts, faces and the ring index of each vertex."""
    pts = [Vector(p) for p in points]
    n = len(pts)
    verts, ring_of = [], []
    for i, p in enumerate(pts):
        if i == 0:
            t = pts[1] - pts[0]
        elif i == n - 1:
            t = pts[-1] - pts[-2]
        else:
            t = (pts[i + 1] - pts[i]).normalized() + (pts[i] - pts[i - 1]).normalized()
        u, v = _basis(t, ref)
        r = radii[i]
        ra, rb = (r, r) if not isinstance(r, (tuple, list)) else r
        for j in range(segs):
            a = 2 * math.pi * j / segs
            verts.append(p + u * (math.cos(a) * ra) + v * (math.sin(a) * rb))
            ring_of.append(i)
    faces = []
    for i in range(n - 1):
        a, b = i * segs, (i + 1) * segs
        for j in range(segs):
            j2 = (j + 1) % segs
            faces.append((a + j, b + j, b + j2, a + j2))
    if caps[0]:
        t = (pts[0] - pts[1]).normalized()
        r0 = radii[0] if not isinstance(radii[0], (tuple, list)) else max(radii[0])
        verts.append(pts[0] + t * r0 * 0.5)
        ring_of.append(0)
        ci = len(verts) - 1
        for j in range(segs):
            faces.append((ci, (j + 1) % segs, j))
    if caps[1]:
        t = (pts[-1] - pts[-2]).normalized()
        r1 = radii[-1] if not isinstance(radii[-1], (tuple, list)) else max(radii[-1])
        verts.append(pts[-1] + t * max(r1 * 0.5, 0.004))
        ring_of.append(n - 1)
        ci = len(verts) - 1
        a = (n - 1) * segs
        for j in range(segs):
            faces.append((ci, a + j, a + (j + 1) % segs))
    return verts, faces, ring_of


def cone(p0, p1, r, segs=6, ref=None):
    """A closed cone from a base disc at p0 to a tip at p1."""
    p0, p1 = Vector(p0), Vector(p1)
    u, v = _basis(p1 - p0, ref)
    verts = [p0 + u * (math.cos(2 * math.pi * j / segs) * r) + v * (math.sin(2 * math.pi * j / segs) * r)
             for j in range(segs)]
    verts.append(p1)
    verts.append(p0 + (p0 - p1).normalized() * r * 0.05)
    faces = []
    for j in range(segs):
        j2 = (j + 1) % segs
        faces.append((j, j2, segs))
        faces.append((j2, j, segs + 1))
    return verts, faces


def box(c, size, rot=None):
    sx, sf, sz = (s * 0.5 for s in size)
    rot = rot or Matrix.Identity(3)
    c = Vector(c)
    vs = []
    for z in (-sz, sz):
        for f in (-sf, sf):
            for x in (-sx, sx):
                vs.append(c + rot @ Vector((x, -f, z)))
    faces = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    return vs, faces


def rock(c, r, seed, subdiv=1, jitter=0.18, squash=(1, 1, 1)):
    """A faceted rock: an icosphere with jittered vertices."""
    import bmesh
    bm = bmesh.new()
    bmesh.ops.create_icosphere(bm, subdivisions=subdiv, radius=1.0)
    rnd = random.Random(seed)
    bm.verts.index_update()
    verts = []
    for v in bm.verts:
        k = 1.0 + rnd.uniform(-jitter, jitter)
        verts.append(Vector(c) + Vector((v.co.x * r * squash[0] * k, v.co.y * r * squash[1] * k, v.co.z * r * squash[2] * k)))
    faces = [tuple(v.index for v in f.verts) for f in bm.faces]
    bm.free()
    return verts, faces


def rot_x(deg):
    return Matrix.Rotation(math.radians(deg), 3, 'X')


def rot_y(deg):
    return Matrix.Rotation(math.radians(deg), 3, 'Y')


def rot_z(deg):
    return Matrix.Rotation(math.radians(deg), 3, 'Z')


def blend_z(bands):
    """Weights that blend between bones by height: bands = [(z, bone), ...]."""
    def w(co):
        z = co.z
        if z <= bands[0][0]:
            return {bands[0][1]: 1.0}
        for (z0, b0), (z1, b1) in zip(bands, bands[1:]):
            if z <= z1:
                t = (z - z0) / max(z1 - z0, 1e-6)
                t = t * t * (3 - 2 * t)
                if b0 == b1:
                    return {b0: 1.0}
                return {b0: 1.0 - t, b1: t}
        return {bands[-1][1]: 1.0}
    return w


# ---------------------------------------------------------------- figure


class Fig:
    """One figure under construction: its mesh, its bones and helpers that
    put parts on the mesh."""

    def __init__(self, name, family):
        self.name = name
        self.family = family
        self.m = Mesh()
        self.bones = []  # (name, head, tail, parent)
        self.extra = {}

    def bone(self, name, head, tail, parent=None):
        self.bones.append((name, Vector(head), Vector(tail), parent))

    def has_bone(self, name):
        return any(b[0] == name for b in self.bones)

    def col(self, name, rgb, emit=0.0, rough=0.75):
        return self.m.mat(name, rgb, emit, rough)

    # parts -------------------------------------------------------------
    def ell(self, c, r, mat, w, segs=12, rings=8, rot=None, smooth=True):
        vs, fs = ellipsoid(c, r, segs, rings, rot)
        self.m.add(vs, fs, mat, w, smooth)

    def cone(self, p0, p1, r, mat, w, segs=6, smooth=False):
        vs, fs = cone(p0, p1, r, segs)
        self.m.add(vs, fs, mat, w, smooth)

    def box(self, c, size, mat, w, rot=None):
        vs, fs = box(c, size, rot)
        self.m.add(vs, fs, mat, w, False)

    def rock(self, c, r, mat, w, seed, subdiv=1, jitter=0.18, squash=(1, 1, 1)):
        vs, fs = rock(c, r, seed, subdiv, jitter, squash)
        self.m.add(vs, fs, mat, w, False)

    def tube(self, pts, radii, mat, w, segs=8, ref=None, caps=(True, True), smooth=True):
        """w: a bone name, a callable, or a list of weight dicts per point."""
        vs, fs, ring = tube(pts, radii, segs, ref, caps)
        if isinstance(w, list):
            ws = [w[i] for i in ring]
            off = len(self.m.verts)
            self.m.add(vs, fs, mat, {}, smooth)
            for k, wd in enumerate(ws):
                self.m.weights[off + k] = wd if isinstance(wd, dict) else {wd: 1.0}
        else:
            self.m.add(vs, fs, mat, w, smooth)

    def limb(self, p0, p1, p2, r0, r1, r2, b0, b1, mat, segs=8, ref=None, caps=(True, True)):
        """A two-bone limb with a smooth bend: rings blend weights near the joint."""
        p0, p1, p2 = Vector(p0), Vector(p1), Vector(p2)
        pts, rad, ws = [], [], []
        for t, wt in ((0.0, 0), (0.4, 0), (0.75, 0.1), (0.9, 0.3)):
            pts.append(p0.lerp(p1, t)); rad.append(r0 + (r1 - r0) * t); ws.append({b0: 1 - wt, b1: wt} if wt else {b0: 1.0})
        pts.append(p1); rad.append(r1); ws.append({b0: 0.5, b1: 0.5})
        for t, wt in ((0.1, 0.7), (0.25, 0.9), (0.6, 1.0), (1.0, 1.0)):
            pts.append(p1.lerp(p2, t)); rad.append(r1 + (r2 - r1) * t)
            ws.append({b0: 1 - wt, b1: wt} if wt < 1 else {b1: 1.0})
        self.tube(pts, rad, mat, ws, segs, ref, caps)

    def eyes(self, c, spacing, r, w, pupil=0.55, look=(0, 1, 0), white=(0.97, 0.97, 0.95),
             dark=(0.06, 0.05, 0.07), brow=None, brow_mat=None, sclera=True, segs=10):
        """Two eyes: white sclera spheres with dark pupils in front. c is the
        midpoint between them; brow draws an angled bar above each."""
        mw = self.col("eye_white", white)
        md = self.col("eye_dark", dark, rough=0.3)
        for s in (1, -1):
            ec = Vector(c) + Vector((s * spacing, 0, 0))
            if sclera:
                self.ell(ec, r, mw, w, segs, max(6, segs - 4))
            pc = ec + V(look[0] * s * 0.1 * r, r * 0.72, look[2] * 0.15 * r)
            self.ell(pc, (r * pupil, r * pupil * 0.6, r * pupil), md, w, 8, 6)
            if brow is not None:
                bm = brow_mat if brow_mat is not None else md
                self.box(ec + V(0, r * 0.5, r * 1.05), (r * 1.5, r * 0.35, r * 0.32), bm, w,
                         rot=Matrix.Rotation(math.radians(brow * s), 3, 'Y'))

    def spikes(self, center, radii, dirs, length, r, mat, w, segs=5):
        """Cones standing on an ellipsoid surface along given (x, f, z) directions."""
        c = Vector(center)
        for d in dirs:
            d = Vector(V(*d)).normalized()
            p = c + Vector((d.x * radii[0], d.y * radii[1], d.z * radii[2])) * 0.92
            n = Vector((d.x / radii[0], d.y / radii[1], d.z / radii[2])).normalized()
            self.cone(p, p + n * length, r, mat, w, segs)


def surf(c, r, x, z, f_sign=1):
    """Point on the front (f_sign 1) of an ellipsoid at right x and height z."""
    rx, rf, rz = r
    dx, dz = (x - c[0]) / rx, (z - c[2]) / rz
    k = max(0.0, 1 - dx * dx - dz * dz)
    return Vector((x, c[1] - f_sign * rf * math.sqrt(k), z))


# ---------------------------------------------------------------- scene


def clear_scene():
    for coll in (bpy.data.objects, bpy.data.meshes, bpy.data.armatures, bpy.data.materials,
                 bpy.data.actions, bpy.data.cameras, bpy.data.lights, bpy.data.curves, bpy.data.images):
        for item in list(coll):
            coll.remove(item)
    sc = bpy.context.scene
    sc.render.fps = FPS
    sc.frame_start = 0
    sc.frame_end = 60


def make_material(name, rgb, emit, rough):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    bsdf = m.node_tree.nodes.get("Principled BSDF")
    bsdf.inputs["Base Color"].default_value = (rgb[0], rgb[1], rgb[2], 1.0)
    bsdf.inputs["Roughness"].default_value = rough
    bsdf.inputs["Specular"].default_value = 0.25
    if emit > 0:
        bsdf.inputs["Emission"].default_value = (rgb[0], rgb[1], rgb[2], 1.0)
        bsdf.inputs["Emission Strength"].default_value = emit
    m.diffuse_color = (rgb[0], rgb[1], rgb[2], 1.0)
    m.use_backface_culling = True
    return m


def realise(fig):
    """Turns a Fig into an armature object with a skinned mesh child."""
    sc = bpy.context.scene
    arm_data = bpy.data.armatures.new(fig.name + "_rig")
    arm = bpy.data.objects.new(fig.name, arm_data)
    sc.collection.objects.link(arm)
    bpy.context.view_layer.objects.active = arm
    arm.select_set(True)
    bpy.ops.object.mode_set(mode='EDIT')
    ebs = {}
    for name, head, tail, parent in fig.bones:
        eb = arm_data.edit_bones.new(name)
        eb.head, eb.tail = head, tail
        eb.roll = 0.0
        eb.use_deform = True
        if parent:
            eb.parent = ebs[parent]
            eb.use_connect = False
        ebs[name] = eb
    bpy.ops.object.mode_set(mode='OBJECT')

    m = fig.m
    me = bpy.data.meshes.new(fig.name + "_mesh")
    me.from_pydata([tuple(v) for v in m.verts], [], m.faces)
    for (name, rgb, emit, rough) in m.mats:
        me.materials.append(make_material(fig.name + "_" + name, rgb, emit, rough))
    me.polygons.foreach_set("material_index", m.fmat)
    me.polygons.foreach_set("use_smooth", m.fsmooth)
    me.validate(clean_customdata=False)
    me.update()
    ob = bpy.data.objects.new(fig.name + "_body", me)
    sc.collection.objects.link(ob)
    ob.parent = arm
    names = [b[0] for b in fig.bones]
    groups = {n: ob.vertex_groups.new(name=n) for n in names}
    for i, w in enumerate(m.weights):
        tot = sum(w.values())
        if tot <= 0:
            raise RuntimeError("%s: vertex %d has no weight" % (fig.name, i))
        for b, x in w.items():
            if x > 0:
                if b not in groups:
                    raise RuntimeError("%s: no bone %s" % (fig.name, b))
                groups[b].add([i], x / tot, 'REPLACE')
    mod = ob.modifiers.new("Armature", 'ARMATURE')
    mod.object = arm
    return arm, ob


# ---------------------------------------------------------------- clips


def ease(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def keys(t, ks):
    """Piecewise smooth interpolation of tuples/reals over (time, value) keys."""
    if t <= ks[0][0]:
        return ks[0][1]
    for (t0, v0), (t1, v1) in zip(ks, ks[1:]):
        if t <= t1:
            u = ease((t - t0) / max(t1 - t0, 1e-6))
            if isinstance(v0, (tuple, list)):
                return tuple(a + (b - a) * u for a, b in zip(v0, v1))
            return v0 + (v1 - v0) * u
    return ks[-1][1]


def bake_clips(arm, clips):
    """clips: [(name, frames, fn(t) -> {bone: {'r': deg xyz, 'l': xyz, 's': xyz}})].
    Rotations and offsets are given in armature axes relative to the parent."""
    arm.animation_data_create()
    rest = {b.name: b.matrix_local.to_quaternion() for b in arm.data.bones}
    for pb in arm.pose.bones:
        pb.rotation_mode = 'QUATERNION'
    for name, frames, fn in clips:
        act = bpy.data.actions.new(name)
        act.id_root = 'OBJECT'
        act.use_fake_user = True
        step = 2
        samples = list(range(0, frames, step)) + [frames]
        data = {pb.name: ([], [], []) for pb in arm.pose.bones}
        for fr in samples:
            pose = fn(fr / frames)
            for pb in arm.pose.bones:
                d = pose.get(pb.name, {})
                R = rest[pb.name]
                r = d.get('r', (0, 0, 0))
                qa = Euler((math.radians(r[0]), math.radians(r[1]), math.radians(r[2])), 'XYZ').to_quaternion()
                ql = R.inverted() @ qa @ R
                qs = data[pb.name][0]
                if qs and Quaternion(qs[-1]).dot(ql) < 0:
                    ql.negate()
                qs.append(tuple(ql))
                data[pb.name][1].append(tuple(R.inverted() @ Vector(d.get('l', (0, 0, 0)))))
                s = d.get('s', (1, 1, 1))
                data[pb.name][2].append((s[0], s[1], s[2]))
        for bname, (qs, ls, ss) in data.items():
            base = 'pose.bones["%s"].' % bname
            for path, vals, n in (("rotation_quaternion", qs, 4), ("location", ls, 3), ("scale", ss, 3)):
                for i in range(n):
                    fc = act.fcurves.new(base + path, index=i, action_group=bname)
                    fc.keyframe_points.add(len(samples))
                    co = []
                    for fr, v in zip(samples, vals):
                        co += [fr, v[i]]
                    fc.keyframe_points.foreach_set("co", co)
                    for kp in fc.keyframe_points:
                        kp.interpolation = 'BEZIER'
                        kp.handle_left_type = kp.handle_right_type = 'AUTO_CLAMPED'
                    fc.update()
        tr = arm.animation_data.nla_tracks.new()
        tr.name = name
        st = tr.strips.new(name, 0, act)
        st.name = name
    arm.animation_data.action = None


def export(arm, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    bpy.ops.export_scene.gltf(
        filepath=path, export_format='GLB', export_yup=True, export_apply=True,
        export_animations=True, export_force_sampling=True, export_nla_strips=True,
        export_anim_single_armature=True, export_reset_pose_bones=True, export_skins=True,
        export_cameras=False, export_lights=False, export_optimize_animation_size=True,
        export_texcoords=False, export_colors=False, export_frame_step=1)


# ================================================================ BLOB family
# Round bodies on two little feet that bite. Bones: root, body (lower half),
# top (upper half, eyes, hats), jaw (the mouth, scaled open for a bite),
# foot.L/R, hand.L/R and an optional tail.


def blob_base(f, R, body, sx=1.0, sf=0.92, sz=0.88, feet=None, hands=None, belly=None,
              eye_r=0.2, eye_gap=0.36, eye_z=0.28, brow=None, mouth=(0.1, 0.42, 0.28),
              mouth_z=-0.12, teeth=0, tail=False, segs=16, rings=10, pupil=0.55):
    """Builds the shared body and rig; returns (centre, radii, weights of body)."""
    rx, rf, rz = R * sx, R * sf, R * sz
    cz = rz + 0.1 * R
    c = Vector((0, 0, cz))
    f.extra.update(R=R, H=cz + rz, kind="blob")
    f.bone("root", (0, 0, 0), (0, 0, 0.3 * R))
    f.bone("body", (0, 0, 0.12 * R), (0, 0, cz), "root")
    f.bone("top", (0, 0, cz), (0, 0, cz + rz), "body")
    mc = surf(c, (rx, rf, rz), 0, cz + mouth_z * R) + V(0, -0.1 * R, 0)
    f.bone("jaw", mc, mc + Vector((0, 0, 0.3 * R)), "body")
    for s, side in ((1, "L"), (-1, "R")):
        f.bone("foot." + side, V(s * 0.42 * R, 0.12 * R, 0.3 * R), V(s * 0.42 * R, 0.12 * R, 0.0), "root")
        f.bone("hand." + side, V(s * rx * 0.8, 0.0, cz - 0.05 * R), V(s * rx * 1.2, 0.0, cz - 0.1 * R), "body")
    if tail:
        f.bone("tail", V(0, -rf * 0.8, cz - 0.2 * R), V(0, -rf * 1.3, cz), "body")
    wbody = blend_z([(cz - 0.25 * R, "body"), (cz + 0.35 * R, "top")])
    mb = f.col("body", body)
    f.ell(c, (rx, rf, rz), mb, wbody, segs, rings)
    if belly:
        mbl = f.col("belly", belly)
        f.ell(c + V(0, rf * 0.32, -rz * 0.22), (rx * 0.72, rf * 0.72, rz * 0.66), mbl, wbody, segs, rings)
    if feet:
        mfe = f.col("feet", feet)
        for s, side in ((1, "L"), (-1, "R")):
            f.ell(V(s * 0.42 * R, 0.16 * R, 0.11 * R), (0.2 * R, 0.26 * R, 0.12 * R), mfe, "foot." + side, 10, 6)
    if hands:
        mh = f.col("hands", hands)
        for s, side in ((1, "L"), (-1, "R")):
            f.ell(V(s * rx * 1.02, 0.05 * R, cz - 0.12 * R), (0.16 * R, 0.14 * R, 0.2 * R), mh, "hand." + side, 8, 6)
    if eye_r:
        ec = surf(c, (rx, rf, rz), 0, cz + eye_z * R) + V(0, -eye_r * R * 0.45, 0)
        f.eyes(ec, eye_gap * R, eye_r * R, "top", brow=brow, pupil=pupil)
    if mouth:
        mw, mh_, md = mouth
        mm = f.col("mouth", (0.35, 0.05, 0.08))
        f.ell(mc + V(0, 0.06 * R, 0), (mh_ * R, md * 0.35 * R, mw * R), mm, "jaw", 10, 6)
        if teeth:
            mt = f.col("teeth", (0.98, 0.96, 0.86))
            for i in range(teeth):
                x = (i - (teeth - 1) / 2) * mh_ * R * 1.4 / max(teeth, 1)
                f.cone(mc + V(x, 0.1 * R, mw * R * 0.75), mc + V(x, 0.12 * R, mw * R * 0.05), 0.045 * R, mt, "jaw", 4)
    return c, (rx, rf, rz), wbody


def blob_clips(f):
    R = f.extra["R"]

    def walk(t):
        a = 2 * math.pi * t
        hop = abs(math.sin(a))
        sq = 0.07 * math.cos(2 * a)
        return {
            "root": {"l": (0, 0, 0.1 * R * hop), "r": (0, 7 * math.sin(a), 0)},
            "body": {"s": (1 + sq, 1 - sq, 1 + sq)},
            "top": {"r": (5 * math.sin(2 * a), 0, 3 * math.sin(a))},
            "foot.L": {"l": (0, -0.16 * R * math.cos(a), max(0, math.sin(a)) * 0.14 * R)},
            "foot.R": {"l": (0, 0.16 * R * math.cos(a), max(0, -math.sin(a)) * 0.14 * R)},
            "hand.L": {"r": (25 * math.sin(a), 0, 0)},
            "hand.R": {"r": (-25 * math.sin(a), 0, 0)},
            "jaw": {"s": (1, 1 + 0.1 * math.sin(2 * a), 1)},
            "tail": {"r": (0, 0, 25 * math.sin(2 * a))},
        }

    def idle(t):
        a = 2 * math.pi * t
        b = 0.045 * math.sin(a)
        return {
            "body": {"s": (1 - b * 0.6, 1 + b, 1 - b * 0.6)},
            "top": {"r": (3 * math.sin(a), 0, 6 * math.sin(a + 1.0))},
            "hand.L": {"r": (0, -10 - 8 * math.sin(a), 0)},
            "hand.R": {"r": (0, 10 + 8 * math.sin(a), 0)},
            "jaw": {"s": (1, 1 + 0.12 * math.sin(2 * a), 1)},
            "tail": {"r": (0, 0, 15 * math.sin(2 * a))},
        }

    def bite(t):
        lf = keys(t, [(0, 0), (0.35, -0.14), (0.5, 0.4), (0.62, 0.38), (1, 0)])
        tilt = keys(t, [(0, 0), (0.35, -20), (0.5, 18), (0.65, 12), (1, 0)])
        jaw = keys(t, [(0, 1), (0.35, 2.1), (0.47, 2.2), (0.55, 0.45), (0.7, 0.6), (1, 1)])
        sq = keys(t, [(0, 0), (0.35, 0.1), (0.5, -0.1), (0.7, 0.03), (1, 0)])
        hz = keys(t, [(0, 0), (0.35, 0), (0.45, 0.12), (0.6, 0), (1, 0)])
        return {
            "root": {"l": (0, -lf * R, hz * R), "r": (tilt * 0.3, 0, 0)},
            "body": {"s": (1 + sq, 1 - sq, 1 + sq)},
            "top": {"r": (tilt, 0, 0)},
            "jaw": {"s": (1 + (jaw - 1) * 0.3, jaw, 1 + (jaw - 1) * 0.2)},
            "hand.L": {"r": (-tilt * 2, -20 * ease(t * 3), 0)},
            "hand.R": {"r": (-tilt * 2, 20 * ease(t * 3), 0)},
            "foot.L": {"l": (0, -lf * R * 0.3, 0)},
            "foot.R": {"l": (0, -lf * R * 0.3, 0)},
            "tail": {"r": (0, 0, tilt)},
        }

    def death(t):
        up = keys(t, [(0, 0), (0.2, 0.22), (0.4, 0), (1, 0)])
        sx = keys(t, [(0, 0), (0.2, -0.12), (0.42, 0.35), (0.55, 0.25), (1, 0.3)])
        sy = keys(t, [(0, 0), (0.2, 0.15), (0.42, -0.62), (0.55, -0.5), (1, -0.55)])
        roll = keys(t, [(0, 0), (0.2, -8), (0.45, 18), (1, 16)])
        jaw = keys(t, [(0, 1), (0.2, 1.8), (0.5, 1.4), (1, 1.4)])
        return {
            "root": {"l": (0, 0, up * R), "r": (-roll * 0.6, roll, 0)},
            "body": {"s": (1 + sx, 1 + sy, 1 + sx)},
            "top": {"r": (-roll, 0, 0)},
            "jaw": {"s": (1, jaw, 1)},
            "foot.L": {"l": (0.18 * R * ease(t * 2), -0.1 * R * ease(t * 2), 0)},
            "foot.R": {"l": (-0.18 * R * ease(t * 2), -0.1 * R * ease(t * 2), 0)},
            "hand.L": {"r": (0, -50 * ease(t * 2), 0)},
            "hand.R": {"r": (0, 50 * ease(t * 2), 0)},
            "tail": {"r": (30 * ease(t * 2), 0, 0)},
        }

    def hit(t):
        k = keys(t, [(0, 0), (0.22, 1), (0.6, -0.25), (1, 0)])
        return {
            "root": {"l": (0, 0.12 * R * k, 0), "r": (-6 * k, 0, 0)},
            "body": {"s": (1 + 0.14 * k, 1 - 0.14 * k, 1 + 0.14 * k)},
            "top": {"r": (-16 * k, 0, 4 * k)},
            "jaw": {"s": (1, 1 + 0.6 * max(k, 0), 1)},
            "hand.L": {"r": (0, -40 * k, 0)},
            "hand.R": {"r": (0, 40 * k, 0)},
        }

    return [("Walk", 20, walk), ("Idle", 48, idle), ("Bite_Front", 24, bite),
            ("Death", 36, death), ("HitRecieve", 14, hit)]


def m_Blob_Orc(f):
    R = 0.5
    c, r, wb = blob_base(f, R, (0.42, 0.68, 0.25), feet=(0.36, 0.24, 0.14), hands=(0.42, 0.68, 0.25),
                         belly=(0.62, 0.78, 0.4), brow=-22, eye_r=0.17, eye_z=0.22, mouth=(0.09, 0.3, 0.3),
                         mouth_z=-0.15, teeth=0)
    mt = f.col("tusk", (0.98, 0.95, 0.82))
    mc = surf(c, r, 0, c.z - 0.15 * R)
    for s in (1, -1):
        f.cone(mc + V(s * 0.2 * R, 0.04 * R, -0.06 * R), mc + V(s * 0.26 * R, 0.1 * R, 0.22 * R), 0.06 * R, mt, "jaw", 5)
        # pointed ears sweep out and back
        f.cone(V(s * r[0] * 0.82, -0.05 * R, c.z + 0.3 * R), V(s * r[0] * 1.45, -0.2 * R, c.z + 0.45 * R),
               0.12 * R, f.col("body", (0.42, 0.68, 0.25)), "top", 6)
    ml = f.col("leather", (0.45, 0.27, 0.14))
    # loincloth belt and a shoulder strap
    vs, fs, _ = tube([c + Vector((0, 0, -0.5 * R)), c + Vector((0, 0, -0.38 * R))],
                     [(r[0] * 0.9, r[1] * 0.88), (r[0] * 0.95, r[1] * 0.94)], 16, caps=(False, False))
    f.m.add(vs, fs, ml, "body", True)
    mhelm = f.col("helmet", (0.5, 0.5, 0.55), rough=0.4)
    # a little iron cap with a spike
    f.ell(c + Vector((0, 0.05 * R, 0.62 * R)), (0.45 * R, 0.42 * R, 0.3 * R), mhelm, "top", 10, 6)
    f.cone(c + Vector((0, 0.05 * R, 0.88 * R)), c + Vector((0, 0.05 * R, 1.15 * R)), 0.08 * R, mhelm, "top", 6)



# ================================================================ BIG family
# Bipeds with arms. Bones: root, hips, spine, chest, head, upperarm/forearm/
# hand, thigh/shin/foot per side, optional tail and tail2. The weapon rides
# hand.R.

BIG_DEFAULT = dict(
    leg=0.8, hip_w=0.17, thigh_r=0.13, knee_r=0.1, shin_r=0.09, foot=(0.11, 0.2, 0.08), foot_f=0.06,
    torso=[(0.0, 0.25, 0.19), (0.18, 0.27, 0.2), (0.45, 0.31, 0.22), (0.62, 0.3, 0.21), (0.74, 0.17, 0.14)],
    chest_f=0.0, sh_z=0.6, sh_w=0.33, ua=0.34, fa=0.32, arm_r=(0.085, 0.07, 0.06), fist=0.085,
    head_c=(0, 0.0, 0.28), head_r=(0.24, 0.23, 0.24), head_segs=14, head_rings=9,
    skin=(0.6, 0.6, 0.6), legs=None, torso_col=None, arms=None, hands=None, feet_col=None,
    tail=None, eye_r=0.075, eye_gap=0.1, eye_z=0.05, brow=None, pupil=0.55, neck=True)


def big_base(f, **kw):
    P = dict(BIG_DEFAULT)
    P.update(kw)
    hz = P["leg"]
    T = P["torso"]
    top = hz + T[-1][0]
    ms = f.col("skin", P["skin"])
    ml = f.col("legs", P["legs"]) if P["legs"] else ms
    mt = f.col("torso", P["torso_col"]) if P["torso_col"] else ms
    ma = f.col("arms", P["arms"]) if P["arms"] else ms
    mh = f.col("hands", P["hands"]) if P["hands"] else ms
    mf = f.col("feet", P["feet_col"]) if P["feet_col"] else ml
    hc = Vector((0, -P["head_c"][1], top + P["head_c"][2]))
    f.extra.update(kind="big", P=P, hz=hz, top=top, head=hc, H=hc.z + P["head_r"][2])
    f.bone("root", (0, 0, 0), (0, 0, 0.2))
    f.bone("hips", (0, 0, hz), (0, 0, hz + 0.15), "root")
    f.bone("spine", (0, 0, hz + 0.15), (0, 0, hz + T[-1][0] * 0.5), "hips")
    f.bone("chest", (0, 0, hz + T[-1][0] * 0.5), (0, 0, top), "spine")
    f.bone("head", (0, 0, top), (0, 0, top + P["head_r"][2] * 2), "chest")
    wt = blend_z([(hz + 0.04, "hips"), (hz + T[-1][0] * 0.35, "spine"), (hz + T[-1][0] * 0.7, "chest"),
                  (top - 0.02, "chest"), (top + 0.06, "head")])
    pts = [V(0, P["chest_f"] * min(1.0, z / max(T[-1][0], 1e-3)) * 1.0, hz + z) for z, _, _ in T]
    f.tube(pts, [(rx, rf) for _, rx, rf in T], mt, wt, 14)
    if P["neck"]:
        f.tube([V(0, 0, top - 0.05), V(0, 0, top + 0.08)], [P["head_r"][0] * 0.45] * 2, ms, wt, 10)
    f.ell(hc, P["head_r"], ms, "head", P["head_segs"], P["head_rings"])
    if P["eye_r"]:
        ec = surf(hc, P["head_r"], 0, hc.z + P["eye_z"]) + V(0, -P["eye_r"] * 0.4, 0)
        f.eyes(ec, P["eye_gap"], P["eye_r"], "head", brow=P["brow"], pupil=P["pupil"])
    shz = hz + P["sh_z"]
    sw = P["sh_w"]
    for s, side in ((1, "L"), (-1, "R")):
        sh = V(s * sw, P["chest_f"] * 0.8, shz)
        el = sh + V(s * 0.05, -0.03, -P["ua"])
        wr = el + V(s * 0.02, 0.08, -P["fa"])
        f.bone("upperarm." + side, sh, el, "chest")
        f.bone("forearm." + side, el, wr, "upperarm." + side)
        f.bone("hand." + side, wr, wr + Vector((0, 0, -0.1)), "forearm." + side)
        r0, r1, r2 = P["arm_r"]
        f.limb(sh + V(-s * 0.04, 0, 0.02), el, wr, r0, r1, r2, "upperarm." + side, "forearm." + side, ma, 8)
        if P["fist"]:
            f.ell(wr + Vector((0, 0, -P["fist"] * 0.6)), P["fist"], mh, "hand." + side, 10, 7)
        hp = V(s * P["hip_w"], 0, hz)
        kn = V(s * (P["hip_w"] + 0.01), 0.04, hz * 0.5)
        an = V(s * (P["hip_w"] + 0.015), 0, P["foot"][2] * 1.1)
        f.bone("thigh." + side, hp, kn, "hips")
        f.bone("shin." + side, kn, an, "thigh." + side)
        toe = an + V(0, P["foot"][1] * 0.9, -an.z + 0.02)
        f.bone("foot." + side, an, toe, "shin." + side)
        f.limb(hp + Vector((0, 0, 0.06)), kn, an, P["thigh_r"], P["knee_r"], P["shin_r"],
               "thigh." + side, "shin." + side, ml, 8)
        fx, ff, fz = P["foot"]
        f.ell(an + V(0, P["foot_f"], -an.z + fz * 0.9), (fx, ff, fz), mf, "foot." + side, 10, 6)
    if P["tail"]:
        ln, r0, col = P["tail"]
        mtl = f.col("tail", col) if col else ms
        t0 = V(0, -0.15, hz + 0.05)
        t1 = t0 + V(0, -ln * 0.5, -0.05)
        t2 = t1 + V(0, -ln * 0.5, 0.12)
        f.bone("tail", t0, t1, "hips")
        f.bone("tail2", t1, t2, "tail")
        f.limb(t0 + V(0, 0.08, 0), t1, t2, r0, r0 * 0.7, r0 * 0.25, "tail", "tail2", mtl, 8)
    return P


def hand_pt(f, side="R", down=0.06):
    """Where a held item's grip sits (wrist minus a little)."""
    for n, h, t, p in f.bones:
        if n == "hand." + side:
            return h + Vector((0, 0, -down))
    raise KeyError(side)


def weapon_shaft(f, p_grip, length, r, mat, up=0.35, fwd=0.0, side="R"):
    """A straight shaft through the grip pointing mostly up and returns its tip."""
    d = V(0, fwd, 1).normalized()
    a = p_grip - d * (length * up)
    b = p_grip + d * (length * (1 - up))
    f.tube([a, b], [r, r * 0.9], mat, "hand." + side, 6)
    return b, d


def big_clips(f):
    H = f.extra["H"]

    def legs(a, amp, knee, lean=0.0):
        out = {}
        for s, side, ph in ((1, "L", 0.0), (-1, "R", math.pi)):
            th = -amp * math.sin(a + ph)
            kn = 6 + knee * max(0.0, math.cos(a + ph))
            out["thigh." + side] = {"r": (th - lean, 0, 0)}
            out["shin." + side] = {"r": (kn, 0, 0)}
            out["foot." + side] = {"r": (-(th + kn) * 0.6 + lean * 0.5, 0, 0)}
        return out

    def arms_swing(a, amp, bend):
        out = {}
        for s, side, ph in ((1, "L", math.pi), (-1, "R", 0.0)):
            out["upperarm." + side] = {"r": (-amp * math.sin(a + ph), -s * 8, 0)}
            out["forearm." + side] = {"r": (-bend - amp * 0.4 * max(0, -math.sin(a + ph)), 0, 0)}
        return out

    def walk(t):
        a = 2 * math.pi * t
        p = legs(a, 24, 34)
        p.update(arms_swing(a, 22, 12))
        p["root"] = {"l": (0, 0, -0.012 * H * (1 - math.cos(2 * a)))}
        p["hips"] = {"r": (0, 3 * math.sin(a), 7 * math.sin(a))}
        p["spine"] = {"r": (4, 0, -5 * math.sin(a))}
        p["chest"] = {"r": (0, 0, -4 * math.sin(a))}
        p["head"] = {"r": (-3, 0, 2 * math.sin(a))}
        p["tail"] = {"r": (0, 0, 14 * math.sin(a))}
        p["tail2"] = {"r": (0, 0, 16 * math.sin(a - 0.8))}
        return p

    def run(t):
        a = 2 * math.pi * t
        p = legs(a, 40, 65, 8)
        p.update(arms_swing(a, 42, 55))
        p["root"] = {"l": (0, 0, 0.03 * H * abs(math.sin(a)) - 0.03 * H)}
        p["hips"] = {"r": (8, 0, 10 * math.sin(a))}
        p["spine"] = {"r": (10, 0, -8 * math.sin(a))}
        p["chest"] = {"r": (2, 0, -6 * math.sin(a))}
        p["head"] = {"r": (-12, 0, 0)}
        p["tail"] = {"r": (-10, 0, 18 * math.sin(a))}
        p["tail2"] = {"r": (-5, 0, 20 * math.sin(a - 0.8))}
        return p

    def idle(t):
        a = 2 * math.pi * t
        b = math.sin(a)
        return {
            "root": {"l": (0, 0, -0.006 * H * (1 + b))},
            "thigh.L": {"r": (-4 - 2 * b, 0, 0)}, "thigh.R": {"r": (-4 - 2 * b, 0, 0)},
            "shin.L": {"r": (8 + 4 * b, 0, 0)}, "shin.R": {"r": (8 + 4 * b, 0, 0)},
            "foot.L": {"r": (-4 - 2 * b, 0, 0)}, "foot.R": {"r": (-4 - 2 * b, 0, 0)},
            "spine": {"r": (2 + 2 * b, 0, 0)},
            "chest": {"r": (-2 * b, 0, 0), "s": (1 + 0.02 * b, 1, 1 + 0.02 * b)},
            "head": {"r": (3 * b, 0, 10 * math.sin(a * 1 + 0.5))},
            "upperarm.L": {"r": (-4 * b, -6 - 3 * b, 0)}, "upperarm.R": {"r": (-4 * b, 6 + 3 * b, 0)},
            "forearm.L": {"r": (-14, 0, 0)}, "forearm.R": {"r": (-14, 0, 0)},
            "tail": {"r": (0, 0, 10 * math.sin(a))}, "tail2": {"r": (0, 0, 12 * math.sin(a - 0.8))},
        }

    def punch(t):
        ks = [(0, 0), (0.35, 1), (0.48, 2), (0.62, 2), (1, 0)]
        def k(v0, v1, v2):
            return keys(t, [(0, v0), (0.35, v1), (0.48, v2), (0.62, v2), (1, v0)])
        return {
            "root": {"l": (0, -k(0, -0.02, 0.06) * H, -k(0, 0.02, 0.03) * H)},
            "hips": {"r": (0, 0, k(0, -12, 14))},
            "spine": {"r": (k(2, -4, 14), 0, k(0, -10, 12))},
            "chest": {"r": (0, 0, k(0, -18, 18))},
            "head": {"r": (k(0, 6, -8), 0, k(0, 20, -20))},
            "upperarm.R": {"r": (k(0, 40, -92), k(0, 25, 8), 0)},
            "forearm.R": {"r": (k(-10, -110, -5), 0, 0)},
            "upperarm.L": {"r": (k(0, -40, 30), k(0, -15, -20), 0)},
            "forearm.L": {"r": (k(-10, -80, -40), 0, 0)},
            "thigh.L": {"r": (k(-3, -20, -32), 0, 0)}, "shin.L": {"r": (k(6, 20, 30), 0, 0)},
            "foot.L": {"r": (k(-3, 0, 2), 0, 0)},
            "thigh.R": {"r": (k(-3, 10, 18), 0, 0)}, "shin.R": {"r": (k(6, 10, 12), 0, 0)},
            "foot.R": {"r": (k(-3, -20, -30), 0, 0)},
            "tail": {"r": (0, 0, k(0, 15, -20))},
        }

    def weapon(t):
        def k(v0, v1, v2):
            return keys(t, [(0, v0), (0.38, v1), (0.5, v2), (0.66, v2), (1, v0)])
        return {
            "root": {"l": (0, -k(0, -0.02, 0.05) * H, -k(0, 0.0, 0.05) * H)},
            "spine": {"r": (k(2, -14, 26), 0, k(0, -8, 6))},
            "chest": {"r": (k(0, -6, 8), 0, k(0, -16, 14))},
            "head": {"r": (k(0, 10, -18), 0, 0)},
            "upperarm.R": {"r": (k(0, -165, -55), k(0, 10, 0), 0)},
            "forearm.R": {"r": (k(-10, -55, -5), 0, 0)},
            "upperarm.L": {"r": (k(0, -60, 20), k(0, -20, -25), 0)},
            "forearm.L": {"r": (k(-10, -60, -20), 0, 0)},
            "thigh.L": {"r": (k(-3, -18, -30), 0, 0)}, "shin.L": {"r": (k(6, 18, 34), 0, 0)},
            "foot.L": {"r": (k(-3, 0, -4), 0, 0)},
            "thigh.R": {"r": (k(-3, 12, 14), 0, 0)}, "shin.R": {"r": (k(6, 8, 26), 0, 0)},
            "foot.R": {"r": (k(-3, -20, -36), 0, 0)},
            "tail": {"r": (k(0, -15, 20), 0, 0)},
        }

    def death(t):
        def k(*vs):
            return keys(t, list(zip((0, 0.18, 0.42, 0.62, 0.72, 1.0), vs)))
        fall = k(0, 0, -40, -92, -86, -88)
        return {
            "root": {"r": (fall, 0, k(0, 0, 5, 8, 8, 8)), "l": (0, 0, k(0, -0.02, -0.04, 0.1, 0.1, 0.1) * H)},
            "spine": {"r": (k(0, -18, -8, 4, 0, 2), 0, 0)},
            "chest": {"r": (k(0, -10, -4, 0, -4, -2), 0, 0)},
            "head": {"r": (k(0, -25, -10, 10, -6, 0), 0, k(0, 0, 10, 20, 25, 25))},
            "upperarm.L": {"r": (k(0, 20, -30, -40, -35, -38), k(0, -30, -60, -70, -65, -68), 0)},
            "upperarm.R": {"r": (k(0, 20, -30, -40, -35, -38), k(0, 30, 60, 70, 65, 68), 0)},
            "forearm.L": {"r": (k(-10, -20, -30, -10, -15, -12), 0, 0)},
            "forearm.R": {"r": (k(-10, -20, -30, -10, -15, -12), 0, 0)},
            "thigh.L": {"r": (k(0, -15, -30, -5, -10, -8), 0, 0)}, "shin.L": {"r": (k(5, 30, 40, 10, 14, 12), 0, 0)},
            "thigh.R": {"r": (k(0, -8, -20, -15, -18, -16), k(0, 0, 5, 10, 10, 10), 0)},
            "shin.R": {"r": (k(5, 20, 30, 20, 24, 22), 0, 0)},
            "foot.L": {"r": (k(0, -10, 0, 20, 20, 20), 0, 0)}, "foot.R": {"r": (k(0, -10, 0, 20, 20, 20), 0, 0)},
            "tail": {"r": (k(0, 0, 20, 30, 25, 25), 0, 0)},
        }

    def hit(t):
        k = keys(t, [(0, 0), (0.25, 1), (0.6, -0.15), (1, 0)])
        return {
            "root": {"l": (0, 0.04 * H * k, 0)},
            "spine": {"r": (-14 * k, 0, 4 * k)},
            "chest": {"r": (-8 * k, 0, -6 * k)},
            "head": {"r": (-20 * k, 0, 8 * k)},
            "upperarm.L": {"r": (25 * k, -20 * k, 0)}, "upperarm.R": {"r": (25 * k, 20 * k, 0)},
            "forearm.L": {"r": (-30 * k, 0, 0)}, "forearm.R": {"r": (-30 * k, 0, 0)},
            "thigh.L": {"r": (-10 * k, 0, 0)}, "shin.L": {"r": (15 * k, 0, 0)},
            "thigh.R": {"r": (8 * k, 0, 0)}, "shin.R": {"r": (10 * k, 0, 0)},
            "foot.R": {"r": (-18 * k, 0, 0)},
        }

    return [("Walk", 24, walk), ("Run", 16, run), ("Idle", 48, idle), ("Punch", 24, punch),
            ("Weapon", 30, weapon), ("Death", 40, death), ("HitReact", 16, hit)]


# ================================================================ FLY family
# Flyers and hoverers. Bones: root, body, head, wing.L/R (+ wing2 for big
# wings), arm.L/R, tail/tail2, leg.L/R. Parts sit above y = 0; the game adds
# the hover height.


def fly_base(f, body_c, body_r, body_col, head_c=None, head_r=None, head_col=None,
             wing_root=None, wing2=False, arms=None, tail=None, legs=None, body_segs=14, body_rings=9):
    bc = Vector(body_c)
    f.extra.update(kind="fly", body=bc, H=(head_c[2] + head_r[2]) if head_c else bc.z + body_r[2])
    f.bone("root", (0, 0, 0), (0, 0, 0.2))
    f.bone("body", bc - Vector((0, 0, body_r[2] * 0.8)), bc + Vector((0, 0, body_r[2] * 0.6)), "root")
    mb = f.col("body", body_col)
    if body_r:
        f.ell(bc, body_r, mb, "body", body_segs, body_rings)
    if head_c:
        hc = Vector(head_c)
        f.bone("head", hc - Vector((0, 0, head_r[2] * 0.8)), hc + Vector((0, 0, head_r[2])), "body")
        mh = f.col("head", head_col) if head_col else mb
        f.ell(hc, head_r, mh, "head", 14, 9)
    else:
        f.bone("head", bc + Vector((0, 0, body_r[2] * 0.6)), bc + Vector((0, 0, body_r[2] * 1.2)), "body")
    if wing_root:
        wr, span = Vector(wing_root[0]), wing_root[1]
        for s, side in ((1, "L"), (-1, "R")):
            r0 = Vector((s * wr.x, wr.y, wr.z))
            r1 = r0 + Vector((s * span * (0.5 if wing2 else 1.0), 0, span * 0.15))
            f.bone("wing." + side, r0, r1, "body")
            if wing2:
                f.bone("wing2." + side, r1, r1 + Vector((s * span * 0.5, 0, 0.0)), "wing." + side)
    if arms:
        sh, ln = Vector(arms[0]), arms[1]
        for s, side in ((1, "L"), (-1, "R")):
            p = Vector((s * sh.x, sh.y, sh.z))
            f.bone("arm." + side, p, p + Vector((s * 0.1 * ln, -0.2 * ln, -ln)), "body")
    if tail:
        t0, t1, t2 = (Vector(x) for x in tail)
        f.bone("tail", t0, t1, "body")
        f.bone("tail2", t1, t2, "tail")
    if legs:
        hp, ln = Vector(legs[0]), legs[1]
        for s, side in ((1, "L"), (-1, "R")):
            p = Vector((s * hp.x, hp.y, hp.z))
            f.bone("leg." + side, p, p + Vector((0, 0, -ln)), "body")
    return bc


def wing_membrane(f, side, pts_rel, mat, thick=0.02, w="wing"):
    """A flat wing from a polygon outline (x out, f, z) given for the left side;
    weights blend wing -> wing2 outwards when the rig has wing2."""
    s = 1 if side == "L" else -1
    root = None
    for n, h, t, p in f.bones:
        if n == "wing." + side:
            root, tip = h, t
    outl = [root + Vector((s * x, -fw, z)) for x, fw, z in pts_rel]
    n = len(outl)
    top = [p + Vector((0, 0, thick * 0.5)) for p in outl]
    bot = [p - Vector((0, 0, thick * 0.5)) for p in outl]
    verts = top + bot
    faces = [tuple(range(n)) if s < 0 else tuple(reversed(range(n))),
             tuple(range(n, 2 * n)) if s > 0 else tuple(reversed(range(n, 2 * n)))]
    for i in range(n):
        j = (i + 1) % n
        faces.append((i, j, n + j, n + i) if s > 0 else (j, i, n + i, n + j))
    has2 = f.has_bone("wing2." + side)
    span = abs((tip - root).x)

    def wt(co):
        if not has2:
            return {"wing." + side: 1.0}
        d = abs(co.x - root.x) / max(span, 1e-4)
        u = ease((d - 0.75) / 0.5)
        return {"wing." + side: 1 - u, "wing2." + side: u} if 0 < u < 1 else ({"wing2." + side: 1.0} if u >= 1 else {"wing." + side: 1.0})
    # triangulate the caps as fans so they stay planar
    faces2 = []
    for fc in faces[:2]:
        for k in range(1, len(fc) - 1):
            faces2.append((fc[0], fc[k], fc[k + 1]))
    f.m.add(verts, faces2 + faces[2:], mat, wt, False)


def fly_clips(f):
    H = f.extra["H"]
    bz = f.extra["body"].z

    def wings(a, amp, mid=0.0, lag=0.9):
        out = {}
        for s, side in ((1, "L"), (-1, "R")):
            out["wing." + side] = {"r": (0, -s * (mid + amp * math.cos(a)), 0)}
            out["wing2." + side] = {"r": (0, -s * (amp * 0.5 * math.cos(a - lag)), 0)}
        return out

    def idle(t):
        a = 2 * math.pi * t
        p = wings(3 * a, 38, 8)
        p["root"] = {"l": (0, 0, 0.05 * H * math.sin(a))}
        p["body"] = {"r": (4 * math.sin(a), 0, 3 * math.sin(a))}
        p["head"] = {"r": (-3 * math.sin(a), 0, 8 * math.sin(a + 1))}
        p["arm.L"] = {"r": (-10 + 8 * math.sin(a), -10, 0)}
        p["arm.R"] = {"r": (-10 + 8 * math.sin(a), 10, 0)}
        p["tail"] = {"r": (10 * math.sin(a), 0, 10 * math.sin(a + 1))}
        p["tail2"] = {"r": (15 * math.sin(a - 1), 0, 12 * math.sin(a))}
        p["leg.L"] = {"r": (8 * math.sin(a), 0, 0)}
        p["leg.R"] = {"r": (8 * math.sin(a + 0.6), 0, 0)}
        return p

    def fast(t):
        a = 2 * math.pi * t
        p = wings(4 * a, 50, 5)
        p["root"] = {"l": (0, 0, 0.04 * H * math.sin(2 * a))}
        p["body"] = {"r": (24 + 3 * math.sin(2 * a), 0, 0)}
        p["head"] = {"r": (-16, 0, 0)}
        p["arm.L"] = {"r": (45, -15, 0)}
        p["arm.R"] = {"r": (45, 15, 0)}
        p["tail"] = {"r": (-18 + 8 * math.sin(2 * a), 0, 6 * math.sin(a))}
        p["tail2"] = {"r": (-10 + 12 * math.sin(2 * a - 1), 0, 0)}
        p["leg.L"] = {"r": (35, 0, 0)}
        p["leg.R"] = {"r": (35, 0, 0)}
        return p

    def punch(t):
        a = 2 * math.pi * t
        p = wings(3 * a, 42, 8)

        def k(v0, v1, v2):
            return keys(t, [(0, v0), (0.35, v1), (0.5, v2), (0.62, v2), (1, v0)])
        p["root"] = {"l": (0, -k(0, -0.06, 0.16) * H, k(0, 0.03, -0.02) * H)}
        p["body"] = {"r": (k(0, -10, 18), 0, k(0, -20, 22))}
        p["head"] = {"r": (k(0, 8, -10), 0, k(0, 12, -12))}
        p["arm.R"] = {"r": (k(-10, 60, -100), k(10, 25, 5), 0)}
        p["arm.L"] = {"r": (k(-10, -30, 30), k(-10, -10, -20), 0)}
        p["tail"] = {"r": (k(0, 15, -20), 0, 0)}
        return p

    def headbutt(t):
        a = 2 * math.pi * t
        p = wings(3 * a, 45, 5)

        def k(v0, v1, v2):
            return keys(t, [(0, v0), (0.35, v1), (0.52, v2), (0.64, v2), (1, v0)])
        p["root"] = {"l": (0, -k(0, -0.1, 0.22) * H, k(0, 0.05, -0.03) * H)}
        p["body"] = {"r": (k(0, -28, 42), 0, 0)}
        p["head"] = {"r": (k(0, -12, 25), 0, 0)}
        p["arm.L"] = {"r": (k(-10, -40, 50), -20, 0)}
        p["arm.R"] = {"r": (k(-10, -40, 50), 20, 0)}
        p["tail"] = {"r": (k(0, 25, -30), 0, 0)}
        p["tail2"] = {"r": (k(0, 20, -20), 0, 0)}
        return p

    def death(t):
        def k(*vs):
            return keys(t, list(zip((0, 0.15, 0.45, 0.7, 0.8, 1.0), vs)))
        drop = k(0, 0.08, -0.4, -0.92, -0.86, -0.88)
        p = {
            "root": {"l": (0, 0, drop * bz), "r": (k(0, -15, 40, 88, 82, 85), 0, k(0, 0, 20, 35, 35, 35))},
            "body": {"r": (k(0, -10, 0, 0, 0, 0), 0, 0)},
            "head": {"r": (k(0, -30, 10, 20, 10, 15), 0, k(0, 0, 15, 25, 25, 25))},
            "arm.L": {"r": (k(0, -40, 30, 50, 45, 48), k(0, -40, -50, -60, -60, -60), 0)},
            "arm.R": {"r": (k(0, -40, 30, 50, 45, 48), k(0, 40, 50, 60, 60, 60), 0)},
            "tail": {"r": (k(0, 20, -10, -20, -20, -20), 0, 0)},
            "tail2": {"r": (k(0, 20, -10, -20, -20, -20), 0, 0)},
        }
        for s, side in ((1, "L"), (-1, "R")):
            p["wing." + side] = {"r": (0, -s * k(0, 50, -30, 10, 0, 5), 0)}
            p["wing2." + side] = {"r": (0, -s * k(0, 20, -20, -10, -14, -12), 0)}
        return p

    def hit(t):
        a = 2 * math.pi * t
        k = keys(t, [(0, 0), (0.25, 1), (0.6, -0.15), (1, 0)])
        p = wings(2 * a, 30 + 30 * k, 10)
        p["root"] = {"l": (0, 0.1 * H * k, 0.04 * H * k)}
        p["body"] = {"r": (-22 * k, 0, 6 * k)}
        p["head"] = {"r": (-20 * k, 0, 0)}
        p["arm.L"] = {"r": (30 * k, -30 * k, 0)}
        p["arm.R"] = {"r": (30 * k, 30 * k, 0)}
        p["tail"] = {"r": (20 * k, 0, 0)}
        return p

    return [("Fast_Flying", 24, fast), ("Flying_Idle", 36, idle), ("Punch", 24, punch),
            ("Headbutt", 24, headbutt), ("Death", 40, death), ("HitReact", 16, hit)]



def club(f, length=0.7, r=0.05, head=0.11, col=(0.5, 0.32, 0.16), spikes=0, spike_col=None, side="R"):
    mw = f.col("wood", col)
    g = hand_pt(f, side)
    tip, d = weapon_shaft(f, g, length, r, mw, up=0.15, fwd=0.25, side=side)
    c = tip - d * head * 0.6
    f.ell(c, (head, head, head * 1.5), mw, "hand." + side, 10, 7, smooth=False)
    if spikes:
        ms = f.col("spike", spike_col or (0.8, 0.8, 0.78))
        for i in range(spikes):
            a = 2 * math.pi * i / spikes
            n = Vector((math.cos(a), math.sin(a), 0.25 * (i % 2) - 0.1))
            f.cone(c + n * head * 0.9, c + n * head * 1.6, head * 0.25, ms, "hand." + side, 4)
    return tip


def m_Big_Orc(f):
    big_base(f, leg=0.62, hip_w=0.2, thigh_r=0.15, knee_r=0.12, shin_r=0.12, foot=(0.13, 0.2, 0.09),
             torso=[(0.0, 0.33, 0.26), (0.2, 0.38, 0.3), (0.45, 0.45, 0.33), (0.62, 0.44, 0.3), (0.74, 0.22, 0.18)],
             chest_f=0.04, sh_z=0.6, sh_w=0.46, ua=0.33, fa=0.33, arm_r=(0.13, 0.11, 0.1), fist=0.12,
             head_c=(0, 0.08, 0.18), head_r=(0.24, 0.22, 0.21), skin=(0.36, 0.58, 0.22),
             legs=(0.42, 0.3, 0.18), feet_col=(0.3, 0.2, 0.12), eye_r=0.06, eye_gap=0.1, eye_z=0.05, brow=-25,
             neck=False)
    hc = f.extra["head"]
    hr = f.extra["P"]["head_r"]
    mt = f.col("tusk", (0.97, 0.94, 0.8))
    ms = f.col("skin", (0, 0, 0))
    for s in (1, -1):
        m = surf(hc, hr, s * 0.09, hc.z - 0.09)
        f.cone(m, m + V(s * 0.02, 0.03, 0.11), 0.03, mt, "head", 5)
        f.cone(V(s * hr[0] * 0.8, -0.02, hc.z + 0.02) + V(0, hc.y * -1, 0) * 0,
               V(s * hr[0] * 1.6, 0.1, hc.z + 0.1), 0.06, ms, "head", 5)
    f.ell(surf(hc, hr, 0, hc.z - 0.02) + V(0, 0.02, 0), (0.05, 0.04, 0.035), ms, "head", 8, 5)
    ml = f.col("leather", (0.5, 0.3, 0.15))
    hz = f.extra["hz"]
    f.tube([V(0, 0.02, hz - 0.02), V(0, 0.02, hz + 0.1)], [(0.35, 0.28), (0.36, 0.29)], ml, "hips", 14, caps=(False, False))
    f.box(V(0, 0.29, hz - 0.12), (0.26, 0.04, 0.26), ml, "hips")
    # shoulder pad on the club arm
    mi = f.col("iron", (0.55, 0.55, 0.6), rough=0.4)
    sh = V(-f.extra["P"]["sh_w"], 0.04, hz + f.extra["P"]["sh_z"] + 0.02)
    f.ell(sh, (0.17, 0.17, 0.12), mi, "upperarm.R", 10, 6)
    f.cone(sh + Vector((0, 0, 0.08)), sh + Vector((-0.05, 0, 0.22)), 0.05, mi, "upperarm.R", 5)
    club(f, 0.85, 0.05, 0.13, spikes=6)


def m_Flying_Ghost(f):
    bc = fly_base(f, (0, 0, 0.62), (0.36, 0.34, 0.4), (0.93, 0.95, 1.0), arms=((0.3, 0, 0.62), 0.25),
                  tail=((0, 0, 0.35), (0, 0.06, 0.15), (0, 0.14, 0.0)))
    mb = f.col("body", (0, 0, 0))
    # the sheet flows down into a wavy tail
    pts = [bc + Vector((0, 0, -0.1)), Vector((0, 0.02, 0.3)), Vector((0, 0.08, 0.14)), Vector((0, 0.14, 0.02))]
    wts = [{"body": 1.0}, {"tail": 1.0}, {"tail": 0.4, "tail2": 0.6}, {"tail2": 1.0}]
    f.tube(pts, [(0.36, 0.34), (0.3, 0.27), (0.18, 0.16), (0.04, 0.04)], mb, wts, 12, caps=(False, True))
    for s, side in ((1, "L"), (-1, "R")):
        h = [b for b in f.bones if b[0] == "arm." + side][0]
        f.tube([h[1], h[2]], [0.08, 0.06], mb, "arm." + side, 8)
    ec = surf(bc, (0.36, 0.34, 0.4), 0, bc.z + 0.1) + V(0, -0.02, 0)
    f.eyes(ec, 0.13, 0.085, "head", pupil=0.75)
    mm = f.col("mouth", (0.2, 0.1, 0.25))
    f.ell(surf(bc, (0.36, 0.34, 0.4), 0, bc.z - 0.08), (0.07, 0.03, 0.09), mm, "head", 10, 6)


# name -> (family, builder)
MODELS = {
    "Blob_Orc": ("BLOB", m_Blob_Orc),
    "Big_Orc": ("BIG", m_Big_Orc),
    "Flying_Ghost": ("FLY", m_Flying_Ghost),
}
CLIPS = {"BLOB": blob_clips, "BIG": big_clips, "FLY": fly_clips}


def build(name):
    fam, fn = MODELS[name]
    clear_scene()
    f = Fig(name, fam)
    fn(f)
    arm, ob = realise(f)
    bake_clips(arm, CLIPS[fam](f))
    path = os.path.join(OUT, name + ".glb")
    export(arm, path)
    print("BUILT %s tris=%d bones=%d size=%d" % (name, f.m.tris(), len(f.bones), os.path.getsize(path)))
    return f, arm, ob


def main():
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
    names = only or list(MODELS)
    for n in names:
        if n not in MODELS:
            raise SystemExit("unknown model " + n)
    done = {}
    for n in names:
        f, arm, ob = build(n)
        if sheets:
            done[n] = render_tiles(n, arm, ob, f.m.tris())
    if sheets:
        make_sheets(done)


# ---------------------------------------------------------------- sheets

POSES = {
    "BLOB": [("Idle", 0.25), ("Walk", 0.25), ("Walk", 0.75), ("Bite_Front", 0.36), ("Bite_Front", 0.52),
             ("HitRecieve", 0.22), ("Death", 1.0)],
    "BIG": [("Idle", 0.25), ("Walk", 0.25), ("Run", 0.25), ("Punch", 0.35), ("Punch", 0.55),
            ("Weapon", 0.38), ("Weapon", 0.56), ("HitReact", 0.25), ("Death", 1.0)],
    "FLY": [("Flying_Idle", 0.0), ("Flying_Idle", 0.5), ("Fast_Flying", 0.25), ("Punch", 0.35), ("Punch", 0.55),
            ("Headbutt", 0.55), ("HitReact", 0.25), ("Death", 1.0)],
}
TILE = 200


def _setup_render(arm, ob, label):
    sc = bpy.context.scene
    sc.render.engine = 'BLENDER_WORKBENCH'
    sc.display.shading.light = 'STUDIO'
    sc.display.shading.color_type = 'MATERIAL'
    sc.display.shading.show_cavity = True
    sc.display.shading.show_shadows = True
    sc.display.shading.show_object_outline = False
    sc.view_settings.view_transform = 'Standard'
    sc.render.resolution_x = sc.render.resolution_y = TILE
    sc.render.resolution_percentage = 100
    sc.render.image_settings.file_format = 'PNG'
    sc.render.film_transparent = False
    if sc.world is None:
        sc.world = bpy.data.worlds.new("w")
    sc.world.color = (0.62, 0.68, 0.6)
    vs = [ob.matrix_world @ v.co for v in ob.data.vertices]
    lo = Vector((min(v.x for v in vs), min(v.y for v in vs), min(v.z for v in vs)))
    hi = Vector((max(v.x for v in vs), max(v.y for v in vs), max(v.z for v in vs)))
    size = max(hi.z, hi.x - lo.x, hi.y - lo.y)
    cam_d = bpy.data.cameras.new("cam")
    cam_d.type = 'ORTHO'
    cam_d.ortho_scale = size * 1.55
    cam = bpy.data.objects.new("cam", cam_d)
    sc.collection.objects.link(cam)
    target = Vector((0, 0, hi.z * 0.45))
    az, el = math.radians(35), math.radians(38)
    d = size * 4
    cam.location = target + Vector((math.sin(az) * math.cos(el), -math.cos(az) * math.cos(el), math.sin(el))) * d
    cam.rotation_euler = (target - cam.location).to_track_quat('-Z', 'Y').to_euler()
    cam_d.clip_end = d * 3
    sc.camera = cam
    # ground disc so deaths and hovering read against the floor
    gd = bpy.data.meshes.new("ground")
    vs, fs = ellipsoid((0, 0, -0.01 * size), (size * 0.6, size * 0.6, 0.005 * size), 16, 4)
    gd.from_pydata([tuple(v) for v in vs], [], fs)
    gm = bpy.data.materials.new("ground")
    gm.diffuse_color = (0.45, 0.52, 0.42, 1)
    gd.materials.append(gm)
    g = bpy.data.objects.new("ground", gd)
    sc.collection.objects.link(g)
    td = bpy.data.curves.new("label", 'FONT')
    td.size = cam_d.ortho_scale * 0.075
    txt = bpy.data.objects.new("label", td)
    tm = bpy.data.materials.new("label")
    tm.diffuse_color = (0.05, 0.05, 0.05, 1)
    td.materials.append(tm)
    sc.collection.objects.link(txt)
    txt.parent = cam
    txt.location = (-cam_d.ortho_scale * 0.47, -cam_d.ortho_scale * 0.47, -d * 0.5)
    td.body = label
    return txt


def render_tiles(name, arm, ob, tris):
    sc = bpy.context.scene
    fam = MODELS[name][0]
    txt = _setup_render(arm, ob, "%s %d" % (name, tris))
    tiles = []
    arm.animation_data.use_nla = False
    os.makedirs("/tmp/mon_tiles", exist_ok=True)
    for k, (clip, t) in enumerate([("Idle" if fam != "FLY" else "Flying_Idle", 0.0)] + POSES[fam]):
        act = bpy.data.actions[clip]
        arm.animation_data.action = act
        fr = act.frame_range[0] + (act.frame_range[1] - act.frame_range[0]) * t
        sc.frame_set(int(round(fr)))
        txt.data.body = ("%s  %d tris" % (name, tris)) if k == 0 else ("%s %.2f" % (clip, t))
        path = "/tmp/mon_tiles/%s_%02d.png" % (name, k)
        sc.render.filepath = path
        bpy.ops.render.render(write_still=True)
        tiles.append(path)
    arm.animation_data.action = None
    arm.animation_data.use_nla = True
    return tiles


def compose(rows, path, cols=None):
    """rows: list of lists of tile paths; writes one sheet image."""
    import numpy as np
    cols = cols or max(len(r) for r in rows)
    W, H = cols * TILE, len(rows) * TILE
    big = np.ones((H, W, 4), np.float32)
    big[:, :, :3] = 0.85
    for ri, row in enumerate(rows):
        for ci, p in enumerate(row):
            img = bpy.data.images.load(p)
            a = np.empty(TILE * TILE * 4, np.float32)
            img.pixels.foreach_get(a)
            a = a.reshape(TILE, TILE, 4)
            y0 = H - (ri + 1) * TILE
            big[y0:y0 + TILE, ci * TILE:(ci + 1) * TILE] = a
            big[y0:y0 + TILE, ci * TILE] = 0.3
            big[y0, ci * TILE:(ci + 1) * TILE] = 0.3
            bpy.data.images.remove(img)
    out = bpy.data.images.new("sheet", W, H)
    out.pixels.foreach_set(big.ravel())
    out.filepath_raw = path
    out.file_format = 'JPEG' if path.endswith(".jpg") else 'PNG'
    out.save()
    bpy.data.images.remove(out)
    print("SHEET", path, W, H)


def make_sheets(done):
    os.makedirs(DOCS, exist_ok=True)
    stills = [done[n][0] for n in done]
    per_row = 8
    compose([stills[i:i + per_row] for i in range(0, len(stills), per_row)],
            os.path.join(DOCS, "monsters.jpg"), per_row)
    for fam in ("BLOB", "BIG", "FLY"):
        rows = [done[n] for n in done if MODELS[n][0] == fam]
        if rows:
            compose(rows, os.path.join(DOCS, "monsters_poses_%s.jpg" % fam.lower()))


if __name__ == "__main__":
    main()
