/*
 * Presents frames to an X11 window without a GPU surface on that window. Drawing goes to an
 * offscreen GL surface, and each successful present reads the pixels back, reorders them into the
 * window's ARGB32 layout and puts them into the window as an XImage. ReadbackInstance wraps a
 * headless GL instance, clears compatible_surface from adapter requests and hands out
 * ReadbackSurfaces. Each ReadbackSurface passes capabilities, configure and acquire to its
 * offscreen surface, and owns a WindowImage that is rebuilt whenever configure changes the size.
 * WindowImage uses MIT-SHM when the server offers it and otherwise sends a client-side buffer over
 * the connection.
 */
#include "nivora/platform/x11/readback_instance.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
// Xlib's Status macro would rename the renderer's Status type below.
#undef Status

#include <cstring>

#include "nivora/render/gl_backend.h"

namespace nivora::platform::x11 {
namespace {

namespace gpu = render::gpu;

// An ARGB32 image of the window's size, in shared memory when possible.
class WindowImage {
public:
  // Tries shared memory first. Any step that fails goes through release_shared and falls through
  // to a plain image. Both paths create the image at depth 32.
  WindowImage(Display* display, Visual* visual, std::uint32_t width, std::uint32_t height)
      : display_(display) {
    if (XShmQueryExtension(display)) {
      image_ = XShmCreateImage(display, visual, 32, ZPixmap, nullptr, &shm_, width, height);
      if (image_ != nullptr) {
        // The segment is bytes_per_line times the height, so any row padding Xlib chose is
        // included.
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height,
                            IPC_CREAT | 0600);
        if (shm_.shmid >= 0) {
          shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
          shm_.readOnly = False;
          // shmat returns (char*)-1 on failure. The server must also attach before the segment can
          // be used.
          if (shm_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &shm_)) {
            // Waits until the server has handled the attach, so the segment can be marked for
            // removal without the server losing it.
            XSync(display, False);
            // Marked for removal now: the segment goes away with the last detach.
            shmctl(shm_.shmid, IPC_RMID, nullptr);
            shared_ = true;
            return;
          }
        }
        release_shared();
      }
    }
    // No shared memory: an ordinary image sent over the connection.
    char* data = static_cast<char*>(std::calloc(std::size_t{width} * height, 4));
    image_ = XCreateImage(display, visual, 32, ZPixmap, 0, data, width, height, 32, 0);
  }
  // Detaches from the server and syncs before release_shared unmaps the memory, so the server has
  // let go of the segment first.
  ~WindowImage() {
    if (shared_) {
      XShmDetach(display_, &shm_);
      XSync(display_, False);
    }
    release_shared();
    if (image_ != nullptr) XDestroyImage(image_);
  }
  WindowImage(const WindowImage&) = delete;
  WindowImage& operator=(const WindowImage&) = delete;

  XImage* image() const { return image_; }

