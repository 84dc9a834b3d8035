#pragma once
// TFrameDiffDir, the folder compare: two folders side by side as two coupled trees (left VTVDir,
// right VTVDir2 with its mark column), one row per difference item on both sides, coloured by
// state, with the compare options and display filters, a status line of the focused item,
// moves between differences, operation marks and their synchronisation, requests to compare,
// view or edit files, and the text report.
//
// The result is TFolderCompare's (DiffFolderItems.h); a run goes through TTrdCompare under the
// modal progress dialog (frmComparisonProgress.h). The trees are virtual: rows are made when a
// folder is expanded, and their texts are drawn from the items on demand.
//
// TDiffFolderFrame is what the compare window holds of it (IDiffFolderFrame).
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/folders/DiffFolderItems.h"
#include "compare/windows/uFormDiffs.h"
#include "platform/ui/Forms.h"
#include "platform/vtree/VirtualTrees.h"

class TAction;
class TActionList;
class TButton;
class TCheckBox;
class TComboBox;
class TDropComboTarget;
class TEdit;
class TGroupBox;
class TImageList;
class TLabel;
class TPanel;
class TPopupMenu;
class TSplitter;
class TSpTBXDock;
class TSpTBXToolbar;
class TQZProgramImages;
class TformComparisonProgress;
class TTrdCompare;
class TfrmDiffOps;

class TFrameDiffDir : public TFrame {
 public:
  explicit TFrameDiffDir(TComponent* AOwner);
  ~TFrameDiffDir() override;
  std::wstring ClassName() const override { return L"TFrameDiffDir"; }

  TFolderCompare& Model() { return FModel; }
  const std::wstring& Folder1() const { return FModel.FFolderPath1; }
  const std::wstring& Folder2() const { return FModel.FFolderPath2; }
  void OpenFolder1(const std::wstring& Foldername);
  void OpenFolder2(const std::wstring& Foldername);
  void Reset();
  void ResetAndCompare();
  void DoCompare();
  void FocusFirstDiff();
  void FocusLastDiff();
  void FocusNextDiff();
  void FocusPrevDiff();
  void CopyDiffLTR(bool OnlySelectedDiff);
  void CopyDiffRTL(bool OnlySelectedDiff);
  void SaveDiffReport(const std::wstring& ReportPath);
  // Scales the frame by NewScalePercent / OldScalePercent (any time, also while a run goes on:
  // the progress dialog follows).
  void ApplyTextScale(int OldScalePercent, int NewScalePercent);
  // The drop targets of the path edits and trees (0 edPathA, 1 edPathB, 2 VTVDir, 3 VTVDir2): a
  // dropped folder opens as that side's folder.
  TDropComboTarget* DropTarget(int Index) const { return FDropTargets[Index].get(); }

  // Compare options (each setter runs ResetAndCompare) and display filters.
  bool Recursive() const { return FModel.Settings.Recursive; }
  bool IgnoreNameCase() const { return FModel.Settings.IgnoreNameCase; }
  bool IgnoreContent() const { return FModel.Settings.IgnoreContent; }
  bool IgnoreDate() const { return FModel.Settings.IgnoreDate; }
  bool IgnoreReparse() const { return FModel.Settings.IgnoreReparse; }
  bool IgnoreHardLinks() const { return FModel.Settings.IgnoreHardLinks; }
  bool IgnoreOnlineOnly() const { return FModel.Settings.IgnoreOnlineOnly; }
  const std::wstring& Mask() const { return FModel.Settings.Mask; }
  const std::wstring& MaskExclude() const { return FModel.Settings.MaskExclude; }
  void SetRecursive(bool V);
  void SetIgnoreNameCase(bool V);
  void SetIgnoreContent(bool V);
  void SetIgnoreDate(bool V);
  void SetIgnoreReparse(bool V);
  void SetIgnoreHardLinks(bool V);
  void SetIgnoreOnlineOnly(bool V);
  void SetMask(const std::wstring& V);
  void SetMaskExclude(const std::wstring& V);
  const TDisplayFilters& Filters() const { return FFilters; }
  void SetShowDiffOnBoth(bool V);
  void SetShowDiffOnLeft(bool V);
  void SetShowDiffOnRight(bool V);
  void SetShowSimilar(bool V);
  // The window's settings table at once (one comparison at most).
  void SetOptions(const TFolderCompareOptions& O);
  TFolderCompareOptions Options() const;

