// Feeds menus.dat payloads to the menu library's loader. The loader may refuse any input with
// one of the core's failures; it must never crash, hang or allocate without bound, and what it
// does keep must write back as the very bytes it was read from.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "ByteStream.h"
#include "FuzzSupport.h"
#include "MenuManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchFolder() + "/menus.dat";
  WritePayloadFile(path, data, size);
  TMenuManager menus;
  try {
    menus.LoadFromFile(path);
  } catch (const std::runtime_error&) {
    return 0;  // refused: EReadError, ECompressionError, EFileError
  } catch (const std::out_of_range&) {
    return 0;  // ERangeError
  }
  // Read whole: the menus written back are the payload's own bytes after the count, and every
  // menu answers the questions the window asks of it.
  TMemoryStream again;
  for (std::int32_t i = 0; i < menus.Count(); ++i) {
    const TTrainingMenu& menu = menus.Items(i);
    menu.SaveToStream(again);
    const auto names = menu.AnswerNames();
    if (static_cast<std::int32_t>(names.size()) != menu.AnswerCount()) std::abort();
    for (std::int32_t c = 0; c < menu.ChordCount(); ++c) {
      if (menu.AnswerOf(c) < 0 || menu.AnswerOf(c) >= menu.AnswerCount()) std::abort();
    }
  }
  const auto& bytes = again.Data();
  if (size < 4 || bytes.size() > size - 4 ||
      (!bytes.empty() && std::memcmp(bytes.data(), data + 4, bytes.size()) != 0))
    std::abort();
  return 0;
}
