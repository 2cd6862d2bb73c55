#include "shared_studio.h"

namespace nivora::preview {

Studio* shared_studio() {
  // Never torn down, as the other OpenGL fixtures: Mesa leaves a few blocks behind
  // when a headless display is closed at exit.
  static Studio* const studio = [] {
    auto opened = Studio::open();
    return opened.ok() ? std::move(opened.value()).release() : nullptr;
  }();
  return studio;
}

}  // namespace nivora::preview
