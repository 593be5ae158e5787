// The host app's interface, spelled once: the methods the game calls on the
// host and the answers the host sends back by name to "Main Camera". The
// bridge (games/hub) and the desktop host both use these names.
#pragma once

#include <string_view>

namespace eng::host_method {

inline constexpr std::string_view show_Inter_Ad = "show_Inter_Ad";
inline constexpr std::string_view show_Inter_Video_Ad = "show_Inter_Video_Ad";
inline constexpr std::string_view show_Cm_Dialog = "show_Cm_Dialog";
inline constexpr std::string_view get_Show_Video_Button = "get_Show_Video_Button";
inline constexpr std::string_view get_Show_Cm_Button = "get_Show_Cm_Button";
inline constexpr std::string_view get_UI_Type = "get_UI_Type";
inline constexpr std::string_view get_Show_Ad_Level = "get_Show_Ad_Level";
inline constexpr std::string_view showToast = "showToast";
inline constexpr std::string_view in_Maps_Screen = "in_Maps_Screen";
inline constexpr std::string_view in_Game_Screen = "in_Game_Screen";
inline constexpr std::string_view RX_MoreGame = "RX_MoreGame";
inline constexpr std::string_view show_Phone_Vibrator = "show_Phone_Vibrator";
inline constexpr std::string_view gameExit = "gameExit";

}  // namespace eng::host_method

namespace eng::host_answer {

inline constexpr std::string_view GetVideoCallback = "GetVideoCallback";
inline constexpr std::string_view GetCmCallback = "GetCmCallback";
inline constexpr std::string_view GetValueOfVideoCallback = "GetValueOfVideoCallback";
inline constexpr std::string_view GetValueOfCommentCallback = "GetValueOfCommentCallback";
inline constexpr std::string_view GetShowAdsLevel = "GetShowAdsLevel";
inline constexpr std::string_view GetUIType = "GetUIType";

}  // namespace eng::host_answer
