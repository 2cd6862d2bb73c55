#include "nivora/platform/x11/desktop_entry.h"

namespace nivora::platform::x11 {
namespace {

bool escaped_in_quotes(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

// The escapes of a desktop entry's string values.
std::string escape_string_value(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

Result<std::string> unescape_string_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return fail("Exec acaba numa barra invertida");
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 's': out += ' '; break;
      default: return fail(std::string("Exec com escape desconhecido \\") + text[i]);
    }
  }
  return out;
}

}  // namespace

std::string exec_value_for(std::string_view path) {
  std::string argument = "\"";
  for (char c : path) {
    if (c == '%') {
      argument += "%%";
      continue;
    }
    if (escaped_in_quotes(c)) argument += '\\';
    argument += c;
  }
  argument += '"';
  return escape_string_value(argument);
}

Result<std::string> path_of_exec_value(std::string_view value) {
  Result<std::string> argument = unescape_string_value(value);
  if (!argument.ok()) return argument;
  const std::string& quoted = argument.value();
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
    return fail("Exec não é um só argumento entre aspas");
  std::string path;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    char c = quoted[i];
    if (c == '"') return fail("Exec com aspas por escapar");
    if (c == '\\') {
      if (i + 2 >= quoted.size() || !escaped_in_quotes(quoted[i + 1])) return fail("Exec com escape inválido entre aspas");
      c = quoted[++i];
    } else if (c == '%') {
      if (i + 2 >= quoted.size() || quoted[i + 1] != '%') return fail("Exec com um código de campo");
      ++i;
    }
    path += c;
  }
  return path;
}

}  // namespace nivora::platform::x11
