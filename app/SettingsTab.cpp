// Settings tab: the MIDI device, the instrument, the peek permission and config.ini.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "Controls.h"
#include "MainWindow.h"

namespace {
const std::string kSection = "a";
const std::string kDeviceKey = "dev";
const std::string kCheatKey = "canning";
const std::string kVolumeKey = "vol";
constexpr int kFullVolume = 100;           // percent; also what a file without "vol" means
const std::string kAuthorKey = "author";   // read only: 1 shows the authoring pages
constexpr int kProgramChangeWaitMs = 100;  // lets the sender thread send the program change
// How often the window looks at the port list and the open port: a device lost shows within
// this, and a look costs a listing of the ports (a few system calls).
constexpr int kDeviceLookMs = 2000;
// The longest the start-up's open waits for the window to reach the screen.
constexpr int kOpenWaitForWindowMs = 500;

// 1: answer buttons of the course's chords are coloured flags (TFlagButton).
const std::string kChildKey = "child";
}  // namespace

void TForm1::ReadSettings() {
  const TIniFile ini(ConfigFileName());
  const QString device = FromCp932(ini.ReadString(kSection, kDeviceKey, ""));
  const auto find = [&] {
    for (int i = 0; i < ListBox1->count(); ++i)
      if (ListBox1->item(i)->text().compare(device, Qt::CaseInsensitive) == 0) return i;
    return -1;
  };
  int found = -1;
  if (!device.isEmpty()) {
    found = find();
    if (found < 0) {  // may be one of the system's ports, not listed until asked for
      ListEveryPort();
      found = find();
    }
  }
  SelectIndex(ListBox1, found);
  CheckBox1->setChecked(ini.ReadBool(kSection, kCheatKey, true));
  SetCheatAllowed(CheckBox1->isChecked());
  const std::optional<std::int32_t> volume =
      TryStrToInt(ini.ReadString(kSection, kVolumeKey, std::to_string(kFullVolume)));
  VolumeBar->setValue(std::clamp<std::int32_t>(volume.value_or(kFullVolume), 0, kFullVolume));
  VolumeBarChange();  // also when the value stayed: the label and the device hear of it
  ApplyAuthorSwitch(TryStrToInt(ini.ReadString(kSection, kAuthorKey, "")) == 1);
  ChildButtonsBox->setChecked(ini.ReadBool(kSection, kChildKey, false));
}

void TForm1::WriteSettings() {
  TIniFile ini(ConfigFileName());
  const int device = SelectedIndex(ListBox1);
  if (device >= 0) ini.WriteString(kSection, kDeviceKey, ToCp932(ListBox1->item(device)->text()));
  ini.WriteBool(kSection, kCheatKey, CheatAllowed());
  // Full volume is what a file without the key means: it is only written to a file that holds
  // the key already, so a file without it keeps its bytes.
  const bool volumeSaved = ini.ReadString(kSection, kVolumeKey, "\n") != "\n";
  if (volumeSaved || VolumeBar->value() != kFullVolume)
    ini.WriteString(kSection, kVolumeKey, std::to_string(VolumeBar->value()));
  // Off is what a file without the key means: written only once on, or where the key stands.
  const bool childSaved = ini.ReadString(kSection, kChildKey, "\n") != "\n";
  if (childSaved || ChildButtonsBox->isChecked())
    ini.WriteBool(kSection, kChildKey, ChildButtonsBox->isChecked());
}

void TForm1::VolumeBarChange() {
  VolumeLabel->setText(QStringLiteral("音量（内蔵シンセサイザー）: %1 %").arg(VolumeBar->value()));
  FDevice->SetVolume(VolumeBar->value());
}

