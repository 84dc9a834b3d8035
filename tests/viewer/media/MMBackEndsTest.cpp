// The Windows Media Player and libVLC back-ends and the order in which the back-ends are tried.
// The preferences that the Media Player back-end swaps are checked in the test prefix's real
// registry (values absent, present and of other types; the restore after a failure too); the
// back-end itself runs on Wine's own control. libVLC is our stand-in library (fakevlc/), put
// where the back-end looks: the "Resources\VLC" folder beside the program, or the folder that
// the registry names for an installed VLC.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "common/ToneWave.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "viewer/media/PasLibVlc.h"
#include "viewer/media/WMPLib.h"
#include "viewer/media/clsMMWrappers.h"
#include "PlayerFormTest.h"

using namespace qzui_test;

namespace {

const wchar_t* const kPrefsKey = L"Software\\Microsoft\\MediaPlayer\\Preferences";
const wchar_t* const kPrefNames[] = {L"CurrentDisplayView", L"CurrentEffectType", L"CurrentEffectPreset",
                                     L"ShowEffects"};

struct TRaw {
  DWORD Type = 0;
  std::vector<BYTE> Data;
  bool operator==(const TRaw& O) const { return Type == O.Type && Data == O.Data; }
};
using TValues = std::vector<std::optional<TRaw>>;  // per name of kPrefNames, nothing when absent

TRaw Str(const std::wstring& S, DWORD Type = REG_SZ) {
  TRaw R{Type, {}};
  const auto* P = reinterpret_cast<const BYTE*>(S.c_str());
  R.Data.assign(P, P + (S.size() + 1) * sizeof(wchar_t));
  return R;
}
TRaw Dword(DWORD V) {
  const auto* P = reinterpret_cast<const BYTE*>(&V);
  return TRaw{REG_DWORD, std::vector<BYTE>(P, P + 4)};
}
TRaw Qword(uint64_t V) {
  const auto* P = reinterpret_cast<const BYTE*>(&V);
  return TRaw{REG_QWORD, std::vector<BYTE>(P, P + 8)};
}

bool PrefsKeyExists() {
  HKEY K = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kPrefsKey, 0, KEY_READ | KEY_WOW64_64KEY, &K) != ERROR_SUCCESS) return false;
  RegCloseKey(K);
  return true;
}

// The key holds exactly Values (the key itself is made or removed as asked).
void SetPrefs(bool KeyExists, const TValues& Values) {
  RegDeleteKeyExW(HKEY_CURRENT_USER, kPrefsKey, KEY_WOW64_64KEY, 0);
  if (!KeyExists) return;
  HKEY K = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPrefsKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &K,
                            nullptr),
            ERROR_SUCCESS);
  for (size_t I = 0; I < Values.size(); ++I)
    if (Values[I])
      RegSetValueExW(K, kPrefNames[I], 0, Values[I]->Type, Values[I]->Data.data(),
                     static_cast<DWORD>(Values[I]->Data.size()));
  RegCloseKey(K);
}

TValues GetPrefs() {
  TValues Out(4);
  HKEY K = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kPrefsKey, 0, KEY_READ | KEY_WOW64_64KEY, &K) != ERROR_SUCCESS) return Out;
  for (size_t I = 0; I < 4; ++I) {
    DWORD Type = 0, Size = 0;
    if (RegQueryValueExW(K, kPrefNames[I], nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS) continue;
    TRaw R{Type, std::vector<BYTE>(Size)};
    RegQueryValueExW(K, kPrefNames[I], nullptr, &Type, R.Data.data(), &Size);
    Out[I] = R;
  }
  RegCloseKey(K);
  return Out;
}

std::wstring FakeVlcFolder(const wchar_t* Variant) {
  const char* Root = std::getenv("QZ_FAKEVLC");
  return (Root ? qztest::UnixToWinePath(Root) : std::wstring(L"..\\tests\\fakevlc")) + L"\\" + Variant;
}

const std::wstring kVlcKey = L"Software\\VideoLAN\\VLC";

void SetInstalledVlc(const std::wstring& Folder) {
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kVlcKey.c_str());
  if (Folder.empty()) return;
  HKEY K = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kVlcKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &K, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(K, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(Folder.c_str()),
                 static_cast<DWORD>((Folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(K);
}

// The stand-in's own calls, through the library the back-end loaded.
template <class F>
F FakeCall(const char* Name) {
  HMODULE M = GetModuleHandleW(L"libvlc.dll");
  return M ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(M, Name))) : nullptr;
}
std::string FakeArgs() {
  auto F = FakeCall<const char* (*)()>("fakevlc_last_args");
  return F ? F() : "";
}
int FakeCalls(const char* Name) {
  auto F = FakeCall<int (*)(const char*)>("fakevlc_calls");
  return F ? F(Name) : 0;  // not loaded yet: not called
}

