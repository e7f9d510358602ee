/*
 * Looks up OpenGL functions by name and keeps their addresses in one shared table. A context must
 * be current on the calling thread before LoadGlApi runs, because glfwGetProcAddress searches for
 * that context. A missing core function ends the lookup at once, while a missing framebuffer
 * function only switches that group off.
 */
#include "framework/glfw/gl_api.h"

#include <GLFW/glfw3.h>

namespace backend {

// Zero-initialised as a global, so its pointers are null until LoadGlApi fills them.
GlApi gl;

namespace {

template <typename T> bool Load(T &slot, const char *name) {
    slot = reinterpret_cast<T>(glfwGetProcAddress(name));
    return slot != nullptr;
}

} // namespace

const char *LoadGlApi() {
// The return leaves LoadGlApi itself, so members listed after the first missing one are not looked
// up.
#define TARVOLO_GL(member, name)                                                                   \
    if (!Load(gl.member, name))                                                                    \
        return name;
    TARVOLO_GL(ActiveTexture, "glActiveTexture")
    TARVOLO_GL(AttachShader, "glAttachShader")
    TARVOLO_GL(BindAttribLocation, "glBindAttribLocation")
    TARVOLO_GL(BindBuffer, "glBindBuffer")
    TARVOLO_GL(BufferData, "glBufferData")
    TARVOLO_GL(BufferSubData, "glBufferSubData")
    TARVOLO_GL(CompileShader, "glCompileShader")
    TARVOLO_GL(CreateProgram, "glCreateProgram")
    TARVOLO_GL(CreateShader, "glCreateShader")
    TARVOLO_GL(DeleteBuffers, "glDeleteBuffers")
    TARVOLO_GL(DeleteProgram, "glDeleteProgram")
    TARVOLO_GL(DeleteShader, "glDeleteShader")
    TARVOLO_GL(EnableVertexAttribArray, "glEnableVertexAttribArray")
    TARVOLO_GL(GenBuffers, "glGenBuffers")
    TARVOLO_GL(GetProgramInfoLog, "glGetProgramInfoLog")
    TARVOLO_GL(GetProgramiv, "glGetProgramiv")
    TARVOLO_GL(GetShaderInfoLog, "glGetShaderInfoLog")
    TARVOLO_GL(GetShaderiv, "glGetShaderiv")
    TARVOLO_GL(GetUniformLocation, "glGetUniformLocation")
    TARVOLO_GL(LinkProgram, "glLinkProgram")
    TARVOLO_GL(ShaderSource, "glShaderSource")
    TARVOLO_GL(Uniform1f, "glUniform1f")
    TARVOLO_GL(Uniform1i, "glUniform1i")
    TARVOLO_GL(Uniform2f, "glUniform2f")
    TARVOLO_GL(Uniform3f, "glUniform3f")
    TARVOLO_GL(UseProgram, "glUseProgram")
    TARVOLO_GL(VertexAttribPointer, "glVertexAttribPointer")
#undef TARVOLO_GL
    if (!Load(gl.BindFramebuffer, "glBindFramebuffer") ||
        !Load(gl.CheckFramebufferStatus, "glCheckFramebufferStatus") ||
        !Load(gl.DeleteFramebuffers, "glDeleteFramebuffers") ||
        !Load(gl.FramebufferTexture2D, "glFramebufferTexture2D") ||
        !Load(gl.GenFramebuffers, "glGenFramebuffers"))
        gl.GenFramebuffers = nullptr;
    // Reached even without framebuffer objects: if one of those five is missing, GenFramebuffers
    // is nulled though it may have been found, so testing that pointer answers for the group.
    return nullptr;
}

} // namespace backend
