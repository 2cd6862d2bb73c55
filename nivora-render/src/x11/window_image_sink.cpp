#include "x11/window_image_sink.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
// Xlib's Status macro would rename the result type below.
#undef Status

#include <cstdlib>

namespace nivora::render::x11 {
namespace {

constexpr int DEPTH = 32;
constexpr int BITS_PER_PIXEL = 32;

// An ARGB32 image of the window's size, in shared memory when possible.
class WindowImage {
public:
  WindowImage(Display* display, Visual* visual, std::uint32_t width, std::uint32_t height)
      : display_(display) {
    if (XShmQueryExtension(display) && attach_shared(visual, width, height)) return;
    // No shared memory: an ordinary image sent over the connection.
    char* data = static_cast<char*>(std::calloc(std::size_t{width} * height, 4));
    if (data == nullptr) return;
    image_ = XCreateImage(display, visual, DEPTH, ZPixmap, 0, data, width, height, BITS_PER_PIXEL, 0);
    if (image_ == nullptr) std::free(data);
  }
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

  void put(Window window, GC gc) {
    const auto width = static_cast<unsigned>(image_->width);
    const auto height = static_cast<unsigned>(image_->height);
    if (shared_) {
      XShmPutImage(display_, window, gc, image_, 0, 0, 0, 0, width, height, False);
      // The server reads the shared memory when it gets to the request: the next
      // frame is read into the same memory, so it must be done with this one first
      // (else it could show parts of two frames). The wait is the server's copy.
      XSync(display_, False);
    } else {
      XPutImage(display_, window, gc, image_, 0, 0, 0, 0, width, height);
      XFlush(display_);
    }
  }

private:
  bool attach_shared(Visual* visual, std::uint32_t width, std::uint32_t height) {
    image_ = XShmCreateImage(display_, visual, DEPTH, ZPixmap, nullptr, &shm_, width, height);
    if (image_ == nullptr) return false;
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height,
                        IPC_CREAT | 0600);
    if (shm_.shmid >= 0) {
      shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
      shm_.readOnly = False;
      if (shm_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &shm_)) {
        XSync(display_, False);
        // Marked for removal now: the segment goes away with the last detach.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        shared_ = true;
        return true;
      }
    }
    release_shared();
    return false;
  }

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

class WindowImageSink final : public FrameSink {
public:
  WindowImageSink(Display* display, Window window) : display_(display), window_(window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    gc_ = XCreateGC(display, window, 0, nullptr);
  }
  ~WindowImageSink() override {
    image_.reset();
    XFreeGC(display_, gc_);
  }
  WindowImageSink(const WindowImageSink&) = delete;
  WindowImageSink& operator=(const WindowImageSink&) = delete;

  Result<FrameBuffer> resize(std::uint32_t width, std::uint32_t height) override {
    image_.reset();
    if (depth_ != DEPTH) return fail("a janela não tem 32 bits de profundidade", ErrorCode::unsupported);
    image_ = std::make_unique<WindowImage>(display_, visual_, width, height);
    XImage* image = image_->image();
    if (image == nullptr) return fail("imagem X11 não criada");
    // The frame is read in B, G, R, A byte order, which is ARGB32 only on a
    // least-significant-byte-first image.
    if (image->byte_order != LSBFirst || image->bits_per_pixel != BITS_PER_PIXEL) {
      image_.reset();
      return fail("imagem X11 sem ARGB32 em ordem LSB", ErrorCode::unsupported);
    }
    const auto row_bytes = static_cast<std::size_t>(image->bytes_per_line);
    return FrameBuffer{{reinterpret_cast<std::uint8_t*>(image->data), row_bytes * height}, row_bytes};
  }

  gpu::PresentStatus show() override {
    if (!image_) return gpu::PresentStatus::outdated;
    image_->put(window_, gc_);
    return gpu::PresentStatus::success;
  }

private:
  Display* display_;
  Window window_;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  GC gc_ = nullptr;
  std::unique_ptr<WindowImage> image_;
};

}  // namespace

bool shared_memory_available(void* display) { return XShmQueryExtension(static_cast<Display*>(display)) != 0; }

std::unique_ptr<FrameSink> create_window_image_sink(void* display, std::uint64_t window) {
  return std::make_unique<WindowImageSink>(static_cast<Display*>(display), static_cast<Window>(window));
}

}  // namespace nivora::render::x11
