/*
 * Shows past test results: a list of menus, a chart of tests, a chart per answer with its chooser,
 * and a table of days. HistoryChanged stores the records and marks the page stale; the controls,
 * the charts and the figures follow when the page is shown, in that order. Refresh groups the
 * tests by menu and ShowMenu computes FProgress, from which the charts, lists, table and tooltips
 * are filled. FColourOf ties the chooser to the drawing: it holds a colour index per answer, or -1
 * when the answer is not drawn. The charts may fail to load, and the rest of the page works
 * without them.
 */
#include "ProgressTab.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "Controls.h"
#include "CsvExport.h"
#include "DayTableModel.h"
#include "PluginLibrary.h"
#include "ProgressCharts.h"

namespace {

constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;
constexpr qsizetype kMostDayPoints = 60;
constexpr std::size_t kWeakestDrawn = 5;  // answers drawn when a menu is first shown
// The colours of the per-answer lines, told apart at a glance; as many answers as colours can
// be drawn at once.
const QColor kLineColours[] = {QColor(31, 119, 180),  QColor(255, 127, 14),  QColor(44, 160, 44),
                               QColor(214, 39, 40),   QColor(148, 103, 189), QColor(140, 86, 75),
                               QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),
                               QColor(23, 190, 207)};
// Also the limit for the values in FColourOf, which index kLineColours directly.
constexpr std::size_t kMostDrawn = std::size(kLineColours);

// Day 0 is 30 December 1899, so day 2 is 1 January 1900.
QDate DateOfDay(std::int32_t day) { return QDate(1899, 12, 30).addDays(day); }

QString ShortDate(std::int32_t day) {
  return QLocale::system().toString(DateOfDay(day), QLocale::ShortFormat);
}

QString PercentText(std::int32_t correct, std::int32_t asked) {
  // With no percentage to give, the text is a dash. Otherwise it has one decimal in the system's
  // number format: 66.67 reads 66.7% or 66,7%.
  const std::optional<double> percent = Percent(correct, asked);
  if (!percent) return QStringLiteral("-");
  return QLocale::system().toString(*percent, 'f', 1) + u'%';
}

// A square of the line's colour, marking a drawn answer in the chooser.
QIcon Swatch(const QColor& color) {
  QPixmap pixmap(12, 12);
  pixmap.fill(color);
  return QIcon(pixmap);
}

}  // namespace

template <typename F>
void TProgressTab::Guard(F&& fn) noexcept {
  // Event handlers and slots run their work through here, because an exception must not travel
  // through Qt's event loop. As the function is noexcept, one that got past ReportFailures would
  // end the program.
  ReportFailures(fn, [this](const QString& text) {
    if (FReporter) FReporter(text);
  });
}

TProgressTab::TProgressTab(TReporter reporter, QWidget* parent)
    : QWidget(parent), FReporter(std::move(reporter)) {
  // No controls are made here: MenuList stays null until the page is first shown, and code that
  // touches the controls must not run before that.
  setObjectName(QStringLiteral("TabSheet7"));
}