class BackEndsTest : public TPlayerFormTest {
 protected:
  void SetUp() override {
    TPlayerFormTest::SetUp();
    ASSERT_TRUE(ShowAndWait(*Form));
    SetInstalledVlc(L"");
    Resources = qztest::ExeFolder() + L"Resources\\VLC";
  }
  void TearDown() override {
    TPlayerFormTest::TearDown();
    TLibVlc::UnloadAll();
    DeleteFileW((Resources + L"\\libvlc.dll").c_str());
    RemoveDirectoryW(Resources.c_str());
    SetInstalledVlc(L"");
    SetEnvironmentVariableW(L"QZ_FAKEVLC_VERSION", nullptr);
    SetEnvironmentVariableW(L"QZ_FAKEVLC_NEW_FAILS", nullptr);
  }
  // The stand-in libVLC in "Resources\VLC" beside the program.
  void InstallResourcesVlc(const wchar_t* Variant) {
    CreateDirectoryW((qztest::ExeFolder() + L"Resources").c_str(), nullptr);
    CreateDirectoryW(Resources.c_str(), nullptr);
    ASSERT_TRUE(
        CopyFileW((FakeVlcFolder(Variant) + L"\\libvlc.dll").c_str(), (Resources + L"\\libvlc.dll").c_str(), FALSE))
        << "the stand-in libVLC was not built";
  }
  TBaseMMWrapper* Open(const std::wstring& Path, TMMSelection Kind) {
    return CreateMMWrapper(
        Path, Video, Kind, [this](TObject*) { ++Opened; }, [this](TObject*) { ++Errors; },
        [this](TObject*) { ++Ended; }, [this](TObject*) { ++MultiAudio; }, [this](TObject*) { ++SubsFound; }, nullptr);
  }
  std::wstring Describe(const wchar_t* Name, const std::string& Lines) {
    const std::wstring P = Dir / Name;
    qztest::WriteAll(P, Lines);
    return P;
  }
  std::wstring Tone(double Seconds) {
    const std::wstring P = Dir / L"tone.wav";
    qztest::WriteAll(P, qztest::ToneWave(1000, Seconds));
    return P;
  }

  qztest::TempDir Dir;
  std::wstring Resources;
  int Opened = 0, Errors = 0, Ended = 0, MultiAudio = 0, SubsFound = 0;
};

}  // namespace

TEST_F(BackEndsTest, MediaPlayerPreferencesAreSetAndPutBackExactly) {
  const std::optional<TRaw> None;
  const struct Row {
    const char* What;
    bool Key;
    TValues Before;
  } Rows[] = {
      {"all four present", true, {Str(L"Library"), Str(L"Bars"), Dword(7), Dword(0)}},
      {"none present", true, {None, None, None, None}},
      {"some absent", true, {Str(L"Now"), None, None, Dword(0)}},
      {"odd types", true, {Dword(5), Str(L"%SystemRoot%", REG_EXPAND_SZ), Str(L"7"), Qword(1)}},
      {"binary and empty",
       true,
       {TRaw{REG_BINARY, {1, 2, 3}}, Str(L""), TRaw{REG_DWORD, {}}, TRaw{REG_BINARY, {1, 0, 0, 0}}}},
      {"no key", false, {None, None, None, None}},
  };
  // What each value holds while the control is made, when it is of its own kind.
  const TRaw During[] = {Str(L"VizView"), Str(L"Alchemy"), Dword(0), Dword(1)};
  auto OwnKind = [](size_t I, const TRaw& R) {
    return I < 2 ? (R.Type == REG_SZ || R.Type == REG_EXPAND_SZ) : (R.Type == REG_DWORD && R.Data.size() == 4);
  };
  for (const Row& R : Rows) {
    for (bool Fails : {false, true}) {
      SCOPED_TRACE(testing::Message() << R.What << (Fails ? ", creation failing" : ""));
      SetPrefs(R.Key, R.Before);
      try {
        TWMPPreferencesSwap Swap;
        EXPECT_EQ(Swap.KeyOpen(), R.Key);
        const TValues Now = GetPrefs();
        for (size_t I = 0; I < 4; ++I) {
          if (R.Before[I] && OwnKind(I, *R.Before[I])) {
            EXPECT_EQ(Now[I], During[I]) << "value " << I;
          } else {
            EXPECT_EQ(Now[I], R.Before[I]) << "value " << I << " is touched";
          }
        }
        if (Fails) throw Exception(L"the control cannot be made");
      } catch (const Exception&) {
      }
      EXPECT_EQ(GetPrefs(), R.Before);
      EXPECT_EQ(PrefsKeyExists(), R.Key);
    }
  }
  RegDeleteKeyExW(HKEY_CURRENT_USER, kPrefsKey, KEY_WOW64_64KEY, 0);
}

