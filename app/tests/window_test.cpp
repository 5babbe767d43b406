// The main window as the learner first meets it: controls, places, fonts, tabs, the status line
// and the page lock.

#include <QCheckBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include "FormFixture.h"
#include "TrainingMenu.h"

namespace {

// One expected control, checked by ControlsStandWhereDescribed. Width alone decides whether the
// size is compared, so a row that gives a Height needs a Width as well.
struct TPlace {
  const char* Name;
  int Left, Top, Width, Height;  // width and height 0: sized to the text
  const char* Caption;           // nullptr: not checked
};

// Every control of the main window, page by page: name, caption, place and size.
const TPlace kPlaces[] = {
    {"ListBox1", 15, 46, 186, 355, nullptr},
    {"Button1", 216, 128, 105, 25, "デバイスの変更"},
    {"Button6", 216, 199, 105, 27, "音色の変更"},
    {"Edit1", 344, 200, 105, 25, "0"},
    {"FlowPanel1", 25, 15, 730, 186, nullptr},
    {"ListBox3", 25, 223, 128, 411, nullptr},
    {"Memo2", 168, 224, 129, 410, nullptr},
    {"Label2", 311, 224, 0, 0, ""},
    {"Button3", 311, 304, 143, 57, "スタート"},
    {"Label5", 495, 321, 0, 0, "トップノートを強調"},
    {"ScrollBar1", 487, 344, 121, 17, nullptr},
    {"Button12", 311, 392, 75, 25, "かんにんぐ"},
    {"Label3", 402, 395, 0, 0, "Label3"},
    {"CheckBox1", 335, 537, 129, 17, "カンニングをゆるす"},
    {"StringGrid1", 11, 15, 739, 350, nullptr},
    {"ListBox2", 11, 371, 207, 258, nullptr},
    {"Memo1", 224, 371, 186, 258, nullptr},
    {"ListBox4", 48, 25, 137, 473, nullptr},
    {"Button4", 209, 56, 74, 24, "ついか"},
    {"Button5", 209, 96, 74, 25, "さくじょ"},
    {"Label4", 209, 264, 0, 0, "問題数"},
    {"Edit2", 209, 287, 89, 25, "Edit2"},
    {"Memo3", 312, 25, 329, 113, nullptr},
    {"Memo4", 312, 151, 329, 347, nullptr},
    {"Button2", 63, 32, 76, 25, "たんおん"},
    {"Button7", 152, 32, 113, 25, "わおんのとっぷ"},
    {"Button8", 271, 32, 113, 25, "わおんのるーと"},
    {"Button9", 400, 32, 89, 25, "学習用和音"},
    {"Button10", 495, 32, 105, 25, "CFGの転回形"},
    {"Memo5", 48, 80, 569, 506, nullptr},
    {"Label1", 216, 16, 0, 0, "最低音、最高音、ルート"},
    {"Button11", 88, 40, 91, 25, "メジャーコード"},
    {"Edit3", 208, 39, 121, 25, "Edit3_43"},
    {"Edit4", 335, 39, 121, 25, "Edit4_90"},
    {"Edit5", 462, 39, 121, 25, "Edit5"},
    {"Memo6", 54, 96, 529, 481, nullptr},
};

// Tries the casts in turn; a cast to the wrong type gives null and falls through. QAbstractButton
// covers push buttons and check boxes alike, and a line edit's content counts as its caption.
// Lists, memos, grids and scroll bars have no text here, so their rows in kPlaces carry nullptr.
QString CaptionOf(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  return {};
}

class WindowTest : public TFormFixture {
 protected:
  QTabWidget* Pages() const { return Find<QTabWidget>("PageControl1"); }
  // Switches the page from code, without a mouse or key event. The page lock test therefore clicks
  // the tabs instead of calling this.
  void ShowPage(const char* name) { Pages()->setCurrentWidget(Find<QWidget>(name)); }
};

// Walks through one whole session with no files laid down beforehand: what the window shows after
// Start, how the first status message runs out, and what Exit leaves on disk.
TEST_F(WindowTest, FirstStartWithoutFiles) {
  Start();
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join('\n').toStdString();
  EXPECT_EQ(Form->windowTitle(), "Tonfalo");

  // The library holds the default menu alone; the trainer runs it; six answer buttons.
  ASSERT_EQ(List("ListBox3")->count(), 1);
  EXPECT_EQ(List("ListBox3")->item(0)->text(), "でふぉると 6");
  // The trainer already has a menu although no line of the list is selected, so the selection and
  // the trainer's menu are checked apart.
  EXPECT_TRUE(List("ListBox3")->selectedItems().isEmpty());
  ASSERT_NE(Form->Trainer().Menu(), nullptr);
  // Compares content with a newly made default menu; the two are different objects, so comparing
  // pointers would fail.
  EXPECT_TRUE(Form->Trainer().Menu()->SameAs(*MakeDefaultMenu()));
  const QStringList names = {"ドミソ4", "シレソ3", "ドファラ4", "ラドファ3", "レソシ4", "ミソド4"};
  const QList<QPushButton*> buttons = AnswerButtons();
  // Must be an ASSERT: the loop below indexes names by button, and a surplus button would read
  // past the end of the list.
  ASSERT_EQ(buttons.size(), names.size());
  for (int a = 0; a < buttons.size(); ++a) {
    EXPECT_EQ(buttons[a]->text(), names[a]);
    EXPECT_EQ(buttons[a]->size(), QSize(110, 25));
    EXPECT_EQ(buttons[a]->font().pixelSize(), 13);
    EXPECT_TRUE(buttons[a]->isVisible());
  }
  EXPECT_EQ(Find<TFlowPanel>("FlowPanel1")->Caption(), "");
  EXPECT_EQ(Find<QListView>("ListBox2")->model()->rowCount(), 0);
  EXPECT_EQ(List("ListBox1")->count(), 2);
  EXPECT_TRUE(List("ListBox1")->selectedItems().isEmpty());
  EXPECT_EQ(Label("Label2")->text(), "");

  // No device saved: the status line asks for one for 2000 ms.
  EXPECT_EQ(Status(), "デバイスを選んでください");
  // The test drives the clock by hand: at 1999 ms the message must still stand, and the one
  // further millisecond makes up the 2000.
  Clock.Advance(1999);
  EXPECT_EQ(Status(), "デバイスを選んでください");
  Clock.Advance(1);
  EXPECT_EQ(Status(), "");
  // The timer is off again once the message is gone, so it does not keep firing on an empty status
  // line.
  EXPECT_FALSE(Timer("Timer4")->Enabled());

  EXPECT_TRUE(Button("Button12")->isVisible());
  EXPECT_TRUE(Label("Label3")->isVisible());
  EXPECT_TRUE(Find<QCheckBox>("CheckBox1")->isChecked());

  // Exactly five tabs (the three of the description, "推移" and "コース"), the test page in
  // front.
  QTabWidget* pages = Pages();
  // Eight pages exist but only five show a tab. The three hidden ones keep their index and text,
  // which is why their captions can still be read below through indexOf.
  ASSERT_EQ(pages->count(), 8);
  QStringList visible;
  for (int i = 0; i < pages->count(); ++i)
    if (pages->isTabVisible(i)) visible << pages->tabText(i);
  EXPECT_EQ(visible, QStringList({"設定", "テスト", "成績", "推移", "コース"}));
  EXPECT_EQ(pages->currentWidget()->objectName(), "TabSheet2");
  EXPECT_EQ(pages->tabText(pages->indexOf(Find<QWidget>("TabSheet4"))), "メニューの作成");
  EXPECT_EQ(pages->tabText(pages->indexOf(Find<QWidget>("TabSheet5"))), "メニュー補助");
  EXPECT_EQ(pages->tabText(pages->indexOf(Find<QWidget>("TabSheet6"))), "メニュー補助2");

  // Nothing was opened, so nothing went out.
  EXPECT_TRUE(Midi->Opens().empty());

  // Has to come before the file checks, which describe the state after the program has ended.
  Exit();
  EXPECT_TRUE(Exists("menus.dat"));
  EXPECT_TRUE(Exists("records.dat"));
  EXPECT_TRUE(Exists("config.ini"));
}

// Compares each row of kPlaces with the live control, then checks the properties that the table
// has no column for. Positions are relative to the control's parent, not to the window.
TEST_F(WindowTest, ControlsStandWhereDescribed) {
  Start();
  EXPECT_EQ(Form->size(), QSize(789, 703));
  EXPECT_EQ(Form->pos(), QPoint(0, 0));
  EXPECT_EQ(Find<QStatusBar>("StatusBar1")->height(), 19);
  for (const TPlace& place : kPlaces) {
    // Adds the control's name to a failure message, which would otherwise give only the loop's
    // line.
    SCOPED_TRACE(place.Name);
    QWidget* control = Find<QWidget>(place.Name);
    // A missing control ends the whole test here, since the next lines would use the null pointer;
    // later rows then stay unchecked.
    ASSERT_NE(control, nullptr);
    // A page lays its controls out when it is first shown.
    Pages()->setCurrentWidget(control->parentWidget());
    QCoreApplication::processEvents();
    EXPECT_EQ(control->pos(), QPoint(place.Left, place.Top));
    if (place.Width > 0) {
      EXPECT_EQ(control->size(), QSize(place.Width, place.Height));
    }
    if (place.Caption) {
      EXPECT_EQ(CaptionOf(control), QString::fromUtf8(place.Caption));
    }
  }
  auto* memo2 = Find<QPlainTextEdit>("Memo2");
  EXPECT_TRUE(memo2->isReadOnly());
  EXPECT_EQ(memo2->toPlainText(), "Memo2");
  EXPECT_EQ(Find<QPlainTextEdit>("Memo5")->lineWrapMode(), QPlainTextEdit::NoWrap);
  auto* scroll = Find<QScrollBar>("ScrollBar1");
  EXPECT_EQ(scroll->orientation(), Qt::Horizontal);
  EXPECT_EQ(scroll->minimum(), 0);
  EXPECT_EQ(scroll->maximum(), 127);
  EXPECT_EQ(scroll->value(), 127);
  EXPECT_EQ(Find<QListView>("ListBox2")->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(List("ListBox3")->selectionMode(), QAbstractItemView::SingleSelection);
  auto* grid = Find<TStringGrid>("StringGrid1");
  EXPECT_EQ(grid->ColCount(), 13);
  EXPECT_EQ(grid->RowCount(), 14);
  EXPECT_EQ(grid->FixedCols(), 1);
  EXPECT_EQ(grid->FixedRows(), 1);
  // The panel is painted in its colour around the answer buttons.
  auto* panel = Find<TFlowPanel>("FlowPanel1");
  // grab() draws the panel together with its children. Both sample points lie 5 px in from a
  // corner, inside the 16 px margin, so no answer button can cover them: in the 730 x 186 panel
  // they are (5, 5) and (725, 181).
  const QImage painted = panel->grab().toImage();
  EXPECT_EQ(painted.pixelColor(5, 5), QColor(188, 215, 248));
  EXPECT_EQ(painted.pixelColor(panel->width() - 5, panel->height() - 5), QColor(188, 215, 248));
}

// Makes the window 100 px wider and 60 px higher and adds that growth to the edges that should
// follow. The grid stretches both ways, the flow panel only in width, ListBox3 and Memo2 only in
// height; ListBox2 and Memo1 move down at their old size, and Button3 and ListBox1 stay put.
TEST_F(WindowTest, AnchoredControlsFollowTheWindow) {
  Start();
  // The resize comes before TabSheet3 is first shown, while TabSheet2 was in front from the start.
  // Anchors must therefore work from the described size, not from the size a page has when it
  // first appears.
  Form->resize(789 + 100, 703 + 60);
  ShowPage("TabSheet3");
  QCoreApplication::processEvents();
  EXPECT_EQ(Find<QWidget>("StringGrid1")->geometry(), QRect(11, 15, 739 + 100, 350 + 60));
  EXPECT_EQ(Find<QWidget>("ListBox2")->geometry(), QRect(11, 371 + 60, 207, 258));
  EXPECT_EQ(Find<QWidget>("Memo1")->geometry(), QRect(224, 371 + 60, 186, 258));
  ShowPage("TabSheet2");
  QCoreApplication::processEvents();
  EXPECT_EQ(Find<QWidget>("FlowPanel1")->geometry(), QRect(25, 15, 730 + 100, 186));
  EXPECT_EQ(Find<QWidget>("ListBox3")->geometry(), QRect(25, 223, 128, 411 + 60));
  EXPECT_EQ(Find<QWidget>("Memo2")->geometry(), QRect(168, 224, 129, 410 + 60));
  EXPECT_EQ(Find<QWidget>("Button3")->geometry(), QRect(311, 304, 143, 57));
  ShowPage("TabSheet1");
  QCoreApplication::processEvents();
  EXPECT_EQ(Find<QWidget>("ListBox1")->geometry(), QRect(15, 46, 186, 355));
}

// The part of rect that must show for the learner to see a control: all of it, or as much as
// fits from its top left.
QRect NeededPart(const QRect& rect, const QSize& room) {
  // Width and height are cut separately: a 739 x 350 control in a 600 x 340 room needs 600 x 340
  // from its own top left corner, while a small button is needed whole.
  return QRect(rect.topLeft(), rect.size().boundedTo(room));
}

// Shrinks the window to its minimum and proves that scrolling reaches each control, first on the
// pages with their own scroll bars, then by moving the focus, then on the progress page. At the
// end it returns to the described size, where the bars must vanish.
TEST_F(WindowTest, TheSmallestWindowFitsALaptopAtTwiceTheScaleAndEveryControlScrollsIntoSight) {
  Start();
  // 1280 x 800 at twice the scale leaves 640 x 400, of which the frame takes its part.
  const QSize smallest = Form->minimumSize();
  EXPECT_LE(smallest.width(), 640 - 40);
  EXPECT_LE(smallest.height(), 400 - 60);
  // Qt holds a resize to the minimum size, so asking for 1 x 1 yields the smallest window. The
  // ASSERT below guards this, as the rest of the test depends on that size.
  Form->resize(1, 1);
  QCoreApplication::processEvents();
  ASSERT_EQ(Form->size(), smallest);

  // The described pages: the scroll bars bring each control into sight.
  for (const char* name : {"TabSheet1", "TabSheet2", "TabSheet3"}) {
    SCOPED_TRACE(name);
    ShowPage(name);
    QCoreApplication::processEvents();
    QWidget* page = Find<QWidget>(name);
    auto* across = page->findChild<QScrollBar*>("PageScrollHorizontal");
    auto* down = page->findChild<QScrollBar*>("PageScrollVertical");
    ASSERT_TRUE(across && down);
    ASSERT_TRUE(across->isVisible() && down->isVisible());
    // The part of the page left free by the bars, in page coordinates: left of the vertical bar
    // and above the horizontal one.
    const QRect shown(0, 0, down->x(), across->y());
    QList<QWidget*> controls;
    // Hidden children and those without an area have nothing to bring into sight, and the two bars
    // themselves do not scroll.
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child != across && child != down && !child->isHidden() && !child->size().isEmpty())
        controls << child;
    // The answer buttons are not direct children of the page, so the search above misses them and
    // they are added by hand.
    if (page == Find<QWidget>("TabSheet2"))
      for (QPushButton* answer : AnswerButtons()) controls << answer;
    for (QWidget* control : controls) {
      SCOPED_TRACE(control->objectName().toStdString());
      // Both bars go back to zero first. Otherwise the scroll left over from the previous control
      // would be part of the position read next, and the bars would be set wrongly.
      across->setValue(0);
      down->setValue(0);
      const QPoint unscrolled = control->mapTo(page, QPoint(0, 0));
      across->setValue(unscrolled.x());  // each bar stops at its end
      down->setValue(unscrolled.y());
      // The position is mapped again because the scrolling has moved the control. Where a bar
      // stopped early, the control lies further in than the top left corner, which is still fine
      // if it fits.
      const QRect needed =
          NeededPart(QRect(control->mapTo(page, QPoint(0, 0)), control->size()), shown.size());
      EXPECT_TRUE(shown.contains(needed));
      // Being inside the visible area is not enough, as another widget could lie on top. childAt
      // finds the topmost widget at the centre, which must be the control itself or something
      // within it, such as a list's viewport; isAncestorOf holds for both.
      QWidget* hit = page->childAt(needed.center());
      EXPECT_TRUE(hit && control->isAncestorOf(hit));
    }
  }
  // A control that takes the focus scrolls into sight.
  ShowPage("TabSheet2");
  QCoreApplication::processEvents();
  QWidget* page = Find<QWidget>("TabSheet2");
  // Scrolled to the top, the box at y 537 is far below a window at most 340 px high, so only the
  // focus change can bring it into view.
  page->findChild<QScrollBar*>("PageScrollVertical")->setValue(0);
  auto* box = Find<QCheckBox>("CheckBox1");
  box->setFocus();
  QCoreApplication::processEvents();
  const QRect shown(0, 0, page->findChild<QScrollBar*>("PageScrollVertical")->x(),
                    page->findChild<QScrollBar*>("PageScrollHorizontal")->y());
  EXPECT_TRUE(shown.contains(box->geometry()));

  // The progress page scrolls its figures.
  ShowPage("TabSheet7");
  QCoreApplication::processEvents();
  // This page uses a QScrollArea in place of the page's own bars, so the check works with its
  // content widget and its viewport.
  auto* scroller = Find<QWidget>("TabSheet7")->findChild<QScrollArea*>();
  ASSERT_NE(scroller, nullptr);
  for (const char* name :
       {"MenuList", "ChosenMenuOnlyBox", "CsvButton", "TestChart", "AnswerChart", "DayTable"}) {
    SCOPED_TRACE(name);
    QWidget* control = Find<QWidget>(name);
    // Measured within the content widget, which moves as a whole, so the position does not depend
    // on the scroll and the bars need no reset between controls.
    const QPoint unscrolled = control->mapTo(scroller->widget(), QPoint(0, 0));
    scroller->horizontalScrollBar()->setValue(unscrolled.x());
    scroller->verticalScrollBar()->setValue(unscrolled.y());
    const QRect place(control->mapTo(scroller->viewport(), QPoint(0, 0)), control->size());
    EXPECT_TRUE(
        scroller->viewport()->rect().contains(NeededPart(place, scroller->viewport()->size())));
  }

  // At the described size nothing scrolls.
  Form->resize(789, 703);
  ShowPage("TabSheet2");
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->findChild<QScrollBar*>("PageScrollVertical")->isVisible());
  EXPECT_FALSE(page->findChild<QScrollBar*>("PageScrollHorizontal")->isVisible());
  // The box stands at its described place again: the scrolling caused by the focus must not leave
  // an offset behind.
  EXPECT_EQ(box->pos(), QPoint(335, 537));
}

