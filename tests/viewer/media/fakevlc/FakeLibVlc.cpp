// A stand-in for libVLC with the calls the libVLC back-end makes, for its tests: media are
// "parsed" from their first bytes (WAV, AVI, MP3) or from a small description file (".fakevlc":
// lines audio=N, spu=N, video=WxH, length=ms, stuck=1), a player plays them on a clock of its
// own thread, firing the events from that thread as libVLC does. Built twice: whole, and with
// one function left out (QZ_FAKEVLC_LACKING) to be refused.
// Knobs: QZ_FAKEVLC_VERSION (version text), QZ_FAKEVLC_NEW_FAILS=1 (a player's instance cannot
// be made). For the tests: fakevlc_last_args, fakevlc_calls.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "viewer/media/LibVlcApi.h"

// Marks each libVLC entry point below for export with C linkage, so the back-end can look them up
// in the built library by their plain names.
#define API extern "C" __declspec(dllexport)

namespace {

// Guards the three globals below; it is held only for short copies and never while a player's own
// lock or event lock is held.
std::mutex GLock;
std::string GArgs, GError;
std::map<std::string, int> GCalls;

// The process's variable now (the C library's copy is taken at start).
std::string Env(const char* Name) {
  char Buf[256] = {};
  // GetEnvironmentVariableA returns 0 when the variable is unset, and the size it would need
  // (which is at least sizeof Buf) when the value does not fit; both cases give the empty string
  // here.
  const DWORD N = GetEnvironmentVariableA(Name, Buf, sizeof Buf);
  return N > 0 && N < sizeof Buf ? std::string(Buf, N) : std::string();
}

void Count(const char* Name) {
  std::lock_guard<std::mutex> L(GLock);
  ++GCalls[Name];
}

// Length is in milliseconds. The 2000 ms default stays for AVI, MP3 and description files that
// have no length line.
struct TInfo {
  bool Playable = false;
  int Audio = 0, Spu = 0, Width = 0, Height = 0;
  int64_t Length = 2000;
  bool Stuck = false;
};

// Looks at the file's content rather than its extension, except for description files. A file that
// is missing or unrecognised comes back not Playable, which makes the clock thread report an
// error.
TInfo Describe(const std::string& Path) {
  TInfo I;
  std::ifstream F(Path, std::ios::binary);
  if (!F) return I;
  // The size must be greater than 8, so a bare ".fakevlc" name is read as media bytes rather than
  // as a description.
  if (Path.size() > 8 && Path.compare(Path.size() - 8, 8, ".fakevlc") == 0) {
    I.Playable = true;
    std::string Line;
    while (std::getline(F, Line)) {
      const auto Eq = Line.find('=');
      if (Eq == std::string::npos) continue;
      const std::string K = Line.substr(0, Eq), V = Line.substr(Eq + 1);
      if (K == "audio")
        I.Audio = std::atoi(V.c_str());
      else if (K == "spu")
        I.Spu = std::atoi(V.c_str());
      else if (K == "length")
        I.Length = std::atoll(V.c_str());
      else if (K == "stuck")
        I.Stuck = V == "1";
      else if (K == "video")
        std::sscanf(V.c_str(), "%dx%d", &I.Width, &I.Height);
    }
    return I;
  }
  unsigned char H[64] = {};
  F.read(reinterpret_cast<char*>(H), sizeof H);
  const auto Got = F.gcount();
  // These are canonical 44-byte WAV header offsets: the byte rate is at 28 and the data size at
  // 40. For example, 32000 data bytes at 16000 bytes/s gives 32000*1000/16000 = 2000 ms. A zero
  // byte rate makes the file unplayable instead of dividing by zero.
  if (Got >= 44 && !std::memcmp(H, "RIFF", 4) && !std::memcmp(H + 8, "WAVE", 4)) {
    uint32_t ByteRate = 0, Data = 0;
    std::memcpy(&ByteRate, H + 28, 4);
    std::memcpy(&Data, H + 40, 4);
    I.Playable = ByteRate != 0;
    I.Audio = 1;
    I.Length = ByteRate ? static_cast<int64_t>(Data) * 1000 / ByteRate : 0;
  } else if (Got >= 12 && !std::memcmp(H, "RIFF", 4) && !std::memcmp(H + 8, "AVI ", 4)) {
    I.Playable = true;
    I.Width = 160;
    I.Height = 90;
  } else if (Got >= 3 && (!std::memcmp(H, "ID3", 3) || (H[0] == 0xFF && (H[1] & 0xE0) == 0xE0))) {
    I.Playable = true;
    I.Audio = 1;
  }
  return I;
}

// Uses malloc because the copy is freed with std::free in libvlc_track_description_list_release.
char* Dup(const std::string& S) {
  char* P = static_cast<char*>(std::malloc(S.size() + 1));
  std::memcpy(P, S.c_str(), S.size() + 1);
  return P;
}

}  // namespace

