// Fuzzes config.ini's reader and writer together. The input is a section name, a key name and
// a value, each ended by LF, followed by the file as found on disk. Writing that key must read
// back as written and must leave the value of every other key the file holds as it was.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "IniFile.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Looser than the file's own comparison (every byte folded), so a pair it calls different is
// surely a different key.
bool LooselySame(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Whole double-byte characters only: a name or value ending in a lead byte would swallow the
// byte written after it.
bool WholeCharacters(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(s[i]))) {
      if (i + 1 >= s.size()) return false;
      ++i;
    }
  }
  return true;
}

bool Plain(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos &&
         Trim(s).size() == s.size() && WholeCharacters(s);
}

// What a program can write and read back unchanged.
bool Writable(std::string_view section, std::string_view key, std::string_view value) {
  if (!Plain(section) || !Plain(key) || !Plain(value) || key.empty() || value.size() > 2047)
    return false;
  if (key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';')
    return false;
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  return !quoted;
}

// Every section and key name pair the file seems to hold; the reader decides what each holds.
std::vector<std::pair<std::string, std::string>> NamesIn(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> names;
  std::string section;
  bool inSection = false;
  while (!text.empty()) {
    // A line ends at CR LF, LF or a lone CR.
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && next < text.size() &&
        text[next] == '\n')
      ++next;
    text.remove_prefix(next);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    if (trimmed.front() == '[') {
      const std::size_t close = trimmed.rfind(']');
      if (close != std::string_view::npos) {
        section = Trim(trimmed.substr(1, close - 1));
        inSection = true;
      }
    } else if (const std::size_t eq = line.find('='); eq != std::string_view::npos && inSection) {
      names.emplace_back(section, Trim(line.substr(0, eq)));
    }
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view fields[3];
  for (auto& field : fields) {
    const std::size_t lf = input.find('\n');
    if (lf == std::string_view::npos) return 0;
    field = input.substr(0, lf);
    input.remove_prefix(lf + 1);
  }
  const std::string section(fields[0]), key(fields[1]), value(fields[2]);
  if (!Writable(section, key, value)) return 0;

  const std::string path = ScratchFolder() + "/config.ini";
  WriteWholeFile(path, reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  TIniFile ini(path);
  std::vector<std::pair<std::pair<std::string, std::string>, std::string>> others;
  for (auto& [s, k] : NamesIn(input)) {
    if (LooselySame(s, section) && LooselySame(k, key)) continue;
    others.push_back({{s, k}, ini.ReadString(s, k, "\x01missing")});
  }

  ini.WriteString(section, key, value);

  if (ini.ReadString(section, key, "\x01missing") != value) std::abort();
  for (const auto& [names, before] : others) {
    if (ini.ReadString(names.first, names.second, "\x01missing") != before) std::abort();
  }
  return 0;
}
