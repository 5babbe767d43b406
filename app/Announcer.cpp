/*
 * Makes each text an object of its own under the window and tells screen readers that it has
 * appeared. Announce creates the object; when Qt needs an interface for it, the factory wraps it
 * in a notification, which registers a text leaf as its one child. The window owns the messages,
 * and the notification takes its leaf down with itself. Older messages are dropped before a new
 * one is added.
 */
#include "Announcer.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "AccessibleLeaf.h"
#include "ScreenReaderEvents.h"

namespace {

// One message; a plain object, so no layout, painting or focus ever touches it.
class TAnnouncement : public QObject {
 public:
  TAnnouncement(QWidget* window, const QString& text) : QObject(window), Text(text) {}
  QWindow* WindowHandle() const { return static_cast<QWidget*>(parent())->windowHandle(); }

  const QString Text;
};

// The label inside the notification, which holds the text: Orca speaks a notification's labels
// and keeps them in its list of notifications, and a braille display shows them.
class TAccessibleAnnouncementText : public TAccessibleLeaf {
 public:
  explicit TAccessibleAnnouncementText(TAnnouncement* announcement) : FAnnouncement(announcement) {}

  // The leaf holds its message by QPointer, which turns null once Announce or the window has
  // deleted the message; window, parent and text then answer empty instead of following a dead
  // pointer.
  bool isValid() const override { return !FAnnouncement.isNull(); }
  QWindow* window() const override {
    return FAnnouncement ? FAnnouncement->WindowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return FAnnouncement ? QAccessible::queryAccessibleInterface(FAnnouncement.data()) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    return FAnnouncement && t == QAccessible::Name ? FAnnouncement->Text : QString();
  }
  QRect rect() const override { return {}; }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.readOnly = true;
    return s;
  }

 private:
  QPointer<TAnnouncement> FAnnouncement;
};

// The notification: no name of its own (its label says it), one child, never focusable.
class TAccessibleAnnouncement : public QAccessibleObject {
 public:
  // Registering hands the leaf to Qt's accessibility cache, so only its id is kept here and the
  // destructor must delete it through that id.
  explicit TAccessibleAnnouncement(TAnnouncement* announcement)
      : QAccessibleObject(announcement),
        FTextId(QAccessible::registerAccessibleInterface(
            new TAccessibleAnnouncementText(announcement))) {}
  ~TAccessibleAnnouncement() override { QAccessible::deleteAccessibleInterface(FTextId); }

  QWindow* window() const override { return Announcement()->WindowHandle(); }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(object()->parent());
  }
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::accessibleInterface(FTextId) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child == QAccessible::accessibleInterface(FTextId) ? 0 : -1;
  }
  QString text(QAccessible::Text /*t*/) const override { return {}; }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.readOnly = true;
    return s;
  }

 private:
  TAnnouncement* Announcement() const { return static_cast<TAnnouncement*>(object()); }

  QAccessible::Id FTextId;
};

// Qt offers objects of other classes here too; null leaves them to other factories. TAnnouncement
// has no Q_OBJECT, so qobject_cast could not tell it apart.
QAccessibleInterface* AnnouncementAccessible(const QString& /*key*/, QObject* object) {
  auto* announcement = dynamic_cast<TAnnouncement*>(object);
  return announcement ? new TAccessibleAnnouncement(announcement) : nullptr;
}

}  // namespace

void Announce(QWidget& window, const QString& text) {
  if (text.isEmpty() || !ScreenReadersListen()) return;
  QAccessible::installFactory(AnnouncementAccessible);  // once: a second install does nothing
  std::vector<TAnnouncement*> kept;
  for (QObject* child : window.children())
    if (auto* announcement = dynamic_cast<TAnnouncement*>(child)) kept.push_back(announcement);
  // Oldest first, leaving room for the new one: with 8 kept, 0 + 8 <= 8 deletes one and 7 remain;
  // with 7 none goes. Adding on the left avoids the unsigned wrap that size() - 8 would give for a
  // short list.
  for (std::size_t i = 0; i + kKeptAnnouncements <= kept.size(); ++i) delete kept[i];
  QAccessibleEvent shown(new TAnnouncement(&window, text), QAccessible::ObjectShow);
  TellScreenReaders(shown);
}
