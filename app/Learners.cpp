/*
 * Keeps the list of learners in an ini file and maps each learner to their data folders. Load
 * builds the list, repairing or skipping entries it cannot use, and each later change is made in
 * memory first and then written whole by Save. Add, Rename and Remove undo their change when Save
 * throws, so memory and file stay in step; SetCurrent keeps its change. Entry 0 has id 0 and lives
 * in the top folders, while the others have a numbered folder under "learners".
 */
#include "Learners.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Controls.h"
#include "Errors.h"
#include "FileLook.h"
#include "FileStream.h"
#include "IniFile.h"

namespace {

const std::string kSection = "learners";
constexpr int kMaxLearners = 100;   // a family, a class: more is a damaged file
constexpr int kMaxNameLength = 40;  // characters; the list and the title stay readable

std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A folder number as written by Save: digits only, no sign, no leading zero.
bool ParseId(const std::string& text, std::uint32_t& id) {
  // Six digits at most keep stoul and the later id + 1 in range. "0" is refused too, so id 0 can
  // only belong to entry 0.
  if (text.empty() || text.size() > 6 || text[0] == '0') return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  id = static_cast<std::uint32_t>(std::stoul(text));
  return true;
}

QString DefaultName(int index) { return QStringLiteral("学習者 %1").arg(index + 1); }

}  // namespace

TLearners TLearners::Load(const TDataFolders& top) {
  TLearners learners(top);
  const std::string path = Encoded(learners.ListFileName());
  const TFileLook look = LookAtFile(path);
  // A list that exists but can't be read must not pass for a missing one: only the first learner
  // would load, and the next Save would write that over the list.
  if (look.State != TFileState::Missing && look.State != TFileState::Present)
    throw EFileError(FileErrorText(path, "読め", look.Reason));
  learners.FItems.push_back({DefaultName(0), 0});
  if (look.State == TFileState::Missing) return learners;

  const TIniFile ini(path);
  std::uint32_t currentId = 0;
  const std::string current = ini.ReadString(kSection, "current", "");
  if (!ParseId(current, currentId)) currentId = 0;
  std::uint32_t next = 1;
  if (!ParseId(ini.ReadString(kSection, "next", ""), next)) next = 1;
  // Text that is no number counts as 0 and becomes 1; 250 becomes 100.
  const int count =
      std::clamp(std::atoi(ini.ReadString(kSection, "count", "1").c_str()), 1, kMaxLearners);
  for (int k = 0; k < count; ++k) {
    const std::string key = std::to_string(k);
    std::uint32_t id = 0;
    if (k > 0 && !ParseId(ini.ReadString(kSection, "folder" + key, ""), id)) continue;
    // Entry 0 is already in the list with id 0, so for k == 0 the search starts after it, or it
    // would find itself. A later entry that repeats a folder number is dropped, so no two learners
    // share files.
    const bool taken =
        std::any_of(learners.FItems.begin() + (k == 0 ? 1 : 0), learners.FItems.end(),
                    [id](const TItem& item) { return item.Id == id; });
    if (taken) continue;
    QString name = FromCp932(ini.ReadString(kSection, "name" + key, "")).trimmed();
    // Named after its place in the list, not after k, which runs ahead once entries are skipped.
    // With two learners loaded the next is "学習者 3"; for k == 0 the size is 1, less 1, which gives
    // "学習者 1".
    if (name.isEmpty()) name = DefaultName(static_cast<int>(learners.FItems.size()) - (k == 0));
    if (k == 0) {
      learners.FItems[0].Name = name;
    } else {
      learners.FItems.push_back({name, id});
    }
    // Stays above every id loaded, whatever the file says: next=2 with a folder 5 gives 6.
    next = std::max(next, id + 1);
  }
  learners.FNextId = next;
  // An id that no entry has leaves FCurrent as it was constructed.
  for (int i = 0; i < learners.Count(); ++i)
    if (learners.FItems[i].Id == currentId) learners.FCurrent = i;
  return learners;
}

QString TLearners::ListFileName() const {
  return QDir(FTop.Config).filePath(QStringLiteral("learners.ini"));
}

QString TLearners::FolderOf(std::uint32_t id) const {
  return QDir(FTop.Data).filePath(QStringLiteral("learners/%1").arg(id));
}

TDataFolders TLearners::FoldersOf(int index) const {
  const TItem& item = FItems.at(index);
  if (item.Id == 0) return FTop;
  return TDataFolders(FolderOf(item.Id));
}

