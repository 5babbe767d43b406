// The main window's controls: every control with its name, caption, place,
// size, font and anchors, and the four timers with their intervals and tags.

#include <QAccessible>
#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QWindow>
#include <initializer_list>
#include <utility>

#include "AnchorLayout.h"
#include "CourseTab.h"
#include "FlowLayout.h"
#include "HistoryList.h"
#include "KeyboardAccess.h"
#include "MainWindow.h"
#include "PageControl.h"
#include "ProgressTab.h"

namespace {

// Used twice: as the client size the window would like to have, and as the design size MakePage
// hands to each anchor layout. The rectangles in BuildControls are written against it, so changing
// it affects both.
constexpr QSize kClientArea(789, 703);
// The least room a window's frame takes on a desktop (borders, a title bar, a desktop panel),
// and the smallest screen the window must fit: 1280 x 800 at twice the scale. Pages smaller
// than described scroll.
constexpr QSize kFrameRoom(80, 80);
constexpr QSize kSmallestScreen(640, 400);
// 640 x 400 less 80 each way gives 560 x 320. It is both the floor in FittedClientSize and the
// window's minimum size.
constexpr QSize kSmallestClient = kSmallestScreen - kFrameRoom;
constexpr int kStatusBarHeight = 19;
const QString kFormFont = QStringLiteral("メイリオ");

QFont FormFont(int pixelSize) {
  QFont font(kFormFont);
  font.setPixelSize(pixelSize);
  return font;
}

// Creates a control on a page and places it there.
template <class TControl>
TControl* Make(QWidget* page, const char* name, QRect place,
               int anchors = TAnchorLayout::kDefaultAnchors) {
  auto* control = new TControl(page);
  control->setObjectName(QString::fromLatin1(name));
  // The cast is unchecked: the page must already carry a TAnchorLayout, as those from MakePage do.
  // A page with another layout, or with none, would be undefined behaviour here.
  static_cast<TAnchorLayout*>(page->layout())->Place(control, place, anchors);
  return control;
}

QPushButton* MakeButton(QWidget* page, const char* name, const QString& caption, QRect place) {
  auto* button = Make<QPushButton>(page, name, place);
  button->setText(caption);
  button->setAutoDefault(false);
  return button;
}

QLabel* MakeLabel(QWidget* page, const char* name, const QString& caption, QPoint at) {
  auto* label = Make<QLabel>(page, name, QRect(at, QSize(0, 0)));
  label->setText(caption);
  // Without this QLabel guesses the format, and a text that looks like markup would be shown as
  // rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLineEdit* MakeEdit(QWidget* page, const char* name, const QString& text, QRect place) {
  auto* edit = Make<QLineEdit>(page, name, place);
  edit->setText(text);
  return edit;
}

QPlainTextEdit* MakeMemo(QWidget* page, const char* name, QRect place,
                         int anchors = TAnchorLayout::kDefaultAnchors) {
  auto* memo = Make<QPlainTextEdit>(page, name, place, anchors);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // By default a text edit takes the Tab key as input, which would hold keyboard users inside the
  // memo.
  memo->setTabChangesFocus(true);  // Tab moves on to the next control, as in every edit box
  memo->setPlainText(QString::fromLatin1(name));
  return memo;
}

QListWidget* MakeList(QWidget* page, const char* name, QRect place,
                      int anchors = TAnchorLayout::kDefaultAnchors) {
  auto* list = Make<QListWidget>(page, name, place, anchors);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

// The described size, or on a screen too small for it what fits there beside the window's frame.
QSize FittedClientSize(const QScreen* screen) {
  // Each side is cut only when it exceeds the screen's free room. On 640 x 400 both are, giving
  // 560 x 320; on 600 x 380 the cut gives 520 x 300, which the floor raises to 560 x 320 again.
  // With no screen known the described size stands.
  QSize size = kClientArea;
  if (!screen) return size;
  const QSize room = screen->availableGeometry().size();
  if (size.width() > room.width()) size.setWidth(room.width() - kFrameRoom.width());
  if (size.height() > room.height()) size.setHeight(room.height() - kFrameRoom.height());
  return size.expandedTo(kSmallestClient);
}

QWidget* MakePage(TPageControl* pages, const char* name, const QString& caption) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(name));
  // The layout has to be in place before any control is made on the page, since Make looks it up
  // there. Passing the page to its constructor is what ties the two together; the tab widget takes
  // over the page itself in addTab.
  new TAnchorLayout(page, kClientArea);
  pages->addTab(page, caption);
  return page;
}

}  // namespace

