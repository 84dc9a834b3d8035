#pragma once
// TformFileOp, "Operation confirmation": the dialog between a request to copy, move, delete or
// link items of a file-system pane and the thread that does it. The shell-folder model fills its
// item list and target (through TFileOpDialog) and shows it, modally or not; the user may change
// the operation and the destination (typed, picked from the recent destinations or browsed),
// remove items or drop more onto the list; OK checks the destination and starts the run.
//
// The checks of OK that need no window are free functions (CheckFileOpDestination,
// AddRecentDestination), so they can be tested without one. The same form, never shown, is the
// main form of the elevated worker ("-QZOperation <file> <window> <skin>"): it runs the command
// file and, at the end, tells the first instance's main window to refresh (WM_USER + 1).
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/list/uNonWinFSModels.h"
#include "platform/rtl/ComPtr.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/StdCtrls.h"

class TMyFormSpComboList;
class TtrdFileOperations;

// One listed item.
struct TFileOperated {
  TPIDL FullPIDL;
  PItemIDList SimplePIDL = nullptr;  // the last id, inside FullPIDL
  TComPtr<IShellFolder> ParentShellFolder;
  int FOImageIndex = -1;
  bool FOSelected = false, FOFocused = false;
  bool FOAllowed = false;
  bool FOVirtual = false;  // names nothing on disk
  std::wstring FODisplayName;
  std::wstring FOFilePath;  // parsing name of a file-system item, else its address-bar name
};
using PFileOperated = TFileOperated*;

// What OK makes of the destination text.
struct TFileOpDestination {
  std::wstring Dest;           // the destination as the run receives it (trailing backslash)
  std::wstring TargetFolder;   // the nearest existing folder of it (empty for "::{" names)
  std::wstring ErrorConstant;  // the refusal, empty when accepted
  std::wstring ErrorArg;       // the "%s" of the refusal
};
// The destination checks of OK. FolderExists defaults to the disk.
TFileOpDestination CheckFileOpDestination(const std::wstring& Text, const std::wstring& CurrentDirectory,
                                          const std::function<bool(const std::wstring&)>& FolderExists = {});
// Puts Dest at the top of the recent list (moved there when present), keeping at most 50.
void AddRecentDestination(std::vector<std::wstring>& Recent, const std::wstring& Dest);
constexpr size_t MaxRecentDestinations = 50;

class TformFileOp : public TForm, public TFileOpDialog {
 public:
  // Empty ini path and section: the program's settings file and "FileOp".
  TformFileOp(TComponent* AOwner, const std::wstring& aIniFilePath, const std::wstring& aIniSection,
              bool ElevatedMode = false);
  ~TformFileOp() override;
  std::wstring ClassName() const override { return L"TformFileOp"; }

  // TFileOpDialog
  int AddFOToList() override;
  void ListFOParams(int Index, IShellFolder* ParentSF, PItemIDList aSimplePIDL, PItemIDList aFullPIDL, int ImageIdx,
                    bool Sort) override;
  void SetLVSmImageListHandle(HIMAGELIST Value) override;
  void SetShowDetails(bool Value) override;
  void SetCurrentDirectory(const std::wstring& Value) override { CurrentDirectory = Value; }
  int Execute(bool Modal) override;

  PFileOperated GetFO(int Index);
  int FOCount() const { return static_cast<int>(ListFO.size()); }
  void RemoveFO(int Index);
  void ClearFOList();
  void LoadFromIni(const std::wstring& IniFile, const std::wstring& Section);
  void SaveToIni(const std::wstring& IniFile, const std::wstring& Section);
  // Adds an absolute PIDL as dropped onto the list (a copy is kept); false when already listed.
  bool AddDroppedPIDL(PItemIDList PIDL, bool Sort);
  void RefreshAllowedItems(TOperationBetweenFrames Operation);
  // The radio buttons into OperationType (and the controls that depend on it).
  void rgOperationClick();
  // OK: the checks, the run and the close. False when refused (the dialog stays).
  bool btOKClick();
  // The refusal reporter (default: hide, ShowTaskMessageBox with the error icon, show again).
  std::function<void(const std::wstring& Text)> OnRefuse;
  // Made by OK, before it starts (tests may look at it); not owned.
  std::function<void(TtrdFileOperations& Thread)> OnThreadReady;

  // The elevated run's end: WM_USER + 1 to the window of the third argument, then close.
  void NotifyMainWindowAndClose();

  std::vector<PFileOperated> ListFO;
  bool ShowDetails = true;
  int OriginalHeight = 0;
  std::wstring CurrentDirectory;
  int IniFormHeight = 0, IniFormWidth = 0;
  bool IniDetailsVisible = true;
  std::wstring IniFilePath, IniSection;
  std::vector<std::wstring> RecentDestinations;
  HIMAGELIST LVSmImageListHandle = nullptr;

  // Controls
  TPanel* pnlTop;
  TGroupBox* rgOperation;
  TRadioButton *rbCopy, *rbMove, *rbDelete, *rbShortcut;
  TGroupBox* rgDelete;
  TRadioButton *rbRecycle, *rbDefinitely;
  TGroupBox* gbDestination;
  TEdit* edDestination;
  class TSpTBXButton* btRecent;  // the destination's drop-down button
  TButton* btBrowse;
  TLabel* lblWarning;
  TPanel* pnlDetailsHeader;
  TGroupBox* gbDetails;
  TLabel* lblDropNote;
  TButton* btRemoveSelected;
  TListView* lvItems;
  TPanel* pnlBottom;
  TButton* btCancel;
  TButton* btOK;
  TMyFormSpComboList* FormEditPathList = nullptr;

 private:
  void FormShow();
  void FormClose(TCloseAction& Action);
  void SetOperationRadios(TOperationBetweenFrames Op);
  void ApplyShowDetails();
  void ShowRecentPopup();
  void RemoveSelected();
  void SortList();
  void Refuse(const std::wstring& Constant, const std::wstring& Arg = {});

  bool FElevatedMode = false;
  bool FModal = false;
  bool FStarted = false;  // OK started a run
  TImageList* ImageListShell = nullptr;
  int FDetailsHeight = 236;
};

// The "-QZOperation" mode: Params are the arguments after the program path
// ("-QZOperation", the command file, the main window's handle, the skin). Runs until the
// elevated run has ended.
int RunFileOperationMode(const std::vector<std::wstring>& Params);
