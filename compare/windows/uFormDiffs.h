#pragma once
// TFormDiffs, the compare window: the main window of the compare mode ("-QZDiff A B [Skin]"). It
// hosts the text compare frame and, once it is plugged in, the folder compare frame, shows the
// one of its mode, and offers the tool bar that drives them: modes, choosing files, saving the
// difference report and the changed sides, comparing, moving between differences, copying them
// from one side to the other and undoing a copy. It keeps its placement and the folder compare
// options in the settings file.
//
// RunCompareMode is the whole mode: the program's entry calls it with the command line's
// arguments and returns its result as the process's exit code.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"

class TAction;
class TActionList;
class TApplicationEvents;
class TButton;
class TCustomIniFile;
class TFrameDiffTxt;
class TMemIniFile;
class TPanel;
class TSpTBXDock;
class TSpTBXItem;
class TSpTBXToolbar;

// The compare mode: Args are the command line's arguments after the program's name, "-QZDiff"
// first (it may be left out), then A and B (two existing files or two existing folders) and an
// optional skin name. Loads the settings, opens the window, runs the message loop until it
// closes; returns 0.
int RunCompareMode(const std::vector<std::wstring>& Args);

enum TDiffMode { dmFiles, dmFolders, dmImages };

// The options of the folder compare, kept in the [FolderComparison] section; all on by default.
struct TFolderCompareOptions {
  bool IgnoreNameCase = true, IgnoreDate = true, IgnoreContent = true, Recursive = true, IgnoreReparse = true,
       IgnoreHardLinks = true, IgnoreOnlineOnly = true, ShowDiffOnBoth = true, ShowDiffOnLeft = true,
       ShowDiffOnRight = true, ShowSimilar = true;
  void Load(TCustomIniFile& Ini);
  void Save(TCustomIniFile& Ini) const;
};

// The six theme colours the window gives the folder frame.
struct TDiffThemeColors {
  TColor BackGround, Text, FocusedBackGround, FocusedText, SelectedBackground, SelectedText;
};

// What the window drives of the folder compare frame, which is plugged in with SetFolderFrame.
class IDiffFolderFrame {
 public:
  virtual ~IDiffFolderFrame() = default;
  virtual TControl* Control() = 0;
  virtual void OpenFolder1(const std::wstring& Folder) = 0;
  virtual void OpenFolder2(const std::wstring& Folder) = 0;
  virtual std::wstring Folder1() const = 0;
  virtual std::wstring Folder2() const = 0;
  virtual void ResetAndCompare() = 0;
  virtual void FocusFirstDiff() = 0;
  virtual void FocusLastDiff() = 0;
  virtual void FocusNextDiff() = 0;
  virtual void FocusPrevDiff() = 0;
  virtual void CopyDiffLTR(bool OnlySelectedDiff) = 0;
  virtual void CopyDiffRTL(bool OnlySelectedDiff) = 0;
  virtual void SaveDiffReport(const std::wstring& Path) = 0;
  virtual void SetOptions(const TFolderCompareOptions& Options) = 0;
  virtual TFolderCompareOptions Options() const = 0;
  virtual void ApplyTextScale(int OldScalePercent, int NewScalePercent) = 0;
  virtual void SetRowColors(TColor Added, TColor Deleted, TColor Modified) = 0;
  virtual void SetThemeColors(const TDiffThemeColors& Colors) = 0;
  // "Synchronize" (with its images), which the window's btnSyncDirs takes.
  virtual TAction* SynchronizeAction() = 0;
  // Requests the window answers (edit, view, compare two files).
  std::function<void(const std::wstring& FileName)> OnEditWanted;
  std::function<void(const std::wstring& FileName)> OnQuickViewWanted;
  std::function<void(const std::wstring& File1, const std::wstring& File2)> OnFileCompareWanted;
};

// The window's left and top so that a window of Width x Height lies on the desktop (the
// rectangle of all monitors): a window above or below it moves to its top, one left or right of
// it to its left.
void FitDiffWindowToDesktop(const RECT& Desktop, int& Left, int& Top, int Width, int Height);

class TFormDiffs : public TForm {
 public:
  // Args as RunCompareMode takes them.
  TFormDiffs(TComponent* AOwner, std::vector<std::wstring> Args);
  ~TFormDiffs() override;
  std::wstring ClassName() const override { return L"TFormDiffs"; }