  // Puts the whole image at 0,0. send_event is False, so no completion event comes back. XFlush
  // sends the request without waiting for it.
  void put(Window window, GC gc) {
    if (shared_) {
      XShmPutImage(display_, window, gc, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                   static_cast<unsigned>(image_->height), False);
    } else {
      XPutImage(display_, window, gc, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                static_cast<unsigned>(image_->height));
    }
    XFlush(display_);
  }

private:
  // Covers each partial state the constructor can leave: attached or not, mapped or not, marked
  // for removal or not. data is nulled so that XDestroyImage does not free shared memory.
  // Afterwards shmid is -1 and shmaddr is null, so calling it again touches no segment.
  void release_shared() {
    if (shm_.shmaddr != nullptr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
    if (!shared_ && shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (image_ != nullptr && (shared_ || shm_.shmaddr != nullptr)) {
      image_->data = nullptr;  // the segment, not malloc'd memory
      XDestroyImage(image_);
      image_ = nullptr;
    }
    shm_ = {};
    shm_.shmid = -1;
  }

  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{0, -1, nullptr, False};
  bool shared_ = false;
};

class ReadbackSurface final : public gpu::Surface {
public:
  ReadbackSurface(Display* display, Window window)
      : display_(display), window_(window), inner_(render::gl::create_offscreen_surface()) {
    // The window's own visual, so the image has the window's pixel format.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    visual_ = attributes.visual;
    gc_ = XCreateGC(display, window, 0, nullptr);
  }
  // The image is released first, while the display is still usable for its detach, and then the
  // GC.
  ~ReadbackSurface() override {
    image_.reset();
    XFreeGC(display_, gc_);
  }

  gpu::SurfaceCapabilities capabilities(const gpu::Adapter& adapter) const override {
    return inner_->capabilities(adapter);
  }
  // The inner status is returned unchanged. The image is rebuilt only when the size changes, so
  // configuring again at the same size keeps the shared segment.
  nivora::Status configure(gpu::Device& device, const gpu::SurfaceConfig& config) override {
    const nivora::Status status = inner_->configure(device, config);
    if (!image_ || image_->image()->width != static_cast<int>(config.width) ||
        image_->image()->height != static_cast<int>(config.height)) {
      image_.reset();
      image_ = std::make_unique<WindowImage>(display_, visual_, config.width, config.height);
    }
    return status;
  }
  gpu::SurfaceTexture acquire() override { return inner_->acquire(); }
  // Reads back only after a successful inner present. A failed readback still returns the inner
  // status, and the window keeps its previous frame.
  gpu::PresentStatus present() override {
    const gpu::PresentStatus status = inner_->present();
    if (status != gpu::PresentStatus::success || !image_ || image_->image() == nullptr) return status;
    XImage* out = image_->image();
    const std::size_t width = static_cast<std::size_t>(out->width);
    // For example, 800x600 gives 1,920,000 bytes.
    rgba_.resize(width * static_cast<std::size_t>(out->height) * 4);  // kept: no allocation per frame
    if (!inner_->read_pixels_into(rgba_)) return status;
    const std::vector<std::uint8_t>& rgba = rgba_;
    // Premultiplied RGBA rows, top first, into the window's ARGB32 (B, G, R, A in memory).
    for (int y = 0; y < out->height; ++y) {
      const std::uint8_t* from = rgba.data() + static_cast<std::size_t>(y) * width * 4;
      auto* to = reinterpret_cast<std::uint8_t*>(out->data) + static_cast<std::size_t>(y) * out->bytes_per_line;
      for (std::size_t x = 0; x < width; ++x) {
        to[x * 4] = from[x * 4 + 2];
        to[x * 4 + 1] = from[x * 4 + 1];
        to[x * 4 + 2] = from[x * 4];
        to[x * 4 + 3] = from[x * 4 + 3];
      }
    }
    image_->put(window_, gc_);
    return status;
  }

private:
  Display* display_;
  Window window_;
  Visual* visual_ = nullptr;
  GC gc_ = nullptr;
  std::shared_ptr<render::gl::OffscreenSurface> inner_;
  std::unique_ptr<WindowImage> image_;
  std::vector<std::uint8_t> rgba_;  // the last frame read back, RGBA rows from the top
};

class ReadbackInstance final : public gpu::Instance {
public:
  explicit ReadbackInstance(std::shared_ptr<gpu::Instance> inner) : inner_(std::move(inner)) {}
  // No adapter is asked to fit a window surface, since presentation here always goes through the
  // offscreen readback.
  nivora::Result<std::shared_ptr<gpu::Adapter>> request_adapter(const gpu::AdapterOptions& options) override {
    gpu::AdapterOptions offscreen = options;
    offscreen.compatible_surface = nullptr;  // every adapter draws offscreen
    return inner_->request_adapter(offscreen);
  }
  nivora::Result<std::shared_ptr<gpu::Surface>> create_surface(const gpu::SurfaceSource& source) override {
    // Only X11 sources with both a display and a window are accepted.
    if (source.kind != gpu::SurfaceSource::Kind::x11 || source.x11_display == nullptr || source.x11_window == 0) {
      return nivora::Error{"a apresentação X11 só aceita janelas X11"};
    }
    return std::shared_ptr<gpu::Surface>(std::make_shared<ReadbackSurface>(
        static_cast<Display*>(source.x11_display), static_cast<Window>(source.x11_window)));
  }

private:
  std::shared_ptr<gpu::Instance> inner_;
};

}  // namespace

// A failure to create the headless instance is passed on as this function's error.
nivora::Result<std::shared_ptr<gpu::Instance>> create_readback_instance() {
  auto inner = render::gl::create_headless_instance();
  if (!inner.ok()) return nivora::Error{inner.error()};
  return std::shared_ptr<gpu::Instance>(std::make_shared<ReadbackInstance>(inner.value()));
}

}  // namespace nivora::platform::x11