void TForm1::Button1Click() {
  WatchDevice();
  const int device = SelectedIndex(ListBox1);
  if (device < 0) {
    ShowStatus(QStringLiteral("デバイスを選んでください"));
    return;
  }
  // The device opens on its own thread, started at the next turn of the event loop (at
  // start-up: once the window is on its way to the screen), so the window appears, and goes on
  // answering, at once. The instrument and the test chord follow when the device is open.
  // Meanwhile the window only queues MIDI events, which takes the queue lock and never waits
  // for the device: the open runs without the device lock.
  const std::uint64_t serial = ++FOpenSerial;
  FOpenDevice = device;
  QMetaObject::invokeMethod(
      this, [this, serial] { Guard([&] { StartOpening(FOpenDevice, serial); }); },
      Qt::QueuedConnection);
}

void TForm1::StartOpening(int device, std::uint64_t serial) {
  if (serial != FOpenSerial) return;  // a later press asks for another device
  if (FOpenRunning) return;           // that open's end starts this one; never wait for it here
  // The start-up's open waits until the window is on the screen: loading a device (the built-in
  // synthesizer loads its libraries and sounds) would otherwise compete with the window's first
  // showing for the processor. Not for long: a window kept off the screen opens it anyway.
  if (FOpenWaitsForWindow) {
    QWindow* const window = windowHandle();
    if (window && isVisible() && !window->isExposed()) {
      if (!FWaitingForWindow) {
        FWaitingForWindow = true;
        window->installEventFilter(this);
        QTimer::singleShot(kOpenWaitForWindowMs, this, [this] { Guard([&] { WindowReady(); }); });
      }
      return;
    }
    FOpenWaitsForWindow = false;
    if (FWaitingForWindow) {  // an open asked for since goes ahead of the waiting one
      FWaitingForWindow = false;
      if (window) window->removeEventFilter(this);
    }
  }
  FinishOpening();
  if (device < 0 || device >= ListBox1->count()) {
    ShowStatus(QStringLiteral("デバイスを選んでください"));  // its port went away meanwhile
    return;
  }
  FDevice->FDeviceID = device;
  FOpenRunning = true;
  FOpenName = ListBox1->item(device)->text();
  DeviceStateLabel->setText(QStringLiteral("%1: 開いています…").arg(FOpenName));
  FOpenThread = std::thread([this, output = FDevice.get(), serial] {
    output->Open();
    QMetaObject::invokeMethod(
        this, [this, serial] { Guard([&] { DeviceOpened(serial); }); }, Qt::QueuedConnection);
  });
}

void TForm1::WindowReady() {
  if (!FWaitingForWindow) return;
  FWaitingForWindow = false;
  FOpenWaitsForWindow = false;
  if (QWindow* const window = windowHandle()) window->removeEventFilter(this);
  // After the exposure has been handled: the window is painted first.
  const std::uint64_t serial = FOpenSerial;
  QMetaObject::invokeMethod(
      this, [this, serial] { Guard([&] { StartOpening(FOpenDevice, serial); }); },
      Qt::QueuedConnection);
}

void TForm1::DeviceOpened(std::uint64_t serial) {
  FOpenRunning = false;
  FinishOpening();  // the thread has done its work: this only collects it
  if (serial != FOpenSerial) {
    StartOpening(FOpenDevice, FOpenSerial);  // a later press asked for another device meanwhile
    return;
  }
  FShownLoss.clear();
  ShowDeviceState();
  Button6Click();
}

void TForm1::ShowDeviceState() {
  const QString name = FOpenName;
  if (FDevice->IsOpen()) {
    if (!FShownLoss.empty()) {
      const QString reason = QString::fromStdString(FShownLoss);
      DeviceStateLabel->setText(QStringLiteral("%1: つながっていません（%2）").arg(name, reason));
      ShowStatus(QStringLiteral("%1とつながらなくなりました: %2").arg(name, reason));
      return;
    }
    DeviceStateLabel->setText(QStringLiteral("%1: 開いています").arg(name));
    return;
  }
  const QString reason = QString::fromStdString(FDevice->OpenError());
  DeviceStateLabel->setText(QStringLiteral("%1: 開いていません（%2）").arg(name, reason));
  ShowStatus(QStringLiteral("%1を開けません: %2").arg(name, reason));
}