void TProgressTab::BuildControls() {
  auto* menuLabel = new QLabel(QStringLiteral("メニュー"), this);
  MenuList = new QListWidget(this);
  MenuList->setObjectName(QStringLiteral("MenuList"));
  MenuList->setSelectionMode(QAbstractItemView::SingleSelection);
  MenuList->setAccessibleName(QStringLiteral("メニュー"));
  MenuList->setUniformItemSizes(true);
  menuLabel->setBuddy(MenuList);
  CsvButton = new QPushButton(QStringLiteral("CSVで保存"), this);
  CsvButton->setObjectName(QStringLiteral("CsvButton"));
  CsvButton->setAutoDefault(false);
  ChosenMenuOnlyBox = new QCheckBox(QStringLiteral("選んだメニューだけ"), this);
  ChosenMenuOnlyBox->setObjectName(QStringLiteral("ChosenMenuOnlyBox"));

  // The charts come when the page is first shown (LoadCharts); these hold their places.
  TestsPlace = new QWidget(this);
  AnswersPlace = new QWidget(this);
  for (QWidget* place : {TestsPlace, AnswersPlace}) {
    // LoadCharts adds the views, or the note about their absence, through these layouts, so they
    // must exist before it runs.
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  auto* answersLabel =
      new QLabel(QStringLiteral("描く答え (%1まで)").arg(static_cast<int>(kMostDrawn)), this);
  AnswerList = new QListWidget(this);
  AnswerList->setObjectName(QStringLiteral("AnswerList"));
  AnswerList->setAccessibleName(QStringLiteral("描く答え"));
  AnswerList->setUniformItemSizes(true);
  AnswerList->setFixedWidth(150);
  answersLabel->setBuddy(AnswerList);

  DayTable = new QTableView(this);
  DayTable->setObjectName(QStringLiteral("DayTable"));
  DayTable->setAccessibleName(QStringLiteral("日ごとの成績"));
  FDays = new TDayTableModel(DayTable);
  DayTable->setModel(FDays);
  DayTable->verticalHeader()->hide();
  DayTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  DayTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DayTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  DayTable->setTabKeyNavigation(false);  // one Tab stop: Tab leaves it, arrows move inside
  DayTable->setMinimumHeight(90);
  DayTable->verticalHeader()->setDefaultSectionSize(DayTable->fontMetrics().height() + 6);

  auto* side = new QVBoxLayout;
  side->addWidget(menuLabel);
  side->addWidget(MenuList, 1);
  side->addWidget(ChosenMenuOnlyBox);
  side->addWidget(CsvButton);
  auto* figures = new QVBoxLayout;
  // The stretch factors 5, 5 and 2 share out the height: of 600 pixels, about 250 go to each chart
  // row and 100 to the table, as far as the minimum sizes allow.
  figures->addWidget(TestsPlace, 5);
  auto* chooser = new QVBoxLayout;
  chooser->addWidget(answersLabel);
  chooser->addWidget(AnswerList, 1);
  auto* answers = new QHBoxLayout;
  answers->addWidget(AnswersPlace, 1);
  answers->addLayout(chooser, 0);
  figures->addLayout(answers, 5);
  figures->addWidget(DayTable, 2);
  // The controls stand on what scrolls, when the page is smaller than its layout needs.
  auto* content = new QWidget;
  auto* page = new QHBoxLayout(content);
  page->setContentsMargins(8, 8, 8, 8);
  page->addLayout(side, 0);
  page->addLayout(figures, 1);
  auto* scroller = new QScrollArea(this);
  scroller->setFrameShape(QFrame::NoFrame);
  // The content grows with the page, and scroll bars appear only once its minimum size no longer
  // fits.
  scroller->setWidgetResizable(true);
  scroller->setFocusPolicy(Qt::NoFocus);  // no Tab stop of its own
  scroller->setWidget(content);
  // A control that takes the focus, by whatever path, is scrolled into sight.
  connect(qApp, &QApplication::focusChanged, scroller, [scroller, content](QWidget*, QWidget* now) {
    // The signal covers the whole application, so widgets elsewhere must be filtered out; now is
    // null when no widget has the focus.
    if (now && content->isAncestorOf(now)) scroller->ensureWidgetVisible(now, 0, 0);
  });
  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->addWidget(scroller);
  MenuList->setFixedWidth(170);
  // The check box was made after the button, so by default Tab would reach it second, although it
  // stands above.
  QWidget::setTabOrder(ChosenMenuOnlyBox, CsvButton);  // down the side as it shows

  connect(MenuList, &QListWidget::currentRowChanged, this,
          [this](int row) { Guard([&] { ShowMenu(row); }); });
  // itemChanged also reports changes of an item's icon and flags, so code that marks the rows must
  // block the list's signals or it would be called back here.
  connect(AnswerList, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* item) { Guard([&] { AnswerChecked(item); }); });
  connect(CsvButton, &QPushButton::clicked, this, [this] { Guard([&] { CsvButtonClick(); }); });
  scroller->show();  // the page is already being shown
}

