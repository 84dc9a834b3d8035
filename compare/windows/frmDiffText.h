#pragma once
// TFrameDiffTxt, the text compare: two text files side by side in aligned rows, each with its
// line numbers, the change colours, hatched gaps opposite lines that exist on one side only, the
// changed characters of modified rows and a summary bar of the whole file beside the right text.
//
// The rows, keys, navigation and copies between the sides are TDiffTextModel's; this frame holds
// the controls over it: four virtual trees whose rows are drawn on demand (two of text, two of
// line numbers), the path edits and side status bars, the bottom counts and the summary bar.
// Sides scroll and select together once a result exists.
//
// The comparison runs on the main thread and keeps the window alive by handling its messages
// while it searches; Cancel stops it. While it runs, loads, copies, saves and a second comparison
// are refused, and a close waits for it to end (see Busy).
//
// Files are watched by their size and write time, checked when the application is activated
// (OnActivateInternal) and by a timer; a changed file is reloaded after asking. A file that cannot
// be read shows why in its pane, and the rest of the window goes on working.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/engine/DiffTextModel.h"
#include "compare/engine/DiffTextPaint.h"
#include "platform/ui/Forms.h"
#include "platform/vtree/VirtualTrees.h"

class TButton;
class TEdit;
class TLabel;
class TPanel;
class TSplitter;
class TTimer;
class TVirtualStringTree;
class TBaseVirtualTree;
class TFrameDiffTxt;

// The summary bar: every difference of the file as a stroke in its colour, a frame, and the
// marker of the rows in view, which can be dragged; a click scrolls to the rows under it.
class TDiffSummaryBar : public TCustomControl {
 public:
  TDiffSummaryBar(TFrameDiffTxt& Frame, TComponent* AOwner);
  std::wstring ClassName() const override { return L"TDiffSummaryBar"; }
  TDiffViewportMarker Marker;
  int MarkerPenWidth = 2;
  TColor MarkerColor = clHighlight;
  TColor FrameColor = clWindowText;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 private:
  TFrameDiffTxt& FFrame;
  bool FHot = false;
};

class TFrameDiffTxt : public TFrame {
 public:
  explicit TFrameDiffTxt(TComponent* AOwner);
  ~TFrameDiffTxt() override;
  std::wstring ClassName() const override { return L"TFrameDiffTxt"; }

  // Loading a side: a missing file does nothing; an unreadable one leaves the side empty with
  // the reason in its pane. Loading never compares.
  void OpenFile1(const std::wstring& FileName);
  void OpenFile2(const std::wstring& FileName);
  void OpenStringList1(std::vector<std::wstring> Lines);
  void OpenStringList2(std::vector<std::wstring> Lines);
  void DoCompare();
  void Cancel();
  // A comparison is running (the engine handles messages meanwhile).
  bool Busy() const { return FComparing; }

  void FocusFirstDiff();
  void FocusLastDiff();
  void FocusNextDiff();
  void FocusPrevDiff();
  void CopyDiffLTR(bool OnlySelectedDiff);
  void CopyDiffRTL(bool OnlySelectedDiff);
  bool Undo();
  // Writes a changed side back to its file (in its encoding); false when there was nothing to
  // save or it failed (the reason is shown). SaveCurrent saves the side whose text has the focus
  // (the right one when neither has).
  bool SaveSide(bool Left);
  bool SaveCurrent();
  bool SaveBoth();
  void SaveDiffReport(const std::wstring& Path);
  // The reload check of the watched files.
  void OnActivateInternal();
  void UpdateVTFont();
  void ApplyTextScale(int OldScalePercent, int NewScalePercent);
  void ResetMarkup1();
  void ResetMarkup2();

  const std::wstring& File1() const { return FFile1; }
  const std::wstring& File2() const { return FFile2; }
  TDiffTextModel& Model() { return FModel; }
  bool IgnoreWhiteSpace = false;
  bool IgnoreCase = false;

  TColor ColorAdded() const { return FClrAdd; }
  TColor ColorModified() const { return FClrModif; }
  TColor ColorDeleted() const { return FClrDel; }
  void SetColorAdded(TColor Value);
  void SetColorModified(TColor Value);
  void SetColorDeleted(TColor Value);
  TColor FClrThemeBackGround = clWindow;
  TColor FClrThemeText = clWindowText;
  TColor FClrThemeFocusedBackGround = clBtnFace;
  TColor FClrThemeFocusedText = clWindowText;
  TColor FClrThemeSelectedBackground = clHighlight;
  TColor FClrThemeSelectedText = clHighlightText;
  void SetFClrThemeHotColor(TColor Value);
  // Applies the theme colours above to the controls.
  void ApplyThemeColors();

