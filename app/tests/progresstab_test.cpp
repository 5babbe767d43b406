// The progress page on the real window: its menu list, the points and moving average of the
// per-test chart, the per-answer lines per day, the per-day table, hover texts, the page lock
// during a test, the refresh after a test and the CSV file written through the save dialog.

#include "ProgressTab.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListView>
#include <QMouseEvent>
#include <QSet>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <map>

#include "../../training/tests/HistoryBuilder.h"
#include "FileDialogAnswer.h"
#include "FormFixture.h"
#include "PluginLibrary.h"
#include "ProgressTab.h"
#include "ScopedEnv.h"

namespace {

// Dates and times are read in Japanese, in Japan's time zone.
const bool kLocalePinned = [] {
  // Set from the initialiser of a namespace-scope constant, so that both variables are in place
  // before a test converts a time. The last argument makes them replace values from the
  // environment.
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  setenv("TZ", "Asia/Tokyo", 1);
  return true;
}();

// Gives the x value of a chart point: milliseconds since the epoch for a local time in the pinned
// zone. A double holds such whole numbers exactly, so they can be compared for equality.
qreal Ms(int year, int month, int day, int hour, int minute) {
  return static_cast<qreal>(
      QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch());
}

// Menu A (three answers, ドミソ4 twice) and menu B; entries A A A B A A B A over five days of
// March 2026; A's accuracies are 50, 25, 100, 75, 100 and 50 %.
class ProgressTabTest : public TFormFixture {
 protected:
  // Chords 0 and 2 share a name and so one answer. Answers are therefore numbered 0 ドミソ4, 1 シレソ3,
  // 2 ラドファ3, and the right answer to chord 3 is 2.
  std::unique_ptr<TTrainingMenu> A = MakeMenu("A", 4,
                                              {{{60, 64, 67}, "ドミソ4"},
                                               {{59, 62, 67}, "シレソ3"},
                                               {{64, 67, 72}, "ドミソ4"},
                                               {{57, 60, 65}, "ラドファ3"}});
  std::unique_ptr<TTrainingMenu> B =
      MakeMenu("B", 2, {{{60, 64, 67}, "ドミソ4"}, {{59, 62, 67}, "シレソ3"}});

  // Builds the history that most expected figures below come from; changing one test here shifts
  // averages, day rows and CSV lines elsewhere.
  void Start() {
    TRecordManager records;
    // The first list holds the chords asked, the second the answers given. Here answer 0 is right
    // for chords 0 and 2 and wrong for 1 and 3, which makes 2 of 4, or 50 %.
    AddTest(records, *A, At(2026, 3, 1, 9, 0), {0, 1, 2, 3}, {0, 0, 0, 0});
    AddTest(records, *A, At(2026, 3, 1, 21, 30), {0, 1, 3, 3}, {1, 1, 1, 1});
    AddTest(records, *A, At(2026, 3, 2, 10, 0), {0, 1, 2, 3}, {0, 1, 0, 2});
    AddTest(records, *B, At(2026, 3, 2, 11, 0), {0, 1}, {0, 0});
    AddTest(records, *A, At(2026, 3, 3, 8, 0), {1, 1, 3, 0}, {1, 0, 2, 0});
    // An answer of -1 is a question left unanswered. It does not count towards the accuracy, so
    // this test is 3 of 3 and not 3 of 4.
    AddTest(records, *A, At(2026, 3, 3, 8, 10), {0, 0, 0, 0}, {0, 0, 0, -1});
    AddTest(records, *B, At(2026, 3, 4, 7, 0), {1, 1}, {1, 1});
    AddTest(records, *A, At(2026, 3, 5, 12, 0), {3, 3, 3, 3}, {2, 2, 0, 0});
    // The library holds only B, so the test tab starts on it.
    StartWith(records, *B);
  }

  // Starts the window on records, with library as the only menu of the library.
  void StartWith(const TRecordManager& records, const TTrainingMenu& library) {
    // The expected texts and points hold only with the pinned locale and zone, so the window is
    // not started without them.
    ASSERT_TRUE(kLocalePinned);
    records.SaveToFile(PathOf("records.dat").toStdString());
    TMenuManager menus;
    // The manager takes ownership of what it is given, so it gets a copy and the caller keeps its
    // own menu.
    menus.Add(library.Clone());
    menus.SaveToFile(PathOf("menus.dat").toStdString());
    TFormFixture::Start();
  }

