#pragma once
// Named images for menus and toolbars whose pictures come and go at run time (the open-with
// handlers' icons): TImageCollection holds each picture under a name, and TVirtualImageList is an
// image list of one size over a collection, in which an item finds its picture by name. The list
// follows the collection: it rebuilds itself on the next look-up after the collection changed,
// and it shows only the pictures of its own size.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"

class TImageCollection : public TComponent {
 public:
  explicit TImageCollection(TComponent* AOwner) : TComponent(AOwner) {}
  std::wstring ClassName() const override { return L"TImageCollection"; }
  // Adds a copy of a 32-bit bitmap (its alpha kept) under Name; a name already present is
  // replaced.
  void Add(const std::wstring& Name, TBitmap& Image);
  void Delete(const std::wstring& Name);
  int IndexOf(const std::wstring& Name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::wstring& Name(int Index) const { return FItems[Index].Name; }
  TBitmap& Image(int Index) const { return *FItems[Index].Image; }
  // Changes with every add and delete.
  unsigned Version() const { return FVersion; }

 private:
  struct Item {
    std::wstring Name;
    std::unique_ptr<TBitmap> Image;
  };
  std::vector<Item> FItems;
  unsigned FVersion = 0;
};

class TVirtualImageList : public TCustomImageList {
 public:
  explicit TVirtualImageList(TComponent* AOwner) : TCustomImageList(AOwner) {}
  std::wstring ClassName() const override { return L"TVirtualImageList"; }
  TImageCollection* ImageCollection = nullptr;
  // The index of the named picture in this list; -1 when the collection has none of this size.
  int GetIndexByName(const std::wstring& Name);

 private:
  void Sync();
  unsigned FSyncedVersion = ~0u;
  TImageCollection* FSyncedCollection = nullptr;
  std::vector<std::wstring> FNames;
};
