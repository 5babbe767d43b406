// The window for learners without a mouse and with a screen reader: hidden pages that no path
// reaches, the page lock against every path, keys on buttons, lists, the scroll bar and the
// grid, the Tab order, accessible names and announcements, and the answer panel that scrolls.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

#include "../../training/tests/HistoryBuilder.h"
#include "FormFixture.h"
#include "PageControl.h"
#include "ScreenReaderEvents.h"
#include "TrainingMenu.h"

namespace {

// Drives the real window by wheel, keys, mouse and accessibility interfaces, and checks which
// pages and controls respond. The helpers note in Seen which page is in front after a try, and the
// tests then compare that set with the pages that ought to be reachable. Files a test depends on
// are written before Start, because start-up runs inside it. The window's time stands still until
// Clock.Advance, while the MIDI sender runs in real time and has to be waited for. AnswerPanelTest
// reuses the helpers for menus with many or long answers.
class AccessTest : public TFormFixture {
 protected:
  QTabWidget* Pages() const { return Find<QTabWidget>("PageControl1"); }
  QTabBar* Tabs() const { return Pages()->tabBar(); }
  QString Front() const { return Pages()->currentWidget()->objectName(); }

  // Sends the event straight to the target at its centre, so it does not depend on where the
  // pointer is. A delta of 120 is one notch of a common wheel, positive for turning it away from
  // the user; here that means back. sendEvent returns once the event is handled.
  void Wheel(QWidget* target, int delta) {
    const QPointF at = QPointF(target->rect().center());
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
  }

  // Every way the learner has of changing the page, each tried many times in both directions;
  // the page in front after each try is seen.
  void TryEveryPath() {
    // The first pass tries the forward form of the paths, the second the backward form. Together
    // that makes 2 directions x 8 turns x 6 paths = 96 tries.
    for (int back = 0; back < 2; ++back) {
      const Qt::KeyboardModifiers shift = back ? Qt::ShiftModifier : Qt::NoModifier;
      // The lambdas hold back and shift by reference, so they may run only inside this pass of the
      // loop. Tabs() and Pages() are looked up at the moment of the try.
      const std::vector<std::function<void()>> paths = {
          [&] { Wheel(Tabs(), back ? 120 : -120); },
          [&] {
            QTest::keyClick(Pages(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                            Qt::ControlModifier | shift);
          },
          [&] {
            QTest::keyClick(Pages(), back ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::ControlModifier);
          },
          [&] {
            QTest::keyClick(Tabs(), back ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::ControlModifier);
          },
          [&] { QTest::keyClick(Tabs(), back ? Qt::Key_Left : Qt::Key_Right); },
          [&] { QTest::keyClick(Tabs(), back ? Qt::Key_Home : Qt::Key_End); },
      };
      // A try starts from the page the one before left in front, so a turn is a walk and not six
      // separate jumps from the same place.
      for (int turn = 0; turn < 8; ++turn) {
        for (const auto& path : paths) {
          path();
          // Lets posted events finish first, so that a page change made a little later still
          // counts for this try.
          QCoreApplication::processEvents();
          Seen << Front();
        }
      }
    }
  }

  // The tabs as a screen reader lists them.
  QStringList AccessibleTabs() const {
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Tabs());
    // EXPECT instead of ASSERT, because ASSERT returns without a value and this method returns a
    // list. That is why the null check below is needed as well.
    EXPECT_NE(bar, nullptr);
    QStringList names;
    if (!bar) return names;
    for (int i = 0; i < bar->childCount(); ++i) {
      QAccessibleInterface* tab = bar->child(i);
      EXPECT_EQ(tab->role(), QAccessible::PageTab);
      names << tab->text(QAccessible::Name);
    }
    return names;
  }

  // Presses every tab a screen reader can find, and the hidden pages' tabs by their old places.
  void PressEveryAccessibleTab() {
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Tabs());
    ASSERT_NE(bar, nullptr);
    // Goes three places past the reported children, one for each of the three pages hidden at
    // start. With five shown tabs the indexes are 0 to 7; a place that yields no interface is
    // skipped.
    for (int i = 0; i < bar->childCount() + 3; ++i) {
      QAccessibleInterface* tab = bar->child(i);
      if (!tab) continue;
      QAccessibleActionInterface* action = tab->actionInterface();
      ASSERT_NE(action, nullptr);
      action->doAction(QAccessibleActionInterface::pressAction());
      Seen << Front();
    }
  }