  QTabWidget* Pages() const { return Find<QTabWidget>("PageControl1"); }
  TProgressTab* Page() const { return Find<TProgressTab>("TabSheet7"); }
  // The page builds its controls when first shown. Running the pending events lets that and the
  // layout finish, which lookups by name and mouse positions depend on.
  void ShowProgress() {
    Pages()->setCurrentWidget(Page());
    QCoreApplication::processEvents();
  }
  QListWidget* MenuList() const { return List("MenuList"); }
  QStringList MenuLines() const {
    QStringList lines;
    for (int i = 0; i < MenuList()->count(); ++i) lines << MenuList()->item(i)->text();
    return lines;
  }
  QChart* Chart(const char* name) const { return Find<QChartView>(name)->chart(); }
  // Returns null when no series has the name, which is also recorded as a failure, and when the
  // series found is not a T. Tests that follow the pointer further assert it first.
  template <class T>
  T* Series(QChart* chart, const QString& name) const {
    for (QAbstractSeries* series : chart->series())
      if (series->name() == name) return qobject_cast<T*>(series);
    ADD_FAILURE() << "no series " << name.toStdString();
    return nullptr;
  }
  // Reads the texts from the model behind the view, row by row from the top, so the order shown is
  // checked along with the figures.
  QList<QStringList> Table() const {
    const QAbstractItemModel* table = Find<QTableView>("DayTable")->model();
    QList<QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
      QStringList row;
      for (int c = 0; c < table->columnCount(); ++c) row << table->index(r, c).data().toString();
      rows << row;
    }
    return rows;
  }
  static QStringList Names(const QChart* chart) {
    QStringList names;
    for (const QAbstractSeries* series : chart->series()) names << series->name();
    return names;
  }
  // Collects the colours in a set, where equal ones fall together: the sizes match only if no two
  // lines share a colour. The chart must hold line series only, since the result of the cast is
  // used directly.
  static void ExpectDistinctColours(const QChart* chart) {
    QSet<QRgb> colours;
    for (QAbstractSeries* series : chart->series())
      colours.insert(qobject_cast<QLineSeries*>(series)->color().rgb());
    EXPECT_EQ(colours.size(), chart->series().size()) << Names(chart).join(u' ').toStdString();
  }
  // Gives null unless the chart has exactly one horizontal axis and it is a time axis, so a
  // leftover second axis shows up as a failed assertion in the caller.
  static QDateTimeAxis* TimeAxis(const QChart* chart) {
    const QList<QAbstractAxis*> axes = chart->axes(Qt::Horizontal);
    return axes.size() == 1 ? qobject_cast<QDateTimeAxis*>(axes.front()) : nullptr;
  }
  // Moves the mouse over point of series in the chart of view.
  static void HoverOver(QChartView* view, QXYSeries* series, const QPointF& point) {
    // The point goes from series values to chart, then scene, then viewport pixels. This needs a
    // chart that is already laid out.
    const QPointF on = view->chart()->mapToPosition(point, series);
    const QPointF at = view->mapFromScene(view->chart()->mapToScene(on)) + QPointF(1, -1);
    QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the move before it returns, so the hover text can be read straight
    // afterwards.
    QApplication::sendEvent(view->viewport(), &move);
  }
  // Times must match exactly, while percentages get a small tolerance because values such as 175 /
  // 3 have no exact binary form.
  static void ExpectPoints(const QList<QPointF>& actual, const QList<QPointF>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(actual[i].x(), expected[i].x());
      EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-9);
    }
  }
};

TEST_F(ProgressTabTest, IsTheFourthVisiblePageAfterTheResults) {
  Start();
  QStringList visible;
  for (int i = 0; i < Pages()->count(); ++i)
    if (Pages()->isTabVisible(i)) visible << Pages()->tabText(i);
  EXPECT_EQ(visible, QStringList({"設定", "テスト", "成績", "推移", "コース"}));
  // Indexes count hidden pages too, so this also rules out a hidden page between the results and
  // the progress page.
  EXPECT_EQ(Pages()->indexOf(Page()), Pages()->indexOf(Find<QWidget>("TabSheet3")) + 1);
  ShowProgress();
  EXPECT_EQ(Button("CsvButton")->text(), "CSVで保存");
}

