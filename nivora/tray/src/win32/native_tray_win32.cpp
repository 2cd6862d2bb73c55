// The tray icon (Shell_NotifyIconW) and its popup menu, owned by a hidden window.
#include "native_tray_win32.h"

#include <algorithm>
#include <vector>

#include "nivora/base/win32_text.h"
#include "nivora/log.h"
#include "nivora/tray/icon_image.h"

namespace nivora::tray {
namespace {

using nivora::win32::last_error_message;
using nivora::win32::system_message;
using nivora::win32::widen;

constexpr const char* TRAY_LOG_TARGET = "nivora_app::tray";
constexpr UINT TRAY_CALLBACK = WM_APP + 1;
constexpr UINT TRAY_ICON_ID = 1;
constexpr UINT_PTR ICON_RETRY_TIMER = 1;
constexpr UINT FIRST_COMMAND = 1;
// A tooltip longer than the notification area takes is cut (the buffer holds 128 units).
constexpr std::size_t TOOLTIP_UNITS = 127;

// The small icon's size at 96 dots per inch, for a system that does not say.
constexpr int FALLBACK_ICON_SIZE = 16;

int small_icon_size() {
  const int size = GetSystemMetrics(SM_CXSMICON);
  return size > 0 ? size : FALLBACK_ICON_SIZE;
}

HICON create_icon(const IconPicture& picture) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = picture.size;
  header.bV5Height = -picture.size;  // top-down rows
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                    nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::vector<std::uint8_t>& rgba = picture.rgba;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {  // RGBA -> BGRA, straight alpha
    out[i] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i];
    out[i + 3] = rgba[i + 3];
  }
  HBITMAP mask = CreateBitmap(picture.size, picture.size, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = mask != nullptr ? CreateIconIndirect(&info) : nullptr;
  DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

bool system_notify_icon(DWORD message, NOTIFYICONDATAW& data) { return Shell_NotifyIconW(message, &data) != FALSE; }

class Win32Tray final : public NativeTray {
public:
  Win32Tray(CommandSink sink, std::wstring tooltip, Win32TrayOptions options)
      : sink_(std::move(sink)), tooltip_(std::move(tooltip)), options_(std::move(options)) {
    if (!options_.notify_icon) options_.notify_icon = &system_notify_icon;
    if (!options_.icon_size) options_.icon_size = &small_icon_size;
  }

  ~Win32Tray() override {
    if (window_ != nullptr) KillTimer(window_, ICON_RETRY_TIMER);
    if (shown_) {
      NOTIFYICONDATAW data = icon_data();
      options_.notify_icon(NIM_DELETE, data);
    }
    if (menu_ != nullptr) DestroyMenu(menu_);
    if (window_ != nullptr) {
      // The window outlives no tray: its procedure must not reach this object any more.
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    if (icon_ != nullptr) DestroyIcon(icon_);
  }

  Status create(const TrayMenu& menu) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32Tray::window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = TRAY_WINDOW_CLASS;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return fail("RegisterClassExW: " + last_error_message());
    }
    // A top-level hidden window rather than a message-only one: it must receive the
    // "TaskbarCreated" broadcast, own the popup menu and be found by other processes.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, TRAY_WINDOW_CLASS, L"Nivora App", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, instance, this);
    if (window_ == nullptr) return fail("CreateWindowExW: " + last_error_message());
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    open_menu_message_ = RegisterWindowMessageW(OPEN_MENU_MESSAGE);

    menu_ = CreatePopupMenu();
    if (menu_ == nullptr) return fail("CreatePopupMenu: " + last_error_message());
    if (Status appended = append_items(menu_, menu.items()); !appended.ok()) return appended;
    // A version known before the tray existed is already among the model's items.
    update_inserted_ = menu.inserted_update_id().has_value();

    if (Status drawn = draw_icon_at_shown_size(); !drawn.ok()) return drawn;
    // A notification area that is not ready yet is no failure of the tray: the menu
    // already works from the hotkey, and the icon follows when the retries succeed.
    show_icon();
    return Done{};
  }

  Status sync(const TrayMenu& menu) override {
    sync_items(menu.items());
    if (menu.inserted_update_id() && !update_inserted_) {
      update_inserted_ = true;  // one attempt only, whatever its outcome
      const MenuItem* item = menu.find(*menu.inserted_update_id());
      const int count = GetMenuItemCount(menu_);
      if (item == nullptr || count < 1) return fail("o menu não tem onde inserir");
      if (!insert_item(menu_, static_cast<UINT>(count - 1), *item)) {
        return fail("InsertMenuItemW: " + last_error_message());
      }
    }
    return Done{};
  }

  HMENU menu() const { return menu_; }
  HWND window() const { return window_; }
  bool shown() const { return shown_; }

  void open_menu_at_cursor() override {
    POINT at{};
    GetCursorPos(&at);
    // The owner must be the foreground window, or the menu stays open when the user
    // clicks elsewhere; the empty message afterwards lets it close properly.
    SetForegroundWindow(window_);
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
        menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | TPM_LEFTALIGN, at.x, at.y, window_, nullptr));
    PostMessageW(window_, WM_NULL, 0, 0);
    if (chosen >= FIRST_COMMAND && chosen - FIRST_COMMAND < ids_.size()) sink_(ids_[chosen - FIRST_COMMAND]);
  }