  // Every accessible object a screen reader reaches from the window, walking down from it.
  QList<QAccessibleInterface*> AccessibleTree() const {
    QList<QAccessibleInterface*> seen;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node,
                                                               int depth) {
      // The list of nodes already seen keeps an object from being visited twice, which also ends
      // any cycle. The window counts as depth 0, and nodes deeper than 14 are left out.
      if (!node || depth > 14 || seen.contains(node)) return;
      seen << node;
      for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(Form.get()), 0);
    return seen;
  }

  // Tries everything a screen reader can do with an accessible object and its children: every
  // action (press, toggle, set focus), setting its name and value, editing its text, setting its
  // value, selecting its rows.
  static void ActThroughEveryPath(QAccessibleInterface* node, int depth = 0) {
    // Covers the object itself and three levels below it. With at most 20 children taken per
    // object, the worst case is 1 + 20 + 400 + 8000 = 8421 objects, which keeps long lists and
    // tables affordable. Nothing is checked here: callers compare the state before and after.
    if (!node || depth > 3) return;
    if (QAccessibleActionInterface* actions = node->actionInterface())
      for (const QString& name : actions->actionNames()) actions->doAction(name);
    node->setText(QAccessible::Value, QStringLiteral("7"));
    node->setText(QAccessible::Name, QStringLiteral("7"));
    if (QAccessibleEditableTextInterface* edit = node->editableTextInterface()) {
      // The offsets address the character just inserted. On "abc" the three calls give "1abc",
      // "2abc" and "abc" again.
      edit->insertText(0, QStringLiteral("1"));
      edit->replaceText(0, 1, QStringLiteral("2"));
      edit->deleteText(0, 1);
    }
    if (QAccessibleValueInterface* value = node->valueInterface())
      value->setCurrentValue(value->minimumValue());
    if (QAccessibleTableInterface* table = node->tableInterface())
      for (int row = 0; row < table->rowCount(); ++row) table->selectRow(row);
    for (int i = 0; i < std::min(node->childCount(), 20); ++i)
      ActThroughEveryPath(node->child(i), depth + 1);
  }

  // Rejects every modal dialog that opens while it lives, and counts them.
  struct TDialogCatcher {
    // Needed because a modal dialog run with exec would otherwise hold the test until somebody
    // closed it. The timer also fires in the dialog's own event loop, rejects it there and lets
    // the test go on to report the count.
    int Opened = 0;
    QTimer Poll;
    TDialogCatcher() {
      Poll.setInterval(5);
      // No context object is given, so the connection lasts as long as its sender. Poll is a
      // member and goes together with this object, so the captured pointer stays valid.
      QObject::connect(&Poll, &QTimer::timeout, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
          ++Opened;
          dialog->reject();
        }
      });
      Poll.start();
    }
  };

  // Object names of the pages seen in front, gathered over several helper calls in one test. A
  // test that starts a new phase has to clear it, or pages from the earlier phase still count.
  QSet<QString> Seen;
};

// The order matters, since the names are compared as a list in the order of the tab bar's
// children.
const QStringList kShownTabs = {"設定", "テスト", "成績", "推移", "コース"};

TEST_F(AccessTest, HiddenPagesAreReachedByNoPath) {
  Start();
  int changesToHidden = 0;
  // Seen is sampled only after a try, so a hidden page that came to the front and left again
  // within one try would escape it. Counting the signal catches that case too.
  QObject::connect(Pages(), &QTabWidget::currentChanged, [&](int index) {
    const QString page = Pages()->widget(index)->objectName();
    if (page == "TabSheet4" || page == "TabSheet5" || page == "TabSheet6") ++changesToHidden;
  });
  Tabs()->setFocus();
  Seen << Front();
  TryEveryPath();
  PressEveryAccessibleTab();
  EXPECT_EQ(changesToHidden, 0);
  for (const char* hidden : {"TabSheet4", "TabSheet5", "TabSheet6"})
    EXPECT_FALSE(Seen.contains(hidden)) << hidden;
  // The free paths do move between the shown pages.
  EXPECT_TRUE(Seen.contains("TabSheet1"));
  EXPECT_TRUE(Seen.contains("TabSheet3"));
  EXPECT_EQ(AccessibleTabs(), kShownTabs);
}

