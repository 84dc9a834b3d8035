#pragma once
// Localization: the named message constants, the language files (".lng") with translations of
// constants and of form properties, and the engine that keeps the interface in one language.
//
// The data side (constants, translation sets, escapes, parsing and writing) is portable; the
// engine (built-in constants resource, registered language files, current language, the
// controllers of live forms) runs on Windows.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

// All errors of the localization layer; the texts are fixed English.
class EDKLangError : public Exception {
 public:
  using Exception::Exception;
};

enum TDKLang_TranslationState : unsigned { dktsUntranslated = 1, dktsAutotranslated = 2 };
using TDKLang_TranslationStates = unsigned;

// Language-file escapes: "\\" backslash, "\n" line break (CR LF), "\t" tab, "\NN" the character
// of decimal code NN.
std::wstring UnescapeLangText(std::wstring_view S);
std::wstring EscapeLangText(std::wstring_view S);

// ---------------------------------------------------------------------------------------------
// Named message constants
// ---------------------------------------------------------------------------------------------

struct TDKLang_Constant {
  std::wstring wsName;
  std::wstring wsValue;     // the text in the language in use
  std::wstring wsDefValue;  // the built-in text
  TDKLang_TranslationStates TranStates = 0;
};

// Name -> constant, names compared without regard to ASCII case. Keeps the order of adding.
class TDKLang_Constants {
 public:
  TDKLang_Constants() = default;
  TDKLang_Constants(const TDKLang_Constants&) = delete;
  TDKLang_Constants& operator=(const TDKLang_Constants&) = delete;

  // EDKLangError "Invalid constant name ("%s")" / "Duplicate constant name ("%s")".
  int Add(const std::wstring& wsName, const std::wstring& wsValue, TDKLang_TranslationStates TranStates);
  const TDKLang_Constant* FindConstName(std::wstring_view wsName) const;
  // EDKLangError "Constant "%s" not found".
  std::wstring GetValues(std::wstring_view wsName) const;
  void SetValues(std::wstring_view wsName, const std::wstring& wsValue);
  int Count() const { return static_cast<int>(FItems.size()); }
  const TDKLang_Constant& Items(int Index) const { return *FItems[static_cast<size_t>(Index)]; }
  void Clear();

  // The binary constants stream: versions 0 to 3 are read, version 3 is written.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  // Loads the RCDATA resource wsResName of the module Instance (a module handle); false and the
  // table unchanged when there is no such resource. Windows only.
  bool LoadFromResource(void* Instance, const std::wstring& wsResName);

  // Constants that Constants also has take its value; all others (all, when Constants is null)
  // go back to their built-in text.
  void TranslateFrom(const TDKLang_Constants* Constants);

  bool FAutoSaveLangSource = true;

 private:
  struct KeyHash {
    size_t operator()(const std::wstring& S) const;
  };
  struct KeyEq {
    bool operator()(const std::wstring& A, const std::wstring& B) const { return SameText(A, B); }
  };
  std::vector<std::unique_ptr<TDKLang_Constant>> FItems;
  std::unordered_map<std::wstring, size_t, KeyHash, KeyEq> FIndex;
};

// True when S is an identifier: letters, digits and "_", not starting with a digit.
bool IsValidConstantName(std::wstring_view S);

// ---------------------------------------------------------------------------------------------
// Translation sets (one parsed language file)
// ---------------------------------------------------------------------------------------------

struct TDKLang_PropValueTranslation {
  int iID = 0;
  std::wstring wsValue;
  TDKLang_TranslationStates TranStates = 0;
};

// The translations of one section of a language file, sorted by property-entry ID.
class TDKLang_CompTranslation {
 public:
  explicit TDKLang_CompTranslation(const std::wstring& ComponentName) : FComponentName(ComponentName) {}
  const std::wstring& ComponentName() const { return FComponentName; }
  // EDKLangError "Duplicate property value translation ID (%d)".
  int Add(int iID, const std::wstring& wsValue, TDKLang_TranslationStates TranStates);
  bool FindID(int iID, int& Index) const;
  int IndexOfID(int iID) const;
  const TDKLang_PropValueTranslation* FindPropByID(int iID) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  const TDKLang_PropValueTranslation& Items(int Index) const { return FItems[static_cast<size_t>(Index)]; }

 private:
  std::wstring FComponentName;
  std::vector<TDKLang_PropValueTranslation> FItems;
};

class TDKLang_CompTranslations {
 public:
  TDKLang_CompTranslations();
  TDKLang_CompTranslations(const TDKLang_CompTranslations&) = delete;
  TDKLang_CompTranslations& operator=(const TDKLang_CompTranslations&) = delete;

