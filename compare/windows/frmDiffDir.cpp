/*
 * Shows two folders side by side in a pair of coupled virtual trees, with option boxes, mask
 * combos, marking actions and drop targets, and runs their comparison. DoCompare starts a
 * TTrdCompare on FModel and shows the modal progress dialog. CompareThreadTerminated then fills
 * the trees from the model or resets it. Tree nodes hold only pointers to the model's
 * TFolderDiffItem objects, made lazily by index. Each item keeps back-links to its nodes in both
 * trees, which visibility changes use. Option setters change FModel.Settings, refresh the boxes
 * under FSettingChecks so that their click handlers stay silent, and start a new run.
 * TDiffFolderFrame forwards the frame's requests to its owner.
 */
#include "compare/windows/frmDiffDir.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "compare/windows/DiffControls.h"
#include "compare/windows/frmComparisonProgress.h"
#include "compare/windows/frmDiffOps.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/uFileCategoryManager.h"
#include "foundation/ui/uQZImages.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "foundation/ui/uTextScaleMonitor.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Width in pixels of the mark column, which only the right tree has, as its column 0.
constexpr int kMarkColumn = 20;

// The pictures of the mark column and actions, in the order of their indexes: states of files
// (modified, left only, right only, identical), the same of folders, the four copy and move
// marks, compare, quick view left and right, edit left and right, delete left and right,
// undetermined, delete on both sides, synchronise.
// clang-format off
const std::vector<int> kMarkPictures = {
    qziDiffFileModified,   qziDiffFileLeftOnly,   qziDiffFileRightOnly,  qziDiffFileIdentical,
    qziDiffFolderModified, qziDiffFolderLeftOnly, qziDiffFolderRightOnly, qziDiffFolderIdentical,
    qziMarkCopyLeftToRight, qziMarkCopyRightToLeft, qziMarkMoveLeftToRight, qziMarkMoveRightToLeft,
    qziCompare,            qziEmbeddedViewer,     qziExternalViewer,     qziEdit,
    qziEdit,               qziMarkDeleteLeft,     qziMarkDeleteRight,    qziDiffUnknown,
    qziMarkDeleteBoth,     qziSynchronize};
// clang-format on

bool FolderExists(const std::wstring& P) {
  // GetFileAttributesW gives INVALID_FILE_ATTRIBUTES for a missing or unreachable path, and a
  // plain file lacks the directory bit, so both give false.
  const DWORD a = GetFileAttributesW(P.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A path as long as the system's limit goes in its long form.
std::wstring ForRequest(const std::wstring& P) {
  // Example: a 300-character path "C:\..." becomes "\\?\C:\..." and a path already starting with
  // "\\?\" is kept; shorter paths pass unchanged.
  if (P.size() >= MAX_PATH && P.rfind(L"\\\\?\\", 0) != 0) return L"\\\\?\\" + P;
  return P;
}

// The picture of an unmarked row's state, or of its mark.
int MarkPicture(const TFolderDiffItem& I) {
  // A marked operation takes precedence over the row's state; the numbers index kMarkPictures, and
  // the same indexes are given to the actions in BuildActions.
  switch (I.OperationTodo) {
    case otCopyLTR: return 8;
    case otCopyRTL: return 9;
    case otMoveLTR: return 10;
    case otMoveRTL: return 11;
    case otDelLeft: return 17;
    case otDelRight: return 18;
    case otDelBoth: return 20;
    default: break;
  }
  // Folder states sit four places after the file states. Example: a folder only on the right gives
  // 2 + 4 = 6 (qziDiffFolderRightOnly), and an identical folder gives 3 + 4 = 7.
  const int folder = I.IsFolder ? 4 : 0;
  switch (I.Existence) {
    case esUnk: return 19;
    case esLeft: return 1 + folder;
    case esRight: return 2 + folder;
    case esBoth: return (I.Modified ? 0 : 3) + folder;
  }
  // Any Existence value outside the switch shows the undetermined picture.
  return 19;
}

}  // namespace

TFrameDiffDir::TFrameDiffDir(TComponent* AOwner) : TFrame(AOwner) {
  SetName(L"FrameDiffDir");
  // Drops need OLE on this thread, whichever mode made the frame.
  FOleInitialized = SUCCEEDED(OleInitialize(nullptr));
  // Kept so that ScaleToFrameFont can scale dialogs by the change in text scale since the frame
  // was made.
  FTextScaleAtCreate = TTextScaleMonitor::Instance().CurrentScale();
  // The mark pictures are made before BuildActions, which hands them to the action list, toolbar
  // and popup menu.
  MarkImages = new TQZProgramImages(this, 16, kMarkPictures);
  // SHGetFileInfoW with SHGFI_SYSICONINDEX returns the system's small icon list. ShareImages
  // leaves that shared list undestroyed when this component goes. GetSysIconIndexOfName indexes
  // are read against this list.
  SysImages = new TImageList(this);
  SHFILEINFOW info{};
  SysImages->ShareImages = true;
  SysImages->SetHandle(reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON)));
  // The default deletion question, kept as a replaceable function; the delete actions run the
  // deletions only when it answers true.
  ConfirmDeletion = [] {
    return ShowTaskMessageBox(GetLangConstant(L"QZListConfirmDeletion"), MB_YESNO | MB_ICONWARNING) == IDYES;
  };

  // The options panel is 230 px at the left; the main panel holds the toolbar, status labels and
  // the two tree panels split by Splitter1.
  pnlOptions = NewPanel(this, L"pnlOptions", alLeft, 230);
  BuildOptions(pnlOptions);
  auto* main = NewPanel(this, L"pnlMain", alClient, 0);
  BuildActions(main);
  auto* status = NewPanel(main, L"StbMainDiffDir", alBottom, 22);
  stbLblMod = NewLabel(status, L"stbLblMod", alLeft, 130);
  stbLblAdd = NewLabel(status, L"stbLblAdd", alLeft, 130);
  stbLblDel = NewLabel(status, L"stbLblDel", alLeft, 130);
  stbLblTotalItems = NewLabel(status, L"stbLblTotalItems", alClient, 400);
  lblDiffState = NewLabel(main, L"lblDiffState", alBottom, 100);
  lblDiffState->SetHeight(22);
  lblDiffState->Font().SetStyle(fsBold);
  pnlLists = NewPanel(main, L"pnlLists", alClient, 0);
  pnlVT1 = NewPanel(pnlLists, L"pnlVT1", alLeft, 300);
  Splitter1 = new TSplitter(pnlLists);
  Splitter1->SetParent(pnlLists);
  Splitter1->SetWidth(5);
  Splitter1->SetAlign(alLeft);
  // Stores the left panel's share of the width as a whole percent, which Resize reapplies.
  // Example: 300 of an 800 px client gives 37. The width test avoids dividing by zero before
  // layout.
  Splitter1->OnMoved = [this](TObject*) {
    if (pnlLists->ClientWidth() > 0) FSplitterRatioPerc = pnlVT1->Width() * 100 / pnlLists->ClientWidth();
  };
  pnlVT2 = NewPanel(pnlLists, L"pnlVT2", alClient, 0);
  VTVDir = BuildTree(pnlVT1, true);
  VTVDir2 = BuildTree(pnlVT2, false);
  PopupMenu1 = new TPopupMenu(this);
  // The popup items share the toolbar's actions, so UpdateActionStates enables and disables both
  // together.
  for (TAction* a : {actCopyLTR, actCopyRTL, actMoveLTR, actMoveRTL, actClearOps, actDelLeft, actDelRight, actDelBoth,
                     actCompareFiles, actQuickViewLeft, actQuickViewRight, actEditLeft, actEditRight, actSynchronize}) {
    auto* m = new TMenuItem(this);
    m->SetAction(a);
    PopupMenu1->Items()->Add(m);
  }
  PopupMenu1->SetImages(MarkImages);
  VTVDir->SetPopupMenu(PopupMenu1);
  VTVDir2->SetPopupMenu(PopupMenu1);
  // Index order matches RegisterDropTargets: 0 edPathA, 1 edPathB, 2 VTVDir, 3 VTVDir2. Even
  // indexes are the left side, so a drop opens the side the control belongs to.
  for (int i = 0; i < 4; ++i) {
    const bool left = i % 2 == 0;
    auto& t = FDropTargets[i];
    t = std::make_unique<TDropComboTarget>();
    t->DragTypes = DROPEFFECT_COPY;
    // Nothing opens while a run goes on: opening a folder frees what the worker reads.
    t->OnDragOver = [this](TDropComboTarget* T, TShiftState, POINT, int& Effect) {
      Effect = trdCompare || DroppedFolder(T).empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
    };
    t->OnDrop = [this, left](TDropComboTarget* T, TShiftState, POINT, int& Effect) {
      // Tested again at drop time because a run may have started since the drag-over answer.
      const std::wstring folder = trdCompare ? std::wstring() : DroppedFolder(T);
      Effect = folder.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
      if (!folder.empty()) left ? OpenFolder1(folder) : OpenFolder2(folder);
    };
  }
  // Sets the boxes from the model's defaults without their click handlers starting runs, then
  // enables actions for the empty trees.
  SyncChecks();
  UpdateActionStates();
}