TEST_F(BackEndsTest, MediaPlayerOnWineFailsWithTheCallNamedAndThePreferencesBack) {
  // Wine's control plays a file, but refuses some of the settings the back-end makes (as of
  // Wine 8: stretchToFit, the context menu, the user-interface mode): the open then fails with
  // the call named, the preferences go back, and the factory keeps nothing.
  const TValues Before = {Str(L"Library"), std::nullopt, Dword(3), Str(L"odd")};
  SetPrefs(true, Before);
  const std::wstring Wav = Tone(1.0);
  TWMP9MMWrapper W;
  const bool Ok = W.OpenMedia(Wav, Video);
  EXPECT_EQ(GetPrefs(), Before);
  if (Ok) {
    // A control that does it all: the medium opens and plays.
    ASSERT_TRUE(PumpUntil([&] { return W.MediaDurationMSec() > 0; }));
    EXPECT_NEAR(W.MediaDurationMSec(), 1000, 50);
  } else {
    std::printf("Windows Media Player back-end: %ls\n", W.LastError().c_str());
    EXPECT_EQ(W.LastError().rfind(L"Windows Media Player: ", 0), 0u) << "the failing call is not named";
    EXPECT_EQ(Open(Wav, mmselWMP9), nullptr);
    EXPECT_EQ(MMWrapperOfKind(mmselWMP9), nullptr);
    EXPECT_EQ(MMWrapperOpenError().rfind(L"Windows Media Player: ", 0), 0u);
    EXPECT_EQ(GetPrefs(), Before);
  }
  // Each back-end object took the one control of the destination control.
  int Controls = 0;
  for (int I = 0; I < Video->ComponentCount(); ++I)
    Controls += dynamic_cast<TWindowsMediaPlayer*>(Video->Components(I)) != nullptr;
  EXPECT_EQ(Controls, 1);
  RegDeleteKeyExW(HKEY_CURRENT_USER, kPrefsKey, KEY_WOW64_64KEY, 0);
}

TEST_F(BackEndsTest, LibVlcIsTakenFromResourcesThenFromTheInstalledVlcAndRefusedWhenIncomplete) {
  const std::wstring Wav = Tone(0.5);
  const struct Row {
    const char* What;
    const wchar_t* InResources;  // variant put in "Resources\VLC", or none
    const wchar_t* Installed;    // variant the registry names, or none
    bool Opens;
    const wchar_t* From;    // folder loaded: "resources" or "installed"
    const wchar_t* WhyNot;  // part of the reason when it cannot start
  } Rows[] = {
      {"nowhere", nullptr, nullptr, false, nullptr, L"VLC is not installed"},
      {"installed only", nullptr, L"full", true, L"installed", nullptr},
      {"installed one lacks a function", nullptr, L"lacking", false, nullptr,
       L"lacks libvlc_video_get_spu_description"},
      {"resources first", L"full", L"lacking", true, L"resources", nullptr},
      {"resources lacking, installed whole", L"lacking", L"full", true, L"installed", nullptr},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.What);
    TLibVlc::UnloadAll();
    DeleteFileW((Resources + L"\\libvlc.dll").c_str());
    if (R.InResources) InstallResourcesVlc(R.InResources);
    SetInstalledVlc(R.Installed ? FakeVlcFolder(R.Installed) : L"");
    {
      TVLCMMWrapper W;
      const bool Ok = W.OpenMedia(Wav, Video);
      EXPECT_EQ(Ok, R.Opens);
      if (Ok) {
        ASSERT_TRUE(W.VLCPlayer());
        const std::wstring Want = R.From == std::wstring(L"resources") ? Resources : FakeVlcFolder(R.Installed);
        EXPECT_TRUE(AnsiSameText(W.VLCPlayer()->Library()->Folder(), Want))
            << UTF8Encode(W.VLCPlayer()->Library()->Folder());
      } else {
        EXPECT_TRUE(W.LastError().empty());  // no message of its own
        EXPECT_NE(W.OpenFailure().find(R.WhyNot), std::wstring::npos) << UTF8Encode(W.OpenFailure());
      }
    }
    Pump(10);
  }
}