TEST_F(WindowTest, AnswerButtonsFlowInRowsInsideTheMargin) {
  // Eight answers in a 730 px panel with 16 px margins: six fit in the first row.
  auto menu = std::make_unique<TTrainingMenu>();
  menu->Title = "eight";
  menu->QuestionCount = 3;
  for (int i = 0; i < 8; ++i) {
    const std::int32_t note = 60 + i;
    menu->AddChord(std::span<const std::int32_t>(&note, 1), "n" + std::to_string(i));
  }
  TMenuManager menus;
  menus.Add(std::move(menu));
  // The file has to be in place before Start, because the window picks up its menus while
  // starting.
  menus.SaveToFile(PathOf("menus.dat").toStdString());
  Start();
  const QList<QPushButton*> buttons = AnswerButtons();
  ASSERT_EQ(buttons.size(), 8);
  // The margins leave 730 - 2 * 16 = 698 px. Six buttons of 110 px take 660, and a seventh would
  // need 770, so it opens the second row, 25 px lower and with no gap.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(buttons[i]->pos(), QPoint(16 + 110 * i, 16)) << i;
  EXPECT_EQ(buttons[6]->pos(), QPoint(16, 16 + 25));
  EXPECT_EQ(buttons[7]->pos(), QPoint(16 + 110, 16 + 25));
}

