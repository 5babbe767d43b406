// The built-in synthesizer reads the General MIDI SoundFont one program at a time: every program
// and drum kit sounds exactly as from the whole file, only the programs played are read, and a
// file whose structure is not read here still plays, read whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "FluidHandles.h"
#include "MidiDevice.h"
#include "ProgramLoader.h"
#include "SoundFontPresets.h"
#include "SynthEngine.h"
#include "TempFolder.h"

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kDrumChannel = 9;
constexpr int kFrames = 9600;  // 200 ms at 48 kHz

std::uint32_t Dword(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void PutDword(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// The offset of a chunk's header in the font's pdta list.
std::size_t FindChunk(const std::string& font, const char* id) {
  const std::size_t pdta = font.find("pdta");
  std::size_t at = pdta + 4;
  while (font.compare(at, 4, id) != 0) at += 8 + Dword(font, at + 4);
  return at;
}

// The font with `count` bytes taken out at `at`, inside the chunk at `chunk`: the sizes of that
// chunk, the pdta list and the RIFF file shrink with it.
std::string WithBytesRemoved(std::string font, std::size_t chunk, std::size_t at,
                             std::size_t count) {
  font.erase(at, count);
  const std::size_t pdta = font.find("pdta") - 8;
  for (const std::size_t size : {std::size_t{4}, pdta + 4, chunk + 4})
    PutDword(font, size, static_cast<std::uint32_t>(Dword(font, size) - count));
  return font;
}

class SoundFontFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kSoundFont));
    ASSERT_FALSE(FFolder.Path().empty());
  }
  std::string PathOf(const std::string& name) const { return FFolder.PathOf(name); }
  TTempFolder FFolder;
};

// Two synthesizers alike: one reads the whole file, the other program by program.
struct TSynthPair {
  TSynthPair() : Loader(kSoundFont) {
    for (TFluidSettings* settings : {&WholeSettings, &ByProgramSettings}) {
      settings->reset(new_fluid_settings());
      fluid_settings_setnum(settings->get(), "synth.sample-rate", 48000);
      fluid_settings_setint(settings->get(), "synth.dynamic-sample-loading", 1);
    }
    Whole.reset(new_fluid_synth(WholeSettings.get()));
    ByProgram.reset(new_fluid_synth(ByProgramSettings.get()));
    EXPECT_NE(fluid_synth_sfload(Whole.get(), kSoundFont, 1), FLUID_FAILED);
    Loader.AddLoaderTo(ByProgram.get(), ByProgramSettings.get());
    EXPECT_TRUE(Loader.LoadProgram(ByProgram.get(), 0));
    fluid_synth_program_reset(ByProgram.get());
  }
  // The same messages to both; a program change loads its program first, as the engine does.
  void ProgramChange(int channel, int program) {
    Loader.LoadProgram(ByProgram.get(), program);
    for (fluid_synth_t* synth : {Whole.get(), ByProgram.get()})
      fluid_synth_program_change(synth, channel, program);
  }
  void Notes(int channel, const std::vector<int>& keys, bool on) {
    for (fluid_synth_t* synth : {Whole.get(), ByProgram.get()})
      for (const int key : keys) {
        if (on) {
          fluid_synth_noteon(synth, channel, key, 110);
        } else {
          fluid_synth_noteoff(synth, channel, key);
        }
      }
  }
  // Renders both; the largest difference between them.
  float RenderedDifference(int frames) {
    std::vector<float> whole(2 * static_cast<std::size_t>(frames)), byProgram(whole.size());
    fluid_synth_write_float(Whole.get(), frames, whole.data(), 0, 2, whole.data(), 1, 2);
    fluid_synth_write_float(ByProgram.get(), frames, byProgram.data(), 0, 2, byProgram.data(), 1,
                            2);
    float difference = 0, loudest = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      difference = std::max(difference, std::fabs(whole[i] - byProgram[i]));
      loudest = std::max(loudest, std::fabs(whole[i]));
    }
    Loudest = std::max(Loudest, loudest);
    return difference;
  }

  TProgramLoader Loader;
  TFluidSettings WholeSettings, ByProgramSettings;
  TFluidSynth Whole, ByProgram;
  float Loudest = 0;
};