struct libvlc_instance_t {
  std::vector<std::string> Args;
};

struct libvlc_media_t {
  std::string Path;
  std::vector<std::string> Options;
  // Starts at 1 for the caller's reference; each player that takes the media adds its own.
  std::atomic<int> Refs{1};
  // Set only by libvlc_media_parse. Until then libvlc_media_tracks_get reports no tracks.
  bool Parsed = false;
};

struct libvlc_event_manager_t {
  std::mutex Lock;  // held while callbacks run, so that a detach waits for them
  std::vector<std::pair<int, std::pair<libvlc_callback_t, void*>>> Callbacks;
};

struct libvlc_media_player_t {
  std::mutex Lock;
  std::condition_variable Wake;
  libvlc_event_manager_t Events;
  libvlc_media_t* Media = nullptr;
  TInfo Info;
  libvlc_state_t State = libvlc_NothingSpecial;
  int64_t Time = 0;
  float Rate = 1;
  int Volume = 100, AudioTrack = -1, Spu = -1;
  void* Window = nullptr;
  std::thread Clock;
  bool Quit = false;

  // Takes the event lock, so callers must not hold the player's Lock here. Callbacks that query
  // the player take Lock themselves, and Run releases it before each Fire for that reason.
  void Fire(int Type, int64_t Value = 0) {
    libvlc_event_t E{};
    E.type = Type;
    E.p_obj = this;
    if (Type == libvlc_MediaPlayerTimeChanged) E.u.media_player_time_changed.new_time = Value;
    if (Type == libvlc_MediaPlayerLengthChanged) E.u.media_player_length_changed.new_length = Value;
    if (Type == libvlc_MediaPlayerSeekableChanged)
      E.u.media_player_seekable_changed.new_seekable = static_cast<int>(Value);
    std::lock_guard<std::mutex> L(Events.Lock);
    for (auto& C : Events.Callbacks)
      if (C.first == Type) C.second.first(&E, C.second.second);
  }
  void Run() {
    // This is the opening delay. State stays Opening until it passes, and a Join during it stops
    // the thread before any event is fired.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
      std::unique_lock<std::mutex> L(Lock);
      if (Quit) return;
      if (!Info.Playable) {
        State = libvlc_Error;
        L.unlock();
        {
          std::lock_guard<std::mutex> G(GLock);
          GError = "fake libVLC: the medium cannot be decoded";
        }
        Fire(libvlc_MediaPlayerEncounteredError);
        return;
      }
      State = libvlc_Playing;
    }
    Fire(libvlc_MediaPlayerLengthChanged, Info.Length);
    Fire(libvlc_MediaPlayerSeekableChanged, 1);
    Fire(libvlc_MediaPlayerPlaying);
    for (;;) {
      std::unique_lock<std::mutex> L(Lock);
      // Wakes every 20 ms, or at once when Join notifies. While the player is paused, ticks pass
      // without moving Time.
      Wake.wait_for(L, std::chrono::milliseconds(20));
      if (Quit) return;
      if (State != libvlc_Playing) continue;
      // Advances Time by the rate, truncated to whole milliseconds: rate 1.5 gives 30 ms per tick
      // and rate 0.3 gives 6 ms.
      Time += static_cast<int64_t>(20 * Rate);
      // Time is clamped to the length, EndReached fires, and the thread ends. Clock stays joinable
      // until the next Join.
      if (Time >= Info.Length) {
        Time = Info.Length;
        State = libvlc_Ended;
        L.unlock();
        Fire(libvlc_MediaPlayerEndReached);
        return;
      }
      const int64_t Now = Time;
      L.unlock();
      Fire(libvlc_MediaPlayerTimeChanged, Now);
    }
  }
  void Join() {
    {
      std::lock_guard<std::mutex> L(Lock);
      Quit = true;
    }
    Wake.notify_all();
    if (Clock.joinable()) Clock.join();
    // Cleared after the join so that a later play can start a new clock thread.
    Quit = false;
  }
  // Tracks appear a little after the start, as a demuxer finds them.
  bool TracksKnown() {
    std::lock_guard<std::mutex> L(Lock);
    // At rate 1 the threshold is reached on the third tick after Playing.
    return Time >= 60;
  }
};