// FCharts is destroyed first, as a member; the chart views go afterwards with the page's child
// widgets.
TProgressTab::~TProgressTab() = default;

TProgressTab* TProgressTab::InsertInto(QTabWidget* pages, int index, TReporter reporter) {
  // Made without a parent: insertTab hands the page to the tab widget, which then owns it, so the
  // caller must not delete the returned pointer.
  auto* page = new TProgressTab(std::move(reporter));
  pages->insertTab(index, page, QStringLiteral("推移"));
  return page;
}

void TProgressTab::HistoryChanged(const TRecordManager& records) {
  // Only the address is kept, so records must outlive its use by this page or be replaced by
  // another call. A hidden page does no work now; the stale mark makes the next showEvent do it.
  FRecords = &records;
  FStale = true;
  if (isVisible()) Refresh();
}

void TProgressTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The order counts: LoadCharts puts the views into places made by BuildControls, and Refresh can
  // only draw on charts that are already there. The first two steps run once, the refresh whenever
  // the history has changed since.
  if (!MenuList) BuildControls();
  if (!FChartsTried) LoadCharts();
  if (FStale) Guard([&] { Refresh(); });
}

void TProgressTab::LoadCharts() {
  // Set before the attempt, so a failed load is not repeated each time the page is shown.
  FChartsTried = true;
  try {
    // The cast is unchecked: the entry must really have this signature and build the same
    // TProgressCharts interface, which is why its name carries a version.
    const auto entry =
        reinterpret_cast<TProgressChartsEntry>(PluginEntry(kChartsPluginFile, kChartsPluginEntry));
    FCharts.reset(entry(this));
  } catch (const std::exception& e) {
    auto* note = new QLabel(
        QStringLiteral("グラフは表示できません: ") + QString::fromUtf8(e.what()), TestsPlace);
    note->setObjectName(QStringLiteral("ChartsMissing"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    TestsPlace->layout()->addWidget(note);
    // FCharts stays empty from here on, so code that draws, sets fonts or handles the mouse must
    // test it first.
    return;
  }
  QWidget* tests = FCharts->TestsView();
  QWidget* answers = FCharts->AnswersView();
  TestsPlace->layout()->addWidget(tests);
  AnswersPlace->layout()->addWidget(answers);
  for (QWidget* view : {tests, answers}) {
    // A scroll area gets its mouse events on its viewport, so the filter has to sit there and not
    // on the view. The cast requires both views to be scroll areas.
    QWidget* viewport = static_cast<QAbstractScrollArea*>(view)->viewport();
    // Without tracking, moves would be reported only while a button is held, and no tooltip would
    // follow the pointer.
    viewport->setMouseTracking(true);
    viewport->installEventFilter(this);
  }
  // Down the side, then through the figures, as the page shows them.
  QWidget::setTabOrder(CsvButton, tests);
  QWidget::setTabOrder(tests, answers);
  QWidget::setTabOrder(answers, AnswerList);
  // Font changes that came before the charts existed had nothing to act on, so the current font is
  // handed over now.
  ApplyFonts();
}

void TProgressTab::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) ApplyFonts();
}

void TProgressTab::ApplyFonts() {
  // The charts draw their texts themselves; they take the page's font (the window's Japanese
  // font) instead of their theme's.
  if (FCharts) FCharts->SetFonts(font());
}

