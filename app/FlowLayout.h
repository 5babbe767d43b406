#pragma once
// A flow panel: children laid out left to right in the order added, a new row begun when the
// next child does not fit, inside an inner margin. The panel paints its background colour and,
// while it is not empty, its caption centred. When the rows are taller than the panel, a
// vertical scroll bar appears at its right edge and the rows scroll, so every child can be
// reached; the wheel scrolls them, and a child that takes focus is scrolled into sight.

#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

class QScrollBar;

class TFlowLayout : public QLayout {
  Q_OBJECT

 public:
  // margin: the inner margin on every side; spacing: the gap between neighbours.
  explicit TFlowLayout(QWidget* parent, int margin = 0, int spacing = 0);
  ~TFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

  // The scroll bar that the layout shows, places and follows when the rows do not fit; it is
  // not one of the laid-out items.
  void SetScrollBar(QScrollBar* bar) { FScrollBar = bar; }

 private:
  // Lays the items out in rect (or only measures them), shifted up by offset; gives the height
  // the rows need, margins included.
  int DoLayout(const QRect& rect, bool apply, int offset = 0) const;

  QList<QLayoutItem*> FItems;
  int FSpacing;
  QScrollBar* FScrollBar = nullptr;
};

class TFlowPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TFlowPanel(QWidget* parent = nullptr);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& caption);
  TFlowLayout* Flow() const { return FLayout; }
  QScrollBar* VerticalScrollBar() const { return FScrollBar; }
  // Scrolls the rows so that child stands wholly in sight (its top first when it is taller).
  void EnsureVisible(const QWidget* child);

 protected:
  void paintEvent(QPaintEvent* event) override;
#if QT_CONFIG(wheelevent)
  void wheelEvent(QWheelEvent* event) override;
#endif

 private:
  QString FCaption;
  TFlowLayout* FLayout;
  QScrollBar* FScrollBar;
};
