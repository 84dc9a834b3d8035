#pragma once
// The frame of the viewer's Windows-preview mode: it picks the preview handler or, failing one,
// the shell thumbnail of a file and holds the one control that shows it.
#include <string>

#include "platform/ui/Forms.h"
#include "viewer/hosts/uHostPreview.h"

class TFrmPrevHdlr : public TFrame {
 public:
  explicit TFrmPrevHdlr(TComponent* AOwner);
  ~TFrmPrevHdlr() override;
  std::wstring ClassName() const override { return L"TFrmPrevHdlr"; }

  // True when the file has a preview handler or a thumbnail provider; remembers the answer.
  bool FileSupported(const std::wstring& FilePath);
  // Shows the file; false when nothing could show it.
  bool Open(const std::wstring& FilePath);
  void Close();

  const std::wstring& LastCheckedFilePath() const { return FLastCheckedFilePath; }
  TPreviewType LastCheckedPreviewType() const { return FLastCheckedPreviewType; }
  THostPreviewHandler* Preview() const { return FPreview; }
  THostThumbnail* Thumbnail() const { return FThumbnail; }
  // How often the associations were asked (tests: Open after FileSupported asks no more).
  int AssociationQueries() const { return FAssociationQueries; }

 protected:
  // Says so when nothing shows the file.
  void Paint() override;

 private:
  THostPreviewHandler* FPreview = nullptr;
  THostThumbnail* FThumbnail = nullptr;
  std::wstring FLastCheckedFilePath;
  TPreviewType FLastCheckedPreviewType = ptNone;
  int FAssociationQueries = 0;
};
