/*
 * Builds the geometry for lines, trails, particles, light cones and 3D text, and registers these
 * types for reflection. Trails record points in lateUpdate and particles move in update; collect
 * then turns the current state into a DrawItem. Ribbons and particles face the given view, so each
 * collect refills the component's one mesh, in world space. Beams and text stay in object space,
 * are rebuilt only after their shape inputs change, and are placed by the item's model matrix.
 */
#include "engine/render/effects.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/render/register.h"

namespace eng {

namespace {
// Does not clamp t; the callers here pass 0..1.
Color lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// Returns the centre and half extents of the points' box, grown by pad on every side: x values 0
// and 4 with pad 0.5 give centre 2 and half extent 2.5. No points give a default Bounds.
Bounds boundsOf(const std::vector<glm::vec3>& pts, float pad) {
    if (pts.empty()) return Bounds{};
    glm::vec3 lo = pts[0], hi = pts[0];
    for (auto& p : pts) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return Bounds{(lo + hi) * 0.5f, (hi - lo) * 0.5f + glm::vec3(pad)};
}
// Replaces a generated mesh's contents with one sub-mesh of the given channels.
void fillMesh(Mesh& mesh, std::vector<glm::vec3> v, std::vector<glm::vec3> n, std::vector<glm::vec2> uv,
              std::vector<Color32> c, const std::vector<std::int32_t>& t) {
    mesh.clear();
    mesh.setVertices(std::move(v));
    mesh.setNormals(std::move(n));
    mesh.setUv(std::move(uv));
    mesh.setColors32(std::move(c));
    mesh.setSubMeshCount(1);
    mesh.setTriangles(t, 0);
}
// Leaves the model matrix at its default, which suits vertices already in world space. Beams and
// text set it afterwards.
DrawItem drawOf(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& material, int layer) {
    DrawItem d;
    d.mesh = mesh;
    d.material = material;
    d.layer = layer;
    return d;
}
}  // namespace

// --- LineRenderer -------------------------------------------------------------------------------

LineRenderer::LineRenderer() { setSharedMaterial(std::make_shared<Material>("Unlit/VertexColor")); }

// A negative count empties the line; a smaller one drops points from the end and keeps the rest.
void LineRenderer::setPositionCount(int n) { positions_.resize(std::size_t(n < 0 ? 0 : n), glm::vec3(0.0f)); }
// An index outside the list gives the zero vector instead of failing.
glm::vec3 LineRenderer::getPosition(int i) const {
    return (i >= 0 && i < positionCount()) ? positions_[std::size_t(i)] : glm::vec3(0.0f);
}
void LineRenderer::setPosition(int i, glm::vec3 p) {
    if (i >= 0 && i < positionCount()) positions_[std::size_t(i)] = p;
}

Bounds LineRenderer::bounds() const {
    std::vector<glm::vec3> w = positions_;
    if (!useWorldSpace)
        for (auto& p : w) p = transform().transformPoint(p);
    // The ribbon can turn its width in any direction to face a camera, so the box grows by half
    // the larger width on all sides.
    return boundsOf(w, std::max(startWidth, endWidth) * 0.5f);
}

// The widths and colours are indexed together with the points, so both need one entry for each
// point, including the one that closes a loop.
void LineRenderer::ribbon(const CameraView& view, const std::vector<glm::vec3>& pts, const std::vector<float>& widths,
                          const std::vector<Color>& colors, std::vector<DrawItem>& out) {
    // A ribbon needs at least one segment and a material in slot 0, otherwise nothing is drawn and
    // the mesh keeps its old contents.
    if (pts.size() < 2 || materials_.empty() || !materials_[0]) return;
    std::vector<glm::vec3> v;
    std::vector<glm::vec3> n;
    std::vector<glm::vec2> uv;
    std::vector<Color32> c;
    std::vector<std::int32_t> t;
    const std::size_t count = pts.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The direction at an inner point runs from its previous to its next neighbour, which
        // averages the bend: at the corner of (0,0), (1,0), (1,1) it is (1,1). The end points
        // stand in for their missing neighbour.
        glm::vec3 prev = pts[i > 0 ? i - 1 : i], next = pts[i + 1 < count ? i + 1 : i];
        glm::vec3 dir = next - prev;
        if (glm::length(dir) < 1e-9f) dir = glm::vec3(1, 0, 0);
        glm::vec3 toCam = view.position - pts[i];
        // Perpendicular to both the line and the view towards this point, which turns the ribbon's
        // flat side to the camera. The product vanishes when the line points straight at the
        // camera; the fallbacks below then supply a side that can still be normalised.
        glm::vec3 side = glm::cross(dir, toCam);
        if (glm::length(side) < 1e-9f) side = glm::cross(dir, view.up);
        if (glm::length(side) < 1e-9f) side = glm::vec3(0, 1, 0);
        side = glm::normalize(side) * (widths[i] * 0.5f);
        float u = count > 1 ? float(i) / float(count - 1) : 0.0f;
        v.push_back(pts[i] - side);
        v.push_back(pts[i] + side);
        glm::vec3 nn = glm::length(toCam) > 1e-9f ? glm::normalize(toCam) : glm::vec3(0, 0, -1);
        n.push_back(nn);
        n.push_back(nn);
        uv.emplace_back(u, 0.0f);
        uv.emplace_back(u, 1.0f);
        c.push_back(toColor32(colors[i]));
        c.push_back(toColor32(colors[i]));
        if (i + 1 < count) {
            // Each point adds two vertices, so segment i joins vertices 2i to 2i+3. For i = 1 the
            // triangles are 2, 3, 5 and 2, 5, 4.
            auto a = std::int32_t(i * 2);
            t.insert(t.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
        }
    }
    fillMesh(*mesh_, std::move(v), std::move(n), std::move(uv), std::move(c), t);
    out.push_back(drawOf(mesh_, materials_[0], object().layer()));
}

void LineRenderer::collect(const CameraView& view, std::vector<DrawItem>& out) {
    std::vector<glm::vec3> pts = positions_;
    if (!useWorldSpace)
        for (auto& p : pts) p = transform().transformPoint(p);
    // Repeating the first point closes the loop before widths and colours are worked out, so the
    // gradient ends on the closing segment. With two points it would only retrace the same
    // segment.
    if (loop && pts.size() > 2) pts.push_back(pts.front());
    std::vector<float> widths;
    std::vector<Color> colors;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // The gradient goes by point index, not by length: with three points the middle one gets
        // 0.5 however unevenly they are spaced. Widths 0.1 to 0.3 then give 0.2 there.
        float f = pts.size() > 1 ? float(i) / float(pts.size() - 1) : 0.0f;
        widths.push_back(startWidth + (endWidth - startWidth) * f);
        colors.push_back(lerp(startColor, endColor, f));
    }
    ribbon(view, pts, widths, colors, out);
}

