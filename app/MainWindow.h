#pragma once
// The main window: six tabs (settings, test, results and three hidden authoring tabs), the
// status line, four timers and the four long-lived objects of the program.
//
// Every handler runs inside Guard: a failure becomes one call of the error reporter and the
// window goes on; nothing throws through Qt's event loop.

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Controls.h"
#include "DataFolders.h"
#include "MidiDevice.h"
#include "StringGrid.h"
#include "Timer.h"
#include "TrainingCore.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSlider;
class QStatusBar;
class QWidget;
class TFlowPanel;
class THistoryListModel;
class TCourseTab;
class TLearners;
class TPageControl;
class TProgressTab;

// Timer2's and Timer3's tag while they have seen no selection of their list yet: at start and
// after every change of the menu library. No list index is ever this value.
inline constexpr std::int32_t kNoSelectionSeen = -255;

// Shows the text of a failure to the learner (a message box in the program, a list in tests).
using TErrorReporter = std::function<void(const QString&)>;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // folders: where config.ini, menus.dat and records.dat live (one folder converts to both).
  // ports: makes the MIDI output the device plays through. reporter: shows failures. clock: drives
  // the four timers; nullptr means the system clock. A clock passed in must outlive the window.
  // midiClock: the MIDI sender's clock; nullptr means the steady clock. records: the history,
  // when its reading began before the window (LoadHistory of RecordsFileName()).
  TForm1(const TDataFolders& folders, TMidiOutputFactory ports, TErrorReporter reporter,
         QWidget* parent = nullptr, TTimerClock* clock = nullptr,
         std::shared_ptr<TMidiClock> midiClock = nullptr, std::future<TLoadedHistory> records = {});
  // Writes menus.dat, records.dat and config.ini, each whatever happened to the one before, then
  // releases the answer buttons, the device, the trainer, the history and the library.
  ~TForm1() override;

  // The files of this window's learner (TDataFolders).
  std::string ConfigFileName() const { return FFolders.ConfigFile(); }
  std::string RecordsFileName() const { return FFolders.RecordsFile(); }
  std::string MenusFileName() const { return FFolders.MenusFile(); }
  std::string JournalFileName() const { return FFolders.JournalFile(); }
  std::string PendingRecordsFileName() const { return FFolders.PendingRecordsFile(); }
  std::string CourseFileName() const { return FFolders.CourseFile(); }

  // The learners on the settings page (LearnersTab.cpp). Without them the page shows no list of
  // learners and the window is the one learner's.
  struct TLearnerHooks {
    TLearners* List = nullptr;  // owned by whoever makes the windows; outlives this one
    // Asks for learner index's window in place of this one (after this one's saves).
    std::function<void(int)> SwitchTo;
    // A name typed by the learner (label: what is asked, text: the proposal); empty: cancelled.
    std::function<std::optional<QString>(const QString& label, const QString& text)> AskName;
    std::function<bool(const QString& question)> AskYesNo;  // true: yes
  };
  void AttachLearners(TLearnerHooks hooks);
  // A test is under way (Timer1 runs it): the learner is not to change.
  bool TestRunning() const;

  // Read-only views for tests and tools.
  const TMenuManager& Menus() const { return *FMenus; }
  const TRecordManager& Records() const { return *FRecords; }
  const TTrainer& Trainer() const { return *FTrainer; }

 private:
  // Runs fn unless the window is closing; a std::exception (or anything else) thrown by it goes
  // to the error reporter.
  template <typename F>
  void Guard(F&& fn) noexcept {
    if (!FClosing) Reporting(fn);
  }
  // Runs fn, also while closing; what it throws goes to the error reporter.
  template <typename F>
  void Reporting(F&& fn) noexcept {
    ReportFailures(fn, [this](const QString& text) { Report(text); });
  }
  void Report(const QString& text) noexcept;

  // Window description (Form1Layout.cpp).
  void BuildControls();
  void ConnectHandlers();
  void OrderTabStops();  // the Tab order of every page, the current answer buttons included
  bool eventFilter(QObject* watched, QEvent* event) override;

  // What start-up found of each file, for the saves that follow.
  struct TDataFileState {
    bool Damaged = false;    // could not be read whole: kept aside under another name first
    bool LeftAlone = false;  // this user may not read it: never written over
    bool Behind = false;     // lacks changes the window holds (the history only)
  };

  // Start-up and shutdown (Form1.cpp).
  void FormCreate();
  void FormDestroy();
  void LoadMenus();
  void LoadRecords();
  void CheckFolders();
  void CheckRoom();  // reports a disk too full to keep a finished test
  // leftAloneText: added to the report of a file this user may not read; nullptr: no report.
  bool ReadyToLoad(const std::string& path, TDataFileState& file, const char* leftAloneText);
  bool TakeLoadedHistory(TLoadedHistory& loaded);  // false when the file was not read whole
  void LoadPendingRecords();
  void MergePendingRecords();
  // Whether history holds every entry of run, in order, one after another, at the same times.
  static bool HoldsRun(const TRecordManager& history, const TRecordManager& run);
  // Whether records.dat holds the history as it is now, so the exit need not write it again.
  bool RecordsFileIsCurrent() const;
  // Keeping each change at once (BackgroundSaves.cpp).
  void SaveMenusInBackground();
  void SaveRecordsInBackground();
  void BackgroundSaveFailed(const std::string& text);
  void RetryRecordsSave();  // while the history's file does not hold the history
  // history: the history the journal belongs to, records.dat's or the pending file's; read:
  // whether that history was read whole from its file.
  void RestoreFromJournal(TRecordManager& history, THistoryFile read);
  void KeepInJournal();  // the history's newest entry

  // Status line and page lock (Form1.cpp).
 public:
  void ShowStatus(const QString& text);

 private:
  void Timer4Timer();
  void PageControl1Changing(bool& allowChange);
  // The teacher's switch: shows (true) or hides the three authoring pages.
  void ApplyAuthorSwitch(bool on);
  void MenusChanged();

  // Settings tab (SettingsTab.cpp).
  void Button1Click();
  void StartOpening(int device, std::uint64_t serial);
  // The window reached the screen, or waiting for it took too long: the waiting open starts.
  void WindowReady();
  void DeviceOpened(std::uint64_t serial);
  void FinishOpening();
  void ShowDeviceState();
  // Every few seconds: the port list, and whether the open device still reaches its device.
  void WatchDevice();
  void LookAtDevice();
  void ShowPorts();  // ListBox1 as the device lists its ports, selection kept where it can be
  // The system's ports too, from now on: listing them starts their ALSA and JACK clients, which
  // waits until a learner looks at the list or chose one of them.
  void ListEveryPort();
  void VolumeBarChange();
  void Button6Click();
  void CheckBox1Click();
  void SetCheatAllowed(bool value);
  bool CheatAllowed() const;
  void ReadSettings();
  void WriteSettings();
  void PlayTestChord();

  // Learners (LearnersTab.cpp).
  void BuildLearnerControls();
  void ShowLearners();  // the list and the window title
  void LearnerAddClick();
  void LearnerRenameClick();
  void LearnerDeleteClick();
  void LearnerSwitchClick();

  // Test tab (TestTab.cpp).
  void PlayChord(const TChord& notes);
  void BuildAnswerButtons();
  void Timer2Timer();
  void Button3Click();
  void Timer1Timer();
  void AnswerButtonClick(QObject* sender);
  void Button12Click();
  void StopTest();
  void CheckMenuCanRun(const TTrainingMenu& menu) const;
  void FinishTest();
  // The library's index of a menu SameAs menu, adding a copy when it holds none
  // (CourseLinks.cpp).
  int OfferMenu(const TTrainingMenu& menu);
  // Offers the menu, brings the test page to the front with it selected, and starts a test of it
  // when start is true.
  void PractiseMenu(const TTrainingMenu& menu, bool start);
  void CheckBox3Click();

  // Results tab (ResultsTab.cpp, except the two input handlers in Form1.cpp).
  void RecordsChanged();
  void UpdateScores();
  void StringGrid1DrawCell(QPainter& painter, int column, int row, const QRect& rect,
                           const TGridDrawState& state);
  void ListBox2KeyDown();
  void ListBox2MouseDown();
  // The history entries of the selected lines, the top line first.
  std::vector<std::int32_t> SelectedEntries() const;
  void ConfusionPracticeButtonClick();

  // Menu editor (MenuEditorTab.cpp).
  void Timer3Timer();
  void Button4Click();
  void Button5Click();
  void Button14Click();
  void Button15Click();

  // Chord list tabs (ChordListTabs.cpp). Button7Click serves Button7 and Button8.
  void Button2Click();
  void Button7Click(QObject* sender);
  void Button9Click();
  void Button10Click();
  void Button11Click();

  // The window's controls, each with its role; owned by their Qt parents.
  TPageControl* PageControl1 = nullptr;  // the learner's pages; the authoring ones hidden
  QStatusBar* StatusBar1 = nullptr;  // the status line: one message at a time, cleared by Timer4
  QWidget* TabSheet1 = nullptr;      // "設定": device, instrument, learners
  QWidget* TabSheet2 = nullptr;      // "テスト": the learner takes tests here
  QWidget* TabSheet3 = nullptr;      // "成績": confusion matrix and accuracy of chosen tests
  QWidget* TabSheet4 = nullptr;      // "メニューの作成" (hidden): the menu editor
  QWidget* TabSheet5 = nullptr;      // "メニュー補助" (hidden): chord list generators
  QWidget* TabSheet6 = nullptr;  // "メニュー補助2" (hidden): major triads between two notes
  // TabSheet1 "設定"
  QListWidget* ListBox1 = nullptr;     // the MIDI output devices
  QPushButton* Button1 = nullptr;      // "デバイスの変更": opens the selected device
  QPushButton* Button6 = nullptr;      // "音色の変更": sends Edit1's program, plays a chord
  QLineEdit* Edit1 = nullptr;          // the instrument (program) number
  QLabel* DeviceStateLabel = nullptr;  // the device's state: open, or not open and why
  QLabel* VolumeLabel = nullptr;       // caption of VolumeBar, with its value
  QSlider* VolumeBar = nullptr;        // the built-in synthesizer's volume, 0..100 %
  // "こども向けのボタン": the course's chords as coloured flags
  QCheckBox* ChildButtonsBox = nullptr;
  QLabel* LearnerLabel = nullptr;              // caption of LearnerList
  QListWidget* LearnerList = nullptr;          // the learners; the current one is selected at start
  QPushButton* LearnerAddButton = nullptr;     // "追加": a new learner with folders of their own
  QPushButton* LearnerRenameButton = nullptr;  // "名前の変更" of the selected learner
  QPushButton* LearnerDeleteButton = nullptr;  // "削除": asks, then keeps the files aside
  QPushButton* LearnerSwitchButton = nullptr;  // "切り替え": saves all, opens the selected one
  TLearnerHooks FLearners;
  // TabSheet2 "テスト"
  TFlowPanel* FlowPanel1 = nullptr;  // one answer button per answer of the menu
  QListWidget* ListBox3 = nullptr;   // the menu titles; the selected one is tested
  QPlainTextEdit* Memo2 = nullptr;   // the chosen menu's title
  QLabel* Label2 = nullptr;          // lead-in and question counter
  QPushButton* Button3 = nullptr;    // "スタート" / "中止": starts or stops a test
  QLabel* Label5 = nullptr;          // "トップノートを強調", names ScrollBar1
  QScrollBar* ScrollBar1 = nullptr;  // velocity of the notes below a chord's top note
  QPushButton* Button12 = nullptr;   // "かんにんぐ": shows the current answer in Label3
  QLabel* Label3 = nullptr;          // the last peeked answer name
  QCheckBox* CheckBox1 = nullptr;    // "カンニングをゆるす": shows or hides Button12
  // TabSheet3 "成績"
  TStringGrid* StringGrid1 = nullptr;  // the confusion matrix of the selected tests
  QListView* ListBox2 = nullptr;  // the history, newest first; its lines come from FHistoryLines
  THistoryListModel* FHistoryLines = nullptr;
  QPlainTextEdit* Memo1 = nullptr;  // the accuracy lines of the selected tests
  // "取り違えを練習": a menu of the selection's most confused pair
  QPushButton* ConfusionPracticeButton = nullptr;
  // TabSheet4 "メニューの作成"
  QListWidget* ListBox4 = nullptr;  // the menu titles, for editing
  QPushButton* Button4 = nullptr;   // "ついか": adds a menu from Edit2, Memo3, Memo4
  QPushButton* Button5 = nullptr;   // "さくじょ": deletes the selected menu
  QLabel* Label4 = nullptr;         // "問題数", names Edit2
  QLineEdit* Edit2 = nullptr;       // the question count of the edited menu
  QPlainTextEdit* Memo3 = nullptr;  // the title of the edited menu
  QPlainTextEdit* Memo4 = nullptr;  // the chord lines of the edited menu
  QPushButton* Button14 = nullptr;  // "書き出し": writes menus to a menu file
  QPushButton* Button15 = nullptr;  // "読み込み": adds the menus of a menu file to the library
  // TabSheet5 "メニュー補助"
  QPushButton* Button2 = nullptr;   // "たんおん": single notes into Memo5
  QPushButton* Button7 = nullptr;   // "わおんのとっぷ": triads down from a top note
  QPushButton* Button8 = nullptr;   // "わおんのるーと": triads up from a bottom note
  QPushButton* Button9 = nullptr;   // "学習用和音": major-triad notes per root, for study
  QPushButton* Button10 = nullptr;  // "CFGの転回形": inversions of five major triads, appended
  QPlainTextEdit* Memo5 = nullptr;  // the generated chord list
  // TabSheet6 "メニュー補助2"
  QLabel* Label1 = nullptr;         // "最低音、最高音、ルート", names Edit3 to Edit5
  QPushButton* Button11 = nullptr;  // "メジャーコード": major triads from Edit5 within Edit3..Edit4
  QLineEdit* Edit3 = nullptr;       // the lowest note
  QLineEdit* Edit4 = nullptr;       // the highest note
  QLineEdit* Edit5 = nullptr;       // the root note
  QPlainTextEdit* Memo6 = nullptr;  // the generated chord list
  // TabSheet7 "推移": the learner's progress over time, after "成績"
  TProgressTab* TabSheet7 = nullptr;
  // TabSheet8 "コース": the children's course, after "推移"
  TCourseTab* TabSheet8 = nullptr;
  // Timers
  TTimer* Timer1 = nullptr;  // runs a test; enabled exactly while one runs
  TTimer* Timer2 = nullptr;  // follows the selection of ListBox3
  TTimer* Timer3 = nullptr;  // follows the selection of ListBox4
  TTimer* Timer4 = nullptr;  // clears the status line 2 s after a message

  // The four long-lived objects: FormCreate makes FMenus, FRecords, FTrainer and FDevice in that
  // order, and the destructor releases them in the reverse order.
  std::unique_ptr<TMidiDevice> FDevice;
  std::unique_ptr<TTrainer> FTrainer;
  std::unique_ptr<TRecordManager> FRecords;
  std::unique_ptr<TMenuManager> FMenus;

  TDataFolders FFolders;
  TMidiOutputFactory FPorts;
  std::shared_ptr<TMidiClock> FMidiClock;
  TErrorReporter FReporter;
  std::unique_ptr<TTimerClock> FOwnClock;  // the system clock when none was passed in
  TTimerClock* FClock = nullptr;
  std::unique_ptr<TTimerClock::TAlarm> FTestChordAlarm;  // the 100 ms wait of Button6Click
  std::unique_ptr<TTimerClock::TAlarm> FRetryAlarm;      // checks that the history's save landed
  // Opening a device can take a while (the built-in synthesizer loads its sounds and starts its
  // audio output), so it runs here, away from the window; see Button1Click.
  std::thread FOpenThread;
  std::uint64_t FOpenSerial = 0;  // counts the opens asked for
  int FOpenDevice = -1;           // the device of the newest open asked for
  bool FOpenRunning = false;      // FOpenThread is opening; a newer open waits for its end
  QString FOpenName;              // the port of the newest open started
  std::string FShownLoss;         // why DeviceStateLabel says the open port is lost; empty: not
  // The first open waits until the window is on the screen; while it waits, the window's
  // exposure is watched (WindowReady).
  bool FOpenWaitsForWindow = true;
  bool FWaitingForWindow = false;
  std::unique_ptr<TTimerClock::TAlarm> FDeviceLookAlarm;  // LookAtDevice
  TChord FTestChord;
  TDataFileState FMenusFile;
  TDataFileState FRecordsFile;
  TDataFileState FConfigFile;
  // Where the history is saved: records.dat, or the pending file while records.dat cannot be
  // read; empty when neither can be used (nothing of the session is kept).
  std::string FHistoryFile;
  bool FStarted = false;  // start-up has finished: from now on each change is saved at once
  // Counts the history's changes, the load's included: a state of the history and of
  // records.dat once it holds that state (read whole at start-up, or saved in the background).
  std::uint64_t FRecordsVersion = 0;
  std::optional<TBackgroundSaver::TLanded> FRecordsAsLoaded;
  std::future<TLoadedHistory> FPreloadedRecords;  // taken by LoadRecords
  // Each finished test, kept at once until a save of records.dat holds it. Shared with the
  // saves in flight, which tell it when they have landed.
  std::shared_ptr<THistoryJournal> FJournal;
  bool FJournalFailing = false;  // its failure is told once, not after every test
  bool FClosing = false;         // set by the destructor: handlers no longer run
  // Writes menus.dat and records.dat after each change, away from the window. Last, so it goes
  // first and nothing it tells arrives at a window half gone.
  TBackgroundSaver FSaver{[this](const std::string& text) { BackgroundSaveFailed(text); }};
};
