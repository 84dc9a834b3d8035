// The media back-ends in real windows: the factory's life cycle over fake back-ends, the
// DirectShow back-end on Wine playing a WAV the test writes and an MP3 made by lame (duration,
// play, pause, seek, volume, stop, the end of the medium), damaged and unsupported files refused
// or stopped without a hang, and full screen (the controls moved into the form and back, the
// panel's place, keys, the screen saver, the cursor timer, the end of the medium in full screen).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "common/ToneWave.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "platform/dshow/DCDSPFilter.h"
#include "viewer/media/FullScreenFormUnit.h"
#include "viewer/media/UDisplayRender.h"
#include "viewer/media/clsMMWrappers.h"
#include "PlayerFormTest.h"

using namespace qzui_test;

namespace {

class MediaTest : public TPlayerFormTest {
 protected:
  void SetUp() override {
    TPlayerFormTest::SetUp();
    Controls = new TPanel(Form.get());
    Controls->SetParent(Form.get());
    Controls->SetAlign(alBottom);
    Controls->SetHeight(130);
    ASSERT_TRUE(ShowAndWait(*Form));
  }
  TBaseMMWrapper* Open(const std::wstring& Path, TMMSelection Kind = mmselDS) {
    return CreateMMWrapper(
        Path, Video, Kind, [this](TObject*) { ++Opened; }, [this](TObject*) { ++Errors; },
        [this](TObject*) { ++Ended; }, nullptr, nullptr, nullptr);
  }

  qztest::TempDir Dir;
  TPanel* Controls = nullptr;
  int Opened = 0, Errors = 0, Ended = 0;
};

// A back-end that opens as told and counts its objects.
enum TFakeOutcome { foOpen, foRefuse, foRaise };
TFakeOutcome NextOutcome = foOpen;
int FakesAlive = 0;

class TFakeWrapper : public TBaseMMWrapper {
 public:
  explicit TFakeWrapper(TMMSelection K) : TBaseMMWrapper(K) { ++FakesAlive; }
  ~TFakeWrapper() override { --FakesAlive; }
  bool OpenMedia(const std::wstring& Path, TWinControl* D) override {
    TBaseMMWrapper::OpenMedia(Path, D);
    if (NextOutcome == foRaise) throw Exception(L"broken back-end");
    FCurrentMediaPath = Path;
    return NextOutcome == foOpen;
  }
  TMMState PlayState() override { return mmsStopped; }
  int64_t MediaPositionMSec() override { return 0; }
  void SetMediaPositionMSec(int64_t) override {}
  void SetMediaVolume10(int64_t) override {}
  void SetPopupMenu(TPopupMenu*) override {}
  std::wstring CurrentMediaPath() override { return FCurrentMediaPath; }
  TFilterGraph* FilterGraph() override { return nullptr; }
  std::wstring LastError() override { return FLastError; }
  HWND VideoHandle() override { return nullptr; }
  int AudioCurrent() override { return -1; }
  void SetAudioCurrent(int) override {}
  int SubtitleCurrent() override { return -1; }
  void SetSubtitleCurrent(int) override {}
  double SpeedRate() override { return 1; }
  void SetSpeedRate(double) override {}
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  void Close() override {}
  void AdjustAspectRatio() override {}
  void VisualisationShowHide(bool) override {}
  std::wstring AudioDescription(int) override { return {}; }
  int AudioID(int) override { return 0; }
  std::wstring SubtitleDescription(int) override { return {}; }
  int SubtitleID(int) override { return 0; }
};

}  // namespace

