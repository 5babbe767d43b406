// Writes the seed corpora of the fuzz targets with the program's own writers:
//   make_seeds FOLDER  ->  FOLDER/menus/*, FOLDER/records/*, FOLDER/journal/*, FOLDER/inifile/*
// Data file seeds are payloads (the fuzz targets wrap them in zlib themselves).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Cp932.h"
#include "HistoryJournal.h"
#include "IniFile.h"
#include "JournalFuzz.h"
#include "MenuManager.h"
#include "Random.h"
#include "RecordManager.h"
#include "TestBytes.h"
#include "Trainer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The payload of a compressed data file.
std::string Inflate(const std::string& packed) {
  const TBytes payload = Decompress(TBytes(packed.begin(), packed.end()));
  return std::string(payload.begin(), payload.end());
}

std::unique_ptr<TTrainingMenu> SmallMenu(const char* title, int count, int chords) {
  auto menu = std::make_unique<TTrainingMenu>();
  menu->Title = Cp932FromUtf8(title);
  menu->QuestionCount = count;
  const char* names[] = {"ドミソ4", "ファラド4", "シレソ3", "c4", "C4"};
  for (int i = 0; i < chords; ++i) {
    const std::vector<std::int32_t> notes = {60 + i, 64 + i, 67 + i};
    menu->AddChord(notes, Cp932FromUtf8(names[i % 5]));
  }
  return menu;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  const fs::path root = argv[1];
  for (const char* name : {"menus", "records", "journal", "inifile"})
    fs::create_directories(root / name);
  const fs::path scratch = root / "scratch.dat";
  RandomSeed(1);

  // menus.dat: empty, the default menu, and a few small menus.
  {
    TMenuManager menus;
    menus.SaveToFile(scratch.string());
    WriteAll(root / "menus" / "empty", Inflate(ReadAll(scratch)));
    menus.Add(MakeDefaultMenu());
    menus.SaveToFile(scratch.string());
    WriteAll(root / "menus" / "default", Inflate(ReadAll(scratch)));
    menus.Add(SmallMenu("二つめ\r\nの題", 3, 5));
    menus.Add(SmallMenu("", 0, 0));
    menus.SaveToFile(scratch.string());
    WriteAll(root / "menus" / "three", Inflate(ReadAll(scratch)));
  }

  // menus.dat beyond 4 KB: a title and a chord name as long as a menu may hold, and a menu of
  // many chords with many answers.
  {
    TMenuManager menus;
    auto longest = SmallMenu("", 30, 3);
    while (longest->Title.size() + 24 <= TTrainingMenu::kMaxTextBytes)
      longest->Title += Cp932FromUtf8("長い題の行\r\n");
    longest->Title.resize(TTrainingMenu::kMaxTextBytes, 'x');
    const std::vector<std::int32_t> notes = {48, 55, 64, 67, 72};
    longest->AddChord(notes, std::string(TTrainingMenu::kMaxTextBytes, 'n'));
    menus.Add(std::move(longest));
    menus.SaveToFile(scratch.string());
    WriteAll(root / "menus" / "longtexts", Inflate(ReadAll(scratch)));
    auto many = SmallMenu("和音の多いメニュー", 50, 0);
    for (int i = 0; i < 600; ++i) {
      const std::vector<std::int32_t> chord = {36 + i % 48, 40 + i % 48, 43 + i % 48};
      many->AddChord(chord, Cp932FromUtf8("和音" + std::to_string(i % 300)));
    }
    menus.Clear();
    menus.Add(std::move(many));
    menus.Add(MakeDefaultMenu());
    menus.SaveToFile(scratch.string());
    WriteAll(root / "menus" / "manychords", Inflate(ReadAll(scratch)));
  }

  // records.dat: empty, one finished test, and tests of two menus, one half answered.
  {
    TRecordManager records;
    double time = 46000.5;
    records.Clock = [&] { return time += 0.25; };
    records.SaveToFile(scratch.string());
    WriteAll(root / "records" / "empty", Inflate(ReadAll(scratch)));
    TTrainer trainer;
    auto run = [&](const TTrainingMenu& menu, int answered) {
      trainer.Start(menu);
      for (int i = 0; i < 3; ++i) trainer.Advance(-1);  // lead-in
      for (int q = 0; q < answered; ++q) trainer.Advance(q % 2 ? trainer.CorrectAnswer() : 0);
      records.Add(trainer.Record());
    };
    const auto small = SmallMenu("小", 4, 5);
    run(*small, 4);
    records.SaveToFile(scratch.string());
    WriteAll(root / "records" / "one", Inflate(ReadAll(scratch)));
    run(*MakeDefaultMenu(), 30);
    run(*small, 2);
    records.SaveToFile(scratch.string());
    WriteAll(root / "records" / "three", Inflate(ReadAll(scratch)));

    // The journal, read after the fuzz target's history of two tests (JournalFuzz.h): files as
    // the journal writes them (first byte 0), and the same entries for the target to frame
    // (first byte 5: a header of today's form after both tests).
    const TRecordManager two = JournalFuzzHistory();
    // A journal started on the first `base` tests of `before`, then per place the test of
    // `before` there, or the next test of records past its end.
    auto journalOf = [&](const TRecordManager& before, std::int32_t base,
                         std::initializer_list<std::int32_t> places) {
      fs::remove(scratch);
      TRecordManager start;
      for (std::int32_t i = 0; i < base; ++i) start.Append(before.Items(i), before.TimeOf(i));
      THistoryJournal kept(scratch.string());
      kept.Restore(start, THistoryFile::Whole);
      std::int32_t from = 0;
      for (std::int32_t place : places) {
        if (place < before.Count()) {
          kept.Append(place, before.TimeOf(place), before.Items(place));
        } else {
          kept.Append(place, records.TimeOf(from % records.Count()),
                      records.Items(from % records.Count()));
          ++from;
        }
      }
      return ReadAll(scratch);
    };
    auto raw = [&](const char* name, const std::string& file) {
      WriteAll(root / "journal" / name, std::string(1, '\0') + file);
    };
    // The entries of a journal of today's form as the target frames them.
    auto framed = [&](const char* name, const std::string& file) {
      std::string input(1, '\5');
      for (std::size_t at = 20; at + 8 <= file.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(file[i]); };
        const std::size_t n = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 |
                              static_cast<std::size_t>(byte(at + 3)) << 24;
        input += static_cast<char>(n & 0xff);
        input += static_cast<char>(n >> 8);
        input += file.substr(at + 4, n);
        at += n + 8;
      }
      WriteAll(root / "journal" / name, input);
    };
    const std::string one = journalOf(two, 2, {2});
    const std::string saved = journalOf(two, 1, {1, 2, 3});  // the file holds its first entry
    std::initializer_list<std::int32_t> many = {2,  3,  4,  5,  6,  7,  8,  9,
                                                10, 11, 12, 13, 14, 15, 16, 17};
    const std::string large = journalOf(two, 2, many);  // well over 4 KB
    raw("one", one);
    raw("saved", saved);
    raw("old", "TonfaloJ" + saved.substr(20));
    raw("large", large);
    std::string damaged = large;
    damaged[20 + 30] ^= 0x40;                       // inside the first entry
    damaged.insert(damaged.size() / 2, 512, '\0');  // a block of zeros further on
    damaged.resize(damaged.size() - 7);             // and a last entry cut short
    raw("large-damaged", damaged);
    raw("foreign", journalOf(records, 2, {2, 3}));  // follows another history
    framed("framed", saved);
    framed("framed-large", large);
  }

  // records.dat beyond 4 KB: a long history of three menus, tests of every length up to one of
  // more questions than are drawn at once, some answered only in part.
  {
    TRecordManager records;
    double time = 45000.25;
    records.Clock = [&] { return time += 0.37; };
    const auto small = SmallMenu("小", 4, 5);
    const auto longer = SmallMenu("長いテスト", TTestRecord::kDrawnAtOnce + 20, 4);
    const auto usual = MakeDefaultMenu();
    TTrainer trainer;
    for (int test = 0; test < 60; ++test) {
      const TTrainingMenu& menu = test % 7 == 6 ? *usual : test % 2 ? *longer : *small;
      trainer.Start(menu);
      for (int i = 0; i < 3; ++i) trainer.Advance(-1);  // lead-in
      // The long test is left after a part of its questions; the others run to their end.
      const int answered = &menu == longer.get() ? 40 + test : menu.QuestionCount;
      for (int q = 0; q < answered; ++q) trainer.Advance(q % 3 ? trainer.CorrectAnswer() : 0);
      records.Add(trainer.Record());
    }
    records.SaveToFile(scratch.string());
    WriteAll(root / "records" / "longhistory", Inflate(ReadAll(scratch)));
  }

  // config.ini: as the program writes it, and hand-edited shapes, each led by the key to write.
  {
    const fs::path ini = root / "scratch.ini";
    // Written by the program: before, then "canning" written into it.
    auto seed = [&](const char* name, const std::string& target, const std::string& before) {
      WriteAll(ini, before);
      TIniFile(ini.string()).WriteBool("a", "canning", true);
      WriteAll(root / "inifile" / name, target + ReadAll(ini));
    };
    auto handEdited = [&](const char* name, const std::string& target, const std::string& text) {
      WriteAll(root / "inifile" / name, target + text);
    };
    seed("fresh", "a\ndev\nSynth A\n", "");
    seed("device", "a\ndev\n" + Cp932FromUtf8("内蔵シンセ") + "\n", "[a]\r\ndev=Old\r\n");
    handEdited("hand", "B\nk\n'x\n", "; mine\r\n[A]\r\n  DEV = \"q\" \r\n\r\n[b]\nk=v\n[a]\r\nx=1");
    handEdited("lonecr", "a\nnew\n1\n", "[b]\r\nk=v\r");
    handEdited("midlonecr", "a\ncanning\n1\n", "[a]\r\ncanning=0\rdev=x\r\n[b]\rk=v\r\n");
    // Beyond 4 KB: many sections and keys, comments, repeated names and a long value.
    std::string large = "; written by hand\r\n";
    for (int i = 0; i < 120; ++i) {
      large += "[s" + std::to_string(i % 40) + "]\r\n";
      large += "k" + std::to_string(i) + " = " + std::to_string(i * 7) + (i % 9 ? "\r\n" : "\r");
      large += i % 5 ? "dev='x'\n" : ";dev=y\r\n";
    }
    large += "[a]\r\ndev=" + std::string(2100, 'v') + "\r\ncanning=0\r\n";
    handEdited("large", "a\ndev\nSynth A\n", large);
    fs::remove(ini);
  }
  fs::remove(scratch);
  return 0;
}