namespace {

// Builds Count+1 entries, with the "Disable" entry (id -1) first. Audio ids run from 1 to Count
// and subtitle ids from 101 to 100+Count. With Count 2 and audio, the ids are -1, 1, 2.
libvlc_track_description_t* MakeList(int Count, bool Audio) {
  libvlc_track_description_t* Head = nullptr;
  libvlc_track_description_t** Tail = &Head;
  for (int I = 0; I <= Count; ++I) {
    auto* D = static_cast<libvlc_track_description_t*>(std::calloc(1, sizeof(libvlc_track_description_t)));
    D->i_id = I == 0 ? -1 : (Audio ? I : 100 + I);
    // The second track's name is UTF-8 with letters beyond ASCII; the third's bytes are no UTF-8.
    D->psz_name = Dup(I == 0   ? "Disable"
                      : I == 2 ? "Track 2 - [Dansk \xC3\xA6\xC3\xB8]"
                      : I == 3 ? "Track 3 \xE9t\xE9"
                               : "Track " + std::to_string(I));
    *Tail = D;
    // Tail always points at the last next-pointer, so entries are appended in order without
    // walking the list.
    Tail = &D->p_next;
  }
  return Head;
}

}  // namespace

API libvlc_instance_t* libvlc_new(int argc, const char* const* argv) {
  Count("libvlc_new");
  std::string Joined;
  // Joins the arguments with single spaces, so {"a","b"} becomes "a b".
  for (int I = 0; I < argc; ++I) Joined += (I ? " " : "") + std::string(argv[I]);
  if (argc > 0) {
    std::lock_guard<std::mutex> L(GLock);
    GArgs = Joined;
    // The failure knob is consulted only when arguments were given; an instance made with none
    // always succeeds.
    if (Env("QZ_FAKEVLC_NEW_FAILS") == "1") {
      GError = "fake libVLC: no plug-ins found";
      return nullptr;
    }
  }
  auto* I = new libvlc_instance_t;
  for (int K = 0; K < argc; ++K) I->Args.push_back(argv[K]);
  return I;
}
API void libvlc_release(libvlc_instance_t* I) { delete I; }
API const char* libvlc_get_version() {
  static std::string V;
  V = Env("QZ_FAKEVLC_VERSION");
  // The static string is refreshed on each call, so the returned pointer stays valid only until
  // the next call.
  return V.empty() ? "3.0.18 Vetinari" : V.c_str();
}
API const char* libvlc_errmsg() {
  static std::string Copy;
  std::lock_guard<std::mutex> L(GLock);
  Copy = GError;
  // Returns null when no error has been recorded, and otherwise a copy that stays valid until the
  // next call.
  return Copy.empty() ? nullptr : Copy.c_str();
}

API libvlc_media_t* libvlc_media_new_path(libvlc_instance_t*, const char* Path) {
  auto* M = new libvlc_media_t;
  M->Path = Path;
  return M;
}
API libvlc_media_t* libvlc_media_new_location(libvlc_instance_t*, const char* Mrl) {
  auto* M = new libvlc_media_t;
  M->Path = Mrl;
  return M;
}
API void libvlc_media_add_option(libvlc_media_t* M, const char* O) { M->Options.push_back(O); }
API void libvlc_media_parse(libvlc_media_t* M) {
  Count("libvlc_media_parse");
  M->Parsed = true;
}
// Lists the audio tracks first, then one video track if a width is known. For audio=2 with
// video=320x240 this gives three tracks: audio, audio, video, with ids 0, 1, 2.
API unsigned libvlc_media_tracks_get(libvlc_media_t* M, libvlc_media_track_t*** Tracks) {
  *Tracks = nullptr;
  if (!M->Parsed) return 0;
  const TInfo I = Describe(M->Path);
  std::vector<libvlc_track_type_t> Types;
  for (int K = 0; K < I.Audio; ++K) Types.push_back(libvlc_track_audio);
  if (I.Width) Types.push_back(libvlc_track_video);
  if (Types.empty()) return 0;
  *Tracks = static_cast<libvlc_media_track_t**>(std::calloc(Types.size(), sizeof(libvlc_media_track_t*)));
  for (size_t K = 0; K < Types.size(); ++K) {
    (*Tracks)[K] = static_cast<libvlc_media_track_t*>(std::calloc(1, sizeof(libvlc_media_track_t)));
    (*Tracks)[K]->i_type = Types[K];
    (*Tracks)[K]->i_id = static_cast<int>(K);
  }
  return static_cast<unsigned>(Types.size());
}
API void libvlc_media_tracks_release(libvlc_media_track_t** Tracks, unsigned Count) {
  for (unsigned K = 0; K < Count; ++K) std::free(Tracks[K]);
  std::free(Tracks);
}
API void libvlc_media_release(libvlc_media_t* M) {
  // Accepts null, which lets a player with no media be released.
  if (M && --M->Refs == 0) delete M;
}