void TForm1::WatchDevice() {
  if (FDeviceLookAlarm) return;
  FDeviceLookAlarm = FClock->NewAlarm([this] { Guard([&] { LookAtDevice(); }); });
  FDeviceLookAlarm->Arm(FClock->NowMs() + kDeviceLookMs);
}

void TForm1::LookAtDevice() {
  FDeviceLookAlarm->Arm(FClock->NowMs() + kDeviceLookMs);
  // An open on its way tells its own result, and listing waits for it: it may use the same
  // connection to the system.
  if (FOpenRunning) return;
  if (FDevice->RefreshPorts()) ShowPorts();
  const std::string loss = FDevice->Lost();
  if (loss == FShownLoss) return;
  const bool back = loss.empty();
  FShownLoss = loss;
  ShowDeviceState();
  if (back) ShowStatus(QStringLiteral("%1とふたたびつながりました").arg(FOpenName));
}

void TForm1::ListEveryPort() {
  FDevice->ListEveryPort();
  if (FDevice->RefreshPorts()) ShowPorts();
}

void TForm1::ShowPorts() {
  // The lines that stay are kept as they are (their selection with them); lines of ports gone are
  // removed, new ports inserted where the device lists them.
  const int selected = SelectedIndex(ListBox1);
  QListWidgetItem* const selectedItem = selected >= 0 ? ListBox1->item(selected) : nullptr;
  QListWidgetItem* const askedItem =
      FOpenDevice >= 0 && FOpenDevice < ListBox1->count() ? ListBox1->item(FOpenDevice) : nullptr;
  QStringList names;
  for (const std::string& name : FDevice->DeviceNames()) names << QString::fromStdString(name);
  bool selectedGone = false, askedGone = false;
  int row = 0;
  for (int i = 0; i < names.size();) {
    if (row < ListBox1->count() && ListBox1->item(row)->text() == names[i]) {
      ++row;
      ++i;
    } else if (row < ListBox1->count() && !names.mid(i).contains(ListBox1->item(row)->text())) {
      QListWidgetItem* gone = ListBox1->item(row);
      selectedGone = selectedGone || gone == selectedItem;
      askedGone = askedGone || gone == askedItem;
      delete gone;
    } else {
      ListBox1->insertItem(row++, names[i++]);
    }
  }
  while (ListBox1->count() > row) {
    QListWidgetItem* gone = ListBox1->item(row);
    selectedGone = selectedGone || gone == selectedItem;
    askedGone = askedGone || gone == askedItem;
    delete gone;
  }
  if (selectedGone) SelectIndex(ListBox1, -1);
  if (askedItem) FOpenDevice = askedGone ? -1 : ListBox1->row(askedItem);
}

void TForm1::FinishOpening() {
  if (FOpenThread.joinable()) FOpenThread.join();
}

void TForm1::Button6Click() {
  try {
    const std::int32_t program = StrToInt(ToCp932(Edit1->text()));
    FDevice->Channel(0).ProgramChange(static_cast<std::uint8_t>(program));
    TChord chord;
    for (int i = 0; i < 3; ++i) chord.push_back(RandomInt(24) + 48);
    // The chord follows once the program change has gone out. The wait does not block the
    // window: the test chord of start-up must not hold back the window's first appearance.
    FTestChord = chord;
    FTestChordAlarm->Arm(FClock->NowMs() + kProgramChangeWaitMs);
  } catch (const std::exception&) {
    ShowStatus(QStringLiteral("数字を入力してください"));
  }
}

void TForm1::PlayTestChord() {
  const TChord chord = std::exchange(FTestChord, {});
  PlayChord(chord);
}

void TForm1::CheckBox1Click() { SetCheatAllowed(CheckBox1->isChecked()); }

void TForm1::SetCheatAllowed(bool value) {
  Button12->setVisible(value);
  Label3->setVisible(value);
}

bool TForm1::CheatAllowed() const { return !Button12->isHidden(); }
