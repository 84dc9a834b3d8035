#pragma once
// What the "Archive creation" dialog offers, without the window: the seven output formats, the
// level and method ladders, dictionary, word and solid-block sizes, thread counts, encryption
// modes, the archive name and the checks of OK, ending in one TCompressionInfo. The dialog
// (frmDoArchive) shows these lists and tells the model what the user chose; tests drive the
// model directly.
//
// The lists depend on each other and are rebuilt in a fixed order when the format, the level or
// the method changes (see the ...Changed members). Every list is rebuilt each time the dialog is
// shown, so the lists always belong to the format shown.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileops/detect/uNonWinFSDetectType.h"
#include "fileops/nonwinfs/uCompressionInfo.h"

// One output format of the dialog.
struct TFormatInfo {
  const wchar_t* Name;
  std::uint32_t LevelsMask;  // bit n: level n offered
  TArchiveType ArcType;
  std::uint32_t MethodIDs;  // bit n: method n (NCompressMethodID of the 7-Zip binding) offered
  int NumMethods;
  int DefaultMethod;
  const wchar_t* Extension;
  const wchar_t* ExtensionTar;
  bool Filter, Solid, MultiThread, SFX, Encrypt, EncryptFileNames, MonoFile;
};
constexpr int ArchiveFormatCount = 7;
extern const TFormatInfo ArchiveFormats[ArchiveFormatCount];
constexpr int MethodCount = 14;  // the methods of the 7-Zip binding, "Copy" to "POSIX"
extern const wchar_t* const MethodNames[MethodCount];

// A drop-down list of the dialog: its texts, the value behind each, the chosen entry.
struct TOptionList {
  std::vector<std::wstring> Texts;
  std::vector<std::uint64_t> Values;
  int Index = -1;
  bool Enabled = true;
  void Clear() {
    Texts.clear();
    Values.clear();
    Index = -1;
  }
  void Add(const std::wstring& Text, std::uint64_t Value) {
    Texts.push_back(Text);
    Values.push_back(Value);
  }
  int Count() const { return static_cast<int>(Texts.size()); }
  std::wstring Shown() const {
    if (Index < 0 || Index >= Count()) return std::wstring();
    return Texts[static_cast<std::size_t>(Index)];
  }
  // The chosen value when the list offers a choice (two entries or more), else NotSet.
  std::uint64_t Chosen(std::uint64_t NotSet) const {
    return Count() >= 2 && Index >= 0 ? Values[static_cast<std::size_t>(Index)] : NotSet;
  }
};

struct TOptionCheck {
  bool Checked = false;
  bool Enabled = true;
  bool On() const { return Checked && Enabled; }
};

// "10M 650M" -> sizes in bytes; false for a text the rule refuses.
bool ParseVolumeSizes(const std::wstring& Text, TVolumesArray& Sizes);
// The estimated memory of a compression (bytes).
std::uint64_t GetMemoryUsage(const TFormatInfo& Format, int Method, std::uint64_t Dictionary, int Level, int Threads);
// The extension rule of the archive name: Mask with its extension replaced by Ext (".*" in Ext
// keeps the mask's own extension in front: report.txt with ".*.bz2" gives report.txt.bz2).
std::wstring ArchiveNameWithExtension(const std::wstring& Mask, const std::wstring& Ext);

class TCreateArchiveOptions {
 public:
  TCreateArchiveOptions();

  // The machine (tests set them).
  int Processors = 1;
  std::uint64_t TotalMemory = 0;  // 0: unknown, no dictionary is held back

  // Set by the caller before the dialog shows.
  std::wstring GroupedNameBody;
  bool ForMultipleItems = false;
  bool ForAtLeastOneFolder = false;
  bool EnabledCreateOneArcPerItem = false;
  void SetDstFilenameMask(const std::wstring& Value);
  const std::wstring& DstFilenameMask() const { return FDstFilenameMask; }

  // Remembered between runs ([RecentArcParams]).
  int LastArcFormatUsed = 0;
  int LastLevelUsed = 5;

  // The state the dialog shows.
  TOptionList Format, Level, Method, Dictionary, Order, SolidBlock, Threads, EncryptionMode;
  TOptionCheck OneArcByItem, TarFirst, SFX, EncryptNames;
  bool PasswordEnabled = true;
  std::wstring ArchiveName;  // the text of the name box

  // Every list from the remembered format and level (what showing the dialog does).
  void Rebuild();
  // The user's choices.
  void FormatChanged(int Index);
  void LevelChanged(int Index);
  void MethodChanged(int Index);
  void DictionaryChanged(int Index);
  void TarFirstClicked(bool Checked);
  void OneArcByItemClicked(bool Checked);
  void SFXClicked(bool Checked);

  const TFormatInfo& CurrentFormat() const;
  int LevelFromName(const std::wstring& Name) const;
  int MethodFromName(const std::wstring& Name) const;
  std::wstring BuildArchiveName() const;

  // OK. Texts as typed; AskTar answers the TAR-first question (true: Yes). On success Info is the
  // result; otherwise Error names the failure and Field the box to fix ("ConfirmPwd",
  // "Password", "Split", "Destination") or is empty when the user declined the TAR question.
  struct TConfirm {
    std::wstring Destination, Password, Confirmation, SplitText, Filter;
    bool ShowPassword = false;
    int SplitIndex = 0;
    std::wstring SplitFirstEntry = L"No split";
    std::wstring CurrentDirectory;
  };
  bool Confirm(const TConfirm& In, const std::function<bool(const std::wstring& Question)>& AskTar,
               const std::function<bool(const std::wstring& Folder)>& CreateFolder, TCompressionInfo& Info,
               std::wstring& Error, std::wstring& Field);

  void SetLevels();
  void SetMethods();
  void SetDictionary();
  void SetOrder();
  void SetSolidBlockSize();
  void SetNumThreads();
  void UpdateFormatControls();
  void UpdateSFXControl();
  void SetEncryptionModes();

 private:
  std::wstring FDstFilenameMask;
  int CurrentMethod() const { return MethodFromName(Method.Shown()); }
  int CurrentLevel() const { return LevelFromName(Level.Shown()); }
};
