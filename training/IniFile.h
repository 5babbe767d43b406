#pragma once
// config.ini: CP932 text with CR LF lines, read the way Windows' profile functions read a
// hand-edited file and written by replacing values in place.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileStream.h"

class TIniFile {
 public:
  explicit TIniFile(std::string path);

  // Section and key names compare without regard to case; blanks around names and values are
  // ignored; one pair of matching quotes around a value is removed; lines beginning with ";" are
  // comments; the first of repeated sections or keys wins; at most 2047 bytes of a value are read.
  // A line ends at CR LF, LF or a lone CR. A missing file reads as an empty one.
  //
  // The file is read and parsed once, at the first call; later calls answer from that parse, and
  // the writes keep it up to date. Only a file changed meanwhile by someone else is read again.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // An integer by TryStrToInt that is not 0; the default when missing or no integer.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  // Replaces the first matching key's value in place, keeping every other byte; a missing key is
  // added at the end of its section, a missing section at the end of the file. The file is
  // rewritten atomically; throws EFileError or EWriteError when it cannot be.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

 private:
  // The file as read, and where its section headers start, in file order. Key lines are found
  // by walking the lines of their section, which costs no memory however many the file holds.
  struct TParsed {
    std::string Text;
    std::vector<std::size_t> Sections;
    bool Readable = true;  // false: the file could not be read and stands for an empty one
    std::optional<TFileIdentity> Identity;  // the file as read; none when it was missing
  };
  // The text range of a section's lines after its header.
  struct TSection {
    std::size_t Begin = 0;
    std::size_t End = 0;
  };

  // The parsed file, read at the first call. When strict, a file that could not be read is read
  // again and its failure thrown (EFileError), so it is never overwritten as if it were empty.
  TParsed& Parsed(bool strict) const;
  // The first section named section.
  std::optional<TSection> FindSection(std::string_view section) const;
  // The start of the first line of the section that holds key, or nullopt.
  std::optional<std::size_t> FindKey(const TSection& section, std::string_view key) const;

  std::string FPath;
  mutable std::optional<TParsed> FParsed;
};