TEST_F(ProgressTabTest, MenuListPointsAndMovingAverage) {
  Start();
  ShowProgress();
  // The menu with the newest test comes first: A was last tested on 5 March, B on 4 March. The
  // first line is chosen from the start.
  EXPECT_EQ(MenuLines(), QStringList({"1: A (6回)", "2: B (2回)"}));
  EXPECT_EQ(MenuList()->currentRow(), 0);

  QChart* chart = Chart("TestChart");
  auto* points = Series<QLineSeries>(chart, "テスト");
  auto* average = Series<QLineSeries>(chart, "直近5回の平均");
  ASSERT_TRUE(points && average);
  // The tests are dots without a line between them, and the legend shows a dot.
  EXPECT_EQ(points->pen().style(), Qt::NoPen);
  EXPECT_FALSE(points->lightMarker().isNull());
  EXPECT_EQ(chart->legend()->markers(points).value(0)->shape(), QLegend::MarkerShapeCircle);
  // The times of A's six tests, oldest first; B's two tests must leave no points here.
  const qreal t[] = {Ms(2026, 3, 1, 9, 0), Ms(2026, 3, 1, 21, 30), Ms(2026, 3, 2, 10, 0),
                     Ms(2026, 3, 3, 8, 0), Ms(2026, 3, 3, 8, 10),  Ms(2026, 3, 5, 12, 0)};
  ExpectPoints(points->points(),
               {{t[0], 50}, {t[1], 25}, {t[2], 100}, {t[3], 75}, {t[4], 100}, {t[5], 50}});
  // Until five tests exist the average runs over those there are: the third is (50 + 25 + 100) /
  // 3. The sixth drops the oldest value, 50, and is (25 + 100 + 75 + 100 + 50) / 5 = 70.
  ExpectPoints(average->points(),
               {{t[0], 50}, {t[1], 37.5}, {t[2], 175.0 / 3}, {t[3], 62.5}, {t[4], 70}, {t[5], 70}});

  // The hover text of a point: its date, time and "n / m 正解".
  auto* view = Find<QChartView>("TestChart");
  const QPointF second = chart->mapToPosition(points->points()[1], points);
  // The pointer lands a little beside the dot, so the page has to accept a position near a point
  // and not just the exact pixel.
  const QPointF at = view->mapFromScene(chart->mapToScene(second)) + QPointF(2, -1);
  QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  EXPECT_EQ(Page()->HoverText(), "2026/03/01 21:30\n1 / 4 正解");
  // Indexes start at 0, so this is the fifth test, the one with an unanswered question: the text
  // says 3 / 3.
  EXPECT_EQ(Page()->PointText(4), "2026/03/03 8:10\n3 / 3 正解");
  // Away from every point nothing new is shown.
  const QPointF away =
      view->mapFromScene(chart->mapToScene(chart->plotArea().topLeft())) + QPointF(3, 3);
  QMouseEvent elsewhere(QEvent::MouseMove, away, view->viewport()->mapToGlobal(away), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &elsewhere);
  EXPECT_EQ(Page()->HoverText(), "2026/03/01 21:30\n1 / 4 正解");

  // Choosing B shows B's two tests.
  MenuList()->setCurrentRow(1);
  // Read through the pointers taken while A was shown: changing the menu refills the same series
  // and does not replace them.
  ExpectPoints(points->points(), {{Ms(2026, 3, 2, 11, 0), 50}, {Ms(2026, 3, 4, 7, 0), 100}});
  ExpectPoints(average->points(), {{Ms(2026, 3, 2, 11, 0), 50}, {Ms(2026, 3, 4, 7, 0), 75}});
}

TEST_F(ProgressTabTest, AnswerLinesPerDayToggledByTheLegend) {
  Start();
  ShowProgress();
  QChart* chart = Chart("AnswerChart");
  ASSERT_EQ(chart->series().size(), 3);
  // A day's tests are merged into one point, placed at noon of that day.
  auto noon = [](int day) { return Ms(2026, 3, day, 12, 0); };
  auto* domiso = Series<QLineSeries>(chart, "ドミソ4");
  auto* shireso = Series<QLineSeries>(chart, "シレソ3");
  auto* radofa = Series<QLineSeries>(chart, "ラドファ3");
  ASSERT_TRUE(domiso && shireso && radofa);
  // Day 1: ドミソ4 2 of 3, シレソ3 1 of 2, ラドファ3 0 of 3; day 2: all right; day 3: 4 of 4,
  // 1 of 2, 1 of 1; day 5 asked only ラドファ3, 2 of 4.
  ExpectPoints(domiso->points(), {{noon(1), 200.0 / 3}, {noon(2), 100}, {noon(3), 100}});
  // A day on which an answer was not asked gets no point, rather than one at 0 %: シレソ3 ends on day
  // 3 although A was tested again on day 5.
  ExpectPoints(shireso->points(), {{noon(1), 50}, {noon(2), 100}, {noon(3), 50}});
  ExpectPoints(radofa->points(), {{noon(1), 0}, {noon(2), 100}, {noon(3), 100}, {noon(5), 50}});

  const QList<QLegendMarker*> markers = chart->legend()->markers(shireso);
  ASSERT_EQ(markers.size(), 1);
  // Emits the marker's own signal, which is what a click on the legend entry sends, so no pixel
  // position is needed.
  emit markers.front()->clicked();
  EXPECT_FALSE(shireso->isVisible());
  EXPECT_TRUE(domiso->isVisible());
  EXPECT_TRUE(markers.front()->isVisible());  // the entry stays, to bring the line back
  emit markers.front()->clicked();
  EXPECT_TRUE(shireso->isVisible());
}