TFrameDiffDir::~TFrameDiffDir() {
  // A run still going stops at its next safe point before the model goes.
  if (trdCompare && FProgress) {
    // The abort flag goes up before the release, so the worker, once out of a pause, stops at its
    // next safe point.
    FProgress->SetCompareAborted(true);
    // A paused worker would otherwise wait on its event forever and the loop below would never
    // end.
    FProgress->Resume();
    while (trdCompare) TThread::CheckSynchronize(50);
  }
  // The autocomplete objects hang on the edit windows, so they are removed while those handles
  // still exist.
  if (edPathA->HandleAllocated()) RemovePathAutoComplete(edPathA->Handle());
  if (edPathB->HandleAllocated()) RemovePathAutoComplete(edPathB->Handle());
  // Drop targets are unregistered before OleUninitialize below, which ends the OLE use they rely
  // on.
  for (auto& t : FDropTargets) t->Unregister();
  // Clearing the trees runs OnFreeNode, which writes into the model's items, while FModel still
  // lives; members are destroyed only after this body.
  VTVDir->Clear();
  VTVDir2->Clear();
  if (FOleInitialized) OleUninitialize();
}

void TFrameDiffDir::CreateWnd() {
  // Window handles can be made again during the frame's life, so targets are bound to each new
  // handle here and released in DestroyWnd.
  TFrame::CreateWnd();
  RegisterDropTargets();
}

void TFrameDiffDir::DestroyWnd() {
  // Unregistering first keeps no target bound to a handle about to go.
  for (auto& t : FDropTargets) t->Unregister();
  TFrame::DestroyWnd();
}

void TFrameDiffDir::RegisterDropTargets() {
  // Child controls may get their handles later than the frame, so this is called again from
  // Resize. A target is registered only when its handle exists and differs from the one it already
  // holds.
  TWinControl* on[4] = {edPathA, edPathB, VTVDir, VTVDir2};
  for (int i = 0; i < 4; ++i)
    if (on[i]->HandleAllocated() && FDropTargets[i]->Target() != on[i]->HandleValue())
      FDropTargets[i]->Register(on[i]->HandleValue());
}

std::wstring TFrameDiffDir::DroppedFolder(TDropComboTarget* Target) {
  std::wstring path;
  // With two or more shell item identifiers the one at index 1 is read; otherwise the first
  // dropped file name is used. The buffer is four times MAX_PATH so that longer paths fit.
  if (Target->PIDLCount() >= 2) {
    if (TAbsolutePIDL pidl{Target->AbsolutePIDL(1)}) {
      wchar_t buf[MAX_PATH * 4] = {};
      if (SHGetPathFromIDListEx(pidl.get(), buf, static_cast<DWORD>(std::size(buf)), GPFIDL_DEFAULT)) path = buf;
    }
  } else if (!Target->Files().empty()) {
    path = Target->Files().front();
  }
  // Anything but an existing folder gives an empty string, which the drag handlers read as a
  // refusal.
  return !path.empty() && FolderExists(path) ? path : std::wstring();
}

void TFrameDiffDir::BuildOptions(TWinControl* Parent) {
  auto* compare = new TGroupBox(Parent);
  compare->SetParent(Parent);
  compare->SetCaption(L"Compare options");
  compare->SetHeight(290);
  compare->SetAlign(alTop);
  // The running top position is shared by the check and combo helpers. Each box adds 22 px and
  // each combo with its label adds 48. Example: 20 + 7 × 22 + 2 × 48 = 270, inside the group's
  // 290.
  int y = 20;
  auto check = [&](TWinControl* Box, const wchar_t* Name, const wchar_t* Caption, std::function<void(bool)> Set) {
    auto* c = new TCheckBox(Box);
    c->SetName(Name);
    c->SetParent(Box);
    c->SetCaption(Caption);
    c->SetBounds(10, y, 212, 20);
    y += 22;
    // SyncChecks sets Checked with FSettingChecks up, so only a user's click reaches the setter,
    // which would otherwise start a new run.
    c->OnClick = [this, c, Set](TObject*) {
      if (!FSettingChecks) Set(c->Checked());
    };
    return c;
  };
  chkIgnoreNameCase =
      check(compare, L"chkIgnoreNameCase", L"Ignore name case", [this](bool v) { SetIgnoreNameCase(v); });
  chkRecursive = check(compare, L"chkRecursive", L"Include subfolders", [this](bool v) { SetRecursive(v); });
  chkIgnoreDate = check(compare, L"chkIgnoreDate", L"Ignore date", [this](bool v) { SetIgnoreDate(v); });
  chkIgnoreContent = check(compare, L"chkIgnoreContent", L"Ignore content", [this](bool v) { SetIgnoreContent(v); });
  chkIgnoreReparse =
      check(compare, L"chkIgnoreReparse", L"Ignore Reparse Points", [this](bool v) { SetIgnoreReparse(v); });
  chkIgnoreHardLinks =
      check(compare, L"chkIgnoreHardLinks", L"Ignore Hard Links", [this](bool v) { SetIgnoreHardLinks(v); });
  chkIgnoreOnlineOnly = check(compare, L"chkIgnoreOnlineOnly", L"Ignore online-only files (OneDrive, iCloud, \u2026)",
                              [this](bool v) { SetIgnoreOnlineOnly(v); });
  // Builds a captioned mask combo; Exclude chooses whether it feeds the exclude mask or the
  // include mask.
  auto combo = [&](const wchar_t* Name, const wchar_t* Caption, bool Exclude) {
    auto* l = new TLabel(compare);
    l->SetParent(compare);
    l->SetCaption(Caption);
    l->SetBounds(10, y + 2, 212, 18);
    y += 20;
    auto* c = new TComboBox(compare);
    c->SetName(Name);
    c->SetParent(compare);
    c->SetBounds(10, y, 210, 22);
    y += 28;
    c->SetHint(GetLangConstant(L"QZCommMaskHint"));
    c->SetShowHint(true);
    try {
      // A failure to read the mask history leaves the combo empty but usable, as the empty handler
      // says.
      InitMaskComboBox(c, SettingsFileName, false);
    } catch (const Exception&) {
      // No mask history: the combo still takes typed masks.
    }
    c->OnKeyDown = [this, c, Exclude](TObject*, WORD& Key, TShiftState) {
      // Only Enter or Tab applies the typed mask. Each applied mask restarts the comparison, so
      // keystrokes alone do not.
      if (Key != VK_RETURN && Key != VK_TAB) return;
      const std::wstring mask = c->Text();
      Exclude ? SetMaskExclude(mask) : SetMask(mask);
      try {
        RefreshMaskComboBox(c, mask);
      } catch (const Exception&) {
      }
    };
    return c;
  };
  cbFileMask = combo(L"cbFileMask", L"Include mask:", false);
  cbFileMaskExclude = combo(L"cbFileMaskExclude", L"Exclude mask:", true);
  auto* display = new TGroupBox(Parent);
  display->SetParent(Parent);
  display->SetCaption(L"Result display");
  display->SetHeight(120);
  display->SetAlign(alTop);
  // Puts the display group below the compare group in the top-aligned stack.
  display->SetTop(400);
  y = 20;
  chkShowLeft = check(display, L"chkShowLeft", L"Show files on left only", [this](bool v) { SetShowDiffOnLeft(v); });
  chkShowRight =
      check(display, L"chkShowRight", L"Show files on right only", [this](bool v) { SetShowDiffOnRight(v); });
  chkShowSimilar = check(display, L"chkShowSimilar", L"Show similar files", [this](bool v) { SetShowSimilar(v); });
  chkShowDiff =
      check(display, L"chkShowDiff", L"Show files that are different", [this](bool v) { SetShowDiffOnBoth(v); });
}

