// Many digests over one read of the data, on worker threads.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>

#include "hashing/HashTestSupport.h"
#include "hashing/digests/uParallelDigests.h"

using namespace hashtest;

namespace {

// Hooks every available digest onto one runner. Two CRC states are updated in place, and each
// algorithm that MakeHash can build gets a TDECHash fed by its own consumer lambda. The runner
// uses the given chunk size and three chunks.
struct TAll {
  // Owns the hash objects. The consumer lambdas hold only raw pointers, so these must outlive
  // every Run. Names[i] is the algorithm of Hashes[i].
  std::vector<std::unique_ptr<TDECHash>> Hashes;
  std::vector<std::string> Names;
  TCRCDef C16, C32;
  TParallelDigests Runner;
  explicit TAll(std::size_t Chunk) {
    Runner.ChunkSize = Chunk;
    Runner.ChunkCount = 3;
    CRCPreparePreset(C16, 4);
    CRCPreparePreset(C32, 8);
    // The CRC consumers capture this, so a TAll must stay where it was built; a copy or move would
    // leave the lambdas pointing at the old object.
    Runner.AddConsumer(
        [this](const std::uint8_t* P, std::size_t N) { CRCUpdate(C16, P, static_cast<std::uint32_t>(N)); });
    Runner.AddConsumer(
        [this](const std::uint8_t* P, std::size_t N) { CRCUpdate(C32, P, static_cast<std::uint32_t>(N)); });
    for (const std::string& Name : AlgorithmNames()) {
      std::unique_ptr<TDECHash> H = MakeHash(Name);
      // Names that MakeHash cannot build give null and are skipped, so Hashes may hold fewer
      // entries than AlgorithmNames.
      if (!H) continue;
      H->Init();
      // The pointer is taken before the move below; the heap object does not move with its
      // unique_ptr, so Raw stays valid.
      TDECHash* Raw = H.get();
      Runner.AddConsumer([Raw](const std::uint8_t* P, std::size_t N) { Raw->Calc(P, static_cast<std::int32_t>(N)); });
      Hashes.push_back(std::move(H));
      Names.push_back(Name);
    }
  }
};

// Finalises the hash, then narrows its wide hex text one wchar_t per byte, which keeps hex digits
// unchanged.
std::string Hex(TDECHash& H) {
  H.Done();
  std::wstring W = H.DigestAsString(TFormat_HEX::Class());
  return std::string(W.begin(), W.end());
}

}  // namespace

TEST(ParallelDigests, SameDigestsAsOneByOne) {
  std::mt19937 Rng(11);
  for (std::size_t Size : {std::size_t(0), std::size_t(1000), std::size_t(300000)}) {
    std::vector<std::uint8_t> Data(Size);
    for (auto& B : Data) B = static_cast<std::uint8_t>(Rng());
    // 4096 + 17 = 4113 is not a multiple of any power of two above 1, so chunk ends do not line up
    // with hash block boundaries.
    TAll All(4096 + 17);
    std::size_t Pos = 0;
    // The source hands out uneven pieces.
    bool Done = All.Runner.Run([&](std::uint8_t* Buf, std::size_t Max) {
      // N is capped by the free space, by the bytes left and by a random 1..5000. Once Pos reaches
      // the end, N is 0, which ends the run; with Size 0 that is the first call.
      std::size_t N = std::min<std::size_t>({Max, Data.size() - Pos, 1 + Rng() % 5000});
      std::memcpy(Buf, Data.data() + Pos, N);
      Pos += N;
      return N;
    });
    // A run that reads its source to the end without cancel or error returns true.
    EXPECT_TRUE(Done);
    char C[16];
    // The CRC results are printed as 4 and 8 uppercase hex digits to compare as text with HexOf.
    std::snprintf(C, sizeof(C), "%04X", CRCFinish(All.C16));
    EXPECT_EQ(C, HexOf("CRC16", Data));
    std::snprintf(C, sizeof(C), "%08X", CRCFinish(All.C32));
    EXPECT_EQ(C, HexOf("CRC32", Data));
    for (std::size_t I = 0; I < All.Hashes.size(); ++I)
      EXPECT_EQ(Hex(*All.Hashes[I]), HexOf(All.Names[I], Data)) << All.Names[I] << ", " << Size << " bytes";
  }
}

