/*
 * Finds a plug-in file in the folder list, loads it once and looks up a function in it. The folder
 * list and the table of loaded handles are shared by all threads under one lock.
 */
#include "PluginLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace {

std::mutex gLock;  // guards both below
std::vector<std::string> gFolders;
// Tells a list set to empty, which finds nothing, from one never set, which gives the default
// folders.
bool gFoldersSet = false;
std::map<std::string, void*> gLoaded;  // path -> handle, never closed

std::vector<std::string> DefaultFolders() {
  std::error_code error;
  // The kernel's path of the running file: links followed, however the program was started.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !program.is_absolute()) return {};
  const std::filesystem::path folder = program.parent_path();
  // The normalising works on the text alone, so the folder need not exist.
  return {folder.string(), (folder / TONFALO_PLUGIN_FROM_BIN).lexically_normal().string()};
}

std::string Joined(const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders) text += (text.empty() ? "" : ", ") + folder;
  return text.empty() ? "なし" : text;
}

}  // namespace

std::vector<std::string> PluginFolders() {
  std::lock_guard<std::mutex> lock(gLock);
  return gFoldersSet ? gFolders : DefaultFolders();
}

void SetPluginFolders(std::vector<std::string> folders) {
  std::lock_guard<std::mutex> lock(gLock);
  gFolders = std::move(folders);
  gFoldersSet = true;
}

void* PluginEntry(const std::string& file, const char* entry) {
  // Taken before gLock is locked below: PluginFolders locks the same non-recursive mutex. The
  // search runs on every call, so the file must still be found even when it is already loaded.
  const std::vector<std::string> folders = PluginFolders();
  std::string path;
  for (const std::string& folder : folders) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / file;
    std::error_code error;
    // A relative folder would be the current folder's: never searched.
    if (!candidate.is_absolute() || !std::filesystem::is_regular_file(candidate, error)) continue;
    // The first match wins; if it then fails to load, later folders are not tried.
    path = candidate.string();
    break;
  }
  if (path.empty())
    throw std::runtime_error("プログラムの部品 " + file +
                             " が見つかりません（探した場所: " + Joined(folders) + "）");
  // Held across dlopen, so two threads asking together load the file once.
  std::lock_guard<std::mutex> lock(gLock);
  auto loaded = gLoaded.find(path);
  if (loaded == gLoaded.end()) {
    // An absolute path: the loader looks nowhere else for the plug-in itself.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A failed load is not stored, so the next call tries again.
    if (!handle) {
      const char* reason = ::dlerror();
      throw std::runtime_error("プログラムの部品 " + path +
                               " を読み込めません: " + (reason ? reason : "理由は分かりません"));
    }
    loaded = gLoaded.emplace(path, handle).first;
  }
  ::dlerror();
  void* function = ::dlsym(loaded->second, entry);
  if (!function)
    throw std::runtime_error("プログラムの部品 " + path +
                             " はこの版の Tonfalo のものではありません");
  return function;
}
