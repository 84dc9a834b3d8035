/*
 * Fills the chooser in two stages. On first showing, FormShow starts a worker thread that runs
 * Collect, which reads the registered applications and App Paths through CollectRegisteredApps,
 * adds the shell's apps folder and sorts the lines by name. Collect then queues MarkLinesOnBar and
 * ShowList back to the main thread, which tick what the bar holds and create the tree's nodes. The
 * tree reads AppList by node index, so AppList, PreSelections and the node count must stay in
 * step. Later openings only re-mark the lines, Restore throws the list away and collects again,
 * and OK appends the new ticks.
 */
#include "app/appbar/frmChooseApplication.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>

#include "app/appbar/clsAppBar.h"
#include "app/appbar/clsQZAppsFolder.h"
#include "app/appbar/uAppBarFormParts.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/clsQZImageList.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"
#include "platform/vtree/VirtualTrees.h"
#include "platform/ui/TextExtent.h"

namespace {

// Compared against the lower-cased text from the last dot on, so ".EXE" matches as well.
const wchar_t* const ProgramExtensions[] = {L".exe", L".com", L".cpl", L".msi", L".appx", L".msix", L".msc"};
// Tried in this order by CollectRegisteredApps; the first of these keys that opens is the only one
// read.
const wchar_t* const CommandVerbs[] = {L"shell\\open\\command", L"shell\\connect\\command", L"shell\\read\\command",
                                       L"shell\\edit\\command", L"shell\\print\\command"};

// False as well when the path does not exist or cannot be queried.
bool IsFolder(const std::wstring& Path) {
  const DWORD A = GetFileAttributesW(Path.c_str());
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& Path) {
  const DWORD A = GetFileAttributesW(Path.c_str());
  return !Path.empty() && A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

// The dot must come after the last slash or backslash: "C:\my.dir\tool" gives false, because its
// only dot belongs to a folder name.
bool HasProgramExtension(const std::wstring& Path) {
  const size_t Dot = Path.find_last_of(L'.');
  const size_t Slash = Path.find_last_of(L"\\/");
  if (Dot == std::wstring::npos || (Slash != std::wstring::npos && Dot < Slash)) return false;
  const std::wstring Ext = AnsiLowerCase(Path.substr(Dot));
  return std::any_of(std::begin(ProgramExtensions), std::end(ProgramExtensions),
                     [&](const wchar_t* E) { return Ext == E; });
}

// Case-insensitive membership test, used to keep one line per program path.
bool ContainsNoCase(const std::vector<std::wstring>& List, const std::wstring& S) {
  return std::any_of(List.begin(), List.end(), [&](const std::wstring& X) { return SameText(X, S); });
}

// Maps CSTR_LESS_THAN, CSTR_EQUAL and CSTR_GREATER_THAN to below zero, zero and above zero, as the
// sort needs; the comparison follows the user's locale and ignores case.
int CompareNames(const std::wstring& A, const std::wstring& B) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.c_str(), static_cast<int>(A.size()), B.c_str(),
                        static_cast<int>(B.size())) -
         CSTR_EQUAL;
}

// Runs one function on a worker thread that has COM initialized for it.
class TCollectThread : public TThread {
 public:
  explicit TCollectThread(std::function<void()> Proc) : FProc(std::move(Proc)) {}
  // WaitFor blocks until that function has returned, so resetting or freeing the owner's pointer
  // waits for a running collection.
  ~TCollectThread() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override {
    // The shell calls of the collection run in a single-threaded apartment of this thread; COM is
    // released only when this call succeeded, keeping the two balanced.
    const HRESULT Co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    FProc();
    if (SUCCEEDED(Co)) CoUninitialize();
  }

 private:
  std::function<void()> FProc;
};

}  // namespace

// Only existing files are listed; the "://" test leaves out URL-like entries.
bool IsListedProgram(const std::wstring& Path) {
  return IsFile(Path) && Path.find(L"://") == std::wstring::npos && HasProgramExtension(Path);
}

