#pragma once
// A SoundFont 2 file's preset structure (its "pdta" list), from which files holding only some of
// its presets are made. FluidSynth keeps about 2 KB for every instrument zone of every preset it
// reads, 5.6 MB for the General MIDI font, while a learner plays one or two programs: the
// built-in synthesizer gives it the presets of a program when the program is first chosen.
//
// Layout (little-endian, as in every RIFF file): "RIFF" size "sfbk", then the lists INFO, sdta
// (the samples) and pdta, in that order. pdta holds nine chunks of fixed-size records, each
// ending in a terminal record: phdr (38 bytes a preset; its bag index starts its zones), pbag
// (4: the zone's first generator and modulator), pmod (10), pgen (4: operator, amount), inst
// (22: an instrument and its first bag), ibag, imod, igen, shdr (46 bytes a sample). A zone's
// generator 41 names its instrument, an instrument zone's generator 53 its sample; FluidSynth
// reads no generator after those.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A file as FluidSynth reads it: the original's bytes up to its preset structure (the RIFF size
// in its header changed), then another preset structure. The original is read through a
// descriptor kept open, so the file read is the one whose structure was read, even if it is
// replaced meanwhile.
class TSoundFontSubset {
 public:
  TSoundFontSubset(std::shared_ptr<const int> fd, std::string head, std::uint64_t originalBytes,
                   std::string structure);
  std::uint64_t Size() const { return FOriginalBytes + FStructure.size(); }
  // Copies count bytes from offset; false where they are not all there or the file cannot be
  // read. Any thread.
  bool Read(std::uint64_t offset, void* into, std::size_t count) const;
  // The pdta list (header included) that replaces the original's.
  const std::string& Structure() const { return FStructure; }

 private:
  std::shared_ptr<const int> FFd;
  std::string FHead;  // the first 12 bytes, with the new RIFF size
  std::uint64_t FOriginalBytes;
  std::string FStructure;
};

class TSoundFontPresets {
 public:
  // Reads the file's layout and its preset structure. Throws std::runtime_error where the file
  // is no SoundFont 2 laid out as above, or its structure does not hold together (an index out
  // of order or range): FluidSynth then reads the file itself and says what is wrong.
  explicit TSoundFontPresets(const std::string& path);

  // The file with only the presets whose program number is `program` (in every bank), with the
  // instruments and samples they use; null when it has no such preset.
  std::shared_ptr<const TSoundFontSubset> Subset(int program) const;
  // The program numbers of the file's presets, ascending, each once.
  std::vector<int> Programs() const;

 private:
  struct TRecords {
    std::string Id;
    std::size_t Size;
    std::string Bytes;  // the records, the terminal one last
    std::size_t Count() const { return Bytes.size() / Size; }
    const char* At(std::size_t index) const { return Bytes.data() + index * Size; }
  };
  // A level of the structure: presets, whose zones use instruments, or instruments, whose zones
  // use samples. Its bag, modulator and generator chunks follow its header chunk.
  struct TLevel {
    std::size_t Headers;   // the header chunk's index in FChunks
    std::size_t BagAt;     // where a header names its first bag
    std::uint16_t Uses;    // the generator that names what a zone uses
    std::size_t UsedFrom;  // the chunk of what zones use
  };
  static const TLevel kPresets;
  static const TLevel kInstruments;
  using TRenumbering = std::map<std::uint16_t, std::uint16_t>;  // old index, new index

  // The first and the end bag of a header.
  std::pair<std::size_t, std::size_t> Bags(const TLevel& level, std::size_t header) const;
  // The first and the end record of a bag's generators (part 0) or modulators (part 2).
  std::pair<std::size_t, std::size_t> Zone(const TLevel& level, std::size_t bag,
                                           std::size_t part) const;
  // The generator of the bag's zone that names what it uses; the zone's end when none does.
  std::size_t UsingGenerator(const TLevel& level, std::size_t bag) const;
  // What the headers' zones use, in the file's order, numbered from 0.
  TRenumbering UsedBy(const TLevel& level, const std::vector<std::size_t>& headers) const;
  // Appends the headers with their zones, generators and modulators to out (a string per chunk),
  // each with its terminal record, renumbered within out, what the zones use renumbered too.
  void CopyLevel(const TLevel& level, const std::vector<std::size_t>& headers,
                 const TRenumbering& uses, std::vector<std::string>& out) const;

  std::shared_ptr<const int> FFd;
  std::string FHead;
  std::uint64_t FStructureOffset = 0;
  // phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr
  std::vector<TRecords> FChunks;
};
