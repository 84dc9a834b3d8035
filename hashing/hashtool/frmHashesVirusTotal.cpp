// The hash tool's VirusTotal part: the look-up at the end of a run, the summary and per-file
// panels beside the grid, the upload of one file and the key dialog.
#include <windows.h>
#include <shellapi.h>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/uQZImages.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "hashing/hashtool/frmHashes.h"
#include "hashing/hashtool/frmVirusTotalKey.h"
#include "platform/net/HttpClient.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ControlMakers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"
#include "platform/vtree/VirtualTrees.h"

namespace {

constexpr std::int64_t MaxUploadBytes = 33554432;  // 32 MB: larger files are refused

// The five verdict pictures, each in the colour that says it.
void FillVerdictImages(TImageList& List) {
  // The strip is chosen for the list's image width, so the pictures fit the list; when there is no
  // strip for that width the list stays empty.
  const int Px = List.Width();
  const TQZImageStrip Strip = QZImageStripFor(Px);
  if (Strip.Count == 0) return;
  // The list takes the pictures in this order, so a picture's place in the list is its place in
  // this table.
  const struct {
    int Image;
    COLORREF Color;
  } Pictures[5] = {{qziVTManyPositives, RGB(200, 30, 30)},
                   {qziVTClean, RGB(30, 140, 60)},
                   {qziVTNoAnswer, RGB(110, 110, 110)},
                   {qziVTFewPositives, RGB(220, 130, 0)},
                   {qziVTQueued, RGB(40, 100, 200)}};
  // Each bitmap is made from the strip with one picture tinted in its colour; TGdiObject releases
  // the handle at the end of each loop step.
  for (const auto& P : Pictures)
    if (TGdiObject<HBITMAP> B{MakeQZImageBitmap(Strip, {P.Image}, P.Color)}) List.AddStrip(B.get());
}

}  // namespace

// Every warning and error of the VirusTotal part goes through here, so a test that sets OnMessage
// gets the text and flags instead of a box.
void TformHashes::Message(const std::wstring& Text, UINT Flags) {
  if (OnMessage)
    OnMessage(Text, Flags);
  else
    ShowTaskMessageBox(Text, Flags);
}