std::wstring ProgramOfCommand(std::wstring& Command, const std::wstring& PathList) {
  // PathRemoveArgsW edits in place, so the command is copied into a NUL-padded buffer of at least
  // MAX_PATH characters.
  std::vector<wchar_t> Buf(Command.begin(), Command.end());
  Buf.resize(std::max<size_t>(Buf.size() + 1, MAX_PATH), L'\0');
  PathRemoveArgsW(Buf.data());
  std::wstring Program(Buf.data());
  // Command is expanded and trimmed from the full text and handed back, so the caller keeps it as
  // the line's command line.
  Command = Trim(ExpandEnvironmentPath(Command));
  Program = Trim(ExpandEnvironmentPath(Program));
  // Quotes go only after PathRemoveArgsW, which needs them to tell a quoted path with blanks from
  // its arguments: "\"C:\A B\x.exe\" /s" ends as C:\A B\x.exe.
  Program.erase(std::remove(Program.begin(), Program.end(), L'"'), Program.end());
  if (Program.empty()) return {};
  if (!IsFile(Program)) {
    size_t Start = 0;
    // Start <= size lets the segment after the last ';' be tried; after it Start becomes size + 1
    // and the loop ends. Empty segments, as in "a;;b", are skipped, and a trailing backslash is
    // dropped before joining. The first folder holding the file wins.
    while (Start <= PathList.size()) {
      size_t End = PathList.find(L';', Start);
      if (End == std::wstring::npos) End = PathList.size();
      std::wstring Folder = Trim(PathList.substr(Start, End - Start));
      Start = End + 1;
      if (Folder.empty()) continue;
      if (Folder.back() == L'\\') Folder.pop_back();
      if (IsFile(Folder + L"\\" + Program)) {
        Program = Folder + L"\\" + Program;
        break;
      }
    }
  }
  // A program found nowhere fails IsListedProgram and gives empty, which drops the application.
  return IsListedProgram(Program) ? Program : std::wstring();
}

std::vector<std::pair<std::wstring, std::wstring>> CollectRegisteredApps(const std::wstring& PathList) {
  std::vector<std::wstring> Paths, Commands;
  {
    // The 64-bit registry view is read, whatever the build's bitness.
    TRegistry Reg(KEY_READ | KEY_WOW64_64KEY);
    Reg.RootKey = HKEY_CLASSES_ROOT;
    TStringList Keys;
    if (Reg.OpenKeyReadOnly(L"\\Applications")) Reg.GetKeyNames(Keys);
    for (int i = 0; i < Keys.Count(); ++i) {
      const std::wstring Base = L"\\Applications\\" + Keys.Strings(i);
      // Keys without subkeys hold no shell verbs and are skipped.
      if (!Reg.OpenKeyReadOnly(Base) || !Reg.HasSubKeys()) continue;
      std::wstring Command;
      bool Found = false;
      // Only the first verb key that opens is read; if its default value is no text, the
      // application is left out without trying the other verbs.
      for (const wchar_t* Verb : CommandVerbs) {
        if (!Reg.OpenKeyReadOnly(Base + L"\\" + Verb)) continue;
        Found = Reg.TryReadString(L"", Command);
        break;
      }
      if (!Found || Trim(Command).empty()) continue;
      // Command comes back expanded and trimmed and is kept beside the program path.
      const std::wstring Program = ProgramOfCommand(Command, PathList);
      if (Program.empty()) continue;
      Paths.push_back(Program);
      Commands.push_back(Command);
    }
  }
  {
    TRegistry Reg(KEY_READ | KEY_WOW64_64KEY);
    Reg.RootKey = HKEY_LOCAL_MACHINE;
    const std::wstring Root = L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
    TStringList Keys;
    if (Reg.OpenKeyReadOnly(Root)) Reg.GetKeyNames(Keys);
    for (int i = 0; i < Keys.Count(); ++i) {
      std::wstring Path;
      if (!Reg.OpenKeyReadOnly(Root + L"\\" + Keys.Strings(i)) || !Reg.TryReadString(L"", Path)) continue;
      Path = Trim(Path);
      // A path already collected, in any case, is not added twice; registered applications are not
      // deduplicated among themselves.
      if (!IsListedProgram(Path) || ContainsNoCase(Paths, Path)) continue;
      Paths.push_back(Path);
      // App Paths give no command, so the line's command line stays empty.
      Commands.emplace_back();
    }
  }
  std::vector<std::pair<std::wstring, std::wstring>> R;
  // The two vectors grow together, so index i pairs a command with its path.
  for (size_t i = 0; i < Paths.size(); ++i) R.emplace_back(Commands[i], Paths[i]);
  return R;
}