TEST(ProgramLoader, EveryProgramAndDrumKitSoundsExactlyAsFromTheWholeFile) {
  ASSERT_TRUE(std::filesystem::exists(kSoundFont));
  TSynthPair pair;
  for (int program = 0; program < 128; ++program) {
    SCOPED_TRACE("program " + std::to_string(program));
    pair.ProgramChange(0, program);
    // Drum kits exist for a few programs only; the others fall back to the standard kit.
    pair.ProgramChange(kDrumChannel, program);
    pair.Notes(0, {48, 64, 67, 84}, true);
    pair.Notes(kDrumChannel, {36, 38, 42, 49}, true);
    EXPECT_EQ(pair.RenderedDifference(kFrames), 0.0f);
    pair.Notes(0, {48, 64, 67, 84}, false);
    pair.Notes(kDrumChannel, {36, 38, 42, 49}, false);
    EXPECT_EQ(pair.RenderedDifference(kFrames), 0.0f);
  }
  EXPECT_GT(pair.Loudest, 0.05f);  // both sounded
  // A bank the font lacks on a melodic channel falls back to bank 0, as with the whole file.
  for (fluid_synth_t* synth : {pair.Whole.get(), pair.ByProgram.get()})
    fluid_synth_bank_select(synth, 1, 8);
  pair.ProgramChange(1, 19);
  pair.Notes(1, {60, 63, 67}, true);
  EXPECT_EQ(pair.RenderedDifference(kFrames), 0.0f);
}

TEST(ProgramLoader, AProgramIsReadOnceAndOnlyWhenChosen) {
  TSynthPair pair;
  EXPECT_EQ(pair.Loader.Loaded(), std::vector<int>{0});
  pair.ProgramChange(0, 40);
  pair.ProgramChange(3, 40);
  pair.ProgramChange(kDrumChannel, 25);
  EXPECT_EQ(pair.Loader.Loaded(), (std::vector<int>{0, 25, 40}));
  EXPECT_EQ(fluid_synth_sfcount(pair.ByProgram.get()), 3);
}

TEST_F(SoundFontFiles, ASubsetIsASoundFontOfThatProgramsPresetsAlone) {
  const TSoundFontPresets presets(kSoundFont);
  std::vector<int> all(128);
  for (int program = 0; program < 128; ++program) all[static_cast<std::size_t>(program)] = program;
  EXPECT_EQ(presets.Programs(), all);

  const auto subset = presets.Subset(25);  // the steel guitar, and the TR 808 kit
  ASSERT_NE(subset, nullptr);
  std::string bytes(subset->Size(), '\0');
  ASSERT_TRUE(subset->Read(0, bytes.data(), bytes.size()));
  EXPECT_FALSE(subset->Read(1, bytes.data(), bytes.size()));
  // The samples are the original's, where they were; the structure is small.
  const std::string font = ReadFileBytes(kSoundFont);
  EXPECT_EQ(bytes.compare(12, font.find("pdta") - 8 - 12, font, 12, font.find("pdta") - 8 - 12), 0);
  EXPECT_EQ(Dword(bytes, 4), bytes.size() - 8);
  const std::size_t structure = font.find("pdta") - 8;
  EXPECT_LT(subset->Structure().size(), (font.size() - structure) / 10);

  // Written out, it reads back with only that program, in both banks.
  WriteFileBytes(PathOf("25.sf2"), bytes);
  EXPECT_EQ(TSoundFontPresets(PathOf("25.sf2")).Programs(), std::vector<int>{25});
  TFluidSettings settings(new_fluid_settings());
  // As the engine reads it: loading every sample at once would run FluidSynth's OpenMP tasks.
  fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
  TFluidSynth synth(new_fluid_synth(settings.get()));
  const int id = fluid_synth_sfload(synth.get(), PathOf("25.sf2").c_str(), 0);
  ASSERT_NE(id, FLUID_FAILED);
  fluid_sfont_t* sfont = fluid_synth_get_sfont_by_id(synth.get(), id);
  EXPECT_NE(fluid_sfont_get_preset(sfont, 0, 25), nullptr);
  EXPECT_NE(fluid_sfont_get_preset(sfont, 128, 25), nullptr);
  EXPECT_EQ(fluid_sfont_get_preset(sfont, 0, 0), nullptr);
}

