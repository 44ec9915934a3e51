// OpenGL 3.3 core drawing, shared by the window and the headless context. The screen is an off-screen
// framebuffer in both cases (a window gets it copied in at present), so screenshots read the same image
// whichever context draws.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.h"
#include "engine/render/glcontext.h"

namespace eng::gfx {
namespace {

// Row by row from model to clip space. The world position is handed on because lighting happens
// per pixel, and the normal is left unnormalised since the fragment shader normalises it after
// interpolation. uUvST holds the scale in xy and the offset in zw: a coordinate of 0.5 with scale
// 2 and offset 0.25 becomes 1.25.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uView;
uniform mat4 uProj;
uniform mat3 uNormalMat;
uniform vec4 uUvST;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vUv = aUv * uUvST.xy + uUvST.zw;
    vColor = aColor;
    gl_Position = uProj * uView * w;
}
)";

const char* kFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
out vec4 oColor;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform int uLit;
uniform int uVertexColor;
uniform int uPremul;
uniform int uAlphaTest;
uniform float uCutoff;
uniform vec3 uEmission;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform float uGloss;
uniform int uLightCount;
uniform int uLightType[8];
uniform vec3 uLightColor[8];
uniform vec3 uLightPos[8];
uniform vec3 uLightDir[8];
uniform float uLightRange[8];
uniform float uLightSpotCos[8];
void main() {
    vec4 base = texture(uTex, vUv) * uColor;
    if (uVertexColor == 1) base *= vColor;
    if (uAlphaTest == 1 && base.a < uCutoff) discard;
    vec3 rgb = base.rgb;
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        vec3 v = normalize(uCamPos - vWorld);
        if (dot(n, v) < 0.0) n = -n;  // faces are drawn from both sides
        vec3 acc = uAmbient * rgb;
        for (int i = 0; i < uLightCount; ++i) {
            vec3 L;
            float att = 1.0;
            if (uLightType[i] == 1) {
                L = -uLightDir[i];
            } else {
                vec3 d = uLightPos[i] - vWorld;
                float dist = length(d);
                L = d / max(dist, 1e-6);
                float r = clamp(dist / uLightRange[i], 0.0, 1.0);
                att = (1.0 - r * r);
                att *= att;
                if (uLightType[i] == 0) {
                    float c = dot(-L, uLightDir[i]);
                    att *= smoothstep(uLightSpotCos[i], mix(uLightSpotCos[i], 1.0, 0.2), c);
                }
            }
            float nd = max(dot(n, L), 0.0);
            vec3 h = normalize(L + v);
            float spec = nd > 0.0 ? pow(max(dot(n, h), 0.0), exp2(uGloss * 8.0 + 1.0)) * uGloss * 0.5 : 0.0;
            acc += uLightColor[i] * att * (rgb * nd + vec3(spec));
        }
        rgb = acc;
    }
    rgb += uEmission;
    if (uPremul == 1) rgb *= base.a;
    oColor = vec4(rgb, base.a);
}
)";

