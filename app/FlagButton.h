#pragma once
// An answer button for children: a large flag in the answer's colour with the answer's name in
// large type below it. It stays a push button for the keyboard and for screen readers: its
// accessible name is the answer's name, its accessible description names the colour.

#include <QColor>
#include <QPushButton>
#include <QString>

class TFlagButton : public QPushButton {
  Q_OBJECT

 public:
  static constexpr QSize kSize{98, 76};

  TFlagButton(const QString& name, const QColor& colour, const QString& colourName,
              QWidget* parent);
  QColor Colour() const { return FColour; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor FColour;
};
