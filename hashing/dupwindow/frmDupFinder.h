#pragma once
// TformDupFinder, the duplicate finder's window ("Quazelbrook - Duplicate Finder"): the folders
// to scan and the scan options, the scan with pause and resume, four result views (duplicates by
// name and size, by content, empty folders, empty files) shown as groups in a tree with check
// boxes and, beside it, the focused group's thumbnails; the auto-selection panel ticks copies by
// rule and "Manage..." moves or recycles the ticked ones through the copy engine (TfrmDupOps).
//
// The window owns one engine at a time; its store lives in memory or in the file
// "duplicate_files.db" of the folder "DupFinderDB" in the user's data folder and is deleted when the engine goes. A
// store that cannot be opened falls back to one in memory, with a message: the user gets a fresh scan.
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hashing/duplicates/uDuplicateFinder.h"
#include "hashing/duplicates/uDuplicateManager.h"
#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TDKLanguageController;
class TComboBox;
class TEdit;
class TGroupBox;
class TImageList;
class TLabel;
class TMenuItem;
class TSpTBXItem;
class TSpTBXPopupMenu;
class TSpTBXSubmenuItem;
class TAssocHandlerSpTBXHelper;
class TImageCollection;
class TVirtualImageList;
class TPanel;
class TPopupMenu;
class TProgressBar;
class TRadioButton;
class TVirtualStringTree;
class TrkView;
class IFileOpProgress;
class TCommonThreadRequest;
struct TVirtualNode;
using PVirtualNode = TVirtualNode*;

// The tree's node data (plain: the tree zeroes and frees it as bytes).
struct TNodeDupData {
  int GroupIndex;
  TStringList* Group;
  TDuplicateItem* Item;  // nullptr on a group row
  bool IsGroup;
};

// The list of folders that "Select by folder location" offers, with check boxes.
class TFormFoldersCheck : public TForm {
 public:
  explicit TFormFoldersCheck(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TFormFoldersCheck"; }
  const std::vector<std::wstring>& ItemsList() const { return FItemList; }
  void SetItemsList(const std::vector<std::wstring>& Value);
  // The ticked paths, in list order.
  TStringList& CheckedItemsList();
  int CheckedCount();
  void SelectAll(bool Value);
  // Ticks exactly the rows whose path matches Mask ("*" and "?", letter case ignored).
  void SelectByMask(const std::wstring& Mask);

  TVirtualStringTree* VST = nullptr;
  TLabel* lblCount = nullptr;
  TEdit* edMask = nullptr;
  TNotifyEvent OnChecksChanged;

 private:
  void UpdateCount();
  std::vector<std::wstring> FItemList;
  TStringList FCheckedItemsList;
};

class TformDupFinder : public TForm {
 public:
  explicit TformDupFinder(TComponent* AOwner);
  ~TformDupFinder() override;
  std::wstring ClassName() const override { return L"TformDupFinder"; }

  // Buttons and view items.
  void btnScanClick();
  void btnPauseResumeClick();
  void ShowView(TFindDuplicateContentTaskType Task);
  // The auto-selection panel.
  void ChooseRule(int Tag);
  void ChooseDate(int Tag);
  void btnAutoSelApplyClick();
  void btnDeselectAllClick();
  void btnManageDupsClick();
  // Ticks or unticks the tree row of Item (the count and the item's flag follow).
  void SetItemChecked(TDuplicateItem* Item, bool Checked);
  // Waits (message loop running) until the engine's task has ended.
  void WaitForTask(unsigned TimeoutMs = 600000);
  bool ConfirmDupAbort();
  void CancelAndResetDup();

  // The viewer command lines of "View with Quazelbrook" for these files (at most MaxViewedItems).
  std::vector<std::wstring> ViewerParams(const std::vector<std::wstring>& Files) const;

  TDuplicateFinder* DupFinder() const { return FDupFinder.get(); }
  std::uint64_t SelectedItems() const { return FSelectedItems; }
  const std::wstring& DBPath() const { return FDBPath; }
  TFindDuplicateContentStage LastProgressStage() const { return FLastProgressStage; }

