#include "IniFile.h"

#include <algorithm>
#include <cstring>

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
  std::size_t Start = 0;       // first byte of the line
  std::size_t ContentEnd = 0;  // end of the text, before the line break
  std::size_t End = 0;         // after the line break, if any
};

// The line that starts at start. Its text ends at the first CR or LF (neither is ever the second
// byte of a character); its break is CR LF, LF or a lone CR, which a hand edit may leave anywhere.
TLine LineAt(std::string_view text, std::size_t start) {
  std::size_t end = start;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  TLine line{start, end, end};
  if (end < text.size()) {
    line.End = end + 1;
    if (text[end] == '\r' && line.End < text.size() && text[line.End] == '\n') ++line.End;
  }
  return line;
}

// The lines of text[from, to) one after another, as LineAt gives them. The next CR and the next
// LF are each looked for once and kept until passed, so a file with only one kind of break is not
// searched to its end for the other at every line.
class TLineWalk {
 public:
  TLineWalk(std::string_view text, std::size_t from, std::size_t to)
      : FText(text.substr(0, to)), FPos(from), FNextCr(Find('\r')), FNextLf(Find('\n')) {}

  bool Next(TLine& line) {
    if (FPos >= FText.size()) return false;
    if (FNextCr < FPos) FNextCr = Find('\r');
    if (FNextLf < FPos) FNextLf = Find('\n');
    const std::size_t end = std::min(FNextCr, FNextLf);
    line = {FPos, end, end};
    if (end < FText.size()) {
      line.End = end + 1;
      if (FText[end] == '\r' && end + 1 < FText.size() && FText[end + 1] == '\n') ++line.End;
    }
    FPos = line.End;
    return true;
  }

 private:
  std::size_t Find(char c) const {
    const void* found = std::memchr(FText.data() + FPos, c, FText.size() - FPos);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - FText.data())
                 : FText.size();
  }

  std::string_view FText;
  std::size_t FPos;
  std::size_t FNextCr;
  std::size_t FNextLf;
};

struct TNamed {
  enum TKind { Other, Section, Key } Kind = Other;
  std::string_view Name;       // section or key name, trimmed
  std::size_t ValueStart = 0;  // just after "=" (keys)
};

TNamed Classify(std::string_view text, const TLine& line) {
  const std::string_view content = text.substr(line.Start, line.ContentEnd - line.Start);
  const std::string_view trimmed = Trim(content);
  TNamed named;
  if (trimmed.empty() || trimmed.front() == ';') {
    // blank line or comment
  } else if (trimmed.front() == '[') {
    const std::size_t close = LastBracket(trimmed);
    if (close != std::string_view::npos) {
      named.Kind = TNamed::Section;
      named.Name = Trim(trimmed.substr(1, close - 1));
    }
  } else if (const std::size_t eq = content.find('='); eq != std::string_view::npos) {
    // "=" lies below the range of second bytes, so find() cannot land inside a character.
    named.Kind = TNamed::Key;
    named.Name = Trim(content.substr(0, eq));
    named.ValueStart = line.Start + eq + 1;
  }
  return named;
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
// ends in LF (or the text is empty); "\n" when it ends in a lone CR, which becomes CR LF; else
// CR LF.
std::string LineEndFor(std::string_view text, std::size_t pos) {
  if (pos == 0 || text[pos - 1] == '\n') return {};
  if (text[pos - 1] == '\r') return "\n";
  return "\r\n";
}

}  // namespace

TIniFile::TIniFile(std::string path) : FPath(std::move(path)) {}

TIniFile::TParsed& TIniFile::Parsed(bool strict) const {
  // Read again only when the file is no longer the one read (another program wrote it).
  const std::optional<TFileIdentity> now = IdentityOf(FPath);
  if (FParsed && FParsed->Identity == now && (FParsed->Readable || !strict)) return *FParsed;
  FParsed.reset();
  TParsed parsed;
  parsed.Identity = now;
  try {
    parsed.Text = ReadWholeFile(FPath, true);
  } catch (const EFileError&) {
    if (strict) throw;
    parsed.Readable = false;  // read as an empty file
  }
  TLineWalk walk(parsed.Text, 0, parsed.Text.size());
  for (TLine line; walk.Next(line);) {
    // Only a line whose first character after blanks is "[" can be a header.
    std::size_t first = line.Start;
    while (first < line.ContentEnd && IsBlank(parsed.Text[first])) ++first;
    if (first < line.ContentEnd && parsed.Text[first] == '[' &&
        Classify(parsed.Text, line).Kind == TNamed::Section) {
      parsed.Sections.push_back(line.Start);
    }
  }
  FParsed = std::move(parsed);
  return *FParsed;
}

