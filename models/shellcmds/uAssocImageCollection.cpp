// Named pictures and the image lists over them.
#include "models/shellcmds/uAssocImageCollection.h"

#include "platform/rtl/SysUtils.h"

// The bitmap is copied into a new one of the same size, so the caller keeps its own. A name
// already present (matched without regard to case) gets the new copy at its old index. Version
// goes up either way, so lists resync.
void TImageCollection::Add(const std::wstring& Name, TBitmap& Image) {
  auto Copy = std::make_unique<TBitmap>(Image.Width(), Image.Height());
  Copy->Assign(Image);
  const int I = IndexOf(Name);
  if (I >= 0)
    FItems[I].Image = std::move(Copy);
  else
    FItems.push_back({Name, std::move(Copy)});
  ++FVersion;
}

void TImageCollection::Delete(const std::wstring& Name) {
  const int I = IndexOf(Name);
  if (I < 0) return;
  FItems.erase(FItems.begin() + I);
  ++FVersion;
}

int TImageCollection::IndexOf(const std::wstring& Name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameText(FItems[i].Name, Name)) return static_cast<int>(i);
  return -1;
}

void TVirtualImageList::Sync() {
  // Returns early only for the same non-null collection at an unchanged version; a null collection
  // clears the list on every call.
  if (FSyncedCollection == ImageCollection && ImageCollection && FSyncedVersion == ImageCollection->Version()) return;
  Clear();
  FNames.clear();
  FSyncedCollection = ImageCollection;
  if (!ImageCollection) return;
  FSyncedVersion = ImageCollection->Version();
  for (int i = 0; i < ImageCollection->Count(); ++i) {
    TBitmap& B = ImageCollection->Image(i);
    // Pictures of another size are skipped, so an index in this list can differ from the
    // collection's.
    if (B.Width() != Width() || B.Height() != Height()) continue;
    // A name is recorded only when Add succeeded, which keeps FNames index for index with the
    // list's images.
    if (Add(B) >= 0) FNames.push_back(ImageCollection->Name(i));
  }
}

int TVirtualImageList::GetIndexByName(const std::wstring& Name) {
  Sync();
  for (size_t i = 0; i < FNames.size(); ++i)
    if (SameText(FNames[i], Name)) return static_cast<int>(i);
  return -1;
}