  // Message boxes go through this (tests answer them): returns IDOK, IDCANCEL, IDYES or IDNO.
  std::function<int(const std::wstring& Text, UINT Flags)> OnMessage;
  // The manage dialog's progress (tests give their own); empty: the engine's progress window.
  std::function<std::shared_ptr<IFileOpProgress>()> NewProgress;
  // The manage dialog is shown through this (tests fill and close it); empty: modally.
  std::function<int(class TfrmDupOps& Dialog)> OnShowManageDialog;
  // Starts the program with these parameters in Folder (default: the shell's "open" verb).
  std::function<void(const std::wstring& Params, const std::wstring& Folder)> OnStartProgram;
  // The folder choice (default: the system's folder browser) and the question of how to use
  // the chosen folder (default: a task dialog with three command links; answers
  // tdrFirstCustom + 0 add, + 1 keep only this one, + 2 cancel).
  std::function<bool(std::wstring& Folder)> FolderPicker;
  std::function<int(const std::wstring& Folder)> FolderUseQuestion;

  // The folder box's button (and a click into the box): choose a folder and add it.
  void AddFolderClick();
  // Fills "Open with" with the programs of the focused item's extension (empty for a group row or
  // a file that is gone).
  void FillOpenWith();
  // Re-reads every text the window takes from the language (also on a language switch).
  void DKLCLanguageChanged();
  // The interface font size the window was laid out for at creation (9: as designed).
  int LayoutFontSize() const { return FLayoutFontSize; }

  // Controls
  TEdit* btnedFolderList = nullptr;
  TButton *btnAddFolder = nullptr, *btnScan = nullptr, *btnPauseResume = nullptr;
  TComboBox *cbFileMask = nullptr, *cbFileMaskExclude = nullptr, *cbAutoSelFileMask = nullptr;
  TCheckBox *chkIgnoreHardLinks = nullptr, *chkIgnoreOnlineOnly = nullptr, *chkIgnoreReparsePoints = nullptr,
            *chkInMemDB = nullptr, *chkRecursive = nullptr;
  std::array<TRadioButton*, 4> itViews{};  // by name and size, content, empty folders, empty files
  TVirtualStringTree* VTV = nullptr;
  TrkView* SmartView = nullptr;
  TProgressBar *pbGeneral = nullptr, *pbFile = nullptr;
  TLabel *lblStage = nullptr, *lblFilesFound = nullptr, *lblDupsFound = nullptr, *lblPath = nullptr;
  TButton *btnHelp = nullptr, *btnCancel = nullptr;
  // Auto-selection panel
  TPanel* pnlAutoSelect = nullptr;
  TButton *btnAutoSelMode = nullptr, *btnAutoSelDateMode = nullptr, *btnAutoSelFolders = nullptr,
          *btnAutoSelApply = nullptr, *btnDeselectAll = nullptr, *btnManageDups = nullptr;
  TPopupMenu *popAutoSelMode = nullptr, *popAutoSelDate = nullptr;
  TSpTBXPopupMenu* popDupItem = nullptr;
  std::array<TPanel*, 3> tcAutoSelParams{};  // date, mask, folder
  TGroupBox* gbManageDups = nullptr;
  TFormFoldersCheck* FormFoldersCheck = nullptr;
  TSpTBXItem* itViewWithQZ = nullptr;
  TSpTBXSubmenuItem* itOpenWith = nullptr;  // the programs of the focused file's extension
  TPanel* pnlDock = nullptr;                // the left side: scan options and auto-selection
  // The dock's two panels ("Scan options", "Auto-Select and Manage") and their minimise buttons.
  std::array<TGroupBox*, 2> gbSidePanels{};
  std::array<TButton*, 2> btnMinimise{};
  // Folds a side panel to its caption (Value true) or opens it again.
  void SetSidePanelMinimised(int Index, bool Value);
  bool SidePanelMinimised(int Index) const { return FSideMinimised.at(static_cast<size_t>(Index)); }
  TDKLanguageController* DKLanguageController1 = nullptr;

