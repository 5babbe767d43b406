// The learners on the settings page: the list, adding, renaming, deleting and switching.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "AnchorLayout.h"
#include "Controls.h"
#include "Learners.h"
#include "MainWindow.h"

namespace {

// The place of the list and its buttons: the free right-hand side of the settings page.
constexpr int kListLeft = 480;
// The list spans 480 to 666 (186 wide), so the buttons start 14 pixels to its right and, 90 wide,
// end at 770.
constexpr int kButtonLeft = 680;

// The cast is unchecked, so page must already have a TAnchorLayout as its layout. The button is
// owned by page through its Qt parent.
QPushButton* MakeLearnerButton(QWidget* page, const char* name, const QString& caption, int top) {
  auto* button = new QPushButton(caption, page);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  static_cast<TAnchorLayout*>(page->layout())->Place(button, QRect(kButtonLeft, top, 90, 25));
  return button;
}

}  // namespace

// Builds the controls hidden and connects them once. AttachLearners fills and shows them later, so
// the handlers start by testing FLearners.List.
void TForm1::BuildLearnerControls() {
  auto* layout = static_cast<TAnchorLayout*>(TabSheet1->layout());
  LearnerLabel = new QLabel(QStringLiteral("学習者"), TabSheet1);
  LearnerLabel->setObjectName(QStringLiteral("LearnerLabel"));
  LearnerLabel->setTextFormat(Qt::PlainText);
  layout->Place(LearnerLabel, QRect(QPoint(kListLeft, 26), QSize(0, 0)));
  LearnerList = new QListWidget(TabSheet1);
  LearnerList->setObjectName(QStringLiteral("LearnerList"));
  LearnerList->setSelectionMode(QAbstractItemView::SingleSelection);
  LearnerList->setAccessibleName(QStringLiteral("学習者"));
  layout->Place(LearnerList, QRect(kListLeft, 46, 186, 200));
  LearnerLabel->setBuddy(LearnerList);
  LearnerAddButton = MakeLearnerButton(TabSheet1, "LearnerAddButton", QStringLiteral("追加"), 46);
  LearnerRenameButton =
      MakeLearnerButton(TabSheet1, "LearnerRenameButton", QStringLiteral("名前の変更"), 81);
  LearnerDeleteButton =
      MakeLearnerButton(TabSheet1, "LearnerDeleteButton", QStringLiteral("削除"), 116);
  // Tops run 46, 81, 116 in steps of 35, then jump by 45 to 161, which sets switching apart from
  // the buttons that edit the list.
  LearnerSwitchButton =
      MakeLearnerButton(TabSheet1, "LearnerSwitchButton", QStringLiteral("切り替え"), 161);
  for (QWidget* control :
       {static_cast<QWidget*>(LearnerLabel), static_cast<QWidget*>(LearnerList),
        static_cast<QWidget*>(LearnerAddButton), static_cast<QWidget*>(LearnerRenameButton),
        static_cast<QWidget*>(LearnerDeleteButton), static_cast<QWidget*>(LearnerSwitchButton)})
    control->setVisible(false);  // until the window is given its learners

  // Wraps a handler in Guard, so what Add, Rename or Remove throws is reported instead of passing
  // through Qt's event loop. The handler pointer is captured by value because the connection
  // outlives this call.
  auto onClick = [this](QPushButton* button, void (TForm1::*handler)()) {
    connect(button, &QPushButton::clicked, this,
            [this, handler] { Guard([&] { (this->*handler)(); }); });
  };
  onClick(LearnerAddButton, &TForm1::LearnerAddClick);
  onClick(LearnerRenameButton, &TForm1::LearnerRenameClick);
  onClick(LearnerDeleteButton, &TForm1::LearnerDeleteClick);
  onClick(LearnerSwitchButton, &TForm1::LearnerSwitchClick);
  connect(LearnerList, &QListWidget::itemActivated, this,
          [this] { Guard([&] { LearnerSwitchClick(); }); });
}

// Whoever sets List must set AskName and AskYesNo too, since the handlers call them untested; only
// SwitchTo may be left empty. A null List hides the controls and leaves the plain window title.
void TForm1::AttachLearners(TLearnerHooks hooks) {
  FLearners = std::move(hooks);
  const bool shown = FLearners.List != nullptr;
  for (QWidget* control :
       {static_cast<QWidget*>(LearnerLabel), static_cast<QWidget*>(LearnerList),
        static_cast<QWidget*>(LearnerAddButton), static_cast<QWidget*>(LearnerRenameButton),
        static_cast<QWidget*>(LearnerDeleteButton), static_cast<QWidget*>(LearnerSwitchButton)})
    control->setVisible(shown);
  ShowLearners();
  // ShowLearners only carries over an earlier selection, and a freshly built list has none, so the
  // current learner is selected here.
  if (shown) SelectIndex(LearnerList, FLearners.List->Current());
}

