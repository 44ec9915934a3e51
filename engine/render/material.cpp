/*
 * Holds the table of built-in shaders and the property store of a material. A material keeps
 * colours, floats and texture slots in separate maps keyed by property name, next to a keyword
 * list and a queue override. Getters look up without inserting and fall back to a default, while
 * setters create the entry. The opaque and transparent modes are just fixed combinations of these
 * floats, keywords and queue, so a later setFloat or enableKeyword can change part of a mode.
 */
#include "engine/render/material.h"

#include <algorithm>
#include <string_view>

namespace eng {

// The match is exact and case-sensitive. The table is built on the first call and kept, so every
// lookup of a name returns the same Shader object.
std::shared_ptr<Shader> Shader::find(const std::string& name) {
    static const std::vector<std::shared_ptr<Shader>> all = {
        std::make_shared<Shader>(
            "Standard", renderqueue::Geometry, true,
            std::vector<std::string>{"_Color", "_MainTex", "_Cutoff", "_Glossiness", "_Metallic", "_EmissionColor",
                                     "_Mode", "_SrcBlend", "_DstBlend", "_ZWrite"}),
        std::make_shared<Shader>("Unlit/Color", renderqueue::Geometry, false, std::vector<std::string>{"_Color"}),
        std::make_shared<Shader>("Unlit/Texture", renderqueue::Geometry, false,
                                 std::vector<std::string>{"_Color", "_MainTex"}),
        std::make_shared<Shader>("Unlit/VertexColor", renderqueue::Transparent, false,
                                 std::vector<std::string>{"_Color", "_MainTex"}),
        std::make_shared<Shader>("Particles/Additive", renderqueue::Transparent, false,
                                 std::vector<std::string>{"_Color", "_MainTex"}),
    };
    for (auto& s : all)
        if (s->name() == name) return s;
    return nullptr;
}

Material::Material() : Material(Shader::find("Standard")) {}
Material::Material(const std::string& shaderName) : Material(Shader::find(shaderName)) {}
// A null shader, which is also what an unknown name yields, falls back to Standard, so shader_ is
// set from here on.
Material::Material(std::shared_ptr<Shader> shader) : shader_(shader ? std::move(shader) : Shader::find("Standard")) {
    name_ = "New Material";
    // These defaults are stored whatever the shader is, so hasProperty("_Cutoff") is true even for
    // an "Unlit/Color" material.
    colors_["_Color"] = Color{1, 1, 1, 1};
    colors_["_EmissionColor"] = Color{0, 0, 0, 1};
    floats_["_Mode"] = 0;
    floats_["_SrcBlend"] = 1;
    floats_["_DstBlend"] = 0;
    floats_["_ZWrite"] = 1;
    floats_["_Cutoff"] = 0.5f;
    floats_["_Glossiness"] = 0.5f;
    floats_["_Metallic"] = 0;
    if (shader_->name() != "Standard") {
        // Vertex-colour and additive shaders blend by themselves.
        if (shader_->name() == "Particles/Additive") {
            // Source alpha plus one: a source of 0.8 with alpha 0.5 over 0.3 gives 0.4 + 0.3 =
            // 0.7.
            floats_["_SrcBlend"] = 5;
            floats_["_DstBlend"] = 1;
            floats_["_ZWrite"] = 0;
        } else if (shader_->name() == "Unlit/VertexColor") {
            // Source alpha and one-minus-source-alpha: the same 0.8 at alpha 0.5 over 0.3 gives
            // 0.4 + 0.15 = 0.55.
            floats_["_SrcBlend"] = 5;
            floats_["_DstBlend"] = 10;
            floats_["_ZWrite"] = 0;
        }
    }
}

// Null is ignored, which keeps shader_ non-null. Only the pointer changes: property values,
// keywords and a queue override stay, while a queue of -1 follows the new shader.
void Material::setShader(std::shared_ptr<Shader> s) {
    if (s) shader_ = std::move(s);
}

// True when the shader declares the name or a value of any kind is stored under it; setting just a
// texture offset counts.
bool Material::hasProperty(const std::string& n) const {
    if (shader_) {
        auto& p = shader_->properties();
        if (std::find(p.begin(), p.end(), n) != p.end()) return true;
    }
    return colors_.count(n) || floats_.count(n) || textures_.count(n);
}

// An unset colour reads as transparent black, not as the white that "_Color" starts with.
Color Material::getColor(const std::string& n) const {
    auto it = colors_.find(n);
    return it == colors_.end() ? Color{0, 0, 0, 0} : it->second;
}
void Material::setColor(const std::string& n, Color c) { colors_[n] = c; }
float Material::getFloat(const std::string& n) const {
    auto it = floats_.find(n);
    return it == floats_.end() ? 0.0f : it->second;
}
void Material::setFloat(const std::string& n, float v) { floats_[n] = v; }
// Null means either no entry or an entry that holds only an offset or scale.
std::shared_ptr<Texture2D> Material::getTexture(const std::string& n) const {
    auto it = textures_.find(n);
    return it == textures_.end() ? nullptr : it->second.texture;
}
// Replaces the texture alone; the slot's offset and scale survive, also when the texture is set to
// null.
void Material::setTexture(const std::string& n, std::shared_ptr<Texture2D> t) { textures_[n].texture = std::move(t); }
glm::vec2 Material::getTextureOffset(const std::string& n) const {
    auto it = textures_.find(n);
    return it == textures_.end() ? glm::vec2(0.0f) : it->second.offset;
}
void Material::setTextureOffset(const std::string& n, glm::vec2 o) { textures_[n].offset = o; }
// Unset scale reads as 1, matching the default of a newly created slot.
glm::vec2 Material::getTextureScale(const std::string& n) const {
    auto it = textures_.find(n);
    return it == textures_.end() ? glm::vec2(1.0f) : it->second.scale;
}
void Material::setTextureScale(const std::string& n, glm::vec2 s) { textures_[n].scale = s; }

// Adding only when absent keeps the list free of duplicates and leaves an enabled keyword at its
// place.
void Material::enableKeyword(const std::string& k) {
    if (!isKeywordEnabled(k)) keywords_.push_back(k);
}
void Material::disableKeyword(const std::string& k) {
    keywords_.erase(std::remove(keywords_.begin(), keywords_.end(), k), keywords_.end());
}
bool Material::isKeywordEnabled(const std::string& k) const {
    return std::find(keywords_.begin(), keywords_.end(), k) != keywords_.end();
}
// Going through enableKeyword drops repeats: "A", "", "B", "A" ends as "A", "B". The parameter is
// a copy, so passing this material's own list survives the clear.
void Material::setShaderKeywords(std::vector<std::string> k) {
    keywords_.clear();
    for (auto& s : k)
        if (!s.empty()) enableKeyword(s);
}

void Material::setOpaqueMode() {
    setFloat("_Mode", 0);
    setFloat("_SrcBlend", 1);
    setFloat("_DstBlend", 0);
    setFloat("_ZWrite", 1);
    disableKeyword("_ALPHATEST_ON");
    disableKeyword("_ALPHABLEND_ON");
    disableKeyword("_ALPHAPREMULTIPLY_ON");
    // Dropping the override returns to the shader's own queue, 2000 for Standard.
    setRenderQueue(-1);
}

// Colour is multiplied by alpha beforehand, so the source factor is one: 0.8 at alpha 0.5 enters
// as 0.4, and over 0.3 gives 0.4 + 0.15 = 0.55. The other two alpha keywords are cleared so that
// only one stays active.
void Material::setTransparentMode() {
    setFloat("_Mode", 3);
    setFloat("_SrcBlend", 1);
    setFloat("_DstBlend", 10);
    setFloat("_ZWrite", 0);
    disableKeyword("_ALPHATEST_ON");
    disableKeyword("_ALPHABLEND_ON");
    enableKeyword("_ALPHAPREMULTIPLY_ON");
    // The override is needed because Standard's own queue lies below the 2500 at which
    // isTransparent() becomes true.
    setRenderQueue(renderqueue::Transparent);
}

// Property values, keywords and queue are copied and can then differ from the original; the shader
// and the textures remain shared through their pointers.
std::shared_ptr<Material> Material::instance() const {
    auto m = std::make_shared<Material>(*this);
    // An instance of an instance keeps its name: a stored scene holds instanced names, and instancing
    // again on each load would grow them with every save ("body" must stay findable).
    constexpr std::string_view suffix = " (Instance)";
    if (!name_.ends_with(suffix)) m->name_ = name_ + std::string(suffix);
    return m;
}

}  // namespace eng
