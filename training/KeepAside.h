#pragma once
// Keeping a damaged file aside before a save writes over it. The save and the keeping never
// leave the file's name without its bytes: a kill, a crash or a power cut between the two still
// finds the file where it was.

#include <string>

// Gives what stands at path a second name, path.damaged (or path.damaged.1, ... when that name
// is taken), and leaves path as it was:
// - a regular file gets a hard link, or a copy where the folder takes no links;
// - a link to a regular file gets a copy of the file it leads to, and stays a link;
// - anything that holds no bytes to keep (a pipe, a link to nothing or in a loop, a folder) is
//   moved aside as it is, so that a save can make a file in its place.
// A file that already has such a second name (kept by a start that never reached its save) is
// not kept again. Returns the second name, or an empty string when nothing stands at path.
// Throws EFileError with the text shown when the file cannot be kept.
std::string KeepAside(const std::string& path);

// Moves what stands at path (a link as it is, even one that leads nowhere or in a loop) to the
// first free name of path.damaged, path.damaged.1, ... and returns that name (empty when nothing
// stands at path): for a file that is not to be used again, or that may be read by nobody, whose
// bytes only a move keeps. Throws EFileError with the text shown.
std::string MoveAside(const std::string& path);
