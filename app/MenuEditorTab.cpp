// Menu editor tab: showing, adding and deleting menus.
// Filled in by the results/authoring work.

#include "Unit1.h"

void TForm1::Timer3Timer() {}

void TForm1::Button4Click() {}

void TForm1::Button5Click() {}