 protected:
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 private:
  void BuildTopRow();
  void BuildOptions(TWinControl* Dock);
  void BuildAutoSelect(TWinControl* Dock);
  void BuildResults();
  void BuildReport();
  void LoadDupFinderSettings();
  void SaveDupFinderSettings();
  void ResetDupUI();
  void ClearDupReport();
  void ClearDupResults();
  void ResetAutoSelectPanel();
  void ShowAutoSelectPanel();
  void SetViewsEnabled(bool Value);
  void RememberDupMasks();
  void CheckDupSettingsChanged();
  void ApplyDupOptions();
  bool OpenEngine();
  void DeleteDupDBFile();
  void OnFindDuplicateProgressRecEvent(PDupScanInfo Info);
  void UpdateDupStats();
  void LoadDuplicatesToTree(TDuplicateGroups* Dups);
  void ApplyDupSelectionToTree();
  void ShowGroupThumbnails(PVirtualNode Node);
  void RequestDupThumbnail(TDuplicateItem* Item);
  void ThumbnailArrived(TCommonThreadRequest* Request);
  void PaintThumbCell(TCanvas& C, const RECT& R, int Index, unsigned State);
  void PopupItemMenu(PVirtualNode Node);
  void ViewWithQZ(PVirtualNode Node);
  void ScaleDupControls(int Size);
  int Message(const std::wstring& Text, UINT Flags);
  // "Group <name> (<n> files)", as the tree names the group.
  std::wstring GroupCaption(int GroupIndex) const;
  // Looks at the ticked copies on disk again when an operation starts (CheckDupRemoval) and shows
  // what is left out.
  std::unique_ptr<TDupRemovalCheck> CheckBeforeRemoval(bool Copies);
  TNodeDupData* NodeData(PVirtualNode Node);
  std::wstring CellText(PVirtualNode Node, int Column);

  std::unique_ptr<TDuplicateFinder> FDupFinder;
  bool FCancelOperation = false;
  bool FInMemDB = true;
  DWORD FTimerLastUpdateUI = 0;
  TFindDuplicateContentStage FLastProgressStage = fcsThreadTerminated;
  TFindDuplicateContentTaskType FCurrentTaskType = ttScanDir;
  std::array<std::wstring, 8> StagesNames;
  std::wstring FMaskExclude, FMask;
  TColor FOddBackgroundColor = 0;
  std::unique_ptr<TDuplicateManager> FDuplicateManager;
  std::uint64_t FSelectedItems = 0;
  std::wstring FDBPath;
  int FMaxViewedItems = 6;
  bool FScanning = false;  // the scan button shows "Reset database"
  bool FPaused = false;
  bool FTaskEnded = true;
  bool FStatsSuspended = false;
  // The group shown in the thumbnail view, and its pictures (by item).
  TStringList* FThumbGroup = nullptr;
  std::vector<std::shared_ptr<class TThumbRequestFormats>> FThumbs;
  std::unique_ptr<TImageList> FSysImages;
  int FAutoSelRule = 0, FAutoSelDate = 0;
  int FLayoutFontSize = 9;
  std::array<bool, 2> FSideMinimised{};
  int FOptionsFullHeight = 0;
  HWND FAutoCompleteWnd = nullptr;
  // The "Open with" filler, made on first use, and the pictures of its programs.
  std::unique_ptr<TAssocHandlerSpTBXHelper> FAssocHandlersHelper;
  TImageCollection* FAssocImages = nullptr;
  TVirtualImageList* FAssocImages16 = nullptr;  // the folder box's window that path completion is attached to
};

// The color of every other group: the window colour made 25 lighter (dark themes) or darker.
TColor DupOddRowColor(TColor Window);
// A / B as a whole percentage, 0 when B is 0.
int DupPercent(std::uint64_t A, std::uint64_t B);
// A reason of the removal check as the window shows it.
std::wstring DupSkipText(const TDupSkip& Skip);
// The folder box's entries: split at ";", blank ones dropped, none trimmed.
std::vector<std::wstring> SplitDupFolders(const std::wstring& Text);
