/*
 * Keeps the process's playlist as a vector of owned items, filled from paths or from a playlist
 * file's bytes, and written back through the portable builders. Loading runs ReadPlaylistFile,
 * then LoadBytes, which has ReadPlaylist parse the bytes and passes each entry through
 * MakeAbsolutePath to AddPlaylistItemPath. Saving runs WriteItems, a Build function, then
 * WritePlaylistFile. Tags are read lazily by LoadTags, which WriteItems calls when tags are
 * wanted.
 */
#include "viewer/playlist/QZPlayListsMngr.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "foundation/shell/libFileFolderFcts.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The whole file, when it exists, can be read and is not larger than a playlist can be.
bool ReadPlaylistFile(const std::wstring& Path, std::string& Bytes) {
  // A missing file answers false before any stream is opened; any Exception thrown while opening
  // or reading also ends as false.
  if (!FileExists(Path)) return false;
  try {
    TFileStream F(Path, fmOpenRead | fmShareDenyNone);
    int64 Size = F.GetSize();
    // The size is checked before the resize, so a file over 128 MiB never allocates; an empty file
    // answers true with empty Bytes and skips ReadBuffer.
    if (Size < 0 || Size > MaxPlaylistFileSize) return false;
    Bytes.resize(static_cast<size_t>(Size));
    if (Size) F.ReadBuffer(Bytes.data(), Size);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The start of a playlist, enough to tell its format by its first line (as the viewer does before
// it asks for the playlist): a large list is not turned into lines twice.
std::string_view PlaylistHead(const std::string& Bytes) {
  // A 10 MB list is detected from its first 65536 bytes only; a shorter file is used whole.
  return std::string_view(Bytes).substr(0, std::min<std::size_t>(Bytes.size(), 65536));
}

// Written beside the target and put in its place only when whole: a write that fails (a full
// disk, a folder without write rights) leaves a former file as it was.
bool WritePlaylistFile(const std::wstring& Path, const std::string& Bytes) { return WriteFileReplacing(Path, Bytes); }

}  // namespace

TQZPlaylistManager::TQZPlaylistManager() = default;

TQZPlaylistManager::~TQZPlaylistManager() { ClearPlaylist(); }

// Popping each item frees its AudioFile with it; any PQZPlaylistItem handed out before now points
// to freed memory.
void TQZPlaylistManager::ClearPlaylist() {
  while (!FInternalList.empty()) FInternalList.pop_back();
}

int TQZPlaylistManager::AddPlaylistItemPath(const std::wstring& Path) {
  // The trim only tests for emptiness: the item stores Path untrimmed.
  if (Trim(Path).empty()) return -1;
  auto Item = std::make_unique<TQZPlayListItem>();
  Item->IsMMProtocol = IsMMProtocolPath(Path);
  // A stream address keeps its whole text as Filename instead of the file-name part that
  // ExtractFileName would give.
  Item->Filename = Item->IsMMProtocol ? Path : ExtractFileName(Path);
  Item->FilePath = Path;
  FInternalList.push_back(std::move(Item));
  return Count() - 1;
}

void TQZPlaylistManager::AssignList(const TStrings& Paths) { AssignList(Paths.ToStringArray()); }

void TQZPlaylistManager::AssignList(const std::vector<std::wstring>& Paths) {
  ClearPlaylist();
  // Paths that are empty after trimming are dropped, so an item's index can be lower than its
  // position in Paths.
  for (const std::wstring& P : Paths) AddPlaylistItemPath(P);
}

void TQZPlaylistManager::RemovePlaylistItem(int Index) {
  if (Index < 0 || Index >= Count()) return;
  // Later items move down one index; since items are held by unique_ptr, pointers to them stay
  // valid.
  FInternalList.erase(FInternalList.begin() + Index);
}

PQZPlaylistItem TQZPlaylistManager::PlayListItem(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FInternalList[static_cast<size_t>(Index)].get();
}

int TQZPlaylistManager::IndexOfItem(const TQZPlayListItem* Item) const {
  for (int i = 0; i < Count(); ++i)
    if (FInternalList[static_cast<size_t>(i)].get() == Item) return i;
  return -1;
}

std::unique_ptr<TStringList> TQZPlaylistManager::FileNamesAsStrings() const {
  auto L = std::make_unique<TStringList>();
  for (const auto& It : FInternalList) L->Add(It->Filename);
  return L;
}

std::unique_ptr<TStringList> TQZPlaylistManager::FilePathsAsStrings() const {
  auto L = std::make_unique<TStringList>();
  for (const auto& It : FInternalList) L->Add(It->FilePath);
  return L;
}

bool TQZPlaylistManager::LoadTags(int Index) {
  TQZPlayListItem* It = PlayListItem(Index);
  if (!It) return false;
  // IsTagsLoaded is set even when reading failed, so a failing file is tried only once.
  if (!It->IsTagsLoaded) {
    try {
      It->AudioFile = std::make_unique<TQZAudioFiles>(It->FilePath);
    } catch (const std::exception&) {
      It->AudioFile.reset();  // no tags for this entry; the list goes on
    }
    It->IsTagsLoaded = true;
  }
  return true;
}

TQZPlaylistType TQZPlaylistManager::DetectPlaylistType(const std::wstring& Path) {
  std::string Bytes;
  // An unreadable file is detected from empty bytes, which leaves only FileName's extension to
  // decide.
  if (!ReadPlaylistFile(Path, Bytes)) Bytes.clear();
  return DetectPlaylistContent(PlaylistHead(Bytes), Path);
}

bool TQZPlaylistManager::LoadFromAnyFile(const std::wstring& Path) {
  // Read once: the format is told from the same bytes that are then loaded.
  std::string Bytes;
  if (!ReadPlaylistFile(Path, Bytes)) return false;
  TQZPlaylistType Type = DetectPlaylistContent(PlaylistHead(Bytes), Path);
  // An unknown format or a refused file leaves the list and PlaylistPath untouched.
  if (Type == ptUnk || !LoadBytes(Type, Bytes, Path)) return false;
  PlaylistPath = Path;
  return true;
}

bool TQZPlaylistManager::LoadFormat(TQZPlaylistType Type, const std::wstring& Path) {
  std::string Bytes;
  return ReadPlaylistFile(Path, Bytes) && LoadBytes(Type, Bytes, Path);
}

bool TQZPlaylistManager::LoadBytes(TQZPlaylistType Type, const std::string& Bytes, const std::wstring& Path) {
  TPlaylistEntries R = ReadPlaylist(Type, Bytes, Path);
  // The counts are set before Accepted is checked, so a refused file still reports what its reader
  // saw.
  FLastLoadSkipped = R.Skipped;
  FLastLoadBeyond = R.Beyond;
  FLastLoadDamaged = R.Damaged;
  if (!R.Accepted) return false;
  // An accepted file with no entries answers true but keeps the former list.
  if (!R.Entries.empty()) {
    // ExpandFileName resolves a relative Path against the current folder before its folder is
    // taken.
    const std::wstring Folder = ExtractFileDir(ExpandFileName(Path));
    ClearPlaylist();
    FInternalList.reserve(R.Entries.size());
    for (std::wstring& E : R.Entries) {
      AddPlaylistItemPath(::MakeAbsolutePath(Folder, E));
      // Freeing each entry's text as its item is made keeps peak memory near one copy of the paths
      // for a list of up to 100000 entries.
      std::wstring().swap(E);  // each entry's text goes as its item comes
    }
  }
  return true;
}

void TQZPlaylistManager::TakeFrom(TQZPlaylistManager& Other) {
  if (&Other == this) return;
  FInternalList = std::move(Other.FInternalList);
  // Clearing after the move leaves Other's list defined as empty; Other keeps its PlaylistPath and
  // counts.
  Other.FInternalList.clear();
  PlaylistPath = Other.PlaylistPath;
  FLastLoadSkipped = Other.FLastLoadSkipped;
  FLastLoadBeyond = Other.FLastLoadBeyond;
  FLastLoadDamaged = Other.FLastLoadDamaged;
}

bool TQZPlaylistManager::LoadFromM3U(const std::wstring& Path) { return LoadFormat(ptM3U, Path); }
bool TQZPlaylistManager::LoadFromASX(const std::wstring& Path) { return LoadFormat(ptASX, Path); }
bool TQZPlaylistManager::LoadFromPLS(const std::wstring& Path) { return LoadFormat(ptPLS, Path); }
bool TQZPlaylistManager::LoadFromXSPF(const std::wstring& Path) { return LoadFormat(ptXSPF, Path); }
bool TQZPlaylistManager::LoadFromWPL(const std::wstring& Path) { return LoadFormat(ptWPL, Path); }
bool TQZPlaylistManager::LoadFromMPCPL(const std::wstring& Path) { return LoadFormat(ptMPCPL, Path); }
bool TQZPlaylistManager::LoadFromLAP(const std::wstring& Path) { return LoadFormat(ptLAP, Path); }
bool TQZPlaylistManager::LoadFromiTunesXML(const std::wstring& Path) { return LoadFormat(ptiTunesXML, Path); }

std::vector<TPlaylistWriteItem> TQZPlaylistManager::WriteItems(bool WithTags) {
  std::vector<TPlaylistWriteItem> Items;
  for (int i = 0; i < Count(); ++i) {
    const TQZPlayListItem& It = *FInternalList[static_cast<size_t>(i)];
    TPlaylistWriteItem W;
    W.FilePath = It.FilePath;
    W.Filename = It.Filename;
    // LoadTags is true for every index here; a null AudioFile (failed read) leaves HasTags false.
    // Tags read here stay loaded on the items.
    if (WithTags && LoadTags(i) && It.AudioFile) {
      const TQZAudioFiles& A = *It.AudioFile;
      W.HasTags = true;
      W.Artist = A.Artist();
      W.Title = A.Title();
      W.Album = A.Album();
      W.Track = A.Track();
      W.DurationSec = A.DurationSec();
    }
    Items.push_back(std::move(W));
  }
  return Items;
}

bool TQZPlaylistManager::SaveToM3U(const std::wstring& Path, bool AsUTF8, bool WithBOM, bool AsExtended,
                                   bool ForceExtension) {
  // For example, "list.txt" with AsUTF8 becomes "list.txt.m3u8", while "list.M3U8" stays as it is.
  std::wstring Final = ForceExtension ? WithForcedExtension(Path, AsUTF8 ? L".m3u8" : L".m3u") : Path;
  // Tags are read only for extended M3U, whose #EXTINF lines need the duration and title.
  if (!WritePlaylistFile(Final, BuildM3U(WriteItems(AsExtended), AsUTF8, WithBOM, AsExtended))) return false;
  PlaylistPath = Final;
  return true;
}

bool TQZPlaylistManager::SaveToXSPF(const std::wstring& Path, bool ForceExtension) {
  std::wstring Final = ForceExtension ? WithForcedExtension(Path, L".xspf") : Path;
  // The playlist title is the file name without its extension: "C:\x\Road Trip.xspf" gives "Road
  // Trip".
  std::wstring Title = ChangeFileExt(ExtractFileName(Final), L"");
  if (!WritePlaylistFile(Final, BuildXSPF(Title, WriteItems(true)))) return false;
  PlaylistPath = Final;
  return true;
}

bool TQZPlaylistManager::SaveToFile(const std::wstring& Path, const TEncoding* Encoding) {
  std::vector<std::wstring> Names;
  for (const auto& It : FInternalList) Names.push_back(It->Filename);
  // Only file names are written, not paths; a null Encoding means ANSI, and PlaylistPath is not
  // changed.
  return WritePlaylistFile(Path, BuildSimpleList(Names, Encoding ? Encoding : TEncoding::ANSI()));
}

TQZPlaylistManager* GetPlaylistManager() {
  // A function-local static: made on the first call, initialized only once even across threads,
  // and destroyed at program exit.
  static std::unique_ptr<TQZPlaylistManager> Manager = std::make_unique<TQZPlaylistManager>();
  return Manager.get();
}
