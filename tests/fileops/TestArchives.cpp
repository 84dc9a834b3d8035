/*
 * Builds small archives with the 7-Zip library, reads them back and runs the archive location's
 * extraction for the tests. MakeTestArchive turns each entry into a memory stream handed to an
 * out-archive of the chosen format. MakeDamagedZip builds a stored zip that way and then
 * overwrites one byte inside one entry's data in the file. ReadTestArchive reopens an archive and
 * pairs each item's path with its extracted bytes. ExtractInForeground puts the caller's factory
 * in NonFSProgressFactory for a single GetFiles call and puts the previous one back afterwards.
 */
#include "fileops/TestArchives.h"

#include <gtest/gtest.h>

#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"
#include "fileops/nonwinfs/uTrdNonFS.h"
#include "fileops/sevenzip/sevenzip.h"

namespace qztest {

void MakeTestArchive(const std::wstring& File, std::uint8_t FormatId, const std::vector<TTestEntry>& Entries,
                     int Level) {
  const GUID id = Make7zFormatClassID(FormatId);
  auto out = CreateOutArchive(SevenZipLibraryPath(), &id);
  if (Level >= 0) SetCompressionLevel(*out.get(), static_cast<std::uint32_t>(Level));
  for (const TTestEntry& e : Entries) {
    // The archive takes the stream as soOwned, so it is not deleted here; an entry with empty Data
    // gets an empty stream.
    auto* m = new TMemoryStream;
    if (!e.Data.empty()) m->WriteBuffer(e.Data.data(), static_cast<std::int32_t>(e.Data.size()));
    out->AddStream(m, soOwned, e.Folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE, e.Time, e.Time, e.Name,
                   e.Folder, false);
  }
  out->SaveToFile(File);
}

void MakeDamagedZip(const std::wstring& File, const std::vector<TTestEntry>& Entries, const std::wstring& Damaged) {
  MakeTestArchive(File, 0x01, Entries, 0);
  std::string data;
  for (const TTestEntry& e : Entries)
    if (e.Name == Damaged) data = e.Data;
  // With at least 1000 bytes, the 64-byte slice taken from the middle lies wholly inside the data.
  // A failed ASSERT returns from this function and leaves the file undamaged.
  ASSERT_GE(data.size(), 1000u);
  TFileStream f(File, fmOpenReadWrite);
  std::string bytes(static_cast<std::size_t>(f.GetSize()), '\0');
  f.ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  // Level 0 keeps the data as they are, so the slice appears verbatim in the file. For example,
  // 2000 bytes of data give a slice at offsets 1000 to 1063 of the entry, and the byte 10 further
  // into it is flipped.
  const std::size_t at = bytes.find(data.substr(data.size() / 2, 64));
  ASSERT_NE(at, std::string::npos) << "stored data not found";
  char flipped = static_cast<char>(~bytes[at + 10]);
  f.Seek(static_cast<std::int64_t>(at + 10), soBeginning);
  f.WriteBuffer(&flipped, 1);
}

std::vector<std::pair<std::wstring, std::string>> ReadTestArchive(const std::wstring& File, std::uint8_t FormatId) {
  const GUID id = Make7zFormatClassID(FormatId);
  auto in = CreateInArchive(SevenZipLibraryPath(), &id);
  in->OpenArchiveFile(File);
  std::vector<std::pair<std::wstring, std::string>> r;
  for (std::uint32_t i = 0; i < in->GetNumberOfItems(); ++i) {
    TMemoryStream m;
    try {
      // Folder items are not extracted, so their data stay empty.
      if (!in->GetItemIsFolder(i)) in->ExtractItem(i, &m, false);
    } catch (const E7zRefusedItems&) {
      r.emplace_back(in->GetItemPath(i), "<damaged>");
      continue;
    }
    r.emplace_back(in->GetItemPath(i),
                   std::string(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.GetSize())));
  }
  in->Close();
  return r;
}

bool ExtractInForeground(const std::wstring& Archive, const std::vector<std::wstring>& Entries, const std::wstring& Dst,
                         std::function<std::shared_ptr<IFileOpProgress>()> Progress) {
  auto previous = NonFSProgressFactory;
  NonFSProgressFactory = std::move(Progress);
  TArcSevenZipNonWinFS loc;
  loc.OpenNonWinFS(Archive);
  TStringList sel;
  for (const std::wstring& e : Entries) sel.Add(e);
  const bool ok = loc.GetFiles(&sel, L"", Dst, L"", L"", nullptr, false, false);
  NonFSProgressFactory = previous;
  return ok;
}

}  // namespace qztest