private:
  NOTIFYICONDATAW icon_data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = TRAY_ICON_ID;
    return data;
  }

  // Windows would shrink a larger picture into the notification area's small icon and
  // blur the seed head's thin spokes, so the icon is drawn at that size itself.
  Status draw_icon_at_shown_size() {
    const int size = options_.icon_size();
    if (icon_ != nullptr && size == icon_size_) return Done{};
    HICON icon = create_icon(draw_icon(size));
    if (icon == nullptr) return fail("CreateIconIndirect: " + last_error_message());
    if (icon_ != nullptr) DestroyIcon(icon_);
    icon_ = icon;
    icon_size_ = size;
    return Done{};
  }

  // The first attempt, and a fresh series of retries after Explorer restarted.
  void show_icon() {
    KillTimer(window_, ICON_RETRY_TIMER);
    next_delay_ = options_.retry.first_delay;
    retried_for_ = std::chrono::milliseconds(0);
    attempt_icon();
  }

  bool add_icon() {
    NOTIFYICONDATAW data = icon_data();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = TRAY_CALLBACK;
    data.hIcon = icon_;
    const std::wstring tip = tooltip_.substr(0, TOOLTIP_UNITS);
    tip.copy(data.szTip, tip.size());
    if (options_.notify_icon(NIM_ADD, data)) return true;
    add_error_ = GetLastError();
    // An add that timed out while Explorer was busy may still have landed; then the
    // icon exists and a second add would fail for ever, while a modify succeeds.
    return options_.notify_icon(NIM_MODIFY, data);
  }

  void attempt_icon() {
    shown_ = add_icon();
    if (shown_) {
      if (failed_attempts_ > 0) {
        log::info(TRAY_LOG_TARGET, "ícone da barra adicionado à tentativa {}", failed_attempts_ + 1);
      }
      failed_attempts_ = 0;
      return;
    }
    ++failed_attempts_;
    // The same failure every few seconds says nothing new: the first one is a warning.
    if (!warned_) {
      warned_ = true;
      log::warn(TRAY_LOG_TARGET, "ícone da barra indisponível ({}); a tentar de novo", system_message(add_error_));
    } else {
      log::debug(TRAY_LOG_TARGET, "ícone da barra indisponível ({})", system_message(add_error_));
    }
    if (retried_for_ >= options_.retry.give_up_after) return;  // "TaskbarCreated" still brings it
    SetTimer(window_, ICON_RETRY_TIMER, static_cast<UINT>(next_delay_.count()), nullptr);
    retried_for_ += next_delay_;
    next_delay_ = std::min(next_delay_ * 2, options_.retry.longest_delay);
  }

  UINT command_for(const std::string& id) {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      if (ids_[i] == id) return static_cast<UINT>(i) + FIRST_COMMAND;
    }
    ids_.push_back(id);
    return static_cast<UINT>(ids_.size() - 1) + FIRST_COMMAND;
  }

  bool insert_item(HMENU into, UINT position, const MenuItem& item) {
    std::wstring text = literal_menu_text(item.text);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    if (item.kind == ItemKind::separator) {
      info.fMask = MIIM_FTYPE;
      info.fType = MFT_SEPARATOR;
      return InsertMenuItemW(into, position, TRUE, &info) != FALSE;
    }
    info.fMask = MIIM_STRING | MIIM_STATE;
    info.dwTypeData = text.data();
    info.fState = (item.enabled ? MFS_ENABLED : MFS_DISABLED) | (item.checked ? MFS_CHECKED : MFS_UNCHECKED);
    if (item.kind == ItemKind::submenu) {
      HMENU sub = CreatePopupMenu();
      if (sub == nullptr || !append_items(sub, item.children).ok()) return false;
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = sub;
    } else {
      info.fMask |= MIIM_ID;
      info.wID = command_for(item.id);
    }
    return InsertMenuItemW(into, position, TRUE, &info) != FALSE;
  }

  Status append_items(HMENU into, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      if (!insert_item(into, static_cast<UINT>(GetMenuItemCount(into)), item)) {
        return fail("InsertMenuItemW: " + last_error_message());
      }
    }
    return Done{};
  }

  void sync_items(const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      if (item.kind == ItemKind::submenu) sync_items(item.children);
      if (item.id.empty()) continue;
      std::wstring text = literal_menu_text(item.text);
      MENUITEMINFOW info{};
      info.cbSize = sizeof(info);
      info.fMask = MIIM_STRING | MIIM_STATE;
      info.dwTypeData = text.data();
      info.fState = (item.enabled ? MFS_ENABLED : MFS_DISABLED) | (item.checked ? MFS_CHECKED : MFS_UNCHECKED);
      SetMenuItemInfoW(menu_, command_for(item.id), FALSE, &info);
    }
  }

  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == TRAY_CALLBACK) {
      const UINT mouse = LOWORD(lparam);
      if (mouse == WM_LBUTTONUP || mouse == WM_RBUTTONUP) open_menu_at_cursor();
      return 0;
    }
    if (message == WM_TIMER && wparam == ICON_RETRY_TIMER) {
      KillTimer(window_, ICON_RETRY_TIMER);
      attempt_icon();
      return 0;
    }
    // Someone outside asks the program to end (the installer, taskkill without /F):
    // a clean Quit, never a destroyed window that leaves a ghost icon and no menu.
    if (message == WM_CLOSE) {
      log::info(TRAY_LOG_TARGET, "pedido de fecho recebido; a terminar");
      sink_(std::string(QUIT_ID));
      return 0;
    }
    // Explorer restarted, perhaps for a new display scale: the notification area
    // forgot every icon, and its size may have changed.
    if (message == taskbar_created_ && taskbar_created_ != 0) {
      if (Status drawn = draw_icon_at_shown_size(); !drawn.ok()) {
        log::warn(TRAY_LOG_TARGET, "ícone da barra não redesenhado: {}", drawn.error());
      }
      show_icon();
      return 0;
    }
    // A second start of the program asks this one to show its menu.
    if (message == open_menu_message_ && open_menu_message_ != 0) {
      open_menu_at_cursor();
      return 0;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
  }

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Tray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && self->window_ == window) return self->handle(message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
  }

  CommandSink sink_;
  std::wstring tooltip_;
  Win32TrayOptions options_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HICON icon_ = nullptr;
  int icon_size_ = 0;
  UINT taskbar_created_ = 0;
  UINT open_menu_message_ = 0;
  bool shown_ = false;
  bool warned_ = false;
  int failed_attempts_ = 0;
  DWORD add_error_ = 0;
  std::chrono::milliseconds next_delay_{0};
  std::chrono::milliseconds retried_for_{0};
  bool update_inserted_ = false;
  std::vector<std::string> ids_;  // command number - FIRST_COMMAND -> item id
};

}  // namespace