QString TLearners::CheckedName(const QString& typed, int except) const {
  QString name = typed.simplified();  // no line breaks or tabs in a one-line list
  if (name.isEmpty()) throw std::runtime_error("名前を入力してください。");
  if (name.size() > kMaxNameLength)
    throw std::runtime_error("名前は " + std::to_string(kMaxNameLength) + " 文字までです。");
  // What the list keeps: characters CP932 lacks become "?".
  name = FromCp932(ToCp932(name));
  // Compared only after the CP932 round trip, as names that differ just in characters lost there
  // would be the same in the file. Add passes -1 for except, which matches no entry; Rename passes
  // its own index, so a learner may keep their name.
  for (int i = 0; i < Count(); ++i)
    if (i != except && FItems[i].Name == name)
      throw std::runtime_error("「" + name.toStdString() + "」という学習者はもういます。");
  return name;
}

int TLearners::Add(const QString& name) {
  if (Count() >= kMaxLearners) throw std::runtime_error("これ以上の学習者は追加できません。");
  const QString checked = CheckedName(name, -1);
  // A number whose folder nobody has used, also none kept aside from a deleted learner.
  std::uint32_t id = FNextId;
  while (QFileInfo::exists(FolderOf(id)) || QFileInfo::exists(FolderOf(id) + ".deleted")) ++id;
  FItems.push_back({checked, id});
  const std::uint32_t oldNext = FNextId;
  FNextId = id + 1;
  try {
    Save();
  } catch (...) {
    FItems.pop_back();
    FNextId = oldNext;
    throw;
  }
  return Count() - 1;
}

void TLearners::Rename(int index, const QString& name) {
  const QString checked = CheckedName(name, index);
  const QString old = std::exchange(FItems.at(index).Name, checked);
  try {
    Save();
  } catch (...) {
    FItems[index].Name = old;
    throw;
  }
}

void TLearners::Remove(int index) {
  const TItem item = FItems.at(index);
  if (item.Id == 0) throw std::runtime_error("最初の学習者は削除できません。");
  if (index == FCurrent)
    throw std::runtime_error(
        "いま開いている学習者は削除できません。ほかの学習者に切り替えてから削除してください。");
  const QString folder = FolderOf(item.Id);
  QString aside;
  if (QFileInfo::exists(folder)) {
    aside = folder + QStringLiteral(".deleted");
    for (int n = 1; QFileInfo::exists(aside); ++n)
      aside = folder + QStringLiteral(".deleted.%1").arg(n);
    // The folder is moved before the list changes, so a failed move throws with nothing to undo.
    // The files are kept aside, not erased, which is also what lets the move be reversed below.
    if (std::rename(Encoded(folder).c_str(), Encoded(aside).c_str()) != 0)
      throw EFileError(FileErrorText(Encoded(folder), "移せ", std::strerror(errno)));
  }
  FItems.erase(FItems.begin() + index);
  // The current learner keeps their entry: with 3 current, removing 1 makes it 2.
  if (FCurrent > index) --FCurrent;
  try {
    Save();
  } catch (...) {
    // Back as it was: the learner stays on the list with their files.
    if (!aside.isEmpty()) std::rename(Encoded(aside).c_str(), Encoded(folder).c_str());
    FItems.insert(FItems.begin() + index, item);
    // Reverses the step above. The current learner is never the one removed, so an index at or
    // past the gap must have been shifted: 2 goes back to 3.
    if (FCurrent >= index) ++FCurrent;
    throw;
  }
}

void TLearners::SetCurrent(int index) {
  if (index < 0 || index >= Count()) throw ERangeError("学習者の番号が範囲外です");
  FCurrent = index;  // also when the save fails: this session opens that learner all the same
  Save();
}

void TLearners::Save() const {
  std::string text = "[" + kSection + "]\r\n";
  text += "current=" + std::to_string(FItems.at(FCurrent).Id) + "\r\n";
  text += "next=" + std::to_string(FNextId) + "\r\n";
  text += "count=" + std::to_string(FItems.size()) + "\r\n";
  for (std::size_t k = 0; k < FItems.size(); ++k) {
    const std::string key = std::to_string(k);
    text += "name" + key + "=" + ToCp932(FItems[k].Name) + "\r\n";
    // Entry 0 gets no folder line, since Load gives it id 0 without looking for one.
    if (k > 0) text += "folder" + key + "=" + std::to_string(FItems[k].Id) + "\r\n";
  }
  const QString folder = FTop.Config;
  QDir().mkpath(folder);
  TAtomicFileStream file(Encoded(ListFileName()));
  file.WriteBuffer(text.data(), text.size());
  file.Commit();
}
