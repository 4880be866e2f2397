/*
 * Builds a GL ES 3 context that has no surface, and owns it until destruction. Create goes from
 * display to initialisation, extension checks, configuration, context and finally making it
 * current; each failure sets the error text and returns null. An object exists only once every
 * step has succeeded, so the other methods can rely on both handles.
 */
#include "engine/platform/sdl_gles/egl_offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstring>

namespace engine {

#ifndef __EMSCRIPTEN__
namespace {
// Matches whole names in a space-separated list, since a plain substring search would also accept
// a longer name that merely contains this one. A null list, which a failed query gives, counts as
// having no extensions.
bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}
}  // namespace
#endif

std::unique_ptr<EglOffscreenContext> EglOffscreenContext::Create(std::string& error) {
#ifdef __EMSCRIPTEN__
    // A page draws into its canvas only; the browser's EGL has no display-less context to offer.
    error = "no offscreen GL ES context in a browser";
    return nullptr;
#else
    // Client extensions are queried without a display because they decide how the display is
    // obtained.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay display = EGL_NO_DISPLAY;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay && HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // Falls back to the default display when the surfaceless platform is absent or yields nothing.
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
        error = "no EGL display";
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        error = "eglInitialize failed (error " + std::to_string(eglGetError()) + ")";
        return nullptr;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
        eglTerminate(display);
        error = "EGL has no surfaceless contexts";
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        eglTerminate(display);
        error = "EGL has no GL ES";
        return nullptr;
    }
    EGLConfig config = nullptr;
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLint count = 0;
    // The call can succeed with zero matches, so the count is checked too. A null config is still
    // usable if the display can create contexts without one, which the next check decides.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0) config = nullptr;
    if (!config && !HasExtension(extensions, "EGL_KHR_no_config_context")) {
        eglTerminate(display);
        error = "EGL offers no GL ES 3 configuration";
        return nullptr;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        // The error code is read before eglTerminate, because each later EGL call replaces it.
        error = "cannot create a GL ES 3 context (EGL error " + std::to_string(eglGetError()) + ")";
        eglTerminate(display);
        return nullptr;
    }
    // Binding with no surfaces relies on the surfaceless extension checked above. There is no
    // default framebuffer, so drawing needs a framebuffer object.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = "cannot make the GL ES context current";
        eglDestroyContext(display, context);
        eglTerminate(display);
        return nullptr;
    }
    auto c = std::make_unique<EglOffscreenContext>(Token{});
    c->display = display;
    c->context = context;
    return c;
#endif
}

EglOffscreenContext::~EglOffscreenContext() {
    if (!display) return;
    // The context is released first, since EGL puts off destroying one that is still current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    // The display stays initialised: Mesa shares it between contexts made in one process.
}

bool EglOffscreenContext::MakeCurrent() {
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

std::string EglOffscreenContext::Renderer() const {
    // Describes whichever context is current on this thread. With none current the result may be
    // null, which must not reach the std::string constructor.
    const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return r ? r : "";
}

}  // namespace engine