TEST_F(WindowTest, JapaneseFontsAtDescribedPixelSizes) {
  Start();
  // QFontInfo tells which font is really in use, whereas font() only repeats the request. A
  // machine without this family fails here even if the window asks for it.
  EXPECT_EQ(QFontInfo(Form->font()).family(), "IPAGothic");
  EXPECT_EQ(Form->font().pixelSize(), 11);
  EXPECT_EQ(Label("Label2")->font().pixelSize(), 39);
  EXPECT_EQ(Button("Button3")->font().pixelSize(), 31);
  EXPECT_EQ(Find<QWidget>("FlowPanel1")->font().pixelSize(), 13);
  EXPECT_EQ(QFontInfo(Button("Button3")->font()).family(), "IPAGothic");
  EXPECT_EQ(Label("Label5")->font().pixelSize(), 11);
}

// A second message does not restart the running timer. Shown 1500 ms after the first, it
// disappears with it at 2000 ms, thus after only 500 ms of its own.
TEST_F(WindowTest, SecondStatusMessageIsClearedWhenTheFirstRunsOut) {
  Start();
  // Lets the start-up message run out first, so that the timing below begins with the click on
  // Button3.
  Clock.Advance(2000);  // the start-up message is gone
  ASSERT_EQ(Status(), "");
  Button("Button3")->click();  // no menu selected: beep and a message
  EXPECT_EQ(Status(), "練習メニューを選んでください");
  Clock.Advance(1500);
  Button("Button1")->click();  // no device selected
  EXPECT_EQ(Status(), "デバイスを選んでください");
  Clock.Advance(499);
  EXPECT_EQ(Status(), "デバイスを選んでください");
  Clock.Advance(1);
  EXPECT_EQ(Status(), "");
  Clock.Advance(5000);
  EXPECT_EQ(Status(), "");
}

