// OpenGL 3.3 core entry points, loaded through the context API's lookup (EGL or
// WGL) once a context is current. Only the files of this folder call OpenGL.
#pragma once

#include <GL/glcorearb.h>

#include "nivora/base/result.h"

namespace nivora::render::gl {

#define NIVORA_GL_FUNCTIONS(X)                                   \
  X(PFNGLGETSTRINGPROC, GetString)                               \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                           \
  X(PFNGLGETERRORPROC, GetError)                                 \
  X(PFNGLENABLEPROC, Enable)                                     \
  X(PFNGLDISABLEPROC, Disable)                                   \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)               \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)       \
  X(PFNGLCOLORMASKPROC, ColorMask)                               \
  X(PFNGLVIEWPORTPROC, Viewport)                                 \
  X(PFNGLDEPTHRANGEPROC, DepthRange)                             \
  X(PFNGLCLEARCOLORPROC, ClearColor)                             \
  X(PFNGLCLEARPROC, Clear)                                       \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                             \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                       \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                             \
  X(PFNGLBUFFERDATAPROC, BufferData)                             \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                       \
  X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                     \
  X(PFNGLGENTEXTURESPROC, GenTextures)                           \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                     \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                           \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                             \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                       \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                       \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                           \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                       \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                           \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                     \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)               \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)               \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                           \
  X(PFNGLCREATESHADERPROC, CreateShader)                         \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                         \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                       \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                           \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                 \
  X(PFNGLDELETESHADERPROC, DeleteShader)                         \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                       \
  X(PFNGLATTACHSHADERPROC, AttachShader)                         \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                           \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                         \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)               \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                       \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                             \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)         \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)           \
  X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform)                 \
  X(PFNGLGETUNIFORMINDICESPROC, GetUniformIndices)               \
  X(PFNGLGETACTIVEUNIFORMSIVPROC, GetActiveUniformsiv)           \
  X(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, GetActiveUniformBlockiv)   \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)             \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                               \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                               \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                   \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)             \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                   \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)   \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)           \
  X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer)         \
  X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)           \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)           \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                   \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)             \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                   \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)         \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)     \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                   \
  X(PFNGLREADPIXELSPROC, ReadPixels)                             \
  X(PFNGLFINISHPROC, Finish)                                     \
  X(PFNGLFLUSHPROC, Flush)

struct Functions {
#define NIVORA_GL_DECLARE(type, name) type name = nullptr;
  NIVORA_GL_FUNCTIONS(NIVORA_GL_DECLARE)
#undef NIVORA_GL_DECLARE
  // GL_ARB_robustness / GL 4.5; null where the driver has neither.
  PFNGLGETGRAPHICSRESETSTATUSPROC GetGraphicsResetStatus = nullptr;
};

// Timestamp queries (core since OpenGL 3.3, yet not every driver has them); null
// where absent, and then GPU time is not measured.
struct TimerFunctions {
  PFNGLGENQUERIESPROC GenQueries = nullptr;
  PFNGLDELETEQUERIESPROC DeleteQueries = nullptr;
  PFNGLQUERYCOUNTERPROC QueryCounter = nullptr;
  PFNGLGETQUERYOBJECTIVPROC GetQueryObjectiv = nullptr;
  PFNGLGETQUERYOBJECTUI64VPROC GetQueryObjectui64v = nullptr;
};

// Looks up one entry point by its name; null when absent.
using ProcLookup = void* (*)(const char* name);

// Loads every entry point; fails with the name of the first one absent.
Status load_functions(ProcLookup lookup);

// The loaded table; valid after a successful load_functions.
const Functions& api();
const TimerFunctions& timer_api();

}  // namespace nivora::render::gl
