// The "New" entries in a combo box, with their icons.
#include <cstdint>

#include "foundation/lang/DKLang.h"
#include "foundation/ui/clsQZImageList.h"
#include "models/shellcmds/libShellNew.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"

bool FillNewItemComboBox(TComboBox* Box, TQZImageList& SysImages, TCustomImageList* ImgList) {
  if (!ShellNewTemplatesLoaded) LoadShellNewTemplates();
  Box->Items().BeginUpdate();
  Box->Items().Clear();
  ImgList->Clear();
  auto AddLine = [&](const std::wstring& Text, int Icon) {
    // The icon index is kept as the line's object pointer.
    Box->Items().AddObject(Text, reinterpret_cast<void*>(static_cast<std::intptr_t>(Icon)));
  };
  // The file and folder icons come from shell32.dll at indexes 0 and 3; templates reuse their
  // cached system index.
  const std::wstring Shell32 = GetSystemDirectoryPath() + L"shell32.dll";
  AddLine(GetLangConstant(L"QZCommSimpleFile"), SysImages.ExtractIconFromFile(Shell32, 0, ImgList));
  AddLine(GetLangConstant(L"QZCommFolder"), SysImages.ExtractIconFromFile(Shell32, 3, ImgList));
  AddLine(GetLangConstant(L"QZCommShortcut"), SysImages.CopyFromSysToImgList(L"shortcut.lnk", ImgList));
  for (const auto& T : ShellNewTemplates)
    AddLine(T.FileType + L" [" + T.Extension + L"]", SysImages.CopyFromSysToImgList(T.IconeIndex, ImgList));
  Box->Items().EndUpdate();
  return true;
}