TEST_F(ProgressTabTest, TablePerDayNewestFirst) {
  Start();
  ShowProgress();
  // Tests of one day are added up before dividing. On 3 March 3 of 4 and 3 of 3 make 6 of 7, or
  // 85.7 %, and the unanswered question is missing from the question count.
  EXPECT_EQ(Table(), (QList<QStringList>{{"2026/03/05", "1", "4", "50.0%"},
                                         {"2026/03/03", "2", "7", "85.7%"},
                                         {"2026/03/02", "1", "4", "100.0%"},
                                         {"2026/03/01", "2", "8", "37.5%"}}));
  MenuList()->setCurrentRow(1);
  EXPECT_EQ(Table(), (QList<QStringList>{{"2026/03/04", "1", "2", "100.0%"},
                                         {"2026/03/02", "1", "2", "50.0%"}}));
}

TEST_F(ProgressTabTest, TheControlsAndChartsComeWhenThePageIsFirstShown) {
  Start();
  // The page has no child widgets at all until it is shown, so looking up its controls before
  // ShowProgress() would find nothing.
  EXPECT_EQ(Page()->findChild<QWidget*>(), nullptr);
  EXPECT_EQ(Form->findChild<QChartView*>(), nullptr);
  ShowProgress();
  EXPECT_TRUE(MenuList()->isVisible());
  EXPECT_TRUE(Button("CsvButton")->isVisible());
  EXPECT_EQ(Form->findChildren<QChartView*>().size(), 2);
  EXPECT_EQ(Form->findChild<QLabel*>("ChartsMissing"), nullptr);
}

TEST_F(ProgressTabTest, WithoutTheChartsPluginThePageSaysSoAndShowsTheRest) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  // The folders must be changed before the page is first shown, because that is when the charts
  // are looked for.
  SetPluginFolders({QFile::encodeName(empty.path()).toStdString()});
  Start();
  ShowProgress();
  // Put back before the first assertion that could end the test early, so that later tests find
  // the plugin again.
  SetPluginFolders({TONFALO_PLUGIN_BUILD_DIR});
  EXPECT_EQ(Form->findChild<QChartView*>(), nullptr);
  auto* note = Find<QLabel>("ChartsMissing");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(),
            "グラフは表示できません: プログラムの部品 tonfalo-charts.so が見つかりません"
            "（探した場所: " +
                empty.path() + "）");
  EXPECT_EQ(MenuLines(), QStringList({"1: A (6回)", "2: B (2回)"}));
  MenuList()->setCurrentRow(1);
  EXPECT_EQ(Table(), (QList<QStringList>{{"2026/03/04", "1", "2", "100.0%"},
                                         {"2026/03/02", "1", "2", "50.0%"}}));
  QStringList answers;
  for (int i = 0; i < List("AnswerList")->count(); ++i)
    answers << List("AnswerList")->item(i)->text();
  // The answer list does not depend on the charts. B's シレソ3 was missed on 2 March and right twice
  // on 4 March: 2 of 3, or 66.7 %.
  EXPECT_EQ(answers, QStringList({"ドミソ4  100.0%", "シレソ3  66.7%"}));
}

TEST_F(ProgressTabTest, TheDayTableIsOneTabStopWithArrowsInside) {
  Start();
  ShowProgress();
  auto* table = Find<QTableView>("DayTable");
  ASSERT_GT(table->model()->rowCount(), 1);
  QStringList titles;
  for (int c = 0; c < table->model()->columnCount(); ++c)
    titles << table->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(titles, QStringList({"日付", "テスト数", "問題数", "正答率"}));
  EXPECT_EQ(table->model()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), Qt::AlignCenter);
  EXPECT_EQ(table->model()->index(0, 3).data(Qt::TextAlignmentRole).toInt(),
            Qt::AlignRight | Qt::AlignVCenter);
  // The cells are for reading only: the model must not offer them for editing.
  EXPECT_EQ(table->model()->flags(table->model()->index(0, 1)) & Qt::ItemIsEditable, 0);
  table->setFocus();
  ASSERT_TRUE(table->hasFocus());
  table->setCurrentIndex(table->model()->index(0, 0));
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(table->currentIndex().row(), 1);
  QTest::keyClick(table, Qt::Key_Right);
  EXPECT_EQ(table->currentIndex().column(), 1);
  // By default a Qt table uses Tab to step from cell to cell, which would hold keyboard users
  // inside it. Both directions have to lead out.
  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    // The previous round moved the focus away, so each key starts again from the table.
    table->setFocus();
    QTest::keyClick(table, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_FALSE(table->isAncestorOf(QApplication::focusWidget())) << key;  // itself included
  }
}

