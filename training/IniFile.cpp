#include "IniFile.h"

#include <optional>

#include "Errors.h"
#include "FileStream.h"
#include "IntConvert.h"

namespace {

constexpr std::size_t kMaxValueBytes = 2047;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare without regard to ASCII letter case. A double-byte character compares as it
// is: its second byte may look like a letter.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  // Blanks are below the range of second bytes, so trimming from the end is safe.
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The last "]" that is a character of its own, not the second byte of one.
std::size_t LastBracket(std::string_view s) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      ++i;
    } else if (s[i] == ']') {
      found = i;
    }
  }
  return found;
}

struct TLine {
  enum TKind { Other, Section, Key } Kind = Other;
  std::size_t Start = 0;       // first byte of the line
  std::size_t ContentEnd = 0;  // end of the text, before CR LF
  std::size_t End = 0;         // after the line break, if any
  std::string_view Name;       // section or key name, trimmed
  std::size_t ValueStart = 0;  // just after "=" (keys)
};

std::vector<TLine> ParseLines(const std::string& text) {
  std::vector<TLine> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    TLine line;
    line.Start = pos;
    const std::size_t lf = text.find('\n', pos);
    line.End = lf == std::string::npos ? text.size() : lf + 1;
    line.ContentEnd = lf == std::string::npos ? text.size() : lf;
    if (line.ContentEnd > line.Start && text[line.ContentEnd - 1] == '\r') --line.ContentEnd;
    pos = line.End;

    const std::string_view content(text.data() + line.Start, line.ContentEnd - line.Start);
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed.front() == ';') {
      // blank line or comment
    } else if (trimmed.front() == '[') {
      const std::size_t close = LastBracket(trimmed);
      if (close != std::string_view::npos) {
        line.Kind = TLine::Section;
        line.Name = Trim(trimmed.substr(1, close - 1));
      }
    } else if (const std::size_t eq = content.find('='); eq != std::string_view::npos) {
      // "=" lies below the range of second bytes, so find() cannot land inside a character.
      line.Kind = TLine::Key;
      line.Name = Trim(content.substr(0, eq));
      line.ValueStart = line.Start + eq + 1;
    }
    lines.push_back(line);
  }
  return lines;
}

// The index range [first, last) of the lines of the first section named section; first is the
// header line. nullopt when there is no such section.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const std::vector<TLine>& lines,
                                                               const std::string& section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].Kind == TLine::Section && SameName(lines[i].Name, section)) {
      std::size_t j = i + 1;
      while (j < lines.size() && lines[j].Kind != TLine::Section) ++j;
      return std::make_pair(i, j);
    }
  }
  return std::nullopt;
}

const TLine* FindKey(const std::vector<TLine>& lines, std::pair<std::size_t, std::size_t> range,
                     const std::string& key) {
  for (std::size_t i = range.first + 1; i < range.second; ++i) {
    if (lines[i].Kind == TLine::Key && SameName(lines[i].Name, key)) return &lines[i];
  }
  return nullptr;
}

// At most 2047 bytes, never ending in the first half of a double-byte character.
std::string_view Limit(std::string_view value) {
  if (value.size() <= kMaxValueBytes) return value;
  std::size_t end = 0;
  while (end < kMaxValueBytes) {
    const std::size_t step = IsLeadByte(static_cast<unsigned char>(value[end])) ? 2 : 1;
    if (end + step > kMaxValueBytes) break;
    end += step;
  }
  return value.substr(0, end);
}

// What ends the line that stops at pos before more is inserted there: nothing when it already
// ends in LF (or the text is empty); "\n" when a hand edit left a lone CR, which the reader
// already counts as the line break, so the line keeps its value; else CR LF.
std::string LineEndFor(const std::string& text, std::size_t pos) {
  if (pos == 0 || text[pos - 1] == '\n') return {};
  if (text[pos - 1] == '\r') return "\n";
  return "\r\n";
}

}  // namespace

TIniFile::TIniFile(std::string path) : FPath(std::move(path)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  const std::string text = ReadWholeFile(FPath, false);
  const auto lines = ParseLines(text);
  const auto range = FindSection(lines, section);
  if (!range) return defaultValue;
  const TLine* line = FindKey(lines, *range, key);
  if (!line) return defaultValue;
  std::string_view value =
      Trim(std::string_view(text.data() + line->ValueStart, line->ContentEnd - line->ValueStart));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(Limit(value));
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
  const auto value = TryStrToInt(ReadString(section, key, ""));
  return value ? *value != 0 : defaultValue;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  WithFileContext(FPath, "書き込め", [&] {
    std::string text = ReadWholeFile(FPath, true);
    // A line break inside a value would turn its rest into a line of its own.
    std::string clean = value;
    for (char& c : clean) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    const auto lines = ParseLines(text);
    const auto range = FindSection(lines, section);
    if (!range) {
      text += LineEndFor(text, text.size());
      text += "[" + section + "]\r\n" + key + "=" + clean + "\r\n";
    } else if (const TLine* line = FindKey(lines, *range, key)) {
      text.replace(line->ValueStart, line->ContentEnd - line->ValueStart, clean);
    } else {
      // After the section's last line that holds anything, so blank lines before the next
      // section stay where they are.
      std::size_t last = range->first;
      for (std::size_t i = range->first + 1; i < range->second; ++i) {
        if (!Trim(std::string_view(text.data() + lines[i].Start,
                                   lines[i].ContentEnd - lines[i].Start))
                 .empty()) {
          last = i;
        }
      }
      text.insert(lines[last].End, LineEndFor(text, lines[last].End) + key + "=" + clean + "\r\n");
    }
    TAtomicFileStream file(FPath);
    file.WriteBuffer(text.data(), text.size());
    file.Commit();
  });
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}