// Only a command run by RUNDLL32.EXE (12 characters, compared in upper case at the path's end)
// names another file. For rundll32.exe "C:\x\lib.dll",Entry the arguments lose their quotes and
// are cut 4 characters past the first ".DLL,", giving C:\x\lib.dll; without such a comma the
// unquoted arguments are returned whole.
std::wstring AppListTarget(const std::wstring& CmdLine, const std::wstring& AppPath) {
  const std::wstring Up = AnsiUpperCase(AppPath);
  if (Up.size() < 12 || Up.compare(Up.size() - 12, 12, L"RUNDLL32.EXE") != 0) return AppPath;
  std::wstring Target = PathGetArgsW(CmdLine.c_str());
  Target.erase(std::remove(Target.begin(), Target.end(), L'"'), Target.end());
  const std::wstring UpTarget = AnsiUpperCase(Target);
  if (const size_t P = UpTarget.find(L".DLL,"); P != std::wstring::npos) Target.resize(P + 4);
  return Target;
}

// ---- The form

TfrmChooseApp::TfrmChooseApp(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"frmChooseApp");
  SetCaption(L"Choose applications");
  SetPosition(poScreenCenter);
  // The main form's font is taken when one exists, so the dialog matches it.
  if (Application.MainForm()) Font().Assign(Application.MainForm()->Font());
  SetClientSize(760, 460);

  lblExplain = new TLabel(this);
  lblExplain->SetName(L"lblExplain");
  lblExplain->SetParent(this);
  lblExplain->SetAutoSize(false);
  lblExplain->SetWordWrap(true);
  lblExplain->SetCaption(
      L"Tick the applications to show in the Application Bar. Applications already in the Application Bar are "
      L"ticked.");
  lblExplain->SetHeight(36);
  lblExplain->SetAlign(alTop);

  pnlButtons = NewChild<TPanel>(this, this, L"pnlButtons", 0, 0, 760, 40);
  pnlButtons->SetBevelOuter(bvNone);
  pnlButtons->SetAlign(alBottom);
  auto Button = [this](const wchar_t* Name, const wchar_t* Caption, const wchar_t* Hint, int X) {
    return NewButton(this, pnlButtons, Name, Caption, Hint, X, 7, 90, 26);
  };
  TBXBtnBrowse = Button(L"TBXBtnBrowse", L"&Browse", L"Choose application that are not listed above", 8);
  TBXBtnRestore =
      Button(L"TBXBtnRestore", L"&Restore", L"Restore the initial state of checked and unchecked items", 104);
  TBXBtnSelectAll = Button(L"TBXBtnSelectAll", L"&Select all", L"Check all the items in the list above", 200);
  TBXBtnHelp = Button(L"TBXBtnHelp", L"&Help", L"", 376);
  // Help is created but stays hidden.
  TBXBtnHelp->SetVisible(false);
  TBXbtnOK = Button(L"TBXbtnOK", L"&OK", L"Apply the settings and close this dialog box", 568);
  TBXbtnOK->SetDefault(true);
  TBXBtnCancel = Button(L"TBXBtnCancel", L"&Cancel", L"Cancel action, discard settings and close this dialog box", 664);
  TBXBtnCancel->SetCancel(true);
  // Cancel closes through its modal result alone; OK sets mrOk only after TBXbtnOKClick has
  // appended the ticks.
  TBXBtnCancel->ModalResult = mrCancel;
  lblActivity = NewChild<TLabel>(this, pnlButtons, L"lblActivity", 300, 12, 200, 18);
  lblActivity->SetCaption(L"Collecting...");
  lblActivity->SetVisible(false);

  VT = new TVirtualStringTree(this);
  VT->SetName(L"VT");
  VT->SetParent(this);
  VT->SetAlign(alClient);
  VT->SetPaintOptions(toShowHorzGridLines | toShowVertGridLines | toHideSelection);
  VT->SetSelectionOptions(toFullRowSelect);
  VT->SetMiscOptions(toCheckSupport | toWheelPanning);
  VT->SetAutoOptions(0);
  VT->Header().SetOptions(VT->Header().Options() | hoVisible);
  const std::pair<const wchar_t*, int> Cols[] = {
      {L"Application", 250}, {L"Command Line", 350}, {L"Application Path", 350}};
  for (const auto& [Text, Width] : Cols) {
    TVirtualTreeColumn* C = VT->Header().Add();
    C->SetText(Text);
    C->SetWidth(Width);
  }
  // Runs once per node when the tree first needs it; the node's Index is its position in AppList.
  VT->OnInitNode = [this](TBaseVirtualTree* Sender, PVirtualNode, PVirtualNode Node, TVirtualNodeInitStates&) {
    Sender->SetCheckType(Node, ctCheckBox);
    if (Node->Index < AppList.size())
      Node->CheckState = AppList[Node->Index]->Checked ? csCheckedNormal : csUncheckedNormal;
  };
  VT->OnGetText = [this](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex Column, TVSTTextType, std::wstring& Text) {
    if (Node->Index >= AppList.size()) return;
    const TAppListRec& R = *AppList[Node->Index];
    // Column 0 shows the name, 1 the command line and 2 the path; nodes past the list's end show
    // nothing.
    Text = Column == 1 ? R.CmdLine : Column == 2 ? R.AppPath : R.Application;
  };
  VT->OnGetImageIndex = [this](TBaseVirtualTree*, PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column,
                               bool& Ghosted, int& Index) {
    Index = -1;
    Ghosted = false;
    // Only column 0 gets an icon, and never as a state image; -1 leaves the cell without one.
    if (Kind == ikState || Column > 0 || Node->Index >= AppList.size()) return;
    Index = AppList[Node->Index]->ImageIndex;
  };
  VT->OnChecking = [this](TBaseVirtualTree*, PVirtualNode Node, TCheckState& NewState, bool& Allowed) {
    const size_t i = Node->Index;
    if (i >= AppList.size()) return;
    // What is on the bar stays ticked: the chooser only adds.
    if (NewState != csCheckedNormal && AppList[i]->Checked && i < PreSelections.size() && PreSelections[i]) {
      // Refusing leaves the box ticked and beeps.
      Allowed = false;
      MessageBeep(0);
      return;
    }
    // Any other change, including re-ticking a line, is written to the record that OK reads.
    AppList[i]->Checked = NewState == csCheckedNormal;
  };

  TBXBtnBrowse->OnClick = [this](TObject*) { TBXBtnBrowseClick(); };
  TBXBtnRestore->OnClick = [this](TObject*) { TBXBtnRestoreClick(); };
  TBXBtnSelectAll->OnClick = [this](TObject*) { TBXBtnSelectAllClick(); };
  TBXbtnOK->OnClick = [this](TObject*) {
    TBXbtnOKClick();
    SetModalResult(mrOk);
  };
  OnShow = [this](TObject*) { FormShow(); };
  // Default picker: it starts in Program Files and shows hidden and system files when the setting
  // asks for it; a failed folder lookup leaves the start folder empty.
  PickFile = [this](std::wstring& File) {
    TOpenDialog D(this);
    D.Title = L"Select a file";
    wchar_t Folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, Folder);
    D.InitialDir = Folder;
    if (GlobalSettings::Files::ShowHiddenSystem) D.Options |= ofForceShowHidden;
    if (!D.Execute(Handle())) return false;
    File = D.FileName;
    return true;
  };
}