// Files whose structure is not read here; FluidSynth says what is wrong with those it refuses.
TEST_F(SoundFontFiles, AFileNotLaidOutAsExpectedIsTurnedAway) {
  const std::string font = ReadFileBytes(kSoundFont);
  const std::size_t igen = FindChunk(font, "igen");
  const std::size_t ibag = FindChunk(font, "ibag");
  const std::size_t pgen = FindChunk(font, "pgen");
  std::string badInstrument = font, badBags = font, badSize = font, noPdta = font;
  // The first preset's zone names an instrument past the last.
  for (std::size_t gen = pgen + 8;; gen += 4)
    if (font[gen] == 41 && font[gen + 1] == 0) {
      badInstrument[gen + 2] = static_cast<char>(0xFF);
      badInstrument[gen + 3] = static_cast<char>(0x7F);
      break;
    }
  badBags[ibag + 8 + 4] =
      static_cast<char>(0xFF);  // the second zone's generators before the first's
  badBags[ibag + 8 + 5] = static_cast<char>(0xFF);
  PutDword(badSize, 4, Dword(font, 4) + 2);
  noPdta.replace(font.find("pdta"), 4, "pdtb");
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {{"instrument", badInstrument}, {"bags", badBags},
               {"riff-size", badSize},        {"no-pdta", noPdta},
               {"cut", font.substr(0, igen)}, {"empty", ""}};
  for (const auto& [name, bytes] : cases) {
    WriteFileBytes(PathOf(name), bytes);
    EXPECT_THROW(TSoundFontPresets{PathOf(name)}, std::runtime_error) << name;
  }
  EXPECT_THROW(TSoundFontPresets{PathOf("missing")}, std::runtime_error);
}

TSynthOptions OfflineOptions(const std::string& soundFont) {
  TSynthOptions options;
  options.SoundFont = soundFont;
  options.AudioDrivers = {};
  options.SampleRate = 48000;
  options.LatencyMs = 10;
  return options;
}

// A program change on channel 0 and a chord on it; the loudest sample of 300 ms.
float PlayChord(TSynthEngine& engine, int program) {
  engine.Send(TMidiChannel::MakeShortMessage(0, kProgramChangeStatus,
                                             static_cast<std::uint8_t>(program), 0),
              0.0);
  for (std::uint8_t note : {60, 64, 67})
    engine.Send(TMidiChannel::MakeShortMessage(0, kNoteOnStatus, note, 100), 0.0);
  std::vector<float> left(14400), right(14400);
  engine.Render(left.data(), right.data(), 14400);
  float loudest = 0;
  for (const float sample : left) loudest = std::max(loudest, std::fabs(sample));
  return loudest;
}

TEST(SynthEnginePrograms, TheEngineReadsTheProgramsItPlays) {
  TSynthEngine engine(OfflineOptions(kSoundFont));
  EXPECT_EQ(engine.LoadedPrograms(), std::vector<int>{0});
  EXPECT_GT(PlayChord(engine, 73), 0.01f);
  EXPECT_EQ(engine.LoadedPrograms(), (std::vector<int>{0, 73}));
}

// The modulator chunk without its terminal record: FluidSynth takes it, our reading does not.
TEST_F(SoundFontFiles, TheEngineReadsAWholeFileWhoseStructureItDoesNotRead) {
  const std::string font = ReadFileBytes(kSoundFont);
  const std::size_t pmod = FindChunk(font, "pmod");
  const std::string odd = WithBytesRemoved(font, pmod, pmod + 8 + Dword(font, pmod + 4) - 10, 10);
  WriteFileBytes(PathOf("odd.sf2"), odd);
  EXPECT_THROW(TSoundFontPresets{PathOf("odd.sf2")}, std::runtime_error);
  TSynthEngine engine(OfflineOptions(PathOf("odd.sf2")));
  EXPECT_TRUE(engine.LoadedPrograms().empty());
  EXPECT_GT(PlayChord(engine, 73), 0.01f);
}

}  // namespace
