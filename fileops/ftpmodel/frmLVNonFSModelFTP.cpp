#include "fileops/ftpmodel/frmLVNonFSModelFTP.h"

#include <windows.h>

#include <algorithm>

#include "fileops/archive/frmUnArchive.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinDateTime.h"

namespace {

constexpr std::size_t MaxClaimedPath = 260;

}  // namespace

std::unique_ptr<TNonFSFTPFolderList> MakeFTPListModel() { return std::make_unique<TNonFSFTPFolderListImpl>(); }

void DropFTPConnection(TNonFSFTPFolderList* Model) {
  auto* M = dynamic_cast<TNonFSFTPFolderListImpl*>(Model);
  TFTPInArchive* Reader = M && M->Site() ? M->Site()->Reader() : nullptr;
  if (Reader && Reader->Connection()) Reader->Connection()->Sock.CloseSocket();
}

TNonFSFTPFolderListImpl::TNonFSFTPFolderListImpl() {
  ConfirmClose = [] {
    return ShowTaskMessageRemembered(L"List_FTPConfirmClose", GetLangConstant(L"QZListConfirmCloseFTP"),
                                     GetLangConstant(L"QZMsgRememberChoice"), cbOK | cbCancel, tiQuestion) == tdrOK;
  };
}

void TNonFSFTPFolderListImpl::InitFS(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator) {
  // The archive model's set-up, less its handler table: the table of the archive handlers is
  // one for the program, and an FTP site has no handler to choose.
  TNonFSFolderListImpl::InitFS(LVSyncsManager, ThreadCallbackDestinator);
  lLog = nullptr;
  FCanCalcDirSize = false;
}

void TNonFSFTPFolderListImpl::CloseFS() {
  // The location logs out into the log, which then ends.
  CloseNonWinFSHandler();
  if (lLog) lLog->Add(L"END QZ FTP LOG:");
  TNonFSFolderListImpl::CloseFS();
}

void TNonFSFTPFolderListImpl::UpdateAddress() {
  TFTPNonWinFS* S = Site();
  FInternalPath = S->RemoveEndPathDelim(S->Path());
  Address = CurrentNonWinFSName + S->AddRootDelimiter(FInternalPath);
  Path = Address;
  DisplayName = FInternalPath.empty() ? CurrentNonWinFSName : FInternalPath;
}

bool TNonFSFTPFolderListImpl::SetPathFTP(const TFTPSettings& recFTP, TStrings* Log) {
  TFTPSettings Rec = recFTP;
  lLog = Log;
  CloseNonWinFSHandler();
  auto Location = std::make_unique<TFTPNonWinFS>();
  if (!Location->OpenNonWinFSFTP(Rec, lLog)) return false;  // the reason is shown and logged
  ReplaceHandler(std::move(Location));
  // A change an operation made on the site shows when it ends, also when the operation ran in
  // the background and nobody waits for it: the panel is asked to list the site again.
  if (FThreadCallbackDestinator)
    Site()->OnSiteChanged = [Wnd = FThreadCallbackDestinator->Handle()] {
      PostMessageW(Wnd, WM_QZ_MODEL_SOURCECHANGED, 0, 0);
    };
  CurrentNonWinFSName = Site()->SiteText();
  const std::wstring Start = Site()->Path();
  if (!Trim(Rec.InitDir).empty()) {
    if (!SetPath(Rec.InitDir, true)) SetPath(Start, true);
  } else {
    SetPath(Start, true);
  }
  ApplyHandlerHeaders();
  return NonWinFSHandler != nullptr;
}