  TDiffMode DiffMode() const { return FDiffMode; }
  void SetDiffMode(TDiffMode Value);
  const std::wstring& PathA() const { return FPathA; }
  const std::wstring& PathB() const { return FPathB; }
  void SetPathA(const std::wstring& Value);
  void SetPathB(const std::wstring& Value);
  void Compare();
  // Opens the settings file: placement and folder options.
  void IniFile(const std::wstring& IniPath);
  void SetFolderFrame(std::unique_ptr<IDiffFolderFrame> Frame);
  const TFolderCompareOptions& FolderOptions() const { return FFolderOptions; }
  // The placement read from the settings (after the desktop correction).
  int FWinLeft = 0, FWinTop = 0, FWinWidth = 0, FWinHeight = 0;
  bool FWinMaximized = false;

  // The folder frame's requests; each event, when set, takes the request instead. The executable
  // carries them out only when it is named "quazelbrook.exe" (ExeName, for tests).
  std::function<void(const std::wstring& Filename1, const std::wstring& Filename2)> OnFileCompareWanted;
  std::function<void(const std::wstring& Filename)> OnEditWanted;
  std::function<void(const std::wstring& Filename)> OnQuickViewWanted;
  std::wstring ExeName;
  void EditFile(const std::wstring& FileName);
  void QuickViewFile(const std::wstring& FileName);
  void CompareFilesInNewProcess(const std::wstring& File1, const std::wstring& File2);

  TFrameDiffTxt* FrameDiffTxt1 = nullptr;
  TPanel* SpTBXPanel1 = nullptr;
  TSpTBXDock* SpTBXDock1 = nullptr;
  TSpTBXToolbar* tbMainDiff = nullptr;
  TSpTBXToolbar* tbDiffEdit = nullptr;
  TSpTBXToolbar* tbDiffCopy = nullptr;
  TPanel* pnlBtns = nullptr;
  TButton* btnCancel = nullptr;
  TButton* btnHelp = nullptr;
  TButton* btnSyncDirs = nullptr;
  TActionList* ActionList1 = nullptr;
  TAction *actFileMode = nullptr, *actFolderMode = nullptr, *actImageMode = nullptr;
  TAction *actSelectFileA = nullptr, *actSelectFileB = nullptr, *actSelectFolderA = nullptr,
          *actSelectFolderB = nullptr, *actSelectImageA = nullptr, *actSelectImageB = nullptr;
  TAction *actSaveCurrent = nullptr, *actSaveBoth = nullptr, *actSaveDiffReport = nullptr, *actCompare = nullptr;
  TAction *actGotoNextDiff = nullptr, *actGotoPrevDiff = nullptr, *actGotoLastDiff = nullptr,
          *actGotoFirstDiff = nullptr;
  TAction *actCopyLTR = nullptr, *actCopyRTL = nullptr, *actCopyAllLTR = nullptr, *actCopyAllRTL = nullptr;
  TAction *actUndo = nullptr, *actFind = nullptr, *actFindNext = nullptr, *actExit = nullptr;
  // The tool bar items, by their action.
  TSpTBXItem* Item(TAction* Action) const;

 protected:
  void DoShow() override;
  bool CloseQuery() override;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 private:
  std::vector<std::wstring> FArgs;
  std::wstring FPathA, FPathB;
  TDiffMode FDiffMode = dmFiles;
  std::unique_ptr<TMemIniFile> Ini;
  std::unique_ptr<IDiffFolderFrame> FrameDiffDir1;
  TFolderCompareOptions FFolderOptions;
  TApplicationEvents* FAppEvents = nullptr;
  std::vector<std::pair<TAction*, TSpTBXItem*>> FItems;
  bool FShown = false;
  bool FCloseWanted = false;
  // The system text scale both frames are laid out for; a change of it scales them by new / old.
  int FTextScale = 100;
  TSpTBXToolbar* FBar = nullptr;  // where NewAction puts its item
  void BuildActions();
  TAction* NewAction(const wchar_t* Name, const wchar_t* Caption, const wchar_t* Hint, const wchar_t* Shortcut,
                     bool Visible, TNotifyEvent OnExecute);
  void UpdateActionStates();
  void SelectFile(bool Left);
  void SelectFolder(bool Left);
  void SaveReport();
  void FormClose();
  void StartedFromCommandLine();
  bool OwnExecutable() const;
};