// --- TrailRenderer ------------------------------------------------------------------------------

TrailRenderer::TrailRenderer() { endColor = Color{1, 1, 1, 0}; }

void TrailRenderer::lateUpdate() {
    double now = world().clock().time();
    // Old points expire before the emitting check, so a trail that has been switched off still
    // shortens and disappears.
    std::erase_if(points_, [&](const Point& p) { return now - p.born > double(time); });
    if (!emitting_) return;
    glm::vec3 here = transform().position();
    // The first point is recorded at once, later ones only after the object has moved
    // minVertexDistance from the last. New points go to the back, which keeps the list ordered
    // from oldest to newest.
    if (points_.empty() || glm::length(here - points_.back().p) >= minVertexDistance) points_.push_back({here, now});
}

Bounds TrailRenderer::bounds() const {
    std::vector<glm::vec3> pts;
    for (auto& p : points_) pts.push_back(p.p);
    // Collect may add the object's present position as the head of the ribbon, so the box has to
    // include it.
    pts.push_back(transform().position());
    return boundsOf(pts, std::max(startWidth, endWidth) * 0.5f);
}

// Draws from the recorded points, which are world positions; the inherited positions, loop and
// useWorldSpace are not read here.
void TrailRenderer::collect(const CameraView& view, std::vector<DrawItem>& out) {
    double now = world().clock().time();
    std::vector<glm::vec3> pts;
    std::vector<float> widths;
    std::vector<Color> colors;
    // Newest at the object, oldest at the tail: age decides width and colour.
    auto add = [&](glm::vec3 p, double born) {
        // Age as a share of the lifetime: 2 seconds out of 5 gives 0.4. A lifetime of zero or less
        // counts as fully aged, which avoids the division.
        float age = time > 0 ? float(std::clamp((now - born) / double(time), 0.0, 1.0)) : 1.0f;
        pts.push_back(p);
        widths.push_back(startWidth + (endWidth - startWidth) * age);
        colors.push_back(lerp(startColor, endColor, age));
    };
    for (auto it = points_.rbegin(); it != points_.rend(); ++it) add(it->p, it->born);
    // Between recorded points the object can be up to minVertexDistance ahead of the newest one. A
    // temporary head point at its present position keeps the ribbon attached, and is skipped when
    // it would coincide with the newest point.
    if (emitting_ && !points_.empty() && glm::length(transform().position() - points_.back().p) > 1e-6f)
        pts.insert(pts.begin(), transform().position()), widths.insert(widths.begin(), startWidth),
            colors.insert(colors.begin(), startColor);
    ribbon(view, pts, widths, colors, out);
}