void TProgressTab::Refresh() {
  // Cleared before the work, so a refresh that fails is not repeated at every showing; the next
  // HistoryChanged sets it again.
  FStale = false;
  if (FRecords == nullptr) return;
  FGroups = GroupMenus(MenuNumbers(*FRecords));
  // The first menu is the default, -1 stands for no menu at all. The earlier choice is found by a
  // test entry it contains, not by its row, since rows can shift when the history changes: with
  // groups {0, 3} and {1, 7} and FChosenEntry 7, row 1 is chosen. The binary search needs each
  // group's entries in ascending order.
  int chosen = FGroups.empty() ? -1 : 0;
  for (std::size_t g = 0; g < FGroups.size(); ++g) {
    const std::vector<std::int32_t>& entries = FGroups[g].Entries;
    if (std::binary_search(entries.begin(), entries.end(), FChosenEntry))
      chosen = static_cast<int>(g);
  }
  QStringList lines;
  for (const TProgressMenu& group : FGroups) {
    // The title comes from the group's last entry and stays empty when that entry has no menu.
    const TTrainingMenu* menu = FRecords->Items(group.Entries.back()).Menu();
    const QString title = menu ? FromCp932(OneLine(menu->Title)) : QString();
    lines << QStringLiteral("%1: %2 (%3回)").arg(group.Number).arg(title).arg(group.Entries.size());
  }
  {
    // Clearing, filling and selecting would otherwise fire currentRowChanged and run ShowMenu for
    // passing states; it is called once below instead.
    const QSignalBlocker quiet(MenuList);
    MenuList->clear();
    MenuList->addItems(lines);
    if (chosen >= 0) MenuList->setCurrentRow(chosen);
  }
  ShowMenu(chosen);
}

void TProgressTab::ShowMenu(int row) {
  if (FRecords == nullptr) return;
  std::int32_t menuKey = -1;
  if (row >= 0 && row < static_cast<int>(FGroups.size())) {
    // The last entry marks the choice for the next Refresh, the first serves as the menu's key. If
    // {2, 5} grows to {2, 5, 9}, entry 5 still finds the group and the key is still 2, so the
    // ticked answers are kept.
    FChosenEntry = FGroups[static_cast<std::size_t>(row)].Entries.back();
    menuKey = FGroups[static_cast<std::size_t>(row)].Entries.front();
    FProgress = BuildProgress(*FRecords, FGroups[static_cast<std::size_t>(row)].Entries);
  } else {
    // Empty figures make the steps below clear the lists, charts and table.
    FProgress = TProgress{};
  }
  // Must come before ShowAnswers: it fits FColourOf to the new FProgress, and ShowAnswers uses
  // positions in FColourOf as answer numbers in those figures.
  FillAnswerList(menuKey);
  ShowPoints();
  ShowAnswers();
  ShowDays();
}

qint64 TProgressTab::MsOf(TDateTime time) {
  // Local midnight of each day is looked up once: the points of one day share it.
  const std::int32_t day = DayOf(time);
  // FMidnights is sorted by day; lower_bound gives either the day's entry or the place where
  // inserting it keeps that order.
  auto found = std::lower_bound(FMidnights.begin(), FMidnights.end(), day,
                                [](const auto& entry, std::int32_t d) { return entry.first < d; });
  if (found == FMidnights.end() || found->first != day)
    found =
        FMidnights.insert(found, {day, QDateTime(DateOfDay(day), QTime(0, 0)).toMSecsSinceEpoch()});
  // The fraction of the day becomes milliseconds: for day 100 and time 100.25, 0.25 × 86,400,000 =
  // 21,600,000 ms are added to that day's midnight.
  return found->second + std::llround((time - day) * kDayMs);
}

void TProgressTab::ShowPoints() {
  QList<QPointF> points, average;
  points.reserve(static_cast<qsizetype>(FProgress.Points.size()));
  average.reserve(points.capacity());
  // One chart point per test, in the same order and with none left out, so the index the chart
  // reports for the mouse is also the index in FProgress.Points.
  for (const TProgressPoint& p : FProgress.Points) {
    const auto x = static_cast<qreal>(MsOf(p.Time));
    points.append(QPointF(x, p.Accuracy));
    average.append(QPointF(x, p.Average));
  }
  if (FCharts) FCharts->ShowTests(points, average);
}

