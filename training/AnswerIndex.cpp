#include "AnswerIndex.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <string_view>
#include <unordered_map>

#include "Cp932.h"

namespace {

// The decoded name under Unicode default case folding: two names are the same answer exactly
// when these texts are equal, as u_strCaseCompare with U_FOLD_CASE_DEFAULT decides.
std::u16string FoldedText(const std::string& name) {
  const std::u16string text = Utf16FromCp932(name);
  // Full case folding may lengthen a text (ß becomes ss), by at most three units per unit.
  std::u16string folded(text.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), text.data(),
                    static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return text;
  folded.resize(static_cast<std::size_t>(length));
  return folded;
}

}  // namespace

TAnswerIndex BuildAnswerIndex(std::span<const std::string> names) {
  TAnswerIndex index;
  index.Of.reserve(names.size());
  // Byte-equal names are one answer without decoding; only a new spelling is folded.
  std::unordered_map<std::string_view, std::int32_t> bySpelling;
  std::unordered_map<std::u16string, std::int32_t> byFolded;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto chord = static_cast<std::int32_t>(i);
    const auto spelt = bySpelling.find(names[i]);
    std::int32_t answer;
    if (spelt != bySpelling.end()) {
      answer = spelt->second;
    } else {
      const auto next = static_cast<std::int32_t>(index.Introducers.size());
      answer = byFolded.try_emplace(FoldedText(names[i]), next).first->second;
      if (answer == next) {
        index.Introducers.push_back(chord);
        index.ExactChords.emplace_back();
      }
      bySpelling.emplace(names[i], answer);
    }
    index.Of.push_back(answer);
    const auto a = static_cast<std::size_t>(answer);
    if (names[i] == names[static_cast<std::size_t>(index.Introducers[a])])
      index.ExactChords[a].push_back(chord);
  }
  return index;
}