// Interface batches: pixel positions, a clip rectangle per vertex tested per pixel, a texture slot.
const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aClip;
layout(location = 4) in float aSlot;
uniform vec2 uTarget;
out vec2 vUv;
out vec4 vColor;
out vec4 vClip;
flat out int vSlot;
void main() {
    vUv = aUv;
    vColor = aColor;
    vClip = aClip;
    vSlot = int(aSlot + 0.5);
    gl_Position = vec4(aPos / uTarget * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Subtracting uOrigin makes the clip test count from the target's own corner, wherever its slot
// lies in the atlas. The clip's lower bounds are inside and its upper bounds outside, so touching
// rectangles share no pixel. Slots 0 and 8 read the same coverage page, plain and filtered; on a
// page 4 texels wide, u = 0.5 gives q = 1.5, an even mix of texels 1 and 2. The chain of tests is
// there because GLSL 3.30 allows only constant indices into sampler arrays.
const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec4 vClip;
flat in int vSlot;
out vec4 oColor;
uniform vec2 uOrigin;
uniform sampler2D uCoverage;
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform sampler2D uTex3;
uniform sampler2D uTex4;
uniform sampler2D uTex5;
uniform sampler2D uTex6;
uniform sampler2D uTex7;
// Coverage between texels (turned or scaled glyphs); texels past the page count as empty.
float coverageAt(ivec2 i, ivec2 size) {
    if (i.x < 0 || i.y < 0 || i.x >= size.x || i.y >= size.y) return 0.0;
    return texelFetch(uCoverage, i, 0).r;
}
float filteredCoverage(vec2 uv) {
    ivec2 size = textureSize(uCoverage, 0);
    vec2 q = uv * vec2(size) - 0.5;
    ivec2 i = ivec2(floor(q));
    vec2 f = q - floor(q);
    float a = coverageAt(i, size), b = coverageAt(i + ivec2(1, 0), size);
    float c = coverageAt(i + ivec2(0, 1), size), d = coverageAt(i + ivec2(1, 1), size);
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
void main() {
    vec2 p = gl_FragCoord.xy - uOrigin;
    if (p.x < vClip.x || p.y < vClip.y || p.x >= vClip.z || p.y >= vClip.w) discard;
    vec4 t;
    if (vSlot == 0) t = vec4(1.0, 1.0, 1.0, texture(uCoverage, vUv).r);
    else if (vSlot == 8) t = vec4(1.0, 1.0, 1.0, filteredCoverage(vUv));
    else if (vSlot == 1) t = texture(uTex1, vUv);
    else if (vSlot == 2) t = texture(uTex2, vUv);
    else if (vSlot == 3) t = texture(uTex3, vUv);
    else if (vSlot == 4) t = texture(uTex4, vUv);
    else if (vSlot == 5) t = texture(uTex5, vUv);
    else if (vSlot == 6) t = texture(uTex6, vUv);
    else t = texture(uTex7, vUv);
    vec4 c = vColor * t;
    if (c.a <= 0.0) discard;
    oColor = c;
}
)";

// Each value is an index into both loc_ and kUniformNames. A new entry goes before kUniformCount,
// with its name at the same position in the table, or every later uniform is set through the wrong
// location.
enum Uniform {
    U_Model,
    U_View,
    U_Proj,
    U_NormalMat,
    U_UvST,
    U_Color,
    U_Tex,
    U_Lit,
    U_VertexColor,
    U_Premul,
    U_AlphaTest,
    U_Cutoff,
    U_Emission,
    U_Ambient,
    U_CamPos,
    U_Gloss,
    U_LightCount,
    kUniformCount
};
// In the order of Uniform.
const char* const kUniformNames[kUniformCount] = {
    "uModel",  "uView",      "uProj",   "uNormalMat", "uUvST",    "uColor",  "uTex",   "uLit",       "uVertexColor",
    "uPremul", "uAlphaTest", "uCutoff", "uEmission",  "uAmbient", "uCamPos", "uGloss", "uLightCount"};

// Turns the number a material keeps in _SrcBlend or _DstBlend into a GL factor: 5 and 10 give
// ordinary alpha blending, 1 and 10 suit premultiplied colour. Unknown numbers count as one. The
// pair 1 and 0 does not arrive here from draw, which turns blending off for it.
GLenum blendFactor(int f) {
    switch (f) {
        case 0: return GL_ZERO;
        case 1: return GL_ONE;
        case 2: return GL_DST_COLOR;
        case 3: return GL_SRC_COLOR;
        case 4: return GL_ONE_MINUS_DST_COLOR;
        case 5: return GL_SRC_ALPHA;
        case 6: return GL_ONE_MINUS_SRC_COLOR;
        case 7: return GL_DST_ALPHA;
        case 8: return GL_ONE_MINUS_DST_ALPHA;
        case 9: return GL_SRC_ALPHA_SATURATE;
        case 10: return GL_ONE_MINUS_SRC_ALPHA;
        default: return GL_ONE;
    }
}

// One interleaved vertex as the buffer holds it, 36 bytes: three blocks of floats and four colour
// bytes. upload describes this layout to GL with offsetof, and the attribute numbers there must
// match the locations in kVertex.
struct Vertex {
    float p[3];
    float n[3];
    float uv[2];
    std::uint8_t c[4];
};

// The GL copy of a mesh. The weak owner lets the mesh die while it is cached here; present then
// frees the buffers. The version is the one last uploaded, and a difference from the mesh's own
// makes upload fill the buffers again.
struct GpuMesh {
    std::weak_ptr<Mesh> owner;
    std::uint64_t version = ~0ull;
    GLuint vao = 0, vbo = 0, ebo = 0;
    std::vector<std::pair<std::size_t, GLsizei>> subs;  // byte offset, index count
};

// The GL copy of an image, under the same rules of owner and version as a mesh.
struct GpuTexture {
    std::weak_ptr<Texture2D> owner;
    std::uint64_t version = ~0ull;
    GLuint tex = 0;
    int w = 0, h = 0;  // size of the storage, reused while the texture keeps its size
};

// Keeps no size, unlike GpuTexture: the storage is made once and later versions are written into
// it, so a coverage texture must keep its width and height for as long as it has the same id.
struct GpuCoverage {
    std::weak_ptr<CoverageTexture> owner;
    std::uint64_t version = ~0ull;
    GLuint tex = 0;
};

// Buffers of one piece of interface geometry, found by its id. There is no owner to watch here, so
// present does not sweep them and they live until the backend is destroyed.
struct GpuUi {
    std::uint64_t version = ~0ull;
    GLuint vao = 0, vbo = 0, ebo = 0;
};

// A framebuffer with its colour texture and a combined depth and stencil buffer; a name of 0 means
// not made. Copying the struct copies only the names, so just one of the copies may be passed to
// freeFbo.
struct Fbo {
    GLuint fbo = 0, color = 0, depth = 0;
    GLuint pack = 0;  // pixel buffer the read-backs of a render texture go through
    int w = 0, h = 0;
    std::weak_ptr<char> owner;  // the render texture's lifetime (empty for the screen)
};

// Small render textures (sensor probes) share one framebuffer, each in its own slot of the rasteriser's tile
// size: a pass binds it once for all of them and reads it back once, and a software rasteriser shades the
// slots on separate threads where separate targets would queue one after the other.
constexpr int kSlot = 64;
// The width of the atlas is fixed at 8 slots, 512 pixels, and it grows only by rows. So a slot's
// corner stays where it is when the atlas grows.
constexpr int kAtlasColumns = 8;

// A render texture's place in the atlas, counted row by row from 0. Once the owner has expired the
// index is free for another target.
struct Slot {
    int index = 0;
    std::weak_ptr<char> owner;
};

class GlBackend;
// Several worlds may each hold a context (tests do): the one drawing must be current, and the one that was
// current is released first (an EGL and a GLX context do not hand over to each other by themselves).
thread_local GlBackend* currentBackend = nullptr;

// Expected order: init, then setScreenSize, then for each pass beginTarget, setViewport, clear and
// the draws, with present at the end of the frame. beginTarget leaves origin_, inSlot_ and the
// target size for the calls after it. GL copies of meshes and images are made when a draw first
// needs them, cached by id, renewed when the version changes and dropped in present once their
// owner is gone.
class GlBackend final : public Backend {
public:
    // Takes over the context but makes no GL call; init is the first to make it current.
    explicit GlBackend(std::unique_ptr<GlContext> ctx) : ctx_(std::move(ctx)) {}
    // Deleting GL names acts on the current context, so this one is made current first. Names
    // still 0 are skipped, which lets a backend whose init failed halfway be destroyed the same
    // way. currentBackend is cleared at the end, or the next activate would reach through a
    // pointer to a dead object.
    ~GlBackend() override {
        activate();
        for (auto& [id, m] : meshes_) freeMesh(m);
        for (auto& [id, t] : textures_) glDeleteTextures(1, &t.tex);
        for (auto& [id, f] : fbos_) freeFbo(f);
        for (auto& [id, c] : coverage_) glDeleteTextures(1, &c.tex);
        for (auto& [id, u] : uiBuffers_) freeUi(u);
        if (uiProgram_) glDeleteProgram(uiProgram_);
        freeFbo(screen_);
        freeFbo(atlas_);
        if (white_) glDeleteTextures(1, &white_);
        if (program_) glDeleteProgram(program_);
        if (inFlight_) glDeleteSync(inFlight_);
        ctx_->release();
        currentBackend = nullptr;
    }

    // No context current any more; the next use makes this one current again.
    void release() {
        ctx_->release();
        if (currentBackend == this) currentBackend = nullptr;
    }

    // Costs one comparison when this backend is already current on the thread. setViewport, clear,
    // draw and readPixels do not call it; they rely on the beginTarget that came before them.
    void activate() {
        if (currentBackend == this) return;
        if (currentBackend) currentBackend->ctx_->release();
        ctx_->makeCurrent();
        currentBackend = this;
    }

    // Needs to succeed before anything is drawn. On failure it leaves the reason in error, and
    // whatever was made up to then is freed by the destructor.
    bool init(std::string& error) {
        activate();
        program_ = link(kVertex, kFragment, error);
        if (!program_) return false;
        // A uniform the GLSL compiler dropped as unused yields -1, and GL ignores a value set at
        // -1, so no location needs a check later.
        for (int i = 0; i < kUniformCount; ++i) loc_[i] = glGetUniformLocation(program_, kUniformNames[i]);
        for (int i = 0; i < 8; ++i) {
            // Each array element is looked up under its own name, such as uLightPos[3]. The order
            // of fields fixes the second index of lightLoc_, which draw uses by number.
            std::string idx = "[" + std::to_string(i) + "]";
            const char* fields[6] = {"uLightType", "uLightColor", "uLightPos",
                                     "uLightDir",  "uLightRange", "uLightSpotCos"};
            for (int f = 0; f < 6; ++f) lightLoc_[i][f] = glGetUniformLocation(program_, (fields[f] + idx).c_str());
        }
        uiProgram_ = link(kUiVertex, kUiFragment, error);
        if (!uiProgram_) return false;
        uiTarget_ = glGetUniformLocation(uiProgram_, "uTarget");
        uiOrigin_ = glGetUniformLocation(uiProgram_, "uOrigin");
        // glUniform1i writes to the program in use, hence the bind. The values stay with the
        // program, so the samplers are tied to their units once: coverage to unit 0, uTex1 to unit
        // 1 and so on up to 7.
        glUseProgram(uiProgram_);
        glUniform1i(glGetUniformLocation(uiProgram_, "uCoverage"), 0);
        for (int i = 1; i <= 7; ++i)
            glUniform1i(glGetUniformLocation(uiProgram_, ("uTex" + std::to_string(i)).c_str()), i);
        glUseProgram(0);
        // A single white pixel, bound wherever no texture is given: multiplying by it leaves the
        // colour as it is, so the shaders need no untextured case.
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        std::uint8_t w[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, w);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Picks up an error left by any of the calls above, since GL keeps it until it is asked
        // for.
        GLenum e = glGetError();
        if (e != GL_NO_ERROR) {
            error = "OpenGL error at start: " + std::to_string(e);
            return false;
        }
        return true;
    }

    std::string name() const override { return ctx_->describe(); }
    bool drawsPixels() const override { return true; }

    // A changed size rebuilds the framebuffer and loses its image; the same size keeps both.
    void setScreenSize(int w, int h) override {
        activate();
        ensureFbo(screen_, w, h);
        targetW_ = screen_.w;
        targetH_ = screen_.h;
    }

    // Null means the screen. A render texture of up to 64 by 64 pixels goes to its slot in the
    // atlas, a larger one to a framebuffer of its own, made or resized here on use. The viewport
    // is not touched, so setViewport has to follow before a mesh is drawn.
    void beginTarget(RenderTexture* rt) override {
        activate();
        origin_ = glm::ivec2(0);
        inSlot_ = false;
        // A slot pass leaves the scissor test on, and its rectangle would cut off the draws into
        // the next target.
        glDisable(GL_SCISSOR_TEST);
        if (!rt) {
            glBindFramebuffer(GL_FRAMEBUFFER, screen_.fbo);
            targetW_ = screen_.w;
            targetH_ = screen_.h;
            return;
        }
        if (inAtlas(*rt)) {
            // The slot has to be found before the bind below: slotFor may replace the atlas
            // framebuffer by a larger one and binds framebuffers itself.
            origin_ = slotOrigin(slotFor(*rt));
            glBindFramebuffer(GL_FRAMEBUFFER, atlas_.fbo);
            atlasRead_ = false;  // drawn into: the next read-back reads it again
            targetW_ = rt->width();
            targetH_ = rt->height();
            inSlot_ = true;
            scissorToSlot();
            return;
        }
        Fbo& f = fbos_[rt->id()];
        ensureFbo(f, rt->width(), rt->height());
        // Set after ensureFbo, which wipes the whole record, owner included, when it rebuilds.
        // Without an owner, present would take the target for dead and free it.
        f.owner = rt->lifetime();
        glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
        targetW_ = f.w;
        targetH_ = f.h;
    }

    // Coordinates count from the target's corner. Outside the atlas the scissor rectangle is only
    // stored here; the test is off until clear turns it on, which limits the clear to this
    // viewport while draws are limited by the viewport itself.
    void setViewport(int x, int y, int w, int h) override {
        glViewport(origin_.x + x, origin_.y + y, w, h);
        if (!inSlot_) {
            glScissor(x, y, w, h);
            return;
        }
        // Nothing reaches past a slot, as nothing reaches past a target's own image.
        const int x1 = std::min(x + w, targetW_), y1 = std::min(y + h, targetH_);
        // The far edges are taken first because w and h count from the unclamped corner. With a
        // target 32 wide, x = -8 and w = 24 end at 16; x then becomes 0 and the scissor is 16
        // wide.
        x = std::max(x, 0), y = std::max(y, 0);
        // A viewport wholly outside the target would give a negative size, which glScissor
        // refuses, leaving the old rectangle in force. Zero lets nothing through.
        glScissor(origin_.x + x, origin_.y + y, std::max(x1 - x, 0), std::max(y1 - y, 0));
    }

    // Draws into a slot stay inside it.
    void scissorToSlot() {
        glEnable(GL_SCISSOR_TEST);
        glScissor(origin_.x, origin_.y, targetW_, targetH_);
    }

    // Clears the rectangle of the last setViewport, as glClear obeys the scissor but not the
    // viewport. It obeys the write masks too, so both are opened first; a mask left closed by
    // earlier drawing would otherwise keep the old contents.
    void clear(bool colour, bool depth, Color c) override {
        if (!colour && !depth) return;
        glEnable(GL_SCISSOR_TEST);
        glClearColor(c.r, c.g, c.b, c.a);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear((colour ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0));
        // In the atlas the test stays on, widened from the viewport to the whole slot, so that the
        // neighbouring slots remain out of reach.
        if (inSlot_)
            scissorToSlot();
        else
            glDisable(GL_SCISSOR_TEST);
    }

    // Draws one submesh with the state its material asks for, into the target and viewport set
    // before. A missing mesh, a submesh index out of range or an empty submesh draws nothing.
    // Every uniform the shader reads is set on each call, so nothing carries over from the
    // previous item.
    void draw(const DrawItem& d, const CameraView& v, const FrameLights& l) override {
        GpuMesh* gm = upload(d.mesh);
        if (!gm || d.subMesh < 0 || d.subMesh >= int(gm->subs.size()) || gm->subs[std::size_t(d.subMesh)].second == 0)
            return;
        const Material& m = *d.material;
        const std::string& sh = m.shader()->name();
        bool lit = m.shader()->lit();
        bool vcol = sh == "Unlit/VertexColor" || sh == "Particles/Additive";
        bool textured = sh != "Unlit/Color";

        glUseProgram(program_);
        glUniformMatrix4fv(loc_[U_Model], 1, GL_FALSE, glm::value_ptr(d.model));
        glUniformMatrix4fv(loc_[U_View], 1, GL_FALSE, glm::value_ptr(v.view));
        glUniformMatrix4fv(loc_[U_Proj], 1, GL_FALSE, glm::value_ptr(v.projection));
        // The inverse transpose keeps normals perpendicular to their surface under uneven scale:
        // with a scale of (2, 1, 1), the normal (1, 1, 0) becomes (0.5, 1, 0), where the model
        // matrix itself would tilt it to (2, 1, 0).
        glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(d.model)));
        glUniformMatrix3fv(loc_[U_NormalMat], 1, GL_FALSE, glm::value_ptr(nm));
        glm::vec2 sc = m.mainTextureScale(), of = m.mainTextureOffset();
        glUniform4f(loc_[U_UvST], sc.x, sc.y, of.x, of.y);
        Color c = m.color();
        glUniform4f(loc_[U_Color], c.r, c.g, c.b, c.a);
        // The unit is chosen before the lookup because uploadTexture binds to whichever unit is
        // active.
        glActiveTexture(GL_TEXTURE0);
        auto tex = textured ? m.mainTexture() : nullptr;
        glBindTexture(GL_TEXTURE_2D, tex ? uploadTexture(tex) : white_);
        glUniform1i(loc_[U_Tex], 0);
        glUniform1i(loc_[U_Lit], lit ? 1 : 0);
        glUniform1i(loc_[U_VertexColor], vcol ? 1 : 0);
        glUniform1i(loc_[U_Premul], m.isKeywordEnabled("_ALPHAPREMULTIPLY_ON") ? 1 : 0);
        glUniform1i(loc_[U_AlphaTest], m.isKeywordEnabled("_ALPHATEST_ON") ? 1 : 0);
        glUniform1f(loc_[U_Cutoff], m.getFloat("_Cutoff"));
        Color e = m.isKeywordEnabled("_EMISSION") ? m.getColor("_EmissionColor") : Color{0, 0, 0, 0};
        glUniform3f(loc_[U_Emission], e.r, e.g, e.b);
        glUniform3f(loc_[U_Ambient], l.ambient.r, l.ambient.g, l.ambient.b);
        glUniform3f(loc_[U_CamPos], v.position.x, v.position.y, v.position.z);
        glUniform1f(loc_[U_Gloss], m.hasProperty("_Glossiness") ? m.getFloat("_Glossiness") : 0.0f);
        // The shader's arrays hold 8 lights, so the limit is clamped to that before it meets the
        // list: 6 lights with a maxLights of 4 give 4, and a negative limit gives none. The first
        // lights in the list win.
        int n = int(std::min<std::size_t>(l.lights.size(), std::size_t(std::clamp(l.maxLights, 0, 8))));
        glUniform1i(loc_[U_LightCount], n);
        for (int i = 0; i < n; ++i) {
            const LightData& ld = l.lights[std::size_t(i)];
            const GLint* u = lightLoc_[i];
            glUniform1i(u[0], ld.type);
            glUniform3fv(u[1], 1, glm::value_ptr(ld.color));
            glUniform3fv(u[2], 1, glm::value_ptr(ld.position));
            glUniform3fv(u[3], 1, glm::value_ptr(ld.direction));
            glUniform1f(u[4], ld.range);
            glUniform1f(u[5], ld.spotCos);
        }

        int src = int(m.getFloat("_SrcBlend")), dst = int(m.getFloat("_DstBlend"));
        // One and zero replace the old colour outright, which is what drawing without blending
        // does.
        if (src == 1 && dst == 0) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            glBlendFunc(blendFactor(src), blendFactor(dst));
        }
        glEnable(GL_DEPTH_TEST);
        // _ZTest 8 ("always"): drawn over everything (editing gizmos); _Cull 1 front, 2 back faces (outlines).
        // Meshes wind their front faces the other way round from GL's default once the view flips z.
        glDepthFunc(m.getFloat("_ZTest") == 8 ? GL_ALWAYS : GL_LEQUAL);
        glDepthMask(m.getFloat("_ZWrite") != 0 ? GL_TRUE : GL_FALSE);
        int cull = int(m.getFloat("_Cull"));
        if (cull == 1 || cull == 2) {
            glEnable(GL_CULL_FACE);
            glCullFace(cull == 1 ? GL_BACK : GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }

        // The vertex array brings its index buffer along, so the pointer given to glDrawElements
        // is a byte offset into that buffer.
        glBindVertexArray(gm->vao);
        auto& sub = gm->subs[std::size_t(d.subMesh)];
        glDrawElements(GL_TRIANGLES, sub.second, GL_UNSIGNED_INT, reinterpret_cast<const void*>(sub.first));
        glBindVertexArray(0);
        // Depth writes and culling go back to a neutral state; blending and the depth test are
        // left, as draw and drawUi each set them anew.
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
    }

    // Draws the batches from first up to but not including end, so a caller can draw one geometry
    // in several parts. Returns the number of draw calls made, leaving out empty batches.
    int drawUi(const UiGeometry& g, std::size_t first, std::size_t end) override {
        if (g.vertices.empty() || g.indices.empty() || targetW_ <= 0 || targetH_ <= 0) return 0;
        activate();
        GpuUi& u = uiBuffers_[g.id()];
        // The attribute layout and the index buffer are recorded in the vertex array, so they are
        // set up once per geometry and later calls only bind it.
        if (!u.vao) {
            glGenVertexArrays(1, &u.vao);
            glGenBuffers(1, &u.vbo);
            glGenBuffers(1, &u.ebo);
            glBindVertexArray(u.vao);
            glBindBuffer(GL_ARRAY_BUFFER, u.vbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, u.ebo);
            const GLsizei st = sizeof(UiVertex);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(UiVertex, x)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(UiVertex, u)));
            glEnableVertexAttribArray(2);
            // Normalised: the four colour bytes reach the shader as 0 to 1, 255 being 1.
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, st,
                                  reinterpret_cast<void*>(offsetof(UiVertex, color)));
            glEnableVertexAttribArray(3);
            glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(UiVertex, clip)));
            glEnableVertexAttribArray(4);
            glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(UiVertex, slot)));
        }
        glBindVertexArray(u.vao);
        // An unchanged frame draws from the buffers it has.
        if (u.version != g.version) {
            u.version = g.version;
            glBindBuffer(GL_ARRAY_BUFFER, u.vbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.vertices.size() * sizeof(UiVertex)), g.vertices.data(),
                         GL_DYNAMIC_DRAW);
            // No bind is needed here, as the index buffer belongs to the vertex array bound above;
            // the GL_ARRAY_BUFFER binding does not, which is why the vertex buffer was bound by
            // hand.
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(g.indices.size() * sizeof(std::uint32_t)),
                         g.indices.data(), GL_DYNAMIC_DRAW);
        }
        // Interface positions are pixels of the whole target, so a viewport left by a camera is
        // replaced. On a target 200 wide, x = 50 becomes 50 / 200 * 2 - 1 = -0.5 in clip space.
        glViewport(origin_.x, origin_.y, targetW_, targetH_);
        if (inSlot_) scissorToSlot();
        // Batches cover one another in the order they are drawn, whatever depth the scene left
        // behind, and they leave that depth unchanged.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        // Alpha has factors of its own so that coverage adds up: 0.5 over 0.5 gives 0.5 + 0.5 *
        // 0.5 = 0.75. With the colour factors it would give 0.5 and the target would turn more
        // transparent under its interface.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(uiProgram_);
        glUniform2f(uiTarget_, float(targetW_), float(targetH_));
        glUniform2f(uiOrigin_, float(origin_.x), float(origin_.y));
        int calls = 0;
        // An end past the last batch is cut to the number of batches.
        for (std::size_t b = first; b < end && b < g.batches.size(); ++b) {
            const UiBatch& ub = g.batches[b];
            if (!ub.indexCount) continue;
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, ub.coverage ? uploadCoverage(ub.coverage) : white_);
            // textures[0] goes to unit 1, which uTex1 reads for vertices of slot 1, and so on.
            // Unused units get the white pixel, so no image of an earlier batch stays bound.
            for (int i = 0; i < 7; ++i) {
                glActiveTexture(GLenum(GL_TEXTURE1 + i));
                glBindTexture(GL_TEXTURE_2D, ub.textures[i] ? uploadTexture(ub.textures[i]) : white_);
            }
            glDrawElements(GL_TRIANGLES, GLsizei(ub.indexCount), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(std::size_t(ub.firstIndex) * sizeof(std::uint32_t)));
            ++calls;
        }
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        return calls;
    }

    // Reads from the framebuffer bound last, normally that of the latest beginTarget, and waits
    // until its drawing is done. Row 0 of the result is GL's lowest row. A width or height of zero
    // or less gives an empty result.
    void readPixels(int x, int y, int w, int h, std::vector<Color32>& out) override {
        out.assign(std::size_t(w > 0 ? w : 0) * std::size_t(h > 0 ? h : 0), Color32{});
        if (w <= 0 || h <= 0) return;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(origin_.x + x, origin_.y + y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    }

    // Begins a read-back without waiting for the drawing: with a pixel buffer bound, glReadPixels
    // only queues the copy, and finishRead collects it later. Returns false for a target that has
    // not been drawn to.
    bool startRead(RenderTexture& rt) override {
        // The atlas is read once, at the first finishRead of its slots.
        if (slots_.count(rt.id())) return true;
        auto it = fbos_.find(rt.id());
        if (it == fbos_.end() || !it->second.fbo) return false;
        Fbo& f = it->second;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, f.fbo);
        // The buffer is sized once, four bytes a pixel. freeFbo deletes it with the framebuffer
        // when the size changes, so it always fits f.w by f.h.
        if (!f.pack) {
            glGenBuffers(1, &f.pack);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, f.pack);
            glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(f.w) * f.h * 4, nullptr, GL_STREAM_READ);
        } else {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, f.pack);
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // With a pack buffer bound the last argument is an offset into it, so null means its
        // start.
        glReadPixels(0, 0, f.w, f.h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Left bound, it would make the next readPixels take its memory address for an offset into
        // this buffer.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        return true;
    }

    // The result always has the size of the render texture, and stays at default pixels when there
    // is nothing to collect. Waiting for the drawing, where it is still needed, happens here: in
    // readAtlas for slots, in the mapping for the rest.
    void finishRead(RenderTexture& rt, std::vector<Color32>& out) override {
        activate();
        out.assign(std::size_t(rt.width()) * std::size_t(rt.height()), Color32{});
        if (auto s = slots_.find(rt.id()); s != slots_.end()) {
            readAtlas();
            // The slot is copied out row by row, because the rows of the atlas are 512 pixels
            // apart. For slot 9 the corner is (64, 64), so its row 2 starts at pixel 66 * 512 + 64
            // = 33856.
            const glm::ivec2 o = slotOrigin(s->second.index);
            const std::size_t w = std::size_t(rt.width()), stride = std::size_t(atlas_.w);
            for (int y = 0; y < rt.height(); ++y)
                std::memcpy(out.data() + std::size_t(y) * w, atlasPixels_.data() + std::size_t(o.y + y) * stride + std::size_t(o.x),
                            w * sizeof(Color32));
            return;
        }
        auto it = fbos_.find(rt.id());
        if (it == fbos_.end() || !it->second.pack) return;
        Fbo& f = it->second;
        // The render texture may have changed size since it was last drawn; the old image does not
        // fit then, and copying it would run past one of the two buffers.
        if (std::size_t(f.w) * std::size_t(f.h) != out.size()) return;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, f.pack);
        const GLsizeiptr bytes = GLsizeiptr(out.size() * sizeof(Color32));
        if (const void* p = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT)) {
            std::memcpy(out.data(), p, std::size_t(bytes));
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }

    // Ends a frame: paces it or shows it in the window, then frees the GL copies whose owners have
    // gone. The sweep is done here, between frames, when no draw is holding a cache entry.
    void present() override {
        // Off-screen nothing paces the frames (a window's swap does): a flush alone let the software
        // rasteriser queue frame after frame, about a screen's worth of memory each. One pass may still
        // draw while the next is built; the one before it is waited for. What another context queues (the
        // sensors' side pass) waits behind a pass or two at most.
        if (!ctx_->window()) {
            if (inFlight_) {
                // Bounded: a pass that does not end in ten seconds is let go.
                glClientWaitSync(inFlight_, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(10'000'000'000ull));
                glDeleteSync(inFlight_);
            }
            // The fence marks the end of all that was queued so far, and the flush sends both off.
            // The next present waits on it before placing its own, which is what bounds the queue.
            inFlight_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            glFlush();
        }
        if (ctx_->window()) {
            int w = 0, h = 0;
            ctx_->drawableSize(w, h);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            // The window's drawable may differ in size from the screen image, so the copy scales
            // to fit it.
            glBlitFramebuffer(0, 0, screen_.w, screen_.h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            ctx_->swap();
            // The copy split the read and draw bindings; both return to the screen image, so that
            // a readPixels after present does not read the window.
            glBindFramebuffer(GL_FRAMEBUFFER, screen_.fbo);
        }
        // Resources of meshes, textures and targets no one holds any more.
        for (auto it = slots_.begin(); it != slots_.end();)
            it = it->second.owner.expired() ? slots_.erase(it) : std::next(it);
        for (auto it = fbos_.begin(); it != fbos_.end();)
            if (it->second.owner.expired()) {
                // The structs have no destructor that frees GL names, so they are freed before the
                // entry is erased; afterwards the names would be lost.
                freeFbo(it->second);
                it = fbos_.erase(it);
            } else {
                ++it;
            }
        for (auto it = meshes_.begin(); it != meshes_.end();)
            if (it->second.owner.expired()) {
                freeMesh(it->second);
                it = meshes_.erase(it);
            } else {
                ++it;
            }
        for (auto it = coverage_.begin(); it != coverage_.end();)
            if (it->second.owner.expired()) {
                glDeleteTextures(1, &it->second.tex);
                it = coverage_.erase(it);
            } else {
                ++it;
            }
        for (auto it = textures_.begin(); it != textures_.end();)
            if (it->second.owner.expired()) {
                glDeleteTextures(1, &it->second.tex);
                it = textures_.erase(it);
            } else {
                ++it;
            }
        // Only the first error is logged, since one that recurs would otherwise fill the log at
        // every frame.
        GLenum e = glGetError();
        if (e != GL_NO_ERROR && !reportedError_) {
            reportedError_ = true;
            Log::warning("render: OpenGL error " + std::to_string(e));
        }
    }

    void setFullScreen(bool on) override { ctx_->setFullScreen(on); }

    // Only reports a new size; the caller applies it with setScreenSize. A drawable with a zero
    // side is passed over, as no framebuffer can be made for it, and w and h are written only when
    // the result is true.
    bool screenResized(int& w, int& h) override {
        if (!ctx_->window()) return false;
        int dw = 0, dh = 0;
        if (!ctx_->drawableSize(dw, dh) || dw <= 0 || dh <= 0 || (dw == screen_.w && dh == screen_.h)) return false;
        w = dw;
        h = dh;
        return true;
    }

private:
    // Both sides must fit: 64 by 64 goes to the atlas, 65 by 10 gets its own framebuffer. Smaller
    // targets still take a whole slot.
    static bool inAtlas(const RenderTexture& rt) { return rt.width() <= kSlot && rt.height() <= kSlot; }
    // Slots fill a row before the next begins: slot 10 lies in column 2 of row 1, at (128, 64).
    static glm::ivec2 slotOrigin(int i) { return {kSlot * (i % kAtlasColumns), kSlot * (i / kAtlasColumns)}; }

    // A live target keeps its slot (and so its pixels between passes); a dead one's slot is taken again.
    int slotFor(const RenderTexture& rt) {
        auto it = slots_.find(rt.id());
        if (it != slots_.end()) return it->second.index;
        // Marks the indices held by live targets. Expired ones are left unmarked and then erased,
        // which is what makes their places free again.
        std::vector<bool> used;
        for (auto& [id, s] : slots_) {
            if (s.owner.expired()) continue;
            if (used.size() <= std::size_t(s.index)) used.resize(std::size_t(s.index) + 1, false);
            used[std::size_t(s.index)] = true;
        }
        std::erase_if(slots_, [](const auto& kv) { return kv.second.owner.expired(); });
        // Takes the lowest free index, which keeps the atlas short: with 0 and 2 in use the new
        // target gets 1, with 0 and 1 in use it gets 2.
        int i = 0;
        while (std::size_t(i) < used.size() && used[std::size_t(i)]) ++i;
        slots_[rt.id()] = Slot{i, rt.lifetime()};
        growAtlas(i + 1);
        // A new target starts empty, not with the image of the one that had its slot before.
        const glm::ivec2 o = slotOrigin(i);
        glBindFramebuffer(GL_FRAMEBUFFER, atlas_.fbo);
        glEnable(GL_SCISSOR_TEST);
        glScissor(o.x, o.y, kSlot, kSlot);
        glClearColor(0, 0, 0, 0);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // Off again after the clear; beginTarget sets the scissor for the slot once this returns.
        glDisable(GL_SCISSOR_TEST);
        return i;
    }

    // Room for n slots; what the atlas holds is kept.
    void growAtlas(int n) {
        // Rounds up to full rows: 8 slots need one row, 9 need (9 + 7) / 8 = 2, making the atlas
        // 128 high. It is never made smaller.
        const int rows = (n + kAtlasColumns - 1) / kAtlasColumns;
        const int w = kSlot * kAtlasColumns, h = kSlot * rows;
        if (atlas_.fbo && atlas_.h >= h) return;
        // The old framebuffer is set aside and atlas_ emptied first. Given the filled record,
        // ensureFbo would delete the image before it could be copied.
        Fbo old = atlas_;
        atlas_ = Fbo{};
        ensureFbo(atlas_, w, h);
        if (old.fbo) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, old.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, atlas_.fbo);
            // Old and new corners agree because only rows were added. GL_NEAREST is required as
            // soon as depth or stencil is part of the copy.
            glBlitFramebuffer(0, 0, old.w, old.h, 0, 0, old.w, old.h,
                              GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
            freeFbo(old);
        }
        atlasRead_ = false;
    }

    // One read-back of the slots' rows for all the slots of a pass.
    void readAtlas() {
        // Stays true until beginTarget draws into a slot or growAtlas replaces the atlas, so
        // finishing ten slots after one pass reads the framebuffer once.
        if (atlasRead_) return;
        int top = 0;
        for (auto& [id, s] : slots_) top = std::max(top, slotOrigin(s.index).y + kSlot);
        // Only the rows up to the highest slot in use are read: with slots 0 to 7 that is 64 rows,
        // whatever the height of the atlas. The buffer above still covers the full height, so
        // every slot's offset is valid in it.
        top = std::min(top, atlas_.h);
        atlasPixels_.assign(std::size_t(atlas_.w) * std::size_t(atlas_.h), Color32{});
        glBindFramebuffer(GL_READ_FRAMEBUFFER, atlas_.fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, atlas_.w, top, GL_RGBA, GL_UNSIGNED_BYTE, atlasPixels_.data());
        atlasRead_ = true;
    }

    // Returns 0 on failure, with the compiler's message in error and the shader already deleted,
    // so the caller has nothing to free.
    GLuint compile(GLenum kind, const char* src, std::string& error) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048];
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            error = std::string("shader compile failed: ") + log;
            glDeleteShader(s);
            return 0;
        }
        return s;
    }
    // Compiles both stages and joins them. Returns 0 on failure, with the reason in error and
    // nothing left behind.
    GLuint link(const char* vsrc, const char* fsrc, std::string& error) {
        GLuint vs = compile(GL_VERTEX_SHADER, vsrc, error);
        if (!vs) return 0;
        GLuint fs = compile(GL_FRAGMENT_SHADER, fsrc, error);
        if (!fs) {
            glDeleteShader(vs);
            return 0;
        }
        GLuint p = glCreateProgram();
        glAttachShader(p, vs);
        glAttachShader(p, fs);
        glLinkProgram(p);
        // A shader attached to a program is only marked here and goes when the program is deleted.
        // Doing it before the status check covers success and failure alike.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048];
            glGetProgramInfoLog(p, sizeof log, nullptr, log);
            error = std::string("shader link failed: ") + log;
            glDeleteProgram(p);
            return 0;
        }
        return p;
    }

    // With the size unchanged nothing happens, and the image and the bindings stay. Otherwise
    // everything is rebuilt, the new framebuffer is left bound and its contents are undefined
    // until they are cleared or drawn.
    void ensureFbo(Fbo& f, int w, int h) {
        if (f.fbo && f.w == w && f.h == h) return;
        freeFbo(f);
        f.w = w;
        f.h = h;
        glGenFramebuffers(1, &f.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
        glGenTextures(1, &f.color);
        glBindTexture(GL_TEXTURE_2D, f.color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.color, 0);
        glGenRenderbuffers(1, &f.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, f.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        // Depth and stencil share one buffer, which lets slotFor clear and growAtlas copy both
        // together.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, f.depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Log::warning("render: incomplete framebuffer");
    }
    // Resets the record to its empty state, so a second call does nothing and ensureFbo can tell
    // that there is nothing to reuse. The context that made the names must be current.
    void freeFbo(Fbo& f) {
        if (f.fbo) glDeleteFramebuffers(1, &f.fbo);
        if (f.color) glDeleteTextures(1, &f.color);
        if (f.depth) glDeleteRenderbuffers(1, &f.depth);
        if (f.pack) glDeleteBuffers(1, &f.pack);
        f = Fbo{};
    }
    void freeMesh(GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ebo) glDeleteBuffers(1, &m.ebo);
        m.vao = m.vbo = m.ebo = 0;
    }

    // Returns the cached buffers, filled again if the mesh has a new version, or null for no mesh.
    // The pointer leads into a std::map, so adding other meshes does not move it; it holds until
    // present drops the entry.
    GpuMesh* upload(const std::shared_ptr<Mesh>& mesh) {
        if (!mesh) return nullptr;
        GpuMesh& g = meshes_[mesh->id()];
        if (g.vao && g.version == mesh->version()) return &g;
        g.owner = mesh;
        g.version = mesh->version();
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ebo);
        }
        const auto& vs = mesh->vertices();
        const auto& ns = mesh->normals();
        const auto& uv = mesh->uv();
        const auto& cs = mesh->colors32();
        std::vector<Vertex> vb(vs.size());
        for (std::size_t i = 0; i < vs.size(); ++i) {
            Vertex& v = vb[i];
            v.p[0] = vs[i].x;
            v.p[1] = vs[i].y;
            v.p[2] = vs[i].z;
            // Normals, coordinates and colours count only if there is one for each vertex. A list
            // of another length is ignored as a whole, in favour of an upward normal, zero
            // coordinates or white, so indexing with i stays in range.
            glm::vec3 n = ns.size() == vs.size() ? ns[i] : glm::vec3(0, 1, 0);
            v.n[0] = n.x;
            v.n[1] = n.y;
            v.n[2] = n.z;
            glm::vec2 t = uv.size() == vs.size() ? uv[i] : glm::vec2(0.0f);
            v.uv[0] = t.x;
            v.uv[1] = t.y;
            Color32 c = cs.size() == vs.size() ? cs[i] : Color32{255, 255, 255, 255};
            v.c[0] = c.r;
            v.c[1] = c.g;
            v.c[2] = c.b;
            v.c[3] = c.a;
        }
        std::vector<std::uint32_t> ib;
        g.subs.clear();
        for (int s = 0; s < mesh->subMeshCount(); ++s) {
            std::size_t start = ib.size();
            for (auto t : mesh->triangles(s))
                if (t >= 0 && std::size_t(t) < vs.size())
                    ib.push_back(std::uint32_t(t));
                else
                    ib.push_back(0);  // an edit left the list out of range; draw nothing there
            // All submeshes share one index buffer. With 6 and 3 indices the entries are (0, 6)
            // and (24, 3), the second starting after 6 indices of 4 bytes.
            g.subs.emplace_back(start * sizeof(std::uint32_t), GLsizei(ib.size() - start));
        }
        // Bound before the buffers, because the index buffer bound below and the attribute layout
        // are recorded in the vertex array that is current.
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vb.size() * sizeof(Vertex)), vb.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ib.size() * sizeof(std::uint32_t)), ib.data(),
                     GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, p)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, n)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, c)));
        // Unbound so that an index buffer bound later by other code does not replace this mesh's.
        glBindVertexArray(0);
        return &g;
    }

    void freeUi(GpuUi& u) {
        if (u.vao) glDeleteVertexArrays(1, &u.vao);
        if (u.vbo) glDeleteBuffers(1, &u.vbo);
        if (u.ebo) glDeleteBuffers(1, &u.ebo);
        u = GpuUi{};
    }

    // Returns the GL name, uploading only for a new version. An upload leaves the texture bound to
    // the active unit, a cached one does not, so the caller binds the result itself.
    GLuint uploadCoverage(const std::shared_ptr<CoverageTexture>& t) {
        GpuCoverage& g = coverage_[t->id()];
        if (g.tex && g.version == t->version()) return g.tex;
        bool fresh = !g.tex;
        g.owner = t;
        g.version = t->version();
        if (fresh) glGenTextures(1, &g.tex);
        glBindTexture(GL_TEXTURE_2D, g.tex);
        // Rows of single bytes are packed without padding. At GL's default alignment of 4, a page
        // 5 wide would be read as if each row took 8 bytes.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (fresh) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, t->width(), t->height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                         t->pixels().data());
            // Glyphs sit on whole pixels: no filtering blurs them.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width(), t->height(), GL_RED, GL_UNSIGNED_BYTE,
                            t->pixels().data());
        }
        return g.tex;
    }

    // Works like uploadCoverage for colour images, but copes with a new size by making new
    // storage. Filter and wrap modes are applied only during an upload, so they take effect with
    // the next version.
    GLuint uploadTexture(const std::shared_ptr<Texture2D>& t) {
        GpuTexture& g = textures_[t->id()];
        if (g.tex && g.version == t->version()) return g.tex;
        g.owner = t;
        g.version = t->version();
        if (!g.tex) glGenTextures(1, &g.tex);
        glBindTexture(GL_TEXTURE_2D, g.tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Render-texture read-backs come every frame at one size: those copy into the storage they have.
        if (g.w == t->width() && g.h == t->height()) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width(), t->height(), GL_RGBA, GL_UNSIGNED_BYTE,
                            t->getPixels32().data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         t->getPixels32().data());
            g.w = t->width();
            g.h = t->height();
        }
        // Only trilinear filtering reads the smaller levels, so only it pays for building them, after every
        // change of the pixels.
        bool mips = t->filterMode() == FilterMode::Trilinear;
        if (mips) glGenerateMipmap(GL_TEXTURE_2D);
        // Magnifying has no smaller levels to use, so a trilinear texture magnifies with plain
        // linear filtering.
        GLint mag = t->filterMode() == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mips ? GL_LINEAR_MIPMAP_LINEAR : mag);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        GLint wrap = t->wrapMode() == WrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        return g.tex;
    }

    // Owned here and still alive while the destructor body runs, which needs it to delete the GL
    // names.
    std::unique_ptr<GlContext> ctx_;
    GLsync inFlight_ = nullptr;  // the last off-screen pass handed to the rasteriser
    GLuint program_ = 0, white_ = 0, uiProgram_ = 0;
    GLint uiTarget_ = -1, uiOrigin_ = -1;
    // Size of the current target, set by beginTarget and setScreenSize. For a slot it is the
    // render texture's own size, not the 64 pixels of the slot.
    int targetW_ = 0, targetH_ = 0;
    std::map<std::uint64_t, GpuCoverage> coverage_;
    std::map<std::uint64_t, GpuUi> uiBuffers_;
    GLint loc_[kUniformCount] = {};
    GLint lightLoc_[8][6] = {};  // type, colour, position, direction, range, spot cosine of each light
    std::map<std::uint64_t, GpuMesh> meshes_;
    std::map<std::uint64_t, GpuTexture> textures_;
    std::map<std::uint64_t, Fbo> fbos_;
    Fbo screen_;
    Fbo atlas_;
    std::map<std::uint64_t, Slot> slots_;
    glm::ivec2 origin_{0};  // of the current target in its framebuffer (a slot's corner in the atlas)
    bool inSlot_ = false;
    // True while atlasPixels_ matches the atlas. Whatever draws into a slot or replaces the
    // framebuffer has to set it to false, or finishRead hands out old pixels.
    bool atlasRead_ = false;
    std::vector<Color32> atlasPixels_;
    bool reportedError_ = false;
};

}  // namespace