TEST_F(MediaTest, FactoryKeepsOnlyTheBackEndInUse) {
  std::function<TBaseMMWrapper*()> Saved[3];
  for (int K = 0; K < 3; ++K) {
    Saved[K] = MMWrapperMakers[K];
    MMWrapperMakers[K] = [K] { return new TFakeWrapper(static_cast<TMMSelection>(K)); };
  }
  TPanel Orphan(nullptr);  // a control without parent
  // Which handler a back-end was given: the tag of the call that made it.
  int LastOpenTag = 0;
  auto OpenTagged = [&](TMMSelection Kind, int Tag, TWinControl* Dest) {
    return CreateMMWrapper(
        L"C:\\media.wav", Dest, Kind, [&LastOpenTag, Tag](TObject*) { LastOpenTag = Tag; }, nullptr, nullptr, nullptr,
        nullptr, nullptr);
  };
  struct Step {
    const char* What;
    int Kind;
    TFakeOutcome Outcome;
    bool Parent;
    bool Got;
    int Alive;  // back-ends existing after the step
    int LiveKind;
  };
  const Step Steps[] = {
      {"DirectShow opens", 0, foOpen, true, true, 1, 0},
      {"DirectShow again: the same object", 0, foOpen, true, true, 1, 0},
      {"WMP opens and frees DirectShow", 1, foOpen, true, true, 1, 1},
      {"DirectShow again: a new object", 0, foOpen, true, true, 1, 0},
      {"VLC refuses: freed, DirectShow stays", 2, foRefuse, true, false, 1, 0},
      {"VLC raises: freed, DirectShow stays", 2, foRaise, true, false, 1, 0},
      {"a kind that is none", 7, foOpen, true, false, 1, 0},
      {"DirectShow into a control without parent: freed", 0, foOpen, false, false, 0, -1},
  };
  TBaseMMWrapper* First = nullptr;
  for (size_t I = 0; I < std::size(Steps); ++I) {
    const Step& S = Steps[I];
    SCOPED_TRACE(S.What);
    NextOutcome = S.Outcome;
    TBaseMMWrapper* W = OpenTagged(static_cast<TMMSelection>(S.Kind), static_cast<int>(I) + 1,
                                   S.Parent ? static_cast<TWinControl*>(Video) : &Orphan);
    EXPECT_EQ(W != nullptr, S.Got);
    EXPECT_EQ(FakesAlive, S.Alive);
    for (int K = 0; K < 3; ++K)
      EXPECT_EQ(MMWrapperOfKind(static_cast<TMMSelection>(K)) != nullptr, K == S.LiveKind) << "kind " << K;
    if (I == 0) First = W;
    if (I == 1) {
      EXPECT_EQ(W, First);
    }
  }
  // The object made in step 4 kept that call's handler, not those of the later calls.
  NextOutcome = foOpen;
  TBaseMMWrapper* W = OpenTagged(mmselDS, 100, Video);
  ASSERT_TRUE(W);
  W->OnMediaOpen(W);
  EXPECT_EQ(LastOpenTag, 100);  // a new object after step 8 freed the last one
  TBaseMMWrapper* Again = OpenTagged(mmselDS, 200, Video);
  Again->OnMediaOpen(Again);
  EXPECT_EQ(LastOpenTag, 100);
  // A nil destination control gives nil as well.
  EXPECT_EQ(OpenTagged(mmselDS, 300, nullptr), nullptr);
  EXPECT_EQ(FakesAlive, 0);
  for (int K = 0; K < 3; ++K) MMWrapperMakers[K] = Saved[K];
}

TEST_F(MediaTest, BaseChecksTheDestinationControl) {
  TDirectShowMMWrapper W;
  try {
    W.OpenMedia(L"x.wav", nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"TBaseMMWrapper.OpenMedia: DestControl cannot be \"nil\"");
  }
  TPanel Orphan(nullptr);
  try {
    W.OpenMedia(L"x.wav", &Orphan);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"TBaseMMWrapper.OpenMedia: DestControl.Parent cannot be \"nil\"");
  }
}

