// Chord list tabs: the generated chord lists to copy menus from.
// Filled in by the results/authoring work.

#include <QObject>

#include "Unit1.h"

void TForm1::Button2Click() {}

void TForm1::Button7Click(QObject* /*sender*/) {}

void TForm1::Button9Click() {}

void TForm1::Button10Click() {}

void TForm1::Button11Click() {}
