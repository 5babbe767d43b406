#pragma once
// The real main window on a temporary folder, with a recording MIDI port and a manual timer
// clock: tests move the window's time by hand and read what went out to the port.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CombinedMidiOutput.h"
#include "FlowLayout.h"
#include "MainWindow.h"
#include "OnDemandMidiOutput.h"
#include "RecordingMidiOutput.h"
#include "Timer.h"

// The MIDI sender's time for tests: every pause of the sender is exactly one millisecond, so
// the passes, and the times the recording port stamps, follow the queue and not the load of the
// machine. The sender runs about fifty times faster than real time.
class TSteppingMidiClock final : public TMidiClock {
 public:
  std::uint32_t Now() override { return FNow.load(); }
  void Sleep() override {
    std::this_thread::sleep_for(std::chrono::microseconds(20));
    FNow.fetch_add(1);
  }

 private:
  std::atomic<std::uint32_t> FNow{1000};
};

class TFormFixture : public ::testing::Test {
 protected:
  // Port 0 is named like the built-in synthesizer, so the lists look as in the program.
  std::vector<std::string> PortNames = {"内蔵シンセサイザー", "Port B"};
  std::shared_ptr<TMidiRecord> Midi = std::make_shared<TMidiRecord>();
  // When not empty, ports listed after PortNames only once the window asks for every port, as
  // the system's are; KeptBackMade counts how often their output was made.
  std::vector<std::string> KeptBackPortNames;
  std::shared_ptr<TMidiRecord> KeptBackMidi = std::make_shared<TMidiRecord>();
  std::shared_ptr<int> KeptBackMade = std::make_shared<int>(0);
  std::shared_ptr<TSteppingMidiClock> MidiClock = std::make_shared<TSteppingMidiClock>();
  QStringList Reports;
  TManualTimerClock Clock;
  QTemporaryDir Folder;
  std::unique_ptr<TForm1> Form;  // last: goes before the clock and the folder

  void TearDown() override { Form.reset(); }

  QString PathOf(const QString& name) const { return QDir(Folder.path()).filePath(name); }

  void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(PathOf(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  QByteArray ReadFile(const QString& name) const {
    QFile file(PathOf(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

  bool Exists(const QString& name) const { return QFile::exists(PathOf(name)); }

  // Creates the window (start-up runs inside) and shows it. records: the history as the
  // program reads it before the window, when given.
  void Start(bool show = true, std::future<TLoadedHistory> records = {}) {
    ASSERT_TRUE(Folder.isValid());
    Form = std::make_unique<TForm1>(
        Folder.path(), [this] { return MakePorts(); },
        [this](const QString& text) { Reports << text; }, nullptr, &Clock, MidiClock,
        std::move(records));
    if (show) {
      Form->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    Clock.Advance(0);  // the first turn of the event loop: the list watchers look once
  }

  std::unique_ptr<TMidiOutput> MakePorts() {
    auto listed = std::make_unique<TRecordingMidiOutput>(PortNames, Midi, MidiClock);
    if (KeptBackPortNames.empty()) return listed;
    std::vector<std::unique_ptr<TMidiOutput>> parts;
    parts.push_back(std::move(listed));
    parts.push_back(std::make_unique<TOnDemandMidiOutput>([this] {
      ++*KeptBackMade;
      return std::make_unique<TRecordingMidiOutput>(KeptBackPortNames, KeptBackMidi, MidiClock);
    }));
    return std::make_unique<TCombinedMidiOutput>(std::move(parts));
  }

  // Closes and destroys the window: the saves of shutdown run.
  void Exit() {
    if (!Form) return;
    Form->close();
    Form.reset();
  }

  template <class T>
  T* Find(const char* name) const {
    T* found = Form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
  QLabel* Label(const char* name) const { return Find<QLabel>(name); }
  QListWidget* List(const char* name) const { return Find<QListWidget>(name); }
  TTimer* Timer(const char* name) const { return Find<TTimer>(name); }
  QString Status() const { return Find<QStatusBar>("StatusBar1")->currentMessage(); }

  QList<QPushButton*> AnswerButtons() const {
    return Find<TFlowPanel>("FlowPanel1")->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
  }

  void Click(QPushButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Clicks a line of a list as the learner does.
  void ClickLine(QAbstractItemView* list, int row) {
    ASSERT_NE(list, nullptr);
    ASSERT_LT(row, list->model()->rowCount());
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  }

  // Waits (in real time: the MIDI sender runs on its own clock) until the port has seen at least
  // count messages.
  bool WaitForMidi(std::size_t count) const {
    return QTest::qWaitFor([&] { return Midi->Count() >= count; }, 10000);
  }
};

// Readable MIDI messages for test failures.
inline std::uint32_t NoteOn(std::uint8_t note, std::uint8_t velocity) {
  return 0x90u | (static_cast<std::uint32_t>(note) << 8) |
         (static_cast<std::uint32_t>(velocity) << 16);
}
inline std::uint32_t ProgramChange(std::uint8_t program) {
  return 0xC0u | (static_cast<std::uint32_t>(program) << 8);
}
inline std::uint32_t AllSoundOff(std::uint8_t channel) { return 0xB0u + channel + (120u << 8); }
inline std::uint8_t StatusOf(std::uint32_t message) { return message & 0xFFu; }
inline std::uint8_t Data1Of(std::uint32_t message) { return (message >> 8) & 0xFFu; }
inline std::uint8_t Data2Of(std::uint32_t message) { return (message >> 16) & 0xFFu; }
