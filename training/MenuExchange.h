#pragma once
// Menu files for handing menus from one library to another. A menu file has the form of
// menus.dat: one zlib stream whose payload is the menu count (i32) and the menus in their
// stream form.

#include <span>
#include <string>

#include "MenuManager.h"

// Writes the menus, in the order given, to path (atomically, like menus.dat). Throws EFileError
// or EWriteError; path is then left as it was.
void ExportMenus(const std::string& path, std::span<const TTrainingMenu* const> menus);

// Reads path whole, the way menus.dat is read, then adds its menus to the library in file order
// and returns how many were added. A file that cannot be read whole (missing, damaged, hostile)
// throws the reading error and adds nothing: the library is unchanged.
std::int32_t ImportMenus(const std::string& path, TMenuManager& library);
