#pragma once
// Places the controls of one page at their described left, top, width and height. A control
// anchored to the right or bottom edge keeps its distance to that edge when the window is
// resized: it grows (anchored on both sides) or moves (anchored on the far side only) by how
// much the window's client area exceeds its described size. Controls without a size (labels)
// take the size of their text.
//
// A page smaller than its described size keeps every control at its described place and size
// and scrolls instead: scroll bars appear at its right and bottom edges, the mouse wheel over the
// page scrolls it, and a control that takes the focus is scrolled into sight.

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScrollBar;

class TAnchorLayout : public QLayout {
  Q_OBJECT

 public:
  enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
  static constexpr int kDefaultAnchors = akLeft | akTop;

  // designClient: the window's client size that the places are described for.
  TAnchorLayout(QWidget* page, QSize designClient);
  ~TAnchorLayout() override;

  // An empty width or height in place means "size to the text".
  void Place(QWidget* widget, QRect place, int anchors = kDefaultAnchors);

  // The page's scroll bars; each is shown only while the page is too small in its direction.
  QScrollBar* HorizontalScrollBar() const { return FHorizontal; }
  QScrollBar* VerticalScrollBar() const { return FVertical; }
  // Scrolls the least that shows widget (a control on the page, or inside one) whole, or as
  // much of it as fits from its top left.
  void EnsureVisible(const QWidget* widget);

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TEntry {
    QLayoutItem* Item;
    QRect Place;
    int Anchors;
  };
  QList<TEntry> FEntries;
  QSize FDesignClient;
  QScrollBar* FHorizontal;
  QScrollBar* FVertical;
  QRect FShown;  // the part of the page the controls show in, beside the scroll bars
};
