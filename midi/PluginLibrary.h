#pragma once
// Parts of the program that it loads only when they are first needed (the built-in
// synthesizer, the progress page's charts), so that a start never waits for their libraries.
// They are shared objects of this program looked for in a fixed list of folders: beside the
// program's real file (the build folder, or a portable copy), then the installed plug-in folder
// relative to it. Never the current folder, never a folder named by the environment: only code
// that came with the program is loaded. A plug-in once loaded stays loaded (its threads may
// outlive whoever asked for it).

#include <string>
#include <vector>

// The folders searched, in order.
std::vector<std::string> PluginFolders();
// For tests and benchmarks run from the build tree: the folders searched from now on instead.
void SetPluginFolders(std::vector<std::string> folders);

// The function entry of the plug-in file (e.g. "tonfalo-synth.so"), loading the file on first
// use. Throws std::runtime_error with a Japanese text when the file is in none of the folders,
// cannot be loaded (a library it needs is missing) or lacks entry (it belongs to another
// version of the program).
void* PluginEntry(const std::string& file, const char* entry);