TEST_F(BackEndsTest, LibVlcPlaysPausesResumesAndEnds) {
  InstallResourcesVlc(L"full");
  const std::wstring Wav = Tone(1.5);
  TBaseMMWrapper* W = Open(Wav, mmselVLC);
  ASSERT_TRUE(W) << UTF8Encode(MMWrapperOpenError());
  EXPECT_EQ(W->Kind(), mmselVLC);
  EXPECT_EQ(static_cast<TVLCMMWrapper*>(W)->DetectedMediaType(), dmtAudio);
  // Audio with libVLC 3: its visualisation, and the start settings.
  const std::string Args = FakeArgs();
  EXPECT_NE(Args.find("--audio-visual=goom"), std::string::npos) << Args;
  EXPECT_NE(Args.find("--no-osd"), std::string::npos) << Args;
  EXPECT_NE(Args.find("--snapshot-format=png"), std::string::npos) << Args;
  ASSERT_TRUE(PumpUntil([&] { return Opened > 0; }));
  EXPECT_EQ(Opened, 1);
  EXPECT_EQ(W->MediaDurationMSec(), 1500);
  EXPECT_FALSE(W->HasVideo());
  EXPECT_TRUE(W->CanSeek());
  EXPECT_EQ(W->MediaVolume10(), 10);
  EXPECT_EQ(W->PlayState(), mmsPlaying);
  EXPECT_EQ(W->VideoHandle(), static_cast<TVLCMMWrapper*>(W)->VLCPlayer()->Handle());
  ASSERT_TRUE(PumpUntil([&] { return W->MediaPositionMSec() >= 200; }));
  W->Pause();
  EXPECT_EQ(W->PlayState(), mmsPaused);
  const int64_t At = W->MediaPositionMSec();
  Pump(150);
  EXPECT_EQ(W->MediaPositionMSec(), At);
  // Play after Pause goes on from there, not from the start.
  W->Play();
  EXPECT_EQ(W->PlayState(), mmsPlaying);
  EXPECT_GE(W->MediaPositionMSec(), At);
  W->SetMediaVolume10(4);
  W->SetSpeedRate(2);
  EXPECT_DOUBLE_EQ(W->SpeedRate(), 2);
  W->SetSpeedRate(-1);  // refused by libVLC, ignored
  EXPECT_DOUBLE_EQ(W->SpeedRate(), 2);
  ASSERT_TRUE(PumpUntil([&] { return Ended > 0; }));
  EXPECT_EQ(Ended, 1);
  EXPECT_EQ(Opened, 1);  // once per medium
  EXPECT_EQ(Errors, 0);
  EXPECT_EQ(W->PlayState(), mmsStopped);
  // Stopped and closed without waiting.
  W->Play();
  ASSERT_TRUE(PumpUntil([&] { return W->PlayState() == mmsPlaying; }));
  const ULONGLONG Start = GetTickCount64();
  W->Stop();
  EXPECT_EQ(W->PlayState(), mmsStopped);
  EXPECT_LT(GetTickCount64() - Start, 500u);
  W->Close();
}

TEST_F(BackEndsTest, LibVlcVisualisationOnlyForAudioWithLibVlc2OrLater) {
  InstallResourcesVlc(L"full");
  const std::wstring Wav = Tone(0.5);
  const std::wstring Pic = Describe(L"pic.fakevlc", "video=320x200\naudio=1\nlength=800\n");
  const struct Row {
    const char* What;
    std::wstring Path;
    const wchar_t* Version;
    TDetectedMediaType Type;
    bool Goom;
  } Rows[] = {
      {"audio, libVLC 3", Wav, L"3.0.20 Vetinari", dmtAudio, true},
      {"audio, libVLC 2", Wav, L"2.2.8 Weatherwax", dmtAudio, true},
      {"audio, libVLC 1.1", Wav, L"1.1.11 The Luggage", dmtAudio, false},
      {"video with sound, libVLC 3", Pic, L"3.0.20 Vetinari", dmtVideo, false},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.What);
    SetEnvironmentVariableW(L"QZ_FAKEVLC_VERSION", R.Version);
    TVLCMMWrapper W;
    ASSERT_TRUE(W.OpenMedia(R.Path, Video));
    EXPECT_EQ(W.DetectedMediaType(), R.Type);
    EXPECT_EQ(FakeArgs().find("--audio-visual=goom") != std::string::npos, R.Goom) << FakeArgs();
    if (R.Type == dmtVideo) {
      ASSERT_TRUE(PumpUntil([&] { return W.HasVideo(); }));
    }
  }
}

