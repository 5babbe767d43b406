/*
 * Scans the arguments in order and answers the first one that asks for help or the version,
 * leaving all others unjudged.
 */
#include "CommandLine.h"

#include <string_view>

#ifndef TONFALO_VERSION
// Must be a string literal, since the version line joins it to its neighbours at compile time.
#define TONFALO_VERSION "unknown"
#endif

namespace {

constexpr std::string_view kHelp =
    "使い方: tonfalo [--help | --version]\n"
    "\n"
    "和音を聞いて名前を当てる、絶対音感の練習プログラムです。\n"
    "引数なしで起動するとウィンドウを開きます。\n"
    "\n"
    "  --help     この説明を表示して終了します\n"
    "  --version  バージョンを表示して終了します\n"
    "\n"
    "設定は config.ini、メニューは menus.dat、成績は records.dat に保存します。\n"
    "実行ファイルと同じフォルダーにこの三つのどれか、または portable という名前の\n"
    "ファイルがあれば、そのフォルダーを使います。なければ config.ini を\n"
    "$XDG_CONFIG_HOME/tonfalo (既定は ~/.config/tonfalo) に、menus.dat と records.dat を\n"
    "$XDG_DATA_HOME/tonfalo (既定は ~/.local/share/tonfalo) に置きます。\n";

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i] ? argv[i] : "";
    if (argument == "--help") {
      out << kHelp << std::flush;
      // The flush comes first, so that a failed write already shows in the stream's state.
      return out ? 0 : 1;
    }
    if (argument == "--version") {
      out << "Tonfalo " TONFALO_VERSION "\n" << std::flush;
      return out ? 0 : 1;
    }
  }
  return std::nullopt;
}
