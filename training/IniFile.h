#pragma once
// config.ini: CP932 text with CR LF lines, read the way Windows' profile functions read a
// hand-edited file and written by replacing values in place.

#include <string>

class TIniFile {
 public:
  explicit TIniFile(std::string path);

  // Section and key names compare without regard to case; blanks around names and values are
  // ignored; one pair of matching quotes around a value is removed; lines beginning with ";" are
  // comments; the first of repeated sections or keys wins; at most 2047 bytes of a value are read.
  // A missing file reads as an empty one.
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
  std::string FPath;
};