// On failure the half-built backend is destroyed on return, and the context with it; error holds
// the reason. The screen framebuffer exists from the start, so the result can be drawn to at once.
std::unique_ptr<Backend> makeGlBackend(std::unique_ptr<GlContext> ctx, int w, int h, std::string& error) {
    auto b = std::make_unique<GlBackend>(std::move(ctx));
    if (!b->init(error)) return nullptr;
    b->setScreenSize(w, h);
    return b;
}

// Acts on the calling thread alone, since currentBackend is kept per thread. The backend released
// stays usable: its next activate makes it current again.
void releaseCurrentContext() {
    if (currentBackend) currentBackend->release();
}

std::unique_ptr<Backend> makeHeadlessBackend(int w, int h, std::string& error) {
    // makeEglContext makes its new context current without telling currentBackend. Were the old
    // backend still noted there, its activate would return early and its calls would land in the
    // new context.
    releaseCurrentContext();
    auto ctx = makeEglContext(error);
    if (!ctx) return nullptr;
    return makeGlBackend(std::move(ctx), w, h, error);
}

std::unique_ptr<Backend> makeWindowBackend(int w, int h, const std::string& title, bool fullScreen,
                                           std::string& error) {
    // The same order as for the headless backend: the thread gives up its current context before a
    // new one is made, and init then makes the new one current through activate.
    releaseCurrentContext();
    auto ctx = makeSdlContext(w, h, title, fullScreen, error);
    if (!ctx) return nullptr;
    return makeGlBackend(std::move(ctx), w, h, error);
}

}  // namespace eng::gfx
