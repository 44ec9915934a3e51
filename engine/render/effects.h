#pragma once
// Drawn effects: LineRenderer (cables, paths), TrailRenderer (a ribbon behind a moving object),
// ParticleSystem (a simple cone emitter of camera-facing quads), LightBeam (a volumetric cone of light,
// additive) and TextMesh (3D text from font outlines). Each builds its own mesh; ribbons and particles face
// the camera that draws them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/render/renderers.h"

namespace eng {

class LineRenderer : public Renderer {
public:
    LineRenderer();
    bool useWorldSpace = true;  // positions in world space, else in the object's space
    bool loop = false;          // joins the last point to the first
    float startWidth = 0.1f, endWidth = 0.1f;
    Color startColor{1, 1, 1, 1}, endColor{1, 1, 1, 1};

    int positionCount() const { return int(positions_.size()); }
    void setPositionCount(int n);  // new points at the origin
    glm::vec3 getPosition(int i) const;
    void setPosition(int i, glm::vec3 p);  // ignored outside 0..count-1
    const std::vector<glm::vec3>& positions() const { return positions_; }
    void setPositions(std::vector<glm::vec3> p) { positions_ = std::move(p); }

    Bounds bounds() const override;
    void collect(const CameraView& view, std::vector<DrawItem>& out) override;
    const reflect::Type* reflectType() const override;

protected:
    // Builds a camera-facing ribbon through world points with per-point width and colour.
    void ribbon(const CameraView& view, const std::vector<glm::vec3>& pts, const std::vector<float>& widths,
                const std::vector<Color>& colors, std::vector<DrawItem>& out);
    std::vector<glm::vec3> positions_;
    std::shared_ptr<Mesh> mesh_ = std::make_shared<Mesh>();
};

class TrailRenderer final : public LineRenderer {
public:
    TrailRenderer();
    float time = 5.0f;  // seconds a point lives
    float minVertexDistance = 0.1f;
    bool emitting() const { return emitting_; }
    void setEmitting(bool on) { emitting_ = on; }
    void clear() { points_.clear(); }
    int pointCount() const { return int(points_.size()); }

    void lateUpdate() override;
    bool wantsUpdate() const override { return true; }
    Bounds bounds() const override;
    void collect(const CameraView& view, std::vector<DrawItem>& out) override;
    const reflect::Type* reflectType() const override;

private:
    struct Point {
        glm::vec3 p;
        double born;
    };
    std::vector<Point> points_;
    bool emitting_ = true;
};

class ParticleSystem final : public Renderer {
public:
    ParticleSystem();
    float duration = 5.0f;
    bool looping = true;
    bool playOnAwake = true;
    float startLifetime = 2.0f;
    float startSpeed = 2.0f;
    float startSize = 0.2f;
    Color startColor{1, 1, 1, 1};
    float gravityModifier = 0;
    float emissionRate = 10;  // per second
    int maxParticles = 1000;
    float coneAngle = 25;  // degrees around the forward axis

    void play();
    void stop(bool clearParticles = false);  // stops emitting; live particles fade out unless cleared
    void clear() { particles_.clear(); }
    void emit(int count);
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_ && emitting_; }
    int particleCount() const { return int(particles_.size()); }
    void seed(std::uint64_t s) { random_.seed(s); }

    void start() override;
    void update() override;
    bool wantsUpdate() const override { return true; }
    Bounds bounds() const override;
    void collect(const CameraView& view, std::vector<DrawItem>& out) override;
    const reflect::Type* reflectType() const override;

private:
    struct Particle {
        glm::vec3 p, v;
        float age, life, size;
        Color color;
    };
    void simulate(float dt);
    std::vector<Particle> particles_;
    std::shared_ptr<Mesh> mesh_ = std::make_shared<Mesh>();
    Random random_;
    bool playing_ = false, emitting_ = false, started_ = false;
    float clock_ = 0, owed_ = 0;
};

// A cone of light from the object along its forward axis: bright at the apex, fading to nothing at
// fallOffEnd. Drawn additively, so it brightens what is behind it.
class LightBeam final : public Renderer {
public:
    LightBeam();
    Color color{1, 1, 0.8f, 1};
    float intensity = 1;
    float spotAngle = 35;  // full cone angle, degrees
    float coneRadiusStart = 0.1f;
    float fallOffEnd = 3;  // length

    Bounds bounds() const override;
    void collect(const CameraView& view, std::vector<DrawItem>& out) override;
    const reflect::Type* reflectType() const override;

private:
    void rebuild();
    std::shared_ptr<Mesh> mesh_ = std::make_shared<Mesh>();
    glm::vec3 built_{-1.0f};
};

enum class TextAnchor : std::int32_t {
    UpperLeft = 0,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class TextAlignment : std::int32_t { Left = 0, Center = 1, Right = 2 };

// 3D text: glyph outlines triangulated into a flat mesh in the object's x-y plane, read from a camera
// looking along +z. Latin, Cyrillic, Chinese and Japanese come from the installed Noto fonts.
class TextMesh final : public Renderer {
public:
    TextMesh();
    const std::string& text() const { return text_; }
    void setText(std::string t);
    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }
    float characterSize() const { return size_; }  // height of one line in world units
    void setCharacterSize(float s);
    TextAnchor anchor() const { return anchor_; }
    void setAnchor(TextAnchor a);
    TextAlignment alignment() const { return align_; }
    void setAlignment(TextAlignment a);
    // The glyph mesh (built on demand); empty when no font could be loaded.
    const std::shared_ptr<Mesh>& mesh();

    Bounds bounds() const override;
    void collect(const CameraView& view, std::vector<DrawItem>& out) override;
    const reflect::Type* reflectType() const override;

private:
    std::string text_;
    Color color_{1, 1, 1, 1};
    float size_ = 1;
    TextAnchor anchor_ = TextAnchor::LowerLeft;
    TextAlignment align_ = TextAlignment::Left;
    std::shared_ptr<Mesh> mesh_;
    bool dirty_ = true;
};

// Builds the flat mesh of a UTF-8 text, one line per "\n", lines `lineHeight` apart (world units).
std::shared_ptr<Mesh> buildTextMesh(const std::string& utf8, float lineHeight, TextAnchor anchor, TextAlignment align);
// True when at least one font was found.
bool textFontsAvailable();

}  // namespace eng
