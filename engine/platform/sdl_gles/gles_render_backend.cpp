#include "engine/platform/sdl_gles/gles_render_backend.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/core/log.h"
#include "engine/platform/sdl_gles/program_cache.h"

namespace engine {

namespace {

// ---- shaders ----

// Lights: up to MAX_LIGHTS, the rest are ignored (the game uses two or three).
constexpr int MAX_LIGHTS = 8;

// Shapes are drawn in batches of up to SHAPES_PER_BATCH, each a copy of the mesh whose vertices
// carry their copy's slot; the shapes' poses and colours come from a uniform block. A software
// renderer pays for every draw and every instance on the main thread, so a screen of 256 pixel
// cubes is one draw call, not 256 instances.
//
// Boxes have a program of their own: a box's eight corners are its only vertices, each frame
// names just the faces that look at the camera, and the fragment shader makes the flat face
// normal itself. On a software renderer the calling thread shades every vertex and sets up every
// triangle a draw names, culled or not, so that is most of what a frame of pixels costs.
const char* SHAPE_VS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in float aSlot;
layout(std140) uniform Shapes {
    // Per shape: the model matrix's first three rows (the last is always 0 0 0 1), then the
    // colour, its alpha negated when the shape is not lit.
    vec4 uShapes[1024];  // SHAPES_PER_BATCH * 4
};
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vLocal;
flat out vec4 vColor;
void main() {
    int k = int(aSlot) * 4;
    vec4 r0 = uShapes[k], r1 = uShapes[k + 1], r2 = uShapes[k + 2];
    vec4 p = vec4(aPos, 1.0);
    vec3 w = vec3(dot(r0, p), dot(r1, p), dot(r2, p));
    vWorld = w;
    // A pose is a rotation times a scale, whose inverse transpose is the same matrix with each
    // axis divided by its squared length: cheaper per vertex than a matrix inverse.
    vec3 axisLength2 = r0.xyz * r0.xyz + r1.xyz * r1.xyz + r2.xyz * r2.xyz;
    vec3 n = aNormal / max(axisLength2, vec3(1e-12));
    vNormal = vec3(dot(r0.xyz, n), dot(r1.xyz, n), dot(r2.xyz, n));
    vLocal = aPos;
    vColor = uShapes[k + 3];
    gl_Position = uViewProj * vec4(w, 1.0);
}
)";

const char* BOX_VS = R"(#version 300 es
layout(location = 0) in vec4 aCorner;  // xyz: the corner, w: the shape's slot in the block
layout(std140) uniform Shapes {
    vec4 uShapes[1024];
};
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vLocal;
flat out vec4 vColor;
void main() {
    int k = int(aCorner.w) * 4;
    vec4 p = vec4(aCorner.xyz, 1.0);
    vec3 w = vec3(dot(uShapes[k], p), dot(uShapes[k + 1], p), dot(uShapes[k + 2], p));
    vWorld = w;
    vLocal = aCorner.xyz;
    vColor = uShapes[k + 3];
    gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// Shared by both shape programs; BOX_NORMALS is defined for boxes.
const char* SHAPE_FS = R"(
precision highp float;
in vec3 vWorld;
in vec3 vLocal;
flat in vec4 vColor;  // alpha negated when not lit
#ifdef BOX_NORMALS
// Turns the world position's screen slopes (whose cross product's side depends on how the view
// maps space onto the screen) into the normal towards the camera.
uniform float uFaceSign;
#else
in vec3 vNormal;
#endif
uniform vec3 uAmbient;
uniform vec3 uCamera;
uniform int uLightCount;
uniform vec4 uLightPos[8];    // xyz position, w: 0 directional, 1 point
uniform vec4 uLightDir[8];    // xyz direction the light shines in
uniform vec4 uLightColor[8];  // rgb colour times intensity, w: range
out vec4 fragColor;
void main() {
    vec3 base = vColor.rgb;
    float alpha = abs(vColor.a);
    if (vColor.a < 0.0) {
        fragColor = vec4(base, alpha);
        return;
    }
#ifdef BOX_NORMALS
    // A face is flat, so its normal is the same everywhere on it: no normal per vertex needed.
    vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld))) * uFaceSign;
#else
    vec3 n = normalize(vNormal);
#endif
    vec3 v = normalize(uCamera - vWorld);
    vec3 diffuse = uAmbient;
    vec3 specular = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        if (i >= uLightCount) break;
        vec3 l;
        float att = 1.0;
        if (uLightPos[i].w < 0.5) {
            l = -normalize(uLightDir[i].xyz);
        } else {
            vec3 d = uLightPos[i].xyz - vWorld;
            float dist = length(d);
            l = d / max(dist, 1e-4);
            float r = clamp(dist / max(uLightColor[i].w, 1e-4), 0.0, 1.0);
            att = (1.0 - r * r) * (1.0 - r * r);
        }
        float ndl = max(dot(n, l), 0.0);
        diffuse += uLightColor[i].rgb * ndl * att;
        vec3 h = normalize(l + v);
        // The 24th power by squaring: pow's logarithm and exponent cost every pixel on a software renderer.
        float s = max(dot(n, h), 0.0), s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
        specular += uLightColor[i].rgb * (s8 * s8 * s8) * att * 0.18 * step(0.0, ndl);
    }
    // Bright surfaces give light of their own, so a lit pixel reads as a lamp, not as white paint.
    float lum = dot(base, vec3(0.299, 0.587, 0.114));
    vec3 glow = base * smoothstep(0.5, 1.0, lum) * 0.4;
    vec3 c = base * diffuse + specular + glow;
#ifdef BOX_NORMALS
    // Darker rims, so cubes read as cubes.
    vec3 a = abs(vLocal) * 2.0;
    float hi = max(a.x, max(a.y, a.z)), lo = min(a.x, min(a.y, a.z));
    float mid = a.x + a.y + a.z - hi - lo;  // the in-face coordinate nearest an edge
    c *= 1.0 - 0.28 * smoothstep(0.78, 0.97, mid);