  void Clear();
  // Parse errors: EDKLangError "Loading translations failed.\r\nLine %d: %s" (lines from 0); the
  // set then holds what came before the failing line. With bParamsOnly only the parameters
  // before the first section are read.
  void Text_LoadFromStream(TStream& Stream, bool bParamsOnly);
  // A file that cannot be opened raises the platform's file error.
  void Text_LoadFromFile(const std::wstring& wsFileName, bool bParamsOnly);
  // Parses text that is already decoded.
  void Text_LoadFromString(std::wstring_view Text, bool bParamsOnly);
  bool Text_LoadFromResource(void* Instance, const std::wstring& wsResName, bool bParamsOnly);
  void Text_SaveToStream(TStream& Stream, bool bUnicode, bool bSkipUntranslated) const;
  void Text_SaveToFile(const std::wstring& wsFileName, bool bUnicode, bool bSkipUntranslated) const;

  // The section named wsComponentName (ignoring case); for "Name_<digits>" also the section
  // "Name"; nullptr when none.
  const TDKLang_CompTranslation* FindComponentName(std::wstring_view wsComponentName) const;
  int IndexOfComponentName(std::wstring_view wsComponentName) const;
  int Count() const { return static_cast<int>(FList.size()); }
  const TDKLang_CompTranslation& Items(int Index) const { return *FList[static_cast<size_t>(Index)]; }
  TDKLang_CompTranslation* AddSection(const std::wstring& Name);

  TDKLang_Constants& Constants() { return FConstants; }
  const TDKLang_Constants& Constants() const { return FConstants; }
  TStringList& Params() { return FParams; }
  const TStringList& Params() const { return FParams; }
  bool IsStreamUnicode() const { return FIsStreamUnicode; }

 private:
  std::vector<std::unique_ptr<TDKLang_CompTranslation>> FList;
  TDKLang_Constants FConstants;
  TStringList FParams;
  bool FIsStreamUnicode = false;
};

// ---------------------------------------------------------------------------------------------
// Translation engine (Windows)
// ---------------------------------------------------------------------------------------------

// What the engine needs of a form's translation controller.
class TDKLang_ControllerBase {
 public:
  virtual ~TDKLang_ControllerBase() = default;
  // The language-file section of the form.
  virtual std::wstring ActualSectionName() const = 0;
  virtual void DoLanguageChanging() = 0;
  // Sets every captured property to its translation in Section, or back to its built-in text
  // (Section null).
  virtual void ApplyTranslation(const TDKLang_CompTranslation* Section) = 0;
  virtual void DoLanguageChanged() = 0;
};

enum TDKLang_LangResourceKind { dklrkResName, dklrkResID, dklrkFile, dklrkStream };

struct TDKLang_LangResource {
  TDKLang_LangResourceKind Kind = dklrkFile;
  void* Instance = nullptr;
  std::unique_ptr<TMemoryStream> Stream;
  std::wstring wsName;
  int iResID = 0;
  std::uint16_t wLangID = 0;
};

using LANGID_t = std::uint32_t;

std::wstring GetLangConstant(std::wstring_view Name);
std::wstring GetLangConstantFmt(std::wstring_view Name, std::initializer_list<TVarRec> Args);

void SetDefaultLangID(LANGID_t LangID);
LANGID_t GetDefaultLangID();
LANGID_t GetCurrentLangID();
// Switches the language. A file that fails to parse raises EDKLangError and keeps the language.
void SetCurrentLangID(LANGID_t LangID);
bool RegisterLangFile(const std::wstring& FileName);
// Registers every matching file; a file that cannot be read is skipped (it does not stop the
// scan). Returns the number of files registered.
int ScanLanguageFiles(const std::wstring& Folder, const std::wstring& Mask, bool Recursive);
int GetLanguageCount();
LANGID_t GetLangIDByIndex(int Index);
int IndexOfLanguage(LANGID_t LangID);
int GetCurrentLanguageIndex();
std::wstring GetLanguageNameByIndex(int Index);
// nullptr for index 0 (the built-in language).
const TDKLang_LangResource* GetLangResourceByIndex(int Index);

void RegisterLanguageController(TDKLang_ControllerBase* Controller);
void UnregisterLanguageController(TDKLang_ControllerBase* Controller);
// Applies the current language to a controller created after the last switch. A language file
// that no longer parses leaves the form in its built-in texts; the error is kept for
// LastLanguageError instead of stopping the form's creation.
void ApplyLanguageToNewController(TDKLang_ControllerBase* Controller);
std::unique_ptr<TDKLang_CompTranslations> LoadLangTranslations(LANGID_t LangID);
// The message of the last language-file error met while applying a language to a new form
// (empty when none); reading it clears it, so that it is reported once.
std::wstring TakeLastLanguageError();

// The table of built-in constants (the program's message vocabulary).
TDKLang_Constants& LangConstants();
// Loads the built-in constants again from the executable's resource (tests).
void ReloadBuiltInConstants();
