/*
 * Converts between a menu and its editable text lines. ParseMenuLine splits a line into leading
 * note numbers and the name after them, FormatMenuLine writes a chord back in that layout, and
 * BuildMenuFromText runs the parser over a list of lines to fill a new menu. Positions and lengths
 * count CP932 bytes, not characters.
 */
#include "MenuText.h"

#include <limits>

#include "Errors.h"
#include "IntConvert.h"

namespace {

bool IsSeparator(unsigned char b) { return b == 0x20 || b == 0x2C || b == 0x3A; }
bool IsDigit(unsigned char b) { return b >= 0x30 && b <= 0x39; }

unsigned char ByteAt(const std::string& text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]);
}

}  // namespace

bool IsSingleByteChar(const std::string& text, std::size_t pos) {
  if (pos >= text.size()) return true;
  const unsigned char lead = ByteAt(text, pos);
  const bool leadRange = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  // A lead byte at the very end has no trail byte and counts as single.
  if (!leadRange || pos + 1 >= text.size()) return true;
  const unsigned char trail = ByteAt(text, pos + 1);
  return !(trail >= 0x40 && trail <= 0xFC);
}

// Numbers are taken until the first byte that is neither digit nor separator; the rest is the
// name, digits included. "60,64 Am7" gives notes 60 and 64 and the name "Am7".
TMenuLine ParseMenuLine(const std::string& line) {
  TMenuLine result;
  std::size_t pos = 0;
  const auto separatorAt = [&](std::size_t p) {
    return p < line.size() && IsSingleByteChar(line, p) && IsSeparator(ByteAt(line, p));
  };
  const auto digitAt = [&](std::size_t p) {
    return p < line.size() && IsSingleByteChar(line, p) && IsDigit(ByteAt(line, p));
  };
  while (true) {
    while (separatorAt(pos)) ++pos;
    if (!digitAt(pos)) break;
    std::int64_t value = 0;
    for (; digitAt(pos); ++pos) {
      value = value * 10 + (ByteAt(line, pos) - 0x30);
      // Checked digit by digit, so arbitrarily long runs cannot overflow the accumulator.
      if (value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError("数字を入力してください");
    }
    result.Notes.push_back(static_cast<std::int32_t>(value));
  }
  // At the end of the line pos equals the size, for which substr gives an empty name instead of
  // throwing.
  result.Name = line.substr(pos);
  return result;
}

std::string FormatMenuLine(const TTrainingMenu& menu, std::int32_t i) {
  std::string text;
  const TChord notes = menu.ChordNotes(i);
  for (std::size_t k = 0; k < notes.size(); ++k) {
    if (k > 0) text += ", ";
    text += std::to_string(notes[k]);
  }
  return text + " : " + menu.ChordName(i);
}

std::unique_ptr<TTrainingMenu> BuildMenuFromText(const std::string& questionCount,
                                                 const std::string& title,
                                                 const std::vector<std::string>& chordLines) {
  auto menu = std::make_unique<TTrainingMenu>();
  // Converted before the lines are looked at, so a bad count throws even when no line holds a
  // chord.
  menu->QuestionCount = StrToInt(questionCount);
  // A longer text would make a menu the library's own file cannot take back.
  const std::string most = std::to_string(TTrainingMenu::kMaxTextBytes);
  if (title.size() > TTrainingMenu::kMaxTextBytes)
    throw ERangeError("メニューの題名が長すぎます (" + most + " バイトまで)");
  menu->Title = title;
  for (const std::string& line : chordLines) {
    const TMenuLine parsed = ParseMenuLine(line);
    // Lines lacking notes or a name are skipped silently, whereas an oversized number in
    // ParseMenuLine abandons the whole menu.
    if (!parsed.IsChord()) continue;
    if (parsed.Name.size() > TTrainingMenu::kMaxTextBytes)
      throw ERangeError("和音の名前が長すぎます (" + most + " バイトまで)");
    menu->AddChord(parsed.Notes, parsed.Name);
  }
  if (menu->ChordCount() == 0) return nullptr;
  return menu;
}
