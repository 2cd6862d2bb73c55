// nivora-desktop-helper: stands in for other programs in the real-run test. Opens
// one plain, solid-coloured window per "X,Y,W,H" argument (desktop pixels) and
// closes them after --seconds (default 60). Colours, in order: blue, orange, green.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr COLORREF FILL_COLOURS[] = {RGB(40, 90, 160), RGB(200, 120, 40), RGB(60, 140, 70)};
constexpr UINT_PTR CLOSE_TIMER = 1;
constexpr int DEFAULT_SECONDS = 60;
constexpr const wchar_t* WINDOW_CLASS = L"NivoraDesktopHelper";

LRESULT CALLBACK helper_window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      RECT client;
      GetClientRect(hwnd, &client);
      HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
      FillRect(dc, &client, brush);
      DeleteObject(brush);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

bool parse_rect(const wchar_t* text, RECT& rect) {
  int x = 0, y = 0, w = 0, h = 0;
  if (std::swscanf(text, L"%d,%d,%d,%d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0) return false;
  rect = {x, y, x + w, y + h};
  return true;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 2;
  std::vector<RECT> rects;
  int seconds = DEFAULT_SECONDS;
  for (int i = 1; i < argc; ++i) {
    RECT rect;
    if (std::wcscmp(argv[i], L"--seconds") == 0 && i + 1 < argc) {
      seconds = _wtoi(argv[++i]);
    } else if (parse_rect(argv[i], rect)) {
      rects.push_back(rect);
    } else {
      std::fwprintf(stderr, L"usage: nivora-desktop-helper [--seconds N] X,Y,W,H...\n");
      return 2;
    }
  }
  LocalFree(argv);
  if (rects.empty() || rects.size() > std::size(FILL_COLOURS)) {
    std::fwprintf(stderr, L"nivora-desktop-helper: one to three windows\n");
    return 2;
  }

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = helper_window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.lpszClassName = WINDOW_CLASS;
  if (!RegisterClassExW(&window_class)) return 1;

  std::vector<HWND> windows;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const RECT& r = rects[i];
    HWND hwnd = CreateWindowExW(WS_EX_APPWINDOW, WINDOW_CLASS, L"Nivora test window", WS_POPUP, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
    if (!hwnd) return 1;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(FILL_COLOURS[i]));
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
    windows.push_back(hwnd);
  }
  SetTimer(windows.front(), CLOSE_TIMER, static_cast<UINT>(seconds) * 1000u, nullptr);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  for (HWND hwnd : windows) DestroyWindow(hwnd);
  return 0;
}
