#pragma once
// The cover-flow view of a panel's list: the items as covers (unitFlyingCow) under the list, the
// focused item's preview in front with its name above, a close button in the corner. The panel
// docks it and sets ParentLV; the list's model feeds it through the base's operations (items,
// focus, thumbnails). Previews are asked for lazily: the renderer names the cover in view that
// lacks one, the view shows the default folder or file icon and asks the panel for the item's
// thumbnail, which arrives later through ThumbGenerated.
//
// A click on a cover, the mouse wheel and the Left/Right keys over the covers bring another item
// to the front through OnFocusedItemChanged (the panel focuses it and tells the view back);
// clicking the empty floor does nothing. Where no OpenGL context can be made the covers area
// says so, and the rest of the view (names, focus, close) keeps working.
#include <cstdint>
#include <memory>
#include <vector>

#include "models/list/frmLVAltBase.h"
#include "panel/coverflow/unitFlyingCow.h"
#include "platform/ui/Controls.h"

class TPanel;
class TSpTBXSpeedButton;

// What the view needs of the panel it is docked under (its ParentLV implements it).
class ICoverFlowPanel {
 public:
  virtual ~ICoverFlowPanel() = default;
  // The item shown at Index by the list, nullptr when there is none.
  virtual PFSItem CoverFlowItem(int Index) = 0;
  // Asks for the item's thumbnail (a plain icon allowed); it arrives through ThumbGenerated.
  virtual void CoverFlowGenerateThumbnail(int Index) = 0;
};

// The area that shows the renderer's frames (it draws them off the screen and has the area
// repainted); without OpenGL it shows why it stays empty.
class TCoverFlowArea : public TCustomControl {
 public:
  explicit TCoverFlowArea(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TCoverFlowArea"; }
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  bool NoGL = false;
  TFlyingCow* Cow = nullptr;  // whose frames are shown

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
};

class TfrmLVAlterCoverFlow : public TfrmLVAlterBase {
 public:
  explicit TfrmLVAlterCoverFlow(TComponent* AOwner);
  ~TfrmLVAlterCoverFlow() override;
  std::wstring ClassName() const override { return L"TfrmLVAlterCoverFlow"; }

  void SetParentLV(TObject* Value) override;
  void SetFocusedItem(int ItemIndex) override;
  void SetSelectedItem(int, bool) override {}
  void Clear() override;
  void AddItem(PFSItem FSItem) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ThumbGenerated(PFSItem FSItem) override;
  void IconGenerated(PFSItem) override {}

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  // The renderer's request for the preview of cover Index (message 5120).
  void WMPreviewRequest(int Index);
  // The folder or file icon as the cover's preview.
  void ShowDefaultPreview(int Index, bool IsFolder);
  // Whether the covers are drawn (false without an OpenGL context).
  bool GLAvailable();
  // The panel that gives the items and their thumbnails, where ParentLV (the controller) does not.
  void SetCoverFlowPanel(ICoverFlowPanel* Value) { FPanel = Value; }

  TCoverFlowArea* pnlCoverFlow;
  TPanel* lblItemName;  // the focused item's name
  TSpTBXSpeedButton* btnClose;
  std::unique_ptr<TFlyingCow> fc;
  HBITMAP FolderIcon = nullptr, FileIcon = nullptr;  // 32-bit, the thumbnail size
  bool FIsUpdating = false;

 private:
  void pnlCoverFlowMouseDown(TMouseButton Button, int X, int Y);
  void pnlCoverFlowMouseMove(int X, int Y);
  void Scroll(int By);
  void SetPreviewFromBitmap(int Index, HBITMAP Bitmap);
  ICoverFlowPanel* Panel() const;
  ICoverFlowPanel* FPanel = nullptr;
};

// A bitmap's pixels bottom-up with rows padded to 4 bytes: 4 bytes per pixel for a 32-bit
// bitmap (Alpha true), else 3. Empty when the bitmap cannot be read.
std::vector<std::uint8_t> CoverPreviewBits(HBITMAP Bitmap, int& Width, int& Height, bool& Alpha);