TfrmChooseApp::~TfrmChooseApp() {
  // The thread is destroyed first, waiting for a running collection, before the lists it writes
  // are freed.
  FThread.reset();
  FreeLists();
}

void TfrmChooseApp::EnableButtons(bool Enable) {
  for (TButton* B : {TBXBtnBrowse, TBXBtnRestore, TBXBtnSelectAll, TBXbtnOK, TBXBtnCancel, TBXBtnHelp})
    B->SetEnabled(Enable);
  // The activity label shows exactly while the buttons are disabled.
  lblActivity->SetVisible(!Enable);
}

void TfrmChooseApp::FreeLists() {
  AppList.clear();
  PreSelections.clear();
  // The image list shares the system list's handle, so deleting it leaves the system images in
  // place.
  delete ImageList;
  ImageList = nullptr;
}

void TfrmChooseApp::FormShow() {
  if (TBXbtnOK->CanFocus()) TBXbtnOK->SetFocus();
  ApplyThemeToControls(this);
  lblActivity->Font().SetColor(GetThemeColor(0, false));
  if (Initialized) {
    // The bar may have changed since the last opening: what it holds now is ticked for good.
    MarkLinesOnBar();
    VT->Invalidate();
    EnableButtons(true);
    return;
  }
  EnableButtons(false);
  if (FCollecting) return;  // shown again before the running collection ended
  // Built once per collection; Restore deletes it, so it is built again here.
  if (!ImageList) {
    ImageList = new TImageList(nullptr);
    ImageList->ShareImages = true;
    ImageList->SetHandle(SysImageListSmall().Handle());
    VT->SetImages(ImageList);
  }
  VT->Font().Assign(Font());
  {
    // Row and header height is the larger of a sample text's height plus 4 and the small icon
    // height plus 2: for example, text 15 + 4 = 19 against icon 16 + 2 = 18 gives 19.
    const int H = std::max<int>(ScreenTextExtent(Font(), L"\u00C9{_j").cy + 4, SysImageListSmall().Height() + 2);
    VT->Header().SetHeight(H);
    VT->SetDefaultNodeHeight(H);
  }
  // Set before the thread starts, so a second showing or a Restore during the collection starts no
  // other.
  FCollecting = true;
  // Any earlier thread is waited for and freed before a new one takes its place.
  FThread.reset();
  FThread = std::make_unique<TCollectThread>([this] { Collect(); });
  FThread->Start();
}

