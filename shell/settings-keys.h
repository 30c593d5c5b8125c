#pragma once

// The sections and keys of the settings file, spelled once.
namespace app::keys {

inline constexpr char const* GlobalSection = "全局设置";
inline constexpr char const* RecordKey = "下载记录";  // 1: skip what was downloaded before
inline constexpr char const* DateWindowKey = "时间段";  // 1: only photos uploaded in the date window
inline constexpr char const* PoliteDelayKey = "请求间隔";  // whole seconds between two requests
inline constexpr char const* PhotosAtOnceKey = "同时下载";
inline constexpr char const* CaptionsKey = "保存说明";  // 1: album.json with the captions in each album folder

inline constexpr char const* ModeSection = "下载模式";
inline constexpr char const* ModeKey = "模式";  // 1 browse, 2 the fallback
inline constexpr char const* SizeSection = "图片大小";
inline constexpr char const* SizeKey = "大小";  // 1 medium, 2 full

}  // namespace app::keys