void TFrameDiffDir::BuildActions(TWinControl* Parent) {
  ActionList1 = new TActionList(this);
  ActionList1->Images = MarkImages;
  auto* dock = new TSpTBXDock(this);
  dock->SetParent(Parent);
  dock->SetPosition(dpTop);
  auto* bar = tbDiffDir = new TSpTBXToolbar(this);
  bar->SetName(L"tbDiffDir");
  bar->SetCaption(L"Folder compare");
  bar->SetImages(MarkImages);
  bar->SetParent(dock);
  // Tag holds the operation code that MarkOperation writes and that OperationAllowed tests in
  // UpdateActionStates. Image indexes follow kMarkPictures, and -1 gives no picture.
  auto add = [&](const wchar_t* Name, const wchar_t* Caption, int Tag, int Image, TNotifyEvent Run) {
    TAction* a = ActionList1->AddAction(Caption, std::move(Run));
    a->SetName(Name);
    a->Tag = Tag;
    a->SetImageIndex(Image);
    auto* item = new TSpTBXItem(this);
    item->SetAction(a);
    bar->Items()->Add(item);
    return a;
  };
  auto mark = [this](int Tag) { return [this, Tag](TObject*) { MarkOperation(Tag, false); }; };
  // A delete action marks the selected rows first, because ExecuteDeletions builds its lists from
  // the marks.
  auto del = [this](int Tag) {
    return [this, Tag](TObject*) {
      MarkOperation(Tag, false);
      // On No, the selected rows' marks are set to nothing, which also drops any copy or move mark
      // they had before.
      if (ConfirmDeletion && ConfirmDeletion())
        ExecuteDeletions();
      else
        MarkOperation(otNone, false);
    };
  };
  actCopyLTR = add(L"actCopyLTR", L"Mark for copy left to right", otCopyLTR, 8, mark(otCopyLTR));
  actCopyRTL = add(L"actCopyRTL", L"Mark for copy right to left", otCopyRTL, 9, mark(otCopyRTL));
  actMoveLTR = add(L"actMoveLTR", L"Mark for move left to right", otMoveLTR, 10, mark(otMoveLTR));
  actMoveRTL = add(L"actMoveRTL", L"Mark for move right to left", otMoveRTL, 11, mark(otMoveRTL));
  actClearOps = add(L"actClearOps", L"Mark as nothing to do", otNone, -1, mark(otNone));
  actDelLeft = add(L"actDelLeft", L"Suppress from left", otDelLeft, 17, del(otDelLeft));
  actDelRight = add(L"actDelRight", L"Suppress from right", otDelRight, 18, del(otDelRight));
  actDelBoth = add(L"actDelBoth", L"Suppress from both sides", otDelBoth, 20, del(otDelBoth));
  actCompareFiles =
      add(L"actCompareFiles", L"Compare files", otCompare, 12, [this](TObject*) { CompareFocusedFiles(); });
  actQuickViewLeft = add(L"actQuickViewLeft", L"Quick view left file", otQuickViewLeft, 13,
                         [this](TObject*) { RequestFile(true, false); });
  actQuickViewRight = add(L"actQuickViewRight", L"Quick view right file", otQuickViewRight, 14,
                          [this](TObject*) { RequestFile(false, false); });
  actEditLeft = add(L"actEditLeft", L"Edit left file", otEditLeft, 15, [this](TObject*) { RequestFile(true, true); });
  actEditRight =
      add(L"actEditRight", L"Edit right file", otEditRight, 16, [this](TObject*) { RequestFile(false, true); });
  // Tag otNone here is not a marking; UpdateActionStates skips this action, so it stays enabled.
  actSynchronize = add(L"actSynchronize", L"Synchronize", otNone, 21, [this](TObject*) { actSynchronizeExecute(); });
}