#endif
    // Soft shoulder instead of a hard clip keeps bright colours from flattening to white.
    c = c / (1.0 + max(c - 1.0, 0.0));
    fragColor = vec4(c, alpha);
}
)";

// Billboards come with their corners made on the CPU: one plain draw for all of them, where
// instancing would cost a software renderer a pass of its pipeline per billboard.
const char* SPRITE_VS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vCorner;
out vec4 vColor;
void main() {
    vCorner = aCorner * 2.0;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* SPRITE_FS = R"(#version 300 es
precision mediump float;
in vec2 vCorner;
in vec4 vColor;
uniform float uSoft;  // 0: a square particle (pixel style), 1: a round glow
out vec4 fragColor;
void main() {
    float a = vColor.a;
    if (uSoft > 0.5) {
        float r = length(vCorner);
        float f = clamp(1.0 - r, 0.0, 1.0);
        a *= f * f;
    }
    if (a <= 0.002) discard;
    fragColor = vec4(vColor.rgb, a);
}
)";

const char* TEXT_VS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aUvAtlas;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out float vAtlas;
out vec4 vColor;
void main() {
    vUv = aUvAtlas.xy;
    vAtlas = aUvAtlas.z;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* TEXT_FS = R"(#version 300 es
precision mediump float;
// A phone's medium precision is a tenth of a texel of the font atlas: too coarse to land every
// screen pixel in the font pixel it belongs to when font pixels are several screen pixels wide.
in highp vec2 vUv;
in float vAtlas;
in vec4 vColor;
uniform sampler2D uFont;
uniform sampler2D uSprites;
out vec4 fragColor;
void main() {
    vec4 t = vAtlas < 0.5 ? texture(uFont, vUv) : texture(uSprites, vUv);
    vec4 c = t * vColor;
    if (c.a < 0.01) discard;
    fragColor = c;
}
)";

// ---- meshes: position and normal per vertex, indexed triangles ----

struct Vertex {
    float px, py, pz, nx, ny, nz;
    float slot = 0;  // which shape of a batch
};

/// Shared corners are drawn once: the software renderer shades every vertex a draw names.
struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
};

/// A box's faces: each its outward axis and its corners, in the order that is front-facing seen
/// from outside. Corner i of a box is at +0.5 along x, y, z where bit 0, 1, 2 of i is set, -0.5 where not.
struct BoxFace {
    int axis;
    float side;  // +1 or -1 along the axis
    std::array<uint16_t, 4> corners;
};

std::array<BoxFace, 6> BoxFaces() {
    // For each face: outward normal n and two in-face axes u, w, so that (0,0) (1,0) (1,1) is
    // front-facing seen from outside.
    const float faces[6][9] = {
        {1, 0, 0, 0, 0, 1, 0, 1, 0},  {-1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 0, 1, 0, 0, 0, 0, 1},
        {0, -1, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 1, 0, 1, 0, 1, 0, 0},  {0, 0, -1, 1, 0, 0, 0, 1, 0},
    };
    std::array<BoxFace, 6> out{};
    for (size_t k = 0; k < 6; ++k) {
        const float* f = faces[k];
        Vector3 n{f[0], f[1], f[2]}, u{f[3], f[4], f[5]}, w{f[6], f[7], f[8]};
        out[k].axis = n.x != 0 ? 0 : n.y != 0 ? 1 : 2;
        out[k].side = n.x + n.y + n.z;
        const float at[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (size_t c = 0; c < 4; ++c) {
            Vector3 p = n * 0.5f + u * (at[c][0] - 0.5f) + w * (at[c][1] - 0.5f);
            out[k].corners[c] = static_cast<uint16_t>((p.x > 0 ? 1 : 0) | (p.y > 0 ? 2 : 0) | (p.z > 0 ? 4 : 0));
        }
    }
    return out;
}

float Determinant(const Matrix4x4& a) {
    const auto& m = a.m;
    auto minor3 = [&](int c0, int c1, int c2) {  // of rows 1..3
        return m[c0][1] * (m[c1][2] * m[c2][3] - m[c2][2] * m[c1][3]) -
               m[c1][1] * (m[c0][2] * m[c2][3] - m[c2][2] * m[c0][3]) +
               m[c2][1] * (m[c0][2] * m[c1][3] - m[c1][2] * m[c0][3]);
    };
    return m[0][0] * minor3(1, 2, 3) - m[1][0] * minor3(0, 2, 3) + m[2][0] * minor3(0, 1, 3) - m[3][0] * minor3(0, 1, 2);
}

MeshData SphereMesh(int slices = 24, int stacks = 16) {
    MeshData m;
    for (int i = 0; i <= stacks; ++i) {
        float theta = PI * static_cast<float>(i) / static_cast<float>(stacks);
        for (int j = 0; j <= slices; ++j) {
            float phi = 2 * PI * static_cast<float>(j) / static_cast<float>(slices);
            Vector3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            m.vertices.push_back({n.x * 0.5f, n.y * 0.5f, n.z * 0.5f, n.x, n.y, n.z});
        }
    }
    auto at = [&](int i, int j) { return static_cast<uint16_t>(i * (slices + 1) + j); };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            uint16_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            m.indices.insert(m.indices.end(), {a, c, b, a, d, c});
        }
    return m;
}

MeshData QuadMesh() {
    // In the local xy plane, facing -z (towards a camera that looks along +z).
    return {{{-0.5f, -0.5f, 0, 0, 0, -1}, {0.5f, -0.5f, 0, 0, 0, -1}, {0.5f, 0.5f, 0, 0, 0, -1}, {-0.5f, 0.5f, 0, 0, 0, -1}},
            {0, 2, 1, 0, 3, 2}};
}

/// Most shapes one draw call takes: the uniform block of a batch is 16 KB, what GL ES 3 and
/// WebGL 2 promise at the least.
constexpr int SHAPES_PER_BATCH = 256;
static_assert(SHAPES_PER_BATCH * 4 == 1024, "the shape shader's uniform block holds 1024 rows");
/// Floats per shape in the uniform block: three rows of the model matrix and the colour.
constexpr size_t SHAPE_FLOATS = 16;
/// Floats per billboard corner: position, corner (-0.5 to 0.5 on both axes), colour.
constexpr int SPRITE_FLOATS = 9;

