#include <windows.h>
#include <activation.h>
#include <inspectable.h>
#include <roapi.h>
#include <winstring.h>

#include <cstdio>
#include <string>

#include "nivora/base/win32_text.h"
#include "nivora/clock/season.h"

namespace nivora {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"  // COM objects are released, never deleted

// Windows.Globalization.ITimeZoneOnCalendar (mingw's headers lack the Windows.Globalization
// interfaces); methods in their metadata order after IInspectable's.
struct ITimeZoneOnCalendar : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetTimeZone(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ChangeTimeZone(HSTRING time_zone_id) = 0;
  virtual HRESULT STDMETHODCALLTYPE TimeZoneAsFullString(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE TimeZoneAsString(INT32 ideal_length, HSTRING* value) = 0;
};

#pragma GCC diagnostic pop

// mingw declares IID_IActivationFactory but no library defines it.
constexpr IID IID_ACTIVATION_FACTORY = {0x00000035, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_TIME_ZONE_ON_CALENDAR = {
    0xbb3c25e5, 0x46cf, 0x4317, {0xa3, 0xf5, 0x02, 0x62, 0x1a, 0xd5, 0x44, 0x78}};
constexpr wchar_t CALENDAR_CLASS[] = L"Windows.Globalization.Calendar";

// "Class not registered (0x80040154)".
Error hresult_failure(HRESULT hr) {
  const auto code = static_cast<unsigned long>(hr);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", code);
  std::string text = win32::message_text(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) return fail(std::string("HRESULT ") + hex, ErrorCode::unsupported);
  return fail(text + " (" + hex + ")", ErrorCode::unsupported);
}

template <typename T>
struct ComRef {
  T* ptr = nullptr;
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (ptr) ptr->Release();
  }
  void** out() { return reinterpret_cast<void**>(&ptr); }
};

struct OwnedHString {
  HSTRING value = nullptr;
  OwnedHString() = default;
  OwnedHString(const OwnedHString&) = delete;
  OwnedHString& operator=(const OwnedHString&) = delete;
  ~OwnedHString() { WindowsDeleteString(value); }
};

// Keeps the process's multithreaded apartment alive while a thread without COM uses the runtime.
struct MtaUsage {
  CO_MTA_USAGE_COOKIE cookie = nullptr;
  MtaUsage() = default;
  MtaUsage(const MtaUsage&) = delete;
  MtaUsage& operator=(const MtaUsage&) = delete;
  ~MtaUsage() {
    if (cookie) CoDecrementMTAUsage(cookie);
  }
};

HRESULT calendar_factory(HSTRING class_name, MtaUsage& mta, ComRef<IActivationFactory>& factory) {
  HRESULT hr = RoGetActivationFactory(class_name, IID_ACTIVATION_FACTORY, factory.out());
  if (hr == CO_E_NOTINITIALIZED) {
    // The caller's thread never joined an apartment: use the shared one instead of
    // changing the thread's own (its window code may want a single-threaded one later).
    if (const HRESULT joined = CoIncrementMTAUsage(&mta.cookie); FAILED(joined)) return joined;
    hr = RoGetActivationFactory(class_name, IID_ACTIVATION_FACTORY, factory.out());
  }
  return hr;
}

}  // namespace

Result<std::string> system_time_zone() {
  MtaUsage mta;  // outlives every object below
  OwnedHString class_name;
  HRESULT hr = WindowsCreateString(CALENDAR_CLASS, static_cast<UINT32>(std::size(CALENDAR_CLASS) - 1), &class_name.value);
  if (FAILED(hr)) return hresult_failure(hr);

  ComRef<IActivationFactory> factory;
  if (hr = calendar_factory(class_name.value, mta, factory); FAILED(hr)) return hresult_failure(hr);
  ComRef<IInspectable> calendar;
  if (hr = factory.ptr->ActivateInstance(&calendar.ptr); FAILED(hr)) return hresult_failure(hr);
  ComRef<ITimeZoneOnCalendar> time_zone;
  if (hr = calendar.ptr->QueryInterface(IID_TIME_ZONE_ON_CALENDAR, time_zone.out()); FAILED(hr))
    return hresult_failure(hr);
  OwnedHString zone;
  if (hr = time_zone.ptr->GetTimeZone(&zone.value); FAILED(hr)) return hresult_failure(hr);

  UINT32 length = 0;
  const wchar_t* text = WindowsGetStringRawBuffer(zone.value, &length);
  return win32::narrow(std::wstring_view(text, length));
}

}  // namespace nivora
