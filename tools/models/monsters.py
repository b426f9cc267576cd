# Builds the monster figures (assets/q/mon/*.glb) from primitives, rigs them
# and keys their clips. Run headless:
#   blender -b --factory-startup --python-exit-code 1 --python tools/models/monsters.py -- [--only NAME ...] [--sheets]
# --only writes just the named figures; --sheets always draws every figure (the
# others are rebuilt in memory, not written) into docs/models/monsters*.jpg.
#
# Blender is Z-up and the figures face -Y here; the glTF exporter turns that
# into Y-up facing +Z with the feet at y = 0, which is what the game loads.
import bpy
import math
import os
import random
import sys
from mathutils import Vector, Matrix, Quaternion, Euler

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import DOCS, ASSETS, FIGURE_EXPORT, parse_args, export_glb  # noqa: E402

OUT = os.path.join(ASSETS, "mon")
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
        for t, wt in ((0.0, 0), (0.5, 0), (0.85, 0.2)):
            pts.append(p0.lerp(p1, t)); rad.append(r0 + (r1 - r0) * t); ws.append({b0: 1 - wt, b1: wt} if wt else {b0: 1.0})
        pts.append(p1); rad.append(r1); ws.append({b0: 0.5, b1: 0.5})
        for t, wt in ((0.15, 0.8), (0.55, 1.0), (1.0, 1.0)):
            pts.append(p1.lerp(p2, t)); rad.append(r1 + (r2 - r1) * t)
            ws.append({b0: 1 - wt, b1: wt} if wt < 1 else {b1: 1.0})
        self.tube(pts, rad, mat, ws, segs, ref, caps)

    def eyes(self, c, spacing, r, w, pupil=0.55, look=(0, 1, 0), white=(0.97, 0.97, 0.95),
             dark=(0.06, 0.05, 0.07), brow=None, brow_mat=None, sclera=True, segs=8):
        """Two eyes: white sclera spheres with dark pupils in front. c is the
        midpoint between them; brow draws an angled bar above each."""
        mw = self.col("eye_white", white)
        md = self.col("eye_dark", dark, rough=0.3)
        for s in (1, -1):
            ec = Vector(c) + Vector((s * spacing, 0, 0))
            if sclera:
                self.ell(ec, r, mw, w, segs, 6)
            pc = ec + V(look[0] * s * 0.1 * r, r * 0.72, look[2] * 0.15 * r)
            self.ell(pc, (r * pupil, r * pupil * 0.6, r * pupil), md, w, 6, 4)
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
    import bmesh
    bm = bmesh.new()
    bm.from_mesh(me)
    # every part is a closed shell (or an open band): point all faces outwards
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    bm.to_mesh(me)
    bm.free()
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
    export_glb(path, export_texcoords=False, export_frame_step=1, **FIGURE_EXPORT)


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
    f.ell(c + Vector((0, 0.06 * R, 0.7 * R)), (0.55 * R, 0.52 * R, 0.32 * R), mhelm, "top", 12, 6)
    f.cone(c + Vector((0, 0.06 * R, 0.98 * R)), c + Vector((0, 0.06 * R, 1.3 * R)), 0.1 * R, mhelm, "top", 6)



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
            f.ell(wr + Vector((0, 0, -P["fist"] * 0.6)), P["fist"], mh, "hand." + side, 8, 6)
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
        f.ell(an + V(0, P["foot_f"], -an.z + fz * 0.9), (fx, ff, fz), mf, "foot." + side, 8, 5)
    if P["tail"]:
        ln, r0, col = P["tail"]
        mtl = f.col("tail", col) if col else ms
        t0 = V(0, -0.15, hz + 0.05)
        curl = P.get("tail_curl", 0.0)
        t1 = t0 + V(0, -ln * 0.5, -0.05 - curl * 0.25)
        t2 = t1 + V(0, -ln * 0.5 * (1 - curl * 0.6), 0.12 + curl * ln * 0.7)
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
    if a.z < 0.03:
        a = p_grip - d * ((p_grip.z - 0.03) / d.z)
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
    body_r = body_r or (0.33, 0.3, 0.3)
    draw_body = body_col is not None and not f.extra.get("no_body")
    f.extra.update(kind="fly", body=bc, body_rz=body_r[2], H=(head_c[2] + head_r[2]) if head_c else bc.z + body_r[2])
    f.bone("root", (0, 0, 0), (0, 0, 0.2))
    f.bone("body", bc - Vector((0, 0, body_r[2] * 0.8)), bc + Vector((0, 0, body_r[2] * 0.6)), "root")
    mb = f.col("body", body_col)
    if draw_body:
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
        drop = k(0, 0.08, -0.4, -1.0, -0.94, -0.96) * max(0.0, bz - f.extra["body_rz"] * 1.3)
        p = {
            "root": {"l": (0, 0, drop), "r": (0, 0, k(0, 0, 20, 35, 35, 35))},
            "body": {"r": (k(0, -15, 40, 88, 82, 85), 0, 0)},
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
    f.extra["no_body"] = True
    bc = fly_base(f, (0, 0, 0.62), (0.36, 0.34, 0.4), (0.86, 0.9, 0.98), arms=((0.3, 0, 0.6), 0.25),
                  tail=((0, 0, 0.42), (0, 0.04, 0.24), (0, 0.1, 0.06)))
    mb = f.col("body", (0, 0, 0))
    # one sheet: a dome that hangs down to a wavy hem
    prof = [(0.1, 0.4), (0.2, 0.37), (0.36, 0.34), (0.55, 0.36), (0.74, 0.34), (0.9, 0.25), (0.99, 0.1)]
    pts = [Vector((0, 0.04 * (0.5 - z), z)) for z, _ in prof]
    segs = 16
    vs, fs, ring = tube(pts, [r for _, r in prof], segs, caps=(True, True))
    for j in range(segs):
        a_ = 2 * math.pi * j / segs
        vs[j].z += 0.07 * math.cos(4 * a_) + 0.02
        vs[j] += Vector((math.cos(a_), math.sin(a_), 0)) * 0.03 * math.cos(4 * a_)
    vs[len(prof) * segs].z += 0.3  # hollow under the hem
    wz = blend_z([(0.14, "tail2"), (0.3, "tail"), (0.48, "body"), (0.75, "head")])
    f.m.add(vs, fs, mb, wz, True)
    for s, side in ((1, "L"), (-1, "R")):
        h = [b for b in f.bones if b[0] == "arm." + side][0]
        f.tube([h[1], h[2]], [0.08, 0.06], mb, "arm." + side, 8)
        f.ell(h[2], 0.075, mb, "arm." + side, 8, 5)
    body_r = (0.36, 0.35, 0.4)
    ec = surf(bc, body_r, 0, bc.z + 0.12) + V(0, -0.02, 0)
    f.eyes(ec, 0.13, 0.085, "head", pupil=0.75)
    mm = f.col("mouth", (0.2, 0.1, 0.25))
    f.ell(surf(bc, body_r, 0, bc.z - 0.06), (0.07, 0.03, 0.09), mm, "head", 10, 6)
    mc = f.col("cheeks", (1.0, 0.7, 0.8))
    for s in (1, -1):
        f.ell(surf(bc, body_r, s * 0.2, bc.z - 0.02) + V(0, -0.01, 0), (0.05, 0.02, 0.035), mc, "head", 6, 4)



def m_Blob_Mushnub(f):
    R = 0.5
    c, r, wb = blob_base(f, R, (0.95, 0.88, 0.72), sx=0.82, sf=0.78, sz=0.82, feet=(0.55, 0.38, 0.24),
                         eye_r=0.19, eye_gap=0.3, eye_z=-0.02, mouth=(0.07, 0.16, 0.25), mouth_z=-0.36)
    mc = f.col("cap", (0.86, 0.16, 0.14))
    mg = f.col("gills", (0.92, 0.8, 0.62))
    mw = f.col("spots", (0.99, 0.98, 0.94))
    cc = c + Vector((0, 0.05 * R, 0.66 * R))
    cr = (1.12 * R, 1.06 * R, 0.56 * R)
    f.ell(cc + Vector((0, 0, -0.12 * R)), (1.05 * R, 1.0 * R, 0.2 * R), mg, "top", 16, 6)
    f.ell(cc, cr, mc, "top", 18, 10)
    for i in range(9):
        a = 2 * math.pi * i / 9 + 0.3
        el = 0.35 + 0.4 * (i % 3) / 2
        d = Vector((math.cos(a) * math.cos(el), math.sin(a) * math.cos(el), math.sin(el)))
        pnt = cc + Vector((d.x * cr[0], d.y * cr[1], d.z * cr[2]))
        f.ell(pnt, (0.17 * R, 0.17 * R, 0.08 * R), mw, "top", 8, 4,
              rot=Vector((0, 0, 1)).rotation_difference(Vector((d.x / cr[0], d.y / cr[1], d.z / cr[2]))).to_matrix())
    f.ell(cc + Vector((0, 0, 0.62 * R)), (0.22 * R, 0.22 * R, 0.1 * R), mw, "top", 8, 4)


def m_Blob_Dog(f):
    R = 0.5
    c, r, wb = blob_base(f, R, (0.83, 0.58, 0.32), sx=0.95, sf=1.0, sz=0.85, feet=(0.45, 0.28, 0.15),
                         belly=(0.96, 0.88, 0.72), eye_r=0.15, eye_gap=0.3, eye_z=0.32, mouth=(0.06, 0.2, 0.3),
                         mouth_z=-0.2, tail=True, pupil=0.7)
    mm = f.col("muzzle", (0.96, 0.88, 0.72))
    mn = f.col("nose", (0.1, 0.07, 0.07), rough=0.3)
    me = f.col("ears", (0.45, 0.27, 0.13))
    sn = surf(c, r, 0, c.z + 0.02 * R)
    f.ell(sn + V(0, 0.05 * R, 0), (0.32 * R, 0.26 * R, 0.22 * R), mm, "top", 10, 7)
    f.ell(sn + V(0, 0.3 * R, 0.1 * R), (0.12 * R, 0.08 * R, 0.09 * R), mn, "top", 8, 5)
    for s in (1, -1):
        f.ell(V(s * 0.72 * R, 0.0, c.z + 0.35 * R), (0.16 * R, 0.12 * R, 0.42 * R), me, "top", 8, 6,
              rot=rot_y(-s * 28) @ rot_x(-10))
    mcol = f.col("collar", (0.85, 0.12, 0.12))
    mg = f.col("tag", (1.0, 0.8, 0.2), rough=0.3)
    vs, fs, _ = tube([c + Vector((0, 0, -0.15 * R)), c + Vector((0, 0, -0.04 * R))],
                     [(r[0] * 0.97, r[1] * 0.97), (r[0] * 0.985, r[1] * 0.985)], 16, caps=(False, False))
    f.m.add(vs, fs, mcol, wb, True)
    f.ell(surf(c, r, 0, c.z - 0.2 * R) + V(0, 0.05 * R, 0), 0.09 * R, mg, "body", 8, 5)
    tb = [b for b in f.bones if b[0] == "tail"][0]
    f.tube([tb[1], tb[2] + Vector((0, 0.1 * R, 0.25 * R))], [0.1 * R, 0.04 * R], f.col("body", (0, 0, 0)), "tail", 6)


def m_Blob_Wizard(f):
    R = 0.5
    c, r, wb = blob_base(f, R, (0.36, 0.44, 0.88), sx=0.95, sf=0.9, sz=0.85, feet=(0.25, 0.2, 0.45),
                         hands=(0.96, 0.8, 0.64), eye_r=0.15, eye_gap=0.28, eye_z=0.22, brow=12,
                         mouth=(0.05, 0.12, 0.3), mouth_z=-0.12)
    mh = f.col("hat", (0.42, 0.18, 0.62))
    mb = f.col("band", (1.0, 0.8, 0.25), rough=0.35)
    mbe = f.col("beard", (0.97, 0.97, 0.95))
    top = c.z + r[2]
    f.ell(Vector((0, 0, top - 0.1 * R)), (1.0 * R, 1.0 * R, 0.09 * R), mh, "top", 16, 4)
    f.tube([Vector((0, 0, top - 0.1 * R)), Vector((0, 0.05 * R, top + 0.12 * R))],
           [0.62 * R, 0.56 * R], mb, "top", 14, caps=(False, False))
    f.tube([Vector((0, 0, top - 0.1 * R)), Vector((0, 0.1 * R, top + 0.5 * R)), Vector((0, 0.35 * R, top + 0.95 * R)),
            Vector((0, 0.7 * R, top + 1.1 * R))], [0.6 * R, 0.42 * R, 0.2 * R, 0.05 * R], mh, "top", 12)
    f.ell(Vector((0, 0.72 * R, top + 1.1 * R)), 0.1 * R, mb, "top", 8, 5)
    bc = surf(c, r, 0, c.z - 0.22 * R)
    f.ell(bc + V(0, -0.02 * R, -0.08 * R), (0.42 * R, 0.3 * R, 0.36 * R), mbe, "jaw", 12, 7)
    f.ell(bc + V(0, 0.06 * R, -0.38 * R), (0.22 * R, 0.2 * R, 0.22 * R), mbe, "jaw", 10, 6)
    # staff with a glowing orb
    mw = f.col("wood", (0.5, 0.3, 0.15))
    mo = f.col("orb", (0.45, 1.0, 0.9), emit=2.0)
    hp = V(-r[0] * 1.05, 0.08 * R, c.z - 0.12 * R)
    f.tube([hp + Vector((0, 0, -0.75 * R)), hp + Vector((0, 0, 0.95 * R))], [0.06 * R, 0.06 * R], mw, "hand.R", 6)
    f.ell(hp + Vector((0, 0, 1.05 * R)), 0.17 * R, mo, "hand.R", 10, 7)


def m_Blob_Ninja(f):
    R = 0.5
    c, r, wb = blob_base(f, R, (0.16, 0.17, 0.27), sx=0.95, sf=0.9, sz=0.92, feet=(0.1, 0.1, 0.14),
                         hands=(0.16, 0.17, 0.27), eye_r=0.0, mouth=(0.05, 0.14, 0.3), mouth_z=-0.2)
    mf = f.col("face", (0.96, 0.78, 0.62))
    fc = surf(c, r, 0, c.z + 0.25 * R)
    f.ell(fc + V(0, -0.1 * R, 0), (0.58 * R, 0.16 * R, 0.2 * R), mf, "top", 14, 6)
    f.eyes(fc + V(0, 0.02 * R, 0), 0.25 * R, 0.14 * R, "top", brow=-25, pupil=0.6)
    mr = f.col("band", (0.88, 0.1, 0.12))
    hb = c.z + 0.6 * R
    vs, fs, _ = tube([Vector((0, 0, hb - 0.08 * R)), Vector((0, 0, hb + 0.08 * R))],
                     [(r[0] * 0.82, r[1] * 0.82), (r[0] * 0.75, r[1] * 0.75)], 16, caps=(False, False))
    f.m.add(vs, fs, mr, "top", True)
    back = V(0, -r[1] * 0.78, hb)
    for s in (1, -1):
        f.box(back + V(s * 0.16 * R, -0.3 * R, -0.15 * R), (0.14 * R, 0.55 * R, 0.05 * R), mr, "top",
              rot=rot_x(-35) @ rot_z(s * 20))
    # katana across the back
    ms = f.col("steel", (0.82, 0.85, 0.9), rough=0.25)
    mh = f.col("hilt", (0.55, 0.1, 0.1))
    d = Vector((0.6, 0, 0.8)).normalized()
    b0 = c + V(0, -r[1] * 0.95, 0)
    f.box(b0 + d * 0.55 * R, (0.08 * R, 0.02 * R, 0.9 * R), ms, "body", rot=rot_y(37))
    f.box(b0 - d * 0.15 * R, (0.1 * R, 0.1 * R, 0.45 * R), mh, "body", rot=rot_y(37))


def m_Blob_GreenSpikyBlob(f):
    R = 0.5
    c, r, wb = blob_base(f, R, (0.58, 0.86, 0.22), sx=1.0, sf=0.95, sz=0.85, feet=(0.3, 0.55, 0.12),
                         eye_r=0.16, eye_gap=0.3, eye_z=0.22, brow=-20, mouth=(0.1, 0.32, 0.3), mouth_z=-0.2, teeth=5)
    ms = f.col("spikes", (0.18, 0.42, 0.1))
    dirs = []
    for ring, (el, n) in enumerate(((85, 1), (55, 6), (28, 9), (5, 8))):
        for i in range(n):
            a = 2 * math.pi * i / n + ring * 0.4
            x, fw = math.cos(a), math.sin(a)
            if el < 40 and fw > 0.45:
                continue  # keep the face clear
            ce = math.cos(math.radians(el))
            dirs.append((x * ce, fw * ce, math.sin(math.radians(el))))
    f.spikes(c, r, [d for d in dirs if d[2] > 0.4], 0.42 * R, 0.13 * R, ms, "top")
    f.spikes(c, r, [d for d in dirs if d[2] <= 0.4], 0.36 * R, 0.12 * R, ms, wb)


def m_Blob_GreenBlob(f):
    R = 0.5
    c, r, wb = blob_base(f, R, (0.3, 0.72, 0.36), sx=1.02, sf=0.98, sz=0.86, feet=None, hands=(0.3, 0.72, 0.36),
                         eye_r=0.15, eye_gap=0.36, eye_z=0.2, mouth=(0.13, 0.45, 0.3), mouth_z=-0.18, teeth=6,
                         segs=18, rings=10)
    mb = f.col("body", (0, 0, 0))
    ml = f.col("bubbles", (0.65, 0.95, 0.6))
    # drips and a skirt of goo hide the feet
    for i in range(10):
        a = 2 * math.pi * i / 10
        p = Vector((math.cos(a) * r[0] * 0.78, math.sin(a) * r[1] * 0.78, 0.15 * R))
        foot = "foot.L" if p.x > 0.15 * R else ("foot.R" if p.x < -0.15 * R else "body")
        f.ell(p, (0.24 * R, 0.24 * R, 0.15 * R), mb, foot, 8, 5)
    rnd = random.Random(7)
    for i in range(7):
        a = rnd.uniform(0.5, 2 * math.pi - 0.5) + math.pi / 2
        z = rnd.uniform(-0.1, 0.7)
        d = Vector((math.cos(a) * math.sqrt(1 - z * z), math.sin(a) * math.sqrt(1 - z * z), z))
        p = c + Vector((d.x * r[0], d.y * r[1], d.z * r[2]))
        f.ell(p, rnd.uniform(0.07, 0.13) * R, ml, wb, 8, 5)
    # a third eye on top
    f.eyes(surf(c, r, 0, c.z + 0.55 * R) + V(0, -0.05 * R, 0) + Vector((-0.0 * R, 0, 0)), 0.0, 0.12 * R, "top")


def m_Blob_PinkBlob(f):
    R = 0.5
    c, r, wb = blob_base(f, R, (1.0, 0.56, 0.74), sx=1.0, sf=0.95, sz=0.9, feet=(0.85, 0.35, 0.55),
                         eye_r=0.23, eye_gap=0.3, eye_z=0.15, mouth=(0.06, 0.16, 0.3), mouth_z=-0.25, pupil=0.7)
    mc = f.col("cheeks", (1.0, 0.38, 0.5))
    for s in (1, -1):
        f.ell(surf(c, r, s * 0.55 * R, c.z - 0.1 * R) + V(0, 0.0, 0), (0.12 * R, 0.05 * R, 0.08 * R), mc, "top", 8, 5,
              rot=rot_z(-s * 35))
    mb = f.col("body", (0, 0, 0))
    top = c + Vector((0, 0, r[2]))
    f.tube([top - Vector((0, 0, 0.1 * R)), top + V(0, 0.1 * R, 0.25 * R), top + V(0, 0.35 * R, 0.35 * R),
            top + V(0, 0.45 * R, 0.2 * R)], [0.16 * R, 0.11 * R, 0.07 * R, 0.04 * R], mb, "top", 8)


def m_Blob_Chicken(f):
    R = 0.5
    c, r, wb = blob_base(f, R, (0.92, 0.91, 0.87), sx=0.9, sf=1.0, sz=0.92, feet=(1.0, 0.6, 0.15),
                         eye_r=0.12, eye_gap=0.3, eye_z=0.35, mouth=None, mouth_z=0.05, tail=True)
    mk = f.col("beak", (1.0, 0.72, 0.12))
    mr = f.col("comb", (0.92, 0.12, 0.1))
    bk = surf(c, r, 0, c.z + 0.08 * R)
    f.cone(bk + V(0, -0.08 * R, 0.05 * R), bk + V(0, 0.32 * R, 0.0), 0.13 * R, mk, "top", 6)
    f.cone(bk + V(0, -0.08 * R, -0.06 * R), bk + V(0, 0.22 * R, -0.1 * R), 0.09 * R, mk, "jaw", 6)
    f.ell(bk + V(0, 0.05 * R, -0.22 * R), (0.07 * R, 0.06 * R, 0.13 * R), mr, "jaw", 8, 5)
    for i, (fw, z, rr) in enumerate(((0.3, 0.98, 0.14), (0.05, 1.05, 0.17), (-0.22, 0.98, 0.14))):
        f.ell(c + V(0, fw * R, z * r[2]), (0.08 * R, rr, rr * 1.05), mr, "top", 8, 6)
    mb = f.col("body", (0, 0, 0))
    for s, side in ((1, "L"), (-1, "R")):
        f.ell(V(s * r[0] * 0.95, -0.05 * R, c.z - 0.05 * R), (0.12 * R, 0.38 * R, 0.26 * R), mb, "hand." + side, 10, 6,
              rot=rot_x(20))
    tb = [b for b in f.bones if b[0] == "tail"][0]
    for k in (-1, 0, 1):
        f.ell(tb[1] + V(k * 0.1 * R, -0.15 * R, 0.2 * R), (0.06 * R, 0.14 * R, 0.3 * R), mb, "tail", 8, 5,
              rot=rot_x(-35) @ rot_y(k * 20))


# ---------------------------------------------------------------- held items and features


def _along(d):
    return Vector((0, 0, 1)).rotation_difference(d).to_matrix()


def sword(f, length, blade=(0.85, 0.88, 0.92), hilt=(0.35, 0.2, 0.1), width=0.08, fwd=0.45, side="R",
          emit=0.0, guard=(0.8, 0.65, 0.2)):
    g = hand_pt(f, side)
    d = V(0, fwd, 1).normalized()
    rot = _along(d)
    mh = f.col("hilt", hilt)
    mb = f.col("blade", blade, emit=emit, rough=0.25)
    mg = f.col("guard", guard, rough=0.35)
    f.tube([g - d * 0.1, g + d * 0.08], [0.025, 0.025], mh, "hand." + side, 6)
    f.box(g + d * 0.09, (0.05, 0.2, 0.035), mg, "hand." + side, rot=rot)
    f.box(g + d * (0.1 + length * 0.5), (0.02, width, length), mb, "hand." + side, rot=rot)
    f.cone(g + d * (0.1 + length), g + d * (0.1 + length + width * 0.8), width * 0.5, mb, "hand." + side, 4)


def spear(f, length, shaft=(0.5, 0.32, 0.16), tip=(0.8, 0.82, 0.85), fwd=0.1, side="R", tip_len=0.2, up=0.4):
    g = hand_pt(f, side)
    mw = f.col("wood", shaft)
    mt = f.col("tip", tip, rough=0.35)
    top, d = weapon_shaft(f, g, length, 0.025, mw, up=up, fwd=fwd, side=side)
    f.cone(top - d * 0.02, top + d * tip_len, 0.06, mt, "hand." + side, 6)
    return top, d


def staff(f, length, orb, orb_r=0.09, wood=(0.45, 0.28, 0.14), fwd=0.05, side="R", prongs=0, emit=2.5):
    g = hand_pt(f, side)
    mw = f.col("wood", wood)
    mo = f.col("orb", orb, emit=emit)
    top, d = weapon_shaft(f, g, length, 0.028, mw, up=0.45, fwd=fwd, side=side)
    f.ell(top + d * orb_r, orb_r, mo, "hand." + side, 10, 7)
    for i in range(prongs):
        a = 2 * math.pi * i / prongs
        o = Vector((math.cos(a), math.sin(a), 0)) * orb_r * 1.1
        f.cone(top - d * 0.03 + o * 0.6, top + d * orb_r * 2.2 + o, 0.018, mw, "hand." + side, 4)
    return top, d


def trident(f, length, shaft=(0.35, 0.35, 0.4), tip=(0.85, 0.75, 0.3), fwd=0.1, side="R"):
    g = hand_pt(f, side)
    mw = f.col("shaft", shaft, rough=0.4)
    mt = f.col("prongs", tip, rough=0.3)
    top, d = weapon_shaft(f, g, length, 0.025, mw, up=0.4, fwd=fwd, side=side)
    rot = _along(d)
    f.box(top, (0.3, 0.04, 0.04), mt, "hand." + side, rot=rot)
    for x in (-0.14, 0, 0.14):
        b = top + rot @ Vector((x, 0, 0))
        f.cone(b, b + d * (0.22 if x == 0 else 0.16), 0.03, mt, "hand." + side, 4)


def axe(f, length, wood=(0.4, 0.25, 0.12), blade=(0.7, 0.72, 0.76), size=0.2, double=True, fwd=0.3, side="R"):
    g = hand_pt(f, side)
    mw = f.col("wood", wood)
    mb = f.col("axe", blade, rough=0.3)
    top, d = weapon_shaft(f, g, length, 0.035, mw, up=0.2, fwd=fwd, side=side)
    rot = _along(d)
    c = top - d * size * 0.6
    for k in ((1, -1) if double else (1,)):
        vs = [c + rot @ Vector(v) for v in ((0, 0, size * 0.35), (0, 0, -size * 0.35),
                                            (0, -k * size * 1.1, -size * 0.75), (0, -k * size * 1.2, 0),
                                            (0, -k * size * 1.1, size * 0.75))]
        th = 0.03
        top_ = [v + rot @ Vector((th, 0, 0)) for v in vs]
        bot_ = [v - rot @ Vector((th, 0, 0)) for v in vs]
        verts = top_ + bot_
        n = 5
        faces = [(0, 1, 2), (0, 2, 3), (0, 3, 4), (n, n + 2, n + 1), (n, n + 3, n + 2), (n, n + 4, n + 3)]
        if k < 0:
            faces = [tuple(reversed(fc)) for fc in faces]
        for i in range(n):
            j = (i + 1) % n
            faces.append((i, n + i, n + j, j) if k > 0 else (j, n + j, n + i, i))
        f.m.add(verts, faces, mb, "hand." + side, False)
    f.cone(top - d * 0.02, top + d * 0.14, 0.05, mb, "hand." + side, 5)


def horn(f, base, pts, r, mat, bone, segs=6):
    """A tapering horn from base through relative points."""
    b = Vector(base)
    path = [b] + [b + Vector(p) for p in pts]
    n = len(path)
    f.tube(path, [r * (1 - 0.85 * i / (n - 1)) for i in range(n)], mat, bone, segs, smooth=True)


def head_of(f):
    return f.extra["head"], f.extra["P"]["head_r"]


def skirt(f, z0, z1, r0, r1, mat, n=12, bone="hips", jag=0.0, segs=14):
    """A flared skirt or robe hem around the hips."""
    pts = [V(0, 0, z0), V(0, 0, z1)]
    f.tube(pts, [r0, r1], mat, bone, segs, caps=(False, False))
    if jag:
        for i in range(n):
            a = 2 * math.pi * (i + 0.5) / n
            p = Vector((math.cos(a) * r1[0], math.sin(a) * r1[1], z1 + 0.01))
            f.cone(p + Vector((0, 0, 0.06)), p + Vector((math.cos(a) * 0.04, math.sin(a) * 0.04, -jag)), 0.06, mat, bone, 4)


# ---------------------------------------------------------------- BIG figures


def m_Big_Monkroose(f):
    big_base(f, leg=0.55, hip_w=0.14, thigh_r=0.1, knee_r=0.075, shin_r=0.065, foot=(0.08, 0.17, 0.06),
             torso=[(0.0, 0.19, 0.16), (0.2, 0.2, 0.17), (0.42, 0.22, 0.18), (0.58, 0.2, 0.15), (0.68, 0.11, 0.1)],
             chest_f=0.06, sh_z=0.56, sh_w=0.22, ua=0.28, fa=0.28, arm_r=(0.065, 0.055, 0.045), fist=0.06,
             head_c=(0, 0.1, 0.18), head_r=(0.21, 0.2, 0.19), skin=(0.58, 0.38, 0.2), torso_col=(0.58, 0.38, 0.2),
             hands=(0.35, 0.22, 0.12), feet_col=(0.35, 0.22, 0.12), eye_r=0.06, eye_gap=0.085, eye_z=0.05,
             tail=(0.9, 0.12, (0.45, 0.28, 0.14)), tail_curl=0.8, brow=-15)
    hc, hr = head_of(f)
    mbel = f.col("belly", (0.95, 0.82, 0.6))
    hz = f.extra["hz"]
    f.ell(V(0, 0.1, hz + 0.33), (0.15, 0.1, 0.24), mbel, blend_z([(hz + 0.2, "spine"), (hz + 0.45, "chest")]), 10, 6)
    sn = surf(hc, hr, 0, hc.z - 0.06)
    f.ell(sn + V(0, 0.02, 0), (0.1, 0.1, 0.07), mbel, "head", 10, 6)
    f.ell(sn + V(0, 0.11, 0.02), (0.035, 0.03, 0.03), f.col("eye_dark", (0, 0, 0)), "head", 6, 4)
    me = f.col("ears", (0.45, 0.28, 0.14))
    for s in (1, -1):
        f.ell(hc + V(s * 0.17, -0.02, 0.13), (0.07, 0.035, 0.08), me, "head", 8, 5, rot=rot_y(-s * 30))
    # ringed tail: light bands on the dark tail
    mr = f.col("rings", (0.9, 0.78, 0.55))
    for n, h, t, pa in list(f.bones):
        if n in ("tail", "tail2"):
            for k in (0.35, 0.8):
                pnt = h.lerp(t, k)
                rr = (0.12 - 0.036 * k if n == "tail" else 0.084 - 0.054 * k) * 1.15
                f.tube([pnt - (t - h).normalized() * 0.03, pnt + (t - h).normalized() * 0.03], [rr, rr], mr, n, 8,
                       caps=(False, False))
    sword(f, 0.22, width=0.05, hilt=(0.3, 0.2, 0.1), guard=(0.4, 0.4, 0.42))


def m_Big_Bunny(f):
    big_base(f, leg=0.6, hip_w=0.16, thigh_r=0.13, knee_r=0.09, shin_r=0.075, foot=(0.1, 0.26, 0.07), foot_f=0.1,
             torso=[(0.0, 0.24, 0.2), (0.2, 0.26, 0.22), (0.42, 0.25, 0.2), (0.58, 0.2, 0.16), (0.66, 0.1, 0.1)],
             sh_z=0.54, sh_w=0.24, ua=0.26, fa=0.26, arm_r=(0.07, 0.06, 0.05), fist=0.065,
             head_c=(0, 0.03, 0.2), head_r=(0.22, 0.21, 0.2), skin=(0.86, 0.9, 0.97), eye_r=0.065, eye_gap=0.09,
             eye_z=0.03, pupil=0.7)
    hc, hr = head_of(f)
    mp = f.col("inner", (1.0, 0.62, 0.72))
    ms = f.col("skin", (0, 0, 0))
    for s in (1, -1):
        b = hc + V(s * 0.09, -0.02, 0.15)
        ear = [b, b + V(s * 0.04, -0.03, 0.25), b + V(s * 0.08, -0.08, 0.48)]
        f.tube(ear, [(0.055, 0.03), (0.07, 0.035), (0.02, 0.02)], ms, "head", 8)
        f.tube([e + V(0, 0.025, 0) for e in ear], [(0.035, 0.012), (0.045, 0.014), (0.01, 0.01)], mp, "head", 6)
    sn = surf(hc, hr, 0, hc.z - 0.07)
    f.ell(sn + V(0, 0.01, 0.03), (0.03, 0.02, 0.022), mp, "head", 6, 4)
    mt = f.col("teeth", (1, 1, 1))
    f.box(sn + V(0, 0.0, -0.04), (0.05, 0.02, 0.05), mt, "head")
    f.ell(V(0, -0.22, f.extra["hz"] + 0.1), 0.09, ms, "hips", 8, 6)
    msc = f.col("scarf", (0.25, 0.6, 0.95))
    top = f.extra["top"]
    f.tube([V(0, 0, top - 0.06), V(0, 0, top + 0.02)], [(0.15, 0.13), (0.14, 0.12)], msc, "chest", 12)
    f.box(V(0.08, -0.14, top - 0.18), (0.07, 0.03, 0.22), msc, "chest", rot=rot_y(-10))
    sword(f, 0.32, blade=(0.65, 0.9, 1.0), width=0.06, hilt=(0.8, 0.85, 0.95), guard=(0.5, 0.75, 1.0), emit=0.4)


def m_Big_Ninja(f):
    big_base(f, leg=0.66, hip_w=0.14, thigh_r=0.1, knee_r=0.075, shin_r=0.065, foot=(0.08, 0.16, 0.06),
             torso=[(0.0, 0.19, 0.15), (0.2, 0.2, 0.15), (0.45, 0.24, 0.17), (0.6, 0.23, 0.16), (0.7, 0.1, 0.09)],
             sh_z=0.6, sh_w=0.25, ua=0.28, fa=0.28, arm_r=(0.06, 0.05, 0.045), fist=0.055,
             head_c=(0, 0.0, 0.18), head_r=(0.17, 0.17, 0.18), skin=(0.2, 0.18, 0.3), eye_r=0.0)
    hc, hr = head_of(f)
    mf = f.col("face", (0.95, 0.77, 0.6))
    fc = surf(hc, hr, 0, hc.z + 0.02)
    f.ell(fc + V(0, -0.05, 0), (0.13, 0.07, 0.05), mf, "head", 10, 5)
    f.eyes(fc + V(0, 0.005, 0), 0.06, 0.04, "head", brow=-30, pupil=0.65)
    mr = f.col("red", (0.85, 0.1, 0.12))
    hz = f.extra["hz"]
    f.tube([V(0, 0, hz + 0.08), V(0, 0, hz + 0.15)], [(0.21, 0.165), (0.215, 0.17)], mr, "hips", 12, caps=(False, False))
    f.tube([hc + Vector((0, 0, 0.06)), hc + Vector((0, 0, 0.11))], [(0.175, 0.175), (0.165, 0.165)], mr, "head", 12,
           caps=(False, False))
    for s in (1, -1):
        b = hc + V(s * 0.04, -0.16, 0.09)
        f.box(b + V(s * 0.04, -0.12, -0.07), (0.05, 0.24, 0.02), mr, "head", rot=rot_x(-30) @ rot_z(s * 15))
    sword(f, 0.5, width=0.045, hilt=(0.1, 0.1, 0.1), guard=(0.75, 0.6, 0.2), fwd=0.8)
    # a second blade sheathed on the back
    mh = f.col("hilt", (0, 0, 0))
    top = f.extra["top"]
    f.box(V(0, -0.17, top - 0.2), (0.05, 0.04, 0.6), mh, "chest", rot=rot_y(40))


def m_Big_Tribal(f):
    big_base(f, leg=0.72, hip_w=0.17, thigh_r=0.12, knee_r=0.09, shin_r=0.08,
             torso=[(0.0, 0.24, 0.19), (0.2, 0.25, 0.19), (0.45, 0.3, 0.21), (0.62, 0.29, 0.2), (0.72, 0.14, 0.12)],
             sh_z=0.6, sh_w=0.32, ua=0.32, fa=0.3, arm_r=(0.08, 0.065, 0.055), fist=0.07,
             head_c=(0, 0.02, 0.2), head_r=(0.2, 0.19, 0.2), skin=(0.55, 0.34, 0.2), eye_r=0.0, neck=True)
    hc, hr = head_of(f)
    mm = f.col("mask", (0.78, 0.55, 0.3))
    mp = f.col("paint", (0.85, 0.2, 0.15))
    mt = f.col("teal", (0.15, 0.7, 0.65))
    f.box(hc + V(0, 0.14, 0.02), (0.36, 0.1, 0.56), mm, "head")
    f.box(hc + V(0, 0.2, 0.22), (0.38, 0.04, 0.06), mp, "head")
    f.box(hc + V(0, 0.2, -0.2), (0.26, 0.04, 0.08), mt, "head")
    f.eyes(hc + V(0, 0.2, 0.07), 0.085, 0.055, "head", brow=20, brow_mat=mp, pupil=0.6)
    mth = f.col("teeth", (0.98, 0.96, 0.85))
    f.box(hc + V(0, 0.2, -0.08), (0.2, 0.03, 0.07), mth, "head")
    for i, (col, ang) in enumerate((((0.95, 0.2, 0.15), -30), ((1.0, 0.8, 0.1), 0), ((0.2, 0.6, 0.9), 30))):
        mf_ = f.col("feather%d" % i, col)
        b = hc + V(0, 0.08, 0.26)
        d = rot_y(ang) @ Vector((0, 0, 1))
        f.ell(b + d * 0.2, (0.04, 0.015, 0.2), mf_, "head", 8, 5, rot=rot_y(ang))
    mg = f.col("grass", (0.62, 0.7, 0.22))
    hz = f.extra["hz"]
    skirt(f, hz + 0.12, hz - 0.05, (0.26, 0.21), (0.32, 0.27), mg, 12, jag=0.2)
    top = f.extra["top"]
    for i in range(7):
        a = math.radians(-60 + 20 * i)
        p = V(math.sin(a) * 0.17, math.cos(a) * 0.15, top - 0.08)
        f.cone(p, p + Vector((0, 0, -0.08)), 0.02, mth, "chest", 4)
    spear(f, 1.1, tip=(0.35, 0.35, 0.38), up=0.4)


def m_Big_Cactoro(f):
    big_base(f, leg=0.42, hip_w=0.16, thigh_r=0.11, knee_r=0.1, shin_r=0.1, foot=(0.1, 0.15, 0.07),
             torso=[(0.0, 0.28, 0.27), (0.3, 0.31, 0.3), (0.6, 0.31, 0.3), (0.8, 0.3, 0.29)],
             sh_z=0.5, sh_w=0.3, ua=0.26, fa=0.24, arm_r=(0.1, 0.095, 0.09), fist=0.1,
             head_c=(0, 0.0, 0.02), head_r=(0.3, 0.29, 0.26), skin=(0.33, 0.62, 0.3), eye_r=0.07, eye_gap=0.11,
             eye_z=0.0, neck=False, brow=-18)
    hc, hr = head_of(f)
    msp = f.col("spines", (0.98, 0.92, 0.6))
    hz = f.extra["hz"]
    rnd = random.Random(11)
    for i in range(26):
        a = 2 * math.pi * i / 8.0 + (i // 8) * 0.4
        z = hz + 0.1 + (i // 8) * 0.22 + rnd.uniform(-0.03, 0.03)
        if i >= 24:
            z = hc.z + 0.12
        if math.sin(a) > 0.85 and i < 24 and z > hz + 0.5:
            continue
        p = Vector((math.cos(a) * 0.3, math.sin(a) * 0.29, z))
        n = Vector((math.cos(a), math.sin(a), 0.2))
        wb = "head" if z > f.extra["top"] - 0.05 else ("chest" if z > hz + 0.4 else "spine")
        f.cone(p, p + n * 0.09, 0.018, msp, wb, 3)
    # cactus arms bend up at the elbow: extra lumps on the upper arms
    ms = f.col("skin", (0, 0, 0))
    for s, side in ((1, "L"), (-1, "R")):
        sh = [b for b in f.bones if b[0] == "upperarm." + side][0][1]
        f.ell(sh + Vector((s * 0.05, 0, -0.05)), (0.12, 0.11, 0.14), ms, "upperarm." + side, 8, 6)
    mfl = f.col("flower", (1.0, 0.4, 0.7))
    mc = f.col("flower_core", (1.0, 0.85, 0.2))
    top = hc + Vector((0.08, 0, hr[2] * 0.95))
    for i in range(5):
        a = 2 * math.pi * i / 5
        f.ell(top + Vector((math.cos(a) * 0.07, math.sin(a) * 0.07, 0.02)), (0.06, 0.06, 0.025), mfl, "head", 8, 4)
    f.ell(top + Vector((0, 0, 0.04)), 0.035, mc, "head", 6, 4)
    mm = f.col("mouth", (0.2, 0.08, 0.06))
    f.ell(surf(hc, hr, 0, hc.z - 0.12), (0.09, 0.03, 0.025), mm, "head", 8, 4)


def m_Big_Alien(f):
    big_base(f, leg=0.62, hip_w=0.12, thigh_r=0.085, knee_r=0.065, shin_r=0.06, foot=(0.07, 0.14, 0.055),
             torso=[(0.0, 0.17, 0.14), (0.2, 0.17, 0.14), (0.42, 0.2, 0.15), (0.55, 0.19, 0.14), (0.64, 0.07, 0.07)],
             sh_z=0.53, sh_w=0.21, ua=0.27, fa=0.27, arm_r=(0.05, 0.045, 0.04), fist=0.055,
             head_c=(0, 0.02, 0.3), head_r=(0.28, 0.25, 0.3), skin=(0.55, 0.85, 0.45), torso_col=(0.55, 0.3, 0.75),
             legs=(0.55, 0.3, 0.75), feet_col=(0.85, 0.85, 0.9), eye_r=0.0, neck=True)
    hc, hr = head_of(f)
    ec = surf(hc, hr, 0, hc.z - 0.02) + V(0, -0.05, 0)
    mw = f.col("eye_white", (0.97, 0.97, 0.95))
    md = f.col("eye_dark", (0.08, 0.04, 0.15), rough=0.2)
    for s in (1, -1):
        e = ec + V(s * 0.11, 0, 0)
        f.ell(e, (0.1, 0.06, 0.075), md, "head", 10, 6, rot=rot_y(-s * 25))
        f.ell(e + V(s * 0.02, 0.05, 0.03), 0.025, mw, "head", 6, 4)
    mg = f.col("glow", (0.3, 1.0, 0.5), emit=2.5)
    ms = f.col("skin", (0, 0, 0))
    for s in (1, -1):
        b = hc + V(s * 0.1, 0, hr[2] * 0.85)
        tip = b + V(s * 0.12, -0.05, 0.25)
        f.tube([b, b + V(s * 0.05, -0.02, 0.14), tip], [0.02, 0.018, 0.014], ms, "head", 6)
        f.ell(tip, 0.045, mg, "head", 8, 5)
    hz = f.extra["hz"]
    f.ell(V(0, 0.14, hz + 0.4), (0.07, 0.03, 0.07), mg, "chest", 8, 5)
    mb = f.col("belt", (0.85, 0.85, 0.9), rough=0.3)
    f.tube([V(0, 0, hz + 0.05), V(0, 0, hz + 0.12)], [(0.185, 0.155), (0.185, 0.155)], mb, "hips", 12, caps=(False, False))
    # ray gun
    g = hand_pt(f, "R", 0.02)
    f.box(g + V(0, 0.02, 0.0), (0.05, 0.08, 0.12), mb, "hand.R")
    f.tube([g + V(0, 0.06, 0.04), g + V(0, 0.3, 0.04)], [0.035, 0.025], mb, "hand.R", 8)
    f.ell(g + V(0, 0.32, 0.04), 0.035, mg, "hand.R", 8, 5)


def m_Big_Dino(f):
    big_base(f, leg=0.6, hip_w=0.19, thigh_r=0.15, knee_r=0.11, shin_r=0.09, foot=(0.12, 0.22, 0.08),
             torso=[(0.0, 0.29, 0.26), (0.22, 0.31, 0.28), (0.45, 0.29, 0.25), (0.6, 0.22, 0.19), (0.7, 0.14, 0.13)],
             chest_f=0.08, sh_z=0.55, sh_w=0.25, ua=0.2, fa=0.2, arm_r=(0.075, 0.06, 0.05), fist=0.06,
             head_c=(0, 0.16, 0.16), head_r=(0.2, 0.3, 0.19), skin=(0.28, 0.62, 0.46), eye_r=0.065, eye_gap=0.13,
             eye_z=0.1, tail=(1.0, 0.2, None), brow=-20)
    hc, hr = head_of(f)
    mbel = f.col("belly", (0.95, 0.85, 0.45))
    mpl = f.col("plates", (0.95, 0.5, 0.18))
    hz = f.extra["hz"]
    f.ell(V(0, 0.12, hz + 0.28), (0.22, 0.18, 0.32), mbel, blend_z([(hz + 0.1, "hips"), (hz + 0.3, "spine"), (hz + 0.55, "chest")]), 12, 7)
    # jaw and teeth
    mt = f.col("teeth", (1, 1, 0.95))
    for i in range(4):
        for s in (1, -1):
            p = hc + V(s * 0.13, 0.12 + 0.04 * i, -0.1)
            f.cone(p + Vector((0, 0, 0.02)), p + Vector((0, 0, -0.05)), 0.018, mt, "head", 3)
    f.ell(hc + V(0, 0.22, -0.14), (0.14, 0.12, 0.05), f.col("skin", (0, 0, 0)), "head", 10, 5)
    # back plates down the spine and tail
    plates = [("head", hc + V(0, -0.05, hr[2] * 0.9), 0.1), ("chest", V(0, -0.2, f.extra["top"] - 0.05), 0.14),
              ("spine", V(0, -0.27, hz + 0.35), 0.16), ("hips", V(0, -0.3, hz + 0.15), 0.15)]
    for n, h, t, pa in f.bones:
        if n in ("tail", "tail2"):
            for k in (0.3, 0.8):
                plates.append((n, h.lerp(t, k) + Vector((0, 0, 0.14 if n == "tail" else 0.08)), 0.11 if n == "tail" else 0.07))
    for b, p, sz in plates:
        f.cone(p - Vector((0, 0, sz * 0.3)), p + Vector((0, -sz * 0.2, sz)), sz * 0.5, mpl, b, 4)
    club(f, 0.7, 0.05, 0.12, col=(0.95, 0.93, 0.85))


def m_Big_Frog(f):
    big_base(f, leg=0.42, hip_w=0.26, thigh_r=0.15, knee_r=0.11, shin_r=0.085, foot=(0.15, 0.22, 0.06),
             torso=[(0.0, 0.4, 0.32), (0.22, 0.45, 0.36), (0.42, 0.42, 0.34), (0.56, 0.32, 0.27)],
             chest_f=0.02, sh_z=0.38, sh_w=0.4, ua=0.26, fa=0.25, arm_r=(0.09, 0.07, 0.06), fist=0.08,
             head_c=(0, 0.06, 0.04), head_r=(0.4, 0.34, 0.24), skin=(0.42, 0.72, 0.24), eye_r=0.0, neck=False)
    hc, hr = head_of(f)
    mbel = f.col("belly", (0.95, 0.9, 0.5))
    hz = f.extra["hz"]
    f.ell(V(0, 0.14, hz + 0.24), (0.32, 0.24, 0.3), mbel, blend_z([(hz, "hips"), (hz + 0.25, "spine"), (hz + 0.5, "chest")]), 12, 7)
    ms = f.col("skin", (0, 0, 0))
    for s in (1, -1):
        e = hc + V(s * 0.2, 0.08, hr[2] * 0.85)
        f.ell(e, 0.12, ms, "head", 10, 7)
    f.eyes(hc + V(0, 0.17, hr[2] * 0.95), 0.2, 0.09, "head", pupil=0.6)
    mm = f.col("mouth", (0.6, 0.15, 0.2))
    f.tube([hc + V(-0.3, 0.24, -0.06), hc + V(0, 0.33, -0.1), hc + V(0.3, 0.24, -0.06)], [0.022, 0.025, 0.022], mm, "head", 6)
    msp = f.col("spots", (0.25, 0.48, 0.15))
    rnd = random.Random(5)
    for i in range(8):
        a = rnd.uniform(0, 2 * math.pi)
        z = rnd.uniform(0.1, 0.5)
        if math.sin(a) > 0.3:
            a += math.pi
        p = Vector((math.cos(a) * 0.43, math.sin(a) * 0.35, hz + z))
        f.ell(p, (0.06, 0.06, 0.05), msp, blend_z([(hz, "hips"), (hz + 0.25, "spine"), (hz + 0.5, "chest")]), 6, 4)
    # a ball of bog mud to hurl
    mmud = f.col("mud", (0.42, 0.3, 0.16))
    g = hand_pt(f, "R", 0.1)
    f.rock(g, 0.14, mmud, "hand.R", 3, 1, 0.12)


def m_Big_MushroomKing(f):
    big_base(f, leg=0.5, hip_w=0.2, thigh_r=0.13, knee_r=0.11, shin_r=0.1, foot=(0.12, 0.19, 0.08),
             torso=[(0.0, 0.36, 0.3), (0.25, 0.4, 0.33), (0.5, 0.37, 0.3), (0.68, 0.26, 0.22), (0.76, 0.15, 0.13)],
             sh_z=0.6, sh_w=0.37, ua=0.3, fa=0.28, arm_r=(0.09, 0.075, 0.065), fist=0.085,
             head_c=(0, 0.02, 0.18), head_r=(0.25, 0.23, 0.22), skin=(0.96, 0.9, 0.78), eye_r=0.075,
             eye_gap=0.1, eye_z=-0.02, legs=(0.75, 0.65, 0.5), brow=-10)
    hc, hr = head_of(f)
    mcap = f.col("cap", (0.58, 0.28, 0.72))
    msp = f.col("spots", (1.0, 0.95, 0.7))
    cc = hc + Vector((0, 0, 0.2))
    cr = (0.55, 0.52, 0.26)
    f.ell(cc, cr, mcap, "head", 16, 9)
    for i in range(8):
        a = 2 * math.pi * i / 8 + 0.2
        el = 0.45 if i % 2 else 0.8
        d = Vector((math.cos(a) * math.cos(el), math.sin(a) * math.cos(el), math.sin(el)))
        p = cc + Vector((d.x * cr[0], d.y * cr[1], d.z * cr[2]))
        f.ell(p, (0.08, 0.08, 0.035), msp, "head", 6, 4,
              rot=Vector((0, 0, 1)).rotation_difference(Vector((d.x / cr[0], d.y / cr[1], d.z / cr[2]))).to_matrix())
    mg = f.col("gold", (1.0, 0.78, 0.2), rough=0.3)
    mj = f.col("jewel", (0.9, 0.1, 0.2), rough=0.2)
    ct = cc + Vector((0, 0, cr[2] * 0.92))
    f.tube([ct, ct + Vector((0, 0, 0.08))], [0.16, 0.16], mg, "head", 10, caps=(True, False))
    for i in range(5):
        a = 2 * math.pi * i / 5
        p = ct + Vector((math.cos(a) * 0.15, math.sin(a) * 0.15, 0.07))
        f.cone(p, p + Vector((0, 0, 0.12)), 0.045, mg, "head", 4)
    f.ell(ct + V(0, 0.16, 0.05), 0.035, mj, "head", 6, 4)
    mw = f.col("beard", (0.98, 0.97, 0.92))
    f.ell(surf(hc, hr, 0, hc.z - 0.12) + V(0, -0.03, -0.05), (0.17, 0.1, 0.14), mw, "head", 10, 6)
    mc = f.col("cape", (0.8, 0.12, 0.15))
    top = f.extra["top"]
    hz = f.extra["hz"]
    f.tube([V(0, -0.22, top - 0.02), V(0, -0.38, hz + 0.25), V(0, -0.45, hz - 0.25)],
           [(0.3, 0.04), (0.42, 0.05), (0.48, 0.05)], mc, blend_z([(hz - 0.1, "hips"), (hz + 0.4, "spine"), (top, "chest")]), 10)
    f.tube([V(0, 0.0, top - 0.05), V(0, 0, top + 0.04)], [(0.28, 0.24), (0.2, 0.18)], msp, "chest", 12)
    staff(f, 1.0, (0.9, 0.15, 0.3), 0.08, wood=(1.0, 0.78, 0.2), prongs=4, emit=1.2)


def m_Big_Yeti(f):
    big_base(f, leg=0.55, hip_w=0.22, thigh_r=0.17, knee_r=0.14, shin_r=0.13, foot=(0.15, 0.24, 0.09),
             torso=[(0.0, 0.38, 0.3), (0.25, 0.44, 0.34), (0.5, 0.5, 0.36), (0.66, 0.46, 0.32), (0.78, 0.24, 0.2)],
             chest_f=0.06, sh_z=0.62, sh_w=0.5, ua=0.38, fa=0.38, arm_r=(0.15, 0.13, 0.12), fist=0.14,
             head_c=(0, 0.12, 0.12), head_r=(0.26, 0.24, 0.24), skin=(0.88, 0.92, 0.98), hands=(0.55, 0.72, 0.95),
             feet_col=(0.55, 0.72, 0.95), eye_r=0.0, neck=False)
    hc, hr = head_of(f)
    mface = f.col("face", (0.55, 0.72, 0.95))
    fc = surf(hc, hr, 0, hc.z - 0.03)
    f.ell(fc + V(0, -0.06, 0), (0.17, 0.1, 0.15), mface, "head", 12, 7)
    f.eyes(fc + V(0, 0.02, 0.05), 0.07, 0.05, "head", brow=-25, brow_mat=f.col("skin", (0, 0, 0)), pupil=0.6)
    mt = f.col("teeth", (1, 1, 1))
    for s in (1, -1):
        f.cone(fc + V(s * 0.07, 0.02, -0.07), fc + V(s * 0.08, 0.04, 0.0), 0.025, mt, "head", 4)
    mh = f.col("horns", (0.85, 0.78, 0.62))
    for s in (1, -1):
        horn(f, hc + V(s * 0.18, -0.02, 0.12), [(s * 0.14, -0.02, 0.1), (s * 0.22, 0.06, 0.0), (s * 0.2, 0.14, -0.1)], 0.07, mh, "head")
    ms = f.col("skin", (0, 0, 0))
    mi = f.col("ice", (0.6, 0.9, 1.0), emit=0.3, rough=0.2)
    hz = f.extra["hz"]
    # shaggy fur tufts and ice crystals on the shoulders (the frost boss wears this too)
    for s, side in ((1, "L"), (-1, "R")):
        sh = V(s * 0.5, 0.0, hz + 0.64)
        for k in range(3):
            p = sh + V(s * (0.02 * k), -0.06 + 0.08 * k, 0.05)
            f.cone(p, p + V(s * 0.12, 0.03 * k - 0.05, 0.16), 0.06, ms, "upperarm." + side, 4)
        f.cone(sh + V(-s * 0.12, -0.05, 0.08), sh + V(-s * 0.08, -0.1, 0.32), 0.06, mi, "chest", 4)
        f.cone(sh + V(-s * 0.2, -0.08, 0.05), sh + V(-s * 0.22, -0.15, 0.22), 0.045, mi, "chest", 4)
        el = [b for b in f.bones if b[0] == "forearm." + side][0][1]
        f.cone(el + V(0, -0.05, 0), el + V(s * 0.06, -0.18, -0.05), 0.06, ms, "forearm." + side, 4)
        for k in range(3):
            an = [b for b in f.bones if b[0] == "foot." + side][0]
            p = an[2] + V(s * 0.05 * (k - 1), 0.02, 0.05)
            f.cone(p, p + V(0, 0.07, -0.03), 0.025, mt, "foot." + side, 4)
    for k in range(5):
        a = math.radians(-50 + 25 * k)
        p = V(math.sin(a) * 0.4, math.cos(a) * 0.3, hz + 0.02)
        f.cone(p + Vector((0, 0, 0.08)), p + Vector((0, 0, -0.14)), 0.07, ms, "hips", 4)
    f.cone(hc + V(0, 0.0, hr[2] * 0.8), hc + V(0, -0.12, hr[2] * 1.5), 0.08, ms, "head", 4)
    mb = f.col("belt", (0.4, 0.28, 0.18))
    f.tube([V(0, 0.02, hz + 0.1), V(0, 0.02, hz + 0.18)], [(0.41, 0.32), (0.42, 0.33)], mb, "hips", 14, caps=(False, False))
    # an ice club
    g = hand_pt(f, "R")
    tip, d = weapon_shaft(f, g, 0.6, 0.04, mb, up=0.2, fwd=0.2)
    f.rock(tip + d * 0.08, 0.16, mi, "hand.R", 21, 1, 0.25, squash=(0.9, 0.9, 1.4))


def m_Big_Fish(f):
    big_base(f, leg=0.62, hip_w=0.19, thigh_r=0.13, knee_r=0.1, shin_r=0.09, foot=(0.13, 0.22, 0.06),
             torso=[(0.0, 0.32, 0.26), (0.22, 0.36, 0.29), (0.45, 0.38, 0.29), (0.62, 0.34, 0.26), (0.72, 0.2, 0.18)],
             chest_f=0.04, sh_z=0.58, sh_w=0.38, ua=0.32, fa=0.32, arm_r=(0.1, 0.085, 0.075), fist=0.09,
             head_c=(0, 0.12, 0.14), head_r=(0.24, 0.34, 0.25), skin=(0.28, 0.5, 0.72), eye_r=0.0, neck=False,
             feet_col=(0.9, 0.5, 0.25), hands=(0.28, 0.5, 0.72))
    hc, hr = head_of(f)
    mbel = f.col("belly", (0.82, 0.88, 0.82))
    hz = f.extra["hz"]
    f.ell(V(0, 0.12, hz + 0.3), (0.26, 0.2, 0.34), mbel, blend_z([(hz, "hips"), (hz + 0.3, "spine"), (hz + 0.6, "chest")]), 12, 7)
    mfin = f.col("fins", (0.95, 0.45, 0.22))
    for s in (1, -1):
        e = hc + V(s * 0.2, 0.12, 0.08)
        f.ell(e, 0.085, f.col("eye_white", (0.97, 0.97, 0.95)), "head", 10, 6)
        f.ell(e + V(s * 0.05, 0.04, 0.0), 0.05, f.col("eye_dark", (0.06, 0.05, 0.07)), "head", 8, 5)
        f.ell(hc + V(s * 0.25, -0.12, 0.0), (0.03, 0.14, 0.1), mfin, "head", 8, 5, rot=rot_z(s * 20))
    # iron jaw plate with teeth
    mi = f.col("iron", (0.55, 0.57, 0.6), rough=0.35)
    mt = f.col("teeth", (1, 1, 0.95))
    f.ell(hc + V(0, 0.12, -0.16), (0.25, 0.28, 0.09), mi, "head", 12, 6)
    for i in range(6):
        x = -0.17 + 0.068 * i
        f.cone(hc + V(x, 0.3 - abs(x) * 0.6, -0.1), hc + V(x, 0.31 - abs(x) * 0.6, 0.0), 0.025, mt, "head", 3)
    # dorsal fin down the back
    top = f.extra["top"]
    for k, (z, hgt) in enumerate(((top + 0.25, 0.2), (top, 0.26), (hz + 0.45, 0.22), (hz + 0.2, 0.15))):
        b = "head" if k == 0 else ("chest" if z > hz + 0.45 else "spine")
        f.ell(V(0, -0.3 if k else -0.18, z), (0.03, 0.13, hgt * 0.6), mfin, b, 8, 5, rot=rot_x(25))
    trident(f, 1.3)


def m_Big_Demon(f):
    big_base(f, leg=0.6, hip_w=0.15, thigh_r=0.11, knee_r=0.08, shin_r=0.07, foot=(0.08, 0.16, 0.06),
             torso=[(0.0, 0.22, 0.18), (0.2, 0.23, 0.18), (0.45, 0.28, 0.2), (0.6, 0.27, 0.19), (0.7, 0.12, 0.11)],
             sh_z=0.58, sh_w=0.29, ua=0.28, fa=0.28, arm_r=(0.07, 0.06, 0.05), fist=0.065,
             head_c=(0, 0.04, 0.18), head_r=(0.19, 0.18, 0.19), skin=(0.85, 0.2, 0.14), legs=(0.25, 0.1, 0.1),
             feet_col=(0.12, 0.08, 0.08), eye_r=0.055, eye_gap=0.075, eye_z=0.03, brow=-30,
             tail=(0.8, 0.05, None))
    f.m.mats[f.m.mat_index["eye_white"]] = ("eye_white", (1.0, 0.85, 0.15), 0.5, 0.5)
    hc, hr = head_of(f)
    mh = f.col("horns", (0.15, 0.12, 0.14))
    for s in (1, -1):
        horn(f, hc + V(s * 0.12, 0.0, 0.12), [(s * 0.06, 0.02, 0.1), (s * 0.08, -0.02, 0.22)], 0.05, mh, "head")
    tl = [b for b in f.bones if b[0] == "tail2"][0]
    f.cone(tl[2] - Vector((0, 0, 0.0)), tl[2] + V(0, -0.12, 0.08), 0.07, mh, "tail2", 4)
    mw = f.col("wings", (0.35, 0.1, 0.15))
    top = f.extra["top"]
    for s in (1, -1):
        b = V(s * 0.08, -0.18, top - 0.1)
        vs = [b, b + V(s * 0.45, -0.1, 0.3), b + V(s * 0.5, -0.12, 0.0), b + V(s * 0.3, -0.1, -0.12)]
        th = V(0, 0.012, 0)
        verts = vs + [v + th for v in vs]
        faces = [(0, 1, 2), (0, 2, 3), (4, 6, 5), (4, 7, 6), (0, 4, 5, 1), (1, 5, 6, 2), (2, 6, 7, 3), (3, 7, 4, 0)]
        if s < 0:
            faces = [tuple(reversed(x)) for x in faces]
        f.m.add(verts, faces, mw, "chest", False)
    trident(f, 1.1, shaft=(0.2, 0.2, 0.22), tip=(0.3, 0.3, 0.33))


def m_Big_BlueDemon(f):
    big_base(f, leg=0.7, hip_w=0.17, thigh_r=0.12, knee_r=0.09, shin_r=0.08,
             torso=[(0.0, 0.27, 0.21), (0.2, 0.28, 0.22), (0.45, 0.34, 0.24), (0.62, 0.33, 0.22), (0.74, 0.15, 0.13)],
             sh_z=0.62, sh_w=0.35, ua=0.33, fa=0.32, arm_r=(0.085, 0.07, 0.06), fist=0.075,
             head_c=(0, 0.03, 0.2), head_r=(0.2, 0.19, 0.2), skin=(0.3, 0.42, 0.9), torso_col=(0.42, 0.16, 0.55),
             legs=(0.42, 0.16, 0.55), feet_col=(0.15, 0.1, 0.2), eye_r=0.055, eye_gap=0.08, eye_z=0.03, brow=-28)
    f.m.mats[f.m.mat_index["eye_white"]] = ("eye_white", (1.0, 0.5, 0.9), 0.6, 0.5)
    hc, hr = head_of(f)
    mh = f.col("horns", (0.95, 0.85, 0.55))
    for s in (1, -1):
        horn(f, hc + V(s * 0.14, -0.02, 0.1), [(s * 0.12, -0.06, 0.14), (s * 0.24, -0.04, 0.18), (s * 0.3, 0.06, 0.1),
                                                (s * 0.28, 0.1, 0.22)], 0.065, mh, "head")
    hz = f.extra["hz"]
    top = f.extra["top"]
    mr = f.col("torso", (0, 0, 0))
    skirt(f, hz + 0.1, 0.08, (0.28, 0.23), (0.4, 0.34), mr, segs=14)
    mg = f.col("gold", (1.0, 0.78, 0.2), rough=0.3)
    f.tube([V(0, 0, hz + 0.08), V(0, 0, hz + 0.16)], [(0.29, 0.23), (0.29, 0.23)], mg, "hips", 14, caps=(False, False))
    mc = f.col("cape", (0.2, 0.08, 0.28))
    f.tube([V(0, -0.18, top - 0.02), V(0, -0.3, hz + 0.3), V(0, -0.38, 0.12)],
           [(0.3, 0.03), (0.38, 0.04), (0.44, 0.04)], mc, blend_z([(hz - 0.1, "hips"), (hz + 0.4, "spine"), (top, "chest")]), 10)
    for s in (1, -1):
        f.ell(V(s * 0.33, 0.0, hz + 0.66), (0.13, 0.13, 0.08), mg, "chest", 10, 5)
    staff(f, 1.5, (1.0, 0.3, 0.9), 0.1, wood=(0.2, 0.15, 0.25), prongs=3)


def m_Big_Birb(f):
    big_base(f, leg=0.6, hip_w=0.12, thigh_r=0.11, knee_r=0.05, shin_r=0.035, foot=(0.08, 0.16, 0.04), foot_f=0.06,
             torso=[(0.0, 0.27, 0.26), (0.2, 0.3, 0.3), (0.4, 0.28, 0.27), (0.55, 0.2, 0.2), (0.64, 0.12, 0.12)],
             chest_f=0.06, sh_z=0.45, sh_w=0.26, ua=0.22, fa=0.22, arm_r=(0.06, 0.05, 0.04), fist=0.0,
             head_c=(0, 0.1, 0.16), head_r=(0.19, 0.19, 0.18), skin=(0.97, 0.55, 0.15), legs=(1.0, 0.8, 0.2),
             feet_col=(1.0, 0.8, 0.2), eye_r=0.06, eye_gap=0.09, eye_z=0.04, brow=-20)
    hc, hr = head_of(f)
    hz = f.extra["hz"]
    mbel = f.col("belly", (1.0, 0.9, 0.55))
    f.ell(V(0, 0.14, hz + 0.22), (0.2, 0.16, 0.28), mbel, blend_z([(hz, "hips"), (hz + 0.25, "spine"), (hz + 0.5, "chest")]), 12, 7)
    # the legs are feathered at the top
    ms = f.col("skin", (0, 0, 0))
    for s, side in ((1, "L"), (-1, "R")):
        th = [b for b in f.bones if b[0] == "thigh." + side][0]
        f.ell(th[1].lerp(th[2], 0.25), (0.12, 0.13, 0.16), ms, "thigh." + side, 10, 6)
    mk = f.col("beak", (1.0, 0.85, 0.2))
    bk = surf(hc, hr, 0, hc.z - 0.03)
    f.cone(bk + V(0, -0.05, 0.02), bk + V(0, 0.22, -0.06), 0.08, mk, "head", 6)
    mcr = f.col("crest", (0.2, 0.55, 0.95))
    for k in range(3):
        f.ell(hc + V(0, -0.05 - 0.07 * k, hr[2] + 0.05), (0.03, 0.05, 0.15 - 0.03 * k), mcr, "head", 6, 4, rot=rot_x(-30 - 15 * k))
    for s, side in ((1, "L"), (-1, "R")):
        fa = [b for b in f.bones if b[0] == "forearm." + side][0]
        ua = [b for b in f.bones if b[0] == "upperarm." + side][0]
        f.ell(ua[1].lerp(ua[2], 0.6) + V(s * 0.04, -0.04, 0), (0.05, 0.13, 0.2), ms, "upperarm." + side, 8, 5)
        f.ell(fa[1].lerp(fa[2], 0.6) + V(s * 0.03, -0.06, -0.04), (0.04, 0.12, 0.2), mcr, "forearm." + side, 8, 5)
        for k in range(3):
            p = fa[2] + V(s * 0.02 * k, 0.02 * (k - 1), 0)
            f.cone(p, p + V(s * 0.02, 0.06, -0.08), 0.02, mk, "hand." + side, 3)
    for k in (-1, 0, 1):
        f.ell(V(k * 0.08, -0.32, hz + 0.1), (0.05, 0.22, 0.05), mcr if k == 0 else ms, "hips", 8, 4,
              rot=rot_x(-20) @ rot_z(k * 20))
    for s, side in ((1, "L"), (-1, "R")):
        ft = [b for b in f.bones if b[0] == "foot." + side][0]
        for k in (-1, 0, 1):
            f.cone(ft[1] + V(0, 0.0, -ft[1].z + 0.03), ft[1] + V(k * 0.08, 0.18, -ft[1].z + 0.01), 0.025, mk, "foot." + side, 4)


def m_Big_Orc_Skull(f):
    big_base(f, leg=0.6, hip_w=0.22, thigh_r=0.17, knee_r=0.13, shin_r=0.13, foot=(0.14, 0.22, 0.1),
             torso=[(0.0, 0.36, 0.29), (0.2, 0.42, 0.32), (0.45, 0.5, 0.35), (0.62, 0.48, 0.32), (0.74, 0.24, 0.2)],
             chest_f=0.05, sh_z=0.6, sh_w=0.5, ua=0.34, fa=0.34, arm_r=(0.14, 0.12, 0.11), fist=0.13,
             head_c=(0, 0.1, 0.18), head_r=(0.24, 0.22, 0.21), skin=(0.38, 0.5, 0.3), legs=(0.3, 0.22, 0.16),
             feet_col=(0.2, 0.16, 0.14), eye_r=0.055, eye_gap=0.1, eye_z=0.0, brow=-28, neck=False,
             head_segs=10, head_rings=7)
    f.m.mats[f.m.mat_index["eye_white"]] = ("eye_white", (1.0, 0.3, 0.1), 1.5, 0.5)
    hc, hr = head_of(f)
    hz = f.extra["hz"]
    top = f.extra["top"]
    mbone = f.col("bone", (0.95, 0.92, 0.82))
    mi = f.col("iron", (0.4, 0.4, 0.45), rough=0.35)
    mdark = f.col("socket", (0.08, 0.06, 0.06))
    mred = f.col("cape", (0.7, 0.08, 0.08))
    mt = f.col("tusk", (0.97, 0.94, 0.8))
    # skull helm: cranium over the head, eye sockets, snout and horns
    f.ell(hc + V(0, 0.02, 0.08), (0.28, 0.27, 0.22), mbone, "head", 12, 7)
    for s in (1, -1):
        so = surf(hc + V(0, 0.02, 0.08), (0.28, 0.27, 0.22), s * 0.1, hc.z + 0.1)
        f.ell(so + V(0, -0.01, 0), (0.065, 0.03, 0.05), mdark, "head", 8, 5)
        horn(f, hc + V(s * 0.22, 0.0, 0.16), [(s * 0.16, 0.0, 0.02), (s * 0.3, 0.06, 0.16), (s * 0.3, 0.16, 0.34)], 0.08, mbone, "head")
        m = surf(hc, hr, s * 0.09, hc.z - 0.1)
        f.cone(m, m + V(s * 0.02, 0.03, 0.13), 0.035, mt, "head", 5)
    f.box(hc + V(0, 0.27, 0.1), (0.04, 0.03, 0.06), mdark, "head")
    # chest plate with a skull badge, spiked pauldrons, belt with buckle
    f.ell(V(0, 0.08, hz + 0.45), (0.42, 0.3, 0.3), mi, blend_z([(hz + 0.3, "spine"), (hz + 0.5, "chest")]), 12, 6)
    f.ell(V(0, 0.38, hz + 0.5), (0.1, 0.04, 0.1), mbone, "chest", 8, 5)
    for s, side in ((1, "L"), (-1, "R")):
        sh = V(s * 0.5, 0.02, hz + 0.64)
        f.ell(sh, (0.22, 0.22, 0.15), mi, "upperarm." + side, 10, 6)
        for k in range(3):
            a = math.radians(-40 + 40 * k)
            p = sh + V(s * 0.05, math.sin(a) * 0.12, 0.1)
            f.cone(p, p + V(s * 0.08, math.sin(a) * 0.06, 0.2), 0.045, mbone, "upperarm." + side, 4)
        fa = [b for b in f.bones if b[0] == "forearm." + side][0]
        f.tube([fa[1].lerp(fa[2], 0.35), fa[1].lerp(fa[2], 0.85)], [0.135, 0.125], mi, "forearm." + side, 8)
        kn = [b for b in f.bones if b[0] == "shin." + side][0][1]
        f.ell(kn + V(0, 0.1, 0), (0.12, 0.07, 0.1), mi, "shin." + side, 8, 5)
    f.tube([V(0, 0.02, hz - 0.02), V(0, 0.02, hz + 0.12)], [(0.39, 0.31), (0.4, 0.32)], f.col("leather", (0.35, 0.22, 0.12)), "hips", 16, caps=(False, False))
    f.box(V(0, 0.34, hz + 0.05), (0.14, 0.04, 0.12), f.col("gold", (1.0, 0.75, 0.2), rough=0.3), "hips")
    f.box(V(0, 0.31, hz - 0.16), (0.3, 0.04, 0.3), mred, "hips")
    f.tube([V(0, -0.3, top - 0.05), V(0, -0.42, hz + 0.2), V(0, -0.5, 0.15)],
           [(0.38, 0.04), (0.46, 0.05), (0.52, 0.05)], mred, blend_z([(hz - 0.1, "hips"), (hz + 0.4, "spine"), (top, "chest")]), 10)
    axe(f, 1.25, size=0.26)


# ---------------------------------------------------------------- FLY figures


def bone_of(f, name):
    for n, h, t, p in f.bones:
        if n == name:
            return h, t
    raise KeyError(name)


def bat_wing(f, side, span, mat, bone_mat=None, thick=0.015):
    pts = [(0, 0.06 * span, 0.02 * span), (0.5 * span, 0.05 * span, 0.22 * span), (1.0 * span, -0.05 * span, 0.18 * span),
           (0.85 * span, -0.3 * span, 0.02 * span), (0.62 * span, -0.25 * span, 0.05 * span),
           (0.45 * span, -0.42 * span, -0.02 * span), (0.25 * span, -0.3 * span, 0.0), (0.05 * span, -0.28 * span, -0.02 * span)]
    wing_membrane(f, side, pts, mat, thick)
    if bone_mat is not None:
        h, t = bone_of(f, "wing." + side)
        s = 1 if side == "L" else -1
        a = h + Vector((0, -0.06 * span, 0.02 * span)) * 1
        b = h + Vector((s * 0.5 * span, -0.05 * span, 0.22 * span))
        c = h + Vector((s * 1.0 * span, 0.05 * span, 0.18 * span))
        f.tube([a, b], [0.025 * span, 0.02 * span], bone_mat, "wing." + side, 6)
        f.tube([b, c], [0.02 * span, 0.008 * span], bone_mat, "wing2." + side if f.has_bone("wing2." + side) else "wing." + side, 6)
        f.cone(c, c + Vector((s * 0.08 * span, 0.05 * span, 0.04 * span)), 0.015 * span, bone_mat,
               "wing2." + side if f.has_bone("wing2." + side) else "wing." + side, 4)


def feather_wing(f, side, span, mat, tip_mat, n=5, thick=0.02):
    pts = [(0, 0.08 * span, 0.0), (0.45 * span, 0.12 * span, 0.08 * span), (0.95 * span, 0.02 * span, 0.05 * span),
           (1.0 * span, -0.1 * span, 0.02 * span), (0.6 * span, -0.35 * span, 0.0), (0.1 * span, -0.3 * span, -0.02 * span)]
    wing_membrane(f, side, pts, mat, thick)
    h, t = bone_of(f, "wing." + side)
    s = 1 if side == "L" else -1
    b2 = "wing2." + side if f.has_bone("wing2." + side) else "wing." + side
    for k in range(n):
        u = 0.45 + 0.55 * k / max(n - 1, 1)
        p = h + Vector((s * u * span, -(0.1 - 0.2 * u) * span * -1 * 0 + 0.0, 0.03 * span))
        f.ell(p + Vector((0, 0.2 * span * (0.3 + 0.4 * u), 0)), (0.05 * span, 0.22 * span, 0.015 * span),
              tip_mat, b2 if u > 0.7 else "wing." + side, 6, 4, rot=rot_z(-s * (20 + 25 * u)))


def m_Flying_Armabee(f):
    bc = fly_base(f, V(0, 0.0, 0.55), (0.2, 0.22, 0.2), (0.16, 0.13, 0.1), head_c=V(0, 0.25, 0.68),
                  head_r=(0.17, 0.16, 0.16), head_col=(0.16, 0.13, 0.1), wing_root=(V(0.1, -0.05, 0.7), 0.45),
                  arms=(V(0.14, 0.12, 0.5), 0.2), tail=(V(0, -0.15, 0.52), V(0, -0.42, 0.42), V(0, -0.62, 0.28)),
                  legs=(V(0.08, 0.0, 0.4), 0.25))
    my = f.col("yellow", (1.0, 0.78, 0.1))
    mk = f.col("body", (0, 0, 0))
    mi = f.col("armour", (0.6, 0.62, 0.68), rough=0.35)
    mw = f.col("wings", (0.82, 0.93, 1.0), emit=0.2, rough=0.2)
    t0, t1 = bone_of(f, "tail")
    _, t2 = bone_of(f, "tail2")
    # striped abdomen
    segs = [(0.0, 0.2, my), (0.22, 0.24, mk), (0.42, 0.25, my), (0.62, 0.22, mk), (0.8, 0.16, my)]
    for k, (u, r, m) in enumerate(segs):
        p = t0.lerp(t1, u * 1.6) if u < 0.6 else t1.lerp(t2, (u - 0.6) / 0.4)
        b = "tail" if u < 0.5 else "tail2"
        f.ell(p, (r, r * 0.7, r * 0.95), m, b, 12, 7)
    f.cone(t2 + V(0, 0.08, 0.02), t2 + V(0, -0.2, -0.08), 0.05, mk, "tail2", 5)
    # armour: a helmet with a crest and a breastplate
    hc = V(0, 0.25, 0.68)
    f.ell(hc + Vector((0, 0.02, 0.06)), (0.19, 0.18, 0.14), mi, "head", 12, 6)
    f.cone(hc + Vector((0, 0.0, 0.16)), hc + V(0, -0.12, 0.3), 0.04, mi, "head", 4)
    f.ell(bc + V(0, 0.06, 0.0), (0.21, 0.18, 0.2), mi, "body", 12, 6)
    f.eyes(surf(hc, (0.17, 0.16, 0.16), 0, hc.z - 0.01) + V(0, -0.03, 0), 0.075, 0.06, "head", pupil=0.65, brow=-20,
           brow_mat=mi)
    for s in (1, -1):
        b = hc + V(s * 0.06, 0.05, 0.14)
        f.tube([b, b + V(s * 0.05, 0.08, 0.15)], [0.012, 0.01], mk, "head", 4)
        f.ell(b + V(s * 0.05, 0.08, 0.15), 0.03, my, "head", 6, 4)
    for side in ("L", "R"):
        wing_membrane(f, side, [(0, 0.05, 0.0), (0.2, 0.1, 0.15), (0.45, 0.02, 0.22), (0.5, -0.12, 0.12),
                                (0.3, -0.18, 0.0), (0.08, -0.1, -0.04)], mw, 0.012)
        h, t = bone_of(f, "arm." + side)
        f.tube([h, t], [0.03, 0.025], mk, "arm." + side, 6)
        f.ell(t, 0.045, my, "arm." + side, 6, 4)
        h, t = bone_of(f, "leg." + side)
        f.tube([h, t], [0.025, 0.015], mk, "leg." + side, 5)


def m_Flying_Hywirl(f):
    bc = fly_base(f, V(0, 0.0, 0.6), (0.24, 0.3, 0.26), (0.22, 0.72, 0.78), head_c=V(0, 0.28, 0.88),
                  head_r=(0.18, 0.18, 0.17), wing_root=(V(0.16, 0.0, 0.7), 0.65), wing2=True,
                  tail=(V(0, -0.22, 0.56), V(0, -0.45, 0.42), V(0, -0.6, 0.2)), legs=(V(0.08, 0.05, 0.4), 0.2))
    mwt = f.col("belly", (0.92, 0.98, 1.0))
    mb = f.col("body", (0, 0, 0))
    mtip = f.col("tips", (0.15, 0.35, 0.85))
    mk = f.col("beak", (1.0, 0.78, 0.2))
    f.ell(bc + V(0, 0.12, -0.04), (0.18, 0.2, 0.2), mwt, "body", 12, 7)
    hc = V(0, 0.28, 0.88)
    f.eyes(surf(hc, (0.18, 0.18, 0.17), 0, hc.z + 0.02) + V(0, -0.03, 0), 0.075, 0.055, "head", brow=-15,
           brow_mat=mtip)
    f.cone(surf(hc, (0.18, 0.18, 0.17), 0, hc.z - 0.05), surf(hc, (0.18, 0.18, 0.17), 0, hc.z - 0.08) + V(0, 0.16, -0.02),
           0.05, mk, "head", 5)
    # a swirl of crest feathers
    for k in range(4):
        a = math.radians(-40 + k * 30)
        f.ell(hc + V(0, -0.05 - 0.05 * k, 0.18 + 0.02 * k), (0.025, 0.05, 0.14), mtip if k % 2 else mb, "head", 6, 4,
              rot=rot_x(-40 - 20 * k))
    for side in ("L", "R"):
        feather_wing(f, side, 0.65, mb, mtip, 5)
        h, t = bone_of(f, "leg." + side)
        f.tube([h, t], [0.025, 0.018], mk, "leg." + side, 5)
        f.cone(t, t + V(0, 0.08, -0.02), 0.025, mk, "leg." + side, 4)
    # the whirl tail: spiralling plumes along the tail
    t0, t1 = bone_of(f, "tail")
    _, t2 = bone_of(f, "tail2")
    for k in range(7):
        u = k / 6
        p = t0.lerp(t1, u * 2) if u < 0.5 else t1.lerp(t2, (u - 0.5) * 2)
        a = k * 1.3
        off = Vector((math.cos(a) * 0.07, 0, math.sin(a) * 0.07)) * (1 - u * 0.4)
        f.ell(p + off, (0.07 * (1 - 0.5 * u), 0.16, 0.05 * (1 - 0.5 * u)), mtip if k % 2 else mb,
              "tail" if u < 0.5 else "tail2", 8, 5, rot=rot_x(-20 - 50 * u) @ rot_y(math.degrees(a)))


def m_Flying_Demon(f):
    bc = fly_base(f, V(0, 0.0, 0.5), (0.24, 0.23, 0.26), (0.95, 0.35, 0.15), head_c=V(0, 0.06, 0.86),
                  head_r=(0.2, 0.19, 0.18), wing_root=(V(0.1, -0.12, 0.66), 0.5), wing2=True,
                  arms=(V(0.2, 0.05, 0.58), 0.22), tail=(V(0, -0.2, 0.36), V(0, -0.4, 0.25), V(0, -0.55, 0.38)),
                  legs=(V(0.1, 0.02, 0.3), 0.22))
    f.m.mats[f.m.mat_index["body"]] = ("body", (0.95, 0.35, 0.15), 0.0, 0.75)
    hc = V(0, 0.06, 0.86)
    hr = (0.2, 0.19, 0.18)
    mb = f.col("body", (0, 0, 0))
    mh = f.col("horns", (0.18, 0.12, 0.12))
    mwg = f.col("wings", (0.42, 0.12, 0.32))
    mbel = f.col("belly", (1.0, 0.65, 0.35))
    f.ell(bc + V(0, 0.1, -0.04), (0.17, 0.16, 0.18), mbel, "body", 10, 6)
    f.eyes(surf(hc, hr, 0, hc.z + 0.02) + V(0, -0.02, 0), 0.075, 0.055, "head", brow=-30, pupil=0.55,
           white=(1.0, 0.9, 0.2))
    mm = f.col("mouth", (0.3, 0.05, 0.05))
    mt = f.col("fangs", (1, 1, 1))
    mc = surf(hc, hr, 0, hc.z - 0.08)
    f.ell(mc, (0.09, 0.03, 0.035), mm, "head", 8, 4)
    for s in (1, -1):
        f.cone(mc + V(s * 0.05, 0.01, 0.02), mc + V(s * 0.05, 0.02, -0.04), 0.015, mt, "head", 3)
        horn(f, hc + V(s * 0.1, 0.0, 0.12), [(s * 0.05, 0.0, 0.08), (s * 0.1, -0.04, 0.16)], 0.045, mh, "head")
        f.cone(hc + V(s * 0.18, 0.0, 0.02), hc + V(s * 0.3, -0.04, 0.08), 0.04, mb, "head", 4)
    for side in ("L", "R"):
        bat_wing(f, side, 0.5, mwg, mh)
        h, t = bone_of(f, "arm." + side)
        f.tube([h, t], [0.04, 0.035], mb, "arm." + side, 6)
        f.ell(t, 0.05, mb, "arm." + side, 6, 4)
        h, t = bone_of(f, "leg." + side)
        f.tube([h, t], [0.045, 0.035], mb, "leg." + side, 6)
        f.ell(t + V(0, 0.03, 0), (0.04, 0.06, 0.03), mh, "leg." + side, 6, 4)
    t0, t1 = bone_of(f, "tail")
    _, t2 = bone_of(f, "tail2")
    f.tube([t0, t1, t2], [0.03, 0.025, 0.015], mb, [{"tail": 1.0}, {"tail": 0.5, "tail2": 0.5}, {"tail2": 1.0}], 6)
    f.cone(t2 - V(0, -0.02, 0.02), t2 + V(0, -0.1, 0.06), 0.06, mh, "tail2", 4)


def m_Flying_Ghost_Skull(f):
    bc = fly_base(f, V(0, 0.0, 0.8), (0.34, 0.3, 0.42), (0.28, 0.2, 0.38), head_c=V(0, 0.06, 1.32),
                  head_r=(0.27, 0.26, 0.26), head_col=(0.96, 0.93, 0.84), arms=(V(0.36, 0.08, 0.98), 0.4),
                  tail=(V(0, 0, 0.5), V(0, -0.08, 0.25), V(0, -0.22, 0.02)))
    hc = V(0, 0.06, 1.32)
    mb = f.col("body", (0, 0, 0))
    mbone = f.col("head", (0, 0, 0))
    mg = f.col("glow", (0.35, 1.0, 0.45), emit=3.0)
    md = f.col("socket", (0.05, 0.04, 0.06))
    # hood around the skull
    f.ell(hc + V(0, -0.06, 0.06), (0.33, 0.3, 0.32), mb, "head", 14, 8)
    f.cone(hc + V(0, -0.2, 0.2), hc + V(0, -0.45, 0.35), 0.12, mb, "head", 6)
    # skull face pushed out of the hood
    f.ell(hc + V(0, 0.1, -0.02), (0.23, 0.18, 0.22), mbone, "head", 12, 8)
    for s in (1, -1):
        so = hc + V(s * 0.09, 0.25, 0.02)
        f.ell(so, (0.065, 0.03, 0.06), md, "head", 8, 5)
        f.ell(so + V(0, 0.02, 0), 0.03, mg, "head", 6, 4)
    f.box(hc + V(0, 0.27, -0.06), (0.05, 0.03, 0.05), md, "head")
    for i in range(5):
        f.box(hc + V(-0.08 + 0.04 * i, 0.24, -0.14), (0.03, 0.03, 0.05), mbone, "head")
    # tattered robe tail
    t0, t1 = bone_of(f, "tail")
    _, t2 = bone_of(f, "tail2")
    f.tube([bc + V(0, 0, 0.2), t0, t1, t2], [(0.34, 0.3), (0.38, 0.34), (0.3, 0.26), (0.06, 0.06)], mb,
           [{"body": 1.0}, {"tail": 1.0}, {"tail": 0.4, "tail2": 0.6}, {"tail2": 1.0}], 12, caps=(False, True))
    for k in range(8):
        a = 2 * math.pi * k / 8
        p = t0.lerp(t1, 0.7) + Vector((math.cos(a) * 0.32, math.sin(a) * 0.28, 0))
        f.cone(p + Vector((0, 0, 0.05)), p + Vector((math.cos(a) * 0.06, math.sin(a) * 0.06, -0.25)), 0.07, mb, "tail", 4)
    for side in ("L", "R"):
        h, t = bone_of(f, "arm." + side)
        f.tube([h, h.lerp(t, 0.8)], [0.09, 0.11], mb, "arm." + side, 8)
        f.ell(t, 0.07, mbone, "arm." + side, 8, 5)
        s = 1 if side == "L" else -1
        for k in range(3):
            f.cone(t + V(s * 0.02 * (k - 1), 0.03, -0.03), t + V(s * 0.03 * (k - 1), 0.07, -0.12), 0.016, mbone, "arm." + side, 3)
    # a staff topped with a green flame
    h, t = bone_of(f, "arm.R")
    mw = f.col("wood", (0.3, 0.22, 0.15))
    f.tube([t + Vector((0, 0, -0.5)), t + Vector((0, 0, 0.55))], [0.03, 0.03], mw, "arm.R", 6)
    f.cone(t + Vector((0, 0, 0.52)), t + Vector((0, 0, 0.82)), 0.09, mg, "arm.R", 6)
    f.ell(t + Vector((0, 0, 0.58)), 0.08, mg, "arm.R", 8, 5)


def m_Flying_Goleling_Evolved(f):
    bc = fly_base(f, V(0, 0.0, 1.0), (0.46, 0.38, 0.42), (0.8, 0.77, 0.73), head_c=V(0, 0.12, 1.62),
                  head_r=(0.24, 0.22, 0.2), arms=(V(0.55, 0.0, 1.25), 0.55), tail=(V(0, 0, 0.65), V(0, 0, 0.38), V(0, 0, 0.1)))
    # the rig comes from the shared builder; the body is faceted boulders instead of its smooth shell
    f.m = Mesh()
    mst = f.col("stone", (0.8, 0.77, 0.73))
    md = f.col("dark", (0.52, 0.5, 0.5))
    mg = f.col("core", (1.0, 0.85, 0.45), emit=3.0)
    mcr = f.col("crystal", (0.55, 0.9, 1.0), emit=1.2, rough=0.2)
    f.rock(bc + V(0, 0, 0.12), 0.48, mst, "body", 1, 2, 0.1, squash=(1.1, 0.85, 0.9))
    f.rock(bc + V(0, 0.03, -0.3), 0.34, md, "body", 2, 1, 0.2, squash=(1.0, 0.85, 0.8))
    for k in range(5):
        a = math.radians(-70 + 35 * k)
        p = bc + V(math.sin(a) * 0.3, -math.cos(a) * 0.2, 0.4)
        f.cone(p - Vector((0, 0, 0.1)), p + V(math.sin(a) * 0.1, -0.12, 0.3 - 0.05 * abs(k - 2)), 0.07, mcr, "body", 5)
    # glowing cracks radiating from the core
    for k in range(4):
        a = math.radians(30 + 40 * k)
        f.box(bc + V(math.cos(a) * 0.18, 0.4, 0.1 + math.sin(a) * 0.18), (0.03, 0.03, 0.16), mg, "body",
              rot=rot_y(90 - math.degrees(a)))
    f.ell(bc + V(0, 0.36, 0.1), (0.14, 0.08, 0.14), mg, "body", 8, 6)
    hc = V(0, 0.12, 1.62)
    f.rock(hc, 0.26, mst, "head", 3, 2, 0.08, squash=(1.0, 0.95, 0.85))
    for s in (1, -1):
        f.ell(hc + V(s * 0.09, 0.22, 0.02), (0.05, 0.03, 0.035), mg, "head", 6, 4)
        f.box(hc + V(s * 0.09, 0.22, 0.07), (0.1, 0.05, 0.03), md, "head", rot=rot_y(s * 20))
        f.cone(hc + V(s * 0.12, -0.02, 0.16), hc + V(s * 0.2, -0.08, 0.42), 0.06, mcr, "head", 5)
    # floating lower fragments
    t0, t1 = bone_of(f, "tail")
    _, t2 = bone_of(f, "tail2")
    f.rock(t0.lerp(t1, 0.6), 0.22, md, "tail", 4, 1, 0.2)
    f.rock(t1.lerp(t2, 0.5) + V(0.08, 0, 0), 0.13, mst, "tail2", 5, 1, 0.2)
    f.rock(t2 + V(-0.05, 0.02, 0.05), 0.08, md, "tail2", 6, 0, 0.2)
    for side in ("L", "R"):
        s = 1 if side == "L" else -1
        h, t = bone_of(f, "arm." + side)
        f.rock(h + V(s * 0.05, 0, 0.02), 0.24, mst, "arm." + side, 7 + s, 1, 0.15)
        f.cone(h + V(s * 0.05, 0, 0.18), h + V(s * 0.15, -0.05, 0.5), 0.07, mcr, "arm." + side, 5)
        f.cone(h + V(s * 0.14, 0.05, 0.12), h + V(s * 0.28, 0.0, 0.36), 0.05, mcr, "arm." + side, 4)
        f.rock(h.lerp(t, 0.55), 0.14, md, "arm." + side, 9 + s, 1, 0.2)
        f.rock(t + V(0, 0, -0.05), 0.25, mst, "arm." + side, 11 + s, 2, 0.1, squash=(1.0, 1.1, 0.95))


def m_Flying_Goleling(f):
    f.extra["no_body"] = True
    bc = fly_base(f, V(0, 0.0, 0.45), None, (0.62, 0.54, 0.46), arms=(V(0.38, 0.05, 0.5), 0.2),
                  tail=(V(0, 0, 0.2), V(0, 0, 0.12), V(0, 0, 0.03)))
    mst = f.col("body", (0, 0, 0))
    mmo = f.col("moss", (0.4, 0.65, 0.25))
    md = f.col("dark", (0.42, 0.36, 0.32))
    f.rock(bc, 0.33, mst, blend_z([(bc.z - 0.1, "body"), (bc.z + 0.2, "head")]), 13, 1, 0.14, squash=(1.05, 0.95, 0.92))
    f.rock(bc + V(0, -0.02, 0.26), 0.22, mmo, "head", 14, 1, 0.1, squash=(1.2, 1.1, 0.4))
    f.eyes(surf(bc, (0.33, 0.3, 0.3), 0, bc.z + 0.06) + V(0, -0.02, 0), 0.11, 0.07, "head", brow=-15, brow_mat=md,
           pupil=0.65)
    mm = f.col("mouth", (0.2, 0.12, 0.1))
    f.ell(surf(bc, (0.33, 0.3, 0.3), 0, bc.z - 0.1), (0.07, 0.02, 0.03), mm, "body", 8, 4)
    msp = f.col("sprout", (0.5, 0.85, 0.3))
    top = bc + V(0.05, 0, 0.36)
    f.tube([top, top + V(0, 0, 0.1)], [0.012, 0.012], msp, "head", 4)
    for s in (1, -1):
        f.ell(top + V(s * 0.05, 0, 0.11), (0.06, 0.025, 0.015), msp, "head", 6, 4, rot=rot_y(-s * 20))
    for side in ("L", "R"):
        s = 1 if side == "L" else -1
        h, t = bone_of(f, "arm." + side)
        f.rock(t, 0.1, md, "arm." + side, 15 + s, 1, 0.18)
    t0, t1 = bone_of(f, "tail")
    _, t2 = bone_of(f, "tail2")
    f.rock(t1, 0.07, md, "tail", 17, 0, 0.2)
    f.rock(t2 + V(0.04, 0, 0), 0.04, mst, "tail2", 18, 0, 0.2)


def m_Flying_Pigeon(f):
    bc = fly_base(f, V(0, -0.02, 0.5), (0.22, 0.3, 0.22), (0.62, 0.64, 0.72), head_c=V(0, 0.26, 0.74),
                  head_r=(0.13, 0.14, 0.13), head_col=(0.5, 0.52, 0.62), wing_root=(V(0.14, 0.0, 0.58), 0.5),
                  wing2=True, tail=(V(0, -0.28, 0.5), V(0, -0.45, 0.46), V(0, -0.55, 0.44)), legs=(V(0.07, 0.05, 0.32), 0.2))
    hc = V(0, 0.26, 0.74)
    hr = (0.13, 0.14, 0.13)
    mneck = f.col("neck", (0.35, 0.62, 0.5), rough=0.3)
    mpur = f.col("purple", (0.55, 0.35, 0.65), rough=0.3)
    mwing = f.col("wing", (0.72, 0.74, 0.8))
    mbar = f.col("bars", (0.25, 0.25, 0.3))
    mk = f.col("beak", (0.3, 0.28, 0.3))
    mcere = f.col("cere", (0.97, 0.95, 0.92))
    mft = f.col("feet", (0.95, 0.45, 0.5))
    f.tube([bc + V(0, 0.2, 0.1), hc + V(0, -0.05, -0.08)], [(0.17, 0.15), (0.12, 0.11)], mneck,
           [{"body": 1.0}, {"head": 1.0}], 10, caps=(False, False))
    f.tube([bc + V(0, 0.18, 0.06), bc + V(0, 0.22, 0.14)], [(0.19, 0.16), (0.17, 0.15)], mpur, "body", 10, caps=(False, False))
    f.eyes(surf(hc, hr, 0, hc.z + 0.02), 0.09, 0.045, "head", white=(1.0, 0.55, 0.15), pupil=0.6)
    b = surf(hc, hr, 0, hc.z - 0.02)
    f.ell(b + V(0, 0.0, 0.01), (0.035, 0.03, 0.025), mcere, "head", 6, 4)
    f.cone(b + V(0, -0.01, -0.01), b + V(0, 0.12, -0.04), 0.03, mk, "head", 5)
    for side in ("L", "R"):
        feather_wing(f, side, 0.5, mwing, mbar, 4)
        h, t = bone_of(f, "leg." + side)
        f.tube([h, t], [0.025, 0.015], mft, "leg." + side, 5)
        for k in (-1, 0, 1):
            f.cone(t, t + V(k * 0.04, 0.06, -0.01), 0.012, mft, "leg." + side, 3)
    t0, t1 = bone_of(f, "tail")
    _, t2 = bone_of(f, "tail2")
    for k in (-2, -1, 0, 1, 2):
        f.ell(t1 + V(k * 0.05, -0.02, 0), (0.05, 0.16, 0.015), mbar if k % 2 else mwing, "tail2", 6, 4, rot=rot_z(k * 12))


def m_Flying_Dragon_Evolved(f):
    bc = fly_base(f, V(0, -0.05, 1.05), (0.42, 0.62, 0.42), (0.88, 0.28, 0.36), head_c=V(0, 1.0, 1.75),
                  head_r=(0.24, 0.34, 0.2), wing_root=(V(0.22, 0.1, 1.3), 1.3), wing2=True,
                  arms=(V(0.3, 0.35, 0.85), 0.5), tail=(V(0, -0.55, 1.0), V(0, -1.2, 0.75), V(0, -1.75, 0.7)),
                  legs=(V(0.32, -0.35, 0.8), 0.55))
    hc = V(0, 1.0, 1.75)
    mb = f.col("body", (0, 0, 0))
    mbel = f.col("belly", (1.0, 0.8, 0.35))
    mwg = f.col("wings", (0.55, 0.14, 0.3))
    mh = f.col("horns", (0.97, 0.93, 0.8))
    mt = f.col("teeth", (1, 1, 1))
    mg = f.col("fire", (1.0, 0.6, 0.15), emit=2.5)
    # neck from the chest up to the head
    neck = [bc + V(0, 0.45, 0.1), bc + V(0, 0.7, 0.4), hc + V(0, -0.25, -0.08)]
    f.tube(neck, [(0.26, 0.24), (0.2, 0.18), (0.17, 0.15)], mb, [{"body": 1.0}, {"body": 0.5, "head": 0.5}, {"head": 1.0}], 10,
           caps=(False, False))
    f.tube([bc + V(0, 0.5, 0.0), bc + V(0, 0.72, 0.32), hc + V(0, -0.2, -0.16)], [(0.17, 0.1), (0.13, 0.08), (0.1, 0.07)],
           mbel, [{"body": 1.0}, {"body": 0.5, "head": 0.5}, {"head": 1.0}], 8, caps=(False, False))
    f.ell(bc + V(0, 0.1, -0.2), (0.32, 0.5, 0.25), mbel, "body", 12, 7)
    # jaw, teeth, horns, nostrils
    f.ell(hc + V(0, 0.12, -0.13), (0.18, 0.26, 0.07), mb, "head", 10, 5)
    for i in range(4):
        for s in (1, -1):
            p = hc + V(s * (0.13 - 0.02 * i), 0.16 + 0.07 * i, -0.08)
            f.cone(p + Vector((0, 0, 0.02)), p + Vector((0, 0, -0.07)), 0.02, mt, "head", 3)
    f.eyes(hc + V(0, 0.04, 0.14), 0.13, 0.06, "head", brow=-30, brow_mat=mh, white=(1.0, 0.85, 0.2), pupil=0.5)
    for s in (1, -1):
        horn(f, hc + V(s * 0.12, -0.15, 0.12), [(s * 0.08, -0.15, 0.12), (s * 0.14, -0.35, 0.28), (s * 0.12, -0.5, 0.5)], 0.07, mh, "head")
        horn(f, hc + V(s * 0.2, -0.05, 0.0), [(s * 0.15, -0.1, 0.02), (s * 0.22, -0.22, 0.05)], 0.04, mh, "head")
        f.ell(hc + V(s * 0.07, 0.33, 0.05), 0.03, mg, "head", 6, 4)
    # spikes down the back and the tail
    spk = [("head", hc + V(0, -0.2, 0.17), 0.14), ("body", neck[1] + V(0, 0, 0.17), 0.14), ("body", bc + V(0, 0.25, 0.4), 0.16),
           ("body", bc + V(0, -0.1, 0.42), 0.17), ("body", bc + V(0, -0.4, 0.34), 0.15)]
    t0, t1 = bone_of(f, "tail")
    _, t2 = bone_of(f, "tail2")
    f.tube([t0 + V(0, 0.3, 0.05), t0, t1, t2], [(0.3, 0.3), (0.22, 0.22), (0.12, 0.12), (0.04, 0.04)], mb,
           [{"body": 1.0}, {"tail": 1.0}, {"tail": 0.5, "tail2": 0.5}, {"tail2": 1.0}], 10)
    for k in (0.3, 0.7):
        spk.append(("tail", t0.lerp(t1, k) + Vector((0, 0, 0.2 - 0.08 * k)), 0.12))
        spk.append(("tail2", t1.lerp(t2, k) + Vector((0, 0, 0.1 - 0.04 * k)), 0.08))
    for b, p, sz in spk:
        f.cone(p - Vector((0, 0, sz * 0.3)), p + V(0, -sz * 0.4, sz), sz * 0.4, mh, b, 4)
    # spade at the tail tip
    vs = [t2 + V(0, 0.05, 0), t2 + V(0.15, -0.1, 0), t2 + V(0, -0.3, 0), t2 + V(-0.15, -0.1, 0)]
    th = Vector((0, 0, 0.03))
    verts = [v + th for v in vs] + [v - th for v in vs]
    f.m.add(verts, [(0, 1, 2, 3), (7, 6, 5, 4), (0, 4, 5, 1), (1, 5, 6, 2), (2, 6, 7, 3), (3, 7, 4, 0)], mwg, "tail2", False)
    for side in ("L", "R"):
        bat_wing(f, side, 1.3, mwg, mh, 0.03)
        s = 1 if side == "L" else -1
        h, t = bone_of(f, "arm." + side)
        f.limb(h, h.lerp(t, 0.5) + V(0, 0.06, 0), t, 0.11, 0.08, 0.06, "body", "arm." + side, mb, 8)
        for k in (-1, 0, 1):
            f.cone(t, t + V(s * 0.04 * k, 0.12, -0.06), 0.025, mh, "arm." + side, 4)
        h, t = bone_of(f, "leg." + side)
        f.limb(h, h.lerp(t, 0.5) + V(0, -0.1, 0), t, 0.16, 0.11, 0.07, "body", "leg." + side, mb, 8)
        f.ell(t + V(0, 0.06, 0), (0.08, 0.14, 0.05), mb, "leg." + side, 8, 5)
        for k in (-1, 0, 1):
            f.cone(t + V(s * 0.04 * k, 0.12, 0), t + V(s * 0.05 * k, 0.22, -0.03), 0.022, mh, "leg." + side, 4)

# name -> (family, builder)
MODELS = {
    "Blob_Mushnub": ("BLOB", m_Blob_Mushnub),
    "Blob_Orc": ("BLOB", m_Blob_Orc),
    "Blob_Dog": ("BLOB", m_Blob_Dog),
    "Blob_Wizard": ("BLOB", m_Blob_Wizard),
    "Blob_Ninja": ("BLOB", m_Blob_Ninja),
    "Blob_GreenSpikyBlob": ("BLOB", m_Blob_GreenSpikyBlob),
    "Blob_GreenBlob": ("BLOB", m_Blob_GreenBlob),
    "Blob_PinkBlob": ("BLOB", m_Blob_PinkBlob),
    "Blob_Chicken": ("BLOB", m_Blob_Chicken),
    "Big_Monkroose": ("BIG", m_Big_Monkroose),
    "Big_Bunny": ("BIG", m_Big_Bunny),
    "Big_Orc": ("BIG", m_Big_Orc),
    "Big_Ninja": ("BIG", m_Big_Ninja),
    "Big_Tribal": ("BIG", m_Big_Tribal),
    "Big_Cactoro": ("BIG", m_Big_Cactoro),
    "Big_Alien": ("BIG", m_Big_Alien),
    "Big_Dino": ("BIG", m_Big_Dino),
    "Big_Frog": ("BIG", m_Big_Frog),
    "Big_MushroomKing": ("BIG", m_Big_MushroomKing),
    "Big_Yeti": ("BIG", m_Big_Yeti),
    "Big_Fish": ("BIG", m_Big_Fish),
    "Big_Demon": ("BIG", m_Big_Demon),
    "Big_BlueDemon": ("BIG", m_Big_BlueDemon),
    "Big_Birb": ("BIG", m_Big_Birb),
    "Big_Orc_Skull": ("BIG", m_Big_Orc_Skull),
    "Flying_Armabee": ("FLY", m_Flying_Armabee),
    "Flying_Hywirl": ("FLY", m_Flying_Hywirl),
    "Flying_Demon": ("FLY", m_Flying_Demon),
    "Flying_Ghost_Skull": ("FLY", m_Flying_Ghost_Skull),
    "Flying_Ghost": ("FLY", m_Flying_Ghost),
    "Flying_Goleling_Evolved": ("FLY", m_Flying_Goleling_Evolved),
    "Flying_Goleling": ("FLY", m_Flying_Goleling),
    "Flying_Pigeon": ("FLY", m_Flying_Pigeon),
    "Flying_Dragon_Evolved": ("FLY", m_Flying_Dragon_Evolved),
}
CLIPS = {"BLOB": blob_clips, "BIG": big_clips, "FLY": fly_clips}


def build(name, write=True):
    fam, fn = MODELS[name]
    clear_scene()
    f = Fig(name, fam)
    fn(f)
    if f.m.tris() > 2500:
        raise RuntimeError("%s: %d triangles, over the figure budget" % (name, f.m.tris()))
    arm, ob = realise(f)
    bake_clips(arm, CLIPS[fam](f))
    if write:
        path = os.path.join(OUT, name + ".glb")
        export(arm, path)
        print("BUILT %s tris=%d bones=%d size=%d" % (name, f.m.tris(), len(f.bones), os.path.getsize(path)))
    return f, arm, ob


def main():
    only, sheets = parse_args()
    names = only or list(MODELS)
    for n in names:
        if n not in MODELS:
            raise SystemExit("unknown model " + n)
    done = {}
    for n in (list(MODELS) if sheets else names):
        f, arm, ob = build(n, write=n in names)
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
POSE_TILE = int(os.environ.get("MON_POSE_TILE", "160"))


def _setup_render(arm, ob, label):
    sc = bpy.context.scene
    sc.render.engine = 'BLENDER_WORKBENCH'
    sc.display.shading.light = 'STUDIO'
    sc.display.shading.color_type = 'MATERIAL'
    sc.display.shading.show_cavity = True
    sc.display.shading.show_shadows = False
    sc.display.shading.show_backface_culling = True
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
        for size, tag in ((TILE, "s"), (POSE_TILE, "p")):
            if k == 0 or tag == "p":
                sc.render.resolution_x = sc.render.resolution_y = size
                path = "/tmp/mon_tiles/%s_%02d%s.png" % (name, k, tag)
                sc.render.filepath = path
                bpy.ops.render.render(write_still=True)
                tiles.append(path)
    arm.animation_data.action = None
    arm.animation_data.use_nla = True
    return tiles


def compose(rows, path, cols=None, tile=TILE):
    """rows: list of lists of tile paths; writes one sheet image."""
    import numpy as np
    TILE = tile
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
    try:
        out.save(quality=70)
    except TypeError:
        out.save()
    bpy.data.images.remove(out)
    print("SHEET", path, W, H)


# Looks that use these figures: (look id, model, height, tint, hover), for the line-up sheet.
LINEUP = [
    ("mushling", "Blob_Mushnub", 0.85, (1, 1, 1), 0), ("orc_grunt", "Blob_Orc", 1.0, (1, 1, 1), 0),
    ("pup", "Blob_Dog", 0.8, (1, 1, 1), 0), ("hex_shaman", "Blob_Wizard", 1.05, (1, 1, 1), 0),
    ("sneak", "Blob_Ninja", 0.95, (1, 1, 1), 0), ("spikeling", "Blob_GreenSpikyBlob", 0.9, (1, 1, 1), 0),
    ("brood", "Blob_GreenBlob", 1.35, (1, 1, 1), 0), ("blobling", "Blob_PinkBlob", 0.5, (1, 1, 1), 0),
    ("chicken", "Blob_Chicken", 0.75, (1, 1, 1), 0),
    ("prowler", "Big_Monkroose", 1.25, (1, 1, 1), 0), ("frost_prowler", "Big_Bunny", 1.3, (1, 1, 1), 0),
    ("ogre", "Big_Orc", 1.9, (1, 1, 1), 0), ("shadow_blade", "Big_Ninja", 1.3, (1, 1, 1), 0),
    ("tiki", "Big_Tribal", 1.7, (1, 1, 1), 0), ("thornback", "Big_Cactoro", 1.45, (1, 1, 1), 0),
    ("void_slinger", "Big_Alien", 1.35, (1, 1, 1), 0), ("swamp_troll", "Big_Dino", 1.45, (1, 1, 1), 0),
    ("bog_hurler", "Big_Frog", 1.7, (1, 1, 1), 0), ("toad_king", "Big_MushroomKing", 2.0, (1, 1, 1), 0),
    ("yeti", "Big_Yeti", 2.1, (1, 1, 1), 0), ("ironjaw", "Big_Fish", 1.9, (1, 1, 1), 0),
    ("fiend", "Big_Demon", 1.35, (1, 1, 1), 0), ("warlock", "Big_BlueDemon", 1.9, (1, 1, 1), 0),
    ("raptor", "Big_Birb", 1.3, (1, 1, 1), 0),
    ("stingbee", "Flying_Armabee", 0.8, (1, 1, 1), 2.2), ("whirlwing", "Flying_Hywirl", 1.1, (1, 1, 1), 2.0),
    ("imp", "Flying_Demon", 0.85, (1, 1, 1), 2.2), ("grave_caller", "Flying_Ghost_Skull", 1.6, (1, 1, 1), 0.25),
    ("wisp", "Flying_Ghost", 0.9, (1, 1, 1), 0.2), ("phantom", "Flying_Ghost", 1.35, (0.75, 0.75, 0.9), 0.25),
    ("magma", "Flying_Goleling_Evolved", 2.2, (1.0, 0.75, 0.55), 0.2), ("rubble", "Flying_Goleling", 0.9, (1, 1, 1), 0.2),
    ("elemental", "Flying_Goleling_Evolved", 1.9, (0.8, 0.85, 0.95), 0.2), ("pigeon", "Flying_Pigeon", 0.8, (1, 1, 1), 2.0),
    ("boss_siege", "Big_Orc_Skull", 4.0, (1, 1, 1), 0), ("boss_frost", "Big_Yeti", 4.2, (0.75, 0.88, 1.0), 0),
    ("boss_drake", "Flying_Dragon_Evolved", 3.8, (0.7, 0.6, 0.9), 0.6),
]


def lineup_sheet(path):
    """Every look as the game sizes and tints it, re-imported from the exported files."""
    import numpy as np
    if "bool" not in np.__dict__:
        np.bool = bool  # Blender 3.4's glTF importer still spells numpy's bool the old way
    clear_scene()
    sc = bpy.context.scene
    sc.frame_set(0)
    x, rows = 0.0, [[]]
    for look in LINEUP:
        w = max(1.1, look[2] * (1.4 if look[1].startswith("Flying_Dragon") else 0.8))
        if x + w > 17.5:
            rows.append([])
            x = 0.0
        rows[-1].append((look, x + w * 0.5))
        x += w
    # rows step back by the height of the row behind them so nothing overlaps
    ys, y = [], 0.0
    for ri, items in enumerate(rows):
        tallest = max(l[2] + min(l[4], 0.6) for l, _ in items)
        if ri:
            y -= 0.85 * tallest + 0.9
        ys.append((y, tallest))
    for ri, items in enumerate(rows):
        for (lid, model, hgt, tint, hover), cx in items:
            before = set(bpy.data.objects)
            bpy.ops.import_scene.gltf(filepath=os.path.join(OUT, model + ".glb"))
            new = [o for o in bpy.data.objects if o not in before]
            for o in new:
                if o.type == 'ARMATURE':
                    if o.animation_data:
                        o.animation_data.action = None
                        for tr in o.animation_data.nla_tracks:
                            tr.mute = True
                    for pb in o.pose.bones:
                        pb.matrix_basis = Matrix.Identity(4)
            bpy.context.view_layer.update()
            meshes = [o for o in new if o.type == 'MESH']
            top = max((o.matrix_world @ Vector(c)).z for o in meshes for c in o.bound_box)
            bot = min(0.0, min((o.matrix_world @ Vector(c)).z for o in meshes for c in o.bound_box))
            k = hgt / max(top - max(bot, -0.3), 0.05)
            root = [o for o in new if o.parent is None]
            for o in root:
                o.scale = (k, k, k)
                o.location = (cx, ys[ri][0], min(hover, 0.6))
            for o in meshes:
                for slot in o.material_slots:
                    m = slot.material.copy()
                    c = m.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value
                    m.diffuse_color = (c[0] * tint[0], c[1] * tint[1], c[2] * tint[2], 1)
                    slot.material = m
            td = bpy.data.curves.new(lid, 'FONT')
            td.body = lid
            td.size = 0.2
            td.align_x = 'CENTER'
            t = bpy.data.objects.new(lid, td)
            sc.collection.objects.link(t)
            t.location = (cx, ys[ri][0] - 0.75, 0.01)
            tm = bpy.data.materials.new("label")
            tm.diffuse_color = (0.05, 0.05, 0.05, 1)
            td.materials.append(tm)
    sc.render.engine = 'BLENDER_WORKBENCH'
    sc.display.shading.light = 'STUDIO'
    sc.display.shading.color_type = 'MATERIAL'
    sc.display.shading.show_cavity = True
    sc.display.shading.show_backface_culling = True
    sc.view_settings.view_transform = 'Standard'
    if sc.world is None:
        sc.world = bpy.data.worlds.new("w")
    sc.world.color = (0.55, 0.68, 0.45)
    W = 17.5
    el = math.radians(50)
    front, back = ys[-1][0] - 1.0, ys[0][0]
    span = (back - front) * math.sin(el) + ys[0][1] * math.cos(el) + 0.6
    px_per_unit = 1600 / W
    sc.render.resolution_x = 1600
    sc.render.resolution_y = int(span * px_per_unit)
    cam_d = bpy.data.cameras.new("cam")
    cam_d.type = 'ORTHO'
    cam_d.ortho_scale = W
    cam = bpy.data.objects.new("cam", cam_d)
    sc.collection.objects.link(cam)
    # aim at the middle of the picture's vertical extent
    lo_v = front * math.sin(el) - 0.3
    hi_v = back * math.sin(el) + ys[0][1] * math.cos(el) + 0.3
    mid_v = 0.5 * (lo_v + hi_v)
    target = Vector((W * 0.5, mid_v / math.sin(el), 0.0))
    cam.location = target + Vector((0, -math.cos(el), math.sin(el))) * 40
    cam.rotation_euler = (target - cam.location).to_track_quat('-Z', 'Y').to_euler()
    cam_d.clip_end = 100
    sc.camera = cam
    sc.render.image_settings.file_format = 'JPEG'
    sc.render.image_settings.quality = 80
    sc.render.filepath = path
    bpy.ops.render.render(write_still=True)
    print("SHEET", path)


def make_sheets(done):
    DOCS = os.environ.get("MON_SHEET_DIR", globals()["DOCS"])
    os.makedirs(DOCS, exist_ok=True)
    stills = [done[n][0] for n in done]
    poses = {n: done[n][1:] for n in done}
    per_row = 8
    compose([stills[i:i + per_row] for i in range(0, len(stills), per_row)],
            os.path.join(DOCS, "monsters.jpg"), per_row)
    for fam in ("BLOB", "BIG", "FLY"):
        rows = [poses[n] for n in done if MODELS[n][0] == fam]
        if rows:
            compose(rows, os.path.join(DOCS, "monsters_poses_%s.jpg" % fam.lower()), tile=POSE_TILE)
    if len(done) == len(MODELS):
        lineup_sheet(os.path.join(DOCS, "monsters_lineup.jpg"))


if __name__ == "__main__":
    main()