/// `copies` copies of `one`, each vertex marked with its copy's slot.
MeshData Batch(const MeshData& one, int copies) {
    MeshData m;
    m.vertices.reserve(one.vertices.size() * static_cast<size_t>(copies));
    m.indices.reserve(one.indices.size() * static_cast<size_t>(copies));
    for (int c = 0; c < copies; ++c) {
        const auto base = static_cast<uint16_t>(m.vertices.size());
        for (Vertex v : one.vertices) {
            v.slot = static_cast<float>(c);
            m.vertices.push_back(v);
        }
        for (uint16_t i : one.indices) m.indices.push_back(static_cast<uint16_t>(base + i));
    }
    return m;
}

/// Writes one shape's block entry at `out`.
void WriteShape(const DrawList::Shape& s, float* out) {
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) *out++ = s.model.m[column][row];
    // Drawn shapes are never fully clear, so the sign is free to say whether the shape is lit.
    const float alpha = std::max(s.color.a, 1e-6f);
    *out++ = s.color.r;
    *out++ = s.color.g;
    *out++ = s.color.b;
    *out = s.lit ? alpha : -alpha;
}

float Luminance(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

/// A program that draws shapes from the block, with its uniforms' locations.
struct ShapeProgram {
    GLuint id = 0;
    GLint uViewProj = -1, uAmbient = -1, uCamera = -1, uLightCount = -1, uLightPos = -1, uLightDir = -1,
          uLightColor = -1, uFaceSign = -1;

    void Locate() {
        uViewProj = glGetUniformLocation(id, "uViewProj");
        uAmbient = glGetUniformLocation(id, "uAmbient");
        uCamera = glGetUniformLocation(id, "uCamera");
        uLightCount = glGetUniformLocation(id, "uLightCount");
        uLightPos = glGetUniformLocation(id, "uLightPos");
        uLightDir = glGetUniformLocation(id, "uLightDir");
        uLightColor = glGetUniformLocation(id, "uLightColor");
        uFaceSign = glGetUniformLocation(id, "uFaceSign");
        if (GLuint block = glGetUniformBlockIndex(id, "Shapes"); block != GL_INVALID_INDEX) glUniformBlockBinding(id, block, 0);
    }
};

}  // namespace

struct GlesRenderBackend::Impl {
    ShapeProgram shapeProgram, boxProgram;
    GLuint spriteProgram = 0, textProgram = 0;
    struct Mesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indicesPerShape = 0;  // boxes: none, their indices are made every frame
        GLuint verticesPerShape = 0;
        int shapesPerDraw = 1;  // copies in the batch mesh
    };
    std::array<Mesh, 3> meshes;  // by ShapeRenderer::Shape
    const std::array<BoxFace, 6> boxFaces = BoxFaces();
    GLuint shapeUbo = 0;
    GLint uboAlignment = 256;  // in bytes
    GLuint spriteVao = 0, spriteVbo = 0;
    GLuint textVao = 0, textVbo = 0;
    GLuint fontTexture = 0, spriteTexture = 0;
    bool fontTexturesTried = false;
    uint64_t framesDrawn = 0;

    GLint uSpriteViewProj = -1, uSoft = -1;
    GLint uTextViewProj = -1, uFont = -1, uSprites = -1;

    // Framebuffers: multisampled (drawn into) and resolved (read, shown).
    GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
    GLuint resolveFbo = 0, resolveColor = 0, resolveDepth = 0;
    int fbWidth = 0, fbHeight = 0;
    bool haveFrame = false;

    /// A view's shapes in the order they are drawn, each batch starting on the block alignment.
    std::vector<float> shapeData;
    struct Batch {
        ShapeRenderer::Shape shape;
        size_t offsetBytes;
        int count;
        bool closed;         // takes no more shapes
        size_t firstIndex;   // boxes: where the batch's faces start in boxIndices
        size_t indexCount;
        GLuint firstCorner, lastCorner;  // boxes: the corners the faces name lie in between
    };
    std::vector<Batch> batches;
    std::vector<BlendedDraw> blended;
    std::vector<int> blendedBatch;  // the batch of each blended shape
    /// The faces of a view's boxes that look at its camera, batch after batch: the first
    /// boxIndexCount of room for every box's six.
    std::vector<uint16_t> boxIndices;
    size_t boxIndexCount = 0;
    std::vector<float> spriteData;
    std::vector<float> textData;

    // What our own GL objects hold, for the memory figures (the driver's own use aside).
    size_t textureBytes = 0, meshBytes = 0;
    size_t streamBytes[4] = {0, 0, 0, 0};  // shape, sprite, text and box face buffers: their storage

    /// Puts `items` into the buffer bound at `target` (slot 0 shapes, 1 sprites, 2 text, 3 box
    /// faces) with `slack` bytes to spare after them: the storage is made at the largest size seen
    /// and written over, not made anew every draw.
    template <typename T>
    void Stream(GLenum target, int slot, const T* items, size_t count, size_t slack = 0) {
        const size_t bytes = count * sizeof(T);
        size_t& capacity = streamBytes[slot];
        if (bytes + slack > capacity) {
            capacity = std::max(bytes + slack, capacity * 2);
            glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
        }
        if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), items);
    }
    template <typename T>
    void Stream(GLenum target, int slot, const std::vector<T>& items, size_t slack = 0) {
        Stream(target, slot, items.data(), items.size(), slack);
    }

    size_t TargetBytes() const {
        if (!resolveFbo) return 0;
        const size_t pixels = static_cast<size_t>(fbWidth) * static_cast<size_t>(fbHeight);
        size_t bytes = pixels * 4 * (resolveDepth ? 2 : 1);  // RGBA8 colour (+ 24/8 depth and stencil)
        if (msaaFbo) bytes += pixels * 8 * static_cast<size_t>(std::max(1, targetSamples));
        return bytes;
    }
    int targetSamples = 1;

    ~Impl() {
        for (auto& m : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
        GLuint buffers[] = {shapeUbo, spriteVbo, textVbo};
        glDeleteBuffers(3, buffers);
        GLuint vaos[] = {spriteVao, textVao};
        glDeleteVertexArrays(2, vaos);
        GLuint textures[] = {fontTexture, spriteTexture};
        glDeleteTextures(2, textures);
        DeleteTargets();
        glDeleteProgram(shapeProgram.id);
        glDeleteProgram(boxProgram.id);
        glDeleteProgram(spriteProgram);
        glDeleteProgram(textProgram);
    }

    void DeleteTargets() {
        GLuint fbos[] = {msaaFbo, resolveFbo};
        glDeleteFramebuffers(2, fbos);
        GLuint rbs[] = {msaaColor, msaaDepth, resolveColor, resolveDepth};
        glDeleteRenderbuffers(4, rbs);
        msaaFbo = resolveFbo = msaaColor = msaaDepth = resolveColor = resolveDepth = 0;
    }

    bool EnsureTargets(int w, int h, int samples, std::string& error) {
        if (w == fbWidth && h == fbHeight && resolveFbo) return true;
        DeleteTargets();
        fbWidth = w;
        fbHeight = h;
        targetSamples = samples;
        haveFrame = false;
        auto makeRb = [&](GLenum format, int s) {
            GLuint rb = 0;
            glGenRenderbuffers(1, &rb);
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            if (s > 1)
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, format, w, h);
            else
                glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
            return rb;
        };
        auto makeFbo = [&](GLuint color, GLuint depth) {
            GLuint fbo = 0;
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
            return fbo;
        };
        if (samples > 1) {
            msaaColor = makeRb(GL_RGBA8, samples);
            msaaDepth = makeRb(GL_DEPTH24_STENCIL8, samples);
            msaaFbo = makeFbo(msaaColor, msaaDepth);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                // Draw straight into the resolve buffer rather than not at all.
                GLuint fbo = msaaFbo, rbs[] = {msaaColor, msaaDepth};
                glDeleteFramebuffers(1, &fbo);
                glDeleteRenderbuffers(2, rbs);
                msaaFbo = msaaColor = msaaDepth = 0;
            }
        }
        // The resolve buffer needs depth only when the frame is drawn straight into it.
        resolveColor = makeRb(GL_RGBA8, 1);
        resolveDepth = msaaFbo ? 0 : makeRb(GL_DEPTH24_STENCIL8, 1);
        resolveFbo = makeFbo(resolveColor, resolveDepth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            error = "the frame buffer is incomplete";
            return false;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }

    void LoadFontTextures(Engine& engine, const FontSet* fonts) {
        if (fontTexturesTried || !fonts) return;
        fontTexturesTried = true;
        auto upload = [&](const std::string& name) -> GLuint {
            std::string error;
            auto image = engine.resources().LoadImage(name, error);
            if (!image) {
                Log::Error("Cannot load the font image " + name + ": " + error, "render");
                return 0;
            }
            GLuint tex = 0;
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image->rgba.data());
            textureBytes += image->rgba.size();
            // Nearest sampling keeps every font pixel a hard square at any size.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            return tex;
        };
        fontTexture = upload(fonts->fontImageName);
        if (fonts->sprites) spriteTexture = upload(fonts->spriteImageName);
    }
};

