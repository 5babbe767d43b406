#pragma once
// A flow panel: children laid out left to right in the order added, a new row begun when the
// next child does not fit, inside an inner margin. The panel paints its background colour and,
// while it is not empty, its caption centred.

#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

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

 private:
  int DoLayout(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> FItems;
  int FSpacing;
};

class TFlowPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TFlowPanel(QWidget* parent = nullptr);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& caption);
  TFlowLayout* Flow() const { return FLayout; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FCaption;
  TFlowLayout* FLayout;
};