TEST_F(AccessTest, HiddenPagesAreNoPartOfTheAccessibleTreeAndTheirControlsTakeNoAction) {
  // Two saved menus give the hidden editing pages something to damage. The count and the bytes of
  // the file are compared at the end, so a change in memory and one that reached the disk both
  // show.
  TMenuManager menus;
  menus.Add(MakeDefaultMenu());
  menus.Add(MakeDefaultMenu());
  menus.SaveToFile(PathOf("menus.dat").toStdString());
  const QByteArray menusFile = ReadFile("menus.dat");
  Start();
  QList<QWidget*> hidden;
  for (const char* page : {"TabSheet4", "TabSheet5", "TabSheet6"}) {
    hidden << Find<QWidget>(page);
    // findChildren searches the whole depth by default, so nested controls are included. The page
    // itself is added separately, as it is not among its own children.
    hidden << Find<QWidget>(page)->findChildren<QWidget*>();
  }
  // Not one of them is in the tree a screen reader walks; the shown pages are.
  QStringList pagesInTree, reached;
  for (QAccessibleInterface* node : AccessibleTree()) {
    auto* widget = qobject_cast<QWidget*>(node->object());
    if (hidden.contains(widget)) reached << widget->objectName();
    if (widget && widget->objectName().startsWith("TabSheet")) pagesInTree << widget->objectName();
  }
  EXPECT_TRUE(reached.isEmpty()) << reached.join(' ').toStdString();
  // Sorted because only the set of pages matters here, not the order in which the walk met them.
  pagesInTree.sort();
  EXPECT_EQ(pagesInTree.join(' ').toStdString(),
            "TabSheet1 TabSheet2 TabSheet3 TabSheet7 TabSheet8");

  // Asked for directly, their controls do nothing by any path: not the screen reader's actions
  // and edits, not a key sent to them.
  QMap<QWidget*, QString> texts;
  // Taken before any action, for the two kinds of text control only. The map therefore also serves
  // below as the list of controls to type into.
  for (QWidget* widget : hidden) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) texts[widget] = edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) texts[widget] = memo->toPlainText();
  }
  QWidget* focused = QApplication::focusWidget();
  TDialogCatcher dialogs;
  QStringList acted;  // pressed, or given the focus
  for (QWidget* widget : hidden) {
    ActThroughEveryPath(QAccessible::queryAccessibleInterface(widget));
    auto* button = qobject_cast<QPushButton*>(widget);
    // A button's accessible press is animated: it goes down at once and the click follows a moment
    // later. Looking at isDown straight after the actions shows an accepted press before its click
    // has landed.
    if ((button && button->isDown()) || QApplication::focusWidget() == widget)
      acted << widget->objectName();
  }
  EXPECT_TRUE(acted.isEmpty()) << acted.join(' ').toStdString();
  for (QWidget* widget : hidden) {
    if (qobject_cast<QPushButton*>(widget)) {
      QTest::keyClick(widget, Qt::Key_Space);
      QTest::keyClick(widget, Qt::Key_Return);
    } else if (texts.contains(widget)) {
      // A typed digit would stay in the text, so an edit box that still accepted keys would differ
      // from its saved text below.
      QTest::keyClicks(widget, "5");
    }
  }
  QTest::qWait(200);  // a click that was animated would land meanwhile
  EXPECT_EQ(QApplication::focusWidget(), focused);
  EXPECT_EQ(dialogs.Opened, 0);
  for (auto [widget, text] : texts.asKeyValueRange()) {
    // The map holds only line edits and plain text edits, so a widget that is not the first must
    // be the second, and the static casts hold.
    const QString now = qobject_cast<QLineEdit*>(widget)
                            ? static_cast<QLineEdit*>(widget)->text()
                            : static_cast<QPlainTextEdit*>(widget)->toPlainText();
    EXPECT_EQ(now.toStdString(), text.toStdString()) << widget->objectName().toStdString();
  }
  EXPECT_TRUE(List("ListBox4")->selectedItems().isEmpty());
  EXPECT_EQ(Form->Menus().Count(), 2);
  // Closing runs the saves of shutdown. Only after that does comparing the file show that nothing
  // the actions did was written out.
  Exit();
  EXPECT_EQ(ReadFile("menus.dat"), menusFile);
}

TEST_F(AccessTest, DuringATestTheOtherPagesControlsTakeNoAction) {
  const auto menu = MakeDefaultMenu();
  // One finished test gives the history list a line to select, and selecting it changes the text
  // of Memo1. Without it the checks on both would pass with nothing to act on.
  TRecordManager records;
  AddTest(records, *menu, At(2026, 3, 1, 9), {0, 1}, {0, 0});
  records.SaveToFile(PathOf("records.dat").toStdString());
  WriteFile("config.ini",
            QByteArray::fromStdString(Cp932FromUtf8("[a]\r\ndev=内蔵シンセサイザー\r\n")));
  Start();
  // The port is opened while real time passes, not on the manual clock. Waiting here keeps this
  // first opening out of the count that is taken as the baseline later.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Midi->OpenPort() == 0; }, 10000));
  ClickLine(List("ListBox3"), 0);
  // The list watchers look on a turn of the timer clock. Without this turn the start button would
  // not yet know of the selected menu.
  Clock.Advance(0);
  Click(Button("Button3"));
  ASSERT_TRUE(Timer("Timer1")->Enabled());

  // Only the test page is in the tree while the test runs.
  QStringList pagesInTree;
  for (QAccessibleInterface* node : AccessibleTree())
    if (node->object() && node->object()->objectName().startsWith("TabSheet"))
      pagesInTree << node->object()->objectName();
  EXPECT_EQ(pagesInTree.join(' ').toStdString(), "TabSheet2");

  QList<QWidget*> others;
  for (const char* page : {"TabSheet1", "TabSheet3", "TabSheet7"}) {
    others << Find<QWidget>(page);
    others << Find<QWidget>(page)->findChildren<QWidget*>();
  }
  auto* history = Find<QListView>("ListBox2");
  // The actions set a control's value to its minimum, so a slider that accepted them would no
  // longer stand at the 100 expected below.
  auto* volume = Find<QSlider>("VolumeBar");
  const QString scores = Find<QPlainTextEdit>("Memo1")->toPlainText();
  const std::size_t opens = Midi->Opens().size();
  QWidget* focused = QApplication::focusWidget();
  TDialogCatcher dialogs;
  QStringList acted;  // pressed, or given the focus
  for (QWidget* widget : others) {
    ActThroughEveryPath(QAccessible::queryAccessibleInterface(widget));
    auto* button = qobject_cast<QPushButton*>(widget);
    if ((button && button->isDown()) || QApplication::focusWidget() == widget)
      acted << widget->objectName();
    if (button) QTest::keyClick(button, Qt::Key_Space);
  }
  EXPECT_TRUE(acted.isEmpty()) << acted.join(' ').toStdString();
  QTest::qWait(200);  // a click that was animated would land meanwhile
  EXPECT_EQ(QApplication::focusWidget(), focused);
  EXPECT_EQ(dialogs.Opened, 0);
  EXPECT_EQ(Midi->Opens().size(), opens);  // "デバイスの変更" did not open the device again
  EXPECT_FALSE(history->selectionModel()->hasSelection());
  EXPECT_EQ(Find<QPlainTextEdit>("Memo1")->toPlainText().toStdString(), scores.toStdString());
  EXPECT_EQ(volume->value(), 100);
  EXPECT_TRUE(Timer("Timer1")->Enabled());
  EXPECT_EQ(Front(), "TabSheet2");

  // Once the test is over they act again.
  Click(Button("Button3"));
  ASSERT_FALSE(Timer("Timer1")->Enabled());
  // From here the same kinds of action must work. This shows that they were without effect before
  // because of the running test, and not because these paths do nothing at any time.
  QAccessibleInterface* line =
      QAccessible::queryAccessibleInterface(history)->tableInterface()->cellAt(0, 0);
  ASSERT_NE(line, nullptr);
  line->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(history->selectionModel()->hasSelection());
  EXPECT_NE(Find<QPlainTextEdit>("Memo1")->toPlainText(), scores);
  QAccessible::queryAccessibleInterface(Button("Button1"))
      ->actionInterface()
      ->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Midi->Opens().size() > opens; }, 10000));
}

