#include <windows.h>

#include <cwchar>

#include "nivora/common/files.h"
#include "nivora/i18n/language.h"

namespace nivora {

std::vector<std::string> system_ui_languages() {
  ULONG count = 0;
  ULONG size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) return {};
  std::wstring buffer(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size)) return {};

  // A list of NUL-terminated names, ended by an empty one.
  std::vector<std::string> names;
  for (const wchar_t* name = buffer.c_str(); *name; name += std::wcslen(name) + 1)
    names.push_back(path_to_utf8(std::filesystem::path(name)));
  return names;
}

}  // namespace nivora