bool IsSoftwareRenderer(std::string_view rendererName) {
    return rendererName.find("llvmpipe") != std::string_view::npos ||
           rendererName.find("softpipe") != std::string_view::npos ||
           rendererName.find("SwiftShader") != std::string_view::npos ||
           rendererName.find("Software Rasterizer") != std::string_view::npos;
}

int ChooseMultisampling(int requested, std::string_view rendererName, int maxSamples) {
    int wanted = requested;
    if (wanted < 0) wanted = IsSoftwareRenderer(rendererName) ? 1 : 4;
    return std::clamp(wanted, 1, std::max(1, maxSamples));
}

GlesRenderBackend::GlesRenderBackend(Engine& engine, int multisampling, const std::filesystem::path& programCache)
    : RenderBackend(engine), impl(std::make_unique<Impl>()) {
    Impl& g = *impl;
    const std::string shapeFs = std::string("#version 300 es\n") + SHAPE_FS;
    const std::string boxFs = std::string("#version 300 es\n#define BOX_NORMALS 1\n") + SHAPE_FS;
    // Linked programs are kept between runs where that starts faster than compiling them.
    ProgramCache programs(programCache);
    g.shapeProgram.id = programs.Link(SHAPE_VS, shapeFs.c_str(), error_);
    if (g.shapeProgram.id) g.boxProgram.id = programs.Link(BOX_VS, boxFs.c_str(), error_);
    if (g.boxProgram.id) g.spriteProgram = programs.Link(SPRITE_VS, SPRITE_FS, error_);
    if (g.spriteProgram) g.textProgram = programs.Link(TEXT_VS, TEXT_FS, error_);
    programsKept = programs.loaded();
    if (!error_.empty()) return;

    g.shapeProgram.Locate();
    g.boxProgram.Locate();
    g.uSpriteViewProj = glGetUniformLocation(g.spriteProgram, "uViewProj");
    g.uSoft = glGetUniformLocation(g.spriteProgram, "uSoft");
    g.uTextViewProj = glGetUniformLocation(g.textProgram, "uViewProj");
    g.uFont = glGetUniformLocation(g.textProgram, "uFont");
    g.uSprites = glGetUniformLocation(g.textProgram, "uSprites");

    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &g.uboAlignment);
    g.uboAlignment = std::max<GLint>(g.uboAlignment, 16);
    glGenBuffers(1, &g.shapeUbo);
    const MeshData meshData[3] = {{}, SphereMesh(), QuadMesh()};
    for (int i = 0; i < 3; ++i) {
        auto& m = g.meshes[static_cast<size_t>(i)];
        m.shapesPerDraw = ShapesPerDraw(static_cast<ShapeRenderer::Shape>(i));
        assert(m.shapesPerDraw <= SHAPES_PER_BATCH);
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glGenBuffers(1, &m.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        if (static_cast<ShapeRenderer::Shape>(i) == ShapeRenderer::Shape::Box) {
            // The corners of every box of a batch; which faces they make is chosen every frame.
            std::vector<float> corners;
            corners.reserve(static_cast<size_t>(m.shapesPerDraw) * 8 * 4);
            for (int copy = 0; copy < m.shapesPerDraw; ++copy)
                for (int c = 0; c < 8; ++c)
                    corners.insert(corners.end(), {c & 1 ? 0.5f : -0.5f, c & 2 ? 0.5f : -0.5f, c & 4 ? 0.5f : -0.5f,
                                                   static_cast<float>(copy)});
            m.verticesPerShape = 8;
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(float)), corners.data(),
                         GL_STATIC_DRAW);
            g.meshBytes += corners.size() * sizeof(float);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
            continue;
        }
        const MeshData& one = meshData[i];
        assert(one.vertices.size() * static_cast<size_t>(m.shapesPerDraw) <= 65536);
        const MeshData data = Batch(one, m.shapesPerDraw);
        m.indicesPerShape = static_cast<GLsizei>(one.indices.size());
        m.verticesPerShape = static_cast<GLuint>(one.vertices.size());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        g.meshBytes += data.vertices.size() * sizeof(Vertex) + data.indices.size() * sizeof(uint16_t);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(6 * sizeof(float)));
    }

    // Billboards (particles and glows): their triangles' corners made on the CPU (position, corner, colour).
    glGenVertexArrays(1, &g.spriteVao);
    glBindVertexArray(g.spriteVao);
    glGenBuffers(1, &g.spriteVbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.spriteVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, SPRITE_FLOATS * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, SPRITE_FLOATS * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, SPRITE_FLOATS * sizeof(float), reinterpret_cast<void*>(5 * sizeof(float)));

    // Text: world-space vertices built on the CPU (position, uv + atlas, colour).
    glGenVertexArrays(1, &g.textVao);
    glBindVertexArray(g.textVao);
    glGenBuffers(1, &g.textVbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.textVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 10 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 10 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 10 * sizeof(float), reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);

    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const GLubyte* rendererName = glGetString(GL_RENDERER);
    if (const char* forced = std::getenv("WOMPY_MSAA"); forced && *forced) multisampling = std::atoi(forced);
    msaaSamples = ChooseMultisampling(multisampling, rendererName ? reinterpret_cast<const char*>(rendererName) : "",
                                      static_cast<int>(maxSamples));

    if (GLenum e = glGetError(); e != GL_NO_ERROR) error_ = "GL error " + std::to_string(e) + " while setting up";
}