void TProgressTab::FillAnswerList(std::int32_t menuKey) {
  const std::size_t n = FProgress.Answers.Names.size();
  std::vector<std::int32_t> asked(n, 0), correct(n, 0);
  // Only dated days are summed, so tests without a known time do not count in the chooser's
  // percentages.
  for (const TProgressDay& day : FProgress.Days)
    for (std::size_t a = 0; a < n; ++a) {
      asked[a] += day.AskedOf[a];
      correct[a] += day.CorrectOf[a];
    }
  // While the menu and its number of answers stay the same, the learner's own ticks and their
  // colours survive a refresh.
  if (menuKey != FAnswersMenu || FColourOf.size() != n) {
    // The weakest answers of the menu's tests; answers never asked have no line to show.
    std::vector<std::size_t> order;
    for (std::size_t a = 0; a < n; ++a)
      if (Percent(correct[a], asked[a])) order.push_back(a);
    // For percentages 90, 40, none, 60, 50, 70, 80, the order becomes answers 1, 4, 3, 5, 6, 0.
    // The cut to five drops answer 0, and sorting by number again hands out the colours down the
    // list: FColourOf is {-1, 0, -1, 1, 2, 3, 4}. Equal percentages keep the answers' own order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return *Percent(correct[x], asked[x]) < *Percent(correct[y], asked[y]);
    });
    order.resize(std::min(order.size(), kWeakestDrawn));
    std::sort(order.begin(), order.end());
    FColourOf.assign(n, -1);
    for (std::size_t i = 0; i < order.size(); ++i) FColourOf[order[i]] = static_cast<int>(i);
    FAnswersMenu = menuKey;
  }
  const QSignalBlocker quiet(AnswerList);
  AnswerList->clear();
  for (std::size_t a = 0; a < n; ++a) {
    auto* item = new QListWidgetItem(FromCp932(FProgress.Answers.Names[a]) + QStringLiteral("  ") +
                                     PercentText(correct[a], asked[a]));
    // The answer's number travels with the item; the marking and the tick handler read it from
    // here.
    item->setData(Qt::UserRole, static_cast<int>(a));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(FColourOf[a] >= 0 ? Qt::Checked : Qt::Unchecked);
    AnswerList->addItem(item);
  }
  MarkAnswerList();
}

void TProgressTab::MarkAnswerList() {
  const QSignalBlocker quiet(AnswerList);
  const auto drawn = static_cast<std::size_t>(
      std::count_if(FColourOf.begin(), FColourOf.end(), [](int c) { return c >= 0; }));
  for (int row = 0; row < AnswerList->count(); ++row) {
    QListWidgetItem* item = AnswerList->item(row);
    const int colour = FColourOf[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())];
    item->setIcon(colour >= 0 ? Swatch(kLineColours[colour]) : QIcon());
    Qt::ItemFlags flags = item->flags();
    // When all colours are in use, the undrawn rows are greyed out, while the drawn ones stay
    // enabled so that one can be unticked to free its colour.
    flags.setFlag(Qt::ItemIsEnabled, colour >= 0 || drawn < kMostDrawn);
    item->setFlags(flags);
  }
}

void TProgressTab::AnswerChecked(QListWidgetItem* item) {
  const auto answer = static_cast<std::size_t>(item->data(Qt::UserRole).toInt());
  if (answer >= FColourOf.size()) return;
  int& colour = FColourOf[answer];
  if (item->checkState() == Qt::Checked && colour < 0) {
    // The lowest unused colour is taken, and the lines already drawn keep theirs: with 0, 1 and 3
    // in use, the new line gets 2.
    std::vector<bool> taken(kMostDrawn, false);
    for (int c : FColourOf)
      if (c >= 0) taken[static_cast<std::size_t>(c)] = true;
    const auto free = std::find(taken.begin(), taken.end(), false);
    if (free == taken.end()) {
      // No colour is left, so the tick is taken back, with signals blocked to keep that from
      // calling this method again.
      const QSignalBlocker quiet(AnswerList);
      item->setCheckState(Qt::Unchecked);
      return;
    }
    colour = static_cast<int>(free - taken.begin());
  } else if (item->checkState() != Qt::Checked && colour >= 0) {
    colour = -1;
  } else {
    // Tick and colour already agree, so some other property of the item changed and nothing needs
    // redrawing.
    return;
  }
  MarkAnswerList();
  ShowAnswers();
}

