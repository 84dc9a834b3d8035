// Reading a highlighter file from disk (the reader itself is portable, SciPropertyLoader.cpp).
#include "platform/rtl/Classes.h"
#include "viewer/scintilla/SciPropertyLoader.h"

void TSciPropertyLoader::LoadFromFile(const std::wstring& FileName) {
  std::string bytes;
  try {
    TFileStream F(FileName, fmOpenRead | fmShareDenyNone);
    if (F.GetSize() > static_cast<int64>(MaxFileSize)) {
      bytes.assign(MaxFileSize + 1, ' ');  // refused by Load with the size message
    } else {
      bytes.resize(static_cast<size_t>(F.GetSize()));
      if (!bytes.empty()) F.ReadBuffer(bytes.data(), static_cast<int64>(bytes.size()));
    }
  } catch (const EHighlighterFileError&) {
    throw;
  } catch (const Exception& E) {
    throw EHighlighterFileError(L"The highlighter file \"" + FileName + L"\" was skipped: " + E.Message());
  }
  Load(bytes, FileName);
}
