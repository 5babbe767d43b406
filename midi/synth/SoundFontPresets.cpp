/*
 * Reads the preset structure of a SoundFont 2 file into memory, checks it, and builds smaller
 * structures holding the presets of one program. The constructor walks the RIFF lists, splits pdta
 * into its record chunks and verifies their indices, which the other methods then rely on. Subset
 * works from the top down: the chosen presets give the instruments in use, these give the samples,
 * and CopyLevel writes both levels with new numbers. The result reads like one file: a changed
 * header, the original's bytes through the shared descriptor, then the new structure.
 */
#include "SoundFontPresets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

namespace {

// The order is that of the chunks in the file and of kForms, and the values index FChunks. After
// kPhdr and after kInst alike come bags (+1), modulators (+2) and generators (+3), which lets one
// set of methods serve both levels.
enum TChunk : std::size_t { kPhdr, kPbag, kPmod, kPgen, kInst, kIbag, kImod, kIgen, kShdr };
struct TChunkForm {
  const char* Id;
  std::size_t Size;
};
constexpr TChunkForm kForms[] = {{"phdr", 38}, {"pbag", 4},  {"pmod", 10},
                                 {"pgen", 4},  {"inst", 22}, {"ibag", 4},
                                 {"imod", 10}, {"igen", 4},  {"shdr", 46}};

// Where the fields used here lie in their records.
constexpr std::size_t kPresetNumberAt = 20;
constexpr std::size_t kPresetBagAt = 24;
constexpr std::size_t kInstrumentBagAt = 20;
constexpr std::size_t kSampleLinkAt = 42;
constexpr std::uint16_t kInstrumentGenerator = 41;
constexpr std::uint16_t kSampleIdGenerator = 53;
constexpr std::size_t kHeadBytes = 12;  // "RIFF", its size, "sfbk"

// Goes through unsigned char because a plain char may be signed: a low byte of 0x80 or more would
// then set all the high bits. The bytes 34 12 (hex) give 0x1234.
std::uint16_t Word(const char* at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) |
                                    static_cast<unsigned char>(at[1]) << 8);
}
std::uint32_t Dword(const char* at) {
  return Word(at) | static_cast<std::uint32_t>(Word(at + 2)) << 16;
}
void PutWord(char* at, std::uint16_t value) {
  at[0] = static_cast<char>(value & 0xFF);
  at[1] = static_cast<char>(value >> 8);
}
void PutDword(char* at, std::uint32_t value) {
  PutWord(at, static_cast<std::uint16_t>(value & 0xFFFF));
  PutWord(at + 2, static_cast<std::uint16_t>(value >> 16));
}
std::string Dwords(std::uint32_t value) {
  std::string bytes(4, '\0');
  PutDword(bytes.data(), value);
  return bytes;
}

[[noreturn]] void Fail(const std::string& why) {
  throw std::runtime_error("SoundFont の構造を読めません: " + why);
}