void TProgressTab::ShowAnswers() {
  // Filled in step with lines below, so a line number from the chart finds its answer here.
  FAnswerLines.clear();
  // Only the chosen answers are drawn, each in its own colour.
  std::vector<TAnswerLineData> lines;
  for (std::size_t a = 0; a < FColourOf.size(); ++a) {
    if (FColourOf[a] < 0) continue;
    TAnswerLine line;
    line.Answer = a;
    TAnswerLineData data;
    data.Name = FromCp932(FProgress.Answers.Names[a]);
    data.Colour = kLineColours[FColourOf[a]];
    data.Points.reserve(static_cast<qsizetype>(FProgress.Days.size()));
    for (std::size_t d = 0; d < FProgress.Days.size(); ++d) {
      const TProgressDay& day = FProgress.Days[d];
      const std::optional<double> percent = Percent(day.CorrectOf[a], day.AskedOf[a]);
      if (!percent) continue;  // not asked that day: no point, the line goes on to the next
      // Half a day is added to put the day's point at noon.
      data.Points.append(QPointF(static_cast<qreal>(MsOf(day.Day + 0.5)), *percent));
      // Skipped days make point and day numbers differ: for an answer asked on days 0, 2 and 3,
      // point 1 belongs to day 2. The tooltip needs this list to find the way back.
      line.Days.push_back(d);
    }
    // Points mark the days while they are few; over months they would only blur the lines.
    data.PointsVisible = data.Points.size() <= kMostDayPoints;
    lines.push_back(std::move(data));
    FAnswerLines.push_back(std::move(line));
  }
  // The time axis covers all the menu's days, not just those with points, so it does not move as
  // answers are ticked. Without days, front() and back() must not be called and zeros are passed.
  const bool anyDays = !FProgress.Days.empty();
  if (FCharts)
    FCharts->ShowAnswers(lines, anyDays, anyDays ? MsOf(FProgress.Days.front().Day + 0.5) : 0,
                         anyDays ? MsOf(FProgress.Days.back().Day + 0.5) : 0);
  // Repeated with each redraw so that the row height follows the table's current font.
  DayTable->verticalHeader()->setDefaultSectionSize(DayTable->fontMetrics().height() + 6);
}

void TProgressTab::ShowDays() {
  // The newest day on top; the tests whose time is not known below the oldest.
  const auto days = static_cast<int>(FProgress.Days.size());
  const TProgressDay& undated = FProgress.Undated;
  const int rows = days + (undated.Tests > 0 ? 1 : 0);
  std::vector<TDayTableModel::TRow> lines;
  lines.reserve(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    // With three days, rows 0 to 2 take days 2, 1 and 0, and row 3, if there is one, takes the
    // undated tests.
    const TProgressDay& day =
        r < days ? FProgress.Days[static_cast<std::size_t>(days - 1 - r)] : undated;
    lines.push_back({r < days ? ShortDate(day.Day) : QString::fromUtf8(kUnknownTimeText),
                     QString::number(day.Tests), QString::number(day.Asked),
                     PercentText(day.Correct, day.Asked)});
  }
  FDays->SetRows(std::move(lines));
}

