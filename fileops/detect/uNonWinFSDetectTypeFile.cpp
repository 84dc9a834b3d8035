// DetectArchiveType over a file: the first volume of a set stands for the set.
#include <memory>

#include "fileops/detect/uNonWinFSDetectType.h"
#include "fileops/sevenzip/sevenzip.h"
#include "platform/rtl/Classes.h"

namespace {

// Adapts a TStream to TDetectSource. Any exception from the stream becomes a size of 0 or a read
// of 0 bytes, so the rule that asked answers no instead.
class TStreamDetectSource : public TDetectSource {
 public:
  explicit TStreamDetectSource(TStream& S) : FStream(S) {}
  std::int64_t GetSize() override {
    try {
      return FStream.GetSize();
    } catch (...) {
      return 0;
    }
  }
  std::size_t ReadAt(std::int64_t pos, void* buf, std::size_t n) override {
    try {
      // A seek that does not land exactly on pos reads nothing.
      if (FStream.Seek(pos, soBeginning) != pos) return 0;
      std::size_t done = 0;
      auto* out = static_cast<std::uint8_t*>(buf);
      while (done < n) {
        // Reads go in pieces of at most 0x40000000 bytes so each count fits the 32-bit Read. A
        // zero or negative result ends the loop with the bytes read so far.
        std::int32_t want = static_cast<std::int32_t>(std::min<std::size_t>(n - done, 0x40000000));
        std::int32_t got = FStream.Read(out + done, want);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
      }
      return done;
    } catch (...) {
      return 0;
    }
  }

 private:
  TStream& FStream;
};

}  // namespace

TArchiveType DetectArchiveType(const std::wstring& FileName) {
  std::wstring name = FileName, first;
  // When FindFirstVolume names a first volume, that file is opened and detected instead.
  if (FindFirstVolume(FileName, first)) name = first;
  TFileStream file(name, fmOpenRead | fmShareDenyNone);
  TStreamDetectSource src(file);
  return DetectArchiveTypeOfSource(src);
}