TEST_F(AccessTest, AccessiblePressBringsAShownPageToTheFront) {
  Start();
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Tabs());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->childCount(), 5);
  QAccessibleInterface* results = bar->child(2);
  EXPECT_FALSE(results->state().selected);
  results->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(Front(), "TabSheet3");
  EXPECT_TRUE(results->state().selected);
  // Child and parent have to agree in both directions, as a screen reader walks up from a tab as
  // well as down to it.
  EXPECT_EQ(bar->indexOfChild(results), 2);
  EXPECT_EQ(results->parent(), bar);
}

TEST_F(AccessTest, AHiddenPageShownAgainIsReachableAndCanBeHiddenAgain) {
  Start();
  auto* pages = Find<TPageControl>("PageControl1");
  QWidget* editor = Find<QWidget>("TabSheet4");
  pages->SetPageHidden(editor, false);
  EXPECT_EQ(AccessibleTabs(),
            QStringList({"設定", "テスト", "成績", "推移", "コース", "メニューの作成"}));
  Tabs()->setFocus();
  TryEveryPath();
  EXPECT_TRUE(Seen.contains("TabSheet4"));
  EXPECT_FALSE(Seen.contains("TabSheet5"));

  // Another page is brought to the front first, so that the page being hidden is not the current
  // one.
  pages->setCurrentWidget(Find<QWidget>("TabSheet2"));
  pages->SetPageHidden(editor, true);
  // TabSheet4 was seen while it was shown. Left in the set, it would make the check below fail.
  Seen.clear();
  TryEveryPath();
  PressEveryAccessibleTab();
  EXPECT_FALSE(Seen.contains("TabSheet4"));
  EXPECT_EQ(AccessibleTabs(), kShownTabs);
  // Hidden, its controls still work for the program.
  EXPECT_TRUE(Find<QWidget>("Button4")->isEnabled());
}

TEST_F(AccessTest, PageLockHoldsAgainstEveryPathDuringATest) {
  Start();
  ClickLine(List("ListBox3"), 0);
  Clock.Advance(0);
  Click(Button("Button3"));
  ASSERT_TRUE(Timer("Timer1")->Enabled());
  // Counted only from here, after the test has started, so that page changes made by starting it
  // play no part. No helper below advances the clock, so the running test cannot move on by itself
  // meanwhile.
  int changes = 0;
  QObject::connect(Pages(), &QTabWidget::currentChanged, [&] { ++changes; });
  Tabs()->setFocus();
  TryEveryPath();
  PressEveryAccessibleTab();
  for (int i = 0; i < Tabs()->count(); ++i)
    QTest::mouseClick(Tabs(), Qt::LeftButton, {}, Tabs()->tabRect(i).center());
  // Compares the whole set, so any other page seen even once fails, and so does an empty set.
  EXPECT_EQ(Seen, QSet<QString>({"TabSheet2"}));
  EXPECT_EQ(changes, 0);
  // "中止" is still there to be pressed.
  Button("Button3")->setFocus();
  QTest::keyClick(Button("Button3"), Qt::Key_Return);
  EXPECT_FALSE(Timer("Timer1")->Enabled());
  PressEveryAccessibleTab();
  // Seen was not cleared, but it held only TabSheet2 at the check above. TabSheet3 can therefore
  // only come from the presses made after the test was stopped.
  EXPECT_TRUE(Seen.contains("TabSheet3"));
}