API libvlc_media_player_t* libvlc_media_player_new(libvlc_instance_t*) { return new libvlc_media_player_t; }
API void libvlc_media_player_release(libvlc_media_player_t* P) {
  // The clock thread is stopped first so that it cannot touch the player after delete.
  P->Join();
  libvlc_media_release(P->Media);
  delete P;
}
API void libvlc_media_player_set_media(libvlc_media_player_t* P, libvlc_media_t* M) {
  P->Join();
  // The new media gains its reference before the old one is released, so setting the same media
  // twice cannot free it in between.
  ++M->Refs;
  libvlc_media_release(P->Media);
  P->Media = M;
  // The medium is described here, when it is set, rather than in libvlc_media_parse.
  P->Info = Describe(M->Path);
  P->State = libvlc_NothingSpecial;
  P->Time = 0;
}
API int libvlc_media_player_play(libvlc_media_player_t* P) {
  Count("libvlc_media_player_play");
  if (!P->Media) return -1;
  // Ends any previous clock, so each player has at most one thread running Run.
  P->Join();
  {
    std::lock_guard<std::mutex> L(P->Lock);
    P->State = libvlc_Opening;
    P->Time = 0;
  }
  P->Clock = std::thread([P] { P->Run(); });
  return 0;
}
API void libvlc_media_player_set_pause(libvlc_media_player_t* P, int DoPause) {
  std::lock_guard<std::mutex> L(P->Lock);
  // Only Playing and Paused toggle; in any other state the call has no effect.
  if (DoPause && P->State == libvlc_Playing)
    P->State = libvlc_Paused;
  else if (!DoPause && P->State == libvlc_Paused)
    P->State = libvlc_Playing;
}
API void libvlc_media_player_stop(libvlc_media_player_t* P) {
  Count("libvlc_media_player_stop");
  // A stuck medium skips the join, so its clock keeps running and its state stays Playing.
  if (P->Info.Stuck) return;  // a player that never leaves "playing"
  P->Join();
  std::lock_guard<std::mutex> L(P->Lock);
  // A player that never played stays NothingSpecial rather than becoming Stopped.
  if (P->State != libvlc_NothingSpecial) P->State = libvlc_Stopped;
  P->Time = 0;
}
API libvlc_state_t libvlc_media_player_get_state(libvlc_media_player_t* P) {
  std::lock_guard<std::mutex> L(P->Lock);
  return P->State;
}
API libvlc_time_t libvlc_media_player_get_time(libvlc_media_player_t* P) {
  std::lock_guard<std::mutex> L(P->Lock);
  return P->Time;
}
API void libvlc_media_player_set_time(libvlc_media_player_t* P, libvlc_time_t T) {
  std::lock_guard<std::mutex> L(P->Lock);
  // No event fires here; the next tick advances from the new time.
  P->Time = T;
}
API libvlc_time_t libvlc_media_player_get_length(libvlc_media_player_t* P) {
  std::lock_guard<std::mutex> L(P->Lock);
  // Reports 0 until Run has reached Playing, as well as after an end or stop.
  return P->State == libvlc_Playing || P->State == libvlc_Paused ? P->Info.Length : 0;
}
API void libvlc_media_player_set_hwnd(libvlc_media_player_t* P, void* W) { P->Window = W; }
API float libvlc_media_player_get_rate(libvlc_media_player_t* P) { return P->Rate; }
API int libvlc_media_player_set_rate(libvlc_media_player_t* P, float R) {
  // Rates of zero or less are refused with -1 and leave the rate unchanged.
  if (R <= 0) return -1;
  P->Rate = R;
  return 0;
}
API libvlc_event_manager_t* libvlc_media_player_event_manager(libvlc_media_player_t* P) { return &P->Events; }
API int libvlc_event_attach(libvlc_event_manager_t* M, int Type, libvlc_callback_t C, void* D) {
  std::lock_guard<std::mutex> L(M->Lock);
  // Duplicates are kept, and each one is called for its event type.
  M->Callbacks.push_back({Type, {C, D}});
  return 0;
}
API void libvlc_event_detach(libvlc_event_manager_t* M, int Type, libvlc_callback_t C, void* D) {
  std::lock_guard<std::mutex> L(M->Lock);
  // Removes only the first matching registration. Because the event lock is held, this waits for
  // any Fire in progress to finish.
  for (auto It = M->Callbacks.begin(); It != M->Callbacks.end(); ++It)
    if (It->first == Type && It->second.first == C && It->second.second == D) {
      M->Callbacks.erase(It);
      return;
    }
}
API int libvlc_audio_get_volume(libvlc_media_player_t* P) { return P->Volume; }
API int libvlc_audio_set_volume(libvlc_media_player_t* P, int V) {
  P->Volume = V;
  return 0;
}
API int libvlc_audio_get_track_count(libvlc_media_player_t* P) {
  Count("libvlc_audio_get_track_count");
  // The count includes the "Disable" entry, so one audio track gives 2. It stays 0 until
  // TracksKnown is true.
  return P->TracksKnown() && P->Info.Audio > 0 ? P->Info.Audio + 1 : 0;
}
API libvlc_track_description_t* libvlc_audio_get_track_description(libvlc_media_player_t* P) {
  return P->TracksKnown() && P->Info.Audio > 0 ? MakeList(P->Info.Audio, true) : nullptr;
}
API int libvlc_audio_get_track(libvlc_media_player_t* P) { return P->AudioTrack; }
API int libvlc_audio_set_track(libvlc_media_player_t* P, int T) {
  P->AudioTrack = T;
  return 0;
}
API int libvlc_video_get_spu(libvlc_media_player_t* P) { return P->Spu; }
API int libvlc_video_set_spu(libvlc_media_player_t* P, int S) {
  P->Spu = S;
  return 0;
}
API int libvlc_video_get_spu_count(libvlc_media_player_t* P) {
  Count("libvlc_video_get_spu_count");
  // Unlike the audio count, this does not wait for TracksKnown.
  return P->Info.Spu > 0 ? P->Info.Spu + 1 : 0;
}
#ifndef QZ_FAKEVLC_LACKING
API libvlc_track_description_t* libvlc_video_get_spu_description(libvlc_media_player_t* P) {
  return P->Info.Spu > 0 ? MakeList(P->Info.Spu, false) : nullptr;
}
#endif
// Frees both the names made by Dup and the nodes made with calloc; a null list does nothing.
API void libvlc_track_description_list_release(libvlc_track_description_t* L) {
  while (L) {
    libvlc_track_description_t* N = L->p_next;
    std::free(L->psz_name);
    std::free(L);
    L = N;
  }
}
API int libvlc_video_get_size(libvlc_media_player_t* P, unsigned, unsigned* W, unsigned* H) {
  std::lock_guard<std::mutex> L(P->Lock);
  // Returns -1 outside Playing and Paused. When playing, the sizes are written first, and the call
  // still returns -1 when there is no video width.
  if (P->State != libvlc_Playing && P->State != libvlc_Paused) return -1;
  *W = static_cast<unsigned>(P->Info.Width);
  *H = static_cast<unsigned>(P->Info.Height);
  return P->Info.Width ? 0 : -1;
}
API void libvlc_video_set_mouse_input(libvlc_media_player_t*, unsigned) {}
API void libvlc_video_set_key_input(libvlc_media_player_t*, unsigned) {}

// For the tests.
API const char* fakevlc_last_args() {
  static std::string Copy;
  std::lock_guard<std::mutex> L(GLock);
  Copy = GArgs;
  return Copy.c_str();
}
API int fakevlc_calls(const char* Name) {
  std::lock_guard<std::mutex> L(GLock);
  // operator[] adds a zero entry for a name never counted, so such names return 0.
  return GCalls[Name];
}