TEST_F(ProgressTabTest, TabGoesDownTheSideThenThroughTheFigures) {
  Start();
  ShowProgress();
  MenuList()->setFocus();
  QStringList order;
  // Notes the focused widget before pressing Tab, so seven rounds give seven names. A chart or
  // table taking more than one stop would push the later names out of place.
  for (int i = 0; i < 7; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order.join(' ').toStdString(),
            "MenuList ChosenMenuOnlyBox CsvButton TestChart AnswerChart AnswerList DayTable");
}

TEST_F(ProgressTabTest, TheCsvDialogSuggestsTodaysFileInTheDocumentsFolder) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // The folder is created so that there is an existing one for the dialog to open in.
  ASSERT_TRUE(QDir(home.path()).mkdir("Documents"));
  const TScopedEnv homeEnv("HOME", home.path().toLocal8Bit());
  // Qt looks in the configuration folder for a user's own choice of documents folder. Pointing it
  // at an empty place leaves the default, Documents under HOME.
  const TScopedEnv configEnv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
  Start();
  ShowProgress();
  QString folder, file;
  // The click below does not return while the dialog is open. A timer started beforehand still
  // fires inside the dialog's event loop, where it can read the suggestion and close the dialog.
  auto* poll = new QTimer(Page());
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // The timer may fire before the dialog is up; it then simply tries again 5 ms later.
    if (dialog == nullptr) return;
    poll->stop();
    folder = dialog->directory().absolutePath();
    file = dialog->selectedFiles().value(0);
    // Closing without a choice also checks that cancelling reports no error.
    dialog->reject();
  });
  poll->start();
  const QDate today = QDate::currentDate();
  Click(Button("CsvButton"));
  const QString documents = QDir(home.path()).filePath("Documents");
  EXPECT_EQ(folder.toStdString(), documents.toStdString());
  // The date of the day the dialog opened (the test may run over midnight).
  const QStringList names = {"tonfalo-" + today.toString("yyyyMMdd") + ".csv",
                             "tonfalo-" + today.addDays(1).toString("yyyyMMdd") + ".csv"};
  EXPECT_TRUE(file == QDir(documents).filePath(names[0]) ||
              file == QDir(documents).filePath(names[1]))
      << file.toStdString();
  EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(ProgressTabTest, LockedDuringATestAndRefreshedAfterIt) {
  Start();
  ShowProgress();
  auto* bar = Pages()->findChild<QTabBar*>();
  ASSERT_NE(bar, nullptr);
  const int progressTab = Pages()->indexOf(Page());
  // The test is run from its own page, with the progress page already built, so that coming back
  // has to refresh it and not create it.
  Pages()->setCurrentWidget(Find<QWidget>("TabSheet2"));
  QCoreApplication::processEvents();

  // A test of B, the library's only menu: the page cannot be reached while it runs.
  ClickLine(List("ListBox3"), 0);
  Clock.Advance(0);
  Click(Button("Button3"));
  Clock.Advance(2000);
  // Makes sure a test is really running; without this the click on the locked tab would prove
  // nothing.
  ASSERT_TRUE(Timer("Timer1")->Enabled());
  // Clicks the tab itself, as a user would, and the page shown must not change.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(progressTab).center());
  EXPECT_EQ(Pages()->currentWidget()->objectName(), "TabSheet2");
  Click(AnswerButtons().at(0));
  Clock.Advance(0);
  Click(AnswerButtons().at(1));
  Clock.Advance(0);
  // B asks two questions, so the second answer ends the test and adds it to the eight stored ones.
  ASSERT_EQ(Form->Records().Count(), 9);

  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(progressTab).center());
  ASSERT_EQ(Pages()->currentWidget(), Page());
  // B is now the newest menu; A, chosen before, stays chosen.
  EXPECT_EQ(MenuLines(), QStringList({"1: B (3回)", "2: A (6回)"}));
  // The choice follows the menu and not the row: A moved from row 0 to row 1 when B became the
  // newest.
  EXPECT_EQ(MenuList()->currentRow(), 1);
  MenuList()->setCurrentRow(0);
  EXPECT_EQ(Series<QLineSeries>(Chart("TestChart"), "テスト")->count(), 3);
}