TVirtualStringTree* TFrameDiffDir::BuildTree(TPanel* Side, bool Left) {
  Side->SetBorderWidth(3);
  const TPathBar bar =
      NewPathBar(Side, Left ? L"pnlPathA" : L"pnlPathB", 26, Left, [this, Left](TObject*) { PickFolder(Left); });
  TEdit* edit = bar.Edit;
  (Left ? btnPathA : btnPathB) = bar.Button;
  // OpenFolder writes the edit back unless FSettingChecks is up. Raising it around the call stops
  // that write from firing this handler again and moving the caret while typing.
  edit->OnChange = [this, edit, Left](TObject*) {
    if (FSettingChecks) return;
    const std::wstring p = Trimmed(edit->Text());
    FSettingChecks = true;
    Left ? OpenFolder1(p) : OpenFolder2(p);
    FSettingChecks = false;
  };
  // Both edits get autocomplete rooted at the process's current directory whenever either one
  // takes focus.
  edit->OnEnter = [this](TObject*) {
    wchar_t dir[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, dir);
    SetPathAutoComplete(edPathA->Handle(), true, dir);
    SetPathAutoComplete(edPathB->Handle(), true, dir);
  };
  (Left ? edPathA : edPathB) = edit;

  auto* T = new TVirtualStringTree(Side);
  T->SetName(Left ? L"VTVDir" : L"VTVDir2");
  T->SetParent(Side);
  T->SetAlign(alClient);
  // A node's data is only a pointer into the model; the items stay owned by FModel.
  T->NodeDataSize = sizeof(TFolderDiffItem*);
  T->SetDefaultNodeHeight(kCompareRowHeight);
  T->SetImages(SysImages);
  T->SetSelectionOptions(toFullRowSelect | toMultiSelect);
  T->SetPaintOptions(toHideFocusRect | toShowButtons | toShowRoot | toShowTreeLines);
  T->Header().SetOptions(hoVisible | hoColumnResize);
  // The right tree's column 0 is the mark column, so its name, size and date columns start at 1;
  // first holds that offset for the handlers below.
  if (!Left) {
    TVirtualTreeColumn* c = T->Header().Add();
    c->SetWidth(kMarkColumn);
    c->SetText(L"");
  }
  const int first = Left ? 0 : 1;
  for (auto [text, width] : {std::pair{L"Item Name", 300}, {L"Size", 100}, {L"Date", 140}}) {
    TVirtualTreeColumn* c = T->Header().Add();
    c->SetText(text);
    c->SetWidth(width);
  }
  T->Header().Columns(first + 1)->SetAlignment(taRightJustify);
  T->Header().SetMainColumn(first);
  // Nodes are made lazily. Each one finds its item by its index in the parent's ChildrenItems, or
  // in the root list at top level, and records itself in the item's Node1 (left tree) or Node2
  // (right tree).
  T->OnInitNode = [this](TBaseVirtualTree* Sender, PVirtualNode Parent, PVirtualNode Node,
                         TVirtualNodeInitStates& States) {
    TFolderDiffItem* parent = Parent ? ItemOf(Sender, Parent) : nullptr;
    // An index past the list leaves a null item, which every handler below treats as an empty row.
    const std::vector<TFolderDiffItem*>& list = parent ? parent->ChildrenItems : FModel.FVTVRootList;
    TFolderDiffItem* it = Node->Index < list.size() ? list[Node->Index] : nullptr;
    *Sender->GetNodeData<TFolderDiffItem*>(Node) = it;
    if (!it) return;
    (Sender == VTVDir ? it->Node1 : it->Node2) = Node;
    // Items hidden by the filters start invisible; SetItemsVisibility handles nodes that already
    // exist.
    if (!it->ChildrenItems.empty()) States |= ivsHasChildren;
    if (!it->IsVisible) Sender->SetIsVisible(Node, false);
  };
  T->OnInitChildren = [this](TBaseVirtualTree* Sender, PVirtualNode Node, unsigned& Count) {
    TFolderDiffItem* it = ItemOf(Sender, Node);
    Count = it ? static_cast<unsigned>(it->ChildrenItems.size()) : 0;
  };
  // The back-link is cleared only when it still points at this node, so a newer node for the same
  // item keeps its link.
  T->OnFreeNode = [this](TBaseVirtualTree* Sender, PVirtualNode Node) {
    if (!Node->Data) return;
    TFolderDiffItem* it = *reinterpret_cast<TFolderDiffItem**>(Node->Data.get());
    if (it && (Sender == VTVDir ? it->Node1 : it->Node2) == Node) (Sender == VTVDir ? it->Node1 : it->Node2) = nullptr;
  };
  T->OnGetText = [this, Left, first](TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, TVSTTextType,
                                     std::wstring& Text) {
    Text.clear();
    TFolderDiffItem* it = ItemOf(Sender, Node);
    // Columns before first are the mark column, which has no text.
    if (!it || Column < first) return;
    const TFolderItem* side = Left ? it->FolderItem1 : it->FolderItem2;
    switch (Column - first) {
      // On the side where the item is missing, the name column shows its DisplayName and size and
      // date stay empty; folders never show a size.
      case 0: Text = side ? side->Name : it->DisplayName; break;
      case 1:
        if (side && !side->IsFolder) Text = FormatFileSize(255, static_cast<double>(side->Size));
        break;
      case 2:
        if (side) Text = DateTimeToStr(FileTimeToLocalDateTime(side->ModDate));
        break;
    }
  };
  T->OnGetImageIndex = [this, Left, first](TBaseVirtualTree* Sender, PVirtualNode Node, TVTImageKind Kind,
                                           TColumnIndex Column, bool& Ghosted, int& Index) {
    TFolderDiffItem* it = ItemOf(Sender, Node);
    if (!it || Column != first || (Kind != ikNormal && Kind != ikSelected)) return;
    // The icon index is looked up once and cached on the item, so both trees share it.
    if (it->IconIndex < 0)
      it->IconIndex = GetSysIconIndexOfName(it->DisplayName, false,
                                            it->IsFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
    Index = it->IconIndex;
    // The icon is ghosted on the side that lacks the item.
    Ghosted = !(Left ? it->FolderItem1 : it->FolderItem2);
  };
  T->OnBeforeCellPaint = [this](TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, TColumnIndex,
                                TVTCellPaintMode Mode, const RECT& CellRect, RECT&) {
    if (Mode == cpmPaint) PaintRow(Sender, Canvas, Node, CellRect);
  };
  T->OnPaintText = [this, Left](TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, TColumnIndex,
                                TVSTTextType) {
    TFolderDiffItem* it = ItemOf(Sender, Node);
    // A selected row takes the tree's own selection colours (focused or not).
    if (!it || Sender->Selected(Node)) return;
    // Text is coloured only on a background PaintRow fills with a row colour: item present only on
    // this side, or modified on both. The hatched side keeps the theme text colour.
    const bool coloured = (it->Existence == esLeft && Left) || (it->Existence == esRight && !Left) ||
                          (it->Existence == esBoth && it->Modified);
    TColor c = FClrThemeText;
    if (coloured) {
      const TColor bg = it->Existence == esLeft ? ColorDeleted : it->Existence == esRight ? ColorAdded : ColorModified;
      const COLORREF rgb = ColorToRGB(bg);
      // Picks readable text by brightness: a channel sum of at most 384 out of 765 gives white,
      // otherwise black. Example: red (255,0,0) sums 255 and gives white; (255,255,128) sums 638
      // and gives black.
      c = GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb) <= 384 ? clWhite : clBlack;
    }
    Canvas.Font().SetColor(c);
  };
  if (!Left) {
    T->OnAfterCellPaint = [this](TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, TColumnIndex Column,
                                 const RECT& R) {
      TFolderDiffItem* it = ItemOf(Sender, Node);
      if (!it || Column != 0) return;
      // Centres the mark picture in the cell. Example: a 20 px column and 16 px image give an
      // offset of 2.
      MarkImages->Draw(Canvas, R.left + (R.right - R.left - MarkImages->Width()) / 2,
                       R.top + (R.bottom - R.top - MarkImages->Height()) / 2, MarkPicture(*it));
    };
  }
  T->OnChange = [this, T](TBaseVirtualTree*, PVirtualNode Node) {
    CoupleSelection(T, Node);
    UpdateActionStates();
  };
  T->OnFocusChanged = [this, T](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex) {
    CoupleSelection(T, Node);
    lblDiffState->SetCaption(StatusText());
    UpdateActionStates();
  };
  // FCoupling stops the other tree's own scroll event from echoing back here.
  T->OnScroll = [this, T](TBaseVirtualTree*, int, int) {
    if (FCoupling) return;
    FCoupling = true;
    TVirtualStringTree* other = T == VTVDir ? VTVDir2 : VTVDir;
    other->SetOffsetY(T->OffsetY());
    FCoupling = false;
  };
  // Opening or closing a folder does the same to its twin in the other tree, under the same guard
  // against echoes.
  auto expand = [this, T](PVirtualNode Node, bool Value) {
    if (FCoupling) return;
    FCoupling = true;
    if (PVirtualNode twin = Twin(T, Node)) (T == VTVDir ? VTVDir2 : VTVDir)->SetExpanded(twin, Value);
    FCoupling = false;
  };
  T->OnExpanded = [expand](TBaseVirtualTree*, PVirtualNode Node) { expand(Node, true); };
  T->OnCollapsed = [expand](TBaseVirtualTree*, PVirtualNode Node) { expand(Node, false); };
  T->OnNodeDblClick = [this](TBaseVirtualTree*, const THitInfo&) { CompareFocusedFiles(); };
  if (!Left) {
    // A click in the mark column opens the action menu at the cell's top-right corner. The actions
    // are refreshed first so that the menu shows what the clicked row allows.
    T->OnNodeClick = [this, T](TBaseVirtualTree*, const THitInfo& Hit) {
      if (Hit.HitColumn != 0 || !Hit.HitNode) return;
      const RECT r = T->GetDisplayRect(Hit.HitNode, 0, false);
      POINT p{r.right, r.top};
      ::ClientToScreen(T->Handle(), &p);
      UpdateActionStates();
      PopupMenu1->Popup(p.x, p.y);
    };
  }
  return T;
}

TFolderDiffItem* TFrameDiffDir::ItemOf(TBaseVirtualTree* Tree, PVirtualNode Node) {
  // The root node and nodes without data have no item.
  if (!Node || Node == Tree->RootNode() || !Node->Data) return nullptr;
  return *reinterpret_cast<TFolderDiffItem**>(Node->Data.get());
}

void TFrameDiffDir::PaintRow(TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, const RECT& CellRect) {
  TFolderDiffItem* it = ItemOf(Sender, Node);
  // A selected row keeps the tree's selection colours, so that its text stays readable.
  if (!it || Sender->Selected(Node)) return;
  // The side that lacks the item is drawn hatched in the theme text colour. The side that has it
  // gets the deleted or added colour, and a modified item gets the modified colour in both trees.
  const bool left = Sender == VTVDir;
  TColor colour = FClrThemeBackGround;
  bool hatch = false;
  if (it->Existence == esLeft) {
    hatch = !left;
    colour = left ? ColorDeleted : FClrThemeText;
  } else if (it->Existence == esRight) {
    hatch = left;
    colour = left ? FClrThemeText : ColorAdded;
  } else if (it->Existence == esBoth && it->Modified) {
    colour = ColorModified;
  }
  RECT r = CellRect;
  // The fill reaches 2 px beyond the cell on every side.
  InflateRect(&r, 2, 2);
  if (hatch) {
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Brush().SetColor(FClrThemeBackGround);
    Canvas.FillRect(CellRect);
    // The background was just filled plainly, so with a transparent mode it shows between the
    // diagonal lines.
    SetBkMode(Canvas.Handle(), TRANSPARENT);
    Canvas.Brush().SetStyle(bsBDiagonal);
  } else {
    Canvas.Brush().SetStyle(bsSolid);
  }
  Canvas.Brush().SetColor(colour);
  Canvas.FillRect(r);
  // The brush goes back to solid so later painting on this canvas is not hatched.
  Canvas.Brush().SetStyle(bsSolid);
}

void TFrameDiffDir::Resize() {
  TFrame::Resize();
  RegisterDropTargets();
  // Reapplies the stored split. Example: 37 % of a 1000 px client gives 370 px.
  if (pnlLists && pnlLists->ClientWidth() > 0) pnlVT1->SetWidth(pnlLists->ClientWidth() * FSplitterRatioPerc / 100);
}

// ---- folders, options and runs --------------------------------------------------------------------