bool TNonFSFTPFolderListImpl::SetPath(const std::wstring& AValue, bool Silent) {
  TFTPNonWinFS* S = Site();
  if (!S) return false;
  std::wstring Value = Trim(AValue);
  if (Value.empty()) Value = L"/";
  // A relative name is taken from the current folder.
  if (Value != L".." && Value[0] != L'/') Value = ResolveDotSegments(S->AddEndPathDelim(S->CurrentDir()) + Value);
  std::replace(Value.begin(), Value.end(), L'\\', L'/');
  const std::wstring Here = S->Path();
  TUpdateScope Update(LVSync);
  if (LVSync) LVSync->SetItemsCount(0);
  ClearItemsKeepingHandler();
  try {
    S->SetPath(Value);
  } catch (const EFTPConnectionLost& E) {
    // The user declined to reconnect, or the new login failed: the site cannot be shown.
    if (lLog) lLog->Add(E.Message());
    if (INeedToQuit) INeedToQuit(this);
    return false;
  } catch (const std::exception& E) {
    const std::wstring Why = MessageOf(E);
    if (lLog && !Why.empty()) lLog->Add(Why);
    if (!Silent && !Why.empty()) ShowMessage(Why, MB_ICONERROR);
    // The folder shown before stays (listed again: the records went with the failed listing).
    if (Value != Here) {
      try {
        S->SetPath(Here);
      } catch (const std::exception&) {
      }
    }
    UpdateAddress();
    FillItemsFromHandler();
    ListingNote = S->LeftOutNote();
    SortList(FSortColumnIndex);
    SetFocusedItem(0, false);
    return false;
  }
  UpdateAddress();
  FillItemsFromHandler();
  ListingNote = S->LeftOutNote();
  try {
    SortList(FSortColumnIndex);
  } catch (const std::exception&) {
    // An unsortable list is still a list.
  }
  SetFocusedItem(0, false);
  return true;
}

void TNonFSFTPFolderListImpl::ReReadSource() {
  TFTPNonWinFS* S = Site();
  if (!S) return;
  PFSItem F = GetFSItemFocused();
  const std::wstring FocusedName = F && !F->IsUpDir ? F->DisplayName : std::wstring();
  // A refresh asks the server again.
  S->ClearListingCache();
  if (SetPath(S->Path(), true) && !FocusedName.empty()) SetFocusedByCaption(FocusedName);
}

void TNonFSFTPFolderListImpl::Back() {
  TFTPNonWinFS* S = Site();
  if (!S) return;
  std::wstring Here = S->CurrentDir();
  while (Here.size() > 1 && Here.back() == L'/') Here.pop_back();
  const std::size_t K = Here.rfind(L'/');
  const std::wstring Left = K == std::wstring::npos ? Here : Here.substr(K + 1);
  if (Here != L"/" && !Here.empty()) {
    if (SetPath(L"..", true)) SetFocusedByCaption(Left);
    return;
  }
  if (INeedToQuit) {
    if (ConfirmClose && ConfirmClose()) INeedToQuit(this);
    return;
  }
  SetFocusedByCaption(Left);
}

bool TNonFSFTPFolderListImpl::IsThisPathRelative(std::wstring& RelativePath) {
  TFTPNonWinFS* S = Site();
  if (!S) return false;
  if (Trim(RelativePath).empty()) {
    RelativePath = L"/";
    return true;
  }
  const std::wstring Name = CurrentNonWinFSName;
  const std::wstring Upper = UpperCase(RelativePath);
  if (!Name.empty()) {
    const std::size_t At = Upper.find(UpperCase(Name));
    // The site's own name: the folder after it (the name must end there: "ftp://u@host" is not
    // "ftp://u@hostile").
    if (At != std::wstring::npos) {
      const std::size_t End = At + Name.size();
      if (End == RelativePath.size() || RelativePath[End] == L'/') {
        RelativePath = RelativePath.substr(End, MaxClaimedPath);
        if (RelativePath.empty()) RelativePath = L"/";
        return true;
      }
    }
  }
  const std::size_t Scheme = RelativePath.find(L"://");
  if (Scheme == 3 || Scheme == 4) return false;                                           // another site
  if (RelativePath.size() >= 3 && RelativePath.compare(1, 2, L":\\") == 0) return false;  // a drive path
  if (RelativePath.find(L'/') != std::wstring::npos) return true;
  return TNonFSFolderListImpl::IsThisPathRelative(RelativePath);
}