TEST_F(MediaTest, DirectShowPlaysWaveAndMp3) {
  const std::wstring Wav = Dir / L"tone.wav";
  qztest::WriteAll(Wav, qztest::ToneWave(1000, 1.5));
  const struct {
    std::wstring Path;
    int64_t Duration, Tolerance;
  } Files[] = {{Wav, 1500, 5}, {MediaFixture(L"tone1k.mp3"), 2000, 80}};
  for (const auto& F : Files) {
    SCOPED_TRACE(testing::Message() << std::string(F.Path.begin(), F.Path.end()));
    Opened = Ended = Errors = 0;
    TBaseMMWrapper* W = Open(F.Path);
    ASSERT_TRUE(W) << "the back-end did not open the file";
    EXPECT_EQ(W->Kind(), mmselDS);
    EXPECT_EQ(Opened, 1);
    EXPECT_TRUE(W->LastError().empty());
    EXPECT_EQ(W->CurrentMediaPath(), F.Path);
    EXPECT_NEAR(W->MediaDurationMSec(), F.Duration, F.Tolerance);
    EXPECT_FALSE(W->HasVideo());
    EXPECT_TRUE(W->CanSeek());
    EXPECT_TRUE(W->FilterGraph());
    EXPECT_EQ(W->AudioCount(), 0);  // no stream selection in these graphs
    // The picture's window: the destination control, where the enhanced renderer draws (Wine
    // has it), else the video window made in the control.
    auto* DS = static_cast<TDirectShowMMWrapper*>(W);
    if (DS->UsesEnhancedVideoRenderer()) {
      EXPECT_EQ(DS->VMRVideoWindow(), nullptr);
      EXPECT_EQ(W->VideoHandle(), Video->Handle());
    } else {
      ASSERT_TRUE(DS->VMRVideoWindow());
      EXPECT_EQ(W->VideoHandle(), DS->VMRVideoWindow()->Handle());
      EXPECT_EQ(DS->VMRVideoWindow()->Parent(), Video);
    }

    EXPECT_EQ(W->PlayState(), mmsPlaying);
    ASSERT_TRUE(PumpUntil([&] { return W->MediaPositionMSec() > 100; })) << "the position did not move";
    W->Pause();
    EXPECT_EQ(W->PlayState(), mmsPaused);
    W->SetMediaPositionMSec(1000);
    EXPECT_NEAR(W->MediaPositionMSec(), 1000, 60);
    W->SetMediaVolume10(5);
    EXPECT_EQ(W->MediaVolume10(), 5);
    EXPECT_NEAR(W->FilterGraph()->Volume(), 5000, 60);
    W->SetMediaVolume10(10);
    W->SetSpeedRate(-3);  // refused by the graph, ignored here
    EXPECT_GT(W->SpeedRate(), 0);
    W->Play();
    EXPECT_EQ(W->PlayState(), mmsPlaying);
    ASSERT_TRUE(PumpUntil([&] { return Ended > 0; })) << "the end of the medium was not reported";
    EXPECT_EQ(Ended, 1);
    EXPECT_EQ(Errors, 0);
    EXPECT_EQ(W->PlayState(), mmsStopped);
    EXPECT_EQ(W->MediaPositionMSec(), 0);
    // Stop from playing goes back to the start as well.
    W->Play();
    ASSERT_TRUE(PumpUntil([&] { return W->MediaPositionMSec() > 50; }));
    W->Stop();
    EXPECT_EQ(W->PlayState(), mmsStopped);
    EXPECT_EQ(W->MediaPositionMSec(), 0);
    W->Close();
    EXPECT_EQ(W->PlayState(), mmsUninitialized);
  }
}

TEST_F(MediaTest, VideoShowsInTheDestinationControl) {
  TBaseMMWrapper* W = Open(MediaFixture(L"picture.avi"));
  ASSERT_TRUE(W) << "the back-end did not open the video";
  EXPECT_TRUE(W->HasVideo());
  EXPECT_EQ(W->OriginalVideoRect().right, 160);
  EXPECT_EQ(W->OriginalVideoRect().bottom, 90);
  EXPECT_NEAR(W->MediaDurationMSec(), 2000, 80);
  auto* DS = static_cast<TDirectShowMMWrapper*>(W);
  if (!DS->UsesEnhancedVideoRenderer()) {
    // The video window keeps the picture's proportions inside the control, centred.
    ASSERT_TRUE(DS->VMRVideoWindow());
    const RECT Want = FitAspect(W->OriginalVideoRect(), Video->ClientRect());
    EXPECT_EQ(DS->VMRVideoWindow()->BoundsRect().left, Want.left);
    EXPECT_EQ(DS->VMRVideoWindow()->BoundsRect().top, Want.top);
    EXPECT_EQ(DS->VMRVideoWindow()->Width(), Want.right - Want.left);
  }
  ASSERT_TRUE(PumpUntil([&] { return Ended > 0; })) << "the end of the video was not reported";
  EXPECT_EQ(Errors, 0);
}