  // Raised after every synchronised scroll.
  std::function<void(TBaseVirtualTree* Sender, int DeltaX, int DeltaY)> OnScrolledView;
  // Raised when a side's changed state, the result or the undo list changes (the window updates
  // its caption and actions).
  TNotifyEvent OnStateChange;

  // Controls
  TPanel* pnlLists = nullptr;
  TPanel* pnlVT1 = nullptr;
  TPanel* pnlVT2 = nullptr;
  TSplitter* SpTBXSplitter1 = nullptr;
  TPanel* pnlPath1 = nullptr;
  TPanel* pnlPath2 = nullptr;
  TEdit* edPathA = nullptr;
  TEdit* edPathB = nullptr;
  TButton* btnPathA = nullptr;
  TButton* btnPathB = nullptr;
  TVirtualStringTree* VT1Index = nullptr;
  TVirtualStringTree* VT2Index = nullptr;
  TVirtualStringTree* VT1 = nullptr;
  TVirtualStringTree* VT2 = nullptr;
  TLabel* lblNoFileA = nullptr;
  TLabel* lblNoFileB = nullptr;
  TPanel* stb1 = nullptr;
  TPanel* stb2 = nullptr;
  TLabel* stb1lblCP = nullptr;
  TLabel* stb2lblCP = nullptr;
  TLabel* stb1lbEOL = nullptr;
  TLabel* stb2lblEOL = nullptr;
  TPanel* StbMainDiffTxt = nullptr;
  TLabel* stbLblDel = nullptr;
  TLabel* stbLblMod = nullptr;
  TLabel* stbLblAdd = nullptr;
  TDiffSummaryBar* pbDiffSummary = nullptr;

  // The markup of a row, computed on its first paint after a comparison (for tests and painting).
  const TLeftRightRecArray& MarkUp(bool Left, int Row) const;
  bool MarkedUp(int Row) const;
  // The summary bitmap (screen height, bar width).
  TBitmap& DiffSummaryBitmap() { return *FDiffSumBMP; }

 protected:
  void Resize() override;
  void InitWnd() override;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 private:
  friend class TDiffSummaryBar;
  struct TSideFile {
    TDiffTextFile Format;
    std::int64_t Size = -1;
    FILETIME WriteTime{};
    bool Changed = false;
  };
  TDiffTextModel FModel;
  std::wstring FFile1, FFile2;
  TSideFile FSide1, FSide2;
  TColor FClrAdd = RGB(255, 187, 187), FClrModif = RGB(255, 221, 221), FClrDel = RGB(255, 187, 187);
  TColor FFClrThemeHotColor = clHighlight;
  std::vector<std::uint8_t> bTextMarkedUp1, bTextMarkedUp2;
  std::vector<TLeftRightRecArray> wsMarkUp1, wsMarkUp2;
  std::unique_ptr<TBitmap> FDiffSumBMP;
  int FSplitterRatioPerc = 50;
  bool FChanging = false;
  bool FComparing = false;
  bool FLoadingPath = false;
  bool FAsking = false;
  TTimer* FWatchTimer = nullptr;

  void BuildSide(bool Left);
  TVirtualStringTree* NewTree(TWinControl* Parent, bool Numbers);
  void OpenFile(bool Left, const std::wstring& FileName);
  void InstallLines(bool Left, std::vector<std::wstring> Lines);
  void ResetSides(bool Left, bool Right);
  void ShowSideMessage(bool Left, const std::wstring& Text);
  void ShowResult();
  // After a comparison that ran (or was cancelled): the result, or the raw lines.
  void AfterRecompare();
  void CopyDiff(bool LeftToRight, bool OnlySelectedDiff);
  void RowsChanged();
  void FitColumns();
  void SyncSelection(TVirtualStringTree* Tree, PVirtualNode Node, bool ScrollIntoView);
  void FocusRow(int Row);
  int FocusedRow() const;
  std::vector<int> SelectedRows(bool Left) const;
  void SyncScroll(bool FromLeft, int DeltaX, int DeltaY);
  void UpdateMarker();
  void DrawDiffSummary();
  void ScrollToRow(int Row);
  void PickFile(bool Left);
  void PathEdited(bool Left);
  void StampFile(bool Left);
  bool FileChangedOnDisk(bool Left);
  void CheckWatchedFiles();
  void BeforeCellPaint(TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, const RECT& CellRect,
                       const RECT& ContentRect);
  void PaintText(TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node);
  void Changed();
};
