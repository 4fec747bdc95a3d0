#include "shell/starfield.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recording_sink.h"
#include "support/fake_platform.h"

namespace vx {
namespace {

using testing::FakePlatform;
using testing::RecordingSink;

// Gives each frame the microseconds the test scripts; the last value repeats.
class ScriptedTimer : public IntervalTimer {
 public:
  explicit ScriptedTimer(std::vector<std::int32_t> timings) : timings_(std::move(timings)) {}
  void Start() override { ++starts_; }
  void Stop() override { ++stops_; }
  std::int32_t Microseconds() override {
    const std::size_t at = std::min<std::size_t>(stops_ - 1, timings_.size() - 1);
    return timings_[at];
  }
  int starts() const { return starts_; }
  int stops() const { return stops_; }

 private:
  std::vector<std::int32_t> timings_;
  int starts_ = 0;
  int stops_ = 0;
};

// A machine whose keyboard has a key once `frames_before_key` frames have been drawn, and
// which records the video modes set.
class StarRig {
 public:
  explicit StarRig(std::uint32_t frames_before_key) : frames_before_key_(frames_before_key) {
    platform_.OnInterrupt(0x16, [this](Registers& r) {
      if (r.ah() == 0x01) {
        ++key_checks_;
        r.zero = key_checks_ < frames_before_key_;
      } else {
        ++keys_read_;
      }
    });
    platform_.OnInterrupt(0x10, [this](Registers& r) {
      if (r.ah() != 0x00) return;
      modes_.push_back(r.al());
      platform_.Write8({0x40, 0x49}, r.al());
    });
  }

  StarfieldResult Run(IntervalTimer& timer, const char* video_class = "CGA") {
    VideoConfig video;
    video.primary_class = video_class;
    return RunStarfield(platform_, console_, video, timer, [this](bool shown) {
      graphics_.push_back({shown, platform_.Read8({0x40, 0x49})});
    });
  }
  // Each time the host was told, whether graphics are shown and the BIOS mode then.
  std::vector<std::pair<bool, std::uint8_t>> graphics_;

  FakePlatform& platform() { return platform_; }
  const std::string& output() const { return console_.text(); }
  const std::vector<std::uint8_t>& modes() const { return modes_; }
  int keys_read() const { return keys_read_; }
  std::vector<std::uint8_t> Screen() const {
    auto& memory = const_cast<FakePlatform&>(platform_).memory();
    return {memory.begin() + 0xB8000, memory.begin() + 0xBC000};
  }

