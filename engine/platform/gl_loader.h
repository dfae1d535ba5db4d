/*
 * One macro list drives everything here: ENGINE_GL_FUNCTIONS applies whatever macro it is given to
 * each pair of pointer type and name. This header expands it into extern declarations, and
 * gl_loader.cpp expands it twice more, into the null definitions and into the lookups inside
 * loadGl, so the three cannot drift apart. The pointers are shared globals of the engine
 * namespace, called with the syntax of ordinary GL functions. A context must be current when
 * loadGl runs, and loadGl must have succeeded before the first GL call, because until then the
 * pointers are null.
 */
#pragma once
// The OpenGL entry points the renderer calls, looked up at run time from the
// current context: SDL's on the desktop, WebGL's in the browser.

#include <GL/glcorearb.h>

#include <string>

namespace engine {

/// Loads every entry point below from the current context. False, with `error`
/// naming the first one missing, if the driver lacks any; the pointers stay
/// valid while that context lives.
bool loadGl(std::string& error);

// Every entry point the renderer uses, as X(pointer type, name).
#define ENGINE_GL_FUNCTIONS(X)                                             \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                             \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                               \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                   \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                         \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                       \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                 \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                         \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                     \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                         \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                   \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)           \
    X(PFNGLCLEARPROC, glClear)                                             \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                   \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                             \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                             \
    X(PFNGLCREATESHADERPROC, glCreateShader)                               \
    X(PFNGLCULLFACEPROC, glCullFace)                                       \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                             \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                   \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                             \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                 \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                               \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                           \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                   \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                     \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                     \
    X(PFNGLDISABLEPROC, glDisable)                                         \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                   \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                 \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                               \
    X(PFNGLENABLEPROC, glEnable)                                           \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)         \
    X(PFNGLFLUSHPROC, glFlush)                                             \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)         \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)               \
    X(PFNGLFRONTFACEPROC, glFrontFace)                                     \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                   \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                         \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                       \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                 \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                         \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                 \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                     \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                               \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                       \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                 \
    X(PFNGLGETSTRINGPROC, glGetString)                                     \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                   \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                 \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                 \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                             \
    X(PFNGLREADBUFFERPROC, glReadBuffer)                                   \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                   \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                 \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
    X(PFNGLSCISSORPROC, glScissor)                                         \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                               \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                   \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                             \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                             \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                     \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                     \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                     \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                     \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                   \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                     \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                   \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                       \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                       \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                   \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                 \
    X(PFNGLVIEWPORTPROC, glViewport)

// Turns one list entry into a declaration: X(PFNGLCLEARPROC, glClear) becomes extern
// PFNGLCLEARPROC glClear;. The semicolon belongs to this macro, which is why the list entries
// carry none. Being extern, the variables take no storage here, so the header can be included in
// many sources while gl_loader.cpp holds the single definition of each.
#define ENGINE_GL_DECLARE(type, name) extern type name;
// Expanded inside namespace engine, so code there that writes glClear(...) finds the pointer by
// its plain name. To use another GL function, add its pair to the list: the declaration, the
// definition and the lookup all follow from it. The new entry also becomes a requirement, since
// loadGl returns false on a driver that lacks it. The pair needs the exact GL name, as that text
// is what the lookup asks for, and the matching PFN type, as the result is cast to it unchecked.
ENGINE_GL_FUNCTIONS(ENGINE_GL_DECLARE)
#undef ENGINE_GL_DECLARE

}  // namespace engine