void TFrameDiffDir::ClearResults() {
  // The trees are cleared before the model so that OnFreeNode still finds live items.
  VTVDir->Clear();
  VTVDir2->Clear();
  FModel.Clear();
  lblDiffState->SetCaption(L"");
  for (TLabel* l : {stbLblMod, stbLblAdd, stbLblDel, stbLblTotalItems}) l->SetCaption(L"");
  ItemsModified = ItemsRightOnly = ItemsLeftOnly = 0;
}

void TFrameDiffDir::OpenFolder1(const std::wstring& Foldername) {
  // Reopening the loaded path does nothing. Any other path drops the results of both sides, since
  // they were paired with the old folder.
  if (Foldername == FModel.FFolderPath1 && !bFolderItems1Cleared) return;
  ClearResults();
  FModel.FFolderPath1 = Foldername;
  // Writing the edit fires its OnChange; FSettingChecks makes that handler return at once.
  if (!FSettingChecks) {
    FSettingChecks = true;
    edPathA->SetText(Foldername);
    FSettingChecks = false;
  }
  // An empty path marks the side as unset, and DoCompare refuses to run until both sides are set.
  bFolderItems1Cleared = Foldername.empty();
}

void TFrameDiffDir::OpenFolder2(const std::wstring& Foldername) {
  if (Foldername == FModel.FFolderPath2 && !bFolderItems2Cleared) return;
  ClearResults();
  FModel.FFolderPath2 = Foldername;
  if (!FSettingChecks) {
    FSettingChecks = true;
    edPathB->SetText(Foldername);
    FSettingChecks = false;
  }
  bFolderItems2Cleared = Foldername.empty();
}

void TFrameDiffDir::Reset() {
  // The paths are copied before ClearResults, since the reopen below reads them back.
  const std::wstring a = FModel.FFolderPath1, b = FModel.FFolderPath2;
  const bool both = !bFolderItems1Cleared && !bFolderItems2Cleared;
  ClearResults();
  // Raising both flags keeps OpenFolder from returning early on the unchanged paths. The reopen
  // lowers each flag again for a non-empty path; if either side was unset, both stay unset.
  bFolderItems1Cleared = bFolderItems2Cleared = true;
  if (both) {
    OpenFolder1(a);
    OpenFolder2(b);
  }
}

void TFrameDiffDir::ResetAndCompare() {
  // No new run while one goes on; options changed meanwhile stay in the settings for the next run.
  if (trdCompare) return;
  Reset();
  DoCompare();
}

void TFrameDiffDir::SyncChecks() {
  FSettingChecks = true;
  const TFolderCompareSettings& s = FModel.Settings;
  chkIgnoreNameCase->SetChecked(s.IgnoreNameCase);
  chkRecursive->SetChecked(s.Recursive);
  chkIgnoreDate->SetChecked(s.IgnoreDate);
  chkIgnoreContent->SetChecked(s.IgnoreContent);
  chkIgnoreReparse->SetChecked(s.IgnoreReparse);
  chkIgnoreHardLinks->SetChecked(s.IgnoreHardLinks);
  chkIgnoreOnlineOnly->SetChecked(s.IgnoreOnlineOnly);
  chkShowLeft->SetChecked(FFilters.ShowDiffOnLeft);
  chkShowRight->SetChecked(FFilters.ShowDiffOnRight);
  chkShowSimilar->SetChecked(FFilters.ShowSimilar);
  chkShowDiff->SetChecked(FFilters.ShowDiffOnBoth);
  cbFileMask->SetText(s.Mask);
  cbFileMaskExclude->SetText(s.MaskExclude);
  FSettingChecks = false;
}

void TFrameDiffDir::SetOption(bool TFolderCompareSettings::*Field, bool Value) {
  // Field names the setting to change. Example: SetRecursive passes
  // &TFolderCompareSettings::Recursive, so only that flag changes before the new run.
  FModel.Settings.*Field = Value;
  SyncChecks();
  ResetAndCompare();
}

void TFrameDiffDir::SetRecursive(bool V) { SetOption(&TFolderCompareSettings::Recursive, V); }
void TFrameDiffDir::SetIgnoreNameCase(bool V) { SetOption(&TFolderCompareSettings::IgnoreNameCase, V); }
void TFrameDiffDir::SetIgnoreContent(bool V) { SetOption(&TFolderCompareSettings::IgnoreContent, V); }
void TFrameDiffDir::SetIgnoreDate(bool V) { SetOption(&TFolderCompareSettings::IgnoreDate, V); }
void TFrameDiffDir::SetIgnoreReparse(bool V) { SetOption(&TFolderCompareSettings::IgnoreReparse, V); }
void TFrameDiffDir::SetIgnoreHardLinks(bool V) { SetOption(&TFolderCompareSettings::IgnoreHardLinks, V); }
void TFrameDiffDir::SetIgnoreOnlineOnly(bool V) { SetOption(&TFolderCompareSettings::IgnoreOnlineOnly, V); }

void TFrameDiffDir::SetMask(const std::wstring& V) {
  // An empty include mask becomes "*", so clearing the combo matches everything.
  FModel.Settings.Mask = V.empty() ? L"*" : V;
  SyncChecks();
  ResetAndCompare();
}

void TFrameDiffDir::SetMaskExclude(const std::wstring& V) {
  FModel.Settings.MaskExclude = V;
  SyncChecks();
  ResetAndCompare();
}

void TFrameDiffDir::SetShowDiffOnBoth(bool V) {
  // Display filters only change which rows show; no new run is needed.
  FFilters.ShowDiffOnBoth = V;
  SyncChecks();
  SetItemsVisibility();
}
void TFrameDiffDir::SetShowDiffOnLeft(bool V) {
  FFilters.ShowDiffOnLeft = V;
  SyncChecks();
  SetItemsVisibility();
}
void TFrameDiffDir::SetShowDiffOnRight(bool V) {
  FFilters.ShowDiffOnRight = V;
  SyncChecks();
  SetItemsVisibility();
}
void TFrameDiffDir::SetShowSimilar(bool V) {
  FFilters.ShowSimilar = V;
  SyncChecks();
  SetItemsVisibility();
}

void TFrameDiffDir::SetOptions(const TFolderCompareOptions& O) {
  // Takes the options without starting a run; the Reset below only happens when results exist.
  TFolderCompareSettings& s = FModel.Settings;
  s.IgnoreNameCase = O.IgnoreNameCase;
  s.IgnoreDate = O.IgnoreDate;
  s.IgnoreContent = O.IgnoreContent;
  s.Recursive = O.Recursive;
  s.IgnoreReparse = O.IgnoreReparse;
  s.IgnoreHardLinks = O.IgnoreHardLinks;
  s.IgnoreOnlineOnly = O.IgnoreOnlineOnly;
  FFilters.ShowDiffOnBoth = O.ShowDiffOnBoth;
  FFilters.ShowDiffOnLeft = O.ShowDiffOnLeft;
  FFilters.ShowDiffOnRight = O.ShowDiffOnRight;
  FFilters.ShowSimilar = O.ShowSimilar;
  SyncChecks();
  // Results of the old options would mislead; the next Compare runs with the new ones.
  if (!FModel.FFolderDiffItems.empty()) Reset();
}

TFolderCompareOptions TFrameDiffDir::Options() const {
  TFolderCompareOptions o;
  const TFolderCompareSettings& s = FModel.Settings;
  o.IgnoreNameCase = s.IgnoreNameCase;
  o.IgnoreDate = s.IgnoreDate;
  o.IgnoreContent = s.IgnoreContent;
  o.Recursive = s.Recursive;
  o.IgnoreReparse = s.IgnoreReparse;
  o.IgnoreHardLinks = s.IgnoreHardLinks;
  o.IgnoreOnlineOnly = s.IgnoreOnlineOnly;
  o.ShowDiffOnBoth = FFilters.ShowDiffOnBoth;
  o.ShowDiffOnLeft = FFilters.ShowDiffOnLeft;
  o.ShowDiffOnRight = FFilters.ShowDiffOnRight;
  o.ShowSimilar = FFilters.ShowSimilar;
  return o;
}

