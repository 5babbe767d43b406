// The two hidden chord list tabs on the real window: each button's list in its memo, and the
// major chord list's typed limits.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <limits>

#include "FormFixture.h"

namespace {

// Presses the list buttons on the started form and compares the text of the two memos line by
// line. Memo5 is shared by several buttons: most of them replace its text, while Button10 adds to
// what is there, so the state left by an earlier press matters. Memo6 is filled by Button11 from
// three typed fields, which have to be set before the press. The last tests give those fields
// texts that are no numbers and the extremes of the 32-bit range.
class ChordListTabTest : public TFormFixture {
 protected:
  // Splitting an empty text yields one empty string, not an empty list, so checks for an empty
  // memo compare the text itself.
  QStringList LinesOf(const char* memo) const {
    return Find<QPlainTextEdit>(memo)->toPlainText().split(u'\n');
  }
  void Press(const char* button) { Button(button)->click(); }
  // Takes texts rather than integers so that a test can type blanks or numbers out of range.
  // Nothing is listed until Button11 is pressed.
  void Limits(const QString& lowest, const QString& highest, const QString& root) {
    Find<QLineEdit>("Edit3")->setText(lowest);
    Find<QLineEdit>("Edit4")->setText(highest);
    Find<QLineEdit>("Edit5")->setText(root);
  }
};

TEST_F(ChordListTabTest, SingleNotes) {
  Start();
  EXPECT_EQ(LinesOf("Memo5"), QStringList({"Memo5"}));
  Press("Button2");
  const QStringList lines = LinesOf("Memo5");
  ASSERT_EQ(lines.size(), 36);
  EXPECT_EQ(lines.front(), "48 : ド");
  EXPECT_EQ(lines[6], "54 : ファ♯");
  EXPECT_EQ(lines[10], "58 : シ♭");
  EXPECT_EQ(lines.back(), "83 : シ");
  // A second press replaces the list; appending would give 72 lines.
  Press("Button2");
  EXPECT_EQ(LinesOf("Memo5"), lines);
}

TEST_F(ChordListTabTest, TriadsFromTheTopAndFromTheRoot) {
  Start();
  Press("Button7");
  QStringList lines = LinesOf("Memo5");
  // Eight chords for each of the 36 notes from 48 to 83; here that note comes first and is the
  // highest of the three.
  ASSERT_EQ(lines.size(), 288);
  EXPECT_EQ(lines.mid(0, 4),
            QStringList({"48, 45, 41: ド", "48, 44, 39: ド", "48, 43, 40: ド", "48, 45, 40: ド"}));
  EXPECT_EQ(lines.back(), "83, 79, 75: シ");
  Press("Button8");
  lines = LinesOf("Memo5");
  ASSERT_EQ(lines.size(), 288);
  EXPECT_EQ(lines.mid(0, 3), QStringList({"48, 51, 55: ド", "48, 52, 57: ド", "48, 53, 56: ド"}));
  EXPECT_EQ(lines[8], "49, 52, 56: ド♯");
  EXPECT_EQ(lines.back(), "83, 87, 91: シ");
}

TEST_F(ChordListTabTest, StudyChords) {
  Start();
  Press("Button9");
  // Each line holds a triad and the same triad an octave higher: 48, 52, 55 plus 12 gives 60, 64,
  // 67.
  EXPECT_EQ(LinesOf("Memo5"), QStringList({"48, 52, 55, 60, 64, 67: C", "50, 54, 57, 62, 66, 69: D",
                                           "52, 56, 59, 64, 68, 71: E", "48, 53, 57, 60, 65, 69: F",
                                           "50, 55, 59, 62, 67, 71: G", "49, 52, 57, 61, 64, 69: A",
                                           "50, 53, 58, 62, 65, 70: Bb"}));
}

TEST_F(ChordListTabTest, InversionsAreAppended) {
  Start();
  Press("Button10");
  QStringList lines = LinesOf("Memo5");
  // The memo's first line stays, and 50 chords follow it.
  ASSERT_EQ(lines.size(), 51);
  EXPECT_EQ(lines[0], "Memo5");
  EXPECT_EQ(lines.mid(1, 3),
            QStringList({"48, 52, 55: ドミソ", "60, 64, 67: ドミソ", "72, 76, 79: ドミソ"}));
  EXPECT_EQ(lines.mid(4, 3),
            QStringList({"60, 55, 52: ミソド", "72, 67, 64: ミソド", "84, 79, 76: ミソド"}));
  EXPECT_EQ(lines.mid(7, 4), QStringList({"48, 52, 43: ソドミ", "60, 64, 55: ソドミ",
                                          "72, 76, 67: ソドミ", "84, 88, 79: ソドミ"}));
  EXPECT_EQ(lines[35], "56, 51, 48: ドミ♭ソ♯");
  EXPECT_EQ(lines.back(), "86, 90, 81: ラレファ♯");
  Press("Button10");
  const QStringList twice = LinesOf("Memo5");
  // One old line and twice 50 chords: 1 + 50 + 50.
  ASSERT_EQ(twice.size(), 101);
  EXPECT_EQ(twice.mid(51), lines.mid(1));
  // Into an empty memo the list starts on its first line.
  Find<QPlainTextEdit>("Memo5")->clear();
  Press("Button10");
  EXPECT_EQ(LinesOf("Memo5"), lines.mid(1));
  // After a text that ends with a line break, the list starts on the empty last line.
  for (const QString& before :
       {QStringLiteral("x\n"), QStringLiteral("x\n\n"), QStringLiteral("\n")}) {
    Find<QPlainTextEdit>("Memo5")->setPlainText(before);
    Press("Button10");
    // "x\n" splits into "x" and an empty string; that empty last line is dropped because the first
    // chord takes its place. "x\n\n" still keeps one blank line after "x".
    QStringList expected = before.split(u'\n');
    expected.removeLast();
    expected += lines.mid(1);
    EXPECT_EQ(LinesOf("Memo5"), expected) << before.toStdString();
  }
}

TEST_F(ChordListTabTest, MajorChordsBetweenTypedLimits) {
  Start();
  // The chords go up by octaves of the root, with the inversions made by lowering upper notes. For
  // root 48 the chord 40, 43, 48 is left out because 40 is below 43; for root 84 the chord 84, 88,
  // 91 is left out because 91 is above 90.
  const QStringList ten = {"48, 52, 55: ドミソ", "43, 48, 52: ソドミ", "60, 64, 67: ドミソ",
                           "52, 55, 60: ミソド", "55, 60, 64: ソドミ", "72, 76, 79: ドミソ",
                           "64, 67, 72: ミソド", "67, 72, 76: ソドミ", "76, 79, 84: ミソド",
                           "79, 84, 88: ソドミ"};
  Limits("43", "90", "0");
  Press("Button11");
  EXPECT_EQ(LinesOf("Memo6"), ten);
  Limits("43", "90", "60");
  Press("Button11");
  // Starting at root 60 drops the two chords on root 48, but keeps 52, 55, 60, whose root is 60
  // although its lowest note is below it.
  EXPECT_EQ(LinesOf("Memo6"), ten.mid(2));
  Limits("43", "90", "-3");
  Press("Button11");
  // From -3 the roots run 9, 21, 33, 45. The chord on 33 starts below 43, so 45, 49, 52 is the
  // first that fits.
  EXPECT_EQ(LinesOf("Memo6").front(), "45, 49, 52: ラド♯ミ");
  Limits(" 90", "43", "0");
  Press("Button11");
  // The memo was filled by the press before, so an empty text shows that " 90" was read as a
  // number and that reversed limits list nothing. A text that is no number would have left the old
  // list standing.
  EXPECT_EQ(Find<QPlainTextEdit>("Memo6")->toPlainText(), "");
  EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(ChordListTabTest, TextsThatAreNoNumbersAskForNumbers) {
  Start();
  Clock.Advance(2000);  // start-up's own status message has gone
  ASSERT_EQ(Status(), "");
  // As at start: "Edit3_43", "Edit4_90", "Edit5".
  Press("Button11");
  EXPECT_EQ(Status(), "数字を入力してください");
  EXPECT_EQ(Find<QPlainTextEdit>("Memo6")->toPlainText(), "Memo6");
  Clock.Advance(2000);
  // One more than the largest 32-bit integer counts as no number, and the memo keeps its text.
  Limits("43", "90", "2147483648");
  Press("Button11");
  EXPECT_EQ(Status(), "数字を入力してください");
  EXPECT_EQ(Find<QPlainTextEdit>("Memo6")->toPlainText(), "Memo6");
  EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(ChordListTabTest, LimitsAtTheEndsOfTheIntegerRangeEnd) {
  Start();
  const QString lowest = QString::number(std::numeric_limits<std::int32_t>::min());
  const QString highest = QString::number(std::numeric_limits<std::int32_t>::max());
  // All eight combinations of the two extremes. A root that climbs by octaves could step past the
  // largest integer, so each press has to come back with a bounded list.
  for (const QString& low : {lowest, highest})
    for (const QString& high : {lowest, highest})
      for (const QString& root : {lowest, highest}) {
        Limits(low, high, root);
        Press("Button11");
        EXPECT_LE(LinesOf("Memo6").size(), 3000);
      }
  Limits(lowest, highest, lowest);
  Press("Button11");
  // The root is the smallest integer itself; adding 4 and 7 gives the other two notes, and the
  // note name has to be right for a negative number too.
  EXPECT_EQ(LinesOf("Memo6").front(), "-2147483648, -2147483644, -2147483641: ミソ♯シ");
  Limits(highest, highest, highest);
  Press("Button11");
  // Only the largest integer lies within the limits, so the third and the fifth fall outside,
  // whether above the root or an octave lower.
  EXPECT_EQ(Find<QPlainTextEdit>("Memo6")->toPlainText(), "");
  EXPECT_TRUE(Reports.isEmpty());
}

}  // namespace
