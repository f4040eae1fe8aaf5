// The player's windows in this process with a radio of the loopback servers
// (tests/audiolib/net/net_servers.py), playing on device 0 whose output is
// captured: a station whose links change format, opened in the URL window,
// plays through three changes with the time running and each link at its
// pitch; an address of a file without an Info frame ends where its length
// says, and the play list goes on to its next entry.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "bass.h"
#include "loopback_servers.h"
#include "player/core/main_controller.h"
#include "player/win32/ansi_text.h"
#include "player/win32/form_list.h"
#include "player/win32/form_main.h"
#include "player/win32/form_url.h"
#include "player/win32/player_windows.h"
#include "tav/engine/globals.h"
#include "tav/player/startup.h"
#include "tav/test/box_watcher.h"
#include "tav/test/files.h"
#include "tav/test/tone_runs.h"
#include "tav/test/win32_process.h"
#include "wav_bytes.h"
#include "window_test_support.h"

namespace fs = std::filesystem;
using namespace tav;
using namespace tav::player;
using tav::test::Pump;
using tav::test::PumpUntil;

namespace {

class RadioWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::remove(Bin() / "PlayList.m3u");
    fs::remove(Bin() / "Tavolen.ini");
    boxes_ = new tav::test::BoxWatcher;
    capture_ = (fs::temp_directory_path() / ("tav_radio_capture_" + std::to_string(GetCurrentProcessId()) + ".wav"))
                   .string();
    _putenv_s("TAVOLEN_NOSOUND_CAPTURE", capture_.c_str());
    Application().SetTitle(L"Tavolen");
    InitAllDevices();
    CreatePlayerWindows();
    BASS_SetDevice(0);  // the captured device
    Main().Show();
    Pump(200);
    servers_ = new tav::test::LoopbackServers(TAV_NET_SERVERS, TAV_NET_WORK_DIR);
  }
  static void TearDownTestSuite() {
    Application().DestroyForms();
    delete servers_;
  }
  void SetUp() override {
    ASSERT_TRUE(servers_->Up()) << "the loopback servers did not start";
    boxes_->Take();
    Main().Controller().CloseMedia();
    Model().Clear();
    tav::engine::StreamState.PlayIndex = 0;
  }
  void TearDown() override {
    Main().Controller().CloseMedia();
    boxes_->ExpectNoOthers();
  }

  static fs::path Bin() { return tav::test::ExeDir(); }
  static TFormMain& Main() { return *tav::player::PlayerWindows().Main(); }
  static TPlayListModel& Model() { return tav::player::PlayerWindows().List()->Model(); }
  static std::wstring Title() { return Main().lblTitle->Caption(); }

  // Opens an address as the user does: typed into the URL window, "打开".
  static void OpenAddress(const std::string& path) {
    TFormURL& url = *tav::player::PlayerWindows().Url();
    url.Show();
    url.Edit1->SetText(Widen(servers_->Http(path)));
    url.btnloadUrl->Click();
    EXPECT_FALSE(url.Visible()) << "the address did not open";
  }

  // The bytes of sound device 0 has played so far.
  static size_t CapturedBytes() {
    std::error_code ec;
    const auto bytes = fs::file_size(capture_, ec);
    return ec || bytes < 44 ? 0 : size_t(bytes - 44);
  }
  // What device 0 played after `from` bytes.
  static std::vector<int16_t> CapturedSince(size_t from) {
    const tav::test::Bytes wav = tav::test::ReadFileBytes<tav::test::Bytes>(capture_);
    return wav.size() > 44 + from ? tav::test::Samples(tav::test::Bytes(wav.begin() + 44, wav.end()), from)
                                  : std::vector<int16_t>{};
  }

  // The seconds "Seconds:" shows.
  static double ShownSeconds() { return std::wcstod(Main().lblSeconds->Caption().c_str() + 8, nullptr); }

  static inline tav::test::BoxWatcher* boxes_ = nullptr;
  static inline tav::test::LoopbackServers* servers_ = nullptr;
  static inline std::string capture_;
};

}  // namespace