void TfrmChooseApp::Collect() {
  wchar_t Buf[32768];
  // Runs on the worker thread. A PATH that is missing or does not fit the 32768-character buffer
  // (N then reports the size needed) is treated as empty, so bare program names are not looked up.
  const DWORD N = GetEnvironmentVariableW(L"PATH", Buf, 32768);
  const std::wstring PathList = N > 0 && N < 32768 ? std::wstring(Buf, N) : std::wstring();
  const auto Pairs = CollectRegisteredApps(PathList);
  for (const auto& [Cmd, Path] : Pairs) AddApp(Cmd, Path);
  std::vector<std::wstring> Paths;
  // Paths holds only the registered and App Paths programs, so those are kept out of the apps
  // folder's pass.
  for (const auto& P : Pairs) Paths.push_back(P.second);
  if (!SkipAppsFolder) {
    TQZAppsFolder& Apps = TQZAppsFolder::Instance();
    for (int i = 0; i < Apps.Count(); ++i) {
      TFSItem& It = *Apps.Items(i);
      const std::wstring& P = It.FullPath;
      if (ContainsNoCase(Paths, P)) continue;
      // Folders by the shell's attributes, folders on disk and URL-like paths are dropped; an
      // existing file must have a program extension, while paths that are no file on disk are
      // kept.
      SFGAOF Attr = SFGAO_FOLDER;
      LPCITEMIDLIST Child = It.ID;
      if (It.ShellFolder && Child && SUCCEEDED(It.ShellFolder->GetAttributesOf(1, &Child, &Attr)) &&
          (Attr & SFGAO_FOLDER))
        continue;
      if (IsFolder(P) || P.find(L"://") != std::wstring::npos) continue;
      if (IsFile(P) && !HasProgramExtension(P)) continue;
      auto R = std::make_unique<TAppListRec>();
      R->Application = It.DisplayName;
      R->AppPath = P;
      R->ImageIndex = GetAppImageIndex(It.FullID, P, ImageList);
      // The shell's own ID is cloned, so LinePIDL need not rebuild it from the path.
      R->FullPIDL.reset(ILClone(It.FullID));
      AppList.push_back(std::move(R));
    }
  }
  // A stable sort keeps lines whose names differ only in case in registry order.
  std::stable_sort(AppList.begin(), AppList.end(),
                   [](const auto& A, const auto& B) { return CompareNames(A->Application, B->Application) < 0; });
  // Set on the worker thread before the two queued calls, which run later on the main thread in
  // the order queued.
  Initialized = true;
  TThread::Queue(FThread.get(), [this] { MarkLinesOnBar(); });
  TThread::Queue(FThread.get(), [this] { ShowList(); });
}

void TfrmChooseApp::AddApp(const std::wstring& CmdLine, const std::wstring& AppPath) {
  auto R = std::make_unique<TAppListRec>();
  const std::wstring Target = AppListTarget(CmdLine, AppPath);
  R->Application = GetFileDescription(Target);
  if (R->Application.empty()) R->Application = ExtractFileName(Target);
  R->CmdLine = CmdLine;
  R->AppPath = Target;
  R->ImageIndex = GetAppImageIndex(nullptr, Target, ImageList);
  AppList.push_back(std::move(R));
}

