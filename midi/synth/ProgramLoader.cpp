/*
 * Publishes each program's subset under a unique name in a process-wide map, then asks FluidSynth
 * to load that name as if it were a file. The load comes back through the callbacks here, which
 * look the name up and read the subset through a handle with its own position. AddLoaderTo must
 * run before LoadProgram, or nothing understands the names.
 */
#include "ProgramLoader.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace {

// FluidSynth's open callback gets a name and nothing else, so the names it may open are kept
// here, for every engine of the process.
std::mutex gNamesLock;
// Callers hold gNamesLock for as long as they use the returned reference.
std::map<std::string, std::shared_ptr<const TSoundFontSubset>>& Names() {
  static std::map<std::string, std::shared_ptr<const TSoundFontSubset>> names;
  return names;
}

struct TOpenSubset {
  std::shared_ptr<const TSoundFontSubset> File;
  std::uint64_t Position = 0;
};

void* OpenSubset(const char* name) {
  std::lock_guard<std::mutex> lock(gNamesLock);
  const auto found = Names().find(name);
  if (found == Names().end()) return nullptr;
  // The handle shares ownership, so the subset outlives the removal of its name while still open.
  return new TOpenSubset{found->second};
}

int ReadSubset(void* into, fluid_long_long_t count, void* handle) {
  auto* open = static_cast<TOpenSubset*>(handle);
  if (count < 0 || !open->File->Read(open->Position, into, static_cast<std::size_t>(count)))
    return FLUID_FAILED;
  // Moves only after a successful read; a failed one leaves the position alone.
  open->Position += static_cast<std::uint64_t>(count);
  return FLUID_OK;
}

int SeekSubset(void* handle, fluid_long_long_t offset, int origin) {
  auto* open = static_cast<TOpenSubset*>(handle);
  fluid_long_long_t from = 0;
  if (origin == SEEK_CUR) from = static_cast<fluid_long_long_t>(open->Position);
  if (origin == SEEK_END) from = static_cast<fluid_long_long_t>(open->File->Size());
  if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return FLUID_FAILED;
  const fluid_long_long_t to = from + offset;
  // The end itself is allowed: with 100 bytes, SEEK_END and offset 0 gives 100, while offset 1
  // fails.
  if (to < 0 || static_cast<std::uint64_t>(to) > open->File->Size()) return FLUID_FAILED;
  open->Position = static_cast<std::uint64_t>(to);
  return FLUID_OK;
}

fluid_long_long_t TellSubset(void* handle) {
  return static_cast<fluid_long_long_t>(static_cast<TOpenSubset*>(handle)->Position);
}

int CloseSubset(void* handle) {
  delete static_cast<TOpenSubset*>(handle);
  return FLUID_OK;
}

}  // namespace

TProgramLoader::TProgramLoader(const std::string& path) : FPresets(path) {
  // The counter keeps two loaders from publishing the same name for the same program.
  static std::atomic<unsigned> instances{0};
  FNamePrefix = "tonfalo-program-loader-" + std::to_string(++instances) + "/";
}

TProgramLoader::~TProgramLoader() {
  std::lock_guard<std::mutex> lock(gNamesLock);
  for (const std::string& name : FNames) Names().erase(name);
}

void TProgramLoader::AddLoaderTo(fluid_synth_t* synth, fluid_settings_t* settings) {
  fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
  if (!loader) return;  // out of memory: the load that follows fails and says so
  fluid_sfloader_set_callbacks(loader, &OpenSubset, &ReadSubset, &SeekSubset, &TellSubset,
                               &CloseSubset);
  fluid_synth_add_sfloader(synth, loader);
}

bool TProgramLoader::LoadProgram(fluid_synth_t* synth, int program) {
  const auto index = static_cast<std::size_t>(program & 0x7F);
  if (FTried[index]) return FLoaded[index];
  // Set before the attempt, so a missing program or a failed load is remembered and not tried
  // again.
  FTried[index] = true;
  const std::shared_ptr<const TSoundFontSubset> subset = FPresets.Subset(program & 0x7F);
  if (!subset) return false;  // no such program: FluidSynth falls back as with the whole file
  const std::string name = FNamePrefix + std::to_string(index);
  {
    // The lock must end with this block: fluid_synth_sfload calls OpenSubset, which takes the same
    // non-recursive mutex and would deadlock.
    std::lock_guard<std::mutex> lock(gNamesLock);
    Names()[name] = subset;
  }
  // Recorded even if the load then fails, so the destructor still removes the name.
  FNames.push_back(name);
  FLoaded[index] = fluid_synth_sfload(synth, name.c_str(), 0) != FLUID_FAILED;
  return FLoaded[index];
}

std::vector<int> TProgramLoader::Loaded() const {
  std::vector<int> programs;
  for (int program = 0; program < 128; ++program)
    if (FLoaded[static_cast<std::size_t>(program)]) programs.push_back(program);
  return programs;
}