TEST_F(AccessTest, ReturnAndEnterPressTheFocusedButton) {
  Start();
  // "スタート" without a menu: the status line asks for one.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    // Lets the previous message run out. The second round would otherwise find the text of the
    // first and pass without its key having done anything.
    Clock.Advance(2000);
    ASSERT_EQ(Status(), "");
    Button("Button3")->setFocus();
    QTest::keyClick(Button("Button3"), key,
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_EQ(Status(), "練習メニューを選んでください") << key;
  }

  // A test run by keys alone: start, answer with Return, stop.
  ClickLine(List("ListBox3"), 0);
  Clock.Advance(0);
  Button("Button3")->setFocus();
  QTest::keyClick(Button("Button3"), Qt::Key_Return);
  ASSERT_TRUE(Timer("Timer1")->Enabled());
  EXPECT_EQ(Button("Button3")->text(), "中止");
  // Runs through the lead-in, after which the first question, position 0, is open for an answer.
  Clock.Advance(2000);
  ASSERT_EQ(Form->Trainer().Position(), 0);
  // The button at index 2 is the third answer, so the record must hold 2 for question 0 and the
  // position must go from 0 to 1.
  QPushButton* answer = AnswerButtons().at(2);
  answer->setFocus();
  QTest::keyClick(answer, Qt::Key_Return);
  EXPECT_EQ(Form->Trainer().Position(), 1);
  EXPECT_EQ(Form->Trainer().Record().GivenAnswer(0), 2);
  // The peek button answers Enter.
  Clock.Advance(1);
  Button("Button12")->setFocus();
  QTest::keyClick(Button("Button12"), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Label("Label3")->text(),
            QString::fromStdString(Utf8FromCp932(
                Form->Trainer().Menu()->AnswerName(Form->Trainer().CorrectAnswer()))));
  Button("Button3")->setFocus();
  QTest::keyClick(Button("Button3"), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_FALSE(Timer("Timer1")->Enabled());
  EXPECT_EQ(Button("Button3")->text(), "スタート");

  // A held key presses once.
  Clock.Advance(2000);
  ASSERT_EQ(Status(), "");
  Button("Button1")->setFocus();
  // Built by hand to set the auto-repeat flag, which is the last argument; a QTest key click
  // counts as a fresh press.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(Button("Button1"), &repeat);
  EXPECT_EQ(Status(), "");
}

TEST_F(AccessTest, ScrollBarTakesFocusAndMovesByKeysAndTrough) {
  Start();
  auto* bar = Find<QScrollBar>("ScrollBar1");
  // Masked because the policy is a set of bits: a strong focus policy contains TabFocus but is not
  // equal to it.
  EXPECT_EQ(bar->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  bar->setFocus();
  ASSERT_TRUE(bar->hasFocus());
  struct TStep {
    Qt::Key Key;
    int Value;
  };
  // The steps build on one another, starting from 127: Left gives 126, Left again 125, PageUp 126,
  // and so on. The page keys move by one just as the arrows do, and Up and PageUp raise the value.
  // Changing one step changes the values expected after it.
  for (const TStep& step :
       {TStep{Qt::Key_Left, 126}, TStep{Qt::Key_Left, 125}, TStep{Qt::Key_PageUp, 126},
        TStep{Qt::Key_PageDown, 125}, TStep{Qt::Key_Right, 126}, TStep{Qt::Key_Down, 125},
        TStep{Qt::Key_Up, 126}, TStep{Qt::Key_Home, 0}, TStep{Qt::Key_End, 127}}) {
    QTest::keyClick(bar, step.Key);
    EXPECT_EQ(bar->value(), step.Value) << step.Key;
  }
  // A click in the trough left of the thumb moves it by one.
  bar->setValue(100);
  // At 100 of 127 the thumb sits at about four fifths of the trough, so a quarter of the width is
  // well to its left.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 4, bar->height() / 2));
  EXPECT_EQ(bar->value(), 99);
}

TEST_F(AccessTest, AListWithoutSelectionSelectsItsFirstLineOnTheFirstArrowKey) {
  Start();
  QListWidget* list = List("ListBox3");
  ASSERT_GT(list->count(), 0);
  list->setCurrentRow(-1);
  list->clearSelection();
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
    list->clearSelection();
    list->setFocus();
    QTest::keyClick(list, key);
    ASSERT_EQ(list->selectedItems().size(), 1) << key;
    EXPECT_EQ(list->row(list->selectedItems().first()), 0) << key;
  }
  Clock.Advance(0);
  EXPECT_EQ(Timer("Timer2")->Tag(), 0);  // the selection counts as the learner's choice
}

// What a screen reader is told has the focus.
QList<QAccessibleInterface*> gFocused;

// A plain function has no object to keep its findings in, hence the list at file level. Other
// kinds of event are dropped, so the size of the list is the number of focus announcements.
void KeepFocused(QAccessibleEvent* event) {
  if (event->type() == QAccessible::Focus) gFocused << event->accessibleInterface();
}

TEST_F(AccessTest, AListsLineSelectedByTheFirstArrowKeyIsToldToScreenReaders) {
  Start();
  QListWidget* list = List("ListBox3");
  ASSERT_GT(list->count(), 0);
  // The key then selects a line that is already current. The current line does not change, so the
  // announcement cannot be a mere result of moving to another line.
  list->setCurrentRow(0);  // current, but not selected
  list->clearSelection();
  list->setFocus();
  // Emptied after setFocus, so that only what the key itself causes is counted.
  gFocused.clear();
  const TScreenReaderListener previous = InstallScreenReaderListener(KeepFocused);
  QTest::keyClick(list, Qt::Key_Down);
  // Put back before the assertions, because a failing ASSERT leaves the test at once and the
  // listener would stay installed for later tests.
  InstallScreenReaderListener(previous);
  ASSERT_EQ(list->selectedItems().size(), 1);
  ASSERT_EQ(gFocused.size(), 1);
  ASSERT_NE(gFocused[0], nullptr);
  EXPECT_EQ(gFocused[0]->text(QAccessible::Name), list->item(0)->text());
  EXPECT_TRUE(gFocused[0]->state().selected);
}

TEST_F(AccessTest, CtrlPageDownAndUpStepThroughTheShownPagesToTheirFirstControls) {
  Start();
  struct TStep {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Page;
    const char* Focus;  // objectName, or an answer button's tag
  };
  // From a list, an edit box and a scroll bar, which take PageDown and PageUp for themselves.
  for (const char* from : {"ListBox3", "Memo2", "ScrollBar1"}) {
    SCOPED_TRACE(from);
    // The steps end on TabSheet8, so the next starting control needs its own page brought back
    // before it can take the focus.
    Pages()->setCurrentWidget(Find<QWidget>("TabSheet2"));
    QCoreApplication::processEvents();
    Find<QWidget>(from)->setFocus();
    for (const TStep& step :
         {TStep{Qt::Key_PageDown, Qt::ControlModifier, "TabSheet3", "StringGrid1"},
          TStep{Qt::Key_PageDown, Qt::ControlModifier, "TabSheet7", "MenuList"},
          TStep{Qt::Key_PageDown, Qt::ControlModifier, "TabSheet8", "PracticeButton"},
          TStep{Qt::Key_PageDown, Qt::ControlModifier, "TabSheet1", "ListBox1"},
          TStep{Qt::Key_PageDown, Qt::ControlModifier, "TabSheet2", "0"},
          TStep{Qt::Key_PageUp, Qt::ControlModifier, "TabSheet1", "ListBox1"},
          TStep{Qt::Key_PageUp, Qt::ControlModifier, "TabSheet8", "PracticeButton"},
          TStep{Qt::Key_Tab, Qt::ControlModifier, "TabSheet1", "ListBox1"},
          TStep{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "TabSheet8",
                "PracticeButton"}}) {
      // Sent to whatever has the focus now, since a step moves the focus into the new page. The
      // steps go round as a ring: 2, 3, 7, 8, 1, 2 forwards, then back over 1 to 8, forward to 1
      // and back to 8.
      QTest::keyClick(QApplication::focusWidget(), step.Key, step.Modifiers);
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      EXPECT_EQ(Front(), step.Page);
      // The answer buttons are told apart by their Tag property, so "0" in the table means the
      // first answer button.
      const bool answer = focus->parentWidget()->objectName() == "FlowPanel1";
      EXPECT_EQ(answer ? focus->property("Tag").toString() : focus->objectName(), step.Focus);
    }
  }
  // Not while a test runs.
  Pages()->setCurrentWidget(Find<QWidget>("TabSheet2"));
  ClickLine(List("ListBox3"), 0);
  Clock.Advance(0);
  Click(Button("Button3"));
  ASSERT_TRUE(Timer("Timer1")->Enabled());
  QWidget* memo = Find<QWidget>("Memo2");
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_PageDown, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(Front(), "TabSheet2");
  EXPECT_EQ(QApplication::focusWidget(), memo);
}

TEST_F(AccessTest, TabFollowsTheDescribedAndTheVisualOrder) {
  Start();
  struct TPage {
    const char* Page;
    std::vector<const char*> Order;
  };
  // Lists the Tab stops in order, for hidden pages too: the program can still bring those to the
  // front with setCurrentWidget, although the learner cannot.
  const TPage pages[] = {
      {"TabSheet1", {"ListBox1", "Button1", "Button6", "Edit1", "VolumeBar", "ChildButtonsBox"}},
      {"TabSheet3", {"StringGrid1", "ListBox2", "Memo1", "ConfusionPracticeButton"}},
      // At stage 1 without tests neither stage button is enabled, so Tab passes them by.
      {"TabSheet8", {"PracticeButton", "StageTestList", "DailyGoalBox", "QuestionCountBox"}},
      {"TabSheet4", {"ListBox4", "Memo3", "Memo4", "Button4", "Button5", "Edit2"}},
      {"TabSheet5", {"Button2", "Button7", "Button8", "Button9", "Button10", "Memo5"}},
      {"TabSheet6", {"Button11", "Edit3", "Edit4", "Edit5", "Memo6"}},
  };
  // A spin box's focus is its line edit.
  const auto focusName = [] {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->objectName().startsWith("qt_")) focus = focus->parentWidget();
    return focus ? focus->objectName() : QString();
  };
  for (const TPage& page : pages) {
    SCOPED_TRACE(page.Page);
    Pages()->setCurrentWidget(Find<QWidget>(page.Page));
    QCoreApplication::processEvents();
    QWidget* first = Find<QWidget>(page.Order.front());
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());
    for (std::size_t i = 1; i < page.Order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_NE(QApplication::focusWidget(), nullptr);
      EXPECT_EQ(focusName(), page.Order[i]) << i;
    }
    // And back.
    for (std::size_t i = page.Order.size() - 1; i > 0; --i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      EXPECT_EQ(focusName(), page.Order[i - 1]) << i;
    }
  }

  // The test page: the answer buttons first, in answer order, then the rest by rows.
  Pages()->setCurrentWidget(Find<QWidget>("TabSheet2"));
  QCoreApplication::processEvents();
  QStringList order;
  const QList<QPushButton*> answers = AnswerButtons();
  ASSERT_EQ(answers.size(), 6);
  answers.first()->setFocus();
  // Twelve stops are the six answer buttons and the six other controls of the page. The name is
  // read before Tab is sent, so the list starts with the first answer. Answer buttons add only
  // their tag, as their object name is expected to be empty.
  for (int i = 0; i < 12; ++i) {
    order << QApplication::focusWidget()->objectName() +
                 (QApplication::focusWidget()->parentWidget()->objectName() == "FlowPanel1"
                      ? QApplication::focusWidget()->property("Tag").toString()
                      : QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order, QStringList({"0", "1", "2", "3", "4", "5", "ListBox3", "Memo2", "Button3",
                                "ScrollBar1", "Button12", "CheckBox1"}));
}

