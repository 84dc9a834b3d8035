#pragma once
// TDataObjectDroppedData: the data of an OLE drop read straight from its IDataObject, for drops
// without shell items: named data streams ("FileGroupDescriptorW" with "FileContents", as mail
// programs and browsers give them) and URLs ("UniformResourceLocatorW", its title from
// "text/x-moz-url" when the source gives one).
#include <objidl.h>

#include "models/list/uBaseFrmLVModel.h"
#include "platform/rtl/ComPtr.h"

class TDataObjectDroppedData : public TDroppedData {
 public:
  explicit TDataObjectDroppedData(IDataObject* Data);  // takes a reference of its own
  ~TDataObjectDroppedData() override;
  TDataObjectDroppedData(const TDataObjectDroppedData&) = delete;
  TDataObjectDroppedData& operator=(const TDataObjectDroppedData&) = delete;

  int StreamCount() const override { return static_cast<int>(FNames.size()); }
  std::wstring StreamName(int Index) const override;
  IStream* GetStream(int Index) const override;
  std::wstring URL() const override { return FURL; }
  std::wstring Title() const override { return FTitle; }

 private:
  TComPtr<IDataObject> FData;
  std::vector<std::wstring> FNames;
  std::vector<std::int64_t> FSizes;  // from the descriptors; -1 when not given
  std::wstring FURL, FTitle;
};