 private:
  FakePlatform platform_;
  RecordingSink console_;
  std::uint32_t frames_before_key_;
  std::uint32_t key_checks_ = 0;
  int keys_read_ = 0;
  std::vector<std::uint8_t> modes_;
};

int LitPixels(const std::vector<std::uint8_t>& screen) {
  int lit = 0;
  for (const std::uint8_t byte : screen) lit += __builtin_popcount(byte);
  return lit;
}

TEST(StarRandomTest, SequenceFromSeedOne) {
  StarRandom random(1);
  EXPECT_EQ(random.NextRandom(1023), 32);
  EXPECT_EQ(random.NextRandom(640), 551);
  EXPECT_EQ(random.NextRandom(200), 40);
  EXPECT_EQ(random.NextRandom(5), 1);
  EXPECT_EQ(random.NextRandom(65535), 44016);
  EXPECT_EQ(random.NextRandom(1), 0);
}

TEST(ProjectionTest, NumeratorTakesTheLowByteOfTheSourceValue) {
  EXPECT_EQ(ProjectX(256, 8), 319);          // low byte 0
  EXPECT_EQ(ProjectX(1, 8), 32 + 319);       // 0100h / 8
  EXPECT_EQ(ProjectX(128, 8), -4096 + 319);  // 8000h is negative
  EXPECT_EQ(ProjectX(255, 1), 319 - 256);
}

TEST(ProjectionTest, CreationAndFlightRoundNegativeRowsDifferently) {
  // numerator(0FFh) = FF00h = -256; -256 / 3 = -85; -85 / 2 = -42 but -85 >> 1 = -43.
  EXPECT_EQ(ProjectYAtCreation(255, 3), -42 + 99);
  EXPECT_EQ(ProjectYInFlight(255, 3), -43 + 99);
  EXPECT_EQ(ProjectYAtCreation(2, 3), 170 / 2 + 99);
  EXPECT_EQ(ProjectYInFlight(2, 3), 170 / 2 + 99);
}

TEST(ProjectionTest, RespawnedStarsLandNearTheCentre) {
  std::int16_t min_x = 1000, max_x = -1000, min_y = 1000, max_y = -1000;
  for (std::int16_t x = 0; x < 640; ++x) {
    min_x = std::min(min_x, ProjectX(x, 1023));
    max_x = std::max(max_x, ProjectX(x, 1023));
  }
  for (std::int16_t y = 0; y <= 398; y += 2) {
    min_y = std::min(min_y, ProjectYInFlight(y, 1023));
    max_y = std::max(max_y, ProjectYInFlight(y, 1023));
  }
  EXPECT_EQ(min_x, 287);
  EXPECT_EQ(max_x, 350);
  EXPECT_GE(min_y, 83);
  EXPECT_LE(max_y, 114);
}

TEST(PlotPixelTest, InterleavedRowsAndBitOrder) {
  FakePlatform platform;
  platform.memory()[0xB8000 + 0x2000 + 80 + 1] = 0xFF;
  PlotPixel(platform, 9, 3, false);  // odd row 3: bank 2000h, line 1, byte 1, bit 6
  EXPECT_EQ(platform.memory()[0xB8000 + 0x2000 + 80 + 1], 0xBF);
  PlotPixel(platform, 639, 198, true);  // even row 198: line 99, byte 79, bit 0
  EXPECT_EQ(platform.memory()[0xB8000 + 99 * 80 + 79], 0x01);
  PlotPixel(platform, 0, 0, true);
  EXPECT_EQ(platform.memory()[0xB8000], 0x80);
}

TEST(StarfieldTest, MonochromeAdapterIsRefusedBeforeAnythingChanges) {
  StarRig rig(1);
  ScriptedTimer timer({0});
  const std::uint32_t heap = rig.platform().HeapTotalFree();
  const StarfieldResult result = rig.Run(timer, "MDA");
  EXPECT_EQ(result.exit_code, ExitCode::kStarfieldRefused);
  EXPECT_EQ(rig.output(), "Sorry, but cosmotesting requires CGA or higher.\r\n");
  EXPECT_TRUE(rig.modes().empty());
  EXPECT_TRUE(rig.graphics_.empty());
  EXPECT_EQ(rig.platform().HeapTotalFree(), heap);
}

TEST(StarfieldTest, TooLittleMemoryIsRefusedInTextMode) {
  StarRig rig(1);
  rig.platform().SetHeap(65519);
  ScriptedTimer timer({0});
  const StarfieldResult result = rig.Run(timer);
  EXPECT_EQ(result.exit_code, ExitCode::kStarfieldRefused);
  EXPECT_EQ(rig.output(), "Initializing universe...\r\nNot enough memory!\r\n");
  EXPECT_TRUE(rig.modes().empty());
  EXPECT_EQ(rig.platform().HeapTotalFree(), 65519u);
}

TEST(StarfieldTest, ExactlyEnoughMemoryRunsAndIsReturned) {
  StarRig rig(1);
  rig.platform().SetHeap(65520);
  ScriptedTimer timer({0});
  EXPECT_EQ(rig.Run(timer).exit_code, ExitCode::kStarfieldFinished);
  EXPECT_EQ(rig.platform().HeapTotalFree(), 65520u);
}

TEST(StarfieldTest, KeyDuringCountDownEndsAfterTheFirstFrame) {
  StarRig rig(1);
  ScriptedTimer timer({100});
  const StarfieldResult result = rig.Run(timer);
  EXPECT_EQ(result.exit_code, ExitCode::kStarfieldFinished);
  EXPECT_EQ(result.frames, 1u);
  EXPECT_EQ(rig.keys_read(), 0);  // the key stays for whoever comes next
  EXPECT_EQ(rig.modes(), (std::vector<std::uint8_t>{6, 3}));
  EXPECT_EQ(rig.graphics_, (std::vector<std::pair<bool, std::uint8_t>>{{true, 6}, {false, 3}}));
  std::string expected = "Initializing universe...\r\n";
  for (int left = 3967; left >= 127; left -= 128) expected += "\r" + std::to_string(left) + " ";
  expected += "CosmoTest: " + std::to_string(result.active_stars) + "\r\n";
  EXPECT_EQ(rig.output(), expected);
  // Stars 0 to 3 only: at most four lit pixels.
  EXPECT_GE(result.active_stars, 3);
  EXPECT_LE(LitPixels(rig.Screen()), 4);
  EXPECT_GE(LitPixels(rig.Screen()), 1);
}

TEST(StarfieldTest, SameStarFieldEveryRun) {
  StarRig first(50);
  StarRig second(50);
  ScriptedTimer first_timer({1000});
  ScriptedTimer second_timer({1000});
  const StarfieldResult a = first.Run(first_timer);
  const StarfieldResult b = second.Run(second_timer);
  EXPECT_EQ(a.active_stars, b.active_stars);
  EXPECT_EQ(first.Screen(), second.Screen());
}

TEST(StarfieldTest, SlowFrameStopsGrowthAndTiming) {
  StarRig rig(400);
  ScriptedTimer timer({16666, 16667, 0});
  const StarfieldResult result = rig.Run(timer);
  EXPECT_EQ(timer.starts(), 2);  // the frame at 16666 is still within the budget
  EXPECT_EQ(timer.stops(), 2);
  EXPECT_EQ(result.frames, 400u);
  EXPECT_LT(result.active_stars, 40);
  EXPECT_EQ(rig.output().substr(rig.output().rfind("CosmoTest")),
            "CosmoTest: " + std::to_string(result.active_stars) + "\r\n");
}

TEST(StarfieldTest, OverflowedTimingIsNotTooSlow) {
  StarRig rig(30);
  ScriptedTimer timer({-1});
  rig.Run(timer);
  EXPECT_EQ(timer.starts(), 30);
}

TEST(StarfieldTest, FastMachineReachesTheMaximum) {
  StarRig rig(3000);
  ScriptedTimer timer({0});
  const StarfieldResult result = rig.Run(timer);
  EXPECT_EQ(result.active_stars, kMaxActiveStars);
  EXPECT_NE(rig.output().find("CosmoTest: 4094 (maximum!)\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vx
