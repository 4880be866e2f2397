#pragma once
// A GL ES 3 context with no display and no window (Mesa's surfaceless EGL
// platform): what tests, CI and headless screenshots draw with.

#include <memory>
#include <string>

namespace engine {

class EglOffscreenContext {
    struct Token {};  // only Create() makes contexts

public:
    explicit EglOffscreenContext(Token) {}
    /// Creates the context and makes it current; nullptr with `error` set when the machine has none.
    static std::unique_ptr<EglOffscreenContext> Create(std::string& error);
    ~EglOffscreenContext();
    EglOffscreenContext(const EglOffscreenContext&) = delete;
    EglOffscreenContext& operator=(const EglOffscreenContext&) = delete;

    /// Makes this the thread's current context again.
    bool MakeCurrent();
    /// GL_RENDERER of the context ("llvmpipe ...").
    std::string Renderer() const;

private:
    void* display = nullptr;
    void* context = nullptr;
};

}  // namespace engine
