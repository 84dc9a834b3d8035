#pragma once
// Small helpers every subsystem needs now and then: text-encoding detection, the command of a
// WM_APPCOMMAND message, percent-escape decoding, Base64 and a low-priority cleaner of old cache
// files. The text helpers are portable.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"

// True when Stream, read whole, holds UTF-8 multi-byte sequences and nothing that is not UTF-8
// (pure ASCII answers false): the judge of the line reader (TUtf8Judge). The stream is left at
// position 0.
bool StreamLooksLikeUTF8(TStream& Stream);
// The encoding of the text at the stream's position: a byte-order mark (left consumed) or, when
// there is none, UTF-8 or ANSI by StreamLooksLikeUTF8 (the stream then at position 0). The
// encodings are the shared ones; the caller does not free them.
const TEncoding* DetectStreamEncoding(TStream& Stream);
// The same for a file opened for reading; raises when the file cannot be opened.
const TEncoding* DetectFileEncoding(const std::wstring& FileName);

// (LParam >> 16) & 0xFFF: the command of a WM_APPCOMMAND message.
int GetAppCommandFromLParam(std::intptr_t LParam);

// Decodes "<escape><two hex digits>" sequences; "<escape>" before CR or LF is a soft line break
// and dropped; malformed escapes stay as they are; an escape in the last two bytes ends the text.
std::string DecodePercentEscapes(std::string_view Src, char EscapeChar);
std::string DecodeURLEscapes(std::string_view Src);

std::wstring Base64EncodeWithAlphabet(std::string_view Data, std::wstring_view Alphabet);
std::wstring Base64Encode(std::string_view Data);

// Removes, at the lowest priority, the files "*" + Extension in RootFolder (and below it when
// Recursive) whose last write is more than AgeInDays days ago. Frees itself when done.
class TDeleteOldFilesThread : public TThread {
 public:
  TDeleteOldFilesThread(const std::wstring& RootFolder, const std::wstring& Extension, int AgeInDays, bool Recursive,
                        bool CreateSuspended);
  const std::wstring& RootFolder() const { return FRootFolder; }
  const std::wstring& Extension() const { return FExtension; }

 protected:
  void Execute() override;

 private:
  void DeleteOldFilesIn(const std::wstring& Folder);
  std::wstring FRootFolder;
  std::wstring FExtension;
  int FAgeInDays;
  bool FRecursive;
};
