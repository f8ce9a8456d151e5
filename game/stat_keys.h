/*
 * Fixes the text under which each value is kept, used both as the key in the stat table and as the
 * key in the preference store. If the text of a key in use changes, Initialize finds nothing
 * stored under it and writes the declared default, and the old value is no longer read. The
 * constant's name can change freely.
 */
#pragma once
// The keys of persisted values: the game's own player values, and the statistics plug-in's table
// of common keys (the game uses none of the latter).

namespace StatKeys {

inline constexpr const char* CurrencyAmount = "CurrencyAmount";
inline constexpr const char* PlayerLevel = "PlayerLevel";
inline constexpr const char* Vibration = "Vibration";
inline constexpr const char* FirstLevelCompleted = "FirstLevelCompleted";

}  // namespace StatKeys

namespace ZanStats::StatKeys {

inline constexpr const char* IsVip = "IsVip";
// The constant's name and its text differ here and in several lines below; the text is what counts
// as the key.
inline constexpr const char* IsFirstSession = "FirstSession";
inline constexpr const char* IsAdsActive = "Ads";
inline constexpr const char* InitialLaunchTime = "InitialLaunchTime";
inline constexpr const char* SubscriptionEndDate = "SubsEndDate";
inline constexpr const char* LastActiveAt = "LastActiveAt";
inline constexpr const char* TotalPlayCount = "TotalPlayCount";
inline constexpr const char* TotalInterstitialCount = "TotalInterstitialCount";
inline constexpr const char* AdjustIdUpdated = "AdjustIdUpdated";
inline constexpr const char* GameStart = "GameStart";
inline constexpr const char* PushRegistered = "PushRegistered";
inline constexpr const char* PushSubscribed = "PushSubscribed";
inline constexpr const char* PushAsked = "PushAsked";
inline constexpr const char* PushToken = "PushToken";
inline constexpr const char* OneSignalId = "OneSignalId";
inline constexpr const char* PushTokenSent = "PushTokenSent";
inline constexpr const char* UnclaimedRewards = "UnclaimedRewards";
inline constexpr const char* ReceiptPrefKey = "Receipt";
inline constexpr const char* AdjustIdKey = "AdjustId";
inline constexpr const char* RateUsGiftExpireKey = "RateUsGift";
inline constexpr const char* AbTestId = "AbTestId";
inline constexpr const char* AbTestGroup = "AbTestGroup";
inline constexpr const char* RateUsShown = "RateUsShown";
// Same text as the game's own Vibration above, so both name one entry. Inside namespace ZanStats
// an unqualified StatKeys finds this namespace, not the global one.
inline constexpr const char* Vibration = "Vibration";

}  // namespace ZanStats::StatKeys