QString TProgressTab::PointText(int index) const {
  if (index < 0 || index >= static_cast<int>(FProgress.Points.size())) return {};
  const TProgressPoint& p = FProgress.Points[static_cast<std::size_t>(index)];
  // The time is split directly, without the detour through MsOf, so the text does not depend on
  // the time zone.
  const TDateTimeParts parts = DecodeDateTime(p.Time);
  const QLocale locale = QLocale::system();
  return locale.toString(QDate(parts.Year, parts.Month, parts.Day), QLocale::ShortFormat) + u' ' +
         locale.toString(QTime(parts.Hour, parts.Minute, parts.Second), QLocale::ShortFormat) +
         u'\n' + QStringLiteral("%1 / %2 正解").arg(p.Correct).arg(p.Asked);
}

QString TProgressTab::AnswerPointText(std::size_t answer, std::size_t day) const {
  if (answer >= FProgress.Answers.Names.size() || day >= FProgress.Days.size()) return {};
  const TProgressDay& d = FProgress.Days[day];
  return FromCp932(FProgress.Answers.Names[answer]) + u'\n' + ShortDate(d.Day) + u'\n' +
         QStringLiteral("%1 / %2 正解 (%3)")
             .arg(d.CorrectOf[answer])
             .arg(d.AskedOf[answer])
             .arg(PercentText(d.CorrectOf[answer], d.AskedOf[answer]));
}

bool TProgressTab::eventFilter(QObject* watched, QEvent* event) {
  if (FCharts && event->type() == QEvent::MouseMove) {
    const auto viewportOf = [](QWidget* view) {
      return static_cast<QAbstractScrollArea*>(view)->viewport();
    };
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (watched == viewportOf(FCharts->TestsView())) Guard([&] { HoverAt(pos); });
    if (watched == viewportOf(FCharts->AnswersView())) Guard([&] { HoverAnswerAt(pos); });
  }
  // The base class does not consume the event, so the chart still receives the mouse move.
  return QWidget::eventFilter(watched, event);
}

void TProgressTab::HoverAt(const QPoint& pos) {
  // FCharts is not tested here or in HoverAnswerAt: eventFilter, which calls them, has done so.
  const int nearest = FCharts->TestPointAt(pos);
  if (nearest < 0) {
    QToolTip::hideText();
    return;
  }
  FHoverText = PointText(nearest);
  QWidget* view = FCharts->TestsView();
  QToolTip::showText(static_cast<QAbstractScrollArea*>(view)->viewport()->mapToGlobal(pos),
                     FHoverText, view);
}

void TProgressTab::HoverAnswerAt(const QPoint& pos) {
  const auto [line, point] = FCharts->AnswerPointAt(pos);
  // A negative line means that no point is near. The upper bound guards the lookup in
  // FAnswerLines.
  if (line < 0 || line >= static_cast<int>(FAnswerLines.size())) {
    QToolTip::hideText();
    return;
  }
  const TAnswerLine& found = FAnswerLines[static_cast<std::size_t>(line)];
  FHoverText = AnswerPointText(found.Answer, found.Days[static_cast<std::size_t>(point)]);
  QWidget* view = FCharts->AnswersView();
  QToolTip::showText(static_cast<QAbstractScrollArea*>(view)->viewport()->mapToGlobal(pos),
                     FHoverText, view);
}

void TProgressTab::CsvButtonClick() {
  if (FRecords == nullptr) return;
  std::vector<std::int32_t> entries;
  const int row = MenuList->currentRow();
  // With the box ticked but no valid row chosen, the whole history is exported, just as when it is
  // not ticked.
  if (ChosenMenuOnlyBox->isChecked() && row >= 0 && row < static_cast<int>(FGroups.size())) {
    entries = FGroups[static_cast<std::size_t>(row)].Entries;
  } else {
    entries.resize(static_cast<std::size_t>(FRecords->Count()));
    // Entry numbers run from 0 to Count() - 1, so this lists every test in the order of the
    // records.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<std::int32_t>(i);
  }
  ExportHistoryCsv(this, *FRecords, entries);
}