void TFrameDiffDir::DoCompare() {
  SyncChecks();
  // The boxes are refreshed first, even when no run follows. No run starts while one is going on
  // or while either side is unset.
  if (trdCompare || bFolderItems1Cleared || bFolderItems2Cleared) return;
  const std::wstring& a = FModel.FFolderPath1;
  const std::wstring& b = FModel.FFolderPath2;
  // Comparing a folder with itself is refused with a warning.
  if (a == b) {
    ShowTaskMessageBox(GetLangConstant(L"QZDiffSamePath"), MB_ICONWARNING);
    return;
  }
  // The first side whose folder is missing is reported, and its edit is selected and focused for
  // correction.
  for (bool left : {true, false}) {
    const std::wstring& p = left ? a : b;
    if (FolderExists(p)) continue;
    ShowTaskMessageBox(GetLangConstant(left ? L"QZDiffErrLeftPath" : L"QZDiffErrRightPath") + L"\r\n" + p,
                       MB_ICONWARNING);
    TEdit* e = left ? edPathA : edPathB;
    e->SelectAll();
    if (ControlCanFocus(e)) e->SetFocus();
    return;
  }
  // The progress dialog is made once and kept for later runs, so ApplyTextScale can rescale it
  // too.
  if (!FProgress) {
    FProgress = new TformComparisonProgress(this);
    ScaleToFrameFont(FProgress);
  }
  // The worker reads FModel and the dialog by reference, so neither may change or go until
  // OnTerminate has run.
  trdCompare = new TTrdCompare(FModel, *FProgress);
  trdCompare->OnTerminate = [this](TThread* T) { CompareThreadTerminated(static_cast<TTrdCompare*>(T)); };
  // Every dialog field is reset before Start, because the dialog may still hold the values of the
  // previous run.
  FProgress->ThreadRunning = trdCompare;
  FProgress->SetIgnoreContent(FModel.Settings.IgnoreContent);
  FProgress->SetLabelIgnoreContent(chkIgnoreContent->Caption());
  FProgress->SetCompareAborted(false);
  FProgress->ThreadFinished = false;
  FProgress->SetItemsTotal(0);
  FProgress->SetItemsCompared(0);
  // The worker starts before ShowModal, and ShowModal returns only when CompareThreadTerminated
  // closes the dialog; by then the trees are filled or reset.
  trdCompare->Start();
  // A restart (the content switch) runs under the dialog already showing.
  if (FProgress->Visible()) return;
  FProgress->ShowModal();
  // The worker reports an unreadable root as 1 for the left side and any other nonzero value for
  // the right; CompareThreadTerminated keeps this value across its Reset.
  if (FModel.RootUnreadable) {
    const bool left = FModel.RootUnreadable == 1;
    const std::wstring p = left ? a : b;
    Reset();
    ShowTaskMessageBox(GetLangConstant(left ? L"QZDiffErrLeftPath" : L"QZDiffErrRightPath") + L"\r\n" + p,
                       MB_ICONWARNING);
    return;
  }
  // Rows are shown or hidden only after the tree is filled, which CompareThreadTerminated did
  // before closing the dialog.
  UpdateStatusBar();
  SetItemsVisibility();
}

void TFrameDiffDir::UpdateStatusBar() {
  // Counts run over the model's full list, including rows inside folders not yet opened.
  ItemsLeftOnly = ItemsRightOnly = ItemsModified = 0;
  for (auto& d : FModel.FFolderDiffItems) {
    if (d->Existence == esLeft) ++ItemsLeftOnly;
    if (d->Existence == esRight) ++ItemsRightOnly;
    if (d->Existence == esBoth && d->Modified) ++ItemsModified;
  }
  // With nothing listed on either side, the counters are zeroed but the captions are left as they
  // are.
  if (FModel.FFolderDiffItems.empty() && FModel.FFolderItems1.empty() && FModel.FFolderItems2.empty()) return;
  stbLblMod->SetCaption(L" " + GetLangConstant(L"QZDiffModified") + L" " + std::to_wstring(ItemsModified));
  stbLblAdd->SetCaption(L" " + GetLangConstant(L"QZDiffRightOnly") + L" " + std::to_wstring(ItemsRightOnly));
  stbLblDel->SetCaption(L" " + GetLangConstant(L"QZDiffLeftOnly") + L" " + std::to_wstring(ItemsLeftOnly));
  auto side = [](std::int64_t Folders, std::int64_t Files, std::int64_t Size) {
    return GetLangConstantFmt(L"QZListStats", {std::to_wstring(Folders + Files), std::to_wstring(Folders),
                                               std::to_wstring(Files), FormatFileSize(255, static_cast<double>(Size))});
  };
  // Example shape: left side statistics, then " <> ", then the right side's, with the read error
  // count added when there is one.
  std::wstring total = L" " + side(FModel.ItemsTotalFoldersA, FModel.ItemsTotalFilesA, FModel.ItemsTotalFileSizeA) +
                       L" <> " + side(FModel.ItemsTotalFoldersB, FModel.ItemsTotalFilesB, FModel.ItemsTotalFileSizeB);
  if (FModel.ReadErrors > 0)
    total += L" \u2022 " + GetLangConstantFmt(L"QZDiffReadErrors", {std::to_wstring(FModel.ReadErrors)});
  stbLblTotalItems->SetCaption(total);
}

void TFrameDiffDir::CompareThreadTerminated(TTrdCompare* Thread) {
  FLastRunCompleted = Thread->Completed();
  // Completed also fails when a root could not be listed, so an unreadable folder takes the same
  // path as an abort.
  const bool aborted = FProgress->CompareAborted() || !Thread->Completed();
  if (!aborted) {
    FillTree();
    FProgress->ThreadFinished = true;
    FProgress->Close();
    trdCompare = nullptr;
  } else if (FProgress->CompareAborted() && FProgress->IgnoreContent() != FModel.Settings.IgnoreContent) {
    // The dialog stays open with ThreadFinished false; DoCompare sees it visible and starts the
    // new worker under it without a second ShowModal.
    trdCompare = nullptr;
    SetIgnoreContent(FProgress->IgnoreContent());
  } else {
    // Reset clears the model, so the unreadable-root report is put back for DoCompare to read
    // after ShowModal returns.
    const int unreadable = FModel.RootUnreadable;
    Reset();
    FModel.RootUnreadable = unreadable;
    FProgress->ThreadFinished = true;
    FProgress->Close();
    trdCompare = nullptr;
  }
}

void TFrameDiffDir::FillTree() {
  for (TVirtualStringTree* t : {VTVDir, VTVDir2}) {
    t->Clear();
    // Only the root counts are set; deeper nodes are made on demand by OnInitNode and
    // OnInitChildren.
    t->SetRootNodeCount(static_cast<unsigned>(FModel.FVTVRootList.size()));
  }
  // Focusing the first row also focuses its twin through CoupleSelection.
  if (PVirtualNode first = VTVDir->GetFirst()) FocusNode(VTVDir, first);
}

void TFrameDiffDir::SetItemsVisibility() {
  // The model's IsVisible flags are computed first, then copied onto the nodes already made. Nodes
  // made later read the flag in OnInitNode.
  Screen.SetCursor(crHourGlass);
  ::SetItemsVisibility(FModel.FFolderDiffItems, FFilters);
  VTVDir->BeginUpdate();
  VTVDir2->BeginUpdate();
  // Items whose folder was never opened have no nodes, so their null back-links are skipped.
  for (auto& d : FModel.FFolderDiffItems) {
    if (d->Node1) VTVDir->SetIsVisible(static_cast<PVirtualNode>(d->Node1), d->IsVisible);
    if (d->Node2) VTVDir2->SetIsVisible(static_cast<PVirtualNode>(d->Node2), d->IsVisible);
  }
  VTVDir2->EndUpdate();
  VTVDir->EndUpdate();
  Screen.SetCursor(crDefault);
  PVirtualNode f = VTVDir->FocusedNode();
  // A focused row that became hidden hands focus to its nearest visible ancestor, else to the next
  // visible row, else to the first visible one.
  if (f && !VTVDir->FullyVisible(f)) {
    PVirtualNode p = f->Parent;
    while (p && p != VTVDir->RootNode() && !VTVDir->FullyVisible(p)) p = p->Parent;
    PVirtualNode next = (p && p != VTVDir->RootNode()) ? p : VTVDir->GetNextVisible(f);
    if (!next) next = VTVDir->GetFirstVisible();
    if (next) FocusNode(VTVDir, next);
  }
}

// ---- coupled trees --------------------------------------------------------------------------------