// --- ParticleSystem -----------------------------------------------------------------------------

ParticleSystem::ParticleSystem() { setSharedMaterial(std::make_shared<Material>("Particles/Additive")); }

void ParticleSystem::start() {
    // An explicit play() before start() already sets started_, so a system that was played and
    // then stopped early is not set going again here.
    if (playOnAwake && !started_) play();
    started_ = true;
}

void ParticleSystem::play() {
    started_ = true;
    if (!playing_) clock_ = 0;
    playing_ = true;
    emitting_ = true;
}

void ParticleSystem::stop(bool clearParticles) {
    emitting_ = false;
    playing_ = false;
    // Drops the unspent fraction of a particle, so it does not carry over into the next play.
    owed_ = 0;
    if (clearParticles) particles_.clear();
}

void ParticleSystem::emit(int count) {
    glm::vec3 origin = transform().position();
    glm::quat rot = transform().rotation();
    // The object's scale scales the effect: sizes and speeds.
    glm::vec3 ls = transform().lossyScale();
    // One factor has to serve for all axes, so the largest magnitude is taken: a scale of (1, -3,
    // 2) gives 3.
    float scale = std::max({std::fabs(ls.x), std::fabs(ls.y), std::fabs(ls.z)});
    // The cone angle is measured from the forward axis to the side, so 25 allows a tilt of up to
    // 25 degrees, unlike LightBeam's spotAngle, which spans the full cone.
    float half = glm::radians(std::clamp(coneAngle, 0.0f, 180.0f));
    // Stops quietly at maxParticles; the rest of the count is dropped.
    for (int i = 0; i < count && int(particles_.size()) < maxParticles; ++i) {
        // The square root spreads directions about evenly over the cone's cross-section, where a
        // plain random tilt would crowd the axis. A draw of 0.25 gives half the maximum tilt.
        float a = random_.range(0.0f, 6.2831853f), tilt = half * std::sqrt(random_.value());
        glm::vec3 local(std::sin(tilt) * std::cos(a), std::sin(tilt) * std::sin(a), std::cos(tilt));
        glm::vec3 dir = rot * local;
        // Each particle takes its own copy of the start settings, so changing them later affects
        // only new particles. Position and velocity are in world space, so live particles do not
        // follow the object.
        particles_.push_back({origin, dir * startSpeed * scale, 0.0f, startLifetime, startSize * scale, startColor});
    }
}

