// The scene names the hub and the bridge route between, spelled once.
#pragma once

namespace hub::scene {

inline constexpr const char* Launcher = "Launcher";
inline constexpr const char* GameStart1 = "GameStart1";
inline constexpr const char* GameStart2 = "GameStart2";
inline constexpr const char* JYMainMenu = "JYMainMenu";  // jump duel
inline constexpr const char* OnePlayerModeMenu = "1PlayerModeMenu";
inline constexpr const char* TwoPlayerModeMenu = "2PlayerModeMenu";
inline constexpr const char* QuillmothIntroStatic = "__QuillmothIntroStatic";  // slap duel
inline constexpr const char* MainScene = "MainScene";                          // slap duel menu
inline constexpr const char* MainMenu = "MainMenu";                            // tail arena
inline constexpr const char* LXZZ = "LXZZ";                                    // knockout arena
inline constexpr const char* MNMainMenu = "MNMainMenu";                        // toy arena
inline constexpr const char* EnterName = "EnterName";                          // snowball arena
inline constexpr const char* WXGMainMenu = "WXGMainMenu";                      // throw arena

}  // namespace hub::scene
