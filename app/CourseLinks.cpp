// What the course page and the practice of confused answers ask of the window: the course
// file's place, a menu offered to the library, and a test of it on the test page.

#include <QDir>
#include <QFile>
#include <QListWidget>

#include "Controls.h"
#include "MainWindow.h"
#include "PageControl.h"

int TForm1::OfferMenu(const TTrainingMenu& menu) {
  for (std::int32_t i = 0; i < FMenus->Count(); ++i)
    if (FMenus->Items(i).SameAs(menu)) return i;
  // A course stage's menu with another question count gives way, so the list holds one menu
  // per stage; the history keeps its own copies.
  if (const std::int32_t stage = CourseStageOf(menu)) {
    for (std::int32_t i = 0; i < FMenus->Count(); ++i) {
      if (CourseStageOf(FMenus->Items(i)) == stage) {
        FMenus->Delete(i);
        break;
      }
    }
  }
  FMenus->Add(menu.Clone());
  return FMenus->Count() - 1;
}

void TForm1::PractiseMenu(const TTrainingMenu& menu, bool start) {
  if (Timer1->Enabled()) return;  // the test page is in front and busy; never reached by a click
  const int index = OfferMenu(menu);
  PageControl1->setCurrentWidget(TabSheet2);
  SelectIndex(ListBox3, index);
  Timer2Timer();  // takes the selection now, so its watcher does not start the trainer again
  if (start) Button3Click();
}
