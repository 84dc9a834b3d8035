#pragma once
// The search-results model as a panel controller takes it: the factory a search sheet gives its
// controller (TControlerModels::SearchModel) makes one of these around a new TFrmSearchFS.
// The controller lies below the panel layer, so it sees the model only through this link.
#include <memory>

#include "models/controller/frmLVControler.h"
#include "panel/search/frmSearchFS.h"

class TFrmSearchFSLink : public TSearchModelLink {
 public:
  TFrmSearchFSLink() : FModel(std::make_unique<TFrmSearchFS>()) {}
  TFrmSearchFS* SearchFS() const { return FModel.get(); }

  TCommonFrmLVModel* Model() override { return FModel.get(); }
  void SetNeedToQuit(TNotifyEvent Event) override { FModel->FINeedToQuit = std::move(Event); }
  void SearchStart() override { FModel->SearchStart(); }
  void SearchAbort() override { FModel->SearchAbort(); }
  TComponent* FindFile() override { return FModel->FindFileObject(); }
  void SetOnSearchBegin(TNotifyEvent Event) override { FModel->OnSearchBegin = std::move(Event); }
  void SetOnSearchFinish(TNotifyEvent Event) override { FModel->OnSearchFinish = std::move(Event); }
  void SetOnSearchOpenFolder(TSearchOpenFolderEvent Event) override { FModel->OnFolderToOpen = std::move(Event); }

 private:
  std::unique_ptr<TFrmSearchFS> FModel;
};