// The panel and splitter are made hidden at the right of the results page, and the report group
// fills whatever height the summary leaves. The key dialog is made once here and reused for every
// later change of key.
void TformHashes::BuildVirusTotalPanel() {
  pnlVirusTotal = new TPanel(tsResults);
  pnlVirusTotal->SetName(L"pnlVirusTotal");
  pnlVirusTotal->SetParent(tsResults);
  pnlVirusTotal->SetBevelOuter(bvNone);
  pnlVirusTotal->SetCaption(std::wstring());
  pnlVirusTotal->SetWidth(330);
  pnlVirusTotal->SetAlign(alRight);
  pnlVirusTotal->SetVisible(false);
  splVirusTotal = new TSplitter(tsResults);
  splVirusTotal->SetParent(tsResults);
  splVirusTotal->SetAlign(alRight);
  splVirusTotal->SetVisible(false);
  // The height only counts for alTop groups; the alClient report group passes 0.
  auto Group = [this](const wchar_t* Name, const wchar_t* Caption, int H, TAlign Align) {
    auto* G = new TGroupBox(pnlVirusTotal);
    G->SetName(Name);
    G->SetParent(pnlVirusTotal);
    G->SetCaption(Caption);
    G->SetHeight(H);
    G->SetAlign(Align);
    return G;
  };
  // The labels have a fixed size of 308 at x 10 and wrap, which leaves 12 pixels of the 330-wide
  // panel free on the right. Accelerator characters are off, so an ampersand in a file name shows
  // as typed.
  auto Label = [](TWinControl* Parent, const wchar_t* Name, int Y, int H) {
    auto* L = new TLabel(Parent);
    L->SetName(Name);
    L->SetParent(Parent);
    L->SetAutoSize(false);
    L->SetWordWrap(true);
    L->SetShowAccelChar(false);
    L->SetBounds(10, Y, 308, H);
    return L;
  };
  gbVTSummary = Group(L"gbVTSummary", L"VirusTotal Report Summary", 110, alTop);
  lblVTNumberOfFilesSubmitted = Label(gbVTSummary, L"lblVTNumberOfFilesSubmitted", 20, 18);
  lblVTNumberOfReports = Label(gbVTSummary, L"lblVTNumberOfReports", 40, 18);
  lblVTNbrPositives = Label(gbVTSummary, L"lblVTNbrPositives", 60, 18);
  lblVTUnknownFiles = Label(gbVTSummary, L"lblVTUnknownFiles", 80, 18);
  gbVTReport = Group(L"gbVTReport", L"VirusTotal Report for ", 0, alClient);
  lblVTReportSelectOneFile = Label(gbVTReport, L"lblVTReportSelectOneFile", 20, 18);
  lblVTReportFileName = Label(gbVTReport, L"lblVTReportFileName", 20, 52);
  lblVTReportScanResult = Label(gbVTReport, L"lblVTReportScanResult", 76, 52);
  lblVTReportLink = Label(gbVTReport, L"lblVTReportLink", 132, 36);
  // The address is kept in the label's hint by SetVTLink, so clicking a label that has no link
  // does nothing.
  lblVTReportLink->OnClick = [this](TObject*) {
    const std::wstring Url = lblVTReportLink->Hint();
    if (Url.empty()) return;
    if (OnOpenLink)
      OnOpenLink(Url);
    else
      ShellExecuteW(nullptr, L"open", Url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  };
  // Its top of 172 is the link label's bottom plus 4 (132 + 36 + 4), the same place
  // ShowVTReportForSelection works out for it.
  btnSubmitToVT = NewButton(gbVTReport, L"btnSubmitToVT", L"Submit to VirusTotal", 10, 172, 180);
  btnSubmitToVT->SetVisible(false);
  btnSubmitToVT->OnClick = [this](TObject*) { btnSubmitToVTClick(); };
  imglVirusTotal = new TImageList(this);
  imglVirusTotal->SetName(L"imglVirusTotal");
  FillVerdictImages(*imglVirusTotal);
  frmVirusTotalKey = new TfrmVirusTotalKey(this);
}

// An empty answer clears the saved key, so later look-ups use whatever key a new TVirusTotal
// starts with.
void TformHashes::btnVTChangeAPIKeyClick() {
  VTAPIKey = AskVirusTotalKey(*frmVirusTotalKey, VTAPIKey, OnShowKeyDialog);
}

// Clears the four summary labels and the four report labels, takes the address off the link label
// and hides the upload button.
void TformHashes::ResetVTLabels() {
  for (TLabel* L : {lblVTNumberOfFilesSubmitted, lblVTNumberOfReports, lblVTNbrPositives, lblVTUnknownFiles,
                    lblVTReportSelectOneFile, lblVTReportFileName, lblVTReportScanResult, lblVTReportLink})
    L->SetCaption(std::wstring());
  SetVTLink(std::wstring());
  btnSubmitToVT->SetVisible(false);
}

// The positives text takes two numbers: the count of positive verdicts, then the count of scans.
void TformHashes::ShowVTSummary() {
  const TVTCounters& C = VTCounters;
  lblVTNumberOfFilesSubmitted->SetCaption(GetLangConstantFmt(L"QZHashVTReportSubmitted", {C.iVTNbrSubmission}));
  lblVTNumberOfReports->SetCaption(GetLangConstantFmt(L"QZHashVTReportReturned", {C.iVTNbrReported}));
  lblVTNbrPositives->SetCaption(GetLangConstantFmt(L"QZHashVTReportPositives", {C.iVTNbrPositive, C.iVTNbrScans}));
  lblVTUnknownFiles->SetCaption(GetLangConstantFmt(L"QZHashVTReportUnknown", {C.iVTNbrOfUnk}));
}

// The hint also stores the address that a click opens. The underline, the hand cursor and the hint
// appear only when there is an address.
void TformHashes::SetVTLink(const std::wstring& Url) {
  lblVTReportLink->SetHint(Url);
  lblVTReportLink->SetShowHint(!Url.empty());
  lblVTReportLink->SetCursor(Url.empty() ? crDefault : crHandPoint);
  lblVTReportLink->Font().SetStyle(Url.empty() ? 0u : static_cast<unsigned>(fsUnderline));
}

// The progress panel is shown and the message loop run once, so that the caption paints before the
// request blocks.
void TformHashes::VirusTotalLookup() {
  lblFolderListing->SetCaption(GetLangConstant(L"QZHashVTFetchingReports"));
  pnlFolderListingProgress->SetVisible(true);
  Application.ProcessMessages();
  // PrepareVTLookup returns the digests to ask about and fills VTCounters. An empty list means
  // nothing is sent, and the panel is only hidden again.
  const std::vector<std::wstring> Digests =
      PrepareVTLookup(HashList, VTCounters, GetLangConstant(L"QZHashVTStatusNoResponse"));
  if (!Digests.empty()) {
    TVirusTotal VT;
    // A saved key replaces the object's own one; when neither gives a key, the user is warned and
    // nothing is sent.
    if (!VTAPIKey.empty()) VT.SetAPIKey(VTAPIKey);
    if (VT.APIKey().empty()) {
      // No key: nothing is sent.
      Message(GetLangConstant(L"QZHashVTNoKey"), MB_OK | MB_ICONWARNING);
    } else {
      for (const std::wstring& D : Digests) VT.AddHashResource(D);
      if (VT.Execute()) {
        // This is taken before the reports are applied: an answer that succeeds but holds no
        // report objects still refreshes the summary, and then warns.
        const bool Read = !VT.VirusTotalResponse.VTObjects.empty();
        ApplyVTReports(HashList, VT.VirusTotalResponse.VTObjects, VTCounters,
                       {GetLangConstant(L"QZBusy"), GetLangConstant(L"QZUnknown")});
        bVirusTotalFetched = true;
        ShowVTSummary();
        ShowVTReportForSelection();
        if (!Read) Message(GetLangConstant(L"QZHashVTBadAnswer"), MB_OK | MB_ICONWARNING);
      } else {
        // A 204 or 403 status has its own message. Otherwise the failure text is shown, or a
        // generic message with the status when there is none.
        const int Status = VT.VirusTotalResponse.VTResponseCode;
        if (Status == 204)
          Message(GetLangConstant(L"QZHashVTReportIgnored"), MB_OK | MB_ICONWARNING);
        else if (Status == 403)
          Message(GetLangConstant(L"QZHashVTReportForbidden"), MB_OK | MB_ICONWARNING);
        else if (!VT.LastFailure.empty())
          Message(VT.LastFailure, MB_OK | MB_ICONWARNING);
        else
          Message(GetLangConstantFmt(L"QZHashVTHttpError", {Status}), MB_OK | MB_ICONWARNING);
        // The guessed links stay on offer.
        bVirusTotalFetched = true;
        // Even after a failure the summary and the per-file panel are refreshed, because items may
        // carry guessed report links.
        ShowVTSummary();
        ShowVTReportForSelection();
      }
    }
  }
  // This runs on every path, including no digests and no key.
  pnlFolderListingProgress->SetVisible(false);
  // Repaints the grid so the verdict column shows what ApplyVTReports wrote.
  VTV->Invalidate();
}

// Returns at once when BuildVirusTotalPanel has not run yet. Each call first clears the report
// labels and hides the button, then fills them from the selected item's VTResponseCode; any code
// other than -2, -1, 0 or 1 leaves them blank.
void TformHashes::ShowVTReportForSelection() {
  if (!lblVTReportLink) return;
  lblVTReportFileName->SetCaption(std::wstring());
  lblVTReportScanResult->SetCaption(std::wstring());
  lblVTReportLink->SetCaption(std::wstring());
  SetVTLink(std::wstring());
  btnSubmitToVT->SetVisible(false);
  // Enables the upload button again, which btnSubmitToVTClick disables while it runs.
  btnSubmitToVT->SetEnabled(true);
  const int File = SelectedFile();
  // With no file selected, or several, only the prompt shows.
  if (File < 0) {
    lblVTReportSelectOneFile->SetVisible(true);
    lblVTReportSelectOneFile->SetCaption(GetLangConstant(L"QZHashVTErrSelect1Item"));
    return;
  }
  lblVTReportSelectOneFile->SetVisible(false);
  const THashInput& Item = *HashList[static_cast<std::size_t>(File)];
  lblVTReportFileName->SetCaption(GetLangConstantFmt(L"FQZHashVTFilename", {Item.FileToHash}));
  switch (Item.VTResponseCode) {
    // -2 is the code a successful upload sets; the link is offered only if the stored permalink is
    // a web address.
    case -2:
      lblVTReportScanResult->SetCaption(GetLangConstant(L"QZHashVTReportUnavailable"));
      if (IsWebUrl(Item.VTPermalink)) {
        lblVTReportLink->SetCaption(GetLangConstant(L"QZHashVTReportURL"));
        SetVTLink(Item.VTPermalink);
      }
      break;
    case -1:
      lblVTReportScanResult->SetCaption(GetLangConstant(L"QZHashVTReportIgnored"));
      // Only with a SHA-256 digest to guess the report's address from.
      if (Item.VTPermalink.size() == 64) {
        lblVTReportLink->SetCaption(GetLangConstant(L"QZHashVTReportURLGuessed"));
        // Builds the address as base + "/en/file/" + digest + "/analysis/" from the 64-character
        // digest kept in VTPermalink.
        SetVTLink(VirusTotalWebBase() + L"/en/file/" + Item.VTPermalink + L"/analysis/");
      }
      break;
    case 0:
      lblVTReportScanResult->SetCaption(GetLangConstant(L"QZHashVTReportFileUnknown"));
      lblVTReportLink->SetCaption(GetLangConstant(L"QZHashVTReportSubmitFileToVT"));
      // Puts the button 4 pixels under the link label, which is 172 at the sizes the panel is
      // built with.
      btnSubmitToVT->SetTop(lblVTReportLink->Top() + lblVTReportLink->Height() + 4);
      btnSubmitToVT->SetVisible(true);
      break;
    case 1:
      lblVTReportScanResult->SetCaption(
          GetLangConstantFmt(L"QZHashVTReportPositives", {Item.VTPositives, Item.VTTotal}));
      if (IsWebUrl(Item.VTPermalink)) {
        lblVTReportLink->SetCaption(GetLangConstant(L"QZHashVTReportURL"));
        SetVTLink(Item.VTPermalink);
      }
      break;
    default: break;
  }
}

// The product is worked out in 64 bits so that large files don't overflow: 50,000,000 bytes done
// of 80,000,000 gives 5,000,000,000 / 80,000,000 = 62%. Once Done reaches TotalToDo, the waiting
// text shows instead; this also covers both being 0, so there is no division by zero.
void TformHashes::VTUploadProgress(std::uint32_t Done, std::uint32_t TotalToDo) {
  if (Done < TotalToDo)
    lblVTReportLink->SetCaption(GetLangConstant(L"QZOpsTrdUpload") + L" " +
                                std::to_wstring(static_cast<std::uint64_t>(Done) * 100 / TotalToDo) + L"%");
  else
    lblVTReportLink->SetCaption(GetLangConstant(L"QZListFindWait"));
  // Pumps messages so the label repaints while the upload runs.
  Application.ProcessMessages();
}

void TformHashes::btnSubmitToVTClick() {
  // The button stays disabled for the whole upload; ShowVTReportForSelection enables it again at
  // the end, and also on the early return.
  btnSubmitToVT->SetEnabled(false);
  TVirusTotal VT;
  if (!VTAPIKey.empty()) VT.SetAPIKey(VTAPIKey);
  VT.POSTProgressCallback = [this](void*, std::uint32_t Done, std::uint32_t Total) { VTUploadProgress(Done, Total); };
  const int File = SelectedFile();
  // The selection may have changed since the button was shown; without a single selected file
  // nothing is uploaded.
  if (File < 0) return ShowVTReportForSelection();
  THashInput& Item = *HashList[static_cast<std::size_t>(File)];
  WIN32_FILE_ATTRIBUTE_DATA A{};
  // Size is -1 when the attributes cannot be read; that passes the limit check and leaves the
  // problem to SubmitFile.
  const std::int64_t Size = GetFileAttributesExW(Item.FileToHash.c_str(), GetFileExInfoStandard, &A)
                                ? (static_cast<std::int64_t>(A.nFileSizeHigh) << 32) | A.nFileSizeLow
                                : -1;
  if (Size > MaxUploadBytes) {
    Message(GetLangConstant(L"QZHashVTErrFileTooBig"), MB_OK | MB_ICONERROR);
  } else if (VT.APIKey().empty()) {
    Message(GetLangConstant(L"QZHashVTNoKey"), MB_OK | MB_ICONWARNING);
  } else {
    int Code = 0;
    std::string Permalink, Verbose;
    const int Status = VT.SubmitFile(Item.FileToHash, Code, Permalink, Verbose);
    // On status 200 the item's code becomes -2 with the returned permalink, so the panel then
    // offers that link; Code 1 also marks the grid row as queued.
    if (Status == 200) {
      Item.VTResponseCode = -2;
      Item.VTPositives = 0;
      Item.VTTotal = 0;
      Item.VTPermalink = UTF8ToString(Permalink);
      Item.VTVerboseMsg = UTF8ToString(Verbose);
      if (Code == 1) {
        Item.VTColIcon = vtiQueued;
        Item.VTColText = GetLangConstant(L"QZBusy");
      }
    } else if (!VT.LastFailure.empty()) {
      Message(VT.LastFailure, MB_OK | MB_ICONWARNING);
    }
  }
  // Repaints the grid for the queued icon, then rebuilds the report panel, which enables the
  // button again.
  VTV->Invalidate();
  ShowVTReportForSelection();
}
