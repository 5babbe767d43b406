#pragma once
// What start-up finds at a data file's path before it loads the file, without throwing: a
// symlink loop, a link into a folder that cannot be searched or a file without read permission
// must be reported like any other failure, not end the program.

#include <string>

enum class TFileState {
  Missing,       // nothing there, or a link to nothing: the load is skipped
  Present,       // something to load (the load itself may still fail)
  NoPermission,  // there, but this user may not read it (or may not reach it)
  Unusable,      // there, but it cannot be looked at or opened (a link loop, a pipe, ...)
};

struct TFileLook {
  TFileState State = TFileState::Missing;
  std::string Reason;  // why not Present (the system's error text), else empty
};

TFileLook LookAtFile(const std::string& path);
