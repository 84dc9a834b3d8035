#pragma once
// The application chooser: the applications installed on the system, each with a check box, so
// that several can be added to the launcher bar at once. The list is collected once, on a thread
// (the registered applications and their commands, the App Paths, the shell's apps folder), and
// kept for the next opening; applications already on the bar are ticked and stay ticked. OK
// appends every newly ticked application that the bar does not hold yet.
//
// The collection without the window (CollectRegisteredApps, AppListTarget, IsListedProgram) is
// apart so that it can be checked against registry fixtures.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/ui/Forms.h"

using PItemIDList = LPITEMIDLIST;
class TAppBar;
class TButton;
class TCustomImageList;
class TLabel;
class TPanel;
class TThread;
class TVirtualStringTree;

struct TAppListRec {
  std::wstring Application;
  std::wstring CmdLine;
  std::wstring AppPath;
  bool Checked = false;
  int ImageIndex = -1;
  TPIDL FullPIDL;
};
using PAppListRec = TAppListRec*;

// An existing file (not a folder, no "://") of a program kind: .exe .com .cpl .msi .appx .msix .msc.
bool IsListedProgram(const std::wstring& Path);
// The program of a registered command: its arguments removed, variables expanded, quotes dropped,
// looked up in the folders of PathList (";"-separated) when it is no existing file as written.
// Empty when it is not a listed program. Command gets its variables expanded and is trimmed.
std::wstring ProgramOfCommand(std::wstring& Command, const std::wstring& PathList);
// Pairs of (command line, program path) of the registered applications and then of the App
// Paths that are not yet among them, in registry order. Keys whose values are missing, empty or
// not texts, and programs that are not there, are left out one by one.
std::vector<std::pair<std::wstring, std::wstring>> CollectRegisteredApps(const std::wstring& PathList);
// What a line stands for: for a command run by rundll32, the DLL it names; else AppPath.
std::wstring AppListTarget(const std::wstring& CmdLine, const std::wstring& AppPath);

class TfrmChooseApp : public TForm {
 public:
  explicit TfrmChooseApp(TComponent* AOwner);
  ~TfrmChooseApp() override;
  std::wstring ClassName() const override { return L"TfrmChooseApp"; }

  TAppBar* AppBarMngr = nullptr;
  // Lines in list order (owned).
  std::vector<std::unique_ptr<TAppListRec>> AppList;
  std::vector<bool> PreSelections;
  bool Initialized = false;
  // Leave the apps folder out of the collection (tests: its first listing is slow and the same).
  bool SkipAppsFolder = false;

  TLabel* lblExplain;
  TVirtualStringTree* VT;
  TPanel* pnlButtons;
  TButton *TBXBtnBrowse, *TBXBtnRestore, *TBXBtnSelectAll, *TBXbtnOK, *TBXBtnCancel, *TBXBtnHelp;
  TLabel* lblActivity;
  // Picks a file for Browse (default: the open dialog in Program Files); false when cancelled.
  std::function<bool(std::wstring& File)> PickFile;

  void FormShow();
  void TBXBtnBrowseClick();
  void TBXBtnRestoreClick();
  void TBXBtnSelectAllClick();
  void TBXbtnOKClick();
  void AddApp(const std::wstring& CmdLine, const std::wstring& AppPath);
  int GetAppImageIndex(PItemIDList FullID, const std::wstring& Path, TCustomImageList* ImgList);
  void EnableButtons(bool Enable);
  void FreeLists();
  // The collection is running.
  bool Collecting() const { return FCollecting; }

 private:
  void Collect();
  void MarkLinesOnBar();
  void ShowList();
  PItemIDList LinePIDL(TAppListRec& Rec);
  TCustomImageList* ImageList = nullptr;
  std::unique_ptr<TThread> FThread;
  std::atomic<bool> FCollecting{false};
};
