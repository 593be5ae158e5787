// Every stored key of the program, spelled once. Games include this header
// instead of writing a key's text themselves, so a typo cannot split one
// value into two. Keys with a number appended ("CurrentCharlock"+n) have a
// helper that builds the text.
#pragma once

#include <string>
#include <string_view>

namespace hub::keys {

// Hub, shared balance and host answers.
inline constexpr std::string_view Coin = "Coin";
inline constexpr std::string_view videoAppear = "videoAppear";
inline constexpr std::string_view commentAppear = "commentAppear";
inline constexpr std::string_view uiTpyeAppear = "uiTpyeAppear";
inline constexpr std::string_view getShowAdsLevel = "getShowAdsLevel";
inline constexpr std::string_view apple = "apple";
inline constexpr std::string_view sevenDayValue = "sevenDayValue";
inline constexpr std::string_view allSoundPlay = "allSoundPlay";
inline constexpr std::string_view TheRecordNumber = "TheRecordNumber";
inline constexpr std::string_view LastChoujiangTime = "LastChoujiangTime";
inline constexpr std::string_view LastAutoOpenChoujiangTime = "LastAutoOpenChoujiangTime";

// Slap duel.
inline constexpr std::string_view UnlockedHands = "UnlockedHands";
inline constexpr std::string_view MMP = "MMP";
inline constexpr std::string_view appStartedNumber = "appStartedNumber";
inline constexpr std::string_view LevelIndex = "LevelIndex";
inline constexpr std::string_view alreadyRated = "alreadyRated";
inline constexpr std::string_view SoundOn = "SoundOn";
inline constexpr std::string_view MusicOn = "MusicOn";

// Tail arena.
inline constexpr std::string_view CurrentCharGWB = "CurrentCharGWB";
inline constexpr std::string_view CurrentCharlock = "CurrentCharlock";  ///< +n
inline constexpr std::string_view GWBFirstGame = "GWBFirstGame";
inline constexpr std::string_view MyLastScore = "MyLastScore";
inline constexpr std::string_view GWBName = "GWBName";

// Toy arena (CurrentChar is shared with the throw arena).
inline constexpr std::string_view CurrentChar = "CurrentChar";
inline constexpr std::string_view UnLock = "UnLock";  ///< +n: toy n + 1 unlocked
inline constexpr std::string_view CurrentUnlock = "CurrentUnlock";
inline constexpr std::string_view MyKilled = "MyKilled";
inline constexpr std::string_view CurrentLevel = "CurrentLevel";
inline constexpr std::string_view MNName = "MNName";

// Snowball arena.
inline constexpr std::string_view SixName = "SixName";
inline constexpr std::string_view revive = "revive";

// Knockout arena.
inline constexpr std::string_view NumberTime = "NumberTime";
inline constexpr std::string_view FSName = "FSName";
inline constexpr std::string_view WeHaveTheName = "WeHaveTheName";

// Throw arena.
inline constexpr std::string_view PDName = "PDName";
inline constexpr std::string_view OurLevel = "OurLevel";
inline constexpr std::string_view OurPlayerAvatar = "OurPlayerAvatar";
inline constexpr std::string_view SecondPlaceAvatar = "SecondPlaceAvatar";
inline constexpr std::string_view ThirdPlaceAvatar = "ThirdPlaceAvatar";
inline constexpr std::string_view secondplace = "secondplace";
inline constexpr std::string_view thirdplace = "thirdplace";

// Jump duel.
inline constexpr std::string_view mode = "mode";
inline constexpr std::string_view PlayerOneScore = "PlayerOneScore";
inline constexpr std::string_view PlayerTwoScore = "PlayerTwoScore";
inline constexpr std::string_view GameCourse = "GameCourse";
inline constexpr std::string_view CurrentScene = "CurrentScene";
inline constexpr std::string_view CurrentPlayerOne = "CurrentPlayerOne";
inline constexpr std::string_view CurrentPlayerTwo = "CurrentPlayerTwo";
inline constexpr std::string_view Char = "Char";  ///< +n: character n owned
inline constexpr std::string_view CoinNumber = "CoinNumber";

/// A key with a decimal number appended, no separator: numbered(Char, 3) is "Char3".
inline std::string numbered(std::string_view base, int n) {
  return std::string(base) + std::to_string(n);
}
inline std::string CurrentCharlockN(int n) {
  return numbered(CurrentCharlock, n);
}
inline std::string UnLockN(int n) {
  return numbered(UnLock, n);
}
inline std::string CharN(int n) {
  return numbered(Char, n);
}

}  // namespace hub::keys
