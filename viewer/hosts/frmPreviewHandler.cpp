/*
 * Decides how the Windows-preview mode shows a file and owns the one control that shows it.
 * FileSupported asks the shell associations and caches the path and its type. Open reuses that
 * cache when the path matches, builds a preview-handler or thumbnail control filling the frame,
 * and falls back to the frame's own no-preview text.
 */
#include "viewer/hosts/frmPreviewHandler.h"

TFrmPrevHdlr::TFrmPrevHdlr(TComponent* AOwner) : TFrame(AOwner) {}

TFrmPrevHdlr::~TFrmPrevHdlr() { Close(); }

bool TFrmPrevHdlr::FileSupported(const std::wstring& FilePath) {
  ++FAssociationQueries;
  TPreviewType Type = ptNone;
  const bool Result = GetPreviewType(FilePath, Type);
  FLastCheckedPreviewType = Type;
  FLastCheckedFilePath = FilePath;
  return Result;
}

bool TFrmPrevHdlr::Open(const std::wstring& FilePath) {
  Close();
  // For the path just checked, no association query happens. Any other path refreshes the cache
  // first, so FLastCheckedPreviewType always belongs to FilePath below.
  if (FilePath != FLastCheckedFilePath) FileSupported(FilePath);
  switch (FLastCheckedPreviewType) {
    case ptPreviewHandler:
      FPreview = new THostPreviewHandler(this);
      FPreview->SetParent(this);
      FPreview->SetAlign(alClient);
      FPreview->SetFilePath(FilePath);
      FPreview->Repaint();
      return FPreview->IsLoaded();
    case ptThumbnail:
      FThumbnail = new THostThumbnail(this);
      FThumbnail->SetParent(this);
      FThumbnail->SetAlign(alClient);
      FThumbnail->SetFilePath(FilePath);
      if (!FThumbnail->IsLoaded()) {
        // Nothing to show: the frame says so instead.
        delete FThumbnail;
        FThumbnail = nullptr;
        Invalidate();
        return false;
      }
      return true;
    default: Invalidate(); return false;
  }
}

void TFrmPrevHdlr::Close() {
  delete FPreview;
  FPreview = nullptr;
  delete FThumbnail;
  FThumbnail = nullptr;
}

void TFrmPrevHdlr::Paint() {
  RECT R = ClientRect();
  Canvas().Brush().SetColor(Color());
  Canvas().FillRect(R);
  if (!FPreview && !FThumbnail) DrawNoPreview(Canvas(), R);
}