// Three format changes heard in thirteen seconds: 44.1 kHz stereo, 48 kHz
// stereo, 44.1 kHz mono, 22.05 kHz stereo, each link at its own pitch on both
// channels; the time display runs all along.
TEST_F(RadioWindows, AStationWhoseLinksChangeFormatPlaysAtPitchWithTheTimeRunning) {
  const size_t from = CapturedBytes();
  OpenAddress("endless/net/station.mp3");
  EXPECT_EQ(Title(), L"网络在线");
  EXPECT_EQ(Main().lblfreq->Caption(), L"采样率:44100Hz");
  std::vector<double> shown;
  for (int second = 0; second < 13; ++second) {
    Pump(1000);
    shown.push_back(ShownSeconds());
    EXPECT_EQ(Main().btnPlay->Text(), L"暂停") << "after " << second + 1 << " s";
    EXPECT_EQ(BASS_ChannelIsActive(tav::engine::StreamState.OutStream), DWORD(BASS_ACTIVE_PLAYING))
        << "after " << second + 1 << " s";
  }
  std::string times;
  for (size_t i = 0; i < shown.size(); ++i) {
    times += std::to_string(shown[i]).substr(0, 5) + " ";
    if (i > 0) {
      EXPECT_GT(shown[i], shown[i - 1]) << "the time stood still at " << shown[i] << " s";
    }
  }
  Main().Controller().CloseMedia();
  const std::vector<int16_t> heard = CapturedSince(from);
  std::printf("shown each second: %s\nheard: %s\n", times.c_str(),
              tav::test::DescribeRuns(tav::test::ToneRuns(heard, {440, 550, 660, 880})).c_str());
  // the first link's start is cut by the open; the device has taken a little more than
  // the thirteen seconds
  tav::test::ExpectTones(heard, {{440, 0}, {550, 3}, {660, 3}, {880, 3}, {440, 0}}, "the station", true);
}

// The address ends where its (estimated) length says, and the play list's
// next entry follows, as at the end of any track.
TEST_F(RadioWindows, AnAddressWithoutAnInfoFrameEndsAndTheListGoesOn) {
  const std::string first = (fs::temp_directory_path() / "tav_radio_first.wav").string();
  const std::string next = (fs::temp_directory_path() / "tav_radio_next.wav").string();
  tav::test::WriteToneWav(first, 3, 330, 12000);
  tav::test::WriteToneWav(next, 3, 990, 12000);
  Model().Add(first);
  Model().Add(next);
  tav::player::PlayerWindows().List()->PlayEntry(0);
  ASSERT_EQ(Title(), L"tav_radio_first.wav");
  Pump(500);
  const size_t from = CapturedBytes();
  OpenAddress("net/bare4.mp3");  // 4 s of 440 Hz, in place of the first entry
  ASSERT_EQ(Title(), L"网络在线");
  std::printf("the address opened with %s\n", Narrow(Main().lblMaxTime->Caption()).c_str());
  const long ms = PumpUntil([] { return Title() == L"tav_radio_next.wav"; }, 10000);
  const DWORD stream = tav::engine::StreamState.DecodeStream;
  std::printf("the address played %ld ms before the next entry; position %.2f s of %.2f s\n", ms,
              BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE)),
              BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE)));
  EXPECT_EQ(Title(), L"tav_radio_next.wav") << "the list did not go on";
  EXPECT_EQ(tav::engine::StreamState.PlayIndex, 1);
  Pump(1500);
  Main().Controller().CloseMedia();
  const std::vector<int16_t> heard = CapturedSince(from);
  const auto runs = tav::test::ToneRuns(heard, {440, 990});
  std::printf("heard: %s\n", tav::test::DescribeRuns(runs).c_str());
  // the whole address (with the pause before the next entry in its length)
  tav::test::ExpectTones(heard, {{440, 0}, {990, 0}}, "the address, then the next entry");
  if (!runs.empty()) {
    EXPECT_GE(runs[0].seconds, 3.9) << "the address was cut short";
  }
  fs::remove(first);
  fs::remove(next);
}