int TfrmChooseApp::GetAppImageIndex(PItemIDList FullID, const std::wstring& Path, TCustomImageList* ImgList) {
  TQZImageList& Sys = SysImageListSmall();
  int I = FullID ? Sys.GetSystemIconIndex(FullID) : -1;
  if (I == -1 && ImgList) I = Sys.ExtractIconFromFile(Path, 0, ImgList);
  if (I == -1 && ImgList) I = Sys.CopyFromSysToImgList(Path, ImgList);
  if (I == -1 && ImgList) I = Sys.ExtractIconFromFile(L"Shell32.dll", 2, ImgList);
  return I;
}

PItemIDList TfrmChooseApp::LinePIDL(TAppListRec& Rec) {
  if (!Rec.FullPIDL && !Rec.AppPath.empty()) Rec.FullPIDL.reset(PathToPIDL(Application.Handle(), Rec.AppPath));
  return Rec.FullPIDL.get();
}

void TfrmChooseApp::MarkLinesOnBar() {
  // Every tick is cleared first, so a line ticked and then cancelled at an earlier opening starts
  // unticked; only lines whose item the bar holds are ticked and made pre-selected.
  PreSelections.assign(AppList.size(), false);
  for (auto& R : AppList) R->Checked = false;
  if (!AppBarMngr) return;
  for (size_t i = 0; i < AppList.size(); ++i) {
    PItemIDList P = LinePIDL(*AppList[i]);
    if (P && AppBarMngr->IsAlrearyInAppBar(P)) {
      AppList[i]->Checked = true;
      PreSelections[i] = true;
    }
  }
  // Nodes already initialized do not run OnInitNode again, so their boxes are set here from the
  // records.
  for (PVirtualNode N = VT->GetFirst(); N; N = VT->GetNext(N))
    if (N->Index < AppList.size()) N->CheckState = AppList[N->Index]->Checked ? csCheckedNormal : csUncheckedNormal;
}

void TfrmChooseApp::ShowList() {
  FCollecting = false;
  // Creating the nodes makes OnInitNode read the check states that MarkLinesOnBar set.
  VT->SetRootNodeCount(static_cast<unsigned>(AppList.size()));
  EnableButtons(true);
}

void TfrmChooseApp::TBXBtnSelectAllClick() {
  // Ticks every record and every existing node; pre-selected lines are already ticked.
  for (auto& R : AppList) R->Checked = true;
  for (PVirtualNode N = VT->GetFirst(); N; N = VT->GetNext(N)) N->CheckState = csCheckedNormal;
  VT->Invalidate();
}

void TfrmChooseApp::TBXBtnRestoreClick() {
  // Ignored while a collection runs; otherwise the tree, lines, pre-selections and images are
  // dropped, and FormShow, seeing Initialized false, collects from scratch.
  if (FCollecting) return;
  VT->Clear();
  FreeLists();
  VT->SetImages(nullptr);
  Initialized = false;
  FormShow();
}

void TfrmChooseApp::TBXBtnBrowseClick() {
  std::wstring File;
  // Cancelling, or a path that does not exist, adds nothing; a folder passes this test.
  if (!PickFile || !PickFile(File) || GetFileAttributesW(File.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  // The picked file serves as both command line and path.
  AddApp(File, File);
  AppList.back()->Checked = true;
  // PreSelections is padded with false to AppList's length, so the new line counts as a new tick
  // for OK.
  PreSelections.resize(AppList.size(), false);
  // Growing the root count by one adds a node for the new last line.
  VT->SetRootNodeCount(static_cast<unsigned>(AppList.size()));
  PVirtualNode Last = VT->GetLast();
  if (!Last) return;
  Last->CheckState = csCheckedNormal;
  VT->ClearSelection();
  VT->SetFocusedNode(Last);
  VT->SetSelected(Last, true);
  VT->ScrollIntoView(Last, false);
}

void TfrmChooseApp::TBXbtnOKClick() {
  if (!AppBarMngr) return;
  for (size_t i = 0; i < AppList.size(); ++i) {
    TAppListRec& R = *AppList[i];
    // Skips unticked lines and those the bar held when the list was marked.
    if (!R.Checked || (i < PreSelections.size() && PreSelections[i])) continue;
    PItemIDList P = LinePIDL(R);
    // A line ticked at an earlier opening may be on the bar already.
    if (!P || AppBarMngr->IsAlrearyInAppBar(P)) continue;
    AppBarMngr->AppendAppToBar(P, true);
    // Marked as on the bar, so a second OK in the same opening does not append it again and the
    // line can no longer be unticked.
    if (i < PreSelections.size()) PreSelections[i] = true;
  }
}
