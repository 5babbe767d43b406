// The teacher's switch: config.ini's "author" in section "a" shows the three authoring pages
// when it reads as the integer 1, and keeps them hidden otherwise; the program never writes it.

#include <QTabBar>
#include <cctype>
#include <ostream>

#include "FormFixture.h"

namespace {

// Starts the form once per config.ini text and checks that the three pages are all shown or all
// hidden. Each table row pairs a text with the expected visibility, and the parameterized test
// writes that text before Start(), so the file is in place when the form comes up. A real mouse
// click on the tab bar then backs up what the visibility flag says. A second fixture runs the form
// from start to exit and compares the file byte for byte.
struct TSwitchCase {
  const char* Case;
  const char* Config;  // nullptr: no config.ini at all
  bool Shown;
};
// GoogleTest finds this by argument-dependent lookup, so a failure names the case instead of
// dumping the bytes of the struct.
inline void PrintTo(const TSwitchCase& value, std::ostream* os) { *os << value.Case; }

class AuthorSwitchTest : public TFormFixture, public ::testing::WithParamInterface<TSwitchCase> {
 protected:
  QTabWidget* Pages() const { return Find<QTabWidget>("PageControl1"); }
};

TEST_P(AuthorSwitchTest, ShowsTheAuthoringPagesOnlyForOne) {
  const TSwitchCase& c = GetParam();
  if (c.Config) WriteFile("config.ini", QByteArray(c.Config));
  Start();
  QTabWidget* pages = Pages();
  auto* bar = pages->findChild<QTabBar*>();
  ASSERT_NE(bar, nullptr);
  for (const char* name : {"TabSheet4", "TabSheet5", "TabSheet6"}) {
    SCOPED_TRACE(name);
    QWidget* page = Find<QWidget>(name);
    const int index = pages->indexOf(page);
    EXPECT_EQ(pages->isTabVisible(index), c.Shown);
    // A click where its tab would stand brings it in front only when it is shown.
    pages->setCurrentWidget(Find<QWidget>("TabSheet2"));
    if (c.Shown) {
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
      EXPECT_EQ(pages->currentWidget(), page);
    } else {
      // Either an invalid rectangle or a hidden tab passes; only a visible tab with a real
      // rectangle fails.
      EXPECT_FALSE(bar->tabRect(index).isValid() && bar->isTabVisible(index));
      EXPECT_EQ(pages->currentWidget()->objectName(), "TabSheet2");
    }
  }
}

// Adjacent literals are joined, so the argument must itself be a literal: CONFIG("author=1\r\n")
// is "[a]\r\nauthor=1\r\ncanning=1\r\n".
#define CONFIG(text) "[a]\r\n" text "canning=1\r\n"
INSTANTIATE_TEST_SUITE_P(
    Values, AuthorSwitchTest,
    ::testing::Values(TSwitchCase{"one", CONFIG("author=1\r\n"), true},
                      TSwitchCase{"hexadecimal one", CONFIG("author=0x1\r\n"), true},
                      TSwitchCase{"blanks, quotes, capitals", CONFIG("AUTHOR = \"+1\" \r\n"), true},
                      TSwitchCase{"two", CONFIG("author=2\r\n"), false},
                      TSwitchCase{"zero", CONFIG("author=0\r\n"), false},
                      TSwitchCase{"empty", CONFIG("author=\r\n"), false},
                      TSwitchCase{"a word", CONFIG("author=yes\r\n"), false},
                      TSwitchCase{"in another section", "[b]\r\nauthor=1\r\n", false},
                      TSwitchCase{"no key", CONFIG(""), false},
                      TSwitchCase{"no file", nullptr, false}),
    [](const auto& info) {
      std::string name = info.param.Case;
      // Test names may hold only letters, digits and underscores: "blanks, quotes, capitals"
      // becomes "blanks__quotes__capitals".
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

class AuthorConfigTest : public TFormFixture {};

TEST_F(AuthorConfigTest, TheSwitchIsWrittenBackUnchanged) {
  // The comment line and the blanks around the value would be lost if the file were rebuilt from
  // parsed keys.
  const QByteArray config = "[a]\r\n; teacher\r\nauthor = 1 \r\ncanning=1\r\n";
  WriteFile("config.ini", config);
  Start();
  Exit();
  EXPECT_EQ(ReadFile("config.ini"), config);
}

}  // namespace
