#include "AnchorLayout.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

namespace {

constexpr int kScrollStep = 20;  // pixels per arrow click or wheel line

// Scrolls bar the least that shows [start, end) within the bar's page, its start first.
void ShowSpan(QScrollBar* bar, int start, int end) {
  if (!bar->isVisibleTo(bar->parentWidget())) return;
  const int first = bar->value();
  const int last = first + bar->pageStep();
  if (start < first)
    bar->setValue(start);
  else if (end > last)
    bar->setValue(std::min(start, end - bar->pageStep()));
}

}  // namespace

TAnchorLayout::TAnchorLayout(QWidget* page, QSize designClient)
    : QLayout(page),
      FDesignClient(designClient),
      FHorizontal(new QScrollBar(Qt::Horizontal, page)),
      FVertical(new QScrollBar(Qt::Vertical, page)) {
  setContentsMargins(0, 0, 0, 0);
  setSizeConstraint(QLayout::SetNoConstraint);
  for (auto [bar, name, spoken] :
       {std::tuple{FHorizontal, "PageScrollHorizontal", u"ページの横スクロール"},
        std::tuple{FVertical, "PageScrollVertical", u"ページの縦スクロール"}}) {
    bar->setObjectName(QString::fromLatin1(name));
    bar->setAccessibleName(QString::fromUtf16(spoken));
    bar->setSingleStep(kScrollStep);
    bar->setFocusPolicy(Qt::NoFocus);  // the controls take the focus, and scroll to it
    bar->hide();
    connect(bar, &QScrollBar::valueChanged, this, [this] { setGeometry(geometry()); });
  }
  page->installEventFilter(this);
  // A control reached by the keyboard is scrolled into sight, once what it stands in (the
  // answer panel, say) has scrolled it into its own sight.
  connect(qApp, &QApplication::focusChanged, this, [this, page](QWidget*, QWidget* now) {
    if (!now || !page->isAncestorOf(now) || now == FHorizontal || now == FVertical) return;
    QMetaObject::invokeMethod(
        this,
        [this, target = QPointer<QWidget>(now)] {
          if (target) EnsureVisible(target);
        },
        Qt::QueuedConnection);
  });
}

TAnchorLayout::~TAnchorLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TAnchorLayout::Place(QWidget* widget, QRect place, int anchors) {
  addChildWidget(widget);
  FEntries.append({new QWidgetItem(widget), place, anchors});
  invalidate();
}

void TAnchorLayout::addItem(QLayoutItem* item) {
  FEntries.append({item, item->geometry(), kDefaultAnchors});
}

int TAnchorLayout::count() const { return static_cast<int>(FEntries.size()); }

QLayoutItem* TAnchorLayout::itemAt(int index) const {
  return index >= 0 && index < FEntries.size() ? FEntries.at(index).Item : nullptr;
}

QLayoutItem* TAnchorLayout::takeAt(int index) {
  return index >= 0 && index < FEntries.size() ? FEntries.takeAt(index).Item : nullptr;
}

QSize TAnchorLayout::sizeHint() const { return {0, 0}; }

QSize TAnchorLayout::minimumSize() const { return {0, 0}; }

void TAnchorLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QWidget* page = parentWidget();
  if (!page) return;
  // How much the page is larger than described (the window's client area against its described
  // size), less what a scroll bar takes; a direction without room scrolls.
  const QSize excess = page->window()->size() - FDesignClient;
  const int barSize = page->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FVertical);
  bool scrollsAcross = false;
  bool scrollsDown = false;
  for (int pass = 0; pass < 2; ++pass) {  // each bar can make the other one needed
    scrollsAcross = excess.width() - (scrollsDown ? barSize : 0) < 0;
    scrollsDown = excess.height() - (scrollsAcross ? barSize : 0) < 0;
  }
  const QSize room(excess.width() - (scrollsDown ? barSize : 0),
                   excess.height() - (scrollsAcross ? barSize : 0));
  FShown = QRect(rect.topLeft(),
                 rect.size() - QSize(scrollsDown ? barSize : 0, scrollsAcross ? barSize : 0));
  for (auto [bar, scrolls, overflow, shown] :
       {std::tuple{FHorizontal, scrollsAcross, -room.width(), FShown.width()},
        std::tuple{FVertical, scrollsDown, -room.height(), FShown.height()}}) {
    {
      const QSignalBlocker quiet(bar);  // the controls are placed below, once
      bar->setRange(0, scrolls ? overflow : 0);
      bar->setPageStep(std::max(1, shown));
    }
    if (bar->isVisibleTo(page) != scrolls) bar->setVisible(scrolls);
    if (scrolls) bar->raise();
  }
  FHorizontal->setGeometry(rect.left(), rect.bottom() - barSize + 1, FShown.width(), barSize);
  FVertical->setGeometry(rect.right() - barSize + 1, rect.top(), barSize, FShown.height());
  const QSize delta(std::max(room.width(), 0), std::max(room.height(), 0));
  const QPoint origin = rect.topLeft() - QPoint(FHorizontal->value(), FVertical->value());
  for (const TEntry& entry : FEntries) {
    QRect r = entry.Place;
    if (r.width() <= 0 || r.height() <= 0) r.setSize(entry.Item->sizeHint());
    if (entry.Anchors & akRight) {
      if (entry.Anchors & akLeft)
        r.setWidth(r.width() + delta.width());
      else
        r.translate(delta.width(), 0);
    }
    if (entry.Anchors & akBottom) {
      if (entry.Anchors & akTop)
        r.setHeight(r.height() + delta.height());
      else
        r.translate(0, delta.height());
    }
    r.translate(origin);
    // Straight onto the widget: a layout item would bend the place to the size policy.
    if (QWidget* widget = entry.Item->widget())
      widget->setGeometry(r);
    else
      entry.Item->setGeometry(r);
  }
}

void TAnchorLayout::EnsureVisible(const QWidget* widget) {
  QWidget* page = parentWidget();
  if (!page || !page->isAncestorOf(widget)) return;
  // Where the widget stands unscrolled, against the part of the page that shows.
  const QRect place(widget->mapTo(page, QPoint(0, 0)) - FShown.topLeft() +
                        QPoint(FHorizontal->value(), FVertical->value()),
                    widget->size());
  ShowSpan(FHorizontal, place.left(), place.right() + 1);
  ShowSpan(FVertical, place.top(), place.bottom() + 1);
}

bool TAnchorLayout::eventFilter(QObject* watched, QEvent* event) {
#if QT_CONFIG(wheelevent)
  // Turns of the wheel over the page, or over a control that does not take them, scroll it.
  if (watched == parentWidget() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const bool across = wheel->angleDelta().x() != 0 && wheel->angleDelta().y() == 0;
    QScrollBar* bar = across || !FVertical->isVisibleTo(parentWidget()) ? FHorizontal : FVertical;
    if (bar->isVisibleTo(parentWidget())) {
      QApplication::sendEvent(bar, event);
      return true;
    }
  }
#endif
  return QLayout::eventFilter(watched, event);
}