TEST_F(AccessTest, TheGridIsOneTabStopThatShowsFocus) {
  Start();
  Pages()->setCurrentWidget(Find<QWidget>("TabSheet3"));
  QCoreApplication::processEvents();
  auto* grid = Find<TStringGrid>("StringGrid1");
  // Kept as a picture of the grid without focus. Comparing pictures checks that something visible
  // changes, whatever form the mark takes.
  const QImage unfocused = grid->grab().toImage();
  grid->setFocus();
  ASSERT_TRUE(grid->hasFocus());
  QCoreApplication::processEvents();
  EXPECT_NE(grid->grab().toImage(), unfocused);  // the focus shows
  QTest::keyClick(grid, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>("ListBox2"));
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_NE(QApplication::focusWidget(), grid);
  // Landing on a widget inside the grid would also differ from the grid itself, but would make it
  // more than one stop.
  EXPECT_FALSE(grid->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(AccessTest, EveryListEditScrollBarAndTheGridHasAnAccessibleName) {
  WriteFile("config.ini", "[a]\r\nauthor=1\r\n");  // the authoring pages are read when shown
  Start();
  Pages()->setCurrentWidget(Find<QWidget>("TabSheet7"));  // its charts come when first shown
  struct TNamed {
    const char* Control;
    const char* Name;
  };
  for (const TNamed& named :
       {TNamed{"ListBox1", "MIDI出力デバイス"}, TNamed{"Edit1", "音色"},
        TNamed{"ListBox3", "練習メニュー"}, TNamed{"Memo2", "メニューの題名"},
        TNamed{"ScrollBar1", "トップノートを強調"}, TNamed{"StringGrid1", "成績表"},
        TNamed{"ListBox2", "テストの履歴"}, TNamed{"Memo1", "正答率"},
        TNamed{"ListBox4", "メニュー一覧"}, TNamed{"Edit2", "問題数"}, TNamed{"Memo3", "題名"},
        TNamed{"Memo4", "和音"}, TNamed{"Memo5", "和音リスト"}, TNamed{"Edit3", "最低音"},
        TNamed{"Edit4", "最高音"}, TNamed{"Edit5", "ルート"}, TNamed{"Memo6", "和音リスト"},
        TNamed{"TestChart", "テストごとの正答率"},
        TNamed{"AnswerChart", "答えごとの正答率 (日ごと)"}}) {
    QAccessibleInterface* control =
        QAccessible::queryAccessibleInterface(Find<QWidget>(named.Control));
    ASSERT_NE(control, nullptr) << named.Control;
    EXPECT_EQ(control->text(QAccessible::Name), QString::fromUtf8(named.Name)) << named.Control;
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Tabs())->text(QAccessible::Name), "ページ");
  // None is left out: every list, edit box and scroll bar of the window carries a name.
  const QList<QWidget*> all = Form->findChildren<QWidget*>();
  // Walks over what the window really contains, so a control added later without a name fails here
  // even if nobody extends the table above.
  for (QWidget* widget : all) {
    if (!qobject_cast<QListWidget*>(widget) && !qobject_cast<QLineEdit*>(widget) &&
        !qobject_cast<QPlainTextEdit*>(widget) && !qobject_cast<QScrollBar*>(widget))
      continue;
    if (qobject_cast<QScrollBar*>(widget) && !widget->objectName().startsWith("ScrollBar"))
      continue;  // the scroll bars that views carry for their contents
    EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
  }
}

TEST_F(AccessTest, AStatusMessageBecomesTheStatusBarsAccessibleName) {
  // A screen reader reads the status bar by its name and hears each change of it. (The offscreen
  // platform has no active accessibility, so the change events themselves are not delivered
  // here.)
  Start();
  // Lets any message from start-up run out, so that the name is known to be empty before the
  // click.
  Clock.Advance(2000);
  auto* bar = Find<QStatusBar>("StatusBar1");
  QAccessibleInterface* status = QAccessible::queryAccessibleInterface(bar);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->role(), QAccessible::StatusBar);
  EXPECT_EQ(status->text(QAccessible::Name), "");
  Button("Button3")->click();  // no menu: a message
  EXPECT_EQ(status->text(QAccessible::Name), "練習メニューを選んでください");
  Clock.Advance(2000);
  EXPECT_EQ(status->text(QAccessible::Name), "");
}