// Ages and moves the live particles, removes the expired ones and only then emits, so new
// particles start their first frame at the emitter with age zero. A step of zero changes nothing.
void ParticleSystem::simulate(float dt) {
    if (dt <= 0) return;
    glm::vec3 g(0, -9.81f * gravityModifier, 0);
    for (auto& p : particles_) {
        p.age += dt;
        // Velocity is updated before position, so gravity already acts on this step's movement.
        p.v += g * dt;
        p.p += p.v * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    // Particles were moved above this check, so those still alive run out their lives after
    // emission stops.
    if (!isEmitting()) return;
    clock_ += dt;
    if (!looping && clock_ >= duration) {
        emitting_ = false;
        return;
    }
    // Emission is kept as a running debt, because a step rarely owes a whole number. At 10 per
    // second and a step of 0.25, the first step owes 2.5, emits 2 and keeps 0.5; the next owes 3
    // and emits 3. The debt is paid before emit() runs, so particles refused by the limit are not
    // made up later.
    owed_ += emissionRate * dt;
    int n = int(owed_);
    owed_ -= float(n);
    emit(n);
}

void ParticleSystem::update() { simulate(float(world().clock().deltaTime())); }

Bounds ParticleSystem::bounds() const {
    // Starting with the emitter's position gives a system without particles a box at the object
    // instead of a default one.
    std::vector<glm::vec3> pts{transform().position()};
    for (auto& p : particles_) pts.push_back(p.p);
    return boundsOf(pts, startSize);
}

void ParticleSystem::collect(const CameraView& view, std::vector<DrawItem>& out) {
    if (particles_.empty() || materials_.empty() || !materials_[0]) return;
    // All quads share the camera's right and up axes, so they lie parallel to the view plane
    // instead of each turning towards the camera position.
    glm::vec3 right = glm::normalize(glm::cross(view.up, view.forward)), up = view.up;
    std::vector<glm::vec3> v, n;
    std::vector<glm::vec2> uv;
    std::vector<Color32> c;
    std::vector<std::int32_t> t;
    for (auto& p : particles_) {
        // Alpha falls in a straight line with age: at 0.5 seconds of a 2 second life, 0.75 of it
        // is left.
        float fade = 1.0f - p.age / p.life;
        Color col = p.color;
        col.a *= fade;
        float h = p.size * 0.5f;
        // Read before the four corners are added, so it is the index of the first one: the second
        // particle has base 4 and triangles 4, 5, 6 and 4, 6, 7. Corners run bottom left, top
        // left, top right, bottom right, and the texture coordinates below follow the same order.
        auto base = std::int32_t(v.size());
        v.insert(v.end(), {p.p - right * h - up * h, p.p - right * h + up * h, p.p + right * h + up * h,
                           p.p + right * h - up * h});
        for (int k = 0; k < 4; ++k) {
            n.push_back(-view.forward);
            c.push_back(toColor32(col));
        }
        uv.insert(uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        t.insert(t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    fillMesh(*mesh_, std::move(v), std::move(n), std::move(uv), std::move(c), t);
    out.push_back(drawOf(mesh_, materials_[0], object().layer()));
}

// --- LightBeam ----------------------------------------------------------------------------------

LightBeam::LightBeam() {
    auto m = std::make_shared<Material>("Particles/Additive");
    setSharedMaterial(m);
}

void LightBeam::rebuild() {
    // These three fields alone decide the shape. Colour and intensity go to the material in
    // collect, so changing them does not cost a rebuild. A new field that affects the geometry has
    // to join this key.
    glm::vec3 key(spotAngle, coneRadiusStart, fallOffEnd);
    if (key == built_) return;
    built_ = key;
    const int seg = 24;
    float r0 = std::max(0.0f, coneRadiusStart);
    float len = std::max(1e-3f, fallOffEnd);
    // The angle spans the whole cone, so half of it gives the slope. With 35 degrees, a start
    // radius of 0.1 and a length of 3, the far radius is 0.1 + 3 * 0.315, about 1.05. The clamp
    // stays clear of 180 degrees, where the tangent blows up.
    float r1 = r0 + len * std::tan(glm::radians(std::clamp(spotAngle, 0.1f, 179.0f) * 0.5f));
    std::vector<glm::vec3> v, n;
    std::vector<glm::vec2> uv;
    std::vector<Color32> c;
    std::vector<std::int32_t> t;
    // Runs one step past the last segment: the final pair of vertices lies on the first but has u
    // = 1 instead of 0, so the texture does not run backwards across the seam.
    for (int s = 0; s <= seg; ++s) {
        float a = 6.2831853f * float(s) / float(seg);
        glm::vec3 dir(std::cos(a), std::sin(a), 0);
        v.push_back(dir * r0);
        v.push_back(dir * r1 + glm::vec3(0, 0, len));
        n.push_back(dir);
        n.push_back(dir);
        uv.emplace_back(float(s) / seg, 0.0f);
        uv.emplace_back(float(s) / seg, 1.0f);
        c.push_back(Color32{255, 255, 255, 255});
        // Full alpha at the near rim and none at the far rim; interpolation between them makes the
        // fade along the beam.
        c.push_back(Color32{255, 255, 255, 0});
        if (s < seg) {
            auto b = std::int32_t(s * 2);
            t.insert(t.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
        }
    }
    fillMesh(*mesh_, std::move(v), std::move(n), std::move(uv), std::move(c), t);
    mesh_->setName("LightBeam");
}

Bounds LightBeam::bounds() const {
    // The mesh may be out of date when bounds are asked for before collect, so this const method
    // rebuilds it first. It can therefore write to the component and is not a pure read.
    auto* self = const_cast<LightBeam*>(this);
    self->rebuild();
    return transformBounds(mesh_->bounds(), transform().localToWorldMatrix());
}

void LightBeam::collect(const CameraView&, std::vector<DrawItem>& out) {
    // The beam's own material copy: beams that share one (clones) keep their own colours.
    auto mat = materialAt(0);
    if (!mat) return;
    rebuild();
    // The colour (times intensity, alpha as strength) goes into the additive material.
    Color c{color.r * intensity * color.a, color.g * intensity * color.a, color.b * intensity * color.a, 1};
    mat->setColor(c);
    DrawItem d = drawOf(mesh_, mat, object().layer());
    d.model = transform().localToWorldMatrix();
    out.push_back(std::move(d));
}

// --- TextMesh -----------------------------------------------------------------------------------

TextMesh::TextMesh() { setSharedMaterial(std::make_shared<Material>("Unlit/Color")); }

void TextMesh::setText(std::string t) {
    // Compared before the move below, while both strings are intact. Setting the same text again
    // does not trigger a rebuild.
    if (t != text_) dirty_ = true;
    text_ = std::move(t);
}
void TextMesh::setCharacterSize(float s) {
    if (s != size_) dirty_ = true;
    size_ = s;
}
void TextMesh::setAnchor(TextAnchor a) {
    if (a != anchor_) dirty_ = true;
    anchor_ = a;
}
void TextMesh::setAlignment(TextAlignment a) {
    if (a != align_) dirty_ = true;
    align_ = a;
}

// A rebuild puts another pointer in mesh_ instead of refilling the old mesh, so a copy of the
// earlier pointer keeps the earlier geometry. The returned reference is to the member itself and
// follows the change.
const std::shared_ptr<Mesh>& TextMesh::mesh() {
    if (dirty_ || !mesh_) {
        mesh_ = buildTextMesh(text_, size_, anchor_, align_);
        dirty_ = false;
    }
    return mesh_;
}

Bounds TextMesh::bounds() const {
    // Like the beam's bounds, this may build the mesh from a const method.
    auto* self = const_cast<TextMesh*>(this);
    return transformBounds(self->mesh()->bounds(), transform().localToWorldMatrix());
}

void TextMesh::collect(const CameraView&, std::vector<DrawItem>& out) {
    auto mat = materialAt(0);  // own copy, as for beams
    if (!mat) return;
    const auto& m = mesh();
    // Text that yields no geometry adds no draw item.
    if (m->subMeshCount() == 0 || m->vertexCount() == 0) return;
    // The colour lives on the material, not in the vertices, which is why setColor does not mark
    // the mesh dirty.
    mat->setColor(color_);
    DrawItem d = drawOf(m, mat, object().layer());
    d.model = transform().localToWorldMatrix();
    out.push_back(std::move(d));
}

// --- Registration -------------------------------------------------------------------------------

void registerEffectTypes() {
    using reflect::Kind;
    // The position count goes through its setter, which resizes the list and guards against
    // negative values.
    reflect::define<LineRenderer>("eng.LineRenderer", Kind::Component, "vantor_engine")
        .base<Renderer>()
        .component()
        .property("useWorldSpace", &LineRenderer::useWorldSpace)
        .exposed()
        .property("loop", &LineRenderer::loop)
        .exposed()
        .property("startWidth", &LineRenderer::startWidth)
        .exposed()
        .property("endWidth", &LineRenderer::endWidth)
        .exposed()
        .property("startColor", &LineRenderer::startColor)
        .exposed()
        .property("endColor", &LineRenderer::endColor)
        .exposed()
        .property("positions", &LineRenderer::positions, &LineRenderer::setPositions)
        .property("positionCount", &LineRenderer::positionCount, &LineRenderer::setPositionCount)
        .exposed()
        .method("setPosition", &LineRenderer::setPosition)
        .exposed()
        .method("getPosition", &LineRenderer::getPosition)
        .exposed();
    reflect::define<TrailRenderer>("eng.TrailRenderer", Kind::Component, "vantor_engine")
        .base<LineRenderer>()
        .component()
        .property("time", &TrailRenderer::time)
        .exposed()
        .property("minVertexDistance", &TrailRenderer::minVertexDistance)
        .exposed()
        .property("emitting", &TrailRenderer::emitting, &TrailRenderer::setEmitting)
        .exposed()
        .method("clear", &TrailRenderer::clear)
        .exposed();
    // The playing flag and particle count are read-only because they follow from play, stop, emit
    // and the simulation.
    reflect::define<ParticleSystem>("eng.ParticleSystem", Kind::Component, "vantor_engine")
        .base<Renderer>()
        .component()
        .property("duration", &ParticleSystem::duration)
        .exposed()
        .property("looping", &ParticleSystem::looping)
        .exposed()
        .property("playOnAwake", &ParticleSystem::playOnAwake)
        .exposed()
        .property("startLifetime", &ParticleSystem::startLifetime)
        .exposed()
        .property("startSpeed", &ParticleSystem::startSpeed)
        .exposed()
        .property("startSize", &ParticleSystem::startSize)
        .exposed()
        .property("startColor", &ParticleSystem::startColor)
        .exposed()
        .property("gravityModifier", &ParticleSystem::gravityModifier)
        .exposed()
        .property("emissionRate", &ParticleSystem::emissionRate)
        .exposed()
        .property("maxParticles", &ParticleSystem::maxParticles)
        .exposed()
        .property("coneAngle", &ParticleSystem::coneAngle)
        .exposed()
        .readonly("isPlaying", &ParticleSystem::isPlaying)
        .exposed()
        .readonly("particleCount", &ParticleSystem::particleCount)
        .exposed()
        .method("play", &ParticleSystem::play)
        .exposed()
        .method("stop", &ParticleSystem::stop)
        .exposed()
        .method("emit", &ParticleSystem::emit)
        .exposed();
    // Plain fields are enough here, because rebuild compares their values and so notices a direct
    // write.
    reflect::define<LightBeam>("eng.LightBeam", Kind::Component, "vantor_engine")
        .base<Renderer>()
        .component()
        .property("color", &LightBeam::color)
        .exposed()
        .property("intensity", &LightBeam::intensity)
        .exposed()
        .property("spotAngle", &LightBeam::spotAngle)
        .exposed()
        .property("coneRadiusStart", &LightBeam::coneRadiusStart)
        .exposed()
        .property("fallOffEnd", &LightBeam::fallOffEnd)
        .exposed();
    // Text, size, anchor and alignment have to go through their setters, which mark the mesh
    // dirty; a direct write would leave the old glyphs showing.
    reflect::define<TextMesh>("eng.TextMesh", Kind::Component, "vantor_engine")
        .base<Renderer>()
        .component()
        .property("text", &TextMesh::text, &TextMesh::setText)
        .exposed()
        .property("color", &TextMesh::color, &TextMesh::setColor)
        .exposed()
        .property("characterSize", &TextMesh::characterSize, &TextMesh::setCharacterSize)
        .exposed()
        .property("anchor", &TextMesh::anchor, &TextMesh::setAnchor)
        .property("alignment", &TextMesh::alignment, &TextMesh::setAlignment);
}

// Registration is requested before the lookup, so reflectType() does not rely on someone having
// registered the types earlier.
#define VANTOR_REFLECT_TYPE(T)                      \
    const reflect::Type* T::reflectType() const {   \
        registerRenderTypes();                      \
        return reflect::Registry::global().of<T>(); \
    }
VANTOR_REFLECT_TYPE(LineRenderer)
VANTOR_REFLECT_TYPE(TrailRenderer)
VANTOR_REFLECT_TYPE(ParticleSystem)
VANTOR_REFLECT_TYPE(LightBeam)
VANTOR_REFLECT_TYPE(TextMesh)
#undef VANTOR_REFLECT_TYPE

}  // namespace eng
