/*
 * Checks the player's settings as text, as a file and as a path. Reading starts from a set of
 * defaults and lays the text's values over them; a bad text gives no settings and a one-line
 * error. The file tests go through a temporary folder, where a missing or bad file falls back to
 * the defaults. The path tests change environment variables and put them back when they end.
 */
#include "front/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "front/key_table.h"

namespace fd::front {
namespace {

const PlayerKeyTable kGameKeys = GameKeyTable();

TEST(SettingsTest, ANewPlayerHasTheGameKeysFullVolumeAWindowAndSound) {
  const Settings settings = DefaultSettings(kGameKeys);
  EXPECT_EQ(settings.keys, kGameKeys);
  EXPECT_EQ(settings.volume, 100);
  EXPECT_FALSE(settings.fullscreen);
  EXPECT_FALSE(settings.mute);
}

TEST(SettingsTest, WrittenSettingsReadBackTheSame) {
  // Volume, full screen, mute and player 1's keys all differ from the defaults passed to
  // ReadSettings, so a value lost in writing would come back as its default and fail the
  // comparison.
  Settings settings = DefaultSettings(kGameKeys);
  settings.volume = 35;
  settings.fullscreen = true;
  settings.mute = true;
  settings.keys = KeyTable("jlikuhy\"\\", "46827-9*/");  // a quote and a backslash among them
  std::string error;
  const std::optional<Settings> read =
      ReadSettings(WriteSettings(settings), DefaultSettings(kGameKeys), &error);
  ASSERT_TRUE(read.has_value()) << error << "\n" << WriteSettings(settings);
  EXPECT_EQ(*read, settings);
}

TEST(SettingsTest, WhatTheFileLeavesOutStaysAsTheDefaults) {
  std::string error;
  // Only the volume and player 2's keys are given. Player 1's table must stay the game's, which
  // shows that each player's keys are laid over the defaults separately.
  const std::optional<Settings> read = ReadSettings("volume = 0\n[keys]\nplayer2 = \"jlikuhy.,\"\n",
                                                    DefaultSettings(kGameKeys), &error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(read->volume, 0);
  EXPECT_FALSE(read->fullscreen);
  EXPECT_EQ(read->keys, KeyTable("zcsxqraw`", "jlikuhy.,"));
  // An empty text is a valid one that changes nothing, not an error.
  ASSERT_TRUE(ReadSettings("", DefaultSettings(kGameKeys), &error).has_value());
}

// Each text is wrong in one way. The last is a plain comment, valid TOML in itself, so only its
// length, one byte over the limit, can refuse it.
TEST(SettingsTest, BadFilesAreOneLineAndNoSettings) {
  const std::string cases[] = {
      "volume = ",     // not TOML
      "volume = 101",  // out of range
      "volume = -1",
      "volume = 50.0",  // not a whole number
      "volume = \"50\"",
      "volume = 99999999999999999999",  // past any integer
      "fullscreen = 1",                 // not true or false
      "mute = \"yes\"",
      "colour = 3",  // unknown
      "keys = 3",
      "[keys]\nplayer3 = \"zcsxqraw`\"",   // no third player
      "[keys]\nplayer1 = \"zcsx\"",        // too few keys
      "[keys]\nplayer1 = \"zcsxqraw``\"",  // too many
      "[keys]\nplayer1 = [\"z\"]",
      "[keys]\nplayer1 = \"zcsxq aw`\"",    // a space is no key
      "[keys]\nplayer1 = \"zcsxqraw\\t\"",  // nor a tab
      "[keys]\nplayer1 = \"zzsxqraw`\"",    // one key for two actions
      "[keys]\nplayer1 = \"4csxqraw`\"",    // player 2's left key
      "volume = 5\nvolume = 6",             // twice
      std::string(kMaxFileBytes + 1, '#'),  // a comment too long to be read
  };
  for (const std::string& text : cases) {
    // A fresh string each time, so an error left by the case before can't pass for this one's.
    std::string error;
    EXPECT_FALSE(ReadSettings(text, DefaultSettings(kGameKeys), &error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Players count from 1 here. The check covers both players' keys, since they share one keyboard,
// but leaves out the action being set, so choosing its present key again is allowed. Space, Enter
// and code 0 are refused whoever asks.
TEST(SettingsTest, AKeyIsFreeWhenNoOtherActionHasIt) {
  EXPECT_TRUE(KeyFree(kGameKeys, 1, PlayerAction::kFire, 'f'));
  EXPECT_TRUE(KeyFree(kGameKeys, 1, PlayerAction::kFire, '`'));   // its own key
  EXPECT_FALSE(KeyFree(kGameKeys, 1, PlayerAction::kFire, 'z'));  // player 1's left
  EXPECT_FALSE(KeyFree(kGameKeys, 1, PlayerAction::kFire, '/'));  // player 2's fire
  EXPECT_FALSE(KeyFree(kGameKeys, 2, PlayerAction::kUp, ' '));
  EXPECT_FALSE(KeyFree(kGameKeys, 2, PlayerAction::kUp, 13));  // Enter
  EXPECT_FALSE(KeyFree(kGameKeys, 2, PlayerAction::kUp, 0));   // an extended key
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test runs going on at the same time out of each other's folder. The
    // folder is only named here, not made: a test that needs it makes it or has SaveSettings do
    // so.
    folder_ = std::filesystem::temp_directory_path() /
              ("front-settings-" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(folder_);
  }
  // remove_all takes a folder that isn't there as nothing to do, so a test need not have made it.
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(SettingsFileTest, SavedSettingsLoadAgainAndAMissingFileIsTheDefaults) {
  // Neither folder on this path exists yet, so saving has to make both.
  const std::filesystem::path path = folder_ / "forestduel" / "settings.toml";
  std::string error;
  EXPECT_EQ(LoadSettings(path, DefaultSettings(kGameKeys), &error), DefaultSettings(kGameKeys));
  // A missing file is normal for a new player: defaults and no error, unlike a bad file.
  EXPECT_EQ(error, "");
  Settings settings = DefaultSettings(kGameKeys);
  settings.volume = 70;
  ASSERT_TRUE(SaveSettings(path, settings, &error)) << error;
  EXPECT_EQ(LoadSettings(path, DefaultSettings(kGameKeys), &error), settings);
  EXPECT_EQ(error, "");
}

TEST_F(SettingsFileTest, ABadOrHugeFileIsTheDefaultsAndOneLineNamingIt) {
  const std::filesystem::path path = folder_ / "settings.toml";
  std::filesystem::create_directories(folder_);
  for (const std::string& text : {std::string("volume = 300\n"),
                                  std::string(1 << 20, 'x') /* a megabyte, read no further */}) {
    // The stream is a temporary, closed at the end of this statement, so the text is fully written
    // before LoadSettings opens the file. trunc drops the text of the round before.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::string error;
    EXPECT_EQ(LoadSettings(path, DefaultSettings(kGameKeys), &error), DefaultSettings(kGameKeys));
    // The error must name the file, so a person can tell which one to mend.
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

#ifndef _WIN32
// Sets an environment variable for the test's life, then puts back what it was.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    // Copied into a string before setenv runs, since the pointer from getenv may no longer hold
    // the old value after it.
    if (old != nullptr) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedVariable() {
    // A variable that wasn't set is removed again rather than left empty, as the two can mean
    // different things to a reader.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would put the old value back a second time, perhaps over a newer one.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SettingsPathTest, TheConfigFolderOrTheHomesOne) {
  const ScopedVariable home("HOME", "/home/someone");
  {
    // The inner block ends this setting before the next one is made. HOME stays set throughout, so
    // this also shows that the config folder wins over it.
    const ScopedVariable config("XDG_CONFIG_HOME", "/tmp/conf");
    EXPECT_EQ(SettingsPath(), std::filesystem::path("/tmp/conf/forestduel/settings.toml"));
  }
  // A relative folder is not one the base directory rules accept.
  const ScopedVariable config("XDG_CONFIG_HOME", "relative");
  // With the relative folder passed over, the path is built from HOME and .config.
  EXPECT_EQ(SettingsPath(),
            std::filesystem::path("/home/someone/.config/forestduel/settings.toml"));
}
#endif

}  // namespace
}  // namespace fd::front