TEST_F(MediaTest, TheToneReachesTheSpectrumDisplayInItsBand) {
  // As the player does: its audio tap joins each graph the back-end builds, the tap's blocks go
  // through the spectrum analyser, one band per column of the display.
  const std::wstring Wav = Dir / L"tone1k.wav";
  qztest::WriteAll(Wav, qztest::ToneWave(1000, 3));
  TDSPackDCDSPFilter Tap(nullptr);
  TDCSpectrum Spectrum;
  TDisplayRender Display;
  Display.SetRendedRect(RECT{0, 0, Spectrum.FFTSize() / 2, 70});
  Display.SetRenderMode(6);
  int Frames = 0, Rate = 0;
  Spectrum.OnSpectrumData = [&](const std::vector<int>& D, int, int) {
    const int H = Display.VideoBuffer.Height();
    TFFTData Fd(D.size());
    for (size_t I = 0; I < D.size(); ++I) Fd[I] = std::max(5, std::min(D[I], H - 10));
    Display.Render({}, Fd);
    ++Frames;
  };
  Tap.OnVisualData = [&](const void* Buffer, size_t Size, const TDCPCMFormat& F) {
    if (Size < static_cast<size_t>(Spectrum.FFTSize() * F.Channels * F.BitsPerSample / 8)) return;
    Rate = F.SampleRate;
    Spectrum.Process(Buffer, Size, F);
  };
  TBaseMMWrapper* W = CreateMMWrapper(Wav, Video, mmselDS, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      [&](TObject*, TFilterGraph* G) { Tap.SetFilterGraph(G); });
  ASSERT_TRUE(W);
  EXPECT_TRUE(Tap.Connected());
  Tap.SetEnabled(true);
  Tap.SetEnableVisualisation(true);
  ASSERT_TRUE(PumpUntil([&] { return Frames >= 3; })) << "no sound reached the display";
  const auto& Bars = Display.FallOff();
  const int Tallest = static_cast<int>(std::max_element(Bars.begin(), Bars.end()) - Bars.begin());
  EXPECT_NEAR(Tallest, Spectrum.BandOf(1000, Rate), 1);
  // On the picture the tone's column stands far above a column away from it.
  auto Height = [&](int X) {
    int Y = 0;
    while (Y < Display.VideoBuffer.Height() && Display.VideoBuffer.Pixel(X, Y) == Display.VideoBuffer.Pixel(X, 0)) ++Y;
    return Display.VideoBuffer.Height() - Y;
  };
  EXPECT_GT(Height(Tallest), Height(Tallest * 3) + 20);
  delete W;  // before the tap it points at
  EXPECT_EQ(Tap.FilterGraph(), nullptr);
}

TEST_F(MediaTest, BadFilesAreRefusedOrStopWithoutHanging) {
  const std::wstring Text = Dir / L"notes.mp3";
  qztest::WriteAll(Text, "these are notes, not sound\r\n");
  for (const std::wstring& Path : {MediaFixture(L"garbage.mp3"), Text, Dir / L"missing.wav"}) {
    SCOPED_TRACE(std::string(Path.begin(), Path.end()));
    const ULONGLONG Start = GetTickCount64();
    EXPECT_EQ(Open(Path), nullptr);
    EXPECT_EQ(MMWrapperOfKind(mmselDS), nullptr);
    TDirectShowMMWrapper W;
    EXPECT_FALSE(W.OpenMedia(Path, Video));
    EXPECT_EQ(W.LastError(), L"Unable to render this file");
    EXPECT_EQ(W.PlayState(), mmsStopped);
    EXPECT_LT(GetTickCount64() - Start, 30000u);
  }
  // A stream that ends early (cut off, or a header with no sound after it) plays what it has
  // and stops, with the end or an error told.
  for (const wchar_t* Name : {L"truncated.mp3", L"header_only.wav"}) {
    SCOPED_TRACE(testing::Message() << Name);
    Ended = Errors = 0;
    TBaseMMWrapper* W = Open(MediaFixture(Name));
    ASSERT_TRUE(W);
    EXPECT_LE(W->MediaDurationMSec(), 2000);
    ASSERT_TRUE(PumpUntil([&] { return Ended + Errors > 0; }));
    EXPECT_EQ(W->PlayState(), mmsStopped);
    if (Errors) {
      EXPECT_FALSE(W->LastError().empty());
    }
  }
}