  TColor ColorAdded = TColor(RGB(255, 187, 187)), ColorDeleted = TColor(RGB(255, 187, 187)),
         ColorModified = TColor(RGB(255, 221, 221));
  TColor FClrThemeBackGround = clWindow, FClrThemeText = clWindowText, FClrThemeFocusedBackGround = clBtnFace,
         FClrThemeFocusedText = clWindowText, FClrThemeSelectedBackground = clHighlight,
         FClrThemeSelectedText = clHighlightText;

  std::function<void(const std::wstring& Filename1, const std::wstring& Filename2)> OnFileCompareWanted;
  std::function<void(const std::wstring& Filename)> OnQuickViewWanted;
  std::function<void(const std::wstring& Filename)> OnEditWanted;

  // The item of a row of either tree (null for none).
  TFolderDiffItem* ItemOf(TBaseVirtualTree* Tree, PVirtualNode Node);
  // Marks rows of the right tree (all or the selected ones) with Tag, their created rows below too.
  void MarkOperation(int Tag, bool AllRows);
  // Synchronisation: the copy and move marks, or the deletion marks, through the dialog.
  void actSynchronizeExecute();
  void ExecuteDeletions();
  // Before the sync dialog shows (tests drive it here); after it closes the frame compares again.
  std::function<void(TfrmDiffOps& Dialog)> OnSyncDialog;
  // The delete question; tests replace it.
  std::function<bool()> ConfirmDeletion;
  void UpdateActionStates();
  std::wstring StatusText() const;

  TformComparisonProgress* ProgressForm() const { return FProgress; }
  TVirtualStringTree *VTVDir = nullptr, *VTVDir2 = nullptr;
  TEdit *edPathA = nullptr, *edPathB = nullptr;
  TButton *btnPathA = nullptr, *btnPathB = nullptr;
  TPanel* pnlOptions = nullptr;
  TLabel* lblDiffState = nullptr;
  TLabel *stbLblMod = nullptr, *stbLblAdd = nullptr, *stbLblDel = nullptr, *stbLblTotalItems = nullptr;
  TCheckBox *chkIgnoreNameCase = nullptr, *chkRecursive = nullptr, *chkIgnoreDate = nullptr,
            *chkIgnoreContent = nullptr, *chkIgnoreReparse = nullptr, *chkIgnoreHardLinks = nullptr,
            *chkIgnoreOnlineOnly = nullptr;
  TCheckBox *chkShowLeft = nullptr, *chkShowRight = nullptr, *chkShowSimilar = nullptr, *chkShowDiff = nullptr;
  TComboBox *cbFileMask = nullptr, *cbFileMaskExclude = nullptr;
  TActionList* ActionList1 = nullptr;
  TSpTBXToolbar* tbDiffDir = nullptr;
  TQZProgramImages* MarkImages = nullptr;
  TAction *actCopyLTR = nullptr, *actCopyRTL = nullptr, *actMoveLTR = nullptr, *actMoveRTL = nullptr,
          *actClearOps = nullptr, *actDelLeft = nullptr, *actDelRight = nullptr, *actDelBoth = nullptr,
          *actCompareFiles = nullptr, *actQuickViewLeft = nullptr, *actQuickViewRight = nullptr, *actEditLeft = nullptr,
          *actEditRight = nullptr, *actSynchronize = nullptr;
  std::int64_t ItemsModified = 0, ItemsRightOnly = 0, ItemsLeftOnly = 0;

 protected:
  void Resize() override;
  void CreateWnd() override;
  void DestroyWnd() override;