bool TForm1::TestRunning() const { return Timer1->Enabled(); }

// Rows are added in the order of TLearners, and the handlers rely on that: a row number is used
// directly as a learner index. Call this after every change to the list.
void TForm1::ShowLearners() {
  const TLearners* learners = FLearners.List;
  if (!learners) {
    setWindowTitle(QStringLiteral("Tonfalo"));
    return;
  }
  // Must be read before clear(), which drops the selection.
  const int selected = SelectedIndex(LearnerList);
  LearnerList->clear();
  for (int i = 0; i < learners->Count(); ++i) {
    QString line = learners->Name(i);
    if (i == learners->Current()) line += QStringLiteral("（使用中）");
    LearnerList->addItem(line);
  }
  // Keeps the row within a list that has shrunk: with the last of three deleted, selected is 2 and
  // min(2, 1) picks row 1. No selection, -1, stays -1.
  SelectIndex(LearnerList, std::min(selected, learners->Count() - 1));
  // The desktop adds " — Tonfalo" to a title that does not end so; written out here, the title
  // reads the same everywhere.
  const QString name = learners->Name(learners->Current());
  setWindowTitle(learners->Count() > 1 ? name + QStringLiteral(" — Tonfalo")
                                       : QStringLiteral("Tonfalo"));
}

void TForm1::LearnerAddClick() {
  if (!FLearners.List) return;
  const std::optional<QString> name =
      FLearners.AskName(QStringLiteral("新しい学習者の名前:"),
                        QStringLiteral("学習者 %1").arg(FLearners.List->Count() + 1));
  // Only a cancelled question stops here; an empty typed name still goes on to Add, which judges
  // it.
  if (!name) return;
  const int index = FLearners.List->Add(*name);
  ShowLearners();
  SelectIndex(LearnerList, index);
  ShowStatus(QStringLiteral("学習者「%1」を追加しました").arg(FLearners.List->Name(index)));
}

void TForm1::LearnerRenameClick() {
  if (!FLearners.List) return;
  const int index = SelectedIndex(LearnerList);
  if (index < 0) {
    ShowStatus(QStringLiteral("学習者を選んでください"));
    return;
  }
  const std::optional<QString> name =
      FLearners.AskName(QStringLiteral("学習者の新しい名前:"), FLearners.List->Name(index));
  if (!name) return;
  FLearners.List->Rename(index, *name);
  // Also renews the window title, which holds the name when the current learner was renamed.
  ShowLearners();
}

void TForm1::LearnerDeleteClick() {
  if (!FLearners.List) return;
  TLearners& learners = *FLearners.List;
  const int index = SelectedIndex(LearnerList);
  if (index < 0) {
    ShowStatus(QStringLiteral("学習者を選んでください"));
    return;
  }
  // Tested before the current learner, so a first learner who is also open gets this message.
  if (index == 0) {
    ShowStatus(QStringLiteral("最初の学習者は削除できません"));
    return;
  }
  if (index == learners.Current()) {
    ShowStatus(QStringLiteral("いま開いている学習者は削除できません"));
    return;
  }
  // Copied before Remove, after which index no longer stands for this learner.
  const QString name = learners.Name(index);
  const QString folder = learners.FoldersOf(index).Data;
  if (!FLearners.AskYesNo(QStringLiteral("学習者「%1」を削除しますか？\n"
                                         "記録と設定のファイルは消さずに %2.deleted に残します。")
                              .arg(name, folder)))
    return;
  learners.Remove(index);
  ShowLearners();
  ShowStatus(QStringLiteral("学習者「%1」を削除しました").arg(name));
}

void TForm1::LearnerSwitchClick() {
  if (!FLearners.List) return;
  // Tested here rather than by disabling the button, so activating a row in the list is refused as
  // well.
  if (TestRunning()) {
    ShowStatus(QStringLiteral("テスト中は学習者を切り替えられません"));
    return;
  }
  const int index = SelectedIndex(LearnerList);
  if (index < 0) {
    ShowStatus(QStringLiteral("学習者を選んでください"));
    return;
  }
  // Activating the row of the open learner does nothing, so the window is not replaced by itself.
  if (index == FLearners.List->Current()) return;
  if (FLearners.SwitchTo) FLearners.SwitchTo(index);
}
