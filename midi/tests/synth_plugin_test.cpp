// The built-in synthesizer as the program lists it: the plug-in is loaded on the first open,
// from a fixed list of folders only, and a plug-in that is missing, broken or of another version
// fails the open with a Japanese reason instead of bringing the program down.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BuiltInSynth.h"
#include "MidiDevice.h"
#include "PluginLibrary.h"

namespace {

namespace fs = std::filesystem;

class SynthPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tonfalo-plugin-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FFolder = pattern;
  }
  void TearDown() override {
    SetPluginFolders({TONFALO_PLUGIN_BUILD_DIR});
    fs::remove_all(FFolder);
  }
  // The reason the built-in synthesizer does not open, or empty when it opens.
  static std::string OpenError() {
    TMidiDevice device(MakeBuiltInSynthOutput(), 16);
    EXPECT_EQ(device.DeviceNames(), std::vector<std::string>{"内蔵シンセサイザー"});
    device.FDeviceID = 0;
    if (device.Open()) return {};
    return device.OpenError();
  }
  fs::path FFolder;
};

TEST_F(SynthPlugin, TheBuildFoldersPluginMakesTheSynthesizer) {
  SetPluginFolders({FFolder.string(), TONFALO_PLUGIN_BUILD_DIR});
  const auto entry =
      reinterpret_cast<TSynthPluginEntry>(PluginEntry(kSynthPluginFile, kSynthPluginEntry));
  const std::unique_ptr<TMidiOutput> synth(entry());
  EXPECT_EQ(synth->PortNames(), std::vector<std::string>{"内蔵シンセサイザー"});
  try {
    synth->OpenPort(1);
    FAIL() << "opened a second port";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "ポート番号 1 はありません");
  }
  // Another version's entry is not there.
  try {
    PluginEntry(kSynthPluginFile, "TonfaloNewSynthOutputV0");
    FAIL() << "found an entry of another version";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "プログラムの部品 " TONFALO_PLUGIN_BUILD_DIR
              "/tonfalo-synth.so はこの版の Tonfalo のものではありません");
  }
}

TEST_F(SynthPlugin, AMissingPluginIsAReasonTheSynthesizerDoesNotOpen) {
  SetPluginFolders({FFolder.string()});
  EXPECT_EQ(OpenError(), "プログラムの部品 tonfalo-synth.so が見つかりません（探した場所: " +
                             FFolder.string() + "）");
}

TEST_F(SynthPlugin, TheCurrentFolderIsNeverSearched) {
  fs::copy_file(fs::path(TONFALO_PLUGIN_BUILD_DIR) / kSynthPluginFile, FFolder / kSynthPluginFile);
  const fs::path before = fs::current_path();
  fs::current_path(FFolder);
  SetPluginFolders({".", ""});
  const std::string error = OpenError();
  fs::current_path(before);
  EXPECT_EQ(error, "プログラムの部品 tonfalo-synth.so が見つかりません（探した場所: ., ）");
}

TEST_F(SynthPlugin, AFileThatIsNoLibraryIsAReasonToo) {
  std::ofstream(FFolder / kSynthPluginFile) << "not a library\n";
  SetPluginFolders({FFolder.string()});
  const std::string error = OpenError();
  const std::string says =
      "プログラムの部品 " + (FFolder / kSynthPluginFile).string() + " を読み込めません: ";
  EXPECT_EQ(error.substr(0, says.size()), says) << error;
}

}  // namespace