GlesRenderBackend::~GlesRenderBackend() = default;

size_t GlesRenderBackend::gpuBytes() const {
    if (!impl) return 0;
    const Impl& g = *impl;
    return g.TargetBytes() + g.textureBytes + g.meshBytes + g.streamBytes[0] + g.streamBytes[1] + g.streamBytes[2] +
           g.streamBytes[3];
}

void GlesRenderBackend::ReleaseGl() {
    impl.reset();
    if (error_.empty()) error_ = "the GL context is gone";
}

void GlesRenderBackend::Draw(const DrawList& list, RenderStats& stats) {
    if (!ok() || !impl) return;
    Impl& g = *impl;
    const int w = std::max(1, engine.input().screenWidth()), h = std::max(1, engine.input().screenHeight());
    std::string error;
    if (!g.EnsureTargets(w, h, msaaSamples, error)) {
        Log::Error("Cannot draw: " + error, "render");
        return;
    }
    g.LoadFontTextures(engine, Fonts());

    stats.shapes = static_cast<int>(list.shapes.size());
    stats.texts = static_cast<int>(list.texts.size());
    stats.glyphs = static_cast<int>(list.GlyphCount());
    stats.particles = static_cast<int>(list.particles.size());

    glBindFramebuffer(GL_FRAMEBUFFER, g.msaaFbo ? g.msaaFbo : g.resolveFbo);
    glViewport(0, 0, w, h);
    glDepthMask(GL_TRUE);
    Color bg = list.views.empty() ? Color::Black() : list.views.front().background;
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Lights are the same for every view.
    std::array<float, MAX_LIGHTS * 4> lightPos{}, lightDir{}, lightColor{};
    int lightCount = 0;
    for (const auto& l : list.lights) {
        if (lightCount == MAX_LIGHTS) break;
        size_t k = static_cast<size_t>(lightCount) * 4;
        lightPos[k] = l.position.x;
        lightPos[k + 1] = l.position.y;
        lightPos[k + 2] = l.position.z;
        lightPos[k + 3] = l.type == Light::Type::Point ? 1.0f : 0.0f;
        lightDir[k] = l.direction.x;
        lightDir[k + 1] = l.direction.y;
        lightDir[k + 2] = l.direction.z;
        lightColor[k] = l.color.r * l.intensity;
        lightColor[k + 1] = l.color.g * l.intensity;
        lightColor[k + 2] = l.color.b * l.intensity;
        lightColor[k + 3] = l.range;
        ++lightCount;
    }

    for (size_t vi = 0; vi < list.views.size(); ++vi) {
        const DrawList::View& view = list.views[vi];
        if (vi > 0) {  // a later camera draws over the earlier ones, with depth of its own
            glDepthMask(GL_TRUE);
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);

        // Whether the view keeps the sense of turn of what it shows: a mirrored one shows the other
        // side of every face, and turns the faces' screen slopes the other way round.
        const float viewTurn = Determinant(view.viewProjection) < 0 ? -1.0f : 1.0f;
        const Vector3 towardsViewer = view.forward * -1.0f;
        for (const ShapeProgram* program : {&g.shapeProgram, &g.boxProgram}) {
            glUseProgram(program->id);
            glUniformMatrix4fv(program->uViewProj, 1, GL_FALSE, view.viewProjection.Data());
            glUniform3f(program->uAmbient, list.ambient.r, list.ambient.g, list.ambient.b);
            glUniform3f(program->uCamera, view.position.x, view.position.y, view.position.z);
            glUniform1i(program->uLightCount, lightCount);
            glUniform4fv(program->uLightPos, MAX_LIGHTS, lightPos.data());
            glUniform4fv(program->uLightDir, MAX_LIGHTS, lightDir.data());
            glUniform4fv(program->uLightColor, MAX_LIGHTS, lightColor.data());
        }
        glUniform1f(g.boxProgram.uFaceSign, -viewTurn);

        // The view's six clip planes, inside where a . (p, 1) >= 0, each with its normal's length.
        std::array<std::array<float, 5>, 6> clipPlanes{};
        {
            const auto& vp = view.viewProjection.m;
            for (int axis = 0; axis < 3; ++axis)
                for (int side = 0; side < 2; ++side) {
                    auto& plane = clipPlanes[static_cast<size_t>(axis * 2 + side)];
                    const float sign = side ? -1.0f : 1.0f;
                    for (int c = 0; c < 4; ++c) plane[static_cast<size_t>(c)] = vp[c][3] + sign * vp[c][axis];
                    plane[4] = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
                }
        }
        // Whether a ball round `center` lies wholly outside the view: what it holds need not be sent.
        auto outsideView = [&](Vector3 center, float radius) {
            for (const auto& plane : clipPlanes)
                if (plane[0] * center.x + plane[1] * center.y + plane[2] * center.z + plane[3] < -radius * plane[4]) return true;
            return false;
        };
        // A box's faces that plainly look away from the camera are left out, so the renderer never
        // sees them; the ones on the edge of turning away are kept for GL's own culling to decide.
        auto addBoxFaces = [&](const DrawList::Shape& s, int slot, Impl::Batch& batch) {
            const auto& m = s.model.m;
            const Vector3 axes[3] = {{m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]}, {m[2][0], m[2][1], m[2][2]}};
            const Vector3 center{m[3][0], m[3][1], m[3][2]};
            // Its corners are within half its diagonal of its centre.
            if (outsideView(center, 0.5f * std::sqrt(axes[0].SqrMagnitude() + axes[1].SqrMagnitude() + axes[2].SqrMagnitude())))
                return;
            // The faces' normals as the pose turns them (its cofactors): right for flat boxes too,
            // and turned inwards by a mirroring pose, as its faces' sense of turn is.
            const Vector3 normals[3] = {Vector3::Cross(axes[1], axes[2]), Vector3::Cross(axes[2], axes[0]),
                                        Vector3::Cross(axes[0], axes[1])};
            // How far the camera is out along each pair of faces' normal: a face looks at it when
            // that is more than the half-thickness of the box between the centre and the face.
            const Vector3 toCamera = view.orthographic ? towardsViewer : view.position - center;
            const float halfThickness = view.orthographic ? 0.0f : 0.5f * Vector3::Dot(axes[0], normals[0]) * viewTurn;
            float along[3], slack[3];
            for (int i = 0; i < 3; ++i) {
                along[i] = Vector3::Dot(toCamera, normals[i]) * viewTurn;
                // |camera - face centre| |normal| bounds from above, squared, for "plainly".
                slack[i] = 1e-6f * 2.0f * (toCamera.SqrMagnitude() + 0.25f * axes[i].SqrMagnitude()) * normals[i].SqrMagnitude();
            }
            const auto base = static_cast<uint16_t>(slot * 8);
            uint16_t* out = g.boxIndices.data() + g.boxIndexCount;
            for (const BoxFace& f : g.boxFaces) {
                const float t = f.side * along[f.axis] - halfThickness;
                if (t < 0 && t * t > slack[f.axis]) continue;
                const auto& c = f.corners;
                out[0] = out[3] = static_cast<uint16_t>(base + c[0]);
                out[1] = static_cast<uint16_t>(base + c[1]);
                out[2] = out[4] = static_cast<uint16_t>(base + c[2]);
                out[5] = static_cast<uint16_t>(base + c[3]);
                out += 6;
            }
            const size_t count = static_cast<size_t>(out - g.boxIndices.data());
            if (count == g.boxIndexCount) return;
            g.boxIndexCount = count;
            batch.firstCorner = std::min<GLuint>(batch.firstCorner, base);
            batch.lastCorner = std::max<GLuint>(batch.lastCorner, base + 7u);
        };

        // Every shape of the view goes into the block buffer once, in the order drawn: opaque ones by
        // kind of shape, then the transparent ones (and texts) farthest first, where a run of one
        // kind is one batch. Each batch starts on the buffer's binding alignment.
        SortBlended(list, view, g.blended);
        g.blendedBatch.assign(g.blended.size(), -1);
        g.shapeData.clear();
        g.batches.clear();
        if (g.boxIndices.size() < list.shapes.size() * 36) g.boxIndices.resize(list.shapes.size() * 36);
        g.boxIndexCount = 0;
        const size_t alignFloats = static_cast<size_t>(g.uboAlignment) / sizeof(float);
        auto add = [&](const DrawList::Shape& s) {
            const auto& mesh = g.meshes[static_cast<size_t>(s.shape)];
            Impl::Batch* last = g.batches.empty() ? nullptr : &g.batches.back();
            if (!last || last->shape != s.shape || last->count == mesh.shapesPerDraw || last->closed) {
                g.shapeData.resize((g.shapeData.size() + alignFloats - 1) / alignFloats * alignFloats);
                g.batches.push_back({s.shape, g.shapeData.size() * sizeof(float), 0, false, g.boxIndexCount, 0, ~0u, 0});
                last = &g.batches.back();
            }
            const size_t at = g.shapeData.size();
            g.shapeData.resize(at + SHAPE_FLOATS);
            WriteShape(s, g.shapeData.data() + at);
            if (s.shape == ShapeRenderer::Shape::Box) {
                addBoxFaces(s, last->count, *last);
                last->indexCount = g.boxIndexCount - last->firstIndex;
            }
            ++last->count;
        };
        for (int kind = 0; kind < 3; ++kind)
            for (const auto& s : list.shapes)
                if (static_cast<int>(s.shape) == kind && s.color.a >= 0.999f) add(s);
        const size_t opaqueBatches = g.batches.size();
        if (!g.batches.empty()) g.batches.back().closed = true;
        for (size_t i = 0; i < g.blended.size(); ++i) {
            if (const DrawList::Shape* shape = g.blended[i].shape) {
                add(*shape);
                g.blendedBatch[i] = static_cast<int>(g.batches.size()) - 1;
            } else if (!g.batches.empty()) {
                g.batches.back().closed = true;  // a text between two shapes parts their batches
            }
        }
        glBindBuffer(GL_UNIFORM_BUFFER, g.shapeUbo);
        // Room for a whole block after the last batch: a binding always covers the block's size.
        g.Stream(GL_UNIFORM_BUFFER, 0, g.shapeData, SHAPES_PER_BATCH * SHAPE_FLOATS * sizeof(float));
        const auto& boxMesh = g.meshes[static_cast<size_t>(ShapeRenderer::Shape::Box)];
        if (g.boxIndexCount) {
            glBindVertexArray(boxMesh.vao);
            g.Stream(GL_ELEMENT_ARRAY_BUFFER, 3, g.boxIndices.data(), g.boxIndexCount);
        }

        auto drawBatch = [&](const Impl::Batch& batch) {
            const auto& mesh = g.meshes[static_cast<size_t>(batch.shape)];
            if (batch.shape == ShapeRenderer::Shape::Quad)
                glDisable(GL_CULL_FACE);
            else
                glEnable(GL_CULL_FACE);
            const bool box = batch.shape == ShapeRenderer::Shape::Box;
            glUseProgram(box ? g.boxProgram.id : g.shapeProgram.id);
            glBindBufferRange(GL_UNIFORM_BUFFER, 0, g.shapeUbo, static_cast<GLintptr>(batch.offsetBytes),
                              static_cast<GLsizeiptr>(SHAPES_PER_BATCH * SHAPE_FLOATS * sizeof(float)));
            glBindVertexArray(mesh.vao);
            // The range spares the driver a pass over the indices to find it, and the shading of
            // corners outside it.
            if (box)
                glDrawRangeElements(GL_TRIANGLES, batch.indexCount ? batch.firstCorner : 0, batch.indexCount ? batch.lastCorner : 0,
                                    static_cast<GLsizei>(batch.indexCount), GL_UNSIGNED_SHORT,
                                    reinterpret_cast<const void*>(batch.firstIndex * sizeof(uint16_t)));
            else
                glDrawRangeElements(GL_TRIANGLES, 0, static_cast<GLuint>(batch.count) * mesh.verticesPerShape - 1,
                                    mesh.indicesPerShape * batch.count, GL_UNSIGNED_SHORT, nullptr);
            ++stats.drawCalls;
        };
        for (size_t i = 0; i < opaqueBatches; ++i) drawBatch(g.batches[i]);

        // Billboards face the camera, `size` on a side. A square one is two triangles; a round one
        // (its glow fades out at the square's inner circle) is the one triangle round that circle,
        // since a software renderer pays more for a triangle than for the few pixels it adds.
        static constexpr float square[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f},
                                               {-0.5f, -0.5f}, {0.5f, 0.5f},  {-0.5f, 0.5f}};
        static constexpr float roundOne[3][2] = {{-0.8660254f, -0.5f}, {0.8660254f, -0.5f}, {0.0f, 1.0f}};
        auto addSprite = [&](bool round, Vector3 center, float size, float r, float gr, float b, float a) {
            const Vector3 right = view.right * size, up = view.up * size;
            const size_t corners = round ? 3 : 6;
            const size_t at = g.spriteData.size();
            g.spriteData.resize(at + corners * SPRITE_FLOATS);
            float* out = g.spriteData.data() + at;
            for (size_t i = 0; i < corners; ++i) {
                const float* k = round ? roundOne[i] : square[i];
                const Vector3 p = center + right * k[0] + up * k[1];
                const float v[SPRITE_FLOATS] = {p.x, p.y, p.z, k[0], k[1], r, gr, b, a};
                std::copy(v, v + SPRITE_FLOATS, out);
                out += SPRITE_FLOATS;
            }
        };

        // Glows around bright lit shapes: soft additive billboards, behind nothing and writing no depth.
        g.spriteData.clear();
        bool glows = false;
        for (const auto& s : list.shapes) {
            float lum = Luminance(s.color);
            if (!s.lit || lum < 0.6f || s.color.a < 0.5f) continue;
            glows = true;
            Vector3 sx = s.model.MultiplyVector({1, 0, 0}), sy = s.model.MultiplyVector({0, 1, 0}),
                    sz = s.model.MultiplyVector({0, 0, 1});
            float extent = std::max({sx.Magnitude(), sy.Magnitude(), sz.Magnitude()});
            float size = extent * 3.0f;
            // In front of the shape, or the shape itself and its neighbours would hide the glow.
            Vector3 p = s.model.MultiplyPoint3x4({0, 0, 0}) - view.forward * extent;
            float a = 0.3f * (lum - 0.6f) / 0.4f * s.color.a;
            if (!outsideView(p, size)) addSprite(true, p, size, s.color.r, s.color.g, s.color.b, a);
        }
        glDisable(GL_CULL_FACE);
        glUseProgram(g.spriteProgram);
        glUniformMatrix4fv(g.uSpriteViewProj, 1, GL_FALSE, view.viewProjection.Data());
        auto drawSprites = [&](bool soft, bool evenIfNoneSeen = false) {
            if (g.spriteData.empty() && !evenIfNoneSeen) return;
            glUniform1f(g.uSoft, soft ? 1.0f : 0.0f);
            glBindBuffer(GL_ARRAY_BUFFER, g.spriteVbo);
            g.Stream(GL_ARRAY_BUFFER, 1, g.spriteData);
            glBindVertexArray(g.spriteVao);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g.spriteData.size() / SPRITE_FLOATS));
            ++stats.drawCalls;
        };
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        drawSprites(true, glows);  // one draw whenever there are glows, as CountDraws has it

        // Transparent shapes and text, farthest first.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        int drawnBatch = -1;
        for (size_t i = 0; i < g.blended.size(); ++i) {
            const BlendedDraw& b = g.blended[i];
            if (b.shape) {
                const int batch = g.blendedBatch[i];
                if (batch != drawnBatch) {  // the first shape of its batch draws the whole run
                    drawBatch(g.batches[static_cast<size_t>(batch)]);
                    drawnBatch = batch;
                }
                continue;
            }
            const DrawList::Text& t = *b.text;
            const FontSet* fonts = Fonts();
            if (!fonts || !g.fontTexture) continue;
            g.textData.clear();
            for (size_t qi = 0; qi < t.layout->quads.size(); ++qi) {
                const GlyphQuad& q = t.layout->quads[qi];
                const BitmapFont& atlas = q.sprite && fonts->sprites ? *fonts->sprites : fonts->font;
                if (q.sprite && !g.spriteTexture) continue;
                float iw = 1.0f / static_cast<float>(std::max(1, atlas.imageWidth));
                float ih = 1.0f / static_cast<float>(std::max(1, atlas.imageHeight));
                float u0 = static_cast<float>(q.cell.x) * iw, u1 = static_cast<float>(q.cell.x + q.cell.width) * iw;
                float v0 = static_cast<float>(q.cell.y) * ih, v1 = static_cast<float>(q.cell.y + q.cell.height) * ih;
                float atlasIndex = q.sprite ? 1.0f : 0.0f;
                // On the pixel grid each corner has its place in the world already; else the model puts it there.
                const Vector3* placed = t.corners ? &(*t.corners)[qi * 4] : nullptr;
                int corner = 0;
                auto vert = [&](float x, float y, float u, float v) {
                    static constexpr int CORNER_OF_VERTEX[6] = {0, 1, 2, 0, 2, 3};
                    Vector3 p = placed ? placed[CORNER_OF_VERTEX[corner++]] : t.model.MultiplyPoint3x4({x, y, 0});
                    g.textData.insert(g.textData.end(), {p.x, p.y, p.z, u, v, atlasIndex, q.color.r, q.color.g,
                                                         q.color.b, q.color.a});
                };
                // v grows downwards in the atlas: the quad's top edge samples v0.
                vert(q.x, q.y, u0, v1);
                vert(q.x + q.width, q.y, u1, v1);
                vert(q.x + q.width, q.y + q.height, u1, v0);
                vert(q.x, q.y, u0, v1);
                vert(q.x + q.width, q.y + q.height, u1, v0);
                vert(q.x, q.y + q.height, u0, v0);
            }
            if (g.textData.empty()) continue;
            glDisable(GL_CULL_FACE);
            glUseProgram(g.textProgram);
            glUniformMatrix4fv(g.uTextViewProj, 1, GL_FALSE, view.viewProjection.Data());
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, g.fontTexture);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, g.spriteTexture ? g.spriteTexture : g.fontTexture);
            glUniform1i(g.uFont, 0);
            glUniform1i(g.uSprites, 1);
            glBindBuffer(GL_ARRAY_BUFFER, g.textVbo);
            g.Stream(GL_ARRAY_BUFFER, 2, g.textData);
            glBindVertexArray(g.textVao);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g.textData.size() / 10));
            ++stats.drawCalls;
        }

        // Particles: small squares, like the pixels they burst from, each in a faint glow of its colour.
        glDisable(GL_CULL_FACE);
        glUseProgram(g.spriteProgram);
        glUniformMatrix4fv(g.uSpriteViewProj, 1, GL_FALSE, view.viewProjection.Data());
        g.spriteData.clear();
        for (const auto& p : list.particles)
            addSprite(true, p.position, p.size * 3, p.color.r, p.color.g, p.color.b, p.color.a * 0.3f);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        drawSprites(true);
        g.spriteData.clear();
        for (const auto& p : list.particles) addSprite(false, p.position, p.size, p.color.r, p.color.g, p.color.b, p.color.a);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        drawSprites(false);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);

    if (g.msaaFbo) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.msaaFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.resolveFbo);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.haveFrame = true;
    // GL keeps the first error until it is asked for, and asking can make a driver wait for the
    // frame (a browser's does): now and then is enough to hear of one.
    if (g.framesDrawn++ % 256 != 0) return;
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        static bool reported = false;  // once: a broken frame repeats sixty times a second
        if (!reported) Log::Error("GL error " + std::to_string(e) + " while drawing", "render");
        reported = true;
    }
}