// Runs once from the constructor, after FClock is set, which the timers need, and before
// ConnectHandlers. The values given to controls here therefore reach none of the handlers
// connected there. Pages come first, then their controls, and the accessible names, tab order and
// timers last, because those refer to controls that must exist.
void TForm1::BuildControls() {
  // "メイリオ" is not found on Linux desktops; these render Japanese at the same pixel sizes.
  QFont::insertSubstitutions(kFormFont,
                             {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                              QStringLiteral("VL Gothic")});
  setObjectName(QStringLiteral("Form1"));
  // Only in force until FormCreate sets the program's title.
  setWindowTitle(QStringLiteral("Form1"));
  setFont(FormFont(11));
  setBackgroundRole(QPalette::Button);

  // setCentralWidget hands the page control to the main window, so the member is a plain pointer
  // and is not deleted by hand. The same holds for the other controls, which their parents own.
  PageControl1 = new TPageControl(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  setCentralWidget(PageControl1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFixedHeight(kStatusBarHeight);
  setStatusBar(StatusBar1);

  TabSheet1 = MakePage(PageControl1, "TabSheet1", QStringLiteral("設定"));
  TabSheet2 = MakePage(PageControl1, "TabSheet2", QStringLiteral("テスト"));
  TabSheet3 = MakePage(PageControl1, "TabSheet3", QStringLiteral("成績"));
  TabSheet4 = MakePage(PageControl1, "TabSheet4", QStringLiteral("メニューの作成"));
  TabSheet5 = MakePage(PageControl1, "TabSheet5", QStringLiteral("メニュー補助"));
  TabSheet6 = MakePage(PageControl1, "TabSheet6", QStringLiteral("メニュー補助2"));
  // The position is looked up from TabSheet3 rather than written as a number, so this page lands
  // directly after the results page, and the next one directly after this.
  TabSheet7 =
      TProgressTab::InsertInto(PageControl1, PageControl1->indexOf(TabSheet3) + 1, FReporter);
  // The callbacks look things up when they are called, not now: FRecords does not exist until
  // FormCreate makes it. The first one can therefore return null, before that point and again once
  // FClosing is set, and its user must allow for it.
  TabSheet8 = TCourseTab::InsertInto(
      PageControl1, PageControl1->indexOf(TabSheet7) + 1,
      {CourseFileName(), [this] { return FClosing ? nullptr : FRecords.get(); },
       [this](const TTrainingMenu& menu) { OfferMenu(menu); },
       [this](const TTrainingMenu& menu) { PractiseMenu(menu, true); },
       [this](const QString& text) { Report(text); }});

  constexpr int kLeft = TAnchorLayout::akLeft;
  constexpr int kTop = TAnchorLayout::akTop;
  constexpr int kRight = TAnchorLayout::akRight;
  constexpr int kBottom = TAnchorLayout::akBottom;

  // "設定"
  ListBox1 = MakeList(TabSheet1, "ListBox1", QRect(15, 46, 186, 355));
  Button1 =
      MakeButton(TabSheet1, "Button1", QStringLiteral("デバイスの変更"), QRect(216, 128, 105, 25));
  Button6 =
      MakeButton(TabSheet1, "Button6", QStringLiteral("音色の変更"), QRect(216, 199, 105, 27));
  Edit1 = MakeEdit(TabSheet1, "Edit1", QStringLiteral("0"), QRect(344, 200, 105, 25));
  // Until a device opens, it also says how to make the first sound.
  DeviceStateLabel = MakeLabel(
      TabSheet1, "DeviceStateLabel",
      QStringLiteral("デバイスは開いていません\n"
                     "「内蔵シンセサイザー」を選んで「デバイスの変更」を押すと音が出ます"),
      QPoint(15, 410));
  VolumeLabel = MakeLabel(TabSheet1, "VolumeLabel", QString(), QPoint(216, 250));
  VolumeBar = Make<QSlider>(TabSheet1, "VolumeBar", QRect(216, 270, 233, 25));
  VolumeBar->setOrientation(Qt::Horizontal);
  VolumeBar->setRange(0, 100);
  // Set after the range on purpose: a new slider runs from 0 to 99, and 100 would be cut to 99.
  VolumeBar->setValue(100);
  VolumeBar->setPageStep(10);
  VolumeBar->setAccessibleName(QStringLiteral("音量"));
  ChildButtonsBox = Make<QCheckBox>(TabSheet1, "ChildButtonsBox", QRect(216, 320, 233, 20));
  ChildButtonsBox->setText(QStringLiteral("こども向けのボタン"));
  BuildLearnerControls();

  // "テスト"
  FlowPanel1 =
      Make<TFlowPanel>(TabSheet2, "FlowPanel1", QRect(25, 15, 730, 186), kLeft | kTop | kRight);
  FlowPanel1->SetCaption(QStringLiteral("FlowPanel1"));
  FlowPanel1->setFont(FormFont(13));
  ListBox3 = MakeList(TabSheet2, "ListBox3", QRect(25, 223, 128, 411), kLeft | kTop | kBottom);
  Memo2 = MakeMemo(TabSheet2, "Memo2", QRect(168, 224, 129, 410), kLeft | kTop | kBottom);
  Memo2->setReadOnly(true);
  Label2 = MakeLabel(TabSheet2, "Label2", QStringLiteral("Label2"), QPoint(311, 224));
  Label2->setFont(FormFont(39));
  Button3 = MakeButton(TabSheet2, "Button3", QStringLiteral("スタート"), QRect(311, 304, 143, 57));
  Button3->setFont(FormFont(31));
  Label5 = MakeLabel(TabSheet2, "Label5", QStringLiteral("トップノートを強調"), QPoint(495, 321));
  ScrollBar1 = Make<QScrollBar>(TabSheet2, "ScrollBar1", QRect(487, 344, 121, 17));
  ScrollBar1->setOrientation(Qt::Horizontal);
  ScrollBar1->setRange(0, 127);
  // A click in the trough moves it by one, as the arrow keys do; it is a Tab stop.
  ScrollBar1->setPageStep(1);
  ScrollBar1->setFocusPolicy(Qt::StrongFocus);
  ScrollBar1->setInvertedControls(false);  // Left and Down lower it, Right and Up raise it
  // As with the volume, the range must be set before the value, or 127 would be cut to the default
  // maximum of 99.
  ScrollBar1->setValue(127);
  Button12 =
      MakeButton(TabSheet2, "Button12", QStringLiteral("かんにんぐ"), QRect(311, 392, 75, 25));
  Label3 = MakeLabel(TabSheet2, "Label3", QStringLiteral("Label3"), QPoint(402, 395));
  CheckBox1 = Make<QCheckBox>(TabSheet2, "CheckBox1", QRect(335, 537, 129, 17));
  CheckBox1->setText(QStringLiteral("カンニングをゆるす"));
  CheckBox1->setChecked(false);

  // "成績"
  StringGrid1 = Make<TStringGrid>(TabSheet3, "StringGrid1", QRect(11, 15, 739, 350),
                                  kLeft | kTop | kRight | kBottom);
  // One fixed column and one fixed row leave 12 by 13 cells for the body. Thirteen columns of 65
  // come to 845 pixels, more than the 739 the grid gets at the described size.
  StringGrid1->SetColCount(13);
  StringGrid1->SetRowCount(14);
  StringGrid1->SetFixedCols(1);
  StringGrid1->SetFixedRows(1);
  StringGrid1->SetDefaultColWidth(65);
  ListBox2 = Make<QListView>(TabSheet3, "ListBox2", QRect(11, 371, 207, 258), kLeft | kBottom);
  // Several tests can be selected at once here, unlike in the lists from MakeList, which allow
  // one.
  ListBox2->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every line has the same height, which spares the list measuring 100,000 lines one by one.
  ListBox2->setUniformItemSizes(true);
  // The view does not own a model passed to setModel; giving the list as parent is what frees the
  // model along with it.
  FHistoryLines = new THistoryListModel(ListBox2);
  ListBox2->setModel(FHistoryLines);
  Memo1 = MakeMemo(TabSheet3, "Memo1", QRect(224, 371, 186, 258), kLeft | kBottom);
  // Anchored to the bottom, as the history list beside it.
  ConfusionPracticeButton = Make<QPushButton>(TabSheet3, "ConfusionPracticeButton",
                                              QRect(424, 371, 120, 27), kLeft | kBottom);
  ConfusionPracticeButton->setText(QStringLiteral("取り違えを練習"));
  ConfusionPracticeButton->setAutoDefault(false);

  // "メニューの作成"
  ListBox4 = MakeList(TabSheet4, "ListBox4", QRect(48, 25, 137, 473));
  Button4 = MakeButton(TabSheet4, "Button4", QStringLiteral("ついか"), QRect(209, 56, 74, 24));
  Button5 = MakeButton(TabSheet4, "Button5", QStringLiteral("さくじょ"), QRect(209, 96, 74, 25));
  Label4 = MakeLabel(TabSheet4, "Label4", QStringLiteral("問題数"), QPoint(209, 264));
  Edit2 = MakeEdit(TabSheet4, "Edit2", QStringLiteral("Edit2"), QRect(209, 287, 89, 25));
  Memo3 = MakeMemo(TabSheet4, "Memo3", QRect(312, 25, 329, 113));
  Memo4 = MakeMemo(TabSheet4, "Memo4", QRect(312, 151, 329, 347));
  Button14 = MakeButton(TabSheet4, "Button14", QStringLiteral("書き出し"), QRect(656, 25, 90, 25));
  Button15 = MakeButton(TabSheet4, "Button15", QStringLiteral("読み込み"), QRect(656, 60, 90, 25));

  // "メニュー補助"
  Button2 = MakeButton(TabSheet5, "Button2", QStringLiteral("たんおん"), QRect(63, 32, 76, 25));
  Button7 =
      MakeButton(TabSheet5, "Button7", QStringLiteral("わおんのとっぷ"), QRect(152, 32, 113, 25));
  Button8 =
      MakeButton(TabSheet5, "Button8", QStringLiteral("わおんのるーと"), QRect(271, 32, 113, 25));
  Button9 = MakeButton(TabSheet5, "Button9", QStringLiteral("学習用和音"), QRect(400, 32, 89, 25));
  Button10 =
      MakeButton(TabSheet5, "Button10", QStringLiteral("CFGの転回形"), QRect(495, 32, 105, 25));
  Memo5 = MakeMemo(TabSheet5, "Memo5", QRect(48, 80, 569, 506));

  // "メニュー補助2"
  Label1 =
      MakeLabel(TabSheet6, "Label1", QStringLiteral("最低音、最高音、ルート"), QPoint(216, 16));
  Button11 =
      MakeButton(TabSheet6, "Button11", QStringLiteral("メジャーコード"), QRect(88, 40, 91, 25));
  Edit3 = MakeEdit(TabSheet6, "Edit3", QStringLiteral("Edit3_43"), QRect(208, 39, 121, 25));
  Edit4 = MakeEdit(TabSheet6, "Edit4", QStringLiteral("Edit4_90"), QRect(335, 39, 121, 25));
  Edit5 = MakeEdit(TabSheet6, "Edit5", QStringLiteral("Edit5"), QRect(462, 39, 121, 25));
  Memo6 = MakeMemo(TabSheet6, "Memo6", QRect(54, 96, 529, 481));

  // Chosen before OnChanging and currentChanged are connected, so opening on the test page neither
  // asks for permission nor lists the ports.
  PageControl1->setCurrentWidget(TabSheet2);

  // What a screen reader calls the controls that have no caption of their own: the label beside
  // them, or a short name.
  for (auto [control, name] : std::initializer_list<std::pair<QWidget*, const char16_t*>>{
           {ListBox1, u"MIDI出力デバイス"},
           {Edit1, u"音色"},
           {ListBox3, u"練習メニュー"},
           {Memo2, u"メニューの題名"},
           {ScrollBar1, u"トップノートを強調"},
           {StringGrid1, u"成績表"},
           {ListBox2, u"テストの履歴"},
           {Memo1, u"正答率"},
           {ListBox4, u"メニュー一覧"},
           {Edit2, u"問題数"},
           {Memo3, u"題名"},
           {Memo4, u"和音"},
           {Memo5, u"和音リスト"},
           {Edit3, u"最低音"},
           {Edit4, u"最高音"},
           {Edit5, u"ルート"},
           {Memo6, u"和音リスト"}})
    control->setAccessibleName(QString::fromUtf16(name));
  PageControl1->tabBar()->setAccessibleName(QStringLiteral("ページ"));
  // A buddy ties the caption to its control for assistive tools, and would also receive the focus
  // if the label were given a shortcut letter.
  Label4->setBuddy(Edit2);
  Label5->setBuddy(ScrollBar1);
  // A message in the status line is the status bar's name, and a change of name is announced.
  connect(StatusBar1, &QStatusBar::messageChanged, StatusBar1,
          [bar = StatusBar1](const QString& text) {
            bar->setAccessibleName(text);
            QAccessibleEvent changed(bar, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&changed);
          });
  new TKeyboardAccess(this);
  // Comes after the last control is made, since the order names controls from every page built
  // above.
  OrderTabStops();

  // Timers. Timer2 and Timer3 are enabled once start-up has built everything they look at.
  auto makeTimer = [this](const char* name, int interval, std::int32_t tag) {
    // The clock is the one the constructor received or made itself, so a caller that passes its
    // own clock drives all four timers. The form is the parent, which keeps them alive until after
    // the destructor has silenced them.
    auto* timer = new TTimer(*FClock, this);
    timer->setObjectName(QString::fromLatin1(name));
    timer->SetInterval(interval);
    timer->SetTag(tag);
    return timer;
  };
  Timer1 = makeTimer("Timer1", 1, 0);
  // The tag holds the selection the watcher last saw. MenusChanged puts this same value back after
  // it refills the two lists, since the old row numbers no longer mean the same menus.
  Timer2 = makeTimer("Timer2", 1, kNoSelectionSeen);
  Timer3 = makeTimer("Timer3", 1, kNoSelectionSeen);
  // ShowStatus switches this one on; its handler switches it off again and clears the message, so
  // it ticks once per message rather than for ever.
  Timer4 = makeTimer("Timer4", 2000, 0);

  setMinimumSize(kSmallestClient);
  move(0, 0);
  resize(FittedClientSize(screen()));
}

// Runs between BuildControls and FormCreate, so changes FormCreate makes to the controls already
// reach the handlers. Handlers are called through Guard, because an exception must not travel up
// through Qt's event loop. The destructor undoes these links before it releases the objects the
// handlers use.
void TForm1::ConnectHandlers() {
  PageControl1->OnChanging = [this](bool& allowChange) {
    // The answer goes back through the reference: PageControl1Changing refuses the change while
    // Timer1 is enabled, which keeps the learner on the page during a test.
    Guard([&] { PageControl1Changing(allowChange); });
  };
  // Takes handlers without arguments only. The method pointer is copied into the connection, so it
  // outlives this local helper, and the form as context ends the connection when the form goes.
  auto onClick = [this](QPushButton* button, void (TForm1::*handler)()) {
    connect(button, &QPushButton::clicked, this,
            [this, handler] { Guard([&] { (this->*handler)(); }); });
  };
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    // FDevice is still null while FormCreate hides tabs and loads files, and a page change at that
    // time must not ask it for ports.
    if (FDevice && PageControl1->currentWidget() == TabSheet1) Guard([&] { ListEveryPort(); });
  });
  onClick(Button1, &TForm1::Button1Click);
  onClick(Button6, &TForm1::Button6Click);
  onClick(Button3, &TForm1::Button3Click);
  onClick(Button12, &TForm1::Button12Click);
  onClick(Button4, &TForm1::Button4Click);
  onClick(Button5, &TForm1::Button5Click);
  onClick(Button14, &TForm1::Button14Click);
  onClick(Button15, &TForm1::Button15Click);
  onClick(Button2, &TForm1::Button2Click);
  onClick(Button9, &TForm1::Button9Click);
  onClick(Button10, &TForm1::Button10Click);
  onClick(Button11, &TForm1::Button11Click);
  onClick(ConfusionPracticeButton, &TForm1::ConfusionPracticeButtonClick);
  // One handler serves both buttons and learns from its argument which was pressed, so these two
  // cannot go through onClick.
  for (QPushButton* button : {Button7, Button8})
    connect(button, &QPushButton::clicked, this,
            [this, button] { Guard([&] { Button7Click(button); }); });
  // toggled also fires when the program changes the box, as FormCreate may with setChecked(true);
  // clicked would report the user's own clicks only.
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { Guard([&] { CheckBox1Click(); }); });
  connect(ChildButtonsBox, &QCheckBox::toggled, this, [this] { Guard([&] { CheckBox3Click(); }); });
  connect(VolumeBar, &QSlider::valueChanged, this, [this] { Guard([&] { VolumeBarChange(); }); });

  // The two list watchers tick when what they watch may have changed.
  for (auto [list, timer] : {std::pair{ListBox3, Timer2}, std::pair{ListBox4, Timer3}}) {
    // A plain copy, because a C++17 lambda may not capture a structured binding directly.
    TTimer* watcher = timer;
    auto poke = [watcher] { watcher->Poke(); };
    // Selection signals alone would miss changes of the list itself: clear() resets the model, and
    // adding or removing rows can change which menu a row number stands for. One refill may poke
    // the timer many times. The watcher is the receiver, so the connections end with it.
    connect(list, &QListWidget::itemSelectionChanged, watcher, poke);
    connect(list, &QListWidget::currentRowChanged, watcher, poke);
    connect(list->model(), &QAbstractItemModel::modelReset, watcher, poke);
    connect(list->model(), &QAbstractItemModel::rowsRemoved, watcher, poke);
    connect(list->model(), &QAbstractItemModel::rowsInserted, watcher, poke);
  }

  // The history list: key and mouse actions, and any other change of its selection.
  ListBox2->installEventFilter(this);
  // In a scrolling view keys go to the widget itself but mouse events go to its viewport, so the
  // filter is needed on both.
  ListBox2->viewport()->installEventFilter(this);
  // setModel gives the view a new selection model, so this must come after BuildControls has set
  // FHistoryLines. Replacing the model later would leave this connection on the old selection.
  connect(ListBox2->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { Guard([&] { UpdateScores(); }); });

  // The grid calls this while it paints, hence the guard around the drawing as well. The
  // destructor clears the callback, as it does OnChanging and the timers' handlers.
  StringGrid1->OnDrawCell = [this](QPainter& painter, int column, int row, const QRect& rect,
                                   const TGridDrawState& state) {
    Guard([&] { StringGrid1DrawCell(painter, column, row, rect, state); });
  };

  Timer1->OnTimer = [this] { Guard([&] { Timer1Timer(); }); };
  Timer2->OnTimer = [this] { Guard([&] { Timer2Timer(); }); };
  Timer3->OnTimer = [this] { Guard([&] { Timer3Timer(); }); };
  Timer4->OnTimer = [this] { Guard([&] { Timer4Timer(); }); };
}