// A menu of many answers, some with long names.
class AnswerPanelTest : public AccessTest {
 protected:
  // Saves a menu of count answers named prefix0, prefix1 and so on, then starts the window on it.
  // It returns only once port 0 is open, because callers count the messages that their clicks
  // send.
  void StartWithAnswers(int count, const std::string& prefix) {
    auto menu = std::make_unique<TTrainingMenu>();
    menu->Title = "many";
    menu->QuestionCount = 3;
    for (int i = 0; i < count; ++i) {
      // Keeps the notes between 40 and 99, inside the MIDI range, however many answers are asked
      // for: answer 59 gets 99, answer 60 starts again at 40 and answer 119 gets 99.
      const std::int32_t note = 40 + i % 60;
      menu->AddChord(std::span<const std::int32_t>(&note, 1),
                     Cp932FromUtf8(prefix + std::to_string(i)));
    }
    TMenuManager menus;
    menus.Add(std::move(menu));
    menus.SaveToFile(PathOf("menus.dat").toStdString());
    // Port 0 is the saved device, so clicks on answers sound.
    WriteFile("config.ini",
              QByteArray::fromStdString(Cp932FromUtf8("[a]\r\ndev=内蔵シンセサイザー\r\n")));
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Midi->OpenPort() == 0; }, 10000));
    QCoreApplication::processEvents();
  }
  TFlowPanel* Panel() const { return Find<TFlowPanel>("FlowPanel1"); }
};