TEST_F(BackEndsTest, LibVlcTrackListsAreReadOnceWhenTheyAppear) {
  InstallResourcesVlc(L"full");
  const struct Row {
    const char* What;
    std::string Lines;
    int Audio, Subtitles, MultiAudioEvents, SubsEvents;
  } Rows[] = {
      {"one audio track, no subtitles", "audio=1\nspu=0\nlength=600\n", 1, 0, 1, 0},
      {"three of each", "audio=3\nspu=3\nvideo=64x48\nlength=600\n", 3, 4, 1, 1},
      {"no audio at all", "video=64x48\nlength=400\n", -1, 0, 0, 0},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.What);
    MultiAudio = SubsFound = 0;
    const int SpuAsked = FakeCalls("libvlc_video_get_spu_count");
    const int AudioAsked = FakeCalls("libvlc_audio_get_track_count");
    TBaseMMWrapper* W = Open(Describe(L"m.fakevlc", R.Lines), mmselVLC);
    ASSERT_TRUE(W);
    EXPECT_EQ(W->AudioCount(), -1);  // not read before the first time change
    EXPECT_EQ(W->SubtitleCount(), -1);
    ASSERT_TRUE(PumpUntil([&] { return W->PlayState() == mmsStopped; }));
    Pump(50);
    EXPECT_EQ(W->AudioCount(), R.Audio);
    EXPECT_EQ(W->SubtitleCount(), R.Subtitles);
    EXPECT_EQ(MultiAudio, R.MultiAudioEvents);
    EXPECT_EQ(SubsFound, R.SubsEvents);
    // Subtitles are asked once; audio tracks until libVLC knows them (none here until 60 ms in).
    EXPECT_EQ(FakeCalls("libvlc_video_get_spu_count") - SpuAsked, 1);
    EXPECT_GT(FakeCalls("libvlc_audio_get_track_count") - AudioAsked, 1);
    if (R.Audio == 3) {
      // Audio without libVLC's "no track" entry; subtitles with it, to switch them off.
      EXPECT_EQ(W->AudioID(0), 1);
      EXPECT_EQ(W->AudioDescription(0), L"Track 1");
      EXPECT_EQ(W->AudioDescription(1), L"Track 2 - [Dansk \u00E6\u00F8]");
      EXPECT_EQ(W->AudioDescription(2), L"Track 3 \u00E9t\u00E9");  // no UTF-8: the bytes as they are
      EXPECT_EQ(W->AudioDescription(3), L"");
      EXPECT_EQ(W->AudioID(3), 0);
      EXPECT_EQ(W->SubtitleID(0), -1);
      EXPECT_EQ(W->SubtitleDescription(0), L"Disable");
      EXPECT_EQ(W->SubtitleID(3), 103);
      W->SetAudioCurrent(W->AudioID(2));
      EXPECT_EQ(W->AudioCurrent(), 3);
      W->SetSubtitleCurrent(W->SubtitleID(1));
      EXPECT_EQ(W->SubtitleCurrent(), 101);
    }
  }
}

TEST_F(BackEndsTest, LibVlcErrorsAndAStuckPlayer) {
  InstallResourcesVlc(L"full");
  // A file libVLC cannot decode: the open goes ahead, the error comes as an event.
  TBaseMMWrapper* W = Open(MediaFixture(L"garbage.mp3"), mmselVLC);
  ASSERT_TRUE(W);
  ASSERT_TRUE(PumpUntil([&] { return Errors > 0; }));
  EXPECT_EQ(W->LastError(), L"fake libVLC: the medium cannot be decoded");
  EXPECT_EQ(Opened, 0);
  // libVLC that cannot start its instance: "Problem with VLC" and libVLC's reason.
  SetEnvironmentVariableW(L"QZ_FAKEVLC_NEW_FAILS", L"1");
  {
    TVLCMMWrapper V;
    EXPECT_FALSE(V.OpenMedia(Tone(0.5), Video));
    EXPECT_EQ(V.LastError(), L"Problem with VLC\r\nfake libVLC: no plug-ins found");
  }
  SetEnvironmentVariableW(L"QZ_FAKEVLC_NEW_FAILS", nullptr);
  // A player that stays "playing" after the stop request holds Stop and Close about 2 s.
  TVLCMMWrapper V;
  ASSERT_TRUE(V.OpenMedia(Describe(L"stuck.fakevlc", "audio=1\nstuck=1\nlength=60000\n"), Video));
  ASSERT_TRUE(PumpUntil([&] { return V.PlayState() == mmsPlaying; }));
  for (int Round = 0; Round < 2; ++Round) {
    const ULONGLONG Start = GetTickCount64();
    if (Round == 0)
      V.Stop();
    else
      V.Close();
    const ULONGLONG Took = GetTickCount64() - Start;
    EXPECT_GE(Took, 1900u);
    EXPECT_LT(Took, 3500u);
  }
}

