#pragma once

// The design names of the window's controls and the album list's columns,
// spelled once: the core, both front ends and the tests name a control
// through these, so a misspelt name does not compile instead of finding
// nothing. Labels and frames no code looks up keep their name where the
// window makes them.
namespace app::controls {

// The login page.
inline constexpr char const* LoginBrowser = "超文本浏览框1";
inline constexpr char const* UrlBox = "编辑框_url";
inline constexpr char const* OpenUrlButton = "按钮_打开";
inline constexpr char const* AlbumPageButton = "按钮_专辑页面";

// The album page: address, save location, buttons.
inline constexpr char const* Tabs = "高级选择夹1";
inline constexpr char const* AddressGroup = "分组框_zhuye";
inline constexpr char const* AddressBox = "编辑框_号码";  // a user's home page or one album
inline constexpr char const* GetAlbumsButton = "按钮_获取相册封面";
inline constexpr char const* StartButton = "按钮_下载选中";
inline constexpr char const* PauseButton = "按钮_暂停线程";
inline constexpr char const* ContinueButton = "按钮_继续下载";
inline constexpr char const* StopButton = "按钮_结束下载";
inline constexpr char const* LocationGroup = "分组框_weizhi";
inline constexpr char const* SaveLocationBox = "编辑框_保存位置";
inline constexpr char const* ChooseLocationButton = "按钮_选择位置";
inline constexpr char const* OpenFolderButton = "按钮_打开目录";

// The album page: the list and what reports on it.
inline constexpr char const* ListGroup = "分组框_liebiao";
inline constexpr char const* TickAllBox = "选择框_全选";
inline constexpr char const* InvertBox = "选择框_反选";
inline constexpr char const* OnlyNewBox = "选择框_只选新";  // "只选有新照片的"
inline constexpr char const* CoversBox = "选择框_有图";  // fetch covers with the listing
inline constexpr char const* StatusLabel = "标签_动态";  // the listing's status and the site's countdown
inline constexpr char const* VerificationButton = "按钮_打开验证页面";
inline constexpr char const* AlbumList = "超级列表框1";
inline constexpr char const* CoverCanvas = "画板1";  // kept hidden
inline constexpr char const* LogGroup = "分组框_日志";
inline constexpr char const* LogBox = "编辑框_操作记录";
inline constexpr char const* ProgressBar = "进度条1";
inline constexpr char const* PercentLabel = "标签_进度条比例";
inline constexpr char const* AlbumCountLabel = "标签_选择了相册数量";  // "总共需下载[m]个相册"
inline constexpr char const* CurrentAlbumLabel = "标签_正在下载相册";  // "下载到第[n]个相册"
inline constexpr char const* PhotoCounterLabel = "标签_第多少张照片";

// The settings page.
inline constexpr char const* BrowseModeBox = "选择框_浏览模式";  // the default download mode
inline constexpr char const* ApiModeBox = "选择框_api模式";  // the fallback mode
inline constexpr char const* MediumSizeRadio = "单选框_中图";
inline constexpr char const* FullSizeRadio = "单选框_原图";
inline constexpr char const* RecordBox = "选择框_下载记录";  // skip what was downloaded before
inline constexpr char const* PoliteDelayBox = "编辑框_请求间隔";
inline constexpr char const* PhotosAtOnceBox = "编辑框_同时下载";
inline constexpr char const* CaptionsBox = "选择框_保存说明";  // keep captions in each album's album.json
inline constexpr char const* DateWindowBox = "选择框_时间段";  // only photos uploaded in a date window
inline constexpr char const* WindowStartPicker = "日期框_开始时间";
inline constexpr char const* WindowEndPicker = "日期框_结束时间";
inline constexpr char const* ContactButton = "按钮2";
inline constexpr char const* OtherToolsLink = "标签7";
inline constexpr char const* VersionLabel = "标签_banben";
inline constexpr char const* LatestVersionLabel = "标签_zxbanben";
inline constexpr char const* UpdateVerdictLabel = "标签_banbenjieguo";
inline constexpr char const* UpdateCheckButton = "按钮_checknew";

// The album list's columns.
inline constexpr int TickColumn = 0;
inline constexpr int NumberColumn = 1;  // the row's number, from 1
inline constexpr int TitleColumn = 2;
inline constexpr int CoverColumn = 3;
inline constexpr int PhotoCountColumn = 4;
inline constexpr int AddressColumn = 5;  // the album's address
inline constexpr int QuestionColumn = 6;
inline constexpr int PasswordColumn = 7;

// The width of the 图片数量 column once a listing fills it.
inline constexpr int PhotoCountWidth = 70;

}  // namespace app::controls