// A throw in the source, a cancel callback answering true, and a throw in a consumer must each
// stop Run. The throws must reach its caller.
TEST(ParallelDigests, ReadErrorsAndCancelStopTheRun) {
  TAll All(1024);
  int Calls = 0;
  EXPECT_THROW(All.Runner.Run([&](std::uint8_t*, std::size_t N) -> std::size_t {
    // The source never returns 0, so only this throw on the third read can end the run.
    if (++Calls == 3) throw std::runtime_error("read failed");
    return N;
  }),
               std::runtime_error);

  TAll Again(1024);
  int Polls = 0;
  // The source never ends; the cancel callback turns true on its sixth poll, so Run must stop and
  // return false.
  EXPECT_FALSE(Again.Runner.Run([](std::uint8_t*, std::size_t N) { return N; }, [&] { return ++Polls > 5; }));

  // The runner keeps its default settings. The source yields 100000 bytes then 0, so the only way
  // out is the consumer's logic_error passing back through Run.
  TParallelDigests Failing;
  Failing.AddConsumer([](const std::uint8_t*, std::size_t) { throw std::logic_error("consumer failed"); });
  std::size_t Left = 100000;
  EXPECT_THROW(Failing.Run([&](std::uint8_t*, std::size_t N) {
    N = std::min(N, Left);
    Left -= N;
    return N;
  }),
               std::logic_error);
}

// One runner serves many sources in turn (its threads and buffers stay): new consumers each
// time, a run after a failed and after a cancelled one, a run without consumers, and the reader
// helping when the workers are few.
TEST(ParallelDigests, OneRunnerForManySources) {
  TParallelDigests Runner;
  Runner.ChunkSize = 1000;
  Runner.ChunkCount = 2;
  // With ChunkSize 1000 and up to 8999 bytes, one run passes up to nine chunks through the two
  // buffers.
  Runner.Threads = 1;
  std::mt19937 Rng(5);
  auto Source = [](const std::vector<std::uint8_t>& Data) {
    // Each call makes a fresh reader with its own Pos, starting at 0. It binds Data by reference,
    // so Data must outlive the Run.
    return [&Data, Pos = std::size_t(0)](std::uint8_t* Buf, std::size_t Max) mutable {
      std::size_t N = std::min(Max, Data.size() - Pos);
      std::memcpy(Buf, Data.data() + Pos, N);
      Pos += N;
      return N;
    };
  };
  for (int Round = 0; Round < 40; ++Round) {
    std::vector<std::uint8_t> Data(Rng() % 9000);
    for (auto& B : Data) B = static_cast<std::uint8_t>(Rng());
    // The previous round's lambdas point into that round's Digesters, which are already destroyed,
    // so they must be dropped first.
    Runner.ClearConsumers();
    // Rounds 3, 13, 23 and 33 fail in the consumer. With empty Data the consumer has nothing to
    // fail on, so no run is made.
    if (Round % 10 == 3) {
      Runner.AddConsumer([](const std::uint8_t*, std::size_t) { throw std::logic_error("consumer failed"); });
      if (!Data.empty()) {
        EXPECT_THROW(Runner.Run(Source(Data)), std::logic_error);
      }
      continue;
    }
    // Rounds 7, 17, 27 and 37 cancel at once on an endless source.
    if (Round % 10 == 7) {
      EXPECT_FALSE(Runner.Run([](std::uint8_t*, std::size_t N) { return N; }, [] { return true; }));
      continue;
    }
    std::vector<std::unique_ptr<THashDigester>> Digesters;
    for (const char* Name : {"MD5", "SHA1", "CRC32", "Tiger"}) {
      // Rounds 1, 6, 11 and so on add no consumer at all, yet Run must still read to the end and
      // return true.
      if (Round % 5 == 1) break;  // now and then a run without consumers
      Digesters.push_back(std::make_unique<THashDigester>(*FindHashAlgorithm(Name)));
      THashDigester* D = Digesters.back().get();
      Runner.AddConsumer([D](const std::uint8_t* P, std::size_t N) { D->Update(P, N); });
    }
    EXPECT_TRUE(Runner.Run(Source(Data)));
    for (auto& D : Digesters) {
      std::wstring W = D->Finish();
      EXPECT_EQ(std::string(W.begin(), W.end()), HexOf(D->Info().ShortName, Data)) << Round;
    }
  }
}