std::optional<TIniFile::TSection> TIniFile::FindSection(std::string_view section) const {
  const std::string_view text = FParsed->Text;
  const std::vector<std::size_t>& sections = FParsed->Sections;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const TLine header = LineAt(text, sections[i]);
    if (!SameName(Classify(text, header).Name, section)) continue;
    return TSection{header.End, i + 1 < sections.size() ? sections[i + 1] : text.size()};
  }
  return std::nullopt;
}

std::optional<std::size_t> TIniFile::FindKey(const TSection& section, std::string_view key) const {
  const std::string_view text = FParsed->Text;
  TLineWalk walk(text, section.Begin, section.End);
  for (TLine line; walk.Next(line);) {
    const TNamed named = Classify(text, line);
    if (named.Kind == TNamed::Key && SameName(named.Name, key)) return line.Start;
  }
  return std::nullopt;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  const std::string_view text = Parsed(false).Text;
  const auto range = FindSection(section);
  if (!range) return defaultValue;
  const auto found = FindKey(*range, key);
  if (!found) return defaultValue;
  const TLine line = LineAt(text, *found);
  const std::size_t valueStart = Classify(text, line).ValueStart;
  std::string_view value = Trim(text.substr(valueStart, line.ContentEnd - valueStart));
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
    TParsed& parsed = Parsed(true);
    const std::string_view text = parsed.Text;
    // A line break inside a value would turn its rest into a line of its own.
    std::string clean = value;
    for (char& c : clean) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    // One change: `removed` bytes at `at` give way to `inserted`.
    std::size_t at = 0;
    std::size_t removed = 0;
    std::string inserted;
    std::size_t newLinesAt = 0;  // inserted lines start here, after the break they may complete
    const auto range = FindSection(section);
    const auto found = range ? FindKey(*range, key) : std::nullopt;
    if (!range) {
      at = text.size();
      inserted = LineEndFor(text, at);
      newLinesAt = at + inserted.size();
      inserted += "[" + section + "]\r\n" + key + "=" + clean + "\r\n";
    } else if (found) {
      const TLine line = LineAt(text, *found);
      at = Classify(text, line).ValueStart;
      removed = line.ContentEnd - at;
      inserted = clean;
      newLinesAt = at + inserted.size();  // none: a value holds no line break
    } else {
      // After the section's last line that holds anything, so blank lines before the next
      // section stay where they are.
      at = range->Begin;
      TLineWalk walk(text, range->Begin, range->End);
      for (TLine line; walk.Next(line);) {
        if (!Trim(text.substr(line.Start, line.ContentEnd - line.Start)).empty()) at = line.End;
      }
      inserted = LineEndFor(text, at);
      newLinesAt = at + inserted.size();
      inserted += key + "=" + clean + "\r\n";
    }

    TAtomicFileStream file(FPath);
    file.WriteBuffer(text.data(), at);
    file.WriteBuffer(inserted.data(), inserted.size());
    file.WriteBuffer(text.data() + at + removed, text.size() - at - removed);
    file.Commit();

    // The parse follows the change: the headers behind it move, and the new lines' join (a key
    // written as "[x]" reads back as a header).
    parsed.Identity = IdentityOf(FPath);
    parsed.Text.replace(at, removed, inserted);
    const auto behind = std::lower_bound(parsed.Sections.begin(), parsed.Sections.end(), at);
    for (auto it = behind; it != parsed.Sections.end(); ++it) *it = *it - removed + inserted.size();
    std::vector<std::size_t> added;
    TLineWalk walk(parsed.Text, newLinesAt, at + inserted.size());
    for (TLine line; walk.Next(line);) {
      if (Classify(parsed.Text, line).Kind == TNamed::Section) added.push_back(line.Start);
    }
    parsed.Sections.insert(behind, added.begin(), added.end());
  });
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}
