#pragma once
// The toolkit's own texts (context menus, standard dialog buttons) in Japanese, like the rest of
// the window.

#include <QTranslator>
#include <memory>

// Installs Qt's Japanese translations when they are installed (qtbase_ja in Qt's translations
// folder) and returns them; nullptr when they are not. They stay in use while the result lives.
std::unique_ptr<QTranslator> InstallQtJapanese();
