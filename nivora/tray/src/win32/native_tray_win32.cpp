// The tray icon (Shell_NotifyIconW) and its popup menu, owned by a hidden message window.
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "native_tray_win32.h"
#include "wide_text.h"

namespace nivora::tray {
namespace {

using win32::error_text;
using win32::widen;

constexpr UINT TRAY_CALLBACK = WM_APP + 1;
constexpr UINT TRAY_ICON_ID = 1;
constexpr UINT FIRST_COMMAND = 1;
constexpr wchar_t WINDOW_CLASS[] = L"NivoraAppTray";
// A tooltip longer than the notification area takes is cut (the buffer holds 128 units).
constexpr std::size_t TOOLTIP_UNITS = 127;

HICON create_icon(const IconImage& image) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = ICON_SIZE;
  header.bV5Height = -ICON_SIZE;  // top-down rows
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
  for (std::size_t i = 0; i < image.size(); i += 4) {  // RGBA -> BGRA, straight alpha
    out[i] = image[i + 2];
    out[i + 1] = image[i + 1];
    out[i + 2] = image[i];
    out[i + 3] = image[i + 3];
  }
  HBITMAP mask = CreateBitmap(ICON_SIZE, ICON_SIZE, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = mask != nullptr ? CreateIconIndirect(&info) : nullptr;
  DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

class Win32Tray final : public NativeTray {
public:
  Win32Tray(CommandSink sink, std::wstring tooltip) : sink_(std::move(sink)), tooltip_(std::move(tooltip)) {}

  ~Win32Tray() override {
    if (added_) {
      NOTIFYICONDATAW data = icon_data();
      Shell_NotifyIconW(NIM_DELETE, &data);
    }
    if (menu_ != nullptr) DestroyMenu(menu_);
    if (window_ != nullptr) DestroyWindow(window_);
    if (icon_ != nullptr) DestroyIcon(icon_);
  }

  std::string create(const TrayMenu& menu, const IconImage& image) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32Tray::window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = WINDOW_CLASS;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return "RegisterClassExW: " + error_text(GetLastError());
    }
    // A top-level hidden window rather than a message-only one: it must receive the
    // "TaskbarCreated" broadcast and own the popup menu.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, WINDOW_CLASS, L"Nivora App", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, instance, this);
    if (window_ == nullptr) return "CreateWindowExW: " + error_text(GetLastError());
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");

    menu_ = CreatePopupMenu();
    if (menu_ == nullptr) return "CreatePopupMenu: " + error_text(GetLastError());
    if (std::string error = append_items(menu_, menu.items()); !error.empty()) return error;

    icon_ = create_icon(image);
    if (icon_ == nullptr) return "CreateIconIndirect: " + error_text(GetLastError());
    if (!add_icon()) return "Shell_NotifyIconW: " + error_text(GetLastError());
    return {};
  }

  std::optional<std::string> sync(const TrayMenu& menu) override {
    sync_items(menu.items());
    if (menu.inserted_update_id() && !update_inserted_) {
      update_inserted_ = true;  // one attempt only, whatever its outcome
      const MenuItem* item = menu.find(*menu.inserted_update_id());
      const int count = GetMenuItemCount(menu_);
      if (item == nullptr || count < 1) return "o menu não tem onde inserir";
      if (!insert_item(menu_, static_cast<UINT>(count - 1), *item)) {
        return "InsertMenuItemW: " + error_text(GetLastError());
      }
    }
    return std::nullopt;
  }

  HMENU menu() const { return menu_; }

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

  bool add_icon() {
    NOTIFYICONDATAW data = icon_data();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = TRAY_CALLBACK;
    data.hIcon = icon_;
    const std::wstring tip = tooltip_.substr(0, TOOLTIP_UNITS);
    tip.copy(data.szTip, tip.size());
    added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    return added_;
  }

  UINT command_for(const std::string& id) {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      if (ids_[i] == id) return static_cast<UINT>(i) + FIRST_COMMAND;
    }
    ids_.push_back(id);
    return static_cast<UINT>(ids_.size() - 1) + FIRST_COMMAND;
  }

  bool insert_item(HMENU into, UINT position, const MenuItem& item) {
    std::wstring text = widen(item.text);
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
      if (sub == nullptr || !append_items(sub, item.children).empty()) return false;
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = sub;
    } else {
      info.fMask |= MIIM_ID;
      info.wID = command_for(item.id);
    }
    return InsertMenuItemW(into, position, TRUE, &info) != FALSE;
  }

  std::string append_items(HMENU into, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      if (!insert_item(into, static_cast<UINT>(GetMenuItemCount(into)), item)) {
        return "InsertMenuItemW: " + error_text(GetLastError());
      }
    }
    return {};
  }

  void sync_items(const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      if (item.kind == ItemKind::submenu) sync_items(item.children);
      if (item.id.empty()) continue;
      std::wstring text = widen(item.text);
      MENUITEMINFOW info{};
      info.cbSize = sizeof(info);
      info.fMask = MIIM_STRING | MIIM_STATE;
      info.dwTypeData = text.data();
      info.fState = (item.enabled ? MFS_ENABLED : MFS_DISABLED) | (item.checked ? MFS_CHECKED : MFS_UNCHECKED);
      SetMenuItemInfoW(menu_, command_for(item.id), FALSE, &info);
    }
  }

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Tray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
      if (message == TRAY_CALLBACK) {
        const UINT mouse = LOWORD(lparam);
        if (mouse == WM_LBUTTONUP || mouse == WM_RBUTTONUP) self->open_menu_at_cursor();
        return 0;
      }
      // Explorer restarted: the notification area forgot every icon.
      if (message == self->taskbar_created_ && self->taskbar_created_ != 0) {
        self->add_icon();
        return 0;
      }
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  CommandSink sink_;
  std::wstring tooltip_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HICON icon_ = nullptr;
  UINT taskbar_created_ = 0;
  bool added_ = false;
  bool update_inserted_ = false;
  std::vector<std::string> ids_;  // command number - FIRST_COMMAND -> item id
};

}  // namespace

HMENU native_menu_handle(NativeTray& tray) { return static_cast<Win32Tray&>(tray).menu(); }

TrayResult create_native_tray(const TrayMenu& menu, const IconImage& icon, const std::string& tooltip,
                              CommandSink on_command) {
  auto tray = std::make_unique<Win32Tray>(std::move(on_command), widen(tooltip));
  if (std::string error = tray->create(menu, icon); !error.empty()) return {nullptr, std::move(error)};
  tray->sync(menu);
  return {std::move(tray), {}};
}

}  // namespace nivora::tray