Image GlesRenderBackend::ReadFrame() const {
    Image image;
    if (!impl || !impl->haveFrame) return image;
    const Impl& g = *impl;
    image.width = g.fbWidth;
    image.height = g.fbHeight;
    image.rgba.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.resolveFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> bottomUp(image.rgba.size());
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const size_t row = static_cast<size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        std::memcpy(&image.rgba[static_cast<size_t>(y) * row], &bottomUp[static_cast<size_t>(image.height - 1 - y) * row], row);
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

bool GlesRenderBackend::CaptureFrame(const std::filesystem::path& path) {
    Image image = ReadFrame();
    if (image.rgba.empty()) {
        Log::Warning("Screenshot not taken, nothing was drawn yet: " + path.string(), "render");
        return false;
    }
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::vector<uint8_t> png = EncodePng(image);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) {
        Log::Error("Cannot write screenshot " + path.string(), "render");
        return false;
    }
    Log::Info("Screenshot saved: " + path.string(), "render");
    return true;
}

void GlesRenderBackend::BlitToScreen(Viewport view, int drawableWidth, int drawableHeight, Color barColor) const {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, drawableWidth, drawableHeight);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(barColor.r, barColor.g, barColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!impl || !impl->haveFrame) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl->resolveFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The game view was drawn at the viewport's size, so this copies pixel for pixel.
    glBlitFramebuffer(0, 0, impl->fbWidth, impl->fbHeight, view.x, view.y, view.x + view.width, view.y + view.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace engine
