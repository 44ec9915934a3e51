/*
 * Describes the render types to the reflection registry, so that their members can be read, set
 * and called by name. registerRenderTypes is the entry and runs registerAll once: enums first,
 * then the resources held by shared pointer, then the components. The helpers defineEnum and
 * defineShared add what a plain definition lacks, which is named values and objects that live in a
 * std::shared_ptr. The components' reflectType methods call the entry themselves before they look
 * up their type, so that lookup needs no earlier setup.
 */
#include "engine/render/register.h"

#include <memory>

#include "engine/core/reflect.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"

namespace eng {

namespace {

// The hooks must agree on one form: make puts a std::shared_ptr<T> in the any, instance unwraps
// exactly that type, and the alias ties the pointer's type to T's entry. T needs a default
// constructor.
template <class T>
reflect::TypeBuilder<T> defineShared(const char* name) {
    auto b = reflect::define<T>(name, reflect::Kind::Class, "vantor_engine");
    reflect::Type& t = b.type();
    t.make = [] { return std::any(std::make_shared<T>()); };
    // The pointer form of any_cast gives null on a mismatch instead of throwing, so an any that
    // holds something else, even a plain T, yields null. The result is borrowed: it lasts as long
    // as some shared_ptr keeps the object.
    t.instance = [](const std::any& v) -> void* {
        auto* p = std::any_cast<std::shared_ptr<T>>(&v);
        return p ? p->get() : nullptr;
    };
    reflect::Registry::global().alias(typeid(std::shared_ptr<T>), t);
    return b;
}

template <class E>
void defineEnum(const char* name, std::initializer_list<std::pair<const char*, int>> values) {
    reflect::Type& t = reflect::defineScalar<E>(name, reflect::Kind::Enum, "vantor_engine");
    for (auto& [n, v] : values) t.enumValues.emplace_back(n, v);
}

// Members that prefabs set and nothing reads back (not readable: the object stream keeps its own list of
// material members): the shader by name, taking its blending as a new material of it would; the emission
// colour, switching emission on unless black; the Standard shader's transparent or opaque mode.
void authoringMaterialMembers(reflect::TypeBuilder<Material>& b) {
    // Acts on the member added last, so it must come directly after the property call it is meant
    // for.
    auto writeOnly = [&] { b.type().members.back().readable = false; };
    b.property(
        "shader", [](const Material& m) { return m.shader()->name(); },
        [](Material& m, const std::string& name) {
            auto s = Shader::find(name);
            if (!s) return;
            // A throwaway material of the new shader shows which blending values it starts with;
            // the loop copies these three and touches no other float.
            const Material fresh(s);
            m.setShader(s);
            for (const char* f : {"_SrcBlend", "_DstBlend", "_ZWrite"}) m.setFloat(f, fresh.getFloat(f));
        });
    writeOnly();
    // An unknown shader name is refused, so a prefab naming one fails to load instead of drawing Standard.
    auto& shader = b.type().members.back();
    // The capture copies the current setter before the assignment replaces it, so plain is the
    // property's own setter and not this wrapper. The && chain stops at the first failure: a value
    // that is not a std::string, or a name Shader::find does not know, returns false before the
    // material is touched.
    shader.set = [plain = shader.set](void* o, const std::any& v) {
        const auto* name = std::any_cast<std::string>(&v);
        return name && Shader::find(*name) && plain(o, v);
    };
    b.property(
        "emissionColor", [](const Material& m) { return m.getColor("_EmissionColor"); },
        [](Material& m, Color c) {
            m.setColor("_EmissionColor", c);
            // Alpha plays no part: (0, 0, 0, 1) switches the keyword off, (0.1, 0, 0, 0) switches
            // it on.
            if (c.r > 0 || c.g > 0 || c.b > 0) m.enableKeyword("_EMISSION");
            else m.disableKeyword("_EMISSION");
        });
    writeOnly();
    b.property(
        "transparent", [](const Material& m) { return m.isTransparent(); },
        [](Material& m, bool on) {
            // False is a request too: it puts the material into opaque mode rather than leaving it
            // as it is.
            if (on) m.setTransparentMode();
            else m.setOpaqueMode();
        });
    writeOnly();
}

void registerAll() {
    using reflect::Kind;
    // These lists are written by hand, apart from the enums themselves: a value added to
    // IndexFormat in mesh.h, for one, has no name here until its pair is added.
    defineEnum<IndexFormat>("eng.IndexFormat", {{"UInt16", 0}, {"UInt32", 1}});
    defineEnum<LightBakingFlags>("eng.LightBakingFlags",
                                 {{"None", 0}, {"RealtimeEmissive", 1}, {"BakedEmissive", 2}, {"EmissiveIsBlack", 4}});
    defineEnum<LightType>("eng.LightType", {{"Spot", 0}, {"Directional", 1}, {"Point", 2}});
    defineEnum<CameraClearFlags>("eng.CameraClearFlags",
                                 {{"Skybox", 1}, {"SolidColor", 2}, {"Depth", 3}, {"Nothing", 4}});
    defineEnum<FilterMode>("eng.FilterMode", {{"Point", 0}, {"Bilinear", 1}, {"Trilinear", 2}});
    defineEnum<WrapMode>("eng.WrapMode", {{"Repeat", 0}, {"Clamp", 1}});

    defineShared<Texture2D>("eng.Texture2D")
        .readonly("width", &Texture2D::width)
        .exposed()
        .readonly("height", &Texture2D::height)
        .exposed()
        .readonly("pixels", [](const Texture2D& t) { return t.getPixels32(); })
        .method("getPixel", &Texture2D::getPixel)
        .exposed()
        .method("setPixel", &Texture2D::setPixel)
        .exposed()
        .method("apply", &Texture2D::apply)
        .exposed();

    // Setting by name needs the same order as the methods: "vertices" before "triangles", whose
    // indices are checked against them, and before "bounds", as setVertices measures the bounds
    // again. Writing "triangles" leaves a single sub-mesh, so a mesh with several is filled
    // through "subMeshCount" and then the "setTriangles" method. "uv3" and "uv4" are channels 2
    // and 3, counted from 0.
    defineShared<Mesh>("eng.Mesh")
        .property("bindposes", &Mesh::bindposes, &Mesh::setBindposes)
        .property("subMeshCount", &Mesh::subMeshCount, &Mesh::setSubMeshCount)
        .exposed()
        .property("bounds", &Mesh::bounds, &Mesh::setBounds)
        .exposed()
        .property("vertices", &Mesh::vertices, &Mesh::setVertices)
        .exposed()
        .property("normals", &Mesh::normals, &Mesh::setNormals)
        .exposed()
        .property("tangents", &Mesh::tangents, &Mesh::setTangents)
        .exposed()
        .property("uv", &Mesh::uv, &Mesh::setUv)
        .exposed()
        .property("uv2", &Mesh::uv2, &Mesh::setUv2)
        .exposed()
        .property(
            "triangles", [](const Mesh& m) { return m.allTriangles(); },
            [](Mesh& m, const std::vector<std::int32_t>& t) { m.setAllTriangles(t); })
        .exposed()
        .property("boneWeights", &Mesh::boneWeights, &Mesh::setBoneWeights)
        .property("name", &Mesh::name, &Mesh::setName)
        .exposed()
        .readonly("vertexCount", &Mesh::vertexCount)
        .exposed()
        .readonly("indexFormat", &Mesh::indexFormat)
        .readonly("colors32", &Mesh::colors32)
        .readonly("uv3", [](const Mesh& m) { return m.uvChannel(2); })
        .readonly("uv4", [](const Mesh& m) { return m.uvChannel(3); })
        .method("recalculateBounds", &Mesh::recalculateBounds)
        .exposed()
        .method("recalculateNormals", &Mesh::recalculateNormals)
        .exposed()
        .method("recalculateTangents", &Mesh::recalculateTangents)
        .exposed()
        .method("getTriangles", &Mesh::triangles)
        .exposed()
        .method("setTriangles", &Mesh::setTriangles)
        .exposed()
        .method("clear", &Mesh::clear)
        .exposed();

    // Kept in a variable so that authoringMaterialMembers can add to the same builder afterwards.
    auto material = defineShared<Material>("eng.Material");
    // setColor also has a form that takes a property name, as used for the emission colour, so the
    // cast says which one is meant.
    material.property("color", static_cast<Color (Material::*)() const>(&Material::color),
                  static_cast<void (Material::*)(Color)>(&Material::setColor))
        .exposed()
        .property("mainTexture", &Material::mainTexture, &Material::setMainTexture)
        .exposed()
        .property("lightBakingFlags", &Material::lightBakingFlags, &Material::setLightBakingFlags)
        .property("shaderKeywords", &Material::shaderKeywords, &Material::setShaderKeywords)
        .exposed()
        .property("name", &Material::name, &Material::setName)
        .exposed()
        .readonly("renderQueue", &Material::renderQueue)
        .exposed()
        .readonly("mainTextureOffset", &Material::mainTextureOffset)
        .exposed()
        .readonly("mainTextureScale", &Material::mainTextureScale)
        .exposed()
        .readonly("shaderName", [](const Material& m) { return m.shader()->name(); })
        .exposed()
        .method("getFloat", &Material::getFloat)
        .exposed()
        .method("setFloat", &Material::setFloat)
        .exposed()
        .method("hasProperty", &Material::hasProperty)
        .exposed()
        .method("enableKeyword", &Material::enableKeyword)
        .exposed()
        .method("disableKeyword", &Material::disableKeyword)
        .exposed()
        .method("isKeywordEnabled", &Material::isKeywordEnabled)
        .exposed();
    authoringMaterialMembers(material);

    // Defined as the base that MeshRenderer names; MeshRenderer adds no members of its own. There
    // is no component() call here, unlike for the four types that follow.
    reflect::define<Renderer>("eng.Renderer", Kind::Component, "vantor_engine")
        .base<Component>()
        .property("sharedMaterials", &Renderer::sharedMaterials, &Renderer::setSharedMaterials)
        .property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::setSharedMaterial)
        .readonly("bounds", &Renderer::bounds)
        .exposed()
        .property("castShadows", &Renderer::castShadows)
        .property("receiveShadows", &Renderer::receiveShadows);
    reflect::define<MeshFilter>("eng.MeshFilter", Kind::Component, "vantor_engine")
        .base<Component>()
        .component()
        .property("sharedMesh", &MeshFilter::sharedMesh, &MeshFilter::setSharedMesh);
    reflect::define<MeshRenderer>("eng.MeshRenderer", Kind::Component, "vantor_engine").base<Renderer>().component();
    reflect::define<Camera>("eng.Camera", Kind::Component, "vantor_engine")
        .base<Component>()
        .component()
        .property("fieldOfView", &Camera::fieldOfView)
        .exposed()
        .property("nearClipPlane", &Camera::nearClipPlane)
        .exposed()
        .property("farClipPlane", &Camera::farClipPlane)
        .exposed()
        .property("orthographic", &Camera::orthographic)
        .exposed()
        .property("orthographicSize", &Camera::orthographicSize)
        .exposed()
        .property("depth", &Camera::depth)
        .exposed()
        .property("rect", &Camera::rect)
        .exposed()
        .property("clearFlags", &Camera::clearFlags)
        .property("backgroundColor", &Camera::backgroundColor)
        .exposed()
        .property("cullingMask", &Camera::cullingMask)
        .exposed();
    // "type" and "lightType" are bound to the same Light::type, so writing either one changes the
    // value read through both.
    reflect::define<Light>("eng.Light", Kind::Component, "vantor_engine")
        .base<Component>()
        .component()
        .property("type", &Light::type)
        .exposed()
        // A scene file's component entry keeps "type" for the component's own type.
        .property("lightType", &Light::type)
        .property("color", &Light::color)
        .exposed()
        .property("intensity", &Light::intensity)
        .exposed()
        .property("range", &Light::range)
        .exposed()
        .property("spotAngle", &Light::spotAngle)
        .exposed();
    registerEffectTypes();
}

}  // namespace

void registerRenderTypes() {
    static bool done = false;
    if (done) return;
    // Set before the work, not after, so a nested call made during registration returns at once
    // instead of starting over.
    done = true;
    registerAll();
}

// Registers on demand, so the definitions have been made before the registry is asked for the
// type. The same two steps, in this order, serve MeshRenderer, Camera and Light below.
const reflect::Type* MeshFilter::reflectType() const {
    registerRenderTypes();
    return reflect::Registry::global().of<MeshFilter>();
}
const reflect::Type* MeshRenderer::reflectType() const {
    registerRenderTypes();
    return reflect::Registry::global().of<MeshRenderer>();
}
const reflect::Type* Camera::reflectType() const {
    registerRenderTypes();
    return reflect::Registry::global().of<Camera>();
}
const reflect::Type* Light::reflectType() const {
    registerRenderTypes();
    return reflect::Registry::global().of<Light>();
}

}  // namespace eng