PVirtualNode TFrameDiffDir::Twin(TVirtualStringTree* From, PVirtualNode Node) {
  if (!Node || Node == From->RootNode()) return nullptr;
  // Records the child index of each level from Node up to the root; both trees are built from the
  // same lists, so the same indexes lead to the twin. Example: [1,3] reversed is the root's child
  // 3, then its child 1.
  std::vector<unsigned> path;
  for (PVirtualNode n = Node; n && n != From->RootNode(); n = n->Parent) path.push_back(n->Index);
  TVirtualStringTree* other = From == VTVDir ? VTVDir2 : VTVDir;
  PVirtualNode n = other->RootNode();
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    // Returns null when the other tree lacks a child at that index, for example while a folder
    // there has not yet been opened.
    if (*it >= other->ChildCount(n)) return nullptr;
    // GetNodeByIndex takes null for the root level.
    n = other->GetNodeByIndex(n == other->RootNode() ? nullptr : n, *it);
    if (!n) return nullptr;
  }
  return n;
}

void TFrameDiffDir::CoupleSelection(TVirtualStringTree* From, PVirtualNode Changed) {
  if (FCoupling) return;
  FCoupling = true;
  // Selecting and focusing in the other tree fire its own change handlers. FCoupling makes them
  // return, so the mirroring never loops.
  TVirtualStringTree* other = From == VTVDir ? VTVDir2 : VTVDir;
  other->ClearSelection();
  for (PVirtualNode n = From->GetFirstSelected(); n; n = From->GetNextSelected(n))
    if (PVirtualNode t = Twin(From, n)) other->SetSelected(t, true);
  PVirtualNode focus = From->FocusedNode();
  // Without a focused node, the node that just changed is mirrored instead.
  if (!focus) focus = Changed;
  if (PVirtualNode t = Twin(From, focus)) {
    other->SetFocusedNode(t);
    other->SetSelected(t, From->Selected(focus));
  }
  FCoupling = false;
  lblDiffState->SetCaption(StatusText());
}

void TFrameDiffDir::FocusNode(TVirtualStringTree* Tree, PVirtualNode Node) {
  // The old focus is unselected explicitly before the whole selection is cleared.
  if (PVirtualNode f = Tree->FocusedNode()) Tree->SetSelected(f, false);
  Tree->ClearSelection();
  Tree->SetFocusedNode(Node);
  Tree->SetSelected(Node, true);
  Tree->ScrollIntoView(Node, true);
  CoupleSelection(Tree, Node);
}

std::wstring TFrameDiffDir::StatusText() const {
  // The right tree's focus is read first; both normally agree through coupling.
  PVirtualNode f = VTVDir2->FocusedNode();
  if (!f) f = VTVDir->FocusedNode();
  if (!f || !f->Data) return L"";
  const TFolderDiffItem* it = *reinterpret_cast<TFolderDiffItem**>(f->Data.get());
  return it ? DiffStatusText(*it) : L"";
}

std::vector<PVirtualNode> TFrameDiffDir::AllRows(bool SelectedOnly) {
  std::vector<PVirtualNode> rows;
  // The right tree is the reference for selection and walking; its selection mirrors the left one.
  if (SelectedOnly) {
    for (PVirtualNode n = VTVDir2->GetFirstSelected(); n; n = VTVDir2->GetNextSelected(n)) rows.push_back(n);
    return rows;
  }
  for (PVirtualNode n = VTVDir2->GetFirst(); n; n = VTVDir2->GetNext(n)) rows.push_back(n);
  return rows;
}

void TFrameDiffDir::FocusDiff(bool Forward, bool FromEnd) {
  std::vector<PVirtualNode> rows = AllRows(false);
  if (rows.empty()) {
    MessageBeep(0);
    return;
  }
  // at is the index to step from. From the end it lies one step outside the list, so the first
  // step lands on row 0 going forward or on the last row going back. Example: five rows going back
  // start at 5 and test row 4 first.
  std::ptrdiff_t at;
  if (FromEnd) {
    at = Forward ? -1 : static_cast<std::ptrdiff_t>(rows.size());
  } else {
    // With nothing focused, the first row is focused and the search starts after it, so that row
    // itself is not tested.
    PVirtualNode f = VTVDir2->FocusedNode();
    if (!f) {
      FocusNode(VTVDir2, rows.front());
      f = rows.front();
    }
    // A focused node missing from the list gives rows.size(): going forward ends at once with a
    // beep, and going back starts at the last row.
    at = std::find(rows.begin(), rows.end(), f) - rows.begin();
  }
  // The first row in the chosen direction that IsDifference accepts gets the focus; reaching
  // either end beeps.
  for (std::ptrdiff_t i = at + (Forward ? 1 : -1); i >= 0 && i < static_cast<std::ptrdiff_t>(rows.size());
       i += Forward ? 1 : -1) {
    TFolderDiffItem* it = ItemOf(VTVDir2, rows[static_cast<size_t>(i)]);
    if (it && IsDifference(*it)) {
      // A row inside a collapsed folder shows once its folders open.
      for (PVirtualNode p = rows[static_cast<size_t>(i)]->Parent; p && p != VTVDir2->RootNode(); p = p->Parent)
        VTVDir2->SetExpanded(p, true);
      FocusNode(VTVDir2, rows[static_cast<size_t>(i)]);
      return;
    }
  }
  MessageBeep(0);
}

void TFrameDiffDir::FocusFirstDiff() { FocusDiff(true, true); }
void TFrameDiffDir::FocusLastDiff() { FocusDiff(false, true); }
void TFrameDiffDir::FocusNextDiff() { FocusDiff(true, false); }
void TFrameDiffDir::FocusPrevDiff() { FocusDiff(false, false); }

// ---- marks, requests and synchronisation ------------------------------------------------------------

void TFrameDiffDir::MarkOperation(int Tag, bool AllRows_) {
  VTVDir2->BeginUpdate();
  // Writes the operation into the item and then into every child node already made, recursing
  // through each node's Made children.
  std::function<void(PVirtualNode, TOperationTodo)> markRows = [&](PVirtualNode N, TOperationTodo Op) {
    if (TFolderDiffItem* it = ItemOf(VTVDir2, N)) it->OperationTodo = Op;
    // Only the rows made so far (folders opened at least once) carry the mark below.
    for (auto& [index, child] : N->Made) markRows(child.get(), Op);
  };
  // AllRows_ false gives the selected rows only; true gives every row of the right tree.
  for (PVirtualNode n : AllRows(!AllRows_)) {
    TFolderDiffItem* it = ItemOf(VTVDir2, n);
    if (!it) continue;
    // A row that does not allow the operation gets its mark cleared to otNone, not kept.
    markRows(n, OperationAllowed(Tag, *it) ? static_cast<TOperationTodo>(Tag) : otNone);
  }
  VTVDir2->EndUpdate();
  // Repaints the mark column, whose pictures come from OperationTodo.
  VTVDir2->Invalidate();
}

void TFrameDiffDir::CopyDiffLTR(bool OnlySelectedDiff) { MarkOperation(otCopyLTR, !OnlySelectedDiff); }
void TFrameDiffDir::CopyDiffRTL(bool OnlySelectedDiff) { MarkOperation(otCopyRTL, !OnlySelectedDiff); }

void TFrameDiffDir::UpdateActionStates() {
  TAction* acts[] = {actCopyLTR,        actCopyRTL,  actMoveLTR,   actMoveRTL,      actClearOps,
                     actDelLeft,        actDelRight, actDelBoth,   actCompareFiles, actQuickViewLeft,
                     actQuickViewRight, actEditLeft, actEditRight, actSynchronize};
  for (TAction* a : acts) a->SetEnabled(true);
  // Counting stops at 2, which is all the test below needs.
  int selected = 0;
  for (PVirtualNode n = VTVDir2->GetFirstSelected(); n && selected < 2; n = VTVDir2->GetNextSelected(n)) ++selected;
  // With several rows selected, the single-file actions are disabled and the marking actions stay
  // enabled, since MarkOperation checks each row itself.
  if (selected >= 2) {
    for (TAction* a : {actCompareFiles, actQuickViewLeft, actQuickViewRight, actEditLeft, actEditRight})
      a->SetEnabled(false);
    return;
  }
  // With no focused row, the item is null and every action but Synchronize is disabled.
  TFolderDiffItem* it = ItemOf(VTVDir2, VTVDir2->FocusedNode());
  for (TAction* a : acts) {
    if (a == actSynchronize) continue;
    a->SetEnabled(it && OperationAllowed(static_cast<int>(a->Tag), *it));
  }
}

