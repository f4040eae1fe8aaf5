#include "tav/engine/stream_chain.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace {

using namespace tav::engine;
using enginetest::EngineTest;

class Chain : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    StreamState.CompatBuffer = false;
    StreamState.CurrentFile = "C:\\old.mp3";
    fake::Bass.nextHandle = 10;
  }
  // The log without the calls that only read.
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    for (const auto& line : fake::Bass.log)
      if (line.rfind("ChannelGetInfo", 0) != 0 && line.rfind("TempoGetSource", 0) != 0) out.push_back(line);
    return out;
  }
};

TEST_F(Chain, FileBuildsDecoderReverseTempoAndOutput) {
  fake::Bass.streamNames = {"C:\\music\\a.mp3"};
  StreamState.DecodeStream = 5;
  StreamState.OutStream = 6;
  PumpState.CarryLen = 100;
  ASSERT_TRUE(OpenStream("C:\\music\\a.mp3", false));
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "StreamFree 6", "StreamFree 5", "StreamCreateFile C:\\music\\a.mp3 0x220084",
                       "ReverseCreate 10 2 0x210000", "TempoCreate 11 0x210000", "StreamCreate 44100 2 0 1",
                       "SetAttribute 11 0x11000 1"}));
  EXPECT_EQ(StreamState.DecodeStream, 12u);
  EXPECT_EQ(StreamState.OutStream, 13u);
  EXPECT_EQ(PumpState.CarryLen, 0);
  EXPECT_EQ(StreamState.ProcChannels, 2);
  EXPECT_FALSE(StreamState.CompatActive);
  EXPECT_EQ(StreamState.CurrentPath, "C:\\music\\a.mp3");
  EXPECT_EQ(StreamState.CurrentTitle, "a.mp3");
  EXPECT_EQ(StreamState.CurrentFile, "C:\\music\\a.mp3");
}

TEST_F(Chain, AddressFallsBackToTrackerAndKeepsTheLocalFile) {
  fake::Bass.musicNames = {"http://host/x.xm"};
  fake::Bass.info.chans = 1;
  ASSERT_TRUE(OpenStream("http://host/x.xm", true));
  const auto log = Log();
  EXPECT_EQ(log[2], "StreamCreateURL http://host/x.xm 0x220084");
  EXPECT_EQ(log[3], "MusicLoad http://host/x.xm 0x220280");
  EXPECT_EQ(StreamState.CurrentPath, "URL Files");
  EXPECT_EQ(StreamState.CurrentTitle, "URL Files");
  EXPECT_EQ(StreamState.CurrentFile, "C:\\old.mp3");
  EXPECT_EQ(StreamState.ProcChannels, 2);                                  // mono goes through the path as pairs
  EXPECT_EQ(fake::Calls("StreamCreate ")[0], "StreamCreate 44100 1 0 1");  // the output keeps 1 channel
}

// A name in the wide form reaches the library as UTF-16 with BASS_UNICODE,
// for the stream and for the module tried after it; the engine keeps the
// name as it was given.
TEST_F(Chain, AWideNameReachesTheLibraryAsUtf16) {
  const std::string utf8 = "C:\\\xE9\x9F\xB3\\\xED\x95\x9C.xm";  // C:\音\한.xm
  const std::string name = std::string(kWideNameMark) + utf8;
  fake::Bass.musicNames = {utf8};
  ASSERT_TRUE(OpenStream(name, false));
  EXPECT_EQ(fake::Calls("StreamCreateFile")[0], "StreamCreateFile " + utf8 + " 0x80220084");
  EXPECT_EQ(fake::Calls("MusicLoad")[0], "MusicLoad " + utf8 + " 0x80220280");
  EXPECT_EQ(StreamState.CurrentFile, name);
  EXPECT_TRUE(IsWideName(name));
  EXPECT_FALSE(IsWideName("C:\\#UTF8:x.mp3"));
  fake::Bass.streamNames = {utf8};
  EXPECT_NE(CreateFileStream(name, BASS_STREAM_DECODE), 0u);
  EXPECT_EQ(fake::Calls("StreamCreateFile").back(), "StreamCreateFile " + utf8 + " 0x80200000");
  CreateFileStream("C:\\a.wav", BASS_STREAM_DECODE);
  EXPECT_EQ(fake::Calls("StreamCreateFile").back(), "StreamCreateFile C:\\a.wav 0x200000");
}

TEST_F(Chain, CompatibilityModeLeavesOutTheReverseStage) {
  fake::Bass.streamNames = {"a.ogg"};
  StreamState.CompatBuffer = true;
  ASSERT_TRUE(OpenStream("a.ogg", false));
  EXPECT_TRUE(StreamState.CompatActive);
  EXPECT_TRUE(fake::Calls("ReverseCreate").empty());
  EXPECT_EQ(fake::Calls("TempoCreate")[0], "TempoCreate 10 0x210000");
  EXPECT_TRUE(fake::Calls("SetAttribute").empty());
}

TEST_F(Chain, EightBitSourceGivesNoOutputStream) {
  fake::Bass.streamNames = {"a.wav"};
  fake::Bass.info.flags = BASS_SAMPLE_8BITS;
  ASSERT_TRUE(OpenStream("a.wav", false));
  EXPECT_EQ(StreamState.OutStream, 0u);
  EXPECT_TRUE(fake::Calls("StreamCreate ").empty());
}