// Tests whose time is not known (NaN or 1e308 in a damaged records.dat): the history list and
// the day table say 日時不明, the charts leave them off their time axes, and the menu list and
// the table still count them.
TEST_F(ProgressTabTest, TestsOfUnknownTimeAreShownAsUnknown) {
  ASSERT_TRUE(kLocalePinned);
  TRecordManager records;
  AddTest(records, *A, At(2026, 3, 1, 9, 0), {0, 1, 2, 3}, {0, 0, 0, 0});   // 2 / 4
  // Such a time has no calendar date. The answers themselves are valid, so the test still counts
  // wherever no date is needed.
  AddTest(records, *A, std::nan(""), {0, 1, 2, 3}, {0, 1, 0, 2});           // 4 / 4
  AddTest(records, *A, 1e308, {1, 1, 3, 0}, {1, 0, 2, 0});                  // 3 / 4
  AddTest(records, *A, At(2026, 3, 2, 10, 0), {0, 1, 3, 3}, {1, 1, 1, 1});  // 1 / 4
  records.SaveToFile(PathOf("records.dat").toStdString());
  TFormFixture::Start();
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join(u'\n').toStdString();

  auto* history = Find<QListView>("ListBox2");
  QStringList lines;
  for (int r = 0; r < history->model()->rowCount(); ++r)
    lines << history->model()->index(r, 0).data().toString();
  // The tests of unknown time keep their place in the recorded order between the dated ones; they
  // are not sorted to one end.
  EXPECT_EQ(lines, QStringList({"1: 2026/03/02 10:00:00", "1: 日時不明", "1: 日時不明",
                                "1: 2026/03/01 9:00:00"}));

  ShowProgress();
  EXPECT_EQ(MenuLines(), QStringList({"1: A (4回)"}));
  QChart* chart = Chart("TestChart");
  const qreal first = Ms(2026, 3, 1, 9, 0), last = Ms(2026, 3, 2, 10, 0);
  ExpectPoints(Series<QLineSeries>(chart, "テスト")->points(), {{first, 50}, {last, 25}});
  // The average leaves out the undated tests as well: (50 + 25) / 2 = 37.5. With all four it would
  // be 62.5.
  ExpectPoints(Series<QLineSeries>(chart, "直近5回の平均")->points(), {{first, 50}, {last, 37.5}});
  for (QChart* each : {chart, Chart("AnswerChart")}) {
    auto* axis = qobject_cast<QDateTimeAxis*>(each->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    // One far-off time would stretch the axis until the real tests fell together, so both ends
    // must lie in the year of the dated tests.
    EXPECT_EQ(axis->min().date().year(), 2026);
    EXPECT_EQ(axis->max().date().year(), 2026);
  }
  EXPECT_EQ(Series<QLineSeries>(Chart("AnswerChart"), "ドミソ4")->count(), 2);
  // The undated tests share one row at the end, after the oldest day: 4 of 4 and 3 of 4 make 7 of
  // 8, or 87.5 %.
  EXPECT_EQ(Table(), (QList<QStringList>{{"2026/03/02", "1", "4", "25.0%"},
                                         {"2026/03/01", "1", "4", "50.0%"},
                                         {"日時不明", "2", "8", "87.5%"}}));
}

TEST_F(ProgressTabTest, SavesTheHistoryAsCsvThroughTheDialog) {
  Start();
  ShowProgress();
  const QString perQuestion = PathOf("questions.csv");
  // The answer has to be arranged before the click that opens the dialog. The chosen file type
  // decides whether the file gets a row per question or per test.
  AnswerFileDialog(perQuestion, "問題ごと (*.csv)");
  Click(Button("CsvButton"));
  const QByteArray whole = ReadFile("questions.csv");
  ASSERT_TRUE(
      whole.startsWith("\xEF\xBB\xBF"
                       "テスト,日時,メニュー,問題番号,出題,回答,正誤\r\n"));
  // That is 1 + 24 + 4 = 29 lines. The unanswered question has a row too, although the accuracies
  // leave it out.
  EXPECT_EQ(whole.count("\r\n"), 1 + 6 * 4 + 2 * 2);  // header, then every question
  // The last question of the eighth test: chord 3 was asked and answer 0 given, so the row names
  // ラドファ3 and ドミソ4 and ends as wrong.
  EXPECT_TRUE(whole.contains("\r\n8,2026-03-05T12:00:00,A,4,ラドファ3,ドミソ4,不正解\r\n"));

  // Only the chosen menu (B), one row per test.
  MenuList()->setCurrentRow(1);
  Find<QCheckBox>("ChosenMenuOnlyBox")->setChecked(true);
  AnswerFileDialog(PathOf("tests.csv"), "テストごと (*.csv)");
  Click(Button("CsvButton"));
  // The whole file is compared, so a row of A would fail here as well. In this format accuracies
  // have two decimals and no percent sign.
  EXPECT_EQ(ReadFile("tests.csv"), QByteArray("\xEF\xBB\xBF"
                                              "日時,メニュー,問題数,回答数,正解数,正答率\r\n"
                                              "2026-03-02T11:00:00,B,2,2,1,50.00\r\n"
                                              "2026-03-04T07:00:00,B,2,2,2,100.00\r\n"));
  EXPECT_TRUE(Reports.isEmpty());
}

// A menu of 40 answers "音1" to "音40"; the 160 questions of 1 March ask each four times, the
// 40 of 2 March each once, all right then. Right on 1 March: 音31 none, 音8 and 音22 one,
// 音14 two, 音39 three, the others all four; so the weakest are 音31, 音8, 音22, 音14, 音39.
TEST_F(ProgressTabTest, ManyAnswersDrawOnlyTheChosenEachNamedInItsOwnColour) {
  TTrainingMenu big;
  big.Title = Cp932FromUtf8("四十");
  big.QuestionCount = 160;
  // Each chord gets a name of its own, so chord and answer numbers agree and one list can serve as
  // both questions and right answers.
  for (int a = 0; a < 40; ++a) {
    const std::int32_t notes[] = {40 + a, 44 + a, 47 + a};
    big.AddChord(notes, Cp932FromUtf8("音" + std::to_string(a + 1)));
  }
  // Keys count from 0, so 30 stands for 音31; the value is how many of its four questions were
  // answered rightly.
  const std::map<int, int> rightOf = {{30, 0}, {7, 1}, {21, 1}, {13, 2}, {38, 3}};
  std::vector<std::int32_t> asked, given;
  for (int a = 0; a < 40; ++a)
    for (int q = 0; q < 4; ++q) {
      asked.push_back(a);
      const auto weak = rightOf.find(a);
      // A weak answer is right for its first questions and then gives the next number. For 音8 (a =
      // 7) the first is right and the other three give 8, which is 音9.
      given.push_back(weak == rightOf.end() || q < weak->second ? a : (a + 1) % 40);
    }
  TRecordManager records;
  AddTest(records, big, At(2026, 3, 1, 9, 0), asked, given);
  asked.clear();
  for (int a = 0; a < 40; ++a) asked.push_back(a);
  // The same list is passed as asked and given, which makes all 40 answers of this test right.
  AddTest(records, big, At(2026, 3, 2, 9, 0), asked, asked);
  StartWith(records, big);
  ShowProgress();

  QChart* chart = Chart("AnswerChart");
  // The five weakest are drawn in the order of the menu, not by how weak they are.
  const QStringList weakest = {"音8", "音14", "音22", "音31", "音39"};
  EXPECT_EQ(Names(chart), weakest);
  ExpectDistinctColours(chart);
  QStringList legend;
  for (QLegendMarker* marker : chart->legend()->markers()) legend << marker->label();
  EXPECT_EQ(legend, weakest);

  // The chooser lists every answer with its accuracy; the weakest are ticked.
  QListWidget* chooser = List("AnswerList");
  EXPECT_EQ(chooser->accessibleName(), "描く答え");
  ASSERT_EQ(chooser->count(), 40);
  // Accuracy is taken over both days: 音31 had 0 of 4 and then 1 of 1, so 1 of 5 is 20 %.
  EXPECT_EQ(chooser->item(30)->text(), "音31  20.0%");
  EXPECT_EQ(chooser->item(0)->text(), "音1  100.0%");
  QList<int> ticked;
  for (int row = 0; row < 40; ++row)
    if (chooser->item(row)->checkState() == Qt::Checked) ticked << row;
  EXPECT_EQ(ticked, QList<int>({7, 13, 21, 30, 38}));

  // Hovering over a point names its answer, day and accuracy.
  auto* line = Series<QLineSeries>(chart, "音31");
  ASSERT_TRUE(line);
  HoverOver(Find<QChartView>("AnswerChart"), line, line->points().front());
  EXPECT_EQ(Page()->HoverText(), "音31\n2026/03/01\n0 / 4 正解 (0.0%)");

  // Ticking more draws them, in colours of their own, up to ten at once.
  for (int row = 0; row < 5; ++row) chooser->item(row)->setCheckState(Qt::Checked);
  EXPECT_EQ(Names(chart), QStringList({"音1", "音2", "音3", "音4", "音5", "音8", "音14", "音22",
                                       "音31", "音39"}));
  ExpectDistinctColours(chart);
  // At the limit an unticked row is disabled, while a ticked one such as row 4 stays enabled so
  // that it can be taken off again.
  EXPECT_FALSE(chooser->item(5)->flags() & Qt::ItemIsEnabled);
  EXPECT_TRUE(chooser->item(4)->flags() & Qt::ItemIsEnabled);
  // Remembered before a line is removed, to show that the remaining lines are not coloured anew.
  const QColor second = Series<QLineSeries>(chart, "音2")->color();
  chooser->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(Names(chart).contains("音1"));
  EXPECT_TRUE(chooser->item(5)->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(Series<QLineSeries>(chart, "音2")->color(), second);  // the others keep theirs
  // The newcomer takes the free place and must get a colour that none of the nine remaining lines
  // uses.
  chooser->item(5)->setCheckState(Qt::Checked);
  ExpectDistinctColours(chart);
}

TEST_F(ProgressTabTest, DefaultMenuAnswersGetDistinctColours) {
  const auto menu = MakeDefaultMenu();
  TRecordManager records;
  AddTest(records, *menu, At(2026, 3, 1, 9, 0), {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5});
  StartWith(records, *menu);
  ShowProgress();
  QListWidget* chooser = List("AnswerList");
  ASSERT_EQ(chooser->count(), 6);
  // Ticks all rows, whichever were ticked at first, so that the six lines are on the chart
  // together; six is below the limit of ten.
  for (int row = 0; row < chooser->count(); ++row) chooser->item(row)->setCheckState(Qt::Checked);
  QChart* chart = Chart("AnswerChart");
  EXPECT_EQ(chart->series().size(), 6);
  ExpectDistinctColours(chart);
}

// Ticks name each date once: one day's tests get times and the date in the axis title; tests of
// several days get dates at midnights.
TEST_F(ProgressTabTest, TimeAxesShowTimesForOneDayAndDatesOtherwise) {
  TRecordManager records;
  AddTest(records, *A, At(2026, 12, 17, 9, 0), {0, 1, 2, 3}, {0, 0, 0, 0});
  AddTest(records, *A, At(2026, 12, 17, 10, 20), {0, 1, 2, 3}, {0, 1, 0, 2});
  StartWith(records, *A);
  ShowProgress();
  for (const char* name : {"TestChart", "AnswerChart"}) {
    SCOPED_TRACE(name);
    QDateTimeAxis* axis = TimeAxis(Chart(name));
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->format(), "H:mm");
    EXPECT_EQ(axis->titleText(), "2026/12/17");
    EXPECT_EQ(axis->min().date(), QDate(2026, 12, 17));
    // The end may be the midnight that closes the day, which already carries the next date, so it
    // is compared as a time and not by its date.
    EXPECT_LE(axis->max(), QDateTime(QDate(2026, 12, 18), QTime(0, 0)));
  }
  QDateTimeAxis* tests = TimeAxis(Chart("TestChart"));
  // The axis begins and ends on whole hours with room around the tests: 9:00 and 10:20 give 8:00
  // to 11:00.
  EXPECT_EQ(tests->min(), QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
  EXPECT_EQ(tests->max(), QDateTime(QDate(2026, 12, 17), QTime(11, 0)));
  EXPECT_EQ(tests->tickCount(), 4);  // 8:00, 9:00, 10:00, 11:00
}

TEST_F(ProgressTabTest, TimeAxesShowDatesOverSeveralDays) {
  Start();
  ShowProgress();
  for (const char* name : {"TestChart", "AnswerChart"}) {
    SCOPED_TRACE(name);
    QDateTimeAxis* axis = TimeAxis(Chart(name));
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->format(), "yyyy/MM/dd");
    EXPECT_EQ(axis->titleText(), "");
    // 1 to 5 March: a tick at each midnight from the 1st to the 6th.
    EXPECT_EQ(axis->min(), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    // The axis runs to the midnight after the last test, so the one at 12:00 on the 5th lies
    // inside it.
    EXPECT_EQ(axis->max(), QDateTime(QDate(2026, 3, 6), QTime(0, 0)));
    // A QDateTimeAxis spreads its ticks evenly, so six ticks over five days put one on each
    // midnight. Another count would fall between midnights and could show the same date twice.
    EXPECT_EQ(axis->tickCount(), 6);
  }
}

}  // namespace