std::wstring literal_menu_text(std::string_view text) {
  std::wstring wide = widen(text);
  std::wstring out;
  out.reserve(wide.size());
  for (wchar_t c : wide) {
    out += c;
    if (c == L'&') out += L'&';
  }
  return out;
}

HMENU native_menu_handle(NativeTray& tray) { return static_cast<Win32Tray&>(tray).menu(); }
HWND native_tray_window(NativeTray& tray) { return static_cast<Win32Tray&>(tray).window(); }
bool native_icon_shown(NativeTray& tray) { return static_cast<Win32Tray&>(tray).shown(); }

Result<std::unique_ptr<NativeTray>> create_win32_tray(const TrayMenu& menu, const std::string& tooltip,
                                                      CommandSink on_command, Win32TrayOptions options) {
  auto tray = std::make_unique<Win32Tray>(std::move(on_command), widen(tooltip), std::move(options));
  if (Status created = tray->create(menu); !created.ok()) return created.failure();
  if (Status synced = tray->sync(menu); !synced.ok()) return synced.failure();
  return std::unique_ptr<NativeTray>(std::move(tray));
}

Result<std::unique_ptr<NativeTray>> create_native_tray(const TrayMenu& menu, const std::string& tooltip,
                                                       CommandSink on_command) {
  return create_win32_tray(menu, tooltip, std::move(on_command), Win32TrayOptions{});
}

}  // namespace nivora::tray