TEST_F(BackEndsTest, FallbackOrderTakesTheFirstBackEndThatPlaysAndGivesOneError) {
  const std::wstring Wav = Tone(1.0);
  const std::vector<std::uint8_t> Order{mmselVLC, mmselWMP9, mmselDS};
  auto Try = [&](const std::wstring& Path, int& Used, std::wstring& Error) {
    return CreateMMWrapperInOrder(
        Path, Video, Order, Used, Error, [this](TObject*) { ++Opened; }, [this](TObject*) { ++Errors; }, nullptr,
        nullptr, nullptr, nullptr);
  };
  // libVLC nowhere, then only one that lacks a function.
  for (const wchar_t* Installed : {static_cast<const wchar_t*>(nullptr), L"lacking"}) {
    SCOPED_TRACE(Installed ? "libVLC incomplete" : "libVLC missing");
    TLibVlc::UnloadAll();
    SetInstalledVlc(Installed ? FakeVlcFolder(Installed) : L"");
    int Used = 0;
    std::wstring Error;
    TBaseMMWrapper* W = Try(Wav, Used, Error);
    ASSERT_TRUE(W) << UTF8Encode(Error);
    EXPECT_TRUE(Error.empty());
    // Wine's Media Player control fails (see above); elsewhere it may play the file itself.
    EXPECT_EQ(W->Kind(), static_cast<TMMSelection>(Order[static_cast<size_t>(Used)]));
    EXPECT_NE(W->Kind(), mmselVLC);
    EXPECT_EQ(MMWrapperOfKind(mmselVLC), nullptr);
    if (W->Kind() == mmselDS) {
      EXPECT_EQ(Used, 2);
      EXPECT_EQ(MMWrapperOfKind(mmselWMP9), nullptr);
      EXPECT_EQ(W->PlayState(), mmsPlaying);
    }
    delete W;
  }
  // No back-end can play the file: one error naming each back-end's reason.
  const std::wstring Text = Dir / L"notes.mp3";
  qztest::WriteAll(Text, "these are notes, not sound\r\n");
  SetInstalledVlc(L"");
  int Used = 0;
  std::wstring Error;
  Errors = 0;
  EXPECT_EQ(Try(Text, Used, Error), nullptr);
  EXPECT_EQ(Used, 2);
  EXPECT_EQ(Errors, 0);
  const std::vector<std::wstring> Lines = [&] {
    std::vector<std::wstring> L;
    size_t P = 0;
    for (size_t Q; (Q = Error.find(L"\r\n", P)) != std::wstring::npos; P = Q + 2) L.push_back(Error.substr(P, Q - P));
    L.push_back(Error.substr(P));
    return L;
  }();
  ASSERT_EQ(Lines.size(), 4u) << UTF8Encode(Error);
  EXPECT_EQ(Lines[0], L"Unable to render this file");
  // The back-ends that read the file first, in their order; libVLC, not installed, last.
  EXPECT_EQ(Lines[1].rfind(L"WMP: ", 0), 0u);
  EXPECT_EQ(Lines[2], L"DShow: Unable to render this file");
  EXPECT_EQ(Lines[3].rfind(L"VLC: ", 0), 0u);
  EXPECT_NE(Lines[3].find(L"libvlc.dll not found"), std::wstring::npos);
  for (int K = 0; K < 3; ++K) EXPECT_EQ(MMWrapperOfKind(static_cast<TMMSelection>(K)), nullptr);
  // Starting further on in the order skips what comes before.
  TLibVlc::UnloadAll();
  InstallResourcesVlc(L"full");
  Used = 2;
  TBaseMMWrapper* W = Try(Wav, Used, Error);
  ASSERT_TRUE(W);
  EXPECT_EQ(W->Kind(), mmselDS);
}