 private:
  TFolderCompare FModel;
  TDisplayFilters FFilters;
  bool bFolderItems1Cleared = true, bFolderItems2Cleared = true;
  TTrdCompare* trdCompare = nullptr;
  bool FLastRunCompleted = false;
  TformComparisonProgress* FProgress = nullptr;
  TPanel *pnlLists = nullptr, *pnlVT1 = nullptr, *pnlVT2 = nullptr;
  TSplitter* Splitter1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TImageList* SysImages = nullptr;
  int FSplitterRatioPerc = 50;
  bool FCoupling = false;
  bool FSettingChecks = false;
  std::unique_ptr<TDropComboTarget> FDropTargets[4];
  bool FOleInitialized = false;
  int FTextScaleAtCreate = 100;  // the system text scale the frame was made at

  void BuildOptions(TWinControl* Parent);
  void BuildActions(TWinControl* Parent);
  TVirtualStringTree* BuildTree(TPanel* Side, bool Left);
  void ClearResults();
  void SetOption(bool TFolderCompareSettings::*Field, bool Value);
  void SyncChecks();
  void CompareThreadTerminated(TTrdCompare* Thread);
  void FillTree();
  void SetItemsVisibility();
  void UpdateStatusBar();
  // The row of the other tree at the same place.
  PVirtualNode Twin(TVirtualStringTree* From, PVirtualNode Node);
  void CoupleSelection(TVirtualStringTree* From, PVirtualNode Changed);
  void FocusNode(TVirtualStringTree* Tree, PVirtualNode Node);
  // The rows of the right tree in tree order, made as needed.
  std::vector<PVirtualNode> AllRows(bool SelectedOnly);
  void FocusDiff(bool Forward, bool FromEnd);
  void CompareFocusedFiles();
  void RequestFile(bool Left, bool Edit);
  void ShowSyncDialog(TfrmDiffOps& Dialog);
  void PickFolder(bool Left);
  // Registers the drop targets on the windows the controls have now (they are made late, and
  // made again).
  void RegisterDropTargets();
  // The first item a drag carries when it is an existing folder, else empty.
  static std::wstring DroppedFolder(TDropComboTarget* Target);
  // A dialog of the frame laid out for its own font, scaled to the frame's, and by a change of the
  // system text scale since the frame was made (which the frame has followed).
  void ScaleToFrameFont(TCustomForm* Dialog);
  void PaintRow(TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, const RECT& CellRect);
};

// The frame as the compare window drives it.
class TDiffFolderFrame : public IDiffFolderFrame {
 public:
  explicit TDiffFolderFrame(TFrameDiffDir* Frame);
  TControl* Control() override;
  void OpenFolder1(const std::wstring& Folder) override { F->OpenFolder1(Folder); }
  void OpenFolder2(const std::wstring& Folder) override { F->OpenFolder2(Folder); }
  std::wstring Folder1() const override { return F->Folder1(); }
  std::wstring Folder2() const override { return F->Folder2(); }
  void ResetAndCompare() override { F->ResetAndCompare(); }
  void FocusFirstDiff() override { F->FocusFirstDiff(); }
  void FocusLastDiff() override { F->FocusLastDiff(); }
  void FocusNextDiff() override { F->FocusNextDiff(); }
  void FocusPrevDiff() override { F->FocusPrevDiff(); }
  void CopyDiffLTR(bool OnlySelectedDiff) override { F->CopyDiffLTR(OnlySelectedDiff); }
  void CopyDiffRTL(bool OnlySelectedDiff) override { F->CopyDiffRTL(OnlySelectedDiff); }
  void SaveDiffReport(const std::wstring& Path) override { F->SaveDiffReport(Path); }
  void SetOptions(const TFolderCompareOptions& Options) override { F->SetOptions(Options); }
  TFolderCompareOptions Options() const override { return F->Options(); }
  void ApplyTextScale(int OldScalePercent, int NewScalePercent) override;
  void SetRowColors(TColor Added, TColor Deleted, TColor Modified) override;
  void SetThemeColors(const TDiffThemeColors& Colors) override;
  TAction* SynchronizeAction() override;
  TFrameDiffDir* Frame() const { return F; }

 private:
  TFrameDiffDir* F;
};
