#include "gl/window_copy.h"

#include "gl/gl_objects.h"

namespace nivora::render::gl {

Status copy_to_window(gpu::Texture& frame, std::uint32_t surface_width, std::uint32_t surface_height) {
  auto& texture = static_cast<Texture&>(frame);
  const auto width = static_cast<GLint>(texture.width());
  const auto height = static_cast<GLint>(texture.height());
  const auto window_width = static_cast<GLint>(surface_width);
  const auto window_height = static_cast<GLint>(surface_height);
  const auto& gl = api();
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  if (window_width > width || window_height > height) {
    // A window grown ahead of its next configure: nothing old shows in the margin.
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
  }
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, texture.framebuffer());
  // Texture row 0 is the frame's top row; the window's top row is its last.
  gl.BlitFramebuffer(0, 0, width, height, 0, window_height, width, window_height - height,
                     GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return check_gl_error("cópia do quadro para a janela");
}

}  // namespace nivora::render::gl