TEST_F(AnswerPanelTest, ALongNameShowsWholeAsTooltipAndAccessibleName) {
  StartWithAnswers(2, "とても長い和音の名前ドミソ");
  const QList<QPushButton*> buttons = AnswerButtons();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->toolTip(), "とても長い和音の名前ドミソ0");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(buttons[1])->text(QAccessible::Name),
            "とても長い和音の名前ドミソ1");
  // The button keeps its fixed size even for a name that does not fit, which is why the tooltip
  // has to carry the whole name.
  EXPECT_EQ(buttons[0]->size(), QSize(110, 25));
}

TEST_F(AnswerPanelTest, AShortNameNeedsNoTooltip) {
  StartWithAnswers(2, "C");
  const QList<QPushButton*> buttons = AnswerButtons();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->toolTip(), "");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(buttons[0])->text(QAccessible::Name), "C0");
  EXPECT_FALSE(Panel()->VerticalScrollBar()->isVisible());
}

TEST_F(AnswerPanelTest, AnswersThatDoNotFitScrollAndEachCanBeClicked) {
  StartWithAnswers(120, "a");
  TFlowPanel* panel = Panel();
  EXPECT_EQ(panel->geometry(), QRect(25, 15, 730, 186));
  QScrollBar* bar = panel->VerticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  // QRect counts its right edge as the last pixel inside, so a bar flush with the panel of width
  // 730 ends at 729.
  EXPECT_EQ(bar->geometry().right(), panel->width() - 1);
  const QList<QPushButton*> buttons = AnswerButtons();
  ASSERT_EQ(buttons.size(), 120);
  // Every button comes into sight once scrolled to, whole and clear of the scroll bar, and a
  // click on it plays its answer.
  for (int a : {0, 30, 59, 119}) {
    QPushButton* button = buttons[a];
    panel->EnsureVisible(button);
    const QRect place = button->geometry();
    EXPECT_GE(place.top(), 0) << a;
    EXPECT_LE(place.bottom(), panel->height() - 1) << a;
    EXPECT_LT(place.right(), bar->geometry().left()) << a;
    // Asks the panel what lies at the button's centre, which also rules out another widget
    // covering it there.
    EXPECT_EQ(panel->childAt(place.center()), button) << a;
    // Read before the click, because the sender runs beside the test and could deliver messages
    // before a later reading.
    const std::size_t before = Midi->Count();
    Click(button);
    EXPECT_TRUE(WaitForMidi(before + 17)) << a;  // All Sound Off on 16 channels and the note
  }
  // Tab to the last button scrolls it into sight; the wheel scrolls the rows.
  bar->setValue(0);
  // Starts one button before the last, so that a single Tab has to reach button 119 from the
  // scrolled-up position and bring it into sight.
  buttons[118]->setFocus();
  QTest::keyClick(buttons[118], Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), buttons[119]);
  EXPECT_LE(buttons[119]->geometry().bottom(), panel->height() - 1);
  EXPECT_EQ(bar->value(), bar->maximum());
  // The bar stands at its maximum here, so only a turn backwards can still move it.
  Wheel(panel, 120);
  EXPECT_LT(bar->value(), bar->maximum());
}

}  // namespace

namespace {

TEST_F(AccessTest, AnswerButtonsBuiltWhileTheTestPageIsHiddenShowWithIt) {
  Start();
  Pages()->setCurrentWidget(Find<QWidget>("TabSheet3"));
  QCoreApplication::processEvents();
  List("ListBox3")->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);  // rebuilds them
  Clock.Advance(0);
  ASSERT_EQ(Timer("Timer2")->Tag(), 0);
  Pages()->setCurrentWidget(Find<QWidget>("TabSheet2"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Find<TFlowPanel>("FlowPanel1")->isVisible());
  const QList<QPushButton*> buttons = AnswerButtons();
  ASSERT_EQ(buttons.size(), 6);
  // isVisible also needs all parents to be shown, so it can hold only after the page is back in
  // front. It fails for a button that was built while the page was hidden and did not appear with
  // it.
  for (QPushButton* button : buttons) EXPECT_TRUE(button->isVisible());
}

}  // namespace
