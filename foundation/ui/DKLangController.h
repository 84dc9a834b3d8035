#pragma once
// The translation component of a form or frame. It knows, through the form's entry tree
// ("LangData"), which string properties of which components are translatable and under which
// number (the ID used in language files); it captures their built-in texts when the form is
// loaded and sets each one to its translation, or back to its built-in text, whenever a language
// is applied.
//
// A form creates its controller with itself as owner, creates its components, gives the
// controller its entry tree (LoadLangData, or DefineEntry for each property) and calls Loaded().
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/lang/DKLang.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Component.h"

enum TDKLanguageControllerOption : unsigned {
  dklcoAutoSaveLangSource = 1,
  dklcoIgnoreEmptyProps = 2,
  dklcoIgnoreNonAlphaProps = 4,
  dklcoIgnoreFontProps = 8,
};
using TDKLanguageControllerOptions = unsigned;

struct TDKLang_PropEntry {
  int iID = 0;
  std::wstring wsPropName;      // property path ("Caption", "Font.Name", "Panels[1].Text")
  std::wstring wsDefLangValue;  // the built-in text, captured at load
  bool bValidated = false;
};

// One component of the form and its translatable properties; owned entries stand for the named
// components it owns.
class TDKLang_CompEntry {
 public:
  explicit TDKLang_CompEntry(TDKLang_CompEntry* AOwner) : FOwner(AOwner) {}

  const std::wstring& Name() const;
  TComponent* Component() const { return FComponent; }
  TDKLang_CompEntry* Owner() const { return FOwner; }
  // Property entries sorted by path (case ignored); may be empty.
  const std::vector<TDKLang_PropEntry>& PropEntries() const { return FPropEntries; }
  const std::vector<std::unique_ptr<TDKLang_CompEntry>>& OwnedCompEntries() const { return FOwnedCompEntries; }
  TDKLang_PropEntry* FindPropEntry(const std::wstring& PropName);
  TDKLang_CompEntry* FindOwnedEntry(const std::wstring& Name);

  // Capturing (bModifyList false: only entries already in the tree get their built-in text;
  // true: missing entries are added with new IDs and stale ones removed).
  void UpdateEntries(bool bModifyList, bool bIgnoreEmptyProps, bool bIgnoreNonAlphaProps, bool bIgnoreFontProps,
                     const TStringList& IgnoreMasks, const TStringList& StoreMasks);
  void ApplyTranslation(const TDKLang_CompTranslation* Translation);
  void RemoveComponent(TComponent* AComponent, bool bRecursive);
  std::wstring GetComponentNamePath(bool bIncludeRoot) const;
  void LoadFromDFMResource(TStream& Stream);
  void SaveToDFMResource(TStream& Stream) const;

  // Builds the tree by hand: the entry for ComponentPath ("Panel1.Button1", empty for the
  // root) gets PropName under ID.
  void DefineEntry(const std::wstring& ComponentPath, const std::wstring& PropName, int ID);
  // Binds names to the components owned by Component; entries of missing components go.
  void BindComponents(TComponent* Component);
  int MaxID() const;

 private:
  friend class TDKLanguageController;
  void UpdateEntriesRec(bool bModifyList, bool bIgnoreEmptyProps, bool bIgnoreNonAlphaProps, bool bIgnoreFontProps,
                        const TStringList& IgnoreMasks, const TStringList& StoreMasks, int& NextID);
  void InvalidateProps();
  void DeleteInvalidProps();
  TDKLang_PropEntry& AddPropEntry(const std::wstring& PropName, int ID);

  std::vector<TDKLang_PropEntry> FPropEntries;
  std::vector<std::unique_ptr<TDKLang_CompEntry>> FOwnedCompEntries;
  std::wstring FName;
  TComponent* FComponent = nullptr;
  TDKLang_CompEntry* FOwner = nullptr;
};

class TDKLanguageController : public TComponent, public TDKLang_ControllerBase {
 public:
  explicit TDKLanguageController(TComponent* AOwner);
  ~TDKLanguageController() override;
  std::wstring ClassName() const override { return L"TDKLanguageController"; }

  TStringList IgnoreList;
  TStringList StoreList;
  TDKLanguageControllerOptions Options =
      dklcoAutoSaveLangSource | dklcoIgnoreEmptyProps | dklcoIgnoreNonAlphaProps | dklcoIgnoreFontProps;
  std::wstring SectionName;
  TNotifyEvent OnLanguageChanging;
  TNotifyEvent OnLanguageChanged;

  std::wstring ActualSectionName() const override;
  TDKLang_CompEntry& RootCompEntry() { return *FRootCompEntry; }

  // The stored entry tree ("LangData").
  void LoadLangData(TStream& Stream);
  void SaveLangData(TStream& Stream);
  void DefineEntry(const std::wstring& ComponentPath, const std::wstring& PropName, int ID) {
    FRootCompEntry->DefineEntry(ComponentPath, PropName, ID);
  }
  // Binds the tree to the form's components, captures the built-in texts and applies the
  // language in use.
  void Loaded();

  void DoLanguageChanging() override;
  void ApplyTranslation(const TDKLang_CompTranslation* Section) override;
  void DoLanguageChanged() override;

 protected:
  void Notification(TComponent* AComponent) override;

 private:
  void WatchComponents(TDKLang_CompEntry& Entry);
  std::unique_ptr<TDKLang_CompEntry> FRootCompEntry;
};
