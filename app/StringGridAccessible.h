#pragma once
// The string grid as a screen reader sees it: a table of read-only cells, each naming the fixed
// cells of its row and column as its headers, and none offering an action (nothing in the grid
// can be selected or edited, so an action would do nothing).

class QAccessibleInterface;
class QObject;
class QString;

// An accessibility factory: the interface for a TStringGrid, nullptr for anything else.
QAccessibleInterface* StringGridAccessible(const QString& key, QObject* object);