TEST_F(MediaTest, FullScreenMovesTheControlsAndBack) {
  const std::wstring Wav = Dir / L"tone.wav";
  qztest::WriteAll(Wav, qztest::ToneWave(1000, 30));
  TBaseMMWrapper* W = Open(Wav);
  ASSERT_TRUE(W);
  W->Pause();
  W->SetPanelControl(Controls);
  int StatusChanges = 0;
  W->OnMediaChangedFullscreenStatus = [&](TObject*) { ++StatusChanges; };
  const RECT VideoBefore = Video->BoundsRect(), PanelBefore = Controls->BoundsRect();
  const HWND FormHandle = Form->Handle();

  for (bool Hide : {false, true}) {
    SCOPED_TRACE(Hide ? "hiding the cursor" : "keeping the cursor");
    W->HideMouseCursorInFullScreen = Hide;
    StatusChanges = 0;
    bool Checked = false;
    TTimer Step(nullptr);
    Step.SetInterval(50);
    Step.OnTimer = [&](TObject*) {
      Step.SetEnabled(false);
      TFullScreenForm* F = W->FullScreenForm();
      ASSERT_TRUE(F);
      EXPECT_TRUE(W->FullScreen());
      EXPECT_EQ(StatusChanges, 1);
      EXPECT_EQ(GetParent(Video->Handle()), F->Handle());
      EXPECT_EQ(GetParent(Controls->Handle()), Video->Handle());
      const RECT Want = FullScreenPanelBounds(F->Width(), F->Height(), 130);
      EXPECT_EQ(Controls->Left(), Want.left);
      EXPECT_EQ(Controls->Top(), Want.top);
      EXPECT_EQ(Controls->Width(), Want.right - Want.left);
      EXPECT_EQ(Video->Width(), F->Width());
      EXPECT_EQ(F->Width(), GetSystemMetrics(SM_CXSCREEN));
      // The screen saver and the monitor's power-off are refused.
      EXPECT_EQ(SendMessageW(F->Handle(), WM_SYSCOMMAND, SC_SCREENSAVE, 0), -1);
      EXPECT_EQ(SendMessageW(F->Handle(), WM_SYSCOMMAND, SC_MONITORPOWER, 2), -1);
      // The hiding timer runs only when the cursor is to hide.
      EXPECT_EQ(KillTimer(F->Handle(), 1) != FALSE, Hide);
      if (Hide) {
        SendMessageW(F->Handle(), WM_TIMER, 1, 0);
        EXPECT_TRUE(F->CursorHidden());
        EXPECT_FALSE(Controls->Visible());
        POINT P;
        GetCursorPos(&P);
        SetCursorPos(P.x + 7, P.y + 5);
        F->FormMouseMove(F, 0, 0, 0);
        EXPECT_FALSE(F->CursorHidden());
        EXPECT_TRUE(Controls->Visible());
      }
      Checked = true;
      PostKey(F->Handle(), VK_SPACE);  // any key ends full screen
    };
    Step.SetEnabled(true);
    W->SetFullScreen(true);  // returns when full screen ends
    EXPECT_TRUE(Checked);
    EXPECT_FALSE(W->FullScreen());
    EXPECT_EQ(W->FullScreenForm(), nullptr);
    EXPECT_EQ(StatusChanges, 2);
    EXPECT_EQ(GetParent(Video->Handle()), FormHandle);
    EXPECT_EQ(GetParent(Controls->Handle()), FormHandle);
    EXPECT_EQ(Video->Align(), alClient);
    EXPECT_EQ(Controls->Align(), alBottom);
    EXPECT_EQ(Video->BoundsRect().bottom, VideoBefore.bottom);
    EXPECT_EQ(Controls->BoundsRect().top, PanelBefore.top);
    EXPECT_TRUE(Controls->Visible());
  }

  // A back-end freed in full screen (the factory freeing it for another kind) gives the
  // controls back and ends full screen.
  {
    TTimer Step(nullptr);
    Step.SetInterval(50);
    Step.OnTimer = [&](TObject*) {
      Step.SetEnabled(false);
      delete W;
    };
    Step.SetEnabled(true);
    W->SetFullScreen(true);
    EXPECT_EQ(MMWrapperOfKind(mmselDS), nullptr);
    EXPECT_EQ(GetParent(Video->Handle()), FormHandle);
    EXPECT_EQ(GetParent(Controls->Handle()), FormHandle);
    EXPECT_EQ(Video->Align(), alClient);
    EXPECT_TRUE(Controls->Visible());
  }

  // The end of the medium in full screen leaves full screen by itself.
  const std::wstring Short = Dir / L"short.wav";
  qztest::WriteAll(Short, qztest::ToneWave(440, 0.8));
  W = Open(Short);
  ASSERT_TRUE(W);
  W->SetPanelControl(Controls);
  Ended = 0;
  W->SetFullScreen(true);
  EXPECT_EQ(Ended, 1);
  EXPECT_FALSE(W->FullScreen());
  EXPECT_EQ(GetParent(Video->Handle()), FormHandle);
}
