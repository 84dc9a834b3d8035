// The panel's alternative-view dock: a second view of the list's items (the cover flow) docked
// above the list with a splitter below it. The panel owns a docked view; a hidden view is freed
// from the message loop (WM_QZ_PANEL_FREEALTVIEW), so that a view asking to be closed from its
// own handler is not freed under its feet.
#include <algorithm>
#include <cmath>

#include "foundation/settings/QuazelbrookSetting.h"
#include "panel/frame/frmLV.h"
#include "platform/ui/ActnList.h"

void TFrame2::ShowAlternativeView(TfrmLVAlterBase* AltObject) {
  if (!AltObject) return;
  if (FAlternativeFrmLV) HideAlternativeView();
  if (FAlternativeFrmLV) return;
  if (!dckpnlAltView) {
    dckpnlAltView = new TPanel(this);
    dckpnlAltView->SetName(L"dckpnlAltView");
    dckpnlAltView->SetBevelOuter(bvNone);
    dckpnlAltView->SetShowCaption(false);
    dckpnlAltView->SetVisible(false);
    dckpnlAltView->SetParent(pnlListViews);
    dckpnlAltView->SetAlign(alTop);
    SpTBXSplitter1 = new TSplitter(this);
    SpTBXSplitter1->SetName(L"SpTBXSplitter1");
    SpTBXSplitter1->SetVisible(false);
    SpTBXSplitter1->SetParent(pnlListViews);
    SpTBXSplitter1->SetHeight(3);
    SpTBXSplitter1->SetAlign(alTop);
  }
  // The panel owns the view from now on, whoever made it.
  AltObject->ChangeOwner(this);
  AltObject->SetParent(dckpnlAltView);
  AltObject->SetAlign(alClient);
  AltObject->SetVisible(true);
  // At most a third of the panel, else one and a half thumbnails high.
  const int Thumb = GlobalSettings::Thumbnails::Size > 0 ? GlobalSettings::Thumbnails::Size : 100;
  const double Scaled = Thumb * static_cast<double>(Screen.PixelsPerInch()) / 96.0;
  const int H = std::min(Height() / 3, static_cast<int>(std::lround(1.5 * Scaled)));
  dckpnlAltView->SetBounds(0, 0, pnlListViews->Width(), H);
  SpTBXSplitter1->SetTop(H);  // below the dock: top-aligned controls stack by their top
  dckpnlAltView->SetVisible(true);
  SpTBXSplitter1->SetVisible(true);
  FAlternativeFrmLV = AltObject;
  AltObject->OnCloseRequest = [this](TObject*) { dckpnlAltViewClose(); };
  if (auto* Flow = dynamic_cast<TfrmLVAlterCoverFlow*>(AltObject)) Flow->SetCoverFlowPanel(this);
  if (MyFrmLVControler) MyFrmLVControler->SetAlternativeView(AltObject);
}

void TFrame2::dckpnlAltViewClose() {
  if (DetailsAction && DetailsAction->Execute()) return;
  HideAlternativeView();
}

void TFrame2::HideAlternativeView() {
  if (!FAlternativeFrmLV) return;
  if (MyFrmLVControler) MyFrmLVControler->SetAlternativeView(nullptr);
  if (SpTBXSplitter1) SpTBXSplitter1->SetVisible(false);
  if (dckpnlAltView) dckpnlAltView->SetVisible(false);
  FAlternativeFrmLV->OnCloseRequest = nullptr;
  // One waiting to be freed when another is hidden before the message came: free it now.
  delete TmpAltViewToFree;
  TmpAltViewToFree = FAlternativeFrmLV;
  FAlternativeFrmLV = nullptr;
  PostMessageW(Handle(), WM_QZ_PANEL_FREEALTVIEW, 0, 0);
  FocusList();
}

void TFrame2::FreeAlternativeViews() {
  if (MyFrmLVControler) MyFrmLVControler->SetAlternativeView(nullptr);
  delete FAlternativeFrmLV;
  FAlternativeFrmLV = nullptr;
  delete TmpAltViewToFree;
  TmpAltViewToFree = nullptr;
}

PFSItem TFrame2::CoverFlowItem(int Index) {
  return MyFrmLVControler && Index >= 0 ? MyFrmLVControler->GetItemFSItem(Index) : nullptr;
}

void TFrame2::CoverFlowGenerateThumbnail(int Index) {
  if (MyFrmLVControler && Index >= 0) MyFrmLVControler->GenerateThumbnails(static_cast<unsigned>(Index), true);
}
