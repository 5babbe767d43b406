#pragma once
// Places the controls of one page at their described left, top, width and height. A control
// anchored to the right or bottom edge keeps its distance to that edge when the window is
// resized: it grows (anchored on both sides) or moves (anchored on the far side only) by how
// much the window's client area differs from its described size. Controls without a size
// (labels) take the size of their text.

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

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

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct TEntry {
    QLayoutItem* Item;
    QRect Place;
    int Anchors;
  };
  QList<TEntry> FEntries;
  QSize FDesignClient;
};