TEST_F(WindowTest, PagesAreLockedWhileATestRuns) {
  Start();
  QTabWidget* pages = Pages();
  QTabBar* tabs = pages->tabBar();
  auto clickTab = [&](int index) {
    // Sends a real click to the middle of the tab, so the switch takes the same route as the
    // learner's own.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
  };
  // Free before the test.
  clickTab(0);
  EXPECT_EQ(pages->currentIndex(), 0);
  clickTab(1);
  ASSERT_EQ(pages->currentIndex(), 1);

  ClickLine(List("ListBox3"), 0);
  Clock.Advance(0);
  Click(Button("Button3"));
  // Timer1 serves as the sign of a running test: on after the start, off after the stop.
  ASSERT_TRUE(Timer("Timer1")->Enabled());
  int changes = 0;
  // Counts each page change, since a switch that was undone at once would leave the same index. It
  // is connected only now so that the free clicks above do not count.
  QObject::connect(pages, &QTabWidget::currentChanged, [&] { ++changes; });
  clickTab(0);
  clickTab(2);
  // The keyboard can change pages too: Ctrl+Tab on the tab widget and the arrow keys on the tab
  // bar. Both must be held back like the mouse.
  QTest::keyClick(pages, Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyClick(tabs, Qt::Key_Left);
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_EQ(changes, 0);  // the other page never came to the front, not even briefly

  // The lead-in runs on; the lock holds through it.
  Clock.Advance(2000);
  clickTab(2);
  EXPECT_EQ(pages->currentIndex(), 1);

  Click(Button("Button3"));  // "中止"
  ASSERT_FALSE(Timer("Timer1")->Enabled());
  // The same click that was refused during the test now goes through, so stopping the test has
  // released the lock.
  clickTab(2);
  EXPECT_EQ(pages->currentIndex(), 2);
}

// Looks at the timers right after the start. Timer4 is already running because the start-up
// message is showing; its 2000 ms are the life of that message.
TEST_F(WindowTest, TimersStartAsDescribed) {
  Start(false);
  struct TExpected {
    const char* Name;
    int Interval;
    bool Enabled;
    std::int32_t Tag;
  };
  // Timer2 has looked at ListBox3 once and found no selection.
  for (const TExpected& t :
       {TExpected{"Timer1", 1, false, 0}, TExpected{"Timer2", 1, true, -1},
        TExpected{"Timer3", 1, true, -255}, TExpected{"Timer4", 2000, true, 0}}) {
    SCOPED_TRACE(t.Name);
    TTimer* timer = Timer(t.Name);
    EXPECT_EQ(timer->Interval(), t.Interval);
    EXPECT_EQ(timer->Enabled(), t.Enabled);
    if (std::string(t.Name) != "Timer3") {
      EXPECT_EQ(timer->Tag(), t.Tag);
    }
  }
}

}  // namespace
