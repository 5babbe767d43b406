#pragma once
// The learners who share one Tonfalo, each with files of their own.
//
// The list is learners.ini beside the first learner's config.ini (CP932, CR LF, written whole
// and atomically). The first learner's files are where they always were; every other learner
// has one folder, learners/<n> under the data folder, holding config.ini, menus.dat,
// records.dat, the journal and course.ini. <n> is a number the list hands out, never reused and
// never taken from a typed name, so nothing typed can steer a path.

#include <QString>
#include <cstdint>
#include <vector>

#include "DataFolders.h"

class TLearners {
 public:
  // The list kept in top.Config, as learners.ini holds it; one learner ("学習者 1", the files
  // in top) when there is no list yet. Throws EFileError when the file is there but unreadable.
  static TLearners Load(const TDataFolders& top);

  int Count() const { return static_cast<int>(FItems.size()); }
  const QString& Name(int index) const { return FItems.at(index).Name; }
  // Where learner index keeps their files.
  TDataFolders FoldersOf(int index) const;
  int Current() const { return FCurrent; }
  QString ListFileName() const;

  // Adds a learner at the end and returns their index; the list is saved. Throws with the text
  // the learner sees when the name is not to be used or the list cannot be saved.
  int Add(const QString& name);
  void Rename(int index, const QString& name);
  // Moves the learner's folder aside (learners/<n>.deleted, .deleted.1, ...) and takes them off
  // the list. The first learner and the current one are never removed.
  void Remove(int index);
  // The learner open now and at the next start; saved at once (throws when it cannot be, the
  // learner is current all the same).
  void SetCurrent(int index);

 private:
  struct TItem {
    QString Name;
    std::uint32_t Id = 0;  // 0: the first learner, in the top folders; n: learners/<n>
  };
  explicit TLearners(const TDataFolders& top) : FTop(top) {}
  QString FolderOf(std::uint32_t id) const;
  QString CheckedName(const QString& typed, int except) const;
  void Save() const;

  TDataFolders FTop;
  std::vector<TItem> FItems;
  int FCurrent = 0;
  std::uint32_t FNextId = 1;
};