void TFrameDiffDir::CompareFocusedFiles() {
  // Only runs when a handler is set and both trees have a focused row; only a file present on both
  // sides is compared.
  if (!OnFileCompareWanted || !VTVDir->FocusedNode() || !VTVDir2->FocusedNode()) return;
  TFolderDiffItem* it = ItemOf(VTVDir, VTVDir->FocusedNode());
  if (!it || it->IsFolder || it->Existence != esBoth) return;
  // Both paths go out in long form when they reach MAX_PATH.
  OnFileCompareWanted(ForRequest(it->FolderItem1->AbsolutePath), ForRequest(it->FolderItem2->AbsolutePath));
}

void TFrameDiffDir::RequestFile(bool Left, bool Edit) {
  const auto& event = Edit ? OnEditWanted : OnQuickViewWanted;
  if (!event) return;
  TFolderDiffItem* it = ItemOf(VTVDir, VTVDir->FocusedNode());
  if (!it || it->IsFolder) return;
  const TFolderItem* side = Left ? it->FolderItem1 : it->FolderItem2;
  // Folders, a side where the item is absent, and undetermined rows are not opened.
  if (!side || (Left ? it->Existence == esRight : it->Existence == esLeft) || it->Existence == esUnk) return;
  event(side->AbsolutePath);
}

void TFrameDiffDir::ShowSyncDialog(TfrmDiffOps& Dialog) {
  ScaleToFrameFont(&Dialog);
  // OnSyncDialog, when set, stands in for the modal dialog.
  if (OnSyncDialog)
    OnSyncDialog(Dialog);
  else
    Dialog.ShowModal();
  // The folders may have changed, so the comparison runs again whatever the dialog did.
  ResetAndCompare();
}

void TFrameDiffDir::actSynchronizeExecute() {
  TSyncLists l;
  BuildCopyMoveLists(FModel, l);
  // The dialog has no owner; unique_ptr frees it when this method returns.
  std::unique_ptr<TfrmDiffOps> d(new TfrmDiffOps(nullptr));
  d->SetRightDest(FModel.FFolderPath2);
  d->SetLeftDest(FModel.FFolderPath1);
  d->lstCopyLTR = l.CopyLTR;
  d->lstCopyRTL = l.CopyRTL;
  d->lstMoveLTR = l.MoveLTR;
  d->lstMoveRTL = l.MoveRTL;
  d->SetOperation(soMove);
  ShowSyncDialog(*d);
}

void TFrameDiffDir::ExecuteDeletions() {
  TSyncLists l;
  BuildDeletionLists(FModel, l);
  std::unique_ptr<TfrmDiffOps> d(new TfrmDiffOps(nullptr));
  d->SetRightDest(FModel.FFolderPath2);
  d->SetLeftDest(FModel.FFolderPath1);
  d->lstDelL = l.DelL;
  d->lstDelR = l.DelR;
  d->SetOperation(soDelete);
  ShowSyncDialog(*d);
}

void TFrameDiffDir::PickFolder(bool Left) {
  // The picker starts at the side's current path and opens the chosen folder only when the user
  // confirms.
  std::wstring folder = Left ? FModel.FFolderPath1 : FModel.FFolderPath2;
  if (SelectDirectory(GetLangConstant(Left ? L"QZDiffSelectLeftFolder" : L"QZDiffSelectRightFolder"), L"", folder,
                      Handle()))
    Left ? OpenFolder1(folder) : OpenFolder2(folder);
}

void TFrameDiffDir::SaveDiffReport(const std::wstring& ReportPath) { SaveFolderDiffReport(FModel, ReportPath); }

void TFrameDiffDir::ApplyTextScale(int OldScalePercent, int NewScalePercent) {
  if (OldScalePercent <= 0 || NewScalePercent <= 0 || OldScalePercent == NewScalePercent) return;
  // MulDiv rounds the scaled value. Example: 300 px going from 100 % to 125 % gives 375.
  auto s = [&](int V) { return MulDiv(V, NewScalePercent, OldScalePercent); };
  pnlOptions->SetLeft(s(pnlOptions->Left()));
  pnlOptions->SetWidth(s(pnlOptions->Width()));
  lblDiffState->Font().SetSize(s(lblDiffState->Font().Size()));
  MarkImages->SetScalePercent(s(MarkImages->ScalePercent()));
  tbDiffDir->SetImages(MarkImages);  // its buttons are laid out again for the new size
  for (TVirtualStringTree* t : {VTVDir, VTVDir2}) {
    t->SetDefaultNodeHeight(s(t->DefaultNodeHeight()));
    t->Header().SetHeight(s(t->Header().Height()));
    // The name column is 0 in the left tree and 1 in the right, behind the mark column.
    const int nameColumn = t == VTVDir ? 0 : 1;
    t->Header().Columns(nameColumn)->SetWidth(s(t->Header().Columns(nameColumn)->Width()));
  }
  // The right tree's mark column is scaled on its own.
  VTVDir2->Header().Columns(0)->SetWidth(s(VTVDir2->Header().Columns(0)->Width()));
  for (TEdit* e : {edPathA, edPathB}) e->Font().SetSize(s(e->Font().Size()));
  for (TButton* b : {btnPathA, btnPathB}) b->SetWidth(s(b->Width()));
  // The progress dialog is kept from run to run, and may be showing now: it follows too.
  if (FProgress) FProgress->ScaleBy(NewScalePercent, OldScalePercent);
  VTVDir->Invalidate();
  VTVDir2->Invalidate();
}

void TFrameDiffDir::ScaleToFrameFont(TCustomForm* Dialog) {
  // Two steps: first the ratio of the frame's font size to the dialog's, then the change in text
  // scale since the frame was made. Example: frame 10 pt, dialog 8 pt gives ScaleBy(10, 8), a 125
  // % enlargement.
  const int mine = Font().Size(), its = Dialog->Font().Size();
  if (mine > 0 && its > 0 && mine != its) Dialog->ScaleBy(mine, its);
  const int scale = TTextScaleMonitor::Instance().CurrentScale();
  if (scale > 0 && FTextScaleAtCreate > 0 && scale != FTextScaleAtCreate) Dialog->ScaleBy(scale, FTextScaleAtCreate);
}

// ---- what the window holds ------------------------------------------------------------------------

TDiffFolderFrame::TDiffFolderFrame(TFrameDiffDir* Frame) : F(Frame) {
  // The frame's requests are forwarded through this object's handlers, tested at call time, so
  // handlers assigned after construction still take effect.
  F->OnEditWanted = [this](const std::wstring& P) {
    if (OnEditWanted) OnEditWanted(P);
  };
  F->OnQuickViewWanted = [this](const std::wstring& P) {
    if (OnQuickViewWanted) OnQuickViewWanted(P);
  };
  F->OnFileCompareWanted = [this](const std::wstring& A, const std::wstring& B) {
    if (OnFileCompareWanted) OnFileCompareWanted(A, B);
  };
}

// The frame itself is what the window places and shows.
TControl* TDiffFolderFrame::Control() { return F; }
void TDiffFolderFrame::ApplyTextScale(int OldScalePercent, int NewScalePercent) {
  F->ApplyTextScale(OldScalePercent, NewScalePercent);
}
void TDiffFolderFrame::SetRowColors(TColor Added, TColor Deleted, TColor Modified) {
  // These colours are read at the next paint of the rows.
  F->ColorAdded = Added;
  F->ColorDeleted = Deleted;
  F->ColorModified = Modified;
}
void TDiffFolderFrame::SetThemeColors(const TDiffThemeColors& C) {
  F->FClrThemeBackGround = C.BackGround;
  F->FClrThemeText = C.Text;
  F->FClrThemeFocusedBackGround = C.FocusedBackGround;
  F->FClrThemeFocusedText = C.FocusedText;
  F->FClrThemeSelectedBackground = C.SelectedBackground;
  F->FClrThemeSelectedText = C.SelectedText;
  // Repaints both trees so the new theme colours show at once.
  F->VTVDir->Invalidate();
  F->VTVDir2->Invalidate();
}
TAction* TDiffFolderFrame::SynchronizeAction() { return F->actSynchronize; }