bool TNonFSFTPFolderListImpl::IsThisPathAbsolute(std::wstring& AbsolutePath) {
  TFTPNonWinFS* S = Site();
  if (!S) return false;
  std::wstring P = AbsolutePath;
  // Everything up to the folder test is the relative claim's.
  if (Trim(P).empty() || P.find(L'/') != std::wstring::npos || P.find(L"://") != std::wstring::npos ||
      (P.size() >= 3 && P.compare(1, 2, L":\\") == 0))
    return IsThisPathRelative(AbsolutePath);
  for (const std::wstring& T : {P, TrimLeft(P), TrimRight(P), Trim(P)})
    if (S->FolderIsSubfolderOfThisArc(T)) {
      AbsolutePath = T;
      return true;
    }
  return false;
}

void TNonFSFTPFolderListImpl::ListviewGetText(unsigned Index, int Column, std::wstring& CellText,
                                              std::uint8_t FormatSizeSetting) {
  // Name, size and type as in an archive; then the date and the server's permission text.
  if (Column <= 2) {
    TNonFSFolderListImpl::ListviewGetText(Index, Column, CellText, FormatSizeSetting);
    return;
  }
  CellText.clear();
  if (Index >= static_cast<unsigned>(Count())) return;
  PFSItem I = FItems[Index];
  if (I->IsUpDir) return;
  if (Column == 3) CellText = LocalDateTimeText(I->FileTime());
  if (Column == 4) CellText = I->LVAttrs();
}

void TNonFSFTPFolderListImpl::GetColumnText(PFSItem Item, int Column, std::wstring& Text) {
  switch (Column) {
    case 0: Text = Item->FileData.cFileName.substr(0, MAX_PATH); break;
    case 2: Text = Item->TypeName(); break;
    case 4: Text = Item->LVAttrs(); break;
    default: Text.clear();
  }
}

int64 TNonFSFTPFolderListImpl::GetColumnSize(PFSItem Item, int Column) { return Column == 1 ? Item->UnpSize() : 0; }

bool TNonFSFTPFolderListImpl::CreateNewDir(const std::wstring&, const std::wstring& NewDirName) {
  if (!CanCreateDir()) {
    Beep();
    return false;
  }
  // The name is made in the current remote folder.
  const bool Done = NonWinFSHandler->CreateDir(NewDirName, nullptr, false);
  ReReadSource();
  const std::size_t Slash = NewDirName.find_first_of(L"\\/");
  SetFocusedByCaption(Slash == std::wstring::npos ? NewDirName : NewDirName.substr(0, Slash));
  if (!Done) SayWhyNotDone();
  return Done;
}

bool TNonFSFTPFolderListImpl::ExtractItems(const TStringList& arrFullPaths, const std::wstring& DestinationPath,
                                           bool bSilent, bool BackGround, bool PerformFinalAction) {
  // The dialog in its download form (reset when it shows).
  if (!bSilent && ExtractDialog) ExtractDialog()->ConfirmForFTP = true;
  return TNonFSFolderListImpl::ExtractItems(arrFullPaths, DestinationPath, bSilent, BackGround, PerformFinalAction);
}

bool TNonFSFTPFolderListImpl::LaunchFileOperation(PItemIDList, TNotifyEvent, TNotifyEvent OnFileOpLaunched,
                                                  TNotifyEvent, const TIDListArray& ArrFullPIDLs,
                                                  TOperationBetweenFrames OperationType, TShiftState, bool bBackGround,
                                                  bool) {
  TFTPNonWinFS* S = Site();
  if (!S || (OperationType != opCopy && OperationType != opMoveRename)) {
    Beep();
    return false;
  }
  if (ArrFullPIDLs.empty()) {
    ShowMessage(GetLangConstant(L"QZErrNoItemSelected"), MB_ICONERROR);
    return false;
  }
  TStringList Names;
  for (PItemIDList P : ArrFullPIDLs) {
    std::wstring Name;
    GetPIDLParsingName(P, Name);
    Names.Add(Name);
  }
  if (OnFileOpLaunched) OnFileOpLaunched(this);
  const bool R = S->PutFiles(&Names, CurrentNonWinFSName, S->Path(), L"*.*", nullptr, bBackGround);
  if (!R)
    SayWhyNotDone();
  else if (!bBackGround)
    ReReadSource();
  return R;
}