// Failures: nothing decodes, or a stage refuses. Every source made is freed
// once and both handles are 0 afterwards.
TEST_F(Chain, FailuresFreeWhatWasMadeAndLeaveNoHandles) {
  struct Case {
    const char* what;
    bool music, compat, failReverse, failTempo;
    std::vector<std::string> frees;  // after the two of the old chain
  };
  const Case cases[] = {
      {"nothing decodes", false, false, false, false, {}},
      {"reverse fails", false, false, true, false, {"StreamFree 10"}},
      {"tempo fails", false, false, false, true, {"StreamFree 11"}},
      {"tempo fails, compat", false, true, false, true, {"StreamFree 10"}},
      {"tracker, reverse fails", true, false, true, false, {"MusicFree 10"}},
  };
  for (const auto& c : cases) {
    enginetest::ResetEngine();
    fake::Bass.nextHandle = 10;
    StreamState.DecodeStream = 5;
    StreamState.OutStream = 6;
    StreamState.CompatBuffer = c.compat;
    if (c.what != std::string("nothing decodes")) (c.music ? fake::Bass.musicNames : fake::Bass.streamNames) = {"x"};
    fake::Bass.failReverse = c.failReverse;
    fake::Bass.failTempo = c.failTempo;
    fake::Bass.failCode = BASS_ERROR_FILEFORM;  // the failing call's reason; the frees then clear it
    EXPECT_FALSE(OpenStream("x", false)) << c.what;
    EXPECT_EQ(StreamState.OpenError, BASS_ERROR_FILEFORM) << c.what << ": the failing call's reason is kept";
    EXPECT_EQ(StreamState.DecodeStream, 0u) << c.what;
    EXPECT_EQ(StreamState.OutStream, 0u) << c.what;
    std::vector<std::string> frees = {"StreamFree 6", "StreamFree 5"};
    frees.insert(frees.end(), c.frees.begin(), c.frees.end());
    auto got = fake::Calls("StreamFree");
    const auto music = fake::Calls("MusicFree");
    got.insert(got.end(), music.begin(), music.end());
    EXPECT_EQ(got, frees) << c.what;
  }
}

// An output stream that cannot be made (a rate the device refuses, no
// device) is a failure: the chain is freed and nothing claims to play.
TEST_F(Chain, AnOutputStreamThatCannotBeMadeFailsAndFreesTheChain) {
  fake::Bass.nextHandle = 10;
  fake::Bass.streamNames = {"x.wav"};
  fake::Bass.failOutput = true;
  fake::Bass.failCode = BASS_ERROR_INIT;
  StreamState.CurrentTitle = "before.wav";
  EXPECT_FALSE(OpenStream("x.wav", false));
  EXPECT_EQ(StreamState.OpenError, BASS_ERROR_INIT);
  EXPECT_EQ(StreamState.DecodeStream, 0u);
  EXPECT_EQ(StreamState.OutStream, 0u);
  EXPECT_EQ(fake::Calls("StreamFree").back(), "StreamFree 12");  // the tempo stage, with its sources
  EXPECT_EQ(StreamState.CurrentTitle, "before.wav");
}

TEST_F(Chain, PlayPauseStopExactly) {
  StreamState.OutStream = 7;
  EXPECT_TRUE(PlayCommand("PLAY", false));
  EXPECT_TRUE(PlayCommand("PAUSE", true));
  EXPECT_TRUE(PlayCommand("STOP", false));
  EXPECT_FALSE(PlayCommand("play", false));
  EXPECT_FALSE(PlayCommand("PLAY ", false));
  EXPECT_TRUE(PlayCommand("PLAY", true));
  EXPECT_EQ(fake::Bass.log, (std::vector<std::string>{"Play 7 0", "Pause 7", "Stop 7", "Play 7 1"}));
}

// A device that cannot start its output (a resting device that cannot open
// again) fails the play, and the caller hears of it: from a play and from the
// restart after a seek.
TEST_F(Chain, APlayTheDeviceCannotStartIsReported) {
  StreamState.DecodeStream = 3;
  StreamState.OutStream = 4;
  fake::Bass.failPlay = true;
  EXPECT_FALSE(PlayCommand("PLAY", false));
  fake::Bass.activeState = BASS_ACTIVE_PLAYING;
  EXPECT_FALSE(SeekTenths(25));
  fake::Bass.activeState = BASS_ACTIVE_PAUSED;
  EXPECT_TRUE(SeekTenths(25)) << "a paused output is only moved";
}

TEST_F(Chain, SeekWhilePlayingRestartsAndDropsTheCarry) {
  StreamState.DecodeStream = 3;
  StreamState.OutStream = 4;
  fake::Bass.activeState = BASS_ACTIVE_PLAYING;
  PumpState.CarryLen = 1234;
  SeekTenths(25);
  EXPECT_EQ(fake::Bass.log, (std::vector<std::string>{"Stop 4", "Seconds2Bytes 3 2.5", "SetPosition 3 441000 0",
                                                      "Play 4 1"}));
  EXPECT_EQ(PumpState.CarryLen, 0);
}

TEST_F(Chain, SeekWhilePausedOnlyMoves) {
  StreamState.DecodeStream = 3;
  StreamState.OutStream = 4;
  fake::Bass.activeState = BASS_ACTIVE_PAUSED;
  SeekTenths(5);
  EXPECT_EQ(fake::Bass.log, (std::vector<std::string>{"Seconds2Bytes 3 0.5", "SetPosition 3 88200 0"}));
}

}  // namespace
