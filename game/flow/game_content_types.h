#pragma once
// The panels the game flow opens, by content type.

namespace GameContentTypes {

inline constexpr const char* GameOverPanel = "GameOverPanel";
inline constexpr const char* InGamePanel = "InGamePanel";
inline constexpr const char* LoadingPanel = "LoadingPanel";

}  // namespace GameContentTypes
