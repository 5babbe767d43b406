#pragma once
// The page control as a screen reader sees it: the tab bar lists only the shown tabs, and the
// pages list only the pages within the learner's reach. A page out of reach (hidden, or behind
// the page lock) and every control on it answer as an empty, invisible item that offers nothing:
// no action, no text to edit, no value to set, no line to select, no children.

class QAccessibleInterface;
class QObject;
class QString;

// Accessibility factories. PageControlAccessible serves the tab bar and the page stack of a
// TPageControl; OutOfReachAccessible serves whatever lies on a page out of reach, and notes
// (TPageControl::NoteAccessibleObject) each object made for a control on any page. Both give
// nullptr for anything else.
QAccessibleInterface* PageControlAccessible(const QString& key, QObject* object);
QAccessibleInterface* OutOfReachAccessible(const QString& key, QObject* object);
