#pragma once
// Material: a shader name plus named properties (colours, floats, textures with offset and scale) and
// keywords. Shared by pointer (std::shared_ptr<Material>); a renderer's own instance is a copy named
// "<name> (Instance)".
//
// The "Standard" shader is lit (directional, point and spot lights plus ambient) and reads:
//   _Color, _MainTex (offset/scale), _EmissionColor (with the _EMISSION keyword), _Cutoff (_ALPHATEST_ON),
//   _Mode (0 opaque, 1 cutout, 2 fade, 3 transparent), _SrcBlend/_DstBlend (blend factors, numbered 0 zero,
//   1 one, 2 dst colour, 3 src colour, 4 one-minus-dst colour, 5 src alpha, 6 one-minus-src colour,
//   7 dst alpha, 8 one-minus-dst alpha, 10 one-minus-src alpha), _ZWrite (0/1), _ALPHABLEND_ON and
//   _ALPHAPREMULTIPLY_ON (colour multiplied by alpha before blending).
// Other shaders: "Unlit/Color", "Unlit/Texture", "Particles/Additive" (vertex colour, additive),
// "Unlit/VertexColor" (lines, trails; alpha blended).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/values.h"
#include "engine/render/texture.h"

namespace eng {

// Which baked-lighting passes see the emission (kept for the object stream; the renderer is realtime only).
enum class LightBakingFlags : std::int32_t { None = 0, RealtimeEmissive = 1, BakedEmissive = 2, EmissiveIsBlack = 4 };

namespace renderqueue {
constexpr int Background = 1000, Geometry = 2000, AlphaTest = 2450, Transparent = 3000, Overlay = 4000;
}

class Shader {
public:
    // Known shaders by name; nullptr for an unknown name.
    static std::shared_ptr<Shader> find(const std::string& name);
    const std::string& name() const { return name_; }
    int renderQueue() const { return queue_; }
    bool lit() const { return lit_; }
    // Properties the shader declares (hasProperty is true for them even before they are set).
    const std::vector<std::string>& properties() const { return props_; }
    explicit Shader(std::string name, int queue, bool lit, std::vector<std::string> props)
        : name_(std::move(name)), queue_(queue), lit_(lit), props_(std::move(props)) {}

private:
    std::string name_;
    int queue_;
    bool lit_;
    std::vector<std::string> props_;
};

class Material {
public:
    Material();  // "Standard"
    explicit Material(std::shared_ptr<Shader> shader);
    explicit Material(const std::string& shaderName);
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::shared_ptr<Shader>& shader() const { return shader_; }
    void setShader(std::shared_ptr<Shader> s);

    // "_Color" and "_MainTex".
    Color color() const { return getColor("_Color"); }
    void setColor(Color c) { setColor("_Color", c); }
    std::shared_ptr<Texture2D> mainTexture() const { return getTexture("_MainTex"); }
    void setMainTexture(std::shared_ptr<Texture2D> t) { setTexture("_MainTex", std::move(t)); }
    glm::vec2 mainTextureOffset() const { return getTextureOffset("_MainTex"); }
    void setMainTextureOffset(glm::vec2 o) { setTextureOffset("_MainTex", o); }
    glm::vec2 mainTextureScale() const { return getTextureScale("_MainTex"); }
    void setMainTextureScale(glm::vec2 s) { setTextureScale("_MainTex", s); }

    bool hasProperty(const std::string& name) const;
    Color getColor(const std::string& name) const;
    void setColor(const std::string& name, Color c);
    float getFloat(const std::string& name) const;
    void setFloat(const std::string& name, float v);
    int getInt(const std::string& name) const { return int(getFloat(name)); }
    void setInt(const std::string& name, int v) { setFloat(name, float(v)); }
    std::shared_ptr<Texture2D> getTexture(const std::string& name) const;
    void setTexture(const std::string& name, std::shared_ptr<Texture2D> t);
    glm::vec2 getTextureOffset(const std::string& name) const;
    void setTextureOffset(const std::string& name, glm::vec2 o);
    glm::vec2 getTextureScale(const std::string& name) const;
    void setTextureScale(const std::string& name, glm::vec2 s);

    void enableKeyword(const std::string& k);
    void disableKeyword(const std::string& k);
    bool isKeywordEnabled(const std::string& k) const;
    // In the order enabled.
    const std::vector<std::string>& shaderKeywords() const { return keywords_; }
    void setShaderKeywords(std::vector<std::string> k);

    // -1 means the shader's own queue; reading gives the queue in effect.
    int renderQueue() const { return queue_ < 0 ? (shader_ ? shader_->renderQueue() : renderqueue::Geometry) : queue_; }
    void setRenderQueue(int q) { queue_ = q < -1 ? -1 : q; }
    int rawRenderQueue() const { return queue_; }
    LightBakingFlags lightBakingFlags() const { return baking_; }
    void setLightBakingFlags(LightBakingFlags f) { baking_ = f; }

    // The two modes of the Standard shader the system switches between.
    void setOpaqueMode();
    // Premultiplied transparency: blend one / one-minus-source-alpha, no depth write, queue 3000.
    void setTransparentMode();
    bool isTransparent() const { return renderQueue() >= 2500; }

    // A copy named "<name> (Instance)".
    std::shared_ptr<Material> instance() const;

private:
    std::string name_;
    std::shared_ptr<Shader> shader_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    struct Tex {
        std::shared_ptr<Texture2D> texture;
        glm::vec2 offset{0.0f}, scale{1.0f};
    };
    std::map<std::string, Tex, std::less<>> textures_;
    std::vector<std::string> keywords_;
    int queue_ = -1;
    LightBakingFlags baking_ = LightBakingFlags::EmissiveIsBlack;
};

}  // namespace eng
