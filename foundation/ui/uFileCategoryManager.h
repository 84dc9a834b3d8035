#pragma once
// Named file categories ("Images", "Videos" ...) as lists of masks kept in the settings file, and
// the mask combo boxes that offer them together with the masks the user typed before.
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"

class TComboBox;

class TFileCategory {
 public:
  explicit TFileCategory(const std::wstring& AName) : FName(AName) {}
  const std::wstring& Name() const { return FName; }
  const std::vector<std::wstring>& Masks() const { return FMasks; }
  // Appends the mask trimmed and in lower case.
  void AddMask(const std::wstring& AMask);
  // The masks joined by ";".
  std::wstring MasksText() const;
  // True when the shell's mask matching (no case) accepts AFileName against the masks.
  bool MatchesFile(const std::wstring& AFileName) const;

 private:
  std::wstring FName;
  std::vector<std::wstring> FMasks;
};

class TFileCategoryManager {
 public:
  static TFileCategoryManager& Instance();
  TFileCategory* AddCategory(const std::wstring& AName);
  TFileCategory* AddDefaultCategory(const std::wstring& AName, const std::wstring& AMasks);
  // EArgumentException for an index out of range.
  TFileCategory* GetCategory(int Index) const;
  int Count() const { return static_cast<int>(FileCategories.size()); }
  void Clear() { FileCategories.clear(); }
  TFileCategory* FindCategoryForFile(const std::wstring& AFileName) const;
  // Section "DefaultMaskCategories"; with no categories stored the eleven defaults are added and
  // written at once. Nothing happens without a file.
  void LoadFromIni(TCustomIniFile* AIniFile);
  void SaveToIni(TCustomIniFile* AIniFile) const;
  // "Name|masks|Name|masks" for a file dialog.
  std::wstring BuildFilterString() const;

  std::vector<std::unique_ptr<TFileCategory>> FileCategories;
};

inline constexpr const wchar_t* MaskCategoriesSection = L"DefaultMaskCategories";

// The masks typed by the user, newest first, at most 40, without regard to case.
extern std::unique_ptr<TStringList> UserMaskHistory;
extern std::wstring MaskHistoryIniFile;
constexpr int MaxMaskHistory = 40;

// Loads the history and the categories from IniFileName (once, or again with Reload), hooks the
// combo's selection and drop-down and fills it.
void InitMaskComboBox(TComboBox* Combo, const std::wstring& IniFileName, bool Reload);
// Records a typed mask (not a category's own masks) and refills the combo.
void RefreshMaskComboBox(TComboBox* Combo, const std::wstring& NewMask);
// The masks behind a combo text: a category line gives its masks, anything else itself.
bool ResolveMaskComboEntry(TComboBox* Combo, const std::wstring& Text, std::wstring& Masks);
void MaskComboSelect(TComboBox* Combo);

// The history rule and the combo lines without a combo (what the two routines above do).
void RecordMaskInHistory(const std::wstring& NewMask);
std::vector<std::wstring> MaskComboLines();
// Frees the manager's categories and the history (program end, tests).
void ResetFileCategories();
