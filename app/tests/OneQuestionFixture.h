#pragma once
// The real window over a library of one menu of one question, so that a test is finished with
// one answer: for tests of what happens to finished tests on the way to the files.

#include <QDir>
#include <QFile>
#include <filesystem>
#include <memory>

#include "FormFixture.h"

class TOneQuestionFixture : public TFormFixture {
 protected:
  // A library of one menu of one question, so a test is finished with one answer.
  void SaveOneQuestionMenu(const QString& folder) {
    TMenuManager menus;
    auto menu = std::make_unique<TTrainingMenu>();
    menu->Title = "one";
    menu->QuestionCount = 1;
    const std::int32_t first[] = {60, 64, 67}, second[] = {62, 65, 69};
    menu->AddChord(first, "A");
    menu->AddChord(second, "B");
    menus.Add(std::move(menu));
    menus.SaveToFile(QFile::encodeName(QDir(folder).filePath("menus.dat")).toStdString());
  }

  // The window on folder, as the fixture's Start makes it.
  void StartOn(const QString& folder) {
    Form = std::make_unique<TForm1>(
        folder,
        [this] { return std::make_unique<TRecordingMidiOutput>(PortNames, Midi, MidiClock); },
        [this](const QString& text) { Reports << text; }, nullptr, &Clock, MidiClock);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Clock.Advance(0);
  }

  // Selects the menu, starts a test, runs the lead-in and answers its one question.
  // Pressed, not clicked at a place: a window smaller than its design scrolls its pages, so a
  // control may lie outside the part shown.
  void FinishOneTest(int answer) {
    List("ListBox3")->setCurrentRow(0);
    Clock.Advance(0);
    Button("Button3")->click();
    ASSERT_EQ(Button("Button3")->text(), "中止");
    Clock.Advance(2000);
    ASSERT_EQ(Form->Trainer().Position(), 0);
    AnswerButtons().at(answer)->click();
    ASSERT_EQ(Button("Button3")->text(), "スタート");
  }

  // records.dat of `count` tests of the one-question menu, as this program writes it.
  QByteArray HistoryFile(int count) {
    TMenuManager menus;
    menus.LoadFromFile(PathOf("menus.dat").toStdString());
    TRecordManager history;
    for (int i = 0; i < count; ++i) {
      TTestRecord record;
      record.Prepare(menus.Items(0));
      history.Add(record);
    }
    const std::string path = PathOf("made.dat").toStdString();
    history.SaveToFile(path);
    const QByteArray bytes = ReadFile("made.dat");
    std::filesystem::remove(path);
    return bytes;
  }

  // The entries records.dat in folder holds now (-1 while it is missing or not whole).
  static int EntriesOnDisk(const QString& folder) {
    const std::string path = QFile::encodeName(QDir(folder).filePath("records.dat")).toStdString();
    if (!std::filesystem::exists(path)) return -1;
    try {
      TRecordManager records;
      records.LoadFromFile(path);
      return records.Count();
    } catch (const std::exception&) {
      return -1;
    }
  }
};