void TForm1::OrderTabStops() {
  // The menu editor's order is the one its description gives; every other page goes by rows
  // from the top, each row from the left.
  QList<QWidget*> order = {ListBox1, Button1, Button6, Edit1};
  // Takes in the answer buttons the panel holds at the time of the call. From BuildControls there
  // are none yet, as FormCreate builds them later.
  for (QPushButton* button : FlowPanel1->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
    order.append(button);
  order +=
      {ListBox3, Memo2,    Button3, ScrollBar1, Button12, CheckBox1, StringGrid1, ListBox2, Memo1,
       ListBox4, Memo3,    Memo4,   Button4,    Button5,  Edit2,     Button2,     Button7,  Button8,
       Button9,  Button10, Memo5,   Button11,   Edit3,    Edit4,     Edit5,       Memo6};
  // Each call places one widget directly after another, so the pairs must be linked from the
  // front: A to B, then B to C. A widget named twice in the list would break the chain at its
  // first place.
  for (qsizetype i = 0; i + 1 < order.size(); ++i)
    QWidget::setTabOrder(order.at(i), order.at(i + 1));
}

// Only looks on: the result comes from the base class, so the list still handles its keys and
// clicks. A filter runs before the widget does, so on a press UpdateScores sees the selection as
// it was; the selectionChanged connection calls it again once the press has changed it.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Expose events also arrive when a window is covered or hidden, so isExposed must confirm that
  // it is really showing. A null window handle never equals the watched object, which stops the
  // test before the handle is used.
  if (FWaitingForWindow && watched == windowHandle() && event->type() == QEvent::Expose &&
      windowHandle()->isExposed())
    Guard([&] { WindowReady(); });
  // While the form closes, a report of a failed save may still let events through, and by then the
  // objects behind the scores are on their way out.
  if (!FClosing && ListBox2) {
    const QEvent::Type type = event->type();
    if (watched == ListBox2 && (type == QEvent::KeyPress || type == QEvent::KeyRelease))
      Guard([&] { ListBox2KeyDown(); });
    else if (watched == ListBox2->viewport() &&
             (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease))
      Guard([&] { ListBox2MouseDown(); });
  }
  return QMainWindow::eventFilter(watched, event);
}
