#pragma once
// The file list of the viewer and of the player, one per process (GetPlaylistManager): the paths
// it was given or the entries of a playlist file it loaded, each with its tags read on demand.
// It reads eight playlist formats and writes M3U or M3U8, XSPF and simple lists; the formats
// themselves are in PlaylistFormats (portable), this unit adds the files and the tags.
//
// A playlist's entries are names only: loading a playlist opens none of them. A damaged
// playlist loads what could be read; LastLoadSkipped and LastLoadDamaged say what was lost.
#include <memory>
#include <string>
#include <vector>

#include "viewer/playlist/MMTagATLWrapper.h"
#include "viewer/playlist/PlaylistFormats.h"

class TStrings;
class TStringList;

struct TQZPlayListItem {
  std::wstring Filename;  // the file-name part of the path, or the whole address of a stream
  std::wstring FilePath;  // the full path or address
  bool IsMMProtocol = false;
  bool IsTagsLoaded = false;
  std::unique_ptr<TQZAudioFiles> AudioFile;  // made by LoadTags; none when reading failed
  bool Selected = false;
  bool Unplayable = false;  // the player could not play it: marked in the list and skipped
};
using PQZPlaylistItem = TQZPlayListItem*;

class TQZPlaylistManager {
 public:
  TQZPlaylistManager();
  ~TQZPlaylistManager();
  TQZPlaylistManager(const TQZPlaylistManager&) = delete;
  TQZPlaylistManager& operator=(const TQZPlaylistManager&) = delete;

  std::wstring PlaylistPath;  // the playlist file last loaded or saved

  int Count() const { return static_cast<int>(FInternalList.size()); }
  void ClearPlaylist();
  // -1 for a path that is empty after trimming; else the new entry's index.
  int AddPlaylistItemPath(const std::wstring& Path);
  void AssignList(const TStrings& Paths);
  void AssignList(const std::vector<std::wstring>& Paths);
  void RemovePlaylistItem(int Index);                  // an index outside the list is ignored
  PQZPlaylistItem PlayListItem(int Index) const;       // nullptr outside the list
  int IndexOfItem(const TQZPlayListItem* Item) const;  // -1 when not in the list
  std::unique_ptr<TStringList> FileNamesAsStrings() const;
  std::unique_ptr<TStringList> FilePathsAsStrings() const;
  // False outside the list; else true, with the entry's tags read once (a failure to read them
  // leaves the entry without AudioFile).
  bool LoadTags(int Index);

  TQZPlaylistType DetectPlaylistType(const std::wstring& Path);
  // False for a missing or unreadable file and for an unknown format; on success PlaylistPath.
  bool LoadFromAnyFile(const std::wstring& Path);
  // One format each: the list is replaced when the file gave at least one entry.
  bool LoadFromM3U(const std::wstring& Path);
  bool LoadFromASX(const std::wstring& Path);
  bool LoadFromPLS(const std::wstring& Path);
  bool LoadFromXSPF(const std::wstring& Path);
  bool LoadFromWPL(const std::wstring& Path);
  bool LoadFromMPCPL(const std::wstring& Path);
  bool LoadFromLAP(const std::wstring& Path);
  bool LoadFromiTunesXML(const std::wstring& Path);
  // Entries of the last load that were left out, and whether its file broke off.
  int LastLoadSkipped() const { return FLastLoadSkipped; }
  bool LastLoadDamaged() const { return FLastLoadDamaged; }
  // Entries of the last load left out past MaxPlaylistEntries.
  int LastLoadBeyond() const { return FLastLoadBeyond; }
  // Takes Other's entries, playlist path and last-load counts (a playlist loaded aside, kept only
  // when it is worth showing); Other is left empty.
  void TakeFrom(TQZPlaylistManager& Other);

  static std::wstring MakeAbsolutePath(const std::wstring& PlaylistFolder, const std::wstring& Entry) {
    return ::MakeAbsolutePath(PlaylistFolder, Entry);
  }

  // The writers answer false when the file cannot be written.
  bool SaveToM3U(const std::wstring& Path, bool AsUTF8, bool WithBOM, bool AsExtended, bool ForceExtension);
  bool SaveToXSPF(const std::wstring& Path, bool ForceExtension);
  // The entries' file names, one per line.
  bool SaveToFile(const std::wstring& Path, const TEncoding* Encoding);

 private:
  bool LoadFormat(TQZPlaylistType Type, const std::wstring& Path);
  bool LoadBytes(TQZPlaylistType Type, const std::string& Bytes, const std::wstring& Path);
  std::vector<TPlaylistWriteItem> WriteItems(bool WithTags);
  std::vector<std::unique_ptr<TQZPlayListItem>> FInternalList;
  int FLastLoadSkipped = 0;
  int FLastLoadBeyond = 0;
  bool FLastLoadDamaged = false;
};

// The manager of this process, made on first use and freed at the end of the program.
TQZPlaylistManager* GetPlaylistManager();
