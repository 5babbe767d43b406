#pragma once
// Where config.ini, menus.dat and records.dat live.
//
// A portable folder: the executable's own folder, when it already holds config.ini, menus.dat,
// records.dat or a file named "portable". Otherwise the user's folders, out of reach of a
// rebuild: $XDG_CONFIG_HOME/tonfalo for config.ini and $XDG_DATA_HOME/tonfalo for the two data
// files (~/.config and ~/.local/share when unset).

#include <QString>
#include <string>

struct TDataFolders {
  TDataFolders() = default;
  // One folder for all three files (a portable folder, and the tests).
  TDataFolders(const QString& both) : Config(both), Data(both) {}  // NOLINT: converts on purpose
  TDataFolders(const QString& config, const QString& data) : Config(config), Data(data) {}

  QString Config;  // config.ini
  QString Data;    // menus.dat and records.dat

  // The files' paths, in the file system's encoding.
  std::string ConfigFile() const;   // config.ini
  std::string CourseFile() const;   // course.ini, beside config.ini
  std::string MenusFile() const;    // menus.dat
  std::string RecordsFile() const;  // records.dat
  std::string JournalFile() const;  // records.journal, beside records.dat
  // Beside records.dat: the tests of sessions that could not read records.dat, until it can be.
  std::string PendingRecordsFile() const;
};

// Whether exeFolder holds one of the files that make it a portable folder.
bool IsPortableFolder(const QString& exeFolder);

// The folder of this program's executable, links resolved, known before Qt starts: from
// /proc/self/exe, or else from the path it was started by (argv0).
QString ExecutableFolder(const char* argv0);

// The folders for a program whose executable lies in exeFolder, read from the process
// environment (XDG_CONFIG_HOME, XDG_DATA_HOME, HOME). Creates nothing.
TDataFolders FindDataFolders(const QString& exeFolder);

// Creates folder when missing and makes sure a file can be created in it. Returns why not, or
// an empty text when the folder can be written.
QString FolderWriteProblem(const QString& folder);