// Loops because pread may deliver less than asked; an end of file before count bytes is a failure.
// pread leaves the descriptor's own position alone, so threads can share the descriptor.
bool ReadAt(int fd, std::uint64_t offset, char* into, std::size_t count) {
  while (count > 0) {
    const ssize_t got = pread(fd, into, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

std::string ReadBytes(int fd, std::uint64_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  if (!ReadAt(fd, offset, bytes.data(), count)) Fail("読み込みに失敗しました");
  return bytes;
}

}  // namespace

const TSoundFontPresets::TLevel TSoundFontPresets::kPresets{kPhdr, kPresetBagAt,
                                                            kInstrumentGenerator, kInst};
const TSoundFontPresets::TLevel TSoundFontPresets::kInstruments{kInst, kInstrumentBagAt,
                                                                kSampleIdGenerator, kShdr};

TSoundFontSubset::TSoundFontSubset(std::shared_ptr<const int> fd, std::string head,
                                   std::uint64_t originalBytes, std::string structure)
    : FFd(std::move(fd)),
      FHead(std::move(head)),
      FOriginalBytes(originalBytes),
      FStructure(std::move(structure)) {}

bool TSoundFontSubset::Read(std::uint64_t offset, void* into, std::size_t count) const {
  // Written as a subtraction so that a huge offset or count cannot wrap round, as their sum could.
  if (offset > Size() || count > Size() - offset) return false;
  char* to = static_cast<char*>(into);
  // Each turn serves the part lying in one region. With a long enough original, 20 bytes from
  // offset 8 are 4 from FHead, then 16 from the file.
  while (count > 0) {
    std::size_t part;
    if (offset < kHeadBytes) {
      part = std::min<std::size_t>(count, kHeadBytes - offset);
      std::memcpy(to, FHead.data() + offset, part);
    } else if (offset < FOriginalBytes) {
      part = static_cast<std::size_t>(std::min<std::uint64_t>(count, FOriginalBytes - offset));
      if (!ReadAt(*FFd, offset, to, part)) return false;
    } else {
      part = count;
      std::memcpy(to, FStructure.data() + (offset - FOriginalBytes), part);
    }
    to += part;
    offset += part;
    count -= part;
  }
  return true;
}

TSoundFontPresets::TSoundFontPresets(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("開けません: " + path);
  // From here the descriptor has an owner, so the exceptions below close it. Subsets share it, and
  // it is closed when the last of them and this object are gone.
  FFd = std::shared_ptr<const int>(new int(fd), [](const int* owned) {
    close(*owned);
    delete owned;
  });
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) Fail("ファイルではありません");
  const auto fileSize = static_cast<std::uint64_t>(status.st_size);
  if (fileSize < kHeadBytes) Fail("短すぎます");

  FHead = ReadBytes(fd, 0, kHeadBytes);
  if (FHead.compare(0, 4, "RIFF") != 0 || FHead.compare(8, 4, "sfbk") != 0)
    Fail("SoundFont 2 ではありません");
  // The RIFF size leaves out the 8 bytes of the tag and of the size itself. The sum is made in 64
  // bits, so a size near 4 GB does not wrap.
  if (Dword(FHead.data() + 4) + std::uint64_t{8} != fileSize) Fail("RIFF の大きさが違います");

  // The three lists in FluidSynth's order; the preset structure is the last one read.
  std::uint64_t offset = kHeadBytes;
  std::string structure;
  for (const char* list : {"INFO", "sdta", "pdta"}) {
    if (offset + 12 > fileSize) Fail("リストが足りません");
    const std::string header = ReadBytes(fd, offset, 12);
    const std::uint32_t size = Dword(header.data() + 4);
    if (header.compare(0, 4, "LIST") != 0 || header.compare(8, 4, list) != 0 || size < 4 ||
        offset + 8 + size > fileSize)
      Fail(std::string("リスト ") + list + " がありません");
    if (header.compare(8, 4, "pdta") == 0) {
      FStructureOffset = offset;
      // The list's size counts its 4-byte type, already read with the header, hence the 4 less and
      // the check above that it is at least 4.
      structure = ReadBytes(fd, offset + 12, size - 4);
    }
    offset += 8 + std::uint64_t{size};
  }

  std::size_t at = 0;
  for (const TChunkForm& form : kForms) {
    if (at + 8 > structure.size() || structure.compare(at, 4, form.Id) != 0)
      Fail(std::string("チャンク ") + form.Id + " がありません");
    const std::uint32_t size = Dword(structure.data() + at + 4);
    // The subtraction cannot go below zero, as at + 8 was checked just before. Refusing an empty
    // chunk guarantees a terminal record, which Count() - 1 depends on elsewhere.
    if (size > structure.size() - at - 8 || size % form.Size != 0 || size == 0)
      Fail(std::string("チャンク ") + form.Id + " の大きさが違います");
    FChunks.push_back(TRecords{form.Id, form.Size, structure.substr(at + 8, size)});
    at += 8 + size;
  }

  // A header's bags, a bag's generators and modulators lie in order within their chunk (its
  // terminal record included), and what a zone uses is there (not its terminal record).
  const auto checkIndices = [this](std::size_t owner, std::size_t at, std::size_t indexed) {
    // Equal neighbours are allowed and mean an empty range; a falling index would make an end lie
    // before its beginning.
    std::uint16_t previous = 0;
    for (std::size_t i = 0; i < FChunks[owner].Count(); ++i) {
      // An index may name the terminal record, as the end of a range, but nothing beyond: of 5
      // records, 4 passes and 5 fails.
      const std::uint16_t index = Word(FChunks[owner].At(i) + at);
      if (index < previous || index >= FChunks[indexed].Count())
        Fail("チャンク " + FChunks[owner].Id + " の番号が違います");
      previous = index;
    }
  };
  // The index checks must come before the loop over the bags, since UsingGenerator follows those
  // very indices.
  for (const TLevel& level : {kPresets, kInstruments}) {
    checkIndices(level.Headers, level.BagAt, level.Headers + 1);
    checkIndices(level.Headers + 1, 0, level.Headers + 3);
    checkIndices(level.Headers + 1, 2, level.Headers + 2);
    // Stops before the terminal bag, which has no successor to end its zone. What a zone names
    // must be a real record: with 4 in the chunk, 2 passes and 3, the terminal one, fails.
    for (std::size_t bag = 0; bag + 1 < FChunks[level.Headers + 1].Count(); ++bag) {
      const std::size_t gen = UsingGenerator(level, bag);
      if (gen != Zone(level, bag, 0).second &&
          Word(FChunks[level.Headers + 3].At(gen) + 2) + std::size_t{1} >=
              FChunks[level.UsedFrom].Count())
        Fail("チャンク " + FChunks[level.Headers + 3].Id + " の番号が違います");
    }
  }
}

// The set sorts the numbers and merges a program found in several banks; the terminal preset is
// left out.
std::vector<int> TSoundFontPresets::Programs() const {
  std::set<int> programs;
  for (std::size_t preset = 0; preset + 1 < FChunks[kPhdr].Count(); ++preset)
    programs.insert(Word(FChunks[kPhdr].At(preset) + kPresetNumberAt));
  return {programs.begin(), programs.end()};
}

std::shared_ptr<const TSoundFontSubset> TSoundFontPresets::Subset(int program) const {
  std::vector<std::size_t> presets;
  for (std::size_t preset = 0; preset + 1 < FChunks[kPhdr].Count(); ++preset)
    if (Word(FChunks[kPhdr].At(preset) + kPresetNumberAt) == program) presets.push_back(preset);
  if (presets.empty()) return nullptr;

  std::vector<std::string> out(FChunks.size());
  const TRenumbering instruments = UsedBy(kPresets, presets);
  std::vector<std::size_t> chosenInstruments;
  // The map is ordered by old index, so the position in this list equals the new number:
  // instruments 3 and 7 become 0 and 1, and CopyLevel writes them in that order.
  for (const auto& [index, renumbered] : instruments) chosenInstruments.push_back(index);
  const TRenumbering samples = UsedBy(kInstruments, chosenInstruments);
  CopyLevel(kPresets, presets, instruments, out);
  CopyLevel(kInstruments, chosenInstruments, samples, out);
  // A stereo sample's link names its other half; FluidSynth does not follow it.
  for (const auto& [index, renumbered] : samples) {
    std::string copy(FChunks[kShdr].At(index), FChunks[kShdr].Size);
    const auto link = samples.find(Word(copy.data() + kSampleLinkAt));
    // A partner that is kept too gets its new number; the link to one left out becomes 0.
    PutWord(copy.data() + kSampleLinkAt, link == samples.end() ? 0 : link->second);
    out[kShdr] += copy;
  }
  out[kShdr].append(FChunks[kShdr].At(FChunks[kShdr].Count() - 1), FChunks[kShdr].Size);

  // The size is a placeholder until the chunks are appended and the length is known.
  std::string structure = "LIST" + Dwords(0) + "pdta";
  for (std::size_t chunk = 0; chunk < out.size(); ++chunk)
    structure +=
        FChunks[chunk].Id + Dwords(static_cast<std::uint32_t>(out[chunk].size())) + out[chunk];
  PutDword(structure.data() + 4, static_cast<std::uint32_t>(structure.size() - 8));
  std::string head = FHead;
  // The size the whole new file has, less 8: a structure of 500 bytes placed at 1000 gives 1492.
  PutDword(head.data() + 4, static_cast<std::uint32_t>(FStructureOffset + structure.size() - 8));
  return std::make_shared<const TSoundFontSubset>(FFd, std::move(head), FStructureOffset,
                                                  std::move(structure));
}

// A range ends where the next header's begins, so header must not be the terminal one. The same
// holds for the bag given to Zone.
std::pair<std::size_t, std::size_t> TSoundFontPresets::Bags(const TLevel& level,
                                                            std::size_t header) const {
  const TRecords& headers = FChunks[level.Headers];
  return {Word(headers.At(header) + level.BagAt), Word(headers.At(header + 1) + level.BagAt)};
}

std::pair<std::size_t, std::size_t> TSoundFontPresets::Zone(const TLevel& level, std::size_t bag,
                                                            std::size_t part) const {
  const TRecords& bags = FChunks[level.Headers + 1];
  return {Word(bags.At(bag) + part), Word(bags.At(bag + 1) + part)};
}

// A zone may name nothing, as a global zone does; callers recognise this by comparing the result
// with the zone's end.
std::size_t TSoundFontPresets::UsingGenerator(const TLevel& level, std::size_t bag) const {
  const auto [begin, end] = Zone(level, bag, 0);
  const TRecords& gens = FChunks[level.Headers + 3];
  for (std::size_t gen = begin; gen < end; ++gen)
    if (Word(gens.At(gen)) == level.Uses) return gen;  // FluidSynth reads none after it
  return end;
}

TSoundFontPresets::TRenumbering TSoundFontPresets::UsedBy(
    const TLevel& level, const std::vector<std::size_t>& headers) const {
  std::set<std::uint16_t> used;
  for (const std::size_t header : headers) {
    const auto [firstBag, endBag] = Bags(level, header);
    for (std::size_t bag = firstBag; bag < endBag; ++bag) {
      const std::size_t gen = UsingGenerator(level, bag);
      if (gen != Zone(level, bag, 0).second)
        used.insert(Word(FChunks[level.Headers + 3].At(gen) + 2));
    }
  }
  TRenumbering renumbering;
  // The set is ascending and size() is taken before the insertion, so 3, 7 and 9 become 0, 1 and
  // 2.
  for (const std::uint16_t index : used)
    renumbering.emplace(index, static_cast<std::uint16_t>(renumbering.size()));
  return renumbering;
}

void TSoundFontPresets::CopyLevel(const TLevel& level, const std::vector<std::size_t>& headers,
                                  const TRenumbering& uses, std::vector<std::string>& out) const {
  const std::size_t bags = level.Headers + 1, mods = level.Headers + 2, gens = level.Headers + 3;
  // Records written so far at this level, which are also the indices the next header or bag must
  // carry. Headers with 2 and 3 bags get 0 and 2, and the terminal header 5. The counts fit 16
  // bits as long as no header is given twice, since the original's indices did.
  std::uint16_t bagCount = 0, genCount = 0, modCount = 0;
  const auto copyHeader = [&](std::size_t header) {
    std::string copy(FChunks[level.Headers].At(header), FChunks[level.Headers].Size);
    PutWord(copy.data() + level.BagAt, bagCount);
    out[level.Headers] += copy;
  };
  const auto copyBag = [&] {
    char record[4];
    PutWord(record, genCount);
    PutWord(record + 2, modCount);
    out[bags].append(record, 4);
  };
  for (const std::size_t header : headers) {
    copyHeader(header);
    const auto [firstBag, endBag] = Bags(level, header);
    for (std::size_t bag = firstBag; bag < endBag; ++bag, ++bagCount) {
      copyBag();
      const auto [genBegin, genEnd] = Zone(level, bag, 0);
      const auto [modBegin, modEnd] = Zone(level, bag, 2);
      // The whole zone is copied, even generators after the one that names what it uses, so that
      // genCount can advance by the zone's full length.
      std::string zoneGens(FChunks[gens].At(genBegin), (genEnd - genBegin) * FChunks[gens].Size);
      if (const std::size_t using_ = UsingGenerator(level, bag); using_ != genEnd) {
        char* amount = zoneGens.data() + (using_ - genBegin) * FChunks[gens].Size + 2;
        // uses has to cover these same headers, as UsedBy's result for them does; at() throws on
        // an index it lacks.
        PutWord(amount, uses.at(Word(amount)));
      }
      out[gens] += zoneGens;
      out[mods].append(FChunks[mods].At(modBegin), (modEnd - modBegin) * FChunks[mods].Size);
      genCount = static_cast<std::uint16_t>(genCount + (genEnd - genBegin));
      modCount = static_cast<std::uint16_t>(modCount + (modEnd - modBegin));
    }
  }
  // Written last, when the counts are final: the terminal header ends the last header's bags, and
  // the terminal bag ends the last zone's generators and modulators.
  copyHeader(FChunks[level.Headers].Count() - 1);  // the terminal records
  copyBag();
  out[gens].append(FChunks[gens].At(FChunks[gens].Count() - 1), FChunks[gens].Size);
  out[mods].append(FChunks[mods].At(FChunks[mods].Count() - 1), FChunks[mods].Size);
}
